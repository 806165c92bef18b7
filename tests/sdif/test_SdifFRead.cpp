// Reading frames and matrices back, skipping them, damaged and cut files,
// and the search for frames of given signatures.
#include <gtest/gtest.h>

#include "sdif_test_support.h"

#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace {

const auto *const gEnv = ::testing::AddGlobalTestEnvironment(new LibraryEnv(""));

// One matrix to write and read back: values are given as doubles.
struct Mtx {
  const char *sig;
  SdifDataTypeE type;
  uint32_t rows, cols;
  std::vector<double> values;
};

const std::vector<Mtx> kAllTypes = {
    {"XF4_", eDataFloat4, 2, 2, {1.5, -2.25, 3, 1e-3f}},
    {"XF8_", eDataFloat8, 1, 2, {0.1, 1e300}},
    {"XI1_", eDataInt1, 3, 1, {-128, 127, 5}},
    {"XI2_", eDataInt2, 1, 3, {-32768, 32767, 0}},
    {"XI4_", eDataInt4, 2, 1, {-2147483648.0, 2147483647.0}},
    {"XU1_", eDataUInt1, 1, 2, {0, 255}},
    {"XU2_", eDataUInt2, 1, 2, {65535, 1}},
    {"XU4_", eDataUInt4, 1, 2, {4294967295.0, 7}},
    {"XTXT", eDataText, 1, 4, {'h', 'i', 0, '!'}},
};

// Writes m (values converted through a matrix data record).
size_t WriteMtx(SdifFileT *f, const Mtx &m)
{
  SdifMatrixDataT *md = SdifCreateMatrixData(Sig(m.sig), m.type, m.rows, m.cols);
  for (uint32_t r = 0; r < m.rows; r++)
    for (uint32_t c = 0; c < m.cols; c++)
      SdifMatrixDataPutValue(md, r + 1, c + 1, m.values[r * m.cols + c]);
  size_t n = SdifFWriteMatrix(f, Sig(m.sig), m.type, m.rows, m.cols, md->Data);
  SdifKillMatrixData(md);
  return n;
}

class FrameIoReadTest : public ::testing::Test {
protected:
  void SetUp() override
  {
    gReports.clear();
    path = TestFilePath("frameio_read_");
  }
  void TearDown() override
  {
    if (in)
      SdifFClose(in);
    remove(path.c_str());
  }

  // Writes a file: general header, then whatever body() writes.
  void Write(const std::function<void(SdifFileT *)> &body)
  {
    SdifFileT *f = SdifFOpen(path.c_str(), eModeWrite);
    ASSERT_NE(f, nullptr);
    SdifFWriteGeneralHeader(f);
    body(f);
    SdifFClose(f);
  }

  // Opens name for reading with the matrix types of kAllTypes, XMAT, XMA1,
  // XMA2 and the frame types XALL and XFRM declared; reads the general
  // header and the first signature.
  SdifFileT *Open(const std::string &name)
  {
    in = SdifFOpen(name.c_str(), eModeRead);
    EXPECT_NE(in, nullptr);
    if (!in)
      return nullptr;
    SdifFrameTypeT *all = SdifCreateFrameType(Sig("XALL"), nullptr);
    for (const Mtx &m : kAllTypes) {
      SdifPutMatrixType(in->MatrixTypesTable, SdifCreateMatrixType(Sig(m.sig), nullptr));
      SdifFrameTypePutComponent(all, Sig(m.sig), m.sig);
    }
    SdifPutFrameType(in->FrameTypesTable, all);
    SdifFrameTypeT *frm = SdifCreateFrameType(Sig("XFRM"), nullptr);
    for (const char *s : {"XMAT", "XMA1", "XMA2"}) {
      SdifPutMatrixType(in->MatrixTypesTable, SdifCreateMatrixType(Sig(s), nullptr));
      SdifFrameTypePutComponent(frm, Sig(s), s);
    }
    SdifPutFrameType(in->FrameTypesTable, frm);
    EXPECT_EQ(SdifFReadGeneralHeader(in), 16u);
    EXPECT_EQ(SdifFGetSignature(in, nullptr), eErrNoError);
    return in;
  }

  std::string path;
  SdifFileT *in = nullptr;
};

TEST_F(FrameIoReadTest, EveryDataTypeReadsBackWholeAndRowByRow)
{
  uint32_t size = 16;
  for (const Mtx &m : kAllTypes)
    size += (uint32_t)SdifSizeOfMatrix(m.type, m.rows, m.cols);
  Write([&](SdifFileT *f) {
    SdifFSetCurrFrameHeader(f, Sig("XALL"), size, (uint32_t)kAllTypes.size(), 5, 2.5);
    SdifFWriteFrameHeader(f);
    for (const Mtx &m : kAllTypes)
      WriteMtx(f, m);
  });

  for (bool whole : {true, false}) {
    SCOPED_TRACE(whole ? "whole" : "rows");
    SdifFileT *f = Open(path);
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(f->CurrSignature, Sig("XALL"));
    EXPECT_EQ(SdifFReadFrameHeader(f), 20u);
    EXPECT_EQ(f->StartChunkPos, 16);
    EXPECT_EQ(SdifFCurrFrameSignature(f), Sig("XALL"));
    EXPECT_EQ(f->CurrFramH->Size, size);
    EXPECT_EQ(SdifFCurrNbMatrix(f), kAllTypes.size());
    EXPECT_EQ(SdifFCurrID(f), 5u);
    EXPECT_EQ(SdifFCurrTime(f), 2.5);
    ASSERT_NE(f->CurrFramT, nullptr);
    for (const Mtx &m : kAllTypes) {
      SCOPED_TRACE(m.sig);
      ASSERT_EQ(SdifFReadMatrixHeader(f), 16u);
      EXPECT_EQ(SdifFCurrMatrixSignature(f), Sig(m.sig));
      EXPECT_EQ(SdifFCurrDataType(f), m.type);
      EXPECT_EQ(SdifFCurrNbRow(f), m.rows);
      EXPECT_EQ(SdifFCurrNbCol(f), m.cols);
      size_t data = m.rows * m.cols * (m.type & 0xFF);
      if (whole) {
        EXPECT_EQ(SdifFReadMatrixData(f), data + SdifPaddingCalculate(data));
        for (uint32_t r = 0; r < m.rows; r++)
          for (uint32_t c = 0; c < m.cols; c++)
            EXPECT_EQ(SdifMatrixDataGetValue(f->CurrMtrxData, r + 1, c + 1),
                      m.values[r * m.cols + c]);
      } else {
        for (uint32_t r = 0; r < m.rows; r++) {
          EXPECT_EQ(SdifFReadOneRow(f), m.cols * (m.type & 0xFF));
          for (uint32_t c = 0; c < m.cols; c++)
            EXPECT_EQ(SdifFCurrOneRowCol(f, c + 1), m.values[r * m.cols + c]);
        }
        EXPECT_EQ(SdifFReadPadding(f, SdifPaddingCalculate(data)), SdifPaddingCalculate(data));
      }
    }
    EXPECT_EQ(SdifFGetSignature(f, nullptr), eErrEof);
    EXPECT_EQ(f->CurrSignature, 0u);
    SdifFClose(f);
    in = nullptr;
  }
  EXPECT_TRUE(gReports.empty()) << gReports[0].text;
}

// Three frames: XFRM recorded with two matrices, XFRM unrecorded (size
// 0xFFFFFFFF) with two matrices, then XFRM with one 1 x 3 matrix.
void WriteSkipFile(SdifFileT *f)
{
  const Mtx m1 = {"XMA1", eDataFloat8, 2, 3, {1, 2, 3, 4, 5, 6}};
  const Mtx m2 = {"XMA2", eDataInt1, 1, 3, {1, 2, 3}};
  uint32_t size = (uint32_t)(16 + SdifSizeOfMatrix(eDataFloat8, 2, 3) +
                             SdifSizeOfMatrix(eDataInt1, 1, 3));
  SdifFSetCurrFrameHeader(f, Sig("XFRM"), size, 2, 1, 0.0);
  SdifFWriteFrameHeader(f);
  WriteMtx(f, m1);
  WriteMtx(f, m2);
  SdifFSetCurrFrameHeader(f, Sig("XFRM"), 0xFFFFFFFFu, 2, 1, 1.0);
  SdifFWriteFrameHeader(f);
  WriteMtx(f, m2);
  WriteMtx(f, m1);
  float row[3] = {7, 8, 9};
  SdifFWriteFrameAndOneMatrix(f, Sig("XFRM"), 1, 2.0, Sig("XMAT"), eDataFloat4, 1, 3, row);
}

TEST_F(FrameIoReadTest, FramesAreSkippedOnFilesAndPipes)
{
  Write(WriteSkipFile);
  std::vector<uint8_t> bytes = ReadAll(path);
  ASSERT_LT(bytes.size(), 4096u); // fits a pipe's buffer

  for (bool usePipe : {false, true}) {
    SCOPED_TRACE(usePipe ? "pipe" : "file");
    std::optional<testfiles::PipeOf> feed;
    if (usePipe) {
      feed.emplace(bytes);
      ASSERT_TRUE(feed->ok());
    }
    SdifFileT *f = Open(usePipe ? feed->Name() : path);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->isSeekable, usePipe ? 0 : 1);

    SdifFReadFrameHeader(f);
    EXPECT_EQ(SdifFSkipFrameData(f), f->CurrFramH->Size - 16);
    ASSERT_EQ(SdifFGetSignature(f, nullptr), eErrNoError);
    SdifFReadFrameHeader(f);
    EXPECT_EQ(SdifFCurrTime(f), 1.0);
    ASSERT_EQ(f->CurrFramH->Size, 0xFFFFFFFFu);
    EXPECT_EQ(SdifFSkipFrameData(f),
              SdifSizeOfMatrix(eDataFloat8, 2, 3) + SdifSizeOfMatrix(eDataInt1, 1, 3));
    ASSERT_EQ(SdifFGetSignature(f, nullptr), eErrNoError);
    SdifFReadFrameHeader(f);
    EXPECT_EQ(SdifFCurrTime(f), 2.0);
    EXPECT_EQ(SdifFReadMatrixHeader(f), 16u);
    EXPECT_EQ(SdifFSkipOneRow(f), 12u);
    EXPECT_EQ(SdifFReadPadding(f, 4), 4u);
    EXPECT_EQ(SdifFGetSignature(f, nullptr), eErrEof);
    if (!usePipe) {
      EXPECT_EQ(SdifFSkip(f, 1000), 1000u); // a seek past the end
    }
    SdifFClose(f);
    in = nullptr;
  }
  EXPECT_TRUE(gReports.empty()) << gReports[0].text;
}

TEST_F(FrameIoReadTest, FramesCutOnAPipeAreReportedOnce)
{
  Write(WriteSkipFile);
  const std::vector<uint8_t> bytes = ReadAll(path);
  struct Case {
    size_t keep;         // bytes of the file fed to the pipe
    int frame;           // frame to skip: 1 recorded size, 2 unrecorded
    std::vector<Report> reports;
  } cases[] = {
      // Inside the data of the first frame: one short read, then the skip.
      {16 + 24 + 20, 1, {{eErrEof, "Sdiffread"}, {eErrEof, "Skip  FrameData XFRM ID:1 T:0\n"}}},
      // Second frame ends after its first matrix: no header for the second.
      {16 + 112 + 24 + 24, 2, {{eErrEof, "Skip Matrix 1 in FrameData XFRM ID:1 T:1\n"}}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.keep);
    testfiles::PipeOf feed(testfiles::Bytes(bytes.begin(), bytes.begin() + c.keep));
    ASSERT_TRUE(feed.ok());
    SdifFileT *f = Open(feed.Name());
    ASSERT_NE(f, nullptr);
    for (int i = 1; i < c.frame; i++) {
      SdifFReadFrameHeader(f);
      SdifFSkipFrameData(f);
      SdifFGetSignature(f, nullptr);
    }
    SdifFReadFrameHeader(f);
    ASSERT_TRUE(gReports.empty()) << gReports[0].text;
    EXPECT_EQ(SdifFSkipFrameData(f), 0u);
    ASSERT_EQ(gReports.size(), c.reports.size());
    for (size_t i = 0; i < c.reports.size(); i++) {
      EXPECT_EQ(gReports[i].tag, c.reports[i].tag);
      EXPECT_NE(gReports[i].text.find(c.reports[i].text), std::string::npos) << gReports[i].text;
    }
    gReports.clear();
    SdifFClose(f);
    in = nullptr;
  }
}

TEST_F(FrameIoReadTest, SkipMatrixReadsTheHeaderAndSkipsTheData)
{
  Write(WriteSkipFile);
  SdifFileT *f = Open(path);
  SdifFReadFrameHeader(f);
  EXPECT_EQ(SdifFSkipMatrix(f), SdifSizeOfMatrix(eDataFloat8, 2, 3));
  EXPECT_EQ(SdifFCurrMatrixSignature(f), Sig("XMA1"));
  EXPECT_EQ(SdifFSkipMatrix(f), SdifSizeOfMatrix(eDataInt1, 1, 3));
  EXPECT_EQ(SdifFGetSignature(f, nullptr), eErrNoError);
  EXPECT_EQ(f->CurrSignature, Sig("XFRM"));
  EXPECT_TRUE(gReports.empty());
}

TEST_F(FrameIoReadTest, EmptyMatrixAndEndOfData)
{
  Write([](SdifFileT *f) {
    SdifFWriteFrameAndOneMatrix(f, Sig("XFRM"), 0, 0, Sig("XMAT"), eDataFloat4, 0, 0, nullptr);
  });
  EXPECT_EQ(ReadAll(path).size(), 16u + 24 + 16);
  SdifFileT *f = Open(path);
  SdifFReadFrameHeader(f);
  EXPECT_EQ(f->CurrFramH->Size, 32u);
  EXPECT_EQ(SdifFReadMatrixHeader(f), 16u);
  long pos = ftell(f->Stream);
  EXPECT_EQ(SdifFReadMatrixData(f), 0u);
  EXPECT_EQ(ftell(f->Stream), pos);
  EXPECT_EQ(SdifFReadMatrixHeader(f), 0u); // end of data
  EXPECT_EQ(f->CurrMtrxH->Signature, 0u);
  EXPECT_TRUE(gReports.empty());
}

TEST_F(FrameIoReadTest, UnknownDataTypesAreReadAsFloats)
{
  Write([](SdifFileT *f) {
    float v[3] = {1.5f, 2.5f, -4};
    SdifFWriteMatrix(f, Sig("XMAT"), (SdifDataTypeE)0x0105, 1, 3, v);
  });
  gReports.clear();
  SdifFileT *f = Open(path);
  ASSERT_EQ(f->CurrSignature, Sig("XMAT"));
  // The signature just read is the matrix's: read its header directly.
  fseek(f->Stream, 16, SEEK_SET);
  EXPECT_EQ(SdifFReadMatrixHeader(f), 16u);
  ExpectOneReport(eErrTypeDataNotSupported, " 0x0105, then Float4 used");
  EXPECT_EQ(f->CurrMtrxH->DataType, eDataFloat4);
  EXPECT_EQ(f->CurrOneRow->DataType, (SdifDataTypeE)0x0105);
  EXPECT_EQ(SdifFReadOneRow(f), 12u);
  ExpectOneReport(eErrTypeDataNotSupported, "OneRow 0x0105, then Float4 used");
  EXPECT_EQ(SdifFCurrOneRowCol(f, 1), 1.5);
  EXPECT_EQ(SdifFCurrOneRowCol(f, 3), -4);
}

// A matrix header ends where its fields end, on files as on pipes: a
// signature of 0 leaves the stream just after it, unreported; a header cut
// after its signature counts the fields read whole and is reported once.
TEST_F(FrameIoReadTest, MatrixHeadersEndWhereTheirFieldsEnd)
{
  struct Case {
    const char *name;
    Bytes body;     // after the general header
    size_t result;  // of SdifFReadMatrixHeader
    long after;     // stream position after it
    bool reported;
  };
  ByteBuilder zero, cut6, cut12, whole;
  zero.u32(0).u32(8).u32(1).u32(1).zeros(8);
  cut6.sig("XMAT").u32(8).zeros(2);
  cut12.sig("XMAT").u32(8).u32(2);
  whole.sig("XMAT").u32(8).u32(1).u32(1).zeros(8);
  const Case cases[] = {
      {"signature 0", zero.v, 0, 16 + 4, false},
      {"signature 0, nothing after", Bytes(4, 0), 0, 16 + 4, false},
      {"signature cut", Bytes{'X', 'M'}, 0, 16 + 2, false},
      {"cut in the rows", cut6.v, 8, 16 + 10, true},
      {"cut after the rows", cut12.v, 12, 16 + 12, true},
      {"whole", whole.v, 16, 16 + 16, false},
  };
  for (bool usePipe : {false, true}) {
    for (const Case &c : cases) {
      SCOPED_TRACE(std::string(usePipe ? "pipe, " : "file, ") + c.name);
      Bytes bytes = kGeneralHeader;
      bytes.insert(bytes.end(), c.body.begin(), c.body.end());
      WriteAll(path, bytes);
      std::optional<testfiles::PipeOf> feed;
      if (usePipe) {
        feed.emplace(bytes);
        ASSERT_TRUE(feed->ok());
      }
      SdifFileT *f = SdifFOpen((usePipe ? feed->Name() : path).c_str(), eModeRead);
      ASSERT_NE(f, nullptr);
      ASSERT_EQ(SdifFReadGeneralHeader(f), 16u);
      gReports.clear();
      EXPECT_EQ(SdifFReadMatrixHeader(f), c.result);
      EXPECT_EQ(CountTag(eErrEof), c.reported ? 1 : 0) << Tags();
      if (!usePipe) {
        EXPECT_EQ(ftell(f->Stream), c.after);
        EXPECT_EQ(SdifFTell(f), c.after);
      }
      if (c.result == 0) {
        EXPECT_EQ(f->CurrMtrxH->Signature, 0u);
      }
      // What follows a signature of 0 is read next.
      if (c.after == 16 + 4 && c.body.size() > 4) {
        unsigned char next[4];
        EXPECT_EQ(SdiffReadBytes(next, 4, f), 4u);
        EXPECT_EQ(next[3], 8);
      }
      SdifFClose(f);
      gReports.clear();
    }
  }
}

// Whole matrices read into column-major caller data: every data type, the
// values in their places; no padding is read.
TEST_F(FrameIoReadTest, MatricesReadColumnMajor)
{
  Write([](SdifFileT *f) {
    for (const Mtx &m : kAllTypes)
      WriteMtx(f, m);
  });
  SdifFileT *f = Open(path);
  ASSERT_NE(f, nullptr);
  // The first signature was read as a frame's: the matrices start at 16.
  ASSERT_EQ(SdifFSetPos(f, 16), 0);
  for (const Mtx &m : kAllTypes) {
    SCOPED_TRACE(m.sig);
    ASSERT_EQ(SdifFReadMatrixHeader(f), 16u);
    size_t const item = SdifSizeofDataType(m.type);
    std::vector<unsigned char> back(m.rows * m.cols * item);
    size_t const bytes = SdifFReadMatrixDataColumnMajor(f, back.data());
    EXPECT_EQ(bytes, back.size());
    SdifFReadPadding(f, SdifPaddingCalculate(bytes));
    // Compared through a matrix data record filled in row order.
    SdifMatrixDataT *md = SdifCreateMatrixData(Sig(m.sig), m.type, m.rows, m.cols);
    for (uint32_t r = 0; r < m.rows; r++)
      for (uint32_t c = 0; c < m.cols; c++)
        SdifMatrixDataPutValue(md, r + 1, c + 1, m.values[r * m.cols + c]);
    for (uint32_t r = 0; r < m.rows; r++)
      for (uint32_t c = 0; c < m.cols; c++)
        EXPECT_EQ(memcmp(&back[(c * m.rows + r) * item],
                         (const unsigned char *)md->Data + (r * m.cols + c) * item, item),
                  0)
            << r << ", " << c;
    SdifKillMatrixData(md);
  }
  EXPECT_TRUE(gReports.empty()) << Tags();
  // Without a buffer for them the values are not read; that is reported.
  EXPECT_EQ(SdifFReadMatrixDataColumnMajor(f, nullptr), 0u);
  ExpectOneReport(eErrUnDefined, "Matrix values");
}

TEST_F(FrameIoReadTest, CutFilesAreReportedAsShortReads)
{
  std::vector<float> v(1000, 1.0f);
  Write([&](SdifFileT *f) {
    SdifFWriteFrameAndOneMatrix(f, Sig("XFRM"), 0, 0, Sig("XMAT"), eDataFloat4, 1, 1000, v.data());
  });
  std::vector<uint8_t> bytes = ReadAll(path);
  struct Case {
    size_t keep;        // bytes left in the file
    size_t headerBytes; // what the frame header read returns
  } cases[] = {{16 + 24 + 16 + 2000, 20}, {16 + 10, 4}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.keep);
    WriteAll(path, std::vector<uint8_t>(bytes.begin(), bytes.begin() + c.keep));
    SdifFileT *f = Open(path);
    EXPECT_EQ(SdifFReadFrameHeader(f), c.headerBytes);
    if (c.headerBytes == 20) {
      EXPECT_TRUE(gReports.empty());
      EXPECT_EQ(SdifFReadMatrixHeader(f), 16u);
      EXPECT_EQ(SdifFReadMatrixData(f), 2000u);
    }
    ASSERT_FALSE(gReports.empty());
    EXPECT_EQ(gReports[0].tag, eErrEof);
    EXPECT_NE(gReports[0].text.find("Sdiffread"), std::string::npos) << gReports[0].text;
    gReports.clear();
    SdifFClose(f);
    in = nullptr;
  }
}

TEST_F(FrameIoReadTest, DamagedMatrixHeadersAllocateNothingImpossible)
{
  struct Case {
    uint32_t rows, cols;
    SdifDataTypeE type;
    bool rowRefused;
  } cases[] = {
      {0x7FFFFFFF, 0x7FFFFFFF, eDataFloat8, true}, // overflows 32 and 64-bit products
      {1, 4000000, eDataFloat4, true},            // 16 MB row in a tiny file
      {0x100000, 1, eDataFloat8, false},          // 8 MB of data in a tiny file
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.cols);
    ByteBuilder b;
    b.sig("SDIF").u32(8).u32(3).u32(1);
    b.sig("XMAT").u32(c.type).u32(c.rows).u32(c.cols).u32(0).u32(0);
    WriteAll(path, b.v);
    SdifFileT *f = Open(path);
    fseek(f->Stream, 16, SEEK_SET);
    EXPECT_EQ(SdifFReadMatrixHeader(f), 16u);
    if (c.rowRefused)
      ExpectOneReport(eErrAllocFail, "OneRow->Data RE-allocation");
    EXPECT_TRUE(gReports.empty()) << gReports[0].text;
    EXPECT_EQ(f->CurrOneRow->NbData, c.rowRefused ? 0u : c.cols);
    EXPECT_LE(f->CurrOneRow->NbGranuleAlloc, 1u);
    EXPECT_EQ(SdifFReadOneRow(f), c.rowRefused ? 0u : 8u);
    EXPECT_EQ(SdifFReadMatrixData(f), 0u);
    ExpectOneReport(eErrAllocFail, "not enough memory for Matrix Data header update");
    EXPECT_EQ(f->CurrMtrxData->AllocSize, 0u);
    SdifFClose(f);
    in = nullptr;
  }
}

TEST_F(FrameIoReadTest, PredefinedTypeExtendedByOneColumn)
{
  SdifMatrixTypeT *pre = SdifCreateMatrixType(Sig("XPRE"), nullptr);
  for (const char *name : {"a", "b", "c", "d"})
    SdifMatrixTypeInsertTailColumnDef(pre, name);
  pre->ModifMode = eNoModif;
  SdifPutMatrixType(gSdifPredefinedTypes->MatrixTypesTable, pre);

  Write([](SdifFileT *f) {
    float row[5] = {1, 2, 3, 4, 5};
    SdifFWriteFrameAndOneMatrix(f, Sig("XFRM"), 0, 0, Sig("XPRE"), eDataFloat4, 1, 5, row);
  });
  SdifFileT *f = Open(path);
  SdifMatrixTypeT *ext = SdifCreateMatrixType(Sig("XPRE"), pre);
  SdifMatrixTypeInsertTailColumnDef(ext, "e");
  SdifPutMatrixType(f->MatrixTypesTable, ext);
  SdifFReadFrameHeader(f);
  EXPECT_EQ(SdifFReadMatrixHeader(f), 16u);
  ExpectOneReport(eErrMatrixNotInFrame, "XPRE"); // not a component of XFRM: still read
  EXPECT_EQ(f->CurrMtrxT, ext);
  EXPECT_EQ(SdifFReadOneRow(f), 20u);
  EXPECT_EQ(SdifFCurrOneRowColName(f, f->CurrMtrxT, "e"), 5);
  EXPECT_EQ(SdifFCurrOneRowColName(f, f->CurrMtrxT, "b"), 2);
  EXPECT_TRUE(gReports.empty());
}

TEST_F(FrameIoReadTest, FrameSearchFindsTheFirstSelectedFrame)
{
  for (const char *s : {"XFA1", "XFB1", "XFC1"})
    SdifPutFrameType(gSdifPredefinedTypes->FrameTypesTable, SdifCreateFrameType(Sig(s), nullptr));
  Write([](SdifFileT *f) {
    float v = 1;
    SdifFWriteFrameAndOneMatrix(f, Sig("XFA1"), 1, 0.0, Sig("XMAT"), eDataFloat4, 1, 1, &v);
    SdifFWriteFrameAndOneMatrix(f, Sig("XFB1"), 2, 1.0, Sig("XMAT"), eDataFloat4, 1, 1, &v);
    SdifFWriteFrameAndOneMatrix(f, Sig("XFC1"), 1, 2.0, Sig("XMAT"), eDataFloat4, 1, 1, &v);
  });
  const SdifSignature cb[] = {Sig("XFC1"), Sig("XFB1"), 0};
  const SdifSignature none[] = {Sig("XZZZ"), 0};
  EXPECT_EQ(SdifCheckFileFramesIndex(path.c_str(), cb), 1);
  EXPECT_EQ(SdifCheckFileFramesIndex((path + "::#1").c_str(), cb), 0); // stream 1 only
  EXPECT_EQ(SdifCheckFileFramesIndex(path.c_str(), none), -1);
  EXPECT_TRUE(gReports.empty()) << gReports[0].text;

  SdifSignatureTabT *tab = SdifCreateSignatureTab(1);
  SdifAddToSignatureTab(tab, Sig("XFC1"));
  EXPECT_EQ(SdifCheckFileFramesTab(path.c_str(), tab), Sig("XFC1"));

  // Continuing a search in an open file.
  SdifFileT *f = Open(path);
  int index = 7;
  EXPECT_EQ(SdifCheckNextFrame(f, tab, &index), Sig("XFC1"));
  EXPECT_EQ(index, 0);
  EXPECT_EQ(f->CurrSignature, 0u); // the found frame was skipped: end of file
  EXPECT_EQ(SdifCheckNextFrame(f, tab, &index), 0u);
  EXPECT_EQ(index, -1);
  SdifKillSignatureTab(tab);

  EXPECT_EQ(SdifCheckFileFramesIndex((path + ".missing").c_str(), cb), -1);
  ExpectOneReport(eErrFileNotFound, ".missing");
}

TEST_F(FrameIoReadTest, ChunkSizesAndBlankPadding)
{
  WriteAll(path, {0xFF, 0xFF, 0xFF, 0xFE, ' ', '\n', ' ', 'X', ' ', ' '});
  in = SdifFOpen(path.c_str(), eModeRead);
  ASSERT_NE(in, nullptr);
  EXPECT_EQ(SdifFReadChunkSize(in), 4u);
  EXPECT_EQ(in->ChunkSize, -2);
  EXPECT_EQ(SdifFReadUndeterminatedPadding(in), 3u);
  EXPECT_EQ(getc(in->Stream), 'X');
  EXPECT_EQ(SdifFReadUndeterminatedPadding(in), 2u); // up to the end of the file
  EXPECT_TRUE(feof(in->Stream));
  EXPECT_TRUE(gReports.empty());
}

} // namespace
