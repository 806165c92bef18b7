/*
 * Tests the checks that stand between file content and the type tables: lookups of matrix and
 * frame types, matrix headers, signatures and end characters. The suite first registers three
 * types of its own among the predefined ones; each test then opens a file whose tables fill on
 * demand from those. A check answers through its return value and leaves its complaint on the
 * file, where ExpectLast compares the newest one. Header checks read the file's current matrix
 * header, so SetMatrixHeader has to run before them.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sdif_test_support.h"

namespace {

/* Signatures that no predefined type uses. */
const SdifSignature kXPRE = 0x58505245u; /* "XPRE": predefined matrix type */
const SdifSignature kXOTH = 0x584F5448u; /* "XOTH": predefined matrix type, no component */
const SdifSignature kXUNK = 0x58554E4Bu; /* "XUNK": unknown */
const SdifSignature kXFRM = 0x5846524Du; /* "XFRM": predefined frame type */

// The predefined types are registered once and shared by all tests, so a test must change only the
// types its own File holds. A fresh File for each test starts with empty type tables and no last
// error.
class TypeCheckTest : public ::testing::Test
{
protected:
  static void SetUpTestSuite()
  {
    InstallRecorder();
    SdifGenInit("");
    ASSERT_NE(gSdifPredefinedTypes, nullptr);

    SdifMatrixTypeT *MT = SdifCreateMatrixType(kXPRE, nullptr);
    // Insertion order fixes the column numbers, which count from 1: Score is column 3.
    for (const char *Name : {"Frequency", "Confidence", "Score", "RealAmplitude"})
      SdifMatrixTypeInsertTailColumnDef(MT, Name);
    MT->ModifMode = eNoModif;
    SdifPutMatrixType(gSdifPredefinedTypes->MatrixTypesTable, MT);
    // kXOTH is known as a matrix type but left out of the frame type's components, which gives the
    // case of a known matrix that does not belong in the frame.
    SdifMatrixTypeT *Other = SdifCreateMatrixType(kXOTH, nullptr);
    Other->ModifMode = eNoModif;
    SdifPutMatrixType(gSdifPredefinedTypes->MatrixTypesTable, Other);

    SdifFrameTypeT *FT = SdifCreateFrameType(kXFRM, nullptr);
    SdifFrameTypePutComponent(FT, kXPRE, "Peaks");
    FT->ModifMode = eNoModif;
    SdifPutFrameType(gSdifPredefinedTypes->FrameTypesTable, FT);
  }
  static void TearDownTestSuite() { SdifGenKill(); }

  void SetUp() override
  {
    gReports.clear();
    File = SdifFOpen("checks", eModePredefinedTypes);
    ASSERT_NE(File, nullptr);
  }
  void TearDown() override { SdifFClose(File); }

  /* Tag and caller's text of the file's newest report. */
  void ExpectLast(int Tag, const char *Text)
  {
    SdifErrorT *Error = SdifFLastError(File);
    // A fatal assertion leaves only this helper, so the calling test goes on with its next step.
    ASSERT_NE(Error, nullptr);
    EXPECT_EQ(Error->Tag, Tag);
    EXPECT_STREQ(Error->Message, Text);
  }
  // Fills the header that the checks read. The cast lets a case pass codes such as 0x0103 that the
  // checks reject.
  void SetMatrixHeader(SdifSignature Sig, int DataType, uint32_t Rows, uint32_t Cols)
  {
    SdifMatrixHeaderT *MtrxH = SdifFCreateCurrMtrxH(File);
    MtrxH->Signature = Sig;
    MtrxH->DataType = (SdifDataTypeE)DataType;
    MtrxH->NbRow = Rows;
    MtrxH->NbCol = Cols;
  }

  SdifFileT *File = nullptr;
};

} // namespace

TEST_F(TypeCheckTest, MatrixTypeIsTakenFromThePredefinedTypesOnce)
{
  SdifMatrixTypeT *Pre = SdifGetMatrixType(gSdifPredefinedTypes->MatrixTypesTable, kXPRE);
  SdifMatrixTypeT *MT = SdifTestMatrixType(File, kXPRE);
  ASSERT_NE(MT, nullptr);
  // The first request gives the file its own type, linked to the predefined one through Pre; a
  // later request finds it in the file's table, so the count stays at 1.
  EXPECT_NE(MT, Pre);
  EXPECT_EQ(MT->Pre, Pre);
  EXPECT_EQ(MT->ModifMode, eCanModif);
  EXPECT_EQ(SdifListGetNbData(MT->UserColumnDefs), 0);
  EXPECT_EQ(SdifGetMatrixType(File->MatrixTypesTable, kXPRE), MT);
  EXPECT_EQ(SdifTestMatrixType(File, kXPRE), MT);
  EXPECT_EQ(SdifHashTableGetNbData(File->MatrixTypesTable), 1);
  // A type without columns of its own does not count as a user type; adding Extra below changes
  // the answer to 1.
  EXPECT_EQ(SdifExistUserMatrixType(File->MatrixTypesTable), 0);

  /* the file extends it by one column; the predefined type is untouched */
  EXPECT_EQ(SdifMatrixTypeInsertTailColumnDef(MT, "Extra"), MT);
  // The four inherited columns come first and the file's own follow, so Extra is column 5.
  EXPECT_EQ(SdifMatrixTypeGetNbColumns(MT), 5);
  EXPECT_STREQ(SdifMatrixTypeGetColumnName(MT, 4), "RealAmplitude");
  EXPECT_STREQ(SdifMatrixTypeGetColumnName(MT, 5), "Extra");
  EXPECT_EQ(SdifMatrixTypeGetNbColumns(Pre), 4);
  EXPECT_EQ(SdifExistUserMatrixType(File->MatrixTypesTable), 1);
  EXPECT_EQ(SdifFNumErrors(File, eLevelMessage), 0);

  /* a type the file defines itself is returned as it is */
  SdifMatrixTypeT *Own = SdifCreateMatrixType(kXUNK, nullptr);
  SdifPutMatrixType(File->MatrixTypesTable, Own);
  EXPECT_EQ(SdifTestMatrixType(File, kXUNK), Own);
}

TEST_F(TypeCheckTest, UnknownTypesAreReportedOnTheFile)
{
  EXPECT_EQ(SdifTestMatrixType(File, 0), nullptr);
  ExpectLast(eErrUnDefined, "Empty Signature for Matrix Type");
  EXPECT_EQ(SdifTestMatrixType(File, kXUNK), nullptr);
  ExpectLast(eErrUnDefined, "Matrix Type : 'XUNK' (0x58554e4b)");
  EXPECT_EQ(SdifTestFrameType(File, kXUNK), nullptr);
  ExpectLast(eErrUnDefined, "Frame Type 'XUNK' (0x58554e4b)");
  // A failed lookup must leave no entry behind, or a later request could find a type that was
  // never defined.
  EXPECT_EQ(SdifHashTableGetNbData(File->MatrixTypesTable), 0);
  EXPECT_EQ(SdifHashTableGetNbData(File->FrameTypesTable), 0);
  EXPECT_EQ(SdifFNumErrors(File, eLevelError), 3);
}

TEST_F(TypeCheckTest, FrameTypeIsTakenFromThePredefinedTypesOnce)
{
  SdifFrameTypeT *Pre = SdifGetFrameType(gSdifPredefinedTypes->FrameTypesTable, kXFRM);
  SdifFrameTypeT *FT = SdifTestFrameType(File, kXFRM);
  ASSERT_NE(FT, nullptr);
  EXPECT_EQ(FT->Pre, Pre);
  EXPECT_EQ(FT->ModifMode, eCanModif);
  EXPECT_EQ(SdifFrameTypeGetNbComponents(FT), 1u);
  EXPECT_EQ(SdifTestFrameType(File, kXFRM), FT);
  EXPECT_EQ(SdifExistUserFrameType(File->FrameTypesTable), 0);
  EXPECT_EQ(SdifFrameTypePutComponent(FT, kXOTH, "Other"), FT);
  EXPECT_EQ(SdifFrameTypeGetNthComponent(FT, 2)->MtrxS, kXOTH);
  EXPECT_EQ(SdifFrameTypeGetNbComponents(Pre), 1u);
  EXPECT_EQ(SdifFrameTypePutComponent(FT, kXPRE, "Again"), nullptr); /* predefined component */
  EXPECT_TRUE(SdifFLastError(File) == nullptr);                      /* reported without file */
}

TEST_F(TypeCheckTest, ColumnAndComponentLookupsReportAbsence)
{
  SdifMatrixTypeT *MT = SdifTestMatrixType(File, kXPRE);
  SdifFrameTypeT *FT = SdifTestFrameType(File, kXFRM);
  EXPECT_EQ(SdifTestColumnDef(File, MT, "Score"), SdifMatrixTypeGetNthColumnDef(MT, 3));
  EXPECT_EQ(SdifTestComponent(File, FT, "Peaks"), SdifFrameTypeGetNthComponent(FT, 1));
  EXPECT_EQ(SdifFLastError(File), nullptr);
  // Names match case-sensitively, so score does not find Score.
  EXPECT_EQ(SdifTestColumnDef(File, MT, "score"), nullptr);
  ExpectLast(eErrUnDefined, "In Matrix Type 'XPRE', Column : score");
  EXPECT_EQ(SdifTestComponent(File, FT, "None"), nullptr);
  ExpectLast(eErrUnDefined, "In Frame Type 'XFRM', Component : None");
}

TEST_F(TypeCheckTest, ModificationModeChecks)
{
  SdifMatrixTypeT *MT = SdifTestMatrixType(File, kXPRE);
  SdifFrameTypeT *FT = SdifTestFrameType(File, kXFRM);
  EXPECT_EQ(SdifTestMatrixTypeModifMode(File, MT), 1);
  EXPECT_EQ(SdifTestFrameTypeModifMode(File, FT), 1);
  EXPECT_EQ(SdifFLastError(File), nullptr);
  MT->ModifMode = eNoModif;
  FT->ModifMode = 2;
  EXPECT_EQ(SdifTestMatrixTypeModifMode(File, MT), 0);
  ExpectLast(eErrCompletedYet, "Matrix Type 'XPRE' ");
  EXPECT_EQ(SdifTestFrameTypeModifMode(File, FT), 0);
  ExpectLast(eErrCompletedYet, "Frame Type 'XFRM' ");
}

TEST_F(TypeCheckTest, MatrixHeadersWithinAFrame)
{
  // The frame checks need both: the frame type says which matrices belong, and MtrxUsed records
  // those already met.
  File->CurrFramT = SdifTestFrameType(File, kXFRM);
  SdifReInitSignatureTab(File->MtrxUsed, 4);
  gReports.clear();

  // The rows depend on their order, since each accepted matrix stays in MtrxUsed for the next
  // ones. XOTH is accepted with a report, so its second appearance is refused as already used.
  struct Step { SdifSignature Sig; int Result; int Tag; const char *Text; } Steps[] = {
      {kXPRE, 1, -1, nullptr},                            /* a component */
      {kXPRE, 0, eErrMatrixUsedYet, "XPRE"},              /* twice in one frame */
      {kXOTH, 1, eErrMatrixNotInFrame, "XOTH"},           /* not a component: taken, warned */
      {kXOTH, 0, eErrMatrixUsedYet, "XOTH"},
      {kXUNK, 0, eErrUnDefined, "Matrix Type : 'XUNK' (0x58554e4b)"},
  };
  for (const Step &s : Steps)
  {
    size_t Before = gReports.size();
    SetMatrixHeader(s.Sig, eDataFloat4, 1, 4);
    EXPECT_EQ(SdifFTestMatrixHeader(File), s.Result) << SdifSignatureToString(s.Sig);
    if (s.Text)
    {
      ASSERT_EQ(gReports.size(), Before + 1);
      ExpectLast(s.Tag, s.Text);
    }
    else
      EXPECT_EQ(gReports.size(), Before);
    // The current type follows the header's signature on refused rows too.
    EXPECT_EQ(File->CurrMtrxT, SdifGetMatrixType(File->MatrixTypesTable, s.Sig));
  }

  /* a new frame forgets the matrices met */
  SdifReInitSignatureTab(File->MtrxUsed, 1);
  SetMatrixHeader(kXPRE, eDataFloat8, 0, 0);
  EXPECT_EQ(SdifFTestMatrixHeader(File), 1);

  /* outside a frame type the frame checks are skipped */
  File->CurrFramT = nullptr;
  SetMatrixHeader(kXPRE, eDataInt4, 2, 2);
  // XPRE was already met in the call before and would be refused inside a frame.
  EXPECT_EQ(SdifFTestMatrixHeader(File), 1);
}

TEST_F(TypeCheckTest, UnknownDataTypesFallBackToFloat4)
{
  // eDataInt8 is a named type, yet it is handled like the code 0x0103: refused and replaced.
  struct Case { int DataType; int Result; const char *Text; } Cases[] = {
      {eDataFloat4, 1, nullptr}, {eDataText, 1, nullptr}, {eDataUInt1, 1, nullptr},
      {0x0103, 0, " 0x0103, then Float4 used"}, {eDataInt8, 0, " 0x0108, then Float4 used"},
      {0, 0, " 0x0000, then Float4 used"},
  };
  for (const Case &c : Cases)
  {
    SetMatrixHeader(kXPRE, c.DataType, 1, 1);
    EXPECT_EQ(SdifFTestMatrixHeader(File), c.Result) << c.DataType;
    EXPECT_EQ(File->CurrMtrxH->DataType, c.Result ? c.DataType : int(eDataFloat4));
    if (c.Text)
      ExpectLast(eErrTypeDataNotSupported, c.Text);
    // The header is filled again because a rejected type was replaced by eDataFloat4; without this
    // the second check would see a supported type and return 1.
    SetMatrixHeader(kXPRE, c.DataType, 1, 1);
    EXPECT_EQ(SdifFTestDataType(File), c.Result);
  }
}

TEST_F(TypeCheckTest, ColumnAndEmptinessChecks)
{
  // Only 0x0 counts as empty; one row without columns, or three columns without rows, does not.
  struct Case { uint32_t Rows, Cols; int NotEmpty; } Cases[] = {{0, 0, 0}, {1, 0, 1}, {0, 3, 1}, {2, 2, 1}};
  for (const Case &c : Cases)
  {
    SetMatrixHeader(kXPRE, eDataFloat4, c.Rows, c.Cols);
    EXPECT_EQ(SdifFTestNotEmptyMatrix(File), c.NotEmpty) << c.Rows << "x" << c.Cols;
    EXPECT_EQ(SdifFTestNbColumns(File), 1);
  }
}

TEST_F(TypeCheckTest, SignatureTokens)
{
  const SdifSignature k1FQ = 0x31465100u; /* "1FQ" and a zero byte */
  // A signature cut short ends in a zero byte: k1FQ is refused, and the message names the
  // character that ended it. Signature 0 has a text of its own, which leaves out the name passed
  // in.
  struct Case { int CharEnd; SdifSignature Sig; int Result; const char *Text; } Cases[] = {
      {'0', 0x31465130u, 1, nullptr},
      {4, 0x31465130u, 1, nullptr},
      {'{', k1FQ, 0, "Matrix Invalid character in signature : '1FQ'. Last char read : '{' (hex: 7b)"},
      {' ', k1FQ, 0, "Matrix Invalid character in signature : '1FQ'. Last char read : ' ' (hex: 20)"},
      {'\t', k1FQ, 0, "Matrix Invalid character in signature : '1FQ'. Last char read : '\t' (hex: 9)"},
      {'}', 0, 0, "Empty Signature (probably there are two consecutive reserved characters ,;{}: )"},
  };
  for (const Case &c : Cases)
  {
    EXPECT_EQ(SdifTestSignature(File, c.CharEnd, c.Sig, "Matrix"), c.Result) << c.CharEnd;
    if (c.Text)
      ExpectLast(eErrBadlyFormattedString, c.Text);
  }
  EXPECT_EQ(SdifFNumErrors(File, eLevelWarning), 4);
}

TEST_F(TypeCheckTest, EndCharacters)
{
  // The message joins the text read and the character that ended it, so "abc" ended by '}' gives
  // 'abc}' (125). A matching character still fails when Err is set, as with "x". The value -1
  // shows as byte 0xFF and number -1.
  struct Case { int CharEnd; char MustBe; const char *Read; int Err; int Result; const char *Text; } Cases[] = {
      {'{', '{', "", 0, 1, nullptr},
      {'{', '{', "x", 1, 0, "In Matrix Type, Attempt to read '{' (123): actually read 'x{' (123) "},
      {'}', '{', "abc", 0, 0, "In Matrix Type, Attempt to read '{' (123): actually read 'abc}' (125) "},
      {-1, ';', "Amp", 0, 0, "In Matrix Type, Attempt to read ';' (59): actually read 'Amp\xFF' (-1) "},
  };
  for (const Case &c : Cases)
  {
    EXPECT_EQ(SdifTestCharEnd(File, c.CharEnd, c.MustBe, c.Read, c.Err, "Matrix Type"), c.Result)
        << c.Read;
    if (c.Text)
      ExpectLast(eErrSyntax, c.Text);
  }
}
