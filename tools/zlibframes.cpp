/*
 * zlibframes.cpp: deflates the frames of a BSL frame memory with zlib alone,
 * in one thread, into one file: the reference that the conversion benchmark
 * (bench/conversion_speed) holds compressed conversion against.
 *
 * It does the job of a compressed conversion without the resampling: every
 * frame is read with one large read, its 32-bit values are brought into the
 * host's byte order (by the data library's swap, as in hm2vorn), the array is deflated as one gzip stream (window bits
 * 15 + 16, memory level 8) at zlib's default level, and a header block of
 * 8192 bytes and the stream, padded to a multiple of 512 bytes, are written.
 *
 * With --raw the array is written as it is after the swap, without
 * deflating: reading, swapping and writing every frame with a header block
 * and nothing else, the least that an uncompressed conversion must do (the
 * benchmark's floor for it).
 * SPDX-License-Identifier: MIT
 */
#include <zlib.h>

#include "oxapack/oxaio.h"
#include "tools/tooloutput.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

const char *const kTool = "zlibframes";
const char *const kUsage =
    "usage: zlibframes [--order high|low] [--level L | --raw] [--force] MEMORY-FILE "
    "DIM_1 DIM_2 FRAMES OUTPUT\n"
    "Deflates FRAMES frames of DIM_1 x DIM_2 32-bit floats of a BSL frame memory,\n"
    "one gzip stream per frame with zlib in one thread (default level: zlib's),\n"
    "into OUTPUT.  The data are read as big-endian unless --order low.\n"
    "--raw: no deflating, each frame is written in the host's byte order.\n"
    "An existing OUTPUT is replaced only when it starts like an OXA file, or with\n"
    "--force; never when it is the memory file or no regular file.\n";

const size_t kHeaderBytes = 8192;
const size_t kBoundary = 512;
const int kGzipWindowBits = 15 + 16;
const int kMemLevel = 8;

bool parse_long(const char *text, long *value) {
  char *end;
  errno = 0;
  *value = std::strtol(text, &end, 10);
  return end != text && *end == '\0' && errno == 0;
}

bool host_is_little() {
  const uint16_t one = 1;
  unsigned char first;
  std::memcpy(&first, &one, 1);
  return first == 1;
}

int fail(const char *what, const char *arg) {
  std::fprintf(stderr, "zlibframes: %s%s%s\n", what, arg ? ": " : "", arg ? arg : "");
  return 1;
}

} // namespace

int main(int argc, char **argv) {
  bool big_endian = true;
  int level = Z_DEFAULT_COMPRESSION;
  bool raw = false, force = false;
  const char *args[5];
  int nargs = 0;
  for (int i = 1; i < argc; i++) {
    if (std::strcmp(argv[i], "-h") == 0 || std::strcmp(argv[i], "--help") == 0) {
      std::fputs(kUsage, stdout);
      return 0;
    } else if (std::strcmp(argv[i], "--order") == 0 && i + 1 < argc) {
      big_endian = std::strcmp(argv[++i], "low") != 0;
    } else if (std::strcmp(argv[i], "--raw") == 0) {
      raw = true;
    } else if (std::strcmp(argv[i], "--force") == 0) {
      force = true;
    } else if (std::strcmp(argv[i], "--level") == 0 && i + 1 < argc) {
      long l;
      if (!parse_long(argv[++i], &l) || l < -1 || l > 9)
        return fail("bad level", argv[i]);
      level = static_cast<int>(l);
    } else if (nargs < 5) {
      args[nargs++] = argv[i];
    } else {
      std::fputs(kUsage, stderr);
      return 1;
    }
  }
  long dim_1, dim_2, frames;
  if (nargs != 5 || !parse_long(args[1], &dim_1) || !parse_long(args[2], &dim_2) ||
      !parse_long(args[3], &frames) || dim_1 < 1 || dim_2 < 1 || frames < 1) {
    std::fputs(kUsage, stderr);
    return 1;
  }
  const size_t count = static_cast<size_t>(dim_1) * static_cast<size_t>(dim_2);
  const size_t bytes = count * 4;

  toolout::keep_running_at_size_limit();
  toolout::OutputRule rule;
  rule.inputs = {args[0]};
  rule.kind = "OXA file";
  rule.own_format = [](const std::string &path) {
    return toolout::first_bytes(path, 1) == "{";
  };
  rule.force = force;
  if (toolout::check_output(kTool, args[4], rule) != Success) return 1;

  FILE *in = std::fopen(args[0], "rb");
  if (!in) return fail(std::strerror(errno), args[0]);

  std::vector<unsigned char> frame(bytes);
  std::vector<unsigned char> packed(raw ? 0 : deflateBound(nullptr, bytes) + 64);
  const bool swap = big_endian == host_is_little();
  /* every frame: read, swap, deflate, written after its header block */
  auto write_frames = [&](FILE *out, std::string *error) {
    for (long f = 1; f <= frames; f++) {
      if (std::fread(frame.data(), 1, bytes, in) != bytes) {
        *error = std::string("short read of ") + args[0];
        return false;
      }
      if (swap) oxa_bswap(frame.data(), frame.data(), 4, count);

      const unsigned char *section = frame.data();
      size_t section_len = bytes;
      if (!raw) {
        z_stream zs;
        std::memset(&zs, 0, sizeof zs);
        if (deflateInit2(&zs, level, Z_DEFLATED, kGzipWindowBits, kMemLevel,
                         Z_DEFAULT_STRATEGY) != Z_OK) {
          *error = "deflateInit2";
          return false;
        }
        zs.next_in = frame.data();
        zs.avail_in = static_cast<uInt>(bytes);
        zs.next_out = packed.data();
        zs.avail_out = static_cast<uInt>(packed.size());
        int rc = deflate(&zs, Z_FINISH);
        const size_t packed_len = packed.size() - zs.avail_out;
        deflateEnd(&zs);
        if (rc != Z_STREAM_END) {
          *error = "deflate";
          return false;
        }
        section = packed.data();
        section_len = packed_len;
      }

      char header[kHeaderBytes];
      std::memset(header, ' ', sizeof header);
      int n = std::snprintf(header, sizeof header,
                            "{\r\nFrame = %ld ;\r\nDim_1 = %ld ;\r\nDim_2 = %ld ;\r\n"
                            "DataType = FloatValue ;\r\nCompression = %s ;\r\n"
                            "Size = %zu ;\r\n",
                            f, dim_1, dim_2, raw ? "None" : "GzipCompression",
                            section_len);
      header[n] = ' ';
      std::memcpy(header + sizeof header - 3, "}\r\n", 3);
      const size_t pad = (kBoundary - section_len % kBoundary) % kBoundary;
      const std::vector<unsigned char> spaces(pad, ' ');
      if (std::fwrite(header, 1, sizeof header, out) != sizeof header ||
          std::fwrite(section, 1, section_len, out) != section_len ||
          std::fwrite(spaces.data(), 1, pad, out) != pad) {
        *error = std::strerror(errno);
        return false;
      }
    }
    return true;
  };
  int status = toolout::write_replacing(kTool, args[4], write_frames);
  std::fclose(in);
  return status == Success ? 0 : 1;
}
