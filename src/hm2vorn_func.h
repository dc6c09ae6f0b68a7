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

/* The start-time sum of deltatime() carried from frame to frame: the sum
 * of frame `frameno` of the timing image `timing` of dim_1 x dim_2 values.
 * Frame after frame the sum takes one more step instead of starting again,
 * so that a series of n frames takes n steps, not n^2 / 2. */
struct DeltaTimeSum {
  const float *timing;
  int dim_1, dim_2;
  long frameno; /* 0: nothing summed */
  double sum;
};

/* What a run of hm2vorn counts and carries; main hangs it into the command
 * block's MainData slot, where hm2vorn() finds it. */
struct Hm2vornRun {
  long frames_added; /* frames added into output images */
  DeltaTimeSum start_time;
  /* the timing image start_time belongs to: its number, stream and the
   * passes since it was read (which only grow while it is kept) */
  long timing_number, timing_passes;
  int timing_stream;
};

/* The per-frame function of the image loop: adds the frame of block 1 into
 * the output image and writes the frame's keys into the output header. */
void hm2vorn(CmdBlk *pcb, long *num, ImgHeadBlk *ihb, int *pstatus);
/* Start time of frame `frameno` (from 1) from the timing memory: the sum of
 * the row-0 values of frames 1 .. frameno and the row-1 values of frames
 * 1 .. frameno - 1; -1 when not available. */
float deltatime(float *timing, int dim_1, int dim_2, long frameno);
/* deltatime() of the same timing image, continued from the sum in *carry
 * when that belongs to this image and to an earlier frame (else started
 * again), with the same additions in the same order: the same bits.  The
 * sum of frame `frameno` is left in *carry. */
float deltatime_carried(const float *timing, int dim_1, int dim_2, long frameno,
                        DeltaTimeSum *carry);
/* Exposure time of frame `frameno` (row 3 of the timing memory); -1 when not
 * available. */
float exposuretime(float *timing, int dim_1, int dim_2, long frameno);

#endif /* HM2VORN_FUNC_H */
