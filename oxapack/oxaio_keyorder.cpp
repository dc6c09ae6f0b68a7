/*
 * oxaio_keyorder.cpp: the order in which header keys are written: format keys
 * first, then the keys matching a table of patterns, then all others.
 * SPDX-License-Identifier: MIT
 */
#include "oxapack/oxaio.h"
#include "oxapack/oxaio_int.h"

#include "oxapack/nothrow_int.h"
#include <algorithm>
#include <cctype>
#include <new>
#include <string>
#include <unordered_map>

using namespace oxaio;

namespace {

/* The default order: the keys an image user looks for first. */
const char *const keyorder_DefaultTable[] = {"ByteOrder",
                                             "DataType",
                                             "DataRasterConfiguration",
                                             "Dim_*",
                                             "Title",
                                             "Time",
                                             "Intensity*",
                                             "ExposureTime",
                                             "Dummy",
                                             "DDummy",
                                             "Offset_*",
                                             "Center_*",
                                             "BSize_*",
                                             "PSize_*",
                                             "Sample*",
                                             "WaveLength",
                                             "DetectorRotation_*",
                                             "Projection*",
                                             "Raster*",
                                             "AxisType_*",
                                             "Norm*",
                                             "Attenuator*",
                                             "Detector*",
                                             "Experiment*",
                                             "Gestion*",
                                             "Machine*",
                                             "Monitor*",
                                             "Msensi*",
                                             "Optics*",
                                             "Proposal*",
                                             "Psic*",
                                             "Session*",
                                             "Pslit*",
                                             "Slit*",
                                             "Station*",
                                             "History-*",
                                             "HS32*",
                                             "H*",
                                             ""};

// Pattern table in use, shared by the writing order below and by the key-order walk of the header
// lists; it is borrowed, not copied.
const char *const *active_table = keyorder_DefaultTable;
int keyorder_debug_level = 0;
const char WILDCARD = '*';

/* Printing, non-space characters of the first OxaMaxKeyLen, in upper case. */
std::string reduce(const char *text) {
  std::string out;
  // The limit counts characters read, blanks included, not characters kept. "Dim_ 1" gives
  // "DIM_1".
  for (size_t i = 0; i < OxaMaxKeyLen && text[i]; ++i) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    // The cast is needed because toupper is defined only for unsigned char values and EOF; bytes
    // from 0x7f up are dropped.
    if (c > ' ' && c < 0x7f) out += static_cast<char>(toupper(c));
  }
  return out;
}

/* 0 when the reduced key k matches the reduced pattern p, else 1. */
int match_reduced(const std::string &k, const std::string &p) {
  // i runs through the key, j through the pattern. "DIM_1" against "DIM_*": four equal characters
  // bring both to 4, then the star ends the pattern and the key matches.
  size_t i = 0, j = 0;
  while (j < p.size()) {
    if (p[j] == WILDCARD) {
      while (j < p.size() && p[j] == WILDCARD)
        ++j;
      if (j == p.size()) return 0; /* a final star takes the rest */
      // A star inside a pattern moves the key to the first place of the character after it, which
      // may be where it stands. When there is none, i goes to the end and the next round fails on
      // i >= k.size().
      size_t next = k.find(p[j], i);
      i = next == std::string::npos ? k.size() : next;
      continue;
    }
    if (i >= k.size() || k[i] != p[j]) return 1;
    ++i;
    ++j;
  }
  // The pattern is used up; characters left in the key mean no match, so "TITLE2" does not match
  // "TITLE".
  return i == k.size() ? 0 : 1;
}

inline bool table_end(const char *entry) {
  return !entry || !*entry;
}

} // namespace

const char *const *oxaio::keyorder_table(void) {
  return active_table;
}

namespace {

/* The patterns of the active table, reduced: made once, not for every
 * header written.  Made again when another table is set. */
std::vector<std::string> reduced_patterns;
bool patterns_ready = false;

/* The group of every key met while the active table stands (patterns
 * searched from the first one): the frames of a series write the same keys
 * image after image.  Emptied with the patterns, and when it grows past
 * kMaxKnownGroups (a header of many thousand keys is ordered once). */
std::unordered_map<std::string, size_t> known_groups;
const size_t kMaxKnownGroups = 4096;

const std::vector<std::string> &active_patterns() {
  if (!patterns_ready) {
    known_groups.clear();
    reduced_patterns.clear();
    for (size_t i = 0; !table_end(active_table[i]); ++i)
      reduced_patterns.push_back(reduce(active_table[i]));
    patterns_ready = true;
  }
  return reduced_patterns;
}

} // namespace

void oxa_keyorder_set_table(const char *const *table) {
  active_table = table ? table : keyorder_DefaultTable;
  patterns_ready = false;
}

void oxa_keyorder_print_table(FILE *out) {
  return oxanothrow::guard(
      [&]() -> void {
        if (!out) out = stdout;
        for (unsigned i = 0; !table_end(active_table[i]); ++i)
          fprintf(out, "keyorder_DefaultTable[%u] = %s\n", i, active_table[i]);
      },
      [&]() -> void { return; });
}

void keyorder_debug(int debug) {
  keyorder_debug_level = debug;
}

int oxaio::keyorder_compare(const char *key, const char *pattern) {
  return match_reduced(reduce(key), reduce(pattern));
}

std::vector<size_t> oxaio::keyorder_groups(const std::vector<const char *> &keys,
                                           size_t from) {
  /* every pattern and every key reduced once, not once per comparison */
  const std::vector<std::string> &patterns = active_patterns();
  const size_t npatterns = patterns.size();
  std::vector<size_t> groups;
  groups.reserve(keys.size());
  for (const char *k : keys) {
    const auto known = from == 0 ? known_groups.find(k) : known_groups.end();
    if (known != known_groups.end()) {
      groups.push_back(known->second);
      continue;
    }
    const std::string key = reduce(k);
    size_t group = npatterns;
    for (size_t i = from; i < npatterns; ++i) {
      /* most patterns differ in their first character already */
      const std::string &pattern = patterns[i];
      if (!pattern.empty() && pattern[0] != WILDCARD &&
          (key.empty() || key[0] != pattern[0]))
        continue;
      if (match_reduced(key, pattern) == 0) {
        group = i;
        break;
      }
    }
    groups.push_back(group);
    if (from == 0) {
      if (known_groups.size() >= kMaxKnownGroups) known_groups.clear();
      try {
        known_groups.emplace(k, group);
      } catch (const std::bad_alloc &) {
        /* only remembered when there is memory for it */
      }
    }
  }
  return groups;
}

std::vector<SElement *> oxaio::keyorder_ordersymbols(DBlock *block) {
  std::vector<std::pair<size_t, SElement *>> ranked;
  SElement *s = block->SymbolList;
  /* Format keys at the head of the list come first, in list order. */
  for (; s && oxa_has_prefix_exact(s->Key.c_str()); s = s->Next)
    ranked.push_back({0, s});
  std::vector<const char *> keys;
  const size_t head = ranked.size();
  for (; s; s = s->Next) {
    ranked.push_back({0, s});
    keys.push_back(s->Key.c_str());
  }
  const std::vector<size_t> groups = keyorder_groups(keys, 0);
  for (size_t i = 0; i < groups.size(); ++i)
    ranked[head + i].first = groups[i] + 1;
  std::stable_sort(ranked.begin(), ranked.end(),
                   [](const auto &a, const auto &b) { return a.first < b.first; });
  std::vector<SElement *> order;
  order.reserve(ranked.size());
  for (auto &r : ranked) {
    r.second->Read = true;
    order.push_back(r.second);
  }
  if (keyorder_debug_level)
    for (SElement *e : order)
      printf("keyorder_ordersymbols: %s\n", e->Key.c_str());
  return order;
}
