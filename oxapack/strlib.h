/*
 * strlib.h: small string helpers of the data library.
 *
 * White space is exactly blank, tab, carriage return, line feed, form feed
 * and vertical tab.  All functions work on zero-terminated byte strings;
 * the in-place functions modify their argument.  Texts produced into a
 * caller's buffer are cut to buflen - 1 characters and terminated.
 * SPDX-License-Identifier: MIT
 */
#ifndef OXAPACK_STRLIB_H
#define OXAPACK_STRLIB_H

#include <stddef.h>

#include "oxapack/oxa_export.h"

OXAPACK_BEGIN_DECLS

/* 1 when c is one of the six white-space characters, else 0. */
int strlib_is_white(char c);

/* 0 when s is exactly "...", "-" or "." (a value deliberately left unset),
 * non-zero otherwise (also for a missing s). */
int strlib_is_no_skip(const char *s);

/* 1 when s is missing, empty or white space only, else 0. */
int strlib_is_empty(const char *s);

/* Cuts s at its first '#' and returns it; a missing s gives "". */
char *strlib_uncomment(char *s);

/* Removes leading and trailing white space in place (the text moves to the
 * start) and returns s; a missing s gives "". */
char *strlib_trim(char *s);

/* Replaces every run of white space by one blank in place and returns s;
 * a missing s gives "". */
char *strlib_collapse(char *s);

/* Splits s in place at white space: every word is terminated, pointers to
 * the first sc - 1 words go to sv followed by a NULL entry.  Returns the
 * number of word pointers stored; 0 when an argument is missing or sc is
 * 0 (then sv is untouched). */
int strlib_split(char *sv[], int sc, char *s);

/* a followed by b in buffer, cut to buflen - 1 characters; buffer may be a
 * itself (b is appended), b lies in buffer only in that case.  A missing
 * text counts as "".  Returns buffer, NULL without buffer or buflen. */
char *strlib_concat(char *buffer, size_t buflen, const char *a, const char *b);

/* Field parno of s (counted from 1, fields separated by separator), or
 * NULL when s is missing, parno < 1 or s has fewer fields. */
char *strlib_param(char *buffer, size_t buflen, const char *s, char separator, int parno);

/* Converts s in place to upper or lower case and returns it. */
char *strlib_toupper(char *s);
char *strlib_tolower(char *s);

/* Compares the first n characters of s1 and s2 folded to lower case (a
 * missing text counts as ""), negative, zero or positive like strcmp. */
int strlib_ncasecmp(const char *s1, const char *s2, size_t n);

/* Re-entrant tokenizer.  With s given, leading separators are skipped;
 * with s NULL the scan goes on at *lasts.  Unlike strtok, two adjacent
 * separators inside the text give an empty token: 'a,,b' with "," gives
 * "a", "", "b", then NULL.  lasts must be given. */
char *strlib_tok_r(char *s, const char *sep, char **lasts);

/* strlib_tok_r with one hidden position shared by all calls. */
char *strlib_tok(char *s, const char *sep);

/* A copy of string allocated with malloc (free it with free), or NULL. */
char *strlib_newstr(const char *string);

/* One entry of a table of codes and their texts (status codes, error
 * values): every such table of the libraries is looked up by
 * strlib_code_text. */
typedef struct StrlibCodeText {
  int code;
  const char *text;
} StrlibCodeText;

/* The text of `code` in table[0 .. n-1], or `unknown` when no entry has
 * that code or its entry has no text. */
const char *strlib_code_text(const StrlibCodeText *table, size_t n, int code,
                             const char *unknown);

/* Returns the fixed version line of this module. */
const char *strlib_version(void);

OXAPACK_END_DECLS

#ifdef __cplusplus
/* strlib_code_text over a whole table, its length taken from its type. */
template <size_t N>
const char *strlib_code_text(const StrlibCodeText (&table)[N], int code,
                             const char *unknown) {
  return strlib_code_text(table, N, code, unknown);
}
#endif

#endif /* OXAPACK_STRLIB_H */
