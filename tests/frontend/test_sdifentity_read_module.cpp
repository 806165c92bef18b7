// Files written by the module read back through the entity: header tables,
// types and every frame layout the module produces.
#include "mex_test_support.h"

#include "kestrin.h"

using namespace mextest;

namespace {

// What one "write" element is expected to read back as.
struct Expected {
  // Frame signature as four characters; the read loop turns it into a numeric signature before
  // comparing.
  std::string sig;
  unsigned int stream;
  double time;
  struct M {
    // Matrix signature without the "MD_" prefix that the written struct field carries: field
    // "MD_1ABC" is expected back as "1ABC".
    std::string sig;
    SdifDataTypeE type;
    int rows, cols;
    // With 2 rows and 3 columns, element (1, 2) sits at 1 + 2 * 2 = 5, the last of six values. A
    // matrix with no rows or no columns leaves this empty.
    std::vector<double> columnOrder;  // element (r, c) at r + c * rows
  };
  // In the order of the fields of the written struct, since the read loop pairs them by index;
  // empty for a frame without matrices.
  std::vector<M> matrices;
};

class ModuleFiles : public MexTest {};

TEST_F(ModuleFiles, ReadBackThroughTheEntity) {
  std::string const path =
      tempPath(std::string("read_") + ::testing::UnitTest::GetInstance()->current_test_info()->name() +
               ".sdif");
  // Cells are filled column by column, so the first column holds the names and the second the
  // values: row 0 is creator/me, row 1 is date/today. The checks on the name-value table below
  // rely on this layout.
  V const header = st(
      {{"NVT", cell(2, 2, {str("creator"), str("date"), str("me"), str("today")})},
       {"TYP", st({{"MTD", structArray({"msig", "cname"}, {{codes("1ABC"), cell(1, 2, {str("a"), str("b")})}})},
                   {"FTD", structArray({"fsig", "msig", "mname"},
                                       {{codes("1FRA"), codes("1ABC"), cell(1, 1, {str("first")})}})}})}});
  uint64_t const h = open(path, header, true);
  ASSERT_NE(h, 0u);

  std::vector<double> const v = {1, 3, -2, 4, 7, -9};
  // Unsigned counterpart of v, without negative numbers. In the 8-bit case 254 would come back as
  // -2 if the type were taken for signed.
  std::vector<double> const u = {1, 3, 254, 4, 7, 9};
  struct Class {
    V value;
    SdifDataTypeE type;
    std::vector<double> values;
  };
  // One entry for each numeric class, paired with the SDIF data type it must be stored as. Only
  // the floating-point entries hold a fraction; 1.5 is exact in single precision too, so the exact
  // comparison below holds for both.
  std::vector<Class> const classes = {
      {numeric<double>(mxDOUBLE_CLASS, {2, 3}, {1.5, 3, -2, 4, 7, -9}), eDataFloat8, {1.5, 3, -2, 4, 7, -9}},
      {numeric<float>(mxSINGLE_CLASS, {2, 3}, {1.5f, 3, -2, 4, 7, -9}), eDataFloat4, {1.5, 3, -2, 4, 7, -9}},
      {numeric<int8_t>(mxINT8_CLASS, {2, 3}, {1, 3, -2, 4, 7, -9}), eDataInt1, v},
      {numeric<int16_t>(mxINT16_CLASS, {2, 3}, {1, 3, -2, 4, 7, -9}), eDataInt2, v},
      {numeric<int32_t>(mxINT32_CLASS, {2, 3}, {1, 3, -2, 4, 7, -9}), eDataInt4, v},
      {numeric<uint8_t>(mxUINT8_CLASS, {2, 3}, {1, 3, 254, 4, 7, 9}), eDataUInt1, u},
      {numeric<uint16_t>(mxUINT16_CLASS, {2, 3}, {1, 3, 254, 4, 7, 9}), eDataUInt2, u},
      {numeric<uint32_t>(mxUINT32_CLASS, {2, 3}, {1, 3, 254, 4, 7, 9}), eDataUInt4, u},
  };
  std::vector<std::vector<V>> elements;
  std::vector<Expected> expected;
  // Steps of 0.5 are exact in binary, so times can be compared with equality. The eight classes
  // take 0 to 3.5, which keeps the later frames at 9, 10 and 11 in ascending order.
  double time = 0;
  for (Class const& c : classes) {
    elements.push_back({codes("1FRA"), num(1), num(time), st({{"MD_1ABC", c.value}})});
    expected.push_back({"1FRA", 1, time, {{"1ABC", c.type, 2, 3, c.values}}});
    time += 0.5;
  }
  // Text, shapes the module gives, signatures and matrices
  // no type declares, frames without matrices.
  elements.push_back({codes("1XYZ"), num(4294967295.0), num(9),
                      st({{"MD_1TXT", str("acbd")},
                          {"MD_1QQQ", numeric<double>(mxDOUBLE_CLASS, {2, 4}, {1, 2, 3, 4, 5, 6, 7, 8})},
                          {"MD_1EMP", empty()},
                          {"MD_1ABC", numeric<double>(mxDOUBLE_CLASS, {0, 5}, {})}})});
  // The stream number is the largest 32-bit unsigned value, which a signed conversion would spoil.
  // Text reads back as one column with a character per row, the untyped empty value as 0 x 0
  // doubles, and a 0 x 5 matrix keeps its column count.
  expected.push_back({"1XYZ", 0xFFFFFFFFu, 9,
                      {{"1TXT", eDataText, 4, 1, {'a', 'c', 'b', 'd'}},
                       {"1QQQ", eDataFloat8, 2, 4, {1, 2, 3, 4, 5, 6, 7, 8}},
                       {"1EMP", eDataFloat8, 0, 0, {}},
                       {"1ABC", eDataFloat8, 0, 5, {}}}});
  elements.push_back({str("A1BC"), num(2), num(10), empty()});
  expected.push_back({"A1BC", 2, 10, {}});
  // The header declares 1ABC with two columns, yet text under that signature is still expected as
  // a single column of three rows.
  elements.push_back({codes("1FRA"), num(3), num(11), st({{"MD_1ABC", str("xyz")}})});
  expected.push_back({"1FRA", 3, 11, {{"1ABC", eDataText, 3, 1, {'x', 'y', 'z'}}}});

  Result const r = write(h, structArray({"fsig", "stream", "time", "data"}, elements));
  ASSERT_TRUE(r.ok()) << r.error;
  // The module returns the number of elements written, here 8 + 3 = 11.
  ASSERT_EQ(r.scalar(), static_cast<double>(elements.size()));
  ASSERT_EQ(close(h), 1.0);

  Kestrin::KestrinInit("");
  Kestrin::SDIFEntity in;
  ASSERT_TRUE(in.OpenRead(path.c_str()));
  // Counts are asserted before anything is fetched by index, so a missing table or type ends the
  // test instead of being accessed.
  ASSERT_EQ(in.GetNbNVT(), 1);
  EXPECT_EQ(in.GetNVT(0)->GetValue("creator"), "me");
  EXPECT_EQ(in.GetNVT(0)->GetValue("date"), "today");
  std::vector<Kestrin::MatrixType> mtypes;
  in.GetTypes(mtypes);
  ASSERT_EQ(mtypes.size(), 1u);
  EXPECT_EQ(mtypes[0].GetColumnNames(), (std::vector<std::string>{"a", "b"}));
  std::vector<Kestrin::FrameType> ftypes;
  in.GetTypes(ftypes);
  ASSERT_EQ(ftypes.size(), 1u);
  EXPECT_EQ(ftypes[0].GetMatrixName(0), "first");

  // One frame object serves every read, so each read must replace the previous content: after the
  // four matrices of 1XYZ, the A1BC frame must report none.
  Kestrin::SDIFFrame f;
  for (Expected const& want : expected) {
    SCOPED_TRACE(want.sig + " at " + std::to_string(want.time));
    ASSERT_FALSE(in.IsEof());
    in.ReadNextFrame(f);
    EXPECT_EQ(f.GetSignature(), SdifStringToSignature(want.sig.c_str()));
    EXPECT_EQ(f.GetStreamID(), want.stream);
    EXPECT_EQ(f.GetTime(), want.time);
    ASSERT_EQ(f.GetNbMatrix(), want.matrices.size());
    for (size_t i = 0; i < want.matrices.size(); ++i) {
      Expected::M const& w = want.matrices[i];
      Kestrin::SDIFMatrix const& m = f.GetMatrix(static_cast<unsigned int>(i));
      EXPECT_EQ(m.GetStringSignature(), w.sig);
      EXPECT_EQ(m.GetType(), w.type);
      ASSERT_EQ(m.GetNbRows(), w.rows);
      ASSERT_EQ(m.GetNbCols(), w.cols);
      // Runs zero times for the 0 x 0 and 0 x 5 matrices, so their empty value lists are never
      // indexed.
      for (int row = 0; row < w.rows; ++row)
        for (int col = 0; col < w.cols; ++col)
          EXPECT_EQ(m.GetDouble(row, col), w.columnOrder[static_cast<size_t>(row + col * w.rows)])
              << w.sig << " " << row << "," << col;
    }
  }
  // Catches surplus frames, which the loop alone would not notice.
  EXPECT_TRUE(in.IsEof());
}

}  // namespace
