// Conversion of frame structures by "write": data classes, shapes, header
// fields, the field checks and their messages, and readData.
#include "mex_test_support.h"

#include <cmath>
#include <cstring>
#include <limits>

using namespace mextest;

namespace {

// Each test starts with an open output file in h, at a path named after the test itself, so the
// tests of this fixture use different file names. They close h themselves before reading the file
// back, because dataFrames works from the path and not from the handle.
class MexFrames : public MexTest {
protected:
  void SetUp() override {
    MexTest::SetUp();
    path = tempPath(std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) + ".sdif");
    h = open(path);
  }
  // Writes the frames, closes the file and returns its data frames.
  std::vector<Frame> writeAndRead(V frames, double expectedCount = 1) {
    // These checks use EXPECT because the ASSERT macros of GoogleTest return without a value and
    // do not compile in a function that returns a vector. A failed write therefore still goes on
    // to the close and the read, and callers have to check the number of frames before they index
    // the result.
    Result r = write(h, frames);
    EXPECT_TRUE(r.ok()) << r.error;
    // expectedCount is what this one "write" call reports, not the number of frames in the file.
    // DataFieldsBecomeMatricesInFieldOrder passes 0 and still gets back the four frames it wrote
    // earlier.
    EXPECT_EQ(r.scalar(), expectedCount);
    EXPECT_EQ(close(h), 1.0);
    return dataFrames(path);
  }
  // Signature, stream and time are fixed to accepted values, so a refusal or a difference in the
  // file can only come from the field name or the value under test.
  V data(std::string const& field, V value) {
    return frame(codes("1TRC"), num(0), num(0), st({{field, value}}));
  }
  std::string path;
  uint64_t h = 0;
};

std::vector<uint8_t> bytesOf(std::initializer_list<int> values) {
  std::vector<uint8_t> b;
  for (int v : values) b.push_back(static_cast<uint8_t>(v));
  return b;
}

}  // namespace

TEST_F(MexFrames, EveryClassGivesItsDataTypeAndBigEndianColumns) {
  // A 2-by-2 array [1 -2; 3 4] (column order 1 3 -2 4) of each class; the
  // file holds rows in order: 1 -2 3 4.
  struct Case {
    char const* what;
    V value;
    uint32_t type;
    std::vector<uint8_t> data;
  };
  // Arrays list their elements in column order, so {1, 3, -2, 4} has the columns 1 3 and -2 4. The
  // unsigned classes cannot hold -2 and use 254, 65534 and 4294967294, whose bytes equal those of
  // -2 in the signed class of the same width. In each row the low byte of the type equals the
  // bytes per element, such as 0x0102 for int16.
  std::vector<Case> const cases = {
      {"double", numeric<double>(mxDOUBLE_CLASS, {2, 2}, {1, 3, -2, 4}), 0x0008,
       bytesOf({0x3F, 0xF0, 0, 0, 0, 0, 0, 0, 0xC0, 0, 0, 0, 0, 0, 0, 0, 0x40, 0x08, 0, 0, 0, 0, 0, 0, 0x40, 0x10, 0, 0, 0, 0, 0, 0})},
      {"single", numeric<float>(mxSINGLE_CLASS, {2, 2}, {1, 3, -2, 4}), 0x0004,
       bytesOf({0x3F, 0x80, 0, 0, 0xC0, 0, 0, 0, 0x40, 0x40, 0, 0, 0x40, 0x80, 0, 0})},
      {"int8", numeric<int8_t>(mxINT8_CLASS, {2, 2}, {1, 3, -2, 4}), 0x0101, bytesOf({1, 0xFE, 3, 4})},
      {"int16", numeric<int16_t>(mxINT16_CLASS, {2, 2}, {1, 3, -2, 4}), 0x0102, bytesOf({0, 1, 0xFF, 0xFE, 0, 3, 0, 4})},
      {"int32", numeric<int32_t>(mxINT32_CLASS, {2, 2}, {1, 3, -2, 4}), 0x0104,
       bytesOf({0, 0, 0, 1, 0xFF, 0xFF, 0xFF, 0xFE, 0, 0, 0, 3, 0, 0, 0, 4})},
      {"uint8", numeric<uint8_t>(mxUINT8_CLASS, {2, 2}, {1, 3, 254, 4}), 0x0201, bytesOf({1, 0xFE, 3, 4})},
      {"uint16", numeric<uint16_t>(mxUINT16_CLASS, {2, 2}, {1, 3, 65534, 4}), 0x0202, bytesOf({0, 1, 0xFF, 0xFE, 0, 3, 0, 4})},
      {"uint32", numeric<uint32_t>(mxUINT32_CLASS, {2, 2}, {1, 3, 4294967294u, 4}), 0x0204,
       bytesOf({0, 0, 0, 1, 0xFF, 0xFF, 0xFF, 0xFE, 0, 0, 0, 3, 0, 0, 0, 4})},
      {"text", str("acbd"), 0x0301, bytesOf({'a', 'c', 'b', 'd'})},
  };
  std::vector<V> frames;
  for (auto const& c : cases) frames.push_back(data("MD_1ABC", c.value));
  // One write call per case keeps frame i of the file in step with case i, which the comparison
  // loop below relies on.
  for (std::size_t i = 0; i < cases.size(); ++i) ASSERT_TRUE(write(h, frames[i]).ok()) << cases[i].what;
  ASSERT_EQ(close(h), 1.0);
  std::vector<Frame> written = dataFrames(path);
  ASSERT_EQ(written.size(), cases.size());
  for (std::size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(cases[i].what);
    ASSERT_EQ(written[i].matrices.size(), 1u);
    Matrix const& m = written[i].matrices[0];
    EXPECT_EQ(m.sig, "1ABC");
    EXPECT_EQ(m.type, cases[i].type);
    // Text does not keep its shape: the 1-by-4 input is stored as 4 rows of 1 column, one
    // character per row, while the numeric arrays keep their rows and columns.
    if (cases[i].type == 0x0301) {
      EXPECT_EQ(m.rows, 4u);
      EXPECT_EQ(m.cols, 1u);
    } else {
      EXPECT_EQ(m.rows, 2u);
      EXPECT_EQ(m.cols, 2u);
    }
    // Comparing whole vectors checks the length too, so m.data has to hold the elements without
    // padding. For int8 that is 4 bytes, although the frame size counts matrix data in steps of 8
    // bytes.
    EXPECT_EQ(m.data, cases[i].data);
  }
}

TEST_F(MexFrames, ShapesFollowTheArrays) {
  struct Case {
    char const* what;
    V value;
    uint32_t type, rows, cols;
    std::string text;
  };
  // Empty input still has a shape to keep: a 0-by-5 array stays 0 by 5, and empty text is 0 rows
  // of 1 column because text is always stored as one column. The text member is compared for type
  // 0x0301 only, so its value in the numeric rows has no effect.
  std::vector<Case> const cases = {
      {"1-by-6 text", str("adbecf"), 0x0301, 6, 1, "adbecf"},
      {"empty text", str(""), 0x0301, 0, 1, ""},
      {"empty double", empty(), 0x0008, 0, 0, ""},
      {"0-by-5 double", numeric<double>(mxDOUBLE_CLASS, {0, 5}, {}), 0x0008, 0, 5, ""},
      {"row of uint16", numeric<uint16_t>(mxUINT16_CLASS, {1, 3}, {1, 2, 3}), 0x0202, 1, 3, ""},
  };
  for (auto const& c : cases) ASSERT_TRUE(write(h, data("MD_1ABC", c.value)).ok()) << c.what;
  ASSERT_EQ(close(h), 1.0);
  std::vector<Frame> written = dataFrames(path);
  ASSERT_EQ(written.size(), cases.size());
  for (std::size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(cases[i].what);
    ASSERT_EQ(written[i].matrices.size(), 1u);
    Matrix const& m = written[i].matrices[0];
    EXPECT_EQ(m.type, cases[i].type);
    EXPECT_EQ(m.rows, cases[i].rows);
    EXPECT_EQ(m.cols, cases[i].cols);
    if (m.type == 0x0301) {
      EXPECT_EQ(std::string(m.data.begin(), m.data.end()), cases[i].text);
    }
  }
}

// Larger and odd shapes reach the file transposed whole: every element of a
// 37-by-41 double and a 5-by-3 int16 array at its place in row order, and
// arrays of no rows or no columns as empty matrices of their shape.
TEST_F(MexFrames, OddShapesReachTheFileTransposed) {
  std::vector<double> d(37 * 41);
  // Every element is different, and halves are exact in a double, so a single element in the wrong
  // place fails the exact comparison below.
  for (std::size_t i = 0; i < d.size(); ++i) d[i] = 0.5 * static_cast<double>(i);
  std::vector<int16_t> s(5 * 3);
  // The values run from 1000 down to 1000 - 77 * 14 = -78. The last two are negative, so the sign
  // has to survive the byte swap as well.
  for (std::size_t i = 0; i < s.size(); ++i) s[i] = static_cast<int16_t>(1000 - 77 * static_cast<int>(i));
  std::vector<Frame> const written = writeAndRead(
      frame(codes("1TRC"), num(0), num(0),
            st({{"MD_1ABC", numeric<double>(mxDOUBLE_CLASS, {37, 41}, d)},
                {"MD_1DEF", numeric<int16_t>(mxINT16_CLASS, {5, 3}, s)},
                {"MD_1GHI", numeric<int32_t>(mxINT32_CLASS, {3, 0}, {})},
                {"MD_1JKL", numeric<float>(mxSINGLE_CLASS, {0, 4}, {})}})));
  ASSERT_EQ(written.size(), 1u);
  ASSERT_EQ(written[0].matrices.size(), 4u);
  Matrix const& a = written[0].matrices[0];
  ASSERT_EQ(a.rows, 37u);
  ASSERT_EQ(a.cols, 41u);
  // The loop below indexes the bytes unchecked, so the test has to stop here unless all 37 * 41 *
  // 8 = 12136 of them are present.
  ASSERT_EQ(a.data.size(), d.size() * 8);
  for (uint32_t r = 0; r < 37; ++r)
    for (uint32_t c = 0; c < 41; ++c) {
      uint64_t bits = 0;
      // Shifting the bytes in from the most significant one gives the right bit pattern whatever
      // the byte order of the host. The memcpy then turns the pattern into a double without
      // breaking the aliasing rules.
      for (int b = 0; b < 8; ++b) bits = bits << 8 | a.data[(r * 41 + c) * 8 + b];
      double v;
      std::memcpy(&v, &bits, 8);
      // The file index runs along rows and the source index along columns. For r = 1 and c = 2 the
      // bytes start at (1 * 41 + 2) * 8 = 344, and the source element is 2 * 37 + 1 = 75, which
      // holds 37.5.
      ASSERT_EQ(v, d[c * 37 + r]) << r << ", " << c;
    }
  Matrix const& b = written[0].matrices[1];
  ASSERT_EQ(b.rows, 5u);
  ASSERT_EQ(b.cols, 3u);
  for (uint32_t r = 0; r < 5; ++r)
    for (uint32_t c = 0; c < 3; ++c) {
      // The bytes are promoted to int before the shift, so FF FF first gives 65535, and the cast
      // to int16_t turns that into -1.
      int16_t const v =
          static_cast<int16_t>(b.data[(r * 3 + c) * 2] << 8 | b.data[(r * 3 + c) * 2 + 1]);
      EXPECT_EQ(v, s[c * 5 + r]) << r << ", " << c;
    }
  EXPECT_EQ(written[0].matrices[2].rows, 3u);
  EXPECT_EQ(written[0].matrices[2].cols, 0u);
  EXPECT_EQ(written[0].matrices[3].rows, 0u);
  EXPECT_EQ(written[0].matrices[3].cols, 4u);
  EXPECT_TRUE(written[0].matrices[2].data.empty() && written[0].matrices[3].data.empty());
}

TEST_F(MexFrames, HeaderFieldsAreConverted) {
  struct Case {
    char const* what;
    V fsig, stream, time;
    std::string sig;
    uint32_t streamID;
    double t;
  };
  // Four codes are enough for a signature, whatever their numeric class or shape: the 2-by-2
  // single array is read in column order and gives 1TRC. The stream cases reach 4294967295, the
  // largest 32-bit value, and a negative time such as -5 is accepted.
  std::vector<Case> const cases = {
      {"double codes", codes("1TRC"), num(1), num(0.5), "1TRC", 1, 0.5},
      {"codes as text", str("1FQ0"), num(0), num(0), "1FQ0", 0, 0},
      {"int64 codes", numeric<int64_t>(mxINT64_CLASS, {1, 4}, {'X', 'Y', 'Z', 'W'}), num(0), num(0), "XYZW", 0, 0},
      {"single codes, 2-by-2", numeric<float>(mxSINGLE_CLASS, {2, 2}, {'1', 'T', 'R', 'C'}), num(0), num(0), "1TRC", 0, 0},
      {"stream 4294967295", codes("1TRC"), num(4294967295.0), num(0), "1TRC", 4294967295u, 0},
      {"stream uint32", codes("1TRC"), numeric<uint32_t>(mxUINT32_CLASS, {1, 1}, {4000000000u}), num(0), "1TRC", 4000000000u, 0},
      {"stream int8", codes("1TRC"), numeric<int8_t>(mxINT8_CLASS, {1, 1}, {2}), num(0), "1TRC", 2, 0},
      {"time int32", codes("1TRC"), num(0), numeric<int32_t>(mxINT32_CLASS, {1, 1}, {-5}), "1TRC", 0, -5},
      {"time single", codes("1TRC"), num(0), numeric<float>(mxSINGLE_CLASS, {1, 1}, {0.25f}), "1TRC", 0, 0.25},
  };
  // Times go back between some of these cases, for example from 0.5 to 0. That leads to a warning
  // and not to an error, so ok() still has to hold.
  for (auto const& c : cases) ASSERT_TRUE(write(h, frame(c.fsig, c.stream, c.time, empty())).ok()) << c.what;
  ASSERT_EQ(close(h), 1.0);
  std::vector<Frame> written = dataFrames(path);
  ASSERT_EQ(written.size(), cases.size());
  for (std::size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(cases[i].what);
    EXPECT_EQ(written[i].sig, cases[i].sig);
    EXPECT_EQ(written[i].stream, cases[i].streamID);
    EXPECT_EQ(written[i].time, cases[i].t);
    EXPECT_EQ(written[i].nbMatrix, 0u);
  }
}

TEST_F(MexFrames, BadFramesAreRefusedWithTheirMessages) {
  std::string const fsigMsg = "Morvel_write_handler :: cannot write frame data :: frame.fsig field has to be matrix with 4 elements !";
  std::string const streamMsg = "Morvel_write_handler :: cannot write frame data :: frame.stream field has to be a scalar matrix !";
  std::string const timeMsg = "Morvel_write_handler :: cannot write frame data :: frame.time field has to be a scalar matrix !";
  std::string const valueMsg = "Morvel_write_handler :: can only write real valued numeric or char data";
  // The message contains a line break, and the comparison covers it. Only the length of the name
  // decides here, as both cases that use this start with MD_ and have 6 or 8 characters in place
  // of 7.
  auto nameMsg = [](std::string const& name) {
    return "Morvel_write_handler :: can not use data field name <" + name +
           "> to derive matrix signature\n field name has to be of size 7 starting with MD_";
  };
  V const c = codes("1TRC");
  struct Case {
    char const* what;
    V frames;
    std::string message;
  };
  // Several cases also carry num(0) as data, which is no structure, and still expect the message
  // about fsig, stream or time. This pins the order of the checks: the header fields come before
  // the data field. A frames argument that is no structure at all is reported like one without
  // fsig.
  std::vector<Case> const cases = {
      {"no fsig", st({{"stream", num(0)}, {"time", num(0)}, {"data", num(0)}}), fsigMsg},
      {"fsig of 3", frame(row({1, 2, 3}), num(0), num(0), num(0)), fsigMsg},
      {"fsig as 3-character text", frame(str("1TR"), num(0), num(0), num(0)), fsigMsg},
      {"fsig logical", frame(logical(true), num(0), num(0), num(0)), fsigMsg},
      {"fsig complex", frame(complexNum(1), num(0), num(0), num(0)), fsigMsg},
      {"fsig sparse", frame(sparse(codes("1TRC")), num(0), num(0), num(0)), fsigMsg},
      {"no stream", st({{"fsig", c}, {"time", num(0)}, {"data", num(0)}}), streamMsg},
      {"stream of 2", frame(c, row({1, 2}), num(0), num(0)), streamMsg},
      {"stream empty", frame(c, empty(), num(0), num(0)), streamMsg},
      {"stream complex", frame(c, complexNum(1), num(0), num(0)), streamMsg},
      {"no time", st({{"fsig", c}, {"stream", num(0)}, {"data", num(0)}}), timeMsg},
      {"time as text", frame(c, num(0), str("1"), num(0)), timeMsg},
      {"no data", st({{"fsig", c}, {"stream", num(0)}, {"time", num(0)}}),
       "Morvel_write_handler :: cannot write frame data :: frame.data field has to exist !"},
      {"6-character name", data("MD_1TR", num(1)), nameMsg("MD_1TR")},
      {"8-character name", data("MD_1TRCX", num(1)), nameMsg("MD_1TRCX")},
      {"logical value", data("MD_1TRC", logical(true)), valueMsg},
      {"complex value", data("MD_1TRC", complexNum(2)), valueMsg},
      {"cell value", data("MD_1TRC", cell(1, 1, {num(1)})), valueMsg},
      {"structure value", data("MD_1TRC", st({{"a", num(1)}})), valueMsg},
      {"sparse value", data("MD_1TRC", sparse(row({1, 2}))), valueMsg},
      {"int64 value", data("MD_1TRC", numeric<int64_t>(mxINT64_CLASS, {1, 1}, {1})), "Morvel_write_handler :: Unsupported data type 4"},
      {"uint64 value", data("MD_1TRC", numeric<uint64_t>(mxUINT64_CLASS, {1, 1}, {1})), "Morvel_write_handler :: Unsupported data type 4"},
      {"not a structure", num(1), fsigMsg},
  };
  // All cases share one handle, so a refused write must leave the file open and usable. The close
  // and the empty frame list afterwards show that no refused frame left anything behind.
  for (auto const& k : cases) EXPECT_EQ(write(h, k.frames).error, k.message) << k.what;
  EXPECT_EQ(close(h), 1.0);
  EXPECT_TRUE(dataFrames(path).empty());
}

TEST_F(MexFrames, LongFieldNamesGiveACutMessage) {
  // The name alone is longer than the 511 characters that the message may have, so the text has to
  // be cut. The check with rfind at position 0 tests that the start of the message is kept.
  std::string const name(600, 'q');
  std::string const error = write(h, data(name, num(1))).error;
  EXPECT_EQ(error.size(), 511u);
  EXPECT_EQ(error.rfind("Morvel_write_handler :: can not use data field name <qqq", 0), 0u);
}

TEST_F(MexFrames, DataFieldsBecomeMatricesInFieldOrder) {
  std::vector<Frame> written;
  ASSERT_TRUE(write(h, frame(codes("1TRC"), num(0), num(0), empty())).ok());  // empty: no matrices
  ASSERT_TRUE(write(h, frame(codes("1TRC"), num(0), num(0), st({}))).ok());  // no fields
  ASSERT_TRUE(write(h, frame(codes("1TRC"), num(0), num(0), structArray({"MD_1AAA"}, {}))).ok());  // 0 elements
  // The order of the fields counts, not the order of their names: XYZ1BBB comes first and stays
  // first. Its name also shows that a field needs 7 characters but not the MD_ prefix, since only
  // the last four become the signature.
  ASSERT_TRUE(write(h, frame(codes("1TRC"), num(0), num(0),
                             st({{"XYZ1BBB", str("hello")}, {"MD_1AAA", row({1, 2, 3})},
                                 {"MD_1CCC", numeric<int16_t>(mxINT16_CLASS, {1, 1}, {7})}})))
                  .ok());
  // An empty frame array adds nothing and reports 0. The call is made for its close and read,
  // which return the four frames written above.
  written = writeAndRead(structArray({"fsig", "stream", "time", "data"}, {}), 0);
  ASSERT_EQ(written.size(), 4u);
  EXPECT_EQ(written[0].nbMatrix, 0u);
  EXPECT_EQ(written[0].size, 16u);
  EXPECT_EQ(written[1].nbMatrix, 0u);
  EXPECT_EQ(written[2].nbMatrix, 0u);
  ASSERT_EQ(written[3].matrices.size(), 3u);
  EXPECT_EQ(written[3].matrices[0].sig, "1BBB");
  EXPECT_EQ(written[3].matrices[0].type, 0x0301u);
  EXPECT_EQ(written[3].matrices[1].sig, "1AAA");
  EXPECT_EQ(written[3].matrices[2].sig, "1CCC");
  // The frame counts 16 bytes, as in the frame without matrices above, and each matrix 16 bytes
  // plus its data rounded up to a multiple of 8. The 5 bytes of "hello" take 8, three doubles take
  // 24 and the 2 bytes of the int16 take 8, which gives 16 + 24 + 40 + 24 = 104.
  EXPECT_EQ(written[3].size, 16u + (16 + 8) + (16 + 24) + (16 + 8));
}

TEST_F(MexFrames, FramesBeforeAFailureStayWritten) {
  V const good = codes("1TRC");
  // Only the middle frame is bad, with one code in place of four. The frames are handled in order,
  // so the first is in the file before the failure, and the third, though good, is not written.
  V const frames = structArray({"fsig", "stream", "time", "data"},
                               {{good, num(1), num(0.0), empty()},
                                {row({1}), num(2), num(0.1), empty()},
                                {good, num(3), num(0.2), empty()}});
  EXPECT_EQ(write(h, frames).error,
            "Morvel_write_handler :: cannot write frame data :: frame.fsig field has to be matrix with 4 elements !");
  EXPECT_EQ(close(h), 1.0);
  std::vector<Frame> written = dataFrames(path);
  ASSERT_EQ(written.size(), 1u);
  EXPECT_EQ(written[0].stream, 1u);
}

TEST_F(MexFrames, EmptyFrameArraysWriteNothing) {
  // With no elements there is nothing to check, so the fields that are not there cause no error.
  // The empty array is accepted in the same way, while a number such as num(1) is refused in
  // BadFramesAreRefusedWithTheirMessages.
  EXPECT_EQ(write(h, structArray({"fsig"}, {})).scalar(), 0.0);
  EXPECT_EQ(write(h, empty()).scalar(), 0.0);
  EXPECT_EQ(close(h), 1.0);
  EXPECT_TRUE(dataFrames(path).empty());
}

TEST_F(MexFrames, DataTooLargeForOneFrameIsRefusedBeforeAllocation) {
  V const huge = {[] {
    mxArray* a = mxCreateNumericMatrix(1, 1, mxDOUBLE_CLASS, mxREAL);
    // The array owns storage for one element only and merely claims the larger size. Any read of
    // its data would run past the end, so the size has to be refused before the values are
    // touched.
    mexstandin::setDimsUnchecked(a, {70000, 70000});  // 39 GB claimed, never read
    return a;
  }};
  EXPECT_EQ(write(h, data("MD_1TRC", huge)).error,
            "Morvel_write_handler :: cannot write frame, data too large for one SDIF frame");
  // One byte over the limit of the frame size field, counted as the object
  // layer counts it (signature and size fields included): refused here,
  // with this message, before anything is allocated.
  V const justOver = {[] {
    mxArray* a = mxCreateNumericMatrix(1, 1, mxUINT8_CLASS, mxREAL);
    // This makes 2147483608 elements of one byte, already a multiple of 8, so no padding is added.
    // With 16 bytes for the matrix, 16 for the frame and 8 for signature and size, the total is
    // 2147483648, one more than a signed 32-bit integer can hold.
    mexstandin::setDimsUnchecked(a, {1, 2147483648u - 8 - 16 - 16});
    return a;
  }};
  Result over = write(h, data("MD_1TRC", justOver));
  EXPECT_EQ(over.error, "Morvel_write_handler :: cannot write frame, data too large for one SDIF frame");
  EXPECT_EQ(over.id, "Morvel_write_handler:toolarge");
  EXPECT_EQ(close(h), 1.0);
  EXPECT_TRUE(dataFrames(path).empty());
}

TEST_F(MexFrames, ValuesThatCannotBeStoredAreRefusedNamingFrameAndField) {
  double const nan = std::numeric_limits<double>::quiet_NaN();
  double const inf = std::numeric_limits<double>::infinity();
  // Frames are counted from 1 in the messages. The number is 2 throughout because each case puts
  // one good frame before the bad one.
  std::string const p = "Morvel_write_handler :: cannot write frame data :: frame 2: frame.";
  std::string const printable = " has to be 4 printable characters (codes 33 to 126)";
  V const c = codes("1TRC");
  struct Case {
    char const* what;
    V fsig, stream, time, data;
    std::string message;
  };
  // These values pass the checks of element count that the earlier test covers and fail on
  // content. A plain cast would accept many of them: stream 3.9 would become 3, and 4294967301
  // would wrap to 5. Four codes in a 2-by-2 text are refused, although a numeric 2-by-2 array is a
  // valid fsig.
  std::vector<Case> const cases = {
      {"fsig zeros", row({0, 0, 0, 0}), num(0), num(0), empty(), p + "fsig" + printable},
      {"fsig out of range", row({300, -1, nan, 1e10}), num(0), num(0), empty(), p + "fsig" + printable},
      {"fsig NUL inside", numeric<uint8_t>(mxUINT8_CLASS, {1, 4}, {65, 0, 66, 67}), num(0), num(0), empty(), p + "fsig" + printable},
      {"fsig blank", str("1 RC"), num(0), num(0), empty(), p + "fsig" + printable},
      {"fsig control", row({'1', 9, 'R', 'C'}), num(0), num(0), empty(), p + "fsig" + printable},
      {"fsig fraction", row({49.5, 'T', 'R', 'C'}), num(0), num(0), empty(), p + "fsig" + printable},
      {"fsig reserved", str("1T:C"), num(0), num(0), empty(), p + "fsig has to be 4 characters none of which is one of ,;{}:"},
      {"fsig 2-by-2 text", chars({"1T", "RC"}), num(0), num(0), empty(), p + "fsig has to be 4 character codes or a 4-character text"},
      {"stream 3.9", c, num(3.9), num(0), empty(), p + "stream has to be an integer from 0 to 4294967295"},
      {"stream 1.7", c, num(1.7), num(0), empty(), p + "stream has to be an integer from 0 to 4294967295"},
      {"stream -1", c, num(-1), num(0), empty(), p + "stream has to be an integer from 0 to 4294967295"},
      {"stream 2^32+5", c, num(4294967301.0), num(0), empty(), p + "stream has to be an integer from 0 to 4294967295"},
      {"stream NaN", c, num(nan), num(0), empty(), p + "stream has to be an integer from 0 to 4294967295"},
      {"stream Inf", c, num(inf), num(0), empty(), p + "stream has to be an integer from 0 to 4294967295"},
      {"stream int8 -2", c, numeric<int8_t>(mxINT8_CLASS, {1, 1}, {-2}), num(0), empty(), p + "stream has to be an integer from 0 to 4294967295"},
      {"time NaN", c, num(0), num(nan), empty(), p + "time has to be a finite number (not NaN or Inf)"},
      {"time Inf", c, num(0), num(inf), empty(), p + "time has to be a finite number (not NaN or Inf)"},
      {"time -Inf", c, num(0), num(-inf), empty(), p + "time has to be a finite number (not NaN or Inf)"},
      {"data a number", c, num(0), num(0), num(5), p + "data has to be a structure with one field MD_<signature> per matrix"},
      {"data a cell", c, num(0), num(0), cell(1, 1, {num(1)}), p + "data has to be a structure with one field MD_<signature> per matrix"},
      {"data two elements", c, num(0), num(0), structArray({"MD_1AAA"}, {{row({1})}, {row({2})}}),
       p + "data has to be a single structure, not an array of 2"},
      {"3-D matrix", c, num(0), num(0), st({{"MD_1AAA", numeric<double>(mxDOUBLE_CLASS, {2, 2, 3}, {})}}),
       p + "data.MD_1AAA has to be a 2-D matrix (it has 3 dimensions)"},
      {"2-row text", c, num(0), num(0), st({{"MD_1AAA", chars({"abc", "def"})}}),
       p + "data.MD_1AAA has to be a text of one row (it has 2 rows)"},
      {"signature with a blank", c, num(0), num(0), st({{"MD_1A A", row({1})}}),
       p + "data.MD_1A A does not end in a matrix signature: its last 4 characters" + printable},
      {"signature with a brace", c, num(0), num(0), st({{"MD_1A}A", row({1})}}),
       p + "data.MD_1A}A does not end in a matrix signature: its last 4 characters has to be 4 characters none of which is one of ,;{}:"},
  };
  for (auto const& k : cases) {
    // The first frame is good and is written; the second is refused.
    V const frames = structArray({"fsig", "stream", "time", "data"},
                                 {{c, num(7), num(0), empty()}, {k.fsig, k.stream, k.time, k.data}});
    Result r = write(h, frames);
    EXPECT_EQ(r.error, k.message) << k.what;
    EXPECT_EQ(r.id, "Morvel_write_handler:frame") << k.what;
  }
  EXPECT_EQ(close(h), 1.0);
  // Each case adds exactly its good first frame, so the count matches the number of cases only if
  // no refused frame was written and no good one was lost.
  EXPECT_EQ(dataFrames(path).size(), cases.size());
}

// The warning does not stop the writing: all four frames are in the file, each with its own time.
// Frame 3 goes back as well but adds no second warning.
TEST_F(MexFrames, TimesGoingBackWarnOncePerFile) {
  V const frames = structArray({"fsig", "stream", "time", "data"},
                               {{codes("1TRC"), num(0), num(1.0), empty()},
                                {codes("1TRC"), num(0), num(0.5), empty()},
                                {codes("1TRC"), num(0), num(0.25), empty()}});
  ASSERT_TRUE(write(h, frames).ok());
  // A separate command goes back in time once more. It must stay silent, since the warning is
  // remembered with the open file and not per command.
  ASSERT_TRUE(write(h, frame(codes("1TRC"), num(0), num(0.0), empty())).ok());
  ASSERT_EQ(mexstandin::warnings().size(), 1u);
  EXPECT_EQ(mexstandin::warningIds()[0], "Morvel_write_handler:timeorder");
  EXPECT_NE(mexstandin::warnings()[0].find("frame 2 goes back in time"), std::string::npos) << mexstandin::warnings()[0];
  EXPECT_NE(mexstandin::warnings()[0].find(path), std::string::npos) << mexstandin::warnings()[0];
  EXPECT_EQ(close(h), 1.0);
  std::vector<Frame> written = dataFrames(path);
  ASSERT_EQ(written.size(), 4u);
  EXPECT_EQ(written[1].time, 0.5);

  // A new file warns again; equal times never warn.
  mexstandin::resetOutput();
  // The path is the same as before, so the warning has to be tied to the newly opened file and not
  // to its name.
  h = open(path);
  ASSERT_TRUE(write(h, frame(codes("1TRC"), num(0), num(2.0), empty())).ok());
  ASSERT_TRUE(write(h, frame(codes("1TRC"), num(0), num(2.0), empty())).ok());
  EXPECT_TRUE(mexstandin::warnings().empty());
  ASSERT_TRUE(write(h, frame(codes("1TRC"), num(0), num(1.0), empty())).ok());
  EXPECT_EQ(mexstandin::warnings().size(), 1u);
  EXPECT_EQ(close(h), 1.0);
}

TEST(MexReadData, ConvertsEveryClassForEachDestination) {
  double const inf = std::numeric_limits<double>::infinity();
  struct Case {
    char const* what;
    mextest::V value;
    // Whether char is signed depends on the platform, so results are compared as unsigned bytes,
    // for example 255 for -1.
    std::vector<int> asChar;  // as unsigned byte values
    std::vector<int> asInt;
    std::vector<double> asDouble;
  };
  // For int, a double loses its fraction toward zero and then keeps its low 32 bits: -1.5 gives
  // -1, and 4294967296 + 7 gives 7. For char the low 8 bits remain, so 300 gives 300 - 256 = 44.
  // NaN and -Inf give 0, while Inf gives -1, or 255 as a byte. A double destination receives each
  // value unchanged.
  std::vector<Case> const cases = {
      {"double", numeric<double>(mxDOUBLE_CLASS, {1, 4}, {65.9, -1.5, 300, 4294967296.0 + 7}),
       {65, 255, 44, 7}, {65, -1, 300, 7}, {65.9, -1.5, 300, 4294967303.0}},
      {"double specials", numeric<double>(mxDOUBLE_CLASS, {1, 3}, {std::nan(""), inf, -inf}),
       {0, 255, 0}, {0, -1, 0}, {std::nan(""), inf, -inf}},
      {"single", numeric<float>(mxSINGLE_CLASS, {1, 2}, {66.5f, -2.5f}), {66, 254}, {66, -2}, {66.5, -2.5}},
      {"uint8", numeric<uint8_t>(mxUINT8_CLASS, {1, 2}, {200, 7}), {200, 7}, {200, 7}, {200, 7}},
      {"int8", numeric<int8_t>(mxINT8_CLASS, {1, 2}, {-56, 7}), {200, 7}, {-56, 7}, {-56, 7}},
      {"uint16", numeric<uint16_t>(mxUINT16_CLASS, {1, 1}, {0x1241}), {0x41}, {0x1241}, {0x1241}},
      {"int16", numeric<int16_t>(mxINT16_CLASS, {1, 1}, {-2}), {254}, {-2}, {-2}},
      {"uint32", numeric<uint32_t>(mxUINT32_CLASS, {1, 1}, {4294967295u}), {255}, {-1}, {4294967295.0}},
      {"int32", numeric<int32_t>(mxINT32_CLASS, {1, 1}, {-3}), {253}, {-3}, {-3}},
  };
  for (auto const& c : cases) {
    SCOPED_TRACE(c.what);
    // make() hands over an array that the caller has to destroy. The unique_ptr does so at the end
    // of each round, and also when readData throws.
    std::unique_ptr<mxArray, void (*)(mxArray*)> a(c.value.make(), mxDestroyArray);
    // The three expected lists of a case must have the same length, because the size of asInt sets
    // the buffers and the loop for all of them.
    std::size_t const n = c.asInt.size();
    std::vector<char> ch(n);
    std::vector<int> in(n);
    std::vector<double> db(n);
    EXPECT_EQ(readData<char>(a.get(), ch.data()), ch.data());
    readData<int>(a.get(), in.data());
    readData<double>(a.get(), db.data());
    for (std::size_t i = 0; i < n; ++i) {
      EXPECT_EQ(static_cast<unsigned char>(ch[i]), c.asChar[i]) << i;
      EXPECT_EQ(in[i], c.asInt[i]) << i;
      // NaN is not equal to itself, so EXPECT_EQ would fail even on a correct result.
      if (std::isnan(c.asDouble[i]))
        EXPECT_TRUE(std::isnan(db[i]));
      else
        EXPECT_EQ(db[i], c.asDouble[i]) << i;
    }
  }
  // Char arrays are refused here although "write" accepts text, so readData must not be called for
  // text. Without an exception the test would pass unnoticed, hence the explicit failure after the
  // call.
  for (mxClassID id : {mxINT64_CLASS, mxUINT64_CLASS, mxLOGICAL_CLASS, mxCHAR_CLASS}) {
    std::unique_ptr<mxArray, void (*)(mxArray*)> a(mxCreateNumericMatrix(1, 1, id, mxREAL), mxDestroyArray);
    int out = 0;
    try {
      readData<int>(a.get(), &out);
      ADD_FAILURE() << "class " << id << " accepted";
    } catch (CommandError const& e) {
      EXPECT_EQ(e.text(), "Morvel_write_handler :: cannot write frame, unsupported data type");
    }
  }
}
