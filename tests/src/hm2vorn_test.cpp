// hm2vorn_test.cpp: the program run end to end through its command line.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <string>

namespace {

struct RunResult {
  int status;
  std::string out;
};

// Runs build/bin/hm2vorn with `args` (shell words) and standard input `input`;
// collects standard output and standard error together.
RunResult run(const std::string &args, const std::string &input = "") {
  std::string cmd = "printf '%s' '" + input + "' | " + std::string(HM2VORN_BIN_DIR) +
                    "/hm2vorn " + args + " 2>&1";
  RunResult r{-1, ""};
  FILE *p = popen(cmd.c_str(), "r");
  if (!p) return r;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0)
    r.out.append(buf, n);
  int raw = pclose(p);
  r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  return r;
}

TEST(Hm2vornProgram, RunsWithoutArguments) {
  RunResult r = run("", "");
  EXPECT_EQ(r.status, 0) << r.out;
}

} // namespace
