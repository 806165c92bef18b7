// Conversion of the header structure of "open": name-value tables ("NVT")
// and type descriptions ("TYP" with "MTD" and "FTD").
#include <cstdint>
#include <string>

#include "frontend.h"

namespace {

// Turns the name-value and type parts of a MATLAB header structure into entries of an SDIF entity.
// The name-value path walks a two-column cell array and groups its rows into tables; the type path
// handles matrix descriptions first, then frame descriptions, and adds each one when it is
// complete. Small accessors check bounds and give null for what is not there, and the two
// converters turn that null into a separator or an error. The code after an error call relies on
// that call not returning, and entries added before the error stay in the entity.
bool hasField(mxArray const* array, char const* name) {
  return array != nullptr && mxIsStruct(array) && mxGetFieldNumber(array, name) >= 0;
}

// Field of element index; null when it or the element does not exist.
mxArray const* fieldAt(mxArray const* array, std::size_t index, char const* name) {
  if (array == nullptr || !mxIsStruct(array) || index >= mxGetNumberOfElements(array))
    return nullptr;
  // A field that exists but was never filled also comes back as null, so callers cannot tell it
  // from a missing one.
  return mxGetField(array, static_cast<mwIndex>(index), name);
}

// The index is linear in column order. The array itself must be a non-null cell array; only the
// index is checked.
mxArray const* cellAt(mxArray const* cells, std::size_t index) {
  if (index >= mxGetNumberOfElements(cells)) return nullptr;
  return mxGetCell(cells, static_cast<mwIndex>(index));
}

// Tests class and count only, so a 4-by-1 column passes as well; whether the codes are usable is
// decided when the signature is made.
bool isFourCodes(mxArray const* array) {
  return isRealNumeric(array) && mxGetNumberOfElements(array) == 4;
}

// A 4-character text stands for its character codes.
bool isFourChars(mxArray const* array) {
  return array != nullptr && mxIsChar(array) && mxGetNumberOfElements(array) == 4;
}

}  // namespace

void addNVTs(Kestrin::SDIFEntity* entity, mxArray const* nvt) {
  // The count is tested before the class, so an empty array of any class, such as [], means "no
  // tables" and is no error.
  if (nvt == nullptr || mxGetNumberOfElements(nvt) == 0) return;
  if (!mxIsCell(nvt) || mxGetN(nvt) != 2)
    fail("header", "Morvel_write_handler :: NVT needs to be given as Nx2 cell array of strings");

  std::size_t const rows = mxGetM(nvt);
  TextBuffer buffer;
  Kestrin::SDIFNameValueTable table;
  table.SetStreamID(SDIF_NVT_STREAMID);
  for (std::size_t i = 0; i < rows; ++i) {
    mxArray const* name = cellAt(nvt, i);
    // Columns lie one after the other: with 3 rows, the name in cell 0 belongs to the value in
    // cell 3.
    mxArray const* value = cellAt(nvt, rows + i);
    // An unset value cell separates too, but a value that is set and not text raises an error
    // below. An empty text '' is still text and does not separate, while [] as a name does. Names
    // a, b, [], c thus give two tables, of 2 and 1 entries.
    if (name == nullptr || value == nullptr || !mxIsChar(name)) {
      // A row without a text name ends the current table.
      if (table.GetNbNameValue() > 0) {
        // Guarded by the count, so that leading or repeated separator rows add no empty tables.
        entity->AddNVT(table, SDIF_NVT_STREAMID);
        table = Kestrin::SDIFNameValueTable();
        // The fresh table has lost the stream ID set before the loop.
        table.SetStreamID(SDIF_NVT_STREAMID);
      }
      continue;
    }
    if (!buffer.copy(name)) fail("header", "Morvel_write_handler :: Failed to store NVT Name");
    // The name needs its own string, because copying the value overwrites the same buffer.
    std::string const nameText = buffer.c_str();
    if (!buffer.copy(value)) fail("header", "Morvel_write_handler :: Failed to store NVT Name");
    table.AddNameValue(nameText, buffer.c_str());
  }
  // The last group usually has no separator row behind it and would be lost without this.
  if (table.GetNbNameValue() > 0) entity->AddNVT(table);
}

void addTYPs(Kestrin::SDIFEntity* entity, mxArray const* typ) {
  // Unlike the name-value input, a value of the wrong class is passed over silently here.
  if (typ == nullptr || !mxIsStruct(typ) || mxGetNumberOfElements(typ) == 0) return;
  TextBuffer buffer;

  if (hasField(typ, headMatrixTypeD_fieldString)) {
    // Only the first element of the outer structure is read; the descriptions are the elements of
    // the nested structure array.
    mxArray const* mtd = fieldAt(typ, 0, headMatrixTypeD_fieldString);
    // A null or non-structure value fails this test as well, so a field set to [] raises the
    // error, while a structure array with these fields and no elements adds nothing.
    if (!hasField(mtd, mtdMatrixSig_fieldString) || !hasField(mtd, mtdColName_fieldString))
      raiseFormatted("header", "Morvel_write_handler :: MTD type description fields \"%s\" or \"%s\" are missing",
                     mtdMatrixSig_fieldString, mtdColName_fieldString);
    std::size_t const count = mxGetNumberOfElements(mtd);
    for (std::size_t k = 0; k < count; ++k) {
      mxArray const* msig = fieldAt(mtd, k, mtdMatrixSig_fieldString);
      if (!isFourCodes(msig) && !isFourChars(msig))
        fail("header", "Morvel_write_handler :: cannot write MTD Type :: msig entries have to be matrices with 4 elements !");
      // Messages count elements from 1, as MATLAB does.
      Kestrin::MatrixType type(requireSignature(
          msig, "header", "Morvel_write_handler :: cannot write MTD Type :: msig of element " +
                              std::to_string(k + 1)));

      mxArray const* cname = fieldAt(mtd, k, mtdColName_fieldString);
      if (cname == nullptr || !(mxIsCell(cname) || mxIsChar(cname)))
        fail("header", "Morvel_write_handler :: cname has to be cellarrays o strings or individual strings if the matrix contains a single colmun");
      // Each cell names one column, in order, while a plain text names a single one: {'a','b'}
      // gives two columns, 'ab' gives one. An empty cell array adds none.
      if (mxIsCell(cname)) {
        std::size_t const columns = mxGetNumberOfElements(cname);
        for (std::size_t c = 0; c < columns; ++c) {
          mxArray const* column = cellAt(cname, c);
          if (column == nullptr || !mxIsChar(column))
            fail("header", "Morvel_write_handler :: cname has to be cellarrays of strings or individual strings if the matrix contains a single colmun");
          if (!buffer.copy(column)) fail("header", "Morvel_write_handler :: Failed to read TYP cname");
          type.AddColumn(buffer.c_str());
        }
      } else {
        if (!buffer.copy(cname)) fail("header", "Morvel_write_handler :: Failed to read TYP  cname");
        type.AddColumn(buffer.c_str());
      }
      // Added after all columns are in, so an error in a column keeps the half-built type out of
      // the entity.
      entity->AddMatrixType(type);
    }
  }

  if (hasField(typ, headFrameTypeD_fieldString)) {
    mxArray const* ftd = fieldAt(typ, 0, headFrameTypeD_fieldString);
    if (!hasField(ftd, ftdFrameSig_fieldString) || !hasField(ftd, ftdMatrixSig_fieldString) ||
        !hasField(ftd, ftdMatrixName_fieldString))
      raiseFormatted("header", "Morvel_write_handler :: FTD type description fields \"%s\" or \"%s\" or \"%s\" are missing",
                     ftdFrameSig_fieldString, ftdMatrixSig_fieldString, ftdMatrixName_fieldString);
    std::size_t const count = mxGetNumberOfElements(ftd);
    for (std::size_t k = 0; k < count; ++k) {
      mxArray const* fsig = fieldAt(ftd, k, ftdFrameSig_fieldString);
      if (!isFourCodes(fsig) && !isFourChars(fsig))
        fail("header", "cannot write FTD Type :: sig entries have to be matrices with 4 elements !");
      Kestrin::FrameType type(requireSignature(
          fsig, "header", "Morvel_write_handler :: cannot write FTD Type :: fsig of element " +
                              std::to_string(k + 1)));

      mxArray const* msig = fieldAt(ftd, k, ftdMatrixSig_fieldString);
      // Sparse arrays do not hold their elements in full column order.
      if (msig == nullptr || !mxIsNumeric(msig) || !mxIsDouble(msig) || mxIsSparse(msig))
        fail("header", "Morvel_write_handler :: matrixsig has to be a numeric array of type double");
      if (mxGetN(msig) != 4) fail("header", "Morvel_write_handler :: matrixsig has to be a nx4 array");

      mxArray const* mname = fieldAt(ftd, k, ftdMatrixName_fieldString);
      // A row or a column of cells will do, since the linear index i reaches the name for
      // signature row i either way. Surplus names are ignored; too few raise an error in the loop.
      if (mname == nullptr || !mxIsCell(mname) || (mxGetM(mname) != 1 && mxGetN(mname) != 1))
        fail("header", "Morvel_write_handler :: matrixname  has to be a 1-d cell array of strings");

      std::size_t const rows = mxGetM(msig);
      double const* codes = mxGetPr(msig);
      for (std::size_t i = 0; i < rows; ++i) {
        // Gathers one row from column-major storage: with 2 rows, row 0 takes elements 0, 2, 4 and
        // 6.
        double const row[4] = {codes[i], codes[i + rows], codes[i + 2 * rows], codes[i + 3 * rows]};
        char const* reason = nullptr;
        SdifSignature const signature = signatureOfCodes(row, &reason);
        // The reason is set on both paths that give 0, so it is not null when appended here.
        if (signature == 0)
          fail("header", "Morvel_write_handler :: cannot write FTD Type :: msig row " +
                             std::to_string(i + 1) + " of element " + std::to_string(k + 1) + " " +
                             reason);
        mxArray const* name = cellAt(mname, i);
        if (name == nullptr)
          fail("header", "Morvel_write_handler :: Failed to store matrixName in FTD cell array has to contain  strings of size larger than 0.");
        if (!buffer.copy(name))
          fail("header", "Morvel_write_handler :: Failed to store matrixName of FTD cell array has to contain only strings");
        type.AddMatrixType(Kestrin::MatrixType(signature), buffer.c_str());
      }
      entity->AddFrameType(type);
    }
  }
}
