/*
 * VornImage_test_util.h: helpers of the image module tests: blocks set up
 * through the command-line reader, OXA files of known images written and
 * read back with the data library, the real BSL samples.
 * SPDX-License-Identifier: MIT
 */
#ifndef TESTS_VORNPACK_VORNIMAGE_TEST_UTIL_H
#define TESTS_VORNPACK_VORNIMAGE_TEST_UTIL_H

#include "vornpack/VornImage.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <list>
#include <string>
#include <sys/stat.h>
#include <utility>
#include <vector>

#include "oxapack/oxaio.h"
#include "tests/oxapack/oxaio_test_util.h"
#include "vornpack/VornError.h"

namespace vorntest {

using oxatest::ScratchDir;

/* A command block, image blocks and their header blocks. */
struct Blocks {
  static const int kMax = 6;
  CmdBlk cb;
  ImgBlk ib[kMax];
  ImgHeadBlk ihb[kMax];
  explicit Blocks(int nblocks = 2) {
    InitOptions("", "test", nullptr, 1, &cb, ib, nblocks);
    for (int i = 0; i < kMax; i++)
      init_header_block(ihb, i);
  }
  ~Blocks() {
    for (int i = 0; i < kMax; i++)
      free_image_memory(&ihb[i]);
    for (int i = 0; i < cb.ImgBlkLen; i++)
      if (ib[i].Stream >= 0) close(i);
    oxa_set_datacompression(0);
    oxa_set_datatype(0);
  }
  Blocks(const Blocks &) = delete;
  Blocks &operator=(const Blocks &) = delete;

  /* Reads options as the command line would give them.  The words stay
   * with the blocks, as a program's arguments stay with it (the command
   * block keeps pointers to them). */
  int options(const std::vector<std::string> &args) {
    words.emplace_back(1, "test");
    std::vector<std::string> &w = words.back();
    w.insert(w.end(), args.begin(), args.end());
    argvs.emplace_back();
    std::vector<char *> &argv = argvs.back();
    for (std::string &word : w)
      argv.push_back(&word[0]);
    argv.push_back(nullptr);
    int arg_no = 0, status = -9;
    ReadOptions(argv.data(), &arg_no, &cb, ib, &status);
    return status;
  }
  std::list<std::vector<std::string>> words;
  std::list<std::vector<char *>> argvs;
  int open(int blkno, const std::string &name, long mode, long number = 1) {
    int status = -9;
    OpenImageFile(&cb, ib, blkno, name.c_str(), number, mode, &status);
    return status;
  }
  int close(int blkno) {
    int status = -9;
    CloseImageFile(&cb, ib, blkno, &status);
    return status;
  }
  /* The header block takes over the image block's stream for image
   * number, as the image loop does when it reads or creates an image. */
  void present(int blkno, long number) {
    ihb[blkno].I = 1;
    ihb[blkno].ImNum = number;
    ihb[blkno].Stream = ib[blkno].Stream;
    ihb[blkno].StreamOpenMode = ib[blkno].StreamOpenMode;
  }
  /* ReadImage of image `number` of block blkno; returns the found-flag and
   * the status in *pstatus. */
  int read(int blkno, long number, int *pstatus) {
    std::vector<long> num(kMax, number);
    *pstatus = -9;
    return ReadImage(&cb, ib, blkno, num.data(), ihb, pstatus);
  }
};

const long kReadOnly = IO_Old | IO_FileProtect; /* "o+fp" */

using Keys = std::vector<std::pair<std::string, std::string>>;

/* One image of an OXA file written by the tests. */
struct Image {
  long number = 1;
  long memory = 1;
  long dim1 = 3, dim2 = 2;
  std::vector<float> data; /* empty: 1, 2, 3, ... */
  Keys keys;
};

using testutil::counting;

/* Writes the images into a new OXA file. */
inline void write_images(const std::string &name, const std::vector<Image> &images) {
  int err = 0, st = 0;
  int s = oxa_open_data_file(name.c_str(), "new", &err, &st);
  ASSERT_GE(s, 0) << err;
  for (const Image &im : images) {
    for (const auto &kv : im.keys)
      ASSERT_TRUE(oxa_write_header_line(s, im.number, im.memory, kv.first.c_str(),
                                        kv.second.c_str(), &err, &st))
          << err;
    const long dim[3] = {2, im.dim1, im.dim2};
    std::vector<float> data = im.data;
    if (data.empty()) data = counting(static_cast<size_t>(im.dim1 * im.dim2));
    ASSERT_TRUE(
        oxa_write_data(s, im.number, im.memory, dim, data.data(), MFloat, &err, &st))
        << err;
  }
  ASSERT_TRUE(oxa_close_data_file(s, &err, &st)) << err;
}

/* Images 1 .. n of memory 1, 3 x 2, image k holding 10 * k + 1 .. 10 * k + 6. */
inline void write_series(const std::string &name, long n) {
  std::vector<Image> images;
  for (long k = 1; k <= n; k++) {
    Image im;
    im.number = k;
    im.data = counting(6, 10.0f * k + 1.0f);
    images.push_back(im);
  }
  write_images(name, images);
}

/* An image as read back from a file. */
struct Read {
  bool found = false;
  long dim1 = 0, dim2 = 0;
  std::vector<float> data;
};

inline Read read_back(const std::string &name, long number, long memory = 1) {
  Read r;
  int err = 0, st = 0;
  int s = oxa_open_data_file(name.c_str(), "read", &err, &st);
  if (s < 0) return r;
  long *pdim = nullptr;
  void *pdata = nullptr;
  size_t size = 0;
  if (oxa_read_data(s, number, memory, &pdim, &size, &pdata, MFloat, &err, &st) && pdim &&
      pdim[0] >= 2) {
    r.found = true;
    r.dim1 = pdim[1];
    r.dim2 = pdim[2];
    const float *f = static_cast<const float *>(pdata);
    r.data.assign(f, f + r.dim1 * r.dim2);
  }
  std::free(pdata); /* both handed out by the read */
  std::free(pdim);
  oxa_close_data_file(s, &err, &st);
  return r;
}

/* The value of a header key of an image of a file; "<missing>" when the
 * key or the image does not exist. */
inline std::string key_of(const std::string &name, long number, const char *key,
                          long memory = 1) {
  int err = 0, st = 0;
  int s = oxa_open_data_file(name.c_str(), "read", &err, &st);
  if (s < 0) return "<no file>";
  char value[IO_len] = "";
  int found = oxa_read_header_line(s, number, memory, key, value, &err, &st);
  oxa_close_data_file(s, &err, &st);
  return found && st == status_success ? std::string(value) : std::string("<missing>");
}

/* Image numbers of a memory in a file, from the smallest to the largest. */
inline std::pair<long, long> number_range(const std::string &name, long memory = 1) {
  int err = 0, st = 0;
  long lo = 0, hi = -1;
  int s = oxa_open_data_file(name.c_str(), "read", &err, &st);
  if (s < 0) return {0, -1};
  oxa_search_minmax_number(s, memory, &lo, &hi, &err, &st);
  oxa_close_data_file(s, &err, &st);
  return {lo, hi};
}

template <typename F> std::string stdout_of(F f) {
  testing::internal::CaptureStdout();
  f();
  return testing::internal::GetCapturedStdout();
}

inline std::string report_of(int status) {
  testing::internal::CaptureStderr();
  ReportVornStatus(status, 0);
  return testing::internal::GetCapturedStderr();
}

} // namespace vorntest

#endif /* TESTS_VORNPACK_VORNIMAGE_TEST_UTIL_H */
