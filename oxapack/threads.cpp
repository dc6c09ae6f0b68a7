/*
 * threads.cpp: the thread budget: the affinity mask of the process, a
 * limit of the program, and the helpers in use.
 * SPDX-License-Identifier: MIT
 */
#include "oxapack/threads.h"

#include <sched.h>

#include <atomic>
#include <cerrno>

namespace {

/* The program's limit (0: none); set from the main thread. */
std::atomic<int> thread_limit{0};
/* Helper threads taken from the budget and not yet given back. */
std::atomic<int> helpers_in_use{0};

/* The mask of a process on a machine of more CPUs than a cpu_set_t holds
 * (CPU_SETSIZE) is asked for with larger sets until one fits. */
const int kMaxCpus = 1 << 16;

} // namespace

int threads_cpus(void) {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) == 0) {
    int count = CPU_COUNT(&set);
    return count > 0 ? count : 1;
  }
  for (int ncpus = 2 * CPU_SETSIZE; errno == EINVAL && ncpus <= kMaxCpus; ncpus *= 2) {
    cpu_set_t *big = CPU_ALLOC(ncpus);
    if (!big) return 1;
    size_t size = CPU_ALLOC_SIZE(ncpus);
    CPU_ZERO_S(size, big);
    int count = sched_getaffinity(0, size, big) == 0 ? CPU_COUNT_S(size, big) : 0;
    int err = errno;
    CPU_FREE(big);
    if (count > 0) return count;
    errno = err;
  }
  return 1;
}

void threads_set_limit(int n) {
  thread_limit.store(n > 0 ? n : 0);
}

int threads_budget(void) {
  int cpus = threads_cpus();
  int limit = thread_limit.load();
  return limit > 0 && limit < cpus ? limit : cpus;
}

int threads_take(int want) {
  if (want <= 0) return 0;
  int budget = threads_budget();
  int used = helpers_in_use.load();
  for (;;) {
    int room = budget - 1 - used;
    if (room <= 0) return 0;
    int take = want < room ? want : room;
    if (helpers_in_use.compare_exchange_weak(used, used + take)) return take;
  }
}

void threads_give(int n) {
  if (n > 0) helpers_in_use.fetch_sub(n);
}
