// oxaio_oom_test.cpp: allocation failure at the interface of the data
// library: with the n-th allocation failing, every call returns its failure
// (CouldNotMallocMemory where it reports an error value) or succeeds, and no
// exception crosses the interface.  The allocations counted are those of
// operator new, which this test program replaces.
// SPDX-License-Identifier: MIT
#include "oxapack/bslio.h"
#include "oxapack/filename.h"
#include "oxapack/oxaio.h"
#include "oxaio_test_util.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <new>
#include <string>
#include <vector>

namespace {

// Allocations inside the library's calls (armed) left before one fails;
// -1: never.  The test's own allocations do not count.
long fail_after = -1;
bool armed = false;
long failures = 0;

void *allocate(size_t n) {
  if (armed && fail_after == 0) {
    ++failures;
    fail_after = -1; // one failure per session: the rest must cope with it
    throw std::bad_alloc();
  }
  if (armed && fail_after > 0) --fail_after;
  void *p = std::malloc(n ? n : 1);
  if (!p) throw std::bad_alloc();
  return p;
}

void *allocate_nothrow(size_t n) noexcept {
  try {
    return allocate(n);
  } catch (...) {
    return nullptr;
  }
}

} // namespace

#include "tests/replace_new.h"

namespace {

// Runs one call of the library with the allocation counter armed.
template <typename F> auto lib(F f) -> decltype(f()) {
  armed = true;
  struct Disarm {
    ~Disarm() { armed = false; }
  } disarm;
  return f();
}

// One session with the library: a file written and read back, history
// lines, a header list, a BSL header opened, file names.  Every failure is
// reported by result and error value; `bad` counts error values that do not
// belong to a failed allocation.
void session(const std::string &name, const std::string &bsl, int *bad) {
  int err = 0, st = 0;
  // A call in which the allocation failed reports it: CouldNotMallocMemory,
  // or the failure of the step that could not allocate.
  long seen = failures;
  auto check = [&](int ok) {
    if (failures == seen) return;
    seen = failures;
    if (ok && st == 0) return; // coped without the memory (a cache, a warning)
    if (st != status_error ||
        (err != CouldNotMallocMemory && err != CouldNotInsertSymbol &&
         err != CouldNotInsertChain && err != CouldNotInsertBlock &&
         err != ErrorCreatingGeneralBlock && err != WriteDataError &&
         err != CouldNotGetBinaryArray && err != ReadDataError &&
         err != CouldNotWriteBinary && err != CouldNotWriteDimension &&
         err != CouldNotFindHeader)) {
      ADD_FAILURE() << "allocation failure reported as status " << st << ", error "
                    << err;
      ++*bad;
    }
  };
  const char *n = name.c_str();
  int s = lib([&] { return oxa_open_data_file(n, "new", &err, &st); });
  if (s < 0) return;
  check(
      lib([&] { return oxa_write_header_line(s, 1, 1, "Title", "a title", &err, &st); }));
  const long dim[] = {2, 3, 2};
  const float v[6] = {1, 2, 3, 4, 5, 6};
  check(lib([&] { return oxa_write_data(s, 1, 1, dim, v, MFloat, &err, &st); }));
  check(lib([&] { return oxa_write_header_long(s, 2, 1, "N", 5, &err, &st); }));
  lib([&] { return oxa_close_data_file(s, &err, &st); });
  s = lib([&] { return oxa_open_data_file(n, "read", &err, &st); });
  if (s >= 0) {
    long *d = nullptr;
    void *p = nullptr;
    size_t size = 0;
    check(lib([&] { return oxa_read_data(s, 1, 1, &d, &size, &p, MDouble, &err, &st); }));
    free(p); /* handed out by the read, if it succeeded */
    free(d);
    char value[256];
    check(lib([&] { return oxa_read_header_line(s, 1, 1, "Title", value, &err, &st); }));
    check(lib([&] { return oxa_read_header(s, 1, 1, "list", &err, &st); }));
    lib([&] { return oxa_close_data_file(s, &err, &st); });
  }
  lib([&] { return oxa_history_new("i0"); });
  lib([&] { return oxa_history_argv("i0", "prog"); });
  lib([&] { return oxa_history_argv("i0", "argument with blanks"); });
  char line[256], buf[512];
  lib([&] { return oxa_history_get_argv(line, sizeof line, "i0"); });
  lib([&] { return filename_full(buf, sizeof buf, "a/../b.oxa"); });
  lib([&] { return filename_pattern(buf, sizeof buf, "img%%%.oxa", 12); });
  s = lib([&] { return oxa_open_data_file(bsl.c_str(), "read", &err, &st); });
  if (s >= 0) {
    long *d = nullptr;
    void *p = nullptr;
    size_t size = 0;
    check(lib([&] { return oxa_read_data(s, 1, 1, &d, &size, &p, MFloat, &err, &st); }));
    free(p); /* handed out by the read, if it succeeded */
    free(d);
    lib([&] { return oxa_close_data_file(s, &err, &st); });
  }
}

/* A BSL set opened while memory runs out: the open fails saying so
 * (CouldNotMallocMemory and a message), never as a header that is not a
 * BSL header, and leaves no stream in use. */
TEST(OxaOutOfMemory, OpeningABslSetSaysSo) {
  oxatest::ScratchDir dir;
  std::string bsl = dir.path("h.bsl");
  oxatest::write_file(bsl, "t\ns\n 2 1 3 0 0 0 0 0 0 0\nM1\n 1 1 1 0 0 0 0 0 0 0\nM2\n");
  oxatest::write_file(dir.path("M1"), std::string(24, '\0'));
  oxatest::write_file(dir.path("M2"), std::string(4, '\0'));
  long n = 0;
  for (; n < 500; ++n) {
    long before = failures;
    fail_after = n;
    int err = 0, st = 0;
    testing::internal::CaptureStderr();
    int s = lib([&] { return oxa_open_data_file(bsl.c_str(), "read", &err, &st); });
    const std::string messages = testing::internal::GetCapturedStderr();
    fail_after = -1;
    if (failures == before) {
      EXPECT_GE(s, 0);
      oxa_free_all();
      break; /* the open needs fewer allocations */
    }
    if (s >= 0) { /* it did without */
      oxa_close_data_file(s, &err, &st);
      continue;
    }
    EXPECT_TRUE(err == CouldNotMallocMemory || err == ErrorCreatingGeneralBlock)
        << "allocation " << n << ": error " << err << "\n"
        << messages;
    if (err == CouldNotMallocMemory) {
      EXPECT_NE(messages.find("out of memory"), std::string::npos) << messages;
    }
    EXPECT_EQ(messages.find("cannot enter"), std::string::npos) << messages;
    oxa_free_all();
  }
  EXPECT_GT(n, 5);
  EXPECT_LT(n, 500);
  int err = 0, st = 0;
  for (int i = 0; i < oxa_maxfiles(); ++i)
    EXPECT_GE(oxa_open_data_file("mem", "temp", &err, &st), 0) << i;
  oxa_free_all();
}

TEST(OxaOutOfMemory, EveryAllocationMayFail) {
  oxatest::ScratchDir dir;
  std::string name = dir.path("oom.oxa"), bsl = dir.path("h.bsl");
  oxatest::write_file(bsl, "t\ns\n 2 1 1 0 0 0 0 0 0 0\nM1\n");
  oxatest::write_file(dir.path("M1"), std::string(8, '\0'));
  int bad = 0;
  session(name, bsl, &bad); // a run without failures for comparison
  ASSERT_EQ(bad, 0);
  testing::internal::CaptureStderr();
  long n = 0;
  for (; n < 2000; ++n) {
    long before = failures;
    fail_after = n;
    session(name, bsl, &bad);
    fail_after = -1;
    oxa_free_all();
    if (failures == before) break; // the session needs fewer allocations
  }
  testing::internal::GetCapturedStderr();
  EXPECT_GT(n, 20);
  EXPECT_LT(n, 2000) << "more allocations than tried";
  EXPECT_EQ(bad, 0);
  // everything still works afterwards, and every stream is free again
  int err = 0, st = 0;
  for (int i = 0; i < oxa_maxfiles(); ++i)
    EXPECT_GE(oxa_open_data_file("mem", "temp", &err, &st), 0) << i;
  oxa_free_all();
}

} // namespace
