/*
 * filename.cpp: file name patterns: numbered placeholders, comma
 * parameters, environment and home-directory substitution, full names.
 * SPDX-License-Identifier: MIT
 */
#include "oxapack/filename.h"

#include "oxapack/nothrow_int.h"
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#include <new>

namespace {

// Turns file name patterns into concrete names for the public functions at the end. The helpers in
// the unnamed namespace work on std::string and report failure as false; put_result then moves a
// finished text into the caller's buffer. Names that refer to the file system pass through
// unix_name, which substitutes first, then cuts at the first comma, then turns backslashes;
// full_name adds the canonical directory. The parameter, extension and placeholder functions work
// on the pattern without substitution. Nothing is kept between calls, but results depend on the
// environment, the password database and the working directory.
const char *const kFilenameVersion = "filename : V1.10";

const char kParamSeparator = ',';
const char kPlaceholder = '%';
const char kDirSeparator = '/';
const char kDosSeparator = '\\';
const char kEnvMark = '$';
const char kHomeMark = '~';
const char kOpenBrace = '{';
const char kCloseBrace = '}';
const char *const kNullDevice = "/dev/null";

/* Copies text into the caller's buffer; a text that does not fit in
 * buflen - 1 characters is refused (NULL, the buffer left empty): a cut
 * name would name another file. */
char *put_result(char *buffer, size_t buflen, const std::string &text) {
  if (!buffer || buflen == 0) return nullptr;
  // The test for buflen 0 has to come first, since buflen - 1 would wrap around to a huge value.
  // One byte is reserved for the terminator, so a text of 7 characters needs a buflen of 8.
  if (text.size() > buflen - 1) {
    buffer[0] = '\0';
    return nullptr;
  }
  memcpy(buffer, text.data(), text.size());
  buffer[text.size()] = '\0';
  return buffer;
}

/* The input text as a working text; false for a text longer than
 * FILENAME_MAXLEN characters (refused, not cut). */
bool working_text(const char *text, std::string &out) {
  // The scan stops one character past the limit, so an overlong text is recognised without being
  // read to its end.
  size_t n = strnlen(text, FILENAME_MAXLEN + 1);
  if (n > FILENAME_MAXLEN) return false;
  out.assign(text, n);
  return true;
}

/* Parameter parno of a working text; false when there are fewer. */
bool parameter_of(const std::string &text, long parno, std::string &param) {
  if (parno < 0) return false;
  // For 'a,b,' and parno 2 the loop finds the commas at 1 and 3 and leaves start at 4, the length
  // of the text. substr accepts that position and gives the empty last parameter.
  size_t start = 0;
  for (long i = 0; i < parno; i++) {
    size_t comma = text.find(kParamSeparator, start);
    if (comma == std::string::npos) return false;
    start = comma + 1;
  }
  size_t end = text.find(kParamSeparator, start);
  param = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
  return true;
}

/* Reads a name at *pps into name (at most maxlen characters); see
 * env_extract.  Returns false when the braces do not balance. */
bool extract_name(const char **pps, std::string &name, size_t maxlen) {
  // Works on a copy of the cursor; the caller's cursor is moved at the end even when the braces
  // turn out unbalanced.
  const char *p = *pps;
  const bool braced = (*p == kOpenBrace);
  int depth = 0;
  name.clear();
  while (*p) {
    const char c = *p;
    // This test comes before the brace tests, so '{a/b}' stops at the '/' with depth still 1 and
    // is refused.
    if (c == kDirSeparator || c == kEnvMark) break;
    if (c == kOpenBrace) {
      depth++;
      p++;
      continue;
    }
    if (c == kCloseBrace) {
      depth--;
      p++;
      if (depth < 0) break; /* a '}' too many */
      // Only a name that began with a brace ends at its matching one: '{AB}c' gives 'AB' and
      // leaves the cursor on 'c', while 'A{B}c' reads on and gives 'ABc'.
      if (braced && depth == 0) break;
      continue;
    }
    if (name.size() >= maxlen) break;
    name += c;
    p++;
  }
  *pps = p;
  return depth == 0;
}

/* Home directory of a user ("" for the real user of this process). */
bool home_directory(const std::string &user, std::string &home) {
  long size = sysconf(_SC_GETPW_R_SIZE_MAX);
  // sysconf returns -1 when the system names no limit; 16384 is then the starting size.
  std::vector<char> buf(size > 0 ? static_cast<size_t>(size) : 16384);
  struct passwd pw;
  struct passwd *result = nullptr;
  int rc;
  for (;;) {
    if (user.empty())
      rc = getpwuid_r(getuid(), &pw, buf.data(), buf.size(), &result);
    else
      rc = getpwnam_r(user.c_str(), &pw, buf.data(), buf.size(), &result);
    // ERANGE means that the entry did not fit. The buffer is doubled and the lookup repeated until
    // it has reached 1 MiB, which keeps the loop finite.
    if (rc != ERANGE || buf.size() >= (1u << 20)) break;
    buf.resize(buf.size() * 2);
  }
  // An unknown user is reported with rc 0 and a null result, so both have to be tested.
  if (rc != 0 || !result || !result->pw_dir || !result->pw_dir[0]) return false;
  // pw_dir points into buf, so the text is copied before buf goes out of scope.
  home = result->pw_dir;
  return true;
}

/* Environment, home-directory and brace substitution of a working text. */
bool substitute(const std::string &text, std::string &out) {
  const char *p = text.c_str();
  std::string name;
  out.clear();
  while (*p) {
    const char c = *p;
    if (c == kOpenBrace) {
      if (!extract_name(&p, name, FILENAME_MAXLEN)) return false;
      out += name;
    } else if (c == kEnvMark) {
      p++;
      if (!extract_name(&p, name, FILENAME_MAXLEN)) return false;
      // A '$' directly before '/', another '$' or the end has no name and stands for itself:
      // 'a$/b' stays 'a$/b'.
      if (name.empty()) {
        out += kEnvMark;
      } else {
        const char *value = getenv(name.c_str());
        if (!value) return false;
        // The value is appended to the output and not scanned again, so a '$' or brace inside it
        // stays as it is.
        out += value;
      }
    } else if (c == kHomeMark && out.empty()) {
      p++;
      // For '~/x' the name is empty, because reading stops at the '/'; home_directory then looks
      // up the real user, and '/x' is copied by later rounds.
      if (!extract_name(&p, name, FILENAME_MAXLEN)) return false;
      std::string home;
      if (!home_directory(name, home)) return false;
      out += home;
    } else if (c == kCloseBrace) {
      // The matching brace of a group is consumed by extract_name, so one met here was never
      // opened.
      return false;
    } else {
      out += c;
      p++;
    }
  }
  if (out.size() > FILENAME_MAXLEN) out.resize(FILENAME_MAXLEN);
  return true;
}

/* filename_unix on working texts. */
bool unix_name(const char *pattern, std::string &name) {
  std::string subst;
  std::string text;
  if (!pattern || !working_text(pattern, text) || !substitute(text, subst)) return false;
  // The cut comes after substitution, so a comma inside a variable's value ends the name as well.
  // Parameter 0 exists even in an empty text.
  if (!parameter_of(subst, 0, name)) return false;
  for (char &c : name)
    if (c == kDosSeparator) c = kDirSeparator;
  return true;
}

/* The canonical absolute name of a directory that exists and may be
 * entered.  Resolved with realpath(), so the working directory of the
 * process stays where it is: no way back that could fail. */
bool canonical_directory(const std::string &dir, std::string &canon) {
  char *resolved = realpath(dir.c_str(), nullptr);
  if (!resolved) return false;
  struct stat st;
  // realpath also succeeds for a plain file, hence the directory test. AT_EACCESS checks search
  // permission with the effective user and group, as entering the directory would.
  bool ok = stat(resolved, &st) == 0 && S_ISDIR(st.st_mode) &&
            faccessat(AT_FDCWD, resolved, X_OK, AT_EACCESS) == 0;
  if (ok) canon = resolved;
  free(resolved);
  return ok;
}

bool current_directory(std::string &cwd) {
  std::vector<char> buf(PATH_MAX + 1);
  if (!getcwd(buf.data(), buf.size())) return false;
  cwd = buf.data();
  return true;
}

bool full_name(const char *pattern, std::string &full) {
  std::string name;
  if (!unix_name(pattern, name)) return false;
  // Tested before the directory is resolved, so the null device keeps its name even where /dev is
  // a link.
  if (name == kNullDevice) {
    full = name;
    return true;
  }
  std::string dir;
  size_t slash = name.rfind(kDirSeparator);
  if (slash == std::string::npos) {
    if (!current_directory(dir)) return false;
  } else {
    std::string part = name.substr(0, slash);
    // For '/a' the part before the slash is empty, but the directory meant is the root.
    if (part.empty()) part = std::string(1, kDirSeparator);
    if (!canonical_directory(part, dir)) return false;
    name.erase(0, slash + 1);
  }
  // Only the root ends in a slash here; dropping it makes '/' and 'a' join to '/a' and not '//a'.
  if (!dir.empty() && dir.back() == kDirSeparator) dir.pop_back();
  // The last component is neither resolved nor required to exist, so names of files yet to be
  // created work too.
  full = dir + kDirSeparator + name;
  return true;
}

/* Runs body, which puts a name into the caller's buffer: null when it
 * fails, and when memory runs out. */
template <class Body> char *name_result(Body &&body) {
  return oxanothrow::guard(body, []() -> char * { return nullptr; });
}

/* What part makes of the Unix form of pattern, into the caller's buffer. */
template <class Part>
char *unix_part(char *buffer, size_t buflen, const char *pattern, Part &&part) {
  return name_result([&]() -> char * {
    std::string name;
    if (!unix_name(pattern, name)) return nullptr;
    return put_result(buffer, buflen, part(name));
  });
}

} // namespace

char *filename_parameter(char *buffer, size_t buflen, const char *pattern, long parno) {
  return name_result([&]() -> char * {
    std::string param;
    std::string text;
    if (!pattern || !working_text(pattern, text) || !parameter_of(text, parno, param))
      return nullptr;
    return put_result(buffer, buflen, param);
  });
}

char *env_subst(char *buffer, size_t buflen, const char *filepattern) {
  return name_result([&]() -> char * {
    std::string out;
    std::string text;
    if (!filepattern || !working_text(filepattern, text) || !substitute(text, out))
      return nullptr;
    return put_result(buffer, buflen, out);
  });
}

char *env_extract(char *buffer, size_t buflen, const char **pps) {
  return name_result([&]() -> char * {
    if (!buffer || buflen == 0 || !pps || !*pps) return nullptr;
    std::string name;
    if (!extract_name(pps, name, buflen - 1)) return nullptr;
    return put_result(buffer, buflen, name);
  });
}

char *filename_unix(char *buffer, size_t buflen, const char *pattern) {
  return unix_part(buffer, buflen, pattern, [](const std::string &name) { return name; });
}

char *filename_path(char *buffer, size_t buflen, const char *pattern) {
  return unix_part(buffer, buflen, pattern, [](const std::string &name) {
    size_t slash = name.rfind(kDirSeparator);
    return slash == std::string::npos ? std::string("./") : name.substr(0, slash + 1);
  });
}

char *filename_name(char *buffer, size_t buflen, const char *pattern) {
  return unix_part(buffer, buflen, pattern, [](const std::string &name) {
    size_t slash = name.rfind(kDirSeparator);
    return slash == std::string::npos ? name : name.substr(slash + 1);
  });
}

char *ext_split(char *buffer, size_t buflen, const char *pattern, int c, int mode) {
  return name_result([&]() -> char * {
    if (!pattern || (mode != 0 && mode != 1)) return nullptr;
    std::string name;
    std::string text;
    if (!working_text(pattern, text) || !parameter_of(text, 0, name)) return nullptr;
    size_t pos = name.rfind(static_cast<char>(c));
    if (pos == std::string::npos)
      return put_result(buffer, buflen, mode == 0 ? name : std::string());
    return put_result(buffer, buflen,
                      mode == 0 ? name.substr(0, pos) : name.substr(pos + 1));
  });
}

char *filename_body(char *buffer, size_t buflen, const char *pattern) {
  return ext_split(buffer, buflen, pattern, '.', 0);
}

char *filename_extension(char *buffer, size_t buflen, const char *pattern) {
  return ext_split(buffer, buflen, pattern, '.', 1);
}

char *filename_full(char *buffer, size_t buflen, const char *pattern) {
  return oxanothrow::guard(
      [&]() -> char * {
        std::string full;
        if (!full_name(pattern, full)) return nullptr;
        return put_result(buffer, buflen, full);
      },
      [&]() -> char * {
        /* tells the caller that the name may well exist */
        errno = ENOMEM;
        return nullptr;
      });
}

int filename_has_path(const char *filename) {
  return filename && strchr(filename, kDirSeparator) ? 1 : 0;
}

int filename_has_pattern(const char *filename) {
  return filename && strchr(filename, kPlaceholder) ? 1 : 0;
}

char *filename_pattern(char *buffer, size_t buflen, const char *pattern, long number) {
  return name_result([&]() -> char * {
    if (!pattern) return nullptr;
    std::string text;
    if (!working_text(pattern, text)) return nullptr;
    size_t first = text.find(kPlaceholder);
    if (first != std::string::npos) {
      /* |number| without overflow for LONG_MIN */
      unsigned long magnitude = number < 0 ? 0UL - static_cast<unsigned long>(number)
                                           : static_cast<unsigned long>(number);
      std::string digits = std::to_string(magnitude);
      size_t next = digits.size(); /* digits taken from the right */
      for (size_t i = text.rfind(kPlaceholder) + 1; i-- > first;) {
        if (text[i] != kPlaceholder) continue;
        text[i] = next > 0 ? digits[--next] : '0';
      }
      if (number < 0) text[first] = '-';
    }
    return put_result(buffer, buflen, text);
  });
}

int filename_exists(const char *filename) {
  return oxanothrow::guard(
      [&]() -> int {
        std::string name;
        if (!unix_name(filename, name)) return 0;
        std::string dir = ".";
        size_t slash = name.rfind(kDirSeparator);
        if (slash != std::string::npos) {
          dir = name.substr(0, slash + 1);
          name.erase(0, slash + 1);
        }
        DIR *d = opendir(dir.c_str());
        if (!d) return 0;
        int found = 0;
        for (struct dirent *e; !found && (e = readdir(d)) != nullptr;)
          found = strcmp(e->d_name, name.c_str()) == 0;
        closedir(d);
        return found;
      },
      [&]() -> int {
        errno = ENOMEM; /* not known to be missing */
        return 0;
      });
}

int filename_compare(const char *filename1, const char *filename2) {
  return oxanothrow::guard(
      [&]() -> int {
        /* the same text makes the same full name: no need to look at the
         * file system (the image loop compares a block's name with its own
         * for every image) */
        if (filename1 && filename2 && strcmp(filename1, filename2) == 0) return 0;
        std::string full1, full2;
        if (!full_name(filename1, full1)) full1.clear();
        if (!full_name(filename2, full2)) full2.clear();
        return strcmp(full1.c_str(), full2.c_str());
      },
      [&]() -> int { return 0; });
}

const char *filename_version(void) {
  return kFilenameVersion;
}
