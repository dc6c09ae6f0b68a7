/*
 * image_read.cpp: libFuzzer target for reading input images with
 * conditioning options.
 *
 * The first 12 input bytes choose the options of input block 1 (binning,
 * averaging, gnawing, clipping, dummy, dimensions, value and variance
 * programs, factor and constant, memory, variances, passed header) and the
 * image numbers read; the rest is written to a file and read as an OXA
 * file.  Whatever the file, every read must end with a status, never touch
 * memory outside the image's arrays and leave a block that is either
 * present with arrays of its dimensions or absent.
 * SPDX-License-Identifier: MIT
 */
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "oxapack/oxaio.h"
#include "vornpack/VornError.h"
#include "vornpack/VornImage.h"
#include "vornpack/VornOption.h"

namespace {

/* Images larger than this are not read: an absurd dimension in a header
 * would otherwise only measure the machine's memory. */
const long kMaxElements = 1L << 22;

struct Bytes {
  const uint8_t *p;
  size_t n;
  uint8_t next() {
    if (!n) return 0;
    n--;
    return *p++;
  }
};

void set(IO_flexp *opt, const char *text) {
  std::snprintf(opt->V, sizeof opt->V, "%s", text);
  opt->I = -1;
}
void set(IO_lvexp *opt, long value) {
  std::snprintf(opt->V, sizeof opt->V, "%ld", value);
  opt->I = -1;
}

const char *const kValuePrograms[] = {"2*_i1val", "_i1val+1", "sqrt(_i1val)",
                                      "1/_i1val", "5",        "_i1val*[Dummy]"};
const char *const kVariancePrograms[] = {"_i1err*2", "_i1err+_i1val", "0"};
const char *const kClips[] = {"0", "-1", "1e30", "-inf", "[Offset_1]"};
const char *const kDummies[] = {"-1", "0", "1e6", "[Dummy]", "nan"};

/* Options of block 1 from the control bytes. */
void choose_options(Bytes &c, CmdBlk *cb, ImgBlk *ib) {
  ImgBlk *b = &ib[1];
  uint8_t bits = c.next();
  if (bits & 1) {
    set(&b->Bin[1], c.next() % 5);
    set(&b->Bin[2], c.next() % 5);
  }
  if (bits & 2) {
    set(&b->Gnaw[1], c.next() % 4);
    set(&b->Gnaw[2], static_cast<int8_t>(c.next()));
  }
  if (bits & 4) set(&b->MinClip, kClips[c.next() % 5]);
  if (bits & 8) set(&b->MaxClip, kClips[c.next() % 5]);
  if (bits & 16) set(&b->Val, kValuePrograms[c.next() % 6]);
  if (bits & 32) set(&b->ErrVal, kVariancePrograms[c.next() % 3]);
  if (bits & 64) set(&b->Dummy, kDummies[c.next() % 5]);
  if (bits & 128) {
    set(&b->Factor, "2");
    set(&b->Const, "-3");
  }
  uint8_t more = c.next();
  if (more & 1) {
    set(&b->Dim[1], c.next() % 8);
    set(&b->Dim[2], c.next() % 8);
  }
  b->Ave = IO_long{(more & 2) ? 1 : 0, 1};
  cb->CreateVariance = IO_long{(more & 4) ? 1 : 0, 1};
  cb->PassHeader = IO_long{(more & 8) ? 1 : 0, 1};
  b->Memory = IO_long{(more & 16) ? 2 : 1, 1};
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static const std::string name =
      "/tmp/fuzz_image_read_" + std::to_string(getpid()) + ".oxa";
  Bytes control{data, size < 12 ? size : 12};
  Bytes file{data + control.n, size - control.n};

  FILE *f = std::fopen(name.c_str(), "wb");
  if (!f) return 0;
  std::fwrite(file.p, 1, file.n, f);
  std::fclose(f);

  CmdBlk cb;
  ImgBlk ib[2];
  ImgHeadBlk ihb[2];
  InitOptions("", "fuzz V1", nullptr, 1, &cb, ib, 2);
  init_header_block(ihb, 0);
  init_header_block(ihb, 1);
  choose_options(control, &cb, ib);

  int status = Success;
  OpenImageFile(&cb, ib, 1, name.c_str(), 1, IO_Old | IO_FileProtect, &status);
  if (status == Success) {
    for (int k = 0; k < 3; k++) {
      long num[2] = {1, 1 + control.next() % 4};
      ihb[1].ImNum = num[1];
      long dim1 = 0, dim2 = 0;
      if (!ReadImageDimension(&cb, 1, ihb, &dim1, &dim2, &status) || dim1 < 0 ||
          dim2 < 0 || (dim1 > 0 && dim2 > kMaxElements / dim1))
        continue;
      ReadImage(&cb, ib, 1, num, ihb, &status);
      const ImgHeadBlk &p = ihb[1];
      if (p.I) {
        /* a present image has arrays of its dimensions */
        const size_t n = static_cast<size_t>(p.Dim[1]) * static_cast<size_t>(p.Dim[2]);
        float sum = 0.0f;
        for (size_t i = 0; i < n; i++)
          sum += p.Data[i] + (p.VarDat ? p.VarDat[i] : 0.0f);
        if (n && !p.Data) __builtin_trap();
        (void)sum;
      }
    }
  }
  free_image_memory(&ihb[1]);
  CloseImageFile(&cb, ib, 1, &status);
  oxa_free_data_file();
  VornError_init();
  return 0;
}
