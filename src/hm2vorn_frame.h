/*
 * hm2vorn_frame.h: adds one frame into the output image of hm2vorn: every
 * output pixel of the range that the frame covers receives the area sum of
 * the frame over the interval it covers (or the mean, with averaging), and
 * its variance when the output has a variance array.
 *
 * The general path area-sums every output pixel (Isum2ldw, or Isum2ldwE with
 * variances).  When the output raster equals the frame's (one output pixel
 * is one frame pixel, stepping forwards or backwards), each output pixel
 * receives exactly one frame pixel; the rows are then copied with the dummy
 * update rule instead, with results identical bit for bit to the general
 * path's.
 * SPDX-License-Identifier: MIT
 */
#ifndef HM2VORN_FRAME_H
#define HM2VORN_FRAME_H

/* The frame, read only.  var may be null (every variance 0). */
struct FrameImage {
  const float *data;
  const float *var;
  long dim_1, dim_2;
  float dummy, ddummy;
};

/* The output image.  var is null when the output has no variance array;
 * variances use the dummy -1 with the smallest tolerance.  write_only: the
 * output's values are never read back: the row copy writes every pixel of
 * its span as the update of the dummy.  That is exact for an output that
 * holds its dummy everywhere (a new one, filled) and for one whose array is
 * the frame's own, converted in place. */
struct OutputImage {
  float *data;
  float *var;
  long dim_1, dim_2;
  float dummy, ddummy;
  bool write_only;
};

/* The output pixels to compute and where they lie in the frame, per
 * coordinate: output pixels imin .. imax (inclusive); f1 is the frame index
 * coordinate of the border of output pixel imin from which the steps start,
 * df the step per output pixel (negative for a frame mirrored against the
 * output).  Output pixel imin + k covers [f1 + k df, f1 + (k + 1) df], the
 * borders obtained by repeated addition of df. */
struct FrameRange {
  long imin_1, imax_1, imin_2, imax_2;
  double f1_1, f1_2;
  double df_1, df_2;
};

enum FramePath {
  FramePathAny,     /* the row copy where the rasters are equal, with the
                       widest vectors of this processor */
  FramePathGeneral, /* an area sum for every output pixel */
  FramePathNarrow   /* as FramePathAny, with the vectors that every
                       processor of the build has (to compare the two) */
};

/* Adds the frame into the output over `range`: each output pixel whose
 * interval holds enough valid frame area is updated with the sum, or with
 * the mean when `ave`; its variance (when the output has one and it is
 * known) with the variance of the sum, or of the mean.  Other output pixels
 * keep their values.  Uses the process-wide interpolation settings.  The
 * frame's own array may be the output's where frame_fills_output or
 * frame_interpolated_in_place says so (a new output: every pixel starts
 * from the output's dummy); false only then, when memory for the in-place
 * pass runs out, with nothing changed. */
bool add_frame_pixels(const FrameImage *frame, const OutputImage *out,
                      const FrameRange *range, bool ave, FramePath path);

/* True when add_frame_pixels copies rows for these arguments under the
 * settings in force (FramePathAny or FramePathNarrow). */
bool frame_rows_copied(const FrameImage *frame, const OutputImage *out,
                       const FrameRange *range);

/* True when the rows are copied, the output is write-only and the frame
 * covers the whole of an output without variances pixel for pixel (the
 * same width, frame pixel (i_1, i_2) on output pixel (i_1, i_2) over the
 * output's whole range): every pixel of a new output then comes from the
 * frame alone, so the frame's own array may be the output's (out->data ==
 * frame->data), converted in place.  out->data is not looked at. */
bool frame_fills_output(const FrameImage *frame, const OutputImage *out,
                        const FrameRange *range);

/* True when the output is a new one without variances on the frame's own
 * raster shifted by less than one pixel towards the start in both
 * coordinates (-shft with positive shifts): every output pixel is computed
 * from frame pixels at or before it in both coordinates, so the frame's own
 * array may be the output's (out->data == frame->data), computed in place
 * from the last pixel to the first. */
bool frame_interpolated_in_place(const FrameImage *frame, const OutputImage *out,
                                 const FrameRange *range);

#endif /* HM2VORN_FRAME_H */
