// VornRoutine_argv_test.cpp: the standard dialogue of the image blocks, run
// with command-line words and piped answers over files the test writes.
// SPDX-License-Identifier: MIT
#include "vornpack/VornRoutine.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "oxapack/oxaio.h"
#include "tests/tools/tool_test_util.h"
#include "vornpack/VornError.h"

#include "argv_test_util.h"

namespace {

// file: images 3 to 5 of 4 x 2 floats with the dummy -1.
void write_images(const std::string &file) {
  int err = 0, status = 0;
  int s = oxa_open_data_file(file.c_str(), "new", &err, &status);
  ASSERT_EQ(status, 0);
  long dim[3] = {2, 4, 2};
  float px[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  for (long n = 3; n <= 5; n++) {
    oxa_write_header_float(s, n, 1, "Dummy", -1.0f, &err, &status);
    oxa_write_data(s, n, 1, dim, px, MFloat, &err, &status);
  }
  ASSERT_EQ(status, 0);
  oxa_close_data_file(s, &err, &status);
}

// A program with an output and two input blocks, the command-line words
// `words`, the answers `answers` and the dialogue on when `prompt` is set.
struct Program {
  argvtest::Argv argv;
  CmdBlk cb;
  ImgBlk ib[3];
  ImgHeadBlk ihb[3];
  int arg_no = 0;
  int status = -99;
  FILE *in = nullptr;
  std::string out; // what the dialogue printed

  static std::vector<std::string> with_program(std::vector<std::string> w) {
    w.insert(w.begin(), "prog");
    return w;
  }
  Program(std::vector<std::string> words, const std::string &answers, bool prompt)
      : argv(with_program(std::move(words))) {
    InitOptions("<i1> <i2> <o>", "prog V1", nullptr, 1, &cb, ib, 3);
    testing::internal::CaptureStdout();
    ReadOptions(argv.data(), &arg_no, &cb, ib, &status);
    testing::internal::GetCapturedStdout();
    for (int b = 0; b < 3; b++)
      init_header_block(ihb, b);
    in = std::tmpfile();
    std::fputs(answers.c_str(), in);
    std::rewind(in);
    cb.infile = in;
    cb.Prompt.V = prompt ? 1 : 0;
    cb.Prompt.I = 1;
    argv_start(&cb, 1);
  }
  ~Program() {
    for (ImgHeadBlk &h : ihb)
      free_image_memory(&h);
    std::fclose(in);
  }
  void run(const char *extension) {
    testing::internal::CaptureStdout();
    ArgvBlocks(&cb, ib, ihb, nullptr, extension, 0, 2, &status);
    out = testing::internal::GetCapturedStdout();
  }
};

TEST(VornRoutineArgv, TwoInputsFromOneNameWithTheFilesImageNumbers) {
  tooltest::ScratchDir dir;
  std::string a = dir.path("a.oxa");
  write_images(a);
  Program p({a}, std::string(10, '\n'), true);
  p.run(nullptr);
  ASSERT_EQ(p.status, Success) << p.out;
  EXPECT_STREQ(p.ib[2].Name.V, a.c_str());
  EXPECT_NE(p.out.find("Input sequence 2 [" + a + "] : "), std::string::npos) << p.out;
  EXPECT_NE(p.out.find("Output sequence [output.oxa] : "), std::string::npos) << p.out;
  EXPECT_NE(p.out.find("First image of input sequence 1 [3] : "), std::string::npos)
      << p.out;
  EXPECT_NE(p.out.find("Last image of input sequence 1 [5] : "), std::string::npos)
      << p.out;
  EXPECT_NE(p.out.find("Increment of input sequence 1 [1] : "), std::string::npos);
  EXPECT_NE(p.out.find("First image of input sequence 2 [3] : "), std::string::npos);
  // The proposals come from image 3's header, made into an output header.
  EXPECT_NE(p.out.find("Output dummy, e.g. -1 : ... skipped"), std::string::npos)
      << p.out;
  EXPECT_NE(p.out.find("Output dimension 1, e.g. 4 : "), std::string::npos) << p.out;
  EXPECT_NE(p.out.find("Output dimension 2, e.g. 2 : "), std::string::npos) << p.out;
  // An empty answer skips: the dummy is left to the balancing of the output
  // header.
  EXPECT_EQ(p.ib[0].Dummy.I, 0);
  EXPECT_EQ(p.ib[1].OpenMode.V, IO_Old | IO_FileProtect);
  EXPECT_EQ(p.ib[0].OpenMode.V, IO_ImageProtect);
  EXPECT_EQ(p.ib[1].Stream, -1); // closed again
  EXPECT_EQ(p.ihb[1].ImNum, 3);
}

TEST(VornRoutineArgv, OutputNameFromTheInputAndTheExtension) {
  tooltest::ScratchDir dir;
  std::string run7 = dir.path("run7.oxa");
  write_images(run7);
  Program p({run7, run7}, std::string(10, '\n'), true);
  p.run(".oxa");
  ASSERT_EQ(p.status, Success) << p.out;
  EXPECT_NE(p.out.find("Output sequence [run7.oxa] : "), std::string::npos) << p.out;
  EXPECT_STREQ(p.ib[0].Name.V, "run7.oxa");
}

// Words only: a first image that is the last word asks for that one image.
TEST(VornRoutineArgv, FirstImageAsLastWordIsAlsoTheLast) {
  tooltest::ScratchDir dir;
  std::string a = dir.path("a.oxa");
  write_images(a);
  Program p({a, a, "out.oxa", "4"}, "", false);
  p.run(nullptr);
  ASSERT_EQ(p.status, Success) << p.out;
  EXPECT_EQ(p.ib[1].First.V, 4);
  EXPECT_EQ(p.ib[1].Last.V, 4);
  EXPECT_STREQ(p.ib[0].Name.V, "out.oxa");
}

TEST(VornRoutineArgv, MissingInputFileFails) {
  tooltest::ScratchDir dir;
  Program p({dir.path("none.oxa")}, "", false);
  p.run(nullptr);
  EXPECT_EQ(p.status, FileNotFound);
}

} // namespace
