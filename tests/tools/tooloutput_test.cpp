/*
 * tooloutput_test.cpp: the rule by which the tools write a file
 * (tools/tooloutput.h), on its own and as bslmake and zlibframes apply it
 * (oxa2png's own test covers it there): an input is never replaced, only a
 * regular file is written, a file of another kind only with --force, and a
 * failed write leaves the old file and nothing else.
 * SPDX-License-Identifier: MIT
 */
#include "tools/tooloutput.h"

#include "tests/tools/tool_test_util.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace {

using tooltest::read_file;
using tooltest::ScratchDir;

void put(const std::string &name, const std::string &bytes) {
  FILE *f = std::fopen(name.c_str(), "wb");
  ASSERT_NE(f, nullptr) << name;
  std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
}

std::vector<std::string> names_in(const ScratchDir &d) {
  std::vector<std::string> names;
  DIR *dir = opendir(d.dir().c_str());
  while (const dirent *e = dir ? readdir(dir) : nullptr)
    if (e->d_name[0] != '.') names.push_back(e->d_name);
  if (dir) closedir(dir);
  std::sort(names.begin(), names.end());
  return names;
}

/* Of the helpers themselves: the statuses of the rule, and a failed write
 * that leaves OUT as it was and no temporary file. */
TEST(ToolOutput, RuleAndReplacingWrite) {
  ScratchDir dir;
  put(dir.path("in"), "input");
  put(dir.path("mine"), "MINE old");
  put(dir.path("other"), "other");
  ASSERT_EQ(link(dir.path("in").c_str(), dir.path("in2").c_str()), 0);
  ASSERT_EQ(symlink("mine", dir.path("link").c_str()), 0);
  toolout::OutputRule rule;
  rule.inputs = {dir.path("in")};
  rule.kind = "MINE file";
  rule.own_format = [](const std::string &p) {
    return toolout::first_bytes(p, 4) == "MINE";
  };
  const struct {
    const char *out;
    bool force;
    int status;
  } cases[] = {
      {"new", false, Success},          {"mine", false, Success},
      {"other", false, FileProtected},  {"other", true, Success},
      {"in", true, FileProtected},      {"in2", true, FileProtected},
      {"link", true, FileOpeningError}, {".", true, FileOpeningError},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.out);
    rule.force = c.force;
    testing::internal::CaptureStderr();
    EXPECT_EQ(toolout::check_output("tool", dir.path(c.out), rule), c.status);
    std::string report = testing::internal::GetCapturedStderr();
    if (c.status != Success) {
      EXPECT_NE(report.find(dir.path(c.out) + ": "), std::string::npos) << report;
    }
  }

  testing::internal::CaptureStderr();
  EXPECT_EQ(toolout::write_replacing("tool", dir.path("mine"),
                                     [](FILE *f, std::string *error) {
                                       std::fputs("MINE half", f);
                                       *error = "it went wrong";
                                       return false;
                                     }),
            FileWriteError);
  EXPECT_NE(testing::internal::GetCapturedStderr().find("mine: it went wrong"),
            std::string::npos);
  EXPECT_EQ(read_file(dir.path("mine")), "MINE old");
  EXPECT_EQ(toolout::write_replacing(
                "tool", dir.path("mine"),
                [](FILE *f, std::string *) { return std::fputs("MINE new", f) >= 0; }),
            Success);
  EXPECT_EQ(read_file(dir.path("mine")), "MINE new");
  EXPECT_EQ(read_file(dir.path("in")), "input");
  EXPECT_EQ(names_in(dir),
            (std::vector<std::string>{"in", "in2", "link", "mine", "other"}));
}

/* One line per case of the tools that write files: what stands in the
 * directory, the command, whether it must be refused; the files named in
 * `kept` must be byte-identical afterwards when it is refused. */
struct ToolCase {
  const char *what;
  std::function<void(const ScratchDir &)> prepare;
  const char *tool;
  const char *args;
  bool refused;
  std::vector<const char *> kept;
};

void bsl_set(const ScratchDir &d) {
  ASSERT_EQ(tooltest::run_tool(d.dir(), "bslmake", "A00000.BSL").status, 0);
}

TEST(ToolOutput, EveryWritingToolKeepsTheRule) {
  const auto text = [](const char *name) {
    return [name](const ScratchDir &d) { put(d.path(name), "some text\n"); };
  };
  const auto fifo = [](const char *name) {
    return
        [name](const ScratchDir &d) { ASSERT_EQ(mkfifo(d.path(name).c_str(), 0644), 0); };
  };
  const ToolCase cases[] = {
      {"bslmake rewrites its own set",
       bsl_set,
       "bslmake",
       "--frames 4x4x2 A00000.BSL",
       false,
       {}},
      {"bslmake over a text file",
       text("A00000.BSL"),
       "bslmake",
       "A00000.BSL",
       true,
       {"A00000.BSL"}},
      {"bslmake over a text file, forced",
       text("A00000.BSL"),
       "bslmake",
       "--force A00000.BSL",
       false,
       {}},
      {"bslmake over a file its header does not name",
       text("A00001.BSL"),
       "bslmake",
       "A00000.BSL",
       true,
       {"A00001.BSL"}},
      {"bslmake into a FIFO",
       fifo("A00000.BSL"),
       "bslmake",
       "--force A00000.BSL",
       true,
       {}},
      {"bslmake writing a memory into a FIFO",
       fifo("A00001.BSL"),
       "bslmake",
       "--force A00000.BSL",
       true,
       {}},
      {"zlibframes onto its memory file",
       [](const ScratchDir &d) { put(d.path("mem"), std::string(48, '\1')); },
       "zlibframes",
       "--force mem 3 2 2 mem",
       true,
       {"mem"}},
      {"zlibframes over a text file",
       [&](const ScratchDir &d) {
         put(d.path("mem"), std::string(48, '\1'));
         put(d.path("out"), "some text\n");
       },
       "zlibframes",
       "mem 3 2 2 out",
       true,
       {"mem", "out"}},
      {"zlibframes over a text file, forced",
       [&](const ScratchDir &d) {
         put(d.path("mem"), std::string(48, '\1'));
         put(d.path("out"), "some text\n");
       },
       "zlibframes",
       "--force mem 3 2 2 out",
       false,
       {}},
      {"zlibframes into a FIFO",
       [&](const ScratchDir &d) {
         put(d.path("mem"), std::string(48, '\1'));
         ASSERT_EQ(mkfifo(d.path("out").c_str(), 0644), 0);
       },
       "zlibframes",
       "--force mem 3 2 2 out",
       true,
       {"mem"}},
  };
  for (const ToolCase &c : cases) {
    SCOPED_TRACE(c.what);
    ScratchDir dir;
    ASSERT_NO_FATAL_FAILURE(c.prepare(dir));
    std::vector<std::string> before;
    for (const char *name : c.kept)
      before.push_back(read_file(dir.path(name)));
    const std::vector<std::string> names = names_in(dir);
    tooltest::RunResult r = tooltest::run_command(
        dir.dir(), "timeout -s KILL 20 '" + std::string(HM2VORN_BIN_DIR) + "/" + c.tool +
                       "' " + c.args);
    if (c.refused) {
      EXPECT_NE(r.status, 0) << r.err;
      EXPECT_NE(r.err.find("check_output"), std::string::npos) << r.err;
      for (size_t i = 0; i < c.kept.size(); i++)
        EXPECT_EQ(read_file(dir.path(c.kept[i])), before[i]) << c.kept[i];
      EXPECT_EQ(names_in(dir), names) << "a refused run left a file";
    } else {
      EXPECT_EQ(r.status, 0) << r.err;
    }
  }
}

} // namespace
