/*
 * Checks how a frame type joins the components of an optional predefined type with its own, and
 * how both are found by number, name or matrix signature. A type refers to its predefined part
 * without owning it, so the tests kill the two separately. Adding a component either extends the
 * numbering or leaves the type unchanged, and refusals are checked through the shared report list
 * gReports. The last tests cover tables of types, which own what they accept, null arguments, and
 * the visitor over a type's own components.
 */
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "sdif_test_support.h"

namespace {

const SdifSignature kXFRM = 0x5846524Du; /* "XFRM" */
const SdifSignature kXOTH = 0x584F5448u; /* "XOTH" */
// A signature packs four ASCII letters with the first in the top byte: 0x58 0x4D 0x41 0x41 reads
// XMAA, the form the reports quote.
const SdifSignature kMA = 0x584D4141u, kMB = 0x584D4242u, kMC = 0x584D4343u, kMD = 0x584D4444u;

// Fixture for the frame type tests; gReports comes from the support header and holds what the
// library reported during a test.
class FrameTypeTest : public RecordingTest
{
protected:
  // Runs once before the first test of the suite, not before each one.
  static void SetUpTestSuite()
  {
    SdifCreateThreadKeys();
    SdifInitMachineType();
  }
  /* A closed frame type with the given components, as a predefined type is built. */
  static SdifFrameTypeT *Closed(SdifSignature Sig,
                                const std::vector<std::pair<SdifSignature, const char *>> &Comps)
  {
    // The caller owns the result and has to kill it, even after passing it as the predefined part
    // of another type.
    SdifFrameTypeT *FT = SdifCreateFrameType(Sig, nullptr);
    for (const auto &c : Comps)
      EXPECT_EQ(SdifFrameTypePutComponent(FT, c.first, c.second), FT);
    // Has to come after the loop, since a type in this mode refuses new components.
    FT->ModifMode = eNoModif;
    return FT;
  }
};

} // namespace

TEST_F(FrameTypeTest, ExtendingAPredefinedTypeNumbersAfterItsComponents)
{
  SdifFrameTypeT *Pre = Closed(kXFRM, {{kMA, "First"}, {kMB, "Second"}});
  SdifFrameTypeT *FT = SdifCreateFrameType(kXFRM, Pre);
  ASSERT_NE(FT, nullptr);
  EXPECT_EQ(FT->Pre, Pre);
  EXPECT_EQ(SdifFrameTypeGetNbComponents(FT), 2u);
  EXPECT_EQ(FT->NbUserComponent, 0u);

  /* of 13 buckets kMC takes 1 and kMD 11: numbering follows insertion, not buckets */
  EXPECT_EQ(SdifFrameTypePutComponent(FT, kMD, "Third"), FT);
  // Numbers continue after the predefined part: with two components there, Third gets 3 and Fourth
  // gets 4.
  EXPECT_EQ(SdifFrameTypePutComponent(FT, kMC, "Fourth"), FT);
  EXPECT_EQ(SdifFrameTypeGetNbComponents(FT), 4u);
  EXPECT_EQ(FT->NbUserComponent, 2u);
  EXPECT_EQ(SdifHashTableGetNbData(FT->UserComponents), 2);
  // Extending FT must not write through to the predefined type, which other types may share.
  EXPECT_EQ(SdifFrameTypeGetNbComponents(Pre), 2u);

  // Expected order by number, so kMD stands before kMC just as they were added.
  const SdifSignature Sigs[] = {kMA, kMB, kMD, kMC};
  const char *Names[] = {"First", "Second", "Third", "Fourth"};
  for (uint32_t n = 1; n <= 4; n++)
  {
    SdifComponentT *C = SdifFrameTypeGetNthComponent(FT, n);
    ASSERT_NE(C, nullptr) << n;
    EXPECT_EQ(C->Num, (int32_t)n);
    EXPECT_EQ(SdifFrameTypeGetComponentSignature(C), Sigs[n - 1]);
    EXPECT_STREQ(SdifFrameTypeGetComponentName(C), Names[n - 1]);
    // The three lookups must lead to the same object, not merely to equal ones.
    EXPECT_EQ(SdifFrameTypeGetComponent(FT, Names[n - 1]), C);
    EXPECT_EQ(SdifFrameTypeGetComponent_MtrxS(FT, Sigs[n - 1]), C);
  }
  // The predefined component is shared by pointer, not copied, so killing FT must leave it alone.
  EXPECT_EQ(SdifFrameTypeGetNthComponent(FT, 1), SdifFrameTypeGetNthComponent(Pre, 1));
  EXPECT_EQ(SdifFrameTypeGetNthComponent(FT, 0), nullptr);
  EXPECT_EQ(SdifFrameTypeGetNthComponent(FT, 5), nullptr);
  // Names are compared with case. This miss, like the out-of-range numbers above, is null without
  // a report.
  EXPECT_EQ(SdifFrameTypeGetComponent(FT, "first"), nullptr);
  EXPECT_EQ(SdifFrameTypeGetComponent_MtrxS(Pre, kMD), nullptr);
  EXPECT_TRUE(gReports.empty());

  SdifKillFrameType(FT); /* the predefined part stays alive */
  // Reads a component through Pre after FT is gone, which would go wrong if FT had freed the
  // shared part.
  EXPECT_EQ(SdifFrameTypeGetComponent_MtrxS(Pre, kMB)->Num, 2);
  SdifKillFrameType(Pre);
}

TEST_F(FrameTypeTest, RefusedComponentsAddNothing)
{
  // Each row is one refused insertion into a type holding First (kMA, predefined) and Own (kMB).
  // Rows that break two rules at once pin down the order of the tests: kMA with First reports
  // XMAA, so the matrix signature is checked before the name. A null Text means that no report is
  // expected, and Tag is then not looked at.
  struct Case { SdifSignature MtrxS; const char *Name; int32_t Mode; int Tag; const char *Text; } Cases[] = {
      {kMA, "Any", eCanModif, eErrExistsYet, "Object Exists Yet : 'XMAA'"},   /* predefined matrix */
      {kMB, "Any", eCanModif, eErrExistsYet, "Object Exists Yet : 'XMBB'"},   /* own matrix */
      {kMC, "First", eCanModif, eErrExistsYet, "Object Exists Yet : 'First'"}, /* predefined name */
      {kMC, "Own", eCanModif, eErrExistsYet, "Object Exists Yet : 'Own'"},     /* own name */
      {kMA, "First", eCanModif, eErrExistsYet, "Object Exists Yet : 'XMAA'"},  /* matrix test first */
      {kMC, "New", eNoModif, eErrTypeDefinedYet, "Type has been defined yet: 'XFRM'"},
      {kMB, "New", eNoModif, eErrExistsYet, "Object Exists Yet : 'XMBB'"},     /* before the mode */
      {kMC, "New", 2, -1, nullptr},                                          /* silent */
  };
  SdifFrameTypeT *Pre = Closed(kXFRM, {{kMA, "First"}});
  for (const Case &c : Cases)
  {
    // A fresh type for each case keeps the changed mode from reaching the next one; Pre is only
    // read and can be reused.
    SdifFrameTypeT *FT = SdifCreateFrameType(kXFRM, Pre);
    // Must be added before the mode is set, or the closed cases would refuse this one as well.
    SdifFrameTypePutComponent(FT, kMB, "Own");
    FT->ModifMode = c.Mode;
    gReports.clear();
    EXPECT_EQ(SdifFrameTypePutComponent(FT, c.MtrxS, c.Name), nullptr) << c.Name;
    // Still First and Own: the refused component counts neither here nor among the own components.
    EXPECT_EQ(SdifFrameTypeGetNbComponents(FT), 2u);
    EXPECT_EQ(FT->NbUserComponent, 1u);
    // kMC is in neither part at the start, so finding it would mean that a refused component had
    // been stored after all.
    EXPECT_EQ(SdifFrameTypeGetComponent_MtrxS(FT, kMC), nullptr);
    if (c.Text)
    {
      ASSERT_EQ(gReports.size(), 1u) << c.Name;
      EXPECT_EQ(gReports[0].tag, c.Tag);
      EXPECT_NE(gReports[0].text.find(c.Text), std::string::npos) << gReports[0].text;
    }
    else
      EXPECT_TRUE(gReports.empty());
    SdifKillFrameType(FT);
  }
  SdifKillFrameType(Pre);
}

TEST_F(FrameTypeTest, PredefinedTypeOfAnotherSignatureIsIgnored)
{
  SdifFrameTypeT *Pre = Closed(kXOTH, {{kMA, "a"}});
  SdifFrameTypeT *FT = SdifCreateFrameType(kXFRM, Pre);
  ASSERT_NE(FT, nullptr);
  // A signature mismatch does not stop creation: the type is made without a predefined part and
  // the mismatch is reported.
  EXPECT_EQ(FT->Pre, nullptr);
  EXPECT_EQ(SdifFrameTypeGetNbComponents(FT), 0u);
  ASSERT_EQ(gReports.size(), 1u);
  EXPECT_EQ(gReports[0].tag, eErrInvalidPredefinedType);
  EXPECT_NE(gReports[0].text.find("'XOTH'(Pre) != 'XFRM'"), std::string::npos) << gReports[0].text;
  // Pre holds the same matrix and name, so this succeeds with number 1 only because Pre was really
  // dropped.
  EXPECT_EQ(SdifFrameTypePutComponent(FT, kMA, "a"), FT);
  EXPECT_EQ(SdifFrameTypeGetNthComponent(FT, 1)->MtrxS, kMA);
  SdifKillFrameType(FT);
  SdifKillFrameType(Pre);
}

TEST_F(FrameTypeTest, TablesKeepTheFirstTypeAndTellOwnComponents)
{
  SdifHashTableT *Table = SdifCreateHashTable(127, eHashInt4, SdifKillFrameType);
  SdifFrameTypeT *Pre = Closed(kXFRM, {{kMA, "a"}});
  SdifFrameTypeT *Copy = SdifCreateFrameType(kXFRM, Pre);
  SdifFrameTypeT *Dup = SdifCreateFrameType(kXFRM, nullptr);
  SdifFrameTypeT *Other = SdifCreateFrameType(kXOTH, nullptr);

  EXPECT_EQ(SdifPutFrameType(Table, Copy), 1);
  // Returns 1 when stored and 0 when the signature is already present. The first type stays, and
  // Dup remains with the caller, which is why it is killed separately below.
  EXPECT_EQ(SdifPutFrameType(Table, Dup), 0);
  EXPECT_EQ(SdifPutFrameType(Table, Other), 1);
  EXPECT_EQ(SdifGetFrameType(Table, kXFRM), Copy);
  EXPECT_EQ(SdifGetFrameType(Table, kXOTH), Other);
  EXPECT_EQ(SdifGetFrameType(Table, kMA), nullptr);
  // Components from a predefined type do not count as user ones, so Copy with its single inherited
  // component gives 0.
  EXPECT_EQ(SdifExistUserFrameType(Table), 0); /* plain copy and empty type */
  SdifFrameTypePutComponent(Copy, kMB, "b");
  // The table holds the pointer itself, so adding to Copy from outside changes the answer.
  EXPECT_EQ(SdifExistUserFrameType(Table), 1);

  SdifKillFrameType(Dup);
  // Frees Copy and Other through the table's kill function. Pre was never put in and Copy does not
  // own it, so it needs its own call.
  SdifKillHashTable(Table);
  SdifKillFrameType(Pre);
  EXPECT_TRUE(gReports.empty());
}

TEST_F(FrameTypeTest, KillingNothingIsReported)
{
  SdifKillComponent(nullptr);
  SdifKillFrameType(nullptr);
  // A null argument is reported rather than ignored, one report per call and in call order.
  ASSERT_EQ(gReports.size(), 2u);
  for (const Report &r : gReports)
    EXPECT_EQ(r.tag, eErrFreeNull);
  EXPECT_NE(gReports[0].text.find("'Component free'"), std::string::npos);
  EXPECT_NE(gReports[1].text.find("'FrameType free'"), std::string::npos);
}

TEST_F(FrameTypeTest, VisitGivesTheOwnComponentsOnly)
{
  SdifFrameTypeT *Pre = Closed(kXFRM, {{kMA, "First"}});
  SdifFrameTypeT *FT = SdifCreateFrameType(kXFRM, Pre);
  EXPECT_EQ(SdifFrameTypePutComponent(FT, kMD, "Second"), FT);
  EXPECT_EQ(SdifFrameTypePutComponent(FT, kMC, "Third"), FT);
  // Keeps the name as a std::string, so the comparison goes by content and not by pointer.
  struct Seen {
    SdifSignature MtrxS;
    std::string Name;
    int32_t Num;
    bool operator==(const Seen &o) const
    {
      return MtrxS == o.MtrxS && Name == o.Name && Num == o.Num;
    }
  };
  std::vector<Seen> seen;
  // Captures nothing, so it can convert to a plain function pointer; the target vector travels
  // through the User argument instead.
  auto collect = [](SdifSignature MtrxS, const char *Name, int32_t Num, void *User) {
    static_cast<std::vector<Seen> *>(User)->push_back({MtrxS, Name, Num});
  };
  /* hash order: kMC's bucket (1) before kMD's (11) */
  EXPECT_EQ(SdifFrameTypeVisitUserComponents(FT, collect, &seen), 2u);
  // Num arrives as 3 before 2, so a visitor that needs component order has to sort by it. First is
  // absent because it belongs to Pre.
  EXPECT_EQ(seen, (std::vector<Seen>{{kMC, "Third", 3}, {kMD, "Second", 2}}));
  EXPECT_EQ(SdifFrameTypeGetSignature(FT), kXFRM);
  // A null type is accepted by both calls and gives 0.
  EXPECT_EQ(SdifFrameTypeVisitUserComponents(nullptr, collect, &seen), 0u);
  EXPECT_EQ(SdifFrameTypeGetSignature(nullptr), 0u);
  SdifKillFrameType(FT);
  SdifKillFrameType(Pre);
}
