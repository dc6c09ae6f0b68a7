/*
 * faultsim_main.cpp: the countdown fault simulator and the main of
 * hm2vorn_faultsim, the program built from the same sources as hm2vorn with
 * the data library's write door (oxaio_channel.cpp) compiled with
 * HM2VORN_FAULTSIM and every allocation of the program's own code counted:
 * operator new is replaced here, malloc, calloc and realloc are wrapped by
 * the linker (--wrap).
 *
 * Environment (read only by this program):
 *   HM2VORN_FAULT_WRITE=n   the n-th write or flush of an output file fails
 *   HM2VORN_FAULT_ALLOC=n   the n-th allocation fails
 *   HM2VORN_FAULT_REPORT=1  print at exit how many calls of each kind were
 *                           made and whether a fault was injected:
 *                           "faultsim: writes W allocations A injected I"
 * Counting starts when main is entered.  A fault is injected once: the
 * calls after it succeed again, so whatever the program does next (clean
 * up, report) runs as it would after a transient failure.
 * SPDX-License-Identifier: MIT
 */
#include "oxapack/faultsim_int.h"
#include "src/hm2vorn_main.h"

#include <cstdio>
#include <cstdlib>
#include <new>

extern "C" void *__real_malloc(size_t size);
extern "C" void *__real_calloc(size_t n, size_t size);
extern "C" void *__real_realloc(void *p, size_t size);

namespace {

struct Countdown {
  long calls = 0;
  long fail_at = 0; /* 0: never */
};

Countdown counters[FaultKinds];
bool armed = false;
bool injected = false;

long env_number(const char *name) {
  const char *v = std::getenv(name);
  return v ? std::strtol(v, nullptr, 10) : 0;
}

void report() {
  std::fprintf(stderr, "faultsim: writes %ld allocations %ld injected %d\n",
               counters[FaultWrite].calls, counters[FaultAlloc].calls, injected ? 1 : 0);
}

void *allocate(size_t n) {
  if (faultsim_fail(FaultAlloc)) throw std::bad_alloc();
  void *p = __real_malloc(n ? n : 1);
  if (!p) throw std::bad_alloc();
  return p;
}

void *allocate_nothrow(size_t n) noexcept {
  if (faultsim_fail(FaultAlloc)) return nullptr;
  return __real_malloc(n ? n : 1);
}

} // namespace

extern "C" bool faultsim_fail(int kind) {
  if (!armed || kind < 0 || kind >= FaultKinds) return false;
  Countdown &c = counters[kind];
  if (++c.calls != c.fail_at) return false;
  injected = true;
  return true;
}

extern "C" void *__wrap_malloc(size_t size) {
  return faultsim_fail(FaultAlloc) ? nullptr : __real_malloc(size);
}
extern "C" void *__wrap_calloc(size_t n, size_t size) {
  return faultsim_fail(FaultAlloc) ? nullptr : __real_calloc(n, size);
}
extern "C" void *__wrap_realloc(void *p, size_t size) {
  return faultsim_fail(FaultAlloc) ? nullptr : __real_realloc(p, size);
}

#include "tests/replace_new.h"

int main(int argc, char *argv[]) {
  counters[FaultWrite].fail_at = env_number("HM2VORN_FAULT_WRITE");
  counters[FaultAlloc].fail_at = env_number("HM2VORN_FAULT_ALLOC");
  if (env_number("HM2VORN_FAULT_REPORT")) std::atexit(report);
  armed = true;
  return hm2vorn_main(argc, argv);
}
