/*
 * filename.h: file name patterns: numbered "%" placeholders, comma
 * parameters, environment and home-directory substitution, full names.
 *
 * A file name pattern is a name part optionally followed by ",param" any
 * number of times, e.g. 'run/img_%%%.oxa,3,7'.  The name part may hold
 *   %          a digit of an image or file number (filename_pattern),
 *   $NAME      the value of an environment variable, NAME running up to the
 *   ${NAME}    next '/' or '$' or the end, or written in braces,
 *   ~  ~user   at the very beginning: a home directory,
 *   {text}     text taken literally, without its braces,
 *   \          counted as '/'.
 *
 * Every function writes its result into the caller's buffer of buflen bytes
 * (terminator included) and returns the buffer, or NULL on failure (missing
 * argument, buflen 0, a result longer than buflen - 1 characters, an input
 * longer than FILENAME_MAXLEN characters, or the reasons given below).  Texts
 * are never cut: a cut file name would name another file.  Nothing is
 * printed.
 * SPDX-License-Identifier: MIT
 */
#ifndef OXAPACK_FILENAME_H
#define OXAPACK_FILENAME_H

#include <stddef.h>

#include "oxapack/oxa_export.h"

OXAPACK_BEGIN_DECLS

/* Longest working text in characters (the platform path limit less one). */
enum { FILENAME_MAXLEN = 4095 };

/* Parameter parno of the pattern: 0 is the text before the first ',', 1 the
 * text between the first and second ',', ...  NULL for a negative parno or
 * when there are fewer parameters; a trailing ',' gives an empty last
 * parameter.  No substitution. */
char *filename_parameter(char *buffer, size_t buflen, const char *pattern, long parno);

/* The pattern with environment variables, home directories and braced
 * texts replaced.  NULL for an unset variable, an unknown user or one
 * without home directory, unbalanced braces or a '}' outside braces. */
char *env_subst(char *buffer, size_t buflen, const char *filepattern);

/* Reads one name for env_subst at the cursor *pps and advances it: "{...}"
 * up to the matching brace (braces dropped), otherwise up to the next '/' or
 * '$' or the end.  Nested braces are dropped; reading stops before a '/' or
 * '$' even inside braces.  NULL when the braces do not balance. */
char *env_extract(char *buffer, size_t buflen, const char **pps);

/* env_subst of the pattern, then its parameter 0, then '\' turned to '/'. */
char *filename_unix(char *buffer, size_t buflen, const char *pattern);

/* Directory part of filename_unix, up to and including the last '/', or
 * "./" without a '/'. */
char *filename_path(char *buffer, size_t buflen, const char *pattern);

/* The part of filename_unix after the last '/' (all of it without one). */
char *filename_name(char *buffer, size_t buflen, const char *pattern);

/* Parameter 0 of the pattern up to (not including) its last '.', or all of
 * it.  No substitution; the '.' is searched in the directory part too. */
char *filename_body(char *buffer, size_t buflen, const char *pattern);

/* Parameter 0 of the pattern after its last '.', or "" without a '.'. */
char *filename_extension(char *buffer, size_t buflen, const char *pattern);

/* Splits parameter 0 of the pattern at its last character c: mode 0 gives
 * the part before it (all without c), mode 1 the part after it ("" without
 * c); any other mode NULL. */
char *ext_split(char *buffer, size_t buflen, const char *pattern, int c, int mode);

/* The absolute name "dir/name" of filename_unix(pattern), its directory
 * made canonical (symbolic links, "." and ".." resolved).  "/dev/null" is
 * returned unchanged.  NULL when the directory does not exist or cannot be
 * entered, or with errno ENOMEM when memory ran out.  The working directory
 * of the process is never changed. */
char *filename_full(char *buffer, size_t buflen, const char *pattern);

/* 1 when the text contains '/', else 0. */
int filename_has_path(const char *filename);

/* 1 when the text contains '%', else 0. */
int filename_has_pattern(const char *filename);

/* The pattern with its '%' placeholders replaced by the decimal digits of
 * |number|, last placeholder = last digit, missing digits '0', surplus
 * digits dropped; a negative number puts '-' at the first placeholder:
 * 'img%%%' with 7 gives 'img007', with -5 'img-05'. */
char *filename_pattern(char *buffer, size_t buflen, const char *pattern, long number);

/* 1 when filename_unix(filename) names an existing entry of its directory
 * (exact, case-sensitive name), else 0 (with errno ENOMEM when memory ran
 * out before that was known). */
int filename_exists(const char *filename);

/* strcmp of the two full names (filename_full); a name that cannot be made
 * absolute compares as "". */
int filename_compare(const char *filename1, const char *filename2);

/* The fixed version line of this module. */
const char *filename_version(void);

OXAPACK_END_DECLS

#endif /* OXAPACK_FILENAME_H */
