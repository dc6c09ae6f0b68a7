/*
 * hm2vorn_main.h: the program hm2vorn as a function, and the pieces of its
 * dialogue that its tests call.
 * SPDX-License-Identifier: MIT
 */
#ifndef HM2VORN_MAIN_H
#define HM2VORN_MAIN_H

#include <cstddef>

#include "vornpack/VornOption.h"

/* The whole program: options, dialogue, image loop and status report;
 * returns the exit status. */
int hm2vorn_main(int argc, char **argv);
/* The positional-argument dialogue: input and output file, scaler and timing
 * memory, BSL input byte order, then the parameter summary. */
void user_io(CmdBlk *pcb, ImgBlk *ib, int *pstatus);
/* The default output name for the input `pattern`: "A00000.BSL" gives
 * "a00.bsl", any other name "output.oxa". */
char *outputname_default(char *buffer, size_t buflen, const char *pattern);
/* The name of BSL byte order 1 ("LowByteFirst") or 2 ("HighByteFirst"),
 * "UnSpecified" for any other value. */
const char *_ByteOrder2String(int byte_order);

#endif /* HM2VORN_MAIN_H */
