/*
 * hm2vorn.cpp: converts the frames of a BSL data set into OXA data files.
 */
#include <cstdio>

#include "vornpack/VornError.h"

int main(void) {
  std::printf("%s\n", VornErrorVersion());
  return 0;
}
