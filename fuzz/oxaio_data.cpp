// oxaio_data.cpp (fuzz): reading binary data of arbitrary bytes: a stored
// or compressed section with arbitrary dimensions, data type, byte order,
// raster configuration and value offset, converted to float and double.
#include "oxapack/oxaio.h"
#include "oxapack/oxaio_data_int.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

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
    for (int k = 0; k < 4; k++) v = v << 8 | byte();
    return static_cast<int32_t>(v);
  }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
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
      check_section_length(0, r.n, r.n, compression, bytes, &err) == 0) {
    std::vector<unsigned char> buf(bytes + 1);
    size_t swap = byteorder == 3 ? item : 0;
    if (read_binary_section(f, 0, r.n, compression, buf.data(), bytes, swap, "fuzz", &err) == 0) {
      for (int mtype : {int{MFloat}, int{MDouble}, int{MShort}}) {
        std::vector<unsigned char> copy = buf;
        std::vector<unsigned char> out(count * 8 + 1);
        renorm_array(out.data(), out.size(), copy.data(), bytes, dim.data(), datatype, byteorder,
                     raster, offset, mtype, &err);
      }
    }
  }
  fclose(f);
  return 0;
}
