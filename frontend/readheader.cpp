// The header of a file read as the structure "open" of the writer takes:
// name-value tables, the file's own matrix and frame type declarations and
// its stream ID table; and the column names of a matrix type.
#include <algorithm>

#include "reader.h"

namespace readhandler {

namespace {

// An N-by-2 cell array of names and values; the tables are separated by a
// row whose two cells are left empty (the writer starts a new table there).
mxArray* nvtArray(Kestrin::SDIFEntity& entity) {
  // Two passes are used because the cell array needs its final height before any cell is set. This
  // pass counts rows and keeps the tables that have pairs; the second copies their text. Tables
  // with 2, 0 and 3 pairs give 2 + 1 + 3 = 6 rows: pairs in rows 0-1, a gap at row 2, pairs in
  // rows 3-5.
  std::vector<Kestrin::SDIFNameValueTable const*> tables;
  std::size_t rows = 0;
  int const count = entity.GetNbNVT();
  for (int i = 0; i < count; ++i) {
    Kestrin::SDIFNameValueTable const* table = entity.GetNVT(static_cast<unsigned int>(i));
    // Skipped before the separator is counted, so an empty table neither adds a blank row nor
    // leaves two in a row.
    if (table->GetNbNameValue() == 0) continue;
    if (!tables.empty()) ++rows;
    rows += static_cast<std::size_t>(table->GetNbNameValue());
    tables.push_back(table);
  }
  mxArray* cells = mxCreateCellMatrix(static_cast<mwSize>(rows), 2);
  std::size_t row = 0;
  for (std::size_t t = 0; t < tables.size(); ++t) {
    // Must advance exactly where the counting pass added a separator; otherwise row and rows
    // disagree and the last pairs fall outside the array.
    if (t > 0) ++row;
    for (auto const& pair : tables[t]->GetNameValues()) {
      mxSetCell(cells, static_cast<mwIndex>(row), textArray(pair.first));
      // MATLAB storage is column-major, so the second column starts rows elements after the first.
      mxSetCell(cells, static_cast<mwIndex>(rows + row), textArray(pair.second));
      ++row;
    }
  }
  return cells;
}

// A 0-by-0 structure still carries its field names, so code that looks up a field finds it even
// when there are no entries.
mxArray* emptyStruct(std::vector<char const*> const& fields) {
  return mxCreateStructMatrix(0, 0, static_cast<int>(fields.size()),
                              const_cast<char const**>(fields.data()));
}

mxArray* matrixTypesArray(std::vector<Kestrin::MatrixType> const& types) {
  // The position of a name here is the field number used in the loop below, so the two have to
  // change together.
  std::vector<char const*> const fields = {mtdMatrixSig_fieldString, mtdColName_fieldString};
  if (types.empty()) return emptyStruct(fields);
  mxArray* mtd = mxCreateStructMatrix(1, static_cast<mwSize>(types.size()), 2,
                                      const_cast<char const**>(fields.data()));
  for (std::size_t k = 0; k < types.size(); ++k) {
    mxSetFieldByNumber(mtd, static_cast<mwIndex>(k), 0, signatureCodesArray(types[k].GetSignature()));
    mxSetFieldByNumber(mtd, static_cast<mwIndex>(k), 1, textCellRow(types[k].GetColumnNames()));
  }
  return mtd;
}

mxArray* frameTypesArray(std::vector<Kestrin::FrameType> const& types) {
  std::vector<char const*> const fields = {ftdFrameSig_fieldString, ftdMatrixSig_fieldString,
                                           ftdMatrixName_fieldString};
  if (types.empty()) return emptyStruct(fields);
  mxArray* ftd = mxCreateStructMatrix(1, static_cast<mwSize>(types.size()), 3,
                                      const_cast<char const**>(fields.data()));
  for (std::size_t k = 0; k < types.size(); ++k) {
    Kestrin::FrameType const& type = types[k];
    // A frame type without components gives n = 0, hence a 0-by-4 matrix and no pass through the
    // copy loop.
    std::size_t const n = static_cast<std::size_t>(type.GetNbMatrixTypes());
    // One row of 4 character codes per component.
    mxArray* msig = mxCreateDoubleMatrix(static_cast<mwSize>(n), 4, mxREAL);
    double* codes = mxGetPr(msig);
    for (std::size_t i = 0; i < n; ++i) {
      SdifSignature const s = type.GetMatrixType(static_cast<int>(i)).GetSignature();
      // The first character sits in the highest byte, so c = 0 shifts by 24 and c = 3 by 0. The
      // index is column-major: with n = 2, character c = 2 of component i = 1 goes to element 1 +
      // 2 * 2 = 5.
      for (std::size_t c = 0; c < 4; ++c) codes[i + c * n] = static_cast<double>((s >> (8 * (3 - c))) & 0xFFu);
    }
    mxSetFieldByNumber(ftd, static_cast<mwIndex>(k), 0, signatureCodesArray(type.GetSignature()));
    mxSetFieldByNumber(ftd, static_cast<mwIndex>(k), 1, msig);
    mxSetFieldByNumber(ftd, static_cast<mwIndex>(k), 2, textCellRow(type.GetMatrixNames()));
  }
  return ftd;
}

mxArray* typesArray(Kestrin::SDIFEntity const& entity, std::string const& fileName, Warnings& warnings) {
  // The entity's type text holds the file's own declarations: the columns
  // and components a file adds to a predefined type, as the file has them.
  std::vector<Kestrin::MatrixType> matrixTypes;
  std::vector<Kestrin::FrameType> frameTypes;
  try {
    // Matrix types come first: if this call throws, the frame types are not read and their list
    // stays empty. Both vectors live outside the try block so that they outlast the exception.
    entity.GetTypes(matrixTypes);
    entity.GetTypes(frameTypes);
  } catch (Kestrin::SDIFException const& e) {
    // The types read up to the fault are kept.
    warnings.add("header", "types",
                 std::string(programName) + " :: " + fileName +
                     ": the type declarations of the header cannot all be read (" + e.GetMessage() +
                     "); the header holds those before the fault");
  }
  char const* fields[2] = {headMatrixTypeD_fieldString, headFrameTypeD_fieldString};
  mxArray* typ = mxCreateStructMatrix(1, 1, 2, fields);
  mxSetFieldByNumber(typ, 0, 0, matrixTypesArray(matrixTypes));
  mxSetFieldByNumber(typ, 0, 1, frameTypesArray(frameTypes));
  return typ;
}

mxArray* streamIDsArray(SdifFileT* file) {
  std::vector<char const*> const fields = {idsID_fieldString, idsSource_fieldString, idsTreeWay_fieldString};
  struct Entry {
    uint32_t id;
    std::string source;
    std::string treeWay;
  };
  // Visited in ascending stream number.
  std::vector<Entry> entries;
  // The visitor is a plain C callback, so the lambda captures nothing and gets the list through
  // the void pointer. A null file skips the visit and ends in the empty structure.
  if (file != nullptr)
    SdifStreamIDTableVisit(
        SdifFStreamIDTable(file),
        [](uint32_t id, char const* source, char const* treeWay, void* list) {
          // The strings are copied into the entry, so the list does not depend on the table's own
          // storage afterwards.
          static_cast<std::vector<Entry>*>(list)->push_back({id, source, treeWay});
        },
        &entries);
  if (entries.empty()) return emptyStruct(fields);
  mxArray* ids = mxCreateStructMatrix(1, static_cast<mwSize>(entries.size()), 3,
                                      const_cast<char const**>(fields.data()));
  for (std::size_t k = 0; k < entries.size(); ++k) {
    Entry const& e = entries[k];
    // A double holds every 32-bit unsigned value exactly, so no ID is rounded.
    mxSetFieldByNumber(ids, static_cast<mwIndex>(k), 0, doubleScalar(e.id));
    mxSetFieldByNumber(ids, static_cast<mwIndex>(k), 1, textArray(e.source));
    mxSetFieldByNumber(ids, static_cast<mwIndex>(k), 2, textArray(e.treeWay));
  }
  return ids;
}

}  // namespace

// Each part is attached to the header as soon as it is built, and the caller receives the one
// array that holds them all. A fault in the type declarations becomes a warning in typesArray, so
// the stream IDs are still read after it.
mxArray* headerArray(Kestrin::SDIFEntity& entity, std::string const& fileName, Warnings& warnings) {
  char const* fields[3] = {headNVT_fieldString, headTYP_fieldString, headIDS_fieldString};
  mxArray* header = mxCreateStructMatrix(1, 1, 3, fields);
  mxSetFieldByNumber(header, 0, 0, nvtArray(entity));
  mxSetFieldByNumber(header, 0, 1, typesArray(entity, fileName, warnings));
  mxSetFieldByNumber(header, 0, 2, streamIDsArray(entity.GetFile()));
  return header;
}

mxArray* columnNames(SdifFileT* file, SdifSignature signature) {
  SdifMatrixTypeT* type = file != nullptr ? SdifFGetMatrixType(file, signature) : nullptr;
  // The file's own declaration takes precedence; the predefined types are asked only when the file
  // is null or does not know the signature. If neither has it, count is 0 and the row of names is
  // empty.
  if (type == nullptr && gSdifPredefinedTypes != nullptr)
    type = SdifFGetMatrixType(gSdifPredefinedTypes, signature);
  std::vector<std::string> names;
  int32_t const count = type != nullptr ? SdifMatrixTypeGetNbColumns(type) : 0;
  // Column numbers in the SDIF library start at 1, so the last one is count itself.
  for (int32_t n = 1; n <= count; ++n) {
    char const* name = SdifMatrixTypeGetColumnName(type, n);
    // A missing name becomes an empty text instead of being dropped, so that name n still belongs
    // to column n.
    names.push_back(name != nullptr ? name : "");
  }
  return textCellRow(names);
}

}  // namespace readhandler
