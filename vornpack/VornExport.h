/*
 * VornExport.h: visibility of the processing framework's interface.
 *
 * Every public header of the framework puts its declarations between
 * VORNPACK_BEGIN_DECLS and VORNPACK_END_DECLS, after its own includes: they
 * get default visibility, so that the shared library, compiled with
 * -fvisibility=hidden, exports them and nothing else.  The framework's
 * interface is C++ (its names keep C++ linkage).
 * SPDX-License-Identifier: MIT
 */
#ifndef VORNPACK_VORNEXPORT_H
#define VORNPACK_VORNEXPORT_H

#if defined(__GNUC__) || defined(__clang__)
#define VORNPACK_BEGIN_DECLS _Pragma("GCC visibility push(default)")
#define VORNPACK_END_DECLS _Pragma("GCC visibility pop")
#else
#define VORNPACK_BEGIN_DECLS
#define VORNPACK_END_DECLS
#endif

#endif /* VORNPACK_VORNEXPORT_H */
