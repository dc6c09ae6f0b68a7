/*
 * hm2vorn_input.h: what hm2vorn learns from its input before it converts:
 * the byte order the data show, the memory files the run needs, and
 * whether one output file can take the frames of several sets.  Each check
 * fails with a message that names the file or argument at fault and says
 * what to give instead.
 * SPDX-License-Identifier: MIT
 */
#ifndef HM2VORN_INPUT_H
#define HM2VORN_INPUT_H

#include <cstddef>

#include "vornpack/VornOption.h"

/* The file that block b opens first (its file number FFirst), as the user
 * typed it (comma parameters removed, number pattern filled in) and as a
 * full name; false when it has no full name. */
bool block_file(const ImgBlk *ib, int b, char *typed, size_t typedlen, char *full,
                size_t fulllen);

/* The byte order that the frames, scalers and timings of the first input
 * set show: BOrderLowByteFirst, BOrderHighByteFirst, or 0 when they do not
 * tell or the input is no BSL set. */
int input_byte_order(const ImgBlk *ib);

/* Warns on the error stream when the byte order given is not the one the
 * data show (`detected`, 0 for no verdict): the values are implausible in
 * the order given; the conversion goes on as asked. */
void warn_byte_order(const ImgBlk *ib, long given, int detected);

/* The memory files that the header of the first input set names for the
 * frames, the scaler and the timing blocks exist: otherwise status
 * FileNotFound (FileOpeningError when one cannot be read) with a message
 * that names the memory, the file as the user would type it and the
 * argument that leaves the memory out.  A memory that the set does not
 * have is no failure: its images are missing. */
void check_memory_files(const ImgBlk *ib, int *pstatus);

/* One output file for the sets of a numbered pattern ("A%%000.BSL" into
 * "all.oxa") takes one image of each set, numbered by the set: status
 * WrongImageNumber before anything is written when a set holds more frames
 * than that in the range asked for, with the ways to convert every frame. */
void check_sets_into_one_file(const ImgBlk *ib, int *pstatus);

#endif /* HM2VORN_INPUT_H */
