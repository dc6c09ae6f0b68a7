/*
 * hm2vorn_convert_test.cpp: whole conversions through build/bin/hm2vorn on
 * BSL sets written by the tests and on the real sample sets; every output
 * image is read back with the data library: its pixels and the frame keys
 * of its header.
 * SPDX-License-Identifier: MIT
 */
#include "tests/src/convert_test_util.h"

#include "oxapack/ipol.h"
#include "oxapack/oxaio.h"
#include "tools/bslwrite.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace {

using namespace converttest;
using tooltest::RunResult;
using tooltest::ScratchDir;

/* The timing text of one frame as the program formats it. */
std::string timing_text(const std::vector<float> &values) {
  // The loop tests the length before it appends, so the text can pass 225 characters by one value.
  // A float printed with "%15.7g " takes 16 characters: 14 values make 224, which still lets a
  // 15th in, and the loop then stops at 240. Longer timing columns are cut there.
  std::string text;
  char buf[64];
  for (float v : values) {
    if (text.size() > 225) break;
    std::snprintf(buf, sizeof buf, "%15.7g ", v);
    text += buf;
  }
  return text;
}

/* ---- The frame keys: one table of runs -------------------------------------- */

struct KeyExpect {
  // Image number in out.oxa. It equals the frame number unless the run sums its frames, when the
  // result is image 1.
  long image;
  const char *key;
  // Compared as text, not as a number, so "0.5" and "0.50" would differ. An empty string means the
  // key is there with no text, which is not the same as "<absent>".
  const char *value; /* the raw text, "<absent>" for a key that must not be there */
};

struct KeyRun {
  const char *what;
  SetLayout layout;
  const char *args;
  // Only the highest image number is compared with this value, so images below it may be missing,
  // as in the runs that skip frames.
  long images; /* output images expected: 1 .. images */
  std::vector<KeyExpect> keys;
};

// Expected TimingInfo of one frame: its value from each timing row, top to bottom. Rows count from
// 0 and frames from 1, the numbering bslwrite_timing_value gets here.
std::string timing_default(long frame, long rows) {
  std::vector<float> v;
  for (long r = 0; r < rows; r++)
    v.push_back(bslwrite_timing_value(r, frame));
  return timing_text(v);
}

// Fewer columns than frames leave the last frames without scaler and timing values: with 2
// columns, frame 3 of the default set has none.
SetLayout with_columns(long columns) {
  SetLayout s;
  s.columns = columns;
  return s;
}

/* Timing values, row after row, one column per frame. */
SetLayout with_timing(const std::vector<float> &values) {
  SetLayout s;
  s.timing_values = values;
  return s;
}

SetLayout with_frames(long frames) {
  SetLayout s;
  s.frames = frames;
  return s;
}

// The exposure time needs a fourth timing row. With 3 rows the delta time and the timing text are
// still there, but ExposureTime is not.
SetLayout with_rows(long rows) {
  SetLayout s;
  s.rows = rows;
  return s;
}

TEST(Hm2vornConvert, FrameKeysTable) {
  const std::string t1 = timing_default(1, 4), t3 = timing_default(3, 4),
                    t2_3rows = timing_default(2, 3);
  /* values that printf's %g writes each in its own way */
  const float inf = std::numeric_limits<float>::infinity();
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const std::vector<float> odd_timing = {
      1.0f,   -0.0f,      inf,          /* row 0 of frames 1, 2, 3 */
      10.0f,  1234567.8f, nan,          /* row 1 */
      100.0f, 1e-40f,     0.0001f,      /* row 2 */
      0.5f,   -3.4e38f,   123456789.0f, /* row 3 */
  };
  const std::string odd2 = timing_text({-0.0f, 1234567.8f, 1e-40f, -3.4e38f}),
                    odd3 = timing_text({inf, nan, 0.0001f, 123456789.0f});
  const KeyRun runs[] = {
      {"one image per frame with its keys",
       SetLayout{},
       "A00000.BSL out.oxa",
       3,
       {{1, "HMFrame", "1"},
        {3, "HMFrame", "3"},
        {2, "HMFile", "A00000.BSL"},
        {1, "HS32C01", "1001"},
        {2, "HS32C02", "2002"},
        {3, "HS32C03", "3003"},
        {3, "HS32C04", "<absent>"},
        {1, "TimingInfo", t1.c_str()},
        {3, "TimingInfo", t3.c_str()},
        {1, "HMDeltaTime", "1"},
        {2, "HMDeltaTime", "12"},
        {3, "HMDeltaTime", "23"},
        {1, "ExposureTime", "0.5"},
        {3, "ExposureTime", "1.5"},
        {1, "Intensity0", "<absent>"},
        {2, "History-1", "hm2vorn A00000.BSL out.oxa"}}},
      {"timing values of every kind written as %15.7g",
       with_timing(odd_timing),
       "A00000.BSL out.oxa",
       3,
       {{2, "TimingInfo", odd2.c_str()}, {3, "TimingInfo", odd3.c_str()}}},
      {"frames summed into one image",
       SetLayout{},
       "-oinc 0 A00000.BSL out.oxa",
       1,
       {{1, "HMFrame", "1"},
        {1, "HMFile", "A00000.BSL"},
        {1, "HMDeltaTime", "1"},
        {1, "TimingInfo", t3.c_str()},
        {1, "ExposureTime", "3"},
        {1, "HS32C01", "3006"},
        {1, "HS32C03", "9006"}}},
      {"frame beyond the scaler and timing columns",
       with_columns(2),
       "A00000.BSL out.oxa",
       3,
       {{2, "HS32C01", "1002"},
        {3, "HS32C01", "<absent>"},
        {2, "ExposureTime", "1"},
        {3, "TimingInfo", ""},
        {3, "HMDeltaTime", "<absent>"},
        {3, "ExposureTime", "<absent>"}}},
      {"a timing memory of 3 rows gives no exposure time",
       with_rows(3),
       "A00000.BSL out.oxa",
       3,
       {{2, "HMDeltaTime", "12"},
        {2, "TimingInfo", t2_3rows.c_str()},
        {2, "ExposureTime", "<absent>"}}},
      {"memory 0 for scaler and timing",
       SetLayout{},
       "A00000.BSL out.oxa 0 0",
       3,
       {{1, "HS32C01", "<absent>"},
        {1, "TimingInfo", ""},
        {1, "HMDeltaTime", "<absent>"},
        {1, "ExposureTime", "<absent>"},
        {1, "HMFrame", "1"}}},
      {"scaler and timing blocks named /dev/null",
       SetLayout{},
       "-i2nam /dev/null -i3nam /dev/null A00000.BSL out.oxa",
       3,
       {{2, "HS32C01", "<absent>"}, {2, "TimingInfo", ""}, {2, "HMFrame", "2"}}},
      {"frames 2 to 3 only",
       SetLayout{},
       "A00000.BSL,2,3 out.oxa",
       3,
       {{1, "HMFrame", "<absent>"}, {2, "HMFrame", "2"}, {3, "HS32C01", "1003"}}},
      {"first, last and increment as options of the frame block",
       with_frames(9),
       "-i1fst 2 -i1lst 9 -i1inc 2 A00000.BSL out.oxa",
       8,
       {{2, "HMFrame", "2"},
        {3, "HMFrame", "<absent>"},
        {8, "HS32C01", "1008"},
        {8, "HMDeltaTime", "78"}}},
      {"every second frame",
       with_frames(5),
       "A00000.BSL,1,5,2 out.oxa",
       5,
       {{1, "HMFrame", "1"},
        {2, "HMFrame", "<absent>"},
        {3, "HMDeltaTime", "23"},
        {5, "HS32C02", "2005"}}},
  };
  for (const KeyRun &run : runs) {
    SCOPED_TRACE(run.what);
    ScratchDir dir;
    write_set(dir.path("A00000.BSL"), run.layout);
    RunResult r = hm2vorn(dir, run.args);
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    OxaFile out(dir.path("out.oxa"));
    ASSERT_TRUE(out.ok());
    long lo = 0, hi = 0;
    ASSERT_TRUE(out.range(&lo, &hi));
    EXPECT_EQ(hi, run.images);
    for (const KeyExpect &k : run.keys)
      EXPECT_EQ(out.key(k.image, k.key), k.value) << "image " << k.image << " " << k.key;
  }
}

/* ---- Pixels ------------------------------------------------------------------- */

// Frames of 1 MiB and more are read ahead while the one before is written.
TEST(Hm2vornConvert, FramesConvertExactlyInEitherByteOrder) {
  // 512 x 512 floats of 4 bytes are exactly 1 MiB, the smallest size that is read ahead; 5 x 7
  // stays well below it. Changing the larger size downwards would leave the read-ahead untested.
  const long sizes[][2] = {{5, 7}, {512, 512}};
  for (int order : {BOrderHighByteFirst, BOrderLowByteFirst})
    for (const long *size : sizes) {
      SCOPED_TRACE(std::to_string(order) + ", " + std::to_string(size[0]) + " x " +
                   std::to_string(size[1]));
      ScratchDir dir;
      SetLayout layout;
      layout.d1 = size[0];
      layout.d2 = size[1];
      layout.byte_order = order;
      write_set(dir.path("A00000.BSL"), layout);
      // The arguments after the output name are taken by position: scaler memory, timing memory,
      // then input byte order. The two memories have to be given here so that the order lands in
      // its place.
      RunResult r = hm2vorn(dir, "A00000.BSL out.oxa 2 3 " + std::to_string(order));
      ASSERT_EQ(r.status, 0) << r.out << r.err;
      EXPECT_NE(r.out.find("Writing : out.oxa, Image : 3"), std::string::npos) << r.out;
      OxaFile out(dir.path("out.oxa"));
      ASSERT_TRUE(out.ok());
      expect_frames_exact(out, 1, 3, 1, layout);
      // The bytes on disk: the first image's floats in this machine's order,
      // right after its header of 8192 bytes.
      EXPECT_EQ(out.key(1, "ByteOrder"), oxa_byteorder2string(oxa_byteorder()));
      std::string bytes = tooltest::read_file(dir.path("out.oxa"));
      // 35 is the pixel count of the 5 x 7 frame. For the larger frame the same loop sees only the
      // start of row 0, which is enough to show byte order and data offset.
      ASSERT_GE(bytes.size(), 8192u + 35 * sizeof(float));
      EXPECT_EQ(bytes.substr(8190, 2), "}\n");
      for (long i = 0; i < 35; i++) {
        float v;
        // Copied instead of read through a float pointer, because the bytes of a string need not
        // be aligned for a float.
        std::memcpy(&v, bytes.data() + 8192 + i * sizeof v, sizeof v);
        // The first coordinate runs fastest: pixel 17 of the 5 x 7 frame is column 2, row 3.
        EXPECT_EQ(v, frame_value(1, i % size[0], i / size[0], size[0])) << "pixel " << i;
      }
    }
}

TEST(Hm2vornConvert, SummedFramesAddPixelByPixel) {
  ScratchDir dir;
  ASSERT_TRUE(converted(dir, "-oinc 0 A00000.BSL out.oxa"));
  OxaFile out(dir.path("out.oxa"));
  long d1 = 0, d2 = 0;
  std::vector<float> v = out.data(1, &d1, &d2);
  ASSERT_EQ(v.size(), 12u);
  for (long i = 0; i < 12; i++)
    EXPECT_EQ(v[i], frame_value(1, i % 4, i / 4, 4) + frame_value(2, i % 4, i / 4, 4) +
                        frame_value(3, i % 4, i / 4, 4));
  // An output increment of 0 puts the three frames into image 1, so there must be no second image.
  EXPECT_FALSE(out.has_image(2));
}

/* Output pixels of 2 x 2 frame pixels in the region system: the sum of the
 * four, or their mean with the frame block's averaging option; output pixels
 * the frame does not cover keep the output dummy. */
TEST(Hm2vornConvert, CoarserOutputSumsOrAverages) {
  for (const char *ave : {"", "+i1ave "}) {
    SCOPED_TRACE(ave);
    ScratchDir dir;
    ASSERT_TRUE(converted(dir, std::string(ave) +
                                   "-rsys region -obis 2 2 -odum -1 A00000.BSL out.oxa"));
    OxaFile out(dir.path("out.oxa"));
    long d1 = 0, d2 = 0;
    std::vector<float> v = out.data(1, &d1, &d2);
    // The output keeps the 4 x 3 size of the frame although its pixels are twice as large, so the
    // frame fills only part of it.
    ASSERT_EQ(d1, 4);
    ASSERT_EQ(d2, 3);
    float sum = frame_value(1, 0, 0, 4) + frame_value(1, 1, 0, 4) +
                frame_value(1, 0, 1, 4) + frame_value(1, 1, 1, 4);
    EXPECT_EQ(v[0], *ave ? sum / 4 : sum);
    // Output column 2 would start at frame column 4, one past the last, so columns 2 and 3 get
    // nothing. The half-covered row 1 under the frame is left out of the checks.
    for (long i_1 = 2; i_1 < 4; i_1++)
      for (long i_2 = 0; i_2 < 3; i_2++)
        EXPECT_TRUE(DUMMY(v[i_1 + 4 * i_2], -1.0f, 0.1f)) << i_1 << "," << i_2;
    EXPECT_EQ(out.key_float(1, "BSize_1"), 2.0f);
  }
}

/* Outside the frame an output keeps its dummy, and with variances the
 * variance dummy; inside it a frame without variances gives variance 0.
 * The output is filled by hm2vorn itself here, as the frame does not cover
 * it. */
TEST(Hm2vornConvert, LargerOutputKeepsTheDummyOutsideTheFrame) {
  for (bool variances : {false, true}) {
    SCOPED_TRACE(variances ? "with variances" : "without variances");
    ScratchDir dir;
    ASSERT_TRUE(converted(dir, std::string(variances ? "+var " : "") +
                                   "-odim 6 5 -odum -1 A00000.BSL out.oxa"));
    OxaFile out(dir.path("out.oxa"));
    long d1 = 0, d2 = 0;
    std::vector<float> v = out.data(2, &d1, &d2);
    ASSERT_EQ(d1, 6);
    ASSERT_EQ(d2, 5);
    // Memory -1 of the image holds the variances, and the vector is empty when there are none. The
    // call also overwrites d1 and d2, so the sizes of the data have to be checked before it.
    std::vector<float> var = out.data(2, &d1, &d2, -1);
    ASSERT_EQ(var.size(), variances ? v.size() : 0u);
    for (long i_2 = 0; i_2 < 5; i_2++)
      for (long i_1 = 0; i_1 < 6; i_1++) {
        const long k = i_1 + 6 * i_2;
        const bool inside = i_1 < 4 && i_2 < 3;
        if (inside) {
          EXPECT_EQ(v[k], frame_value(2, i_1, i_2, 4)) << i_1 << "," << i_2;
        } else {
          EXPECT_TRUE(DUMMY(v[k], -1.0f, 0.1f)) << i_1 << "," << i_2 << ": " << v[k];
        }
        // Without variances var is empty, so the indexing below must not be reached.
        if (!variances) continue;
        /* the written dummies carry the marker (d + dd / 2 on some) */
        if (inside) {
          EXPECT_EQ(var[k], 0.0f) << i_1 << "," << i_2;
        } else {
          EXPECT_TRUE(DUMMY(var[k], VarDummy, 0.1f))
              << i_1 << "," << i_2 << ": " << var[k];
        }
      }
  }
}

/* Options a user of a converter reaches for: binning the output when it is
 * written, another reference system, another output data type and
 * compression. */
TEST(Hm2vornConvert, OutputOptions) {
  struct Case {
    const char *args;
    std::function<void(const OxaFile &)> check;
  } cases[] = {
      {"-obin 2 2", /* the mean of each 2 x 2 block by default */
       [](const OxaFile &out) {
         long d1 = 0, d2 = 0;
         std::vector<float> v = out.data(3, &d1, &d2);
         ASSERT_EQ(d1, 2);
         // The frame has 3 rows: one block of two rows fits and the odd last row is dropped,
         // giving 2 x 1 pixels.
         ASSERT_EQ(d2, 1);
         // Output pixel 1 covers frame columns 2 and 3 in rows 0 and 1.
         EXPECT_EQ(v[1], (frame_value(3, 2, 0, 4) + frame_value(3, 3, 0, 4) +
                          frame_value(3, 2, 1, 4) + frame_value(3, 3, 1, 4)) /
                             4);
         EXPECT_EQ(out.key_float(3, "BSize_1"), 2.0f);
       }},
      {"-obin 2 2 -oave", /* the sum without averaging */
       [](const OxaFile &out) {
         long d1 = 0, d2 = 0;
         std::vector<float> v = out.data(1, &d1, &d2);
         ASSERT_EQ(v.size(), 2u);
         EXPECT_EQ(v[0], frame_value(1, 0, 0, 4) + frame_value(1, 1, 0, 4) +
                             frame_value(1, 0, 1, 4) + frame_value(1, 1, 1, 4));
       }},
      {"-rsys array",
       [](const OxaFile &out) {
         long d1 = 0, d2 = 0;
         std::vector<float> v = out.data(2, &d1, &d2);
         ASSERT_EQ(v.size(), 12u);
         EXPECT_EQ(v[5], frame_value(2, 1, 1, 4));
       }},
      {"-type SignedInteger",
       [](const OxaFile &out) {
         EXPECT_EQ(out.key(1, "DataType"), "SignedInteger");
         long d1 = 0, d2 = 0;
         std::vector<float> v = out.data(1, &d1, &d2);
         ASSERT_EQ(v.size(), 12u);
         // Pixel 11 is the last one, column 3 and row 2, as 3 + 4 * 2 = 11.
         EXPECT_EQ(v[11], frame_value(1, 3, 2, 4));
       }},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.args);
    ScratchDir dir;
    write_set(dir.path("A00000.BSL"), SetLayout{});
    RunResult r = hm2vorn(dir, std::string(c.args) + " A00000.BSL out.oxa");
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    OxaFile out(dir.path("out.oxa"));
    ASSERT_TRUE(out.ok());
    // An ASSERT that fails inside the check leaves only that function, so the remaining cases
    // still run.
    c.check(out);
  }
}

TEST(Hm2vornConvert, GzipOutputReadsBackExactly) {
  ScratchDir dir;
  SetLayout layout;
  layout.d1 = 64;
  layout.d2 = 48;
  ASSERT_TRUE(converted(dir, "-cmpr gzip A00000.BSL out.oxa", layout));
  OxaFile out(dir.path("out.oxa"));
  EXPECT_EQ(out.key(2, "Compression"), "GzipCompression");
  expect_frames_exact(out, 1, 3, 1, layout);
  struct stat st;
  ASSERT_EQ(stat(dir.path("out.oxa").c_str(), &st), 0);
  // The bound is the bare size of the pixels, 36864 bytes. The whole file has to stay below it
  // with its headers, so the compression must save more than the headers add.
  EXPECT_LT(st.st_size, 3 * 64 * 48 * 4);
}

/* The thread budget (-thrd) changes the speed, not a byte of the output:
 * frames of 1 MiB are read ahead and deflated in several pieces when there
 * are helpers, in one thread without.  The command line, in the history
 * key, is the only difference; a budget below 1 is refused. */
TEST(Hm2vornConvert, TheThreadBudgetChangesNoByte) {
  ScratchDir dir;
  SetLayout layout;
  layout.d1 = 512;
  layout.d2 = 512;
  write_set(dir.path("A00000.BSL"), layout);
  for (const char *cmpr : {"", "-cmpr gzip "}) {
    SCOPED_TRACE(cmpr);
    std::string bytes[2];
    for (int k = 0; k < 2; k++) {
      const char *threads = k == 0 ? "-thrd 1 " : "-thrd 3 ";
      std::remove(dir.path("out.oxa").c_str());
      RunResult r = hm2vorn(dir, std::string(threads) + cmpr + "A00000.BSL out.oxa");
      ASSERT_EQ(r.status, 0) << r.err;
      bytes[k] = tooltest::read_file(dir.path("out.oxa"));
    }
    int histories = 0;
    for (size_t at = bytes[0].find("-thrd 1"); at != std::string::npos;
         at = bytes[0].find("-thrd 1", at + 1), histories++)
      bytes[0][at + 6] = '3';
    EXPECT_EQ(histories, 3);
    EXPECT_TRUE(bytes[0] == bytes[1]);
    OxaFile out(dir.path("out.oxa"));
    expect_frames_exact(out, 1, 3, 1, layout);
  }
  std::remove(dir.path("out.oxa").c_str());
  RunResult r = hm2vorn(dir, "-thrd 0 A00000.BSL out.oxa");
  EXPECT_EQ(r.status, 38) << r.err; /* OutOfRange */
  EXPECT_NE(r.err.find("-thrd 0"), std::string::npos) << r.err;
  struct stat st;
  EXPECT_NE(stat(dir.path("out.oxa").c_str(), &st), 0);
}

TEST(Hm2vornConvert, DialogueWithPipedAnswers) {
  ScratchDir dir;
  SetLayout layout;
  write_set(dir.path("A00000.BSL"), layout);
  // With no arguments the program asks for its input. The five lines answer, in order, header
  // file, output file, scaler memory, timing memory and byte order.
  RunResult r = hm2vorn(dir, "", "A00000.BSL\nout.oxa\n2\n0\n2\n");
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_NE(r.out.find("Input file name [A00000.BSL] : "), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("timing memory        : 0"), std::string::npos) << r.out;
  OxaFile out(dir.path("out.oxa"));
  expect_frames_exact(out, 1, 3, 1, layout);
  EXPECT_EQ(out.key(3, "HS32C01"), "1003");
  // Timing memory 0 takes away the exposure time, while the scalers from memory 2 remain.
  EXPECT_EQ(out.key(3, "ExposureTime"), "<absent>");
}

/* A frame read from an OXA file brings its own keys: intensities and
 * exposure time that are not negative, and scaler keys. */
TEST(Hm2vornConvert, KeysOfAnOxaFrame) {
  ScratchDir dir;
  int err = 0, status = 0;
  int s = oxa_open_data_file(dir.path("in.oxa").c_str(), "new", &err, &status);
  ASSERT_EQ(status, 0);
  // The first element is the number of dimensions, followed by the sizes: a frame of 3 x 2 pixels.
  long dim[3] = {2, 3, 2};
  float px[6] = {1, 2, 3, 4, 5, 6};
  for (long n = 1; n <= 2; n++) {
    // A negative intensity counts as not given. It must be left out of the output and not summed
    // to -2.
    oxa_write_header_float(s, n, 1, "Intensity0", -1.0f, &err, &status);
    oxa_write_header_float(s, n, 1, "Intensity1", 5.0f, &err, &status);
    oxa_write_header_float(s, n, 1, "ExposureTime", 0.25f, &err, &status);
    oxa_write_header_float(s, n, 1, "HS32C01", 7.0f, &err, &status);
    oxa_write_header_float(s, n, 1, "HS32C02", 8.0f, &err, &status);
    oxa_write_data(s, n, 1, dim, px, MFloat, &err, &status);
  }
  ASSERT_EQ(status, 0);
  oxa_close_data_file(s, &err, &status);

  /* The file has no memories 2 and 3: no scaler or timing image. */
  RunResult r = hm2vorn(dir, "-oinc 0 in.oxa out.oxa");
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  OxaFile out(dir.path("out.oxa"));
  EXPECT_EQ(out.key(1, "Intensity0"), "<absent>");
  // Both frames carry the same keys and pixels, so each sum is twice the value written: 5 + 5 = 10
  // here, and 10 again for pixel 4 below.
  EXPECT_EQ(out.key_float(1, "Intensity1"), 10.0f);
  EXPECT_EQ(out.key_float(1, "ExposureTime"), 0.5f);
  EXPECT_EQ(out.key_float(1, "HS32C01"), 14.0f);
  EXPECT_EQ(out.key_float(1, "HS32C02"), 16.0f);
  EXPECT_EQ(out.key(1, "HS32C03"), "<absent>");
  long d1 = 0, d2 = 0;
  std::vector<float> v = out.data(1, &d1, &d2);
  ASSERT_EQ(v.size(), 6u);
  EXPECT_EQ(v[4], 10.0f);
}

/* Summed frames whose pixel size differs from the output's: the output's
 * geometry is scaled once, not once per frame. */
TEST(Hm2vornConvert, SummedOutputGeometryScaledOnce) {
  ScratchDir dir;
  write_set(dir.path("A00000.BSL"), SetLayout{});
  RunResult r = hm2vorn(dir, "-oinc 0 -rsys real -i1pix 1 1 -opix 2 2 -i1cen 1 1 "
                             "A00000.BSL out.oxa");
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  OxaFile out(dir.path("out.oxa"));
  // Going from pixel size 1 to 2 doubles BSize and halves the center once. Scaling again for each
  // of the three frames would give a BSize of 8 and a center of 0.125.
  EXPECT_EQ(out.key_float(1, "BSize_1"), 2.0f);
  EXPECT_EQ(out.key_float(1, "BSize_2"), 2.0f);
  EXPECT_EQ(out.key_float(1, "Center_1"), 0.5f);
}

/* A frame whose pixel size has the opposite sign of the output's lands
 * mirrored, with its values (not their negatives). */
TEST(Hm2vornConvert, MirroredFrameKeepsItsValues) {
  ScratchDir dir;
  write_set(dir.path("A00000.BSL"), SetLayout{});
  // A real coordinate is (pixel + offset) * pixel size. With offset -4 and size -1 the frame's
  // edges 0 to 4 land on 4 to 0, so the frame covers the output exactly, with column 0 on output
  // column 3.
  RunResult r = hm2vorn(dir, "-rsys real -i1pix -1 1 -i1off -4 0 -opix 1 1 -ooff 0 0 "
                             "A00000.BSL out.oxa");
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  OxaFile out(dir.path("out.oxa"));
  long d1 = 0, d2 = 0;
  std::vector<float> v = out.data(2, &d1, &d2);
  ASSERT_EQ(v.size(), 12u);
  for (long i_2 = 0; i_2 < 3; i_2++)
    for (long i_1 = 0; i_1 < 4; i_1++)
      EXPECT_EQ(v[i_1 + 4 * i_2], frame_value(2, 3 - i_1, i_2, 4)) << i_1 << "," << i_2;
}

/* ---- Failures: a clear message, a non-zero exit, earlier images intact ------ */

TEST(Hm2vornConvert, ShortFrameMemoryKeepsTheCompleteFrames) {
  ScratchDir dir;
  SetLayout layout;
  write_set(dir.path("A00000.BSL"), layout);
  /* The acquisition stopped during frame 3. */
  ASSERT_EQ(truncate(dir.path("A00001.BSL").c_str(), (2 * 12 + 5) * 4), 0);
  // The frame file now holds 116 bytes: two complete frames of 12 floats (48 bytes each) and 5
  // pixels of the third.
  RunResult r = hm2vorn(dir, "A00000.BSL out.oxa");
  EXPECT_NE(r.status, 0);
  EXPECT_NE(r.err.find("A00001.BSL"), std::string::npos) << r.err;
  OxaFile out(dir.path("out.oxa"));
  ASSERT_TRUE(out.ok());
  expect_frames_exact(out, 1, 2, 1, layout);
  // The incomplete frame must not appear as an image, not even one filled up with dummies.
  EXPECT_FALSE(out.has_image(3));
}

TEST(Hm2vornConvert, FailuresNameWhatIsAtFault) {
  struct Case {
    const char *what;
    // Runs after a good set has been written, so a case has to spoil only the one thing it is
    // about. Cases whose arguments already cause the failure leave it empty.
    std::function<void(const ScratchDir &)> prepare;
    const char *args;
    const char *named; /* text the error report must hold */
  } cases[] = {
      {"missing frame memory file",
       [](const ScratchDir &d) { std::remove(d.path("A00001.BSL").c_str()); },
       "A00000.BSL out.oxa", "A00001.BSL"},
      {"missing header file", [](const ScratchDir &) {}, "B00000.BSL out.oxa",
       "B00000.BSL"},
      {"output directory that does not exist", [](const ScratchDir &) {},
       "A00000.BSL nodir/out.oxa", "nodir/out.oxa"},
      {"output below a plain file", [](const ScratchDir &) {},
       "A00000.BSL A00000.BSL/out.oxa", "A00000.BSL/out.oxa"},
      {"bad memory answer", [](const ScratchDir &) {}, "A00000.BSL out.oxa 2x", "2x"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    ScratchDir dir;
    write_set(dir.path("A00000.BSL"), SetLayout{});
    c.prepare(dir);
    RunResult r = hm2vorn(dir, c.args);
    EXPECT_NE(r.status, 0) << r.out;
    // The last case also shows that "2x" is refused as a whole instead of being read as memory 2.
    EXPECT_NE(r.err.find(c.named), std::string::npos) << r.err;
  }
}

TEST(Hm2vornConvert, ExistingOutputImageIsNotOverwritten) {
  ScratchDir dir;
  SetLayout layout;
  write_set(dir.path("A00000.BSL"), layout);
  ASSERT_EQ(hm2vorn(dir, "A00000.BSL out.oxa").status, 0);
  RunResult r = hm2vorn(dir, "A00000.BSL out.oxa");
  EXPECT_EQ(r.status, 23) << r.out << r.err; /* ImageProtected */
  EXPECT_NE(r.err.find("out.oxa"), std::string::npos) << r.err;
  OxaFile out(dir.path("out.oxa"));
  // The refused run must leave the images of the first one as they were.
  expect_frames_exact(out, 1, 3, 1, layout);
}

TEST(Hm2vornConvert, FullDiskStopsWithTheWrittenImagesIntact) {
  ScratchDir dir;
  SetLayout layout;
  layout.d1 = 64;
  layout.d2 = 64;
  layout.frames = 6;
  // Written by the test process, outside the file size limit set below: six frames of 16 KiB would
  // not fit into 48 KiB.
  write_set(dir.path("A00000.BSL"), layout);
  /* Each image takes 16 KiB of data and 8 KiB of header: 48 KiB hold two. */
  RunResult r = tooltest::run_command(
      dir.dir(), "bash -c \"trap '' XFSZ; ulimit -f 48; exec '" +
                     std::string(HM2VORN_BIN_DIR) + "/hm2vorn' A00000.BSL out.oxa\"");
  // Ignoring XFSZ makes a write past the limit return an error instead of killing the process, and
  // an ignored signal stays ignored across exec. The shell is bash by name because its ulimit -f
  // counts in KiB, while other shells may count 512-byte blocks.
  EXPECT_NE(r.status, 0) << r.out;
  EXPECT_NE(r.err.find("out.oxa"), std::string::npos) << r.err;
  OxaFile out(dir.path("out.oxa"));
  ASSERT_TRUE(out.ok());
  expect_frames_exact(out, 1, 2, 1, layout);
}

/* Many runs at once, as the README shows: one process per data set, two at
 * a time, each writing its output and log beside its header. */
TEST(Hm2vornConvert, RunsConvertInParallelWithXargs) {
  ScratchDir dir;
  const char *const runs[] = {"r1", "r2", "r3"};
  for (const char *run : runs) {
    ASSERT_EQ(mkdir(dir.path("runs").c_str(), 0755) == 0 || errno == EEXIST, true);
    ASSERT_EQ(mkdir(dir.path(std::string("runs/") + run).c_str(), 0755), 0);
    write_set(dir.path(std::string("runs/") + run + "/A00000.BSL"), SetLayout{});
  }
  FILE *f = std::fopen(dir.path("convert-run").c_str(), "w");
  ASSERT_NE(f, nullptr);
  std::fputs("#!/bin/sh\n"
             "# convert-run: converts the BSL data set $1 with hm2vorn.\n"
             "out=${1%000.*}\n"
             "hm2vorn -thrd 1 \"$1\" \"$out.oxa\" </dev/null >\"$out.log\" 2>&1 && exit 0\n"
             "echo \"hm2vorn failed with status $? on $1, see $out.log\" >&2\n"
             "exit 1\n",
             f);
  std::fclose(f);
  ASSERT_EQ(chmod(dir.path("convert-run").c_str(), 0755), 0);
  RunResult r = tooltest::run_command(
      dir.dir(), "PATH='" + std::string(HM2VORN_BIN_DIR) +
                     "':\"$PATH\" && export PATH && find runs -name '*000.*' -print0 | "
                     "xargs -0 -n 1 -P 2 ./convert-run");
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  for (const char *run : runs) {
    SCOPED_TRACE(run);
    OxaFile out(dir.path(std::string("runs/") + run + "/A00.oxa"));
    ASSERT_TRUE(out.ok());
    expect_frames_exact(out, 1, 3, 1, SetLayout{});
    EXPECT_EQ(out.key(3, "HMFrame"), "3");
  }
}

/* ---- The real sample sets ------------------------------------------------------- */

struct RealSet {
  const char *header;
  int byte_order;
  const char *memories; /* scaler and timing memories */
};

// a05000.619 is converted with timing memory 0 because the file of its timing memory is missing;
// the last test asks for that memory and expects the failure.
const RealSet kRealSets[] = {
    {"C00000.SAD", BOrderHighByteFirst, "2 3"},
    {"S16000.SIV", BOrderHighByteFirst, "2 3"},
    {"B00000.APS", BOrderLowByteFirst, "2 3"},
    {"a05000.619", BOrderLowByteFirst, "2 0"},
    {"X25000.L2D", BOrderLowByteFirst, "2 3"},
};

/* Frame n of memory 1 of a BSL set, read directly with the data library. */
std::vector<float> bsl_frame(const std::string &header, int order, long n) {
  // The byte order is a setting of the library, not of one file. It has to be set before the file
  // is opened and put back to 0 afterwards, or it would carry over to later reads in this process.
  oxa_set_bsl_input_byteorder(order);
  OxaFile in(header);
  long d1 = 0, d2 = 0;
  std::vector<float> v = in.data(n, &d1, &d2);
  oxa_set_bsl_input_byteorder(0);
  return v;
}

/* Each set converts to its frames read in their true byte order, given or
 * found from the data. */
TEST(Hm2vornConvert, RealSetsConvertToTheirFrames) {
  REQUIRE_SAMPLES(samples);
  for (const RealSet &set : kRealSets)
    for (bool order_given : {true, false}) {
      SCOPED_TRACE(std::string(set.header) +
                   (order_given ? " order given" : " order found"));
      ScratchDir dir;
      std::string header = samples + "/" + set.header;
      RunResult r =
          hm2vorn(dir, "'" + header + "' out.oxa " + set.memories +
                           (order_given ? " " + std::to_string(set.byte_order) : ""));
      ASSERT_EQ(r.status, 0) << r.out << r.err;
      EXPECT_EQ(r.err, "");
      if (!order_given) {
        EXPECT_NE(r.out.find(std::string("bsl input byte order : ") +
                             oxa_byteorder2string(set.byte_order) + " (from the data)\n"),
                  std::string::npos)
            << r.out;
      }
      OxaFile out(dir.path("out.oxa"));
      ASSERT_TRUE(out.ok());
      long lo = 0, hi = 0;
      ASSERT_TRUE(out.range(&lo, &hi));
      for (long n = lo; n <= hi; n++) {
        long d1 = 0, d2 = 0;
        std::vector<float> got = out.data(n, &d1, &d2);
        std::vector<float> want = bsl_frame(header, set.byte_order, n);
        ASSERT_EQ(got.size(), want.size());
        for (size_t i = 0; i < got.size(); i++)
          ASSERT_TRUE(got[i] == want[i] || (std::isnan(got[i]) && std::isnan(want[i])))
              << "image " << n << " pixel " << i;
        EXPECT_EQ(out.key(n, "HMFrame"), std::to_string(n));
      }
    }
}

/* The real sets are only read: converted, refused with an input mode that
 * would truncate them (-i1mod n), refused again into an output that holds
 * their images, and every file of every set is byte-identical afterwards.
 * (The sets are copied first: the shared folder is never written.) */
TEST(Hm2vornConvert, RealSetsAreOnlyRead) {
  REQUIRE_SAMPLES(samples);
  ScratchDir dir;
  ASSERT_EQ(std::system(("cp '" + samples + "'/*.* '" + dir.dir() + "'").c_str()), 0);
  std::vector<std::pair<std::string, std::string>> files;
  for (const char *name :
       {"C00000.SAD", "C00001.SAD", "S16000.SIV", "S16001.SIV", "B00000.APS",
        "B00001.APS", "B00002.APS", "a05000.619", "A05001.619", "A05003.619",
        "X25000.L2D", "X25001.L2D", "X25002.L2D", "X25003.L2D"})
    files.emplace_back(name, tooltest::read_file(dir.path(name)));
  for (const RealSet &set : kRealSets) {
    SCOPED_TRACE(set.header);
    const std::string args = std::string(set.header) + " out.oxa " + set.memories + " " +
                             std::to_string(set.byte_order);
    std::remove(dir.path("out.oxa").c_str());
    EXPECT_EQ(hm2vorn(dir, "-i1mod n " + args).status, 24);
    EXPECT_EQ(hm2vorn(dir, "-i1mod n+fp -i2mod n " + args).status, 24);
    EXPECT_EQ(hm2vorn(dir, args).status, 0);
    EXPECT_EQ(hm2vorn(dir, args).status, 23);
  }
  for (const auto &f : files)
    EXPECT_EQ(tooltest::read_file(dir.path(f.first)), f.second) << f.first;
}

/* Old headers pad their title lines with NUL bytes: a real set's header so
 * padded converts, its title read up to the first NUL. */
TEST(Hm2vornConvert, TitlePaddedWithNulBytes) {
  REQUIRE_SAMPLES(samples);
  ScratchDir dir;
  std::string header = tooltest::read_file(samples + "/S16000.SIV");
  header = "nul padded title" + std::string(64, '\0') + header.substr(header.find('\n'));
  std::FILE *f = std::fopen(dir.path("S16000.SIV").c_str(), "wb");
  ASSERT_NE(f, nullptr);
  std::fwrite(header.data(), 1, header.size(), f);
  std::fclose(f);
  ASSERT_EQ(std::system(("cp '" + samples + "/S16001.SIV' '" + dir.dir() + "'").c_str()),
            0);
  RunResult r = hm2vorn(dir, "S16000.SIV out.oxa 0 0 2");
  ASSERT_EQ(r.status, 0) << r.err;
  OxaFile out(dir.path("out.oxa"));
  EXPECT_EQ(out.key(1, "Title"), "nul padded title");
}

/* The set whose third memory file is missing cannot give its timing: the
 * run stops before it writes anything, with a message naming the memory,
 * the file as the user would type it and the argument that leaves it out. */
TEST(Hm2vornConvert, RealSetWithoutItsTimingFile) {
  REQUIRE_SAMPLES(samples);
  ScratchDir dir;
  RunResult r = hm2vorn(dir, "'" + samples + "/a05000.619' out.oxa 2 3 1");
  EXPECT_EQ(r.status, 22);
  EXPECT_NE(r.err.find("timing memory 3: file " + samples +
                       "/A05004.619 not found; give 0 as timing memory to convert "
                       "without it\n"),
            std::string::npos)
      << r.err;
  EXPECT_FALSE(tooltest::file_exists(dir.path("out.oxa")));
}

} // namespace
