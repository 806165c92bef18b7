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
#include <utility>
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

// A directory of the target's own for the files it writes, named after the
// target, and removed with the files of the given names in it when the
// object goes (for a function-local static: when the process ends).
class ScratchDir {
public:
  ScratchDir(const char* target, std::vector<std::string> files) : mFiles(std::move(files)) {
    std::string pattern = std::string("/tmp/sdif-fuzz-") + target + "-XXXXXX";
    if (!mkdtemp(&pattern[0])) std::abort();
    mPath = pattern;
  }
  ~ScratchDir() {
    for (std::string const& name : mFiles) unlink(File(name).c_str());
    rmdir(mPath.c_str());
  }
  ScratchDir(ScratchDir const&) = delete;
  ScratchDir& operator=(ScratchDir const&) = delete;

  std::string File(std::string const& name) const { return mPath + "/" + name; }

private:
  std::vector<std::string> mFiles;
  std::string mPath;
};

// Points the file's text stream (selector 't') or its binary stream (any
// other selector) at stream.
inline void AttachStream(SdifFileT* file, FILE* stream, int selector) {
  if (selector == 't')
    file->TextStream = stream;
  else
    file->Stream = stream;
}

// A table that the library keeps as chunk text: read from a growable
// string, read from the file's stream set in place (the text stream for
// selector 't', the binary stream in the older chunk form for 's'), and
// written to a growable string.  Files are opened under name.
struct ChunkText {
  const char* name;
  void (*fromString)(SdifFileT* file, SdifStringT* text);
  void (*fromStream)(SdifFileT* file, int selector);
  void (*toString)(SdifFileT* file, SdifStringT* text);
};

// Writes the table read into file back as text and reads that text again
// into a file of its own.
inline void WriteBack(ChunkText const& chunk, SdifFileT* file) {
  StringOwner out(SdifStringNew());
  if (!out.str) return;
  chunk.toString(file, out.str);
  FileOwner again(SdifFOpen((std::string(chunk.name) + "-again").c_str(), eModePredefinedTypes));
  if (again.file) chunk.fromString(again.file, out.str);
}

// Reads one input as the chunk's text three ways, each into a file of its
// own: from a growable string holding the bytes, from a text stream and from
// a binary stream; every table read is written back.  A report raised as an
// exception ends that reading only.
inline void ReadChunkText(ChunkText const& chunk, const uint8_t* data, size_t size) {
  {
    FileOwner file(SdifFOpen(chunk.name, eModePredefinedTypes));
    try {
      StringOwner text(MakeString(data, size));
      if (file.file && text.str) {
        chunk.fromString(file.file, text.str);
        WriteBack(chunk, file.file);
      }
    } catch (LibraryError const&) {
    }
  }
  for (int selector : {'t', 's'}) {
    std::vector<char> buffer(data, data + size);
    FileOwner file(SdifFOpen(chunk.name, eModePredefinedTypes));
    if (!file.file) continue;
    AttachStream(file.file, MemoryStream(buffer, size), selector);
    try {
      chunk.fromStream(file.file, selector);
      WriteBack(chunk, file.file);
    } catch (LibraryError const&) {
    }
  }
}

// Reads one input as the chunk's text, first with errors returning to the
// library, then with errors raised as exceptions; the returning handlers are
// left in place.
inline int FuzzChunkText(ChunkText const& chunk, const uint8_t* data, size_t size) {
  UseReturningHandlers();
  ReadChunkText(chunk, data, size);
  UseThrowingHandlers();
  ReadChunkText(chunk, data, size);
  UseReturningHandlers();
  return 0;
}

}  // namespace fuzz

// Defines the fuzzer's entry points of a target that reads the text of the
// given fuzz::ChunkText: the library starts once, each input is read by
// fuzz::FuzzChunkText.
#define FUZZ_CHUNK_TEXT_TARGET(chunk)                                       \
  extern "C" int LLVMFuzzerInitialize(int*, char***) {                      \
    fuzz::StartLibrary();                                                   \
    return 0;                                                               \
  }                                                                         \
  extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) { \
    return fuzz::FuzzChunkText(chunk, data, size);                          \
  }

#endif
