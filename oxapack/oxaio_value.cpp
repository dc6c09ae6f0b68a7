/*
 * oxaio_value.cpp: keys and values of OXA headers: key comparison,
 * continuation keys, value encoding and decoding, chain keys.
 * SPDX-License-Identifier: MIT
 */
#include "oxapack/oxaio.h"
#include "oxapack/oxaio_int.h"

#include <cstring>
#include <strings.h>

using namespace oxaio;

namespace {

const unsigned CHUNK_BREAK_LIMIT = 252; /* full line breaks only below this */

/* Data block classes and instances that make the default chain keys. */
const char *const block_class[] = {"Invalid", "General", "Image"};
const char *const block_instance[] = {"Invalid", "Psd", "Error"};
enum { ClassGeneral = 1, ClassImage = 2, InstancePsd = 1, InstanceError = 2 };
const char *const PSD_SUFFIX = ".Psd";

/* Printing, non-space character of a key. */
inline bool key_char(unsigned char c) {
  return c > ' ' && c < 0x7f;
}

/* c in upper case; keys are ASCII: no locale may change how they sort. */
inline unsigned char ascii_upper(unsigned char c) {
  return c >= 'a' && c <= 'z' ? static_cast<unsigned char>(c - 'a' + 'A') : c;
}

/* A key read one character that takes part in comparisons after another:
 * the printing, non-space ones of its first OxaMaxKeyLen, up to the
 * continuation mark of a key with a depth.  Whether the key has a depth is
 * only looked at when its first continuation mark comes up: most keys have
 * none. */
struct KeyCursor {
  const char *key;
  size_t i;
  bool mark_seen;
};

/* The next character of the key, 0 after the last. */
inline unsigned char next_key_char(KeyCursor *k, bool upper) {
  while (k->i < OxaMaxKeyLen && k->key[k->i]) {
    unsigned char c = static_cast<unsigned char>(k->key[k->i++]);
    if (c == CONT_MARK && !k->mark_seen) {
      /* the first mark decides the depth (oxa_key_depth) */
      k->mark_seen = true;
      if (oxa_key_depth(k->key) > 0) {
        k->i = OxaMaxKeyLen;
        return 0;
      }
    }
    if (!key_char(c)) continue;
    return upper ? ascii_upper(c) : c;
  }
  return 0;
}

/* The characters of a key that take part in comparisons, in upper case
 * when `upper`, into out (OxaMaxKeyLen + 1 bytes). */
void reduce_key(const char *key, bool upper, char *out) {
  KeyCursor k = {key, 0, false};
  size_t n = 0;
  while (unsigned char c = next_key_char(&k, upper))
    out[n++] = static_cast<char>(c);
  out[n] = '\0';
}

/* strcmp of the two reduced keys, without making them: keys are compared
 * in every search of a header, so this is one of the library's inner
 * loops. */
int compare_reduced(const char *key1, const char *key2, bool upper) {
  KeyCursor k1 = {key1, 0, false}, k2 = {key2, 0, false};
  for (;;) {
    const unsigned char c1 = next_key_char(&k1, upper);
    const unsigned char c2 = next_key_char(&k2, upper);
    if (c1 != c2) return c1 < c2 ? -1 : 1;
    if (c1 == 0) return 0;
  }
}

/* Keys as numbers: sign, leading zeros removed, padded to equal length. */
int compare_numbers(const char *a, const char *b) {
  bool na = false, nb = false;
  if (*a == '+')
    ++a;
  else if (*a == '-') {
    na = true;
    ++a;
  }
  if (*b == '+')
    ++b;
  else if (*b == '-') {
    nb = true;
    ++b;
  }
  if (na != nb) return na ? -1 : 1;
  while (*a == '0' && a[1])
    ++a;
  while (*b == '0' && b[1])
    ++b;
  size_t la = strlen(a), lb = strlen(b);
  int r = 0;
  if (la < lb) {
    for (size_t i = 0; i < lb - la && !r; ++i)
      r = '0' - b[i];
    if (!r) r = strcmp(a, b + (lb - la));
  } else if (lb < la) {
    for (size_t i = 0; i < la - lb && !r; ++i)
      r = a[i] - '0';
    if (!r) r = strcmp(a + (la - lb), b);
  } else {
    r = strcmp(a, b);
  }
  return na ? -r : r;
}

/* The length of key when it is a plain number of at most OxaMaxKeyLen
 * digits, else 0. */
size_t digit_key_length(const char *key) {
  size_t n = 0;
  while (key[n] >= '0' && key[n] <= '9')
    ++n;
  return key[n] == '\0' && n <= OxaMaxKeyLen ? n : 0;
}

/* compare_keys in number mode for two plain numbers, the keys of most
 * blocks (no sign, no continuation mark, nothing to reduce): -1, 0 or 1;
 * 2 when either key is something else. */
int compare_digit_keys(const char *a, const char *b) {
  size_t la = digit_key_length(a), lb = digit_key_length(b);
  if (la == 0 || lb == 0) return 2;
  for (; la > 1 && *a == '0'; --la)
    ++a;
  for (; lb > 1 && *b == '0'; --lb)
    ++b;
  if (la != lb) return la < lb ? -1 : 1;
  const int r = memcmp(a, b, la);
  return (r > 0) - (r < 0);
}

void escape_line_break(std::string &out, unsigned &count) {
  if (count + 2 < CHUNK_BREAK_LIMIT) {
    out += "\\l\r\n";
    count += 4;
  } else {
    out += "\\l";
    count += 2;
  }
}

/* Escapes text[pos..] until the count reaches limit; advances pos. */
void escape_chunk(const std::string &text, size_t &pos, unsigned limit,
                  std::string &out) {
  unsigned count = CHUNK_START;
  size_t n = text.size();
  while (pos < n && count < limit) {
    char c = text[pos++];
    switch (c) {
    case '{':
      out += "\\(";
      count += 2;
      break;
    case '}':
      out += "\\)";
      count += 2;
      break;
    case ';':
      out += "\\:";
      count += 2;
      break;
    case '\\':
      out += "\\\\";
      count += 2;
      break;
    case '\r':
      if (pos < n && text[pos] == '\n') ++pos;
      escape_line_break(out, count);
      break;
    case '\n':
      escape_line_break(out, count);
      break;
    default:
      out += c;
      count += 1;
      break;
    }
  }
}

/* Breaks a raw value into lines of the given limits ("\\" CR LF between). */
void break_lines(const std::string &raw, size_t keylen, long width, std::string &out) {
  long first = 0, later = 0; /* 0: no limit */
  long k = static_cast<long>(keylen);
  if (width <= 0 || width < k + 3) {
    out += raw;
    return;
  }
  first = width - 3 - k;
  if (first < 2) first = 2;
  later = width < 2 ? 0 : width;
  size_t pos = 0, n = raw.size();
  long limit = first;
  while (pos < n) {
    if (limit == 0) {
      out.append(raw, pos, std::string::npos);
      return;
    }
    size_t i = pos;
    long taken = 0;
    while (i < n && taken < limit - 1) {
      if (raw[i] == '\\' && i + 1 < n) {
        i += 2;
        taken += 2;
      } else {
        ++i;
        ++taken;
      }
    }
    if (i >= n || n - i == 1) {
      out.append(raw, pos, std::string::npos);
      return;
    }
    size_t cut = i;
    for (size_t s = i; s > pos; --s)
      if (raw[s - 1] == ' ') {
        cut = s;
        break;
      }
    out.append(raw, pos, cut - pos);
    out += "\\\r\n";
    pos = cut;
    limit = later;
  }
}

/* One chunk of at most limit counts, through all three steps. */
void encode_limited(const std::string &text, size_t &pos, unsigned limit, size_t keylen,
                    long width, std::string &raw) {
  std::string esc;
  escape_chunk(text, pos, limit, esc);
  bool quote = esc.empty() || strlib_is_white(esc.front()) || esc.front() == '"' ||
               strlib_is_white(esc.back()) || esc.back() == '"';
  std::string stepped;
  stepped.reserve(esc.size() + 2);
  if (quote) stepped += '"';
  for (char c : esc)
    if (c != '\r' && c != '\n') stepped += c;
  if (quote) stepped += '"';
  raw.clear();
  break_lines(stepped, keylen, width, raw);
}

} // namespace

bool oxaio::oxa_has_prefix_nocase(const char *key) {
  /* ASCII letters in either case, whatever the locale */
  if (!key) return false;
  for (size_t i = 0; OXA_PREFIX[i]; ++i)
    if (ascii_upper(static_cast<unsigned char>(key[i])) !=
        static_cast<unsigned char>(OXA_PREFIX[i]))
      return false;
  return true;
}

bool oxaio::oxa_has_prefix_exact(const char *key) {
  return key && strncmp(key, OXA_PREFIX, strlen(OXA_PREFIX)) == 0;
}

long oxaio::oxa_key_depth(const char *key) {
  const char *mark = strchr(key, CONT_MARK);
  if (!mark) return 0;
  const char *p = mark + 1;
  if (!*p) return -1;
  long depth = 0;
  for (; *p; ++p) {
    if (*p < '0' || *p > '9') return -1;
    if (depth < 100000000) depth = depth * 10 + (*p - '0');
  }
  return depth > 0 ? depth : -1;
}

bool oxaio::oxa_continuation_key(const char *key, unsigned depth, std::string &out) {
  if (strchr(key, CONT_MARK)) return false;
  const char *b = key;
  while (*b && strlib_is_white(*b))
    ++b;
  const char *e = b + strlen(b);
  while (e > b && strlib_is_white(e[-1]))
    --e;
  out.assign(b, e);
  out += CONT_MARK;
  out += std::to_string(depth);
  return out.size() <= OxaMaxKeyLen;
}

int oxaio::compare_keys(const char *key1, const char *key2, int sortmode) {
  bool p1 = oxa_has_prefix_nocase(key1), p2 = oxa_has_prefix_nocase(key2);
  if (p1 != p2) return p1 ? -1 : 1;
  int r;
  if (sortmode == 2) {
    r = compare_digit_keys(key1, key2);
    if (r != 2) return r; /* plain numbers have no depth */
    char r1[OxaMaxKeyLen + 1], r2[OxaMaxKeyLen + 1];
    reduce_key(key1, true, r1);
    reduce_key(key2, true, r2);
    r = compare_numbers(r1, r2);
  } else {
    r = compare_reduced(key1, key2, sortmode >= 1);
  }
  if (r) return r < 0 ? -1 : 1;
  const long d1 = oxa_key_depth(key1), d2 = oxa_key_depth(key2);
  if (d1 >= 0 && d2 >= 0) return d1 < d2 ? -1 : (d1 > d2 ? 1 : 0);
  if (d1 >= 0) return -1;
  if (d2 >= 0) return 1;
  return 0;
}

void oxaio::oxa_sort_key(const char *key, SortKey *out) {
  /* the steps of compare_keys in SortNoCase mode, each one a field */
  char *p = out->bytes;
  *p++ = oxa_has_prefix_nocase(key) ? '\0' : '\1';
  /* most keys are printing characters without a mark, and short: copied
   * in upper case; the first other character hands the rest of the key to
   * the cursor, which knows the rules */
  size_t i = 0;
  for (; i < OxaMaxKeyLen; ++i) {
    const unsigned char c = static_cast<unsigned char>(key[i]);
    if (!key_char(c) || c == CONT_MARK) break;
    *p++ = static_cast<char>(ascii_upper(c));
  }
  long depth = 0;
  if (i < OxaMaxKeyLen && key[i] == '\0') {
    /* the whole key copied: no mark, depth 0 */
  } else {
    KeyCursor k = {key, i, false};
    while (unsigned char c = next_key_char(&k, true))
      *p++ = static_cast<char>(c);
    depth = oxa_key_depth(key);
  }
  *p++ = '\0';
  if (depth < 0) {
    *p++ = '\1';
  } else {
    /* depths stay below 2^32 (oxa_key_depth stops growing at 10^9) */
    const uint32_t d = static_cast<uint32_t>(depth);
    *p++ = '\0';
    for (int shift = 24; shift >= 0; shift -= 8)
      *p++ = static_cast<char>((d >> shift) & 0xff);
  }
  out->len = static_cast<size_t>(p - out->bytes);
}

void oxaio::oxa_encode_chunk(const std::string &text, size_t &pos, size_t keylen,
                             long linewidth, std::string &raw) {
  /* A chunk that line breaking makes longer than a reader keeps is cut
   * shorter, so that every value reads back completely at any line width. */
  unsigned limit = CHUNK_LIMIT;
  for (;;) {
    size_t next = pos;
    encode_limited(text, next, limit, keylen, linewidth, raw);
    if (raw.size() <= OxaMaxValLen || limit <= CHUNK_START + 8) {
      pos = next;
      return;
    }
    limit = CHUNK_START + (limit - CHUNK_START) * 3 / 4;
  }
}

void oxaio::oxa_decode_value(const char *raw, size_t rawlen, std::string &out) {
  size_t i = 0, start = out.size(), kept = out.size();
  while (i < rawlen && strlib_is_white(raw[i]))
    ++i;
  if (i < rawlen && raw[i] == '"') ++i;
  while (i < rawlen) {
    char c = raw[i];
    if (c == '\r' || c == '\n') {
      ++i;
      continue;
    }
    if (c != '\\') {
      out += c;
      ++i;
      continue;
    }
    if (i + 1 >= rawlen) break; /* a backslash at the very end is dropped */
    char d = raw[i + 1];
    i += 2;
    if (d == '\r') { /* line continuation */
      if (i < rawlen && raw[i] == '\n') ++i;
      continue;
    }
    if (d == '\n') continue;
    switch (d) {
    case ':':
      d = ';';
      break;
    case ')':
      d = '}';
      break;
    case '(':
      d = '{';
      break;
    case 's':
      d = ' ';
      break;
    case 't':
      d = '\t';
      break;
    case 'f':
      d = '\f';
      break;
    case 'v':
      d = '\v';
      break;
    case 'n':
      d = '\n';
      break;
    case 'r':
      d = '\r';
      break;
    case 'l':
      d = '\n';
      break;
    default:
      break;
    }
    out += d;
    kept = out.size();
  }
  size_t floor = kept > start ? kept : start;
  while (out.size() > floor && strlib_is_white(out.back()))
    out.pop_back();
  if (out.size() > floor && out.back() == '"') out.pop_back();
}

std::string oxaio::oxa_default_chain_key(long DataChain) {
  if (DataChain == 0) return GENERAL_CHAIN_KEY;
  unsigned long magnitude = DataChain < 0 ? 0UL - static_cast<unsigned long>(DataChain)
                                          : static_cast<unsigned long>(DataChain);
  std::string key = block_class[ClassImage];
  key += '.';
  key += block_instance[DataChain > 0 ? InstancePsd : InstanceError];
  if (magnitude > 1) {
    key += '.';
    key += std::to_string(magnitude);
  }
  return key;
}

std::string oxaio::oxa_chain_number_key(const std::string &chainkey) {
  size_t plen = strlen(PSD_SUFFIX);
  for (size_t i = 0; i + plen <= chainkey.size(); ++i)
    if (strncasecmp(chainkey.c_str() + i, PSD_SUFFIX, plen) == 0)
      return i + plen == chainkey.size() ? chainkey.substr(0, i) : chainkey;
  return chainkey;
}
