/*
 * bslio.h: BSL header files and the frame data of their memories (read only).
 *
 * A BSL data set is a small text header file that names one binary data
 * file per memory; each memory file holds a series of frames of 32-bit
 * floats, Dim_1 elements per row, Dim_2 rows, frame after frame, without
 * any header or padding.
 *
 * Header file layout (text; lines end at their first CR or LF):
 *
 *   line          content
 *   1             first header: free text (the title)
 *   2             second header: free text (the subtitle)
 *   3, 5, 7, ...  indicator line of memory 1, 2, 3, ...: at least ten
 *                 non-negative decimal integers separated by white space;
 *                 the first three are Dim_1, Dim_2 and the frame count
 *   4, 6, 8, ...  name of the data file of that memory, relative to the
 *                 directory of the header file
 *
 * Example (memory 1: 100 x 100 elements, 1 frame, file X25001.L2D in the
 * directory of the header file):
 *
 *   <title>
 *   <subtitle>
 *        100     100       1       1       0       0       0       0       0       1
 *   X25001.L2D
 *
 * Frame f (from 1) of a memory starts at byte (f - 1) x Dim_1 x Dim_2 x 4
 * of its data file and is Dim_1 x Dim_2 x 4 bytes long.  Positions and
 * lengths are 64-bit, so memory files beyond 4 GiB are read correctly.
 *
 * Functions that can fail leave a message naming the file and the fault,
 * to be fetched with bsl_error_message().
 * SPDX-License-Identifier: MIT
 */
#ifndef OXAPACK_BSLIO_H
#define OXAPACK_BSLIO_H

#include <stddef.h>
#include <stdint.h>
#include <stdio.h>

#include "oxapack/oxa_export.h"

OXAPACK_BEGIN_DECLS

/* Number of BSL streams that can be open at the same time. */
enum { MaxBslFiles = 20 };

/* Where and how the data of one frame are stored.  The record belongs to
 * the BSL stream; it stays valid until the next read_bsl_data_spec() or
 * close_bsl_file() on that stream. */
typedef struct BslDataSpec {
  const char *BinaryFileName; /* full name of the memory's data file */
  uint64_t BinaryFilePos;     /* byte position of the frame in that file */
  uint64_t BinaryFileLen;     /* byte length of the frame */
  void *Data;                 /* never filled by the reader */
  const int32_t *Dim;         /* dimension array: 2, Dim_1, Dim_2 */
  int DataType;               /* data type code of the data library: float */
  int ByteOrder;              /* byte order code of the host */
  int RasterConfiguration;    /* always 1 */
  int Compression;            /* compression code: none */
} BslDataSpec;

/* Opens and parses the BSL header file FileName.  Modes "old", "read" and
 * "any" open an existing header file; other modes are refused.  Returns a
 * BSL stream (0 to MaxBslFiles - 1) or -1 if the header cannot be read or
 * is not a valid BSL header, with errno ENOMEM when memory ran out.  The
 * data file of every memory is looked at: one that holds fewer frames than
 * the memory's count is named in a warning on standard error (the missing
 * frames fail when they are read); the count has no other limit than
 * 64-bit file positions, as nothing is kept per frame. */
int open_bsl_file(const char *FileName, const char *mode);

/* Releases a BSL stream.  Returns 0, or -1 when the stream is not open. */
int close_bsl_file(int stream);

/* Points *first_header and *second_header (either may be null) at the
 * trimmed title and subtitle lines.  Returns 0 or -1. */
int read_bsl_file_headers(int stream, const char **first_header,
                          const char **second_header);

/* Smallest and largest memory number of the set.  Returns 0 or -1. */
int bsl_memory_range(int stream, long *minmem, long *maxmem);

/* Dimensions, frame count and data file name (as the header names it) of
 * memory memnum; any output pointer may be null.  Returns 0, or -1 when the
 * stream is not open or the memory does not exist. */
int bsl_memory_info(int stream, long memnum, long *dim_1, long *dim_2, long *frames,
                    const char **file_name);

/* Smallest and largest frame number of memory memnum.  Returns 0, or -1
 * when the stream is not open or the memory does not exist. */
int bsl_frame_range(int stream, long memnum, long *minfra, long *maxfra);

/* Data description of frame franum of memory memnum, or null. */
const BslDataSpec *read_bsl_data_spec(int stream, long memnum, long franum);

/* Reads the first bytes of the data file of memory memnum, the start of
 * its frames, as they are stored: at most buflen bytes and no more than its
 * frames hold; *got (may be null) is the number read, less when the file is
 * shorter.  buflen 0 only opens the file.  The data file's name is tried
 * with a trailing full stop too, as for every frame.  Returns 0, or -1 with the system's error
 * number in *perrno (may be null; ENOENT when the file does not exist, 0
 * for a fault of the set itself) and a message naming the file. */
int bsl_read_memory_start(int stream, long memnum, unsigned char *buffer, size_t buflen,
                          size_t *got, int *perrno);

/* Message of the last failure of this module, cut to buflen - 1
 * characters; returns buffer (an empty text when nothing failed). */
char *bsl_error_message(char *buffer, size_t buflen);

/* Debugging listing of the open BSL streams; nothing when level < 1. */
void print_bsl_filetable(FILE *out, int level, int verbose);

/* Fixed version line of this module. */
const char *bslio_version(void);

OXAPACK_END_DECLS

#endif /* OXAPACK_BSLIO_H */
