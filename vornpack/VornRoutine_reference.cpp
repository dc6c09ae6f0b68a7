/*
 * VornRoutine_reference.cpp: reference systems and coordinate ranges: the
 * offset and pixel size of every image in the chosen system, the output
 * header brought in line with the input's pixel size, and the output pixels
 * to compute with the input interval that each of them covers.
 * SPDX-License-Identifier: MIT
 */
#include "vornpack/VornRoutine.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "vornpack/VornError.h"
#include "vornpack/VornOption.h"
#include "vornpack/VornRoutine_int.h"
#include "vornpack/reference.h"

namespace {

using vornroutine::kMinPixelSize;
using vornroutine::kModuleName;
using vornroutine::usable_map;

/* Exit code of a programming error (a coordinate or mode that does not
 * exist). */
constexpr int kProgrammingErrorExit = -1;

/* The header value a system takes its pixel size from. */
enum PixelBase { kUnitSize, kBinSize, kPixelSize };

/* How every reference system builds its offset and pixel size; the header
 * values it needs follow from the same record. */
struct RefSystem {
  long rsys;
  bool offset;     /* Off = Offset + 0.5, else 0.5 */
  bool centred;    /* Off -= Center */
  PixelBase base;  /* Ps = 1, BinSiz or PixSiz */
  bool distance;   /* Ps /= SampleDistance */
  bool wavelength; /* Ps *= WAVENUMBER(WaveLength) */
};

// GetReferenceC and missing_values both work from these rows, so the values a system uses and the
// values it demands stay in step. IO_Vorn, for example, gives Off = Offset - Center + 0.5 and Ps =
// PixSiz / SampleDistance * WAVENUMBER(WaveLength).
const RefSystem kRefSystems[] = {
    {IO_Array, false, false, kUnitSize, false, false},
    {IO_Image, true, false, kUnitSize, false, false},
    {IO_Center, true, true, kUnitSize, false, false},
    {IO_Region, true, false, kBinSize, false, false},
    {IO_Real, true, false, kPixelSize, false, false},
    {IO_Normal, true, true, kPixelSize, false, false},
    {IO_Tangens, true, true, kPixelSize, true, false},
    {IO_Vorn, true, true, kPixelSize, true, true},
};

const RefSystem *ref_system(long rsys) {
  for (const RefSystem &s : kRefSystems)
    if (s.rsys == rsys) return &s;
  return nullptr;
}

/* True when a header value the system needs is not set.  The region system
 * falls back on the bin size 1 and needs no flag for it. */
bool missing_values(const RefSystem &s, const ImgHeadBlk &h, int c) {
  // c indexes the header arrays directly, so the caller has to check the coordinate first, as
  // GetReferenceC does.
  return (s.offset && !h.Offset[c].I) || (s.centred && !h.Center[c].I) ||
         (s.base == kPixelSize && !h.PixSiz[c].I) ||
         (s.distance && !h.SampleDistance.I) || (s.wavelength && !h.WaveLength.I);
}

bool valid_coordinate(int coordinate) {
  return coordinate == 1 || coordinate == 2;
}

// Ends the program. map_of uses it because the range and rectangle routines have no status
// argument; the routines with pstatus report Failed instead.
[[noreturn]] void undefined_coordinate(const char *which, int coordinate,
                                       const char *routine) {
  std::fprintf(stderr, "ERROR: Undefined %s coordinate %d in %s\n", which, coordinate,
               routine);
  std::exit(kProgrammingErrorExit);
}

bool test_on(const CmdBlk *pcb) {
  return pcb && pcb->TestBit;
}

/* The offset and pixel-size arrays of one coordinate. */
struct Map {
  const double *Off;
  const double *Ps;
};

Map map_of(int coordinate, const char *which, const char *routine, const double Off_1[],
           const double Ps_1[], const double Off_2[], const double Ps_2[]) {
  // The arrays returned are indexed by image number, the coordinate having been settled here.
  if (!valid_coordinate(coordinate)) undefined_coordinate(which, coordinate, routine);
  return coordinate == 1 ? Map{Off_1, Ps_1} : Map{Off_2, Ps_2};
}

/* World interval of the outer pixel borders of image i, lower end first. */
void image_interval(const ImgHeadBlk ihb[], int i, int coordinate, const Map &m,
                    double *lo, double *hi) {
  double d = static_cast<double>(ihb[i].Dim[coordinate]);
  double a = WORLD(LOWERBORDER, m.Off[i], m.Ps[i]);
  // With a negative pixel size the upper pixel border has the lower world coordinate, hence the
  // sorting of a and b.
  double b = WORLD(d + LOWERBORDER, m.Off[i], m.Ps[i]);
  *lo = std::min(a, b);
  *hi = std::max(a, b);
}

/* The small (intersection) or large (union) rectangle of the images. */
void rectangle(const char *routine, const ImgHeadBlk ihb[], int OutCoordinate,
               int InCoordinate, int OutImage, int MinImage, int MaxImage,
               const double Off_1[], const double Ps_1[], const double Off_2[],
               const double Ps_2[], bool large, double *W1, double *W3) {
  Map in = map_of(InCoordinate, "input", routine, Off_1, Ps_1, Off_2, Ps_2);
  int first = std::max(MinImage, 0);
  // The output image, if there is one, supplies the starting interval through its own coordinate;
  // otherwise the first image does. A negative MinImage counts as 0.
  if (OutImage >= 0) {
    Map out = map_of(OutCoordinate, "output", routine, Off_1, Ps_1, Off_2, Ps_2);
    image_interval(ihb, OutImage, OutCoordinate, out, W1, W3);
  } else {
    image_interval(ihb, first, InCoordinate, in, W1, W3);
  }
  // The intervals [0,10] and [5,20] give [5,10] as intersection and [0,20] as union. Images
  // without a common part, such as [0,4] and [6,9], leave an intersection with W1 = 6 above W3 =
  // 4, which the caller has to test for.
  for (int i = first; i <= MaxImage; ++i) {
    if (i == OutImage || ihb[i].DoNotScale) continue;
    double lo, hi;
    image_interval(ihb, i, InCoordinate, in, &lo, &hi);
    *W1 = large ? std::min(*W1, lo) : std::max(*W1, lo);
    *W3 = large ? std::max(*W3, hi) : std::min(*W3, hi);
  }
}

/* A user's border counts when its flag is set and it is a number. */
double user_border(int given, double border, double fallback) {
  // NaN must not get through: it would spoil the comparisons of the range. The fallback is the
  // border of the rectangle found from the images.
  return given && !std::isnan(border) ? border : fallback;
}

void print_user_limits(int W1InI, double W1In, int W3InI, double W3In) {
  std::printf("W1In = ");
  if (W1InI)
    std::printf("%g, ", W1In);
  else
    std::printf("(none), ");
  std::printf("W3In = ");
  if (W3InI)
    std::printf("%g ", W3In);
  else
    std::printf("(none) ");
  std::printf("\n");
}

} // namespace

/* ---- Reference systems ------------------------------------------------------- */

void GetReferenceC(long RSys, const ImgHeadBlk ihb[], int coordinate, int blockno,
                   double *Off, double *Ps, int *pstatus) {
  static const char routine[] = "GetReferenceC";
  *pstatus = Success;
  // The system and the coordinate are checked before the header is read. Off and Ps are written
  // just on success, so after an error the caller's values are the old ones.
  const RefSystem *sys = ref_system(RSys);
  if (!sys) {
    std::fprintf(stderr, "%s : Unknown reference system %ld\n", routine, RSys);
    *pstatus = Failed;
    return;
  }
  if (!valid_coordinate(coordinate)) {
    std::fprintf(stderr, "ERROR: Undefined coordinate %d in %s\n", coordinate, routine);
    *pstatus = Failed;
    return;
  }
  const ImgHeadBlk &h = ihb[blockno];
  const int c = coordinate;
  if (missing_values(*sys, h, c)) {
    std::fprintf(stderr, "%s : Missing parameters for the chosen reference system (%s)\n",
                 routine, reftostr(RSys));
    *pstatus = Failed;
    return;
  }

  double off = 0.0;
  if (sys->offset) off = h.Offset[c].V;
  if (sys->centred) off -= h.Center[c].V;
  // With ARRAYSTART at 0.5, an offset of 10 and a center of 100 give -89.5, so pixel 89 lies half
  // a pixel below the center.
  off += ARRAYSTART;

  double ps = 1.0;
  if (sys->base == kBinSize) ps = h.BinSiz[c].V;
  if (sys->base == kPixelSize) ps = h.PixSiz[c].V;
  // The division comes without a test for zero, because usable_map below rejects the infinite or
  // NaN result. A pixel size of 1e-4 at distance 2 gives 5e-5.
  if (sys->distance) ps /= h.SampleDistance.V;
  if (sys->wavelength) ps *= WAVENUMBER(h.WaveLength.V);

  /* A zero pixel size, distance or wavelength would give NaN coordinates
   * downstream, and NaN survives every clamp of the ranges. */
  if (!usable_map(off, ps)) {
    char message[160];
    std::snprintf(message, sizeof message,
                  "%s: block %d, coordinate %d: offset %g, pixel size %g", reftostr(RSys),
                  blockno, coordinate, off, ps);
    SetVornErrorMessage(message);
    *pstatus = DivByZero;
    return;
  }
  *Off = off;
  *Ps = ps;
}

// Takes both offsets before both pixel sizes, unlike the rectangle routines, which pair Off_1 with
// Ps_1. When coordinate 1 fails, coordinate 2 is not computed. The shift of the output image is
// not applied here but in GetReferenceParametersC.
void GetReference(long RSys, int blockno, const ImgHeadBlk ihb[], double *Off_1,
                  double *Off_2, double *Ps_1, double *Ps_2, int *pstatus) {
  GetReferenceC(RSys, ihb, 1, blockno, Off_1, Ps_1, pstatus);
  if (*pstatus != Success) return;
  GetReferenceC(RSys, ihb, 2, blockno, Off_2, Ps_2, pstatus);
}

// Fills Off and Ps for the images from MinImage to MaxImage. The arrays are indexed by image
// number and need MaxImage + 1 elements; entries outside the range are not written. The rectangle,
// update and range routines read these arrays, so this has to run before them.
void GetReferenceParametersC(long RSys, const CmdBlk *pcb, const ImgHeadBlk ihb[],
                             int coordinate, int MinImage, int MaxImage, double Off[],
                             double Ps[], int *pstatus) {
  static const char routine[] = "GetReferenceParametersC";
  *pstatus = Success;
  if (test_on(pcb)) std::printf("%s : %s\n", routine, reftostr(RSys));
  // Called ahead of the loop, so that a message set by GetReferenceC comes after this entry in the
  // error block.
  SetVornError(kModuleName, routine, nullptr);

  const int first = std::max(MinImage, 0);
  for (int b = first; b <= MaxImage; ++b) {
    GetReferenceC(RSys, ihb, coordinate, b, &Off[b], &Ps[b], pstatus);
    // The first unusable image ends the loop; the entries of the images before it are already
    // filled.
    if (*pstatus != Success) return;
  }

  /* Shifting the output by s pixels lowers its offset by s: output pixel
   * i + s then lies where pixel i lay before. */
  if (first == 0 && MaxImage >= 0 && ihb[0].Shift[coordinate].I) {
    // A shift of 3 turns an offset of 0.5 into -2.5, and pixel 3 then has the world coordinate 0.5
    // that pixel 0 had. Image 0 is the output, and it is shifted just when the range starts with
    // it.
    Off[0] -= ihb[0].Shift[coordinate].V;
    // GetReferenceC checked the offset before the shift, so the shifted one needs a test of its
    // own.
    if (!usable_map(Off[0], Ps[0])) {
      char message[80];
      std::snprintf(message, sizeof message, "output shift %g along coordinate %d",
                    static_cast<double>(ihb[0].Shift[coordinate].V), coordinate);
      SetVornErrorMessage(message);
      *pstatus = DivByZero;
      return;
    }
  }

  if (test_on(pcb))
    for (int b = first; b <= MaxImage; ++b)
      std::printf("Off_%u[%d] = % g, Ps_%u[%d] = % g\n",
                  static_cast<unsigned>(coordinate), b, Off[b],
                  static_cast<unsigned>(coordinate), b, Ps[b]);
}

void GetReferenceParameters(const CmdBlk *pcb, const ImgHeadBlk ihb[], int MinImage,
                            int MaxImage, double Off_1[], double Off_2[], double Ps_1[],
                            double Ps_2[], int *pstatus) {
  // pcb must not be null here, since the reference system is read from it; a null pcb merely turns
  // off the test output in GetReferenceParametersC.
  GetReferenceParametersC(pcb->RSys.V, pcb, ihb, 1, MinImage, MaxImage, Off_1, Ps_1,
                          pstatus);
  if (*pstatus != Success) return;
  GetReferenceParametersC(pcb->RSys.V, pcb, ihb, 2, MinImage, MaxImage, Off_2, Ps_2,
                          pstatus);
}

/* ---- Rectangles ---------------------------------------------------------------- */

void GetSmallRectangle(const CmdBlk *pcb, const ImgHeadBlk ihb[], int OutCoordinate,
                       int InCoordinate, int OutImage, int MinImage, int MaxImage,
                       const double Off_1[], const double Ps_1[], const double Off_2[],
                       const double Ps_2[], double *W1, double *W3) {
  (void)pcb;
  // false selects the intersection. On return W1 > W3 means that the images have no common part.
  rectangle("GetSmallRectangle", ihb, OutCoordinate, InCoordinate, OutImage, MinImage,
            MaxImage, Off_1, Ps_1, Off_2, Ps_2, false, W1, W3);
}

void GetLargeRectangle(const CmdBlk *pcb, const ImgHeadBlk ihb[], int OutCoordinate,
                       int InCoordinate, int OutImage, int MinImage, int MaxImage,
                       const double Off_1[], const double Ps_1[], const double Off_2[],
                       const double Ps_2[], double *W1, double *W3) {
  (void)pcb;
  // true selects the union, which also spans gaps: [0,4] and [6,9] give [0,9].
  rectangle("GetLargeRectangle", ihb, OutCoordinate, InCoordinate, OutImage, MinImage,
            MaxImage, Off_1, Ps_1, Off_2, Ps_2, true, W1, W3);
}

/* ---- Output header --------------------------------------------------------------- */

void UpdateLinearParameters(const CmdBlk *pcb, ImgHeadBlk ihb[], int OutCoordinate,
                            int InCoordinate, int OutImage, int MinImage, int MaxImage,
                            const double Off_1[], const double Off_2[],
                            const double Ps_1[], const double Ps_2[], int *pstatus) {
  static const char routine[] = "UpdateLinearParameters";
  (void)Off_1;
  (void)Off_2;
  *pstatus = Success;
  if (test_on(pcb))
    std::printf("%s : (OutCoordinate %d, InCoordinate %d)\n", routine, OutCoordinate,
                InCoordinate);
  SetVornError(kModuleName, routine, nullptr);
  // Without an output image, without an input image, or with both the same there is nothing to
  // adapt, and the status stays Success.
  if (OutImage < 0 || MinImage < 0 || MaxImage < MinImage || OutImage == MinImage) return;

  if (!valid_coordinate(OutCoordinate) || !valid_coordinate(InCoordinate)) {
    const bool out_bad = !valid_coordinate(OutCoordinate);
    std::fprintf(stderr, "ERROR: Undefined %s coordinate %d in %s\n",
                 out_bad ? "output" : "input", out_bad ? OutCoordinate : InCoordinate,
                 routine);
    *pstatus = Failed;
    return;
  }

  const double *Ps = InCoordinate == 1 ? Ps_1 : Ps_2;
  // Tested before the division; the negated form catches NaN as well as zero.
  if (!(std::fabs(Ps[MinImage]) >= kMinPixelSize)) {
    *pstatus = DivByZero;
    return;
  }
  /* output pixel size over input pixel size in the reference system */
  const double Bin = Ps[OutImage] / Ps[MinImage];
  if (!std::isfinite(Bin)) {
    *pstatus = DivByZero;
    return;
  }

  ImgHeadBlk &out = ihb[OutImage];
  const int c = OutCoordinate;
  const long rsys = pcb->RSys.V;
  // In the region system the ratio comes from the bin sizes, so the pixel size is the value to
  // follow it; in the other systems the bin size follows.
  const bool region = rsys == IO_Region, real = rsys == IO_Real;
  /* values the user gave (flag -1) stay as they are */
  IO_float &size = region ? out.PixSiz[c] : out.BinSiz[c];
  // A flag of 0 also leads to scaling; just a negative one protects the value.
  const bool scale = size.I >= 0;
  // The center is counted in output pixels, so it shrinks as the pixels grow. In the region system
  // with bin sizes 4 for the output and 2 for the input, Bin is 2: a pixel size of 0.1 becomes 0.2
  // and a center of 100 becomes 50.
  const bool centre = (region || real) && out.Center[c].I >= 0;
  if (centre && !(std::fabs(Bin) >= kMinPixelSize)) {
    *pstatus = DivByZero;
    return;
  }
  // Both results are computed and checked before either is stored, so an error leaves the header
  // of this coordinate unchanged. The 0.0 for a value that is not updated passes the check.
  const double new_size = scale ? size.V * Bin : 0.0;
  const double new_centre = centre ? out.Center[c].V / Bin : 0.0;
  if (!vornroutine::fits_float(new_size) || !vornroutine::fits_float(new_centre)) {
    *pstatus = OutOfRange;
    return;
  }
  // The old value is overwritten while Ps stays the same, so a second call would scale the header
  // again.
  if (scale) size.V = static_cast<float>(new_size);
  if (centre) out.Center[c].V = static_cast<float>(new_centre);
}

void UpdateImageParameters(const CmdBlk *pcb, ImgHeadBlk ihb[], int MinImage,
                           int MaxImage, const double Off_1[], const double Off_2[],
                           const double Ps_1[], const double Ps_2[], int *pstatus) {
  // Image 0 is the output, so a MinImage of 0 changes nothing. If coordinate 2 fails, the changes
  // for coordinate 1 remain in the header.
  UpdateLinearParameters(pcb, ihb, 1, 1, 0, MinImage, MaxImage, Off_1, Off_2, Ps_1, Ps_2,
                         pstatus);
  if (*pstatus != Success) return;
  UpdateLinearParameters(pcb, ihb, 2, 2, 0, MinImage, MaxImage, Off_1, Off_2, Ps_1, Ps_2,
                         pstatus);
}

/* ---- Ranges ------------------------------------------------------------------------ */

void GetLinearRange(const CmdBlk *pcb, const ImgHeadBlk ihb[], int OutCoordinate,
                    int InCoordinate, int OutImage, int MinImage, int MaxImage, int W1InI,
                    double W1In, int W3InI, double W3In, const double Off_1[],
                    const double Ps_1[], const double Off_2[], const double Ps_2[],
                    double f1[], double f3[], double Df[], long *Imin, long *Imax,
                    double *Wmin, double *Wmax, double *DW, int mode) {
  static const char routine[] = "GetLinearRange";
  const bool test = test_on(pcb);
  if (test)
    std::printf("%s : mode=%d (OutCoordinate %d, InCoordinate %d)\n", routine, mode,
                OutCoordinate, InCoordinate);

  const Map in = map_of(InCoordinate, "input", routine, Off_1, Ps_1, Off_2, Ps_2);
  // Stays null without an output image; each use of out below is guarded by OutImage >= 0.
  Map out = {nullptr, nullptr};
  if (OutImage >= 0)
    out = map_of(OutCoordinate, "output", routine, Off_1, Ps_1, Off_2, Ps_2);
  *Imin = 0;
  *Imax = -1;
  *Wmin = *Wmax = *DW = 0.0;
  // Number of output pixels. It stays 1 without an output image.
  long n = 1;

  // Mode 1 takes the intersection of the images, mode 2 their union.
  if (mode != 1 && mode != 2) {
    std::fprintf(stderr, "%s : undefined mode %d\n", routine, mode);
    std::exit(kProgrammingErrorExit);
  }
  double W1, W3;
  rectangle(mode == 1 ? "GetSmallRectangle" : "GetLargeRectangle", ihb, OutCoordinate,
            InCoordinate, OutImage, MinImage, MaxImage, Off_1, Ps_1, Off_2, Ps_2,
            mode == 2, &W1, &W3);
  const double u1 = user_border(W1InI, W1In, W1), u3 = user_border(W3InI, W3In, W3);
  /* Images without a common part, or a user's interval beside it, give no
   * pixel, whatever lies between them. */
  bool disjoint = false;
  if (mode == 1) {
    // The user's borders may come in either order: images over [0,10] with borders 8 and 3 give
    // [3,8].
    W1 = std::max(W1, std::min(u1, u3));
    W3 = std::min(W3, std::max(u1, u3));
    // Recorded now, because the index borders are sorted further down, and a reversed interval
    // would then look like a valid one.
    disjoint = W1 > W3;
  } else {
    // In mode 2 the user's borders can widen the union but not narrow it: [0,10] with 3 and 8
    // stays [0,10], with -2 and 8 it becomes [-2,10].
    W1 = std::min(W1, std::min(u1, u3));
    W3 = std::max(W3, std::max(u1, u3));
  }
  if (test && (W1InI || W3InI)) print_user_limits(W1InI, W1In, W3InI, W3In);

  if (test && pcb->TestBit >= 2) {
    std::printf(" Begin intermediate results\n");
    std::printf("       W1 = %g,      W3 = %g\n", W1, W3);
    if (OutImage >= 0) {
      std::printf("  f1[%3u] = %g, f3[%3u] = %g\n", static_cast<unsigned>(OutImage),
                  INDEX(W1, out.Off[OutImage], out.Ps[OutImage]),
                  static_cast<unsigned>(OutImage),
                  INDEX(W3, out.Off[OutImage], out.Ps[OutImage]));
    }
    std::printf(" End intermediate results\n");
  }

  // An empty range as long as no pixel is found: Imin = 0, Imax = -1 and n = 0.
  double fmin = 0.0, fmax = -1.0;
  if (OutImage >= 0) {
    const double off = out.Off[OutImage], ps = out.Ps[OutImage];
    const double g1 = INDEX(W1, off, ps), g3 = INDEX(W3, off, ps);
    // A negative pixel size reverses the order of the indices.
    const double lo = std::min(g1, g3), hi = std::max(g1, g3);
    const double dim = static_cast<double>(ihb[OutImage].Dim[OutCoordinate]);
    if (!disjoint && !std::isnan(lo) && !std::isnan(hi)) {
      /* The first and last pixels that [lo, hi] overlaps with positive
       * length: a border exactly between two pixels belongs to the upper
       * one at the lower end and to the lower one at the upper end. */
      fmin = std::floor(lo - LOWERBORDER);
      // With a LOWERBORDER of -0.5, the borders 1.5 and 4.5 give fmin = floor(2) = 2 and fmax =
      // ceil(4) = 4, so pixels 2 to 4. Moving the lower border to 1.2 brings in pixel 1 as well.
      fmax = std::ceil(hi + LOWERBORDER);
      if (!(fmin > 0.0)) fmin = 0.0;
      if (!(fmax < dim - 1.0)) fmax = dim - 1.0;
      /* a range beside the output: no pixel, and small integers */
      fmin = std::min(fmin, std::max(dim, 0.0));
      // These limits also keep the conversions to long in range. For dim = 10, a range around 20
      // to 30 ends as Imin = 10, Imax = 9, and one around -8 to -5 as Imin = 0, Imax = -1; both
      // give n = 0.
      fmax = std::max(fmax, -1.0);
    }
    f1[OutImage] = fmin + LOWERBORDER;
    f3[OutImage] = fmax - LOWERBORDER;
    // W1 and W3 now become the outer borders of the whole output pixels. The input intervals below
    // are taken from them, so that input and output cover the same world range. With a negative
    // pixel size W1 is above W3 and DW is negative.
    W1 = WORLD(f1[OutImage], off, ps);
    W3 = WORLD(f3[OutImage], off, ps);
    *Imin = static_cast<long>(fmin);
    *Imax = static_cast<long>(fmax);
    *Wmin = WORLD(fmin, off, ps);
    *Wmax = WORLD(fmax, off, ps);
    n = *Imax - *Imin + 1;
    *DW = W3 - W1;
    Df[OutImage] = f3[OutImage] - f1[OutImage];
    // For n = 1 the full length already is the step, and for n = 0 the test avoids a division by
    // zero.
    if (n > 1) {
      *DW /= static_cast<double>(n);
      Df[OutImage] /= static_cast<double>(n);
    }
  }

  const int first = std::max(MinImage, 0);
  // Images that are skipped keep whatever f1, f3 and Df held before, so a caller must not read
  // their entries as results.
  for (int i = first; i <= MaxImage; ++i) {
    if (i == OutImage || ihb[i].DoNotScale) continue;
    // The result is not sorted or limited to the input image: it may reach beyond its borders, and
    // f1 exceeds f3 when input and output pixel sizes differ in sign.
    f1[i] = INDEX(W1, in.Off[i], in.Ps[i]);
    f3[i] = INDEX(W3, in.Off[i], in.Ps[i]);
    if (OutImage >= 0) {
      // Df is the number of input pixels per output pixel. Output pixels of size 2 over input
      // pixels of size 1 give Df = 2; without an output image Df is not set.
      Df[i] = f3[i] - f1[i];
      if (n > 1) Df[i] /= static_cast<double>(n);
    }
  }

  if (!test) return;
  if (OutImage >= 0) {
    const unsigned o = static_cast<unsigned>(OutImage);
    std::printf(" Output image\n");
    std::printf("         W1 = %g,      W3 = %g\n", W1, W3);
    std::printf("    f1[%3u] = %g, f3[%3u] = %g, Df[%3u] = %g\n", o, f1[OutImage], o,
                f3[OutImage], o, Df[OutImage]);
    std::printf("  fmin      = %g, fmax    = %g\n", fmin, fmax);
    std::printf("  Imin      = %ld, Imax    = %ld\n", *Imin, *Imax);
    std::printf("       Wmin = %g,    Wmax = %g ,   DW = %g\n", *Wmin, *Wmax, *DW);
  }
  std::printf(" Input images\n");
  std::printf("         W1 = %g,      W3 = %g\n", W1, W3);
  for (int i = first; i <= MaxImage; ++i) {
    if (i == OutImage || ihb[i].DoNotScale) continue;
    const unsigned u = static_cast<unsigned>(i);
    if (OutImage >= 0)
      std::printf("    f1[%3u] = %g, f3[%3u] = %g, Df[%3u] = %g\n", u, f1[i], u, f3[i], u,
                  Df[i]);
    else
      std::printf("    f1[%3u] = %g, f3[%3u] = %g\n", u, f1[i], u, f3[i]);
  }
}

void GetImageRange(const CmdBlk *pcb, const ImgHeadBlk ihb[], int MinImage, int MaxImage,
                   const double Off_1[], const double Off_2[], const double Ps_1[],
                   const double Ps_2[], double f1_1[], double f3_1[], double Df_1[],
                   double f1_2[], double f3_2[], double Df_2[], long *Imin_1,
                   long *Imax_1, long *Imin_2, long *Imax_2, double *Wmin_1,
                   double *Wmax_1, double *DW_1, double *Wmin_2, double *Wmax_2,
                   double *DW_2, int mode) {
  // Treats image 0 as the output and passes no user borders. The offsets and pixel sizes arrive as
  // Off_1, Off_2, Ps_1, Ps_2 but go on as Off_1, Ps_1, Off_2, Ps_2; all have the same type, so a
  // mix-up would compile. There is no status: an empty range shows as Imax below Imin and has to
  // be tested for each coordinate.
  GetLinearRange(pcb, ihb, 1, 1, 0, MinImage, MaxImage, 0, 0.0, 0, 0.0, Off_1, Ps_1,
                 Off_2, Ps_2, f1_1, f3_1, Df_1, Imin_1, Imax_1, Wmin_1, Wmax_1, DW_1,
                 mode);
  GetLinearRange(pcb, ihb, 2, 2, 0, MinImage, MaxImage, 0, 0.0, 0, 0.0, Off_1, Ps_1,
                 Off_2, Ps_2, f1_2, f3_2, Df_2, Imin_2, Imax_2, Wmin_2, Wmax_2, DW_2,
                 mode);
}
