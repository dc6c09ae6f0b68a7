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
#include "oxapack/oxaio_int.h"

#include "oxapack/cmpr.h"
#include "oxapack/raster.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

/* Sections smaller than this are read (and swapped in place): the array
 * then still sits in the processor's caches when it is swapped, which is
 * faster than mapping the file.  Larger ones are copied from a mapping of
 * the file, their bytes swapped on the way, in one pass that writes past
 * the caches. */
const size_t kMinMappedCopy = size_t{12} << 20;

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

int data_array_length(const long dim[], size_t item, size_t *pcount, size_t *pbytes,
                      int *pErrorValue) {
  if (pErrorValue) *pErrorValue = 0;
  *pcount = 0;
  *pbytes = 0;
  if (!dim || dim[0] < 1) {
    fprintf(stderr, "%s no array dimensions\n", kGetPrefix);
    return set_error(pErrorValue, MissingArrayDimensions);
  }
  size_t count = 1;
  for (long k = 1; k <= dim[0]; k++) {
    if (dim[k] < 1) return 0; /* an empty array */
    if (__builtin_mul_overflow(count, static_cast<size_t>(dim[k]), &count)) {
      fprintf(stderr, "%s product of the dimensions too large\n", kGetPrefix);
      return set_error(pErrorValue, CouldNotGetBinaryArray);
    }
  }
  size_t bytes;
  if (__builtin_mul_overflow(count, item, &bytes) ||
      bytes > static_cast<size_t>(INT64_MAX)) {
    fprintf(stderr, "%s array size too large\n", kGetPrefix);
    return set_error(pErrorValue, CouldNotGetBinaryArray);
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
    ok = datalen == 0 ||
         (avail > 0 && (datalen - 1) / kMaxInflateRatio < avail + kInflateSlack);
  else
    ok = datalen <= avail;
  if (!ok) {
    fprintf(stderr, "%s read bytes %llu less than array size %zu\n", kGetPrefix,
            static_cast<unsigned long long>(avail), datalen);
    return set_error(pErrorValue, CouldNotGetBinaryArray);
  }
  return 0;
}

/* Copies an uncompressed section of a regular file into buf, with the bytes
 * of every element swapped when swap_item > 1, in one pass over a mapping
 * of the file instead of a read and a second pass.  Leaves the stream after
 * the section.  False when the file cannot be mapped (a pipe, a short
 * file, ...): the caller then reads. */
static bool copy_mapped(FILE *channel, uint64_t pos, void *buf, size_t datalen,
                        size_t swap_item) {
  if (datalen < kMinMappedCopy || fflush(channel) != 0) return false;
  int fd = fileno(channel);
  struct stat st;
  if (fd < 0 || fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) ||
      static_cast<uint64_t>(st.st_size) < pos + datalen)
    return false;
  const uint64_t page = static_cast<uint64_t>(sysconf(_SC_PAGESIZE));
  const uint64_t start = pos - pos % page;
  const size_t maplen = static_cast<size_t>(pos - start) + datalen;
  void *map = mmap(nullptr, maplen, PROT_READ, MAP_PRIVATE | MAP_POPULATE, fd,
                   static_cast<off_t>(start));
  if (map == MAP_FAILED) return false;
  if (swap_item < 1) swap_item = 1;
  bswap_streaming(buf, static_cast<unsigned char *>(map) + (pos - start), swap_item,
                  datalen / swap_item);
  munmap(map, maplen);
  return fseeko(channel, static_cast<off_t>(pos + datalen), SEEK_SET) == 0;
}

int read_binary_section(FILE *channel, uint64_t pos, uint64_t avail, int compression,
                        void *buf, size_t datalen, size_t swap_item, const char *label,
                        int *pErrorValue) {
  if (pErrorValue) *pErrorValue = 0;
  if (!label) label = "";
  if (fseeko(channel, static_cast<off_t>(pos), SEEK_SET) != 0) {
    fprintf(stderr, "%s fseek %s: %s\n", kGetPrefix, label, strerror(errno));
    return set_error(pErrorValue, CouldNotGetBinaryArray);
  }
  size_t got = 0;
  if (compression == DCompressionGzip || compression == DCompressionZ) {
    size_t toread = avail < datalen ? static_cast<size_t>(avail) : datalen;
    int errval = 0;
    if (cmpr_frinflate(buf, datalen, channel, toread, compression, &got, &errval) != 0) {
      fprintf(stderr, "%s cmpr_frinflate errval=%d (%s)\n", kGetPrefix, errval, label);
      return set_error(pErrorValue, CouldNotGetBinaryArray);
    }
  } else if (compression == DCompressionNone) {
    size_t toread = avail < datalen ? static_cast<size_t>(avail) : datalen;
    if (toread == datalen && copy_mapped(channel, pos, buf, datalen, swap_item)) return 0;
    got = toread ? fread(buf, 1, toread, channel) : 0;
    if (got < toread) fprintf(stderr, "%s fread (%s)\n", kGetPrefix, label);
  } else {
    fprintf(stderr, "%s unknown compression %d (%s)\n", kGetPrefix, compression, label);
    return set_error(pErrorValue, CouldNotGetBinaryArray);
  }
  if (got == datalen && swap_item > 1)
    oxa_bswap(buf, buf, swap_item, datalen / swap_item);
  if (got != datalen) {
    fprintf(stderr, "%s read bytes %zu | %lu less than array size %zu | %lu (%s)\n",
            kGetPrefix, got, static_cast<unsigned long>(got), datalen,
            static_cast<unsigned long>(datalen), label);
    return set_error(pErrorValue, CouldNotGetBinaryArray);
  }
  return 0;
}

int renorm_array(void *dest, size_t destlen, void *data, size_t datalen, const long dim[],
                 int datatype, int byteorder, long raster, long value_offset, int mtype,
                 int *pErrorValue) {
  if (pErrorValue) *pErrorValue = 0;
  int stored_mtype = oxa_datatype2machinetype(datatype);
  size_t item = oxa_data_sizeof(datatype);
  size_t out_item = oxa_machine_sizeof(mtype);
  if (stored_mtype == MTypeInvalid || out_item == 0) {
    fprintf(stderr, "%s cannot convert %s to %s\n", kRenormPrefix,
            oxa_datatype2string(datatype), MachineType2String(mtype));
    return set_error(pErrorValue, DataConversionFailed);
  }
  size_t count, bytes;
  if (data_array_length(dim, item, &count, &bytes, pErrorValue) != 0) return -1;
  size_t outsize;
  if (__builtin_mul_overflow(count, out_item, &outsize)) {
    fprintf(stderr, "%s array size too large\n", kRenormPrefix);
    return set_error(pErrorValue, DataBufferTooSmall);
  }
  if (datalen < bytes) {
    fprintf(stderr, "%s data %zu | %lu bytes < %zu | %lu bytes\n", kRenormPrefix, datalen,
            static_cast<unsigned long>(datalen), bytes,
            static_cast<unsigned long>(bytes));
    return set_error(pErrorValue, CouldNotGetBinaryArray);
  }
  if (destlen < outsize) {
    fprintf(stderr, "%s allocated buffer < %zu | %lu bytes\n", kRenormPrefix, outsize,
            static_cast<unsigned long>(outsize));
    return set_error(pErrorValue, DataBufferTooSmall);
  }
  if (count == 0) return 0;

  bool swap = false;
  if (item > 1 && byteorder != host_byteorder()) {
    if (byteorder != BOrderLowByteFirst && byteorder != BOrderHighByteFirst &&
        byteorder != BOrderFixedByteOrder) {
      fprintf(stderr, "%s invalid byte order\n", kRenormPrefix);
      return set_error(pErrorValue, DataConversionFailed);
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
    void *target;
    if (!convert && dest != data) {
      target = dest; /* reorder straight into the caller's buffer */
    } else {
      try {
        reordered.resize(bytes);
      } catch (...) {
        fprintf(stderr, "%s malloc of %zu | %lu bytes failed\n", kRenormPrefix, bytes,
                static_cast<unsigned long>(bytes));
        return set_error(pErrorValue, CouldNotMallocMemory);
      }
      target = reordered.data();
    }
    int rerr = 0;
    if (raster_normalization(target, data, dim, raster, item, &rerr) != 0) {
      fprintf(stderr, "%s raster configuration %ld\n", kRenormPrefix, raster);
      return set_error(pErrorValue, DataConversionFailed);
    }
    if (target == dest) return 0;
    src = reordered.data();
  }
  if (oxa_machine2machine(dest, mtype, src, value_offset, stored_mtype, count) != 0) {
    fprintf(stderr, "%s conversion of %s to %s failed\n", kRenormPrefix,
            MachineType2String(stored_mtype), MachineType2String(mtype));
    return set_error(pErrorValue, DataConversionFailed);
  }
  return 0;
}

int prepare_output_array(const void *pData, int mtype, size_t count, int out_datatype,
                         long out_offset, const void **pfile, void **ptemp,
                         int *pdatatype, size_t *pbytes, int *pErrorValue) {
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
    return set_error(pErrorValue, DataConversionFailed);
  }
  if (count > SIZE_MAX / 8) return set_error(pErrorValue, CouldNotMallocMemory);
  *pbytes = count * item;
  if (oxa_machinetype2datatype(out_mtype) == oxa_machinetype2datatype(mtype) &&
      out_offset == 0)
    return 0;
  if (count == 0) return 0;
  void *temp = malloc(*pbytes);
  if (!temp) {
    fprintf(stderr, "%s malloc of %zu bytes failed\n", kWritePrefix, *pbytes);
    return set_error(pErrorValue, CouldNotMallocMemory);
  }
  if (oxa_machine2machine(temp, out_mtype, pData, -out_offset, mtype, count) != 0) {
    free(temp);
    fprintf(stderr, "%s conversion of %s to %s failed\n", kWritePrefix,
            MachineType2String(mtype), MachineType2String(out_mtype));
    return set_error(pErrorValue, DataConversionFailed);
  }
  *ptemp = temp;
  *pfile = temp;
  return 0;
}

int compress_binary_section(const void *data, size_t datalen, int compression,
                            void **praw, size_t *prawlen, int *pused, const char *label,
                            int *pErrorValue) {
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
    return set_error(pErrorValue, CouldNotMallocMemory);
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

/* ---- Blocks ----------------------------------------------------------------
 * The functions below feed the steps above from the block records. */

namespace {

/* How a block's array is stored, from its header (the general block's
 * values are defaults). */
struct StoredForm {
  std::vector<long> dim{0}; /* [0] = N, [1..N] sizes */
  int datatype = DTypeFloatValue;
  int byteorder = BOrderHighByteFirst;
  int compression = DCompressionNone;
  long offset = 0;
  long raster = 1;
};

const char *const KEY_BYTEORDER = "ByteOrder";
const char *const KEY_VALUEOFFSET = "DataValueOffset";
const char *const KEY_RASTER = "DataRasterConfiguration";
const char *const KEY_COMPRESSION = "Compression";

const char *header_text(DBlock *block, const char *key) {
  SElement *symbol = search_general(block, key);
  return symbol ? symbol->String.c_str() : nullptr;
}

std::string dim_key(long k) {
  return std::string(KEY_DIM) + std::to_string(k);
}

/* Dimensions from the keys Dim_1 upwards while present; -1 when one of
 * them is not a valid number (the block then has no dimensions). */
int header_dims(DBlock *block, std::vector<long> &dim) {
  dim.assign(1, 0);
  for (long k = 1;; k++) {
    std::string key = dim_key(k);
    const char *text = header_text(block, key.c_str());
    if (!text) return 0;
    int err = 0;
    long value = oxa_str2long(text, &err);
    if (err || value < INT32_MIN || value > INT32_MAX) {
      fprintf(stderr, "ERROR: Failed to read header value %s\n", key.c_str());
      dim.assign(1, 0);
      return -1;
    }
    dim.push_back(value);
    dim[0] = k;
  }
}

/* An integer header value with a default; a bad value is warned about. */
long header_long(DBlock *block, const char *key, long fallback) {
  const char *text = header_text(block, key);
  if (!text) return fallback;
  int err = 0;
  long value = oxa_str2long(text, &err);
  if (err) {
    fprintf(stderr, "WARNING: Failed to convert header value %s = %s\n", key, text);
    fprintf(stderr, "         Using %s = %ld\n", key, fallback);
    return fallback;
  }
  return value;
}

int stored_form(DBlock *block, StoredForm &form) {
  if (header_dims(block, form.dim) != 0) return -1;
  const char *text = header_text(block, KEY_DATATYPE);
  if (text) form.datatype = oxa_string2datatype(text);
  if ((text = header_text(block, KEY_BYTEORDER)))
    form.byteorder = oxa_string2byteorder(text);
  if ((text = header_text(block, KEY_COMPRESSION)))
    form.compression = oxa_string2compression(text);
  form.offset = header_long(block, KEY_VALUEOFFSET, 0);
  form.raster = header_long(block, KEY_RASTER, 1);
  return 0;
}

/* Gives the block its own copy of a dimension array. */
bool set_block_dims(DBlock *block, const long *dim) {
  size_t n = static_cast<size_t>(dim[0]);
  long *copy = static_cast<long *>(malloc((n + 2) * sizeof(long)));
  if (!copy) return false;
  memcpy(copy, dim, (n + 1) * sizeof(long));
  copy[n + 1] = 0;
  if (block->DataDim && !block->Flags.ExternalDimAlloc) free(block->DataDim);
  block->DataDim = copy;
  block->Flags.ExternalDimAlloc = false;
  return true;
}

/* Copies dimensions into a caller's array of dest[0] places, padding with
 * 1; false when a surplus dimension is not 1. */
bool copydim(long *dest, const long *src) {
  long cap = dest[0];
  for (long k = cap + 1; k <= src[0]; k++)
    if (src[k] != 1) return false;
  for (long k = 1; k <= cap; k++)
    dest[k] = k <= src[0] ? src[k] : 1;
  return true;
}

/* Releases the block's array buffer (a caller's one is only forgotten). */
void drop_block_buffer(DBlock *block) {
  if (block->Data && !block->Flags.ExternalDataAlloc) free(block->Data);
  block->Data = nullptr;
  block->DataBufferLen = block->DataLen = 0;
  block->Flags.ExternalDataAlloc = false;
}

DFile *file_of(DBlock *block) {
  return block->Chain ? block->Chain->File : nullptr;
}

/* True when the last component of a file name holds a full stop. */
bool has_full_stop_in_base(const std::string &name) {
  size_t slash = name.rfind('/');
  return name.find('.', slash == std::string::npos ? 0 : slash + 1) != std::string::npos;
}

/* Size of an open file on disk (blocks are flushed when they are written). */
uint64_t file_size_of(FILE *channel) {
  struct stat st;
  if (fstat(fileno(channel), &st) != 0) return 0;
  return static_cast<uint64_t>(st.st_size);
}

/* Reads a block's array as stored into the block (decompressed; with
 * host_order the byte order is swapped to this machine's on the way).  The
 * caller's buffer is used when it is large enough, or always when
 * must_use_buffer is set.  0 or -1 (CouldNotGetBinaryArray and others). */
int get_binary_array(DBlock *block, void *buffer, size_t buflen, bool must_use_buffer,
                     bool host_order, int *pErrorValue) {
  DFile *file = file_of(block);
  std::string label = oxa_block_id(block);
  StoredForm form;
  if (!file || stored_form(block, form) != 0)
    return set_error(pErrorValue, CouldNotGetBinaryArray);
  size_t item = oxa_data_sizeof(form.datatype);
  if (form.dim[0] > 0 && item == 0) {
    fprintf(stderr, "%s %s: data type %s cannot be read\n", kGetPrefix, label.c_str(),
            oxa_datatype2string(form.datatype));
    return set_error(pErrorValue, CouldNotGetBinaryArray);
  }
  if (form.compression == DCompressionInvalid) {
    fprintf(stderr, "%s %s: unknown compression\n", kGetPrefix, label.c_str());
    return set_error(pErrorValue, CouldNotGetBinaryArray);
  }
  if (item > 1 && form.byteorder != BOrderLowByteFirst &&
      form.byteorder != BOrderHighByteFirst && form.byteorder != BOrderFixedByteOrder) {
    fprintf(stderr, "%s %s: unknown byte order\n", kGetPrefix, label.c_str());
    return set_error(pErrorValue, CouldNotGetBinaryArray);
  }
  size_t count = 0, datalen = 0;
  if (form.dim[0] > 0 &&
      data_array_length(form.dim.data(), item, &count, &datalen, pErrorValue) != 0)
    return set_error(pErrorValue, CouldNotGetBinaryArray);

  /* where the bytes are */
  FILE *channel = file->Channel;
  FILE *external = nullptr;
  uint64_t pos = block->BinaryPos, avail = block->BinaryLen;
  if (!block->BinaryFileName.empty()) {
    std::string name = block->BinaryFileName;
    external = fopen(name.c_str(), "rb");
    if (!external && !has_full_stop_in_base(name)) {
      name += '.';
      external = fopen(name.c_str(), "rb");
    }
    if (!external) {
      fprintf(stderr, "%s fopen %s: %s\n", kGetPrefix, block->BinaryFileName.c_str(),
              strerror(errno));
      return set_error(pErrorValue, CouldNotGetBinaryArray);
    }
    channel = external;
    pos = block->BinaryFilePos;
    avail = block->BinaryFileLen ? block->BinaryFileLen : datalen;
  }
  if (!channel) {
    fprintf(stderr, "%s %s: no file\n", kGetPrefix, label.c_str());
    return set_error(pErrorValue, CouldNotGetBinaryArray);
  }
  struct Closer {
    FILE *f;
    ~Closer() {
      if (f) fclose(f);
    }
  } closer{external};

  if (check_section_length(pos, avail, file_size_of(channel), form.compression, datalen,
                           pErrorValue) != 0)
    return set_error(pErrorValue, CouldNotGetBinaryArray);
  if (!set_block_dims(block, form.dim.data())) {
    fprintf(stderr, "%s copydim\n", kGetPrefix);
    return set_error(pErrorValue, CouldNotMallocMemory);
  }

  /* the buffer: the caller's when it fits (or must be used), else the block's */
  if (buffer == block->Data && !block->Flags.ExternalDataAlloc && !must_use_buffer)
    buffer = nullptr;
  if (block->Flags.ExternalDataAlloc) {
    block->Data = nullptr;
    block->DataBufferLen = 0;
    block->Flags.ExternalDataAlloc = false;
  } else if (block->Data && (block->DataBufferLen < datalen || must_use_buffer)) {
    drop_block_buffer(block);
  }
  bool use_caller = buffer && (must_use_buffer || buflen >= datalen);
  if (use_caller) {
    if (buflen < datalen) {
      fprintf(stderr, "%s supplied buffer < %zu | %lu bytes\n", kGetPrefix, datalen,
              static_cast<unsigned long>(datalen));
      return set_error(pErrorValue, DataBufferTooSmall);
    }
    if (block->Data) drop_block_buffer(block);
    block->Data = buffer;
    block->DataBufferLen = buflen;
    block->Flags.ExternalDataAlloc = true;
  } else if (!block->Data) {
    block->Data = malloc(datalen ? datalen : 1);
    if (!block->Data) {
      fprintf(stderr, "%s malloc\n", kGetPrefix);
      return set_error(pErrorValue, CouldNotMallocMemory);
    }
    block->DataBufferLen = datalen;
  }

  int byteorder = form.byteorder;
  size_t swap = 0;
  if (host_order && item > 1 && byteorder != oxa_byteorder() &&
      byteorder != BOrderFixedByteOrder) {
    swap = item;
    byteorder = oxa_byteorder();
  }
  if (datalen > 0 &&
      read_binary_section(channel, pos, avail, form.compression, block->Data, datalen,
                          swap, label.c_str(), pErrorValue) != 0) {
    block->DataLen = 0;
    return -1;
  }
  block->DataLen = datalen;
  block->DataType = form.datatype;
  block->DataByteOrder = byteorder;
  block->DataRasterConfiguration = form.raster;
  block->DataValueOffset = form.offset;
  block->DataCompression = DCompressionNone;
  block->Flags.DataExternal = false;
  return 0;
}

/* Converts the block's array to machine type mtype, into the caller's
 * buffer when one is given, and makes the result the block's array. */
int renorm_data_array(DBlock *block, void *buffer, size_t buflen, int mtype,
                      int *pErrorValue) {
  if (block->Flags.DataExternal) return set_error(pErrorValue, ExternalData);
  if (!block->DataDim || block->DataDim[0] < 1) {
    fprintf(stderr, "%s no array dimensions\n", kRenormPrefix);
    return set_error(pErrorValue, MissingArrayDimensions);
  }
  if (buffer == block->Data) buffer = nullptr;
  size_t count, bytes;
  if (data_array_length(block->DataDim,
                        oxa_machine_sizeof(mtype) ? oxa_machine_sizeof(mtype) : 1, &count,
                        &bytes, pErrorValue) != 0)
    return -1;
  size_t outsize = count * oxa_machine_sizeof(mtype);
  if ((!buffer && block->Flags.ExternalDataAlloc && block->DataBufferLen < outsize) ||
      (buffer && buflen < outsize)) {
    fprintf(stderr, "%s allocated buffer < %zu | %lu bytes\n", kRenormPrefix, outsize,
            static_cast<unsigned long>(outsize));
    return set_error(pErrorValue, DataBufferTooSmall);
  }
  DFile *file = file_of(block);
  bool internal = block->Flags.InternalData || (file && file->Flags.TemporaryFile);

  void *dest;
  size_t destlen;
  void *fresh = nullptr;
  if (buffer) {
    dest = buffer;
    destlen = buflen;
  } else if (!internal && block->DataBufferLen >= outsize) {
    dest = block->Data;
    destlen = block->DataBufferLen;
  } else {
    fresh = malloc(outsize ? outsize : 1);
    if (!fresh) {
      fprintf(stderr, "%s malloc of %zu | %lu bytes failed\n", kRenormPrefix, outsize,
              static_cast<unsigned long>(outsize));
      return set_error(pErrorValue, CouldNotMallocMemory);
    }
    dest = fresh;
    destlen = outsize;
  }
  /* A block of a file in memory keeps its stored array: convert a copy. */
  std::vector<unsigned char> copy;
  void *src = block->Data;
  if (internal) {
    copy.assign(static_cast<unsigned char *>(block->Data),
                static_cast<unsigned char *>(block->Data) + block->DataLen);
    src = copy.data();
  }
  if (renorm_array(dest, destlen, src, block->DataLen, block->DataDim,
                   static_cast<int>(block->DataType),
                   static_cast<int>(block->DataByteOrder), block->DataRasterConfiguration,
                   block->DataValueOffset, mtype, pErrorValue) != 0) {
    free(fresh);
    return -1;
  }
  if (internal) {
    /* the result lives in Raw (released when another block becomes active) */
    if (fresh) {
      free(block->Raw);
      block->Raw = fresh;
      block->RawBufferLen = destlen;
    }
    block->RawLen = 0;
    return 0;
  }
  if (dest != block->Data) {
    drop_block_buffer(block);
    block->Data = dest;
    block->Flags.ExternalDataAlloc = dest == buffer;
  }
  block->DataBufferLen = destlen;
  block->DataLen = outsize;
  /* the buffer no longer holds the stored form: read the file next time */
  block->DataValueOffset = 0;
  block->DataType = 0;
  block->Flags.DataExternal = true;
  return 0;
}

int finish(int ok, int error, int *pErrorValue, int *pstatus, const char *fname) {
  if (!ok && oxaio_debug_level) printf("%s: %s\n", fname, oxa_data_error_name(error));
  oxa_set_error(pErrorValue, pstatus, ok ? RoutineSucceeded : error);
  return ok ? 1 : 0;
}

/* Stores a key with a formatted number. */
bool put_long(DBlock *block, const char *key, long value) {
  return insert_string(block, key, std::to_string(value).c_str(), nullptr) == 0;
}

} // namespace

int oxa_write_data_raw(int stream, long DataNumber, long DataChain, const long *Dim,
                       const void *pData, int DataType, long DataValueOffset,
                       int ByteOrder, long RasterConfiguration, int *pErrorValue,
                       int *pstatus) {
  static const char fname[] = "oxa_write_data_raw";
  int err = RoutineSucceeded;
  size_t count = 0, bytes = 0;
  size_t item = oxa_data_sizeof(DataType);
  if (!Dim || Dim[0] < 1)
    return finish(0, MissingArrayDimensions, pErrorValue, pstatus, fname);
  if (item == 0) return finish(0, DataConversionFailed, pErrorValue, pstatus, fname);
  if (data_array_length(Dim, item, &count, &bytes, &err) != 0)
    return finish(0, err, pErrorValue, pstatus, fname);
  if (bytes > 0 && !pData)
    return finish(0, CouldNotWriteBinary, pErrorValue, pstatus, fname);
  int compression =
      oxa_settings.DataCompression ? oxa_settings.DataCompression : DCompressionNone;

  DBlock *block = nullptr;
  if (open_write_block(stream, DataNumber, DataChain, &block, &err) != 0)
    return finish(0, err, pErrorValue, pstatus, fname);
  DFile *file = file_of(block);
  bool internal = block->Flags.InternalData || (file && file->Flags.TemporaryFile);
  /* whatever happens, the block keeps no pointer to the caller's array */
  struct Forget {
    DBlock *b;
    ~Forget() {
      if (b->Flags.ExternalDataAlloc) {
        b->Data = nullptr;
        b->DataLen = b->DataBufferLen = 0;
        b->Flags.ExternalDataAlloc = false;
        b->Flags.DataChanged = false;
        b->Flags.DataExternal = true;
      }
    }
  } forget{block};

  free_block_data(block);
  if (internal) {
    /* a block in memory only keeps a copy of its own */
    block->Data = malloc(bytes ? bytes : 1);
    if (!block->Data) return finish(0, CouldNotMallocMemory, pErrorValue, pstatus, fname);
    if (bytes) memcpy(block->Data, pData, bytes);
  } else {
    block->Data = const_cast<void *>(pData);
    block->Flags.ExternalDataAlloc = true;
  }
  block->DataLen = block->DataBufferLen = bytes;
  block->DataType = DataType;
  block->DataValueOffset = DataValueOffset;
  block->DataByteOrder = ByteOrder;
  block->DataRasterConfiguration = RasterConfiguration;
  block->DataCompression = internal ? DCompressionNone : compression;
  if (!set_block_dims(block, Dim))
    return finish(0, CouldNotMallocMemory, pErrorValue, pstatus, fname);

  /* compress now; incompressible data are stored as they are */
  if (!internal && (compression == DCompressionGzip || compression == DCompressionZ)) {
    void *raw = nullptr;
    size_t rawlen = 0;
    int used = compression;
    if (compress_binary_section(pData, bytes, compression, &raw, &rawlen, &used,
                                oxa_block_id(block).c_str(), &err) != 0) {
      block->Flags.BadBlock = true;
      return finish(0, err, pErrorValue, pstatus, fname);
    }
    free(block->Raw);
    block->Raw = raw;
    block->RawLen = block->RawBufferLen = rawlen;
    compression = used;
    block->DataCompression = used;
  }

  bool ok = true;
  for (long k = 1; k <= Dim[0] && ok; k++)
    ok = put_long(block, dim_key(k).c_str(), Dim[k]);
  if (!ok) return finish(0, CouldNotWriteDimension, pErrorValue, pstatus, fname);
  /* dimensions left over from an earlier, larger array */
  for (long k = Dim[0] + 1; search_symbol(block, dim_key(k).c_str()); k++)
    remove_string(block, dim_key(k).c_str());
  ok = insert_string(block, KEY_DATATYPE, oxa_datatype2string(DataType), nullptr) == 0;
  if (ok && DataValueOffset != 0)
    ok = put_long(block, KEY_VALUEOFFSET, DataValueOffset);
  else if (ok)
    remove_string(block, KEY_VALUEOFFSET);
  ok = ok &&
       insert_string(block, KEY_BYTEORDER, oxa_byteorder2string(ByteOrder), nullptr) == 0;
  if (ok && RasterConfiguration != 1)
    ok = put_long(block, KEY_RASTER, RasterConfiguration);
  else if (ok)
    remove_string(block, KEY_RASTER);
  ok = ok && insert_string(block, KEY_COMPRESSION, oxa_compression2string(compression),
                           nullptr) == 0;
  if (!ok) return finish(0, CouldNotWriteBinary, pErrorValue, pstatus, fname);

  block->Flags.HeaderChanged = true;
  block->Flags.DataChanged = true;
  if (disk_write_block(block, &err) != 0)
    return finish(0, err, pErrorValue, pstatus, fname);
  if (file) file->ActiveBlock = nullptr;
  return finish(1, RoutineSucceeded, pErrorValue, pstatus, fname);
}

int oxa_write_data(int stream, long DataNumber, long DataChain, const long *Dim,
                   const void *pData, int MachineType, int *pErrorValue, int *pstatus) {
  static const char fname[] = "oxa_write_data";
  int err = RoutineSucceeded;
  if (!Dim || Dim[0] < 1)
    return finish(0, MissingArrayDimensions, pErrorValue, pstatus, fname);
  size_t count = 0, bytes = 0;
  size_t msize = oxa_machine_sizeof(MachineType);
  if (data_array_length(Dim, msize ? msize : 1, &count, &bytes, &err) != 0)
    return finish(0, err, pErrorValue, pstatus, fname);
  if (count > 0 && !pData)
    return finish(0, CouldNotWriteBinary, pErrorValue, pstatus, fname);
  const void *filedata = nullptr;
  void *temp = nullptr;
  int datatype = 0;
  if (prepare_output_array(pData, MachineType, count, oxa_settings.DataType,
                           oxa_settings.DataValueOffset, &filedata, &temp, &datatype,
                           &bytes, &err) != 0)
    return finish(0, err, pErrorValue, pstatus, fname);
  int status = status_success;
  int r =
      oxa_write_data_raw(stream, DataNumber, DataChain, Dim, filedata, datatype,
                         oxa_settings.DataValueOffset, oxa_byteorder(), 1, &err, &status);
  free(temp);
  return finish(r, err, pErrorValue, pstatus, fname);
}

int oxa_read_data(int stream, long DataNumber, long DataChain, long **pDim,
                  size_t *pDataArraySize, void **pData, int MachineType, int *pErrorValue,
                  int *pstatus) {
  static const char fname[] = "oxa_read_data";
  int err = RoutineSucceeded;
  DBlock *block = nullptr;
  int r = open_read_block(stream, DataNumber, DataChain, &block, &err);
  if (r != 0)
    return finish(0, r > 0 ? CouldNotFindHeader : err, pErrorValue, pstatus, fname);
  void *buffer = pData ? *pData : nullptr;
  size_t buflen = pDataArraySize && buffer ? *pDataArraySize : 0;
  if (block->Flags.DataExternal &&
      get_binary_array(block, buffer, buflen, false, true, &err) != 0) {
    /* nothing usable stays in memory: the next read tries the file again */
    if (block->Flags.ExternalDataAlloc) drop_block_buffer(block);
    block->Flags.DataExternal = true;
    return finish(0, err == CouldNotMallocMemory ? err : CouldNotGetBinaryArray,
                  pErrorValue, pstatus, fname);
  }
  if (pDim && *pDim && block->DataDim && !copydim(*pDim, block->DataDim))
    return finish(0, NotNdData, pErrorValue, pstatus, fname);
  if (renorm_data_array(block, buffer, buflen, MachineType, &err) != 0) {
    if (!block->Flags.InternalData) {
      if (block->Flags.ExternalDataAlloc) drop_block_buffer(block);
      block->Flags.DataExternal = true;
    }
    return finish(0, err, pErrorValue, pstatus, fname);
  }
  bool internal = block->Flags.InternalData;
  void *result = internal ? (buffer ? buffer : block->Raw) : block->Data;
  if (pData) *pData = result;
  if (pDataArraySize)
    *pDataArraySize =
        internal ? (buffer ? buflen : block->RawBufferLen) : block->DataBufferLen;
  if (pDim && !*pDim) *pDim = block->DataDim;
  return finish(1, RoutineSucceeded, pErrorValue, pstatus, fname);
}

int oxa_read_data_raw(int stream, long DataNumber, long DataChain, long **pDim,
                      size_t *pDataArraySize, void **pData, int *pDataType,
                      long *pDataValueOffset, int *pByteOrder, long *pRasterConfiguration,
                      int *pErrorValue, int *pstatus) {
  static const char fname[] = "oxa_read_data_raw";
  int err = RoutineSucceeded;
  if (!pData || !*pData || !pDataArraySize)
    return finish(0, DataBufferTooSmall, pErrorValue, pstatus, fname);
  DBlock *block = nullptr;
  int r = open_read_block(stream, DataNumber, DataChain, &block, &err);
  if (r != 0)
    return finish(0, r > 0 ? CouldNotFindHeader : err, pErrorValue, pstatus, fname);
  if (block->Flags.DataExternal) {
    if (get_binary_array(block, *pData, *pDataArraySize, true, false, &err) != 0) {
      if (block->Flags.ExternalDataAlloc) drop_block_buffer(block);
      block->Flags.DataExternal = true;
      return finish(0, err == DataBufferTooSmall ? err : CouldNotGetBinaryArray,
                    pErrorValue, pstatus, fname);
    }
  } else {
    /* a block in memory: copy its stored array */
    if (!block->Data || !block->DataDim)
      return finish(0, MissingArrayDimensions, pErrorValue, pstatus, fname);
    if (*pDataArraySize < block->DataLen)
      return finish(0, DataBufferTooSmall, pErrorValue, pstatus, fname);
    if (*pData != block->Data) memcpy(*pData, block->Data, block->DataLen);
  }
  if (pDim && *pDim && block->DataDim && !copydim(*pDim, block->DataDim))
    return finish(0, NotNdData, pErrorValue, pstatus, fname);
  if (pDim && !*pDim) *pDim = block->DataDim;
  if (pDataType) *pDataType = static_cast<int>(block->DataType);
  if (pDataValueOffset) *pDataValueOffset = block->DataValueOffset;
  if (pByteOrder) *pByteOrder = static_cast<int>(block->DataByteOrder);
  if (pRasterConfiguration) *pRasterConfiguration = block->DataRasterConfiguration;
  if (!block->Flags.InternalData && block->Flags.ExternalDataAlloc) {
    /* the caller's buffer holds the array; the block keeps no pointer to it */
    block->Data = nullptr;
    block->DataLen = block->DataBufferLen = 0;
    block->Flags.ExternalDataAlloc = false;
    block->Flags.DataExternal = true;
  }
  return finish(1, RoutineSucceeded, pErrorValue, pstatus, fname);
}

int oxa_read_data_dimension(int stream, long DataNumber, long DataChain, long **pDim,
                            size_t *pDataArraySize, int *pErrorValue, int *pstatus) {
  static const char fname[] = "oxa_read_data_dimension";
  int err = RoutineSucceeded;
  DBlock *block = nullptr;
  int r = open_read_block(stream, DataNumber, DataChain, &block, &err);
  if (r > 0) return finish(0, CouldNotFindHeader, pErrorValue, pstatus, fname);
  if (r < 0) {
    finish(0, err, pErrorValue, pstatus, fname);
    return 1;
  }
  std::vector<long> dim;
  if (header_dims(block, dim) != 0) {
    finish(0, CouldNotReadDimension, pErrorValue, pstatus, fname);
    return 1;
  }
  const char *text = header_text(block, KEY_DATATYPE);
  int datatype = text ? oxa_string2datatype(text) : DTypeFloatValue;
  size_t count = 0, bytes = 0;
  if (dim[0] > 0 && data_array_length(dim.data(), oxa_data_sizeof(datatype), &count,
                                      &bytes, &err) != 0) {
    finish(0, CouldNotReadDimension, pErrorValue, pstatus, fname);
    return 1;
  }
  if (pDataArraySize) *pDataArraySize = bytes;
  if (pDim && *pDim) {
    if (!copydim(*pDim, dim.data())) {
      finish(0, NotNdData, pErrorValue, pstatus, fname);
      return 1;
    }
  } else if (pDim) {
    if (block->Data && !block->Flags.DataExternal) {
      *pDim = block->DataDim; /* the array in memory has these dimensions */
    } else {
      if (!set_block_dims(block, dim.data())) {
        finish(0, CouldNotMallocMemory, pErrorValue, pstatus, fname);
        return 1;
      }
      *pDim = block->DataDim;
    }
  }
  finish(1, RoutineSucceeded, pErrorValue, pstatus, fname);
  return 1;
}

int oxa_search_minmax_number(int stream, long DataChain, long *pMinNumber,
                             long *pMaxNumber, int *pErrorValue, int *pstatus) {
  static const char fname[] = "oxa_search_minmax_number";
  if (pMinNumber) *pMinNumber = -1;
  if (pMaxNumber) *pMaxNumber = -2;
  int err = RoutineSucceeded;
  DFile *file = oxa_get_file(stream, &err);
  if (!file) return finish(0, err, pErrorValue, pstatus, fname);
  std::string chainkey;
  if (!find_chainkey(file, DataChain, chainkey))
    return finish(0, MissingKeyDefinition, pErrorValue, pstatus, fname);
  DChain *chain = search_chain(file, chainkey.c_str());
  if (!chain) return finish(0, CouldNotFindHeader, pErrorValue, pstatus, fname);
  const DBlock *lo = nullptr, *hi = nullptr;
  for (const DBlock *b = chain->BlockList; b; b = b->Next) {
    if (!lo || compare_keys(b->BlockKey.c_str(), lo->BlockKey.c_str(), 2) < 0) lo = b;
    if (!hi || compare_keys(b->BlockKey.c_str(), hi->BlockKey.c_str(), 2) > 0) hi = b;
  }
  if (!lo) return finish(0, NoDataBlocksFound, pErrorValue, pstatus, fname);
  if (pMinNumber) *pMinNumber = strtol(lo->BlockKey.c_str(), nullptr, 10);
  if (pMaxNumber) *pMaxNumber = strtol(hi->BlockKey.c_str(), nullptr, 10);
  return finish(1, RoutineSucceeded, pErrorValue, pstatus, fname);
}

int oxa_raster_normalization(void *dest, const void *src, const long data_dim[],
                             long raster_configuration, size_t item) {
  return raster_normalization(dest, src, data_dim, raster_configuration, item, nullptr);
}

long oxa_raster_multiplication(long a, long x) {
  return raster_multiplication(a, x);
}

long oxa_raster_inversion(long x) {
  return raster_inversion(x);
}

long oxa_raster_order2number(const long order[]) {
  return raster_order2number(order);
}
