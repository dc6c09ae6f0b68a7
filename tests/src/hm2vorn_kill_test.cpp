/*
 * hm2vorn_kill_test.cpp: a conversion killed with SIGKILL at several
 * moments (right after an image was begun, a little later, in the middle of
 * writing) leaves an output file that opens, with every image completed
 * before the kill intact; a run that resumes with the frames left is
 * refused while the output ends in an incomplete image and goes on with
 * +trim; a second run into a new output converts every frame.
 * SPDX-License-Identifier: MIT
 */
#include "tests/src/convert_test_util.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

using namespace converttest;

/* Runs hm2vorn in dir with its standard output line by line in a pipe
 * (stdbuf), and kills it with SIGKILL `delay_us` microseconds after it
 * announced output image `kill_at`.  Returns what it printed; *killed
 * tells whether the kill came before the run ended by itself. */
std::string run_and_kill(const ScratchDir &dir, const std::string &args, long kill_at,
                         useconds_t delay_us, bool *killed) {
  int fds[2];
  if (pipe(fds) != 0) return "";
  pid_t pid = fork();
  if (pid == 0) {
    dup2(fds[1], STDOUT_FILENO);
    close(fds[0]);
    close(fds[1]);
    int null = open("/dev/null", O_RDWR);
    dup2(null, STDIN_FILENO);
    dup2(null, STDERR_FILENO);
    if (chdir(dir.dir().c_str()) != 0) _exit(126);
    /* libstdbuf comes before the sanitizer runtime in a sanitizer build */
    setenv("ASAN_OPTIONS", "verify_asan_link_order=0", 1);
    std::string command =
        "exec stdbuf -oL '" + std::string(HM2VORN_BIN_DIR) + "/hm2vorn' " + args;
    execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char *>(nullptr));
    _exit(127);
  }
  close(fds[1]);
  FILE *in = fdopen(fds[0], "r");
  std::string out;
  const std::string mark = "Writing : out.oxa, Image : " + std::to_string(kill_at) + "\n";
  *killed = false;
  char line[4096];
  while (std::fgets(line, sizeof line, in)) {
    out += line;
    if (!*killed && out.size() >= mark.size() &&
        out.compare(out.size() - mark.size(), mark.size(), mark) == 0) {
      if (delay_us) usleep(delay_us);
      kill(pid, SIGKILL);
      *killed = true;
    }
  }
  std::fclose(in);
  int status = 0;
  waitpid(pid, &status, 0);
  *killed = *killed && WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
  return out;
}

/* Converting the frames after the `complete` ones of a killed run into
 * its output: refused without a change when the run left an incomplete
 * image (which never reads as complete), done with +trim, which cuts that
 * image off; out.oxa then holds every frame. */
void resume(const ScratchDir &dir, long complete, const SetLayout &layout) {
  const std::string out = dir.path("out.oxa");
  uint64_t from = 0;
  int err = 0, status = 0;
  bool incomplete;
  {
    /* a file cut inside its first header does not open to be read; one
     * killed before anything was written is empty, and an empty file takes
     * images as a new one does */
    OxaFile file(out);
    int stream = oxa_search_stream(out.c_str(), "read", &err, &status);
    incomplete = !tooltest::read_file(out).empty() &&
                 (!file.ok() || oxa_incomplete_end(stream, &from, &err, &status) == 1);
  }
  if (complete >= layout.frames && !incomplete) {
    /* the kill came after the last image: nothing is left to convert */
    OxaFile file(out);
    expect_frames_exact(file, 1, layout.frames, 1, layout);
    return;
  }
  const std::string rest =
      "A00000.BSL," + std::to_string(complete + 1) + "," + std::to_string(layout.frames);
  if (incomplete) {
    const std::string before = tooltest::read_file(out);
    RunResult r = hm2vorn(dir, rest + " out.oxa");
    EXPECT_EQ(r.status, 100) << r.err;
    EXPECT_NE(r.err.find("IncompleteFileEnd"), std::string::npos) << r.err;
    EXPECT_EQ(tooltest::read_file(out), before);
  }
  RunResult r = hm2vorn(dir, (incomplete ? "+trim " : "") + rest + " out.oxa");
  ASSERT_EQ(r.status, 0) << r.err;
  OxaFile file(out);
  expect_frames_exact(file, 1, layout.frames, 1, layout);
}

TEST(Hm2vornKill, KilledRunKeepsEveryCompletedImage) {
  /* frames of 4 MiB: writing one takes milliseconds, much longer than the
   * delays, so that the kill lands while the run is still going */
  SetLayout layout;
  layout.d1 = 1024;
  layout.d2 = 1024;
  layout.frames = 8;
  const struct {
    long kill_at;
    useconds_t delay_us;
  } moments[] = {{1, 0}, {2, 300}, {4, 0}, {5, 800}, {7, 200}};
  int kills = 0, partial = 0;
  for (const auto &m : moments) {
    SCOPED_TRACE("killed at image " + std::to_string(m.kill_at) + " + " +
                 std::to_string(m.delay_us) + " us");
    ScratchDir dir;
    write_set(dir.path("A00000.BSL"), layout);
    bool killed = false;
    std::string out =
        run_and_kill(dir, "A00000.BSL out.oxa", m.kill_at, m.delay_us, &killed);
    long begun = last_image_begun(out, "out.oxa");
    ASSERT_GE(begun, m.kill_at) << out;
    if (killed) {
      ++kills;
      /* the images before the one begun last are complete; the one being
       * written may or may not be there, but if it reads, it is whole */
      OxaFile file(dir.path("out.oxa"));
      if (!file.ok() && begun == 1) {
        /* killed inside the first header: no image at all, and a first
         * header that breaks off does not open to be read */
        ++partial;
        ASSERT_NO_FATAL_FAILURE(resume(dir, 0, layout));
      } else {
        ASSERT_TRUE(file.ok()) << "the output of a killed run does not open";
        expect_frames_exact(file, 1, begun - 1, 1, layout);
        long d1 = 0, d2 = 0;
        std::vector<float> last = file.data(begun, &d1, &d2);
        if (!last.empty())
          expect_frames_exact(file, begun, begun, 1, layout);
        else
          ++partial;
        EXPECT_FALSE(file.has_image(begun + 1));
        const long complete = last.empty() ? begun - 1 : begun;
        ASSERT_NO_FATAL_FAILURE(resume(dir, complete, layout));
      }
    }
    /* a second run into a new output converts everything */
    RunResult again = hm2vorn(dir, "A00000.BSL again.oxa");
    ASSERT_EQ(again.status, 0) << again.err;
    OxaFile file(dir.path("again.oxa"));
    expect_frames_exact(file, 1, layout.frames, 1, layout);
  }
  /* a run that ended before its kill shows nothing: most of them must land */
  EXPECT_GE(kills, 4);
  std::printf("%d of %zu runs killed, %d in the middle of an image\n", kills,
              std::size(moments), partial);
}

} // namespace
