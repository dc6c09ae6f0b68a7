/*
 * VornImage_loop.cpp: the image loop: number ranges of the blocks, files
 * opened per file pass, inputs read per image pass, output images created,
 * accumulated and written.
 * SPDX-License-Identifier: MIT
 */
#include "vornpack/VornImage.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "oxapack/oxaio.h"
#include "oxapack/sx.h"
#include "vornpack/VornError.h"
#include "vornpack/VornImage_int.h"
#include "vornpack/VornReplacekey.h"

using vornimage::kNoAccess;

namespace {

/* Modes of the running loop, fixed at the start of ImageLoop. */
int VornImageLoop_single2multi = 0;
// Cannot be set together with the flag above: that mode needs a '%' in the output's name, this one
// needs a name without it. Both stay fixed for the whole run, so callbacks get the same answer in
// every pass.
int VornImageLoop_multi2single = 0;

/* Geometry library debug flags for TestBit above 1, 2 and 3. */
constexpr int kSxDebug[] = {SX_SHOWDATA, SX_SHOWDATA | SX_RASTER_DEBUG,
                            SX_SHOWDATA | SX_RASTER_DEBUG | SX_DEBUG};

/* First, last and increment of one loop per block, its number of passes
 * and the current numbers. */
struct Ranges {
  // Parallel arrays indexed by block number: entry 0 is the output, entry 1 the leading input that
  // the others follow.
  std::vector<long> first, last, inc, num;
  // Running out of memory becomes a return value here, so that callers can report it through their
  // status argument instead of letting an exception leave the loop.
  bool allocate(int nblocks) {
    try {
      const size_t n = static_cast<size_t>(nblocks);
      first.assign(n, 0);
      last.assign(n, 0);
      inc.assign(n, 0);
      num.assign(n, 0);
    } catch (const std::bad_alloc &) {
      return false;
    }
    return true;
  }
};

/* The options of one loop: the file numbers or the image numbers. */
struct LoopOptions {
  // Pointers to members let derive_followers apply the same rules to the file options and to the
  // image options of a block.
  IO_long ImgBlk::*first;
  IO_long ImgBlk::*last;
  IO_long ImgBlk::*inc;
};
constexpr LoopOptions kFileLoop = {&ImgBlk::FFirst, &ImgBlk::FLast, &ImgBlk::FInc};
constexpr LoopOptions kImageLoop = {&ImgBlk::First, &ImgBlk::Last, &ImgBlk::Inc};

/* A given option's value, else the derived one, which is stored into the
 * option's value without setting its flag. */
long given_or(IO_long *option, long derived) {
  if (option->I) return option->V;
  // ImageIsFirst, ImageIsLast and image_to_write read the value without looking at the flag, so it
  // has to be filled in. The flag stays unset so that the next file pass derives the value afresh.
  option->V = derived;
  return derived;
}

/* Outputs and inputs 2.. follow block 1 unless their options are given; an
 * input keeps a fixed number (increment 0) unless its last number is given. */
void derive_followers(ImgBlk *ib, int nblocks, const LoopOptions &o, Ranges *r) {
  ImgBlk *b0 = &ib[0];
  // The output takes all three values from block 1, increment included: with input images 1 to 10
  // in steps of 1, an output without options is numbered 1 to 10 as well.
  r->first[0] = given_or(&(b0->*o.first), r->first[1]);
  r->last[0] = given_or(&(b0->*o.last), r->last[1]);
  r->inc[0] = given_or(&(b0->*o.inc), r->inc[1]);
  for (int i = 2; i < nblocks; i++) {
    ImgBlk *b = &ib[i];
    const bool last_given = (b->*o.last).I != 0;
    r->first[i] = given_or(&(b->*o.first), r->first[1]);
    r->last[i] = given_or(&(b->*o.last), r->last[1]);
    // With increment 0 the input sets no limit to the loop and its number stays the same. For
    // example, block 2 without options stays at block 1's first image while block 1 runs from 1 to
    // 10.
    r->inc[i] = given_or(&(b->*o.inc), last_given ? r->inc[1] : 0);
  }
}

/* Number of passes of a block: -1 (no limit) for increment 0, else at
 * least 1.  The loop runs over the smallest limit, at least once. */
long pass_count(long first, long last, long inc) {
  if (inc == 0) return -1;
  // Images 1 to 10 in steps of 3 give 9 / 3 + 1 = 4 passes (1, 4, 7, 10); with 9 as the last
  // number the division truncates and gives 3. Counting down from 10 to 1 in steps of -3 also
  // gives 4. A range that runs against its increment is raised to one pass below.
  const long n = (last - first) / inc + 1;
  return n < 1 ? 1 : n;
}

long loop_count(const Ranges &r, int nblocks) {
  long count = -1;
  for (int i = 0; i < nblocks; i++) {
    const long n = pass_count(r.first[i], r.last[i], r.inc[i]);
    // Blocks without a limit return -1 and are passed over. Limits of 10 and 4 give 4 passes; if
    // no block has a limit, count stays -1 and one pass is run.
    if (n > 0 && (count < 0 || n < count)) count = n;
  }
  return count < 1 ? 1 : count;
}

bool has_pattern(const char *name) {
  return std::strchr(name, '%') != nullptr;
}

void print_opened(const CmdBlk *pcb, const ImgBlk *ib, int blkno) {
  if (pcb->TestBit)
    std::printf("ib[%d].FileName = %s (stream = %d) opened\n", blkno, ib[blkno].FileName,
                ib[blkno].Stream);
}

/* Block blkno's name with its keys substituted (file names take the first
 * word of a key's value; block 1 is the key block). */
bool substituted_name(CmdBlk *pcb, ImgBlk *ib, int blkno, const long *Num, char *name,
                      size_t namelen, int *pstatus) {
  if (linekeyvalue(name, namelen, ib[blkno].Name.V, 1, pcb, ib, Num, 1, pstatus))
    return true;
  std::printf("ERROR (ImgBlk[% d]): key replacement failed in >>%s<<.\n", blkno,
              ib[blkno].Name.V);
  return false;
}

/* Closes the block's file, releases its image and opens `name`.  False
 * when the caller must stop: after a failure (status), or for a missing
 * file with allneeded (status Success).  A missing file without allneeded
 * leaves the block closed. */
bool reopen_block(CmdBlk *pcb, ImgBlk *ib, int blkno, const char *name, long FileNumber,
                  ImgHeadBlk *ihb, int allneeded, int *pstatus) {
  CloseImageFile(pcb, ib, blkno, pstatus);
  if (*pstatus != Success) return false;
  FreeImage(pcb, blkno, ihb);
  /* the loop records its output files, and whether it created them */
  vornimage::OutputProbe probe;
  if (blkno == 0) probe = vornimage::probe_output(name, FileNumber, ib[0].OpenMode.V);
  OpenImageFile(pcb, ib, blkno, name, FileNumber, ib[blkno].OpenMode.V, pstatus);
  if (blkno == 0 && *pstatus == Success)
    vornimage::record_output_opened(probe, ib[0].Stream, ib[0].FileName);
  if (*pstatus == FileNotFound) {
    *pstatus = Success;
    return !allneeded;
  }
  if (*pstatus != Success) return false;
  print_opened(pcb, ib, blkno);
  return true;
}

/* Names the next image of the first input that steps through its images,
 * after the reading of a pass: the data library may read it ahead while the
 * pass goes on (the image function, the writing of the output). */
void name_next_input(const CmdBlk *pcb, const ImgBlk *ib, const ImgHeadBlk *ihb,
                     const long *Num, const Ranges &r) {
  for (int i = 1; i < pcb->ImgBlkLen; i++) {
    if (r.inc[static_cast<size_t>(i)] == 0) continue;
    const ImgBlk &b = ib[i];
    if (ihb[i].I && b.Stream >= 0 && !(b.StreamOpenMode & (kNoAccess | IO_DontReadData)))
      vornimage::lend_next_image(i, b.Stream, b.Memory.V,
                                 Num[i] + r.inc[static_cast<size_t>(i)]);
    return;
  }
}

/* Releases the loop's header blocks with everything they own. */
struct HeaderBlocks {
  CmdBlk *pcb;
  ImgHeadBlk *ihb;
  // Runs at every return of ImageLoop, early ones included. A null ihb is accepted, since
  // vorn_free_all_images returns at once for it.
  ~HeaderBlocks() { vorn_free_all_images(pcb, ihb); }
};

} // namespace

int single2multi(CmdBlk *pcb, ImgBlk *ib) {
  // Decided on the names before key substitution, where a '%' stands for a changing number. An
  // output "out_%%.x" with the single input "in.x" gives 1; one input with a '%' is enough to give
  // 0.
  if (pcb->ImgBlkLen < 2 || !has_pattern(ib[0].Name.V)) return 0;
  for (int i = 1; i < pcb->ImgBlkLen; i++)
    if (has_pattern(ib[i].Name.V)) return 0;
  return 1;
}

int multi2single(CmdBlk *pcb, ImgBlk *ib) {
  // One input with a pattern is enough here, whereas single2multi demands that none has one.
  if (pcb->ImgBlkLen < 2 || has_pattern(ib[0].Name.V)) return 0;
  for (int i = 1; i < pcb->ImgBlkLen; i++)
    if (has_pattern(ib[i].Name.V)) return 1;
  return 0;
}

int Single2Multi(void) {
  return VornImageLoop_single2multi;
}

int Multi2Single(void) {
  return VornImageLoop_multi2single;
}

int ImageIsNew(int blkno, ImgHeadBlk *ihb) {
  // The count is raised only after Function has returned, so during the first call for an output
  // this still answers 1 and Function can tell that it has to start from fresh data.
  return ihb[blkno].ActualLoopCount <= 0 ? 1 : 0;
}

int ImageIsFirst(CmdBlk *pcb, int blkno, ImgHeadBlk *ihb) {
  const ImgBlk *b = &pcb->ib[blkno];
  if (ihb[blkno].ImNum != b->First.V) return 0;
  // In this mode ImageLoop sets the output's First to the current file number before each file
  // pass, so the image number alone would match in every file. The file number tells the first one
  // apart.
  if (blkno == 0 && VornImageLoop_multi2single && b->FileNumber != b->FFirst.V) return 0;
  return 1;
}

int ImageIsLast(CmdBlk *pcb, int blkno, ImgHeadBlk *ihb) {
  const ImgBlk *b = &pcb->ib[blkno];
  // The single output file collects one image number per file, so the last image is reached only
  // in the last file. With file increment 0 the file number does not change and the test is left
  // out.
  if (blkno == 0 && VornImageLoop_multi2single && b->FileNumber != b->FLast.V &&
      b->FInc.V != 0)
    return 0;
  // An increment of 0 makes the block's image count as the last one in every pass, since its
  // number never moves on.
  return ihb[blkno].ImNum == b->Last.V || b->Inc.V == 0 ? 1 : 0;
}

int image_to_write(CmdBlk *pcb, ImgBlk *ib, int blkno, ImgHeadBlk *ihb, long floop,
                   long floopmax, long loop, long loopmax) {
  if (blkno != 0) return 0;
  const bool last_pass = loop == loopmax;
  if (!pcb->Add.I) {
    // Without Add, the output's increments decide. A zero image increment sums all image passes
    // into one image, written after the last of them; if the file increment is zero too, the sum
    // goes on over all files and is written once at the end.
    if (ib[0].Inc.V != 0) return 1; /* every pass its own output image */
    return last_pass && (ib[0].FInc.V != 0 || floop == floopmax) ? 1 : 0;
  }
  // The loop raises LoopCount just before asking, so Add = 5 writes as soon as five passes are
  // counted, including passes in which Function was not called for want of input. The line below
  // writes a remainder at the very end, and is the only case that writes when Add is 0.
  if (pcb->Add.V != 0 && pcb->Add.V <= ihb[0].LoopCount) return 1;
  return last_pass && floop == floopmax ? 1 : 0;
}

ImgHeadBlk *vorn_new_all_images(int imax) {
  if (imax < 1) return nullptr;
  // The memory comes uninitialised from malloc, so each block must go through init_header_block
  // before anything tests its flags or pointers. It has to be released with free, as
  // vorn_free_all_images does.
  ImgHeadBlk *ihb = static_cast<ImgHeadBlk *>(
      std::malloc(static_cast<size_t>(imax) * sizeof(ImgHeadBlk)));
  if (!ihb) return nullptr;
  for (int i = 0; i < imax; i++)
    init_header_block(ihb, i);
  return ihb;
}

void vorn_free_all_images(CmdBlk *pcb, ImgHeadBlk *ihb) {
  if (!ihb) return;
  // Goes by ImgBlkLen and not by the allocated count, so ImgBlkLen must not change between
  // allocation and release.
  for (int i = 0; i < pcb->ImgBlkLen; i++)
    free_image_memory(&ihb[i]);
  std::free(ihb);
}

int vorn_open_all_images(CmdBlk *pcb, ImgBlk *ib, long *FNum, ImgHeadBlk *ihb,
                         int allneeded, int *pstatus) {
  *pstatus = Success;
  const int nblocks = pcb->ImgBlkLen;
  for (int k = 1; k <= nblocks; k++) {
    // With three blocks the order is 1, 2, 0; with a single block it is just 0. Block 1 supplies
    // the keys for the names, so it is opened before the output's name is worked out.
    const int i = k % nblocks; /* the inputs, then the output */
    ImgBlk *b = &ib[i];
    if (!b->OpenMode.I || !(b->OpenMode.V & IO_DontOpen)) {
      if (!b->OpenMode.I)
        std::printf("WARNING (ImgBlk[% d]) : opening mode missing\n", i);
      if (pcb->TestBit && !b->Name.I)
        std::printf("INFO (ImgBlk[% d]) : using default file name >>%s<<\n", i,
                    b->Name.V);
    }
    char name[IO_len];
    // No image numbers exist yet at this stage, hence the null. Inputs have their names worked out
    // again with the numbers in vorn_read_all_images, the output when its image is created.
    if (!substituted_name(pcb, ib, i, nullptr, name, sizeof name, pstatus)) return 0;
    const int opened = AlreadyOpened(pcb, ib, i, name, FNum[i], pstatus);
    if (*pstatus != Success) return 0;
    /* an output under accumulation keeps its file */
    if (!opened && (i > 0 || !ihb[0].I) &&
        !reopen_block(pcb, ib, i, name, FNum[i], ihb, allneeded, pstatus))
      return 0;
  }
  return 1;
}

int vorn_read_all_images(CmdBlk *pcb, ImgBlk *ib, long *FNum, long *Num, ImgHeadBlk *ihb,
                         int allneeded, int *pstatus) {
  *pstatus = Success;
  for (int i = 1; i < pcb->ImgBlkLen; i++) {
    ImgBlk *b = &ib[i];
    char name[IO_len];
    if (!substituted_name(pcb, ib, i, Num, name, sizeof name, pstatus)) return 0;
    const int opened = AlreadyOpened(pcb, ib, i, name, FNum[i], pstatus);
    if (*pstatus != Success) return 0;
    if (!opened && !reopen_block(pcb, ib, i, name, FNum[i], ihb, allneeded, pstatus))
      return 0;

    /* an unchanged image number keeps the image: read once per file */
    if (ihb[i].I && ihb[i].ImNum != Num[i]) FreeImage(pcb, i, ihb);
    if (ihb[i].I) continue;

    const bool verbose = ImageLoopVerbose(-1) != 0;
    const bool quiet = !verbose || (b->StreamOpenMode & kNoAccess) != 0;
    if (!quiet) {
      std::printf(b->StreamOpenMode & IO_DontReadData ? "Reading header: %s, Image : %ld"
                                                      : "Reading image: %s, Image : %ld",
                  b->FileName, Num[i]);
      if (b->Memory.V != 1) std::printf(", Memory : %ld", b->Memory.V);
    }
    const int found = ReadImage(pcb, ib, i, Num, ihb, pstatus);
    if (!found) {
      if (verbose) std::printf(" missing\n");
      *pstatus = Success;
      if (allneeded) return 0;
    } else if (*pstatus != Success) {
      if (!quiet) std::printf("\n");
      return 1;
    } else if (!quiet) {
      std::printf(" done\n");
    }
  }
  *pstatus = Success;
  return 1;
}

void vorn_close_all_images(CmdBlk *pcb, ImgBlk *ib, int *pstatus) {
  *pstatus = Success;
  for (int i = 0; i < pcb->ImgBlkLen; i++) {
    CloseImageFile(pcb, ib, i, pstatus);
    if (*pstatus != Success) return;
  }
}

void vorn_image_loop(CmdBlk *pcb, ImgBlk *ib, long *FNum, VornImageFunction Function,
                     VornImageFunction InitFunction, VornImageFunction TermFunction,
                     int allneeded, ImgHeadBlk *ihb, long floop, long floopmax,
                     int *pstatus) {
  const int nblocks = pcb->ImgBlkLen;
  Ranges r;
  if (!r.allocate(nblocks)) {
    *pstatus = NotEnoughMemoryAvailable;
    return;
  }
  *pstatus = Success;
  for (int level = 3; level >= 1; level--)
    if (pcb->TestBit > level) {
      sx_debug_set(kSxDebug[level - 1]);
      break;
    }

  bool error_program = false;
  for (int i = 0; i < nblocks; i++)
    if (ib[i].ErrVal.I) error_program = true;

  if (nblocks == 1) {
    r.first[0] = given_or(&ib[0].First, 1);
    r.last[0] = given_or(&ib[0].Last, 1);
    r.inc[0] = given_or(&ib[0].Inc, 1);
  } else {
    long minimum = 1, maximum = 0;
    if (ib[1].Stream >= 0) {
      SearchMinMaxImage(pcb, ib, 1, &minimum, &maximum, pstatus);
      if (*pstatus != Success) return;
    }
    r.inc[1] = given_or(&ib[1].Inc, 1);
    if (r.inc[1] < 0) std::swap(minimum, maximum); /* from the largest down */
    r.first[1] = given_or(&ib[1].First, minimum);
    long last = ib[1].Last.I ? ib[1].Last.V : maximum;
    if (allneeded) /* no pass beyond the images there are */
      last = r.inc[1] > 0 ? std::min(last, maximum) : std::max(last, maximum);
    if (!ib[1].Last.I) ib[1].Last.V = last;
    r.last[1] = last;
    derive_followers(ib, nblocks, kImageLoop, &r);
    if (!ib[0].Memory.I) ib[0].Memory.V = ib[1].Memory.V;
  }
  const long loopmax = loop_count(r, nblocks);
  for (int i = 0; i < nblocks; i++)
    r.num[i] = r.first[i];
  long *Num = r.num.data();
  IO_long &orientation = pcb->CommonOrientation;
  ImageLoopRecord &done = vornimage::loop_record();
  done.passes_planned += loopmax;
  done.file_pass = floop;
  done.file_passes = floopmax;
  const int lead = ImageLoopLeadBlock(-1);
  const bool verbose = ImageLoopVerbose(-1) != 0;

  for (long loop = 1; loop <= loopmax; loop++) {
    if (!pcb->CreateVariance.I) { /* variances when asked for or when there are some */
      if (error_program) {
        pcb->CreateVariance.V = 1;
      } else if (nblocks > 1 && ib[1].Memory.V > 0) {
        int errval = RoutineSucceeded, status = status_success;
        int exists =
            ib[1].Stream >= 0 &&
            oxa_test_header(ib[1].Stream, Num[1], -ib[1].Memory.V, &errval, &status);
        pcb->CreateVariance.V = exists == 1 && status == status_success ? 1 : 0;
      }
    }

    vorn_read_all_images(pcb, ib, FNum, Num, ihb, allneeded, pstatus);
    if (*pstatus != Success) return;
    if (loop < loopmax) name_next_input(pcb, ib, ihb, Num, r);
    bool allfound = true;
    int firstblock = 0;
    for (int i = nblocks - 1; i >= 1; i--) {
      if (ihb[i].I)
        firstblock = i;
      else
        allfound = false;
    }

    if (!orientation.I) {
      orientation.V = 0;
    } else if (orientation.V == 0) { /* not yet determined */
      long value = 0;
      if (ib[0].Orientation.I) {
        value = longkeyvalue(ib[0].Orientation.V, pcb, ib, Num, 0, pstatus);
        if (*pstatus != Success) return;
      }
      if (value == 0 && firstblock) value = ihb[firstblock].Orientation.V;
      orientation.V = value == 0 ? 1 : value;
      if (pcb->TestBit) std::printf("Common orientation is %ld\n", orientation.V);
    }
    vorn_tf_all_images(pcb, ib, ihb, orientation.V, pstatus);
    if (*pstatus != Success) return;

    for (int i = 0; i < nblocks; i++) {
      const bool keeps_file_number =
          i == 0 ? VornImageLoop_single2multi != 0 : VornImageLoop_multi2single != 0;
      ib[i].LoopNumber = keeps_file_number ? FNum[i] : Num[i];
    }
    if (pcb->TestBit)
      for (int i = 1; i < nblocks; i++)
        PrintImageHeaderBlock(&ihb[i]);

    /* without its lead image a pass makes nothing */
    const bool lead_missing = lead > 0 && lead < nblocks && !ihb[lead].I;
    if (lead_missing) done.lead_missing++;
    if (!lead_missing && (allfound || (!allneeded && firstblock))) {
      if (!ihb[0].I && !ihb[0].Data) { /* a new output image */
        char name[IO_len];
        if (!substituted_name(pcb, ib, 0, Num, name, sizeof name, pstatus)) return;
        const int opened = AlreadyOpened(pcb, ib, 0, name, FNum[0], pstatus);
        if (*pstatus != Success) return;
        if (!opened) {
          if (pcb->TestBit) {
            std::printf("Output file (%s, stream = %d) will be reopened\n", name,
                        ib[0].Stream);
            std::printf("All unsaved data will be lost.\n");
          }
          if (!reopen_block(pcb, ib, 0, name, FNum[0], ihb, allneeded, pstatus)) return;
        }
        pcb->Cycles = r.inc[0] == 0 ? loopmax : 1;
        NewImage(pcb, ib, 0, Num, ihb, firstblock ? &ihb[firstblock] : nullptr,
                 InitFunction, pstatus);
        if (*pstatus != Success) return;
      }
      if (pcb->TestBit) PrintImageHeaderBlock(&ihb[0]);
      SetVornError(pcb->MainName ? pcb->MainName : "", "Function", nullptr);
      Function(pcb, Num, ihb, pstatus);
      if (*pstatus != Success) return;
      if (pcb->TestBit) PrintImageHeaderBlock(&ihb[0]);
      for (int i = 0; i < nblocks; i++)
        ihb[i].ActualLoopCount += 1;
    }
    for (int i = 0; i < nblocks; i++)
      ihb[i].LoopCount += 1;

    if (!ImageIsNew(0, ihb) &&
        image_to_write(pcb, ib, 0, ihb, floop, floopmax, loop, loopmax)) {
      if (TermFunction) {
        TermFunction(pcb, Num, ihb, pstatus);
        if (*pstatus != Success) return;
      }
      if (verbose && !(ib[0].StreamOpenMode & kNoAccess))
        std::printf("Writing : %s, Image : %ld\n", ib[0].FileName, ihb[0].ImNum);
      WriteImage(pcb, ib, 0, ihb, pstatus);
      if (pcb->TestBit) PrintImageHeaderBlock(&ihb[0]);
      if (*pstatus != Success) return;
      vornimage::record_image_written();
      if (verbose) std::printf("\n");
      /* every output of the run gets the orientation of its own inputs */
      orientation.V = 0;
      FreeImage(pcb, 0, ihb);
      pcb->Cycles = 0;
    }
    vornimage::record_pass_done();
    for (int i = 0; i < nblocks; i++)
      Num[i] += r.inc[i];
  }
}

void ImageLoop(CmdBlk *pcb, ImgBlk *ib, VornImageFunction Function,
               VornImageFunction InitFunction, VornImageFunction TermFunction,
               int allneeded, int *pstatus) {
  if (pcb->TestBit) std::printf(" %s\n", "ImageLoop");
  SetVornError(vornimage::kModuleName, "ImageLoop", nullptr);
  vornimage::record_start();
  const int nblocks = pcb->ImgBlkLen;
  if (nblocks < 1 || !Function) {
    *pstatus = NotEnoughBlocks;
    return;
  }
  *pstatus = NotEnoughMemoryAvailable;
  Ranges f;
  if (!f.allocate(nblocks)) return;
  /* the arrays of the run, released after the header blocks at its end */
  vornimage::LoopArrays arrays;
  HeaderBlocks blocks{pcb, vorn_new_all_images(nblocks)};
  ImgHeadBlk *ihb = blocks.ihb;
  if (!ihb) return;
  *pstatus = Success;

  VornImageLoop_single2multi = single2multi(pcb, ib);
  VornImageLoop_multi2single = multi2single(pcb, ib);

  if (VornImageLoop_single2multi) {
    /* one output file per input image: the input's image numbers drive the
     * file loop */
    ImgBlk *b1 = &ib[1];
    if (!b1->First.I || !b1->Last.I) {
      long minimum = 1, maximum = 0;
      OpenImageFile(pcb, ib, 1, b1->Name.V, b1->FFirst.V,
                    b1->OpenMode.V | IO_Old | IO_FileProtect, pstatus);
      if (*pstatus != Success) return;
      if (b1->Stream >= 0) SearchMinMaxImage(pcb, ib, 1, &minimum, &maximum, pstatus);
      if (*pstatus != Success) return;
      CloseImageFile(pcb, ib, 1, pstatus);
      if (*pstatus != Success) return;
      if (!b1->First.I) b1->First = IO_long{minimum, 1};
      if (!b1->Last.I) b1->Last = IO_long{maximum, 1};
    }
    for (int i = 1; i < nblocks; i++) {
      ImgBlk *b = &ib[i];
      if (b->FFirst.I) b->First = IO_long{b->FFirst.V, 1};
      if (b->FLast.I) b->Last = IO_long{b->FLast.V, 1};
      if (b->FInc.I) b->Inc = IO_long{b->FInc.V, 1};
      b->FFirst = b->First;
      b->FLast = b->Last;
      b->FInc = b->Inc;
    }
    if (!ib[0].First.I) ib[0].First = IO_long{1, 1};
  }

  if (nblocks == 1) {
    f.first[0] = given_or(&ib[0].FFirst, 1);
    f.last[0] = given_or(&ib[0].FLast, 1);
    f.inc[0] = given_or(&ib[0].FInc, 1);
  } else {
    f.first[1] = given_or(&ib[1].FFirst, 1);
    f.last[1] = given_or(&ib[1].FLast, f.first[1]);
    f.inc[1] = given_or(&ib[1].FInc, 1);
    derive_followers(ib, nblocks, kFileLoop, &f);
  }
  const long floopmax = loop_count(f, nblocks);
  for (int i = 0; i < nblocks; i++)
    f.num[i] = f.first[i];
  long *FNum = f.num.data();

  /* The common orientation is on when asked for, or when the output's
   * orientation is given; its value is determined per output image. */
  IO_long &orientation = pcb->CommonOrientation;
  const bool common = orientation.I ? orientation.V != 0 : ib[0].Orientation.I != 0;
  orientation = IO_long{0, common ? 1 : 0};

  for (long floop = 1; floop <= floopmax; floop++) {
    for (int i = 0; i < nblocks; i++)
      ib[i].LoopNumber = FNum[i];
    if (VornImageLoop_multi2single) {
      ib[0].First = IO_long{FNum[0], 1};
      ib[0].Last = IO_long{FNum[0], 1};
    }
    if (VornImageLoop_single2multi)
      for (int i = 1; i < nblocks; i++) {
        ib[i].First = IO_long{FNum[i], 1};
        ib[i].Inc = IO_long{0, 1};
      }
    /* a missing file with allneeded skips this file pass */
    if (vorn_open_all_images(pcb, ib, FNum, ihb, allneeded, pstatus))
      vorn_image_loop(pcb, ib, FNum, Function, InitFunction, TermFunction, allneeded, ihb,
                      floop, floopmax, pstatus);
    if (*pstatus != Success) {
      /* the files stay open as they are; an output the loop made without
       * an image in it goes now, while it is still held */
      vornimage::record_output_closing();
      return;
    }
    for (int i = 0; i < nblocks; i++)
      FNum[i] += f.inc[i];
  }
  vorn_close_all_images(pcb, ib, pstatus);
}
