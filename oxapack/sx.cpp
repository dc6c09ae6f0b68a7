/*
 * sx.cpp: detector geometry record: defaults, copies, reading, printing,
 * error texts and the transformation between raster orientations.
 * SPDX-License-Identifier: MIT
 */
#include "oxapack/sx.h"

#include "oxapack/numio.h"
#include "oxapack/r2t.h"
#include "oxapack/raster.h"
#include "oxapack/rot3d.h"
#include "oxapack/strlib.h"
#include "oxapack/tilt3d.h"

#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace {

const char *const kVersion = "sx : V1.09";

/* Smallest |R22| (cosine between detector normal and beam) for which beam
 * and PONI values are derived from each other. */
const double kSxEps = 1e-8;
// Used for the printed degrees; the record itself holds radians.
const double kRad2Deg = 57.29577951308232;

/* Projection types, axis types and orientations that a record may hold. */
const int kProVorn = 1;
const int kProWaxs = 2;
const int kAxisDistance = 1;
const int kAxisAngle = 2;
const int kAxisNumerator = 3;
const long kOrientations = 16;

/* Orders and matrices are 3-D: the two array axes and the beam axis. */
const long kDims = 3;

// Bit mask of the SX_ debug switches. SxLevel is taken out of the same mask, so both are written
// together in sx_debug_set.
int SxDebug = 0;
int SxLevel = 0;
// Static storage behind sx_usage2str: its result must not be freed, and a later call writes the
// same memory again.
char usage_buffer[SXBUFLEN];

/* Error codes with their names and texts. */
struct ErrorText {
  int code;
  const char *name;
  const char *text;
};
// Searched by code, so the order of the entries is free. A code without an entry is answered with
// kUnknownError.
const ErrorText kErrors[] = {
    {SX_SUCCESS, "SX_SUCCESS", "success"},
    {SX_NULL_POINTER, "SX_NULL_POINTER", "NULL pointer"},
    {SX_INVALID_PROJECTION, "SX_INVALID_PROJECTION", "invalid projection"},
    {SX_INVALID_ORIENTATION, "SX_INVALID_ORIENTATION", "invalid orientation"},
    {SX_INVALID_AXISTYPE, "SX_INVALID_AXISTYPE", "invalid axis type"},
    {SX_MEMORY_ALLOCATION_ERROR, "SX_MEMORY_ALLOCATION_ERROR", "memory allocation error"},
    {SX_ORDER_CALCULATION_ERROR, "SX_ORDER_CALCULATION_ERROR", "order calculation error"},
    {SX_MATRIX_CALCULATION_ERROR, "SX_MATRIX_CALCULATION_ERROR",
     "matrix calculation error"},
    {SX_ANGLE_CALCULATION_ERROR, "SX_ANGLE_CALCULATION_ERROR", "angle calculation error"},
    {SX_BEAMCENTER_CALCULATION_ERROR, "SX_BEAMCENTER_CALCULATION_ERROR",
     "beam center calculation error"},
    {SX_BEAMDISTANCE_CALCULATION_ERROR, "SX_BEAMDISTANCE_CALCULATION_ERROR",
     "beam distance calculation error"},
    {SX_CENTER_CALCULATION_ERROR, "SX_CENTER_CALCULATION_ERROR",
     "center calculation error"},
    {SX_DISTANCE_CALCULATION_ERROR, "SX_DISTANCE_CALCULATION_ERROR",
     "distance calculation error"},
    {SX_COPY_ERROR, "SX_COPY_ERROR", "copying error"},
    {SX_ARRAY_TOOSMALL, "SX_ARRAY_TOOSMALL", "array size too small"},
    {SX_RASTER_ERROR, "SX_RASTER_ERROR", "raster error"},
};
const char *const kUnknownError = "error value";

/* The values of the record, in its order (the order of SXPARAMS), with the
 * way each is read and printed.  The printing formats take the marker, the
 * value and, by kind, the allowed codes or the value in degrees. */
enum class Kind {
  Pro,   /* SXI, projection type */
  Ori,   /* SXL, orientation number */
  Axis,  /* SXI, axis type */
  Dim,   /* SXL, integer */
  Real,  /* SXD */
  Angle, /* SXD in radians, printed in degrees too */
};
// kind and offset belong together: kind selects the record type to which the address at offset is
// cast, and also the conversions that format must contain.
struct Field {
  const char *name;
  Kind kind;
  size_t offset;
  const char *format;
};
// Name and offset come from the same macro argument, so they cannot drift apart when a member is
// renamed.
#define SX_FIELD(member, kind, format)                                                   \
  { #member, kind, offsetof(SXParams, member), format }
// The position in this table is the position of the argument in sx_rd_params and of the column in
// sx_pr_params_line, so inserting or moving an entry changes the text form of a record. The
// formats need %d for Pro and Axis, %ld for Ori and Dim and %lg for the others, followed by two
// codes for Pro, three for Axis and the degrees for Angle.
const Field kFields[] = {
    SX_FIELD(pro, Kind::Pro, "  %s pro       = %10d : projection type (%d,%d)\n"),
    SX_FIELD(ori, Kind::Ori, "  %s ori       = %10ld : orientation number (1-16)\n"),
    SX_FIELD(axis1, Kind::Axis, "  %s axis1     = %10d : type of axis 1 (%d,%d,%d)\n"),
    SX_FIELD(axis2, Kind::Axis, "  %s axis2     = %10d : type of axis 2 (%d,%d,%d)\n"),
    SX_FIELD(dim1, Kind::Dim, "  %s dim1      = %10ld : dimension 1 of 2d array\n"),
    SX_FIELD(dim2, Kind::Dim, "  %s dim2      = %10ld : dimension 2 of 2d array\n"),
    SX_FIELD(off1, Kind::Real,
             "  %s off1      = %10lg : offset 1 of array coordinates\n"),
    SX_FIELD(off2, Kind::Real,
             "  %s off2      = %10lg : offset 2 of array coordinates\n"),
    SX_FIELD(bis1, Kind::Real, "  %s bis1      = %10lg : binning size 1\n"),
    SX_FIELD(bis2, Kind::Real, "  %s bis2      = %10lg : binning size 2\n"),
    SX_FIELD(ras1, Kind::Real, "  %s ras1      = %10lg : raster region of axis 1\n"),
    SX_FIELD(ras2, Kind::Real, "  %s ras2      = %10lg : raster region of axis 2\n"),
    SX_FIELD(pix1, Kind::Real, "  %s pix1      = %10lg : pixel size 1 [m]\n"),
    SX_FIELD(pix2, Kind::Real, "  %s pix2      = %10lg : pixel size 2 [m]\n"),
    SX_FIELD(cen1, Kind::Real,
             "  %s cen1      = %10lg : PONI 1 (point of normal incidence)\n"),
    SX_FIELD(cen2, Kind::Real,
             "  %s cen2      = %10lg : PONI 2 (point of normal incidence)\n"),
    SX_FIELD(dis, Kind::Real, "  %s dis       = %10lg : distance sample-PONI [m]\n"),
    SX_FIELD(rot1, Kind::Angle,
             "  %s rot1      = %10lg : detector rotation 1 [rad] (%10lg deg)\n"),
    SX_FIELD(rot2, Kind::Angle,
             "  %s rot2      = %10lg : detector rotation 2 [rad] (%10lg deg)\n"),
    SX_FIELD(rot3, Kind::Angle,
             "  %s rot3      = %10lg : detector rotation 3 [rad] (%10lg deg)\n"),
    SX_FIELD(wvl, Kind::Real, "  %s wvl       = %10lg : wavelength [m]\n"),
    SX_FIELD(bcen1, Kind::Real, "  %s bcen1     = %10lg : beam center 1\n"),
    SX_FIELD(bcen2, Kind::Real, "  %s bcen2     = %10lg : beam center 2\n"),
    SX_FIELD(bdis, Kind::Real, "  %s bdis      = %10lg : distance sample-bcen [m]\n"),
    SX_FIELD(tilt1, Kind::Angle,
             "  %s tilt1      = %10lg : detector tilt 1 [rad] (%10lg deg)\n"),
    SX_FIELD(tilt2, Kind::Angle,
             "  %s tilt2      = %10lg : detector tilt 2 [rad] (%10lg deg)\n"),
    SX_FIELD(tilt3, Kind::Angle,
             "  %s tilt3      = %10lg : detector tilt 3 [rad] (%10lg deg)\n"),
};
#undef SX_FIELD

/* The value record of a field: SXI for Pro and Axis, SXL for Ori and Dim,
 * SXD for the others. */
template <typename T> T *member(SXParams *params, const Field &f) {
  // The cast is not checked: T must be the record type that belongs to f.kind, as is_int and
  // is_long tell.
  return reinterpret_cast<T *>(reinterpret_cast<char *>(params) + f.offset);
}
template <typename T> const T *member(const SXParams *params, const Field &f) {
  return reinterpret_cast<const T *>(reinterpret_cast<const char *>(params) + f.offset);
}

bool is_int(Kind k) {
  return k == Kind::Pro || k == Kind::Axis;
}
bool is_long(Kind k) {
  return k == Kind::Ori || k == Kind::Dim;
}

// The flag can only be reached through the right record type, because the size of V before or
// after it differs between SXI, SXL and SXD.
int flag_of(const SXParams *params, const Field &f) {
  if (is_int(f.kind)) return member<SXI>(params, f)->I;
  if (is_long(f.kind)) return member<SXL>(params, f)->I;
  return member<SXD>(params, f)->I;
}

bool trace() {
  return (SxDebug & SX_DEBUG) != 0;
}
bool show_data() {
  return (SxDebug & SX_SHOWDATA) != 0;
}
bool show_temp() {
  return (SxDebug & SX_SHOWTEMP) != 0;
}

/* ----------------------------------------------------------------------- */
/* Reading                                                                   */
/* ----------------------------------------------------------------------- */

/* An expression counts when it was read without error up to the end of its
 * text or up to a ",". */
int accepted(int errval, const char *tail) {
  // An error of the reader goes first. Otherwise the tail decides: with "12" or "12,5" the value
  // 12 counts, while a tail that starts with another character, such as "x", gives NumScanError.
  if (errval) return errval;
  return (tail && (*tail == '\0' || *tail == ',')) ? NumSuccess : NumScanError;
}

// The value is returned even when *err reports an error, so callers test *err before they store
// it.
long read_long(const char *text, int *err) {
  const char *tail = nullptr;
  int e = NumSuccess;
  long value = num_str2long(text, &tail, &e);
  *err = accepted(e, tail);
  return value;
}

double read_double(const char *text, int *err) {
  const char *tail = nullptr;
  int e = NumSuccess;
  double value = num_str2double(text, &tail, &e);
  *err = accepted(e, tail);
  return value;
}

/* text equals word, or starts with prefix, ignoring case. */
bool is_word(const char *text, const char *word) {
  // The length includes the terminator of word, which makes this a comparison of whole texts:
  // "spx" does not match "sp".
  return strlib_ncasecmp(text, word, strlen(word) + 1) == 0;
}
bool has_prefix(const char *text, const char *prefix) {
  // Without the terminator a longer text still matches: "normal" has the prefix "no".
  return strlib_ncasecmp(text, prefix, strlen(prefix)) == 0;
}

/* Projection keywords, else an integer expression. */
int read_projection(const char *text, int *err) {
  *err = 0;
  // The keywords are tried before the number, so *err stays 0 for them and the numeric reader is
  // not called.
  if (is_word(text, "vorn") || is_word(text, "s") || has_prefix(text, "no"))
    return kProVorn;
  if (is_word(text, "waxs") || is_word(text, "sp") || has_prefix(text, "ewa"))
    return kProWaxs;
  // The code is not checked for its range here; normalise_input does that when the record is
  // transformed, so a record can be read and printed with another code.
  return static_cast<int>(read_long(text, err));
}

/* Axis type keywords, else an integer expression. */
int read_axis_type(const char *text, int *err) {
  *err = 0;
  if (is_word(text, "distance")) return kAxisDistance;
  if (is_word(text, "angle")) return kAxisAngle;
  if (is_word(text, "numerator")) return kAxisNumerator;
  return static_cast<int>(read_long(text, err));
}

/* Reads the value of one field from text and sets it; returns the error of
 * the reader. */
int read_field(SXParams *params, const Field &f, const char *text) {
  // The field is written together with its flag, and only when the text was read without error;
  // otherwise params keeps its old value and flag.
  int err = 0;
  switch (f.kind) {
  case Kind::Pro:
  case Kind::Axis: {
    int v =
        f.kind == Kind::Pro ? read_projection(text, &err) : read_axis_type(text, &err);
    if (!err) *member<SXI>(params, f) = SXI{v, 1};
    break;
  }
  case Kind::Ori: {
    // Orientations have a reader of their own in the raster module, which gets the number of
    // dimensions; the range is checked later by resolve_orientation.
    long v = raster_str2number(kDims, text, nullptr, &err);
    if (!err) *member<SXL>(params, f) = SXL{v, 1};
    break;
  }
  case Kind::Dim: {
    long v = read_long(text, &err);
    if (!err) *member<SXL>(params, f) = SXL{v, 1};
    break;
  }
  case Kind::Real:
  case Kind::Angle: {
    double v = read_double(text, &err);
    if (!err) *member<SXD>(params, f) = SXD{v, 1};
    break;
  }
  }
  return err;
}

/* ----------------------------------------------------------------------- */
/* Transformation                                                            */
/* ----------------------------------------------------------------------- */

typedef double Mat3[3][3];

/* a * b into r (r may not be a or b). */
void mat_product(Mat3 r, const Mat3 a, const Mat3 b) {
  for (int i = 0; i < 3; i++)
    for (int j = 0; j < 3; j++) {
      // The sum is collected in s, but r is filled while a and b are still being read, so an r
      // that is also a factor would spoil later elements.
      double s = 0.0;
      for (int k = 0; k < 3; k++)
        s += a[i][k] * b[k][j];
      r[i][j] = s;
    }
}

/* The signed permutation matrix of a 3-D order: row i has sign(order[i+1])
 * in column |order[i+1]| - 1. */
void order_matrix(Mat3 m, const long order[]) {
  // order[0] is not used. Entries 2, -1, 3 give the rows (0,1,0), (-1,0,0), (0,0,1), which turn a
  // vector (x,y,z) into (y,-x,z). The absolute values must lie in 1..3, since they become column
  // indices.
  for (int i = 0; i < 3; i++) {
    for (int k = 0; k < 3; k++)
      m[i][k] = 0.0;
    long a = order[i + 1];
    m[i][(a < 0 ? -a : a) - 1] = a < 0 ? -1.0 : 1.0;
  }
}

void print_matrix(const char *label, const Mat3 m) {
  /* raster_fprint_matrix reads column by column */
  double columns[9];
  // Element m[0][1] goes to columns[3] and m[1][0] to columns[1].
  for (int i = 0; i < 3; i++)
    for (int j = 0; j < 3; j++)
      columns[i + 3 * j] = m[i][j];
  raster_fprint_matrix(stdout, 3, 3, columns, label);
}

void print_vector(const char *label, const double v[3]) {
  raster_fprint_matrix(stdout, 1, 3, v, label);
}

void print_updated(const char *record, const char *name, double value) {
  if (show_temp()) printf("%s->%s.V = %lg (updated)\n", record, name, value);
}

/* An orientation number 1..16, the inverse of -16..-1, or 0 when there is
 * none. */
long resolve_orientation(long ori) {
  // 0 is the answer for failure, so callers treat an input of 0 themselves first: normalise_input
  // takes it as 1, transform as the orientation of the input.
  if (ori >= 1 && ori <= kOrientations) return ori;
  if (ori < 0 && ori >= -kOrientations) {
    // The sign is removed before the inversion, and the result is tested because it is used as an
    // orientation number from here on.
    long inv = raster_inversion(-ori);
    return inv >= 1 && inv <= kOrientations ? inv : 0;
  }
  return 0;
}

/* The input record made valid: 0 stands for the default projection,
 * orientation and axis types, a negative orientation for its inverse. */
int normalise_input(SXParams *inp) {
  if (inp->pro.V == 0) inp->pro.V = kProVorn;
  if (inp->axis1.V == 0) inp->axis1.V = kAxisDistance;
  if (inp->axis2.V == 0) inp->axis2.V = kAxisDistance;
  // The resolved number is stored only after the printing below, so the debug output shows the
  // orientation as it was given.
  long ori = inp->ori.V == 0 ? 1 : resolve_orientation(inp->ori.V);
  if (show_data()) {
    printf("  Input parameters\n");
    sx_pr_params(stdout, inp);
  }
  // From here on pro.V is one of the two known types, which lets derive_input and derive_output
  // treat everything other than kProVorn as the second one.
  if (inp->pro.V != kProVorn && inp->pro.V != kProWaxs) return SX_INVALID_PROJECTION;
  if (ori == 0) return SX_INVALID_ORIENTATION;
  inp->ori.V = ori;
  for (int axis : {inp->axis1.V, inp->axis2.V})
    if (axis < kAxisDistance || axis > kAxisNumerator) return SX_INVALID_AXISTYPE;
  return SX_SUCCESS;
}

/* The detector rotation matrix of the input: set tilts replace the tilts of
 * the rotations, set rotations replace the rotations of the result. */
int rotation_matrix(const SXParams &inp, Mat3 R) {
  // Unset angles enter with the V they hold, 0 after sx_init_params, so the first matrix exists
  // for any combination of set values.
  double angle[3] = {inp.rot1.V, inp.rot2.V, inp.rot3.V};
  double tilt[3];
  rot3d_matrix(angle, R);
  if (show_temp()) {
    print_vector("Angle[3]", angle);
    print_matrix("R[3][3]", R);
  }
  // The matrix is taken apart into tilts so that single tilts can be exchanged while the others
  // keep the value that follows from the rotations.
  if (tilt3d_angles(tilt, R)) return SX_ANGLE_CALCULATION_ERROR;
  const SXD *tilts[3] = {&inp.tilt1, &inp.tilt2, &inp.tilt3};
  for (int k = 0; k < 3; k++)
    if (tilts[k]->I) tilt[k] = tilts[k]->V;
  tilt3d_matrix(tilt, R);
  // The same exchange for the rotations comes second, so set rotations win over set tilts: with
  // all three rotations set, the tilts have no influence on R. With only tilt1 set, the rotations
  // are those that follow from the tilts.
  if (rot3d_angles(angle, R)) return SX_ANGLE_CALCULATION_ERROR;
  const SXD *rots[3] = {&inp.rot1, &inp.rot2, &inp.rot3};
  for (int k = 0; k < 3; k++)
    if (rots[k]->I) angle[k] = rots[k]->V;
  rot3d_matrix(angle, R);
  return SX_SUCCESS;
}

/* Derives the unset beam values of the input from its PONI values and the
 * unset PONI values from its beam values.  A value derived from set values
 * is set when the rotation is known to matter (changed). */
int derive_input(SXParams *inp, const Mat3 R, int rot, int *changed) {
  // The beam values come first and get a value without a flag; the PONI values are then calculated
  // from them. When neither dis nor bdis is set, bdis is calculated from the default of dis and
  // dis back from that bdis, and both stay unset.
  if (inp->pro.V == kProVorn) {
    if (!inp->bdis.I) {
      if (r2t_bdis(&inp->bdis.V, inp->dis.V, R)) return SX_BEAMDISTANCE_CALCULATION_ERROR;
      print_updated("inp", "bdis", inp->bdis.V);
    }
    if (!inp->bcen1.I) {
      if (r2t_bcen1(&inp->bcen1.V, inp->pix1.V, inp->cen1.V, inp->dis.V, R))
        return SX_BEAMCENTER_CALCULATION_ERROR;
      print_updated("inp", "bcen1", inp->bcen1.V);
    }
    if (!inp->bcen2.I) {
      if (r2t_bcen2(&inp->bcen2.V, inp->pix2.V, inp->cen2.V, inp->dis.V, R))
        return SX_BEAMCENTER_CALCULATION_ERROR;
      print_updated("inp", "bcen2", inp->bcen2.V);
    }

    // rot makes the rotation count as known even when no angle is set. changed does not act on
    // this block alone: transform uses it later as the flag of the output angles and beam values.
    if (rot && inp->bdis.I) *changed = 1;
    if (!inp->dis.I) {
      if (r2t_dis(&inp->dis.V, inp->bdis.V, R)) return SX_DISTANCE_CALCULATION_ERROR;
      // With bdis set, no angle set and rot 0, dis.V is calculated but dis stays unset; with rot 1
      // it becomes set.
      inp->dis.I = *changed && inp->bdis.I;
      print_updated("inp", "dis", inp->dis.V);
    }
    /* a beam distance derived from a set PONI distance is as good as a set
     * one: both give a set PONI */
    int distance = inp->bdis.I || inp->dis.I;
    // The centre needs more than the distance: beam centre and pixel size of the same axis must be
    // set too before the result counts as known.
    if (rot && inp->bcen1.I && inp->pix1.I && distance) *changed = 1;
    if (!inp->cen1.I) {
      // Must follow the block for bdis, because the distance passed here is bdis.V, set or just
      // derived.
      if (r2t_cen1(&inp->cen1.V, inp->pix1.V, inp->bcen1.V, inp->bdis.V, R))
        return SX_CENTER_CALCULATION_ERROR;
      inp->cen1.I = *changed && inp->bcen1.I && inp->pix1.I && distance;
      print_updated("inp", "cen1", inp->cen1.V);
    }
    if (rot && inp->bcen2.I && inp->pix2.I && distance) *changed = 1;
    if (!inp->cen2.I) {
      if (r2t_cen2(&inp->cen2.V, inp->pix2.V, inp->bcen2.V, inp->bdis.V, R))
        return SX_CENTER_CALCULATION_ERROR;
      inp->cen2.I = *changed && inp->bcen2.I && inp->pix2.I && distance;
      print_updated("inp", "cen2", inp->cen2.V);
    }
  } else {
    // Here beam and PONI values are the same, so they are copied without the matrix. The first
    // three lines copy V only, the next three the flag as well: with bcen1 set to 512 and cen1
    // unset, cen1 becomes a set 512, whereas a set cen1 gives bcen1 its value but not its flag.
    if (!inp->bcen1.I) inp->bcen1.V = inp->cen1.V;
    if (!inp->bcen2.I) inp->bcen2.V = inp->cen2.V;
    if (!inp->bdis.I) inp->bdis.V = inp->dis.V;
    if (!inp->dis.I) inp->dis = inp->bdis;
    if (!inp->cen1.I) inp->cen1 = inp->bcen1;
    if (!inp->cen2.I) inp->cen2 = inp->bcen2;
  }
  return SX_SUCCESS;
}

/* Mirrors axis coordinates: with a known raster region the offset moves to
 * the other end of the region, and the centre is mirrored in the array. */
void invert_coordinate(const SXD &ras, const SXD &bis, const SXL &dim, const SXD &off,
                       const SXD &cen, SXD *out_off, SXD *out_cen) {
  // The region is counted in binned pixels. With ras 2048, bis 2, dim 1000, off 10 and cen 300 the
  // new offset is 1024 - 1010 = 14 and the new centre 14 + 10 + 1000 - 300 = 724. Without a set
  // ras the offset stays 10 and the centre becomes 720. off must not be the record behind out_off,
  // because it is read again after that one has been written.
  if (ras.I) *out_off = SXD{ras.V / bis.V - (static_cast<double>(dim.V) + off.V), 1};
  *out_cen = SXD{out_off->V + off.V + static_cast<double>(dim.V) - cen.V, cen.I};
}

/* Derives the beam values of the output from its PONI values and TRT. */
int derive_output(SXParams *out, const Mat3 TRT, int changed) {
  // The beam values that out took over from the input are overwritten here even if they were set,
  // since they belong to the input orientation. A result counts as set only when its PONI value is
  // set and the rotation is known, for the centres in this branch also the pixel size.
  if (out->pro.V == kProVorn) {
    if (r2t_bdis(&out->bdis.V, out->dis.V, TRT)) return SX_BEAMDISTANCE_CALCULATION_ERROR;
    out->bdis.I = out->dis.I && changed;
    print_updated("outp", "bdis", out->bdis.V);
    if (r2t_bcen1(&out->bcen1.V, out->pix1.V, out->cen1.V, out->dis.V, TRT))
      return SX_BEAMCENTER_CALCULATION_ERROR;
    out->bcen1.I = out->cen1.I && changed && out->pix1.I;
    print_updated("outp", "bcen1", out->bcen1.V);
    if (r2t_bcen2(&out->bcen2.V, out->pix2.V, out->cen2.V, out->dis.V, TRT))
      return SX_BEAMCENTER_CALCULATION_ERROR;
    out->bcen2.I = out->cen2.I && changed && out->pix2.I;
    print_updated("outp", "bcen2", out->bcen2.V);
  } else {
    // The second projection type copies the PONI values and needs no pixel size for the flags.
    out->bdis = SXD{out->dis.V, out->dis.I && changed};
    out->bcen1 = SXD{out->cen1.V, out->cen1.I && changed};
    out->bcen2 = SXD{out->cen2.V, out->cen2.I && changed};
  }
  return SX_SUCCESS;
}

/* The transformation of params_in to orientation ori into *out. */
int transform(SXParams *out, const SXParams &params_in, long ori, int rot) {
  // The steps below change this copy, not the caller's record. *out can be partly filled when an
  // error is returned, so the callers pass a local record and take it over only on success.
  SXParams inp = params_in;
  int err = normalise_input(&inp);
  if (err) return err;

  // 0 keeps the input orientation, already made valid by normalise_input.
  long out_ori = ori == 0 ? inp.ori.V : resolve_orientation(ori);
  if (out_ori == 0) return SX_INVALID_ORIENTATION;
  if (show_temp()) printf("  Output orientation = %ld\n", out_ori);

  Mat3 R;
  err = rotation_matrix(inp, R);
  if (err) return err;
  // One set angle is enough: the whole rotation then counts as known, and the unset angles
  // contribute the values they hold.
  int changed =
      inp.rot1.I || inp.rot2.I || inp.rot3.I || inp.tilt1.I || inp.tilt2.I || inp.tilt3.I;

  if (show_temp()) printf("R[2][2] = %lg, SxEps = %lg\n", R[2][2], kSxEps);
  // R[2][2] close to 0 means that the beam runs almost parallel to the detector plane and has no
  // usable intersection with it. The input values are then used as they are.
  if (std::fabs(R[2][2]) > kSxEps) {
    err = derive_input(&inp, R, rot, &changed);
    if (err) return err;
  }

  *out = inp;
  // The output orientation is marked as set even when the input orientation was a default.
  out->ori = SXL{out_ori, 1};

  /* t turns the input orientation into the output orientation */
  long t = raster_multiplication(out_ori, raster_inversion(inp.ori.V));
  // The entries of an order are counted from 1, hence one element more than there are dimensions.
  long t_order[kDims + 1], inv_t_order[kDims + 1];
  if (!raster_number2order(t_order, kDims + 1, kDims, t) ||
      !raster_order_inversion(inv_t_order, kDims + 1, t_order))
    return SX_ORDER_CALCULATION_ERROR;
  Mat3 T, U;
  // T works from the left and U, its inverse, from the right in the product T * R * U below.
  order_matrix(T, t_order);
  order_matrix(U, inv_t_order);
  if (show_temp()) {
    printf("  t_ori = %ld\n", t);
    printf("  inv_t_ori = %ld\n", raster_order2number(inv_t_order));
    printf("  outp->ori.V = %ld, inp->ori.V = %ld\n", out->ori.V, inp.ori.V);
    print_matrix("T[3][3]", T);
    print_matrix("inv_T[3][3]", U);
  }

  /* the bits of t - 1: mirror axis 1, mirror axis 2, swap the axes */
  long bits = t - 1;
  // With t = 6, bits is 5: axis 1 is mirrored and the axes are swapped. With t = 1 nothing
  // happens. For t above 8 there is a further bit, which changes no value of the array axes and
  // acts through T and U alone.
  if (bits % 2 == 1) {
    if (trace()) printf("  invert first coordinate\n");
    invert_coordinate(inp.ras1, inp.bis1, inp.dim1, inp.off1, inp.cen1, &out->off1,
                      &out->cen1);
  }
  if (bits % 4 >= 2) {
    if (trace()) printf("  invert second coordinate\n");
    invert_coordinate(inp.ras2, inp.bis2, inp.dim2, inp.off2, inp.cen2, &out->off2,
                      &out->cen2);
  }
  // The swap comes after the mirroring, which reads axis 1 of inp and writes axis 1 of out. Done
  // earlier, it would let the mirrored values overwrite those of the other axis.
  if (bits % 8 >= 4) {
    if (trace()) printf("  swap first and second coordinates\n");
    // All values that belong to one axis move together with their flags; a new value per axis must
    // be added here as well.
    std::swap(out->axis1, out->axis2);
    std::swap(out->dim1, out->dim2);
    std::swap(out->off1, out->off2);
    std::swap(out->cen1, out->cen2);
    std::swap(out->bis1, out->bis2);
    std::swap(out->pix1, out->pix2);
    std::swap(out->ras1, out->ras2);
  }

  /* the rotation seen in the output orientation */
  Mat3 RT, TRT;
  // Two steps with a separate RT, because mat_product cannot write into one of its factors.
  mat_product(RT, R, U);
  mat_product(TRT, T, RT);
  if (show_temp()) {
    print_matrix("RT[3][3]", RT);
    print_matrix("TRT[3][3]", TRT);
  }
  double angle[3], tilt[3];
  // rot3d_angles rejects a matrix whose determinant is not positive. Mirroring does not cause
  // that: T and U have the same determinant, 1 or -1, so the determinant of TRT is that of R.
  if (rot3d_angles(angle, TRT) || tilt3d_angles(tilt, TRT))
    return SX_ANGLE_CALCULATION_ERROR;
  if (show_temp()) {
    print_vector("TAngle[3]", angle);
    print_vector("TTilts[3]", tilt);
  }
  // The six angles describe one matrix and so share one flag: an input with only rot1 set gives an
  // output in which all six are set.
  out->rot1 = SXD{angle[0], changed};
  out->rot2 = SXD{angle[1], changed};
  out->rot3 = SXD{angle[2], changed};
  out->tilt1 = SXD{tilt[0], changed};
  out->tilt2 = SXD{tilt[1], changed};
  out->tilt3 = SXD{tilt[2], changed};

  if (show_temp()) printf("TRT[2][2] = %lg, SxEps = %lg\n", TRT[2][2], kSxEps);
  // Same limit as for the input. Below it the beam values of out stay those copied from inp.
  if (std::fabs(TRT[2][2]) > kSxEps) {
    err = derive_output(out, TRT, changed);
    if (err) return err;
  }
  if (show_data()) {
    printf("  Output parameters\n");
    sx_pr_params(stdout, out);
  }
  return SX_SUCCESS;
}

/* Reorders one array from the input into the output orientation. */
int reorder(void *dest, const void *src, const long dims[], const long order[],
            size_t item_size) {
  // The code of the raster module is added to SX_RASTER_ERROR, so a caller can get it back by
  // subtraction.
  int rerr = 0;
  if (raster_order_normalization(dest, src, dims, order, item_size, &rerr))
    return SX_RASTER_ERROR + rerr;
  return SX_SUCCESS;
}

/* The arrays of sx_tf_img: the product of the output dimensions must fit
 * into item_number; in_ori and out_ori are valid orientations. */
int transform_arrays(const SXParams &out, long in_ori, void *data_out, void *variance_out,
                     long item_number, const void *data_in, const void *variance_in,
                     size_t item_size) {
  // An array takes part only when both its source and its destination are given; a missing partner
  // is no error and the array is skipped.
  bool data = data_in && data_out;
  bool variance = variance_in && variance_out;
  if (!data && !variance) return SX_SUCCESS;

  // The order for the arrays is the input order times the inverse output order, the factors the
  // other way round than for t in transform. It is passed on together with the output dimensions.
  long order_in[kDims + 1], order_out[kDims + 1], inv_out[kDims + 1], order_tf[kDims + 1];
  if (!raster_number2order(order_in, kDims + 1, kDims, in_ori) ||
      !raster_number2order(order_out, kDims + 1, kDims, out.ori.V) ||
      !raster_order_inversion(inv_out, kDims + 1, order_out) ||
      !raster_order_multiplication(order_tf, kDims + 1, order_in, inv_out))
    return SX_INVALID_ORIENTATION;

  long dim1 = out.dim1.V, dim2 = out.dim2.V;
  // Also the case of a record whose dim1 was never set, as its default is 0. It ensures that the
  // division below has a positive divisor.
  if (dim1 < 1 || dim2 < 1) return SX_SUCCESS; /* nothing to reorder */
  // The first test keeps dim1 * dim2 from overflowing, so it must stay in front. Dimensions 3 and
  // 4 need an item_number of at least 12.
  if (dim1 > LONG_MAX / dim2 || item_number < dim1 * dim2) return SX_ARRAY_TOOSMALL;
  // Element 0 holds the number of dimensions; the image is treated as a 3-D array with one layer.
  const long dims[kDims + 1] = {kDims, dim1, dim2, 1};

  // The variance is reordered only after the data succeeded. If it fails, data_out has already
  // been written.
  int err = SX_SUCCESS;
  if (data) err = reorder(data_out, data_in, dims, order_tf, item_size);
  if (!err && variance)
    err = reorder(variance_out, variance_in, dims, order_tf, item_size);
  return err;
}

} // namespace

const char *sx_version(void) {
  return kVersion;
}

void sx_debug_set(int debug) {
  SxDebug = debug;
  // The level is a field of several bits inside the mask; the shift removes the one bit below it.
  SxLevel = (debug & SX_LEVEL) >> 1;
  raster_debug((debug & SX_RASTER_DEBUG) ? 1 : 0);
  // Must come last, since it prints the values stored above.
  if (debug & SX_DEBUG) sx_fprint_debug(stdout);
}

int sx_debug(void) {
  return SxDebug;
}

int sx_level(void) {
  return SxLevel;
}

void sx_fprint_debug(FILE *out) {
  if (!out) return;
  fprintf(out, "debug      = 0x%x\n", SxDebug);
  fprintf(out, "verbose    = %d\n", (SxDebug & SX_VERBOSE) ? 1 : 0);
  fprintf(out, "level      = %d\n", SxLevel);
  fprintf(out, "showdata   = %d\n", (SxDebug & SX_SHOWDATA) ? 1 : 0);
  fprintf(out, "showtemp   = %d\n", (SxDebug & SX_SHOWTEMP) ? 1 : 0);
  fprintf(out, "sxdebug    = %d\n", (SxDebug & SX_DEBUG) ? 1 : 0);
  fprintf(out, "sxraster   = %d\n", (SxDebug & SX_RASTER_DEBUG) ? 1 : 0);
}

const char *sx_usage2str(void) {
  // snprintf cuts the text to the size of the buffer and terminates it in any case.
  snprintf(
      usage_buffer, sizeof usage_buffer,
      "verbose:0x%x,level:0x%x,showdata:0x%x,showtemp:0x%x,sxdebug:0x%x,sxraster:0x%x",
      SX_VERBOSE, SX_LEVEL, SX_SHOWDATA, SX_SHOWTEMP, SX_DEBUG, SX_RASTER_DEBUG);
  return usage_buffer;
}

char *sx_errval2str(char *buffer, size_t buflen, int errval) {
  if (!buffer || buflen == 0) return nullptr;
  const char *text = kUnknownError;
  for (const ErrorText &e : kErrors)
    if (e.code == errval) text = e.text;
  size_t len = strlen(text);
  // One byte is kept for the terminator: with buflen 5, "success" becomes "succ".
  if (len > buflen - 1) len = buflen - 1;
  memcpy(buffer, text, len);
  buffer[len] = '\0';
  return buffer;
}

SXParams *sx_init_params(SXParams *params) {
  if (!params) return nullptr;
  // All flags start at 0, so a default can be told from a set value. Binning sizes, pixel sizes
  // and distances are 1, not 0: invert_coordinate divides by the binning size.
  const SXI int_one = {1, 0};
  const SXD zero = {0.0, 0}, one = {1.0, 0};
  params->pro = int_one;
  params->ori = SXL{1, 0};
  params->axis1 = int_one;
  params->axis2 = int_one;
  params->dim1 = SXL{0, 0};
  params->dim2 = SXL{1, 0};
  params->off1 = params->off2 = zero;
  params->bis1 = params->bis2 = one;
  params->ras1 = params->ras2 = zero;
  params->pix1 = params->pix2 = one;
  params->cen1 = params->cen2 = zero;
  params->dis = one;
  params->rot1 = params->rot2 = params->rot3 = zero;
  params->wvl = one;
  params->bcen1 = params->bcen2 = zero;
  params->bdis = one;
  params->tilt1 = params->tilt2 = params->tilt3 = zero;
  return params;
}

SXParams *sx_init(SXParams *params) {
  return sx_init_params(params);
}

SXParams *sx_new(SXParams *params) {
  // Memory is allocated only when no record is given. If malloc fails, sx_init_params receives
  // NULL and returns it.
  if (!params) params = static_cast<SXParams *>(malloc(sizeof(SXParams)));
  return sx_init_params(params);
}

void sx_free(SXParams *params) {
  // Meant for records that were allocated here by sx_new, sx_rd_params or sx_tf_params, not for a
  // record supplied by the caller.
  free(params);
}

SXParams *sx_cp_params(SXParams *out, const SXParams *in) {
  if (!out || !in) return nullptr;
  if (out != in) *out = *in;
  return out;
}

void sx_pr_params(FILE *out, const SXParams *params) {
  if (!out || !params) return;
  for (const Field &f : kFields) {
    // The mark shows whether the value was set; unset values are printed too, with the value they
    // hold.
    const char *mark = flag_of(params, f) ? "X" : " ";
    switch (f.kind) {
    case Kind::Pro:
      fprintf(out, f.format, mark, member<SXI>(params, f)->V, kProVorn, kProWaxs);
      break;
    case Kind::Axis:
      fprintf(out, f.format, mark, member<SXI>(params, f)->V, kAxisDistance, kAxisAngle,
              kAxisNumerator);
      break;
    case Kind::Ori:
    case Kind::Dim:
      fprintf(out, f.format, mark, member<SXL>(params, f)->V);
      break;
    case Kind::Real:
      fprintf(out, f.format, mark, member<SXD>(params, f)->V);
      break;
    case Kind::Angle: {
      double v = member<SXD>(params, f)->V;
      fprintf(out, f.format, mark, v, v * kRad2Deg);
      break;
    }
    }
  }
}

void sx_pr_params_line(FILE *out, const SXParams *params, int head) {
  if (!out || !params) return;
  if (head > 0) fprintf(out, "%s\n", SXPARAMS);
  for (const Field &f : kFields) {
    // "-" is one of the words that sx_rd_params skips, so a printed line, split into words, can be
    // read back with the same values unset. Angles are written in radians, and %lg keeps six
    // significant digits.
    if (!flag_of(params, f))
      fprintf(out, "- ");
    else if (is_int(f.kind))
      fprintf(out, "%d ", member<SXI>(params, f)->V);
    else if (is_long(f.kind))
      fprintf(out, "%ld ", member<SXL>(params, f)->V);
    else
      fprintf(out, "%lg ", member<SXD>(params, f)->V);
  }
  fprintf(out, "\n");
}

SXParams *sx_rd_params(SXParams *params_out, const char *const argv[], int *perrval) {
  int dummy;
  int *err = perrval ? perrval : &dummy;
  *err = SX_SUCCESS;
  if (!argv) return nullptr;
  if (trace()) printf("sx_rd_params BEGIN\n");
  // Collected in a local record, so params_out is unchanged when an argument cannot be read.
  SXParams params;
  sx_init_params(&params);
  const char *const *arg = argv;
  for (const Field &f : kFields) {
    const char *text = *arg;
    // A short list is allowed: the fields after its end keep their defaults and stay unset.
    // Arguments beyond the last field are not looked at.
    if (!text) break;
    arg++;
    // A skipped argument still uses up its position: "waxs", "-", "angle" sets pro to 2 and axis1
    // to 2 and leaves ori unset.
    if (!strlib_is_no_skip(text)) continue;
    int e = read_field(&params, f, text);
    if (e) {
      if (trace()) printf("sx_rd_params END (error=%d)\n", e);
      *err = e;
      return nullptr;
    }
  }
  // Allocated only after all arguments were read, so the error return above has nothing to free. A
  // record allocated here belongs to the caller.
  SXParams *result = params_out ? params_out : sx_new(nullptr);
  if (!result) {
    *err = SX_MEMORY_ALLOCATION_ERROR;
    return nullptr;
  }
  *result = params;
  if (trace()) printf("sx_rd_params END\n");
  return result;
}

SXParams *sx_tf_params(SXParams *params_out, const SXParams *params_in, long ori, int rot,
                       int *perrval) {
  int dummy;
  int *err = perrval ? perrval : &dummy;
  if (trace()) printf("sx_tf_params BEGIN\n");
  // The result is built in a local record, so params_out may be the same record as params_in and
  // stays unchanged on an error.
  SXParams out;
  *err = params_in ? transform(&out, *params_in, ori, rot) : SX_COPY_ERROR;
  SXParams *result = nullptr;
  if (!*err) {
    // No initialisation is needed, because the whole record is overwritten by out.
    result = params_out ? params_out : static_cast<SXParams *>(malloc(sizeof(SXParams)));
    if (result)
      *result = out;
    else
      *err = SX_MEMORY_ALLOCATION_ERROR;
  }
  if (trace()) {
    if (*err)
      printf("sx_tf_params END (error=%d)\n", *err);
    else
      printf("sx_tf_params END\n");
  }
  return result;
}

int sx_tf_img(SXParams *params_out, void *data_out, void *variance_out, long item_number,
              const SXParams *params_in, const void *data_in, const void *variance_in,
              size_t item_size, long ori, int rot, int *perrval) {
  int dummy;
  int *err = perrval ? perrval : &dummy;
  *err = SX_SUCCESS;
  if (trace()) printf("sx_tf_img BEGIN\n");
  if (!params_out)
    *err = SX_NULL_POINTER;
  else if (!params_in)
    *err = SX_COPY_ERROR;
  if (!*err) {
    /* params_in may be params_out: everything read from the input is read
     * from this copy, and params_out is written last */
    const SXParams inp = *params_in;
    SXParams out;
    *err = transform(&out, inp, ori, rot);
    // transform replaced the orientation 0 in its own copy only, so the same default is applied
    // here again for the arrays.
    long in_ori = inp.ori.V == 0 ? 1 : inp.ori.V;
    if (!*err)
      *err = transform_arrays(out, in_ori, data_out, variance_out, item_number, data_in,
                              variance_in, item_size);
    if (!*err) *params_out = out;
  }
  if (trace()) {
    if (*err)
      printf("sx_tf_img END (error=%d)\n", *err);
    else
      printf("sx_tf_img END\n");
  }
  // The return value tells only success or failure; the error code itself is in *perrval, if
  // given.
  return *err ? -1 : 0;
}
