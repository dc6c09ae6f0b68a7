/*
 * threads.h: the thread budget of the process: how many threads the data
 * library runs at the same time, the calling thread included.
 *
 * The budget is decided here and nowhere else: the CPUs of the process's
 * affinity mask (sched_getaffinity), or fewer when a program sets a lower
 * limit (hm2vorn's option -thrd).  Every helper thread of the library
 * (the deflating of a compressed section, the reading ahead of the next
 * frame) is taken from the budget before it starts and given back when it
 * is done, so that a process started on one CPU (taskset -c 0, a batch
 * system's one-CPU slot, one of many processes of xargs -P) runs no helper
 * at all, and one started on n CPUs never runs more than n threads.  A
 * budget of 1 means no helper threads at all.  The bytes written never
 * depend on the budget, only the speed.
 * SPDX-License-Identifier: MIT
 */
#ifndef OXAPACK_THREADS_H
#define OXAPACK_THREADS_H

#include "oxapack/oxa_export.h"

OXAPACK_BEGIN_DECLS

/* The CPUs this process may run on: those of its affinity mask, at least
 * 1.  Asked of the system at every call, so that it follows a mask changed
 * while the process runs. */
int threads_cpus(void);

/* Limits the budget to n threads (n >= 1); 0 removes the limit (the
 * default).  A limit above threads_cpus() has no effect. */
void threads_set_limit(int n);

/* The budget: the limit, or threads_cpus() when that is smaller or no
 * limit is set; at least 1. */
int threads_budget(void);

/* Takes up to `want` helper threads from the budget: the budget less the
 * calling thread less the helpers taken and not yet given back.  Returns
 * the number taken (0 .. want). */
int threads_take(int want);

/* Gives back n helpers taken with threads_take; a helper may give back its
 * own share from its own thread when it is done. */
void threads_give(int n);

OXAPACK_END_DECLS

#endif /* OXAPACK_THREADS_H */
