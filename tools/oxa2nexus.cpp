/*
 * oxa2nexus.cpp: writes the images of one chain of OXA data files (or BSL
 * data sets) as one NeXus/HDF5 file: the frames as one 3-D dataset with
 * their errors and pixel mask, the header keys as NeXus fields and as
 * series over the frames.
 *
 * Layout of the output file (NX_class in brackets; N frames of Dim_1 x
 * Dim_2 pixels, stored [N, Dim_2, Dim_1] so that Dim_1 runs fastest):
 *
 *   /                          @default = "entry", @creator
 *   /entry          [NXentry]  title (Title), start_time (Time), both of the
 *                              first frame, when it has them
 *   /entry/data     [NXdata]   @signal = "data"
 *     data                     [N, Dim_2, Dim_1], the images' data type, one
 *                              frame a chunk, shuffle and deflate (-z)
 *     data_errors              the same shape, float (double for double
 *                              images): square roots of the variances of
 *                              the error chain, NaN where unknown
 *   /entry/instrument [NXinstrument]
 *     bookkeeping [NXcollection] one 1-D dataset over the frames per key
 *                              that is not the same in every frame:
 *                              int64 when every frame has a whole number,
 *                              float64 (NaN for a frame without the key)
 *                              when they are numbers, texts otherwise
 *     detector  [NXdetector]   keys the same in every frame: numbers as
 *                              scalar datasets, texts as attributes;
 *                              pixel_mask [Dim_2, Dim_1] (or [N, ...] when
 *                              the frames differ), 1 for a dummy pixel;
 *                              x_pixel_size, y_pixel_size, distance,
 *                              beam_center_x, beam_center_y, count_time
 *     source    [NXsource]     wavelength
 *   /entry/monitor [NXmonitor] data (Intensity0)
 *
 * The NeXus names of header keys (kNexusFields) are hard links to the
 * dataset of the key, which carries the units; a key that is a text has
 * none.  Format keys of the data library (kFormatKeys) are left out.
 *
 * The run reads every header first (the survey): it finds the frames, the
 * keys that vary and the types of their values, and refuses images whose
 * dimensions or data type differ from the first before anything is
 * written.  Then it streams the frames, one in memory at a time, into a
 * new file beside the output, which replaces the output only when it is
 * complete.
 * SPDX-License-Identifier: MIT
 */
#include "tools/nexus_h5.h"
#include "tools/nexus_values.h"
#include "tools/toolblocks.h"
#include "tools/toolcli.h"
#include "tools/tooloutput.h"

#include "hm2vorn_version.h"
#include "oxapack/ipol.h"
#include "oxapack/oxaio.h"
#include "vornpack/VornDefinition.h"
#include "vornpack/VornError.h"

#include <hdf5.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <map>
#include <new>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {

using nexush5::create_dataset;
using nexush5::frame_chunk;
using nexush5::h5_check;
using nexush5::H5Status;
using nexush5::Hid;
using nexush5::link_plist;
using nexush5::text_type;
using nexush5::write_attribute;
using nexush5::write_block;
using nexush5::write_scalar;
using nexush5::write_text;

const char *const kTool = "oxa2nexus";
const char *const kVersion = "oxa2nexus V1.0";
const char *const kSynopsis = "oxa2nexus [options] INPUT... OUTPUT.nxs";
const char *const kAbout =
    "Writes the images of one chain of OXA data files (or BSL data sets) as one\n"
    "NeXus/HDF5 file: the frames as /entry/data/data [frames, Dim_2, Dim_1] with\n"
    "data_errors from the error chain, the header keys that vary over the frames\n"
    "as series in /entry/instrument/bookkeeping, the others and the pixel mask\n"
    "in /entry/instrument/detector.";

enum OptionId {
  OptImages,
  OptChain,
  OptLevel,
  OptForce,
  OptByteOrder,
  OptHelp,
  OptVersion
};

const toolcli::Option kOptions[] = {
    {OptImages, 'i', "images", "LIST", "only these images: 1,3,5-9 (default all)"},
    {OptChain, 'c', "chain", "N", "chain of the frames (1); their errors are chain -N"},
    {OptLevel, 'z', "deflate", "LEVEL", "deflate level 0 (none) to 9 (1)"},
    {OptForce, 'f', "force", nullptr, "replace an existing output file"},
    {OptByteOrder, 'b', "bsl-byte-order", "N",
     "byte order of BSL data: 1 low, 2 high byte first (default: the one the data "
     "show, else 2)"},
    {OptHelp, 'h', "help", nullptr, "print this help and exit"},
    {OptVersion, 0, "version", nullptr, "print the version and exit"},
};
const size_t kOptionCount = sizeof kOptions / sizeof kOptions[0];

const long kDefaultLevel = 1;
const long kMaxLevel = 9;

/* Name of the header list that holds the keys of one image. */
const char *const kHeaderList = "oxa2nexus";

/* Values of format keys that a block without them takes. */
const char *const kDefaultDataType = "FloatValue";

/* Keys that describe how a block is stored, not what it holds; with the
 * Dim_n keys and the block-number key of the chain (Image for Image.Psd)
 * they are not written. */
const char *const kFormatKeys[] = {
    "ByteOrder", "Compression", "DataRasterConfiguration", "DataType", "DataValueOffset",
    "HeaderID",  "Size"};
const char *const kDimPrefix = "Dim_";

/* Group paths and their NeXus classes. */
const char *const kEntry = "/entry";
const char *const kData = "/entry/data";
const char *const kInstrument = "/entry/instrument";
const char *const kBookkeeping = "/entry/instrument/bookkeeping";
const char *const kDetector = "/entry/instrument/detector";
const char *const kSource = "/entry/instrument/source";
const char *const kMonitor = "/entry/monitor";

struct GroupClass {
  const char *path, *nx_class;
};
const GroupClass kGroups[] = {
    {kEntry, "NXentry"},           {kData, "NXdata"},
    {kInstrument, "NXinstrument"}, {kBookkeeping, "NXcollection"},
    {kDetector, "NXdetector"},     {kSource, "NXsource"},
    {kMonitor, "NXmonitor"},
};

/* Header keys that NeXus names: where the name goes and the unit of the
 * key's values. */
struct NexusField {
  const char *key, *group, *name, *units;
};
const NexusField kNexusFields[] = {
    {KPixSiz_1, kDetector, "x_pixel_size", "m"},
    {KPixSiz_2, kDetector, "y_pixel_size", "m"},
    {KSampleDistance, kDetector, "distance", "m"},
    {KCenter_1, kDetector, "beam_center_x", "pixel"},
    {KCenter_2, kDetector, "beam_center_y", "pixel"},
    {KValueTime, kDetector, "count_time", "s"},
    {KWaveLength, kSource, "wavelength", "m"},
    {KValueI0, kMonitor, "data", nullptr},
};

const char *const kMaskName = "pixel_mask";
/* NXdetector's pixel_mask: bit 0 marks a pixel without a valid value. */
const uint8_t kMaskDummy = 1;

/* Bookkeeping values are written in blocks of this many frames. */
const size_t kColumnBlock = 4096;

/* ---- Data types ------------------------------------------------------------- */

/* How the images of a data type are read and stored: the machine type
 * asked of the data library, the HDF5 type of the dataset, and the pixel
 * mask of an array of that machine type. */
struct ElementType {
  int datatype;
  int mtype;
  hid_t (*h5type)();
  void (*mask)(const void *data, size_t n, float dummy, float ddummy, uint8_t *mask);
};

template <typename T>
void mask_of(const void *data, size_t n, float dummy, float ddummy, uint8_t *mask) {
  const T *v = static_cast<const T *>(data);
  for (size_t i = 0; i < n; ++i)
    mask[i] = DUMMY(static_cast<float>(v[i]), dummy, ddummy) ? kMaskDummy : 0;
}

const ElementType kElementTypes[] = {
    {DTypeUnsignedByte, MUnsignedChar, [] { return H5T_NATIVE_UINT8; }, mask_of<uint8_t>},
    {DTypeSignedByte, MChar, [] { return H5T_NATIVE_INT8; }, mask_of<int8_t>},
    {DTypeUnsignedShort, MUnsignedShort, [] { return H5T_NATIVE_UINT16; },
     mask_of<uint16_t>},
    {DTypeSignedShort, MShort, [] { return H5T_NATIVE_INT16; }, mask_of<int16_t>},
    {DTypeUnsignedInteger, MUnsignedLong, [] { return H5T_NATIVE_UINT32; },
     mask_of<uint32_t>},
    {DTypeSignedInteger, MLong, [] { return H5T_NATIVE_INT32; }, mask_of<int32_t>},
    {DTypeFloatValue, MFloat, [] { return H5T_NATIVE_FLOAT; }, mask_of<float>},
    {DTypeDoubleValue, MDouble, [] { return H5T_NATIVE_DOUBLE; }, mask_of<double>},
};

const ElementType *element_type_of(int datatype) {
  for (const ElementType &t : kElementTypes)
    if (t.datatype == datatype) return &t;
  return nullptr;
}

/* The element type of images of a data type stored with a value offset:
 * their true values (stored value plus offset) are written, integers as
 * doubles.  Null for a data type that cannot be converted. */
const ElementType *element_type(int datatype, long offset) {
  const ElementType *t = element_type_of(datatype);
  if (!t || offset == 0 || datatype == DTypeFloatValue) return t;
  return element_type_of(DTypeDoubleValue);
}

/* ---- Settings ------------------------------------------------------------- */

struct Settings {
  std::vector<std::pair<long, long>> images;
  long chain = 1;
  long level = kDefaultLevel;
  bool force = false;
  long bsl_byte_order = 0; /* -b: 1 or 2; 0 lets the data decide */
  std::vector<std::string> inputs;
  std::string out;
};

/* ---- Where the output may be written ---------------------------------------- */

/* True when the file at path is an HDF5 file: its superblock signature at
 * its start, where this tool writes it. */
bool is_hdf5(const std::string &path) {
  static const char kSignature[] = "\211HDF\r\n\032\n";
  return toolout::first_bytes(path, 8) == std::string(kSignature, 8);
}

/* Whether OUT may be written: not one of the inputs (the same file, by
 * device and inode; the memory files of a BSL set included), a regular file
 * if it exists at all, and then replaced only with --force.  Returns
 * Success or the status after its report. */
int check_output(const Settings &s) {
  toolout::OutputRule rule;
  for (const std::string &input : s.inputs)
    for (const std::string &file : toolout::input_files(input))
      rule.inputs.push_back(file);
  rule.kind = "NeXus/HDF5 file";
  rule.own_format = is_hdf5;
  rule.own_needs_force = true;
  rule.force = s.force;
  return toolout::check_output(kTool, s.out, rule);
}

/* ---- The survey ------------------------------------------------------------- */

/* One frame: its input file and image number, whether it has an error image. */
struct Frame {
  size_t file;
  long number;
  bool has_errors;
};

/* What the survey knows of a header key over all frames. */
struct KeyStat {
  std::string key;   /* as the first frame that has it writes it */
  std::string first; /* its value there */
  size_t present = 0;
  bool same = true; /* every frame that has it has the first value */
  bool numeric = true, integer = true;
};

/* Dimensions, data type and value offset of an image. */
struct Form {
  long dim_1 = 0, dim_2 = 0;
  int datatype = DTypeInvalid;
  std::string type_name;
  long offset = 0;
};

struct Survey {
  std::vector<Frame> frames;
  Form form;
  std::string form_source; /* the first image, for messages */
  std::vector<KeyStat> keys;
  std::map<std::string, size_t> key_index; /* by the key's compare form */
  bool any_errors = false;
  std::string title, time;
  bool has_title = false, has_time = false;
};

std::string image_name(const std::string &file, long number, long chain) {
  return file + ", image " + std::to_string(number) + ", chain " + std::to_string(chain);
}

/* A key as the data library compares keys: without case and blanks. */
std::string compare_form(const std::string &key) {
  std::string f;
  for (char c : key) {
    unsigned char u = static_cast<unsigned char>(c);
    if (u <= ' ' || u == 0x7f) continue;
    f += static_cast<char>(u < 0x80 ? std::toupper(u) : u);
  }
  return f;
}

/* The key of a chain's blocks that repeats the block number: the chain key
 * without a ".Psd" at its end (Image for Image.Psd). */
std::string number_key(const std::string &chain_key) {
  const std::string psd = ".PSD";
  std::string f = compare_form(chain_key);
  size_t at = f.find(psd);
  if (at != std::string::npos && at + psd.size() == f.size()) f.resize(at);
  return f;
}

bool is_format_key(const std::string &key, const std::string &chain_key) {
  std::string f = compare_form(key);
  for (const char *k : kFormatKeys)
    if (f == compare_form(k)) return true;
  std::string dim = compare_form(kDimPrefix);
  if (f.compare(0, dim.size(), dim) == 0 && f.size() > dim.size() &&
      std::all_of(f.begin() + static_cast<long>(dim.size()), f.end(),
                  [](char c) { return nexusvalues::is_digit(c); }))
    return true;
  return f == number_key(chain_key);
}

/* Reads dimensions, data type and value offset of an image.  Returns the
 * status (a report printed on failure). */
int read_form(int stream, const std::string &where, long number, long chain, Form *form) {
  int err = 0, status = 0;
  long dim[3] = {2, 0, 0};
  long *pdim = dim;
  size_t bytes = 0;
  oxa_read_data_dimension(stream, number, chain, &pdim, &bytes, &err, &status);
  if (status != 0) {
    if (err == NotNdData)
      return toolcli::report(kTool, "survey", where + ": not a 2-D image", SizeMismatch);
    return toolcli::report_data(kTool, "oxa_read_data_dimension", where, err);
  }
  if (dim[1] < 1 || dim[2] < 1)
    return toolcli::report(kTool, "survey", where + ": the image has no pixels",
                           SizeMismatch);
  form->dim_1 = dim[1];
  form->dim_2 = dim[2];
  char value[512];
  if (oxa_read_header_line(stream, number, chain, "DataType", value, &err, &status) &&
      status == 0)
    form->type_name = value;
  else if (err == CouldNotFindSymbol)
    form->type_name = kDefaultDataType;
  else
    return toolcli::report_data(kTool, "oxa_read_header_line", where + ", DataType", err);
  form->datatype = oxa_string2datatype(form->type_name.c_str());
  form->offset = 0;
  long offset = 0;
  if (oxa_read_header_long(stream, number, chain, "DataValueOffset", &offset, &err,
                           &status) &&
      status == 0)
    form->offset = offset;
  else if (err != CouldNotFindSymbol)
    return toolcli::report_data(kTool, "oxa_read_header_long",
                                where + ", DataValueOffset", err);
  return Success;
}

std::string describe(const Form &f) {
  std::string text = std::to_string(f.dim_1) + " x " + std::to_string(f.dim_2) + " " +
                     (f.datatype ? oxa_datatype2string(f.datatype) : f.type_name.c_str());
  if (f.offset) text += " with value offset " + std::to_string(f.offset);
  return text;
}

/* Adds the keys of one frame's header (in the list kHeaderList) to the
 * survey. */
void survey_keys(Survey *sv, const std::string &chain_key) {
  size_t frame = sv->frames.size();
  const char *key = nullptr, *value = nullptr;
  int err = 0, status = 0;
  oxa_first_header_element(kHeaderList, &key, &value, &err, &status);
  for (; status == 0 && key;
       oxa_next_header_element(kHeaderList, &key, &value, &err, &status)) {
    std::string v = value ? value : "";
    if (frame == 0 && compare_form(key) == compare_form(KTitle)) {
      sv->title = v;
      sv->has_title = true;
    }
    if (frame == 0 && compare_form(key) == compare_form(KTime) && !v.empty()) {
      sv->time = v;
      sv->has_time = true;
    }
    if (is_format_key(key, chain_key)) continue;
    std::string f = compare_form(key);
    auto it = sv->key_index.find(f);
    KeyStat *k;
    if (it == sv->key_index.end()) {
      sv->key_index[f] = sv->keys.size();
      sv->keys.emplace_back();
      k = &sv->keys.back();
      k->key = key;
      k->first = v;
    } else {
      k = &sv->keys[it->second];
      if (v != k->first) k->same = false;
    }
    ++k->present;
    double d;
    bool integer;
    long long whole;
    if (!nexusvalues::read_number(v, &d, &integer, &whole)) {
      k->numeric = false;
      k->integer = false;
    } else if (!integer) {
      k->integer = false;
    }
  }
}

/* Opens the input `name` to be read, a BSL set in the byte order given
 * with -b or else the one its data show.  Success with *stream, or the
 * status after the report. */
int open_input(const Settings &s, const std::string &name, int *stream) {
  int err = 0, status = 0;
  int order = 0;
  toolcli::choose_bsl_order(name.c_str(), s.bsl_byte_order, &order);
  *stream = oxa_open_data_file(name.c_str(), "read", &err, &status);
  if (status != 0 || *stream < 0)
    return toolcli::report_data(kTool, "oxa_open_data_file", name, err);
  return Success;
}

/* Surveys the chosen images of one input.  Returns the status. */
int survey_file(const Settings &s, size_t file, Survey *sv) {
  const std::string &name = s.inputs[file];
  int stream = -1;
  const int opened = open_input(s, name, &stream);
  if (opened != Success) return opened;
  int err = 0, status = 0;
  std::vector<toolblocks::Block> blocks;
  int result = Success;
  if (!toolblocks::list_blocks(stream, &blocks))
    result = toolcli::report(kTool, "oxa_dump", name + ": cannot list blocks", Failed);
  for (const toolblocks::Block &b : blocks) {
    if (result != Success) break;
    if (!b.addressable || b.chain != s.chain || !toolcli::in_ranges(s.images, b.number))
      continue;
    std::string where = image_name(name, b.number, s.chain);
    Form form;
    result = read_form(stream, where, b.number, s.chain, &form);
    if (result != Success) break;
    if (sv->frames.empty()) {
      if (!element_type(form.datatype, form.offset)) {
        result = toolcli::report(kTool, "survey",
                                 where + ": data type " + form.type_name +
                                     " cannot be converted",
                                 UnsupportedDataType);
        break;
      }
      sv->form = form;
      sv->form_source = where;
    } else if (form.dim_1 != sv->form.dim_1 || form.dim_2 != sv->form.dim_2 ||
               form.datatype != sv->form.datatype ||
               element_type(form.datatype, form.offset) !=
                   element_type(sv->form.datatype, sv->form.offset)) {
      bool size = form.dim_1 != sv->form.dim_1 || form.dim_2 != sv->form.dim_2;
      result = toolcli::report(kTool, "survey",
                               where + ": " + describe(form) + " differs in its " +
                                   (size ? "dimensions" : "data type") +
                                   " from the first image (" + sv->form_source + ": " +
                                   describe(sv->form) + ")",
                               size ? SizeMismatch : TypeConversionFailed);
      break;
    }
    oxa_new_header(kHeaderList);
    if (!oxa_read_header(stream, b.number, s.chain, kHeaderList, &err, &status) ||
        status != 0) {
      result = toolcli::report_data(kTool, "oxa_read_header", where, err);
      break;
    }
    survey_keys(sv, b.chain_key);
    Frame frame{file, b.number, false};
    if (s.chain > 0 && oxa_test_header(stream, b.number, -s.chain, &err, &status) == 1) {
      std::string error_where = image_name(name, b.number, -s.chain);
      Form ef;
      result = read_form(stream, error_where, b.number, -s.chain, &ef);
      if (result != Success) break;
      if (ef.dim_1 != form.dim_1 || ef.dim_2 != form.dim_2) {
        result = toolcli::report(kTool, "survey",
                                 error_where + ": " + describe(ef) +
                                     " differs in its dimensions from its image (" +
                                     describe(form) + ")",
                                 SizeMismatch);
        break;
      }
      frame.has_errors = true;
      sv->any_errors = true;
    }
    sv->frames.push_back(frame);
  }
  oxa_free_header(kHeaderList);
  oxa_close_data_file(stream, &err, &status);
  return result;
}

/* ---- The output file -------------------------------------------------------- */

/* A bookkeeping series: one value per frame, written a block at a time. */
struct Column {
  const KeyStat *stat = nullptr;
  enum Kind { Whole, Real, Text } kind = Real;
  Hid dset;
  std::vector<long long> wholes;
  std::vector<double> reals;
  std::vector<std::string> texts;
  hsize_t written = 0;
};

/* The open output: its file, the datasets written frame by frame, the
 * pixel mask so far. */
struct Output {
  std::string out;  /* its name */
  std::string temp; /* the file being written */
  hsize_t frames = 0, d2 = 0, d1 = 0;
  long level = 0;
  Hid file;
  std::map<std::string, Hid> groups;
  std::map<std::string, std::set<std::string>> names; /* taken link names */
  std::set<std::string> detector_attributes;
  Hid data, errors, mask3;
  const ElementType *type = nullptr;
  int error_mtype = MFloat;
  hid_t error_h5type = -1;
  std::vector<Column> columns;
  std::vector<uint8_t> first_mask, mask;
  bool mask_per_frame = false;
  H5Status st;
};

/* The temporary file of the run, removed when a signal ends it. */
char g_temp_name[PATH_MAX];

extern "C" void remove_temp_and_die(int sig) {
  if (g_temp_name[0]) unlink(g_temp_name);
  signal(sig, SIG_DFL);
  raise(sig);
}

void remove_temp_on_signals() {
  struct sigaction sa;
  std::memset(&sa, 0, sizeof sa);
  sa.sa_handler = remove_temp_and_die;
  sigemptyset(&sa.sa_mask);
  for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT})
    sigaction(sig, &sa, nullptr);
}

/* The group at a path of kGroups, created with its NX_class on first use. */
hid_t group(Output *o, const char *path) {
  auto it = o->groups.find(path);
  if (it != o->groups.end()) return it->second.get();
  std::string p = path;
  size_t slash = p.rfind('/');
  hid_t parent = slash == 0 ? o->file.get() : group(o, p.substr(0, slash).c_str());
  if (parent < 0) return -1;
  const char *nx_class = nullptr;
  for (const GroupClass &g : kGroups)
    if (p == g.path) nx_class = g.nx_class;
  Hid gcpl(H5Pcreate(H5P_GROUP_CREATE), H5Pclose);
  Hid lcpl = link_plist();
  if (!h5_check(gcpl.ok() && lcpl.ok(), "group " + p, &o->st)) return -1;
  H5Pset_obj_track_times(gcpl.get(), 0);
  Hid g(H5Gcreate2(parent, p.substr(slash + 1).c_str(), lcpl.get(), gcpl.get(),
                   H5P_DEFAULT),
        H5Gclose);
  if (!h5_check(g.ok(), "group " + p, &o->st)) return -1;
  if (nx_class && !write_attribute(g.get(), "NX_class", nx_class, &o->st)) return -1;
  hid_t id = g.get();
  o->groups[p] = std::move(g);
  return id;
}

/* A name for key among the names taken (links of a group, attributes of
 * an object), which it then takes: the name itself, or with _2, _3, ...
 * appended. */
std::string unique_name(std::set<std::string> *taken, const std::string &key) {
  std::string name = key;
  for (int n = 2; taken->count(name); ++n)
    name = key + "_" + std::to_string(n);
  taken->insert(name);
  return name;
}

/* A link name for key in the group at path. */
std::string link_name(Output *o, const char *path, const std::string &key) {
  return unique_name(&o->names[path], nexusvalues::link_name(key));
}

const NexusField *nexus_field(const std::string &key) {
  for (const NexusField &f : kNexusFields)
    if (compare_form(key) == compare_form(f.key)) return &f;
  return nullptr;
}

/* Gives the dataset of a key its units and the NeXus name that points to
 * it, when the key has one. */
bool link_nexus_field(Output *o, const KeyStat &k, hid_t dset, const char *path,
                      const std::string &name) {
  const NexusField *f = nexus_field(k.key);
  if (!f) return true;
  if (f->units && !write_attribute(dset, "units", f->units, &o->st)) return false;
  hid_t g = group(o, f->group);
  if (g < 0) return false;
  Hid lcpl = link_plist();
  std::string target = std::string(path) + "/" + name;
  return h5_check(lcpl.ok() && H5Lcreate_hard(o->file.get(), target.c_str(), g, f->name,
                                              lcpl.get(), H5P_DEFAULT) >= 0,
                  std::string("link ") + f->group + "/" + f->name, &o->st);
}

/* Creates the file's groups and its datasets, from what the survey found.
 * Returns false with o->st set. */
bool create_layout(const Survey &sv, Output *o) {
  H5Status *st = &o->st;
  hid_t root = o->file.get();
  if (!write_attribute(root, "default", "entry", st) ||
      !write_attribute(root, "creator", kVersion, st))
    return false;
  hid_t entry = group(o, kEntry), data = group(o, kData), bk = group(o, kBookkeeping),
        det = group(o, kDetector);
  if (entry < 0 || data < 0 || bk < 0 || det < 0) return false;
  if (!write_attribute(entry, "default", "data", st) ||
      !write_attribute(data, "signal", "data", st))
    return false;
  if (sv.has_title && !write_text(entry, "title", sv.title, st)) return false;
  if (sv.has_time && !write_text(entry, "start_time", sv.time, st)) return false;

  /* the frames, their errors */
  hsize_t n = o->frames, d2 = o->d2, d1 = o->d1;
  hid_t type = o->type->h5type();
  std::vector<hsize_t> chunk = frame_chunk(d2, d1, H5Tget_size(type));
  /* uncompressed, frames of zeros are left as holes (sparse input, sparse
   * output) */
  bool early = o->level == 0;
  o->data =
      create_dataset(data, "data", type, {n, d2, d1}, chunk.data(), o->level, st, early);
  if (!o->data.ok() || !write_attribute(o->data.get(), "interpretation", "image", st))
    return false;
  if (sv.any_errors) {
    bool dbl = o->type->mtype == MDouble;
    o->error_mtype = dbl ? MDouble : MFloat;
    o->error_h5type = dbl ? H5T_NATIVE_DOUBLE : H5T_NATIVE_FLOAT;
    chunk = frame_chunk(d2, d1, H5Tget_size(o->error_h5type));
    o->errors = create_dataset(data, "data_errors", o->error_h5type, {n, d2, d1},
                               chunk.data(), o->level, st, early);
    if (!o->errors.ok()) return false;
  }

  /* NeXus names first, so that a header key of the same name gives way */
  for (const NexusField &f : kNexusFields)
    o->names[f.group].insert(f.name);
  o->names[kDetector].insert(kMaskName);
  o->detector_attributes.insert("NX_class");

  for (const KeyStat &k : sv.keys) {
    bool constant = k.same && k.present == n;
    if (constant && !k.numeric) {
      /* a text of every frame: an attribute of the detector */
      std::string name = unique_name(&o->detector_attributes, nexusvalues::utf8(k.key));
      if (!write_attribute(det, name, k.first, st)) return false;
    } else if (constant) {
      /* a number of every frame: a scalar dataset of the detector */
      std::string name = link_name(o, kDetector, k.key);
      double d = 0;
      bool integer = false;
      long long whole = 0;
      nexusvalues::read_number(k.first, &d, &integer, &whole);
      bool ok = k.integer ? write_scalar(det, name, H5T_NATIVE_LLONG, &whole, st)
                          : write_scalar(det, name, H5T_NATIVE_DOUBLE, &d, st);
      if (!ok) return false;
      Hid dset(H5Dopen2(det, name.c_str(), H5P_DEFAULT), H5Dclose);
      if (!h5_check(dset.ok(), "dataset " + name, st) ||
          !link_nexus_field(o, k, dset.get(), kDetector, name))
        return false;
    } else {
      /* a series over the frames */
      Column c;
      c.stat = &k;
      c.kind = !k.numeric                      ? Column::Text
               : (k.integer && k.present == n) ? Column::Whole
                                               : Column::Real;
      Hid vlen = text_type(H5T_VARIABLE);
      hid_t t = c.kind == Column::Text    ? vlen.get()
                : c.kind == Column::Whole ? H5T_NATIVE_LLONG
                                          : H5T_NATIVE_DOUBLE;
      std::string name = link_name(o, kBookkeeping, k.key);
      hsize_t block = std::min<hsize_t>(n, kColumnBlock);
      c.dset = create_dataset(bk, name, t, {n}, &block, o->level, st);
      if (!c.dset.ok()) return false;
      if (c.kind != Column::Text &&
          !link_nexus_field(o, k, c.dset.get(), kBookkeeping, name))
        return false;
      o->columns.push_back(std::move(c));
    }
  }
  return true;
}

/* Writes what a column holds and empties it. */
bool flush_column(Column *c, H5Status *st) {
  size_t count = c->kind == Column::Text    ? c->texts.size()
                 : c->kind == Column::Whole ? c->wholes.size()
                                            : c->reals.size();
  if (count == 0) return true;
  std::string what = "dataset " + c->stat->key;
  bool ok;
  if (c->kind == Column::Text) {
    std::vector<const char *> p;
    p.reserve(count);
    for (const std::string &t : c->texts)
      p.push_back(t.c_str());
    Hid vlen = text_type(H5T_VARIABLE);
    ok =
        h5_check(vlen.ok(), what, st) &&
        write_block(c->dset.get(), vlen.get(), {c->written}, {count}, p.data(), what, st);
    c->texts.clear();
  } else if (c->kind == Column::Whole) {
    ok = write_block(c->dset.get(), H5T_NATIVE_LLONG, {c->written}, {count},
                     c->wholes.data(), what, st);
    c->wholes.clear();
  } else {
    ok = write_block(c->dset.get(), H5T_NATIVE_DOUBLE, {c->written}, {count},
                     c->reals.data(), what, st);
    c->reals.clear();
  }
  c->written += count;
  return ok;
}

/* Adds the values of one frame's header (the list kHeaderList) to the
 * columns. */
bool add_header_values(Output *o) {
  for (Column &c : o->columns) {
    const char *value = nullptr;
    int err = 0, status = 0;
    bool found = oxa_search_header_element(kHeaderList, c.stat->key.c_str(), &value, &err,
                                           &status) &&
                 value;
    std::string v = found ? value : "";
    double d = std::numeric_limits<double>::quiet_NaN();
    bool integer = false;
    long long whole = 0;
    if (c.kind != Column::Text && found)
      nexusvalues::read_number(v, &d, &integer, &whole);
    if (c.kind == Column::Text)
      c.texts.push_back(nexusvalues::utf8(v));
    else if (c.kind == Column::Whole)
      c.wholes.push_back(whole);
    else
      c.reals.push_back(d);
    if ((c.texts.size() >= kColumnBlock || c.wholes.size() >= kColumnBlock ||
         c.reals.size() >= kColumnBlock) &&
        !flush_column(&c, &o->st))
      return false;
  }
  return true;
}

/* Creates the pixel mask dataset: [d2, d1] for one mask of all frames,
 * [frames, d2, d1] for one per frame. */
Hid create_mask(Output *o, bool per_frame) {
  std::vector<hsize_t> dims = {o->d2, o->d1};
  if (per_frame) dims.insert(dims.begin(), o->frames);
  std::vector<hsize_t> chunk = frame_chunk(o->d2, o->d1, H5Tget_size(H5T_NATIVE_INT32));
  if (!per_frame) chunk.erase(chunk.begin());
  return create_dataset(group(o, kDetector), kMaskName, H5T_NATIVE_INT32, dims,
                        chunk.data(), o->level, &o->st);
}

bool write_mask_frame(Output *o, hsize_t k, const std::vector<uint8_t> &mask) {
  return write_block(o->mask3.get(), H5T_NATIVE_UINT8, {k, 0, 0}, {1, o->d2, o->d1},
                     mask.data(), std::string("dataset ") + kMaskName, &o->st);
}

/* The mask of frame k (in o->mask): one mask while every frame agrees with
 * the first; at the first frame that differs the series of masks begins,
 * every frame before it taking the first one. */
bool add_mask(Output *o, hsize_t k) {
  if (k == 0) {
    o->first_mask = o->mask;
    return true;
  }
  if (!o->mask_per_frame) {
    if (o->mask == o->first_mask) return true;
    o->mask3 = create_mask(o, true);
    if (!o->mask3.ok()) return false;
    o->mask_per_frame = true;
    for (hsize_t j = 0; j < k; ++j)
      if (!write_mask_frame(o, j, o->first_mask)) return false;
  }
  return write_mask_frame(o, k, o->mask);
}

/* Writes the single mask when the frames agreed, and what the columns
 * still hold. */
bool finish_layout(Output *o) {
  if (!o->mask_per_frame) {
    Hid mask = create_mask(o, false);
    if (!mask.ok() ||
        !write_block(mask.get(), H5T_NATIVE_UINT8, {0, 0}, {o->d2, o->d1},
                     o->first_mask.data(), std::string("dataset ") + kMaskName, &o->st))
      return false;
  }
  for (Column &c : o->columns)
    if (!flush_column(&c, &o->st)) return false;
  return true;
}

/* A progress line on the error stream, when that is a terminal. */
class Progress {
public:
  explicit Progress(size_t total) : on_(isatty(STDERR_FILENO) == 1), total_(total) {}
  void frame(size_t done) {
    if (!on_) return;
    auto now = std::chrono::steady_clock::now();
    if (done < total_ && now - last_ < std::chrono::milliseconds(200)) return;
    last_ = now;
    std::fprintf(stderr, "\r%s: frame %zu of %zu", kTool, done, total_);
    std::fflush(stderr);
  }
  void end() {
    if (on_ && last_ != std::chrono::steady_clock::time_point())
      std::fprintf(stderr, "\n");
  }

private:
  bool on_;
  size_t total_;
  std::chrono::steady_clock::time_point last_;
};

bool all_zero(const void *data, size_t bytes) {
  const unsigned char *p = static_cast<const unsigned char *>(data);
  return bytes == 0 || (p[0] == 0 && std::memcmp(p, p + 1, bytes - 1) == 0);
}

/* Writes frame k of a series of frames; uncompressed, a frame of zero
 * bytes is left to the space the dataset took when it was created. */
bool write_frame_data(Output *o, hid_t dset, hid_t type, hsize_t k, const void *data,
                      size_t bytes, const std::string &what) {
  if (o->level == 0 && all_zero(data, bytes)) return true;
  return write_block(dset, type, {k, 0, 0}, {1, o->d2, o->d1}, data, what, &o->st);
}

/* Reads, masks and writes frame k (image number of stream) with its errors
 * and header values.  Returns the status (a report printed on failure). */
int write_frame(const Settings &s, int stream, const std::string &file, const Frame &f,
                hsize_t k, const Survey &sv, std::vector<unsigned char> *buffer,
                Output *o) {
  std::string where = image_name(file, f.number, s.chain);
  size_t pixels = static_cast<size_t>(o->d1 * o->d2);
  int err = 0, status = 0;
  long dim[3] = {2, 0, 0};
  long *pdim = dim;
  void *data = buffer->data();
  size_t size = buffer->size();
  if (!oxa_read_data(stream, f.number, s.chain, &pdim, &size, &data, o->type->mtype, &err,
                     &status) ||
      status != 0)
    return toolcli::report_data(kTool, "oxa_read_data", where, err);
  if (dim[1] != sv.form.dim_1 || dim[2] != sv.form.dim_2)
    return toolcli::report(kTool, "oxa_read_data", where + ": the image changed its size",
                           SizeMismatch);

  /* the frame's dummy value and its tolerance: none without the key */
  float dummy = 0, ddummy = 0;
  if (!oxa_read_header_float(stream, f.number, s.chain, KDummy, &dummy, &err, &status) ||
      status != 0)
    dummy = 0;
  if (!oxa_read_header_float(stream, f.number, s.chain, KDDummy, &ddummy, &err,
                             &status) ||
      status != 0)
    ddummy = DDSET(dummy);
  if (DUMMYDEFINED(dummy, ddummy))
    o->type->mask(data, pixels, dummy, ddummy, o->mask.data());
  else
    std::fill(o->mask.begin(), o->mask.end(), 0);

  oxa_new_header(kHeaderList);
  if (!oxa_read_header(stream, f.number, s.chain, kHeaderList, &err, &status) ||
      status != 0)
    return toolcli::report_data(kTool, "oxa_read_header", where, err);

  std::string what = "data of " + where;
  if (!write_frame_data(o, o->data.get(), o->type->h5type(), k, data,
                        pixels * oxa_machine_sizeof(o->type->mtype), what) ||
      !add_mask(o, k) || !add_header_values(o))
    return toolcli::report(kTool, "hdf5", o->out + ": " + o->st.what, FileWriteError);

  if (o->errors.ok()) {
    size_t item = oxa_machine_sizeof(o->error_mtype);
    data = buffer->data();
    size = buffer->size();
    if (f.has_errors) {
      if (!oxa_read_data(stream, f.number, -s.chain, &pdim, &size, &data, o->error_mtype,
                         &err, &status) ||
          status != 0)
        return toolcli::report_data(kTool, "oxa_read_data",
                                    image_name(file, f.number, -s.chain), err);
    }
    /* variances to standard deviations; a negative variance is unknown */
    if (item == sizeof(double)) {
      double *v = static_cast<double *>(data);
      for (size_t i = 0; i < pixels; ++i)
        v[i] = f.has_errors && v[i] >= 0 ? std::sqrt(v[i])
                                         : std::numeric_limits<double>::quiet_NaN();
    } else {
      float *v = static_cast<float *>(data);
      for (size_t i = 0; i < pixels; ++i)
        v[i] = f.has_errors && v[i] >= 0 ? std::sqrt(v[i])
                                         : std::numeric_limits<float>::quiet_NaN();
    }
    if (!write_frame_data(o, o->errors.get(), o->error_h5type, k, data, pixels * item,
                          "data_errors of " + image_name(file, f.number, -s.chain)))
      return toolcli::report(kTool, "hdf5", o->out + ": " + o->st.what, FileWriteError);
  }
  return Success;
}

/* Streams every frame of the survey into the open output.  Returns the
 * status. */
int write_frames(const Settings &s, const Survey &sv, Output *o) {
  size_t pixels = static_cast<size_t>(o->d1 * o->d2);
  size_t item = std::max(oxa_machine_sizeof(o->type->mtype),
                         o->errors.ok() ? oxa_machine_sizeof(o->error_mtype) : size_t{0});
  std::vector<unsigned char> buffer(pixels * item);
  o->mask.assign(pixels, 0);
  Progress progress(sv.frames.size());
  int result = Success;
  for (size_t k = 0; k < sv.frames.size() && result == Success;) {
    size_t file = sv.frames[k].file;
    const std::string &name = s.inputs[file];
    int stream = -1;
    const int opened = open_input(s, name, &stream);
    if (opened != Success) return opened;
    int err = 0, status = 0;
    for (; k < sv.frames.size() && sv.frames[k].file == file && result == Success; ++k) {
      result = write_frame(s, stream, name, sv.frames[k], k, sv, &buffer, o);
      progress.frame(k + 1);
    }
    oxa_free_header(kHeaderList);
    oxa_close_data_file(stream, &err, &status);
  }
  progress.end();
  if (result == Success && !finish_layout(o))
    result = toolcli::report(kTool, "hdf5", o->out + ": " + o->st.what, FileWriteError);
  return result;
}

/* Makes the temporary file beside the output, readable as the output would
 * be.  Returns the status. */
int make_temp(const Settings &s, Output *o) {
  std::string temp = s.out + ".XXXXXX";
  int fd = mkstemp(&temp[0]);
  if (fd < 0)
    return toolcli::report(
        kTool, "output",
        s.out + ": cannot create a file beside it: " + std::strerror(errno),
        FileOpeningError);
  std::snprintf(g_temp_name, sizeof g_temp_name, "%s", temp.c_str());
  o->temp = temp;
  mode_t mask = umask(0);
  umask(mask);
  fchmod(fd, 0666 & ~mask);
  close(fd);
  return Success;
}

/* Flushes the finished file to the disk and gives it the output's name. */
int publish(const Settings &s, Output *o) {
  int fd = open(o->temp.c_str(), O_RDONLY);
  bool ok = fd >= 0 && fsync(fd) == 0;
  int e = errno;
  if (fd >= 0) close(fd);
  if (ok && std::rename(o->temp.c_str(), s.out.c_str()) != 0) {
    ok = false;
    e = errno;
  }
  if (!ok)
    return toolcli::report(kTool, "output", s.out + ": " + std::strerror(e),
                           FileWriteError);
  g_temp_name[0] = '\0';
  return Success;
}

/* The whole conversion after the survey; *mask_per_frame tells whether
 * the frames had masks of their own.  Returns the status; on failure
 * nothing of the run is left. */
int convert(const Settings &s, const Survey &sv, bool *mask_per_frame) {
  Output o;
  o.out = s.out;
  o.frames = sv.frames.size();
  o.d1 = static_cast<hsize_t>(sv.form.dim_1);
  o.d2 = static_cast<hsize_t>(sv.form.dim_2);
  o.level = s.level;
  o.type = element_type(sv.form.datatype, sv.form.offset);
  uint64_t pixels;
  if (__builtin_mul_overflow(static_cast<uint64_t>(o.d1), static_cast<uint64_t>(o.d2),
                             &pixels) ||
      pixels > std::numeric_limits<size_t>::max() / sizeof(double))
    return toolcli::report(kTool, "survey",
                           sv.form_source + ": " + describe(sv.form) + " is too large",
                           SizeMismatch);

  int result = make_temp(s, &o);
  if (result != Success) return result;
  Hid fapl(H5Pcreate(H5P_FILE_ACCESS), H5Pclose);
  if (fapl.ok()) H5Pset_fclose_degree(fapl.get(), H5F_CLOSE_STRONG);
  o.file =
      Hid(H5Fcreate(o.temp.c_str(), H5F_ACC_TRUNC, H5P_DEFAULT, fapl.get()), H5Fclose);
  if (!h5_check(fapl.ok() && o.file.ok(), "create", &o.st) || !create_layout(sv, &o))
    result = toolcli::report(kTool, "hdf5", o.out + ": " + o.st.what, FileWriteError);
  if (result == Success) result = write_frames(s, sv, &o);
  *mask_per_frame = o.mask_per_frame;
  /* every object goes before the file, which then closes for good */
  o.columns.clear();
  o.data.close();
  o.errors.close();
  o.mask3.close();
  o.groups.clear();
  bool closed = o.file.close();
  if (result == Success && !h5_check(closed, "close", &o.st))
    result = toolcli::report(kTool, "hdf5", o.out + ": " + o.st.what, FileWriteError);
  if (result == Success) result = publish(s, &o);
  if (result != Success) {
    unlink(o.temp.c_str());
    g_temp_name[0] = '\0';
  }
  return result;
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
    switch (g.id) {
    case OptImages:
      if (!toolcli::read_ranges(g.value, &s->images))
        return bad_value("--images", g.value, ScanError, "numbers and ranges: 1,3-5");
      break;
    case OptChain:
      status = toolcli::read_long(g.value, &s->chain);
      if (status == Success && s->chain == 0) status = OutOfRange;
      if (status != Success)
        return bad_value("--chain", g.value, status, "an integer, not 0");
      break;
    case OptLevel:
      status = toolcli::read_long(g.value, &s->level);
      if (status == Success && (s->level < 0 || s->level > kMaxLevel))
        status = OutOfRange;
      if (status != Success) return bad_value("--deflate", g.value, status, "0 to 9");
      break;
    case OptForce:
      s->force = true;
      break;
    case OptByteOrder:
      status = toolcli::read_byte_order(g.value, &s->bsl_byte_order);
      if (status != Success)
        return bad_value("--bsl-byte-order", g.value, status, "1 or 2");
      break;
    case OptHelp:
      toolcli::print_usage(stdout, kSynopsis, kAbout, kOptions, kOptionCount);
      return StoppedAfterHelp;
    case OptVersion: {
      unsigned major = 0, minor = 0, release = 0;
      H5get_libversion(&major, &minor, &release);
      std::printf("%s (HDF5 %u.%u.%u)\n%s\n", kVersion, major, minor, release,
                  HM2VORN_PACKAGE_LINE);
      return StoppedAfterHelp;
    }
    }
  }
  if (args.size() < 2)
    return toolcli::report(kTool, "options",
                           std::string("missing ") + (args.empty() ? "INPUT" : "OUTPUT") +
                               "\nusage: " + kSynopsis,
                           ScanEmpty);
  s->out = args.back();
  args.pop_back();
  s->inputs = args;
  return Success;
}

/* The run after the options.  Returns the status. */
int run(const Settings &s) {
  int result = check_output(s);
  if (result != Success) return result;
  Survey sv;
  for (size_t i = 0; i < s.inputs.size() && result == Success; ++i)
    result = survey_file(s, i, &sv);
  if (result != Success) return result;
  if (sv.frames.empty())
    return toolcli::report_data(kTool, "survey",
                                "no image of chain " + std::to_string(s.chain) +
                                    (s.images.empty() ? "" : " matches -i") + " in " +
                                    (s.inputs.size() == 1 ? s.inputs[0] : "the inputs"),
                                CouldNotFindHeader);
  bool mask_per_frame = false;
  result = convert(s, sv, &mask_per_frame);
  if (result != Success) return result;
  size_t n = sv.frames.size();
  std::printf("%s: %zu frame%s of %s from %zu file%s, %s, %s\n", s.out.c_str(), n,
              n == 1 ? "" : "s", describe(sv.form).c_str(), s.inputs.size(),
              s.inputs.size() == 1 ? "" : "s",
              sv.any_errors ? "with errors" : "no errors",
              mask_per_frame ? "a pixel mask per frame" : "one pixel mask");
  return Success;
}

} // namespace

int main(int argc, char **argv) {
  /* The library is not closed at exit: everything written is closed (and
   * checked) before, and a file whose closing failed (a full disk) would
   * make the library's own exit handler crash. */
  H5dont_atexit();
  toolout::keep_running_at_size_limit();
  Settings s;
  int status = read_settings(argc, argv, &s);
  if (status == StoppedAfterHelp) return Success;
  if (status != Success) return status;
  H5Eset_auto2(H5E_DEFAULT, nullptr, nullptr);
  remove_temp_on_signals();
  try {
    status = run(s);
  } catch (const std::bad_alloc &) {
    if (g_temp_name[0]) unlink(g_temp_name);
    status = toolcli::report(kTool, "run", "out of memory", NotEnoughMemoryAvailable);
  }
  std::fflush(stdout);
  oxa_free_all();
  return status;
}
