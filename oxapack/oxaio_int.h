/*
 * oxaio_int.h: private records and internal operations of the oxaio module,
 * shared by its oxaio_*.cpp files (not part of the public interface).  All
 * of it lives in namespace oxaio: no generic global names.
 *
 * In memory every open data file is an index: the stream table holds one
 * DFile per stream; a DFile owns a sorted, doubly linked list of data chains
 * (DChain), each chain a sorted list of blocks (DBlock), each block a list of
 * header symbols (SElement) holding raw values as they stand in the file.
 *
 * On-disk layout of a block (all positions 64-bit, from the start of the file):
 *
 *   | offset              | size      | content                               |
 *   |---------------------|-----------|---------------------------------------|
 *   | TextPos             | TextLen   | "{" CR LF, key lines "k = v ;" CR LF, |
 *   |                     |           | padding (78-column lines of spaces,   |
 *   |                     |           | never ending in CR LF), CR LF "}" LF  |
 *   | BinaryPos           | BinaryLen | binary section, padded with spaces    |
 *   |  (= TextPos+TextLen)|           |                                       |
 *
 * TextLen and BinaryLen are multiples of the file's block boundary (512).
 * Example: one header-only image block with the general block off is 8192
 * bytes: "{\r\nOXA_DataBlockID = 1.Image.Psd ;\r\n ... \r\n}\n".
 *
 * Ownership: all texts are std::string.  A block's arrays are OxaArray
 * buffers that the block owns (Data, Packed, Dims), released by
 * oxa_array_release on every path; the only caller memory a block refers
 * to is the borrowed Source view of the array being written, which lives
 * for one call of oxa_write_data_raw and is cleared on every return.  No
 * array of a block is ever handed to a caller: what a read hands out is a
 * new array of the caller's.  Records are created and destroyed only
 * through the functions below.
 * SPDX-License-Identifier: MIT
 */
#ifndef OXAPACK_OXAIO_INT_H
#define OXAPACK_OXAIO_INT_H

#include "oxapack/oxaio.h"
#include "oxapack/strlib.h"

#include <cstdint>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace oxaio {

/* ---- Format constants ---------------------------------------------------- */

enum {
  OxaMaxFiles = 20,       /* streams in the table */
  OxaMaxKeyLen = 64,      /* characters of keys, block keys, chain keys */
  OxaMaxValLen = 512,     /* characters of a raw value kept on reading */
  OxaMaxLinLen = 255,     /* characters of a header line (line interface) */
  OxaMaxDataChains = 20,  /* reported only */
  OxaMaxDimensions = 512, /* reported only */
  OxaBufferSize = 512,    /* stream buffer */
  OxaNDigitsFloat = 7     /* significant digits of floats written */
};

constexpr uint64_t BLOCK_BOUNDARY = 512;            /* default block boundary */
constexpr uint64_t MAX_BLOCK_BOUNDARY = 1ULL << 30; /* larger ones are not sane */
constexpr int PAD_WIDTH = 78;                       /* columns of header padding lines */
constexpr uint64_t MIN_HEADER_SIZE = 8192;          /* default minimum header size */
constexpr const char *DATA_FORMAT_VERSION = "2.40";
constexpr unsigned DATA_FORMAT_MAJOR = 2, DATA_FORMAT_MINOR = 40;
constexpr const char *OXA_PREFIX = "OXA_";           /* reserved key prefix */
constexpr const char *UNDETERMINED = "Undetermined"; /* length placeholder */
constexpr char CONT_MARK = '~';                      /* continuation key: Key~1, Key~2 */
/* Chunking counts of values: one place for an opening quote, chunks close
 * at 254; a chunk thus holds at most CHUNK_LIMIT - CHUNK_START characters. */
constexpr unsigned CHUNK_START = 1;
constexpr unsigned CHUNK_LIMIT = 254;

/* Header bytes as written. */
constexpr const char *HEADER_START = "{\r\n";
constexpr const char *HEADER_END = "\r\n}\n";
constexpr const char *SYMBOL_SEPARATOR = " = ";
constexpr const char *SYMBOL_TERMINATOR = " ;\r\n";

/* Reserved keys. */
constexpr const char *KEY_DATAFORMATVERSION = "OXA_DataFormatVersion";
constexpr const char *KEY_DATABLOCKS = "OXA_DataBlocks";
constexpr const char *KEY_BLOCKBOUNDARY = "OXA_BlockBoundary";
constexpr const char *KEY_HEADERSIZE = "OXA_HeaderSize";
constexpr const char *KEY_DATAKEY = "OXA_DataKey-"; /* + chain number */
constexpr const char *KEY_DATABLOCKID = "OXA_DataBlockID";
constexpr const char *KEY_BINARYSIZE = "OXA_BinarySize";
constexpr const char *KEY_BINARYFILENAME = "OXA_BinaryFileName";
constexpr const char *KEY_BINARYFILEPOSITION = "OXA_BinaryFilePosition";
constexpr const char *KEY_BINARYFILESIZE = "OXA_BinaryFileSize";
constexpr const char *KEY_HEADERID = "HeaderID";
constexpr const char *KEY_SIZE = "Size";
constexpr const char *KEY_DIM = "Dim_";
constexpr const char *KEY_DATATYPE = "DataType";
constexpr const char *KEY_BYTEORDER = "ByteOrder";
constexpr const char *KEY_COMPRESSION = "Compression";

/* How an array is stored when its header (and the general block) leaves a
 * format key out. */
constexpr int DEFAULT_DATATYPE = DTypeFloatValue;
constexpr int DEFAULT_BYTEORDER = BOrderHighByteFirst;
constexpr int DEFAULT_COMPRESSION = DCompressionNone;

/* General block and temporary block names. */
constexpr const char *GENERAL_CHAIN_KEY = "General";
constexpr const char *GENERAL_BLOCK_KEY = "All";
constexpr const char *TEMP_KEY = "_TEMP_";

/* ---- Records ------------------------------------------------------------- */

/* List order of keys (oxaio_value.cpp): chains and symbols are sorted as
 * text without case, blocks as numbers. */
enum SortMode { SortText = 0, SortNoCase = 1, SortNumber = 2 };
int compare_keys(const char *key1, const char *key2, int sortmode);

/* The sort key of a key: a byte string that orders (as bytes, memcmp) as
 * compare_keys(..., SortNoCase) orders the keys, and is equal exactly when
 * they compare equal.  Layout: one byte 0 for a key with the prefix
 * "OXA_" (in any case), 1 for any other; the characters that take part in
 * comparisons, in upper case, and a byte 0; then 0 and the continuation
 * depth as four bytes, most significant first, or 1 for a key whose mark is
 * not followed by a valid depth.  Example: "Title~2" gives
 * 01 "TITLE" 00 00 00 00 00 02.  Made in place, without allocating. */
struct SortKey {
  char bytes[1 + OxaMaxKeyLen + 1 + 5];
  size_t len;
  std::string_view view() const { return std::string_view(bytes, len); }
};
void oxa_sort_key(const char *key, SortKey *out);

/* Every list of the index is doubly linked in its order and has a search
 * index beside it, so that lookups and insertions stay fast on files of
 * many blocks and headers of many keys.  Keys compared without case (chains,
 * symbols) stand in the index by their sort keys, so that a lookup prepares
 * the key once and then compares bytes; block keys (numbers) stand as they
 * are, compared by compare_keys.  Only insert allocates. */
template <class T, int Mode> class ListIndex;

template <class T> class ListIndex<T, SortNoCase> {
public:
  /* Each operation takes a key, or its sort key made once for several. */
  T *find(const SortKey &k) const {
    auto it = map_.find(k.view());
    return it == map_.end() ? nullptr : it->second;
  }
  /* The element of the next greater key, or null. */
  T *after(const SortKey &k) const {
    auto it = map_.upper_bound(k.view());
    return it == map_.end() ? nullptr : it->second;
  }
  /* Throws std::bad_alloc when memory runs out (the index is unchanged). */
  void insert(const SortKey &k, T *e) { map_.emplace(std::string(k.view()), e); }
  void erase(const SortKey &k, const T *e) {
    auto it = map_.find(k.view());
    if (it != map_.end() && it->second == e) map_.erase(it);
  }
  T *find(const char *key) const { return find(sort_key(key)); }
  T *after(const char *key) const { return after(sort_key(key)); }
  void insert(const char *key, T *e) { insert(sort_key(key), e); }
  void erase(const char *key, const T *e) { erase(sort_key(key), e); }
  void clear() { map_.clear(); }

private:
  static SortKey sort_key(const char *key) {
    SortKey k;
    oxa_sort_key(key, &k);
    return k;
  }
  std::map<std::string, T *, std::less<>> map_;
};

template <class T> class ListIndex<T, SortNumber> {
public:
  T *find(const char *key) const {
    auto it = map_.find(key);
    return it == map_.end() ? nullptr : it->second;
  }
  T *after(const char *key) const {
    auto it = map_.upper_bound(key);
    return it == map_.end() ? nullptr : it->second;
  }
  void insert(const char *key, T *e) { map_.emplace(key, e); }
  void erase(const char *key, const T *e) {
    auto it = map_.find(key);
    if (it != map_.end() && it->second == e) map_.erase(it);
  }

private:
  struct Less {
    typedef void is_transparent;
    bool operator()(const std::string &a, const std::string &b) const {
      return compare_keys(a.c_str(), b.c_str(), SortNumber) < 0;
    }
    bool operator()(const char *a, const std::string &b) const {
      return compare_keys(a, b.c_str(), SortNumber) < 0;
    }
    bool operator()(const std::string &a, const char *b) const {
      return compare_keys(a.c_str(), b, SortNumber) < 0;
    }
  };
  std::map<std::string, T *, Less> map_;
};

struct DFile;
struct DChain;
struct DBlock;

/* One header symbol: key and raw value as in the file. */
struct SElement {
  std::string Key;        /* at most OxaMaxKeyLen characters */
  std::string Value;      /* raw (encoded) value */
  uint64_t KeyPos = 0;    /* file position of the key, 0 when not known */
  uint64_t ValPos = 0;    /* file position of the value, 0 when not known */
  std::string String;     /* decoded text of the key and its continuations */
  bool HasString = false; /* String is valid */
  bool Read = false;      /* taken by the key-order walk */
  SElement *Previous = nullptr, *Next = nullptr;
  DBlock *Block = nullptr;
};

struct DBFlags {
  bool InternalHeader = false; /* header in memory only, never written */
  bool InternalData = false;   /* data in memory only, never written */
  bool DiskBlockUsed = false;  /* written to or read from the file */
  bool DiskBlockFixed = false; /* position and lengths on disk are fixed */
  bool HeaderExternal = false; /* header on disk but not in SymbolList */
  bool HeaderChanged = false;  /* symbols differ from disk */
  bool DataExternal = false;   /* data on disk but not in Data */
  bool DataChanged = false;    /* Data differs from disk */
  bool BadBlock = false;       /* writing failed; never written again */
};

/* A buffer allocated by the library and owned by one block. */
struct OxaArray {
  void *Ptr = nullptr;
  size_t Capacity = 0; /* bytes allocated */
  size_t Length = 0;   /* bytes in use */
};

/* One block of a chain. */
struct DBlock {
  std::string BlockKey;
  uint64_t TextPos = 0, BinaryPos = 0, TextLen = 0, BinaryLen = 0;
  uint64_t PadLen = 0;        /* header padding as last computed */
  std::string BinaryFileName; /* external binary file, empty for none */
  uint64_t BinaryFilePos = 0, BinaryFileLen = 0;
  /* Owned: the stored array of a block in memory (InternalData). */
  OxaArray Data;
  long DataByteOrder = 0, DataRasterConfiguration = 0, DataCompression = 0;
  long DataType = 0, DataValueOffset = 0;
  OxaArray Dims;   /* owned dimension array: [0] = N, [1..N] */
  OxaArray Packed; /* owned: the compressed section while it is written */
  /* Borrowed: the caller's array while oxa_write_data_raw writes the block. */
  const void *Source = nullptr;
  size_t SourceLen = 0;
  DBFlags Flags;
  uint64_t SequenceNumber = 0; /* position in the file, from 1 */
  SElement *SymbolList = nullptr, *SymbolLast = nullptr;
  ListIndex<SElement, SortNoCase> SymbolIndex;
  size_t MarkedKeys = 0; /* symbols whose key holds a continuation mark */
  /* Changed with every change of a symbol of the block, to a number never
   * given to another change (of any block): what was looked up in the
   * block holds while it stays. */
  uint64_t SymbolsChanged = 0;
  DBlock *Previous = nullptr, *Next = nullptr;
  DChain *Chain = nullptr;
};

/* The frames of a memory of a BSL set (oxaio_bsl.cpp): blocks 1 to Frames
 * of its chain, which are not entered one by one.  The block of a frame is
 * made from this description when it is looked up, and deleted again once
 * it is neither the file's active block nor the one made last, so the
 * index of a set takes the same memory for ten frames and for a million. */
struct DFrameSeries {
  long Frames = 0;            /* frames 1 .. Frames */
  std::string BinaryFileName; /* the memory's data file */
  uint64_t FrameLen = 0;      /* bytes of a frame; frame f at (f - 1) x FrameLen */
  long Dim_1 = 0, Dim_2 = 0;
  int DataType = 0, Compression = 0;
  long RasterConfiguration = 1;
  std::string ByteOrder;    /* the name of the frames' byte order */
  DBlock *Recent = nullptr; /* the block made last */
};

/* Blocks of a chain that rest on disk (header and data released, nothing
 * to write), kept as runs instead of one DBlock each (oxaio_file.cpp): the
 * blocks first .. first + count - 1, whose headers start stride bytes
 * apart from text_pos, all with the same header and binary lengths and
 * consecutive sequence numbers from `sequence`.  The images a program
 * writes one after another, and those of a file it scans, make one run or
 * a few; the worst case is one run (64 bytes) per block. */
struct SettledRun {
  long first, count;
  uint64_t text_pos, stride, text_len, binary_len, sequence;
  bool written; /* written here: BinaryFilePos and BinaryFileLen name the section */
};

/* One data chain of a file.  Its blocks are those of the list (in order,
 * with an index) and those settled in runs (in order, none in the list). */
struct DChain {
  std::string ChainKey;
  DBlock *BlockList = nullptr, *BlockLast = nullptr;
  ListIndex<DBlock, SortNumber> BlockIndex;
  std::vector<SettledRun> Settled;
  std::unique_ptr<DFrameSeries> Series; /* a chain of BSL frames, else null */
  DChain *Previous = nullptr, *Next = nullptr;
  DFile *File = nullptr;
};

struct DFVersion {
  unsigned Major = DATA_FORMAT_MAJOR, Minor = DATA_FORMAT_MINOR;
};

struct DFFlags {
  bool ExistingFile = false; /* opened on an existing file */
  bool CreatedFile = false;  /* the open made the file: it was not there */
  bool ReadOnlyFile = false;
  bool TemporaryFile = false;   /* memory only */
  bool NoGeneralHeader = false; /* no general block on disk */
};

/* One open file (an entry of the stream table). */
struct DFile {
  bool Used = false;
  std::string Name;
  FILE *Channel = nullptr;
  std::unique_ptr<char[]> Buffer; /* OxaBufferSize bytes for Channel */
  DFVersion Version;
  uint64_t BlockBoundary = BLOCK_BOUNDARY;
  DFFlags Flags;
  DBlock *GeneralBlock = nullptr;
  DBlock *ActiveBlock = nullptr;
  uint64_t NextSequenceNumber = 1;
  DBlock *LastBlockInFile = nullptr;
  DChain *ChainList = nullptr, *ChainLast = nullptr;
  ListIndex<DChain, SortNoCase> ChainIndex;
  uint64_t FileSize = 0;        /* size of an existing file when opened */
  bool ByteOrderWarned = false; /* an unknown ByteOrder value was reported */
  /* The scan on opening stopped before the end of the file: the bytes from
   * IncompleteFrom on are no complete block (oxa_incomplete_end). */
  bool Incomplete = false;
  uint64_t IncompleteFrom = 0;
  /* The external binary file read last (the memory file of a BSL set),
   * kept open for the next block that is read from it; closed with the
   * file.  Name: as the block gives it. */
  FILE *External = nullptr;
  std::string ExternalName;
  /* The chain key of chain ChainKeyFor as find_chainkey found it, while
   * the general block ChainKeyGeneral has not changed since (its
   * SymbolsChanged was ChainKeySymbols). */
  long ChainKeyFor = 0;
  const DBlock *ChainKeyGeneral = nullptr;
  uint64_t ChainKeySymbols = 0;
  std::string ChainKey;
};

/* Process-wide output settings (oxa_general_block ... oxa_set_max_line_width). */
struct OxaSettings {
  int GeneralBlock = 0;
  int HeaderSize = 1;
  uint64_t MinimumHeaderSize = MIN_HEADER_SIZE;
  int DataType = 0;
  int DataCompression = 0;
  long DataValueOffset = 0;
  int BslInputByteOrder = 0;
  long MaxLineWidth = 0;
  bool TrimIncomplete = false; /* cut an incomplete end off a file opened to write */
};

extern OxaSettings oxa_settings;
/* Why the last open failed, where there is more to tell than the error
 * value (oxa_open_error_message). */
extern std::string OpenMessage;
extern DFile FileTable[OxaMaxFiles];
extern int oxaio_debug_level;

/* Takes the first free entry of the stream table, cleared and marked used,
 * and returns its index; -1 with NoMoreStreamsAvailable when all are in use. */
int oxa_take_stream(int *pErrorValue, int *pstatus);

/* Releases everything a file owns (chains, blocks, channel) and frees its
 * stream; false when the channel cannot be closed.  Every open that fails
 * and every close ends here. */
bool release_file(DFile *file);

/* Releases a stream taken by an open unless disarmed (file set to null). */
struct StreamGuard {
  DFile *file;
  ~StreamGuard() {
    if (file) release_file(file);
  }
};

/* ---- Small helpers ------------------------------------------------------- */

/* Sets the error value and status (either pointer may be null). */
inline void oxa_set_error(int *pErrorValue, int *pstatus, int error) {
  if (pErrorValue) *pErrorValue = error;
  if (pstatus) *pstatus = error ? status_error : status_success;
}

/* The failure of a function whose allocation failed (oxanothrow::guard):
 * CouldNotMallocMemory, and `result`. */
inline auto out_of_memory(int *pErrorValue, int *pstatus, int result) {
  return [=] {
    oxa_set_error(pErrorValue, pstatus, CouldNotMallocMemory);
    return result;
  };
}

/* Block boundary of an OXA_BlockBoundary value: 0 and absurd values give 1,
 * which every file satisfies. */
inline uint64_t oxa_sane_boundary(uint64_t value) {
  return value == 0 || value > MAX_BLOCK_BOUNDARY ? 1 : value;
}

/* Key begins with "OXA_": ignoring case (sorting, fast reading) or exactly
 * (general-block defaults, deletion, key order). */
bool oxa_has_prefix_nocase(const char *key);
bool oxa_has_prefix_exact(const char *key);

/* ---- Conversions (oxaio_types.cpp) ---------------------------------------- */

/* Whether oxa_machine2machine converts floats to integers with the vector
 * units of the processor, where it has them (the default), or element by
 * element: the results are the same; tests and benchmarks compare the
 * two. */
void oxa_set_vector_conversions(bool on);

/* ---- Number adaptor (oxaio_num.cpp) -------------------------------------- */

/* Evaluate a text as a floating-point / integer expression; *perrval 0 on
 * success. */
double oxa_str2double(const char *text, int *perrval);
long oxa_str2long(const char *text, int *perrval);
/* Format a number with ndigits significant digits, in unit when one is given.
 * Returns buffer or null on failure. */
char *oxa_double2str(char *buffer, size_t buflen, double value, const char *unit,
                     int ndigits, int *perrval);
/* First unsigned decimal number of a raw value ("%lu" style), 0 when none. */
uint64_t oxa_raw2u64(const char *raw);

/* ---- Value encoding and keys (oxaio_value.cpp) --------------------------- */

/* Continuation depth of a key: 0 for a plain key, n for "Key~n", -1 for a key
 * with a '~' not followed by a positive decimal number alone. */
long oxa_key_depth(const char *key);
/* Continuation key of depth n (>= 1) of a key; false when none can be formed
 * (the key holds '~' or the result would exceed OxaMaxKeyLen). */
bool oxa_continuation_key(const char *key, unsigned depth, std::string &out);
/* Encodes the next chunk of text[pos..] into one raw value (escaping, quoting,
 * line step with the first-line limit for a key of keylen characters and the
 * maximum line width); advances pos. */
void oxa_encode_chunk(const std::string &text, size_t &pos, size_t keylen, long linewidth,
                      std::string &raw);
/* Appends the decoded text of a raw value to out. */
void oxa_decode_value(const char *raw, size_t rawlen, std::string &out);
/* Default chain key of a chain number ("General", "Image.Psd", "Image.Error",
 * "Image.Psd.n", "Image.Error.n"). */
std::string oxa_default_chain_key(long DataChain);
/* The key under which a data block stores its block key: the chain key with
 * ".Psd" removed from its end ("Image"). */
std::string oxa_chain_number_key(const std::string &chainkey);

/* ---- Index lists (oxaio_file.cpp) ---------------------------------------- */

/* Find or insert (sorted) a chain / block; null when memory runs out. */
DChain *insert_chain(DFile *file, const char *ChainKey);
DChain *search_chain(DFile *file, const char *ChainKey);
void delete_chain(DChain *chain); /* with all its blocks */
DBlock *insert_block(DChain *chain, const char *BlockKey);
DBlock *search_block(DChain *chain, const char *BlockKey);
void delete_block(DBlock *block); /* with symbols, data and dimensions */

/* Symbols.  insert_symbol replaces the value of an existing key or inserts a
 * new symbol at its sorted place; insert_symbol_root removes the key and puts
 * it at the front of the list.  Both return null on failure. */
SElement *insert_symbol(DBlock *block, const char *Key, const char *Value);
SElement *insert_symbol_root(DBlock *block, const char *Key, const char *Value);
SElement *search_symbol(DBlock *block, const char *Key);
void remove_symbol(SElement *symbol);
/* Records that a symbol of block changed (DBlock::SymbolsChanged); the
 * functions above do, and so must any other change of a symbol. */
void oxa_symbols_changed(DBlock *block);
void free_symbols(DBlock *block);
/* Releases a block's arrays and dimensions and forgets its borrowed view. */
void free_block_data(DBlock *block);

/* ---- Array buffers (oxaio_buffer.cpp) ------------------------------------ */

/* Makes a hold at least n bytes (its own buffer when that is large enough,
 * else a new one).  Length is set to 0.  False when memory runs out (a is
 * then empty). */
bool oxa_array_reserve(OxaArray &a, size_t n);
/* Frees a's buffer. */
void oxa_array_release(OxaArray &a);
/* The dimension array of a block, or null when it has none. */
inline long *oxa_block_dims(DBlock *block) {
  return static_cast<long *>(block->Dims.Ptr);
}

/* Chain key and block key of (DataNumber, DataChain) in a file; false when
 * none can be formed. */
bool find_chainkey(DFile *file, long DataChain, std::string &key);
std::string find_blockkey(long DataNumber, long DataChain);
/* Block id "BlockKey.ChainKey". */
std::string oxa_block_id(const DBlock *block);

/* Stream checks: a file record for a stream, or null with InvalidStream /
 * NoFileOpen in *pErrorValue. */
DFile *oxa_get_file(int stream, int *pErrorValue);
/* The file a block belongs to; null for a block of no chain. */
inline DFile *oxa_block_file(const DBlock *block) {
  return block->Chain ? block->Chain->File : nullptr;
}
/* Creates the general block of a file (internal for temporary files and
 * files without general block on disk); false on failure. */
bool new_general_block(DFile *file);
/* The block (DataNumber, DataChain) of a stream, found, or with create
 * found or inserted with its chain: 1 with *pblock (and *pfile, which may be
 * null), 0 when it does not exist (CouldNotFindHeader; *pfile set), -1 on
 * errors (InvalidStream, NoFileOpen, MissingKeyDefinition,
 * CouldNotInsertChain, CouldNotInsertBlock) in *pErrorValue. */
int oxa_find_block(int stream, long DataNumber, long DataChain, bool create,
                   DFile **pfile, DBlock **pblock, int *pErrorValue);
/* Stream index of a file record. */
int oxa_stream_of(const DFile *file);

/* The blocks of a chain in order, settled ones and the frames of a BSL
 * memory included (each made as it comes): the first, and the one after
 * block; null at the end and when a block cannot be made.  The block
 * passed to oxa_chain_next may be settled again by it: it is not to be
 * used afterwards. */
DBlock *oxa_chain_first(DChain *chain);
DBlock *oxa_chain_next(DBlock *block);

/* Smallest and largest block number of a chain (list and runs); false when
 * it has no block. */
bool oxa_chain_range(const DChain *chain, long *pmin, long *pmax);

/* Settles the blocks in front of block in its chain's list (a few at most:
 * the ones a series of reads or writes has just left) that rest on disk,
 * so that the index of a file of many blocks stays small.  Called when
 * block becomes the active one; block itself stays. */
void oxa_settle_behind(DBlock *block);

/* Frame `number` of a chain of BSL frames: its block found, or made from
 * the chain's description: 1 with *pblock, 0 when the memory has no such
 * frame, -1 when memory runs out (CouldNotMallocMemory in *pErrorValue).
 * Making one deletes the frame blocks of the chain that are neither the
 * file's active block nor the one made last (oxaio_bsl.cpp). */
int oxa_series_block(DChain *chain, long number, DBlock **pblock, int *pErrorValue);

/* Hook of the open path: a file opened with "old" or "read" that is not an
 * OXA file is handed here.  The BSL reader plugs in at this point. */
int oxa_open_foreign_file(const char *fname, const char *mode, int *pErrorValue,
                          int *pstatus);

/* ---- Key order (oxaio_keyorder.cpp) -------------------------------------- */

/* Active pattern table, ending with an empty text or null. */
const char *const *keyorder_table(void);
/* 0 when key matches pattern ('*' wildcard; case and blanks ignored). */
int keyorder_compare(const char *key, const char *pattern);
/* Symbols of a block in writing order (sets their Read flags). */
std::vector<SElement *> keyorder_ordersymbols(DBlock *block);
/* The key-order group of each key: the index of the first pattern of the
 * active table, from pattern `from` on, that it matches, or the number of
 * patterns when it matches none. */
std::vector<size_t> keyorder_groups(const std::vector<const char *> &keys, size_t from);

/* ---- Header editing and writing (oxaio_write.cpp) ------------------------ */

/* False for a key that cannot be written unescaped: it holds '=', ';', '{',
 * '}' or a control character. */
bool oxa_key_writable(const char *key);
/* Stores a logical value under a key (continuation keys as needed, longer
 * earlier values removed) and keeps a decoded copy; 0 or -1 (also for a key
 * that oxa_key_writable refuses). */
int insert_string(DBlock *block, const char *BaseKey, const char *String,
                  SElement **psymbol);
/* Removes a key and the continuation keys that follow it; 0 (also when the
 * key is missing). */
int remove_string(DBlock *block, const char *Key);
/* Finds or creates block (DataNumber, DataChain) and makes it the active block
 * (writing the previously active one); 0 or -1 with *pErrorValue. */
int open_write_block(int stream, long DataNumber, long DataChain, DBlock **pblock,
                     int *pErrorValue);
/* Writes a block if it changed and releases its memory (general block kept);
 * a null block is success.  0 or -1 with *pErrorValue.  Changed data are the
 * compressed section in Packed when it holds one, else the borrowed Source;
 * Packed is released afterwards. */
int disk_write_block(DBlock *block, int *pErrorValue);
/* Writes len bytes to an output file: true, or false with errno set. */
bool write_bytes(FILE *channel, const void *bytes, size_t len);
/* Flushes an output file: true, or false with errno set. */
bool flush_channel(FILE *channel);
/* Writes pad spaces: 78-column lines (padwidth >= 0) or plain spaces. */
int pad_spaces(FILE *channel, int padwidth, uint64_t padlen);
/* Appends padlen bytes of padding lines of padwidth columns to pad, writing
 * pad out whenever it reaches 1 MiB; the rest stays in pad for the caller to
 * write.  0, or -1 with errno set. */
int append_padding(FILE *channel, int padwidth, uint64_t padlen, std::string &pad);

/* ---- Binary data (oxaio_data.cpp) ---------------------------------------- */

/* Dimensions of a block from its keys Dim_1 upwards while present (the
 * general block's values are defaults): dim[0] = N, dim[1..N]; N = 0 when
 * it has none; -1 (dim[0] = 0, a message printed) when one of them is not a
 * valid number. */
int header_dims(DBlock *block, std::vector<long> &dim);

/* ---- Header scanning (oxaio_scan.cpp) ------------------------------------ */

/* Reads the first header of an existing file into its general block; 0 or -1. */
int read_general_block(DFile *file);
/* Locates the next block: 0 found, 1 end of file, 2 warning printed (stop),
 * -1 error. */
int locate_block(DFile *file, DBlock **pblock);
/* Makes block (DataNumber, DataChain) active with its header in memory:
 * 0 found, 1 missing (CouldNotFindHeader), -1 error (*pErrorValue). */
int open_read_block(int stream, long DataNumber, long DataChain, DBlock **pblock,
                    int *pErrorValue);
/* Reads a block's full header from disk when it is not in memory; 0 or -1. */
int get_data_header(DBlock *block);
/* Looks a key up in a block (and for keys without the exact "OXA_" prefix in
 * the general block) and builds its decoded String; null when missing. */
SElement *search_string(DBlock *block, const char *Key);
SElement *search_general(DBlock *block, const char *Key);

} // namespace oxaio

#endif /* OXAPACK_OXAIO_INT_H */
