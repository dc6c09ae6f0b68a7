/*
 * cpu_int.h: what the processor offers the vector code of the library and
 * the program (not installed, not part of the public interface): each
 * feature asked of the processor once.
 * SPDX-License-Identifier: MIT
 */
#ifndef OXAPACK_CPU_INT_H
#define OXAPACK_CPU_INT_H

#if defined(__x86_64__) || defined(__i386__)
namespace oxacpu {

inline bool has_ssse3() {
  static const bool yes = __builtin_cpu_supports("ssse3");
  return yes;
}

inline bool has_avx2() {
  static const bool yes = __builtin_cpu_supports("avx2");
  return yes;
}

} // namespace oxacpu
#endif

#endif /* OXAPACK_CPU_INT_H */
