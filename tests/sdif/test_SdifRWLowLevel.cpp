// Binary primitives: byte order on disk, caller buffers left untouched,
// short transfers reported, signatures.
#include <gtest/gtest.h>

#include "sdif_test_support.h"

#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

namespace {

::testing::Environment *const gEnv = ::testing::AddGlobalTestEnvironment(new LibraryEnv(""));

// GoogleTest builds a new fixture object for each test, so every test has its own scratch_ and
// path_. gReports is a global that outlives the tests, so SetUp empties it; otherwise the checks
// for an empty or one-entry list would also see reports from earlier tests.
class RWLowLevel : public ::testing::Test {
 protected:
  void SetUp() override { gReports.clear(); }
  // Runs one writer on a fresh file and returns the bytes on disk.
  template <class F>
  std::vector<unsigned char> WriteWith(F write)
  {
    SdifFileT *f = SdifFOpen(path_.c_str(), eModeWrite);
    EXPECT_NE(f, nullptr);
    // EXPECT_NE records the failure but carries on, and ASSERT_NE can't be used because it needs a
    // function returning void. The explicit test keeps write from getting a null file; the caller
    // then compares against an empty vector.
    if (!f)
      return {};
    write(f);
    // The close must come before ReadAll, because bytes still held in the stream buffer are not on
    // disk until then.
    SdifFClose(f);
    return ReadAll(path_);
  }
  ScratchDir scratch_{"sdif_rwll"};
  // Initialised from scratch_, so it has to stay declared after it: members are built in
  // declaration order.
  const std::string path_ = scratch_.Path("data.sdif");
};

// One value per type: the disk bytes are big-endian and the source is unchanged.
TEST_F(RWLowLevel, TypedWritersStoreBigEndianAndKeepTheSource)
{
  // The values are picked so that a wrong byte order shows: -2 is 0xFFFE, 1.0f is 0x3F800000 and
  // -2.0 is 0xC000000000000000. The one-byte types have no order to convert.
  short i2 = -2;
  unsigned short u2 = 0x0102;
  int i4 = 0x01020304;
  unsigned int u4 = 0xA1B2C3D4u;
  float f4 = 1.0f;
  double f8 = -2.0;
  char c = 'x';
  char i1 = -1;
  unsigned char u1 = 0xFE;
  struct Case {
    const char *name;
    // The lambdas capture by reference, so each writer gets the address of the very variable that
    // is compared again at the end of the test.
    std::function<size_t(SdifFileT *)> write;
    Bytes expected;
  } cases[] = {
      {"Int2", [&](SdifFileT *f) { return SdiffWriteInt2(&i2, 1, f); }, {0xFF, 0xFE}},
      {"UInt2", [&](SdifFileT *f) { return SdiffWriteUInt2(&u2, 1, f); }, {0x01, 0x02}},
      {"Int4", [&](SdifFileT *f) { return SdiffWriteInt4(&i4, 1, f); }, {1, 2, 3, 4}},
      {"UInt4", [&](SdifFileT *f) { return SdiffWriteUInt4(&u4, 1, f); }, {0xA1, 0xB2, 0xC3, 0xD4}},
      {"Float4", [&](SdifFileT *f) { return SdiffWriteFloat4(&f4, 1, f); }, {0x3F, 0x80, 0, 0}},
      {"Float8", [&](SdifFileT *f) { return SdiffWriteFloat8(&f8, 1, f); },
       {0xC0, 0, 0, 0, 0, 0, 0, 0}},
      {"Char", [&](SdifFileT *f) { return SdiffWriteChar(&c, 1, f); }, {'x'}},
      {"Int1", [&](SdifFileT *f) { return SdiffWriteInt1(&i1, 1, f); }, {0xFF}},
      {"UInt1", [&](SdifFileT *f) { return SdiffWriteUInt1(&u1, 1, f); }, {0xFE}},
  };
  for (auto &tc : cases) {
    SCOPED_TRACE(tc.name);
    size_t n = 0;
    // The expected bytes are the value alone, so opening and closing the file must add none of
    // their own. n is set inside the callback and can only be checked after WriteWith has
    // returned.
    EXPECT_EQ(WriteWith([&](SdifFileT *f) { n = tc.write(f); }), tc.expected);
    // Writers count items, not bytes: Float8 puts eight bytes on disk and still returns 1.
    EXPECT_EQ(n, 1u);
  }
  EXPECT_EQ(i2, -2);
  EXPECT_EQ(u2, 0x0102);
  EXPECT_EQ(i4, 0x01020304);
  EXPECT_EQ(u4, 0xA1B2C3D4u);
  EXPECT_EQ(f4, 1.0f);
  EXPECT_EQ(f8, -2.0);
  EXPECT_TRUE(gReports.empty());
}

// Counts that cross the 4096-byte conversion runs, for each element size.
TEST_F(RWLowLevel, LongArraysRoundTripAcrossConversionRuns)
{
  // 1500 doubles are 12000 bytes, which is two full runs of 512 items and a partial one of 476.
  // The 2500 floats and the 5000 shorts are 10000 bytes each, so they also end in a partial run.
  std::vector<double> d(1500);
  std::vector<float> fl(2500);
  std::vector<short> s(5000);
  // Steps of 0.5 and 0.25 are exact in binary, so the later comparisons can ask for equality. The
  // largest short is 4999 * 7 - 3000 = 31993, which still fits.
  for (size_t i = 0; i < d.size(); i++) d[i] = (double)i * 0.5 - 7;
  for (size_t i = 0; i < fl.size(); i++) fl[i] = (float)i * 0.25f;
  for (size_t i = 0; i < s.size(); i++) s[i] = (short)(i * 7 - 3000);
  const auto d0 = d;
  const auto fl0 = fl;
  const auto s0 = s;

  SdifFileT *f = SdifFOpen(path_.c_str(), eModeWrite);
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(SdiffWriteFloat8(d.data(), d.size(), f), d.size());
  EXPECT_EQ(SdiffWriteFloat4(fl.data(), fl.size(), f), fl.size());
  EXPECT_EQ(SdiffWriteInt2(s.data(), s.size(), f), s.size());
  SdifFClose(f);
  EXPECT_EQ(d, d0);
  EXPECT_EQ(fl, fl0);
  EXPECT_EQ(s, s0);

  Bytes disk = ReadAll(path_);
  // 12000 + 10000 + 10000 = 32000 bytes. This has to be an ASSERT, since the next check forms
  // iterators up to byte 12000.
  ASSERT_EQ(disk.size(), d.size() * 8 + fl.size() * 4 + s.size() * 2);
  // Element 1499 of the doubles (-7 + 749.5 = 742.5 = 0x4087340000000000) is in the last run.
  const Bytes last = {0x40, 0x87, 0x34, 0, 0, 0, 0, 0};
  EXPECT_EQ(Bytes(disk.begin() + 1499 * 8, disk.begin() + 1500 * 8), last);

  f = SdifFOpen(path_.c_str(), eModeRead);
  ASSERT_NE(f, nullptr);
  std::vector<double> rd(d.size());
  std::vector<float> rf(fl.size());
  std::vector<short> rs(s.size());
  // The file has no headers between the arrays, so the reads must follow the order and the lengths
  // of the writes.
  EXPECT_EQ(SdiffReadFloat8(rd.data(), rd.size(), f), rd.size());
  EXPECT_EQ(SdiffReadFloat4(rf.data(), rf.size(), f), rf.size());
  EXPECT_EQ(SdiffReadInt2(rs.data(), rs.size(), f), rs.size());
  SdifFClose(f);
  EXPECT_EQ(rd, d0);
  EXPECT_EQ(rf, fl0);
  EXPECT_EQ(rs, s0);
  EXPECT_TRUE(gReports.empty());
}

// Column-major matrices of every item size and of odd shapes (empty ones,
// single rows and columns, rows wider than the transfer buffer, rows that
// several blocks share) go out in row order, big-endian, and come back into
// their places; the source is not touched.
TEST_F(RWLowLevel, ColumnMajorMatricesTransposeAndConvertInOnePass)
{
  struct Shape {
    uint32_t rows, cols;
  } const shapes[] = {{0, 3}, {3, 0}, {1, 1}, {1, 7}, {7, 1}, {3, 5},
                      {37, 41}, {5000, 3}, {2, 5000}, {3, 20000}};
  for (size_t item : {1, 2, 4, 8}) {
    for (const Shape &sh : shapes) {
      SCOPED_TRACE(std::to_string(item) + " bytes, " + std::to_string(sh.rows) + " x " +
                   std::to_string(sh.cols));
      const size_t n = (size_t)sh.rows * sh.cols;
      Bytes source(n * item);
      // i * 7 alone repeats every 256 bytes; the i / 251 term shifts the pattern so that items
      // taken from the wrong place are noticed. Byte 256 becomes 1 instead of 0 again.
      for (size_t i = 0; i < source.size(); i++)
        source[i] = (uint8_t)(i * 7 + i / 251);
      const Bytes before = source;
      Bytes expected;  // row after row, each item's bytes reversed
      for (uint32_t r = 0; r < sh.rows; r++)
        for (uint32_t c = 0; c < sh.cols; c++) {
          // In the source, item (r, c) is at c * rows + r, and on disk at r * cols + c. In the 3 x
          // 5 matrix, row 2 of column 1 is source item 5 and disk item 11.
          const uint8_t *it = &source[((size_t)c * sh.rows + r) * item];
          for (size_t b = item; b-- > 0;)
            expected.push_back(it[b]);
        }
      size_t written = 0;
      EXPECT_EQ(WriteWith([&](SdifFileT *f) {
                  written = SdiffWriteColumnMajor(source.data(), item, sh.rows, sh.cols, f);
                }),
                expected);
      // The count is in items and is 0 for the empty shapes, which must not raise a report either.
      EXPECT_EQ(written, n);
      EXPECT_EQ(source, before);

      Bytes converted(n * item);
      // The memory-to-memory conversion has to give the same bytes as the file writer, so both are
      // held against one expected array.
      SdifColumnMajorToDiskOrder(source.data(), converted.data(), item, sh.rows, sh.cols);
      EXPECT_EQ(converted, expected);

      SdifFileT *f = SdifFOpen(path_.c_str(), eModeRead);
      ASSERT_NE(f, nullptr);
      // The filler makes an item that the read skipped stand out from the source pattern.
      Bytes back(n * item, 0xEE);
      EXPECT_EQ(SdiffReadColumnMajor(back.data(), item, sh.rows, sh.cols, f), n);
      SdifFClose(f);
      EXPECT_EQ(back, source);
    }
  }
  EXPECT_TRUE(gReports.empty());
}

// A column-major read of a cut matrix sets the items that were there, in
// their places, leaves the others alone and reports the short read once.
TEST_F(RWLowLevel, ColumnMajorReadOfACutMatrix)
{
  const uint32_t rows = 3, cols = 4;
  // The values run from 0x100 to 0x10B, so none of them can be mistaken for the 0xFFFF filler used
  // below.
  std::vector<uint16_t> values(rows * cols);
  for (size_t i = 0; i < values.size(); i++)
    values[i] = (uint16_t)(0x100 + i);
  WriteWith([&](SdifFileT *f) { SdiffWriteColumnMajor(values.data(), 2, rows, cols, f); });
  Bytes disk = ReadAll(path_);
  disk.resize(2 * 6 + 1);  // the first row and a half, and one byte more
  {
    // The inner scope closes the stream, which puts the 13 bytes on disk before SdifFOpen reads
    // them.
    std::ofstream out(path_, std::ios::binary | std::ios::trunc);
    out.write((const char *)disk.data(), (std::streamsize)disk.size());
  }
  SdifFileT *f = SdifFOpen(path_.c_str(), eModeRead);
  ASSERT_NE(f, nullptr);
  std::vector<uint16_t> back(rows * cols, 0xFFFF);
  // Thirteen bytes hold six whole items; the odd byte is half of a seventh and is not counted.
  EXPECT_EQ(SdiffReadColumnMajor(back.data(), 2, rows, cols, f), 6u);
  SdifFClose(f);
  ExpectOneReport(eErrEof, "Sdiffread");
  for (uint32_t r = 0; r < rows; r++)
    for (uint32_t c = 0; c < cols; c++) {
      size_t const at = c * rows + r;
      // The cut follows disk order, not memory order. Row 1, column 1 is disk item 5 and was read
      // into back[4]; row 1, column 2 is disk item 6 and keeps the filler.
      bool const read = r * cols + c < 6;
      EXPECT_EQ(back[at], read ? values[at] : 0xFFFF) << r << ", " << c;
    }
}

// The little-endian family always reverses; typed writers only on hosts coded 2 or 4.
TEST_F(RWLowLevel, ConversionFollowsTheHostCode)
{
  const unsigned short v2 = 0x0102;
  const unsigned int v4 = 0x01020304u;
  unsigned char native2[2], native4[4];
  memcpy(native2, &v2, 2);
  memcpy(native4, &v4, 4);
  const Bytes reversed = {1, 2, 1, 2, 3, 4};
  const Bytes native = {native2[0], native2[1], native4[0], native4[1], native4[2], native4[3]};

  // The host code is a global used by the conversions, so it must be put back before this test
  // ends or later tests would convert by the wrong rule.
  const int saved = gSdifMachineType;
  struct Case {
    int code;
    Bytes typed;
  } cases[] = {{2, reversed}, {4, reversed}, {0, native}};
  for (auto &tc : cases) {
    SCOPED_TRACE(tc.code);
    gSdifMachineType = tc.code;
    EXPECT_EQ(WriteWith([&](SdifFileT *f) {
                SdiffWriteUInt2(&v2, 1, f);
                SdiffWriteUInt4(&v4, 1, f);
              }),
              tc.typed);
    // This second run replaces the file from the typed writers, so the reads below see the
    // little-endian family's output.
    EXPECT_EQ(WriteWith([&](SdifFileT *f) {
                SdiffwriteLittleEndian2(&v2, 1, f);
                SdiffwriteLittleEndian4(&v4, 1, f);
              }),
              reversed);
    unsigned int back = 0;
    SdifFileT *f = SdifFOpen(path_.c_str(), eModeRead);
    if (!f) {
      ADD_FAILURE() << "cannot reopen";
      // break, not return or an ASSERT, so that the line restoring gSdifMachineType is still
      // reached.
      break;
    }
    unsigned short back2 = 0;
    EXPECT_EQ(SdiffreadLittleEndian2(&back2, 1, f), 1u);
    EXPECT_EQ(SdiffreadLittleEndian4(&back, 1, f), 1u);
    SdifFClose(f);
    EXPECT_EQ(back2, v2);
    EXPECT_EQ(back, v4);
  }
  gSdifMachineType = saved;
  const unsigned long long v8 = 0x0102030405060708ull;
  EXPECT_EQ(WriteWith([&](SdifFileT *f) { SdiffwriteLittleEndian8(&v8, 1, f); }),
            (Bytes{1, 2, 3, 4, 5, 6, 7, 8}));
}

TEST_F(RWLowLevel, ShortReadIsReportedWithThePosition)
{
  // One whole big-endian int and half of another: four are asked for, one is returned, and v[0]
  // becomes 1.
  WriteAll(path_, {0, 0, 0, 1, 0, 0});
  SdifFileT *f = SdifFOpen(path_.c_str(), eModeRead);
  ASSERT_NE(f, nullptr);
  int v[4] = {9, 9, 9, 9};
  EXPECT_EQ(SdiffReadInt4(v, 4, f), 1u);
  EXPECT_EQ(v[0], 1);
  ASSERT_EQ(gReports.size(), 1u);
  EXPECT_EQ(gReports[0].tag, eErrEof);
  ASSERT_NE(SdifFLastError(f), nullptr);
  // The number in the message is 6, the end of the file, not 4, the end of the last whole item.
  EXPECT_STREQ(SdifFLastError(f)->Message, "Sdiffread 6");
  EXPECT_EQ(f->ErrorCount[eLevelFatal], 1);
  SdifFClose(f);
}

TEST_F(RWLowLevel, ShortWriteIsReported)
{
  if (access("/dev/full", W_OK) != 0)
    GTEST_SKIP() << "no /dev/full";
  SdifFileT *f = SdifFOpen("/dev/full", eModeWrite);
  ASSERT_NE(f, nullptr);
  // 300000 doubles are 2400000 bytes, so the stream has to flush to the full device during the
  // call and the count comes back short. A smaller array could sit in the buffer until the close.
  std::vector<double> d(300000, 1.0); // more than the 1 MiB stream buffer holds
  EXPECT_LT(SdiffWriteFloat8(d.data(), d.size(), f), d.size());
  ASSERT_FALSE(gReports.empty());
  EXPECT_EQ(gReports[0].tag, eErrEof);
  EXPECT_EQ(std::string(SdifFLastError(f)->Message).rfind("Sdiffwrite ", 0), 0u);
  SdifFClose(f);
}

TEST_F(RWLowLevel, SignatureReadStopsQuietlyAtEndOfData)
{
  struct Case {
    Bytes content;
    int tag;
    SdifSignature sig;
    size_t counted;
  } cases[] = {
      {{'S', 'D', 'I', 'F'}, eErrNoError, 0x53444946u, 4},
      {{'1', 'F', 'Q', '0', 'x'}, eErrNoError, 0x31465130u, 4},
      {{}, eErrEof, 0, 0},
      {{'S', 'D'}, eErrEof, 0, 0},
  };
  for (auto &tc : cases) {
    SCOPED_TRACE(tc.content.size());
    WriteAll(path_, tc.content);
    SdifFileT *f = SdifFOpen(path_.c_str(), eModeRead);
    ASSERT_NE(f, nullptr);
    // The preset value proves that a failed read sets CurrSignature to 0 and doesn't leave the old
    // one there.
    f->CurrSignature = 0xDEADBEEF;
    size_t counted = 0;
    EXPECT_EQ(SdifFGetSignature(f, &counted), tc.tag);
    EXPECT_EQ(f->CurrSignature, tc.sig);
    // A signature counts only when it is complete: the two-byte file leaves the counter at 0.
    EXPECT_EQ(counted, tc.counted);
    SdifSignature s = 1;
    // Only the four-byte file is used up by the first read. The five-byte one still has its 'x',
    // so a second read there would not start at the end of data.
    if (tc.tag == eErrNoError && tc.content.size() == 4) {
      EXPECT_EQ(SdiffReadSignature(&s, f, &counted), eErrEof);
      EXPECT_EQ(s, 0u);
    }
    SdifFClose(f);
  }
  // Unlike the numeric readers, a signature read at the end of data only returns eErrEof and files
  // no report, so callers can use it to end a loop.
  EXPECT_TRUE(gReports.empty());
}

TEST_F(RWLowLevel, SignatureAndStringWriters)
{
  size_t sigItems = 0, strBytes = 0;
  Bytes disk = WriteWith([&](SdifFileT *f) {
    // The two return values have different units: a signature is one item of four bytes, a string
    // is counted in bytes. The string goes out without its terminating zero or any padding.
    sigItems = SdiffWriteSignature(SdifSignatureFromChars('1', 'T', 'Y', 'P'), f);
    strBytes = SdiffWriteString("ab c", f);
  });
  EXPECT_EQ(disk, (Bytes{'1', 'T', 'Y', 'P', 'a', 'b', ' ', 'c'}));
  EXPECT_EQ(sigItems, 1u);
  EXPECT_EQ(strBytes, 4u);
}

}  // namespace
