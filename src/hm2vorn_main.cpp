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
#include <csignal>
#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "hm2vorn_version.h"
#include "oxapack/filename.h"
#include "oxapack/oxaio.h"
#include "oxapack/threads.h"
#include "src/hm2vorn_func.h"
#include "src/hm2vorn_input.h"
#include "src/hm2vorn_report.h"
#include "vornpack/VornDefinition.h"
#include "vornpack/VornError.h"
#include "vornpack/VornImage.h"
#include "vornpack/VornInput.h"
#include "vornpack/VornOption.h"
#include "vornpack/VornRoutine.h"

namespace {

/* The positional arguments in the order the dialogue reads them. */
const char *const kUsage = "[options] <i1nam> <onam> <i2mem> <i3mem> <bibo>";
const char *const kVersion = "hm2vorn V4.62 2012-01-31";

/* The option -thrd N: at most N threads at a time (1: none besides the
 * main thread), in the first integer slot of the program's own options. */
const char *const kThreadsOption = "thrd";
const int kThreadsSlot = 0;

const long kScalerMemory = 2;
const long kTimingMemory = 3;
const long kHighByteFirst = 2;

/* Words like "-5" are positional numbers, not options. */
const int kRejectNumbers = 1;
/* Input file, output file, scaler memory, timing memory, byte order. */
const int kPositionalArguments = 5;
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

/* The program's own flag options and their slots in the command block:
 * +q (quiet) prints only warnings, errors and the summary; +trim cuts an
 * output whose last image a run left incomplete back to its complete
 * images before appending, instead of refusing it. */
enum { kQuietFlag = 0, kTrimFlag = 1 };
struct FlagOption {
  const char *code;
  int slot;
};
const FlagOption kFlagOptions[] = {{"q", kQuietFlag}, {"trim", kTrimFlag}};

/* A BSL header name has the form "Xnn000.ext". */
const size_t kBslNameLen = 10;
const size_t kBslRunLen = 3;

/* A run that converted no frame has failed: the input file does not exist,
 * or none of the frames asked for is in it. */
void no_frame_found(const ImgBlk *ib, int *pstatus) {
  const ImgBlk &in = ib[kFrameBlock];
  char typed[IO_len], full[IO_len];
  if (!block_file(ib, kFrameBlock, typed, sizeof typed, full, sizeof full))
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

/* "--help" and "--version", the words every command-line user tries
 * first: the option reader stops at them as unknown options (its codes are
 * single words of at most four letters), and they are answered here.
 * True when the word at arg_no was one of them. */
bool answer_long_request(CmdBlk *pcb, int status, int arg_no) {
  if (status != NoOption || arg_no < 1 || arg_no >= pcb->argc) return false;
  const char *word = pcb->argv[arg_no];
  if (std::strcmp(word, "--help") == 0) {
    pcb->Help.V = 0;
    ShowHelp(pcb);
  } else if (std::strcmp(word, "--version") == 0) {
    std::printf("%s\n%s\n", pcb->MainVersion, HM2VORN_PACKAGE_LINE);
  } else {
    return false;
  }
  VornError_init(); /* forget the option reader's report */
  return true;
}

/* The thread budget of the option -thrd, when given: at least 1. */
void set_thread_limit(const CmdBlk *pcb, int *pstatus) {
  const IO_long &threads = pcb->Num[kThreadsSlot];
  if (!threads.I) return;
  if (threads.V < 1) {
    char message[IO_len];
    std::snprintf(message, sizeof message,
                  "-%s %ld: the number of threads must be at least 1", kThreadsOption,
                  threads.V);
    SetVornError("hm2vorn", "main", message);
    *pstatus = OutOfRange;
    return;
  }
  threads_set_limit(threads.V < INT_MAX ? static_cast<int>(threads.V) : INT_MAX);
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

/* The next positional word, null when none is left. */
static const char *next_word(const CmdBlk *pcb) {
  const int i = *pcb->parg_no + 1;
  return pcb->argv && i >= 1 && i < pcb->argc ? pcb->argv[i] : nullptr;
}

/* The BSL byte order: the one given as an option, a word or an answer, else
 * the one the data show, which is then also the dialogue's default.  A
 * byte order given against the data is converted as asked, with a warning.
 * *from_data tells that the data chose. */
static void read_byte_order(CmdBlk *pcb, ImgBlk *ib, bool *from_data, int *pstatus) {
  IO_long &order = pcb->BslInputByteOrder;
  const bool option_given = order.I != 0;
  const char *word = next_word(pcb);
  const bool word_given =
      word && std::strcmp(word, SkipToken) != 0 && std::strcmp(word, WildCard) != 0;
  const int detected = input_byte_order(ib);
  if (!option_given && !word_given && detected) order.V = detected;

  argv_long(pcb, "BSL input byte order (1: LowByteFirst, 2: HighByteFirst )", &order,
            order.V, pstatus);
  if (*pstatus != Success) return;
  if (order.I && order.V != BOrderLowByteFirst && order.V != BOrderHighByteFirst) {
    ShowByteOrders();
    char message[IO_len];
    std::snprintf(
        message, sizeof message,
        "byte order %ld: give 1 (LowByteFirst) or 2 (HighByteFirst), or no byte "
        "order to let the data decide",
        order.V);
    SetVornError("hm2vorn", "user_io", message);
    *pstatus = ScanError;
    return;
  }
  *from_data = detected && !option_given && !word_given && order.V == detected;
  if (*from_data)
    order.I = 1; /* also after a skipped argument: the data decided */
  else
    warn_byte_order(ib, order.V, detected);
}

void user_io(CmdBlk *pcb, ImgBlk *ib, int *pstatus) {
  char progname[IO_len];
  RightFR(pcb->argc > 0 && pcb->argv ? pcb->argv[0] : "", "/", progname, IO_len);
  /* a quiet run (+q) prints neither the banner nor the summary */
  const bool talk = !pcb->Flg[kQuietFlag].V;

  if (pcb->argc < 2) std::printf("Usage: %s %s\n", progname, pcb->MainHelp);
  if (talk) {
    std::printf("\n");
    std::printf("   %s %s\n", progname, pcb->MainVersion);
    std::printf(
        "   Use option \"-i2nam (-i3nam) /dev/null\" to ignore scaler (timing) memory\n");
    std::printf("\n");
  }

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

  bool from_data = false;
  read_byte_order(pcb, ib, &from_data, pstatus);
  if (*pstatus != Success) return;
  if (!talk) return;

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
    std::printf("bsl input byte order : %s%s\n",
                _ByteOrder2String(static_cast<int>(pcb->BslInputByteOrder.V)),
                from_data ? " (from the data)" : "");
  std::printf("\n");
  if (pcb->TestBit) {
    PrintBlocks(pcb, ib);
    std::printf("\n");
  }
}


int hm2vorn_main(int argc, char **argv) {
  (void)argc;
  CmdBlk cb;
  ImgBlk ib[kBlocks];
  int arg_no = 0;
  int status = Success;

  /* Beyond a file size limit (ulimit -f) a write then fails with EFBIG and
   * the run ends with its report, instead of being killed by SIGXFSZ. */
  std::signal(SIGXFSZ, SIG_IGN);

  Hm2vornRun run{};
  InitOptions(kUsage, kVersion, &run, kRejectNumbers, &cb, ib, kBlocks);
  for (const FlagOption &f : kFlagOptions) DefFlgOption(&cb, f.code, f.slot);
  DefIntOption(&cb, kThreadsOption, kThreadsSlot);

  /* The program's own defaults: values only, the given-flags stay clear. */
  ib[kScalerBlock].Memory.V = kScalerMemory;
  ib[kTimingBlock].Memory.V = kTimingMemory;
  cb.BslInputByteOrder.V = kHighByteFirst;

  ReadOptions(argv, &arg_no, &cb, ib, &status);
  oxa_set_trim_incomplete(static_cast<int>(cb.Flg[kTrimFlag].V));
  if (answer_long_request(&cb, status, arg_no)) {
    std::fflush(stdout);
    return Success;
  }
  if (status == Success) argv_check(&cb, kPositionalArguments, &status);
  if (status == Success) set_thread_limit(&cb, &status);
  if (status == Success) {
    argv_start(&cb, kArgumentsWithoutDialogue);
    user_io(&cb, ib, &status);
    argv_end(&cb);
  }
  if (status == Success) check_memory_files(ib, &status);
  if (status == Success) check_sets_into_one_file(ib, &status);
  if (status == Success) {
    cb.MainSetsOutput = 1; /* hm2vorn sets its new outputs (new_output_pixels) */
    /* a pass without its frame converts nothing: no image of scaler values
     * alone, nothing added into a sum */
    ImageLoopLeadBlock(kFrameBlock);
    /* no empty leftovers: an output file that this run made and completed
     * no image in goes again (a failed run, a set missing from a pattern) */
    ImageLoopRemoveEmpty(1);
    report_start(cb.Flg[kQuietFlag].V != 0);
    ImageLoop(&cb, ib, hm2vorn, nullptr, nullptr, 0, &status);
    if (status == Success && run.frames_added == 0) no_frame_found(ib, &status);
    report_summary(run.frames_added);
  }
  std::fflush(stdout);

  return ReportVornStatus(status, 0);
}
