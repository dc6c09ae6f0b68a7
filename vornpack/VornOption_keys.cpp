/*
 * VornOption_keys.cpp: keyword parameters of options: reference systems,
 * open modes, projections and axis types, their names and numbers.
 * SPDX-License-Identifier: MIT
 */
#include "vornpack/VornOption.h"
#include "vornpack/VornOption_int.h"

#include <cctype>
#include <cstring>

#include "vornpack/VornError.h"
#include "vornpack/VornInput.h"

using namespace vornoption;

namespace {

/* Keyword tables of the keyword kinds. */
struct Keyword {
  const char *name;
  // Must not be negative, because lookup returns -1 for a word it can't find; zero is allowed and
  // used by the open mode "a".
  long value;
};

const Keyword kRefSystems[] = {
    {"array", IO_Array},     {"image", IO_Image}, {"center", IO_Center},
    {"region", IO_Region},   {"real", IO_Real},   {"normal", IO_Normal},
    {"tangens", IO_Tangens}, {"vorn", IO_Vorn},
};
// Indexed by refsys - IO_Array in reftostr, so the order must follow the numeric order of the IO_
// constants.
const char *const kRefSystemNames[] = {"Array", "Image",  "Center",  "Region",
                                       "Real",  "Normal", "Tangens", "Vorn"};

// The suffixes combine by bitwise or: "n+fp" sets both the new and the file-protect bit, while
// "a+fp" leaves just the protect bit.
const Keyword kOpenModes[] = {
    {"n", IO_New}, {"n+fp", IO_New | IO_FileProtect}, {"n+ip", IO_New | IO_ImageProtect},
    {"o", IO_Old}, {"o+fp", IO_Old | IO_FileProtect}, {"o+ip", IO_Old | IO_ImageProtect},
    {"a", 0},      {"a+fp", IO_FileProtect},          {"a+ip", IO_ImageProtect},
};

const Keyword kProjections[] = {{"Vorn", IO_ProVorn}, {"Waxs", IO_ProWaxs}};
const Keyword kAxisTypes[] = {{"Distance", IO_AxisDistance},
                              {"Angle", IO_AxisAngle},
                              {"Numerator", IO_AxisNumerator}};

const char *const kUnknownName = "<unknown>";

// Compares without regard to case. The loop stops at the end of the shorter word, so the last test
// rejects prefixes: "n" against "n+fp" ends with '\0' against '+', which differ.
bool same_word(const char *a, const char *b) {
  for (; *a && *b; a++, b++)
    if (std::tolower(static_cast<unsigned char>(*a)) !=
        std::tolower(static_cast<unsigned char>(*b)))
      return false;
  return *a == *b;
}

template <size_t N> long lookup(const Keyword (&table)[N], const char *word) {
  // The Scan readers have already filtered null through scan_start; strtopro and strtoaxis can
  // still pass it.
  if (!word) return -1;
  for (const Keyword &k : table)
    if (same_word(k.name, word)) return k.value;
  return -1;
}

template <size_t N> const char *name_of(const Keyword (&table)[N], long value) {
  for (const Keyword &k : table)
    if (k.value == value) return k.name;
  return kUnknownName;
}

} // namespace

/* ---- Keyword conversions --------------------------------------------------- */

const char *reftostr(long refsys) {
  if (refsys >= IO_Array && refsys <= IO_Vorn) return kRefSystemNames[refsys - IO_Array];
  return kUnknownName;
}

const char *protostr(long protyp) {
  return name_of(kProjections, protyp);
}

const char *axistostr(long axistyp) {
  return name_of(kAxisTypes, axistyp);
}

// Turns the -1 of lookup into 0, so a projection numbered 0 could not be told from an unknown
// name.
long strtopro(const char *s) {
  long v = lookup(kProjections, s);
  return v < 0 ? 0 : v;
}

long strtoaxis(const char *s) {
  long v = lookup(kAxisTypes, s);
  return v < 0 ? 0 : v;
}

/* ---- Keyword parameter readers --------------------------------------------- */

int ScanSys(const char *s1, long *pV, int *pstatus) {
  // Both an absent word and "=" end here with *pV untouched; the status set by scan_start tells
  // them apart.
  if (!scan_start(s1, pstatus)) return 0;
  long v = lookup(kRefSystems, s1);
  if (v < 0) {
    ShowSys();
    *pstatus = ScanError;
    return 0;
  }
  *pV = v;
  return 1;
}

int ScanMode(const char *s1, long *pV, int *pstatus) {
  if (!scan_start(s1, pstatus)) return 0;
  long v = lookup(kOpenModes, s1);
  // Tests for negative rather than zero, since "a" is a valid mode with value 0.
  if (v < 0) {
    ShowModes();
    *pstatus = ScanError;
    return 0;
  }
  *pV = v;
  return 1;
}

int ScanPro(const char *s1, long *pV, int *pstatus) {
  if (!scan_start(s1, pstatus)) return 0;
  long v = strtopro(s1);
  // Zero marks failure here, unlike in ScanMode, because strtopro has already mapped -1 to 0.
  if (!v) {
    ShowPro();
    *pstatus = ScanError;
    return 0;
  }
  *pV = v;
  return 1;
}

int ScanAxis(const char *s1, long *pV, int *pstatus) {
  if (!scan_start(s1, pstatus)) return 0;
  long v = strtoaxis(s1);
  if (!v) {
    ShowAxis();
    *pstatus = ScanError;
    return 0;
  }
  *pV = v;
  return 1;
}
