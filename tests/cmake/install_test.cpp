/*
 * install_test.cpp: the installed package as a distribution or another
 * project meets it.  This build is installed into a scratch prefix, and a
 * second build of the other library kind (shared when this one is static,
 * static when it is shared) is configured, built and installed there the way
 * the README's "Installing" section tells a packager to.  Against each
 * install: the installed programs make and convert a BSL set; a C program
 * that includes every public header of the data library (as C99) reads an
 * image and keys of the result; it and a C++ program of the framework are
 * built once with pkg-config and once with find_package.
 * SPDX-License-Identifier: MIT
 */
#include "tests/tools/tool_test_util.h"

#include <gtest/gtest.h>

#include <dirent.h>

#include <cctype>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "hm2vorn_version.h"

namespace {

/* The name before the first "::" of a demangled symbol line ("oxaio" of
 * "0000 T oxaio::release_file(...)"), "" when it has none. */
std::string first_scope(const std::string &line) {
  const size_t colons = line.find("::");
  if (colons == std::string::npos) return "";
  size_t begin = colons;
  while (begin > 0 && (std::isalnum(static_cast<unsigned char>(line[begin - 1])) ||
                       line[begin - 1] == '_'))
    --begin;
  return line.substr(begin, colons - begin);
}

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

const std::string kCMake = HM2VORN_CMAKE_COMMAND;

/* A C program of the data library, through find_package (no C++ enabled). */
const char *const kCProject = R"(cmake_minimum_required(VERSION 3.18)
project(oxapack_c_user C)
find_package(oxapack 1.0 REQUIRED)
add_executable(cuser cuser.c)
target_link_libraries(cuser PRIVATE oxapack::oxapack)
)";

/* Opens the OXA file argv[1], reads the array of image 2 and its keys
 * HMFrame and HMFile.  all_headers.h includes every installed header of
 * the data library. */
const char *const kCProgram = R"(#include "all_headers.h"
#include <stdio.h>
#include <stdlib.h>
int main(int argc, char **argv) {
  int err = 0, status = 0;
  long *dim = NULL, frame = 0;
  size_t size = 0;
  void *data = NULL;
  const char *file = NULL;
  if (argc < 2) return 2;
  int s = oxa_open_data_file(argv[1], "read", &err, &status);
  if (status != status_success) {
    fprintf(stderr, "%s: %s\n", argv[1], oxa_data_error_name(err));
    return 1;
  }
  oxa_read_data(s, 2, 1, &dim, &size, &data, MFloat, &err, &status);
  if (status == status_success) oxa_read_header_long(s, 2, 1, "HMFrame", &frame, &err, &status);
  if (status == status_success) oxa_read_header_string(s, 2, 1, "HMFile", &file, &err, &status);
  if (status != status_success) {
    fprintf(stderr, "%s: %s\n", argv[1], oxa_data_error_name(err));
    return 1;
  }
  const float *v = (const float *)data;
  printf("%ldx%ld %g %g HMFrame=%ld HMFile=%s\n", dim[1], dim[2], v[0], v[dim[1] + 1],
         frame, file);
  free(data); /* the read handed both arrays to the caller */
  free(dim);
  oxa_close_data_file(s, &err, &status);
  return status == status_success ? 0 : 1;
}
)";
const char *const kCExpected =
    "64x48 1.002e+06 1.00206e+06 HMFrame=2 HMFile=A00000.BSL\n";

/* A C++ program of the framework and the data library, through find_package. */
const char *const kCxxProject = R"(cmake_minimum_required(VERSION 3.18)
project(oxapack_user CXX)
find_package(oxapack 1.0 REQUIRED)
add_executable(user user.cpp)
target_link_libraries(user PRIVATE oxapack::vornpack)
)";

/* Writes a compressed image (zlib must be linked too), reads it back,
 * reorders a small array with the raster functions and evaluates an
 * expression of the framework. */
const char *const kCxxProgram = R"(#include "oxapack/oxaio.h"
#include "oxapack/raster.h"
#include "vornpack/VornExpression.h"
#include <cctype>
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
  int vstatus = 0;
  double mm = doubleexpr("2_mm", &vstatus);
  std::printf("%s %g %g %g\n", oxa_datatype2string(DTypeFloatValue),
              static_cast<float *>(back)[5], flipped[0], vstatus == 0 ? mm * 1000 : -1.0);
  free(back);
  free(pdim);
  oxa_close_data_file(s, &err, &status);
  return 0;
}
)";
const char *const kCxxExpected = "FloatValue 6 3 2\n";

void write_text(const std::string &name, const std::string &text) {
  std::ofstream(name) << text;
}

/* Every file below dir, as paths relative to it. */
void list_files(const std::string &dir, const std::string &rel,
                std::vector<std::string> *out) {
  DIR *d = opendir(dir.c_str());
  // A directory that cannot be opened adds nothing to the list, so the checks for installed files
  // then fail by name.
  if (!d) return;
  while (struct dirent *e = readdir(d)) {
    std::string n = e->d_name;
    // Following "." would list the same directory without end, and ".." would leave the tree.
    if (n == "." || n == "..") continue;
    // path is what opendir needs, name what the test compares: for "man" found in rel "share" the
    // name becomes "share/man", and the recursion carries it on as the next rel.
    std::string path = dir + "/" + n, name = rel.empty() ? n : rel + "/" + n;
    if (e->d_type == DT_DIR)
      list_files(path, name, out);
    else
      out->push_back(name);
  }
  closedir(d);
}

bool ends_with(const std::string &text, const std::string &end) {
  // The length is compared first because the subtraction is unsigned and would wrap for a text
  // shorter than end.
  return text.size() >= end.size() &&
         text.compare(text.size() - end.size(), end.size(), end) == 0;
}

bool has(const std::vector<std::string> &files, const std::string &name) {
  for (const std::string &f : files)
    if (f == name) return true;
  return false;
}

/* The installed file whose path ends with end ("" when there is none). */
std::string find_file(const std::vector<std::string> &files, const std::string &end) {
  for (const std::string &f : files)
    if (ends_with(f, end)) return f;
  return "";
}

std::string quoted(const std::string &s) {
  return "'" + s + "'";
}

/* Checks what an installation of the given kind holds, then builds and
 * runs the programs against it.  flags: compiler and linker flags of the
 * programs (the sanitizers of the build installed). */
void check_install(const tooltest::ScratchDir &dir, const std::string &prefix,
                   bool shared, const std::string &flags) {
  SCOPED_TRACE(shared ? "shared install" : "static install");
  std::vector<std::string> files;
  list_files(prefix, "", &files);
  for (const char *name : {"bin/hm2vorn", "bin/oxainfo", "bin/oxa2png", "bin/bslmake",
                           "share/man/man1/hm2vorn.1", "share/man/man1/oxainfo.1",
                           "share/man/man1/oxa2png.1", "share/man/man1/bslmake.1",
                           "share/doc/hm2vorn/LICENSE", "share/doc/hm2vorn/README.md",
                           "include/oxapack/oxaio.h", "include/oxapack/oxa_export.h",
                           "include/oxapack/raster.h", "include/vornpack/VornError.h",
                           "include/vornpack/VornExport.h"})
    EXPECT_TRUE(has(files, name)) << name;
#ifdef HM2VORN_HAVE_OXA2NEXUS
  for (const char *name : {"bin/oxa2nexus", "share/man/man1/oxa2nexus.1"})
    EXPECT_TRUE(has(files, name)) << name;
#endif
  for (const std::string &f : files)
    EXPECT_EQ(f.find("_int.h"), std::string::npos) << "private header installed: " << f;
  const std::string config = find_file(files, "/cmake/oxapack/oxapackConfig.cmake");
  const std::string pc = find_file(files, "/pkgconfig/oxapack.pc");
  ASSERT_NE(config, "");
  ASSERT_NE(pc, "");
  EXPECT_NE(find_file(files, "/pkgconfig/vornpack.pc"), "");
  const std::string libdir = prefix + "/" + pc.substr(0, pc.rfind("/pkgconfig/"));
  for (const char *lib : {"liboxapack", "libvornpack"}) {
    EXPECT_EQ(tooltest::file_exists(libdir + "/" + lib + ".a"), !shared) << lib;
    EXPECT_EQ(tooltest::file_exists(libdir + "/" + lib + ".so.1"), shared) << lib;
  }
  // The manual pages carry the package version in their footers.
  EXPECT_NE(tooltest::read_file(prefix + "/share/man/man1/bslmake.1")
                .find("\"hm2vorn " HM2VORN_PACKAGE_VERSION " ("),
            std::string::npos);

  // The installed programs make a set and convert it (a shared install
  // finds its libraries without help).
  const std::string work = dir.path(shared ? "shared-work" : "static-work");
  ASSERT_EQ(tooltest::run_command(dir.dir(), "mkdir " + quoted(work)).status, 0);
  tooltest::RunResult r =
      tooltest::run_command(work, quoted(prefix + "/bin/bslmake") + " --version");
  EXPECT_EQ(r.status, 0) << r.err;
  // (the second build's revision is that of the sources now, which may be
  // newer than this build's)
  EXPECT_EQ(r.out.rfind("bslmake " HM2VORN_PACKAGE_VERSION
                        "\nhm2vorn package " HM2VORN_PACKAGE_VERSION ", source revision ",
                        0),
            0u)
      << r.out;
  r = tooltest::run_command(
      work, quoted(prefix + "/bin/bslmake") +
                " --frames 64x48x3 --scaler 8 --timing 4 --order high A00000.BSL && " +
                quoted(prefix + "/bin/hm2vorn") + " A00000.BSL a00.oxa </dev/null");
  ASSERT_EQ(r.status, 0) << r.out << r.err;

  // The C program: every public header of the data library as C99; each
  // puts its declarations between the marks that give them C linkage and
  // export them from a shared library.
  std::string all_headers;
  for (const std::string &f : files)
    if (f.rfind("include/oxapack/", 0) == 0) {
      all_headers += "#include \"" + f.substr(8) + "\"\n";
      if (f != "include/oxapack/oxa_export.h") {
        const std::string text = tooltest::read_file(prefix + "/" + f);
        EXPECT_NE(text.find("\nOXAPACK_BEGIN_DECLS\n"), std::string::npos) << f;
        EXPECT_NE(text.find("\nOXAPACK_END_DECLS\n"), std::string::npos) << f;
      }
    }
  write_text(work + "/all_headers.h", all_headers);
  write_text(work + "/cuser.c", kCProgram);
  write_text(work + "/user.cpp", kCxxProgram);

  // pkg-config: the versions, then both programs built with --cflags --libs.
  const std::string pkg_config = HM2VORN_PKG_CONFIG;
  ASSERT_NE(pkg_config, "") << "pkg-config is missing (Debian package pkgconf)";
  const std::string pc_env = "PKG_CONFIG_PATH=" + quoted(libdir + "/pkgconfig") + " ";
  r = tooltest::run_command(work, pc_env + pkg_config + " --modversion oxapack vornpack");
  EXPECT_EQ(r.out, HM2VORN_PACKAGE_VERSION "\n" HM2VORN_PACKAGE_VERSION "\n") << r.err;
  const std::string run_env = shared ? "LD_LIBRARY_PATH=" + quoted(libdir) + " " : "";
  r = tooltest::run_command(
      work,
      std::string("'" HM2VORN_C_COMPILER "' -std=c99 -pedantic -Wall -Wextra -Werror ") +
          flags + " -I. cuser.c -o cuser_pc $(" + pc_env + pkg_config +
          " --cflags --libs oxapack) && " + run_env + "./cuser_pc a00.oxa");
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_EQ(r.out, kCExpected);
  r = tooltest::run_command(
      work, std::string("'" HM2VORN_CXX_COMPILER "' -std=c++17 -Wall -Wextra -Werror ") +
                flags + " user.cpp -o user_pc $(" + pc_env + pkg_config +
                " --cflags --libs vornpack) && " + run_env + "./user_pc image_pc.oxa");
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_EQ(r.out, kCxxExpected);

  // find_package: a C project and a C++ project.
  for (const bool c : {true, false}) {
    SCOPED_TRACE(c ? "C project" : "C++ project");
    const std::string src = work + (c ? "/c-project" : "/cxx-project");
    ASSERT_EQ(tooltest::run_command(work, "mkdir " + quoted(src)).status, 0);
    write_text(src + "/CMakeLists.txt", c ? kCProject : kCxxProject);
    write_text(src + (c ? "/cuser.c" : "/user.cpp"), c ? kCProgram : kCxxProgram);
    if (c) write_text(src + "/all_headers.h", all_headers);
    const std::string lang = c ? "C" : "CXX";
    r = tooltest::run_command(
        work, quoted(kCMake) + " -S " + quoted(src) + " -B " + quoted(src + "/build") +
                  " -DCMAKE_PREFIX_PATH=" + quoted(prefix) + " -DCMAKE_" + lang +
                  "_COMPILER=" + quoted(c ? HM2VORN_C_COMPILER : HM2VORN_CXX_COMPILER) +
                  " -DCMAKE_" + lang + "_FLAGS=" + quoted(flags) +
                  " -DCMAKE_EXE_LINKER_FLAGS=" + quoted(flags) + " >/dev/null && " +
                  quoted(kCMake) + " --build " + quoted(src + "/build"));
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    r = tooltest::run_command(work, c ? src + "/build/cuser a00.oxa"
                                      : src + "/build/user image_cmake.oxa");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, c ? kCExpected : kCxxExpected);
  }

  // A shared library exports the public interface, the data library's with
  // C names, and none of the internal namespaces (only the C++ library's
  // template instances come along).
  if (shared) {
    for (const char *lib : {"liboxapack.so.1", "libvornpack.so.1"}) {
      SCOPED_TRACE(lib);
      r = tooltest::run_command(work, "nm -D --defined-only --demangle " +
                                          quoted(libdir + "/" + lib));
      ASSERT_EQ(r.status, 0) << r.err;
      std::istringstream symbols(r.out);
      size_t count = 0;
      for (std::string line; std::getline(symbols, line); ++count) {
        const std::string scope = first_scope(line);
        const bool internal = line.find("anonymous namespace") != std::string::npos ||
                              (!scope.empty() && scope != "std" && scope != "__gnu_cxx");
        EXPECT_FALSE(internal) << line;
      }
      EXPECT_GT(count, 100u);
    }
    r = tooltest::run_command(work, "nm -D --defined-only " +
                                        quoted(libdir + "/liboxapack.so.1"));
    for (const char *name :
         {" T oxa_open_data_file\n", " T oxa_read_data\n", " T num_str2double\n",
          " T raster_normalization\n", " T bsl_memory_info\n"})
      EXPECT_NE(r.out.find(name), std::string::npos) << name;
  }

  // Python's ctypes calls the shared data library by the plain names.
  if (shared && flags.empty() &&
      tooltest::run_command(work, "command -v python3").status == 0) {
    r = tooltest::run_command(
        work,
        "python3 -c \"import ctypes; lib = ctypes.CDLL('" + libdir +
            "/liboxapack.so.1'); lib.oxa_datatype2string.restype = ctypes.c_char_p; "
            "print(lib.oxa_datatype2string(9).decode(), "
            "lib.oxa_string2datatype(b'Float'))\"");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "FloatValue 9\n");
  }
}

TEST(Install, ThisBuildServesCAndCxxProgramsThroughPkgConfigAndCMake) {
  tooltest::ScratchDir dir;
  const std::string prefix = dir.path("prefix");
  tooltest::RunResult r = tooltest::run_command(
      dir.dir(),
      quoted(kCMake) + " --install '" HM2VORN_BUILD_DIR "' --prefix " + quoted(prefix));
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  check_install(dir, prefix, HM2VORN_SHARED_BUILD, kSanitizeFlags);

  // The installed programs run on what a program built against them wrote.
  const std::string image = dir.path(
      std::string(HM2VORN_SHARED_BUILD ? "shared" : "static") + "-work/image_pc.oxa");
  r = tooltest::run_command(dir.dir(),
                            quoted(prefix + "/bin/oxainfo") + " -t " + quoted(image));
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out.find(image + "\t1\t1\t3x2\tFloatValue\t"), 0u) << r.out;
}

// The packager's sequence of the README, with the other library kind: a
// configure without tests, a build, an install with --strip (build type
// None, as Debian's packaging tools give it: no optimisation to wait for).
TEST(Install, OtherLibraryKindFromThePackagersSequence) {
  tooltest::ScratchDir dir;
  const bool shared = !HM2VORN_SHARED_BUILD;
  const std::string build = dir.path("build"), prefix = dir.path("prefix");
  tooltest::RunResult r = tooltest::run_command(
      dir.dir(), quoted(kCMake) + " -S '" HM2VORN_SOURCE_DIR "' -B " + quoted(build) +
                     " -DCMAKE_BUILD_TYPE=None -DHM2VORN_TESTS=OFF -DHM2VORN_BENCH=OFF" +
                     " -DBUILD_SHARED_LIBS=" + (shared ? "ON" : "OFF") +
                     " -DCMAKE_C_COMPILER='" HM2VORN_C_COMPILER
                     "' -DCMAKE_CXX_COMPILER='" HM2VORN_CXX_COMPILER "'");
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_NE(r.out.find("hm2vorn: tests are not built: HM2VORN_TESTS=OFF"),
            std::string::npos)
      << r.out;
  r = tooltest::run_command(dir.dir(), quoted(kCMake) + " --build " + quoted(build) +
                                           " -j2 >/dev/null && " + quoted(kCMake) +
                                           " --install " + quoted(build) + " --prefix " +
                                           quoted(prefix) + " --strip >/dev/null");
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  check_install(dir, prefix, shared, "");
}

} // namespace
