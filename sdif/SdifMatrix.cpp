/* Matrix records: matrix headers, one-row buffers, whole-matrix buffers. */
#include "SdifMatrix.h"

#include "SdifErrMess.h"
#include "SdifHard_OS.h"
#include "SdifHash.h"
#include "SdifMatrixType.h"

#include <math.h>
#include <stdlib.h>
#include <string.h>

/* Value returned by the getters for a position outside the data. */
static const double kBadValue = 4294967295.0;

/* ---- Element conversions ---------------------------------------------- */

namespace {

/* Truncation toward zero into 64 bits, saturating; NaN gives 0. */
int64_t TruncToInt64(double v)
{
  // NaN is the one value that differs from itself. It has to be caught here because the
  // comparisons below are false for it and the cast would be undefined.
  if (v != v)
    return 0;
  // This constant rounds to 2^63 as a double, the first value too large for int64_t, hence >= and
  // not >.
  if (v >= 9223372036854775807.0)
    return INT64_MAX;
  if (v <= -9223372036854775808.0)
    return INT64_MIN;
  return (int64_t)v;
}

int64_t Clamp(int64_t v, int64_t lo, int64_t hi) { return v < lo ? lo : (v > hi ? hi : v); }

/* Codes that are not known are held and transferred as packed 32-bit
 * floats: SdifDataTypeTransferSize is the distance between elements in a
 * buffer, and CapacitySize what a buffer reserves per element (never less
 * than the element size of the code itself). */
size_t CapacitySize(SdifDataTypeE t)
{
  size_t s = SdifSizeofDataType(t);
  size_t stride = SdifDataTypeTransferSize(t);
  return s > stride ? s : stride;
}

/* Stores v converted to type t at p. Signed integers outside their range
 * saturate; unsigned 1- and 2-byte integers keep their low bits. */
void StoreValue(void *p, SdifDataTypeE t, double v)
{
  // Values are copied with memcpy, so p need not be aligned for the element type.
  switch (t) {
  case eDataFloat8:
    memcpy(p, &v, 8);
    break;
  case eDataInt4: {
    // Clamping comes before the narrowing cast, which would otherwise drop the high bits:
    // 3000000000 is stored as 2147483647.
    int32_t x = (int32_t)Clamp(TruncToInt64(v), INT32_MIN, INT32_MAX);
    memcpy(p, &x, 4);
    break;
  }
  case eDataUInt4: {
    // NaN is tested first, since it would pass both range comparisons and reach the cast. Negative
    // values give 0, and values above the range give 4294967295.
    double c = v != v ? 0.0 : (v < 0.0 ? 0.0 : (v > 4294967295.0 ? 4294967295.0 : v));
    uint32_t x = (uint32_t)c;
    memcpy(p, &x, 4);
    break;
  }
  case eDataInt2: {
    int16_t x = (int16_t)Clamp(TruncToInt64(v), INT16_MIN, INT16_MAX);
    memcpy(p, &x, 2);
    break;
  }
  case eDataUInt2: {
    // Going through uint64_t makes the mask work on the two's complement bits: -1 is stored as
    // 65535 and 70000 as 4464.
    uint16_t x = (uint16_t)((uint64_t)TruncToInt64(v) & 0xFFFFu);
    memcpy(p, &x, 2);
    break;
  }
  case eDataInt1: {
    int8_t x = (int8_t)Clamp(TruncToInt64(v), INT8_MIN, INT8_MAX);
    memcpy(p, &x, 1);
    break;
  }
  case eDataUInt1:
  case eDataText: {
    // Text shares the unsigned path here but is read back as signed: 200 is stored as byte 200,
    // and FetchValue returns -56 for text and 200 for eDataUInt1.
    uint8_t x = (uint8_t)((uint64_t)TruncToInt64(v) & 0xFFu);
    memcpy(p, &x, 1);
    break;
  }
  case eDataFloat4:
  default: {
    float x = (float)v;
    memcpy(p, &x, 4);
    break;
  }
  }
}

// Counterpart of StoreValue, with the same fallback to a 32-bit float for other codes. Each of
// these types fits a double exactly, so reading loses nothing.
double FetchValue(const void *p, SdifDataTypeE t)
{
  switch (t) {
  case eDataFloat8: { double x; memcpy(&x, p, 8); return x; }
  case eDataInt1:
  case eDataText: { int8_t x; memcpy(&x, p, 1); return x; }
  case eDataUInt1: { uint8_t x; memcpy(&x, p, 1); return x; }
  case eDataInt2: { int16_t x; memcpy(&x, p, 2); return x; }
  case eDataUInt2: { uint16_t x; memcpy(&x, p, 2); return x; }
  case eDataInt4: { int32_t x; memcpy(&x, p, 4); return x; }
  case eDataUInt4: { uint32_t x; memcpy(&x, p, 4); return x; }
  case eDataFloat4:
  default: { float x; memcpy(&x, p, 4); return x; }
  }
}

/* rows * cols * elem in 64 bits, saturating at UINT64_MAX. */
uint64_t DataBytes64(uint64_t rows, uint64_t cols, uint64_t elem)
{
  uint64_t n = rows * cols; /* both below 2^32: cannot overflow */
  // Dividing the limit tests for overflow without performing the multiplication that could wrap.
  if (elem != 0 && n > UINT64_MAX / elem)
    return UINT64_MAX;
  return n * elem;
}

// Where size_t is narrower than 64 bits, a size that does not fit becomes SIZE_MAX instead of
// wrapping to a small, plausible number.
size_t ToSize(uint64_t v) { return v > (uint64_t)SIZE_MAX ? SIZE_MAX : (size_t)v; }

} // namespace

/* ---- Sizes -------------------------------------------------------------- */

uint64_t SdifSizeOfMatrix64(SdifDataTypeE DataType, uint32_t NbRow, uint32_t NbCol)
{
  uint64_t data = DataBytes64(NbRow, NbCol, SdifSizeofDataType(DataType));
  // The margin leaves room for the 16 header bytes and the padding, so the sum below cannot wrap.
  if (data > UINT64_MAX - 32)
    return UINT64_MAX;
  // Padding depends only on the data size modulo 8, so the low three bits are enough. A 3 by 1
  // matrix of 4-byte elements has 12 data bytes and passes 4.
  return 16 + data + SdifPaddingCalculate((size_t)(data & 7));
}

size_t SdifSizeOfMatrix(SdifDataTypeE DataType, uint32_t NbRow, uint32_t NbCol)
{
  return ToSize(SdifSizeOfMatrix64(DataType, NbRow, NbCol));
}

// Counts the element bytes alone, without the 16-byte header and the padding that SdifSizeOfMatrix
// includes.
size_t SdifSizeOfMatrixData(const SdifMatrixHeaderT *MtrxH)
{
  if (!MtrxH)
    return 0;
  return ToSize(DataBytes64(MtrxH->NbRow, MtrxH->NbCol, SdifSizeofDataType(MtrxH->DataType)));
}

/* ---- Matrix headers ----------------------------------------------------- */

SdifMatrixHeaderT *SdifCreateMatrixHeader(SdifSignature Signature, SdifDataTypeE DataType,
                                          uint32_t NbRow, uint32_t NbCol)
{
  SdifMatrixHeaderT *h = (SdifMatrixHeaderT *)malloc(sizeof(SdifMatrixHeaderT));
  if (!h) {
    _SdifFError(NULL, eErrAllocFail, "MatrixHeader allocation");
    return NULL;
  }
  h->Signature = Signature;
  h->DataType = DataType;
  h->NbRow = NbRow;
  h->NbCol = NbCol;
  return h;
}

SdifMatrixHeaderT *SdifCreateMatrixHeaderEmpty(void)
{
  return SdifCreateMatrixHeader(0, eDataFloat4, 0, 0);
}

// A header lent to a matrix buffer through SdifMatrixDataUpdateHeader must not be freed while that
// buffer still uses it.
void SdifKillMatrixHeader(SdifMatrixHeaderT *MatrixHeader)
{
  if (!MatrixHeader) {
    _SdifFError(NULL, eErrFreeNull, "MatrixHeader free");
    return;
  }
  free(MatrixHeader);
}

/* ---- One-row buffers ---------------------------------------------------- */

SdifOneRowT *SdifCreateOneRow(SdifDataTypeE DataType, uint32_t NbGranuleAlloc)
{
  if (NbGranuleAlloc == 0) {
    _SdifFError(NULL, eErrAllocFail,
                "NbGranuleAlloc of OneRow <= 0. You must protect it at upper level.");
    return NULL;
  }
  SdifOneRowT *row = (SdifOneRowT *)malloc(sizeof(SdifOneRowT));
  if (!row) {
    _SdifFError(NULL, eErrAllocFail, "OneRow allocation");
    return NULL;
  }
  if (!SdifDataTypeHandled(DataType)) {
    char text[64];
    snprintf(text, sizeof text, "Data of a OneRow : 0x%x", (unsigned)DataType);
    _SdifFError(NULL, eErrNotInDataTypeUnion, text);
    free(row);
    return NULL;
  }
  row->DataType = DataType;
  // No column is valid yet, whatever the capacity: the accessors refuse every column until
  // SdifReInitOneRow sets a count.
  row->NbData = 0;
  row->NbGranuleAlloc = NbGranuleAlloc;
  row->Data = calloc(NbGranuleAlloc, SdifOneRowGranule);
  if (!row->Data) {
    _SdifFError(NULL, eErrAllocFail, "OneRow->Data allocation");
    free(row);
    return NULL;
  }
  return row;
}

// Prepares a row for another type and column count, reusing the buffer when it is large enough; it
// never shrinks. Old bytes are kept and not converted, so values have to be written again after a
// change of type. On failure NULL is returned, but the row and its old buffer still exist and must
// be killed by the caller.
SdifOneRowT *SdifReInitOneRow(SdifOneRowT *OneRow, SdifDataTypeE DataType, uint32_t NbData)
{
  if (!OneRow)
    return NULL;
  uint64_t needed = DataBytes64(NbData, 1, CapacitySize(DataType));
  uint64_t have = (uint64_t)OneRow->NbGranuleAlloc * SdifOneRowGranule;
  OneRow->DataType = DataType;
  if (needed > have) {
    /* A row larger than any frame can hold cannot come from a file: refuse
     * it before trying to allocate it. */
    uint64_t granules = needed / SdifOneRowGranule + 1;
    // A refused size leaves p NULL and so shares the failure path of realloc, which keeps the old
    // block when it fails.
    void *p = NULL;
    if (needed <= SdifMaxChunkSize && granules <= UINT32_MAX &&
        granules * SdifOneRowGranule <= (uint64_t)SIZE_MAX)
      p = realloc(OneRow->Data, (size_t)(granules * SdifOneRowGranule));
    if (!p) {
      OneRow->NbData = 0; /* keeps NbData within the buffer */
      _SdifFError(NULL, eErrAllocFail, "OneRow->Data RE-allocation");
      return NULL;
    }
    /* The new part is not cleared: a row read from a stream fills only what
     * the stream delivers, so a damaged column count read from a pipe never
     * commits memory for columns that do not come. */
    OneRow->Data = p;
    OneRow->NbGranuleAlloc = (uint32_t)granules;
  }
  OneRow->NbData = NbData;
  return OneRow;
}

void SdifKillOneRow(SdifOneRowT *OneRow)
{
  if (!OneRow) {
    _SdifFError(NULL, eErrFreeNull, "OneRow free");
    return;
  }
  if (OneRow->Data)
    free(OneRow->Data);
  else
    _SdifFError(NULL, eErrFreeNull, "OneRow->Data free");
  free(OneRow);
}

/* Address of column numCol (from 1) in a row buffer. */
static char *OneRowElement(SdifOneRowT *OneRow, uint32_t numCol)
{
  // Unsigned column 0 would wrap to a huge offset, so callers check the range first.
  return (char *)OneRow->Data + (size_t)(numCol - 1) * SdifDataTypeTransferSize(OneRow->DataType);
}

SdifOneRowT *SdifOneRowPutValue(SdifOneRowT *OneRow, uint32_t numCol, double Value)
{
  if (!OneRow)
    return NULL;
  // The limit is the current column count, not the allocated capacity, which may be larger after
  // an earlier, wider row.
  if (numCol == 0 || numCol > OneRow->NbData || !OneRow->Data) {
    char text[64];
    snprintf(text, sizeof text, "OneRow Put Value Col : %d ", (int)numCol);
    _SdifFError(NULL, eErrArrayPosition, text);
    return OneRow;
  }
  StoreValue(OneRowElement(OneRow, numCol), OneRow->DataType, Value);
  return OneRow;
}

double SdifOneRowGetValue(SdifOneRowT *OneRow, uint32_t numCol)
{
  if (!OneRow || numCol == 0 || numCol > OneRow->NbData || !OneRow->Data) {
    char text[64];
    snprintf(text, sizeof text, "OneRow Get Value Col : %d ", (int)numCol);
    _SdifFError(NULL, eErrArrayPosition, text);
    return kBadValue;
  }
  return FetchValue(OneRowElement(OneRow, numCol), OneRow->DataType);
}

double SdifOneRowGetValueColName(SdifOneRowT *OneRow, SdifMatrixTypeT *MatrixType,
                                 const char *NameCD)
{
  // A missing type, name or column ends up as column 0, which SdifOneRowGetValue reports and
  // answers with kBadValue.
  int32_t num = (MatrixType && NameCD) ? SdifMatrixTypeGetNumColumnDef(MatrixType, NameCD) : 0;
  return SdifOneRowGetValue(OneRow, num > 0 ? (uint32_t)num : 0);
}

/* ---- Whole-matrix buffers ----------------------------------------------- */

SdifMatrixDataT *SdifCreateMatrixData(SdifSignature Signature, SdifDataTypeE DataType,
                                      uint32_t NbRow, uint32_t NbCol)
{
  SdifMatrixDataT *md = (SdifMatrixDataT *)malloc(sizeof(SdifMatrixDataT));
  if (!md) {
    _SdifFError(NULL, eErrAllocFail, "MatrixData allocation");
    return NULL;
  }
  md->Header = SdifCreateMatrixHeader(Signature, DataType, NbRow, NbCol);
  if (!md->Header) {
    free(md);
    return NULL;
  }
  // The buffer owns the header it has just created, and SdifKillMatrixData will free it.
  md->ForeignHeader = 0;
  // Size is that of the complete record, header and padding included, while AllocSize counts only
  // the bytes behind Data.
  md->Size = SdifSizeOfMatrix(DataType, NbRow, NbCol);
  md->Data = NULL;
  md->AllocSize = 0;
  uint64_t bytes = DataBytes64(NbRow, NbCol, CapacitySize(DataType));
  // A matrix with no rows or no columns is valid: Data stays NULL and AllocSize 0, and the element
  // accessors then refuse every position.
  if (bytes > 0) {
    if (bytes <= (uint64_t)SIZE_MAX)
      md->Data = calloc(1, (size_t)bytes);
    if (!md->Data) {
      _SdifFError(NULL, eErrAllocFail, "MatrixData->Data allocation");
      free(md->Header);
      free(md);
      return NULL;
    }
    md->AllocSize = (size_t)bytes;
  }
  return md;
}

void SdifKillMatrixData(SdifMatrixDataT *MatrixData)
{
  if (!MatrixData)
    return;
  free(MatrixData->Data);
  // A header set by SdifMatrixDataUpdateHeader belongs to the caller and is left alone.
  if (!MatrixData->ForeignHeader && MatrixData->Header)
    free(MatrixData->Header);
  free(MatrixData);
}

// Ensures at least NewSize bytes and returns 1, or 0 on failure. The buffer only grows, and added
// bytes are not cleared.
int SdifMatrixDataRealloc(SdifMatrixDataT *MatrixData, size_t NewSize)
{
  if (!MatrixData)
    return 0;
  if (MatrixData->AllocSize >= NewSize)
    return 1;
  // Adding 1 to the quotient rounds up to whole blocks of 1024, with a spare block for exact
  // multiples: 1000 gives 1024 bytes and 1024 gives 2048.
  size_t granules = NewSize / 1024 + 1;
  void *p = NULL;
  size_t bytes = 0;
  // This bound keeps the product below from wrapping. A saturated request of SIZE_MAX fails it and
  // is handled as an allocation failure.
  if (granules <= SIZE_MAX / 1024) {
    bytes = granules * 1024;
    p = realloc(MatrixData->Data, bytes);
  }
  if (!p) {
    // The message is built before AllocSize is reset, so that it can still show the old size.
    char text[128];
    snprintf(text, sizeof text, "MatrixData reallocation from %llu to %llu returned %p",
             (unsigned long long)MatrixData->AllocSize,
             (unsigned long long)(bytes ? bytes : NewSize), p);
    // A failed realloc leaves the old block allocated. It is released here, so on failure the
    // previous values are lost and the buffer is empty.
    free(MatrixData->Data);
    MatrixData->Data = NULL;
    MatrixData->AllocSize = 0;
    _SdifFError(NULL, eErrAllocFail, text);
    return 0;
  }
  MatrixData->Data = p;
  MatrixData->AllocSize = bytes;
  return 1;
}

// Adopts the caller's header by reference and makes room for the data it describes. The header
// must outlive its use here, and later changes to it are seen at once by the accessors. On failure
// the new header stays in place with no data behind it.
int SdifMatrixDataUpdateHeader(SdifMatrixDataT *MatrixData, SdifMatrixHeaderT *MtrxH)
{
  if (!MatrixData || !MtrxH)
    return 0;
  if (MatrixData->Header && MatrixData->Header != MtrxH && !MatrixData->ForeignHeader)
    free(MatrixData->Header); /* an owned header would otherwise be lost */
  MatrixData->Header = MtrxH;
  MatrixData->ForeignHeader = 1;
  uint64_t bytes = DataBytes64(MtrxH->NbRow, MtrxH->NbCol, CapacitySize(MtrxH->DataType));
  return SdifMatrixDataRealloc(MatrixData, ToSize(bytes));
}

/* Address of element (row, col), both 1-based, or NULL when it lies outside
 * the header's dimensions or the allocated data. */
static void *MatrixElement(SdifMatrixDataT *md, uint32_t numRow, uint32_t numCol)
{
  if (!md || !md->Header || !md->Data)
    return NULL;
  const SdifMatrixHeaderT *h = md->Header;
  if (numRow == 0 || numRow > h->NbRow || numCol == 0 || numCol > h->NbCol)
    return NULL;
  uint64_t elem = SdifDataTypeTransferSize(h->DataType);
  // Rows are stored one after another: with 4 columns of 4-byte elements, row 2, column 3 is at (1
  // * 4 + 2) * 4 = 24 bytes.
  uint64_t offset = ((uint64_t)(numRow - 1) * h->NbCol + (numCol - 1)) * elem;
  // A borrowed header can be changed to larger dimensions without a reallocation, so the position
  // is also checked against the bytes really held.
  if (offset + elem > md->AllocSize)
    return NULL;
  return (char *)md->Data + offset;
}

SdifMatrixDataT *SdifMatrixDataPutValue(SdifMatrixDataT *MatrixData, uint32_t numRow,
                                        uint32_t numCol, double Value)
{
  void *p = MatrixElement(MatrixData, numRow, numCol);
  if (!p) {
    char text[96];
    snprintf(text, sizeof text, "SdifMatrixDataPutValue: row %d, col %d ", (int)numRow,
             (int)numCol);
    _SdifFError(NULL, eErrArrayPosition, text);
    return MatrixData;
  }
  StoreValue(p, MatrixData->Header->DataType, Value);
  return MatrixData;
}

double SdifMatrixDataGetValue(SdifMatrixDataT *MatrixData, uint32_t numRow, uint32_t numCol)
{
  void *p = MatrixElement(MatrixData, numRow, numCol);
  if (!p) {
    char text[96];
    snprintf(text, sizeof text, "SdifMatrixDataGetValue:  row %d, col %d", (int)numRow,
             (int)numCol);
    _SdifFError(NULL, eErrArrayPosition, text);
    return kBadValue;
  }
  return FetchValue(p, MatrixData->Header->DataType);
}

/* Column number of ColName in the matrix type of the data's signature; 0
 * after a report when there is none. */
static uint32_t ColumnByName(SdifHashTableT *MatrixTypesTable, SdifMatrixDataT *md,
                             const char *ColName)
{
  // Without a header the signature is 0, which is then looked up and reported like any other.
  SdifSignature sig = (md && md->Header) ? md->Header->Signature : 0;
  SdifMatrixTypeT *type = MatrixTypesTable ? SdifGetMatrixType(MatrixTypesTable, sig) : NULL;
  char text[512];
  if (!type) {
    snprintf(text, sizeof text, "'%s' Matrix type", SdifSignatureToString(sig));
    _SdifFError(NULL, eErrNotFound, text);
    return 0;
  }
  int32_t num = ColName ? SdifMatrixTypeGetNumColumnDef(type, ColName) : 0;
  // Real columns count from 1, which leaves 0 free to mean not found for the callers.
  if (num <= 0) {
    snprintf(text, sizeof text, "'%s' of '%s' matrix type", ColName ? ColName : "",
             SdifSignatureToString(sig));
    _SdifFError(NULL, eErrNotFound, text);
    return 0;
  }
  return (uint32_t)num;
}

SdifMatrixDataT *SdifMatrixDataColNamePutValue(SdifHashTableT *MatrixTypesTable,
                                               SdifMatrixDataT *MatrixData, uint32_t numRow,
                                               const char *ColName, double Value)
{
  uint32_t col = ColumnByName(MatrixTypesTable, MatrixData, ColName);
  // ColumnByName has already reported the problem, so going on would only add a second, misleading
  // position error.
  if (col == 0)
    return MatrixData;
  return SdifMatrixDataPutValue(MatrixData, numRow, col, Value);
}

double SdifMatrixDataColNameGetValue(SdifHashTableT *MatrixTypesTable,
                                     SdifMatrixDataT *MatrixData, uint32_t numRow,
                                     const char *ColName)
{
  uint32_t col = ColumnByName(MatrixTypesTable, MatrixData, ColName);
  if (col == 0)
    return kBadValue;
  return SdifMatrixDataGetValue(MatrixData, numRow, col);
}

// Writes the elements row by row as 32-bit floats. The caller provides room for NbRow * NbCol
// floats; wide integers and doubles may lose precision.
void SdifCopyMatrixDataToFloat4(SdifMatrixDataT *data, float *dest)
{
  if (!data || !data->Header || !dest)
    return;
  SdifDataTypeE t = data->Header->DataType;
  if (!SdifDataTypeHandled(t)) {
    _SdifFError(NULL, eErrNotInDataTypeUnion, "SdifCopyMatrixDataToFloat4 source");
    return;
  }
  uint64_t n = (uint64_t)data->Header->NbRow * data->Header->NbCol;
  size_t elem = SdifSizeofDataType(t);
  // With fewer bytes held than the header announces, only the whole elements present are copied
  // and the rest of dest is left untouched.
  if (n * elem > data->AllocSize) /* never read past the values held */
    n = data->AllocSize / elem;
  const char *src = (const char *)data->Data;
  if (t == eDataFloat4) {
    // An empty matrix may have a NULL Data, which memcpy must not be given even for zero bytes.
    if (n)
      memcpy(dest, src, (size_t)n * 4);
    return;
  }
  for (uint64_t i = 0; i < n; i++)
    dest[i] = (float)FetchValue(src + i * elem, t);
}
