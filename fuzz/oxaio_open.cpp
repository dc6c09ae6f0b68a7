/*
 * oxaio_open.cpp: libFuzzer target: arbitrary bytes opened as an OXA file;
 * every key of every block is read, then one value is rewritten in place.
 * Damaged files print messages: run with -close_fd_mask=3 to keep it quiet.
 * SPDX-License-Identifier: MIT
 */
#include "oxapack/oxaio.h"
#include "oxapack/oxaio_int.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <sys/mman.h>
#include <unistd.h>

using namespace oxaio;

namespace {

/* Reads every key of every block of an open stream. */
void read_everything(int stream) {
  int err = 0, status = 0;
  DFile *file = &FileTable[stream];
  for (DChain *chain = file->ChainList; chain; chain = chain->Next) {
    for (DBlock *block = oxa_chain_first(chain); block; block = oxa_chain_next(block)) {
      if (get_data_header(block) != 0) continue;
      std::vector<std::string> keys;
      for (SElement *s = block->SymbolList; s; s = s->Next)
        keys.push_back(s->Key);
      for (const std::string &key : keys)
        search_general(block, key.c_str());
    }
  }
  /* the listing of the blocks, with the headers it reads itself */
  size_t listed = 0;
  oxa_list_blocks(
      stream,
      [](const OxaBlockInfo *info, void *user) {
        size_t *n = static_cast<size_t *>(user);
        *n += std::strlen(info->ChainKey) + std::strlen(info->BlockKey);
        for (long k = 1; info->Dim && k <= info->Dim[0]; ++k)
          *n += static_cast<size_t>(info->Dim[k] & 1);
        return 1;
      },
      &listed, &err, &status);
  /* the public readers on the primary chain */
  for (long number = 1; number <= 4; ++number) {
    char line[256];
    float f;
    long l;
    for (const char *key : {"Title", "Dim_1", "OXA_DataBlockID", "Size"}) {
      oxa_read_header_line(stream, number, 1, key, line, &err, &status);
      oxa_read_header_float(stream, number, 1, key, &f, &err, &status);
      oxa_read_header_long(stream, number, 1, key, &l, &err, &status);
    }
  }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static int fd = memfd_create("oxaio_fuzz", 0);
  if (fd < 0) return 0;
  static std::string name = "/proc/self/fd/" + std::to_string(fd);
  if (ftruncate(fd, 0) != 0 || pwrite(fd, data, size, 0) != static_cast<ssize_t>(size))
    return 0;

  oxa_set_max_line_width(size > 0 ? data[0] % 50 : 0);
  int err = 0, status = 0;
  int stream = oxa_open_data_file(name.c_str(), "read", &err, &status);
  if (stream >= 0) {
    read_everything(stream);
    oxa_close_data_file(stream, &err, &status);
  }
  stream = oxa_open_data_file(name.c_str(), "old", &err, &status);
  if (stream >= 0) {
    char line[256];
    oxa_read_header_line(stream, 1, 1, "Title", line, &err, &status);
    oxa_write_header_line(stream, 1, 1, "Title", "fuzz {;} \\ value\n", &err, &status);
    oxa_delete_key(stream, 2, 1, "Title", &err, &status);
    oxa_close_data_file(stream, &err, &status);
    oxa_close_data_file(stream, &err, &status); /* after a failed write */
  }
  oxa_free_data_file();
  return 0;
}
