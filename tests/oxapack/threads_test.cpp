// threads_test.cpp: the thread budget follows the affinity mask of the
// process and the program's limit, and compression takes its helper
// threads from it.
// SPDX-License-Identifier: MIT
#include "oxapack/threads.h"

#include "oxapack/cmpr.h"
#include "oxapack/cmpr_int.h"

#include <gtest/gtest.h>
#include <sched.h>

#include <string>
#include <vector>

namespace {

// Restricts the calling thread (and the threads it starts) to the first n
// CPUs of its affinity mask for one scope.
class Mask {
public:
  explicit Mask(int n) {
    CPU_ZERO(&saved_);
    if (sched_getaffinity(0, sizeof saved_, &saved_) != 0) return;
    cpu_set_t set;
    CPU_ZERO(&set);
    int k = 0;
    for (int c = 0; c < CPU_SETSIZE && k < n; c++)
      if (CPU_ISSET(c, &saved_)) {
        CPU_SET(c, &set);
        k++;
      }
    set_ = k == n && sched_setaffinity(0, sizeof set, &set) == 0;
  }
  Mask(const Mask &) = delete;
  Mask &operator=(const Mask &) = delete;
  ~Mask() {
    if (set_) sched_setaffinity(0, sizeof saved_, &saved_);
  }
  bool set() const { return set_; }

private:
  cpu_set_t saved_;
  bool set_ = false;
};

// The limit of the program for one scope.
struct Limit {
  explicit Limit(int n) { threads_set_limit(n); }
  ~Limit() { threads_set_limit(0); }
};

TEST(ThreadBudget, FollowsTheAffinityMask) {
  const int all = threads_cpus();
  ASSERT_GE(all, 1);
  for (int n : {1, 2, 3}) {
    SCOPED_TRACE(n);
    Mask mask(n);
    if (!mask.set()) continue; // a machine of fewer CPUs
    EXPECT_EQ(threads_cpus(), n);
    EXPECT_EQ(threads_budget(), n);
    EXPECT_EQ(threads_take(100), n - 1); // the calling thread counts
    EXPECT_EQ(threads_take(1), 0);
    threads_give(n - 1);
    EXPECT_EQ(threads_take(1), n > 1 ? 1 : 0);
    threads_give(n > 1 ? 1 : 0);
  }
  EXPECT_EQ(threads_cpus(), all); // restored
}

TEST(ThreadBudget, TheLimitLowersItNeverRaisesIt) {
  Mask mask(2);
  const int cpus = threads_cpus();
  struct Case {
    int limit, budget;
  } cases[] = {{1, 1}, {cpus, cpus}, {cpus + 5, cpus}, {0, cpus}, {-3, cpus}};
  for (const Case &c : cases) {
    Limit limit(c.limit);
    EXPECT_EQ(threads_budget(), c.budget) << "limit " << c.limit;
    EXPECT_EQ(threads_take(8), c.budget - 1) << "limit " << c.limit;
    threads_give(c.budget - 1);
  }
}

// The threads that deflated a section of five pieces, as the module's
// trace tells them.
int deflate_threads() {
  std::vector<unsigned char> in(5 * oxacmpr::kPieceSize);
  for (size_t i = 0; i < in.size(); i++)
    in[i] = static_cast<unsigned char>((i * 2654435761u) >> 13);
  std::vector<unsigned char> out(in.size() * 2);
  size_t n = 0;
  int err = 0;
  cmpr_debug(1);
  testing::internal::CaptureStdout();
  int rc =
      cmpr_deflate(out.data(), out.size(), in.data(), in.size(), CMPR_GZIP, &n, &err);
  std::string trace = testing::internal::GetCapturedStdout();
  cmpr_debug(0);
  EXPECT_EQ(rc, 0) << err;
  size_t at = trace.find(" pieces, ");
  return at == std::string::npos ? -1 : std::stoi(trace.substr(at + 9));
}

TEST(ThreadBudget, CompressionTakesItsHelpersFromTheBudget) {
  {
    Mask one(1);
    ASSERT_TRUE(one.set());
    EXPECT_EQ(deflate_threads(), 1); // taskset -c 0: no helper
  }
  {
    Limit limit(1);
    EXPECT_EQ(deflate_threads(), 1); // -thrd 1
  }
  Mask two(2);
  if (!two.set()) return;
  EXPECT_EQ(deflate_threads(), 2);
  ASSERT_EQ(threads_take(1), 1); // a helper busy elsewhere (reading ahead)
  EXPECT_EQ(deflate_threads(), 1);
  threads_give(1);
  EXPECT_EQ(deflate_threads(), 2);
}

} // namespace
