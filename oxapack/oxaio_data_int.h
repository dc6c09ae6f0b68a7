/*
 * oxaio_data_int.h: private array-level steps of binary data reading and
 * writing (not installed, not part of the public interface): lengths of
 * arrays and sections, reading a stored section from a file, converting a
 * stored array to a machine type, preparing a caller's array for writing
 * and compressing a section.
 *
 * These work on plain buffers and file streams; the block and file
 * records only feed them.  Each returns 0 on success and -1 on failure,
 * with a data file error code in *pErrorValue and a message on standard
 * error.
 * SPDX-License-Identifier: MIT
 */
#ifndef OXAPACK_OXAIO_DATA_INT_H
#define OXAPACK_OXAIO_DATA_INT_H

#include <cstddef>
#include <cstdint>
#include <cstdio>

namespace oxaio {

/* Element count of a dimension array (dim[0] = N, dim[1..N] the sizes):
 * the product of the sizes, 0 when any is below 1.  Fails when the product
 * or its size in bytes (item bytes per element) does not fit in 64 bits. */
int data_array_length(const long dim[], size_t item, size_t *pcount, size_t *pbytes,
                      int *pErrorValue);

/* Checks that a section of avail bytes at pos in a file of filesize bytes
 * can hold an array of datalen bytes stored with the given compression,
 * before a buffer of datalen bytes is allocated for it: uncompressed data
 * must be present in full; a compressed stream cannot expand beyond the
 * limit of the deflate format.  label names the file in messages. */
int check_section_length(uint64_t pos, uint64_t avail, uint64_t filesize, int compression,
                         size_t datalen, const char *label, int *pErrorValue);

/* Reads a stored array of datalen bytes into buf from channel at pos: at
 * most avail bytes are read (for compressed data at most datalen); gzip
 * and zlib streams are inflated.  With swap_item > 1 the bytes of every
 * element of swap_item bytes are then reversed, so that buf holds the
 * host's byte order.
 * Fails unless exactly datalen bytes result.  label names the block in
 * messages. */
int read_binary_section(FILE *channel, uint64_t pos, uint64_t avail, int compression,
                        void *buf, size_t datalen, size_t swap_item, const char *label,
                        int *pErrorValue);

/* Reading ahead (oxaio_ahead.cpp): one read ahead at a time, for the
 * process.  start_read_ahead reads the section of len bytes at pos of the
 * regular file open as fd (the descriptor becomes the read ahead's, which
 * closes it) into the caller's lent buffer buf, on a helper thread taken
 * from the thread budget, with the bytes of every element of swap_item
 * bytes reversed (swap_item > 1); false when it cannot (no helper in the
 * budget): nothing is read and buf is not lent then.  The block (a
 * pointer only compared) and stream name what the section is for. */
bool start_read_ahead(int stream, const void *block, int fd, uint64_t pos, void *buf,
                      size_t len, size_t swap_item);

/* Ends the read ahead of that stream, if there is one (the helper done,
 * the buffer no longer lent); true when it read exactly this section of
 * this block into buf, and the file open now as fd is the same file,
 * unchanged since the read ahead began: buf then holds the section. */
bool take_read_ahead(int stream, const void *block, int fd, uint64_t pos, const void *buf,
                     size_t len, size_t swap_item);

/* Ends the read ahead of that stream (every stream for -1), dropping what
 * it read. */
void end_read_ahead(int stream);

/* Waits until the read ahead in progress has finished, without ending it
 * (its buffer stays lent, the section in it for the read it announced);
 * true when it read its section in full.  A write that compresses waits
 * so first: its helper is back in the thread budget for the deflating. */
bool read_ahead_wait();

/* oxa_bswap for large arrays that do not overlap (item 1 copies): the
 * result is written past the caches where the processor can, so a copy
 * larger than the caches does not first read every line of dest. */
void bswap_streaming(void *dest, const void *src, size_t item, size_t n);

/* Converts a stored array in data (datalen bytes, as read: data type,
 * byte order, raster configuration and value offset of the header) into
 * count elements of machine type mtype in dest (capacity destlen; dest may
 * be data itself).  The byte order is swapped in place in data, the raster
 * is normalised and the offset added and the values converted in one
 * pass; a temporary array is needed only to reorder a raster. */
int renorm_array(void *dest, size_t destlen, void *data, size_t datalen, const long dim[],
                 int datatype, int byteorder, long raster, long value_offset, int mtype,
                 int *pErrorValue);

/* Output form of a caller's array of count elements of machine type
 * mtype: the file data type is out_datatype, or that of mtype when 0; the
 * values are stored minus out_offset.  *pfile points to the bytes to write:
 * pData itself when no conversion is needed, otherwise *ptemp, a buffer
 * the caller hands to give_back_conversion_buffer when it is written. */
int prepare_output_array(const void *pData, int mtype, size_t count, int out_datatype,
                         long out_offset, const void **pfile, void **ptemp,
                         int *pdatatype, size_t *pbytes, int *pErrorValue);

/* A buffer of at least n bytes for an array converted for writing: the
 * one kept from the last conversion when it fits, else a new one (null when
 * memory runs out); give_back_conversion_buffer takes it back (and frees
 * any other).  release_conversion_buffer frees the one kept (no stream is
 * open any more). */
void *take_conversion_buffer(size_t n);
void give_back_conversion_buffer(void *p);
void release_conversion_buffer();

/* Compresses datalen bytes for a binary section with compression
 * DCompressionGzip or DCompressionZ into *praw (a new buffer of datalen
 * bytes, freed by the caller), *prawlen the stream length.  *pused receives
 * the compression of the section: the one asked for, or DCompressionNone
 * when the stream would not be smaller than the data (then a one-line
 * warning naming label is printed and *praw is NULL: the data are stored
 * as they are). */
int compress_binary_section(const void *data, size_t datalen, int compression,
                            void **praw, size_t *prawlen, int *pused, const char *label,
                            int *pErrorValue);

} // namespace oxaio

#endif /* OXAPACK_OXAIO_DATA_INT_H */
