/*
 * hm2vorn_func.cpp: the per-frame function of hm2vorn: resamples the frame
 * onto the output raster, adds it into the output image and writes the
 * frame's bookkeeping keys into the output header.
 * SPDX-License-Identifier: MIT
 */
#include "src/hm2vorn_func.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <limits>

#include "oxapack/ipol.h"
#include "src/hm2vorn_frame.h"
#include "vornpack/VornDefinition.h"
#include "vornpack/VornError.h"
#include "vornpack/VornRoutine.h"

namespace {

/* Rows of the timing memory: rows 0 and 1 are the two intervals that add up
 * to a frame's start time, row 3 the exposure time.  The timing text of a
 * frame takes a further value while it holds at most kTimingTextMax
 * characters. */
const int kTimingExposureRow = 3;
const size_t kTimingTextMax = 225;

/* The n characters of text into buffer as snprintf would put them: cut to
 * buflen - 1 and ended by a NUL. */
void copy_text(char *buffer, size_t buflen, const char *text, size_t n) {
  if (buflen == 0) return;
  n = std::min(n, buflen - 1);
  std::memcpy(buffer, text, n);
  buffer[n] = '\0';
}

/* "HS32C01", "HS32C02", ...: the key of scaler channel `channel` (at least
 * two digits).  Written by hand: it is made for every channel of every
 * frame. */
void scaler_key(char *key, size_t keylen, unsigned channel) {
  static const char kPrefix[] = KHScaler KHC;
  char text[sizeof kPrefix + std::numeric_limits<unsigned>::digits10 + 2];
  size_t len = sizeof kPrefix - 1;
  std::memcpy(text, kPrefix, len);
  if (channel < 10) text[len++] = '0';
  len = static_cast<size_t>(std::to_chars(text + len, text + sizeof text, channel).ptr -
                            text);
  copy_text(key, keylen, text, len);
}

/* The value the output header already holds for `key`, or `fallback` when
 * the output image is new or has no such key. */
float output_value(CmdBlk *pcb, ImgHeadBlk *ihb, const char *key, float fallback,
                   int *pstatus) {
  float value = fallback;
  if (!ImageIsNew(kOutputBlock, ihb))
    ReadHeaderFloat(pcb, kOutputBlock, ihb, const_cast<char *>(key), &value, pstatus);
  return value;
}

/* Adds the frame header's value of `key` into the output header, when the
 * frame has the key with a value that is not negative. */
void add_frame_key(CmdBlk *pcb, ImgHeadBlk *ihb, const char *key, int *pstatus) {
  float x;
  if (!ReadHeaderFloat(pcb, kFrameBlock, ihb, const_cast<char *>(key), &x, pstatus) ||
      *pstatus != Success || x < 0.0f)
    return;
  float t = output_value(pcb, ihb, key, 0.0f, pstatus);
  if (*pstatus != Success) return;
  WriteHeaderFloat(pcb, kOutputBlock, ihb, const_cast<char *>(key), t + x, pstatus);
}

/* How a new output gets its pixels, decided here and nowhere else.  Where
 * the frame covers the output pixel for pixel, or is shifted onto it by
 * less than a pixel so that every output pixel can be computed from frame
 * pixels at or before it (and the frame is not read again for the next
 * pass, with the frame block's increment 0), the output takes the frame's
 * array, in which the frame is then converted in place: a copy saved, and
 * a pass over the output's memory.  Otherwise, and for a pass
 * without a frame (frame null), the output is filled with its dummy, the
 * frame to be added to it.  True when the frame's array was taken; the
 * frame's image is released then (its header keys can still be read). */
bool new_output_pixels(CmdBlk *pcb, ImgHeadBlk *ihb, const FrameImage *frame,
                       const OutputImage *output, const FrameRange *range, int *pstatus) {
  const IO_long &inc = pcb->ib[kFrameBlock].Inc;
  if (frame && (!inc.I || inc.V != 0) &&
      (frame_fills_output(frame, output, range) ||
       frame_interpolated_in_place(frame, output, range)) &&
      TakeImageData(pcb, ihb, kOutputBlock, kFrameBlock))
    return true;
  FillImage(pcb, kOutputBlock, ihb, pstatus);
  return false;
}

/* Resamples the frame onto the output raster and adds it into the output
 * image: every output pixel of the range the frame covers receives the area
 * sum (or the mean, with the frame block's averaging option) of the frame
 * over the interval it covers.  An output pixel over which the frame has no
 * valid pixel keeps its value.  A new output gets its pixels first
 * (new_output_pixels). */
void add_frame(CmdBlk *pcb, ImgHeadBlk *ihb, int *pstatus) {
  double Off_1[kBlocks], Off_2[kBlocks], Ps_1[kBlocks], Ps_2[kBlocks];
  double f1_1[kBlocks], f3_1[kBlocks], Df_1[kBlocks];
  double f1_2[kBlocks], f3_2[kBlocks], Df_2[kBlocks];
  double Wmin_1, Wmax_1, DW_1, Wmin_2, Wmax_2, DW_2;
  long Imin_1, Imax_1, Imin_2, Imax_2;

  GetReferenceParameters(pcb, ihb, kOutputBlock, kFrameBlock, Off_1, Off_2, Ps_1, Ps_2,
                         pstatus);
  if (*pstatus != Success) return;
  /* The output's geometry follows the frame's pixel size only while the
   * output is new: frames added later must not scale it again. */
  const bool is_new = ImageIsNew(kOutputBlock, ihb) != 0;
  if (is_new) {
    UpdateImageParameters(pcb, ihb, kFrameBlock, kFrameBlock, Off_1, Off_2, Ps_1, Ps_2,
                          pstatus);
    if (*pstatus != Success) return;
  }
  GetImageRange(pcb, ihb, kFrameBlock, kFrameBlock, Off_1, Off_2, Ps_1, Ps_2, f1_1, f3_1,
                Df_1, f1_2, f3_2, Df_2, &Imin_1, &Imax_1, &Imin_2, &Imax_2, &Wmin_1,
                &Wmax_1, &DW_1, &Wmin_2, &Wmax_2, &DW_2, 1);

  const ImgHeadBlk *out = &ihb[kOutputBlock];
  const ImgHeadBlk *in = &ihb[kFrameBlock];
  /* The mean instead of the sum only when "+i1ave" was given: the flag's
   * value alone is on by default. */
  const IO_long &ave_option = pcb->ib[kFrameBlock].Ave;
  const bool ave = ave_option.I != 0 && ave_option.V != 0;

  FrameImage frame = {in->Data,   in->VarDat,  in->Dim[1],
                      in->Dim[2], in->Dummy.V, in->DDummy.V};
  /* A new output holds its dummy, or the frame itself: its values need not
   * be read back. */
  OutputImage output = {out->Data,    out->VarDat,   out->Dim[1], out->Dim[2],
                        out->Dummy.V, out->DDummy.V, is_new};
  const FrameRange range = {Imin_1,
                            Imax_1,
                            Imin_2,
                            Imax_2,
                            f1_1[kFrameBlock],
                            f1_2[kFrameBlock],
                            Df_1[kFrameBlock],
                            Df_2[kFrameBlock]};
  if (is_new) {
    const bool taken = new_output_pixels(pcb, ihb, &frame, &output, &range, pstatus);
    if (*pstatus != Success) return;
    output.data = ihb[kOutputBlock].Data;
    if (taken) frame.data = output.data; /* converted in place */
  }
  if (!add_frame_pixels(&frame, &output, &range, ave, FramePathAny)) {
    /* only a pass in place fails, with nothing changed, when there is no
     * memory for its rows */
    SetVornError("hm2vorn", "add_frame",
                 "not enough memory to compute the output in the frame's array");
    *pstatus = NotEnoughMemoryAvailable;
  }
}

/* The scaler keys of frame n: from the scaler image when there is one, else
 * those the frame's own header carries. */
void scaler_keys(CmdBlk *pcb, ImgHeadBlk *ihb, long n, int *pstatus) {
  char key[IO_len];
  const ImgHeadBlk *scaler = &ihb[kScalerBlock];
  if (scaler->I) {
    if (n < 1 || n > scaler->Dim[1]) return;
    for (long c0 = 0; c0 < scaler->Dim[2]; c0++) {
      scaler_key(key, sizeof key, static_cast<unsigned>(c0 + 1));
      float t = output_value(pcb, ihb, key, scaler->Dummy.V, pstatus);
      if (*pstatus != Success) return;
      UPDATE(t, scaler->Data[c0 * scaler->Dim[1] + (n - 1)], scaler->Dummy.V,
             scaler->DDummy.V);
      WriteHeaderFloat(pcb, kOutputBlock, ihb, key, t, pstatus);
      if (*pstatus != Success) return;
    }
    return;
  }
  for (unsigned c = 1;; c++) {
    float x;
    scaler_key(key, sizeof key, c);
    if (!ReadHeaderFloat(pcb, kFrameBlock, ihb, key, &x, pstatus) || *pstatus != Success)
      return;
    float t = output_value(pcb, ihb, key, 0.0f, pstatus);
    if (*pstatus != Success) return;
    WriteHeaderFloat(pcb, kOutputBlock, ihb, key, t + x, pstatus);
    if (*pstatus != Success) return;
  }
}

/* deltatime() of frame n, carried on from the frame before when the run
 * record has the sum of this timing image: it is the same image while its
 * number and stream stay and its count of passes since it was read grows
 * (a new reading starts that count again). */
float start_time(CmdBlk *pcb, const ImgHeadBlk *timing, int dim_1, int dim_2, long n) {
  Hm2vornRun *run = static_cast<Hm2vornRun *>(pcb->MainData);
  if (!run) return deltatime(timing->Data, dim_1, dim_2, n);
  if (run->timing_number != timing->ImNum || run->timing_stream != timing->Stream ||
      run->timing_passes >= timing->LoopCount)
    run->start_time.frameno = 0;
  run->timing_number = timing->ImNum;
  run->timing_stream = timing->Stream;
  run->timing_passes = timing->LoopCount;
  return deltatime_carried(timing->Data, dim_1, dim_2, n, &run->start_time);
}

/* One value of a frame's timing text as printf's "%15.7g " gives it (into
 * buffer as snprintf would put it), without printf: it is made for every
 * timing row of every frame.  to_chars with a precision is %.*g. */
void timing_value(char *buffer, size_t buflen, float value) {
  const size_t kWidth = 15;
  char text[kWidth + 64];
  char *number = text + kWidth;
  const char *end =
      std::to_chars(number, text + sizeof text - 1, static_cast<double>(value),
                    std::chars_format::general, 7)
          .ptr;
  const size_t digits = static_cast<size_t>(end - number);
  /* right-aligned in kWidth characters, then a blank */
  const size_t pad = digits < kWidth ? kWidth - digits : 0;
  char *start = number - pad;
  std::memset(start, ' ', pad);
  start[pad + digits] = ' ';
  copy_text(buffer, buflen, start, pad + digits + 1);
}

/* The timing keys of frame n: its timing values, start time and exposure
 * time from the timing image when there is one, else the exposure time of
 * the frame's own header. */
void timing_keys(CmdBlk *pcb, ImgHeadBlk *ihb, long n, int *pstatus) {
  const ImgHeadBlk *timing = &ihb[kTimingBlock];
  if (!timing->I) {
    add_frame_key(pcb, ihb, KValueTime, pstatus);
    return;
  }
  char text[IO_len] = "";
  if (n >= 1 && n <= timing->Dim[1]) {
    for (long r = 0; r < timing->Dim[2]; r++) {
      size_t len = std::strlen(text);
      if (len > kTimingTextMax) break;
      timing_value(text + len, sizeof text - len,
                   timing->Data[r * timing->Dim[1] + (n - 1)]);
    }
  }
  WriteHeaderLine(pcb, kOutputBlock, ihb, const_cast<char *>("TimingInfo"), text,
                  pstatus);
  if (*pstatus != Success) return;

  const int dim_1 = static_cast<int>(timing->Dim[1]);
  const int dim_2 = static_cast<int>(timing->Dim[2]);
  if (ImageIsNew(kOutputBlock, ihb)) {
    float d = start_time(pcb, timing, dim_1, dim_2, n);
    if (d >= 0.0f) {
      WriteHeaderFloat(pcb, kOutputBlock, ihb, const_cast<char *>(KHDeltaTime), d,
                       pstatus);
      if (*pstatus != Success) return;
    }
  }
  float e = exposuretime(timing->Data, dim_1, dim_2, n);
  if (e < 0.0f) return;
  float t = output_value(pcb, ihb, KValueTime, 0.0f, pstatus);
  if (*pstatus != Success) return;
  WriteHeaderFloat(pcb, kOutputBlock, ihb, const_cast<char *>(KValueTime), t + e,
                   pstatus);
}

/* The output header's keys of the frame just added: its number and file
 * (for a new output), its scaler and timing keys and its intensities. */
void frame_keys(CmdBlk *pcb, ImgHeadBlk *ihb, int *pstatus) {
  const long n = ihb[kFrameBlock].ImNum;
  if (ImageIsNew(kOutputBlock, ihb)) {
    WriteHeaderLong(pcb, kOutputBlock, ihb, const_cast<char *>(KHFrame), n, pstatus);
    if (*pstatus != Success) return;
    WriteHeaderLine(pcb, kOutputBlock, ihb, const_cast<char *>(KHFile),
                    pcb->ib[kFrameBlock].FileName, pstatus);
    if (*pstatus != Success) return;
  }
  scaler_keys(pcb, ihb, n, pstatus);
  if (*pstatus != Success) return;
  timing_keys(pcb, ihb, n, pstatus);
  if (*pstatus != Success) return;
  add_frame_key(pcb, ihb, KValueI0, pstatus);
  if (*pstatus != Success) return;
  add_frame_key(pcb, ihb, KValueI1, pstatus);
}

} // namespace

float deltatime(float *timing, int dim_1, int dim_2, long frameno) {
  DeltaTimeSum fresh = {nullptr, 0, 0, 0, 0.0};
  return deltatime_carried(timing, dim_1, dim_2, frameno, &fresh);
}

float deltatime_carried(const float *timing, int dim_1, int dim_2, long frameno,
                        DeltaTimeSum *carry) {
  /* Frames beyond the timing memory have no start time. */
  if (!timing || frameno <= 0 || frameno > dim_1 || dim_2 < 1) return -1.0f;
  if (dim_2 < 2 && frameno >= 2) return -1.0f;
  const float *row0 = timing;
  const float *row1 = timing + dim_1;
  if (carry->timing != timing || carry->dim_1 != dim_1 || carry->dim_2 != dim_2 ||
      carry->frameno < 1 || carry->frameno > frameno)
    *carry = DeltaTimeSum{timing, dim_1, dim_2, 1, row0[0]};
  double t = carry->sum;
  for (long i = carry->frameno; i < frameno; i++)
    t += static_cast<double>(row1[i - 1]) + row0[i];
  carry->frameno = frameno;
  carry->sum = t;
  return static_cast<float>(t);
}

float exposuretime(float *timing, int dim_1, int dim_2, long frameno) {
  if (!timing || frameno <= 0 || frameno > dim_1 || dim_2 <= kTimingExposureRow)
    return -1.0f;
  return timing[static_cast<long>(kTimingExposureRow) * dim_1 + frameno - 1];
}

void hm2vorn(CmdBlk *pcb, long *num, ImgHeadBlk *ihb, int *pstatus) {
  (void)num;
  *pstatus = Success;
  if (ImageLoopVerbose(-1)) { /* the progress lines of a run that is not quiet */
    std::printf("\n Calculating ihb[0,% ld] = Function(", ihb[kOutputBlock].ImNum);
    for (int b = 1; b < pcb->ImgBlkLen; b++)
      if (ihb[b].I) std::printf("ihb[% d,% ld] ", b, ihb[b].ImNum);
    std::printf(")\n\n");
  }

  if (!ihb[kFrameBlock].I) {
    if (ImageIsNew(kOutputBlock, ihb))
      new_output_pixels(pcb, ihb, nullptr, nullptr, nullptr, pstatus);
    return;
  }

  add_frame(pcb, ihb, pstatus);
  if (*pstatus != Success) return;
  if (pcb->MainData) static_cast<Hm2vornRun *>(pcb->MainData)->frames_added++;
  frame_keys(pcb, ihb, pstatus);
}
