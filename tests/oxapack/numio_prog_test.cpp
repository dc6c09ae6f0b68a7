// numio_prog_test.cpp: compiled programs with variables and constant folding.
// SPDX-License-Identifier: MIT
#include "oxapack/numio.h"

#include <gtest/gtest.h>

#include <cmath>
#include <malloc.h>
#include <string>
#include <vector>

namespace {

/* The instruction list as "MNEMONIC[:value]" words. */
std::string listing(const NumProg *p) {
  // Follows the Next links from InstructionList and puts one blank between words. PUSHVAL alone
  // shows its value, so folded constants are visible, while PUSHADDR does not tell which variable
  // it loads. An empty list gives an empty string.
  std::string s;
  for (const NumInstr *i = p->InstructionList; i; i = i->Next) {
    if (!s.empty()) s += ' ';
    s += numprog_cmd2str(i->Command);
    if (i->Command == PUSHVAL) {
      char buf[32];
      // %g drops trailing zeros, so 12.0 prints as 12 and 0.001 as 0.001, which is how the
      // expected listings are spelled.
      std::snprintf(buf, sizeof buf, ":%g", i->Value);
      s += buf;
    }
  }
  return s;
}

// An operator is folded when both its operands are already constant. In the first row 3*4 becomes
// 12, but _x+1+2 groups as (_x+1)+2 and keeps both additions. A unit binds to its operand first,
// hence the two MULs after 0.001. In a condition both branch values are pushed ahead of IF.
TEST(NumioProg, ConstantFolding) {
  struct {
    const char *text, *compiled;
  } cases[] = {
      {"_x*2+3*4", "PUSHADDR PUSHVAL:2 MUL PUSHVAL:12 ADD"},
      {"(1+2)*_x", "PUSHVAL:3 PUSHADDR MUL"},
      {"_x+1+2", "PUSHADDR PUSHVAL:1 ADD PUSHVAL:2 ADD"},
      {"1+2", "PUSHVAL:3"},
      {"-_x", "PUSHADDR NEG"},
      {"sqrt(16)*_x_mm", "PUSHVAL:4 PUSHADDR PUSHVAL:0.001 MUL MUL"},
      {"_x>0?2*3:_x", "PUSHADDR PUSHVAL:0 GT PUSHVAL:6 PUSHADDR IF"},
      {"pow(_x,2)", "PUSHADDR PUSHVAL:2 POW"},
  };
  for (auto &c : cases) {
    int err = -1;
    NumProg *p = num_str2prog("fold", c.text, nullptr, &err, 1, "x");
    ASSERT_NE(p, nullptr) << c.text;
    EXPECT_EQ(err, NumSuccess);
    EXPECT_EQ(listing(p), c.compiled) << c.text;
    EXPECT_EQ(p->CompiledList, nullptr);
    // Each row reuses the name "fold", so the program is removed before the next one is created.
    num_rmprog(p, &err);
    EXPECT_EQ(err, NumSuccess);
  }
}

TEST(NumioProg, RunsAgreeWithPlainEvaluation) {
  const char *formulas[] = {
      "_x*2+sin(_x)/3-pow(2,3)",        "_x>0.5?exp(_x):-_x%0.3",
      "max(_x,1)_mm+(double)(7/2)",     "!_x||_x==0.7&&1<2",
      "atan2(_x,2)*deg(1)+gamma(_x+1)", "-(_x)*1_m/(-1)%2",
  };
  for (const char *f : formulas) {
    int err = -1;
    NumProg *p = num_str2prog("agree", f, nullptr, &err, 1, "x");
    ASSERT_NE(p, nullptr) << f << " err " << err;
    for (double x : {0.7, -1.25, 3.0}) {
      // The parentheses are needed because a sign may not follow another sign or an operator. With
      // x = -1.25, "-_x" becomes "-(-1.250000)", whereas "--1.250000" would be refused.
      std::string text = f, xs = "(" + std::to_string(x) + ")";
      for (size_t pos; (pos = text.find("_x")) != std::string::npos;)
        text.replace(pos, 2, xs);
      int e1 = -1, e2 = -1;
      double expected = num_str2double(text.c_str(), nullptr, &e1);
      // The value takes the same six-decimal detour as the text, so both sides start from the same
      // double.
      double got = num_runprog(p, &e2, std::stod(std::to_string(x)));
      EXPECT_EQ(e2, e1) << text;
      EXPECT_DOUBLE_EQ(got, expected) << text;
    }
    num_rmprog(p, &err);
  }
}

TEST(NumioProg, VariablesAndRuns) {
  int err = -1;
  NumProg *p = num_str2prog("sum", "_a+_b", nullptr, &err, 2, "a", "b");
  ASSERT_NE(p, nullptr);
  EXPECT_DOUBLE_EQ(num_runprog(p, &err, 2.0, 3.0), 5.0);
  EXPECT_EQ(err, NumSuccess);
  // Counted after the first run, so the second run has to manage with the cells that are already
  // there.
  long cells = num_prog_accumulators(p);
  NumAccu *first = p->AccumulatorList;
  EXPECT_DOUBLE_EQ(num_runprog(p, &err, 4.0, 5.0), 9.0);
  EXPECT_EQ(num_prog_accumulators(p), cells); // no new cells
  EXPECT_EQ(p->AccumulatorList, first);
  double values[] = {10.0, 0.5};
  EXPECT_DOUBLE_EQ(num_runprog_values(p, values, &err), 10.5);
  EXPECT_EQ(num_searchprog("sum", &err), p);
  num_rmprog(p, &err);
  EXPECT_EQ(err, NumSuccess);
  // An unknown name is not an error: the result is null but the code is NumSuccess. A null name,
  // in contrast, gives NumProgramError.
  EXPECT_EQ(num_searchprog("sum", &err), nullptr);
  EXPECT_EQ(err, NumSuccess);
}

TEST(NumioProg, RunsDoNotAllocate) {
  int err = -1;
  NumProg *p = num_str2prog("noalloc", "_x>0?sqrt(_x)*2+(_y-1)*3:pow(_y,2)%7", nullptr,
                            &err, 2, "x", "y");
  ASSERT_NE(p, nullptr);
  // This run comes before the memory reading, so that anything a first run sets up is not counted
  // against the loop.
  num_runprog(p, &err, 1.0, 2.0);
  size_t before = mallinfo2().uordblks;
  double sum = 0.0;
  for (int i = 0; i < 1000; ++i)
    sum += num_runprog(p, &err, i - 500.0, 0.5 * i);
  EXPECT_EQ(mallinfo2().uordblks, before);
  EXPECT_NE(sum, 0.0);
  num_rmprog(p, &err);
}

TEST(NumioProg, UsedCounts) {
  int err = -1;
  NumProg *p = num_str2prog("chk", "_a*2+_a", nullptr, &err, 2, "a", "b");
  ASSERT_NE(p, nullptr);
  // Variables are numbered from 1 in the order declared. Here a is used twice and b not at all,
  // and number 0 gives 2, the total of both.
  EXPECT_EQ(num_chkvar(p, 1, &err), 2);
  EXPECT_EQ(num_chkvar(p, 0, &err), 2);
  EXPECT_EQ(num_chkvar(p, 2, &err), 0);
  EXPECT_EQ(err, NumSuccess);
  num_chkvar(p, 3, &err);
  EXPECT_EQ(err, NumNoVariable);
  num_chkvar(nullptr, 1, &err);
  EXPECT_EQ(err, NumProgramError);
  num_rmprog(p, &err);
}

TEST(NumioProg, FirstDeclaredPrefixWins) {
  int err = -1;
  const char *tail = nullptr;
  // Names are tried in declaration order and the first one that the text starts with is taken, not
  // the longest. So "_i10" reads as i1 with "0" left over, and the run below returns i1's value,
  // 4.
  NumProg *p = num_str2prog("pre", "_i10", &tail, &err, 2, "i1", "i10");
  ASSERT_NE(p, nullptr);
  EXPECT_STREQ(tail, "0");
  EXPECT_EQ(num_chkvar(p, 1, &err), 1);
  EXPECT_EQ(num_chkvar(p, 2, &err), 0);
  EXPECT_DOUBLE_EQ(num_runprog(p, &err, 4.0, 9.0), 4.0);
  num_rmprog(p, &err);
}

TEST(NumioProg, Failures) {
  struct {
    const char *text;
    std::vector<const char *> vars;
    int err;
  } cases[] = {
      {"_a", {"a", "a"}, NumVariableError}, {"_a", {"1a"}, NumVariableError},
      {"_a", {"a_b"}, NumVariableError},    {"1/0", {"x"}, NumDivByZero},
      {"log(0)*_x", {"x"}, NumDomainError}, {"_y", {"x"}, NumNoVariable},
      {"_x+", {"x"}, NumNoFloatNumber},     {"", {"x"}, NumNoFloatNumber},
  };
  for (auto &c : cases) {
    int err = -1;
    NumProg *p =
        c.vars.size() == 1
            ? num_str2prog("bad", c.text, nullptr, &err, 1, c.vars[0])
            : num_str2prog("bad", c.text, nullptr, &err, 2, c.vars[0], c.vars[1]);
    EXPECT_EQ(p, nullptr) << c.text;
    EXPECT_EQ(err, c.err) << c.text;
    EXPECT_EQ(num_searchprog("bad", &err), nullptr) << c.text; // nothing left behind
  }
  int err = -1;
  EXPECT_EQ(num_str2prog(nullptr, "1", nullptr, &err, 0), nullptr);
  EXPECT_EQ(err, NumProgramError);
  EXPECT_EQ(num_searchprog(nullptr, &err), nullptr);
  EXPECT_EQ(err, NumProgramError);
  EXPECT_EQ(num_runprog(nullptr, &err), 0.0);
  EXPECT_EQ(err, NumProgramError);
  // This object lives on the stack and was not made by num_str2prog, so num_rmprog has to refuse
  // it instead of freeing it.
  NumProg stranger = {};
  num_rmprog(&stranger, &err);
  EXPECT_EQ(err, NumProgramError);
}

TEST(NumioProg, RunTimeFailuresEveryRun) {
  int err = -1;
  // This compiles because _x is not known yet, so the division cannot be folded. With 1/0 in
  // Failures both operands are constant and the compilation itself fails.
  NumProg *p = num_str2prog("div", "_x/0", nullptr, &err, 1, "x");
  ASSERT_NE(p, nullptr);
  for (double x : {1.0, 2.0}) {
    EXPECT_EQ(num_runprog(p, &err, x), 0.0);
    EXPECT_EQ(err, NumDivByZero);
  }
  num_rmprog(p, &err);
  p = num_str2prog("sq", "sqrt(_x)", nullptr, &err, 1, "x");
  EXPECT_EQ(num_runprog(p, &err, 4.0), 2.0);
  EXPECT_EQ(num_runprog(p, &err, -4.0), 0.0);
  EXPECT_EQ(err, NumDomainError);
  // The failed run before this one must leave the program usable.
  EXPECT_EQ(num_runprog(p, &err, 9.0), 3.0);
  num_rmprog(p, &err);
}

TEST(NumioProg, VariableHelpers) {
  EXPECT_EQ(numprog_checkvar(""), 0);
  EXPECT_EQ(numprog_checkvar("i1val"), 0);
  EXPECT_EQ(numprog_checkvar("1a"), -1);
  EXPECT_EQ(numprog_checkvar("a-b"), -1);
  EXPECT_EQ(numprog_checkvar(nullptr), -1);
  NumProg *p = numprog_new("vars");
  NumVar *v = nullptr, *w = nullptr;
  EXPECT_EQ(numprog_append_variable(p, "ab", 2.0, &v), 0);
  // A duplicate is refused with -1, yet w is set to the existing variable, whose value stays 2.0.
  EXPECT_EQ(numprog_append_variable(p, "ab", 3.0, &w), -1);
  EXPECT_EQ(w, v);
  EXPECT_EQ(v->Value, 2.0);
  EXPECT_EQ(numprog_append_variable(nullptr, "x", 1.0, &w), 0);
  EXPECT_EQ(numprog_search_variable(p, "ab", &w, 0), 0);
  EXPECT_EQ(numprog_search_variable(p, "abc", &w, 0), -1);
  // With 0 as last argument the whole name must match. With 1 it is enough that the text begins
  // with a variable's name, as "abc" does with "ab".
  EXPECT_EQ(numprog_search_variable(p, "abc", &w, 1), 0);
  EXPECT_EQ(w, v);
  EXPECT_EQ(numprog_search_variable(p, nullptr, &w, 1), -1);
  EXPECT_EQ(num_prog_variables(p), 1);
  numprog_free_variable_list(p);
  EXPECT_EQ(num_prog_variables(p), 0);
  int err = -1;
  EXPECT_EQ(dpprogram_compile(p, &err), -1);
  EXPECT_EQ(err, NumNoInstruction);
  EXPECT_EQ(dpprogram_compile(nullptr, &err), -1);
  EXPECT_EQ(err, NumProgramError);
  numprog_free(p);
}

} // namespace
