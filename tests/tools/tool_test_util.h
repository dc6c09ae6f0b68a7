/*
 * tool_test_util.h: helpers of the tests that run the built programs: a
 * scratch directory per test and a runner that captures the exit status,
 * the standard output and the standard error stream.
 * SPDX-License-Identifier: MIT
 */
#ifndef TESTS_TOOLS_TOOL_TEST_UTIL_H
#define TESTS_TOOLS_TOOL_TEST_UTIL_H

#include "tests/test_util.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

namespace tooltest {

using testutil::file_exists;
using testutil::read_file;
using testutil::ScratchDir;

struct RunResult {
  int status;
  std::string out, err;
};

/* A new empty file in the temporary directory, for one captured stream. */
inline std::string capture_file() {
  std::string name = testing::TempDir() + "hm2vorn_run_XXXXXX";
  int fd = mkstemp(&name[0]);
  if (fd >= 0) close(fd);
  return name;
}

/* Runs `command` (shell words, already quoted) in directory dir, with
 * `input` as its standard input (empty: none). */
inline RunResult run_command(const std::string &dir, const std::string &command,
                             const std::string &input = "") {
  /* the streams are kept outside dir, which may be read-only */
  std::string in = "/dev/null", out = capture_file(), err = capture_file();
  if (!input.empty()) {
    in = capture_file();
    std::ofstream(in, std::ios::binary) << input;
  }
  std::string cmd = "cd '" + dir + "' && (" + command + ") <'" + in + "' >'" + out +
                    "' 2>'" + err + "'";
  int raw = std::system(cmd.c_str());
  RunResult r;
  r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  r.out = read_file(out);
  r.err = read_file(err);
  std::remove(out.c_str());
  std::remove(err.c_str());
  if (!input.empty()) std::remove(in.c_str());
  return r;
}

/* Runs build/bin/<program> with args in directory dir, input as above. */
inline RunResult run_tool(const std::string &dir, const std::string &program,
                          const std::string &args, const std::string &input = "") {
  return run_command(
      dir, "'" + std::string(HM2VORN_BIN_DIR) + "/" + program + "' " + args, input);
}

using testutil::in_ci;

} // namespace tooltest

#endif /* TESTS_TOOLS_TOOL_TEST_UTIL_H */
