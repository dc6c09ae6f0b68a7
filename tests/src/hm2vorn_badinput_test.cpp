/*
 * hm2vorn_badinput_test.cpp: build/bin/hm2vorn on bad input and faults,
 * one row per case: the set as written, what is done to it, the arguments,
 * and the text the error report must hold (the file, key or argument at
 * fault).  Every run is bounded in time and must end with one of the
 * program's own non-zero statuses, without a crash or a sanitizer report,
 * and every output image completed before the failure must read back with
 * its frame.
 * SPDX-License-Identifier: MIT
 */
#include "tests/src/convert_test_util.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <string>

namespace {

using namespace converttest;

/* ---- What is done to a set --------------------------------------------------- */

void put_file(const std::string &name, const std::string &bytes) {
  FILE *f = std::fopen(name.c_str(), "wb");
  ASSERT_NE(f, nullptr) << name;
  std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
}

/* The header file with `lines` in place of its lines from the third on. */
std::function<void(const ScratchDir &)> memories(const std::string &lines) {
  return [lines](const ScratchDir &d) {
    put_file(d.path("A00000.BSL"), "title\nsubtitle\n" + lines);
  };
}

/* What a file of the set is replaced by: nothing a data file may be. */
enum class Special { Directory, Fifo, DevZero };

/* File `name` of the scratch directory (one of the set's, or one that does
 * not exist yet) replaced by a directory, a FIFO or a link to /dev/zero. */
std::function<void(const ScratchDir &)> replaced_by(const char *name, Special kind) {
  return [=](const ScratchDir &d) {
    const std::string path = d.path(name);
    std::remove(path.c_str());
    switch (kind) {
    case Special::Directory:
      ASSERT_EQ(mkdir(path.c_str(), 0755), 0);
      break;
    case Special::Fifo:
      ASSERT_EQ(mkfifo(path.c_str(), 0644), 0);
      break;
    case Special::DevZero:
      ASSERT_EQ(symlink("/dev/zero", path.c_str()), 0);
      break;
    }
  };
}

/* An OXA copy of the set (its frames as images 1 .. 3) in in.oxa, or with
 * -cmpr gzip in inz.oxa. */
void make_oxa_input(const ScratchDir &d, const char *options, const char *name) {
  RunResult r = hm2vorn(d, std::string(options) + " A00000.BSL " + name + " 2 3 2");
  ASSERT_EQ(r.status, 0) << r.out << r.err;
}

/* The bytes of in.oxa changed by `edit`. */
std::function<void(const ScratchDir &)>
oxa_input(const char *options, const char *name,
          std::function<void(std::string &)> edit) {
  return [=](const ScratchDir &d) {
    make_oxa_input(d, options, name);
    std::string bytes = tooltest::read_file(d.path(name));
    edit(bytes);
    put_file(d.path(name), bytes);
  };
}

/* The value of `key` in the first header replaced by `value`, padded to the
 * same length so that the layout of the file stays. */
std::function<void(std::string &)> first_value(const char *key, std::string value) {
  return [=](std::string &bytes) {
    size_t at = bytes.find(std::string("\n") + key + " = ");
    ASSERT_NE(at, std::string::npos) << key;
    at += std::strlen(key) + 4;
    size_t end = bytes.find(" ;", at);
    ASSERT_LE(value.size(), end - at + 30) << key;
    std::string padded = value;
    if (padded.size() < end - at) padded.resize(end - at, ' ');
    bytes.replace(at, end - at, padded);
  };
}

/* Byte position of the first binary section: after the header that ends
 * with "}" and a line feed. */
size_t first_binary(const std::string &bytes) {
  size_t end = bytes.find("}\n");
  return end == std::string::npos ? 0 : end + 2;
}

/* ---- Inputs left as they were ----------------------------------------------- */

/* What a name of the scratch directory is: a regular file by its size and
 * an FNV-1a checksum of its bytes, a link by its target, anything else by
 * its kind (a FIFO is never opened). */
std::string fingerprint(const std::string &path) {
  struct stat st;
  if (lstat(path.c_str(), &st) != 0) return "missing";
  if (S_ISLNK(st.st_mode)) {
    char target[4096];
    ssize_t n = readlink(path.c_str(), target, sizeof target - 1);
    return "link to " + std::string(target, n > 0 ? static_cast<size_t>(n) : 0);
  }
  if (S_ISDIR(st.st_mode)) return "directory";
  if (!S_ISREG(st.st_mode)) return "special file";
  uint64_t hash = 14695981039346656037ull;
  for (unsigned char c : tooltest::read_file(path))
    hash = (hash ^ c) * 1099511628211ull;
  return std::to_string(st.st_size) + " bytes, checksum " + std::to_string(hash);
}

/* Every name of the scratch directory with its fingerprint: the inputs of
 * a row (header, memories, OXA inputs, answers) and the output. */
std::map<std::string, std::string> fingerprints_of(const ScratchDir &d) {
  std::map<std::string, std::string> files;
  DIR *dir = opendir(d.dir().c_str());
  while (const dirent *e = dir ? readdir(dir) : nullptr) {
    std::string name = e->d_name;
    if (name != "." && name != "..") files[name] = fingerprint(d.path(name));
  }
  if (dir) closedir(dir);
  return files;
}

std::string nested(int depth) {
  return std::string(depth, '(') + "1" + std::string(depth, ')');
}

struct BadCase {
  const char *what;
  std::function<void(const ScratchDir &)> prepare;
  std::string args;
  const char *named; /* what the error report must name */
  long intact;       /* output images that must have been completed */
};

const std::string kSet = "A00000.BSL out.oxa";
const std::string kIndicatorTail =
    "       0       0       0       0       0       0       0\n";

TEST(Hm2vornBadInput, EveryCaseFailsCleanlyNamingTheFault) {
  const std::string long_name(10000, 'n');
  const BadCase cases[] = {
      /* BSL header files */
      {"header of the title line only",
       [](const ScratchDir &d) { put_file(d.path("A00000.BSL"), "title\n"); }, kSet,
       "A00000.BSL", 0},
      {"header without any memory", memories(""), kSet, "no memory", 0},
      {"non-numeric indicator numbers",
       memories("       4     abc       3" + kIndicatorTail + "A00001.BSL\n"), kSet,
       "A00000.BSL, line 3", 0},
      {"negative indicator numbers",
       memories("      -4       3       3" + kIndicatorTail + "A00001.BSL\n"), kSet,
       "A00000.BSL, line 3", 0},
      {"nine indicator numbers",
       memories(
           "       4       3       3       0       0       0       0       0       0\n"
           "A00001.BSL\n"),
       kSet, "A00000.BSL, line 3", 0},
      {"absurd dimensions",
       memories("2000000000 2000000000 3" + kIndicatorTail + "A00001.BSL\n"), kSet,
       "too large", 0},
      {"absurd frame count",
       memories("       4       3 2000000000" + kIndicatorTail + "A00001.BSL\n"), kSet,
       "A00001.BSL", 0},
      {"frame count in the memory's data type overflowing",
       memories("       4       3 99999999999999999999999" + kIndicatorTail +
                "A00001.BSL\n"),
       kSet, "A00000.BSL, line 3", 0},
      {"binary file in place of the header",
       [](const ScratchDir &d) {
         std::string junk;
         for (int i = 0; i < 4096; i++)
           junk += static_cast<char>((i * 7919) & 0xff);
         put_file(d.path("A00000.BSL"), junk);
       },
       kSet, "A00000.BSL", 0},
      {"memory file shorter than its frames",
       [](const ScratchDir &d) {
         ASSERT_EQ(truncate(d.path("A00001.BSL").c_str(), (12 + 5) * 4), 0);
       },
       kSet, "A00001.BSL", 1},
      {"missing memory file",
       [](const ScratchDir &d) { std::remove(d.path("A00001.BSL").c_str()); }, kSet,
       "A00001.BSL", 0},
      {"memory file that is a directory", replaced_by("A00001.BSL", Special::Directory),
       kSet, "A00001.BSL", 0},
      {"memory file that is a FIFO", replaced_by("A00001.BSL", Special::Fifo), kSet,
       "A00001.BSL", 0},
      {"memory file that is /dev/zero", replaced_by("A00001.BSL", Special::DevZero), kSet,
       "A00001.BSL", 0},
      {"header file that is a FIFO", replaced_by("A00000.BSL", Special::Fifo), kSet,
       "A00000.BSL", 0},
      {"missing scaler memory file",
       [](const ScratchDir &d) { std::remove(d.path("A00002.BSL").c_str()); }, kSet,
       "scaler memory 2: file A00002.BSL not found; give 0 as scaler memory to convert "
       "without it",
       0},
      {"missing timing memory file",
       [](const ScratchDir &d) { std::remove(d.path("A00003.BSL").c_str()); }, kSet,
       "timing memory 3: file A00003.BSL not found; give 0 as timing memory to convert "
       "without it",
       0},
      {"missing input header", [](const ScratchDir &) {}, "B00000.BSL out.oxa",
       "B00000.BSL: no such file", 0},
      /* frames asked for that the set does not hold */
      {"frames wholly outside the set", [](const ScratchDir &) {},
       "A00000.BSL,5,9 out.oxa",
       "A00000.BSL: no frame of memory 1 in the range asked for", 0},
      {"first frame beyond the set", [](const ScratchDir &) {},
       "-i1fst 7 A00000.BSL out.oxa", "no frame of memory 1", 0},
      {"every set of a pattern missing", [](const ScratchDir &) {},
       "'A%%000.BSL,5,6' 'o%%.oxa'", "A05000.BSL: no such file", 0},
      {"sets of several frames into one file", [](const ScratchDir &) {},
       "'A%%000.BSL,0,0' out.oxa",
       "A00000.BSL holds frames 1 to 3, but one output file (out.oxa) takes one image of "
       "each set",
       0},
      /* OXA input files */
      {"OXA input truncated in its header",
       oxa_input("", "in.oxa", [](std::string &b) { b.resize(300); }), "in.oxa out.oxa",
       "in.oxa", 0},
      {"OXA input truncated in its second binary section",
       oxa_input("", "in.oxa",
                 [](std::string &b) {
                   size_t second = b.find("{", first_binary(b));
                   b.resize(first_binary(b.substr(second)) + second + 10);
                 }),
       "in.oxa out.oxa", "in.oxa", 1},
      {"OXA input truncated in its gzip stream",
       oxa_input("-cmpr gzip -odim 64 64 -odum 0", "inz.oxa",
                 [](std::string &b) { b.resize(first_binary(b) + 20); }),
       "inz.oxa out.oxa", "inz.oxa", 0},
      {"OXA input with a corrupt gzip stream",
       oxa_input("-cmpr gzip -odim 64 64 -odum 0", "inz.oxa",
                 [](std::string &b) {
                   for (size_t i = first_binary(b) + 12; i < first_binary(b) + 40; i++)
                     b[i] = static_cast<char>(b[i] ^ 0x5a);
                 }),
       "inz.oxa out.oxa", "inz.oxa", 0},
      {"OXA input whose dimensions overflow in their product",
       oxa_input("", "in.oxa",
                 [](std::string &b) {
                   first_value("Dim_1", "4294967296")(b);
                   first_value("Dim_2", "4294967297")(b);
                 }),
       "in.oxa out.oxa", "in.oxa", 0},
      {"OXA input whose header has no end marker",
       oxa_input("", "in.oxa",
                 [](std::string &b) {
                   size_t end = b.find("}\n");
                   b[end] = ' ';
                   b.resize(end + 1);
                 }),
       "in.oxa out.oxa", "in.oxa", 0},
      {"empty OXA input", [](const ScratchDir &d) { put_file(d.path("in.oxa"), ""); },
       "in.oxa out.oxa", "in.oxa", 0},
      {"OXA input whose first binary size runs past its end",
       oxa_input("", "in.oxa", first_value("OXA_BinarySize", "99999999")),
       "in.oxa out.oxa", "in.oxa: nothing from byte", 0},
      /* Output */
      {"output directory that does not exist", [](const ScratchDir &) {},
       "A00000.BSL nodir/out.oxa",
       "nodir/out.oxa: No such file or directory (its directory does not exist)", 0},
      {"output file that cannot be written", [](const ScratchDir &) {},
       "A00000.BSL /proc/hm2vorn_out.oxa", "/proc/hm2vorn_out.oxa: ", 0},
      {"output that is a directory", replaced_by("out.oxa", Special::Directory), kSet,
       "out.oxa: Is a directory", 0},
      {"output image that already exists",
       [](const ScratchDir &d) {
         ASSERT_EQ(hm2vorn(d, "A00000.BSL,1,1 out.oxa").status, 0);
       },
       kSet,
       "out.oxa, image 1, memory 1: the image exists already; give -omod n to write a "
       "new file in place of this one, or -omod a to write into it",
       0},
      {"output whose last image is incomplete",
       [](const ScratchDir &d) {
         ASSERT_EQ(hm2vorn(d, "A00000.BSL,1,2 out.oxa").status, 0);
         ASSERT_EQ(truncate(d.path("out.oxa").c_str(), 8704 + 8192 + 100), 0);
       },
       "A00000.BSL,3,3 out.oxa", "image 2 is incomplete", 0},
      {"file size limit during the run", [](const ScratchDir &) {},
       "bash -c \"ulimit -f 24; exec '" + std::string(HM2VORN_BIN_DIR) +
           "/hm2vorn' A00000.BSL out.oxa\"",
       "File too large", 2},
      {"disk full during the run", [](const ScratchDir &) {},
       "bash -c \"trap '' XFSZ; ulimit -f 24; exec '" + std::string(HM2VORN_BIN_DIR) +
           "/hm2vorn' A00000.BSL out.oxa\"",
       "out.oxa", 2},
      /* Open modes that would create or truncate an input */
      {"input opened with mode n", [](const ScratchDir &) {},
       "-i1mod n A00000.BSL out.oxa", "-i1mod n", 0},
      {"input opened with mode n+fp", [](const ScratchDir &) {},
       "-i1mod n+fp A00000.BSL out.oxa", "-i1mod n+fp", 0},
      {"scaler memory opened with mode n+ip", [](const ScratchDir &) {},
       "-i2mod n+ip A00000.BSL out.oxa", "-i2mod n+ip", 0},
      {"OXA input opened with mode n", oxa_input("", "in.oxa", [](std::string &) {}),
       "-i1mod n in.oxa out.oxa", "-i1mod n", 0},
      /* Arguments and option texts */
      {"factor that makes every pixel infinite", [](const ScratchDir &) {},
       "-ofac 1e400 A00000.BSL out.oxa", "-ofac 1e400", 0},
      {"constant that makes every pixel infinite", [](const ScratchDir &) {},
       "-i1con -1e39 A00000.BSL out.oxa", "-i1con -1e39", 0},
      {"minimum header size beyond 64 MiB", [](const ScratchDir &) {},
       "-mhs 2000000000 A00000.BSL out.oxa", "-mhs 2000000000", 0},
      {"byte order that is no number", [](const ScratchDir &) {},
       "A00000.BSL out.oxa 2 3 high", "high", 0},
      {"byte order neither 1 nor 2", [](const ScratchDir &) {},
       "A00000.BSL out.oxa 2 3 9", "byte order 9: give 1 (LowByteFirst) or 2", 0},
      {"words after the positional arguments", [](const ScratchDir &) {},
       "A00000.BSL out.oxa 2 3 2 -cmpr gzip",
       "words after the last positional argument: -cmpr gzip", 0},
      {"option among the positional arguments", [](const ScratchDir &) {},
       "A00000.BSL -cmpr gzip", "option among the positional arguments: -cmpr gzip", 0},
      {"data type that cannot be written", [](const ScratchDir &) {},
       "-type UnsignedByte A00000.BSL out.oxa", "-type UnsignedByte", 0},
      {"unknown compression", [](const ScratchDir &) {}, "-cmpr zip A00000.BSL out.oxa",
       "-cmpr zip", 0},
      {"byte order option neither 1 nor 2", [](const ScratchDir &) {},
       "-bibo 3 A00000.BSL out.oxa", "-bibo 3", 0},
      {"memory number that is no number", [](const ScratchDir &) {},
       "A00000.BSL out.oxa x2", "x2", 0},
      {"unknown option", [](const ScratchDir &) {}, "-i1xyz 3 A00000.BSL out.oxa",
       "-i1xyz", 0},
      {"unbalanced bracket in an option value", [](const ScratchDir &) {},
       "-i1fac '(1+2' A00000.BSL out.oxa", "(1+2", 0},
      {"stray bracket after a header key reference", [](const ScratchDir &) {},
       "-i1con '2*[Dim_1]]' A00000.BSL out.oxa", "2*4]", 0},
      /* one command-line word holds at most 128 KiB: 60,000 levels; a
       * dialogue answer at most 1023 characters; the expression readers'
       * own tests go to 100,000 */
      {"60,000 nested parentheses", [](const ScratchDir &) {},
       "A00000.BSL out.oxa '" + nested(60000) + "'", "((((((((((", 0},
      {"100,000 nested parentheses as a dialogue answer",
       [](const ScratchDir &d) {
         put_file(d.path("answers.txt"), "A00000.BSL\nout.oxa\n" + nested(100000) + "\n");
       },
       "bash -c \"exec '" + std::string(HM2VORN_BIN_DIR) + "/hm2vorn' +p < answers.txt\"",
       "answer longer than", 0},
      {"option value of 120,001 characters", [](const ScratchDir &) {},
       "-i1fac '" + nested(60000) + "' A00000.BSL out.oxa", "-i1fac ((((", 0},
      {"10,000-character input name", [](const ScratchDir &) {}, long_name + " out.oxa",
       "nnnnnnnnnn", 0},
      {"10,000-character option value", [](const ScratchDir &) {},
       "-onam " + long_name + " A00000.BSL", "-onam", 0},
  };
  for (const BadCase &c : cases) {
    SCOPED_TRACE(c.what);
    ScratchDir dir;
    SetLayout layout;
    write_set(dir.path("A00000.BSL"), layout);
    ASSERT_NO_FATAL_FAILURE(c.prepare(dir));
    const std::map<std::string, std::string> before = fingerprints_of(dir);
    const bool shell = c.args.rfind("bash ", 0) == 0;
    RunResult r = tooltest::run_command(
        dir.dir(), "timeout -s KILL 60 " + (shell ? c.args
                                                  : "'" + std::string(HM2VORN_BIN_DIR) +
                                                        "/hm2vorn' " + c.args));
    EXPECT_TRUE(ended_cleanly(r));
    EXPECT_NE(r.status, 0) << r.out;
    EXPECT_NE(r.err.find(c.named), std::string::npos)
        << "the report does not name \"" << c.named << "\":\n"
        << r.err.substr(0, 2000);
    EXPECT_GE(images_completed(r.out, "out.oxa", r.status), c.intact) << r.out;
    expect_completed_images_intact(dir, "out.oxa", r, layout);
    /* nothing else changed: the inputs as they were, no file left that the
     * run made, but the output that holds the images it completed */
    std::map<std::string, std::string> after = fingerprints_of(dir);
    std::map<std::string, std::string> expected = before;
    if (images_completed(r.out, "out.oxa", r.status) > 0) {
      after.erase("out.oxa");
      expected.erase("out.oxa");
    }
    EXPECT_EQ(after, expected) << "an input changed, or the run left or removed a file";
  }
}

/* A byte order that is wrong for the data is no failure: the values are
 * read as the bytes say, each one the byte-swapped float of the frame's. */
TEST(Hm2vornBadInput, WrongByteOrderReadsTheValuesAsGiven) {
  ScratchDir dir;
  SetLayout layout;
  write_set(dir.path("A00000.BSL"), layout);
  RunResult r = tooltest::run_command(
      dir.dir(), "timeout -s KILL 60 '" + std::string(HM2VORN_BIN_DIR) +
                     "/hm2vorn' A00000.BSL out.oxa 2 3 1");
  ASSERT_TRUE(ended_cleanly(r));
  ASSERT_EQ(r.status, 0) << r.err;
  OxaFile out(dir.path("out.oxa"));
  for (long n = 1; n <= layout.frames; n++) {
    long d1 = 0, d2 = 0;
    std::vector<float> v = out.data(n, &d1, &d2);
    ASSERT_EQ(v.size(), 12u);
    for (long i = 0; i < 12; i++) {
      float want = frame_value(n, i % 4, i / 4, 4);
      uint32_t u, w;
      std::memcpy(&u, &want, 4);
      u = __builtin_bswap32(u);
      std::memcpy(&w, &v[i], 4);
      float swapped;
      std::memcpy(&swapped, &u, 4);
      EXPECT_TRUE(w == u || (std::isnan(swapped) && std::isnan(v[i])))
          << "image " << n << " pixel " << i;
    }
  }
}

} // namespace
