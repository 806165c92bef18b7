/*
 * Keeps one SDIF frame in memory, header values and matrices, and moves it to and from a library
 * file. A read takes the header first, which sets the matrix count that the data read then works
 * through, and ends by fetching the next signature to learn whether the file is over. Matrices
 * that leave the frame mostly wait in mSpare and serve again as slots, so their memory is reused.
 * A write checks the whole frame before handing it to the library in one call. The entity versions
 * add mode checks, tolerance for undeclared types, selections and the frame directory.
 */
#include "sdif_frame.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <iostream>

#include "internal/fileutil.h"
#include "sdifentity.h"

namespace Kestrin {

namespace {

char const kModule[] = "kestrin/sdif_frame";

// A frame's byte counts are ints: its size field plus the bytes of
// signature and size must stay below this.
uint64_t const kMaxFrameBytes = INT32_MAX;

// Unverifiable frames (size not recorded, stream not seekable) may declare
// at most this many matrices.
uint32_t const kMaxUncheckedMatrices = 65536;

// Callers pass their own __LINE__, so the error points at the lookup that failed and not at this
// helper.
[[noreturn]] void notAvailable(std::string const& message, int line) {
  throw SDIFMatrixNotAvailable(eLevelError, message.c_str(), nullptr, eErrNotFound, kModule,
                               line);
}

// Every matrix takes at least its header, so a frame header read
// from a file may not declare more matrices than its data can hold; this
// keeps a bad count from making the reader allocate without bound.
void checkMatrixCount(SdifFileT* file) {
  // Held in 64 bits so that the product with the header size cannot wrap. For example, a frame
  // size of 48 leaves 32 bytes after the 16 of the frame header, enough for two matrix headers of
  // 16 bytes, so a count of 3 is refused.
  uint64_t const count = SdifFCurrNbMatrix(file);
  uint32_t const size = SdifFCurrFrameSize(file);
  // Bytes the size leaves for matrices.
  uint64_t const room = size >= SdifSizeOfFrameHeader() ? size - SdifSizeOfFrameHeader() : 0;
  int const holds = FileHoldsBytes(file, count * SDIF_MATRIX_HEADER_SIZE);
  char const* problem = nullptr;
  SdifErrorTagE tag = eErrBadHeader;
  // The file's length is tested first, so a truncated file is reported as eErrEof and not as a bad
  // header. The fixed limit applies only when neither the file nor the frame size gives a bound.
  if (holds == 0) {
    problem = "more than the rest of the file holds";
    tag = eErrEof;
  } else if (size != SDIF_FRAME_SIZE_NOT_RECORDED && count > room / SDIF_MATRIX_HEADER_SIZE) {
    problem = "more than its size allows";
  } else if (holds < 0 && size == SDIF_FRAME_SIZE_NOT_RECORDED && count > kMaxUncheckedMatrices) {
    problem = "more than can be read without a frame size";
  }
  if (!problem) return;
  char text[160];
  std::snprintf(text, sizeof text, "frame %s declares %u matrices, %s",
                SdifSignatureToString(SdifFCurrFrameSignature(file)),
                static_cast<unsigned>(count), problem);
  ThrowLibraryError(file, tag, text, kModule, __LINE__);
}

// Summed in 64 bits so that large matrices cannot wrap the total; GetSize brings it back into the
// range of an int.
uint64_t frameSize(std::vector<SDIFMatrix> const& matrices) {
  uint64_t size = SdifSizeOfFrameHeader();
  for (SDIFMatrix const& m : matrices) size += static_cast<uint64_t>(m.GetSize());
  return size;
}

// A signature set holding only 0: as a matrix filter it keeps nothing (no
// matrix may have signature 0).
std::set<unsigned int> const* dirMatrixFilter(SelectionSet<unsigned int> const& dirMatrixSel) {
  // An empty set alone would not tell an active selection from an inactive one, so the active and
  // empty case gets this set instead. It is static because its address is returned.
  static std::set<unsigned int> const kNothing{0u};
  if (dirMatrixSel.mActive && dirMatrixSel.empty()) return &kNothing;
  return &dirMatrixSel;
}

// The handler that was in force when the filter below was installed. There is one for the whole
// process.
SdifExceptionFuncT gOuterErrorFunc = nullptr;

// Returning without a report lets the library go on past an undeclared type. Other errors reach
// the earlier handler, which may leave by an exception.
void undefinedTypesAccepted(int tag, SdifErrorLevelE level, char const* message, SdifFileT* file,
                            SdifErrorT* error, char const* sourceFile, int sourceLine) {
  if (tag == eErrUnDefined) return;
  if (gOuterErrorFunc)
    gOuterErrorFunc(tag, level, message, file, error, sourceFile, sourceLine);
}

void requireReadable(SDIFEntity const& entity, char const* message) {
  if (entity.GetFile() == nullptr || entity.GetOpenMode() != eModeRead)
    throw SDIFBadMode(eLevelError, message, entity.GetFile(), eErrBadMode, nullptr, 0);
}

}  // namespace

// A guard made while the filter is already in place installs nothing and later restores nothing.
// Without this test gOuterErrorFunc would become the filter itself, and forwarding an error would
// call it without end.
SDIFUndeclaredTypesAccepted::SDIFUndeclaredTypesAccepted()
    : mSaved(gSdifErrorFunc), mInstalled(false) {
  if (mSaved != undefinedTypesAccepted) {
    gOuterErrorFunc = mSaved;
    SdifSetErrorFunc(undefinedTypesAccepted);
    mInstalled = true;
  }
}

// Also runs when a read throws, so the earlier handler comes back on every way out of the scope.
SDIFUndeclaredTypesAccepted::~SDIFUndeclaredTypesAccepted() {
  if (mInstalled) SdifSetErrorFunc(mSaved);
}

SDIFFrame::SDIFFrame()
    : mSize(0), mTime(-1.0), mSignature(0), mStreamID(0), mNbMatrix(0), mTarget(nullptr) {}

// The spare matrices are not copied, since they hold no frame content, and the copy starts without
// a target.
SDIFFrame::SDIFFrame(SDIFFrame const& other)
    : mMatrices(other.mMatrices),
      mSize(other.mSize),
      mTime(other.mTime),
      mSignature(other.mSignature),
      mStreamID(other.mStreamID),
      mNbMatrix(other.mNbMatrix),
      mTarget(nullptr) {}

// Only the content is taken over; this frame keeps its own spares and its own target.
SDIFFrame& SDIFFrame::operator=(SDIFFrame const& other) {
  if (this == &other) return *this;
  mMatrices = other.mMatrices;
  mSize = other.mSize;
  mTime = other.mTime;
  mSignature = other.mSignature;
  mStreamID = other.mStreamID;
  mNbMatrix = other.mNbMatrix;
  return *this;
}

// A spare still has its old signature, size and values, so callers must overwrite it: AddMatrix
// assigns to it and Resize calls Init.
SDIFMatrix SDIFFrame::TakeSpare() {
  if (mSpare.empty()) return SDIFMatrix(eDataFloat4);
  SDIFMatrix m(std::move(mSpare.back()));
  mSpare.pop_back();
  return m;
}

// Empties the frame but keeps the matrices' memory by moving them to the spares. mSize is left
// alone; the reads set it themselves.
void SDIFFrame::ClearData() {
  if (mSpare.empty()) {
    mSpare.swap(mMatrices);
  } else {
    for (SDIFMatrix& m : mMatrices) mSpare.push_back(std::move(m));
  }
  mMatrices.clear();
  mTime = -1.0;
  mSignature = 0;
  mStreamID = 0;
  mNbMatrix = 0;
}

// Leaves the matrix count alone, since that follows the matrices and not the header values.
void SDIFFrame::SetHeader(unsigned int signature, unsigned int streamID, double time) {
  mSignature = signature;
  mStreamID = streamID;
  mTime = time;
}

void SDIFFrame::SetHeader(std::string const& signature, unsigned int streamID, double time) {
  SetHeader(SdifStringToSignature(signature.c_str()), streamID, time);
}

void SDIFFrame::SetSignature(unsigned int signature) { mSignature = signature; }

void SDIFFrame::SetSignature(std::string const& signature) {
  mSignature = SdifStringToSignature(signature.c_str());
}

void SDIFFrame::SetStreamID(unsigned int streamID) { mStreamID = streamID; }

void SDIFFrame::SetTime(double time) { mTime = time; }

void SDIFFrame::AddMatrix(SDIFMatrix const& matrix) {
  if (mSpare.empty()) {
    mMatrices.push_back(matrix);
  } else if (mMatrices.size() < mMatrices.capacity()) {
    // The copy goes into the memory of a removed matrix; the matrices stay
    // where they are, so that the one copied may be one of them.
    mMatrices.push_back(std::move(mSpare.back()));
    mSpare.pop_back();
    mMatrices.back() = matrix;
  } else {
    // The vector is full, so push_back will move its elements. The copy is made beforehand, while
    // a source that lies inside the vector is still valid.
    SDIFMatrix slot = TakeSpare();
    slot = matrix;
    mMatrices.push_back(std::move(slot));
  }
  mNbMatrix = static_cast<unsigned int>(mMatrices.size());
}

// Matrices below n keep their content and the surplus goes to the spares: from 3 to 1, matrices 2
// and 1 are set aside. A negative n counts as 0.
void SDIFFrame::Resize(int n) {
  if (n < 0) n = 0;
  size_t const count = static_cast<size_t>(n);
  while (mMatrices.size() > count) {
    mSpare.push_back(std::move(mMatrices.back()));
    mMatrices.pop_back();
  }
  if (count > mMatrices.size()) mMatrices.reserve(count);
  while (mMatrices.size() < count) {
    // A new slot is a fresh 1 x 1 float matrix of signature 0.
    SDIFMatrix slot = TakeSpare();
    slot.Init(0u, 1, 1, eDataFloat4);
    mMatrices.push_back(std::move(slot));
  }
  mNbMatrix = static_cast<unsigned int>(count);
}

// Both limits are needed: after ReadHeader alone, mNbMatrix holds the declared count while the
// matrices may be fewer.
bool SDIFFrame::MatrixExists(unsigned int const& signature) const {
  for (size_t i = 0; i < mNbMatrix && i < mMatrices.size(); ++i)
    if (mMatrices[i].GetSignature() == signature) return true;
  return false;
}

bool SDIFFrame::MatrixExists(std::string const& signature) const {
  return MatrixExists(SdifStringToSignature(signature.c_str()));
}

// The index is checked against the matrices actually stored. The reference is good only until the
// frame is next read, resized or added to.
SDIFMatrix& SDIFFrame::GetMatrix(unsigned int index) {
  if (index >= mMatrices.size())
    notAvailable("GetMatrix(unsigned int):: Matrix index " + std::to_string(index) +
                     " out of range! ",
                 __LINE__);
  return mMatrices[index];
}

SDIFMatrix const& SDIFFrame::GetMatrix(unsigned int index) const {
  if (index >= mMatrices.size())
    notAvailable("GetMatrix(unsigned int) const:: Matrix index " + std::to_string(index) +
                     " out of range! ",
                 __LINE__);
  return mMatrices[index];
}

// When several matrices share the signature, the first one is returned.
SDIFMatrix& SDIFFrame::GetMatrixWithSig(unsigned int signature) {
  for (size_t i = 0; i < mNbMatrix && i < mMatrices.size(); ++i)
    if (mMatrices[i].GetSignature() == signature) return mMatrices[i];
  notAvailable("GetMatrixWithSig(const SdifSignature sig) :: Matrix signature " +
                   signatureText(signature) + " not contained in Frame !",
               __LINE__);
}

SDIFMatrix const& SDIFFrame::GetMatrixWithSig(unsigned int signature) const {
  for (size_t i = 0; i < mNbMatrix && i < mMatrices.size(); ++i)
    if (mMatrices[i].GetSignature() == signature) return mMatrices[i];
  notAvailable("GetMatrixWithSig(const SdifSignature sig) const:: Matrix signature " +
                   signatureText(signature) + " not contained in Frame !",
               __LINE__);
}

SDIFMatrix& SDIFFrame::GetMatrix(std::string const& signature) {
  // The inner error is caught and raised again so that the message shows the text the caller gave.
  try {
    return GetMatrixWithSig(SdifStringToSignature(signature.c_str()));
  } catch (SDIFMatrixNotAvailable const&) {
  }
  notAvailable("GetMatrix(const std::string) :: Matrix signature " + signature +
                   " not contained in Frame !",
               __LINE__);
}

SDIFMatrix const& SDIFFrame::GetMatrix(std::string const& signature) const {
  try {
    return GetMatrixWithSig(SdifStringToSignature(signature.c_str()));
  } catch (SDIFMatrixNotAvailable const&) {
  }
  notAvailable("GetMatrix(const std::string) const:: Matrix signature " + signature +
                   " not contained in Frame !",
               __LINE__);
}

// Computed from the matrices at each call, independent of mSize, and held at INT32_MAX when
// larger. The signature and size field are not counted.
int SDIFFrame::GetSize() const {
  uint64_t const size = frameSize(mMatrices);
  return size > kMaxFrameBytes ? INT32_MAX : static_cast<int>(size);
}

std::string SDIFFrame::GetStringSignature() const { return signatureText(mSignature); }

// Writes the header alone, although its size and count already announce the matrices; the caller
// has to write those next.
int SDIFFrame::WriteHeader(SdifFileT* file) {
  SdifFSetCurrFrameHeader(file, mSignature, static_cast<uint32_t>(GetSize()), mNbMatrix,
                          mStreamID, mTime);
  return static_cast<int>(SdifFWriteFrameHeader(file));
}

int SDIFFrame::Write(SdifFileT* file) {
  // The header and the matrices go to the library together, so that a small
  // frame reaches the stream in one write.  What cannot be written whole is
  // refused before anything reaches the file: a matrix without a store
  // (Output raises SDIFMatrixDataError), a frame too large for its size.
  size_t const n = mMatrices.size();
  // Up to four matrices are described on the stack, so small frames need no allocation.
  SdifMatrixOutT few[4];
  std::vector<SdifMatrixOutT> many(n > 4 ? n : 0);
  SdifMatrixOutT* const out = n > 4 ? many.data() : few;
  uint64_t size = SdifSizeOfFrameHeader();
  for (size_t i = 0; i < n; ++i) {
    out[i] = mMatrices[i].Output();
    // Each share is capped so that the 64-bit sum cannot wrap, while a single matrix at the cap is
    // still enough to fail the size test below.
    size += std::min<uint64_t>(SdifSizeOfMatrix64(out[i].DataType, out[i].NbRow, out[i].NbCol),
                               INT32_MAX);
  }
  if (size + SDIF_CHUNK_HEAD_SIZE > kMaxFrameBytes)
    throw SDIFFrameHeaderSizeError(eLevelError,
                                   "Error in SDIFFrame::Write -- frame too large for its size field",
                                   file, eErrBadHeader, nullptr, 0);
  int const expected = static_cast<int>(size);
  int const written = static_cast<int>(SdifFWriteFrame(
      file, mSignature, mStreamID, mTime, static_cast<uint32_t>(std::min<size_t>(mNbMatrix, n)),
      out));
  // The library's count includes the signature and size field, which the frame size leaves out.
  // One 1 x 1 float matrix takes 24 bytes with padding, so the size is 40 and 48 bytes are
  // expected.
  if (written != expected + SDIF_CHUNK_HEAD_SIZE)
    throw SDIFFrameHeaderSizeError(
        eLevelError, "Error in SDIFFrame::Write -- FrameSize  does not match written size", file,
        eErrBadHeader, nullptr, 0);
  return written;
}

// Returns 0 when the file's selection rejects the frame; the members are then unchanged and the
// caller has to skip the data.
int SDIFFrame::ReadHeader(SdifFileT* file) {
  size_t const header = SdifFReadFrameHeader(file);
  if (!SdifFCurrFrameIsSelected(file)) return 0;
  // Checked before the members are set, so a refused header leaves this frame's values as they
  // were.
  checkMatrixCount(file);
  mTime = SdifFCurrTime(file);
  mSignature = SdifFCurrFrameSignature(file);
  mStreamID = SdifFCurrID(file);
  mNbMatrix = SdifFCurrNbMatrix(file);
  return static_cast<int>(header);
}

int SDIFFrame::ReadData(SdifFileT* file, std::set<unsigned int> const* selection) {
  // Byte counts are ints: a frame whose matrices add up to more saturates.
  int64_t sum = 0;
  size_t kept = 0;
  try {
    // Each file matrix goes into slot `kept`; a skipped one frees its slot
    // for the next.
    while (kept < mNbMatrix) {
      if (kept >= mMatrices.size()) mMatrices.emplace_back(eDataFloat4);
      int const bytes = mMatrices[kept].Read(file, selection, mTarget);
      sum += bytes;
      // With three matrices declared and the second skipped, kept stays at 1 and mNbMatrix drops
      // to 2; the third then goes into slot 1 and the loop ends.
      if (bytes != 0)
        ++kept;
      else
        --mNbMatrix;
    }
  } catch (...) {
    // Keep the matrices completely read and the count in step with them.
    Resize(static_cast<int>(kept));
    throw;
  }
  // The slot last used by a skipped matrix may remain at the end; this moves it to the spares.
  Resize(static_cast<int>(mNbMatrix));
  return sum > INT32_MAX ? INT32_MAX : static_cast<int>(sum);
}

// The count returned includes the bytes of the next signature, whose reading also decides eof. A
// rejected frame returns 0 and leaves this one empty, so 0 does not mean the end of the file.
int SDIFFrame::Read(SdifFileT* file, bool& eof) {
  mSize = 0;
  // The matrices of the previous read serve again as slots, so that their
  // stores' memory is reused; every slot kept is overwritten by a read.
  std::vector<SDIFMatrix> previous;
  // Taken aside first, because ClearData would move these matrices to the spares.
  previous.swap(mMatrices);
  ClearData();
  size_t next = 0;
  if (ReadHeader(file) == 0) {
    SdifFSkipFrameData(file);
    eof = SdifFGetSignature(file, &next) == eErrEof;
    mSize += static_cast<int>(next);
    return 0;
  }
  // Five earlier matrices and a frame of two leave two slots; two earlier ones and a frame of five
  // get three more from Resize.
  if (previous.size() > mNbMatrix)
    previous.erase(previous.begin() + static_cast<std::ptrdiff_t>(mNbMatrix), previous.end());
  mMatrices.swap(previous);
  Resize(static_cast<int>(mNbMatrix));
  mSize = ReadData(file, nullptr);
  eof = SdifFGetSignature(file, &next) == eErrEof;
  // Compared by subtraction, because the sum itself could overflow an int.
  mSize = mSize > INT32_MAX - static_cast<int>(next) ? INT32_MAX : mSize + static_cast<int>(next);
  return mSize;
}

void SDIFFrame::PrintHeader() const {
  std::cout << "\nFrame signature : " << SdifSignatureToString(mSignature) << '\n'
            << "StreamID: " << mStreamID << " Time: " << mTime
            << " number of Matrix in current Frame : " << mNbMatrix << '\n';
}

void SDIFFrame::Print() const {
  PrintHeader();
  for (size_t i = 0; i < mNbMatrix && i < mMatrices.size(); ++i) mMatrices[i].Print();
}

// ---------------------------------------------------------------------------
// Frame writing through an entity

int SDIFFrame::WriteHeader(SDIFEntity const& entity) {
  requireWritable(entity.GetFile(), entity.GetOpenMode());
  return WriteHeader(entity.GetFile());
}

int SDIFFrame::Write(SDIFEntity const& entity) {
  requireWritable(entity.GetFile(), entity.GetOpenMode());
  return Write(entity.GetFile());
}

// ---------------------------------------------------------------------------
// Frame reading through an entity

int SDIFFrame::ReadHeader(SDIFEntity const& entity) {
  requireReadable(entity, "Error in SDIFFrame::ReadHeader -- no file open for reading");
  // Lives until the return, so a type the file never declares does not stop the reading.
  SDIFUndeclaredTypesAccepted const accepted;
  return ReadHeader(entity.GetFile());
}

int SDIFFrame::ReadData(SDIFEntity const& entity) {
  requireReadable(entity, "Error in SDIFFrame::ReadData -- no file open for reading");
  SDIFUndeclaredTypesAccepted const accepted;
  return ReadData(entity.GetFile(), dirMatrixFilter(entity.mDirMatrixSel));
}

// Without the frame directory this is the plain file read. With it, the frame is also entered in
// the directory and must pass the entity's stream, frame and matrix selections; otherwise the
// frame ends up empty and 0 is returned.
int SDIFFrame::Read(SDIFEntity& entity) {
  mSize = 0;
  SdifFileT* const file = entity.mFile;
  // The read that delivers the last frame returns normally and sets mEof; it is the call after it
  // that throws.
  if (entity.mEof || file == nullptr) throwEof("Error in SDIFFrame::Read -- Eof reached", file);
  SDIFUndeclaredTypesAccepted const accepted;
  if (!entity.mFrameDirEnabled) {
    mSize = Read(file, entity.mEof);
    return mSize;
  }

  // As in the file-based read, the previous matrices serve again as slots so
  // that their stores' memory is reused; every slot kept is read into.
  std::vector<SDIFMatrix> previous;
  previous.swap(mMatrices);
  ClearData();
  if (ReadHeader(file) == 0) {
    SdifFSkipFrameData(file);
  } else {
    if (previous.size() > mNbMatrix)
      previous.erase(previous.begin() + static_cast<std::ptrdiff_t>(mNbMatrix), previous.end());
    mMatrices.swap(previous);
    SDIFFrameDirPos entry;
    // The position is entered before any matrix is read. isNew is false for a frame the directory
    // already holds, as when the file is read again.
    bool const isNew = entity.AddFramePos(SdifFCurrID(file), SdifFCurrFrameSignature(file),
                                          SdifFCurrTime(file), SdifFCurrNbMatrix(file),
                                          static_cast<long>(SdifFStartChunkPos(file)), entry);
    Resize(static_cast<int>(mNbMatrix));
    bool const passes = entity.mDirStreamSel.Passes(mStreamID) &&
                        entity.mDirFrameSel.Passes(mSignature);
    std::set<unsigned int> const* const filter = dirMatrixFilter(entity.mDirMatrixSel);
    // A new frame is read even when it does not pass, because the directory needs the signature of
    // each of its matrices.
    if (isNew) {
      uint32_t const count = entry->mNbMatrix;
      size_t kept = 0;
      try {
        for (uint32_t i = 0; i < count; ++i) {
          int const bytes = mMatrices[kept].Read(file, filter, mTarget);
          // A skipped matrix leaves kept where it is, so the next one uses the same slot. Its
          // signature is still recorded under i, its place in the file.
          if (bytes != 0) ++kept;
          mSize += bytes;
          entry->SetMSignature(i, SdifFCurrMatrixSignature(file));
        }
      } catch (...) {
        Resize(static_cast<int>(kept));
        throw;
      }
      if (kept != 0 && passes) {
        Resize(static_cast<int>(kept));
        // Set only for a frame that is handed to the caller, not for one that was merely entered.
        entity.mDirLastRead = entry;
      } else {
        ClearData();
        mSize = 0;
      }
    } else if (passes) {
      // The signatures were recorded when the frame was entered, so the ordinary data read is
      // enough; an unwanted frame is passed over without reading its matrices.
      mSize = ReadData(file, filter);
      if (mSize != 0) entity.mDirLastRead = entry;
    } else {
      ClearData();
      SdifFSkipFrameData(file);
    }
  }
  size_t scratch = 0;
  // Decides whether the next call may read. These bytes are not added to mSize, unlike in the
  // file-based read, and mEofSeen stays set when mEof is cleared.
  if (SdifFGetSignature(file, &scratch) == eErrEof) {
    entity.mEof = true;
    entity.mEofSeen = true;
  } else {
    entity.mEof = false;
  }
  return mSize;
}

}  // namespace Kestrin
