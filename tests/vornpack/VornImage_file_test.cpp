// VornImage_file_test.cpp: image files of image blocks (open modes, shared
// streams, the dummy file, output settings) and single header values, on OXA
// files written with the data library and on real BSL sets.
// SPDX-License-Identifier: MIT
#include "vornpack/VornImage.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <utility>
#include <vector>

#include "oxapack/oxaio.h"
#include "tests/oxapack/oxaio_test_util.h"
#include "tests/vornpack/VornImage_test_util.h"
#include "vornpack/VornError.h"

namespace {

using oxatest::ScratchDir;

// One command block with four image blocks.
struct Blocks : vorntest::Blocks {
  // The tests address the blocks as 0 to 3. A new Blocks starts with closed blocks, so each test
  // or loop pass that makes one begins without streams of its own.
  Blocks() : vorntest::Blocks(4) {}
};

using vorntest::kReadOnly;

using Keys = std::vector<std::pair<const char *, const char *>>;

// An OXA file with images 1 .. keys.size() of memory 1, each a 3 x 2 array
// with the given header keys.
void write_oxa(const std::string &name, const std::vector<Keys> &images) {
  int err = 0, st = 0;
  // A failed ASSERT returns from this helper only, so the calling test goes on and fails later at
  // its own open.
  int s = oxa_open_data_file(name.c_str(), "new", &err, &st);
  ASSERT_GE(s, 0) << err;
  // The first element is the number of axes, the lengths follow: 2 axes of 3 and 2 give the 6
  // values of data.
  const long dim[3] = {2, 3, 2};
  const float data[6] = {1, 2, 3, 4, 5, 6};
  for (size_t i = 0; i < images.size(); i++) {
    // Image numbers start at 1, the vector index at 0.
    long n = static_cast<long>(i) + 1;
    for (const auto &kv : images[i])
      ASSERT_TRUE(oxa_write_header_line(s, n, 1, kv.first, kv.second, &err, &st)) << err;
    // The array is written even when the key list is empty, so an entry {} still makes an image
    // that can be found.
    ASSERT_TRUE(oxa_write_data(s, n, 1, dim, data, MFloat, &err, &st)) << err;
  }
  // The stream has to be closed here: one left open would still be known to the library when a
  // block opens the same name, and the sharing tests count on a fresh start.
  ASSERT_TRUE(oxa_close_data_file(s, &err, &st)) << err;
}

// True while the data library holds a stream under this name. It asks the library and not a block,
// so it shows whether closing a block really released the file. The name must be the full one.
bool stream_open(const std::string &full_name) {
  int err = 0, st = 0;
  return oxa_search_stream(full_name.c_str(), "read", &err, &st) >= 0;
}

// The status text goes to stderr; it is caught and returned as a string so that tests can look for
// the reason, routine and file name in it.
std::string report_of(int status) {
  testing::internal::CaptureStderr();
  ReportVornStatus(status, 0);
  return testing::internal::GetCapturedStderr();
}

// Returns what f prints and drops what f returns. Calls must not be nested, since googletest
// allows one capture of stdout at a time.
template <typename F> std::string stdout_of(F f) {
  testing::internal::CaptureStdout();
  f();
  return testing::internal::GetCapturedStdout();
}

// ---- Opening and closing ------------------------------------------------------

TEST(VornImageFile, DummyFileOpensWithoutStreamInEveryMode) {
  // The braces turn the enum constants into long, as all elements of the list must have one type.
  for (long mode : {0L, long{IO_New}, kReadOnly, long{IO_ImageProtect}}) {
    Blocks b;
    EXPECT_EQ(b.open(1, "/dev/null", mode), Success) << mode;
    EXPECT_EQ(b.ib[1].Stream, -1);
    // Opening adds the bit 0x80 to the mode passed: mode 0 is stored as 0x80. A block that is
    // merely not opened, as in NotOpenedBlockRecordsModeAndName, keeps its mode unchanged.
    EXPECT_EQ(b.ib[1].StreamOpenMode, mode | 0x80);
    EXPECT_STREQ(b.ib[1].FileName, "/dev/null");

    b.present(1, 1);
    // The preset text shows that a read that finds nothing leaves the caller's buffer alone; an
    // empty buffer could not tell this from a cleared one.
    char value[IO_len] = "untouched";
    int status = -9;
    EXPECT_EQ(
        ReadHeaderLine(&b.cb, 1, b.ihb, const_cast<char *>("Title"), value, &status), 0);
    EXPECT_EQ(status, Success);
    EXPECT_STREQ(value, "untouched");
    // The write is dropped and still reports Success, so callers need no special case for the
    // dummy file.
    WriteHeaderLine(&b.cb, 1, b.ihb, const_cast<char *>("Title"), value, &status);
    EXPECT_EQ(status, Success);

    long minimum = -9, maximum = -9;
    // The range 1 to 0 is empty: a loop from minimum to maximum runs zero times. The search itself
    // still counts as successful and returns 1.
    EXPECT_EQ(SearchMinMaxImage(&b.cb, b.ib, 1, &minimum, &maximum, &status), 1);
    EXPECT_EQ(status, Success);
    EXPECT_EQ(minimum, 1);
    EXPECT_EQ(maximum, 0);
    EXPECT_EQ(b.close(1), Success);
    EXPECT_STREQ(b.ib[1].FileName, "");
  }
}

TEST(VornImageFile, NotOpenedBlockRecordsModeAndName) {
  ScratchDir dir;
  Blocks b;
  // IO_New alone would create the file; combined with IO_DontOpen the block just records the mode
  // and the name.
  EXPECT_EQ(b.open(2, dir.path("never.oxa"), IO_DontOpen | IO_New), Success);
  EXPECT_EQ(b.ib[2].Stream, -1);
  EXPECT_EQ(b.ib[2].StreamOpenMode, IO_DontOpen | IO_New);
  EXPECT_EQ(b.ib[2].FileName, dir.path("never.oxa"));
  struct stat st;
  EXPECT_NE(stat(dir.path("never.oxa").c_str(), &st), 0); // nothing created
}

TEST(VornImageFile, MissingFileWithOldMode) {
  ScratchDir dir;
  Blocks b;
  EXPECT_EQ(b.open(1, dir.path("missing.oxa"), kReadOnly), FileNotFound);
  EXPECT_EQ(b.ib[1].Stream, -1);
  // For a mode that needs an existing file, a missing directory gives the same status as a missing
  // file.
  EXPECT_EQ(b.open(1, dir.path("no_dir/missing.oxa"), kReadOnly), FileNotFound);
  EXPECT_EQ(b.ib[1].Stream, -1);
  // With IO_New a missing file is no error, but the missing directory prevents its creation, hence
  // the other status.
  EXPECT_EQ(b.open(0, dir.path("no_dir/new.oxa"), IO_New), FileOpeningError);
  EXPECT_EQ(b.ib[0].Stream, -1);
}

TEST(VornImageFile, ModesChooseHowTheFileIsOpened) {
  ScratchDir dir;
  // old.oxa must exist before the loop, while created.oxa and new.oxa must not: those two cases
  // show that the mode creates the file.
  write_oxa(dir.path("old.oxa"), {{{"Title", "old"}}});
  struct Case {
    long mode;
    const char *file;
    bool writable; // the library keeps written keys
    const char *what;
  };
  const Case cases[] = {
      {kReadOnly, "old.oxa", false, "o+fp reads"},
      {IO_Old, "old.oxa", true, "o writes"},
      {IO_FileProtect, "old.oxa", false, "a+fp reads"},
      {0, "old.oxa", true, "a keeps an existing file"},
      {0, "created.oxa", true, "a creates"},
      {IO_New, "new.oxa", true, "n creates"},
  };
  for (const Case &c : cases) {
    // A new set of blocks per case, closed at the end of the pass, keeps one case's stream from
    // being shared with the next, where a different mode could be refused.
    Blocks b;
    ASSERT_EQ(b.open(0, dir.path(c.file), c.mode), Success) << c.what;
    ASSERT_GE(b.ib[0].Stream, 0) << c.what;
    b.present(0, 1);
    int status = -9;
    // Writing a key is the probe for the opening mode: a read-only stream refuses it at once with
    // ExternalErrorReport, and the close below still succeeds.
    WriteHeaderLong(&b.cb, 0, b.ihb, const_cast<char *>("Probe"), 5, &status);
    EXPECT_EQ(status, c.writable ? Success : ExternalErrorReport) << c.what;
    EXPECT_EQ(b.close(0), Success) << c.what;
  }
}

// Blocks 1 and up are inputs: whatever their mode, the file is only read,
// never created, truncated or written.
TEST(VornImageFile, InputsAreOnlyRead) {
  ScratchDir dir;
  write_oxa(dir.path("in.oxa"), {{{"Title", "old"}}});
  const std::string before = oxatest::read_file(dir.path("in.oxa"));
  struct Case {
    long mode;
    const char *file;
    int status;
    const char *what;
  };
  const Case cases[] = {
      {IO_New, "in.oxa", FileProtected, "n would truncate"},
      {IO_New | IO_FileProtect, "in.oxa", FileProtected, "n+fp would truncate"},
      {IO_New, "missing.oxa", FileProtected, "n would create"},
      {0, "missing.oxa", FileNotFound, "a would create"},
      {IO_ImageProtect, "missing.oxa", FileNotFound, "a+ip would create"},
      {IO_Old, "in.oxa", Success, "o opens read-only"},
      {0, "in.oxa", Success, "a opens read-only"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    Blocks b;
    EXPECT_EQ(b.open(1, dir.path(c.file), c.mode), c.status);
    if (c.status == Success) {
      b.present(1, 1);
      int status = -9;
      WriteHeaderLong(&b.cb, 1, b.ihb, const_cast<char *>("Probe"), 5, &status);
      EXPECT_EQ(status, ExternalErrorReport);
    } else {
      EXPECT_EQ(b.ib[1].Stream, -1);
    }
    if (c.status == FileProtected) {
      EXPECT_NE(report_of(c.status).find("-i1mod"), std::string::npos);
    }
    EXPECT_EQ(b.close(1), Success);
    EXPECT_EQ(oxatest::read_file(dir.path("in.oxa")), before);
    struct stat st;
    EXPECT_NE(stat(dir.path("missing.oxa").c_str(), &st), 0);
  }
}

// Out of file descriptors: the report says so, in the system's words.
TEST(VornImageFile, OpenFailureGivesTheSystemsReason) {
  ScratchDir dir;
  write_oxa(dir.path("in.oxa"), {{{"Title", "old"}}});
  for (int blkno : {0, 1}) {
    SCOPED_TRACE(blkno == 0 ? "output" : "input");
    Blocks b;
    struct rlimit old_limit, limit;
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &old_limit), 0);
    limit = old_limit;
    limit.rlim_cur = 0; /* every descriptor this process has is in use */
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &limit), 0);
    int status = b.open(blkno, dir.path(blkno == 0 ? "out.oxa" : "in.oxa"), 0);
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &old_limit), 0);
    EXPECT_EQ(status, blkno == 0 ? ExternalErrorReport : FileOpeningError);
    std::string report = report_of(status);
    EXPECT_NE(report.find(std::strerror(EMFILE)), std::string::npos) << report;
    EXPECT_NE(report.find(blkno == 0 ? "out.oxa" : "in.oxa"), std::string::npos);
  }
}

TEST(VornImageFile, BlocksNamingOneFileShareAStream) {
  ScratchDir dir;
  write_oxa(dir.path("a.oxa"), {{{"Title", "first"}}});
  Blocks b;
  ASSERT_EQ(b.open(1, dir.path("a.oxa"), kReadOnly), Success);
  ASSERT_EQ(b.open(2, dir.path("a.oxa"), kReadOnly), Success);
  EXPECT_GE(b.ib[1].Stream, 0);
  EXPECT_EQ(b.ib[1].Stream, b.ib[2].Stream);
  int status = -9;
  // The answer is 0 because block 2 holds the same stream; closing it for block 1 would cut off
  // block 2.
  EXPECT_EQ(StreamCanBeClosed(&b.cb, b.ib, 1, &status), 0);
  EXPECT_EQ(StreamCanBeClosed(&b.cb, b.ib, 3, &status), 0); // closed

  // Closing block 1 resets its own stream number to -1 but leaves the library's stream open for
  // block 2, which becomes its last user.
  EXPECT_EQ(b.close(1), Success);
  EXPECT_EQ(b.ib[1].Stream, -1);
  EXPECT_TRUE(stream_open(dir.path("a.oxa")));
  EXPECT_EQ(StreamCanBeClosed(&b.cb, b.ib, 2, &status), 1);
  b.present(2, 1);
  char value[IO_len] = "";
  // Reading through block 2 proves that the shared stream still works after block 1 let go of it.
  EXPECT_EQ(ReadHeaderLine(&b.cb, 2, b.ihb, const_cast<char *>("Title"), value, &status),
            1);
  EXPECT_STREQ(value, "first");

  EXPECT_EQ(b.close(2), Success);
  EXPECT_FALSE(stream_open(dir.path("a.oxa")));
}

TEST(VornImageFile, IncompatibleSharedModeFails) {
  ScratchDir dir;
  write_oxa(dir.path("a.oxa"), {{{"Title", "first"}}});
  Blocks b;
  ASSERT_EQ(b.open(1, dir.path("a.oxa"), kReadOnly), Success);
  // IO_Old without write protection asks for a writable stream, but the file is already open
  // read-only for block 1. The stream cannot serve both, so the second open fails and block 0
  // stays closed.
  EXPECT_EQ(b.open(0, dir.path("a.oxa"), IO_Old), ExternalErrorReport);
  EXPECT_EQ(b.ib[0].Stream, -1);
  std::string out = report_of(ExternalErrorReport);
  EXPECT_NE(out.find("IncompatibleOpeningModes"), std::string::npos) << out;
}

// A block already open keeps its mode, number and name (the mode used to be
// stored before the check).
TEST(VornImageFile, AlreadyOpenChangesNothing) {
  ScratchDir dir;
  write_oxa(dir.path("a.oxa"), {{{"Title", "first"}}});
  write_oxa(dir.path("b.oxa"), {{{"Title", "second"}}});
  Blocks b;
  ASSERT_EQ(b.open(1, dir.path("a.oxa"), kReadOnly, 3), Success);
  const int stream = b.ib[1].Stream;
  // Name, mode and number all differ from those of the first open, so a field overwritten before
  // the refusal would show up in one of the checks below.
  EXPECT_EQ(b.open(1, dir.path("b.oxa"), IO_New | IO_DontReadWrite, 4),
            FileAlreadyOpened);
  EXPECT_EQ(b.ib[1].Stream, stream);
  EXPECT_EQ(b.ib[1].StreamOpenMode, kReadOnly);
  EXPECT_EQ(b.ib[1].FileNumber, 3);
  EXPECT_EQ(b.ib[1].FileName, dir.path("a.oxa"));
}

TEST(VornImageFile, AlreadyOpenedComparesPatternNames) {
  ScratchDir dir;
  write_oxa(dir.path("img007.oxa"), {{{"Title", "seven"}}});
  Blocks b;
  const std::string pattern = dir.path("img%%%.oxa");
  int status = -9;
  // A closed block never matches, whatever name is asked for.
  EXPECT_EQ(AlreadyOpened(&b.cb, b.ib, 1, pattern.c_str(), 7, &status), 0); // closed
  // The three percent signs are replaced by the file number with leading zeros: number 7 gives
  // img007.oxa. The text from the comma on is not part of the file name.
  ASSERT_EQ(b.open(1, pattern + ",1,5", kReadOnly, 7), Success);
  EXPECT_EQ(b.ib[1].FileName, dir.path("img007.oxa"));
  EXPECT_EQ(b.ib[1].FileNumber, 7);
  EXPECT_EQ(AlreadyOpened(&b.cb, b.ib, 1, pattern.c_str(), 7, &status), 1);
  // A different tail after the comma still names the same file, so the answer stays 1; in the next
  // check number 8 gives img008.oxa, which is another file.
  EXPECT_EQ(AlreadyOpened(&b.cb, b.ib, 1, (pattern + ",2").c_str(), 7, &status), 1);
  EXPECT_EQ(AlreadyOpened(&b.cb, b.ib, 1, pattern.c_str(), 8, &status), 0);
  const std::string dotted = dir.path("./img007.oxa");
  // Names are compared after the path is resolved, so the extra "./" does not matter. Without
  // percent signs the file number 1 has no effect on the name.
  EXPECT_EQ(AlreadyOpened(&b.cb, b.ib, 1, dotted.c_str(), 1, &status), 1);
}

TEST(VornImageFile, TooLongNameIsRefused) {
  Blocks b;
  // The name has 5 + 300 + 4 = 309 characters. It is refused as a whole: the block keeps an empty
  // name and not a shortened one, which could denote another file.
  const std::string name = "/tmp/" + std::string(300, 'x') + ".oxa";
  EXPECT_EQ(b.open(0, name, IO_New), FileNameError);
  EXPECT_EQ(b.ib[0].Stream, -1);
  EXPECT_STREQ(b.ib[0].FileName, "");
}

TEST(VornImageFile, LibraryFailureWhileOpeningIsReported) {
  ScratchDir dir;
  // The text has one line where the BSL reader expects a second header line, so the file is found
  // but cannot be opened as BSL.
  oxatest::write_file(dir.path("frames.bsl"), "not a header\n");
  Blocks b;
  EXPECT_EQ(b.open(1, dir.path("frames.bsl"), kReadOnly), ExternalErrorReport);
  EXPECT_EQ(b.ib[1].Stream, -1);
  std::string out = report_of(ExternalErrorReport);
  // the BSL reader's reason, which names the file
  std::string expected_start = "\nMODULE   : VornImage\nROUTINE  : OpenImageFile\n" +
                               dir.path("frames.bsl") + ": missing second header line\n";
  // rfind with position 0 matches at the start only, so this checks that the report begins with
  // the expected text; the checks below accept their text anywhere after it.
  EXPECT_EQ(out.rfind(expected_start, 0), 0u) << out;
  EXPECT_NE(out.find("CannotOpenAsBslFile"), std::string::npos) << out;
  EXPECT_NE(out.find("Status = 100 -- ExternalErrorReport\n"), std::string::npos) << out;
}

TEST(VornImageFile, SearchMinMaxImage) {
  ScratchDir dir;
  write_oxa(dir.path("three.oxa"), {{}, {}, {}});
  Blocks b;
  ASSERT_EQ(b.open(1, dir.path("three.oxa"), kReadOnly), Success);
  long minimum = -9, maximum = -9;
  int status = -9;
  EXPECT_EQ(SearchMinMaxImage(&b.cb, b.ib, 1, &minimum, &maximum, &status), 1);
  EXPECT_EQ(status, Success);
  EXPECT_EQ(minimum, 1);
  EXPECT_EQ(maximum, 3);

  // write_oxa stores memory 1 only. Asking for another memory is a failure with a status, unlike
  // the dummy file, which answers with an empty range.
  b.ib[1].Memory.V = 2; // no such memory
  EXPECT_EQ(SearchMinMaxImage(&b.cb, b.ib, 1, &minimum, &maximum, &status), 0);
  EXPECT_EQ(status, ExternalErrorReport);
}

// ---- Dimensions ----------------------------------------------------------------

struct DimResult {
  // found is the return value of ReadImageDimension: 1 only when both dimensions are known. A
  // dimension that stays unknown is -1.
  int found;
  long dim1, dim2;
  int status;
};

DimResult dimensions(Blocks &b, int blkno) {
  // The presets of -9 differ from the -1 of an unknown dimension, so a result that was never set
  // can be told from one that was.
  DimResult r{-9, -9, -9, -9};
  r.found = ReadImageDimension(&b.cb, blkno, b.ihb, &r.dim1, &r.dim2, &r.status);
  return r;
}

TEST(VornImageFile, DimensionsFromFileAndOptions) {
  ScratchDir dir;
  write_oxa(dir.path("a.oxa"), {{{"Width", "12"}}, {}}); // images 1, 2: 3 x 2
  Blocks b;
  ASSERT_EQ(b.open(1, dir.path("a.oxa"), kReadOnly), Success);
  // Setting the image number is enough here: dimensions can be asked for before the header block
  // is marked as present.
  b.ihb[1].ImNum = 2;
  DimResult r = dimensions(b, 1);
  EXPECT_EQ(r.found, 1);
  EXPECT_EQ(r.dim1, 3);
  EXPECT_EQ(r.dim2, 2);
  EXPECT_EQ(r.status, Success);

  // An image that does not exist gives found = 0 with status Success; callers must look at both
  // values to tell absence from failure.
  b.ihb[1].ImNum = 9; // no such image
  r = dimensions(b, 1);
  EXPECT_EQ(r.found, 0);
  EXPECT_EQ(r.dim1, -1);
  EXPECT_EQ(r.dim2, -1);
  EXPECT_EQ(r.status, Success);

  // One option overrides one dimension; its keys come from the current images.
  b.ihb[1].ImNum = 1;
  // The key is replaced by its value in image 1: "12+1" gives 13 for the first dimension. The
  // second has no option and is taken from the file, where it is 2.
  std::strcpy(b.ib[1].Dim[1].V, "[Width]+1");
  b.ib[1].Dim[1].I = 1;
  r = dimensions(b, 1);
  EXPECT_EQ(r.found, 1);
  EXPECT_EQ(r.dim1, 13);
  EXPECT_EQ(r.dim2, 2);

  // An option that cannot be evaluated is a failure, even though the file could supply the
  // dimension itself.
  std::strcpy(b.ib[1].Dim[1].V, "[NoSuchKey]");
  r = dimensions(b, 1);
  EXPECT_EQ(r.found, 0);
  EXPECT_NE(r.status, Success);
}

TEST(VornImageFile, DimensionOptionsDoNotTouchTheFile) {
  Blocks b;
  b.ib[1].Stream = 19; // no file: any access would fail
  b.ihb[1].ImNum = 4;
  // INUM stands for the current image number, 4, so the result is 8. With both options in force
  // neither value has to come from the file.
  std::strcpy(b.ib[1].Dim[1].V, "[INUM]*2");
  std::strcpy(b.ib[1].Dim[2].V, "5");
  b.ib[1].Dim[1].I = b.ib[1].Dim[2].I = 1;
  DimResult r = dimensions(b, 1);
  EXPECT_EQ(r.found, 1);
  EXPECT_EQ(r.dim1, 8);
  EXPECT_EQ(r.dim2, 5);
  EXPECT_EQ(r.status, Success);

  b.ib[1].Dim[2].I = 0; // now the file is asked, and it is not there
  r = dimensions(b, 1);
  EXPECT_EQ(r.found, 0);
  EXPECT_EQ(r.status, ExternalErrorReport);
}

TEST(VornImageFile, DummyBlockHasNoDimensionsButItsOptions) {
  Blocks b;
  ASSERT_EQ(b.open(2, "/dev/null", kReadOnly), Success);
  DimResult r = dimensions(b, 2);
  EXPECT_EQ(r.found, 0);
  EXPECT_EQ(r.dim1, -1);
  EXPECT_EQ(r.status, Success);
  std::strcpy(b.ib[2].Dim[2].V, "7");
  b.ib[2].Dim[2].I = 1;
  r = dimensions(b, 2);
  // The option sets the second dimension to 7, but the first is still unknown, and one of the two
  // is not enough for found.
  EXPECT_EQ(r.found, 0);
  EXPECT_EQ(r.dim1, -1);
  EXPECT_EQ(r.dim2, 7);
}

// A dimension option whose substituted text does not fit is refused, not cut.
TEST(VornImageFile, CutDimensionOptionIsRefused) {
  Blocks b;
  b.ihb[1].ImNum = 123;
  std::string text = "1";
  // 125 passes take the text from 1 to 251 characters. Substituted, it ends in "+123" and has the
  // value 124; cut one character short it would end in "+12" and still evaluate, to 13. That
  // silent wrong size is why the option has to be refused.
  while (text.size() < 250)
    text += "+0";
  text += "+[INUM]"; // 251 + 4 characters
  std::strcpy(b.ib[1].Dim[1].V, text.c_str());
  std::strcpy(b.ib[1].Dim[2].V, "1");
  b.ib[1].Dim[1].I = b.ib[1].Dim[2].I = 1;
  DimResult r = dimensions(b, 1);
  EXPECT_EQ(r.found, 0);
  EXPECT_EQ(r.status, OutOfRange);
}

// ---- Header values --------------------------------------------------------------

TEST(VornImageFile, HeaderValuesWrittenAndReadBack) {
  ScratchDir dir;
  const std::string name = dir.path("values.oxa");
  {
    // The inner scope ends the writing block before the reading one is made, so the values below
    // come from the finished file.
    Blocks b;
    ASSERT_EQ(b.open(0, name, IO_New), Success);
    b.present(0, 2);
    int status = -9;
    WriteHeaderLine(&b.cb, 0, b.ihb, const_cast<char *>("Title"),
                    const_cast<char *>("a title"), &status);
    ASSERT_EQ(status, Success);
    WriteHeaderFloat(&b.cb, 0, b.ihb, const_cast<char *>("Dummy"), -1.5f, &status);
    ASSERT_EQ(status, Success);
    WriteHeaderLong(&b.cb, 0, b.ihb, const_cast<char *>("Frames"), 42, &status);
    ASSERT_EQ(status, Success);
    // The value is given in metres and stored in the unit named: 1.5e-4 m / 1e-3 = 0.15, written
    // as "0.15_mm". Reading the key as a float below applies the unit again and returns 1.5e-4.
    WriteHeaderUnit(&b.cb, 0, b.ihb, "PSize_1", 1.5e-4f, "mm", &status);
    ASSERT_EQ(status, Success);
    // The list is kept by the library under its name, outside the block, so the test has to free
    // it itself.
    ASSERT_EQ(oxa_new_header("vornimage_list"), 1);
    int err = 0;
    ASSERT_EQ(
        oxa_add_header_element("vornimage_list", "FromList", "listed", &err, nullptr), 1);
    WriteHeader(&b.cb, 0, b.ihb, "vornimage_list", &status);
    ASSERT_EQ(status, Success);
    // The list can go before the file is closed, since its keys are already in the image's header.
    oxa_free_header("vornimage_list");
    ASSERT_EQ(b.close(0), Success);
  }
  Blocks b;
  ASSERT_EQ(b.open(1, name, kReadOnly), Success);
  b.present(1, 2);
  int status = -9;
  char line[IO_len] = "";
  float f = 0;
  long l = 0;
  EXPECT_EQ(ReadHeaderLine(&b.cb, 1, b.ihb, const_cast<char *>("Title"), line, &status),
            1);
  EXPECT_STREQ(line, "a title");
  EXPECT_EQ(ReadHeaderFloat(&b.cb, 1, b.ihb, const_cast<char *>("Dummy"), &f, &status),
            1);
  EXPECT_EQ(f, -1.5f);
  EXPECT_EQ(ReadHeaderLong(&b.cb, 1, b.ihb, const_cast<char *>("Frames"), &l, &status),
            1);
  EXPECT_EQ(l, 42);
  EXPECT_EQ(ReadHeaderLine(&b.cb, 1, b.ihb, const_cast<char *>("PSize_1"), line, &status),
            1);
  EXPECT_STREQ(line, "0.15_mm");
  EXPECT_EQ(ReadHeaderFloat(&b.cb, 1, b.ihb, const_cast<char *>("PSize_1"), &f, &status),
            1);
  EXPECT_FLOAT_EQ(f, 1.5e-4f);
  EXPECT_EQ(
      ReadHeaderLine(&b.cb, 1, b.ihb, const_cast<char *>("FromList"), line, &status), 1);
  EXPECT_STREQ(line, "listed");
  EXPECT_EQ(status, Success);
}

TEST(VornImageFile, MissingKeysAndImagesAreNoFailure) {
  ScratchDir dir;
  write_oxa(dir.path("a.oxa"), {{{"Title", "first"}, {"Word", "abc"}}});
  Blocks b;
  ASSERT_EQ(b.open(1, dir.path("a.oxa"), kReadOnly), Success);
  b.present(1, 1);
  int status = -9;
  // The preset 17 must survive: a missing key returns 0 with Success and leaves the variable
  // alone, so callers can fill in a default beforehand.
  long l = 17;
  EXPECT_EQ(ReadHeaderLong(&b.cb, 1, b.ihb, const_cast<char *>("NoSuchKey"), &l, &status),
            0);
  EXPECT_EQ(status, Success);
  EXPECT_EQ(l, 17);
  b.ihb[1].ImNum = 9; // no such image
  EXPECT_EQ(ReadHeaderLong(&b.cb, 1, b.ihb, const_cast<char *>("Title"), &l, &status), 0);
  EXPECT_EQ(status, Success);

  // A value that is no number is a failure, not a missing key.
  b.ihb[1].ImNum = 1;
  EXPECT_EQ(ReadHeaderLong(&b.cb, 1, b.ihb, const_cast<char *>("Word"), &l, &status), 0);
  EXPECT_EQ(status, ExternalErrorReport);
  // The report names the routine and the key, which tells the user which header value could not be
  // read as a number.
  EXPECT_NE(report_of(status).find("ROUTINE  : ReadHeaderLong\nWord\n"),
            std::string::npos);
}

TEST(VornImageFile, WritersNeedAPresentImage) {
  ScratchDir dir;
  Blocks b;
  ASSERT_EQ(b.open(0, dir.path("out.oxa"), IO_New), Success);
  // The header block gets a valid stream but is not marked as present, so the missing image is the
  // only reason left for the three refusals.
  b.ihb[0].Stream = b.ib[0].Stream;
  int status = -9;
  WriteHeaderLong(&b.cb, 0, b.ihb, const_cast<char *>("Frames"), 1, &status);
  EXPECT_EQ(status, HeaderNotInitialized);
  WriteHeaderUnit(&b.cb, 0, b.ihb, "Length", 1.0f, "m", &status);
  EXPECT_EQ(status, HeaderNotInitialized);
  WriteHeader(&b.cb, 0, b.ihb, "any_list", &status);
  EXPECT_EQ(status, HeaderNotInitialized);
}

TEST(VornImageFile, DontReadWriteBlockReadsAndWritesNothing) {
  ScratchDir dir;
  write_oxa(dir.path("a.oxa"), {{{"Title", "first"}}});
  Blocks b;
  // The file is really opened and has the key, so the 0 returned below is due to IO_DontReadWrite
  // and not to a missing stream or value.
  ASSERT_EQ(b.open(1, dir.path("a.oxa"), kReadOnly | IO_DontReadWrite), Success);
  ASSERT_GE(b.ib[1].Stream, 0);
  b.present(1, 1);
  int status = -9;
  char value[IO_len] = "untouched";
  EXPECT_EQ(ReadHeaderLine(&b.cb, 1, b.ihb, const_cast<char *>("Title"), value, &status),
            0);
  EXPECT_STREQ(value, "untouched");
  WriteHeaderLine(&b.cb, 1, b.ihb, const_cast<char *>("Title"), value, &status);
  EXPECT_EQ(status, Success); // the file is read-only: a write would fail
}

TEST(VornImageFile, TracesNameTheRoutineBlockAndKey) {
  ScratchDir dir;
  write_oxa(dir.path("a.oxa"), {{{"Title", "first"}}});
  Blocks b;
  ASSERT_EQ(b.open(1, dir.path("a.oxa"), kReadOnly), Success);
  b.present(1, 1);
  // Traces are printed only on request through TestBit. It is set after opening, so the open
  // leaves nothing in the captured text.
  b.cb.TestBit = 1;
  int status = -9;
  char value[IO_len] = "";
  std::string out = stdout_of([&] {
    ReadHeaderLine(&b.cb, 1, b.ihb, const_cast<char *>("Title"), value, &status);
  });
  EXPECT_EQ(out, " ReadHeaderLine (blkno = 1, keyword = Title)\n Title = first\n");
  out = stdout_of([&] { b.close(1); });
  EXPECT_EQ(out, " CloseImageFile (blkno = 1)\n");
}

// The output settings of the command block reach the data library when a
// file is opened: data type, line width and header size of what is written.
TEST(VornImageFile, OutputSettingsReachTheDataLibrary) {
  ScratchDir dir;
  const std::string name = dir.path("settings.oxa");
  const std::string long_value =
      std::string(60, 'a') + " " + std::string(60, 'b') + " " + std::string(60, 'c');
  {
    Blocks b;
    b.cb.OutputDataType = {DTypeUnsignedShort, 1};
    b.cb.MaxLineWidth = {40, 1};
    b.cb.MinHeaderSize = {16384, 1};
    ASSERT_EQ(b.open(0, name, IO_New), Success);
    b.present(0, 1);
    int status = -9;
    WriteHeaderLine(&b.cb, 0, b.ihb, const_cast<char *>("Remark"),
                    const_cast<char *>(long_value.c_str()), &status);
    ASSERT_EQ(status, Success);
    const long dim[3] = {2, 3, 2};
    const float data[6] = {1, 2, 3, 4, 5, 60000};
    int err = 0, st = 0;
    ASSERT_TRUE(oxa_write_data(b.ib[0].Stream, 1, 1, dim, data, MFloat, &err, &st))
        << err;
    ASSERT_EQ(b.close(0), Success);
  }
  // Back to the library's defaults for everything that follows.
  oxa_set_datatype(0);
  oxa_set_max_line_width(0);
  oxa_set_minimumheadersize(8192);

  const std::string bytes = oxatest::read_file(name);
  EXPECT_NE(bytes.find("\\\r\n"), std::string::npos); // broken lines
  EXPECT_GE(bytes.size(), 16384u + 12u);

  Blocks b;
  ASSERT_EQ(b.open(1, name, kReadOnly), Success);
  b.present(1, 1);
  int status = -9;
  char line[IO_len] = "";
  EXPECT_EQ(
      ReadHeaderLine(&b.cb, 1, b.ihb, const_cast<char *>("DataType"), line, &status), 1);
  EXPECT_STREQ(line, "UnsignedShort");
  EXPECT_EQ(ReadHeaderLine(&b.cb, 1, b.ihb, const_cast<char *>("Remark"), line, &status),
            1);
  EXPECT_EQ(line, long_value);
  long header_size = 0;
  EXPECT_EQ(ReadHeaderLong(&b.cb, 1, b.ihb, const_cast<char *>("OXA_HeaderSize"),
                           &header_size, &status),
            1);
  EXPECT_GE(header_size, 16384);
  int err = 0, st = 0;
  long *pdim = nullptr;
  void *pdata = nullptr;
  size_t size = 0;
  ASSERT_TRUE(
      oxa_read_data(b.ib[1].Stream, 1, 1, &pdim, &size, &pdata, MFloat, &err, &st));
  EXPECT_EQ(static_cast<float *>(pdata)[5], 60000.0f);
  free(pdata); /* handed out by the read */
  free(pdim);
}

// Blocks 1 to 3 of a real BSL set: one header file, one stream, memories 1 to 3.
TEST(VornImageFile, RealBslSetSharesOneStreamForThreeMemories) {
  REQUIRE_SAMPLES(samples);
  const std::string header = samples + "/X25000.L2D";
  Blocks b;
  b.cb.BslInputByteOrder = {BOrderLowByteFirst, 1};
  for (int blk = 1; blk <= 3; blk++) {
    b.ib[blk].Memory.V = blk;
    ASSERT_EQ(b.open(blk, header, kReadOnly), Success) << blk;
    b.present(blk, 1);
  }
  EXPECT_GE(b.ib[1].Stream, 0);
  EXPECT_EQ(b.ib[2].Stream, b.ib[1].Stream);
  EXPECT_EQ(b.ib[3].Stream, b.ib[1].Stream);

  const long expected_dim2[] = {0, 100, 2, 100};
  for (int blk = 1; blk <= 3; blk++) {
    DimResult r = dimensions(b, blk);
    EXPECT_EQ(r.found, 1) << blk;
    EXPECT_EQ(r.dim1, 100) << blk;
    EXPECT_EQ(r.dim2, expected_dim2[blk]) << blk;
    int status = -9;
    long dim1 = 0, dim2 = 0;
    EXPECT_EQ(
        ReadHeaderLong(&b.cb, blk, b.ihb, const_cast<char *>("Dim_1"), &dim1, &status),
        1);
    EXPECT_EQ(
        ReadHeaderLong(&b.cb, blk, b.ihb, const_cast<char *>("Dim_2"), &dim2, &status),
        1);
    EXPECT_EQ(dim1, 100) << blk;
    EXPECT_EQ(dim2, expected_dim2[blk]) << blk;
    char order[IO_len] = "";
    EXPECT_EQ(ReadHeaderLine(&b.cb, blk, b.ihb, const_cast<char *>("ByteOrder"), order,
                             &status),
              1);
    EXPECT_STREQ(order, "LowByteFirst");
    long minimum = 0, maximum = 0;
    EXPECT_EQ(SearchMinMaxImage(&b.cb, b.ib, blk, &minimum, &maximum, &status), 1);
    EXPECT_EQ(minimum, 1);
    EXPECT_EQ(maximum, 1);
    int err = 0, st = 0;
    long *pdim = nullptr;
    void *pdata = nullptr;
    size_t size = 0;
    ASSERT_TRUE(
        oxa_read_data(b.ib[blk].Stream, 1, blk, &pdim, &size, &pdata, MFloat, &err, &st))
        << blk << " " << err;
    EXPECT_EQ(pdim[1] * pdim[2], 100 * expected_dim2[blk]);
    free(pdata); /* handed out by the read */
    free(pdim);
  }
  char full[4096];
  ASSERT_NE(realpath(header.c_str(), full), nullptr);
  EXPECT_EQ(b.close(1), Success);
  EXPECT_EQ(b.close(2), Success);
  EXPECT_TRUE(stream_open(full));
  EXPECT_EQ(b.close(3), Success);
  EXPECT_FALSE(stream_open(full));
  oxa_set_bsl_input_byteorder(0);
}

} // namespace
