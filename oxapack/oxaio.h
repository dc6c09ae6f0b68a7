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
