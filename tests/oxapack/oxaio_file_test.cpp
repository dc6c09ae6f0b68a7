/*
 * oxaio_file_test.cpp: the stream table of the data library: opening modes,
 * the 20 streams, searching streams, closing, files beyond 4 GiB, and the
 * error texts.
 * SPDX-License-Identifier: MIT
 */
#include "oxapack/oxaio.h"
#include "oxaio_test_util.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <sys/resource.h>
#include <sys/stat.h>
#include <fcntl.h>
#include <memory>
#include <string>
#include <unistd.h>

using namespace oxatest;

namespace {

// The stream table lives inside the library and outlives a test, whereas gtest builds a new
// fixture object, and with it a new ScratchDir, for each test. TearDown therefore clears the
// table: several tests expect their first open to return stream 0, even after a test that left a
// stream open. It runs before dir is destroyed, so the library is done with the files first.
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
  // Streams are numbered from 0 in the order of opening. ASSERT stops at the first deviation,
  // because the rest of the test relies on exactly 0 to 19 being taken.
  for (int i = 0; i < 20; ++i) {
    streams[i] =
        oxa_open_data_file(dir.path(std::to_string(i)).c_str(), "new", &s.err, &s.st);
    ASSERT_EQ(i, streams[i]);
  }
  // With 20 streams in use the next open gives -1 and status 100. Closing stream 7 makes it the
  // one free entry, so the same open then succeeds and returns 7 again.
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
  // Both modes need an existing file; the failure is reported three ways at once: return value -1,
  // the error code and status 100.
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
  // An existing file of 0 bytes is a different case from a missing one: "old" finds the file but
  // no header in it, while "any" accepts it. Once a header line has been written and the stream
  // closed, the same file opens as "old".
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
  // The file is open as "read". The search compares the name first and returns the stream for
  // every mode in the table; a mode that does not fit shows only in err, so a caller has to look
  // at both.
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
  // A file that is not open is no error: -1 comes with status 0, so only the return value tells it
  // from a hit.
  EXPECT_EQ(-1, oxa_search_stream(dir.path("other").c_str(), "read", &s.err, &s.st));
  EXPECT_EQ(0, s.st);
  oxa_close_data_file(stream, &s.err, &s.st);
  // What is compatible depends on the mode of the open stream: "old", refused above, now fits, and
  // "new" is still refused.
  stream = oxa_open_data_file(name.c_str(), "old", &s.err, &s.st);
  EXPECT_EQ(stream, oxa_search_stream(name.c_str(), "old", &s.err, &s.st));
  EXPECT_EQ(0, s.err);
  EXPECT_EQ(stream, oxa_search_stream(name.c_str(), "new", &s.err, &s.st));
  EXPECT_EQ(IncompatibleOpeningModes, s.err);
}

TEST_F(OxaFile, ClosingStreams) {
  Status s;
  // 25 and -1 lie outside the 20 streams, and closing them succeeds without doing anything. Stream
  // 3 is a valid number with no file behind it, and that is an error.
  EXPECT_EQ(1, oxa_close_data_file(25, &s.err, &s.st));
  EXPECT_EQ(0, s.st);
  EXPECT_EQ(1, oxa_close_data_file(-1, &s.err, &s.st));
  EXPECT_EQ(0, oxa_close_data_file(3, &s.err, &s.st));
  EXPECT_EQ(NoFileOpen, s.err);
  EXPECT_EQ(1, oxa_free_all());
}

/* Writes of this process fail beyond `bytes` of a file (EFBIG) while it
 * lives, as on a full disk. */
struct FileSizeLimit {
  explicit FileSizeLimit(rlim_t bytes) {
    getrlimit(RLIMIT_FSIZE, &old_limit);
    old_handler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit limit = old_limit;
    limit.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &limit);
  }
  ~FileSizeLimit() {
    setrlimit(RLIMIT_FSIZE, &old_limit);
    std::signal(SIGXFSZ, old_handler);
  }
  struct rlimit old_limit;
  void (*old_handler)(int);
};

/* Writing beyond a file size limit: the failure is reported; the failed
 * block is not written again and the close frees the stream. */
TEST_F(OxaFile, WriteFailuresAreReported) {
  Status s;
  const std::string name = dir.path("limited.oxa");
  FileSizeLimit limit(4096);
  int stream = oxa_open_data_file(name.c_str(), "new", &s.err, &s.st);
  ASSERT_GE(stream, 0);
  EXPECT_EQ(1, oxa_write_header_line(stream, 1, 1, "Title", "lost", &s.err, &s.st));
  testing::internal::CaptureStderr();
  EXPECT_EQ(0, oxa_write_header_line(stream, 2, 1, "Title", "next", &s.err, &s.st));
  EXPECT_EQ(WriteDataError, s.err);
  EXPECT_EQ(0, oxa_write_header_line(stream, 1, 1, "Title", "again", &s.err, &s.st));
  EXPECT_EQ(BadDataBlock, s.err);
  std::string messages = testing::internal::GetCapturedStderr();
  EXPECT_NE(std::string::npos, messages.find("flush_data_block->")) << messages;
  EXPECT_NE(std::string::npos, messages.find(std::strerror(EFBIG))) << messages;
  EXPECT_EQ(stream, oxa_search_stream(name.c_str(), "new", &s.err, &s.st));
  EXPECT_EQ(1, oxa_close_data_file(stream, &s.err, &s.st));
  EXPECT_EQ(-1, oxa_search_stream(name.c_str(), "new", &s.err, &s.st));
}

/* A block whose binary section is a hole of 4.5 GB, then a readable block:
 * positions beyond 4 GiB are read, and blocks are appended there. */
TEST_F(OxaFile, FilesBeyondFourGiB) {
  // The size is above 2^32 = 4294967296, so a position cut to 32 bits would land near 205 MB
  // instead. Dim_1 times 4 bytes for each float gives the same number: 1125000064 * 4 =
  // 4500000256.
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
  // ftruncate stretches the file without writing data, then pwrite puts the second header behind
  // the hole, at 8192 + 4500000256 = 4500008448. File systems that can't do this skip the test.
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
  // Block 3 is appended first and block 2 rewritten afterwards, so the rewrite happens with
  // another block right behind it and must not reach into that one.
  EXPECT_EQ(1, oxa_write_header_line(stream, 3, 1, "Title", "appended", &s.err, &s.st));
  EXPECT_EQ(1, oxa_write_header_line(stream, 2, 1, "Title", "rewritten", &s.err, &s.st));
  EXPECT_EQ(1, oxa_close_data_file(stream, &s.err, &s.st));
  EXPECT_EQ(0, s.err);

  // Opening again makes sure the values come from the file and not from the memory of the first
  // stream.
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
  // Three headers of 8192 bytes and the hole: the rewritten block 2 still takes its old space, so
  // only the appended block adds to the size.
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
    // The text is allocated for the caller, who has to free it. Codes without a name get their
    // number in the text, as 10, 99 and -3 show.
    char *text = oxa_report_data_error(c.code);
    ASSERT_NE(nullptr, text);
    EXPECT_STREQ(c.text, text);
    free(text);
  }
  // 10 is left out as the one code between -1 and 49 tested above as unknown.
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
  // A low byte of 2 at the first address means little endian, for which the library must return 1;
  // otherwise 2 is expected.
  EXPECT_EQ(*reinterpret_cast<const unsigned char *>(&probe) == 2 ? 1 : 2,
            oxa_byteorder());
}

} // namespace

/* ---- Writers hold a lock; an incomplete end is refused or cut off ------------ */

namespace {

/* A file of `images` 4 x 3 float images of memory 1 (block n: 8192 bytes of
 * header, 512 of binary section, at 8704 (n - 1)); image n holds 100 n + i. */
const size_t kBlock = 8192 + 512;
void write_images(const std::string &name, int images, bool general = false) {
  Status s;
  oxa_general_block(general ? 1 : 0);
  int stream = oxa_open_data_file(name.c_str(), "new", &s.err, &s.st);
  ASSERT_GE(stream, 0) << s.err;
  const long dim[3] = {2, 4, 3};
  for (int n = 1; n <= images; ++n) {
    float v[12];
    for (int i = 0; i < 12; ++i)
      v[i] = static_cast<float>(100 * n + i);
    ASSERT_TRUE(oxa_write_data(stream, n, 1, dim, v, MFloat, &s.err, &s.st)) << s.err;
  }
  ASSERT_TRUE(oxa_close_data_file(stream, &s.err, &s.st)) << s.err;
  oxa_general_block(0);
}

/* Image n of an open stream holds its values. */
void expect_image(int stream, int n) {
  Status s;
  long dim[3] = {2, 0, 0};
  long *pdim = dim;
  size_t size = 0;
  void *data = nullptr;
  ASSERT_TRUE(oxa_read_data(stream, n, 1, &pdim, &size, &data, MFloat, &s.err, &s.st));
  /* the read handed the array to the caller */
  std::unique_ptr<void, void (*)(void *)> own(data, std::free);
  ASSERT_EQ(s.st, 0) << "image " << n << " " << s.err;
  const float *v = static_cast<const float *>(data);
  for (int i = 0; i < 12; ++i)
    ASSERT_EQ(v[i], static_cast<float>(100 * n + i)) << "image " << n;
}

std::string open_message() {
  char text[1024];
  return oxa_open_error_message(text, sizeof text);
}

} // namespace

/* Every mode that writes takes the lock; a second writer, whatever its
 * mode, is refused at once and changes nothing ("new" does not truncate);
 * a reader is not held up.  Locks belong to open files, so a second open
 * in the same process is refused as one in another process is. */
TEST_F(OxaFile, WritersHoldALockFromOpenToClose) {
  const std::string name = dir.path("held.oxa");
  write_images(name, 2);
  const std::string before = read_file(name);
  for (const char *holder : {"old", "any"}) {
    SCOPED_TRACE(holder);
    Status s;
    int held = oxa_open_data_file(name.c_str(), holder, &s.err, &s.st);
    ASSERT_GE(held, 0) << s.err;
    for (const char *second : {"new", "old", "any"}) {
      SCOPED_TRACE(second);
      EXPECT_EQ(-1, oxa_open_data_file(name.c_str(), second, &s.err, &s.st));
      EXPECT_EQ(FileInUse, s.err);
      EXPECT_EQ(open_message(), name + ": in use by another run (locked for writing)");
      EXPECT_EQ(read_file(name), before);
    }
    int reader = oxa_open_data_file(name.c_str(), "read", &s.err, &s.st);
    EXPECT_GE(reader, 0) << s.err;
    EXPECT_TRUE(oxa_close_data_file(reader, &s.err, &s.st));
    EXPECT_TRUE(oxa_close_data_file(held, &s.err, &s.st));
    int again = oxa_open_data_file(name.c_str(), "old", &s.err, &s.st);
    EXPECT_GE(again, 0) << "the lock went with the close";
    EXPECT_TRUE(oxa_close_data_file(again, &s.err, &s.st));
  }
  EXPECT_EQ(read_file(name), before);
}

/* A stream knows whether its open made the file: only an open that found
 * no file there did (a file made by another run in between is not this
 * one's, which is what a run that removes the empty files it made relies
 * on). */
TEST_F(OxaFile, StreamKnowsWhetherItsOpenMadeTheFile) {
  const std::string name = dir.path("made.oxa");
  const struct {
    const char *mode;
    bool there;
    int created;
  } cases[] = {
      {"new", false, 1}, {"any", false, 1}, {"new", true, 0},
      {"any", true, 0},  {"old", true, 0},  {"read", true, 0},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(std::string(c.mode) + (c.there ? " on a file" : " on no file"));
    std::remove(name.c_str());
    if (c.there) write_images(name, 1);
    Status s;
    int stream = oxa_open_data_file(name.c_str(), c.mode, &s.err, &s.st);
    ASSERT_GE(stream, 0) << s.err;
    EXPECT_EQ(oxa_stream_created(stream), c.created);
    EXPECT_TRUE(oxa_close_data_file(stream, &s.err, &s.st));
    EXPECT_EQ(oxa_stream_created(stream), 0) << "closed";
  }
  EXPECT_EQ(oxa_stream_created(-1), 0);
}

/* Only a regular file is written: no FIFO, device or directory. */
TEST_F(OxaFile, OnlyRegularFilesAreWritten) {
  const std::string fifo = dir.path("fifo");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
  for (const std::string &name : {fifo, std::string("/dev/null"), dir.dir()})
    for (const char *mode : {"new", "old", "any"}) {
      SCOPED_TRACE(name + " " + mode);
      Status s;
      testing::internal::CaptureStderr();
      EXPECT_EQ(-1, oxa_open_data_file(name.c_str(), mode, &s.err, &s.st));
      EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
      EXPECT_EQ(CouldNotOpenFile, s.err);
      EXPECT_NE(open_message().find(name + ": "), std::string::npos) << open_message();
    }
}

/* A file cut short at the places a kill or a full disk leaves: inside the
 * last header, inside the last binary section, at the end of its data
 * before the padding, and after a complete file some bytes of a next
 * header.  Read-only it opens with the complete images and says where its
 * end is incomplete; opened to be written it is refused and unchanged; with
 * trimming it is cut back to its complete images and can be extended. */
TEST_F(OxaFile, IncompleteEndIsRefusedOrCutOff) {
  const struct {
    const char *what;
    size_t size;
    int complete;        /* images left whole */
    const char *message; /* in the refusal */
  } cuts[] = {
      {"inside the last header", 2 * kBlock + 100, 2,
       "the 100 bytes from byte 17408 after image 2 are no complete block"},
      {"inside the last binary section", 2 * kBlock + 8192 + 20, 2,
       "image 3 is incomplete: its binary section ends at byte 26112, the file at byte "
       "25620"},
      {"at the end of the data, before the padding", 2 * kBlock + 8192 + 48, 2,
       "image 3 is incomplete"},
      {"in the header after a complete file", 3 * kBlock + 7, 3,
       "the 7 bytes from byte 26112 after image 3 are no complete block"},
  };
  for (const auto &cut : cuts) {
    SCOPED_TRACE(cut.what);
    const std::string name = dir.path("cut.oxa");
    write_images(name, 3);
    if (cut.size > 3 * kBlock) {
      std::string bytes = read_file(name) + "{\r\nOXA_";
      write_file(name, bytes);
    }
    ASSERT_EQ(truncate(name.c_str(), static_cast<off_t>(cut.size)), 0);
    const std::string before = read_file(name);
    const uint64_t complete_end = static_cast<uint64_t>(cut.complete) * kBlock;

    Status s;
    testing::internal::CaptureStderr(); /* the scan's warning */
    int reader = oxa_open_data_file(name.c_str(), "read", &s.err, &s.st);
    ASSERT_GE(reader, 0);
    uint64_t from = 0;
    EXPECT_EQ(1, oxa_incomplete_end(reader, &from, &s.err, &s.st));
    EXPECT_EQ(from, complete_end);
    for (int n = 1; n <= cut.complete; ++n)
      expect_image(reader, n);
    EXPECT_TRUE(oxa_close_data_file(reader, &s.err, &s.st));

    for (const char *mode : {"old", "any"}) {
      EXPECT_EQ(-1, oxa_open_data_file(name.c_str(), mode, &s.err, &s.st)) << mode;
      EXPECT_EQ(IncompleteFileEnd, s.err);
      EXPECT_EQ(open_message().find(name + ": "), 0u) << open_message();
      EXPECT_NE(open_message().find(cut.message), std::string::npos) << open_message();
      EXPECT_EQ(read_file(name), before) << mode;
    }

    oxa_set_trim_incomplete(1);
    int writer = oxa_open_data_file(name.c_str(), "old", &s.err, &s.st);
    oxa_set_trim_incomplete(0);
    std::string said = testing::internal::GetCapturedStderr();
    ASSERT_GE(writer, 0) << s.err;
    EXPECT_NE(said.find("cut back to its complete blocks"), std::string::npos) << said;
    EXPECT_EQ(0, oxa_incomplete_end(writer, nullptr, &s.err, &s.st));
    const long dim[3] = {2, 4, 3};
    for (int n = cut.complete + 1; n <= 4; ++n) {
      float v[12];
      for (int i = 0; i < 12; ++i)
        v[i] = static_cast<float>(100 * n + i);
      ASSERT_TRUE(oxa_write_data(writer, n, 1, dim, v, MFloat, &s.err, &s.st)) << s.err;
    }
    EXPECT_TRUE(oxa_close_data_file(writer, &s.err, &s.st));
    EXPECT_EQ(read_file(name).size(), 4 * kBlock);
    EXPECT_EQ(read_file(name).compare(0, complete_end, before, 0, complete_end), 0);
    reader = oxa_open_data_file(name.c_str(), "read", &s.err, &s.st);
    ASSERT_GE(reader, 0);
    EXPECT_EQ(0, oxa_incomplete_end(reader, nullptr, &s.err, &s.st));
    for (int n = 1; n <= 4; ++n)
      expect_image(reader, n);
    EXPECT_TRUE(oxa_close_data_file(reader, &s.err, &s.st));
  }
}

/* A general block at the start is kept when the end is cut off; a file
 * cut inside its first header holds nothing complete: refused without
 * trimming, emptied with it. */
TEST_F(OxaFile, TrimmingKeepsTheGeneralBlock) {
  const std::string name = dir.path("general.oxa");
  write_images(name, 2, true);
  ASSERT_EQ(truncate(name.c_str(), static_cast<off_t>(8192 + kBlock + 300)), 0);
  Status s;
  testing::internal::CaptureStderr();
  oxa_set_trim_incomplete(1);
  int writer = oxa_open_data_file(name.c_str(), "any", &s.err, &s.st);
  ASSERT_GE(writer, 0) << s.err;
  EXPECT_TRUE(oxa_close_data_file(writer, &s.err, &s.st));
  EXPECT_EQ(read_file(name).size(), 8192 + kBlock);
  int reader = oxa_open_data_file(name.c_str(), "read", &s.err, &s.st);
  ASSERT_GE(reader, 0);
  expect_image(reader, 1);
  EXPECT_TRUE(oxa_close_data_file(reader, &s.err, &s.st));

  ASSERT_EQ(truncate(name.c_str(), 4000), 0);
  oxa_set_trim_incomplete(0);
  EXPECT_EQ(-1, oxa_open_data_file(name.c_str(), "any", &s.err, &s.st));
  EXPECT_EQ(s.err, IncompleteFileEnd);
  EXPECT_NE(open_message().find("the 4000 bytes from byte 0 are no complete block"),
            std::string::npos)
      << open_message();
  EXPECT_EQ(read_file(name).size(), 4000u);
  oxa_set_trim_incomplete(1);
  writer = oxa_open_data_file(name.c_str(), "any", &s.err, &s.st);
  oxa_set_trim_incomplete(0);
  testing::internal::GetCapturedStderr();
  ASSERT_GE(writer, 0) << s.err;
  EXPECT_TRUE(oxa_close_data_file(writer, &s.err, &s.st));
  EXPECT_EQ(read_file(name).size(), 0u);
}
