/*
 * Stores matrix elements in one row-major array, converts them to and from the callers' element
 * types, and moves them between that array and an SDIF file. The public typed accessors forward to
 * a few private templates, which check the position and pass each value through convert. Reading
 * takes the whole array in bulk when the file's shape equals the store's, and otherwise goes row
 * by row through the file's selection. Both reading and writing end with the padding, which is
 * computed from the bytes moved before it. Except while an operation is changing the shape, the
 * array's size equals mNbRows times mNbCols, and the index arithmetic relies on this.
 */
#include "sdifmatrixdata.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <iostream>
#include <type_traits>

namespace Kestrin {

// As the only virtual function of the interface that is not pure, and defined outside the class,
// it also ties the vtable to this translation unit under the Itanium C++ ABI.
SDIFMatrixDataInterface::~SDIFMatrixDataInterface() {}

namespace {

char const kModule[] = "kestrin/sdifmatrixdata";

// Plain char elements are signed whatever the platform's char.
template <class T>
using Arith = std::conditional_t<std::is_same_v<T, char>, signed char, T>;

// Value-by-value conversion: integers keep their low-order bits, floating
// values become integers through TruncToInteger.
template <class To, class From>
inline To convert(From value) {
  // The sign must be settled before widening: a char holding the byte 0xFF becomes -1 as an int or
  // a double, never 255.
  auto v = static_cast<Arith<From>>(value);
  // A direct cast of an out-of-range floating value to an integer would be undefined. With the
  // helper, 300.7 to unsigned char truncates to 300 and keeps the low byte, 44.
  if constexpr (std::is_floating_point_v<From> && std::is_integral_v<To>) {
    return TruncToInteger<To>(static_cast<double>(v));
  } else {
    // Between integers the narrowing wraps: 70000 stored as a short becomes 70000 - 65536 = 4464.
    return static_cast<To>(static_cast<Arith<To>>(v));
  }
}

// The line comes from the caller, so the exception records the check that failed and not this
// helper.
[[noreturn]] void outOfRange(char const* message, int line) {
  throw SDIFArrayPosition(eLevelError, message, nullptr, eErrArrayPosition, kModule, line);
}

char const kSetColMsg[] = "Error in  SDIFMatrixData::SetCol!!! requested column is out of range !!!";
char const kSetRowMsg[] = "Error in  SDIFMatrixData::SetRow!!! requested row is out of range !!!";
char const kSetMsg[] = "Error in  SDIFMatrixData::Set!!! requested pos is out of range !!!";
char const kGetColMsg[] = "Error in  SDIFMatrixData::GetCol!!! requested column is out of range !!!";
char const kGetRowMsg[] = "Error in  SDIFMatrixData::GetRow!!! requested row is out of range !!!";
char const kGetMsg[] = "Error in  SDIFMatrixData::Get!!! requested position is out of range !!!";

// The library's typed primitives for each element type.
inline size_t bulkRead(char* p, size_t n, SdifFileT* f) { return SdiffReadInt1(p, n, f); }
// Overload resolution on the element pointer selects the primitive, so read needs no switch on T,
// and an element type without its own overload fails to compile.
inline size_t bulkRead(unsigned char* p, size_t n, SdifFileT* f) { return SdiffReadUInt1(p, n, f); }
inline size_t bulkRead(short* p, size_t n, SdifFileT* f) { return SdiffReadInt2(p, n, f); }
inline size_t bulkRead(unsigned short* p, size_t n, SdifFileT* f) { return SdiffReadUInt2(p, n, f); }
inline size_t bulkRead(int* p, size_t n, SdifFileT* f) { return SdiffReadInt4(p, n, f); }
inline size_t bulkRead(unsigned int* p, size_t n, SdifFileT* f) { return SdiffReadUInt4(p, n, f); }
inline size_t bulkRead(float* p, size_t n, SdifFileT* f) { return SdiffReadFloat4(p, n, f); }
inline size_t bulkRead(double* p, size_t n, SdifFileT* f) { return SdiffReadFloat8(p, n, f); }

// As with bulkRead, the result is used as a count of elements; write multiplies it by sizeof(T) to
// get bytes.
inline size_t bulkWrite(char const* p, size_t n, SdifFileT* f) { return SdiffWriteInt1(p, n, f); }
inline size_t bulkWrite(unsigned char const* p, size_t n, SdifFileT* f) { return SdiffWriteUInt1(p, n, f); }
inline size_t bulkWrite(short const* p, size_t n, SdifFileT* f) { return SdiffWriteInt2(p, n, f); }
inline size_t bulkWrite(unsigned short const* p, size_t n, SdifFileT* f) { return SdiffWriteUInt2(p, n, f); }
inline size_t bulkWrite(int const* p, size_t n, SdifFileT* f) { return SdiffWriteInt4(p, n, f); }
inline size_t bulkWrite(unsigned int const* p, size_t n, SdifFileT* f) { return SdiffWriteUInt4(p, n, f); }
inline size_t bulkWrite(float const* p, size_t n, SdifFileT* f) { return SdiffWriteFloat4(p, n, f); }
inline size_t bulkWrite(double const* p, size_t n, SdifFileT* f) { return SdiffWriteFloat8(p, n, f); }

// Byte counts are kept in size_t but returned as int. A total of 3000000000 is reported as
// 2147483647 instead of wrapping to a negative number.
inline int toInt(size_t bytes) {
  return bytes > static_cast<size_t>(INT32_MAX) ? INT32_MAX : static_cast<int>(bytes);
}

}  // namespace

// Both counts are tested for each member, so -1 x 5 gives 0 x 0 and not 0 x 5. The array size is
// computed from the two members, which therefore must stay declared before mData. The product is
// taken in size_t because 50000 x 50000 already exceeds an int.
template <class T>
SDIFMatrixData<T>::SDIFMatrixData(int rows, int cols)
    : mNbRows(rows < 0 || cols < 0 ? 0 : rows),
      mNbCols(rows < 0 || cols < 0 ? 0 : cols),
      mData(static_cast<size_t>(mNbRows) * static_cast<size_t>(mNbCols), T(0)) {}

template <class T>
SDIFMatrixData<T>::SDIFMatrixData(int rows, int cols, Unfilled)
    : mNbRows(rows < 0 || cols < 0 ? 0 : rows), mNbCols(rows < 0 || cols < 0 ? 0 : cols) {
  // Without a fill value, resize uses the allocator's value-less construct and leaves the elements
  // indeterminate. They must be written before anything reads them.
  mData.resize(static_cast<size_t>(mNbRows) * static_cast<size_t>(mNbCols));
}

template <class T>
void SDIFMatrixData<T>::ReshapeUnfilled(int rows, int cols) {
  if (rows < 0 || cols < 0) rows = cols = 0;
  // The array is resized before the counts change, so if allocation throws, the old counts still
  // describe the old array. Surviving elements keep their flat index and not their row and column,
  // unlike in Resize.
  mData.resize(static_cast<size_t>(rows) * static_cast<size_t>(cols));
  mNbRows = rows;
  mNbCols = cols;
}

template <class T>
SDIFMatrixData<T>::~SDIFMatrixData() {}

template <class T>
template <class U>
U SDIFMatrixData<T>::get(int row, int col) const {
  // Row and column are tested separately because a flat index can be valid for a wrong position:
  // in a 2 x 3 store, (0, 4) would land on element (1, 1).
  if (row < 0 || row >= mNbRows || col < 0 || col >= mNbCols) outOfRange(kGetMsg, __LINE__);
  return convert<U>(mData[static_cast<size_t>(row) * mNbCols + col]);
}

template <class T>
template <class U>
void SDIFMatrixData<T>::set(int row, int col, U value) {
  // The test precedes the write, so a rejected position leaves the store unchanged.
  if (row < 0 || row >= mNbRows || col < 0 || col >= mNbCols) outOfRange(kSetMsg, __LINE__);
  mData[static_cast<size_t>(row) * mNbCols + col] = convert<T>(value);
}

// Writes mNbCols values to out, so a valid row of a store without columns writes nothing. The
// caller's buffer is untouched when the row is rejected.
template <class T>
template <class U>
void SDIFMatrixData<T>::getRow(U* out, int row) const {
  if (row < 0 || row >= mNbRows) outOfRange(kGetRowMsg, __LINE__);
  T const* src = mData.data() + static_cast<size_t>(row) * mNbCols;
  for (int c = 0; c < mNbCols; ++c) out[c] = convert<U>(src[c]);
}

// Elements of a column lie mNbCols apart: column 1 of a 2 x 3 store is read from flat indices 1
// and 4. The buffer must hold mNbRows values.
template <class T>
template <class U>
void SDIFMatrixData<T>::getCol(U* out, int col) const {
  if (col < 0 || col >= mNbCols) outOfRange(kGetColMsg, __LINE__);
  for (int r = 0; r < mNbRows; ++r)
    out[r] = convert<U>(mData[static_cast<size_t>(r) * mNbCols + col]);
}

// Takes exactly mNbCols values from in and converts each to T; the shape never changes to fit the
// input.
template <class T>
template <class U>
void SDIFMatrixData<T>::setRow(U const* in, int row) {
  if (row < 0 || row >= mNbRows) outOfRange(kSetRowMsg, __LINE__);
  T* dst = mData.data() + static_cast<size_t>(row) * mNbCols;
  for (int c = 0; c < mNbCols; ++c) dst[c] = convert<T>(in[c]);
}

// Takes mNbRows values from in and scatters them with a stride of mNbCols, the reverse of getCol.
template <class T>
template <class U>
void SDIFMatrixData<T>::setCol(U const* in, int col) {
  if (col < 0 || col >= mNbCols) outOfRange(kSetColMsg, __LINE__);
  for (int r = 0; r < mNbRows; ++r)
    mData[static_cast<size_t>(r) * mNbCols + col] = convert<T>(in[r]);
}

// Virtual functions cannot be templates, so each public overload forwards to a private template.
// Here the type is named explicitly, as it cannot be deduced from a return value.
template <class T> double SDIFMatrixData<T>::GetDouble(int r, int c) const { return get<double>(r, c); }
template <class T> float SDIFMatrixData<T>::GetFloat(int r, int c) const { return get<float>(r, c); }
template <class T> int SDIFMatrixData<T>::GetInt(int r, int c) const { return get<int>(r, c); }
template <class T> unsigned char SDIFMatrixData<T>::GetUChar(int r, int c) const { return get<unsigned char>(r, c); }

// The element type is deduced from the buffer pointer in these row and column forwarders.
template <class T> void SDIFMatrixData<T>::GetRow(double* o, int r) const { getRow(o, r); }
template <class T> void SDIFMatrixData<T>::GetRow(float* o, int r) const { getRow(o, r); }
template <class T> void SDIFMatrixData<T>::GetRow(int* o, int r) const { getRow(o, r); }
template <class T> void SDIFMatrixData<T>::GetRow(short* o, int r) const { getRow(o, r); }
template <class T> void SDIFMatrixData<T>::GetRow(char* o, int r) const { getRow(o, r); }
template <class T> void SDIFMatrixData<T>::GetRow(unsigned int* o, int r) const { getRow(o, r); }
template <class T> void SDIFMatrixData<T>::GetRow(unsigned short* o, int r) const { getRow(o, r); }
template <class T> void SDIFMatrixData<T>::GetRow(unsigned char* o, int r) const { getRow(o, r); }

template <class T> void SDIFMatrixData<T>::GetCol(double* o, int c) const { getCol(o, c); }
template <class T> void SDIFMatrixData<T>::GetCol(float* o, int c) const { getCol(o, c); }
template <class T> void SDIFMatrixData<T>::GetCol(int* o, int c) const { getCol(o, c); }
template <class T> void SDIFMatrixData<T>::GetCol(short* o, int c) const { getCol(o, c); }
template <class T> void SDIFMatrixData<T>::GetCol(char* o, int c) const { getCol(o, c); }
template <class T> void SDIFMatrixData<T>::GetCol(unsigned int* o, int c) const { getCol(o, c); }
template <class T> void SDIFMatrixData<T>::GetCol(unsigned short* o, int c) const { getCol(o, c); }
template <class T> void SDIFMatrixData<T>::GetCol(unsigned char* o, int c) const { getCol(o, c); }

// A short argument has no overload of its own and is promoted to the int one.
template <class T> void SDIFMatrixData<T>::Set(int r, int c, unsigned char v) { set(r, c, v); }
template <class T> void SDIFMatrixData<T>::Set(int r, int c, int v) { set(r, c, v); }
template <class T> void SDIFMatrixData<T>::Set(int r, int c, float v) { set(r, c, v); }
template <class T> void SDIFMatrixData<T>::Set(int r, int c, double v) { set(r, c, v); }

template <class T> void SDIFMatrixData<T>::SetRow(double const* i, int r) { setRow(i, r); }
template <class T> void SDIFMatrixData<T>::SetRow(float const* i, int r) { setRow(i, r); }
template <class T> void SDIFMatrixData<T>::SetRow(int const* i, int r) { setRow(i, r); }
template <class T> void SDIFMatrixData<T>::SetRow(short const* i, int r) { setRow(i, r); }
template <class T> void SDIFMatrixData<T>::SetRow(char const* i, int r) { setRow(i, r); }
template <class T> void SDIFMatrixData<T>::SetRow(unsigned int const* i, int r) { setRow(i, r); }
template <class T> void SDIFMatrixData<T>::SetRow(unsigned short const* i, int r) { setRow(i, r); }
template <class T> void SDIFMatrixData<T>::SetRow(unsigned char const* i, int r) { setRow(i, r); }

template <class T> void SDIFMatrixData<T>::SetCol(double const* i, int c) { setCol(i, c); }
template <class T> void SDIFMatrixData<T>::SetCol(float const* i, int c) { setCol(i, c); }
template <class T> void SDIFMatrixData<T>::SetCol(int const* i, int c) { setCol(i, c); }
template <class T> void SDIFMatrixData<T>::SetCol(short const* i, int c) { setCol(i, c); }
template <class T> void SDIFMatrixData<T>::SetCol(char const* i, int c) { setCol(i, c); }
template <class T> void SDIFMatrixData<T>::SetCol(unsigned int const* i, int c) { setCol(i, c); }
template <class T> void SDIFMatrixData<T>::SetCol(unsigned short const* i, int c) { setCol(i, c); }
template <class T> void SDIFMatrixData<T>::SetCol(unsigned char const* i, int c) { setCol(i, c); }

template <class T>
void SDIFMatrixData<T>::print() const {
  for (int r = 0; r < mNbRows; ++r) {
    T const* row = mData.data() + static_cast<size_t>(r) * mNbCols;
    for (int c = 0; c < mNbCols; ++c) {
      // Characters for the one-byte types, decimal or floating otherwise.
      std::cout << row[c] << ' ';
    }
    // The stream is flushed after every row, and a store with rows but no columns prints one empty
    // line per row.
    std::cout << std::endl;
  }
}

// Picks one of three paths by comparing the file's shape with the store's: bulk read, nothing to
// read, or row by row through the selection. All of them meet at the padding, so the stream is
// left after the whole matrix.
template <class T>
int SDIFMatrixData<T>::read(SdifFileT* file) {
  size_t const fileRows = SdifFCurrNbRow(file);
  size_t const fileCols = SdifFCurrNbCol(file);
  size_t bytes = 0;
  if (fileRows == static_cast<size_t>(mNbRows) && fileCols == static_cast<size_t>(mNbCols)) {
    // Nothing deselected: one bulk read straight into the array.
    size_t got = 0;
    try {
      got = bulkRead(mData.data(), mData.size(), file);
    } catch (...) {
      // The values of a failed read are not usable (not even byte-swapped):
      // leave an empty store rather than unset elements.
      mData.clear();
      mData.shrink_to_fit();
      // The counts must drop to zero with the array, or the position checks would accept indices
      // into freed memory.
      mNbRows = mNbCols = 0;
      throw;
    }
    // A short read need not throw, and the tail may never have been set. If 4 of 6 elements
    // arrive, indices 4 and 5 become 0.
    if (got < mData.size()) std::fill(mData.begin() + static_cast<std::ptrdiff_t>(got), mData.end(), T(0));
    // Counts what was actually read, not what the header announced.
    bytes = got * sizeof(T);
  } else if (fileRows == 0 || fileCols == 0) {
    // There is no data to take, but a store made unfilled still needs defined elements.
    Clear();
  } else {
    // Elements the selection does not reach stay 0.
    Clear();
    // Rows pass through the file's row buffer: it must hold one whole file
    // row of elements of T, whatever the header test left in it.
    SdifDataTypeE const type = SdifFCurrDataType(file);
    // The copy below moves raw bytes in steps of sizeof(T) without converting, so a different
    // element width would misplace every column.
    if (SdifSizeofDataType(type) != sizeof(T))
      throw SDIFMatrixDataError(eLevelError,
                                "Error in  SDIFMatrixData::read!!! data type of the matrix does "
                                "not match the store !!!",
                                file, eErrTypeDataNotSupported, kModule, __LINE__);
    SdifOneRowT* oneRow = SdifFCurrOneRow(file);
    if (!SdifReInitOneRow(oneRow, type, static_cast<uint32_t>(fileCols)))
      ThrowLibraryError(file, eErrAllocFail, "OneRow->Data RE-allocation", kModule, __LINE__);
    size_t const rows = static_cast<size_t>(mNbRows);
    size_t const cols = static_cast<size_t>(mNbCols);
    // i is the next store row and advances only when a row is stored, while j counts file rows
    // from 1, as the selection calls are given them.
    size_t i = 0;
    for (size_t j = 1; j <= fileRows; ++j) {
      if (!SdifFRowIsSelected(file, static_cast<int>(j))) {
        // A deselected row must still be consumed, to reach the next one, and counted, because the
        // padding depends on all data bytes.
        bytes += SdifFSkipOneRow(file);
        continue;
      }
      bytes += SdifFReadOneRow(file);
      // Selected rows beyond the store's height are read to keep the position and byte count
      // right, then dropped.
      if (i >= rows) continue;
      unsigned char const* buffer = static_cast<unsigned char const*>(SdifFCurrOneRowData(file));
      T* dst = mData.data() + i * cols;
      size_t k = 0;
      // c is the file column from 1 and k the store column from 0. With float elements and columns
      // 2 and 4 selected, the bytes at offsets 4 and 12 go to dst[0] and dst[1]. The test on k
      // keeps a selection wider than the store from running into the next row.
      for (size_t c = 1; c <= fileCols && k < cols; ++c) {
        if (!SdifFColumnIsSelected(file, static_cast<int>(c))) continue;
        // Copying bytes avoids any assumption about the alignment of the row buffer for T.
        std::memcpy(dst + k, buffer + (c - 1) * sizeof(T), sizeof(T));
        ++k;
      }
      ++i;
    }
  }
  // Must come last, since the padding length is derived from the data bytes already counted.
  bytes += SdifFReadPadding(file, SdifFPaddingCalculate(SdifFStream(file), bytes));
  return toInt(bytes);
}

template <class T>
void SDIFMatrixData<T>::Resize(int rows, int cols) {
  if (rows < 0 || cols < 0) rows = cols = 0;
  if (rows == mNbRows && cols == mNbCols) return;
  size_t const oldRows = static_cast<size_t>(mNbRows);
  size_t const oldCols = static_cast<size_t>(mNbCols);
  size_t const newRows = static_cast<size_t>(rows);
  size_t const newCols = static_cast<size_t>(cols);
  size_t const n = newRows * newCols;
  size_t const kept = std::min(oldRows, newRows);
  // Growth comes before the moves and before the data pointer is taken, because resize may
  // reallocate. If it throws, the shape and elements are still the old ones.
  if (mData.size() < n) mData.resize(n, T(0));
  T* d = mData.data();
  if (newCols > oldCols) {
    // Rows get wider and move to higher indices: work backwards.
    for (size_t r = newRows; r-- > oldRows;)
      std::fill(d + r * newCols, d + (r + 1) * newCols, T(0));
    // Widening 2 x 2 holding 1 2 3 4 to 2 x 3 moves row 1 to indices 3 and 4 first, giving 1 2 0 3
    // 4 0. Going forwards, the zero for row 0 would overwrite the 3 at index 2. Each row's fill
    // starts at or beyond the end of its old data, so it can precede the copy.
    for (size_t r = kept; r-- > 0;) {
      std::fill(d + r * newCols + oldCols, d + (r + 1) * newCols, T(0));
      // Columns also run from high to low, because a row's old and new places can overlap.
      for (size_t c = oldCols; c-- > 0;) d[r * newCols + c] = d[r * oldCols + c];
    }
  } else {
    // Rows keep their width or get narrower: work forwards.
    for (size_t r = 1; r < kept; ++r)
      for (size_t c = 0; c < newCols; ++c) d[r * newCols + c] = d[r * oldCols + c];
    // Clears both appended elements and leftovers of the old layout. Reshaping 2 x 3 holding 1 to
    // 6 into 3 x 2 leaves 1 2 4 5 5 6 after the moves, and this makes it 1 2 4 5 0 0.
    if (newRows > kept) std::fill(d + kept * newCols, d + n, T(0));
  }
  // Trimming waits until now because the moves may read old elements beyond the new size.
  if (mData.size() > n) mData.resize(n);
  mNbRows = rows;
  mNbCols = cols;
}

// Zeroes the elements but keeps the shape and the array's size, unlike the vector's own clear.
template <class T>
void SDIFMatrixData<T>::Clear() {
  std::fill(mData.begin(), mData.end(), T(0));
}

// The padding is based on the elements reported as written, and its bytes are included in the
// result.
template <class T>
int SDIFMatrixData<T>::write(SdifFileT* file) {
  size_t bytes = bulkWrite(mData.data(), mData.size(), file) * sizeof(T);
  bytes += SdifFWritePadding(file, SdifFPaddingCalculate(SdifFStream(file), bytes));
  return toInt(bytes);
}

// The implicit copy constructor copies the vector's elements, so the two stores share nothing. The
// caller owns the object returned.
template <class T>
SDIFMatrixDataInterface* SDIFMatrixData<T>::clone() {
  return new SDIFMatrixData<T>(*this);
}

// The member templates are defined only in this source file, so users of the header link against
// these instantiations. A new element type needs a line here, its extern declaration in the
// header, and bulkRead and bulkWrite overloads.
template class SDIFMatrixData<char>;
template class SDIFMatrixData<unsigned char>;
template class SDIFMatrixData<short>;
template class SDIFMatrixData<unsigned short>;
template class SDIFMatrixData<int>;
template class SDIFMatrixData<unsigned int>;
template class SDIFMatrixData<float>;
template class SDIFMatrixData<double>;

}  // namespace Kestrin
