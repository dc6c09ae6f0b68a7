// VornOption_test.cpp: block defaults, option tables and user option slots.
// SPDX-License-Identifier: MIT
#include "vornpack/VornOption.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>
#include <string>

#include "vornpack/VornError.h"

namespace {

// Freshly initialised blocks for one test. cb.ib points into this same object, so a copy would
// still refer to the blocks of the original.
struct Blocks {
  CmdBlk cb;
  ImgBlk ib[4];
  Blocks() { InitOptions("<usage>", "prog V1", nullptr, 1, &cb, ib, 4); }
};

// ---- defaults --------------------------------------------------------------

TEST(VornOptionDefaults, CommandBlock) {
  Blocks b;
  const CmdBlk &cb = b.cb;
  EXPECT_STREQ(cb.MainHelp, "<usage>");
  EXPECT_STREQ(cb.MainVersion, "prog V1");
  // The program name and the word count are unknown until ReadOptions has seen the command line.
  EXPECT_EQ(cb.MainName, nullptr);
  EXPECT_EQ(cb.MainData, nullptr);
  EXPECT_EQ(cb.argc, 0);
  EXPECT_EQ(cb.infile, stdin);
  // The command block stores the address of the caller's array and its length, so the array must
  // outlive it.
  EXPECT_EQ(cb.ib, b.ib);
  EXPECT_EQ(cb.ImgBlkLen, 4);
  EXPECT_EQ(cb.RejectNum, 1);
  EXPECT_EQ(cb.Cycles, 0);
  EXPECT_EQ(cb.TestBit, 0);

  struct LongCase {
    const char *field;
    // A reference, so a row looks at the record inside the block and the name is there just for
    // the failure message.
    const IO_long &rec;
    long value;
  };
  const LongCase longs[] = {
      {"Help", cb.Help, 0},
      {"Prompt", cb.Prompt, 1},
      {"RSys", cb.RSys, 2},
      {"USys", cb.USys, 2},
      {"GeneralBlock", cb.GeneralBlock, 0},
      {"PassHeader", cb.PassHeader, 0},
      {"CreateVariance", cb.CreateVariance, 0},
      {"AntiAliased", cb.AntiAliased, 0},
      {"VarianceWeight", cb.VarianceWeight, 0},
      {"OutputDataType", cb.OutputDataType, 0},
      {"OutputDataValueOffset", cb.OutputDataValueOffset, 0},
      {"OutputCompression", cb.OutputCompression, 1},
      {"BslInputByteOrder", cb.BslInputByteOrder, 0},
      {"MaxLineWidth", cb.MaxLineWidth, 0},
      {"MinHeaderSize", cb.MinHeaderSize, 0},
      {"CommonOrientation", cb.CommonOrientation, 0},
      {"Add", cb.Add, 1},
  };
  for (const LongCase &c : longs) {
    EXPECT_EQ(c.rec.V, c.value) << c.field;
    EXPECT_EQ(c.rec.I, 0) << c.field;
  }
  EXPECT_FLOAT_EQ(cb.IPMin.V, 0.5f);
  EXPECT_EQ(cb.IPMin.I, 0);
  // The first entry is the number of parameters that follow, here two, not a shift.
  const char *shift[] = {"2.0", "0.0", "0.0"};
  for (int i = 0; i < 3; i++) {
    EXPECT_STREQ(cb.Shift[i].V, shift[i]);
    EXPECT_EQ(cb.Shift[i].I, 0);
  }
  // User slots start empty and unset whatever their kind, so a program may define any subset of
  // them.
  for (const IO_float &a : cb.Arg)
    EXPECT_TRUE(a.V == 0.0f && a.I == 0);
  for (const IO_flexp &e : cb.Flexp)
    EXPECT_TRUE(e.V[0] == '\0' && e.I == 0);
  for (const IO_long &n : cb.Num)
    EXPECT_TRUE(n.V == 0 && n.I == 0);
  for (const IO_lvexp &e : cb.Lvexp)
    EXPECT_TRUE(e.V[0] == '\0' && e.I == 0);
  for (const IO_line &l : cb.Lin)
    EXPECT_TRUE(l.V[0] == '\0' && l.I == 0);
  for (const IO_long &f : cb.Flg)
    EXPECT_TRUE(f.V == 0 && f.I == 0);
}

TEST(VornOptionDefaults, EveryImageBlock) {
  Blocks b;
  // The output block 0 gets the same defaults as the input blocks; blkno alone tells them apart.
  for (int n = 0; n < 4; n++) {
    SCOPED_TRACE("block " + std::to_string(n));
    const ImgBlk &ib = b.ib[n];
    EXPECT_EQ(ib.blkno, n);
    // -1 means no open file; 0 would not do, as stream numbers start there.
    EXPECT_EQ(ib.Stream, -1);
    EXPECT_EQ(ib.StreamOpenMode, 0);
    EXPECT_EQ(ib.FileNumber, 1);
    EXPECT_EQ(ib.LoopNumber, 1);
    EXPECT_STREQ(ib.FileName, "");

    struct LongCase {
      const char *field;
      const IO_long &rec;
      long value;
    };
    // AxisType[0] is 0 and not a count of parameters, unlike index 0 of the text arrays below. The
    // two axis types are at 1 and 2.
    const LongCase longs[] = {
        {"FFirst", ib.FFirst, 1},
        {"FLast", ib.FLast, 1},
        {"FInc", ib.FInc, 1},
        {"OpenMode", ib.OpenMode, 0x08},
        {"Memory", ib.Memory, 1},
        {"First", ib.First, 1},
        {"Last", ib.Last, 1},
        {"Inc", ib.Inc, 1},
        {"Ave", ib.Ave, 1},
        {"Projection", ib.Projection, 1},
        {"AxisType[0]", ib.AxisType[0], 0},
        {"AxisType[1]", ib.AxisType[1], 1},
        {"AxisType[2]", ib.AxisType[2], 1},
    };
    for (const LongCase &c : longs) {
      EXPECT_EQ(c.rec.V, c.value) << c.field;
      EXPECT_EQ(c.rec.I, 0) << c.field;
    }

    struct TextCase {
      const char *field;
      const char *V;
      int I;
      const char *value;
    };
    // Index 0 of an array is again the number of parameters, as text: "2" for the two-axis values
    // and "3" for DetRot. The numbers are kept as expressions, so "1e-10" and "-inf" are compared
    // as written.
    const TextCase texts[] = {
        {"Name", ib.Name.V, ib.Name.I, "datafile.oxa"},
        {"MinClip", ib.MinClip.V, ib.MinClip.I, "-inf"},
        {"MaxClip", ib.MaxClip.V, ib.MaxClip.I, "inf"},
        {"Const", ib.Const.V, ib.Const.I, "0.0"},
        {"Factor", ib.Factor.V, ib.Factor.I, "1.0"},
        {"Val", ib.Val.V, ib.Val.I, "1.0"},
        {"ErrVal", ib.ErrVal.V, ib.ErrVal.I, "0.0"},
        {"Bin[0]", ib.Bin[0].V, ib.Bin[0].I, "2"},
        {"Bin[1]", ib.Bin[1].V, ib.Bin[1].I, "1"},
        {"Bin[2]", ib.Bin[2].V, ib.Bin[2].I, "1"},
        {"Gnaw[0]", ib.Gnaw[0].V, ib.Gnaw[0].I, "2"},
        {"Gnaw[1]", ib.Gnaw[1].V, ib.Gnaw[1].I, "0"},
        {"Gnaw[2]", ib.Gnaw[2].V, ib.Gnaw[2].I, "0"},
        {"Title", ib.Title.V, ib.Title.I, ""},
        {"Time", ib.Time.V, ib.Time.I, ""},
        {"Dim[0]", ib.Dim[0].V, ib.Dim[0].I, "2"},
        {"Dim[1]", ib.Dim[1].V, ib.Dim[1].I, "1"},
        {"Dim[2]", ib.Dim[2].V, ib.Dim[2].I, "1"},
        {"Dummy", ib.Dummy.V, ib.Dummy.I, "0.0"},
        {"DDummy", ib.DDummy.V, ib.DDummy.I, "0.5"},
        {"Offset[0]", ib.Offset[0].V, ib.Offset[0].I, "2"},
        {"Offset[1]", ib.Offset[1].V, ib.Offset[1].I, "0"},
        {"Offset[2]", ib.Offset[2].V, ib.Offset[2].I, "0"},
        {"Center[0]", ib.Center[0].V, ib.Center[0].I, "2"},
        {"Center[1]", ib.Center[1].V, ib.Center[1].I, "0"},
        {"Center[2]", ib.Center[2].V, ib.Center[2].I, "0"},
        {"BinSiz[0]", ib.BinSiz[0].V, ib.BinSiz[0].I, "2"},
        {"BinSiz[1]", ib.BinSiz[1].V, ib.BinSiz[1].I, "1"},
        {"BinSiz[2]", ib.BinSiz[2].V, ib.BinSiz[2].I, "1"},
        {"PixSiz[0]", ib.PixSiz[0].V, ib.PixSiz[0].I, "2"},
        {"PixSiz[1]", ib.PixSiz[1].V, ib.PixSiz[1].I, "1"},
        {"PixSiz[2]", ib.PixSiz[2].V, ib.PixSiz[2].I, "1"},
        {"SampleDistance", ib.SampleDistance.V, ib.SampleDistance.I, "1"},
        {"WaveLength", ib.WaveLength.V, ib.WaveLength.I, "1e-10"},
        {"DetRot[0]", ib.DetRot[0].V, ib.DetRot[0].I, "3"},
        {"DetRot[1]", ib.DetRot[1].V, ib.DetRot[1].I, "0"},
        {"DetRot[2]", ib.DetRot[2].V, ib.DetRot[2].I, "0"},
        {"DetRot[3]", ib.DetRot[3].V, ib.DetRot[3].I, "0"},
        {"Orientation", ib.Orientation.V, ib.Orientation.I, "1"},
    };
    for (const TextCase &c : texts) {
      EXPECT_STREQ(c.V, c.value) << c.field;
      EXPECT_EQ(c.I, 0) << c.field;
    }
  }
}

// ---- option tables ---------------------------------------------------------

struct SlotCase {
  // Index in the table. It is fixed: the storing code picks the record by this number, so moving
  // an option means changing both.
  int slot;
  const char *code;
  int ptyp;
  int npar;
};

TEST(VornOptionTables, CommandTable) {
  Blocks b;
  const OptDsc *co = b.cb.co;
  // Entry 0 is a header, not an option: its npar holds the index of the closing entry, which is
  // marked by an empty code.
  EXPECT_STREQ(co[0].code, "Cmd");
  EXPECT_EQ(co[0].ptyp, 1);
  // 20 built-in options and 100 user or reserved slots (30 + 30 + 10 + 10 + 10 + 10) fill 1 to
  // 120, so the closing entry is 121.
  EXPECT_EQ(co[0].npar, 121);
  EXPECT_STREQ(co[121].code, "");
  const SlotCase cases[] = {
      {1, "test", 1, 0},  {2, "h", 1, 0},     {3, "p", 1, 0},     {4, "shft", 6, 2},
      {5, "rsys", 8, 1},  {6, "usys", 8, 1},  {7, "gblk", 1, 0},  {8, "pass", 1, 0},
      {9, "var", 1, 0},   {10, "aa", 1, 0},   {11, "vw", 1, 0},   {12, "type", 3, 1},
      {13, "dvo", 3, 1},  {14, "cmpr", 3, 1}, {15, "bibo", 3, 1}, {16, "add", 3, 1},
      {17, "pmin", 5, 1}, {18, "mlw", 3, 1},  {19, "mhs", 3, 1},  {20, "cori", 1, 0},
  };
  for (const SlotCase &c : cases) {
    EXPECT_STREQ(co[c.slot].code, c.code) << c.slot;
    EXPECT_EQ(co[c.slot].ptyp, c.ptyp) << c.slot;
    EXPECT_EQ(co[c.slot].npar, c.npar) << c.slot;
  }
  // User and reserved slots: kind and count, no code.
  struct RangeCase {
    int first, last, ptyp, npar;
  };
  // The ranges must join without a gap, since a user option's slot is the start of its range plus
  // its own number: float option 29 is 21 + 29 = 50, the last of the first range.
  const RangeCase ranges[] = {{21, 50, 5, 1},  {51, 80, 6, 1},   {81, 90, 3, 1},
                              {91, 100, 4, 1}, {101, 110, 2, 1}, {111, 120, 1, 0}};
  for (const RangeCase &r : ranges)
    for (int s = r.first; s <= r.last; s++) {
      // An unused slot has an empty code although its kind is already set, so a search cannot stop
      // at the first empty code; it needs the length from entry 0.
      EXPECT_STREQ(co[s].code, "") << s;
      EXPECT_EQ(co[s].ptyp, r.ptyp) << s;
      EXPECT_EQ(co[s].npar, r.npar) << s;
    }
}

TEST(VornOptionTables, ImageTable) {
  Blocks b;
  const OptDsc *io = b.cb.io;
  EXPECT_STREQ(io[0].code, "Cmd");
  // 30 image options, so the closing entry is 31. One table serves all image blocks; the block is
  // chosen by the o or i<n> before the code.
  EXPECT_EQ(io[0].npar, 31);
  EXPECT_STREQ(io[31].code, "");
  const SlotCase cases[] = {
      {1, "mod", 7, 1},   {2, "nam", 2, 1},    {3, "mem", 3, 1},  {4, "fst", 3, 1},
      {5, "lst", 3, 1},   {6, "inc", 3, 1},    {7, "min", 6, 1},  {8, "max", 6, 1},
      {9, "con", 6, 1},   {10, "fac", 6, 1},   {11, "val", 6, 1}, {12, "err", 6, 1},
      {13, "bin", 4, 2},  {14, "ave", 1, 0},   {15, "gna", 4, 2}, {16, "tit", 2, 1},
      {17, "time", 2, 1}, {18, "dim", 4, 2},   {19, "dum", 6, 1}, {20, "ddum", 6, 1},
      {21, "off", 6, 2},  {22, "cen", 6, 2},   {23, "bis", 6, 2}, {24, "pix", 6, 2},
      {25, "dis", 6, 1},  {26, "wvl", 6, 1},   {27, "rot", 6, 3}, {28, "ori", 4, 1},
      {29, "pro", 9, 1},  {30, "axis", 10, 2},
  };
  for (const SlotCase &c : cases) {
    EXPECT_STREQ(io[c.slot].code, c.code) << c.slot;
    EXPECT_EQ(io[c.slot].ptyp, c.ptyp) << c.slot;
    EXPECT_EQ(io[c.slot].npar, c.npar) << c.slot;
  }
}

TEST(VornOptionTables, GetOption) {
  Blocks b;
  struct Case {
    const char *code;
    bool image;
    int slot;
    int status;
  };
  // Codes match in full and in lower case: "memo" is not cut to "mem", and "MEM" fails although
  // -RSYS works on a command line, so the caller has to convert first. An empty code must not hit
  // an unused slot, nor "Cmd" the header entry.
  const Case cases[] = {
      {"mem", true, 3, Success},   {"memo", true, 0, NoOption},
      {"axis", true, 30, Success}, {"MEM", true, 0, NoOption},
      {"test", false, 1, Success}, {"cori", false, 20, Success},
      {"nam", false, 0, NoOption}, {"", false, 0, NoOption},
      {"", true, 0, NoOption},     {"Cmd", false, 0, NoOption},
  };
  for (const Case &c : cases) {
    // Start values that are no valid result, so both outputs have to be written on failure as
    // well; a code not found gives slot 0.
    int slot = -7, status = -7;
    GetOption(c.code, c.image ? b.cb.io : b.cb.co, &slot, &status);
    EXPECT_EQ(slot, c.slot) << c.code;
    EXPECT_EQ(status, c.status) << c.code;
  }
}

// ---- user options ----------------------------------------------------------

TEST(VornOptionUser, DefineStoresLowerCaseCodeOfFourCharacters) {
  Blocks b;
  // Integer options begin at slot 81, so number 0 goes there. The name is cut after four
  // characters: "NBins" becomes "nbin".
  DefIntOption(&b.cb, "NBins", 0);
  EXPECT_STREQ(b.cb.co[81].code, "nbin");
  DefFloatOption(&b.cb, "dim", 29); // image codes live in the other table
  EXPECT_STREQ(b.cb.co[50].code, "dim");
  DefLineOption(&b.cb, "titl", 9);
  EXPECT_STREQ(b.cb.co[110].code, "titl");
  DefFlgOption(&b.cb, "#abc", 0); // a hidden option
  // The '#' counts as one of the four characters.
  EXPECT_STREQ(b.cb.co[111].code, "#abc");
  EXPECT_EQ(b.cb.co[111].ptyp, OptKindFlag);
  EXPECT_EQ(b.cb.co[111].npar, 0);
  int slot = 0, status = 0;
  // The lookup takes the stored code; a search for "nbins" would not be cut down to it.
  GetOption("nbin", b.cb.co, &slot, &status);
  EXPECT_EQ(slot, 81);
  EXPECT_EQ(status, Success);
}

TEST(VornOptionUser, CheckOptionDuplication) {
  Blocks b;
  // Defined first so that the check has a user option to find besides the built-in ones.
  DefIntOption(&b.cb, "nbins", 0);
  struct Case {
    const char *name;
    int refused;
  };
  // Names are shortened and lower-cased before they are compared: "NBINSX" meets "nbin" and
  // "testing" meets "test". Shorter names such as "tes" are free, because abbreviations are not
  // accepted. A first letter i or o is refused whatever follows ("Out"), as it introduces image
  // options; "dim" is free since the image form is -odim or -i1dim.
  const Case cases[] = {
      {"nbin", 1}, {"NBINSX", 1},  {"inc", 1}, {"ori", 1}, {"Out", 1},
      {"test", 1}, {"testing", 1}, {"h", 1},   {"", 1},    {"dim", 0},
      {"nb", 0},   {"hh", 0},      {"tes", 0},
  };
  for (const Case &c : cases)
    EXPECT_EQ(CheckOptionDuplication(&b.cb, c.name), c.refused) << c.name;
  // "off" would be read as the output option "ff" on the command line.
  EXPECT_EQ(CheckOptionDuplication(&b.cb, "off"), 1);
}

// The failures of a main program's option setup end the process with a
// message on standard output; the death tests copy it to the error stream.
TEST(VornOptionUserDeathTest, ReservedOrDuplicatedNames) {
  // EXPECT_EXIT runs its statement in a child process, so neither the redirected output nor a
  // changed option table reaches this process or the next check.
  Blocks b;
  DefIntOption(&b.cb, "nbins", 0);
  // A flag may not take the code of an integer option: the kinds share one table and one name
  // space. The expected text is a regular expression searched for in the error stream.
  EXPECT_EXIT((dup2(2, 1), DefFlgOption(&b.cb, "nbin", 1)), testing::ExitedWithCode(255),
              "ERROR: Option duplicated or reserved: -nbin\n");
  EXPECT_EXIT((dup2(2, 1), DefLineOption(&b.cb, "test", 0)), testing::ExitedWithCode(255),
              "ERROR: Option duplicated or reserved: -test\n");
  EXPECT_EXIT((dup2(2, 1), DefFloatOption(&b.cb, "inc", 0)), testing::ExitedWithCode(255),
              "ERROR: Option duplicated or reserved: -inc\n");
}

TEST(VornOptionUserDeathTest, SlotOutOfRange) {
  Blocks b;
  // The name abc is free in all four checks, so it is the slot number that stops them. Line slots
  // are 0 to 9; number 10 would land on 101 + 10 = 111, the first flag slot.
  EXPECT_EXIT((dup2(2, 1), DefLineOption(&b.cb, "abc", 10)), testing::ExitedWithCode(255),
              "ERROR: Option definition failed: abc, linopt_no = 10 \n");
  // Float slots are 0 to 29; number 30 would land on 51, in the range of the next kind.
  EXPECT_EXIT((dup2(2, 1), DefFloatOption(&b.cb, "abc", 30)),
              testing::ExitedWithCode(255), "argopt_no = 30 ");
  // Integer number -1 would land on 80, below the integer range.
  EXPECT_EXIT((dup2(2, 1), DefIntOption(&b.cb, "abc", -1)), testing::ExitedWithCode(255),
              "numopt_no = -1 ");
  // Flag number 10 would land on 121, the closing entry of the table.
  EXPECT_EXIT((dup2(2, 1), DefFlgOption(&b.cb, "abc", 10)), testing::ExitedWithCode(255),
              "flgopt_no = 10 ");
}

TEST(VornOptionUserDeathTest, TablesTooShortFail) {
  // Real room for 40 entries. The command table needs its closing entry at 121, and the image
  // table is told of 31 entries although its closing entry has index 31, so it lacks just one.
  OptDsc small[40];
  EXPECT_EXIT((dup2(2, 1), InitCommandOptions(small, 40)), testing::ExitedWithCode(255),
              "ERROR: Command option array too short");
  EXPECT_EXIT((dup2(2, 1), InitImageOptions(small, 31)), testing::ExitedWithCode(255),
              "ERROR: Image option array too short");
}

TEST(VornOptionVersion, Text) {
  EXPECT_NE(std::strstr(VornOptionVersion(), "VornOption"), nullptr);
}

} // namespace

#include "vornpack/VornOption_int.h"

namespace {

// Every option of both tables has its kind, its count and a record to store
// into (only -test acts without one), and the slots filled by InitOptions
// say the same.
TEST(VornOptionTables, EveryOptionHasAKindACountAndARecord) {
  // Checks the two descriptions of an option against each other: the table entry used for parsing
  // and the record lookup used for storing. A new option entered in just one of them fails here.
  CmdBlk cb;
  ImgBlk ib[1];
  InitOptions("", "", nullptr, 0, &cb, ib, 1);
  for (int slot = 1; slot < CmdOptEnd; slot++) {
    // -1 is not a kind or a count, so a slot that the lookup does not handle cannot pass by
    // leftover values.
    int ptyp = -1, npar = -1;
    void *field = vornoption::cmd_option(&cb, slot, &ptyp, &npar);
    // Compares two conditions: the record is missing exactly when the slot is CmdTest, so a
    // missing record elsewhere fails, and so does a record for -test.
    EXPECT_EQ(field == nullptr, slot == CmdTest) << slot;
    EXPECT_EQ(ptyp, cb.co[slot].ptyp) << slot;
    EXPECT_EQ(npar, cb.co[slot].npar) << slot;
    // The kinds run from OptKindFlag to OptKindAxis; a new kind outside these bounds needs them
    // moved.
    EXPECT_GE(ptyp, OptKindFlag);
    EXPECT_LE(ptyp, OptKindAxis);
  }
  for (int slot = 1; slot < ImgOptEnd; slot++) {
    int ptyp = -1, npar = -1;
    // Image options have no exception: all of them store into the block that is passed in.
    EXPECT_NE(vornoption::img_option(&ib[0], slot, &ptyp, &npar), nullptr) << slot;
    EXPECT_EQ(ptyp, cb.io[slot].ptyp) << slot;
    EXPECT_EQ(npar, cb.io[slot].npar) << slot;
  }
  int ptyp, npar;
  // The end markers are no options and must give no record, which keeps a loop that runs one too
  // far from storing anything.
  EXPECT_EQ(vornoption::img_option(&ib[0], ImgOptEnd, &ptyp, &npar), nullptr);
  EXPECT_EQ(vornoption::cmd_option(&cb, CmdOptEnd, &ptyp, &npar), nullptr);
}

} // namespace
