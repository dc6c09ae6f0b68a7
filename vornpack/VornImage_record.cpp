/*
 * VornImage_record.cpp: what the image loop has done: its passes, the
 * passes without their lead image, the images written and the output files
 * it opened (whether it created them), and the settings that go with it:
 * the lead input, quiet loops and the observer of every pass.
 * SPDX-License-Identifier: MIT
 */
#include "vornpack/VornImage.h"

#include <cstdio>
#include <cstring>
#include <new>
#include <sys/stat.h>
#include <vector>

#include "oxapack/oxaio.h"
#include "vornpack/VornImage_int.h"

namespace {

int lead_block = 0;
int loop_verbose = 1;
bool remove_empty = false;
void (*pass_observer)(const ImageLoopRecord *) = nullptr;

ImageLoopRecord record;
std::vector<ImageLoopOutput> outputs;
/* The entry of the output file block 0 has open, -1 for none. */
long current_output = -1;

} // namespace

int ImageLoopLeadBlock(int blkno) {
  if (blkno >= 0) lead_block = blkno;
  return lead_block;
}

int ImageLoopVerbose(int verbose) {
  if (verbose >= 0) loop_verbose = verbose ? 1 : 0;
  return loop_verbose;
}

const ImageLoopRecord *ImageLoopDone(void) {
  return &record;
}

void ImageLoopObserver(void (*observer)(const ImageLoopRecord *)) {
  pass_observer = observer;
}

long ImageLoopOutputs(const ImageLoopOutput **first) {
  if (first) *first = outputs.empty() ? nullptr : outputs.data();
  return static_cast<long>(outputs.size());
}

int ImageLoopRemoveEmpty(int remove) {
  if (remove >= 0) remove_empty = remove != 0;
  return remove_empty ? 1 : 0;
}

ImageLoopRecord &vornimage::loop_record() {
  return record;
}

void vornimage::record_start() {
  record = ImageLoopRecord{};
  outputs.clear();
  current_output = -1;
}

vornimage::OutputProbe vornimage::probe_output(const char *fname, long FileNumber,
                                               long OpenMode) {
  OutputProbe probe;
  probe.name[0] = '\0';
  if (!block_full_name(fname, FileNumber, probe.name, sizeof probe.name)) return probe;
  probe.named = true;
  struct stat st;
  /* a file opened to be made new starts empty */
  if (stat(probe.name, &st) == 0 && !(OpenMode & IO_New)) probe.size = st.st_size;
  return probe;
}

void vornimage::record_output_opened(const OutputProbe &probe, int stream,
                                     const char *shown) {
  current_output = -1;
  if (!probe.named || stream < 0 || std::strcmp(probe.name, DummyFileName) == 0) return;
  for (size_t i = 0; i < outputs.size(); i++)
    if (std::strcmp(outputs[i].name, probe.name) == 0) {
      /* the same file opened again: whether the run made it stays as when it
       * first opened it, unless it was removed and made again since */
      if (outputs[i].removed && oxa_stream_created(stream)) {
        outputs[i].removed = 0;
        outputs[i].created = 1;
      }
      current_output = static_cast<long>(i);
      return;
    }
  ImageLoopOutput o{};
  std::snprintf(o.name, sizeof o.name, "%s", probe.name);
  std::snprintf(o.shown, sizeof o.shown, "%s", shown ? shown : probe.name);
  o.created = oxa_stream_created(stream);
  o.size_before = probe.size;
  try {
    outputs.push_back(o);
  } catch (const std::bad_alloc &) {
    return; /* not recorded: never removed */
  }
  current_output = static_cast<long>(outputs.size()) - 1;
}

void vornimage::record_output_closing() {
  if (current_output < 0) return;
  ImageLoopOutput &o = outputs[static_cast<size_t>(current_output)];
  current_output = -1;
  if (remove_empty && o.created && o.images == 0 && !o.removed &&
      std::remove(o.name) == 0)
    o.removed = 1;
}

void vornimage::record_image_written() {
  record.images_written++;
  if (current_output >= 0) outputs[static_cast<size_t>(current_output)].images++;
}

void vornimage::record_pass_done() {
  record.passes++;
  if (pass_observer) pass_observer(&record);
}
