/*
 * oxaio_file_test.cpp: the stream table of the data library: opening modes,
 * the 20 streams, searching streams, closing, files beyond 4 GiB, and the
 * error texts.
 * SPDX-License-Identifier: MIT
 */
#include "oxapack/oxaio.h"
#include "oxaio_test_util.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <fcntl.h>
#include <string>
#include <unistd.h>

using namespace oxatest;

namespace {

class OxaFile : public ::testing::Test {
protected:
  void TearDown() override {
    oxa_free_data_file();
    oxa_general_block(0);
  }
  ScratchDir dir;
};

TEST_F(OxaFile, TwentyStreams) {
  Status s;
  int streams[20];
  for (int i = 0; i < 20; ++i) {
    streams[i] =
        oxa_open_data_file(dir.path(std::to_string(i)).c_str(), "new", &s.err, &s.st);
    ASSERT_EQ(i, streams[i]);
  }
  EXPECT_EQ(-1, oxa_open_data_file(dir.path("21").c_str(), "new", &s.err, &s.st));
  EXPECT_EQ(NoMoreStreamsAvailable, s.err);
  EXPECT_EQ(100, s.st);
  EXPECT_EQ(1, oxa_close_data_file(7, &s.err, &s.st));
  EXPECT_EQ(7, oxa_open_data_file(dir.path("21").c_str(), "new", &s.err, &s.st));
  EXPECT_EQ(0, s.st);
}

TEST_F(OxaFile, OpeningModes) {
  Status s;
  std::string missing = dir.path("missing.oxa");
  for (const char *mode : {"old", "read"}) {
    EXPECT_EQ(-1, oxa_open_data_file(missing.c_str(), mode, &s.err, &s.st)) << mode;
    EXPECT_EQ(CouldNotOpenFile, s.err);
    EXPECT_EQ(100, s.st);
  }
  EXPECT_EQ(-1, oxa_open_data_file(missing.c_str(), "bogus", &s.err, &s.st));
  EXPECT_EQ(0, oxa_open_data_file(dir.path("x").c_str(), "new", &s.err, &s.st));
  oxa_close_data_file(0, &s.err, &s.st); /* the failures left no stream in use */

  std::string empty = dir.path("empty.oxa");
  write_file(empty, "");
  EXPECT_EQ(-1, oxa_open_data_file(empty.c_str(), "old", &s.err, &s.st));
  EXPECT_EQ(CouldNotFindHeader, s.err);
  int stream = oxa_open_data_file(empty.c_str(), "any", &s.err, &s.st);
  ASSERT_EQ(0, stream);
  EXPECT_EQ(1, oxa_write_header_line(stream, 1, 1, "Title", "any", &s.err, &s.st));
  EXPECT_EQ(1, oxa_close_data_file(stream, &s.err, &s.st));
  stream = oxa_open_data_file(empty.c_str(), "old", &s.err, &s.st);
  ASSERT_EQ(0, stream);
  char value[256];
  EXPECT_EQ(1, oxa_read_header_line(stream, 1, 1, "Title", value, &s.err, &s.st));
  EXPECT_STREQ("any", value);
}

TEST_F(OxaFile, SearchStreamAndCompatibleModes) {
  Status s;
  std::string name = dir.path("s.oxa");
  int stream = oxa_open_data_file(name.c_str(), "new", &s.err, &s.st);
  oxa_write_header_line(stream, 1, 1, "Title", "t", &s.err, &s.st);
  oxa_close_data_file(stream, &s.err, &s.st);
  stream = oxa_open_data_file(name.c_str(), "read", &s.err, &s.st);
  struct Case {
    const char *mode;
    int error;
  } cases[] = {{"read", 0},
               {"old", IncompatibleOpeningModes},
               {"any", IncompatibleOpeningModes},
               {"new", IncompatibleOpeningModes},
               {"temp", IncompatibleOpeningModes}};
  for (const Case &c : cases) {
    EXPECT_EQ(stream, oxa_search_stream(name.c_str(), c.mode, &s.err, &s.st)) << c.mode;
    EXPECT_EQ(c.error, s.err) << c.mode;
  }
  EXPECT_EQ(-1, oxa_search_stream(dir.path("other").c_str(), "read", &s.err, &s.st));
  EXPECT_EQ(0, s.st);
  oxa_close_data_file(stream, &s.err, &s.st);
  stream = oxa_open_data_file(name.c_str(), "old", &s.err, &s.st);
  EXPECT_EQ(stream, oxa_search_stream(name.c_str(), "old", &s.err, &s.st));
  EXPECT_EQ(0, s.err);
  EXPECT_EQ(stream, oxa_search_stream(name.c_str(), "new", &s.err, &s.st));
  EXPECT_EQ(IncompatibleOpeningModes, s.err);
}

TEST_F(OxaFile, ClosingStreams) {
  Status s;
  EXPECT_EQ(1, oxa_close_data_file(25, &s.err, &s.st));
  EXPECT_EQ(0, s.st);
  EXPECT_EQ(1, oxa_close_data_file(-1, &s.err, &s.st));
  EXPECT_EQ(0, oxa_close_data_file(3, &s.err, &s.st));
  EXPECT_EQ(NoFileOpen, s.err);
  EXPECT_EQ(1, oxa_free_all());
}

/* Writing onto a full device: the close reports the failure and keeps the
 * stream; the failed block is not written again and a second close frees it. */
TEST_F(OxaFile, WriteFailuresAreReported) {
  Status s;
  int stream = oxa_open_data_file("/dev/full", "new", &s.err, &s.st);
  if (stream < 0) GTEST_SKIP() << "no /dev/full here";
  EXPECT_EQ(1, oxa_write_header_line(stream, 1, 1, "Title", "lost", &s.err, &s.st));
  testing::internal::CaptureStderr();
  EXPECT_EQ(0, oxa_write_header_line(stream, 2, 1, "Title", "next", &s.err, &s.st));
  EXPECT_EQ(WriteDataError, s.err);
  EXPECT_EQ(0, oxa_write_header_line(stream, 1, 1, "Title", "again", &s.err, &s.st));
  EXPECT_EQ(BadDataBlock, s.err);
  std::string messages = testing::internal::GetCapturedStderr();
  EXPECT_NE(std::string::npos, messages.find("flush_data_block->")) << messages;
  EXPECT_EQ(stream, oxa_search_stream("/dev/full", "new", &s.err, &s.st));
  EXPECT_EQ(1, oxa_close_data_file(stream, &s.err, &s.st));
  EXPECT_EQ(-1, oxa_search_stream("/dev/full", "new", &s.err, &s.st));
}

/* A block whose binary section is a hole of 4.5 GB, then a readable block:
 * positions beyond 4 GiB are read, and blocks are appended there. */
TEST_F(OxaFile, FilesBeyondFourGiB) {
  const unsigned long long hole = 4500000256ULL; /* a multiple of 512 */
  std::string name = dir.path("big.oxa");
  std::string b1 = header_bytes({{"OXA_DataBlockID", "1.Image.Psd"},
                                 {"OXA_BinarySize", std::to_string(hole)},
                                 {"Dim_1", "1125000064"},
                                 {"DataType", "FloatValue"}},
                                8192);
  std::string b2 = header_bytes({{"OXA_DataBlockID", "2.Image.Psd"},
                                 {"OXA_BinarySize", "0"},
                                 {"Title", "beyond 4 GiB"}},
                                8192);
  write_file(name, b1);
  int fd = ::open(name.c_str(), O_WRONLY);
  ASSERT_GE(fd, 0);
  if (ftruncate(fd, static_cast<off_t>(8192 + hole)) != 0 ||
      pwrite(fd, b2.data(), b2.size(), static_cast<off_t>(8192 + hole)) !=
          static_cast<ssize_t>(b2.size())) {
    ::close(fd);
    GTEST_SKIP() << "no sparse file of 4.5 GB possible here";
  }
  ::close(fd);

  Status s;
  int stream = oxa_open_data_file(name.c_str(), "old", &s.err, &s.st);
  ASSERT_GE(stream, 0);
  char value[256];
  EXPECT_EQ(1, oxa_read_header_line(stream, 2, 1, "Title", value, &s.err, &s.st));
  EXPECT_STREQ("beyond 4 GiB", value);
  EXPECT_EQ(1, oxa_write_header_line(stream, 3, 1, "Title", "appended", &s.err, &s.st));
  EXPECT_EQ(1, oxa_write_header_line(stream, 2, 1, "Title", "rewritten", &s.err, &s.st));
  EXPECT_EQ(1, oxa_close_data_file(stream, &s.err, &s.st));
  EXPECT_EQ(0, s.err);

  stream = oxa_open_data_file(name.c_str(), "read", &s.err, &s.st);
  ASSERT_GE(stream, 0);
  EXPECT_EQ(1, oxa_read_header_line(stream, 3, 1, "Title", value, &s.err, &s.st));
  EXPECT_STREQ("appended", value);
  EXPECT_EQ(1, oxa_read_header_line(stream, 2, 1, "Title", value, &s.err, &s.st));
  EXPECT_STREQ("rewritten", value);
  EXPECT_EQ(1,
            oxa_read_header_line(stream, 3, 1, "OXA_DataBlockID", value, &s.err, &s.st));
  EXPECT_STREQ("3.Image.Psd", value);
  oxa_close_data_file(stream, &s.err, &s.st);
  struct stat st;
  ASSERT_EQ(0, stat(name.c_str(), &st));
  EXPECT_EQ(static_cast<off_t>(8192 + hole + 2 * 8192), st.st_size);
}

TEST(OxaError, ReportTexts) {
  struct Case {
    int code;
    const char *text;
  } cases[] = {
      {8, "\nCouldNotFindHeader\n"},      {-1, "\nRoutineFailed\n"},
      {0, "\nRoutineSucceeded\n"},        {49, "\nCouldNotReadHeader\n"},
      {43, "\nCannotOpenAsBslFile\n"},    {10, "\nUnknownErrorValue : 10\n"},
      {99, "\nUnknownErrorValue : 99\n"}, {-3, "\nUnknownErrorValue : -3\n"},
  };
  for (const Case &c : cases) {
    char *text = oxa_report_data_error(c.code);
    ASSERT_NE(nullptr, text);
    EXPECT_STREQ(c.text, text);
    free(text);
  }
  for (int code = -1; code <= 49; ++code)
    if (code != 10) {
      EXPECT_STRNE("UnknownErrorValue", oxa_data_error_name(code)) << code;
    }
}

TEST(OxaVersion, VersionsAndLimits) {
  EXPECT_NE(nullptr, strstr(oxaio_version(), "V2.39"));
  EXPECT_STREQ("2.40", oxa_dataformat_version());
  EXPECT_EQ(20, oxa_maxfiles());
  EXPECT_EQ(64, oxa_maxkeylen());
  EXPECT_EQ(512, oxa_maxvallen());
  EXPECT_EQ(255, oxa_maxlinlen());
  EXPECT_EQ(512, oxa_buffersize());
  const uint16_t probe = 0x0102;
  EXPECT_EQ(*reinterpret_cast<const unsigned char *>(&probe) == 2 ? 1 : 2,
            oxa_byteorder());
}

} // namespace
