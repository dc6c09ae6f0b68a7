/*
 * oxaio_list.cpp: header lists (named in-memory copies of image headers)
 * and dumps of the blocks and keys of an open data file.
 * SPDX-License-Identifier: MIT
 */
#include "oxapack/oxaio.h"

#include "oxapack/oxaio_data_int.h"
#include "oxapack/oxaio_int.h"

#include "oxapack/nothrow_int.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cinttypes>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>
#include <new>

using namespace oxaio;

namespace {

/* One element of a header list: a key and its decoded value. */
struct HElement {
  std::string Key;
  std::string Value;
  bool Read = false; /* taken by the key-order walk */
};

/* One header list.  Elements are kept in ascending key order (compared as
 * keys: case and blanks do not count) in a search tree, and held by
 * pointer, so that values handed out stay where they are while other
 * elements are inserted or removed.  Inserting, finding and removing take
 * logarithmic time, a whole walk in key order linear time: headers of many
 * thousand keys pass from input to output as fast as small ones. */
struct HList {
  std::string Key;
  /* by the sort keys of their keys (oxa_sort_key), which order as bytes */
  std::map<std::string, std::unique_ptr<HElement>> Elements;
  int16_t KeyOrderNo = 0; /* pattern index of the key-order walk */
  /* The rest of the walk, worked out once: the unread elements with their
   * pattern groups, in the order the walk returns them.  Built again when
   * elements come or go. */
  std::vector<std::pair<size_t, HElement *>> Walk;
  size_t WalkAt = 0;
  bool WalkValid = false;
};

/* The index key of an element key: the sort key of the key cut to the
 * longest key. */
std::string element_index(const char *key) {
  const std::string cut = std::string(key).substr(0, OxaMaxKeyLen);
  SortKey k;
  oxa_sort_key(cut.c_str(), &k);
  return std::string(k.view());
}

/* All header lists, in descending order of their names. */
std::vector<std::unique_ptr<HList>> HeaderLists;

// Linear search without case. A null name finds nothing, so functions that pass their caller's
// name on report CouldNotFindHeaderKey for it.
HList *search_list(const char *header_key) {
  if (!header_key) return nullptr;
  for (auto &list : HeaderLists)
    if (compare_keys(list->Key.c_str(), header_key, SortNoCase) == 0) return list.get();
  return nullptr;
}

// Returns an existing list with its elements untouched; a caller that wants an empty one clears
// it. header_key must not be null, since a std::string is built from it.
HList *insert_list(const char *header_key) {
  HList *found = search_list(header_key);
  if (found) return found;
  auto list = std::make_unique<HList>();
  list->Key = std::string(header_key).substr(0, OxaMaxKeyLen);
  size_t i = 0;
  // Stops at the first name that is not greater: with lists "c" and "a", "b" goes to index 1.
  while (i < HeaderLists.size() &&
         compare_keys(HeaderLists[i]->Key.c_str(), header_key, SortNoCase) > 0)
    ++i;
  HList *result = list.get();
  HeaderLists.insert(HeaderLists.begin() + static_cast<std::ptrdiff_t>(i),
                     std::move(list));
  return result;
}

/* Inserts or replaces an element; returns it. */
HElement *insert_element(HList *list, const char *key, const char *value) {
  std::string cut = std::string(key).substr(0, OxaMaxKeyLen);
  std::string index = element_index(key);
  auto found = list->Elements.find(index);
  if (found != list->Elements.end()) {
    found->second->Value = value;
    return found->second.get();
  }
  auto element = std::make_unique<HElement>();
  element->Key = cut;
  element->Value = value;
  HElement *result = element.get();
  list->Elements.emplace(std::move(index), std::move(element));
  list->WalkValid = false;
  return result;
}

HElement *search_element(HList *list, const char *key) {
  auto found = list->Elements.find(element_index(key));
  return found == list->Elements.end() ? nullptr : found->second.get();
}

/* Next element of the key-order walk: the first unread element matching the
 * current pattern, then the following patterns, then any unread element.
 * The order is worked out once for all unread elements -- each one in the
 * group of the first pattern from the current one on that it matches, the
 * groups in pattern order, key order within a group -- and then read off. */
HElement *walk_next(HList *list) {
  if (!list->WalkValid) {
    std::vector<HElement *> unread;
    std::vector<const char *> keys;
    for (auto &entry : list->Elements)
      if (!entry.second->Read) {
        unread.push_back(entry.second.get());
        keys.push_back(entry.second->Key.c_str());
      }
    const size_t from = list->KeyOrderNo > 0 ? static_cast<size_t>(list->KeyOrderNo) : 0;
    const std::vector<size_t> groups = keyorder_groups(keys, from);
    list->Walk.clear();
    for (size_t i = 0; i < unread.size(); ++i)
      list->Walk.emplace_back(groups[i], unread[i]);
    std::stable_sort(list->Walk.begin(), list->Walk.end(),
                     [](const auto &a, const auto &b) { return a.first < b.first; });
    list->WalkAt = 0;
    list->WalkValid = true;
  }
  while (list->WalkAt < list->Walk.size()) {
    auto &next = list->Walk[list->WalkAt++];
    if (next.second->Read) continue;
    next.second->Read = true;
    list->KeyOrderNo = static_cast<int16_t>(next.first);
    return next.second;
  }
  return nullptr;
}

/* Starts the key-order walk of a list again. */
void walk_reset(HList *list) {
  for (auto &entry : list->Elements)
    entry.second->Read = false;
  list->KeyOrderNo = 0;
  list->WalkValid = false;
}

/* Copies the decoded values of all keys of a block into a list, leaving out
 * the format keys ("OXA_", case-sensitive) and the continuation keys, whose
 * text belongs to their base key.  False when a value cannot be decoded. */
bool copy_block_keys(DBlock *block, HList *list) {
  std::vector<std::string> keys;
  // "Title~1" has depth 1 and is skipped; a plain key (0) and one with a malformed '~' part (-1)
  // are copied as keys of their own.
  for (SElement *symbol = block->SymbolList; symbol; symbol = symbol->Next)
    if (!oxa_has_prefix_exact(symbol->Key.c_str()) &&
        oxa_key_depth(symbol->Key.c_str()) <= 0)
      keys.push_back(symbol->Key);
  for (const std::string &key : keys) {
    SElement *symbol = search_string(block, key.c_str());
    if (!symbol) return false;
    // insert_element copies the text and replaces a key the list already has, so a block copied
    // later wins over an earlier one.
    insert_element(list, key.c_str(), symbol->String.c_str());
  }
  return true;
}

/* ---- Dumps ---------------------------------------------------------------- */

/* Output formats of oxa_dump. */
enum {
  DumpListing = 0,         /* file, chain, block and key lines */
  DumpTabbed = 1,          /* file, chain, block and values on one line */
  DumpValues = 2,          /* values on one line, CR LF */
  DumpValuesLf = 6,        /* values on one line, LF */
  DumpChains = 101,        /* one line per chain with its block keys */
  DumpPositions = 10000,   /* listing with block positions */
  DumpKeyPositions = 10001 /* listing with block and key positions */
};
const char *const DumpEol = "\r\n";

bool in_list(const char *const *list, const char *key, int sortmode) {
  if (!list || !list[0]) return true;
  for (; *list; ++list)
    if (compare_keys(*list, key, sortmode) == 0) return true;
  return false;
}

/* Writes one block in the given format. */
void oxa_dump_format(FILE *out, const DFile *file, const DBlock *block, int format,
                     const char *const *keyword) {
  const char *chain = block->Chain->ChainKey.c_str();
  const char *key = block->BlockKey.c_str();
  DBlock *b = const_cast<DBlock *>(block);
  switch (format) {
  case DumpListing:
  case DumpPositions:
  case DumpKeyPositions:
    fprintf(out, "chain = %s%s", chain, DumpEol);
    fprintf(out, "  block = %s%s", key, DumpEol);
    if (format != DumpListing) {
      fprintf(out,
              "   HeaderBlockPos = %" PRIu64 " (%#" PRIx64 "), Length = %" PRIu64
              " (%#" PRIx64 ")%s",
              block->TextPos, block->TextPos, block->TextLen, block->TextLen, DumpEol);
      fprintf(out,
              "   BinaryBlockPos = %" PRIu64 " (%#" PRIx64 "), Length = %" PRIu64
              " (%#" PRIx64 ")%s",
              block->BinaryPos, block->BinaryPos, block->BinaryLen, block->BinaryLen,
              DumpEol);
    }
    // A missing key gives no line here. The name is printed as the caller spelled it, not as the
    // symbol holds it.
    for (const char *const *k = keyword; k && *k; ++k) {
      SElement *symbol = search_general(b, *k);
      if (!symbol) continue;
      fprintf(out, "   %s = %s%s", *k, symbol->String.c_str(), DumpEol);
      if (format == DumpKeyPositions) {
        // Lengths of the raw key and value of this one symbol; the decoded text printed above can
        // differ in length, as it includes the continuation keys and has the encoding undone.
        unsigned keylen = static_cast<unsigned>(symbol->Key.size());
        unsigned vallen = static_cast<unsigned>(symbol->Value.size());
        fprintf(out, "    KeyPos = %" PRIu64 " (%#" PRIx64 "), Length = %u (%#x)%s",
                symbol->KeyPos, symbol->KeyPos, keylen, keylen, DumpEol);
        fprintf(out, "    ValPos = %" PRIu64 " (%#" PRIx64 "), Length = %u (%#x)%s",
                symbol->ValPos, symbol->ValPos, vallen, vallen, DumpEol);
      }
    }
    break;
  case DumpTabbed:
  case DumpValues:
  case DumpValuesLf: {
    // A tab goes before each field but the first. DumpTabbed has already written three fields, so
    // there each value gets one; with DumpValues, the values 1, missing and 3 give "1", tab, tab,
    // "3".
    bool first = true;
    if (format == DumpTabbed) {
      fprintf(out, "%s\t%s\t%s", file->Name.c_str(), chain, key);
      first = false;
    }
    /* A missing key gives an empty field, so that columns stay aligned. */
    for (const char *const *k = keyword; k && *k; ++k) {
      SElement *symbol = search_general(b, *k);
      fprintf(out, "%s%s", first ? "" : "\t", symbol ? symbol->String.c_str() : "");
      first = false;
    }
    fputs(format == DumpValuesLf ? "\n" : DumpEol, out);
    break;
  }
  case DumpChains:
    // Just the block key: oxa_dump writes file and chain before the first block and the line end
    // after the last, so blocks 1 and 2 give file, chain, 1, 2 on one line, parted by tabs.
    fprintf(out, "\t%s", key);
    break;
  default:
    break;
  }
}

} // namespace

/* ---- Header lists ----------------------------------------------------------- */

int oxa_new_header(const char *header_key) {
  return oxanothrow::guard(
      [&]() -> int {
        if (!header_key) return 0;
        HList *list = insert_list(header_key);
        list->Elements.clear();
        walk_reset(list);
        return 1;
      },
      [&]() -> int { return 0; });
}

// Null frees all lists. A name that is not found counts as success too, so the call may be
// repeated.
int oxa_free_header(const char *header_key) {
  if (!header_key) {
    HeaderLists.clear();
    return 1;
  }
  for (size_t i = 0; i < HeaderLists.size(); ++i)
    if (compare_keys(HeaderLists[i]->Key.c_str(), header_key, SortNoCase) == 0) {
      HeaderLists.erase(HeaderLists.begin() + static_cast<std::ptrdiff_t>(i));
      break;
    }
  return 1;
}

int oxa_read_header(int stream, long DataNumber, long DataChain, const char *header_key,
                    int *pErrorValue, int *pstatus) {
  return oxanothrow::guard(
      [&]() -> int {
        oxa_set_error(pErrorValue, pstatus, RoutineSucceeded);
        if (!header_key) {
          oxa_set_error(pErrorValue, pstatus, CouldNotCreateHeader);
          return 1;
        }
        HList *list = insert_list(header_key);
        /* a read that fails leaves the list empty */
        const auto failed = [&](int error) {
          list->Elements.clear();
          list->WalkValid = false;
          oxa_set_error(pErrorValue, pstatus, error);
          return 1;
        };
        DBlock *block = nullptr;
        int error = RoutineSucceeded;
        int found = open_read_block(stream, DataNumber, DataChain, &block, &error);
        if (found == 1) {
          oxa_set_error(pErrorValue, pstatus, CouldNotFindHeader);
          return 0;
        }
        if (found != 0) return failed(error ? error : CouldNotReadHeader);
        DBlock *general = block->Chain->File->GeneralBlock;
        if (general && general != block && !copy_block_keys(general, list))
          return failed(CouldNotReadGeneralHeader);
        if (!copy_block_keys(block, list)) return failed(CouldNotReadHeader);
        return 1;
      },
      out_of_memory(pErrorValue, pstatus, 0));
}

namespace {

/* The list header_key for a routine that needs it, the routine's status
 * set to success; null (with CouldNotFindHeaderKey) when there is none. */
HList *found_list(const char *header_key, int *pErrorValue, int *pstatus) {
  oxa_set_error(pErrorValue, pstatus, RoutineSucceeded);
  HList *list = search_list(header_key);
  if (!list) oxa_set_error(pErrorValue, pstatus, CouldNotFindHeaderKey);
  return list;
}

} // namespace

int oxa_write_header(int stream, long DataNumber, long DataChain, const char *header_key,
                     int *pErrorValue, int *pstatus) {
  return oxanothrow::guard(
      [&]() -> int {
        HList *list = found_list(header_key, pErrorValue, pstatus);
        if (!list) return 0;
        DFile *file = oxa_get_file(stream, pErrorValue);
        if (!file) {
          if (pstatus) *pstatus = status_error;
          return 0;
        }
        if (file->Flags.ReadOnlyFile) {
          oxa_set_error(pErrorValue, pstatus, IncompatibleOpeningModes);
          return 0;
        }
        DBlock *block = nullptr;
        int error = RoutineSucceeded;
        if (open_write_block(stream, DataNumber, DataChain, &block, &error) != 0) {
          oxa_set_error(pErrorValue, pstatus, error ? error : CouldNotInsertSymbol);
          return 0;
        }
        for (auto &entry : list->Elements)
          if (insert_string(block, entry.second->Key.c_str(), entry.second->Value.c_str(),
                            nullptr) != 0) {
            block->Flags.HeaderChanged = true;
            oxa_set_error(pErrorValue, pstatus, CouldNotInsertSymbol);
            return 0;
          }
        block->Flags.HeaderChanged = true;
        return 1;
      },
      out_of_memory(pErrorValue, pstatus, 0));
}

namespace {

/* The list a walk goes through, its out-parameters emptied first; null
 * (with CouldNotFindHeaderKey) when there is no list header_key. */
HList *walked_list(const char *header_key, const char **key, const char **value,
                   int *pErrorValue, int *pstatus) {
  if (key) *key = nullptr;
  if (value) *value = nullptr;
  return found_list(header_key, pErrorValue, pstatus);
}

} // namespace

int oxa_first_header_element(const char *header_key, const char **key, const char **value,
                             int *pErrorValue, int *pstatus) {
  return oxanothrow::guard(
      [&]() -> int {
        HList *list = walked_list(header_key, key, value, pErrorValue, pstatus);
        if (!list) return 0;
        walk_reset(list);
        return oxa_next_header_element(header_key, key, value, pErrorValue, pstatus);
      },
      out_of_memory(pErrorValue, pstatus, 0));
}

int oxa_next_header_element(const char *header_key, const char **key, const char **value,
                            int *pErrorValue, int *pstatus) {
  return oxanothrow::guard(
      [&]() -> int {
        HList *list = walked_list(header_key, key, value, pErrorValue, pstatus);
        if (!list) return 0;
        HElement *element = walk_next(list);
        if (element) {
          if (key) *key = element->Key.c_str();
          if (value) *value = element->Value.c_str();
        }
        return 1;
      },
      out_of_memory(pErrorValue, pstatus, 0));
}

int oxa_search_header_element(const char *header_key, const char *key, const char **value,
                              int *pErrorValue, int *pstatus) {
  return oxanothrow::guard(
      [&]() -> int {
        if (value) *value = nullptr;
        HList *list = found_list(header_key, pErrorValue, pstatus);
        if (!list) return 0;
        HElement *element = key ? search_element(list, key) : nullptr;
        if (!element) return 0;
        if (value) *value = element->Value.c_str();
        return 1;
      },
      out_of_memory(pErrorValue, pstatus, 0));
}

int oxa_add_header_element(const char *header_key, const char *key, const char *value,
                           int *pErrorValue, int *pstatus) {
  return oxanothrow::guard(
      [&]() -> int {
        HList *list = found_list(header_key, pErrorValue, pstatus);
        if (!list) return 0;
        if (!key || !*key || !value) {
          oxa_set_error(pErrorValue, pstatus, CouldNotInsertElement);
          return 0;
        }
        insert_element(list, key, value);
        return 1;
      },
      out_of_memory(pErrorValue, pstatus, 0));
}

int oxa_delete_header_element(const char *header_key, const char *key, int *pErrorValue,
                              int *pstatus) {
  return oxanothrow::guard(
      [&]() -> int {
        HList *list = found_list(header_key, pErrorValue, pstatus);
        if (!list) return 0;
        if (key) {
          auto found = list->Elements.find(element_index(key));
          if (found != list->Elements.end()) {
            list->Elements.erase(found);
            list->WalkValid = false;
          }
        }
        return 1;
      },
      out_of_memory(pErrorValue, pstatus, 0));
}

void oxa_print_header(FILE *out, const char *header_key, int level, int verbose) {
  return oxanothrow::guard(
      [&]() -> void {
        if (level < 1) return;
        if (!out) out = stdout;
        for (size_t i = 0; i < HeaderLists.size(); ++i) {
          const HList &list = *HeaderLists[i];
          if (header_key && compare_keys(list.Key.c_str(), header_key, SortNoCase) != 0)
            continue;
          fprintf(out, "  Header key         = %s\n", list.Key.c_str());
          if (verbose) {
            fprintf(out, "  Previous           = %s\n",
                    i > 0 ? HeaderLists[i - 1]->Key.c_str() : "(null)");
            fprintf(out, "  Next               = %s\n",
                    i + 1 < HeaderLists.size() ? HeaderLists[i + 1]->Key.c_str()
                                               : "(null)");
            fprintf(out, "  KeyOrderNo         = %d\n", list.KeyOrderNo);
          }
          for (const auto &entry : list.Elements) {
            const HElement &element = *entry.second;
            fprintf(out, "   '%s' = '%s'\n", element.Key.c_str(), element.Value.c_str());
            if (verbose)
              fprintf(out, "    Flags.Read        = %d\n", element.Read ? 1 : 0);
          }
        }
      },
      [&]() -> void { return; });
}

/* ---- Dumps ------------------------------------------------------------------- */

int oxa_dump(FILE *out, int stream, int format, const char *const *chainkey,
             const char *const *blockkey, const char *const *keyword) {
  return oxanothrow::guard(
      [&]() -> int {
        int error = RoutineSucceeded;
        DFile *file = oxa_get_file(stream, &error);
        if (!file) return 0;
        if (!out) out = stdout;
        bool no_keys = !keyword || !keyword[0];
        if (format == DumpTabbed && no_keys) format = DumpChains;
        bool known = format == DumpListing || format == DumpTabbed ||
                     format == DumpValues || format == DumpValuesLf ||
                     format == DumpChains || format == DumpPositions ||
                     format == DumpKeyPositions;
        if (!known) return 1;
        bool listing = format == DumpListing || format == DumpPositions ||
                       format == DumpKeyPositions;
        if (listing) fprintf(out, "file = %s%s", file->Name.c_str(), DumpEol);

        for (DChain *chain = file->ChainList; chain; chain = chain->Next) {
          if (!in_list(chainkey, chain->ChainKey.c_str(), SortNoCase)) continue;
          bool any = false;
          for (DBlock *block = oxa_chain_first(chain); block;
               block = oxa_chain_next(block)) {
            if (block == file->GeneralBlock) continue;
            if (!in_list(blockkey, block->BlockKey.c_str(), SortNumber)) continue;
            /* A header still on disk is read for the dump and released again. */
            bool loaded = false;
            if (!no_keys && block->Flags.HeaderExternal && block != file->ActiveBlock) {
              if (get_data_header(block) != 0) continue;
              loaded = true;
            }
            if (format == DumpChains && !any)
              fprintf(out, "%s\t%s", file->Name.c_str(), chain->ChainKey.c_str());
            oxa_dump_format(out, file, block, format, keyword);
            any = true;
            if (loaded) {
              free_symbols(block);
              block->Flags.HeaderExternal = true;
            }
          }
          if (any && format > 9) fputs(DumpEol, out);
        }
        return 1;
      },
      [&]() -> int { return 0; });
}

namespace {

/* Whether chain number n of the file has the key `key` (compared as the
 * index compares chain keys). */
bool chain_has_key(DFile *file, long n, const std::string &key) {
  std::string k;
  return find_chainkey(file, n, k) &&
         compare_keys(k.c_str(), key.c_str(), SortNoCase) == 0;
}

/* The chain number of a chain key: a chain that an OXA_DataKey-n of the
 * general block names, or a default key of oxa_default_chain_key ("Image.Psd"
 * 1, "Image.Psd.n" n, "Image.Error" -1, "Image.Error.n" -n) that the file
 * gives no other name. */
bool chain_number(DFile *file, const std::string &key, long *chain) {
  for (long n = 1; n <= OxaMaxDataChains; ++n)
    if (chain_has_key(file, n, key)) {
      *chain = n;
      return true;
    }
  for (long sign : {1L, -1L}) {
    std::string base = oxa_default_chain_key(sign);
    if (key.size() < base.size() ||
        compare_keys(key.substr(0, base.size()).c_str(), base.c_str(), SortNoCase) != 0)
      continue;
    long n = 1;
    if (key.size() > base.size()) {
      const char *rest = key.c_str() + base.size();
      char *end = nullptr;
      errno = 0;
      n = rest[0] == '.' && rest[1] >= '1' && rest[1] <= '9' ? strtol(rest + 1, &end, 10)
                                                             : 0;
      if (n < 2 || errno != 0 || *end != '\0') continue;
    }
    if (chain_has_key(file, sign * n, key)) {
      *chain = sign * n;
      return true;
    }
  }
  return false;
}

/* A block key that is a plain decimal number. */
bool block_number(const std::string &key, long *number) {
  if (key.empty()) return false;
  char *end = nullptr;
  errno = 0;
  long n = strtol(key.c_str(), &end, 10);
  if (*end != '\0' || errno != 0) return false;
  *number = n;
  return true;
}

/* A format key of a block as written, or its default. */
const char *format_name(DBlock *block, const char *key, const char *fallback) {
  SElement *symbol = search_general(block, key);
  return symbol ? symbol->String.c_str() : fallback;
}

} // namespace

int oxa_list_blocks(int stream, int (*visit)(const OxaBlockInfo *info, void *user),
                    void *user, int *pErrorValue, int *pstatus) {
  return oxanothrow::guard(
      [&]() -> int {
        int error = RoutineSucceeded;
        DFile *file = oxa_get_file(stream, &error);
        if (!file) {
          oxa_set_error(pErrorValue, pstatus, error);
          return 0;
        }
        for (DChain *chain = file->ChainList; chain; chain = chain->Next) {
          long chain_no = 0;
          const bool known_chain = chain_number(file, chain->ChainKey, &chain_no);
          for (DBlock *block = oxa_chain_first(chain); block;
               block = oxa_chain_next(block)) {
            if (block == file->GeneralBlock) continue;
            OxaBlockInfo info = {};
            info.ChainKey = chain->ChainKey.c_str();
            info.BlockKey = block->BlockKey.c_str();
            info.HeaderSize = block->TextLen;
            info.BinarySize = block->BinaryLen;
            info.Chain = chain_no;
            info.Addressable = known_chain && block_number(block->BlockKey, &info.Number);
            std::vector<long> dim;
            /* A header still on disk is read for the listing and released again. */
            bool loaded = false;
            if (info.Addressable) {
              if (block->Flags.HeaderExternal && block != file->ActiveBlock) {
                if (get_data_header(block) != 0) {
                  oxa_set_error(pErrorValue, pstatus, ReadDataError);
                  return 0;
                }
                loaded = true;
              }
              info.DataTypeName =
                  format_name(block, KEY_DATATYPE, oxa_datatype2string(DEFAULT_DATATYPE));
              info.ByteOrderName = format_name(block, KEY_BYTEORDER,
                                               oxa_byteorder2string(DEFAULT_BYTEORDER));
              info.CompressionName = format_name(
                  block, KEY_COMPRESSION, oxa_compression2string(DEFAULT_COMPRESSION));
              info.DataType = oxa_string2datatype(info.DataTypeName);
              info.ByteOrder = oxa_string2byteorder(info.ByteOrderName);
              info.Compression = oxa_string2compression(info.CompressionName);
              if (header_dims(block, dim) == 0 && dim[0] >= 1) {
                info.Dim = dim.data();
                size_t count = 0, bytes = 0;
                int err = 0;
                if (data_array_length(dim.data(), oxa_data_sizeof(info.DataType), &count,
                                      &bytes, &err) == 0)
                  info.ArraySize = bytes;
              }
            }
            int more = visit(&info, user);
            if (loaded) {
              free_symbols(block);
              block->Flags.HeaderExternal = true;
            }
            if (!more) {
              oxa_set_error(pErrorValue, pstatus, RoutineSucceeded);
              return 1;
            }
          }
        }
        oxa_set_error(pErrorValue, pstatus, RoutineSucceeded);
        return 1;
      },
      out_of_memory(pErrorValue, pstatus, 0));
}
