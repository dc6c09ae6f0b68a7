// argv_test_util.h: a command line as the framework's parsers take it, built
// from words: a null-terminated array of writable C strings.
// SPDX-License-Identifier: MIT
#ifndef TESTS_VORNPACK_ARGV_TEST_UTIL_H
#define TESTS_VORNPACK_ARGV_TEST_UTIL_H

#include <string>
#include <utility>
#include <vector>

namespace argvtest {

struct Argv {
  std::vector<std::string> words;
  std::vector<char *> argv;

  explicit Argv(std::vector<std::string> w) : words(std::move(w)) {
    for (std::string &s : words)
      argv.push_back(&s[0]);
    argv.push_back(nullptr);
  }
  Argv(const Argv &) = delete;
  Argv &operator=(const Argv &) = delete;
  char **data() { return argv.data(); }
  int count() const { return static_cast<int>(words.size()); }
};

} // namespace argvtest

#endif // TESTS_VORNPACK_ARGV_TEST_UTIL_H
