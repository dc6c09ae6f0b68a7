/*
 * tool_test_util.h: helpers of the tests that run the built programs: a
 * scratch directory per test and a runner that captures the exit status,
 * the standard output and the standard error stream.
 */
#ifndef TESTS_TOOLS_TOOL_TEST_UTIL_H
#define TESTS_TOOLS_TOOL_TEST_UTIL_H

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

namespace tooltest {

/* A fresh scratch directory, removed with everything in it afterwards. */
class ScratchDir {
public:
  ScratchDir() {
    std::string templ = testing::TempDir() + "tooltest_XXXXXX";
    const char *d = mkdtemp(&templ[0]);
    dir_ = d ? d : "";
  }
  ~ScratchDir() {
    if (dir_.empty()) return;
    std::string cmd = "rm -rf '" + dir_ + "'";
    if (std::system(cmd.c_str()) != 0)
      std::fprintf(stderr, "cannot remove %s\n", dir_.c_str());
  }
  ScratchDir(const ScratchDir &) = delete;
  ScratchDir &operator=(const ScratchDir &) = delete;
  const std::string &dir() const { return dir_; }
  std::string path(const std::string &name) const { return dir_ + "/" + name; }

private:
  std::string dir_;
};

inline std::string read_file(const std::string &name) {
  std::ifstream in(name, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

inline bool file_exists(const std::string &name) {
  return access(name.c_str(), F_OK) == 0;
}

struct RunResult {
  int status;
  std::string out, err;
};

/* Runs `command` (shell words, already quoted) in directory dir. */
inline RunResult run_command(const std::string &dir, const std::string &command) {
  std::string out = dir + "/.run.out", err = dir + "/.run.err";
  std::string cmd =
      "cd '" + dir + "' && (" + command + ") </dev/null >'" + out + "' 2>'" + err + "'";
  int raw = std::system(cmd.c_str());
  RunResult r;
  r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  r.out = read_file(out);
  r.err = read_file(err);
  std::remove(out.c_str());
  std::remove(err.c_str());
  return r;
}

/* Runs build/bin/<program> with args in directory dir. */
inline RunResult run_tool(const std::string &dir, const std::string &program,
                          const std::string &args) {
  return run_command(dir,
                     "'" + std::string(HM2VORN_BIN_DIR) + "/" + program + "' " + args);
}

/* The folder of real BSL data sets beside the repository, or "". */
inline std::string samples_dir() {
  std::string dir = HM2VORN_SOURCE_DIR "/../shared/samples/bsl";
  return file_exists(dir) ? dir : "";
}

/* Under CI every optional input must be there. */
inline bool in_ci() {
  const char *ci = std::getenv("CI");
  return ci && std::string(ci) == "true";
}

} // namespace tooltest

#endif /* TESTS_TOOLS_TOOL_TEST_UTIL_H */
