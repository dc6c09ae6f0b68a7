/*
 * toolblocks.h: the data blocks of an open file as the tools see them
 * (header only): every block of the library's index with its chain key,
 * block key, chain and image number and section lengths.
 * SPDX-License-Identifier: MIT
 */
#ifndef TOOLS_TOOLBLOCKS_H
#define TOOLS_TOOLBLOCKS_H

#include "oxapack/oxaio.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace toolblocks {

/* Format of oxa_dump that lists every block with its section lengths. */
const int kDumpPositions = 10000;

/* One data block of an open file, as the library's index holds it. */
struct Block {
  std::string chain_key, block_key;
  bool addressable = false; /* chain and number are known */
  long chain = 0, number = 0;
  uint64_t header_len = 0, binary_len = 0;
};

inline bool parse_long(const std::string &text, long *value) {
  char *end;
  errno = 0;
  long v = std::strtol(text.c_str(), &end, 10);
  if (text.empty() || *end != '\0' || errno != 0) return false;
  *value = v;
  return true;
}

/* Chain number of a chain key: an OXA_DataKey-n of the general block names
 * chain n; otherwise the default keys "Image.Psd" (1), "Image.Error" (-1),
 * "Image.Psd.n" (n) and "Image.Error.n" (-n). */
inline bool chain_number(const std::string &key, const std::map<std::string, long> &named,
                         long *chain) {
  auto it = named.find(key);
  if (it != named.end()) {
    *chain = it->second;
    return true;
  }
  static const struct {
    const char *prefix;
    long sign;
  } kDefaults[] = {{"Image.Psd", 1}, {"Image.Error", -1}};
  for (const auto &d : kDefaults) {
    std::string prefix = d.prefix;
    if (key.compare(0, prefix.size(), prefix) != 0) continue;
    std::string rest = key.substr(prefix.size());
    long n = 1;
    if (!rest.empty() && (rest[0] != '.' || !parse_long(rest.substr(1), &n) || n < 2))
      continue;
    long number = d.sign * n;
    /* chain n renamed by the general block is not this key */
    for (const auto &kv : named)
      if (kv.second == number) return false;
    *chain = number;
    return true;
  }
  return false;
}

/* Chain keys that the general block assigns with OXA_DataKey-n. */
inline std::map<std::string, long> named_chains(int stream) {
  std::map<std::string, long> named;
  for (long n = 1; n <= oxa_maxdatachains(); ++n) {
    char key[32], value[256];
    std::snprintf(key, sizeof key, "OXA_DataKey-%ld", n);
    int err = 0, status = 0;
    if (oxa_read_header_line(stream, 0, 0, key, value, &err, &status) && status == 0)
      named[value] = n;
  }
  return named;
}

/* The data blocks of an open file in the order of the library's index
 * (chains, then block numbers), from the library's listing of positions. */
inline bool list_blocks(int stream, std::vector<Block> *blocks) {
  char *text = nullptr;
  size_t size = 0;
  FILE *out = open_memstream(&text, &size);
  if (!out) return false;
  int ok = oxa_dump(out, stream, kDumpPositions, nullptr, nullptr, nullptr);
  if (std::fclose(out) != 0) ok = 0;
  if (!ok) {
    std::free(text);
    return false;
  }
  std::map<std::string, long> named = named_chains(stream);
  std::string chain_key;
  const char *line = text;
  while (line && *line) {
    const char *eol = std::strchr(line, '\n');
    std::string l(line, eol ? static_cast<size_t>(eol - line) : std::strlen(line));
    line = eol ? eol + 1 : nullptr;
    if (!l.empty() && l.back() == '\r') l.pop_back();
    unsigned long long length;
    if (l.rfind("chain = ", 0) == 0) {
      chain_key = l.substr(8);
    } else if (l.rfind("  block = ", 0) == 0) {
      Block b;
      b.chain_key = chain_key;
      b.block_key = l.substr(10);
      b.addressable =
          chain_number(chain_key, named, &b.chain) && parse_long(b.block_key, &b.number);
      blocks->push_back(b);
    } else if (!blocks->empty() &&
               std::sscanf(l.c_str(), " HeaderBlockPos = %*u (%*[^)]), Length = %llu",
                           &length) == 1) {
      blocks->back().header_len = length;
    } else if (!blocks->empty() &&
               std::sscanf(l.c_str(), " BinaryBlockPos = %*u (%*[^)]), Length = %llu",
                           &length) == 1) {
      blocks->back().binary_len = length;
    }
  }
  std::free(text);
  return true;
}

} // namespace toolblocks

#endif /* TOOLS_TOOLBLOCKS_H */
