/*
 * oxa_export.h: linkage and visibility of the data library's interface.
 *
 * Every public header of the data library puts its declarations between
 * OXAPACK_BEGIN_DECLS and OXAPACK_END_DECLS, after its own includes.  In C++
 * they get C linkage, so that C programs and foreign-function interfaces
 * (Python's ctypes and cffi) call the functions by their plain names; in
 * either language they get default visibility, so that the shared library,
 * compiled with -fvisibility=hidden, exports them and nothing else (the
 * internal namespaces of the .cpp files stay inside it).  The headers are C99
 * as well as C++; what only C++ can say (inline helpers with references)
 * follows OXAPACK_END_DECLS under #ifdef __cplusplus.
 * SPDX-License-Identifier: MIT
 */
#ifndef OXAPACK_OXA_EXPORT_H
#define OXAPACK_OXA_EXPORT_H

#if defined(__GNUC__) || defined(__clang__)
#define OXAPACK_VISIBILITY_PUSH _Pragma("GCC visibility push(default)")
#define OXAPACK_VISIBILITY_POP _Pragma("GCC visibility pop")
#else
#define OXAPACK_VISIBILITY_PUSH
#define OXAPACK_VISIBILITY_POP
#endif

#ifdef __cplusplus
#define OXAPACK_BEGIN_DECLS                                                              \
  extern "C" {                                                                           \
  OXAPACK_VISIBILITY_PUSH
#define OXAPACK_END_DECLS                                                                \
  OXAPACK_VISIBILITY_POP                                                                 \
  }
#else
#define OXAPACK_BEGIN_DECLS OXAPACK_VISIBILITY_PUSH
#define OXAPACK_END_DECLS OXAPACK_VISIBILITY_POP
#endif

#endif /* OXAPACK_OXA_EXPORT_H */
