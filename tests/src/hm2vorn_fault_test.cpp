/*
 * hm2vorn_fault_test.cpp: a small conversion run by hm2vorn_faultsim once
 * for every write of the data library and once for every allocation of the
 * program, the n-th one made to fail.  Every run either succeeds with the
 * output of the run without fault, byte for byte, or stops with an error
 * report and a non-zero status, the images completed before the fault
 * intact; none crashes, hangs, leaks (under AddressSanitizer) or reports
 * success after a failed write.
 * SPDX-License-Identifier: MIT
 */
#include "tests/src/convert_test_util.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

using namespace converttest;

const char *const kArgs = "A00000.BSL out.oxa";

/* Two frames with scaler and timing memories: every step of a conversion,
 * in few calls. */
SetLayout small_layout() {
  SetLayout layout;
  layout.frames = 2;
  layout.channels = 2;
  return layout;
}

struct FaultRun {
  RunResult r;
  long writes = 0, allocations = 0;
  bool injected = false;
};

/* Runs hm2vorn_faultsim with the n-th call of `kind` failing (0: none). */
FaultRun run_faultsim(const ScratchDir &dir, const char *kind, long n) {
  std::string env = "HM2VORN_FAULT_REPORT=1";
  if (n > 0) env += std::string(" HM2VORN_FAULT_") + kind + "=" + std::to_string(n);
  std::remove(dir.path("out.oxa").c_str());
  FaultRun f;
  f.r = tooltest::run_command(dir.dir(), "env " + env + " timeout -s KILL 60 '" +
                                             std::string(HM2VORN_BIN_DIR) +
                                             "/hm2vorn_faultsim' " + kArgs);
  int injected = 0;
  size_t at = f.r.err.rfind("faultsim: ");
  if (at != std::string::npos)
    std::sscanf(f.r.err.c_str() + at, "faultsim: writes %ld allocations %ld injected %d",
                &f.writes, &f.allocations, &injected);
  f.injected = injected != 0;
  return f;
}

/* The sweep over every call of one kind, or over every `parts`-th one
 * from `first` on (so that ctest runs the parts side by side). */
void sweep(const char *kind, bool may_cope, long first = 1, long parts = 1) {
  ScratchDir dir;
  SetLayout layout = small_layout();
  write_set(dir.path("A00000.BSL"), layout);

  FaultRun clean = run_faultsim(dir, kind, 0);
  ASSERT_EQ(clean.r.status, 0) << clean.r.out << clean.r.err;
  ASSERT_FALSE(clean.injected);
  const std::string reference = tooltest::read_file(dir.path("out.oxa"));
  const bool writes = std::string(kind) == "WRITE";
  const long calls = writes ? clean.writes : clean.allocations;
  /* at least the general block's header and every frame's header and data
   * section are written, and many more allocations are made */
  ASSERT_GE(calls, writes ? 2 * layout.frames + 1 : 100) << clean.r.err;

  long failed = 0, coped = 0;
  for (long n = first; n <= calls; n += parts) {
    SCOPED_TRACE(std::string(kind) + " " + std::to_string(n) + " of " +
                 std::to_string(calls));
    FaultRun f = run_faultsim(dir, kind, n);
    ASSERT_TRUE(ended_cleanly(f.r));
    ASSERT_TRUE(f.injected) << f.r.err;
    if (f.r.status == 0) {
      /* the program did without that memory: the output must be complete */
      ASSERT_TRUE(may_cope) << "a failed write reported as success\n" << f.r.out;
      ASSERT_TRUE(tooltest::read_file(dir.path("out.oxa")) == reference)
          << "success with an output that differs from the run without fault";
      ++coped;
      continue;
    }
    ++failed;
    ASSERT_NE(f.r.err.find("Status ="), std::string::npos) << "no error report\n"
                                                           << f.r.err;
    expect_completed_images_intact(dir, "out.oxa", f.r, layout);
    if (testing::Test::HasFatalFailure()) return;
  }
  std::printf("%s: %ld calls, %ld runs failed cleanly, %ld succeeded\n", kind, calls,
              failed, coped);
}

TEST(Hm2vornFault, EveryWriteFailingOnce) {
  sweep("WRITE", false);
}

TEST(Hm2vornFault, EveryOddAllocationFailingOnce) {
  sweep("ALLOC", true, 1, 2);
}

TEST(Hm2vornFault, EveryEvenAllocationFailingOnce) {
  sweep("ALLOC", true, 2, 2);
}

} // namespace
