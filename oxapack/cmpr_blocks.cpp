/*
 * cmpr_blocks.cpp: the block structure of a raw deflate stream, found by
 * decoding its codes without producing its bytes.
 *
 * A deflate stream (RFC 1951) is a series of blocks, each with a 3-bit
 * header: BFINAL (1 bit, set on the last block) and BTYPE (2 bits: 0
 * stored, 1 fixed codes, 2 dynamic codes).  A stored block continues at
 * the next byte boundary with LEN and NLEN (16 bits each) and LEN bytes;
 * a block with codes is a series of literal/length codes, a length code
 * followed by its extra bits, a distance code and its extra bits, up to
 * the end-of-block code 256.  Bits are read from the least significant bit
 * of each byte on; Huffman codes arrive most significant bit first.
 *
 * To find where the last block begins and where it ends, every code has
 * to be decoded, but nothing has to be copied: literals and matches only
 * count the bytes they stand for.  That is the work of an inflate without
 * its output, window and match copies.
 * SPDX-License-Identifier: MIT
 */
#include "oxapack/cmpr_int.h"

#include <cstdint>
#include <cstring>

namespace {

/* Bits of the first lookup of a code; longer codes are decoded bit by bit. */
const int kFastBits = 10;
const int kMaxCodeBits = 15;
const int kLitLenCodes = 288, kDistCodes = 32, kCodeLenCodes = 19;
const int kEndOfBlock = 256;

const uint16_t kLengthBase[29] = {3,  4,  5,  6,   7,   8,   9,   10,  11, 13,
                                  15, 17, 19, 23,  27,  31,  35,  43,  51, 59,
                                  67, 83, 99, 115, 131, 163, 195, 227, 258};
const uint8_t kLengthExtra[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                  2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
const uint8_t kDistExtra[30] = {0, 0, 0, 0, 1, 1, 2, 2,  3,  3,  4,  4,  5,  5,  6,
                                6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};
const uint16_t kDistBase[30] = {1,    2,    3,    4,     5,     7,    9,    13,
                                17,   25,   33,   49,    65,    97,   129,  193,
                                257,  385,  513,  769,   1025,  1537, 2049, 3073,
                                4097, 6145, 8193, 12289, 16385, 24577};
/* The order in which the code lengths of the code length code come. */
const uint8_t kCodeLenOrder[kCodeLenCodes] = {16, 17, 18, 0, 8,  7, 9,  6, 10, 5,
                                              11, 4,  12, 3, 13, 2, 14, 1, 15};

/* Reads bits least significant first; past the end it gives zeros and
 * remembers that it did. */
class Bits {
public:
  Bits(const unsigned char *p, size_t len) : start_(p), p_(p), end_(p + len) {}
  uint64_t used() const { return used_; }
  unsigned avail() const { return n_; }
  bool overrun() const { return used_ > 8 * static_cast<uint64_t>(end_ - start_); }
  /* At least 57 bits in the buffer. */
  void refill() {
    if (end_ - p_ >= 8) {
      uint64_t word;
      memcpy(&word, p_, 8);
      buf_ |= word << n_;
      p_ += (63 - n_) >> 3;
      n_ |= 56;
      return;
    }
    while (n_ <= 56) {
      if (p_ < end_) buf_ |= static_cast<uint64_t>(*p_++) << n_;
      n_ += 8;
    }
  }
  uint32_t peek(int k) const {
    return static_cast<uint32_t>(buf_ & ((uint64_t{1} << k) - 1));
  }
  void drop(int k) {
    buf_ >>= k;
    n_ -= static_cast<unsigned>(k);
    used_ += static_cast<uint64_t>(k);
  }
  uint32_t take(int k) {
    refill();
    const uint32_t v = peek(k);
    drop(k);
    return v;
  }
  /* To the next byte boundary and len whole bytes further (a stored
   * block's bytes). */
  void skip_bytes(uint64_t len) {
    const uint64_t at = (used_ + 7) / 8 + len;
    used_ = 8 * at;
    const uint64_t size = static_cast<uint64_t>(end_ - start_);
    p_ = at < size ? start_ + at : end_;
    buf_ = 0;
    n_ = 0;
  }
  void align() {
    refill();
    drop(static_cast<int>((8 - used_ % 8) % 8));
  }

private:
  const unsigned char *start_, *p_, *end_;
  uint64_t buf_ = 0;
  unsigned n_ = 0;
  uint64_t used_ = 0;
};

/* A canonical Huffman code: a table of the first kFastBits bits and the
 * canonical ranges for longer codes.  An entry of the table: the code's
 * length in bits 0-3 (0: a longer code), its symbol from bit 16 on. */
struct Code {
  uint32_t fast[1 << kFastBits];
  uint16_t count[kMaxCodeBits + 1];
  uint16_t first[kMaxCodeBits + 1];  /* first code of each length */
  uint16_t offset[kMaxCodeBits + 1]; /* index of its symbol in sorted */
  uint16_t sorted[kLitLenCodes];

  /* False for lengths that oversubscribe the code, and for an incomplete
   * one, as zlib's inflate has it: only a code of lengths (or of distances)
   * with a single code of one bit, or with none, may be incomplete; a code
   * it lacks fails when it is decoded. */
  bool build(const uint8_t *lengths, int n, bool of_code_lengths = false) {
    memset(count, 0, sizeof count);
    for (int s = 0; s < n; s++)
      count[lengths[s]]++;
    count[0] = 0;
    int left = 1, max = 0;
    for (int len = 1; len <= kMaxCodeBits; len++) {
      left = 2 * left - count[len];
      if (left < 0) return false;
      if (count[len]) max = len;
    }
    if (left > 0 && max != 0 && (of_code_lengths || max != 1)) return false;
    uint16_t code = 0, index = 0;
    for (int len = 1; len <= kMaxCodeBits; len++) {
      code = static_cast<uint16_t>((code + (len > 1 ? count[len - 1] : 0))
                                   << (len > 1 ? 1 : 0));
      first[len] = code;
      offset[len] = index;
      index = static_cast<uint16_t>(index + count[len]);
    }
    uint16_t next[kMaxCodeBits + 1];
    memcpy(next, offset, sizeof next);
    memset(fast, 0, sizeof fast);
    for (int s = 0; s < n; s++) {
      const int len = lengths[s];
      if (len == 0) continue;
      const uint16_t c = static_cast<uint16_t>(first[len] + (next[len] - offset[len]));
      sorted[next[len]++] = static_cast<uint16_t>(s);
      if (len > kFastBits) continue;
      uint32_t reversed = 0;
      for (int b = 0; b < len; b++)
        reversed |= ((c >> b) & 1u) << (len - 1 - b);
      const uint32_t entry = static_cast<uint32_t>(s) << 16 | static_cast<uint32_t>(len);
      for (uint32_t i = reversed; i < (1u << kFastBits); i += 1u << len)
        fast[i] = entry;
    }
    return true;
  }

  /* The symbol of a code longer than the table, bit by bit (its bits
   * consumed), or -1 for a code the table lacks. */
  int slow(Bits &in) const {
    const uint32_t bits = in.peek(kMaxCodeBits);
    uint32_t code = 0;
    for (int len = 1; len <= kMaxCodeBits; len++) {
      code = code << 1 | ((bits >> (len - 1)) & 1u);
      const uint32_t k = code - first[len];
      if (code >= first[len] && k < count[len]) {
        in.drop(len);
        return sorted[offset[len] + k];
      }
    }
    return -1;
  }

  /* The next symbol, or -1 for a code the table lacks. */
  int decode(Bits &in) const {
    in.refill();
    const uint32_t e = fast[in.peek(kFastBits)];
    if (e & 15) {
      in.drop(static_cast<int>(e & 15));
      return static_cast<int>(e >> 16);
    }
    return slow(in);
  }
};

/* The codes of a block with fixed codes. */
struct FixedCodes {
  Code litlen, dist;
  FixedCodes() {
    uint8_t lengths[kLitLenCodes];
    for (int s = 0; s < kLitLenCodes; s++)
      lengths[s] = s < 144 ? 8 : s < 256 ? 9 : s < 280 ? 7 : 8;
    litlen.build(lengths, kLitLenCodes);
    for (int s = 0; s < kDistCodes; s++)
      lengths[s] = 5;
    dist.build(lengths, kDistCodes);
  }
};

/* Reads the codes of a block with dynamic codes; false when they are not
 * valid. */
bool read_dynamic(Bits &in, Code *litlen, Code *dist, Code *scratch) {
  const int nlit = static_cast<int>(in.take(5)) + 257;
  const int ndist = static_cast<int>(in.take(5)) + 1;
  const int ncode = static_cast<int>(in.take(4)) + 4;
  if (nlit > 286 || ndist > 30) return false;
  uint8_t lengths[kLitLenCodes + kDistCodes] = {0};
  for (int i = 0; i < ncode; i++)
    lengths[kCodeLenOrder[i]] = static_cast<uint8_t>(in.take(3));
  if (!scratch->build(lengths, kCodeLenCodes, true)) return false;
  memset(lengths, 0, sizeof lengths);
  for (int i = 0; i < nlit + ndist;) {
    const int sym = scratch->decode(in);
    if (sym < 0) return false;
    if (sym < 16) {
      lengths[i++] = static_cast<uint8_t>(sym);
      continue;
    }
    int repeat;
    uint8_t value = 0;
    if (sym == 16) {
      if (i == 0) return false;
      value = lengths[i - 1];
      repeat = 3 + static_cast<int>(in.take(2));
    } else if (sym == 17) {
      repeat = 3 + static_cast<int>(in.take(3));
    } else {
      repeat = 11 + static_cast<int>(in.take(7));
    }
    if (i + repeat > nlit + ndist) return false;
    while (repeat-- > 0)
      lengths[i++] = value;
  }
  if (lengths[kEndOfBlock] == 0) return false;
  return litlen->build(lengths, nlit) && dist->build(lengths + nlit, ndist);
}

/* Walks the codes of one block up to its end-of-block code, counting the
 * bytes they stand for; false on a code that does not exist, past the end
 * of the stream or beyond `limit` bytes.  One refill serves a literal or
 * length code, its extra bits, a distance code and its extra bits (at
 * most 48 bits).  A distance reaching back before the first byte is no
 * stream. */
bool walk_codes(Bits &in, const Code &litlen, const Code &dist, uint64_t *bytes,
                uint64_t limit) {
  const unsigned kLengthBits = 48; /* a length code to a distance's last bit */
  uint64_t n = *bytes;
  for (;;) {
    if (n > limit || in.overrun()) return false;
    in.refill();
    uint32_t e = litlen.fast[in.peek(kFastBits)];
    /* literals, as many as the bits in hand give */
    while ((e & 15) && (e >> 16) < kEndOfBlock) {
      in.drop(static_cast<int>(e & 15));
      ++n;
      if (in.avail() < kFastBits) break;
      e = litlen.fast[in.peek(kFastBits)];
    }
    if (in.avail() < kLengthBits) {
      in.refill();
      e = litlen.fast[in.peek(kFastBits)];
    }
    int sym;
    if (e & 15) {
      sym = static_cast<int>(e >> 16);
      if (sym < kEndOfBlock) continue; /* a literal after the refill */
      in.drop(static_cast<int>(e & 15));
    } else {
      sym = litlen.slow(in);
      if (sym < 0) return false;
      if (sym < kEndOfBlock) {
        ++n;
        continue;
      }
    }
    if (sym == kEndOfBlock) break;
    const int l = sym - 257;
    if (l >= 29) return false;
    /* the distance itself only reaches back into what came before */
    const uint64_t before = n;
    n += kLengthBase[l] + in.peek(kLengthExtra[l]);
    in.drop(kLengthExtra[l]);
    e = dist.fast[in.peek(kFastBits)];
    int d;
    if (e & 15) {
      d = static_cast<int>(e >> 16);
      in.drop(static_cast<int>(e & 15));
    } else {
      d = dist.slow(in);
    }
    if (d < 0 || d >= 30 || kDistBase[d] + in.peek(kDistExtra[d]) > before) return false;
    in.drop(kDistExtra[d]);
  }
  *bytes = n;
  return true;
}

} // namespace

bool oxacmpr::deflate_last_block(const unsigned char *stream, size_t len, uint64_t bytes,
                                 uint64_t *last_begin, uint64_t *last_end) {
  static const FixedCodes fixed;
  Bits in(stream, len);
  Code litlen, dist, scratch;
  uint64_t produced = 0;
  for (;;) {
    const uint64_t begin = in.used();
    const bool final = in.take(1) != 0;
    const uint32_t type = in.take(2);
    if (type == 0) {
      in.align();
      const uint32_t n = in.take(16), nn = in.take(16);
      if ((n ^ 0xffffu) != nn) return false;
      in.skip_bytes(n);
      produced += n;
    } else if (type == 1) {
      if (!walk_codes(in, fixed.litlen, fixed.dist, &produced, bytes)) return false;
    } else if (type == 2) {
      if (!read_dynamic(in, &litlen, &dist, &scratch) ||
          !walk_codes(in, litlen, dist, &produced, bytes))
        return false;
    } else {
      return false;
    }
    if (in.overrun() || produced > bytes) return false;
    if (final) {
      *last_begin = begin;
      *last_end = in.used();
      return produced == bytes;
    }
  }
}
