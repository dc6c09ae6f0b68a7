/*
 * VornOption_args.cpp: argument readers: the positional arguments of a
 * program, each taken from the command line and, with the dialogue on,
 * asked for with its current value as default.
 * SPDX-License-Identifier: MIT
 */
#include "vornpack/VornOption.h"
#include "vornpack/VornOption_int.h"

#include <cctype>
#include <cstdio>
#include <cstring>

#include "oxapack/oxaio.h"
#include "vornpack/VornError.h"
#include "vornpack/VornExpression.h"
#include "vornpack/VornInput.h"

using namespace vornoption;

namespace {

const char *const kModule = "VornOption";

/* Outcome of the command-line word and the answer of one argument. */
enum ArgState { ArgGiven, ArgSkipped };

/* Step 1 of every reader: error context, next word.  Returns the word at the
 * new argument index, or null when none is left. */
const char *reader_start(CmdBlk *pcb, const char *routine, int *pstatus) {
  SetVornError(kModule, routine, nullptr);
  *pstatus = Success;
  (*pcb->parg_no)++;
  if (pcb->TestBit) show_arg_no(routine, pcb);
  return word_at(pcb, *pcb->parg_no);
}

/* The command-line word: "..." skips, "=" keeps the value; otherwise
 * `store` takes the word.  No word left: the history entry is optional. */
template <typename Store> bool take_word(const char *word, ArgState *state, Store store) {
  *state = ArgGiven;
  if (!word) {
    oxa_history_skip(VornHistoryKey);
    return true;
  }
  if (std::strcmp(word, SkipToken) == 0) {
    *state = ArgSkipped;
    return true;
  }
  if (std::strcmp(word, WildCard) == 0) return true;
  return store(word);
}

/* The answer of the dialogue: SkipInput skips, any other failure ends the
 * reader; an answer makes the history entry required again. */
bool take_answer(int answer_status, ArgState *state, int *pstatus) {
  if (answer_status == SkipInput) {
    *state = ArgSkipped;
    return true;
  }
  if (answer_status != Success) {
    *pstatus = answer_status;
    return false;
  }
  oxa_history_take(VornHistoryKey);
  *state = ArgGiven;
  return true;
}

/* Steps 5 to 7: flag, trace and history.  `text` is the value as text.  A
 * history line that cannot be recorded (no memory) fails the reader: the
 * output would otherwise lack the command that made it. */
void reader_finish(CmdBlk *pcb, ArgState state, int *pI, const char *text, int *pstatus) {
  if (state == ArgGiven)
    *pI = 1;
  else
    std::printf("... skipped\n");
  if (pcb->TestBit && *pI) std::printf("%s %s\n", "Value =", text);
  if (!oxa_history_argv(VornHistoryKey, *pI ? text : SkipToken))
    *pstatus = NotEnoughMemoryAvailable;
}

/* An evaluation error of a command-line word names the word. */
bool word_failed(const char *word, int *pstatus) {
  if (*pstatus == Success) return false;
  SetVornErrorMessage(word);
  return true;
}

/* Common part of the expression-text readers. */
template <typename Rec>
void read_expression_text(CmdBlk *pcb, const char *routine, const char *promptline,
                          Rec *value, const char *defval, int *pstatus) {
  const char *word = reader_start(pcb, routine, pstatus);
  char called_with[IO_len];
  CopyLine(value->V, called_with, IO_len, 0);
  if (!value->I && !CopyText(defval, value->V, IO_len, pstatus)) return;

  ArgState state;
  if (!take_word(word, &state,
                 [&](const char *w) { return CopyText(w, value->V, IO_len, pstatus); }))
    return;
  if (pcb->Prompt.V) {
    int answer =
        GetLine(pcb->infile, value->V, value->V[0] != '\0', promptline, value->V);
    if (answer == NoDefault) answer = SkipInput;
    if (!take_answer(answer, &state, pstatus)) return;
  }
  if (!value->V[0]) {
    CopyLine(called_with, value->V, IO_len, 0);
    state = ArgSkipped;
  }
  reader_finish(pcb, state, &value->I, value->V, pstatus);
}

} // namespace

void show_arg_no(const char *RoutineName, const CmdBlk *pcb) {
  std::printf(" %s: argc = %d, arg_no = %d\n", RoutineName, pcb->argc,
              pcb->parg_no ? *pcb->parg_no : 0);
}

void argv_start(CmdBlk *pcb, int narg) {
  if (pcb->TestBit) show_arg_no("argv_start", pcb);
  if (!pcb->Prompt.I) pcb->Prompt.V = (pcb->argc < narg + *pcb->parg_no + 1) ? 1 : 0;
}

namespace {

/* Characters of the words named in the message of argv_check. */
const size_t kNamedWordsMax = 200;

/* An option word where a positional argument stands: a sign and a letter,
 * or two minus signs and a letter ("--help").  Numbers and expressions
 * with a sign ("-5", "-.5", "+(1)") and "-" alone are positional values. */
bool option_like(const char *w) {
  if (w[0] != '-' && w[0] != '+') return false;
  const char *p = w + 1;
  if (w[0] == '-' && *p == '-') p++;
  return std::isalpha(static_cast<unsigned char>(*p)) != 0;
}

} // namespace

void argv_check(CmdBlk *pcb, int narg, int *pstatus) {
  SetVornError(kModule, "argv_check", nullptr);
  *pstatus = Success;
  if (!pcb->argv || !pcb->parg_no) return;
  const int first = *pcb->parg_no + 1;
  int from = -1;
  const char *what = nullptr;
  for (int i = first; i < pcb->argc && i < first + narg && from < 0; i++)
    if (option_like(pcb->argv[i])) {
      from = i;
      what = "option among the positional arguments";
    }
  if (from < 0 && pcb->argc - first > narg) {
    from = first + narg;
    what = "words after the last positional argument";
  }
  if (from < 0) return;

  /* the words from `from` on, cut after kNamedWordsMax characters */
  char words[kNamedWordsMax + 8] = "";
  size_t used = 0;
  for (int i = from; i < pcb->argc && used < kNamedWordsMax; i++)
    used += static_cast<size_t>(std::snprintf(words + used, kNamedWordsMax + 1 - used,
                                              "%s%s", i > from ? " " : "", pcb->argv[i]));
  if (used >= kNamedWordsMax) std::strcat(words, " ...");
  char program[IO_len];
  RightFR(pcb->MainName ? pcb->MainName : "", "/", program, IO_len);
  char message[kNamedWordsMax + 3 * IO_len];
  std::snprintf(message, sizeof message,
                "%s: %s\noptions go before the positional arguments: %s %s", what, words,
                program, pcb->MainHelp ? pcb->MainHelp : "");
  SetVornErrorMessage(message);
  *pstatus = ScanError;
}

void argv_end(CmdBlk *pcb) {
  if (pcb->TestBit) show_arg_no("argv_end", pcb);
  (*pcb->parg_no)++;
  if (word_at(pcb, *pcb->parg_no)) {
    std::printf("WARNING : %s : Too many arguments\n",
                pcb->MainName ? pcb->MainName : "");
    std::printf("Usage: %s %s\n", pcb->MainName ? pcb->MainName : "",
                pcb->MainHelp ? pcb->MainHelp : "");
  }
  *pcb->parg_no = pcb->argc;
}

void argv_line(CmdBlk *pcb, const char *promptline, IO_line *value, const char *defval,
               int *pstatus) {
  const char *word = reader_start(pcb, "argv_line", pstatus);
  if (!value->I && !CopyText(defval, value->V, IO_len, pstatus)) return;

  ArgState state;
  if (!take_word(word, &state,
                 [&](const char *w) { return CopyText(w, value->V, IO_len, pstatus); }))
    return;
  if (pcb->Prompt.V) {
    int answer = GetLine(pcb->infile, value->V, 1, promptline, value->V);
    if (!take_answer(answer, &state, pstatus)) return;
  }
  reader_finish(pcb, state, &value->I, value->V, pstatus);
}

void argv_flexp(CmdBlk *pcb, const char *promptline, IO_flexp *value, const char *defval,
                int *pstatus) {
  read_expression_text(pcb, "argv_flexp", promptline, value, defval, pstatus);
}

void argv_lvexp(CmdBlk *pcb, const char *promptline, IO_lvexp *value, const char *defval,
                int *pstatus) {
  read_expression_text(pcb, "argv_lvexp", promptline, value, defval, pstatus);
}

namespace {

/* The common start of the number readers: the default where the value is
 * not set, then the command-line word, if any, evaluated with eval.  False
 * when the reader is to return (a failed word, or one that was taken). */
template <typename Value, typename Eval>
bool take_number_word(CmdBlk *pcb, const char *routine, Value *value,
                      decltype(value->V) defval, Eval eval, ArgState *state,
                      int *pstatus) {
  const char *word = reader_start(pcb, routine, pstatus);
  if (!value->I) value->V = defval;
  return take_word(word, state, [&](const char *w) {
    decltype(value->V) v = eval(w, pstatus);
    if (word_failed(w, pstatus)) return false;
    value->V = v;
    return true;
  });
}

/* The reader of one number: a command-line word evaluated with eval, else
 * the answer of ask at the prompt, recorded in the history as fmt gives. */
template <typename Value, typename Eval, typename Ask>
void read_number(CmdBlk *pcb, const char *routine, const char *promptline, Value *value,
                 decltype(value->V) defval, Eval eval, Ask ask, const char *fmt,
                 int *pstatus) {
  ArgState state;
  if (!take_number_word(pcb, routine, value, defval, eval, &state, pstatus)) return;
  if (pcb->Prompt.V) {
    decltype(value->V) v = value->V;
    int answer = ask(pcb->infile, &v, 1, promptline, value->V);
    if (!take_answer(answer, &state, pstatus)) return;
    if (state == ArgGiven) value->V = v;
  }
  char text[64];
  std::snprintf(text, sizeof text, fmt, value->V);
  reader_finish(pcb, state, &value->I, text, pstatus);
}

} // namespace

void argv_long(CmdBlk *pcb, const char *promptline, IO_long *value, long defval,
               int *pstatus) {
  read_number(pcb, "argv_long", promptline, value, defval, longexpr, GetLong, "%ld",
              pstatus);
}

void argv_float(CmdBlk *pcb, const char *promptline, IO_float *value, float defval,
                int *pstatus) {
  read_number(pcb, "argv_float", promptline, value, defval, floatexpr, GetReal, "%g",
              pstatus);
}

namespace {

/* A flag answer: one character by itself, longer answers as integer
 * expressions (which know true, false, yes and no). */
int flag_answer(char *answer, long *pV) {
  EditLine(EditComment | EditLower, answer);
  if (std::strlen(answer) == 1) {
    switch (answer[0]) {
    case '0':
    case 'n':
    case 'f':
      *pV = 0;
      return Success;
    case '1':
    case 't':
    case 'y':
      *pV = 1;
      return Success;
    default:
      return NoFlag;
    }
  }
  int status;
  long v = longexpr(answer, &status);
  if (status == Success) *pV = v;
  return status;
}

} // namespace

void argv_flag(CmdBlk *pcb, const char *promptline, IO_long *value, long defval,
               int *pstatus) {
  ArgState state;
  if (!take_number_word(pcb, "argv_flag", value, defval, longexpr, &state, pstatus))
    return;
  if (pcb->Prompt.V) {
    char answer[IO_len];
    int status = GetLine(pcb->infile, answer, 1, promptline, value->V ? "TRUE" : "FALSE");
    long v = value->V;
    if (status == Success) status = flag_answer(answer, &v);
    if (!take_answer(status, &state, pstatus)) return;
    if (state == ArgGiven) value->V = v;
  }
  if (value->V) value->V = 1;
  char text[64];
  std::snprintf(text, sizeof text, "%ld", value->V);
  reader_finish(pcb, state, &value->I, text, pstatus);
}

namespace {

/* Common part of argv_coord and argv_dist: the value r is kept in the
 * reference system, the user talks in the user system: u = to_user(r),
 * r = to_ref(u). */
template <typename ToRef, typename ToUser>
void read_user_value(CmdBlk *pcb, const char *routine, long USys, const char *promptline,
                     IO_float *value, float defval, ToRef to_ref, ToUser to_user,
                     int *pstatus) {
  const char *word = reader_start(pcb, routine, pstatus);
  if (!value->I) value->V = defval;

  ArgState state;
  if (!take_word(word, &state, [&](const char *w) {
        float u = floatexpr(w, pstatus);
        if (word_failed(w, pstatus)) return false;
        value->V = to_ref(u);
        return true;
      }))
    return;
  if (pcb->Prompt.V) {
    std::printf("%s %s\n", "Input reference system is", reftostr(USys));
    float u = to_user(value->V);
    int answer = GetReal(pcb->infile, &u, 1, promptline, u);
    if (!take_answer(answer, &state, pstatus)) return;
    if (state == ArgGiven) value->V = to_ref(u);
  }
  char text[64];
  std::snprintf(text, sizeof text, "%g", static_cast<double>(value->V));
  reader_finish(pcb, state, &value->I, text, pstatus);
}

} // namespace

void argv_coord(CmdBlk *pcb, long RSys, float ROff, float RPs, long USys, float UOff,
                float UPs, const char *promptline, IO_float *value, float defval,
                int *pstatus) {
  (void)RSys;
  if (RPs == 0.0f || UPs == 0.0f) {
    /* A pixel size of zero admits no conversion between the systems. */
    SetVornError(kModule, "argv_coord", promptline);
    *pstatus = DivByZero;
    return;
  }
  read_user_value(
      pcb, "argv_coord", USys, promptline, value, defval,
      [&](float u) { return (u / UPs - UOff + ROff) * RPs; },
      [&](float r) { return (r / RPs - ROff + UOff) * UPs; }, pstatus);
}

void argv_dist(CmdBlk *pcb, long RSys, float ROff, float RPs, long USys, float UOff,
               float UPs, const char *promptline, IO_float *value, float defval,
               int *pstatus) {
  (void)RSys;
  (void)ROff;
  (void)UOff;
  if (RPs == 0.0f || UPs == 0.0f) {
    SetVornError(kModule, "argv_dist", promptline);
    *pstatus = DivByZero;
    return;
  }
  read_user_value(
      pcb, "argv_dist", USys, promptline, value, defval,
      [&](float u) { return u * (RPs / UPs); }, [&](float r) { return r * (UPs / RPs); },
      pstatus);
}

void argv_filename(CmdBlk *pcb, const char *promptline, ImgBlk ib[], int blkno,
                   const char *defval, int *pstatus) {
  argv_line(pcb, promptline, &ib[blkno].Name, defval, pstatus);
  if (*pstatus != Success) return;
  extract_filenumbers(&ib[blkno], &ib[blkno].Name, 1, pstatus);
  if (*pstatus != Success) SetVornErrorMessage(ib[blkno].Name.V);
}
