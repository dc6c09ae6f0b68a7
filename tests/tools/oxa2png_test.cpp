/*
 * oxa2png_test.cpp: the oxa2png program run on small images of known
 * values and dummies; the pictures are decoded with libpng and compared
 * pixel by pixel.
 * SPDX-License-Identifier: MIT
 */
#include "tests/tools/tool_test_util.h"

#include "hm2vorn_version.h"

#include "oxapack/oxaio.h"
#include "tools/bslwrite.h"
#include "tools/colormap.h"

#include <gtest/gtest.h>
#include <png.h>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace {

const int D = -1; /* expected level of a dummy pixel */
const unsigned char kMagenta[3] = {255, 0, 255};

/* The 3 x 2 test image, first row first: 0 5 10 / dummy 2.5 7.5. */
const float kValues[6] = {0, 5, 10, -1, 2.5f, 7.5f};

void write_image(int s, long number, long chain, const long *dim, const float *data,
                 const char *dummy, long orientation) {
  int err = 0, status = 0;
  if (dummy) oxa_write_header_string(s, number, chain, "Dummy", dummy, &err, &status);
  if (orientation != 1)
    oxa_write_header_long(s, number, chain, "RasterOrientation", orientation, &err,
                          &status);
  oxa_write_data(s, number, chain, dim, data, MFloat, &err, &status);
  ASSERT_EQ(status, 0) << oxa_data_error_name(err);
}

/* img.oxa: images 1 to 3 hold the test image in raster orientations 1, 2
 * and 5 (the same stored array), image 4 only dummies, image 5 three
 * dimensions, image 6 a NaN, image 7 an invalid orientation; image 1 of
 * chain -1 the values 1 to 6 without a dummy. */
void write_images(const std::string &name) {
  int err = 0, status = 0;
  int s = oxa_open_data_file(name.c_str(), "new", &err, &status);
  ASSERT_EQ(status, 0) << oxa_data_error_name(err);
  long dim[3] = {2, 3, 2};
  write_image(s, 1, 1, dim, kValues, "-1", 1);
  write_image(s, 2, 1, dim, kValues, "-1", 2);
  write_image(s, 3, 1, dim, kValues, "-1", 5);
  const float dummies[6] = {-1, -1, -1, -1, -1, -1};
  write_image(s, 4, 1, dim, dummies, "-1", 1);
  long cube[4] = {3, 2, 2, 2};
  const float eight[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  write_image(s, 5, 1, cube, eight, nullptr, 1);
  const float with_nan[6] = {std::numeric_limits<float>::quiet_NaN(), 1, 2, 3, 4, 5};
  write_image(s, 6, 1, dim, with_nan, nullptr, 1);
  write_image(s, 7, 1, dim, kValues, "-1", 99);
  const float counts[6] = {1, 2, 3, 4, 5, 6};
  write_image(s, 1, -1, dim, counts, nullptr, 1);
  oxa_close_data_file(s, &err, &status);
  ASSERT_EQ(status, 0) << oxa_data_error_name(err);
  oxa_free_all();
}

struct Picture {
  std::string error; /* empty when decoded */
  unsigned width = 0, height = 0;
  int bit_depth = 0, colour_type = 0;
  std::vector<unsigned char> rgb; /* top row first */
};

Picture decode(const std::string &name) {
  Picture p;
  std::string bytes = tooltest::read_file(name);
  if (bytes.size() > 25) { /* IHDR follows the 8-byte signature and its 8-byte head */
    p.bit_depth = static_cast<unsigned char>(bytes[24]);
    p.colour_type = static_cast<unsigned char>(bytes[25]);
  }
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, name.c_str())) {
    p.error = image.message;
    return p;
  }
  image.format = PNG_FORMAT_RGB;
  p.rgb.resize(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, p.rgb.data(), 0, nullptr)) {
    p.error = image.message;
    return p;
  }
  p.width = image.width;
  p.height = image.height;
  return p;
}

/* The colour of a level (D for the dummy colour) in one of the maps. */
std::vector<unsigned char> colour(int level, bool grey) {
  if (level == D) return {kMagenta[0], kMagenta[1], kMagenta[2]};
  if (grey) return std::vector<unsigned char>(3, static_cast<unsigned char>(level));
  return {kColourMap[level][0], kColourMap[level][1], kColourMap[level][2]};
}

void expect_picture(const Picture &p, const std::vector<std::vector<int>> &levels,
                    bool grey) {
  ASSERT_EQ(p.error, "");
  EXPECT_EQ(p.bit_depth, 8);
  EXPECT_EQ(p.colour_type, PNG_COLOR_TYPE_RGB);
  ASSERT_EQ(p.height, levels.size());
  for (size_t r = 0; r < levels.size(); ++r) {
    ASSERT_EQ(p.width, levels[r].size());
    for (size_t c = 0; c < levels[r].size(); ++c) {
      std::vector<unsigned char> want = colour(levels[r][c], grey);
      const unsigned char *got = &p.rgb[(r * p.width + c) * 3];
      EXPECT_TRUE(std::equal(want.begin(), want.end(), got))
          << "row " << r << " column " << c << ": got " << int(got[0]) << ","
          << int(got[1]) << "," << int(got[2]) << " want level " << levels[r][c];
    }
  }
}

class Oxa2png : public testing::Test {
protected:
  void SetUp() override {
    ASSERT_FALSE(dir_.dir().empty());
    write_images(dir_.path("img.oxa"));
  }
  tooltest::RunResult run(const std::string &args) {
    return tooltest::run_tool(dir_.dir(), "oxa2png", args);
  }
  /* Names in the scratch directory other than the inputs. */
  std::vector<std::string> leftovers() {
    std::vector<std::string> names;
    DIR *d = opendir(dir_.dir().c_str());
    while (struct dirent *e = d ? readdir(d) : nullptr) {
      std::string n = e->d_name;
      if (n != "." && n != ".." && n != "img.oxa" && n.rfind("A00", 0) != 0)
        names.push_back(n);
    }
    if (d) closedir(d);
    return names;
  }
  tooltest::ScratchDir dir_;
};

// One line per case: arguments (the picture goes to out.png) -> the
// picture's rows from the top as colour levels (D: dummy colour), grey or
// colour map.  The image's first row is at the bottom unless "-r top".
struct RenderCase {
  const char *args;
  std::vector<std::vector<int>> levels;
  bool grey;
};

const RenderCase kRenders[] = {
    {"img.oxa 1 out.png --min 0 --max 10 -m grey", {{D, 64, 191}, {0, 128, 255}}, true},
    {"img.oxa 1 out.png --min 0 --max 10 -m grey -r top",
     {{0, 128, 255}, {D, 64, 191}},
     true},
    {"img.oxa 1 out.png --min=0 --max=10", {{D, 64, 191}, {0, 128, 255}}, false},
    // limits from the 1st and 99.5th percentile of 0 2.5 5 7.5 10: 0 and 10
    {"-m gray img.oxa 1 out.png", {{D, 64, 191}, {0, 128, 255}}, true},
    {"-m grey -p 25,75 img.oxa 1 out.png", {{D, 0, 255}, {0, 128, 255}}, true},
    {"--min -10 --max 20 -m grey img.oxa 1 out.png",
     {{D, 106, 149}, {85, 128, 170}},
     true},
    // log10 between 1 and 10; 0 is below the scale, not a dummy
    {"-s log --min 1 --max 10 -m grey img.oxa 1 out.png",
     {{D, 101, 223}, {0, 178, 255}},
     true},
    // image 2 is stored with its first axis reversed
    {"img.oxa 2 out.png --min 0 --max 10 -m grey", {{191, 64, D}, {255, 128, 0}}, true},
    {"-o 1 img.oxa 2 out.png --min 0 --max 10 -m grey",
     {{D, 64, 191}, {0, 128, 255}},
     true},
    // image 3 is stored with its axes swapped: the picture is 2 x 3
    {"img.oxa 3 out.png --min 0 --max 10 -m grey", {{255, 191}, {128, 64}, {0, D}}, true},
    {"-o 1 img.oxa 3 out.png --min 0 --max 10 -m grey",
     {{D, 64, 191}, {0, 128, 255}},
     true},
    // -7 is the inverse of 7, which is 6: axes swapped, the second reversed
    {"-o -7 img.oxa 1 out.png --min 0 --max 10 -m grey",
     {{191, 255}, {64, 128}, {D, 0}},
     true},
    {"-c -1 img.oxa 1 out.png --min 1 --max 6 -m grey",
     {{153, 204, 255}, {0, 51, 102}},
     true},
    {"img.oxa 4 out.png", {{D, D, D}, {D, D, D}}, false},
    {"img.oxa 6 out.png --min 1 --max 5 -m grey", {{128, 191, 255}, {D, 0, 64}}, true},
};

TEST_F(Oxa2png, RendersKnownValues) {
  for (const RenderCase &c : kRenders) {
    SCOPED_TRACE(c.args);
    tooltest::RunResult r = run(c.args);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out.rfind("out.png: img.oxa, image ", 0), 0u) << r.out;
    expect_picture(decode(dir_.path("out.png")), c.levels, c.grey);
  }
  EXPECT_EQ(leftovers(), std::vector<std::string>{"out.png"});
}

TEST_F(Oxa2png, ReportsItsScale) {
  tooltest::RunResult r = run("-m grey img.oxa 1 out.png");
  EXPECT_EQ(r.out,
            "out.png: img.oxa, image 1, chain 1, 3 x 2 pixels, linear scale 0 .. 10, "
            "1 dummy pixels\n");
}

// One line per case: arguments -> exit status and pieces of the report.
struct FailCase {
  const char *args;
  int status;
  std::vector<const char *> err;
};

const FailCase kFailures[] = {
    {"img.oxa 9 out.png", 100, {"img.oxa, image 9, chain 1\n", "CouldNotFindHeader"}},
    {"-c 2 img.oxa 1 out.png", 100, {"img.oxa, image 1, chain 2\n"}},
    {"missing.oxa 1 out.png", 100, {"ROUTINE  : oxa_open_data_file\nmissing.oxa\n"}},
    {"img.oxa 5 out.png", 100, {"image 5", "NotNdData"}},
    {"img.oxa 7 out.png",
     9,
     {"raster orientation 99", "Status = 9 -- InvalidOrientation"}},
    {"-o 17 img.oxa 1 out.png", 9, {"raster orientation 17"}},
    {"-s cubic img.oxa 1 out.png", 3, {"--scale: bad value 'cubic' (lin or log)"}},
    {"-s log --min 0 img.oxa 1 out.png", 38, {"positive limits"}},
    {"-s log img.oxa 4 out.png --max -1", 38, {"positive limits"}},
    {"--min 5 --max 5 img.oxa 1 out.png", 38, {"--min must be below --max"}},
    {"--min 1,2 img.oxa 1 out.png", 3, {"--min: bad value '1,2'"}},
    {"--max 1/0 img.oxa 1 out.png", 11, {"--max: bad value '1/0'"}},
    {"-p 50 img.oxa 1 out.png", 3, {"--percentiles: bad value '50'"}},
    {"-p 60,40 img.oxa 1 out.png", 3, {"--percentiles"}},
    {"-m jet img.oxa 1 out.png", 3, {"--map: bad value 'jet'"}},
    {"-r left img.oxa 1 out.png", 3, {"--first-row"}},
    {"-b 0 img.oxa 1 out.png", 38, {"--bsl-byte-order"}},
    {"img.oxa 1", 4, {"missing arguments\nusage: oxa2png", "Status = 4"}},
    {"img.oxa 1 a.png b.png", 3, {"too many arguments"}},
    {"img.oxa one out.png", 7, {"IMAGE: bad value 'one'"}},
    {"img.oxa 1 nodir/out.png", 25, {"nodir/out.png: No such file or directory"}},
    {"--bogus img.oxa 1 out.png", 6, {"unknown option --bogus"}},
    {"img.oxa 1 out.png -c", 4, {"option -c needs a value (N)"}},
};

TEST_F(Oxa2png, FailuresLeaveNothingBehind) {
  for (const FailCase &c : kFailures) {
    SCOPED_TRACE(c.args);
    tooltest::RunResult r = run(c.args);
    EXPECT_EQ(r.status, c.status) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err.rfind("\nMODULE   : oxa2png\n", 0), 0u) << r.err;
    for (const char *piece : c.err)
      EXPECT_NE(r.err.find(piece), std::string::npos) << "missing: " << piece << "\n"
                                                      << r.err;
    EXPECT_EQ(leftovers(), std::vector<std::string>{});
  }
}

TEST_F(Oxa2png, ReplacesAnExistingPictureOnlyWhenDone) {
  std::string out = dir_.path("out.png");
  ASSERT_EQ(run("img.oxa 4 out.png").status, 0);
  const std::string old = tooltest::read_file(out);
  EXPECT_EQ(run("img.oxa 9 out.png").status, 100);
  EXPECT_EQ(tooltest::read_file(out), old);
  EXPECT_EQ(run("img.oxa 1 out.png").status, 0);
  EXPECT_EQ(decode(out).error, "");
  EXPECT_NE(tooltest::read_file(out), old);
  EXPECT_EQ(leftovers(), std::vector<std::string>{"out.png"});
}

/* OUT is refused when it is an input (by any name), when it exists and is
 * no regular file, and when it is a regular file but no PNG picture unless
 * --force is given; the inputs and whatever stands at OUT stay as they
 * were, and nothing is left behind. */
TEST_F(Oxa2png, WritesOnlyWhereItShould) {
  BslWriteSet set;
  set.memories.push_back(BslWriteMemory());
  std::string error;
  ASSERT_TRUE(bslwrite_set(dir_.path("A00000.BSL"), set, &error)) << error;
  ASSERT_EQ(link(dir_.path("img.oxa").c_str(), dir_.path("hard.oxa").c_str()), 0);
  ASSERT_EQ(mkdir(dir_.path("dir.png").c_str(), 0755), 0);
  ASSERT_EQ(mkfifo(dir_.path("fifo.png").c_str(), 0644), 0);
  ASSERT_EQ(run("img.oxa 1 target.png").status, 0);
  ASSERT_EQ(symlink("target.png", dir_.path("link.png").c_str()), 0);
  FILE *f = std::fopen(dir_.path("text.png").c_str(), "w");
  ASSERT_NE(f, nullptr);
  std::fputs("not a picture", f);
  std::fclose(f);
  const char *const files[] = {"img.oxa",    "hard.oxa", "A00000.BSL",
                               "A00001.BSL", "text.png", "target.png"};
  std::vector<std::string> before;
  for (const char *name : files)
    before.push_back(tooltest::read_file(dir_.path(name)));

  const struct {
    const char *args;
    int status;
    const char *named;
  } cases[] = {
      {"img.oxa 1 img.oxa", 24, "img.oxa: is the input img.oxa"},
      {"--force img.oxa 1 img.oxa", 24, "is the input"},
      {"img.oxa 1 hard.oxa", 24, "hard.oxa: is the input img.oxa"},
      {"--force A00000.BSL 1 A00001.BSL", 24, "is the input"},
      {"img.oxa 1 dir.png", 25, "dir.png: exists and is no regular file"},
      {"--force img.oxa 1 fifo.png", 25, "fifo.png: exists and is no regular file"},
      {"img.oxa 1 link.png", 25, "link.png: exists and is no regular file"},
      {"img.oxa 1 text.png", 24, "text.png: exists and is no PNG picture; --force"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.args);
    tooltest::RunResult r = run(c.args);
    EXPECT_EQ(r.status, c.status) << r.err;
    EXPECT_NE(r.err.find(c.named), std::string::npos) << r.err;
    for (size_t i = 0; i < std::size(files); i++)
      EXPECT_EQ(tooltest::read_file(dir_.path(files[i])), before[i]) << files[i];
  }
  struct stat st;
  EXPECT_EQ(lstat(dir_.path("fifo.png").c_str(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
  EXPECT_EQ(lstat(dir_.path("link.png").c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));

  tooltest::RunResult r = run("--force img.oxa 1 text.png");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(decode(dir_.path("text.png")).error, "");
  std::vector<std::string> names = leftovers();
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"dir.png", "fifo.png", "hard.oxa",
                                             "link.png", "target.png", "text.png"}));
}

/* Under a memory limit the picture fails with a status and a report, not
 * with an uncaught std::bad_alloc; a picture written is whole.  The limits
 * rise from too little for the data library's read of the 16 MiB frame to
 * enough for the whole picture.  (AddressSanitizer reserves more address
 * space than any of these limits.) */
TEST_F(Oxa2png, MemoryLimitEndsWithAStatus) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "no address-space limit under AddressSanitizer";
#endif
  const std::string header = dir_.path("A00000.BSL");
  FILE *f = std::fopen(header.c_str(), "w");
  ASSERT_NE(f, nullptr);
  std::fputs(
      "title\nsub\n    2048    2048       1       0       0       0       0       0"
      "       0       0\nA00001.BSL\n",
      f);
  std::fclose(f);
  f = std::fopen(dir_.path("A00001.BSL").c_str(), "w"); /* a hole: all zeros */
  ASSERT_NE(f, nullptr);
  std::fclose(f);
  ASSERT_EQ(truncate(dir_.path("A00001.BSL").c_str(), 2048 * 2048 * 4), 0);
  int out_of_memory = 0;
  bool done = false;
  for (int mb = 10; mb <= 100 && !done; mb += 3) {
    SCOPED_TRACE(std::to_string(mb) + " MiB");
    std::remove(dir_.path("out.png").c_str());
    tooltest::RunResult r = tooltest::run_command(
        dir_.dir(), "ulimit -v " + std::to_string(mb * 1024) + "; exec '" +
                        std::string(HM2VORN_BIN_DIR) + "/oxa2png' A00000.BSL 1 out.png");
    EXPECT_TRUE(r.status == 0 || r.status == 21 || r.status == 100) << r.status << "\n"
                                                                    << r.err;
    if (r.status == 21) {
      ++out_of_memory;
      EXPECT_NE(r.err.find("A00000.BSL, image 1, chain 1: not enough memory"),
                std::string::npos)
          << r.err;
    }
    if (r.status == 0) {
      EXPECT_EQ(decode(dir_.path("out.png")).error, "");
      done = true; /* more memory changes nothing */
    }
    std::vector<std::string> left = leftovers();
    EXPECT_TRUE(left.empty() || left == std::vector<std::string>{"out.png"});
  }
  EXPECT_GT(out_of_memory, 0) << "no limit fell between the read and the picture";
}

// Without -b a set is read in the byte order its values show.
TEST_F(Oxa2png, RendersFramesOfABslSet) {
  for (int order : {BOrderHighByteFirst, BOrderLowByteFirst}) {
    SCOPED_TRACE(order);
    // Frame f of memory 1 holds 1000000 + 1000 f + (i1 + 16 i2) at (i1, i2).
    BslWriteSet set;
    BslWriteMemory frames;
    frames.frames = 2;
    set.memories.push_back(frames);
    set.byte_order = order;
    std::string error;
    ASSERT_TRUE(bslwrite_set(dir_.path("A00000.BSL"), set, &error)) << error;
    tooltest::RunResult r =
        run("A00000.BSL 2 out.png --min 1002000 --max 1002127 -m grey");
    ASSERT_EQ(r.status, 0) << r.err;
    std::vector<std::vector<int>> levels;
    for (int i2 = 7; i2 >= 0; --i2) {
      levels.emplace_back();
      for (int i1 = 0; i1 < 16; ++i1)
        levels.back().push_back(
            static_cast<int>(std::lround((i1 + 16 * i2) * 255.0 / 127)));
    }
    expect_picture(decode(dir_.path("out.png")), levels, true);
  }
}

TEST_F(Oxa2png, Version) {
  tooltest::RunResult r = run("--version");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "oxa2png V1.00\n" HM2VORN_PACKAGE_LINE "\n");
  EXPECT_EQ(leftovers(), std::vector<std::string>{});
}

TEST(Oxa2pngRealSets, RendersEveryFrameMemory) {
  REQUIRE_SAMPLES(dir);
  tooltest::ScratchDir out;
  const struct {
    const char *args;
    unsigned width, height;
  } sets[] = {
      {"C00000.SAD 1", 512, 1024},
      {"S16000.SIV 1 -s log", 1024, 90},
      {"-b 1 X25000.L2D 1", 100, 100},
      {"X25000.L2D 1", 100, 100}, /* little-endian, found from the data */
      {"-b 1 -c 2 B00000.APS 1", 537, 1},
  };
  for (const auto &set : sets) {
    SCOPED_TRACE(set.args);
    tooltest::RunResult r = tooltest::run_tool(
        dir, "oxa2png", std::string(set.args) + " '" + out.path("x.png") + "'");
    ASSERT_EQ(r.status, 0) << r.err;
    Picture p = decode(out.path("x.png"));
    EXPECT_EQ(p.error, "");
    EXPECT_EQ(p.width, set.width);
    EXPECT_EQ(p.height, set.height);
  }
}

// The colour map: lightness never falls (beyond 8-bit rounding), it spans
// dark to light, and no entry is the dummy colour or near it.
TEST(Oxa2pngColourMap, RisesInLightnessAndAvoidsTheDummyColour) {
  auto lightness = [](const unsigned char *c) {
    double lin[3];
    for (int k = 0; k < 3; ++k) {
      double v = c[k] / 255.0;
      lin[k] = v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
    }
    double y = 0.2126729 * lin[0] + 0.7151522 * lin[1] + 0.0721750 * lin[2];
    return y > 216.0 / 24389 ? 116 * std::cbrt(y) - 16 : y * 24389.0 / 27;
  };
  double previous = lightness(kColourMap[0]);
  EXPECT_LT(previous, 25);
  for (int i = 1; i < 256; ++i) {
    double l = lightness(kColourMap[i]);
    EXPECT_GT(l, previous - 0.1) << i;
    previous = l;
    int d = 0;
    for (int k = 0; k < 3; ++k)
      d += (kColourMap[i][k] - kMagenta[k]) * (kColourMap[i][k] - kMagenta[k]);
    EXPECT_GT(d, 100 * 100) << i;
  }
  EXPECT_GT(previous, 85);
}

} // namespace
