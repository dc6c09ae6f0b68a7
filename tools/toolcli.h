/*
 * toolcli.h: command-line handling shared by the oxainfo, oxa2png and oxa2nexus
 * tools
 * (header only): option tables, the usage text made from them, number
 * readers, and failure reports in the form hm2vorn prints them.
 *
 * Options are "-x VALUE" or "--name VALUE" ("--name=VALUE" too), in any
 * place among the positional arguments; "--" ends the options.  As in
 * hm2vorn, a word of a sign and a digit ("-5") is a positional number.
 * SPDX-License-Identifier: MIT
 */
#ifndef TOOLS_TOOLCLI_H
#define TOOLS_TOOLCLI_H

#include "hm2vorn_version.h"
#include "oxapack/bslorder.h"
#include "oxapack/oxaio.h"
#include "vornpack/VornError.h"
#include "vornpack/VornExpression.h"

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace toolcli {

/* One option of a tool. */
struct Option {
  int id;
  char letter;       /* short form "-x"; 0 for none */
  const char *name;  /* long form "--name" */
  const char *value; /* name of the value in the help; null for a switch */
  const char *help;
};

/* An option as given: its id and its value ("" for a switch). */
struct Given {
  int id;
  std::string value;
};

/* Records a failure of the tool in the error block and prints the report
 * (module, routine, message, status line; for status 100 the data
 * library's text of errval) on the error stream.  Returns the status. */
inline int report(const char *tool, const char *routine, const std::string &message,
                  int status, int errval = 0) {
  SetVornError(tool, routine, message.c_str());
  if (status == ExternalErrorReport) SetVornErrorExternal(errval, nullptr);
  return ReportVornStatus(status, 0);
}

/* A data library failure: status 100 with the library's error value. */
inline int report_data(const char *tool, const char *routine, const std::string &message,
                       int errval) {
  return report(tool, routine, message, ExternalErrorReport, errval);
}

inline void print_usage(FILE *out, const char *synopsis, const char *about,
                        const Option *table, size_t n) {
  std::fprintf(out, "usage: %s\n%s\noptions:\n", synopsis, about);
  for (size_t i = 0; i < n; ++i) {
    const Option &o = table[i];
    std::string words = o.letter ? std::string("-") + o.letter + ", " : "    ";
    words += std::string("--") + o.name;
    if (o.value) words += std::string(" ") + o.value;
    std::fprintf(out, "  %-26s %s\n", words.c_str(), o.help);
  }
}

/* --version: the tool's own version line, then the package version and
 * the source revision the tool was built from. */
inline void print_version(const char *version_line) {
  std::printf("%s\n%s\n", version_line, HM2VORN_PACKAGE_LINE);
}

/* How the byte order of a BSL data set was chosen. */
enum class BslOrderSource { NotBsl, Given, Detected, Assumed };

/* Sets the byte order in which the data library reads the BSL data set
 * `file` when it is opened next: the one given with -b (given 1 or 2), else
 * the one its values show, else high byte first, the format's default.
 * Returns how it was chosen (NotBsl for a file that is no BSL set) and the
 * order in *order. */
inline BslOrderSource choose_bsl_order(const char *file, long given, int *order) {
  const int detected = bsl_detect_byteorder(file, nullptr);
  BslOrderSource source;
  if (detected < 0) {
    source = BslOrderSource::NotBsl;
    *order = given ? static_cast<int>(given) : BOrderHighByteFirst;
  } else if (given) {
    source = BslOrderSource::Given;
    *order = static_cast<int>(given);
  } else if (detected) {
    source = BslOrderSource::Detected;
    *order = detected;
  } else {
    source = BslOrderSource::Assumed;
    *order = BOrderHighByteFirst;
  }
  oxa_set_bsl_input_byteorder(*order);
  return source;
}

/* The words that tell how a BSL byte order was chosen. */
inline const char *bsl_order_source_text(BslOrderSource source) {
  switch (source) {
  case BslOrderSource::Given:
    return "given with -b";
  case BslOrderSource::Detected:
    return "detected from the data";
  case BslOrderSource::Assumed:
    return "assumed, the data do not tell (-b gives it)";
  default:
    return "";
  }
}

/* True for a word that is a positional number: a sign and a digit. */
inline bool is_number_word(const char *w) {
  return (w[0] == '-' || w[0] == '+') && std::isdigit(static_cast<unsigned char>(w[1]));
}

/* Reads argv against the option table.  Returns Success, or the status of
 * the failure after printing its report (NoOption for an unknown option,
 * ScanEmpty for a missing value). */
inline int parse(const char *tool, int argc, char **argv, const Option *table, size_t n,
                 std::vector<Given> *given, std::vector<std::string> *args) {
  bool options_end = false;
  for (int i = 1; i < argc; ++i) {
    const char *w = argv[i];
    if (options_end || w[0] != '-' || w[1] == '\0' || is_number_word(w)) {
      args->push_back(w);
      continue;
    }
    if (std::strcmp(w, "--") == 0) {
      options_end = true;
      continue;
    }
    const Option *found = nullptr;
    std::string inline_value;
    bool has_inline = false;
    if (w[1] == '-') {
      std::string name = w + 2;
      size_t eq = name.find('=');
      if (eq != std::string::npos) {
        inline_value = name.substr(eq + 1);
        has_inline = true;
        name.resize(eq);
      }
      for (size_t k = 0; k < n && !found; ++k)
        if (name == table[k].name) found = &table[k];
    } else if (w[2] == '\0') {
      for (size_t k = 0; k < n && !found; ++k)
        if (table[k].letter == w[1]) found = &table[k];
    }
    if (!found)
      return report(tool, "options", std::string("unknown option ") + w, NoOption);
    Given g{found->id, ""};
    if (found->value) {
      if (has_inline)
        g.value = inline_value;
      else if (i + 1 < argc)
        g.value = argv[++i];
      else
        return report(tool, "options",
                      std::string("option ") + w + " needs a value (" + found->value +
                          ")",
                      ScanEmpty);
    } else if (has_inline) {
      return report(tool, "options",
                    std::string("option --") + found->name + " takes no value",
                    ScanError);
    }
    given->push_back(g);
  }
  return Success;
}

/* An integer expression of the whole text (units and operators allowed, as
 * in hm2vorn; nothing may follow it).  Returns Success or the status. */
inline int read_long(const std::string &text, long *value) {
  if (text.empty() || text.find(',') != std::string::npos) return ScanError;
  int status = Success;
  long v = longexpr(text.c_str(), &status);
  if (status == Success) *value = v;
  return status;
}

/* A floating-point expression of the whole text. */
inline int read_double(const std::string &text, double *value) {
  if (text.empty() || text.find(',') != std::string::npos) return ScanError;
  int status = Success;
  double v = doubleexpr(text.c_str(), &status);
  if (status == Success) *value = v;
  return status;
}

/* The report of an option value that cannot be used: "OPTION: bad value
 * 'VALUE' (EXPECTED)", with the reader's status (ScanError when it had
 * none).  Returns the status. */
inline int bad_value(const char *tool, const char *option, const std::string &value,
                     int status, const char *expected) {
  return report(tool, "options",
                std::string(option) + ": bad value '" + value + "' (" + expected + ")",
                status == Success ? ScanError : status);
}

/* The byte order of BSL data, BOrderLowByteFirst (1) or BOrderHighByteFirst
 * (2).  Returns Success, the reader's status or OutOfRange. */
inline int read_byte_order(const std::string &text, long *order) {
  long v = 0;
  int status = read_long(text, &v);
  if (status != Success) return status;
  if (v != BOrderLowByteFirst && v != BOrderHighByteFirst) return OutOfRange;
  *order = v;
  return Success;
}

/* A list of integers and ranges, "1,3,5-9" ("-1" is the number -1, "-3--1"
 * the range from -3 to -1).  Each range is a pair (first, last). */
inline bool read_ranges(const std::string &text,
                        std::vector<std::pair<long, long>> *out) {
  const char *p = text.c_str();
  auto number = [&p](long *v) {
    char *end;
    errno = 0;
    if (!(std::isdigit(static_cast<unsigned char>(*p)) ||
          ((*p == '-' || *p == '+') && std::isdigit(static_cast<unsigned char>(p[1])))))
      return false;
    long long x = std::strtoll(p, &end, 10);
    if (errno != 0 || x < LONG_MIN || x > LONG_MAX) return false;
    *v = static_cast<long>(x);
    p = end;
    return true;
  };
  for (;;) {
    long first, last;
    if (!number(&first)) return false;
    last = first;
    if (*p == '-') {
      ++p;
      if (!number(&last) || last < first) return false;
    }
    out->emplace_back(first, last);
    if (*p != ',') break;
    ++p;
  }
  return *p == '\0';
}

inline bool in_ranges(const std::vector<std::pair<long, long>> &ranges, long v) {
  if (ranges.empty()) return true;
  for (const auto &r : ranges)
    if (v >= r.first && v <= r.second) return true;
  return false;
}

} // namespace toolcli

#endif /* TOOLS_TOOLCLI_H */
