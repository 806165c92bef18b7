// Helpers on library file objects shared by the object layer's sources.
// Internal: no public header of the layer includes this one.
#ifndef KESTRIN_INTERNAL_FILEUTIL_H
#define KESTRIN_INTERNAL_FILEUTIL_H

#include <cstdint>
#include <string>

#include "sdif.h"
#include "sdifexception.h"

namespace Kestrin {

// Whether the file still holds bytes bytes after the current stream
// position: 1 yes, 0 no, -1 when that cannot be known (no stream, a pipe, a
// socket).  No system call while the stream's buffer holds them.
inline int FileHoldsBytes(SdifFileT* file, uint64_t bytes) { return SdifFHoldsBytes(file, bytes); }

// Stream position, -1 when the stream cannot tell (pipes) or there is no
// file.
inline long streamPos(SdifFileT* file) {
  int64_t pos = 0;
  if (file == nullptr || SdifFGetPos(file, &pos) != 0) return -1;
  return static_cast<long>(pos);
}

// The four characters of a signature.
inline std::string signatureText(SdifSignature signature) {
  char const* text = SdifSignatureToString(signature);
  return text ? std::string(text) : std::string();
}

// Writing needs a file opened for writing; anything else would hand the
// library a missing or read-only stream.
inline void requireWritable(SdifFileT* file, int openMode) {
  if (file == nullptr || openMode != eModeWrite)
    throw SDIFBadMode(eLevelError, "Error in SDIFEntity::WriteFrame -- no file open for writing",
                      file, eErrBadMode, nullptr, 0);
}

[[noreturn]] inline void throwEof(char const* message, SdifFileT* file) {
  throw SDIFEof(eLevelError, message, file, eErrEof, nullptr, 0);
}

}  // namespace Kestrin

#endif
