// oxaio_ahead_test.cpp: reading the frames of a BSL set with
// oxa_read_data_ahead, which reads the next large frame ahead and hands it
// over by exchanging buffers: every read gives the frame asked for, in any
// order, and a file changed or cut short after a read ahead is read again.
// SPDX-License-Identifier: MIT
#include "oxapack/oxaio.h"
#include "tests/test_util.h"
#include "tools/bslwrite.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

// Frames of 1 MiB: large enough to be read ahead.
const long kDim1 = 512, kDim2 = 512, kFrames = 5;
const size_t kFrameBytes = kDim1 * kDim2 * sizeof(float);

// A buffer from malloc that reads may exchange: freed, whatever it points
// to by then, at the end of the scope.
struct Buffer {
  Buffer() = default;
  Buffer(const Buffer &) = delete;
  Buffer &operator=(const Buffer &) = delete;
  ~Buffer() { std::free(p); }
  void *p = std::malloc(kFrameBytes);
};

int other_order() {
  return oxa_byteorder() == BOrderLowByteFirst ? BOrderHighByteFirst : BOrderLowByteFirst;
}

class OxaReadAhead : public testing::Test {
protected:
  void TearDown() override { oxa_set_bsl_input_byteorder(0); }

  // Writes the set `header` (one frame memory, in byte order `order`) and
  // opens it as a stream of the data library.
  int open_set(int order, const std::string &header = "A00000.BSL") {
    BslWriteSet set;
    set.byte_order = order;
    BslWriteMemory m;
    m.dim_1 = kDim1;
    m.dim_2 = kDim2;
    m.frames = kFrames;
    set.memories = {m};
    std::string error;
    EXPECT_TRUE(bslwrite_set(scratch_.path(header), set, &error)) << error;
    oxa_set_bsl_input_byteorder(order);
    int err = 0, status = 0;
    int stream = oxa_open_data_file(scratch_.path(header).c_str(), "read", &err, &status);
    EXPECT_EQ(status, 0) << err;
    return stream;
  }

  // Opens the set A00000.BSL and reads frame 1 into buf, so that frame 2
  // is read ahead; the stream, or -1.  The data file has an old
  // modification time before that, so that any change to it later gives
  // another one, whatever the resolution of the file system's clock.
  int read_first(int order, Buffer &buf) {
    int stream = open_set(order);
    const struct timespec old[2] = {{1000000000, 0}, {1000000000, 0}};
    if (stream < 0 || !buf.p || utimensat(AT_FDCWD, data_file().c_str(), old, 0) != 0 ||
        read_frame(stream, 1, &buf.p) != 0) {
      ADD_FAILURE() << "cannot read frame 1";
      return -1;
    }
    return stream;
  }

  std::string data_file() const { return scratch_.path("A00001.BSL"); }

  // Reads frame f into *buf (from malloc); the status.
  static int read_frame(int stream, long f, void **buf) {
    size_t size = kFrameBytes;
    int err = 0, status = 0;
    oxa_read_data_ahead(stream, f, 1, nullptr, &size, buf, MFloat, &err, &status);
    EXPECT_EQ(size, kFrameBytes);
    return status;
  }

  // The number of pixels of frame f that differ from what bslwrite wrote.
  static long wrong_pixels(const void *buf, long f) {
    const float *v = static_cast<const float *>(buf);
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

TEST_F(OxaReadAhead, EveryReadGivesTheFrameAskedFor) {
  struct Case {
    const char *name;
    std::vector<long> frames;
    long exchanged; // reads served from a frame read ahead
  };
  const Case cases[] = {
      {"forwards", {1, 2, 3, 4, 5}, 4},
      {"every second", {1, 3, 5}, 1}, // the step is known from the second read
      {"backwards", {5, 4, 3, 2, 1}, 3},
      {"the same again", {2, 2, 2}, 1},
      {"out of order", {3, 1, 4, 2, 5}, 0},
  };
  int set = 0;
  for (int order : {oxa_byteorder(), other_order()}) {
    for (const Case &c : cases) {
      SCOPED_TRACE(std::string(c.name) +
                   (order == oxa_byteorder() ? ", host order" : ", swapped"));
      // a set of its own, so that no read before counts for the step
      int stream = open_set(order, "S" + std::to_string(++set) + "000.BSL");
      ASSERT_GE(stream, 0);
      Buffer buf;
      ASSERT_NE(buf.p, nullptr);
      long exchanged = 0;
      for (long f : c.frames) {
        void *given = buf.p;
        ASSERT_EQ(read_frame(stream, f, &buf.p), 0) << "frame " << f;
        ASSERT_NE(buf.p, nullptr);
        if (buf.p != given) exchanged++;
        EXPECT_EQ(wrong_pixels(buf.p, f), 0) << "frame " << f;
      }
      EXPECT_EQ(exchanged, c.exchanged);
      close(stream);
    }
  }
}

// Without a buffer the library's own array is handed out, as by
// oxa_read_data; that array cannot be passed back for an exchange.  Once
// the library has freed it, a buffer of the caller's at the same address
// (malloc gives addresses out again) is the caller's.
TEST_F(OxaReadAhead, BuffersOfTheLibraryAreNotExchanged) {
  int stream = open_set(other_order());
  ASSERT_GE(stream, 0);
  void *own = nullptr;
  for (long f = 1; f <= 3; f++) {
    own = nullptr; // the library's own array, not to be freed
    ASSERT_EQ(read_frame(stream, f, &own), 0);
    EXPECT_EQ(wrong_pixels(own, f), 0) << "frame " << f;
  }
  void *passed = own;
  EXPECT_NE(read_frame(stream, 4, &passed), 0);
  EXPECT_EQ(passed, own);
  close(stream); // frees the library's arrays

  stream = open_set(other_order(), "B00000.BSL");
  ASSERT_GE(stream, 0);
  Buffer buf;
  ASSERT_NE(buf.p, nullptr);
  for (long f = 1; f <= 3; f++) {
    ASSERT_EQ(read_frame(stream, f, &buf.p), 0);
    EXPECT_EQ(wrong_pixels(buf.p, f), 0) << "frame " << f;
  }
  close(stream);
}

// With the last stream closed the frame read ahead is let go.
TEST_F(OxaReadAhead, ClosingTheLastStreamLetsGo) {
  Buffer buf;
  int stream = read_first(oxa_byteorder(), buf);
  ASSERT_GE(stream, 0);
  close(stream);
  stream =
      oxa_open_data_file(scratch_.path("A00000.BSL").c_str(), "read", nullptr, nullptr);
  ASSERT_GE(stream, 0);
  void *given = buf.p;
  ASSERT_EQ(read_frame(stream, 2, &buf.p), 0);
  EXPECT_EQ(buf.p, given);
  EXPECT_EQ(wrong_pixels(buf.p, 2), 0);
  close(stream);
}

// A frame read ahead before the file changed is not handed over.
TEST_F(OxaReadAhead, AChangedFileIsReadAgain) {
  Buffer buf;
  int stream = read_first(oxa_byteorder(), buf);
  ASSERT_GE(stream, 0);
  std::vector<float> replaced(kDim1 * kDim2, -7.0f);
  int fd = open(data_file().c_str(), O_WRONLY);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(pwrite(fd, replaced.data(), kFrameBytes, kFrameBytes),
            static_cast<ssize_t>(kFrameBytes));
  ::close(fd);

  ASSERT_EQ(read_frame(stream, 2, &buf.p), 0);
  const float *v = static_cast<const float *>(buf.p);
  EXPECT_EQ(v[0], -7.0f);
  EXPECT_EQ(v[kDim1 * kDim2 - 1], -7.0f);
  ASSERT_EQ(read_frame(stream, 3, &buf.p), 0);
  EXPECT_EQ(wrong_pixels(buf.p, 3), 0);
  close(stream);
}

// A frame read ahead and then cut off the file is an error, not old data;
// the caller keeps its buffer.
TEST_F(OxaReadAhead, AFrameCutOffAfterTheReadAheadFails) {
  Buffer buf;
  int stream = read_first(other_order(), buf);
  ASSERT_GE(stream, 0);
  ASSERT_EQ(truncate(data_file().c_str(), kFrameBytes + kFrameBytes / 2), 0);
  void *given = buf.p;
  EXPECT_NE(read_frame(stream, 2, &buf.p), 0);
  EXPECT_EQ(buf.p, given);
  close(stream);
}

} // namespace
