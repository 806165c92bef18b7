#include "sdifmatrix.h"

#include <cstdint>
#include <cstdio>
#include <iostream>

#include "sdiffileutil.h"

namespace Kestrin {

namespace {

char const kModule[] = "kestrin/sdifmatrix";
char const kInitMsg[] = "Error in  SDIFMatrix::Init!!! unimplemented matrix type used !!!";

// Byte counts are ints in this layer: no matrix may exceed this size.
uint64_t const kMaxMatrixBytes = INT32_MAX;

// Header, data and padding of a matrix in a file, without overflow.
uint64_t matrixBytes(SdifDataTypeE type, uint64_t rows, uint64_t cols) {
  uint64_t const data = rows * cols * SdifSizeofDataType(type);
  return 16 + data + (8 - data % 8) % 8;
}

// A matrix header read from a file must describe data that this layer can
// hold and, when the file size is known, that the file still contains,
// before any store is allocated for it.
void checkMatrixFits(SdifFileT* file) {
  uint32_t const rows = SdifFCurrNbRow(file);
  uint32_t const cols = SdifFCurrNbCol(file);
  uint64_t const total = matrixBytes(SdifFCurrDataType(file), rows, cols);
  char const* problem = nullptr;
  SdifErrorTagE tag = eErrBadHeader;
  if (total > kMaxMatrixBytes) {
    problem = "is too large";
  } else if (FileHoldsBytes(file, total - 16) == 0) {
    problem = "runs past the end of the file";
    tag = eErrEof;
  }
  if (!problem) return;
  char text[160];
  std::snprintf(text, sizeof text, "matrix %s of %u x %u elements %s",
                SdifSignatureToString(SdifFCurrMatrixSignature(file)), rows, cols, problem);
  ThrowLibraryError(file, tag, text, kModule, __LINE__);
}

}  // namespace

SDIFMatrixDataInterface* SDIFMatrix::CreateStore(SdifDataTypeE type, int rows, int cols,
                                                 bool unfilled) {
  auto newStore = [=](auto element) -> SDIFMatrixDataInterface* {
    using T = decltype(element);
    if (unfilled) return new SDIFMatrixData<T>(rows, cols, typename SDIFMatrixData<T>::Unfilled());
    return new SDIFMatrixData<T>(rows, cols);
  };
  switch (type) {
    case eDataFloat4: return newStore(static_cast<float>(0));
    case eDataFloat8: return newStore(static_cast<double>(0));
    case eDataInt1:
    case eDataText: return newStore(static_cast<char>(0));
    case eDataInt2: return newStore(static_cast<short>(0));
    case eDataInt4: return newStore(static_cast<int>(0));
    case eDataUInt1: return newStore(static_cast<unsigned char>(0));
    case eDataUInt2: return newStore(static_cast<unsigned short>(0));
    case eDataUInt4: return newStore(static_cast<unsigned int>(0));
    default: return nullptr;
  }
}

// As Init, but the store is not zeroed: read() sets every element, so the
// data goes into memory once, and a store of the same type keeps its memory.
void SDIFMatrix::PrepareStoreForRead(SdifDataTypeE type, int rows, int cols) {
  mReadSize = 0;
  if (mDataStore && type == mType) {
    auto reshape = [&](auto element) {
      static_cast<SDIFMatrixData<decltype(element)>*>(mDataStore)->ReshapeUnfilled(rows, cols);
    };
    switch (type) {
      case eDataFloat4: return reshape(static_cast<float>(0));
      case eDataFloat8: return reshape(static_cast<double>(0));
      case eDataInt1:
      case eDataText: return reshape(static_cast<char>(0));
      case eDataInt2: return reshape(static_cast<short>(0));
      case eDataInt4: return reshape(static_cast<int>(0));
      case eDataUInt1: return reshape(static_cast<unsigned char>(0));
      case eDataUInt2: return reshape(static_cast<unsigned short>(0));
      case eDataUInt4: return reshape(static_cast<unsigned int>(0));
      default: break;
    }
  }
  delete mDataStore;
  mDataStore = CreateStore(type, rows, cols, true);
  if (!mDataStore)
    throw SDIFMatrixDataError(eLevelError, kInitMsg, nullptr, eErrTypeDataNotSupported, nullptr,
                              0);
  mType = type;
}

SDIFMatrix::SDIFMatrix(SdifDataTypeE type)
    : mDataStore(nullptr), mReadSize(0), mSignature(0), mType(type), mFile(nullptr) {
  Init(0u, 1, 1, type);
}

SDIFMatrix::SDIFMatrix(unsigned int signature, int rows, int cols, SdifDataTypeE type)
    : mDataStore(nullptr), mReadSize(0), mSignature(0), mType(type), mFile(nullptr) {
  Init(signature, rows, cols, type);
}

SDIFMatrix::SDIFMatrix(std::string const& signature, int rows, int cols, SdifDataTypeE type)
    : mDataStore(nullptr), mReadSize(0), mSignature(0), mType(type), mFile(nullptr) {
  Init(signature, rows, cols, type);
}

SDIFMatrix::SDIFMatrix(SDIFMatrix const& other)
    : mDataStore(other.mDataStore ? other.mDataStore->clone() : nullptr),
      mReadSize(other.mReadSize),
      mSignature(other.mSignature),
      mType(other.mType),
      mFile(other.mFile) {}

SDIFMatrix& SDIFMatrix::operator=(SDIFMatrix const& other) {
  if (this == &other) return *this;
  // Clone before releasing, so that a failed copy leaves the target intact.
  SDIFMatrixDataInterface* copy = other.mDataStore ? other.mDataStore->clone() : nullptr;
  delete mDataStore;
  mDataStore = copy;
  mReadSize = other.mReadSize;
  mSignature = other.mSignature;
  mType = other.mType;
  mFile = other.mFile;
  return *this;
}

SDIFMatrix::SDIFMatrix(SDIFMatrix&& other) noexcept
    : mDataStore(other.mDataStore),
      mReadSize(other.mReadSize),
      mSignature(other.mSignature),
      mType(other.mType),
      mFile(other.mFile) {
  other.mDataStore = nullptr;
}

SDIFMatrix& SDIFMatrix::operator=(SDIFMatrix&& other) noexcept {
  if (this == &other) return *this;
  delete mDataStore;
  mDataStore = other.mDataStore;
  other.mDataStore = nullptr;
  mReadSize = other.mReadSize;
  mSignature = other.mSignature;
  mType = other.mType;
  mFile = other.mFile;
  return *this;
}

SDIFMatrix::~SDIFMatrix() { delete mDataStore; }

void SDIFMatrix::Init(unsigned int signature, int rows, int cols, SdifDataTypeE type) {
  if (mDataStore) {
    if (type == mType) {
      mDataStore->Resize(rows, cols);
      mDataStore->Clear();
    } else {
      delete mDataStore;
      mDataStore = nullptr;
    }
  }
  mReadSize = 0;
  if (!mDataStore) {
    mDataStore = CreateStore(type, rows, cols, false);
    if (!mDataStore)
      throw SDIFMatrixDataError(eLevelError, kInitMsg, nullptr, eErrTypeDataNotSupported,
                                nullptr, 0);
    mType = type;
  }
  mSignature = signature;
}

void SDIFMatrix::Init(std::string const& signature, int rows, int cols, SdifDataTypeE type) {
  Init(SdifStringToSignature(signature.c_str()), rows, cols, type);
}

int SDIFMatrix::Read(SdifFileT* file, std::set<unsigned int> const* selection) {
  mFile = file;
  size_t const header = SdifFReadMatrixHeader(file);
  mReadSize = 0;
  if (header == 0) {
    // A frame declares more matrices than follow it.
    if (file->Stream && std::feof(file->Stream))
      ThrowLibraryError(file, eErrEof, "matrix header expected", kModule, __LINE__);
    ThrowLibraryError(file, eErrBadHeader, "matrix signature 0", kModule, __LINE__);
  }
  SdifSignature const signature = SdifFCurrMatrixSignature(file);
  bool const keep = (selection && !selection->empty())
                        ? selection->count(signature) != 0
                        : SdifFCurrMatrixIsSelected(file) != 0;
  if (!keep) {
    SdifFSkipMatrixData(file);
    return 0;
  }
  checkMatrixFits(file);
  PrepareStoreForRead(SdifFCurrDataType(file), SdifFNumRowsSelected(file),
                      SdifFNumColumnsSelected(file));
  mSignature = signature;
  int const data = mDataStore->read(file);
  mReadSize = static_cast<int>(header) + data;
  return mReadSize;
}

int SDIFMatrix::Write(SdifFileT* file) {
  SDIFMatrixDataInterface& data = store();
  int const rows = data.GetNbRows();
  int const cols = data.GetNbCols();
  if (matrixBytes(mType, rows, cols) > kMaxMatrixBytes)
    throw SDIFFrameHeaderSizeError(eLevelError,
                                   "Error in SDIFMatrix::Write -- matrix too large for a frame",
                                   file, eErrBadHeader, nullptr, 0);
  SdifFSetCurrMatrixHeader(file, mSignature, mType, rows, cols);
  size_t const header = SdifFWriteMatrixHeader(file);
  return static_cast<int>(header) + data.write(file);
}

bool SDIFMatrix::Resize(int rows, int cols) {
  if (!mDataStore) return false;
  mDataStore->Resize(rows, cols);
  return true;
}

bool SDIFMatrix::Clear() {
  if (!mDataStore) return false;
  mDataStore->Clear();
  return true;
}

void SDIFMatrix::Print() const {
  std::cout << " Signature : " << SdifSignatureToString(mSignature) << std::endl;
  if (mDataStore) mDataStore->print();
}

int SDIFMatrix::GetSize() const {
  uint64_t const size = SdifSizeOfMatrix(mType, GetNbCols(), GetNbRows());
  return size > kMaxMatrixBytes ? INT32_MAX : static_cast<int>(size);
}

std::string SDIFMatrix::GetStringSignature() const {
  return SdifSignatureToString(mSignature);
}

std::string SDIFMatrix::GetColName(int n) const {
  if (!mFile || !mFile->MatrixTypesTable) return std::string();
  SdifMatrixTypeT* type = SdifGetMatrixType(mFile->MatrixTypesTable, mSignature);
  if (!type) return std::string();
  SdifColumnDefT* column = SdifMatrixTypeGetNthColumnDef(type, n);
  if (!column || !column->Name) return std::string();
  return column->Name;
}

int SDIFMatrix::GetNbRows() const { return mDataStore ? mDataStore->GetNbRows() : 0; }

int SDIFMatrix::GetNbCols() const { return mDataStore ? mDataStore->GetNbCols() : 0; }

SDIFMatrixDataInterface& SDIFMatrix::store() const {
  if (!mDataStore)
    throw SDIFMatrixDataError(eLevelError, kInitMsg, nullptr, eErrTypeDataNotSupported, nullptr,
                              0);
  return *mDataStore;
}

}  // namespace Kestrin
