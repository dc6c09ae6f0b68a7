/*
 * oxainfo.cpp: lists the blocks of OXA data files and BSL data sets, one
 * line per block, or the header keys of chosen images.
 * SPDX-License-Identifier: MIT
 */
#include "tools/toolblocks.h"
#include "tools/toolcli.h"

#include "oxapack/oxaio.h"
#include "vornpack/VornError.h"

#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

using toolblocks::Block;
using toolblocks::list_blocks;
using toolcli::BslOrderSource;

const char *const kTool = "oxainfo";
const char *const kVersion = "oxainfo V1.00";
const char *const kSynopsis = "oxainfo [options] FILE...";
const char *const kAbout =
    "Lists the blocks of OXA data files and BSL data sets, one line per block:\n"
    "image, chain, dimensions, data type, byte order, compression, header size\n"
    "and binary size in bytes; or, with -k or -K, the header keys of images;\n"
    "or, with -d, their first pixel values.";

enum OptionId {
  OptTab,
  OptKeys,
  OptKey,
  OptData,
  OptImages,
  OptChains,
  OptByteOrder,
  OptHelp,
  OptVersion
};

const toolcli::Option kOptions[] = {
    {OptTab, 't', "tab", nullptr, "tab-separated lines, the file name first"},
    {OptKeys, 'k', "keys", nullptr, "list the header keys of the images, in key order"},
    {OptKey, 'K', "key", "KEY", "list only this key (repeatable; implies -k)"},
    {OptData, 'd', "data", "N",
     "print the first N values of the first N rows of the images"},
    {OptImages, 'i', "images", "LIST", "only these images: 1,3,5-9 (default all)"},
    {OptChains, 'c', "chains", "LIST",
     "only these chains: 1 data, -1 errors (default all)"},
    {OptByteOrder, 'b', "bsl-byte-order", "N",
     "byte order of BSL data: 1 low, 2 high byte first (default: the one the data "
     "show, else 2)"},
    {OptHelp, 'h', "help", nullptr, "print this help and exit"},
    {OptVersion, 0, "version", nullptr, "print the version and exit"},
};
const size_t kOptionCount = sizeof kOptions / sizeof kOptions[0];

/* Name of the header list that holds the keys of one image. */
const char *const kHeaderList = "oxainfo";

struct Settings {
  bool tab = false;
  bool keys = false;
  std::vector<std::string> named_keys;
  std::vector<std::pair<long, long>> images, chains;
  bool selected = false;   /* -i or -c given */
  long corner = 0;         /* -d: values printed per row and rows */
  long bsl_byte_order = 0; /* -b: 1 or 2; 0 lets the data decide */
};

/* Text of a value on one line: backslash, TAB, CR, LF and other control
 * characters are written as escapes. */
std::string escape(const char *text) {
  std::string out;
  for (const char *p = text; *p; ++p) {
    unsigned char c = static_cast<unsigned char>(*p);
    switch (c) {
    case '\\':
      out += "\\\\";
      break;
    case '\t':
      out += "\\t";
      break;
    case '\n':
      out += "\\n";
      break;
    case '\r':
      out += "\\r";
      break;
    default:
      if (c < 0x20 || c == 0x7f) {
        char hex[8];
        std::snprintf(hex, sizeof hex, "\\x%02x", c);
        out += hex;
      } else {
        out += static_cast<char>(c);
      }
    }
  }
  return out;
}

/* The name of a format code, or the value as written when the library
 * does not know it. */
std::string format_text(int code, const char *(*name)(int), const std::string &written) {
  return code ? name(code) : escape(written.c_str());
}

/* Dimensions of a block as "D1xD2..." ("-" for none). */
std::string dimensions(const Block &b) {
  if (b.dim.empty()) return "-";
  std::string text;
  for (size_t i = 0; i < b.dim.size(); ++i) {
    if (i > 0) text += 'x';
    text += std::to_string(b.dim[i]);
  }
  return text;
}

/* The heading of a file's block lines: its name and, for a BSL data set,
 * the byte order its order column shows and how it was chosen. */
void print_block_heading(const Settings &s, const char *file, BslOrderSource source,
                         int order) {
  if (s.tab) return;
  if (source == BslOrderSource::NotBsl)
    std::printf("%s\n", file);
  else
    std::printf("%s: BSL data set, byte order %s %s\n", file, oxa_byteorder2string(order),
                bsl_order_source_text(source));
  std::printf("%7s %6s  %-14s %-15s %-14s %-15s %9s %11s\n", "image", "chain",
              "dimensions", "type", "order", "compression", "header", "binary");
}

void print_block(const Settings &s, const char *file, const Block &b) {
  std::string number =
      b.addressable ? std::to_string(b.number) : escape(b.block_key.c_str());
  std::string chain =
      b.addressable ? std::to_string(b.chain) : escape(b.chain_key.c_str());
  std::string dim = "-", type = "-", order = "-", compression = "-";
  const uint64_t binary = b.binary_len;
  if (b.addressable) {
    dim = dimensions(b);
    type = format_text(b.type, oxa_datatype2string, b.type_name);
    order = format_text(b.order, oxa_byteorder2string, b.order_name);
    compression = format_text(b.compression, oxa_compression2string, b.compression_name);
  }
  if (s.tab)
    std::printf("%s\t%s\t%s\t%s\t%s\t%s\t%s\t%" PRIu64 "\t%" PRIu64 "\n",
                escape(file).c_str(), number.c_str(), chain.c_str(), dim.c_str(),
                type.c_str(), order.c_str(), compression.c_str(), b.header_len, binary);
  else
    std::printf("%7s %6s  %-14s %-15s %-14s %-15s %9" PRIu64 " %11" PRIu64 "\n",
                number.c_str(), chain.c_str(), dim.c_str(), type.c_str(), order.c_str(),
                compression.c_str(), b.header_len, binary);
}

void print_key(const Settings &s, const char *file, const Block &b, const char *key,
               const char *value) {
  if (s.tab)
    std::printf("%s\t%ld\t%ld\t%s\t%s\n", escape(file).c_str(), b.number, b.chain,
                escape(key).c_str(), escape(value).c_str());
  else
    std::printf("  %s = %s\n", escape(key).c_str(), escape(value).c_str());
}

/* The keys of one image: all of them in key order, or the named ones in
 * the order given (a key the image lacks is left out).  Returns the status. */
int print_keys(const Settings &s, const char *file, int stream, const Block &b) {
  std::string where = std::string(file) + ", image " + std::to_string(b.number) +
                      ", chain " + std::to_string(b.chain);
  if (!s.tab) std::printf("%s image %ld chain %ld\n", file, b.number, b.chain);
  int err = 0, status = 0;
  if (!s.named_keys.empty()) {
    for (const std::string &key : s.named_keys) {
      const char *value = nullptr;
      int found = oxa_read_header_string(stream, b.number, b.chain, key.c_str(), &value,
                                         &err, &status);
      if (found && status == 0 && value)
        print_key(s, file, b, key.c_str(), value);
      else if (err != CouldNotFindSymbol)
        return toolcli::report_data(kTool, "oxa_read_header_string", where + ", " + key,
                                    err);
    }
    return Success;
  }
  if (!oxa_new_header(kHeaderList))
    return toolcli::report(kTool, "oxa_new_header", where + ": out of memory",
                           NotEnoughMemoryAvailable);
  oxa_read_header(stream, b.number, b.chain, kHeaderList, &err, &status);
  if (status != 0) return toolcli::report_data(kTool, "oxa_read_header", where, err);
  const char *key = nullptr, *value = nullptr;
  oxa_first_header_element(kHeaderList, &key, &value, &err, &status);
  while (status == 0 && key) {
    print_key(s, file, b, key, value ? value : "");
    oxa_next_header_element(kHeaderList, &key, &value, &err, &status);
  }
  oxa_free_header(kHeaderList);
  return Success;
}

/* The corner of an image at its first pixel: up to s.corner values of each
 * of its first s.corner rows, read as float, one row a line (tab-separated
 * with -t, the file, image, chain and row first).  Returns the status. */
int print_values(const Settings &s, const char *file, int stream, const Block &b) {
  std::string where = std::string(file) + ", image " + std::to_string(b.number) +
                      ", chain " + std::to_string(b.chain);
  long *dim = nullptr;
  void *data = nullptr;
  size_t size = 0;
  int err = 0, status = 0;
  if (!oxa_read_data(stream, b.number, b.chain, &dim, &size, &data, MFloat, &err,
                     &status) ||
      status != 0)
    return toolcli::report_data(kTool, "oxa_read_data", where, err);
  /* the read handed out both arrays */
  std::unique_ptr<void, void (*)(void *)> own_data(data, std::free);
  std::unique_ptr<void, void (*)(void *)> own_dim(dim, std::free);
  const float *v = static_cast<const float *>(data);
  long d1 = dim[0] >= 1 ? dim[1] : 0, d2 = dim[0] >= 2 ? dim[2] : 1;
  if (!s.tab)
    std::printf("%s image %ld chain %ld (%ld x %ld)\n", file, b.number, b.chain, d1, d2);
  for (long i_2 = 0; i_2 < d2 && i_2 < s.corner; i_2++) {
    if (s.tab)
      std::printf("%s\t%ld\t%ld\t%ld", file, b.number, b.chain, i_2);
    else
      std::printf("  row %ld:", i_2);
    for (long i_1 = 0; i_1 < d1 && i_1 < s.corner; i_1++)
      std::printf(s.tab ? "\t%.9g" : " %.9g", v[i_1 + i_2 * d1]);
    std::printf("\n");
  }
  return Success;
}

/* Lists one file.  Returns its status (a report is printed on failure). */
int list_file(const Settings &s, const char *file) {
  int order = 0;
  const BslOrderSource source = toolcli::choose_bsl_order(file, s.bsl_byte_order, &order);
  int err = 0, status = 0;
  int stream = oxa_open_data_file(file, "read", &err, &status);
  if (status != 0 || stream < 0)
    return toolcli::report_data(kTool, "oxa_open_data_file", file, err);

  std::vector<Block> blocks;
  int result = Success;
  if (!list_blocks(stream, &blocks)) {
    result = toolcli::report(kTool, "oxa_list_blocks",
                             std::string(file) + ": cannot list blocks", Failed);
  } else {
    std::vector<const Block *> chosen;
    for (const Block &b : blocks)
      if (!s.selected || (b.addressable && toolcli::in_ranges(s.images, b.number) &&
                          toolcli::in_ranges(s.chains, b.chain)))
        chosen.push_back(&b);
    if (s.selected && chosen.empty()) {
      result = toolcli::report_data(kTool, "select",
                                    std::string(file) + ": no block matches -i/-c",
                                    CouldNotFindHeader);
    } else if (s.corner > 0) {
      for (const Block *b : chosen) {
        if (!b->addressable) continue;
        result = print_values(s, file, stream, *b);
        if (result != Success) break;
      }
    } else if (s.keys) {
      for (const Block *b : chosen) {
        if (!b->addressable) continue;
        result = print_keys(s, file, stream, *b);
        if (result != Success) break;
      }
    } else {
      print_block_heading(s, file, source, order);
      for (const Block *b : chosen)
        print_block(s, file, *b);
    }
  }
  oxa_close_data_file(stream, &err, &status);
  return result;
}

/* Reads the options; returns Success, StoppedAfterHelp or a failure. */
int read_settings(int argc, char **argv, Settings *s, std::vector<std::string> *files) {
  std::vector<toolcli::Given> given;
  int status = toolcli::parse(kTool, argc, argv, kOptions, kOptionCount, &given, files);
  if (status != Success) return status;
  for (const toolcli::Given &g : given) {
    switch (g.id) {
    case OptTab:
      s->tab = true;
      break;
    case OptKeys:
      s->keys = true;
      break;
    case OptKey:
      s->keys = true;
      s->named_keys.push_back(g.value);
      break;
    case OptData:
      status = toolcli::read_long(g.value, &s->corner);
      if (status == Success && s->corner < 1) status = OutOfRange;
      if (status != Success)
        return toolcli::report(kTool, "options",
                               "-d: '" + g.value + "' is not a count of at least 1",
                               status);
      break;
    case OptImages:
    case OptChains:
      if (!toolcli::read_ranges(g.value, g.id == OptImages ? &s->images : &s->chains))
        return toolcli::report(kTool, "options",
                               std::string(g.id == OptImages ? "-i" : "-c") +
                                   ": bad list '" + g.value +
                                   "' (numbers and ranges: 1,3-5)",
                               ScanError);
      s->selected = true;
      break;
    case OptByteOrder:
      status = toolcli::read_byte_order(g.value, &s->bsl_byte_order);
      if (status != Success)
        return toolcli::report(kTool, "options",
                               "-b: byte order '" + g.value + "' is not 1 or 2", status);
      break;
    case OptHelp:
      toolcli::print_usage(stdout, kSynopsis, kAbout, kOptions, kOptionCount);
      return StoppedAfterHelp;
    case OptVersion:
      toolcli::print_version(kVersion);
      return StoppedAfterHelp;
    }
  }
  if (files->empty())
    return toolcli::report(kTool, "options",
                           std::string("missing FILE\nusage: ") + kSynopsis, ScanEmpty);
  return Success;
}

} // namespace

int main(int argc, char **argv) {
  Settings settings;
  std::vector<std::string> files;
  int status = read_settings(argc, argv, &settings, &files);
  if (status == StoppedAfterHelp) return Success;
  if (status != Success) return status;

  int first_failure = Success;
  for (const std::string &file : files) {
    int s = list_file(settings, file.c_str());
    if (s != Success && first_failure == Success) first_failure = s;
  }
  std::fflush(stdout);
  oxa_free_all();
  return first_failure;
}
