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

/* ---- Version and debugging --------------------------------------------- */

/* ---- Error codes and messages ------------------------------------------ */

/* ---- File table, opening and closing ----------------------------------- */

/* ---- Key order ---------------------------------------------------------- */

/* ---- Header editing and writing ---------------------------------------- */

/* ---- Header scanning and block index ----------------------------------- */

/* ---- Data types, byte orders and value conversion ---------------------- */

/* ---- Binary data reading and writing ----------------------------------- */

/* ---- History lines ------------------------------------------------------ */

/* ---- Header lists and dumps --------------------------------------------- */

#endif /* OXAPACK_OXAIO_H */
