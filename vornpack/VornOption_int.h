/*
 * VornOption_int.h: helpers shared by the VornOption_*.cpp files of the
 * option module (not part of the public interface).
 * SPDX-License-Identifier: MIT
 */
#ifndef VORNPACK_VORNOPTION_INT_H
#define VORNPACK_VORNOPTION_INT_H

#include "vornpack/VornOption.h"

namespace vornoption {

/* Common start of all parameter readers: absent word -> ScanEmpty, "=" ->
 * Success without a value.  Returns true when the word is to be read. */
bool scan_start(const char *s1, int *pstatus);

/* Word i of the command line, or null past its end. */
const char *word_at(const CmdBlk *pcb, int i);

/* An option slot of the command table or of the image table as the option
 * tables define it: its kind in *pptyp, its parameter count in *pnpar, and
 * as result the record (the first of its npar records) it stores into; null
 * for a slot without one (-test) or out of range.  The record's type is the
 * one of the kind: IO_long for flags, numbers and keywords, IO_float,
 * IO_line, IO_flexp or IO_lvexp. */
void *cmd_option(CmdBlk *pcb, int slot, int *pptyp, int *pnpar);
void *img_option(ImgBlk *pib, int slot, int *pptyp, int *pnpar);

} // namespace vornoption

#endif /* VORNPACK_VORNOPTION_INT_H */
