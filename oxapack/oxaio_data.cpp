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
 * SPDX-License-Identifier: MIT
 */
#include "oxapack/oxaio.h"
#include "oxapack/oxaio_data_int.h"
#include "oxapack/oxaio_int.h"

#include "oxapack/cmpr.h"
#include "oxapack/fileio_int.h"
#include "oxapack/raster.h"

#include "oxapack/nothrow_int.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <new>
#include "oxapack/diag_int.h"

using namespace oxaio;
using namespace oxadiag;

namespace {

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

} // namespace

int oxaio::data_array_length(const long dim[], size_t item, size_t *pcount,
                             size_t *pbytes, int *pErrorValue) {
  if (pErrorValue) *pErrorValue = 0;
  *pcount = 0;
  *pbytes = 0;
  if (!dim || dim[0] < 1) {
    oxa_diag("%s no array dimensions\n", kGetPrefix);
    return set_error(pErrorValue, MissingArrayDimensions);
  }
  size_t count = 1;
  for (long k = 1; k <= dim[0]; k++) {
    if (dim[k] < 1) return 0; /* an empty array */
    if (__builtin_mul_overflow(count, static_cast<size_t>(dim[k]), &count)) {
      oxa_diag("%s product of the dimensions too large\n", kGetPrefix);
      return set_error(pErrorValue, CouldNotGetBinaryArray);
    }
  }
  size_t bytes;
  if (__builtin_mul_overflow(count, item, &bytes) ||
      bytes > static_cast<size_t>(INT64_MAX)) {
    oxa_diag("%s array size too large\n", kGetPrefix);
    return set_error(pErrorValue, CouldNotGetBinaryArray);
  }
  *pcount = count;
  *pbytes = bytes;
  return 0;
}

int oxaio::check_section_length(uint64_t pos, uint64_t avail, uint64_t filesize,
                                int compression, size_t datalen, const char *label,
                                int *pErrorValue) {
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
    oxa_diag("%s %s: read bytes " OXA_POS " less than array size %zu\n", kGetPrefix,
             label ? label : "", avail, datalen);
    return set_error(pErrorValue, CouldNotGetBinaryArray);
  }
  return 0;
}

int oxaio::read_binary_section(FILE *channel, uint64_t pos, uint64_t avail,
                               int compression, void *buf, size_t datalen,
                               size_t swap_item, const char *label, int *pErrorValue) {
  if (pErrorValue) *pErrorValue = 0;
  if (!label) label = "";
  size_t toread = avail < datalen ? static_cast<size_t>(avail) : datalen;
  size_t got = 0;
  if (compression == DCompressionGzip || compression == DCompressionZ) {
    if (fseeko(channel, static_cast<off_t>(pos), SEEK_SET) != 0) {
      oxa_diag("%s fseek %s: %s\n", kGetPrefix, label, strerror(errno));
      return set_error(pErrorValue, CouldNotGetBinaryArray);
    }
    int errval = 0;
    if (cmpr_frinflate(buf, datalen, channel, toread, compression, &got, &errval) != 0) {
      oxa_diag("%s cmpr_frinflate errval=%d (%s)\n", kGetPrefix, errval, label);
      return set_error(pErrorValue, CouldNotGetBinaryArray);
    }
    if (got == datalen && swap_item > 1)
      oxa_bswap(buf, buf, swap_item, datalen / swap_item);
  } else {
    /* uncompressed (an unknown compression is read as plain data), past
     * the stream's buffer: what the stream holds to write goes first */
    int fd = fileno(channel);
    if (fflush(channel) != 0 || fd < 0 ||
        !oxafile::read_section(fd, pos, buf, toread, swap_item, &got))
      oxa_diag("%s fread (%s): %s\n", kGetPrefix, label, strerror(errno));
    else if (got < toread)
      oxa_diag("%s fread (%s)\n", kGetPrefix, label);
  }
  if (got != datalen) {
    oxa_diag("%s read bytes %zu | %lu less than array size %zu | %lu (%s)\n", kGetPrefix,
             got, static_cast<unsigned long>(got), datalen,
             static_cast<unsigned long>(datalen), label);
    return set_error(pErrorValue, CouldNotGetBinaryArray);
  }
  return 0;
}

int oxaio::renorm_array(void *dest, size_t destlen, void *data, size_t datalen,
                        const long dim[], int datatype, int byteorder, long raster,
                        long value_offset, int mtype, int *pErrorValue) {
  if (pErrorValue) *pErrorValue = 0;
  int stored_mtype = oxa_datatype2machinetype(datatype);
  size_t item = oxa_data_sizeof(datatype);
  size_t out_item = oxa_machine_sizeof(mtype);
  if (stored_mtype == MTypeInvalid || out_item == 0) {
    oxa_diag("%s cannot convert %s to %s\n", kRenormPrefix, oxa_datatype2string(datatype),
             MachineType2String(mtype));
    return set_error(pErrorValue, DataConversionFailed);
  }
  size_t count, bytes;
  if (data_array_length(dim, item, &count, &bytes, pErrorValue) != 0) return -1;
  size_t outsize;
  if (__builtin_mul_overflow(count, out_item, &outsize)) {
    oxa_diag("%s array size too large\n", kRenormPrefix);
    return set_error(pErrorValue, CouldNotGetBinaryArray);
  }
  if (datalen < bytes) {
    oxa_diag("%s data %zu | %lu bytes < %zu | %lu bytes\n", kRenormPrefix, datalen,
             static_cast<unsigned long>(datalen), bytes,
             static_cast<unsigned long>(bytes));
    return set_error(pErrorValue, CouldNotGetBinaryArray);
  }
  if (destlen < outsize) {
    oxa_diag("%s allocated buffer < %zu | %lu bytes\n", kRenormPrefix, outsize,
             static_cast<unsigned long>(outsize));
    return set_error(pErrorValue, CouldNotGetBinaryArray);
  }
  if (count == 0) return 0;

  /* any stored order that is not the host's (an unknown one and
   * FixedByteOrder included) is swapped */
  bool swap = item > 1 && byteorder != oxa_byteorder();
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
        oxa_diag("%s malloc of %zu | %lu bytes failed\n", kRenormPrefix, bytes,
                 static_cast<unsigned long>(bytes));
        return set_error(pErrorValue, CouldNotMallocMemory);
      }
      target = reordered.data();
    }
    int rerr = 0;
    if (raster_normalization(target, data, dim, raster, item, &rerr) != 0) {
      oxa_diag("%s raster configuration %ld\n", kRenormPrefix, raster);
      return set_error(pErrorValue, DataConversionFailed);
    }
    if (target == dest) return 0;
    src = reordered.data();
  }
  if (oxa_machine2machine(dest, mtype, src, value_offset, stored_mtype, count) != 0) {
    oxa_diag("%s conversion of %s to %s failed\n", kRenormPrefix,
             MachineType2String(stored_mtype), MachineType2String(mtype));
    return set_error(pErrorValue, DataConversionFailed);
  }
  return 0;
}

namespace {

/* The buffer of the last array converted for writing, kept for the next
 * one: a series of images written in another data type converts into the
 * same pages, not into new ones that the system must map and clear for
 * every image.  Given back after each write; freed when no stream is open
 * any more (release_conversion_buffer). */
struct ConversionBuffer {
  void *ptr = nullptr;
  size_t cap = 0;
  bool lent = false;
} conversion;

} // namespace

void *oxaio::take_conversion_buffer(size_t n) {
  if (conversion.lent) return malloc(n ? n : 1); /* in use: one of its own */
  if (conversion.ptr && conversion.cap >= n && conversion.cap - n <= n) {
    conversion.lent = true;
    return conversion.ptr;
  }
  free(conversion.ptr);
  conversion = ConversionBuffer();
  void *p = malloc(n ? n : 1);
  if (!p) return nullptr;
  conversion.ptr = p;
  conversion.cap = n;
  conversion.lent = true;
  return p;
}

void oxaio::give_back_conversion_buffer(void *p) {
  if (p && p == conversion.ptr)
    conversion.lent = false;
  else
    free(p);
}

void oxaio::release_conversion_buffer() {
  if (conversion.lent) return; /* still being written: given back later */
  free(conversion.ptr);
  conversion = ConversionBuffer();
}

int oxaio::prepare_output_array(const void *pData, int mtype, size_t count,
                                int out_datatype, long out_offset, const void **pfile,
                                void **ptemp, int *pdatatype, size_t *pbytes,
                                int *pErrorValue) {
  if (pErrorValue) *pErrorValue = 0;
  *ptemp = nullptr;
  *pfile = pData;
  int datatype = out_datatype ? out_datatype : oxa_machinetype2datatype(mtype);
  int out_mtype = out_datatype ? oxa_datatype2machinetype(out_datatype) : mtype;
  *pdatatype = datatype;
  size_t item = oxa_data_sizeof(datatype);
  if (out_mtype == MTypeInvalid || oxa_machine_sizeof(mtype) == 0 || item == 0 ||
      out_offset == LONG_MIN) {
    oxa_diag("%s cannot write %s as %s\n", kWritePrefix, MachineType2String(mtype),
             oxa_datatype2string(datatype));
    return set_error(pErrorValue, DataConversionFailed);
  }
  if (count > SIZE_MAX / 8) return set_error(pErrorValue, CouldNotMallocMemory);
  *pbytes = count * item;
  if (oxa_machinetype2datatype(out_mtype) == oxa_machinetype2datatype(mtype) &&
      out_offset == 0)
    return 0;
  if (count == 0) return 0;
  void *temp = take_conversion_buffer(*pbytes);
  if (!temp) {
    oxa_diag("%s malloc of %zu bytes failed\n", kWritePrefix, *pbytes);
    return set_error(pErrorValue, CouldNotMallocMemory);
  }
  if (oxa_machine2machine(temp, out_mtype, pData, -out_offset, mtype, count) != 0) {
    give_back_conversion_buffer(temp);
    oxa_diag("%s conversion of %s to %s failed\n", kWritePrefix,
             MachineType2String(mtype), MachineType2String(out_mtype));
    return set_error(pErrorValue, DataConversionFailed);
  }
  *ptemp = temp;
  *pfile = temp;
  return 0;
}

int oxaio::compress_binary_section(const void *data, size_t datalen, int compression,
                                   void **praw, size_t *prawlen, int *pused,
                                   const char *label, int *pErrorValue) {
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
    oxa_diag("%s malloc\n", kCompressPrefix);
    return set_error(pErrorValue, CouldNotMallocMemory);
  }
  size_t rawlen = 0;
  int errval = 0;
  int rc = cmpr_deflate_fit(raw, datalen, data, datalen, compression, &rawlen, &errval);
  if (rc < 0) {
    free(raw);
    oxa_diag("%s cmpr_deflate (errval=%d)\n", kCompressPrefix, errval);
    return set_error(pErrorValue, errval);
  }
  if (rc > 0 || rawlen >= datalen) {
    /* Noisy data can be incompressible; failing here would stop a long
     * series at a random frame.  Such a block is stored as it is. */
    free(raw);
    oxa_diag("WARNING: %s: compressed data not smaller than %zu bytes, written with "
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
  int datatype = DEFAULT_DATATYPE;
  int byteorder = DEFAULT_BYTEORDER;
  int compression = DEFAULT_COMPRESSION;
  long offset = 0;
  long raster = 1;
};

const char *const KEY_VALUEOFFSET = "DataValueOffset";
const char *const KEY_RASTER = "DataRasterConfiguration";

const char *header_text(DBlock *block, const char *key) {
  SElement *symbol = search_general(block, key);
  return symbol ? symbol->String.c_str() : nullptr;
}

std::string dim_key(long k) {
  return std::string(KEY_DIM) + std::to_string(k);
}

} // namespace

int oxaio::header_dims(DBlock *block, std::vector<long> &dim) {
  dim.assign(1, 0);
  for (long k = 1;; k++) {
    std::string key = dim_key(k);
    const char *text = header_text(block, key.c_str());
    if (!text) return 0;
    int err = 0;
    long value = oxa_str2long(text, &err);
    if (err || value < INT32_MIN || value > INT32_MAX) {
      oxa_diag("ERROR: Failed to read header value %s\n", key.c_str());
      dim.assign(1, 0);
      return -1;
    }
    dim.push_back(value);
    dim[0] = k;
  }
}

namespace {

/* An integer header value with a default; a bad value is warned about. */
long header_long(DBlock *block, const char *key, long fallback) {
  const char *text = header_text(block, key);
  if (!text) return fallback;
  int err = 0;
  long value = oxa_str2long(text, &err);
  if (err) {
    oxa_diag("WARNING: Failed to convert header value %s = %s\n", key, text);
    oxa_diag("         Using %s = %ld\n", key, fallback);
    return fallback;
  }
  return value;
}

int stored_form(DBlock *block, StoredForm &form) {
  if (header_dims(block, form.dim) != 0) return -1;
  const char *text = header_text(block, KEY_DATATYPE);
  if (text) form.datatype = oxa_string2datatype(text);
  if ((text = header_text(block, KEY_BYTEORDER))) {
    form.byteorder = oxa_string2byteorder(text);
    DFile *file = oxa_block_file(block);
    if (form.byteorder == BOrderInvalid && file && !file->ByteOrderWarned) {
      /* read as not the host's order (tolerate): say so, once per file */
      oxa_diag("WARNING: %s: %s = %s is no known byte order (block %s); such data are "
               "read byte-swapped\n",
               file->Name.c_str(), KEY_BYTEORDER, text, oxa_block_id(block).c_str());
      file->ByteOrderWarned = true;
    }
  }
  if ((text = header_text(block, KEY_COMPRESSION)))
    form.compression = oxa_string2compression(text);
  form.offset = header_long(block, KEY_VALUEOFFSET, 0);
  form.raster = header_long(block, KEY_RASTER, 1);
  return 0;
}

/* Tolerant reading of the stored form: a byte order that is not known is
 * taken as "not the host's" (swapped when elements have several bytes), a
 * compression that is not known as plain data. */
void tolerate(StoredForm &form) {
  if (form.compression != DCompressionGzip && form.compression != DCompressionZ)
    form.compression = DCompressionNone;
}

/* The stored form of an array a block holds in memory (InternalData). */
int memory_form(DBlock *block, StoredForm &form) {
  const long *dim = oxa_block_dims(block);
  if (!block->Data.Ptr || !dim || dim[0] < 1) {
    oxa_diag("%s no array dimensions\n", kGetPrefix);
    return -1;
  }
  form.dim.assign(dim, dim + dim[0] + 1);
  form.datatype = static_cast<int>(block->DataType);
  form.byteorder = static_cast<int>(block->DataByteOrder);
  form.compression = DCompressionNone;
  form.offset = block->DataValueOffset;
  form.raster = block->DataRasterConfiguration;
  return 0;
}

/* Gives the block its own copy of a dimension array (in the buffer it
 * already has when that fits, so that a dimension array handed out for this
 * block stays where it is). */
bool set_block_dims(DBlock *block, const long *dim) {
  size_t n = static_cast<size_t>(dim[0]);
  size_t bytes = (n + 2) * sizeof(long);
  if (dim == oxa_block_dims(block)) return true;
  if (!oxa_array_reserve(block->Dims, bytes)) return false;
  long *copy = oxa_block_dims(block);
  memcpy(copy, dim, (n + 1) * sizeof(long));
  copy[n + 1] = 0;
  block->Dims.Length = bytes;
  return true;
}

/* Whether dimensions src fit a caller's array of dest[0] places: surplus
 * dimensions must be 1. */
bool dims_fit(const long *dest, const long *src) {
  for (long k = dest[0] + 1; k <= src[0]; k++)
    if (src[k] != 1) return false;
  return true;
}

/* Copies dimensions into a caller's array of dest[0] places, padding with 1
 * (dims_fit must hold). */
void copydim(long *dest, const long *src) {
  for (long k = 1; k <= dest[0]; k++)
    dest[k] = k <= src[0] ? src[k] : 1;
}

/* An array of n bytes for a caller, from malloc (at least one byte, so
 * that an empty array is a pointer like any other); null when memory runs
 * out. */
void *callers_array(size_t n) {
  return malloc(n ? n : 1);
}

/* Frees a stage array of a read on every way out. */
struct FreeOnExit {
  void *p = nullptr;
  FreeOnExit() = default;
  FreeOnExit(const FreeOnExit &) = delete;
  FreeOnExit &operator=(const FreeOnExit &) = delete;
  ~FreeOnExit() { free(p); }
};

/* Size of an open file on disk (blocks are flushed when they are written). */
uint64_t file_size_of_fd(int fd) {
  struct stat st;
  if (fstat(fd, &st) != 0) return 0;
  return static_cast<uint64_t>(st.st_size);
}

uint64_t file_size_of(FILE *channel) {
  return file_size_of_fd(fileno(channel));
}

/* Element size and byte length of a stored form; -1 (with a message) when
 * the data type has no size or the array is too large. */
int form_length(const StoredForm &form, const char *label, size_t *pitem, size_t *pcount,
                size_t *pdatalen, int *pErrorValue) {
  *pitem = oxa_data_sizeof(form.datatype);
  *pcount = *pdatalen = 0;
  if (form.dim[0] < 1) {
    oxa_diag("%s no array dimensions\n", kRenormPrefix);
    return set_error(pErrorValue, MissingArrayDimensions);
  }
  if (*pitem == 0) {
    oxa_diag("%s %s: data type %s cannot be read\n", kGetPrefix, label,
             oxa_datatype2string(form.datatype));
    return set_error(pErrorValue, CouldNotGetBinaryArray);
  }
  if (data_array_length(form.dim.data(), *pitem, pcount, pdatalen, pErrorValue) != 0)
    return set_error(pErrorValue, CouldNotGetBinaryArray);
  return 0;
}

} // namespace

namespace {

/* Where a block's stored array is: its own file or an external binary
 * file (the file's, see DFile::External). */
struct Section {
  FILE *channel = nullptr;
  FILE *external = nullptr;
  uint64_t pos = 0, avail = 0;
};

/* The external binary file `name` open for reading: the one the file kept
 * open when it is that, else opened now (a name without a full stop that
 * does not exist is also tried with one) and kept instead.  The frames of
 * a BSL memory are read one after another from one such file, which is
 * then opened once, not once per frame.  Null with a message when it
 * cannot be opened. */
FILE *external_file(DFile *file, const std::string &name) {
  if (file->External && file->ExternalName == name) return file->External;
  if (file->External) {
    fclose(file->External);
    file->External = nullptr;
    file->ExternalName.clear();
  }
  std::string used;
  FILE *fp = oxafile::open_named_file(name, &used);
  if (!fp) {
    const int err = errno;
    oxa_diag("%s fopen %s: %s\n", kGetPrefix, used.c_str(),
             err == EINVAL ? "not a regular file" : strerror(err));
    return nullptr;
  }
  try {
    file->ExternalName = name;
  } catch (const std::bad_alloc &) {
    fclose(fp);
    throw;
  }
  file->External = fp;
  return fp;
}

/* Finds the section of a block's stored array of datalen bytes and checks,
 * before any buffer is allocated for it, that it can hold the array.  0 or
 * -1 (CouldNotGetBinaryArray). */
int open_section(DBlock *block, const StoredForm &form, size_t datalen, const char *label,
                 Section &sec, int *pErrorValue) {
  DFile *file = oxa_block_file(block);
  if (!file) return set_error(pErrorValue, CouldNotGetBinaryArray);
  sec.channel = file->Channel;
  sec.pos = block->BinaryPos;
  sec.avail = block->BinaryLen;
  if (!block->BinaryFileName.empty()) {
    sec.external = external_file(file, block->BinaryFileName);
    if (!sec.external) return set_error(pErrorValue, CouldNotGetBinaryArray);
    sec.channel = sec.external;
    sec.pos = block->BinaryFilePos;
    sec.avail = block->BinaryFileLen ? block->BinaryFileLen : datalen;
  }
  if (!sec.channel) {
    oxa_diag("%s %s: no file\n", kGetPrefix, label);
    return set_error(pErrorValue, CouldNotGetBinaryArray);
  }
  const char *where = sec.external ? block->BinaryFileName.c_str() : label;
  if (check_section_length(sec.pos, sec.avail, file_size_of(sec.channel),
                           form.compression, datalen, where, pErrorValue) != 0)
    return set_error(pErrorValue, CouldNotGetBinaryArray);
  return 0;
}

/* The stored form of a block's array, from its header (data on disk) or
 * from the block (array in memory). */
int block_form(DBlock *block, StoredForm &form, int *pErrorValue) {
  if (block->Flags.DataExternal) {
    if (stored_form(block, form) != 0)
      return set_error(pErrorValue, CouldNotGetBinaryArray);
  } else if (memory_form(block, form) != 0) {
    return set_error(pErrorValue, MissingArrayDimensions);
  }
  tolerate(form);
  return 0;
}

/* Fills buf with the stored array (datalen bytes): read from its section
 * on disk (opened by open_section), or copied from the block's array in
 * memory; with swap_item > 1 the bytes of every element are reversed on
 * the way. */
int fill_stored(DBlock *block, const StoredForm &form, const Section &sec, void *buf,
                size_t datalen, size_t swap_item, const char *label, int *pErrorValue) {
  if (block->Flags.DataExternal) {
    if (datalen > 0 &&
        read_binary_section(sec.channel, sec.pos, sec.avail, form.compression, buf,
                            datalen, swap_item, label, pErrorValue) != 0)
      return set_error(pErrorValue, CouldNotGetBinaryArray);
    return 0;
  }
  if (block->Data.Length < datalen) {
    oxa_diag("%s %s: %zu bytes in memory, less than array size %zu\n", kGetPrefix, label,
             block->Data.Length, datalen);
    return set_error(pErrorValue, CouldNotGetBinaryArray);
  }
  if (buf != block->Data.Ptr && datalen > 0) memcpy(buf, block->Data.Ptr, datalen);
  if (swap_item > 1) oxa_bswap(buf, buf, swap_item, datalen / swap_item);
  return 0;
}

/* Hands the dimensions to the caller: copied into the caller's array
 * dimbuf, else into a new array of the caller's in *pDim (N + 2 places,
 * the last one 0).  The block keeps its own copy. */
bool give_dims(DBlock *block, const long *dim, long **pDim, long *dimbuf) {
  if (!set_block_dims(block, dim)) return false;
  if (dimbuf) {
    copydim(dimbuf, dim);
  } else if (pDim) {
    size_t n = static_cast<size_t>(dim[0]);
    long *copy = static_cast<long *>(callers_array((n + 2) * sizeof(long)));
    if (!copy) return false;
    memcpy(copy, dim, (n + 1) * sizeof(long));
    copy[n + 1] = 0;
    *pDim = copy;
  }
  return true;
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

namespace {

/* RoutineSucceeded when Dim gives the dimensions of an array to write, else
 * the error to report (a negative dimension is said). */
int check_write_dims(const long *Dim) {
  if (!Dim || Dim[0] < 1) return MissingArrayDimensions;
  for (long k = 1; k <= Dim[0]; k++)
    if (Dim[k] < 0) {
      oxa_diag("%s dimension %s = %ld is negative\n", kWritePrefix, dim_key(k).c_str(),
               Dim[k]);
      return CouldNotWriteDimension;
    }
  return RoutineSucceeded;
}

} // namespace

int oxa_write_data_raw(int stream, long DataNumber, long DataChain, const long *Dim,
                       const void *pData, int DataType, long DataValueOffset,
                       int ByteOrder, long RasterConfiguration, int *pErrorValue,
                       int *pstatus) {
  return oxanothrow::guard(
      [&]() -> int {
        static const char fname[] = "oxa_write_data_raw";
        int err = RoutineSucceeded;
        size_t count = 0, bytes = 0;
        size_t item = oxa_data_sizeof(DataType);
        const int bad_dims = check_write_dims(Dim);
        if (bad_dims != RoutineSucceeded)
          return finish(0, bad_dims, pErrorValue, pstatus, fname);
        if (item == 0)
          return finish(0, DataConversionFailed, pErrorValue, pstatus, fname);
        if (data_array_length(Dim, item, &count, &bytes, &err) != 0)
          return finish(0, err, pErrorValue, pstatus, fname);
        if (bytes > 0 && !pData)
          return finish(0, CouldNotWriteBinary, pErrorValue, pstatus, fname);
        int compression = oxa_settings.DataCompression ? oxa_settings.DataCompression
                                                       : DCompressionNone;

        DBlock *block = nullptr;
        if (open_write_block(stream, DataNumber, DataChain, &block, &err) != 0)
          return finish(0, err, pErrorValue, pstatus, fname);
        DFile *file = oxa_block_file(block);
        bool internal = block->Flags.InternalData || (file && file->Flags.TemporaryFile);
        /* whatever happens, the block keeps no pointer to the caller's array and
         * no compressed copy of it */
        struct Forget {
          DBlock *b;
          ~Forget() {
            if (b->Source) {
              b->Source = nullptr;
              b->SourceLen = 0;
              b->Flags.DataChanged = false;
              b->Flags.DataExternal = true;
            }
            oxa_array_release(b->Packed);
          }
        } forget{block};

        free_block_data(block);
        if (internal) {
          /* a block in memory only keeps a copy of its own, stored as it is */
          if (!oxa_array_reserve(block->Data, bytes))
            return finish(0, CouldNotMallocMemory, pErrorValue, pstatus, fname);
          if (bytes) memcpy(block->Data.Ptr, pData, bytes);
          block->Data.Length = bytes;
          compression = DCompressionNone;
        } else {
          block->Source = pData;
          block->SourceLen = bytes;
        }
        block->DataType = DataType;
        block->DataValueOffset = DataValueOffset;
        block->DataByteOrder = ByteOrder;
        block->DataRasterConfiguration = RasterConfiguration;
        block->DataCompression = compression;
        if (!set_block_dims(block, Dim))
          return finish(0, CouldNotMallocMemory, pErrorValue, pstatus, fname);

        /* compress now, with every helper of the thread budget (a read ahead
         * in progress finishes first); incompressible data are stored as
         * they are */
        if (compression == DCompressionGzip || compression == DCompressionZ) {
          read_ahead_wait();
          void *raw = nullptr;
          size_t rawlen = 0;
          int used = compression;
          if (compress_binary_section(pData, bytes, compression, &raw, &rawlen, &used,
                                      oxa_block_id(block).c_str(), &err) != 0) {
            block->Flags.BadBlock = true;
            return finish(0, err, pErrorValue, pstatus, fname);
          }
          block->Packed.Ptr = raw;
          block->Packed.Capacity = raw ? bytes : 0;
          block->Packed.Length = rawlen;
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
        ok = insert_string(block, KEY_DATATYPE, oxa_datatype2string(DataType), nullptr) ==
             0;
        if (ok && DataValueOffset != 0)
          ok = put_long(block, KEY_VALUEOFFSET, DataValueOffset);
        else if (ok)
          remove_string(block, KEY_VALUEOFFSET);
        ok = ok && insert_string(block, KEY_BYTEORDER, oxa_byteorder2string(ByteOrder),
                                 nullptr) == 0;
        if (ok && RasterConfiguration != 1)
          ok = put_long(block, KEY_RASTER, RasterConfiguration);
        else if (ok)
          remove_string(block, KEY_RASTER);
        ok = ok && insert_string(block, KEY_COMPRESSION,
                                 oxa_compression2string(compression), nullptr) == 0;
        if (!ok) return finish(0, CouldNotWriteBinary, pErrorValue, pstatus, fname);

        block->Flags.HeaderChanged = true;
        block->Flags.DataChanged = true;
        if (disk_write_block(block, &err) != 0)
          return finish(0, err, pErrorValue, pstatus, fname);
        if (file) file->ActiveBlock = nullptr;
        return finish(1, RoutineSucceeded, pErrorValue, pstatus, fname);
      },
      out_of_memory(pErrorValue, pstatus, 0));
}

int oxa_write_data(int stream, long DataNumber, long DataChain, const long *Dim,
                   const void *pData, int MachineType, int *pErrorValue, int *pstatus) {
  return oxanothrow::guard(
      [&]() -> int {
        static const char fname[] = "oxa_write_data";
        int err = RoutineSucceeded;
        const int bad_dims = check_write_dims(Dim);
        if (bad_dims != RoutineSucceeded)
          return finish(0, bad_dims, pErrorValue, pstatus, fname);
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
                                 oxa_settings.DataValueOffset, &filedata, &temp,
                                 &datatype, &bytes, &err) != 0)
          return finish(0, err, pErrorValue, pstatus, fname);
        int status = status_success;
        int r = oxa_write_data_raw(stream, DataNumber, DataChain, Dim, filedata, datatype,
                                   oxa_settings.DataValueOffset, oxa_byteorder(), 1, &err,
                                   &status);
        give_back_conversion_buffer(temp);
        return finish(r, err, pErrorValue, pstatus, fname);
      },
      out_of_memory(pErrorValue, pstatus, 0));
}

namespace {

/* Ends the read ahead of a stream on every way out of a read. */
struct EndReadAhead {
  int stream;
  ~EndReadAhead() { end_read_ahead(stream); }
};

int read_data(int stream, long DataNumber, long DataChain, long **pDim,
              size_t *pDataArraySize, void **pData, int MachineType, int *pErrorValue,
              int *pstatus, const char *fname) {
  int err = RoutineSucceeded;
  EndReadAhead end_ahead{stream};
  DBlock *block = nullptr;
  int r = open_read_block(stream, DataNumber, DataChain, &block, &err);
  if (r != 0)
    return finish(0, r > 0 ? CouldNotFindHeader : err, pErrorValue, pstatus, fname);
  std::string label = oxa_block_id(block);
  /* what the caller passes in is its own, borrowed for this call */
  void *buffer = pData ? *pData : nullptr;
  size_t buflen = buffer && pDataArraySize ? *pDataArraySize : 0;
  long *dimbuf = pDim ? *pDim : nullptr;

  StoredForm form;
  size_t item = 0, count = 0, datalen = 0;
  if (block_form(block, form, &err) != 0 ||
      form_length(form, label.c_str(), &item, &count, &datalen, &err) != 0)
    return finish(0, err, pErrorValue, pstatus, fname);
  if (dimbuf && !dims_fit(dimbuf, form.dim.data()))
    return finish(0, NotNdData, pErrorValue, pstatus, fname);
  size_t msize = oxa_machine_sizeof(MachineType), outsize = 0;
  if (msize == 0 || oxa_datatype2machinetype(form.datatype) == MTypeInvalid) {
    oxa_diag("%s cannot convert %s to %s\n", kRenormPrefix,
             oxa_datatype2string(form.datatype), MachineType2String(MachineType));
    return finish(0, DataConversionFailed, pErrorValue, pstatus, fname);
  }
  if (__builtin_mul_overflow(count, msize, &outsize)) {
    oxa_diag("%s array size too large\n", kRenormPrefix);
    return finish(0, CouldNotGetBinaryArray, pErrorValue, pstatus, fname);
  }
  if (buffer && buflen < outsize) {
    oxa_diag("%s allocated buffer < %zu | %lu bytes\n", kRenormPrefix, outsize,
             static_cast<unsigned long>(outsize));
    return finish(0, CouldNotGetBinaryArray, pErrorValue, pstatus, fname);
  }

  Section sec;
  if (block->Flags.DataExternal &&
      open_section(block, form, datalen, label.c_str(), sec, &err) != 0)
    return finish(0, CouldNotGetBinaryArray, pErrorValue, pstatus, fname);

  /* Where the stored array goes: the caller's buffer when it holds it,
   * else a new array: the caller's when it gave none (room for the stored
   * and for the converted array), a stage freed at the end when its buffer
   * is too small for the stored one. */
  FreeOnExit stage_array;
  void *stage = buffer, *result = nullptr;
  size_t result_len = buflen;
  if (!buffer || buflen < datalen) {
    size_t need = buffer ? datalen : (datalen > outsize ? datalen : outsize);
    stage = callers_array(need);
    if (!stage) {
      oxa_diag("%s malloc\n", kGetPrefix);
      return finish(0, CouldNotMallocMemory, pErrorValue, pstatus, fname);
    }
    if (buffer) {
      stage_array.p = stage;
    } else {
      result = stage;
      result_len = need;
    }
  }
  FreeOnExit unused_result;
  unused_result.p = result; /* until it is handed out */
  int host = oxa_byteorder();
  size_t swap = item > 1 && form.byteorder != host ? item : 0;
  /* The section may be in the buffer already, read ahead.  The read ahead
   * of this stream ends here, its helper done with any buffer it was lent,
   * before anything is written into the stage. */
  bool read_ahead =
      take_read_ahead(stream, block, sec.external ? fileno(sec.channel) : -1, sec.pos,
                      stage, datalen, swap) &&
      sec.external && form.compression == DCompressionNone;
  if (!read_ahead &&
      fill_stored(block, form, sec, stage, datalen, swap, label.c_str(), &err) != 0)
    return finish(0, CouldNotGetBinaryArray, pErrorValue, pstatus, fname);
  void *dest = buffer ? buffer : result;
  if (renorm_array(dest, result_len, stage, datalen, form.dim.data(), form.datatype, host,
                   form.raster, form.offset, MachineType, &err) != 0)
    return finish(0, err, pErrorValue, pstatus, fname);
  if (!give_dims(block, form.dim.data(), pDim, dimbuf))
    return finish(0, CouldNotMallocMemory, pErrorValue, pstatus, fname);
  unused_result.p = nullptr;
  if (pData) *pData = dest;
  if (pDataArraySize) *pDataArraySize = result_len;
  return finish(1, RoutineSucceeded, pErrorValue, pstatus, fname);
}

/* Sections smaller than this are only read: a helper thread would cost more
 * than it saves. */
const size_t kMinReadAhead = size_t{1} << 20;

} // namespace

int oxa_read_data(int stream, long DataNumber, long DataChain, long **pDim,
                  size_t *pDataArraySize, void **pData, int MachineType, int *pErrorValue,
                  int *pstatus) {
  return oxanothrow::guard(
      [&]() -> int {
        return read_data(stream, DataNumber, DataChain, pDim, pDataArraySize, pData,
                         MachineType, pErrorValue, pstatus, "oxa_read_data");
      },
      out_of_memory(pErrorValue, pstatus, 0));
}

int oxa_read_ahead(int stream, long DataNumber, long DataChain, void *buffer, size_t size,
                   int *pErrorValue, int *pstatus) {
  return oxanothrow::guard(
      [&]() -> int {
        static const char fname[] = "oxa_read_ahead";
        end_read_ahead(stream);
        int err = RoutineSucceeded;
        DFile *file = oxa_get_file(stream, &err);
        if (!file) return finish(0, err, pErrorValue, pstatus, fname);
        finish(1, RoutineSucceeded, pErrorValue, pstatus, fname);
        if (!buffer || size < kMinReadAhead) return 0;
        /* Only a block whose header is in memory (nothing is read to look at
         * it) and whose uncompressed array lies in an external data file. */
        DBlock *block = nullptr;
        if (oxa_find_block(stream, DataNumber, DataChain, false, nullptr, &block, &err) !=
                1 ||
            block->Flags.HeaderExternal || !block->Flags.DataExternal ||
            block->BinaryFileName.empty())
          return 0;
        StoredForm form;
        size_t item = 0, count = 0, datalen = 0;
        if (stored_form(block, form) != 0) return 0;
        tolerate(form);
        if (form.compression != DCompressionNone || form.dim[0] < 1 ||
            oxa_data_sizeof(form.datatype) == 0 ||
            data_array_length(form.dim.data(), oxa_data_sizeof(form.datatype), &count,
                              &datalen, &err) != 0 ||
            datalen > size || datalen < kMinReadAhead)
          return 0;
        item = oxa_data_sizeof(form.datatype);
        uint64_t avail = block->BinaryFileLen ? block->BinaryFileLen : datalen;
        if (avail < datalen) return 0;
        FILE *fp = oxafile::open_named_file(block->BinaryFileName, nullptr);
        if (!fp) return 0;
        int fd = fcntl(fileno(fp), F_DUPFD_CLOEXEC, 0);
        fclose(fp);
        if (fd < 0 || file_size_of_fd(fd) < block->BinaryFilePos + datalen) {
          if (fd >= 0) close(fd);
          return 0;
        }
        size_t swap = item > 1 && form.byteorder != oxa_byteorder() ? item : 0;
        return start_read_ahead(stream, block, fd, block->BinaryFilePos, buffer, datalen,
                                swap)
                   ? 1
                   : 0;
      },
      out_of_memory(pErrorValue, pstatus, 0));
}

int oxa_read_data_raw(int stream, long DataNumber, long DataChain, long **pDim,
                      size_t *pDataArraySize, void **pData, int *pDataType,
                      long *pDataValueOffset, int *pByteOrder, long *pRasterConfiguration,
                      int *pErrorValue, int *pstatus) {
  return oxanothrow::guard(
      [&]() -> int {
        static const char fname[] = "oxa_read_data_raw";
        int err = RoutineSucceeded;
        /* a buffer lent for reading ahead is the caller's again, before
         * anything is read into the caller's buffer */
        end_read_ahead(stream);
        if (!pData || !*pData || !pDataArraySize) {
          oxa_diag("%s no buffer supplied\n", kGetPrefix);
          return finish(0, CouldNotGetBinaryArray, pErrorValue, pstatus, fname);
        }
        DBlock *block = nullptr;
        int r = open_read_block(stream, DataNumber, DataChain, &block, &err);
        if (r != 0)
          return finish(0, r > 0 ? CouldNotFindHeader : err, pErrorValue, pstatus, fname);
        std::string label = oxa_block_id(block);
        void *buffer = *pData;
        size_t buflen = *pDataArraySize;
        long *dimbuf = pDim ? *pDim : nullptr;

        StoredForm form;
        size_t item = 0, count = 0, datalen = 0;
        if (block_form(block, form, &err) != 0 ||
            form_length(form, label.c_str(), &item, &count, &datalen, &err) != 0)
          return finish(0, err == MissingArrayDimensions ? err : CouldNotGetBinaryArray,
                        pErrorValue, pstatus, fname);
        if (dimbuf && !dims_fit(dimbuf, form.dim.data()))
          return finish(0, NotNdData, pErrorValue, pstatus, fname);
        if (buflen < datalen) {
          oxa_diag("%s supplied buffer < %zu | %lu bytes\n", kGetPrefix, datalen,
                   static_cast<unsigned long>(datalen));
          return finish(0, CouldNotGetBinaryArray, pErrorValue, pstatus, fname);
        }
        Section sec;
        if ((block->Flags.DataExternal &&
             open_section(block, form, datalen, label.c_str(), sec, &err) != 0) ||
            fill_stored(block, form, sec, buffer, datalen, 0, label.c_str(), &err) != 0)
          return finish(0, CouldNotGetBinaryArray, pErrorValue, pstatus, fname);
        if (!give_dims(block, form.dim.data(), pDim, dimbuf))
          return finish(0, CouldNotMallocMemory, pErrorValue, pstatus, fname);
        if (pDataType) *pDataType = form.datatype;
        if (pDataValueOffset) *pDataValueOffset = form.offset;
        if (pByteOrder) *pByteOrder = form.byteorder;
        if (pRasterConfiguration) *pRasterConfiguration = form.raster;
        return finish(1, RoutineSucceeded, pErrorValue, pstatus, fname);
      },
      out_of_memory(pErrorValue, pstatus, 0));
}

int oxa_read_data_dimension(int stream, long DataNumber, long DataChain, long **pDim,
                            size_t *pDataArraySize, int *pErrorValue, int *pstatus) {
  return oxanothrow::guard(
      [&]() -> int {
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
        int datatype = text ? oxa_string2datatype(text) : DEFAULT_DATATYPE;
        size_t count = 0, bytes = 0;
        if (dim[0] > 0 && data_array_length(dim.data(), oxa_data_sizeof(datatype), &count,
                                            &bytes, &err) != 0) {
          finish(0, CouldNotReadDimension, pErrorValue, pstatus, fname);
          return 1;
        }
        if (pDataArraySize) *pDataArraySize = bytes;
        long *dimbuf = pDim ? *pDim : nullptr;
        if (dimbuf && !dims_fit(dimbuf, dim.data())) {
          finish(0, NotNdData, pErrorValue, pstatus, fname);
          return 1;
        }
        if (pDim && !give_dims(block, dim.data(), pDim, dimbuf)) {
          finish(0, CouldNotMallocMemory, pErrorValue, pstatus, fname);
          return 1;
        }
        finish(1, RoutineSucceeded, pErrorValue, pstatus, fname);
        return 1;
      },
      out_of_memory(pErrorValue, pstatus, 1));
}

int oxa_search_minmax_number(int stream, long DataChain, long *pMinNumber,
                             long *pMaxNumber, int *pErrorValue, int *pstatus) {
  return oxanothrow::guard(
      [&]() -> int {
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
        long lo = 0, hi = 0;
        if (!oxa_chain_range(chain, &lo, &hi))
          return finish(0, NoDataBlocksFound, pErrorValue, pstatus, fname);
        if (pMinNumber) *pMinNumber = lo;
        if (pMaxNumber) *pMaxNumber = hi;
        return finish(1, RoutineSucceeded, pErrorValue, pstatus, fname);
      },
      out_of_memory(pErrorValue, pstatus, 0));
}

int oxa_raster_normalization(void *dest, const void *src, const long data_dim[],
                             long raster_configuration, size_t item) {
  return oxanothrow::guard(
      [&]() -> int {
        return raster_normalization(dest, src, data_dim, raster_configuration, item,
                                    nullptr);
      },
      [&]() -> int { return 0; });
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
