/*
 * cmpr.cpp: gzip and zlib streams of binary sections: deflated by libdeflate
 * in pieces, on as many threads as the thread budget gives, and joined into
 * one stream; inflated by zlib.
 * SPDX-License-Identifier: MIT
 */
#include "oxapack/cmpr.h"

#include "oxapack/nothrow_int.h"
#include <algorithm>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <thread>
#include <vector>

#include <libdeflate.h>
#include <zlib.h>

#include "oxapack/cmpr_int.h"
#include "oxapack/diag_int.h"
#include "oxapack/strlib.h"
#include "oxapack/threads.h"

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

int cmpr_trace = 0;

const StrlibCodeText kErrorTexts[] = {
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
  return strlib_code_text(kErrorTexts, errval, "");
}

namespace {

/* ---- Deflating a section ------------------------------------------------------
 *
 * A section is cut into pieces of kPieceSize bytes (the last one shorter).
 * Each piece is deflated on its own by libdeflate into a raw deflate stream,
 * and these are joined into one deflate stream in one gzip or zlib wrapper:
 *
 *   bytes         content
 *   10 / 2        header, gzip: 1F 8B 08 00 00 00 00 00 00 03 / zlib: 78 9C
 *   each piece but the last:
 *     c_k         its deflate blocks, the BFINAL bit of its last block
 *                 cleared and the bits after that block zeroed
 *     (bits)      an empty stored block: header bits 000 right after the
 *                 last block, zero bits up to the next byte boundary
 *     4           LEN 00 00 and NLEN FF FF of that stored block
 *   c_last        the last piece's deflate blocks as they are (BFINAL set)
 *   8 / 4         trailer, gzip: CRC-32 and length mod 2^32 of the whole
 *                 section, little-endian / zlib: Adler-32, big-endian
 *
 * Example: a gzip section of 614400 bytes is cut into pieces of 262144,
 * 262144 and 90112 bytes: header, piece 0 and piece 1 each closed by an
 * empty stored block (ending 00 00 FF FF), piece 2, the CRC-32 of all
 * 614400 bytes and 00 60 09 00.
 *
 * The empty stored block is what zlib's sync flush writes; it ends on a
 * byte boundary, so the next piece's bytes follow unshifted.  Pieces share
 * no window, which costs a little compression at each boundary but lets
 * any number of threads compress them in any order with the same result. */

/* zlib's default level (Z_DEFAULT_COMPRESSION); libdeflate's levels follow
 * zlib's, and 6 is the default of both. */
const int CMPR_LEVEL = 6;
/* The headers zlib writes at its default level (gzip: no name, no time,
 * extra flags 0, system 3 = Unix; zlib: 32 KiB window, level class 2). */
const unsigned char kGzipHeader[] = {0x1F, 0x8B, 8, 0, 0, 0, 0, 0, 0, 3};
const unsigned char kZlibHeader[] = {0x78, 0x9C};
const size_t GZIP_TRAILER = 8;
const size_t ZLIB_TRAILER = 4;
/* LEN and NLEN of the empty stored block that closes a piece. */
const unsigned char kEmptyStoredLen[] = {0x00, 0x00, 0xFF, 0xFF};
/* Bytes a closed piece may grow by: one for the stored block's header bits
 * and padding, four for LEN and NLEN. */
const size_t CLOSE_EXTRA = 1 + sizeof kEmptyStoredLen;
/* Raw deflate (no wrapper) for zlib's inflate. */
const int RAW_WINDOW_BITS = -CMPR_WINDOW_BITS;

using oxacmpr::kPieceSize;

bool block_walk = true; /* last blocks found by deflate_last_block */
/* More threads than this never pay for one section. */
const size_t MAX_THREADS = 64;

/* How the pieces of a section ended, besides an error value of this module. */
const int PIECES_NO_ROOM = 1; /* the output buffer is full */

/* What one thread needs to compress pieces; allocated before threads start,
 * so that the threads allocate nothing. */
struct Worker {
  libdeflate_compressor *compressor = nullptr;
  z_stream zs{}; /* inflates a piece to find its last block */
  bool zs_ready = false;
  unsigned char *scratch = nullptr; /* the inflated piece (kPieceSize bytes) */
  ~Worker() {
    if (compressor) libdeflate_free_compressor(compressor);
    if (zs_ready) inflateEnd(&zs);
    free(scratch);
  }
};

/* A compressed piece waiting to be appended to the output. */
struct Slot {
  unsigned char *buf = nullptr; /* capacity: Section::slot_cap */
  size_t len = 0;
  size_t inlen = 0;
  uint32_t check = 0; /* CRC-32 or Adler-32 of the piece's input */
  bool ready = false;
  ~Slot() { free(buf); }
};

/* One section being deflated.  Piece k is compressed into slot k % nslots
 * once piece k - nslots has been appended; whoever completes the piece
 * next in line appends it and every ready piece after it, in order. */
struct Section {
  const unsigned char *in = nullptr;
  size_t inlen = 0;
  size_t npieces = 0;
  int method = 0;
  unsigned char *out = nullptr;
  size_t outlen = 0;
  size_t pos = 0;     /* bytes of out written */
  uint32_t check = 0; /* of the pieces appended so far */
  std::unique_ptr<Slot[]> slots;
  size_t nslots = 0;
  size_t slot_cap = 0;
  std::mutex mutex;
  std::condition_variable changed;
  size_t next_piece = 0;  /* next piece to compress */
  size_t next_append = 0; /* next piece to append */
  int failure = 0;        /* 0, PIECES_NO_ROOM or an error value: stop */
};

uint32_t piece_check(int method, const unsigned char *p, size_t n) {
  return method == CMPR_GZIP ? libdeflate_crc32(0, p, n) : libdeflate_adler32(1, p, n);
}

uint32_t combine_check(int method, uint32_t a, uint32_t b, size_t blen) {
  z_off_t n = static_cast<z_off_t>(blen);
  return static_cast<uint32_t>(method == CMPR_GZIP ? crc32_combine(a, b, n)
                                                   : adler32_combine(a, b, n));
}

/* Where the last block of a piece begins and ends, found by inflating it
 * with zlib block by block. */
int inflate_last_block(Worker &w, const unsigned char *buf, size_t len, size_t n,
                       uint64_t *plast_begin, uint64_t *plast_end) {
  z_stream &zs = w.zs;
  if (inflateReset(&zs) != Z_OK) return CMPR_DATA_ERROR;
  zs.next_in = const_cast<unsigned char *>(buf);
  zs.avail_in = static_cast<uInt>(len);
  zs.next_out = w.scratch;
  zs.avail_out = static_cast<uInt>(n);
  uint64_t last_begin = 0, last_end = 0;
  for (;;) {
    /* Z_BLOCK returns after each block, with data_type telling the bits
     * of the last byte read that are still unused (+64 once the block
     * just inflated is the last, +128 at a block boundary). */
    if (inflate(&zs, Z_BLOCK) != Z_OK) return CMPR_DATA_ERROR;
    if (!(zs.data_type & 128)) continue; /* input or output ran out: next call fails */
    unsigned unused = static_cast<unsigned>(zs.data_type & 63);
    if (unused > 7) return CMPR_DATA_ERROR;
    uint64_t end = static_cast<uint64_t>(zs.next_in - buf) * 8 - unused;
    if (zs.data_type & 64) {
      last_end = end;
      break;
    }
    last_begin = end;
  }
  if (zs.total_out != n) return CMPR_DATA_ERROR;
  *plast_begin = last_begin;
  *plast_end = last_end;
  return 0;
}

/* Closes the raw deflate stream of a piece (len bytes at buf, inflating to
 * n bytes) so that another can follow it: the bit where its last block
 * begins and the bit where it ends are found by walking its codes (or, if
 * that fails, by inflating it); that block's BFINAL bit is cleared and an
 * empty stored block is put after it.  buf has room for CLOSE_EXTRA more
 * bytes. */
int close_piece(Worker &w, unsigned char *buf, size_t *plen, size_t n) {
  uint64_t last_begin = 0, last_end = 0;
  if (!block_walk ||
      !oxacmpr::deflate_last_block(buf, *plen, n, &last_begin, &last_end)) {
    const int r = inflate_last_block(w, buf, *plen, n, &last_begin, &last_end);
    if (r != 0) return r;
  }
  buf[last_begin / 8] &= static_cast<unsigned char>(~(1u << (last_begin % 8)));
  size_t e = static_cast<size_t>(last_end / 8);
  buf[e] &= static_cast<unsigned char>((1u << (last_end % 8)) - 1);
  size_t padded = static_cast<size_t>((last_end + 3 + 7) / 8); /* 3 header bits */
  for (size_t i = e + 1; i < padded; i++)
    buf[i] = 0;
  memcpy(buf + padded, kEmptyStoredLen, sizeof kEmptyStoredLen);
  *plen = padded + sizeof kEmptyStoredLen;
  return 0;
}

/* Compresses piece k into slot (unlocked: touches only the slot, the
 * worker and the section's input). */
int compress_piece(const Section &s, Worker &w, size_t k, Slot &slot) {
  size_t off = k * kPieceSize;
  size_t n = std::min(kPieceSize, s.inlen - off);
  const unsigned char *p = s.in + off;
  size_t len =
      libdeflate_deflate_compress(w.compressor, p, n, slot.buf, s.slot_cap - CLOSE_EXTRA);
  if (len == 0) return CMPR_BUFFER_ERROR; /* cannot happen: room for the bound */
  if (k + 1 < s.npieces) {
    int r = close_piece(w, slot.buf, &len, n);
    if (r != 0) return r;
  }
  slot.len = len;
  slot.inlen = n;
  slot.check = piece_check(s.method, p, n);
  return 0;
}

/* Appends the ready pieces that are next in line (locked). */
void append_ready(Section &s) {
  while (s.failure == 0 && s.next_append < s.npieces) {
    Slot &slot = s.slots[s.next_append % s.nslots];
    if (!slot.ready) break;
    if (slot.len > s.outlen - s.pos) {
      s.failure = PIECES_NO_ROOM;
      break;
    }
    memcpy(s.out + s.pos, slot.buf, slot.len);
    s.pos += slot.len;
    s.check = s.next_append == 0
                  ? slot.check
                  : combine_check(s.method, s.check, slot.check, slot.inlen);
    slot.ready = false;
    s.next_append++;
  }
}

/* One thread's share: takes the next piece until none is left or the
 * section stops. */
void work_pieces(Section &s, Worker &w) {
  std::unique_lock<std::mutex> lock(s.mutex);
  while (s.failure == 0 && s.next_piece < s.npieces) {
    size_t k = s.next_piece++;
    s.changed.wait(lock, [&] { return s.failure != 0 || k < s.next_append + s.nslots; });
    if (s.failure != 0) break;
    Slot &slot = s.slots[k % s.nslots];
    lock.unlock();
    int r = compress_piece(s, w, k, slot);
    lock.lock();
    if (r != 0)
      s.failure = r;
    else {
      slot.ready = true;
      append_ready(s);
    }
    s.changed.notify_all();
  }
}

/* Thread entry: nothing is thrown out of a thread. */
void work(Section *s, Worker *w) noexcept {
  try {
    work_pieces(*s, *w);
  } catch (...) {
    std::lock_guard<std::mutex> lock(s->mutex);
    s->failure = CMPR_MEMORY_ERROR;
    s->changed.notify_all();
  }
}

/* The helper threads of one section, taken from the thread budget and
 * given back when the section is done: a section of one piece takes none
 * (and asks the system nothing). */
struct Helpers {
  int n = 0;
  explicit Helpers(size_t npieces) {
    if (npieces > 1)
      n = threads_take(static_cast<int>(std::min(npieces, MAX_THREADS) - 1));
  }
  Helpers(const Helpers &) = delete;
  Helpers &operator=(const Helpers &) = delete;
  ~Helpers() { threads_give(n); }
};

/* Prepares one worker; false when memory runs out (what was allocated
 * is released by the worker's owner). */
bool prepare_worker(Worker &w, bool scanning) {
  w.compressor = libdeflate_alloc_compressor(CMPR_LEVEL);
  if (!w.compressor) return false;
  if (scanning) {
    if (inflateInit2(&w.zs, RAW_WINDOW_BITS) != Z_OK) return false;
    w.zs_ready = true;
    w.scratch = static_cast<unsigned char *>(malloc(kPieceSize));
    if (!w.scratch) return false;
  }
  return true;
}

/* Allocates compressors, scanners and slots for up to nthreads threads.
 * When memory runs out, fewer threads and slots do the same work (any
 * number from one up gives the same bytes).  Returns the number of
 * threads prepared, 0 when not even one could be. */
int prepare(Section &s, std::unique_ptr<Worker[]> &workers, int nthreads) {
  workers.reset(new (std::nothrow) Worker[static_cast<size_t>(nthreads)]);
  if (!workers) {
    nthreads = 1;
    workers.reset(new (std::nothrow) Worker[1]);
    if (!workers) return 0;
  }
  /* libdeflate picks its checksum code for this processor on the first
   * call; that happens here, before any thread starts. */
  piece_check(s.method, s.in, 0);
  int ready = 0;
  while (ready < nthreads && prepare_worker(workers[ready], s.npieces > 1))
    ready++;
  if (ready == 0) return 0;
  size_t want = ready > 1 ? 2 * static_cast<size_t>(ready) : 1;
  s.slot_cap = libdeflate_deflate_compress_bound(workers[0].compressor,
                                                 std::min(kPieceSize, s.inlen)) +
               CLOSE_EXTRA;
  s.slots.reset(new (std::nothrow) Slot[want]);
  if (!s.slots) {
    want = 1;
    s.slots.reset(new (std::nothrow) Slot[want]);
    if (!s.slots) return 0;
  }
  s.nslots = 0;
  while (s.nslots < want &&
         (s.slots[s.nslots].buf = static_cast<unsigned char *>(malloc(s.slot_cap))))
    s.nslots++;
  return s.nslots > 0 ? ready : 0;
}

/* Compresses all pieces with up to nthreads threads (the calling one
 * included); a thread that cannot be started leaves its share to the
 * others.  Returns the section's failure. */
int run_pieces(Section &s, Worker *workers, int nthreads) {
  std::vector<std::thread> threads;
  try {
    threads.reserve(static_cast<size_t>(nthreads - 1));
    for (int i = 1; i < nthreads; i++)
      threads.emplace_back(work, &s, &workers[i]);
  } catch (...) {
    /* fewer threads */
  }
  work(&s, &workers[0]);
  for (std::thread &t : threads)
    t.join();
  return s.failure;
}

void put_be32(unsigned char *p, uint32_t v) {
  for (int i = 0; i < 4; i++)
    p[i] = static_cast<unsigned char>(v >> (24 - 8 * i));
}

void put_le32(unsigned char *p, uint32_t v) {
  for (int i = 0; i < 4; i++)
    p[i] = static_cast<unsigned char>(v >> (8 * i));
}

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
  if (cmpr_method != CMPR_GZIP && cmpr_method != CMPR_Z)
    return fail(fname, CMPR_BUFFER_ERROR, errval);

  Section s;
  s.in = static_cast<const unsigned char *>(inp);
  s.inlen = inplen;
  s.npieces = (inplen - 1) / kPieceSize + 1;
  s.method = cmpr_method;
  s.out = static_cast<unsigned char *>(out);
  s.outlen = outlen;
  std::unique_ptr<Worker[]> workers;
  Helpers helpers(s.npieces);
  int nthreads = prepare(s, workers, helpers.n + 1);
  if (nthreads == 0) return fail(fname, CMPR_MEMORY_ERROR, errval);

  bool gzip = cmpr_method == CMPR_GZIP;
  const unsigned char *header = gzip ? kGzipHeader : kZlibHeader;
  size_t header_len = gzip ? sizeof kGzipHeader : sizeof kZlibHeader;
  size_t trailer_len = gzip ? GZIP_TRAILER : ZLIB_TRAILER;
  int failure = PIECES_NO_ROOM;
  bool ended = false;
  if (outlen >= header_len) {
    memcpy(s.out, header, header_len);
    s.pos = header_len;
    failure = run_pieces(s, workers.get(), nthreads);
    if (failure == 0 && outlen - s.pos >= trailer_len) {
      unsigned char *t = s.out + s.pos;
      if (gzip) {
        put_le32(t, s.check);
        put_le32(t + 4, static_cast<uint32_t>(inplen));
      } else {
        put_be32(t, s.check);
      }
      s.pos += trailer_len;
      ended = true;
    }
  }
  if (converted) *converted = s.pos;
  if (cmpr_trace)
    printf("%s: libdeflate level %d, method %d: %zu pieces, %d threads -> %zu bytes, "
           "%s\n",
           fname, CMPR_LEVEL, cmpr_method, s.npieces, nthreads, s.pos,
           ended ? "stream end" : "not ended");
  if (failure != 0 && failure != PIECES_NO_ROOM) return fail(fname, failure, errval);
  if (!ended) {
    bool input_left = failure == PIECES_NO_ROOM;
    if (fit_only) {
      if (errval) *errval = input_left ? CMPR_BUFFER_ERROR : CMPR_DATA_ERROR;
      return 1;
    }
    if (input_left) return fail(fname, CMPR_BUFFER_ERROR, errval);
    oxa_diag("deflate should report Z_STREAM_END\n");
    return fail(fname, CMPR_DATA_ERROR, errval);
  }
  return 0;
}

} // namespace

namespace oxacmpr {

void set_block_walk(bool on) {
  block_walk = on;
}

} // namespace oxacmpr

int cmpr_deflate(void *out, size_t outlen, const void *inp, size_t inplen,
                 int cmpr_method, size_t *converted, int *errval) {
  return oxanothrow::guard(
      [&]() -> int {
        return deflate_into(out, outlen, inp, inplen, cmpr_method, converted, errval,
                            false);
      },
      [&]() -> int {
        if (errval) *errval = CMPR_MEMORY_ERROR;
        return -1;
      });
}

int cmpr_deflate_fit(void *out, size_t outlen, const void *inp, size_t inplen,
                     int cmpr_method, size_t *converted, int *errval) {
  return oxanothrow::guard(
      [&]() -> int {
        return deflate_into(out, outlen, inp, inplen, cmpr_method, converted, errval,
                            true);
      },
      [&]() -> int {
        if (errval) *errval = CMPR_MEMORY_ERROR;
        return -1;
      });
}

int cmpr_inflate(void *out, size_t outlen, const void *inp, size_t inplen,
                 int cmpr_method, size_t *converted, int *errval) {
  return oxanothrow::guard(
      [&]() -> int {
        Source src;
        src.mem = static_cast<const unsigned char *>(inp);
        src.left = inp ? inplen : 0;
        return inflate_from("cmpr_inflate", out, outlen, src, cmpr_method, converted,
                            errval);
      },
      [&]() -> int {
        if (errval) *errval = CMPR_MEMORY_ERROR;
        return -1;
      });
}

int cmpr_frinflate(void *out, size_t outlen, FILE *inp, size_t inplen, int cmpr_method,
                   size_t *converted, int *errval) {
  return oxanothrow::guard(
      [&]() -> int {
        Source src;
        src.file = inp;
        src.left = inp ? inplen : 0;
        if (src.left) src.buf.resize(CHUNK);
        return inflate_from("cmpr_frinflate", out, outlen, src, cmpr_method, converted,
                            errval);
      },
      [&]() -> int {
        if (errval) *errval = CMPR_MEMORY_ERROR;
        return -1;
      });
}
