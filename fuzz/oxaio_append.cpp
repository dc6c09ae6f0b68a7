/*
 * oxaio_append.cpp: libFuzzer target of the write side: a program of
 * operations read from the input writes images and header keys into a
 * file, closes and opens it again to append (modes "old" and "any"), cuts
 * it short as a killed run leaves it, tries a second writer while it is
 * open, and at the end reads everything back.
 *
 * A model of what was written is checked all along: every image written
 * reads back with its dimensions, its exact bits and the keys set before
 * its data; a second writer is refused (FileInUse); a file cut inside a
 * block is refused to be written (IncompleteFileEnd) and left as it was,
 * or cut back to its complete blocks when trimming is on, and an image that
 * was cut is gone: it never reads as complete.  A broken promise aborts.
 * SPDX-License-Identifier: MIT
 */
#include "oxapack/oxaio.h"
#include "oxapack/oxaio_int.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

using namespace oxaio;

namespace {

/* The input, read a byte at a time (zeros past its end). */
struct Reader {
  const uint8_t *p;
  size_t n;
  bool empty() const { return n == 0; }
  uint8_t byte() {
    if (!n) return 0;
    n--;
    return *p++;
  }
  uint32_t u32() {
    uint32_t v = 0;
    for (int k = 0; k < 4; k++)
      v = v << 8 | byte();
    return v;
  }
  /* A key of lower-case letters, digits and '_' (keys that differ only in
   * case or blanks are one key: none of those here). */
  std::string key(size_t most) {
    static const char kAlphabet[] = "abcdefghijklmnopqrstuvwxyz0123456789_";
    size_t len = byte() % (most + 1);
    std::string t = "K";
    for (size_t i = 0; i < len; i++)
      t += kAlphabet[byte() % (sizeof kAlphabet - 1)];
    return t;
  }
  /* A value of any bytes up to the first NUL, as the text it reads back
   * as: every line break (CR LF, CR, LF) is one LF. */
  std::string value(size_t most) {
    size_t len = byte() % (most + 1);
    std::string t;
    for (size_t i = 0; i < len; i++)
      t += static_cast<char>(byte());
    t = t.substr(0, t.find('\0'));
    std::string text;
    for (size_t i = 0; i < t.size(); i++) {
      if (t[i] == '\r') {
        text += '\n';
        if (i + 1 < t.size() && t[i + 1] == '\n') i++;
      } else {
        text += t[i];
      }
    }
    return text;
  }
};

void check(bool ok, const char *what) {
  if (ok) return;
  std::fprintf(stderr, "oxaio_append: broken promise: %s\n", what);
  std::abort();
}

const long kChains[] = {1, -1, 2};
const size_t kMaxOperations = 48;

/* What the file must hold: per (image, chain) the array written last and
 * the keys set before it; images cut off that must be gone. */
struct Image {
  std::vector<long> dim;
  std::vector<uint32_t> bits;
  std::map<std::string, std::string> keys;
};
using Where = std::pair<long, long>;

struct Model {
  std::map<Where, Image> images;
  /* keys set since the block's last data write, while it is the file's
   * active block: they go with its data.  (A block written out without its
   * data -- another block became active -- holds them on disk; its data
   * written later come with a header of only the keys set since.) */
  std::map<Where, std::map<std::string, std::string>> pending;
  std::map<Where, bool> gone;
  Where active{0, 0};
  /* Block w becomes the active one. */
  void touch(const Where &w) {
    if (w != active) pending.erase(active);
    active = w;
  }
};

std::string file_name() {
  return "/tmp/fuzz_oxaio_append_" + std::to_string(getpid()) + ".oxa";
}

std::string bytes_of(const std::string &name) {
  std::ifstream in(name, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in),
                     std::istreambuf_iterator<char>());
}

/* Chain number of a chain key, from the ones written. */
bool chain_number(DFile *file, const std::string &key, long *number) {
  for (long n : kChains) {
    std::string k;
    if (find_chainkey(file, n, k) && k == key) {
      *number = n;
      return true;
    }
  }
  return false;
}

/* Reads image `w` of an open stream and compares it with the model. */
void check_image(int stream, const Where &w, const Image &img) {
  int err = 0, st = 0;
  long *dim = nullptr;
  size_t size = 0;
  void *data = nullptr;
  oxa_read_data(stream, w.first, w.second, &dim, &size, &data, MFloat, &err, &st);
  /* the read handed both arrays to the caller */
  std::unique_ptr<void, void (*)(void *)> own_data(data, std::free);
  std::unique_ptr<long, void (*)(void *)> own_dim(dim, std::free);
  check(st == 0, "an image written does not read back");
  check(dim && dim[0] == img.dim[0], "the dimensions changed");
  for (long k = 1; k <= img.dim[0]; k++)
    check(dim[k] == img.dim[static_cast<size_t>(k)], "a dimension changed");
  check(img.bits.empty() || std::memcmp(data, img.bits.data(), img.bits.size() * 4) == 0,
        "the pixels changed");
  for (const auto &kv : img.keys) {
    const char *value = nullptr;
    oxa_read_header_string(stream, w.first, w.second, kv.first.c_str(), &value, &err,
                           &st);
    check(st == 0 && value && kv.second == value, "a key changed");
  }
}

/* Reads the whole file back and checks it against the model. */
void check_file(const std::string &name, const Model &model) {
  int err = 0, st = 0;
  int stream = oxa_open_data_file(name.c_str(), "read", &err, &st);
  if (model.images.empty() && stream < 0) return; /* nothing written, or all cut */
  check(stream >= 0, "the file does not open to be read");
  for (const auto &entry : model.images)
    check_image(stream, entry.first, entry.second);
  for (const auto &entry : model.gone)
    if (entry.second)
      check(oxa_test_header(stream, entry.first.first, entry.first.second, &err, &st) ==
                0,
            "an image that was cut reads as there");
  /* and every other block, whatever it holds, reads without harm */
  DFile *file = &FileTable[stream];
  std::vector<Where> blocks;
  for (DChain *c = file->ChainList; c; c = c->Next) {
    long chain;
    if (!chain_number(file, c->ChainKey, &chain)) continue;
    for (DBlock *b = oxa_chain_first(c); b; b = oxa_chain_next(b))
      blocks.push_back({std::strtol(b->BlockKey.c_str(), nullptr, 10), chain});
  }
  for (const Where &w : blocks) {
    long *dim = nullptr;
    size_t size = 0;
    void *data = nullptr;
    oxa_read_data(stream, w.first, w.second, &dim, &size, &data, MFloat, &err, &st);
    std::free(data); /* the read handed both arrays to the caller */
    std::free(dim);
    char line[256];
    oxa_read_header_line(stream, w.first, w.second, "Title", line, &err, &st);
  }
  oxa_close_data_file(stream, &err, &st);
}

/* Blocks of the file that lie wholly before byte `cut` (by the index of a
 * read-only open); the others are cut off. */
std::map<Where, bool> whole_before(const std::string &name, uint64_t cut) {
  std::map<Where, bool> whole;
  int err = 0, st = 0;
  int stream = oxa_open_data_file(name.c_str(), "read", &err, &st);
  if (stream < 0) return whole;
  DFile *file = &FileTable[stream];
  for (DChain *c = file->ChainList; c; c = c->Next) {
    long chain;
    if (!chain_number(file, c->ChainKey, &chain)) continue;
    for (DBlock *b = oxa_chain_first(c); b; b = oxa_chain_next(b))
      whole[{std::strtol(b->BlockKey.c_str(), nullptr, 10), chain}] =
          b->BinaryPos + b->BinaryLen <= cut;
  }
  oxa_close_data_file(stream, &err, &st);
  return whole;
}

/* Opens the file to be written again; with a refused incomplete end the
 * file must be as it was, and it is then opened with trimming. */
int reopen(const std::string &name, const char *mode, bool trim) {
  int err = 0, st = 0;
  const std::string before = bytes_of(name);
  oxa_set_trim_incomplete(trim ? 1 : 0);
  int stream = oxa_open_data_file(name.c_str(), mode, &err, &st);
  if (stream < 0 && err == IncompleteFileEnd) {
    check(bytes_of(name) == before, "a refused file was changed");
    oxa_set_trim_incomplete(1);
    stream = oxa_open_data_file(name.c_str(), mode, &err, &st);
  }
  oxa_set_trim_incomplete(0);
  if (stream >= 0) {
    uint64_t from = 0;
    check(oxa_incomplete_end(stream, &from, &err, &st) == 0,
          "a file opened to be written ends incomplete");
  }
  return stream;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  Reader r{data, size};
  const std::string name = file_name();
  std::remove(name.c_str());
  const uint8_t settings = r.byte();
  oxa_general_block(settings & 1);
  oxa_set_minimumheadersize(512);
  oxa_set_max_line_width(settings & 2 ? 40 : 0);
  int err = 0, st = 0;
  int stream = oxa_open_data_file(name.c_str(), "new", &err, &st);
  if (stream < 0) return 0;
  Model model;
  bool broken = false; /* a failed write: the model no longer says what is there */

  for (size_t op = 0; op < kMaxOperations && !r.empty() && !broken; op++) {
    const uint8_t code = r.byte();
    const Where w{1 + r.byte() % 6, kChains[r.byte() % 3]};
    switch (code % 7) {
    case 0:
    case 1: { /* an image: dimensions, compression, pixels */
      const long ndim = 1 + r.byte() % 2;
      std::vector<long> dim{ndim};
      size_t count = 1;
      for (long k = 0; k < ndim; k++) {
        dim.push_back(r.byte() % 17);
        count *= static_cast<size_t>(dim.back());
      }
      oxa_set_datacompression(r.byte() % 3 + 1);
      model.touch(w);
      std::vector<uint32_t> bits(count);
      for (size_t i = 0; i < count; i++)
        bits[i] = r.empty() ? static_cast<uint32_t>(i) : r.u32();
      if (oxa_write_data(stream, w.first, w.second, dim.data(), bits.data(), MFloat, &err,
                         &st) == 0 ||
          st != 0) {
        broken = true;
        break;
      }
      Image img{dim, bits, model.pending[w]};
      if (count == 0) img.bits.clear();
      model.images[w] = img;
      model.pending.erase(w);
      model.gone.erase(w);
      break;
    }
    case 2: { /* a key, set before the image's data */
      std::string key = r.key(12);
      std::string value = r.value(300);
      model.touch(w);
      int done = oxa_write_header_line(stream, w.first, w.second, key.c_str(),
                                       value.c_str(), &err, &st);
      if (done && st == 0) {
        model.pending[w][key] = value;
        model.gone.erase(w); /* the block is there again */
        /* the block's keys on disk are no longer known */
        model.images.erase(w);
      }
      break;
    }
    case 3: { /* close and open again to append */
      if (oxa_close_data_file(stream, &err, &st) == 0) {
        broken = true;
        break;
      }
      model.pending.clear();
      model.active = Where{0, 0};
      stream = reopen(name, r.byte() & 1 ? "old" : "any", false);
      check(stream >= 0 || model.images.empty(), "a complete file does not reopen");
      if (stream < 0) stream = reopen(name, "any", false);
      if (stream < 0) return 0;
      break;
    }
    case 4: { /* cut short, as a killed run or a full disk leaves it */
      if (oxa_close_data_file(stream, &err, &st) == 0) {
        broken = true;
        break;
      }
      model.pending.clear();
      model.active = Where{0, 0};
      const std::string bytes = bytes_of(name);
      const uint64_t cut = bytes.empty() ? 0 : r.u32() % bytes.size();
      std::map<Where, bool> whole = whole_before(name, cut);
      if (truncate(name.c_str(), static_cast<off_t>(cut)) != 0) return 0;
      for (auto it = model.images.begin(); it != model.images.end();)
        if (!whole[it->first]) {
          model.gone[it->first] = true;
          it = model.images.erase(it);
        } else {
          ++it;
        }
      stream = reopen(name, "any", r.byte() & 1);
      check(stream >= 0, "a cut file does not reopen with trimming");
      break;
    }
    case 5: { /* a second writer while the file is open */
      const std::string before = bytes_of(name);
      for (const char *mode : {"new", "old", "any"}) {
        int second = oxa_open_data_file(name.c_str(), mode, &err, &st);
        check(second < 0 && err == FileInUse, "a second writer was let in");
      }
      check(bytes_of(name) == before, "a refused writer changed the file");
      break;
    }
    case 6: { /* a key removed: the block is no longer known */
      std::string key = r.key(12);
      model.touch(w);
      oxa_delete_key(stream, w.first, w.second, key.c_str(), &err, &st);
      model.images.erase(w);
      model.pending[w].erase(key);
      break;
    }
    }
  }
  oxa_close_data_file(stream, &err, &st);
  oxa_set_datacompression(0);
  oxa_set_max_line_width(0);
  oxa_set_minimumheadersize(8192);
  oxa_general_block(0);
  if (!broken) check_file(name, model);
  oxa_free_data_file();
  std::remove(name.c_str());
  return 0;
}
