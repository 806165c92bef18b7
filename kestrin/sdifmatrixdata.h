// Typed element stores of a matrix.  SDIFMatrixData<T> keeps rows x columns
// elements of one type in row-major order; callers reach it through
// SDIFMatrixDataInterface in any of eight element types, each value
// converted between the stored and the caller's type.
#ifndef KESTRIN_SDIFMATRIXDATA_H
#define KESTRIN_SDIFMATRIXDATA_H

#include <cstdint>
#include <memory>
#include <new>
#include <type_traits>
#include <utility>
#include <vector>

#include "sdif.h"
#include "sdifexception.h"

SDIF_VISIBILITY_PUSH
namespace Kestrin {

// A floating value as the integer type I, as every conversion of this layer
// makes it: truncated toward zero; values beyond the 64-bit range saturate
// there first and NaN gives 0, so that no conversion is undefined; types
// narrower than 64 bits keep the low-order bits of that 64-bit value.
template <class I>
inline I TruncToInteger(double value) {
  static_assert(std::is_integral_v<I>, "TruncToInteger makes integers");
  // Plain char is converted as signed char whatever the platform's char.
  using Arith = std::conditional_t<std::is_same_v<I, char>, signed char, I>;
  int64_t wide;
  if (!(value == value))
    wide = 0;
  else if (value >= 9223372036854775807.0)
    wide = INT64_MAX;
  else if (value <= -9223372036854775808.0)
    wide = INT64_MIN;
  else
    wide = static_cast<int64_t>(value);
  return static_cast<I>(static_cast<Arith>(wide));
}

// Rows and columns are counted from 0.  Buffers passed to the row and
// column operations must hold at least the number of values named; they
// are not checked.
class SDIFMatrixDataInterface {
public:
  virtual double GetDouble(int row, int col) const = 0;
  virtual float GetFloat(int row, int col) const = 0;
  virtual int GetInt(int row, int col) const = 0;
  virtual unsigned char GetUChar(int row, int col) const = 0;

  virtual void GetRow(double* out, int row) const = 0;
  virtual void GetRow(float* out, int row) const = 0;
  virtual void GetRow(int* out, int row) const = 0;
  virtual void GetRow(short* out, int row) const = 0;
  virtual void GetRow(char* out, int row) const = 0;
  virtual void GetRow(unsigned int* out, int row) const = 0;
  virtual void GetRow(unsigned short* out, int row) const = 0;
  virtual void GetRow(unsigned char* out, int row) const = 0;

  virtual void GetCol(double* out, int col) const = 0;
  virtual void GetCol(float* out, int col) const = 0;
  virtual void GetCol(int* out, int col) const = 0;
  virtual void GetCol(short* out, int col) const = 0;
  virtual void GetCol(char* out, int col) const = 0;
  virtual void GetCol(unsigned int* out, int col) const = 0;
  virtual void GetCol(unsigned short* out, int col) const = 0;
  virtual void GetCol(unsigned char* out, int col) const = 0;

  virtual int GetNbRows() const = 0;
  virtual int GetNbCols() const = 0;

  // Elements to standard output, one line per row, each followed by a blank.
  virtual void print() const = 0;
  // Reads the data (and padding) of the matrix whose header the file has
  // just read; the store is already shaped to the selected rows and
  // columns.  Returns the bytes consumed.
  virtual int read(SdifFileT* file) = 0;
  // Reshapes in place, keeping the overlapping block; new elements are 0.
  virtual void Resize(int rows, int cols) = 0;
  virtual void Clear() = 0;
  // Writes all elements and their padding; returns the bytes written.
  virtual int write(SdifFileT* file) = 0;

  virtual void Set(int row, int col, unsigned char value) = 0;
  virtual void Set(int row, int col, int value) = 0;
  virtual void Set(int row, int col, float value) = 0;
  virtual void Set(int row, int col, double value) = 0;

  virtual void SetRow(double const* in, int row) = 0;
  virtual void SetRow(float const* in, int row) = 0;
  virtual void SetRow(int const* in, int row) = 0;
  virtual void SetRow(short const* in, int row) = 0;
  virtual void SetRow(char const* in, int row) = 0;
  virtual void SetRow(unsigned int const* in, int row) = 0;
  virtual void SetRow(unsigned short const* in, int row) = 0;
  virtual void SetRow(unsigned char const* in, int row) = 0;

  virtual void SetCol(double const* in, int col) = 0;
  virtual void SetCol(float const* in, int col) = 0;
  virtual void SetCol(int const* in, int col) = 0;
  virtual void SetCol(short const* in, int col) = 0;
  virtual void SetCol(char const* in, int col) = 0;
  virtual void SetCol(unsigned int const* in, int col) = 0;
  virtual void SetCol(unsigned short const* in, int col) = 0;
  virtual void SetCol(unsigned char const* in, int col) = 0;

  // A new independent store of the same member, shape and elements.
  virtual SDIFMatrixDataInterface* clone() = 0;

  virtual ~SDIFMatrixDataInterface();
};

// Allocator whose value-less construction leaves elements uninitialised,
// so that a store about to be filled from a file is not zeroed first.
template <class T>
struct SDIFDefaultInitAllocator : std::allocator<T> {
  template <class U>
  struct rebind {
    using other = SDIFDefaultInitAllocator<U>;
  };
  SDIFDefaultInitAllocator() = default;
  template <class U>
  SDIFDefaultInitAllocator(SDIFDefaultInitAllocator<U> const&) noexcept {}
  template <class U>
  void construct(U* p) noexcept {
    ::new (static_cast<void*>(p)) U;
  }
  template <class U, class... Args>
  void construct(U* p, Args&&... args) {
    ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
  }
};

class SDIFMatrix;

// Instantiated for char, unsigned char, short, unsigned short, int,
// unsigned int, float and double.
template <class T>
class SDIFMatrixData : public SDIFMatrixDataInterface {
public:
  // rows x cols zeros; a negative count gives an empty 0 x 0 store.
  SDIFMatrixData(int rows, int cols);

  double GetDouble(int row, int col) const override;
  float GetFloat(int row, int col) const override;
  int GetInt(int row, int col) const override;
  unsigned char GetUChar(int row, int col) const override;

  void GetRow(double* out, int row) const override;
  void GetRow(float* out, int row) const override;
  void GetRow(int* out, int row) const override;
  void GetRow(short* out, int row) const override;
  void GetRow(char* out, int row) const override;
  void GetRow(unsigned int* out, int row) const override;
  void GetRow(unsigned short* out, int row) const override;
  void GetRow(unsigned char* out, int row) const override;

  void GetCol(double* out, int col) const override;
  void GetCol(float* out, int col) const override;
  void GetCol(int* out, int col) const override;
  void GetCol(short* out, int col) const override;
  void GetCol(char* out, int col) const override;
  void GetCol(unsigned int* out, int col) const override;
  void GetCol(unsigned short* out, int col) const override;
  void GetCol(unsigned char* out, int col) const override;

  int GetNbRows() const override { return mNbRows; }
  int GetNbCols() const override { return mNbCols; }

  void print() const override;
  int read(SdifFileT* file) override;
  void Resize(int rows, int cols) override;
  void Clear() override;
  int write(SdifFileT* file) override;

  void Set(int row, int col, unsigned char value) override;
  void Set(int row, int col, int value) override;
  void Set(int row, int col, float value) override;
  void Set(int row, int col, double value) override;

  void SetRow(double const* in, int row) override;
  void SetRow(float const* in, int row) override;
  void SetRow(int const* in, int row) override;
  void SetRow(short const* in, int row) override;
  void SetRow(char const* in, int row) override;
  void SetRow(unsigned int const* in, int row) override;
  void SetRow(unsigned short const* in, int row) override;
  void SetRow(unsigned char const* in, int row) override;

  void SetCol(double const* in, int col) override;
  void SetCol(float const* in, int col) override;
  void SetCol(int const* in, int col) override;
  void SetCol(short const* in, int col) override;
  void SetCol(char const* in, int col) override;
  void SetCol(unsigned int const* in, int col) override;
  void SetCol(unsigned short const* in, int col) override;
  void SetCol(unsigned char const* in, int col) override;

  SDIFMatrixDataInterface* clone() override;

  ~SDIFMatrixData() override;

private:
  friend class SDIFMatrix;
  struct Unfilled {};
  // rows x cols elements left unset, for a store that read() fills next
  // (read() sets every element it does not take from the file to 0).
  SDIFMatrixData(int rows, int cols, Unfilled);
  // Reshapes for read() the same way, reusing the array's memory.
  void ReshapeUnfilled(int rows, int cols);

  template <class U> U get(int row, int col) const;
  template <class U> void set(int row, int col, U value);
  template <class U> void getRow(U* out, int row) const;
  template <class U> void getCol(U* out, int col) const;
  template <class U> void setRow(U const* in, int row);
  template <class U> void setCol(U const* in, int col);

  int mNbRows;
  int mNbCols;
  std::vector<T, SDIFDefaultInitAllocator<T>> mData;
};

extern template class SDIFMatrixData<char>;
extern template class SDIFMatrixData<unsigned char>;
extern template class SDIFMatrixData<short>;
extern template class SDIFMatrixData<unsigned short>;
extern template class SDIFMatrixData<int>;
extern template class SDIFMatrixData<unsigned int>;
extern template class SDIFMatrixData<float>;
extern template class SDIFMatrixData<double>;

}  // namespace Kestrin
SDIF_VISIBILITY_POP

#endif
