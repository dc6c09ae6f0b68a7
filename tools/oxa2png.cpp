/*
 * oxa2png.cpp: renders one image of an OXA data file or BSL data set as an
 * 8-bit RGB PNG for a quick look, as the detector saw it.
 * SPDX-License-Identifier: MIT
 */
#include "tools/colormap.h"
#include "tools/toolcli.h"
#include "tools/tooloutput.h"

#include "oxapack/ipol.h"
#include "oxapack/oxaio.h"
#include "oxapack/raster.h"
#include "vornpack/VornError.h"

#include <png.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

const char *const kTool = "oxa2png";
const char *const kVersion = "oxa2png V1.00";
// Used by the help text and by the message for a wrong number of arguments.
const char *const kSynopsis = "oxa2png [options] FILE IMAGE OUT.png";
const char *const kAbout =
    "Renders image IMAGE of an OXA data file or BSL data set as an 8-bit PNG:\n"
    "the image reordered to raster orientation 1, valid pixels through a colour\n"
    "map between two limits, dummy pixels in magenta.";

enum OptionId {
  OptChain,
  OptScale,
  OptMin,
  OptMax,
  OptPercentiles,
  OptMap,
  OptFirstRow,
  OptOrientation,
  OptByteOrder,
  OptForce,
  OptHelp,
  OptVersion
};

const toolcli::Option kOptions[] = {
    {OptChain, 'c', "chain", "N", "chain of the image: 1 data, -1 errors (1)"},
    {OptScale, 's', "scale", "lin|log", "linear or logarithmic scale (lin)"},
    {OptMin, 0, "min", "VALUE", "value of the first colour (a percentile)"},
    {OptMax, 0, "max", "VALUE", "value of the last colour (a percentile)"},
    {OptPercentiles, 'p', "percentiles", "LOW,HIGH",
     "percentiles of the valid pixels that give the limits not set (1,99.5)"},
    {OptMap, 'm', "map", "colour|grey", "colour map (colour)"},
    {OptFirstRow, 'r', "first-row", "bottom|top",
     "where the image's first row goes (bottom)"},
    {OptOrientation, 'o', "orientation", "N",
     "raster orientation of the stored image (the RasterOrientation key, else 1)"},
    {OptByteOrder, 'b', "bsl-byte-order", "N",
     "byte order of BSL data: 1 low, 2 high byte first (default: the one the data "
     "show, else 2)"},
    {OptForce, 'f', "force", nullptr,
     "replace an OUT that exists and is no PNG picture (never an input)"},
    {OptHelp, 'h', "help", nullptr, "print this help and exit"},
    {OptVersion, 0, "version", nullptr, "print the version and exit"},
};
const size_t kOptionCount = sizeof kOptions / sizeof kOptions[0];

/* Dummy pixels: a colour that neither the colour map nor grey uses. */
const unsigned char kDummyColour[3] = {255, 0, 255};
// level() returns 0 to kLevels - 1, which indexes kColourMap directly, so the map needs at least
// this many colours.
const int kLevels = 256;

const double kDefaultLowPercentile = 1.0;
const double kDefaultHighPercentile = 99.5;

/* Orientation numbers of 2-D images; 9 to 16 only reverse the beam axis
 * and arrange the pixels as 1 to 8. */
const long kPlaneOrientations = 8;
const long kOrientations = 16;

struct Settings {
  long chain = 1;
  bool log = false;
  bool min_set = false, max_set = false;
  double min = 0, max = 0;
  double low_percentile = kDefaultLowPercentile, high_percentile = kDefaultHighPercentile;
  bool grey = false;
  bool first_row_top = false;
  bool orientation_set = false;
  long orientation = 1;
  long bsl_byte_order = 0; /* -b: 1 or 2; 0 lets the data decide */
  bool force = false;
  std::string file, out;
  long image = 0;
};

/* A float image in orientation 1: dim_1 pixels per row, dim_2 rows. */
struct Image {
  // Pixel (i1, i2), counted from 0, is data[i1 + i2 * dim_1]; sizes and data have to change
  // together.
  long dim_1 = 0, dim_2 = 0;
  std::vector<float> data;
  float dummy = 0, ddummy = 0;
  long orientation = 1;
};

std::string describe(const Settings &s) {
  return s.file + ", image " + std::to_string(s.image) + ", chain " +
         std::to_string(s.chain);
}

/* Reads a number header key; a missing key leaves *value unchanged.
 * Returns the data library's error value (0 also for a missing key). */
template <typename T, typename Reader>
int read_key(Reader reader, int stream, const Settings &s, const char *key, T *value,
             bool *found) {
  int err = 0, status = 0;
  // The reader fills this local copy, so a failed read cannot disturb the default held in *value.
  T v{};
  int got = reader(stream, s.image, s.chain, key, &v, &err, &status);
  *found = got && status == 0;
  if (*found) *value = v;
  // The missing key is singled out by its error value, so callers can go on with their default.
  if (!got && err == CouldNotFindSymbol) return 0;
  return status == 0 ? 0 : err;
}

/* Reads the image and its dummy and orientation keys.  Returns the status
 * (a report printed on failure). */
int read_image(const Settings &s, Image *img) {
  int err = 0, status = 0;
  int stream = oxa_open_data_file(s.file.c_str(), "read", &err, &status);
  if (status != 0 || stream < 0)
    return toolcli::report_data(kTool, "oxa_open_data_file", s.file, err);

  int result = Success;
  long dims[3] = {2, 0, 0};
  long *pdim = dims;
  void *data = nullptr;
  size_t capacity = 0;
  oxa_read_data(stream, s.image, s.chain, &pdim, &capacity, &data, MFloat, &err, &status);
  if (status != 0) {
    result = toolcli::report_data(kTool, "oxa_read_data", describe(s), err);
  } else if (dims[1] < 1 || dims[2] < 1 || !data ||
             static_cast<unsigned long>(dims[1]) >
                 capacity / sizeof(float) / static_cast<unsigned long>(dims[2])) {
    result = toolcli::report(kTool, "oxa_read_data",
                             describe(s) + ": image has no pixels", SizeMismatch);
  } else {
    img->dim_1 = dims[1];
    img->dim_2 = dims[2];
    const float *f = static_cast<const float *>(data);
    img->data.assign(f, f + static_cast<size_t>(dims[1]) * static_cast<size_t>(dims[2]));

    bool found = false;
    err = read_key(oxa_read_header_float, stream, s, "Dummy", &img->dummy, &found);
    if (!err) {
      img->ddummy = DDSET(img->dummy);
      err = read_key(oxa_read_header_float, stream, s, "DDummy", &img->ddummy, &found);
    }
    img->orientation = s.orientation;
    if (!err && !s.orientation_set)
      err = read_key(oxa_read_header_long, stream, s, "RasterOrientation",
                     &img->orientation, &found);
    if (err) result = toolcli::report_data(kTool, "oxa_read_header", describe(s), err);
  }
  std::free(data); /* the array the read handed out, if any */
  oxa_close_data_file(stream, &err, &status);
  return result;
}

/* Reorders the image from its raster orientation into orientation 1. */
int normalise(const Settings &s, Image *img) {
  // The number may come from the option or from the header; both are range-checked only here.
  long ori = img->orientation;
  if (ori == 0 || ori < -kOrientations || ori > kOrientations)
    return toolcli::report(kTool, "raster_normalization",
                           describe(s) + ": raster orientation " + std::to_string(ori),
                           InvalidOrientation);
  // The sign has to go before the reduction by 8, which looks only at numbers above 8. Example: 13
  // becomes 5, which swaps the axes.
  if (ori < 0) ori = raster_inversion(-ori);
  if (ori > kPlaneOrientations) ori -= kPlaneOrientations;
  if (ori == 1) return Success;
  /* orientations 5 to 8 swap the axes: the normal array is dim_2 x dim_1 */
  bool swapped = ori > 4;
  // These are the sizes after reordering: a stored image of 100 x 50 in orientation 5 becomes 50 x
  // 100.
  long normal[3] = {2, swapped ? img->dim_2 : img->dim_1,
                    swapped ? img->dim_1 : img->dim_2};
  std::vector<float> out(img->data.size());
  int err = 0;
  if (raster_normalization(out.data(), img->data.data(), normal, ori, sizeof(float),
                           &err) != 0)
    return toolcli::report(kTool, "raster_normalization",
                           describe(s) + ": cannot reorder the image", Failed);
  // Pixels and sizes are replaced only after success, so they match each other on the failure path
  // too.
  img->data.swap(out);
  img->dim_1 = normal[1];
  img->dim_2 = normal[2];
  return Success;
}

// NaN and infinities count as dummies. find_limits() and render() share this test, so a pixel
// drawn as a dummy never influences the limits.
bool is_valid(const Image &img, float v) {
  return std::isfinite(v) && !DUMMY(v, img.dummy, img.ddummy);
}

/* Value at percentile p (0 to 100) of values, which it reorders. */
double percentile(std::vector<float> &values, double p) {
  // Nearest rank without interpolation: of 201 values, percentile 99.5 is element 199 in sorted
  // order, counted from 0. values must not be empty, since size() - 1 would wrap around.
  size_t k = static_cast<size_t>(
      std::llround(p / 100.0 * static_cast<double>(values.size() - 1)));
  // Puts the k-th smallest value in its place without a full sort. The reordering does not affect
  // a second call, which needs the same values in whatever order.
  std::nth_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(k),
                   values.end());
  return values[k];
}

/* The limits not given as options, from percentiles of the valid pixels
 * (for a logarithmic scale of the positive ones).  Returns the status. */
int find_limits(const Settings &s, const Image &img, double *lo, double *hi) {
  *lo = s.min;
  *hi = s.max;
  // The pixels are gathered only if at least one limit is missing; a limit given as an option is
  // kept as it is.
  if (!s.min_set || !s.max_set) {
    std::vector<float> values;
    values.reserve(img.data.size());
    for (float v : img.data)
      if (is_valid(img, v) && (!s.log || v > 0)) values.push_back(v);
    // With no values percentile() cannot be called. The stand-by limits 0 to 1, or 1 to 10 for a
    // logarithmic scale, keep the rest of the run working.
    if (values.empty()) {
      /* nothing to scale: every pixel is a dummy or out of the scale */
      if (!s.min_set) *lo = s.log ? 1 : 0;
      if (!s.max_set) *hi = s.log ? 10 : 1;
    } else {
      if (!s.min_set) *lo = percentile(values, s.low_percentile);
      if (!s.max_set) *hi = percentile(values, s.high_percentile);
    }
  }
  // Percentile limits are positive on a logarithmic scale because only positive pixels were
  // gathered, so this catches limits given as options, such as --min 0.
  if (s.log && (*lo <= 0 || *hi <= 0))
    return toolcli::report(kTool, "limits", "the logarithmic scale needs positive limits",
                           OutOfRange);
  return Success;
}

/* Colour index 0 .. 255 of a valid value between the limits. */
int level(const Settings &s, double lo, double hi, float v) {
  // t is the position between the limits, 0 to 1. Linear from 0 to 200, the value 50 gives 0.25
  // and colour 64; logarithmic from 1 to 100, the value 10 gives 0.5 and colour 128.
  double t;
  if (s.log) {
    // Such a pixel is valid but has no logarithm, so it takes the first colour.
    if (v <= 0) return 0;
    double a = std::log10(lo), b = std::log10(hi), x = std::log10(static_cast<double>(v));
    t = b > a ? (x - a) / (b - a) : (x > a ? 1 : 0);
  } else {
    // The limits can coincide or cross, for instance when --min lies above the upper percentile.
    // The scale then becomes a threshold at lo, which avoids a division by zero.
    t = hi > lo ? (v - lo) / (hi - lo) : (v > lo ? 1 : 0);
  }
  // Values beyond the limits take the end colours, and the index stays inside the colour map.
  t = std::min(1.0, std::max(0.0, t));
  return static_cast<int>(std::lround(t * (kLevels - 1)));
}

/* RGB rows of the picture, the top row first. */
std::vector<unsigned char> render(const Settings &s, const Image &img, double lo,
                                  double hi, long *dummies) {
  size_t w = static_cast<size_t>(img.dim_1), h = static_cast<size_t>(img.dim_2);
  std::vector<unsigned char> rgb(w * h * 3);
  *dummies = 0;
  for (size_t r = 0; r < h; ++r) {
    // PNG rows run from the top down, so with the first row at the bottom the rows are taken in
    // reverse: of 4 rows, picture row 0 shows image row 3.
    size_t i2 = s.first_row_top ? r : h - 1 - r;
    for (size_t i1 = 0; i1 < w; ++i1) {
      float v = img.data[i1 + i2 * w];
      const unsigned char *c;
      // Declared outside the branches because c may point to it until the memcpy below.
      unsigned char grey[3];
      if (!is_valid(img, v)) {
        c = kDummyColour;
        ++*dummies;
      } else {
        int k = level(s, lo, hi, v);
        if (s.grey) {
          grey[0] = grey[1] = grey[2] = static_cast<unsigned char>(k);
          c = grey;
        } else {
          c = kColourMap[k];
        }
      }
      // Three bytes per pixel without padding between rows, the layout write_png() expects: at
      // width 10, pixel 3 of row 2 starts at byte 69.
      std::memcpy(&rgb[(r * w + i1) * 3], c, 3);
    }
  }
  return rgb;
}

/* Size of the buffer that receives a libpng error message. */
const size_t kPngErrorLen = 256;

/* libpng reports errors through this function, which must not return. */
void png_failure(png_structp png, png_const_charp message) {
  // The error pointer is the buffer that write_png() passed to png_create_write_struct().
  char *buffer = static_cast<char *>(png_get_error_ptr(png));
  std::snprintf(buffer, kPngErrorLen, "%s", message);
  // Continues at the setjmp in write_png(), which then cleans up and returns false.
  png_longjmp(png, 1);
}

/* Writes height rows of width RGB pixels as an 8-bit PNG.  libpng leaves
 * this function by longjmp on errors, so nothing here owns memory that a
 * destructor would have to release.  False with the message in
 * error[kPngErrorLen]. */
bool write_png(FILE *out, const unsigned char *rgb, png_uint_32 width, png_uint_32 height,
               char *error) {
  png_structp png =
      png_create_write_struct(PNG_LIBPNG_VER_STRING, error, png_failure, nullptr);
  if (!png) {
    std::snprintf(error, kPngErrorLen, "out of memory");
    return false;
  }
  png_infop info = png_create_info_struct(png);
  // setjmp returns 0 when first called and nonzero after png_longjmp, so this block serves both a
  // failed allocation and later libpng errors. It has to stand before the writing calls. png and
  // info are not modified between setjmp and a jump, so their values are still defined here.
  if (!info || setjmp(png_jmpbuf(png))) {
    // After a jump the buffer already holds libpng's message, which must not be overwritten.
    if (!info) std::snprintf(error, kPngErrorLen, "out of memory");
    png_destroy_write_struct(&png, info ? &info : nullptr);
    return false;
  }
  png_init_io(png, out);
  png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  // The cast makes the offset a size_t product; in 32 bits it would wrap for large pictures, as
  // 40000 x 40000 x 3 is 4.8e9.
  for (png_uint_32 r = 0; r < height; ++r)
    png_write_row(png, rgb + static_cast<size_t>(r) * width * 3);
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return true;
}

/* An existing OUT may be replaced when it is a PNG picture. */
bool is_png(const std::string &path) {
  static const char kSignature[] = "\x89PNG\r\n\x1a\n";
  return toolout::first_bytes(path, 8) == std::string(kSignature, 8);
}

/* Writes the picture to OUT once it is complete (toolout::write_replacing). */
int save(const Settings &s, const Image &img, const std::vector<unsigned char> &rgb) {
  return toolout::write_replacing(kTool, s.out, [&](FILE *out, std::string *error) {
    char message[kPngErrorLen] = "";
    bool ok = write_png(out, rgb.data(), static_cast<png_uint_32>(img.dim_1),
                        static_cast<png_uint_32>(img.dim_2), message);
    if (!ok) *error = message;
    return ok;
  });
}

int bad_value(const char *option, const std::string &value, int status,
              const char *expected) {
  return toolcli::bad_value(kTool, option, value, status, expected);
}

/* Reads the options and arguments; returns Success, StoppedAfterHelp or a
 * failure. */
int read_settings(int argc, char **argv, Settings *s) {
  std::vector<toolcli::Given> given;
  std::vector<std::string> args;
  int status = toolcli::parse(kTool, argc, argv, kOptions, kOptionCount, &given, &args);
  if (status != Success) return status;
  for (const toolcli::Given &g : given) {
    status = Success;
    switch (g.id) {
    case OptChain:
      status = toolcli::read_long(g.value, &s->chain);
      if (status != Success) return bad_value("--chain", g.value, status, "an integer");
      break;
    case OptScale:
      if (g.value != "lin" && g.value != "log")
        return bad_value("--scale", g.value, ScanError, "lin or log");
      s->log = g.value == "log";
      break;
    case OptMin:
    case OptMax: {
      double v = 0;
      status = toolcli::read_double(g.value, &v);
      if (status == Success && !std::isfinite(v)) status = OutOfRange;
      if (status != Success)
        return bad_value(g.id == OptMin ? "--min" : "--max", g.value, status, "a number");
      (g.id == OptMin ? s->min : s->max) = v;
      (g.id == OptMin ? s->min_set : s->max_set) = true;
      break;
    }
    case OptPercentiles: {
      size_t comma = g.value.find(',');
      double lo = 0, hi = 0;
      if (comma == std::string::npos ||
          toolcli::read_double(g.value.substr(0, comma), &lo) != Success ||
          toolcli::read_double(g.value.substr(comma + 1), &hi) != Success || !(lo >= 0) ||
          !(hi <= 100) || !(lo <= hi))
        return bad_value("--percentiles", g.value, ScanError,
                         "LOW,HIGH with 0 <= LOW <= HIGH <= 100");
      s->low_percentile = lo;
      s->high_percentile = hi;
      break;
    }
    case OptMap:
      if (g.value == "colour" || g.value == "color")
        s->grey = false;
      else if (g.value == "grey" || g.value == "gray")
        s->grey = true;
      else
        return bad_value("--map", g.value, ScanError, "colour or grey");
      break;
    case OptFirstRow:
      if (g.value != "bottom" && g.value != "top")
        return bad_value("--first-row", g.value, ScanError, "bottom or top");
      s->first_row_top = g.value == "top";
      break;
    case OptOrientation:
      status = toolcli::read_long(g.value, &s->orientation);
      if (status != Success)
        return bad_value("--orientation", g.value, status, "1 to 16 or -16 to -1");
      s->orientation_set = true;
      break;
    case OptByteOrder:
      status = toolcli::read_byte_order(g.value, &s->bsl_byte_order);
      if (status != Success)
        return bad_value("--bsl-byte-order", g.value, status, "1 or 2");
      break;
    case OptForce:
      s->force = true;
      break;
    case OptHelp:
      toolcli::print_usage(stdout, kSynopsis, kAbout, kOptions, kOptionCount);
      return StoppedAfterHelp;
    case OptVersion:
      toolcli::print_version(kVersion);
      return StoppedAfterHelp;
    }
  }
  if (s->min_set && s->max_set && !(s->min < s->max))
    return toolcli::report(kTool, "options", "--min must be below --max", OutOfRange);
  if (args.size() != 3)
    return toolcli::report(kTool, "options",
                           std::string(args.size() < 3 ? "missing" : "too many") +
                               " arguments\nusage: " + kSynopsis,
                           args.size() < 3 ? ScanEmpty : ScanError);
  s->file = args[0];
  status = toolcli::read_long(args[1], &s->image);
  if (status != Success) return bad_value("IMAGE", args[1], status, "an image number");
  s->out = args[2];
  return Success;
}

/* The run after the settings: OUT checked, the image read, rendered and
 * saved.  Returns the status. */
int render_and_save(const Settings &s) {
  toolout::OutputRule rule;
  rule.inputs = toolout::input_files(s.file);
  rule.kind = "PNG picture";
  rule.own_format = is_png;
  rule.force = s.force;
  int status = toolout::check_output(kTool, s.out, rule);
  if (status != Success) return status;

  int order = 0;
  toolcli::choose_bsl_order(s.file.c_str(), s.bsl_byte_order, &order);
  Image img;
  status = read_image(s, &img);
  oxa_free_all();
  if (status == Success) status = normalise(s, &img);
  double lo = 0, hi = 0;
  if (status == Success) status = find_limits(s, img, &lo, &hi);
  if (status != Success) return status;

  long dummies = 0;
  std::vector<unsigned char> rgb = render(s, img, lo, hi, &dummies);
  status = save(s, img, rgb);
  if (status != Success) return status;
  std::printf("%s: %s, %ld x %ld pixels, %s scale %g .. %g, %ld dummy pixels\n",
              s.out.c_str(), describe(s).c_str(), img.dim_1, img.dim_2,
              s.log ? "logarithmic" : "linear", lo, hi, dummies);
  return Success;
}

} // namespace

int main(int argc, char **argv) {
  toolout::keep_running_at_size_limit();
  Settings s;
  int status = read_settings(argc, argv, &s);
  if (status == StoppedAfterHelp) return Success;
  if (status != Success) return status;
  try {
    return render_and_save(s);
  } catch (const std::bad_alloc &) {
    /* the image, its copies and the picture are held in memory */
    oxa_free_all();
    return toolcli::report(kTool, "render_and_save",
                           describe(s) + ": not enough memory for the image",
                           NotEnoughMemoryAvailable);
  }
}
