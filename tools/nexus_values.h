/*
 * nexus_values.h: how oxa2nexus reads header values (header only): a value
 * that is one decimal number, whole numbers among them; any text made valid
 * UTF-8 for HDF5 strings; and header keys made into HDF5 link names.
 * SPDX-License-Identifier: MIT
 */
#ifndef TOOLS_NEXUS_VALUES_H
#define TOOLS_NEXUS_VALUES_H

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <string>

namespace nexusvalues {

/* True for the blanks that may stand around a number. */
inline bool is_blank(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v';
}

inline bool is_digit(char c) {
  return c >= '0' && c <= '9';
}

/* A value that is one finite decimal number, with blanks around it allowed:
 * a sign, digits with an optional point (or a point and digits), an
 * optional exponent.  Hexadecimal numbers, "nan", "inf", lists and units
 * are texts.  *integer tells whether it is a whole number written without
 * point and exponent that fits 64 bits; then *whole holds it. */
inline bool read_number(const std::string &text, double *value, bool *integer,
                        long long *whole) {
  size_t b = 0, e = text.size();
  while (b < e && is_blank(text[b]))
    ++b;
  while (e > b && is_blank(text[e - 1]))
    --e;
  std::string t = text.substr(b, e - b);
  size_t i = 0;
  if (i < t.size() && (t[i] == '+' || t[i] == '-')) ++i;
  size_t digits = 0;
  while (i < t.size() && is_digit(t[i]))
    ++i, ++digits;
  bool plain = true;
  if (i < t.size() && t[i] == '.') {
    plain = false;
    ++i;
    while (i < t.size() && is_digit(t[i]))
      ++i, ++digits;
  }
  if (digits == 0) return false;
  if (i < t.size() && (t[i] == 'e' || t[i] == 'E')) {
    plain = false;
    ++i;
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) ++i;
    size_t exponent = 0;
    while (i < t.size() && is_digit(t[i]))
      ++i, ++exponent;
    if (exponent == 0) return false;
  }
  if (i != t.size()) return false;
  double v = std::strtod(t.c_str(), nullptr);
  if (!std::isfinite(v)) return false;
  *value = v;
  *integer = false;
  if (plain) {
    errno = 0;
    long long w = std::strtoll(t.c_str(), nullptr, 10);
    if (errno == 0) {
      *integer = true;
      *whole = w;
    }
  }
  return true;
}

/* Length of the valid UTF-8 sequence at s[i] (1 to 4), 0 when none starts
 * there: overlong forms, surrogates and code points above U+10FFFF are not
 * valid. */
inline size_t utf8_sequence(const std::string &s, size_t i) {
  unsigned char c = static_cast<unsigned char>(s[i]);
  if (c < 0x80) return 1;
  size_t n;
  unsigned long cp;
  if (c >= 0xc2 && c <= 0xdf) {
    n = 2;
    cp = c & 0x1f;
  } else if (c >= 0xe0 && c <= 0xef) {
    n = 3;
    cp = c & 0x0f;
  } else if (c >= 0xf0 && c <= 0xf4) {
    n = 4;
    cp = c & 0x07;
  } else {
    return 0;
  }
  if (i + n > s.size()) return 0;
  for (size_t k = 1; k < n; ++k) {
    unsigned char d = static_cast<unsigned char>(s[i + k]);
    if ((d & 0xc0) != 0x80) return 0;
    cp = (cp << 6) | (d & 0x3f);
  }
  static const unsigned long kLeast[5] = {0, 0, 0x80, 0x800, 0x10000};
  if (cp < kLeast[n] || cp > 0x10ffff || (cp >= 0xd800 && cp <= 0xdfff)) return 0;
  return n;
}

/* The text as valid UTF-8, as HDF5 strings of that encoding must be:
 * valid sequences stay, every other byte is read as Latin-1 (the usual
 * encoding of old headers) and written as its UTF-8 form.  NUL bytes,
 * which would end an HDF5 string, become U+FFFD. */
inline std::string utf8(const std::string &text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    size_t n = utf8_sequence(text, i);
    if (text[i] == '\0') {
      out += "\xef\xbf\xbd";
      ++i;
    } else if (n > 0) {
      out.append(text, i, n);
      i += n;
    } else {
      unsigned char c = static_cast<unsigned char>(text[i]);
      out += static_cast<char>(0xc0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3f));
      ++i;
    }
  }
  return out;
}

/* An HDF5 link name for a header key: valid UTF-8, every '/' (the path
 * separator) replaced by '_', and "_" for a key that is empty or "." or
 * "..". */
inline std::string link_name(const std::string &key) {
  std::string name = utf8(key);
  for (char &c : name)
    if (c == '/') c = '_';
  if (name.empty() || name == "." || name == "..") name = "_";
  return name;
}

} // namespace nexusvalues

#endif /* TOOLS_NEXUS_VALUES_H */
