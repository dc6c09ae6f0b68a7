// image_loop.cpp: the image loop over a BSL set as the frame conversion
// runs it (frames of memory 1, scaler and timing memories read once, one
// output image written per frame): the time per frame, and with
// --peak-rss=N[,M] [--output=NAME] the peak resident memory of one run over
// N frames of a set of M.  scripts/loop_memory compares runs over 10 and
// 1,000 frames: the loop holds the images of the current pass only.
// SPDX-License-Identifier: MIT
#include "vornpack/VornImage.h"

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "oxapack/ipol.h"
#include "oxapack/oxaio.h"
#include "tools/bslwrite.h"
#include "vornpack/VornError.h"

namespace {

const long kDim = 64;

/* A scratch directory with a BSL set of `frames` frames of kDim x kDim
 * (sparse: the earlier frames are a hole that reads as zeros). */
struct Set {
  std::string dir, header;
  explicit Set(long frames) {
    char templ[] = "/tmp/image_loop_bench_XXXXXX";
    const char *d = mkdtemp(templ);
    dir = d ? d : "/tmp";
    header = dir + "/B01000.BNC";
    BslWriteSet set;
    set.byte_order = BOrderLowByteFirst;
    BslWriteMemory m;
    m.dim_1 = m.dim_2 = kDim;
    m.frames = frames;
    m.sparse = true;
    set.memories = {m, bslwrite_value_memory(4, frames, false),
                    bslwrite_value_memory(5, frames, true)};
    std::string error;
    if (!bslwrite_set(header, set, &error)) {
      std::fprintf(stderr, "%s\n", error.c_str());
      std::exit(1);
    }
  }
  ~Set() {
    std::string cmd = "rm -rf '" + dir + "'";
    if (std::system(cmd.c_str()) != 0)
      std::fprintf(stderr, "cannot remove %s\n", dir.c_str());
  }
};

/* Adds the frame into the output, pixel by pixel. */
void add_frame(CmdBlk *, long *, ImgHeadBlk *ihb, int *pstatus) {
  *pstatus = Success;
  ImgHeadBlk *out = &ihb[0];
  const ImgHeadBlk *in = &ihb[1];
  const long n = out->Dim[1] * out->Dim[2];
  if (!in->I || in->Dim[1] * in->Dim[2] != n) return;
  for (long k = 0; k < n; k++)
    UPDATE(out->Data[k], in->Data[k], out->Dummy.V, out->DDummy.V);
}

/* One run of the loop over the first `frames` frames of the set (all with
 * 0) into `output`; the status. */
int run_loop(const Set &set, const std::string &output, long frames = 0) {
  CmdBlk cb;
  ImgBlk ib[4];
  InitOptions("", "bench", nullptr, 1, &cb, ib, 4);
  std::vector<std::string> words = {
      "bench",    "-bibo",  "1",    "-i1nam", set.header, "-i1mod", "o+fp",     "-i2nam",
      set.header, "-i2mod", "o+fp", "-i2mem", "2",        "-i3nam", set.header, "-i3mod",
      "o+fp",     "-i3mem", "3",    "-onam",  output,     "-omod",  "n"};
  if (frames > 0) {
    words.push_back("-i1lst");
    words.push_back(std::to_string(frames));
  }
  std::vector<char *> argv;
  for (std::string &w : words)
    argv.push_back(&w[0]);
  argv.push_back(nullptr);
  int arg_no = 0, status = Success;
  ReadOptions(argv.data(), &arg_no, &cb, ib, &status);
  if (status != Success) return status;
  /* the progress lines are not part of the measurement */
  std::fflush(stdout);
  const int saved = dup(STDOUT_FILENO);
  const int null = open("/dev/null", O_WRONLY);
  if (null >= 0) dup2(null, STDOUT_FILENO);
  ImageLoop(&cb, ib, add_frame, nullptr, nullptr, 0, &status);
  std::fflush(stdout);
  if (saved >= 0) dup2(saved, STDOUT_FILENO);
  if (null >= 0) close(null);
  if (saved >= 0) close(saved);
  return status;
}

void BM_ImageLoopPerFrame(benchmark::State &state) {
  const long frames = state.range(0);
  Set set(frames);
  const std::string output = set.dir + "/out.oxa";
  for (auto _ : state) {
    std::remove(output.c_str());
    if (run_loop(set, output) != Success) state.SkipWithError("loop failed");
  }
  state.counters["per_frame"] = benchmark::Counter(
      static_cast<double>(frames),
      benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_ImageLoopPerFrame)->Arg(64)->Unit(benchmark::kMillisecond);

/* --peak-rss=N[,M]: one run over the first N frames of a set of M frames
 * (N when not given) into `output` (empty: a file beside the set), then
 * "frames N of M peak_rss_kb K". */
int peak_rss(const char *arg, const std::string &output) {
  char *end = nullptr;
  const long frames = std::strtol(arg, &end, 10);
  const long set_frames = *end == ',' ? std::strtol(end + 1, nullptr, 10) : frames;
  if (frames < 1 || set_frames < frames) {
    std::fprintf(stderr, "--peak-rss=N[,M] with 1 <= N <= M\n");
    return 2;
  }
  Set set(set_frames);
  const int status =
      run_loop(set, output.empty() ? set.dir + "/out.oxa" : output, frames);
  struct rusage usage;
  getrusage(RUSAGE_SELF, &usage);
  std::printf("frames %ld of %ld peak_rss_kb %ld status %d\n", frames, set_frames,
              usage.ru_maxrss, status);
  return status == Success ? 0 : 1;
}

} // namespace

int main(int argc, char **argv) {
  const std::string kPeak = "--peak-rss=", kOutput = "--output=";
  const char *peak = nullptr;
  std::string output;
  for (int i = 1; i < argc; i++) {
    if (std::strncmp(argv[i], kPeak.c_str(), kPeak.size()) == 0)
      peak = argv[i] + kPeak.size();
    if (std::strncmp(argv[i], kOutput.c_str(), kOutput.size()) == 0)
      output = argv[i] + kOutput.size();
  }
  if (peak) return peak_rss(peak, output);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
