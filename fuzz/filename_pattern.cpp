/*
 * filename_pattern.cpp: libFuzzer target for file name patterns
 * (substitution, parameters, placeholders, splitting).
 *
 * The input is one pattern; every function must return a terminated text
 * or NULL, never read or write outside its buffers.
 * SPDX-License-Identifier: MIT
 */
#include "oxapack/filename.h"
#include "oxapack/strlib.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  std::string pattern(reinterpret_cast<const char *>(data), size);
  const char *p = pattern.c_str();
  static bool env_set = false;
  if (!env_set) {
    setenv("FUZZ_VAR", "/fuzz/dir", 1);
    env_set = true;
  }
  char buf[64]; /* small, so results are cut */
  char big[FILENAME_MAXLEN + 1];
  env_subst(buf, sizeof buf, p);
  env_subst(big, sizeof big, p);
  const char *cursor = p;
  env_extract(buf, sizeof buf, &cursor);
  for (long parno = -1; parno < 4; parno++)
    filename_parameter(buf, sizeof buf, p, parno);
  filename_unix(big, sizeof big, p);
  filename_path(buf, sizeof buf, p);
  filename_name(buf, sizeof buf, p);
  filename_body(buf, sizeof buf, p);
  filename_extension(buf, sizeof buf, p);
  filename_pattern(buf, sizeof buf, p, size % 2 ? -static_cast<long>(size) : 12345L);
  filename_pattern(big, sizeof big, p, 7);
  filename_full(big, sizeof big, p);
  /* the string helpers on the same text */
  std::string s = pattern;
  strlib_trim(&s[0]);
  strlib_collapse(&s[0]);
  char *sv[8];
  strlib_split(sv, 8, &s[0]);
  strlib_param(buf, sizeof buf, p, ',', 2);
  std::string t = pattern;
  char *lasts = nullptr;
  for (char *tok = strlib_tok_r(&t[0], ",;", &lasts); tok;
       tok = strlib_tok_r(nullptr, ",;", &lasts)) {
  }
  return 0;
}
