/*
 * faultsim_int.h: the countdown fault simulator of the test builds.
 *
 * In a build with HM2VORN_FAULTSIM defined (only the fault-simulation
 * program of the tests, never the libraries or the installed programs),
 * every write of the data library and every allocation of the program asks
 * faultsim_fail() first; the countdown, set from the environment, makes the
 * n-th call of one kind fail.  Without HM2VORN_FAULTSIM the question is a
 * constant false and compiles to nothing.
 * SPDX-License-Identifier: MIT
 */
#ifndef OXAPACK_FAULTSIM_INT_H
#define OXAPACK_FAULTSIM_INT_H

enum FaultKind { FaultWrite = 0, FaultAlloc = 1, FaultKinds = 2 };

#ifdef HM2VORN_FAULTSIM
/* Counts one call of that kind; true when this call is the one to fail. */
extern "C" bool faultsim_fail(int kind);
#else
inline bool faultsim_fail(int) {
  return false;
}
#endif

#endif /* OXAPACK_FAULTSIM_INT_H */
