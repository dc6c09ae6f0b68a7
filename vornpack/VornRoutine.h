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
 */
#ifndef VORNPACK_VORNROUTINE_H
#define VORNPACK_VORNROUTINE_H

/* Returns the fixed version line of this module. */
const char *VornRoutineVersion(void);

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

#endif /* VORNPACK_VORNROUTINE_H */
