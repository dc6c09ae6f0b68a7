/*
 * oxa2nexus_test.cpp: the oxa2nexus program on OXA files written here, on
 * BSL sets and on hm2vorn's conversions of the real sets; the NeXus files
 * are read back through the HDF5 C library.
 * SPDX-License-Identifier: MIT
 */
#include "tests/tools/tool_test_util.h"

#include "oxapack/oxaio.h"
#include "tools/bslwrite.h"

#include <gtest/gtest.h>
#include <hdf5.h>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {

/* ---- Writing OXA runs ------------------------------------------------------ */

/* One image of a run: its number and chain, pixel values (d3 > 0 for a
 * 3-D image) and header keys. */
struct Image {
  long number = 1, chain = 1;
  long d1 = 3, d2 = 2, d3 = 0;
  std::vector<float> values;
  std::vector<std::pair<std::string, std::string>> keys;
};

/* The values as elements of a data type in a byte order. */
std::vector<unsigned char> stored(const std::vector<float> &values, int datatype,
                                  int byte_order) {
  size_t item = oxa_data_sizeof(datatype);
  std::vector<unsigned char> out(values.size() * item);
  for (size_t i = 0; i < values.size(); ++i) {
    unsigned char *p = &out[i * item];
    float v = values[i];
    switch (datatype) {
#define STORE(code, T)                                                                   \
  case code: {                                                                           \
    T t = static_cast<T>(v);                                                             \
    std::memcpy(p, &t, item);                                                            \
    break;                                                                               \
  }
      STORE(DTypeUnsignedByte, uint8_t)
      STORE(DTypeSignedByte, int8_t)
      STORE(DTypeUnsignedShort, uint16_t)
      STORE(DTypeSignedShort, int16_t)
      STORE(DTypeUnsignedInteger, uint32_t)
      STORE(DTypeSignedInteger, int32_t)
      STORE(DTypeFloatValue, float)
      STORE(DTypeDoubleValue, double)
#undef STORE
    }
  }
  if (byte_order != oxa_byteorder())
    oxa_bswap(out.data(), out.data(), item, values.size());
  return out;
}

/* Writes the images into a new OXA file, the data images of chain 1 and up
 * as elements of `datatype` in `byte_order` (0: this machine's) with a
 * value offset, the rest as float. */
void write_oxa(const std::string &name, const std::vector<Image> &images,
               int datatype = DTypeFloatValue, int byte_order = 0, long offset = 0) {
  int err = 0, status = 0;
  oxa_set_minimumheadersize(512);
  int s = oxa_open_data_file(name.c_str(), "new", &err, &status);
  ASSERT_EQ(status, 0) << oxa_data_error_name(err);
  for (const Image &im : images) {
    for (const auto &k : im.keys) {
      oxa_write_header_string(s, im.number, im.chain, k.first.c_str(), k.second.c_str(),
                              &err, &status);
      ASSERT_EQ(status, 0) << k.first << ": " << oxa_data_error_name(err);
    }
    long dim[4] = {im.d3 ? 3 : 2, im.d1, im.d2, im.d3};
    int type = im.chain > 0 ? datatype : DTypeFloatValue;
    int order = im.chain > 0 && byte_order ? byte_order : oxa_byteorder();
    long off = im.chain > 0 ? offset : 0;
    std::vector<float> values = im.values;
    for (float &v : values)
      v -= static_cast<float>(off);
    std::vector<unsigned char> bytes = stored(values, type, order);
    oxa_write_data_raw(s, im.number, im.chain, dim, bytes.data(), type, off, order, 1,
                       &err, &status);
    ASSERT_EQ(status, 0) << oxa_data_error_name(err);
  }
  oxa_close_data_file(s, &err, &status);
  oxa_set_minimumheadersize(8192);
  ASSERT_EQ(status, 0) << oxa_data_error_name(err);
  oxa_free_all();
}

/* Pixel i of frame n: small numbers that every data type holds, negative
 * ones for the signed types. */
float pixel(long n, size_t i, bool negative) {
  float v = static_cast<float>((static_cast<long>(i) * 7 + n * 13) % 100);
  return negative && i % 3 == 1 ? -v : v;
}

std::vector<float> frame(long n, long d1, long d2, bool negative = false) {
  std::vector<float> v(static_cast<size_t>(d1 * d2));
  for (size_t i = 0; i < v.size(); ++i)
    v[i] = pixel(n, i, negative);
  return v;
}

/* The array of an OXA image as double, read with the data library. */
std::vector<double> oxa_values(const std::string &file, long number, long chain) {
  int err = 0, status = 0;
  int s = oxa_open_data_file(file.c_str(), "read", &err, &status);
  std::vector<double> v;
  if (status != 0) return v;
  long dim[3] = {2, 0, 0};
  long *pdim = dim;
  void *data = nullptr;
  size_t size = 0;
  if (oxa_read_data(s, number, chain, &pdim, &size, &data, MDouble, &err, &status) &&
      status == 0) {
    const double *d = static_cast<const double *>(data);
    v.assign(d, d + dim[1] * dim[2]);
  }
  std::free(data); /* the read handed it to the caller */
  oxa_close_data_file(s, &err, &status);
  oxa_free_all();
  return v;
}

/* An OXA file of header blocks only (512 bytes each, no general block)
 * whose float images of d1 x d2 lie in other files: images 1 .. n - 1 all
 * in "frame.bin", which holds `common` (zeros when it is empty), image n in
 * "last.bin", which holds last_frame(). */
std::vector<double> last_frame(long d1, long d2) {
  std::vector<double> v(static_cast<size_t>(d1 * d2));
  for (size_t i = 0; i < v.size(); ++i)
    v[i] = static_cast<double>(i % 1000 + 1);
  return v;
}

void write_external_run(const std::string &dir, long n, long d1, long d2,
                        std::vector<float> common = {}) {
  const size_t kBlock = 512;
  const std::string end = "\r\n}\n";
  std::string text;
  for (long k = 1; k <= n; ++k) {
    std::string h = "{\r\n";
    for (const std::string &line :
         {"OXA_DataBlockID = " + std::to_string(k) + ".Image.Psd",
          std::string("OXA_BinarySize = 0"),
          std::string("OXA_BinaryFileName = ") + (k < n ? "frame.bin" : "last.bin"),
          std::string("OXA_BinaryFilePosition = 0"),
          std::string("ByteOrder = ") + oxa_byteorder2string(oxa_byteorder()),
          std::string("DataType = FloatValue"), "Dim_1 = " + std::to_string(d1),
          "Dim_2 = " + std::to_string(d2), "HMFrame = " + std::to_string(k)})
      h += line + " ;\r\n";
    h.resize(kBlock - end.size(), ' ');
    text += h + end;
  }
  std::ofstream(dir + "/run.oxa", std::ios::binary) << text;
  size_t pixels = static_cast<size_t>(d1 * d2);
  common.resize(pixels, 0.0f);
  std::vector<float> last;
  for (double v : last_frame(d1, d2))
    last.push_back(static_cast<float>(v));
  for (const auto &f : {std::make_pair("/frame.bin", &common), {"/last.bin", &last}})
    std::ofstream(dir + f.first, std::ios::binary)
        .write(reinterpret_cast<const char *>(f.second->data()),
               static_cast<std::streamsize>(pixels * sizeof(float)));
}

/* Values that deflate cannot shrink much. */
std::vector<float> noise(size_t n) {
  std::vector<float> v(n);
  uint32_t x = 12345;
  for (float &f : v) {
    x = x * 1664525u + 1013904223u;
    f = static_cast<float>(x >> 8);
  }
  return v;
}

/* ---- Reading NeXus files ------------------------------------------------- */

/* An HDF5 file opened read-only, closed at the end of the scope. */
class H5File {
public:
  explicit H5File(const std::string &name) {
    H5Eset_auto2(H5E_DEFAULT, nullptr, nullptr);
    id_ = H5Fopen(name.c_str(), H5F_ACC_RDONLY, H5P_DEFAULT);
  }
  ~H5File() {
    if (id_ >= 0) H5Fclose(id_);
  }
  H5File(const H5File &) = delete;
  H5File &operator=(const H5File &) = delete;
  bool ok() const { return id_ >= 0; }

  /* True when every link of the path exists. */
  bool exists(const std::string &path) const {
    for (size_t at = path.find('/', 1);; at = path.find('/', at + 1)) {
      std::string part = path.substr(0, at);
      if (H5Lexists(id_, part.c_str(), H5P_DEFAULT) <= 0) return false;
      if (at == std::string::npos) return true;
    }
  }
  std::vector<hsize_t> dims(const std::string &path) const {
    hid_t d = H5Dopen2(id_, path.c_str(), H5P_DEFAULT);
    hid_t s = H5Dget_space(d);
    std::vector<hsize_t> v(
        static_cast<size_t>(std::max(0, H5Sget_simple_extent_ndims(s))));
    H5Sget_simple_extent_dims(s, v.data(), nullptr);
    H5Sclose(s);
    H5Dclose(d);
    return v;
  }
  /* Class, size in bytes and sign of the dataset's type. */
  std::string type(const std::string &path) const {
    hid_t d = H5Dopen2(id_, path.c_str(), H5P_DEFAULT);
    hid_t t = H5Dget_type(d);
    std::string text;
    H5T_class_t c = H5Tget_class(t);
    if (c == H5T_INTEGER)
      text = H5Tget_sign(t) == H5T_SGN_NONE ? "uint" : "int";
    else if (c == H5T_FLOAT)
      text = "float";
    else if (c == H5T_STRING)
      text = H5Tis_variable_str(t) > 0 ? "vlen string" : "string";
    if (c != H5T_STRING) text += std::to_string(H5Tget_size(t) * 8);
    H5Tclose(t);
    H5Dclose(d);
    return text;
  }
  std::vector<double> doubles(const std::string &path) const {
    return read<double>(path, H5T_NATIVE_DOUBLE);
  }
  std::vector<long long> wholes(const std::string &path) const {
    return read<long long>(path, H5T_NATIVE_LLONG);
  }
  /* The texts of a dataset of variable-length strings. */
  std::vector<std::string> texts(const std::string &path) const {
    hid_t d = H5Dopen2(id_, path.c_str(), H5P_DEFAULT);
    hid_t t = H5Tcopy(H5T_C_S1);
    H5Tset_size(t, H5T_VARIABLE);
    H5Tset_cset(t, H5T_CSET_UTF8);
    hid_t s = H5Dget_space(d);
    std::vector<char *> p(static_cast<size_t>(H5Sget_simple_extent_npoints(s)));
    std::vector<std::string> v;
    if (H5Dread(d, t, H5S_ALL, H5S_ALL, H5P_DEFAULT, p.data()) >= 0) {
      for (char *c : p)
        v.push_back(c ? c : "");
      H5Dvlen_reclaim(t, s, H5P_DEFAULT, p.data());
    }
    H5Sclose(s);
    H5Tclose(t);
    H5Dclose(d);
    return v;
  }
  /* A scalar text: of a dataset (name empty) or an attribute of the object. */
  std::string text(const std::string &path, const std::string &attribute = "") const {
    hid_t o = H5Oopen(id_, path.c_str(), H5P_DEFAULT);
    bool attr = !attribute.empty();
    hid_t a = attr ? H5Aopen(o, attribute.c_str(), H5P_DEFAULT) : o;
    hid_t t = attr ? H5Aget_type(a) : H5Dget_type(a);
    std::vector<char> buf(H5Tget_size(t) + 1, '\0');
    herr_t r = attr ? H5Aread(a, t, buf.data())
                    : H5Dread(a, t, H5S_ALL, H5S_ALL, H5P_DEFAULT, buf.data());
    H5Tclose(t);
    if (attr) H5Aclose(a);
    H5Oclose(o);
    return r >= 0 && a >= 0 ? std::string(buf.data()) : "<absent>";
  }
  std::vector<hsize_t> chunk(const std::string &path) const {
    hid_t d = H5Dopen2(id_, path.c_str(), H5P_DEFAULT);
    hid_t p = H5Dget_create_plist(d);
    std::vector<hsize_t> v(8);
    int n = H5Pget_layout(p) == H5D_CHUNKED ? H5Pget_chunk(p, 8, v.data()) : 0;
    v.resize(static_cast<size_t>(std::max(0, n)));
    H5Pclose(p);
    H5Dclose(d);
    return v;
  }
  /* The filters of a dataset, "shuffle" and "deflate N", in pipeline order. */
  std::vector<std::string> filters(const std::string &path) const {
    hid_t d = H5Dopen2(id_, path.c_str(), H5P_DEFAULT);
    hid_t p = H5Dget_create_plist(d);
    std::vector<std::string> v;
    for (int i = 0; i < H5Pget_nfilters(p); ++i) {
      unsigned flags = 0, values[4] = {0, 0, 0, 0};
      size_t nvalues = 4;
      H5Z_filter_t f = H5Pget_filter2(p, static_cast<unsigned>(i), &flags, &nvalues,
                                      values, 0, nullptr, nullptr);
      if (f == H5Z_FILTER_SHUFFLE) v.push_back("shuffle");
      if (f == H5Z_FILTER_DEFLATE) v.push_back("deflate " + std::to_string(values[0]));
    }
    H5Pclose(p);
    H5Dclose(d);
    return v;
  }

  /* Frame k of a dataset of frames, as double. */
  std::vector<double> frame(const std::string &path, hsize_t k) const {
    std::vector<hsize_t> d = dims(path);
    hid_t ds = H5Dopen2(id_, path.c_str(), H5P_DEFAULT);
    hid_t fs = H5Dget_space(ds);
    std::vector<hsize_t> start = {k, 0, 0}, count = {1, d[1], d[2]};
    std::vector<double> v(d[1] * d[2]);
    hid_t ms = H5Screate_simple(3, count.data(), nullptr);
    if (H5Sselect_hyperslab(fs, H5S_SELECT_SET, start.data(), nullptr, count.data(),
                            nullptr) < 0 ||
        H5Dread(ds, H5T_NATIVE_DOUBLE, ms, fs, H5P_DEFAULT, v.data()) < 0)
      v.clear();
    H5Sclose(ms);
    H5Sclose(fs);
    H5Dclose(ds);
    return v;
  }
  /* Where in the file the chunk of frame k lies. */
  uint64_t chunk_address(const std::string &path, hsize_t k) const {
    hid_t ds = H5Dopen2(id_, path.c_str(), H5P_DEFAULT);
    hsize_t offset[3] = {k, 0, 0}, size = 0;
    unsigned mask = 0;
    haddr_t address = HADDR_UNDEF;
    H5Dget_chunk_info_by_coord(ds, offset, &mask, &address, &size);
    H5Dclose(ds);
    return address;
  }

private:
  template <typename T> std::vector<T> read(const std::string &path, hid_t type) const {
    hid_t d = H5Dopen2(id_, path.c_str(), H5P_DEFAULT);
    hid_t s = H5Dget_space(d);
    std::vector<T> v(
        static_cast<size_t>(std::max<hssize_t>(0, H5Sget_simple_extent_npoints(s))));
    if (d < 0 || H5Dread(d, type, H5S_ALL, H5S_ALL, H5P_DEFAULT, v.data()) < 0) v.clear();
    H5Sclose(s);
    H5Dclose(d);
    return v;
  }
  hid_t id_ = -1;
};

/* Equal value for value, NaN equal to NaN. */
testing::AssertionResult same_values(const std::vector<double> &got,
                                     const std::vector<double> &want) {
  if (got.size() != want.size())
    return testing::AssertionFailure() << got.size() << " values, not " << want.size();
  for (size_t i = 0; i < got.size(); ++i)
    if (!(got[i] == want[i] || (std::isnan(got[i]) && std::isnan(want[i]))))
      return testing::AssertionFailure()
             << "value " << i << ": " << got[i] << ", not " << want[i];
  return testing::AssertionSuccess();
}

/* The names in a directory, sorted. */
std::set<std::string> listing(const std::string &dir) {
  std::set<std::string> names;
  DIR *d = opendir(dir.c_str());
  while (dirent *e = d ? readdir(d) : nullptr)
    if (std::string(e->d_name) != "." && std::string(e->d_name) != "..")
      names.insert(e->d_name);
  if (d) closedir(d);
  return names;
}

bool have(const char *program) {
  return tooltest::run_command("/", std::string("command -v ") + program).status == 0;
}

class Oxa2nexus : public testing::Test {
protected:
  void SetUp() override { ASSERT_FALSE(dir_.dir().empty()); }
  tooltest::RunResult run(const std::string &args) {
    return tooltest::run_tool(dir_.dir(), "oxa2nexus", args);
  }
  std::string path(const std::string &name) const { return dir_.path(name); }
  tooltest::ScratchDir dir_;
};

/* ---- Round trips ----------------------------------------------------------- */

struct RoundTrip {
  long frames;
  int datatype;   /* of the stored images */
  int byte_order; /* 0: this machine's */
  bool variances;
  int level;
  const char *type; /* of the dataset */
};

const RoundTrip kRoundTrips[] = {
    {1, DTypeFloatValue, 0, false, 0, "float32"},
    {1, DTypeFloatValue, 0, true, 1, "float32"},
    {4, DTypeUnsignedByte, 0, false, 1, "uint8"},
    {4, DTypeSignedByte, 0, true, 0, "int8"},
    {4, DTypeUnsignedShort, BOrderHighByteFirst, false, 6, "uint16"},
    {4, DTypeSignedShort, 0, true, 1, "int16"},
    {4, DTypeUnsignedInteger, 0, false, 0, "uint32"},
    {4, DTypeSignedInteger, BOrderHighByteFirst, true, 9, "int32"},
    {4, DTypeFloatValue, BOrderHighByteFirst, true, 0, "float32"},
    {4, DTypeDoubleValue, 0, true, 1, "float64"},
    {4, DTypeDoubleValue, BOrderHighByteFirst, false, 0, "float64"},
};

// Every data type, one and many frames, with and without variances and
// compression: the frames, their errors and the storage as asked.
TEST_F(Oxa2nexus, RoundTripsOfEveryDataType) {
  const long d1 = 5, d2 = 3;
  for (const RoundTrip &c : kRoundTrips) {
    std::string type = oxa_datatype2string(c.datatype);
    SCOPED_TRACE(type + (c.byte_order ? " high byte first " : " ") +
                 std::to_string(c.frames) + " frames, level " + std::to_string(c.level) +
                 (c.variances ? ", variances" : ""));
    bool negative = c.datatype == DTypeSignedByte || c.datatype == DTypeSignedShort ||
                    c.datatype == DTypeSignedInteger || c.datatype == DTypeFloatValue ||
                    c.datatype == DTypeDoubleValue;
    std::vector<Image> images;
    for (long n = 1; n <= c.frames; ++n) {
      Image im;
      im.number = n;
      im.d1 = d1;
      im.d2 = d2;
      im.values = frame(n, d1, d2, negative);
      images.push_back(im);
      if (c.variances) {
        im.chain = -1;
        im.values = frame(n + 1, d1, d2);
        im.values[2] = -1; /* unknown */
        images.push_back(im);
      }
    }
    write_oxa(path("run.oxa"), images, c.datatype, c.byte_order);
    tooltest::RunResult r = run("-f -z " + std::to_string(c.level) + " run.oxa run.nxs");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_NE(r.out.find("run.nxs: " + std::to_string(c.frames) + " frame"),
              std::string::npos)
        << r.out;

    H5File h5(path("run.nxs"));
    ASSERT_TRUE(h5.ok());
    hsize_t n = static_cast<hsize_t>(c.frames);
    const std::string data = "/entry/data/data", errors = "/entry/data/data_errors";
    EXPECT_EQ(h5.dims(data), (std::vector<hsize_t>{n, d2, d1}));
    EXPECT_EQ(h5.type(data), c.type);
    EXPECT_EQ(h5.chunk(data), (std::vector<hsize_t>{1, d2, d1}));
    std::vector<std::string> filters;
    if (c.level > 0 && c.datatype != DTypeUnsignedByte && c.datatype != DTypeSignedByte)
      filters.push_back("shuffle");
    if (c.level > 0) filters.push_back("deflate " + std::to_string(c.level));
    EXPECT_EQ(h5.filters(data), filters);

    std::vector<double> want, want_errors;
    for (long k = 1; k <= c.frames; ++k) {
      std::vector<double> v = oxa_values(path("run.oxa"), k, 1);
      ASSERT_EQ(v.size(), static_cast<size_t>(d1 * d2));
      want.insert(want.end(), v.begin(), v.end());
      if (!c.variances) continue;
      /* the square roots in the type of data_errors */
      for (double var : oxa_values(path("run.oxa"), k, -1))
        want_errors.push_back(var < 0 ? NAN
                              : c.datatype == DTypeDoubleValue
                                  ? std::sqrt(var)
                                  : std::sqrt(static_cast<float>(var)));
    }
    EXPECT_TRUE(same_values(h5.doubles(data), want));
    EXPECT_EQ(h5.exists(errors), c.variances);
    if (c.variances) {
      EXPECT_EQ(h5.type(errors), c.datatype == DTypeDoubleValue ? "float64" : "float32");
      EXPECT_EQ(h5.dims(errors), (std::vector<hsize_t>{n, d2, d1}));
      EXPECT_TRUE(same_values(h5.doubles(errors), want_errors));
    }
    EXPECT_EQ(h5.text("/entry/data", "signal"), "data");
  }
}

// Frames without an error image have errors of NaN when others have one.
TEST_F(Oxa2nexus, ErrorsOfSomeFrames) {
  std::vector<Image> images;
  for (long n = 1; n <= 3; ++n) {
    Image im;
    im.number = n;
    im.values = frame(n, 3, 2);
    images.push_back(im);
    if (n == 2) continue;
    im.chain = -1;
    im.values = {4, 9, 16, 25, 36, -1};
    images.push_back(im);
  }
  write_oxa(path("run.oxa"), images);
  tooltest::RunResult r = run("run.oxa run.nxs");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find(", with errors, "), std::string::npos) << r.out;
  H5File h5(path("run.nxs"));
  EXPECT_TRUE(same_values(
      h5.doubles("/entry/data/data_errors"),
      {2, 3, 4, 5, 6, NAN, NAN, NAN, NAN, NAN, NAN, NAN, 2, 3, 4, 5, 6, NAN}));
}

// A value offset: the true values, as doubles.
TEST_F(Oxa2nexus, ValueOffsetGivesTheTrueValues) {
  Image im;
  im.values = {0, 1, 2, 3, 4, 5};
  write_oxa(path("run.oxa"), {im}, DTypeUnsignedShort, 0, -100);
  tooltest::RunResult r = run("run.oxa run.nxs");
  ASSERT_EQ(r.status, 0) << r.err;
  H5File h5(path("run.nxs"));
  EXPECT_EQ(h5.type("/entry/data/data"), "float64");
  EXPECT_TRUE(same_values(h5.doubles("/entry/data/data"), {0, 1, 2, 3, 4, 5}));
}

// The same input gives the same bytes.
TEST_F(Oxa2nexus, SameInputSameFile) {
  Image im;
  im.values = frame(1, 3, 2);
  im.keys = {{"Title", "a"}, {"HMFrame", "1"}};
  write_oxa(path("run.oxa"), {im});
  ASSERT_EQ(run("run.oxa a.nxs").status, 0);
  ASSERT_EQ(run("run.oxa b.nxs").status, 0);
  EXPECT_EQ(tooltest::read_file(path("a.nxs")), tooltest::read_file(path("b.nxs")));
}

/* ---- Header keys ----------------------------------------------------------- */

/* Three frames of a conversion with bookkeeping that varies, geometry that
 * does not, and keys that only some frames have. */
std::vector<Image> bookkeeping_run() {
  std::vector<Image> images;
  for (long n = 1; n <= 3; ++n) {
    Image im;
    im.number = n;
    im.values = frame(n, 3, 2);
    std::string f = std::to_string(n);
    im.keys = {{"Title", "bookkeeping run"},
               {"Time", "2024-05-06T10:00:00"},
               {"HMFrame", f},
               {"HMFile", "A00000.BSL"},
               {"HS32C01", std::to_string(1000 + n)},
               {"ExposureTime", std::to_string(0.5 * static_cast<double>(n))},
               {"Intensity0", std::to_string(100 * n)},
               {"TimingInfo", "  1  10  20" + f},
               {"PSize_1", "0.0001"},
               {"PSize_2", "0.0002"},
               {"Center_1", "1.5"},
               {"Center_2", "0.5"},
               {"SampleDistance", "1.5"},
               {"WaveLength", "1e-10"},
               {"Dummy", "-1"},
               {"x_pixel_size", "7"},
               {"Path/Name", "p"},
               {"Place", "caf\xe9"}};
    if (n == 2) im.keys.push_back({"Note", "only the second"});
    if (n != 2) im.keys.push_back({"Extra", "5"});
    images.push_back(im);
  }
  return images;
}

const char *const kBookkeepingListing =
    "/                        Group\n"
    "/entry                   Group\n"
    "/entry/data              Group\n"
    "/entry/data/data         Dataset {3, 2, 3}\n"
    "/entry/instrument        Group\n"
    "/entry/instrument/bookkeeping Group\n"
    "/entry/instrument/bookkeeping/ExposureTime Dataset {3}\n"
    "/entry/instrument/bookkeeping/Extra Dataset {3}\n"
    "/entry/instrument/bookkeeping/HMFrame Dataset {3}\n"
    "/entry/instrument/bookkeeping/HS32C01 Dataset {3}\n"
    "/entry/instrument/bookkeeping/Intensity0 Dataset {3}\n"
    "/entry/instrument/bookkeeping/Note Dataset {3}\n"
    "/entry/instrument/bookkeeping/TimingInfo Dataset {3}\n"
    "/entry/instrument/detector Group\n"
    "/entry/instrument/detector/Center_1 Dataset {SCALAR}\n"
    "/entry/instrument/detector/Center_2 Dataset {SCALAR}\n"
    "/entry/instrument/detector/Dummy Dataset {SCALAR}\n"
    "/entry/instrument/detector/PSize_1 Dataset {SCALAR}\n"
    "/entry/instrument/detector/PSize_2 Dataset {SCALAR}\n"
    "/entry/instrument/detector/SampleDistance Dataset {SCALAR}\n"
    "/entry/instrument/detector/WaveLength Dataset {SCALAR}\n"
    "/entry/instrument/detector/beam_center_x Dataset, same as "
    "/entry/instrument/detector/Center_1\n"
    "/entry/instrument/detector/beam_center_y Dataset, same as "
    "/entry/instrument/detector/Center_2\n"
    "/entry/instrument/detector/count_time Dataset, same as "
    "/entry/instrument/bookkeeping/ExposureTime\n"
    "/entry/instrument/detector/distance Dataset, same as "
    "/entry/instrument/detector/SampleDistance\n"
    "/entry/instrument/detector/pixel_mask Dataset {2, 3}\n"
    "/entry/instrument/detector/x_pixel_size Dataset, same as "
    "/entry/instrument/detector/PSize_1\n"
    "/entry/instrument/detector/x_pixel_size_2 Dataset {SCALAR}\n"
    "/entry/instrument/detector/y_pixel_size Dataset, same as "
    "/entry/instrument/detector/PSize_2\n"
    "/entry/instrument/source Group\n"
    "/entry/instrument/source/wavelength Dataset, same as "
    "/entry/instrument/detector/WaveLength\n"
    "/entry/monitor           Group\n"
    "/entry/monitor/data      Dataset, same as /entry/instrument/bookkeeping/Intensity0\n"
    "/entry/start_time        Dataset {SCALAR}\n"
    "/entry/title             Dataset {SCALAR}\n";

// The layout as h5ls lists it.
TEST_F(Oxa2nexus, LayoutListing) {
  if (!have("h5ls")) {
    if (tooltest::in_ci()) FAIL() << "h5ls is missing (Debian package hdf5-tools)";
    GTEST_SKIP() << "h5ls is not installed (Debian package hdf5-tools)";
  }
  write_oxa(path("run.oxa"), bookkeeping_run());
  ASSERT_EQ(run("run.oxa run.nxs").status, 0);
  tooltest::RunResult r = tooltest::run_command(dir_.dir(), "h5ls -r run.nxs");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, kBookkeepingListing);
}

// Keys that vary are series over the frames, the others belong to the
// detector; the NeXus names point to them and carry the units.
TEST_F(Oxa2nexus, HeaderKeysBecomeSeriesAndDetectorFields) {
  write_oxa(path("run.oxa"), bookkeeping_run());
  tooltest::RunResult r = run("run.oxa run.nxs");
  ASSERT_EQ(r.status, 0) << r.err;
  H5File h5(path("run.nxs"));
  ASSERT_TRUE(h5.ok());
  const std::string bk = "/entry/instrument/bookkeeping/",
                    det = "/entry/instrument/detector";
  EXPECT_EQ(h5.type(bk + "HMFrame"), "int64");
  EXPECT_EQ(h5.wholes(bk + "HMFrame"), (std::vector<long long>{1, 2, 3}));
  EXPECT_EQ(h5.wholes(bk + "HS32C01"), (std::vector<long long>{1001, 1002, 1003}));
  EXPECT_EQ(h5.type(bk + "ExposureTime"), "float64");
  EXPECT_TRUE(same_values(h5.doubles(bk + "ExposureTime"), {0.5, 1, 1.5}));
  EXPECT_TRUE(same_values(h5.doubles(bk + "Extra"), {5, NAN, 5}));
  EXPECT_EQ(h5.texts(bk + "Note"), (std::vector<std::string>{"", "only the second", ""}));
  EXPECT_EQ(h5.texts(bk + "TimingInfo"),
            (std::vector<std::string>{"  1  10  201", "  1  10  202", "  1  10  203"}));

  // NeXus names with units
  EXPECT_TRUE(same_values(h5.doubles(det + "/count_time"), {0.5, 1, 1.5}));
  EXPECT_EQ(h5.text(det + "/count_time", "units"), "s");
  EXPECT_TRUE(same_values(h5.doubles("/entry/monitor/data"), {100, 200, 300}));
  EXPECT_EQ(h5.text("/entry/monitor", "NX_class"), "NXmonitor");
  const struct {
    const char *path, *units;
    double value;
  } fields[] = {
      {"/entry/instrument/detector/x_pixel_size", "m", 1e-4},
      {"/entry/instrument/detector/y_pixel_size", "m", 2e-4},
      {"/entry/instrument/detector/distance", "m", 1.5},
      {"/entry/instrument/detector/beam_center_x", "pixel", 1.5},
      {"/entry/instrument/detector/beam_center_y", "pixel", 0.5},
      {"/entry/instrument/source/wavelength", "m", 1e-10},
  };
  for (const auto &f : fields) {
    SCOPED_TRACE(f.path);
    EXPECT_EQ(h5.dims(f.path), std::vector<hsize_t>{});
    EXPECT_TRUE(same_values(h5.doubles(f.path), {f.value}));
    EXPECT_EQ(h5.text(f.path, "units"), f.units);
  }
  // a header key of a NeXus name gives way
  EXPECT_EQ(h5.wholes(det + "/x_pixel_size_2"), std::vector<long long>{7});
  EXPECT_FALSE(h5.exists(det + "/Path_Name")); /* a text: an attribute */

  // texts of every frame: attributes of the detector
  EXPECT_EQ(h5.text(det, "Title"), "bookkeeping run");
  EXPECT_EQ(h5.text(det, "HMFile"), "A00000.BSL");
  EXPECT_EQ(h5.text(det, "Path/Name"), "p");
  EXPECT_EQ(h5.text(det, "Place"), "caf\xc3\xa9"); /* Latin-1 made UTF-8 */
  EXPECT_EQ(h5.text(det, "NX_class"), "NXdetector");
  EXPECT_EQ(h5.text("/entry/title"), "bookkeeping run");
  EXPECT_EQ(h5.text("/entry/start_time"), "2024-05-06T10:00:00");
  EXPECT_EQ(h5.text("/", "default"), "entry");
  EXPECT_EQ(h5.text("/entry", "default"), "data");
  for (const auto &g : std::vector<std::pair<const char *, const char *>>{
           {"/entry", "NXentry"},
           {"/entry/data", "NXdata"},
           {"/entry/instrument", "NXinstrument"},
           {"/entry/instrument/bookkeeping", "NXcollection"},
           {"/entry/instrument/source", "NXsource"}})
    EXPECT_EQ(h5.text(g.first, "NX_class"), g.second) << g.first;
  // format keys are left out
  for (const char *key :
       {"DataType", "ByteOrder", "Dim_1", "Image", "Size", "HeaderID"}) {
    EXPECT_FALSE(h5.exists(det + "/" + key)) << key;
    EXPECT_FALSE(h5.exists(bk + key)) << key;
    EXPECT_EQ(h5.text(det, key), "<absent>") << key;
  }
}

// Many frames: the series are written a block at a time.
TEST_F(Oxa2nexus, ManyFrames) {
  const long n = 4100;
  std::vector<Image> images;
  for (long k = 1; k <= n; ++k) {
    Image im;
    im.number = k;
    im.d1 = 2;
    im.d2 = 1;
    im.values = {static_cast<float>(k), static_cast<float>(-k)};
    im.keys = {{"HMFrame", std::to_string(k)}, {"HMFile", "f" + std::to_string(k % 7)}};
    images.push_back(im);
  }
  write_oxa(path("run.oxa"), images);
  tooltest::RunResult r = run("-z 0 run.oxa run.nxs");
  ASSERT_EQ(r.status, 0) << r.err;
  H5File h5(path("run.nxs"));
  std::vector<long long> frames = h5.wholes("/entry/instrument/bookkeeping/HMFrame");
  std::vector<std::string> files = h5.texts("/entry/instrument/bookkeeping/HMFile");
  std::vector<double> data = h5.doubles("/entry/data/data");
  ASSERT_EQ(frames.size(), static_cast<size_t>(n));
  ASSERT_EQ(files.size(), static_cast<size_t>(n));
  ASSERT_EQ(data.size(), static_cast<size_t>(2 * n));
  for (long k = 1; k <= n; ++k) {
    ASSERT_EQ(frames[k - 1], k);
    ASSERT_EQ(files[k - 1], "f" + std::to_string(k % 7));
    ASSERT_EQ(data[2 * (k - 1)], k);
    ASSERT_EQ(data[2 * (k - 1) + 1], -k);
  }
}

/* ---- Pixel masks ------------------------------------------------------------ */

// Dummies of the Dummy and DDummy keys: one mask when all frames agree, one
// per frame from the first frame that differs.
TEST_F(Oxa2nexus, PixelMask) {
  const struct {
    const char *name;
    std::vector<std::vector<float>> frames;
    std::vector<std::string> dummies, ddummies;
    std::vector<hsize_t> dims;
    std::vector<long long> mask;
  } cases[] = {
      {"all agree",
       {{-1, 2, 3, 4, 5, -1.05f}, {-1, 7, 8, 9, 0, -1}, {-1, 1, 1, 1, 1, -0.95f}},
       {"-1", "-1", "-1"},
       {"", "", ""},
       {2, 3},
       {1, 0, 0, 0, 0, 1}},
      {"third differs",
       {{-1, 2, 3, 4, 5, 6}, {-1, 2, 3, 4, 5, 6}, {2, -1, 3, 4, 5, 6}},
       {"-1", "-1", "-1"},
       {"", "", ""},
       {3, 2, 3},
       {1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0}},
      {"no dummy in force",
       {{0, 0, 1, 2, 3, 4}},
       {"0"},
       {"0.5"},
       {2, 3},
       {0, 0, 0, 0, 0, 0}},
      {"tolerance",
       {{10, 10.4f, 10.6f, 9.7f, 1, 2}},
       {"10"},
       {"0.5"},
       {2, 3},
       {1, 1, 0, 1, 0, 0}},
      {"no keys", {{-1, 0, 1, 2, 3, 4}}, {""}, {""}, {2, 3}, {0, 0, 0, 0, 0, 0}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<Image> images;
    for (size_t k = 0; k < c.frames.size(); ++k) {
      Image im;
      im.number = static_cast<long>(k + 1);
      im.values = c.frames[k];
      if (!c.dummies[k].empty()) im.keys.push_back({"Dummy", c.dummies[k]});
      if (!c.ddummies[k].empty()) im.keys.push_back({"DDummy", c.ddummies[k]});
      images.push_back(im);
    }
    write_oxa(path("run.oxa"), images);
    tooltest::RunResult r = run("-f run.oxa run.nxs");
    ASSERT_EQ(r.status, 0) << r.err;
    H5File h5(path("run.nxs"));
    const std::string mask = "/entry/instrument/detector/pixel_mask";
    EXPECT_EQ(h5.type(mask), "int32");
    EXPECT_EQ(h5.dims(mask), c.dims);
    EXPECT_EQ(h5.wholes(mask), c.mask);
  }
}

/* ---- Several inputs, choices, refusals ----------------------------------------- */

// Images of two files, chosen with -i, in the order of the inputs; the chain
// chosen with -c.
TEST_F(Oxa2nexus, SeveralInputsAndChoices) {
  for (const char *name : {"a.oxa", "b.oxa"}) {
    std::vector<Image> images;
    for (long n = 1; n <= 4; ++n) {
      Image im;
      im.number = n;
      im.values = frame(n, 3, 2);
      im.keys = {{"HMFile", name}, {"HMFrame", std::to_string(n)}};
      images.push_back(im);
      im.chain = 2;
      im.d1 = 2;
      im.d2 = 1;
      im.values = {static_cast<float>(n), 0};
      images.push_back(im);
    }
    write_oxa(path(name), images);
  }
  tooltest::RunResult r = run("-i 2-3 a.oxa b.oxa run.nxs");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("4 frames of 3 x 2 FloatValue from 2 files"), std::string::npos)
      << r.out;
  H5File h5(path("run.nxs"));
  const std::string bk = "/entry/instrument/bookkeeping/";
  EXPECT_EQ(h5.wholes(bk + "HMFrame"), (std::vector<long long>{2, 3, 2, 3}));
  EXPECT_EQ(h5.texts(bk + "HMFile"),
            (std::vector<std::string>{"a.oxa", "a.oxa", "b.oxa", "b.oxa"}));
  std::vector<double> want;
  for (long n : {2, 3, 2, 3})
    for (float v : frame(n, 3, 2))
      want.push_back(v);
  EXPECT_TRUE(same_values(h5.doubles("/entry/data/data"), want));

  r = run("-c 2 -i 4 a.oxa chain2.nxs");
  ASSERT_EQ(r.status, 0) << r.err;
  H5File c2(path("chain2.nxs"));
  EXPECT_EQ(c2.dims("/entry/data/data"), (std::vector<hsize_t>{1, 1, 2}));
  EXPECT_TRUE(same_values(c2.doubles("/entry/data/data"), {4, 0}));
}

// One line per refused run: what is wrong, the status and the message; the
// run leaves no file and changes none.
TEST_F(Oxa2nexus, RefusedRuns) {
  Image im;
  im.values = frame(1, 3, 2);
  write_oxa(path("a.oxa"), {im});
  Image wide = im, second = im;
  wide.number = 2;
  wide.d1 = 2;
  wide.d2 = 3;
  second.number = 2;
  write_oxa(path("wide.oxa"), {im, wide});
  write_oxa(path("short.oxa"), {im, second}, DTypeUnsignedShort);
  write_oxa(path("s64.oxa"), {im}, DTypeSigned64);
  Image errors = im;
  errors.chain = -1;
  errors.d1 = 2;
  errors.d2 = 3;
  write_oxa(path("errors.oxa"), {im, errors});
  im.d3 = 2;
  im.values = frame(1, 3, 4);
  write_oxa(path("cube.oxa"), {im});
  ASSERT_EQ(tooltest::run_command(dir_.dir(), "mkdir out.d && echo old > old.nxs && "
                                              "printf '\\211HDF\\r\\n\\032\\n' > h5.nxs && "
                                              "ln a.oxa same.oxa && ln -s a.oxa link.nxs")
                .status,
            0);
  const struct {
    const char *args;
    int status;
    std::vector<const char *> err;
  } cases[] = {
      {"a.oxa wide.oxa run.nxs",
       36,
       {"wide.oxa, image 2, chain 1: 2 x 3 FloatValue differs in its dimensions from "
        "the first image (a.oxa, image 1, chain 1: 3 x 2 FloatValue)",
        "Status = 36"}},
      {"a.oxa short.oxa run.nxs",
       39,
       {"short.oxa, image 1, chain 1: 3 x 2 UnsignedShort differs in its data type"}},
      {"cube.oxa run.nxs", 36, {"cube.oxa, image 1, chain 1: not a 2-D image"}},
      {"s64.oxa run.nxs",
       34,
       {"s64.oxa, image 1, chain 1: data type Signed64 cannot be converted"}},
      {"errors.oxa run.nxs",
       36,
       {"errors.oxa, image 1, chain -1: 2 x 3 FloatValue differs in its dimensions "
        "from its image (3 x 2 FloatValue)"}},
      {"-i 5 a.oxa run.nxs",
       100,
       {"no image of chain 1 matches -i in a.oxa", "CouldNotFindHeader"}},
      {"missing.oxa run.nxs", 100, {"missing.oxa", "CouldNotOpenFile"}},
      {"a.oxa old.nxs",
       24,
       {"old.nxs: exists and is no NeXus/HDF5 file; --force replaces it", "Status = 24"}},
      {"a.oxa h5.nxs", 24, {"h5.nxs: exists; --force (-f) replaces it", "Status = 24"}},
      {"-f a.oxa a.oxa", 24, {"a.oxa: is the input a.oxa"}},
      {"-f a.oxa same.oxa", 24, {"same.oxa: is the input a.oxa"}},
      {"-f a.oxa out.d", 25, {"out.d: exists and is no regular file"}},
      {"-f a.oxa link.nxs", 24, {"link.nxs: is the input a.oxa"}},
      {"-f same.oxa link.nxs", 24, {"link.nxs: is the input same.oxa"}},
      {"a.oxa nodir/run.nxs", 25, {"nodir/run.nxs: cannot create a file beside it"}},
      {"a.oxa", 4, {"missing OUTPUT", "usage: oxa2nexus"}},
      {"", 4, {"missing INPUT"}},
      {"-z 10 a.oxa run.nxs", 38, {"--deflate: bad value '10' (0 to 9)"}},
      {"-c 0 a.oxa run.nxs", 38, {"--chain: bad value '0'"}},
      {"-i 3- a.oxa run.nxs", 3, {"--images: bad value '3-'"}},
      {"-b 0 a.oxa run.nxs", 38, {"--bsl-byte-order: bad value '0'"}},
      {"-x a.oxa run.nxs", 6, {"unknown option -x"}},
  };
  std::set<std::string> before = listing(dir_.dir());
  std::map<std::string, std::string> contents;
  for (const std::string &name : before)
    contents[name] = tooltest::read_file(path(name));
  for (const auto &c : cases) {
    SCOPED_TRACE(c.args);
    tooltest::RunResult r = run(c.args);
    EXPECT_EQ(r.status, c.status) << r.err;
    EXPECT_EQ(r.out, "");
    for (const char *piece : c.err)
      EXPECT_NE(r.err.find(piece), std::string::npos) << "missing: " << piece << "\n"
                                                      << r.err;
    EXPECT_EQ(listing(dir_.dir()), before);
    for (const auto &f : contents)
      EXPECT_EQ(tooltest::read_file(path(f.first)), f.second) << f.first;
  }
}

// A frame that cannot be read after others were written: no output, no
// temporary file, and the old output of the name stays as it was.
TEST_F(Oxa2nexus, FailureHalfwayLeavesNothing) {
  std::vector<Image> images;
  for (long n = 1; n <= 3; ++n) {
    Image im;
    im.number = n;
    im.d1 = 64;
    im.d2 = 64;
    im.values = frame(n, 64, 64);
    images.push_back(im);
  }
  write_oxa(path("run.oxa"), images);
  /* cut the file in the binary section of image 3: its header still reads */
  struct stat st;
  ASSERT_EQ(stat(path("run.oxa").c_str(), &st), 0);
  ASSERT_EQ(truncate(path("run.oxa").c_str(), st.st_size - 8192), 0);
  ASSERT_EQ(tooltest::run_command(dir_.dir(), "echo old > run.nxs").status, 0);
  std::set<std::string> before = listing(dir_.dir());

  tooltest::RunResult r = run("-f run.oxa run.nxs");
  EXPECT_EQ(r.status, 100) << r.err;
  EXPECT_NE(r.err.find("run.oxa, image 3, chain 1"), std::string::npos) << r.err;
  EXPECT_EQ(listing(dir_.dir()), before);
  EXPECT_EQ(tooltest::read_file(path("run.nxs")), "old\n");
}

// Writing fails when the output grows past the file size limit: the HDF5
// library's text in the report, no output, no temporary file.
TEST_F(Oxa2nexus, WriteFailureLeavesNothing) {
  write_external_run(dir_.dir(), 8, 256, 256, noise(256 * 256));
  ASSERT_EQ(tooltest::run_command(dir_.dir(), "echo old > run.nxs").status, 0);
  std::set<std::string> before = listing(dir_.dir());
  tooltest::RunResult r = tooltest::run_command(
      dir_.dir(), "trap '' XFSZ; ulimit -f 512; '" + std::string(HM2VORN_BIN_DIR) +
                      "/oxa2nexus' -f run.oxa run.nxs");
  EXPECT_EQ(r.status, 37) << r.err;
  EXPECT_NE(r.err.find("run.nxs: data of run.oxa, image "), std::string::npos) << r.err;
  EXPECT_NE(r.err.find(", chain 1: file write failed: File too large\n"),
            std::string::npos)
      << r.err;
  EXPECT_EQ(listing(dir_.dir()), before);
  EXPECT_EQ(tooltest::read_file(path("run.nxs")), "old\n");
}

// A run ended by SIGTERM while it writes removes its temporary file.
TEST_F(Oxa2nexus, TerminatedRunLeavesNothing) {
  write_external_run(dir_.dir(), 4100, 512, 512, noise(512 * 512));
  std::set<std::string> before = listing(dir_.dir());
  /* the run would take minutes; it is ended as soon as its file is there */
  tooltest::RunResult r = tooltest::run_command(
      dir_.dir(),
      "'" + std::string(HM2VORN_BIN_DIR) +
          "/oxa2nexus' -z 9 run.oxa run.nxs & pid=$!; n=0; "
          "while [ -z \"$(ls | grep '^run\\.nxs\\.')\" ] && [ $n -lt 2000 ]; do "
          "sleep 0.005; n=$((n + 1)); done; kill -TERM $pid; wait $pid; "
          "echo $?");
  EXPECT_EQ(r.out, "143\n") << r.err;
  EXPECT_EQ(listing(dir_.dir()), before);
}

/* ---- BSL sets and the real sets ---------------------------------------------- */

using testutil::allocated_bytes;
using testutil::free_bytes;

const uint64_t k4GiB = uint64_t{1} << 32;

// Frames of a BSL set read directly from a sparse memory beyond 4 GiB
// (frames of 1 MiB: frame 4097 starts at 4 GiB).
TEST_F(Oxa2nexus, BslFramesBeyond4GiBOfASparseMemory) {
  if (free_bytes(dir_.dir()) < (uint64_t{64} << 20))
    GTEST_SKIP() << "less than 64 MiB free in " << dir_.dir();
  BslWriteSet set;
  BslWriteMemory frames;
  frames.dim_1 = 512;
  frames.dim_2 = 512;
  frames.frames = 4100;
  frames.sparse = true; /* only frame 4100 is written */
  set.memories.push_back(frames);
  std::string error;
  if (!bslwrite_set(path("A00000.BSL"), set, &error))
    GTEST_SKIP() << "cannot write a sparse memory of 4 GiB: " << error;
  if (allocated_bytes(path("A00001.BSL")) > (uint64_t{256} << 20))
    GTEST_SKIP() << "the file system has no sparse files";

  tooltest::RunResult r = run("-i 4099-4100 -b " + std::to_string(bslwrite_host_order()) +
                              " A00000.BSL run.nxs");
  ASSERT_EQ(r.status, 0) << r.err;
  H5File h5(path("run.nxs"));
  ASSERT_EQ(h5.dims("/entry/data/data"), (std::vector<hsize_t>{2, 512, 512}));
  const size_t pixels = 512 * 512;
  std::vector<double> last(pixels);
  for (size_t i = 0; i < pixels; ++i)
    last[i] = bslwrite_pixel_value(1, 4100, static_cast<long>(i % 512),
                                   static_cast<long>(i / 512), 512);
  EXPECT_TRUE(same_values(h5.frame("/entry/data/data", 0), std::vector<double>(pixels)));
  EXPECT_TRUE(same_values(h5.frame("/entry/data/data", 1), last));
}

// An uncompressed output beyond 4 GiB, as a sparse file: frames of 1 MiB,
// all zero but the last, which lies beyond 4 GiB.
TEST_F(Oxa2nexus, OutputBeyond4GiB) {
  if (free_bytes(dir_.dir()) < (uint64_t{64} << 20))
    GTEST_SKIP() << "less than 64 MiB free in " << dir_.dir();
  std::ofstream(path("probe")).close();
  ASSERT_EQ(truncate(path("probe").c_str(), 64 << 20), 0);
  if (allocated_bytes(path("probe")) > (uint64_t{1} << 20))
    GTEST_SKIP() << "the file system has no sparse files";
  write_external_run(dir_.dir(), 4100, 512, 512);
  tooltest::RunResult r = run("-z 0 run.oxa run.nxs");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_LT(allocated_bytes(path("run.nxs")), uint64_t{64} << 20);
  H5File h5(path("run.nxs"));
  const std::string data = "/entry/data/data";
  ASSERT_EQ(h5.dims(data), (std::vector<hsize_t>{4100, 512, 512}));
  EXPECT_GT(h5.chunk_address(data, 4099), k4GiB);
  const size_t pixels = 512 * 512;
  EXPECT_TRUE(same_values(h5.frame(data, 4099), last_frame(512, 512)));
  for (hsize_t k : {0, 2048, 4098})
    EXPECT_TRUE(same_values(h5.frame(data, k), std::vector<double>(pixels))) << k;
  std::vector<long long> frames = h5.wholes("/entry/instrument/bookkeeping/HMFrame");
  ASSERT_EQ(frames.size(), 4100u);
  EXPECT_EQ(frames[4099], 4100);
}

// hm2vorn's conversions of the real sets, converted again and read back
// value for value.
TEST(Oxa2nexusRealSets, ConversionsReadBackValueForValue) {
  REQUIRE_SAMPLES(samples);
  const struct {
    const char *header;
    int byte_order;
    const char *memories;
    std::vector<hsize_t> dims;
  } sets[] = {
      {"C00000.SAD", BOrderHighByteFirst, "2 3", {1, 1024, 512}},
      {"S16000.SIV", BOrderHighByteFirst, "2 3", {1, 90, 1024}},
      {"B00000.APS", BOrderLowByteFirst, "2 3", {1, 1, 537}},
      {"a05000.619", BOrderLowByteFirst, "2 0", {1, 1, 1}},
      {"X25000.L2D", BOrderLowByteFirst, "2 3", {1, 100, 100}},
  };
  for (const auto &set : sets) {
    SCOPED_TRACE(set.header);
    tooltest::ScratchDir dir;
    tooltest::RunResult r =
        tooltest::run_tool(dir.dir(), "hm2vorn",
                           "'" + samples + "/" + set.header + "' out.oxa " +
                               set.memories + " " + std::to_string(set.byte_order));
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    r = tooltest::run_tool(dir.dir(), "oxa2nexus", "out.oxa out.nxs");
    ASSERT_EQ(r.status, 0) << r.err;
    H5File h5(dir.path("out.nxs"));
    ASSERT_TRUE(h5.ok());
    EXPECT_EQ(h5.dims("/entry/data/data"), set.dims);
    EXPECT_EQ(h5.type("/entry/data/data"), "float32");
    EXPECT_TRUE(same_values(h5.doubles("/entry/data/data"),
                            oxa_values(dir.path("out.oxa"), 1, 1)));
    EXPECT_EQ(h5.wholes("/entry/instrument/detector/HMFrame"), std::vector<long long>{1});
    EXPECT_NE(h5.text("/entry/instrument/detector", "HMFile").find(set.header),
              std::string::npos);
    EXPECT_EQ(h5.dims("/entry/instrument/detector/pixel_mask"),
              (std::vector<hsize_t>{set.dims[1], set.dims[2]}));
  }
}

/* ---- Help and version -------------------------------------------------------- */

TEST_F(Oxa2nexus, HelpAndVersion) {
  tooltest::RunResult r = run("--help");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out.rfind("usage: oxa2nexus [options] INPUT... OUTPUT.nxs\n", 0), 0u);
  for (const char *option : {"--images LIST", "--chain N", "--deflate LEVEL", "--force",
                             "--bsl-byte-order N", "--help", "--version"})
    EXPECT_NE(r.out.find(option), std::string::npos) << option;
  r = run("--version");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out.rfind("oxa2nexus V1.0 (HDF5 ", 0), 0u) << r.out;
  EXPECT_NE(r.out.find(")\nhm2vorn package "), std::string::npos) << r.out;
  EXPECT_EQ(r.err, "");
}

} // namespace
