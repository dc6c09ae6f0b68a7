/*
 * raster.h: raster orientation algebra: orientation numbers, signed axis
 * orders, their products and inverses, and reordering of arrays into the
 * normal orientation.
 *
 * An orientation order is an array of long: element 0 holds the number of
 * dimensions N, elements 1..N signed axis numbers (a signed permutation of
 * 1..N).  Element i = +j means that axis i of the stored array (axis 1 the
 * fastest) runs along axis j of the normal array in the same direction, -j
 * that it runs backwards.  (1, 2, ..., N) is the normal orientation.
 *
 * An orientation number is 1 .. raster_numbers(N); 1 is the identity and a
 * negative number stands for the inverse of its absolute value.  Numbers do
 * not depend on N: the eight 2-D orientations keep their numbers in 3-D.
 *
 * Functions returning an array take an optional caller buffer (buffer,
 * nelem); without one they allocate the result with malloc and the caller
 * frees it.  They return NULL on failure.
 * SPDX-License-Identifier: MIT
 */
#ifndef OXAPACK_RASTER_H
#define OXAPACK_RASTER_H

#include <stddef.h>
#include <stdio.h>

#include "oxapack/oxa_export.h"

OXAPACK_BEGIN_DECLS

/* Highest number of dimensions for which orientation numbers are defined;
 * higher axes must keep the identity. */
#define MAX_RASTER_NUMBER_DIMENSION 9

/* Returns the fixed version line of this module. */
const char *raster_version(void);

/* Switches the trace output of normalisation and matrix functions. */
void raster_debug(int debug);

/* Number of orientations of n dimensions, 2^n * n!, or 0 outside 0..9. */
long raster_numbers(long n);

/* Order of raster_number in n dimensions (buffer must hold more than n
 * elements), or NULL for a number that has no order in n dimensions. */
long *raster_number2order(long buffer[], size_t nelem, long n, long raster_number);

/* Number of an order; 0 when it is not a signed permutation or an axis
 * above 9 is not the identity. */
long raster_order2number(const long order[]);

/* Product y of a and x: y[0] = a[0], y[i] = sign(a[i]) * x[|a[i]|]. */
long *raster_order_multiplication(long buffer[], size_t nelem, const long a_order[],
                                  const long x_order[]);

/* Number of the product of the orientations a and x (any dimension <= 9);
 * 0 when either number is invalid. */
long raster_multiplication(long a, long x);

/* Inverse order: x[i] = +j gives y[j] = i, x[i] = -j gives y[j] = -i. */
long *raster_order_inversion(long buffer[], size_t nelem, const long x_order[]);

/* Number of the inverse orientation of x; 0 when x is invalid. */
long raster_inversion(long x);

/* Determinant (+1 or -1) of the orientation matrix of an order; 0 when the
 * order is not a signed permutation. */
long raster_order_determinante(const long order[]);

/* Reads an order of n dimensions from str: one orientation number, or a
 * list of n signed axes (each item an integer expression; blanks after an
 * item are skipped and one comma may follow).  The first item is a number
 * when it is the only one or not a valid axis (0 or beyond n; for n = 1
 * only a positive item is a number).  *tail receives the position after
 * the last item read.  *perrval: 0 success, 1 result not allocated, 2
 * working array not allocated, 3 an axis given twice, 4 an item is not a
 * valid axis, 5 an axis filled in as identity is already used, 6 fewer
 * than n axes, 7 text follows the last item (the order is still
 * returned), 8 orientation number out of range, 9 nelem not larger than n,
 * 1000 + e an item could not be read (e the integer expression error). */
long *raster_str2order(long buffer[], size_t nelem, long n, const char *str,
                       const char **tail, int *perrval);

/* raster_order2number of raster_str2order; 0 on any error. */
long raster_str2number(long n, const char *str, const char **tail, int *perrval);

/* The signed axes of an order as text, "a1,a2,...".  *perrval: 1 out of
 * memory, 2 for a buffer of length 0. */
char *raster_order2str(char buffer[], size_t nelem, const long order[], int *perrval);

/* N x N orientation matrix of an order, element (r, c) at r + c * N. */
double *raster_order2matrix(double buffer[], size_t nelem, const long order[]);

/* A * B for A of N rows and M columns, B of M rows and L columns; the result
 * has N rows and L columns, element (r, c) at r + c * rows. */
double *raster_matrix_product(double buffer[], size_t nelem, const double A[],
                              const double B[], long L, long M, long N);

/* Prints a matrix of nrows x ncols (element (r, c) at r + c * nrows). */
void raster_fprint_matrix(FILE *out, long nrows, long ncols, const double M[],
                          const char *label);

/* Reorders src, stored in orientation raster_number, into the normal
 * orientation in dest.  data_dim gives the normal array: data_dim[0] = N,
 * data_dim[1..N] the sizes.  Each element has item bytes.  src and dest may
 * be the same or overlapping buffers.  Returns 0, or -1 with *perrval set
 * (1 no dimensions, 2 bad raster number, 3 out of memory). */
int raster_normalization(void *dest, const void *src, const long data_dim[],
                         long raster_number, size_t item, int *perrval);

/* The same for an order instead of a number. */
int raster_order_normalization(void *dest, const void *src, const long data_dim[],
                               const long order[], size_t item, int *perrval);

OXAPACK_END_DECLS

#endif /* OXAPACK_RASTER_H */
