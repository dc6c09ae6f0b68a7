/*
 * VornInput.cpp: dialogue line input and text helpers.
 * SPDX-License-Identifier: MIT
 */
#include "vornpack/VornInput.h"

#include <cctype>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "oxapack/strlib.h"
#include "vornpack/VornError.h"
#include "vornpack/VornExpression.h"
#include "vornpack/VornOption.h"

namespace {

const char *const kVornInputVersion = "VornInput : V1.0 2012-01-31";

/* One answer line, line end included; Overlong is set when the line did
 * not fit (its answer is refused). */
enum { BufLen = 1024 };
char InputBuffer[BufLen];
bool Overlong = false;
/* Characters of a refused text shown in its message. */
const int kShownChars = 60;

/* Abort words, looked for in the first four characters of an answer. */
const char *const kTerminators[] = {"$exi", "$eod", "\\\\"};
const char kEOD = 4; /* end of transmission, anywhere in the answer */
/* Words that give an empty text. */
const char *const kNullTokens[] = {"$nul", "$nix"};
const size_t kCheckLen = 4;
/* Characters below this code at the end of an answer are its line end. */
const int kLineEndBelow = 16;

/* True when one of `words` occurs within the first four characters of s1,
 * compared without regard to case. */
template <size_t N> bool starts_with_word(const char *s1, const char *const (&words)[N]) {
  if (!s1) return false;
  char head[kCheckLen + 1];
  size_t i = 0;
  for (; s1[i] && i < kCheckLen; i++)
    head[i] = static_cast<char>(std::tolower(static_cast<unsigned char>(s1[i])));
  head[i] = '\0';
  for (const char *w : words)
    if (std::strstr(head, w)) return true;
  return false;
}

/* Prints the prompt, then reads one line into InputBuffer (empty at the end
 * of the input).  The rest of an overlong line is dropped so that it cannot
 * answer the next prompt. */
void prompt_and_read(FILE *Fptr, const char *Prompt, const char *defshown) {
  std::printf("%s ", Prompt ? Prompt : "");
  if (defshown) std::printf("[%-s] ", defshown);
  std::printf(": ");
  std::fflush(stdout);
  InputBuffer[0] = '\0';
  Overlong = false;
  if (!Fptr || !std::fgets(InputBuffer, BufLen, Fptr)) {
    InputBuffer[0] = '\0';
    return;
  }
  size_t len = std::strlen(InputBuffer);
  if (len == BufLen - 1 && InputBuffer[len - 1] != '\n') {
    int c;
    while ((c = std::getc(Fptr)) != EOF && c != '\n') {
    }
    Overlong = true;
  }
}

/* An answer line that did not fit in the buffer is refused. */
int refuse_overlong(void) {
  char message[kShownChars + 64];
  std::snprintf(message, sizeof message, "%.*s... (answer longer than %d characters)",
                kShownChars, InputBuffer, BufLen - 1);
  SetVornErrorMessage(message);
  return OutOfRange;
}

/* Steps common to the text routines; on Success *answer is the edited line
 * or the default. */
int read_text_answer(FILE *Fptr, int Flag, const char *Prompt, const char *DefVal,
                     const char **answer) {
  prompt_and_read(Fptr, Prompt, Flag ? (DefVal ? DefVal : "") : nullptr);
  if (Overlong) return refuse_overlong();
  if (AbortCheck(InputBuffer)) return Abort;
  if (SkipCheck(InputBuffer)) return SkipInput;
  if (NullCheck(InputBuffer)) {
    *answer = "";
    return Success;
  }
  EditLine(EditComment | EditStrip, InputBuffer);
  if (DefaultCheck(InputBuffer)) {
    if (!Flag) return NoDefault;
    if (DefVal && std::strcmp(DefVal, SkipToken) == 0) return SkipInput;
    *answer = DefVal ? DefVal : "";
    return Success;
  }
  *answer = InputBuffer;
  return Success;
}

} // namespace

int GetLine(FILE *Fptr, char *Value, int Flag, const char *Prompt, const char *DefVal) {
  const char *answer = nullptr;
  int status = read_text_answer(Fptr, Flag, Prompt, DefVal, &answer);
  if (status == Success && answer != Value) {
    /* The default may be the value itself (the current value as default). */
    char copy[IO_len];
    if (!CopyText(answer, copy, IO_len, &status)) return status;
    std::memcpy(Value, copy, IO_len);
  }
  return status;
}

int GetString(FILE *Fptr, char **Value, int Flag, const char *Prompt,
              const char *DefVal) {
  const char *answer = nullptr;
  *Value = nullptr;
  int status = read_text_answer(Fptr, Flag, Prompt, DefVal, &answer);
  if (status != Success) return status;
  *Value = VornError_newstr(answer);
  return *Value ? Success : NotEnoughMemoryAvailable;
}

namespace {

/* Steps common to the number routines: the default is shown as `defshown`;
 * on Success with *use_default false, InputBuffer holds the edited answer. */
int read_number_answer(FILE *Fptr, int Flag, const char *Prompt, const char *defshown,
                       bool *use_default) {
  prompt_and_read(Fptr, Prompt, Flag ? defshown : nullptr);
  *use_default = false;
  if (Overlong) return refuse_overlong();
  if (AbortCheck(InputBuffer)) return Abort;
  if (SkipCheck(InputBuffer)) return SkipInput;
  EditLine(EditComment | EditStrip, InputBuffer);
  if (DefaultCheck(InputBuffer)) {
    if (!Flag) return NoDefault;
    *use_default = true;
  }
  return Success;
}

template <typename T, typename Eval>
int get_number(FILE *Fptr, T *Value, int Flag, const char *Prompt, T DefVal,
               const char *defshown, Eval eval) {
  bool use_default;
  int status = read_number_answer(Fptr, Flag, Prompt, defshown, &use_default);
  if (status != Success) return status;
  if (use_default) {
    *Value = DefVal;
    return Success;
  }
  T v = eval(InputBuffer, &status);
  if (status == Success) *Value = v;
  return status;
}

} // namespace

int GetLong(FILE *Fptr, long *Value, int Flag, const char *Prompt, long DefVal) {
  char shown[32];
  std::snprintf(shown, sizeof shown, "%-ld", DefVal);
  return get_number(Fptr, Value, Flag, Prompt, DefVal, shown, longexpr);
}

int GetInteger(FILE *Fptr, int *Value, int Flag, const char *Prompt, int DefVal) {
  char shown[32];
  std::snprintf(shown, sizeof shown, "%-d", DefVal);
  return get_number(Fptr, Value, Flag, Prompt, DefVal, shown,
                    [](const char *s, int *pstatus) {
                      long v = longexpr(s, pstatus);
                      /* An int cannot hold every long. */
                      if (*pstatus == Success && (v < INT_MIN || v > INT_MAX))
                        *pstatus = IntegerOverflow;
                      return static_cast<int>(v);
                    });
}

int GetReal(FILE *Fptr, float *Value, int Flag, const char *Prompt, float DefVal) {
  char shown[32];
  std::snprintf(shown, sizeof shown, "%-g", static_cast<double>(DefVal));
  return get_number(Fptr, Value, Flag, Prompt, DefVal, shown, floatexpr);
}

int GetDouble(FILE *Fptr, double *Value, int Flag, const char *Prompt, double DefVal) {
  char shown[32];
  std::snprintf(shown, sizeof shown, "%-g", DefVal);
  return get_number(Fptr, Value, Flag, Prompt, DefVal, shown, doubleexpr);
}

int CopyText(const char *s1, char *sout, size_t len, int *pstatus) {
  if (!s1) s1 = "";
  size_t n = std::strlen(s1);
  if (len == 0 || n >= len) {
    char message[kShownChars + 128]; /* room for two 20-digit sizes */
    std::snprintf(message, sizeof message, "%.*s... (%zu characters, at most %zu)",
                  kShownChars, s1, n, len ? len - 1 : 0);
    SetVornErrorMessage(message);
    if (pstatus) *pstatus = OutOfRange;
    return 0;
  }
  std::memmove(sout, s1, n + 1);
  return 1;
}

char *CopyLine(const char *s1, char *sout, int len, int conversion) {
  if (!sout) return sout;
  if (len < 1) return sout;
  int i = 0;
  for (; s1 && s1[i] && i < len - 1; i++) {
    unsigned char c = static_cast<unsigned char>(s1[i]);
    if (conversion == -1)
      c = static_cast<unsigned char>(std::tolower(c));
    else if (conversion == 1)
      c = static_cast<unsigned char>(std::toupper(c));
    sout[i] = static_cast<char>(c);
  }
  sout[i] = '\0';
  return sout;
}

char *EditLine(int EditFlag, char *str) {
  if (!str) return str;
  for (char *p = str; *p; p++)
    if (*p == '\t') *p = ' ';
  if (EditFlag & EditComment) {
    char *comment = std::strchr(str, CommentChar);
    if (comment) *comment = '\0';
  }
  if (EditFlag & EditRemoveWhite) {
    char *out = str;
    for (char *p = str; *p; p++)
      if (!strlib_is_white(*p)) *out++ = *p;
    *out = '\0';
  } else if (str[0]) {
    /* Keep the first character; after it every run of white space
     * becomes one blank. */
    char *out = str + 1;
    bool in_white = false;
    for (char *p = str + 1; *p; p++) {
      if (strlib_is_white(*p)) {
        if (!in_white) *out++ = ' ';
        in_white = true;
      } else {
        *out++ = *p;
        in_white = false;
      }
    }
    *out = '\0';
  }
  if (EditFlag & (EditStrip | EditRemoveWhite)) {
    size_t len = std::strlen(str);
    while (len > 0 && strlib_is_white(str[len - 1]))
      str[--len] = '\0';
    size_t start = 0;
    while (strlib_is_white(str[start]))
      start++;
    if (start) std::memmove(str, str + start, len - start + 1);
  }
  if (EditFlag & (EditLower | EditUpper)) {
    bool lower = EditFlag & EditLower;
    for (char *p = str; *p; p++) {
      unsigned char c = static_cast<unsigned char>(*p);
      *p = static_cast<char>(lower ? std::tolower(c) : std::toupper(c));
    }
  }
  return str;
}

int AbortCheck(const char *s1) {
  if (!s1) return 0;
  if (std::strchr(s1, kEOD)) return -1;
  return starts_with_word(s1, kTerminators) ? -1 : 0;
}

int SkipCheck(const char *s1) {
  if (!s1) return 0;
  size_t len = std::strlen(s1);
  if (len > 0 && static_cast<unsigned char>(s1[len - 1]) < kLineEndBelow) len--;
  const size_t skip_len = std::strlen(SkipToken);
  return (len == skip_len && std::strncmp(s1, SkipToken, skip_len) == 0) ? -1 : 0;
}

int NullCheck(const char *s1) {
  return starts_with_word(s1, kNullTokens) ? -1 : 0;
}

int DefaultCheck(const char *s1) {
  return (!s1 || !s1[0]) ? -1 : 0;
}

namespace {

/* Finds the first or last occurrence of s2 in s1; null when s2 is empty or
 * does not occur. */
const char *find_separator(const char *s1, const char *s2, bool last) {
  if (!s1 || !s2 || !s2[0]) return nullptr;
  const char *found = std::strstr(s1, s2);
  if (!last) return found;
  const char *next = found;
  while (next) {
    found = next;
    next = std::strstr(found + 1, s2);
  }
  return found;
}

void copy_span(const char *from, size_t n, char *sout, int len) {
  if (!sout || len < 1) return;
  size_t max = static_cast<size_t>(len - 1);
  if (n > max) n = max;
  if (n) std::memcpy(sout, from, n);
  sout[n] = '\0';
}

const char *split(const char *s1, const char *s2, char *sout, int len, bool last,
                  bool right, bool all_when_missing) {
  const char *at = find_separator(s1, s2, last);
  if (!at) {
    if (all_when_missing && s1)
      copy_span(s1, std::strlen(s1), sout, len);
    else
      copy_span("", 0, sout, len);
    return nullptr;
  }
  if (right) {
    const char *rest = at + std::strlen(s2);
    copy_span(rest, std::strlen(rest), sout, len);
  } else {
    copy_span(s1, static_cast<size_t>(at - s1), sout, len);
  }
  return at;
}

} // namespace

const char *RightFR(const char *s1, const char *s2, char *sout, int len) {
  return split(s1, s2, sout, len, true, true, true);
}

const char *LeftFR(const char *s1, const char *s2, char *sout, int len) {
  return split(s1, s2, sout, len, true, false, false);
}

const char *RightFL(const char *s1, const char *s2, char *sout, int len) {
  return split(s1, s2, sout, len, false, true, false);
}

const char *LeftFL(const char *s1, const char *s2, char *sout, int len) {
  return split(s1, s2, sout, len, false, false, true);
}

const char *VornInputVersion(void) {
  return kVornInputVersion;
}
