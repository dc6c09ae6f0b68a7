/*
 * hm2vorn_func.h: the per-frame function of hm2vorn and the timing values
 * it derives.  The image loop calls hm2vorn() once per pass: it adds the
 * frame of block 1 into the output image of block 0 and writes the frame's
 * bookkeeping keys (frame number and file, scaler channels, timing values,
 * start and exposure time, intensities) into the output header.
 * SPDX-License-Identifier: MIT
 */
#ifndef HM2VORN_FUNC_H
#define HM2VORN_FUNC_H

#include "vornpack/VornOption.h"
#include "vornpack/VornImage.h"

/* The image blocks of hm2vorn. */
enum Hm2vornBlock {
  kOutputBlock = 0,
  kFrameBlock = 1,
  kScalerBlock = 2,
  kTimingBlock = 3,
  kBlocks = 4
};

/* What a run of hm2vorn counts; main hangs it into the command block's
 * MainData slot, where hm2vorn() finds it. */
struct Hm2vornRun {
  long frames_added; /* frames added into output images */
};

/* The per-frame function of the image loop: adds the frame of block 1 into
 * the output image and writes the frame's keys into the output header. */
void hm2vorn(CmdBlk *pcb, long *num, ImgHeadBlk *ihb, int *pstatus);
/* Start time of frame `frameno` (from 1) from the timing memory: the sum of
 * the row-0 values of frames 1 .. frameno and the row-1 values of frames
 * 1 .. frameno - 1; -1 when not available. */
float deltatime(float *timing, int dim_1, int dim_2, long frameno);
/* Exposure time of frame `frameno` (row 3 of the timing memory); -1 when not
 * available. */
float exposuretime(float *timing, int dim_1, int dim_2, long frameno);

#endif /* HM2VORN_FUNC_H */
