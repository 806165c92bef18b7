#include "sdifmatrix.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <iostream>

#include "internal/fileutil.h"

namespace Kestrin {

namespace {

char const kModule[] = "kestrin/sdifmatrix";
char const kInitMsg[] = "Error in  SDIFMatrix::Init!!! unimplemented matrix type used !!!";

// Byte counts are ints in this layer: no matrix may exceed this size.
uint64_t const kMaxMatrixBytes = INT32_MAX;

// A matrix header read from a file must describe data that this layer can
// hold and, when the file size is known, that the file still contains,
// before any store is allocated for it.
void checkMatrixFits(SdifFileT* file) {
  uint32_t const rows = SdifFCurrNbRow(file);
  uint32_t const cols = SdifFCurrNbCol(file);
  uint64_t const total = SdifSizeOfMatrix64(SdifFCurrDataType(file), rows, cols);
  char const* problem = nullptr;
  SdifErrorTagE tag = eErrBadHeader;
  if (total > kMaxMatrixBytes) {
    problem = "is too large";
  } else if (FileHoldsBytes(file, total - SDIF_MATRIX_HEADER_SIZE) == 0) {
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

namespace {

// Calls f with a value of the element type of the store for the data type;
// false for a type without a store.
template <class F>
bool withElement(SdifDataTypeE type, F&& f) {
  switch (type) {
    case eDataFloat4: f(static_cast<float>(0)); return true;
    case eDataFloat8: f(static_cast<double>(0)); return true;
    case eDataInt1:
    case eDataText: f(static_cast<char>(0)); return true;
    case eDataInt2: f(static_cast<short>(0)); return true;
    case eDataInt4: f(static_cast<int>(0)); return true;
    case eDataUInt1: f(static_cast<unsigned char>(0)); return true;
    case eDataUInt2: f(static_cast<unsigned short>(0)); return true;
    case eDataUInt4: f(static_cast<unsigned int>(0)); return true;
    default: return false;
  }
}

bool hasStore(SdifDataTypeE type) {
  return withElement(type, [](auto) {});
}

// Stores kept from before a change of data type at most this large: the
// memory of larger ones is not held on the chance of a change back.
size_t const kMaxOtherStoreBytes = 1u << 20;

}  // namespace

SDIFMatrixDataInterface* SDIFMatrix::CreateStore(SdifDataTypeE type, int rows, int cols,
                                                 bool unfilled) {
  SDIFMatrixDataInterface* store = nullptr;
  withElement(type, [&](auto element) {
    using T = decltype(element);
    if (unfilled)
      store = new SDIFMatrixData<T>(rows, cols, typename SDIFMatrixData<T>::Unfilled());
    else
      store = new SDIFMatrixData<T>(rows, cols);
  });
  return store;
}

namespace {

// Block transposition between the row-major store and column-major caller
// data: tiles small enough that the lines of both stay in the cache.
// src is column-major with `rows` rows (element (r, c) at c * rows + r),
// dst gets it row-major (at r * cols + c).  A row-major matrix is the
// column-major one of its transpose, so the way back is
// transpose(store, out, cols, rows).
size_t const kTile = 16;

template <class T>
void transpose(T const* src, T* dst, size_t rows, size_t cols) {
  if (rows == 1 || cols == 1) {
    std::copy(src, src + rows * cols, dst);
    return;
  }
  for (size_t r0 = 0; r0 < rows; r0 += kTile)
    for (size_t c0 = 0; c0 < cols; c0 += kTile) {
      size_t const r1 = std::min(rows, r0 + kTile), c1 = std::min(cols, c0 + kTile);
      for (size_t c = c0; c < c1; ++c) {
        T const* s = src + c * rows;
        for (size_t r = r0; r < r1; ++r) dst[r * cols + c] = s[r];
      }
    }
}

}  // namespace

// Puts the store of the requested type in place when the one kept from
// before a change of type is of it; the present store, of another type,
// is then kept instead (within kMaxOtherStoreBytes).
void SDIFMatrix::SwapStoreFor(SdifDataTypeE type) const {
  if (mDataStore && type == mType) return;
  SDIFMatrixDataInterface* const wanted =
      mOtherStore && mOtherType == type ? mOtherStore : nullptr;
  SDIFMatrixDataInterface* kept = mDataStore;
  if (kept) {
    size_t bytes = 0;
    withElement(mType, [&](auto element) {
      using T = decltype(element);
      bytes = static_cast<SDIFMatrixData<T>*>(kept)->mData.capacity() * sizeof(T);
    });
    if (bytes > kMaxOtherStoreBytes) {
      delete kept;
      kept = nullptr;
    }
  }
  if (!wanted) delete mOtherStore;
  mOtherStore = kept;
  mOtherType = mType;
  mDataStore = wanted;
}

void SDIFMatrix::ReshapeStore(int rows, int cols) const {
  withElement(mType, [&](auto element) {
    using T = decltype(element);
    static_cast<SDIFMatrixData<T>*>(mDataStore)->ReshapeUnfilled(rows, cols);
  });
}

// As Init, but the store is not zeroed: read() sets every element, so the
// data goes into memory once, and a store of the same type keeps its memory.
void SDIFMatrix::PrepareStoreForRead(SdifDataTypeE type, int rows, int cols) {
  mReadSize = 0;
  mSource = nullptr;
  if (!(mDataStore && type == mType)) {
    if (!hasStore(type)) {
      SwapStoreFor(type);
      throw SDIFMatrixDataError(eLevelError, kInitMsg, nullptr, eErrTypeDataNotSupported, nullptr,
                                0);
    }
    SwapStoreFor(type);
    mType = type;
  }
  EnsureStore(rows, cols);
}

void SDIFMatrix::EnsureStore(int rows, int cols) const {
  if (mDataStore)
    ReshapeStore(rows, cols);
  else
    mDataStore = CreateStore(mType, rows, cols, true);
}

void SDIFMatrix::FillFromSource(void const* source, int rows, int cols) const {
  withElement(mType, [&](auto element) {
    using T = decltype(element);
    auto* data = static_cast<SDIFMatrixData<T>*>(mDataStore);
    transpose(static_cast<T const*>(source), data->mData.data(), static_cast<size_t>(rows),
              static_cast<size_t>(cols));
  });
}

void SDIFMatrix::TakeSource() const {
  if (!mSource) return;
  EnsureStore(mSourceRows, mSourceCols);
  FillFromSource(mSource, mSourceRows, mSourceCols);
  mSource = nullptr;
}

SDIFMatrix::SDIFMatrix(SdifDataTypeE type)
    : mDataStore(nullptr), mReadSize(0), mSignature(0), mType(type), mFile(nullptr),
      mSource(nullptr), mSourceRows(0), mSourceCols(0), mOtherStore(nullptr),
      mOtherType(eDataFloat4) {
  Init(0u, 1, 1, type);
}

SDIFMatrix::SDIFMatrix(unsigned int signature, int rows, int cols, SdifDataTypeE type)
    : mDataStore(nullptr), mReadSize(0), mSignature(0), mType(type), mFile(nullptr),
      mSource(nullptr), mSourceRows(0), mSourceCols(0), mOtherStore(nullptr),
      mOtherType(eDataFloat4) {
  Init(signature, rows, cols, type);
}

SDIFMatrix::SDIFMatrix(std::string const& signature, int rows, int cols, SdifDataTypeE type)
    : mDataStore(nullptr), mReadSize(0), mSignature(0), mType(type), mFile(nullptr),
      mSource(nullptr), mSourceRows(0), mSourceCols(0), mOtherStore(nullptr),
      mOtherType(eDataFloat4) {
  Init(signature, rows, cols, type);
}

// A copy owns its elements: caller data the source refers to are copied.
SDIFMatrix::SDIFMatrix(SDIFMatrix const& other)
    : mDataStore(nullptr),
      mReadSize(other.mReadSize),
      mSignature(other.mSignature),
      mType(other.mType),
      mFile(other.mFile),
      mSource(nullptr),
      mSourceRows(0),
      mSourceCols(0),
      mOtherStore(nullptr),
      mOtherType(eDataFloat4) {
  if (other.mSource) {
    EnsureStore(other.mSourceRows, other.mSourceCols);
    FillFromSource(other.mSource, other.mSourceRows, other.mSourceCols);
  } else if (other.mDataStore) {
    mDataStore = other.mDataStore->clone();
  }
}

SDIFMatrix& SDIFMatrix::operator=(SDIFMatrix const& other) {
  if (this == &other) return *this;
  if (!other.mDataStore && !other.mSource) {
    delete mDataStore;
    mDataStore = nullptr;
  } else {
    int const rows = other.GetNbRows(), cols = other.GetNbCols();
    // A store of the source's type, reused when the matrix has one; a
    // failed allocation leaves the target as it was.
    SDIFMatrixDataInterface* target = nullptr;
    if (mDataStore && mType == other.mType)
      target = mDataStore;
    else if (mOtherStore && mOtherType == other.mType)
      target = mOtherStore;
    bool const created = target == nullptr;
    if (created) target = CreateStore(other.mType, rows, cols, true);
    withElement(other.mType, [&](auto element) {
      using T = decltype(element);
      auto* d = static_cast<SDIFMatrixData<T>*>(target);
      if (!created) d->ReshapeUnfilled(rows, cols);
      if (other.mSource)
        transpose(static_cast<T const*>(other.mSource), d->mData.data(),
                  static_cast<size_t>(rows), static_cast<size_t>(cols));
      else
        std::copy(static_cast<SDIFMatrixData<T> const*>(other.mDataStore)->mData.begin(),
                  static_cast<SDIFMatrixData<T> const*>(other.mDataStore)->mData.end(),
                  d->mData.begin());
    });
    if (target != mDataStore) {
      if (target == mOtherStore) mOtherStore = nullptr;
      // The present store is kept for a change back, as Init keeps it.
      if (mDataStore) SwapStoreFor(other.mType);
      mDataStore = target;
    }
  }
  mSource = nullptr;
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
      mFile(other.mFile),
      mSource(other.mSource),
      mSourceRows(other.mSourceRows),
      mSourceCols(other.mSourceCols),
      mOtherStore(other.mOtherStore),
      mOtherType(other.mOtherType) {
  other.mDataStore = nullptr;
  other.mSource = nullptr;
  other.mOtherStore = nullptr;
}

SDIFMatrix& SDIFMatrix::operator=(SDIFMatrix&& other) noexcept {
  if (this == &other) return *this;
  delete mDataStore;
  delete mOtherStore;
  mDataStore = other.mDataStore;
  mOtherStore = other.mOtherStore;
  other.mDataStore = nullptr;
  other.mOtherStore = nullptr;
  mOtherType = other.mOtherType;
  mSource = other.mSource;
  mSourceRows = other.mSourceRows;
  mSourceCols = other.mSourceCols;
  other.mSource = nullptr;
  mReadSize = other.mReadSize;
  mSignature = other.mSignature;
  mType = other.mType;
  mFile = other.mFile;
  return *this;
}

SDIFMatrix::~SDIFMatrix() {
  delete mDataStore;
  delete mOtherStore;
}

void SDIFMatrix::Init(unsigned int signature, int rows, int cols, SdifDataTypeE type) {
  mSource = nullptr;
  mReadSize = 0;
  if (!(mDataStore && type == mType)) {
    SwapStoreFor(type);
    if (!mDataStore) {
      mDataStore = CreateStore(type, rows, cols, false);
      if (!mDataStore)
        throw SDIFMatrixDataError(eLevelError, kInitMsg, nullptr, eErrTypeDataNotSupported,
                                  nullptr, 0);
      mType = type;
      mSignature = signature;
      return;
    }
    mType = type;
  }
  ReshapeStore(rows, cols);
  mDataStore->Clear();
  mSignature = signature;
}

void SDIFMatrix::Init(std::string const& signature, int rows, int cols, SdifDataTypeE type) {
  Init(SdifStringToSignature(signature.c_str()), rows, cols, type);
}

void SDIFMatrix::SetColumnMajorSource(unsigned int signature, int rows, int cols,
                                      SdifDataTypeE type, void const* data) {
  if (!hasStore(type))
    throw SDIFMatrixDataError(eLevelError, kInitMsg, nullptr, eErrTypeDataNotSupported, nullptr,
                              0);
  if (rows < 0 || cols < 0) rows = cols = 0;
  if (!data && rows > 0 && cols > 0)
    throw SDIFMatrixDataError(eLevelError,
                              "Error in  SDIFMatrix::SetColumnMajorSource!!! no data given !!!",
                              nullptr, eErrUnDefined, nullptr, 0);
  // The store stays for later use; it must be of the type.
  if (!(mDataStore && type == mType)) SwapStoreFor(type);
  mType = type;
  mSignature = signature;
  mReadSize = 0;
  mSourceRows = rows;
  mSourceCols = cols;
  // A matrix of no elements refers to no data, but is still described.
  static char const kNoElements = 0;
  mSource = data ? data : &kNoElements;
}

void SDIFMatrix::InitColumnMajor(unsigned int signature, int rows, int cols, SdifDataTypeE type,
                                 void const* data) {
  SetColumnMajorSource(signature, rows, cols, type, data);
  TakeSource();
}

void SDIFMatrix::GetColumnMajor(void* out) const {
  int const rows = GetNbRows(), cols = GetNbCols();
  size_t const n = static_cast<size_t>(rows) * static_cast<size_t>(cols);
  if (n == 0) return;
  if (mSource) {
    std::memcpy(out, mSource, n * SdifSizeofDataType(mType));
    return;
  }
  SDIFMatrixDataInterface& data = store();
  withElement(mType, [&](auto element) {
    using T = decltype(element);
    // The store is the column-major form of the transpose.
    transpose(static_cast<SDIFMatrixData<T> const&>(data).mData.data(), static_cast<T*>(out),
              static_cast<size_t>(cols), static_cast<size_t>(rows));
  });
}

SdifMatrixOutT SDIFMatrix::Output() const {
  SdifMatrixOutT out;
  out.Signature = mSignature;
  out.DataType = mType;
  if (mSource) {
    out.NbRow = static_cast<uint32_t>(mSourceRows);
    out.NbCol = static_cast<uint32_t>(mSourceCols);
    out.Data = mSource;
    out.ColumnMajor = 1;
    return out;
  }
  SDIFMatrixDataInterface& data = store();
  out.NbRow = static_cast<uint32_t>(data.GetNbRows());
  out.NbCol = static_cast<uint32_t>(data.GetNbCols());
  out.Data = nullptr;
  out.ColumnMajor = 0;
  withElement(mType, [&](auto element) {
    using T = decltype(element);
    out.Data = static_cast<SDIFMatrixData<T> const&>(data).mData.data();
  });
  return out;
}

SDIFColumnMajorTarget::~SDIFColumnMajorTarget() = default;

int SDIFMatrix::Read(SdifFileT* file, std::set<unsigned int> const* selection,
                     SDIFColumnMajorTarget* target) {
  mFile = file;
  size_t const header = SdifFReadMatrixHeader(file);
  mReadSize = 0;
  if (header == 0) {
    // A frame declares more matrices than follow it.
    if (SdifFStream(file) && std::feof(SdifFStream(file)))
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
  SdifDataTypeE const type = SdifFCurrDataType(file);
  int const rows = SdifFNumRowsSelected(file);
  int const cols = SdifFNumColumnsSelected(file);
  if (target && type != eDataText && hasStore(type) && rows > 0 && cols > 0 &&
      static_cast<uint32_t>(rows) == SdifFCurrNbRow(file) &&
      static_cast<uint32_t>(cols) == SdifFCurrNbCol(file)) {
    mSource = nullptr;
    if (void* data = target->Allocate(signature, type, rows, cols)) {
      size_t const values = static_cast<size_t>(rows) * static_cast<size_t>(cols) *
                            SdifSizeofDataType(type);
      size_t bytes = 0;
      try {
        bytes = SdifFReadMatrixDataColumnMajor(file, data);
      } catch (...) {
        std::memset(data, 0, values);
        throw;
      }
      // Values of a read that stopped early are not usable.
      if (bytes < values) std::memset(data, 0, values);
      bytes += SdifFReadPadding(file, SdifFPaddingCalculate(SdifFStream(file), bytes));
      SetColumnMajorSource(signature, rows, cols, type, data);
      mReadSize = static_cast<int>(header) + static_cast<int>(std::min<size_t>(bytes, INT32_MAX));
      return mReadSize;
    }
  }
  PrepareStoreForRead(type, rows, cols);
  mSignature = signature;
  int const data = mDataStore->read(file);
  mReadSize = static_cast<int>(header) + data;
  return mReadSize;
}

// Header, data and padding in as few writes as the library can gather them;
// caller data go out transposed and converted in one pass.
int SDIFMatrix::Write(SdifFileT* file) {
  SdifMatrixOutT const out = Output();
  if (SdifSizeOfMatrix64(mType, out.NbRow, out.NbCol) > kMaxMatrixBytes)
    throw SDIFFrameHeaderSizeError(eLevelError,
                                   "Error in SDIFMatrix::Write -- matrix too large for a frame",
                                   file, eErrBadHeader, nullptr, 0);
  size_t const written =
      out.ColumnMajor
          ? SdifFWriteMatrixColumnMajor(file, out.Signature, out.DataType, out.NbRow, out.NbCol,
                                        out.Data)
          : SdifFWriteMatrix(file, out.Signature, out.DataType, out.NbRow, out.NbCol, out.Data);
  return static_cast<int>(written);
}

bool SDIFMatrix::Resize(int rows, int cols) {
  if (!HasData()) return false;
  store().Resize(rows, cols);
  return true;
}

bool SDIFMatrix::Clear() {
  if (!HasData()) return false;
  store().Clear();
  return true;
}

void SDIFMatrix::Print() const {
  std::cout << " Signature : " << SdifSignatureToString(mSignature) << std::endl;
  if (HasData()) store().print();
}

int SDIFMatrix::GetSize() const {
  uint64_t const size = SdifSizeOfMatrix(mType, GetNbCols(), GetNbRows());
  return size > kMaxMatrixBytes ? INT32_MAX : static_cast<int>(size);
}

std::string SDIFMatrix::GetStringSignature() const {
  return SdifSignatureToString(mSignature);
}

std::string SDIFMatrix::GetColName(int n) const {
  SdifHashTableT* const types = mFile ? SdifFGetMatrixTypesTable(mFile) : nullptr;
  if (!types) return std::string();
  SdifMatrixTypeT* type = SdifGetMatrixType(types, mSignature);
  if (!type) return std::string();
  char const* const name = SdifMatrixTypeGetColumnName(type, n);
  return name ? std::string(name) : std::string();
}

int SDIFMatrix::GetNbRows() const {
  if (mSource) return mSourceRows;
  return mDataStore ? mDataStore->GetNbRows() : 0;
}

int SDIFMatrix::GetNbCols() const {
  if (mSource) return mSourceCols;
  return mDataStore ? mDataStore->GetNbCols() : 0;
}

SDIFMatrixDataInterface& SDIFMatrix::store() const {
  if (mSource) TakeSource();
  if (!mDataStore)
    throw SDIFMatrixDataError(eLevelError, kInitMsg, nullptr, eErrTypeDataNotSupported, nullptr,
                              0);
  return *mDataStore;
}

}  // namespace Kestrin
