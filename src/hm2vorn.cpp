/*
 * hm2vorn.cpp: converts the frames of a BSL data set into OXA data files.
 *
 * Block 0 is the output, block 1 the frames (memory 1 of the BSL data set),
 * block 2 the scaler memory and block 3 the timing memory of the same set.
 */
#include "vornpack/VornError.h"
#include "vornpack/VornOption.h"

namespace {

const char *const kUsage = "[options] <i1nam> <onam> <odum> <i2mem> <i3mem> <bibo>";
const char *const kVersion = "hm2vorn V4.62 2012-01-31";

enum { kBlocks = 4, kScalerBlock = 2, kTimingBlock = 3 };

const long kScalerMemory = 2;
const long kTimingMemory = 3;
const long kHighByteFirst = 2;

/* Words like "-5" are positional numbers, not options. */
const int kRejectNumbers = 1;

} // namespace

int main(int argc, char **argv) {
  (void)argc;
  (void)argv;
  CmdBlk cb;
  ImgBlk ib[kBlocks];
  int status = Success;

  InitOptions(kUsage, kVersion, nullptr, kRejectNumbers, &cb, ib, kBlocks);

  /* The program's own defaults: values only, the given-flags stay clear. */
  ib[kScalerBlock].Memory.V = kScalerMemory;
  ib[kTimingBlock].Memory.V = kTimingMemory;
  cb.BslInputByteOrder.V = kHighByteFirst;

  return ReportVornStatus(status, 0);
}
