/*
 * bslio_int.h: the BSL reader below the data library, for the tests of the
 * reader only (not installed, not part of the public interface): a
 * memory's description and a frame read straight from its data file.
 * Programs read frames through the data library (oxa_read_data).
 * SPDX-License-Identifier: MIT
 */
#ifndef OXAPACK_BSLIO_INT_H
#define OXAPACK_BSLIO_INT_H

#include <cstddef>

#include "oxapack/bslio.h"

/* Reads frame franum of memory memnum into data (room for count floats, at
 * least Dim_1 x Dim_2), interpreting the file's bytes in the given byte
 * order (BOrderLowByteFirst or BOrderHighByteFirst of oxaio.h).  A data
 * file name without a full stop that does not exist is also tried with a
 * trailing full stop.  *pstatus is 0 on success, 100 on failure (missing
 * or short data file, buffer too small, read error). */
void bsl_read_frame(int stream, long memnum, long franum, int byteorder, float *data,
                    size_t count, int *pstatus);

#endif /* OXAPACK_BSLIO_INT_H */
