/*
 * gamma.cpp: the gamma function by recursion onto [2,3) and a polynomial.
 * SPDX-License-Identifier: MIT
 */
#include "oxapack/gamma.h"

#include <cfloat>
#include <cmath>

namespace {

const double GammaEps = 1e-6;     // |Y - 2| below this counts as Gamma(2) = 1
const double GammaEpsMin = 1e-30; // |Y| below this is a pole
const double GammaDumVal = DBL_MAX;
const double GammaStirlingFrom = 20.0;

// Gamma(2 + t) for 0 <= t < 1, relative error about 1e-8.
double gamma_poly(double t) {
  static const double a[8] = {0.9999999758, 0.4227874605, 0.4117741955, 0.0821117404,
                              0.0721101567, 0.00445114,   0.0051589951, 0.0016063118};
  double p = a[7];
  for (int i = 6; i >= 0; --i)
    p = p * t + a[i];
  return p;
}

} // namespace

double num_loggamma_stirling(double x) {
  double z = x - 1.0;
  if (z <= 1.0) return 1.0;
  double z2 = z * z, z3 = z2 * z, z5 = z3 * z2, z7 = z5 * z2;
  return (z + 0.5) * std::log(z) - z + 0.5 * std::log(2.0 * M_PI) + 1.0 / (12.0 * z) -
         1.0 / (360.0 * z3) + 1.0 / (1260.0 * z5) - 1.0 / (1680.0 * z7);
}

double num_gamma(double X) {
  if (std::isnan(X) || X == HUGE_VAL) return X;
  // Negative integers are poles; the recursion below would reach them only
  // after |X| steps.
  if (X < 0.0 && std::floor(X) == X) return GammaDumVal;
  double H = 1.0, Y = X;
  // Each step moves Y by 1 towards [2,3).
  while (std::fabs(Y - 2.0) >= GammaEps) {
    if (std::fabs(Y) < GammaEpsMin) return GammaDumVal;
    if (Y >= GammaStirlingFrom) return std::exp(num_loggamma_stirling(Y));
    if (Y >= 2.0 && Y < 3.0) return H * gamma_poly(Y - 2.0);
    if (Y >= 3.0) {
      Y = Y - 1.0;
      H = H * Y;
    } else if (Y < 2.0) {
      H = H / Y;
      Y = Y + 1.0;
    }
    // Far below zero H underflows long before Y reaches [2,3).
    if (H == 0.0) return H;
  }
  return H;
}

double num_loggamma(double X) {
  double S = 0.0, Y = X;
  for (;;) {
    if (std::fabs(Y - 2.0) < GammaEps) return S;
    if (Y < GammaEpsMin) return GammaDumVal;
    if (Y >= GammaStirlingFrom) return num_loggamma_stirling(Y);
    if (Y >= 2.0 && Y < 3.0) return std::log(gamma_poly(Y - 2.0)) + S;
    if (Y >= 3.0) {
      Y = Y - 1.0;
      S = S + std::log(Y);
    } else if (Y < 2.0) {
      S = S - std::log(Y);
      Y = Y + 1.0;
    } else {
      return Y; // NaN
    }
  }
}
