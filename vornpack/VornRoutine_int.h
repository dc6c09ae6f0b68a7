/*
 * VornRoutine_int.h: what the VornRoutine_*.cpp files share and nothing else
 * needs: the module name of the error block, the test of a usable linear
 * map and of a value that fits a float header value.
 * SPDX-License-Identifier: MIT
 */
#ifndef VORNPACK_VORNROUTINE_INT_H
#define VORNPACK_VORNROUTINE_INT_H

namespace vornroutine {

/* Module name recorded in the error block. */
extern const char *const kModuleName;

/* Below this magnitude a pixel size, or a ratio of pixel sizes, counts as
 * zero. */
constexpr double kMinPixelSize = 1e-30;

/* True when the map (I + Off) * Ps can be used and inverted: Off and Ps
 * finite and |Ps| not below kMinPixelSize.  A zero distance or wavelength
 * in a pixel size gives an infinite one, rejected here. */
bool usable_map(double Off, double Ps);

/* True when x can be stored in a float header value: finite and within
 * the float range (converting a larger double to float is undefined). */
bool fits_float(double x);

} // namespace vornroutine

#endif /* VORNPACK_VORNROUTINE_INT_H */
