// Text form of an SDIF file: general header, chunk loop, frame and matrix
// headers, rows; and the numeric row scanners.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <string>
#include <vector>

#include "sdif_test_support.h"

namespace {

// Exercises the text side of the library at two levels. The row scanner tests pass a stream
// straight to the scanners, while the fixture tests open a file object and swap its TextStream for
// the text under test. Header scans leave their results in the file object's current frame, matrix
// and row state, and row scans work from that state, so a matrix header has to be scanned before
// its rows. Reports raised on the way gather in gReports, which has to be empty before a test
// counts them.
const auto *const kEnv = ::testing::AddGlobalTestEnvironment(new LibraryEnv(nullptr));

TEST(SdifRowScanners, EveryDataType)
{
  // The scanners share this one stream and each starts where the last one stopped, so the pairs
  // must stand in the order of the calls below.
  FILE *f = Stream(" 1.5 -2.25  0.125 -1e300  -128 127  -32768 7  -5 0x10  255 0  65535 1"
                   "  4294967295 010  'x' 'y'");
  float f4[2];
  double f8[2];
  signed char i1[2];
  short i2[2];
  int i4[2];
  unsigned char u1[2];
  unsigned short u2[2];
  unsigned int u4[2];
  char ch[2];
  EXPECT_EQ(SdiffScanFloat4(f, f4, 2), 2u);
  EXPECT_EQ(SdiffScanFloat8(f, f8, 2), 2u);
  EXPECT_EQ(SdiffScanInt1(f, i1, 2), 2u);
  EXPECT_EQ(SdiffScanInt2(f, i2, 2), 2u);
  EXPECT_EQ(SdiffScanInt4(f, i4, 2), 2u);
  EXPECT_EQ(SdiffScanUInt1(f, u1, 2), 2u);
  EXPECT_EQ(SdiffScanUInt2(f, u2, 2), 2u);
  EXPECT_EQ(SdiffScanUInt4(f, u4, 2), 2u);
  EXPECT_EQ(SdiffScanChar(f, ch, 2), 2u);
  fclose(f);
  EXPECT_EQ(f4[0], 1.5f);
  EXPECT_EQ(f4[1], -2.25f);
  EXPECT_EQ(f8[0], 0.125);
  EXPECT_EQ(f8[1], -1e300);
  // The integer pairs sit at the ends of their ranges, so a scanner that stored through a type of
  // the wrong sign or width would show here.
  EXPECT_EQ(i1[0], -128);
  EXPECT_EQ(i1[1], 127);
  EXPECT_EQ(i2[0], -32768);
  EXPECT_EQ(i2[1], 7);
  EXPECT_EQ(i4[0], -5);
  EXPECT_EQ(i4[1], 16);  // "%i" takes C prefixes
  EXPECT_EQ(u1[0], 255);
  EXPECT_EQ(u1[1], 0);
  EXPECT_EQ(u2[0], 65535);
  EXPECT_EQ(u2[1], 1);
  EXPECT_EQ(u4[0], 4294967295u);
  // Read with "%i", the leading zero of 010 would mean octal and give 8.
  EXPECT_EQ(u4[1], 10u);  // "%u" is decimal
  EXPECT_EQ(ch[0], 'x');
  EXPECT_EQ(ch[1], 'y');
  // The length modifiers matter to scanf: a plain "%i" would store a whole int into a one-byte
  // element, and "%f" would store a float into a double.
  EXPECT_STREQ(formatInt1, "%hhi");
  EXPECT_STREQ(formatFloat8, "%lf");
}

TEST(SdifRowScanners, StopAtTheFirstValueThatDoesNotConvert)
{
  // The 9s mark elements that a scanner has not touched.
  float v[4] = {9, 9, 9, 9};
  FILE *f = Stream("1 2 x 4");
  // 1 and 2 convert and x does not, so the count is 2, the 4 behind it is not reached and v[2]
  // keeps its 9.
  EXPECT_EQ(SdiffScanFloat4(f, v, 4), 2u);
  EXPECT_EQ(v[2], 9.0f);
  fclose(f);
  f = Stream("1");
  EXPECT_EQ(SdiffScanFloat4(f, v, 4), 1u);  // end of input is no conversion
  fclose(f);
}

class TextFileTest : public ::testing::Test {
 protected:
  void SetUp() override
  {
    // The predefined-types mode gives a file object with tables but no binary stream, so nothing
    // called "text" has to exist on disk.
    gReports.clear();
    file = SdifFOpen("text", eModePredefinedTypes);
    ASSERT_NE(file, nullptr);
  }
  void TearDown() override
  {
    // Closes the last text and leaves the pointer null, so the file object goes away with no
    // stream of the fixture attached.
    Input(nullptr);
    SdifFClose(file);
  }
  // Closes the stream of the previous text before replacing it, so a test may call this as often
  // as it likes. Tables and current headers stay as earlier scans left them.
  void Input(const char *text)
  {
    if (file->TextStream)
      fclose(file->TextStream);
    file->TextStream = text ? Stream(text) : nullptr;
  }
  SdifFileT *file = nullptr;
};

TEST_F(TextFileTest, GeneralHeader)
{
  Input("  SDIF\n");
  // The count includes the skipped blanks: 2 blanks and 4 letters make 6.
  EXPECT_EQ(SdifFScanGeneralHeader(file), 6u);
  EXPECT_TRUE(gReports.empty()) << Tags();

  Input("SDIG\n");
  EXPECT_EQ(SdifFScanGeneralHeader(file), 0u);
  EXPECT_TRUE(Reported(eErrBadHeader, "'SDIF' not correctly read\t: 'SDIG'.")) << Tags();
}

TEST_F(TextFileTest, ChunkLoopReadsEveryChunkKind)
{
  Input("SDIF\n"
        "1NVT\n{\nAuthor\tMe;\n}\n"
        "1TYP\n{\n  1MTD 1ABC {a, b}\n  1FTD 1XYZ {1ABC R;}\n}\n"
        "1IDS\n{\n  3 Voice:analysis;\n}\n"
        "1XYZ\n"
        "ENDF\n1MTD 1ABD {c}\n");
  SdifFScanGeneralHeader(file);
  EXPECT_GT(SdifFScanAllASCIIChunks(file), 0u);

  SdifNameValueT *nv = SdifNameValuesLGet(file->NameValues, "Author");
  ASSERT_NE(nv, nullptr) << Tags();
  EXPECT_STREQ(SdifNameValueGetValue(nv), "Me");
  ASSERT_NE(SdifGetMatrixType(file->MatrixTypesTable, Sig("1ABC")), nullptr);
  ASSERT_NE(SdifGetFrameType(file->FrameTypesTable, Sig("1XYZ")), nullptr);
  EXPECT_NE(SdifStreamIDTableGetSID(file->StreamIDsTable, 3), nullptr);
  EXPECT_EQ(file->TypeDefPass, 1);
  // 1XYZ was declared as a frame type just before, but that does not make it a chunk name.
  EXPECT_TRUE(Reported(eErrSyntax, "It is not a chunk name : '1XYZ'")) << Tags();
  EXPECT_EQ(gReports.size(), 1u) << Tags();
  // "ENDF" ends the loop before the definition after it.
  EXPECT_EQ(SdifGetMatrixType(file->MatrixTypesTable, Sig("1ABD")), nullptr);
}

TEST_F(TextFileTest, ChunkLoopEnds)
{
  struct Case {
    const char *text;
    int tag;  // expected report, -1 for none
  };
  // The marker for "no report" has to be negative, because the check below branches on tag < 0.
  const Case cases[] = {
      {"1TYP { 1MTD 1ABC {a} }", -1},        // end of input
      {"SDFC 1TYP { 1MTD 1ABC {a} }", -1},   // data section begins
      {"ENDC 1TYP { 1MTD 1ABC {a} }", eErrSyntax},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.text);
    // The cases share one file object and one report list, so reports of the case before would be
    // counted again.
    gReports.clear();
    Input(c.text);
    SdifFScanAllASCIIChunks(file);
    if (c.tag < 0)
      EXPECT_TRUE(gReports.empty()) << Tags();
    else
      EXPECT_TRUE(Reported(c.tag, "Attempt to read 'SDFC' failed")) << Tags();
  }
}

TEST_F(TextFileTest, FrameMatrixHeadersAndRows)
{
  Input(" 1 7 0.25\n  1FQ0 4 2 2\n  440 0.5\n  220.5 1\n");
  // The frame header scan takes its signature from here and not from the text, which starts with
  // the matrix count 1, the stream ID 7 and the time 0.25. Those three fields are the 3 it
  // returns.
  file->CurrSignature = Sig("1FQ0");
  EXPECT_EQ(SdifFScanFrameHeader(file), 3u);
  ASSERT_NE(file->CurrFramH, nullptr);
  EXPECT_EQ(file->CurrFramH->Signature, Sig("1FQ0"));
  // The text gives no frame size, so the field holds all ones instead.
  EXPECT_EQ(file->CurrFramH->Size, 0xFFFFFFFFu);
  EXPECT_EQ(file->CurrFramH->NbMatrix, 1u);
  EXPECT_EQ(file->CurrFramH->NumID, 7u);
  EXPECT_EQ(file->CurrFramH->Time, 0.25);
  EXPECT_NE(file->CurrFramT, nullptr);

  // Unlike the frame header, the matrix header reads its signature from the text, which makes 4
  // fields: signature, data type, rows and columns.
  EXPECT_EQ(SdifFScanMatrixHeader(file), 4u);
  ASSERT_NE(file->CurrMtrxH, nullptr);
  EXPECT_EQ(file->CurrMtrxH->Signature, Sig("1FQ0"));
  EXPECT_EQ(file->CurrMtrxH->DataType, eDataFloat4);
  EXPECT_EQ(file->CurrMtrxH->NbRow, 2u);
  EXPECT_EQ(file->CurrMtrxH->NbCol, 2u);
  EXPECT_EQ(file->CurrOneRow->NbData, 2u);

  EXPECT_EQ(SdifFScanOneRow(file), 2u);
  const float *row = (const float *)file->CurrOneRow->Data;
  EXPECT_EQ(row[0], 440.0f);
  EXPECT_EQ(row[1], 0.5f);
  EXPECT_EQ(SdifFScanOneRow(file), 2u);
  // The second row is read through the pointer taken for the first, as both scans fill the same
  // buffer. A caller who needs a row later has to copy it.
  EXPECT_EQ(row[0], 220.5f);
  EXPECT_TRUE(gReports.empty()) << Tags();
}

TEST_F(TextFileTest, OlderDataTypeCodes)
{
  struct Case {
    const char *code;
    SdifDataTypeE expected;
  };
  // Codes may be decimal or hexadecimal, and several codes lead to one type: 1 and 32 both give
  // eDataFloat4, 2 and 64 both give eDataFloat8.
  const Case cases[] = {{"1", eDataFloat4}, {"32", eDataFloat4}, {"2", eDataFloat8},
                        {"64", eDataFloat8}, {"0x0301", eDataText}, {"0x104", eDataInt4}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.code);
    Input((std::string("1ABC ") + c.code + " 1 3").c_str());
    // The table outlives each pass of the loop, so the type is added in the first pass and found
    // in the later ones.
    if (!SdifGetMatrixType(file->MatrixTypesTable, Sig("1ABC"))) {
      SdifMatrixTypeT *t = SdifCreateMatrixType(Sig("1ABC"), nullptr);
      SdifPutMatrixType(file->MatrixTypesTable, t);
    }
    SdifFScanMatrixHeader(file);
    EXPECT_EQ(file->CurrMtrxH->DataType, c.expected);
    EXPECT_EQ(file->CurrOneRow->DataType, c.expected);
  }
}

TEST_F(TextFileTest, TextAndUnsupportedRows)
{
  SdifMatrixTypeT *t = SdifCreateMatrixType(Sig("1ABC"), nullptr);
  SdifPutMatrixType(file->MatrixTypesTable, t);

  Input("1ABC 0x0301 1 3 'a' 'b' 'c'");
  SdifFScanMatrixHeader(file);
  EXPECT_EQ(SdifFScanOneRow(file), 3u);
  EXPECT_EQ(std::string((const char *)file->CurrOneRow->Data, 3), "abc");

  // A 64-bit integer row is scanned as 32-bit floats after a report.
  Input("2.5 3");
  SdifReInitOneRow(file->CurrOneRow, eDataInt8, 2);
  EXPECT_EQ(SdifFScanOneRow(file), 2u);
  EXPECT_TRUE(Reported(eErrTypeDataNotSupported, "in text file, OneRow 0x0108, then Float4 used"))
      << Tags();
  EXPECT_EQ(((const float *)file->CurrOneRow->Data)[0], 2.5f);

  // An unknown element size never lets the float fallback pass the buffer.
  SdifOneRowT *row = file->CurrOneRow;
  // The fields are set by hand, without SdifReInitOneRow, so the buffer does not grow to match.
  // The low byte 3 stands for 3 bytes per element: one granule of 1024 bytes holds 341 of them,
  // but only 256 floats of 4 bytes, and the scan has to stop there.
  row->DataType = (SdifDataTypeE)0x0103;
  row->NbData = 1024 * row->NbGranuleAlloc / 3;
  std::string many;
  for (uint32_t i = 0; i < row->NbData; i++)
    many += "1 ";
  Input(many.c_str());
  EXPECT_EQ(SdifFScanOneRow(file), 1024u * row->NbGranuleAlloc / 4);
}

// A column count that the rest of the text cannot hold is refused before any
// row buffer is allocated for it.
TEST_F(TextFileTest, DamagedColumnCountAllocatesNothing)
{
  SdifMatrixTypeT *t = SdifCreateMatrixType(Sig("1ABC"), nullptr);
  SdifPutMatrixType(file->MatrixTypesTable, t);
  const uint32_t granules = file->CurrOneRow->NbGranuleAlloc;

  // Code 8 is eDataFloat8, so the declared row would take 800,000,000 bytes while three values are
  // left in the text.
  Input("1ABC 8 1 100000000 1 2 3");
  EXPECT_EQ(SdifFScanMatrixHeader(file), 4u);
  EXPECT_TRUE(Reported(eErrAllocFail, "OneRow->Data RE-allocation")) << Tags();
  EXPECT_EQ(file->CurrOneRow->NbGranuleAlloc, granules);
  // With no elements in the row, the row scan that follows reads nothing and returns 0 instead of
  // filling the small buffer.
  EXPECT_EQ(file->CurrOneRow->NbData, 0u);
  EXPECT_EQ(file->CurrOneRow->DataType, eDataFloat8);
  EXPECT_EQ(SdifFScanOneRow(file), 0u);

  // A wide row that the text does hold is taken.
  gReports.clear();
  // 300 doubles take 2400 bytes, more than one granule, so the buffer must grow. Each value takes
  // two characters with its blank, the least a separated value can, so a check that asked for more
  // text per value would refuse this row.
  std::string wide = "1ABC 8 1 300";
  for (int i = 0; i < 300; i++)
    wide += " 1";
  Input(wide.c_str());
  SdifFScanMatrixHeader(file);
  EXPECT_TRUE(gReports.empty()) << Tags();
  EXPECT_EQ(file->CurrOneRow->NbData, 300u);
  EXPECT_EQ(SdifFScanOneRow(file), 300u);
}

TEST_F(TextFileTest, MatrixHeaderOfUnknownType)
{
  Input("1QQQ 4 1 1");
  // An undeclared type is reported, but its header is still read in full; only the type pointer
  // stays null.
  EXPECT_EQ(SdifFScanMatrixHeader(file), 4u);
  EXPECT_TRUE(Reported(eErrUnDefined, "1QQQ")) << Tags();
  EXPECT_EQ(file->CurrMtrxT, nullptr);
}

}  // namespace
