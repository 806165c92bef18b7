// The program's own walk over the structure of an SDIF file: the general
// header, then every frame header and matrix header and the padding, with
// the matrix data skipped by position.  It is strict (sizes must agree,
// signatures must be printable, data types must be readable, padding must be
// zero) and bounded: it allocates nothing that a size field decides, and it
// never looks past the end of the file.
#ifndef SDIF_CLI_WALK_H
#define SDIF_CLI_WALK_H

#include <cstdint>
#include <string>
#include <vector>

#include "sdif.h"

namespace sdifcli {

// Reads a file by position through a window that grows while the reads
// follow one another and shrinks back after a jump, so that dense small
// frames cost few reads and large matrices are stepped over.
class ByteWindow {
public:
  // name is for messages.
  ByteWindow(int fd, uint64_t size, std::string name);

  // The n bytes at pos; pos + n must not pass the end of the file and n must
  // not exceed kMaxSpan.  Failure (naming the file) on a read error.
  unsigned char const* Get(uint64_t pos, size_t n);
  // Whether every byte from pos to the end of the file is zero.
  bool AllZeroFrom(uint64_t pos);
  uint64_t Size() const { return mSize; }

  static constexpr size_t kMaxSpan = 64;

private:
  void Fill(uint64_t pos, size_t n);

  int mFd;
  uint64_t mSize;
  std::string mName;
  std::vector<unsigned char> mBuffer;
  uint64_t mStart;
  size_t mLength;
  size_t mChunk;
};

struct MatrixInfo {
  uint64_t offset = 0;
  SdifSignature signature = 0;
  uint32_t dataType = 0;
  uint32_t rows = 0;
  uint32_t columns = 0;
  uint64_t bytes = 0;  // header, data and padding
};

struct FrameInfo {
  uint64_t offset = 0;
  uint64_t number = 0;       // data frames from 1; header chunks from 1 on their own
  bool headerChunk = false;  // a 1NVT, 1TYP or 1IDS chunk before the first data frame
  SdifSignature signature = 0;
  uint32_t sizeField = 0;
  double time = 0.0;
  uint32_t streamID = 0;
  uint32_t matrixCount = 0;
  uint64_t bytes = 0;  // the whole frame: signature, size field and the rest
  std::vector<MatrixInfo> matrices;
};

// The first thing found wrong.
struct Problem {
  enum Where { kGeneralHeader, kHeaderChunk, kFrame, kAfterFrames };
  Where where = kGeneralHeader;
  uint64_t offset = 0;  // start of the general header, the frame or the stray bytes
  uint64_t frame = 0;   // frame or header chunk number
  SdifSignature signature = 0;
  std::string what;

  // "frame 12 (1TRC) at byte 4096: <what>" and the like.
  std::string Describe() const;
};

class FileWalker {
public:
  enum Status { kFrame, kEnd, kProblem };

  // name is for messages of read errors.
  FileWalker(int fd, uint64_t size, std::string name);

  // The general header and the header chunks; false with the problem.
  bool Start(Problem& problem);
  // The next data frame, the end of the file, or the problem found.
  Status Next(FrameInfo& frame, Problem& problem);

  uint32_t FormatVersion() const { return mFormatVersion; }
  uint32_t TypesVersion() const { return mTypesVersion; }
  // Where the data frames begin (known after Start).
  uint64_t FirstFramePos() const { return mFirstFramePos; }
  // Where the next frame is looked for.
  uint64_t Position() const { return mPos; }
  uint64_t Size() const { return mWindow.Size(); }
  std::vector<FrameInfo> const& HeaderChunks() const { return mHeaderChunks; }
  uint64_t DataFrames() const { return mDataFrames; }

private:
  bool ReadFrame(bool headerChunk, FrameInfo& frame, Problem& problem);
  // A frame-level problem at the frame being read.
  bool Fail(Problem& problem, FrameInfo const& frame, std::string what);

  ByteWindow mWindow;
  uint64_t mPos;
  uint64_t mFirstFramePos;
  uint32_t mFormatVersion;
  uint32_t mTypesVersion;
  uint64_t mDataFrames;
  bool mStarted;
  std::vector<FrameInfo> mHeaderChunks;
};

// The signatures of the header chunks.
bool IsHeaderChunkSignature(SdifSignature signature);

}  // namespace sdifcli

#endif
