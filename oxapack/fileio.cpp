/*
 * fileio.cpp: data files named in headers, and the one reader of
 * uncompressed sections.
 * SPDX-License-Identifier: MIT
 */
#include "oxapack/fileio_int.h"

#include "oxapack/oxaio.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace {

/* A section of this size or more is copied from a mapping of the file,
 * its bytes swapped on the way: one pass over the array, faster than a
 * read followed by a second pass.  A smaller one is read and swapped in
 * pieces of kSwapPiece bytes, each swapped right after it arrived, while
 * it is still in the caches (a multiple of every element size). */
const size_t kMinMapped = size_t{12} << 20;
const size_t kSwapPiece = size_t{256} << 10;

/* The most one read is asked for (Linux reads at most about 2 GiB). */
const size_t kMaxRead = size_t{1} << 30;

/* True when the last component of a file name holds a full stop. */
bool has_full_stop_in_base(const std::string &name) {
  size_t slash = name.rfind('/');
  return name.find('.', slash == std::string::npos ? 0 : slash + 1) != std::string::npos;
}

/* Reads len bytes at pos into buf; *pgot the bytes read. */
bool pread_full(int fd, uint64_t pos, unsigned char *buf, size_t len, size_t *pgot) {
  size_t got = 0;
  while (got < len) {
    ssize_t n = pread(fd, buf + got, std::min(len - got, kMaxRead),
                      static_cast<off_t>(pos + got));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      *pgot = got;
      return false;
    }
    if (n == 0) break;
    got += static_cast<size_t>(n);
  }
  *pgot = got;
  return true;
}

/* Bytes mapped at a time (a multiple of every element size): the pages of
 * a mapping count as the process's memory while they are mapped, so a
 * large section mapped whole would take twice its size. */
const size_t kMappedWindow = size_t{8} << 20;

/* Copies len bytes at pos of a regular file of at least pos + len bytes
 * into buf from a mapping of the file, window by window, swapping elements
 * of swap_item bytes; false when the file cannot be mapped (the caller then
 * reads). */
bool copy_mapped(int fd, uint64_t pos, unsigned char *buf, size_t len, size_t swap_item) {
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) ||
      static_cast<uint64_t>(st.st_size) < pos + len)
    return false;
  const uint64_t page = static_cast<uint64_t>(sysconf(_SC_PAGESIZE));
  for (size_t done = 0; done < len;) {
    const size_t n = std::min(kMappedWindow, len - done);
    const uint64_t at = pos + done;
    const uint64_t start = at - at % page;
    const size_t maplen = static_cast<size_t>(at - start) + n;
    void *map = mmap(nullptr, maplen, PROT_READ, MAP_PRIVATE | MAP_POPULATE, fd,
                     static_cast<off_t>(start));
    if (map == MAP_FAILED) return false;
    const unsigned char *src = static_cast<const unsigned char *>(map) + (at - start);
    if (swap_item > 1)
      oxa_bswap(buf + done, src, swap_item, n / swap_item);
    else
      memcpy(buf + done, src, n);
    munmap(map, maplen);
    done += n;
  }
  return true;
}

} // namespace

FILE *oxafile::open_regular_file(const char *name) {
  int fd = open(name, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return nullptr;
  struct stat st;
  int err = fstat(fd, &st) != 0 ? errno : S_ISREG(st.st_mode) ? 0 : EINVAL;
  if (err != 0) {
    close(fd);
    errno = err;
    return nullptr;
  }
  /* reads of a regular file never block; the flag goes all the same */
  int flags = fcntl(fd, F_GETFL);
  if (flags >= 0) fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  FILE *fp = fdopen(fd, "rb");
  if (!fp) close(fd);
  return fp;
}

FILE *oxafile::open_named_file(const std::string &name, std::string *used) {
  if (used) *used = name;
  FILE *fp = open_regular_file(name.c_str());
  if (fp || errno != ENOENT || has_full_stop_in_base(name)) return fp;
  std::string dotted = name + '.';
  fp = open_regular_file(dotted.c_str());
  int err = errno;
  /* a missing file is reported under the name as written */
  if (used && (fp || err != ENOENT)) *used = dotted;
  errno = err;
  return fp;
}

int64_t oxafile::named_file_size(const std::string &name) {
  struct stat st;
  if (stat(name.c_str(), &st) == 0) return S_ISREG(st.st_mode) ? st.st_size : -1;
  if (errno != ENOENT || has_full_stop_in_base(name)) return -1;
  std::string dotted = name + '.';
  if (stat(dotted.c_str(), &st) == 0 && S_ISREG(st.st_mode)) return st.st_size;
  return -1;
}

bool oxafile::read_section(int fd, uint64_t pos, void *buf, size_t len, size_t swap_item,
                           size_t *pgot) {
  unsigned char *p = static_cast<unsigned char *>(buf);
  if (len >= kMinMapped && len % (swap_item ? swap_item : 1) == 0 &&
      copy_mapped(fd, pos, p, len, swap_item)) {
    *pgot = len;
    return true;
  }
  if (swap_item < 2) return pread_full(fd, pos, p, len, pgot);
  size_t done = 0;
  bool ok = true;
  while (ok && done < len) {
    size_t want = std::min(len - done, kSwapPiece), got = 0;
    ok = pread_full(fd, pos + done, p + done, want, &got);
    /* whole elements; a piece ends on an element boundary unless the
     * section does */
    size_t swapped = done - done % swap_item;
    done += got;
    size_t upto = done - done % swap_item;
    if (upto > swapped)
      oxa_bswap(p + swapped, p + swapped, swap_item, (upto - swapped) / swap_item);
    if (got < want) break;
  }
  *pgot = done;
  return ok;
}
