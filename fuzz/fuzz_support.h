// Shared set-up of the fuzz targets: library start-up with its notices
// silenced, the two ways a host may handle library errors, and helpers that
// turn the fuzzer's bytes into the library's inputs (growable strings,
// streams, named files).
#ifndef FUZZ_SUPPORT_H
#define FUZZ_SUPPORT_H

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <sys/mman.h>
#include <unistd.h>

#include "sdif.h"

namespace fuzz {

// What the throwing handler raises: the tag of the report.
struct LibraryError {
  int tag;
};

// Errors and fatal errors return to the library, which then goes on with
// the failure result of the call that reported.
inline void ReturningHandler(int, SdifErrorLevelE, const char*, SdifFileT*, SdifErrorT*,
                             const char*, int) {}
inline void NoExit() {}

// Errors leave the reporting call by an exception, as under the object layer.
[[noreturn]] inline void ThrowingHandler(int tag, SdifErrorLevelE, const char*, SdifFileT*,
                                         SdifErrorT*, const char*, int) {
  throw LibraryError{tag};
}

inline void UseReturningHandlers() {
  SdifSetErrorFunc(ReturningHandler);
  SdifSetWarningFunc(ReturningHandler);
  SdifSetExitFunc(NoExit);
}

inline void UseThrowingHandlers() {
  SdifSetErrorFunc(ThrowingHandler);
  SdifSetWarningFunc(ReturningHandler);
  SdifSetExitFunc(NoExit);
}

// A stream that swallows output (the library's notices, printed summaries).
inline FILE* NullStream() {
  static FILE* const null = std::fopen("/dev/null", "w");
  return null;
}

// Sends the library's error stream nowhere; call before start-up.
inline void SilenceLibrary() { SdifStdErr = NullStream(); }

// Starts the library once per process, with its built-in predefined types
// (no types file is looked for when SDIFTYPES names none that exists).
inline void StartLibrary() {
  static bool started = false;
  if (started) return;
  started = true;
  SilenceLibrary();
  UseReturningHandlers();
  SdifGenInit("");
}

// Owners that free a library string or close a library file on every way
// out of a scope; a report raised while closing is dropped.
struct StringOwner {
  SdifStringT* str;
  explicit StringOwner(SdifStringT* s) : str(s) {}
  ~StringOwner() {
    if (str) SdifStringFree(str);
  }
  StringOwner(StringOwner const&) = delete;
  StringOwner& operator=(StringOwner const&) = delete;
};

struct FileOwner {
  SdifFileT* file;
  explicit FileOwner(SdifFileT* f) : file(f) {}
  ~FileOwner() {
    try {
      if (file) SdifFClose(file);
    } catch (LibraryError const&) {
    }
  }
  FileOwner(FileOwner const&) = delete;
  FileOwner& operator=(FileOwner const&) = delete;
};

// A growable string holding exactly the given bytes, NUL bytes included.
inline SdifStringT* MakeString(const uint8_t* data, size_t size) {
  SdifStringT* s = SdifStringNew();
  if (!s) return nullptr;
  std::string room(size, 'x');
  if (!SdifStringAppend(s, room.c_str())) {
    SdifStringFree(s);
    return nullptr;
  }
  if (size) std::memcpy(s->str, data, size);
  s->str[size] = '\0';
  return s;
}

// Copy of the bytes with a terminating NUL (the text ends at the first NUL).
inline std::vector<char> MakeText(const uint8_t* data, size_t size) {
  std::vector<char> text(data, data + size);
  text.push_back('\0');
  return text;
}

// A read-only stream over the bytes of buffer, which must outlive it.
inline FILE* MemoryStream(std::vector<char>& buffer, size_t size) {
  FILE* f = size ? fmemopen(buffer.data(), size, "r") : nullptr;
  if (!f) f = std::fopen("/dev/null", "r");
  return f;
}

// An in-memory file reachable by name, rewritten for every input.
class MemoryFile {
public:
  MemoryFile() : mFd(memfd_create("sdif-fuzz", 0)) {
    if (mFd < 0) std::abort();
    mPath = "/proc/self/fd/" + std::to_string(mFd);
  }
  ~MemoryFile() { close(mFd); }
  MemoryFile(MemoryFile const&) = delete;
  MemoryFile& operator=(MemoryFile const&) = delete;

  void Write(const uint8_t* data, size_t size) {
    if (ftruncate(mFd, 0) != 0) std::abort();
    size_t done = 0;
    while (done < size) {
      ssize_t n = pwrite(mFd, data + done, size - done, static_cast<off_t>(done));
      if (n <= 0) std::abort();
      done += static_cast<size_t>(n);
    }
  }
  std::string const& Path() const { return mPath; }

private:
  int mFd;
  std::string mPath;
};

}  // namespace fuzz

#endif
