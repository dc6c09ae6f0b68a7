/*
 * VornOption_int.h: helpers shared by the VornOption_*.cpp files of the
 * option module (not part of the public interface).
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

} // namespace vornoption

#endif /* VORNPACK_VORNOPTION_INT_H */
