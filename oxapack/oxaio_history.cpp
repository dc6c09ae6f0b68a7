/*
 * oxaio_history.cpp: history blocks of the data library: the command line
 * of the running program and the history lines of an input header, as
 * written into output headers under History-1, History-2, ...
 */
#include "oxapack/oxaio.h"

#include "oxapack/strlib.h"

#include <cctype>
#include <cstring>
#include <string>
#include <vector>

namespace {

/* Capacity of the command line: 2048 characters and the terminator. */
const size_t MaxHistoryLineSize = 2049;
/* Key of the line that collects the command line. */
const char *const ArgvKey = "_argv_key";
const char *const DefaultHistoryLineKey = "History-1";
/* Characters that make an argument be written in double quotes. */
const char *const ToBeQuoted = "()[]{}*";
const char Quote = '"';
/* Characters of a key that take part in a comparison. */
const size_t MaxKeyCompareLen = 64;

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

/* Orders keys like header keys: the first MaxKeyCompareLen characters, of
 * them only printing non-space characters, in upper case. */
std::string key_text(const char *key) {
  std::string text;
  for (size_t i = 0; key[i] && i < MaxKeyCompareLen; i++) {
    unsigned char c = static_cast<unsigned char>(key[i]);
    if (isgraph(c)) text += static_cast<char>(toupper(c));
  }
  return text;
}

int compare_history_keys(const char *key1, const char *key2) {
  return key_text(key1).compare(key_text(key2));
}

HBlock *search_block(const char *history_key) {
  if (!history_key) return nullptr;
  for (HBlock &b : blocks())
    if (compare_history_keys(b.key.c_str(), history_key) == 0) return &b;
  return nullptr;
}

/* Finds or creates a block at its place in descending key order. */
HBlock *insert_block(const char *history_key) {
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

void print_line(FILE *out, const HSymb &symb, int verbose) {
  fprintf(out, "    %s = \"%s\"\n", symb.key.c_str(), symb.line.c_str());
  if (verbose)
    fprintf(out, "      size = %zu, length = %zu, shortlen = %zu, required = %d\n", symb.size,
            symb.line.size(), symb.shortlen, symb.required ? 1 : 0);
}

void print_block(FILE *out, const HBlock &b, int level, int verbose) {
  fprintf(out, "  History block \"%s\" (current line key \"%s\", %zu history lines)\n",
          b.key.c_str(), b.current_key.c_str(), b.lines.size());
  if (level < 1) return;
  print_line(out, b.argv, verbose);
  for (const HSymb &l : b.lines) print_line(out, l, verbose);
}

} // namespace

int oxa_history_new(const char *history_key) {
  if (!history_key) return 0;
  HBlock *b = insert_block(history_key);
  b->lines.clear();
  b->argv = new_argv_line();
  b->current_key = DefaultHistoryLineKey;
  if (HistDebug) printf("oxa_history_new: \"%s\"\n", history_key);
  return 1;
}

int oxa_history_argv(const char *history_key, const char *argument) {
  HBlock *b = search_block(history_key);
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
  if (HistDebug) printf("oxa_history_argv: \"%s\" -> \"%s\"\n", history_key, b->argv.line.c_str());
  return 1;
}

int oxa_history_skip(const char *history_key) {
  HBlock *b = search_block(history_key);
  if (!b) return 0;
  b->argv.required = false;
  return 1;
}

int oxa_history_take(const char *history_key) {
  HBlock *b = search_block(history_key);
  if (!b) return 0;
  b->argv.required = true;
  return 1;
}

char *oxa_history_get_argv(char *buffer, size_t buflen, const char *history_key) {
  const HBlock *b = search_block(history_key);
  if (!b || !buffer || buflen == 0) return nullptr;
  size_t n = b->argv.shortlen;
  if (n > buflen - 1) n = buflen - 1;
  memcpy(buffer, b->argv.line.data(), n);
  buffer[n] = '\0';
  return buffer;
}

int oxa_history_copy(const char *history_key_copy, const char *history_key) {
  const HBlock *src = search_block(history_key);
  if (!src || !history_key_copy) return 0;
  if (src == search_block(history_key_copy)) return 1;
  HBlock copy = *src; /* the source may move when the copy is inserted */
  HBlock *dst = insert_block(history_key_copy);
  dst->lines = copy.lines;
  dst->argv = copy.argv;
  dst->current_key = copy.current_key;
  return 1;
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
  if (!out) return 0;
  if (history_key) {
    const HBlock *b = search_block(history_key);
    if (!b) return 0;
    print_block(out, *b, level, verbose);
    return 1;
  }
  for (const HBlock &b : blocks()) print_block(out, b, level, verbose);
  return 1;
}

void hist_debug(int debug) { HistDebug = debug; }
