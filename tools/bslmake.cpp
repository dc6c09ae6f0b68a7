/*
 * bslmake.cpp: writes a BSL data set with known contents (header file,
 * frame memories, scaler and timing memories) for tests, demos and
 * benchmarks.
 * SPDX-License-Identifier: MIT
 */
#include "tools/bslwrite.h"
#include "tools/tooloutput.h"

#include "oxapack/bslio.h"

#include "hm2vorn_version.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

const char *const kUsage =
    "usage: bslmake [options] header-file\n"
    "Writes a BSL header file and its memory files beside it.\n"
    "  --title TEXT          first header line\n"
    "  --subtitle TEXT       second header line\n"
    "  --frames D1xD2xF      add a frame memory of F frames of D1 x D2 floats;\n"
    "                        pixel (i1,i2) of frame f of memory m holds\n"
    "                        m*1000000 + f*1000 + (i1 + i2*D1) % 1000\n"
    "                        (repeatable; without any: one memory 16x8x3)\n"
    "  --scaler C            add a scaler memory of C channels, one column per\n"
    "                        frame of the first frame memory; default value of\n"
    "                        channel c for frame n: c*1000 + n\n"
    "  --scaler-values LIST  comma-separated values, channel after channel\n"
    "  --timing R            add a timing memory of R rows, one column per frame;\n"
    "                        default rows: 0: 1, 1: 10, 3: 0.5*n, others r*100 + n\n"
    "  --timing-values LIST  comma-separated values, row after row\n"
    "  --order low|high|host byte order of the data (default host)\n"
    "  --crlf                end lines with CR LF\n"
    "  --no-final-newline    no line break after the last line\n"
    "  --sparse              frame memories: write only the last frame, the\n"
    "                        frames before it are a hole of the file\n"
    "  --counts              frame memories: detector-like counts (Poisson noise\n"
    "                        on a smooth background with a ring, -1 in gaps and\n"
    "                        under the beam stop) instead of the pattern above,\n"
    "                        so that they compress as real frames do\n"
    "  --force               replace files that are no BSL header or memory file of\n"
    "                        the set being rewritten (never a directory, device,\n"
    "                        FIFO or link)\n"
    "  -h, --help            print this help and exit\n"
    "  --version             print the version and exit\n";

const char *const kVersion = "bslmake " HM2VORN_PACKAGE_VERSION;

// Accepts the text only if strtol used all of it: "12x" stops at the x, and an empty text leaves
// end at its start, so both fail.
bool parse_long(const char *text, long *value) {
  char *end;
  // strtol reports overflow through errno but does not clear it on success, so a value left from
  // an earlier call would look like a failure.
  errno = 0;
  *value = strtol(text, &end, 10);
  return end != text && *end == '\0' && errno == 0;
}

// Each strtol stops at the next 'x'. A missing number, as in "16xx3", converts to 0 without moving
// on and is caught by the tests for positive sizes at the end. The one errno reset covers all
// three conversions.
bool parse_frames(const char *text, BslWriteMemory *m) {
  char *end;
  errno = 0;
  m->dim_1 = strtol(text, &end, 10);
  if (*end != 'x') return false;
  m->dim_2 = strtol(end + 1, &end, 10);
  if (*end != 'x') return false;
  m->frames = strtol(end + 1, &end, 10);
  return *end == '\0' && errno == 0 && m->dim_1 > 0 && m->dim_2 > 0 && m->frames > 0;
}

// Splits at commas. An empty text or an empty item, as in "1,,2", fails, while a comma after the
// last number is accepted.
bool parse_values(const char *text, std::vector<float> *values) {
  values->clear();
  const char *p = text;
  while (*p) {
    char *end;
    values->push_back(strtof(p, &end));
    if (end == p || (*end != ',' && *end != '\0')) return false;
    p = *end == ',' ? end + 1 : end;
  }
  return !values->empty();
}

/* Detector-like frames for --counts: Poisson counts on a smooth background
 * with a peak at the beam and a ring, -1 in detector gaps, under the beam
 * stop and at dead pixels.  A few distinct frames and one row are made; the
 * frames repeat them cyclically, each starting one row further on. */
std::vector<float> detector_counts(long dim_1, long dim_2, long frames) {
  // At most five frames are computed. For more, one extra row makes the total no multiple of the
  // frame height: with dim_2 8 and 10 frames there are 41 rows, so the writer's cyclic index
  // starts frame 6 at row 40 and goes on with rows 0 to 6. Without that row frame 6 would be an
  // exact copy of frame 1.
  const long distinct = frames < 5 ? frames : 5;
  const long rows = distinct * dim_2 + (frames > distinct ? 1 : 0);
  std::vector<float> v(static_cast<size_t>(rows) * static_cast<size_t>(dim_1));
  // The fixed seed gives the same generator sequence in every run; the standard leaves the
  // distributions' algorithms open, so values may differ between standard libraries.
  std::mt19937 gen(17);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  // Distances are scaled to a detector 1024 pixels wide: at dim_1 512 the scale is 0.5 and the
  // ring at d = 300 lies 150 pixels from the beam.
  const double cx = 0.503 * dim_1, cy = 0.477 * dim_2, scale = dim_1 / 1024.0;
  for (long r = 0; r < rows; r++) {
    const long y = r % dim_2;
    for (long x = 0; x < dim_1; x++) {
      const double d = std::hypot(x - cx, y - cy) / scale;
      // The central peak falls to half its 3000 at d = 25, and the ring adds up to 40 around d =
      // 300. The constant 4 keeps the mean positive, as the Poisson distribution needs.
      const double mean = 4.0 + 3000.0 / (1.0 + (d / 25.0) * (d / 25.0)) +
                          40.0 * std::exp(-(d - 300.0) * (d - 300.0) / 200.0) + 0.002 * x;
      float value = static_cast<float>(std::poisson_distribution<int>(mean)(gen));
      // The gaps have a fixed width in pixels, unlike the scaled distances: with dim_2 1000 the
      // horizontal one covers rows 496 to 503.
      const long gap_y = dim_2 / 2, gap_x1 = dim_1 / 3, gap_x2 = 2 * dim_1 / 3;
      const bool gap = (y >= gap_y - 4 && y < gap_y + 4) ||
                       (x >= gap_x1 && x < gap_x1 + 4) || (x >= gap_x2 && x < gap_x2 + 4);
      // unit(gen) is drawn only for pixels outside the gaps and the beam stop, so reordering these
      // conditions changes the random sequence and with it all later pixels.
      if (gap || d < 18.0 || unit(gen) < 0.001) value = -1.0f;
      v[static_cast<size_t>(r) * static_cast<size_t>(dim_1) + static_cast<size_t>(x)] =
          value;
    }
  }
  return v;
}

// Returns the exit code 1, so main() can report and leave in one statement.
int fail(const char *what, const char *arg) {
  fprintf(stderr, "bslmake: %s: %s\n%s", what, arg ? arg : "", kUsage);
  return 1;
}

/* The files the set writes may be replaced (toolout): the header when it
 * is a BSL header, a memory file when the existing header names it (the
 * set is written anew), anything else of the kind only with --force.  True
 * when one of them is refused (the report printed). */
bool refused_outputs(const std::string &header, const BslWriteSet &set, bool force) {
  toolout::OutputRule rule;
  rule.kind = "BSL header";
  rule.own_format = [](const std::string &path) {
    int stream = open_bsl_file(path.c_str(), "read");
    if (stream >= 0) close_bsl_file(stream);
    return stream >= 0;
  };
  rule.force = force;
  if (toolout::check_output("bslmake", header, rule) != Success) return true;
  std::vector<std::string> old_set = toolout::input_files(header);
  rule.kind = "memory file named by the header being replaced";
  rule.own_format = [&old_set](const std::string &path) {
    for (size_t k = 1; k < old_set.size(); ++k)
      if (old_set[k] == path) return true;
    return false;
  };
  size_t slash = header.rfind('/');
  std::string dir =
      slash == std::string::npos ? std::string() : header.substr(0, slash + 1);
  for (size_t k = 0; k < set.memories.size(); ++k) {
    const BslWriteMemory &m = set.memories[k];
    if (m.no_file) continue;
    std::string name = dir + (m.file_name.empty()
                                  ? bslwrite_memory_name(header, static_cast<long>(k + 1))
                                  : m.file_name);
    if (toolout::check_output("bslmake", name, rule) != Success) return true;
  }
  return false;
}

} // namespace

int main(int argc, char **argv) {
  BslWriteSet set;
  std::vector<BslWriteMemory> frame_memories;
  long scaler = 0, timing = 0;
  std::vector<float> scaler_values, timing_values;
  bool sparse = false, counts = false, force = false;
  const char *header = nullptr;
  for (int i = 1; i < argc; ++i) {
    std::string opt = argv[i];
    bool has_arg = i + 1 < argc;
    if (opt == "-h" || opt == "--help") {
      fputs(kUsage, stdout);
      return 0;
    } else if (opt == "--version") {
      printf("%s\n%s\n", kVersion, HM2VORN_PACKAGE_LINE);
      return 0;
    } else if (opt == "--crlf") {
      set.crlf = true;
    } else if (opt == "--no-final-newline") {
      set.final_newline = false;
    } else if (opt == "--sparse") {
      sparse = true;
    } else if (opt == "--counts") {
      counts = true;
    } else if (opt == "--force") {
      force = true;
    } else if (opt.rfind("--", 0) == 0 && !has_arg) {
      return fail("missing value of option", argv[i]);
    } else if (opt == "--title") {
      set.title = argv[++i];
    } else if (opt == "--subtitle") {
      set.subtitle = argv[++i];
    } else if (opt == "--frames") {
      BslWriteMemory m;
      if (!parse_frames(argv[++i], &m)) return fail("bad --frames (D1xD2xF)", argv[i]);
      frame_memories.push_back(m);
    } else if (opt == "--scaler") {
      if (!parse_long(argv[++i], &scaler) || scaler < 0)
        return fail("bad --scaler", argv[i]);
    } else if (opt == "--timing") {
      if (!parse_long(argv[++i], &timing) || timing < 0)
        return fail("bad --timing", argv[i]);
    } else if (opt == "--scaler-values") {
      if (!parse_values(argv[++i], &scaler_values))
        return fail("bad --scaler-values", argv[i]);
    } else if (opt == "--timing-values") {
      if (!parse_values(argv[++i], &timing_values))
        return fail("bad --timing-values", argv[i]);
    } else if (opt == "--order") {
      std::string order = argv[++i];
      if (order == "low")
        set.byte_order = BOrderLowByteFirst;
      else if (order == "high")
        set.byte_order = BOrderHighByteFirst;
      else if (order == "host")
        set.byte_order = 0;
      else
        return fail("bad --order (low, high or host)", argv[i]);
    } else if (opt.rfind("-", 0) == 0) {
      return fail("unknown option", argv[i]);
    } else if (!header) {
      header = argv[i];
    } else {
      return fail("more than one header file", argv[i]);
    }
  }
  if (!header) return fail("missing header file name", nullptr);
  toolout::keep_running_at_size_limit();
  if (frame_memories.empty()) frame_memories.push_back(BslWriteMemory());
  if (counts) set.subtitle = "detector-like counts, -1 in gaps and under the beam stop";
  for (BslWriteMemory &m : frame_memories) {
    m.sparse = sparse;
    if (counts) m.values = detector_counts(m.dim_1, m.dim_2, m.frames);
    set.memories.push_back(m);
  }
  long frames = frame_memories.front().frames;
  if (scaler > 0)
    set.memories.push_back(bslwrite_value_memory(scaler, frames, false, scaler_values));
  if (timing > 0)
    set.memories.push_back(bslwrite_value_memory(timing, frames, true, timing_values));
  if (refused_outputs(header, set, force)) return 1;
  std::string error;
  if (!bslwrite_set(header, set, &error)) {
    fprintf(stderr, "bslmake: %s\n", error.c_str());
    return 1;
  }
  return 0;
}
