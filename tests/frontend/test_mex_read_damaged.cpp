// Damaged files and matrices the host cannot hold: the reader delivers the
// complete frames before the damage, warns once with the file, frame and
// byte offset, and the handle stays usable.
#include "mex_read_support.h"

#include <cmath>

using namespace mextest;

namespace {

std::vector<double> timesOf(RResult const& r) {
  std::vector<double> t;
  for (std::size_t i = 0; r.get() && i < mxGetNumberOfElements(r.get()); ++i)
    t.push_back(scalarOf(field(r.get(), i, "time")));
  return t;
}

std::vector<double> firstTimes(std::size_t n) {
  std::vector<double> t;
  for (std::size_t i = 0; i < n; ++i) t.push_back(0.5 * static_cast<double>(i));
  return t;
}

class DamagedTest : public ReadTest {
protected:
  void SetUp() override {
    ReadTest::SetUp();
    good = path("good.sdif");
    damagedFile = path("damaged.sdif");
    writeFile(good, sequence(5), st({{"NVT", cell(1, 2, {str("creator"), str("test")})}}), true);
    bytes = readFile(good);
    starts = frameStarts(bytes);
    ASSERT_EQ(starts.size(), 6u);
  }

  RResult loadDamaged(std::vector<uint8_t> const& b) {
    putFile(damagedFile, b);
    return load(damagedFile, 1);
  }

  // The damage warning names the file, the frame and its offset.
  void expectDamageAt(RResult const& r, std::size_t frame, std::size_t offset) {
    ASSERT_TRUE(r.ok()) << r.error;
    ASSERT_EQ(r.warningIds, std::vector<std::string>{"Morvel_read_handler:damaged"});
    std::string const& w = r.warnings[0];
    EXPECT_NE(w.find(damagedFile), std::string::npos) << w;
    EXPECT_NE(w.find("frame " + std::to_string(frame) + " at byte " + std::to_string(offset)), std::string::npos) << w;
  }

  std::string good, damagedFile;
  std::vector<uint8_t> bytes;
  std::vector<std::size_t> starts;  // the five frames and the end of the file
};

TEST_F(DamagedTest, CutFilesGiveEveryCompleteFrameBeforeTheCut) {
  for (std::size_t n = starts[0]; n < bytes.size(); ++n) {
    SCOPED_TRACE(n);
    RResult const r = loadDamaged(std::vector<uint8_t>(bytes.begin(), bytes.begin() + n));
    std::size_t complete = 0;
    while (starts[complete + 1] <= n) ++complete;
    ASSERT_TRUE(r.ok()) << r.error;
    EXPECT_EQ(timesOf(r), firstTimes(complete));
    if (n == starts[complete])
      EXPECT_TRUE(r.warnings.empty());  // a shorter file, not a damaged one
    else
      expectDamageAt(r, complete + 1, starts[complete]);
    if (HasFailure()) return;
  }
  // Cut inside the header: an error naming the file.
  for (std::size_t n : {std::size_t(0), std::size_t(3), std::size_t(16), std::size_t(20), starts[0] - 1}) {
    SCOPED_TRACE(n);
    RResult const r = loadDamaged(std::vector<uint8_t>(bytes.begin(), bytes.begin() + n));
    if (r.ok()) continue;  // a header cut at a chunk boundary is a header
    EXPECT_EQ(r.id, "Morvel_read_handler:open");
    EXPECT_NE(r.error.find(damagedFile), std::string::npos) << r.error;
  }
}

TEST_F(DamagedTest, HeaderFieldsThatLieStopTheReadingAtTheirFrame) {
  std::size_t const f = starts[2];  // the third frame; the first two are read
  std::size_t const m = f + 24;     // its matrix header
  struct Case {
    char const* what;
    std::size_t at;
    uint32_t value;
  };
  Case const cases[] = {
      {"frame size larger", f + 4, 16 + 16 + 24 + 8},
      {"frame size smaller", f + 4, 16 + 16 + 24 - 8},
      {"frame size huge", f + 4, 0x7FFFFFF0},
      {"frame size below its header", f + 4, 4},
      {"one matrix more", f + 20, 2},
      {"matrix count huge", f + 20, 0xFFFFFFFF},
      {"frame signature unprintable", f, 0x01020304},
      {"frame signature with a blank", f, 0x31205130},
      {"time not a number", f + 8, 0x7FF80000},
      {"rows huge", m + 8, 0x7FFFFFFF},
      {"columns more than the file holds", m + 12, 1000},
      {"rows times columns overflowing", m + 8, 0x00100001},
      {"element size unknown", m + 4, 0x0003},
  };
  for (Case const& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<uint8_t> b = bytes;
    put32(b, c.at, c.value);
    if (std::string(c.what) == "rows times columns overflowing") put32(b, m + 12, 0x00100001);
    RResult const r = loadDamaged(b);
    EXPECT_EQ(timesOf(r), firstTimes(2));
    expectDamageAt(r, 3, f);
  }
}

TEST_F(DamagedTest, GarbageAfterTheLastFrame) {
  std::vector<uint8_t> fake(24, 0);
  std::memcpy(fake.data(), "1FQ0", 4);
  put32(fake, 4, 200);  // a frame header whose size the file cannot back
  std::vector<std::vector<uint8_t>> const tails = {
      {'x', 'y'}, {1, 2, 3}, {'G', 'A', 'R', 'B', 'A', 'G', 'E', '!', '!'}, std::vector<uint8_t>(40, 0), fake};
  for (auto const& tail : tails) {
    SCOPED_TRACE(tail.size());
    std::vector<uint8_t> b = bytes;
    b.insert(b.end(), tail.begin(), tail.end());
    RResult const r = loadDamaged(b);
    EXPECT_EQ(timesOf(r), firstTimes(5));
    expectDamageAt(r, 6, bytes.size());
  }
  // An empty frame after the last one is a frame.
  std::vector<uint8_t> empty(24, 0);
  std::memcpy(empty.data(), "1EMP", 4);
  put32(empty, 4, 16);
  std::vector<uint8_t> b = bytes;
  b.insert(b.end(), empty.begin(), empty.end());
  RResult const r = loadDamaged(b);
  EXPECT_EQ(timesOf(r).size(), 6u);
  EXPECT_TRUE(r.warnings.empty());
}

TEST_F(DamagedTest, ADamagedHandleIsAtItsEndAndCanBeRewoundAndClosed) {
  std::vector<uint8_t> b(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(starts[3] + 30));
  putFile(damagedFile, b);
  uint64_t const h = ropen(damagedFile);
  RResult r = rread(h);
  EXPECT_EQ(timesOf(r), firstTimes(3));
  expectDamageAt(r, 4, starts[3]);
  r = rread(h);
  EXPECT_EQ(mxGetN(r.get()), 0u);
  EXPECT_TRUE(r.warnings.empty());
  r = rcall(1, {str("index"), handleOf(h)});
  EXPECT_EQ(doubles(field(r.get(), 0, "time")), firstTimes(3));
  EXPECT_TRUE(rcall(1, {str("seek"), handleOf(h), num(0.5)}).ok());
  EXPECT_EQ(timesOf(rread(h)), (std::vector<double>{0.5, 1}));
  ASSERT_TRUE(rcall(0, {str("rewind"), handleOf(h)}).ok());
  r = rread(h);
  EXPECT_EQ(timesOf(r), firstTimes(3));
  EXPECT_TRUE(r.warned("Morvel_read_handler:damaged"));
  EXPECT_EQ(rclose(h), 1.0);

  // The index of a fresh handle finds the damage without reading data.
  uint64_t const g = ropen(damagedFile);
  r = rcall(1, {str("index"), handleOf(g)});
  EXPECT_EQ(doubles(field(r.get(), 0, "time")), firstTimes(3));
  expectDamageAt(r, 4, starts[3]);
  EXPECT_EQ(timesOf(rread(g)), firstTimes(3));
}

// A file of three 1TRC frames, each with a 1TRC double matrix (2 x 4) and
// a 1ABC int32 matrix (1 x 3).  The matrix types of the second frame are
// then replaced by codes of the same element size that no class holds:
// 1TRC is a predefined matrix type, 1ABC is declared nowhere.
class DataTypeTest : public ReadTest {
protected:
  void SetUp() override {
    ReadTest::SetUp();
    file = path("types.sdif");
    std::vector<std::vector<V>> frames;
    for (int i = 0; i < 3; ++i)
      frames.push_back({codes("1TRC"), num(0), num(i),
                        st({{"MD_1TRC", numeric<double>(mxDOUBLE_CLASS, {2, 4}, {1, 2, 3, 4, 5, 6, 7, double(i)})},
                            {"MD_1ABC", numeric<int32_t>(mxINT32_CLASS, {1, 3}, {7, 8, i})}})});
    writeFile(file, structArray({"fsig", "stream", "time", "data"}, frames));
    bytes = readFile(file);
    starts = frameStarts(bytes);
    trc = starts[1] + 24;                 // the second frame's 1TRC matrix header
    abc = trc + 16 + 2 * 4 * 8;           // its 1ABC matrix header
  }
  RResult loadWith(uint32_t trcType, uint32_t abcType, char const* selection = "") {
    std::vector<uint8_t> b = bytes;
    put32(b, trc + 4, trcType);
    put32(b, abc + 4, abcType);
    putFile(file, b);
    return load(file + selection, 1);
  }
  std::string file;
  std::vector<uint8_t> bytes;
  std::vector<std::size_t> starts;
  std::size_t trc = 0, abc = 0;
};

TEST_F(DataTypeTest, UnconvertibleMatricesAreSkippedWithAWarning) {
  struct Case {
    char const* what;
    uint32_t trcType, abcType;
    std::vector<std::string> second;  // fields of the second frame's data
    std::vector<std::string> warned;  // codes named by the warnings
  };
  Case const cases[] = {
      {"64-bit integers in a predefined type", 0x0108, 0x0104, {"MD_1ABC"}, {"0x0108"}},
      {"64-bit unsigned in a predefined type", 0x0208, 0x0104, {"MD_1ABC"}, {"0x0208"}},
      {"unknown code in an undeclared type", 0x0008, 0x0504, {"MD_1TRC"}, {"0x0504"}},
      {"both", 0x0108, 0x0304, {}, {"0x0108", "0x0304"}},
  };
  for (Case const& c : cases) {
    SCOPED_TRACE(c.what);
    RResult const r = loadWith(c.trcType, c.abcType);
    ASSERT_TRUE(r.ok()) << r.error;
    ASSERT_EQ(timesOf(r), (std::vector<double>{0, 1, 2}));
    EXPECT_EQ(fieldNames(field(r.get(), 1, "data")), c.second);
    ASSERT_EQ(r.warnings.size(), c.warned.size());
    for (std::size_t i = 0; i < c.warned.size(); ++i) {
      EXPECT_EQ(r.warningIds[i], "Morvel_read_handler:datatype");
      EXPECT_NE(r.warnings[i].find(c.warned[i]), std::string::npos) << r.warnings[i];
    }
    // What is read is right, before and after the skipped matrix.
    for (std::size_t i = 0; i < 3; ++i) {
      mxArray const* data = field(r.get(), i, "data");
      if (mxArray const* a = field(data, 0, "MD_1ABC")) {
        ASSERT_TRUE(mxIsInt32(a));
        EXPECT_EQ(static_cast<int32_t const*>(mxGetData(a))[2], static_cast<int32_t>(i));
      }
      if (mxArray const* a = field(data, 0, "MD_1TRC")) {
        EXPECT_EQ(doubles(a)[7], static_cast<double>(i));
      }
    }
  }
}

TEST_F(DataTypeTest, SelectionsIndexAndSeekPassTheSkippedMatrixBy) {
  // Left out by the selection: no warning.
  RResult r = loadWith(0x0108, 0x0104, "::/1ABC");
  EXPECT_EQ(timesOf(r), (std::vector<double>{0, 1, 2}));
  EXPECT_TRUE(r.warnings.empty());
  // Only the unconvertible matrix selected: the frame comes without data.
  r = loadWith(0x0108, 0x0104, "::/1TRC");
  EXPECT_EQ(timesOf(r), (std::vector<double>{0, 1, 2}));
  EXPECT_EQ(mxGetNumberOfFields(field(r.get(), 1, "data")), 0);
  EXPECT_TRUE(r.warned("Morvel_read_handler:datatype"));

  uint64_t const h = ropen(file);
  r = rcall(1, {str("index"), handleOf(h)});
  EXPECT_EQ(doubles(field(r.get(), 0, "nbmatrix")), (std::vector<double>{2, 2, 2}));
  EXPECT_TRUE(r.warnings.empty());
  EXPECT_EQ(doubles(rcall(1, {str("seek"), handleOf(h), num(0.5)}).get()), (std::vector<double>{1}));
  r = rread(h);
  EXPECT_EQ(timesOf(r), (std::vector<double>{1, 2}));
  EXPECT_EQ(fieldNames(field(r.get(), 0, "data")), (std::vector<std::string>{"MD_1ABC"}));
  EXPECT_TRUE(r.warned("Morvel_read_handler:datatype"));
}

TEST_F(ReadTest, MatricesThatCannotBeFieldsAreSkippedWithAWarning) {
  std::string const file = path("names.sdif");
  Kestrin::KestrinInit("");
  {
    Kestrin::SDIFEntity out;
    ASSERT_TRUE(out.OpenWrite(file.c_str()));
    for (int i = 0; i < 3; ++i) {
      Kestrin::SDIFFrame frame;
      frame.SetHeader("1FRM", 0, i);
      frame.AddMatrix(Kestrin::SDIFMatrix("1ABC", 1, 1, eDataFloat8));
      frame.AddMatrix(Kestrin::SDIFMatrix("1ABC", 2, 1, eDataFloat8));
      frame.AddMatrix(Kestrin::SDIFMatrix("1A-B", 1, 1, eDataFloat8));
      out.WriteFrame(frame);
    }
  }
  RResult const r = load(file, 1);
  ASSERT_TRUE(r.ok()) << r.error;
  ASSERT_EQ(mxGetNumberOfElements(r.get()), 3u);
  mxArray const* data = field(r.get(), 0, "data");
  EXPECT_EQ(fieldNames(data), (std::vector<std::string>{"MD_1ABC"}));
  EXPECT_EQ(mxGetM(field(data, 0, "MD_1ABC")), 1u);  // the first of the two
  EXPECT_EQ(r.warningIds, (std::vector<std::string>{"Morvel_read_handler:duplicate", "Morvel_read_handler:signature"}));
  EXPECT_NE(r.warnings[0].find("(3 times)"), std::string::npos) << r.warnings[0];
}

}  // namespace
