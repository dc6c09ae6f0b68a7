/*
 * oxaio_dim.cpp: element count of a dimension array.
 * SPDX-License-Identifier: MIT
 */
#include "oxapack/oxaio.h"

long oxa_dim_product(const long *Dim) {
  if (!Dim || Dim[0] < 1) return 0;
  for (long k = 1; k <= Dim[0]; k++)
    if (Dim[k] < 1) return 0; /* an empty array, however large the others */
  long product = 1;
  for (long k = 1; k <= Dim[0]; k++)
    if (__builtin_mul_overflow(product, Dim[k], &product)) return -1;
  return product;
}
