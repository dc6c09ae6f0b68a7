/*
 * strlib.cpp: small string helpers of the data library.
 * SPDX-License-Identifier: MIT
 */
#include "oxapack/strlib.h"

#include <cctype>
#include <cstdlib>
#include <cstring>

namespace {

// Scans and edits zero-terminated strings, mostly in place and from front to back. White space is
// decided by one lookup table, so trimming, collapsing and splitting agree on it. The editing
// functions return their argument, which lets calls be nested. strlib_tok alone keeps a scan
// position between calls, in tok_position; strlib_tok_r leaves it with the caller.
const char *const kStrlibVersion = "strlib : V1.05";

/* The six white-space characters. */
constexpr char kWhiteSpaces[] = " \t\r\n\f\v";

/* kWhiteSpaces by character code: headers are scanned character by
 * character. */
struct WhiteTable {
  bool is[256];
  constexpr WhiteTable() : is{} {
    // The loop stops before the terminator, so '\0' does not count as white; the scans below rely
    // on this to stop at the end of a text.
    for (const char *p = kWhiteSpaces; *p; ++p)
      is[static_cast<unsigned char>(*p)] = true;
  }
};
constexpr WhiteTable kWhite;

/* Answers that leave a value unset. */
const char *const kSkipWords[] = {"...", "-", "."};

const char kCommentMark = '#';

/* Returned for a missing argument; never written to. */
char kEmpty[1] = {'\0'};

char fold(char c) {
  return static_cast<char>(tolower(static_cast<unsigned char>(c)));
}

/* Hidden position of strlib_tok. */
char *tok_position = nullptr;

} // namespace

int strlib_is_white(char c) {
  // The cast keeps the index in 0..255 where char is signed: code -28 becomes 228.
  return kWhite.is[static_cast<unsigned char>(c)] ? 1 : 0;
}

int strlib_is_no_skip(const char *s) {
  if (!s) return 1;
  for (const char *word : kSkipWords)
    if (strcmp(s, word) == 0) return 0;
  return 1;
}

int strlib_is_empty(const char *s) {
  if (!s) return 1;
  for (; *s; s++)
    if (!strlib_is_white(*s)) return 0;
  return 1;
}

char *strlib_uncomment(char *s) {
  if (!s) return kEmpty;
  char *mark = strchr(s, kCommentMark);
  if (mark) *mark = '\0';
  return s;
}

char *strlib_trim(char *s) {
  if (!s) return kEmpty;
  char *start = s;
  while (strlib_is_white(*start))
    start++;
  // For a text of white space only, start is at the terminator and len is 0, so s becomes empty.
  size_t len = strlen(start);
  while (len > 0 && strlib_is_white(start[len - 1]))
    len--;
  // The two ranges can overlap, hence memmove; the terminator is not among the len bytes and is
  // written afterwards.
  memmove(s, start, len);
  s[len] = '\0';
  return s;
}

char *strlib_collapse(char *s) {
  if (!s) return kEmpty;
  char *out = s;
  for (const char *in = s; *in;) {
    // A run shrinks to one blank, so out never passes in. Outer runs are kept as a blank too: "\t
    // a  b " gives " a b ".
    if (strlib_is_white(*in)) {
      *out++ = ' ';
      while (strlib_is_white(*in))
        in++;
    } else {
      *out++ = *in++;
    }
  }
  *out = '\0';
  return s;
}

int strlib_split(char *sv[], int sc, char *s) {
  if (!sv || !s || sc <= 0) return 0;
  int stored = 0;
  char *p = s;
  for (;;) {
    while (strlib_is_white(*p))
      p++;
    if (!*p) break;
    // One entry is kept back for the NULL. With sc = 3, "a b c d" stores a and b and returns 2; c
    // is still terminated but not stored.
    if (stored < sc - 1) sv[stored++] = p;
    while (*p && !strlib_is_white(*p))
      p++;
    // At the end of the text p must stay on the terminator instead of stepping past it.
    if (!*p) break;
    *p++ = '\0';
  }
  sv[stored] = nullptr;
  return stored;
}

char *strlib_concat(char *buffer, size_t buflen, const char *a, const char *b) {
  if (!buffer || buflen == 0) return nullptr;
  if (!a) a = "";
  if (!b) b = "";
  const size_t room = buflen - 1;
  size_t la = strlen(a);
  size_t lb = strlen(b);
  if (la > room) la = room;
  // la is cut first, so room - la cannot wrap below zero. With buflen 6, "abc" and "def" give room
  // 5, la 3 and lb 2: "abcde".
  if (lb > room - la) lb = room - la;
  /* b may lie inside buffer only when buffer is a; then b is moved first,
   * behind the part of a that stays in place */
  if (buffer == a) {
    memmove(buffer + la, b, lb);
  } else {
    memmove(buffer, a, la);
    memmove(buffer + la, b, lb);
  }
  buffer[la + lb] = '\0';
  return buffer;
}

char *strlib_param(char *buffer, size_t buflen, const char *s, char separator,
                   int parno) {
  if (!buffer || buflen == 0 || !s || parno < 1) return nullptr;
  const char *start = s;
  for (int i = 1; i < parno; i++) {
    const char *sep = strchr(start, separator);
    // strchr finds the terminator when separator is '\0'; without this test start would move past
    // the end of s.
    if (!sep || separator == '\0') return nullptr;
    start = sep + 1;
  }
  // An empty field gives an empty text, not NULL: field 2 of "a,,b" is "".
  const char *end = separator ? strchr(start, separator) : nullptr;
  size_t len = end ? static_cast<size_t>(end - start) : strlen(start);
  if (len > buflen - 1) len = buflen - 1;
  memmove(buffer, start, len);
  buffer[len] = '\0';
  return buffer;
}

char *strlib_toupper(char *s) {
  if (!s) return kEmpty;
  for (char *p = s; *p; p++)
    *p = static_cast<char>(toupper(static_cast<unsigned char>(*p)));
  return s;
}

char *strlib_tolower(char *s) {
  if (!s) return kEmpty;
  for (char *p = s; *p; p++)
    *p = fold(*p);
  return s;
}

int strlib_ncasecmp(const char *s1, const char *s2, size_t n) {
  if (!s1) s1 = "";
  if (!s2) s2 = "";
  for (size_t i = 0; i < n; i++) {
    unsigned char c1 = static_cast<unsigned char>(fold(s1[i]));
    unsigned char c2 = static_cast<unsigned char>(fold(s2[i]));
    if (c1 != c2) return c1 < c2 ? -1 : 1;
    if (c1 == '\0') break;
  }
  return 0;
}

char *strlib_tok_r(char *s, const char *sep, char **lasts) {
  if (!lasts) return nullptr;
  if (!sep) sep = "";
  char *token;
  if (s) {
    token = s + strspn(s, sep);
    if (!*token) {
      *lasts = nullptr;
      return nullptr;
    }
  } else {
    token = *lasts;
    if (!token) return nullptr;
  }
  *lasts = nullptr;
  char *end = token + strcspn(token, sep);
  // After "a," *lasts points to the terminator, so the next call returns "" and leaves *lasts
  // NULL; the call after that returns NULL.
  if (*end) {
    *end = '\0';
    *lasts = end + 1;
  }
  return token;
}

char *strlib_tok(char *s, const char *sep) {
  return strlib_tok_r(s, sep, &tok_position);
}

char *strlib_newstr(const char *string) {
  if (!string) return nullptr;
  size_t len = strlen(string) + 1;
  char *copy = static_cast<char *>(malloc(len));
  if (copy) memcpy(copy, string, len);
  return copy;
}

const char *strlib_code_text(const StrlibCodeText *table, size_t n, int code,
                             const char *unknown) {
  for (size_t i = 0; i < n; i++)
    if (table[i].code == code) return table[i].text ? table[i].text : unknown;
  return unknown;
}

const char *strlib_version(void) {
  return kStrlibVersion;
}
