/*
 * VornReplacekey.cpp: replaces references to header values, image and file
 * numbers in texts, and evaluates the results.
 * SPDX-License-Identifier: MIT
 */
#include "vornpack/VornReplacekey.h"

#include <cstdio>
#include <cstring>

#include "oxapack/filename.h"
#include "oxapack/numio.h"
#include "oxapack/oxaio.h"
#include "oxapack/strlib.h"
#include "vornpack/VornError.h"
#include "vornpack/VornExpression.h"
#include "vornpack/VornImage.h"

namespace {

const char *const kVornReplacekeyVersion = "VornReplacekey : V1.0 2012-01-31";

/* Capacities of the working texts, in characters. */
const size_t kKeyLen = 64;     /* a key */
const size_t kNumberLen = 512; /* a block or parameter field */
const size_t kValueLen = 512;  /* a value */

/* Deepest nesting of references; a "[" below it is an ordinary character. */
const int kMaxLevel = 32;

/* A text of fixed capacity being written; what does not fit is dropped and
 * noted.  The buffer holds cap + 1 bytes. */
struct Sink {
  char *buf;
  size_t cap;
  size_t len;
  bool dropped;
  Sink(char *buffer, size_t capacity)
      : buf(buffer), cap(capacity), len(0), dropped(false) {}
  void put(char c) {
    if (len < cap)
      buf[len++] = c;
    else
      dropped = true;
  }
  void put(const char *s, size_t n) {
    for (size_t i = 0; i < n; i++)
      put(s[i]);
  }
  const char *end() {
    buf[len] = '\0';
    return buf;
  }
};

/* Special keys: values of the image block or of the command block. */
struct Special {
  const char *name;
  bool numeric;
  long (*number)(const CmdBlk *, const ImgBlk *, const long *Num, int b);
  const char *(*text)(const ImgBlk *, char *buffer, size_t buflen);
};

long file_number(const CmdBlk *, const ImgBlk *ib, const long *, int b) {
  return ib[b].FileNumber;
}
long loop_number(const CmdBlk *, const ImgBlk *ib, const long *, int b) {
  return ib[b].LoopNumber;
}
long image_number(const CmdBlk *, const ImgBlk *, const long *Num, int b) {
  return Num ? Num[b] : 1;
}
long memory_number(const CmdBlk *, const ImgBlk *ib, const long *, int b) {
  return ib[b].Memory.V;
}
long cycles(const CmdBlk *pcb, const ImgBlk *, const long *, int) {
  return pcb->Cycles;
}
/* The full name of the block's file; the name as opened when its directory
 * cannot be found. */
const char *file_name(const ImgBlk *pib, char *buffer, size_t buflen) {
  if (!filename_full(buffer, buflen, pib->FileName))
    std::snprintf(buffer, buflen, "%s", pib->FileName);
  return buffer;
}
const char *file_path(const ImgBlk *pib, char *buffer, size_t buflen) {
  char name[kValueLen + 1];
  return filename_path(buffer, buflen, file_name(pib, name, sizeof name));
}

/* In the order of lookup: the first name that begins the key wins. */
const Special kSpecials[] = {
    {"FNUM", true, file_number, nullptr},  {"LNUM", true, loop_number, nullptr},
    {"INUM", true, image_number, nullptr}, {"MNUM", true, memory_number, nullptr},
    {"FNAME", false, nullptr, file_name},  {"FPATH", false, nullptr, file_path},
    {"CYCLES", true, cycles, nullptr},
};

/* One substitution: the blocks and defaults of the caller and the cursor in
 * the input. */
class Replacer {
public:
  Replacer(const CmdBlk *pcb, const ImgBlk *ib, const long *Num, int blkno, long npar,
           const char *input)
      : pcb_(pcb), ib_(ib), num_(Num), nblocks_(pcb->ImgBlkLen), npar_(npar),
        trace_(pcb->TestBit), in_(input) {
    blkno_ = limit(blkno, 0, nblocks_ - 1);
  }

  /* Copy with substitution: every "[" starts a reference, anything else,
   * a lone "]" included, is copied. */
  void copy(Sink &out) {
    if (trace_ > 1) std::printf(" -- spstring (level = %d)\n", 0);
    if (trace_ > 2) std::printf("    in = \"%s\"\n", in_);
    while (*in_) {
      if (*in_ == VORNRPK_START) {
        in_++;
        reference(out, 1, npar_);
        if (trace_ > 2) std::printf("    next = \"%s\"\n", in_);
      } else {
        out.put(*in_++);
      }
    }
  }

private:
  const CmdBlk *pcb_;
  const ImgBlk *ib_;
  const long *num_;
  int nblocks_;
  int blkno_; /* default block, -1 when there are no blocks */
  long npar_;
  int trace_;
  const char *in_;

  static int limit(long value, int low, int high) {
    if (high < low) return -1;
    if (value < low) return low;
    if (value > high) return high;
    return static_cast<int>(value);
  }

  /* One reference, entered after its "[": its value, or its text as it
   * stands when the key is not found. */
  void reference(Sink &out, int level, long npar) {
    const char *start = in_;
    char keybuf[kKeyLen + 1];
    Sink key(keybuf, kKeyLen);
    long block = blkno_, par = npar;
    while (*in_) {
      const char c = *in_;
      if (c == VORNRPK_START && level < kMaxLevel) {
        in_++;
        reference(key, level + 1, 1);
      } else if (c == VORNRPK_SEPARATOR) {
        in_++;
        block = number_field(level, block);
        if (*in_ == VORNRPK_SEPARATOR) {
          in_++;
          par = number_field(level, par);
        }
        while (*in_ == VORNRPK_SEPARATOR) { /* further fields are ignored */
          in_++;
          number_field(level, 0);
        }
      } else if (c == VORNRPK_END) {
        in_++;
        break;
      } else {
        key.put(c);
        in_++;
      }
    }
    key.end();

    char value[kValueLen + 1];
    const int b = limit(block, 0, nblocks_ - 1);
    if (!key.dropped && lookup(keybuf, b, par, value, sizeof value)) {
      put_word(out, value, par);
    } else {
      out.put(VORNRPK_START);
      out.put(start, static_cast<size_t>(in_ - start));
    }
  }

  /* A block or parameter field up to the next "," or "]" (left for the
   * caller), nested references replaced; its value, or def when it does
   * not evaluate. */
  long number_field(int level, long def) {
    char buffer[kNumberLen + 1];
    Sink field(buffer, kNumberLen);
    while (*in_ && *in_ != VORNRPK_SEPARATOR && *in_ != VORNRPK_END) {
      if (*in_ == VORNRPK_START && level < kMaxLevel) {
        in_++;
        reference(field, level + 1, 1);
      } else {
        field.put(*in_++);
      }
    }
    field.end();
    if (field.dropped) return def;
    int status = Success;
    long value = longexpr(buffer, &status);
    return status == Success ? value : def;
  }

  /* The value of key for block b (special keys) or for its header block. */
  bool lookup(const char *key, int b, long par, char *value, size_t valuelen) {
    if (b < 0 || !key[0]) return false;
    const int h = limit(b, 1, nblocks_ - 1); /* the output reads from block 1 */
    if (trace_ > 1)
      std::printf("    in spkey: key = %s, isblock = %d, ihblock = %d, ipar = %ld\n", key,
                  b, h, par);
    for (const Special &s : kSpecials) {
      if (std::strncmp(key, s.name, std::strlen(s.name)) != 0) continue;
      if (!s.numeric) return s.text(&ib_[b], value, valuelen) != nullptr;
      int errval = NumSuccess;
      const char *text =
          num_long2str(value, valuelen, s.number(pcb_, ib_, num_, b), &errval);
      if (errval != NumSuccess) SetVornErrorExternal(errval, ReportVornImageError);
      return text != nullptr;
    }
    /* A single block has no input block to read from. */
    if (h < 1 || (ib_[h].StreamOpenMode & (IO_DontReadWrite | IO_Dummy))) return false;
    const long number = num_ ? num_[h] : 1;
    int errval = RoutineSucceeded, status = status_success;
    int found = oxa_read_header_line(ib_[h].Stream, number, ib_[h].Memory.V, key, value,
                                     &errval, &status);
    if (found && status == status_success) return true;
    if (trace_ > 1) {
      std::printf("    in spkey: key cannot be read from file (block=%d)\n", h);
      std::printf("              stream=%d, DataNumber=%ld, DataChain=%ld, key=%s\n",
                  ib_[h].Stream, number, ib_[h].Memory.V, key);
    }
    return false;
  }

  /* Parameter 0: the whole value; n >= 1: its n-th word, which begins after
   * the (n - 1)-th white-space character. */
  static void put_word(Sink &out, const char *value, long par) {
    if (par == 0) {
      out.put(value, std::strlen(value));
      return;
    }
    if (par < 0) return;
    const char *s = value;
    for (long n = 1; n < par; n++) {
      while (*s && !strlib_is_white(*s))
        s++;
      if (!*s) return;
      s++;
    }
    while (*s && !strlib_is_white(*s))
      out.put(*s++);
  }
};

/* replacekey, telling whether characters were dropped. */
char *replace(char *buffer, size_t buflen, const char *string, long npar,
              const CmdBlk *pcb, const ImgBlk *ib, const long *Num, int blkno,
              bool *pcut) {
  *pcut = false;
  if (!buffer || buflen == 0) return nullptr;
  if (!string) string = "";
  const int trace = pcb ? pcb->TestBit : 0;
  if (trace > 1) std::printf(" -- replacekey\n");
  std::memset(buffer, ' ', buflen - 1);
  buffer[buflen - 1] = '\0';
  Sink out(buffer, buflen - 1);
  if (pcb && ib) {
    Replacer(pcb, ib, Num, blkno, npar, string).copy(out);
  } else {
    out.put(string, std::strlen(string));
  }
  out.end();
  *pcut = out.dropped;
  if (trace > 2) std::printf(" -- replacekey: value = %s\n", buffer);
  return buffer;
}

/* A substituted text that lost characters is not used: OutOfRange with the
 * text as message. */
bool refuse_cut(bool cut, const char *text, int *pstatus) {
  if (!cut) return false;
  SetVornErrorMessage(text);
  *pstatus = OutOfRange;
  return true;
}

void print_value(double value) {
  std::printf("%g\n", value);
}
void print_value(long value) {
  std::printf("%ld\n", value);
}

/* Substitution with parameter 1 into a line, then evaluation. */
template <typename T, typename Eval>
T keyvalue(const char *routine, const char *string, const CmdBlk *pcb, const ImgBlk *ib,
           const long *Num, int blkno, int *pstatus, Eval eval) {
  char line[IO_len];
  bool cut = false;
  replace(line, sizeof line, string, 1, pcb, ib, Num, blkno, &cut);
  if (refuse_cut(cut, line, pstatus)) return T(0);
  T value = eval(line, pstatus);
  if (*pstatus != Success) SetVornErrorMessage(line);
  if (pcb && pcb->TestBit) {
    std::printf("%s: string=%s, line=%s, value=", routine, string ? string : "", line);
    print_value(value);
  }
  return value;
}

} // namespace

char *replacekey(char *buffer, size_t buflen, const char *string, long npar,
                 const CmdBlk *pcb, const ImgBlk *ib, const long *Num, int blkno,
                 int *pstatus) {
  *pstatus = Success;
  bool cut = false;
  return replace(buffer, buflen, string, npar, pcb, ib, Num, blkno, &cut);
}

double doublekeyvalue(const char *string, const CmdBlk *pcb, const ImgBlk *ib,
                      const long *Num, int blkno, int *pstatus) {
  return keyvalue<double>("doublekeyvalue", string, pcb, ib, Num, blkno, pstatus,
                          doubleexpr);
}

float floatkeyvalue(const char *string, const CmdBlk *pcb, const ImgBlk *ib,
                    const long *Num, int blkno, int *pstatus) {
  return keyvalue<float>("floatkeyvalue", string, pcb, ib, Num, blkno, pstatus,
                         floatexpr);
}

long longkeyvalue(const char *string, const CmdBlk *pcb, const ImgBlk *ib,
                  const long *Num, int blkno, int *pstatus) {
  return keyvalue<long>("longkeyvalue", string, pcb, ib, Num, blkno, pstatus, longexpr);
}

char *linekeyvalue(char *buffer, size_t buflen, const char *string, long npar,
                   const CmdBlk *pcb, const ImgBlk *ib, const long *Num, int blkno,
                   int *pstatus) {
  *pstatus = Success;
  bool cut = false;
  if (!replace(buffer, buflen, string, npar, pcb, ib, Num, blkno, &cut)) {
    refuse_cut(true, string, pstatus);
    return nullptr;
  }
  if (refuse_cut(cut, buffer, pstatus)) return nullptr;
  if (pcb && pcb->TestBit)
    std::printf("linekeyvalue: string=%s, npar=%ld, value=%s\n", string ? string : "",
                npar, buffer);
  return buffer;
}

const char *replacekey_version(void) {
  return kVornReplacekeyVersion;
}
