/*
 * oxainfo_test.cpp: the oxainfo program run on a small OXA file, a BSL set
 * and the real BSL sets: block lines, key listings, exit status and reports.
 * SPDX-License-Identifier: MIT
 */
#include "tests/tools/tool_test_util.h"

#include "hm2vorn_version.h"
#include "oxapack/oxaio.h"
#include "tools/bslwrite.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

/* run.oxa: image 1 of chain 1 (3 x 2 floats with keys), image 2 of chain 1
 * (64 x 64 unsigned shorts, gzip) and image 1 of chain -1 (3 x 2 floats). */
void write_oxa(const std::string &name) {
  int err = 0, status = 0;
  // These settings take no stream argument, so they outlive the file; this one stays on for all
  // three blocks and goes back to 0 below.
  oxa_general_block(1);
  int s = oxa_open_data_file(name.c_str(), "new", &err, &status);
  ASSERT_EQ(status, 0) << oxa_data_error_name(err);
  // The first element is the number of dimensions, then come the sizes, the fastest-running first:
  // {2, 3, 2} is 2 rows of 3 values, so row 1 holds 4 5 6.
  long dim[3] = {2, 3, 2};
  float small[6] = {1, 2, 3, 4, 5, 6};
  oxa_write_header_string(s, 1, 1, "Title", "first image", &err, &status);
  oxa_write_header_float(s, 1, 1, "Dummy", -1, &err, &status);
  // The tab, line feed and backslash are there to be escaped: printed raw, the first two would
  // break a listing into extra fields and lines.
  oxa_write_header_string(s, 1, 1, "Note", "a\tb\nc\\d", &err, &status);
  oxa_write_data(s, 1, 1, dim, small, MFloat, &err, &status);
  ASSERT_EQ(status, 0) << oxa_data_error_name(err);
  oxa_write_data(s, 1, -1, dim, small, MFloat, &err, &status);
  ASSERT_EQ(status, 0) << oxa_data_error_name(err);
  std::vector<float> zeros(64 * 64, 0.0f);
  long big[3] = {2, 64, 64};
  // Type and compression act on the write that follows, so they are set only after the two plain
  // blocks. The floats in memory are stored as unsigned shorts.
  oxa_set_datatype(DTypeUnsignedShort);
  oxa_set_datacompression(DCompressionGzip);
  oxa_write_data(s, 2, 1, big, zeros.data(), MFloat, &err, &status);
  // The settings are put back before the status is checked, because a failing ASSERT returns from
  // the function at once.
  oxa_set_datatype(0);
  oxa_set_datacompression(0);
  oxa_general_block(0);
  ASSERT_EQ(status, 0) << oxa_data_error_name(err);
  oxa_close_data_file(s, &err, &status);
  ASSERT_EQ(status, 0) << oxa_data_error_name(err);
  oxa_free_all();
}

/* A00000.BSL: 2 frames of 16 x 8, a scaler memory of 4 channels and a
 * timing memory of 4 rows. */
void write_bsl(const std::string &name) {
  BslWriteSet set;
  BslWriteMemory frames;
  frames.frames = 2;
  set.memories.push_back(frames);
  // Value memories list as frames x channels: 4 channels for 2 frames become one 2x4 image, not
  // two images like the frame memory.
  set.memories.push_back(bslwrite_value_memory(4, 2, false));
  set.memories.push_back(bslwrite_value_memory(4, 2, true));
  std::string error;
  ASSERT_TRUE(bslwrite_set(name, set, &error)) << error;
}

/* Replaces "{host}" by the name of this machine's byte order. */
std::string host(std::string text) {
  const std::string mark = "{host}";
  // The search restarts at the beginning after each replacement; it ends because a byte order name
  // does not contain the mark.
  for (size_t p; (p = text.find(mark)) != std::string::npos;)
    text.replace(p, mark.size(), oxa_byteorder2string(oxa_byteorder()));
  return text;
}

class Oxainfo : public testing::Test {
protected:
  void SetUp() override {
    ASSERT_FALSE(dir_.dir().empty());
    write_oxa(dir_.path("run.oxa"));
    write_bsl(dir_.path("A00000.BSL"));
    /* a set of one frame of zeros: its values cannot tell the byte order */
    BslWriteSet zeros;
    zeros.memories.resize(1);
    zeros.memories[0].frames = 1;
    zeros.memories[0].values = {0.0f};
    std::string error;
    ASSERT_TRUE(bslwrite_set(dir_.path("Z00000.BSL"), zeros, &error)) << error;
    FILE *f = std::fopen(dir_.path("notes.txt").c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fputs("hello\n", f);
    std::fclose(f);
  }
  tooltest::RunResult run(const std::string &args) {
    return tooltest::run_tool(dir_.dir(), "oxainfo", args);
  }
  tooltest::ScratchDir dir_;
};

const char *const kRunTab =
    "run.oxa\t1\t-1\t3x2\tFloatValue\t{host}\tNone\t8192\t512\n"
    "run.oxa\t1\t1\t3x2\tFloatValue\t{host}\tNone\t8192\t512\n"
    "run.oxa\t2\t1\t64x64\tUnsignedShort\t{host}\tGzipCompression\t8192\t512\n";
/* The set is written in this machine's byte order, which its values show. */
const char *const kBslTab = "A00000.BSL\t1\t1\t16x8\tFloatValue\t{host}\tNone\t0\t512\n"
                            "A00000.BSL\t2\t1\t16x8\tFloatValue\t{host}\tNone\t0\t512\n"
                            "A00000.BSL\t1\t2\t2x4\tFloatValue\t{host}\tNone\t0\t32\n"
                            "A00000.BSL\t1\t3\t2x4\tFloatValue\t{host}\tNone\t0\t32\n";

// One line per case: arguments -> exit status, whole standard output (null:
// not compared), pieces of the report on the error stream.
struct Case {
  const char *args;
  int status;
  const char *out;
  // Left empty together with status 0, this also demands an empty error stream.
  std::vector<const char *> err;
};

const Case kCases[] = {
    {"-t run.oxa", 0, kRunTab, {}},
    {"run.oxa",
     0,
     "run.oxa\n"
     "  image  chain  dimensions     type            order          compression    "
     "    header      binary\n"
     "      1     -1  3x2            FloatValue      {host}   None                 8192"
     "         512\n"
     "      1      1  3x2            FloatValue      {host}   None                 8192"
     "         512\n"
     "      2      1  64x64          UnsignedShort   {host}   GzipCompression      8192"
     "         512\n",
     {}},
    {"-t -c 1 run.oxa",
     0,
     "run.oxa\t1\t1\t3x2\tFloatValue\t{host}\tNone\t8192\t512\n"
     "run.oxa\t2\t1\t64x64\tUnsignedShort\t{host}\tGzipCompression\t8192\t512\n",
     {}},
    {"run.oxa --tab --images=2",
     0,
     "run.oxa\t2\t1\t64x64\tUnsignedShort\t{host}\tGzipCompression\t8192\t512\n",
     {}},
    {"-t -c -1 -i 1-2 run.oxa",
     0,
     "run.oxa\t1\t-1\t3x2\tFloatValue\t{host}\tNone\t8192\t512\n",
     {}},
    {"-t -K Title -K Note -K Missing -K OXA_DataBlockID -i 1 -c 1 run.oxa",
     0,
     "run.oxa\t1\t1\tTitle\tfirst image\n"
     "run.oxa\t1\t1\tNote\ta\\tb\\nc\\\\d\n"
     "run.oxa\t1\t1\tOXA_DataBlockID\t1.Image.Psd\n",
     {}},
    {"-K Title -i 1 -c 1 run.oxa",
     0,
     "run.oxa image 1 chain 1\n  Title = first image\n",
     {}},
    {"-d 2 -i 1 -c 1 run.oxa",
     0,
     "run.oxa image 1 chain 1 (3 x 2)\n  row 0: 1 2\n  row 1: 4 5\n",
     {}},
    {"-t -d 5 -i 1 -c -1 run.oxa",
     0,
     "run.oxa\t1\t-1\t0\t1\t2\t3\nrun.oxa\t1\t-1\t1\t4\t5\t6\n",
     {}},
    {"-d 0 run.oxa", 38, "", {"-d: '0' is not a count of at least 1"}},
    {"-t A00000.BSL", 0, kBslTab, {}},
    /* the heading says how the order column of a BSL set was chosen */
    {"-c 1 -i 1 A00000.BSL",
     0,
     "A00000.BSL: BSL data set, byte order {host} detected from the data\n"
     "  image  chain  dimensions     type            order          compression    "
     "    header      binary\n"
     "      1      1  16x8           FloatValue      {host}   None                    0"
     "         512\n",
     {}},
    {"-b 2 -c 1 -i 1 Z00000.BSL",
     0,
     "Z00000.BSL: BSL data set, byte order HighByteFirst given with -b\n"
     "  image  chain  dimensions     type            order          compression    "
     "    header      binary\n"
     "      1      1  16x8           FloatValue      HighByteFirst  None                 "
     "   "
     "0         512\n",
     {}},
    {"-c 1 -i 1 Z00000.BSL",
     0,
     "Z00000.BSL: BSL data set, byte order HighByteFirst assumed, the data do not tell "
     "(-b gives it)\n"
     "  image  chain  dimensions     type            order          compression    "
     "    header      binary\n"
     "      1      1  16x8           FloatValue      HighByteFirst  None                 "
     "   "
     "0         512\n",
     {}},
    {"--version", 0, "oxainfo V1.00\n" HM2VORN_PACKAGE_LINE "\n", {}},
    {"-t -b 1 -c 1 -i 2 A00000.BSL",
     0,
     "A00000.BSL\t2\t1\t16x8\tFloatValue\tLowByteFirst\tNone\t0\t512\n",
     {}},
    {"-t -K Title -K Dim_2 -c 2 A00000.BSL",
     0,
     "A00000.BSL\t1\t2\tTitle\tbslmake test set\nA00000.BSL\t1\t2\tDim_2\t4\n",
     {}},
    {"-t run.oxa missing.oxa A00000.BSL",
     100,
     nullptr,
     {"\nMODULE   : oxainfo\nROUTINE  : oxa_open_data_file\nmissing.oxa\n",
      "CouldNotOpenFile", "Status = 100 -- ExternalErrorReport\n"}},
    {"notes.txt", 100, "", {"notes.txt\n", "CannotOpenAsBslFile", "Status = 100"}},
    {"-i 9 run.oxa", 100, "", {"run.oxa: no block matches -i/-c", "CouldNotFindHeader"}},
    {"-x run.oxa", 6, "", {"unknown option -x\n", "Status = 6 -- NoOption"}},
    {"--tab=yes run.oxa", 3, "", {"option --tab takes no value"}},
    {"", 4, "", {"missing FILE\n", "Status = 4 -- ScanEmpty"}},
    {"run.oxa -i", 4, "", {"option -i needs a value (LIST)", "Status = 4"}},
    {"-i 1- run.oxa", 3, "", {"-i: bad list '1-'", "Status = 3 -- ScanError"}},
    {"-c 1,,2 run.oxa", 3, "", {"-c: bad list '1,,2'"}},
    {"-b 3 run.oxa", 38, "", {"-b: byte order '3' is not 1 or 2", "Status = 38"}},
    {"-h", 0, nullptr, {}},
};

TEST_F(Oxainfo, CaseTable) {
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.args);
    tooltest::RunResult r = run(c.args);
    EXPECT_EQ(r.status, c.status) << r.err;
    if (c.out) {
      EXPECT_EQ(r.out, host(c.out));
    }
    for (const char *piece : c.err)
      EXPECT_NE(r.err.find(piece), std::string::npos) << "missing: " << piece << "\n"
                                                      << r.err;
    if (c.err.empty() && c.status == 0) {
      EXPECT_EQ(r.err, "");
    }
  }
}

TEST_F(Oxainfo, FailingFileDoesNotStopTheOthers) {
  tooltest::RunResult r = run("-t run.oxa missing.oxa A00000.BSL");
  EXPECT_EQ(r.status, 100);
  EXPECT_EQ(r.out, host(std::string(kRunTab) + kBslTab));
}

TEST_F(Oxainfo, HelpListsEveryOption) {
  tooltest::RunResult r = run("--help");
  EXPECT_EQ(r.status, 0);
  // The value names matter: a bare "--key" would also be found inside "--keys".
  for (const char *option : {"--tab", "--keys", "--key KEY", "--images LIST",
                             "--chains LIST", "--bsl-byte-order N", "--help"})
    EXPECT_NE(r.out.find(option), std::string::npos) << option;
}

TEST_F(Oxainfo, KeysComeInKeyOrderWithoutFormatKeys) {
  tooltest::RunResult r = run("-k -i 1 -c 1 run.oxa");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out.rfind("run.oxa image 1 chain 1\n", 0), 0u) << r.out;
  // The heading fills position 0, so even the first key must be found beyond it. Each later key
  // must then start after the one before.
  size_t last = 0;
  for (const char *line : {"  ByteOrder = ", "  DataType = FloatValue\n", "  Dim_1 = 3\n",
                           "  Dim_2 = 2\n", "  Title = first image\n"}) {
    // The two leading blanks and " = " tie the match to a key's own line; the value of ByteOrder
    // is left open as it depends on the machine.
    size_t at = r.out.find(line);
    ASSERT_NE(at, std::string::npos) << line << "\n" << r.out;
    EXPECT_GT(at, last) << line;
    last = at;
  }
  EXPECT_NE(r.out.find("  Note = a\\tb\\nc\\\\d\n"), std::string::npos);
  // Format keys are left out of the full listing only; the case table gets OXA_DataBlockID by
  // asking for it by name.
  EXPECT_EQ(r.out.find("OXA_"), std::string::npos);

  // The tab-separated form: five fields on every line.
  r = run("-t -k run.oxa");
  ASSERT_EQ(r.status, 0) << r.err;
  // Four tabs make five fields: file, image, chain, key and value. The count holds for Note too,
  // since its own tab is escaped. Counting the lines keeps an empty output from passing.
  size_t lines = 0;
  for (size_t p = 0, e; (e = r.out.find('\n', p)) != std::string::npos;
       p = e + 1, ++lines)
    EXPECT_EQ(std::count(r.out.begin() + static_cast<long>(p),
                         r.out.begin() + static_cast<long>(e), '\t'),
              4);
  EXPECT_GT(lines, 15u);
}

// Without -b each real set is listed in its true byte order, found from its
// values, and the heading says so.
TEST(OxainfoRealSets, EachInItsTrueByteOrder) {
  REQUIRE_SAMPLES(dir);
  for (const testutil::SampleSet &set : testutil::sample_sets()) {
    SCOPED_TRACE(set.header);
    const std::string order = oxa_byteorder2string(set.byte_order);
    tooltest::RunResult r = tooltest::run_tool(dir, "oxainfo", set.header);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out.rfind(std::string(set.header) + ": BSL data set, byte order " +
                              order + " detected from the data\n",
                          0),
              0u)
        << r.out;
    r = tooltest::run_tool(dir, "oxainfo", std::string("-t -c 1 ") + set.header);
    EXPECT_NE(r.out.find("\tFloatValue\t" + order + "\t"), std::string::npos) << r.out;
  }
}

TEST(OxainfoRealSets, ListsEveryMemory) {
  REQUIRE_SAMPLES(dir);
  const struct {
    const char *header;
    // The values are 4-byte floats, so 512 x 1024 gives 2097152 bytes.
    const char *lines; /* image, chain, dimensions and binary size per block */
  } sets[] = {
      {"C00000.SAD", "1 1 512x1024 2097152\n"},
      {"S16000.SIV", "1 1 1024x90 368640\n"},
      {"B00000.APS", "1 1 537x1 2148\n1 2 537x1 2148\n"},
      {"a05000.619", "1 1 1x1 4\n1 2 4096x1 16384\n1 3 1x4 16\n"},
      {"X25000.L2D", "1 1 100x100 40000\n1 2 100x2 800\n1 3 100x100 40000\n"},
  };
  for (const auto &set : sets) {
    SCOPED_TRACE(set.header);
    // The tool runs in the sample folder itself, so bare header names suffice. -b 1 is what makes
    // the order column read LowByteFirst below.
    tooltest::RunResult r =
        tooltest::run_tool(dir, "oxainfo", std::string("-t -b 1 ") + set.header);
    EXPECT_EQ(r.status, 0) << r.err;
    std::string got;
    for (size_t p = 0, e; (e = r.out.find('\n', p)) != std::string::npos; p = e + 1) {
      std::vector<std::string> f;
      std::string line = r.out.substr(p, e - p);
      // Splits at tabs and keeps empty fields; the piece after the last tab is stored before the
      // loop breaks, so n tabs give n + 1 fields.
      for (size_t q = 0, t;; q = t + 1) {
        t = line.find('\t', q);
        f.push_back(line.substr(q, t == std::string::npos ? std::string::npos : t - q));
        if (t == std::string::npos) break;
      }
      // This must stop the test, since f[8] is read below.
      ASSERT_EQ(f.size(), 9u) << line;
      EXPECT_EQ(f[0], set.header);
      EXPECT_EQ(f[4], "FloatValue");
      EXPECT_EQ(f[5], "LowByteFirst");
      got += f[1] + " " + f[2] + " " + f[3] + " " + f[8] + "\n";
    }
    // Comparing one joined string catches a missing, extra or misplaced block as well as a wrong
    // value.
    EXPECT_EQ(got, set.lines);
  }
}

} // namespace
