/*
 * VornRoutine_argv.cpp: the standard dialogue of the image blocks: input
 * file names, output file name, image numbers, output dummy and dimensions,
 * with defaults taken from the files themselves.
 * SPDX-License-Identifier: MIT
 */
#include "vornpack/VornRoutine.h"

#include <cstdio>
#include <vector>

#include "oxapack/filename.h"
#include "vornpack/VornError.h"

namespace {

/* Open modes the dialogue gives blocks whose mode is not set: inputs must
 * exist and are read only; the output is opened in "any" mode and keeps the
 * images already in it. */
const long kInputOpenMode = IO_Old | IO_FileProtect;
const long kOutputOpenMode = IO_ImageProtect;

const char *const kDefaultInput = "input.oxa";
const char *const kDefaultOutput = "output.oxa";

void set_mode_default(IO_long *mode, long value) {
  if (mode->I) return;
  mode->V = value;
  mode->I = 1;
}

/* The default output name: the name of `input` without directory and
 * extension, followed by `extension`; "output.oxa" without an extension. */
void output_default(char *buffer, size_t buflen, const char *input,
                    const char *extension) {
  char name[IO_len], body[IO_len];
  if (!extension || !filename_name(name, sizeof name, input) ||
      !filename_body(body, sizeof body, name) ||
      std::snprintf(buffer, buflen, "%s%s", body, extension) >= static_cast<int>(buflen))
    std::snprintf(buffer, buflen, "%s", kDefaultOutput);
}

/* The inputs first .. last were opened for the dialogue: close them again.
 * The first failure to close becomes the status unless one is set. */
void close_inputs(CmdBlk *pcb, ImgBlk *ib, int first, int last, int *pstatus) {
  for (int n = first; n <= last; n++) {
    int status = Success;
    CloseImageFile(pcb, ib, n, &status);
    if (*pstatus == Success) *pstatus = status;
  }
}

/* The dialogue proper; the caller closes the inputs it opened. */
void argv_blocks(CmdBlk *pcb, ImgBlk *ib, ImgHeadBlk *ihb, VornImageFunction InitFunction,
                 const char *Extension, int block_1st, int block_lst, long *Num,
                 int *popened, int *pstatus) {
  const int b1 = block_1st > 1 ? block_1st : 1;
  const bool with_output = block_1st < 1;
  long MinImage = 1, MaxImage = 1;
  char prompt[IO_len];

  for (int n = b1; n <= block_lst; n++) {
    ImgBlk &in = ib[n];
    set_mode_default(&in.OpenMode, kInputOpenMode);
    std::snprintf(prompt, sizeof prompt, "Input sequence %d", n);
    argv_filename(pcb, prompt, ib, n, n == 1 ? kDefaultInput : ib[n - 1].Name.V, pstatus);
    if (*pstatus != Success) return;
    OpenImageFile(pcb, ib, n, in.Name.V, in.FFirst.V, in.OpenMode.V, pstatus);
    if (*pstatus != Success) return;
    *popened = n;
    SearchMinMaxImage(pcb, ib, n, &MinImage, &MaxImage, pstatus);
    if (*pstatus != Success) return;
    if (!in.First.I) in.First.V = MinImage;
    if (!in.Last.I) in.Last.V = MaxImage;
    Num[n] = in.First.V;
  }

  if (with_output) {
    ImgBlk &out = ib[0];
    set_mode_default(&out.OpenMode, kOutputOpenMode);
    char defname[IO_len];
    if (out.Name.I)
      std::snprintf(defname, sizeof defname, "%s", out.Name.V);
    else
      output_default(defname, sizeof defname, b1 <= block_lst ? ib[b1].Name.V : "",
                     Extension);
    argv_filename(pcb, "Output sequence", ib, 0, defname, pstatus);
    if (*pstatus != Success) return;
  }

  const bool two_blocks = pcb->ImgBlkLen >= 2;
  bool header_read = false;
  if (b1 == 1 && block_lst >= 1 && two_blocks) {
    ImgBlk &in = ib[1];
    argv_long(pcb, "First image of input sequence 1", &in.First, in.First.V, pstatus);
    if (*pstatus != Success) return;
    /* A first image given as the last word of the command line asks for
     * that one image. */
    const bool first_was_last = *pcb->parg_no == pcb->argc - 1;
    argv_long(pcb, "Last image of input sequence 1", &in.Last,
              first_was_last ? in.First.V : in.Last.V, pstatus);
    if (*pstatus != Success) return;
    argv_long(pcb, "Increment of input sequence 1", &in.Inc, 1, pstatus);
    if (*pstatus != Success) return;
    Num[1] = in.First.V;
    header_read = ReadImageHeader(pcb, ib, 1, Num, ihb, pstatus) && *pstatus == Success;
    if (*pstatus != Success) return;
    if (pcb->TestBit) PrintImageHeaderBlock(&ihb[1]);
  }

  for (int n = b1 > 2 ? b1 : 2; n <= block_lst; n++) {
    std::snprintf(prompt, sizeof prompt, "First image of input sequence %d", n);
    argv_long(pcb, prompt, &ib[n].First, ib[n].First.V, pstatus);
    if (*pstatus != Success) return;
  }

  if (!with_output) return;
  ImgBlk &out = ib[0];
  Num[0] = out.First.I ? out.First.V : MinImage;
  NewImageHeader(pcb, ib, 0, Num, ihb, two_blocks && header_read ? &ihb[1] : nullptr,
                 InitFunction, pstatus);
  if (*pstatus != Success) return;
  std::snprintf(prompt, sizeof prompt, "Output dummy, e.g. %g", ihb[0].Dummy.V);
  argv_flexp(pcb, prompt, &out.Dummy, "", pstatus);
  if (*pstatus != Success) return;
  for (int c = 1; c <= 2; c++) {
    std::snprintf(prompt, sizeof prompt, "Output dimension %d, e.g. %ld", c,
                  ihb[0].Dim[c]);
    argv_lvexp(pcb, prompt, &out.Dim[c], out.Dim[c].I ? out.Dim[c].V : "", pstatus);
    if (*pstatus != Success) return;
  }
}

} // namespace

void ArgvBlocks(CmdBlk *pcb, ImgBlk *ib, ImgHeadBlk *ihb, VornImageFunction InitFunction,
                const char *Extension, int block_1st, int block_lst, int *pstatus) {
  SetVornError(VornRoutineVersion(), "ArgvBlocks", nullptr);
  *pstatus = Success;
  std::vector<long> Num;
  try {
    Num.assign(static_cast<size_t>(block_lst > 0 ? block_lst : 0) + 1, 0);
  } catch (...) {
    *pstatus = NotEnoughMemoryAvailable;
    return;
  }
  const int b1 = block_1st > 1 ? block_1st : 1;
  int opened = b1 - 1;
  argv_blocks(pcb, ib, ihb, InitFunction, Extension, block_1st, block_lst, Num.data(),
              &opened, pstatus);
  close_inputs(pcb, ib, b1, opened, pstatus);
}

void ArgvFilenames(CmdBlk *pcb, ImgBlk *ib, ImgHeadBlk *ihb, int block_1st, int block_lst,
                   int *pstatus) {
  ArgvBlocks(pcb, ib, ihb, nullptr, nullptr, block_1st, block_lst, pstatus);
}
