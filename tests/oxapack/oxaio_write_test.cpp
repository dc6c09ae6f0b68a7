/*
 * oxaio_write_test.cpp: header writing of the data library: exact bytes of
 * new files, values that survive a round trip, rewriting in place, key
 * order, header sizes and line breaking.
 * SPDX-License-Identifier: MIT
 */
#include "oxapack/oxaio.h"
#include "oxapack/oxaio_int.h"
#include "oxaio_test_util.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

using namespace oxatest;

namespace {

/* Restores the library's initial output settings around every test. */
class OxaWrite : public ::testing::Test {
protected:
  // The settings are global to the library, so a test must not inherit what an earlier one chose.
  void SetUp() override { reset(); }
  void TearDown() override {
    // Several tests end with a stream still open. It is released here, before the fixture and its
    // scratch directory are destroyed.
    oxa_free_data_file();
    reset();
  }
  static void reset() {
    oxa_general_block(0);
    oxa_headersize(1);
    // Tests that cut a file at 8192 or add up its size count on this minimum; those that need
    // short headers set 512 themselves.
    oxa_set_minimumheadersize(8192);
    oxa_set_max_line_width(0);
    oxa_keyorder_set_table(nullptr);
  }
  // Expects success but goes on after a failure, because a googletest ASSERT can't leave a
  // function that returns a value.
  int open(const std::string &name, const char *mode) {
    Status s;
    int stream = oxa_open_data_file(name.c_str(), mode, &s.err, &s.st);
    EXPECT_GE(stream, 0) << name << " " << mode << " err " << s.err;
    return stream;
  }
  // For writes that must succeed: both the return value 1 and the status 0 are required. Tests of
  // refusals call the library directly to look at the error code.
  void write(int stream, long num, const char *key, const std::string &value) {
    Status s;
    EXPECT_EQ(1,
              oxa_write_header_line(stream, num, 1, key, value.c_str(), &s.err, &s.st));
    EXPECT_EQ(0, s.st) << key;
  }
  // Closing is where a changed header can still fail to reach the file, so its result is checked
  // as well.
  void close(int stream) {
    Status s;
    EXPECT_EQ(1, oxa_close_data_file(stream, &s.err, &s.st));
    EXPECT_EQ(0, s.err);
  }
  std::string read(int stream, long num, const char *key) {
    // Both fields start at -99, so a call that fails to set them can't pass for success.
    Status s;
    const char *value = nullptr;
    EXPECT_EQ(1, oxa_read_header_string(stream, num, 1, key, &value, &s.err, &s.st))
        << key;
    EXPECT_EQ(0, s.st) << key << " err " << s.err;
    // The text is copied at once, so the result doesn't depend on how long the library keeps its
    // string; a null pointer must not reach the std::string constructor.
    return value ? value : "";
  }
  // Googletest builds a new fixture for each test, so file names may repeat between tests.
  ScratchDir dir;
};

TEST_F(OxaWrite, OneValueWithGeneralBlockIsByteExact) {
  oxa_general_block(1);
  std::string name = dir.path("g.oxa");
  int s = open(name, "new");
  write(s, 1, "Title", "hello");
  close(s);
  // The general block takes sequence number 1 and leaves 2 to the data block. Two sections of 8192
  // bytes make a file of 16384.
  std::string expected =
      one_block_general_header() + header_bytes({{"OXA_DataBlockID", "1.Image.Psd"},
                                                 {"OXA_BinarySize", "0"},
                                                 {"OXA_HeaderSize", "8192"},
                                                 {"Title", "hello"},
                                                 {"HeaderID", header_id(2)},
                                                 {"Image", "1"},
                                                 {"Size", "0"}},
                                                8192);
  std::string got = read_file(name);
  // The sizes are compared first, and the contents with a plain ==, so a mismatch prints 400
  // characters rather than two whole files.
  ASSERT_EQ(expected.size(), got.size());
  EXPECT_TRUE(expected == got) << got.substr(0, 400);
}

/* A header of several MiB goes out in pieces: the same bytes. */
TEST_F(OxaWrite, LargeHeaderIsByteExact) {
  const size_t size = (size_t{3} << 20) + 512;
  oxa_set_minimumheadersize(static_cast<long>(size));
  std::string name = dir.path("l.oxa");
  int s = open(name, "new");
  write(s, 1, "Title", "hello");
  close(s);
  std::string expected = header_bytes({{"OXA_DataBlockID", "1.Image.Psd"},
                                       {"OXA_BinarySize", "0"},
                                       {"OXA_HeaderSize", std::to_string(size)},
                                       {"Title", "hello"},
                                       {"HeaderID", header_id(1)},
                                       {"Image", "1"},
                                       {"Size", "0"}},
                                      size);
  std::string got = read_file(name);
  ASSERT_EQ(expected.size(), got.size());
  EXPECT_TRUE(expected == got) << got.substr(0, 400);
}

TEST_F(OxaWrite, OneValueWithoutGeneralBlockIsByteExact) {
  std::string name = dir.path("n.oxa");
  int s = open(name, "new");
  write(s, 1, "Title", "hello");
  close(s);
  // The same data block as above except for its HeaderID, which now starts at 1 because no general
  // block comes before it.
  std::string expected = header_bytes({{"OXA_DataBlockID", "1.Image.Psd"},
                                       {"OXA_BinarySize", "0"},
                                       {"OXA_HeaderSize", "8192"},
                                       {"Title", "hello"},
                                       {"HeaderID", header_id(1)},
                                       {"Image", "1"},
                                       {"Size", "0"}},
                                      8192);
  EXPECT_TRUE(expected == read_file(name));
}

/* Header padding: lines of spaces ended by CR LF while more than two bytes
 * are left, then spaces; a width of -1 gives spaces only. */
TEST_F(OxaWrite, PaddingLinesAndTail) {
  struct Case {
    int width;
    // Counts the line breaks too. With width 3 a full line takes 5 bytes: length 10 gives one line
    // and 5 spaces, since a second full line would end the padding in a line break.
    uint64_t len;
    const char *bytes;
  } cases[] = {
      {3, 0, ""},
      {3, 2, "  "},
      {3, 5, "     "},
      {3, 6, "   \r\n "},
      {3, 10, "   \r\n     "},
      {0, 5, "\r\n\r\n "},
      {-1, 7, "       "},
  };
  for (const Case &c : cases) {
    FILE *f = std::tmpfile();
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(oxaio::pad_spaces(f, c.width, c.len), 0);
    // The file started empty, so the position after writing is the number of bytes written.
    std::string got(static_cast<size_t>(std::ftell(f)), '\0');
    // C requires repositioning between writing and reading on the same stream.
    std::rewind(f);
    EXPECT_EQ(std::fread(&got[0], 1, got.size(), f), got.size());
    std::fclose(f);
    EXPECT_EQ(got, c.bytes) << "width " << c.width << ", length " << c.len;
  }
}

TEST_F(OxaWrite, BlockCountIsPatchedAfterEveryBlock) {
  oxa_general_block(1);
  // Small headers keep the arithmetic plain: one general block and three data blocks of 512 bytes
  // give 2048.
  oxa_set_minimumheadersize(512);
  std::string name = dir.path("c.oxa");
  int s = open(name, "new");
  for (long i = 1; i <= 3; ++i)
    write(s, i, "Title", "x");
  close(s);
  std::string bytes = read_file(name);
  // The number is padded to 12 characters, so a new count can overwrite the old one without moving
  // the bytes behind it.
  EXPECT_NE(std::string::npos, bytes.find("OXA_DataBlocks = 3            ;\r\n"));
  EXPECT_EQ(512u * 4, bytes.size());
  /* appending to the file keeps counting in place */
  s = open(name, "old");
  write(s, 4, "Title", "y");
  close(s);
  bytes = read_file(name);
  EXPECT_NE(std::string::npos, bytes.find("OXA_DataBlocks = 4            ;\r\n"));
  // Numbering goes on across the reopening: the general block has 1, so the fourth data block gets
  // 5.
  EXPECT_NE(std::string::npos, bytes.find(header_id(5)));
}

TEST_F(OxaWrite, HeaderSizeIsTheRealLengthAndGrowsByBoundary) {
  /* about 9000 bytes of keys: the header takes 9216 bytes */
  std::string name = dir.path("h.oxa");
  int s = open(name, "new");
  // Each line takes 9 + 210 + 4 = 223 bytes, so 40 of them take 8920. That is above 17 * 512 =
  // 8704, so the header ends at 18 * 512 = 9216. At 210 characters no value needs a continuation
  // key.
  for (int i = 0; i < 40; ++i)
    write(s, 1, ("Key" + std::to_string(100 + i)).c_str(),
          std::string(210, 'a' + i % 26));
  // A short second block shows that the size is worked out per block: it stays at the minimum of
  // 8192.
  write(s, 2, "Title", "small");
  close(s);
  std::string bytes = read_file(name);
  // The end marker is 4 bytes long, so this is the length of the first header and the offset of
  // the second.
  size_t end1 = bytes.find("\r\n}\n") + 4;
  EXPECT_EQ(9216u, end1);
  EXPECT_NE(std::string::npos, bytes.find("OXA_HeaderSize = 9216 ;"));
  EXPECT_EQ(9216u + 8192u, bytes.size());
  EXPECT_EQ('{', bytes[9216]);
  s = open(name, "read");
  EXPECT_EQ("9216", read(s, 1, "OXA_HeaderSize"));
  EXPECT_EQ("8192", read(s, 2, "OXA_HeaderSize"));
}

/* Texts that must come back unchanged (CR and CR LF come back as LF). */
std::string normalized(const std::string &text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r') {
      out += '\n';
      // Skips the LF of a CR LF pair, so the pair gives one line feed and not two.
      if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
    } else {
      out += text[i];
    }
  }
  return out;
}

std::vector<std::string> survivor_texts() {
  std::string all_bytes;
  // Starts at 1 because the values are passed as C strings, which a zero byte would cut short.
  for (int c = 1; c < 256; ++c)
    all_bytes += static_cast<char>(c);
  // Five of the 14 characters in each repeat need an escape, so escapes turn up all along a value
  // that spans several chunks.
  std::string mixed;
  for (int i = 0; i < 120; ++i)
    mixed += "a{b}c;d\\e \"f\"\n";
  std::string words;
  for (int i = 0; i < 90; ++i)
    words += "word" + std::to_string(i) + " ";
  // The text of 253 y puts its blank right after the first full chunk, where a blank at the edge
  // of a continuation could be lost.
  return {"",
          " ",
          "  leading",
          "trailing  ",
          "\"quoted\"",
          "\"",
          "{braces}",
          "semi;colon;",
          "back\\slash\\",
          "line\nbreak",
          "cr\rand crlf\r\nend",
          "ends in a line feed\n",
          "\n",
          "\t tab \t",
          "#hash = equals",
          "\\l\\n\\s not escapes",
          all_bytes,
          std::string(600, 'x'),
          std::string(253, 'y') + " " + std::string(300, 'z'),
          mixed,
          words};
}

TEST_F(OxaWrite, ValuesSurviveAtEveryLineWidth) {
  std::vector<std::string> texts = survivor_texts();
  // Widths from 1 to 4 are shorter than a key with its equals sign, so breaking must cope with
  // lines that can't be kept that short. Width 0 is the setting reset() restores.
  for (long width : {0L, 1L, 2L, 4L, 9L, 10L, 40L, 80L, 255L, 1000L}) {
    SCOPED_TRACE("line width " + std::to_string(width));
    oxa_set_max_line_width(width);
    std::string name = dir.path("v" + std::to_string(width) + ".oxa");
    int s = open(name, "new");
    for (size_t i = 0; i < texts.size(); ++i)
      write(s, 1, ("Key" + std::to_string(i)).c_str(), texts[i]);
    close(s);
    // Reopening makes the values come from the written file, not from what the writing stream
    // holds.
    s = open(name, "read");
    for (size_t i = 0; i < texts.size(); ++i)
      EXPECT_EQ(normalized(texts[i]), read(s, 1, ("Key" + std::to_string(i)).c_str()))
          << "text " << i;
    close(s);
  }
}

TEST_F(OxaWrite, EscapesAndQuotesAsWritten) {
  struct Case {
    // The raw form stands between the equals sign and the closing semicolon. Blanks or a line feed
    // at the ends call for quotes, while braces, semicolons and backslashes are escaped; an equals
    // sign or # in a value stays as it is.
    const char *text, *raw;
  } cases[] = {
      {"", "\"\""},         {" a", "\" a\""},
      {"a ", "\"a \""},     {"{x};\\", "\\(x\\)\\:\\\\"},
      {"a\nb", "a\\lb"},    {"a\n", "\"a\\l\""},
      {"a = #b", "a = #b"},
  };
  std::string name = dir.path("e.oxa");
  int s = open(name, "new");
  for (size_t i = 0; i < sizeof cases / sizeof cases[0]; ++i)
    write(s, 1, ("K" + std::to_string(i)).c_str(), cases[i].text);
  close(s);
  std::string bytes = read_file(name);
  // The line break before the key and the terminator after the value make this a match of the
  // whole line, so stray quotes or escapes would fail it.
  for (size_t i = 0; i < sizeof cases / sizeof cases[0]; ++i)
    EXPECT_NE(std::string::npos,
              bytes.find("\r\nK" + std::to_string(i) + " = " + cases[i].raw + " ;\r\n"))
        << cases[i].raw;
}

/* Values that need nothing escaped, quoted or broken are stored without
 * the encoder: the raw values must be the encoder's, chunk for chunk, on
 * both sides of the chunk length and of every rule. */
TEST_F(OxaWrite, PlainValuesAreStoredAsTheEncoderStoresThem) {
  const std::string texts[] = {"1",
                               "a b",
                               "12.5_mm",
                               "tab\tinside",
                               "quote\"inside",
                               "\"quoted\"",
                               "x\"",
                               " lead",
                               "trail\t",
                               "#hash = 1",
                               std::string(252, 'p'),
                               std::string(253, 'p'),
                               std::string(254, 'p'),
                               std::string(252, 'p') + ";",
                               std::string(300, 'p') + "}"};
  for (long width : {0L, 40L}) {
    oxa_set_max_line_width(width);
    for (const std::string &text : texts) {
      SCOPED_TRACE(text + " width " + std::to_string(width));
      oxaio::DBlock block;
      ASSERT_EQ(0, oxaio::insert_string(&block, "Key", text.c_str(), nullptr));
      size_t pos = 0;
      for (unsigned depth = 0; pos < text.size() || depth == 0; ++depth) {
        std::string key = "Key", raw;
        if (depth > 0) {
          ASSERT_TRUE(oxaio::oxa_continuation_key("Key", depth, key));
        }
        oxaio::oxa_encode_chunk(text, pos, key.size(), width, raw);
        const oxaio::SElement *symbol = oxaio::search_symbol(&block, key.c_str());
        ASSERT_NE(symbol, nullptr) << key;
        EXPECT_EQ(symbol->Value, raw) << key;
      }
      EXPECT_EQ(oxaio::search_string(&block, "Key")->String, text);
      oxaio::free_symbols(&block);
    }
  }
}

TEST_F(OxaWrite, LongValuesUseContinuationKeysAndShorterOnesRemoveThem) {
  std::string name = dir.path("l.oxa");
  int s = open(name, "new");
  // A chunk holds 253 characters, so 600 are split into 253 + 253 + 94 under Title, Title~1 and
  // Title~2.
  write(s, 1, "Title", std::string(600, 'q'));
  write(s, 2, "Title", std::string(600, 'q'));
  // The shorter text must also remove Title~1 and Title~2, or a reader would append the old pieces
  // to it.
  write(s, 2, "Title", "ten chars!");
  close(s);
  std::string bytes = read_file(name);
  // Both headers keep the minimum size, so the second block starts at 8192.
  std::string block1 = bytes.substr(0, 8192), block2 = bytes.substr(8192);
  EXPECT_NE(std::string::npos, block1.find("Title = " + std::string(253, 'q') + " ;"));
  EXPECT_NE(std::string::npos, block1.find("Title~1 = " + std::string(253, 'q') + " ;"));
  EXPECT_NE(std::string::npos, block1.find("Title~2 = " + std::string(94, 'q') + " ;"));
  EXPECT_EQ(std::string::npos, block2.find("Title~"));
  EXPECT_NE(std::string::npos, block2.find("Title = ten chars! ;"));
}

TEST_F(OxaWrite, TextTooLongForItsKeyIsRefusedWhole) {
  std::string name = dir.path("k.oxa");
  int s = open(name, "new");
  // At 64 characters the key leaves no room for a suffix such as ~1, so a value that needs a
  // second chunk can't be stored under it.
  std::string key64(64, 'K');
  Status st;
  EXPECT_EQ(0, oxa_write_header_line(s, 1, 1, key64.c_str(),
                                     std::string(600, 'x').c_str(), &st.err, &st.st));
  EXPECT_EQ(CouldNotInsertSymbol, st.err);
  EXPECT_EQ(100, st.st);
  write(s, 1, key64.c_str(), std::string(250, 'x')); /* one chunk fits */
  std::string key62(62, 'L');
  // 2000 characters take 8 chunks: 7 * 253 = 1771 and 229 more. With ~1 to ~7 the key grows from
  // 62 to exactly 64 characters.
  write(s, 1, key62.c_str(), std::string(2000, 'y')); /* depths 1 to 7 */
  close(s);
  s = open(name, "read");
  EXPECT_EQ(std::string(250, 'x'), read(s, 1, key64.c_str()));
  EXPECT_EQ(std::string(2000, 'y'), read(s, 1, key62.c_str()));
}

TEST_F(OxaWrite, LineBreakingKeepsLinesWithinTheWidth) {
  oxa_set_max_line_width(40);
  std::string text;
  // Ten words of 6 characters and twenty of 7 make exactly 200, so the text ends in a blank and
  // stays below one chunk of 253.
  for (int i = 0; text.size() < 200; ++i)
    text += "word" + std::to_string(i) + " ";
  text.resize(200);
  std::string name = dir.path("w.oxa");
  int s = open(name, "new");
  write(s, 1, "Title", text);
  close(s);
  std::string bytes = read_file(name);
  size_t start = bytes.find("Title = ");
  size_t end = bytes.find(" ;\r\n", start);
  std::string lines = bytes.substr(start, end - start);
  int count = 0;
  for (size_t p = 0; p < lines.size();) {
    // Walks through the physical lines of this one value. Each but the last must end in a
    // backslash, which counts towards the 40 characters.
    size_t q = lines.find("\r\n", p);
    std::string line =
        lines.substr(p, q == std::string::npos ? std::string::npos : q - p);
    EXPECT_LE(line.size(), 40u) << line;
    if (q != std::string::npos) {
      EXPECT_EQ('\\', line.back()) << line;
    }
    ++count;
    if (q == std::string::npos) break;
    p = q + 2;
  }
  // 200 characters at no more than 40 to a line need at least 5 lines; this fails if the value was
  // not broken at all.
  EXPECT_GE(count, 5);
  s = open(name, "read");
  EXPECT_EQ(text, read(s, 1, "Title"));
}

TEST_F(OxaWrite, KeyOrderOfWrittenHeaders) {
  struct Case {
    // The first list is the order of writing, the second the order expected in the file. The
    // second also names HeaderID, Image and Size where the library adds them itself.
    std::vector<const char *> keys, order;
    // A null table means the built-in order. There Dim_10 comes before Dim_2, as names are
    // compared as text, and title in lower case takes the place of Title.
    const char *const *table;
  };
  // The pattern moves Zeta and Zulu ahead of the keys it doesn't match, which follow by name.
  static const char *const z_table[] = {"Z*", ""};
  Case cases[] = {
      {{"Title", "Dim_2", "Compression", "Dim_1", "ByteOrder", "Center_1", "Zeta",
        "HeaderID"},
       {"ByteOrder", "Dim_1", "Dim_2", "Title", "Center_1", "HeaderID", "Compression",
        "Image", "Size", "Zeta"},
       nullptr},
      {{"Dim_2", "Dim_10", "Dim_1", "title"},
       {"Dim_1", "Dim_10", "Dim_2", "title", "HeaderID", "Image", "Size"},
       nullptr},
      {{"Alpha", "Zulu", "Beta", "Zeta"},
       {"Zeta", "Zulu", "Alpha", "Beta", "HeaderID", "Image", "Size"},
       z_table},
  };
  int n = 0;
  for (const Case &c : cases) {
    oxa_keyorder_set_table(c.table);
    std::string name = dir.path("o" + std::to_string(n++) + ".oxa");
    int s = open(name, "new");
    for (const char *key : c.keys)
      write(s, 1, key, "v");
    close(s);
    std::string bytes = read_file(name);
    // Starting from this line also requires that the ordered keys come after the size entry the
    // library puts near the top.
    size_t last = bytes.find("OXA_HeaderSize = ");
    ASSERT_NE(std::string::npos, last);
    for (const char *key : c.order) {
      // The line break and the equals sign keep Dim_1 from matching inside Dim_10.
      size_t at = bytes.find(std::string("\r\n") + key + " = ");
      EXPECT_NE(std::string::npos, at) << key;
      EXPECT_GT(at, last) << key;
      last = at;
    }
  }
}

TEST_F(OxaWrite, ContinuationsOfAnOrderedKeyFollowTheRest) {
  std::string name = dir.path("t.oxa");
  int s = open(name, "new");
  // 300 characters give Title with 253 and Title~1 with 47. Just Title has a place in the key
  // order; Title~1 is sorted among the rest, behind Alpha.
  write(s, 1, "Title", std::string(300, 't'));
  write(s, 1, "Alpha", "a");
  close(s);
  std::string bytes = read_file(name);
  size_t title = bytes.find("\r\nTitle = "), alpha = bytes.find("\r\nAlpha = "),
         cont = bytes.find("\r\nTitle~1 = ");
  EXPECT_LT(title, alpha);
  EXPECT_LT(alpha, cont);
  s = open(name, "read");
  // Reading joins the pieces although another key stands between them.
  EXPECT_EQ(std::string(300, 't'), read(s, 1, "Title"));
}

TEST_F(OxaWrite, RewriteInPlaceWhenItFitsAndRefuseWhenNot) {
  std::string name = dir.path("r.oxa");
  int s = open(name, "new");
  write(s, 1, "Title", "short");
  write(s, 1, "Other", "kept");
  write(s, 2, "Title", "second");
  close(s);
  size_t size = read_file(name).size();

  s = open(name, "old");
  EXPECT_EQ("short", read(s, 1, "Title"));
  // The longer value uses up padding, so the header keeps its 8192 bytes and the second block need
  // not move.
  write(s, 1, "Title", std::string(1000, 'L'));
  close(s);
  std::string after = read_file(name);
  EXPECT_EQ(size, after.size());
  s = open(name, "read");
  EXPECT_EQ(std::string(1000, 'L'), read(s, 1, "Title"));
  EXPECT_EQ("kept", read(s, 1, "Other"));
  EXPECT_EQ("second", read(s, 2, "Title"));
  close(s);

  /* a header that would need another 512 bytes is refused, file unchanged */
  s = open(name, "old");
  EXPECT_EQ("kept", read(s, 1, "Other"));
  // 7600 characters make 31 chunks, and their keys and line ends add 453 bytes. With the other
  // entries that exceeds 8192, but the write is accepted, since the size matters when the header
  // goes to the file.
  write(s, 1, "Title", std::string(7600, 'X'));
  testing::internal::CaptureStderr();
  Status st;
  // The refusal shows here, at closing, and the stream stays open for a second close.
  EXPECT_EQ(0, oxa_close_data_file(s, &st.err, &st.st));
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(WriteDataError, st.err);
  EXPECT_EQ(100, st.st);
  EXPECT_TRUE(after == read_file(name));
  /* the failed block is not written again: the second close releases */
  EXPECT_EQ(1, oxa_close_data_file(s, &st.err, &st.st));
  EXPECT_EQ(0, st.err);
  EXPECT_TRUE(after == read_file(name));
}

TEST_F(OxaWrite, NumbersAndDeletion) {
  std::string name = dir.path("d.oxa");
  int s = open(name, "new");
  Status st;
  EXPECT_EQ(1, oxa_write_header_float(s, 1, 1, "Dummy", 1234.5678f, &st.err, &st.st));
  EXPECT_EQ(1, oxa_write_header_long(s, 1, 1, "Count", -42, &st.err, &st.st));
  // The number is passed in the base unit and stored in the given one: 0.0001 becomes 0.1_mm, and
  // reading it as a float scales it back.
  EXPECT_EQ(1, oxa_write_header_unit(s, 1, 1, "Width", 0.0001f, "mm", &st.err, &st.st));
  EXPECT_EQ(0, oxa_write_header_unit(s, 1, 1, "Bad", 1.0f, "0", &st.err, &st.st));
  EXPECT_EQ(NumberConversionFailed, st.err);
  write(s, 1, "Angle", "2*pi/180");
  write(s, 1, "Gone", "soon");
  write(s, 1, "Long", std::string(600, 'g'));
  close(s);
  s = open(name, "old");
  EXPECT_EQ("1234.568", read(s, 1, "Dummy"));
  EXPECT_EQ("0.1_mm", read(s, 1, "Width"));
  float f = 0;
  EXPECT_EQ(1, oxa_read_header_float(s, 1, 1, "Width", &f, &st.err, &st.st));
  EXPECT_FLOAT_EQ(0.0001f, f);
  // The stored text stays an expression and is evaluated on reading: 2 * 3.14159 / 180 is about
  // 0.0349066.
  EXPECT_EQ(1, oxa_read_header_float(s, 1, 1, "Angle", &f, &st.err, &st.st));
  EXPECT_NEAR(0.0349066, f, 1e-6);
  // An entry the library maintains itself can't be deleted.
  EXPECT_EQ(0, oxa_delete_key(s, 1, 1, "OXA_BinarySize", &st.err, &st.st));
  EXPECT_EQ(CouldNotDeleteString, st.err);
  // Deleting from a block that doesn't exist counts as success, unlike the refusal above.
  EXPECT_EQ(1, oxa_delete_key(s, 9, 1, "Gone", &st.err, &st.st));
  EXPECT_EQ(0, st.st);
  EXPECT_EQ(1, oxa_delete_key(s, 1, 1, "Gone", &st.err, &st.st));
  EXPECT_EQ(1, oxa_delete_key(s, 1, 1, "Long", &st.err, &st.st));
  close(s);
  std::string bytes = read_file(name);
  EXPECT_EQ(std::string::npos, bytes.find("Gone"));
  // Searching for the bare name also catches Long~1 and Long~2, which must go together with their
  // key.
  EXPECT_EQ(std::string::npos, bytes.find("Long"));
  s = open(name, "read");
  long count = 0;
  EXPECT_EQ(1, oxa_read_header_long(s, 1, 1, "Count", &count, &st.err, &st.st));
  EXPECT_EQ(-42, count);
}

TEST_F(OxaWrite, GeneralBlockOnlyWhileItIsActive) {
  oxa_general_block(1);
  std::string name = dir.path("gb.oxa");
  int s = open(name, "new");
  Status st;
  // Block 0 is the general block. It can be changed until the first data block has been written;
  // after that the same call is refused.
  EXPECT_EQ(1, oxa_write_header_line(s, 0, 0, "Title", "for all", &st.err, &st.st));
  write(s, 1, "Other", "x");
  EXPECT_EQ(0, oxa_write_header_line(s, 0, 0, "Title", "late", &st.err, &st.st));
  EXPECT_EQ(GeneralBlockNotFirst, st.err);
  close(s);
  s = open(name, "read");
  EXPECT_EQ("for all", read(s, 1, "Title")); /* a default for every block */
  // The value is valid, so the refusal comes from the read mode alone.
  EXPECT_EQ(0, oxa_write_header_line(s, 1, 1, "Title", "x", &st.err, &st.st));
  EXPECT_EQ(FileIsNotWritable, st.err);
}

TEST_F(OxaWrite, TemporaryFilesKeepEverythingInMemory) {
  Status st;
  int s = oxa_open_data_file("memory", "temp", &st.err, &st.st);
  ASSERT_GE(s, 0);
  write(s, 1, "Title", "one");
  write(s, 2, "Title", "two");
  // Both blocks are read through the stream that wrote them, with no reopening in between.
  EXPECT_EQ("one", read(s, 1, "Title"));
  EXPECT_EQ("two", read(s, 2, "Title"));
  close(s);
}

/* A general block that sets its own block boundary has every length, its
 * own first, rounded with it, and the file reopens with that boundary. */
TEST_F(OxaWrite, GeneralBlockOwnBoundaryRoundsEveryLength) {
  oxa_general_block(1);
  oxa_set_minimumheadersize(512);
  std::string name = dir.path("bb.oxa");
  int s = open(name, "new");
  Status st;
  // Must come before the first data block, as the general block is closed to changes afterwards.
  // ASSERT stops here because the sizes below depend on it.
  ASSERT_EQ(1,
            oxa_write_header_line(s, 0, 0, "OXA_BlockBoundary", "3000", &st.err, &st.st));
  write(s, 1, "Title", "x");
  write(s, 2, "Title", "y");
  close(s);
  // The general block and two data blocks each grow from the minimum of 512 to one full boundary
  // of 3000.
  EXPECT_EQ(3u * 3000, read_file(name).size());
  s = open(name, "read");
  char value[256] = "";
  EXPECT_EQ(1,
            oxa_read_header_line(s, 0, 0, "OXA_BlockBoundary", value, &st.err, &st.st));
  EXPECT_STREQ("3000", value);
  EXPECT_EQ(1, oxa_read_header_line(s, 0, 0, "OXA_HeaderSize", value, &st.err, &st.st));
  EXPECT_STREQ("3000", value);
  EXPECT_EQ("y", read(s, 2, "Title"));
  testing::internal::CaptureStdout();
  oxa_print_filetable(stdout, 0, 0);
  std::string table = testing::internal::GetCapturedStdout();
  EXPECT_NE(table.find("BlockBoundary        = 3000"), std::string::npos) << table;
  close(s);
}

/* Keys are written unescaped: keys that would change other keys or end the
 * header when read back are refused; the warning for an over-long key
 * shows at most the characters kept. */
TEST_F(OxaWrite, KeysThatCannotBeWrittenAreRefused) {
  std::string name = dir.path("k.oxa");
  int s = open(name, "new");
  // This entry is the one at risk: written unescaped, the key Note=x;Dim_1 would read back as a
  // Note entry followed by a second Dim_1.
  write(s, 1, "Dim_1", "2");
  const char *bad[] = {"Note=x;Dim_1", "a;b",     "}",        "{x",
                       "line\nbreak",  "cr\rkey", "tab\tkey", "del\x7f"};
  for (const char *key : bad) {
    Status st;
    EXPECT_EQ(0, oxa_write_header_line(s, 1, 1, key, "2", &st.err, &st.st)) << key;
    EXPECT_EQ(CouldNotInsertSymbol, st.err) << key;
    // The number writer must refuse the same keys. Its value 5 differs from the stored 2, so a
    // write that slipped through could show in the check of Dim_1.
    EXPECT_EQ(0, oxa_write_header_long(s, 1, 1, key, 5, &st.err, &st.st)) << key;
  }
  // Blanks, underscores and dots within a key are allowed, so the refusal must not go too far.
  write(s, 1, "Plain key_2.x", "ok");
  close(s);
  s = open(name, "read");
  EXPECT_EQ("2", read(s, 1, "Dim_1"));
  EXPECT_EQ("ok", read(s, 1, "Plain key_2.x"));
  close(s);

  std::string longkey(100, 'k');
  // The key has 104 characters, above the 64 that are kept. The write still succeeds, with a
  // warning.
  longkey += "TAIL";
  s = open(dir.path("l.oxa"), "new");
  testing::internal::CaptureStderr();
  write(s, 1, longkey.c_str(), "v");
  std::string msg = testing::internal::GetCapturedStderr();
  EXPECT_NE(msg.find(std::string(64, 'k') + "..."), std::string::npos) << msg;
  // A run of 65 would mean that the message shows more of the key than is kept.
  EXPECT_EQ(msg.find(std::string(65, 'k')), std::string::npos) << msg;
  close(s);
}

} // namespace
