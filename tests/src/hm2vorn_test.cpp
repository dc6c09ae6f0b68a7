// hm2vorn_test.cpp: the program run end to end through its command line and
// standard input: printed lines, dialogue, report and exit status.
// SPDX-License-Identifier: MIT
#include "tests/src/convert_test_util.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace {

using tooltest::RunResult;

// Runs build/bin/hm2vorn with `args` (shell words, already quoted) and the
// standard input `input` in a scratch directory of its own, so that files a
// run writes never meet another run.
RunResult run(const std::string &args, const std::string &input = "",
              const std::string &env = "") {
  tooltest::ScratchDir dir;
  return tooltest::run_command(dir.dir(),
                               env + " '" + HM2VORN_BIN_DIR + "/hm2vorn' " + args, input);
}

/* The status of a run whose dialogue went well but whose input file does
 * not exist. */
const int kNoSuchInput = 22;

const char *const kBanner =
    "\n   hm2vorn hm2vorn V4.62 2012-01-31\n"
    "   Use option \"-i2nam (-i3nam) /dev/null\" to ignore scaler (timing) memory\n\n";

TEST(Hm2vornProgram, InputNameAloneAsksNothing) {
  RunResult r = run("run/B07000.DAT");
  EXPECT_EQ(r.status, kNoSuchInput) << r.err;
  EXPECT_EQ(r.out.substr(0, r.out.find("Reading")),
            std::string(kBanner) + "\n"
                                   "i/p file             : run/B07000.DAT\n"
                                   "o/p file             : b07.dat\n"
                                   "scaler memory        : 2\n"
                                   "timing memory        : 3\n"
                                   "bsl input byte order : HighByteFirst\n"
                                   "\n");
  EXPECT_NE(r.err.find("run/B07000.DAT: no such file\nStatus = 22 -- FileNotFound"),
            std::string::npos)
      << r.err;
}

TEST(Hm2vornProgram, NoArgumentsAsksEverything) {
  RunResult r = run("", "x.bsl\n\n0\n\n\n");
  EXPECT_EQ(r.status, kNoSuchInput) << r.err;
  EXPECT_EQ(r.out.substr(0, r.out.find("Reading")),
            "Usage: hm2vorn [options] <i1nam> <onam> <i2mem> <i3mem> <bibo>\n" +
                std::string(kBanner) +
                "Input file name [A00000.BSL] : "
                "Output file name [output.oxa] : "
                "Memory of scaler data (0 for none) [2] : "
                "Memory of timing data (0 for none) [3] : "
                "BSL input byte order (1: LowByteFirst, 2: HighByteFirst ) [2] : "
                "\n"
                "i/p file             : x.bsl\n"
                "o/p file             : output.oxa\n"
                "scaler memory        : 0\n"
                "timing memory        : 3\n"
                "bsl input byte order : HighByteFirst\n"
                "\n");
}

TEST(Hm2vornProgram, EndOfInputTakesTheDefaults) {
  RunResult r = run("", "");
  EXPECT_EQ(r.status, kNoSuchInput) << r.err;
  EXPECT_NE(r.out.find("i/p file             : A00000.BSL\n"
                       "o/p file             : a00.bsl\n"),
            std::string::npos)
      << r.out;
}

/* An output file a run leaves: the images of its chain 1 and the first
 * pixel of its first image (not looked at when NAN). */
struct OutputFile {
  const char *name;
  std::vector<long> images;
  float first_pixel = NAN;
};

// One line per case: arguments, answers -> exit status, pieces of the
// output and of the report; for runs on data sets (below) also the files
// the run leaves (every other file of the directory stays as it was, and
// no other file is made) and the number of lines of the output when that
// matters (-1: not).  After a complete dialogue the conversion runs: the
// input files named in the first table do not exist, so it ends with
// FileNotFound.
struct Case {
  const char *args;
  const char *input;
  int status;
  std::vector<const char *> out;
  std::vector<const char *> err;
  std::vector<OutputFile> files = {};
  int lines = -1;
};

const Case kCases[] = {
    {"",
     "$exit\n",
     1,
     {"Input file name [A00000.BSL] : "},
     {"Status = 1 -- Abort: Input aborted\n"}},
    {"", "in.bsl\n$EXIT\n", 1, {"Output file name [output.oxa] : "}, {"Status = 1 --"}},
    {"",
     "in.bsl\n...\n5 # five\n\n1\n",
     kNoSuchInput,
     {"... skipped\n", "scaler memory        : 5\n",
      "bsl input byte order : LowByteFirst\n"},
     {}},
    {"in.bsl out.oxa 7 1 2",
     "",
     kNoSuchInput,
     {"scaler memory        : 7\n", "timing memory        : 1\n",
      "bsl input byte order : HighByteFirst\n"},
     {}},
    /* a byte order is 1 or 2; any other used to read the data in this
     * machine's order */
    {"in.bsl out.oxa 7 1 9",
     "",
     3,
     {"Use -bibo with one of the following byte orders of BSL data : \n"},
     {"byte order 9: give 1 (LowByteFirst) or 2 (HighByteFirst), or no byte order to let "
      "the data decide\n",
      "Status = 3 -- ScanError"}},
    {"in.bsl out.oxa abc", "", 3, {}, {"ROUTINE  : argv_long\nabc\n", "Status = 3 --"}},
    /* nothing is dropped: words after the last argument, options among the
     * arguments */
    {"in.bsl out.oxa 2 3 2 extra",
     "",
     3,
     {},
     {"ROUTINE  : argv_check\nwords after the last positional argument: extra\n"
      "options go before the positional arguments: hm2vorn [options] <i1nam> <onam> "
      "<i2mem> <i3mem> <bibo>\n",
      "Status = 3 -- ScanError"}},
    {"X25000.L2D late.oxa 2 3 1 -cmpr gzip",
     "",
     3,
     {},
     {"words after the last positional argument: -cmpr gzip\n"}},
    {"X25000.L2D -cmpr gzip",
     "",
     3,
     {},
     {"option among the positional arguments: -cmpr gzip\n"}},
    {"in.bsl out.oxa +q", "", 3, {}, {"option among the positional arguments: +q\n"}},
    /* the words every user tries first */
    {"--help",
     "",
     0,
     {"\nMain    : hm2vorn V4.62 2012-01-31\nUsage   : ",
      "/hm2vorn [options] <i1nam> <onam> <i2mem> <i3mem> <bibo>\n"},
     {}},
    {"--version",
     "",
     0,
     {"hm2vorn V4.62 2012-01-31\nhm2vorn package 1.0.0, source revision "},
     {}},
    {"-rsys image --version", "", 0, {"hm2vorn V4.62 2012-01-31\n"}, {}},
    {"in.bsl --help", "", 3, {}, {"option among the positional arguments: --help\n"}},
    /* wrong values of options list the values that can be given */
    {"-type UnsignedByte in.bsl",
     "",
     3,
     {"Use -type with one of the following data types : \n UnsignedShort, SignedShort, "
      "SignedInteger, FloatValue, DoubleValue\n"},
     {"    -type UnsignedByte ... \n"}},
    {"-type SignedByte in.bsl", "", 3, {"Use -type with"}, {"-type SignedByte"}},
    {"-type UnsignedInteger in.bsl",
     "",
     3,
     {"Use -type with"},
     {"-type UnsignedInteger"}},
    {"-type Float32 in.bsl", "", 3, {"Use -type with"}, {"-type Float32"}},
    {"-cmpr zip in.bsl",
     "",
     3,
     {"Use -cmpr with one of the following compressions or its number : \n None (1), "
      "GzipCompression (2), ZCompression (3)\n"},
     {"    -cmpr zip ... \n"}},
    {"-bibo 3 in.bsl",
     "",
     3,
     {"Use -bibo with one of the following byte orders of BSL data : \n 1 "
      "(LowByteFirst), "
      "2 (HighByteFirst)\n"},
     {"    -bibo 3 ... \n"}},
    {"-rsys",
     "",
     4,
     {},
     {"MODULE   : VornOption\nROUTINE  : ReadOptions\n    -rsys ... \n",
      "Status = 4 -- ScanEmpty: Unexpected end of argument list\n"}},
    {"-xyz 5",
     "",
     6,
     {},
     {"/hm2vorn -xyz ... \n", "Status = 6 -- NoOption: Unknown option\n"}},
    {"-rsys nowhere x.bsl", "", 3, {"reference systems"}, {"    -rsys nowhere ... \n"}},
    {"-h", "", 40, {}, {"\nStatus = 40 -- StoppedAfterHelp\n"}},
    {"+h", "", 40, {"List of options", "Maximum number <n> of input blocks: 3\n"}, {}},
    {"in.oxa,3,7",
     "",
     kNoSuchInput,
     {"i/p file             : in.oxa,3,7\n", "first image          : 3\n",
      "last image           : 7\n"},
     {}},
    {"'in%%%.oxa,3,7,2'", "", kNoSuchInput, {"o/p file             : output.oxa\n"}, {}},
    {"-odum -1 -odim 100 200 in.bsl",
     "",
     kNoSuchInput,
     {"output dummy         : -1\n", "output dimension 1   : 100\n",
      "output dimension 2   : 200\n"},
     {}},
    {"-i2nam /dev/null -p in.bsl", "", kNoSuchInput, {"scaler memory        : 2\n"}, {}},
    {"+p A12000.BSL",
     "\n\n\n\n\n",
     kNoSuchInput,
     {"Input file name [A12000.BSL] : Output file name [a12.bsl] : "},
     {}},
    {"-5",
     "",
     kNoSuchInput,
     {"i/p file             : -5\n"},
     {}}, // numbers are no options
    {"'$HM2VORN_TEST_DIR/X12000.ABC'",
     "",
     kNoSuchInput,
     {"i/p file             : $HM2VORN_TEST_DIR/X12000.ABC\n",
      "o/p file             : x12.abc\n"},
     {}},
    {"'${HM2VORN_TEST_DIR}/X34000.ABC'",
     "",
     kNoSuchInput,
     {"o/p file             : x34.abc\n"},
     {}},
    {"'~/B07000.DAT'", "", kNoSuchInput, {"o/p file             : b07.dat\n"}, {}},
    {"A00001.BSL", "", kNoSuchInput, {"o/p file             : output.oxa\n"}, {}},
    {"frames.bsl", "", kNoSuchInput, {"o/p file             : output.oxa\n"}, {}},
    {"'$HM2VORN_UNSET_VARIABLE/A00000.BSL'",
     "",
     kNoSuchInput,
     {"o/p file             : output.oxa\n"},
     {}},
    {"-i1nam A00000.BSL", "", kNoSuchInput, {"o/p file             : a00.bsl\n"}, {}},
    {"+test in.bsl",
     "",
     kNoSuchInput,
     {"List : +test in.bsl\n", " argv_long: argc = 3, arg_no = 4\n",
      "ImageBlock[2].Name.V      = in.bsl\n", "Image Block (blkno = 3)\n"},
     {}},
};

TEST(Hm2vornProgram, CommandLinesAndAnswers) {
  for (const Case &c : kCases) {
    SCOPED_TRACE(std::string("args: ") + c.args);
    RunResult r = run(c.args, c.input, "HM2VORN_TEST_DIR=/data/run1");
    EXPECT_EQ(r.status, c.status) << r.out << r.err;
    for (const char *piece : c.out)
      EXPECT_NE(r.out.find(piece), std::string::npos) << piece << "\n" << r.out;
    for (const char *piece : c.err)
      EXPECT_NE(r.err.find(piece), std::string::npos) << piece << "\n" << r.err;
  }
}

// Names and expressions longer than the framework's 255-character texts are
// refused with their start as message, never cut and used: a cut output name
// would write another file, a cut expression would be evaluated.
TEST(Hm2vornProgram, OverlongTextsAreRefused) {
  std::string name = "o" + std::string(299, 'x');
  std::string expr = "1" + std::string(298, '+') + "1";
  const struct {
    std::string args, input;
    const char *where; // the routine named in the report
  } cases[] = {
      {"in.bsl " + name, "", "argv_line"},
      {"-onam " + name + " in.bsl", "", "ReadOptions"},
      {"-odim " + expr + " 100 in.bsl", "", "ReadOptions"},
      {"+p in.bsl", "\n" + name + "\n", "argv_line"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.args.substr(0, 20));
    RunResult r = run(c.args, c.input);
    EXPECT_EQ(r.status, 38) << r.err;
    EXPECT_NE(r.err.find(c.where), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("(300 characters, at most 255)"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("Status = 38 -- OutOfRange"), std::string::npos) << r.err;
    EXPECT_EQ(r.out.find("o/p file"), std::string::npos) << r.out;
  }
}

// ---- Runs on data sets ---------------------------------------------------------------

/* The sets of every case, in a scratch directory of its own:
 *   A00000.BSL  3 frames of 4 x 3, scaler and timing memories, big-endian
 *   A01000.BSL  the same with 2 frames
 *   L00000.BSL  little-endian, its header's order flag (fourth indicator
 *               number) 0, which means big-endian
 *   H00000.BSL  big-endian frames only, its order flag 1 (little-endian)
 *   Z00000.BSL  one frame of zeros only: the data cannot tell their order
 *   M00000.BSL  as A00000.BSL without the file of its timing memory
 *   adir/       a directory
 *   p.oxa       image 1 of A00000.BSL, converted before */
void write_sets(const converttest::ScratchDir &dir) {
  using converttest::SetLayout;
  converttest::write_set(dir.path("A00000.BSL"), SetLayout{});
  SetLayout two;
  two.frames = 2;
  converttest::write_set(dir.path("A01000.BSL"), two);
  SetLayout low;
  low.byte_order = BOrderLowByteFirst;
  converttest::write_set(dir.path("L00000.BSL"), low);

  std::string error;
  BslWriteMemory frames;
  frames.dim_1 = 4;
  frames.dim_2 = 3;
  BslWriteSet high;
  high.byte_order = BOrderHighByteFirst;
  high.memories = {frames};
  high.memories[0].extra[0] = 1;
  ASSERT_TRUE(bslwrite_set(dir.path("H00000.BSL"), high, &error)) << error;
  BslWriteSet zeros = high;
  zeros.memories[0].values = {0.0f};
  zeros.memories[0].frames = 1;
  ASSERT_TRUE(bslwrite_set(dir.path("Z00000.BSL"), zeros, &error)) << error;
  BslWriteSet no_timing_file = high;
  no_timing_file.memories[0].extra[0] = 0;
  no_timing_file.memories.push_back(bslwrite_value_memory(3, 3, false));
  no_timing_file.memories.push_back(bslwrite_value_memory(4, 3, true));
  no_timing_file.memories[2].no_file = true;
  ASSERT_TRUE(bslwrite_set(dir.path("M00000.BSL"), no_timing_file, &error)) << error;

  ASSERT_EQ(mkdir(dir.path("adir").c_str(), 0755), 0);
  ASSERT_EQ(converttest::hm2vorn(dir, "A00000.BSL,1,1 p.oxa").status, 0);
}

const float kFirstPixel = 1001000; /* pixel 0 of frame 1 of every set */

const Case kSetCases[] = {
    /* frames that are not in the set make no image */
    {"A00000.BSL,1,5 over.oxa",
     "",
     0,
     {"Reading image: A00000.BSL, Image : 4 missing\n",
      "Reading image: A00000.BSL, Image : 5 missing\n",
      "\nSummary : 3 frames converted, 3 images written to over.oxa, ",
      ", 2 frames missing\n"},
     {},
     {{"over.oxa", {1, 2, 3}, kFirstPixel}}},
    {"-oinc 0 A00000.BSL,1,5 sum.oxa",
     "",
     0,
     {"Summary : 3 frames converted, 1 image written to sum.oxa"},
     {},
     {{"sum.oxa", {1}, 1001000 + 1002000 + 1003000}}},
    {"A00000.BSL,5,9 over.oxa",
     "",
     19,
     {"Summary : 0 frames converted, 0 images written to no file (removed: over.oxa)"},
     {"A00000.BSL: no frame of memory 1 in the range asked for\n"},
     {}},
    {"-i1fst 7 A00000.BSL over.oxa", "", 19, {}, {"no frame of memory 1"}, {}},
    /* the byte order from the data, whatever the header's flag says */
    {"L00000.BSL l.oxa",
     "",
     0,
     {"bsl input byte order : LowByteFirst (from the data)\n"},
     {},
     {{"l.oxa", {1, 2, 3}, kFirstPixel}}},
    {"A00000.BSL a.oxa",
     "",
     0,
     {"bsl input byte order : HighByteFirst (from the data)\n"},
     {},
     {{"a.oxa", {1, 2, 3}, kFirstPixel}}},
    {"H00000.BSL h.oxa 0 0",
     "",
     0,
     {"bsl input byte order : HighByteFirst (from the data)\n"},
     {},
     {{"h.oxa", {1, 2, 3}, kFirstPixel}}},
    {"Z00000.BSL z.oxa 0 0",
     "",
     0,
     {"bsl input byte order : HighByteFirst\n\n"},
     {},
     {{"z.oxa", {1}}}},
    {"L00000.BSL l.oxa 2 3 ...",
     "",
     0,
     {"... skipped\n", "bsl input byte order : LowByteFirst (from the data)\n"},
     {},
     {{"l.oxa", {1, 2, 3}, kFirstPixel}}},
    {"+p L00000.BSL",
     "\n\n\n\n\n",
     0,
     {"BSL input byte order (1: LowByteFirst, 2: HighByteFirst ) [1] : ",
      "bsl input byte order : LowByteFirst (from the data)\n"},
     {},
     {{"l00.bsl", {1, 2, 3}, kFirstPixel}}},
    /* a byte order given against the data is converted as asked, with a
     * warning */
    {"L00000.BSL l.oxa 2 3 2",
     "",
     0,
     {"bsl input byte order : HighByteFirst\n"},
     {"WARNING: L00000.BSL: its values are implausible read as HighByteFirst (byte order "
      "2) but plausible read as LowByteFirst (byte order 1); converting as "
      "HighByteFirst, "
      "as asked\n"},
     {{"l.oxa", {1, 2, 3}}}},
    {"-bibo 1 A00000.BSL a.oxa",
     "",
     0,
     {},
     {"WARNING: A00000.BSL: its values are implausible read as LowByteFirst (byte order "
      "1) "
      "but plausible read as HighByteFirst (byte order 2)"},
     {{"a.oxa", {1, 2, 3}}}},
    /* nothing is written when words are left over */
    {"A00000.BSL late.oxa 2 3 2 -cmpr gzip",
     "",
     3,
     {},
     {"words after the last positional argument: -cmpr gzip\n"},
     {}},
    /* a failed run leaves nothing it made, and no file that was there */
    {"nothere.BSL out.oxa",
     "",
     22,
     {"(removed: out.oxa)"},
     {"nothere.BSL: no such file\n"},
     {}},
    {"M00000.BSL out.oxa",
     "",
     22,
     {},
     {"timing memory 3: file M00003.BSL not found; give 0 as timing memory to convert "
      "without it\n",
      "Status = 22 -- FileNotFound"},
     {}},
    {"M00000.BSL out.oxa 2 0", "", 0, {}, {}, {{"out.oxa", {1, 2, 3}, kFirstPixel}}},
    {"'A%%000.BSL,5,6' 'o%%.oxa'", "", 22, {}, {"A05000.BSL: no such file"}, {}},
    {"A00000.BSL nodir/out.oxa",
     "",
     25,
     {},
     {"nodir/out.oxa: No such file or directory (its directory does not exist)\n"},
     {}},
    {"A00000.BSL adir", "", 100, {}, {"/adir: Is a directory\n"}, {}},
    {"A00000.BSL p.oxa",
     "",
     23,
     {},
     {"p.oxa, image 1, memory 1: the image exists already; give -omod n to write a new "
      "file in place of this one, or -omod a to write into it (images of the same "
      "numbers are replaced)\n"},
     {}},
    {"-omod a A00000.BSL,2,3 p.oxa", "", 0, {}, {}, {{"p.oxa", {1, 2, 3}, kFirstPixel}}},
    /* quiet: warnings, errors and the summary */
    {"+q A00000.BSL q.oxa",
     "",
     0,
     {"Summary : 3 frames converted, 3 images written to q.oxa, "},
     {},
     {{"q.oxa", {1, 2, 3}, kFirstPixel}},
     1},
    {"+q L00000.BSL q.oxa 2 3 2",
     "",
     0,
     {"Summary : 3 frames converted"},
     {"WARNING: L00000.BSL: its values are implausible"},
     {{"q.oxa", {1, 2, 3}}},
     1},
    {"+q nothere.BSL q.oxa", "", 22, {"Summary : 0 frames"}, {"Status = 22"}, {}, 1},
    {"+q -q A00000.BSL q.oxa",
     "",
     0,
     {"Writing : q.oxa, Image : 3\n\nSummary : 3 frames converted"},
     {},
     {{"q.oxa", {1, 2, 3}}}},
    /* several sets into one file: refused when frames would be lost */
    {"'A%%000.BSL,0,1' all.oxa",
     "",
     19,
     {},
     {"A00000.BSL holds frames 1 to 3, but one output file (all.oxa) takes one image of "
      "each set of A%%000.BSL,0,1, numbered by the set; to convert every frame, write "
      "one "
      "file per set with a number pattern in the output name too (such as 'a%%.bsl'), or "
      "sum each set with -oinc 0, or choose one frame with -i1fst and -i1lst\n"},
     {}},
    {"'A%%000.BSL,0,1' 'o%%.oxa'",
     "",
     0,
     {},
     {},
     {{"o00.oxa", {1, 2, 3}, kFirstPixel}, {"o01.oxa", {1, 2}, kFirstPixel}}},
    {"'A%%000.BSL,0,1'", "", 0, {}, {}, {{"a00.bsl", {1, 2, 3}}, {"a01.bsl", {1, 2}}}},
    /* a set missing from the range leaves no empty file */
    {"'A%%000.BSL,0,2' 'o%%.oxa'",
     "",
     0,
     {"Summary : 5 frames converted, 5 images written to 2 files (o00.oxa, o01.oxa) "
      "(removed: o02.oxa), ",
      ", 1 frame missing\n"},
     {},
     {{"o00.oxa", {1, 2, 3}}, {"o01.oxa", {1, 2}}}},
    {"-oinc 0 'A%%000.BSL,0,1' all.oxa", "", 0, {}, {}, {{"all.oxa", {0, 1}}}},
    {"-i1fst 2 -i1lst 2 'A%%000.BSL,0,1' all.oxa",
     "",
     0,
     {},
     {},
     {{"all.oxa", {0, 1}, 1002000}}},
};

/* The image numbers of chain 1 of an OXA file. */
std::vector<long> images_of(const converttest::OxaFile &f) {
  std::vector<long> images;
  long lo = 0, hi = -1;
  if (!f.range(&lo, &hi)) return images;
  for (long n = lo; n <= hi; n++)
    if (f.has_image(n)) images.push_back(n);
  return images;
}

TEST(Hm2vornProgram, RunsOnSets) {
  for (const Case &c : kSetCases) {
    SCOPED_TRACE(std::string("args: ") + c.args);
    converttest::ScratchDir dir;
    ASSERT_NO_FATAL_FAILURE(write_sets(dir));
    const std::map<std::string, std::string> before = converttest::files_of(dir.dir());
    RunResult r = converttest::hm2vorn(dir, c.args, c.input);
    EXPECT_TRUE(converttest::ended_cleanly(r));
    EXPECT_EQ(r.status, c.status) << r.out << r.err;
    for (const char *piece : c.out)
      EXPECT_NE(r.out.find(piece), std::string::npos) << piece << "\n" << r.out;
    for (const char *piece : c.err)
      EXPECT_NE(r.err.find(piece), std::string::npos) << piece << "\n" << r.err;
    if (c.lines >= 0) {
      EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), c.lines) << r.out;
    }

    std::map<std::string, std::string> after = converttest::files_of(dir.dir());
    for (const OutputFile &f : c.files) {
      SCOPED_TRACE(f.name);
      ASSERT_TRUE(after.count(f.name)) << "not made";
      converttest::OxaFile out(dir.path(f.name));
      ASSERT_TRUE(out.ok());
      EXPECT_EQ(images_of(out), f.images);
      if (!std::isnan(f.first_pixel)) {
        long d1 = 0, d2 = 0;
        std::vector<float> v = out.data(f.images.front(), &d1, &d2);
        ASSERT_FALSE(v.empty());
        EXPECT_EQ(v[0], f.first_pixel);
      }
      after.erase(f.name);
    }
    /* everything else as it was: no file left, none changed */
    for (const auto &file : after) {
      auto was = before.find(file.first);
      EXPECT_TRUE(was != before.end()) << file.first << " left behind";
      if (was != before.end()) {
        EXPECT_TRUE(was->second == file.second) << file.first << " changed";
      }
    }
    for (const auto &file : before)
      EXPECT_TRUE(after.count(file.first) ||
                  std::any_of(c.files.begin(), c.files.end(),
                              [&](const OutputFile &f) { return file.first == f.name; }))
          << file.first << " removed";
  }
}

// A quiet run on a terminal shows one progress line, rewritten in place,
// and then the summary.
TEST(Hm2vornProgram, QuietRunOnATerminalShowsOneProgressLine) {
  if (tooltest::run_command("/", "command -v script").status != 0)
    GTEST_SKIP() << "script (util-linux) is not installed";
  converttest::ScratchDir dir;
  converttest::write_set(dir.path("A00000.BSL"), converttest::SetLayout{});
  RunResult r =
      tooltest::run_command(dir.dir(), "script -qec \"'" + std::string(HM2VORN_BIN_DIR) +
                                           "/hm2vorn' +q A00000.BSL q.oxa\" /dev/null");
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_EQ(r.out.find("\r1 of 3 frames, "), 0u) << r.out;
  EXPECT_NE(r.out.find("\r3 of 3 frames, "), std::string::npos) << r.out;
  EXPECT_NE(r.out.find(" frames/s, 0 s left"), std::string::npos) << r.out;
  const size_t summary = r.out.find("\rSummary : 3 frames converted");
  ASSERT_NE(summary, std::string::npos) << r.out;
  EXPECT_EQ(r.out.find('\n'), r.out.size() - 1) << "one line: " << r.out;
  EXPECT_EQ(r.out.find("Writing"), std::string::npos);
}

TEST(Hm2vornProgram, ShortHelp) {
  RunResult r = run("-h");
  EXPECT_EQ(r.status, 40);
  EXPECT_EQ(r.out, "\nMain    : hm2vorn V4.62 2012-01-31\n"
                   "Usage   : " +
                       std::string(HM2VORN_BIN_DIR) +
                       "/hm2vorn [options] <i1nam> <onam> <i2mem> <i3mem> <bibo>\n");
  EXPECT_EQ(r.err, "\nStatus = 40 -- StoppedAfterHelp\n");
}

} // namespace
