/*
 * oxaio_test_util.h: helpers of the oxaio tests: scratch files, whole-file
 * reads, and an independent builder of the header bytes the writer must
 * produce (built from the layout rules, not with the library's writer).
 * SPDX-License-Identifier: MIT
 */
#ifndef TESTS_OXAPACK_OXAIO_TEST_UTIL_H
#define TESTS_OXAPACK_OXAIO_TEST_UTIL_H

#include "oxapack/oxaio.h"
#include "tests/test_util.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

namespace oxatest {

/* A fresh scratch directory per test, removed afterwards; the data
 * library lets go of its files first. */
class ScratchDir : public testutil::ScratchDir {
public:
  ~ScratchDir() { oxa_free_data_file(); }
};

using testutil::read_file;

inline void write_file(const std::string &name, const std::string &bytes) {
  std::ofstream out(name, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

using Lines = std::vector<std::pair<std::string, std::string>>;

/* Header section of exactly textlen bytes: start, "key = value ;" lines,
 * padding cut from endless 78-space lines (never ending in a line break),
 * end marker. */
inline std::string header_bytes(const Lines &lines, size_t textlen) {
  std::string h = "{\r\n";
  for (const auto &kv : lines)
    h += kv.first + " = " + kv.second + " ;\r\n";
  const std::string end = "\r\n}\n";
  size_t padlen = textlen - h.size() - end.size();
  std::string pattern = std::string(78, ' ') + "\r\n";
  std::string pad;
  while (pad.size() < padlen)
    pad += pattern;
  pad.resize(padlen);
  for (size_t i = pad.size(); i > 0 && (pad[i - 1] == '\r' || pad[i - 1] == '\n'); --i)
    pad[i - 1] = ' ';
  return h + pad + end;
}

/* HeaderID value of a sequence number. */
inline std::string header_id(unsigned n) {
  char b[32];
  snprintf(b, sizeof b, "EH:%06u:000000:000000", n);
  return b;
}

/* The general block the library writes, with default settings, in front of
 * a file of one block. */
inline std::string one_block_general_header() {
  return header_bytes({{"OXA_DataFormatVersion", "2.40"},
                       {"OXA_DataBlocks", "1           "},
                       {"OXA_BlockBoundary", "512"},
                       {"OXA_HeaderSize", "8192"},
                       {"OXA_DataKey-1", "Image.Psd"},
                       {"HeaderID", header_id(1)},
                       {"Size", "0"}},
                      8192);
}

/* Everything a test needs to call the library with error checks. */
struct Status {
  int err = -99;
  int st = -99;
};

} // namespace oxatest

#endif
