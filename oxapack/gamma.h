/*
 * gamma.h: the gamma function and its logarithm, for the numeric programs.
 *
 * The names carry the num_ prefix because the C library already declares a
 * gamma() of its own (the logarithm of the gamma function, in glibc).
 * SPDX-License-Identifier: MIT
 */
#ifndef OXAPACK_GAMMA_H
#define OXAPACK_GAMMA_H

#include "oxapack/oxa_export.h"

OXAPACK_BEGIN_DECLS

/* Gamma(X); at the poles 0, -1, -2, ... the largest double. Relative error
 * about 1e-8 (polynomial approximation on [2,3), Stirling series from 20). */
double num_gamma(double X);
/* ln Gamma(X); the largest double for X below 1e-30. */
double num_loggamma(double X);
/* Stirling series of ln Gamma(x) for x above 2 (1.0 below). */
double num_loggamma_stirling(double x);

OXAPACK_END_DECLS

#endif /* OXAPACK_GAMMA_H */
