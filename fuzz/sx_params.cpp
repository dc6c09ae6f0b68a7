// sx_params.cpp: libFuzzer target for the detector geometry reader and the
// transformation between orientations: the input's lines are the texts of
// a record, its first byte picks the orientation to turn the record and a
// small array to; turning back must give the array again.
// SPDX-License-Identifier: MIT
#include "oxapack/sx.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace {

/* Largest array dimension worth reordering here. */
const long kMaxDim = 64;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 1) return 0;
  long ori = static_cast<long>(data[0] % 40) - 20; /* valid and invalid numbers */
  std::string text(reinterpret_cast<const char *>(data + 1), size - 1);
  std::vector<std::string> lines;
  size_t start = 0;
  while (start <= text.size() && lines.size() < 32) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  std::vector<const char *> argv;
  for (const std::string &line : lines)
    argv.push_back(line.c_str());
  argv.push_back(nullptr);

  int err = 0;
  SXParams params;
  if (!sx_rd_params(&params, argv.data(), &err)) return 0;
  char message[64];
  if (!sx_errval2str(message, sizeof message, err)) __builtin_trap();

  long dim1 = params.dim1.V, dim2 = params.dim2.V;
  if (dim1 < 1 || dim2 < 1 || dim1 > kMaxDim || dim2 > kMaxDim) {
    sx_tf_params(&params, &params, ori, 1, &err);
    return 0;
  }
  long n = dim1 * dim2;
  std::vector<float> image(static_cast<size_t>(n));
  for (long i = 0; i < n; i++)
    image[static_cast<size_t>(i)] = static_cast<float>(i);
  std::vector<float> work = image;
  SXParams turned;
  if (sx_tf_img(&turned, work.data(), nullptr, n, &params, work.data(), nullptr,
                sizeof(float), ori, 1, &err))
    return 0;
  if (turned.dim1.V * turned.dim2.V != n) __builtin_trap();
  long back_ori = params.ori.V == 0 ? 1 : params.ori.V;
  if (sx_tf_img(&turned, work.data(), nullptr, n, &turned, work.data(), nullptr,
                sizeof(float), back_ori, 1, &err))
    return 0;
  if (work != image) __builtin_trap();
  return 0;
}
