/*
 * sx.h: the detector geometry record of a 2-D image and its transformation
 * between raster orientations.
 *
 * Every value of the record SXParams pairs a value V with a flag I: 1 when
 * the value is set (given, or derived from set values), 0 when it only holds
 * a default or a derived value that cannot be relied on.  Lengths and
 * wavelengths are in metres, angles in radians, centres and offsets in array
 * coordinates (pixel i of an axis covers off + i .. off + i + 1).
 *
 * Orientations are the 3-D raster orientation numbers 1..16 (see raster.h):
 * the eight 2-D orientations with the beam axis forward (1..8) or reversed
 * (9..16).  Changing the orientation mirrors offsets and centres, swaps the
 * values of both axes and conjugates the detector rotation; values that
 * depend on the rotation (beam centre and distance, PONI and distance, the
 * rotations and tilts) are derived from each other where they are unset.
 *
 * Errors are reported through *perrval with the codes SX_SUCCESS ..
 * SX_RASTER_ERROR; SX_RASTER_ERROR + e carries the error e of the array
 * reordering.  Nothing is printed except the output chosen by sx_debug_set()
 * (on standard output) and the messages of the matrix functions.
 * SPDX-License-Identifier: MIT
 */
#ifndef OXAPACK_SX_H
#define OXAPACK_SX_H

#include <stddef.h>
#include <stdio.h>

#include "oxapack/oxa_export.h"

OXAPACK_BEGIN_DECLS

/* A value with its "set" flag. */
typedef struct {
  int V;
  int I;
} SXI;
typedef struct {
  long V;
  int I;
} SXL;
typedef struct {
  double V;
  int I;
} SXD;

/* Detector geometry; defaults in brackets. */
typedef struct SXParams {
  SXI pro;                 /* projection: 1 saxs-like, 2 waxs-like [1] */
  SXL ori;                 /* raster orientation number 1..16 [1] */
  SXI axis1;               /* axis types: 1 distance, 2 angle, 3 numerator [1] */
  SXI axis2;               /* [1] */
  SXL dim1, dim2;          /* array dimensions [0, 1] */
  SXD off1, off2;          /* offsets of the array coordinates [0] */
  SXD bis1, bis2;          /* binning sizes [1] */
  SXD ras1, ras2;          /* raster region (full extent) of each axis [0] */
  SXD pix1, pix2;          /* pixel sizes [m] [1] */
  SXD cen1, cen2;          /* point of normal incidence (PONI) [0] */
  SXD dis;                 /* distance sample - PONI [m] [1] */
  SXD rot1, rot2, rot3;    /* detector rotations [rad] (rot3d.h) [0] */
  SXD wvl;                 /* wavelength [m] [1] */
  SXD bcen1, bcen2;        /* beam centre [0] */
  SXD bdis;                /* distance sample - beam centre [m] [1] */
  SXD tilt1, tilt2, tilt3; /* detector tilts [rad] (tilt3d.h) [0] */
} SXParams;

/* Names of the values in the order of the record, of sx_rd_params and of
 * the lines of sx_pr_params_line. */
#define SXPARAMS                                                                         \
  "#pro ori axis1 axis2 dim1 dim2 off1 off2 bis1 bis2 ras1 ras2 pix1 pix2 cen1 cen2 "    \
  "dis "                                                                                 \
  "rot1 rot2 rot3 wvl bcen1 bcen2 bdis tilt1 tilt2 tilt3"

/* Size of the usage text of sx_usage2str. */
#define SXBUFLEN 1024

/* Debug flags of sx_debug_set. */
enum SXDebugFlag {
  SX_VERBOSE = 0x1,
  SX_LEVEL = 0x6,        /* two bits of level */
  SX_SHOWDATA = 0x8,     /* input and output records of a transformation */
  SX_SHOWTEMP = 0x10,    /* intermediate matrices and derived values */
  SX_DEBUG = 0x20,       /* entry and exit of the functions */
  SX_RASTER_DEBUG = 0x40 /* trace of the raster module */
};

/* Error codes; sx_errval2str gives their texts. */
enum SXErrorCode {
  SX_SUCCESS = 0,
  SX_NULL_POINTER = 1,
  SX_INVALID_PROJECTION = 2,
  SX_INVALID_ORIENTATION = 3,
  SX_INVALID_AXISTYPE = 4,
  SX_MEMORY_ALLOCATION_ERROR = 5,
  SX_ORDER_CALCULATION_ERROR = 6,
  SX_MATRIX_CALCULATION_ERROR = 7,
  SX_ANGLE_CALCULATION_ERROR = 8,
  SX_BEAMCENTER_CALCULATION_ERROR = 9,
  SX_BEAMDISTANCE_CALCULATION_ERROR = 10,
  SX_CENTER_CALCULATION_ERROR = 11,
  SX_DISTANCE_CALCULATION_ERROR = 12,
  SX_COPY_ERROR = 13,
  SX_ARRAY_TOOSMALL = 14,
  SX_RASTER_ERROR = 15
};

/* Returns the fixed version line of this module. */
const char *sx_version(void);

/* Sets the debug flags (and the raster trace with SX_RASTER_DEBUG); prints
 * them with SX_DEBUG.  sx_debug() returns the flags, sx_level() the level
 * bits shifted down. */
void sx_debug_set(int debug);
int sx_debug(void);
int sx_level(void);

/* Prints the debug flags one per line. */
void sx_fprint_debug(FILE *out);

/* The bits of the debug flags as text, in a buffer of this module that the
 * next call overwrites. */
const char *sx_usage2str(void);

/* The text of errval in buffer (cut to buflen - 1 characters); NULL without
 * buffer or for buflen 0.  Unknown codes read "error value". */
char *sx_errval2str(char *buffer, size_t buflen, int errval);

/* Writes the defaults (all flags 0) into params and returns it; NULL for
 * NULL.  sx_init does the same. */
SXParams *sx_init_params(SXParams *params);
SXParams *sx_init(SXParams *params);

/* Initialises params, or allocates and initialises a new record when params
 * is NULL (free it with sx_free); NULL when memory runs out. */
SXParams *sx_new(SXParams *params);

/* Frees a record allocated by sx_new(NULL) or sx_rd_params(NULL, ...). */
void sx_free(SXParams *params);

/* Copies in to out and returns out; NULL when either is missing. */
SXParams *sx_cp_params(SXParams *out, const SXParams *in);

/* Prints the record one value per line, "X" marking the set values. */
void sx_pr_params(FILE *out, const SXParams *params);

/* Prints all values on one line in the order of SXPARAMS ("-" for an unset
 * value), preceded by the line SXPARAMS when head > 0. */
void sx_pr_params_line(FILE *out, const SXParams *params, int head);

/* Reads a record from the texts argv[0], argv[1], ... (NULL-terminated) in
 * the order of SXPARAMS; the list may end early.  "...", "-" and "." leave a
 * value unset, any other text sets it: pro "vorn", "s", "no..." (1) or
 * "waxs", "sp", "ewa..." (2), axis "distance", "angle", "numerator" (any
 * case), ori an orientation number or order (raster_str2number in 3-D), or
 * else integer expressions for pro, axis, dim and floating-point
 * expressions for the others, each read up to the end of its text.  The
 * result is params_out (all values not read take their defaults) or a new
 * record (free it with sx_free); NULL for argv NULL (*perrval 0) or an
 * unreadable text (*perrval the reader's error code, params_out untouched). */
SXParams *sx_rd_params(SXParams *params_out, const char *const argv[], int *perrval);

/* The record params_in transformed to orientation ori (0 keeps the input's,
 * a negative number is the inverse of its absolute value) into params_out
 * or a new record (free it with sx_free).  rot not 0 marks values derived
 * through set beam values as set.  params_out may be params_in; it is
 * written only on success.  Returns NULL on failure with *perrval set. */
SXParams *sx_tf_params(SXParams *params_out, const SXParams *params_in, long ori, int rot,
                       int *perrval);

/* Transforms params_in into params_out (which may be the same record) like
 * sx_tf_params, and reorders the arrays of item_size bytes per element from
 * the input orientation into the output orientation: data_in into data_out
 * and variance_in into variance_out, each pair only when both are given
 * (in and out may be the same array).  The output arrays hold item_number
 * elements and the transformed dim1 * dim2 are needed.  params_out is
 * written only on success.  Returns 0, or -1 with *perrval set. */
int sx_tf_img(SXParams *params_out, void *data_out, void *variance_out, long item_number,
              const SXParams *params_in, const void *data_in, const void *variance_in,
              size_t item_size, long ori, int rot, int *perrval);

OXAPACK_END_DECLS

#endif /* OXAPACK_SX_H */
