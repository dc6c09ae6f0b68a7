// hm2vorn_test.cpp: the program run end to end through its command line.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

TEST(Hm2vornProgram, Runs) {
  std::string cmd = std::string(HM2VORN_BIN_DIR) + "/hm2vorn </dev/null >/dev/null 2>&1";
  EXPECT_EQ(std::system(cmd.c_str()), 0);
}
