// Value classes for header data: matrix type and frame type descriptions
// and name-value tables.
#ifndef KESTRIN_SDIFTYPES_H
#define KESTRIN_SDIFTYPES_H

#include <map>
#include <string>
#include <vector>

#include "sdif.h"
#include "sdifexception.h"

SDIF_VISIBILITY_PUSH
namespace Kestrin {

// A matrix type: signature (0 = not set) and column names in order.
class MatrixType {
public:
  MatrixType();
  explicit MatrixType(SdifSignature signature);
  MatrixType(MatrixType const& other);
  MatrixType& operator=(MatrixType const& other);

  // Appends a column name; an empty name or one holding ";", " ", ",",
  // "}" or "{" raises TypeError.
  void AddColumn(char const* name);

  SdifSignature GetSignature() const { return mSignature; }
  int GetNbColumns() const { return static_cast<int>(mColumnNames.size()); }
  // Column name by position from 0; an invalid position raises TypeError.
  std::string const& GetColumnName(int index) const;
  std::vector<std::string> const& GetColumnNames() const { return mColumnNames; }

private:
  SdifSignature mSignature;
  std::vector<std::string> mColumnNames;
};

// A frame type: signature (0 = not set) and its components, each a matrix
// type with a name; no two components share a matrix signature.
class FrameType {
public:
  // Predicate on matrix types: equal signatures.
  struct equal_mat {
    bool operator()(MatrixType const& a, MatrixType const& b) const {
      return a.GetSignature() == b.GetSignature();
    }
  };

  FrameType();
  explicit FrameType(SdifSignature signature);
  FrameType(FrameType const& other);
  FrameType& operator=(FrameType const& other);

  // Appends a component after validation (TypeError on failure, nothing
  // changed).
  void AddMatrixType(MatrixType const& type, char const* name);

  SdifSignature GetSignature() const { return mSignature; }
  int GetNbMatrixTypes() const { return static_cast<int>(mMatrixTypes.size()); }
  // Component by position from 0; an invalid position raises TypeError.
  MatrixType const& GetMatrixType(int index) const;
  std::string const& GetMatrixName(int index) const;
  std::vector<MatrixType> const& GetMatrixTypes() const { return mMatrixTypes; }
  std::vector<std::string> const& GetMatrixNames() const { return mMatrixNames; }

private:
  SdifSignature mSignature;
  std::vector<std::string> mMatrixNames;
  std::vector<MatrixType> mMatrixTypes;
};

// One name-value table: pairs ordered by name, and the table's stream ID.
class SDIFNameValueTable {
public:
  SDIFNameValueTable();

  // Inserts or replaces; returns the number of pairs afterwards.
  int AddNameValue(std::string const& name, std::string const& value);
  // False (value untouched) when the name is missing.
  bool GetValue(std::string const& name, std::string& value) const;
  // "UNKNOWN NAME" when the name is missing.
  std::string GetValue(std::string const& name) const;
  int GetNbNameValue() const { return static_cast<int>(mNameValues.size()); }
  unsigned int GetStreamID() const { return mStreamID; }
  void SetStreamID(unsigned int const& streamID) { mStreamID = streamID; }
  std::map<std::string, std::string> const& GetNameValues() const { return mNameValues; }

  void PrintNameValueTable() const;
  void PrintNameValue(std::string const& name) const;

private:
  std::map<std::string, std::string> mNameValues;
  unsigned int mStreamID;
};

}  // namespace Kestrin
SDIF_VISIBILITY_POP

#endif
