// Faults found by fuzzing and fault injection, each kept with its
// reproducer: the library must report them and go on, under an error
// function that returns and under one that throws.
#include <gtest/gtest.h>

#include "sdif.h"

#include <unistd.h>

#include <algorithm>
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

// An error function that leaves the reporting call, as the object layer's
// does.
struct Raised {
  int tag;
};
[[noreturn]] void Raise(int tag, SdifErrorLevelE level, const char *msg, SdifFileT *file,
                        SdifErrorT *error, const char *module, int line)
{
  Capture(tag, level, msg, file, error, module, line);
  throw Raised{tag};
}

std::string Regress(const char *name) { return std::string(TEST_DATA_DIR) + "/regress/" + name; }

// Opens a file and reads its general header and header chunks with the
// given error function; the file is closed however reading ends.
void ReadHeader(const std::string &path, SdifExceptionFuncT errorFunc)
{
  SdifSetErrorFunc(errorFunc);
  SdifFileT *f = SdifFOpen(path.c_str(), eModeRead);
  ASSERT_NE(f, nullptr);
  try {
    SdifFReadGeneralHeader(f);
    SdifFReadAllASCIIChunks(f);
  } catch (Raised const &) {
  }
  SdifSetErrorFunc(Capture);
  SdifFClose(f);
}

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

// Header chunks whose text matrix is cut short, or whose data type code is
// none: the report leaves the chunk reader (with a throwing error function)
// while it holds the chunk's text, which must not be lost; and the code read
// from the file is a valid value of the data type (it was not, for a code
// outside the named types).
TEST_F(Regressions, DamagedHeaderChunks)
{
  struct Case {
    const char *file;
    int tag;  // the first error or fatal error reported
  } const cases[] = {
      {"nvt_chunk_cut.sdif", eErrEof},
      {"typ_chunk_cut.sdif", eErrEof},
      {"ids_chunk_cut.sdif", eErrEof},
      {"chunk_datatype_ffffffff.sdif", eErrUnDefined},
  };
  for (const Case &c : cases) {
    for (SdifExceptionFuncT func : {&Capture, &Raise}) {
      SCOPED_TRACE(std::string(c.file) + (func == &Raise ? " (throwing)" : " (returning)"));
      gReports.clear();
      ReadHeader(Regress(c.file), func);
      auto first = std::find_if(gReports.begin(), gReports.end(), [](const Report &r) {
        return gSdifErrMessFormat[r.tag].Level <= eLevelError;
      });
      ASSERT_NE(first, gReports.end());
      EXPECT_EQ(first->tag, c.tag);
    }
  }
}

// A header chunk larger than the stream buffer fails at once on a full
// device: the chunk writers must not lose their text when the report
// throws.
TEST_F(Regressions, HeaderChunkWriteFailing)
{
  if (access("/dev/full", W_OK) != 0)
    GTEST_SKIP() << "no /dev/full";
  std::string const big(3 << 20, 'v');
  std::string const pad(1000, 'x');
  std::string types = "1MTD 1ABC {c0" + pad;
  for (int i = 1; i < 1100; i++)  // over 1 MiB of text
    types += ", c" + std::to_string(i) + pad;
  types += "}";
  for (int which = 0; which < 3; which++) {
    SCOPED_TRACE(which);
    gReports.clear();
    SdifFileT *f = SdifFOpen("/dev/full", eModeWrite);
    ASSERT_NE(f, nullptr);
    if (which == 0) {
      SdifNameValuesLNewTable(f->NameValues, 1);
      SdifNameValuesLPutCurrNVT(f->NameValues, "name", big.c_str());
    } else if (which == 1) {
      SdifStringT *text = SdifStringNew();
      SdifStringAppend(text, types.c_str());
      SdifFGetAllTypefromSdifString(f, text);
      SdifStringFree(text);
    } else {
      SdifStreamIDTablePutSID(f->StreamIDsTable, 1, "source", big.c_str());
    }
    SdifSetErrorFunc(Raise);
    EXPECT_THROW(SdifFWriteAllASCIIChunks(f), Raised);
    SdifSetErrorFunc(Capture);
    SdifFClose(f);
    ASSERT_FALSE(gReports.empty());
    EXPECT_EQ(gReports[0].tag, eErrEof);
  }
}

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
