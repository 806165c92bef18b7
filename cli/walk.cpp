/*
 * Checks the structure of an SDIF file from front to back, reading headers and padding by position
 * and stepping over matrix data. FileWalker::Start must succeed before Next delivers frames; both
 * go through ReadFrame, which takes its bytes from a ByteWindow and moves the shared position mPos
 * only once a frame has passed its checks. Structural faults come back as a Problem, while a
 * failed read or a file that shrinks meanwhile throws Failure. Extents taken from the file are
 * compared with its size before the walk moves past them.
 */
#include "walk.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <utility>

#include "common.h"

namespace sdifcli {

namespace {

// Size of a read after a jump, and also the gap behind the window that still counts as continuing
// it.
constexpr size_t kMinChunk = 512;
constexpr size_t kMaxChunk = 1 << 20;
// Bytes of a header after its signature and size field: the least a size
// field of the general header and of a frame may hold.
constexpr uint32_t kGeneralSizeMin = SDIF_GENERAL_HEADER_SIZE - SDIF_CHUNK_HEAD_SIZE;
constexpr uint32_t kFrameSizeMin = SDIF_FRAME_HEADER_SIZE - SDIF_CHUNK_HEAD_SIZE;

std::string Number(uint64_t n) { return std::to_string(n); }

// "R x C float32"
std::string Shape(MatrixInfo const& m) {
  return Number(m.rows) + " x " + Number(m.columns) + " " + DataTypeName(m.dataType);
}

std::string Bytes(uint64_t n) { return n == 1 ? "1 byte" : Number(n) + " bytes"; }

}  // namespace

bool IsHeaderChunkSignature(SdifSignature signature) {
  return signature == e1NVT || signature == e1TYP || signature == e1IDS;
}

// ---------------------------------------------------------------------------

ByteWindow::ByteWindow(int fd, uint64_t size, std::string name)
    : mFd(fd), mSize(size), mName(std::move(name)), mStart(0), mLength(0), mChunk(kMinChunk) {
  // The reads jump over matrix data: read-ahead would fetch what is skipped.
  posix_fadvise(fd, 0, 0, POSIX_FADV_RANDOM);
}

// The pointer holds only until the next Get or AllZeroFrom, which may overwrite or reallocate the
// buffer. ReadFrame therefore takes the values out of one header before it asks for the next.
unsigned char const* ByteWindow::Get(uint64_t pos, size_t n) {
  if (pos < mStart || pos + n > mStart + mLength) Fill(pos, n);
  return mBuffer.data() + (pos - mStart);
}

void ByteWindow::Fill(uint64_t pos, size_t n) {
  // Reads that continue the window grow it; a jump starts small again, so
  // that stepping over large matrices reads little besides their headers.
  bool const continues = mLength > 0 && pos >= mStart && pos <= mStart + mLength + kMinChunk;
  mChunk = continues ? std::min(mChunk * 2, kMaxChunk) : kMinChunk;
  size_t want = std::max(mChunk, n);
  // Clips the read-ahead at the end of the file; pos must not lie beyond it, or the unsigned
  // difference would wrap.
  if (want > mSize - pos) want = static_cast<size_t>(mSize - pos);
  if (mBuffer.size() < want) mBuffer.resize(std::max(want, kMinChunk));
  size_t got = 0;
  // pread may return less than asked, so the loop goes on until the request is filled, the file
  // ends or an error other than an interruption occurs.
  while (got < want) {
    ssize_t const r = pread(mFd, mBuffer.data() + got, want - got, static_cast<off_t>(pos + got));
    if (r < 0) {
      if (errno == EINTR) continue;
      throw Failure(mName + ": read error: " + std::strerror(errno));
    }
    if (r == 0) break;
    got += static_cast<size_t>(r);
  }
  mStart = pos;
  mLength = got;
  // A short read-ahead is tolerated; only the n bytes asked for must be there.
  if (got < n) throw Failure(mName + ": the file became shorter while it was read");
}

// Goes in steps of kMaxSpan, the longest piece Get accepts. The steps follow one another, so the
// window grows over a long run of zeros. A pos at the end of the file gives true.
bool ByteWindow::AllZeroFrom(uint64_t pos) {
  while (pos < mSize) {
    size_t const n = static_cast<size_t>(std::min<uint64_t>(kMaxSpan, mSize - pos));
    unsigned char const* p = Get(pos, n);
    for (size_t i = 0; i < n; ++i)
      if (p[i] != 0) return false;
    pos += n;
  }
  return true;
}

// ---------------------------------------------------------------------------

std::string Problem::Describe() const {
  std::string sig = IsPrintableSignature(signature) ? " (" + SignatureText(signature) + ")" : "";
  switch (where) {
    case kGeneralHeader: return "general header: " + what;
    case kHeaderChunk:
      return "header chunk " + Number(frame) + sig + " at byte " + Number(offset) + ": " + what;
    case kFrame: return "frame " + Number(frame) + sig + " at byte " + Number(offset) + ": " + what;
    case kAfterFrames: break;
  }
  return "byte " + Number(offset) + ": " + what;
}

// ---------------------------------------------------------------------------

FileWalker::FileWalker(int fd, uint64_t size, std::string name)
    : mWindow(fd, size, std::move(name)),
      mPos(0),
      mFirstFramePos(0),
      mFormatVersion(0),
      mTypesVersion(0),
      mDataFrames(0),
      mStarted(false) {}

// Call once, before Next: chunks are appended to mHeaderChunks, whose length numbers them. The
// signature is tested before the full header length, so that a short file of another kind is told
// as not SDIF rather than as cut.
bool FileWalker::Start(Problem& problem) {
  uint64_t const size = mWindow.Size();
  problem = Problem();
  problem.where = Problem::kGeneralHeader;
  if (size == 0) {
    problem.what = "empty file";
    return false;
  }
  unsigned char const* head =
      mWindow.Get(0, static_cast<size_t>(std::min<uint64_t>(size, SDIF_GENERAL_HEADER_SIZE)));
  if (size < 4 || SdifBigEndianUInt32(head) != eSDIF) {
    problem.what = "not an SDIF file (it does not begin with \"SDIF\")";
    return false;
  }
  if (size < SDIF_GENERAL_HEADER_SIZE) {
    problem.what = "file cut inside the general header (" + Number(size) + " of 16 bytes)";
    return false;
  }
  // Read as signed, so a field of 2^31 or more turns negative and is refused with those below 8.
  int32_t const chunkSize = static_cast<int32_t>(SdifBigEndianUInt32(head + 4));
  mFormatVersion = SdifBigEndianUInt32(head + 8);
  mTypesVersion = SdifBigEndianUInt32(head + 12);
  if (chunkSize < static_cast<int32_t>(kGeneralSizeMin)) {
    problem.what = "size field " + std::to_string(chunkSize) + " is below 8";
    return false;
  }
  if (mFormatVersion != SDIF_FORMAT_VERSION) {
    problem.what = "format version " + Number(mFormatVersion) + " (only version 3 is read)";
    return false;
  }
  // The size field counts what follows the signature and itself: 8 gives an end at byte 16, and a
  // larger value puts the first chunk further on.
  uint64_t const end = SDIF_CHUNK_HEAD_SIZE + static_cast<uint64_t>(chunkSize);
  if (end > size) {
    problem.what = "file cut inside the general header (its size field asks for " +
                   Bytes(static_cast<uint64_t>(chunkSize)) + ")";
    return false;
  }
  mPos = end;
  // Header chunks come first; the first other signature begins the data.
  while (mPos + 4 <= size && IsHeaderChunkSignature(SdifBigEndianUInt32(mWindow.Get(mPos, 4)))) {
    FrameInfo chunk;
    if (!ReadFrame(true, chunk, problem)) return false;
    mHeaderChunks.push_back(std::move(chunk));
  }
  mFirstFramePos = mPos;
  mStarted = true;
  return true;
}

FileWalker::Status FileWalker::Next(FrameInfo& frame, Problem& problem) {
  if (!mStarted) {
    problem = Problem();
    problem.what = "file not started";
    return kProblem;
  }
  if (mPos >= mWindow.Size()) return kEnd;
  // On a problem mPos and mDataFrames stay as they are, so another call looks at the same frame
  // under the same number.
  if (!ReadFrame(false, frame, problem)) return kProblem;
  ++mDataFrames;
  return kFrame;
}

// Gives false so that ReadFrame can return the call directly. The problem takes its place from the
// frame, which is why ReadFrame sets offset, number and kind before its first check.
bool FileWalker::Fail(Problem& problem, FrameInfo const& frame, std::string what) {
  problem = Problem();
  problem.where = frame.headerChunk ? Problem::kHeaderChunk : Problem::kFrame;
  problem.offset = frame.offset;
  problem.frame = frame.number;
  problem.signature = frame.signature;
  problem.what = std::move(what);
  return false;
}

// Walks one frame from mPos: the frame header, each matrix header with its extent, then the sum
// against the size field. On failure mPos stays put, and fields not yet reached keep what the
// caller's frame held before.
bool FileWalker::ReadFrame(bool headerChunk, FrameInfo& frame, Problem& problem) {
  uint64_t const size = mWindow.Size();
  uint64_t const pos = mPos;
  uint64_t const left = size - pos;
  frame.offset = pos;
  frame.headerChunk = headerChunk;
  frame.number = headerChunk ? mHeaderChunks.size() + 1 : mDataFrames + 1;
  frame.matrices.clear();
  frame.signature = 0;

  // Marks the bytes with kAfterFrames. FrameReader relies on that, when fewer than 4 bytes are
  // left, to accept the library's end-of-file after a whole frame.
  auto stray = [&](bool zero) {
    problem = Problem();
    problem.where = Problem::kAfterFrames;
    problem.offset = pos;
    problem.what = Bytes(left) + (zero ? " of zeros" : "") + " at the end of the file form no frame";
    return false;
  };
  if (left < 4) return stray(false);
  unsigned char const* head =
      mWindow.Get(pos, static_cast<size_t>(std::min<uint64_t>(left, SDIF_FRAME_HEADER_SIZE)));
  frame.signature = SdifBigEndianUInt32(head);
  // Unprintable bytes are stray when they are too few for a frame header or zero up to the end of
  // the file; otherwise they count as a damaged frame.
  if (!IsPrintableSignature(frame.signature)) {
    if (left < SDIF_FRAME_HEADER_SIZE) return stray(false);
    if (mWindow.AllZeroFrom(pos)) return stray(true);
    return Fail(problem, frame,
                "signature " + SignatureText(frame.signature) + " is not four printable characters");
  }
  if (left < SDIF_FRAME_HEADER_SIZE)
    return Fail(problem, frame,
                "file cut inside the frame header (" + Number(left) + " of 24 bytes)");
  frame.sizeField = SdifBigEndianUInt32(head + 4);
  frame.time = SdifBigEndianFloat64(head + 8);
  frame.streamID = SdifBigEndianUInt32(head + 16);
  frame.matrixCount = SdifBigEndianUInt32(head + 20);

  // Without a recorded size the matrices alone decide where the frame ends.
  bool const recorded = frame.sizeField != SDIF_FRAME_SIZE_NOT_RECORDED;
  if (recorded && frame.sizeField < kFrameSizeMin)
    return Fail(problem, frame, "size field " + Number(frame.sizeField) + " is below 16");
  uint64_t const declaredEnd = pos + SDIF_CHUNK_HEAD_SIZE + uint64_t(frame.sizeField);
  // Only a size that ends inside the file can be held against the matrices
  // while they are walked; one that ends beyond it may be a cut file.
  bool const endKnown = recorded && declaredEnd <= size;
  // Texts of problems are made only when one is found.
  auto sizeDisagrees = [&] {
    return "size field " + Number(frame.sizeField) + " disagrees with its matrices: ";
  };
  auto which = [&](uint32_t i) {
    return "matrix " + Number(i + 1) + " of " + Number(frame.matrixCount);
  };
  auto named = [&](uint32_t i, MatrixInfo const& m) {
    return which(i) + " (" + SignatureText(m.signature) + ") at byte " + Number(m.offset);
  };

  uint64_t at = pos + SDIF_FRAME_HEADER_SIZE;
  // Every matrix takes at least 16 bytes of the file, so the loop ends at
  // the end of the file whatever the declared count.
  for (uint32_t i = 0; i < frame.matrixCount; ++i) {
    // Tested before the end of the file, so that a frame declared to fit in the file is told as a
    // size disagreement and not as a cut file.
    if (endKnown && at + SDIF_MATRIX_HEADER_SIZE > declaredEnd)
      return Fail(problem, frame, sizeDisagrees() + which(i) + " does not fit in the frame");
    if (at + SDIF_MATRIX_HEADER_SIZE > size)
      return Fail(problem, frame,
                  "file cut inside the frame: " + which(i) + " has " + Number(size - at) +
                      " of its 16 header bytes");
    unsigned char const* mh = mWindow.Get(at, SDIF_MATRIX_HEADER_SIZE);
    MatrixInfo m;
    m.offset = at;
    m.signature = SdifBigEndianUInt32(mh);
    m.dataType = SdifBigEndianUInt32(mh + 4);
    m.rows = SdifBigEndianUInt32(mh + 8);
    m.columns = SdifBigEndianUInt32(mh + 12);
    if (!IsPrintableSignature(m.signature))
      return Fail(problem, frame,
                  which(i) + " at byte " + Number(at) + ": signature " +
                      SignatureText(m.signature) + " is not four printable characters");
    // Has to precede the size computation, which asks for the element size of this type.
    if (!SdifDataTypeHandled(static_cast<SdifDataTypeE>(m.dataType)))
      return Fail(problem, frame,
                  named(i, m) + ": data type " + DataTypeName(m.dataType) +
                      " is not one that can be read");
    // rows x columns x element size reaches 2^67: counted in 128 bits.
    unsigned __int128 const data = static_cast<unsigned __int128>(m.rows) * m.columns *
                                   SdifSizeofDataType(static_cast<SdifDataTypeE>(m.dataType));
    // The low bits of the count decide the padding.
    unsigned __int128 const padding = SdifPaddingCalculate(static_cast<size_t>(data));
    // Three float32 values take 12 bytes and 4 of padding, so with its 16 header bytes that matrix
    // spans 32.
    unsigned __int128 const end =
        static_cast<unsigned __int128>(at) + SDIF_MATRIX_HEADER_SIZE + data + padding;
    if (endKnown && end > declaredEnd)
      return Fail(problem, frame,
                  sizeDisagrees() + which(i) + " (" + Shape(m) + ") runs past the frame's end");
    if (end > size) {
      // The sum can exceed 64 bits; the message then shows the largest 64-bit value instead of a
      // wrapped one.
      uint64_t const needed = data + padding > UINT64_MAX - SDIF_MATRIX_HEADER_SIZE
                                  ? UINT64_MAX
                                  : static_cast<uint64_t>(data + padding + SDIF_MATRIX_HEADER_SIZE);
      return Fail(problem, frame,
                  "file cut inside " + named(i, m) + " (" + Shape(m) + "): it needs " +
                      Bytes(needed) + ", " + Number(size - at) + " remain");
    }
    m.bytes = static_cast<uint64_t>(end) - at;
    if (padding != 0) {
      size_t const n = static_cast<size_t>(padding);
      unsigned char const* p = mWindow.Get(static_cast<uint64_t>(end) - n, n);
      for (size_t k = 0; k < n; ++k)
        if (p[k] != 0) return Fail(problem, frame, named(i, m) + ": padding is not zero");
    }
    frame.matrices.push_back(m);
    at = static_cast<uint64_t>(end);
  }

  // A frame with one 3 x 4 float32 matrix takes 24 + 16 + 48 = 88 bytes, so a recorded size field
  // must be 80.
  uint64_t const taken = at - pos - SDIF_CHUNK_HEAD_SIZE;
  if (recorded && taken != frame.sizeField) {
    if (headerChunk && frame.matrixCount == 0) {
      // A header chunk may hold its text directly after the frame header.
      if (declaredEnd > size)
        return Fail(problem, frame,
                    "file cut inside the chunk: its size field asks for " +
                        Bytes(frame.sizeField - kFrameSizeMin) + " after the frame header, " +
                        Number(size - pos - SDIF_FRAME_HEADER_SIZE) + " remain");
      // The text is passed over unread: a size field of 100 leaves 100 - 16 = 84 bytes of it.
      at = declaredEnd;
    } else {
      return Fail(problem, frame, sizeDisagrees() + "they take " + Bytes(taken));
    }
  }
  frame.bytes = at - pos;
  mPos = at;
  return true;
}

}  // namespace sdifcli
