// numio_expr.cpp: libFuzzer target for the expression readers of numio:
// the floating-point and integer languages, compiled programs, values
// written in a unit read from a header, and the framework's readers.
// SPDX-License-Identifier: MIT
#include "oxapack/numio.h"
#include "vornpack/VornExpression.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  std::string text(reinterpret_cast<const char *>(data), size); // terminated copy
  const char *tail = nullptr;
  int err = 0;
  num_str2double(text.c_str(), &tail, &err);
  if (tail < text.c_str() || tail > text.c_str() + text.size()) __builtin_trap();
  num_str2long(text.c_str(), &tail, &err);
  if (tail < text.c_str() || tail > text.c_str() + text.size()) __builtin_trap();
  NumProg *p = num_str2prog("fuzz", text.c_str(), &tail, &err, 2, "x", "y");
  if (p) {
    num_runprog(p, &err, 1.5, -2.0);
    num_runprog(p, &err, 0.0, 0.0);
    num_rmprog(p, &err);
  }
  char buf[65];
  if (num_double2str(buf, sizeof buf, 0.125, text.c_str(), 7, &err) &&
      std::strlen(buf) >= sizeof buf)
    __builtin_trap();
  int status = 0;
  doubleexpr(text.c_str(), &status);
  longexpr(text.c_str(), &status);
  return 0;
}
