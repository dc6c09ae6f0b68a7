/*
 * oxaio_scan_test.cpp: reading OXA files: the tolerant header syntax, old
 * file versions, headers off the block boundary, damaged tails, external
 * binary files and the lookup of values.
 * SPDX-License-Identifier: MIT
 */
#include "oxapack/oxaio.h"
#include "oxapack/oxaio_int.h"
#include "oxaio_test_util.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

using namespace oxaio;

using namespace oxatest;

namespace {

// Fixture for files given as literal bytes: open_bytes writes them to a scratch file and opens it,
// value then looks keys up through the returned stream. Both replace messages with the stderr text
// of their own call, so a test must check the messages of an open before its first call of value.
// FileTable and the two settings are shared by the whole process, so they are put back around each
// test.
class OxaScan : public ::testing::Test {
protected:
  // Both settings outlive a test: ValueLookup, for one, switches the general block on, and without
  // the reset here and in TearDown the next test would run with it.
  void SetUp() override {
    oxa_general_block(0);
    oxa_set_minimumheadersize(8192);
  }
  // Several tests, OldVersionOneFiles among them, return without closing their stream, so letting
  // go of the library's files is left to this call.
  void TearDown() override {
    oxa_free_data_file();
    oxa_general_block(0);
    oxa_set_minimumheadersize(8192);
  }
  /* Opens bytes as a file for reading; stderr is captured into 'messages'. */
  int open_bytes(const std::string &bytes, Status &s, const char *mode = "read") {
    // The counter gives each open within a test its own file, f0.oxa, f1.oxa and so on. name keeps
    // the path of the latest one for tests that compare paths or messages.
    name = dir.path("f" + std::to_string(count++) + ".oxa");
    write_file(name, bytes);
    // Only one stderr capture can be active at a time, so it is ended before returning. A test may
    // then start its own capture around a later call.
    testing::internal::CaptureStderr();
    int stream = oxa_open_data_file(name.c_str(), mode, &s.err, &s.st);
    messages = testing::internal::GetCapturedStderr();
    return stream;
  }
  // Returns the text of a key, or "(missing)" when the call leaves a nonzero status. "(none)"
  // would show up if the call reported success without filling the buffer. The call gets no buffer
  // size: the 256 bytes are what it expects, and longer values arrive cut to 255 characters, as
  // ValueLookup checks.
  std::string value(int stream, long num, const char *key, int *perr = nullptr) {
    Status s;
    char buffer[256] = "(none)";
    testing::internal::CaptureStderr();
    oxa_read_header_line(stream, num, 1, key, buffer, &s.err, &s.st);
    messages = testing::internal::GetCapturedStderr();
    // The error value is handed out on success too, so a caller can tell a missing key from a
    // missing block by CouldNotFindSymbol and CouldNotFindHeader.
    if (perr) *perr = s.err;
    return s.st == 0 ? buffer : "(missing)";
  }
  ScratchDir dir;
  std::string name, messages;
  int count = 0;
};

// The start of a header for block 1 of chain Image.Psd, deliberately left open: the cases append
// their keys and the closing brace. It has no version and no block boundary key, so such a file
// also goes through the rules for files without a general block.
const std::string ID1 = "{\r\nOXA_DataBlockID = 1.Image.Psd ;\r\n";

TEST_F(OxaScan, TolerantSyntaxOfHandWrittenHeaders) {
  // Each case is a complete file with one block. Of two spellings of the same key the later wins:
  // "TITLE = first" is replaced by "ti tle = second". A value that runs on loses the line end but
  // keeps the blanks of the next line, hence "first   second". Among the escapes, \: gives a
  // semicolon, \) and \( give the braces that would otherwise be syntax, and the unknown \q just
  // loses its backslash.
  struct Case {
    const char *what;
    std::string bytes;
    const char *key, *expected;
  } cases[] = {
      {"plain", ID1 + "Title = a ;\r\n}\n", "Title", "a"},
      {"comment line", ID1 + "# Title = no ;\r\nTitle = yes ;\r\n}\n", "Title", "yes"},
      {"comment not a key", ID1 + "#Comment = no ;\r\n}\n", "#Comment", "(missing)"},
      {"hash inside a line is a key", ID1 + "Title = x ; # note = kept ;\r\n}\n", "#note",
       "kept"},
      {"loose blanks, tabs, semicolons",
       "\n{\n;; OXA_DataBlockID=1.Image.Psd;;\n\t Title \t=   spaced  value  ;;\n}\n",
       "Title", "spaced  value"},
      {"bare CR line ends", "{\rOXA_DataBlockID = 1.Image.Psd ;\rTitle = cr ;\r}\n",
       "Title", "cr"},
      {"case and blanks of keys", ID1 + "TITLE = first ;\r\nti tle = second ;\r\n}\n",
       "Title", "second"},
      {"value over several lines", ID1 + "Title = first\r\n   second ;\r\n}\n", "Title",
       "first   second"},
      {"value on the next line", ID1 + "Title =\r\n  next ;\r\n}\n", "Title", "next"},
      {"line without equals", ID1 + "just some text\r\nTitle = t ;\r\n}\n", "Title", "t"},
      {"open quote", ID1 + "Title = \"abc ;\r\n}\n", "Title", "abc"},
      {"escapes of readers", ID1 + "Title = a\\sb\\tc\\:\\)\\(\\n\\q ;\r\n}\n", "Title",
       "a b\tc;}{\nq"},
      {"continuation line", ID1 + "Title = abc\\\r\ndef ;\r\n}\n", "Title", "abcdef"},
      {"end marker with CR LF", ID1 + "Title = z ;\r\n}\r\n", "Title", "z"},
      {"key without value end kept empty", ID1 + "Title = ;\r\n}\n", "Title", ""},
  };
  for (const Case &c : cases) {
    Status s;
    int stream = open_bytes(c.bytes, s);
    ASSERT_GE(stream, 0) << c.what << ": " << messages;
    EXPECT_EQ(c.expected, value(stream, 1, c.key)) << c.what;
    oxa_close_data_file(stream, nullptr, nullptr);
  }
}

// Damage in the first header leaves nothing to read, so the open itself fails. Damage further back
// in a file is tolerated, see TruncatedFilesKeepTheBlocksBeforeTheDamage.
TEST_F(OxaScan, BrokenFirstHeadersFailToOpen) {
  struct Case {
    const char *what;
    std::string bytes;
    int error;
    const char *message;
  } cases[] = {
      {"end marker followed by text", ID1 + "}x", ErrorReadingGeneralBlock,
       "end marker \xc2\xb4}\xc2\xb4 not followed by eol"},
      {"no terminator", ID1 + "Title = a\r\n", ErrorReadingGeneralBlock, "terminator"},
      {"no end", ID1, ErrorReadingGeneralBlock, "Error reading header values"},
      {"not OXA, no BSL reader", "hello\n", CannotOpenAsBslFile, ""},
  };
  for (const Case &c : cases) {
    Status s;
    EXPECT_EQ(-1, open_bytes(c.bytes, s)) << c.what;
    EXPECT_EQ(c.error, s.err) << c.what;
    EXPECT_EQ(100, s.st);
    // An empty message is found in any text, so the last case is judged by its error value alone.
    EXPECT_NE(std::string::npos, messages.find(c.message)) << c.what << ": " << messages;
  }
  Status s;
  // name still holds the path of the last case, so the search is for that file.
  EXPECT_EQ(-1,
            oxa_search_stream(name.c_str(), "read", &s.err, &s.st)); /* none left open */
}

// Each length must come out right or the next opening brace is missed. The first block has 2 times
// 2 values of one byte, the 4 bytes ABCD; the second takes its 3 bytes from Size; the third has
// one value and no DataType, which counts as 4 bytes. Its number 7 is the first number in
// HeaderID.
TEST_F(OxaScan, OldVersionOneFiles) {
  /* no OXA_ keys at all: version 1.00, block boundary 1, numbers from Image or
   * HeaderID, lengths from Size or the dimensions */
  std::string bytes =
      "{\nImage = 1 ;\nDim_1 = 2 ;\nDim_2 = 2*1 ;\nDataType = UnsignedByte ;\n"
      "Title = one ;\n}\nABCD"
      "{\nImage = 2 ;\nSize = 3 ;\nTitle = two ;\n}\nXYZ"
      "{\nHeaderID = EH:000007:000000:000000 ;\nDim_1 = 1 ;\nTitle = seven ;\n}\n"
      "1234";
  Status s;
  int stream = open_bytes(bytes, s);
  ASSERT_GE(stream, 0) << messages;
  EXPECT_EQ(1u, FileTable[stream].Version.Major);
  EXPECT_EQ(1u, FileTable[stream].BlockBoundary);
  EXPECT_EQ("one", value(stream, 1, "Title"));
  EXPECT_EQ("two", value(stream, 2, "Title"));
  EXPECT_EQ("seven", value(stream, 7, "Title"));
  // The third header is known by the number in its HeaderID and not by its place, so there is no
  // block 3.
  EXPECT_EQ(0, oxa_test_header(stream, 3, 1, &s.err, &s.st));
}

// An OXA_ key without a version key makes the file version 2.00. The binary size of 0 puts the
// second header directly behind the first. That header has no id and is at place 1 counted from 0,
// but block 1 exists already, so it becomes block 2.
TEST_F(OxaScan, VersionTwoWithoutGeneralBlockAndMissingIds) {
  std::string bytes = ID1 + "OXA_BinarySize = 0 ;\r\nTitle = first ;\r\n}\n" +
                      "{\r\nTitle = no id ;\r\n}\n";
  Status s;
  int stream = open_bytes(bytes, s);
  ASSERT_GE(stream, 0);
  EXPECT_NE(std::string::npos,
            messages.find("WARNING: Missing block ID, using sequence number"));
  EXPECT_NE(std::string::npos, messages.find("with block boundary 1"));
  EXPECT_EQ(2u, FileTable[stream].Version.Major);
  EXPECT_EQ(0u, FileTable[stream].Version.Minor);
  EXPECT_EQ("first", value(stream, 1, "Title"));
  EXPECT_EQ("no id", value(stream, 2, "Title"));
}

/* Headers without an id are numbered by their place in the file counted
 * from 0 (a general block counts as the first place); only a number that a
 * block with an id took already in the chain gives way to the next free one,
 * with a warning. */
TEST_F(OxaScan, BlocksWithoutIdAreNumberedByTheirPlace) {
  const std::string gen =
      "{\r\nOXA_DataFormatVersion = 2.40 ;\r\nOXA_BlockBoundary = 1 ;\r\n}\n";
  const std::string noid = "{\r\nTitle = t ;\r\n}\n";
  const std::string id1 = "{\r\nOXA_DataBlockID = 1.Image.Psd ;\r\nTitle = id ;\r\n}\n";
  // In the first case the block of chain Other takes place 0 but no number of Image.Psd, so the
  // two others become 1 and 2 without a warning. In the last case the id takes number 1 at place
  // 0; the header at place 1 finds 1 taken and gets 2, which in turn pushes the header at place 2
  // on to 3.
  struct Case {
    const char *what;
    std::string bytes;
    std::vector<long> blocks; // block numbers of chain 1, in order
    bool taken;               // the warning about a taken number
  } cases[] = {
      {"no general block",
       "{\r\nOXA_DataBlockID = 9.Other ;\r\n}\n" + noid + noid,
       {1, 2},
       false},
      {"no general block, first header without id", noid + noid + noid, {0, 1, 2}, false},
      {"general block", gen + noid + noid + noid, {1, 2, 3}, false},
      {"number taken by a block with an id", id1 + noid + noid, {1, 2, 3}, true},
  };
  for (const Case &c : cases) {
    Status s;
    int stream = open_bytes(c.bytes, s);
    ASSERT_GE(stream, 0) << c.what << ": " << messages;
    EXPECT_NE(std::string::npos, messages.find("Missing block ID, using sequence number"))
        << c.what;
    EXPECT_EQ(c.taken, messages.find("is taken in chain Image.Psd") != std::string::npos)
        << c.what << ": " << messages;
    long lo = 0, hi = 0;
    // The lowest and highest number together with the test of each listed block show that the
    // chain has no block outside the list's range and lacks none of the list.
    ASSERT_EQ(1, oxa_search_minmax_number(stream, 1, &lo, &hi, &s.err, &s.st)) << c.what;
    EXPECT_EQ(c.blocks.front(), lo) << c.what;
    EXPECT_EQ(c.blocks.back(), hi) << c.what;
    for (long n : c.blocks)
      EXPECT_EQ(1, oxa_test_header(stream, n, 1, &s.err, &s.st)) << c.what << " " << n;
    oxa_close_data_file(stream, nullptr, nullptr);
  }
}

/* A general block whose binary section reaches past the end of the file
 * opens; reading that section fails with the read error. */
TEST_F(OxaScan, GeneralBinarySectionPastTheEndOpens) {
  // The sizes agree with each other, 1024 values of 4 bytes being 4096 bytes, so the only thing
  // wrong is that just 100 bytes follow the header. Opening does not need them; the read asks for
  // the whole array and fails.
  std::string bytes = header_bytes({{"OXA_DataFormatVersion", "2.40"},
                                    {"OXA_BlockBoundary", "512"},
                                    {"OXA_BinarySize", "4096"},
                                    {"Dim_1", "1024"},
                                    {"Title", "general"}},
                                   512) +
                      std::string(100, 'x');
  Status s;
  int stream = open_bytes(bytes, s);
  ASSERT_GE(stream, 0) << messages;
  long *dim = nullptr;
  void *data = nullptr;
  size_t size = 0;
  testing::internal::CaptureStderr();
  EXPECT_EQ(0, oxa_read_data(stream, 0, 0, &dim, &size, &data, MFloat, &s.err, &s.st));
  std::string msg = testing::internal::GetCapturedStderr();
  EXPECT_EQ(CouldNotGetBinaryArray, s.err);
  EXPECT_NE(std::string::npos, msg.find("less than array size")) << msg;
  oxa_close_data_file(stream, nullptr, nullptr);
}

// With boundary 512 the header after a general block of 1000 bytes would be looked for at 1024,
// but it starts at 1000. The reader then falls back to boundary 1, and this replaces the declared
// 512 in FileTable.
TEST_F(OxaScan, HeaderLongerThanTheBoundaryIsFoundBytewise) {
  /* a general block of 1000 bytes in a file with boundary 512 */
  std::string general = header_bytes({{"OXA_DataFormatVersion", "2.40"},
                                      {"OXA_BlockBoundary", "512"},
                                      {"Title", "general"}},
                                     1000);
  std::string block = header_bytes(
      {{"OXA_DataBlockID", "1.Image.Psd"}, {"OXA_BinarySize", "0"}, {"Dim_1", "3"}}, 600);
  Status s;
  int stream = open_bytes(general + block, s);
  ASSERT_GE(stream, 0) << messages;
  // The whole line is compared, blank lines included. It can contain name because open_bytes sets
  // that before it opens the file.
  EXPECT_NE(std::string::npos, messages.find("\nINFO: Reading the file " + name +
                                             " with block boundary 1.\n\n"));
  EXPECT_EQ(1u, FileTable[stream].BlockBoundary);
  EXPECT_EQ("3", value(stream, 1, "Dim_1"));
  EXPECT_EQ("general", value(stream, 1, "Title")); /* from the general block */
}

// Headers are scanned through a read-ahead of a few kilobytes and their end
// markers fetched a window of block-boundary steps at a time: keys across a
// read-ahead boundary, and ends at, before and after a window edge, must be
// read with the right values and file positions.  At 4098 bytes the "}" of
// the end marker is the first byte of a read-ahead, and the header is off
// the block boundary.
TEST_F(OxaScan, LongHeadersAcrossReadAheadAndEndWindows) {
  for (size_t textlen : {4096u, 4098u, 16384u, 16896u, 40960u}) {
    Lines lines = {{"OXA_DataBlockID", "1.Image.Psd"}, {"OXA_BinarySize", "512"}};
    // A line is reckoned at 40 bytes, more than it takes, and 600 bytes are left over, so the keys
    // fit and header_bytes can fill up to textlen. For 4096 the loop stops at 88 lines, since 88 *
    // 40 = 3520 is no longer below 3496; that is 86 keys besides the two format keys.
    for (int k = 0; lines.size() * 40 < textlen - 600; ++k)
      lines.push_back({"Key" + std::to_string(k), "value " + std::to_string(k * 7)});
    // These 512 bytes are the binary section announced by OXA_BinarySize. The second header thus
    // starts at textlen + 512 and is found only if the end of the first one was placed exactly.
    std::string first = header_bytes(lines, textlen) + std::string(512, 'b');
    std::string second =
        header_bytes({{"OXA_DataBlockID", "2.Image.Psd"}, {"OXA_BinarySize", "0"}}, 512);
    Status s;
    int stream = open_bytes(first + second, s);
    ASSERT_GE(stream, 0) << textlen << messages;
    // Four of the lengths are multiples of 512 and keep that boundary. 4098 leaves a remainder of
    // 2, so the second header is off the boundary and the file is read with boundary 1.
    EXPECT_EQ(textlen % 512 ? 1u : 512u, FileTable[stream].BlockBoundary) << textlen;
    EXPECT_EQ("2.Image.Psd", value(stream, 2, "OXA_DataBlockID")) << textlen;
    // This read must come before the search_symbol calls below: opening leaves the symbol list of
    // a block empty, and only a lookup through the interface loads its header.
    ASSERT_EQ(lines[2].second, value(stream, 1, lines[2].first.c_str()));
    DBlock *block = search_block(search_chain(&FileTable[stream], "Image.Psd"), "1");
    ASSERT_NE(nullptr, block);
    EXPECT_EQ(textlen, block->TextLen);
    for (size_t k = 2; k < lines.size(); ++k) {
      const std::string &key = lines[k].first;
      SElement *symbol = search_symbol(block, key.c_str());
      ASSERT_NE(nullptr, symbol) << key;
      EXPECT_EQ(lines[k].second, symbol->Value) << key;
      // The first header starts at file position 0, so an index into first is also a file
      // position. The line end in front and the " = " behind keep Key1 from matching inside Key10;
      // the 1 added skips that line end, and the 3 added below skips " = ".
      size_t at = first.find("\n" + key + " = ") + 1;
      EXPECT_EQ(at, symbol->KeyPos) << key;
      EXPECT_EQ(at + key.size() + 3, symbol->ValPos) << key;
    }
    oxa_close_data_file(stream, &s.err, &s.st);
  }
}

TEST_F(OxaScan, TruncatedFilesKeepTheBlocksBeforeTheDamage) {
  std::string b1 = header_bytes(
      {{"OXA_DataBlockID", "1.Image.Psd"}, {"OXA_BinarySize", "0"}, {"Title", "one"}},
      512);
  std::string b2 = header_bytes(
      {{"OXA_DataBlockID", "2.Image.Psd"}, {"OXA_BinarySize", "1024"}, {"Title", "two"}},
      512);
  std::string b3 = header_bytes(
      {{"OXA_DataBlockID", "3.Image.Psd"}, {"OXA_BinarySize", "0"}, {"Title", "three"}},
      512);
  std::string data(1024, 'd');
  // The cut at 300 bytes comes after the keys of the third header but before its end marker, the
  // cut at 40 within the keys, which gives a different message. A block whose header is whole
  // counts even if its data is short: in the third case block 2 has 100 of its 1024 bytes and
  // still exists.
  struct Case {
    const char *what;
    std::string bytes;
    int blocks;
    const char *message;
  } cases[] = {
      {"in the third header", b1 + b2 + data + b3.substr(0, 300), 2,
       "Header end marker not found"},
      {"in the third header's keys", b1 + b2 + data + b3.substr(0, 40), 2,
       "Error reading header values"},
      {"in the second binary section", b1 + b2 + data.substr(0, 100), 2,
       "Cannot find start of next block"},
      {"garbage after the first block", b1 + "garbage", 1,
       "Expecting EOF or header start"},
  };
  for (const Case &c : cases) {
    Status s;
    int stream = open_bytes(c.bytes, s);
    ASSERT_GE(stream, 0) << c.what;
    EXPECT_NE(std::string::npos, messages.find(c.message)) << c.what << ": " << messages;
    EXPECT_NE(std::string::npos, messages.find("File position: ")) << c.what;
    // Exactly the blocks up to c.blocks must exist: the damaged one must not appear half read.
    for (int i = 1; i <= 3; ++i)
      EXPECT_EQ(i <= c.blocks, oxa_test_header(stream, i, 1, &s.err, &s.st) == 1)
          << c.what << " block " << i;
    // This comes after the message checks because value replaces messages.
    EXPECT_EQ("one", value(stream, 1, "Title"));
    oxa_close_data_file(stream, nullptr, nullptr);
  }
}

TEST_F(OxaScan, ExternalBinaryFiles) {
  std::string bytes =
      ID1 + "OXA_BinaryFileName = data.bin ;\r\nOXA_BinaryFilePosition = 10 ;\r\n"
            "OXA_BinaryFileSize = 20 ;\r\n}\n";
  Status s;
  int stream = open_bytes(bytes, s);
  ASSERT_GE(stream, 0);
  DChain *chain = search_chain(&FileTable[stream], "Image.Psd");
  ASSERT_NE(nullptr, chain);
  DBlock *block = search_block(chain, "1");
  ASSERT_NE(nullptr, block);
  // A bare file name is taken relative to the directory of the OXA file. The test never creates
  // data.bin, which shows that opening only records name, position and length.
  EXPECT_EQ(name.substr(0, name.rfind('/') + 1) + "data.bin", block->BinaryFileName);
  EXPECT_EQ(10u, block->BinaryFilePos);
  EXPECT_EQ(20u, block->BinaryFileLen);
  oxa_close_data_file(stream, nullptr, nullptr);

  // A block that names a binary file without giving a position is dropped with a message, while
  // the file itself still opens.
  std::string b1 = header_bytes({{"OXA_DataBlockID", "1.Image.Psd"}}, 512);
  std::string b2 = header_bytes(
      {{"OXA_DataBlockID", "2.Image.Psd"}, {"OXA_BinaryFileName", "data.bin"}}, 512);
  stream = open_bytes(b1 + b2, s);
  ASSERT_GE(stream, 0);
  EXPECT_NE(std::string::npos, messages.find("Missing binary file position"));
  EXPECT_EQ(0, oxa_test_header(stream, 2, 1, &s.err, &s.st));
}

TEST_F(OxaScan, ValueLookup) {
  // With the general block switched on, the line written to block 0 of chain 0 below becomes a
  // default that the other blocks fall back on.
  oxa_general_block(1);
  std::string file = dir.path("lookup.oxa");
  Status s;
  int stream = oxa_open_data_file(file.c_str(), "new", &s.err, &s.st);
  oxa_write_header_line(stream, 0, 0, "Default", "from general", &s.err, &s.st);
  oxa_write_header_line(stream, 1, 1, "Long", std::string(300, 'l').c_str(), &s.err,
                        &s.st);
  oxa_write_header_line(stream, 1, 1, "Word", "no number", &s.err, &s.st);
  oxa_write_header_line(stream, 1, 1, "Pi", "3.25", &s.err, &s.st);
  oxa_close_data_file(stream, &s.err, &s.st);
  stream = oxa_open_data_file(file.c_str(), "read", &s.err, &s.st);
  ASSERT_GE(stream, 0);
  EXPECT_EQ("from general", value(stream, 1, "Default"));
  EXPECT_EQ(std::string(255, 'l'), value(stream, 1, "Long"));
  const char *first = nullptr, *second = nullptr;
  EXPECT_EQ(1, oxa_read_header_string(stream, 1, 1, "Long", &first, &s.err, &s.st));
  EXPECT_EQ(1, oxa_read_header_string(stream, 1, 1, "Long", &second, &s.err, &s.st));
  EXPECT_EQ(std::string(300, 'l'), first); /* still valid after the second read */
  // This compares the pointers and not the text: the second read must hand out the same string, so
  // that a pointer kept by a caller stays good.
  EXPECT_EQ(first, second);
  int err = 0;
  EXPECT_EQ("(missing)",
            value(stream, 1, "OXA_DataKey-1", &err)); /* format keys stay put */
  EXPECT_EQ(CouldNotFindSymbol, err);
  // The fall back to the general block needs an existing block: block 5 does not exist, so even a
  // key with a default is missing, and the error names the header instead of the symbol.
  EXPECT_EQ("(missing)", value(stream, 5, "Default", &err));
  EXPECT_EQ(CouldNotFindHeader, err);

  float f = 0;
  EXPECT_EQ(1, oxa_read_header_float(stream, 1, 1, "Pi", &f, &s.err, &s.st));
  EXPECT_FLOAT_EQ(3.25f, f);
  // The result 1 says that the key was found, not that its text was a number. A caller must look
  // at the status as well to notice the failed conversion.
  EXPECT_EQ(1, oxa_read_header_float(stream, 1, 1, "Word", &f, &s.err, &s.st));
  EXPECT_EQ(NumberConversionFailed, s.err);
  EXPECT_EQ(100, s.st);
  // Stream 30 is outside the valid range, whereas stream + 1 is a valid number with no file behind
  // it; the two are reported by different errors.
  EXPECT_EQ(0, oxa_test_header(30, 1, 1, &s.err, &s.st));
  EXPECT_EQ(InvalidStream, s.err);
  EXPECT_EQ(0, oxa_test_header(stream + 1, 1, 1, &s.err, &s.st));
  EXPECT_EQ(NoFileOpen, s.err);
}

TEST_F(OxaScan, OpeningReadsOnlyFormatKeysAndHeadersOnDemand) {
  oxa_general_block(1);
  std::string file = dir.path("many.oxa");
  Status s;
  int stream = oxa_open_data_file(file.c_str(), "new", &s.err, &s.st);
  for (long i = 1; i <= 100; ++i)
    oxa_write_header_long(stream, i, 1, "Number", i * 3, &s.err, &s.st);
  oxa_close_data_file(stream, &s.err, &s.st);
  stream = oxa_open_data_file(file.c_str(), "read", &s.err, &s.st);
  ASSERT_GE(stream, 0);
  DChain *chain = search_chain(&FileTable[stream], "Image.Psd");
  ASSERT_NE(nullptr, chain);
  /* at rest the blocks take one run, not a record each; the file's last
   * block stays a record */
  const auto records = [chain] {
    int n = 0;
    for (const DBlock *b = chain->BlockList; b; b = b->Next)
      ++n;
    return n;
  };
  EXPECT_EQ(1, records());
  ASSERT_EQ(1u, chain->Settled.size());
  EXPECT_EQ(1, chain->Settled[0].first);
  EXPECT_EQ(99, chain->Settled[0].count);
  int blocks = 0;
  long previous = 0;
  for (DBlock *b = oxa_chain_first(chain); b; b = oxa_chain_next(b), ++blocks) {
    EXPECT_TRUE(b->Flags.HeaderExternal);
    EXPECT_EQ(nullptr, b->SymbolList);
    EXPECT_EQ(previous + 1, strtol(b->BlockKey.c_str(), nullptr, 10));
    previous = strtol(b->BlockKey.c_str(), nullptr, 10);
  }
  EXPECT_EQ(100, blocks);
  EXPECT_LE(records(), 2);
  long n = 0;
  EXPECT_EQ(1, oxa_read_header_long(stream, 42, 1, "Number", &n, &s.err, &s.st));
  EXPECT_EQ(126, n);
  DBlock *b42 = search_block(chain, "42");
  EXPECT_FALSE(b42->Flags.HeaderExternal);
  EXPECT_TRUE(search_block(chain, "41")->Flags.HeaderExternal);
}

/* A BSL memory is one description, not a block per frame: its frames are
 * there from the first to the last with their keys and places, the blocks
 * made for them go again behind a reader, and the listing has them all. */
TEST_F(OxaScan, BslFramesAreMadeWhenAskedFor) {
  const long frames = 5000;
  write_file(dir.path("M1"), std::string(static_cast<size_t>(frames) * 3 * 2 * 4, '\0'));
  const std::string header = dir.path("h.bsl");
  write_file(header, "t\ns\n 3 2 " + std::to_string(frames) +
                         " 0 0 0 0 0 0 0\nM1\n 7 1 1 0 0 0 0 0 0 0\nM2\n");
  Status s;
  int stream = oxa_open_data_file(header.c_str(), "read", &s.err, &s.st);
  ASSERT_GE(stream, 0) << s.err;
  DChain *chain = search_chain(&FileTable[stream], "Image.Psd");
  ASSERT_NE(nullptr, chain);
  ASSERT_NE(nullptr, chain->Series);
  EXPECT_EQ(nullptr, chain->BlockList); /* nothing made before it is asked for */
  long lo = 0, hi = 0;
  EXPECT_EQ(1, oxa_search_minmax_number(stream, 1, &lo, &hi, &s.err, &s.st));
  EXPECT_EQ(1, lo);
  EXPECT_EQ(frames, hi);
  EXPECT_EQ(0, oxa_test_header(stream, 0, 1, &s.err, &s.st));
  EXPECT_EQ(0, oxa_test_header(stream, frames + 1, 1, &s.err, &s.st));
  const auto records = [chain] {
    int n = 0;
    for (const DBlock *b = chain->BlockList; b; b = b->Next)
      ++n;
    return n;
  };
  for (long f = 1; f <= frames; f += f < 20 ? 1 : 97) {
    EXPECT_EQ(1, oxa_test_header(stream, f, 1, &s.err, &s.st)) << f;
    long dim = 0;
    ASSERT_EQ(1, oxa_read_header_long(stream, f, 1, "Dim_1", &dim, &s.err, &s.st)) << f;
    EXPECT_EQ(3, dim);
    char text[256];
    ASSERT_EQ(1, oxa_read_header_line(stream, f, 1, "Title", text, &s.err, &s.st));
    EXPECT_STREQ("t", text);
    DBlock *block = search_block(chain, std::to_string(f).c_str());
    ASSERT_NE(nullptr, block);
    EXPECT_EQ(static_cast<uint64_t>(f - 1) * 24, block->BinaryFilePos);
    EXPECT_EQ(24u, block->BinaryFileLen);
    EXPECT_LE(records(), 3) << f;
  }
  /* memory 2 has its own description */
  long dim = 0;
  EXPECT_EQ(1, oxa_read_header_long(stream, 1, 2, "Dim_1", &dim, &s.err, &s.st));
  EXPECT_EQ(7, dim);
  EXPECT_EQ(0, oxa_test_header(stream, 2, 2, &s.err, &s.st));
  /* the listing: every frame in order */
  char *text = nullptr;
  size_t len = 0;
  FILE *out = open_memstream(&text, &len);
  ASSERT_EQ(1, oxa_dump(out, stream, 10000, nullptr, nullptr, nullptr));
  fclose(out);
  const std::string listing(text, len);
  free(text);
  size_t blocks = 0;
  for (size_t at = listing.find("  block = "); at != std::string::npos;
       at = listing.find("  block = ", at + 1))
    ++blocks;
  EXPECT_EQ(static_cast<size_t>(frames) + 1, blocks);
  EXPECT_LE(records(), 3);
  oxa_close_data_file(stream, &s.err, &s.st);
}

/* Blocks at rest are kept in runs and made again when asked for: with
 * headers and sections of several sizes and gaps in the numbers, every
 * block must come back with its own positions, keys and data, in any
 * order, through a rewrite in the middle of a run and the listing. */
TEST_F(OxaScan, SettledBlocksAreTheBlocksTheyWere) {
  oxa_general_block(1);
  oxa_set_minimumheadersize(512);
  std::string name = dir.path("runs.oxa");
  Status s;
  std::vector<long> numbers;
  for (long i = 1; i <= 60; ++i)
    if (i <= 20 || (i >= 25 && i <= 30) || i >= 40) numbers.push_back(i);
  int stream = oxa_open_data_file(name.c_str(), "new", &s.err, &s.st);
  ASSERT_GE(stream, 0);
  for (long i : numbers) {
    oxa_write_header_long(stream, i, 1, "Number", i * 3, &s.err, &s.st);
    if (i >= 10 && i <= 14) /* larger headers */
      oxa_write_header_line(stream, i, 1, "Title", std::string(700, 't').c_str(), &s.err,
                            &s.st);
    const long dim[] = {2, i < 30 ? 3L : 300L, 2};
    std::vector<float> v(static_cast<size_t>(dim[1] * dim[2]), static_cast<float>(i));
    ASSERT_EQ(1, oxa_write_data(stream, i, 1, dim, v.data(), MFloat, &s.err, &s.st));
  }
  DChain *written = search_chain(&FileTable[stream], "Image.Psd");
  ASSERT_NE(nullptr, written);
  /* the writer's blocks settle too, but the last ones */
  EXPECT_FALSE(written->Settled.empty());
  EXPECT_LE(written->Settled.size(), 8u);
  int records = 0;
  for (const DBlock *b = written->BlockList; b; b = b->Next)
    ++records;
  EXPECT_LE(records, 3);
  oxa_close_data_file(stream, &s.err, &s.st);

  /* where the headers are, from the bytes alone */
  const std::string bytes = read_file(name);
  std::map<long, uint64_t> header_at;
  for (size_t at = bytes.find("OXA_DataBlockID = "); at != std::string::npos;
       at = bytes.find("OXA_DataBlockID = ", at + 1))
    header_at[strtol(bytes.c_str() + at + 18, nullptr, 10)] = bytes.rfind("{\r\n", at);

  stream = oxa_open_data_file(name.c_str(), "old", &s.err, &s.st);
  ASSERT_GE(stream, 0);
  DChain *chain = search_chain(&FileTable[stream], "Image.Psd");
  ASSERT_NE(nullptr, chain);
  EXPECT_LE(chain->Settled.size(), 8u);
  long lo = 0, hi = 0;
  EXPECT_EQ(1, oxa_search_minmax_number(stream, 1, &lo, &hi, &s.err, &s.st));
  EXPECT_EQ(1, lo);
  EXPECT_EQ(60, hi);
  EXPECT_EQ(0, oxa_test_header(stream, 22, 1, &s.err, &s.st));
  EXPECT_EQ(1, oxa_test_header(stream, 26, 1, &s.err, &s.st));
  /* a key rewritten in the middle of a run (its header read first) */
  long number = 0;
  EXPECT_EQ(1, oxa_read_header_long(stream, 45, 1, "Number", &number, &s.err, &s.st));
  EXPECT_EQ(1, oxa_write_header_long(stream, 45, 1, "Number", 999, &s.err, &s.st));
  /* every block once, in an order that jumps about */
  std::vector<long> order = numbers;
  for (size_t i = 0; i < order.size(); ++i)
    std::swap(order[i], order[(i * 37 + 11) % order.size()]);
  for (long i : order) {
    long n = 0;
    ASSERT_EQ(1, oxa_read_header_long(stream, i, 1, "Number", &n, &s.err, &s.st)) << i;
    EXPECT_EQ(i == 45 ? 999 : i * 3, n) << i;
    long *dim = nullptr;
    void *data = nullptr;
    size_t size = 0;
    ASSERT_EQ(1, oxa_read_data(stream, i, 1, &dim, &size, &data, MFloat, &s.err, &s.st))
        << i;
    EXPECT_EQ(i < 30 ? 3 : 300, dim[1]) << i;
    EXPECT_EQ(static_cast<float>(i), static_cast<float *>(data)[dim[1] * 2 - 1]) << i;
    std::free(data); /* the read handed both arrays to the caller */
    std::free(dim);
  }
  /* the listing: every block, in order, at its place */
  char *text = nullptr;
  size_t len = 0;
  FILE *out = open_memstream(&text, &len);
  ASSERT_EQ(1, oxa_dump(out, stream, 10000, nullptr, nullptr, nullptr));
  fclose(out);
  const std::string listing(text, len);
  free(text);
  std::vector<long> listed;
  for (size_t at = listing.find("  block = "); at != std::string::npos;
       at = listing.find("  block = ", at + 1)) {
    const long n = strtol(listing.c_str() + at + 10, nullptr, 10);
    listed.push_back(n);
    const size_t pos = listing.find("HeaderBlockPos = ", at);
    ASSERT_NE(pos, std::string::npos);
    EXPECT_EQ(header_at[n], strtoull(listing.c_str() + pos + 17, nullptr, 10)) << n;
  }
  EXPECT_EQ(numbers, listed);
  oxa_close_data_file(stream, &s.err, &s.st);
  oxa_set_minimumheadersize(8192);
  oxa_general_block(0);
}

} // namespace

namespace {

TEST_F(OxaScan, HostileHeadersNeitherCrashNorHang) {
  std::string gen = "{\r\nOXA_DataFormatVersion = 2.40 ;\r\n";
  // The sizes are chosen to overflow: 18446744073709551615 is the largest 64-bit number, and three
  // dimensions of 2^32 multiply to 2^96. Strings with a NUL byte are built with an explicit
  // length, because otherwise they would end at that byte.
  struct Case {
    const char *what;
    std::string bytes;
    bool opens;
  } cases[] = {
      {"block boundary 0", gen + "OXA_BlockBoundary = 0 ;\r\n}\n" + ID1 + "}\n", true},
      {"absurd block boundary",
       gen + "OXA_BlockBoundary = 99999999999999999999999 ;\r\n}\n", true},
      {"absurd binary size", ID1 + "OXA_BinarySize = 18446744073709551615 ;\r\n}\n",
       true},
      {"overflowing dimensions",
       "{\nDim_1 = 4294967296 ;\nDim_2 = 4294967296 ;\nDim_3 = 4294967296 ;\n}\n", true},
      {"NUL byte in a key", ID1 + std::string("Ti\0tle = x ;\r\n}\n", 16), false},
      {"NUL byte first", std::string("\0{", 2), false},
      {"only a brace", "{", false},
      {"many keys",
       ID1 +
           [] {
             // 7919 has no common factor with 20000, so each of the keys K0 to K19999 occurs once,
             // in scattered order: 0, 7919, 15838, 3757 and so on. The largest product, 19999 *
             // 7919, is about 158 million and fits an int. There are no line ends between the
             // keys, so they form a single very long line.
             std::string keys;
             for (int i = 0; i < 20000; ++i)
               keys += "K" + std::to_string(i * 7919 % 20000) + "=v;";
             return keys;
           }() +
           "}\n",
       true},
  };
  for (const Case &c : cases) {
    Status s;
    int stream = open_bytes(c.bytes, s);
    EXPECT_EQ(c.opens, stream >= 0) << c.what << ": " << messages;
    if (stream >= 0) {
      // The result does not matter: the lookup makes the library parse the header in full, which
      // opening alone does not do.
      value(stream, 1, "Title");
      oxa_close_data_file(stream, nullptr, nullptr);
    }
  }
}

TEST(OxaKeys, ComparisonAndContinuationDepth) {
  // Mode 0 tells upper from lower case, mode 1 does not, and mode 2 compares numbers by value, so
  // "10" comes after "9" and "007" equals "7". In mode 1 keys beginning with OXA_ in any case come
  // before all others, hence OXA_Z before Alpha. A continuation number counts as a number, so
  // "Title~2" precedes "Title~10", but digits elsewhere are text, so "Dim_10" precedes "Dim_2".
  struct Case {
    const char *a, *b;
    int mode, sign;
  } cases[] = {
      {"Dim_1", "dim_1", 1, 0},
      {"Dim_1", "Dim _1", 1, 0},
      {"Dim_1", "dim_1", 0, -1},
      {"OXA_Z", "Alpha", 1, -1},
      {"oxa_z", "Alpha", 1, -1},
      {"Title", "Title~1", 1, -1},
      {"Title~1", "Title~2", 1, -1},
      {"Title~2", "Title~10", 1, -1},
      {"Title~x", "Title~1", 1, 1},
      {"10", "9", 2, 1},
      {"007", "7", 2, 0},
      {"-3", "2", 2, -1},
      {"-3", "-20", 2, 1},
      {"+5", "5", 2, 0},
      {"0", "00", 2, 0},
      {"99", "100", 2, -1},
      {"123", "124", 2, -1},
      {"0123", "122", 2, 1},
      {"12", "12a", 2, -1},
      {"12", "12~1", 2, -1},
      /* a number of more than 64 digits counts its first 64 */
      {"10000000000000000000000000000000000000000000000000000000000000001",
       "10000000000000000000000000000000000000000000000000000000000000000", 2, 0},
      {"Dim_10", "Dim_2", 1, -1},
      {"Oxa_k", "Alpha", 1, -1},
      {"OXb_k", "OXA_k", 1, 1},
      {"a\tb", "ab", 1, 0},
      {"a~b", "a", 1, 1},
      {"Title~", "Title", 1, 1},
      {"Title~3", "TITLE~3", 1, 0},
      {"Title~3", "TITLE~3", 0, 1},
      /* only the first 64 characters count */
      {"k123456789012345678901234567890123456789012345678901234567890123x",
       "k123456789012345678901234567890123456789012345678901234567890123y", 1, 0},
      {"k12345678901234567890123456789012345678901234567890123456789012x",
       "k12345678901234567890123456789012345678901234567890123456789012y", 1, -1},
  };
  for (const Case &c : cases) {
    int r = compare_keys(c.a, c.b, c.mode);
    // Only the sign of the result is compared, not its size.
    EXPECT_EQ(c.sign, (r > 0) - (r < 0)) << c.a << " vs " << c.b << " mode " << c.mode;
    // Swapping the keys must turn the sign around, otherwise the comparison could not serve as an
    // order.
    r = compare_keys(c.b, c.a, c.mode);
    EXPECT_EQ(-c.sign, (r > 0) - (r < 0)) << c.b << " vs " << c.a;
  }
  // The depth is 0 for a key without a mark and -1 where the mark is not a single ~ followed by a
  // number above 0, so only a positive depth denotes a continuation key.
  struct Depth {
    const char *key;
    long depth;
  } depths[] = {{"Title", 0},   {"Title~1", 1},   {"Title~12", 12}, {"Title~0", -1},
                {"Title~", -1}, {"Title~1a", -1}, {"a~b~1", -1}};
  for (const Depth &d : depths)
    EXPECT_EQ(d.depth, oxa_key_depth(d.key)) << d.key;
  std::string key;
  EXPECT_TRUE(oxa_continuation_key(" Title ", 3, key));
  EXPECT_EQ("Title~3", key);
  EXPECT_FALSE(oxa_continuation_key("a~b", 1, key));
  // The 63 characters plus "~1" make 65, more than the 64 that count in a comparison, so the mark
  // would be cut off and the key is refused.
  EXPECT_FALSE(oxa_continuation_key(std::string(63, 'k').c_str(), 1, key));
}

/* Keys compare as the strings of their significant characters: the
 * printing, non-space ones of the first 64, in upper case unless the mode is
 * 0, up to the continuation mark of a key with a depth; then by depth. */
TEST(OxaKeys, ComparisonAsOfReducedStrings) {
  // A second, plain version of the rule to test compare_keys against. The index runs over the raw
  // characters, so blanks that are skipped still use up part of the 64. A mark without a valid
  // depth is kept as ordinary text.
  const auto reduced = [](const std::string &key, int mode) {
    std::string out;
    const bool depth = oxa_key_depth(key.c_str()) > 0;
    for (size_t i = 0; i < 64 && i < key.size(); i++) {
      char c = key[i];
      if (depth && c == '~') break;
      if (c <= ' ' || c >= 0x7f) continue;
      if (mode >= 1 && c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
      out += c;
    }
    return out;
  };
  // The alphabet has neither O nor X, so the precedence of OXA_ keys, which reduced does not
  // model, cannot come into play.
  const char alphabet[] = "aAbB~1 0_\t.";
  // A fixed start value gives the same keys in each run, so a failure can be repeated. Lengths and
  // characters come from the upper bits, as the low bits of such a generator repeat after short
  // periods.
  uint32_t state = 12345;
  const auto random_key = [&] {
    std::string key;
    state = state * 1664525u + 1013904223u;
    // The length is 0 to 6, and for half of the keys 60 more, so the long ones of 60 to 66
    // characters lie on both sides of the limit of 64.
    const size_t len = (state >> 24) % 7 + (state >> 20 & 1 ? 60 : 0);
    for (size_t i = 0; i < len; i++) {
      state = state * 1664525u + 1013904223u;
      key += alphabet[(state >> 24) % (sizeof alphabet - 1)];
    }
    return key;
  };
  for (int n = 0; n < 20000; n++) {
    // Every third pair is a key and the same key with "~2" added, since two independent random
    // keys would seldom agree in their text and differ in depth.
    const std::string a = random_key(), b = n % 3 ? random_key() : a + "~2";
    for (int mode : {0, 1}) {
      const int r = compare_keys(a.c_str(), b.c_str(), mode);
      const int m = reduced(a, mode).compare(reduced(b, mode));
      // Differing strings decide the sign alone. With equal strings a result of 0 also requires
      // equal depths, where -1 counts as 0 because an invalid mark gives no depth.
      if (m != 0) {
        ASSERT_EQ((m > 0) - (m < 0), (r > 0) - (r < 0))
            << "'" << a << "' vs '" << b << "' mode " << mode;
      } else if (r == 0) {
        /* equal strings: the depths must be equal too */
        ASSERT_EQ(oxa_key_depth(a.c_str()) > 0 ? oxa_key_depth(a.c_str()) : 0,
                  oxa_key_depth(b.c_str()) > 0 ? oxa_key_depth(b.c_str()) : 0)
            << "'" << a << "' vs '" << b << "'";
      }
    }
  }
}

/* The index of chains and symbols compares sort keys as bytes: they must
 * order every pair of keys as compare_keys without case does, equal pairs
 * included (prefix, case, blanks, continuation depths valid and not, the
 * 64-character limit). */
TEST(OxaKeys, SortKeysOrderAsTheComparisonWithoutCase) {
  const char alphabet[] = "aAbB~1 0_\t.oOxX";
  uint32_t state = 777;
  const auto random_key = [&] {
    std::string key;
    state = state * 1664525u + 1013904223u;
    const size_t len = (state >> 24) % 8 + (state >> 20 & 1 ? 60 : 0);
    for (size_t i = 0; i < len; i++) {
      state = state * 1664525u + 1013904223u;
      key += alphabet[(state >> 24) % (sizeof alphabet - 1)];
    }
    return key;
  };
  std::vector<std::string> keys = {"OXA_Z",
                                   "oxa_z",
                                   "Alpha",
                                   "Title",
                                   "Title~1",
                                   "Title~2",
                                   "Title~10",
                                   "Title~x",
                                   "Title~",
                                   "TITLE~3",
                                   "a~b~1",
                                   "Oxa_",
                                   "OXA",
                                   "",
                                   " ",
                                   "Dim _1",
                                   "Title~4294967295",
                                   "Title~99999999999"};
  for (int n = 0; n < 3000; n++)
    keys.push_back(n % 4 ? random_key() : random_key() + "~" + std::to_string(n));
  const auto sign = [](int r) { return (r > 0) - (r < 0); };
  for (size_t i = 0; i < keys.size(); i++) {
    SortKey a;
    oxa_sort_key(keys[i].c_str(), &a);
    for (size_t j = i; j < keys.size(); j += 1 + (i % 7)) {
      SortKey b;
      oxa_sort_key(keys[j].c_str(), &b);
      ASSERT_EQ(sign(compare_keys(keys[i].c_str(), keys[j].c_str(), SortNoCase)),
                sign(a.view().compare(b.view())))
          << "'" << keys[i] << "' vs '" << keys[j] << "'";
    }
  }
}

/* The chain key found for a chain number is kept, and found again once the
 * general block that names chains changes. */
TEST(OxaKeys, ChainKeysFollowTheGeneralBlock) {
  Status s;
  int stream = oxa_open_data_file("keys", "temp", &s.err, &s.st);
  ASSERT_GE(stream, 0);
  DFile *file = &FileTable[stream];
  std::string key;
  ASSERT_TRUE(find_chainkey(file, 2, key));
  EXPECT_EQ("Image.Psd.2", key);
  ASSERT_EQ(0, insert_string(file->GeneralBlock, "OXA_DataKey-2", "Other", nullptr));
  ASSERT_TRUE(find_chainkey(file, 2, key));
  EXPECT_EQ("Other", key);
  ASSERT_TRUE(find_chainkey(file, 1, key));
  EXPECT_EQ("Image.Psd", key);
  ASSERT_EQ(0, remove_string(file->GeneralBlock, "OXA_DataKey-2"));
  ASSERT_TRUE(find_chainkey(file, 2, key));
  EXPECT_EQ("Image.Psd.2", key);
  oxa_close_data_file(stream, &s.err, &s.st);
}

TEST(OxaKeys, DefaultChainKeys) {
  // Chain 0 is the general one, positive numbers are Psd chains and negative ones Error chains.
  // The number without its sign is appended except for 1 and -1, so -12 gives "Image.Error.12".
  // For the number key only "Image.Psd" is shortened, to "Image"; the others stay as they are.
  struct Case {
    long chain;
    const char *key, *number_key;
  } cases[] = {{0, "General", "General"},
               {1, "Image.Psd", "Image"},
               {-1, "Image.Error", "Image.Error"},
               {2, "Image.Psd.2", "Image.Psd.2"},
               {-12, "Image.Error.12", "Image.Error.12"}};
  for (const Case &c : cases) {
    EXPECT_EQ(c.key, oxa_default_chain_key(c.chain));
    EXPECT_EQ(c.number_key, oxa_chain_number_key(c.key));
  }
}

} // namespace
