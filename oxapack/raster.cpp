/*
 * raster.cpp: raster orientation algebra: numbers <-> signed axis orders,
 * products, inverses, matrices and reordering of arrays.
 * SPDX-License-Identifier: MIT
 */
#include "oxapack/raster.h"

#include "oxapack/numio.h"

#include "oxapack/nothrow_int.h"
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>
#include <new>
#include "oxapack/diag_int.h"

using namespace oxadiag;

namespace {

// Translates orientation numbers into signed axis orders and back, does the algebra on the orders,
// and uses them to move array elements into the normal orientation. The functions that take
// numbers are thin wrappers: they expand to an order, call the order function and, where the
// result is a number, encode it again. Text input ends in the same orders, either through a number
// or through a list of axes. Results are built from private copies where input and output may
// share memory. The only state kept between calls is the trace flag.
const char *const kVersion = "raster : V1.5";

// Any non-zero value makes the matrix and normalisation functions print BEGIN and END lines on
// standard output; errors go through oxa_diag whatever its value.
int raster_trace = 0;

const char *const kNoDimension = "no or zero dimension";
const char *const kBadRaster = "bad raster configuration";
const char *const kNoMemory = "cannot allocate memory";
const char *const kMismatch = "dimension mismatch";

long sign_of(long v) {
  return v < 0 ? -1 : 1;
}
long abs_of(long v) {
  return v < 0 ? -v : v;
}

/* A programming error: a required pointer is missing. */
[[noreturn]] void severe_missing(const char *prefix, const char *what) {
  oxa_diag("SEVERE %s %s pointer missing!\n", prefix, what);
  exit(-1);
}

/* The number of dimensions of an array to reorder; a missing pointer ends
 * the program, no dimension is said and gives 0 (*err = 1). */
long array_rank(const char *prefix, const long data_dim[], const void *dest,
                const void *src, int *err) {
  if (!data_dim) severe_missing(prefix, "Data dimension");
  if (!dest) severe_missing(prefix, "Destination");
  if (!src) severe_missing(prefix, "Source");
  if (data_dim[0] < 1) {
    oxa_diag("%s data_dim %s\n", prefix, kNoDimension);
    *err = 1;
    return 0;
  }
  return data_dim[0];
}

/* Returns buffer when it holds more than n elements, else a new array of
 * n + 1 elements; NULL (with a message) when neither is possible. */
long *order_buffer(long buffer[], size_t nelem, long n, const char *prefix) {
  // A caller's buffer that is too short is an error here and is not replaced by an allocation, so
  // a non-null result is the caller's own buffer whenever one was given.
  if (n < 0) {
    oxa_diag("%s %s\n", prefix, kMismatch);
    return nullptr;
  }
  if (buffer) {
    if (nelem <= static_cast<size_t>(n)) {
      oxa_diag("%s %s\n", prefix, kMismatch);
      return nullptr;
    }
    return buffer;
  }
  return static_cast<long *>(calloc(static_cast<size_t>(n) + 1, sizeof(long)));
}

/* True when order[1..order[0]] is a signed permutation of 1..order[0]. */
bool is_signed_permutation(const long order[]) {
  long n = order[0];
  if (n < 0) return false;
  // n entries that all lie in 1..n without a repeat must cover every axis, so no separate test for
  // a missing axis is needed. Element 0 is trusted as the length, hence the array must really hold
  // order[0] + 1 elements.
  std::vector<char> seen(static_cast<size_t>(n) + 1, 0);
  for (long i = 1; i <= n; i++) {
    long a = abs_of(order[i]);
    if (a < 1 || a > n || seen[a]) return false;
    seen[a] = 1;
  }
  return true;
}

/* Copies one run of count elements of item bytes from a sequential source
 * to a destination stepping by step elements. */
template <typename T>
void copy_run(unsigned char *dest, const unsigned char *src, size_t count,
              ptrdiff_t step) {
  // Pointer arithmetic on T counts in elements, so step is used as it is; copy_run_bytes has to
  // multiply the same step by item.
  T *d = reinterpret_cast<T *>(dest);
  const T *s = reinterpret_cast<const T *>(src);
  for (size_t k = 0; k < count; k++, d += step)
    memcpy(d, s + k, sizeof(T));
}

void copy_run_bytes(unsigned char *dest, const unsigned char *src, size_t count,
                    ptrdiff_t step, size_t item) {
  for (size_t k = 0; k < count; k++, dest += step * static_cast<ptrdiff_t>(item))
    memcpy(dest, src + k * item, item);
}

} // namespace

const char *raster_version(void) {
  return kVersion;
}

void raster_debug(int debug) {
  raster_trace = debug;
}

long raster_numbers(long n) {
  // The 0 returned here also serves as an upper limit that no number can meet, which is how
  // raster_number2order rejects large numbers in more than 9 dimensions.
  if (n < 0 || n > MAX_RASTER_NUMBER_DIMENSION) return 0;
  long r = 1;
  for (long k = 1; k <= n; k++)
    r *= 2 * k;
  return r;
}

long *raster_number2order(long buffer[], size_t nelem, long n, long raster_number) {
  return oxanothrow::guard(
      [&]() -> long * {
        static const char prefix[] = "ERROR: raster_number2order:";
        bool invert = raster_number < 0;
        long r = invert ? -raster_number : raster_number;
        long m = n;
        if (n > MAX_RASTER_NUMBER_DIMENSION &&
            r <= raster_numbers(MAX_RASTER_NUMBER_DIMENSION))
          m = MAX_RASTER_NUMBER_DIMENSION;
        if (n < 0 || r < 1 || r > raster_numbers(m)) return nullptr;

        long *order = order_buffer(buffer, nelem, n, prefix);
        if (!order) return nullptr;
        order[0] = n;
        for (long i = 1; i <= n; i++)
          order[i] = (i > m) ? i : 0;

        for (long i = m; i >= 1; i--) {
          long b = raster_numbers(i - 1);
          long d = (r - 1) / (2 * b);
          r -= 2 * b * d;
          long value = i;
          if (r > b) {
            value = -i;
            r -= b;
          }
          /* the (i - d)-th element that is still free */
          long free_count = 0;
          for (long k = 1; k <= m; k++) {
            if (order[k] == 0 && ++free_count == i - d) {
              order[k] = value;
              break;
            }
          }
        }

        if (invert) {
          std::vector<long> copy(order, order + n + 1);
          raster_order_inversion(order, static_cast<size_t>(n) + 1, copy.data());
        }
        return order;
      },
      [&]() -> long * { return nullptr; });
}

long raster_order2number(const long order[]) {
  return oxanothrow::guard(
      [&]() -> long {
        if (!order || order[0] < 0) return 0;
        long n = order[0];
        if (n > MAX_RASTER_NUMBER_DIMENSION) {
          for (long i = MAX_RASTER_NUMBER_DIMENSION + 1; i <= n; i++)
            if (order[i] != i) return 0;
          n = MAX_RASTER_NUMBER_DIMENSION;
        }
        long number = 1, b = 1;
        for (long k = 1; k <= n; k++) {
          /* position among the elements whose absolute value is at most k */
          long p = 0, pos = 0;
          for (long i = 1; i <= n; i++) {
            long a = abs_of(order[i]);
            if (a > k) continue;
            pos++;
            if (order[i] == k) {
              p = pos;
              break;
            }
            if (order[i] == -k) {
              p = -pos;
              break;
            }
          }
          if (p == 0 || abs_of(p) > k) return 0;
          if (p > 0)
            number += (k - p) * 2 * b;
          else
            number += b + (k + p) * 2 * b;
          b *= 2 * k;
        }
        /* a repeated axis can slip through the search above: check the result */
        if (!is_signed_permutation(order)) return 0;
        return number;
      },
      [&]() -> long { return 0; });
}

long *raster_order_multiplication(long buffer[], size_t nelem, const long a_order[],
                                  const long x_order[]) {
  return oxanothrow::guard(
      [&]() -> long * {
        static const char prefix[] = "ERROR: raster_order_multiplication:";
        if (!a_order || !x_order || x_order[0] < a_order[0]) {
          oxa_diag("%s %s\n", prefix, kMismatch);
          return nullptr;
        }
        long n = a_order[0];
        long *y = order_buffer(buffer, nelem, n, prefix);
        if (!y) return nullptr;
        std::vector<long> a(a_order, a_order + n + 1);
        std::vector<long> x(x_order, x_order + x_order[0] + 1);
        y[0] = n;
        for (long i = 1; i <= n; i++) {
          long j = abs_of(a[i]);
          y[i] = (j < 1 || j > x[0]) ? 0 : sign_of(a[i]) * x[j];
        }
        return y;
      },
      [&]() -> long * { return nullptr; });
}

long raster_multiplication(long a, long x) {
  return oxanothrow::guard(
      [&]() -> long {
        /* the geometry of every image of a series asks for the same products:
         * the last one is kept (per thread) */
        thread_local long last_a = 0, last_x = 0, last = 0;
        if (last != 0 && a == last_a && x == last_x) return last;
        const long n = MAX_RASTER_NUMBER_DIMENSION;
        long ao[n + 1], xo[n + 1], yo[n + 1];
        if (!raster_number2order(ao, n + 1, n, a)) return 0;
        if (!raster_number2order(xo, n + 1, n, x)) return 0;
        if (!raster_order_multiplication(yo, n + 1, ao, xo)) return 0;
        const long y = raster_order2number(yo);
        last_a = a;
        last_x = x;
        last = y;
        return y;
      },
      [&]() -> long { return 0; });
}

long *raster_order_inversion(long buffer[], size_t nelem, const long x_order[]) {
  return oxanothrow::guard(
      [&]() -> long * {
        static const char prefix[] = "ERROR: raster_order_inversion:";
        if (!x_order || !is_signed_permutation(x_order)) {
          oxa_diag("%s %s\n", prefix, kMismatch);
          return nullptr;
        }
        long n = x_order[0];
        long *y = order_buffer(buffer, nelem, n, prefix);
        if (!y) return nullptr;
        std::vector<long> x(x_order, x_order + n + 1);
        y[0] = n;
        for (long i = 1; i <= n; i++)
          y[abs_of(x[i])] = x[i] < 0 ? -i : i;
        return y;
      },
      [&]() -> long * { return nullptr; });
}

long raster_inversion(long x) {
  return oxanothrow::guard(
      [&]() -> long {
        thread_local long last_x = 0, last = 0; /* as in raster_multiplication */
        if (last != 0 && x == last_x) return last;
        const long n = MAX_RASTER_NUMBER_DIMENSION;
        long xo[n + 1], yo[n + 1];
        if (!raster_number2order(xo, n + 1, n, x)) return 0;
        if (!raster_order_inversion(yo, n + 1, xo)) return 0;
        const long y = raster_order2number(yo);
        last_x = x;
        last = y;
        return y;
      },
      [&]() -> long { return 0; });
}

long raster_order_determinante(const long order[]) {
  return oxanothrow::guard(
      [&]() -> long {
        if (!order || !is_signed_permutation(order)) return 0;
        long n = order[0];
        long det = 1;
        std::vector<char> visited(static_cast<size_t>(n) + 1, 0);
        for (long i = 1; i <= n; i++) {
          if (order[i] < 0) det = -det;
          /* every cycle of even length flips the sign of the permutation */
          if (visited[i]) continue;
          long len = 0;
          for (long j = i; !visited[j]; j = abs_of(order[j])) {
            visited[j] = 1;
            len++;
          }
          if (len % 2 == 0) det = -det;
        }
        return det;
      },
      [&]() -> long { return 0; });
}

namespace {

/* Error codes of raster_str2order. */
enum {
  kStrOk = 0,
  kStrNoResult = 1,
  kStrNoWork = 2,
  kStrAxisTwice = 3,
  kStrBadAxis = 4,
  kStrIdentityUsed = 5,
  kStrTooFewAxes = 6,
  kStrTrailingText = 7,
  kStrBadNumber = 8,
  kStrBufferTooShort = 9,
  // The offset keeps the codes of the integer parser apart from those above; the parser's code is
  // added to it.
  kStrReadError = 1000
};

bool at_end(const char *p) {
  return *p == '\0';
}

const char *skip_blanks(const char *p) {
  while (*p == ' ' || *p == '\t')
    p++;
  return p;
}

/* Reads one item and what may follow it (blanks, one comma). */
const char *read_item(const char *p, long *value, int *err) {
  const char *t = p;
  *value = num_str2long(p, &t, err);
  if (*err) return t;
  t = skip_blanks(t);
  // Only one comma is consumed, so a second one is left for the next item to start with.
  if (*t == ',') t = skip_blanks(t + 1);
  return t;
}

} // namespace

long *raster_str2order(long buffer[], size_t nelem, long n, const char *str,
                       const char **tail, int *perrval) {
  return oxanothrow::guard(
      [&]() -> long * {
        int dummy;
        int *err = perrval ? perrval : &dummy;
        *err = kStrOk;
        const char *p = str ? str : "";
        if (tail) *tail = p;
        if (n < 1 || (buffer && nelem <= static_cast<size_t>(n))) {
          *err = kStrBufferTooShort;
          return nullptr;
        }
        long first;
        int e = 0;
        const char *after = read_item(p, &first, &e);
        if (e) {
          *err = kStrReadError + e;
          return nullptr;
        }
        if (tail) *tail = after;
        bool valid_axis = first != 0 && abs_of(first) <= n;
        if (n == 1 && !valid_axis && first <= 0) {
          *err = kStrBadAxis; /* in 1-D only a positive item is a number */
          return nullptr;
        }
        if ((at_end(after) && (n > 1 || first > 0)) || !valid_axis) {
          /* an orientation number */
          long m = n > MAX_RASTER_NUMBER_DIMENSION ? MAX_RASTER_NUMBER_DIMENSION : n;
          if (first == 0 || abs_of(first) > raster_numbers(m)) {
            *err = kStrBadNumber;
            return nullptr;
          }
          long *order = raster_number2order(buffer, nelem, n, first);
          if (!order) {
            *err = kStrNoResult;
            return nullptr;
          }
          if (!at_end(after)) *err = kStrTrailingText;
          return order;
        }
        std::vector<long> work;
        try {
          work.assign(static_cast<size_t>(n) + 1, 0);
        } catch (...) {
          *err = kStrNoWork;
          return nullptr;
        }
        std::vector<char> used(static_cast<size_t>(n) + 1, 0);
        work[0] = n;
        long value = first;
        p = after;
        for (long i = 1; i <= n; i++) {
          if (i > 1) {
            if (at_end(p)) {
              *err = kStrTooFewAxes;
              return nullptr;
            }
            p = read_item(p, &value, &e);
            if (e) {
              *err = kStrReadError + e;
              return nullptr;
            }
            if (tail) *tail = p;
          }
          if (value == 0 || abs_of(value) > n) {
            *err = kStrBadAxis;
            return nullptr;
          }
          if (used[abs_of(value)]) {
            *err = kStrAxisTwice;
            return nullptr;
          }
          used[abs_of(value)] = 1;
          work[i] = value;
        }
        long *order = order_buffer(buffer, nelem, n, "ERROR: raster_str2order:");
        if (!order) {
          *err = kStrNoResult;
          return nullptr;
        }
        memcpy(order, work.data(), (static_cast<size_t>(n) + 1) * sizeof(long));
        if (!at_end(p)) *err = kStrTrailingText;
        return order;
      },
      [&]() -> long * {
        if (perrval) *perrval = 2;
        return nullptr;
      });
}

long raster_str2number(long n, const char *str, const char **tail, int *perrval) {
  return oxanothrow::guard(
      [&]() -> long {
        int dummy;
        int *err = perrval ? perrval : &dummy;
        std::vector<long> order(static_cast<size_t>(n > 0 ? n : 0) + 1);
        if (!raster_str2order(order.data(), order.size(), n, str, tail, err) || *err)
          return 0;
        return raster_order2number(order.data());
      },
      [&]() -> long {
        if (perrval) *perrval = 2;
        return 0;
      });
}

char *raster_order2str(char buffer[], size_t nelem, const long order[], int *perrval) {
  return oxanothrow::guard(
      [&]() -> char * {
        int dummy;
        int *err = perrval ? perrval : &dummy;
        *err = 0;
        long n = order ? order[0] : 0;
        if (n < 0) n = 0;
        std::string text;
        char item[32];
        for (long i = 1; i <= n; i++) {
          snprintf(item, sizeof(item), i == 1 ? "%ld" : ",%ld", order[i]);
          text += item;
        }
        if (!buffer) {
          /* room for the digits, a sign and a separator of every axis */
          size_t size = 1;
          for (long i = 1; i <= n; i++)
            size +=
                static_cast<size_t>(snprintf(nullptr, 0, "%ld", abs_of(order[i]))) + 2;
          buffer = static_cast<char *>(malloc(size));
          if (!buffer) {
            *err = 1;
            return nullptr;
          }
          nelem = size;
        }
        if (nelem == 0) {
          *err = 2;
          return nullptr;
        }
        size_t len = text.size() < nelem - 1 ? text.size() : nelem - 1;
        memcpy(buffer, text.data(), len);
        buffer[len] = '\0';
        return buffer;
      },
      [&]() -> char * {
        if (perrval) *perrval = 1;
        return nullptr;
      });
}

double *raster_order2matrix(double buffer[], size_t nelem, const long order[]) {
  return oxanothrow::guard(
      [&]() -> double * {
        static const char prefix[] = "ERROR: raster_order2matrix:";
        if (!order) {
          oxa_diag("%s %s\n", prefix, "order is NULL pointer:");
          return nullptr;
        }
        long n = order[0];
        if (n < 0) {
          oxa_diag("%s %s\n", prefix, kMismatch);
          return nullptr;
        }
        for (long c = 1; c <= n; c++) {
          if (abs_of(order[c]) > n || order[c] == 0) {
            oxa_diag("%s %s\n", prefix, "order index out of bounds");
            return nullptr;
          }
        }
        size_t size = static_cast<size_t>(n) * static_cast<size_t>(n);
        if (raster_trace) printf("raster_order2matrix BEGIN\n");
        double *m = buffer;
        if (!m || nelem < size)
          m = static_cast<double *>(malloc((size ? size : 1) * sizeof(double)));
        if (!m) return nullptr;
        for (size_t k = 0; k < size; k++)
          m[k] = 0.0;
        for (long c = 0; c < n; c++)
          m[(abs_of(order[c + 1]) - 1) + c * n] =
              static_cast<double>(sign_of(order[c + 1]));
        if (raster_trace) printf("raster_order2matrix END\n");
        return m;
      },
      [&]() -> double * { return nullptr; });
}

double *raster_matrix_product(double buffer[], size_t nelem, const double A[],
                              const double B[], long L, long M, long N) {
  return oxanothrow::guard(
      [&]() -> double * {
        static const char prefix[] = "ERROR: raster_matrix_product:";
        if (!A || !B || L < 0 || M < 0 || N < 0) {
          oxa_diag("%s %s\n", prefix, kMismatch);
          return nullptr;
        }
        if (raster_trace) printf("raster_matrix_product BEGIN\n");
        size_t size = static_cast<size_t>(L) * static_cast<size_t>(N);
        std::vector<double> out(size, 0.0);
        for (long r = 0; r < N; r++)
          for (long c = 0; c < L; c++) {
            double s = 0.0;
            for (long k = 0; k < M; k++)
              s += A[r + k * N] * B[k + c * M];
            out[r + c * N] = s;
          }
        double *p = buffer;
        if (!p || nelem < size)
          p = static_cast<double *>(malloc((size ? size : 1) * sizeof(double)));
        if (!p) return nullptr;
        if (size) memcpy(p, out.data(), size * sizeof(double));
        if (raster_trace) printf("raster_matrix_product END\n");
        return p;
      },
      [&]() -> double * { return nullptr; });
}

void raster_fprint_matrix(FILE *out, long nrows, long ncols, const double M[],
                          const char *label) {
  return oxanothrow::guard(
      [&]() -> void {
        if (!out) out = stdout;
        fprintf(out, "%14s \n", label ? label : "");
        for (long r = 0; r < nrows; r++) {
          for (long c = 0; c < ncols; c++)
            fprintf(out, "%14g ", M ? M[r + c * nrows] : 0.0);
          fprintf(out, "\n");
        }
        fprintf(out, "\n");
      },
      [&]() -> void { return; });
}

int raster_order_normalization(void *dest, const void *src, const long data_dim[],
                               const long order[], size_t item, int *perrval) {
  return oxanothrow::guard(
      [&]() -> int {
        static const char prefix[] = "ERROR: raster_order_normalization:";
        int dummy;
        int *err = perrval ? perrval : &dummy;
        *err = 0;
        if (!data_dim) severe_missing(prefix, "Data dimension");
        if (!order) severe_missing(prefix, "Order array ");
        const long n = array_rank(prefix, data_dim, dest, src, err);
        if (n < 1) return -1;
        if (order[0] != n || !is_signed_permutation(order)) {
          oxa_diag("%s order %s\n", prefix, kBadRaster);
          *err = 2;
          return -1;
        }
        if (raster_trace) printf("raster_order_normalization BEGIN\n");

        /* element count; an empty array has nothing to reorder */
        size_t count = 1;
        for (long k = 1; k <= n; k++) {
          if (data_dim[k] < 1) return 0;
          if (__builtin_mul_overflow(count, static_cast<size_t>(data_dim[k]), &count)) {
            oxa_diag("%s IS %s\n", prefix, kNoMemory);
            *err = 3;
            return -1;
          }
        }
        size_t bytes;
        if (item == 0 || __builtin_mul_overflow(count, item, &bytes)) {
          if (item == 0) return 0;
          oxa_diag("%s IS %s\n", prefix, kNoMemory);
          *err = 3;
          return -1;
        }

        bool identity = true;
        for (long i = 1; i <= n; i++)
          if (order[i] != i) identity = false;
        if (src == dest && identity) return 0;

        const unsigned char *s = static_cast<const unsigned char *>(src);
        unsigned char *d = static_cast<unsigned char *>(dest);
        std::vector<unsigned char> temp;
        uintptr_t s0 = reinterpret_cast<uintptr_t>(s),
                  d0 = reinterpret_cast<uintptr_t>(d);
        if (s0 < d0 + bytes && d0 < s0 + bytes) {
          /* overlapping ranges: read from a copy of the source */
          try {
            temp.assign(s, s + bytes);
          } catch (...) {
            oxa_diag("%s IS %s\n", prefix, kNoMemory);
            *err = 3;
            return -1;
          }
          s = temp.data();
        }
        if (identity) {
          memcpy(d, s, bytes);
          return 0;
        }

        /* stride in the destination (in elements) of every normal axis */
        std::vector<ptrdiff_t> stride(static_cast<size_t>(n) + 1, 1);
        for (long k = 2; k <= n; k++)
          stride[k] = stride[k - 1] * static_cast<ptrdiff_t>(data_dim[k - 1]);
        /* per source axis: count, start offset and step in the destination */
        std::vector<size_t> cnt(static_cast<size_t>(n) + 1);
        std::vector<ptrdiff_t> start(static_cast<size_t>(n) + 1),
            step(static_cast<size_t>(n) + 1);
        for (long i = 1; i <= n; i++) {
          long j = abs_of(order[i]);
          cnt[i] = static_cast<size_t>(data_dim[j]);
          if (order[i] > 0) {
            start[i] = 0;
            step[i] = stride[j];
          } else {
            start[i] = static_cast<ptrdiff_t>(data_dim[j] - 1) * stride[j];
            step[i] = -stride[j];
          }
        }

        /* source axis n outermost, axis 1 innermost; the source is read in order */
        std::vector<size_t> idx(static_cast<size_t>(n) + 1, 0);
        ptrdiff_t base = 0;
        for (long i = 2; i <= n; i++)
          base += start[i];
        const size_t run = cnt[1];
        const ptrdiff_t run_step = step[1];
        for (;;) {
          unsigned char *out = d + (base + start[1]) * static_cast<ptrdiff_t>(item);
          switch (item) {
          case 1:
            copy_run<uint8_t>(out, s, run, run_step);
            break;
          case 2:
            copy_run<uint16_t>(out, s, run, run_step);
            break;
          case 4:
            copy_run<uint32_t>(out, s, run, run_step);
            break;
          case 8:
            copy_run<uint64_t>(out, s, run, run_step);
            break;
          default:
            copy_run_bytes(out, s, run, run_step, item);
            break;
          }
          s += run * item;
          long i = 2;
          for (; i <= n; i++) {
            base += step[i];
            if (++idx[i] < cnt[i]) break;
            base -= step[i] * static_cast<ptrdiff_t>(cnt[i]);
            idx[i] = 0;
          }
          if (i > n) break;
        }
        if (raster_trace) printf("raster_order_normalization END\n");
        return 0;
      },
      [&]() -> int {
        if (perrval) *perrval = 3;
        return -1;
      });
}

int raster_normalization(void *dest, const void *src, const long data_dim[],
                         long raster_number, size_t item, int *perrval) {
  return oxanothrow::guard(
      [&]() -> int {
        static const char prefix[] = "ERROR: raster_normalization:";
        int dummy;
        int *err = perrval ? perrval : &dummy;
        *err = 0;
        const long n = array_rank(prefix, data_dim, dest, src, err);
        if (n < 1) return -1;
        long *order = raster_number2order(nullptr, 0, n, raster_number);
        if (!order) {
          oxa_diag("%s raster_number=%ld %s\n", prefix, raster_number, kBadRaster);
          *err = 2;
          return -1;
        }
        int rc = raster_order_normalization(dest, src, data_dim, order, item, err);
        free(order);
        return rc;
      },
      [&]() -> int {
        if (perrval) *perrval = 3;
        return -1;
      });
}
