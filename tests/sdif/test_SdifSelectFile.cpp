/*
 * Checks that a selection written after "::" in a file name is parsed on opening and then decides
 * which data a reader keeps. The first test sets frame headers by hand and asks whether each is
 * selected. The second writes a small file, reopens it with a selection and walks it from frame to
 * matrix to row, skipping what is not selected. Both use the path built by the fixture and expect
 * no library report.
 */
#include <gtest/gtest.h>

#include "SdifErrMess.h"
#include "SdifFRead.h"
#include "SdifFWrite.h"
#include "SdifFile.h"
#include "SdifFrame.h"
#include "SdifHard_OS.h"
#include "SdifMatrix.h"
#include "SdifRWLowLevel.h"
#include "SdifSelect.h"
#include "SdifString.h"
#include "sdif_test_support.h"

#include <string>
#include <unistd.h>
#include <vector>

namespace {

class SelectFile : public ::testing::Test {
 protected:
  static void SetUpTestSuite()
  {
    SdifGenInit(nullptr);
    InstallRecorder();
  }
  static void TearDownTestSuite() { SdifGenKill(); }
  void SetUp() override
  {
    gReports.clear();
    // The process id keeps parallel runs from writing to and deleting each other's file.
    path = std::string(TEST_BINARY_DIR) + "/select_file_" + std::to_string(getpid()) + ".sdif";
  }
  void TearDown() override { unlink(path.c_str()); }
  std::string path;
};

TEST_F(SelectFile, OpenKeepsNameAndParsedSelection)
{
  SdifFileT *f = SdifFOpen((path + "::#1:1TRC").c_str(), eModeWrite);
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(std::string(f->Name), path);
  ASSERT_NE(f->Selection, nullptr);
  // EXPECT_EQ on character pointers compares addresses, so the name and the selection must refer
  // to the same string, not to equal copies.
  EXPECT_EQ(f->Name, f->Selection->filename);
  EXPECT_EQ(SdifFNumStreamsSelected(f), 1);

  // The id 0xFFFFFFFF passes a selection of stream 1, but only with a selected signature: 1TRC is
  // taken and 1HRM is not.
  struct Case {
    const char *sig;
    uint32_t id;
    int selected;
  } cases[] = {{"1TRC", 1, 1}, {"1TRC", 2, 0}, {"1HRM", 1, 0}, {"1HRM", 0xFFFFFFFFu, 0},
               {"1TRC", 0xFFFFFFFFu, 1}};
  for (const Case &c : cases) {
    SdifFSetCurrFrameHeader(f, Sig(c.sig), 16, 0, c.id, 1.0);
    EXPECT_EQ(SdifFCurrFrameIsSelected(f), c.selected) << c.sig << " " << c.id;
  }
  SdifFClose(f);
  EXPECT_TRUE(gReports.empty());
}

// Frames and rows read back through the library's tests: only stream 1,
// signature 1TRC, rows 2 and 3 and column 2 are delivered.
TEST_F(SelectFile, ReaderDeliversOnlySelectedFramesRowsAndColumns)
{
  SdifFileT *w = SdifFOpen(path.c_str(), eModeWrite);
  ASSERT_NE(w, nullptr);
  SdifFWriteGeneralHeader(w);
  struct Frame {
    const char *sig;
    uint32_t id;
    double time;
  } frames[] = {{"1TRC", 1, 0.0}, {"1TRC", 2, 0.1}, {"1HRM", 1, 0.2}, {"1TRC", 1, 0.3}};
  float values[4][4];
  // Each value encodes its place counted from 1, so row 2, column 2 holds 22.
  for (int r = 0; r < 4; r++)
    for (int c = 0; c < 4; c++)
      values[r][c] = (float)(10 * (r + 1) + (c + 1));
  for (const Frame &fr : frames)
    SdifFWriteFrameAndOneMatrix(w, Sig(fr.sig), fr.id, fr.time, Sig(fr.sig), eDataFloat4, 4, 4,
                                values);
  SdifFClose(w);

  SdifFileT *f = SdifFOpen((path + "::#1:1TRC_2-3.2").c_str(), eModeRead);
  ASSERT_NE(f, nullptr);
  ASSERT_EQ(SdifFReadGeneralHeader(f), 16u);
  std::vector<double> times;
  std::vector<float> got;
  size_t bytes = 0;
  while (SdifFGetSignature(f, &bytes) != eErrEof) {
    SdifFReadFrameHeader(f);
    if (!SdifFCurrFrameIsSelected(f)) {
      SdifFSkipFrameData(f);
      continue;
    }
    times.push_back(SdifFCurrTime(f));
    for (uint32_t m = 0; m < SdifFCurrNbMatrix(f); m++) {
      SdifFReadMatrixHeader(f);
      EXPECT_EQ(SdifFNumRowsSelected(f), 2);
      EXPECT_EQ(SdifFNumColumnsSelected(f), 1);
      size_t n = 0;
      for (uint32_t j = 1; j <= SdifFCurrNbRow(f); j++) {
        if (!SdifFRowIsSelected(f, (int)j)) {
          // Skipped rows count too, since the padding follows from the bytes of the whole matrix:
          // four rows of four 4-byte floats make 64.
          n += SdifFSkipOneRow(f);
          continue;
        }
        n += SdifFReadOneRow(f);
        const float *row = (const float *)SdifFCurrOneRowData(f);
        for (uint32_t c = 1; c <= SdifFCurrNbCol(f); c++)
          if (SdifFColumnIsSelected(f, (int)c))
            got.push_back(row[c - 1]);
      }
      SdifFReadPadding(f, SdifPaddingCalculate(n));
    }
  }
  SdifFClose(f);
  EXPECT_EQ(times, (std::vector<double>{0.0, 0.3}));
  // Column 2 of rows 2 and 3 gives 22 and 32, once for each of the two frames kept.
  EXPECT_EQ(got, (std::vector<float>{22, 32, 22, 32}));
  for (const Report &r : gReports)
    ADD_FAILURE() << r.text;
}

}  // namespace
