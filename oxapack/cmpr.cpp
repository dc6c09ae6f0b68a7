/*
 * cmpr.cpp: gzip and zlib streams of binary sections, over zlib.
 */
#include "oxapack/cmpr.h"

#include <algorithm>
#include <climits>
#include <vector>

#include <zlib.h>
#include <new>
#include "oxapack/diag_int.h"

using namespace oxadiag;

namespace {

/* Version line; it names the zlib release whose streams the format holds. */
const char *const kVersion = "cmpr : V1.0 (zlib 1.2.1.2)";

/* Bytes read from a file per call while inflating. */
const size_t CHUNK = 16384;
/* Largest piece handed to one zlib call (its counters are 32-bit). */
const size_t MAX_PIECE = size_t{1} << 30;
/* Window bits of a zlib stream, and the addition that selects gzip. */
const int CMPR_WINDOW_BITS = 15;
const int CMPR_GZIP_WRAPPER = 16;
/* Memory level of deflateInit2 (zlib's default). */
const int CMPR_DEF_MEM_LEVEL = 8;

int cmpr_trace = 0;

struct ErrorText {
  int value;
  const char *text;
};

const ErrorText kErrorTexts[] = {
    {CMPR_OK, ""},
    {CMPR_BUFFER_ERROR, "error reading or writing data buffer"},
    {CMPR_LEVEL_ERROR, "invalid compression level"},
    {CMPR_DATA_ERROR, "invalid or incomplete deflate data"},
    {CMPR_MEMORY_ERROR, "out of memory"},
    {CMPR_VERSION_ERROR, "zlib version mismatch!"},
};

uInt piece(size_t n) {
  return static_cast<uInt>(std::min(n, MAX_PIECE));
}

int fail(const char *fname, int errval, int *perrval) {
  oxa_diag("%s: %s (%s)\n", fname, cmpr_errval2string(errval), kVersion);
  if (perrval) *perrval = errval;
  return -1;
}

/* Where compressed bytes come from: memory, or an open file read in
 * chunks of CHUNK bytes. */
struct Source {
  const unsigned char *mem = nullptr;
  FILE *file = nullptr;
  size_t left = 0;
  std::vector<unsigned char> buf;

  /* Points the stream at the next input; 0 when there is none, 1 when
   * input was given, -1 on a read error. */
  int refill(z_stream *zs) {
    if (left == 0) return 0;
    if (mem) {
      uInt n = piece(left);
      zs->next_in = const_cast<unsigned char *>(mem);
      zs->avail_in = n;
      mem += n;
      left -= n;
      return 1;
    }
    size_t want = std::min(left, CHUNK);
    size_t got = fread(buf.data(), 1, want, file);
    if (got < want && ferror(file)) return -1;
    if (got == 0) return 0;
    left = (got < want) ? 0 : left - got;
    zs->next_in = buf.data();
    zs->avail_in = static_cast<uInt>(got);
    return 1;
  }
};

int inflate_from(const char *fname, void *out, size_t outlen, Source &src,
                 int cmpr_method, size_t *converted, int *errval) {
  if (converted) *converted = 0;
  if (errval) *errval = CMPR_OK;
  if (!out) outlen = 0;
  if (src.left == 0) return 0;

  z_stream zs{};
  int ret;
  if (cmpr_method == CMPR_GZIP)
    ret = inflateInit2(&zs, CMPR_WINDOW_BITS + CMPR_GZIP_WRAPPER);
  else if (cmpr_method == CMPR_Z)
    ret = inflateInit(&zs);
  else
    return fail(fname, CMPR_BUFFER_ERROR, errval);
  if (cmpr_trace) printf("%s: inflateInit method %d -> %d\n", fname, cmpr_method, ret);
  if (ret != Z_OK) return fail(fname, ret, errval);

  unsigned char *dest = static_cast<unsigned char *>(out);
  size_t out_left = outlen;
  int error = CMPR_OK;
  for (;;) {
    if (zs.avail_in == 0) {
      int r = src.refill(&zs);
      if (r < 0) {
        error = CMPR_BUFFER_ERROR;
        break;
      }
      if (r == 0) break;
    }
    uInt room = piece(out_left);
    zs.next_out = dest;
    zs.avail_out = room;
    ret = inflate(&zs, Z_NO_FLUSH);
    size_t produced = room - zs.avail_out;
    dest += produced;
    out_left -= produced;
    if (cmpr_trace)
      printf("%s: inflate -> %d, %zu bytes out, %u bytes in left\n", fname, ret, produced,
             zs.avail_in);
    if (ret == Z_NEED_DICT) ret = Z_DATA_ERROR;
    if (ret == Z_DATA_ERROR || ret == Z_MEM_ERROR || ret == Z_STREAM_ERROR) {
      error = ret;
      break;
    }
    if (ret == Z_STREAM_END) break;
    if (ret == Z_BUF_ERROR && zs.avail_in > 0) break; /* output buffer full */
  }
  if (converted) *converted = outlen - out_left;
  inflateEnd(&zs);
  if (error != CMPR_OK) return fail(fname, error, errval);
  if (ret != Z_STREAM_END) {
    if (out_left == 0 && (zs.avail_in > 0 || src.left > 0))
      return fail(fname, CMPR_BUFFER_ERROR, errval);
    oxa_diag("inflate should report Z_STREAM_END\n");
    return fail(fname, CMPR_DATA_ERROR, errval);
  }
  return 0;
}

} // namespace

const char *cmpr_version(void) {
  return kVersion;
}

void cmpr_debug(int debug) {
  cmpr_trace = debug;
}

const char *cmpr_errval2string(int errval) {
  for (const ErrorText &e : kErrorTexts)
    if (e.value == errval) return e.text;
  return "";
}

namespace {

/* Deflates into out; with fit_only a stream that does not fit into out is
 * reported as result 1 without a message. */
int deflate_into(void *out, size_t outlen, const void *inp, size_t inplen,
                 int cmpr_method, size_t *converted, int *errval, bool fit_only) {
  static const char fname[] = "cmpr_deflate";
  if (converted) *converted = 0;
  if (errval) *errval = CMPR_OK;
  if (!out) outlen = 0;
  if (!inp) inplen = 0;
  if (inplen == 0) return 0;

  z_stream zs{};
  int ret;
  if (cmpr_method == CMPR_GZIP)
    ret = deflateInit2(&zs, Z_DEFAULT_COMPRESSION, Z_DEFLATED,
                       CMPR_WINDOW_BITS + CMPR_GZIP_WRAPPER, CMPR_DEF_MEM_LEVEL,
                       Z_DEFAULT_STRATEGY);
  else if (cmpr_method == CMPR_Z)
    ret = deflateInit(&zs, Z_DEFAULT_COMPRESSION);
  else
    return fail(fname, CMPR_BUFFER_ERROR, errval);
  if (cmpr_trace) printf("%s: deflateInit method %d -> %d\n", fname, cmpr_method, ret);
  if (ret != Z_OK) return fail(fname, ret, errval);

  const unsigned char *next = static_cast<const unsigned char *>(inp);
  size_t in_left = inplen;
  unsigned char *dest = static_cast<unsigned char *>(out);
  size_t out_left = outlen;
  int error = CMPR_OK;
  ret = Z_OK;
  while (out_left > 0) {
    if (zs.avail_in == 0 && in_left > 0) {
      zs.next_in = const_cast<unsigned char *>(next);
      zs.avail_in = piece(in_left);
      next += zs.avail_in;
      in_left -= zs.avail_in;
    }
    int flush = in_left == 0 ? Z_FINISH : Z_NO_FLUSH;
    uInt room = piece(out_left);
    zs.next_out = dest;
    zs.avail_out = room;
    ret = deflate(&zs, flush);
    size_t produced = room - zs.avail_out;
    dest += produced;
    out_left -= produced;
    if (cmpr_trace)
      printf("%s: deflate(%d) -> %d, %zu bytes out\n", fname, flush, ret, produced);
    if (ret != Z_OK && ret != Z_STREAM_END && ret != Z_BUF_ERROR) {
      error = ret;
      break;
    }
    if (ret == Z_STREAM_END) break;
    if (ret == Z_BUF_ERROR && produced == 0) break; /* no progress possible */
  }
  if (converted) *converted = outlen - out_left;
  deflateEnd(&zs);
  if (error != CMPR_OK) return fail(fname, error, errval);
  if (ret != Z_STREAM_END) {
    bool input_left = zs.avail_in > 0 || in_left > 0;
    if (fit_only && out_left == 0) {
      if (errval) *errval = input_left ? CMPR_BUFFER_ERROR : CMPR_DATA_ERROR;
      return 1;
    }
    if (out_left == 0 && input_left) return fail(fname, CMPR_BUFFER_ERROR, errval);
    oxa_diag("deflate should report Z_STREAM_END\n");
    return fail(fname, CMPR_DATA_ERROR, errval);
  }
  return 0;
}

} // namespace

int cmpr_deflate(void *out, size_t outlen, const void *inp, size_t inplen,
                 int cmpr_method, size_t *converted, int *errval) try {
  return deflate_into(out, outlen, inp, inplen, cmpr_method, converted, errval, false);
} catch (const std::bad_alloc &) {
  if (errval) *errval = CMPR_MEMORY_ERROR;
  return -1;
}

int cmpr_deflate_fit(void *out, size_t outlen, const void *inp, size_t inplen,
                     int cmpr_method, size_t *converted, int *errval) try {
  return deflate_into(out, outlen, inp, inplen, cmpr_method, converted, errval, true);
} catch (const std::bad_alloc &) {
  if (errval) *errval = CMPR_MEMORY_ERROR;
  return -1;
}

int cmpr_inflate(void *out, size_t outlen, const void *inp, size_t inplen,
                 int cmpr_method, size_t *converted, int *errval) try {
  Source src;
  src.mem = static_cast<const unsigned char *>(inp);
  src.left = inp ? inplen : 0;
  return inflate_from("cmpr_inflate", out, outlen, src, cmpr_method, converted, errval);
} catch (const std::bad_alloc &) {
  if (errval) *errval = CMPR_MEMORY_ERROR;
  return -1;
}

int cmpr_frinflate(void *out, size_t outlen, FILE *inp, size_t inplen, int cmpr_method,
                   size_t *converted, int *errval) try {
  Source src;
  src.file = inp;
  src.left = inp ? inplen : 0;
  if (src.left) src.buf.resize(CHUNK);
  return inflate_from("cmpr_frinflate", out, outlen, src, cmpr_method, converted, errval);
} catch (const std::bad_alloc &) {
  if (errval) *errval = CMPR_MEMORY_ERROR;
  return -1;
}
