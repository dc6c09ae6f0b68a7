// oxaio_ahead_test.cpp: reading the frames of a BSL set with the next one
// named (oxa_read_ahead) and read ahead into the buffer lent for it: every
// read gives the frame asked for, whatever was named; a file changed, cut
// short or replaced after the read ahead is read again; nothing is read
// ahead without a helper in the thread budget.
// SPDX-License-Identifier: MIT
#include "oxapack/oxaio.h"
#include "oxapack/cmpr.h"
#include "oxapack/oxaio_data_int.h"
#include "oxapack/threads.h"
#include "tests/test_util.h"
#include "tools/bslwrite.h"

#include <fcntl.h>
#include <sched.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

// Frames of 1 MiB: large enough to be read ahead.
const long kDim1 = 512, kDim2 = 512, kFrames = 5;
const size_t kFrameBytes = kDim1 * kDim2 * sizeof(float);

int other_order() {
  return oxa_byteorder() == BOrderLowByteFirst ? BOrderHighByteFirst : BOrderLowByteFirst;
}

class OxaReadAhead : public testing::Test {
protected:
  void TearDown() override {
    oxa_set_bsl_input_byteorder(0);
    threads_set_limit(0);
  }

  // Writes the set A00000.BSL (one frame memory, in byte order `order`)
  // and opens it as a stream of the data library.
  int open_set(int order) {
    BslWriteSet set;
    set.byte_order = order;
    BslWriteMemory m;
    m.dim_1 = kDim1;
    m.dim_2 = kDim2;
    m.frames = kFrames;
    set.memories = {m};
    std::string error;
    EXPECT_TRUE(bslwrite_set(header(), set, &error)) << error;
    oxa_set_bsl_input_byteorder(order);
    int err = 0, status = 0;
    int stream = oxa_open_data_file(header().c_str(), "read", &err, &status);
    EXPECT_EQ(status, 0) << err;
    return stream;
  }

  std::string header() const { return scratch_.path("A00000.BSL"); }
  std::string data_file() const { return scratch_.path("A00001.BSL"); }

  // Names frame f as the next one, to be read into buf; 1 when it is being
  // read ahead.
  static int name(int stream, long f, std::vector<float> &buf) {
    int err = 0, status = 0;
    int r = oxa_read_ahead(stream, f, 1, buf.data(), buf.size() * sizeof(float), &err,
                           &status);
    EXPECT_EQ(status, 0) << err;
    return r;
  }

  // Reads frame f into buf; the status.
  static int read_frame(int stream, long f, std::vector<float> &buf) {
    void *p = buf.data();
    size_t size = buf.size() * sizeof(float);
    int err = 0, status = 0;
    oxa_read_data(stream, f, 1, nullptr, &size, &p, MFloat, &err, &status);
    EXPECT_EQ(p, static_cast<void *>(buf.data()));
    return status;
  }

  // The number of pixels of frame f that differ from what bslwrite wrote.
  static long wrong_pixels(const std::vector<float> &v, long f) {
    long wrong = 0;
    for (long i = 0; i < kDim1 * kDim2; i++)
      if (v[i] != bslwrite_pixel_value(1, f, i % kDim1, i / kDim1, kDim1)) wrong++;
    return wrong;
  }

  static void close(int stream) {
    int err = 0, status = 0;
    oxa_close_data_file(stream, &err, &status);
  }

  testutil::ScratchDir scratch_;
};

// Each row: the frames named and read in turn; every read gives its frame,
// in either byte order, whether it was named, named with another buffer,
// or another frame was named.
TEST_F(OxaReadAhead, EveryReadGivesTheFrameAskedFor) {
  struct Step {
    long named; // 0: none named before the read
    long read;
    bool same_buffer; // the frame is read into the buffer lent for it
  };
  struct Case {
    const char *what;
    std::vector<Step> steps;
  } cases[] = {
      {"forwards, each named", {{1, 1, true}, {2, 2, true}, {3, 3, true}}},
      {"nothing named", {{0, 2, true}, {0, 5, true}}},
      {"another frame named", {{2, 3, true}, {4, 1, true}}},
      {"named, read into another buffer", {{2, 2, false}, {3, 3, false}}},
      {"backwards", {{5, 5, true}, {4, 4, true}, {3, 3, true}}},
  };
  for (int order : {oxa_byteorder(), other_order()}) {
    int stream = open_set(order);
    ASSERT_GE(stream, 0);
    for (const Case &c : cases) {
      SCOPED_TRACE(std::string(c.what) +
                   (order == oxa_byteorder() ? ", host order" : ", swapped"));
      std::vector<float> lent(kDim1 * kDim2), other(kDim1 * kDim2);
      for (const Step &s : c.steps) {
        if (s.named) {
          EXPECT_EQ(name(stream, s.named, lent), 1);
        }
        std::vector<float> &into = s.same_buffer ? lent : other;
        ASSERT_EQ(read_frame(stream, s.read, into), 0) << "frame " << s.read;
        EXPECT_EQ(wrong_pixels(into, s.read), 0) << "frame " << s.read;
      }
    }
    close(stream);
  }
}

// What is read ahead is only taken when the file is the same and
// unchanged: a frame rewritten, cut off or replaced by another file after
// its read ahead was done is read again (or fails, when it is gone), never
// handed over as it was.
TEST_F(OxaReadAhead, AChangedFileIsReadAgain) {
  struct Case {
    const char *what;
    void (*change)(const std::string &data_file);
    bool readable; // the frame is still in the file
    float first;   // its first pixel then
  } cases[] = {
      {"rewritten in place",
       [](const std::string &file) {
         std::vector<float> replaced(kDim1 * kDim2, -7.0f);
         int fd = open(file.c_str(), O_WRONLY);
         ASSERT_GE(fd, 0);
         ASSERT_EQ(pwrite(fd, replaced.data(), kFrameBytes, kFrameBytes),
                   static_cast<ssize_t>(kFrameBytes));
         ::close(fd);
       },
       true, -7.0f},
      {"replaced by another file",
       [](const std::string &file) {
         std::vector<float> frames(kFrames * kDim1 * kDim2, 3.0f);
         std::string other = file + ".new";
         FILE *f = std::fopen(other.c_str(), "wb");
         ASSERT_NE(f, nullptr);
         ASSERT_EQ(std::fwrite(frames.data(), sizeof(float), frames.size(), f),
                   frames.size());
         std::fclose(f);
         ASSERT_EQ(std::rename(other.c_str(), file.c_str()), 0);
       },
       true, 3.0f},
      {"cut off",
       [](const std::string &file) {
         ASSERT_EQ(truncate(file.c_str(), kFrameBytes + kFrameBytes / 2), 0);
       },
       false, 0.0f},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    int stream = open_set(oxa_byteorder());
    ASSERT_GE(stream, 0);
    // an old modification time, so that any change gives another one,
    // whatever the resolution of the file system's clock
    const struct timespec old[2] = {{1000000000, 0}, {1000000000, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, data_file().c_str(), old, 0), 0);
    std::vector<float> buf(kDim1 * kDim2);
    ASSERT_EQ(name(stream, 2, buf), 1);
    ASSERT_TRUE(oxaio::read_ahead_wait()); // frame 2 as it was is in buf now
    EXPECT_EQ(wrong_pixels(buf, 2), 0);
    c.change(data_file());
    testing::internal::CaptureStderr();
    int status = read_frame(stream, 2, buf);
    testing::internal::GetCapturedStderr();
    if (c.readable) {
      ASSERT_EQ(status, 0);
      EXPECT_EQ(buf[0], c.first);
      EXPECT_EQ(buf[kDim1 * kDim2 - 1], c.first);
    } else {
      EXPECT_NE(status, 0);
    }
    close(stream);
  }
}

// Without a helper in the budget nothing is read ahead: the frame is read
// when it is asked for.  Too small a buffer, or a small frame, is not lent.
TEST_F(OxaReadAhead, NothingIsReadAheadWithoutAHelper) {
  int stream = open_set(other_order());
  ASSERT_GE(stream, 0);
  std::vector<float> buf(kDim1 * kDim2), small(kDim1 * kDim2 - 1);
  threads_set_limit(1);
  EXPECT_EQ(name(stream, 2, buf), 0);
  ASSERT_EQ(read_frame(stream, 2, buf), 0);
  EXPECT_EQ(wrong_pixels(buf, 2), 0);
  threads_set_limit(0);
  if (threads_budget() < 2) GTEST_SKIP() << "a single CPU";
  EXPECT_EQ(name(stream, 3, small), 0);
  EXPECT_EQ(name(stream, 3, buf), 1);
  ASSERT_EQ(read_frame(stream, 3, buf), 0);
  EXPECT_EQ(wrong_pixels(buf, 3), 0);
  close(stream);
}

// A compressed write waits for a read ahead in progress, so that its
// deflating has every helper of the budget: on two CPUs the section is
// deflated by two threads, read ahead or not.
TEST_F(OxaReadAhead, CompressionGetsTheHelperBack) {
  cpu_set_t saved, two;
  ASSERT_EQ(sched_getaffinity(0, sizeof saved, &saved), 0);
  CPU_ZERO(&two);
  for (int c = 0, k = 0; c < CPU_SETSIZE && k < 2; c++)
    if (CPU_ISSET(c, &saved)) {
      CPU_SET(c, &two);
      k++;
    }
  if (CPU_COUNT(&two) < 2) GTEST_SKIP() << "a single CPU";
  ASSERT_EQ(sched_setaffinity(0, sizeof two, &two), 0);
  int stream = open_set(other_order());
  ASSERT_GE(stream, 0);
  int err = 0, status = 0;
  int out = oxa_open_data_file(scratch_.path("gz.oxa").c_str(), "new", &err, &status);
  ASSERT_GE(out, 0);
  std::vector<float> buf(kDim1 * kDim2), frame(kDim1 * kDim2);
  for (size_t i = 0; i < frame.size(); i++)
    frame[i] = static_cast<float>((i * 2654435761u) % 1000);
  const long dim[] = {2, kDim1, kDim2};
  std::string traces;
  for (long f = 1; f <= 3; f++) {
    ASSERT_EQ(name(stream, f, buf), 1);
    oxa_set_datacompression(DCompressionGzip);
    cmpr_debug(1);
    testing::internal::CaptureStdout();
    EXPECT_TRUE(oxa_write_data(out, f, 1, dim, frame.data(), MFloat, &err, &status));
    traces += testing::internal::GetCapturedStdout();
    cmpr_debug(0);
    oxa_set_datacompression(0);
    ASSERT_EQ(read_frame(stream, f, buf), 0);
    EXPECT_EQ(wrong_pixels(buf, f), 0);
  }
  close(out);
  close(stream);
  sched_setaffinity(0, sizeof saved, &saved);
  EXPECT_EQ(traces.find(" 1 threads"), std::string::npos) << traces;
  EXPECT_NE(traces.find(" 2 threads"), std::string::npos) << traces;
}

// Closing the stream ends the loan: the buffer is the caller's again, to
// free (AddressSanitizer catches a helper still writing into it).
TEST_F(OxaReadAhead, ClosingTheStreamEndsTheLoan) {
  int stream = open_set(other_order());
  ASSERT_GE(stream, 0);
  std::vector<float> *buf = new std::vector<float>(kDim1 * kDim2);
  name(stream, 4, *buf);
  close(stream);
  delete buf;
  stream = oxa_open_data_file(header().c_str(), "read", nullptr, nullptr);
  ASSERT_GE(stream, 0);
  std::vector<float> again(kDim1 * kDim2);
  ASSERT_EQ(read_frame(stream, 4, again), 0);
  EXPECT_EQ(wrong_pixels(again, 4), 0);
  close(stream);
}

} // namespace
