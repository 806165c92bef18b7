// Matrix records: sizes, row and matrix buffers, value conversions.
#include <gtest/gtest.h>

#include "sdif_test_support.h"

#include <math.h>
#include <string.h>

#include <string>
#include <vector>

namespace {

// The initialiser registers the environment before main runs, which is in time for its set-up to
// precede the tests. GoogleTest takes ownership of the object, so it is not deleted here.
const auto *const gEnv = ::testing::AddGlobalTestEnvironment(new LibraryEnv(""));

class MatrixRecordTest : public ::testing::Test {
protected:
  // Reports left by an earlier test would upset both the checks for one report and those for none.
  void SetUp() override { gReports.clear(); }
};

TEST_F(MatrixRecordTest, SizesAreComputedWithoutWrapping)
{
  // A matrix takes 16 header bytes plus its data, padded to a multiple of 8: five text bytes give
  // 16 + 5 + 3 = 24. For 65536 x 65536 a 32-bit element count would wrap to 0, so the product has
  // to be formed in 64 bits.
  struct Case {
    SdifDataTypeE type;
    uint32_t rows, cols;
    uint64_t size;
  } cases[] = {
      {eDataFloat4, 1, 1, 24},
      {eDataFloat8, 2, 3, 64},
      {eDataText, 1, 5, 24},
      {eDataFloat4, 0, 0, 16},
      {eDataInt2, 3, 1, 24},
      {eDataUInt1, 8, 1, 24},
      {eDataFloat4, 65536, 65536, 16 + (1ull << 34)},
      {eDataFloat8, 0xFFFFFFFFu, 3, 16 + 8ull * 3 * 0xFFFFFFFFu},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.type << std::dec << " " << c.rows << "x"
                                    << c.cols);
    EXPECT_EQ(SdifSizeOfMatrix(c.type, c.rows, c.cols), c.size);
    EXPECT_EQ(SdifSizeOfMatrix64(c.type, c.rows, c.cols), c.size);
  }
  SdifMatrixHeaderT h = {Sig("XMAT"), eDataFloat8, 70000, 70000};
  // Data only, without the 16 header bytes: 70000 * 70000 * 8 = 39200000000.
  EXPECT_EQ(SdifSizeOfMatrixData(&h), 39200000000ull);
  // rows x cols x 8 beyond 64 bits saturates instead of wrapping.
  EXPECT_EQ(SdifSizeOfMatrix64(eDataFloat8, 0xFFFFFFFFu, 0xFFFFFFFFu), UINT64_MAX);
  EXPECT_EQ(SdifSizeOfFrameHeader(), 16u);
  EXPECT_TRUE(gReports.empty());
}

TEST_F(MatrixRecordTest, RowBufferGrowsInWholeGranulesAndKeepsItsValues)
{
  // The second argument counts granules of 1024 bytes, not columns. The row has no columns until
  // SdifReInitOneRow sets them.
  SdifOneRowT *row = SdifCreateOneRow(eDataFloat4, 1);
  ASSERT_NE(row, nullptr);
  EXPECT_EQ(row->NbData, 0u);
  EXPECT_EQ(row->NbGranuleAlloc, 1u);
  ASSERT_EQ(SdifReInitOneRow(row, eDataFloat4, 2), row);
  // Stored before the growth below, so that each reallocation has to carry them along.
  SdifOneRowPutValue(row, 1, 1.5);
  SdifOneRowPutValue(row, 2, -2.0);

  // The cases build on each other, as one row goes through all of them. Growth happens only when
  // the bytes exceed the buffer, and then takes bytes / 1024 + 1 granules: 1200 gives 2, and 8192
  // gives 9 although 8 would hold it.
  struct Case {
    SdifDataTypeE type;
    uint32_t cols, granules;
  } cases[] = {
      {eDataFloat4, 256, 1},  // exactly 1024 bytes
      {eDataFloat4, 300, 2},  // 1200 bytes
      {eDataUInt1, 1025, 2},
      {eDataFloat4, 10, 2},   // never shrinks
      {eDataFloat8, 1024, 9}, // 8192 bytes -> 8 + 1
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.cols);
    ASSERT_EQ(SdifReInitOneRow(row, c.type, c.cols), row);
    EXPECT_EQ(row->DataType, c.type);
    EXPECT_EQ(row->NbData, c.cols);
    EXPECT_EQ(row->NbGranuleAlloc, c.granules);
  }
  // Nothing was written during the growth, so returning to the first type and column count must
  // show the first values again.
  SdifReInitOneRow(row, eDataFloat4, 2);
  EXPECT_EQ(SdifOneRowGetValue(row, 1), 1.5);
  EXPECT_EQ(SdifOneRowGetValue(row, 2), -2.0);
  EXPECT_TRUE(gReports.empty());

  // A row that no frame could hold is refused before any allocation; the
  // buffer stays usable and holds no columns.
  EXPECT_EQ(SdifReInitOneRow(row, eDataFloat8, 0xFFFFFFFFu), nullptr);
  ExpectOneReport(eErrAllocFail, "OneRow->Data RE-allocation");
  // With no columns left, later access by position is rejected rather than reading the old values,
  // while the nine granules stay allocated for reuse.
  EXPECT_EQ(row->NbData, 0u);
  EXPECT_EQ(row->NbGranuleAlloc, 9u);
  SdifKillOneRow(row);
}

TEST_F(MatrixRecordTest, CreateOneRowRefusesBadArguments)
{
  EXPECT_EQ(SdifCreateOneRow(eDataFloat4, 0), nullptr);
  ExpectOneReport(eErrAllocFail,
                  "NbGranuleAlloc of OneRow <= 0. You must protect it at upper level.");
  // Creation checks the datatype code and refuses an unknown one, which SdifReInitOneRow does not
  // do.
  EXPECT_EQ(SdifCreateOneRow((SdifDataTypeE)0x0105, 1), nullptr);
  ExpectOneReport(eErrNotInDataTypeUnion, "Data of a OneRow : 0x105");
  SdifKillOneRow(nullptr);
  ExpectOneReport(eErrFreeNull, "OneRow free");
}

TEST_F(MatrixRecordTest, MatrixBufferGrowsToTheNextGranule)
{
  // The new size is (ask / 1024 + 1) * 1024, so an exact multiple gets a spare granule: 1024
  // becomes 2048, and 5000 becomes 5 * 1024 = 5120.
  struct Case {
    size_t ask, alloc;
  } cases[] = {{1000, 1024}, {1024, 2048}, {2000, 2048}, {5000, 5120}};
  for (const Case &c : cases) {
    // A matrix without rows and columns starts with no buffer, which makes the first reallocation
    // an allocation.
    SdifMatrixDataT *md = SdifCreateMatrixData(Sig("XMAT"), eDataFloat4, 0, 0);
    ASSERT_NE(md, nullptr);
    EXPECT_EQ(md->AllocSize, 0u);
    EXPECT_EQ(SdifMatrixDataRealloc(md, c.ask), 1);
    EXPECT_EQ(md->AllocSize, c.alloc) << c.ask;
    EXPECT_EQ(SdifMatrixDataRealloc(md, 10), 1); // large enough already
    EXPECT_EQ(md->AllocSize, c.alloc);
    SdifKillMatrixData(md);
  }
  // Contents survive growth.
  SdifMatrixDataT *md = SdifCreateMatrixData(Sig("XMAT"), eDataInt4, 1, 2);
  SdifMatrixDataPutValue(md, 1, 2, 77);
  // 4096 is a multiple of 1024 and so becomes 5120, the old size named in the report further down.
  ASSERT_EQ(SdifMatrixDataRealloc(md, 4096), 1);
  EXPECT_EQ(SdifMatrixDataGetValue(md, 1, 2), 77);
  // An impossible size is reported and leaves an empty buffer.
  EXPECT_EQ(SdifMatrixDataRealloc(md, SIZE_MAX), 0);
  ExpectOneReport(eErrAllocFail, "MatrixData reallocation from 5120 to");
  EXPECT_EQ(md->Data, nullptr);
  EXPECT_EQ(md->AllocSize, 0u);
  // A failed reallocation gives up the data but not the object or its header, so it still has to
  // be killed.
  SdifKillMatrixData(md);
  EXPECT_TRUE(gReports.empty());
}

TEST_F(MatrixRecordTest, ValuesAreConvertedToTheElementType)
{
  // Fractions are cut off towards zero. Unsigned 4-byte values are clamped at both ends, unlike
  // the shorter unsigned types, which wrap: 300 - 256 = 44. NaN is stored as 0 because C++ leaves
  // its direct conversion to an integer undefined.
  struct Case {
    SdifDataTypeE type;
    double put, get;
  } cases[] = {
      {eDataInt2, 3.7, 3},
      {eDataInt2, -3.7, -3},
      {eDataInt2, 40000, 32767}, // signed types saturate
      {eDataInt1, 200, 127},
      {eDataInt1, -200, -128},
      {eDataInt4, 1e10, 2147483647.0},
      {eDataInt4, -1e10, -2147483648.0},
      {eDataInt4, NAN, 0},
      {eDataUInt1, 300, 44}, // unsigned 1 and 2 bytes keep the low bits
      {eDataUInt2, 70000, 4464},
      {eDataUInt2, -1, 65535},
      {eDataUInt4, 5000000000.0, 4294967295.0},
      {eDataUInt4, -1, 0},
      {eDataUInt4, 7.9, 7},
      {eDataText, 65.9, 65},
      {eDataText, 200, -56}, // fetched as signed 8-bit
      {eDataFloat4, 0.1, (double)0.1f},
      {eDataFloat8, 0.1, 0.1},
      {(SdifDataTypeE)0x0105, 0.1, (double)0.1f}, // unknown codes: 32-bit float
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.type << std::dec << " " << c.put);
    // Created with a known type and only then switched, because creation would refuse the unknown
    // code in the last case.
    SdifOneRowT *row = SdifCreateOneRow(eDataFloat4, 1);
    ASSERT_NE(row, nullptr);
    SdifReInitOneRow(row, c.type, 3);
    SdifOneRowPutValue(row, 3, c.put);
    EXPECT_EQ(SdifOneRowGetValue(row, 3), c.get);
    SdifKillOneRow(row);

    // The same value goes through the matrix buffer, so row and matrix access must agree on
    // conversion.
    SdifMatrixDataT *md = SdifCreateMatrixData(Sig("XMAT"), c.type, 2, 2);
    ASSERT_NE(md, nullptr);
    // Row 2, column 1 is the third element in storage, which leaves the first one untouched for
    // the zero check.
    SdifMatrixDataPutValue(md, 2, 1, c.put);
    EXPECT_EQ(SdifMatrixDataGetValue(md, 2, 1), c.get);
    EXPECT_EQ(SdifMatrixDataGetValue(md, 1, 1), 0.0); // zero-filled
    SdifKillMatrixData(md);
  }
  EXPECT_TRUE(gReports.empty());
}

TEST_F(MatrixRecordTest, ElementsAreStoredRowAfterRow)
{
  SdifMatrixDataT *md = SdifCreateMatrixData(Sig("XMAT"), eDataInt2, 2, 3);
  ASSERT_NE(md, nullptr);
  // Size is what the record takes in a file, 16 + 12 + 4 bytes of padding = 32, while AllocSize
  // covers just the 12 data bytes.
  EXPECT_EQ(md->Size, 32u);
  EXPECT_EQ(md->AllocSize, 12u);
  EXPECT_EQ(md->ForeignHeader, 0);
  // Rows and columns count from 1, and each value spells its place: 23 is row 2, column 3.
  for (uint32_t r = 1; r <= 2; r++)
    for (uint32_t c = 1; c <= 3; c++)
      SdifMatrixDataPutValue(md, r, c, 10 * r + c);
  const int16_t expected[] = {11, 12, 13, 21, 22, 23};
  // Compares raw memory, so this also shows that elements are held in the machine's own byte order
  // with no gaps between rows.
  EXPECT_EQ(memcmp(md->Data, expected, sizeof expected), 0);

  float f[6];
  // The caller supplies room for rows times columns floats, here 2 * 3 = 6.
  SdifCopyMatrixDataToFloat4(md, f);
  for (int i = 0; i < 6; i++)
    EXPECT_EQ(f[i], expected[i]);
  SdifKillMatrixData(md);

  SdifMatrixDataT *d8 = SdifCreateMatrixData(Sig("XMAT"), eDataFloat8, 1, 1);
  SdifMatrixDataPutValue(d8, 1, 1, 0.1);
  SdifCopyMatrixDataToFloat4(d8, f);
  EXPECT_EQ(f[0], 0.1f);
  // The copy chooses its conversion by the datatype in the header, so changing that field alone is
  // enough to make the source unknown.
  d8->Header->DataType = (SdifDataTypeE)0x0105;
  f[0] = 9;
  SdifCopyMatrixDataToFloat4(d8, f);
  ExpectOneReport(eErrNotInDataTypeUnion, "SdifCopyMatrixDataToFloat4 source");
  EXPECT_EQ(f[0], 9); // nothing copied
  SdifKillMatrixData(d8);
}

TEST_F(MatrixRecordTest, PositionsOutsideTheDataAreReported)
{
  SdifOneRowT *row = SdifCreateOneRow(eDataFloat4, 1);
  SdifReInitOneRow(row, eDataFloat4, 2);
  // The value returned on error, 2^32 - 1, can also be a genuine unsigned 4-byte value, so only
  // the report tells them apart.
  EXPECT_EQ(SdifOneRowGetValue(row, 0), 4294967295.0);
  ExpectOneReport(eErrArrayPosition, "OneRow Get Value Col : 0 ");
  // The buffer has room for far more than three floats; the limit is the number of columns in use,
  // not the memory.
  SdifOneRowPutValue(row, 3, 1.0);
  ExpectOneReport(eErrArrayPosition, "OneRow Put Value Col : 3 ");
  SdifKillOneRow(row);

  SdifMatrixDataT *md = SdifCreateMatrixData(Sig("XMAT"), eDataFloat4, 2, 1);
  EXPECT_EQ(SdifMatrixDataGetValue(md, 0, 1), 4294967295.0);
  ExpectOneReport(eErrArrayPosition, "SdifMatrixDataGetValue:  row 0, col 1");
  SdifMatrixDataPutValue(md, 3, 1, 1.0);
  ExpectOneReport(eErrArrayPosition, "SdifMatrixDataPutValue: row 3, col 1 ");
  // Counted in storage order this would be the element at row 2, column 1. Columns are therefore
  // checked on their own, not just the resulting offset.
  SdifMatrixDataPutValue(md, 1, 2, 1.0);
  ExpectOneReport(eErrArrayPosition, "SdifMatrixDataPutValue: row 1, col 2 ");
  // A header grown after the data was sized does not lead past the data.
  md->Header->NbRow = 100;
  // The enlarged header would allow row 50, but the element would lie at byte 49 * 4 = 196 of a
  // buffer made for 8.
  EXPECT_EQ(SdifMatrixDataGetValue(md, 50, 1), 4294967295.0);
  ExpectOneReport(eErrArrayPosition, "row 50, col 1");
  SdifKillMatrixData(md);
}

TEST_F(MatrixRecordTest, ColumnNamesReachThePredefinedPartOfAnExtendedType)
{
  // A closed predefined type of 4 columns, extended in the file's table by one.
  SdifMatrixTypeT *pre = SdifCreateMatrixType(Sig("XPRE"), nullptr);
  for (const char *name : {"a", "b", "c", "d"})
    SdifMatrixTypeInsertTailColumnDef(pre, name);
  // Once closed, the predefined type keeps its four columns, and the addition goes into the type
  // that refers to it.
  pre->ModifMode = eNoModif;
  // The table is given the killer for matrix types and so releases the types put into it; they are
  // not killed separately.
  SdifHashTableT *preTable = SdifCreateHashTable(127, eHashInt4, SdifKillMatrixType);
  SdifPutMatrixType(preTable, pre);
  SdifHashTableT *table = SdifCreateHashTable(127, eHashInt4, SdifKillMatrixType);
  SdifMatrixTypeT *type = SdifCreateMatrixType(Sig("XPRE"), pre);
  // Numbering continues after the predefined columns, so "e" becomes column 5.
  ASSERT_NE(SdifMatrixTypeInsertTailColumnDef(type, "e"), nullptr);
  SdifPutMatrixType(table, type);
  ASSERT_EQ(SdifMatrixTypeGetNbColumns(type), 5);

  SdifMatrixDataT *md = SdifCreateMatrixData(Sig("XPRE"), eDataFloat8, 2, 5);
  // The type is looked up in the table by the signature in the matrix header, the column number
  // comes from the type, and the value is then stored by position.
  SdifMatrixDataColNamePutValue(table, md, 2, "e", 5.5);
  SdifMatrixDataColNamePutValue(table, md, 2, "b", 2.5);
  EXPECT_EQ(SdifMatrixDataGetValue(md, 2, 5), 5.5);
  EXPECT_EQ(SdifMatrixDataColNameGetValue(table, md, 2, "e"), 5.5);
  EXPECT_EQ(SdifMatrixDataColNameGetValue(table, md, 2, "b"), 2.5);
  EXPECT_TRUE(gReports.empty());

  EXPECT_EQ(SdifMatrixDataColNameGetValue(table, md, 1, "zz"), 4294967295.0);
  ExpectOneReport(eErrNotFound, "'zz' of 'XPRE' matrix type");
  // Only the header changes. The table has no type for this signature, so the lookup fails before
  // the column name matters.
  md->Header->Signature = Sig("XNOP");
  SdifMatrixDataColNamePutValue(table, md, 1, "a", 1);
  ExpectOneReport(eErrNotFound, "'XNOP' Matrix type");
  SdifKillMatrixData(md);

  SdifOneRowT *row = SdifCreateOneRow(eDataFloat4, 1);
  SdifReInitOneRow(row, eDataInt4, 5);
  SdifOneRowPutValue(row, 5, 42);
  SdifOneRowPutValue(row, 1, 7);
  // The row variant is handed the type itself and needs no table.
  EXPECT_EQ(SdifOneRowGetValueColName(row, type, "e"), 42);
  EXPECT_EQ(SdifOneRowGetValueColName(row, type, "a"), 7);
  EXPECT_EQ(SdifOneRowGetValueColName(row, type, "zz"), 4294967295.0);
  // A name that is not found turns into column 0, which is why the report speaks of a position and
  // not of a missing name.
  ExpectOneReport(eErrArrayPosition, "OneRow Get Value Col : 0 ");
  SdifKillOneRow(row);
  // The extended type refers to the predefined one, so the table holding it goes first.
  SdifKillHashTable(table);
  SdifKillHashTable(preTable);
}

TEST_F(MatrixRecordTest, ForeignHeadersOutliveTheMatrixData)
{
  SdifMatrixHeaderT *h = SdifCreateMatrixHeader(Sig("XMAT"), eDataFloat8, 3, 4);
  SdifMatrixDataT *md = SdifCreateMatrixData(Sig("XOWN"), eDataFloat4, 1, 1);
  // The matrix now borrows h: ForeignHeader becomes 1, the buffer grows to fit 3 * 4 * 8 = 96
  // bytes, and Size still describes the old 1 x 1 matrix, 16 + 4 + 4.
  ASSERT_EQ(SdifMatrixDataUpdateHeader(md, h), 1); // the owned header is freed
  EXPECT_EQ(md->Header, h);
  EXPECT_EQ(md->ForeignHeader, 1);
  EXPECT_EQ(md->Size, 24u);        // not changed
  EXPECT_EQ(md->AllocSize, 1024u); // 96 bytes asked
  // The last element, at byte 88, shows that the buffer really fits the new header.
  SdifMatrixDataPutValue(md, 3, 4, 1.25);
  EXPECT_EQ(SdifMatrixDataGetValue(md, 3, 4), 1.25);
  SdifKillMatrixData(md);
  EXPECT_EQ(h->NbCol, 4u); // still alive
  // The caller created this header and has to free it, as killing the matrix leaves a foreign
  // header alone.
  SdifKillMatrixHeader(h);
  // Null is accepted silently here, whereas killing a null header or a null row is reported.
  SdifKillMatrixData(nullptr);
  EXPECT_TRUE(gReports.empty());
  SdifKillMatrixHeader(nullptr);
  ExpectOneReport(eErrFreeNull, "MatrixHeader free");

  // An empty header is zero apart from its datatype, which is preset to 32-bit float.
  SdifMatrixHeaderT *e = SdifCreateMatrixHeaderEmpty();
  EXPECT_EQ(e->Signature, 0u);
  EXPECT_EQ(e->DataType, eDataFloat4);
  EXPECT_EQ(e->NbRow + e->NbCol, 0u);
  SdifKillMatrixHeader(e);
}

} // namespace
