// VornOption_help_test.cpp: help text, keyword parameters and their lists,
// listings of option tables and blocks.
// SPDX-License-Identifier: MIT
#include "vornpack/VornOption.h"

#include <gtest/gtest.h>

#include <string>

#include "hm2vorn_version.h"
#include "vornpack/VornError.h"

namespace {

struct Blocks {
  CmdBlk cb;
  ImgBlk ib[4];
  Blocks() {
    InitOptions("[options] <i1nam>", "prog V1.0", nullptr, 1, &cb, ib, 4);
    // No command line is read in these tests, so the program name is put in by hand. The cast only
    // satisfies the pointer type; the literal must not be written through it.
    cb.MainName = const_cast<char *>("prog");
  }
};

// F can be a lambda or a plain function such as ShowSys, which the list tests pass directly.
template <typename F> std::string stdout_of(F f) {
  testing::internal::CaptureStdout();
  f();
  return testing::internal::GetCapturedStdout();
}

TEST(VornOptionHelp, ShortHelpIsVersionAndUsage) {
  Blocks b;
  EXPECT_EQ(stdout_of([&] { ShowHelp(&b.cb); }),
            "\nMain    : prog V1.0\nUsage   : prog [options] <i1nam>\n");
}

TEST(VornOptionHelp, LongHelpListsOptionsBlocksAndKeywords) {
  Blocks b;
  b.cb.Help.V = 1;
  DefFloatOption(&b.cb, "#abc", 0); // hidden
  DefFloatOption(&b.cb, "xyz", 1);
  std::string out = stdout_of([&] { ShowHelp(&b.cb); });
  EXPECT_EQ(out.rfind("\nMain    : prog V1.0\nUsage   : prog [options] <i1nam>\n"
                      "Package : hm2vorn package " HM2VORN_PACKAGE_VERSION
                      ", source revision " HM2VORN_SOURCE_REVISION "\n\n",
                      0),
            0u)
      << out;
  for (const char *piece : {
           "VornError : V1.54 2011-06-08\n",
           "oxaio : V2.39",
           "sx : V1.09\nrot3d : V1.01\ntilt3d : V1.11\nr2t : V1.00\n",
           "VornImage : V2.49 2012-01-29 (SDV = 2.40, GDV = 2.40)\n"
           "VornReplacekey : V1.0 2012-01-31\n",
           "Conversion of file data types to internal data types\n",
           "\nList of options [<num of parameters>,<type>] \n      -test [ 0, +]"
           "        -h [ 0, +]        -p [ 0, +]     -shft [ 2, F] \n ",
           "       -xyz [ 1, f]\n",
           "]     -onam [ 1, s]",
           " -i<n>axis [ 2, A]\n",
           "\nNumber of image blocks            : 4\n",
           "Maximum number <n> of input blocks: 3\n",
           "Dummy file name                   : /dev/null\n\n",
           "Use -omod with one of the following modes : \n",
           "Use -rsys and -usys with one of the following reference systems : \n",
       })
    EXPECT_NE(out.find(piece), std::string::npos) << piece << "\n---\n" << out;
  EXPECT_EQ(out.find("abc"), std::string::npos);
}

TEST(VornOptionHelp, OptionsAreFourToALine) {
  OptDsc io[IO_ImgOptLen];
  InitImageOptions(io, IO_ImgOptLen);
  // The prefix is joined to each table name, so "mod" appears as "-omod". The expected start holds
  // four entries, and "-olst" as the fifth opens the next line.
  std::string out = stdout_of([&] { ShowOptions("-o", io); });
  EXPECT_EQ(out.rfind(" \n      -omod [ 1, M]     -onam [ 1, s]     -omem [ 1, d]"
                      "     -ofst [ 1, d] \n      -olst",
                      0),
            0u)
      << out;
  // The expected ending is 19 characters long including the line break. The last line must be
  // closed even when it holds fewer than four options.
  EXPECT_EQ(out.substr(out.size() - 19), "    -oaxis [ 2, A]\n") << out;
}

TEST(VornOptionKeywords, Lists) {
  // The keywords are printed after one blank and right-aligned in eight columns. "Numerator" has
  // nine letters and runs over, which makes its column one wider. ShowModes is the only one of the
  // four lists without a leading empty line.
  EXPECT_EQ(stdout_of(ShowSys),
            "\nUse -rsys and -usys with one of the following reference systems : \n"
            "    array,    image,   center,   region,     real,   normal,  tangens,     "
            "vorn\n");
  EXPECT_EQ(
      stdout_of(ShowPro),
      "\nUse -pro with one of the following projection types : \n     Vorn,     Waxs\n");
  EXPECT_EQ(stdout_of(ShowAxis), "\nUse -axis with one of the following axis types : \n"
                                 " Distance,    Angle, Numerator\n");
  EXPECT_EQ(stdout_of(ShowModes), "Use -omod with one of the following modes : \n"
                                  "     n+fp,     n+ip,        n\n"
                                  "     o+fp,     o+ip,        o\n"
                                  "     a+fp,     a+ip,        a\n");
}

// Keyword parameters: word -> stored value, return, status, list printed.
TEST(VornOptionKeywords, Readers) {
  struct Case {
    int (*scan)(const char *, long *, int *);
    const char *word;
    int stored;
    long value;
    int status;
    const char *list; // start of the list printed on failure
  };
  // The mode is a sum of bits: n is 1, o is 2 and a is 0, while +fp adds 4 and +ip adds 8, so
  // "o+ip" gives 0x0A. Case is ignored but the whole word must match, so "norm" fails. "="
  // succeeds without storing, which leaves the value to the caller. An absent word gives ScanEmpty
  // and no list, but an empty one is an error with a list.
  const Case cases[] = {
      {ScanSys, "normal", 1, 6, Success, nullptr},
      {ScanSys, "REAL", 1, 5, Success, nullptr},
      {ScanSys, "array", 1, 1, Success, nullptr},
      {ScanSys, "vorn", 1, 8, Success, nullptr},
      {ScanSys, "norm", 0, -9, ScanError, "\nUse -rsys and -usys"},
      {ScanSys, "=", 0, -9, Success, nullptr},
      {ScanSys, nullptr, 0, -9, ScanEmpty, nullptr},
      {ScanMode, "n", 1, 0x01, Success, nullptr},
      {ScanMode, "N+FP", 1, 0x05, Success, nullptr},
      {ScanMode, "n+ip", 1, 0x09, Success, nullptr},
      {ScanMode, "o", 1, 0x02, Success, nullptr},
      {ScanMode, "o+fp", 1, 0x06, Success, nullptr},
      {ScanMode, "o+ip", 1, 0x0A, Success, nullptr},
      {ScanMode, "a", 1, 0x00, Success, nullptr},
      {ScanMode, "a+fp", 1, 0x04, Success, nullptr},
      {ScanMode, "a+ip", 1, 0x08, Success, nullptr},
      {ScanMode, "a+xp", 0, -9, ScanError, "Use -omod"},
      {ScanPro, "waxs", 1, 2, Success, nullptr},
      {ScanPro, "Vorn", 1, 1, Success, nullptr},
      {ScanPro, "saxs", 0, -9, ScanError, "\nUse -pro"},
      {ScanAxis, "ANGLE", 1, 2, Success, nullptr},
      {ScanAxis, "numerator", 1, 3, Success, nullptr},
      {ScanAxis, "Dist", 0, -9, ScanError, "\nUse -axis"},
      {ScanAxis, "", 0, -9, ScanError, "\nUse -axis"},
  };
  for (const Case &c : cases) {
    // The value -9 is not the result of any keyword, so finding it afterwards proves that the
    // reader stored nothing.
    long value = -9;
    int status = -99;
    int stored = 0;
    std::string out = stdout_of([&] { stored = c.scan(c.word, &value, &status); });
    const char *w = c.word ? c.word : "(absent)";
    EXPECT_EQ(stored, c.stored) << w;
    EXPECT_EQ(value, c.value) << w;
    EXPECT_EQ(status, c.status) << w;
    // The list belongs to ScanError alone; the other outcomes must print nothing.
    if (c.list)
      EXPECT_EQ(out.rfind(c.list, 0), 0u) << w << ": " << out;
    else
      EXPECT_EQ(out, "") << w;
  }
}

TEST(VornOptionKeywords, Names) {
  // The index is the number ScanSys stores, so "normal" gives 6 and 6 gives "Normal". Both
  // neighbours of the range 1 to 8 are covered, and a negative number must not reach the table.
  const char *refs[] = {"<unknown>", "Array",  "Image",   "Center", "Region",
                        "Real",      "Normal", "Tangens", "Vorn",   "<unknown>"};
  for (int i = 0; i <= 9; i++)
    EXPECT_STREQ(reftostr(i), refs[i]) << i;
  EXPECT_STREQ(reftostr(-1), "<unknown>");
  EXPECT_STREQ(protostr(1), "Vorn");
  EXPECT_STREQ(protostr(2), "Waxs");
  EXPECT_STREQ(protostr(3), "<unknown>");
  EXPECT_STREQ(axistostr(1), "Distance");
  EXPECT_STREQ(axistostr(3), "Numerator");
  EXPECT_STREQ(axistostr(0), "<unknown>");
  EXPECT_EQ(strtopro("WAXS"), 2);
  // A longer word that merely starts with a keyword does not match. 0 means no match, also for a
  // null word, and is not the number of a type.
  EXPECT_EQ(strtopro("Waxs2"), 0);
  EXPECT_EQ(strtopro(nullptr), 0);
  EXPECT_EQ(strtoaxis("angle"), 2);
  EXPECT_EQ(strtoaxis("x"), 0);
}

TEST(VornOptionListings, FreshBlocksShowOnlyHeaders) {
  Blocks b;
  EXPECT_EQ(stdout_of([&] { PrintImageBlock(&b.ib[2]); }), "Image Block (blkno = 2)\n");
  EXPECT_EQ(stdout_of([&] { PrintCommandBlock(&b.cb); }), "");
}

TEST(VornOptionListings, SetValuesAreListed) {
  Blocks b;
  // The flag decides, not the value: Prompt is listed although its value is 0, and the -1 on the
  // next line counts as set just like 1.
  b.cb.Prompt = {0, 1};
  b.cb.OutputDataValueOffset = {7, -1};
  b.cb.IPMin = {0.25f, 1};
  b.cb.Flg[3] = {1, 1};
  EXPECT_EQ(stdout_of([&] { PrintCommandBlock(&b.cb); }),
            "CommandBlock.Prompt.V                = 0\n"
            "CommandBlock.OutputDataValueOffset.V = 7\n"
            "CommandBlock.IPMin.V                 = 0.25\n"
            "CommandBlock.Flg[3].V              = 1\n");
  ImgBlk &ib = b.ib[1];
  // Apart from OpenMode only the flags are set here, so the values printed are the defaults
  // InitOptions put into the block. The listing is compared whole, including the blank instead of
  // a dot before Factor.
  ib.Name.I = 1;
  ib.OpenMode = {0x0A, -1};
  ib.Factor.I = 1;
  ib.SampleDistance.I = 1;
  ib.Orientation.I = 1;
  ib.Projection.I = 1;
  EXPECT_EQ(stdout_of([&] { PrintImageBlock(&ib); }),
            "Image Block (blkno = 1)\n"
            "ImageBlock[1].Name.V      = datafile.oxa\n"
            "ImageBlock[1].OpenMode.V  = 0xa\n"
            "ImageBlock[1] Factor.V    = 1.0\n"
            "ImageBlock[1].SampleDistance.V = 1\n"
            "ImageBlock[1].Orientation.V    = 1\n"
            "ImageBlock[1].Projection.V     = Vorn\n");
}

TEST(VornOptionListings, OptionTable) {
  OptDsc io[IO_ImgOptLen];
  InitImageOptions(io, IO_ImgOptLen);
  // This listing shows the stored table itself: names come without the "-o" prefix, and entry 0
  // appears although ShowOptions starts its output with "mod".
  std::string out = stdout_of([&] { PrintOptions("ImageOption", io, IO_ImgOptLen); });
  EXPECT_EQ(out.rfind("         ImageOption\t\t    code      ptyp\t   npar      poff\n"
                      "         ImageOption[   0]       Cmd         1        31\n"
                      "         ImageOption[   1]       mod         7         1\n",
                      0),
            0u)
      << out;
}

} // namespace
