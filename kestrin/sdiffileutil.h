// Small helpers on library file objects shared by the object layer's
// readers.
#ifndef KESTRIN_SDIFFILEUTIL_H
#define KESTRIN_SDIFFILEUTIL_H

#include <cstdint>

#include "sdif.h"

namespace Kestrin {

// Whether the file still holds bytes bytes after the current stream
// position: 1 yes, 0 no, -1 when that cannot be known (no stream, a pipe, a
// socket).  No system call while the stream's buffer holds them.
inline int FileHoldsBytes(SdifFileT* file, uint64_t bytes) { return SdifFHoldsBytes(file, bytes); }

}  // namespace Kestrin

#endif
