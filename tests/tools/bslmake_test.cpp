// bslmake_test.cpp: the command line of bslmake, the installed writer of
// BSL test sets: --help and --version, the failures (each naming what is at
// fault, writing nothing), and a set written in a chosen byte order.
// SPDX-License-Identifier: MIT
#include "tests/tools/tool_test_util.h"

#include <cstdint>
#include <cstring>
#include <string>

#include "hm2vorn_version.h"

namespace {

using tooltest::file_exists;
using tooltest::read_file;
using tooltest::run_tool;
using tooltest::ScratchDir;

struct Case {
  const char *args;
  int status;
  const char *out_start; /* standard output begins so */
  const char *err_has;   /* standard error holds this */
};

const Case kCases[] = {
    {"--version", 0, "bslmake " HM2VORN_PACKAGE_VERSION "\n" HM2VORN_PACKAGE_LINE "\n",
     ""},
    {"--help", 0, "usage: bslmake [options] header-file\n", ""},
    {"-h", 0, "usage: bslmake [options] header-file\n", ""},
    {"", 1, "", "bslmake: missing header file name"},
    {"--bogus A00000.BSL", 1, "", "bslmake: unknown option: --bogus"},
    {"A00000.BSL B00000.BSL", 1, "", "more than one header file: B00000.BSL"},
    {"--frames 4x4 A00000.BSL", 1, "", "bad --frames (D1xD2xF): 4x4"},
    {"--order middle A00000.BSL", 1, "", "bad --order (low, high or host): middle"},
    {"A00000.BSL --title", 1, "", "missing value of option: --title"},
    {"--scaler-values 1,,2 --scaler 2 A00000.BSL", 1, "", "bad --scaler-values: 1,,2"},
};

TEST(Bslmake, CommandLineCases) {
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.args);
    ScratchDir dir;
    const auto r = run_tool(dir.dir(), "bslmake", c.args);
    EXPECT_EQ(r.status, c.status) << r.err;
    EXPECT_EQ(r.out.rfind(c.out_start, 0), 0u) << r.out;
    EXPECT_NE(r.err.find(c.err_has), std::string::npos) << r.err;
    if (c.status != 0 || c.args[0] == '-') {
      EXPECT_FALSE(file_exists(dir.path("A00000.BSL")));
    }
  }
}

// Header lines, memory file names and sizes, and the bytes of one pixel in
// the byte order asked for.
TEST(Bslmake, WritesTheSetBesideItsHeader) {
  ScratchDir dir;
  const auto r = run_tool(dir.dir(), "bslmake",
                          "--title T --subtitle S --frames 3x2x2 --scaler 4 --timing 2 "
                          "--order high A00000.BSL");
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string header = read_file(dir.path("A00000.BSL"));
  EXPECT_EQ(header.rfind("T\nS\n       3       2       2", 0), 0u) << header;
  EXPECT_NE(header.find("\nA00001.BSL\n"), std::string::npos);
  EXPECT_NE(header.find("\nA00002.BSL\n"), std::string::npos);
  EXPECT_NE(header.find("\nA00003.BSL\n"), std::string::npos);
  const std::string frames = read_file(dir.path("A00001.BSL"));
  ASSERT_EQ(frames.size(), 3u * 2u * 2u * 4u);
  EXPECT_EQ(read_file(dir.path("A00002.BSL")).size(), 2u * 4u * 4u);
  EXPECT_EQ(read_file(dir.path("A00003.BSL")).size(), 2u * 2u * 4u);
  // pixel (1, 1) of frame 2 (element 6 + 4 of the file): 1000000 + 2000 + 4
  const float expected = 1002004.0f;
  unsigned char want[4];
  uint32_t bits;
  std::memcpy(&bits, &expected, 4);
  for (int b = 0; b < 4; b++)
    want[b] = static_cast<unsigned char>(bits >> (24 - 8 * b));
  EXPECT_EQ(frames.substr((6 + 4) * 4, 4),
            std::string(reinterpret_cast<char *>(want), 4));
}

} // namespace
