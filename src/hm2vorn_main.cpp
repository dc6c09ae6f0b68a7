/*
 * hm2vorn_main.cpp: the program hm2vorn without its entry point: its
 * defaults, its dialogue and the run of the image loop.  main() (in
 * hm2vorn.cpp) only calls hm2vorn_main, so that the fault program can arm its
 * countdown before the same run.
 *
 * Block 0 is the output, block 1 the frames (memory 1 of the BSL data set),
 * block 2 the scaler memory and block 3 the timing memory of the same set.
 * The positional arguments are: input file, output file, scaler memory,
 * timing memory, BSL input byte order.
 * SPDX-License-Identifier: MIT
 */
#include "src/hm2vorn_main.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdio>
#include <cstring>
#include <initializer_list>

#ifdef __GLIBC__
#include <malloc.h>
#endif

#include "oxapack/filename.h"
#include "src/hm2vorn_func.h"
#include "vornpack/VornDefinition.h"
#include "vornpack/VornError.h"
#include "vornpack/VornImage.h"
#include "vornpack/VornInput.h"
#include "vornpack/VornOption.h"
#include "vornpack/VornRoutine.h"

namespace {

const char *const kUsage = "[options] <i1nam> <onam> <odum> <i2mem> <i3mem> <bibo>";
const char *const kVersion = "hm2vorn V4.62 2012-01-31";

const long kScalerMemory = 2;
const long kTimingMemory = 3;
const long kHighByteFirst = 2;

/* Words like "-5" are positional numbers, not options. */
const int kRejectNumbers = 1;
/* One positional argument at least, or the dialogue asks for everything. */
const int kArgumentsWithoutDialogue = 1;

const char *const kDefaultInput = "A00000.BSL";
const char *const kDefaultOutput = "output.oxa";
const char *const kDummyFileName = DUMMYFILENAME;

/* Input files read only and must exist; the output never overwrites an
 * image that is already in it. */
const long kInputOpenMode = IO_Old | IO_FileProtect;
const long kOutputOpenMode = IO_ImageProtect;

/* Names of the BSL byte orders, closed by a null entry. */
const char *const _BOrderStrings[] = {"UnSpecified", "LowByteFirst", "HighByteFirst",
                                      nullptr};
const unsigned kByteOrders = 3;

/* A BSL header name has the form "Xnn000.ext". */
const size_t kBslNameLen = 10;
const size_t kBslRunLen = 3;

/* A run that converted no frame has failed: the input file does not exist,
 * or none of the frames asked for is in it. */
void no_frame_found(const ImgBlk *ib, int *pstatus) {
  const ImgBlk &in = ib[kFrameBlock];
  char name[IO_len], pattern[IO_len], full[IO_len];
  if (!filename_parameter(name, sizeof name, in.Name.V, 0) ||
      !filename_pattern(pattern, sizeof pattern, name, in.FFirst.V) ||
      !filename_full(full, sizeof full, pattern))
    std::snprintf(full, sizeof full, "%s", in.Name.V);
  char message[2 * IO_len];
  if (!filename_exists(full)) {
    std::snprintf(message, sizeof message, "%s: no such file", full);
    *pstatus = FileNotFound;
  } else {
    std::snprintf(message, sizeof message,
                  "%s: no frame of memory %ld in the range asked for", full, in.Memory.V);
    *pstatus = WrongImageNumber;
  }
  SetVornError("hm2vorn", "main", message);
}

} // namespace

const char *_ByteOrder2String(int byte_order) {
  unsigned index = static_cast<unsigned>(byte_order);
  return _BOrderStrings[index < kByteOrders ? index : 0];
}

char *outputname_default(char *buffer, size_t buflen, const char *pattern) {
  if (!buffer || buflen == 0) return buffer;
  char name[IO_len];
  if (!filename_name(name, sizeof name, pattern)) name[0] = '\0';

  /* "A00000.BSL" gives "a00.bsl": the run letters and the extension. */
  if (std::strlen(name) == kBslNameLen && buflen > 6 &&
      std::strncmp(name + kBslRunLen, "000.", 4) == 0) {
    char result[kBslNameLen];
    size_t n = 0;
    for (size_t i = 0; i < kBslRunLen; i++)
      result[n++] = static_cast<char>(std::tolower(static_cast<unsigned char>(name[i])));
    result[n++] = '.';
    for (size_t i = 7; i < kBslNameLen; i++)
      result[n++] = static_cast<char>(std::tolower(static_cast<unsigned char>(name[i])));
    result[n] = '\0';
    std::snprintf(buffer, buflen, "%s", result);
    return buffer;
  }
  CopyLine(kDefaultOutput, buffer, buflen < INT_MAX ? static_cast<int>(buflen) : INT_MAX,
           0);
  return buffer;
}

/* Scaler and timing memories read image 1 of the frames' file, once. */
static void follow_frame_file(ImgBlk *dst, const ImgBlk *frames, int *pstatus) {
  if (!dst->Name.I) {
    CopyLine(frames->Name.V, dst->Name.V, IO_len, 0);
    dst->Name.I = 1;
  }
  if (!dst->First.I) {
    dst->First.V = 1;
    dst->First.I = 1;
  }
  if (!dst->Inc.I) {
    dst->Inc.V = 0;
    dst->Inc.I = 1;
  }
  /* File numbers written into the copied name apply to this block too (its
   * files follow the frames' files); image numbers do not: the scaler and
   * timing memories hold one image whatever frames are converted. */
  const IO_long first = dst->First, last = dst->Last, inc = dst->Inc;
  extract_filenumbers(dst, &dst->Name, 1, pstatus);
  dst->First = first;
  dst->Last = last;
  dst->Inc = inc;
}

void user_io(CmdBlk *pcb, ImgBlk *ib, int *pstatus) {
  char progname[IO_len];
  RightFR(pcb->argc > 0 && pcb->argv ? pcb->argv[0] : "", "/", progname, IO_len);

  if (pcb->argc < 2) std::printf("Usage: %s %s\n", progname, pcb->MainHelp);
  std::printf("\n");
  std::printf("   %s %s\n", progname, pcb->MainVersion);
  std::printf(
      "   Use option \"-i2nam (-i3nam) /dev/null\" to ignore scaler (timing) memory\n");
  std::printf("\n");

  argv_filename(pcb, "Input file name", ib, kFrameBlock, kDefaultInput, pstatus);
  if (*pstatus != Success) return;

  for (int b : {kScalerBlock, kTimingBlock}) {
    follow_frame_file(&ib[b], &ib[kFrameBlock], pstatus);
    if (*pstatus != Success) return;
  }

  char output_default[IO_len];
  outputname_default(output_default, sizeof output_default, ib[kFrameBlock].Name.V);
  argv_filename(pcb, "Output file name", ib, kOutputBlock, output_default, pstatus);
  if (*pstatus != Success) return;

  for (int b : {kFrameBlock, kScalerBlock, kTimingBlock, kOutputBlock}) {
    if (ib[b].OpenMode.I) continue;
    ib[b].OpenMode.V = b == kOutputBlock ? kOutputOpenMode : kInputOpenMode;
    ib[b].OpenMode.I = 1;
  }

  argv_long(pcb, "Memory of scaler data (0 for none)", &ib[kScalerBlock].Memory,
            ib[kScalerBlock].Memory.V, pstatus);
  if (*pstatus != Success) return;
  argv_long(pcb, "Memory of timing data (0 for none)", &ib[kTimingBlock].Memory,
            ib[kTimingBlock].Memory.V, pstatus);
  if (*pstatus != Success) return;

  /* Memory 0: the block reads nothing and yields an empty dummy image. */
  for (int b : {kScalerBlock, kTimingBlock})
    if (ib[b].Memory.V == 0) CopyLine(kDummyFileName, ib[b].Name.V, IO_len, 0);

  argv_long(pcb, "BSL input byte order (1: LowByteFirst, 2: HighByteFirst )",
            &pcb->BslInputByteOrder, pcb->BslInputByteOrder.V, pstatus);
  if (*pstatus != Success) return;

  std::printf("\n");
  const ImgBlk &in = ib[kFrameBlock];
  const ImgBlk &out = ib[kOutputBlock];
  if (in.Name.I) std::printf("i/p file             : %s\n", in.Name.V);
  if (out.Name.I) std::printf("o/p file             : %s\n", out.Name.V);
  if (in.First.I) std::printf("first image          : %ld\n", in.First.V);
  if (in.Last.I) std::printf("last image           : %ld\n", in.Last.V);
  if (in.Inc.I) std::printf("increment            : %ld\n", in.Inc.V);
  if (out.Dummy.I) std::printf("output dummy         : %s\n", out.Dummy.V);
  if (out.Dim[1].I) std::printf("output dimension 1   : %s\n", out.Dim[1].V);
  if (out.Dim[2].I) std::printf("output dimension 2   : %s\n", out.Dim[2].V);
  if (ib[kScalerBlock].Memory.I)
    std::printf("scaler memory        : %ld\n", ib[kScalerBlock].Memory.V);
  if (ib[kTimingBlock].Memory.I)
    std::printf("timing memory        : %ld\n", ib[kTimingBlock].Memory.V);
  if (pcb->BslInputByteOrder.I)
    std::printf("bsl input byte order : %s\n",
                _ByteOrder2String(static_cast<int>(pcb->BslInputByteOrder.V)));
  std::printf("\n");
  if (pcb->TestBit) {
    PrintBlocks(pcb, ib);
    std::printf("\n");
  }
}

namespace {

/* The arrays of frames and images are allocated and freed frame after
 * frame.  Left to itself, the allocator hands back to the system the top of
 * the heap that a freed array leaves, and the next frame's array comes on
 * fresh pages, which the system must map and clear: for frames of a few
 * MiB that costs as much as reading them.  Arrays up to kHeapArrays come
 * from the heap, and up to kKeptFree bytes of free heap stay, so that the
 * next array takes the pages of the last. */
void keep_freed_arrays() {
#ifdef __GLIBC__
  const int kHeapArrays = 32 << 20, kKeptFree = 256 << 20;
  mallopt(M_MMAP_THRESHOLD, kHeapArrays);
  mallopt(M_TRIM_THRESHOLD, kKeptFree);
#endif
}

} // namespace

int hm2vorn_main(int argc, char **argv) {
  (void)argc;
  keep_freed_arrays();
  CmdBlk cb;
  ImgBlk ib[kBlocks];
  int arg_no = 0;
  int status = Success;

  Hm2vornRun run{};
  InitOptions(kUsage, kVersion, &run, kRejectNumbers, &cb, ib, kBlocks);

  /* The program's own defaults: values only, the given-flags stay clear. */
  ib[kScalerBlock].Memory.V = kScalerMemory;
  ib[kTimingBlock].Memory.V = kTimingMemory;
  cb.BslInputByteOrder.V = kHighByteFirst;

  ReadOptions(argv, &arg_no, &cb, ib, &status);
  if (status == Success) {
    argv_start(&cb, kArgumentsWithoutDialogue);
    user_io(&cb, ib, &status);
    argv_end(&cb);
  }
  if (status == Success) {
    NewImageFill(0); /* hm2vorn sets every pixel of its new outputs */
    ImageLoop(&cb, ib, hm2vorn, nullptr, nullptr, 0, &status);
    if (status == Success && run.frames_added == 0) no_frame_found(ib, &status);
  }
  std::fflush(stdout);

  return ReportVornStatus(status, 0);
}
