/*
 * hm2vorn_report.cpp: the quiet mode of hm2vorn, its progress line on a
 * terminal and the closing summary line of every conversion.
 * SPDX-License-Identifier: MIT
 */
#include "src/hm2vorn_report.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

#include "vornpack/VornImage.h"

namespace {

using Clock = std::chrono::steady_clock;

Clock::time_point started;
/* The progress line: shown at most every kProgressEvery seconds, and how
 * many characters it took, to blank it at the end. */
constexpr double kProgressEvery = 0.1;
double progress_shown_at = -1.0;
int progress_width = 0;
/* Output files named in the summary, at most, and the room for their
 * names. */
constexpr long kFilesNamed = 3;
constexpr size_t kSummaryNames = 4 * IO_len;
constexpr double kBytesPerMB = 1e6;

double seconds_since_start() {
  return std::chrono::duration<double>(Clock::now() - started).count();
}

void show_progress(const ImageLoopRecord *done) {
  const double t = seconds_since_start();
  const bool last =
      done->file_pass == done->file_passes && done->passes >= done->passes_planned;
  if (!last && progress_shown_at >= 0 && t - progress_shown_at < kProgressEvery) return;
  progress_shown_at = t;
  const double rate = t > 0 ? static_cast<double>(done->passes) / t : 0.0;
  char line[160];
  if (done->file_passes <= 1) {
    const long left = done->passes_planned - done->passes;
    std::snprintf(line, sizeof line, "%ld of %ld frames, %.1f frames/s, %.0f s left",
                  done->passes, done->passes_planned, rate, rate > 0 ? left / rate : 0.0);
  } else {
    std::snprintf(line, sizeof line, "%ld frames, set %ld of %ld, %.1f frames/s",
                  done->passes, done->file_pass, done->file_passes, rate);
  }
  const int width = static_cast<int>(std::strlen(line));
  std::printf("\r%s%*s", line, progress_width > width ? progress_width - width : 0, "");
  if (width > progress_width) progress_width = width;
  std::fflush(stdout);
}

/* The output files of the run that are (removed 0) or were (1) there, as
 * named in the summary, into buffer. */
const char *files_named(const ImageLoopOutput *outputs, long n, int removed, char *buffer,
                        size_t buflen) {
  long count = 0;
  for (long i = 0; i < n; i++)
    if (outputs[i].removed == removed) count++;
  if (count == 0) {
    std::snprintf(buffer, buflen, "no file");
  } else if (count == 1) {
    for (long i = 0; i < n; i++)
      if (outputs[i].removed == removed)
        std::snprintf(buffer, buflen, "%s", outputs[i].shown);
  } else {
    size_t used =
        static_cast<size_t>(std::snprintf(buffer, buflen, "%ld files (", count));
    long named = 0;
    for (long i = 0; i < n && named < kFilesNamed && used < buflen; i++)
      if (outputs[i].removed == removed)
        used += static_cast<size_t>(std::snprintf(buffer + used, buflen - used, "%s%s",
                                                  named++ ? ", " : "", outputs[i].shown));
    if (used < buflen)
      std::snprintf(buffer + used, buflen - used, "%s",
                    count > kFilesNamed ? ", ...)" : ")");
  }
  return buffer;
}

} // namespace

void report_start(bool quiet) {
  started = Clock::now();
  progress_shown_at = -1.0;
  progress_width = 0;
  ImageLoopVerbose(quiet ? 0 : 1);
  ImageLoopObserver(quiet && isatty(STDOUT_FILENO) ? show_progress : nullptr);
}

void report_summary(long frames_converted) {
  const double seconds = seconds_since_start();
  ImageLoopObserver(nullptr);
  if (progress_width > 0) std::printf("\r%*s\r", progress_width, "");

  const ImageLoopOutput *outputs = nullptr;
  const long n = ImageLoopOutputs(&outputs);
  long long bytes = 0;
  for (long i = 0; i < n; i++) {
    struct stat st;
    if (stat(outputs[i].name, &st) == 0 && st.st_size > outputs[i].size_before)
      bytes += st.st_size - outputs[i].size_before;
  }
  const ImageLoopRecord *done = ImageLoopDone();
  const double mb_per_s =
      static_cast<double>(bytes) / kBytesPerMB / (seconds > 1e-6 ? seconds : 1e-6);
  bool any_removed = false;
  for (long i = 0; i < n; i++)
    if (outputs[i].removed) any_removed = true;
  /* fixed buffers: the summary is printed after a failure for lack of
   * memory too */
  char written[kSummaryNames], removed[kSummaryNames + 16] = "";
  if (any_removed) {
    char names[kSummaryNames];
    std::snprintf(removed, sizeof removed, " (removed: %s)",
                  files_named(outputs, n, 1, names, sizeof names));
  }
  std::printf("Summary : %ld frame%s converted, %ld image%s written to %s%s, %lld bytes "
              "in %.2f s (%.1f MB/s), %ld frame%s missing\n",
              frames_converted, frames_converted == 1 ? "" : "s", done->images_written,
              done->images_written == 1 ? "" : "s",
              files_named(outputs, n, 0, written, sizeof written), removed, bytes,
              seconds, mb_per_s, done->lead_missing, done->lead_missing == 1 ? "" : "s");
  std::fflush(stdout);
}
