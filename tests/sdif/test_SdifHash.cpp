/*
 * Exercises the hash table with its two kinds of key, text and 32-bit integer. The tests put
 * entries through the generic or the typed calls, look them up again, and walk the table with an
 * iterator to see bucket and chain order. Data passed to a table are static strings, so results
 * can be compared by address, and a recording killer logs what the table releases. That log is
 * shared by the tests and cleared before each one that uses the fixture.
 */
#include <gtest/gtest.h>

#include <string.h>

#include <string>
#include <vector>

#include "sdif_test_support.h"

namespace {

std::vector<std::string> gKilled;
// Copies the text and frees nothing, because the data are static arrays. The order of gKilled is
// the order in which the table let go of its data.
void RecordKill(void *Data) { gKilled.push_back(static_cast<const char *>(Data)); }

class HashTest : public RecordingTest
{
protected:
  void SetUp() override
  {
    // This override hides the base version, which has to be called explicitly or its set-up would
    // be skipped.
    RecordingTest::SetUp();
    gKilled.clear();
  }
};

/* Data of every entry in visiting order. */
std::vector<std::string> Visit(SdifHashTableT *HTable)
{
  // Each entry must have data, since a null pointer cannot be turned into a std::string. A null
  // table is allowed and gives an empty result.
  std::vector<std::string> Seen;
  SdifHashTableIteratorT *Iter = SdifCreateHashTableIterator(HTable);
  while (SdifHashTableIteratorIsNext(Iter))
    Seen.push_back(static_cast<const char *>(SdifHashTableIteratorGetNext(Iter)));
  SdifKillHashTableIterator(Iter);
  return Seen;
}

// Separate arrays, so a search result identifies by its address which put supplied the data.
char kA[] = "a", kB[] = "b", kC[] = "c", kD[] = "d";

} // namespace

TEST(HashChar, BucketsFollowSignedByteArithmetic)
{
  // The length includes the terminating zero where the key has one. The remainder is taken after
  // each byte: for "\xE9", (2^32 - 23) mod 31 = 12, then 12 * 256 mod 31 = 3. Reducing only once
  // at the end would give 6. No bytes at all give bucket 0.
  struct Case { const char *Key; unsigned Len, Size, Bucket; } Cases[] = {
      {"A", 2, 31, 24},      /* (65 * 256) mod 31 */
      {"\xE9", 2, 31, 3},    /* 0xE9 counts as -23 */
      {"\xFF", 1, 13, 8},    /* (2^32 - 1) mod 13 */
      {"AB", 3, 127, 11},
      {"anything", 0, 31, 0},
      {"zz", 3, 1, 0},
  };
  for (const Case &c : Cases)
    EXPECT_EQ(SdifHashChar(c.Key, c.Len, c.Size), c.Bucket) << c.Key << " / " << c.Size;
}

TEST_F(HashTest, TextKeysFirstDefinitionStaysAndNewestComesFirst)
{
  // With a single bucket all entries share one chain, so the visiting order shows the chain order
  // directly.
  SdifHashTableT *HTable = SdifCreateHashTable(1, eHashChar, RecordKill);
  ASSERT_NE(HTable, nullptr);
  EXPECT_EQ(SdifHashTablePut(HTable, "one", 4, kA), HTable);
  EXPECT_EQ(SdifHashTablePutChar(HTable, "two", 4, kB), HTable);
  // The table is returned here too, so the result does not tell the caller that kC was not stored.
  EXPECT_EQ(SdifHashTablePutChar(HTable, "one", 4, kC), HTable); /* refused silently */
  EXPECT_EQ(SdifHashTableGetNbData(HTable), 2);
  EXPECT_EQ(SdifHashTableSearch(HTable, "one", 4), kA);
  EXPECT_EQ(SdifHashTableSearchChar(HTable, "two", 4), kB);
  EXPECT_EQ(SdifHashTableSearchChar(HTable, "three", 6), nullptr);
  EXPECT_EQ(Visit(HTable), (std::vector<std::string>{"b", "a"}));
  SdifKillHashTable(HTable);
  // "c" is missing: refused data are not passed to the killer and stay with the caller.
  EXPECT_EQ(gKilled, (std::vector<std::string>{"b", "a"}));
  EXPECT_TRUE(gReports.empty());
}

TEST_F(HashTest, TextKeyIsAnOwnedCopy)
{
  SdifHashTableT *HTable = SdifCreateHashTable(31, eHashChar, nullptr);
  char Key[] = "Name";
  SdifHashTablePutChar(HTable, Key, sizeof Key, kA);
  // The new text has the same length, so only the content changes. A table that kept the caller's
  // pointer would now find "Nope" and lose "Name".
  strcpy(Key, "Nope");
  EXPECT_EQ(SdifHashTableSearchChar(HTable, "Name", 5), kA);
  EXPECT_EQ(SdifHashTableSearchChar(HTable, Key, 5), nullptr);
  SdifKillHashTable(HTable);
}

TEST_F(HashTest, IntegerKeysKeepAscendingChainsAndBucketOrder)
{
  /* 200, 73 and 327 share bucket 73 of 127; 130 falls in bucket 3. */
  const uint32_t Orders[][4] = {{200, 73, 327, 130}, {327, 200, 130, 73}, {130, 73, 200, 327}};
  char D200[] = "200", D73[] = "73", D327[] = "327", D130[] = "130";
  // Each insertion order must give the same visit: buckets by rising index, and rising keys within
  // a bucket, unlike text chains, where the newest comes first.
  for (const auto &Order : Orders)
  {
    SdifHashTableT *HTable = SdifCreateHashTable(127, eHashInt4, nullptr);
    for (uint32_t Key : Order)
    {
      char *Data = Key == 200 ? D200 : Key == 73 ? D73 : Key == 327 ? D327 : D130;
      EXPECT_EQ(SdifHashTablePutInt4(HTable, Key, Data), HTable);
    }
    EXPECT_EQ(Visit(HTable), (std::vector<std::string>{"130", "73", "200", "327"}));
    // The second argument is a bucket index, not a key. Index 73 gives the head of that chain,
    // which is its smallest key, and index 3 gives the data of key 130.
    EXPECT_EQ(SdifHashTableGetData(HTable, 73), D73);
    EXPECT_EQ(SdifHashTableGetData(HTable, 3), D130);
    EXPECT_EQ(SdifHashTableGetData(HTable, 4), nullptr);   /* empty bucket */
    EXPECT_EQ(SdifHashTableGetData(HTable, 127), nullptr); /* no such bucket */
    SdifKillHashTable(HTable);
  }
}

TEST_F(HashTest, IntegerKeysThroughKeyReference)
{
  // The address of the struct is also the address of Key, its first member. All four bytes are
  // read as the key although the length passed is 1, as the search by value below confirms.
  struct { SdifSignature Key; int Other; } Record = {0x31465130u, 7};
  SdifHashTableT *HTable = SdifCreateHashTable(127, eHashInt4, RecordKill);
  EXPECT_EQ(SdifHashTablePut(HTable, &Record, 1, kA), HTable);
  EXPECT_EQ(SdifHashTablePut(HTable, &Record, 1, kB), HTable); /* first data stays */
  EXPECT_EQ(SdifHashTableGetNbData(HTable), 1);
  EXPECT_EQ(SdifHashTableSearch(HTable, &Record, 1), kA);
  EXPECT_EQ(SdifHashTableSearchInt4(HTable, 0x31465130u), kA);
  EXPECT_EQ(SdifHashTableSearchInt4(HTable, 0x31465131u), nullptr);
  SdifKillHashTable(HTable);
  // kB was refused, so only the stored data reach the killer.
  EXPECT_EQ(gKilled, (std::vector<std::string>{"a"}));
}

TEST_F(HashTest, EntryWithoutDataTakesLaterData)
{
  SdifHashTableT *Tables[] = {SdifCreateHashTable(127, eHashInt4, nullptr),
                              SdifCreateHashTable(31, eHashChar, nullptr)};
  uint32_t Key = 5;
  for (SdifHashTableT *HTable : Tables)
  {
    // The generic calls take a key by address: a pointer to the integer for one kind, the text
    // itself for the other. The length 2 covers "k" and its terminator.
    const void *K = HTable->IndexType == eHashInt4 ? static_cast<const void *>(&Key) : "k";
    SdifHashTablePut(HTable, K, 2, nullptr);
    // The rule that the first data stay applies only once there are data; a null entry is filled
    // by the next put.
    SdifHashTablePut(HTable, K, 2, kD);
    EXPECT_EQ(SdifHashTableSearch(HTable, K, 2), kD) << HTable->IndexType;
    SdifKillHashTable(HTable);
  }
}

// Searches asked again and again for the same key give what the table holds
// at each moment: data set later on an empty entry, other keys in between,
// nothing once the table was emptied, the new entry after that.
TEST_F(HashTest, RepeatedSearchesFollowTheTable)
{
  // With 7 buckets the keys 5, 12 and 19 all fall in bucket 5, so each search has to compare keys
  // and not just buckets.
  SdifHashTableT *HTable = SdifCreateHashTable(7, eHashInt4, nullptr);
  SdifHashTablePutInt4(HTable, 5, nullptr);
  // Null has two meanings here: no such key, or a key stored without data.
  EXPECT_EQ(SdifHashTableSearchInt4(HTable, 5), nullptr);
  SdifHashTablePutInt4(HTable, 5, kA);
  EXPECT_EQ(SdifHashTableSearchInt4(HTable, 5), kA);
  SdifHashTablePutInt4(HTable, 12, kB);  // the same bucket
  EXPECT_EQ(SdifHashTableSearchInt4(HTable, 12), kB);
  EXPECT_EQ(SdifHashTableSearchInt4(HTable, 5), kA);
  // A miss in a bucket that holds entries must not disturb the next search for 5.
  EXPECT_EQ(SdifHashTableSearchInt4(HTable, 19), nullptr);
  EXPECT_EQ(SdifHashTableSearchInt4(HTable, 5), kA);
  SdifMakeEmptyHashTable(HTable);
  // A result remembered from the searches above would be stale by now, as the entry is gone.
  EXPECT_EQ(SdifHashTableSearchInt4(HTable, 5), nullptr);
  SdifHashTablePutInt4(HTable, 5, kC);
  EXPECT_EQ(SdifHashTableSearchInt4(HTable, 5), kC);
  SdifKillHashTable(HTable);
}

TEST_F(HashTest, KeyKindMismatchIsRefused)
{
  SdifHashTableT *IntTable = SdifCreateHashTable(13, eHashInt4, nullptr);
  SdifHashTableT *CharTable = SdifCreateHashTable(13, eHashChar, nullptr);
  // A wrong key kind returns null, whereas a duplicate key returns the table, so callers can tell
  // the two apart.
  EXPECT_EQ(SdifHashTablePutChar(IntTable, "x", 2, kA), nullptr);
  EXPECT_EQ(SdifHashTablePutInt4(CharTable, 1, kA), nullptr);
  EXPECT_EQ(SdifHashTableSearchChar(IntTable, "x", 2), nullptr);
  EXPECT_EQ(SdifHashTableSearchInt4(CharTable, 1), nullptr);
  // Neither refused put may have left an entry behind.
  EXPECT_EQ(SdifHashTableGetNbData(IntTable) + SdifHashTableGetNbData(CharTable), 0);
  SdifKillHashTable(IntTable);
  SdifKillHashTable(CharTable);
}

TEST_F(HashTest, EmptyTablesAndIterators)
{
  SdifHashTableT *HTable = SdifCreateHashTable(31, eHashChar, RecordKill);
  EXPECT_EQ(SdifHashTableSearchChar(HTable, "A", 2), nullptr);
  EXPECT_TRUE(Visit(HTable).empty());
  EXPECT_TRUE(Visit(nullptr).empty());

  SdifHashTableIteratorT *Iter = SdifCreateHashTableIterator(HTable);
  // An exhausted or empty iteration returns null and files no report, as the check at the end
  // confirms.
  EXPECT_EQ(SdifHashTableIteratorGetNext(Iter), nullptr);
  SdifHashTablePutChar(HTable, "A", 2, kA);
  // The iterator is restarted after the put because it was set up on an empty table. The result is
  // 1 when there is something to visit and 0 for an empty table.
  EXPECT_EQ(SdifHashTableIteratorInitLoop(Iter, HTable), 1);
  EXPECT_EQ(SdifHashTableIteratorGetNext(Iter), kA);
  EXPECT_EQ(SdifHashTableIteratorIsNext(Iter), 0);
  EXPECT_EQ(SdifHashTableIteratorGetNext(Iter), nullptr);

  // Emptying releases the data through the killer but keeps the table and its key kind, so the
  // same key can be stored again.
  SdifMakeEmptyHashTable(HTable);
  EXPECT_EQ(gKilled, (std::vector<std::string>{"a"}));
  EXPECT_EQ(SdifHashTableGetNbData(HTable), 0);
  EXPECT_EQ(SdifHashTableIteratorInitLoop(Iter, HTable), 0);
  SdifHashTablePutChar(HTable, "A", 2, kB);
  EXPECT_EQ(SdifHashTableSearchChar(HTable, "A", 2), kB);
  EXPECT_EQ(SdifHashTableGetNbData(HTable), 1);
  SdifKillHashTableIterator(Iter);
  SdifKillHashTable(HTable);
  EXPECT_TRUE(gReports.empty());
}

TEST_F(HashTest, KillingNoTableIsReported)
{
  SdifKillHashTable(nullptr);
  EXPECT_EQ(ReportTags(), (std::vector<int>{eErrFreeNull}));
}

TEST_F(HashTest, ZeroBucketsAreTakenAsOne)
{
  SdifHashTableT *HTable = SdifCreateHashTable(0, eHashInt4, nullptr);
  ASSERT_NE(HTable, nullptr);
  // A bucket is chosen by a remainder, which is undefined for a size of 0, so the size is raised
  // to one.
  EXPECT_EQ(HTable->HashSize, 1u);
  SdifHashTablePutInt4(HTable, 9, kA);
  EXPECT_EQ(SdifHashTableSearchInt4(HTable, 9), kA);
  SdifKillHashTable(HTable);
}
