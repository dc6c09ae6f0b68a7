// VornImage_block_test.cpp: image header blocks: initial values, image
// memory and its release, the listing, version and error texts.
// SPDX-License-Identifier: MIT
#include "vornpack/VornImage.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "oxapack/numio.h"
#include "oxapack/oxaio.h"
#include "vornpack/VornError.h"
#include "vornpack/VornImage_int.h"

// Allocations far beyond the machine must fail with a status, also under
// AddressSanitizer, which would otherwise end the program.
extern "C" const char *__asan_default_options() {
  // The sanitizer's runtime looks this function up by name at program start, hence the C linkage;
  // in a build without it nothing calls the function.
  return "allocator_may_return_null=1";
}

namespace {

// Runs f and returns what it printed. The capture works below the C library's buffers, so output
// of printf is caught as well as that of streams.
template <typename F> std::string stdout_of(F f) {
  testing::internal::CaptureStdout();
  f();
  return testing::internal::GetCapturedStdout();
}

// Reports without exit and returns the text. Reporting also empties the shared error block, so
// each call shows just what was recorded since the last one.
std::string report_of(int status) {
  testing::internal::CaptureStderr();
  ReportVornStatus(status, 0);
  return testing::internal::GetCapturedStderr();
}

// A block full of garbage, so that initialisation must set every field.
void scribble(ImgHeadBlk *p) {
  // The pattern is not zero, so a number, flag or pointer that the initialisation skips cannot
  // pass for a cleared one. The cast to void * tells the compiler that overwriting the raw bytes
  // is intended.
  std::memset(static_cast<void *>(p), 0xA5, sizeof *p);
}

// ---- init_header_block ------------------------------------------------------

struct InitCase {
  // One row of the table: a field's name for the failure message, a reader for it and its expected
  // value. Readers return double so that integers, floats, null tests of pointers and string
  // lengths fit one table; int and float convert to it without loss.
  const char *field;
  std::function<double(const ImgHeadBlk &)> value;
  double expected;
};

TEST(VornImageBlock, InitialValues) {
  ImgHeadBlk ihb[3];
  scribble(&ihb[2]);
  // Block 2 of the array is initialised, and blkno must then be 2: the function stores the index
  // it was given, which the listing and FreeImage print later.
  init_header_block(ihb, 2);
  const ImgHeadBlk &b = ihb[2];
  // Element 0 of Bin, Gnaw and Shift starts as 2, unlike the elements for the two axes, whereas
  // Dim[0] is 0 until memory is allocated. Pointers are tested against null and strings by their
  // length, so 0 means none or empty.
  const InitCase cases[] = {
      {"blkno", [](const ImgHeadBlk &h) { return h.blkno; }, 2},
      {"I", [](const ImgHeadBlk &h) { return h.I; }, 0},
      {"ImNum", [](const ImgHeadBlk &h) { return h.ImNum; }, 0},
      {"Stream", [](const ImgHeadBlk &h) { return h.Stream; }, -1},
      {"StreamOpenMode", [](const ImgHeadBlk &h) { return h.StreamOpenMode; }, 0},
      {"LoopCount", [](const ImgHeadBlk &h) { return h.LoopCount; }, 0},
      {"ActualLoopCount", [](const ImgHeadBlk &h) { return h.ActualLoopCount; }, 0},
      {"ImgByteLen", [](const ImgHeadBlk &h) { return h.ImgByteLen; }, 0},
      {"Dim[0]", [](const ImgHeadBlk &h) { return h.Dim[0]; }, 0},
      {"Dim[1]", [](const ImgHeadBlk &h) { return h.Dim[1]; }, 0},
      {"Dim[2]", [](const ImgHeadBlk &h) { return h.Dim[2]; }, 0},
      {"Data", [](const ImgHeadBlk &h) { return h.Data != nullptr; }, 0},
      {"VarDat", [](const ImgHeadBlk &h) { return h.VarDat != nullptr; }, 0},
      {"DoNotScale", [](const ImgHeadBlk &h) { return h.DoNotScale; }, 0},
      {"Header.V", [](const ImgHeadBlk &h) { return std::strlen(h.Header.V); }, 0},
      {"rori", [](const ImgHeadBlk &h) { return h.rori; }, 1},
      {"MinClip", [](const ImgHeadBlk &h) { return h.MinClip.V; }, -3.40282347e+38f},
      {"MaxClip", [](const ImgHeadBlk &h) { return h.MaxClip.V; }, 3.40282347e+38f},
      {"Const", [](const ImgHeadBlk &h) { return h.Const.V; }, 0},
      {"Factor", [](const ImgHeadBlk &h) { return h.Factor.V; }, 1},
      {"Val", [](const ImgHeadBlk &h) { return h.Val.V != nullptr; }, 0},
      {"ErrVal", [](const ImgHeadBlk &h) { return h.ErrVal.V != nullptr; }, 0},
      {"Bin[0]", [](const ImgHeadBlk &h) { return h.Bin[0].V; }, 2},
      {"Bin[1]", [](const ImgHeadBlk &h) { return h.Bin[1].V; }, 1},
      {"Bin[2]", [](const ImgHeadBlk &h) { return h.Bin[2].V; }, 1},
      {"Gnaw[0]", [](const ImgHeadBlk &h) { return h.Gnaw[0].V; }, 2},
      {"Gnaw[1]", [](const ImgHeadBlk &h) { return h.Gnaw[1].V; }, 0},
      {"Gnaw[2]", [](const ImgHeadBlk &h) { return h.Gnaw[2].V; }, 0},
      {"Shift[0]", [](const ImgHeadBlk &h) { return h.Shift[0].V; }, 2},
      {"Shift[1]", [](const ImgHeadBlk &h) { return h.Shift[1].V; }, 0},
      {"Shift[2]", [](const ImgHeadBlk &h) { return h.Shift[2].V; }, 0},
      {"Dummy", [](const ImgHeadBlk &h) { return h.Dummy.V; }, 0},
      {"DDummy", [](const ImgHeadBlk &h) { return h.DDummy.V; }, 0},
      {"SampleDistance", [](const ImgHeadBlk &h) { return h.SampleDistance.V; }, 1},
      {"WaveLength", [](const ImgHeadBlk &h) { return h.WaveLength.V; }, 1},
      {"Title", [](const ImgHeadBlk &h) { return std::strlen(h.Title.V); }, 0},
      {"Time", [](const ImgHeadBlk &h) { return std::strlen(h.Time.V); }, 0},
      {"Orientation", [](const ImgHeadBlk &h) { return h.Orientation.V; }, 1},
      {"Projection", [](const ImgHeadBlk &h) { return h.Projection.V; }, 1},
  };
  for (const InitCase &c : cases)
    EXPECT_EQ(c.value(b), c.expected) << c.field;
  // In these arrays element 0 starts with the same value as the elements for the axes, so the loop
  // can cover all three.
  for (int i = 0; i <= 2; i++) {
    EXPECT_EQ(b.Offset[i].V, 0) << "Offset " << i;
    EXPECT_EQ(b.Center[i].V, 0) << "Center " << i;
    EXPECT_EQ(b.BinSiz[i].V, 1) << "BinSiz " << i;
    EXPECT_EQ(b.PixSiz[i].V, 1) << "PixSiz " << i;
    EXPECT_EQ(b.AxisType[i].V, 1) << "AxisType " << i;
  }
  for (int i = 0; i <= 3; i++)
    EXPECT_EQ(b.DetRot[i].V, 0) << "DetRot " << i;
  // Checked once more against the limits of float themselves, so that no digit of the literals in
  // the table has to be trusted.
  EXPECT_EQ(b.MinClip.V, -FLT_MAX);
  EXPECT_EQ(b.MaxClip.V, FLT_MAX);

  // Every "is set" flag is 0.
  const int flags[] = {
      b.Header.I,      b.MinClip.I,     b.MaxClip.I,        b.Const.I,
      b.Factor.I,      b.Val.I,         b.ErrVal.I,         b.Bin[0].I,
      b.Bin[1].I,      b.Bin[2].I,      b.Gnaw[0].I,        b.Gnaw[1].I,
      b.Gnaw[2].I,     b.Shift[0].I,    b.Shift[1].I,       b.Shift[2].I,
      b.Dummy.I,       b.DDummy.I,      b.Offset[1].I,      b.Offset[2].I,
      b.Center[1].I,   b.Center[2].I,   b.BinSiz[1].I,      b.BinSiz[2].I,
      b.PixSiz[1].I,   b.PixSiz[2].I,   b.SampleDistance.I, b.WaveLength.I,
      b.DetRot[1].I,   b.DetRot[2].I,   b.DetRot[3].I,      b.Title.I,
      b.Time.I,        b.Orientation.I, b.Projection.I,     b.AxisType[1].I,
      b.AxisType[2].I,
  };
  for (size_t i = 0; i < sizeof flags / sizeof flags[0]; i++)
    EXPECT_EQ(flags[i], 0) << "flag " << i;
}

// ---- alloc_image_memory and free_image_memory ------------------------------

struct Block {
  // Command block, image blocks and header blocks for two images, set up together because the
  // calls under test take them together. The destructor releases the memory, also when a failed
  // ASSERT leaves a test early.
  CmdBlk cb;
  ImgBlk ib[2];
  ImgHeadBlk ihb[2];
  Block() {
    // The last argument is the number of image blocks and must match the size of ib.
    InitOptions("", "test", nullptr, 1, &cb, ib, 2);
    // The header blocks have to be initialised before anything can be released: until then their
    // pointers are garbage, and the destructor hands both blocks to free_image_memory.
    init_header_block(ihb, 0);
    init_header_block(ihb, 1);
  }
  ~Block() {
    // Harmless for a block that a test has already released, or that never received memory, since
    // its pointers are null then.
    free_image_memory(&ihb[0]);
    free_image_memory(&ihb[1]);
  }
};

TEST(VornImageBlock, AllocatesAndFillsDataAndVariance) {
  struct Case {
    // var asks for a variance array; the other two say whether each array is filled with its start
    // value.
    int var, initdflag, initvflag;
  };
  for (const Case c : {Case{0, 1, 0}, Case{1, 1, 1}, Case{1, 0, 1}, Case{1, 1, 0}}) {
    Block b;
    ImgHeadBlk *p = &b.ihb[1];
    // Set to something other than 0, so that the checks below can see the allocation reset both
    // counters.
    p->LoopCount = 5;
    p->ActualLoopCount = 4;
    // Element 0 is the number of dimensions, the sizes follow: 3 x 2 gives 6 elements or 24 bytes.
    long dim[3] = {2, 3, 2};
    int status = -9;
    alloc_image_memory(&b.cb, dim, p, -1.5f, c.initdflag, c.var, 7.0f, c.initvflag,
                       &status);
    ASSERT_EQ(status, Success);
    EXPECT_EQ(p->Dim[0], 2);
    EXPECT_EQ(p->Dim[1], 3);
    EXPECT_EQ(p->Dim[2], 2);
    EXPECT_EQ(p->ImgByteLen, 3u * 2u * sizeof(float));
    EXPECT_EQ(p->LoopCount, 0);
    EXPECT_EQ(p->ActualLoopCount, 0);
    ASSERT_NE(p->Data, nullptr);
    EXPECT_EQ(p->VarDat != nullptr, c.var != 0);
    for (int i = 0; i < 6; i++) {
      // Without the flag the contents are undefined, so they are not compared, only written to.
      if (c.initdflag) {
        EXPECT_EQ(p->Data[i], -1.5f) << i;
      }
      p->Data[i] = static_cast<float>(i); // every element is writable
      if (c.var && c.initvflag) {
        EXPECT_EQ(p->VarDat[i], 7.0f) << i;
      }
      // Writing to each element lets a memory checker notice an array that is too short.
      if (c.var) p->VarDat[i] = 0;
    }
  }
}

// A new output whose arrays are unset takes an input's data array when
// both are present, neither has variances and the sizes agree: the input
// is released then.  Anything else changes nothing.
TEST(VornImageBlock, TakeImageData) {
  struct Case {
    const char *what;
    long dim_in;
    int var_in, var_out, present_in, unset_out;
    bool taken;
  } cases[] = {
      {"equal arrays", 6, 0, 0, 1, 1, true},
      {"other length", 4, 0, 0, 1, 1, false},
      {"input variances", 6, 1, 0, 1, 1, false},
      {"output variances", 6, 0, 1, 1, 1, false},
      {"absent input", 6, 0, 0, 0, 1, false},
      {"output already set", 6, 0, 0, 1, 0, false},
  };
  for (const Case &c : cases) {
    Block b;
    long dim_out[3] = {2, 3, 2}, dim_in[3] = {2, c.dim_in, 1};
    int status = -9;
    alloc_image_memory(&b.cb, dim_out, &b.ihb[0], 1.0f, 1, c.var_out, 0.0f, 0, &status);
    ASSERT_EQ(status, Success);
    std::free(b.ihb[0].Data); /* a new output without a data array of its own */
    b.ihb[0].Data = nullptr;
    alloc_image_memory(&b.cb, dim_in, &b.ihb[1], 2.0f, 1, c.var_in, 0.0f, 0, &status);
    ASSERT_EQ(status, Success);
    b.ihb[0].I = 1;
    b.ihb[0].ArraysUnset = c.unset_out;
    b.ihb[1].I = c.present_in;
    float *const in = b.ihb[1].Data;
    EXPECT_EQ(TakeImageData(&b.cb, b.ihb, 0, 1), c.taken ? 1 : 0) << c.what;
    EXPECT_EQ(b.ihb[0].Data, c.taken ? in : nullptr) << c.what;
    EXPECT_EQ(b.ihb[1].Data, c.taken ? nullptr : in) << c.what;
    EXPECT_EQ(b.ihb[1].I, c.taken ? 0 : c.present_in) << c.what;
    EXPECT_EQ(b.ihb[0].ArraysUnset, c.taken ? 0 : c.unset_out) << c.what;
    if (c.taken) {
      EXPECT_EQ(b.ihb[0].Data[5], 2.0f) << c.what;
    }
  }
  Block b; /* an image with itself */
  long dim[3] = {2, 3, 2};
  int status = -9;
  alloc_image_memory(&b.cb, dim, &b.ihb[0], 1.0f, 1, 0, 0.0f, 0, &status);
  b.ihb[0].I = 1;
  b.ihb[0].ArraysUnset = 1;
  EXPECT_EQ(TakeImageData(&b.cb, b.ihb, 0, 0), 0);
}

// While a loop runs, released arrays are kept and handed out again for an
// image of the same size (a few of them, the oldest going first); the rest
// are freed when the loop ends (a leak would show under AddressSanitizer).
TEST(VornImageBlock, ArraysKeptForTheNextImagesOfALoop) {
  const size_t frame = 64 * sizeof(float), other = 48 * sizeof(float);
  {
    vornimage::LoopArrays loop;
    float *a = vornimage::take_image_array(frame);
    ASSERT_NE(a, nullptr);
    vornimage::give_image_array(a, frame);
    EXPECT_EQ(vornimage::take_image_array(frame), a); /* the same array again */
    float *b = vornimage::take_image_array(other);
    EXPECT_NE(b, a);
    vornimage::give_image_array(b, other);
    vornimage::give_image_array(a, frame);
    /* an image block releases its arrays into the loop's store */
    Block blk;
    long dim[3] = {2, 8, 8};
    int status = -9;
    alloc_image_memory(&blk.cb, dim, &blk.ihb[0], 0.0f, 0, 1, 0.0f, 0, &status);
    ASSERT_EQ(status, Success);
    float *data = blk.ihb[0].Data, *var = blk.ihb[0].VarDat;
    EXPECT_TRUE(data == a || var == a); /* taken from the store */
    free_image_memory(&blk.ihb[0]);
    std::vector<float *> kept = {vornimage::take_image_array(frame),
                                 vornimage::take_image_array(frame)};
    EXPECT_TRUE((kept[0] == data && kept[1] == var) ||
                (kept[0] == var && kept[1] == data));
    for (float *k : kept)
      vornimage::give_image_array(k, frame);
    for (int k = 0; k < 6; k++) /* more than are kept: the oldest are freed */
      vornimage::give_image_array(static_cast<float *>(std::malloc(frame)), frame);
  }
  /* outside a loop nothing is kept */
  float *c = vornimage::take_image_array(frame);
  ASSERT_NE(c, nullptr);
  vornimage::give_image_array(c, frame);
}

TEST(VornImageBlock, AllocatesIntoItsOwnDim) {
  Block b;
  ImgHeadBlk *p = &b.ihb[0];
  p->Dim[1] = 4;
  p->Dim[2] = 5;
  int status = -9;
  // The block's own Dim serves as input and output here. The sizes must be read before the
  // function resets the array, or the image would come out empty.
  alloc_image_memory(&b.cb, p->Dim, p, 2.0f, 1, 0, 0.0f, 0, &status);
  ASSERT_EQ(status, Success);
  EXPECT_EQ(p->Dim[0], 2);
  EXPECT_EQ(p->Dim[1], 4);
  EXPECT_EQ(p->Dim[2], 5);
  // 4 x 5 makes 20 elements, so 19 is the last one and shows that the fill reached the end.
  EXPECT_EQ(p->Data[19], 2.0f);
}

// A size of 0 is valid: status Success and the requested dimensions are kept, but both pointers
// stay null although data and variance were asked for. Code that uses an image must therefore not
// take Success as proof of an array.
TEST(VornImageBlock, EmptyImageHasNoArrays) {
  const long cases[][2] = {{0, 5}, {5, 0}, {0, 0}};
  for (const auto &dims : cases) {
    Block b;
    ImgHeadBlk *p = &b.ihb[1];
    long dim[3] = {2, dims[0], dims[1]};
    int status = -9;
    alloc_image_memory(&b.cb, dim, p, 1.0f, 1, 1, 1.0f, 1, &status);
    EXPECT_EQ(status, Success);
    EXPECT_EQ(p->Data, nullptr);
    EXPECT_EQ(p->VarDat, nullptr);
    EXPECT_EQ(p->ImgByteLen, 0u);
    EXPECT_EQ(p->Dim[0], 2);
    EXPECT_EQ(p->Dim[1], dims[0]);
    EXPECT_EQ(p->Dim[2], dims[1]);
  }
}

// Sizes that do not fit: refused with a status, never an empty image with
// null arrays (2^30 x 2^30 floats wrap to 0 bytes in 32-bit arithmetic).
TEST(VornImageBlock, RefusesNegativeAndOversizedDimensions) {
  struct Case {
    long dim1, dim2;
    int status;
    const char *what;
  };
  // With 64-bit types this is 2^61 - 1. Three times that still fits a long as an element count,
  // but times 4 bytes it exceeds SIZE_MAX, so the byte size needs a check of its own.
  const long huge = static_cast<long>(SIZE_MAX / sizeof(float) / 2);
  // Signs are judged before anything is multiplied: -2 x 0 is OutOfRange, not empty, and LONG_MIN
  // x LONG_MIN must not slip through as a wrapped product. 2^30 x 2^30 floats are 2^62 bytes,
  // which a 64-bit size can hold, so an overflow check alone does not refuse them.
  const Case cases[] = {
      {-1, 2, OutOfRange, "negative first dimension"},
      {2, -3, OutOfRange, "negative second dimension"},
      {-2, 0, OutOfRange, "negative with an empty one"},
      {LONG_MIN, LONG_MIN, OutOfRange, "most negative"},
      {1L << 30, 1L << 30, NotEnoughMemoryAvailable, "wraps to 0 in 32 bits"},
      {LONG_MAX, LONG_MAX, NotEnoughMemoryAvailable, "product overflows"},
      {huge, 3, NotEnoughMemoryAvailable, "byte size overflows"},
  };
  for (const Case &c : cases) {
    Block b;
    ImgHeadBlk *p = &b.ihb[1];
    long dim[3] = {2, c.dim1, c.dim2};
    int status = -9;
    alloc_image_memory(&b.cb, dim, p, 0.0f, 1, 1, 0.0f, 1, &status);
    EXPECT_EQ(status, c.status) << c.what;
    EXPECT_EQ(p->Data, nullptr) << c.what;
    EXPECT_EQ(p->VarDat, nullptr) << c.what;
    EXPECT_EQ(p->ImgByteLen, 0u) << c.what;
    // Dim[0] tells a refused image from an empty one, which has 2 here.
    EXPECT_EQ(p->Dim[0], 0) << c.what;
  }
}

TEST(VornImageBlock, FailedAllocationNamesTheSize) {
  Block b;
  // Module and routine are recorded first, as a calling routine would do. The allocation adds just
  // its message, so the report names the caller together with the refused size.
  SetVornError("VornImage", "NewImage", nullptr);
  long dim[3] = {2, -4, 5};
  int status = -9;
  alloc_image_memory(&b.cb, dim, &b.ihb[1], 0.0f, 0, 0, 0.0f, 0, &status);
  std::string out = report_of(status);
  EXPECT_NE(out.find("ROUTINE  : NewImage\nNegative image dimension: -4 x 5\n"),
            std::string::npos)
      << out;
  EXPECT_NE(out.find("Status = 38 -- OutOfRange"), std::string::npos) << out;
}

// Gives the block everything it can own, namely both arrays, a header in the data library and a
// program in the number library, and then checks the fields as well as the two libraries.
TEST(VornImageBlock, FreeReleasesEverythingTheBlockOwns) {
  Block b;
  ImgHeadBlk *p = &b.ihb[1];
  long dim[3] = {2, 3, 2};
  int status = -9;
  alloc_image_memory(&b.cb, dim, p, 0.0f, 1, 1, 0.0f, 1, &status);
  ASSERT_EQ(status, Success);
  p->I = 1;
  p->LoopCount = 3;
  p->ActualLoopCount = 2;
  ASSERT_EQ(oxa_new_header("ihb_test_header"), 1);
  // The block refers to its header by this key, not by a pointer, so the release has to find it by
  // name.
  std::strcpy(p->Header.V, "ihb_test_header");
  p->Header.I = 1;
  int errval = 0;
  const char *tail = nullptr;
  // Compiles the expression with one variable, x, and stores it under the given name, by which the
  // search below looks for it.
  p->Val.V = num_str2prog("ihb_test_val", "_x*2", &tail, &errval, 1, "x");
  ASSERT_NE(p->Val.V, nullptr);
  p->Val.I = 1;

  free_image_memory(p);
  EXPECT_EQ(p->Data, nullptr);
  EXPECT_EQ(p->VarDat, nullptr);
  EXPECT_EQ(p->I, 0);
  EXPECT_EQ(p->ImgByteLen, 0u);
  EXPECT_EQ(p->LoopCount, 0);
  EXPECT_EQ(p->ActualLoopCount, 0);
  EXPECT_EQ(p->Dim[0], 0);
  EXPECT_EQ(p->Dim[1], 0);
  EXPECT_EQ(p->Dim[2], 0);
  EXPECT_EQ(p->Header.I, 0);
  EXPECT_EQ(p->Val.V, nullptr);
  EXPECT_EQ(p->Val.I, 1); // the flag stays
  // A null pointer in the block would not prove the release; the number library must no longer
  // know the name either.
  EXPECT_EQ(num_searchprog("ihb_test_val", &errval), nullptr);
  const char *value = nullptr;
  // The search fails because the header key itself is unknown, not because the element is missing
  // from an existing header; the error code tells the two apart.
  EXPECT_EQ(oxa_search_header_element("ihb_test_header", "x", &value, &errval, nullptr),
            0);
  EXPECT_EQ(errval, CouldNotFindHeaderKey);

  free_image_memory(p); // a second release is harmless
  EXPECT_EQ(p->Data, nullptr);
}

TEST(VornImageBlock, FreeImageIsARecordedRoutine) {
  Block b;
  // With TestBit set the routine prints a trace line with its name and block number, which is
  // compared below.
  b.cb.TestBit = 1;
  long dim[3] = {2, 2, 2};
  int status = -9;
  alloc_image_memory(&b.cb, dim, &b.ihb[1], 0.0f, 0, 0, 0.0f, 0, &status);
  std::string out = stdout_of([&] { FreeImage(&b.cb, 1, b.ihb); });
  EXPECT_EQ(out, " FreeImage (blkno = 1)\n");
  EXPECT_EQ(b.ihb[1].Data, nullptr);
  // FreeImage records its name in the error block even when it succeeds. Reporting Failed brings
  // that out, since a success report would print nothing.
  EXPECT_NE(report_of(Failed).find("MODULE   : VornImage\nROUTINE  : FreeImage\n"),
            std::string::npos);
}

// The mark is set for the given block alone; its neighbour keeps the initial 0.
TEST(VornImageBlock, DoNotScaleWith) {
  Block b;
  DoNotScaleWith(b.ihb, 1);
  EXPECT_EQ(b.ihb[1].DoNotScale, 1);
  EXPECT_EQ(b.ihb[0].DoNotScale, 0);
}

// ---- Listing, version and error texts ---------------------------------------

TEST(VornImageBlock, ListingShowsStateAlwaysAndValuesWhereSet) {
  Block b;
  ImgHeadBlk *p = &b.ihb[1];
  std::string fresh = stdout_of([&] { PrintImageHeaderBlock(p); });
  // rfind with position 0 can match just at the start, so this is a test for the leading lines.
  EXPECT_EQ(fresh.rfind("Image Header Block (blkno = 1)\n"
                        "ihb[ 1].I               = 0\n"
                        "ihb[ 1].ImNum           = 0\n",
                        0),
            0u)
      << fresh;
  // These lines appear although nothing is set. Fields such as BinSiz and DetRot show their flag
  // as I = 0, so a default can be told from a value that was given.
  for (const char *line :
       {"ihb[ 1].StreamOpenMode  = 0\n", "ihb[ 1].Dim[2]          = 0\n",
        "ihb[ 1].BinSiz[2]       =  1.000000e+00 (I = 0)\n",
        "ihb[ 1].DetRot[3]       =  0.000000e+00 (I = 0)\n"})
    EXPECT_NE(fresh.find(line), std::string::npos) << line << "\n" << fresh;
  // The dot belongs to the search: without it "Header" would be found in the title line and
  // "Dummy" inside "DDummy".
  for (const char *name : {"Dummy", "Title", "Orientation", "Projection", "Factor",
                           "Header", "Bin[1]", "Offset[1]", "AxisType[1]"})
    EXPECT_EQ(fresh.find(std::string(".") + name), std::string::npos) << name;

  // A mode other than 0 is listed in hexadecimal, here 0x82, while 0 appears as a plain 0.
  p->StreamOpenMode = IO_Dummy | IO_Old;
  p->Dummy = {-1.0f, 1};
  // A flag of -1 makes a field show up in the listing just as 1 does; the title below uses it too.
  p->Bin[2] = {3, -1};
  p->Offset[1] = {0.5f, 1};
  std::strcpy(p->Title.V, "sample A");
  p->Title.I = -1;
  p->Orientation = {5, 1};
  // Projection and axis type are stored as numbers but listed by name, as Waxs and Angle; the
  // orientation stays a number.
  p->Projection = {IO_ProWaxs, 1};
  p->AxisType[2] = {IO_AxisAngle, 1};
  std::string set = stdout_of([&] { PrintImageHeaderBlock(p); });
  for (const char *line :
       {"ihb[ 1].StreamOpenMode  = 0x82\n", "ihb[ 1].Dummy           = -1.000000e+00\n",
        "ihb[ 1].Bin[2]          = 3\n", "ihb[ 1].Offset[1]       =  5.000000e-01\n",
        "ihb[ 1].Title           = sample A (I = -1)\n",
        "ihb[ 1].Orientation     = 5 (I = 1)\n",
        "ihb[ 1].Projection      = Waxs (I = 1)\n",
        "ihb[ 1].AxisType[2]     = Angle (I = 1)\n"})
    EXPECT_NE(set.find(line), std::string::npos) << line << "\n" << set;
  // Each array element is judged by its own flag: Bin[2] and Offset[1] are set and listed, their
  // neighbours stay hidden.
  EXPECT_EQ(set.find("Bin[1]"), std::string::npos) << set;
  EXPECT_EQ(set.find("Offset[2]"), std::string::npos) << set;
}

TEST(VornImageBlock, VersionAndErrorTexts) {
  EXPECT_STREQ(VornImageVersion(),
               "VornImage : V2.49 2012-01-29 (SDV = 2.40, GDV = 2.40)");
  // The text is allocated for the caller, who must release it with free. Its surrounding newlines
  // are the ones that set it apart in a report with status 100.
  char *text = ReportVornImageError(CouldNotFindHeader);
  ASSERT_NE(text, nullptr);
  EXPECT_STREQ(text, "\nCouldNotFindHeader\n");
  std::free(text);
}

} // namespace
