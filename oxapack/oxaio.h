/*
 * oxaio.h: the OXA data file library: file format, file table, header
 * scanning, editing and writing, binary data, data types and byte orders,
 * history lines, header lists and dumps.
 *
 * The implementation is split over several oxaio_*.cpp files behind this
 * one header.
 *
 * Out of memory: no exception leaves a function of this library (nor of
 * bslio, filename, cmpr and raster).  A failed allocation is that
 * function's failure: CouldNotMallocMemory where it reports an error value,
 * else its documented failure result.
 * SPDX-License-Identifier: MIT
 */
#ifndef OXAPACK_OXAIO_H
#define OXAPACK_OXAIO_H

#include <stddef.h>
#include <stdint.h>
#include <stdio.h>

#include "oxapack/oxa_export.h"

OXAPACK_BEGIN_DECLS

/* ---- Version and debugging --------------------------------------------- */

/* Fixed version line of the module ("oxaio : V2.39"). */
const char *oxaio_version(void);
/* Switches the debug output of the whole module (standard output) on or off. */
void oxaio_debug(int debug);
/* Version of the data format this library writes ("2.40"). */
const char *oxa_dataformat_version(void);

/* Limits of the format and the library. */
int oxa_maxfiles(void);      /* 20 streams */
int oxa_maxkeylen(void);     /* 64 characters of a key */
int oxa_maxvallen(void);     /* 512 characters of a raw value */
int oxa_maxlinlen(void);     /* 255 characters of a header line */
int oxa_maxdatachains(void); /* 20 (reported, not checked) */
int oxa_buffersize(void);    /* 512-byte stream buffers */
int oxa_maxdimensions(void); /* 512 (reported, not checked) */
/* Byte order code of this machine: 1 "LowByteFirst", 2 "HighByteFirst". */
int oxa_byteorder(void);

/* ---- Error codes and messages ------------------------------------------ */

/* Status of the data library functions: 0 success, 100 failure; the reason
 * of a failure is the error value below. */
enum { status_success = 0, status_error = 100 };

/* Data file error values; each name is also the text that
 * oxa_report_data_error() gives for it.  Code 10 is unused. */
enum OxaDataError {
  RoutineFailed = -1,
  RoutineSucceeded = 0,
  CouldNotMallocMemory = 1,
  CouldNotFreeHeaders = 2,
  CouldNotGetBinaryArray = 3,
  NoMoreStreamsAvailable = 4,
  InvalidStream = 5,
  CouldNotOpenFile = 6,
  EndOfFileDetected = 7,
  CouldNotFindHeader = 8,
  CouldNotFindSymbol = 9,
  BadDataBlock = 11,
  CouldNotFindKeyword = 12,
  WriteDataError = 13,
  ReadDataError = 14,
  NoFileOpen = 15,
  NotMNTBDataFile = 16,
  NoDataBlocksFound = 17,
  ExternalData = 18,
  FileIsNotWritable = 19,
  FileIsNotOpened = 20,
  IncompatibleOpeningModes = 21,
  CouldNotCloseFile = 22,
  CouldNotCloseBlock = 23,
  CouldNotInsertChain = 24,
  CouldNotInsertBlock = 25,
  CouldNotInsertSymbol = 26,
  MissingKeyDefinition = 27,
  GeneralBlockNotFirst = 28,
  ErrorCreatingGeneralBlock = 29,
  ErrorReadingGeneralBlock = 30,
  ErrorLocatingBlocks = 31,
  CouldNotSetBuffer = 32,
  NumberConversionFailed = 33,
  DataConversionFailed = 34,
  DataBufferTooSmall = 35,
  MissingArrayDimensions = 36,
  NotNdData = 37,
  Not2dData = 38,
  CouldNotWriteDimension = 39,
  CouldNotReadDimension = 40,
  CouldNotWriteBinary = 41,
  CannotReOpenGeneralBlock = 42,
  CannotOpenAsBslFile = 43,
  CouldNotInsertElement = 44,
  CouldNotDeleteString = 45,
  CouldNotFindHeaderKey = 46,
  CouldNotCreateHeader = 47,
  CouldNotReadGeneralHeader = 48,
  CouldNotReadHeader = 49,
  FileInUse = 50,        /* another run holds the file open for writing */
  IncompleteFileEnd = 51 /* the file ends in a block whose writing was cut short */
};

/* Newly allocated text "\n<name>\n" of an error value, or
 * "\nUnknownErrorValue : <code>\n" for any other code; the caller frees it
 * with free().  None when memory runs out. */
char *oxa_report_data_error(int ErrorValue);
/* Name of an error value without line feeds ("CouldNotFindHeader"), or
 * "UnknownErrorValue"; static text. */
const char *oxa_data_error_name(int ErrorValue);

/* ---- File table, opening and closing ----------------------------------- */

/* Every function that can fail reports through *pErrorValue (an OxaDataError)
 * and *pstatus (status_success or status_error); either pointer may be null.
 *
 * Opens a data file and returns its stream (0 .. 19), or -1.  mode is one of
 * "new" (create or truncate), "old" (existing file, read and write), "any"
 * (existing file, else create), "read" (existing file, read only) and "temp"
 * (in memory only, no file).  With "old" and "read" a file that does not
 * start like an OXA file is opened as a BSL header (CannotOpenAsBslFile when
 * it is none: nothing is printed, bsl_error_message tells why;
 * CouldNotMallocMemory, with a message, when memory runs out while the set
 * is opened).  The frames of a BSL set are not entered one by one: a set of
 * a million frames opens as fast and takes as little memory as one of ten.
 * A directory gives CouldNotOpenFile in every mode. */
int oxa_open_data_file(const char *fname, const char *mode, int *pErrorValue,
                       int *pstatus);
/*
 * Writing: a file opened with "new", "old" or "any" is held under an
 * exclusive advisory lock (flock) from open to close, so that two processes
 * never write into one file: an open of a file that another holds fails at
 * once with FileInUse and changes nothing ("new" truncates only after the
 * lock is had).  Only regular files are opened for writing.
 *
 * An existing file opened to be written ("old", "any") whose end is
 * incomplete -- its last block claims a binary section beyond the end of
 * the file, or bytes after its last complete block are no block, as a run
 * killed or a full disk leaves them -- is refused with IncompleteFileEnd
 * unless trimming is on (oxa_set_trim_incomplete): then the file is cut
 * back to the end of its last complete block before anything is written.
 * Blocks appended after an incomplete one would otherwise make it read as
 * complete, its missing bytes a hole of zeros.
 *
 * The reason of such a failure, naming the file (and the incomplete block),
 * is given by oxa_open_error_message.
 */
/* Text of the last failure of oxa_open_data_file that has one to tell
 * (FileInUse, IncompleteFileEnd), cut to buflen - 1 characters; returns
 * buffer, an empty text when there is none. */
char *oxa_open_error_message(char *buffer, size_t buflen);
/* 1 when the scan of the file open as stream stopped before its end: the
 * bytes from *pPosition on (may be null) could not be read as blocks, or
 * its last block's binary section runs past the end of the file (a warning
 * was printed when the file was opened), so that images in them cannot be
 * reached; 0 when every block was found.  0 with InvalidStream or
 * NoFileOpen for a stream that is not open. */
int oxa_incomplete_end(int stream, uint64_t *pPosition, int *pErrorValue, int *pstatus);
/* 1 when the open of stream made its file (the file was not there before,
 * and the stream holds it under its lock since), else 0, also for a stream
 * that is not open. */
int oxa_stream_created(int stream);
/* The stream of an open file whose name equals fname exactly, or -1 (success)
 * when there is none.  A file open in a mode not compatible with mode still
 * gives its stream, with status_error and IncompatibleOpeningModes. */
int oxa_search_stream(const char *fname, const char *mode, int *pErrorValue,
                      int *pstatus);
/* Writes the active block of the file, releases it and frees the stream.  A
 * stream outside 0 .. 19 is accepted and nothing happens. */
int oxa_close_data_file(int stream, int *pErrorValue, int *pstatus);
/* Releases all streams without writing anything; returns 1. */
int oxa_free_data_file(void);
/* Releases everything the library holds (streams, history blocks, header
 * lists); returns 1. */
int oxa_free_all(void);
/* Debugging listing of the stream table (level 0: streams only, 1: chains and
 * blocks, 2: symbols as well). */
void oxa_print_filetable(FILE *out, int level, int verbose);

/* ---- Key order ---------------------------------------------------------- */

/* Installs a key order table for all later writes and listings: patterns
 * (a '*' matches any run of characters) ending with an empty text or a null
 * pointer.  The table is referenced, not copied, and read when it is set:
 * a table changed afterwards takes effect when it is set again.  Null
 * restores the default. */
void oxa_keyorder_set_table(const char *const *table);
/* Prints the active table, one line "keyorder_DefaultTable[%u] = %s\n" per
 * pattern. */
void oxa_keyorder_print_table(FILE *out);
/* Debug switch of the key order. */
void keyorder_debug(int debug);

/* ---- Header editing and writing ---------------------------------------- */

/* Output settings, process-wide, taken by files opened (general block) or
 * blocks written afterwards.  Each returns 0. */
int oxa_general_block(int writetodisk);         /* 0: no general block (initial) */
int oxa_headersize(int writetodisk);            /* 1: write OXA_HeaderSize */
int oxa_set_minimumheadersize(long size);       /* 8192: lower bound of headers */
int oxa_set_datatype(int type);                 /* 0: keep the caller's type */
int oxa_set_datacompression(int compression);   /* 0: none */
int oxa_set_datavalueoffset(long offset);       /* 0 */
int oxa_set_bsl_input_byteorder(int byteorder); /* 0: this machine's order */
int oxa_set_max_line_width(long width);         /* 0: values on one line */
int oxa_set_trim_incomplete(int trim);          /* 0: an incomplete end is refused */

/* Set key 'keyword' of block (DataNumber, DataChain) of the stream to a value,
 * creating the block when it does not exist.  The block is written when
 * another block of the file becomes active or the file is closed.  Keys are
 * written unescaped: a key holding '=', ';', '{', '}' or a control character
 * (a line break) is refused with CouldNotInsertSymbol.  Return 1 on
 * success, 0 on failure. */
int oxa_write_header_line(int stream, long DataNumber, long DataChain,
                          const char *keyword, const char *Value, int *pErrorValue,
                          int *pstatus);
int oxa_write_header_string(int stream, long DataNumber, long DataChain,
                            const char *keyword, const char *Value, int *pErrorValue,
                            int *pstatus);
/* The number with 7 significant digits. */
int oxa_write_header_float(int stream, long DataNumber, long DataChain,
                           const char *keyword, float Value, int *pErrorValue,
                           int *pstatus);
/* The number expressed in unit, followed by "_" and the unit. */
int oxa_write_header_unit(int stream, long DataNumber, long DataChain,
                          const char *keyword, float Value, const char *unit,
                          int *pErrorValue, int *pstatus);
int oxa_write_header_long(int stream, long DataNumber, long DataChain,
                          const char *keyword, long Value, int *pErrorValue,
                          int *pstatus);
/* Removes a key and its continuation keys.  Keys beginning with "OXA_" cannot
 * be deleted (CouldNotDeleteString); a missing block counts as success. */
int oxa_delete_key(int stream, long DataNumber, long DataChain, const char *keyword,
                   int *pErrorValue, int *pstatus);

/* ---- Header scanning and block index ----------------------------------- */

/* Read the decoded value of 'keyword' of block (DataNumber, DataChain); keys
 * missing in a data block are taken from the general block, except the
 * "OXA_" keys.  They return 1 when the key was found (and after a hard error,
 * status_error), 0 with status_error when the block (CouldNotFindHeader) or
 * the key (CouldNotFindSymbol) is missing.
 *
 * Copies at most 255 characters (oxa_maxlinlen) and a NUL into Value. */
int oxa_read_header_line(int stream, long DataNumber, long DataChain, const char *keyword,
                         char *Value, int *pErrorValue, int *pstatus);
/* Gives a pointer to the value owned by the library; it stays valid until
 * the block's header is released (another block becomes active, the key is
 * written again, the file is closed). */
int oxa_read_header_string(int stream, long DataNumber, long DataChain,
                           const char *keyword, const char **String, int *pErrorValue,
                           int *pstatus);
/* The value evaluated as a floating-point or integer expression; an invalid
 * number gives NumberConversionFailed. */
int oxa_read_header_float(int stream, long DataNumber, long DataChain,
                          const char *keyword, float *Value, int *pErrorValue,
                          int *pstatus);
int oxa_read_header_long(int stream, long DataNumber, long DataChain, const char *keyword,
                         long *Value, int *pErrorValue, int *pstatus);
/* 1 if block (DataNumber, DataChain) exists, else 0. */
int oxa_test_header(int stream, long DataNumber, long DataChain, int *pErrorValue,
                    int *pstatus);

/* ---- Data types, byte orders and value conversion ---------------------- */

/* Data types: how elements are stored in a file (key DataType). */
enum OxaDataType {
  DTypeInvalid = 0,
  DTypeUnsignedByte = 1,
  DTypeSignedByte = 2,
  DTypeUnsignedShort = 3,
  DTypeSignedShort = 4,
  DTypeUnsignedInteger = 5,
  DTypeSignedInteger = 6,
  DTypeUnsigned64 = 7,
  DTypeSigned64 = 8,
  DTypeFloatValue = 9,
  DTypeDoubleValue = 10,
  DTypeUnAssigned11 = 11,
  DTypeUnAssigned12 = 12,
  DTypeFloatVAX32 = 13,
  DTypeDoubleVAX64 = 14,
  DTypeFloatConvex32 = 15,
  DTypeDoubleConvex64 = 16,
  DTypeEnd = 17
};

/* Byte orders of the elements of a binary section (key ByteOrder). */
enum OxaByteOrder {
  BOrderInvalid = 0,
  BOrderLowByteFirst = 1,
  BOrderHighByteFirst = 2,
  BOrderFixedByteOrder = 3
};

/* Compressions of a binary section (key Compression). */
enum OxaCompression {
  DCompressionInvalid = 0,
  DCompressionNone = 1,
  DCompressionGzip = 2,
  DCompressionZ = 3
};

/* Machine types: elements in memory, of fixed widths whatever the host's
 * own type widths are ("unsigned long" and "long" are 32-bit). */
enum OxaMachineType {
  MTypeInvalid = 0,
  MUnsignedChar = 1,    /* 8-bit unsigned */
  MChar = 2,            /* 8-bit signed */
  MUnsignedShort = 3,   /* 16-bit unsigned */
  MShort = 4,           /* 16-bit signed */
  MUnsignedInteger = 5, /* 32-bit unsigned */
  MInteger = 6,         /* 32-bit signed */
  MUnsignedLong = 7,    /* 32-bit unsigned */
  MLong = 8,            /* 32-bit signed */
  MFloat = 9,           /* IEEE 754 single */
  MDouble = 10,         /* IEEE 754 double */
  MTypeEnd = 11
};

/* Names of codes; a code outside a table gives "Invalid". */
const char *oxa_datatype2string(int datatype);
const char *oxa_byteorder2string(int byteorder);
const char *oxa_compression2string(int compression);
const char *MachineType2String(int mtype);
const char *DBClass2String(int dbclass);
const char *DBInstance2String(int dbinstance);

/* Codes of names, compared like keys (case and blanks ignored); data types
 * and compressions also accept their aliases, compressions the numbers 1 to
 * 3.  A name that matches nothing gives 0. */
int oxa_string2datatype(const char *text);
int oxa_string2byteorder(const char *text);
int oxa_string2compression(const char *text);
int String2MachineType(const char *text);
int String2DBClass(const char *text);
int String2DBInstance(const char *text);

/* Element sizes in bytes; 0 for codes outside the tables. */
size_t oxa_data_sizeof(int datatype);
size_t oxa_machine_sizeof(int mtype);

/* Machine type of a data type (0 when it cannot be converted) and data
 * type of a machine type. */
int oxa_datatype2machinetype(int datatype);
int oxa_machinetype2datatype(int mtype);
/* 1 when arrays can be written in this data type (their values converted
 * into its machine type), else 0: the 8-bit types, unsigned 32-bit, 64-bit
 * and foreign floating-point types cannot. */
int oxa_datatype_writable(int datatype);

/* Reverses the bytes of each of n elements of item bytes from src into
 * dest; dest may equal src. */
void oxa_bswap(void *dest, const void *src, size_t item, size_t n);

/* Converts n elements of machine type mtype_src to mtype_dest, adding
 * value_offset, with the rounding, clipping and wrap-around rules of each
 * destination type.  dest may equal src (in-place widening and narrowing
 * are safe).  Returns 0, or -1 for types that cannot be converted (the
 * destination must be unsigned short, short, int, long, float or double). */
int oxa_machine2machine(void *dest, int mtype_dest, const void *src, long value_offset,
                        int mtype_src, size_t n);

/* Print the correspondence of data types and machine types (help texts);
 * full lists every code with a title line. */
void oxa_showdatatypes(int full);
void oxa_showmachinetypes(int full);

/* ---- Binary data reading and writing ----------------------------------- */

/* Arrays of blocks.  Dimension arrays hold the number of dimensions N in
 * element 0 and the sizes in elements 1..N, the first varying fastest.
 * Machine types are the OxaMachineType codes, data types the OxaDataType
 * codes.  The functions return 1 on success and 0 on failure (status_error
 * and the error value in *pErrorValue); either pointer may be null.
 *
 * Who owns an array, one rule for every function of this library:
 *   - the caller owns what it was handed: an array or dimension array that
 *     a read gives back because the caller passed none (*pData or *pDim
 *     null) is new, from malloc, and the caller frees it with free();
 *   - what the caller passes in is borrowed for that call: the library
 *     writes the result into it (or reads the array to write from it) and
 *     keeps no pointer to it afterwards.
 * So a loop over blocks may pass back what the last read handed it (it is
 * the caller's own by then), and nothing the library frees is ever a
 * pointer the caller holds.  (A buffer given to oxa_read_ahead is borrowed
 * from that call to the read it announces.)
 *
 * Writes the array pData (elements of MachineType) as the data of block
 * (DataNumber, DataChain), converted to the output data type and value
 * offset of the settings, with the output compression, and writes the
 * block.  The library keeps no pointer to pData. */
int oxa_write_data(int stream, long DataNumber, long DataChain, const long *Dim,
                   const void *pData, int MachineType, int *pErrorValue, int *pstatus);
/* The same for bytes already in file form. */
int oxa_write_data_raw(int stream, long DataNumber, long DataChain, const long *Dim,
                       const void *pData, int DataType, long DataValueOffset,
                       int ByteOrder, long RasterConfiguration, int *pErrorValue,
                       int *pstatus);

/* Reads the array of block (DataNumber, DataChain) as MachineType: byte
 * order swapped to this machine's, raster orientation normalised, value
 * offset added, values converted.
 *   *pDim: a caller's dimension array (element 0 its capacity N; the
 *     dimensions are copied in and padded with 1; more dimensions, one of
 *     them not 1, give NotNdData), or null to be handed a new one of N + 2
 *     places (the caller's, to free).
 *   *pData, *pDataArraySize: a caller's buffer and its size in bytes, or
 *     null to be handed a new array (the caller's, to free).  On return
 *     *pData points to the array and *pDataArraySize holds the capacity of
 *     that buffer.
 * A caller's buffer smaller than the converted array gives
 * CouldNotGetBinaryArray; nothing is read then.  Nothing is handed out on
 * failure. */
int oxa_read_data(int stream, long DataNumber, long DataChain, long **pDim,
                  size_t *pDataArraySize, void **pData, int MachineType, int *pErrorValue,
                  int *pstatus);
/* Names the block (DataNumber, DataChain) that the caller reads next with
 * oxa_read_data into `buffer` (size bytes), so that the library may read
 * its array ahead into that buffer on a helper thread while the caller
 * works on the present one.  It does so, and returns 1, when the thread
 * budget (threads.h) has a helper free and the block's header is in memory
 * (a BSL frame) with an uncompressed array of at least 1 MiB in an
 * external data file that fits the buffer; otherwise it returns 0 and
 * nothing happens (an invalid stream: 0 with the error).  The read of the
 * named block into the same buffer then finds the array there, unless the
 * file changed or was replaced in the meantime (then it is read again); a
 * block that was not named is read directly, like every block of a
 * caller that never names one.
 *
 * The buffer stays the caller's but is lent to the library from this call
 * until the next oxa_read_data or oxa_read_data_raw of this stream, the
 * next oxa_read_ahead, or the closing of the stream, whichever comes
 * first: the caller neither uses nor frees it before.  A null buffer only
 * ends the loan of an earlier call. */
int oxa_read_ahead(int stream, long DataNumber, long DataChain, void *buffer, size_t size,
                   int *pErrorValue, int *pstatus);
/* Reads the array as stored (only decompressed) into the caller's buffer
 * *pData of *pDataArraySize bytes, which must be given and large enough
 * (else CouldNotGetBinaryArray), and reports its data type, value offset,
 * byte order and raster configuration.  *pDim as for oxa_read_data. */
int oxa_read_data_raw(int stream, long DataNumber, long DataChain, long **pDim,
                      size_t *pDataArraySize, void **pData, int *pDataType,
                      long *pDataValueOffset, int *pByteOrder, long *pRasterConfiguration,
                      int *pErrorValue, int *pstatus);
/* Reads only the dimensions (keys Dim_1, Dim_2, ...) and the size in bytes
 * of the stored array; *pDim as for oxa_read_data.  Returns 0 with
 * CouldNotFindHeader for a missing block, otherwise 1 (failures are shown
 * by the status). */
int oxa_read_data_dimension(int stream, long DataNumber, long DataChain, long **pDim,
                            size_t *pDataArraySize, int *pErrorValue, int *pstatus);
/* Number of elements of a dimension array: the product of Dim[1] ..
 * Dim[Dim[0]]; 0 when a dimension is below 1 or there is no dimension
 * array (null or Dim[0] < 1), -1 when the product does not fit in a long. */
long oxa_dim_product(const long *Dim);
/* Smallest and largest block number of a chain; 1 on success, 0 on failure
 * (then *pMinNumber = -1, *pMaxNumber = -2). */
int oxa_search_minmax_number(int stream, long DataChain, long *pMinNumber,
                             long *pMaxNumber, int *pErrorValue, int *pstatus);

/* Pass-throughs to the raster orientation functions (raster.h). */
int oxa_raster_normalization(void *dest, const void *src, const long data_dim[],
                             long raster_configuration, size_t item);
long oxa_raster_multiplication(long a, long x);
long oxa_raster_inversion(long x);
long oxa_raster_order2number(const long order[]);

/* ---- History lines ------------------------------------------------------ */

/* History blocks record the processing history that output headers carry
 * as History-1, History-2, ...: the history lines of an input header and
 * one line with the command line of the current program.  A block is named
 * by a history key (compared like header keys, without case); the framework
 * uses "i0".  These functions return 1 on success and 0 on failure. */

/* Creates the history block of that key, or empties an existing one, with
 * an empty command line and the current line key "History-1". */
int oxa_history_new(const char *history_key);
/* Appends one argument to the command line, separated by a blank.  An
 * argument that does not begin with '"' and is empty or holds white space
 * or one of ()[]{}* is enclosed in double quotes.  The line keeps at most
 * 2048 characters; what does not fit is dropped. */
int oxa_history_argv(const char *history_key, const char *argument);
/* Marks the next argument appended as optional: it is kept but written only
 * when a required argument follows it.  oxa_history_take marks the next
 * argument as required again (the default). */
int oxa_history_skip(const char *history_key);
int oxa_history_take(const char *history_key);
/* The command line as it will be written, i.e. cut after its last required
 * argument, in the caller's buffer (cut to buflen - 1 characters); NULL when
 * there is no such block. */
char *oxa_history_get_argv(char *buffer, size_t buflen, const char *history_key);
/* Makes block history_key_copy a copy of block history_key (command line,
 * history lines and current line key). */
int oxa_history_copy(const char *history_key_copy, const char *history_key);
/* Removes one history block, or all of them when history_key is NULL;
 * 0 when the named block does not exist. */
int oxa_history_free(const char *history_key);
/* Debugging listing of one block, or of all when history_key is NULL
 * (level 0: keys only, 1: lines as well; verbose adds lengths and flags). */
int oxa_history_print(FILE *out, const char *history_key, int level, int verbose);
/* Loads the history lines History-1, History-2, ... of block (DataNumber,
 * DataChain) of an open file (keys missing in the block are taken from the
 * general block) into the history block, up to the first missing number,
 * under which the command line will be written.  Lines are kept whole.  A
 * missing history block gives CouldNotFindHeaderKey; a missing data block
 * or a read error fails, and then no lines are kept and the command line
 * goes to History-1. */
int oxa_read_header_history(int stream, long DataNumber, long DataChain,
                            const char *history_key, int *pErrorValue, int *pstatus);
/* Writes the command line (cut after its last required argument; nothing
 * when that is empty) under its key and the loaded history lines under
 * theirs into block (DataNumber, DataChain); long lines continue in
 * History-n~1, History-n~2, ...  A missing history block gives
 * CouldNotFindHeaderKey. */
int oxa_write_header_history(int stream, long DataNumber, long DataChain,
                             const char *history_key, int *pErrorValue, int *pstatus);
/* The same with a header list (see "Header lists and dumps") in place of a
 * file block: History-n elements are read from / added to the list named
 * header_key.  A missing list gives CouldNotFindHeaderKey. */
int oxa_history_read_header(const char *header_key, const char *history_key,
                            int *pErrorValue, int *pstatus);
int oxa_history_write_header(const char *header_key, const char *history_key,
                             int *pErrorValue, int *pstatus);
/* Debug switch of the history functions (traces on standard output). */
void hist_debug(int debug);

/* ---- Header lists and dumps --------------------------------------------- */

/* A header list is a named copy of an image header held in memory: keys with
 * their decoded values, kept in key order.  Lists are process-wide and live
 * until freed.  Functions with pErrorValue and pstatus report as above; the
 * key and value texts handed out belong to the list and stay valid until
 * that element is replaced or removed or the list is freed. */

/* Creates the list header_key, or empties it if it exists.  1 (0 when
 * memory runs out). */
int oxa_new_header(const char *header_key);
/* Removes the list header_key, or all lists when it is null.  1. */
int oxa_free_header(const char *header_key);
/* Adds to the list header_key (created if missing) the decoded values of
 * block (DataNumber, DataChain): the general block's keys first, then the
 * block's own over them; "OXA_" keys are left out, a key with its
 * continuation keys is one element.  1, or 0 with CouldNotFindHeader when
 * the block does not exist. */
int oxa_read_header(int stream, long DataNumber, long DataChain, const char *header_key,
                    int *pErrorValue, int *pstatus);
/* Stores every element of the list header_key in block (DataNumber,
 * DataChain), which is then written with the file.  1, or 0 on failure
 * (CouldNotFindHeaderKey for a missing list, CouldNotInsertSymbol). */
int oxa_write_header(int stream, long DataNumber, long DataChain, const char *header_key,
                     int *pErrorValue, int *pstatus);
/* Walk the list in key order: the first call starts the walk, each call
 * gives the next key and value, both null at the end.  1, or 0 with
 * CouldNotFindHeaderKey for a missing list. */
int oxa_first_header_element(const char *header_key, const char **key, const char **value,
                             int *pErrorValue, int *pstatus);
int oxa_next_header_element(const char *header_key, const char **key, const char **value,
                            int *pErrorValue, int *pstatus);
/* 1 and the value when key is in the list, 0 (status 0) when it is not; a
 * missing list gives 0 with CouldNotFindHeaderKey. */
int oxa_search_header_element(const char *header_key, const char *key, const char **value,
                              int *pErrorValue, int *pstatus);
/* Inserts key = value or replaces its value; 1 or 0 (CouldNotInsertElement,
 * CouldNotFindHeaderKey). */
int oxa_add_header_element(const char *header_key, const char *key, const char *value,
                           int *pErrorValue, int *pstatus);
/* Removes key if present; 1, or 0 with CouldNotFindHeaderKey. */
int oxa_delete_header_element(const char *header_key, const char *key, int *pErrorValue,
                              int *pstatus);
/* Debugging listing of one list (all lists when header_key is null); nothing
 * when level < 1. */
void oxa_print_header(FILE *out, const char *header_key, int level, int verbose);
/* Lists blocks of an open file.  chainkey, blockkey and keyword are lists of
 * texts ending with a null pointer; an empty or null list means all chains,
 * all blocks, no keys.  The general block is never listed.  Formats (lines
 * end in CR LF unless said otherwise):
 *   0      "file = ..." once, per block "chain = ...", "  block = ..." and
 *          "   key = value" for each requested key present
 *   10000  as 0, with the header and binary positions and lengths of blocks
 *   10001  as 10000, with the positions and lengths of keys and values
 *   1      per block: file name, chain key, block key and the values of the
 *          requested keys, TAB separated (without keys: as 101)
 *   2, 6   per block: the values of the requested keys, TAB separated; 6
 *          ends the lines in LF
 *   101    per chain: file name, chain key and the block keys, TAB separated
 * Formats above 9 end every chain listed with an empty line.  1 for an open
 * stream, else 0. */
int oxa_dump(FILE *out, int stream, int format, const char *const *chainkey,
             const char *const *blockkey, const char *const *keyword);

/* One data block of an open file, as oxa_list_blocks describes it.  The
 * texts and the dimension array belong to the library and are valid during
 * the call of the visitor only. */
typedef struct OxaBlockInfo {
  const char *ChainKey, *BlockKey; /* the keys of the index */
  /* 1 when the block is addressed by (Number, Chain): a numeric block key
   * in a chain whose number is known (the general block's OXA_DataKey-n,
   * or a default key "Image.Psd" 1, "Image.Error" -1, "Image.Psd.n" n,
   * "Image.Error.n" -n); the fields below are set only then */
  int Addressable;
  long Number, Chain;
  const long *Dim; /* [0] = N, [1..N] the sizes; null when it has none */
  /* the format keys as written, or the values a block takes without them
   * ("FloatValue", "HighByteFirst", "None"), and their codes (0 for a
   * value the library does not know) */
  const char *DataTypeName, *ByteOrderName, *CompressionName;
  int DataType, ByteOrder, Compression;
  uint64_t ArraySize; /* bytes of the stored array (dimensions and data type) */
  /* bytes of the header and of the binary section in the file (0 for
   * data kept in another file, as a BSL memory is) */
  uint64_t HeaderSize, BinarySize;
} OxaBlockInfo;

/* Calls visit(info, user) for every data block of an open file in the
 * order of its index (chains, then block numbers), the general block left
 * out, until visit returns 0.  visit must not call the library for this
 * stream.  Returns 1, or 0 for a stream that is not open (InvalidStream,
 * NoFileOpen) and for a header that cannot be read (ReadDataError). */
int oxa_list_blocks(int stream, int (*visit)(const OxaBlockInfo *info, void *user),
                    void *user, int *pErrorValue, int *pstatus);

OXAPACK_END_DECLS

#endif /* OXAPACK_OXAIO_H */
