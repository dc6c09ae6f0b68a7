/*
 * tooloutput.h: the one rule by which the tools write a file (header only),
 * shared by every program of tools/ that writes one.
 *
 * A tool never changes a file it reads, never writes into anything but a
 * regular file, and never replaces a file of another kind than its own
 * unless it is told to:
 *
 *   check_output(tool, out, rule)  refuses OUT with a report, before any
 *                                  work is done, when
 *     - OUT is one of the tool's inputs (the same device and inode, hard
 *       links and other names of the file included): always;
 *     - OUT exists and is not a regular file (a directory, a device node,
 *       a FIFO, a socket, a symbolic link): always;
 *     - OUT is a regular file that rule.own_format does not recognise as
 *       the tool's own kind (a PNG picture for oxa2png): unless rule.force
 *       (the tool's --force option);
 *     - OUT is a file of the tool's own kind and rule.own_needs_force (a
 *       tool whose outputs are worth more than a picture, oxa2nexus):
 *       unless rule.force.
 *   write_replacing(tool, out, write)  writes the new content into a fresh
 *                                  file beside OUT and renames it onto OUT
 *                                  once it is complete, so that OUT is never
 *                                  left half written and a failure leaves
 *                                  nothing behind; the rename replaces OUT's
 *                                  own directory entry, never what a link
 *                                  would point to.
 *   keep_running_at_size_limit()   call first in main: beyond a file size
 *                                  limit (ulimit -f) a write then fails with
 *                                  EFBIG and is reported, instead of the
 *                                  process being killed by SIGXFSZ with its
 *                                  temporary file left behind.
 *
 * The inputs of a tool are the files it reads; input_files(name) gives them
 * for an input named on the command line: the file itself and, for a BSL
 * header, the data files of its memories.
 *
 * Failures are reported as toolcli::report does (module, routine, message
 * naming OUT and the reason, status line) and return the status:
 * FileProtected (OUT is an input, or of another kind without force),
 * FileOpeningError (OUT is no regular file, or cannot be created),
 * FileWriteError (writing or renaming failed).
 * SPDX-License-Identifier: MIT
 */
#ifndef TOOLS_TOOLOUTPUT_H
#define TOOLS_TOOLOUTPUT_H

#include "tools/toolcli.h"

#include "oxapack/bslio.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace toolout {

/* What a tool may replace. */
struct OutputRule {
  /* The files the tool reads (see input_files). */
  std::vector<std::string> inputs;
  /* Name of the tool's own kind of file, for the messages ("PNG picture"). */
  const char *kind;
  /* True when the existing regular file at a path is of that kind. */
  std::function<bool(const std::string &)> own_format;
  /* Replace an existing regular file of another kind (--force). */
  bool force = false;
  /* An existing file of the tool's own kind is replaced only with force
   * too. */
  bool own_needs_force = false;
};

inline void keep_running_at_size_limit() {
  std::signal(SIGXFSZ, SIG_IGN);
}

/* The first `n` bytes of a file, fewer when it is shorter ("" when it
 * cannot be read). */
inline std::string first_bytes(const std::string &path, size_t n) {
  std::string bytes(n, '\0');
  FILE *f = std::fopen(path.c_str(), "rb");
  if (!f) return "";
  size_t got = std::fread(&bytes[0], 1, n, f);
  std::fclose(f);
  bytes.resize(got);
  return bytes;
}

/* The files an input named `name` consists of: the file itself, and when
 * it is a BSL header the data files of its memories (each also with the
 * trailing full stop under which the reader tries it). */
inline std::vector<std::string> input_files(const std::string &name) {
  std::vector<std::string> files{name};
  int stream = open_bsl_file(name.c_str(), "read");
  if (stream < 0) return files;
  size_t slash = name.rfind('/');
  const std::string dir = slash == std::string::npos ? "" : name.substr(0, slash + 1);
  long lo = 0, hi = -1;
  if (bsl_memory_range(stream, &lo, &hi) == 0)
    for (long m = lo; m <= hi; ++m) {
      const char *file = nullptr;
      if (bsl_memory_info(stream, m, nullptr, nullptr, nullptr, &file) != 0 || !file)
        continue;
      files.push_back(dir + file);
      files.push_back(dir + file + ".");
    }
  close_bsl_file(stream);
  return files;
}

/* Applies the rule to `out`: Success, or the status after the report. */
inline int check_output(const char *tool, const std::string &out,
                        const OutputRule &rule) {
  struct stat own;
  if (lstat(out.c_str(), &own) != 0) {
    if (errno == ENOENT) return Success; /* a new file */
    return toolcli::report(tool, "check_output", out + ": " + std::strerror(errno),
                           FileOpeningError);
  }
  struct stat target;
  const bool have_target = stat(out.c_str(), &target) == 0;
  for (const std::string &input : rule.inputs) {
    struct stat in;
    if (have_target && stat(input.c_str(), &in) == 0 && in.st_dev == target.st_dev &&
        in.st_ino == target.st_ino)
      return toolcli::report(tool, "check_output",
                             out + ": is the input " + input +
                                 ", which is only read; give another output name",
                             FileProtected);
  }
  if (!S_ISREG(own.st_mode))
    return toolcli::report(tool, "check_output",
                           out + ": exists and is no regular file (a directory, "
                                 "device, FIFO or link); give another output name",
                           FileOpeningError);
  if (rule.force) return Success;
  if (rule.own_format && !rule.own_format(out))
    return toolcli::report(
        tool, "check_output",
        out + ": exists and is no " + rule.kind + "; --force replaces it", FileProtected);
  if (rule.own_needs_force)
    return toolcli::report(tool, "check_output",
                           out + ": exists; --force (-f) replaces it", FileProtected);
  return Success;
}

/* Writes OUT through a new file beside it, renamed onto OUT once `write`
 * has written it completely and it is closed.  `write` returns false with
 * a message in *error when it fails.  Success, or the status after the
 * report; on failure nothing is left behind and OUT is as it was. */
inline int write_replacing(const char *tool, const std::string &out,
                           const std::function<bool(FILE *, std::string *)> &write) {
  std::string temp = out + ".XXXXXX";
  int fd = mkstemp(&temp[0]);
  if (fd < 0)
    return toolcli::report(tool, "write_replacing", out + ": " + std::strerror(errno),
                           FileOpeningError);
  /* the new file goes on every way out but a completed rename */
  struct Temp {
    std::string name;
    bool keep = false;
    ~Temp() {
      if (!keep) unlink(name.c_str());
    }
  } guard{temp};
  mode_t mask = umask(0);
  umask(mask);
  fchmod(fd, 0666 & ~mask);
  FILE *f = fdopen(fd, "wb");
  if (!f) {
    int e = errno;
    close(fd);
    return toolcli::report(tool, "write_replacing", out + ": " + std::strerror(e),
                           FileOpeningError);
  }
  std::string error;
  bool ok = write(f, &error);
  if (std::fflush(f) != 0 && ok) {
    ok = false;
    error = std::strerror(errno);
  }
  if (std::fclose(f) != 0 && ok) {
    ok = false;
    error = std::strerror(errno);
  }
  /* what stands at OUT now is replaced: no directory or device entry, even
   * if one took the place of what was checked */
  struct stat st;
  if (ok && lstat(out.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
    ok = false;
    error = "no longer a regular file";
  }
  if (ok && std::rename(temp.c_str(), out.c_str()) != 0) {
    ok = false;
    error = std::strerror(errno);
  }
  if (!ok)
    return toolcli::report(tool, "write_replacing", out + ": " + error, FileWriteError);
  guard.keep = true;
  return Success;
}

} // namespace toolout

#endif /* TOOLS_TOOLOUTPUT_H */
