/*
 * VornReplacekey.h: header-key substitution in option texts and file names.
 *
 * A text may refer to values of the images being processed with references
 * in square brackets, replaced by the value they name:
 *
 *   [key]                  key of the default block
 *   [key,block]            key of image block `block` (an integer expression)
 *   [key,block,parameter]  0 the whole value, n >= 1 its n-th word
 *
 * Further comma-separated fields are read and ignored.  References may be
 * nested in every field ('[Offset_1,[INUM]]'); a nested reference in the key
 * contributes the first word of its value, one in a number field is
 * evaluated with it.  A block or parameter field that does not evaluate
 * (empty, not a number) gives the default.  The block is limited to the
 * blocks that exist.
 *
 * Keys beginning with one of these names (case matters: "FNUMBER" is
 * "FNUM") take their value from the image block or the command block:
 *   FNUM    file number          LNUM   loop number
 *   INUM    current image number (Num[block], 1 without Num)
 *   MNUM    memory number        FNAME  full name of the block's file
 *   FPATH   directory of FNAME   CYCLES cycles of the command block
 * Any other key is read from the header of the current image of the block
 * (block 0, the output, reads from block 1); a key of at most 64 characters
 * that is found is replaced, anything else is left as it stands.  Blocks
 * opened with IO_Dummy or IO_DontReadWrite have no keys.
 *
 * Words of a value are separated by single white-space characters: two
 * neighbouring ones enclose an empty word.
 * SPDX-License-Identifier: MIT
 */
#ifndef VORNPACK_VORNREPLACEKEY_H
#define VORNPACK_VORNREPLACEKEY_H

#include <cstddef>

#include "vornpack/VornOption.h"

#include "vornpack/VornExport.h"

VORNPACK_BEGIN_DECLS

/* Delimiters of a reference. */
enum { VORNRPK_START = '[', VORNRPK_END = ']', VORNRPK_SEPARATOR = ',' };

/* Writes `string` with all references replaced into `buffer`, cut to
 * buflen - 1 characters, and returns it (null for buflen 0).  npar is the
 * default parameter, Num the current image numbers of the blocks 0 to
 * ImgBlkLen - 1 (may be null), blkno the default block.  Without pcb or ib
 * the string is copied unchanged.  The status is always Success; use
 * linekeyvalue where a cut text must not be used. */
char *replacekey(char *buffer, size_t buflen, const char *string, long npar,
                 const CmdBlk *pcb, const ImgBlk *ib, const long *Num, int blkno,
                 int *pstatus);

/* The value of `string` as an expression after substitution with parameter
 * 1 (the first word of each value), 0 after a failure.  The status is the
 * expression's, with the substituted text as error message; a substituted
 * text longer than IO_len - 1 characters gives OutOfRange. */
double doublekeyvalue(const char *string, const CmdBlk *pcb, const ImgBlk *ib,
                      const long *Num, int blkno, int *pstatus);
float floatkeyvalue(const char *string, const CmdBlk *pcb, const ImgBlk *ib,
                    const long *Num, int blkno, int *pstatus);
long longkeyvalue(const char *string, const CmdBlk *pcb, const ImgBlk *ib,
                  const long *Num, int blkno, int *pstatus);

/* replacekey with the caller's parameter (0 for titles, 1 for file names).
 * A result that does not fit into the buffer is not handed out: null and
 * OutOfRange with the cut text as error message. */
char *linekeyvalue(char *buffer, size_t buflen, const char *string, long npar,
                   const CmdBlk *pcb, const ImgBlk *ib, const long *Num, int blkno,
                   int *pstatus);

/* Returns the fixed version line of this module. */
const char *replacekey_version(void);

VORNPACK_END_DECLS

#endif /* VORNPACK_VORNREPLACEKEY_H */
