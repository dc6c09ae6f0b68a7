/*
 * fileio_int.h: file input that the data library (oxaio) and the BSL reader
 * (bslio) share, private to oxapack: opening the data files that headers
 * name, and reading an uncompressed section of a file.
 *
 * Every uncompressed section, of an OXA file or of an external data file
 * (a BSL memory), is read by read_section, on the caller's thread or on
 * the thread that reads ahead.
 * SPDX-License-Identifier: MIT
 */
#ifndef OXAPACK_FILEIO_INT_H
#define OXAPACK_FILEIO_INT_H

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

namespace oxafile {

/* Opens a data file for reading; only a regular file will do: a directory
 * has no bytes to read, a FIFO or a device could block or never end.
 * nullptr with errno set (EINVAL for a file that is not regular). */
FILE *open_regular_file(const char *name);

/* A data file named in a header: `name`, or, when there is no such file
 * and the last component of the name holds no full stop, the name with a
 * full stop appended (the format allows data file names written without
 * their trailing full stop).  *used (may be null) receives the name that
 * was opened, or that failed for another reason than a missing file.
 * nullptr with errno set as open_regular_file. */
FILE *open_named_file(const std::string &name, std::string *used);

/* The size of the data file that open_named_file would open; -1 when
 * there is none. */
int64_t named_file_size(const std::string &name);

/* Reads up to len bytes at pos of the file open as fd into buf, through
 * short reads and interrupted calls, and with swap_item > 1 reverses the
 * bytes of every element of swap_item bytes on the way (piece by piece,
 * while each piece is still in the processor's caches), so that buf holds
 * the host's byte order.  *pgot receives the bytes read: fewer than len
 * only at the end of the file.  False on a read error (errno set); the
 * bytes read before it are in buf, swapped. */
bool read_section(int fd, uint64_t pos, void *buf, size_t len, size_t swap_item,
                  size_t *pgot);

} // namespace oxafile

#endif /* OXAPACK_FILEIO_INT_H */
