/*
 * bslio.cpp: parser of BSL header files and reader of their frame data.
 * SPDX-License-Identifier: MIT
 */
#include "oxapack/bslio.h"

#include "oxapack/bslio_int.h"
#include "oxapack/fileio_int.h"
#include "oxapack/oxaio.h"
#include "oxapack/strlib.h"

#include <algorithm>
#include <cerrno>
#include <cinttypes>
#include <climits>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <vector>
#include <new>
#include "oxapack/diag_int.h"
#include "oxapack/nothrow_int.h"

using namespace oxadiag;

namespace {

const char *const kBslioVersion = "bslio : V1.00 BSL header files and frame data";

/* Size of the stream buffer of a header file. */
constexpr size_t BslBufferSize = 512;
/* A header line keeps at most this many characters (the line buffer of the
 * format holds 512 bytes with the terminator); the rest of a longer line is
 * dropped, so that an overlong title does not shift the lines after it. */
constexpr size_t BslMaxLineChars = 511;
/* An indicator line holds at least this many numbers. */
constexpr size_t BslIndicatorNumbers = 10;
/* Size of one frame element: a 32-bit float. */
constexpr uint64_t BslElementSize = 4;
/* Limits against absurd headers: elements of one frame (the dimension
 * arrays of the data library are 32-bit); a header file is a small text
 * file, so reading stops after this many bytes (an endless stream is not a
 * header).  The frames of a memory must lie within 64-bit file positions;
 * their number has no other limit: nothing is kept per frame. */
constexpr uint64_t BslMaxFrameElements = INT32_MAX;
constexpr uint64_t BslMaxHeaderBytes = uint64_t{1} << 20;
constexpr uint64_t BslMaxFileBytes = INT64_MAX;
/* Frames are stored in the normal raster orientation. */
constexpr int BslRasterNormal = 1;

struct BslMemory {
  std::string MemoryKey; /* memory number as decimal text */
  std::string FileName;  /* trimmed file name as given in the header */
  std::string Indicator; /* trimmed indicator line */
  long Number;
  int32_t Dim[3]; /* 2, Dim_1, Dim_2 */
  long Frames;
  long FramesInFile; /* frames its data file holds when the set was opened */
};

struct BslFile {
  std::string Name;
  std::string Path; /* directory prefix with trailing slash, or "" */
  std::string FirstHeader;
  std::string SecondHeader;
  std::vector<BslMemory> MemoryList; /* in ascending memory number */
  /* Scratch record returned by read_bsl_data_spec. */
  BslDataSpec Spec;
  std::string SpecFileName;
};

std::unique_ptr<BslFile> BslTable[MaxBslFiles];
std::string BslError;

void set_error(const char *format, ...) __attribute__((format(printf, 1, 2)));
void set_error(const char *format, ...) {
  char text[1024];
  va_list ap;
  va_start(ap, format);
  vsnprintf(text, sizeof text, format, ap);
  va_end(ap);
  /* called in handlers of a failed allocation too: it never throws */
  try {
    BslError = text;
  } catch (const std::bad_alloc &) {
    BslError.clear();
  }
}

std::string trim(const std::string &s) {
  size_t b = 0, e = s.size();
  while (b < e && strlib_is_white(s[b]))
    ++b;
  while (e > b && strlib_is_white(s[e - 1]))
    --e;
  return s.substr(b, e - b);
}

/* Reads one line of a header file into line: up to the LF, cut at its
 * first CR, at most BslMaxLineChars characters.  A last line without a
 * line break is a line like any other.  A free-text line (the two header
 * lines) ends at a NUL byte, as old headers padded with NULs have it; the
 * rest of the line is skipped.  Returns false at the end of the file
 * (nothing read) or on an error (*error set, with the message): a read
 * error, a NUL byte in any other line (a binary file, not a header) or a
 * header longer than BslMaxHeaderBytes (*total counts the bytes read). */
bool read_line(FILE *channel, std::string *line, uint64_t *total, bool *error,
               bool free_text = false) {
  line->clear();
  bool any = false, cut = false;
  int c;
  while ((c = getc(channel)) != EOF) {
    any = true;
    if (++*total > BslMaxHeaderBytes) {
      set_error("more than %" PRIu64 " bytes: not a BSL header file", BslMaxHeaderBytes);
      *error = true;
      return false;
    }
    if (c == 0 && !free_text) {
      set_error("NUL byte in the header: not a BSL header file");
      *error = true;
      return false;
    }
    if (c == '\n') break;
    if (c == '\r' || c == 0) cut = true;
    if (!cut && line->size() < BslMaxLineChars) line->push_back(static_cast<char>(c));
  }
  if (ferror(channel)) {
    set_error("read error: %s", strerror(errno));
    *error = true;
    return false;
  }
  return any;
}

/* Parses an indicator line into its numbers: the decimal numbers at its
 * start, read one after another (signs allowed) up to the first word that
 * is not one; what follows is ignored.  A number beyond the range of long
 * counts with its clipped value.  Returns false with a message when fewer
 * than BslIndicatorNumbers are found. */
bool parse_indicator(const std::string &text, std::vector<long> *numbers) {
  numbers->clear();
  const char *p = text.c_str();
  for (;;) {
    char *end = nullptr;
    errno = 0;
    long value = strtol(p, &end, 10);
    if (end == p) break;
    numbers->push_back(value);
    p = end;
  }
  if (numbers->size() < BslIndicatorNumbers) {
    set_error("indicator line has %zu numbers, needs at least %zu", numbers->size(),
              BslIndicatorNumbers);
    return false;
  }
  return true;
}

/* Parses the header file behind channel into file.  Returns false with a
 * message when the header is invalid. */
bool read_bsl_header(FILE *channel, BslFile *file) {
  bool error = false;
  uint64_t total = 0;
  std::string line;
  /* a failed line read leaves its reason in BslError: name the file */
  auto fail = [file](const char *missing) {
    std::string reason = missing ? std::string(missing) : BslError;
    set_error("%s: %s", file->Name.c_str(), reason.c_str());
    return false;
  };
  if (!read_line(channel, &line, &total, &error, true))
    return fail(error ? nullptr : "missing first header line");
  file->FirstHeader = trim(line);
  if (!read_line(channel, &line, &total, &error, true))
    return fail(error ? nullptr : "missing second header line");
  file->SecondHeader = trim(line);

  long lineno = 2;
  for (long k = 1;; ++k) {
    std::string indicator, name;
    if (!read_line(channel, &indicator, &total, &error)) break;
    ++lineno;
    indicator = trim(indicator);
    if (indicator.empty()) {
      /* Blank lines after the last memory are tolerated; a blank line
       * followed by more text is a broken indicator line. */
      while (read_line(channel, &line, &total, &error)) {
        if (!trim(line).empty()) {
          set_error("%s, line %ld: empty indicator line of memory %ld",
                    file->Name.c_str(), lineno, k);
          return false;
        }
      }
      break;
    }
    if (!read_line(channel, &name, &total, &error)) {
      if (!error)
        oxa_diag("WARNING: %s: indicator line %ld has no data file name after it; memory "
                 "%ld is left out\n",
                 file->Name.c_str(), lineno, k);
      break;
    }
    ++lineno;
    name = trim(name);

    std::vector<long> numbers;
    if (!parse_indicator(indicator, &numbers)) {
      std::string reason = BslError;
      set_error("%s, line %ld (memory %ld): %s", file->Name.c_str(), lineno - 1, k,
                reason.c_str());
      return false;
    }
    if (name.empty()) {
      set_error("%s, line %ld: empty data file name of memory %ld", file->Name.c_str(),
                lineno, k);
      return false;
    }
    long dim_1 = numbers[0], dim_2 = numbers[1], frames = numbers[2];
    if (dim_1 < 1 || dim_2 < 1 || frames < 1) {
      set_error(
          "%s, line %ld (memory %ld): dimensions %ld x %ld and frame count %ld must be "
          "positive",
          file->Name.c_str(), lineno - 1, k, dim_1, dim_2, frames);
      return false;
    }
    if (static_cast<uint64_t>(dim_1) > BslMaxFrameElements ||
        static_cast<uint64_t>(dim_2) >
            BslMaxFrameElements / static_cast<uint64_t>(dim_1)) {
      set_error(
          "%s, line %ld (memory %ld): frame of %ld x %ld elements is too large (at most "
          "%" PRIu64 ")",
          file->Name.c_str(), lineno - 1, k, dim_1, dim_2, BslMaxFrameElements);
      return false;
    }
    const uint64_t fbytes =
        static_cast<uint64_t>(dim_1) * static_cast<uint64_t>(dim_2) * BslElementSize;
    if (static_cast<uint64_t>(frames) > BslMaxFileBytes / fbytes) {
      set_error("%s, line %ld (memory %ld): frame count %ld of %" PRIu64
                " bytes each is beyond any file",
                file->Name.c_str(), lineno - 1, k, frames, fbytes);
      return false;
    }
    /* The data file is looked at now: a memory whose file holds fewer
     * frames than its count is named at once, and each missing frame again
     * when it is read. */
    const int64_t size = oxafile::named_file_size(file->Path + name);
    const uint64_t held = size < 0 ? 0 : static_cast<uint64_t>(size) / fbytes;
    const long in_file =
        held < static_cast<uint64_t>(frames) ? static_cast<long>(held) : frames;
    if (size >= 0 && in_file < frames)
      oxa_diag("WARNING: %s: memory %ld has %ld frames of %" PRIu64
               " bytes, its data file %s holds %ld (%" PRId64
               " bytes): frames %ld to %ld cannot be read\n",
               file->Name.c_str(), k, frames, fbytes, name.c_str(), in_file, size,
               in_file + 1, frames);

    BslMemory memory;
    memory.MemoryKey = std::to_string(k);
    memory.FileName = name;
    memory.Indicator = indicator;
    memory.Number = k;
    memory.Dim[0] = 2;
    memory.Dim[1] = static_cast<int32_t>(dim_1);
    memory.Dim[2] = static_cast<int32_t>(dim_2);
    memory.Frames = frames;
    memory.FramesInFile = in_file;
    file->MemoryList.push_back(std::move(memory));
  }
  if (error) return fail(nullptr);
  if (file->MemoryList.empty()) {
    set_error(
        "%s: no memory (indicator line and data file name) after the two header lines",
        file->Name.c_str());
    return false;
  }
  return true;
}

BslFile *get_file(int stream) {
  if (stream < 0 || stream >= MaxBslFiles || !BslTable[stream]) {
    set_error("BSL stream %d is not open", stream);
    return nullptr;
  }
  return BslTable[stream].get();
}

const BslMemory *get_memory(const BslFile *file, long memnum) {
  for (const BslMemory &memory : file->MemoryList)
    if (memory.Number == memnum) return &memory;
  set_error("%s: memory %ld does not exist", file->Name.c_str(), memnum);
  return nullptr;
}

uint64_t frame_bytes(const BslMemory &memory) {
  return static_cast<uint64_t>(memory.Dim[1]) * static_cast<uint64_t>(memory.Dim[2]) *
         BslElementSize;
}

} // namespace

int open_bsl_file(const char *FileName, const char *mode) {
  return oxanothrow::guard(
      [&]() -> int {
        if (!FileName || !*FileName) {
          set_error("open_bsl_file: missing file name");
          return -1;
        }
        if (!mode ||
            (strcmp(mode, "old") && strcmp(mode, "read") && strcmp(mode, "any"))) {
          set_error("%s: BSL header files open only with the modes \"old\", \"read\" or "
                    "\"any\", "
                    "not \"%s\"",
                    FileName, mode ? mode : "");
          return -1;
        }
        int stream = -1;
        for (int i = 0; i < MaxBslFiles; ++i)
          if (!BslTable[i]) {
            stream = i;
            break;
          }
        if (stream < 0) {
          set_error("%s: no more BSL streams available (at most %d)", FileName,
                    MaxBslFiles);
          return -1;
        }
        /* what may run out of memory comes first; the file is closed on every
         * way out (before its buffer goes) */
        std::vector<char> buffer(BslBufferSize);
        auto file = std::make_unique<BslFile>();
        std::unique_ptr<FILE, int (*)(FILE *)> channel(fopen(FileName, "rb"), fclose);
        if (!channel) {
          set_error("%s: cannot open BSL header file: %s", FileName, strerror(errno));
          return -1;
        }
        setvbuf(channel.get(), buffer.data(), _IOFBF, buffer.size());
        file->Name = FileName;
        size_t slash = file->Name.rfind('/');
        file->Path =
            slash == std::string::npos ? std::string() : file->Name.substr(0, slash + 1);
        bool valid = read_bsl_header(channel.get(), file.get());
        channel.reset();
        if (!valid) return -1;
        BslTable[stream] = std::move(file);
        BslError.clear();
        return stream;
      },
      [&]() -> int {
        set_error("%s: out of memory while reading the header", FileName);
        errno = ENOMEM;
        return -1;
      });
}

int close_bsl_file(int stream) {
  return oxanothrow::guard(
      [&]() -> int {
        if (!get_file(stream)) return -1;
        BslTable[stream].reset();
        return 0;
      },
      [&]() -> int {
        set_error("out of memory");
        return -1;
      });
}

int read_bsl_file_headers(int stream, const char **first_header,
                          const char **second_header) {
  return oxanothrow::guard(
      [&]() -> int {
        BslFile *file = get_file(stream);
        if (!file) return -1;
        if (first_header) *first_header = file->FirstHeader.c_str();
        if (second_header) *second_header = file->SecondHeader.c_str();
        return 0;
      },
      [&]() -> int {
        set_error("out of memory");
        return -1;
      });
}

int bsl_memory_range(int stream, long *minmem, long *maxmem) {
  return oxanothrow::guard(
      [&]() -> int {
        BslFile *file = get_file(stream);
        if (!file) return -1;
        if (file->MemoryList.empty()) {
          set_error("%s: no memories", file->Name.c_str());
          return -1;
        }
        if (minmem) *minmem = file->MemoryList.front().Number;
        if (maxmem) *maxmem = file->MemoryList.back().Number;
        return 0;
      },
      [&]() -> int {
        set_error("out of memory");
        return -1;
      });
}

int bsl_frame_range(int stream, long memnum, long *minfra, long *maxfra) {
  long frames = 0;
  if (bsl_memory_info(stream, memnum, nullptr, nullptr, &frames, nullptr) != 0) return -1;
  if (minfra) *minfra = 1;
  if (maxfra) *maxfra = frames;
  return 0;
}

int bsl_memory_info(int stream, long memnum, long *dim_1, long *dim_2, long *frames,
                    const char **file_name) {
  return oxanothrow::guard(
      [&]() -> int {
        BslFile *file = get_file(stream);
        if (!file) return -1;
        const BslMemory *memory = get_memory(file, memnum);
        if (!memory) return -1;
        if (dim_1) *dim_1 = memory->Dim[1];
        if (dim_2) *dim_2 = memory->Dim[2];
        if (frames) *frames = memory->Frames;
        if (file_name) *file_name = memory->FileName.c_str();
        return 0;
      },
      [&]() -> int {
        set_error("out of memory");
        return -1;
      });
}

const BslDataSpec *read_bsl_data_spec(int stream, long memnum, long franum) {
  return oxanothrow::guard(
      [&]() -> const BslDataSpec * {
        BslFile *file = get_file(stream);
        if (!file) return nullptr;
        const BslMemory *memory = get_memory(file, memnum);
        if (!memory) return nullptr;
        if (franum < 1 || franum > memory->Frames) {
          set_error("%s: memory %ld has no frame %ld (frames 1 to %ld)",
                    file->Name.c_str(), memnum, franum, memory->Frames);
          return nullptr;
        }
        file->SpecFileName = file->Path + memory->FileName;
        BslDataSpec &spec = file->Spec;
        spec.BinaryFileName = file->SpecFileName.c_str();
        spec.BinaryFileLen = frame_bytes(*memory);
        spec.BinaryFilePos = spec.BinaryFileLen * static_cast<uint64_t>(franum - 1);
        spec.Data = nullptr;
        spec.Dim = memory->Dim;
        spec.DataType = DTypeFloatValue;
        spec.ByteOrder = oxa_byteorder();
        spec.RasterConfiguration = BslRasterNormal;
        spec.Compression = DCompressionNone;
        return &spec;
      },
      [&]() -> const BslDataSpec * {
        set_error("out of memory");
        return nullptr;
      });
}

void bsl_read_frame(int stream, long memnum, long franum, int byteorder, float *data,
                    size_t count, int *pstatus) {
  return oxanothrow::guard(
      [&]() -> void {
        int dummy_status;
        if (!pstatus) pstatus = &dummy_status;
        *pstatus = 100;
        if (byteorder != BOrderLowByteFirst && byteorder != BOrderHighByteFirst) {
          set_error("bsl_read_frame: invalid byte order %d", byteorder);
          return;
        }
        const BslDataSpec *spec = read_bsl_data_spec(stream, memnum, franum);
        if (!spec) return;
        uint64_t elements = spec->BinaryFileLen / BslElementSize;
        if (!data || count < elements) {
          set_error("bsl_read_frame: buffer of %zu floats too small for frame %ld of "
                    "memory %ld "
                    "(%" PRIu64 " elements)",
                    count, franum, memnum, elements);
          return;
        }
        std::string name;
        FILE *fp = oxafile::open_named_file(spec->BinaryFileName, &name);
        if (!fp) {
          set_error("%s: cannot open data file of memory %ld: %s", name.c_str(), memnum,
                    errno == EINVAL ? "not a regular file" : strerror(errno));
          return;
        }
        std::unique_ptr<FILE, int (*)(FILE *)> guard(fp, fclose);
        struct stat st;
        if (fstat(fileno(fp), &st) != 0) {
          set_error("%s: cannot get size of data file: %s", name.c_str(),
                    strerror(errno));
          return;
        }
        uint64_t size = static_cast<uint64_t>(st.st_size);
        if (size < spec->BinaryFilePos ||
            size - spec->BinaryFilePos < spec->BinaryFileLen) {
          set_error("%s: data file of memory %ld has %" PRIu64
                    " bytes, frame %ld needs bytes %" PRIu64 " to %" PRIu64,
                    name.c_str(), memnum, size, franum, spec->BinaryFilePos,
                    spec->BinaryFilePos + spec->BinaryFileLen);
          return;
        }
        /* one pass: the frame is read with its bytes swapped on the way */
        size_t swap = byteorder != oxa_byteorder() ? BslElementSize : 0, got = 0;
        bool read =
            oxafile::read_section(fileno(fp), spec->BinaryFilePos, data,
                                  static_cast<size_t>(spec->BinaryFileLen), swap, &got);
        if (!read || got != spec->BinaryFileLen) {
          set_error("%s: cannot read frame %ld of memory %ld: %s", name.c_str(), franum,
                    memnum, read ? "unexpected end of file" : strerror(errno));
          return;
        }
        *pstatus = 0;
      },
      [&]() -> void { /* *pstatus says 100 from the start */
                      set_error("out of memory");
                      return;
      });
}

int bsl_read_memory_start(int stream, long memnum, unsigned char *buffer, size_t buflen,
                          size_t *got, int *perrno) {
  return oxanothrow::guard(
      [&]() -> int {
        if (got) *got = 0;
        if (perrno) *perrno = 0;
        BslFile *file = get_file(stream);
        if (!file) return -1;
        const BslMemory *memory = get_memory(file, memnum);
        if (!memory) return -1;
        if (buflen > 0 && !buffer) {
          set_error("bsl_read_memory_start: no buffer");
          return -1;
        }
        std::string name;
        FILE *fp = oxafile::open_named_file(file->Path + memory->FileName, &name);
        if (!fp) {
          const int reason = errno;
          if (perrno) *perrno = reason;
          set_error("%s: cannot open data file of memory %ld: %s", name.c_str(), memnum,
                    reason == EINVAL ? "not a regular file" : strerror(reason));
          return -1;
        }
        std::unique_ptr<FILE, int (*)(FILE *)> guard(fp, fclose);
        /* the memory's frames hold at most frame x Frames bytes */
        const uint64_t frame = frame_bytes(*memory);
        size_t want = buflen;
        if (frame > 0 && static_cast<uint64_t>(memory->Frames) < buflen / frame + 1)
          want = static_cast<size_t>(
              std::min<uint64_t>(buflen, frame * static_cast<uint64_t>(memory->Frames)));
        size_t n = want > 0 ? fread(buffer, 1, want, fp) : 0;
        if (n < want && ferror(fp)) {
          const int reason = errno;
          if (perrno) *perrno = reason;
          set_error("%s: cannot read data file of memory %ld: %s", name.c_str(), memnum,
                    strerror(reason));
          return -1;
        }
        if (got) *got = n;
        return 0;
      },
      [&]() -> int {
        set_error("out of memory");
        return -1;
      });
}

char *bsl_error_message(char *buffer, size_t buflen) {
  if (!buffer || buflen == 0) return nullptr;
  snprintf(buffer, buflen, "%s", BslError.c_str());
  return buffer;
}

void print_bsl_filetable(FILE *out, int level, int verbose) {
  return oxanothrow::guard(
      [&]() -> void {
        if (!out || level < 1) return;
        fprintf(out, " BslTable (%d streams)\n", MaxBslFiles);
        for (int stream = 0; stream < MaxBslFiles; ++stream) {
          const BslFile *file = BslTable[stream].get();
          if (!file) continue;
          fprintf(out, "  Stream             = %d\n", stream);
          fprintf(out, "  Name               = %s\n", file->Name.c_str());
          fprintf(out, "  Path               = %s\n", file->Path.c_str());
          fprintf(out, "  FirstHeader        = %s\n", file->FirstHeader.c_str());
          fprintf(out, "  SecondHeader       = %s\n", file->SecondHeader.c_str());
          for (const BslMemory &memory : file->MemoryList) {
            fprintf(out, "   MemoryKey         = %s\n", memory.MemoryKey.c_str());
            fprintf(out, "   FileName          = %s\n", memory.FileName.c_str());
            fprintf(out, "   Dim               = %d x %d\n", memory.Dim[1],
                    memory.Dim[2]);
            fprintf(out, "   Frames            = %ld\n", memory.Frames);
            fprintf(out, "   FramesInFile      = %ld\n", memory.FramesInFile);
            if (verbose)
              fprintf(out, "   Indicator         = %s\n", memory.Indicator.c_str());
          }
        }
      },
      [&]() -> void {
        set_error("out of memory");
        return;
      });
}

const char *bslio_version(void) {
  return kBslioVersion;
}
