/*
 * oxaio_data.cpp: binary data of blocks: reading stored sections,
 * converting them to the caller's machine type, preparing and compressing
 * arrays for writing.
 *
 * Layout of a binary section (it starts right after the block's header at
 * a multiple of the block boundary):
 *
 *   offset        size                  content
 *   0             data or stream length the array, Dim_1 fastest, in the
 *                                       block's data type and byte order,
 *                                       stored values = values - offset;
 *                                       or a gzip / zlib stream of it
 *   data length   up to BinaryLen       spaces (20) up to the boundary
 *
 * Example: a 100 x 200 float image, uncompressed: 80000 bytes of floats
 * and 384 spaces, BinaryLen 80384.
 */
#include "oxapack/oxaio.h"
#include "oxapack/oxaio_data_int.h"

#include "oxapack/cmpr.h"
#include "oxapack/raster.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

/* Data file error codes produced here. */
enum {
  kCouldNotMallocMemory = 1,
  kCouldNotGetBinaryArray = 3,
  kDataConversionFailed = 34,
  kDataBufferTooSmall = 35,
  kMissingArrayDimensions = 36,
};

/* A deflate stream expands at most 1032-fold; a stored array longer than
 * this many times its compressed section (plus some slack for headers) is
 * a corrupt header, whatever the stream holds. */
const uint64_t kMaxInflateRatio = 1032;
const uint64_t kInflateSlack = 1024;

const char *const kGetPrefix = "ERROR: get_binary_array:";
const char *const kRenormPrefix = "ERROR: renorm_data_array:";
const char *const kWritePrefix = "ERROR: oxa_write_data:";
const char *const kCompressPrefix = "ERROR: put_compressed_block";

int set_error(int *pErrorValue, int code) {
  if (pErrorValue) *pErrorValue = code;
  return -1;
}

int host_byteorder() {
  const uint16_t probe = 1;
  unsigned char first;
  memcpy(&first, &probe, 1);
  return first ? BOrderLowByteFirst : BOrderHighByteFirst;
}

} // namespace

int data_array_length(const int32_t dim[], size_t item, size_t *pcount, size_t *pbytes,
                      int *pErrorValue) {
  if (pErrorValue) *pErrorValue = 0;
  *pcount = 0;
  *pbytes = 0;
  if (!dim || dim[0] < 1) {
    fprintf(stderr, "%s no array dimensions\n", kGetPrefix);
    return set_error(pErrorValue, kMissingArrayDimensions);
  }
  size_t count = 1;
  for (int32_t k = 1; k <= dim[0]; k++) {
    if (dim[k] < 1) return 0; /* an empty array */
    if (__builtin_mul_overflow(count, static_cast<size_t>(dim[k]), &count)) {
      fprintf(stderr, "%s product of the dimensions too large\n", kGetPrefix);
      return set_error(pErrorValue, kCouldNotGetBinaryArray);
    }
  }
  size_t bytes;
  if (__builtin_mul_overflow(count, item, &bytes) || bytes > static_cast<size_t>(INT64_MAX)) {
    fprintf(stderr, "%s array size too large\n", kGetPrefix);
    return set_error(pErrorValue, kCouldNotGetBinaryArray);
  }
  *pcount = count;
  *pbytes = bytes;
  return 0;
}

int check_section_length(uint64_t pos, uint64_t avail, uint64_t filesize, int compression,
                         size_t datalen, int *pErrorValue) {
  if (pErrorValue) *pErrorValue = 0;
  uint64_t present = pos < filesize ? filesize - pos : 0;
  if (avail > present) avail = present;
  bool ok;
  if (compression == DCompressionGzip || compression == DCompressionZ)
    ok = datalen == 0 || (avail > 0 && (datalen - 1) / kMaxInflateRatio < avail + kInflateSlack);
  else
    ok = datalen <= avail;
  if (!ok) {
    fprintf(stderr, "%s read bytes %llu less than array size %zu\n", kGetPrefix,
            static_cast<unsigned long long>(avail), datalen);
    return set_error(pErrorValue, kCouldNotGetBinaryArray);
  }
  return 0;
}

int read_binary_section(FILE *channel, uint64_t pos, uint64_t avail, int compression,
                        void *buf, size_t datalen, size_t swap_item, const char *label,
                        int *pErrorValue) {
  if (pErrorValue) *pErrorValue = 0;
  if (!label) label = "";
  if (fseeko(channel, static_cast<off_t>(pos), SEEK_SET) != 0) {
    fprintf(stderr, "%s fseek %s: %s\n", kGetPrefix, label, strerror(errno));
    return set_error(pErrorValue, kCouldNotGetBinaryArray);
  }
  size_t got = 0;
  if (compression == DCompressionGzip || compression == DCompressionZ) {
    size_t toread = avail < datalen ? static_cast<size_t>(avail) : datalen;
    int errval = 0;
    if (cmpr_frinflate(buf, datalen, channel, toread, compression, &got, &errval) != 0) {
      fprintf(stderr, "%s cmpr_frinflate errval=%d (%s)\n", kGetPrefix, errval, label);
      return set_error(pErrorValue, kCouldNotGetBinaryArray);
    }
  } else if (compression == DCompressionNone) {
    size_t toread = avail < datalen ? static_cast<size_t>(avail) : datalen;
    got = toread ? fread(buf, 1, toread, channel) : 0;
    if (got < toread) fprintf(stderr, "%s fread (%s)\n", kGetPrefix, label);
  } else {
    fprintf(stderr, "%s unknown compression %d (%s)\n", kGetPrefix, compression, label);
    return set_error(pErrorValue, kCouldNotGetBinaryArray);
  }
  if (got == datalen && swap_item > 1)
    oxa_bswap(buf, buf, swap_item, datalen / swap_item);
  if (got != datalen) {
    fprintf(stderr, "%s read bytes %zu | %lu less than array size %zu | %lu (%s)\n", kGetPrefix,
            got, static_cast<unsigned long>(got), datalen, static_cast<unsigned long>(datalen),
            label);
    return set_error(pErrorValue, kCouldNotGetBinaryArray);
  }
  return 0;
}

int renorm_array(void *dest, size_t destlen, void *data, size_t datalen, const int32_t dim[],
                 int datatype, int byteorder, long raster, long value_offset, int mtype,
                 int *pErrorValue) {
  if (pErrorValue) *pErrorValue = 0;
  int stored_mtype = oxa_datatype2machinetype(datatype);
  size_t item = oxa_data_sizeof(datatype);
  size_t out_item = oxa_machine_sizeof(mtype);
  if (stored_mtype == MTypeInvalid || out_item == 0) {
    fprintf(stderr, "%s cannot convert %s to %s\n", kRenormPrefix, oxa_datatype2string(datatype),
            MachineType2String(mtype));
    return set_error(pErrorValue, kDataConversionFailed);
  }
  size_t count, bytes;
  if (data_array_length(dim, item, &count, &bytes, pErrorValue) != 0) return -1;
  size_t outsize;
  if (__builtin_mul_overflow(count, out_item, &outsize)) {
    fprintf(stderr, "%s array size too large\n", kRenormPrefix);
    return set_error(pErrorValue, kDataBufferTooSmall);
  }
  if (datalen < bytes) {
    fprintf(stderr, "%s data %zu | %lu bytes < %zu | %lu bytes\n", kRenormPrefix, datalen,
            static_cast<unsigned long>(datalen), bytes, static_cast<unsigned long>(bytes));
    return set_error(pErrorValue, kCouldNotGetBinaryArray);
  }
  if (destlen < outsize) {
    fprintf(stderr, "%s allocated buffer < %zu | %lu bytes\n", kRenormPrefix, outsize,
            static_cast<unsigned long>(outsize));
    return set_error(pErrorValue, kDataBufferTooSmall);
  }
  if (count == 0) return 0;

  bool swap = false;
  if (item > 1 && byteorder != host_byteorder()) {
    if (byteorder != BOrderLowByteFirst && byteorder != BOrderHighByteFirst &&
        byteorder != BOrderFixedByteOrder) {
      fprintf(stderr, "%s invalid byte order\n", kRenormPrefix);
      return set_error(pErrorValue, kDataConversionFailed);
    }
    swap = byteorder != BOrderFixedByteOrder;
  }
  bool convert = value_offset != 0 || oxa_machinetype2datatype(mtype) != datatype;

  if (raster == 1 && !convert) {
    /* the stored form is the wanted form up to the byte order: one pass */
    if (swap)
      oxa_bswap(dest, data, item, count);
    else if (dest != data)
      memmove(dest, data, bytes);
    return 0;
  }

  if (swap) oxa_bswap(data, data, item, count);
  const void *src = data;
  std::vector<unsigned char> reordered;
  if (raster != 1) {
    std::vector<long> ldim(static_cast<size_t>(dim[0]) + 1);
    for (int32_t k = 0; k <= dim[0]; k++) ldim[static_cast<size_t>(k)] = dim[k];
    void *target;
    if (!convert && dest != data) {
      target = dest; /* reorder straight into the caller's buffer */
    } else {
      try {
        reordered.resize(bytes);
      } catch (...) {
        fprintf(stderr, "%s malloc of %zu | %lu bytes failed\n", kRenormPrefix, bytes,
                static_cast<unsigned long>(bytes));
        return set_error(pErrorValue, kCouldNotMallocMemory);
      }
      target = reordered.data();
    }
    int rerr = 0;
    if (raster_normalization(target, data, ldim.data(), raster, item, &rerr) != 0) {
      fprintf(stderr, "%s raster configuration %ld\n", kRenormPrefix, raster);
      return set_error(pErrorValue, kDataConversionFailed);
    }
    if (target == dest) return 0;
    src = reordered.data();
  }
  if (oxa_machine2machine(dest, mtype, src, value_offset, stored_mtype, count) != 0) {
    fprintf(stderr, "%s conversion of %s to %s failed\n", kRenormPrefix,
            MachineType2String(stored_mtype), MachineType2String(mtype));
    return set_error(pErrorValue, kDataConversionFailed);
  }
  return 0;
}

int prepare_output_array(const void *pData, int mtype, size_t count, int out_datatype,
                         long out_offset, const void **pfile, void **ptemp, int *pdatatype,
                         size_t *pbytes, int *pErrorValue) {
  if (pErrorValue) *pErrorValue = 0;
  *ptemp = nullptr;
  *pfile = pData;
  int datatype = out_datatype ? out_datatype : oxa_machinetype2datatype(mtype);
  int out_mtype = out_datatype ? oxa_datatype2machinetype(out_datatype) : mtype;
  *pdatatype = datatype;
  size_t item = oxa_data_sizeof(datatype);
  if (out_mtype == MTypeInvalid || oxa_machine_sizeof(mtype) == 0 || item == 0 ||
      out_offset == LONG_MIN) {
    fprintf(stderr, "%s cannot write %s as %s\n", kWritePrefix, MachineType2String(mtype),
            oxa_datatype2string(datatype));
    return set_error(pErrorValue, kDataConversionFailed);
  }
  if (count > SIZE_MAX / 8) return set_error(pErrorValue, kCouldNotMallocMemory);
  *pbytes = count * item;
  if (oxa_machinetype2datatype(out_mtype) == oxa_machinetype2datatype(mtype) && out_offset == 0)
    return 0;
  if (count == 0) return 0;
  void *temp = malloc(*pbytes);
  if (!temp) {
    fprintf(stderr, "%s malloc of %zu bytes failed\n", kWritePrefix, *pbytes);
    return set_error(pErrorValue, kCouldNotMallocMemory);
  }
  if (oxa_machine2machine(temp, out_mtype, pData, -out_offset, mtype, count) != 0) {
    free(temp);
    fprintf(stderr, "%s conversion of %s to %s failed\n", kWritePrefix, MachineType2String(mtype),
            MachineType2String(out_mtype));
    return set_error(pErrorValue, kDataConversionFailed);
  }
  *ptemp = temp;
  *pfile = temp;
  return 0;
}

int compress_binary_section(const void *data, size_t datalen, int compression, void **praw,
                            size_t *prawlen, int *pused, const char *label, int *pErrorValue) {
  if (pErrorValue) *pErrorValue = 0;
  *praw = nullptr;
  *prawlen = 0;
  *pused = compression;
  if (!label) label = "";
  if (compression != DCompressionGzip && compression != DCompressionZ) {
    *pused = DCompressionNone;
    return 0;
  }
  if (datalen == 0) return 0;
  void *raw = malloc(datalen);
  if (!raw) {
    fprintf(stderr, "%s malloc\n", kCompressPrefix);
    return set_error(pErrorValue, kCouldNotMallocMemory);
  }
  size_t rawlen = 0;
  int errval = 0;
  int rc = cmpr_deflate_fit(raw, datalen, data, datalen, compression, &rawlen, &errval);
  if (rc < 0) {
    free(raw);
    fprintf(stderr, "%s cmpr_deflate (errval=%d)\n", kCompressPrefix, errval);
    return set_error(pErrorValue, errval);
  }
  if (rc > 0 || rawlen >= datalen) {
    /* Noisy data can be incompressible; failing here would stop a long
     * series at a random frame.  Such a block is stored as it is. */
    free(raw);
    fprintf(stderr,
            "WARNING: %s: compressed data not smaller than %zu bytes, written with "
            "Compression = %s\n",
            label, datalen, oxa_compression2string(DCompressionNone));
    *pused = DCompressionNone;
    return 0;
  }
  *praw = raw;
  *prawlen = rawlen;
  return 0;
}
