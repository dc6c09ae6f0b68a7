/*
 * oxaio_ahead.cpp: reads the arrays of a series ahead, on another thread.
 *
 * A program converting a series of frames reads a frame, works on it and
 * writes the result, frame after frame.  Reading a large frame (copying it
 * out of the page cache, swapping its bytes) takes about as long as
 * writing one, and the two can overlap on two processors: after each read
 * of a large uncompressed section of an external data file, the section
 * that follows it is read into a spare buffer on a thread of its own.  The
 * next read that asks for exactly that section of the same, unchanged
 * file then takes the spare buffer instead of reading: the caller's buffer
 * and the spare are exchanged, nothing is copied.
 *
 * The thread works only on its own descriptor (a duplicate) and its own
 * buffer; it touches no state of the library and reports nothing.  A read
 * ahead that fails, or that turns out not to be wanted, is dropped, and the
 * section is read in the ordinary way (with the ordinary messages).
 * SPDX-License-Identifier: MIT
 */
#include "oxapack/oxaio.h"
#include "oxapack/oxaio_data_int.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <thread>
#include <utility>

namespace {

/* Sections smaller than this are only read: starting a thread would cost
 * more than it saves.  Larger than the maximum they are only read too: the
 * spare buffer would hold too much memory. */
const size_t kMinReadAhead = size_t{1} << 20;
const size_t kMaxReadAhead = size_t{256} << 20;

/* What identifies a file and its contents: a copy read ahead is valid as
 * long as none of these has changed. */
struct FileState {
  dev_t dev = 0;
  ino_t ino = 0;
  off_t size = 0;
  struct timespec mtime = {0, 0}, ctime = {0, 0};
};

bool file_state(int fd, FileState *s) {
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return false;
  s->dev = st.st_dev;
  s->ino = st.st_ino;
  s->size = st.st_size;
  s->mtime = st.st_mtim;
  s->ctime = st.st_ctim;
  return true;
}

bool same_file(const FileState &a, const FileState &b) {
  return a.dev == b.dev && a.ino == b.ino;
}

bool unchanged(const FileState &a, const FileState &b) {
  return same_file(a, b) && a.size == b.size && a.mtime.tv_sec == b.mtime.tv_sec &&
         a.mtime.tv_nsec == b.mtime.tv_nsec && a.ctime.tv_sec == b.ctime.tv_sec &&
         a.ctime.tv_nsec == b.ctime.tv_nsec;
}

/* Reads len bytes at pos, through short reads and interrupted calls. */
bool pread_full(int fd, void *buf, size_t len, uint64_t pos) {
  unsigned char *p = static_cast<unsigned char *>(buf);
  while (len > 0) {
    ssize_t got = pread(fd, p, len, static_cast<off_t>(pos));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    p += got;
    pos += static_cast<uint64_t>(got);
    len -= static_cast<size_t>(got);
  }
  return true;
}

/* The one read ahead of the process.  Its job (the section, the buffer,
 * the descriptor and the outcome) belongs to the worker thread from its
 * start until it is joined; every member function joins it first. */
class ReadAhead {
public:
  ReadAhead() = default;
  ReadAhead(const ReadAhead &) = delete;
  ReadAhead &operator=(const ReadAhead &) = delete;
  ~ReadAhead() { release(); }

  /* Hands over the copy of section (pos, len, swap) of file f if it was
   * read ahead: *pbuf (the caller's, cap bytes) and the spare buffer are
   * exchanged.  False when there is no such copy. */
  bool take(const FileState &f, uint64_t pos, size_t len, size_t swap, void **pbuf,
            size_t cap) {
    wait();
    const bool hit = ready_ && cap_ >= cap && pos == pos_ && len == len_ &&
                     swap == swap_ && unchanged(f, file_);
    ready_ = false;
    if (!hit) return false;
    std::swap(*pbuf, buf_);
    cap_ = cap;
    return true;
  }

  /* After a read of section (pos, len) of the file open as fd, starts
   * reading the next one ahead: at the same step from this one as this
   * one from the last section of the same length read from the file, or
   * right after it.  Nothing happens where the next section is not
   * wholly in the file or the thread cannot be had. */
  void start_next(int fd, const FileState &f, uint64_t pos, size_t len, size_t swap,
                  size_t cap) {
    wait();
    int64_t step = static_cast<int64_t>(len);
    if (have_last_ && same_file(f, last_) && last_len_ == len)
      step = static_cast<int64_t>(pos - last_pos_);
    have_last_ = true;
    last_ = f;
    last_pos_ = pos;
    last_len_ = len;

    if (step < 0 && static_cast<uint64_t>(-step) > pos) return;
    const uint64_t next = pos + static_cast<uint64_t>(step);
    const uint64_t size = static_cast<uint64_t>(f.size);
    if (next > size || size - next < len) return;
    if (!buf_ || cap_ < cap) {
      std::free(buf_);
      cap_ = 0;
      buf_ = std::malloc(cap);
      if (!buf_) return;
      cap_ = cap;
    }
    fd_ = fcntl(fd, F_DUPFD_CLOEXEC, 0);
    if (fd_ < 0) return;
    file_ = f;
    pos_ = next;
    len_ = len;
    swap_ = swap;
    try {
      worker_ = std::thread([this] {
        ready_ = pread_full(fd_, buf_, len_, pos_);
        if (ready_ && swap_ > 1) oxa_bswap(buf_, buf_, swap_, len_ / swap_);
      });
    } catch (...) {
      close(fd_);
      fd_ = -1;
    }
  }

  /* Lets go of everything: the worker, the spare buffer, the last read. */
  void release() {
    wait();
    std::free(buf_);
    buf_ = nullptr;
    cap_ = 0;
    ready_ = false;
    have_last_ = false;
  }

private:
  /* Joins the worker, if one runs, and closes its descriptor. */
  void wait() {
    if (worker_.joinable()) worker_.join();
    if (fd_ >= 0) {
      close(fd_);
      fd_ = -1;
    }
  }

  std::thread worker_;
  /* the job: written before the worker starts, read after it is joined */
  int fd_ = -1;
  FileState file_;
  uint64_t pos_ = 0;
  size_t len_ = 0, swap_ = 0;
  void *buf_ = nullptr; /* the spare buffer, from malloc, cap_ bytes */
  size_t cap_ = 0;
  bool ready_ = false; /* the worker read the section in full */

  /* the last section read, for the step to the next */
  bool have_last_ = false;
  FileState last_;
  uint64_t last_pos_ = 0;
  size_t last_len_ = 0;
};

ReadAhead &read_ahead() {
  static ReadAhead instance;
  return instance;
}

} // namespace

int oxaio::read_section_ahead(FILE *channel, uint64_t pos, void **pbuf, size_t cap,
                              size_t datalen, size_t swap_item, const char *label,
                              int *pErrorValue) {
  FileState f;
  const int fd = fileno(channel);
  if (datalen < kMinReadAhead || datalen > kMaxReadAhead || fd < 0 || !file_state(fd, &f))
    return read_binary_section(channel, pos, datalen, DCompressionNone, *pbuf, datalen,
                               swap_item, label, pErrorValue);
  if (pErrorValue) *pErrorValue = 0;
  ReadAhead &ahead = read_ahead();
  if (!ahead.take(f, pos, datalen, swap_item, pbuf, cap) &&
      read_binary_section(channel, pos, datalen, DCompressionNone, *pbuf, datalen,
                          swap_item, label, pErrorValue) != 0)
    return -1;
  ahead.start_next(fd, f, pos, datalen, swap_item, cap);
  return 0;
}

void oxaio::release_read_ahead() {
  read_ahead().release();
}
