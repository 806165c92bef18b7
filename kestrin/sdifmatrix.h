// One matrix of a frame: signature, element data type and the typed store
// that fits the data type.
#ifndef KESTRIN_SDIFMATRIX_H
#define KESTRIN_SDIFMATRIX_H

#include <set>
#include <string>

#include "sdif.h"
#include "sdifexception.h"
#include "sdifmatrixdata.h"

SDIF_VISIBILITY_PUSH
namespace Kestrin {

// Memory, owned by the caller, into which SDIFMatrix::Read puts a matrix's
// elements in column-major order in one pass (the file's rows become
// columns as they are read), so that data bound for a column-major host
// array go there without a store in between.
class SDIFColumnMajorTarget {
public:
  virtual ~SDIFColumnMajorTarget();
  // Memory for rows * cols (both > 0) elements of the data type in the
  // host's form, or null to read into the matrix's store as usual.  Asked
  // only for types with a store other than text, and only when the file's
  // selection keeps every row and column of the matrix.
  virtual void* Allocate(SdifSignature signature, SdifDataTypeE type, int rows, int cols) = 0;
};

class SDIFMatrix {
public:
  // 1 x 1 holding zero, signature 0.
  explicit SDIFMatrix(SdifDataTypeE type = eDataFloat4);
  SDIFMatrix(unsigned int signature, int rows, int cols, SdifDataTypeE type);
  SDIFMatrix(std::string const& signature, int rows, int cols, SdifDataTypeE type);
  SDIFMatrix(SDIFMatrix const& other);
  SDIFMatrix& operator=(SDIFMatrix const& other);
  // Moves hand the store over, so that frames regrow without copying data.
  SDIFMatrix(SDIFMatrix&& other) noexcept;
  SDIFMatrix& operator=(SDIFMatrix&& other) noexcept;
  ~SDIFMatrix();

  // Same type: reshape and zero the store.  Other type: a new store (the
  // matrix keeps the memory of the store it had before a change of type and
  // takes it again on a change back).  A type without a store raises
  // SDIFMatrixDataError.
  void Init(unsigned int signature, int rows, int cols, SdifDataTypeE type);
  void Init(std::string const& signature, int rows, int cols, SdifDataTypeE type);

  // Column-major data of the caller: element (r, c) at index c * rows + r,
  // each element in the host's form of the data type (float, double,
  // signed or unsigned integers of the type's width, char for text), as
  // MATLAB and Fortran hold matrices.
  //
  // SetColumnMajorSource makes the matrix describe such data without
  // copying them: Write sends them to the file transposed and converted to
  // the file's byte order in one pass, and no store is filled.  The data
  // must stay valid and unchanged while the matrix refers to them, that is
  // until it is re-initialised, read into, assigned to or destroyed.  Any
  // access to its elements, and any copy, first copies them into a store.
  // A type without a store raises SDIFMatrixDataError; negative counts give
  // a 0 x 0 matrix.
  void SetColumnMajorSource(unsigned int signature, int rows, int cols, SdifDataTypeE type,
                            void const* data);
  // As Init, then the elements from such data, in one pass (no zeroing).
  void InitColumnMajor(unsigned int signature, int rows, int cols, SdifDataTypeE type,
                       void const* data);
  // Copies every element, in the host's form of the matrix's data type, to
  // out in column-major order (rows * columns elements).
  void GetColumnMajor(void* out) const;
  // Whether the matrix describes caller data (SetColumnMajorSource).
  bool HasColumnMajorSource() const { return mSource != nullptr; }
  // The caller data described, or null.
  void const* GetColumnMajorSource() const { return mSource; }

  // Reads the next matrix of the file's current frame.  A non-empty set
  // lists the signatures to keep; otherwise the file's own selection
  // decides.  Returns the bytes of a kept matrix, 0 for a skipped one.
  // With a target that gives memory for the matrix, the elements go there
  // and the matrix describes them as with SetColumnMajorSource (the memory
  // must outlive that description); when the read fails part way, the
  // memory holds zeros.
  int Read(SdifFileT* file, std::set<unsigned int> const* selection = nullptr,
           SDIFColumnMajorTarget* target = nullptr);
  // Header, data and padding; returns the bytes written.
  int Write(SdifFileT* file);

  bool Resize(int rows, int cols);
  bool Clear();
  void Print() const;

  // Bytes the matrix occupies in a file: header, data and padding.
  int GetSize() const;
  SdifDataTypeE GetType() const { return mType; }
  SdifSignature GetSignature() const { return mSignature; }
  std::string GetStringSignature() const;
  // Name of column n (from 1) in the matrix type of the file last read.
  std::string GetColName(int n) const;
  // False only after an Init that failed for an unsupported data type.
  bool HasData() const { return mDataStore != nullptr || mSource != nullptr; }
  // Bytes consumed by the last Read that kept the matrix.
  int GetReadSize() const { return mReadSize; }

  // Element operations of the store.
  int GetNbRows() const;
  int GetNbCols() const;

  void Set(int row, int col, unsigned char value) { store().Set(row, col, value); }
  void Set(int row, int col, int value) { store().Set(row, col, value); }
  void Set(int row, int col, float value) { store().Set(row, col, value); }
  void Set(int row, int col, double value) { store().Set(row, col, value); }

  double GetDouble(int row, int col) const { return store().GetDouble(row, col); }
  float GetFloat(int row, int col) const { return store().GetFloat(row, col); }
  int GetInt(int row, int col) const { return store().GetInt(row, col); }
  unsigned char GetUChar(int row, int col) const { return store().GetUChar(row, col); }

  void SetRow(double const* in, int row) { store().SetRow(in, row); }
  void SetRow(float const* in, int row) { store().SetRow(in, row); }
  void SetRow(int const* in, int row) { store().SetRow(in, row); }
  void SetRow(short const* in, int row) { store().SetRow(in, row); }
  void SetRow(char const* in, int row) { store().SetRow(in, row); }
  void SetRow(unsigned int const* in, int row) { store().SetRow(in, row); }
  void SetRow(unsigned short const* in, int row) { store().SetRow(in, row); }
  void SetRow(unsigned char const* in, int row) { store().SetRow(in, row); }

  void SetCol(double const* in, int col) { store().SetCol(in, col); }
  void SetCol(float const* in, int col) { store().SetCol(in, col); }
  void SetCol(int const* in, int col) { store().SetCol(in, col); }
  void SetCol(short const* in, int col) { store().SetCol(in, col); }
  void SetCol(char const* in, int col) { store().SetCol(in, col); }
  void SetCol(unsigned int const* in, int col) { store().SetCol(in, col); }
  void SetCol(unsigned short const* in, int col) { store().SetCol(in, col); }
  void SetCol(unsigned char const* in, int col) { store().SetCol(in, col); }

  void GetRow(double* out, int row) const { store().GetRow(out, row); }
  void GetRow(float* out, int row) const { store().GetRow(out, row); }
  void GetRow(int* out, int row) const { store().GetRow(out, row); }
  void GetRow(short* out, int row) const { store().GetRow(out, row); }
  void GetRow(char* out, int row) const { store().GetRow(out, row); }
  void GetRow(unsigned int* out, int row) const { store().GetRow(out, row); }
  void GetRow(unsigned short* out, int row) const { store().GetRow(out, row); }
  void GetRow(unsigned char* out, int row) const { store().GetRow(out, row); }

  void GetCol(double* out, int col) const { store().GetCol(out, col); }
  void GetCol(float* out, int col) const { store().GetCol(out, col); }
  void GetCol(int* out, int col) const { store().GetCol(out, col); }
  void GetCol(short* out, int col) const { store().GetCol(out, col); }
  void GetCol(char* out, int col) const { store().GetCol(out, col); }
  void GetCol(unsigned int* out, int col) const { store().GetCol(out, col); }
  void GetCol(unsigned short* out, int col) const { store().GetCol(out, col); }
  void GetCol(unsigned char* out, int col) const { store().GetCol(out, col); }

private:
  friend class SDIFFrame;

  // The store member for the data type, or null for a type without one.
  // An unfilled store is for read(), which sets every element.
  static SDIFMatrixDataInterface* CreateStore(SdifDataTypeE type, int rows, int cols,
                                              bool unfilled);
  // Gives the matrix an unfilled store of the type and shape, reusing the
  // present store, or the one kept from before a change of type, when it is
  // of that type; raises SDIFMatrixDataError for a type without a store.
  void PrepareStoreForRead(SdifDataTypeE type, int rows, int cols);
  // Before a change to the type: takes the store kept from before the last
  // change when it is of the type (else none), and keeps the present one.
  void SwapStoreFor(SdifDataTypeE type) const;
  // Reshapes the store (of mType) without setting its elements.
  void ReshapeStore(int rows, int cols) const;
  // A store of mType and the shape, elements unset: the present one or a
  // new one.
  void EnsureStore(int rows, int cols) const;
  // Copies the caller data the matrix refers to into its store.
  void TakeSource() const;
  // Fills the store (of mType, shaped rows x cols) from column-major caller
  // data.
  void FillFromSource(void const* source, int rows, int cols) const;
  // The store; raises SDIFMatrixDataError when there is none.
  SDIFMatrixDataInterface& store() const;
  // The elements for the library's writers: header fields and values.
  SdifMatrixOutT Output() const;

  // The store is created, and caller data copied into it, on first access,
  // also through const operations.
  mutable SDIFMatrixDataInterface* mDataStore;
  int mReadSize;
  SdifSignature mSignature;
  SdifDataTypeE mType;
  SdifFileT* mFile;
  // Caller data described in place of the store (SetColumnMajorSource), or
  // null, with its shape.
  mutable void const* mSource;
  int mSourceRows;
  int mSourceCols;
  // The store of the data type held before the last change of type, or
  // null: its memory serves again when the matrix changes back.
  mutable SDIFMatrixDataInterface* mOtherStore;
  mutable SdifDataTypeE mOtherType;
};

}  // namespace Kestrin
SDIF_VISIBILITY_POP

#endif
