/*
 * VornImage_int.h: what the VornImage_*.cpp files share and nothing else
 * needs: the entry record of a routine and the error value of the data
 * library.
 */
#ifndef VORNPACK_VORNIMAGE_INT_H
#define VORNPACK_VORNIMAGE_INT_H

#include "vornpack/VornImage.h"

namespace vornimage {

/* Module name recorded in the error block. */
extern const char *const kModuleName;

/* Entry of a public routine: records module, routine and message (may be
 * null) in the error block and, with TestBit set, prints
 * " <routine> (blkno = <blkno>)".  pcb may be null (no trace). */
void enter(const CmdBlk *pcb, const char *routine, int blkno, const char *message);

/* Entry of a header reader or writer: the key is the message and the trace
 * reads " <routine> (blkno = <blkno>, keyword = <keyword>)". */
void enter_key(const CmdBlk *pcb, const char *routine, int blkno, const char *keyword);

/* Records the error value of the last data-library call. */
void record_external(int ErrorValue);

} // namespace vornimage

#endif /* VORNPACK_VORNIMAGE_INT_H */
