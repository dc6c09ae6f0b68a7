/*
 * command_line.cpp: libFuzzer target for the option parser and the dialogue.
 *
 * The input holds command-line words separated by newlines, then a NUL byte
 * and the answer lines of the dialogue.  Options are read into four image
 * blocks, the positional words are checked, then a file name, two numbers,
 * a flag and an expression text are read as positional arguments; whatever the input, the calls must end with
 * a status, never read or write outside their buffers.
 * SPDX-License-Identifier: MIT
 */
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "vornpack/VornError.h"
#include "vornpack/VornOption.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static bool quiet = false;
  if (!quiet) {
    /* Help texts and prompts are of no interest here. */
    if (!std::freopen("/dev/null", "w", stdout)) return 0;
    quiet = true;
  }
  std::string input(reinterpret_cast<const char *>(data), size);
  size_t split = input.find('\0');
  std::string line = input.substr(0, split);
  std::string answers = split == std::string::npos ? "" : input.substr(split + 1);

  std::vector<std::string> words = {"fuzz"};
  size_t start = 0;
  while (start <= line.size() && words.size() < 64) {
    size_t end = line.find('\n', start);
    if (end == std::string::npos) end = line.size();
    words.push_back(line.substr(start, end - start));
    start = end + 1;
  }
  std::vector<char *> argv;
  for (std::string &w : words)
    argv.push_back(&w[0]);
  argv.push_back(nullptr);

  FILE *in = std::tmpfile();
  if (!in) return 0;
  std::fwrite(answers.data(), 1, answers.size(), in);
  std::rewind(in);

  CmdBlk cb;
  ImgBlk ib[4];
  int arg_no = 0, status = Success;
  InitOptions("<a>", "fuzz V1", nullptr, 1, &cb, ib, 4);
  DefIntOption(&cb, "num", 0);
  DefLineOption(&cb, "lin", 0);
  cb.infile = in;
  ReadOptions(argv.data(), &arg_no, &cb, ib, &status);
  if (status == Success) {
    /* the check of the positional words, whose verdict the readers below do
     * not wait for */
    int checked = Success;
    argv_check(&cb, 5, &checked);
    argv_start(&cb, 3);
    argv_filename(&cb, "Name", ib, 1, "in.oxa", &status);
    if (status == Success) argv_long(&cb, "Memory", &ib[1].Memory, 1, &status);
    if (status == Success) argv_float(&cb, "Arg", &cb.Arg[0], 0.5f, &status);
    if (status == Success) argv_flag(&cb, "Flag", &cb.Flg[0], 0, &status);
    if (status == Success) argv_flexp(&cb, "Factor", &ib[1].Factor, "1", &status);
    argv_end(&cb);
  }
  std::fclose(in);
  /* The report goes to the error stream; keep it short by clearing it. */
  VornError_init();
  return 0;
}
