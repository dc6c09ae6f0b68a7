// oxaio_data.cpp (fuzz): reading binary data of arbitrary bytes: (1) a
// stored or compressed section with arbitrary dimensions, data type, byte
// order, raster configuration and value offset, converted to float and
// double; (2) the bytes opened as an OXA file, the data of every block
// read as float, as double and in raw form.
// SPDX-License-Identifier: MIT
#include "oxapack/oxaio.h"
#include "oxapack/oxaio_data_int.h"
#include "oxapack/oxaio_int.h"

#include <string>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

using namespace oxaio;

namespace {

// The first bytes of an input describe the section, the rest is its
// content: compression, data type, byte order, raster, offset, N, dims.
struct Reader {
  const uint8_t *p;
  size_t n;
  uint8_t byte() {
    if (!n) return 0;
    n--;
    return *p++;
  }
  int32_t i32() {
    uint32_t v = 0;
    for (int k = 0; k < 4; k++)
      v = v << 8 | byte();
    return static_cast<int32_t>(v);
  }
};

/* Chain number of a chain key, from the usual ones. */
bool chain_number(DFile *file, const std::string &key, long *number) {
  for (long n : {1L, -1L, 0L, 2L, -2L, 3L, -3L, 4L, -4L}) {
    std::string k;
    if (find_chainkey(file, n, k) && k == key) {
      *number = n;
      return true;
    }
  }
  return false;
}

void read_every_block(const uint8_t *data, size_t size) {
  static const std::string name =
      "/tmp/fuzz_oxaio_data_" + std::to_string(getpid()) + ".oxa";
  FILE *f = fopen(name.c_str(), "wb");
  if (!f) return;
  fwrite(data, 1, size, f);
  fclose(f);
  int err = 0, st = 0;
  int s = oxa_open_data_file(name.c_str(), "read", &err, &st);
  if (s < 0) return;
  DFile *file = &FileTable[s];
  std::vector<std::pair<long, long>> blocks;
  for (DChain *c = file->ChainList; c; c = c->Next) {
    long chain;
    if (!chain_number(file, c->ChainKey, &chain)) continue;
    for (DBlock *b = oxa_chain_first(c); b && blocks.size() < 64; b = oxa_chain_next(b))
      blocks.push_back({strtol(b->BlockKey.c_str(), nullptr, 10), chain});
  }
  for (const auto &nb : blocks) {
    for (int mtype : {int{MFloat}, int{MDouble}}) {
      long *dim = nullptr;
      size_t len = 0;
      void *p = nullptr;
      oxa_read_data(s, nb.first, nb.second, &dim, &len, &p, mtype, &err, &st);
      free(p); /* what a read handed out is the caller's */
      free(dim);
    }
    long *dim = nullptr;
    size_t len = 0;
    int found = oxa_read_data_dimension(s, nb.first, nb.second, &dim, &len, &err, &st);
    free(dim);
    if (found && st == 0 && len < (size_t{1} << 24)) {
      std::vector<unsigned char> buf(len + 1);
      void *p = buf.data();
      size_t cap = buf.size();
      int dt, bo;
      long off, ras;
      long mydim[3] = {2, 0, 0};
      long *pd = mydim;
      oxa_read_data_raw(s, nb.first, nb.second, &pd, &cap, &p, &dt, &off, &bo, &ras, &err,
                        &st);
    }
  }
  long lo, hi;
  oxa_search_minmax_number(s, 1, &lo, &hi, &err, &st);
  oxa_close_data_file(s, &err, &st);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  read_every_block(data, size);
  Reader r{data, size};
  int compression = r.byte() % 5;
  int datatype = r.byte() % 18;
  int byteorder = r.byte() % 4;
  long raster = static_cast<int8_t>(r.byte());
  long offset = r.i32();
  int ndim = 1 + r.byte() % 4;
  std::vector<long> dim(static_cast<size_t>(ndim) + 1);
  dim[0] = ndim;
  for (int k = 1; k <= ndim; k++) {
    // mostly small sizes, now and then an absurd one
    uint8_t b = r.byte();
    dim[static_cast<size_t>(k)] = b < 250 ? b % 40 : r.i32();
  }

  FILE *f = fmemopen(const_cast<uint8_t *>(r.p), r.n ? r.n : 1, "rb");
  if (!f) return 0;
  size_t item = oxa_data_sizeof(datatype);
  size_t count, bytes;
  int err = 0;
  if (data_array_length(dim.data(), item ? item : 1, &count, &bytes, &err) == 0 &&
      check_section_length(0, r.n, r.n, compression, bytes, "fuzz", &err) == 0) {
    std::vector<unsigned char> buf(bytes + 1);
    size_t swap = byteorder == 3 ? item : 0;
    if (read_binary_section(f, 0, r.n, compression, buf.data(), bytes, swap, "fuzz",
                            &err) == 0) {
      for (int mtype : {int{MFloat}, int{MDouble}, int{MShort}}) {
        std::vector<unsigned char> copy = buf;
        std::vector<unsigned char> out(count * 8 + 1);
        renorm_array(out.data(), out.size(), copy.data(), bytes, dim.data(), datatype,
                     byteorder, raster, offset, mtype, &err);
      }
    }
  }
  fclose(f);
  return 0;
}
