// oxaio_list_test.cpp: header lists read from and written into images, the
// key-order walk over a list, and the dumps of an open file.
// SPDX-License-Identifier: MIT
#include "oxapack/oxaio.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <tuple>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Fixture with a directory of its own for each test. Header lists, streams and the general block
// setting belong to the library and not to this object, so SetUp and TearDown bring them into a
// known state.
class HeaderLists : public ::testing::Test {
protected:
  void SetUp() override {
    std::string pattern = fs::path(::testing::TempDir()) / "oxalist_XXXXXX";
    // mkdtemp replaces the X characters in place, so it needs a writable buffer with a terminating
    // zero and not the string itself.
    std::vector<char> buf(pattern.begin(), pattern.end());
    buf.push_back('\0');
    ASSERT_NE(mkdtemp(buf.data()), nullptr);
    dir_ = buf.data();
    oxa_general_block(0);
  }
  void TearDown() override {
    oxa_free_header(nullptr);
    // The streams are freed before their files are removed. The removal takes an error code so
    // that a failure does not throw out of TearDown.
    oxa_free_data_file();
    oxa_general_block(0);
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }
  std::string path(const std::string &name) const { return dir_ + "/" + name; }

  // Writes keys into blocks of a new file: rows of (image, key, value),
  // image 0 being the general block.
  std::string
  write_file(const std::string &name,
             const std::vector<std::tuple<long, const char *, std::string>> &rows,
             bool general) {
    // The setting has to be made before the file is opened. It is switched off again at the end so
    // that it does not affect files the test opens later.
    oxa_general_block(general ? 1 : 0);
    std::string p = path(name);
    int err = 0, status = 0;
    int s = oxa_open_data_file(p.c_str(), "new", &err, &status);
    EXPECT_GE(s, 0);
    for (const auto &row : rows) {
      long image = std::get<0>(row);
      // Row image 0 is written with 0 as the third number too, which addresses the general block;
      // images use 1 there.
      EXPECT_EQ(oxa_write_header_line(s, image, image ? 1 : 0, std::get<1>(row),
                                      std::get<2>(row).c_str(), &err, &status),
                1)
          << std::get<1>(row);
    }
    oxa_close_data_file(s, &err, &status);
    // Checked after the close, when any data still held in memory has to be in the file.
    EXPECT_EQ(status, 0);
    oxa_general_block(0);
    return p;
  }

  // All keys of a list in walk order.
  static std::vector<std::string> walk(const char *list) {
    std::vector<std::string> keys;
    const char *key = nullptr, *value = nullptr;
    int err = 0, status = 0;
    // The end of the list is not an error: the call still returns 1 and sets the key to null. An
    // empty list therefore gives a null key at once and an empty result.
    EXPECT_EQ(oxa_first_header_element(list, &key, &value, &err, &status), 1);
    while (key) {
      keys.push_back(key);
      EXPECT_EQ(oxa_next_header_element(list, &key, &value, &err, &status), 1);
    }
    return keys;
  }

  std::string dir_;
};

TEST_F(HeaderLists, ReadFromImageWithGeneralDefaults) {
  // Long enough to be split over continuation keys in the file, which the list has to join again.
  std::string long_text(600, 'L');
  std::string p = write_file("a.oxa",
                             {{0, "Title", "general title"},
                              {0, "Owner", "general owner"},
                              {1, "Title", "image title"},
                              {1, "Dummy", "-1"},
                              {1, "Comment", long_text}},
                             true);
  int err = 0, status = 0;
  int s = oxa_open_data_file(p.c_str(), "read", &err, &status);
  ASSERT_GE(s, 0);
  ASSERT_EQ(oxa_read_header(s, 1, 1, "input", &err, &status), 1);
  EXPECT_EQ(status, 0);
  const char *value = nullptr;
  // "Title" stands in both blocks and the image wins. "Owner" exists only in the general block and
  // is taken from there as a default.
  ASSERT_EQ(oxa_search_header_element("input", "Title", &value, &err, &status), 1);
  EXPECT_STREQ(value, "image title");
  // Written as "Dummy" in the file: the search ignores case.
  ASSERT_EQ(oxa_search_header_element("input", "dummy", &value, &err, &status), 1);
  EXPECT_STREQ(value, "-1");
  ASSERT_EQ(oxa_search_header_element("input", "Owner", &value, &err, &status), 1);
  EXPECT_STREQ(value, "general owner");
  ASSERT_EQ(oxa_search_header_element("input", "Comment", &value, &err, &status), 1);
  EXPECT_EQ(value, long_text); // continuation keys joined into one element
  // The list holds neither the keys the library keeps for itself, starting with "OXA_", nor the
  // '~' of continuation keys.
  for (const std::string &key : walk("input")) {
    EXPECT_NE(key.rfind("OXA_", 0), 0u) << key;
    EXPECT_EQ(key.find('~'), std::string::npos) << key;
  }
  // A missing key: 0 with status 0; a missing list: status 100.
  EXPECT_EQ(oxa_search_header_element("input", "Nothing", &value, &err, &status), 0);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(oxa_search_header_element("other", "Title", &value, &err, &status), 0);
  EXPECT_EQ(status, status_error);
  EXPECT_EQ(err, CouldNotFindHeaderKey);
  // A missing block: 0 with CouldNotFindHeader.
  EXPECT_EQ(oxa_read_header(s, 7, 1, "input", &err, &status), 0);
  EXPECT_EQ(err, CouldNotFindHeader);
  oxa_close_data_file(s, &err, &status);
}

TEST_F(HeaderLists, WriteIntoNewImage) {
  std::string p =
      write_file("in.oxa", {{1, "Title", "copied"}, {1, "Dummy", "-1"}}, false);
  int err = 0, status = 0;
  int in = oxa_open_data_file(p.c_str(), "read", &err, &status);
  ASSERT_GE(in, 0);
  ASSERT_EQ(oxa_read_header(in, 1, 1, "h", &err, &status), 1);
  // The list does not depend on the stream it was read from; it is written out below after that
  // stream has been closed.
  oxa_close_data_file(in, &err, &status);

  std::string q = path("out.oxa");
  int out = oxa_open_data_file(q.c_str(), "new", &err, &status);
  ASSERT_GE(out, 0);
  EXPECT_EQ(oxa_write_header(out, 1, 1, "h", &err, &status), 1);
  // An unknown list fails without harm to the stream: the block written before is complete when
  // the file is read again.
  EXPECT_EQ(oxa_write_header(out, 1, 1, "missing", &err, &status), 0);
  EXPECT_EQ(err, CouldNotFindHeaderKey);
  oxa_close_data_file(out, &err, &status);
  ASSERT_EQ(status, 0);

  out = oxa_open_data_file(q.c_str(), "read", &err, &status);
  ASSERT_GE(out, 0);
  char line[256];
  ASSERT_EQ(oxa_read_header_line(out, 1, 1, "Title", line, &err, &status), 1);
  EXPECT_STREQ(line, "copied");
  ASSERT_EQ(oxa_read_header_line(out, 1, 1, "Dummy", line, &err, &status), 1);
  EXPECT_STREQ(line, "-1");
  // A read-only stream refuses the list.
  EXPECT_EQ(oxa_write_header(out, 2, 1, "h", &err, &status), 0);
  EXPECT_EQ(status, status_error);
  oxa_close_data_file(out, &err, &status);
}

TEST_F(HeaderLists, ElementsAndKeyOrderWalk) {
  int err = 0, status = 0;
  ASSERT_EQ(oxa_new_header("walk"), 1);
  const char *keys[] = {"Zeta",      "Center_1", "Title", "Dim_1", "ByteOrder",
                        "History-1", "HS32C01",  "Alpha", "Dim_2"};
  // The keys are added out of order on purpose. The walk follows neither the order of adding nor
  // the alphabet: "Title" comes before "Center_1", and "HS32C01" before "Alpha".
  for (const char *key : keys)
    EXPECT_EQ(oxa_add_header_element("walk", key, "v", &err, &status), 1);
  EXPECT_EQ(walk("walk"),
            (std::vector<std::string>{"ByteOrder", "Dim_1", "Dim_2", "Title", "Center_1",
                                      "History-1", "HS32C01", "Alpha", "Zeta"}));
  // Replacing keeps one element (keys compare without case and blanks).
  EXPECT_EQ(oxa_add_header_element("walk", "TITLE", "new", &err, &status), 1);
  const char *value = nullptr;
  EXPECT_EQ(oxa_search_header_element("walk", "Ti tle", &value, &err, &status), 1);
  EXPECT_STREQ(value, "new");
  // Still nine elements: "TITLE" replaced the value of "Title" instead of adding a tenth.
  EXPECT_EQ(walk("walk").size(), 9u);
  EXPECT_EQ(oxa_delete_header_element("walk", "Zeta", &err, &status), 1);
  // Deleting a key that is no longer there succeeds, so the caller need not check first. A missing
  // list, however, is an error.
  EXPECT_EQ(oxa_delete_header_element("walk", "Zeta", &err, &status), 1);
  EXPECT_EQ(walk("walk").size(), 8u);
  EXPECT_EQ(oxa_delete_header_element("nolist", "Zeta", &err, &status), 0);
  EXPECT_EQ(err, CouldNotFindHeaderKey);
  EXPECT_EQ(oxa_add_header_element("nolist", "Zeta", "v", &err, &status), 0);
  // The pointers for key and value may be null here; the missing list is reported all the same.
  EXPECT_EQ(oxa_first_header_element("nolist", nullptr, nullptr, &err, &status), 0);
  // A new list of an existing name is empty; freed lists are gone.
  EXPECT_EQ(oxa_new_header("walk"), 1);
  // walk itself checks that the calls succeed, so this shows an existing list without elements and
  // not a missing one.
  EXPECT_TRUE(walk("walk").empty());
  EXPECT_EQ(oxa_free_header("walk"), 1);
  EXPECT_EQ(oxa_search_header_element("walk", "Title", &value, &err, &status), 0);
  EXPECT_EQ(status, status_error);
}

// Elements added or removed during a walk: each next element is the first
// unread one matching the current pattern, then the following patterns,
// then any unread one, as if the list were searched again at every step.
TEST_F(HeaderLists, WalkFollowsChangesMadeDuringIt) {
  int err = 0, status = 0;
  ASSERT_EQ(oxa_new_header("walk"), 1);
  for (const char *key :
       {"Zeta", "Title", "Dim_1", "Dim_2", "ByteOrder", "HS32C01", "Alpha"})
    ASSERT_EQ(oxa_add_header_element("walk", key, "v", &err, &status), 1);
  const char *key = nullptr, *value = nullptr;
  std::vector<std::string> order;
  auto take = [&](bool first) {
    if (first)
      oxa_first_header_element("walk", &key, &value, &err, &status);
    else
      oxa_next_header_element("walk", &key, &value, &err, &status);
    order.push_back(key ? key : "<end>");
  };
  take(true);
  take(false);
  ASSERT_EQ(oxa_add_header_element("walk", "Dim_0", "v", &err, &status), 1);
  take(false);
  take(false);
  ASSERT_EQ(oxa_add_header_element("walk", "DataType", "v", &err, &status), 1);
  ASSERT_EQ(oxa_add_header_element("walk", "Time", "v", &err, &status), 1);
  ASSERT_EQ(oxa_delete_header_element("walk", "Title", &err, &status), 1);
  for (int i = 0; i < 6; i++)
    take(false);
  EXPECT_EQ(order,
            (std::vector<std::string>{"ByteOrder", "Dim_1", "Dim_0", "Dim_2", "Time",
                                      "HS32C01", "Alpha", "DataType", "Zeta", "<end>"}));
}

TEST_F(HeaderLists, PrintHeader) {
  int err = 0, status = 0;
  oxa_new_header("b");
  oxa_new_header("a");
  oxa_add_header_element("a", "Title", "t", &err, &status);
  char *text = nullptr;
  size_t len = 0;
  FILE *out = open_memstream(&text, &len);
  oxa_print_header(out, "a", 0, 0);
  // Both calls write into the same text, which must contain the heading only once. The element
  // line comes from this call.
  oxa_print_header(out, "a", 1, 0);
  fclose(out);
  EXPECT_EQ(std::string(text), "  Header key         = a\n   'Title' = 't'\n");
  free(text);
  // The buffer of the first stream has been freed; this call sets text and len anew.
  out = open_memstream(&text, &len);
  oxa_print_header(out, nullptr, 1, 1);
  fclose(out);
  std::string all = text;
  free(text);
  // Lists come in descending order of their names.
  EXPECT_LT(all.find("Header key         = b"), all.find("Header key         = a"));
  // The details appear with the last argument set to 1. The exact text compared above, printed
  // with 0, has none of them.
  EXPECT_NE(all.find("KeyOrderNo         = 0"), std::string::npos);
}

TEST_F(HeaderLists, DumpFormats) {
  std::string p = write_file("d.oxa",
                             {{1, "Dim_1", "100"},
                              {1, "Dim_2", "200"},
                              {2, "Dim_1", "3"},
                              {2, "Dim_2", "4"},
                              {2, "Title", "second"}},
                             false);
  int err = 0, status = 0;
  int s = oxa_open_data_file(p.c_str(), "read", &err, &status);
  ASSERT_GE(s, 0);
  // Blocks and keys are passed as arrays ending with a null pointer. A null pointer in place of
  // the block array means all blocks.
  const char *dims[] = {"Dim_1", "Dim_2", nullptr};
  const char *title[] = {"Title", nullptr};
  const char *chain[] = {"Image.Psd", nullptr};
  const char *block2[] = {"2", nullptr};
  const char *none[] = {nullptr};
  const std::string f = p;
  // Formats 2 and 6 write one row of values for each block and differ only in the line end. Format
  // 1 puts file, chain and block number in front; block 1 has no Title, so its last field is
  // empty. Without keys there is a single line for the whole chain. In format 10000 the header of
  // block 2 starts at 8192, right behind that of block 1, and its empty binary section at 16384.
  // Format 7 writes nothing but still succeeds.
  struct Case {
    int format;
    const char *const *blocks;
    const char *const *keys;
    std::string want;
  } cases[] = {
      {2, nullptr, dims, "100\t200\r\n3\t4\r\n"},
      {6, nullptr, dims, "100\t200\n3\t4\n"},
      {2, block2, dims, "3\t4\r\n"},
      {1, nullptr, title, f + "\tImage.Psd\t1\t\r\n" + f + "\tImage.Psd\t2\tsecond\r\n"},
      {1, nullptr, none, f + "\tImage.Psd\t1\t2\r\n"},
      {101, nullptr, nullptr, f + "\tImage.Psd\t1\t2\r\n"},
      {0, block2, title,
       "file = " + f + "\r\nchain = Image.Psd\r\n  block = 2\r\n   Title = second\r\n"},
      {10000, block2, none,
       "file = " + f +
           "\r\nchain = Image.Psd\r\n  block = 2\r\n"
           "   HeaderBlockPos = 8192 (0x2000), Length = 8192 (0x2000)\r\n"
           "   BinaryBlockPos = 16384 (0x4000), Length = 0 (0)\r\n\r\n"},
      {7, nullptr, dims, ""},
  };
  for (const Case &c : cases) {
    // Names the format in each failure message, since all rows share the same checks.
    SCOPED_TRACE(c.format);
    char *text = nullptr;
    size_t len = 0;
    FILE *out = open_memstream(&text, &len);
    EXPECT_EQ(oxa_dump(out, s, c.format, chain, c.blocks, c.keys), 1);
    fclose(out);
    // Compared with the length and not as a zero-terminated text, so the row with empty output
    // works the same way.
    EXPECT_EQ(std::string(text, len), c.want);
    free(text);
  }
  // Key positions: the value of Title lies behind "Title = " in the file.
  char *text = nullptr;
  size_t len = 0;
  FILE *out = open_memstream(&text, &len);
  // This format adds the positions of key and value in the file, which depend on the keys the
  // library writes itself. Therefore only their distance is checked.
  oxa_dump(out, s, 10001, nullptr, block2, title);
  fclose(out);
  std::string dump(text, len);
  free(text);
  unsigned long keypos = 0, valpos = 0;
  ASSERT_EQ(sscanf(dump.c_str() + dump.find("KeyPos = "), "KeyPos = %lu", &keypos), 1);
  ASSERT_EQ(sscanf(dump.c_str() + dump.find("ValPos = "), "ValPos = %lu", &valpos), 1);
  // "Title = " has 8 characters. The length 5 looked for below is that of the key; the value
  // "second" has 6.
  EXPECT_EQ(valpos, keypos + 8);
  EXPECT_NE(dump.find("Length = 5 (0x5)"), std::string::npos);
  oxa_close_data_file(s, &err, &status);
  // The stream was closed just before, and 25 is beyond the table; both are refused with 0 before
  // anything can be dumped.
  EXPECT_EQ(oxa_dump(stdout, s, 2, nullptr, nullptr, dims), 0);
  EXPECT_EQ(oxa_dump(stdout, 25, 2, nullptr, nullptr, dims), 0);
}

} // namespace

namespace {

// What oxa_list_blocks gives of one block, copied out of the visit.
struct Listed {
  std::string chain_key, block_key;
  int addressable = 0;
  long number = 0, chain = 0;
  std::string dim; // "4x3", "-" for none
  std::string type, order, compression;
  int type_code = 0, order_code = 0, compression_code = 0;
  uint64_t array = 0, header = 0, binary = 0;
};

int take(const OxaBlockInfo *info, void *user) {
  auto *all = static_cast<std::vector<Listed> *>(user);
  Listed l;
  l.chain_key = info->ChainKey;
  l.block_key = info->BlockKey;
  l.addressable = info->Addressable;
  l.number = info->Number;
  l.chain = info->Chain;
  l.dim = info->Dim ? "" : "-";
  for (long k = 1; info->Dim && k <= info->Dim[0]; k++)
    l.dim += (k > 1 ? "x" : "") + std::to_string(info->Dim[k]);
  if (info->Addressable) {
    l.type = info->DataTypeName;
    l.order = info->ByteOrderName;
    l.compression = info->CompressionName;
  }
  l.type_code = info->DataType;
  l.order_code = info->ByteOrder;
  l.compression_code = info->Compression;
  l.array = info->ArraySize;
  l.header = info->HeaderSize;
  l.binary = info->BinarySize;
  all->push_back(l);
  return all->size() < 100;
}

} // namespace

// Every data block with its number, chain, dimensions, format and sizes,
// in the order of the index: format keys as written or the defaults, a
// chain without a number and a key that is no number not addressable.
TEST_F(HeaderLists, ListBlocksGivesEveryDataBlock) {
  std::string p = path("list.oxa");
  int err = 0, status = 0;
  oxa_general_block(1);
  int s = oxa_open_data_file(p.c_str(), "new", &err, &status);
  ASSERT_GE(s, 0);
  const long dim43[] = {2, 4, 3}, dim5[] = {1, 5};
  float v[12] = {};
  ASSERT_TRUE(oxa_write_data(s, 2, 1, dim43, v, MFloat, &err, &status));
  oxa_set_datatype(DTypeUnsignedShort);
  ASSERT_TRUE(oxa_write_data(s, 1, -1, dim5, v, MFloat, &err, &status));
  oxa_set_datatype(0);
  ASSERT_TRUE(oxa_write_header_line(s, 7, 3, "Title", "header only", &err, &status));
  ASSERT_TRUE(oxa_write_data(s, 1, 1, dim5, v, MFloat, &err, &status));
  oxa_close_data_file(s, &err, &status);
  oxa_general_block(0);

  s = oxa_open_data_file(p.c_str(), "read", &err, &status);
  ASSERT_GE(s, 0);
  std::vector<Listed> all;
  ASSERT_EQ(oxa_list_blocks(s, take, &all, &err, &status), 1);
  EXPECT_EQ(status, 0);
  ASSERT_EQ(all.size(), 4u);
  const char *host = oxa_byteorder2string(oxa_byteorder());
  struct Row {
    long number, chain;
    const char *dim, *type, *order;
    int order_code;
    uint64_t array, binary;
  } rows[] = {
      /* chains in key order: Image.Error, Image.Psd, Image.Psd.3 */
      {1, -1, "5", "UnsignedShort", host, oxa_byteorder(), 10, 512},
      {1, 1, "5", "FloatValue", host, oxa_byteorder(), 20, 512},
      {2, 1, "4x3", "FloatValue", host, oxa_byteorder(), 48, 512},
      {7, 3, "-", "FloatValue", "HighByteFirst", BOrderHighByteFirst, 0, 0},
  };
  for (size_t i = 0; i < all.size(); i++) {
    SCOPED_TRACE(all[i].chain_key + " " + all[i].block_key);
    const Row &r = rows[i];
    EXPECT_EQ(all[i].addressable, 1);
    EXPECT_EQ(all[i].number, r.number);
    EXPECT_EQ(all[i].chain, r.chain);
    EXPECT_EQ(all[i].dim, r.dim);
    EXPECT_EQ(all[i].type, r.type);
    EXPECT_EQ(all[i].order, r.order);
    EXPECT_EQ(all[i].order_code, r.order_code);
    EXPECT_EQ(all[i].compression, "None");
    EXPECT_EQ(all[i].array, r.array);
    EXPECT_EQ(all[i].binary, r.binary);
    EXPECT_GT(all[i].header, 0u);
  }
  oxa_close_data_file(s, &err, &status);

  // stops when the visit says so; a closed stream lists nothing
  s = oxa_open_data_file(p.c_str(), "read", &err, &status);
  auto first_only = [](const OxaBlockInfo *, void *user) {
    ++*static_cast<int *>(user);
    return 0;
  };
  int visits = 0;
  EXPECT_EQ(oxa_list_blocks(s, first_only, &visits, &err, &status), 1);
  EXPECT_EQ(visits, 1);
  oxa_close_data_file(s, &err, &status);
  EXPECT_EQ(oxa_list_blocks(s, first_only, &visits, &err, &status), 0);
  EXPECT_EQ(err, NoFileOpen);
  EXPECT_EQ(visits, 1);
}
