/*
 * test_util.h: what the tests that touch files share: a fresh scratch
 * directory, removed with everything in it afterwards, whole-file reads,
 * and the folder of real BSL data sets beside the repository.
 * SPDX-License-Identifier: MIT
 */
#ifndef TESTS_TEST_UTIL_H
#define TESTS_TEST_UTIL_H

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace testutil {

class ScratchDir {
public:
  ScratchDir() {
    std::string templ = testing::TempDir() + "hm2vorn_test_XXXXXX";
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

/* Real bytes a file takes on disk (0 when it is not there). */
inline uint64_t allocated_bytes(const std::string &name) {
  struct stat st;
  return stat(name.c_str(), &st) == 0 ? static_cast<uint64_t>(st.st_blocks) * 512 : 0;
}

/* Bytes free for this user in the file system of dir. */
inline uint64_t free_bytes(const std::string &dir) {
  struct statvfs vfs;
  if (statvfs(dir.c_str(), &vfs) != 0) return 0;
  return static_cast<uint64_t>(vfs.f_bavail) * vfs.f_frsize;
}

/* n values first, first + 1, ... */
inline std::vector<float> counting(size_t n, float first = 1.0f) {
  std::vector<float> v(n);
  for (size_t i = 0; i < n; i++)
    v[i] = first + static_cast<float>(i);
  return v;
}

/* Under CI every optional input must be there. */
inline bool in_ci() {
  const char *ci = std::getenv("CI");
  return ci && std::string(ci) == "true";
}

/* The folder of the real BSL data sets beside the repository, or "". */
inline std::string samples_dir() {
  std::string dir = HM2VORN_SOURCE_DIR "/../shared/samples/bsl";
  return file_exists(dir) ? dir : "";
}

/* The real BSL sets of the samples folder and the byte order of their data,
 * as SOURCES.md gives it: 1 little-endian, 2 big-endian (BOrderLowByteFirst
 * and BOrderHighByteFirst of the data library). */
struct SampleSet {
  const char *header;
  int byte_order;
};
inline const std::vector<SampleSet> &sample_sets() {
  static const std::vector<SampleSet> sets = {
      {"C00000.SAD", 2}, {"S16000.SIV", 2}, {"B00000.APS", 1},
      {"a05000.619", 1}, {"X25000.L2D", 1},
  };
  return sets;
}

} // namespace testutil

/* Declares `dir`, the folder of the real BSL data sets; without it the test
 * is skipped, or fails under CI. */
#define REQUIRE_SAMPLES(dir)                                                             \
  const std::string dir = testutil::samples_dir();                                       \
  if (dir.empty()) {                                                                     \
    if (testutil::in_ci()) FAIL() << "sample folder ../shared/samples/bsl missing";      \
    GTEST_SKIP()                                                                         \
        << "sample folder ../shared/samples/bsl beside the repository is absent";        \
  }

#endif
