/*
 * oxaio_write.cpp: header editing and writing of the oxaio module: output
 * settings, storing values under keys, and turning a changed block into the
 * bytes of its header section (and binary section) on disk.
 * SPDX-License-Identifier: MIT
 */
#include "oxapack/oxaio.h"
#include "oxapack/oxaio_int.h"

#include "oxapack/nothrow_int.h"
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include "oxapack/diag_int.h"

using namespace oxaio;
using namespace oxadiag;

namespace {

// Stores text values under header keys in memory and writes each changed block to disk as a padded
// text header followed by its binary section. A value enters through open_write_block, which makes
// its block the active one and first sends the former active block to disk_write_block. From there
// put_data_block works in a fixed order: sync_data_block completes the keys and settles all
// lengths, flush_data_block writes the bytes, and update_general corrects the block count in the
// general header. These steps share oxa_settings and the file's BlockBoundary, NextSequenceNumber
// and LastBlockInFile.
const size_t FLOAT_BUFLEN = 65; /* text of a float header value */
// Has to equal the length of UNDETERMINED, because sync_data_block turns the difference between
// this and the real header size text into padding.
const int UNDETERMINED_LEN = 12;

/* Header layout: "{" CR LF, per key "k = v ;" CR LF, padding, CR LF "}" LF. */
const uint64_t HEADER_START_LEN = 3, HEADER_END_LEN = 4, SYMBOL_FRAME_LEN = 7;

// Rounds up to a multiple of boundary: 1000 with 512 leaves a rest of 488, so 24 is added to give
// 1024. A boundary of 0 or 1 means no rounding, and a result that would overflow becomes
// UINT64_MAX.
uint64_t round_up(uint64_t value, uint64_t boundary) {
  if (boundary <= 1) return value;
  uint64_t rest = value % boundary;
  if (!rest) return value;
  return value > UINT64_MAX - (boundary - rest) ? UINT64_MAX : value + (boundary - rest);
}

/* "EH:%6lu:%6u:%6u" of (sequence number, 0, 0) with blanks made zeros. */
std::string header_id(uint64_t sequence) {
  char buffer[64];
  // The widths are minimums: sequence 12 gives "EH:000012:000000:000000", while a number of more
  // than six digits makes the text longer.
  snprintf(buffer, sizeof buffer, "EH:%6lu:%6u:%6u", static_cast<unsigned long>(sequence),
           0u, 0u);
  for (char *p = buffer; *p; ++p)
    if (*p == ' ') *p = '0';
  return buffer;
}

/* Removes the continuation keys of BaseKey from depth 'from' upwards. */
void remove_continuations(DBlock *block, const char *BaseKey, unsigned from) {
  if (block->MarkedKeys == 0) return; /* the usual case: none at all */
  std::string key;
  for (unsigned depth = from; oxa_continuation_key(BaseKey, depth, key); ++depth) {
    SElement *symbol = search_symbol(block, key.c_str());
    if (!symbol) break;
    remove_symbol(symbol);
  }
}

/* Prepares the header of a block for writing: format keys, lengths. */
int sync_data_block(DBlock *block) {
  DFile *file = oxa_block_file(block);
  if (!file) return -1;
  bool general = block == file->GeneralBlock;
  bool fixed = block->Flags.DiskBlockFixed;
  if (general) {
    /* a boundary of the general block's own is the file's from now on:
     * every length is rounded with it, this block's first */
    SElement *bb = search_symbol(block, KEY_BLOCKBOUNDARY);
    if (bb) file->BlockBoundary = oxa_sane_boundary(oxa_raw2u64(bb->Value.c_str()));
  }
  uint64_t boundary = file->BlockBoundary ? file->BlockBoundary : 1;

  uint64_t datalen = 0;
  if (block->Flags.DataChanged && !block->Flags.InternalData)
    datalen = block->Packed.Length > 0 ? block->Packed.Length : block->SourceLen;
  uint64_t binarylen = round_up(datalen, boundary);
  if (fixed) {
    if (binarylen > block->BinaryLen) {
      oxa_diag("ERROR: The data of block %s need " OXA_POS " bytes, only " OXA_POS
               " are available\n",
               oxa_block_id(block).c_str(), binarylen, block->BinaryLen);
      return -1;
    }
  } else {
    block->BinaryLen = binarylen;
  }

  if (general) {
    if (oxa_settings.HeaderSize &&
        !insert_symbol_root(block, KEY_HEADERSIZE, UNDETERMINED))
      return -1;
    if (!search_symbol(block, KEY_BLOCKBOUNDARY) &&
        !insert_symbol_root(block, KEY_BLOCKBOUNDARY,
                            std::to_string(file->BlockBoundary).c_str()))
      return -1;
    if (!insert_symbol_root(block, KEY_DATABLOCKS, UNDETERMINED) ||
        !insert_symbol_root(block, KEY_DATAFORMATVERSION, DATA_FORMAT_VERSION))
      return -1;
  } else {
    if (oxa_settings.HeaderSize &&
        !insert_symbol_root(block, KEY_HEADERSIZE, UNDETERMINED))
      return -1;
    if (!insert_symbol_root(block, KEY_BINARYSIZE,
                            std::to_string(block->BinaryLen).c_str()) ||
        !insert_symbol_root(block, KEY_DATABLOCKID, oxa_block_id(block).c_str()))
      return -1;
    std::string numberkey = oxa_chain_number_key(block->Chain->ChainKey);
    if (insert_string(block, numberkey.c_str(), block->BlockKey.c_str(), nullptr) != 0)
      return -1;
  }
  if (!fixed) block->SequenceNumber = file->NextSequenceNumber;
  if (insert_string(block, KEY_HEADERID, header_id(block->SequenceNumber).c_str(),
                    nullptr) ||
      insert_string(block, KEY_SIZE, std::to_string(block->BinaryLen).c_str(), nullptr))
    return -1;

  uint64_t net = HEADER_START_LEN + HEADER_END_LEN;
  for (SElement *s = block->SymbolList; s; s = s->Next)
    net += s->Key.size() + s->Value.size() + SYMBOL_FRAME_LEN;
  uint64_t minimum = oxa_settings.MinimumHeaderSize;
  uint64_t textlen = round_up(net > minimum ? net : minimum, boundary);
  if (fixed) {
    if (textlen > block->TextLen) {
      oxa_diag("ERROR: The header of block %s needs " OXA_POS " bytes, only " OXA_POS
               " are available\n",
               oxa_block_id(block).c_str(), textlen, block->TextLen);
      return -1;
    }
    textlen = block->TextLen;
  }
  block->TextLen = textlen;
  block->PadLen = textlen - net;
  if (oxa_settings.HeaderSize) {
    SElement *hs = search_symbol(block, KEY_HEADERSIZE);
    if (!hs) return -1;
    hs->Value = std::to_string(textlen);
    hs->HasString = false;
    block->PadLen += UNDETERMINED_LEN - hs->Value.size();
  }
  return 0;
}

/* Writes the header (and changed data) of a block at its place in the file. */
int flush_data_block(DBlock *block) {
  DFile *file = oxa_block_file(block);
  if (!file) return -1;
  if (!(block->Flags.HeaderChanged || block->Flags.DataChanged)) return 0;
  if (block->Flags.InternalHeader) return 0;
  FILE *ch = file->Channel;
  if (!ch) return -1;
  uint64_t pos = 0;
  if (block->Flags.DiskBlockFixed) {
    pos = block->TextPos;
  } else if (file->LastBlockInFile) {
    const DBlock *last = file->LastBlockInFile;
    pos = last->TextPos + last->TextLen;
    if (pos < last->TextPos || last->BinaryLen > static_cast<uint64_t>(INT64_MAX) - pos) {
      oxa_diag("ERROR: Block %s of %s ends beyond any file position\n",
               oxa_block_id(last).c_str(), file->Name.c_str());
      return -1;
    }
    pos += last->BinaryLen;
  }
  if (fseeko(ch, static_cast<off_t>(pos), SEEK_SET) != 0) {
    oxa_diag_errno("flush_data_block->fseek");
    return -1;
  }
  uint64_t textpos = pos;
  /* the key lines are put together and written at once */
  std::string text = HEADER_START;
  std::vector<SElement *> order = keyorder_ordersymbols(block);
  for (SElement *s : order) {
    s->KeyPos = pos + text.size();
    text += s->Key;
    text += SYMBOL_SEPARATOR;
    s->ValPos = pos + text.size();
    text += s->Value;
    text += SYMBOL_TERMINATOR;
  }
  /* and written with the padding and the header's end, at once while
   * they are not large */
  if (append_padding(ch, PAD_WIDTH, block->PadLen, text) != 0) {
    oxa_diag_errno("flush_data_block->pad_spaces");
    return -1;
  }
  text += HEADER_END;
  if (!write_bytes(ch, text.data(), text.size())) {
    oxa_diag_errno("flush_data_block->header");
    return -1;
  }
  block->TextPos = textpos;
  block->BinaryPos = textpos + block->TextLen;
  block->Flags.HeaderChanged = false;

  if (block->Flags.DataChanged && !block->Flags.InternalData) {
    block->BinaryFileName.clear();
    block->BinaryFilePos = block->BinaryPos;
    block->BinaryFileLen = block->BinaryLen;
    const void *bytes = block->Packed.Length > 0 ? block->Packed.Ptr : block->Source;
    size_t len = block->Packed.Length > 0 ? block->Packed.Length : block->SourceLen;
    if (len > block->BinaryLen) len = static_cast<size_t>(block->BinaryLen);
    if (!write_bytes(ch, bytes, len)) {
      oxa_diag_errno("flush_data_block->fwrite");
      return -1;
    }
    if (pad_spaces(ch, -1, block->BinaryLen - len) != 0) {
      oxa_diag_errno("flush_data_block->pad_spaces");
      return -1;
    }
    block->Flags.DataChanged = false;
  }
  if (!flush_channel(ch)) {
    oxa_diag_errno("flush_data_block->fflush");
    return -1;
  }
  if (block->SequenceNumber == file->NextSequenceNumber) {
    file->LastBlockInFile = block;
    file->NextSequenceNumber++;
  }
  block->Flags.DiskBlockUsed = true;
  block->Flags.DiskBlockFixed = true;
  return 0;
}

/* Patches the block count of the general block in place. */
int update_general(DFile *file) {
  DBlock *general = file->GeneralBlock;
  if (!general) return 0;
  SElement *symbol = search_symbol(general, KEY_DATABLOCKS);
  if (symbol) {
    uint64_t count = file->NextSequenceNumber >= 2 ? file->NextSequenceNumber - 2 : 0;
    std::string value = std::to_string(count);
    value.resize(symbol->Value.size(), ' ');
    symbol->Value = value;
    symbol->HasString = false;
    oxa_symbols_changed(general);
    if (!general->Flags.InternalHeader && symbol->ValPos > 0 && file->Channel) {
      if (fseeko(file->Channel, static_cast<off_t>(symbol->ValPos), SEEK_SET) != 0) {
        oxa_diag_errno("rewrite_symbol->fseek");
        return -1;
      }
      if (!write_bytes(file->Channel, value.data(), value.size())) {
        oxa_diag_errno("rewrite_symbol->fputs");
        return -1;
      }
    }
  }
  if (!file->Flags.TemporaryFile && file->Channel &&
      fseeko(file->Channel, 0, SEEK_END) != 0) {
    oxa_diag_errno("update_general->fseek");
    return -1;
  }
  return 0;
}

/* Prepares, writes and accounts one block; marks it bad on failure. */
int put_data_block(DBlock *block) {
  DFile *file = oxa_block_file(block);
  if (!file || block->Flags.BadBlock) return 0;
  if (!block->Flags.HeaderChanged && !block->Flags.DataChanged) return 0;
  if (block == file->GeneralBlock && file->Flags.NoGeneralHeader) return 0;
  if (sync_data_block(block) != 0 || flush_data_block(block) != 0 ||
      (!file->Flags.NoGeneralHeader && update_general(file) != 0)) {
    block->Flags.BadBlock = true;
    return -1;
  }
  return 0;
}

/* Common part of the header writers. */
int write_header_string(int stream, long DataNumber, long DataChain, const char *keyword,
                        const char *Value, int *pErrorValue, int *pstatus) {
  int err = RoutineSucceeded;
  DBlock *block = nullptr;
  if (!keyword) {
    oxa_set_error(pErrorValue, pstatus, CouldNotInsertSymbol);
    return 0;
  }
  // This can write the formerly active block to disk, so the error set here may come from that
  // block and not from the one addressed.
  if (open_write_block(stream, DataNumber, DataChain, &block, &err) != 0) {
    oxa_set_error(pErrorValue, pstatus, err);
    return 0;
  }
  if (insert_string(block, keyword, Value ? Value : "", nullptr) != 0) {
    oxa_set_error(pErrorValue, pstatus, CouldNotInsertSymbol);
    return 0;
  }
  // The value is so far only in memory. Without this flag put_data_block would skip the block and
  // the value would never reach the file.
  block->Flags.HeaderChanged = true;
  oxa_set_error(pErrorValue, pstatus, RoutineSucceeded);
  return 1;
}

} // namespace

/* ---- Settings -------------------------------------------------------------- */

int oxa_general_block(int writetodisk) {
  oxa_settings.GeneralBlock = writetodisk;
  return 0;
}
int oxa_headersize(int writetodisk) {
  oxa_settings.HeaderSize = writetodisk;
  return 0;
}
int oxa_set_minimumheadersize(long size) {
  oxa_settings.MinimumHeaderSize = size > 0 ? static_cast<uint64_t>(size) : 0;
  return 0;
}
int oxa_set_datatype(int type) {
  oxa_settings.DataType = type;
  return 0;
}
int oxa_set_datacompression(int compression) {
  oxa_settings.DataCompression = compression;
  return 0;
}
int oxa_set_datavalueoffset(long offset) {
  oxa_settings.DataValueOffset = offset;
  return 0;
}
int oxa_set_bsl_input_byteorder(int byteorder) {
  oxa_settings.BslInputByteOrder = byteorder;
  return 0;
}
int oxa_set_max_line_width(long width) {
  oxa_settings.MaxLineWidth = width > 0 ? width : 0;
  return 0;
}
int oxa_set_trim_incomplete(int trim) {
  oxa_settings.TrimIncomplete = trim != 0;
  return 0;
}

/* ---- Storing values -------------------------------------------------------- */

/* A key is written as it is, without escapes: one holding a separator of
 * the format ('=', ';'), a brace or a control character (line breaks
 * included) would change other keys or end the header when the file is
 * read back, so it is refused. */
bool oxaio::oxa_key_writable(const char *key) {
  // The bytes are read as unsigned, as otherwise those from 0x80 up could be negative and be
  // refused as control characters. An empty key passes.
  for (const unsigned char *p = reinterpret_cast<const unsigned char *>(key); *p; ++p)
    if (*p == '=' || *p == ';' || *p == '{' || *p == '}' || *p < 0x20 || *p == 0x7F)
      return false;
  return true;
}

namespace {

/* True when a text is stored as it is, in one value: as oxa_encode_chunk
 * would store it, with nothing to escape, quote or break, short enough for
 * one chunk.  Most values (numbers, names) are. */
bool plain_value(const char *text, size_t *plen) {
  size_t n = 0;
  for (; text[n]; ++n) {
    const char c = text[n];
    if (c == '{' || c == '}' || c == ';' || c == '\\' || c == '\r' || c == '\n' ||
        n >= CHUNK_LIMIT - CHUNK_START)
      return false;
  }
  *plen = n;
  return n > 0 && oxa_settings.MaxLineWidth == 0 && !strlib_is_white(text[0]) &&
         !strlib_is_white(text[n - 1]) && text[0] != '"' && text[n - 1] != '"';
}

} // namespace

int oxaio::insert_string(DBlock *block, const char *BaseKey, const char *String,
                         SElement **psymbol) {
  if (psymbol) *psymbol = nullptr;
  if (!block || !BaseKey || !String || !oxa_key_writable(BaseKey)) return -1;
  size_t len = 0;
  if (plain_value(String, &len)) {
    SElement *base = insert_symbol(block, BaseKey, String);
    if (!base) return -1;
    base->String.assign(String, len);
    base->HasString = true;
    remove_continuations(block, BaseKey, 1);
    if (psymbol) *psymbol = base;
    return 0;
  }
  std::string text = String;
  /* Encode every chunk first: a text that needs more continuation keys than
   * the key allows is refused as a whole instead of being cut silently. */
  std::vector<std::pair<std::string, std::string>> chunks;
  size_t pos = 0;
  unsigned depth = 0;
  do {
    std::string key;
    if (depth == 0)
      key = strlen(BaseKey) > OxaMaxKeyLen ? std::string(BaseKey, OxaMaxKeyLen)
                                           : std::string(BaseKey);
    else if (!oxa_continuation_key(BaseKey, depth, key))
      return -1;
    std::string raw;
    oxa_encode_chunk(text, pos, key.size(), oxa_settings.MaxLineWidth, raw);
    chunks.emplace_back(std::move(key), std::move(raw));
    ++depth;
  } while (pos < text.size());

  SElement *base = nullptr;
  for (size_t i = 0; i < chunks.size(); ++i) {
    const char *key = i == 0 ? BaseKey : chunks[i].first.c_str();
    SElement *symbol = insert_symbol(block, key, chunks[i].second.c_str());
    if (!symbol) return -1;
    if (i == 0) base = symbol;
  }
  base->String = text;
  base->HasString = true;
  remove_continuations(block, BaseKey, depth);
  if (psymbol) *psymbol = base;
  return 0;
}

int oxaio::remove_string(DBlock *block, const char *Key) {
  SElement *symbol = search_symbol(block, Key);
  // A key that does not exist counts as removed.
  if (!symbol) return 0;
  remove_symbol(symbol);
  remove_continuations(block, Key, 1);
  return 0;
}

int oxaio::append_padding(FILE *channel, int padwidth, uint64_t padlen,
                          std::string &pad) {
  constexpr size_t kWriteAt = size_t{1} << 20;
  if (pad.capacity() < kWriteAt)
    pad.reserve(std::min<uint64_t>(pad.size() + padlen + 16, kWriteAt + 16));
  /* lines of padwidth spaces ended by CR LF while more than two bytes are
   * left, then spaces to the end */
  uint64_t written = 0;
  int column = 0;
  /* whole lines at once while one more CR LF is sure to follow */
  const std::string line =
      std::string(static_cast<size_t>(std::max(padwidth, 0)), ' ') + "\r\n";
  while (written + line.size() < padlen) {
    pad += line;
    written += line.size();
    if (pad.size() >= kWriteAt) {
      if (!write_bytes(channel, pad.data(), pad.size())) return -1;
      pad.clear();
    }
  }
  while (written + 2 < padlen) {
    if (column < padwidth) {
      const uint64_t room = padlen - 2 - written;
      const size_t n = static_cast<size_t>(
          std::min<uint64_t>(static_cast<uint64_t>(padwidth - column), room));
      pad.append(n, ' ');
      written += n;
      column += static_cast<int>(n);
    } else {
      pad += "\r\n";
      written += 2;
      column = 0;
    }
    if (pad.size() >= kWriteAt) {
      if (!write_bytes(channel, pad.data(), pad.size())) return -1;
      pad.clear();
    }
  }
  pad.append(static_cast<size_t>(padlen - written), ' ');
  return 0;
}

int oxaio::pad_spaces(FILE *channel, int padwidth, uint64_t padlen) {
  static char line[OxaBufferSize];
  if (line[0] != ' ') memset(line, ' ', sizeof line);
  if (padwidth < 0) {
    while (padlen > 0) {
      size_t n = padlen < sizeof line ? static_cast<size_t>(padlen) : sizeof line;
      if (!write_bytes(channel, line, n)) return -1;
      padlen -= n;
    }
    return 0;
  }
  std::string pad;
  if (append_padding(channel, padwidth, padlen, pad) != 0) return -1;
  if (!write_bytes(channel, pad.data(), pad.size())) return -1;
  return 0;
}

/* ---- Blocks for writing ----------------------------------------------------- */

int oxaio::open_write_block(int stream, long DataNumber, long DataChain, DBlock **pblock,
                            int *pErrorValue) {
  *pblock = nullptr;
  DFile *file = oxa_get_file(stream, pErrorValue);
  if (!file) return -1;
  if (DataChain == 0 && file->ActiveBlock != file->GeneralBlock) {
    *pErrorValue = GeneralBlockNotFirst;
    return -1;
  }
  if (file->Flags.ReadOnlyFile) {
    *pErrorValue = FileIsNotWritable;
    return -1;
  }
  DBlock *block = nullptr;
  if (oxa_find_block(stream, DataNumber, DataChain, true, nullptr, &block, pErrorValue) <
      0)
    return -1;
  if (block->Flags.BadBlock) {
    *pErrorValue = BadDataBlock;
    return -1;
  }
  if (file->Flags.TemporaryFile) {
    block->Flags.InternalHeader = block->Flags.InternalData = true;
    block->Flags.HeaderExternal = block->Flags.DataExternal = false;
  }
  if (file->ActiveBlock != block) {
    if (disk_write_block(file->ActiveBlock, pErrorValue) != 0) return -1;
    file->ActiveBlock = block;
    oxa_settle_behind(block);
  }
  *pErrorValue = RoutineSucceeded;
  *pblock = block;
  return 0;
}

int oxaio::disk_write_block(DBlock *block, int *pErrorValue) {
  if (pErrorValue) *pErrorValue = RoutineSucceeded;
  if (!block) return 0;
  int r = put_data_block(block);
  oxa_array_release(block->Packed);
  if (r != 0) {
    if (pErrorValue) *pErrorValue = WriteDataError;
    return -1;
  }
  DFile *file = oxa_block_file(block);
  if (file && block != file->GeneralBlock) {
    if (!block->Flags.InternalHeader) {
      free_symbols(block);
      block->Flags.HeaderExternal = true;
    }
    if (!block->Flags.InternalData) {
      free_block_data(block);
      block->DataType = block->DataValueOffset = block->DataByteOrder = 0;
      block->DataRasterConfiguration = block->DataCompression = 0;
      block->Flags.DataExternal = true;
    }
  }
  return 0;
}

/* ---- Public header writers ------------------------------------------------- */

int oxa_write_header_line(int stream, long DataNumber, long DataChain,
                          const char *keyword, const char *Value, int *pErrorValue,
                          int *pstatus) {
  return oxa_write_header_string(stream, DataNumber, DataChain, keyword, Value,
                                 pErrorValue, pstatus);
}

int oxa_write_header_string(int stream, long DataNumber, long DataChain,
                            const char *keyword, const char *Value, int *pErrorValue,
                            int *pstatus) {
  return oxanothrow::guard(
      [&]() -> int {
        return write_header_string(stream, DataNumber, DataChain, keyword, Value,
                                   pErrorValue, pstatus);
      },
      out_of_memory(pErrorValue, pstatus, 0));
}

int oxa_write_header_unit(int stream, long DataNumber, long DataChain,
                          const char *keyword, float Value, const char *unit,
                          int *pErrorValue, int *pstatus) {
  return oxanothrow::guard(
      [&]() -> int {
        char buffer[FLOAT_BUFLEN];
        int err = 0;
        if (!oxa_double2str(buffer, sizeof buffer, Value, unit, OxaNDigitsFloat, &err) ||
            err) {
          oxa_set_error(pErrorValue, pstatus, NumberConversionFailed);
          return 0;
        }
        return write_header_string(stream, DataNumber, DataChain, keyword, buffer,
                                   pErrorValue, pstatus);
      },
      out_of_memory(pErrorValue, pstatus, 0));
}

int oxa_write_header_float(int stream, long DataNumber, long DataChain,
                           const char *keyword, float Value, int *pErrorValue,
                           int *pstatus) {
  return oxanothrow::guard(
      [&]() -> int {
        return oxa_write_header_unit(stream, DataNumber, DataChain, keyword, Value, "",
                                     pErrorValue, pstatus);
      },
      out_of_memory(pErrorValue, pstatus, 0));
}

int oxa_write_header_long(int stream, long DataNumber, long DataChain,
                          const char *keyword, long Value, int *pErrorValue,
                          int *pstatus) {
  return oxanothrow::guard(
      [&]() -> int {
        return write_header_string(stream, DataNumber, DataChain, keyword,
                                   std::to_string(Value).c_str(), pErrorValue, pstatus);
      },
      out_of_memory(pErrorValue, pstatus, 0));
}

int oxa_delete_key(int stream, long DataNumber, long DataChain, const char *keyword,
                   int *pErrorValue, int *pstatus) {
  return oxanothrow::guard(
      [&]() -> int {
        if (!keyword || oxa_has_prefix_exact(keyword)) {
          oxa_set_error(pErrorValue, pstatus, CouldNotDeleteString);
          return 0;
        }
        int err = RoutineSucceeded;
        DBlock *block = nullptr;
        int found =
            oxa_find_block(stream, DataNumber, DataChain, false, nullptr, &block, &err);
        if (found <= 0) {
          /* a missing block counts as success */
          oxa_set_error(pErrorValue, pstatus, found < 0 ? err : RoutineSucceeded);
          return found < 0 ? 0 : 1;
        }
        if (open_read_block(stream, DataNumber, DataChain, &block, &err) != 0 ||
            open_write_block(stream, DataNumber, DataChain, &block, &err) != 0) {
          oxa_set_error(pErrorValue, pstatus, err);
          return 0;
        }
        if (remove_string(block, keyword) != 0) {
          oxa_set_error(pErrorValue, pstatus, CouldNotDeleteString);
          return 0;
        }
        block->Flags.HeaderChanged = true;
        oxa_set_error(pErrorValue, pstatus, RoutineSucceeded);
        return 1;
      },
      out_of_memory(pErrorValue, pstatus, 0));
}
