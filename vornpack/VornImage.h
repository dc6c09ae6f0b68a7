/*
 * VornImage.h: the image module of the framework: image header blocks and
 * their arrays, the image files of the image blocks and single header values,
 * input reading and conditioning, output images, the image loop.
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
 * It also reads and conditions input images, creates and writes output
 * images with the framework's standard header keys (VornDefinition.h),
 * runs the image loop and transforms the geometry of images between raster
 * orientations.
 *
 * The implementation is split over several VornImage_*.cpp files behind
 * this header.
 * SPDX-License-Identifier: MIT
 */
#ifndef VORNPACK_VORNIMAGE_H
#define VORNPACK_VORNIMAGE_H

#include <cstddef>

#include "vornpack/VornOption.h"

#include "vornpack/VornExport.h"

VORNPACK_BEGIN_DECLS

struct SXParams; /* oxapack/sx.h */

/* ---- Image header block --------------------------------------------------
 * Every header value is a value record whose flag I is 0 (not set), 1 (from
 * a file header or copied from a template) or -1 (from a command-line
 * option); any non-zero flag counts as set.
 *
 * Ownership: Data, VarDat, the programs Val.V and ErrVal.V and the header
 * list named by Header.V belong to the block and are released by
 * free_image_memory.  A template copy takes over no ownership: a copied
 * Data pointer or header name is only a reference, and such a copy is never
 * passed to free_image_memory.  While an image loop runs, the arrays it
 * releases are kept for its next images of the same size and released at
 * its end (ImageLoop). */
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
  int ArraysUnset; /* 1: a new output whose arrays its image function has yet to
                    * set (FillImage or TakeImageData); WriteImage refuses it */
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

/* For an image function that sets the arrays of its new outputs itself
 * (the command block's MainSetsOutput), the two ways to set them; an
 * output set neither way is refused by WriteImage.
 *
 * FillImage fills the arrays of image blkno with its dummy (the variances
 * with VarDummy), its data array allocated first when it has none: the
 * pixels a function does not compute keep the dummy.  Status
 * HeaderNotInitialized for an absent image, NotEnoughMemoryAvailable.
 *
 * TakeImageData makes input blkin's data array the data array of output
 * blkout, to be computed in place instead of from a copy, when blkout's
 * arrays are still unset, both images are present, neither has a variance
 * array and their arrays have the same size.  Input blkin is then
 * released as by FreeImage (its array no longer holds it; its header keys
 * can still be read).  Returns 1 when the array was taken, 0 when nothing
 * changed. */
void FillImage(CmdBlk *pcb, int blkno, ImgHeadBlk *ihb, int *pstatus);
int TakeImageData(CmdBlk *pcb, ImgHeadBlk *ihb, int blkout, int blkin);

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

/* ---- Reading input images ---------------------------------------------------
 * Reading image num[blkno] of image block blkno into ihb[blkno]: the header
 * block is released and initialised, filled from the image's header keys
 * (Dummy, DDummy, Offset_1/2, Center_1/2, BSize_1/2, PSize_1/2,
 * SampleDistance, WaveLength, DetectorRotation_1..3, Title, Time,
 * RasterOrientation, ProjectionType, AxisType_1/2; flag 1 where found),
 * the block's options applied over them (BalanceHeaderBlock), the data
 * array read as float (with the command option CreateVariance also the
 * variance array, from memory -Memory when the file has it, else zeros) and
 * conditioned (condition_2d, no orientation change).  With the command
 * option PassHeader the complete header is kept in the header list
 * "i<blkno>"; for block 1 the image's history lines are loaded under the
 * history key "i0".  A dummy block ("/dev/null") gives an image filled with
 * its dummy.  On success I = 1.
 *
 * The result is 0 when the image does not exist (status Success) or the
 * file is not open (FileMustBeOpened), else 1 with the status: InvalidOrientation,
 * SizeMismatch when the dimension options give another number of elements
 * than the file's image holds (a reshape to the same number is allowed),
 * Failed when the variance array has other dimensions than the data,
 * NotEnoughMemoryAvailable, ExternalErrorReport for a failure of the data
 * library (a header value that does not read as a number, say), or the
 * status of an option expression or program.  After a failure I stays 0. */
int ReadImage(CmdBlk *pcb, ImgBlk *ib, int blkno, long *num, ImgHeadBlk *ihb,
              int *pstatus);
/* The same without the arrays: the dimensions and geometry are those the
 * conditioning would give (binning simulated). */
int ReadImageHeader(CmdBlk *pcb, ImgBlk *ib, int blkno, long *num, ImgHeadBlk *ihb,
                    int *pstatus);

/* ---- Conditioning --------------------------------------------------------------
 * The fixed chain applied to every input image after reading and to every
 * output image before writing: clip, gnaw, bin, reorient, value program,
 * variance program, factor and constant.  Each step acts only when its
 * parameter is set (flag non-zero).  Binning updates Offset, Center (divided
 * by the factor), BinSiz and PixSiz (multiplied) and marks both BinSiz set;
 * Orientation r > 1 (a negative r is the inverse of -r) reorders the arrays
 * from orientation r to 1 and updates the header (orientation_header_2d).
 * With Simulate set only the dimensions and the header change.  Gnawing is
 * GnawFloat2d and the factor and constant TransformFloat2d of VornRoutine.h;
 * the variances follow the values: a clipped, gnawed or empty-binned pixel
 * gets the variance -1, the factor scales the variances by its square and
 * the constant leaves them.  Status NotEnoughMemoryAvailable or Failed
 * (reordering); the value programs never fail (a pixel whose evaluation
 * fails keeps its value). */
void condition_2d(ImgHeadBlk *pihb, IO_float MinClip, IO_float MaxClip, IO_long Gnaw_1,
                  IO_long Gnaw_2, IO_long Bin_1, IO_long Bin_2, IO_prog Val,
                  IO_prog ErrVal, IO_float Factor, IO_float Const, IO_long Ave,
                  long Orientation, int Simulate, int TestBit, int *pstatus);

/* ClipFloat2d with the variance array (may be null): the variance of every
 * value that the clip changes becomes -1. */
void clip_data_2d(float *data, float *vardat, long dim_1, long dim_2, float dummy,
                  float ddummy, float minclip, int minclipI, float maxclip, int maxclipI);

/* RebinFloat2d with variances (vardatIn and vardatOut may be null, or the
 * same array, as dataIn and dataOut): the variance of a bin is the sum of
 * the variances of its valid pixels (negative ones count 0), divided by the
 * square of their count with ave set; -1 for a bin without valid pixels.
 * *dim_1, *dim_2 become the binned dimensions. */
void rebin_data_2d(const float *dataIn, float *dataOut, const float *vardatIn,
                   float *vardatOut, long *dim_1, long *dim_2, float dummy, float ddummy,
                   long bin_1, long bin_2, long ave);

/* Reorders dataIn, stored in raster orientation relative_orientation (a
 * negative one is the inverse of its absolute value), into orientation 1 in
 * dataOut; dim_1, dim_2 are the stored dimensions.  Status Failed for an
 * invalid orientation. */
void orientation_float_2d(const float *dataIn, float *dataOut, long dim_1, long dim_2,
                          long relative_orientation, int *pstatus);

/* The header of an image reordered by orientation_float_2d: Orientation,
 * the mirrored centres and, for orientations above 4, the exchanged
 * dimensions, offsets, centres, bin and pixel sizes.  Returns the new
 * orientation, 0 when an orientation is invalid. */
long orientation_header_2d(ImgHeadBlk *pihb, long relative_orientation);

/* Runs the value program prog (one variable: the pixel value) over every
 * valid pixel.  With a variance array the variance follows by one-sigma
 * propagation, (prog(x) - prog(x + sqrt(v)))^2, for a positive variance v;
 * it becomes 0 when prog does not use its variable, and -1 for a dummy. */
void prog_data_2d(float *data, float *vardat, long dim_1, long dim_2, float dummy,
                  float ddummy, NumProg *prog, int *pstatus);

/* Runs the variance program prog (two variables: the pixel value and its
 * variance, negative ones as 0) over the variance of every valid pixel; a
 * dummy gets the variance -1. */
void prog_vardat_2d(float *data, float *vardat, long dim_1, long dim_2, float dummy,
                    float ddummy, NumProg *prog, int *pstatus);

/* ---- Output images ------------------------------------------------------------
 * Function called when an output header has been made (before its arrays
 * are allocated), before an output image is written, and per image pass. */
typedef void (*VornImageFunction)(CmdBlk *pcb, long *num, ImgHeadBlk *ihb, int *pstatus);

/* Applies the options of ib[blkno] to ihb[blkno] for the image numbers num
 * (option texts may refer to header keys of the current images): image
 * number, stream, dimensions, clip, constant, factor, the value and
 * variance programs (compiled under "oval"/"oerr" or "i<n>val"/"i<n>err";
 * write a variable with a leading "_": "2*_i1val"), bin, gnaw, shift (block
 * 0), dummy and tolerance, geometry, title, time, orientation and
 * projection.  Values from options get the flag -1.  Without a dummy the
 * dummy is 0 with tolerance 0.1; a tolerance is at least DDSET(Dummy)
 * unless the tolerance option gives it.  Status of the expressions. */
void BalanceHeaderBlock(CmdBlk *pcb, ImgBlk *ib, int blkno, long *num, ImgHeadBlk *ihb,
                        int *pstatus);

/* Builds *pout from the template *pin: image number, loop counts, byte
 * length, dimensions and data pointer from the arguments (Data is a
 * reference, VarDat untouched), no stream, the header list name, dummy,
 * title, time and geometry from pin (flags as 0 or 1), neutral
 * conditioning. */
void template_header_block(long ImageNumber, long LoopCount, long ActualLoopCount,
                           size_t ImgByteLen, const long *Dim, float *Data,
                           const ImgHeadBlk *pin, ImgHeadBlk *pout);

/* Copies the geometry (offsets, centres, bin and pixel sizes, axis types,
 * distance, wavelength, rotations, orientation, projection) with flags
 * reduced to 0 or 1. */
void geo_header_copy(const ImgHeadBlk *pin, ImgHeadBlk *pout);
void GeoHeaderCopy(ImgHeadBlk *ihb, int blkin, int blkout);

/* Supplies the values an output header must have: Dummy 0, DDummy
 * DDSET(Dummy), Offset_1 and Offset_2 0, each where not set. */
void set_output_header_defaults(ImgHeadBlk *pihb);

/* Creates image num[blkno] of block blkno: the header (template ptemplate
 * or none, then the block's options, then InitFunction) and the arrays, the
 * data filled with the dummy and, with CreateVariance and a memory above 0,
 * a variance array filled with -1.  When the command block says that the
 * image function sets its new outputs (MainSetsOutput), the image gets no
 * data array and an unfilled variance array instead, and ArraysUnset: the
 * function sets them with FillImage or TakeImageData.  I = 1 only when
 * everything succeeded.
 * Status InvalidOrientation, FileProtected (IO_FileProtect),
 * ImageProtected (IO_ImageProtect and the image exists),
 * NotEnoughMemoryAvailable, ExternalErrorReport, or that of the options or
 * of InitFunction.  Without an open stream (and not a dummy) I stays 0 with
 * status Success.  With the template's header list (PassHeader) the
 * complete input header goes into the new image's header. */
void NewImage(CmdBlk *pcb, ImgBlk *ib, int blkno, long *num, ImgHeadBlk *ihb,
              ImgHeadBlk *ptemplate, VornImageFunction InitFunction, int *pstatus);
/* The same without the arrays. */
void NewImageHeader(CmdBlk *pcb, ImgBlk *ib, int blkno, long *num, ImgHeadBlk *ihb,
                    ImgHeadBlk *ptemplate, VornImageFunction InitFunction, int *pstatus);

/* Writes the framework's keys of *pihb into the header of image pihb->ImNum,
 * memory ImageChain, after set_output_header_defaults, in this order:
 * VornDataVersion; Dummy, DDummy, Offset_1/2, Center_1/2 where set;
 * BSize_1 and BSize_2 where set or when either bin size differs from 1;
 * PSize_1/2, SampleDistance, WaveLength, DetectorRotation_1..3 (in
 * degrees), Title, Time where set; RasterOrientation, ProjectionType,
 * AxisType_1/2 where set and either not the default 1 or over a passed
 * input header (Header.I); then the history lines of "i0" (their failure
 * is ignored).  Status ExternalErrorReport with the library's error value
 * in *pErrorValue (may be null). */
void write_image_header(int stream, int ImageChain, ImgHeadBlk *pihb, int *pErrorValue,
                        int *pstatus);

/* Conditions image blkno with its block's options, marks its dummies
 * (mark_float_2d) and writes header and data of memory Memory, and with a
 * variance array and a memory above 0 the variances into memory -Memory
 * (with "Dummy" = -1), compressed as the command option OutputCompression
 * says.  A dummy or IO_DontReadWrite block writes nothing.  Status
 * HeaderNotInitialized for an absent image and for an output whose image
 * function set its arrays neither with FillImage nor with TakeImageData
 * (ArraysUnset), ExternalErrorReport. */
void WriteImage(CmdBlk *pcb, ImgBlk *ib, int blkno, ImgHeadBlk *ihb, int *pstatus);

/* Lays a fixed bitmap of 8 columns by 80 rows over the first columns and
 * rows of the array (its last rows when dim_2 < 80): every dummy under a
 * set cell becomes d + 0.5 * dd, still a dummy but visible in raw values. */
void mark_float_2d(float *array, long dim_1, long dim_2, float d, float dd);

/* ---- Image loop -----------------------------------------------------------------
 * ImageLoop runs Function once per image pass: an outer loop over file
 * numbers (FFirst .. FLast step FInc of the blocks, for names with a number
 * pattern) and an inner loop over image numbers (First .. Last step Inc);
 * block 1 drives both, the output and the other inputs follow it unless
 * their own options are given (an input whose increment is 0 keeps its
 * image, read once).  The number of passes is the smallest over the blocks
 * whose increment is not 0.  Per pass it opens the files whose names
 * changed, reads the inputs ("Reading image: <file>, Image : <n>" then
 * " done" or " missing"), brings all images to the common orientation when
 * the command option CommonOrientation or block 0's orientation option is
 * given, creates the output image from the first input present, calls
 * Function(pcb, num, ihb, pstatus) with the image numbers of all blocks,
 * and writes the output ("Writing : <file>, Image : <n>") when it is
 * complete: after every pass, or after all passes for an output increment
 * of 0 (Cycles passes summed), or after Add passes with the command option
 * Add.  After reading the inputs of a pass it names the next image of the
 * first input that steps through its images to the data library
 * (oxa_read_ahead), which may read it ahead while the pass goes on.  With
 * allneeded an image number is processed only when every input image
 * exists.  InitFunction and TermFunction may be null.  The first
 * failure ends the loop with its status; output images written before stay
 * written. */
void ImageLoop(CmdBlk *pcb, ImgBlk *ib, VornImageFunction Function,
               VornImageFunction InitFunction, VornImageFunction TermFunction,
               int allneeded, int *pstatus);

/* ---- Settings and record of the image loop ----------------------------------
 * Process-wide, as the loop modes: set before ImageLoop, read during and
 * after it. */

/* The input block whose image every pass needs, the lead input (1 to
 * ImgBlkLen - 1): a pass whose lead image is missing creates no output
 * image and does not call Function, so it writes no image and adds nothing
 * into one under accumulation; the loop counts it (lead_missing).  0, the
 * default, lets a pass run as soon as any input image is present.  A
 * negative value only queries; returns the setting in force. */
int ImageLoopLeadBlock(int blkno);

/* Whether the image loop prints its progress lines ("Reading image: ...",
 * " done", " missing", "Writing : ..." and the empty line after each
 * image): 1, the default, or 0 for a quiet run.  A negative value only
 * queries; returns the setting in force. */
int ImageLoopVerbose(int verbose);

/* What the running (or the last) ImageLoop has done so far. */
struct ImageLoopRecord {
  long passes;         /* image passes done, over all file passes */
  long passes_planned; /* image passes of the file passes begun so far */
  long file_pass;      /* the current file pass, from 1 */
  long file_passes;    /* number of file passes */
  long lead_missing;   /* passes whose lead image was missing */
  long images_written; /* output images completed */
};
const ImageLoopRecord *ImageLoopDone(void);

/* A function called after every image pass with the loop's record, for a
 * progress display; null (the default) for none. */
void ImageLoopObserver(void (*observer)(const ImageLoopRecord *));

/* An output file of the last ImageLoop, in the order first opened. */
struct ImageLoopOutput {
  char name[IO_len];     /* full name */
  char shown[IO_len];    /* the block's file name, as printed in "Writing : " */
  int created;           /* 1 when the loop created the file */
  int removed;           /* 1 when it was removed, empty (ImageLoopRemoveEmpty) */
  long images;           /* output images completed in it */
  long long size_before; /* its size when the loop first opened it (0 when
                            created or opened to be made new) */
};
/* The number of output files of the last ImageLoop; *outputs (may be null)
 * points at the first of them, valid until the next ImageLoop. */
long ImageLoopOutputs(const ImageLoopOutput **outputs);

/* With remove 1, ImageLoop removes every output file that it created and
 * into which it completed no image when it closes the file (still holding
 * it, so that no other run can have taken it in between), so that a run
 * leaves no empty file of its own making (after a failure, or for an input
 * file that was missing); a file that existed before the run, or that the
 * run could not open, is never touched.  0 (the default) keeps them; -1
 * only asks.  Returns the setting now in force. */
int ImageLoopRemoveEmpty(int remove);

/* 1 while no pass has been added into image blkno. */
int ImageIsNew(int blkno, ImgHeadBlk *ihb);
/* 1 when image blkno has its block's first image number (in multi-to-single
 * mode the output also its first file number). */
int ImageIsFirst(CmdBlk *pcb, int blkno, ImgHeadBlk *ihb);
/* 1 when image blkno has its block's last image number or the block's
 * increment is 0 (in multi-to-single mode the output also its last file
 * number unless the file increment is 0). */
int ImageIsLast(CmdBlk *pcb, int blkno, ImgHeadBlk *ihb);
/* The write decision for the output (blkno 0) after image pass loop of
 * loopmax in file pass floop of floopmax; 0 for any other block. */
int image_to_write(CmdBlk *pcb, ImgBlk *ib, int blkno, ImgHeadBlk *ihb, long floop,
                   long floopmax, long loop, long loopmax);
/* The modes of the running loop: single-to-multi (no input name with a
 * number pattern, the output name with one: one output file per input
 * image) and multi-to-single (an input name with a pattern, the output name
 * without: all files into one output file). */
int Single2Multi(void);
int Multi2Single(void);

/* ---- Geometry on orientation changes ------------------------------------------ */

/* The geometry of a header block as a detector-geometry record of sx.h
 * (initialised with sx_new; dimensions always set, raster region unset)
 * and back (dimensions only where set).  Status Failed for a null
 * argument. */
void vorn_header2params(const ImgHeadBlk *pihb, SXParams *params, int *pstatus);
void vorn_params2header(ImgHeadBlk *pihb, const SXParams *params, int *pstatus);

/* Brings every present image of ihb[0 .. ImgBlkLen - 1] with its arrays and
 * geometry to raster orientation ori (0 keeps each image's own).  Status
 * Failed with the geometry library's error text as message; images before
 * the failing one stay transformed. */
void vorn_tf_all_images(CmdBlk *pcb, ImgBlk *ib, ImgHeadBlk *ihb, long ori, int *pstatus);

/* ---- Version and error texts --------------------------------------------- */

/* The module's version line with the framework's data version (SDV) and the
 * data library's format version (GDV).  The text lives in a buffer of the
 * module and is rebuilt on each call. */
const char *VornImageVersion(void);

/* Newly allocated text of an error value of the data library (release with
 * free), or null when memory runs out; the report function of this module
 * for SetVornErrorExternal. */
char *ReportVornImageError(int ExternalError);

VORNPACK_END_DECLS

#endif /* VORNPACK_VORNIMAGE_H */
