// VornImage_loop_test.cpp: the image loop end to end with a per-image
// function of the test's own (it adds input 1 into the output pixel by
// pixel and records what it saw), on OXA files written with the data library and on BSL
// sets: number ranges, pass counts, accumulation, missing and fixed inputs,
// file patterns, output names with header keys, the common orientation.
// SPDX-License-Identifier: MIT
#include "vornpack/VornImage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "oxapack/ipol.h"
#include "oxapack/oxaio.h"
#include "tests/vornpack/VornImage_test_util.h"
#include "tools/bslwrite.h"
#include "vornpack/VornError.h"

namespace {

using vorntest::Blocks;
using vorntest::Image;
using vorntest::key_of;
using vorntest::read_back;
using vorntest::ScratchDir;

// What the per-image function saw in one pass.
struct Pass {
  std::vector<long> num;
  std::vector<int> present;
  std::vector<float> first_values; // element 0 of every present input
  long output;                     // image number of the output
  long cycles;
  bool variances; // input 1 and the output have variance arrays
};
std::vector<Pass> passes;
int fail_at_pass = 0; // the function fails in this pass (from 1)

void add_inputs(CmdBlk *pcb, long *num, ImgHeadBlk *ihb, int *pstatus) {
  *pstatus = Success;
  Pass p;
  p.output = ihb[0].ImNum;
  p.cycles = pcb->Cycles;
  p.variances = ihb[0].VarDat && ihb[1].VarDat;
  for (int i = 0; i < pcb->ImgBlkLen; i++) {
    p.num.push_back(num[i]);
    p.present.push_back(ihb[i].I);
    p.first_values.push_back(i > 0 && ihb[i].I && ihb[i].Data ? ihb[i].Data[0] : 0.0f);
  }
  passes.push_back(p);
  if (static_cast<int>(passes.size()) == fail_at_pass) {
    *pstatus = Abort;
    return;
  }
  ImgHeadBlk *out = &ihb[0];
  const ImgHeadBlk *in = &ihb[1];
  const long n = out->Dim[1] * out->Dim[2];
  if (!in->I || !in->Data || in->Dim[1] * in->Dim[2] != n) return;
  for (long k = 0; k < n; k++)
    if (NODUMMY(in->Data[k], in->Dummy.V, in->DDummy.V))
      UPDATE(out->Data[k], in->Data[k], out->Dummy.V, out->DDummy.V);
}

// A loop run: options, then ImageLoop with add_inputs; the standard output
// of the run is kept.
struct LoopRun {
  Blocks b;
  std::string out;
  int status = -9;
  explicit LoopRun(int nblocks = 2) : b(nblocks) {
    passes.clear();
    fail_at_pass = 0;
  }
  int operator()(const std::vector<std::string> &options, int allneeded = 0) {
    testing::internal::CaptureStdout();
    status = b.options(options);
    if (status == Success)
      ImageLoop(&b.cb, b.ib, add_inputs, nullptr, nullptr, allneeded, &status);
    out = testing::internal::GetCapturedStdout();
    return status;
  }
  std::vector<long> numbers(int blkno) const {
    std::vector<long> v;
    for (const Pass &p : passes)
      v.push_back(p.num[static_cast<size_t>(blkno)]);
    return v;
  }
  size_t count(const std::string &text) const {
    size_t n = 0;
    for (size_t pos = out.find(text); pos != std::string::npos;
         pos = out.find(text, pos + 1))
      n++;
    return n;
  }
};

std::vector<float> image_values(long k) { // image k of write_series
  return vorntest::counting(6, 10.0f * k + 1.0f);
}

std::vector<float> sum_of(std::initializer_list<long> images) {
  std::vector<float> s(6, 0.0f);
  for (long k : images) {
    std::vector<float> v = image_values(k);
    for (size_t i = 0; i < 6; i++)
      s[i] += v[i];
  }
  return s;
}

// ---- Passes and outputs -----------------------------------------------------------

TEST(VornImageLoop, ThreeInputsGiveThreeOutputs) {
  ScratchDir dir;
  const std::string in = dir.path("in.oxa"), out = dir.path("out.oxa");
  vorntest::write_series(in, 3);
  LoopRun run;
  ASSERT_EQ(run({"-i1nam", in, "-i1mod", "o+fp", "-onam", out, "-omod", "n"}), Success);
  std::string expected;
  for (long k = 1; k <= 3; k++)
    expected += "Reading image: " + in + ", Image : " + std::to_string(k) + " done\n" +
                "Writing : " + out + ", Image : " + std::to_string(k) + "\n\n";
  EXPECT_EQ(run.out, expected);
  EXPECT_EQ(run.numbers(1), (std::vector<long>{1, 2, 3}));
  for (long k = 1; k <= 3; k++) {
    EXPECT_EQ(read_back(out, k).data, image_values(k)) << k;
    EXPECT_EQ(key_of(out, k, "VornDataVersion"), "2.40");
  }
  EXPECT_EQ(passes[0].cycles, 1);
  EXPECT_EQ(run.b.ib[0].Stream, -1); // closed at the end
}

// Output increment 0: every pass adds into one image, written once after
// the last pass; Cycles is the number of passes.
TEST(VornImageLoop, OutputIncrementZeroSumsAllPasses) {
  ScratchDir dir;
  const std::string in = dir.path("in.oxa"), out = dir.path("out.oxa");
  vorntest::write_series(in, 3);
  LoopRun run;
  ASSERT_EQ(run({"-i1nam", in, "-i1mod", "o+fp", "-onam", out, "-omod", "n", "-oinc", "0",
                 "-otit", "sum of [CYCLES]"}),
            Success);
  EXPECT_EQ(run.count("Writing : "), 1u);
  EXPECT_EQ(run.numbers(1), (std::vector<long>{1, 2, 3}));
  for (const Pass &p : passes) {
    EXPECT_EQ(p.output, 1);
    EXPECT_EQ(p.cycles, 3);
  }
  EXPECT_EQ(read_back(out, 1).data, sum_of({1, 2, 3}));
  EXPECT_FALSE(read_back(out, 2).found);
  EXPECT_EQ(key_of(out, 1, "Title"), "sum of 3");
}

// Add 2 with five inputs: passes 1 and 2 into image 1, 3 and 4 into image
// 3, pass 5 alone into image 5, written at the very last pass.
TEST(VornImageLoop, AddOptionGroupsPasses) {
  ScratchDir dir;
  const std::string in = dir.path("in.oxa"), out = dir.path("out.oxa");
  vorntest::write_series(in, 5);
  LoopRun run;
  ASSERT_EQ(
      run({"-i1nam", in, "-i1mod", "o+fp", "-onam", out, "-omod", "n", "-add", "2"}),
      Success);
  EXPECT_EQ(run.count("Writing : "), 3u);
  EXPECT_EQ(read_back(out, 1).data, sum_of({1, 2}));
  EXPECT_EQ(read_back(out, 3).data, sum_of({3, 4}));
  EXPECT_EQ(read_back(out, 5).data, sum_of({5}));
  EXPECT_FALSE(read_back(out, 2).found);
  EXPECT_FALSE(read_back(out, 4).found);
}

TEST(VornImageLoop, NegativeIncrementRunsDown) {
  ScratchDir dir;
  const std::string in = dir.path("in.oxa"), out = dir.path("out.oxa");
  vorntest::write_series(in, 4);
  LoopRun run;
  ASSERT_EQ(
      run({"-i1nam", in, "-i1mod", "o+fp", "-onam", out, "-omod", "n", "-i1inc", "-1"}),
      Success);
  EXPECT_EQ(run.numbers(1), (std::vector<long>{4, 3, 2, 1}));
  EXPECT_EQ(run.numbers(0), (std::vector<long>{4, 3, 2, 1}));
  EXPECT_EQ(read_back(out, 4).data, image_values(4));
}

// Passes: 1 to 10 step 3 gives 4; a block of increment 0 (here an input
// with a fixed image and the output summing) does not limit the count.
TEST(VornImageLoop, PassCounts) {
  ScratchDir dir;
  const std::string in = dir.path("in.oxa"), fixed = dir.path("fixed.oxa"),
                    out = dir.path("out.oxa");
  vorntest::write_series(in, 10);
  vorntest::write_series(fixed, 1);
  LoopRun run(3);
  ASSERT_EQ(run({"-i1nam", in,       "-i1mod", "o+fp",   "-i1fst", "1",      "-i1lst",
                 "10",     "-i1inc", "3",      "-i2nam", fixed,    "-i2mod", "o+fp",
                 "-onam",  out,      "-omod",  "n",      "-oinc",  "0"}),
            Success);
  EXPECT_EQ(run.numbers(1), (std::vector<long>{1, 4, 7, 10}));
  EXPECT_EQ(run.numbers(2), (std::vector<long>{1, 1, 1, 1}));
  EXPECT_EQ(passes.back().cycles, 4);
}

// Without the variance option, variances are made when the input has a
// variance memory (-1 for memory 1), and the output's go to memory -1.
TEST(VornImageLoop, VariancesWhenTheInputHasThem) {
  ScratchDir dir;
  const std::string in = dir.path("in.oxa"), out = dir.path("out.oxa");
  Image data, var;
  var.memory = -1;
  vorntest::write_images(in, {data, var});
  LoopRun run;
  ASSERT_EQ(run({"-i1nam", in, "-i1mod", "o+fp", "-onam", out, "-omod", "n"}), Success);
  ASSERT_EQ(passes.size(), 1u);
  EXPECT_TRUE(passes[0].variances);
  EXPECT_TRUE(read_back(out, 1, -1).found);
  EXPECT_EQ(key_of(out, 1, "Dummy", -1), "-1");
}

// ---- Missing and fixed inputs
// ------------------------------------------------------------

// Block 2 lacks image 2: " missing", and the pass still runs with block 1;
// with allneeded it is skipped.
TEST(VornImageLoop, MissingInputInTheMiddle) {
  ScratchDir dir;
  const std::string a = dir.path("a.oxa"), b = dir.path("b.oxa");
  vorntest::write_series(a, 3);
  Image b1, b3;
  b3.number = 3;
  vorntest::write_images(b, {b1, b3});
  for (int allneeded : {0, 1}) {
    const std::string out = dir.path("out" + std::to_string(allneeded) + ".oxa");
    LoopRun run(3);
    ASSERT_EQ(run({"-i1nam", a, "-i1mod", "o+fp", "-i2nam", b, "-i2mod", "o+fp", "-i2inc",
                   "1", "-onam", out, "-omod", "n"},
                  allneeded),
              Success);
    EXPECT_NE(run.out.find("Reading image: " + b + ", Image : 2 missing\n"),
              std::string::npos)
        << run.out;
    if (!allneeded) {
      ASSERT_EQ(passes.size(), 3u);
      EXPECT_EQ(passes[1].present, (std::vector<int>{1, 1, 0}));
      EXPECT_EQ(read_back(out, 2).data, image_values(2));
    } else {
      EXPECT_EQ(run.numbers(1), (std::vector<long>{1, 3}));
      EXPECT_FALSE(read_back(out, 2).found);
    }
    EXPECT_TRUE(read_back(out, 3).found);
  }
}

// A block whose image number does not change (increment 0) is read in the
// first pass and kept.
TEST(VornImageLoop, FixedNumberBlockIsReadOnce) {
  ScratchDir dir;
  const std::string a = dir.path("a.oxa"), s = dir.path("scaler.oxa"),
                    out = dir.path("out.oxa");
  vorntest::write_series(a, 3);
  Image scaler;
  scaler.data = {100, 200, 300, 400, 500, 600};
  vorntest::write_images(s, {scaler});
  LoopRun run(3);
  ASSERT_EQ(run({"-i1nam", a, "-i1mod", "o+fp", "-i2nam", s, "-i2mod", "o+fp", "-onam",
                 out, "-omod", "n"}),
            Success);
  EXPECT_EQ(run.count("Reading image: " + s), 1u);
  ASSERT_EQ(passes.size(), 3u);
  for (const Pass &p : passes) {
    EXPECT_EQ(p.num[2], 1);
    EXPECT_EQ(p.present[2], 1);
    EXPECT_EQ(p.first_values[2], 100.0f);
  }
}

// ---- File names
// --------------------------------------------------------------------------

// An output name with a header-key reference: the output file changes with
// the key's value from pass to pass.
TEST(VornImageLoop, OutputNameWithHeaderKeyIsReopened) {
  ScratchDir dir;
  const std::string in = dir.path("in.oxa");
  std::vector<Image> images(3);
  for (long k = 1; k <= 3; k++) {
    images[static_cast<size_t>(k - 1)].number = k;
    images[static_cast<size_t>(k - 1)].keys = {{"Sample", k == 3 ? "beta" : "alpha"}};
  }
  vorntest::write_images(in, images);
  LoopRun run;
  ASSERT_EQ(run({"+test", "-i1nam", in, "-i1mod", "o+fp", "-onam",
                 dir.path("out_[Sample].oxa"), "-omod", "a"}),
            Success);
  EXPECT_EQ(run.count("will be reopened"), 1u); // alpha is opened before the loop
  EXPECT_TRUE(read_back(dir.path("out_alpha.oxa"), 1).found);
  EXPECT_TRUE(read_back(dir.path("out_alpha.oxa"), 2).found);
  EXPECT_FALSE(read_back(dir.path("out_alpha.oxa"), 3).found);
  EXPECT_EQ(read_back(dir.path("out_beta.oxa"), 3).data, vorntest::counting(6));
}

// One input file, an output pattern: one output file per input image.
TEST(VornImageLoop, SingleToMulti) {
  ScratchDir dir;
  const std::string in = dir.path("in.oxa");
  vorntest::write_series(in, 3);
  LoopRun run;
  ASSERT_EQ(
      run({"-i1nam", in, "-i1mod", "o+fp", "-onam", dir.path("out%%.oxa"), "-omod", "n"}),
      Success);
  EXPECT_EQ(Single2Multi(), 1);
  EXPECT_EQ(Multi2Single(), 0);
  for (long k = 1; k <= 3; k++) {
    const std::string out = dir.path("out0" + std::to_string(k) + ".oxa");
    EXPECT_EQ(read_back(out, 1).data, image_values(k)) << out;
    EXPECT_FALSE(read_back(out, 2).found) << out;
  }
}

// Numbered input files, one output file: an output image per input file.
TEST(VornImageLoop, MultiToSingle) {
  ScratchDir dir;
  for (long k = 1; k <= 3; k++) {
    Image im;
    im.data = image_values(k);
    vorntest::write_images(dir.path("in0" + std::to_string(k) + ".oxa"), {im});
  }
  const std::string out = dir.path("out.oxa");
  LoopRun run;
  ASSERT_EQ(run({"-i1nam", dir.path("in%%.oxa") + ",1,3", "-i1mod", "o+fp", "-onam", out,
                 "-omod", "n"}),
            Success);
  EXPECT_EQ(Single2Multi(), 0);
  EXPECT_EQ(Multi2Single(), 1);
  for (long k = 1; k <= 3; k++)
    EXPECT_EQ(read_back(out, k).data, image_values(k)) << k;
}

// ---- BSL frames
// ----------------------------------------------------------------------------

// Blocks 1 to 3 on one BSL set: memory 1 frame by frame, memories 2 and 3
// (scaler and timing, one image) read once and kept.
TEST(VornImageLoop, BslFramesWithScalerAndTimingMemories) {
  ScratchDir dir;
  const std::string header = dir.path("X01000.TST");
  BslWriteSet set;
  set.byte_order = BOrderLowByteFirst;
  BslWriteMemory frames;
  frames.dim_1 = 4;
  frames.dim_2 = 3;
  frames.frames = 3;
  set.memories = {frames, bslwrite_value_memory(4, 3, false),
                  bslwrite_value_memory(5, 3, true)};
  std::string error;
  ASSERT_TRUE(bslwrite_set(header, set, &error)) << error;
  const std::string out = dir.path("frames.oxa");
  LoopRun run(4);
  ASSERT_EQ(run({"-bibo",  "1",    "-i1nam", header, "-i1mod", "o+fp", "-i2nam", header,
                 "-i2mod", "o+fp", "-i2mem", "2",    "-i3nam", header, "-i3mod", "o+fp",
                 "-i3mem", "3",    "-onam",  out,    "-omod",  "n"}),
            Success);
  EXPECT_EQ(run.numbers(1), (std::vector<long>{1, 2, 3}));
  EXPECT_EQ(run.numbers(2), (std::vector<long>{1, 1, 1}));
  EXPECT_EQ(run.numbers(3), (std::vector<long>{1, 1, 1}));
  EXPECT_EQ(run.count(", Memory : 2 done"), 1u);
  EXPECT_EQ(run.count(", Memory : 3 done"), 1u);
  EXPECT_EQ(run.count("Reading image: " + header + ", Image : 3 done"), 1u);
  for (const Pass &p : passes) {
    EXPECT_EQ(p.first_values[2], bslwrite_scaler_value(1, 1));
    EXPECT_EQ(p.first_values[3], bslwrite_timing_value(0, 1));
  }
  oxa_set_bsl_input_byteorder(0);
  for (long f = 1; f <= 3; f++) {
    vorntest::Read r = read_back(out, f);
    ASSERT_EQ(r.data.size(), 12u) << f;
    for (long i = 0; i < 12; i++)
      EXPECT_EQ(r.data[static_cast<size_t>(i)],
                bslwrite_pixel_value(1, f, i % 4, i / 4, 4));
  }
}

// The real set X25000.L2D: its one frame of 100 x 100 goes through the loop
// unchanged.
TEST(VornImageLoop, RealBslSample) {
  REQUIRE_SAMPLES(samples);
  ScratchDir dir;
  const std::string header = samples + "/X25000.L2D";
  const std::string out = dir.path("x25.oxa");
  LoopRun run(4);
  ASSERT_EQ(run({"-bibo",  "1",    "-i1nam", header, "-i1mod", "o+fp", "-i2nam", header,
                 "-i2mod", "o+fp", "-i2mem", "2",    "-i3nam", header, "-i3mod", "o+fp",
                 "-i3mem", "3",    "-onam",  out,    "-omod",  "n"}),
            Success)
      << run.out;
  ASSERT_EQ(passes.size(), 1u);
  EXPECT_EQ(passes[0].present, (std::vector<int>{1, 1, 1, 1}));

  int err = 0, st = 0;
  int s = oxa_open_data_file(header.c_str(), "read", &err, &st);
  ASSERT_GE(s, 0);
  long *pdim = nullptr;
  void *pdata = nullptr;
  size_t size = 0;
  ASSERT_TRUE(oxa_read_data(s, 1, 1, &pdim, &size, &pdata, MFloat, &err, &st));
  std::vector<float> frame(static_cast<float *>(pdata),
                           static_cast<float *>(pdata) + 100 * 100);
  free(pdata); /* handed out by the read */
  free(pdim);
  oxa_close_data_file(s, &err, &st);
  oxa_set_bsl_input_byteorder(0);
  vorntest::Read r = read_back(out, 1);
  EXPECT_EQ(r.dim1, 100);
  EXPECT_EQ(r.dim2, 100);
  // the marker only touches dummies, and dummy 0 is none: the frame as read
  EXPECT_TRUE(r.data == frame);
}

// ---- Common orientation
// --------------------------------------------------------------------

// An input stored in orientation 2 (axis 1 reversed), with the output's
// orientation 1 asked for: it comes out in orientation 1, its centre
// mirrored.
TEST(VornImageLoop, CommonOrientationTransformsTheInput) {
  ScratchDir dir;
  const std::string in = dir.path("in.oxa"), out = dir.path("out.oxa");
  Image im;
  im.keys = {{"RasterOrientation", "2"}, {"Center_1", "0.5"}, {"Offset_1", "0"},
             {"PSize_1", "1e-4"},        {"PSize_2", "1e-4"}, {"SampleDistance", "1"}};
  vorntest::write_images(in, {im});
  LoopRun run;
  ASSERT_EQ(run({"+cori", "-oori", "1", "-i1nam", in, "-i1mod", "o+fp", "-onam", out,
                 "-omod", "n"}),
            Success);
  EXPECT_EQ(read_back(out, 1).data, (std::vector<float>{3, 2, 1, 6, 5, 4}));
  EXPECT_EQ(key_of(out, 1, "Center_1"), "2.5");                // 2 * 0 + 3 - 0.5
  EXPECT_EQ(key_of(out, 1, "RasterOrientation"), "<missing>"); // 1, the default
}

// With the option alone every output takes the orientation of its inputs,
// the first output as well as the later ones.
TEST(VornImageLoop, CommonOrientationIsTheSameForEveryOutput) {
  ScratchDir dir;
  const std::string in = dir.path("in.oxa"), out = dir.path("out.oxa");
  std::vector<Image> images(2);
  images[1].number = 2;
  for (Image &im : images)
    im.keys = {{"RasterOrientation", "2"}};
  vorntest::write_images(in, images);
  LoopRun run;
  ASSERT_EQ(run({"+cori", "-i1nam", in, "-i1mod", "o+fp", "-onam", out, "-omod", "n"}),
            Success);
  for (long k = 1; k <= 2; k++) {
    EXPECT_EQ(read_back(out, k).data, vorntest::counting(6)) << k;
    EXPECT_EQ(key_of(out, k, "RasterOrientation"), "2") << k;
  }
  // "-cori" switches it off even with the output's orientation given
  ScratchDir dir2;
  LoopRun off;
  ASSERT_EQ(off({"-cori", "-oori", "1", "-i1nam", in, "-i1mod", "o+fp", "-onam",
                 dir2.path("o.oxa"), "-omod", "n"}),
            Success);
  EXPECT_EQ(read_back(dir2.path("o.oxa"), 1).data, vorntest::counting(6));
}

// ---- Failures
// -------------------------------------------------------------------------------

// The function fails in pass 3: the loop ends with its status, and the
// outputs written before stay in the file.
TEST(VornImageLoop, FailureKeepsWhatWasWritten) {
  ScratchDir dir;
  const std::string in = dir.path("in.oxa"), out = dir.path("out.oxa");
  vorntest::write_series(in, 5);
  LoopRun run;
  fail_at_pass = 3;
  EXPECT_EQ(run({"-i1nam", in, "-i1mod", "o+fp", "-onam", out, "-omod", "n"}), Abort);
  EXPECT_EQ(passes.size(), 3u);
  oxa_free_data_file(); // as the end of the program does
  EXPECT_EQ(read_back(out, 1).data, image_values(1));
  EXPECT_EQ(read_back(out, 2).data, image_values(2));
  EXPECT_FALSE(read_back(out, 3).found);
}

// ---- The lead input, the quiet loop and the record --------------------------------

/* Sets a loop setting for one scope. */
struct LeadBlock {
  explicit LeadBlock(int blkno) { ImageLoopLeadBlock(blkno); }
  ~LeadBlock() { ImageLoopLeadBlock(0); }
};

// Without its lead image a pass makes no output image and adds nothing into
// a sum; the record counts it.
TEST(VornImageLoop, PassWithoutItsLeadImageMakesNothing) {
  ScratchDir dir;
  const std::string a = dir.path("a.oxa"), b = dir.path("b.oxa");
  Image a1, a3;
  a1.data = image_values(1);
  a3.number = 3;
  a3.data = image_values(3);
  vorntest::write_images(a, {a1, a3});
  vorntest::write_series(b, 3);
  LeadBlock lead(1);
  const struct {
    const char *what;
    std::vector<std::string> options;
    std::vector<long> images; /* of the output */
    long written;
  } cases[] = {
      {"an image per pass", {}, {1, 3}, 2},
      {"all passes summed", {"-oinc", "0"}, {1}, 1},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    const std::string out =
        dir.path(std::string("out") + std::to_string(c.written) + ".oxa");
    LoopRun run(3);
    std::vector<std::string> options = {"-i1nam", a,        "-i1mod", "o+fp",   "-i2nam",
                                        b,        "-i2mod", "o+fp",   "-i2inc", "1",
                                        "-onam",  out,      "-omod",  "n"};
    options.insert(options.end(), c.options.begin(), c.options.end());
    ASSERT_EQ(run(options), Success);
    EXPECT_EQ(passes.size(), 2u) << "the function runs only with the lead image";
    EXPECT_EQ(run.count("Image : 2 missing\n"), 1u) << run.out;
    const ImageLoopRecord *done = ImageLoopDone();
    EXPECT_EQ(done->passes, 3);
    EXPECT_EQ(done->passes_planned, 3);
    EXPECT_EQ(done->lead_missing, 1);
    EXPECT_EQ(done->images_written, c.written);
    for (long k = 1; k <= 3; k++)
      EXPECT_EQ(read_back(out, k).found,
                std::find(c.images.begin(), c.images.end(), k) != c.images.end())
          << k;
  }
  EXPECT_EQ(read_back(dir.path("out1.oxa"), 1).data, sum_of({1, 3}));
}

long observed = 0;
void count_pass(const ImageLoopRecord *done) {
  observed = done->passes;
}

TEST(VornImageLoop, QuietLoopAndItsObserver) {
  ScratchDir dir;
  const std::string in = dir.path("in.oxa"), out = dir.path("out.oxa");
  vorntest::write_series(in, 3);
  ImageLoopVerbose(0);
  ImageLoopObserver(count_pass);
  observed = 0;
  LoopRun run;
  EXPECT_EQ(run({"-i1nam", in, "-i1mod", "o+fp", "-onam", out, "-omod", "n"}), Success);
  ImageLoopVerbose(1);
  ImageLoopObserver(nullptr);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(observed, 3);
  EXPECT_EQ(ImageLoopVerbose(-1), 1);
  EXPECT_TRUE(read_back(out, 3).found);
}

// The outputs a loop opened, whether it made them, and the removal of those
// it made without completing an image in them.
TEST(VornImageLoop, OutputsMadeWithoutAnImageAreRemovedOnRequest) {
  ScratchDir dir;
  const std::string in = dir.path("in.oxa");
  vorntest::write_series(in, 3);
  const std::string made = dir.path("made.oxa"), old = dir.path("old.oxa"),
                    kept = dir.path("kept.oxa");
  vorntest::write_series(old, 1);
  const std::string old_bytes = testutil::read_file(old);
  const struct {
    std::string out;
    std::string mode;
    int fail_at;
    int created;
    long images;
    bool removed;
  } cases[] = {
      {made, "a", 1, 1, 0, true},  /* made by the run, no image: removed */
      {old, "a", 1, 0, 0, false},  /* there before: never touched */
      {kept, "a", 3, 1, 2, false}, /* two images completed: kept */
  };
  EXPECT_EQ(ImageLoopRemoveEmpty(-1), 0) << "off by default";
  for (const bool remove : {false, true}) {
    ImageLoopRemoveEmpty(remove ? 1 : 0);
    for (const auto &c : cases) {
      SCOPED_TRACE(c.out + (remove ? " removing" : " keeping"));
      LoopRun run;
      fail_at_pass = c.fail_at;
      ASSERT_EQ(run({"-i1nam", in, "-i1mod", "o+fp", "-onam", c.out, "-omod", c.mode}),
                Abort);
      const ImageLoopOutput *outputs = nullptr;
      ASSERT_EQ(ImageLoopOutputs(&outputs), 1);
      EXPECT_STREQ(outputs[0].name, c.out.c_str());
      EXPECT_EQ(outputs[0].created, c.created);
      EXPECT_EQ(outputs[0].images, c.images);
      const bool gone = remove && c.removed;
      /* removed while the failed loop still holds it open */
      EXPECT_EQ(testutil::file_exists(c.out), !gone);
      EXPECT_EQ(outputs[0].removed, gone ? 1 : 0);
      oxa_free_data_file(); /* the files closed, as at the end of a program */
      EXPECT_EQ(testutil::file_exists(c.out), !gone);
      if (!remove && c.removed) std::remove(c.out.c_str());
      if (c.images > 0) std::remove(c.out.c_str());
    }
  }
  ImageLoopRemoveEmpty(0);
  EXPECT_EQ(testutil::read_file(old), old_bytes);
}

TEST(VornImageLoop, MissingInputFileAndProtectedOutput) {
  ScratchDir dir;
  {
    LoopRun run; // an input file that is not there: every pass misses it
    ASSERT_EQ(run({"-i1nam", dir.path("none.oxa"), "-i1mod", "o+fp", "-onam",
                   dir.path("o.oxa"), "-omod", "n"}),
              Success);
    EXPECT_TRUE(passes.empty());
    EXPECT_NE(run.out.find(" missing\n"), std::string::npos) << run.out;
  }
  {
    const std::string in = dir.path("in.oxa"), out = dir.path("out.oxa");
    vorntest::write_series(in, 2);
    vorntest::write_series(out, 2);
    LoopRun run; // the output exists and its images are protected
    EXPECT_EQ(run({"-i1nam", in, "-i1mod", "o+fp", "-onam", out, "-omod", "o+ip"}),
              ImageProtected);
    EXPECT_TRUE(passes.empty());
  }
}

} // namespace
