// numio_machine_test.cpp: the program machine: instructions, value stack,
// program list.
// SPDX-License-Identifier: MIT
#include "oxapack/numio.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <string>
#include <vector>

namespace {

// Small programs are built instruction by instruction, run on a value stack, and judged by the
// value left on top and the error code. Operands are pushed first; an instruction then replaces
// them by its result. Other tests drive single steps, the stack cells, the instruction lists and
// the printed listings directly. Programs live in one list shared by the whole process and are
// found by name, so tests release what they create, and those that depend on the list's content
// empty it first. The last test compares the internal instruction table with the codes.
struct MachineCase {
  int command;
  std::vector<double> operands; // pushed bottom first
  double result;
  int err;
};

// NaN is no ordinary number but counts as true: NOT gives 0 and IF takes its second operand.
const double NaN = NAN;

// REST follows the sign of the divisor: for 5 and -3 the quotient rounds down to -2, and 5 - 6 =
// -1. ROUND takes halves upwards, so 2.5 gives 3 and -2.5 gives -2. The result of a failing row is
// a filler that is not compared. Codes 52 and -1 lie outside the known instructions.
const MachineCase MachineCases[] = {
    {NEG, {0.0}, -0.0, NumSuccess},
    {NEG, {2.5}, -2.5, NumSuccess},
    {MUL, {3, 4}, 12, NumSuccess},
    {NOT, {0}, 1, NumSuccess},
    {NOT, {-3}, 0, NumSuccess},
    {NOT, {NaN}, 0, NumSuccess},
    {EQU, {2, 2}, 1, NumSuccess},
    {EQU, {NaN, NaN}, 0, NumSuccess},
    {NEQ, {NaN, NaN}, 1, NumSuccess},
    {LE, {2, 2}, 1, NumSuccess},
    {LT, {2, 2}, 0, NumSuccess},
    {GE, {1, 2}, 0, NumSuccess},
    {GT, {3, 2}, 1, NumSuccess},
    {LT, {NaN, 2}, 0, NumSuccess},
    {AND, {NaN, 1}, 1, NumSuccess},
    {AND, {1, 0}, 0, NumSuccess},
    {OR, {0, 0}, 0, NumSuccess},
    {OR, {0, -1}, 1, NumSuccess},
    {IF, {1, 10, 20}, 10, NumSuccess},
    {IF, {0, 10, 20}, 20, NumSuccess},
    {IF, {NaN, 10, 20}, 10, NumSuccess},
    {DIV, {7, 2}, 3.5, NumSuccess},
    {DIV, {7, 0}, 0, NumDivByZero},
    {REST, {5, 3}, 2, NumSuccess},
    {REST, {-5, 3}, 1, NumSuccess},
    {REST, {5, -3}, -1, NumSuccess},
    {REST, {-7, 2}, 1, NumSuccess},
    {REST, {7.5, 2}, 1.5, NumSuccess},
    {REST, {7, 0}, 0, NumDivByZero},
    {ADD, {1, 2}, 3, NumSuccess},
    {SUB, {1, 2}, -1, NumSuccess},
    {RAD, {180}, 180 * 0.017453292519943295, NumSuccess},
    {DEG, {1}, 57.29577951308232, NumSuccess},
    {PI, {}, 3.141592653589793, NumSuccess},
    {SIN, {0.5}, std::sin(0.5), NumSuccess},
    {COS, {0.5}, std::cos(0.5), NumSuccess},
    {TAN, {0.5}, std::tan(0.5), NumSuccess},
    {ASIN, {1}, std::asin(1.0), NumSuccess},
    {ASIN, {1.0000001}, 0, NumDomainError},
    {ACOS, {-1}, std::acos(-1.0), NumSuccess},
    {ACOS, {-2}, 0, NumDomainError},
    {ATAN, {2}, std::atan(2.0), NumSuccess},
    {ATAN2, {1, -1}, std::atan2(1.0, -1.0), NumSuccess},
    {SINH, {0.5}, std::sinh(0.5), NumSuccess},
    {COSH, {0.5}, std::cosh(0.5), NumSuccess},
    {TANH, {0.5}, std::tanh(0.5), NumSuccess},
    {FLOOR, {-1.5}, -2, NumSuccess},
    {CEIL, {-1.5}, -1, NumSuccess},
    {FABS, {-0.0}, 0.0, NumSuccess},
    {EXP, {1}, std::exp(1.0), NumSuccess},
    {LOG, {10}, std::log(10.0), NumSuccess},
    {LOG, {0}, 0, NumDomainError},
    {LOG10, {-1}, 0, NumDomainError},
    {LOG10, {100}, 2, NumSuccess},
    {POW, {-8, 1.0 / 3}, 0, NumDomainError},
    {POW, {-2, 3}, -8, NumSuccess},
    {POW, {-2, -2}, 0.25, NumSuccess},
    {POW, {0, 0}, 1, NumSuccess},
    {POW, {0, -1}, 0, NumDomainError},
    {POW, {0, 3}, 0, NumSuccess},
    {POW, {2, -1}, 0.5, NumSuccess},
    {POW, {9, 0.5}, 3, NumSuccess},
    {SQRT, {-1}, 0, NumDomainError},
    {SQRT, {16}, 4, NumSuccess},
    {ROUND, {2.5}, 3, NumSuccess},
    {ROUND, {-2.5}, -2, NumSuccess},
    {ROUND, {-2.6}, -3, NumSuccess},
    {GAMMA, {1}, 1, NumSuccess},
    {GAMMA, {0}, DBL_MAX, NumSuccess},
    {GAMMA, {-1}, DBL_MAX, NumSuccess},
    {FMIN, {2, 1}, 1, NumSuccess},
    {FMAX, {2, 1}, 2, NumSuccess},
    {DEGC2K, {0}, 273.15, NumSuccess},
    {K2DEGC, {273.15}, 0, NumSuccess},
    {DEGF2K, {212}, 180 * 0.5555555555555556 + 273.15, NumSuccess},
    {K2DEGF, {273.15}, 32, NumSuccess},
    {DEGK2K, {5}, 5, NumSuccess},
    {K2DEGK, {5}, 5, NumSuccess},
    {DEGF2DEGC, {50}, 18 * 0.5555555555555556, NumSuccess},
    {DEGC2DEGF, {-40}, -40, NumSuccess},
    // too few operands
    {MUL, {1}, 0, NumNoAccumulator},
    {IF, {1, 2}, 0, NumNoAccumulator},
    {SIN, {}, 0, NumNoAccumulator},
    // unknown codes
    {Invalid, {1}, 0, NumNoInstruction},
    {52, {1}, 0, NumNoInstruction},
    {-1, {1}, 0, NumNoInstruction},
};

TEST(NumioMachine, InstructionTable) {
  for (const MachineCase &c : MachineCases) {
    NumProg *p = numprog_new("machine");
    ASSERT_NE(p, nullptr);
    for (double v : c.operands)
      ASSERT_EQ(numprog_append_instruction(p, 0, PUSHVAL, 0, v, nullptr, nullptr), 0);
    // Appending does not check the code, so even an unknown one is accepted here and is reported
    // by the run.
    ASSERT_EQ(numprog_append_instruction(p, 0, c.command, 0, 0.0, nullptr, nullptr), 0);
    int err = -1;
    dpprogram_run(p, &err);
    EXPECT_EQ(err, c.err) << numprog_cmd2str(c.command) << " code " << c.command;
    if (c.err == NumSuccess && err == NumSuccess) {
      ASSERT_NE(p->CurrentAccumulator, nullptr);
      // The number is the depth of the stack. A depth of 1 shows that the operands were consumed
      // and only the result remains.
      EXPECT_EQ(p->CurrentAccumulator->Number, 1) << numprog_cmd2str(c.command);
      double r = p->CurrentAccumulator->Value;
      EXPECT_DOUBLE_EQ(r, c.result) << numprog_cmd2str(c.command);
      // EXPECT_DOUBLE_EQ takes -0.0 and 0.0 as equal. The sign bit tells them apart, which the NEG
      // and FABS rows on zero need.
      EXPECT_EQ(std::signbit(r), std::signbit(c.result)) << numprog_cmd2str(c.command);
    }
    EXPECT_EQ(numprog_free(p), 0);
  }
}

// A missing program, a missing instruction or too few operands return -1, so the return value
// alone separates these from a failed calculation.
TEST(NumioMachine, StepReturnValues) {
  NumInstr ins = {};
  int err = -1;
  EXPECT_EQ(dpprogram_step(nullptr, &ins, &err), -1);
  EXPECT_EQ(err, NumProgramError);
  NumProg *p = numprog_new("step");
  EXPECT_EQ(dpprogram_step(p, nullptr, &err), -1);
  EXPECT_EQ(err, NumNoInstruction);
  ins.Command = ADD;
  EXPECT_EQ(dpprogram_step(p, &ins, &err), -1);
  EXPECT_EQ(err, NumNoAccumulator);
  // Arithmetic failures return 0 and leave the stack as it is.
  numprog_up_accumulator(p, 1.0);
  // The divisor is pushed last and lies on top, so DIV computes 1 / 0.
  numprog_up_accumulator(p, 0.0);
  ins.Command = DIV;
  EXPECT_EQ(dpprogram_step(p, &ins, &err), 0);
  EXPECT_EQ(err, NumDivByZero);
  EXPECT_EQ(p->CurrentAccumulator->Number, 2);
  // PUSHADDR reads the current value through the address.
  double var = 7.0;
  ins.Command = PUSHADDR;
  // The instruction keeps the address and not the value, so the variable must exist for as long as
  // the instruction may run.
  ins.Address = &var;
  EXPECT_EQ(dpprogram_step(p, &ins, &err), 0);
  EXPECT_EQ(p->CurrentAccumulator->Value, 7.0);
  EXPECT_EQ(dpprogram_run(p, &err), -1); // empty instruction list
  EXPECT_EQ(err, NumNoInstruction);
  EXPECT_EQ(dpprogram_run(nullptr, &err), -1);
  EXPECT_EQ(err, NumProgramError);
  numprog_free(p);
}

TEST(NumioMachine, StackReusesItsCells) {
  NumProg *p = numprog_new("stack");
  // (1+2)*(3+4): three cells at most.
  int seq[][2] = {{PUSHVAL, 1}, {PUSHVAL, 2}, {ADD, 0}, {PUSHVAL, 3},
                  {PUSHVAL, 4}, {ADD, 0},     {MUL, 0}};
  for (auto &s : seq)
    numprog_append_instruction(p, 0, s[0], 0, s[1], nullptr, nullptr);
  int err = -1;
  ASSERT_EQ(dpprogram_run(p, &err), 0);
  EXPECT_EQ(p->CurrentAccumulator->Value, 21.0);
  // The deepest point is reached after pushing 4, when the stack holds 3, 3 and 4.
  EXPECT_EQ(num_prog_accumulators(p), 3);
  // Remembered to show that the second run works in the same cells and does not build a new chain.
  NumAccu *first = p->AccumulatorList;
  ASSERT_EQ(dpprogram_run(p, &err), 0);
  EXPECT_EQ(p->CurrentAccumulator->Value, 21.0);
  EXPECT_EQ(num_prog_accumulators(p), 3);
  EXPECT_EQ(p->AccumulatorList, first);
  // popping below the bottom leaves the stack empty
  p->CurrentAccumulator = p->AccumulatorList->Next;
  EXPECT_EQ(numprog_down_accumulator(p), p->AccumulatorList);
  EXPECT_EQ(numprog_down_accumulator(p), nullptr);
  EXPECT_EQ(p->CurrentAccumulator, nullptr);
  // After the stack has run empty, the next push starts again at the first cell. The count stays
  // at 3 because popping does not release cells.
  EXPECT_EQ(numprog_up_accumulator(p, 5.0)->Number, 1);
  EXPECT_EQ(num_prog_accumulators(p), 3);
  numprog_free(p);
}

TEST(NumioMachine, ProgramListByName) {
  // Programs left over from other tests would upset the neighbour checks and the final size of 0.
  numprog_remove(nullptr);
  NumProg *a = numprog_new("beta");
  NumProg *b = numprog_new("alpha");
  NumProg *c = numprog_new("gamma");
  ASSERT_TRUE(a && b && c);
  // descending order of names
  NumProg *found = nullptr;
  // A return of 0 says only that the search was possible. Whether the name exists is told by the
  // pointer, which is null for omega.
  ASSERT_EQ(numprog_search("gamma", &found), 0);
  EXPECT_EQ(found, c);
  EXPECT_EQ(c->Previous, nullptr);
  EXPECT_EQ(c->Next, a);
  EXPECT_EQ(a->Next, b);
  // a second program under a name replaces the first
  NumProg *a2 = numprog_new("beta");
  ASSERT_NE(a2, nullptr);
  ASSERT_EQ(numprog_search("beta", &found), 0);
  // From here on a2 stands where a was, between gamma and alpha, and a is not used again.
  EXPECT_EQ(found, a2);
  EXPECT_EQ(c->Next, a2);
  EXPECT_EQ(a2->Next, b);
  // insert finds or creates
  NumProg *ins = nullptr;
  EXPECT_EQ(numprog_insert("beta", &ins), 0);
  EXPECT_EQ(ins, a2);
  EXPECT_EQ(numprog_insert("delta", &ins), 0);
  EXPECT_STREQ(ins->Name, "delta");
  // A missing name is an error and also clears the output pointer, which still held delta.
  EXPECT_EQ(numprog_insert(nullptr, &ins), -1);
  EXPECT_EQ(ins, nullptr);
  EXPECT_EQ(numprog_search(nullptr, &found), -1);
  EXPECT_EQ(numprog_search("omega", &found), 0);
  EXPECT_EQ(found, nullptr);
  EXPECT_EQ(numprog_remove("alpha"), 0);
  EXPECT_EQ(numprog_remove("alpha"), 0);
  EXPECT_EQ(numprog_free(nullptr), 0);
  NumProg stranger = {};
  // This program was never entered in the list, so freeing it is refused with -1.
  EXPECT_EQ(numprog_free(&stranger), -1);
  EXPECT_GT(num_prog_size_all(), 0u);
  EXPECT_EQ(numprog_remove(nullptr), 0);
  EXPECT_EQ(num_prog_size_all(), 0u);
}

TEST(NumioMachine, InstructionListsAndSizes) {
  NumProg *p = numprog_new("lists");
  NumInstr *ins = nullptr;
  // Appending knows the lists 0 and 1 only, although the counting function below also accepts 2.
  EXPECT_EQ(numprog_append_instruction(p, 2, PUSHVAL, 0, 1, nullptr, &ins), -1);
  EXPECT_EQ(numprog_append_instruction(nullptr, 0, PUSHVAL, 0, 1, nullptr, &ins), 0);
  EXPECT_EQ(ins, nullptr);
  numprog_append_instruction(p, 0, PUSHVAL, 0, 1, nullptr, nullptr);
  numprog_append_instruction(p, 0, PUSHVAL, 0, 2, nullptr, nullptr);
  numprog_append_instruction(p, 1, ADD, 2, 0, nullptr, &ins);
  EXPECT_EQ(ins->Command, ADD);
  EXPECT_EQ(num_prog_instructions(p, 0), 2);
  EXPECT_EQ(num_prog_instructions(p, 1), 1);
  // Selector 2 gives the count of list 1 while that list exists, and the count of list 0 once list
  // 1 has been freed.
  EXPECT_EQ(num_prog_instructions(p, 2), 1);
  EXPECT_EQ(num_prog_instructions(p, 3), 0);
  // The name counts with its terminator. There is no share for stack cells, since the program has
  // not run.
  EXPECT_EQ(num_prog_size(p),
            std::string("lists").size() + 1 + sizeof(NumProg) + 3 * sizeof(NumInstr));
  EXPECT_EQ(numprog_free_instruction_list(p, 1), 0);
  EXPECT_EQ(num_prog_instructions(p, 2), 2);
  EXPECT_EQ(numprog_free_instruction_list(p, 5), -1);
  EXPECT_EQ(num_prog_size(nullptr), 0u);
  numprog_free(p);
}

TEST(NumioMachine, Mnemonics) {
  EXPECT_STREQ(numprog_cmd2str(PUSHVAL), "PUSHVAL");
  EXPECT_STREQ(numprog_cmd2str(DEGC2DEGF), "DEGC2DEGF");
  EXPECT_STREQ(numprog_cmd2str(GAMMA), "GAMMA");
  EXPECT_STREQ(numprog_cmd2str(52), "Invalid");
  EXPECT_STREQ(numprog_cmd2str(-3), "Invalid");
  char buf[64];
  NumInstr ins = {PUSHVAL, 0, 2.5, nullptr, nullptr, nullptr};
  // The mnemonic is right-aligned in 10 columns and the value in the 12 that follow.
  EXPECT_STREQ(numprog_ins2str(buf, sizeof buf, &ins), "   PUSHVAL         2.5");
  ins.Command = ADD;
  ins.Nargs = 2;
  EXPECT_EQ(std::string(numprog_ins2str(buf, sizeof buf, &ins)),
            "       ADD" + std::string(13, ' ') + "(2 args)");
  // The text has only 31 characters, yet a length of 49 yields an empty one, so callers must offer
  // more room than the text itself needs.
  EXPECT_STREQ(numprog_ins2str(buf, 49, &ins), "");
}

TEST(NumioMachine, ListingShortForm) {
  NumProg *p = numprog_new("show");
  numprog_append_instruction(p, 0, PUSHVAL, 0, 2, nullptr, nullptr);
  numprog_append_instruction(p, 0, NEG, 1, 0, nullptr, nullptr);
  int err;
  // The run comes before the listing because the last expected line shows the stack, which is
  // empty until then.
  dpprogram_run(p, &err);
  char *buf = nullptr;
  size_t len = 0;
  FILE *f = open_memstream(&buf, &len);
  num_prog_print_list(f, p, 2, 0);
  num_prog_print_list(f, p, 0, 0); // nothing
  // The memory stream sets buf and len when it is flushed or closed, so the text may be read only
  // after this. The buffer then belongs to the test and is released with free.
  std::fclose(f);
  EXPECT_EQ(std::string(buf), " Program             = 'show'\n"
                              "  InstructionList\n"
                              "     PUSHVAL           2\n"
                              "         NEG             (1 args)\n"
                              "  Accumulator #1 = -2\n");
  std::free(buf);
  numprog_free(p);
}

TEST(NumioMachine, ListingVerboseForm) {
  // The lines about a missing previous and next program hold only if this program is alone in the
  // list.
  numprog_remove(nullptr);
  int err = -1;
  NumProg *p = num_str2prog("verbose", "_a*2", nullptr, &err, 2, "a", "b");
  ASSERT_NE(p, nullptr);
  // The values follow the order of the names, a = 1.5 and b = 0, so _a*2 gives the 3 expected for
  // the current accumulator.
  num_runprog(p, &err, 1.5, 0.0);
  char *buf = nullptr;
  size_t len = 0;
  FILE *f = open_memstream(&buf, &len);
  // With a null program the listing covers the whole list, here this one program.
  num_prog_print_list(f, nullptr, 3, 1);
  std::fclose(f);
  std::string out(buf);
  std::free(buf);
  const char *lines[] = {
      " - - - - - - - - - - - - - - - - - - - - - - - - - - - - -\n",
      " Name                = verbose\n",
      "  Variable            = a\n",
      "  Value               = 1.5\n",
      "  Used                = 1\n",
      "  Previous variable = (no previous variable)\n",
      "  Next variable     = b\n",
      "  Accumulator          = #2\n",
      "  Next accumulator     = (no next accumulator)\n",
      "  InstructionList\n",
      "  Next instruction     = 1\n",
      "  Next instruction     = (no next instruction)\n",
      " Previous program = (no previous program)\n",
      " Next program     = (no next program)\n",
      " CurrentAccumulator  = #1 (Value = 3)\n",
  };
  // Each line is looked up on its own, so neither their order nor the text between them is fixed
  // by this test.
  for (const char *line : lines)
    EXPECT_NE(out.find(line), std::string::npos) << line;
  num_rmprog(p, &err);
}

} // namespace

#include "oxapack/numio_int.h"

namespace {

// The instruction table: every record at the index of its code, the pushes
// without an operation, every other instruction with one.
TEST(NumInstructionTable, OneRecordPerCode) {
  for (int code = 0; code <= NUM_LAST_COMMAND; ++code) {
    const NumInstrDef &d = kNumInstructions[code];
    // Records are looked up by using the code as the index, so one record out of place would shift
    // the meaning of those after it.
    EXPECT_EQ(d.code, code);
    EXPECT_STREQ(numprog_cmd2str(code), d.mnemonic);
    bool push = code == Invalid || code == PUSHVAL || code == PUSHADDR;
    EXPECT_EQ(d.eval == nullptr, push) << d.mnemonic;
    // The bounds run from 0, as for PI, to 3, as for IF with its condition and two values.
    EXPECT_GE(d.nargs, 0);
    EXPECT_LE(d.nargs, 3);
  }
}

} // namespace
