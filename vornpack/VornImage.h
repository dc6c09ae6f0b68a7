/*
 * VornImage.h: the image module of the framework: image header blocks and
 * their arrays, the image files of the image blocks and single header values.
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

/* ---- Image files ----------------------------------------------------------
 * A block's file is opened according to its open-mode bits (IO_New ...
 * IO_Dummy of VornOption.h): IO_Old needs an existing file (mode "old", or
 * "read" with IO_FileProtect), IO_New creates it ("new"), neither opens an
 * existing file or creates one ("any", or "read" with IO_FileProtect).
 * Blocks that name the same file share one stream.  The file name
 * DummyFileName ("/dev/null") always opens as a dummy: no stream, nothing
 * read or written. */

extern const char DummyFileName[];

/* Opens the file of block blkno: `fname` without its comma parameters and
 * with FileNumber in its number pattern (the pattern name, kept in
 * FileName), made absolute.  Passes the command block's output settings to
 * the data library first.  With IO_DontOpen or IO_Dummy only the mode, the
 * number and the name are recorded.  Status FileAlreadyOpened (nothing
 * changes) when the block's stream is open, FileNotFound for IO_Old and a
 * missing file, FileNameError for a missing or too long name, FileOpeningError
 * when the directory of a file to create does not exist, ExternalErrorReport
 * for a failure of the data library. */
void OpenImageFile(CmdBlk *pcb, ImgBlk *ib, int blkno, const char *fname, long FileNumber,
                   long OpenMode, int *pstatus);

/* A stream already open on the full file name in a compatible data-library
 * mode, else a newly opened one; -1 on failure (ExternalErrorReport; an open
 * stream in an incompatible mode is a failure too). */
int reopen_image_file(const char *fname_full, const char *mode, int *pstatus);

/* 1 when block blkno has its file open under the pattern name that fname and
 * FileNumber give (compared as full names), else 0. */
int AlreadyOpened(CmdBlk *pcb, ImgBlk *ib, int blkno, const char *fname, long FileNumber,
                  int *pstatus);

/* 1 when the block's stream is open and no other block uses it. */
int StreamCanBeClosed(CmdBlk *pcb, ImgBlk *ib, int blkno, int *pstatus);

/* Closes the block's file unless another block still uses its stream; the
 * block's Stream becomes -1 and its FileName empty.  A failure to close
 * (ExternalErrorReport) leaves the block as it was. */
void CloseImageFile(CmdBlk *pcb, ImgBlk *ib, int blkno, int *pstatus);

/* Smallest and largest image number of the block's memory in its file;
 * returns 1 when found.  A dummy or IO_DontReadWrite block gives the empty
 * range 1 .. 0 and 1. */
int SearchMinMaxImage(CmdBlk *pcb, ImgBlk *ib, int blkno, long *pMinImage,
                      long *pMaxImage, int *pstatus);

/* The dimensions of image ihb[blkno].ImNum of the block's open file; returns
 * 1 when known.  A dimension option (Dim[1], Dim[2] of the image block, an
 * integer expression that may refer to header keys of the current images)
 * overrides; with both given the file is not asked.  Unknown dimensions are
 * -1.  A missing image is no failure (result 0). */
int ReadImageDimension(CmdBlk *pcb, int blkno, ImgHeadBlk *ihb, long *pDim_1,
                       long *pDim_2, int *pstatus);

/* ---- Header values ----------------------------------------------------------
 * One key of image ihb[blkno].ImNum, memory Memory.V of image block blkno,
 * on the header block's Stream.  Blocks opened with IO_Dummy or
 * IO_DontReadWrite (StreamOpenMode of the header block) read nothing and
 * write nothing.
 *
 * The readers return 1 when the key was found and leave Value untouched
 * otherwise; a missing key or image is no failure, any other failure of the
 * data library is ExternalErrorReport.  Line values are at most IO_len - 1
 * characters. */
int ReadHeaderLine(CmdBlk *pcb, int blkno, ImgHeadBlk *ihb, char *keyword, char *Value,
                   int *pstatus);
int ReadHeaderFloat(CmdBlk *pcb, int blkno, ImgHeadBlk *ihb, char *keyword, float *Value,
                    int *pstatus);
int ReadHeaderLong(CmdBlk *pcb, int blkno, ImgHeadBlk *ihb, char *keyword, long *Value,
                   int *pstatus);

/* The writers set one key (the unit form writes Value expressed in `unit`,
 * followed by "_" and the unit), or all keys of the header list header_key.
 * The data library keeps them with the image's header until the image is
 * written.  Status HeaderNotInitialized when the image is not present (I 0),
 * ExternalErrorReport for a failure of the data library. */
void WriteHeaderLine(CmdBlk *pcb, int blkno, ImgHeadBlk *ihb, char *keyword, char *Value,
                     int *pstatus);
void WriteHeaderFloat(CmdBlk *pcb, int blkno, ImgHeadBlk *ihb, char *keyword, float Value,
                      int *pstatus);
void WriteHeaderLong(CmdBlk *pcb, int blkno, ImgHeadBlk *ihb, char *keyword, long Value,
                     int *pstatus);
void WriteHeaderUnit(CmdBlk *pcb, int blkno, ImgHeadBlk *ihb, const char *keyword,
                     float Value, const char *unit, int *pstatus);
void WriteHeader(CmdBlk *pcb, int blkno, ImgHeadBlk *ihb, const char *header_key,
                 int *pstatus);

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
