// Faults found by fuzzing and fault injection, each kept with its
// reproducer: the library must report them and go on, under an error
// function that returns and under one that throws.
#include <gtest/gtest.h>

#include "sdif.h"

#include <unistd.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

struct Report {
  int tag;
  std::string msg;
};
std::vector<Report> gReports;

void Capture(int tag, SdifErrorLevelE, const char *msg, SdifFileT *, SdifErrorT *, const char *,
             int)
{
  gReports.push_back({tag, msg ? msg : ""});
}
void NoExit() {}

class LibEnv : public ::testing::Environment {
 public:
  void SetUp() override
  {
    SdifSetErrorFunc(Capture);
    SdifSetWarningFunc(Capture);
    SdifSetExitFunc(NoExit);
    SdifGenInit("");
  }
  void TearDown() override { SdifGenKill(); }
};
::testing::Environment *const gEnv = ::testing::AddGlobalTestEnvironment(new LibEnv);

class Regressions : public ::testing::Test {
 protected:
  void SetUp() override { gReports.clear(); }
};

// Data still buffered when a file is closed on a full device was lost with
// a notice only; the close now reports it, once, after the file is freed.
TEST_F(Regressions, DataLostAtCloseIsReportedOnce)
{
  if (access("/dev/full", W_OK) != 0)
    GTEST_SKIP() << "no /dev/full";

  SdifFileT *f = SdifFOpen("/dev/full", eModeWrite);
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(SdifFWriteGeneralHeader(f), 16u);  // buffered: no report yet
  EXPECT_TRUE(gReports.empty());
  SdifFClose(f);
  ASSERT_EQ(gReports.size(), 1u);
  EXPECT_EQ(gReports[0].tag, eErrEof);
  EXPECT_NE(gReports[0].msg.find("SdifFClose: error while writing '/dev/full'"), std::string::npos);

  // A failed write reported earlier is not reported again at close.
  gReports.clear();
  f = SdifFOpen("/dev/full", eModeWrite);
  ASSERT_NE(f, nullptr);
  std::vector<double> big(1 << 18, 1.0);  // more than the stream buffer
  SdiffWriteFloat8(big.data(), big.size(), f);
  ASSERT_FALSE(gReports.empty());
  size_t const before = gReports.size();
  SdifFClose(f);
  EXPECT_EQ(gReports.size(), before);
}

}  // namespace
