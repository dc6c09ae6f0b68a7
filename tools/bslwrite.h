/*
 * bslwrite.h: writer of BSL data sets with known contents, shared by the
 * bslmake tool, the tests and the benchmarks (header only).
 *
 * A set is a header file and one data file per memory.  Memories are
 * either frame memories, whose pixel values follow bslwrite_pixel_value(),
 * or value memories (scaler, timing) holding one frame of values given by
 * the caller, Dim_1 = frames of the series (one column per frame),
 * Dim_2 = channels or rows.
 *
 * Memory file names: the header name's stem with its last three digits
 * replaced by the memory number (X25000.L2D -> X25001.L2D, X25002.L2D, ...);
 * a stem without trailing digits gets "_%03d".
 * SPDX-License-Identifier: MIT
 */
#ifndef TOOLS_BSLWRITE_H
#define TOOLS_BSLWRITE_H

#include "oxapack/oxaio.h"

#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <sys/types.h>
#include <unistd.h>
#include <vector>

struct BslWriteMemory {
  long dim_1 = 16, dim_2 = 8, frames = 3;
  /* Empty: pixel values from bslwrite_pixel_value(); otherwise the values
   * of all frames one after the other, repeated cyclically if too few. */
  std::vector<float> values;
  /* Name in the header; empty means the name derived from the header's. */
  std::string file_name;
  /* Write only the last frame; earlier frames are a hole (sparse file). */
  bool sparse = false;
  /* Write no data file at all (a set whose memory file is missing). */
  bool no_file = false;
  /* Extra indicator numbers after the first three (at least 7 needed). */
  std::vector<long> extra = {0, 0, 0, 0, 0, 0, 0};
};

struct BslWriteSet {
  std::string title = "bslmake test set";
  std::string subtitle = "pixel = memory*1000000 + frame*1000 + (index % 1000)";
  int byte_order = 0; /* BOrderLowByteFirst, BOrderHighByteFirst; 0: the host's */
  bool crlf = false;
  bool final_newline = true;
  std::vector<BslWriteMemory> memories;
};

/* Pixel value of element (i_1, i_2) (from 0) of frame (from 1) of memory
 * (from 1); exact in float for memories up to 15 and frames up to 999. */
inline float bslwrite_pixel_value(long memory, long frame, long i_1, long i_2,
                                  long dim_1) {
  return static_cast<float>(memory * 1000000L + frame * 1000L +
                            (i_1 + i_2 * dim_1) % 1000L);
}

inline int bslwrite_host_order() {
  return oxa_byteorder();
}

/* Default value of scaler channel (from 1) for frame (from 1). */
inline float bslwrite_scaler_value(long channel, long frame) {
  return static_cast<float>(channel * 1000L + frame);
}

/* Default value of timing row (from 0) for frame (from 1): rows 0 and 1
 * are the two alternating intervals, row 3 the exposure time. */
inline float bslwrite_timing_value(long row, long frame) {
  if (row == 0) return 1.0f;
  if (row == 1) return 10.0f;
  if (row == 3) return 0.5f * static_cast<float>(frame);
  return static_cast<float>(row * 100L + frame);
}

/* A value memory of one frame: one column per frame of the series (frames
 * columns), rows rows; values row after row, or the defaults above. */
inline BslWriteMemory bslwrite_value_memory(long rows, long frames, bool timing,
                                            const std::vector<float> &values = {}) {
  BslWriteMemory m;
  m.dim_1 = frames;
  m.dim_2 = rows;
  m.frames = 1;
  m.values = values;
  if (m.values.empty())
    for (long r = 0; r < rows; ++r)
      for (long n = 1; n <= frames; ++n)
        m.values.push_back(timing ? bslwrite_timing_value(r, n)
                                  : bslwrite_scaler_value(r + 1, n));
  return m;
}

/* A frame memory of `frames` frames of dim_1 x dim_2 pixels. */
inline BslWriteMemory bslwrite_frame_memory(long dim_1, long dim_2, long frames) {
  BslWriteMemory m;
  m.dim_1 = dim_1;
  m.dim_2 = dim_2;
  m.frames = frames;
  return m;
}

/* Name of the data file of memory number (from 1) for header file name. */
inline std::string bslwrite_memory_name(const std::string &header, long number) {
  size_t slash = header.rfind('/');
  std::string base = slash == std::string::npos ? header : header.substr(slash + 1);
  size_t dot = base.rfind('.');
  std::string stem = dot == std::string::npos ? base : base.substr(0, dot);
  std::string ext = dot == std::string::npos ? std::string() : base.substr(dot);
  size_t digits = 0;
  while (digits < stem.size() && digits < 3 &&
         isdigit(static_cast<unsigned char>(stem[stem.size() - 1 - digits])))
    ++digits;
  char num[32];
  if (digits > 0) {
    snprintf(num, sizeof num, "%0*ld", static_cast<int>(digits), number);
    return stem.substr(0, stem.size() - digits) + num + ext;
  }
  snprintf(num, sizeof num, "_%03ld", number);
  return stem + num + ext;
}

/* Writes the set: header file header (a path) and the memory files beside
 * it.  Returns true, or false with a message in *error. */
inline bool bslwrite_set(const std::string &header, const BslWriteSet &set,
                         std::string *error) {
  const char *eol = set.crlf ? "\r\n" : "\n";
  int order = set.byte_order ? set.byte_order : bslwrite_host_order();
  size_t slash = header.rfind('/');
  std::string dir =
      slash == std::string::npos ? std::string() : header.substr(0, slash + 1);

  std::string text = set.title + eol + set.subtitle + eol;
  for (size_t k = 0; k < set.memories.size(); ++k) {
    const BslWriteMemory &m = set.memories[k];
    char line[256];
    snprintf(line, sizeof line, "%8ld%8ld%8ld", m.dim_1, m.dim_2, m.frames);
    text += line;
    for (long x : m.extra) {
      snprintf(line, sizeof line, "%8ld", x);
      text += line;
    }
    text += eol;
    text += m.file_name.empty() ? bslwrite_memory_name(header, static_cast<long>(k + 1))
                                : m.file_name;
    if (k + 1 < set.memories.size() || set.final_newline) text += eol;
  }
  FILE *fp = fopen(header.c_str(), "wb");
  if (!fp || fwrite(text.data(), 1, text.size(), fp) != text.size() || fclose(fp) != 0) {
    *error = header + ": cannot write header file: " + strerror(errno);
    return false;
  }

  for (size_t k = 0; k < set.memories.size(); ++k) {
    const BslWriteMemory &m = set.memories[k];
    if (m.no_file) continue;
    long number = static_cast<long>(k + 1);
    std::string name =
        dir + (m.file_name.empty() ? bslwrite_memory_name(header, number) : m.file_name);
    FILE *out = fopen(name.c_str(), "wb");
    if (!out) {
      *error = name + ": cannot create memory file: " + strerror(errno);
      return false;
    }
    uint64_t frame_elements =
        static_cast<uint64_t>(m.dim_1) * static_cast<uint64_t>(m.dim_2);
    std::vector<unsigned char> bytes(frame_elements * 4);
    bool ok = true;
    long first = m.sparse ? m.frames : 1;
    if (m.sparse && m.frames > 1)
      ok = fseeko(out,
                  static_cast<off_t>(frame_elements * 4 *
                                     static_cast<uint64_t>(m.frames - 1)),
                  SEEK_SET) == 0;
    for (long f = first; ok && f <= m.frames; ++f) {
      for (uint64_t i = 0; i < frame_elements; ++i) {
        float v;
        if (m.values.empty()) {
          long i_1 = static_cast<long>(i % static_cast<uint64_t>(m.dim_1));
          long i_2 = static_cast<long>(i / static_cast<uint64_t>(m.dim_1));
          v = bslwrite_pixel_value(number, f, i_1, i_2, m.dim_1);
        } else {
          v = m.values[((static_cast<uint64_t>(f - 1) * frame_elements) + i) %
                       m.values.size()];
        }
        uint32_t u;
        memcpy(&u, &v, 4);
        unsigned char *b = &bytes[i * 4];
        for (int j = 0; j < 4; ++j) {
          int shift = order == BOrderLowByteFirst ? 8 * j : 8 * (3 - j);
          b[j] = static_cast<unsigned char>(u >> shift);
        }
      }
      ok = fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size();
    }
    if (fclose(out) != 0) ok = false;
    if (!ok) {
      *error = name + ": cannot write memory file: " + strerror(errno);
      return false;
    }
  }
  return true;
}

#endif /* TOOLS_BSLWRITE_H */
