/*
 * oxaio_scan.cpp: the reading side of the OXA format: the header scanner,
 * locating blocks when a file is opened, loading headers on demand and
 * looking up header values.
 * SPDX-License-Identifier: MIT
 */
#include "oxapack/oxaio.h"
#include "oxapack/oxaio_int.h"

#include "oxapack/nothrow_int.h"
#include <cstring>
#include <strings.h>
#include <unistd.h>
#include <vector>
#include <new>
#include "oxapack/diag_int.h"

using namespace oxaio;
using namespace oxadiag;

namespace {

const char *const FORMAT_NAME = "OXA";
const char *const IMAGE_KEY = "Image"; /* block number of old files */
const int NO_LIMIT_LEVEL = 1, OXA_KEYS_LEVEL = 0;
const unsigned OLD_MAJOR = 2;      /* headers before 2.00 are read whole */
const uint64_t END_MARK_LEN = 4;   /* CR LF "}" LF */
const uint64_t END_WINDOW = 16384; /* bytes fetched at once looking for it */
const size_t SCAN_CHUNK = 4096;    /* read-ahead of the header scanner */

const char *const DEFAULT_DATA_TYPE = "FloatValue";

/* A file stream read a byte at a time, with its position counted.  The
 * bytes are taken from a read-ahead of SCAN_CHUNK bytes, fetched with one
 * block read: the stream's own buffer is small, and refilling it for every
 * few hundred bytes of a header costs more than scanning them.  The stream
 * is left at the position of the next unread byte when the scan ends. */
struct Scan {
  FILE *ch;
  uint64_t pos;           /* file position of the next byte */
  size_t at = 0, len = 0; /* unread bytes ahead[at..len) start at pos */
  char ahead[SCAN_CHUNK];

  Scan(FILE *channel, uint64_t position) : ch(channel), pos(position) {}
  Scan(const Scan &) = delete;
  Scan &operator=(const Scan &) = delete;
  ~Scan() {
    if (at < len) fseeko(ch, static_cast<off_t>(pos), SEEK_SET);
  }
  int get() {
    if (at == len) {
      len = fread(ahead, 1, sizeof ahead, ch);
      at = 0;
      if (len == 0) return EOF;
    }
    ++pos;
    return static_cast<unsigned char>(ahead[at++]);
  }
  /* Steps back over the byte just read. */
  void unget(int c) {
    if (c != EOF && at > 0) {
      --at;
      --pos;
    }
  }
  bool seek(uint64_t p) {
    at = len = 0;
    if (fseeko(ch, static_cast<off_t>(p), SEEK_SET) != 0) return false;
    pos = p;
    return true;
  }
};

/* End of the input: end of file or a NUL byte. */
inline bool at_end(int c) {
  return c == EOF || c == 0;
}
inline int shown(int c) {
  return c > ' ' && c < 0x7f ? c : '?';
}

/* A file error or warning with the file name, position and last block. */
void file_message(const DFile *file, bool warning, const char *message, uint64_t pos) {
  oxa_diag(warning ? "\n   %s FILE WARNING\n" : "\n   %s FILE ERROR\n", FORMAT_NAME);
  oxa_diag("   %s\n", message);
  oxa_diag("   File name    : %s\n", file->Name.c_str());
  oxa_diag("   File position: " OXA_POS " (" OXA_POSHEX ")\n", pos, pos);
  if (file->LastBlockInFile)
    oxa_diag("   Last block ID: %s\n", oxa_block_id(file->LastBlockInFile).c_str());
  else
    oxa_diag("   Last block ID: (no block read)\n");
  oxa_diag("\n");
}

/* 0 header start ("{" after an optional CR and LF), 1 other byte, -1 end of
 * file, -2 NUL byte. */
int check_start(Scan &sc) {
  int c = sc.get();
  if (c == '\r') c = sc.get();
  if (c == '\n') c = sc.get();
  if (c == '{') return 0;
  if (c == EOF) return -1;
  if (c == 0) return -2;
  return 1;
}

/* 0 after "}" [CR] LF, 1 when the next byte is no end marker, -1 at the end. */
int check_end(Scan &sc) {
  int c = sc.get();
  if (at_end(c)) return -1;
  if (c != '}') return 1;
  c = sc.get();
  if (c == '\r') c = sc.get();
  if (at_end(c)) return -1;
  if (c == '\n') return 0;
  sc.unget(c);
  return 1;
}

/* Skips the rest of a comment line; -1 at the end of the file. */
int skipcomment(Scan &sc) {
  for (;;) {
    int c = sc.get();
    if (at_end(c)) return -1;
    if (c == '\n') return 0;
    if (c == '\r') {
      c = sc.get();
      if (c != '\n') sc.unget(c);
      return 0;
    }
  }
}

/* Reads the next key up to its "=": 0 key read, 1 header end, -1 error. */
int get_key(Scan &sc, std::string &key, uint64_t &key_pos) {
  int prev = 0;
  for (;;) {
    int c = sc.get();
    for (;;) {
      if (c == '#' && prev == '\n') {
        if (skipcomment(sc) < 0) {
          c = EOF;
          break;
        }
        prev = '\n';
      } else if (!at_end(c) && (strlib_is_white(static_cast<char>(c)) || c == ';')) {
        prev = c;
      } else {
        break;
      }
      c = sc.get();
    }
    if (at_end(c)) {
      oxa_diag("\nERROR: position " OXA_POS
               ", end of file before the header end marker\n",
               sc.pos);
      return -1;
    }
    if (c == '}') {
      uint64_t at = sc.pos;
      sc.unget(c);
      if (check_end(sc) == 0) return 1;
      oxa_diag("\nERROR: position " OXA_POS
               ", end marker \xc2\xb4%c\xc2\xb4 not followed by eol\n",
               at, '}');
      return -1;
    }
    key_pos = sc.pos - 1;
    key.clear();
    bool dropped = false, last_kept_white = false;
    for (;;) {
      if (at_end(c) || c == '}') {
        oxa_diag("\nERROR: position " OXA_POS ", '%c' read, separator '%c' not found\n",
                 sc.pos, shown(c), '=');
        return -1;
      }
      if (c == '=') break;
      if (c == ';' || c == '\r' || c == '\n') {
        dropped = true;
        prev = c;
        break;
      }
      last_kept_white = false;
      if (key.size() < OxaMaxKeyLen) {
        key += strlib_is_white(static_cast<char>(c)) ? ' ' : static_cast<char>(c);
        last_kept_white = strlib_is_white(static_cast<char>(c));
      }
      c = sc.get();
    }
    if (dropped) continue;
    if (last_kept_white) key.pop_back();
    return 0;
  }
}

/* Reads a value up to its ";": 0 or -1. */
int get_val(Scan &sc, std::string &val, uint64_t &val_pos) {
  val.clear();
  int c = sc.get();
  while (!at_end(c) && strlib_is_white(static_cast<char>(c)))
    c = sc.get();
  val_pos = sc.pos ? sc.pos - 1 : 0;
  bool last_kept_white = false;
  while (c != ';') {
    if (at_end(c)) {
      oxa_diag("\nERROR: position " OXA_POS ",'%c' read, terminator '%c' not found\n",
               sc.pos, ' ', ';');
      return -1;
    }
    last_kept_white = false;
    if (val.size() < OxaMaxValLen) {
      val += static_cast<char>(c);
      last_kept_white = strlib_is_white(static_cast<char>(c));
    }
    c = sc.get();
  }
  if (last_kept_white) val.pop_back();
  return 0;
}

/* Reads key/value pairs into a block: 0 at the header end, 2 stopped at the
 * first key without the "OXA_" prefix (level 0, stream back at that key),
 * -1 on errors. */
int get_symbol_list(DBlock *block, Scan &sc, int level) {
  std::string key, val;
  for (;;) {
    uint64_t key_pos = 0, val_pos = 0;
    int r = get_key(sc, key, key_pos);
    if (r == 1) return 0;
    if (r < 0) return -1;
    if (level == OXA_KEYS_LEVEL && !oxa_has_prefix_nocase(key.c_str())) {
      if (!sc.seek(key_pos)) return -1;
      return 2;
    }
    if (get_val(sc, val, val_pos) != 0) return -1;
    SElement *symbol = insert_symbol(block, key.c_str(), val.c_str());
    if (!symbol) return -1;
    symbol->KeyPos = key_pos;
    symbol->ValPos = val_pos;
  }
}

/* Finds the end of a header that starts at 'start': 0 with the stream just
 * after it, -1 end of file, -2 error.  The end marker can only stand at
 * the end of a block-boundary step; the last 4 bytes of the steps within
 * END_WINDOW bytes are fetched with one read, directly from the file, so
 * the stream buffer is not refilled at every step. */
int search_end(Scan &sc, uint64_t start, uint64_t boundary) {
  if (boundary >= END_MARK_LEN) {
    const uint64_t steps = boundary < END_WINDOW ? END_WINDOW / boundary : 1;
    std::vector<char> window;
    uint64_t end = start; /* end of the last step looked at */
    for (;;) {
      /* the steps of this round: ends end + boundary ... end + n * boundary */
      uint64_t n = 0, last = end;
      while (n < steps && last <= static_cast<uint64_t>(INT64_MAX) - boundary) {
        last += boundary;
        ++n;
      }
      if (n == 0) return -1;
      const uint64_t from = end + boundary - END_MARK_LEN;
      const size_t want = static_cast<size_t>(last - from);
      if (window.size() < want) window.resize(want);
      ssize_t got = pread(fileno(sc.ch), window.data(), want, static_cast<off_t>(from));
      if (got < 0) {
        oxa_diag_errno("search_end->pread");
        return -2;
      }
      for (uint64_t k = 0; k < n; ++k) {
        const uint64_t at = k * boundary; /* mark k in the window */
        if (at + END_MARK_LEN > static_cast<uint64_t>(got)) return -1;
        if (memcmp(window.data() + at, HEADER_END, END_MARK_LEN) != 0) continue;
        if (!sc.seek(from + at + END_MARK_LEN)) {
          oxa_diag_errno("search_end->fseek");
          return -2;
        }
        return 0;
      }
      end = last;
    }
  }
  if (!sc.seek(start)) {
    oxa_diag_errno("search_end->fseek");
    return -2;
  }
  for (;;) {
    int r = check_end(sc);
    if (r == 0) return 0;
    if (r < 0) return -1;
  }
}

/* Directory of the file name with a trailing slash; empty without one. */
std::string directory_of(const std::string &name) {
  size_t slash = name.rfind('/');
  return slash == std::string::npos ? std::string() : name.substr(0, slash + 1);
}

/* External binary file of a header: 0 none or recorded, -1 position missing. */
int external_binary(const DFile *file, DBlock *from, DBlock *to, bool general) {
  SElement *name = search_symbol(from, KEY_BINARYFILENAME);
  if (!name) return 0;
  SElement *position = search_symbol(from, KEY_BINARYFILEPOSITION);
  if (!position) {
    if (general)
      oxa_diag("ERROR: %s requires %s\n", KEY_BINARYFILENAME, KEY_BINARYFILEPOSITION);
    else
      oxa_diag("ERROR: The key \"%s\" requires the key \"%s\"\n", KEY_BINARYFILENAME,
               KEY_BINARYFILEPOSITION);
    return -1;
  }
  /* Absolute names stand for themselves, others are relative to the file. */
  to->BinaryFileName = name->Value.compare(0, 1, "/") == 0
                           ? name->Value
                           : directory_of(file->Name) + name->Value;
  to->BinaryFilePos = oxa_raw2u64(position->Value.c_str());
  SElement *size = search_symbol(from, KEY_BINARYFILESIZE);
  to->BinaryFileLen = size ? oxa_raw2u64(size->Value.c_str()) : 0;
  return 0;
}

/* Product of the Dim_ keys times the element size of DataType; 0 without
 * dimensions. */
uint64_t binary_length_from_dimensions(DBlock *block) {
  uint64_t product = 1;
  int n = 0;
  for (int i = 1;; ++i) {
    std::string key = std::string(KEY_DIM) + std::to_string(i);
    SElement *symbol = search_string(block, key.c_str());
    if (!symbol) break;
    int err = 0;
    long dim = oxa_str2long(symbol->String.c_str(), &err);
    if (err) {
      oxa_diag("ERROR: Failed to read header value %s\n", key.c_str());
      return 0;
    }
    if (dim < 1)
      product = 0;
    else if (product > UINT64_MAX / static_cast<uint64_t>(dim))
      product = UINT64_MAX;
    else
      product *= static_cast<uint64_t>(dim);
    ++n;
  }
  if (n == 0) return 0;
  SElement *type = search_string(block, KEY_DATATYPE);
  uint64_t size = oxa_data_sizeof(
      oxa_string2datatype(type ? type->String.c_str() : DEFAULT_DATA_TYPE));
  if (size && product > UINT64_MAX / size) return UINT64_MAX;
  return product * size;
}

/* Number after the first ':' of a HeaderID ("EH:000002:..."). */
long header_id_number(const char *header_id) {
  const char *colon = strchr(header_id, ':');
  if (!colon) return 0;
  int err = 0;
  char *end = nullptr;
  long value = strtol(colon + 1, &end, 10);
  (void)err;
  return end == colon + 1 ? 0 : value;
}

/* Binary section start that is not a multiple of the boundary: the file is
 * read on with boundary 1. */
void check_alignment(DFile *file, uint64_t binpos, uint64_t binlen, bool general) {
  if (file->BlockBoundary <= 1 || binpos % file->BlockBoundary == 0) return;
  if (binlen) {
    oxa_diag("WARNING: The binary section of this block starts at position " OXA_POS
             ".\n",
             binpos);
    oxa_diag(general
                 ? "         This is not a multiple of the block boundary " OXA_POS ".\n"
                 : "         This is not a multiple of the block boundary " OXA_POS "\n",
             file->BlockBoundary);
  }
  oxa_diag("\nINFO: Reading the file %s with block boundary 1.\n\n", file->Name.c_str());
  file->BlockBoundary = 1;
}

/* Finds the end of a header, with the boundary first and byte-wise after. */
int find_header_end(DFile *file, Scan &sc, uint64_t textpos) {
  int r = search_end(sc, textpos, file->BlockBoundary);
  if (r == -1 && file->BlockBoundary != 1) r = search_end(sc, textpos, 1);
  return r;
}

/* Moves past a binary section; false when it runs beyond the file. */
bool skip_binary(DFile *file, Scan &sc, uint64_t binpos, uint64_t binlen) {
  if (binlen > file->FileSize || binpos > file->FileSize - binlen) return false;
  return sc.seek(binpos + binlen);
}

bool old_version(const DFile *file) {
  return file->Version.Major < OLD_MAJOR;
}

} // namespace

/* ---- Opening: general block and block index -------------------------------- */

int oxaio::read_general_block(DFile *file) {
  Scan sc(file->Channel, 0);
  DBlock *general = file->GeneralBlock;
  if (!sc.seek(0)) return -1;
  general->TextPos = 0;
  int r = check_start(sc);
  bool empty = r == -1;
  if (!empty && r != 0) {
    std::string message = std::string("This file is not a ") + FORMAT_NAME + " file";
    file_message(file, false, message.c_str(), 0);
    return -1;
  }
  /* In a file opened to be written, a first header that breaks off at the
   * end of the file (a run stopped while it wrote it) is no general block:
   * the scan of the blocks then finds it incomplete, as it finds any other,
   * and the writer refuses the file or cuts it off.  Read, such a file does
   * not open. */
  bool torn = false;
  if (!empty && !file->Flags.ReadOnlyFile) {
    torn = find_header_end(file, sc, 0) == -1;
    if (!sc.seek(0) || check_start(sc) != 0) return -1;
  }
  bool has_id = false;
  if (!empty && !torn) {
    if (get_symbol_list(general, sc, NO_LIMIT_LEVEL) != 0) {
      file_message(file, false, "Error reading header values", 0);
      return -1;
    }
    has_id = search_symbol(general, KEY_DATABLOCKID) != nullptr;
  }
  if (empty || torn || !search_symbol(general, KEY_DATAFORMATVERSION)) {
    /* No general block on disk: the first header is an ordinary block. */
    file->Flags.NoGeneralHeader = true;
    if (empty || torn || has_id) {
      file->Version.Major = 2;
      file->Version.Minor = 0;
    } else {
      file->Version.Major = 1;
      file->Version.Minor = 0;
      file->BlockBoundary = 1;
    }
    DChain *chain = general->Chain;
    file->GeneralBlock = nullptr;
    delete_chain(chain);
    if (!new_general_block(file)) return -1;
    return sc.seek(0) ? 0 : -1;
  }
  /* A general block on disk is kept and updated like the library's own. */
  file->Flags.NoGeneralHeader = false;
  if (!file->Flags.TemporaryFile)
    general->Flags.InternalHeader = general->Flags.InternalData = false;
  SElement *bb = search_symbol(general, KEY_BLOCKBOUNDARY);
  if (bb) {
    file->BlockBoundary = oxa_sane_boundary(oxa_raw2u64(bb->Value.c_str()));
  }
  SElement *bs = search_symbol(general, KEY_BINARYSIZE);
  uint64_t binlen = bs ? oxa_raw2u64(bs->Value.c_str()) : 0;
  if (external_binary(file, general, general, true) != 0) return -1;
  if (find_header_end(file, sc, 0) != 0) {
    file_message(file, false, "Header end marker not found", 0);
    return -1;
  }
  uint64_t binpos = sc.pos;
  general->TextLen = binpos;
  general->BinaryPos = binpos;
  general->BinaryLen = binlen;
  check_alignment(file, binpos, binlen, true);
  general->Flags.DiskBlockUsed = general->Flags.DiskBlockFixed = true;
  general->Flags.HeaderExternal = false;
  general->Flags.DataExternal = true; /* its binary section is on disk */
  if (!skip_binary(file, sc, binpos, binlen)) {
    /* The binary section runs past the end of the file: the file opens (a
     * seek past the end succeeds), with no block after the general one, and
     * reading that section fails when it is asked for. */
    if (!sc.seek(file->FileSize)) return -1;
  }
  return 0;
}

int oxaio::locate_block(DFile *file, DBlock **pblock) {
  *pblock = nullptr;
  off_t at = ftello(file->Channel);
  if (at < 0) return -1;
  Scan sc(file->Channel, static_cast<uint64_t>(at));
  uint64_t textpos = sc.pos;
  int r = check_start(sc);
  if (r == -1 || r == -2) return 1;
  if (r != 0) {
    file_message(file, true, "Expecting EOF or header start", textpos);
    return 2;
  }
  DBlock temp; /* the header's keys, dropped after the block is entered */
  temp.BlockKey = TEMP_KEY;
  struct Cleanup {
    DBlock *b;
    ~Cleanup() { free_symbols(b); }
  } cleanup{&temp};
  bool old = old_version(file);
  if (get_symbol_list(&temp, sc, old ? NO_LIMIT_LEVEL : OXA_KEYS_LEVEL) < 0) {
    file_message(file, true,
                 old ? "Error reading header values V1.xx"
                     : "Error reading header values",
                 textpos);
    return 2;
  }

  std::string blockkey, chainkey;
  std::string defaultchain = oxa_default_chain_key(1);
  if (SElement *id = search_symbol(&temp, KEY_DATABLOCKID)) {
    size_t dot = id->Value.find('.');
    blockkey = id->Value.substr(0, dot);
    chainkey = dot == std::string::npos ? std::string() : id->Value.substr(dot + 1);
  } else if (SElement *image = search_symbol(&temp, IMAGE_KEY)) {
    blockkey = image->Value;
    chainkey = defaultchain;
  } else if (SElement *hid = search_symbol(&temp, KEY_HEADERID)) {
    blockkey = std::to_string(header_id_number(hid->Value.c_str()));
    chainkey = defaultchain;
  } else {
    oxa_diag("WARNING: Missing block ID, using sequence number\n");
    /* The header's place in the file counted from 0: 0, 1, 2 ... in a file
     * without general block, from 1 after one.  A number taken in the chain
     * already (by a block with an id) gives way to the next free one. */
    uint64_t number = file->NextSequenceNumber - 1;
    chainkey = defaultchain;
    DChain *chain = search_chain(file, chainkey.c_str());
    uint64_t wanted = number;
    while (chain && search_block(chain, std::to_string(number).c_str()))
      ++number;
    if (number != wanted)
      oxa_diag("WARNING: Block number " OXA_POS
               " is taken in chain %s, the header at position " OXA_POS
               " becomes block " OXA_POS "\n",
               wanted, chainkey.c_str(), textpos, number);
    blockkey = std::to_string(number);
  }
  if (blockkey.empty()) {
    file_message(file, true, "Error reading block id", textpos);
    return 2;
  }

  uint64_t binlen = 0;
  if (SElement *bs = search_symbol(&temp, KEY_BINARYSIZE))
    binlen = oxa_raw2u64(bs->Value.c_str());
  else if (SElement *size = search_symbol(&temp, KEY_SIZE))
    binlen = oxa_raw2u64(size->Value.c_str());
  else
    binlen = binary_length_from_dimensions(&temp);

  DBlock external;
  if (external_binary(file, &temp, &external, false) != 0) {
    file_message(file, true, "Missing binary file position", textpos);
    return 2;
  }
  if (find_header_end(file, sc, textpos) != 0) {
    file_message(file, true, "Header end marker not found", textpos);
    return 2;
  }
  uint64_t binpos = sc.pos;
  check_alignment(file, binpos, binlen, false);

  DChain *chain = insert_chain(file, chainkey.c_str());
  if (!chain) return -1;
  DBlock *block = insert_block(chain, blockkey.c_str());
  if (!block) return -1;
  if (block == file->ActiveBlock) file->ActiveBlock = nullptr;
  free_symbols(block);
  free_block_data(block);
  block->TextPos = textpos;
  block->TextLen = binpos - textpos;
  block->BinaryPos = binpos;
  block->BinaryLen = binlen;
  block->BinaryFileName = external.BinaryFileName;
  block->BinaryFilePos = external.BinaryFilePos;
  block->BinaryFileLen = external.BinaryFileLen;
  block->Flags = DBFlags();
  block->Flags.DiskBlockUsed = block->Flags.DiskBlockFixed = true;
  block->Flags.HeaderExternal = block->Flags.DataExternal = true;
  block->SequenceNumber = file->NextSequenceNumber++;
  file->LastBlockInFile = block;
  oxa_settle_behind(block);
  *pblock = block;
  if (!skip_binary(file, sc, binpos, binlen)) {
    file_message(file, true, "Cannot find start of next block", binpos);
    return 2;
  }
  return 0;
}

/* ---- Reading blocks --------------------------------------------------------- */

int oxaio::get_data_header(DBlock *block) {
  if (!block->Flags.HeaderExternal) return 0;
  DFile *file = oxa_block_file(block);
  if (!file || !file->Channel) return -1;
  Scan sc(file->Channel, 0);
  if (!sc.seek(block->TextPos)) {
    oxa_diag_errno("get_data_header->fseek");
    return -1;
  }
  if (check_start(sc) != 0) {
    oxa_diag("get_data_header->check_start: no header start at " OXA_POS " in %s\n",
             block->TextPos, file->Name.c_str());
    return -1;
  }
  if (get_symbol_list(block, sc, NO_LIMIT_LEVEL) != 0) {
    oxa_diag("get_data_header->get_symbol_list: cannot read header %s of %s\n",
             oxa_block_id(block).c_str(), file->Name.c_str());
    free_symbols(block);
    return -1;
  }
  block->Flags.DiskBlockUsed = block->Flags.DiskBlockFixed = true;
  block->Flags.HeaderExternal = block->Flags.HeaderChanged = false;
  return 0;
}

int oxaio::open_read_block(int stream, long DataNumber, long DataChain, DBlock **pblock,
                           int *pErrorValue) {
  *pblock = nullptr;
  DFile *file = nullptr;
  DBlock *block = nullptr;
  int found =
      oxa_find_block(stream, DataNumber, DataChain, false, &file, &block, pErrorValue);
  if (found <= 0) return found < 0 ? -1 : 1;
  if (file->Flags.TemporaryFile) {
    block->Flags.InternalHeader = block->Flags.InternalData = true;
    block->Flags.HeaderExternal = block->Flags.DataExternal = false;
  }
  if (file->ActiveBlock != block) {
    if (disk_write_block(file->ActiveBlock, pErrorValue) != 0) return -1;
    if (get_data_header(block) != 0) {
      *pErrorValue = ReadDataError;
      return -1;
    }
    file->ActiveBlock = block;
    oxa_settle_behind(block);
  }
  *pErrorValue = RoutineSucceeded;
  *pblock = block;
  return 0;
}

SElement *oxaio::search_string(DBlock *block, const char *Key) {
  SElement *base = search_symbol(block, Key);
  if (!base) return nullptr;
  std::string text;
  oxa_decode_value(base->Value.data(), base->Value.size(), text);
  std::string key;
  for (unsigned depth = 1;
       block->MarkedKeys > 0 && oxa_continuation_key(base->Key.c_str(), depth, key);
       ++depth) {
    SElement *next = search_symbol(block, key.c_str());
    if (!next) break;
    oxa_decode_value(next->Value.data(), next->Value.size(), text);
  }
  /* Values handed out stay valid: the text is replaced only when it changed. */
  if (!base->HasString || base->String != text) base->String = std::move(text);
  base->HasString = true;
  return base;
}

SElement *oxaio::search_general(DBlock *block, const char *Key) {
  SElement *symbol = search_string(block, Key);
  if (symbol || oxa_has_prefix_exact(Key)) return symbol;
  DFile *file = oxa_block_file(block);
  if (!file || !file->GeneralBlock || file->GeneralBlock == block) return nullptr;
  return search_string(file->GeneralBlock, Key);
}

/* ---- Public header readers ---------------------------------------------------- */

namespace {

/* 1 found (status 0) or hard error (status 100), 0 block or key missing. */
int read_header_symbol(int stream, long DataNumber, long DataChain, const char *keyword,
                       SElement **psymbol, int *pErrorValue, int *pstatus) {
  *psymbol = nullptr;
  int err = RoutineSucceeded;
  DBlock *block = nullptr;
  int r = open_read_block(stream, DataNumber, DataChain, &block, &err);
  if (r < 0) {
    oxa_set_error(pErrorValue, pstatus, err);
    return 1;
  }
  if (r > 0) {
    oxa_set_error(pErrorValue, pstatus, CouldNotFindHeader);
    return 0;
  }
  SElement *symbol = keyword ? search_general(block, keyword) : nullptr;
  if (!symbol) {
    oxa_set_error(pErrorValue, pstatus, CouldNotFindSymbol);
    return 0;
  }
  *psymbol = symbol;
  oxa_set_error(pErrorValue, pstatus, RoutineSucceeded);
  return 1;
}

} // namespace

int oxa_read_header_string(int stream, long DataNumber, long DataChain,
                           const char *keyword, const char **String, int *pErrorValue,
                           int *pstatus) {
  return oxanothrow::guard(
      [&]() -> int {
        SElement *symbol = nullptr;
        int found = read_header_symbol(stream, DataNumber, DataChain, keyword, &symbol,
                                       pErrorValue, pstatus);
        if (String) *String = symbol ? symbol->String.c_str() : nullptr;
        return found;
      },
      out_of_memory(pErrorValue, pstatus, 1));
}

int oxa_read_header_line(int stream, long DataNumber, long DataChain, const char *keyword,
                         char *Value, int *pErrorValue, int *pstatus) {
  return oxanothrow::guard(
      [&]() -> int {
        SElement *symbol = nullptr;
        int found = read_header_symbol(stream, DataNumber, DataChain, keyword, &symbol,
                                       pErrorValue, pstatus);
        if (symbol && Value) {
          size_t n = symbol->String.size();
          if (n > static_cast<size_t>(OxaMaxLinLen)) n = OxaMaxLinLen;
          memcpy(Value, symbol->String.data(), n);
          Value[n] = '\0';
        }
        return found;
      },
      out_of_memory(pErrorValue, pstatus, 1));
}

namespace {

/* The value of keyword read as a number: convert(text, &err) stores it,
 * err non-zero when the text is not one (NumberConversionFailed then). */
template <class Convert>
int read_header_number(int stream, long DataNumber, long DataChain, const char *keyword,
                       int *pErrorValue, int *pstatus, Convert &&convert) {
  return oxanothrow::guard(
      [&]() -> int {
        SElement *symbol = nullptr;
        int found = read_header_symbol(stream, DataNumber, DataChain, keyword, &symbol,
                                       pErrorValue, pstatus);
        if (symbol) {
          int err = 0;
          convert(symbol->String.c_str(), &err);
          if (err) oxa_set_error(pErrorValue, pstatus, NumberConversionFailed);
        }
        return found;
      },
      out_of_memory(pErrorValue, pstatus, 1));
}

} // namespace

int oxa_read_header_float(int stream, long DataNumber, long DataChain,
                          const char *keyword, float *Value, int *pErrorValue,
                          int *pstatus) {
  return read_header_number(stream, DataNumber, DataChain, keyword, pErrorValue, pstatus,
                            [&](const char *text, int *err) {
                              double value = oxa_str2double(text, err);
                              if (Value) *Value = static_cast<float>(value);
                            });
}

int oxa_read_header_long(int stream, long DataNumber, long DataChain, const char *keyword,
                         long *Value, int *pErrorValue, int *pstatus) {
  return read_header_number(stream, DataNumber, DataChain, keyword, pErrorValue, pstatus,
                            [&](const char *text, int *err) {
                              long value = oxa_str2long(text, err);
                              if (Value) *Value = value;
                            });
}

int oxa_test_header(int stream, long DataNumber, long DataChain, int *pErrorValue,
                    int *pstatus) {
  return oxanothrow::guard(
      [&]() -> int {
        int err = RoutineSucceeded;
        DBlock *block = nullptr;
        int found =
            oxa_find_block(stream, DataNumber, DataChain, false, nullptr, &block, &err);
        oxa_set_error(pErrorValue, pstatus, found < 0 ? err : RoutineSucceeded);
        return found > 0 ? 1 : 0;
      },
      out_of_memory(pErrorValue, pstatus, 0));
}
