/*
 * ipol_int.h: private settings of the interpolation module (not installed,
 * not part of the public interface), for tests and benchmarks.
 * SPDX-License-Identifier: MIT
 */
#ifndef OXAPACK_IPOL_INT_H
#define OXAPACK_IPOL_INT_H

/* Whether IpolRebin2 bins with the vector units of the processor, where it
 * has them (the default), or element by element: the results are the same;
 * tests and benchmarks compare the two. */
void ipol_set_vectors(bool on);

#endif /* OXAPACK_IPOL_INT_H */
