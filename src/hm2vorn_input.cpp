/*
 * hm2vorn_input.cpp: what hm2vorn learns from its input before it
 * converts: the byte order the data show, the memory files the run needs,
 * and whether one output file can take the frames of several sets.
 * SPDX-License-Identifier: MIT
 */
#include "src/hm2vorn_input.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>

#include "oxapack/bslio.h"
#include "oxapack/bslorder.h"
#include "oxapack/filename.h"
#include "oxapack/oxaio.h"
#include "src/hm2vorn_func.h"
#include "src/hm2vorn_main.h"
#include "vornpack/VornError.h"
#include "vornpack/VornImage.h"

namespace {

const char *const kModule = "hm2vorn";

/* The memories a run reads: their blocks, names in messages and the
 * argument that leaves each out (none for the frames). */
const struct {
  int block;
  const char *role;
  const char *left_out_by;
} kMemories[] = {
    {kFrameBlock, "frame memory", nullptr},
    {kScalerBlock, "scaler memory", "give 0 as scaler memory to convert without it"},
    {kTimingBlock, "timing memory", "give 0 as timing memory to convert without it"},
};

/* Sets of a numbered pattern looked at, at most. */
const long kMaxSetsChecked = 100000;

/* The first file number of block b: its own, else that of the frames. */
long first_file_number(const ImgBlk *ib, int b) {
  if (ib[b].FFirst.I) return ib[b].FFirst.V;
  return ib[kFrameBlock].FFirst.I ? ib[kFrameBlock].FFirst.V : 1;
}

/* The name of block b's file for file number fnum, typed and full. */
bool file_names(const ImgBlk *ib, int b, long fnum, char *typed, size_t typedlen,
                char *full, size_t fulllen) {
  char name[IO_len];
  if (!filename_parameter(name, sizeof name, ib[b].Name.V, 0) ||
      !filename_pattern(typed, typedlen, name, fnum))
    return false;
  return filename_full(full, fulllen, typed) != nullptr;
}

/* The BSL stream of a header file, -1 when it is none; only a regular file
 * is opened (a FIFO would block). */
int open_set(const char *full) {
  struct stat st;
  if (stat(full, &st) != 0 || !S_ISREG(st.st_mode)) return -1;
  return open_bsl_file(full, "read");
}

void fail(const char *message, int status, int *pstatus) {
  SetVornError(kModule, "input", message);
  *pstatus = status;
}

/* Passes of the image loop over first .. last by inc within the images
 * lo .. hi that the file holds. */
long images_asked(long first, long last, long inc, long lo, long hi) {
  if (inc == 0) return 1;
  if (inc > 0) {
    first = std::max(first, lo);
    last = std::min(last, hi);
    return first <= last ? (last - first) / inc + 1 : 0;
  }
  first = std::min(first, hi);
  last = std::max(last, lo);
  return first >= last ? (first - last) / -inc + 1 : 0;
}

} // namespace

bool block_file(const ImgBlk *ib, int b, char *typed, size_t typedlen, char *full,
                size_t fulllen) {
  return file_names(ib, b, first_file_number(ib, b), typed, typedlen, full, fulllen);
}

int input_byte_order(const ImgBlk *ib) {
  char typed[IO_len], full[IO_len];
  if (!block_file(ib, kFrameBlock, typed, sizeof typed, full, sizeof full)) return 0;
  const int order = bsl_detect_byteorder(full, nullptr);
  return order > 0 ? order : 0;
}

void warn_byte_order(const ImgBlk *ib, long given, int detected) {
  if (!detected || (given != BOrderLowByteFirst && given != BOrderHighByteFirst) ||
      given == detected)
    return;
  char typed[IO_len], full[IO_len];
  if (!block_file(ib, kFrameBlock, typed, sizeof typed, full, sizeof full)) return;
  std::fflush(stdout);
  std::fprintf(stderr,
               "WARNING: %s: its values are implausible read as %s (byte order %ld) "
               "but plausible read as %s (byte order %d); converting as %s, as asked\n",
               typed, oxa_byteorder2string(static_cast<int>(given)), given,
               oxa_byteorder2string(detected), detected,
               oxa_byteorder2string(static_cast<int>(given)));
}

void check_memory_files(const ImgBlk *ib, int *pstatus) {
  *pstatus = Success;
  for (const auto &m : kMemories) {
    const ImgBlk &b = ib[m.block];
    if (std::strcmp(b.Name.V, DummyFileName) == 0 || b.Memory.V == 0) continue;
    char typed[IO_len], full[IO_len];
    if (!block_file(ib, m.block, typed, sizeof typed, full, sizeof full)) continue;
    const int stream = open_set(full);
    if (stream < 0) continue; /* no BSL set: the image loop tells */

    /* a memory the set does not have reads as missing images, as in every
     * set of one memory converted with the default memories 2 and 3 */
    const char *file_name = nullptr;
    int reason = 0;
    const bool in_set =
        bsl_memory_info(stream, b.Memory.V, nullptr, nullptr, nullptr, &file_name) == 0;
    const bool readable = !in_set || bsl_read_memory_start(stream, b.Memory.V, nullptr, 0,
                                                           nullptr, &reason) == 0;
    /* the memory file as the user would type it: in the directory of the
     * header file as typed */
    char shown[2 * IO_len];
    const char *slash = std::strrchr(typed, '/');
    std::snprintf(shown, sizeof shown, "%.*s%s",
                  slash ? static_cast<int>(slash - typed + 1) : 0, typed,
                  file_name ? file_name : "");
    close_bsl_file(stream);
    if (readable) continue;

    char message[4 * IO_len];
    const int used =
        reason == ENOENT
            ? std::snprintf(message, sizeof message, "%s %ld: file %s not found", m.role,
                            b.Memory.V, shown)
            : std::snprintf(message, sizeof message, "%s %ld: file %s cannot be read: %s",
                            m.role, b.Memory.V, shown,
                            reason && reason != EINVAL ? std::strerror(reason)
                                                       : "not a regular file");
    if (m.left_out_by && used > 0 && static_cast<size_t>(used) < sizeof message)
      std::snprintf(message + used, sizeof message - static_cast<size_t>(used), "; %s",
                    m.left_out_by);
    fail(message, reason == ENOENT ? FileNotFound : FileOpeningError, pstatus);
    return;
  }
}

void check_sets_into_one_file(const ImgBlk *ib, int *pstatus) {
  *pstatus = Success;
  const ImgBlk &in = ib[kFrameBlock];
  const ImgBlk &out = ib[kOutputBlock];
  /* an output increment of 0 sums each set into one image: nothing lost */
  if (!filename_has_pattern(in.Name.V) || filename_has_pattern(out.Name.V) ||
      (out.Inc.I && out.Inc.V == 0))
    return;
  const long first = first_file_number(ib, kFrameBlock);
  const long last = in.FLast.I ? in.FLast.V : first;
  const long inc = in.FInc.I ? in.FInc.V : 1;
  long sets = inc == 0 ? 1 : (last - first) / inc + 1;
  if (sets < 1) sets = 1;
  if (sets > kMaxSetsChecked) sets = kMaxSetsChecked;

  for (long k = 0; k < sets; k++) {
    const long fnum = first + k * inc;
    char typed[IO_len], full[IO_len];
    if (!file_names(ib, kFrameBlock, fnum, typed, sizeof typed, full, sizeof full) ||
        !filename_exists(full))
      continue;
    int err = 0, status = 0;
    const int stream = oxa_open_data_file(full, "read", &err, &status);
    if (status != 0 || stream < 0) continue; /* the image loop tells */
    long lo = 1, hi = 0;
    const bool found =
        oxa_search_minmax_number(stream, in.Memory.V, &lo, &hi, &err, &status) &&
        status == 0;
    oxa_close_data_file(stream, &err, &status);
    if (!found) continue;
    const long asked =
        images_asked(in.First.I ? in.First.V : lo, in.Last.I ? in.Last.V : hi,
                     in.Inc.I ? in.Inc.V : 1, lo, hi);
    if (asked <= 1) continue;
    /* the output name that writes one file per set: the default one when it
     * has the pattern of the input name */
    char per_set[IO_len];
    outputname_default(per_set, sizeof per_set, in.Name.V);
    if (!filename_has_pattern(per_set))
      std::snprintf(per_set, sizeof per_set, "out%%%%.oxa");
    char message[4 * IO_len + 512];
    std::snprintf(message, sizeof message,
                  "%s holds frames %ld to %ld, but one output file (%s) takes one image "
                  "of each set of %s, numbered by the set; to convert every frame, "
                  "write one file per set with a number pattern in the output name "
                  "too (such as '%s'), or sum each set with -oinc 0, or choose one "
                  "frame with -i1fst and -i1lst",
                  typed, lo, hi, out.Name.V, in.Name.V, per_set);
    fail(message, WrongImageNumber, pstatus);
    return;
  }
}
