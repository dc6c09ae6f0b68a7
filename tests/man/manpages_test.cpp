/*
 * manpages_test.cpp: the manual pages in man/: clean for groff with all
 * warnings on, with the usual sections, and naming every option that the
 * programs themselves list in their help; the build's copies carry the
 * package version in their footers.
 * SPDX-License-Identifier: MIT
 */
#include "tests/tools/tool_test_util.h"

#include <gtest/gtest.h>

#include "hm2vorn_version.h"

#include <cctype>
#include <set>
#include <string>

namespace {

/* oxa2nexus is built only with the HDF5 library; its page is checked with
 * the others whenever the program is there. */
const char *const kPages[] = {
    "hm2vorn", "oxainfo", "oxa2png", "bslmake",
#ifdef HM2VORN_HAVE_OXA2NEXUS
    "oxa2nexus",
#endif
};
const char *const kToolPages[] = {
    "oxainfo", "oxa2png", "bslmake",
#ifdef HM2VORN_HAVE_OXA2NEXUS
    "oxa2nexus",
#endif
};

std::string page_path(const std::string &name) {
  return HM2VORN_SOURCE_DIR "/man/" + name + ".1";
}

bool have_groff() {
  return tooltest::run_command("/", "command -v groff").status == 0;
}

/* True when text holds prefix + word not followed by a letter or digit. */
bool names(const std::string &text, const std::string &prefix, const std::string &word) {
  std::string w = prefix + word;
  for (size_t at = text.find(w); at != std::string::npos; at = text.find(w, at + 1)) {
    size_t end = at + w.size();
    if (end == text.size() || !std::isalnum(static_cast<unsigned char>(text[end])))
      return true;
  }
  return false;
}

/* The words of lowercase letters, '-' and "<n>" that follow each marker in text. */
std::set<std::string> words_after(const std::string &text, const std::string &marker) {
  std::set<std::string> words;
  for (size_t at = text.find(marker); at != std::string::npos;
       at = text.find(marker, at + 1)) {
    size_t end = at + marker.size();
    while (end < text.size() &&
           (std::islower(static_cast<unsigned char>(text[end])) || text[end] == '-' ||
            text[end] == '<' || text[end] == '>'))
      ++end;
    if (end > at + marker.size())
      words.insert(text.substr(at + marker.size(), end - at - marker.size()));
  }
  return words;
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

// The build writes each page with "hm2vorn <version> (<revision>)" as the
// source field of its .TH line (the footer); nothing else changes.
TEST(ManPages, BuildCopiesCarryThePackageVersion) {
  for (const char *name : kPages) {
    SCOPED_TRACE(name);
    std::string page = tooltest::read_file(page_path(name));
    std::string built =
        tooltest::read_file(HM2VORN_BIN_DIR "/../man/" + std::string(name) + ".1");
    size_t th = page.find("\n.TH "), end = page.find('\n', th + 1);
    ASSERT_NE(end, std::string::npos);
    std::string line = page.substr(th, end - th);
    size_t source = line.rfind("\"hm2vorn\"");
    ASSERT_NE(source, std::string::npos) << line;
    std::string expected = page.substr(0, th) + line.substr(0, source) +
                           "\"hm2vorn " HM2VORN_PACKAGE_VERSION
                           " (" HM2VORN_SOURCE_REVISION ")\"" +
                           line.substr(source + 9) + page.substr(end);
    EXPECT_EQ(built, expected);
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
  for (std::string word : words_after(text, " -")) {
    if (word.rfind("i<n>", 0) == 0)
      word = word.substr(4);
    else if (word[0] == 'o')
      word = word.substr(1);
    codes.insert(word);
  }
  EXPECT_GE(codes.size(), 50u);
  for (const std::string &code : codes)
    EXPECT_TRUE(names(page, "\\-", code) || names(page, "+", code)) << code;
}

// Every long option in the help of the tools is on their page.
TEST(ManPages, ToolPagesNameEveryOption) {
  tooltest::ScratchDir dir;
  for (const char *name : kToolPages) {
    SCOPED_TRACE(name);
    tooltest::RunResult r = tooltest::run_tool(dir.dir(), name, "--help");
    ASSERT_EQ(r.status, 0) << r.err;
    std::string page = tooltest::read_file(page_path(name));
    std::set<std::string> options = words_after(r.out, "--");
    EXPECT_GE(options.size(), 6u);
    for (const std::string &option : options) {
      std::string escaped;
      for (char c : option)
        escaped += c == '-' ? std::string("\\-") : std::string(1, c);
      EXPECT_TRUE(names(page, "\\-\\-", escaped)) << option;
    }
  }
}

} // namespace
