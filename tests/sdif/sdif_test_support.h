// Scaffolding shared by the library's test programs: handlers that record
// reports, library start-up, scratch files and streams, byte builders.
// Each test program is one translation unit, so everything here is inline.
#ifndef SDIF_TEST_SUPPORT_H
#define SDIF_TEST_SUPPORT_H

#include <gtest/gtest.h>

#include "../common/file_support.h"

#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>
#include <vector>

#include "sdif.h"
#include "SdifInternal.h"  // the library's internal records and helpers
#include "SdifTest.h"

// ---- Reports --------------------------------------------------------------

// One call of the error or warning function.
struct Report {
  int tag;
  std::string text;       // composed message
  int level = 0;          // SdifErrorLevelE
  bool withFile = false;  // a file object came with the report
};
inline std::vector<Report> gReports;
inline int gExits = 0;  // calls of the exit function

inline void RecordReport(int tag, SdifErrorLevelE level, const char *text, SdifFileT *file,
                         SdifErrorT *, const char *, int)
{
  gReports.push_back({tag, text ? text : "", (int)level, file != nullptr});
}
// An exit function that returns, so that tests go on after fatal reports.
inline void NoExit() { ++gExits; }

// Installs the recorder as error and warning function and NoExit as exit
// function.
inline void InstallRecorder()
{
  SdifSetErrorFunc(RecordReport);
  SdifSetWarningFunc(RecordReport);
  SdifSetExitFunc(NoExit);
}

// Puts the library's own handlers back.
inline void RestoreDefaultHandlers()
{
  SdifSetErrorFunc(SdifDefaultErrorFunc);
  SdifSetWarningFunc(SdifDefaultWarningFunc);
  SdifSetExitFunc(SdifExit);
}

inline void ClearReports()
{
  gReports.clear();
  gExits = 0;
}

// Tags of the reports in order.
inline std::vector<int> ReportTags()
{
  std::vector<int> t;
  for (const Report &r : gReports)
    t.push_back(r.tag);
  return t;
}

// All reports as "tag: text", for failure messages.
inline std::string Tags()
{
  std::string s;
  for (const Report &r : gReports)
    s += std::to_string(r.tag) + ": " + r.text;
  return s;
}

inline int CountTag(int tag)
{
  int n = 0;
  for (const Report &r : gReports)
    n += r.tag == tag;
  return n;
}

// A report with the tag whose text contains part.
inline bool Reported(int tag, const std::string &part)
{
  for (const Report &r : gReports)
    if (r.tag == tag && r.text.find(part) != std::string::npos)
      return true;
  return false;
}

// A report of any tag whose text contains part.
inline bool Reported(const std::string &part)
{
  for (const Report &r : gReports)
    if (r.text.find(part) != std::string::npos)
      return true;
  return false;
}

// Exactly one report, with the tag and a text containing text; clears it.
inline void ExpectOneReport(int tag, const std::string &text)
{
  ASSERT_EQ(gReports.size(), 1u) << (gReports.empty() ? "" : gReports[0].text);
  EXPECT_EQ(gReports[0].tag, tag);
  EXPECT_NE(gReports[0].text.find(text), std::string::npos) << gReports[0].text;
  gReports.clear();
}

// A fixture that starts every test with no reports and the recorder
// installed.
class RecordingTest : public ::testing::Test {
 protected:
  void SetUp() override
  {
    ClearReports();
    InstallRecorder();
  }
};

// ---- Library start-up -------------------------------------------------------

// Starts the library once for the whole program, with the recorder installed
// and without a types file named by the environment: "" lets the library
// choose its default types file, nullptr takes the built-in type text.
class LibraryEnv : public ::testing::Environment {
 public:
  explicit LibraryEnv(const char *types) : types_(types) {}
  void SetUp() override
  {
    InstallRecorder();
    unsetenv("SDIFTYPES");
    SdifGenInit(types_);
  }
  void TearDown() override { SdifGenKill(); }

 private:
  const char *types_;
};

// ---- Signatures and bytes ---------------------------------------------------

// Up to four characters, the first most significant, missing ones zero.
inline SdifSignature Sig(const char *s)
{
  SdifSignature sig = 0;
  for (int i = 0; i < 4; i++) {
    unsigned char c = s && *s ? (unsigned char)*s++ : 0;
    sig = (sig << 8) | c;
  }
  return sig;
}

using Bytes = std::vector<uint8_t>;

// The general header as written: "SDIF", size 8, format version 3, types
// version 1.
inline const Bytes kGeneralHeader = {0x53, 0x44, 0x49, 0x46, 0, 0, 0, 8,
                                     0,    0,    0,    3,    0, 0, 0, 1};

// Expected or hand-made file contents, built big-endian.
struct ByteBuilder {
  Bytes v;
  ByteBuilder &be(uint64_t x, int n)
  {
    for (int i = n - 1; i >= 0; i--)
      v.push_back((uint8_t)(x >> (8 * i)));
    return *this;
  }
  ByteBuilder &u32(uint32_t x) { return be(x, 4); }
  ByteBuilder &f64(double d)
  {
    uint64_t x;
    memcpy(&x, &d, 8);
    return be(x, 8);
  }
  ByteBuilder &sig(const char *s) { return be(Sig(s), 4); }
  ByteBuilder &zeros(size_t n)
  {
    v.insert(v.end(), n, 0);
    return *this;
  }
};

// ---- Files and streams --------------------------------------------------------

// Contents of a file; empty when it cannot be read.
inline Bytes ReadAll(const std::string &path) { return testfiles::ReadBytes(path); }

inline void WriteAll(const std::string &path, const Bytes &bytes)
{
  ASSERT_TRUE(testfiles::WriteBytes(path, bytes)) << path;
}

// A file in the tests' binary directory named after prefix and the running
// test.
inline std::string TestFilePath(const std::string &prefix)
{
  return testfiles::BinaryPath(prefix + testfiles::RunningTestShortName() + ".sdif");
}

// A fresh directory under /tmp, removed with its contents at the end.
class ScratchDir {
 public:
  explicit ScratchDir(const char *prefix)
  {
    std::string tmpl = std::string("/tmp/") + prefix + "_XXXXXX";
    std::vector<char> name(tmpl.begin(), tmpl.end());
    name.push_back('\0');
    EXPECT_NE(mkdtemp(name.data()), nullptr) << tmpl;
    dir_ = name.data();
  }
  ~ScratchDir()
  {
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
    EXPECT_FALSE(ec) << dir_ << ": " << ec.message();
  }
  ScratchDir(const ScratchDir &) = delete;
  ScratchDir &operator=(const ScratchDir &) = delete;
  const std::string &Dir() const { return dir_; }
  std::string Path(const std::string &name) const { return dir_ + "/" + name; }

 private:
  std::string dir_;
};

// A readable temporary stream holding exactly the given bytes.
inline FILE *Stream(const std::string &bytes)
{
  FILE *f = tmpfile();
  fwrite(bytes.data(), 1, bytes.size(), f);
  rewind(f);
  return f;
}

// Everything written to a stream, read from its start.
inline std::string StreamText(FILE *f)
{
  fflush(f);
  rewind(f);
  std::string s;
  int c;
  while ((c = fgetc(f)) != EOF)
    s.push_back((char)c);
  return s;
}

// Sends what the library writes to its error stream (SdifStdErr) into a
// temporary file for the lifetime of the object.
class StdErrCapture {
 public:
  StdErrCapture() : saved_(SdifStdErr), f_(tmpfile()) { SdifStdErr = f_; }
  ~StdErrCapture()
  {
    SdifStdErr = saved_;
    fclose(f_);
  }
  StdErrCapture(const StdErrCapture &) = delete;
  StdErrCapture &operator=(const StdErrCapture &) = delete;
  FILE *File() const { return f_; }
  std::string Text() { return StreamText(f_); }

 private:
  FILE *saved_;
  FILE *f_;
};

// ---- Growable strings -------------------------------------------------------

// A new growable string holding text; the caller frees it.
inline SdifStringT *String(const std::string &text)
{
  SdifStringT *s = SdifStringNew();
  SdifStringAppend(s, text.c_str());
  return s;
}

// Reads type definitions from text into the file's tables; returns what the
// reader returns.
inline size_t DefineTypes(SdifFileT *f, const std::string &text)
{
  SdifStringT *s = String(text);
  size_t n = SdifFGetAllTypefromSdifString(f, s);
  SdifStringFree(s);
  return n;
}

// ---- Types ------------------------------------------------------------------

// Column names of a matrix type in order.
inline std::vector<std::string> Columns(SdifMatrixTypeT *t)
{
  std::vector<std::string> v;
  for (int i = 1; i <= SdifMatrixTypeGetNbColumns(t); i++) {
    SdifColumnDefT *cd = SdifMatrixTypeGetNthColumnDef(t, i);
    v.push_back(cd ? cd->Name : "<missing>");
  }
  return v;
}

// Components of a frame type in order, as "signature name".
inline std::vector<std::string> Components(SdifFrameTypeT *t)
{
  std::vector<std::string> v;
  for (uint32_t i = 1; i <= SdifFrameTypeGetNbComponents(t); i++) {
    SdifComponentT *c = SdifFrameTypeGetNthComponent(t, i);
    v.push_back(c ? std::string(SdifSignatureToString(c->MtrxS)) + " " + c->Name : "<missing>");
  }
  return v;
}

#endif
