/*
 * nexus_values.cpp: libFuzzer target for the readers of header values of
 * oxa2nexus: numbers, UTF-8 texts and HDF5 link names.  Whatever the text,
 * a number it accepts is finite (and a whole number the same as a double),
 * the UTF-8 form is valid UTF-8 without NUL bytes, leaves valid text as it
 * is and does not change when made again, and a link name is a valid name
 * of one link.
 * SPDX-License-Identifier: MIT
 */
#include "tools/nexus_values.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

bool valid_utf8(const std::string &s) {
  for (size_t i = 0; i < s.size();) {
    size_t n = nexusvalues::utf8_sequence(s, i);
    if (n == 0 || s[i] == '\0') return false;
    i += n;
  }
  return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  std::string text(reinterpret_cast<const char *>(data), size);

  double value = 0;
  bool integer = false;
  long long whole = 0;
  if (nexusvalues::read_number(text, &value, &integer, &whole)) {
    if (!std::isfinite(value)) std::abort();
    if (integer && static_cast<double>(whole) != value) std::abort();
  }

  std::string u = nexusvalues::utf8(text);
  if (!valid_utf8(u)) std::abort();
  if (nexusvalues::utf8(u) != u) std::abort();
  if (valid_utf8(text) && u != text) std::abort();

  std::string name = nexusvalues::link_name(text);
  if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos ||
      !valid_utf8(name))
    std::abort();
  return 0;
}
