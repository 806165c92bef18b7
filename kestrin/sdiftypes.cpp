/*
 * Builds in-memory descriptions of matrix and frame types and keeps tables of name-value pairs.
 * The adders of the two type classes check their input and raise TypeError before they touch a
 * container. A matrix type is copied into a frame type, so columns added to the original
 * afterwards do not reach the frame. Name-value tables take their strings unchecked and answer a
 * missing name with a result, not an exception.
 */
#include "sdiftypes.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <iostream>

namespace Kestrin {

namespace {

// Characters that would break the type-definition text.
char const kForbidden[] = "; ,}{";

// strpbrk needs a real string, so callers rule out null first. "a b" is caught for its space,
// "a_b" passes.
bool hasForbidden(char const* name) { return std::strpbrk(name, kForbidden) != nullptr; }

// Does not return, so code after a failed check may rely on the condition just tested.
[[noreturn]] void typeError(char const* message) {
  throw TypeError(eLevelError, message, nullptr, 0, nullptr, 0);
}

}  // namespace

// ---- MatrixType -------------------------------------------------------------

MatrixType::MatrixType() : mSignature(0) {}

MatrixType::MatrixType(SdifSignature signature) : mSignature(signature) {}

MatrixType::MatrixType(MatrixType const& other) = default;

MatrixType& MatrixType::operator=(MatrixType const& other) = default;

void MatrixType::AddColumn(char const* name) {
  if (!name || !*name) typeError("Error in MatrixType::AddColumn:: empty column");
  if (hasForbidden(name))
    typeError("Error in MatrixType::AddColumn:: invalid character in column_name");
  mColumnNames.push_back(name);
}

std::string const& MatrixType::GetColumnName(int index) const {
  // A negative index must be caught before the cast below turns it into a huge size_t. With 3
  // columns, 0 to 2 pass and 3 raises.
  if (index < 0 || index >= GetNbColumns())
    typeError("Error in MatrixType::GetColumnName:: column index out of range");
  return mColumnNames[static_cast<size_t>(index)];
}

// ---- FrameType --------------------------------------------------------------

FrameType::FrameType() : mSignature(0) {}

FrameType::FrameType(SdifSignature signature) : mSignature(signature) {}

FrameType::FrameType(FrameType const& other) = default;

FrameType& FrameType::operator=(FrameType const& other) = default;

void FrameType::AddMatrixType(MatrixType const& type, char const* name) {
  if (type.GetSignature() == 0)
    typeError("Error in FrameType::AddMatrixType::uninitialized matrix ");
  if (!name || !*name) typeError("Error in FrameType::AddMatrixType:: empty column");
  // Binds a copy of the new type as first argument, which leaves the one-argument predicate
  // find_if needs. Only signatures are compared, so the same signature with other columns still
  // counts as existing.
  auto const same = std::bind(equal_mat(), type, std::placeholders::_1);
  if (std::find_if(mMatrixTypes.begin(), mMatrixTypes.end(), same) != mMatrixTypes.end())
    typeError("Error in FrameType::AddMatrixType:: matrix type exists.");
  if (hasForbidden(name))
    typeError("Error in FrameType::AddMatrixType:: invalid character in matrix_name");
  // Reserve first so that the two sequences grow together or not at all.
  mMatrixNames.reserve(mMatrixNames.size() + 1);
  mMatrixTypes.reserve(mMatrixTypes.size() + 1);
  // A component's name and type share one index, so both sequences are appended in the same call.
  mMatrixNames.push_back(name);
  mMatrixTypes.push_back(type);
}

MatrixType const& FrameType::GetMatrixType(int index) const {
  if (index < 0 || index >= GetNbMatrixTypes())
    typeError("Error in FrameType::GetMatrixType:: component index out of range");
  return mMatrixTypes[static_cast<size_t>(index)];
}

std::string const& FrameType::GetMatrixName(int index) const {
  if (index < 0 || index >= GetNbMatrixTypes())
    typeError("Error in FrameType::GetMatrixName:: component index out of range");
  return mMatrixNames[static_cast<size_t>(index)];
}

// ---- SDIFNameValueTable -----------------------------------------------------

SDIFNameValueTable::SDIFNameValueTable() : mStreamID(SDIF_NVT_STREAMID) {}

int SDIFNameValueTable::AddNameValue(std::string const& name, std::string const& value) {
  // On an empty table, adding "a" twice returns 1 both times and keeps the second value.
  mNameValues[name] = value;
  return GetNbNameValue();
}

bool SDIFNameValueTable::GetValue(std::string const& name, std::string& value) const {
  auto const it = mNameValues.find(name);
  if (it == mNameValues.end()) return false;
  value = it->second;
  return true;
}

std::string SDIFNameValueTable::GetValue(std::string const& name) const {
  auto const it = mNameValues.find(name);
  // A stored value could read the same as this text; the bool overload tells a missing name apart.
  return it == mNameValues.end() ? std::string("UNKNOWN NAME") : it->second;
}

void SDIFNameValueTable::PrintNameValueTable() const {
  for (auto const& pair : mNameValues) std::cout << pair.first << "\t\t" << pair.second << '\n';
}

void SDIFNameValueTable::PrintNameValue(std::string const& name) const {
  std::cout << name << "\t\t" << GetValue(name) << std::endl;
}

}  // namespace Kestrin
