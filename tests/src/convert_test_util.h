/*
 * convert_test_util.h: helpers of the tests that run whole conversions
 * through build/bin/hm2vorn: BSL sets of a known layout, the program run in
 * a scratch directory, and the output read back with the data library.
 * SPDX-License-Identifier: MIT
 */
#ifndef TESTS_SRC_CONVERT_TEST_UTIL_H
#define TESTS_SRC_CONVERT_TEST_UTIL_H

#include "tests/tools/tool_test_util.h"

#include "oxapack/oxaio.h"
#include "tools/bslwrite.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/stat.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

namespace converttest {

using tooltest::RunResult;
using tooltest::ScratchDir;

/* ---- Data sets ------------------------------------------------------------ */

/* What a test set holds: frames of d1 x d2 in memory 1, a scaler memory of
 * `channels` rows and a timing memory of `rows` rows, one column per frame
 * (or `columns` when given); 0 leaves a memory out. */
struct SetLayout {
  long d1 = 4, d2 = 3, frames = 3;
  long channels = 3, rows = 4;
  long columns = 0;
  int byte_order = BOrderHighByteFirst;
  std::vector<float> timing_values; /* empty: bslwrite's defaults */
};

inline void write_set(const std::string &header, const SetLayout &layout) {
  BslWriteSet set;
  set.byte_order = layout.byte_order;
  BslWriteMemory frames;
  frames.dim_1 = layout.d1;
  frames.dim_2 = layout.d2;
  frames.frames = layout.frames;
  set.memories.push_back(frames);
  long columns = layout.columns ? layout.columns : layout.frames;
  if (layout.channels)
    set.memories.push_back(bslwrite_value_memory(layout.channels, columns, false));
  if (layout.rows)
    set.memories.push_back(
        bslwrite_value_memory(layout.rows, columns, true, layout.timing_values));
  std::string error;
  ASSERT_TRUE(bslwrite_set(header, set, &error)) << error;
}

inline float frame_value(long frame, long i_1, long i_2, long d1) {
  return bslwrite_pixel_value(1, frame, i_1, i_2, d1);
}

/* ---- Reading the output back ------------------------------------------------ */

/* An OXA file opened read-only, closed again at the end of the scope. */
class OxaFile {
public:
  explicit OxaFile(const std::string &name) {
    int err = 0, status = 0;
    stream_ = oxa_open_data_file(name.c_str(), "read", &err, &status);
    if (status != 0) stream_ = -1;
  }
  ~OxaFile() {
    if (stream_ < 0) return;
    int err = 0, status = 0;
    oxa_close_data_file(stream_, &err, &status);
  }
  OxaFile(const OxaFile &) = delete;
  OxaFile &operator=(const OxaFile &) = delete;

  bool ok() const { return stream_ >= 0; }

  /* The image numbers of chain 1 as a range; false when there is none. */
  bool range(long *lo, long *hi) const {
    int err = 0, status = 0;
    return oxa_search_minmax_number(stream_, 1, lo, hi, &err, &status) && status == 0;
  }

  bool has_image(long image) const {
    int err = 0, status = 0;
    return oxa_test_header(stream_, image, 1, &err, &status) == 1;
  }

  /* The raw text of `key`, or nullptr-like "<absent>". */
  std::string key(long image, const char *name) const {
    char value[512];
    int err = 0, status = 0;
    if (!oxa_read_header_line(stream_, image, 1, name, value, &err, &status) ||
        status != 0)
      return "<absent>";
    return value;
  }

  float key_float(long image, const char *name) const {
    float value = NAN;
    int err = 0, status = 0;
    oxa_read_header_float(stream_, image, 1, name, &value, &err, &status);
    return value;
  }

  /* The array of image `image` (of its variance memory -1 when asked) as
   * float, with its two dimensions. */
  std::vector<float> data(long image, long *d1, long *d2, long memory = 1) const {
    long dim[4] = {3, 0, 0, 0};
    long *pdim = dim;
    void *pdata = nullptr;
    size_t size = 0;
    int err = 0, status = 0;
    std::vector<float> values;
    if (!oxa_read_data(stream_, image, memory, &pdim, &size, &pdata, MFloat, &err,
                       &status) ||
        status != 0)
      return values;
    *d1 = dim[1];
    *d2 = dim[2];
    const float *p = static_cast<const float *>(pdata);
    values.assign(p, p + dim[1] * dim[2]);
    std::free(pdata); /* handed out by the read */
    return values;
  }

private:
  int stream_ = -1;
};

inline RunResult hm2vorn(const ScratchDir &dir, const std::string &args,
                         const std::string &input = "") {
  return tooltest::run_tool(dir.dir(), "hm2vorn", args, input);
}

/* Writes the set of `layout` into dir and converts it with `args`: success,
 * or a failure with the run's status and streams. */
inline testing::AssertionResult converted(const ScratchDir &dir, const std::string &args,
                                          const SetLayout &layout = SetLayout()) {
  write_set(dir.path("A00000.BSL"), layout);
  RunResult r = hm2vorn(dir, args);
  if (r.status == 0) return testing::AssertionSuccess();
  return testing::AssertionFailure() << "status " << r.status << "\n" << r.out << r.err;
}

/* Every output image 1 .. frames holds its frame exactly. */
inline void expect_frames_exact(const OxaFile &out, long first, long last, long step,
                                const SetLayout &layout) {
  for (long n = first; n <= last; n += step) {
    SCOPED_TRACE("image " + std::to_string(n));
    long d1 = 0, d2 = 0;
    std::vector<float> v = out.data(n, &d1, &d2);
    ASSERT_EQ(d1, layout.d1);
    ASSERT_EQ(d2, layout.d2);
    for (long i_2 = 0; i_2 < d2; i_2++)
      for (long i_1 = 0; i_1 < d1; i_1++)
        ASSERT_EQ(v[i_1 + i_2 * d1], frame_value(n, i_1, i_2, layout.d1))
            << "pixel " << i_1 << "," << i_2;
  }
}

/* ---- Files of a directory ----------------------------------------------------- */

/* Every regular file below dir (subdirectories searched too) with its
 * bytes, by its name relative to dir; FIFOs and devices are left out (they
 * would block or never end). */
inline std::map<std::string, std::string> files_of(const std::string &dir) {
  std::map<std::string, std::string> files;
  std::vector<std::string> todo = {""};
  while (!todo.empty()) {
    const std::string sub = todo.back();
    todo.pop_back();
    DIR *d = opendir((dir + "/" + sub).c_str());
    if (!d) continue;
    while (dirent *e = readdir(d)) {
      const std::string name = e->d_name;
      if (name == "." || name == "..") continue;
      const std::string rel = sub.empty() ? name : sub + "/" + name;
      struct stat st;
      if (lstat((dir + "/" + rel).c_str(), &st) != 0) continue;
      if (S_ISDIR(st.st_mode))
        todo.push_back(rel);
      else if (S_ISREG(st.st_mode))
        files[rel] = tooltest::read_file(dir + "/" + rel);
    }
    closedir(d);
  }
  return files;
}

/* ---- Failed runs ------------------------------------------------------------ */

/* A run ended by the program itself with one of its statuses (0 to 52, 100,
 * 255 for -1), not by a signal, a timeout or a sanitizer report. */
inline testing::AssertionResult ended_cleanly(const RunResult &r) {
  bool status_ok =
      (r.status >= 0 && r.status <= 52) || r.status == 100 || r.status == 255;
  for (const char *report : {"Sanitizer", "runtime error:", "terminate called"})
    if (r.err.find(report) != std::string::npos)
      return testing::AssertionFailure() << "sanitizer or runtime report:\n" << r.err;
  if (!status_ok)
    return testing::AssertionFailure()
           << "ended with " << r.status << " (signal or timeout)\n"
           << r.err;
  return testing::AssertionSuccess();
}

/* The number of the last output image the run began to write ("Writing :
 * NAME, Image : n" is printed before the image is written), 0 for none. */
inline long last_image_begun(const std::string &out, const std::string &name) {
  const std::string mark = "Writing : " + name + ", Image : ";
  long last = 0;
  for (size_t at = out.find(mark); at != std::string::npos; at = out.find(mark, at + 1))
    last = std::strtol(out.c_str() + at + mark.size(), nullptr, 10);
  return last;
}

/* The number of output images a run completed: the images its closing
 * summary counts as written, else every image it began before the last
 * one, and that one too when the run succeeded or went on to read the next
 * frame. */
inline long images_completed(const std::string &out, const std::string &name,
                             int status) {
  const size_t summary = out.rfind("Summary : ");
  if (summary != std::string::npos) {
    const size_t converted = out.find(" converted, ", summary);
    if (converted != std::string::npos)
      return std::strtol(out.c_str() + converted + 12, nullptr, 10);
  }
  long begun = last_image_begun(out, name);
  size_t last = out.rfind("Writing : " + name + ", Image : ");
  bool moved_on =
      last != std::string::npos && out.find("Reading image", last) != std::string::npos;
  if (begun == 0) return 0;
  return status == 0 || moved_on ? begun : begun - 1;
}

/* Every image that a run completed holds its frame exactly (images
 * converted frame by frame, 1 .. frames). */
inline void expect_completed_images_intact(const ScratchDir &dir, const std::string &name,
                                           const RunResult &r, const SetLayout &layout) {
  long complete = images_completed(r.out, name, r.status);
  if (complete < 1) return;
  OxaFile out(dir.path(name));
  ASSERT_TRUE(out.ok()) << name << " does not open after " << complete
                        << " complete images";
  expect_frames_exact(out, 1, complete, 1, layout);
}

} // namespace converttest

#endif /* TESTS_SRC_CONVERT_TEST_UTIL_H */
