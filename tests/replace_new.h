/*
 * replace_new.h: the global operators new and delete of a test program that
 * counts or fails allocations.  The including file defines, before it
 * includes this, in an unnamed namespace:
 *
 *   void *allocate(size_t n);                  (throws std::bad_alloc)
 *   void *allocate_nothrow(size_t n) noexcept; (nullptr on failure)
 *
 * both taking their memory from malloc, which the deletes give back to.
 * Include it in one file of the program only.
 * SPDX-License-Identifier: MIT
 */
#ifndef TESTS_REPLACE_NEW_H
#define TESTS_REPLACE_NEW_H

#include <cstdlib>
#include <new>

void *operator new(size_t n) {
  return allocate(n);
}
void *operator new[](size_t n) {
  return allocate(n);
}
void *operator new(size_t n, const std::nothrow_t &) noexcept {
  return allocate_nothrow(n);
}
void *operator new[](size_t n, const std::nothrow_t &) noexcept {
  return allocate_nothrow(n);
}
void operator delete(void *p) noexcept {
  std::free(p);
}
void operator delete[](void *p) noexcept {
  std::free(p);
}
void operator delete(void *p, size_t) noexcept {
  std::free(p);
}
void operator delete[](void *p, size_t) noexcept {
  std::free(p);
}

#endif
