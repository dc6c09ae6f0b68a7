// bsl_byteorder.cpp: libFuzzer target: arbitrary bytes as the frames of a
// BSL data set (its first three bytes choose the dimensions and the frame
// count, the data file may be shorter than they need), whose byte order is
// then judged from the set and from the bytes themselves.
// SPDX-License-Identifier: MIT
#include "oxapack/bslorder.h"

#include "oxapack/bslio.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static const std::string dir = "/tmp/fuzz_bsl_byteorder_" + std::to_string(getpid());
  static const std::string header = dir + "00.BSL", memory = dir + "01.BSL";
  if (size < 3) return 0;
  const unsigned dim_1 = 1 + data[0] % 64, dim_2 = 1 + data[1] % 64,
                 frames = 1 + data[2] % 4;
  FILE *fp = fopen(header.c_str(), "wb");
  if (!fp) return 0;
  /* memory 1 the bytes, memory 2 a file that is not there */
  const std::string name = memory.substr(memory.rfind('/') + 1);
  fprintf(fp,
          "title\nsubtitle\n%8u%8u%8u       0       0       0       0       0       0"
          "       0\n%s\n       1       1       1       0       0       0       0       "
          "0       0       0\nnothere.BSL\n",
          dim_1, dim_2, frames, name.c_str());
  fclose(fp);
  fp = fopen(memory.c_str(), "wb");
  if (!fp) return 0;
  fwrite(data + 3, 1, size - 3, fp);
  fclose(fp);

  BslOrderEvidence seen{};
  bsl_detect_byteorder(header.c_str(), &seen);
  BslOrderEvidence direct{};
  bsl_order_evidence(data + 3, (size - 3) / 4, &direct);
  bsl_order_of(&direct);
  char message[256];
  bsl_error_message(message, sizeof message);
  return 0;
}
