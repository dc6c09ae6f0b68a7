/*
 * filename_test.cpp: tests of file name patterns, parameters, substitution
 * and full names.
 * SPDX-License-Identifier: MIT
 */
#include "oxapack/filename.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Runs the file name functions over tables of inputs and expected texts, then checks full names
// against real directories. Functions that take a buffer, its size and one text go through
// check_table; the others have a loop of their own, and a null expectation stands for a refused
// input. Tests that substitute variables use a fixture that sets them, while tests that resolve
// names work in a temporary directory, because relative names depend on the working directory of
// the whole process. One of them forks, so that dropped privileges stay in the child.
const char *const kNone = nullptr; /* expected failure */

typedef char *(*TextFn)(char *, size_t, const char *);

struct TextCase {
  const char *input;
  const char *expected; /* nullptr: the call fails */
  const char *what;
};

// Also checks that a successful call returns the caller's own buffer. The 'Z' filling makes a
// missing terminator show: the text would run on into the filling and differ from the expected
// one, where zeroed memory would hide it.
void check_table(const char *fname, TextFn fn, const TextCase *cases, size_t n) {
  for (size_t i = 0; i < n; i++) {
    char buf[4096];
    memset(buf, 'Z', sizeof buf);
    const char *got = fn(buf, sizeof buf, cases[i].input);
    SCOPED_TRACE(std::string(fname) + "('" + cases[i].input + "'): " + cases[i].what);
    if (!cases[i].expected) {
      // The message is evaluated only when the check fails, which means that got is not null and
      // can be printed.
      EXPECT_EQ(got, nullptr) << "got '" << got << "'";
    } else {
      // A null here ends the whole table, so later rows stay unchecked; the calling test itself
      // goes on with its next statement.
      ASSERT_NE(got, nullptr);
      EXPECT_EQ(got, buf);
      EXPECT_STREQ(got, cases[i].expected);
    }
  }
}

// Asks the user database by real user id and does not look at HOME, so the expected value for '~'
// is independent of the environment. Gives "" if there is no entry, which the caller must rule
// out.
std::string home_of_real_user() {
  struct passwd *pw = getpwuid(getuid());
  return pw && pw->pw_dir ? pw->pw_dir : "";
}

// Gives "" when getcwd fails, for instance because the directory was removed.
std::string cwd() {
  char buf[PATH_MAX];
  return getcwd(buf, sizeof buf) ? buf : "";
}

/* Environment of the substitution tests. */
class FilenameEnv : public ::testing::Test {
protected:
  // The last call matters as much as the others: a variable of that name inherited from the shell
  // would make the rows that expect a failure succeed.
  void SetUp() override {
    setenv("FNT_DIR", "/data/run", 1);
    setenv("FNT_EMPTY", "", 1);
    setenv("FNT_COMMA", "a,b", 1);
    unsetenv("FNT_UNSET_VARIABLE");
  }
  void TearDown() override {
    unsetenv("FNT_DIR");
    unsetenv("FNT_EMPTY");
    unsetenv("FNT_COMMA");
  }
};

/* A temporary directory that is removed again, with the working directory
 * of the process restored. */
class FilenameDir : public ::testing::Test {
protected:
  void SetUp() override {
    saved_cwd_ = cwd();
    ASSERT_FALSE(saved_cwd_.empty());
    std::string tmpl = std::string(P_tmpdir) + "/fnt_XXXXXX";
    // mkdtemp writes the chosen name over the X's, so it needs a writable copy with its own
    // terminator.
    std::vector<char> t(tmpl.begin(), tmpl.end());
    t.push_back('\0');
    ASSERT_NE(mkdtemp(t.data()), nullptr);
    char canon[PATH_MAX];
    // Full names come back with links resolved. If the temporary directory is itself reached
    // through a link, expected values built from the uncanonical name would not match.
    ASSERT_NE(realpath(t.data(), canon), nullptr);
    dir_ = canon;
  }
  void TearDown() override {
    // Go back first, so that the process does not stay in a directory that the next command
    // deletes.
    ASSERT_EQ(chdir(saved_cwd_.c_str()), 0);
    std::string cmd = "rm -rf '" + dir_ + "'";
    ASSERT_EQ(system(cmd.c_str()), 0);
  }
  // Creates one level only, so a parent must be made before its child. A failed assertion leaves
  // just this helper, not the test that called it.
  void make_dir(const std::string &rel) {
    ASSERT_EQ(mkdir((dir_ + "/" + rel).c_str(), 0755), 0);
  }
  void touch(const std::string &rel) {
    int fd = open((dir_ + "/" + rel).c_str(), O_CREAT | O_WRONLY, 0644);
    ASSERT_GE(fd, 0);
    close(fd);
  }
  // Turns a null result into "(none)", so tests can compare plain strings; a real full name starts
  // with '/' and cannot be mistaken for it.
  std::string full(const std::string &pattern) {
    char buf[4096];
    const char *r = filename_full(buf, sizeof buf, pattern.c_str());
    return r ? r : "(none)";
  }
  std::string saved_cwd_;
  // Canonical and without a trailing slash, hence the "/" put before each relative name.
  std::string dir_;
};

// Number 0 is the text before the first comma and parameters count from 1. An empty field is still
// a field: "a," has an empty parameter 1 but no parameter 2. Negative numbers and numbers past the
// last field give null.
TEST(Filename, Parameter) {
  struct {
    const char *pattern;
    long parno;
    const char *expected;
  } cases[] = {
      {"data_%%%.oxa,5,10", 0, "data_%%%.oxa"},
      {"data_%%%.oxa,5,10", 1, "5"},
      {"data_%%%.oxa,5,10", 2, "10"},
      {"data_%%%.oxa,5,10", 3, kNone},
      {"data_%%%.oxa,5,10", -1, kNone},
      {"in.oxa,3,7", 1, "3"},
      {"in%%%.oxa,3,7,2", 3, "2"},
      {"in.oxa,2.5", 1, "2.5"},
      {"a,", 1, ""},
      {"a,", 2, kNone},
      {",", 0, ""},
      {"", 0, ""},
      {"", 1, kNone},
      {"a,,c", 1, ""},
      {"$X,{y}", 1, "{y}"}, /* no substitution */
  };
  for (const auto &c : cases) {
    char buf[64];
    const char *got = filename_parameter(buf, sizeof buf, c.pattern, c.parno);
    SCOPED_TRACE(std::string(c.pattern) + " #" + std::to_string(c.parno));
    if (!c.expected)
      EXPECT_EQ(got, nullptr);
    else
      EXPECT_STREQ(got, c.expected);
  }
  char buf[8];
  EXPECT_EQ(filename_parameter(buf, sizeof buf, nullptr, 0), nullptr);
}

TEST_F(FilenameEnv, Subst) {
  const std::string home = home_of_real_user();
  ASSERT_FALSE(home.empty());
  struct passwd *root = getpwnam("root"); /* the root user exists everywhere */
  ASSERT_NE(root, nullptr);
  // Copied into a string because a later user lookup may overwrite the record that getpwnam
  // returned.
  const std::string root_home = root->pw_dir;
  // The table keeps only pointers from c_str(), so these strings must be named objects that live
  // as long as it does.
  const std::string home_x = home + "/x";
  const std::string root_x = root_home + "/x";
  // An unbraced name ends at '/', '$' or the end of the text, so "$FNT_DIR.oxa" looks up
  // "FNT_DIR.oxa" and fails, while "${FNT_DIR}.oxa" gives "/data/run.oxa". Unbalanced braces fail
  // the whole call.
  const TextCase cases[] = {
      {"plain/name.oxa", "plain/name.oxa", "nothing to substitute"},
      {"$FNT_DIR/x", "/data/run/x", "variable up to '/'"},
      {"${FNT_DIR}/x", "/data/run/x", "variable in braces"},
      {"${FNT_DIR}.oxa", "/data/run.oxa", "braces end the name"},
      {"$FNT_DIR$FNT_DIR", "/data/run/data/run", "variable up to '$'"},
      {"a$FNT_EMPTY/b", "a/b", "empty variable"},
      {"$FNT_COMMA", "a,b", "value copied as it is"},
      {"$FNT_UNSET_VARIABLE/x", kNone, "unset variable"},
      {"${FNT_UNSET_VARIABLE}", kNone, "unset variable in braces"},
      {"$FNT_DIR.oxa", kNone, "the name runs to the end: FNT_DIR.oxa is unset"},
      {"cost$", "cost$", "'$' at the end"},
      {"a$/b", "a$/b", "'$' before '/'"},
      {"$$", "$$", "'$' before '$'"},
      {"${}x", "$x", "empty braced name"},
      {"~/x", home_x.c_str(), "home of the real user"},
      {"~", home.c_str(), "home alone"},
      {"~root/x", root_x.c_str(), "home of a named user"},
      {"~{root}/x", root_x.c_str(), "user name in braces"},
      {"~no_such_user_fnt/x", kNone, "unknown user"},
      {"a~b", "a~b", "'~' later is literal"},
      {"x/~/y", "x/~/y", "'~' after a directory is literal"},
      {"{abc}d", "abcd", "braced text without braces"},
      {"{$FNT_DIR}", kNone, "'$' inside braces stops the name: unbalanced"},
      {"{a{b}c}d", "abcd", "nested braces dropped"},
      {"{abc", kNone, "unclosed brace"},
      {"a}b", kNone, "stray '}'"},
      {"${FNT_DIR", kNone, "unclosed brace after '$'"},
      {"$FNT_DIR}", kNone, "'}' too many after a name"},
      {"", "", "empty text"},
  };
  check_table("env_subst", env_subst, cases, sizeof cases / sizeof cases[0]);
}

// A name that opens with a brace ends where that brace closes: "{a{b}c}d" gives "abc" and leaves
// "d". In "A{B}C/x" the brace opens later, so reading goes on to the '/' and gives "ABC".
TEST(Filename, Extract) {
  struct {
    const char *text;
    const char *name; /* nullptr: fails */
    const char *rest;
  } cases[] = {
      {"HOME/x", "HOME", "/x"},
      {"{HOME}.x", "HOME", ".x"},
      {"A$B", "A", "$B"},
      {"{a{b}c}d", "abc", "d"},
      {"", "", ""},
      {"{a/b}", nullptr, "/b}"},
      {"a}b", nullptr, "b"},
      {"A{B}C/x", "ABC", "/x"},
  };
  for (const auto &c : cases) {
    char buf[64];
    const char *p = c.text;
    const char *got = env_extract(buf, sizeof buf, &p);
    SCOPED_TRACE(c.text);
    if (c.name)
      EXPECT_STREQ(got, c.name);
    else
      EXPECT_EQ(got, nullptr);
    // Checked for failing rows too: "{a/b}" stops in front of the '/', whereas the stray brace in
    // "a}b" is consumed and leaves "b".
    EXPECT_STREQ(p, c.rest);
  }
  /* a full buffer stops the reading; the cursor stays on what is left */
  char small[4];
  const char *p = "abcdef/x";
  EXPECT_STREQ(env_extract(small, sizeof small, &p), "abc");
  EXPECT_STREQ(p, "def/x");
}

// The first three functions substitute and then cut at the first comma, so "$FNT_COMMA/x" becomes
// "a,b/x" and then "a". Body and extension leave variables as written and split at the last '.',
// even one in a directory: "run.1/data" gives "run" and "1/data".
TEST_F(FilenameEnv, UnixPathNameBodyExtension) {
  const TextCase unix_cases[] = {
      {"dir\\file.oxa,3", "dir/file.oxa", "backslash and parameter"},
      {"$FNT_DIR/in.oxa,3,7", "/data/run/in.oxa", "substitution before the parameter"},
      {"$FNT_COMMA/x", "a", "a substituted ',' starts a parameter"},
      {"a}b,3", kNone, "failed substitution"},
  };
  // The row counts in these calls are written by hand; a row added to a table stays untested until
  // its count is raised.
  check_table("filename_unix", filename_unix, unix_cases, 4);
  const TextCase path_cases[] = {
      {"file.oxa", "./", "no directory"},
      {"/a/b/c.oxa", "/a/b/", "absolute"},
      {"a\\b.oxa,1", "a/", "backslash"},
      {"$FNT_DIR/x", "/data/run/", "substituted"},
      {"/x", "/", "root"},
  };
  check_table("filename_path", filename_path, path_cases, 5);
  const TextCase name_cases[] = {
      {"file.oxa", "file.oxa", "no directory"},
      {"/a/b/c.oxa,2,3", "c.oxa", "directory and parameters"},
      {"dir/", "", "directory only"},
      {"$FNT_UNSET_VARIABLE/x", kNone, "failed substitution"},
  };
  check_table("filename_name", filename_name, name_cases, 4);
  const TextCase body_cases[] = {
      {"img_%%%.oxa,1,5", "img_%%%", "pattern with parameters"},
      {"a.b.c", "a.b", "last '.'"},
      {"noext", "noext", "no '.'"},
      {"run.1/data", "run", "'.' in the directory"},
      {"$FNT_DIR/x.oxa", "$FNT_DIR/x", "no substitution"},
  };
  check_table("filename_body", filename_body, body_cases, 5);
  const TextCase ext_cases[] = {
      {"img_%%%.oxa,1,5", "oxa", "pattern with parameters"},
      {"noext", "", "no '.'"},
      {"run.1/data", "1/data", "'.' in the directory"},
      {"x.", "", "trailing '.'"},
  };
  check_table("filename_extension", filename_extension, ext_cases, 4);
  char buf[32];
  // The parameter is cut off before the split at the last separator: "a/b_c_d" gives "a/b_c" for
  // part 0 and "d" for part 1. Another part number gives null.
  EXPECT_STREQ(ext_split(buf, sizeof buf, "a/b_c_d,1", '_', 0), "a/b_c");
  EXPECT_STREQ(ext_split(buf, sizeof buf, "a/b_c_d,1", '_', 1), "d");
  EXPECT_EQ(ext_split(buf, sizeof buf, "a/b_c_d,1", '_', 2), nullptr);
}

// Digits fill the placeholders from the right, also when other text lies between them: 12 in
// "a%b%" puts 2 last and 1 first. A minus sign takes the leftmost place, so -123 in three places
// keeps "-23", and one place holds the sign alone. The LONG_MIN row matters because its magnitude
// does not fit in a long; the expected digits assume a 64-bit long.
TEST(Filename, Pattern) {
  struct {
    const char *pattern;
    long number;
    const char *expected;
  } cases[] = {
      {"frame_%%%%.dat", 7, "frame_0007.dat"},
      {"a%b%", 12, "a1b2"},
      {"%%", 1234, "34"}, /* surplus digits dropped */
      {"%%%", 0, "000"},
      {"img%%%", -5, "img-05"},
      {"img%%%", -123, "img-23"},
      {"img%", -5, "img-"},
      {"noplaceholder.oxa", 42, "noplaceholder.oxa"},
      {"in%%%.oxa,3,7,2", 3, "in003.oxa,3,7,2"},
      {"%%%%%%%%%%%%%%%%%%%%", LONG_MAX, "09223372036854775807"},
      {"%%%%%%%%%%%%%%%%%%%%", LONG_MIN, "-9223372036854775808"},
  };
  for (const auto &c : cases) {
    char buf[64];
    SCOPED_TRACE(c.pattern);
    EXPECT_STREQ(filename_pattern(buf, sizeof buf, c.pattern, c.number), c.expected);
  }
}

TEST(Filename, TextsThatDoNotFitAreRefusedNotCut) {
  char buf[4];
  // "ab0012" needs seven bytes with its terminator. The refusal also has to leave an empty string
  // behind, not a partial name.
  EXPECT_EQ(filename_pattern(buf, sizeof buf, "ab%%%%", 12), nullptr);
  EXPECT_STREQ(buf, "");
  EXPECT_STREQ(filename_pattern(buf, sizeof buf, "a%%", 12), "a12");
  EXPECT_EQ(filename_parameter(buf, sizeof buf, "abcdef,1", 0), nullptr);
  // Only the requested piece has to fit: "abcdef" was too long for the buffer, but "1" from the
  // same pattern is not.
  EXPECT_STREQ(filename_parameter(buf, sizeof buf, "abcdef,1", 1), "1");
  EXPECT_STREQ(env_subst(buf, 1, ""), "");
  EXPECT_EQ(env_subst(buf, 1, "abc"), nullptr);
  EXPECT_EQ(env_subst(buf, 0, "abc"), nullptr);
  EXPECT_EQ(env_subst(nullptr, 4, "abc"), nullptr);
  /* an input longer than FILENAME_MAXLEN characters is refused, one of that
   * length is taken whole */
  std::vector<char> big(FILENAME_MAXLEN + 200);
  // One character over the limit, while big has room to spare, so the refusal must come from the
  // length limit and not from the buffer size.
  std::string longname(FILENAME_MAXLEN + 1, 'x');
  EXPECT_EQ(filename_unix(big.data(), big.size(), longname.c_str()), nullptr);
  EXPECT_EQ(filename_exists(longname.c_str()), 0);
  longname.pop_back();
  ASSERT_NE(filename_unix(big.data(), big.size(), longname.c_str()), nullptr);
  EXPECT_EQ(strlen(big.data()), static_cast<size_t>(FILENAME_MAXLEN));
}

TEST(Filename, HasPathHasPattern) {
  EXPECT_EQ(filename_has_path("a/b"), 1);
  EXPECT_EQ(filename_has_path("ab"), 0);
  EXPECT_EQ(filename_has_path(nullptr), 0);
  EXPECT_EQ(filename_has_pattern("a%b"), 1);
  EXPECT_EQ(filename_has_pattern("ab"), 0);
  EXPECT_EQ(filename_has_pattern(nullptr), 0);
}

TEST(Filename, Version) {
  EXPECT_NE(strstr(filename_version(), "filename"), nullptr);
  // Must be changed together with the version number in the library.
  EXPECT_NE(strstr(filename_version(), "V1.10"), nullptr);
}

TEST_F(FilenameDir, Full) {
  make_dir("sub");
  make_dir("sub/deep");
  ASSERT_EQ(symlink((dir_ + "/sub/deep").c_str(), (dir_ + "/link").c_str()), 0);
  // Relative names below start from "sub", while "link" lies one level up and points back down to
  // "sub/deep".
  ASSERT_EQ(chdir((dir_ + "/sub").c_str()), 0);
  EXPECT_EQ(full("/dev/null"), "/dev/null");
  EXPECT_EQ(full("x.oxa"), dir_ + "/sub/x.oxa");
  EXPECT_EQ(full("../x.oxa"), dir_ + "/x.oxa");
  EXPECT_EQ(full("./deep/../x.oxa,3,4"), dir_ + "/sub/x.oxa");
  EXPECT_EQ(full("../link/x.oxa"), dir_ + "/sub/deep/x.oxa"); /* link resolved */
  // Going through the link lands in "sub/deep", whose parent is "sub". Cancelling "link/.." as
  // text would wrongly give a name directly under dir_.
  EXPECT_EQ(full("..\\link\\..\\y"), dir_ + "/sub/y");        /* '..' after the link */
  EXPECT_EQ(full("/x"), "/x");
  EXPECT_EQ(full("//x"), "/x");
  EXPECT_EQ(full("deep/"), dir_ + "/sub/deep/");
  // The directory part must exist, although the file itself need not, as the "x.oxa" rows show.
  EXPECT_EQ(full("/nonexistent_dir_fnt/x"), "(none)");
  EXPECT_EQ(full("missing/x"), "(none)");
  EXPECT_EQ(full("a}b"), "(none)");
  touch("sub/file");
  EXPECT_EQ(full("file/x"), "(none)"); /* not a directory */
  EXPECT_EQ(cwd(), dir_ + "/sub");
}

/* The working directory is removed under the process.  Making a directory
 * canonical by changing into it and back would fail on the way back and
 * strand the process elsewhere; filename_full must leave it where it is. */
TEST_F(FilenameDir, FullNeverLeavesTheWorkingDirectory) {
  make_dir("gone");
  make_dir("other");
  ASSERT_EQ(chdir((dir_ + "/gone").c_str()), 0);
  // The open descriptor keeps the directory's inode in use after rmdir, so its number cannot pass
  // to a new directory and the comparison at the end stays meaningful.
  int here = open(".", O_RDONLY | O_DIRECTORY);
  ASSERT_GE(here, 0);
  struct stat before;
  ASSERT_EQ(fstat(here, &before), 0);
  ASSERT_EQ(rmdir((dir_ + "/gone").c_str()), 0);

  EXPECT_EQ(full(dir_ + "/other/x"), dir_ + "/other/x");
  EXPECT_EQ(full("x"), "(none)"); /* the working directory has no name now */
  EXPECT_EQ(full(dir_ + "/gone/x"), "(none)");
  EXPECT_GT(filename_compare((dir_ + "/other/x").c_str(), "x"), 0); /* vs "" */

  struct stat after;
  // "." still refers to the removed directory even though it no longer has a path, so identity is
  // compared by device and inode.
  ASSERT_EQ(stat(".", &after), 0);
  EXPECT_EQ(after.st_dev, before.st_dev);
  EXPECT_EQ(after.st_ino, before.st_ino);
  close(here);
}

/* A directory the user may not enter cannot be made canonical, and the
 * working directory stays unchanged even when it could not be re-entered.
 * Permissions do not bind root, so as root the checks run in a child
 * process that has given up its privileges. */
TEST_F(FilenameDir, FullNotEnterable) {
  make_dir("closed");
  make_dir("cwd");
  // mkdtemp makes the directory accessible to its owner only; the child needs to pass through it
  // after changing to another user.
  ASSERT_EQ(chmod(dir_.c_str(), 0755), 0);
  ASSERT_EQ(chmod((dir_ + "/cwd").c_str(), 0777), 0);
  // Read and write without search permission: names inside cannot be reached.
  ASSERT_EQ(chmod((dir_ + "/closed").c_str(), 0666), 0);
  if (geteuid() == 0) {
    // Only the owner or root may change a mode, and the child changes the mode of "cwd" after
    // giving up root.
    ASSERT_EQ(chown((dir_ + "/cwd").c_str(), 65534, 65534), 0);
  }
  // Leaves no buffered output that both processes could write out.
  fflush(nullptr);
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  // Test failures recorded in the child would never reach the parent, so each check has its own
  // exit code. _exit also keeps the child from running the fixture's cleanup.
  if (pid == 0) {
    const uid_t nobody = 65534;
    // The group goes first, because after setuid the process no longer has the right to change it.
    if (geteuid() == 0 && (setgid(nobody) != 0 || setuid(nobody) != 0)) _exit(10);
    if (full(dir_ + "/closed/x") != "(none)") _exit(11);
    if (chdir((dir_ + "/cwd").c_str()) != 0) _exit(12);
    if (chmod((dir_ + "/cwd").c_str(), 0666) != 0) _exit(13); /* no way back in */
    if (full("/x") != "/x") _exit(14);
    if (full(dir_ + "/x") != dir_ + "/x") _exit(15);
    if (cwd() != dir_ + "/cwd") _exit(18);
    _exit(0);
  }
  int wstatus = 0;
  ASSERT_EQ(waitpid(pid, &wstatus, 0), pid);
  // Restored ahead of the checks on the status, so that a failure there does not leave the
  // directories closed to the cleanup.
  chmod((dir_ + "/cwd").c_str(), 0755);
  chmod((dir_ + "/closed").c_str(), 0755);
  // The exit code means something only if the child was not ended by a signal.
  ASSERT_TRUE(WIFEXITED(wstatus));
  EXPECT_EQ(WEXITSTATUS(wstatus), 0)
      << "child check failed (see the exit codes in the test)";
}

// A directory counts as existing, but "d/" does not, since nothing follows the slash. Comparison
// works on full names without parameters, and a name that has no full name counts as "". Two such
// names therefore compare equal even when their texts differ.
TEST_F(FilenameDir, ExistsAndCompare) {
  make_dir("d");
  touch("d/Frame.oxa");
  ASSERT_EQ(chdir(dir_.c_str()), 0);
  struct {
    const char *name;
    int exists;
  } cases[] = {
      {"d/Frame.oxa", 1},     {"d/frame.oxa", 0}, /* case-sensitive */
      {"d\\Frame.oxa,3", 1},  {"d", 1},           {"d/", 0},
      {"nodir/Frame.oxa", 0}, {"a}b", 0},
  };
  for (const auto &c : cases)
    EXPECT_EQ(filename_exists(c.name), c.exists) << c.name;

  ASSERT_EQ(chdir((dir_ + "/d").c_str()), 0);
  EXPECT_EQ(filename_compare("x.oxa", "./x.oxa"), 0);
  EXPECT_EQ(filename_compare("x.oxa", (dir_ + "/d/x.oxa,1,2").c_str()), 0);
  EXPECT_EQ(filename_compare("../d/x.oxa", "x.oxa"), 0);
  EXPECT_NE(filename_compare("x.oxa", "y.oxa"), 0);
  EXPECT_GT(filename_compare("x.oxa", "/nonexistent_dir_fnt/x"), 0); /* vs "" */
  EXPECT_EQ(filename_compare("/nonexistent_dir_fnt/x", "a}b"), 0);   /* "" vs "" */
}

} // namespace
