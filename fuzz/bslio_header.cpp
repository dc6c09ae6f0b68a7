// bslio_header.cpp: libFuzzer target: arbitrary bytes parsed as a BSL
// header file, then every memory and its first and last frame looked up.
// SPDX-License-Identifier: MIT
#include "oxapack/bslio.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static const std::string name =
      "/tmp/fuzz_bslio_header_" + std::to_string(getpid()) + ".hdr";
  FILE *fp = fopen(name.c_str(), "wb");
  if (!fp) return 0;
  fwrite(data, 1, size, fp);
  fclose(fp);
  int stream = open_bsl_file(name.c_str(), "read");
  if (stream >= 0) {
    const char *first = nullptr, *second = nullptr;
    read_bsl_file_headers(stream, &first, &second);
    long lo = 0, hi = -1;
    bsl_memory_range(stream, &lo, &hi);
    for (long m = lo; m <= hi; ++m) {
      long fmin = 0, fmax = -1;
      if (bsl_frame_range(stream, m, &fmin, &fmax) != 0) continue;
      read_bsl_data_spec(stream, m, fmin);
      read_bsl_data_spec(stream, m, fmax);
      read_bsl_data_spec(stream, m, fmax + 1);
    }
    close_bsl_file(stream);
  }
  char message[256];
  bsl_error_message(message, sizeof message);
  return 0;
}
