/*
 * Tests the typed element store beneath a matrix: shape, conversion, range checks, printing,
 * cloning and file transfer. Values go in and come out in the caller's number type and are
 * converted one by one to and from the element type, so one set of expected doubles serves for
 * several stores. The store reads and writes elements and padding only. Frame and matrix headers
 * have to be handled before it, and when reading, the store has to be shaped to the selected rows
 * and columns first.
 */
#include <cmath>
#include <functional>
#include <limits>
#include <memory>

#include "test_kestrin_support.h"

using namespace Kestrin;

namespace {

// Lists the elements row by row. A double holds each value of the element types used here exactly,
// so the lists can be compared for equality.
template <class T>
std::vector<double> Contents(SDIFMatrixData<T> const& s) {
  std::vector<double> out;
  for (int r = 0; r < s.GetNbRows(); ++r)
    for (int c = 0; c < s.GetNbCols(); ++c) out.push_back(s.GetDouble(r, c));
  return out;
}

template <class T>
void Fill(SDIFMatrixData<T>& s, std::vector<double> const& values) {
  size_t i = 0;
  // Values are taken in row order, and at() throws if the list is shorter than the store.
  for (int r = 0; r < s.GetNbRows(); ++r)
    for (int c = 0; c < s.GetNbCols(); ++c) s.Set(r, c, values.at(i++));
}

struct ResizeCase {
  int rows, cols;
  std::vector<double> data;
  int newRows, newCols;
  std::vector<double> expected;
};

template <class T>
void CheckResize(ResizeCase const& c) {
  SDIFMatrixData<T> s(c.rows, c.cols);
  Fill(s, c.data);
  s.Resize(c.newRows, c.newCols);
  EXPECT_EQ(s.GetNbRows(), c.newRows);
  EXPECT_EQ(s.GetNbCols(), c.newCols);
  EXPECT_EQ(Contents(s), c.expected)
      << c.rows << "x" << c.cols << " -> " << c.newRows << "x" << c.newCols;
}

}  // namespace

TEST(SDIFMatrixData, NewStoreHoldsZerosAndNegativeCountsGiveEmpty) {
  SDIFMatrixData<double> s(2, 3);
  EXPECT_EQ(Contents(s), std::vector<double>(6, 0.0));
  // One negative count is enough to make both dimensions zero, so the valid 3 is not kept.
  for (auto shape : {std::pair{-1, 3}, std::pair{3, -1}}) {
    SDIFMatrixData<int> e(shape.first, shape.second);
    EXPECT_EQ(e.GetNbRows(), 0);
    EXPECT_EQ(e.GetNbCols(), 0);
  }
}

TEST(SDIFMatrixData, ResizeKeepsTheOverlappingBlock) {
  // Elements stay at their row and column, not at their position in memory. Going from 2 x 3 to 3
  // x 2, the rows 1 2 3 and 4 5 6 become 1 2 and 4 5, and the new third row is zero.
  ResizeCase const cases[] = {
      {2, 3, {1, 2, 3, 4, 5, 6}, 3, 2, {1, 2, 4, 5, 0, 0}},
      {2, 2, {1, 2, 3, 4}, 2, 3, {1, 2, 0, 3, 4, 0}},
      {2, 2, {1, 2, 3, 4}, 2, 2, {1, 2, 3, 4}},
      {2, 2, {1, 2, 3, 4}, 0, 0, {}},
      {3, 3, {1, 2, 3, 4, 5, 6, 7, 8, 9}, 2, 2, {1, 2, 4, 5}},
      {2, 2, {1, 2, 3, 4}, 3, 3, {1, 2, 0, 3, 4, 0, 0, 0, 0}},
      {3, 2, {1, 2, 3, 4, 5, 6}, 1, 4, {1, 2, 0, 0}},
      {1, 4, {1, 2, 3, 4}, 3, 1, {1, 0, 0}},
      {0, 0, {}, 2, 2, {0, 0, 0, 0}},
      {2, 3, {1, 2, 3, 4, 5, 6}, 2, 0, {}},
  };
  for (ResizeCase const& c : cases) {
    // Each case runs with an 8-byte and a 1-byte element, so a mix-up of element and byte counts
    // would show in one of them.
    CheckResize<double>(c);
    CheckResize<char>(c);
  }
}

TEST(SDIFMatrixData, ConvertsValueByValue) {
  SDIFMatrixData<unsigned char> uc(1, 2);
  uc.Set(0, 0, 300);
  EXPECT_EQ(uc.GetInt(0, 0), 44);
  double const col[] = {3.7};
  uc.SetCol(col, 1);
  EXPECT_EQ(uc.GetInt(0, 1), 3);

  SDIFMatrixData<char> ch(1, 2);
  ch.Set(0, 0, 300);
  EXPECT_EQ(ch.GetInt(0, 0), 44);
  // The byte 0xFF is -1 in a signed char store, and each getter converts from that: GetUChar gives
  // 255 again, and an unsigned short gets 65536 - 1 = 65535.
  ch.Set(0, 1, static_cast<unsigned char>(0xFF));
  EXPECT_EQ(ch.GetInt(0, 1), -1);
  EXPECT_EQ(ch.GetFloat(0, 1), -1.0f);
  EXPECT_EQ(ch.GetDouble(0, 1), -1.0);
  EXPECT_EQ(ch.GetUChar(0, 1), 255);
  unsigned short wide[2];
  ch.GetRow(wide, 0);
  EXPECT_EQ(wide[1], 65535);

  SDIFMatrixData<int> in(1, 3);
  // Conversion cuts towards zero and does not round: -2.9 gives -2, not -3, and 2.9 gives 2.
  in.Set(0, 0, -2.9);
  in.Set(0, 1, 2.9);
  in.Set(0, 2, 2.5f);
  EXPECT_EQ(in.GetInt(0, 0), -2);
  EXPECT_EQ(in.GetInt(0, 1), 2);
  EXPECT_EQ(in.GetInt(0, 2), 2);

  SDIFMatrixData<unsigned int> ui(1, 2);
  // A negative int wraps modulo 2^32, giving 4294967295. The next value, 3000000000, is above the
  // int range, so a conversion by way of int would spoil it.
  ui.Set(0, 0, -1);
  ui.Set(0, 1, 3000000000.0);
  EXPECT_EQ(ui.GetDouble(0, 0), 4294967295.0);
  EXPECT_EQ(ui.GetDouble(0, 1), 3000000000.0);

  SDIFMatrixData<short> sh(1, 2);
  sh.Set(0, 0, 258);
  sh.Set(0, 1, 70000.9);
  // Only the low byte of the short is left: 258 - 256 = 2.
  EXPECT_EQ(sh.GetUChar(0, 0), 2);
  EXPECT_EQ(sh.GetInt(0, 1), 4464);  // 70000 truncated, low 16 bits

  SDIFMatrixData<float> fl(1, 1);
  fl.Set(0, 0, 0.1);
  // The store keeps the float nearest to 0.1, so the expected value is that float widened to
  // double and not 0.1 itself.
  EXPECT_EQ(fl.GetDouble(0, 0), static_cast<double>(0.1f));

  // Out-of-range and NaN floating values are defined, not undefined.
  SDIFMatrixData<int> odd(1, 2);
  odd.Set(0, 0, std::numeric_limits<double>::quiet_NaN());
  odd.Set(0, 1, 1e300);
  // NaN is pinned to 0. For 1e300 the test asks only that the call returns, not which value
  // results.
  EXPECT_EQ(odd.GetInt(0, 0), 0);
}

TEST(SDIFMatrixData, RowsAndColumnsInEveryCallerType) {
  SDIFMatrixData<short> s(2, 3);
  // The argument serves only to carry its type, which decltype turns into the element type of the
  // buffers.
  auto roundTrip = [&](auto tag) {
    using U = decltype(tag);
    U const row[3] = {U(1), U(2), U(3)};
    U const col[2] = {U(7), U(8)};
    // The store is shared by all the calls, so values from the previous type are cleared first.
    s.Clear();
    s.SetRow(row, 1);
    // Row 1 and column 2 cross at (1, 2). The column is written last, so its 8 replaces the row's
    // 3, and the row read back ends in 8.
    s.SetCol(col, 2);
    U gotRow[3], gotCol[2];
    s.GetRow(gotRow, 1);
    s.GetCol(gotCol, 2);
    EXPECT_EQ(Contents(s), (std::vector<double>{0, 0, 7, 1, 2, 8}));
    EXPECT_EQ(gotRow[0], U(1));
    EXPECT_EQ(gotRow[2], U(8));
    EXPECT_EQ(gotCol[0], U(7));
    EXPECT_EQ(gotCol[1], U(8));
  };
  roundTrip(double());
  roundTrip(float());
  roundTrip(int());
  roundTrip(short());
  roundTrip(char());
  roundTrip(static_cast<unsigned int>(0));
  roundTrip(static_cast<unsigned short>(0));
  roundTrip(static_cast<unsigned char>(0));
}

TEST(SDIFMatrixData, OutOfRangeAccessRaisesAndChangesNothing) {
  SDIFMatrixData<double> s(2, 3);
  Fill(s, {1, 2, 3, 4, 5, 6});
  // Longer than any row or column of the store, and filled with a value the store does not
  // contain, so that a getter writing before its range check can be noticed.
  double buffer[8] = {9, 9, 9, 9, 9, 9, 9, 9};
  struct Case {
    std::function<void()> call;
    char const* message;
  };
  // The texts are compared character by character, so a change of wording in the library has to be
  // repeated here.
  char const* const setCol = "Error in  SDIFMatrixData::SetCol!!! requested column is out of range !!!";
  char const* const setRow = "Error in  SDIFMatrixData::SetRow!!! requested row is out of range !!!";
  char const* const set = "Error in  SDIFMatrixData::Set!!! requested pos is out of range !!!";
  char const* const getCol = "Error in  SDIFMatrixData::GetCol!!! requested column is out of range !!!";
  char const* const getRow = "Error in  SDIFMatrixData::GetRow!!! requested row is out of range !!!";
  char const* const get = "Error in  SDIFMatrixData::Get!!! requested position is out of range !!!";
  Case const cases[] = {
      {[&] { s.SetCol(buffer, 3); }, setCol},
      {[&] { s.SetCol(buffer, -1); }, setCol},
      {[&] { s.SetRow(buffer, 2); }, setRow},
      {[&] { s.Set(0, -1, 1.0); }, set},
      {[&] { s.Set(2, 0, 1); }, set},
      {[&] { s.Set(0, 3, 1.0f); }, set},
      {[&] { s.Set(-1, 0, static_cast<unsigned char>(1)); }, set},
      {[&] { s.GetCol(buffer, 3); }, getCol},
      {[&] { s.GetRow(buffer, 2); }, getRow},
      {[&] { s.GetDouble(2, 0); }, get},
      {[&] { s.GetFloat(0, 3); }, get},
      {[&] { s.GetInt(-1, 0); }, get},
      {[&] { s.GetUChar(0, -1); }, get},
  };
  for (Case const& c : cases) {
    try {
      // Both ends are tried, the first index past the end and -1, and zero counts as valid. A
      // setter has to check before writing, as the contents are compared after all calls.
      c.call();
      ADD_FAILURE() << "no exception for: " << c.message;
    } catch (SDIFArrayPosition const& e) {
      EXPECT_STREQ(e.what(), c.message);
      EXPECT_EQ(e.GetErrorNumber(), eErrArrayPosition);
      EXPECT_EQ(e.GetLevel(), eLevelError);
      EXPECT_EQ(e.GetFile(), nullptr);
      EXPECT_EQ(e.GetSourceFile(), "kestrin/sdifmatrixdata");
    }
  }
  EXPECT_EQ(Contents(s), (std::vector<double>{1, 2, 3, 4, 5, 6}));
  EXPECT_EQ(buffer[0], 9.0);
}

TEST(SDIFMatrixData, PrintShowsEachMemberItsWay) {
  struct Case {
    // Held through the interface so that stores of different element types share one table and
    // print is reached by a virtual call.
    std::unique_ptr<SDIFMatrixDataInterface> store;
    std::vector<double> values;
    char const* expected;
  };
  // The table is not const because the loop fills the stores. Both char types print as characters,
  // the others as numbers, with a space after each element and a line end after each row; two rows
  // without columns therefore give two empty lines.
  Case cases[] = {
      {std::make_unique<SDIFMatrixData<char>>(1, 2), {0x41, 0x42}, "A B \n"},
      {std::make_unique<SDIFMatrixData<unsigned char>>(1, 1), {0x43}, "C \n"},
      {std::make_unique<SDIFMatrixData<short>>(2, 2), {1, -2, 3, 4}, "1 -2 \n3 4 \n"},
      {std::make_unique<SDIFMatrixData<double>>(1, 2), {0.5, 2}, "0.5 2 \n"},
      {std::make_unique<SDIFMatrixData<float>>(0, 3), {}, ""},
      {std::make_unique<SDIFMatrixData<int>>(2, 0), {}, "\n\n"},
  };
  for (Case& c : cases) {
    size_t i = 0;
    for (int r = 0; r < c.store->GetNbRows(); ++r)
      for (int col = 0; col < c.store->GetNbCols(); ++col) c.store->Set(r, col, c.values[i++]);
    // Capturing has to start before print and ends when the text is fetched, so later output goes
    // to the console again.
    testing::internal::CaptureStdout();
    c.store->print();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), c.expected);
  }
}

TEST(SDIFMatrixData, CloneIsAnIndependentCopyOfTheSameMember) {
  SDIFMatrixData<unsigned short> s(2, 2);
  Fill(s, {1, 2, 3, 4});
  // The caller owns what clone returns, so it is put into a unique_ptr at once.
  std::unique_ptr<SDIFMatrixDataInterface> copy(s.clone());
  auto* typed = dynamic_cast<SDIFMatrixData<unsigned short>*>(copy.get());
  ASSERT_NE(typed, nullptr);
  // Both sides are changed after cloning, the copy by a value and the original by a resize, so
  // shared memory would show in either comparison.
  copy->Set(0, 0, 9);
  s.Resize(1, 1);
  EXPECT_EQ(Contents(*typed), (std::vector<double>{9, 2, 3, 4}));
  EXPECT_EQ(Contents(s), (std::vector<double>{1}));
}

namespace {

// Writes one frame of a single 1ABC matrix through the store.
template <class T>
int WriteOneMatrix(std::string const& path, SdifDataTypeE type, SDIFMatrixData<T>& s) {
  SdifFileT* f = ktest::CreateTestFile(path);
  // EXPECT is used because ASSERT returns without a value and does not compile in a function that
  // returns int.
  EXPECT_NE(f, nullptr);
  size_t const matrix = SdifSizeOfMatrix(type, s.GetNbRows(), s.GetNbCols());
  SdifFSetCurrFrameHeader(f, ktest::Sig("1FRM"), 16 + matrix, 1, 0, 0.0);
  SdifFWriteFrameHeader(f);
  // The shape and type must be set and the header written before the store's data, since a reader
  // takes both from there.
  SdifFSetCurrMatrixHeader(f, ktest::Sig("1ABC"), type, s.GetNbRows(), s.GetNbCols());
  SdifFWriteMatrixHeader(f);
  int const bytes = s.write(f);
  SdifFClose(f);
  return bytes;
}

// Opens the file (name may carry a selection), reads up to the matrix
// header and lets the store read; returns the bytes and the store.
template <class T>
int ReadOneMatrix(std::string const& name, std::unique_ptr<SDIFMatrixData<T>>& out) {
  SdifFileT* f = ktest::OpenTestFile(name);
  EXPECT_NE(f, nullptr);
  SdifFReadFrameHeader(f);
  SdifFReadMatrixHeader(f);
  // The selected counts are known once the matrix header has been read. The store gets that shape
  // beforehand because read fills an existing store.
  out = std::make_unique<SDIFMatrixData<T>>(SdifFNumRowsSelected(f), SdifFNumColumnsSelected(f));
  int const bytes = out->read(f);
  size_t n = 0;
  EXPECT_EQ(SdifFGetSignature(f, &n), eErrEof);  // the whole matrix was consumed
  SdifFClose(f);
  return bytes;
}

}  // namespace

TEST(SDIFMatrixData, WritesBulkWithPaddingAndReadsWholeOrSelected) {
  std::string const path = ktest::TempPath("data_rw.sdif");
  SDIFMatrixData<short> s(3, 3);
  Fill(s, {1, 2, 3, 4, 5, 6, 7, 8, 9});
  // Nine shorts take 18 bytes, and 6 bytes of padding bring them to 24. The matrix header is not
  // part of the count, as the store does not write it.
  EXPECT_EQ(WriteOneMatrix(path, eDataInt2, s), 18 + 6);
  std::vector<unsigned char> const bytes = ktest::FileBytes(path);
  ASSERT_GE(bytes.size(), 24u);
  // Last element big-endian, then six zero bytes of padding.
  EXPECT_EQ(std::vector<unsigned char>(bytes.end() - 8, bytes.end()),
            (std::vector<unsigned char>{0, 9, 0, 0, 0, 0, 0, 0}));

  std::unique_ptr<SDIFMatrixData<short>> whole;
  EXPECT_EQ(ReadOneMatrix(path, whole), 24);
  EXPECT_EQ(Contents(*whole), (std::vector<double>{1, 2, 3, 4, 5, 6, 7, 8, 9}));

  // Deselected rows are skipped but counted.
  std::unique_ptr<SDIFMatrixData<short>> part;
  // The selection names rows 1 and 3 and columns 2 to 3, counted from 1. Of the rows 1 2 3, 4 5 6
  // and 7 8 9 this leaves 2 3 and 8 9.
  EXPECT_EQ(ReadOneMatrix(path + "::_1,3.2-3", part), 24);
  EXPECT_EQ(part->GetNbRows(), 2);
  EXPECT_EQ(part->GetNbCols(), 2);
  EXPECT_EQ(Contents(*part), (std::vector<double>{2, 3, 8, 9}));
}

TEST(SDIFMatrixData, EmptyStoreWritesAndReadsNothing) {
  std::string const path = ktest::TempPath("data_empty.sdif");
  SDIFMatrixData<float> s(0, 0);
  // No elements need no padding either, so the matrix consists of its header alone. Reading it
  // back returns 0 and still ends exactly at the end of the file.
  EXPECT_EQ(WriteOneMatrix(path, eDataFloat4, s), 0);
  std::unique_ptr<SDIFMatrixData<float>> back;
  EXPECT_EQ(ReadOneMatrix(path, back), 0);
  EXPECT_EQ(back->GetNbRows(), 0);
}
