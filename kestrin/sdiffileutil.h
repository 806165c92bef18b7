// Small helpers on library file objects shared by the object layer's
// readers.
#ifndef KESTRIN_SDIFFILEUTIL_H
#define KESTRIN_SDIFFILEUTIL_H

#include <sys/stat.h>
#include <sys/types.h>

#include <cstdint>
#include <cstdio>

#include "sdif.h"

namespace Kestrin {

// Bytes left in the file after the current stream position, or -1 when that
// cannot be known (no stream, a pipe, a socket).
inline int64_t BytesLeftInFile(SdifFileT* file) {
  if (!file || !file->Stream || !file->isSeekable) return -1;
  struct stat st;
  if (fstat(fileno(file->Stream), &st) != 0 || !S_ISREG(st.st_mode)) return -1;
  off_t const pos = ftello(file->Stream);
  if (pos < 0) return -1;
  return st.st_size > pos ? static_cast<int64_t>(st.st_size - pos) : 0;
}

}  // namespace Kestrin

#endif
