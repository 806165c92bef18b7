#include <set>

#include "test_kestrin_support.h"

using namespace Kestrin;

namespace {

std::set<unsigned int> const kOnlyDEF{ktest::Sig("1DEF")};

// Writes a frame 1FRM holding the given matrices.
void WriteFrameOf(std::string const& path, std::vector<SDIFMatrix> matrices) {
  SdifFileT* f = ktest::CreateTestFile(path);
  ASSERT_NE(f, nullptr);
  size_t size = 16;
  for (SDIFMatrix& m : matrices) size += m.GetSize();
  SdifFSetCurrFrameHeader(f, ktest::Sig("1FRM"), size, matrices.size(), 1, 0.5);
  SdifFWriteFrameHeader(f);
  for (SDIFMatrix& m : matrices) m.Write(f);
  SdifFClose(f);
}

}  // namespace

TEST(SDIFMatrix, ConstructionPicksTheStoreOfTheDataType) {
  SDIFMatrix m(eDataFloat8);
  EXPECT_EQ(m.GetNbRows(), 1);
  EXPECT_EQ(m.GetNbCols(), 1);
  EXPECT_EQ(m.GetDouble(0, 0), 0.0);
  EXPECT_EQ(m.GetSignature(), 0u);
  EXPECT_EQ(m.GetType(), eDataFloat8);

  // The store's element type shows in how a value is kept.
  struct Case {
    SdifDataTypeE type;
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
  m.Init(ktest::Sig("1DEF"), 3, 1, eDataInt4);
  EXPECT_EQ(m.GetSignature(), ktest::Sig("1DEF"));
  EXPECT_EQ(m.GetNbRows(), 3);
  EXPECT_EQ(m.GetNbCols(), 1);
  for (int r = 0; r < 3; ++r) EXPECT_EQ(m.GetInt(r, 0), 0);

  m.Init("1GHI", 1, 2, eDataUInt1);
  EXPECT_EQ(m.GetType(), eDataUInt1);
  m.Set(0, 1, 300);
  EXPECT_EQ(m.GetInt(0, 1), 44);
}

TEST(SDIFMatrix, UnsupportedDataTypeLeavesNoStore) {
  for (SdifDataTypeE bad : {eDataInt8, eDataUInt8, static_cast<SdifDataTypeE>(0x0105)}) {
    EXPECT_THROW(SDIFMatrix("1ABC", 1, 1, bad), SDIFMatrixDataError);
  }
  SDIFMatrix m("1ABC", 2, 2, eDataFloat4);
  try {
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
  EXPECT_FALSE(m.Resize(2, 2));
  EXPECT_FALSE(m.Clear());
  EXPECT_EQ(m.GetNbRows(), 0);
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
  SDIFMatrix assigned(eDataInt2);
  assigned = source;
  assigned.Set(0, 1, 7.0);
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
  SdifFReadFrameHeader(f);
  SDIFMatrix m(eDataFloat4);
  EXPECT_EQ(m.Read(f, nullptr), 40);
  EXPECT_EQ(m.GetReadSize(), 40);
  EXPECT_EQ(m.GetSignature(), ktest::Sig("1ABC"));
  EXPECT_EQ(m.GetNbRows(), 2);
  EXPECT_EQ(m.GetFloat(1, 2), 3.0f);
  EXPECT_EQ(m.GetColName(1), "a");
  EXPECT_EQ(m.GetColName(3), "c");
  EXPECT_EQ(m.GetColName(4), "");
  EXPECT_EQ(m.GetColName(0), "");
  SDIFMatrix n(eDataFloat4);
  EXPECT_EQ(n.Read(f, &kOnlyDEF), 24);
  EXPECT_EQ(n.GetType(), eDataInt1);
  EXPECT_EQ(n.GetInt(0, 0), 65);
  size_t bytes = 0;
  EXPECT_EQ(SdifFGetSignature(f, &bytes), eErrEof);
  SdifFClose(f);
}

TEST(SDIFMatrix, ReadSkipsWhatTheSetOrTheFileSelectionExcludes) {
  std::string const path = ktest::TempPath("matrix_skip.sdif");
  WriteFrameOf(path, {SDIFMatrix("1ABC", 3, 3, eDataFloat8), SDIFMatrix("1DEF", 2, 1, eDataInt4)});
  for (auto selection : {std::string(), std::string("::/1DEF")}) {
    SdifFileT* f = ktest::OpenTestFile(path + selection);
    ASSERT_NE(f, nullptr);
    SdifFReadFrameHeader(f);
    SDIFMatrix skipped(eDataFloat4);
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
    EXPECT_EQ(m.GetNbRows(), 1) << c.name;  // nothing was allocated for it
    SdifFClose(f);
  }
}

TEST(SDIFMatrix, RowSelectedReadOfARefusedHeaderStaysInsideTheRowBuffer) {
  // The second 1GHI of a frame fails the header test (met twice), so the
  // file's row buffer still has the shape of the first, much smaller one.
  std::string const path = ktest::TempPath("matrix_twice.sdif");
  SDIFMatrix wide("1GHI", 2, 600, eDataFloat8);
  for (int c = 0; c < 600; ++c) wide.Set(1, c, c + 0.5);
  WriteFrameOf(path, {SDIFMatrix("1GHI", 1, 1, eDataInt1), wide});
  SdifFileT* f = ktest::OpenTestFile(path + "::_2");
  ASSERT_NE(f, nullptr);
  SdifFReadFrameHeader(f);
  SDIFMatrix first(eDataFloat4), second(eDataFloat4);
  EXPECT_EQ(first.Read(f, nullptr), 16 + 8);
  EXPECT_EQ(second.Read(f, nullptr), 16 + 2 * 600 * 8);
  ASSERT_EQ(second.GetNbRows(), 1);
  ASSERT_EQ(second.GetNbCols(), 600);
  EXPECT_EQ(second.GetDouble(0, 0), 0.5);
  EXPECT_EQ(second.GetDouble(0, 599), 599.5);
  SdifFClose(f);
}
