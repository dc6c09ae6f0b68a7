/*
 * VornImage.h: the image module of the framework: image header blocks and
 * their arrays.
 *
 * An image header block is the in-memory form of one image of one image
 * block: where it comes from or goes to, its data and variance arrays, the
 * header values the framework understands and the conditioning to apply.
 * The image loop keeps one array of them, indexed by block number (0 the
 * output, 1.. the inputs).
 *
 * Every public routine records itself in the error block (VornError.h) on
 * entry and, with the command block's TestBit set, prints a trace line
 * " <routine> (blkno = <n>)" on standard output.  After each call into the
 * data library the library's error value is stored in the error block
 * together with ReportVornImageError.
 *
 * The implementation is split over several VornImage_*.cpp files behind
 * this header.
 */
#ifndef VORNPACK_VORNIMAGE_H
#define VORNPACK_VORNIMAGE_H

#include <cstddef>

#include "vornpack/VornOption.h"

/* ---- Image header block --------------------------------------------------
 * Every header value is a value record whose flag I is 0 (not set), 1 (from
 * a file header or copied from a template) or -1 (from a command-line
 * option); any non-zero flag counts as set.
 *
 * Ownership: Data, VarDat, the programs Val.V and ErrVal.V and the header
 * list named by Header.V belong to the block and are released by
 * free_image_memory.  A template copy takes over no ownership: a copied
 * Data pointer or header name is only a reference, and such a copy is never
 * passed to free_image_memory. */
typedef struct ImageHeaderBlock {
  int blkno;            /* block number of this entry */
  int I;                /* 1 when the image is present for the current number */
  long ImNum;           /* image number */
  int Stream;           /* data-file stream of the block, -1 when none */
  long StreamOpenMode;  /* open-mode bits (IO_New ... IO_Dummy) of the stream */
  long LoopCount;       /* loop passes since the image was read or created */
  long ActualLoopCount; /* passes in which inputs were actually added */
  size_t ImgByteLen;    /* size of Data in bytes */
  long Dim[4];          /* [0] 2 once allocated, [1] and [2] the sizes, [3] unused */
  float *Data;          /* Dim[1] x Dim[2] values, (i1, i2) at i1 + i2 * Dim[1] */
  float *VarDat;        /* variance array of the same size, or null */
  int DoNotScale;       /* left out of the coordinate-range computations */
  IO_line Header;       /* name of the header list holding the complete header */
  long rori;            /* orientation given with the orientation option */
  IO_float MinClip, MaxClip;
  IO_float Const, Factor;
  IO_prog Val, ErrVal; /* value and variance programs */
  IO_long Bin[3];      /* [0] holds the count 2 */
  IO_long Gnaw[3];     /* [0] holds 2 */
  IO_float Shift[3];   /* [0] holds 2.0 */
  IO_float Dummy, DDummy;
  IO_float Offset[3], Center[3], BinSiz[3], PixSiz[3]; /* [1], [2]; [0] unused */
  IO_float SampleDistance, WaveLength;
  IO_float DetRot[4]; /* [1] .. [3]; [0] unused */
  IO_line Title, Time;
  IO_long Orientation; /* raster orientation 1 .. 16 */
  IO_long Projection;
  IO_long AxisType[3];
} ImgHeadBlk;

/* Sets ihb[blkno] to its initial values (absent, no stream, no arrays,
 * neutral conditioning, unit geometry, all flags 0).  Releases nothing. */
void init_header_block(ImgHeadBlk *ihb, int blkno);

/* Allocates the data array, and with `var` non-zero the variance array, for
 * Dim[1] x Dim[2] values (`Dim` may be the block's own Dim).  With
 * `initdflag` the data are filled with `initdval`, with `initvflag` the
 * variances with `initvval`.  Dim becomes {2, Dim[1], Dim[2]}; LoopCount and
 * ActualLoopCount start at 0.  A size of 0 gives an image without arrays.
 * Status OutOfRange for a negative dimension, NotEnoughMemoryAvailable when
 * the size does not fit in memory; arrays allocated before a failure stay
 * with the block.  Earlier arrays are not released: allocate only into a
 * block that was initialised or freed.  Does not set I. */
void alloc_image_memory(CmdBlk *pcb, long *Dim, ImgHeadBlk *pihb, float initdval,
                        int initdflag, int var, float initvval, int initvflag,
                        int *pstatus);

/* Releases everything the block owns (arrays, programs, header list) and
 * marks it absent; the program flags stay as they are. */
void free_image_memory(ImgHeadBlk *pihb);

/* free_image_memory of ihb[blkno], recorded and traced as a routine. */
void FreeImage(CmdBlk *pcb, int blkno, ImgHeadBlk *ihb);

/* Leaves block blk out of the coordinate-range computations. */
void DoNotScaleWith(ImgHeadBlk *ihb, int blk);

/* Lists the block on standard output: the state fields always, the header
 * values only where set. */
void PrintImageHeaderBlock(const ImgHeadBlk *pihb);

/* ---- Version and error texts --------------------------------------------- */

/* The module's version line with the framework's data version (SDV) and the
 * data library's format version (GDV).  The text lives in a buffer of the
 * module and is rebuilt on each call. */
const char *VornImageVersion(void);

/* Newly allocated text of an error value of the data library (release with
 * free), or null when memory runs out; the report function of this module
 * for SetVornErrorExternal. */
char *ReportVornImageError(int ExternalError);

#endif /* VORNPACK_VORNIMAGE_H */
