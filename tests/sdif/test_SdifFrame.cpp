// Frame records: frame headers and frame data records.
#include <gtest/gtest.h>

#include "sdif_test_support.h"

#include <string>
#include <vector>

namespace {

// The static initialiser registers the environment before main runs, which is early enough for
// gtest to set it up ahead of the first test. gtest owns the object and deletes it.
const auto *const gEnv = ::testing::AddGlobalTestEnvironment(new LibraryEnv(""));


// A frame types table holding XFRM with components a (XMA1), b (XMA2),
// c (XMA3), and XONE with the single component x (XMA1).
class FrameRecordTest : public ::testing::Test {
protected:
  void SetUp() override
  {
    // The report list is shared by all tests, so it starts empty here; otherwise ExpectOneReport
    // would count leftovers.
    gReports.clear();
    table = SdifCreateHashTable(127, eHashInt4, SdifKillFrameType);
    frm = SdifCreateFrameType(Sig("XFRM"), nullptr);
    // Insertion order gives the places: a is 1, b is 2, c is 3. The tests below rely on these
    // numbers.
    SdifFrameTypePutComponent(frm, Sig("XMA1"), "a");
    SdifFrameTypePutComponent(frm, Sig("XMA2"), "b");
    SdifFrameTypePutComponent(frm, Sig("XMA3"), "c");
    SdifPutFrameType(table, frm);
    SdifFrameTypeT *one = SdifCreateFrameType(Sig("XONE"), nullptr);
    SdifFrameTypePutComponent(one, Sig("XMA1"), "x");
    SdifPutFrameType(table, one);
    ASSERT_TRUE(gReports.empty());
  }
  void TearDown() override { SdifKillHashTable(table); }

  // Owns both frame types once they are put in, through the kill function given at creation. The
  // types must not be killed on their own.
  SdifHashTableT *table = nullptr;
  SdifFrameTypeT *frm = nullptr;
};

TEST_F(FrameRecordTest, HeadersCarryTheirFields)
{
  SdifFrameHeaderT *h = SdifCreateFrameHeader(Sig("XFRM"), 56, 2, 7, 0.5);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(h->Signature, Sig("XFRM"));
  EXPECT_EQ(h->Size, 56u);
  EXPECT_EQ(h->NbMatrix, 2u);
  EXPECT_EQ(h->NumID, 7u);
  EXPECT_EQ(h->Time, 0.5);
  SdifKillFrameHeader(h);
  h = SdifCreateFrameHeaderEmpty(Sig("XONE"));
  EXPECT_EQ(h->Signature, Sig("XONE"));
  // A frame without matrices already has size 16; each matrix adds its own size to that.
  EXPECT_EQ(h->Size, 16u);
  EXPECT_EQ(h->NbMatrix + h->NumID, 0u);
  EXPECT_EQ(h->Time, 0.0);
  SdifKillFrameHeader(h);
  SdifKillFrameHeader(nullptr);
  ExpectOneReport(eErrFreeNull, "FrameHeader free");
}

TEST_F(FrameRecordTest, MatricesGoInOrderAndGrowTheFrameSize)
{
  // An unknown signature yields no record at all, only a report.
  EXPECT_EQ(SdifCreateFrameData(table, Sig("XNOP"), 0, 0), nullptr);
  ExpectOneReport(eErrNotFound, "Frame Type 'XNOP'");

  SdifFrameDataT *fd = SdifCreateFrameData(table, Sig("XFRM"), 7, 0.5);
  ASSERT_NE(fd, nullptr);
  EXPECT_EQ(fd->Header->Size, 16u);
  EXPECT_EQ(fd->Header->NbMatrix, 0u);
  EXPECT_EQ(fd->Header->NumID, 7u);
  EXPECT_EQ(fd->Header->Time, 0.5);
  // Asking for a place not filled yet is a quiet null: a report here would make the
  // ExpectOneReport further down see two.
  EXPECT_EQ(SdifFrameDataGetNthMatrixData(fd, 1), nullptr);

  // 2 x 3 values of 4 bytes make 24, plus 16 for the matrix header gives 40. The single byte of m2
  // makes 17, padded to the next multiple of 8, so 24.
  SdifMatrixDataT *m1 = SdifCreateMatrixData(Sig("XMA1"), eDataFloat4, 2, 3); // 40 bytes
  SdifMatrixDataT *m2 = SdifCreateMatrixData(Sig("XMA2"), eDataInt1, 1, 1);   // 24 bytes
  ASSERT_EQ(SdifFrameDataPutNthMatrixData(fd, 1, m1), fd);
  // 16 + 40 = 56; the second matrix later brings it to 56 + 24 = 80.
  EXPECT_EQ(fd->Header->Size, 56u);
  EXPECT_EQ(fd->Header->NbMatrix, 1u);

  // Matrices must be put without gaps: after place 1 only place 2 is accepted. The refusal leaves
  // size and count alone and m2 with the caller, so the same matrix can be put properly below.
  EXPECT_EQ(SdifFrameDataPutNthMatrixData(fd, 3, m2), nullptr);
  ExpectOneReport(eErrAffectationOrder, "in FrameData 'XFRM' ID:7 T:0.5 with Last:1 YourNth:3");
  EXPECT_EQ(fd->Header->Size, 56u);
  EXPECT_EQ(fd->Header->NbMatrix, 1u);
  EXPECT_EQ(SdifFrameDataGetNthMatrixData(fd, 2), nullptr);

  ASSERT_EQ(SdifFrameDataPutNthMatrixData(fd, 2, m2), fd);
  EXPECT_EQ(fd->Header->Size, 80u);
  EXPECT_EQ(SdifFrameDataGetNthMatrixData(fd, 1), m1);
  EXPECT_EQ(SdifFrameDataGetNthMatrixData(fd, 2), m2);
  // Places count from 1, so 0 is as much out of range as 3, and neither is reported.
  EXPECT_EQ(SdifFrameDataGetNthMatrixData(fd, 0), nullptr);
  EXPECT_EQ(SdifFrameDataGetNthMatrixData(fd, 3), nullptr);
  SdifKillFrameData(table, fd); // frees both matrices
  EXPECT_TRUE(gReports.empty());
}

TEST_F(FrameRecordTest, ComponentsAreFoundByName)
{
  SdifFrameDataT *fd = SdifCreateFrameData(table, Sig("XFRM"), 1, 2.0);
  SdifMatrixDataT *m1 = SdifCreateMatrixData(Sig("XMA1"), eDataFloat8, 1, 1);
  SdifMatrixDataT *m2 = SdifCreateMatrixData(Sig("XMA2"), eDataFloat8, 1, 1);

  EXPECT_EQ(SdifFrameDataPutComponentMatrixData(table, fd, "zz", m1), nullptr);
  ExpectOneReport(eErrNotFound, "'zz' not a component of 'XFRM' Frame Type");
  // Place 3 would be out of order too, but the report names the matrix type: c wants XMA3 and m1
  // is XMA1. The type is therefore tested before the order.
  EXPECT_EQ(SdifFrameDataPutComponentMatrixData(table, fd, "c", m1), nullptr);
  ExpectOneReport(eErrAffectationOrder,
                  "F:XFRM ID:1 T:2\n   'XMA1' is not matrix type of c\n   'XMA3' waiting");
  EXPECT_EQ(SdifFrameDataPutComponentMatrixData(table, fd, "b", m2), nullptr); // not next
  ExpectOneReport(eErrAffectationOrder, "with Last:0 YourNth:2");

  ASSERT_EQ(SdifFrameDataPutComponentMatrixData(table, fd, "a", m1), fd);
  ASSERT_EQ(SdifFrameDataPutComponentMatrixData(table, fd, "b", m2), fd);
  // One 8-byte value plus the 16-byte matrix header is 24 for each matrix, 64 in all.
  EXPECT_EQ(fd->Header->Size, 16u + 24 + 24);
  EXPECT_EQ(SdifFrameDataGetComponentMatrixData(table, fd, "a"), m1);
  EXPECT_EQ(SdifFrameDataGetComponentMatrixData(table, fd, "b"), m2);
  EXPECT_EQ(SdifFrameDataGetComponentMatrixData(table, fd, "c"), nullptr); // not yet put
  EXPECT_TRUE(gReports.empty());
  EXPECT_EQ(SdifFrameDataGetComponentMatrixData(table, fd, "zz"), nullptr);
  ExpectOneReport(eErrNotFound, "'zz' is not a component of 'XFRM' Frame Type");

  // The record is looked up by signature in whichever table is passed, so a table without XFRM
  // makes both calls fail although fd itself is intact.
  SdifHashTableT *empty = SdifCreateHashTable(127, eHashInt4, SdifKillFrameType);
  EXPECT_EQ(SdifFrameDataGetComponentMatrixData(empty, fd, "a"), nullptr);
  ExpectOneReport(eErrNotFound, "'XFRM' Frame Type");
  // m1 already belongs to fd. The call has to stop at the type lookup, before it could store the
  // matrix a second time.
  EXPECT_EQ(SdifFrameDataPutComponentMatrixData(empty, fd, "c", m1), nullptr);
  ExpectOneReport(eErrNotFound, "Frame Type 'XFRM'");
  // Killing does not need the frame type any more.
  SdifKillFrameData(empty, fd);
  SdifKillHashTable(empty);
  EXPECT_TRUE(gReports.empty());
}

TEST_F(FrameRecordTest, FrameDataNeverHoldsMoreThanItsPlaces)
{
  // The number of places is fixed here from the type's component count, which is 1 for XONE.
  SdifFrameDataT *fd = SdifCreateFrameData(table, Sig("XONE"), 0, 0);
  SdifMatrixDataT *m1 = SdifCreateMatrixData(Sig("XMA1"), eDataFloat4, 1, 1);
  SdifMatrixDataT *m2 = SdifCreateMatrixData(Sig("XMA2"), eDataFloat4, 1, 1);
  ASSERT_EQ(SdifFrameDataPutNthMatrixData(fd, 1, m1), fd);
  // The type grows after the record was made: the record keeps one place.
  SdifFrameTypePutComponent(SdifGetFrameType(table, Sig("XONE")), Sig("XMA2"), "y");
  // Place 2 is next in order and the type now has a component y, so only the record's own capacity
  // can refuse it.
  EXPECT_EQ(SdifFrameDataPutNthMatrixData(fd, 2, m2), nullptr);
  ExpectOneReport(eErrArrayPosition, "FrameData 'XONE' holds 1 matrices, YourNth:2");
  EXPECT_EQ(fd->Header->NbMatrix, 1u);
  SdifKillFrameData(table, fd);
  // A refused matrix was never taken over by the frame, so the test frees it itself; the same goes
  // for big below.
  SdifKillMatrixData(m2);

  // A matrix that would push the frame size past 32 bits is refused.
  fd = SdifCreateFrameData(table, Sig("XFRM"), 0, 0);
  SdifMatrixDataT *big = SdifCreateMatrixData(Sig("XMA1"), eDataFloat4, 0, 0);
  // Only the size field is faked, no such memory exists. 16 + 0xFFFFFFF0 is exactly 2^32, which
  // would wrap to 0 in 32 bits.
  big->Size = 0xFFFFFFF0u;
  EXPECT_EQ(SdifFrameDataPutNthMatrixData(fd, 1, big), nullptr);
  ExpectOneReport(eErrBadHeader, "do not fit a 32-bit frame size");
  EXPECT_EQ(fd->Header->Size, 16u);
  EXPECT_EQ(fd->Header->NbMatrix, 0u);
  SdifKillFrameData(table, fd);
  SdifKillMatrixData(big);
  EXPECT_TRUE(gReports.empty());
}

} // namespace
