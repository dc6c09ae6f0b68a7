/*
 * manpages_test.cpp: the manual pages in man/: clean for groff with all
 * warnings on, with the usual sections, and naming every option that the
 * programs themselves list in their help.
 */
#include "tests/tools/tool_test_util.h"

#include <gtest/gtest.h>

#include <regex>
#include <set>
#include <string>

namespace {

const char *const kPages[] = {"hm2vorn", "oxainfo", "oxa2png"};

std::string page_path(const std::string &name) {
  return HM2VORN_SOURCE_DIR "/man/" + name + ".1";
}

bool have_groff() {
  return tooltest::run_command("/", "command -v groff").status == 0;
}

TEST(ManPages, GroffFindsNothingToWarnAbout) {
  if (!have_groff()) {
    if (tooltest::in_ci()) FAIL() << "groff is missing";
    GTEST_SKIP() << "groff is not installed";
  }
  for (const char *name : kPages) {
    SCOPED_TRACE(name);
    tooltest::RunResult r =
        tooltest::run_command("/", "groff -ww -man -z '" + page_path(name) + "'");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
  }
}

TEST(ManPages, HaveTheUsualSections) {
  for (const char *name : kPages) {
    SCOPED_TRACE(name);
    std::string page = tooltest::read_file(page_path(name));
    for (const char *section :
         {".SH NAME\n", ".SH SYNOPSIS\n", ".SH DESCRIPTION\n", ".SH OPTIONS\n",
          ".SH EXIT STATUS\n", ".SH FILES\n", ".SH EXAMPLES\n"})
      EXPECT_NE(page.find(section), std::string::npos) << section;
    EXPECT_NE(page.find("\n" + std::string(name) + " \\- "), std::string::npos);
  }
}

// Every option code in the list of "hm2vorn +h", written "-test", "-omod"
// or "-i<n>mod", is described as "\-code" or "+code" (image options without
// their block prefix).
TEST(ManPages, Hm2vornPageNamesEveryOption) {
  tooltest::ScratchDir dir;
  tooltest::RunResult r = tooltest::run_tool(dir.dir(), "hm2vorn", "+h");
  ASSERT_EQ(r.status, 40) << r.err;
  size_t list = r.out.find("List of options");
  ASSERT_NE(list, std::string::npos) << r.out;
  std::string text = r.out.substr(list);
  std::string page = tooltest::read_file(page_path("hm2vorn"));
  std::set<std::string> codes;
  std::regex option(R"(-(i<n>|o)?([a-z]+) \[)");
  for (std::sregex_iterator it(text.begin(), text.end(), option), end; it != end; ++it)
    codes.insert((*it)[2].str());
  EXPECT_GE(codes.size(), 50u);
  for (const std::string &code : codes) {
    std::regex described("(\\\\-|\\+)" + code + "\\b");
    EXPECT_TRUE(std::regex_search(page, described)) << code;
  }
}

// Every long option in the help of oxainfo and oxa2png is on their page.
TEST(ManPages, ToolPagesNameEveryOption) {
  tooltest::ScratchDir dir;
  for (const char *name : {"oxainfo", "oxa2png"}) {
    SCOPED_TRACE(name);
    tooltest::RunResult r = tooltest::run_tool(dir.dir(), name, "--help");
    ASSERT_EQ(r.status, 0) << r.err;
    std::string page = tooltest::read_file(page_path(name));
    std::regex option("--([a-z-]+)");
    size_t n = 0;
    for (std::sregex_iterator it(r.out.begin(), r.out.end(), option), end; it != end;
         ++it, ++n) {
      std::string escaped = std::regex_replace((*it)[1].str(), std::regex("-"), "\\-");
      EXPECT_NE(page.find("\\-\\-" + escaped), std::string::npos) << (*it)[0].str();
    }
    EXPECT_GE(n, 6u);
  }
}

} // namespace
