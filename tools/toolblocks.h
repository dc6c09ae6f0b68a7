/*
 * toolblocks.h: the data blocks of an open file as the tools see them
 * (header only): every block of the library's index (oxa_list_blocks) with
 * its chain key, block key, chain and image number, dimensions, format and
 * section lengths, copied out of the library's listing.
 * SPDX-License-Identifier: MIT
 */
#ifndef TOOLS_TOOLBLOCKS_H
#define TOOLS_TOOLBLOCKS_H

#include "oxapack/oxaio.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace toolblocks {

/* One data block of an open file. */
struct Block {
  std::string chain_key, block_key;
  bool addressable = false; /* chain and number are known; the fields below
                               are set only then */
  long chain = 0, number = 0;
  std::vector<long> dim; /* the sizes, the first fastest; empty for none */
  /* the format keys as written, or the values a block takes without them,
   * and their codes (0 for a value the library does not know) */
  std::string type_name, order_name, compression_name;
  int type = 0, order = 0, compression = 0;
  /* bytes of the header, and of the binary section (for data kept in
   * another file, as a BSL memory is, those of the array there) */
  uint64_t header_len = 0, binary_len = 0;
};

/* Takes one block of the library's listing. */
inline int take_block(const OxaBlockInfo *info, void *user) {
  auto *blocks = static_cast<std::vector<Block> *>(user);
  Block b;
  b.chain_key = info->ChainKey;
  b.block_key = info->BlockKey;
  b.addressable = info->Addressable != 0;
  b.header_len = info->HeaderSize;
  b.binary_len = info->BinarySize ? info->BinarySize : info->ArraySize;
  if (b.addressable) {
    b.chain = info->Chain;
    b.number = info->Number;
    if (info->Dim) b.dim.assign(info->Dim + 1, info->Dim + 1 + info->Dim[0]);
    b.type_name = info->DataTypeName;
    b.order_name = info->ByteOrderName;
    b.compression_name = info->CompressionName;
    b.type = info->DataType;
    b.order = info->ByteOrder;
    b.compression = info->Compression;
  }
  blocks->push_back(std::move(b));
  return 1;
}

/* The data blocks of an open file in the order of the library's index
 * (chains, then block numbers), the general block left out. */
inline bool list_blocks(int stream, std::vector<Block> *blocks) {
  int err = 0, status = 0;
  return oxa_list_blocks(stream, take_block, blocks, &err, &status) && status == 0;
}

} // namespace toolblocks

#endif /* TOOLS_TOOLBLOCKS_H */
