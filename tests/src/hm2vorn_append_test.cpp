/*
 * hm2vorn_append_test.cpp: build/bin/hm2vorn writing into an output that
 * exists: one cut short by a run that was stopped (refused, or cut back with
 * +trim), one that another run holds (refused at once), and two runs
 * started together into one output (one of them fails).
 * SPDX-License-Identifier: MIT
 */
#include "tests/src/convert_test_util.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>

namespace {

using namespace converttest;

/* Bytes of one output image of the default 4 x 3 set: 8192 of header, 512
 * of binary section (48 bytes of data and the padding). */
const off_t kImage = 8192 + 512;

/* hm2vorn's status for an output image that exists already. */
const int kImageProtected = 23;

/* Five frames converted into out.oxa, then the file cut at `size`, as a
 * run stopped while it wrote image 3 leaves it; resuming with the next
 * frames is refused and changes nothing, naming the image and the remedy;
 * resuming with +trim from the incomplete image on gives every frame. */
TEST(Hm2vornAppend, CutShortOutputIsRefusedOrTrimmed) {
  const struct {
    const char *what;
    off_t size;
    const char *named;
  } cuts[] = {
      {"inside the header of image 3", 2 * kImage + 4000, "are no complete block"},
      {"inside the data of image 3", 2 * kImage + 8192 + 20, "image 3 is incomplete"},
      {"at the end of the data of image 3", 2 * kImage + 8192 + 48,
       "image 3 is incomplete"},
  };
  for (const auto &cut : cuts) {
    SCOPED_TRACE(cut.what);
    ScratchDir dir;
    SetLayout layout;
    layout.frames = 5;
    ASSERT_TRUE(converted(dir, "A00000.BSL,1,3 out.oxa", layout));
    const std::string out = dir.path("out.oxa");
    ASSERT_EQ(truncate(out.c_str(), cut.size), 0);
    const std::string before = tooltest::read_file(out);

    RunResult r = hm2vorn(dir, "A00000.BSL,4,5 out.oxa");
    EXPECT_TRUE(ended_cleanly(r));
    EXPECT_EQ(r.status, 100) << r.err;
    for (const char *piece :
         {cut.named, "out.oxa", "-omod n", "+trim", "IncompleteFileEnd"})
      EXPECT_NE(r.err.find(piece), std::string::npos) << piece << "\n" << r.err;
    EXPECT_EQ(tooltest::read_file(out), before) << "the refused run changed the file";

    r = hm2vorn(dir, "+trim A00000.BSL,3,5 out.oxa");
    EXPECT_EQ(r.status, 0) << r.err;
    OxaFile file(out);
    expect_frames_exact(file, 1, 5, 1, layout);
    EXPECT_FALSE(file.has_image(6));
  }
}

/* An output that another run holds open is refused at once, whatever the
 * open mode: nothing is written, "-omod n" does not truncate it. */
TEST(Hm2vornAppend, OutputInUseIsRefusedAtOnce) {
  ScratchDir dir;
  SetLayout layout;
  ASSERT_TRUE(converted(dir, "A00000.BSL,1,2 out.oxa", layout));
  const std::string out = dir.path("out.oxa");
  const std::string before = tooltest::read_file(out);
  int err = 0, status = 0;
  int held = oxa_open_data_file(out.c_str(), "old", &err, &status);
  ASSERT_GE(held, 0) << err;
  for (const char *args : {"A00000.BSL,3,3 out.oxa", "-omod n A00000.BSL out.oxa"}) {
    SCOPED_TRACE(args);
    RunResult r = hm2vorn(dir, args);
    EXPECT_TRUE(ended_cleanly(r));
    EXPECT_EQ(r.status, 100);
    for (const char *piece : {"out.oxa: in use by another run", "FileInUse"})
      EXPECT_NE(r.err.find(piece), std::string::npos) << piece << "\n" << r.err;
    EXPECT_EQ(r.out.find("Writing"), std::string::npos) << r.out;
    EXPECT_EQ(tooltest::read_file(out), before);
  }
  EXPECT_TRUE(oxa_close_data_file(held, &err, &status));
  EXPECT_EQ(hm2vorn(dir, "A00000.BSL,3,3 out.oxa").status, 0);
}

/* Runs hm2vorn with args in dir once `gate` (a pipe's read end) opens:
 * returns the child's pid. */
pid_t start_at_gate(const ScratchDir &dir, const std::string &args, int gate,
                    const std::string &log) {
  pid_t pid = fork();
  if (pid != 0) return pid;
  char c;
  if (read(gate, &c, 1) < 0) _exit(126);
  if (chdir(dir.dir().c_str()) != 0) _exit(126);
  std::string command = "exec '" + std::string(HM2VORN_BIN_DIR) + "/hm2vorn' " + args +
                        " </dev/null >/dev/null 2>'" + log + "'";
  execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char *>(nullptr));
  _exit(127);
}

/* Two runs released together into one output: one converts every frame,
 * the other fails loudly -- "in use by another run" when the first holds
 * the file, ImageProtected when it had already finished -- and the file
 * holds the frames of one run. */
TEST(Hm2vornAppend, TwoRunsIntoOneOutputOneFails) {
  SetLayout layout;
  layout.d1 = 512;
  layout.d2 = 512;
  layout.frames = 6;
  for (int trial = 0; trial < 3; trial++) {
    SCOPED_TRACE("trial " + std::to_string(trial));
    ScratchDir dir;
    write_set(dir.path("A00000.BSL"), layout);
    int gate[2];
    ASSERT_EQ(pipe(gate), 0);
    const std::string logs[2] = {dir.path("run0.log"), dir.path("run1.log")};
    pid_t pids[2];
    for (int k = 0; k < 2; k++)
      pids[k] = start_at_gate(dir, "A00000.BSL out.oxa", gate[0], logs[k]);
    close(gate[0]);
    ASSERT_EQ(write(gate[1], "go", 2), 2); /* one byte for each: both start */
    close(gate[1]);
    int ok = 0, in_use = 0, protected_image = 0;
    for (int k = 0; k < 2; k++) {
      int raw = 0;
      ASSERT_EQ(waitpid(pids[k], &raw, 0), pids[k]);
      ASSERT_TRUE(WIFEXITED(raw));
      const int status = WEXITSTATUS(raw);
      const std::string err = tooltest::read_file(logs[k]);
      if (status == 0) ok++;
      if (status == 100 && err.find("in use by another run") != std::string::npos)
        in_use++;
      if (status == kImageProtected) protected_image++;
    }
    EXPECT_EQ(ok, 1);
    EXPECT_EQ(in_use + protected_image, 1);
    OxaFile file(dir.path("out.oxa"));
    expect_frames_exact(file, 1, layout.frames, 1, layout);
    EXPECT_FALSE(file.has_image(layout.frames + 1));
  }
}

} // namespace
