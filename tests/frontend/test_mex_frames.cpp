// Conversion of frame structures by "write": data classes, shapes, header
// fields, the field checks and their messages, and readData.
#include "mex_test_support.h"

#include <cmath>
#include <limits>

using namespace mextest;

namespace {

class MexFrames : public MexTest {
protected:
  void SetUp() override {
    MexTest::SetUp();
    path = tempPath(std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) + ".sdif");
    h = open(path);
  }
  // Writes the frames, closes the file and returns its data frames.
  std::vector<Frame> writeAndRead(V frames, double expectedCount = 1) {
    Result r = write(h, frames);
    EXPECT_TRUE(r.ok()) << r.error;
    EXPECT_EQ(r.scalar(), expectedCount);
    EXPECT_EQ(close(h), 1.0);
    return dataFrames(path);
  }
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
      {"text", chars({"ab", "cd"}), 0x0301, bytesOf({'a', 'c', 'b', 'd'})},
  };
  std::vector<V> frames;
  for (auto const& c : cases) frames.push_back(data("MD_1ABC", c.value));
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
    if (cases[i].type == 0x0301) {
      EXPECT_EQ(m.rows, 4u);
      EXPECT_EQ(m.cols, 1u);
    } else {
      EXPECT_EQ(m.rows, 2u);
      EXPECT_EQ(m.cols, 2u);
    }
    EXPECT_EQ(m.data, cases[i].data);
  }
}
