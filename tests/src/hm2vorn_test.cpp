// hm2vorn_test.cpp: the program run end to end through its command line and
// standard input: printed lines, dialogue, report and exit status.
// SPDX-License-Identifier: MIT
#include "tests/tools/tool_test_util.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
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
            "Usage: hm2vorn [options] <i1nam> <onam> <odum> <i2mem> <i3mem> <bibo>\n" +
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

// One line per case: arguments, answers -> exit status, pieces of the
// output and of the report.  After a complete dialogue the conversion runs:
// the input files named here do not exist, so it ends with FileNotFound.
struct Case {
  const char *args;
  const char *input;
  int status;
  std::vector<const char *> out;
  std::vector<const char *> err;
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
    {"in.bsl out.oxa 7 1 9",
     "",
     kNoSuchInput,
     {"scaler memory        : 7\n", "timing memory        : 1\n",
      "bsl input byte order : UnSpecified\n"},
     {}},
    {"in.bsl out.oxa abc", "", 3, {}, {"ROUTINE  : argv_long\nabc\n", "Status = 3 --"}},
    {"in.bsl out.oxa 2 3 2 extra",
     "",
     kNoSuchInput,
     {"/hm2vorn : Too many arguments\n", // the program as it was called
      "/hm2vorn [options] <i1nam> <onam> <odum> <i2mem> <i3mem> <bibo>\n"},
     {}},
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

TEST(Hm2vornProgram, ShortHelp) {
  RunResult r = run("-h");
  EXPECT_EQ(r.status, 40);
  EXPECT_EQ(r.out,
            "\nMain    : hm2vorn V4.62 2012-01-31\n"
            "Usage   : " +
                std::string(HM2VORN_BIN_DIR) +
                "/hm2vorn [options] <i1nam> <onam> <odum> <i2mem> <i3mem> <bibo>\n");
  EXPECT_EQ(r.err, "\nStatus = 40 -- StoppedAfterHelp\n");
}

} // namespace
