/*
 * Exercises time/position records singly and in a list: appending keeps order and full 64-bit
 * positions, an empty list has a null tail, and null arguments are reported only when freeing.
 */
#include <gtest/gtest.h>

#include <vector>

#include "sdif_test_support.h"

namespace {

class TimePositionTest : public RecordingTest
{
protected:
  static void SetUpTestSuite() { SdifCreateThreadKeys(); }
};

} // namespace

TEST_F(TimePositionTest, TailIsTheLastAppendedRecord)
{
  SdifTimePositionLT *List = SdifCreateTimePositionL();
  ASSERT_NE(List, nullptr);
  EXPECT_EQ(SdifTimePositionLGetTail(List), nullptr);

  // The cast comes before the shift so the arithmetic is 64-bit: 5 << 30 is 5368709120, which a
  // 32-bit position would cut to 1073741824.
  const int64_t Beyond4GiB = (int64_t)5 << 30;
  EXPECT_EQ(SdifTimePositionLPutTail(List, 0.5, 16), List);
  EXPECT_EQ(SdifTimePositionLPutTail(List, 1.25, Beyond4GiB), List);
  SdifTimePositionT *Tail = SdifTimePositionLGetTail(List);
  ASSERT_NE(Tail, nullptr);
  // Exact comparison works because 1.25 has an exact binary form.
  EXPECT_EQ(Tail->Time, 1.25);
  EXPECT_EQ(Tail->Position, Beyond4GiB);
  EXPECT_EQ(SdifListGetNbData(List->TimePosList), 2);
  SdifTimePositionT *Head = static_cast<SdifTimePositionT *>(SdifListGetHead(List->TimePosList));
  EXPECT_EQ(Head->Time, 0.5);
  EXPECT_EQ(Head->Position, 16);

  SdifKillTimePositionL(List);
  EXPECT_TRUE(gReports.empty());
}

TEST_F(TimePositionTest, SingleRecords)
{
  SdifTimePositionT *TP = SdifCreateTimePosition(-3.0, -1);
  ASSERT_NE(TP, nullptr);
  EXPECT_EQ(TP->Time, -3.0);
  EXPECT_EQ(TP->Position, -1);
  SdifKillTimePosition(TP);
  EXPECT_TRUE(gReports.empty());
}

TEST_F(TimePositionTest, MissingObjectsAreReported)
{
  SdifKillTimePosition(nullptr);
  SdifKillTimePositionL(nullptr);
  EXPECT_EQ(SdifTimePositionLPutTail(nullptr, 1.0, 0), nullptr);
  EXPECT_EQ(SdifTimePositionLGetTail(nullptr), nullptr);
  // Four null calls leave two tags, one per kill; the list calls signal failure only by returning
  // null.
  EXPECT_EQ(ReportTags(), (std::vector<int>{eErrFreeNull, eErrFreeNull}));
}
