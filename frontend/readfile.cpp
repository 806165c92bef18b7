// One SDIF file open for reading in the module: the object layer's entity
// with its frame directory enabled from the start, read one frame at a time.
//
// What the module adds to the entity's reading:
// - every frame met is checked against its header (printable signature,
//   finite time, a size field that agrees with the bytes its matrices
//   take); the first that fails, or that the object layer cannot read,
//   makes the file damaged there: the frames before it are delivered, a
//   warning names the frame and its byte offset, and reading stops;
// - a matrix whose data type no host class holds is skipped with a warning:
//   the rest of its frame is read matrix by matrix from the frame's layout;
// - a frame without matrices is delivered (the entity's directory reading
//   passes over such frames);
// - "index" and "seek" enter the frames not met yet into the directory
//   without reading their data, then work on the directory alone.
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

#include <sys/stat.h>
#include <unistd.h>

#include "reader.h"

namespace readhandler {

using Kestrin::SDIFException;
using Kestrin::SDIFFrameDirPos;

namespace {

// The library replaces a data type it does not know by 32-bit floats when
// it reads a matrix header of a declared matrix type, which reads or skips
// the data with a wrong element size.  While the module reads, that report
// stops the header reader before the replacement, so the matrix is seen
// with its own type.  The library's other warnings (types and components a
// file uses without declaring them) are dropped: such files are read all
// the same.
void readerWarning(int tag, SdifErrorLevelE, char const* message, SdifFileT* file, SdifErrorT*,
                   char const* sourceFile, int sourceLine) {
  if (tag == eErrTypeDataNotSupported)
    throw Kestrin::SDIFMatrixDataError(eLevelError, message, file, tag, sourceFile, sourceLine);
}

class LibraryWarningsTaken {
public:
  LibraryWarningsTaken() : mSaved(gSdifWarningFunc) { SdifSetWarningFunc(readerWarning); }
  ~LibraryWarningsTaken() { SdifSetWarningFunc(mSaved); }
  LibraryWarningsTaken(LibraryWarningsTaken const&) = delete;
  LibraryWarningsTaken& operator=(LibraryWarningsTaken const&) = delete;

private:
  SdifExceptionFuncT mSaved;
};

std::string hexCode(uint32_t type) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%04x", type);
  return text;
}

// A frame's time, stream and matrix count, the bytes its size field counts
// before its matrices.
constexpr uint32_t kFrameFieldsAfterSize = SDIF_FRAME_HEADER_SIZE - SDIF_CHUNK_HEAD_SIZE;

// Element sizes the library can size a matrix by (the low byte of the code).
bool elementSizeKnown(uint32_t type) {
  std::size_t const size = SdifSizeofDataType(static_cast<SdifDataTypeE>(type));
  return size == 1 || size == 2 || size == 4 || size == 8;
}

// The library gives 32-bit floats as the type when no matrix header is read.
bool isDataTypeFailure(SDIFException const& e, SdifFileT* file) {
  return e.GetErrorNumber() == eErrTypeDataNotSupported && file != nullptr &&
         !isConvertible(SdifFCurrDataType(file));
}

// What went wrong, for a warning: the object layer's text without the
// library's report layout (the file name and the frame and matrix headers
// it repeats before "--> ").
std::string reasonOf(SDIFException const& e) {
  std::string text = e.GetMessage();
  std::size_t const arrow = text.rfind("--> ");
  if (arrow != std::string::npos) text = text.substr(arrow + 4);
  std::string clean;
  bool blank = false;
  for (char c : text) {
    bool const space = c == '\n' || c == '\t' || c == ' ' || c == '\r';
    if (space) {
      blank = !clean.empty();
      continue;
    }
    if (blank) clean += ' ';
    blank = false;
    clean += c;
  }
  return clean.empty() ? std::string("the object layer cannot read it") : clean;
}

std::string failText(std::string const& name, std::string const& why) {
  return std::string(programName) + " :: Cannot open file " + name + " : " + why;
}

// A selection that the library parses only in part is refused: the name
// would otherwise select something else than was asked for.
void requireSelection(std::string const& name, std::string const& file, char const* text) {
  SdifSelectionT* selection = SdifCreateSelection();
  if (selection == nullptr) throw std::bad_alloc();
  SdifInitSelection(selection, file.c_str(), static_cast<int>(file.size()));
  int const parsed = SdifParseSelection(selection, text);
  SdifFreeSelection(selection);
  if (parsed == 0)
    fail("selection", failText(name, std::string("the selection \"") + text +
                                         "\" after \"::\" cannot be parsed (the library's message "
                                         "on the error stream names the place)"));
}

// The frame the reading reads into, kept from one command to the next: its
// matrices' stores serve again (the object layer reuses a store of the same
// type), so that reading large frames one call at a time does not allocate
// and fault in fresh memory each time.  Stores above kKeptBytes in all are
// given back after each command.
constexpr uint64_t kKeptBytes = 16 << 20;

Kestrin::SDIFFrame& scratchFrame() {
  static Kestrin::SDIFFrame frame;
  return frame;
}

void releaseLargeStores() {
  Kestrin::SDIFFrame& frame = scratchFrame();
  uint64_t bytes = 0;
  for (unsigned int i = 0; i < frame.GetNbMatrix(); ++i) {
    Kestrin::SDIFMatrix const& m = frame.GetMatrix(i);
    bytes += static_cast<uint64_t>(m.GetNbRows()) * static_cast<uint64_t>(m.GetNbCols()) *
             SdifSizeofDataType(m.GetType());
  }
  if (bytes > kKeptBytes) frame = Kestrin::SDIFFrame();
}

// The frame kept between commands must not describe arrays it does not own
// (the host frees them once the frames are given out).
void forgetArrays(Kestrin::SDIFFrame& frame) {
  frame.SetColumnMajorTarget(nullptr);
  for (unsigned int i = 0; i < frame.GetNbMatrix(); ++i) {
    Kestrin::SDIFMatrix& m = frame.GetMatrix(i);
    if (m.HasColumnMajorSource()) m.Init(m.GetSignature(), 0, 0, m.GetType());
  }
}

}  // namespace

void releaseReadingMemory() { scratchFrame() = Kestrin::SDIFFrame(); }

ReaderFile::ReaderFile(std::string const& name)
    : mName(name),
      mFd(-1),
      mFileSize(0),
      mNextStart(-1),
      mTailAt(-1),
      mAtEnd(false),
      mDirectoryComplete(false),
      mDamageAt(-1) {
  if (name.empty()) fail("filename", std::string(programName) + " :: Cannot open file : the name is empty");
  char const* const selection = SdifSelectFindSelection(name.c_str());
  std::string const file =
      selection != nullptr ? name.substr(0, static_cast<std::size_t>(selection - name.c_str())) : name;
  static char const* const streams[] = {"", "-", "stdin", "stdout", "stderr"};
  for (char const* stream : streams)
    if (file == stream)
      fail("filename", failText(name, file.empty() ? std::string("no file name before the selection")
                                                   : "this name stands for a standard stream, not a "
                                                     "file (write ./" + file + " for a file of that name)"));
  if (selection != nullptr) requireSelection(name, file, selection + 2);

  struct stat st;
  if (stat(file.c_str(), &st) != 0) fail("open", failText(name, std::strerror(errno)));
  if (S_ISDIR(st.st_mode)) fail("open", failText(name, "it is a directory"));
  if (!S_ISREG(st.st_mode))
    fail("open", failText(name, "it is not a regular file (reading seeks in the file, which pipes and "
                                "devices do not allow)"));

  {
    // Any other file is told apart before the library reads it as one.
    char magic[4] = {0, 0, 0, 0};
    FILE* probe = std::fopen(file.c_str(), "rb");
    if (probe == nullptr) fail("open", failText(name, std::strerror(errno)));
    std::size_t const got = std::fread(magic, 1, sizeof magic, probe);
    std::fclose(probe);
    if (got != sizeof magic || std::memcmp(magic, "SDIF", 4) != 0)
      fail("open", failText(name, "it is not an SDIF file (it does not begin with \"SDIF\")"));
  }

  LibraryWarningsTaken const taken;
  try {
    bool opened = false;
    try {
      opened = mEntity.OpenRead(name.c_str());
    } catch (SDIFException const& e) {
      fail("open", failText(name, "its header cannot be read: " + reasonOf(e)));
    }
    if (!opened) fail("open", failText(name, "it is not an SDIF file"));
    bool enabled = false;
    try {
      enabled = mEntity.EnableFrameDir();
    } catch (SDIFException const& e) {
      fail("open", failText(name, reasonOf(e)));
    }
    if (!enabled) fail("open", failText(name, "its frames cannot be indexed (the file cannot seek)"));
    struct stat status;
    mFd = fileno(SdifFStream(this->file()));
    if (fstat(mFd, &status) != 0) fail("open", failText(name, std::strerror(errno)));
    mFileSize = static_cast<int64_t>(status.st_size);
    mEntity.GetMatrixSelection(mMatrixSelection);
    mNextStart = mEntity.GetFirstFramePos();
    mAtEnd = mEntity.IsEof();
    mDirectoryComplete = mAtEnd;
    if (mAtEnd) mTailAt = headerEnd();
  } catch (...) {
    try {
      mEntity.Close();
    } catch (...) {
    }
    throw;
  }
}

ReaderFile::~ReaderFile() {
  // A close that reports a failure must not reach the entity's destructor.
  try {
    mEntity.Close();
  } catch (...) {
  }
}

int64_t ReaderFile::streamPos() const {
  int64_t pos = -1;
  if (SdifFGetPos(file(), &pos) != 0) return -1;
  return pos;
}

int64_t ReaderFile::nextFramePos() const { return mAtEnd || mEntity.IsEof() ? -1 : mNextStart; }

std::size_t ReaderFile::frameNumberAt(int64_t offset) const {
  std::size_t number = 1;
  int64_t pos = mEntity.GetFirstFramePos();
  unsigned char head[SDIF_CHUNK_HEAD_SIZE];
  while (pos >= 0 && pos < offset && pos + SDIF_CHUNK_HEAD_SIZE <= mFileSize &&
         pread(mFd, head, sizeof head, static_cast<off_t>(pos)) == static_cast<ssize_t>(sizeof head)) {
    uint32_t const size = SdifBigEndianUInt32(head + 4);
    if (size == SDIF_FRAME_SIZE_NOT_RECORDED || size < kFrameFieldsAfterSize) break;
    pos += SDIF_CHUNK_HEAD_SIZE + static_cast<int64_t>(size);
    ++number;
  }
  return number;
}

ReaderFile::Step ReaderFile::damaged(int64_t offset, std::string const& reason, Warnings& warnings) {
  mAtEnd = true;
  mDirectoryComplete = true;
  if (mDamageAt < 0 || offset < mDamageAt) mDamageAt = offset;
  warnings.add("damaged", "damaged:" + std::to_string(offset),
               std::string(programName) + " :: " + mName + " is damaged: frame " +
                   std::to_string(frameNumberAt(offset)) + " at byte " + std::to_string(offset) + ": " +
                   reason + "; the frames before it are read, reading stops there");
  return Step::Damaged;
}

bool ReaderFile::layoutOf(int64_t start, FrameLayout& layout, std::string& why) const {
  unsigned char head[SDIF_FRAME_HEADER_SIZE];
  if (start < 0 || start + SDIF_FRAME_HEADER_SIZE > mFileSize ||
      pread(mFd, head, sizeof head, static_cast<off_t>(start)) != static_cast<ssize_t>(sizeof head)) {
    why = "the file ends inside its header";
    return false;
  }
  layout.signature = SdifBigEndianUInt32(head);
  layout.size = SdifBigEndianUInt32(head + 4);
  layout.time = SdifBigEndianFloat64(head + 8);
  layout.stream = SdifBigEndianUInt32(head + 16);
  uint32_t const count = SdifBigEndianUInt32(head + 20);
  bool const sized = layout.size != SDIF_FRAME_SIZE_NOT_RECORDED;
  int64_t const limit = sized ? start + SDIF_CHUNK_HEAD_SIZE + static_cast<int64_t>(layout.size) : mFileSize;
  if (sized && (layout.size < kFrameFieldsAfterSize || limit > mFileSize)) {
    why = "its size field (" + std::to_string(layout.size) + " bytes) does not fit the file";
    return false;
  }
  int64_t pos = start + SDIF_FRAME_HEADER_SIZE;
  if (static_cast<uint64_t>(count) > static_cast<uint64_t>(limit - pos) / SDIF_MATRIX_HEADER_SIZE) {
    why = "it declares more matrices than its size holds";
    return false;
  }
  layout.matrices.clear();
  for (uint32_t i = 0; i < count; ++i) {
    unsigned char m[SDIF_MATRIX_HEADER_SIZE];
    if (limit - pos < SDIF_MATRIX_HEADER_SIZE) {
      why = "its matrices run past the end of the frame";
      return false;
    }
    if (pread(mFd, m, sizeof m, static_cast<off_t>(pos)) != static_cast<ssize_t>(sizeof m)) {
      why = "the file ends inside it";
      return false;
    }
    MatrixLayout const matrix = {pos, SdifBigEndianUInt32(m), SdifBigEndianUInt32(m + 4), SdifBigEndianUInt32(m + 8), SdifBigEndianUInt32(m + 12)};
    uint64_t const elements = static_cast<uint64_t>(matrix.rows) * matrix.cols;
    uint64_t const room = static_cast<uint64_t>(limit - pos - SDIF_MATRIX_HEADER_SIZE);
    uint64_t const size = SdifSizeofDataType(static_cast<SdifDataTypeE>(matrix.type));
    if (size != 0 && elements > room / size) {
      why = "its matrix " + signatureText(matrix.signature) + " runs past the end of the frame";
      return false;
    }
    uint64_t const bytes = SdifSizeOfMatrix64(static_cast<SdifDataTypeE>(matrix.type), matrix.rows, matrix.cols) -
                           SDIF_MATRIX_HEADER_SIZE;
    if (bytes > room) {
      why = "its matrix " + signatureText(matrix.signature) + " runs past the end of the frame";
      return false;
    }
    layout.matrices.push_back(matrix);
    pos += SDIF_MATRIX_HEADER_SIZE + static_cast<int64_t>(bytes);
  }
  if (sized && pos != limit) {
    why = "its size field says " + std::to_string(layout.size) + " bytes, its matrices take " +
          std::to_string(pos - start - SDIF_CHUNK_HEAD_SIZE);
    return false;
  }
  layout.size = static_cast<uint32_t>(pos - start - SDIF_CHUNK_HEAD_SIZE);
  return true;
}

SDIFFrameDirPos ReaderFile::entryAt(int64_t pos) {
  // The iterator gives the directory's end; entries are ordered by
  // position, and the one wanted is usually near the end.
  Kestrin::FRIterator<0> const probe(mEntity);
  SDIFFrameDirPos const end = probe.mPos;
  SDIFFrameDirPos it = end;
  std::size_t const count = mEntity.GetFrameDir().size();
  for (std::size_t k = 0; k < count; ++k) {
    --it;
    if (it->mPos == pos) return it;
    if (it->mPos < pos) break;
  }
  return end;
}

bool ReaderFile::entrySelected(Kestrin::SDIFLocation const& entry) const {
  if (mDamageAt >= 0 && entry.mPos >= mDamageAt) return false;
  return !mMatrixSelection.IsActive() || selectedMatrices(entry) > 0;
}

uint32_t ReaderFile::selectedMatrices(Kestrin::SDIFLocation const& entry) const {
  if (!mMatrixSelection.IsActive()) return entry.mNbMatrix;
  uint32_t count = 0;
  for (uint32_t i = 0; i < entry.mNbMatrix; ++i)
    if (mMatrixSelection.Contains(entry.GetMSignature(i))) ++count;
  return count;
}

namespace {

// What makes a frame header no header of a sound frame (and most often
// tells bytes that are no frame at all); empty when nothing does.
std::string headerProblem(SdifSignature signature, double time) {
  double codes[4];
  for (int i = 0; i < 4; ++i) codes[i] = static_cast<double>((signature >> (8 * (3 - i))) & 0xFFu);
  if (signatureOfCodes(codes, nullptr) == 0)
    return "its signature \"" + signatureText(signature) + "\" is not 4 printable characters";
  if (!std::isfinite(time)) return "its time is not a finite number";
  return std::string();
}

}  // namespace

bool ReaderFile::checkFrame(int64_t start, int64_t consumed, Warnings& warnings) {
  SdifFileT* const f = file();
  uint32_t const size = SdifFCurrFrameSize(f);
  std::string const problem = headerProblem(SdifFCurrFrameSignature(f), SdifFCurrTime(f));
  if (!problem.empty()) {
    damaged(start, problem, warnings);
    return false;
  }
  if (size == SDIF_FRAME_SIZE_NOT_RECORDED) {
    // Size not recorded: the next frame starts where the stream stands.
    mNextStart = streamPos() - 4;
    return true;
  }
  int64_t const declaredEnd = start + SDIF_CHUNK_HEAD_SIZE + static_cast<int64_t>(size);
  if (!mEntity.IsEof()) {
    // The bytes after the size field: the time, stream and count fields and
    // the matrices; from the stream position when the reading left some
    // matrices out uncounted.
    if (consumed < 0) consumed = streamPos() - 4 - start - SDIF_CHUNK_HEAD_SIZE;
    if (consumed != static_cast<int64_t>(size)) {
      damaged(start, "its size field says " + std::to_string(size) + " bytes, its matrices take " +
                         std::to_string(consumed),
              warnings);
      return false;
    }
    mNextStart = declaredEnd;
  } else if (declaredEnd != mFileSize) {
    // At the end of the file up to three bytes of a partial signature have
    // been read after the frame; its own bytes are complete when it took
    // what its size field says (or, uncounted, when no more than those three
    // bytes follow it).
    bool const complete = consumed >= 0 ? consumed == static_cast<int64_t>(size)
                                        : declaredEnd < mFileSize && mFileSize - declaredEnd < 4;
    if (!complete) {
      damaged(start, "its size field says " + std::to_string(size) + " bytes, the file ends " +
                         std::to_string(mFileSize - start - SDIF_CHUNK_HEAD_SIZE) +
                         " bytes after its signature and size",
              warnings);
      return false;
    }
    damaged(declaredEnd, std::to_string(mFileSize - declaredEnd) + " bytes after the last frame are no frame",
            warnings);
  }
  return true;
}

bool ReaderFile::seekStream(int64_t pos, Warnings& warnings) {
  if (pos >= mFileSize) {
    mAtEnd = true;
    mDirectoryComplete = true;
    return false;
  }
  size_t bytes = 0;
  if (SdifFSetPos(file(), pos) == 0) SdifFGetSignature(file(), &bytes);
  if (bytes != 4) {
    damaged(pos, std::to_string(mFileSize - pos) + " bytes after the last frame are no frame", warnings);
    return false;
  }
  mAtEnd = false;
  mNextStart = pos;
  return true;
}

void ReaderFile::positionAt(int64_t pos) {
  SDIFFrameDirPos const entry = entryAt(pos);
  Kestrin::FRIterator<0> const probe(mEntity);
  if (entry != probe.mPos) {
    Kestrin::FRIterator<0> it(mEntity, entry);
    it.GotoPos();
    mAtEnd = false;
    mNextStart = pos;
    return;
  }
  if (mEntity.IsEof()) {
    // Only a directory entry clears the entity's end; without any, no frame
    // of the file is selected.
    if (mEntity.GetFrameDir().empty()) {
      mAtEnd = true;
      return;
    }
    Kestrin::FRIterator<0> it(mEntity, std::prev(probe.mPos));
    it.GotoPos();
  }
  Warnings ignored;  // pos is where a frame was met before
  seekStream(pos, ignored);
}

ReaderFile::Step ReaderFile::readAroundUnconvertible(int64_t start, Kestrin::SDIFFrame& frame,
                                                     Warnings& warnings) {
  FrameLayout layout;
  std::string why;
  if (!layoutOf(start, layout, why)) return damaged(start, why, warnings);
  std::string const problem = headerProblem(layout.signature, layout.time);
  if (!problem.empty()) return damaged(start, problem, warnings);
  for (MatrixLayout const& m : layout.matrices)
    if (!isConvertible(static_cast<SdifDataTypeE>(m.type)) && !elementSizeKnown(m.type))
      return damaged(start, "its matrix " + signatureText(m.signature) + " has the data type " +
                                hexCode(m.type) + ", whose element size is unknown",
                     warnings);
  // The entry was made before the matrices were read; it gets all their
  // signatures, so that selections by matrix see the frame whole.
  SDIFFrameDirPos const entry = entryAt(start);
  if (entry != Kestrin::FRIterator<0>(mEntity).mPos)
    for (std::size_t i = 0; i < layout.matrices.size(); ++i)
      if (i < entry->mNbMatrix) entry->SetMSignature(static_cast<unsigned int>(i), layout.matrices[i].signature);

  SdifFileT* const f = file();
  Kestrin::SDIFUndeclaredTypesAccepted const undeclared;
  frame.ClearData();
  frame.SetHeader(layout.signature, layout.stream, layout.time);
  bool selected = false;
  int kept = 0;
  for (MatrixLayout const& m : layout.matrices) {
    if (!mEntity.TestMatrixSelection(m.signature)) continue;
    selected = true;
    if (!isConvertible(static_cast<SdifDataTypeE>(m.type))) {
      std::string const sig = signatureText(m.signature);
      std::string const what = m.type == eDataInt8    ? "64-bit integers"
                               : m.type == eDataUInt8 ? "64-bit unsigned integers"
                                                      : "an unknown data type";
      warnings.add("datatype", "datatype:" + sig + ":" + hexCode(m.type),
                   std::string(programName) + " :: " + mName + ": a matrix " + sig + " of data type " +
                       hexCode(m.type) + " (" + what + ") is skipped: no MATLAB class holds it (first in "
                       "the frame at time " + timeText(layout.time) + ")");
      continue;
    }
    frame.Resize(kept + 1);
    int bytes = 0;
    try {
      if (SdifFSetPos(f, m.pos) != 0) {
        frame.Resize(kept);
        return damaged(start, "it cannot be positioned in", warnings);
      }
      bytes = frame.GetMatrix(static_cast<unsigned int>(kept)).Read(f, nullptr, frame.GetColumnMajorTarget());
    } catch (SDIFException const& e) {
      frame.Resize(kept);
      return damaged(start, reasonOf(e), warnings);
    }
    if (bytes != 0)
      ++kept;
    else
      frame.Resize(kept);
  }
  seekStream(start + SDIF_CHUNK_HEAD_SIZE + static_cast<int64_t>(layout.size), warnings);
  if (kept > 0) return Step::Frame;
  return !mMatrixSelection.IsActive() || selected ? Step::HeaderOnly : Step::Skipped;
}

int64_t ReaderFile::bytesAfterSize(Kestrin::SDIFFrame const& frame, SdifFileT* file) {
  // A frame the selection rejects is passed over by its size field.
  if (!SdifFCurrFrameIsSelected(file)) return SdifFCurrFrameSize(file);
  // Every matrix read: the frame's byte count covers them all.
  if (frame.GetNbMatrix() == SdifFCurrNbMatrix(file))
    return kFrameFieldsAfterSize + static_cast<int64_t>(frame.GetReadSize());
  return -1;
}

int64_t ReaderFile::headerEnd() const {
  // The general header, then chunks of a signature, a size and their bytes.
  int64_t pos = SDIF_GENERAL_HEADER_SIZE;
  unsigned char head[SDIF_CHUNK_HEAD_SIZE];
  while (pos + SDIF_CHUNK_HEAD_SIZE <= mFileSize &&
         pread(mFd, head, sizeof head, static_cast<off_t>(pos)) == static_cast<ssize_t>(sizeof head)) {
    int64_t const next = pos + SDIF_CHUNK_HEAD_SIZE + static_cast<int64_t>(SdifBigEndianUInt32(head + 4));
    if (next > mFileSize) break;
    pos = next;
  }
  return pos;
}

ReaderFile::Step ReaderFile::step(Kestrin::SDIFFrame& frame, Warnings& warnings) {
  if (mTailAt >= 0 && mTailAt < mFileSize) {
    // A file without frames whose header chunks are followed by bytes that
    // are no frame.
    int64_t const at = mTailAt;
    mTailAt = -1;
    return damaged(at, std::to_string(mFileSize - at) + " bytes after the header are no frame", warnings);
  }
  if (mAtEnd) return Step::End;
  if (mEntity.IsEof()) {
    mAtEnd = true;
    mDirectoryComplete = true;
    return Step::End;
  }
  SdifFileT* const f = file();
  int64_t const start = nextFramePos();
  int result = 0;
  try {
    result = mEntity.ReadNextFrame(frame);
  } catch (SDIFException const& e) {
    if (isDataTypeFailure(e, f)) return readAroundUnconvertible(start, frame, warnings);
    return damaged(start, reasonOf(e), warnings);
  }
  if (!checkFrame(start, bytesAfterSize(frame, f), warnings)) return Step::Damaged;
  if (result != 0) return Step::Frame;
  if (SdifFCurrNbMatrix(f) == 0 && !mMatrixSelection.IsActive() && SdifFCurrFrameIsSelected(f)) {
    frame.ClearData();
    frame.SetHeader(SdifFCurrFrameSignature(f), SdifFCurrID(f), SdifFCurrTime(f));
    return Step::HeaderOnly;
  }
  return Step::Skipped;
}

void ReaderFile::read(std::size_t count, FrameList& frames, Warnings& warnings) {
  LibraryWarningsTaken const taken;
  // The result is made in one piece when its size is known: a count that
  // is not large, or, for many frames, the frames to come counted in a
  // complete directory (a walk as long as the result).
  std::size_t const small = std::size_t(1) << 16;
  if (count < small) {
    frames.expect(count);
  } else if (mDirectoryComplete && !mAtEnd) {
    std::size_t selected = 0;
    for (Kestrin::SDIFLocation const& e : mEntity.GetFrameDir())
      if (e.mPos >= mNextStart && entrySelected(e) && ++selected == count) break;
    frames.expect(selected);
  }
  Kestrin::SDIFFrame& frame = scratchFrame();
  // Numeric matrices are read straight into the arrays the frames hand out.
  frame.SetColumnMajorTarget(&frames.target());
  try {
    while (frames.size() < count) {
      Step const s = step(frame, warnings);
      if (s == Step::Frame || s == Step::HeaderOnly)
        frames.add(frame, warnings);
      else if (s == Step::End || s == Step::Damaged)
        break;
    }
  } catch (...) {
    forgetArrays(frame);
    throw;
  }
  forgetArrays(frame);
  releaseLargeStores();
}

namespace {

// Matrices are skipped while the directory is extended: the entity's
// directory-mode matrix selection keeps none of them.
class MatricesSkipped {
public:
  explicit MatricesSkipped(Kestrin::SDIFEntity& entity) : mEntity(entity) {
    Kestrin::SelectionSet<unsigned int> none;
    none.SetActive(true);
    mEntity.RestrictMatrixSelection(none);
  }
  ~MatricesSkipped() { mEntity.ReestablishMatrixSelection(); }
  MatricesSkipped(MatricesSkipped const&) = delete;
  MatricesSkipped& operator=(MatricesSkipped const&) = delete;

private:
  Kestrin::SDIFEntity& mEntity;
};

}  // namespace

void ReaderFile::extendDirectory(double stopTime, Warnings& warnings) {
  if (mDirectoryComplete) return;
  // The frames not entered yet follow the last entry, unless the reading
  // position is already past it.
  Kestrin::SDIFFrameDir const& dir = mEntity.GetFrameDir();
  int64_t const here = nextFramePos();
  if (!dir.empty() && (here < 0 || here <= dir.back().mPos)) {
    try {
      positionAt(dir.back().mPos);
    } catch (SDIFException const& e) {
      damaged(dir.back().mPos, reasonOf(e), warnings);
      return;
    }
  } else if (here < 0) {
    mDirectoryComplete = true;
    return;
  }
  MatricesSkipped const skipped(mEntity);
  Kestrin::SDIFFrame frame;
  while (!mAtEnd) {
    if (mEntity.IsEof()) {
      mAtEnd = true;
      mDirectoryComplete = true;
      break;
    }
    SdifFileT* const f = file();
    int64_t const start = nextFramePos();
    double time = 0;
    try {
      mEntity.ReadNextFrame(frame);
      if (!checkFrame(start, bytesAfterSize(frame, f), warnings)) break;
      time = SdifFCurrTime(f);
    } catch (SDIFException const& e) {
      if (!isDataTypeFailure(e, f)) {
        damaged(start, reasonOf(e), warnings);
        break;
      }
      // A matrix header the library stopped at: the frame is passed over
      // by its layout.
      FrameLayout layout;
      std::string why;
      if (!layoutOf(start, layout, why) || !(why = headerProblem(layout.signature, layout.time)).empty()) {
        damaged(start, why, warnings);
        break;
      }
      SDIFFrameDirPos const entry = entryAt(start);
      if (entry != Kestrin::FRIterator<0>(mEntity).mPos)
        for (std::size_t i = 0; i < layout.matrices.size() && i < entry->mNbMatrix; ++i)
          entry->SetMSignature(static_cast<unsigned int>(i), layout.matrices[i].signature);
      time = layout.time;
      if (!seekStream(start + SDIF_CHUNK_HEAD_SIZE + static_cast<int64_t>(layout.size), warnings)) break;
    }
    if (time >= stopTime) {
      SDIFFrameDirPos const entry = entryAt(start);
      if (entry != Kestrin::FRIterator<0>(mEntity).mPos && entrySelected(*entry)) break;
    }
  }
}

mxArray* ReaderFile::index(Warnings& warnings) {
  LibraryWarningsTaken const taken;
  if (!mDirectoryComplete) {
    int64_t const here = nextFramePos();
    extendDirectory(std::numeric_limits<double>::infinity(), warnings);
    if (here >= 0) {
      try {
        positionAt(here);
      } catch (SDIFException const& e) {
        damaged(here, reasonOf(e), warnings);
      }
    } else {
      mAtEnd = true;
    }
  }
  std::vector<Kestrin::SDIFLocation const*> entries;
  for (Kestrin::SDIFLocation const& e : mEntity.GetFrameDir())
    if (entrySelected(e)) entries.push_back(&e);
  std::size_t const k = entries.size();
  mxArray* time = mxCreateDoubleMatrix(static_cast<mwSize>(k), 1, mxREAL);
  mxArray* stream = mxCreateDoubleMatrix(static_cast<mwSize>(k), 1, mxREAL);
  mxArray* fsig = mxCreateDoubleMatrix(static_cast<mwSize>(k), 4, mxREAL);
  mxArray* nbmatrix = mxCreateDoubleMatrix(static_cast<mwSize>(k), 1, mxREAL);
  for (std::size_t i = 0; i < k; ++i) {
    Kestrin::SDIFLocation const& e = *entries[i];
    mxGetPr(time)[i] = e.mTime;
    mxGetPr(stream)[i] = e.mStreamID;
    for (std::size_t c = 0; c < 4; ++c)
      mxGetPr(fsig)[i + c * k] = static_cast<double>((e.mSignature >> (8 * (3 - c))) & 0xFFu);
    mxGetPr(nbmatrix)[i] = selectedMatrices(e);
  }
  char const* fields[4] = {frameTime_fieldString, frameStreamID_fieldString, frameFrameSig_fieldString,
                           "nbmatrix"};
  mxArray* result = mxCreateStructMatrix(1, 1, 4, fields);
  mxSetFieldByNumber(result, 0, 0, time);
  mxSetFieldByNumber(result, 0, 1, stream);
  mxSetFieldByNumber(result, 0, 2, fsig);
  mxSetFieldByNumber(result, 0, 3, nbmatrix);
  return result;
}

bool ReaderFile::seek(double time, double& found, Warnings& warnings) {
  LibraryWarningsTaken const taken;
  for (;;) {
    for (Kestrin::SDIFLocation const& e : mEntity.GetFrameDir()) {
      if (e.mTime < time || !entrySelected(e)) continue;
      try {
        positionAt(e.mPos);
      } catch (SDIFException const& x) {
        damaged(e.mPos, reasonOf(x), warnings);
        return false;
      }
      found = e.mTime;
      return !mAtEnd;
    }
    if (mDirectoryComplete) {
      mAtEnd = true;
      return false;
    }
    extendDirectory(time, warnings);
  }
}

void ReaderFile::rewind(Warnings& warnings) {
  LibraryWarningsTaken const taken;
  int64_t const first = mEntity.GetFirstFramePos();
  try {
    positionAt(first);
  } catch (SDIFException const& e) {
    damaged(first, reasonOf(e), warnings);
  }
}

}  // namespace readhandler
