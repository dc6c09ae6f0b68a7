/*
 * nexus_h5.h: the HDF5 writing of oxa2nexus (header only): identifiers
 * that close themselves, the first failure with the library's own text,
 * text attributes and datasets in UTF-8, datasets with chunks and deflate,
 * and blocks written into them.
 * SPDX-License-Identifier: MIT
 */
#ifndef TOOLS_NEXUS_H5_H
#define TOOLS_NEXUS_H5_H

#include "tools/nexus_values.h"

#include <hdf5.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace nexush5 {

/* HDF5 keeps a chunk below 4 GiB; larger frames are cut into row blocks. */
const uint64_t kMaxChunkBytes = 0xffffffffu;

/* The first HDF5 failure of the run: what was being done, with the
 * library's own text. */
struct H5Status {
  bool failed = false;
  std::string what;
};

/* Takes the text of the innermost entry of the error stack.  A failed
 * system call is described at length (time, file, descriptor, buffer,
 * sizes); of that only its summary and the system's error text are kept:
 * "file write failed: File too large". */
inline herr_t innermost_error(unsigned n, const H5E_error2_t *e, void *data) {
  if (n != 0 || !e || !e->desc) return 0;
  std::string text = e->desc;
  const std::string mark = "error message = '";
  size_t at = text.find(mark), colon = text.find(':');
  if (at != std::string::npos && colon != std::string::npos) {
    size_t end = text.find('\'', at + mark.size());
    text = text.substr(0, colon) + ": " +
           text.substr(at + mark.size(), end - at - mark.size());
  }
  std::replace(text.begin(), text.end(), '\n', ' ');
  *static_cast<std::string *>(data) = text;
  return 0;
}

/* Records a failure unless one is recorded already; returns ok. */
inline bool h5_check(bool ok, const std::string &what, H5Status *st) {
  if (ok) return true;
  std::string text;
  H5Ewalk2(H5E_DEFAULT, H5E_WALK_UPWARD, innermost_error, &text);
  H5Eclear2(H5E_DEFAULT);
  if (!st->failed) {
    st->failed = true;
    st->what = what + (text.empty() ? "" : ": " + text);
  }
  return false;
}

/* An HDF5 identifier, closed with its own function when it goes. */
class Hid {
public:
  Hid() = default;
  Hid(hid_t id, herr_t (*close)(hid_t)) : id_(id), close_(close) {}
  Hid(Hid &&o) noexcept : id_(o.id_), close_(o.close_) { o.id_ = -1; }
  Hid &operator=(Hid &&o) noexcept {
    if (this != &o) {
      reset();
      id_ = o.id_;
      close_ = o.close_;
      o.id_ = -1;
    }
    return *this;
  }
  Hid(const Hid &) = delete;
  Hid &operator=(const Hid &) = delete;
  ~Hid() { reset(); }
  hid_t get() const { return id_; }
  bool ok() const { return id_ >= 0; }
  /* Closes now; false when closing failed. */
  bool close() {
    herr_t r = 0;
    if (id_ >= 0 && close_) r = close_(id_);
    id_ = -1;
    return r >= 0;
  }

private:
  void reset() {
    if (id_ >= 0 && close_) close_(id_);
    id_ = -1;
  }
  hid_t id_ = -1;
  herr_t (*close_)(hid_t) = nullptr;
};

/* Link names are UTF-8.  (Objects are created without time stamps, so
 * that the same input gives the same file.) */
inline Hid link_plist() {
  Hid p(H5Pcreate(H5P_LINK_CREATE), H5Pclose);
  if (p.ok()) H5Pset_char_encoding(p.get(), H5T_CSET_UTF8);
  return p;
}

/* A UTF-8 string type of size bytes with its NUL, or H5T_VARIABLE. */
inline Hid text_type(size_t size) {
  Hid t(H5Tcopy(H5T_C_S1), H5Tclose);
  if (t.ok()) {
    H5Tset_size(t.get(), size);
    H5Tset_cset(t.get(), H5T_CSET_UTF8);
    if (size != H5T_VARIABLE) H5Tset_strpad(t.get(), H5T_STR_NULLTERM);
  }
  return t;
}

/* A scalar text attribute (a fixed-length UTF-8 string). */
inline bool write_attribute(hid_t obj, const std::string &name, const std::string &value,
                            H5Status *st) {
  std::string text = nexusvalues::utf8(value);
  std::string what = "attribute " + name;
  Hid type = text_type(text.size() + 1);
  Hid space(H5Screate(H5S_SCALAR), H5Sclose);
  Hid acpl(H5Pcreate(H5P_ATTRIBUTE_CREATE), H5Pclose);
  if (!h5_check(type.ok() && space.ok() && acpl.ok(), what, st)) return false;
  H5Pset_char_encoding(acpl.get(), H5T_CSET_UTF8);
  Hid attr(H5Acreate2(obj, nexusvalues::utf8(name).c_str(), type.get(), space.get(),
                      acpl.get(), H5P_DEFAULT),
           H5Aclose);
  if (!h5_check(attr.ok(), what, st)) return false;
  if (!h5_check(H5Awrite(attr.get(), type.get(), text.c_str()) >= 0, what, st))
    return false;
  return h5_check(attr.close(), what, st);
}

/* Creates a dataset of type and shape dims; chunk (null for contiguous)
 * and the deflate level (0: none) as given.  With `early` its space is
 * taken when it is created and nothing is written there but the data:
 * what the writer skips reads as zero, a hole of the new file. */
inline Hid create_dataset(hid_t parent, const std::string &name, hid_t type,
                          const std::vector<hsize_t> &dims, const hsize_t *chunk,
                          long level, H5Status *st, bool early = false) {
  std::string what = "dataset " + name;
  Hid space(H5Screate_simple(static_cast<int>(dims.size()), dims.data(), nullptr),
            H5Sclose);
  Hid dcpl(H5Pcreate(H5P_DATASET_CREATE), H5Pclose);
  Hid lcpl = link_plist();
  if (!h5_check(space.ok() && dcpl.ok() && lcpl.ok(), what, st)) return Hid();
  H5Pset_obj_track_times(dcpl.get(), 0);
  if (chunk) {
    bool ok = H5Pset_chunk(dcpl.get(), static_cast<int>(dims.size()), chunk) >= 0;
    if (ok && level > 0 && H5Tget_size(type) > 1) ok = H5Pset_shuffle(dcpl.get()) >= 0;
    if (ok && level > 0)
      ok = H5Pset_deflate(dcpl.get(), static_cast<unsigned>(level)) >= 0;
    if (!h5_check(ok, what, st)) return Hid();
  }
  if (early && !h5_check(H5Pset_alloc_time(dcpl.get(), H5D_ALLOC_TIME_EARLY) >= 0 &&
                             H5Pset_fill_time(dcpl.get(), H5D_FILL_TIME_NEVER) >= 0,
                         what, st))
    return Hid();
  Hid d(H5Dcreate2(parent, name.c_str(), type, space.get(), lcpl.get(), dcpl.get(),
                   H5P_DEFAULT),
        H5Dclose);
  h5_check(d.ok(), what, st);
  return d;
}

/* Writes count[0] x count[1] x ... elements of memory type mtype at start. */
inline bool write_block(hid_t dset, hid_t mtype, const std::vector<hsize_t> &start,
                        const std::vector<hsize_t> &count, const void *data,
                        const std::string &what, H5Status *st) {
  Hid fspace(H5Dget_space(dset), H5Sclose);
  Hid mspace(H5Screate_simple(static_cast<int>(count.size()), count.data(), nullptr),
             H5Sclose);
  if (!h5_check(fspace.ok() && mspace.ok(), what, st)) return false;
  if (!h5_check(H5Sselect_hyperslab(fspace.get(), H5S_SELECT_SET, start.data(), nullptr,
                                    count.data(), nullptr) >= 0,
                what, st))
    return false;
  return h5_check(H5Dwrite(dset, mtype, mspace.get(), fspace.get(), H5P_DEFAULT, data) >=
                      0,
                  what, st);
}

/* A scalar dataset of one value of memory type mtype. */
inline bool write_scalar(hid_t parent, const std::string &name, hid_t type,
                         const void *value, H5Status *st) {
  Hid d = create_dataset(parent, name, type, {}, nullptr, 0, st);
  if (!d.ok()) return false;
  return h5_check(H5Dwrite(d.get(), type, H5S_ALL, H5S_ALL, H5P_DEFAULT, value) >= 0,
                  "dataset " + name, st) &&
         h5_check(d.close(), "dataset " + name, st);
}

inline bool write_text(hid_t parent, const std::string &name, const std::string &value,
                       H5Status *st) {
  std::string text = nexusvalues::utf8(value);
  Hid type = text_type(text.size() + 1);
  if (!h5_check(type.ok(), "dataset " + name, st)) return false;
  return write_scalar(parent, name, type.get(), text.c_str(), st);
}

/* Chunk of a series of frames of d2 rows of d1 elements of item bytes:
 * one frame, or as many rows (or elements of a row) as stay below the
 * chunk limit. */
inline std::vector<hsize_t> frame_chunk(uint64_t d2, uint64_t d1, uint64_t item) {
  uint64_t row = d1 * item;
  if (row * d2 <= kMaxChunkBytes) return {1, d2, d1};
  if (row <= kMaxChunkBytes) return {1, std::max<uint64_t>(1, kMaxChunkBytes / row), d1};
  return {1, 1, kMaxChunkBytes / item};
}

} // namespace nexush5

#endif /* TOOLS_NEXUS_H5_H */
