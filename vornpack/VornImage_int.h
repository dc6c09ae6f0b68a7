/*
 * VornImage_int.h: what the VornImage_*.cpp files share and nothing else
 * needs: the entry record of a routine, the error value of the data
 * library, the table of standard header keys and the internal steps of
 * reading, creating and looping.
 * SPDX-License-Identifier: MIT
 */
#ifndef VORNPACK_VORNIMAGE_INT_H
#define VORNPACK_VORNIMAGE_INT_H

#include <cstddef>

#include "vornpack/VornImage.h"

namespace vornimage {

/* Module name recorded in the error block. */
extern const char *const kModuleName;

/* Open modes in which nothing of a file is read or written. */
constexpr long kNoAccess = IO_Dummy | IO_DontReadWrite;

/* Entry of a public routine: records module, routine and message (may be
 * null) in the error block and, with TestBit set, prints
 * " <routine> (blkno = <blkno>)".  pcb may be null (no trace). */
void enter(const CmdBlk *pcb, const char *routine, int blkno, const char *message);

/* Entry of a header reader or writer: the key is the message and the trace
 * reads " <routine> (blkno = <blkno>, keyword = <keyword>)". */
void enter_key(const CmdBlk *pcb, const char *routine, int blkno, const char *keyword);

/* Records the error value of the last data-library call. */
void record_external(int ErrorValue);

/* Name of the header list that holds the complete header of the image of
 * block blkno: "i<blkno>" for an input read with the command option
 * PassHeader, "o0" for an output made over such an input. */
void header_list_name(char *buffer, size_t buflen, int blkno);

/* Sets the interpolation mode and weighting of the area sums from the
 * command options AntiAliased and VarianceWeight (traced with TestBit > 1). */
void set_interpolation(const CmdBlk *pcb);

/* With TestBit > 1: the line " -- <step> (blkno=<blkno>)" and a listing of
 * the header block (and of the image block when pib is given). */
void trace_step(const CmdBlk *pcb, const char *step, int blkno, const ImgHeadBlk *pihb,
                const ImgBlk *pib);

/* ---- Standard header keys ----------------------------------------------------
 * The keys that input reading fills into a header block and that the image
 * writer writes from it, in the writer's order, with the kind of value and
 * when it is written. */
enum class KeyKind {
  Float,      /* IO_float */
  Degree,     /* IO_float in radians, written in degrees */
  Line,       /* IO_line */
  Long,       /* IO_long */
  Projection, /* IO_long, written and read as a projection name */
  AxisType    /* IO_long, written and read as an axis type name */
};

enum class WriteRule {
  WhenSet,           /* written when its flag is set */
  BinSize,           /* when set, or when either bin size differs from 1 */
  NotDefaultOrPassed /* when set and above 1, or set over a passed input header */
};

struct StandardKey {
  const char *key;
  KeyKind kind;
  WriteRule rule;
  size_t offset; /* of the value record in ImgHeadBlk */
};

extern const StandardKey kStandardKeys[];
extern const size_t kStandardKeyCount;

IO_float *float_field(ImgHeadBlk *pihb, const StandardKey &k);
IO_line *line_field(ImgHeadBlk *pihb, const StandardKey &k);
IO_long *long_field(ImgHeadBlk *pihb, const StandardKey &k);

/* The full name of the file that a block opens for fname and FileNumber
 * (OpenImageFile's); false when it has none (no such directory). */
bool block_full_name(const char *fname, long FileNumber, char *buffer, size_t buflen);

/* ---- Record of the image loop (VornImage_record.cpp) ------------------------ */

/* The record of the running loop, cleared with its outputs by
 * record_start at the start of ImageLoop. */
ImageLoopRecord &loop_record();
void record_start();

/* What is known of an output file before block 0 opens it. */
struct OutputProbe {
  bool named = false; /* the file has a full name */
  char name[IO_len];
  long long size = 0;
};
OutputProbe probe_output(const char *fname, long FileNumber, long OpenMode);
/* Block 0 has opened the probed file as stream (shown: its FileName); it
 * becomes the current output, into which record_image_written counts.  The
 * data library tells whether the open made the file.  Nothing is recorded
 * for an open that failed: a file the run could not open is never its
 * own. */
void record_output_opened(const OutputProbe &probe, int stream, const char *shown);
/* Block 0 closes the current output, or the loop ends with a failure while
 * it is open: when removal is on and the loop made it and completed no
 * image in it, it is removed now, while the stream still holds it under its
 * lock (so that no other run can have opened it in the meantime). */
void record_output_closing();
void record_image_written();
/* After every image pass: counts it and calls the observer. */
void record_pass_done();

/* ---- The arrays of a running image loop (VornImage_block.cpp) ----------------
 * One owner for the large arrays of a loop: while ImageLoop runs (it holds
 * a LoopArrays for its run), the data and variance arrays that header
 * blocks release are kept, a few of them, and handed out again for the
 * next images of the same size, so that a series of equal frames keeps
 * using the same memory instead of allocating (and faulting in) every
 * frame anew; the kept arrays are freed when the loop ends.  Outside a
 * loop, arrays are allocated and freed as usual.  The store also holds
 * the array lent to the data library for the next image of an input,
 * which may be read ahead into it (oxa_read_ahead). */
class LoopArrays {
public:
  LoopArrays();
  ~LoopArrays();
  LoopArrays(const LoopArrays &) = delete;
  LoopArrays &operator=(const LoopArrays &) = delete;
};

/* An array of `bytes` bytes: a kept one of that size, else a new one from
 * malloc; null when memory runs out. */
float *take_image_array(size_t bytes);
/* Releases an array of `bytes` bytes (null is nothing): kept while a loop
 * runs, else freed. */
void give_image_array(float *array, size_t bytes);

/* Notes that input block blkno has read an image of `bytes` bytes of
 * float, the size its next image is expected to have. */
void note_image_read(int blkno, size_t bytes);
/* Names image `number` of memory `memory` on `stream` as the next image of
 * input block blkno: an array of the size noted for the block is lent to
 * the data library, which may read the image ahead into it.  Ends an
 * earlier loan. */
void lend_next_image(int blkno, int stream, long memory, long number);
/* The array lent for image `number` of memory `memory` on `stream` of
 * block blkno when it has `bytes` bytes: it becomes the caller's, who
 * reads that image into it next with oxa_read_data (which ends the
 * library's loan).  Null otherwise; any other loan is then ended. */
float *lent_image_array(int blkno, int stream, long memory, long number, size_t bytes);

/* alloc_image_memory, the data array left out when with_data is false
 * (ImgByteLen is set all the same). */
void alloc_image_arrays(long dim1, long dim2, ImgHeadBlk *pihb, bool with_data,
                        float initdval, int initdflag, int var, float initvval,
                        int initvflag, int *pstatus);

} // namespace vornimage

/* ---- Internal steps ---------------------------------------------------------- */

/* ReadImage (DontRead 0) and ReadImageHeader (DontRead 1) without their
 * entry record. */
int read_vorn_image(CmdBlk *pcb, ImgBlk *ib, int blkno, long *num, ImgHeadBlk *ihb,
                    int DontRead, int *pstatus);

/* BalanceHeaderBlock with the arguments in the order of the internal callers. */
void balance_header_block(CmdBlk *pcb, int blkno, long *num, ImgBlk *ib, ImgHeadBlk *ihb,
                          int *pstatus);

/* The common work of NewImage and NewImageHeader: the header of the new
 * image and the checks of its file. */
void new_image_header(CmdBlk *pcb, ImgBlk *ib, int blkno, long *num, ImgHeadBlk *ihb,
                      ImgHeadBlk *ptemplate, VornImageFunction InitFunction,
                      int *pstatus);

/* The loop's header blocks: imax blocks, initialised (null when memory runs
 * out), and their release with everything they own. */
ImgHeadBlk *vorn_new_all_images(int imax);
void vorn_free_all_images(CmdBlk *pcb, ImgHeadBlk *ihb);

/* Opens the files of all blocks for the file numbers FNum (inputs first,
 * then the output); returns 1, or 0 when a file is missing with allneeded
 * or on failure (status). */
int vorn_open_all_images(CmdBlk *pcb, ImgBlk *ib, long *FNum, ImgHeadBlk *ihb,
                         int allneeded, int *pstatus);

/* Reads the input images of the image numbers Num, reopening files whose
 * names changed; returns 0 when reading stopped at a missing image
 * (allneeded), else 1. */
int vorn_read_all_images(CmdBlk *pcb, ImgBlk *ib, long *FNum, long *Num, ImgHeadBlk *ihb,
                         int allneeded, int *pstatus);

/* Closes the files of all blocks. */
void vorn_close_all_images(CmdBlk *pcb, ImgBlk *ib, int *pstatus);

/* The image loop of one file pass floop of floopmax. */
void vorn_image_loop(CmdBlk *pcb, ImgBlk *ib, long *FNum, VornImageFunction Function,
                     VornImageFunction InitFunction, VornImageFunction TermFunction,
                     int allneeded, ImgHeadBlk *ihb, long floop, long floopmax,
                     int *pstatus);

/* The two loop modes computed from the blocks' names. */
int single2multi(CmdBlk *pcb, ImgBlk *ib);
int multi2single(CmdBlk *pcb, ImgBlk *ib);

#endif /* VORNPACK_VORNIMAGE_INT_H */
