/*
 * replacekey.cpp: libFuzzer target for the header-key substitution.
 *
 * The first input byte chooses the default block, parameter and buffer
 * size, the rest is the text.  Blocks 1 and 3 read from a small header held
 * in memory (image 7 of memory 1), block 2 is a dummy, block 0 the output.
 * Whatever the text, every call must end with a status and a terminated
 * result, never read or write outside its buffers, recurse without bound or
 * hand out a cut text as complete.
 * SPDX-License-Identifier: MIT
 */
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "oxapack/oxaio.h"
#include "vornpack/VornDefinition.h"
#include "vornpack/VornError.h"
#include "vornpack/VornOption.h"
#include "vornpack/VornReplacekey.h"

namespace {

struct Setup {
  CmdBlk cb;
  ImgBlk ib[4];
  long num[4] = {5, 7, 8, 7};
  bool ok = false;
  Setup() {
    InitOptions("", "fuzz V1", nullptr, 1, &cb, ib, 4);
    int err = 0, st = 0;
    int s = oxa_open_data_file("replacekey-fuzz", "temp", &err, &st);
    if (s < 0) return;
    const char *const keys[][2] = {
        {"Dummy", "-1"},       {"Offset", "1.5 2.5"}, {"Spaced", " 1.5  2.5 "},
        {"Title", "sample A"}, {"KeyName", "Title"},  {"Nest", "[Title,[INUM]]"},
        {"Empty", ""},         {"Comma", "1,2]3["},
    };
    for (const auto &kv : keys)
      if (!oxa_write_header_line(s, 7, 1, kv[0], kv[1], &err, &st)) return;
    std::snprintf(ib[1].FileName, sizeof ib[1].FileName, "/data/run/img007.oxa");
    ib[1].Stream = ib[3].Stream = s;
    ib[1].FileNumber = 7;
    ib[2].StreamOpenMode = IO_Dummy;
    std::snprintf(ib[2].FileName, sizeof ib[2].FileName, DUMMYFILENAME);
    cb.Cycles = 3;
    ok = true;
  }
};

void check_terminated(const char *buffer, size_t buflen) {
  if (buffer && std::memchr(buffer, '\0', buflen) == nullptr) __builtin_trap();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static Setup setup;
  if (!setup.ok) __builtin_trap(); /* the fixture itself must work */
  if (size == 0) return 0;
  const unsigned choice = data[0];
  const int blkno = static_cast<int>(choice % 6) - 1; /* -1 .. 4: also out of range */
  const long npar = static_cast<long>((choice / 6) % 4) - 1;
  std::string text(reinterpret_cast<const char *>(data + 1), size - 1);
  const char *s = text.c_str();

  int status = Success;
  char small[12], line[IO_len];
  const size_t smalllen = 1 + choice % sizeof small;
  check_terminated(replacekey(small, smalllen, s, npar, &setup.cb, setup.ib, setup.num,
                              blkno, &status),
                   smalllen);
  check_terminated(replacekey(line, sizeof line, s, npar, &setup.cb, setup.ib, nullptr,
                              blkno, &status),
                   sizeof line);
  const char *r = linekeyvalue(line, sizeof line, s, npar, &setup.cb, setup.ib, setup.num,
                               blkno, &status);
  if ((r == nullptr) != (status != Success)) __builtin_trap();
  if (r && std::strlen(r) >= sizeof line) __builtin_trap();
  doublekeyvalue(s, &setup.cb, setup.ib, setup.num, blkno, &status);
  longkeyvalue(s, &setup.cb, setup.ib, setup.num, blkno, &status);
  return 0;
}
