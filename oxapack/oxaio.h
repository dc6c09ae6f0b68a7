/*
 * oxaio.h: the OXA data file library: file format, file table, header
 * scanning, editing and writing, binary data, data types and byte orders,
 * history lines, header lists and dumps.
 *
 * The implementation is split over several oxaio_*.cpp files behind this
 * one header.
 */
#ifndef OXAPACK_OXAIO_H
#define OXAPACK_OXAIO_H

#include <cstddef>
#include <cstdio>

/* ---- Version and debugging --------------------------------------------- */

/* ---- Error codes and messages ------------------------------------------ */

/* ---- File table, opening and closing ----------------------------------- */

/* ---- Key order ---------------------------------------------------------- */

/* ---- Header editing and writing ---------------------------------------- */

/* ---- Header scanning and block index ----------------------------------- */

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
  MUnsignedChar = 1,   /* 8-bit unsigned */
  MChar = 2,           /* 8-bit signed */
  MUnsignedShort = 3,  /* 16-bit unsigned */
  MShort = 4,          /* 16-bit signed */
  MUnsignedInteger = 5, /* 32-bit unsigned */
  MInteger = 6,        /* 32-bit signed */
  MUnsignedLong = 7,   /* 32-bit unsigned */
  MLong = 8,           /* 32-bit signed */
  MFloat = 9,          /* IEEE 754 single */
  MDouble = 10,        /* IEEE 754 double */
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
/* Debug switch of the history functions (traces on standard output). */
void hist_debug(int debug);

/* ---- Header lists and dumps --------------------------------------------- */

#endif /* OXAPACK_OXAIO_H */
