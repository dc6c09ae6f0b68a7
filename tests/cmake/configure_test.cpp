/*
 * configure_test.cpp: what a plain configure of the sources builds.  Tests
 * and benchmarks are built by default only in the top-level project and
 * only when GoogleTest (Google Benchmark) is found, and the configure
 * output says which and why; asking for them with ON when the dependency
 * is missing fails; a shared build says which tests link static copies of
 * the libraries.  A missing package is played by CMake's
 * CMAKE_DISABLE_FIND_PACKAGE_<name>.  The configures run side by side.
 * SPDX-License-Identifier: MIT
 */
#include "tests/tools/tool_test_util.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

namespace {

struct Case {
  const char *name;
  const char *args;     /* after cmake -S <dir> -B <build> */
  bool subproject;      /* the sources added by another project */
  int status;           /* 0 or non-zero */
  const char *expected; /* configure output (standard output and error) holds these */
  const char *expected2;
};

const Case kCases[] = {
    {"plain", "", false, 0, "hm2vorn: tests are built (GTest found)",
     "hm2vorn: benchmarks are built (benchmark found)"},
    {"no_gtest",
     "-DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON -DCMAKE_DISABLE_FIND_PACKAGE_benchmark=ON",
     false, 0,
     "hm2vorn: tests are not built: GTest not found (Debian package libgtest-dev",
     "hm2vorn: benchmarks are not built: benchmark not found (Debian package "
     "libbenchmark-dev"},
    {"tests_on_no_gtest", "-DHM2VORN_TESTS=ON -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON",
     false, 1, "GTest", "CMAKE_DISABLE_FIND_PACKAGE_GTest"},
    {"off", "-DHM2VORN_TESTS=OFF -DHM2VORN_BENCH=OFF", false, 0,
     "hm2vorn: tests are not built: HM2VORN_TESTS=OFF",
     "hm2vorn: benchmarks are not built: HM2VORN_BENCH=OFF"},
    {"shared", "-DBUILD_SHARED_LIBS=ON", false, 0,
     "hm2vorn: shared libraries; the programs and tools link them",
     " test programs reach internals and link the static copies of the libraries"},
    {"subproject", "", true, 0, "hm2vorn: tests are not built: not the top-level project",
     "hm2vorn: benchmarks are not built: not the top-level project"},
};

TEST(Configure, TestsAndBenchmarksOnlyWhereAskedForOrFound) {
  tooltest::ScratchDir dir;
  std::string script;
  for (const Case &c : kCases) {
    std::string source = HM2VORN_SOURCE_DIR;
    if (c.subproject) {
      source = dir.path(std::string(c.name) + "-src");
      ASSERT_EQ(tooltest::run_command(dir.dir(), "mkdir '" + source + "'").status, 0);
      std::ofstream(source + "/CMakeLists.txt")
          << "cmake_minimum_required(VERSION 3.18)\nproject(user C CXX)\n"
             "add_subdirectory(\"" HM2VORN_SOURCE_DIR "\" hm2vorn)\n";
    }
    const std::string log = dir.path(std::string(c.name) + ".log");
    script += "('" HM2VORN_CMAKE_COMMAND "' -S '" + source + "' -B '" + dir.path(c.name) +
              "' " + c.args + " >'" + log + "' 2>&1; echo $? >'" + log + ".status') & ";
  }
  tooltest::RunResult r = tooltest::run_command(dir.dir(), script + "wait");
  ASSERT_EQ(r.status, 0) << r.err;
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.name);
    const std::string log = tooltest::read_file(dir.path(std::string(c.name) + ".log"));
    const int status =
        std::stoi(tooltest::read_file(dir.path(std::string(c.name) + ".log.status")));
    EXPECT_EQ(status != 0, c.status != 0) << log;
    EXPECT_NE(log.find(c.expected), std::string::npos) << log;
    EXPECT_NE(log.find(c.expected2), std::string::npos) << log;
  }
}

} // namespace
