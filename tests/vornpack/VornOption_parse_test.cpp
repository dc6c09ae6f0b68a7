// VornOption_parse_test.cpp: command lines read into the blocks: fields,
// flags, consumed words, status and message.
// SPDX-License-Identifier: MIT
#include "vornpack/VornOption.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "oxapack/oxaio.h"
#include "vornpack/VornError.h"

#include "argv_test_util.h"

namespace {

// A program with four image blocks, as hm2vorn has, reading a command line.
struct Parse {
  // Declared ahead of the blocks because cb.argv points at this word list after ReadOptions; the
  // list must live as long as cb does.
  argvtest::Argv argv;
  CmdBlk cb;
  // Block 0 is the output (-o...), blocks 1 to 3 are the inputs (-i1... to -i3...), so the cases
  // can expect -i0nam and -i5nam to be refused.
  ImgBlk ib[4];
  int arg_no = 0;
  // Starts at a value that cannot be taken for Success, so a ReadOptions that forgets to set the
  // status is noticed.
  int status = -99;
  std::string out;     // standard output (help, keyword lists)
  std::string message; // message line of the error report

  // Parsing happens here, so a finished Parse holds the results to compare. InitOptions has to
  // come first: it fills the defaults and the option tables that ReadOptions looks words up in.
  explicit Parse(std::vector<std::string> w) : argv(std::move(w)) {
    InitOptions("<usage>", "prog V1", nullptr, 1, &cb, ib, 4);
    testing::internal::CaptureStdout();
    ReadOptions(argv.data(), &arg_no, &cb, ib, &status);
    out = testing::internal::GetCapturedStdout();
    testing::internal::CaptureStderr();
    // Success is reported as Failed, so a report is asked for after a good parse too and the cases
    // can check that no message was left behind.
    ReportVornStatus(status == Success ? Failed : status, 0);
    std::string report = testing::internal::GetCapturedStderr();
    // The report: "", MODULE, ROUTINE, message, status line.
    size_t routine = report.find("ROUTINE  : ReadOptions\n");
    // A report that names another routine, or none, leaves message empty.
    if (routine != std::string::npos) {
      size_t start = routine + std::string("ROUTINE  : ReadOptions\n").size();
      // The message is the text between the ROUTINE line and the newline before "Status = ". With
      // an empty message line that newline sits at start itself, so end equals start and message
      // stays "".
      size_t end = report.find("\nStatus = ", start);
      if (end != std::string::npos && end > start)
        message = report.substr(start, end - start);
    }
  }
};

// One command line and its expected outcome. CommandLines compares status, arg_no and message,
// then hands the Parse to check for the fields that matter to this row.
struct Case {
  std::vector<std::string> words;
  int status;
  // Index of the last word taken: "-rsys normal a b" gives 2, and the positional words a and b are
  // left. It is 0 when the first word is no option, as with in.bsl or -5. After a failure it is
  // the index of the offending word, or one past the end when a parameter is missing.
  int arg_no;
  // The text shows the word before the failing one and the failing one, "    -p -xyz ... "; with a
  // missing parameter just the option remains, "    -rsys ... ".
  const char *message; // message of the report, "" for none
  std::function<void(const Parse &)> check;
};

// Stands for "nothing more to check"; an empty std::function would throw when called.
void none(const Parse &) {}

const Case kCases[] = {
    {{"hm2vorn", "-rsys", "normal", "a", "b"},
     Success,
     2,
     "",
     [](const Parse &p) {
       EXPECT_EQ(p.cb.RSys.V, 6);
       EXPECT_EQ(p.cb.RSys.I, -1);
       EXPECT_EQ(p.cb.USys.V, 6); // follows RSys, but stays unset
       EXPECT_EQ(p.cb.USys.I, 0);
     }},
    {{"hm2vorn", "-usys", "real", "+rsys", "center"},
     Success,
     4,
     "",
     [](const Parse &p) {
       EXPECT_EQ(p.cb.RSys.V, 3);
       EXPECT_EQ(p.cb.RSys.I, 1);
       EXPECT_EQ(p.cb.USys.V, 5); // given: not changed by -rsys
     }},
    {{"hm2vorn", "-RSYS", "REAL"},
     Success,
     2,
     "",
     [](const Parse &p) { EXPECT_EQ(p.cb.RSys.V, 5); }},
    {{"hm2vorn", "+var", "-var"},
     Success,
     2,
     "",
     [](const Parse &p) {
       // The later option wins. For a flag the sign is also the value: '+' stores 1, '-' stores 0.
       EXPECT_EQ(p.cb.CreateVariance.V, 0);
       EXPECT_EQ(p.cb.CreateVariance.I, -1);
     }},
    {{"hm2vorn", "+gblk", "+pass", "+aa", "+vw", "+cori", "-p"},
     Success,
     6,
     "",
     [](const Parse &p) {
       for (const IO_long *f : {&p.cb.GeneralBlock, &p.cb.PassHeader, &p.cb.AntiAliased,
                                &p.cb.VarianceWeight, &p.cb.CommonOrientation}) {
         EXPECT_EQ(f->V, 1);
         EXPECT_EQ(f->I, 1);
       }
       // Prompt is 1 by default, so the 0 shows that -p was really stored.
       EXPECT_EQ(p.cb.Prompt.V, 0);
       EXPECT_EQ(p.cb.Prompt.I, -1);
     }},
    {{"hm2vorn", "-onam", "out.oxa", "-i1nam", "in.oxa,3,7"},
     Success,
     4,
     "",
     [](const Parse &p) {
       EXPECT_STREQ(p.ib[0].Name.V, "out.oxa");
       EXPECT_EQ(p.ib[0].Name.I, -1);
       // The name keeps its number fields as text, while the numbers are also copied to First and
       // Last with the sign of the name option. The third field is missing here, so Inc stays
       // unset.
       EXPECT_STREQ(p.ib[1].Name.V, "in.oxa,3,7");
       EXPECT_EQ(p.ib[1].First.V, 3);
       EXPECT_EQ(p.ib[1].First.I, -1);
       EXPECT_EQ(p.ib[1].Last.V, 7);
       EXPECT_EQ(p.ib[1].Last.I, -1);
       EXPECT_EQ(p.ib[1].Inc.I, 0);
       EXPECT_EQ(p.ib[0].First.I, 0);
     }},
    {{"hm2vorn", "+i1nam", "in%%%.oxa,3,7,2"},
     Success,
     2,
     "",
     [](const Parse &p) {
       // With '%' places in the name the numbers select files instead of images, so they go to
       // FFirst, FLast and FInc.
       EXPECT_EQ(p.ib[1].FFirst.V, 3);
       EXPECT_EQ(p.ib[1].FLast.V, 7);
       EXPECT_EQ(p.ib[1].FInc.V, 2);
       EXPECT_EQ(p.ib[1].FInc.I, 1);
       EXPECT_EQ(p.ib[1].First.I, 0); // image numbers untouched
     }},
    {{"hm2vorn", "-i1nam", "in.oxa,,7"},
     Success,
     2,
     "",
     [](const Parse &p) {
       // An empty field keeps its default and stays unset; the fields after it are still read.
       EXPECT_EQ(p.ib[1].First.I, 0);
       EXPECT_EQ(p.ib[1].Last.V, 7);
     }},
    {{"hm2vorn", "-i1nam", "in.oxa,2.5"},
     Success,
     2,
     "",
     [](const Parse &p) { EXPECT_EQ(p.ib[1].First.V, 3); }},
    {{"hm2vorn", "-i1nam", "in.oxa,1e300"},
     IntegerOverflow,
     2,
     "    -i1nam in.oxa,1e300 ... ",
     none},
    {{"hm2vorn", "-i1off", "=", "10"},
     Success,
     3,
     "",
     [](const Parse &p) {
       // "=" keeps the default of one parameter but still uses up a word, so 10 goes to the second
       // parameter and arg_no is 3.
       EXPECT_STREQ(p.ib[1].Offset[1].V, "0");
       EXPECT_EQ(p.ib[1].Offset[1].I, 0);
       EXPECT_STREQ(p.ib[1].Offset[2].V, "10");
       EXPECT_EQ(p.ib[1].Offset[2].I, -1);
     }},
    {{"hm2vorn", "-odum", "-1", "-odim", "100", "2*50", "-orot", "1", "2", "3"},
     Success,
     9,
     "",
     [](const Parse &p) {
       EXPECT_STREQ(p.ib[0].Dummy.V, "-1"); // parameters are taken as they stand
       EXPECT_STREQ(p.ib[0].Dim[1].V, "100");
       // Expression fields keep their text for later evaluation. Integer options are evaluated at
       // once: "2*3" for -i2mem is stored as 6.
       EXPECT_STREQ(p.ib[0].Dim[2].V, "2*50");
       EXPECT_STREQ(p.ib[0].DetRot[3].V, "3");
       EXPECT_EQ(p.ib[0].DetRot[3].I, -1);
     }},
    {{"hm2vorn", "+i2mem", "2*3", "-i3fst", "4", "-i3lst", "8", "-i3inc", "2"},
     Success,
     8,
     "",
     [](const Parse &p) {
       EXPECT_EQ(p.ib[2].Memory.V, 6);
       EXPECT_EQ(p.ib[2].Memory.I, 1);
       EXPECT_EQ(p.ib[3].First.V, 4);
       EXPECT_EQ(p.ib[3].Last.V, 8);
       EXPECT_EQ(p.ib[3].Inc.V, 2);
     }},
    {{"hm2vorn", "-omod", "o+fp", "-i1pro", "waxs", "-i1axis", "angle", "numerator"},
     Success,
     7,
     "",
     [](const Parse &p) {
       // The given mode replaces the default 0x08 and is not added to it: 6 does not contain that
       // bit.
       EXPECT_EQ(p.ib[0].OpenMode.V, 6);
       EXPECT_EQ(p.ib[1].Projection.V, 2);
       EXPECT_EQ(p.ib[1].AxisType[1].V, 2);
       EXPECT_EQ(p.ib[1].AxisType[2].V, 3);
     }},
    {{"hm2vorn", "-shft", "1", "2", "-pmin", "0.25", "-add", "3", "-bibo", "1"},
     Success,
     9,
     "",
     [](const Parse &p) {
       // Parameters are stored from index 1 on; index 0 of such arrays holds their number.
       EXPECT_STREQ(p.cb.Shift[1].V, "1");
       EXPECT_STREQ(p.cb.Shift[2].V, "2");
       EXPECT_FLOAT_EQ(p.cb.IPMin.V, 0.25f);
       EXPECT_EQ(p.cb.Add.V, 3);
       EXPECT_EQ(p.cb.BslInputByteOrder.V, 1);
       EXPECT_EQ(p.cb.BslInputByteOrder.I, -1);
     }},
    {{"hm2vorn", "-i1mem", "=", "x"},
     Success,
     2,
     "",
     [](const Parse &p) {
       // "=" was the one parameter of -i1mem, so x is already positional and ends the option
       // reading at word 2.
       EXPECT_EQ(p.ib[1].Memory.V, 1);
       EXPECT_EQ(p.ib[1].Memory.I, 0);
     }},
    {{"hm2vorn", "-5", "-3"}, Success, 0, "", none},
    {{"hm2vorn", "in.bsl", "-rsys", "real"}, Success, 0, "", none},
    {{"hm2vorn"}, Success, 0, "", none},
    // failures
    {{"hm2vorn", "-rsys"}, ScanEmpty, 2, "    -rsys ... ", none},
    {{"hm2vorn", "-xyz", "5"}, NoOption, 1, "    hm2vorn -xyz ... ", none},
    {{"./bin/hm2vorn", "-p", "-xyz"}, NoOption, 2, "    -p -xyz ... ", none},
    {{"hm2vorn", "-i0nam", "x"}, NoOption, 1, "    hm2vorn -i0nam ... ", none},
    {{"hm2vorn", "-i5nam", "x"}, NoOption, 1, "    hm2vorn -i5nam ... ", none},
    {{"hm2vorn", "-inam", "x"}, NoOption, 1, "    hm2vorn -inam ... ", none},
    {{"hm2vorn", "-o"}, NoOption, 1, "    hm2vorn -o ... ", none},
    {{"hm2vorn", "-"}, NoOption, 1, "    hm2vorn - ... ", none},
    {{"hm2vorn", "-ona", "x"}, NoOption, 1, "    hm2vorn -ona ... ", none}, // no prefixes
    {{"hm2vorn", "-rsys", "norm"},
     ScanError,
     2,
     "    -rsys norm ... ",
     [](const Parse &p) {
       // rfind with position 0 finds the text at the very start or not at all: the keyword list
       // has to be the first output.
       EXPECT_EQ(
           p.out.rfind("\nUse -rsys and -usys with one of the following reference", 0),
           0u);
       EXPECT_EQ(p.cb.RSys.I, 0);
     }},
    {{"hm2vorn", "-omod", "x"},
     ScanError,
     2,
     "    -omod x ... ",
     [](const Parse &p) { EXPECT_EQ(p.out.rfind("Use -omod with", 0), 0u); }},
    {{"hm2vorn", "-i1axis", "angle", "x", "y"},
     ScanError,
     3,
     "    angle x ... ",
     [](const Parse &p) {
       EXPECT_EQ(p.ib[1].AxisType[1].V, 2); // the first parameter stays stored
       EXPECT_EQ(p.ib[1].AxisType[2].I, 0);
       EXPECT_NE(p.out.find("axis types"), std::string::npos);
     }},
    {{"hm2vorn", "-odim", "10"},
     ScanEmpty,
     3,
     "    10 ... ",
     [](const Parse &p) { EXPECT_STREQ(p.ib[0].Dim[1].V, "10"); }},
    {{"hm2vorn", "-odim", "", "5"}, ScanError, 2, "    -odim  ... ", none},
    {{"hm2vorn", "-i1mem", "1/0"}, DivByZero, 2, "    -i1mem 1/0 ... ", none},
    {{"hm2vorn", "-add", "2)"}, BadParenthesis, 2, "    -add 2) ... ", none},
    {{"hm2vorn", "-add", "2 3"},
     Success,
     2,
     "", // blanks vanish before evaluation
     [](const Parse &p) { EXPECT_EQ(p.cb.Add.V, 23); }},
    {{"hm2vorn", "-type", "FloatValue", "+cmpr", "gzip"},
     Success,
     4,
     "",
     [](const Parse &p) {
       // 0 is the default, so without this line an unknown type name that also gave 0 would
       // satisfy the next comparison.
       EXPECT_NE(p.cb.OutputDataType.V, 0);
       EXPECT_EQ(p.cb.OutputDataType.V, oxa_string2datatype("FloatValue"));
       EXPECT_EQ(p.cb.OutputDataType.I, -1);
       EXPECT_EQ(p.cb.OutputCompression.V, oxa_string2compression("gzip"));
       EXPECT_EQ(p.cb.OutputCompression.I, 1);
     }},
    {{"hm2vorn", "-type", "="}, ScanError, 2, "    -type = ... ", none},
    {{"hm2vorn", "-type"}, ScanError, 2, "    -type ... ", none},
    {{"hm2vorn", "-cmpr", "nonsense"},
     ScanError,
     2,
     "    -cmpr nonsense ... ",
     [](const Parse &p) {
       EXPECT_EQ(p.out, "\nUse -cmpr with one of the following compressions or its "
                        "number : \n None (1), GzipCompression (2), ZCompression (3)\n");
       EXPECT_EQ(p.cb.OutputCompression.I, 0);
     }},
    /* the data types that cannot be written are refused here, with the list
     * of those that can */
    {{"hm2vorn", "-type", "UnsignedByte"},
     ScanError,
     2,
     "    -type UnsignedByte ... ",
     [](const Parse &p) {
       EXPECT_EQ(p.out, "\nUse -type with one of the following data types : \n"
                        " UnsignedShort, SignedShort, SignedInteger, FloatValue, "
                        "DoubleValue\n");
       EXPECT_EQ(p.cb.OutputDataType.I, 0);
     }},
    {{"hm2vorn", "-type", "SignedByte"}, ScanError, 2, "    -type SignedByte ... ", none},
    {{"hm2vorn", "-type", "UnsignedLong"},
     ScanError,
     2,
     "    -type UnsignedLong ... ",
     none},
    {{"hm2vorn", "-type", "Float32"},
     ScanError,
     2,
     "    -type Float32 ... ",
     [](const Parse &p) { EXPECT_NE(p.out.find("FloatValue"), std::string::npos); }},
    {{"hm2vorn", "-type", "Unsigned16"},
     Success,
     2,
     "",
     [](const Parse &p) { EXPECT_EQ(p.cb.OutputDataType.V, DTypeUnsignedShort); }},
    /* a BSL byte order is 1 or 2 */
    {{"hm2vorn", "-bibo", "3"},
     ScanError,
     2,
     "    -bibo 3 ... ",
     [](const Parse &p) {
       EXPECT_EQ(p.out, "\nUse -bibo with one of the following byte orders of BSL "
                        "data : \n 1 (LowByteFirst), 2 (HighByteFirst)\n");
       EXPECT_EQ(p.cb.BslInputByteOrder.I, 0);
     }},
    {{"hm2vorn", "-bibo", "0"}, ScanError, 2, "    -bibo 0 ... ", none},
    {{"hm2vorn", "-bibo", "="},
     Success,
     2,
     "",
     [](const Parse &p) { EXPECT_EQ(p.cb.BslInputByteOrder.I, 0); }},
    {{"hm2vorn", "+bibo", "1+1"},
     Success,
     2,
     "",
     [](const Parse &p) {
       EXPECT_EQ(p.cb.BslInputByteOrder.V, 2);
       EXPECT_EQ(p.cb.BslInputByteOrder.I, 1);
     }},
    {{"hm2vorn", "-h", "x"},
     StoppedAfterHelp,
     1,
     "",
     [](const Parse &p) {
       // The whole output is compared: -h prints the short form, while +h adds more, such as the
       // number of input blocks.
       EXPECT_EQ(p.out, "\nMain    : prog V1\nUsage   : hm2vorn <usage>\n");
       EXPECT_EQ(p.cb.Help.V, 0);
       EXPECT_EQ(p.cb.Help.I, -1);
     }},
    {{"hm2vorn", "+h"},
     StoppedAfterHelp,
     1,
     "",
     [](const Parse &p) {
       EXPECT_EQ(p.cb.Help.V, 1);
       // Four blocks less the output block leave three for input.
       EXPECT_NE(p.out.find("Maximum number <n> of input blocks: 3"), std::string::npos);
     }},
};

TEST(VornOptionParse, CommandLines) {
  for (const Case &c : kCases) {
    std::string line;
    for (const std::string &w : c.words)
      line += "'" + w + "' ";
    // Names the command line in a failure message, as the rows have no names of their own.
    SCOPED_TRACE(line);
    // A new Parse for each row: options left from an earlier line would show up as set fields.
    Parse p(c.words);
    EXPECT_EQ(p.status, c.status);
    EXPECT_EQ(p.arg_no, c.arg_no);
    EXPECT_EQ(p.message, c.message);
    c.check(p);
  }
}

TEST(VornOptionParse, FillsTheCommandBlock) {
  Parse p({"run/hm2vorn", "-i1mem", "4", "x"});
  EXPECT_STREQ(p.cb.MainName, "run/hm2vorn");
  // ReadOptions is given no word count, so argc has to come from the word list itself; the program
  // name is counted.
  EXPECT_EQ(p.cb.argc, 4);
  // The block keeps pointers to the caller's list and counter, not copies; both must outlive its
  // use.
  EXPECT_EQ(p.cb.argv, p.argv.data());
  EXPECT_EQ(p.cb.parg_no, &p.arg_no);
}

TEST(VornOptionParse, TestOptionCounts) {
  Parse up({"hm2vorn", "+test", "+test"});
  // Unlike the other flags -test counts: two +test give 2, not 1.
  EXPECT_EQ(up.cb.TestBit, 2);
  EXPECT_NE(up.out.find("List : +test +test\n"), std::string::npos);
  Parse reset({"hm2vorn", "+test", "-test"});
  EXPECT_EQ(reset.cb.TestBit, 0);
}

// Does not use Parse, because user options have to be defined between InitOptions, which sets up
// their slots, and ReadOptions, which looks them up.
TEST(VornOptionParse, UserOptions) {
  argvtest::Argv argv(
      {"hm2vorn", "-nbin", "12", "+frac", "0.5", "-titl", "a b", "+sum", "-#abc", "7"});
  CmdBlk cb;
  ImgBlk ib[2];
  InitOptions("", "", nullptr, 1, &cb, ib, 2);
  DefIntOption(&cb, "nbins", 0);
  DefFloatOption(&cb, "frac", 3);
  DefLineOption(&cb, "titl", 1);
  DefFlgOption(&cb, "sum", 9);
  DefFloatOption(&cb, "#abc", 4);
  int arg_no = 0, status = -9;
  ReadOptions(argv.data(), &arg_no, &cb, ib, &status);
  EXPECT_EQ(status, Success);
  // Nine words follow the program name: four options with one parameter make eight, the flag +sum
  // takes one.
  EXPECT_EQ(arg_no, 9);
  // "nbins" was cut to four characters when defined, hence -nbin on the command line; the value
  // lands in the slot number given to DefIntOption.
  EXPECT_EQ(cb.Num[0].V, 12);
  EXPECT_EQ(cb.Num[0].I, -1);
  EXPECT_FLOAT_EQ(cb.Arg[3].V, 0.5f);
  EXPECT_EQ(cb.Arg[3].I, 1);
  EXPECT_STREQ(cb.Lin[1].V, "a b");
  EXPECT_EQ(cb.Flg[9].V, 1);
  EXPECT_FLOAT_EQ(cb.Arg[4].V, 7.0f);
}

TEST(VornOptionParse, RecordsTheCommandLineInTheHistory) {
  Parse p({"/usr/local/bin/hm2vorn", "-onam", "my out.oxa", "+var", "in.bsl"});
  ASSERT_EQ(p.status, Success);
  char line[512];
  // The directory of the program is dropped, and a word with a blank is quoted so that the line
  // can be split again.
  ASSERT_NE(oxa_history_get_argv(line, sizeof line, VornHistoryKey), nullptr);
  // The positional arguments are not options: they come with the dialogue.
  EXPECT_STREQ(line, "hm2vorn -onam \"my out.oxa\" +var");
}

TEST(VornOptionParse, NumberFieldsOfUnsetNamesAreIgnored) {
  ImgBlk ib[1];
  InitImageBlock(ib, 0);
  // Writes the text alone; Name.I stays 0, which marks the name as not given.
  std::snprintf(ib[0].Name.V, IO_len, "%s", "x.oxa,5");
  int status = -9;
  EXPECT_EQ(extract_filenumbers(&ib[0], &ib[0].Name, 1, &status), 0);
  EXPECT_EQ(status, Success);
  EXPECT_EQ(ib[0].First.I, 0);
  // The same text is used once the name counts as given, and First takes over the 1 as its own
  // mark.
  ib[0].Name.I = 1;
  EXPECT_EQ(extract_filenumbers(&ib[0], &ib[0].Name, 1, &status), 1);
  EXPECT_EQ(ib[0].First.V, 5);
  EXPECT_EQ(ib[0].First.I, 1);
}

} // namespace
