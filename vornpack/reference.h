/*
 * reference.h: reference-system formulas shared by the framework and the
 * programs built on it: index, array and world coordinates, offsets and
 * pixel sizes of the reference systems, and the conversions between them.
 *
 * Coordinates.  Pixel i (counted from INDEXSTART) covers the index interval
 * [i - 0.5, i + 0.5]; its lower border is at LOWERBORDER.  In array
 * coordinates the same pixel covers [i, i + 1] (ARRAYSTART, DAI apart).
 * Pixel numbers shown to users start at NUMBERSTART.
 *
 * World coordinates.  An image has, per coordinate, an offset Off and a pixel
 * size Ps in the chosen reference system: the world coordinate of index
 * coordinate I is WORLD(I, Off, Ps) = (I + Off) * Ps, and INDEX is its
 * inverse.  The systems and their Off and Ps (O offset, C centre in pixel
 * coordinates, B bin size, P pixel size, S sample distance, W wavelength,
 * lengths in metres):
 *
 *   array    0.5          1
 *   image    O + 0.5      1
 *   center   O - C + 0.5  1
 *   region   O + 0.5      B
 *   real     O + 0.5      P
 *   normal   O - C + 0.5  P
 *   tangens  O - C + 0.5  P / S
 *   vorn     O - C + 0.5  (P / S) * WAVENUMBER(W)
 *
 * The X2INDEX and INDEX2X formulas below convert between a world value of
 * system X and an index coordinate directly from the header values.
 *
 * Precision.  Everything here is double; header values (float) widen on the
 * way in.  The formulas do not check their arguments: a zero pixel size,
 * distance or wavelength gives an infinite or undefined result, which the
 * callers reject (GetReferenceC of VornRoutine.h).
 * SPDX-License-Identifier: MIT
 */
#ifndef VORNPACK_REFERENCE_H
#define VORNPACK_REFERENCE_H

#include "vornpack/VornExport.h"

VORNPACK_BEGIN_DECLS

/* ---- Index, array and pixel numbers ---------------------------------------- */

constexpr long INDEXSTART = 0;       /* index of the first pixel */
constexpr double LOWERBORDER = -0.5; /* lower border of pixel 0, index coordinate */
constexpr double ARRAYSTART = 0.5;   /* array coordinate of the centre of pixel 0 */
constexpr long NUMBERSTART = 1;      /* number of the first pixel shown to users */
constexpr double DAI = 0.5;          /* array coordinate minus index coordinate */

/* Reference wavelength (m): a world coordinate of the vorn system is a
 * distance over the sample distance over the wavelength in nanometres. */
constexpr double WaveLength0 = 1e-9;

constexpr double WAVENUMBER(double W) {
  return WaveLength0 / W;
}

/* ---- World and index coordinates ------------------------------------------- */

constexpr double WORLD(double I, double Off, double Ps) {
  return (I + Off) * Ps;
}
constexpr double INDEX(double W, double Off, double Ps) {
  return W / Ps - Off;
}

/* Array <-> index. */
constexpr double A2INDEX(double I) {
  return I - DAI;
}
constexpr double INDEX2A(double I) {
  return I + DAI;
}

/* Image system <-> index (O offset). */
constexpr double I2INDEX(double I, double O) {
  return I - O - DAI;
}
constexpr double INDEX2I(double I, double O) {
  return I + O + DAI;
}

/* Center system <-> index (C centre). */
constexpr double C2INDEX(double I, double O, double C) {
  return I2INDEX(I, O - C);
}
constexpr double INDEX2C(double I, double O, double C) {
  return INDEX2I(I, O - C);
}

/* Real system <-> index (P pixel size). */
constexpr double R2INDEX(double I, double O, double P) {
  return I / P - O - DAI;
}
constexpr double INDEX2R(double I, double O, double P) {
  return (I + O + DAI) * P;
}

/* Normal system <-> index. */
constexpr double N2INDEX(double I, double O, double P, double C) {
  return R2INDEX(I, O - C, P);
}
constexpr double INDEX2N(double I, double O, double P, double C) {
  return INDEX2R(I, O - C, P);
}

/* Tangens system <-> index (S sample distance). */
constexpr double T2INDEX(double I, double O, double P, double C, double S) {
  return N2INDEX(I, O, P / S, C);
}
constexpr double INDEX2T(double I, double O, double P, double C, double S) {
  return INDEX2N(I, O, P / S, C);
}

/* Vorn system <-> index (W wavelength). */
constexpr double S2INDEX(double I, double O, double P, double C, double S, double W) {
  return N2INDEX(I, O, (P / S) * WAVENUMBER(W), C);
}
constexpr double INDEX2S(double I, double O, double P, double C, double S, double W) {
  return INDEX2N(I, O, (P / S) * WAVENUMBER(W), C);
}

/* ---- Between a reference system and a user system -------------------------- */

/* A world value RW of the reference system (ROff, RPs) in the user system
 * (UOff, UPs), and back. */
constexpr double REF2USER(double RW, double ROff, double RPs, double UOff, double UPs) {
  return WORLD(INDEX(RW, ROff, RPs), UOff, UPs);
}
constexpr double USER2REF(double UW, double ROff, double RPs, double UOff, double UPs) {
  return WORLD(INDEX(UW, UOff, UPs), ROff, RPs);
}

/* Distances. */
constexpr double DREF2DUSER(double DRW, double RPs, double UPs) {
  return DRW * (UPs / RPs);
}
constexpr double DUSER2DREF(double DUW, double RPs, double UPs) {
  return DUW * (RPs / UPs);
}

/* ---- Header values ----------------------------------------------------------- */

/* Header change when an image is binned by Bin (below 1 counts as 1):
 * offset O, bin size B, pixel size P and centre C in place. */
template <typename T> inline void AREBIN(T &O, T &B, T &P, T &C, long Bin) {
  const T n = static_cast<T>(Bin > 1 ? Bin : 1);
  O = O / n;
  B = B * n;
  P = P * n;
  C = C / n;
}

/* Offset O of an image whose lower border lies at world value I. */
constexpr double I2OFFSET(double I) {
  return I;
} /* ARRAYSTART + LOWERBORDER is 0 */
constexpr double C2OFFSET(double I, double C) {
  return I + C;
}
constexpr double R2OFFSET(double I, double P) {
  return I / P;
}
constexpr double N2OFFSET(double I, double P, double C) {
  return I / P + C;
}
constexpr double T2OFFSET(double I, double P, double C, double S) {
  return (I / P) * S + C;
}
constexpr double S2OFFSET(double I, double P, double C, double S, double W) {
  return (I / P) * S / WAVENUMBER(W) + C;
}

/* Pixel size P of one world step D, and the world step of pixel size P. */
constexpr double R2PSIZE(double D) {
  return D;
}
constexpr double N2PSIZE(double D) {
  return D;
}
constexpr double T2PSIZE(double D, double S) {
  return D * S;
}
constexpr double S2PSIZE(double D, double S, double W) {
  return D * S / WAVENUMBER(W);
}
constexpr double PSIZE2R(double P) {
  return P;
}
constexpr double PSIZE2N(double P) {
  return P;
}
constexpr double PSIZE2T(double P, double S) {
  return P / S;
}
constexpr double PSIZE2S(double P, double S, double W) {
  return (P / S) * WAVENUMBER(W);
}

/* Centre in pixel coordinates from a real-system value, and back. */
constexpr double R2CENTER(double I, double P) {
  return I / P;
}
constexpr double CENTER2R(double I, double P) {
  return I * P;
}

/* World extent of D pixels of bin size B in the region system. */
constexpr double RASREG(double B, double D) {
  return (LOWERBORDER + D + DAI) * B;
}

/* Offsets and centres when the raster of D pixels is reversed. */
constexpr double OSWAP2(double R, double B, double O, double D) {
  return R / B - (O + D);
}
constexpr double CSWAP2(double OO, double C, double O, double D) {
  return OO + O + D - C;
}
constexpr double CSWAP(double C, double O, double D) {
  return CSWAP2(O, C, O, D);
}

/* Normal (distance) <-> vorn world values. */
constexpr double N2S(double I, double S, double W) {
  return (I / S) * WAVENUMBER(W);
}
constexpr double S2N(double I, double S, double W) {
  return (I * S) / WAVENUMBER(W);
}

/* Middle of a dimension D in array coordinates, the default centre. */
constexpr double SETCTRDEF(double D) {
  return (D - 1.0) * 0.5 + ARRAYSTART;
}

VORNPACK_END_DECLS

#endif /* VORNPACK_REFERENCE_H */
