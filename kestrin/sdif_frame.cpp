#include "sdif_frame.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <iostream>

#include "sdiffileutil.h"

namespace Kestrin {

namespace {

char const kModule[] = "kestrin/sdif_frame";

// A frame's byte counts are ints: its size field plus the 8 bytes of
// signature and size must stay below this.
uint64_t const kMaxFrameBytes = INT32_MAX;

// Unverifiable frames (size not recorded, stream not seekable) may declare
// at most this many matrices.
uint32_t const kMaxUncheckedMatrices = 65536;

std::string signatureText(SdifSignature signature) { return SdifSignatureToString(signature); }

[[noreturn]] void notAvailable(std::string const& message, int line) {
  throw SDIFMatrixNotAvailable(eLevelError, message.c_str(), nullptr, eErrNotFound, kModule,
                               line);
}

// Every matrix takes at least its 16-byte header, so a frame header read
// from a file may not declare more matrices than its data can hold; this
// keeps a bad count from making the reader allocate without bound.
void checkMatrixCount(SdifFileT* file) {
  uint64_t const count = SdifFCurrNbMatrix(file);
  uint32_t const size = file->CurrFramH ? file->CurrFramH->Size : 0xFFFFFFFFu;
  int const holds = FileHoldsBytes(file, count * 16);
  char const* problem = nullptr;
  SdifErrorTagE tag = eErrBadHeader;
  if (holds == 0) {
    problem = "more than the rest of the file holds";
    tag = eErrEof;
  } else if (size != 0xFFFFFFFFu && count > (size >= 16 ? (size - 16) / 16 : 0)) {
    problem = "more than its size allows";
  } else if (holds < 0 && size == 0xFFFFFFFFu && count > kMaxUncheckedMatrices) {
    problem = "more than can be read without a frame size";
  }
  if (!problem) return;
  char text[160];
  std::snprintf(text, sizeof text, "frame %s declares %u matrices, %s",
                SdifSignatureToString(SdifFCurrFrameSignature(file)),
                static_cast<unsigned>(count), problem);
  ThrowLibraryError(file, tag, text, kModule, __LINE__);
}

uint64_t frameSize(std::vector<SDIFMatrix> const& matrices) {
  uint64_t size = SdifSizeOfFrameHeader();
  for (SDIFMatrix const& m : matrices) size += static_cast<uint64_t>(m.GetSize());
  return size;
}

}  // namespace

SDIFFrame::SDIFFrame()
    : mSize(0), mTime(-1.0), mSignature(0), mStreamID(0), mNbMatrix(0) {}

SDIFFrame::SDIFFrame(SDIFFrame const& other)
    : mMatrices(other.mMatrices),
      mSize(other.mSize),
      mTime(other.mTime),
      mSignature(other.mSignature),
      mStreamID(other.mStreamID),
      mNbMatrix(other.mNbMatrix) {}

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

SDIFMatrix SDIFFrame::TakeSpare() {
  if (mSpare.empty()) return SDIFMatrix(eDataFloat4);
  SDIFMatrix m(std::move(mSpare.back()));
  mSpare.pop_back();
  return m;
}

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
    SDIFMatrix slot = TakeSpare();
    slot = matrix;
    mMatrices.push_back(std::move(slot));
  }
  mNbMatrix = static_cast<unsigned int>(mMatrices.size());
}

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

bool SDIFFrame::MatrixExists(unsigned int const& signature) const {
  for (size_t i = 0; i < mNbMatrix && i < mMatrices.size(); ++i)
    if (mMatrices[i].GetSignature() == signature) return true;
  return false;
}

bool SDIFFrame::MatrixExists(std::string const& signature) const {
  return MatrixExists(SdifStringToSignature(signature.c_str()));
}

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

int SDIFFrame::GetSize() const {
  uint64_t const size = frameSize(mMatrices);
  return size > kMaxFrameBytes ? INT32_MAX : static_cast<int>(size);
}

std::string SDIFFrame::GetStringSignature() const { return signatureText(mSignature); }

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
  SdifMatrixOutT few[4];
  std::vector<SdifMatrixOutT> many(n > 4 ? n : 0);
  SdifMatrixOutT* const out = n > 4 ? many.data() : few;
  uint64_t size = SdifSizeOfFrameHeader();
  for (size_t i = 0; i < n; ++i) {
    out[i] = mMatrices[i].Output();
    size += std::min<uint64_t>(SdifSizeOfMatrix64(out[i].DataType, out[i].NbRow, out[i].NbCol),
                               INT32_MAX);
  }
  if (size + 8 > kMaxFrameBytes)
    throw SDIFFrameHeaderSizeError(eLevelError,
                                   "Error in SDIFFrame::Write -- frame too large for its size field",
                                   file, eErrBadHeader, nullptr, 0);
  int const expected = static_cast<int>(size);
  int const written = static_cast<int>(SdifFWriteFrame(
      file, mSignature, mStreamID, mTime, static_cast<uint32_t>(std::min<size_t>(mNbMatrix, n)),
      out));
  if (written != expected + 8)
    throw SDIFFrameHeaderSizeError(
        eLevelError, "Error in SDIFFrame::Write -- FrameSize  does not match written size", file,
        eErrBadHeader, nullptr, 0);
  return written;
}

int SDIFFrame::ReadHeader(SdifFileT* file) {
  size_t const header = SdifFReadFrameHeader(file);
  if (!SdifFCurrFrameIsSelected(file)) return 0;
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
      int const bytes = mMatrices[kept].Read(file, selection);
      sum += bytes;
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
  Resize(static_cast<int>(mNbMatrix));
  return sum > INT32_MAX ? INT32_MAX : static_cast<int>(sum);
}

int SDIFFrame::Read(SdifFileT* file, bool& eof) {
  mSize = 0;
  // The matrices of the previous read serve again as slots, so that their
  // stores' memory is reused; every slot kept is overwritten by a read.
  std::vector<SDIFMatrix> previous;
  previous.swap(mMatrices);
  ClearData();
  size_t next = 0;
  if (ReadHeader(file) == 0) {
    SdifFSkipFrameData(file);
    eof = SdifFGetSignature(file, &next) == eErrEof;
    mSize += static_cast<int>(next);
    return 0;
  }
  if (previous.size() > mNbMatrix)
    previous.erase(previous.begin() + static_cast<std::ptrdiff_t>(mNbMatrix), previous.end());
  mMatrices.swap(previous);
  Resize(static_cast<int>(mNbMatrix));
  mSize = ReadData(file, nullptr);
  eof = SdifFGetSignature(file, &next) == eErrEof;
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

}  // namespace Kestrin
