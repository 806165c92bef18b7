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

  // Same type: reshape and zero the store.  Other type: a new store.
  // A type without a store raises SDIFMatrixDataError.
  void Init(unsigned int signature, int rows, int cols, SdifDataTypeE type);
  void Init(std::string const& signature, int rows, int cols, SdifDataTypeE type);

  // Reads the next matrix of the file's current frame.  A non-empty set
  // lists the signatures to keep; otherwise the file's own selection
  // decides.  Returns the bytes of a kept matrix, 0 for a skipped one.
  int Read(SdifFileT* file, std::set<unsigned int> const* selection = nullptr);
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
  bool HasData() const { return mDataStore != nullptr; }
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
  // The store member for the data type, or null for a type without one.
  // An unfilled store is for read(), which sets every element.
  static SDIFMatrixDataInterface* CreateStore(SdifDataTypeE type, int rows, int cols,
                                              bool unfilled);
  // Gives the matrix an unfilled store of the type and shape, reusing the
  // present store when it is of that type.
  void PrepareStoreForRead(SdifDataTypeE type, int rows, int cols);
  // The store; raises SDIFMatrixDataError when there is none.
  SDIFMatrixDataInterface& store() const;

  SDIFMatrixDataInterface* mDataStore;
  int mReadSize;
  SdifSignature mSignature;
  SdifDataTypeE mType;
  SdifFileT* mFile;
};

}  // namespace Kestrin
SDIF_VISIBILITY_POP

#endif
