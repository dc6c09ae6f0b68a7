// bslio_test.cpp: BSL header parsing and frame reading, on sets written by
// the bslwrite helper and on real data sets from other projects.
// SPDX-License-Identifier: MIT
#include "oxapack/bslio_int.h"
#include "oxapack/oxaio.h"
#include "tests/test_util.h"
#include "tools/bslwrite.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

std::string last_error() {
  char buf[1024];
  // The message is copied into the returned string before buf goes out of scope, so callers may
  // keep it across later library calls.
  return bsl_error_message(buf, sizeof buf);
}

// Decodes 4-byte floats of the given byte order without the library.
std::vector<uint32_t> decode_words(const std::vector<unsigned char> &bytes, int order) {
  // The integer division drops up to three bytes left over at the end, so the index 4 * i + 3
  // stays inside bytes.
  std::vector<uint32_t> words(bytes.size() / 4);
  for (size_t i = 0; i < words.size(); ++i) {
    const unsigned char *b = &bytes[4 * i];
    // Shifting the bytes by value gives the same word on any host. The bytes 00 00 80 3F read low
    // byte first give 0x3F800000, the bit pattern of 1.0f; read high byte first they give
    // 0x0000803F.
    words[i] = order == BOrderLowByteFirst
                   ? uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 |
                         uint32_t(b[3]) << 24
                   : uint32_t(b[3]) | uint32_t(b[2]) << 8 | uint32_t(b[1]) << 16 |
                         uint32_t(b[0]) << 24;
  }
  return words;
}

// Reads len bytes at pos straight from the file, as a reference that does not depend on the
// library. The checks are EXPECT because ASSERT can only be used in functions returning void; a
// file that does not open gives an empty vector, which then differs from the wanted frame.
std::vector<unsigned char> file_bytes(const std::string &name, uint64_t pos,
                                      uint64_t len) {
  std::vector<unsigned char> bytes(len);
  FILE *fp = fopen(name.c_str(), "rb");
  EXPECT_NE(fp, nullptr) << name;
  if (!fp) return {};
  EXPECT_EQ(fseeko(fp, static_cast<off_t>(pos), SEEK_SET), 0);
  EXPECT_EQ(fread(bytes.data(), 1, len, fp), len) << name;
  fclose(fp);
  return bytes;
}

// Reads one frame of n pixels and returns the bit patterns of its floats. Tests that compare words
// this way also tell apart 0 and -0 and can compare NaNs, which never equal themselves as floats.
std::vector<uint32_t> read_frame_words(int stream, long mem, long frame, int order,
                                       size_t n) {
  std::vector<float> data(n);
  // Starting from -1 makes the check fail if the call returns without setting the status.
  int status = -1;
  bsl_read_frame(stream, mem, frame, order, data.data(), data.size(), &status);
  EXPECT_EQ(status, 0) << last_error();
  std::vector<uint32_t> words(n);
  memcpy(words.data(), data.data(), n * 4);
  return words;
}

// Gives each test a new directory of its own under the test temp directory, so tests can use the
// same set names without seeing each other's files. The helpers take a plain name and return the
// full path, which is what the open functions are given.
class BslTemp : public ::testing::Test {
protected:
  void SetUp() override {
    std::string pattern = fs::path(::testing::TempDir()) / "bslio_XXXXXX";
    // mkdtemp replaces the XXXXXX in place, so it needs a writable buffer with a terminating NUL;
    // the final name is read back from that buffer.
    std::vector<char> buf(pattern.begin(), pattern.end());
    buf.push_back('\0');
    ASSERT_NE(mkdtemp(buf.data()), nullptr);
    dir_ = buf.data();
  }
  void TearDown() override {
    std::error_code ec;
    // The overload with an error code does not throw, so a failed removal cannot end the test
    // program from within TearDown.
    fs::remove_all(dir_, ec);
  }
  std::string path(const std::string &name) const { return dir_ + "/" + name; }
  // Writes the text byte for byte: mode "wb" and the explicit length keep CR LF pairs and NUL
  // bytes as the header cases give them.
  std::string write_text(const std::string &name, const std::string &text) const {
    std::string p = path(name);
    FILE *fp = fopen(p.c_str(), "wb");
    EXPECT_NE(fp, nullptr);
    fwrite(text.data(), 1, text.size(), fp);
    fclose(fp);
    return p;
  }
  // Writes a whole set with bslwrite_set, the header under the given name, and returns the
  // header's path for opening. A failed write is reported here but does not stop the test.
  std::string make(const std::string &name, const BslWriteSet &set) const {
    std::string p = path(name), error;
    EXPECT_TRUE(bslwrite_set(p, set, &error)) << error;
    return p;
  }
  std::string dir_;
};

// Describes a memory by its sizes alone. The values stay empty, which is how expect_formula_frames
// knows to compare with bslwrite_pixel_value.
BslWriteMemory frames_memory(long d1, long d2, long frames) {
  BslWriteMemory m;
  m.dim_1 = d1;
  m.dim_2 = d2;
  m.frames = frames;
  return m;
}

// Checks every frame of every memory of a set written by bslwrite.
void expect_formula_frames(int stream, const BslWriteSet &set, int order) {
  for (size_t k = 0; k < set.memories.size(); ++k) {
    const BslWriteMemory &m = set.memories[k];
    // Memories and frames are numbered from 1 in the library, while the vector index starts at 0.
    long mem = static_cast<long>(k + 1);
    std::vector<float> data(static_cast<size_t>(m.dim_1 * m.dim_2));
    for (long f = 1; f <= m.frames; ++f) {
      int status = -1;
      bsl_read_frame(stream, mem, f, order, data.data(), data.size(), &status);
      // ASSERT leaves only this helper; the calling test goes on and is still marked as failed.
      ASSERT_EQ(status, 0) << last_error();
      for (long i = 0; i < m.dim_1 * m.dim_2; ++i) {
        // The first coordinate runs fastest: with dim_1 = 7, index 9 is pixel (2, 1). For a memory
        // with listed values the index counts on over the frames and wraps at the end of the list,
        // so a 4 x 3 memory with 12 values starts again at value 0 in frame 2.
        float want =
            m.values.empty()
                ? bslwrite_pixel_value(mem, f, i % m.dim_1, i / m.dim_1, m.dim_1)
                : m.values[static_cast<size_t>(((f - 1) * m.dim_1 * m.dim_2 + i)) %
                           m.values.size()];
        ASSERT_EQ(data[static_cast<size_t>(i)], want)
            << "memory " << mem << " frame " << f << " index " << i;
      }
    }
  }
}

TEST_F(BslTemp, TwoMemoriesPositionsAndValues) {
  BslWriteSet set;
  // The blanks around the title are there on purpose: the header line is expected back without
  // them.
  set.title = "  first header  ";
  set.subtitle = "second header";
  set.memories = {frames_memory(512, 512, 10), frames_memory(512, 1, 10)};
  std::string header = make("X25000.L2D", set);
  int s = open_bsl_file(header.c_str(), "read");
  ASSERT_GE(s, 0) << last_error();
  const char *h1 = nullptr, *h2 = nullptr;
  ASSERT_EQ(read_bsl_file_headers(s, &h1, &h2), 0);
  EXPECT_STREQ(h1, "first header");
  EXPECT_STREQ(h2, "second header");
  long lo = 0, hi = 0;
  ASSERT_EQ(bsl_memory_range(s, &lo, &hi), 0);
  EXPECT_EQ(lo, 1);
  EXPECT_EQ(hi, 2);
  ASSERT_EQ(bsl_frame_range(s, 2, &lo, &hi), 0);
  EXPECT_EQ(lo, 1);
  EXPECT_EQ(hi, 10);
  const BslDataSpec *spec = read_bsl_data_spec(s, 1, 3);
  ASSERT_NE(spec, nullptr);
  EXPECT_EQ(spec->BinaryFileName, path("X25001.L2D"));
  // Frame 3 starts after two frames of 512 * 512 * 4 = 1048576 bytes, that is at 2097152.
  EXPECT_EQ(spec->BinaryFilePos, 2097152u);
  EXPECT_EQ(spec->BinaryFileLen, 1048576u);
  // Dim[0] holds the number of dimensions; the sizes follow from index 1.
  EXPECT_EQ(spec->Dim[0], 2);
  EXPECT_EQ(spec->Dim[1], 512);
  EXPECT_EQ(spec->Dim[2], 512);
  EXPECT_EQ(spec->RasterConfiguration, 1);
  spec = read_bsl_data_spec(s, 2, 10);
  ASSERT_NE(spec, nullptr);
  EXPECT_EQ(spec->BinaryFileName, path("X25002.L2D"));
  // Frame 10 starts after nine frames of 512 * 1 * 4 = 2048 bytes. Each memory has its own file,
  // so the frames of memory 1 do not count.
  EXPECT_EQ(spec->BinaryFilePos, 9u * 2048u);
  EXPECT_EQ(spec->BinaryFileLen, 2048u);
  // Frame 11 and frame 0 lie just outside the range 1 .. 10, and memory 3 is one past the last;
  // each gives a null pointer.
  EXPECT_EQ(read_bsl_data_spec(s, 2, 11), nullptr);
  EXPECT_EQ(read_bsl_data_spec(s, 2, 0), nullptr);
  EXPECT_EQ(read_bsl_data_spec(s, 3, 1), nullptr);
  expect_formula_frames(s, set, bslwrite_host_order());
  EXPECT_EQ(close_bsl_file(s), 0);
  // The first close released the stream, so closing the same number again is an error.
  EXPECT_EQ(close_bsl_file(s), -1);
}

TEST_F(BslTemp, ByteOrdersAndSwapping) {
  // One of the two orders is foreign to the host whatever machine runs the test, so the swapping
  // path is exercised on all of them.
  for (int order : {BOrderLowByteFirst, BOrderHighByteFirst}) {
    SCOPED_TRACE(order);
    BslWriteSet set;
    set.byte_order = order;
    set.memories = {frames_memory(7, 3, 2), bslwrite_value_memory(3, 2, false)};
    std::string header = make("A00000.BSL", set);
    int s = open_bsl_file(header.c_str(), "old");
    ASSERT_GE(s, 0) << last_error();
    expect_formula_frames(s, set, order);
    // Read in the other order: every word comes back byte-swapped.
    int other = order == BOrderLowByteFirst ? BOrderHighByteFirst : BOrderLowByteFirst;
    // The 21 words are the 7 x 3 pixels of memory 1.
    std::vector<uint32_t> right = read_frame_words(s, 1, 2, order, 21);
    std::vector<uint32_t> wrong = read_frame_words(s, 1, 2, other, 21);
    for (size_t i = 0; i < right.size(); ++i)
      EXPECT_EQ(__builtin_bswap32(right[i]), wrong[i]);
    close_bsl_file(s);
  }
}

TEST_F(BslTemp, TwelveMemoriesCrlfAndLastLineWithoutBreak) {
  for (bool crlf : {false, true}) {
    for (bool final_newline : {true, false}) {
      SCOPED_TRACE(std::string(crlf ? "crlf" : "lf") +
                   (final_newline ? "" : " no final break"));
      BslWriteSet set;
      set.crlf = crlf;
      set.final_newline = final_newline;
      // Memory k gets the width k and k % 3 + 1 frames, so neighbouring memories differ in both.
      // Memory 10 has 2 frames, memory 2 has 3 and memory 12 has 1, which the checks below rely
      // on.
      for (long k = 1; k <= 12; ++k)
        set.memories.push_back(frames_memory(k, 2, k % 3 + 1));
      std::string header = make("T00000.SET", set);
      int s = open_bsl_file(header.c_str(), "read");
      ASSERT_GE(s, 0) << last_error();
      long lo = 0, hi = 0;
      ASSERT_EQ(bsl_memory_range(s, &lo, &hi), 0);
      EXPECT_EQ(lo, 1);
      // The last memory is kept even when its file name line has no break.
      EXPECT_EQ(hi, 12);
      long d1 = 0, d2 = 0, frames = 0;
      const char *name = nullptr;
      ASSERT_EQ(bsl_memory_info(s, 10, &d1, &d2, &frames, &name), 0);
      EXPECT_EQ(d1, 10);
      EXPECT_EQ(frames, 2);
      // From the tenth memory on the number takes two digits of the file name, T00010 and not
      // T000010.
      EXPECT_STREQ(name, "T00010.SET");
      ASSERT_EQ(bsl_memory_info(s, 2, &d1, &d2, &frames, &name), 0);
      EXPECT_EQ(d1, 2);
      EXPECT_EQ(frames, 3);
      EXPECT_STREQ(name, "T00002.SET");
      // Null may be passed for values that the caller does not want.
      ASSERT_EQ(bsl_memory_info(s, 12, &d1, nullptr, nullptr, &name), 0);
      EXPECT_STREQ(name, "T00012.SET");
      expect_formula_frames(s, set, bslwrite_host_order());
      close_bsl_file(s);
    }
  }
}

// Header texts that must open, with what they exercise.
struct HeaderCase {
  const char *text;
  const char *what;
  long memories;       // expected number of memories, 0: the open must fail
  const char *message; // part of the failure message
};

// An indicator line with the ten numbers that the parser asks for: the first dimension 2, the
// second dimension 1, one frame, and seven columns that these tests leave at 0.
const char kInd[] = "  2  1  1  0  0  0  0  0  0  0";

TEST_F(BslTemp, HeaderCases) {
  std::string ind = kInd;
  std::string nine = "  2  1  1  0  0  0  0  0  0";
  std::string long_title(600, 'x');
  const std::vector<std::pair<std::string, HeaderCase>> cases = {
      {"t\ns\n" + ind + "\nM1\n", {nullptr, "plain", 1, nullptr}},
      {"t\ns\n" + ind + "\nM1", {nullptr, "last line without line break", 1, nullptr}},
      {"t\ns\n" + ind + "\nM1\n" + ind + "\n",
       {nullptr, "indicator without file name", 1, nullptr}},
      {"t\ns\n" + ind + " trailing words -3\nM1\n",
       {nullptr, "ten numbers and a trailing word", 1, nullptr}},
      {"t\ns\n  2  1  1  0 -4  0  0  0  0  0\nM1\n",
       {nullptr, "negative number in an ignored column", 1, nullptr}},
      {"t\ns\n  2  1  1  0  0  0  0  0  0  1e3\nM1\n",
       {nullptr, "tenth number followed by a letter", 1, nullptr}},
      {"t\ns\n  2  1  1  0  0  0  0  0  0  99999999999999999999999\nM1\n",
       {nullptr, "ignored number out of range", 1, nullptr}},
      {"t\ns\n" + ind + "\nM1\n\n\n  \n",
       {nullptr, "blank lines at the end", 1, nullptr}},
      {"t\ns\n" + ind + " 7 8 9\nM1\n", {nullptr, "more than ten numbers", 1, nullptr}},
      {"t\ns\n\t" + ind + "\t\r\n   M1   \r\n",
       {nullptr, "tabs, blanks and CR", 1, nullptr}},
      {long_title + "\ns\n" + ind + "\nM1\n",
       {nullptr, "overlong title line", 1, nullptr}},
      {"", {nullptr, "empty file", 0, "missing first header"}},
      {"title only\n", {nullptr, "one line", 0, "missing second header"}},
      {"t\ns\n", {nullptr, "no memory", 0, "no memory"}},
      {"t\ns\n" + nine + "\nM1\n", {nullptr, "nine numbers", 0, "9 numbers"}},
      {"t\ns\n  2 -1  1  0  0  0  0  0  0  0\nM1\n",
       {nullptr, "negative dimension", 0, "positive"}},
      {"t\ns\n  2  1  1  0  0  0  0  0  0  x\nM1\n",
       {nullptr, "word in place of the tenth number", 0, "9 numbers"}},
      {"t\ns\n  2  1  1  0  x  0  0  0  0  0  0\nM1\n",
       {nullptr, "word among the first ten", 0, "4 numbers"}},
      {"t\ns\n  0  1  1  0  0  0  0  0  0  0\nM1\n",
       {nullptr, "zero dimension", 0, "positive"}},
      {"t\ns\n  2  1  0  0  0  0  0  0  0  0\nM1\n",
       {nullptr, "zero frames", 0, "positive"}},
      {"t\ns\n  100000  100000  1  0  0  0  0  0  0  0\nM1\n",
       {nullptr, "frame too large", 0, "too large"}},
      {"t\ns\n  2  1  99999999  0  0  0  0  0  0  0\nM1\n",
       {nullptr, "large frame count, no data file yet", 1, nullptr}},
      {"t\ns\n  2  1  99999999999999999999  0  0  0  0  0  0  0\nM1\n",
       {nullptr, "frame count beyond 64-bit positions", 0, "beyond any file"}},
      {"t\ns\n" + ind + "\n\n", {nullptr, "empty file name", 0, "empty data file name"}},
      {"t\ns\n" + ind + "\nM1\n\nmore\n",
       {nullptr, "blank line inside", 0, "empty indicator"}},
      {std::string("t\ns\n") + std::string("\0\1\2", 3) + "\nM1\n",
       {nullptr, "binary indicator", 0, "NUL byte"}},
      {"t\ns\n" + ind + "\nM" + std::string(1, '\0') + "1\n",
       {nullptr, "NUL byte in a file name", 0, "NUL byte"}},
      {"t" + std::string(80, '\0') + "\ns" + std::string(80, '\0') + "\n" + ind +
           "\nM1\n",
       {nullptr, "header lines padded with NUL bytes", 1, nullptr}},
      {std::string(2u << 20, '\0'),
       {nullptr, "endless NUL title", 0, "not a BSL header"}},
      {std::string("t\ns\n") + std::string(3u << 20, 'x'),
       {nullptr, "endless line", 0, "not a BSL header"}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.second.what);
    std::string header = write_text("case.hdr", c.first);
    testing::internal::CaptureStderr();
    int s = open_bsl_file(header.c_str(), "read");
    std::string warning = testing::internal::GetCapturedStderr();
    // only a last indicator line without its file name is worth a word
    if (strstr(c.second.what, "indicator without file name"))
      EXPECT_NE(
          warning.find("WARNING: " + header + ": indicator line 5 has no data file"),
          std::string::npos)
          << warning;
    else
      EXPECT_EQ(warning, "");
    if (c.second.memories == 0) {
      EXPECT_EQ(s, -1);
      EXPECT_NE(last_error().find(c.second.message), std::string::npos) << last_error();
      EXPECT_NE(last_error().find("case.hdr"), std::string::npos) << last_error();
      continue;
    }
    ASSERT_GE(s, 0) << last_error();
    long lo = 0, hi = 0;
    EXPECT_EQ(bsl_memory_range(s, &lo, &hi), 0);
    EXPECT_EQ(hi, c.second.memories);
    const char *name = nullptr, *title = nullptr;
    EXPECT_EQ(bsl_memory_info(s, 1, nullptr, nullptr, nullptr, &name), 0);
    EXPECT_STREQ(name, "M1");
    EXPECT_EQ(read_bsl_file_headers(s, &title, nullptr), 0);
    EXPECT_LE(strlen(title), 511u);
    close_bsl_file(s);
  }
}

// Old headers pad their title lines with NUL bytes: the text ends at the
// first one, the rest of the line is skipped.
TEST_F(BslTemp, HeaderLinesEndAtTheirFirstNul) {
  std::string header =
      write_text("old.hdr", "old title" + std::string(70, '\0') + "\nsub" +
                                std::string(1, '\0') + "junk\n" + kInd + "\nM1\n");
  int s = open_bsl_file(header.c_str(), "read");
  ASSERT_GE(s, 0) << last_error();
  const char *h1 = nullptr, *h2 = nullptr;
  ASSERT_EQ(read_bsl_file_headers(s, &h1, &h2), 0);
  EXPECT_STREQ(h1, "old title");
  EXPECT_STREQ(h2, "sub");
  close_bsl_file(s);
}

// No limit on the number of frames: nothing is kept per frame.  The data
// file is looked at when the set is opened: one that holds fewer frames is
// named in a warning, and each missing frame fails when it is read.
TEST_F(BslTemp, FrameCountIsCheckedAgainstTheDataFile) {
  const long frames = 200000;
  std::string ind = "  1  1  " + std::to_string(frames) + "  0  0  0  0  0  0  0";
  write_text("M1", std::string(static_cast<size_t>(frames) * 4, '\0'));
  std::string header = write_text("big.hdr", "t\ns\n" + ind + "\nM1\n");
  testing::internal::CaptureStderr();
  int s = open_bsl_file(header.c_str(), "read");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  ASSERT_GE(s, 0) << last_error();
  long lo = 0, hi = 0;
  EXPECT_EQ(bsl_frame_range(s, 1, &lo, &hi), 0);
  EXPECT_EQ(hi, frames);
  close_bsl_file(s);

  write_text("M1", std::string(static_cast<size_t>(frames) * 4 - 6, '\0'));
  testing::internal::CaptureStderr();
  s = open_bsl_file(header.c_str(), "read");
  const std::string warning = testing::internal::GetCapturedStderr();
  ASSERT_GE(s, 0) << last_error();
  EXPECT_NE(warning.find("WARNING: " + header +
                         ": memory 1 has 200000 frames of 4 bytes, "
                         "its data file M1 holds 199998 (799994 bytes): frames 199999 "
                         "to 200000 cannot be read"),
            std::string::npos)
      << warning;
  EXPECT_EQ(bsl_frame_range(s, 1, &lo, &hi), 0);
  EXPECT_EQ(hi, frames);
  float v = -1.0f;
  int status = -1;
  bsl_read_frame(s, 1, 199998, BOrderLowByteFirst, &v, 1, &status);
  EXPECT_EQ(status, 0) << last_error();
  EXPECT_EQ(v, 0.0f);
  bsl_read_frame(s, 1, 199999, BOrderLowByteFirst, &v, 1, &status);
  EXPECT_EQ(status, 100);
  EXPECT_NE(last_error().find("M1: data file of memory 1 has 799994 bytes"),
            std::string::npos)
      << last_error();
  close_bsl_file(s);
}

TEST_F(BslTemp, ModesStreamsAndArguments) {
  BslWriteSet set;
  set.memories = {frames_memory(2, 2, 1)};
  std::string header = make("M00000.BSL", set);
  // The modes "new" and "temp" are refused even though the header exists, and the message repeats
  // the mode that was asked for.
  EXPECT_EQ(open_bsl_file(header.c_str(), "new"), -1);
  EXPECT_NE(last_error().find("\"new\""), std::string::npos);
  EXPECT_EQ(open_bsl_file(header.c_str(), "temp"), -1);
  EXPECT_EQ(open_bsl_file(path("none").c_str(), "read"), -1);
  EXPECT_NE(last_error().find("none"), std::string::npos);
  EXPECT_EQ(open_bsl_file(nullptr, "read"), -1);

  std::vector<int> streams;
  // The same header may be open several times; each open takes a stream of its own until all
  // MaxBslFiles are in use.
  for (int i = 0; i < MaxBslFiles; ++i) {
    int s = open_bsl_file(header.c_str(), "any");
    ASSERT_GE(s, 0) << last_error();
    streams.push_back(s);
  }
  EXPECT_EQ(open_bsl_file(header.c_str(), "read"), -1);
  EXPECT_NE(last_error().find("no more BSL streams"), std::string::npos);
  close_bsl_file(streams[5]);
  // Only the stream just closed is free, so the new open must get that same number. The loop after
  // it therefore closes this stream along with the others.
  EXPECT_EQ(open_bsl_file(header.c_str(), "read"), streams[5]);
  for (int s : streams)
    close_bsl_file(s);

  int s = open_bsl_file(header.c_str(), "read");
  float small[3];
  // Starting from 0 means that the 100 expected first can only have been set by the call.
  int status = 0;
  // The frame has 2 x 2 = 4 pixels, one more than the buffer of 3 holds; the size is passed in
  // elements, not bytes.
  bsl_read_frame(s, 1, 1, BOrderLowByteFirst, small, 3, &status);
  EXPECT_EQ(status, 100);
  EXPECT_NE(last_error().find("too small"), std::string::npos);
  float four[4];
  // 0 is no valid byte order at this level, unlike in oxa_set_bsl_input_byteorder, where it
  // selects the order of the host.
  bsl_read_frame(s, 1, 1, 0, four, 4, &status);
  EXPECT_EQ(status, 100);
  bsl_read_frame(s, 1, 2, BOrderLowByteFirst, four, 4, &status);
  EXPECT_EQ(status, 100);
  // -1 and MaxBslFiles are the numbers just outside the stream table on either side.
  bsl_read_frame(-1, 1, 1, BOrderLowByteFirst, four, 4, &status);
  EXPECT_EQ(status, 100);
  bsl_read_frame(MaxBslFiles, 1, 1, BOrderLowByteFirst, four, 4, &status);
  EXPECT_EQ(status, 100);
  EXPECT_EQ(bsl_frame_range(s, 2, nullptr, nullptr), -1);
  EXPECT_EQ(bsl_memory_range(99, nullptr, nullptr), -1);
  close_bsl_file(s);
}

TEST_F(BslTemp, ListingAndVersion) {
  BslWriteSet set;
  set.memories = {frames_memory(5, 3, 2)};
  std::string header = make("L00000.BSL", set);
  int s = open_bsl_file(header.c_str(), "read");
  ASSERT_GE(s, 0);
  char *text = nullptr;
  size_t len = 0;
  FILE *out = open_memstream(&text, &len);
  // Level 0 lists nothing. The stream has to be flushed before len is looked at, because
  // open_memstream updates text and len only on fflush or fclose.
  print_bsl_filetable(out, 0, 1);
  fflush(out);
  EXPECT_EQ(len, 0u);
  print_bsl_filetable(out, 1, 1);
  fclose(out);
  // The listing is copied by length before the buffer, which open_memstream allocated and the
  // caller owns, is freed.
  std::string listing(text, len);
  free(text);
  EXPECT_NE(listing.find("L00000.BSL"), std::string::npos) << listing;
  EXPECT_NE(listing.find("Dim               = 5 x 3"), std::string::npos) << listing;
  EXPECT_NE(listing.find("Frames            = 2"), std::string::npos) << listing;
  close_bsl_file(s);
  EXPECT_NE(std::string(bslio_version()).find("bslio"), std::string::npos);
}

TEST_F(BslTemp, MissingShortAndFullStopDataFiles) {
  BslWriteSet set;
  set.memories = {frames_memory(4, 2, 3), frames_memory(4, 2, 1), frames_memory(3, 1, 1)};
  // Memory 2 is named in the header but its data file is not written.
  set.memories[1].no_file = true;
  set.memories[2].file_name = "NODOT";
  std::string header = make("F00000.BSL", set);
  // A memory file shorter than its frames: frame 3 is cut in half.
  fs::resize_file(path("F00001.BSL"), 4 * 2 * 4 * 2 + 16);
  // A name without a full stop is also found with a trailing one.
  fs::rename(path("NODOT"), path("NODOT."));
  // The short file and the missing file do not keep this set from opening; the errors come with
  // the frames that need them.
  int s = open_bsl_file(header.c_str(), "read");
  ASSERT_GE(s, 0) << last_error();
  float data[8];
  int status = -1;
  bsl_read_frame(s, 1, 2, bslwrite_host_order(), data, 8, &status);
  EXPECT_EQ(status, 0) << last_error();
  // A frame is 4 * 2 * 4 = 32 bytes, so frame 3 needs the bytes 64 to 95, but the file was cut to
  // 64 + 16 = 80. Frame 2 ends at 64 and is still read in full.
  bsl_read_frame(s, 1, 3, bslwrite_host_order(), data, 8, &status);
  EXPECT_EQ(status, 100);
  EXPECT_NE(last_error().find("F00001.BSL"), std::string::npos) << last_error();
  EXPECT_NE(last_error().find("has 80 bytes"), std::string::npos) << last_error();
  bsl_read_frame(s, 2, 1, bslwrite_host_order(), data, 8, &status);
  EXPECT_EQ(status, 100);
  EXPECT_NE(last_error().find("F00002.BSL"), std::string::npos) << last_error();
  bsl_read_frame(s, 3, 1, bslwrite_host_order(), data, 8, &status);
  EXPECT_EQ(status, 0) << last_error();
  // Index 2 is the last pixel of the 3 x 1 frame, so a correct value shows that the file with the
  // trailing full stop was read to its end.
  EXPECT_EQ(data[2], bslwrite_pixel_value(3, 1, 2, 0, 3));
  close_bsl_file(s);
}

TEST_F(BslTemp, FramesBeyondFourGiB) {
  // 1024 x 1024 floats = 4 MiB per frame; frame 1100 starts at 4.29 GiB.
  BslWriteSet set;
  set.memories = {frames_memory(1024, 1024, 1100)};
  // The file has its full length but mostly consists of a hole, so the test does not need more
  // than 4 GiB of disk space.
  set.memories[0].sparse = true;
  std::string header = make("G00000.BSL", set);
  int s = open_bsl_file(header.c_str(), "read");
  ASSERT_GE(s, 0) << last_error();
  const BslDataSpec *spec = read_bsl_data_spec(s, 1, 1100);
  ASSERT_NE(spec, nullptr);
  // The position is 4609540096, above 2^32 = 4294967296: an offset kept in 32 bits would wrap and
  // read another frame. The ull suffix keeps the product itself in 64 bits.
  EXPECT_EQ(spec->BinaryFilePos, 1099ull * 4194304ull);
  std::vector<float> data(1024 * 1024);
  int status = -1;
  bsl_read_frame(s, 1, 1100, bslwrite_host_order(), data.data(), data.size(), &status);
  ASSERT_EQ(status, 0) << last_error();
  EXPECT_EQ(data[0], bslwrite_pixel_value(1, 1100, 0, 0, 1024));
  // The first and the last pixel together show that the read began at the right place and went on
  // to the end of the frame.
  EXPECT_EQ(data[1024 * 1024 - 1], bslwrite_pixel_value(1, 1100, 1023, 1023, 1024));
  bsl_read_frame(s, 1, 1099, bslwrite_host_order(), data.data(), data.size(), &status);
  ASSERT_EQ(status, 0) << last_error();
  EXPECT_EQ(data[5], 0.0f); // a hole of the sparse file
  close_bsl_file(s);
}

TEST_F(BslTemp, BslmakeCommandLine) {
  struct Run {
    std::string args;
    int exit;
  };
  std::string bin = std::string(HM2VORN_BIN_DIR) + "/bslmake";
  std::string header = path("C00000.CMD");
  // The first run writes the set; the other four must fail with exit status 1. The set is read
  // only after all of them, so it also has to survive the failing runs that name the same header.
  const Run runs[] = {
      {"--frames 5x4x3 --scaler 2 --timing 4 --order high --crlf --title Hello " + header,
       0},
      {"--frames 5x4 " + header, 1},
      {"--order middle " + header, 1},
      {"--bogus " + header, 1},
      {"", 1},
  };
  for (const Run &r : runs) {
    SCOPED_TRACE(r.args);
    std::string cmd = bin + " " + r.args + " >/dev/null 2>&1";
    int rc = std::system(cmd.c_str());
    // The status from system has to be unpacked: WEXITSTATUS means something only if the command
    // ended by exiting and not by a signal.
    ASSERT_TRUE(WIFEXITED(rc));
    EXPECT_EQ(WEXITSTATUS(rc), r.exit);
  }
  int s = open_bsl_file(header.c_str(), "read");
  ASSERT_GE(s, 0) << last_error();
  const char *title = nullptr;
  read_bsl_file_headers(s, &title, nullptr);
  EXPECT_STREQ(title, "Hello");
  BslWriteSet set;
  // The memories that the first command line asks for: --frames 5x4x3 gives 5 x 4 pixels in 3
  // frames, --scaler 2 gives two values for each of the 3 frames, --timing 4 gives four.
  set.memories = {frames_memory(5, 4, 3), bslwrite_value_memory(2, 3, false),
                  bslwrite_value_memory(4, 3, true)};
  expect_formula_frames(s, set, BOrderHighByteFirst);
  // Memory 3 holds 4 values for each of 3 frames, 12 in all, in rows of 3 with one column per
  // frame. Index 3 * 3 + 2 = 11 is therefore the last row, third column.
  std::vector<float> timing(12);
  int status = -1;
  bsl_read_frame(s, 3, 1, BOrderHighByteFirst, timing.data(), timing.size(), &status);
  ASSERT_EQ(status, 0);
  EXPECT_EQ(timing[3 * 3 + 2], 1.5f); // row 3 (exposure time) of frame 3
  close_bsl_file(s);
}

// ---- Real data sets written by other programs ------------------------------

struct RealMemory {
  long dim_1, dim_2, frames;
  const char *file;
  // False when the header names a data file that the samples do not contain; reading it must then
  // fail with the file's name in the message.
  bool present;
};

// What one sample set must give. The byte order is listed because bsl_read_frame takes it from its
// caller. The file names come from the header and need not follow the memory number: memory 2 of
// a05000.619 is A05003.619.
struct RealSet {
  const char *header;
  const char *title;
  int order;
  std::vector<RealMemory> memories;
};

// The real sample sets, as their files hold them (SOURCES.md beside them).
const RealSet kRealSets[] = {
    {"C00000.SAD", "", BOrderHighByteFirst, {{512, 1024, 1, "C00001.SAD", true}}},
    {"S16000.SIV", "", BOrderHighByteFirst, {{1024, 90, 1, "S16001.SIV", true}}},
    {"B00000.APS",
     "",
     BOrderLowByteFirst,
     {{537, 1, 1, "B00001.APS", true}, {537, 1, 1, "B00002.APS", true}}},
    {"a05000.619",
     "Created from da.server on Thursday 19/6/2003 at 12:33:5",
     BOrderLowByteFirst,
     {{1, 1, 1, "A05001.619", true},
      {4096, 1, 1, "A05003.619", true},
      {1, 4, 1, "A05004.619", false}}},
    {"X25000.L2D",
     "",
     BOrderLowByteFirst,
     {{100, 100, 1, "X25001.L2D", true},
      {100, 2, 1, "X25002.L2D", true},
      {100, 100, 1, "X25003.L2D", true}}},
};

TEST(BslRealSets, EveryFrameMatchesTheRawBytes) {
  REQUIRE_SAMPLES(dir);
  for (const RealSet &set : kRealSets) {
    SCOPED_TRACE(set.header);
    int s = open_bsl_file((dir + "/" + set.header).c_str(), "read");
    ASSERT_GE(s, 0) << last_error();
    const char *title = nullptr, *subtitle = nullptr;
    ASSERT_EQ(read_bsl_file_headers(s, &title, &subtitle), 0);
    EXPECT_STREQ(title, set.title);
    EXPECT_STREQ(subtitle, "");
    long lo = 0, hi = 0;
    ASSERT_EQ(bsl_memory_range(s, &lo, &hi), 0);
    EXPECT_EQ(lo, 1);
    EXPECT_EQ(hi, static_cast<long>(set.memories.size()));
    for (size_t k = 0; k < set.memories.size(); ++k) {
      const RealMemory &m = set.memories[k];
      long mem = static_cast<long>(k + 1);
      SCOPED_TRACE(m.file);
      long d1 = 0, d2 = 0, frames = 0;
      const char *name = nullptr;
      // The sizes and the name come from the header, so they are checked for a memory without its
      // data file as well.
      ASSERT_EQ(bsl_memory_info(s, mem, &d1, &d2, &frames, &name), 0);
      EXPECT_EQ(d1, m.dim_1);
      EXPECT_EQ(d2, m.dim_2);
      EXPECT_EQ(frames, m.frames);
      EXPECT_STREQ(name, m.file);
      size_t n = static_cast<size_t>(m.dim_1 * m.dim_2);
      for (long f = 1; f <= m.frames; ++f) {
        if (!m.present) {
          std::vector<float> data(n);
          // Here the status starts at 0, since the call is expected to fail and has to set 100
          // itself.
          int status = 0;
          bsl_read_frame(s, mem, f, set.order, data.data(), n, &status);
          EXPECT_EQ(status, 100);
          EXPECT_NE(last_error().find(m.file), std::string::npos) << last_error();
          continue;
        }
        // The same frame is read past the library: frame f starts after f - 1 frames of n floats
        // with 4 bytes each.
        std::vector<unsigned char> raw =
            file_bytes(dir + "/" + m.file, static_cast<uint64_t>(f - 1) * n * 4, n * 4);
        std::vector<uint32_t> want = decode_words(raw, set.order);
        std::vector<uint32_t> got = read_frame_words(s, mem, f, set.order, n);
        ASSERT_EQ(got, want);
        // The byte order in the table is the right one: all values are
        // ordinary numbers of detector data.
        for (uint32_t w : want) {
          float v;
          // The bits are copied into a float because a cast would convert the integer's value
          // instead.
          memcpy(&v, &w, 4);
          ASSERT_TRUE(std::isfinite(v) && std::fabs(v) < 1e12f) << v;
        }
      }
    }
    close_bsl_file(s);
  }
}

} // namespace

// ---- BSL data sets opened through the data library -------------------------

namespace {

// Returns a header value as text, or "<missing>" when the read fails, so that a key with an empty
// value can be told from a key that is not there. The library's error code goes to perr when the
// caller wants the reason.
std::string header_line(int s, long image, long chain, const char *key,
                        int *perr = nullptr) {
  char value[256] = "";
  int err = 0, status = 0;
  oxa_read_header_line(s, image, chain, key, value, &err, &status);
  if (perr) *perr = err;
  return status == 0 ? std::string(value) : std::string("<missing>");
}

// Collects the output of oxa_dump in memory. keys is a list ended by a null pointer, or null for
// none. The stream is closed before text is used, since only then are the buffer and its length
// final, and the buffer is freed after the copy.
std::string dump(int s, int format, const char *const *keys) {
  char *text = nullptr;
  size_t len = 0;
  FILE *out = open_memstream(&text, &len);
  oxa_dump(out, s, format, nullptr, nullptr, keys);
  fclose(out);
  std::string result(text, len);
  free(text);
  return result;
}

// Reads image f of chain m through the data library as float into a
// buffer of n elements; the status of the read in *pstatus.
std::vector<float> lib_frame(int s, long f, long m, size_t n, int *pstatus,
                             long dims[3] = nullptr) {
  std::vector<float> data(n);
  long dim[3] = {2, 0, 0};
  // pdim and pdata point at storage of this function, and size gives its length in bytes, so the
  // frame arrives in data without an allocation to free. On a failed read data is still returned,
  // so callers must look at *pstatus first.
  long *pdim = dim;
  void *pdata = data.data();
  size_t size = n * sizeof(float);
  int err = 0;
  oxa_read_data(s, f, m, &pdim, &size, &pdata, MFloat, &err, pstatus);
  // dims receives the whole array: the number of dimensions first, then the two sizes.
  if (dims) std::copy(dim, dim + 3, dims);
  return data;
}

// For tests that go through the data library. The byte order setting belongs to no single stream
// and would carry over into the next test, so it is put back to 0. The library's own data is
// released before the base class deletes the files.
class BslStream : public BslTemp {
protected:
  void TearDown() override {
    oxa_set_bsl_input_byteorder(0);
    oxa_free_data_file();
    BslTemp::TearDown();
  }
};

TEST_F(BslStream, MemoriesAreChainsFramesAreImages) {
  BslWriteSet set;
  set.title = "  the title ";
  set.subtitle = "the subtitle";
  set.memories = {frames_memory(512, 512, 10), frames_memory(512, 1, 10)};
  set.memories[0].no_file = set.memories[1].no_file = true; // headers only
  std::string header = make("X25000.L2D", set);
  int err = 0, status = 0;
  int s = oxa_open_data_file(header.c_str(), "read", &err, &status);
  ASSERT_GE(s, 0) << err;
  EXPECT_EQ(status, 0);
  // The image number is the frame and the chain number is the memory. The headers are found
  // although neither data file exists.
  for (long f = 1; f <= 10; ++f) {
    EXPECT_EQ(oxa_test_header(s, f, 1, &err, &status), 1) << f;
    EXPECT_EQ(oxa_test_header(s, f, 2, &err, &status), 1) << f;
  }
  // One image past the last frame and one chain past the last memory do not exist.
  EXPECT_EQ(oxa_test_header(s, 11, 1, &err, &status), 0);
  EXPECT_EQ(oxa_test_header(s, 1, 3, &err, &status), 0);
  EXPECT_EQ(header_line(s, 3, 1, "Title"), "the title");
  EXPECT_EQ(header_line(s, 7, 2, "SubTitle"), "the subtitle");
  EXPECT_EQ(header_line(s, 3, 1, "Dim_1"), "512");
  EXPECT_EQ(header_line(s, 3, 1, "Dim_2"), "512");
  EXPECT_EQ(header_line(s, 10, 2, "Dim_2"), "1");
  EXPECT_EQ(header_line(s, 1, 1, "DataType"), "FloatValue");
  EXPECT_EQ(header_line(s, 1, 1, "Compression"), "None");
  EXPECT_EQ(header_line(s, 1, 1, "ByteOrder"), oxa_byteorder2string(oxa_byteorder()));
  // The key is absent from the stream's header although BslDataSpec has a raster configuration;
  // the error code shows that the key was not found, as opposed to another failure.
  EXPECT_EQ(header_line(s, 1, 1, "DataRasterConfiguration", &err), "<missing>");
  EXPECT_EQ(err, CouldNotFindSymbol);
  const std::string chains = dump(s, 101, nullptr);
  // The first chain has a name without a number, and the second gets the suffix .2. Each line
  // lists the ten images of one memory.
  EXPECT_EQ(chains, header + "\tImage.Psd\t1\t2\t3\t4\t5\t6\t7\t8\t9\t10\r\n" + header +
                        "\tImage.Psd.2\t1\t2\t3\t4\t5\t6\t7\t8\t9\t10\r\n");
  // The stream is read-only: found for "read", incompatible with "old".
  EXPECT_EQ(oxa_search_stream(header.c_str(), "read", &err, &status), s);
  EXPECT_EQ(status, 0);
  // The search still returns the stream when the modes do not fit, so the conflict shows only in
  // err.
  EXPECT_EQ(oxa_search_stream(header.c_str(), "old", &err, &status), s);
  EXPECT_EQ(err, IncompatibleOpeningModes);
  oxa_close_data_file(s, &err, &status);
  EXPECT_EQ(status, 0);
}

TEST_F(BslStream, InputByteOrderSetting) {
  BslWriteSet set;
  set.memories = {frames_memory(2, 2, 1)};
  std::string header = make("B00000.BSL", set);
  // Setting 0 stands for the byte order of the host, so the expected name is asked from the
  // library instead of being written down.
  const struct {
    int setting;
    const char *name;
  } cases[] = {{0, oxa_byteorder2string(oxa_byteorder())},
               {BOrderLowByteFirst, "LowByteFirst"},
               {BOrderHighByteFirst, "HighByteFirst"}};
  for (const auto &c : cases) {
    // The setting is made before the open, because the header values of the stream are checked
    // against it.
    oxa_set_bsl_input_byteorder(c.setting);
    int err = 0, status = 0;
    int s = oxa_open_data_file(header.c_str(), "old", &err, &status);
    ASSERT_GE(s, 0);
    EXPECT_EQ(header_line(s, 1, 1, "ByteOrder"), c.name) << c.setting;
    oxa_close_data_file(s, &err, &status);
  }
}

TEST_F(BslStream, TwelveMemoriesAndLastLineWithoutBreak) {
  BslWriteSet set;
  set.final_newline = false;
  // The width equals the memory number, so a Dim_1 value tells which memory a chain was really
  // read from.
  for (long k = 1; k <= 12; ++k)
    set.memories.push_back(frames_memory(k, 1, 2));
  for (auto &m : set.memories)
    m.no_file = true;
  std::string header = make("T00000.SET", set);
  int err = 0, status = 0;
  int s = oxa_open_data_file(header.c_str(), "read", &err, &status);
  ASSERT_GE(s, 0) << err;
  EXPECT_EQ(header_line(s, 2, 2, "Dim_1"), "2");
  EXPECT_EQ(header_line(s, 2, 10, "Dim_1"), "10");
  EXPECT_EQ(header_line(s, 1, 12, "Dim_1"), "12"); // the line without break
  const char *dim[] = {"Dim_1", nullptr};
  std::string chains = dump(s, 1, dim);
  // The tabs around the chain name keep Image.Psd.1 from matching inside Image.Psd.10, and the
  // last column is the memory's width, 10 for chain 10 and 2 for chain 2.
  EXPECT_NE(chains.find("\tImage.Psd.10\t2\t10\r\n"), std::string::npos) << chains;
  EXPECT_NE(chains.find("\tImage.Psd.2\t2\t2\r\n"), std::string::npos) << chains;
  oxa_close_data_file(s, &err, &status);
}

TEST_F(BslStream, BadHeadersAndModes) {
  const struct {
    const char *text;
    const char *mode;
    int error;
  } cases[] = {
      {"t\ns\n 2 1 1 0 0 0 0 0 0\nM1\n", "read", CannotOpenAsBslFile},
      {"t\ns\n 2 1 1 0 0 0 0 0 0\nM1\n", "old", CannotOpenAsBslFile},
      {"t\ns\n 2 1 -1 0 0 0 0 0 0 0\nM1\n", "read", CannotOpenAsBslFile},
      {"just one line", "read", CannotOpenAsBslFile},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.text);
    std::string header = write_text("bad.hdr", c.text);
    int err = 0, status = 0;
    testing::internal::CaptureStderr();
    EXPECT_EQ(oxa_open_data_file(header.c_str(), c.mode, &err, &status), -1);
    std::string message = testing::internal::GetCapturedStderr();
    EXPECT_EQ(status, status_error);
    EXPECT_EQ(err, c.error);
    // the error code carries the failure; the reason is kept for the caller
    EXPECT_EQ(message, "");
    char reason[512];
    EXPECT_NE(std::string(bsl_error_message(reason, sizeof reason)).find("bad.hdr"),
              std::string::npos)
        << reason;
    // A failed open must not leave the file registered, or a later search would return a stream
    // that cannot be used.
    EXPECT_EQ(oxa_search_stream(header.c_str(), "read", &err, &status), -1);
  }
  // A device (an endless stream of NUL bytes) is no data file: the open
  // returns at once.  A directory is no data file in any mode.
  const struct {
    std::string name;
    const char *mode;
    int error;
  } special[] = {
      // clang-format off
      {"/dev/zero", "read", CouldNotOpenFile},
      {"/dev/zero", "old", CouldNotOpenFile},
      {dir_, "read", CouldNotOpenFile},
      {dir_, "old", CouldNotOpenFile},
      {dir_, "any", CouldNotOpenFile},
      {dir_, "new", CouldNotOpenFile},
      // clang-format on
  };
  for (const auto &c : special) {
    SCOPED_TRACE(c.name + " " + c.mode);
    int err = 0, status = 0;
    testing::internal::CaptureStderr();
    EXPECT_EQ(oxa_open_data_file(c.name.c_str(), c.mode, &err, &status), -1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(status, status_error);
    EXPECT_EQ(err, c.error);
  }
  // Mode "any" treats the header file as an OXA file: it fails and leaves
  // the file as it was.
  BslWriteSet set;
  set.memories = {frames_memory(2, 2, 1)};
  std::string header = make("A00000.BSL", set);
  // The size is taken before the open, so that a header extended or emptied by mode "any" would
  // show. open_bsl_file itself accepts this mode; the refusal belongs to the data library.
  uintmax_t size = fs::file_size(header);
  int err = 0, status = 0;
  testing::internal::CaptureStderr();
  EXPECT_EQ(oxa_open_data_file(header.c_str(), "any", &err, &status), -1);
  // Messages are allowed here: the capture only keeps them out of the test output.
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(status, status_error);
  EXPECT_EQ(fs::file_size(header), size);
  // No stream was left in use: all 20 can still be opened.
  std::vector<int> streams;
  // The failed opens above would each have used up a stream if they did not give it back, and the
  // loop would then stop before 20. Opening one more must report that none is left.
  for (int i = 0; i < 20; ++i) {
    int s = oxa_open_data_file(header.c_str(), "read", &err, &status);
    ASSERT_GE(s, 0) << i;
    streams.push_back(s);
  }
  EXPECT_EQ(oxa_open_data_file(header.c_str(), "read", &err, &status), -1);
  EXPECT_EQ(err, NoMoreStreamsAvailable);
  for (int s : streams)
    oxa_close_data_file(s, &err, &status);
}

TEST_F(BslStream, RealSetsOpenAsStreams) {
  REQUIRE_SAMPLES(dir);
  for (const RealSet &set : kRealSets) {
    SCOPED_TRACE(set.header);
    int err = 0, status = 0;
    int s = oxa_open_data_file((dir + "/" + set.header).c_str(), "read", &err, &status);
    ASSERT_GE(s, 0) << err;
    // For most sets the title is empty, which still has to be a key with an empty value:
    // "<missing>" would not match.
    EXPECT_EQ(header_line(s, 1, 1, "Title"), set.title);
    // Memories without a data file are included, as the sizes come from the header alone.
    for (size_t k = 0; k < set.memories.size(); ++k) {
      long chain = static_cast<long>(k + 1);
      EXPECT_EQ(header_line(s, 1, chain, "Dim_1"), std::to_string(set.memories[k].dim_1));
      EXPECT_EQ(header_line(s, 1, chain, "Dim_2"), std::to_string(set.memories[k].dim_2));
    }
    EXPECT_EQ(
        oxa_test_header(s, 1, static_cast<long>(set.memories.size() + 1), &err, &status),
        0);
    oxa_close_data_file(s, &err, &status);
  }
}

} // namespace

namespace {

TEST_F(BslStream, FramesReadThroughTheLibrary) {
  for (int order : {BOrderLowByteFirst, BOrderHighByteFirst}) {
    SCOPED_TRACE(order);
    BslWriteSet set;
    set.byte_order = order;
    set.memories = {frames_memory(64, 32, 5), frames_memory(64, 1, 5),
                    bslwrite_value_memory(4, 5, true)};
    std::string header = make("R00000.BSL", set);
    // The order has to match the one the set was written with; the fixture's TearDown sets it back
    // to 0.
    oxa_set_bsl_input_byteorder(order);
    int err = 0, status = 0;
    int s = oxa_open_data_file(header.c_str(), "read", &err, &status);
    ASSERT_GE(s, 0) << err;
    for (long m = 1; m <= 3; ++m) {
      const BslWriteMemory &mem = set.memories[static_cast<size_t>(m - 1)];
      size_t n = static_cast<size_t>(mem.dim_1 * mem.dim_2);
      for (long f = mem.frames; f >= 1; --f) { // out of order on purpose
        long dims[3];
        // The dimensions are returned by the library and checked separately, so a frame with the
        // right values but swapped sizes is still noticed.
        std::vector<float> got = lib_frame(s, f, m, n, &status, dims);
        ASSERT_EQ(status, 0) << "memory " << m << " frame " << f;
        EXPECT_EQ(dims[1], mem.dim_1);
        EXPECT_EQ(dims[2], mem.dim_2);
        for (size_t i = 0; i < n; ++i) {
          long i1 = static_cast<long>(i) % mem.dim_1,
               i2 = static_cast<long>(i) / mem.dim_1;
          // The two memories from frames_memory follow the formula, while the value memory is
          // compared with its own list, indexed by pixel.
          float want = mem.values.empty() ? bslwrite_pixel_value(m, f, i1, i2, mem.dim_1)
                                          : mem.values[i];
          ASSERT_EQ(got[i], want) << "memory " << m << " frame " << f << " index " << i;
        }
      }
    }
    oxa_close_data_file(s, &err, &status);
  }
}

TEST_F(BslStream, MissingAndShortMemoryFiles) {
  BslWriteSet set;
  set.memories = {frames_memory(4, 2, 3), frames_memory(4, 2, 1)};
  set.memories[1].no_file = true;
  std::string header = make("F00000.BSL", set);
  fs::resize_file(path("F00001.BSL"), 4 * 2 * 4 * 2 + 16);
  int err = 0, status = 0;
  int s = oxa_open_data_file(header.c_str(), "read", &err, &status);
  ASSERT_GE(s, 0);
  // The library prints the reason for a failed read on stderr. The capture spans all three reads,
  // so messages holds whatever they printed together.
  testing::internal::CaptureStderr();
  lib_frame(s, 2, 1, 8, &status);
  EXPECT_EQ(status, 0);
  lib_frame(s, 3, 1, 8, &status); // cut in half
  EXPECT_EQ(status, status_error);
  lib_frame(s, 1, 2, 8, &status); // no file
  EXPECT_EQ(status, status_error);
  std::string messages = testing::internal::GetCapturedStderr();
  EXPECT_NE(messages.find("F00002.BSL"), std::string::npos) << messages;
  // The stream stays usable after the failures.
  std::vector<float> got = lib_frame(s, 1, 1, 8, &status);
  EXPECT_EQ(status, 0);
  // Index 5 in a frame of width 4 is pixel (1, 1).
  EXPECT_EQ(got[5], bslwrite_pixel_value(1, 1, 1, 1, 4));
  oxa_close_data_file(s, &err, &status);
}

TEST_F(BslStream, FrameBeyondFourGiB) {
  BslWriteSet set;
  set.memories = {frames_memory(1024, 1024, 1100)};
  set.memories[0].sparse = true;
  std::string header = make("G00000.BSL", set);
  int err = 0, status = 0;
  int s = oxa_open_data_file(header.c_str(), "read", &err, &status);
  ASSERT_GE(s, 0);
  // Frame 1100 begins at 1099 * 4194304 = 4609540096 bytes, so the offset has to stay 64 bits wide
  // through the data library too, not only in the BSL reader.
  std::vector<float> got = lib_frame(s, 1100, 1, 1024 * 1024, &status);
  ASSERT_EQ(status, 0);
  EXPECT_EQ(got[0], bslwrite_pixel_value(1, 1100, 0, 0, 1024));
  EXPECT_EQ(got[1024 * 1024 - 1], bslwrite_pixel_value(1, 1100, 1023, 1023, 1024));
  oxa_close_data_file(s, &err, &status);
}

TEST_F(BslStream, RealSetsReadEveryFrame) {
  REQUIRE_SAMPLES(dir);
  for (const RealSet &set : kRealSets) {
    SCOPED_TRACE(set.header);
    // The sample sets differ in byte order, so it is set anew before each open.
    oxa_set_bsl_input_byteorder(set.order);
    int err = 0, status = 0;
    int s = oxa_open_data_file((dir + "/" + set.header).c_str(), "read", &err, &status);
    ASSERT_GE(s, 0) << err;
    for (size_t k = 0; k < set.memories.size(); ++k) {
      const RealMemory &m = set.memories[k];
      long chain = static_cast<long>(k + 1);
      size_t n = static_cast<size_t>(m.dim_1 * m.dim_2);
      for (long f = 1; f <= m.frames; ++f) {
        // Captured for each frame separately, so a message can be matched with the file that
        // caused it and shown if the read fails.
        testing::internal::CaptureStderr();
        std::vector<float> got = lib_frame(s, f, chain, n, &status);
        std::string messages = testing::internal::GetCapturedStderr();
        if (!m.present) {
          EXPECT_EQ(status, status_error);
          EXPECT_NE(messages.find(m.file), std::string::npos) << messages;
          continue;
        }
        ASSERT_EQ(status, 0) << messages;
        std::vector<uint32_t> want = decode_words(
            file_bytes(dir + "/" + m.file, static_cast<uint64_t>(f - 1) * n * 4, n * 4),
            set.order);
        std::vector<uint32_t> words(n);
        // Comparing the bit patterns proves that the library passes the floats on unchanged, apart
        // from putting their bytes into host order.
        memcpy(words.data(), got.data(), n * 4);
        ASSERT_EQ(words, want) << m.file;
      }
    }
    oxa_close_data_file(s, &err, &status);
  }
}

} // namespace
