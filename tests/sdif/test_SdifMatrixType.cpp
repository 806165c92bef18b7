/*
 * Checks how matrix types gain columns, look them up by number and name, sit in a hash table and
 * are visited and freed. A type made over a predefined one of the same signature points to it
 * through Pre and keeps its own additions in UserColumnDefs; counts and numbers run across both
 * parts. The tests build the predefined part with the fixture's Closed helper, derive types from
 * it, and kill the derived types first, because Pre is borrowed and not owned. Errors are read
 * back from the shared gReports list.
 */
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "sdif_test_support.h"

namespace {

class MatrixTypeTest : public RecordingTest
{
protected:
  static void SetUpTestSuite()
  {
    // gtest runs this once before the suite's first test, so what it sets up is shared by all
    // tests of the fixture.
    SdifCreateThreadKeys();
    SdifInitMachineType();
  }
  /* A closed type with the given columns, as a predefined type is built. */
  static SdifMatrixTypeT *Closed(SdifSignature Sig, const std::vector<const char *> &Columns)
  {
    SdifMatrixTypeT *MT = SdifCreateMatrixType(Sig, nullptr);
    for (const char *Name : Columns)
      EXPECT_EQ(SdifMatrixTypeInsertTailColumnDef(MT, Name), MT);
    // Closing has to come after the inserts: with eNoModif set, a new name is refused with
    // eErrTypeDefinedYet and a null result.
    MT->ModifMode = eNoModif;
    return MT;
  }
};

const SdifSignature kXPRE = 0x58505245u; /* "XPRE" */
const SdifSignature kXOTH = 0x584F5448u; /* "XOTH" */

} // namespace

TEST_F(MatrixTypeTest, ExtendingAPredefinedTypeAppendsAfterItsColumns)
{
  SdifMatrixTypeT *Pre = Closed(kXPRE, {"Frequency", "Confidence", "Score", "RealAmplitude"});
  SdifMatrixTypeT *MT = SdifCreateMatrixType(kXPRE, Pre);
  ASSERT_NE(MT, nullptr);
  EXPECT_EQ(MT->Pre, Pre);
  EXPECT_EQ(MT->ModifMode, eCanModif);
  EXPECT_EQ(SdifMatrixTypeGetNbColumns(MT), 4);

  EXPECT_EQ(SdifMatrixTypeInsertTailColumnDef(MT, "Extra"), MT);
  EXPECT_EQ(SdifMatrixTypeGetNbColumns(MT), 5);
  // The own list holds just the addition, while the total is 4 predefined + 1 own = 5.
  EXPECT_EQ(SdifListGetNbData(MT->UserColumnDefs), 1);
  EXPECT_EQ(SdifMatrixTypeGetNbColumns(Pre), 4);

  const char *Names[] = {"Frequency", "Confidence", "Score", "RealAmplitude", "Extra"};
  for (int32_t n = 1; n <= 5; n++)
  {
    // Numbers start at 1 and run on without a gap: 1 to 4 are found in Pre, 5 in the own list.
    SdifColumnDefT *CD = SdifMatrixTypeGetNthColumnDef(MT, n);
    ASSERT_NE(CD, nullptr) << n;
    EXPECT_EQ(CD->Num, n);
    EXPECT_STREQ(CD->Name, Names[n - 1]);
    EXPECT_EQ(SdifMatrixTypeGetColumnDef(MT, Names[n - 1]), CD);
    EXPECT_EQ(SdifMatrixTypeGetNumColumnDef(MT, Names[n - 1]), n);
    EXPECT_STREQ(SdifMatrixTypeGetColumnName(MT, n), Names[n - 1]);
  }
  // The predefined definitions are shared by pointer and not copied, so one obtained through MT
  // lives only as long as Pre.
  EXPECT_EQ(SdifMatrixTypeGetNthColumnDef(MT, 1), SdifMatrixTypeGetNthColumnDef(Pre, 1));
  EXPECT_EQ(SdifMatrixTypeGetNthColumnDef(Pre, 5), nullptr);
  for (int32_t n : {0, 6, -1})
    EXPECT_EQ(SdifMatrixTypeGetColumnName(MT, n), nullptr) << n;
  // 0 can mean "not found" because column numbers start at 1.
  EXPECT_EQ(SdifMatrixTypeGetNumColumnDef(MT, "frequency"), 0); /* names are case-sensitive */
  EXPECT_TRUE(gReports.empty());

  SdifKillMatrixType(MT); /* the predefined part stays alive */
  EXPECT_EQ(SdifMatrixTypeGetNbColumns(Pre), 4);
  SdifKillMatrixType(Pre);
}

TEST_F(MatrixTypeTest, RefusedColumnsAddNothing)
{
  // Each row sets a mode and a name that must be refused. A null Text means no report is expected,
  // and Tag is then not looked at, hence the -1.
  struct Case { const char *Name; int32_t Mode; int Tag; const char *Text; } Cases[] = {
      {"Amp", eCanModif, eErrExistsYet, "Object Exists Yet : 'Amp'"},     /* predefined part */
      {"Own", eCanModif, eErrExistsYet, "Object Exists Yet : 'Own'"},     /* own part */
      {"New", eNoModif, eErrTypeDefinedYet, "Type has been defined yet: 'XPRE'"},
      {"Amp", eNoModif, eErrExistsYet, "Object Exists Yet : 'Amp'"},      /* name test first */
      {"New", 2, -1, nullptr},                                           /* silent */
  };
  SdifMatrixTypeT *Pre = Closed(kXPRE, {"Freq", "Amp"});
  for (const Case &c : Cases)
  {
    // Every row gets a fresh type, so a mode set for one row can't affect the next. "Own" goes in
    // while the type is still open, giving 2 + 1 = 3 columns before the refused insert.
    SdifMatrixTypeT *MT = SdifCreateMatrixType(kXPRE, Pre);
    SdifMatrixTypeInsertTailColumnDef(MT, "Own");
    MT->ModifMode = c.Mode;
    // Drops what earlier rows reported, so that the size check below counts this insert alone.
    gReports.clear();
    EXPECT_EQ(SdifMatrixTypeInsertTailColumnDef(MT, c.Name), nullptr) << c.Name;
    EXPECT_EQ(SdifMatrixTypeGetNbColumns(MT), 3);
    EXPECT_EQ(SdifListGetNbData(MT->UserColumnDefs), 1);
    if (c.Text)
    {
      ASSERT_EQ(gReports.size(), 1u) << c.Name;
      EXPECT_EQ(gReports[0].tag, c.Tag);
      EXPECT_NE(gReports[0].text.find(c.Text), std::string::npos) << gReports[0].text;
    }
    else
      EXPECT_TRUE(gReports.empty());
    SdifKillMatrixType(MT);
  }
  SdifKillMatrixType(Pre);
}

TEST_F(MatrixTypeTest, PredefinedTypeOfAnotherSignatureIsIgnored)
{
  SdifMatrixTypeT *Pre = Closed(kXOTH, {"a", "b"});
  SdifMatrixTypeT *MT = SdifCreateMatrixType(kXPRE, Pre);
  ASSERT_NE(MT, nullptr);
  // Creation still succeeds on a signature mismatch, but the link is dropped; the type starts
  // empty and numbers its first column 1, not 3.
  EXPECT_EQ(MT->Pre, nullptr);
  EXPECT_EQ(SdifMatrixTypeGetNbColumns(MT), 0);
  ASSERT_EQ(gReports.size(), 1u);
  EXPECT_EQ(gReports[0].tag, eErrInvalidPredefinedType);
  EXPECT_NE(gReports[0].text.find("'XOTH'(Pre) != 'XPRE'"), std::string::npos) << gReports[0].text;
  EXPECT_EQ(SdifMatrixTypeInsertTailColumnDef(MT, "a"), MT); /* the other type's names are free */
  EXPECT_EQ(SdifMatrixTypeGetNthColumnDef(MT, 1)->Num, 1);
  SdifKillMatrixType(MT);
  SdifKillMatrixType(Pre);
}

TEST_F(MatrixTypeTest, EmptyAndOddNamesAreColumnsToo)
{
  SdifMatrixTypeT *MT = SdifCreateMatrixType(kXPRE, nullptr);
  EXPECT_EQ(SdifMatrixTypeInsertTailColumnDef(MT, ""), MT);
  // An empty string is an ordinary name, so using it twice is refused like any other duplicate.
  EXPECT_EQ(SdifMatrixTypeInsertTailColumnDef(MT, ""), nullptr);
  EXPECT_EQ(SdifMatrixTypeInsertTailColumnDef(MT, "Freq"), MT);
  EXPECT_EQ(SdifMatrixTypeInsertTailColumnDef(MT, "freq"), MT);
  EXPECT_EQ(SdifMatrixTypeGetNumColumnDef(MT, ""), 1);
  // "" is 1, "Freq" is 2 and "freq" is 3: the refused second "" used up no number.
  EXPECT_EQ(SdifMatrixTypeGetNumColumnDef(MT, "freq"), 3);
  EXPECT_EQ(SdifMatrixTypeGetColumnDef(MT, nullptr), nullptr);
  SdifKillMatrixType(MT);
}

TEST_F(MatrixTypeTest, TablesKeepTheFirstTypeAndTellOwnColumns)
{
  // The table is given the kill function for its entries, so a type it accepts is freed along with
  // it.
  SdifHashTableT *Table = SdifCreateHashTable(127, eHashInt4, SdifKillMatrixType);
  SdifMatrixTypeT *Pre = Closed(kXPRE, {"a"});
  SdifMatrixTypeT *Copy = SdifCreateMatrixType(kXPRE, Pre);
  SdifMatrixTypeT *Dup = SdifCreateMatrixType(kXPRE, nullptr);
  SdifMatrixTypeT *Other = SdifCreateMatrixType(kXOTH, nullptr);

  EXPECT_EQ(SdifPutMatrixType(Table, Copy), 1);
  EXPECT_EQ(SdifPutMatrixType(Table, Dup), 0); /* the caller keeps Dup */
  EXPECT_EQ(SdifPutMatrixType(Table, Other), 1);
  EXPECT_EQ(SdifHashTableGetNbData(Table), 2);
  EXPECT_EQ(SdifGetMatrixType(Table, kXPRE), Copy);
  EXPECT_EQ(SdifGetMatrixType(Table, kXOTH), Other);
  EXPECT_EQ(SdifGetMatrixType(Table, 0x58585858u), nullptr);
  EXPECT_EQ(SdifExistUserMatrixType(Table), 0); /* plain copy and empty type */
  SdifMatrixTypeInsertTailColumnDef(Other, "x");
  EXPECT_EQ(SdifExistUserMatrixType(Table), 1);
  EXPECT_EQ(SdifExistUserMatrixType(nullptr), 0);

  // Dup was refused and must be killed by hand, whereas Copy and Other go with the table. Pre goes
  // last because Copy still points to it.
  SdifKillMatrixType(Dup);
  SdifKillHashTable(Table);
  SdifKillMatrixType(Pre);
  EXPECT_TRUE(gReports.empty());
}

TEST_F(MatrixTypeTest, KillingNothingIsReported)
{
  SdifKillColumnDef(nullptr);
  SdifKillMatrixType(nullptr);
  ASSERT_EQ(gReports.size(), 2u);
  for (const Report &r : gReports)
    EXPECT_EQ(r.tag, eErrFreeNull);
  EXPECT_NE(gReports[0].text.find("'ColumnDef free'"), std::string::npos);
  EXPECT_NE(gReports[1].text.find("'MatrixType free'"), std::string::npos);
}

TEST_F(MatrixTypeTest, VisitGivesTheOwnColumnsOnlyInOrder)
{
  SdifMatrixTypeT *Pre = Closed(kXPRE, {"Frequency", "Confidence"});
  SdifMatrixTypeT *MT = SdifCreateMatrixType(kXPRE, Pre);
  EXPECT_EQ(SdifMatrixTypeInsertTailColumnDef(MT, "Zeta"), MT);
  EXPECT_EQ(SdifMatrixTypeInsertTailColumnDef(MT, "Alpha"), MT);
  std::vector<std::pair<std::string, int32_t>> seen;
  // A lambda without captures converts to a plain function pointer, so the result vector has to
  // travel through the User argument.
  auto collect = [](const char *Name, int32_t Num, void *User) {
    static_cast<std::vector<std::pair<std::string, int32_t>> *>(User)->emplace_back(Name, Num);
  };
  EXPECT_EQ(SdifMatrixTypeVisitUserColumns(MT, collect, &seen), 2u);
  // Own numbers continue after the two predefined columns, giving 3 and 4, and the order is that
  // of insertion, not of the alphabet.
  EXPECT_EQ(seen, (std::vector<std::pair<std::string, int32_t>>{{"Zeta", 3}, {"Alpha", 4}}));
  EXPECT_EQ(SdifMatrixTypeGetSignature(MT), kXPRE);

  /* The predefined type's columns are its own; a type without columns and
   * no type visit nothing. */
  EXPECT_EQ(SdifMatrixTypeVisitUserColumns(Pre, collect, &seen), 2u);
  EXPECT_EQ(SdifMatrixTypeVisitUserColumns(nullptr, collect, &seen), 0u);
  EXPECT_EQ(SdifMatrixTypeGetSignature(nullptr), 0u);
  SdifMatrixTypeT *Empty = SdifCreateMatrixType(kXOTH, nullptr);
  EXPECT_EQ(SdifMatrixTypeVisitUserColumns(Empty, collect, &seen), 0u);
  SdifKillMatrixType(Empty);
  SdifKillMatrixType(MT);
  SdifKillMatrixType(Pre);
}
