/*
 * Exercises a growable table of signatures through its stored count, its capacity and its lookups.
 * A table is created with a capacity, filled in order and killed by the test that uses it. The
 * count marks where valid entries end, and the slots behind it are expected to read as zero.
 * Adding to a full table enlarges it, while re-initialising empties it and may reserve more room.
 */
#include <gtest/gtest.h>

#include <vector>

#include "sdif_test_support.h"

namespace {

using SignatureTabTest = RecordingTest;

const SdifSignature kS1 = 0x31465130u, kS2 = 0x31504943u, kS3 = 0x31545243u;

// Starts from the given capacity and leaves growth to SdifAddToSignatureTab when Signs is longer.
// The caller must kill the returned table.
SdifSignatureTabT *Filled(uint32_t Capacity, const std::vector<SdifSignature> &Signs)
{
  SdifSignatureTabT *SignTab = SdifCreateSignatureTab(Capacity);
  for (SdifSignature S : Signs)
    SdifAddToSignatureTab(SignTab, S);
  return SignTab;
}

} // namespace

TEST_F(SignatureTabTest, NewTableIsEmptyAndZeroFilled)
{
  SdifSignatureTabT *SignTab = SdifCreateSignatureTab(16);
  ASSERT_NE(SignTab, nullptr);
  EXPECT_EQ(SignTab->NbSignMax, 16u);
  EXPECT_EQ(SignTab->NbSign, 0u);
  for (uint32_t i = 0; i < 16; i++)
    EXPECT_EQ(SignTab->Tab[i], 0u);
  // Absence has two forms: -1 from the index search, and signature 0 from the other lookups.
  EXPECT_EQ(SdifFindInSignatureTab(SignTab, kS1), -1);
  EXPECT_EQ(SdifIsInSignatureTab(SignTab, kS1), 0u);
  EXPECT_EQ(SdifGetFromSignatureTab(SignTab, -1), 0u);
  EXPECT_EQ(SdifGetFromSignatureTab(SignTab, 0), 0u);
  SdifKillSignatureTab(SignTab);
  EXPECT_TRUE(gReports.empty());
}

TEST_F(SignatureTabTest, SearchesSeeOnlyStoredEntriesFirstOccurrenceWins)
{
  SdifSignatureTabT *SignTab = Filled(16, {kS1, kS2, kS1});
  // Thirteen of the 16 slots are unused and hold zero, yet searching for 0 must give -1, so the
  // search has to stop at the count, not at the capacity.
  struct Case { SdifSignature Sign; int Index; } Cases[] = {{kS1, 0}, {kS2, 1}, {kS3, -1}, {0, -1}};
  for (const Case &c : Cases)
  {
    EXPECT_EQ(SdifFindInSignatureTab(SignTab, c.Sign), c.Index) << std::hex << c.Sign;
    EXPECT_EQ(SdifIsInSignatureTab(SignTab, c.Sign), c.Index >= 0 ? c.Sign : 0u);
  }
  // Indexes 3 and 15 lie inside the capacity but past the three entries, and 16 lies past both;
  // each reads as 0, as does -1.
  const int Indexes[] = {-1, 0, 1, 2, 3, 15, 16};
  const SdifSignature Expected[] = {0, kS1, kS2, kS1, 0, 0, 0};
  for (int i = 0; i < 7; i++)
    EXPECT_EQ(SdifGetFromSignatureTab(SignTab, Indexes[i]), Expected[i]) << Indexes[i];
  SdifKillSignatureTab(SignTab);
}

TEST_F(SignatureTabTest, AdditionGrowsBySixteenKeepingContents)
{
  SdifSignatureTabT *SignTab = Filled(1, {kS1});
  EXPECT_EQ(SignTab->NbSignMax, 1u);
  SdifAddToSignatureTab(SignTab, kS2);
  EXPECT_EQ(SignTab->NbSignMax, 17u);
  // With two entries stored, fifteen more fill the 17 slots exactly, so the capacity stays until
  // the next addition makes it 33.
  for (int i = 0; i < 15; i++)
    SdifAddToSignatureTab(SignTab, kS3);
  EXPECT_EQ(SignTab->NbSignMax, 17u);
  SdifAddToSignatureTab(SignTab, kS1);
  EXPECT_EQ(SignTab->NbSignMax, 33u);
  EXPECT_EQ(SignTab->NbSign, 18u);
  EXPECT_EQ(SdifGetFromSignatureTab(SignTab, 0), kS1);
  EXPECT_EQ(SdifGetFromSignatureTab(SignTab, 1), kS2);
  EXPECT_EQ(SdifGetFromSignatureTab(SignTab, 17), kS1);
  EXPECT_EQ(SignTab->Tab[18], 0u);
  SdifKillSignatureTab(SignTab);
}

TEST_F(SignatureTabTest, PutOnFullTableGrowsInsteadOfOverrunning)
{
  SdifSignatureTabT *SignTab = SdifCreateSignatureTab(1);
  SdifPutInSignatureTab(SignTab, kS1);
  SdifPutInSignatureTab(SignTab, kS2);
  EXPECT_EQ(SignTab->NbSign, 2u);
  EXPECT_GE(SignTab->NbSignMax, 2u);
  EXPECT_EQ(SdifFindInSignatureTab(SignTab, kS2), 1);
  SdifKillSignatureTab(SignTab);
}

TEST_F(SignatureTabTest, ReInitEmptiesAndReservesRoom)
{
  // The capacity rises to a larger N but does not shrink to a smaller one: 3 leaves 16 and 40
  // gives 40.
  struct Case { uint32_t N, Capacity; } Cases[] = {{3, 16}, {16, 16}, {40, 40}, {0, 16}};
  for (const Case &c : Cases)
  {
    SdifSignatureTabT *SignTab = Filled(16, {kS1, kS2, kS3, kS1, kS2});
    EXPECT_EQ(SdifReInitSignatureTab(SignTab, c.N), SignTab);
    EXPECT_EQ(SignTab->NbSign, 0u);
    EXPECT_EQ(SignTab->NbSignMax, c.Capacity) << c.N;
    for (uint32_t i = 0; i < SignTab->NbSignMax; i++)
      EXPECT_EQ(SignTab->Tab[i], 0u);
    EXPECT_EQ(SdifFindInSignatureTab(SignTab, kS1), -1);
    SdifKillSignatureTab(SignTab);
  }
}

TEST_F(SignatureTabTest, ReInitWithDamagedCountReservesBoundedRoom)
{
  SdifSignatureTabT *SignTab = SdifCreateSignatureTab(16);
  SdifReInitSignatureTab(SignTab, 0xFFFFFFFFu);
  EXPECT_LE(SignTab->NbSignMax, (uint32_t)SDIF_SIGNTAB_RESERVE_MAX);
  // Puts one entry more than the reserve limit, so the table must still grow past what was
  // reserved. Values start at 1, which places value i + 1 at index i.
  for (uint32_t i = 0; i <= SDIF_SIGNTAB_RESERVE_MAX; i++)
    SdifPutInSignatureTab(SignTab, i + 1);
  EXPECT_EQ(SignTab->NbSign, SDIF_SIGNTAB_RESERVE_MAX + 1);
  EXPECT_EQ(SdifFindInSignatureTab(SignTab, SDIF_SIGNTAB_RESERVE_MAX + 1), (int)SDIF_SIGNTAB_RESERVE_MAX);
  SdifKillSignatureTab(SignTab);
  EXPECT_TRUE(gReports.empty());
}

TEST_F(SignatureTabTest, ReAllocOnlyGrows)
{
  SdifSignatureTabT *SignTab = Filled(4, {kS1, kS2});
  EXPECT_EQ(SdifReAllocSignatureTab(SignTab, 2), SignTab);
  EXPECT_EQ(SignTab->NbSignMax, 4u);
  EXPECT_EQ(SdifReAllocSignatureTab(SignTab, 20), SignTab);
  EXPECT_EQ(SignTab->NbSignMax, 20u);
  EXPECT_EQ(SignTab->NbSign, 2u);
  EXPECT_EQ(SdifGetFromSignatureTab(SignTab, 1), kS2);
  // The last slot of the enlarged table shows that new room is zeroed.
  EXPECT_EQ(SignTab->Tab[19], 0u);
  SdifKillSignatureTab(SignTab);
}

TEST_F(SignatureTabTest, KillingNoTableIsReported)
{
  SdifKillSignatureTab(nullptr);
  EXPECT_EQ(ReportTags(), (std::vector<int>{eErrAllocFail}));
}
