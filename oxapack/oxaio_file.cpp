/*
 * oxaio_file.cpp: the stream table of the oxaio module: the index lists of
 * chains, blocks and symbols, opening, closing and the debug listing.
 * SPDX-License-Identifier: MIT
 */
#include "oxapack/oxaio.h"
#include "oxapack/oxaio_data_int.h"
#include "oxapack/oxaio_int.h"
#include "oxapack/fileio_int.h"
#include "oxapack/diag_int.h"
#include "oxapack/nothrow_int.h"

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <new>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace oxaio;
using namespace oxadiag;

OxaSettings oxaio::oxa_settings;
std::string oxaio::OpenMessage;
DFile oxaio::FileTable[OxaMaxFiles];
int oxaio::oxaio_debug_level = 0;

// Takes the lowest free record and resets it before marking it used, so nothing of an earlier file
// remains. From then on the caller holds the stream and must give it back through release_file
// when opening fails. A full table gives -1 and NoMoreStreamsAvailable.
int oxaio::oxa_take_stream(int *pErrorValue, int *pstatus) {
  for (int i = 0; i < OxaMaxFiles; ++i)
    if (!FileTable[i].Used) {
      FileTable[i] = DFile();
      FileTable[i].Used = true;
      return i;
    }
  oxa_set_error(pErrorValue, pstatus, NoMoreStreamsAvailable);
  return -1;
}

namespace {

const char *const OXAIO_VERSION = "oxaio : V2.39";

enum ByteOrderCode { LowByteFirst = 1, HighByteFirst = 2 };

/* Opening modes and the stream modes they use. */
const char *const MODE_NEW = "new";
const char *const MODE_OLD = "old";
const char *const MODE_ANY = "any";
const char *const MODE_READ = "read";
const char *const MODE_TEMP = "temp";

// A null a equals nothing, so a null mode matches none of the modes; b must not be null.
bool same(const char *a, const char *b) {
  return a && strcmp(a, b) == 0;
}

/* Keys longer than the format allows are cut; the warning names them. */
std::string cut_key(const char *key, bool symbol_search) {
  size_t len = strlen(key);
  // Insertion and search both pass their keys through here, so an overlong key is found again
  // under its cut form. Two keys that agree in their first OxaMaxKeyLen characters therefore name
  // the same element.
  if (len > OxaMaxKeyLen) {
    oxa_diag(
        symbol_search
            ? "\nWARNING (search_symbol): The length %zu | %lu of %.*s... exceeds %d\n"
            : "\nWARNING: The length %zu | %lu of %.*s... exceeds %d\n",
        len, static_cast<unsigned long>(len), static_cast<int>(OxaMaxKeyLen), key,
        OxaMaxKeyLen);
    return std::string(key, OxaMaxKeyLen);
  }
  return key;
}

/* Links e into a list in front of 'at' (at the end when at is null). */
template <class T> void list_link(T *&head, T *&tail, T *e, T *at) {
  // With the list A, C and at = C, a new B gets Next = C and Previous = A; then A's Next and C's
  // Previous become B. at->Previous must be read before it is overwritten in the last step.
  if (at) {
    e->Next = at;
    e->Previous = at->Previous;
    if (at->Previous)
      at->Previous->Next = e;
    else
      head = e;
    at->Previous = e;
  } else {
    e->Previous = tail;
    if (tail)
      tail->Next = e;
    else
      head = e;
    tail = e;
  }
}

/* Sorted insertion: an equal key gives the existing element, otherwise a new
 * one goes in front of the first greater key.  Lists of chains and blocks
 * are always in order, so the index gives the place. */
template <class T, class Index>
T *list_insert(T *&head, T *&tail, Index &index, const std::string &key,
               std::string T::*field) {
  if (T *found = index.find(key.c_str())) return found;
  T *next = index.after(key.c_str());
  T *e = new (std::nothrow) T;
  if (!e) return nullptr;
  /* what can fail comes before the element is linked: a failure leaves the
   * list as it was */
  try {
    e->*field = key;
    index.insert(key.c_str(), e);
  } catch (const std::bad_alloc &) {
    delete e;
    return nullptr;
  }
  list_link(head, tail, e, next);
  return e;
}

/* A new symbol with its key (and its sort key), entered into the index
 * (not yet linked into the list); null when memory runs out. */
SElement *new_symbol(DBlock *block, const std::string &key, const SortKey &sortkey) {
  SElement *symbol = new (std::nothrow) SElement;
  if (!symbol) return nullptr;
  try {
    symbol->Key = key;
    block->SymbolIndex.insert(sortkey, symbol);
  } catch (const std::bad_alloc &) {
    delete symbol;
    return nullptr;
  }
  symbol->Block = block;
  if (key.find(CONT_MARK) != std::string::npos) ++block->MarkedKeys;
  oxa_symbols_changed(block);
  return symbol;
}

template <class T, class Index>
T *list_search(const Index &index, const std::string &key) {
  return index.find(key.c_str());
}

template <class T, class Index>
void list_unlink(T *&head, T *&tail, Index &index, T *e, const std::string &key) {
  index.erase(key.c_str(), e);
  if (e->Previous)
    e->Previous->Next = e->Next;
  else
    head = e->Next;
  if (e->Next)
    e->Next->Previous = e->Previous;
  else
    tail = e->Previous;
  e->Previous = e->Next = nullptr;
}

/* Forgets references of the file record to a block that goes away. */
void forget_block(DBlock *block) {
  DFile *file = oxa_block_file(block);
  if (!file) return;
  if (file->ActiveBlock == block) file->ActiveBlock = nullptr;
  if (file->LastBlockInFile == block) file->LastBlockInFile = nullptr;
  if (file->GeneralBlock == block) file->GeneralBlock = nullptr;
  if (block->Chain->Series && block->Chain->Series->Recent == block)
    block->Chain->Series->Recent = nullptr;
}

/* ---- Settled blocks -----------------------------------------------------------
 * A block that rests on disk (written or scanned, its header and data
 * released) needs no record of its own: it goes into a run of the chain
 * (SettledRun) and is made again, with the same fields, when it is looked
 * up.  Only blocks with these properties settle: numbered as the index
 * writes numbers, header on disk, binary section right after it, nothing
 * in memory, nothing to write, not the file's active, last or general
 * block. */

/* A series of reads or writes leaves its blocks behind it; the walk back
 * that settles them stops after this many. */
const int kSettleWalk = 4;

/* The number of a block key written as the index writes numbers: decimal
 * digits without a leading zero (0 itself excepted), within long. */
bool canonical_number(const std::string &key, long *n) {
  if (key.empty() || key.size() > 18 || (key.size() > 1 && key[0] == '0')) return false;
  long v = 0;
  for (char c : key) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + (c - '0');
  }
  *n = v;
  return true;
}

/* The number n >= 0 whose canonical key a key looked up compares equal to
 * (leading zeros, a plus sign, blanks), if any. */
bool key_number(const char *key, long *n) {
  std::string digits;
  bool sign = false;
  for (size_t i = 0; i < OxaMaxKeyLen && key[i]; ++i) {
    const char c = key[i];
    if (c <= ' ' || c >= 0x7f) continue;
    if (c == '+' && digits.empty() && !sign) {
      sign = true;
      continue;
    }
    if (c < '0' || c > '9') return false;
    if (!digits.empty() && digits == "0") digits.clear();
    digits += c;
    if (digits.size() > 18) return false;
  }
  /* the rules of compare_keys decide; the digits only propose */
  return canonical_number(digits, n) &&
         compare_keys(key, digits.c_str(), SortNumber) == 0;
}

/* Whether the section fields of a block without an external file are as
 * a block written by this file leaves them (they name its own section) or
 * as a scanned one has them (0). */
bool section_fields(const DBlock *b, bool *written) {
  if (!b->BinaryFileName.empty()) return false;
  *written = b->BinaryFilePos != 0 || b->BinaryFileLen != 0;
  return !*written ||
         (b->BinaryFilePos == b->BinaryPos && b->BinaryFileLen == b->BinaryLen);
}

bool settleable(const DBlock *b, long *n, bool *written) {
  const DChain *chain = b->Chain;
  const DFile *file = chain ? chain->File : nullptr;
  if (!file || chain->Series || file->Flags.TemporaryFile || b == file->ActiveBlock ||
      b == file->LastBlockInFile || b == file->GeneralBlock)
    return false;
  const DBFlags &g = b->Flags;
  if (!g.DiskBlockUsed || !g.DiskBlockFixed || !g.HeaderExternal || !g.DataExternal ||
      g.InternalHeader || g.InternalData || g.HeaderChanged || g.DataChanged ||
      g.BadBlock)
    return false;
  if (b->SymbolList || b->Data.Ptr || b->Dims.Ptr || b->Packed.Ptr || b->Source ||
      !section_fields(b, written) || b->BinaryPos != b->TextPos + b->TextLen ||
      b->DataType || b->DataValueOffset || b->DataByteOrder ||
      b->DataRasterConfiguration || b->DataCompression)
    return false;
  return canonical_number(b->BlockKey, n);
}

/* The first run whose first block comes after n. */
std::vector<SettledRun>::iterator run_after(std::vector<SettledRun> &runs, long n) {
  return std::upper_bound(runs.begin(), runs.end(), n,
                          [](long m, const SettledRun &r) { return m < r.first; });
}

/* Moves a block that rests on disk into its chain's runs (and deletes its
 * record); false when it is not such a block or memory runs out (it then
 * stays as it is). */
bool settle(DBlock *b) {
  long n;
  bool written;
  if (!settleable(b, &n, &written)) return false;
  std::vector<SettledRun> &runs = b->Chain->Settled;
  auto at = run_after(runs, n);
  bool joined = false;
  if (at != runs.begin()) {
    SettledRun &r = *(at - 1);
    if (r.first + r.count == n && b->TextLen == r.text_len &&
        b->BinaryLen == r.binary_len && written == r.written &&
        b->SequenceNumber == r.sequence + static_cast<uint64_t>(r.count) &&
        b->TextPos > r.text_pos) {
      const uint64_t stride = r.count == 1 ? b->TextPos - r.text_pos : r.stride;
      if (b->TextPos == r.text_pos + static_cast<uint64_t>(r.count) * stride) {
        r.stride = stride;
        ++r.count;
        joined = true;
      }
    }
  }
  if (!joined) {
    try {
      runs.insert(at, SettledRun{n, 1, b->TextPos, 0, b->TextLen, b->BinaryLen,
                                 b->SequenceNumber, written});
    } catch (const std::bad_alloc &) {
      return false;
    }
  }
  delete_block(b);
  return true;
}

} // namespace

bool oxaio::release_file(DFile *file) {
  /* a buffer lent for this file's next block is the caller's again */
  end_read_ahead(oxa_stream_of(file));
  while (file->ChainList)
    delete_chain(file->ChainList);
  bool ok = true;
  if (file->Channel && fclose(file->Channel) != 0) ok = false;
  if (file->External) fclose(file->External); /* read only */
  *file = DFile();
  bool any_open = false;
  for (const DFile &f : FileTable)
    any_open = any_open || f.Used;
  if (!any_open) release_conversion_buffer();
  return ok;
}

namespace {

/* A directory opens for reading on some systems; it is no data file. */
bool is_directory(FILE *f) {
  struct stat st;
  return fstat(fileno(f), &st) == 0 && S_ISDIR(st.st_mode);
}

/* 1 when fname starts like an OXA file (optional CR, optional LF, "{") or is
 * empty, 0 when it does not, -1 when it cannot be opened. */
int data_file_type(const char *fname) {
  /* a directory is no data file, and a FIFO or device would block or never
   * end */
  FILE *f = oxafile::open_regular_file(fname);
  if (!f) return -1;
  int c = getc(f);
  bool empty = c == EOF;
  if (c == '\r') c = getc(f);
  if (c == '\n') c = getc(f);
  fclose(f);
  return empty || c == '{' ? 1 : 0;
}

/* Debug printing of one field per line. */
void print_field(FILE *out, const char *name, const char *fmt, ...)
    __attribute__((format(printf, 3, 4)));
void print_field(FILE *out, const char *name, const char *fmt, ...) {
  fprintf(out, "%-20s = ", name);
  va_list ap;
  va_start(ap, fmt);
  vfprintf(out, fmt, ap);
  va_end(ap);
  fputc('\n', out);
}

/* Keeps the system's reason why a file cannot be opened or created (out of
 * file descriptors, no permission, no such file) for
 * oxa_open_error_message. */
void keep_open_failure(const char *fname) {
  OpenMessage = std::string(fname) + ": " + strerror(errno);
}

/* Opens fname to be read and written under an exclusive advisory lock,
 * which the open file description holds until it is closed: "old" an
 * existing file, "new" a new or truncated one (truncated only once the lock
 * is had, so that a file in use is never cut), "any" an existing file or
 * else a new one.  Only a regular file is opened.  Returns the stream, or
 * null with *perr CouldNotOpenFile or FileInUse, the reason in
 * OpenMessage; *existing tells whether the file is to be read as it is
 * (not "new"), *created whether this open made it (it was not there). */
FILE *open_locked(const char *fname, const char *mode, bool *existing, bool *created,
                  int *perr) {
  /* O_NONBLOCK: opening a FIFO or a device does not wait; it is refused */
  const int flags = O_RDWR | O_CLOEXEC | O_NONBLOCK;
  int fd = -1;
  *existing = !same(mode, MODE_NEW);
  *created = false;
  if (same(mode, MODE_OLD)) {
    fd = open(fname, flags);
  } else {
    /* "new" and "any": the file that is there, else one made by this open
     * (O_EXCL, so that it knows it made it); EEXIST is a file that another
     * process made in between, ENOENT one removed in between */
    for (int tries = 0; fd < 0 && tries < 3; ++tries) {
      fd = open(fname, flags | O_CREAT | O_EXCL, 0666);
      if (fd >= 0) {
        *created = true;
        if (same(mode, MODE_ANY)) *existing = false;
        break;
      }
      if (errno != EEXIST) break;
      fd = open(fname, flags);
      if (fd >= 0 || errno != ENOENT) break;
    }
  }
  if (fd < 0) {
    keep_open_failure(fname);
    *perr = CouldNotOpenFile;
    return nullptr;
  }
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    OpenMessage = std::string(fname) + ": not a regular file";
    close(fd);
    *perr = CouldNotOpenFile;
    return nullptr;
  }
  int fl = fcntl(fd, F_GETFL);
  if (fl >= 0) fcntl(fd, F_SETFL, fl & ~O_NONBLOCK);
  /* A file system without locks (ENOLCK, EINVAL) is written unlocked. */
  if (flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK) {
    close(fd);
    OpenMessage = std::string(fname) + ": in use by another run (locked for writing)";
    *perr = FileInUse;
    return nullptr;
  }
  if (same(mode, MODE_NEW) && ftruncate(fd, 0) != 0) {
    keep_open_failure(fname);
    close(fd);
    *perr = CouldNotOpenFile;
    return nullptr;
  }
  FILE *channel = fdopen(fd, "r+b");
  if (!channel) {
    keep_open_failure(fname);
    close(fd);
    *perr = CouldNotOpenFile;
  }
  return channel;
}

/* Reads the index of an existing file: its general block, then block after
 * block until the end of the file or the first place that is no block
 * (reported).  Records where the complete blocks end when they do not reach
 * the end of the file (Incomplete, IncompleteFrom).  0, or -1 with *perr. */
int scan_file(DFile *file, int *perr) {
  if (read_general_block(file) != 0) {
    *perr = ErrorReadingGeneralBlock;
    return -1;
  }
  if (!file->Flags.NoGeneralHeader) {
    file->LastBlockInFile = file->GeneralBlock;
    file->GeneralBlock->SequenceNumber = file->NextSequenceNumber++;
  }
  int r;
  for (;;) {
    DBlock *block = nullptr;
    r = locate_block(file, &block);
    if (r == 0) continue;
    if (r < 0) {
      *perr = ErrorLocatingBlocks;
      return -1;
    }
    break; /* end of file, or a damaged tail that has been reported */
  }
  const DBlock *last = file->LastBlockInFile;
  const bool torn = last && (last->BinaryPos > file->FileSize ||
                             last->BinaryLen > file->FileSize - last->BinaryPos);
  file->Incomplete = torn || r == 2;
  file->IncompleteFrom = torn   ? last->TextPos
                         : last ? last->BinaryPos + last->BinaryLen
                                : 0;
  return 0;
}

/* What an incomplete end is, for the message that refuses it. */
std::string incomplete_end_text(const DFile *file) {
  const DBlock *last = file->LastBlockInFile;
  auto name = [](const DBlock *b) {
    const std::string &chain = b->Chain ? b->Chain->ChainKey : std::string();
    if (chain == oxa_default_chain_key(1)) return "image " + b->BlockKey;
    return "block " + oxa_block_id(b);
  };
  std::string text = file->Name + ": ";
  if (last && last->TextPos == file->IncompleteFrom) {
    text += name(last) + " is incomplete: its binary section ends at byte " +
            std::to_string(last->BinaryPos + last->BinaryLen) + ", the file at byte " +
            std::to_string(file->FileSize);
  } else {
    text += "the " + std::to_string(file->FileSize - file->IncompleteFrom) +
            " bytes from byte " + std::to_string(file->IncompleteFrom) +
            (last ? " after " + name(last) : std::string()) + " are no complete block";
  }
  return text + " (writing it was cut short: a run killed, or a full disk)";
}

/* Drops the index of a file (the stream stays open) and reads it again. */
int rescan_file(DFile *file, int *perr) {
  while (file->ChainList)
    delete_chain(file->ChainList);
  file->GeneralBlock = file->ActiveBlock = file->LastBlockInFile = nullptr;
  file->Version = DFVersion();
  file->BlockBoundary = BLOCK_BOUNDARY;
  file->Flags.NoGeneralHeader = oxa_settings.GeneralBlock == 0;
  file->NextSequenceNumber = 1;
  if (!new_general_block(file)) {
    *perr = ErrorCreatingGeneralBlock;
    return -1;
  }
  return scan_file(file, perr);
}

/* An existing file opened to be written must end with a complete block:
 * appended blocks would make an incomplete one read as complete.  With
 * trimming on the file is cut back to its complete blocks.  0, or -1 with
 * *perr (IncompleteFileEnd, the reason in OpenMessage). */
int trim_or_refuse_end(DFile *file, int *perr) {
  if (!file->Incomplete) return 0;
  const bool first_block = file->IncompleteFrom == 0 && !file->Flags.NoGeneralHeader;
  if (!oxa_settings.TrimIncomplete || first_block) {
    OpenMessage = incomplete_end_text(file);
    *perr = IncompleteFileEnd;
    return -1;
  }
  const uint64_t keep = file->IncompleteFrom;
  if (fflush(file->Channel) != 0 ||
      ftruncate(fileno(file->Channel), static_cast<off_t>(keep)) != 0) {
    oxa_diag_errno("oxa_open_data_file->ftruncate");
    *perr = WriteDataError;
    return -1;
  }
  oxa_diag("INFO: %s: cut back to its complete blocks (" OXA_POS " bytes, " OXA_POS
           " dropped)\n",
           file->Name.c_str(), keep, file->FileSize - keep);
  file->FileSize = keep;
  if (rescan_file(file, perr) != 0) return -1;
  if (file->Incomplete) { /* cannot be: the file ends where its blocks do */
    OpenMessage = incomplete_end_text(file);
    *perr = IncompleteFileEnd;
    return -1;
  }
  return 0;
}

int open_as_oxa_file(const char *fname, const char *mode, int *pErrorValue,
                     int *pstatus) {
  oxa_set_error(pErrorValue, pstatus, RoutineFailed);
  int stream = oxa_take_stream(pErrorValue, pstatus);
  if (stream < 0) return -1;
  DFile *file = &FileTable[stream];
  /* the stream goes back to the table on every way out but success, an
   * exception of a failed allocation included */
  StreamGuard guard{file};
  file->Flags.NoGeneralHeader = oxa_settings.GeneralBlock == 0;
  file->Name = fname;

  int err = CouldNotOpenFile;
  if (same(mode, MODE_OLD) || same(mode, MODE_NEW) || same(mode, MODE_ANY)) {
    bool existing = false, created = false;
    file->Channel = open_locked(fname, mode, &existing, &created, &err);
    file->Flags.ExistingFile = existing;
    file->Flags.CreatedFile = file->Channel && created;
  } else if (same(mode, MODE_READ)) {
    file->Channel = fopen(fname, "rb");
    if (!file->Channel) keep_open_failure(fname);
    file->Flags.ExistingFile = true;
    file->Flags.ReadOnlyFile = true;
  } else if (same(mode, MODE_TEMP)) {
    file->Flags.TemporaryFile = true;
  }
  if (file->Channel && is_directory(file->Channel)) {
    fclose(file->Channel);
    file->Channel = nullptr;
  }
  if (!file->Channel && !file->Flags.TemporaryFile) {
    release_file(file);
    oxa_set_error(pErrorValue, pstatus, err);
    return -1;
  }
  if (file->Channel) {
    file->Buffer.reset(new (std::nothrow) char[OxaBufferSize]);
    if (!file->Buffer) {
      release_file(file);
      oxa_set_error(pErrorValue, pstatus, CouldNotMallocMemory);
      return -1;
    }
    if (setvbuf(file->Channel, file->Buffer.get(), _IOFBF, OxaBufferSize) != 0) {
      release_file(file);
      oxa_set_error(pErrorValue, pstatus, CouldNotSetBuffer);
      return -1;
    }
    struct stat st;
    if (fstat(fileno(file->Channel), &st) == 0)
      file->FileSize = static_cast<uint64_t>(st.st_size);
  }
  if (!new_general_block(file)) {
    release_file(file);
    oxa_set_error(pErrorValue, pstatus, ErrorCreatingGeneralBlock);
    return -1;
  }
  if (!file->Flags.ExistingFile) {
    file->GeneralBlock->Flags.HeaderChanged = true;
  } else {
    err = RoutineSucceeded;
    if (scan_file(file, &err) != 0 ||
        (!file->Flags.ReadOnlyFile && trim_or_refuse_end(file, &err) != 0)) {
      if (!release_file(file) && err == ErrorReadingGeneralBlock) err = CouldNotCloseFile;
      oxa_set_error(pErrorValue, pstatus, err);
      return -1;
    }
    if (same(mode, MODE_OLD) && !file->LastBlockInFile) {
      release_file(file);
      oxa_set_error(pErrorValue, pstatus, CouldNotFindHeader);
      return -1;
    }
  }
  if (oxaio_debug_level)
    printf("oxa_open_data_file: %s opened as stream %d (%s)\n", fname, stream, mode);
  oxa_set_error(pErrorValue, pstatus, RoutineSucceeded);
  guard.file = nullptr;
  return stream;
}

/* Whether an open file may serve a request in the given mode. */
bool check_mode(const DFile *file, const char *mode) {
  // Reading is possible on every open file, while the other modes need a writable one. "old" and
  // "new" depend on how the file was first opened: one created through "any" counts as new. "temp"
  // and unknown modes match nothing.
  if (same(mode, MODE_READ)) return true;
  if (same(mode, MODE_OLD)) return file->Flags.ExistingFile && !file->Flags.ReadOnlyFile;
  if (same(mode, MODE_NEW)) return !file->Flags.ExistingFile && !file->Flags.ReadOnlyFile;
  if (same(mode, MODE_ANY)) return !file->Flags.ReadOnlyFile;
  return false;
}

} // namespace

/* ---- Version, limits, debugging ------------------------------------------ */

const char *oxaio_version(void) {
  return OXAIO_VERSION;
}
void oxaio_debug(int debug) {
  oxaio_debug_level = debug;
}
const char *oxa_dataformat_version(void) {
  return DATA_FORMAT_VERSION;
}
int oxa_maxfiles(void) {
  return OxaMaxFiles;
}
int oxa_maxkeylen(void) {
  return OxaMaxKeyLen;
}
int oxa_maxvallen(void) {
  return OxaMaxValLen;
}
int oxa_maxlinlen(void) {
  return OxaMaxLinLen;
}
int oxa_maxdatachains(void) {
  return OxaMaxDataChains;
}
int oxa_buffersize(void) {
  return OxaBufferSize;
}
int oxa_maxdimensions(void) {
  return OxaMaxDimensions;
}

// The value 1 is stored as the bytes 1, 0 on a host with the low byte first, giving 1, and as 0, 1
// on the other kind, giving 2.
int oxa_byteorder(void) {
  const uint16_t probe = 1;
  unsigned char first;
  memcpy(&first, &probe, 1);
  return first ? LowByteFirst : HighByteFirst;
}

/* ---- Index lists ---------------------------------------------------------- */

DChain *oxaio::insert_chain(DFile *file, const char *ChainKey) {
  std::string key = cut_key(ChainKey, false);
  DChain *chain = list_insert(file->ChainList, file->ChainLast, file->ChainIndex, key,
                              &DChain::ChainKey);
  // A null File marks a chain that was just created; an existing one keeps its owner. delete_chain
  // needs this pointer to unlink the chain.
  if (chain && !chain->File) chain->File = file;
  return chain;
}

DChain *oxaio::search_chain(DFile *file, const char *ChainKey) {
  return list_search<DChain>(file->ChainIndex, cut_key(ChainKey, false));
}

// The blocks go first, since deleting them reaches the file record through this chain.
void oxaio::delete_chain(DChain *chain) {
  while (chain->BlockList)
    delete_block(chain->BlockList);
  DFile *file = chain->File;
  if (file)
    list_unlink(file->ChainList, file->ChainLast, file->ChainIndex, chain,
                chain->ChainKey);
  delete chain;
}

namespace {

/* Block n of a chain's runs made a block of the list again, with the fields
 * it had: 1 with *pblock, 0 when n is not settled, -1 when memory runs out
 * (the runs are then as they were). */
int unsettle(DChain *chain, long n, DBlock **pblock) {
  std::vector<SettledRun> &runs = chain->Settled;
  auto at = run_after(runs, n);
  if (at == runs.begin()) return 0;
  const size_t k = static_cast<size_t>(at - runs.begin()) - 1;
  const SettledRun r = runs[k];
  if (n >= r.first + r.count) return 0;
  const uint64_t i = static_cast<uint64_t>(n - r.first);
  DBlock *block = nullptr;
  try {
    /* a block from the middle splits its run in two */
    if (i > 0 && i + 1 < static_cast<uint64_t>(r.count)) runs.reserve(runs.size() + 1);
    block = list_insert(chain->BlockList, chain->BlockLast, chain->BlockIndex,
                        std::to_string(n), &DBlock::BlockKey);
  } catch (const std::bad_alloc &) {
    return -1;
  }
  if (!block) return -1;
  block->Chain = chain;
  block->TextPos = r.text_pos + i * r.stride;
  block->TextLen = r.text_len;
  block->BinaryPos = block->TextPos + block->TextLen;
  block->BinaryLen = r.binary_len;
  block->SequenceNumber = r.sequence + i;
  if (r.written) {
    block->BinaryFilePos = block->BinaryPos;
    block->BinaryFileLen = block->BinaryLen;
  }
  block->Flags = DBFlags();
  block->Flags.DiskBlockUsed = block->Flags.DiskBlockFixed = true;
  block->Flags.HeaderExternal = block->Flags.DataExternal = true;
  SettledRun &run = runs[k];
  if (r.count == 1) {
    runs.erase(runs.begin() + static_cast<ptrdiff_t>(k));
  } else if (i == 0) {
    run.first++;
    run.count--;
    run.text_pos += r.stride;
    run.sequence++;
  } else if (i + 1 == static_cast<uint64_t>(r.count)) {
    run.count--;
  } else {
    const SettledRun right{n + 1,
                           r.count - static_cast<long>(i) - 1,
                           r.text_pos + (i + 1) * r.stride,
                           r.stride,
                           r.text_len,
                           r.binary_len,
                           r.sequence + i + 1,
                           r.written};
    run.count = static_cast<long>(i);
    runs.insert(runs.begin() + static_cast<ptrdiff_t>(k) + 1, right); /* reserved */
  }
  *pblock = block;
  return 1;
}

/* A block of a chain, in its list or settled: 1 with *pblock, 0 when it
 * does not exist, -1 when a settled one cannot be made for want of
 * memory. */
int find_block(DChain *chain, const std::string &key, DBlock **pblock) {
  *pblock = list_search<DBlock>(chain->BlockIndex, key);
  if (*pblock) return 1;
  long n;
  if (chain->Settled.empty() || !key_number(key.c_str(), &n)) return 0;
  return unsettle(chain, n, pblock);
}

} // namespace

void oxaio::oxa_symbols_changed(DBlock *block) {
  static uint64_t changes = 0;
  block->SymbolsChanged = ++changes;
}

DBlock *oxaio::insert_block(DChain *chain, const char *BlockKey) {
  std::string key = cut_key(BlockKey, false);
  DBlock *found = nullptr;
  int r = find_block(chain, key, &found);
  if (r != 0) return found; /* null when a settled one cannot be made */
  DBlock *block = list_insert(chain->BlockList, chain->BlockLast, chain->BlockIndex, key,
                              &DBlock::BlockKey);
  if (block && !block->Chain) {
    block->Chain = chain;
    block->Flags.DataExternal = true;
  }
  return block;
}

DBlock *oxaio::search_block(DChain *chain, const char *BlockKey) {
  DBlock *block = nullptr;
  return find_block(chain, cut_key(BlockKey, false), &block) > 0 ? block : nullptr;
}

void oxaio::oxa_settle_behind(DBlock *block) {
  DBlock *b = block->Previous;
  for (int k = 0; b && k < kSettleWalk; ++k) {
    DBlock *before = b->Previous;
    settle(b);
    b = before;
  }
}

void oxaio::free_block_data(DBlock *block) {
  oxa_array_release(block->Data);
  oxa_array_release(block->Dims);
  oxa_array_release(block->Packed);
  block->Source = nullptr;
  block->SourceLen = 0;
}

// The order matters: symbols reach their block when removed, and forget_block needs the chain, so
// unlinking and deleting come last.
void oxaio::delete_block(DBlock *block) {
  free_symbols(block);
  free_block_data(block);
  forget_block(block);
  DChain *chain = block->Chain;
  if (chain)
    list_unlink(chain->BlockList, chain->BlockLast, chain->BlockIndex, block,
                block->BlockKey);
  delete block;
}

SElement *oxaio::search_symbol(DBlock *block, const char *Key) {
  return list_search<SElement>(block->SymbolIndex, cut_key(Key, true));
}

SElement *oxaio::insert_symbol(DBlock *block, const char *Key, const char *Value) {
  std::string key = cut_key(Key, false);
  SortKey sortkey;
  oxa_sort_key(key.c_str(), &sortkey);
  SElement *symbol = block->SymbolIndex.find(sortkey);
  if (!symbol) {
    /* Format keys put at the front may stand out of order at the head of the
     * list; a key that sorts among them walks the list from the head, any
     * other key goes in front of the next greater key of the index. */
    SElement *at = nullptr;
    if (oxa_has_prefix_nocase(key.c_str())) {
      at = block->SymbolList;
      while (at && compare_keys(at->Key.c_str(), key.c_str(), SortNoCase) < 0)
        at = at->Next;
    } else {
      at = block->SymbolIndex.after(sortkey);
    }
    symbol = new_symbol(block, key, sortkey);
    if (!symbol) return nullptr;
    list_link(block->SymbolList, block->SymbolLast, symbol, at);
  }
  symbol->HasString = false;
  symbol->String.clear();
  oxa_symbols_changed(block);
  try {
    symbol->Value = Value;
  } catch (const std::bad_alloc &) {
    return nullptr; /* the symbol keeps its old value */
  }
  return symbol;
}

SElement *oxaio::insert_symbol_root(DBlock *block, const char *Key, const char *Value) {
  std::string key = cut_key(Key, false);
  SortKey sortkey;
  oxa_sort_key(key.c_str(), &sortkey);
  SElement *old = block->SymbolIndex.find(sortkey);
  if (old) remove_symbol(old);
  SElement *symbol = new_symbol(block, key, sortkey);
  if (!symbol) return nullptr;
  list_link(block->SymbolList, block->SymbolLast, symbol, block->SymbolList);
  try {
    symbol->Value = Value;
  } catch (const std::bad_alloc &) {
    remove_symbol(symbol);
    return nullptr;
  }
  return symbol;
}

void oxaio::remove_symbol(SElement *symbol) {
  DBlock *block = symbol->Block;
  oxa_symbols_changed(block);
  if (symbol->Key.find(CONT_MARK) != std::string::npos) --block->MarkedKeys;
  list_unlink(block->SymbolList, block->SymbolLast, block->SymbolIndex, symbol,
              symbol->Key);
  delete symbol;
}

void oxaio::free_symbols(DBlock *block) {
  if (!block->SymbolList) return;
  /* all at once: the index is emptied, not searched symbol by symbol */
  block->SymbolIndex.clear();
  for (SElement *symbol = block->SymbolList, *next; symbol; symbol = next) {
    next = symbol->Next;
    delete symbol;
  }
  block->SymbolList = block->SymbolLast = nullptr;
  block->MarkedKeys = 0;
  oxa_symbols_changed(block);
}

/* ---- Keys of chains and blocks ------------------------------------------- */

bool oxaio::find_chainkey(DFile *file, long DataChain, std::string &key) {
  if (DataChain == 0) {
    key = GENERAL_CHAIN_KEY;
    return true;
  }
  const DBlock *general = file->GeneralBlock;
  if (general && file->ChainKeyFor == DataChain && file->ChainKeyGeneral == general &&
      file->ChainKeySymbols == general->SymbolsChanged) {
    key = file->ChainKey;
    return !key.empty();
  }
  bool named = false;
  if (file->GeneralBlock) {
    std::string name = KEY_DATAKEY;
    name += std::to_string(static_cast<unsigned>(DataChain));
    SElement *symbol = search_symbol(file->GeneralBlock, name.c_str());
    if (symbol) {
      key = symbol->Value;
      named = true;
    }
  }
  if (!named) key = oxa_default_chain_key(DataChain);
  if (general) {
    /* every key of every image asks for its chain: the answer is kept */
    file->ChainKey = key;
    file->ChainKeyFor = DataChain;
    file->ChainKeyGeneral = general;
    file->ChainKeySymbols = general->SymbolsChanged;
  }
  return !key.empty();
}

std::string oxaio::find_blockkey(long DataNumber, long DataChain) {
  // Chain 0 holds the general block under a fixed key, so DataNumber is ignored there; in other
  // chains 12 becomes "12".
  return DataChain == 0 ? std::string(GENERAL_BLOCK_KEY) : std::to_string(DataNumber);
}

std::string oxaio::oxa_block_id(const DBlock *block) {
  return block->BlockKey + "." + (block->Chain ? block->Chain->ChainKey : std::string());
}

// A number outside the table gives InvalidStream, an unused record NoFileOpen. The returned
// pointer refers to the table itself and must not be freed.
DFile *oxaio::oxa_get_file(int stream, int *pErrorValue) {
  if (stream < 0 || stream >= OxaMaxFiles) {
    if (pErrorValue) *pErrorValue = InvalidStream;
    return nullptr;
  }
  if (!FileTable[stream].Used) {
    if (pErrorValue) *pErrorValue = NoFileOpen;
    return nullptr;
  }
  return &FileTable[stream];
}

int oxaio::oxa_find_block(int stream, long DataNumber, long DataChain, bool create,
                          DFile **pfile, DBlock **pblock, int *pErrorValue) {
  *pblock = nullptr;
  DFile *file = oxa_get_file(stream, pErrorValue);
  if (pfile) *pfile = file;
  if (!file) return -1;
  std::string chainkey;
  if (!find_chainkey(file, DataChain, chainkey)) {
    if (pErrorValue) *pErrorValue = MissingKeyDefinition;
    return -1;
  }
  std::string blockkey = find_blockkey(DataNumber, DataChain);
  /* The keys of an image are read and written one after another, each
   * asking for the block again: the active one is taken without a search.
   * Keys equal as text compare equal, so the index would give it too. */
  DBlock *active = file->ActiveBlock;
  if (active && active->Chain && active->BlockKey == blockkey &&
      active->Chain->ChainKey == chainkey) {
    if (pErrorValue) *pErrorValue = RoutineSucceeded;
    *pblock = active;
    return 1;
  }
  DChain *chain = create ? insert_chain(file, chainkey.c_str())
                         : search_chain(file, chainkey.c_str());
  if (!chain && create) {
    if (pErrorValue) *pErrorValue = CouldNotInsertChain;
    return -1;
  }
  DBlock *block = nullptr;
  if (chain && chain->Series) {
    /* the frames of a BSL memory: made when asked for; no others */
    if (oxa_series_block(chain, DataNumber, &block, pErrorValue) < 0) return -1;
  } else if (chain && create) {
    block = insert_block(chain, blockkey.c_str());
  } else if (chain && find_block(chain, cut_key(blockkey.c_str(), false), &block) < 0) {
    if (pErrorValue) *pErrorValue = CouldNotMallocMemory;
    return -1;
  }
  if (!block && create) {
    if (pErrorValue) *pErrorValue = CouldNotInsertBlock;
    return -1;
  }
  if (!block) {
    if (pErrorValue) *pErrorValue = CouldNotFindHeader;
    return 0;
  }
  if (pErrorValue) *pErrorValue = RoutineSucceeded;
  *pblock = block;
  return 1;
}

int oxaio::oxa_stream_of(const DFile *file) {
  // Valid only for a pointer into FileTable, as the index is the distance from its start.
  return static_cast<int>(file - FileTable);
}

namespace {

/* The smallest settled block number that sorts after key, or -1. */
long settled_after(DChain *chain, const std::string &key) {
  std::vector<SettledRun> &runs = chain->Settled;
  long n;
  if (canonical_number(key, &n)) {
    auto at = run_after(runs, n);
    return at == runs.end() ? -1 : at->first;
  }
  /* a key of another form: the numbers after it are those after some
   * point of the number order (compare_keys orders numbers by length, then
   * digit by digit, and any other key against them the same way) */
  const auto after = [&key](long m) {
    return compare_keys(std::to_string(m).c_str(), key.c_str(), SortNumber) > 0;
  };
  for (const SettledRun &r : runs) {
    if (!after(r.first + r.count - 1)) continue;
    long lo = r.first, hi = r.first + r.count - 1;
    while (lo < hi) {
      const long mid = lo + (hi - lo) / 2;
      if (after(mid))
        hi = mid;
      else
        lo = mid + 1;
    }
    return lo;
  }
  return -1;
}

/* The earlier of a block of the list (or null) and a settled number (or
 * -1), the settled one made a block of the list. */
DBlock *earlier(DChain *chain, DBlock *listed, long settled) {
  if (settled >= 0 &&
      (!listed || compare_keys(std::to_string(settled).c_str(), listed->BlockKey.c_str(),
                               SortNumber) < 0)) {
    DBlock *block = nullptr;
    return unsettle(chain, settled, &block) > 0 ? block : nullptr;
  }
  return listed;
}

} // namespace

DBlock *oxaio::oxa_chain_first(DChain *chain) {
  if (chain->Series) {
    DBlock *block = nullptr;
    int err = RoutineSucceeded;
    return oxa_series_block(chain, 1, &block, &err) > 0 ? block : nullptr;
  }
  return earlier(chain, chain->BlockList,
                 chain->Settled.empty() ? -1 : chain->Settled.front().first);
}

DBlock *oxaio::oxa_chain_next(DBlock *block) {
  DChain *chain = block->Chain;
  if (!chain) return block->Next;
  if (chain->Series) {
    const long number = strtol(block->BlockKey.c_str(), nullptr, 10);
    DBlock *next = nullptr;
    int err = RoutineSucceeded;
    if (number < 1 || number >= chain->Series->Frames) return nullptr;
    return oxa_series_block(chain, number + 1, &next, &err) > 0 ? next : nullptr;
  }
  DBlock *next =
      earlier(chain, block->Next,
              chain->Settled.empty() ? -1 : settled_after(chain, block->BlockKey));
  settle(block); /* passed: it may rest again */
  return next;
}

bool oxaio::oxa_chain_range(const DChain *chain, long *pmin, long *pmax) {
  if (chain->Series) {
    *pmin = 1;
    *pmax = chain->Series->Frames;
    return true;
  }
  const DBlock *lo = chain->BlockList, *hi = chain->BlockLast;
  const std::vector<SettledRun> &runs = chain->Settled;
  if (!lo && runs.empty()) return false;
  long min = lo ? strtol(lo->BlockKey.c_str(), nullptr, 10) : 0;
  long max = hi ? strtol(hi->BlockKey.c_str(), nullptr, 10) : 0;
  if (!runs.empty()) {
    const long first = runs.front().first,
               last = runs.back().first + runs.back().count - 1;
    if (!lo ||
        compare_keys(std::to_string(first).c_str(), lo->BlockKey.c_str(), SortNumber) < 0)
      min = first;
    if (!hi ||
        compare_keys(std::to_string(last).c_str(), hi->BlockKey.c_str(), SortNumber) > 0)
      max = last;
  }
  *pmin = min;
  *pmax = max;
  return true;
}

bool oxaio::new_general_block(DFile *file) {
  DChain *chain = insert_chain(file, GENERAL_CHAIN_KEY);
  if (!chain) return false;
  DBlock *block = insert_block(chain, GENERAL_BLOCK_KEY);
  if (!block) return false;
  // insert_block marks new blocks as having external data; the general block is the exception.
  block->Flags.DataExternal = false;
  // Without a general header in the file, or without a file, the general block exists in memory
  // only and is flagged as internal.
  if (file->Flags.TemporaryFile || file->Flags.NoGeneralHeader) {
    block->Flags.InternalHeader = true;
    block->Flags.InternalData = true;
  }
  file->GeneralBlock = block;
  file->ActiveBlock = block;
  // Defines the key of chain 1 explicitly, so find_chainkey finds it in the general block instead
  // of using its fallback.
  std::string key = std::string(KEY_DATAKEY) + "1";
  return insert_string(block, key.c_str(), oxa_default_chain_key(1).c_str(), nullptr) ==
         0;
}

/* ---- Opening and closing -------------------------------------------------- */

int oxa_open_data_file(const char *fname, const char *mode, int *pErrorValue,
                       int *pstatus) {
  return oxanothrow::guard(
      [&]() -> int {
        OpenMessage.clear();
        if (!fname || !mode) {
          oxa_set_error(pErrorValue, pstatus, CouldNotOpenFile);
          return -1;
        }
        if (same(mode, MODE_OLD) || same(mode, MODE_READ)) {
          int type = data_file_type(fname);
          if (type < 0) {
            if (errno == EINVAL)
              OpenMessage = std::string(fname) + ": not a regular file";
            else
              keep_open_failure(fname);
            oxa_set_error(pErrorValue, pstatus, CouldNotOpenFile);
            return -1;
          }
          if (type == 0) return oxa_open_foreign_file(fname, mode, pErrorValue, pstatus);
        } else if (!same(mode, MODE_NEW) && !same(mode, MODE_ANY) &&
                   !same(mode, MODE_TEMP)) {
          oxa_set_error(pErrorValue, pstatus, CouldNotOpenFile);
          return -1;
        }
        return open_as_oxa_file(fname, mode, pErrorValue, pstatus);
      },
      [&]() -> int {
        oxa_set_error(pErrorValue, pstatus, CouldNotMallocMemory);
        return -1;
      });
}

char *oxa_open_error_message(char *buffer, size_t buflen) {
  if (!buffer || buflen == 0) return buffer;
  snprintf(buffer, buflen, "%s", OpenMessage.c_str());
  return buffer;
}

int oxa_stream_created(int stream) {
  int err = RoutineSucceeded;
  const DFile *file = oxa_get_file(stream, &err);
  return file && file->Flags.CreatedFile ? 1 : 0;
}

int oxa_incomplete_end(int stream, uint64_t *pPosition, int *pErrorValue, int *pstatus) {
  int err = RoutineSucceeded;
  DFile *file = oxa_get_file(stream, &err);
  oxa_set_error(pErrorValue, pstatus, err);
  if (!file || !file->Incomplete) return 0;
  if (pPosition) *pPosition = file->IncompleteFrom;
  return 1;
}

int oxa_search_stream(const char *fname, const char *mode, int *pErrorValue,
                      int *pstatus) {
  return oxanothrow::guard(
      [&]() -> int {
        oxa_set_error(pErrorValue, pstatus, RoutineSucceeded);
        if (!fname) return -1;
        for (int i = 0; i < OxaMaxFiles; ++i) {
          DFile *file = &FileTable[i];
          if (!file->Used || file->Name != fname) continue;
          if (!check_mode(file, mode))
            oxa_set_error(pErrorValue, pstatus, IncompatibleOpeningModes);
          return i;
        }
        return -1;
      },
      [&]() -> int {
        oxa_set_error(pErrorValue, pstatus, CouldNotMallocMemory);
        return -1;
      });
}

int oxa_close_data_file(int stream, int *pErrorValue, int *pstatus) {
  return oxanothrow::guard(
      [&]() -> int {
        oxa_set_error(pErrorValue, pstatus, RoutineSucceeded);
        if (stream < 0 || stream >= OxaMaxFiles) return 1;
        DFile *file = &FileTable[stream];
        if (!file->Used) {
          oxa_set_error(pErrorValue, pstatus, NoFileOpen);
          return 0;
        }
        int err = RoutineSucceeded;
        if (disk_write_block(file->ActiveBlock, &err) != 0) {
          oxa_set_error(pErrorValue, pstatus, err);
          return 0;
        }
        file->ActiveBlock = nullptr;
        if (!release_file(file)) {
          oxa_set_error(pErrorValue, pstatus, CouldNotCloseFile);
          return 0;
        }
        return 1;
      },
      out_of_memory(pErrorValue, pstatus, 0));
}

// Releases the streams without disk_write_block, unlike oxa_close_data_file, and does not report a
// failed fclose: the result is 1 in every case.
int oxa_free_data_file(void) {
  for (DFile &file : FileTable)
    if (file.Used) release_file(&file);
  return 1;
}

int oxa_free_all(void) {
  oxa_history_free(nullptr);
  oxa_free_data_file();
  oxa_free_header(nullptr);
  return 1;
}

/* ---- Debug listing -------------------------------------------------------- */

void oxa_print_filetable(FILE *out, int level, int verbose) {
  return oxanothrow::guard(
      [&]() -> void {
        if (!out) out = stdout;
        for (int i = 0; i < OxaMaxFiles; ++i) {
          const DFile &f = FileTable[i];
          if (!f.Used && !verbose) continue;
          print_field(out, "Stream", "%d", i);
          print_field(out, "Used", "%d", f.Used);
          if (!f.Used) continue;
          print_field(out, "Name", "%s", f.Name.c_str());
          print_field(out, "Version", "%u.%02u", f.Version.Major, f.Version.Minor);
          print_field(out, "BlockBoundary", OXA_POS, f.BlockBoundary);
          print_field(out, "ExistingFile", "%d", f.Flags.ExistingFile);
          print_field(out, "CreatedFile", "%d", f.Flags.CreatedFile);
          print_field(out, "ReadOnlyFile", "%d", f.Flags.ReadOnlyFile);
          print_field(out, "TemporaryFile", "%d", f.Flags.TemporaryFile);
          print_field(out, "NoGeneralHeader", "%d", f.Flags.NoGeneralHeader);
          print_field(out, "NextSequenceNumber", OXA_POS, f.NextSequenceNumber);
          print_field(out, "ActiveBlock", "%s",
                      f.ActiveBlock ? oxa_block_id(f.ActiveBlock).c_str() : "(none)");
          print_field(out, "LastBlockInFile", "%s",
                      f.LastBlockInFile ? oxa_block_id(f.LastBlockInFile).c_str()
                                        : "(none)");
          if (level < 1) continue;
          for (const DChain *c = f.ChainList; c; c = c->Next) {
            print_field(out, "  ChainKey", "%s", c->ChainKey.c_str());
            if (c->Series)
              print_field(out, "  Frames", "%ld of " OXA_POS " bytes in %s",
                          c->Series->Frames, c->Series->FrameLen,
                          c->Series->BinaryFileName.c_str());
            for (const SettledRun &r : c->Settled)
              print_field(out, "    Settled",
                          "blocks %ld to %ld, TextPos " OXA_POS " step " OXA_POS
                          ", TextLen " OXA_POS ", BinaryLen " OXA_POS,
                          r.first, r.first + r.count - 1, r.text_pos, r.stride,
                          r.text_len, r.binary_len);
            for (const DBlock *b = c->BlockList; b; b = b->Next) {
              print_field(out, "    BlockKey", "%s", b->BlockKey.c_str());
              print_field(out, "    SequenceNumber", OXA_POS, b->SequenceNumber);
              print_field(out, "    TextPos", OXA_POS, b->TextPos);
              print_field(out, "    TextLen", OXA_POS, b->TextLen);
              print_field(out, "    BinaryPos", OXA_POS, b->BinaryPos);
              print_field(out, "    BinaryLen", OXA_POS, b->BinaryLen);
              if (!b->BinaryFileName.empty())
                print_field(out, "    BinaryFileName", "%s", b->BinaryFileName.c_str());
              if (verbose) {
                const DBFlags &g = b->Flags;
                print_field(out, "    Flags", "IH%d ID%d U%d F%d HE%d HC%d DE%d DC%d B%d",
                            g.InternalHeader, g.InternalData, g.DiskBlockUsed,
                            g.DiskBlockFixed, g.HeaderExternal, g.HeaderChanged,
                            g.DataExternal, g.DataChanged, g.BadBlock);
              }
              if (level < 2) continue;
              for (const SElement *s = b->SymbolList; s; s = s->Next)
                fprintf(out, "      '%s' = '%s'\n", s->Key.c_str(), s->Value.c_str());
            }
          }
        }
      },
      [&]() -> void { return; });
}
