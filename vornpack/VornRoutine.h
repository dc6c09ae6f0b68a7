/*
 * VornRoutine.h: whole-array routines of the framework: binning, clipping,
 * value transforms, gnawing, affine re-mapping, geometric weighting and
 * projections of float images with dummies.
 *
 * Arrays are dim_1 x dim_2 float values, coordinate 1 fastest (pixel
 * (i_1, i_2) at i_1 + i_2 * dim_1); variance arrays have the same layout and
 * -1 (VarDummy) marks an unknown variance.  A dummy value and its tolerance
 * follow the rules of oxapack/ipol.h (dummy 0: every pixel is valid).
 * Positions and matrices are double, index coordinates (pixel i covers
 * [i - 0.5, i + 0.5]).
 *
 * Reference systems and coordinate ranges.  Every image and coordinate has
 * an offset Off and a pixel size Ps in the reference system chosen with
 * "-rsys" (the table is in vornpack/reference.h): index coordinate I lies at
 * world coordinate (I + Off) * Ps.  The range routines lay the output image
 * (block 0) over the inputs in world coordinates and give, per coordinate,
 * the output pixels Imin .. Imax to compute and, for every image i, the
 * index interval [f1[i], f3[i]] of the whole range and the step Df[i] per
 * output pixel: output pixel j takes input i over
 * [f1[i] + (j - Imin) Df[i], f1[i] + (j - Imin + 1) Df[i]].  A caller walks
 * the output pixels by adding Df[i] to the lower border for every pixel
 * (u, u + Df, then u += Df), so that its results do not depend on how it
 * loops.
 *
 * Precision.  Offsets, pixel sizes, world coordinates, interval borders and
 * steps are double; header values are float as stored in the header blocks,
 * and the data and variance arrays float.
 *
 * The arrays Off_1, Ps_1 (coordinate 1) and Off_2, Ps_2 (coordinate 2), and
 * f1, f3, Df, are indexed by block number like the header blocks ihb[] (0
 * the output); a header block with DoNotScale set takes no part in the
 * ranges.  A coordinate or mode number that does not exist is a programming
 * error: where a routine has no status it prints
 * "ERROR: Undefined ... in <routine>" and ends the process with -1.
 * SPDX-License-Identifier: MIT
 */
#ifndef VORNPACK_VORNROUTINE_H
#define VORNPACK_VORNROUTINE_H

#include "vornpack/VornImage.h"

#include "vornpack/VornExport.h"

VORNPACK_BEGIN_DECLS

/* Returns the fixed version line of this module. */
const char *VornRoutineVersion(void);

/* ---- Reference systems ------------------------------------------------------ */

/* Offset and pixel size of block blockno of ihb[] in reference system RSys
 * (IO_Array .. IO_Vorn) for one coordinate (1 or 2).  The system's header
 * values must be set (flag non-zero): image and region need the offset,
 * center the offset and centre, real the offset and pixel size, normal
 * also the centre, tangens also the sample distance, vorn also the
 * wavelength; array needs nothing.  *pstatus: Success; Failed for missing
 * values ("GetReferenceC : Missing parameters for the chosen reference
 * system (<name>)" on the error stream), an unknown system or a wrong
 * coordinate (a message on the error stream too); DivByZero when the pixel
 * size is below 1e-30 in magnitude or the offset or pixel size is not
 * finite (a zero pixel size, distance or wavelength), with the system,
 * block and coordinate in the error block's message.  *Off and *Ps are
 * set only on success. */
void GetReferenceC(long RSys, const ImgHeadBlk ihb[], int coordinate, int blockno,
                   double *Off, double *Ps, int *pstatus);

/* GetReferenceC for coordinate 1 (*Off_1, *Ps_1), then 2 (*Off_2, *Ps_2). */
void GetReference(long RSys, int blockno, const ImgHeadBlk ihb[], double *Off_1,
                  double *Off_2, double *Ps_1, double *Ps_2, int *pstatus);

/* GetReferenceC for the blocks MinImage .. MaxImage (from 0 at least) into
 * Off[blockno], Ps[blockno], stopping at the first failure.  Then, when
 * the blocks include the output 0 and its Shift[coordinate] is set,
 * Off[0] -= Shift[coordinate]: the output content moves that many output
 * pixels towards higher indices.  Recorded in the error block as
 * "GetReferenceParametersC"; with TestBit the system and every Off, Ps are
 * printed. */
void GetReferenceParametersC(long RSys, const CmdBlk *pcb, const ImgHeadBlk ihb[],
                             int coordinate, int MinImage, int MaxImage, double Off[],
                             double Ps[], int *pstatus);

/* Both coordinates in the system pcb->RSys.V. */
void GetReferenceParameters(const CmdBlk *pcb, const ImgHeadBlk ihb[], int MinImage,
                            int MaxImage, double Off_1[], double Off_2[], double Ps_1[],
                            double Ps_2[], int *pstatus);

/* World interval [*W1, *W3] common to all images (small rectangle) or
 * covering them all (large rectangle).  The interval of an image of
 * dimension D is that of its outer pixel borders, (Off - 0.5) Ps and
 * (D - 0.5 + Off) Ps, lower first.  It starts from image OutImage in
 * OutCoordinate (output arrays and dimension), or from image MinImage in
 * InCoordinate when OutImage is negative, and takes in the images
 * max(MinImage, 0) .. MaxImage in InCoordinate except OutImage and those
 * with DoNotScale.  Off_1, Ps_1 belong to coordinate 1, Off_2, Ps_2 to 2.
 * The small rectangle of images that do not overlap has *W1 > *W3. */
void GetSmallRectangle(const CmdBlk *pcb, const ImgHeadBlk ihb[], int OutCoordinate,
                       int InCoordinate, int OutImage, int MinImage, int MaxImage,
                       const double Off_1[], const double Ps_1[], const double Off_2[],
                       const double Ps_2[], double *W1, double *W3);
void GetLargeRectangle(const CmdBlk *pcb, const ImgHeadBlk ihb[], int OutCoordinate,
                       int InCoordinate, int OutImage, int MinImage, int MaxImage,
                       const double Off_1[], const double Ps_1[], const double Off_2[],
                       const double Ps_2[], double *W1, double *W3);

/* Brings the header of the output OutImage in line when its pixel size in
 * the reference system differs from that of image MinImage: with
 * Bin = Ps[OutImage] / Ps[MinImage] (arrays of InCoordinate), coordinate
 * OutCoordinate of the output changes as follows, each value only when its
 * flag is not negative (a value the user gave stays):
 *   region: PixSiz *= Bin, Center /= Bin;
 *   real:   BinSiz *= Bin, Center /= Bin;
 *   others: BinSiz *= Bin.
 * Nothing happens when OutImage or MinImage is negative, MaxImage is below
 * MinImage, or OutImage is MinImage.  *pstatus: Success; DivByZero when
 * |Ps[MinImage]| or, for a centre to divide, |Bin| is below 1e-30, or when
 * Bin is not finite; OutOfRange when a new value does not fit a float;
 * Failed for a wrong coordinate.  Nothing changes on failure. */
void UpdateLinearParameters(const CmdBlk *pcb, ImgHeadBlk ihb[], int OutCoordinate,
                            int InCoordinate, int OutImage, int MinImage, int MaxImage,
                            const double Off_1[], const double Off_2[],
                            const double Ps_1[], const double Ps_2[], int *pstatus);

/* UpdateLinearParameters of the output 0 for coordinate 1, then 2. */
void UpdateImageParameters(const CmdBlk *pcb, ImgHeadBlk ihb[], int MinImage,
                           int MaxImage, const double Off_1[], const double Off_2[],
                           const double Ps_1[], const double Ps_2[], int *pstatus);

/* Range of one coordinate.  Mode 1: the small rectangle of the images
 * intersected with the user's interval; mode 2: the large rectangle joined
 * with it.  The user's interval is [W1In, W3In] in either order, a border
 * given only when its flag (W1InI, W3InI) is set (a NaN border counts as
 * not given).  With OutImage >= 0, the output pixels that the interval
 * overlaps with positive length are Imin .. Imax, clipped to the output's
 * dimension in OutCoordinate: a border exactly between two pixels belongs
 * to the upper pixel at the lower end and to the lower pixel at the upper
 * end.  The interval then becomes the outer borders of these pixels:
 * f1[OutImage] = Imin - 0.5, f3[OutImage] = Imax + 0.5, Df[OutImage] 1,
 * *Wmin and *Wmax the world coordinates of the centres of pixels Imin and
 * Imax, *DW the world width of one output pixel.  For the other images
 * (not DoNotScale) f1[i] and f3[i] are the index coordinates of the
 * interval's borders and Df[i] = (f3[i] - f1[i]) / n for the n output
 * pixels; a pixel size of the opposite sign to the output's gives
 * f3[i] < f1[i] and a negative Df[i].  No output pixel (images that do not
 * overlap in mode 1, or a range beside the output) gives *Imax < *Imin,
 * with *Imin at most the dimension and *Imax at least -1.  Without an
 * output (OutImage < 0) only f1 and f3 are set, Imin 0, Imax -1, and Wmin,
 * Wmax, DW 0.  With TestBit the results are printed. */
void GetLinearRange(const CmdBlk *pcb, const ImgHeadBlk ihb[], int OutCoordinate,
                    int InCoordinate, int OutImage, int MinImage, int MaxImage, int W1InI,
                    double W1In, int W3InI, double W3In, const double Off_1[],
                    const double Ps_1[], const double Off_2[], const double Ps_2[],
                    double f1[], double f3[], double Df[], long *Imin, long *Imax,
                    double *Wmin, double *Wmax, double *DW, int mode);

/* GetLinearRange of the output 0 for coordinate 1 and then 2, without user
 * limits. */
void GetImageRange(const CmdBlk *pcb, const ImgHeadBlk ihb[], int MinImage, int MaxImage,
                   const double Off_1[], const double Off_2[], const double Ps_1[],
                   const double Ps_2[], double f1_1[], double f3_1[], double Df_1[],
                   double f1_2[], double f3_2[], double Df_2[], long *Imin_1,
                   long *Imax_1, long *Imin_2, long *Imax_2, double *Wmin_1,
                   double *Wmax_1, double *DW_1, double *Wmin_2, double *Wmax_2,
                   double *DW_2, int mode);

/* Block binning of dataIn into dataOut (may be dataIn) by bin_1 x bin_2
 * (factors below 1 count as 1): each complete block gives the sum of its
 * valid values, their mean with ave non-zero, or dummy.  *dim_1, *dim_2 are
 * the input dimensions on entry and the output dimensions on return
 * (integer division, incomplete blocks dropped).  Nothing happens when both
 * factors are 1 and dataOut is dataIn. */
void RebinFloat2d(const float *dataIn, float *dataOut, long *dim_1, long *dim_2,
                  float dummy, float ddummy, long bin_1, long bin_2, int ave);

/* Clipping.  With minclipI set, a value below minclip becomes dummy when a
 * dummy is in force (dummies stay as they are), otherwise minclip; the same
 * with maxclipI for values above maxclip. */
void ClipFloat2d(float *data, long dim_1, long dim_2, float dummy, float ddummy,
                 float minclip, int minclipI, float maxclip, int maxclipI);

/* value <- factor * value + constant for every valid value; nothing happens
 * when factor is 1 and constant 0 (within 1e-9 and 1e-30). */
void TransformFloat2d(float *data, long dim_1, long dim_2, float dummy, float ddummy,
                      float factor, float constant);

/* Widens the dummy regions: every pixel within the ellipse of radii gnaw_1,
 * gnaw_2 around a dummy pixel ((j_1 - i_1)^2 (gnaw_2^2 + 1) +
 * (j_2 - i_2)^2 (gnaw_1^2 + 1) <= (gnaw_1^2 + 1)(gnaw_2^2 + 1)) becomes a
 * dummy, its variance -1 when vardat is given.  Negative radii count as 0;
 * with both 0 nothing happens.  *pstatus: Success, or
 * NotEnoughMemoryAvailable (the arrays are then unchanged). */
void GnawFloat2d(float *data, float *vardat, long dim_1, long dim_2, float dummy,
                 float ddummy, long gnaw_1, long gnaw_2, int *pstatus);

/* Affine matrices: t maps (x_1, x_2) to
 * y_c = t[0][c] * x_1 + t[1][c] * x_2 + t[2][c] (c = 0 for coordinate 1,
 * 1 for coordinate 2). */

/* p <- t. */
void copy_amat(const double t[3][2], double p[3][2]);

/* p <- the inverse map of t; returns 0, or -1 (p unchanged) when
 * |det| < 1e-6.  t and p may be the same matrix. */
int invert_amat(const double t[3][2], double p[3][2]);

/* Affine re-mapping of data (dim_1 x dim_2) into out (odim_1 x odim_2).  t
 * maps output index coordinates to input index coordinates; with isw below
 * 1 it maps input to output and is inverted in place first.  With
 * initialize, out is first filled with odummy and varout with -1.  Every
 * output pixel (i_1, i_2) takes the input at f = t(i_1, i_2): without
 * varout the interpolation at f (Ipol2ld), with varout the area sum over
 * the pixel [f_1 - 0.5, f_1 + 0.5] x [f_2 - 0.5, f_2 + 0.5] (Isum2ldwE),
 * whose mean and variance of the mean are added to out and varout (a dummy
 * output value, or an output variance within 0.1 of -1, is replaced).  So
 * the identity copies values and variances pixel by pixel.  *pstatus:
 * Success, or FloatingPointError for a singular t to invert. */
void AffineFloat2d(const float *data, const float *vardat, long dim_1, long dim_2,
                   float dummy, float ddummy, float *out, float *varout, long odim_1,
                   long odim_2, float odummy, float oddummy, double t[3][2], int isw,
                   int initialize, int *pstatus);

/* Affine re-mapping of header block InputBlock into OutputBlock (both
 * below pcb->ImgBlkLen, which must be 2 at least).  t maps input world
 * coordinates to output world coordinates in the system pcb->RSys.V (the
 * offsets and pixel sizes of all pcb->ImgBlkLen blocks must be available,
 * the output shift included); it is turned into a map of index coordinates
 * for AffineFloat2d, whose values and variances are added into the
 * output's arrays (with initialize, filled with the output dummy and -1
 * first).  Then the output header follows the map, with L_c the length of
 * the image of the input's unit step along c:
 *   unless region:             BinSiz[c] = input BinSiz[c] / L_c;
 *   array, image, region, center: when both input pixel sizes are set,
 *                              PixSiz[c] = input PixSiz[c] / L_c;
 *   array, image, region, real: when both input centres are set, Center
 *                              is the image of the input centre (minus the
 *                              output shift for block 0).
 * A changed value gets the flag 1; values the user gave (flag -1) stay.
 * *pstatus: Success; Failed for too few blocks or a block out of range;
 * NotEnoughMemoryAvailable; those of GetReferenceParameters;
 * FloatingPointError for a singular map; OutOfRange when a new header value
 * does not fit a float (the arrays are re-mapped, the header unchanged). */
void Affine(const CmdBlk *pcb, ImgHeadBlk ihb[], int InputBlock, int OutputBlock,
            const double t[3][2], int initialize, int *pstatus);

/* Geometric factors in the reference system rsys (center 3, normal 6,
 * tangens 7, vorn 8) with world coordinate W_c = (i_c + Off_c) * Ps_c,
 * Off_c = Offset_c - Center_c + 0.5 and Ps_c = 1, PSize_c, PSize_c /
 * SampleDistance, or (PSize_c / SampleDistance) * (1e-9 / WaveLength).  For
 * every valid pixel, with R the distance from the centre and s the sine of
 * the pixel's azimuth minus sangle (0 at the centre): the factor is
 * |s| * pi / 2 with csym set (else 1), times R^2 with s2 set; the value is
 * multiplied by it and a known variance in EData (may be null) by its
 * square.  Nothing changes when neither csym nor s2 is set.  With testbit
 * the offsets and pixel sizes are printed.  *pstatus: Success, Failed for
 * another system (with a message on the error stream), DivByZero when a
 * pixel size is 0 (below 1e-30) or an offset or pixel size is not finite. */
void arc_lfactor(float *Data, float *EData, long Dim_1, long Dim_2, double Offset_1,
                 double PSize_1, double Center_1, double Offset_2, double PSize_2,
                 double Center_2, double SampleDistance, double WaveLength, float Dummy,
                 float DDummy, double sangle, long rsys, int csym, int s2, int testbit,
                 int *pstatus);

/* Projection onto coordinate 1 (project_1 of oxapack/project.h); with
 * testbit "+++ Projection_1" is printed first. */
void Projection_1(float *line, float *varline, long dim, long imin, long imax,
                  float initvalue, double factor, const float *data, const float *vardat,
                  long dim_1, long dim_2, double f1_1, double f3_1, double Df_1,
                  double f1_2, double f3_2, float dummy, float ddummy, int ave,
                  int testbit);

/* Projection onto coordinate 2 (project_2). */
void Projection_2(float *line, float *varline, long dim, long imin, long imax,
                  float initvalue, double factor, const float *data, const float *vardat,
                  long dim_1, long dim_2, double f1_1, double f3_1, double f1_2,
                  double f3_2, double Df_2, float dummy, float ddummy, int ave,
                  int testbit);

/* ---- Standard arguments of the image blocks ------------------------------- */

/* The standard dialogue of a program of the framework, for the input blocks
 * max(1, block_1st) .. block_lst and, with block_1st below 1, the output
 * block 0: input file names ("Input sequence n", default "input.oxa" for
 * block 1, else the previous block's name; each file is opened to propose
 * its first and last image), the output file name ("Output sequence",
 * default the name of input 1 without directory and extension followed by
 * Extension, or "output.oxa" without an extension), first, last and
 * increment of input 1 (its header is read into ihb[1]), the first image
 * of the other inputs, and the output dummy and dimensions, proposed from
 * an output header made with InitFunction (may be null) over input 1's.
 * Blocks without an open mode get "o+fp" (inputs) or "a+ip" (output).
 * ihb[] (pcb->ImgBlkLen entries, initialised) serves as scratch: ihb[0]
 * and ihb[1] hold the proposed output header and the header of input 1
 * afterwards, to be released with free_image_memory.  The input files are
 * closed again at the end.  *pstatus: the first failing reader's or file
 * access status, NotEnoughMemoryAvailable. */
void ArgvBlocks(CmdBlk *pcb, ImgBlk *ib, ImgHeadBlk *ihb, VornImageFunction InitFunction,
                const char *Extension, int block_1st, int block_lst, int *pstatus);

/* ArgvBlocks without initialisation function and extension. */
void ArgvFilenames(CmdBlk *pcb, ImgBlk *ib, ImgHeadBlk *ihb, int block_1st, int block_lst,
                   int *pstatus);

VORNPACK_END_DECLS

#endif /* VORNPACK_VORNROUTINE_H */
