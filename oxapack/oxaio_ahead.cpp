/*
 * oxaio_ahead.cpp: reads the array of the block a caller named as its next
 * one ahead, on a helper thread.
 *
 * A program converting a series of frames reads a frame, works on it and
 * writes the result, frame after frame.  Reading a large frame (copying it
 * out of the page cache, swapping its bytes) takes about as long as
 * writing one, and the two can overlap on two processors.  The caller
 * names the block it reads next and lends the buffer that will hold it
 * (oxa_read_ahead); while it works on the present block, a helper thread
 * taken from the thread budget reads the next one's section into that
 * buffer.  The read of the named block into the same buffer then finds
 * its array there and only checks that the file has not changed since.
 * Nothing is guessed: a block that was not named is read directly.
 *
 * The helper works only on its own descriptor and the lent buffer; it
 * touches no state of the library and reports nothing.  It shares the
 * thread budget with the deflating of compressed sections, which waits for
 * it to finish before it counts its own helpers.  A read ahead that
 * failed, or that is not wanted in the end, is dropped and the block read
 * in the ordinary way (with the ordinary messages).  The loan of the
 * buffer ends, the helper having finished, at the next read of the same
 * stream, the next naming, or the closing of the stream.
 * SPDX-License-Identifier: MIT
 */
#include "oxapack/oxaio.h"
#include "oxapack/oxaio_data_int.h"

#include "oxapack/fileio_int.h"
#include "oxapack/threads.h"

#include <sys/stat.h>
#include <unistd.h>

#include <thread>

namespace {

/* What identifies a file and its contents: a section read ahead is valid
 * as long as none of these has changed. */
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

bool unchanged(const FileState &a, const FileState &b) {
  return a.dev == b.dev && a.ino == b.ino && a.size == b.size &&
         a.mtime.tv_sec == b.mtime.tv_sec && a.mtime.tv_nsec == b.mtime.tv_nsec &&
         a.ctime.tv_sec == b.ctime.tv_sec && a.ctime.tv_nsec == b.ctime.tv_nsec;
}

/* The one read ahead of the process.  Its job belongs to the helper thread
 * from its start until it is joined; every member function that looks at
 * the job joins it first. */
class ReadAhead {
public:
  ReadAhead() = default;
  ReadAhead(const ReadAhead &) = delete;
  ReadAhead &operator=(const ReadAhead &) = delete;
  ~ReadAhead() { end(-1); }

  bool start(int stream, const void *block, int fd, uint64_t pos, void *buf, size_t len,
             size_t swap) {
    end(-1);
    if (threads_take(1) != 1) return false;
    Job job;
    job.stream = stream;
    job.block = block;
    job.fd = fd;
    job.pos = pos;
    job.buf = buf;
    job.len = len;
    job.swap = swap;
    if (!file_state(fd, &job.before)) {
      threads_give(1);
      return false;
    }
    job_ = job;
    try {
      worker_ = std::thread([this] {
        Job &j = job_;
        size_t got = 0;
        FileState after;
        j.ready = oxafile::read_section(j.fd, j.pos, j.buf, j.len, j.swap, &got) &&
                  got == j.len && file_state(j.fd, &after) && unchanged(j.before, after);
        threads_give(1);
      });
    } catch (...) {
      threads_give(1);
      job_ = Job();
      return false;
    }
    return true;
  }

  /* Ends the job of this stream (any stream for -1): waits for the helper
   * and drops what it read; the loan of the buffer is over. */
  void end(int stream) {
    if (job_.stream < 0 || (stream >= 0 && job_.stream != stream)) return;
    join();
    if (job_.fd >= 0) close(job_.fd);
    job_ = Job();
  }

  /* Ends the job of this stream; true when it read exactly this section
   * of this block into buf, and the file open as fd is the same file,
   * unchanged. */
  bool take(int stream, const void *block, int fd, uint64_t pos, const void *buf,
            size_t len, size_t swap) {
    if (job_.stream != stream) return false;
    join();
    FileState now;
    const bool hit = job_.ready && job_.block == block && job_.pos == pos &&
                     job_.buf == buf && job_.len == len && job_.swap == swap &&
                     file_state(fd, &now) && unchanged(job_.before, now);
    end(stream);
    return hit;
  }

  /* Waits for the helper without ending the job; true when it read its
   * section in full. */
  bool wait() {
    join();
    return job_.stream >= 0 && job_.ready;
  }

private:
  struct Job {
    int stream = -1; /* -1: no job */
    const void *block = nullptr;
    int fd = -1; /* owned */
    uint64_t pos = 0;
    void *buf = nullptr; /* lent by the caller */
    size_t len = 0, swap = 0;
    FileState before;   /* the file when the job was given */
    bool ready = false; /* the section is in buf, the file unchanged meanwhile */
  };

  void join() {
    if (worker_.joinable()) worker_.join();
  }

  std::thread worker_;
  Job job_; /* written before the helper starts, read after it is joined */
};

ReadAhead &read_ahead() {
  static ReadAhead instance;
  return instance;
}

} // namespace

bool oxaio::start_read_ahead(int stream, const void *block, int fd, uint64_t pos,
                             void *buf, size_t len, size_t swap_item) {
  bool started = read_ahead().start(stream, block, fd, pos, buf, len, swap_item);
  if (!started) close(fd);
  return started;
}

bool oxaio::take_read_ahead(int stream, const void *block, int fd, uint64_t pos,
                            const void *buf, size_t len, size_t swap_item) {
  return read_ahead().take(stream, block, fd, pos, buf, len, swap_item);
}

void oxaio::end_read_ahead(int stream) {
  read_ahead().end(stream);
}

bool oxaio::read_ahead_wait() {
  return read_ahead().wait();
}
