/*
 * hm2vorn.cpp: converts the frames of a BSL data set into OXA data files.
 * The program itself is hm2vorn_main (hm2vorn_main.cpp).
 * SPDX-License-Identifier: MIT
 */
#include "src/hm2vorn_main.h"

int main(int argc, char **argv) { return hm2vorn_main(argc, argv); }
