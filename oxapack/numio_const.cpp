/*
 * numio_const.cpp: the table of named constants and units, with decimal
 * prefixes, squares and cubes, and its longest-prefix lookup.
 * SPDX-License-Identifier: MIT
 */
#include "oxapack/numio.h"

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "oxapack/numio_int.h"

// Keeps named constants and units in one global linked list and turns a name at the start of a
// text into a push instruction. The list is sorted by key in descending order, so a longer key
// comes before any shorter key that begins it, and the first match of a lookup is the longest. A
// static table is expanded with decimal prefixes into this list the first time the translator
// needs a constant. Lookups go through an index by first character, which insertion and freeing
// mark as stale and the next lookup rebuilds. List, index and flags are shared by all callers
// without any locking.
DPConstant *DPConstantRoot = nullptr;
// Set only after the whole built-in table went in. Inserting a single constant does not set it, so
// a later dpconstant_init() replaces the value of an own entry whose key is also in the table.
int DPConstantInit = 0;

namespace {

/* Longest base unit that gets prefixes. */
const size_t DPConstantMaxBaseunit = 64;

/* Entries of the table are contiguous per first character (the list is
 * sorted); this index points at the first entry of every character and is
 * rebuilt after each change, so that a lookup scans only its own letter. */
DPConstant *FirstByChar[256];
// The index holds bare pointers to entries, so it must not be read while this is false.
bool IndexValid = false;

// Walks the sorted list once and records an entry only if its character has none yet, which leaves
// the greatest key of each letter as the starting point.
void rebuild_index() {
  std::memset(FirstByChar, 0, sizeof FirstByChar);
  for (DPConstant *c = DPConstantRoot; c; c = c->Next) {
    // strcmp() orders bytes as unsigned, and the array needs an index from 0 to 255, so the
    // possibly negative char is converted.
    unsigned char ch = static_cast<unsigned char>(c->Key[0]);
    if (!FirstByChar[ch]) FirstByChar[ch] = c;
  }
  IndexValid = true;
}

/* Decimal prefixes in insertion order, with their factors, squares and
 * cubes (the squares and cubes written out, not computed). There is no deca
 * prefix. The zepto row has no square unit: "zm2" would otherwise be a key. */
struct UnitPrefix {
  const char *prefix;
  double factor, factor2, factor3;
  // Looked at for squares only; the cube of such a row is still inserted.
  bool has_square;
};

// The empty prefix is a row of its own, so a prefixed definition also yields the plain unit and
// needs no separate Single line.
const UnitPrefix Prefixes[] = {
    {"Y", 1e24, 1e48, 1e72, true},     // Yotta
    {"Z", 1e21, 1e42, 1e63, true},     // Zetta
    {"E", 1e18, 1e36, 1e54, true},     // Exa
    {"P", 1e15, 1e30, 1e45, true},     // Peta
    {"T", 1e12, 1e24, 1e36, true},     // Tera
    {"G", 1e9, 1e18, 1e27, true},      // Giga
    {"M", 1e6, 1e12, 1e18, true},      // Mega
    {"k", 1e3, 1e6, 1e9, true},        // Kilo
    {"h", 1e2, 1e4, 1e6, true},        // Hekto
    {"", 1.0, 1.0, 1.0, true},         // no prefix
    {"d", 1e-1, 1e-2, 1e-3, true},     // deci
    {"c", 1e-2, 1e-4, 1e-6, true},     // centi
    {"m", 1e-3, 1e-6, 1e-9, true},     // milli
    {"u", 1e-6, 1e-12, 1e-18, true},   // micro
    {"n", 1e-9, 1e-18, 1e-27, true},   // nano
    {"p", 1e-12, 1e-24, 1e-36, true},  // pico
    {"f", 1e-15, 1e-30, 1e-45, true},  // femto
    {"a", 1e-18, 1e-36, 1e-54, true},  // atto
    {"z", 1e-21, 1e-42, 1e-63, false}, // zepto
    {"y", 1e-24, 1e-48, 1e-72, true},  // yocto
};

// Chooses the insertion function in dpconstant_init(). Single enters the key as it stands; the
// others enter one key per prefix, with nothing, 2 or 3 appended. The unit m appears once with
// each of these three, giving mm, mm2 and mm3.
enum ConstKind { Single, Prefixed, Square, Cube };

struct ConstDef {
  const char *key;
  ConstKind kind;
  // For Square and Cube this is the value of the plain unit, because insert_prefixed() raises it
  // to the power itself.
  double value;
  // Quantity and unit may be null, and entries receive copies only while NUMIO_debug is above 0.
  const char *quantity;
  const char *unit;
};

/* The whole table, built in this order. */
const ConstDef ConstantTable[] = {
    {"inf", Single, DBL_MAX, "infinity", nullptr},
    {"gamma", Single, 0.5772156649015329, "gamma number", nullptr},
    {"pi", Single, 3.141592653589793, "pi number", nullptr},
    {"e", Single, 2.718281828459045, "Euler number", nullptr},
    {"rad", Single, 1.0, "angle", "rad"},
    {"mrad", Single, 0.001, "angle", "rad"},
    {"urad", Single, 1e-06, "angle", "rad"},
    {"deg", Single, 0.017453292519943295, "angle", "rad"},
    {"mdeg", Single, 1.7453292519943296e-05, "angle", "rad"},
    {"udeg", Single, 1.7453292519943295e-08, "angle", "rad"},
    {"gon", Single, 0.015707963267948967, "angle", "rad"},
    {"mgon", Single, 1.5707963267948967e-05, "angle", "rad"},
    {"ugon", Single, 1.5707963267948965e-08, "angle", "rad"},
    {"arcmin", Single, 0.0002908882086657216, "angle", "rad"},
    {"arcsec", Single, 4.84813681109536e-06, "angle", "rad"},
    {"sr", Single, 1.0, "spherical angle", "sr"},
    {"k", Single, 1.3806505e-23, "Boltzmann constant", "J/K"},
    {"me", Single, 9.1093826e-31, "electron rest mass", "kg"},
    {"mp", Single, 1.67262171e-27, "proton rest mass", "kg"},
    {"md", Single, 3.34358335e-27, "deuteron rest mass", "kg"},
    {"mn", Single, 1.67492728e-27, "neutron rest mass", "kg"},
    {"NA", Single, 6.0221415e+23, "Avogadro number", "1/mol"},
    {"re", Single, 2.817940325e-15, "classical electron radius", "m"},
    {"c", Single, 299792458.0, "velocity of light", "m/s"},
    {"ec", Single, 1.60217653e-19, "electron charge", "C"},
    {"h", Single, 6.6260693e-34, "Planck constant", "J*s"},
    {"gN", Single, 6.6742e-11, "gravitational constant", "m3/kg/s2"},
    {"ga", Single, 9.80665, "gravitational acceleration", "m/s2"},
    {"u0", Single, 1.2566370614359173e-06, "permeability of vacuum", "H/m"},
    {"e0", Single, 8.854187817620389e-12, "permittivity of vacuum", "F/m"},
    {"C", Prefixed, 1.0, "electric charge", "C"},
    {"V", Prefixed, 1.0, "voltage", "V"},
    {"F", Prefixed, 1.0, "electric capacity", "F"},
    {"Ohm", Prefixed, 1.0, "electric resistance", "Ohm"},
    {"S", Prefixed, 1.0, "electric conductivity", "S"},
    {"T", Prefixed, 1.0, "magnetic induction", "T"},
    {"G", Prefixed, 0.0001, "magnetic induction", "T"},
    {"Wb", Prefixed, 1.0, "magnetic flux", "Wb"},
    {"H", Prefixed, 1.0, "magnetic inductivity", "H"},
    {"A", Prefixed, 1.0, "electric current", "A"},
    {"s", Prefixed, 1.0, "time", "s"},
    {"min", Single, 60.0, "time", "s"},
    {"hr", Single, 3600.0, "time", "s"},
    {"d", Single, 86400.0, "time", "s"},
    {"s", Square, 1.0, "time^2", "s2"},
    {"Hz", Prefixed, 1.0, "frequency", "1/s"},
    {"m", Prefixed, 1.0, "length", "m"},
    {"in", Single, 0.0254, "length", "m"},
    {"ft", Single, 0.3048, "length", "m"},
    {"yd", Single, 0.9144, "length", "m"},
    {"mile", Single, 1609.344, "length", "m"},
    {"sm", Single, 1852.0, "length", "m"},
    {"kn", Single, 0.5144444444444445, "speed", "m/s"},
    {"m", Square, 1.0, "area", "m2"},
    {"b", Single, 1e-28, "area", "m2"},
    {"a", Single, 100.0, "area", "m2"},
    {"ha", Single, 10000.0, "area", "m2"},
    {"m", Cube, 1.0, "volume", "m3"},
    {"l", Prefixed, 0.001, "volume", "m3"},
    {"g", Prefixed, 0.001, "mass", "kg"},
    {"lb", Single, 0.45359237, "mass", "kg"},
    {"oz", Single, 0.0283495, "mass", "kg"},
    {"amu", Single, 1.66053886e-27, "mass", "kg"},
    {"mol", Prefixed, 1.0, "molecular amount", "mol"},
    {"J", Prefixed, 1.0, "energy", "J"},
    {"eV", Prefixed, 1.60217653e-19, "energy", "J"},
    {"cal", Prefixed, 4.1868, "energy", "J"},
    {"erg", Single, 1e-07, "energy", "J"},
    {"K", Single, 1.0, "temperature", "K"},
    {"mK", Single, 0.001, "temperature", "K"},
    {"uK", Single, 1e-06, "temperature", "K"},
    {"degK", Single, 1.0, "temperature", "K"},
    {"degC", Single, 1.0, "temperature", "K"},
    {"degF", Single, 0.5555555555555556, "temperature", "K"},
    {"W", Prefixed, 1.0, "power", "W"},
    {"N", Prefixed, 1.0, "force", "N"},
    {"p", Single, 0.00980665, "force", "N"},
    {"lbf", Single, 4.4482216152605, "force", "N"},
    {"pdl", Single, 0.138255, "force", "N"},
    {"dyn", Single, 1e-05, "force", "N"},
    {"Pa", Prefixed, 1.0, "pressure", "Pa"},
    {"bar", Prefixed, 100000.0, "pressure", "Pa"},
    {"atm", Single, 101325.0, "physical atmospheric pressure", "Pa"},
    {"at", Single, 98066.5, "technical atmospheric pressure", "Pa"},
    {"psi", Single, 6894.757293168361, "pressure", "Pa"},
    {"Torr", Single, 133.3224, "pressure", "Pa"},
    {"Byte", Single, 1.0, "Byte", "Byte"},
    {"kByte", Single, 1000.0, "KiloByte", "Byte"},
    {"MByte", Single, 1000000.0, "MegaByte", "Byte"},
    {"GByte", Single, 1e9, "GigaByte", "Byte"},
    {"TByte", Single, 1e12, "TeraByte", "Byte"},
    {"PByte", Single, 1e15, "PetaByte", "Byte"},
    {"EByte", Single, 1e18, "ExaByte", "Byte"},
    {"ZByte", Single, 1e21, "ZettaByte", "Byte"},
    {"YByte", Single, 1e24, "YottaByte", "Byte"},
    {"KiByte", Single, 1024.0, "KibiByte", "Byte"},
    {"MiByte", Single, 1048576.0, "MebiByte", "Byte"},
    {"GiByte", Single, 1073741824.0, "GibiByte", "Byte"},
    {"TiByte", Single, 1099511627776.0, "TebiByte", "Byte"},
    {"PiByte", Single, 1125899906842624.0, "PebiByte", "Byte"},
    {"EiByte", Single, 1152921504606846976.0, "ExbiByte", "Byte"},
    {"ZiByte", Single, 1180591620717411303424.0, "ZebiByte", "Byte"},
    {"YiByte", Single, 1208925819614629174706176.0, "YobiByte", "Byte"},
};

// Does not unlink the entry, so the caller has to deal with the neighbours and the root. Null
// fields are fine for free(), which lets dpconstant_insert() use it on a half-built entry.
void free_entry(DPConstant *c) {
  std::free(c->Key);
  std::free(c->Quantity);
  std::free(c->Unit);
  std::free(c);
}

/* Replaces *field by a copy of text; false when the copy fails. */
bool set_text(char **field, const char *text) {
  // The copy is made before the old text is freed, so a failed allocation leaves the field
  // unchanged. A null text clears the field.
  char *copy = nullptr;
  if (text) {
    copy = numprog_newstr(text);
    if (!copy) return false;
  }
  std::free(*field);
  *field = copy;
  return true;
}

/* Inserts the prefixed forms of one base unit; suffix is "", "2" or "3". */
int insert_prefixed(const char *Quantity, const char *Unit, const char *Baseunit,
                    double Basevalue, int power, size_t maxlen) {
  // The limit guarantees that the key fits: one prefix character, at most 64 of base unit, one
  // suffix digit and the terminator need 67 of the 72 bytes.
  if (!Baseunit || std::strlen(Baseunit) > maxlen) return -1;
  char key[DPConstantMaxBaseunit + 8];
  const char *suffix = power == 1 ? "" : power == 2 ? "2" : "3";
  // The unit value and the prefix factor are raised separately. For the gram, 0.001 times 1e3
  // makes kg exactly the base unit; for km2, 1 squared times 1e6 gives 1e6.
  double base = power == 1   ? Basevalue
                : power == 2 ? Basevalue * Basevalue
                             : Basevalue * Basevalue * Basevalue;
  for (const UnitPrefix &p : Prefixes) {
    if (power == 2 && !p.has_square) continue;
    double factor = power == 1 ? p.factor : power == 2 ? p.factor2 : p.factor3;
    std::snprintf(key, sizeof key, "%s%s%s", p.prefix, Baseunit, suffix);
    double value = p.prefix[0] ? base * factor : base;
    // The first failure ends the loop, and the forms inserted before it stay in the table.
    if (dpconstant_insert(Quantity, Unit, key, value, nullptr) != 0) return -1;
  }
  return 0;
}

} // namespace

// Adds a constant, or updates the one that has the same key. The entry returned through
// pdpconstant remains owned by the table and is valid until dpconstant_free().
int dpconstant_insert(const char *Quantity, const char *Unit, const char *Key,
                      double Value, DPConstant **pdpconstant) {
  if (pdpconstant) *pdpconstant = nullptr;
  if (!Key) return -1;
  DPConstant *prev = nullptr, *cur = DPConstantRoot;
  // Starts as nonzero so that an empty list, where no comparison takes place, is not taken for a
  // match.
  int cmp = 1;
  // Stops at the first key that is not greater than the new one: either the same key or the
  // successor of the new entry. With mm2 and m in the list, mm passes mm2 and stops at m, so it
  // lands between them and the longer key stays in front.
  while (cur && (cmp = std::strcmp(cur->Key, Key)) > 0) {
    prev = cur;
    cur = cur->Next;
  }
  if (cur && cmp == 0) {
    // The node keeps its place, so the order and the index remain valid.
    cur->Value = Value;
    if (NUMIO_debug > 0 &&
        (!set_text(&cur->Quantity, Quantity) || !set_text(&cur->Unit, Unit)))
      return -1;
    if (pdpconstant) *pdpconstant = cur;
    return 0;
  }
  DPConstant *c = static_cast<DPConstant *>(std::calloc(1, sizeof(DPConstant)));
  if (!c) return -1;
  c->Key = numprog_newstr(Key);
  c->Value = Value;
  // Without debugging the descriptive texts are never copied and both fields stay null from
  // calloc().
  if (!c->Key || (NUMIO_debug > 0 &&
                  (!set_text(&c->Quantity, Quantity) || !set_text(&c->Unit, Unit)))) {
    free_entry(c);
    return -1;
  }
  // The entry is linked only once it is complete, so a failure above leaves the list untouched.
  c->Previous = prev;
  c->Next = cur;
  if (prev)
    prev->Next = c;
  else
    DPConstantRoot = c;
  if (cur) cur->Previous = c;
  // The new entry may now be the first of its letter. Marking the index instead of rebuilding it
  // here means that filling the whole table costs one rebuild, at the next lookup.
  IndexValid = false;
  if (pdpconstant) *pdpconstant = c;
  return 0;
}

int dpconstant_insert_unit(const char *Quantity, const char *Unit, const char *Baseunit,
                           double Basevalue) {
  return insert_prefixed(Quantity, Unit, Baseunit, Basevalue, 1, DPConstantMaxBaseunit);
}

int dpconstant_insert_unit2(const char *Quantity, const char *Unit, const char *Baseunit,
                            double Basevalue) {
  // One character less is allowed than for plain units, which makes room for the suffix digit.
  return insert_prefixed(Quantity, Unit, Baseunit, Basevalue, 2,
                         DPConstantMaxBaseunit - 1);
}

int dpconstant_insert_unit3(const char *Quantity, const char *Unit, const char *Baseunit,
                            double Basevalue) {
  return insert_prefixed(Quantity, Unit, Baseunit, Basevalue, 3,
                         DPConstantMaxBaseunit - 1);
}

// May be called again: keys that are already present get their table value back instead of a
// second entry.
int dpconstant_init(void) {
  for (const ConstDef &d : ConstantTable) {
    int r = 0;
    switch (d.kind) {
    case Single:
      r = dpconstant_insert(d.quantity, d.unit, d.key, d.value, nullptr);
      break;
    case Prefixed:
      r = dpconstant_insert_unit(d.quantity, d.unit, d.key, d.value);
      break;
    case Square:
      r = dpconstant_insert_unit2(d.quantity, d.unit, d.key, d.value);
      break;
    case Cube:
      r = dpconstant_insert_unit3(d.quantity, d.unit, d.key, d.value);
      break;
    }
    // The flag stays 0 after a failure, so the next use of a constant tries again.
    if (r != 0) return -1;
  }
  DPConstantInit = 1;
  if (NUMIO_debug > 1) dpconstant_print(stdout, 1, 0);
  return 0;
}

// Finds a key within the entries of one letter, either exactly or as the start of a longer text.
// The result points into the table and is not a copy.
int dpconstant_search(const char *Key, DPConstant **pdpconstant, int mode) {
  if (pdpconstant) *pdpconstant = nullptr;
  if (!Key) return -1;
  if (!IndexValid) rebuild_index();
  const unsigned char first = static_cast<unsigned char>(Key[0]);
  DPConstant *found = nullptr;
  // Sorting keeps keys with the same first character together, so the scan can end at the first
  // entry with a different one. An unused letter starts with null and fails at once.
  for (DPConstant *c = FirstByChar[first];
       c && static_cast<unsigned char>(c->Key[0]) == first; c = c->Next) {
    if (mode == 0) {
      if (std::strcmp(c->Key, Key) == 0) {
        found = c;
        break;
      }
    } else {
      size_t n = std::strlen(c->Key);
      // Comparing only the length of the key ignores what follows it in the text. For "mm2*3" the
      // key mm2 is met before mm and m, so the result is 1e-6 and not 1e-3.
      if (std::strncmp(c->Key, Key, n) == 0) {
        found = c; // the list is descending: the first prefix is the longest
        break;
      }
    }
  }
  if (!found) return -1;
  if (NUMIO_debug > 0) {
    std::printf("  %s = %.15g", found->Key, found->Value);
    // The texts are missing for entries that were inserted while debugging was off, even if it is
    // on now.
    if (found->Unit) std::printf(" %s", found->Unit);
    if (found->Quantity) std::printf(" (%s)", found->Quantity);
    std::printf("\n");
  }
  if (pdpconstant) *pdpconstant = found;
  return 0;
}

// Translator rule for a name: appends one PUSHVAL and moves *ps just past the matched key, so
// "mm2*3" leaves "*3" for the calling rule. On failure *ps does not move.
void dpconstant(NumProg *program, const char **ps, int *perrval) {
  *perrval = NumSuccess;
  // The table is built on first use, so programs that need no constants never pay for it.
  if (!DPConstantInit) dpconstant_init();
  DPConstant *c = nullptr;
  if (!*ps || dpconstant_search(*ps, &c, 1) != 0) {
    *perrval = NumNoFloatNumber;
    return;
  }
  // The number itself is passed, not the entry, so a translated program does not depend on the
  // table afterwards.
  if (numprog_append_instruction(program, 0, PUSHVAL, 0, c->Value, nullptr, nullptr) !=
      0) {
    *perrval = NumProgramError;
    return;
  }
  *ps += std::strlen(c->Key);
}

// Lists the entries in table order, thus descending by key; a level of 0 or less prints nothing.
// The short form uses one line per entry, the verbose form a block that also names both
// neighbours, which helps to check the links.
void dpconstant_print(FILE *out, int level, int verbose) {
  static const char *const Separator =
      "-       -       -       -       -       -       -       -";
  if (level <= 0 || !out) return;
  for (DPConstant *c = DPConstantRoot; c; c = c->Next) {
    if (!verbose) {
      // Either text may be null, and each combination needs its own format because a null must not
      // reach %s.
      if (c->Unit && c->Quantity)
        std::fprintf(out, "   '%s' = %lg %s (%s)\n", c->Key, c->Value, c->Unit,
                     c->Quantity);
      else if (c->Quantity)
        std::fprintf(out, "   '%s' = %lg (%s)\n", c->Key, c->Value, c->Quantity);
      else if (c->Unit)
        std::fprintf(out, "   '%s' = %lg %s\n", c->Key, c->Value, c->Unit);
      else
        std::fprintf(out, "   '%s' = %lg\n", c->Key, c->Value);
      continue;
    }
    std::fprintf(out, "   %s\n", Separator);
    std::fprintf(out, "   Key               = %s\n", c->Key);
    std::fprintf(out, "   Value             = %lg\n", c->Value);
    if (c->Quantity) std::fprintf(out, "   Quantity       = %s\n", c->Quantity);
    if (c->Unit) std::fprintf(out, "   Unit           = %s\n", c->Unit);
    std::fprintf(out, "   Previous Key      = ");
    if (c->Previous)
      std::fprintf(out, "%s\n", c->Previous->Key);
    else
      std::fprintf(out, "(no previous dpconstant)\n");
    std::fprintf(out, "   Next Key          = ");
    if (c->Next)
      std::fprintf(out, "%s\n", c->Next->Key);
    else
      std::fprintf(out, "(no next dpconstant)\n");
  }
  // Each block only starts with a separator, so the last one is closed here.
  if (verbose) std::fprintf(out, "   %s\n", Separator);
}

// Releases own entries along with the built-in ones, and pointers obtained from a search or an
// insertion become invalid.
void dpconstant_free(void) {
  DPConstant *c = DPConstantRoot;
  while (c) {
    // The successor has to be read before the entry that holds it is freed.
    DPConstant *next = c->Next;
    free_entry(c);
    c = next;
  }
  DPConstantRoot = nullptr;
  // Clearing the flag makes the next use of a constant build the table anew.
  DPConstantInit = 0;
  // The index still points at freed entries; marking it stale forces a rebuild before it is read
  // again.
  IndexValid = false;
}
