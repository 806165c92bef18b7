// Writing frames and matrices: byte layout checked independently of the
// reader, size patching, refusals and short writes.
#include <gtest/gtest.h>

#include "sdif_test_support.h"

#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace {

// Writes frames and matrices through the library and compares the bytes that arrive with an
// expectation put together by ByteBuilder, so a mistake shared with the reader cannot hide. Most
// tests start from OpenWithHeader, which leaves 16 bytes of general header in the file; the first
// frame therefore starts at offset 16 and patch offsets count from there. Output is buffered, so a
// test closes or flushes the file before it reads the bytes back. The refusal tests check that the
// general header is all the output there is.
const auto *const gEnv = ::testing::AddGlobalTestEnvironment(new LibraryEnv(""));

class FrameIoWriteTest : public ::testing::Test {
protected:
  void SetUp() override
  {
    gReports.clear();
    path = TestFilePath("frameio_write_");
  }
  void TearDown() override { remove(path.c_str()); }
  // Hands over an open file that the caller has to close. Opening for writing starts the file
  // anew, so a second call within one test replaces what the first one wrote.
  SdifFileT *OpenWithHeader()
  {
    SdifFileT *f = SdifFOpen(path.c_str(), eModeWrite);
    EXPECT_NE(f, nullptr);
    if (f) {
      EXPECT_EQ(SdifFWriteGeneralHeader(f), 16u);
    }
    return f;
  }
  std::string path;
};

TEST_F(FrameIoWriteTest, FrameOfOneFloatIs48Bytes)
{
  SdifFileT *f = OpenWithHeader();
  float value = 1.5f;
  // 24 bytes of frame header, 16 of matrix header, 4 of data and 4 of padding up to a multiple of
  // 8 make 48.
  EXPECT_EQ(SdifFWriteFrameAndOneMatrix(f, Sig("XFRM"), 3, 0.5, Sig("XMAT"), eDataFloat4, 1, 1,
                                        &value),
            48u);
  EXPECT_EQ(f->StartChunkPos, 16);
  SdifFClose(f);

  ByteBuilder e;
  e.v = kGeneralHeader;
  // The size field leaves out the signature and itself: 48 - 8 = 40.
  e.sig("XFRM").u32(40).f64(0.5).u32(3).u32(1);
  e.sig("XMAT").u32(0x0004).u32(1).u32(1).u32(0x3FC00000).zeros(4);
  EXPECT_EQ(ReadAll(path), e.v);
  EXPECT_TRUE(gReports.empty());
}

TEST_F(FrameIoWriteTest, EveryDataTypeHasItsBigEndianLayout)
{
  // Element bit patterns per data type, stored row after row.
  struct Case {
    const char *sig;
    SdifDataTypeE type;
    uint32_t rows, cols;
    std::vector<uint64_t> elems;
  } cases[] = {
      {"XF4_", eDataFloat4, 2, 1, {0x3FC00000, 0xC0000000}},
      {"XF8_", eDataFloat8, 1, 1, {0x3FD0000000000000}},
      {"XI1_", eDataInt1, 1, 3, {0xFF, 0x02, 0x80}},
      {"XI2_", eDataInt2, 1, 2, {0xFFFE, 0x012C}},
      {"XI4_", eDataInt4, 1, 2, {0xFFFFFFFD, 0x00011170}},
      {"XU1_", eDataUInt1, 1, 1, {0xFF}},
      {"XU2_", eDataUInt2, 3, 1, {0xFFFF, 0x0001, 0x1234}},
      {"XU4_", eDataUInt4, 1, 1, {0xEE6B2800}},
      {"XTXT", eDataText, 1, 5, {'a', 'b', 'c', 0, 'd'}},
  };
  ByteBuilder matrices;
  // Starts with the part of the frame header that the size covers: 8 bytes of time, 4 of stream ID
  // and 4 of matrix count.
  uint32_t frameSize = 16;
  std::vector<std::vector<uint8_t>> host;
  for (const Case &c : cases) {
    // The low byte of a type code is its element size, so 0x0102 gives 2.
    int esize = c.type & 0xFF;
    std::vector<uint8_t> buf(c.elems.size() * esize);
    matrices.sig(c.sig).u32(c.type).u32(c.rows).u32(c.cols);
    for (size_t i = 0; i < c.elems.size(); i++) {
      uint8_t u1 = (uint8_t)c.elems[i];
      uint16_t u2 = (uint16_t)c.elems[i];
      uint32_t u4 = (uint32_t)c.elems[i];
      uint64_t u8 = c.elems[i];
      // Each pattern is narrowed to an integer of its own width before the copy. The first bytes
      // of the 64-bit value would be the right ones on little-endian hosts only.
      const void *src = esize == 1 ? (const void *)&u1
                        : esize == 2 ? (const void *)&u2
                        : esize == 4 ? (const void *)&u4
                                     : (const void *)&u8;
      memcpy(&buf[i * esize], src, esize);
      matrices.be(c.elems[i], esize);
    }
    // The outer remainder turns a padding of 8 into 0: 6 data bytes get 2, 8 data bytes get (8 -
    // 0) % 8 = 0.
    size_t data = buf.size(), pad = (8 - data % 8) % 8;
    matrices.zeros(pad);
    frameSize += 16 + data + pad;
    host.push_back(buf);
  }

  SdifFileT *f = OpenWithHeader();
  // 9 is the number of entries in cases and has to follow that table. The call takes count, stream
  // ID and time in this order, while the file stores time, stream ID and count.
  SdifFSetCurrFrameHeader(f, Sig("XALL"), frameSize, 9, 0xFFFFFFFEu, -1.0);
  EXPECT_EQ(SdifFWriteFrameHeader(f), 24u);
  for (size_t i = 0; i < host.size(); i++) {
    const Case &c = cases[i];
    // The values go out in big-endian order, so a writer that swapped them in place would change
    // the caller's array; the copy shows whether it did.
    std::vector<uint8_t> before = host[i];
    EXPECT_EQ(SdifFWriteMatrix(f, Sig(c.sig), c.type, c.rows, c.cols, host[i].data()),
              SdifSizeOfMatrix(c.type, c.rows, c.cols))
        << c.sig;
    EXPECT_EQ(before, host[i]) << "caller's values changed";
  }
  // A matrix written row by row: Int2, 2 x 3, then 4 bytes of padding.
  SdifFSetCurrFrameHeader(f, Sig("XROW"), 16 + 32, 1, 2, 1.0);
  EXPECT_EQ(SdifFWriteFrameHeader(f), 24u);
  SdifFSetCurrMatrixHeader(f, Sig("XI2_"), eDataInt2, 2, 3);
  EXPECT_EQ(SdifFWriteMatrixHeader(f), 16u);
  for (int r = 0; r < 2; r++) {
    for (uint32_t c = 1; c <= 3; c++)
      SdifFSetCurrOneRowCol(f, c, -(10 * r + (double)c));
    // A row is written without padding, 3 x 2 = 6 bytes. Padding belongs to the matrix as a whole
    // and comes once, after the last row.
    EXPECT_EQ(SdifFWriteOneRow(f), 6u);
  }
  EXPECT_EQ(SdifFWritePadding(f, SdifPaddingCalculate(12)), 4u);
  EXPECT_EQ(SdifFWritePadding(f, 0), 0u);
  EXPECT_EQ(SdifFWriteChunkHeader(f, Sig("XEND"), 0xFFFFFFFFu), 8u);
  SdifFClose(f);

  ByteBuilder e;
  e.v = kGeneralHeader;
  e.sig("XALL").u32(frameSize).f64(-1.0).u32(0xFFFFFFFEu).u32(9);
  e.v.insert(e.v.end(), matrices.v.begin(), matrices.v.end());
  e.sig("XROW").u32(48).f64(1.0).u32(2).u32(1);
  e.sig("XI2_").u32(0x0102).u32(2).u32(3);
  // The values come from -(10 * r + c) with columns counted from 1, so row 1 starts with -11. The
  // cast gives the two's complement pattern, 0xFFFF for -1.
  for (int16_t x : {-1, -2, -3, -11, -12, -13})
    e.be((uint16_t)x, 2);
  e.zeros(4);
  e.sig("XEND").u32(0xFFFFFFFFu);
  EXPECT_EQ(ReadAll(path), e.v);
  EXPECT_EQ(frameSize % 8, 0u);
  EXPECT_TRUE(gReports.empty());
}

TEST_F(FrameIoWriteTest, UpdateFrameHeaderPatchesSizeAndMatrixCount)
{
  SdifFileT *f = OpenWithHeader();
  // Size and matrix count are placeholders here, to be patched once the matrices are written.
  SdifFSetCurrFrameHeader(f, Sig("XFRM"), 0xFFFFFFFFu, 0, 1, 1.0);
  SdifFWriteFrameHeader(f);
  EXPECT_EQ(f->StartChunkPos, 16);
  float v[4] = {1, 2, 3, 4};
  SdifFWriteMatrix(f, Sig("XMA1"), eDataFloat4, 1, 1, v);
  SdifFWriteMatrix(f, Sig("XMA2"), eDataFloat4, 2, 2, v);
  long end = ftell(f->Stream);
  // ReadAll opens the file by its path and would miss bytes still held in the stream's buffer.
  fflush(f->Stream);
  std::vector<uint8_t> before = ReadAll(path);

  // 16 is the covered part of the frame header, 24 the first matrix (16 + 4 + 4 of padding) and 32
  // the second (16 + 16), 72 in all.
  ASSERT_EQ(SdifUpdateFrameHeader(f, 16 + 24 + 32, 2), 0);
  // Patching seeks back to the frame header, so the position has to return to the end or the next
  // write would land inside the frame.
  EXPECT_EQ(ftell(f->Stream), end);
  EXPECT_EQ(f->Pos, end);
  fflush(f->Stream);
  std::vector<uint8_t> after = ReadAll(path);
  ASSERT_EQ(after.size(), before.size());
  std::vector<uint8_t> expect = before;
  const uint8_t size[] = {0, 0, 0, 72}, count[] = {0, 0, 0, 2};
  // Within the frame, the size follows the 4-byte signature at offset 4, and the matrix count
  // follows signature, size, time and stream ID at 4 + 4 + 8 + 4 = 20.
  memcpy(&expect[16 + 4], size, 4);
  memcpy(&expect[16 + 20], count, 4);
  EXPECT_EQ(after, expect);

  // Touches the size alone, so the count of 2 from the first patch stays. Four different bytes
  // would expose a wrong byte order.
  ASSERT_EQ(SdifUpdateChunkSize(f, 0x01020304), 0);
  EXPECT_EQ(ftell(f->Stream), end);
  SdifFClose(f);
  const uint8_t size2[] = {1, 2, 3, 4};
  memcpy(&expect[16 + 4], size2, 4);
  EXPECT_EQ(ReadAll(path), expect);
  EXPECT_TRUE(gReports.empty());
}

TEST_F(FrameIoWriteTest, PatchingAPipeIsRefusedAndLeavesTheOutputAlone)
{
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  std::string name = "/dev/fd/" + std::to_string(fds[1]);
  SdifFileT *f = SdifFOpen(name.c_str(), eModeWrite);
  ASSERT_NE(f, nullptr);
  // The library holds its own write end now. With this one closed, SdifFClose ends the last of
  // them, and the read below cannot wait for more data.
  close(fds[1]);
  EXPECT_EQ(f->isSeekable, 0);
  SdifFWriteGeneralHeader(f);

  std::string notices;
  {
    StdErrCapture err;
    EXPECT_EQ(SdifUpdateFrameHeader(f, 40, 1), -1);
    EXPECT_EQ(SdifUpdateChunkSize(f, 40), -1);
    notices = err.Text();
  }
  SdifFClose(f);
  // Both calls fail, but the frame header update alone prints a notice.
  EXPECT_EQ(notices, "*Sdif* SdifUpdateFrameHeader: Can't update non-seekable stream\n\n");

  std::vector<uint8_t> out(64);
  // Asks for more than 16 bytes so that anything a refused patch had put into the pipe would show
  // up in the count.
  ssize_t n = read(fds[0], out.data(), out.size());
  close(fds[0]);
  ASSERT_EQ(n, 16);
  out.resize(16);
  EXPECT_EQ(out, kGeneralHeader);
  EXPECT_TRUE(gReports.empty());
}

TEST_F(FrameIoWriteTest, MatricesTooLargeForAFrameAreRefusedUnwritten)
{
  struct Case {
    SdifDataTypeE type;
    uint32_t rows, cols;
  } cases[] = {
      {eDataFloat8, 0x10000, 0x10000}, // 32 GiB: a 32-bit product would be 0
      {eDataFloat4, 0x40000000, 1},    // 4 GiB exactly
      {eDataUInt1, 0xFFFFFFFFu, 1},    // fits 32 bits, but not with the headers
  };
  SdifFileT *f = OpenWithHeader();
  // One element is enough because a refusal has to come before the values are read.
  double dummy[1] = {0};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.rows);
    EXPECT_EQ(SdifFWriteMatrix(f, Sig("XMAT"), c.type, c.rows, c.cols, dummy), 0u);
    ExpectOneReport(eErrBadHeader, "does not fit a 32-bit frame size");
    EXPECT_EQ(SdifFWriteFrameAndOneMatrix(f, Sig("XFRM"), 0, 0, Sig("XMAT"), c.type, c.rows,
                                          c.cols, dummy),
              0u);
    ExpectOneReport(eErrBadHeader, "does not fit a 32-bit frame size");
    // The stream's own position also covers bytes that would still sit in its buffer.
    EXPECT_EQ(ftell(f->Stream), 16);
  }
  SdifFClose(f);
  EXPECT_EQ(ReadAll(path), kGeneralHeader);
}

TEST_F(FrameIoWriteTest, UnknownDataTypesAreWrittenAsFloats)
{
  SdifFileT *f = OpenWithHeader();
  float v[2] = {1.5f, -2.0f};
  SdifFWriteMatrix(f, Sig("XMAT"), (SdifDataTypeE)0x0105, 1, 2, v);
  ExpectOneReport(eErrTypeDataNotSupported, "OneRow 0x0105, then Float4 used");
  SdifFClose(f);
  ByteBuilder e;
  e.v = kGeneralHeader;
  // The unknown code is stored as given, but the values go out as 4-byte floats. Their 8 bytes
  // need no padding, whereas 2 x 5 bytes, taken from the code, would need 6.
  e.sig("XMAT").u32(0x0105).u32(1).u32(2).u32(0x3FC00000).u32(0xC0000000);
  EXPECT_EQ(ReadAll(path), e.v);
}

// A whole frame in one call writes the bytes of its header and matrices
// written one by one, whatever falls where in the gathering buffer: small
// matrices only, one larger than the buffer among them, many that fill it
// together, column-major values, a data type the format does not know (its
// warning as before).  The frame and matrix state ends as the one-by-one
// writers leave it.
TEST_F(FrameIoWriteTest, WholeFramesWriteTheBytesOfTheirParts)
{
  std::vector<double> big(700, 0.25);  // 5600 bytes
  for (size_t i = 0; i < big.size(); i++)
    big[i] = (double)i;
  const short s6[6] = {1, -2, 3, -4, 5, -6};
  const short s6t[6] = {1, 3, 5, -2, -4, -6};  // the same 2 x 3 matrix, column-major
  const char text[5] = {'a', 'b', 'c', 'd', 'e'};
  const float f2[2] = {1.5f, -2.0f};
  std::vector<SdifMatrixOutT> many;
  // Each of these takes 16 + 16 = 32 bytes, 9600 in all. The entries point into big, which must
  // not be resized while they are in use.
  for (int i = 0; i < 300; i++)
    many.push_back({Sig("XMAN"), eDataFloat8, 1, 2, big.data() + i, 0});
  // The matrices without elements come with a null data pointer, as 0 x 4 and 3 x 0 leave nothing
  // to read.
  struct Case {
    const char *name;
    std::vector<SdifMatrixOutT> matrices;
    int warnings;
  } cases[] = {
      {"no matrix", {}, 0},
      {"small", {{Sig("XI2_"), eDataInt2, 2, 3, s6, 0}, {Sig("XTXT"), eDataText, 1, 5, text, 0}}, 0},
      {"column-major", {{Sig("XI2_"), eDataInt2, 2, 3, s6t, 1}, {Sig("XBIG"), eDataFloat8, 7, 100, big.data(), 1}}, 0},
      {"large among small",
       {{Sig("XTXT"), eDataText, 1, 5, text, 0}, {Sig("XBIG"), eDataFloat8, 1, 700, big.data(), 0},
        {Sig("XI2_"), eDataInt2, 1, 6, s6, 0}},
       0},
      {"many", many, 0},
      {"unknown type", {{Sig("XI2_"), eDataInt2, 2, 3, s6, 0}, {Sig("XUNK"), (SdifDataTypeE)0x0105, 1, 2, f2, 0}}, 1},
      {"empty", {{Sig("XEMP"), eDataFloat8, 0, 4, nullptr, 0}, {Sig("XEMQ"), eDataInt1, 3, 0, nullptr, 1}}, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    uint32_t const count = (uint32_t)c.matrices.size();
    // One by one: header, then each matrix.
    SdifFileT *f = OpenWithHeader();
    // Summed in 64 bits and narrowed when the header is set, from the declared types, so for the
    // unknown type it differs from the bytes written.
    uint64_t frameSize = 16;
    for (const SdifMatrixOutT &m : c.matrices)
      frameSize += SdifSizeOfMatrix(m.DataType, m.NbRow, m.NbCol);
    SdifFSetCurrFrameHeader(f, Sig("XFRM"), (uint32_t)frameSize, count, 7, 2.5);
    SdifFWriteFrameHeader(f);
    for (const SdifMatrixOutT &m : c.matrices) {
      if (m.ColumnMajor) {
        SdifFWriteMatrixColumnMajor(f, m.Signature, m.DataType, m.NbRow, m.NbCol, m.Data);
      } else {
        SdifFWriteMatrix(f, m.Signature, m.DataType, m.NbRow, m.NbCol, m.Data);
      }
    }
    SdifFClose(f);
    // Has to happen before the second pass, which writes to the same path.
    const Bytes expected = ReadAll(path);
    EXPECT_EQ(gReports.size(), (size_t)c.warnings);
    gReports.clear();

    f = OpenWithHeader();
    // Of an unknown data type, the bytes written (as 32-bit floats), not those declared.
    EXPECT_EQ(SdifFWriteFrame(f, Sig("XFRM"), 7, 2.5, count, c.matrices.data()),
              c.warnings ? expected.size() - 16 : 8 + frameSize);
    EXPECT_EQ(f->StartChunkPos, 16);
    EXPECT_EQ(f->CurrFramH->Size, frameSize);
    EXPECT_EQ(f->CurrFramH->NbMatrix, count);
    // A frame without matrices sets no matrix header, and back() needs a vector that is not empty.
    if (count > 0) {
      EXPECT_EQ(f->CurrMtrxH->Signature, c.matrices.back().Signature);
      EXPECT_EQ(f->CurrMtrxH->NbCol, c.matrices.back().NbCol);
      EXPECT_EQ(f->CurrOneRow->NbData, c.matrices.back().NbCol);
    }
    SdifFClose(f);
    EXPECT_EQ(ReadAll(path), expected);
    EXPECT_EQ(gReports.size(), (size_t)c.warnings);
    if (c.warnings) {
      EXPECT_TRUE(Reported(eErrTypeDataNotSupported, "OneRow 0x0105, then Float4 used"));
    }
    gReports.clear();
  }
}

// A frame whose size cannot be written in its header is refused before
// anything is written.
TEST_F(FrameIoWriteTest, WholeFramesTooLargeAreRefusedUnwritten)
{
  double dummy = 0;
  // Each matrix takes 40000 x 5000 x 8 = 1.6 billion bytes and would fit alone. Three make 4.8
  // billion, beyond the 4,294,967,295 of a 32-bit size, so the sum has to be checked too.
  std::vector<SdifMatrixOutT> m(3, {Sig("XBIG"), eDataFloat8, 40000, 5000, &dummy, 0});
  SdifFileT *f = OpenWithHeader();
  EXPECT_EQ(SdifFWriteFrame(f, Sig("XFRM"), 0, 0, 3, m.data()), 0u);
  ExpectOneReport(eErrBadHeader, "does not fit a 32-bit frame size");
  m.resize(1);
  // Now a single matrix is too large by itself, at about 86 trillion bytes.
  m[0].NbRow = 0x7FFFFFFF;
  EXPECT_EQ(SdifFWriteFrame(f, Sig("XFRM"), 0, 0, 1, m.data()), 0u);
  ExpectOneReport(eErrBadHeader, "does not fit a 32-bit frame size");
  SdifFClose(f);
  EXPECT_EQ(ReadAll(path), kGeneralHeader);
}

TEST_F(FrameIoWriteTest, ShortWritesAreReported)
{
  // Linux opens this device like a normal file but fails writes to it with "no space left".
  SdifFileT *f = SdifFOpen("/dev/full", eModeWrite);
  ASSERT_NE(f, nullptr);
  // 8 MB do not fit the stream's buffer, so the failure comes up during the call and not just at
  // closing.
  std::vector<double> big(1000 * 1000, 1.0);
  size_t n = SdifFWriteFrameAndOneMatrix(f, Sig("XFRM"), 0, 0, Sig("XMAT"), eDataFloat8, 1000,
                                         1000, big.data());
  EXPECT_LT(n, 24 + SdifSizeOfMatrix(eDataFloat8, 1000, 1000));
  ASSERT_FALSE(gReports.empty());
  // A short write carries the same tag as a read that meets the end of a file.
  EXPECT_EQ(gReports[0].tag, eErrEof);
  gReports.clear();
  SdifFClose(f);
  gReports.clear();
}

} // namespace
