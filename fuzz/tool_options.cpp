/*
 * tool_options.cpp: libFuzzer target for the value readers of the oxainfo
 * and oxa2png options: lists of numbers and ranges, integer and float
 * expressions.  Whatever the text, a reader ends with an answer, and every
 * range it accepts has its first number not above its last.
 * SPDX-License-Identifier: MIT
 */
#include "tools/toolcli.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  std::string text(reinterpret_cast<const char *>(data), size);
  text = text.substr(0, text.find('\0'));

  std::vector<std::pair<long, long>> ranges;
  if (toolcli::read_ranges(text, &ranges)) {
    for (const auto &r : ranges) {
      if (r.first > r.second) std::abort();
      if (!toolcli::in_ranges(ranges, r.first) || !toolcli::in_ranges(ranges, r.second))
        std::abort();
    }
  }
  long l = 0;
  toolcli::read_long(text, &l);
  double d = 0;
  toolcli::read_double(text, &d);
  return 0;
}
