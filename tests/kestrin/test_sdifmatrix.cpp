/*
 * Exercises a matrix that pairs a signature and a data type with a typed element store, in memory
 * and through files. Most file tests write one frame, reopen the file, read the frame header and
 * then let the matrix read its own header, data and padding, so the byte counts and the position
 * after each read matter as much as the values. Later tests cover matrices that refer to
 * column-major memory of a caller or of a read target. Such a reference lasts until elements are
 * read singly or the matrix is initialised anew, and the memory has to outlive it.
 */
#include <list>
#include <set>

#include "test_kestrin_support.h"

using namespace Kestrin;

namespace {

// Given to Read to keep 1DEF matrices and skip those of other signatures.
std::set<unsigned int> const kOnlyDEF{ktest::Sig("1DEF")};

// Writes a frame 1FRM holding the given matrices.
void WriteFrameOf(std::string const& path, std::vector<SDIFMatrix> matrices) {
  SdifFileT* f = ktest::CreateTestFile(path);
  ASSERT_NE(f, nullptr);
  // The frame size has to be known before its header is written: 16 bytes for the fixed part, then
  // each matrix with its header and padding. Matrices of 40 and 24 bytes give 16 + 40 + 24 = 80.
  size_t size = 16;
  for (SDIFMatrix& m : matrices) size += m.GetSize();
  SdifFSetCurrFrameHeader(f, ktest::Sig("1FRM"), size, matrices.size(), 1, 0.5);
  SdifFWriteFrameHeader(f);
  for (SDIFMatrix& m : matrices) m.Write(f);
  SdifFClose(f);
}

}  // namespace

TEST(SDIFMatrix, ConstructionPicksTheStoreOfTheDataType) {
  // With only a data type given, the matrix is one zero element without a signature. The reading
  // tests rely on this state to see whether a read changed anything.
  SDIFMatrix m(eDataFloat8);
  EXPECT_EQ(m.GetNbRows(), 1);
  EXPECT_EQ(m.GetNbCols(), 1);
  EXPECT_EQ(m.GetDouble(0, 0), 0.0);
  EXPECT_EQ(m.GetSignature(), 0u);
  EXPECT_EQ(m.GetType(), eDataFloat8);

  // The store's element type shows in how a value is kept.
  struct Case {
    SdifDataTypeE type;
    // Integer stores drop the fraction, and 8-bit ones then keep the low byte: 300.7 becomes 300,
    // and 300 - 256 = 44. A float store keeps the nearest float, hence the cast in the expected
    // value.
    double stored;  // 300.7 as kept by the store
  } const cases[] = {
      {eDataFloat4, static_cast<float>(300.7)}, {eDataFloat8, 300.7}, {eDataInt1, 44},
      {eDataText, 44}, {eDataInt2, 300}, {eDataInt4, 300}, {eDataUInt1, 44},
      {eDataUInt2, 300}, {eDataUInt4, 300},
  };
  for (Case const& c : cases) {
    SDIFMatrix t("1ABC", 2, 3, c.type);
    EXPECT_EQ(t.GetSignature(), ktest::Sig("1ABC"));
    EXPECT_EQ(t.GetStringSignature(), "1ABC");
    t.Set(1, 2, 300.7);
    EXPECT_EQ(t.GetDouble(1, 2), c.stored) << std::hex << c.type;
  }
}

TEST(SDIFMatrix, InitReshapesOrReplacesTheStore) {
  SDIFMatrix m(ktest::Sig("1ABC"), 2, 2, eDataInt4);
  m.Set(0, 0, 5);
  // The data type stays the same while the shape changes. The 5 set before must not survive,
  // because Init promises zeros even where the store is kept.
  m.Init(ktest::Sig("1DEF"), 3, 1, eDataInt4);
  EXPECT_EQ(m.GetSignature(), ktest::Sig("1DEF"));
  EXPECT_EQ(m.GetNbRows(), 3);
  EXPECT_EQ(m.GetNbCols(), 1);
  for (int r = 0; r < 3; ++r) EXPECT_EQ(m.GetInt(r, 0), 0);

  m.Init("1GHI", 1, 2, eDataUInt1);
  EXPECT_EQ(m.GetType(), eDataUInt1);
  // A value beyond 8 bits proves that the store itself was exchanged: the former int store would
  // have kept 300, the new one keeps 44.
  m.Set(0, 1, 300);
  EXPECT_EQ(m.GetInt(0, 1), 44);
}

TEST(SDIFMatrix, UnsupportedDataTypeLeavesNoStore) {
  for (SdifDataTypeE bad : {eDataInt8, eDataUInt8, static_cast<SdifDataTypeE>(0x0105)}) {
    EXPECT_THROW(SDIFMatrix("1ABC", 1, 1, bad), SDIFMatrixDataError);
  }
  SDIFMatrix m("1ABC", 2, 2, eDataFloat4);
  try {
    // A failed Init drops the old store but leaves the old signature and type, so GetType still
    // answers eDataFloat4 although there are no elements. HasData tells the two states apart.
    m.Init(ktest::Sig("1DEF"), 1, 1, eDataInt8);
    FAIL();
  } catch (SDIFMatrixDataError const& e) {
    EXPECT_STREQ(e.what(), "Error in  SDIFMatrix::Init!!! unimplemented matrix type used !!!");
    EXPECT_EQ(e.GetErrorNumber(), eErrTypeDataNotSupported);
    EXPECT_EQ(e.GetLevel(), eLevelError);
  }
  EXPECT_FALSE(m.HasData());
  EXPECT_EQ(m.GetType(), eDataFloat4);
  EXPECT_EQ(m.GetSignature(), ktest::Sig("1ABC"));
  // Resize and Clear work on an existing store and cannot create one, so they return false; only a
  // successful Init ends this state.
  EXPECT_FALSE(m.Resize(2, 2));
  EXPECT_FALSE(m.Clear());
  EXPECT_EQ(m.GetNbRows(), 0);
  // Without elements just the 16 bytes of the matrix header are counted.
  EXPECT_EQ(m.GetSize(), 16);
  EXPECT_THROW(m.GetDouble(0, 0), SDIFMatrixDataError);
  // A copy of it is just as empty; a later Init gives it a store again.
  SDIFMatrix copy(m);
  EXPECT_FALSE(copy.HasData());
  m.Init(ktest::Sig("1DEF"), 1, 1, eDataInt2);
  EXPECT_TRUE(m.HasData());
}

TEST(SDIFMatrix, GetSizeCountsHeaderDataAndPadding) {
  struct Case {
    int rows, cols;
    SdifDataTypeE type;
    // Data are padded to a multiple of 8 and 16 header bytes are added. Six float4 take 24 bytes
    // and need no padding, giving 40; three uint2 take 6, padded to 8, giving 24; an empty matrix
    // gives 16.
    int size;
  } const cases[] = {
      {2, 3, eDataFloat4, 40}, {1, 1, eDataInt1, 24}, {2, 3, eDataFloat8, 64},
      {1, 5, eDataText, 24},   {0, 0, eDataFloat4, 16}, {3, 1, eDataUInt2, 24},
  };
  for (Case const& c : cases) EXPECT_EQ(SDIFMatrix("1ABC", c.rows, c.cols, c.type).GetSize(), c.size);
}

TEST(SDIFMatrix, CopiesAreDeep) {
  SDIFMatrix source("1ABC", 1, 2, eDataFloat8);
  source.Set(0, 0, 1.5);
  SDIFMatrix copy(source);
  copy.Set(0, 0, 9.0);
  // It starts with another data type, so the assignment has to replace the store and not just copy
  // values into it.
  SDIFMatrix assigned(eDataInt2);
  assigned = source;
  assigned.Set(0, 1, 7.0);
  // Assigning through a reference makes source and target the same object. An assignment that
  // released its store before copying would lose the 7.0 checked below.
  SDIFMatrix& self = assigned;
  assigned = self;
  EXPECT_EQ(source.GetDouble(0, 0), 1.5);
  EXPECT_EQ(source.GetDouble(0, 1), 0.0);
  EXPECT_EQ(copy.GetDouble(0, 0), 9.0);
  EXPECT_EQ(assigned.GetType(), eDataFloat8);
  EXPECT_EQ(assigned.GetDouble(0, 0), 1.5);
  EXPECT_EQ(assigned.GetDouble(0, 1), 7.0);
}

TEST(SDIFMatrix, WriteThenReadBackWithColumnNames) {
  std::string const path = ktest::TempPath("matrix_rw.sdif");
  SDIFMatrix abc("1ABC", 2, 3, eDataFloat4);
  float const row[] = {1, 2, 3};
  // Row 0 is left at zero, so the 3 read back from (1, 2) also shows that rows were not mixed up.
  abc.SetRow(row, 1);
  SDIFMatrix def("1DEF", 1, 1, eDataInt1);
  def.Set(0, 0, 65);
  {
    SdifFileT* f = ktest::CreateTestFile(path);
    ASSERT_NE(f, nullptr);
    SdifFSetCurrFrameHeader(f, ktest::Sig("1FRM"), 16 + 40 + 24, 2, 1, 0.5);
    SdifFWriteFrameHeader(f);
    EXPECT_EQ(abc.Write(f), 16 + 24);  // no padding needed
    EXPECT_EQ(def.Write(f), 16 + 1 + 7);
    SdifFClose(f);
  }
  EXPECT_EQ(abc.GetColName(1), "");  // never read: no file

  SdifFileT* f = ktest::OpenTestFile(path);
  ASSERT_NE(f, nullptr);
  // The frame header has to be consumed first, since Read expects to stand at the start of a
  // matrix header.
  SdifFReadFrameHeader(f);
  SDIFMatrix m(eDataFloat4);
  EXPECT_EQ(m.Read(f, nullptr), 40);
  EXPECT_EQ(m.GetReadSize(), 40);
  EXPECT_EQ(m.GetSignature(), ktest::Sig("1ABC"));
  EXPECT_EQ(m.GetNbRows(), 2);
  EXPECT_EQ(m.GetFloat(1, 2), 3.0f);
  // Column names count from 1, unlike the element indices, which count from 0. Both 0 and 4 lie
  // outside the three columns and give an empty name, not an exception.
  EXPECT_EQ(m.GetColName(1), "a");
  EXPECT_EQ(m.GetColName(3), "c");
  EXPECT_EQ(m.GetColName(4), "");
  EXPECT_EQ(m.GetColName(0), "");
  SDIFMatrix n(eDataFloat4);
  // The signature is in the set, so the matrix is read as without one: 16 header bytes, 1 data
  // byte and 7 of padding.
  EXPECT_EQ(n.Read(f, &kOnlyDEF), 24);
  EXPECT_EQ(n.GetType(), eDataInt1);
  EXPECT_EQ(n.GetInt(0, 0), 65);
  size_t bytes = 0;
  // Finding the end of the file here proves that the last read took the padding too; bytes left
  // over would be read as a signature.
  EXPECT_EQ(SdifFGetSignature(f, &bytes), eErrEof);
  SdifFClose(f);
}

TEST(SDIFMatrix, ReadSkipsWhatTheSetOrTheFileSelectionExcludes) {
  std::string const path = ktest::TempPath("matrix_skip.sdif");
  WriteFrameOf(path, {SDIFMatrix("1ABC", 3, 3, eDataFloat8), SDIFMatrix("1DEF", 2, 1, eDataInt4)});
  // The same 1ABC matrix is excluded in two ways: by the set passed to Read on a plain file, and
  // by a selection attached to the file name with no set passed.
  for (auto selection : {std::string(), std::string("::/1DEF")}) {
    SdifFileT* f = ktest::OpenTestFile(path + selection);
    ASSERT_NE(f, nullptr);
    SdifFReadFrameHeader(f);
    SDIFMatrix skipped(eDataFloat4);
    // A skipped matrix returns 0, and the object keeps its earlier signature, type and shape. A
    // caller can tell a skip from an empty matrix, whose header alone counts 16 bytes.
    EXPECT_EQ(skipped.Read(f, selection.empty() ? &kOnlyDEF : nullptr), 0);
    EXPECT_EQ(skipped.GetSignature(), 0u);
    EXPECT_EQ(skipped.GetType(), eDataFloat4);
    EXPECT_EQ(skipped.GetReadSize(), 0);
    // The skipped matrix was consumed whole: the next one reads in place.
    SDIFMatrix next(eDataFloat4);
    EXPECT_EQ(next.Read(f, nullptr), 16 + 8);
    EXPECT_EQ(next.GetSignature(), ktest::Sig("1DEF"));
    SdifFClose(f);
  }
}

TEST(SDIFMatrix, BadMatrixHeadersAreRefusedBeforeAllocating) {
  struct Case {
    char const* name;
    // The first size, 100000 * 100000 * 8 = 80,000,000,000 bytes, does not fit into 32 bits, so
    // the header itself is bad. The second, 1000 * 1000 * 4 = 4,000,000 bytes, is a possible size
    // but far more than the file holds, so it counts as an early end of file.
    uint32_t rows, cols;
    SdifDataTypeE type;
    std::type_info const& expected;
  } const cases[] = {
      {"huge", 100000, 100000, eDataFloat8, typeid(SDIFBadHeader)},
      {"past_end", 1000, 1000, eDataFloat4, typeid(SDIFEof)},
  };
  for (Case const& c : cases) {
    std::string const path = ktest::TempPath(std::string("matrix_bad_") + c.name + ".sdif");
    {
      SdifFileT* f = ktest::CreateTestFile(path);
      ASSERT_NE(f, nullptr);
      SdifFSetCurrFrameHeader(f, ktest::Sig("1FRM"), 0xFFFFFFFFu, 1, 1, 0.0);
      SdifFWriteFrameHeader(f);
      SdifFSetCurrMatrixHeader(f, ktest::Sig("1ABC"), c.type, c.rows, c.cols);
      SdifFWriteMatrixHeader(f);
      double const some[4] = {};
      // Only 32 bytes of data follow the header, whatever it announces.
      SdiffWriteFloat8(some, 4, f);
      SdifFClose(f);
    }
    SdifFileT* f = ktest::OpenTestFile(path);
    ASSERT_NE(f, nullptr);
    SdifFReadFrameHeader(f);
    SDIFMatrix m(eDataFloat4);
    try {
      m.Read(f, nullptr);
      ADD_FAILURE() << c.name;
    } catch (SDIFException const& e) {
      EXPECT_EQ(typeid(e), c.expected) << c.name << ": " << e.what();
      EXPECT_EQ(e.GetFile(), f);
    }
    // The matrix still has the 1 x 1 shape it was constructed with, so the check came before any
    // resizing.
    EXPECT_EQ(m.GetNbRows(), 1) << c.name;  // nothing was allocated for it
    SdifFClose(f);
  }
}

TEST(SDIFMatrix, RowSelectedReadOfARefusedHeaderStaysInsideTheRowBuffer) {
  // The second 1GHI of a frame fails the header test (met twice), so the
  // file's row buffer still has the shape of the first, much smaller one.
  std::string const path = ktest::TempPath("matrix_twice.sdif");
  SDIFMatrix wide("1GHI", 2, 600, eDataFloat8);
  // Only the second row is filled. Row 0 holds zeros, so delivering the wrong row would fail the
  // checks on 0.5 and 599.5.
  for (int c = 0; c < 600; ++c) wide.Set(1, c, c + 0.5);
  WriteFrameOf(path, {SDIFMatrix("1GHI", 1, 1, eDataInt1), wide});
  SdifFileT* f = ktest::OpenTestFile(path + "::_2");
  ASSERT_NE(f, nullptr);
  SdifFReadFrameHeader(f);
  SDIFMatrix first(eDataFloat4), second(eDataFloat4);
  // Row 2 is selected, but this matrix has a single row. Its 16 header bytes, 1 data byte and 7
  // padding bytes are counted all the same.
  EXPECT_EQ(first.Read(f, nullptr), 16 + 8);
  // The count covers both rows, 16 + 9600 = 9616 bytes, although just the selected one is kept.
  EXPECT_EQ(second.Read(f, nullptr), 16 + 2 * 600 * 8);
  ASSERT_EQ(second.GetNbRows(), 1);
  ASSERT_EQ(second.GetNbCols(), 600);
  EXPECT_EQ(second.GetDouble(0, 0), 0.5);
  EXPECT_EQ(second.GetDouble(0, 599), 599.5);
  SdifFClose(f);
}

namespace {

// Column-major test data of every element type: value (r, c) is
// 1 + r + 7 * c (in range for every type), text as letters.
struct ColumnMajorCase {
  SdifDataTypeE type;
  size_t item;
};
ColumnMajorCase const kColumnMajorTypes[] = {
    {eDataFloat4, 4}, {eDataFloat8, 8}, {eDataInt1, 1},  {eDataInt2, 2}, {eDataInt4, 4},
    {eDataUInt1, 1},  {eDataUInt2, 2},  {eDataUInt4, 4}, {eDataText, 1},
};

std::vector<unsigned char> ColumnMajorData(SdifDataTypeE type, int rows, int cols) {
  size_t const n = static_cast<size_t>(rows) * static_cast<size_t>(cols);
  std::vector<unsigned char> bytes(n * SdifSizeofDataType(type));
  for (int c = 0; c < cols; ++c)
    for (int r = 0; r < rows; ++r) {
      // Columns follow one another, so an element's index is column times row count plus row. In a
      // 3 x 4 matrix, (1, 2) lies at 2 * 3 + 1 = 7 and holds 1 + 1 + 14 = 16.
      size_t const at = static_cast<size_t>(c) * rows + r;
      double const v = type == eDataText ? 'a' + (r + c) % 26 : 1 + r + 7.0 * c;
      switch (type) {
        case eDataFloat4: reinterpret_cast<float*>(bytes.data())[at] = static_cast<float>(v); break;
        case eDataFloat8: reinterpret_cast<double*>(bytes.data())[at] = v; break;
        case eDataInt2: reinterpret_cast<short*>(bytes.data())[at] = static_cast<short>(v); break;
        case eDataUInt2: reinterpret_cast<unsigned short*>(bytes.data())[at] = static_cast<unsigned short>(v); break;
        case eDataInt4: reinterpret_cast<int*>(bytes.data())[at] = static_cast<int>(v); break;
        case eDataUInt4: reinterpret_cast<unsigned int*>(bytes.data())[at] = static_cast<unsigned int>(v); break;
        // Converting through int first keeps the low 8 bits of larger values. The last element of
        // the 40 x 700 shape is 1 + 39 + 4893 = 4933, stored as 69; converting a double that does
        // not fit directly to unsigned char would be undefined.
        default: bytes[at] = static_cast<unsigned char>(static_cast<int>(v)); break;
      }
    }
  return bytes;
}

// The same matrix built the old way: a zeroed store, then column by column.
SDIFMatrix FilledByColumns(SdifDataTypeE type, int rows, int cols,
                           std::vector<unsigned char> const& data) {
  SDIFMatrix m(ktest::Sig("1ABC"), rows, cols, type);
  // With no rows there is nothing to copy, and the data pointer of an empty vector may be null, so
  // the loop is not entered.
  for (int c = 0; c < cols && rows > 0; ++c) {
    // The offset is in bytes, so the element size enters it: column 2 of three-row float data
    // starts at 2 * 3 * 4 = 24.
    unsigned char const* col = data.data() + static_cast<size_t>(c) * rows * SdifSizeofDataType(type);
    switch (type) {
      case eDataFloat4: m.SetCol(reinterpret_cast<float const*>(col), c); break;
      case eDataFloat8: m.SetCol(reinterpret_cast<double const*>(col), c); break;
      case eDataInt2: m.SetCol(reinterpret_cast<short const*>(col), c); break;
      case eDataUInt2: m.SetCol(reinterpret_cast<unsigned short const*>(col), c); break;
      case eDataInt4: m.SetCol(reinterpret_cast<int const*>(col), c); break;
      case eDataUInt4: m.SetCol(reinterpret_cast<unsigned int const*>(col), c); break;
      default: m.SetCol(col, c); break;
    }
  }
  return m;
}

}  // namespace

// A matrix that refers to column-major caller data writes the bytes of the
// same matrix filled column by column, for every data type and odd shapes
// (empty ones, one row, one column, larger than the library's gathering);
// its elements read as the filled one's, it hands them back column-major,
// and a copy owns its elements.
TEST(SDIFMatrix, ColumnMajorDataWriteAndReadAsTheFilledMatrix) {
  struct Shape {
    int rows, cols;
  } const shapes[] = {{0, 3}, {3, 0}, {1, 1}, {1, 5}, {5, 1}, {3, 4}, {40, 700}};
  std::string const pathA = ktest::TempPath("matrix_cm_a.sdif");
  std::string const pathB = ktest::TempPath("matrix_cm_b.sdif");
  for (ColumnMajorCase const& t : kColumnMajorTypes) {
    for (Shape const& s : shapes) {
      SCOPED_TRACE(std::to_string(t.type) + ": " + std::to_string(s.rows) + " x " +
                   std::to_string(s.cols));
      std::vector<unsigned char> data = ColumnMajorData(t.type, s.rows, s.cols);
      SDIFMatrix const filled = FilledByColumns(t.type, s.rows, s.cols, data);
      // The initial type differs from most of those tested, so the type reported below has to come
      // from the source.
      SDIFMatrix bound(eDataInt2);
      bound.SetColumnMajorSource(ktest::Sig("1ABC"), s.rows, s.cols, t.type, data.data());
      EXPECT_TRUE(bound.HasColumnMajorSource());
      EXPECT_EQ(bound.GetType(), t.type);
      EXPECT_EQ(bound.GetNbRows(), s.rows);
      EXPECT_EQ(bound.GetNbCols(), s.cols);
      EXPECT_EQ(bound.GetSize(), filled.GetSize());

      WriteFrameOf(pathA, {filled});
      WriteFrameOf(pathB, {bound});  // a copy: it owns its elements
      EXPECT_EQ(ktest::FileBytes(pathA), ktest::FileBytes(pathB));
      SdifFileT* f = ktest::CreateTestFile(pathB);
      ASSERT_NE(f, nullptr);
      // This writes straight from the caller's memory, unlike the copy above, so the conversion to
      // row order in the file is tested by itself.
      EXPECT_EQ(bound.Write(f), filled.GetSize());
      SdifFClose(f);
      EXPECT_TRUE(bound.HasColumnMajorSource());  // writing takes nothing from the data
      f = ktest::CreateTestFile(pathA);
      ASSERT_NE(f, nullptr);
      // The filled matrix is const, so a temporary copy does the writing.
      SDIFMatrix(filled).Write(f);
      SdifFClose(f);
      EXPECT_EQ(ktest::FileBytes(pathA), ktest::FileBytes(pathB));

      // The filler byte makes positions that GetColumnMajor fails to write show up in the
      // comparison.
      std::vector<unsigned char> out(data.size(), 0xEE);
      bound.GetColumnMajor(out.data());
      EXPECT_EQ(out, data);
      SDIFMatrix copy(bound);
      EXPECT_FALSE(copy.HasColumnMajorSource());
      std::fill(out.begin(), out.end(), 0xEE);
      filled.GetColumnMajor(out.data());
      EXPECT_EQ(out, data);
      SDIFMatrix owned;
      // Unlike SetColumnMajorSource, this copies the data at once, so the matrix does not depend
      // on the caller's memory afterwards.
      owned.InitColumnMajor(ktest::Sig("1ABC"), s.rows, s.cols, t.type, data.data());
      EXPECT_FALSE(owned.HasColumnMajorSource());

      // The elements, read as such, come from the data; then the store holds them.
      for (int r = 0; r < s.rows; ++r)
        for (int c = 0; c < s.cols; c += std::max(1, s.cols / 7))
          EXPECT_EQ(bound.GetDouble(r, c), filled.GetDouble(r, c)) << r << ", " << c;
      // The first single-element read moves the data into the matrix's own store and ends the
      // reference. Empty shapes have no element to read, so theirs is still there.
      EXPECT_EQ(bound.HasColumnMajorSource(), s.rows == 0 || s.cols == 0);
      std::fill(data.begin(), data.end(), 0);  // the caller's data change or go away
      for (int r = 0; r < s.rows; ++r)
        for (int c = 0; c < s.cols; c += std::max(1, s.cols / 7)) {
          EXPECT_EQ(bound.GetDouble(r, c), filled.GetDouble(r, c));
          EXPECT_EQ(copy.GetDouble(r, c), filled.GetDouble(r, c));
          EXPECT_EQ(owned.GetDouble(r, c), filled.GetDouble(r, c));
        }
    }
  }
  std::remove(pathA.c_str());
  std::remove(pathB.c_str());
}

// Caller data that cannot be described are refused, the matrix unchanged;
// re-initialising a matrix ends its reference to them.
TEST(SDIFMatrix, ColumnMajorSourcesRefusedAndEnded) {
  SDIFMatrix m("1ABC", 1, 2, eDataInt4);
  m.Set(0, 1, 5);
  int const data[2] = {1, 2};
  // Both refusals come before any change: a data type without a store, and a null pointer where
  // two elements are announced. That is why the signature 1ABC and the 5 are still found below.
  EXPECT_THROW(m.SetColumnMajorSource(ktest::Sig("1DEF"), 1, 2, eDataInt8, data),
               SDIFMatrixDataError);
  EXPECT_THROW(m.SetColumnMajorSource(ktest::Sig("1DEF"), 1, 2, eDataInt4, nullptr),
               SDIFMatrixDataError);
  EXPECT_FALSE(m.HasColumnMajorSource());
  EXPECT_EQ(m.GetSignature(), ktest::Sig("1ABC"));
  EXPECT_EQ(m.GetInt(0, 1), 5);
  m.SetColumnMajorSource(ktest::Sig("1DEF"), 0, 4, eDataInt4, nullptr);  // nothing to refer to
  EXPECT_EQ(m.GetNbRows(), 0);
  EXPECT_EQ(m.GetNbCols(), 4);
  m.SetColumnMajorSource(ktest::Sig("1DEF"), 2, 1, eDataInt4, data);
  // The shape needs four elements while the source held two. The zeros checked below show that
  // Init neither reads nor keeps the old source.
  m.Init(ktest::Sig("1GHI"), 2, 2, eDataInt4);
  EXPECT_FALSE(m.HasColumnMajorSource());
  for (int r = 0; r < 2; ++r)
    for (int c = 0; c < 2; ++c) EXPECT_EQ(m.GetInt(r, c), 0);
  // One negative count makes both dimensions zero, so the 3 columns are not kept either.
  m.SetColumnMajorSource(ktest::Sig("1DEF"), -1, 3, eDataInt4, data);
  EXPECT_EQ(m.GetNbRows(), 0);
  EXPECT_EQ(m.GetNbCols(), 0);
}

// A matrix re-initialised, assigned or read again with other data types and
// shapes holds exactly what it was given each time, the memory of earlier
// stores serving again.
TEST(SDIFMatrix, StoresServeAgainAcrossTypesAndShapes) {
  SDIFMatrix m("1ABC", 3, 4, eDataFloat8);
  m.Set(2, 3, 1.25);
  // Changing to float sets the double store aside. The 1.25 left in it must not reappear when the
  // same shape and type return below.
  m.Init(ktest::Sig("1ABC"), 2, 2, eDataFloat4);
  EXPECT_EQ(m.GetType(), eDataFloat4);
  m.Set(1, 1, 2.5);
  m.Init(ktest::Sig("1ABC"), 3, 4, eDataFloat8);  // the double store again, zeroed
  EXPECT_EQ(m.GetType(), eDataFloat8);
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 4; ++c) EXPECT_EQ(m.GetDouble(r, c), 0.0);
  m.Init(ktest::Sig("1ABC"), 1, 1, eDataFloat4);
  EXPECT_EQ(m.GetDouble(0, 0), 0.0);

  SDIFMatrix text("1DEF", 1, 3, eDataText);
  text.Set(0, 0, 'x');
  SDIFMatrix ints("1GHI", 2, 1, eDataInt2);
  ints.Set(1, 0, 300);
  // The first round may have to create the text and short stores; the later rounds come back to
  // stores that still hold older values.
  for (int round = 0; round < 3; ++round) {
    m = text;
    EXPECT_EQ(m.GetType(), eDataText);
    EXPECT_EQ(m.GetNbCols(), 3);
    EXPECT_EQ(m.GetInt(0, 0), 'x');
    EXPECT_EQ(m.GetInt(0, 2), 0);
    m = ints;
    EXPECT_EQ(m.GetType(), eDataInt2);
    EXPECT_EQ(m.GetNbRows(), 2);
    EXPECT_EQ(m.GetInt(1, 0), 300);
    EXPECT_EQ(m.GetSignature(), ktest::Sig("1GHI"));
  }

  // Read into the same matrix, matrix after matrix of changing kinds.
  std::string const path = ktest::TempPath("matrix_again.sdif");
  SDIFMatrix a("1ABC", 2, 3, eDataFloat4), b("1DEF", 1, 1, eDataInt1), c("1GHI", 4, 2, eDataFloat4);
  a.Set(1, 2, 6.5);
  b.Set(0, 0, 65);
  c.Set(3, 1, -1.0);
  WriteFrameOf(path, {a, b, c});
  SdifFileT* f = ktest::OpenTestFile(path);
  ASSERT_NE(f, nullptr);
  SdifFReadFrameHeader(f);
  SDIFMatrix r(eDataFloat4);
  // The types run float, 1-byte integer, float, so the third read returns to the type of the first
  // with another shape, 4 x 2 after 2 x 3.
  for (SDIFMatrix const* want : {&a, &b, &c}) {
    EXPECT_GT(r.Read(f), 0);
    EXPECT_EQ(r.GetType(), want->GetType());
    EXPECT_EQ(r.GetNbRows(), want->GetNbRows());
    EXPECT_EQ(r.GetNbCols(), want->GetNbCols());
    for (int i = 0; i < want->GetNbRows(); ++i)
      for (int j = 0; j < want->GetNbCols(); ++j)
        EXPECT_EQ(r.GetDouble(i, j), want->GetDouble(i, j));
  }
  SdifFClose(f);
  std::remove(path.c_str());
}

namespace {

// Gives memory for every matrix asked for (or none), and records the asks.
class RecordingTarget : public SDIFColumnMajorTarget {
public:
  explicit RecordingTarget(bool gives) : mGives(gives) {}
  // The return value decides where the elements go: memory of rows * cols elements receives them
  // column by column, and null sends them to the matrix's own store. The type is recorded before
  // the decision, so refused requests count as well.
  void* Allocate(SdifSignature, SdifDataTypeE type, int rows, int cols) override {
    asked.push_back(type);
    if (!mGives) return nullptr;
    memory.emplace_back(static_cast<size_t>(rows) * cols * SdifSizeofDataType(type), 0xEE);
    return memory.back().data();
  }
  std::vector<SdifDataTypeE> asked;
  // A list never moves its elements as it grows, so the addresses handed out stay valid as long as
  // the target lives.
  std::list<std::vector<unsigned char>> memory;

private:
  bool mGives;
};

}  // namespace

// Read with a target, a numeric matrix that the selection keeps whole lands
// column-major in the target's memory and reads as from the store; text,
// empty matrices, selected rows and refused memory go to the store as
// before; the byte counts are the same either way.
TEST(SDIFMatrix, ReadIntoColumnMajorTargetMemory) {
  std::string const path = ktest::TempPath("matrix_target.sdif");
  std::vector<SDIFMatrix> written;
  for (ColumnMajorCase const& t : kColumnMajorTypes)
    written.push_back(FilledByColumns(t.type, 3, 5, ColumnMajorData(t.type, 3, 5)));
  written.push_back(SDIFMatrix("1ABC", 0, 3, eDataFloat8));
  for (SDIFMatrix const& w : written) {
    WriteFrameOf(path, {w});
    for (std::string const selection : {"", "::_2"}) {
      for (bool gives : {true, false}) {
        SCOPED_TRACE(std::to_string(w.GetType()) + " " + std::to_string(w.GetNbRows()) + " rows " +
                     selection + (gives ? " memory given" : " memory refused"));
        SdifFileT* f = ktest::OpenTestFile(path + selection);
        ASSERT_NE(f, nullptr);
        SdifFReadFrameHeader(f);
        // Declared before the matrix and therefore destroyed after it, so the matrix never refers
        // to memory that is gone.
        RecordingTarget target(gives);
        SDIFMatrix m(eDataFloat4);
        // The returned size is that of the whole matrix in the file, whether rows were left out or
        // memory was refused.
        EXPECT_EQ(m.Read(f, nullptr, &target), w.GetSize());
        bool const whole = selection.empty();
        bool const numeric = w.GetType() != eDataText && w.GetNbRows() > 0;
        // A refused request is still a single request: after null the matrix does not ask again.
        EXPECT_EQ(target.asked.size(), whole && numeric ? 1u : 0u);
        EXPECT_EQ(m.HasColumnMajorSource(), whole && numeric && gives);
        if (m.HasColumnMajorSource()) {
          // Equal addresses show that the matrix refers to the target's memory itself and not to a
          // copy.
          ASSERT_EQ(m.GetColumnMajorSource(), target.memory.back().data());
          EXPECT_EQ(target.memory.back(), ColumnMajorData(w.GetType(), 3, 5));
        }
        // Selecting row 2 leaves one row of a three-row matrix and none of an empty one.
        ASSERT_EQ(m.GetNbRows(), whole ? w.GetNbRows() : std::min(1, w.GetNbRows()));
        ASSERT_EQ(m.GetNbCols(), w.GetNbCols());
        // With the selection, row 0 of the result is row 1 of what was written.
        for (int r = 0; r < m.GetNbRows(); ++r)
          for (int c = 0; c < m.GetNbCols(); ++c) EXPECT_EQ(m.GetDouble(r, c), w.GetDouble(whole ? r : 1, c));
        size_t bytes = 0;
        EXPECT_EQ(SdifFGetSignature(f, &bytes), eErrEof);  // the matrix and its padding consumed
        SdifFClose(f);
      }
    }
  }
  std::remove(path.c_str());
}
