/*
 * install_test.cpp: "cmake --install" of this build into a scratch prefix,
 * then another project that finds the data library with find_package and
 * links a small program against it.
 * SPDX-License-Identifier: MIT
 */
#include "tests/tools/tool_test_util.h"

#include <gtest/gtest.h>

#include <dirent.h>

#include <fstream>
#include <string>
#include <vector>

namespace {

/* Objects built with the sanitizers need them in the program that links them. */
#if defined(__SANITIZE_ADDRESS__)
const char *const kSanitizeFlags = "-fsanitize=address,undefined";
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
const char *const kSanitizeFlags = "-fsanitize=address,undefined";
#else
const char *const kSanitizeFlags = "";
#endif
#else
const char *const kSanitizeFlags = "";
#endif

const char *const kProject = R"(cmake_minimum_required(VERSION 3.18)
project(oxapack_user CXX)
find_package(oxapack 1.0 REQUIRED)
add_executable(user user.cpp)
target_link_libraries(user PRIVATE oxapack::oxapack)
)";

/* Writes a compressed image (zlib must be linked too), reads it back, and
 * reorders a small array with the raster functions. */
const char *const kProgram = R"(#include "oxapack/oxaio.h"
#include "oxapack/raster.h"
#include <cstdio>
#include <cstdlib>
int main(int argc, char **argv) {
  if (argc < 2) return 2;
  int err = 0, status = 0;
  int s = oxa_open_data_file(argv[1], "new", &err, &status);
  long dim[3] = {2, 3, 2};
  float data[6] = {1, 2, 3, 4, 5, 6};
  oxa_set_datacompression(DCompressionGzip);
  oxa_write_data(s, 1, 1, dim, data, MFloat, &err, &status);
  oxa_close_data_file(s, &err, &status);
  s = oxa_open_data_file(argv[1], "read", &err, &status);
  long *pdim = nullptr;
  void *back = nullptr;
  size_t size = 0;
  oxa_read_data(s, 1, 1, &pdim, &size, &back, MFloat, &err, &status);
  if (status != 0) return 1;
  float flipped[6];
  raster_normalization(flipped, back, dim, 2, sizeof(float), &err);
  std::printf("%s %g %g\n", oxa_datatype2string(DTypeFloatValue),
              static_cast<float *>(back)[5], flipped[0]);
  free(back);
  free(pdim);
  oxa_close_data_file(s, &err, &status);
  return 0;
}
)";

void write_text(const std::string &name, const char *text) {
  std::ofstream(name) << text;
}

/* Every file below dir, as paths relative to it. */
void list_files(const std::string &dir, const std::string &rel,
                std::vector<std::string> *out) {
  DIR *d = opendir(dir.c_str());
  if (!d) return;
  while (struct dirent *e = readdir(d)) {
    std::string n = e->d_name;
    if (n == "." || n == "..") continue;
    std::string path = dir + "/" + n, name = rel.empty() ? n : rel + "/" + n;
    if (e->d_type == DT_DIR)
      list_files(path, name, out);
    else
      out->push_back(name);
  }
  closedir(d);
}

bool ends_with(const std::string &text, const std::string &end) {
  return text.size() >= end.size() &&
         text.compare(text.size() - end.size(), end.size(), end) == 0;
}

bool has(const std::vector<std::string> &files, const std::string &name) {
  for (const std::string &f : files)
    if (f == name) return true;
  return false;
}

TEST(Install, AnotherProjectLinksTheDataLibrary) {
  tooltest::ScratchDir dir;
  const std::string cmake = HM2VORN_CMAKE_COMMAND;
  std::string prefix = dir.path("prefix");
  tooltest::RunResult r = tooltest::run_command(
      dir.dir(),
      "'" + cmake + "' --install '" HM2VORN_BUILD_DIR "' --prefix '" + prefix + "'");
  ASSERT_EQ(r.status, 0) << r.out << r.err;

  std::vector<std::string> files;
  list_files(prefix, "", &files);
  for (const char *name :
       {"bin/hm2vorn", "bin/oxainfo", "bin/oxa2png", "share/man/man1/hm2vorn.1",
        "share/man/man1/oxainfo.1", "share/man/man1/oxa2png.1", "include/oxapack/oxaio.h",
        "include/oxapack/raster.h", "include/vornpack/VornError.h"})
    EXPECT_TRUE(has(files, name)) << name;
  bool config = false, oxapack = false, vornpack = false;
  for (const std::string &f : files) {
    EXPECT_EQ(f.find("_int.h"), std::string::npos) << "private header installed: " << f;
    config |= ends_with(f, "/cmake/oxapack/oxapackConfig.cmake");
    oxapack |= ends_with(f, "/liboxapack.a");
    vornpack |= ends_with(f, "/libvornpack.a");
  }
  EXPECT_TRUE(config && oxapack && vornpack);

  std::string src = dir.path("user");
  ASSERT_EQ(tooltest::run_command(dir.dir(), "mkdir user").status, 0);
  write_text(src + "/CMakeLists.txt", kProject);
  write_text(src + "/user.cpp", kProgram);
  std::string flags = kSanitizeFlags;
  r = tooltest::run_command(
      dir.dir(), "'" + cmake + "' -S user -B user/build -DCMAKE_PREFIX_PATH='" + prefix +
                     "' -DCMAKE_CXX_COMPILER='" HM2VORN_CXX_COMPILER
                     "' -DCMAKE_CXX_FLAGS='" +
                     flags + "' -DCMAKE_EXE_LINKER_FLAGS='" + flags + "' && '" + cmake +
                     "' --build user/build");
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  r = tooltest::run_command(dir.dir(), "user/build/user image.oxa");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "FloatValue 6 3\n");

  // The installed programs run on what the program wrote.
  r = tooltest::run_command(dir.dir(), "prefix/bin/oxainfo -t image.oxa");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out.find("image.oxa\t1\t1\t3x2\tFloatValue\t"), 0u) << r.out;
}

} // namespace
