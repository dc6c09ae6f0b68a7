/*
 * hm2vorn_renamed.cpp: the program's source with its main renamed, so that
 * the fault simulator's main (faultsim_main.cpp) can arm the countdown
 * before the program starts.
 * SPDX-License-Identifier: MIT
 */
#define main hm2vorn_main
#include "src/hm2vorn.cpp"
