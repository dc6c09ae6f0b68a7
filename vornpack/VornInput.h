/*
 * VornInput.h: line input of the dialogue (prompt, default, answer
 * conventions) and the small text helpers that go with it.
 *
 * Answer conventions: "..." skips the value, an empty answer takes the
 * default shown in brackets, "$exi", "$eod" or two backslashes within the
 * first four characters (any case) or an EOT character anywhere abort,
 * "$nul" or "$nix" give an empty text, and "#" starts a comment.
 * SPDX-License-Identifier: MIT
 */
#ifndef VORNPACK_VORNINPUT_H
#define VORNPACK_VORNINPUT_H

#include <cstddef>
#include <cstdio>

#include "vornpack/VornExport.h"

VORNPACK_BEGIN_DECLS

#define SkipToken "..."
#define WildCard "="
#define CommentChar '#'

/* Bits of EditLine. */
enum {
  EditRemoveWhite = 1, /* remove all white space (implies EditStrip) */
  EditStrip = 2,       /* strip white space at both ends */
  EditUpper = 4,
  EditLower = 8,   /* wins over EditUpper */
  EditComment = 16 /* cut at the comment character */
};

/* ---- Line input: print a prompt on standard output, read one answer line
 * from `Fptr` and return a status (Success, Abort, SkipInput, NoDefault or
 * an expression status).  `Flag` non-zero: a default exists and is shown. */

/* An answer line longer than the input buffer (1023 characters) gives
 * OutOfRange, never a cut answer. */

/* Text answer into `Value` (IO_len characters with terminator); a longer
 * answer gives OutOfRange (CopyText) and leaves Value unchanged. */
int GetLine(FILE *Fptr, char *Value, int Flag, const char *Prompt, const char *DefVal);
/* Text answer into a newly allocated *Value (the caller frees it); *Value is
 * null unless the status is Success. */
int GetString(FILE *Fptr, char **Value, int Flag, const char *Prompt, const char *DefVal);

/* Number answers, evaluated as expressions (an expression error is the
 * status and leaves *Value unchanged). */
int GetLong(FILE *Fptr, long *Value, int Flag, const char *Prompt, long DefVal);
int GetInteger(FILE *Fptr, int *Value, int Flag, const char *Prompt, int DefVal);
int GetReal(FILE *Fptr, float *Value, int Flag, const char *Prompt, float DefVal);
int GetDouble(FILE *Fptr, double *Value, int Flag, const char *Prompt, double DefVal);

/* ---- Text helpers --------------------------------------------------------- */

/* Copies at most len-1 characters of s1 (null: empty) into sout and always
 * terminates it.  conversion -1: lower case, +1: upper case. */
char *CopyLine(const char *s1, char *sout, int len, int conversion);

/* Copies the whole of s1 (null: empty) into sout of len bytes.  A text of
 * len or more characters is refused, not cut (a cut file name names another
 * file, a cut expression means something else): sout is left unchanged,
 * *pstatus becomes OutOfRange, the error message (SetVornErrorMessage)
 * shows the text's start and its length, and the result is 0; otherwise 1
 * (*pstatus untouched).  Shared by the dialogue and the option readers. */
int CopyText(const char *s1, char *sout, size_t len, int *pstatus);

/* Edits str in place according to the Edit... bits; returns str. */
char *EditLine(int EditFlag, char *str);

/* Answer checks on a raw answer line: -1 (true) or 0. */
int AbortCheck(const char *s1);
int SkipCheck(const char *s1);
int NullCheck(const char *s1);
int DefaultCheck(const char *s1);

/* Split s1 at the last (…R) or first (…L) occurrence of s2 and copy the part
 * right or left of it into sout (at most len-1 characters).  Returns the
 * address of the occurrence in s1, or null when s2 does not occur; then
 * RightFR and LeftFL copy all of s1, LeftFR and RightFL nothing. */
const char *RightFR(const char *s1, const char *s2, char *sout, int len);
const char *LeftFR(const char *s1, const char *s2, char *sout, int len);
const char *RightFL(const char *s1, const char *s2, char *sout, int len);
const char *LeftFL(const char *s1, const char *s2, char *sout, int len);

/* Returns the fixed version line of this module. */
const char *VornInputVersion(void);

VORNPACK_END_DECLS

#endif /* VORNPACK_VORNINPUT_H */
