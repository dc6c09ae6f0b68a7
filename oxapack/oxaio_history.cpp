/*
 * oxaio_history.cpp: history blocks of the data library: the command line
 * of the running program and the history lines of an input header, as
 * written into output headers under History-1, History-2, ...
 * SPDX-License-Identifier: MIT
 */
#include "oxapack/oxaio.h"

#include "oxapack/oxaio_int.h"
#include "oxapack/strlib.h"

#include "oxapack/nothrow_int.h"
#include <algorithm>
#include <cctype>
#include <cstring>
#include <functional>
#include <string>
#include <vector>
#include <new>

using namespace oxaio;

namespace {

/* Capacity of the command line: 2048 characters and the terminator. */
const size_t MaxHistoryLineSize = 2049;
/* Key of the line that collects the command line. */
const char *const ArgvKey = "_argv_key";
const char *const DefaultHistoryLineKey = "History-1";
/* Header keys of history lines: History-1, History-2, ... */
const char *const HistoryKeyPrefix = "History-";
/* Characters that make an argument be written in double quotes. */
const char *const ToBeQuoted = "()[]{}*";
const char Quote = '"';

int HistDebug = 0;

/* One line of history text.  size is the capacity of line including the
 * terminator; shortlen the length up to and including the last required
 * part; required whether the next text added counts towards shortlen. */
struct HSymb {
  std::string key;
  std::string line;
  size_t size = MaxHistoryLineSize;
  bool required = true;
  size_t shortlen = 0;
};

/* One history block.  lines holds the history lines read from a header in
 * descending key order; argv the current command line; current_key the
 * header key the command line is written under (empty: not written). */
struct HBlock {
  std::string key;
  std::vector<HSymb> lines;
  HSymb argv;
  std::string current_key;
};

/* All history blocks, in descending key order. */
std::vector<HBlock> &blocks() {
  static std::vector<HBlock> list;
  return list;
}

/* History keys and line keys compare like header keys, without case. */
int compare_history_keys(const char *key1, const char *key2) {
  return compare_keys(key1, key2, 1);
}

HBlock *search_history(const char *history_key) {
  if (!history_key) return nullptr;
  for (HBlock &b : blocks())
    if (compare_history_keys(b.key.c_str(), history_key) == 0) return &b;
  return nullptr;
}

/* Finds or creates a block at its place in descending key order. */
HBlock *insert_history(const char *history_key) {
  std::vector<HBlock> &list = blocks();
  size_t i = 0;
  for (; i < list.size(); i++) {
    int cmp = compare_history_keys(list[i].key.c_str(), history_key);
    if (cmp == 0) return &list[i];
    if (cmp < 0) break;
  }
  HBlock block;
  block.key = history_key;
  return &*list.insert(list.begin() + static_cast<std::ptrdiff_t>(i), block);
}

/* A fresh command line. */
HSymb new_argv_line() {
  HSymb argv;
  argv.key = ArgvKey;
  return argv;
}

/* Appends text to a line: a blank first when the line is not empty and has
 * room, then as much of the text as fits.  A required text moves shortlen
 * to the new end; afterwards the next text is required again. */
void history_line_add(HSymb &symb, const char *text) {
  const size_t room = symb.size > 0 ? symb.size - 1 : 0;
  if (!symb.line.empty() && symb.line.size() < room) symb.line += ' ';
  size_t n = strlen(text);
  if (n > room - symb.line.size()) n = room - symb.line.size();
  symb.line.append(text, n);
  if (symb.required) symb.shortlen = symb.line.size();
  symb.required = true;
}

bool needs_quotes(const char *argument) {
  if (argument[0] == Quote) return false;
  if (!argument[0]) return true;
  for (const char *p = argument; *p; p++)
    if (strlib_is_white(*p) || strchr(ToBeQuoted, *p)) return true;
  return false;
}

std::string history_line_key(unsigned long n) {
  return HistoryKeyPrefix + std::to_string(n);
}

/* Reads the value of a history line key from a header: 1 found, 0 missing,
 * -1 error with *pErrorValue set. */
typedef std::function<int(const char *key, std::string &value, int *pErrorValue)>
    HistorySource;
/* Writes one history line into a header: 0 or -1 with *pErrorValue set. */
typedef std::function<int(const char *key, const char *value, int *pErrorValue)>
    HistorySink;

/* Loads History-1, History-2, ... up to the first missing one; the command
 * line will be written under that first free key.  On failure the partly
 * loaded lines are dropped and the command line goes to History-1, so the
 * command line of this program is never lost on the way. */
bool load_history(HBlock &b, const HistorySource &source, int *pErrorValue) {
  b.lines.clear();
  b.current_key.clear();
  std::vector<HSymb> loaded;
  for (unsigned long n = 1;; n++) {
    const std::string key = history_line_key(n);
    std::string value;
    int found = source(key.c_str(), value, pErrorValue);
    if (found < 0) {
      b.current_key = DefaultHistoryLineKey;
      return false;
    }
    if (found == 0) {
      b.current_key = key;
      break;
    }
    /* Lines of earlier programs are carried on whole: cutting them here
     * would shorten them in every output header. */
    HSymb line;
    line.key = key;
    line.line = value;
    line.size = value.size() + 1;
    line.shortlen = value.size();
    loaded.push_back(line);
  }
  /* descending key order, as the lists of the library */
  std::stable_sort(loaded.begin(), loaded.end(), [](const HSymb &a, const HSymb &c) {
    return compare_history_keys(a.key.c_str(), c.key.c_str()) > 0;
  });
  b.lines = loaded;
  return true;
}

/* Writes the command line, cut after its last required argument, under the
 * current key, then every loaded history line under its own key. */
bool store_history(const HBlock &b, const HistorySink &sink, int *pErrorValue) {
  const std::string argv = b.argv.line.substr(0, b.argv.shortlen);
  if (!argv.empty() && !b.current_key.empty())
    if (sink(b.current_key.c_str(), argv.c_str(), pErrorValue) != 0) return false;
  for (const HSymb &l : b.lines)
    if (sink(l.key.c_str(), l.line.c_str(), pErrorValue) != 0) return false;
  return true;
}

void print_line(FILE *out, const HSymb &symb, int verbose) {
  fprintf(out, "    %s = \"%s\"\n", symb.key.c_str(), symb.line.c_str());
  if (verbose)
    fprintf(out, "      size = %zu, length = %zu, shortlen = %zu, required = %d\n",
            symb.size, symb.line.size(), symb.shortlen, symb.required ? 1 : 0);
}

void print_block(FILE *out, const HBlock &b, int level, int verbose) {
  fprintf(out, "  History block \"%s\" (current line key \"%s\", %zu history lines)\n",
          b.key.c_str(), b.current_key.c_str(), b.lines.size());
  if (level < 1) return;
  print_line(out, b.argv, verbose);
  for (const HSymb &l : b.lines)
    print_line(out, l, verbose);
}

/* Loads the lines of the named history block from source: 1, or 0 with
 * the error set (the block is then ready to write the command line alone). */
int load_named(const char *history_key, const HistorySource &source, const char *caller,
               int *pErrorValue, int *pstatus) {
  oxa_set_error(pErrorValue, pstatus, RoutineSucceeded);
  HBlock *b = search_history(history_key);
  if (!b) {
    oxa_set_error(pErrorValue, pstatus, CouldNotFindHeaderKey);
    return 0;
  }
  int err = RoutineSucceeded;
  bool ok = load_history(*b, source, &err);
  if (HistDebug && caller)
    printf("%s: \"%s\" %zu lines, next key \"%s\"\n", caller, history_key,
           b->lines.size(), b->current_key.c_str());
  if (!ok) {
    oxa_set_error(pErrorValue, pstatus, err);
    return 0;
  }
  return 1;
}

/* Writes the lines of the named history block to sink: 1, or 0 with the
 * error set. */
int store_named(const char *history_key, const HistorySink &sink, int *pErrorValue,
                int *pstatus) {
  oxa_set_error(pErrorValue, pstatus, RoutineSucceeded);
  const HBlock *b = search_history(history_key);
  if (!b) {
    oxa_set_error(pErrorValue, pstatus, CouldNotFindHeaderKey);
    return 0;
  }
  int err = RoutineSucceeded;
  if (!store_history(*b, sink, &err)) {
    oxa_set_error(pErrorValue, pstatus, err);
    return 0;
  }
  return 1;
}

} // namespace

int oxa_history_new(const char *history_key) {
  return oxanothrow::guard(
      [&]() -> int {
        if (!history_key) return 0;
        HBlock *b = insert_history(history_key);
        b->lines.clear();
        b->argv = new_argv_line();
        b->current_key = DefaultHistoryLineKey;
        if (HistDebug) printf("oxa_history_new: \"%s\"\n", history_key);
        return 1;
      },
      [&]() -> int { return 0; });
}

int oxa_history_argv(const char *history_key, const char *argument) {
  return oxanothrow::guard(
      [&]() -> int {
        HBlock *b = search_history(history_key);
        if (!b || !argument) return 0;
        if (needs_quotes(argument)) {
          std::string quoted;
          quoted += Quote;
          quoted += argument;
          quoted += Quote;
          history_line_add(b->argv, quoted.c_str());
        } else {
          history_line_add(b->argv, argument);
        }
        if (HistDebug)
          printf("oxa_history_argv: \"%s\" -> \"%s\"\n", history_key,
                 b->argv.line.c_str());
        return 1;
      },
      [&]() -> int { return 0; });
}

int oxa_history_skip(const char *history_key) {
  return oxanothrow::guard(
      [&]() -> int {
        HBlock *b = search_history(history_key);
        if (!b) return 0;
        b->argv.required = false;
        return 1;
      },
      [&]() -> int { return 0; });
}

int oxa_history_take(const char *history_key) {
  return oxanothrow::guard(
      [&]() -> int {
        HBlock *b = search_history(history_key);
        if (!b) return 0;
        b->argv.required = true;
        return 1;
      },
      [&]() -> int { return 0; });
}

char *oxa_history_get_argv(char *buffer, size_t buflen, const char *history_key) {
  return oxanothrow::guard(
      [&]() -> char * {
        const HBlock *b = search_history(history_key);
        if (!b || !buffer || buflen == 0) return nullptr;
        size_t n = b->argv.shortlen;
        if (n > buflen - 1) n = buflen - 1;
        memcpy(buffer, b->argv.line.data(), n);
        buffer[n] = '\0';
        return buffer;
      },
      [&]() -> char * { return nullptr; });
}

int oxa_history_copy(const char *history_key_copy, const char *history_key) {
  return oxanothrow::guard(
      [&]() -> int {
        const HBlock *src = search_history(history_key);
        if (!src || !history_key_copy) return 0;
        if (src == search_history(history_key_copy)) return 1;
        HBlock copy = *src; /* the source may move when the copy is inserted */
        HBlock *dst = insert_history(history_key_copy);
        dst->lines = copy.lines;
        dst->argv = copy.argv;
        dst->current_key = copy.current_key;
        return 1;
      },
      [&]() -> int { return 0; });
}

int oxa_history_free(const char *history_key) {
  std::vector<HBlock> &list = blocks();
  if (!history_key) {
    list.clear();
    return 1;
  }
  for (size_t i = 0; i < list.size(); i++) {
    if (compare_history_keys(list[i].key.c_str(), history_key) == 0) {
      list.erase(list.begin() + static_cast<std::ptrdiff_t>(i));
      return 1;
    }
  }
  return 0;
}

int oxa_history_print(FILE *out, const char *history_key, int level, int verbose) {
  return oxanothrow::guard(
      [&]() -> int {
        if (!out) return 0;
        if (history_key) {
          const HBlock *b = search_history(history_key);
          if (!b) return 0;
          print_block(out, *b, level, verbose);
          return 1;
        }
        for (const HBlock &b : blocks())
          print_block(out, b, level, verbose);
        return 1;
      },
      [&]() -> int { return 0; });
}

void hist_debug(int debug) {
  HistDebug = debug;
}

int oxa_read_header_history(int stream, long DataNumber, long DataChain,
                            const char *history_key, int *pErrorValue, int *pstatus) {
  return oxanothrow::guard(
      [&]() -> int {
        auto source = [&](const char *key, std::string &value, int *perr) {
          const char *text = nullptr;
          int err = RoutineSucceeded, status = status_success;
          int found = oxa_read_header_string(stream, DataNumber, DataChain, key, &text,
                                             &err, &status);
          if (found && status == status_success) {
            value = text ? text : "";
            return 1;
          }
          if (!found && err == CouldNotFindSymbol) return 0;
          *perr = err != RoutineSucceeded ? err : ReadDataError;
          return -1;
        };
        return load_named(history_key, source, "oxa_read_header_history", pErrorValue,
                          pstatus);
      },
      out_of_memory(pErrorValue, pstatus, 1));
}

int oxa_write_header_history(int stream, long DataNumber, long DataChain,
                             const char *history_key, int *pErrorValue, int *pstatus) {
  return oxanothrow::guard(
      [&]() -> int {
        auto sink = [&](const char *key, const char *value, int *perr) {
          int err = RoutineSucceeded, status = status_success;
          if (oxa_write_header_string(stream, DataNumber, DataChain, key, value, &err,
                                      &status) &&
              status == status_success)
            return 0;
          *perr = err != RoutineSucceeded ? err : WriteDataError;
          return -1;
        };
        return store_named(history_key, sink, pErrorValue, pstatus);
      },
      out_of_memory(pErrorValue, pstatus, 0));
}

int oxa_history_read_header(const char *header_key, const char *history_key,
                            int *pErrorValue, int *pstatus) {
  return oxanothrow::guard(
      [&]() -> int {
        auto source = [&](const char *key, std::string &value, int *perr) {
          const char *text = nullptr;
          int err = RoutineSucceeded, status = status_success;
          int found = oxa_search_header_element(header_key, key, &text, &err, &status);
          if (status != status_success) {
            *perr = err != RoutineSucceeded ? err : CouldNotFindHeaderKey;
            return -1;
          }
          if (!found) return 0;
          value = text ? text : "";
          return 1;
        };
        return load_named(history_key, source, nullptr, pErrorValue, pstatus);
      },
      out_of_memory(pErrorValue, pstatus, 0));
}

int oxa_history_write_header(const char *header_key, const char *history_key,
                             int *pErrorValue, int *pstatus) {
  return oxanothrow::guard(
      [&]() -> int {
        auto sink = [&](const char *key, const char *value, int *perr) {
          int err = RoutineSucceeded, status = status_success;
          if (oxa_add_header_element(header_key, key, value, &err, &status) &&
              status == status_success)
            return 0;
          *perr = err != RoutineSucceeded ? err : CouldNotInsertElement;
          return -1;
        };
        return store_named(history_key, sink, pErrorValue, pstatus);
      },
      out_of_memory(pErrorValue, pstatus, 0));
}
