// File object: opening by name and mode, closing, general header, format
// check, positions, user data, current state, start-up with predefined types.
#include <gtest/gtest.h>

#include "sdif_test_support.h"

#include <fcntl.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <stdexcept>
#include <iterator>
#include <string>
#include <vector>

namespace {

::testing::Environment *const gEnv = ::testing::AddGlobalTestEnvironment(new LibraryEnv(""));

// Replaces what the file held. The stream closes on return, so the bytes are on disk when the test
// opens the file, and binary mode keeps them unchanged.
void WriteAll(const std::string &path, const std::string &bytes)
{
  std::ofstream out(path, std::ios::binary);
  out.write(bytes.data(), (std::streamsize)bytes.size());
}

// Big-endian 32-bit word as 4 characters.
std::string BE(uint32_t v)
{
  // The braces build a string of exactly 4 characters. Made from a C string, BE(8) would end at
  // its first zero byte and be empty.
  return std::string{(char)(v >> 24), (char)(v >> 16), (char)(v >> 8), (char)v};
}

// The test framework builds a new fixture for each test, so each has its own ScratchDir, and the
// report list starts empty.
class FileTest : public ::testing::Test {
 protected:
  void SetUp() override { gReports.clear(); }
  std::string Path(const char *name) const { return scratch_.Path(name); }
  ScratchDir scratch_{"sdif_file"};
};

// ---------------------------------------------------------------------------
// General header

TEST_F(FileTest, FreshHeaderIsTheSixteenStandardBytes)
{
  const std::string p = Path("h.sdif");
  SdifFileT *f = SdifFOpen(p.c_str(), eModeWrite);
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->isSeekable, 1);
  EXPECT_EQ(SdifFWriteGeneralHeader(f), 16u);
  // ChunkSize counts the whole header, 16 bytes, while the size field in the file says 8, as it
  // leaves out the signature and itself.
  EXPECT_EQ(f->ChunkSize, 16);
  EXPECT_EQ(f->StartChunkPos, 0);
  SdifFClose(f);
  // In order: the letters SDIF, the size 8, the format version 3 and the types version 1, each
  // number big-endian.
  EXPECT_EQ(ReadAll(p), (Bytes{0x53, 0x44, 0x49, 0x46, 0, 0, 0, 8, 0, 0, 0, 3, 0, 0, 0, 1}));
  EXPECT_TRUE(gReports.empty());
}

TEST_F(FileTest, ReadGeneralHeaderCases)
{
  // Follows the header in the accepted cases. Reading it as the next signature shows that the
  // header read stopped at the right byte.
  const std::string tail = "1FQ0";
  // Of a size of 12, 8 bytes are the two versions and 4 are skipped, yet the result stays 16. In
  // the file cut after the size, both version reads fail, hence two reports. A size of 100 leaves
  // 92 bytes to skip in a file that ends after 16.
  struct Case {
    const char *name;
    std::string content;
    size_t result;
    std::vector<int> tags;
    const char *text;  // expected in the last report's message
    uint32_t typesVersion;
  } cases[] = {
      {"valid", "SDIF" + BE(8) + BE(3) + BE(1) + tail, 16, {}, nullptr, 1},
      {"chunk of 12 skips 4 bytes", "SDIF" + BE(12) + BE(3) + BE(7) + "xxxx" + tail, 16, {},
       nullptr, 7},
      {"not SDIF", "SDIG" + BE(8) + BE(3) + BE(1), 0, {eErrBadHeader},
       "Bad Sdif Header : SDIF not correctly read\n", 1},
      {"version 2", "SDIF" + BE(8) + BE(2) + BE(1), 0, {eErrBadFormatVersion},
       "Bad Format Version : File is in an old SDIF format version (2).  The library (version "
       "3) is not backwards compatible.",
       1},
      {"version 4", "SDIF" + BE(8) + BE(4) + BE(1), 0, {eErrBadFormatVersion},
       "Bad Format Version : file is in a newer SDIF format version (4) than the library (3)", 1},
      {"cut after the size", "SDIF" + BE(8), 0, {eErrEof, eErrEof}, "End of file : Sdiffread",
       0},
      {"chunk larger than the file", "SDIF" + BE(100) + BE(3) + BE(1), 0, {eErrEof},
       "End of file : Sdiffread", 1},
      {"empty file", "", 0, {eErrBadHeader}, "SDIF not correctly read", 1},
  };
  for (auto &tc : cases) {
    SCOPED_TRACE(tc.name);
    gReports.clear();
    const std::string p = Path("r.sdif");
    WriteAll(p, tc.content);
    SdifFileT *f = SdifFOpen(p.c_str(), eModeRead);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(SdifFReadGeneralHeader(f), tc.result);
    EXPECT_EQ(ReportTags(), tc.tags);
    if (tc.text) {
      ASSERT_FALSE(gReports.empty());
      EXPECT_NE(gReports.back().text.find(tc.text), std::string::npos) << gReports.back().text;
      EXPECT_TRUE(gReports.back().withFile);
    }
    if (tc.result == 16) {
      EXPECT_EQ(f->TypesVersion, tc.typesVersion);
      EXPECT_EQ(f->FormatVersion, 3u);
      size_t n = 0;
      EXPECT_EQ(SdifFGetSignature(f, &n), eErrNoError);
      EXPECT_EQ(SdifFCurrSignature(f), SdifSignatureFromChars('1', 'F', 'Q', '0'));
      // The tail is used up, so this read meets the end, sets the current signature to 0 and
      // leaves the byte count at the 4 of the read before.
      EXPECT_EQ(SdifFGetSignature(f, &n), eErrEof);
      EXPECT_EQ(SdifFCurrSignature(f), 0u);
      EXPECT_EQ(n, 4u);
    }
    SdifFClose(f);
  }
}

// ---------------------------------------------------------------------------
// Opening and closing

TEST_F(FileTest, StandardStreamNames)
{
  // "-" and the empty name stand for standard input or output depending on the mode; the
  // spelled-out names are accepted for their own direction only, and stderr for none.
  struct Case {
    const char *name;
    SdifFileModeE mode;
    FILE *stream;  // nullptr: refused
  } cases[] = {
      {"-", eModeRead, stdin},         {"", eModeRead, stdin},
      {"stdin", eModeRead, stdin},     {"-", eModeWrite, stdout},
      {"", eModeWrite, stdout},        {"stdout", eModeWrite, stdout},
      {"stderr", eModeWrite, nullptr}, {"stdin", eModeWrite, nullptr},
      {"stdout", eModeRead, nullptr},  {"stderr", eModeRead, nullptr},
      {"-", eModeReadWrite, nullptr},  {"stdin", eModeReadWrite, nullptr},
  };
  for (auto &tc : cases) {
    SCOPED_TRACE(std::string(tc.name) + " mode " + std::to_string(tc.mode));
    gReports.clear();
    SdifFileT *f = SdifFOpen(tc.name, tc.mode);
    if (tc.stream) {
      ASSERT_NE(f, nullptr);
      EXPECT_EQ(f->Stream, tc.stream);
      EXPECT_TRUE(gReports.empty());
      SdifFClose(f);  // must leave the standard stream open
      // fcntl gives -1 for a closed descriptor, so this shows that the standard stream has
      // outlived the file object.
      EXPECT_NE(fcntl(fileno(tc.stream), F_GETFD), -1);
    } else {
      EXPECT_EQ(f, nullptr);
      // A refusal gives two reports: the precise error, which still has a file object, and then
      // the general warning from the failed opening, which has none.
      EXPECT_EQ(ReportTags(), (std::vector<int>{eErrBadStdFile, eErrFileNotFound}));
      // EXPECT_EQ does not stop the test, so the size is checked again before the elements are
      // used.
      if (gReports.size() == 2) {
        EXPECT_TRUE(gReports[0].withFile);
        EXPECT_NE(gReports[0].text.find("Bad standart file or bad mode (" +
                                       std::to_string(tc.mode) + "), " + tc.name),
                  std::string::npos)
            << gReports[0].text;
        EXPECT_FALSE(gReports[1].withFile);
      }
    }
  }
}

TEST_F(FileTest, InvalidModeReportsTheModeNumber)
{
  // 7 matches none of the modes. The error carries the number as given, and the general "not
  // found" warning follows as for other failed openings.
  SdifFileT *f = SdifFOpen(Path("x.sdif").c_str(), (SdifFileModeE)7);
  EXPECT_EQ(f, nullptr);
  ASSERT_EQ(ReportTags(), (std::vector<int>{eErrBadMode, eErrFileNotFound}));
  EXPECT_NE(gReports[0].text.find("Bad mode at sdif file opening (7), this mode doesn't exist"),
            std::string::npos)
      << gReports[0].text;
  EXPECT_EQ(access(Path("x.sdif").c_str(), F_OK), -1);  // nothing created
}

TEST_F(FileTest, MissingFileWarningNamesTheWholeArgument)
{
  // The part after "::" is a selection and not part of the file name, but the warning quotes the
  // argument as the caller gave it.
  const std::string arg = Path("absent.sdif") + "::1FQ0";
  EXPECT_EQ(SdifFOpen(arg.c_str(), eModeRead), nullptr);
  ASSERT_EQ(ReportTags(), (std::vector<int>{eErrFileNotFound}));
  EXPECT_EQ(gReports[0].level, eLevelWarning);
  EXPECT_NE(gReports[0].text.find("File not found or permission denied: \"" + arg + "\""),
            std::string::npos)
      << gReports[0].text;
}

TEST_F(FileTest, FreshFileObjectState)
{
  const std::string arg = Path("s.sdif") + "::1FQ0";
  SdifFileT *f = SdifFOpen(arg.c_str(), eModeWrite);
  ASSERT_NE(f, nullptr);
  // The name is kept without the selection that followed it in the argument.
  EXPECT_STREQ(f->Name, Path("s.sdif").c_str());
  EXPECT_EQ(f->Mode, eModeWrite);
  EXPECT_EQ(f->FormatVersion, 3u);
  EXPECT_EQ(f->TypesVersion, 1u);
  EXPECT_EQ(f->MatrixTypesTable->HashSize, 127u);
  EXPECT_EQ(f->FrameTypesTable->HashSize, 127u);
  EXPECT_NE(f->NameValues, nullptr);
  EXPECT_NE(f->StreamIDsTable, nullptr);
  EXPECT_NE(f->TimePositions, nullptr);
  EXPECT_NE(f->Selection, nullptr);
  EXPECT_EQ(f->MtrxUsed->NbSignMax, 16u);
  EXPECT_EQ(f->CurrOneRow->DataType, eDataFloat4);
  // The row buffer exists from the start with one granule of 1024 bytes, while the frame and
  // matrix headers below stay null until they are first set.
  EXPECT_EQ(f->CurrOneRow->NbGranuleAlloc, 1u);
  EXPECT_EQ(f->CurrMtrxData->Data, nullptr);
  EXPECT_EQ(f->CurrFramH, nullptr);
  EXPECT_EQ(f->CurrMtrxH, nullptr);
  EXPECT_EQ(f->TextStream, nullptr);
  EXPECT_EQ(f->NbUserData, 0);
  EXPECT_EQ(SdifFLastErrorTag(f), eErrNoError);
  EXPECT_EQ(SdifFNameValueNum(f), 0);
  SdifFClose(f);
  // Closing a null file is accepted and reports nothing.
  SdifFClose(nullptr);
  EXPECT_TRUE(gReports.empty());
}

TEST_F(FileTest, CloseReportsEachMissingMemberAndGoesOn)
{
  // Each drop frees one member with its own kill function and then nulls the pointer. Without the
  // null, closing would free the member a second time.
  struct Case {
    const char *member;
    std::function<void(SdifFileT *)> drop;
  } cases[] = {
      {"NameValues", [](SdifFileT *f) { SdifKillNameValuesL(f->NameValues); f->NameValues = nullptr; }},
      {"MatrixTypesTable",
       [](SdifFileT *f) { SdifKillHashTable(f->MatrixTypesTable); f->MatrixTypesTable = nullptr; }},
      {"FrameTypesTable",
       [](SdifFileT *f) { SdifKillHashTable(f->FrameTypesTable); f->FrameTypesTable = nullptr; }},
      {"StreamIDsTable",
       [](SdifFileT *f) { SdifKillStreamIDTable(f->StreamIDsTable); f->StreamIDsTable = nullptr; }},
      {"TimePositions",
       [](SdifFileT *f) { SdifKillTimePositionL(f->TimePositions); f->TimePositions = nullptr; }},
      {"Selection",
       [](SdifFileT *f) {
         SdifFreeSelection(f->Selection);
         f->Selection = nullptr;
         // The name is cleared along with the selection, so closing does not meet it after the
         // selection is gone.
         f->Name = nullptr;
       }},
      {"CurrOneRow", [](SdifFileT *f) { SdifKillOneRow(f->CurrOneRow); f->CurrOneRow = nullptr; }},
      {"CurrMtrxData",
       [](SdifFileT *f) { SdifKillMatrixData(f->CurrMtrxData); f->CurrMtrxData = nullptr; }},
      {"Errors", [](SdifFileT *f) { SdifKillErrorL(f->Errors); f->Errors = nullptr; }},
  };
  for (auto &tc : cases) {
    SCOPED_TRACE(tc.member);
    gReports.clear();
    SdifFileT *f = SdifFOpen(Path("c.sdif").c_str(), eModeWrite);
    ASSERT_NE(f, nullptr);
    tc.drop(f);
    SdifFClose(f);  // everything else is still freed (checked by the sanitizer build)
    // Exactly one report: a missing member must neither stop the close nor set off reports about
    // the others.
    ASSERT_EQ(ReportTags(), (std::vector<int>{eErrFreeNull}));
    EXPECT_FALSE(gReports[0].withFile);
    EXPECT_NE(gReports[0].text.find(std::string("'SdifFile->") + tc.member + "'"),
              std::string::npos)
        << gReports[0].text;
  }
}

TEST_F(FileTest, ReadWriteModeOpensAnExistingFileOnly)
{
  const std::string p = Path("rw.sdif");
  // This mode does not create a file, unlike eModeWrite, so the first attempt has to fail.
  EXPECT_EQ(SdifFOpen(p.c_str(), eModeReadWrite), nullptr);
  EXPECT_EQ(ReportTags(), (std::vector<int>{eErrFileNotFound}));
  WriteAll(p, "abcdefgh");
  SdifFileT *f = SdifFOpen(p.c_str(), eModeReadWrite);
  ASSERT_NE(f, nullptr);
  // Moves to the third byte. Writing Z replaces the c, and the bytes around it stay, so opening
  // did not cut the file.
  EXPECT_EQ(SdifFSetPos(f, 2), 0);
  const char c = 'Z';
  EXPECT_EQ(SdiffWriteChar(&c, 1, f), 1u);
  SdifFClose(f);
  EXPECT_EQ(ReadAll(p), (Bytes{'a', 'b', 'Z', 'd', 'e', 'f', 'g', 'h'}));
}

TEST_F(FileTest, PipeIsNotSeekable)
{
  const std::string fifo = Path("fifo");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  int holder = open(fifo.c_str(), O_RDWR);  // keeps the open from blocking
  ASSERT_GE(holder, 0);
  SdifFileT *f = SdifFOpen(fifo.c_str(), eModeRead);
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->isSeekable, 0);
  SdifFClose(f);
  close(holder);
}

TEST_F(FileTest, FileAccessorsAnswerForTheRecord)
{
  // With a null file the accessors answer null or 0 instead of reading through the pointer.
  EXPECT_EQ(SdifFName(nullptr), nullptr);
  EXPECT_EQ(SdifFSelection(nullptr), nullptr);
  EXPECT_EQ(SdifFStream(nullptr), nullptr);
  EXPECT_EQ(SdifFIsSeekable(nullptr), 0);
  const std::string p = Path("acc.sdif");
  SdifFileT *f = SdifFOpen((p + "::#3").c_str(), eModeWrite);
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(SdifFName(f), f->Name);
  EXPECT_STREQ(SdifFName(f), p.c_str());
  EXPECT_EQ(SdifFSelection(f), f->Selection);
  EXPECT_EQ(SdifFStream(f), f->Stream);
  EXPECT_EQ(SdifFIsSeekable(f), 1);
  // Before a frame header has been set, the size reads as all ones.
  EXPECT_EQ(SdifFCurrFrameSize(f), 0xFFFFFFFFu);
  SdifFWriteGeneralHeader(f);
  // 16 covers time, stream ID and matrix count, which is all there is in a frame without matrices.
  SdifFSetCurrFrameHeader(f, Sig("1TRC"), 16, 0, 7, 1.5);
  SdifFWriteFrameHeader(f);
  EXPECT_EQ(SdifFCurrFrameSize(f), 16u);
  EXPECT_EQ(SdifFStartChunkPos(f), 16);
  SdifFClose(f);
}

TEST_F(FileTest, TypesVersionSetIsWrittenAndReadBack)
{
  EXPECT_EQ(SdifFTypesVersion(nullptr), 0u);
  SdifFSetTypesVersion(nullptr, 3);  // nothing to set
  const std::string p = Path("tv.sdif");
  SdifFileT *f = SdifFOpen(p.c_str(), eModeWrite);
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(SdifFTypesVersion(f), 1u);
  // Has to come before the general header is written, since that is when the value goes into bytes
  // 12 to 15. Its four different bytes would expose a wrong byte order.
  SdifFSetTypesVersion(f, 0x01020304u);
  SdifFWriteGeneralHeader(f);
  SdifFClose(f);
  const Bytes written = ReadAll(p);
  ASSERT_EQ(written.size(), 16u);
  EXPECT_EQ(Bytes(written.begin() + 12, written.end()), (Bytes{1, 2, 3, 4}));
  f = SdifFOpen(p.c_str(), eModeRead);
  ASSERT_NE(f, nullptr);
  SdifFReadGeneralHeader(f);
  EXPECT_EQ(SdifFTypesVersion(f), 0x01020304u);
  SdifFClose(f);
}

TEST_F(FileTest, ChunkHeaderAtAPositionLeavesTheStreamAlone)
{
  const std::string p = Path("chunk.sdif");
  ByteBuilder b;
  b.v = kGeneralHeader;
  // One frame header of 24 bytes right after the general header, so the file ends at 40 and the
  // header at 16 is the last that fits.
  b.sig("1TRC").u32(16).f64(2.5).u32(9).u32(0);
  WriteAll(p, std::string(b.v.begin(), b.v.end()));
  SdifFileT *f = SdifFOpen(p.c_str(), eModeRead);
  ASSERT_NE(f, nullptr);
  ASSERT_EQ(SdifFReadGeneralHeader(f), 16u);
  int64_t before = -1;
  ASSERT_EQ(SdifFGetPos(f, &before), 0);
  SdifFrameHeaderT h{};
  ASSERT_EQ(SdifFReadChunkHeaderAt(f, 16, &h), 1);
  EXPECT_EQ(h.Signature, Sig("1TRC"));
  EXPECT_EQ(h.Size, 16u);
  EXPECT_EQ(h.Time, 2.5);
  EXPECT_EQ(h.NumID, 9u);
  EXPECT_EQ(h.NbMatrix, 0u);
  // From 17 there are 40 - 17 = 23 bytes left, one too few.
  EXPECT_EQ(SdifFReadChunkHeaderAt(f, 17, &h), 0);  // fewer than 24 bytes there
  EXPECT_EQ(SdifFReadChunkHeaderAt(nullptr, 16, &h), 0);
  int64_t after = -1;
  ASSERT_EQ(SdifFGetPos(f, &after), 0);
  EXPECT_EQ(after, before);
  // Both the position the file keeps and the stream's own have to be back, or the signature read
  // below would start somewhere else than at 16.
  EXPECT_EQ(ftell(f->Stream), before);
  size_t bytes = 0;
  SdifFGetSignature(f, &bytes);
  EXPECT_EQ(bytes, 4u);
  EXPECT_EQ(SdifFCurrSignature(f), Sig("1TRC"));
  SdifFClose(f);
}

TEST_F(FileTest, OpenTextModes)
{
  SdifFileT *f = SdifFOpen("Texts", eModePredefinedTypes);
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->Stream, nullptr);
  const std::string p = Path("t.txt");
  // The order counts: the first case creates t.txt, which the two after it open. Text that cannot
  // be created is reported as eErrAllocFail, text that cannot be found as eErrFileNotFound.
  struct Case {
    std::string name;
    SdifFileModeE mode;
    bool opens;
    std::vector<int> tags;
  } cases[] = {
      {p, eModeWrite, true, {}},
      {p, eModeRead, true, {}},
      {p, eModePredefinedTypes, true, {}},
      {"stdin", eModeRead, true, {}},
      {"stdout", eModeWrite, true, {}},
      {"stderr", eModeWrite, true, {}},
      {"stdout", eModeRead, false, {eErrBadStdFile}},
      {"stdin", eModeWrite, false, {eErrBadStdFile}},
      {Path("none.txt"), eModeRead, false, {eErrFileNotFound}},
      {Path("no/dir.txt"), eModeWrite, false, {eErrAllocFail}},
      {p, eModeReadWrite, false, {eErrBadMode}},
  };
  for (auto &tc : cases) {
    SCOPED_TRACE(tc.name + " mode " + std::to_string(tc.mode));
    gReports.clear();
    // One file object serves all the cases, so each opening takes the place of the one before.
    SdifFileT *r = SdifFOpenText(f, tc.name.c_str(), tc.mode);
    EXPECT_EQ(r != nullptr, tc.opens);
    EXPECT_EQ(ReportTags(), tc.tags);
    // The name is recorded even when the opening fails.
    EXPECT_STREQ(f->TextStreamName, tc.name.c_str());
    if (tc.opens) {
      EXPECT_NE(f->TextStream, nullptr);
      EXPECT_EQ(SdifFGetFILE_SwitchVerbose(f, 't'), f->TextStream);
    }
  }
  SdifFClose(f);
}

// ---------------------------------------------------------------------------
// Format check

TEST_F(FileTest, CheckFileFormat)
{
  // The first four bytes decide. The valid content stops after the size field and still passes,
  // and its length is given explicitly because it contains zero bytes.
  struct Case {
    const char *name;
    bool create;
    std::string content;
    int expected;
  } cases[] = {
      {"sdif", true, std::string("SDIF\0\0\0\x08", 8), 1},
      {"sdig", true, "SDIG" + BE(8) + BE(3) + BE(1), 0},
      {"short", true, "SD", 0},
      {"empty", true, "", 0},
      {"missing", false, "", 0},
      {".", false, "", 0},  // a directory
  };
  // The default functions would print; the check must silence them.
  SdifSetErrorFunc(SdifDefaultErrorFunc);
  // The recorder is out of use from here on, so what the check lets through would go to standard
  // error, where the capture finds it.
  SdifSetWarningFunc(SdifDefaultWarningFunc);
  for (auto &tc : cases) {
    SCOPED_TRACE(tc.name);
    const std::string p = Path(tc.name);
    if (tc.create)
      WriteAll(p, tc.content);
    StdErrCapture err;
    SdifDisableErrorOutput();  // output is on afterwards whatever it was before
    EXPECT_EQ(SdifCheckFileFormat(p.c_str()), tc.expected);
    EXPECT_EQ(gSdifErrorOutputEnabled, 1);
    EXPECT_EQ(err.Text(), "");
  }

  // Only regular files are examined: the standard-stream names neither read
  // the process's input nor raise the bad-standard-file error (which a
  // throwing error function would carry out of the check), and a FIFO is not
  // opened (its open or read could block).
  SdifSetErrorFunc([](int, SdifErrorLevelE, const char *text, SdifFileT *, SdifErrorT *,
                      const char *, int) { throw std::runtime_error(text); });
  const std::string fifo = Path("fifo");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  // Open for reading and writing, the holder lets the write below go through without another
  // process at the other end.
  int holder = open(fifo.c_str(), O_RDWR);
  ASSERT_GE(holder, 0);
  // With these letters waiting, a check that did read the FIFO would answer 1, so the 0 below
  // shows that it was left alone.
  ASSERT_EQ(write(holder, "SDIF", 4), 4);
  for (const std::string &name :
       std::vector<std::string>{"", "-", "stdin", "stdout", "stderr", "stdout::1FQ0", fifo}) {
    SCOPED_TRACE(name);
    SdifDisableErrorOutput();
    EXPECT_EQ(SdifCheckFileFormat(name.c_str()), 0);
    EXPECT_EQ(gSdifErrorOutputEnabled, 1);
  }
  close(holder);
  // The selection has to be cut off before the file is looked up, as no file has the full argument
  // as its name.
  WriteAll(Path("sel.sdif"), "SDIF" + BE(8));
  EXPECT_EQ(SdifCheckFileFormat((Path("sel.sdif") + "::1FQ0").c_str()), 1);
  // The error functions are global, so without this the later tests would meet the throwing one
  // and record nothing.
  InstallRecorder();
}

// ---------------------------------------------------------------------------
// Positions, user data

TEST_F(FileTest, PositionsAreSixtyFourBit)
{
  const std::string p = Path("pos.sdif");
  SdifFileT *f = SdifFOpen(p.c_str(), eModeWrite);
  ASSERT_NE(f, nullptr);
  // The cast comes before the shift because 5 << 30 = 5,368,709,120 does not fit an int. It also
  // exceeds 32 bits, so a position cut to that width would come back as 1 << 30.
  const int64_t far = (int64_t)5 << 30;  // beyond 4 GiB, nothing written there
  EXPECT_EQ(SdifFSetPos(f, far), 0);
  int64_t pos = -1;
  EXPECT_EQ(SdifFGetPos(f, &pos), 0);
  EXPECT_EQ(pos, far);
  // The calls differ in how they say success: rewinding and truncating return 1, setting and
  // getting the position return 0.
  EXPECT_EQ(SdifFRewind(f), 1);
  EXPECT_EQ(SdifFGetPos(f, &pos), 0);
  EXPECT_EQ(pos, 0);

  const std::string text = "0123456789abcdef";
  EXPECT_EQ(SdiffWriteString(text.c_str(), f), text.size());
  // Truncating cuts at the current position, so 10 of the 16 characters remain.
  EXPECT_EQ(SdifFSetPos(f, 10), 0);
  EXPECT_EQ(SdifFTruncate(f), 1);
  SdifFClose(f);
  EXPECT_EQ(ReadAll(p).size(), 10u);

  SdifFileT *tables = SdifFOpen("Tables", eModePredefinedTypes);
  ASSERT_NE(tables, nullptr);
  // A file object without a binary stream has no position, and each call fails in its own terms:
  // -1, not 0, or 0.
  EXPECT_EQ(SdifFGetPos(tables, &pos), -1);
  EXPECT_NE(SdifFSetPos(tables, 0), 0);
  EXPECT_EQ(SdifFRewind(tables), 0);
  EXPECT_EQ(SdifFTruncate(tables), 0);
  SdifFClose(tables);
}

// The position the file keeps agrees with the stream's after every kind of
// move: the library's transfers, seeks, skips, padding, a cut read, and
// moves of the stream made without the library.
TEST_F(FileTest, KeptPositionFollowsEveryMove)
{
  const std::string p = Path("moves.sdif");
  // Compares the kept position with what the stream itself says. The start value -2 is neither a
  // position nor the -1 of a failure, so a call that left it unset would show.
  auto agrees = [](SdifFileT *f, const char *step) {
    SCOPED_TRACE(step);
    int64_t pos = -2;
    EXPECT_EQ(SdifFGetPos(f, &pos), 0);
    EXPECT_EQ(pos, (int64_t)ftello(f->Stream));
    EXPECT_EQ(SdifFTell(f), pos);
  };
  SdifFileT *w = SdifFOpen(p.c_str(), eModeWrite);
  ASSERT_NE(w, nullptr);
  agrees(w, "opened");
  SdifFWriteGeneralHeader(w);
  agrees(w, "general header");
  double v[3] = {1, 2, 3};
  SdifFWriteFrameAndOneMatrix(w, eSDIF + 1, 1, 0.5, eSDIF + 2, eDataFloat8, 1, 3, v);
  EXPECT_EQ(w->StartChunkPos, 16);
  agrees(w, "frame");
  SdifFWriteMatrix(w, eSDIF + 2, eDataInt1, 1, 3, "abc");  // 3 bytes and padding
  agrees(w, "matrix");
  // The frame ends at 16 + 24 + 16 + 24 = 80. The matrix after it has its header up to 96, data up
  // to 99 and padding up to 104, so 101 lies in the padding.
  EXPECT_EQ(SdifFSetPos(w, 101), 0);  // into the padding of the last matrix
  agrees(w, "set");
  SdiffWriteString("xy", w);
  agrees(w, "string");
  fseeko(w->Stream, 0, SEEK_END);  // moved by other means
  agrees(w, "moved outside");
  fputc('!', w->Stream);
  agrees(w, "written outside");
  // Drops the kept position, so the next question has to be answered from the stream.
  SdifFForgetPos(w);
  agrees(w, "forgotten");
  SdifFClose(w);

  SdifFileT *r = SdifFOpen(p.c_str(), eModeRead);
  ASSERT_NE(r, nullptr);
  SdifFReadGeneralHeader(r);
  SdifFGetSignature(r, nullptr);
  agrees(r, "signature");
  SdifFReadFrameHeader(r);
  // The signature was already read, so the stream stood at 20 when this call began, yet the chunk
  // start is still the 16 where the signature lies.
  EXPECT_EQ(r->StartChunkPos, 16);
  agrees(r, "frame header");
  SdifFReadMatrixHeader(r);
  agrees(r, "matrix header");
  // Three doubles take 24 bytes and need no padding, which moves the position from 56 to 80.
  EXPECT_EQ(SdifFSkipMatrixData(r), 24u);
  agrees(r, "skipped");
  // Seeking past the end of a file is no error in itself, so the full distance is returned.
  EXPECT_EQ(SdifFSkip(r, 1000), 1000u);  // past the end
  agrees(r, "skipped past the end");
  // The fourth letter of SDIF lies at offset 3. The getc goes around the library, which has to
  // notice the move by itself.
  EXPECT_EQ(SdifFSetPos(r, 3), 0);
  EXPECT_EQ(getc(r->Stream), 'F');  // read by other means
  agrees(r, "read outside");
  fseeko(r->Stream, 1, SEEK_CUR);
  agrees(r, "sought outside");
  // Two bytes before the end, a read of two 4-byte items completes none and returns 0, yet it uses
  // up both bytes, and the kept position has to count them.
  EXPECT_EQ(SdifFSetPos(r, (int64_t)ReadAll(p).size() - 2), 0);
  char rest[8];
  gReports.clear();  // the undeclared types of the frame read
  EXPECT_EQ(Sdiffread(rest, 4, 2, r), 0u);  // a cut item
  ExpectOneReport(eErrEof, "Sdiffread");
  agrees(r, "cut read");
  SdifFClose(r);
}

// Bytes left in the file: those the stream has buffered, else the file's
// present size; a file that grows is judged by its new size, one cut short
// keeps what the stream already holds; a pipe cannot tell.
TEST_F(FileTest, BytesLeftFollowTheFile)
{
  const std::string p = Path("left.sdif");
  WriteAll(p, std::string(100, 'a'));
  SdifFileT *f = SdifFOpen(p.c_str(), eModeRead);
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(SdifFHoldsBytes(f, 0), 1);
  EXPECT_EQ(SdifFHoldsBytes(f, 100), 1);
  EXPECT_EQ(SdifFHoldsBytes(f, 101), 0);
  char head[10];
  // The stream fills its buffer with the whole file here, which is what the check after the
  // truncation below rests on.
  ASSERT_EQ(Sdiffread(head, 1, 10, f), 10u);
  EXPECT_EQ(SdifFHoldsBytes(f, 90), 1);
  EXPECT_EQ(SdifFHoldsBytes(f, 91), 0);

  {
    // The inner block closes this second stream and so puts its bytes on disk before the size is
    // asked for again.
    std::ofstream grow(p, std::ios::binary | std::ios::app);
    grow << std::string(50, 'b');
  }
  // The file has 150 bytes now and 10 are read, so 140 are left.
  EXPECT_EQ(SdifFHoldsBytes(f, 140), 1);
  EXPECT_EQ(SdifFHoldsBytes(f, 141), 0);

  // The file now ends before the reading position of 10 plus the 90 bytes still buffered.
  ASSERT_EQ(truncate(p.c_str(), 20), 0);
  EXPECT_EQ(SdifFHoldsBytes(f, 90), 1);  // buffered: reading them succeeds
  char rest[90];
  EXPECT_EQ(Sdiffread(rest, 1, 90, f), 90u);
  // The buffer is used up and the position is 100, while the file ends at 20.
  EXPECT_EQ(SdifFHoldsBytes(f, 1), 0);  // beyond the end of the cut file
  EXPECT_EQ(SdifFHoldsBytes(f, 0), 1);
  SdifFClose(f);

  const std::string fifo = Path("left_fifo");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  int holder = open(fifo.c_str(), O_RDWR);
  ASSERT_GE(holder, 0);
  SdifFileT *pipe = SdifFOpen(fifo.c_str(), eModeRead);
  ASSERT_NE(pipe, nullptr);
  // Even for zero bytes the answer is -1, so a caller has to tell three results apart: yes, no and
  // unknown.
  EXPECT_EQ(SdifFHoldsBytes(pipe, 0), -1);
  EXPECT_EQ(SdifFTell(pipe), -1);
  SdifFClose(pipe);
  close(holder);
}

TEST_F(FileTest, UserDataHoldsTenPointersAndRefusesMore)
{
  SdifFileT *f = SdifFOpen("User", eModePredefinedTypes);
  ASSERT_NE(f, nullptr);
  // Just the addresses of these count. The values are never set or read.
  int items[11];
  for (int i = 0; i < 10; i++) EXPECT_EQ(SdifFAddUserData(f, &items[i]), i);
  // There is room for ten. The refusal returns -1 where an index would be and leaves the count and
  // the stored pointers as they were.
  EXPECT_EQ(SdifFAddUserData(f, &items[10]), -1);
  EXPECT_EQ(f->NbUserData, 10);
  for (int i = 0; i < 10; i++) EXPECT_EQ(SdifFGetUserData(f, i), &items[i]);
  EXPECT_EQ(SdifFGetUserData(f, -1), nullptr);
  EXPECT_EQ(SdifFGetUserData(f, 10), nullptr);
  SdifFClose(f);
}

// ---------------------------------------------------------------------------
// Current state

TEST_F(FileTest, CurrentHeadersAreCreatedOnceAndReused)
{
  SdifFileT *f = SdifFOpen("State", eModePredefinedTypes);
  ASSERT_NE(f, nullptr);
  // Without a current header, these two answer 0.
  EXPECT_EQ(SdifFCurrFrameSignature(f), 0u);
  EXPECT_EQ(SdifFCurrNbRow(f), 0u);

  const SdifSignature fs = SdifSignatureFromChars('1', 'T', 'R', 'C');
  const SdifSignature ms = SdifSignatureFromChars('1', 'F', 'Q', '0');
  SdifFrameHeaderT *fh = SdifFSetCurrFrameHeader(f, fs, 40, 2, 7, 0.5);
  ASSERT_NE(fh, nullptr);
  // The record from the call before is used again: only the signature changes, while count, stream
  // ID and time keep their values.
  EXPECT_EQ(SdifFCreateCurrFramH(f, ms), fh);
  EXPECT_EQ(SdifFCurrFrameSignature(f), ms);
  EXPECT_EQ(SdifFCurrNbMatrix(f), 2u);
  EXPECT_EQ(SdifFCurrID(f), 7u);
  EXPECT_EQ(SdifFCurrTime(f), 0.5);

  SdifMatrixHeaderT *mh = SdifFSetCurrMatrixHeader(f, ms, eDataFloat8, 3, 300);
  ASSERT_NE(mh, nullptr);
  EXPECT_EQ(SdifFCreateCurrMtrxH(f), mh);
  EXPECT_EQ(SdifFCurrMatrixSignature(f), ms);
  EXPECT_EQ(SdifFCurrDataType(f), eDataFloat8);
  EXPECT_EQ(SdifFCurrNbRow(f), 3u);
  EXPECT_EQ(SdifFCurrNbCol(f), 300u);
  // The row buffer follows the header: 300 doubles need 3 granules.
  EXPECT_EQ(SdifFCurrOneRow(f)->NbData, 300u);
  EXPECT_EQ(SdifFCurrOneRow(f)->DataType, eDataFloat8);
  // 300 x 8 = 2400 bytes, rounded up to whole granules of 1024.
  EXPECT_EQ(SdifFCurrOneRow(f)->NbGranuleAlloc, 3u);

  std::vector<double> row(300);
  // Quarters are exact in binary, so the comparisons below can be exact too, and each column has a
  // value of its own.
  for (int i = 0; i < 300; i++) row[i] = i + 0.25;
  EXPECT_EQ(SdifFSetCurrOneRow(f, row.data()), SdifFCurrOneRow(f));
  EXPECT_EQ(memcmp(SdifFCurrOneRowData(f), row.data(), 300 * sizeof(double)), 0);
  // Columns count from 1, so column 300 is row[299].
  EXPECT_EQ(SdifFCurrOneRowCol(f, 300), 299.25);
  SdifFSetCurrOneRowCol(f, 1, -4.0);
  EXPECT_EQ(SdifFCurrOneRowCol(f, 1), -4.0);

  EXPECT_EQ(SdifFReInitMtrxUsed(f), f->MtrxUsed);
  EXPECT_EQ(SdifFIsInMtrxUsed(f, ms), 0u);
  SdifFPutInMtrxUsed(f, ms);
  // The answer is the signature itself when it is in the list and 0 when it is not, so it serves
  // as a truth value.
  EXPECT_EQ(SdifFIsInMtrxUsed(f, ms), ms);
  SdifFReInitMtrxUsed(f);
  EXPECT_EQ(SdifFIsInMtrxUsed(f, ms), 0u);

  f->CurrSignature = fs;
  EXPECT_EQ(SdifFCleanCurrSignature(f), 0u);
  EXPECT_EQ(SdifFCurrSignature(f), 0u);
  SdifFClose(f);
  EXPECT_TRUE(gReports.empty());
}

TEST_F(FileTest, SwitchVerboseRejectsOtherLetters)
{
  SdifFileT *f = SdifFOpen(Path("v.sdif").c_str(), eModeWrite);
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(SdifFGetFILE_SwitchVerbose(f, 's'), f->Stream);
  // No text stream was opened for this file, so the valid letter 't' gives null as well; only an
  // unknown letter also prints a message.
  EXPECT_EQ(SdifFGetFILE_SwitchVerbose(f, 't'), nullptr);
  StdErrCapture err;
  EXPECT_EQ(SdifFGetFILE_SwitchVerbose(f, 'x'), nullptr);
  const std::string text = err.Text();
  // Searching backwards from position 0 can match at the very start only, so this tests for the
  // prefix. What stands between the prefix and the message is left open.
  EXPECT_EQ(text.rfind("*Sdif Debug* ", 0), 0u) << text;
  EXPECT_NE(text.find(":\n*Sdif* x not a verbose ('t': text; 's':SdifFile)\n\n"),
            std::string::npos)
      << text;
  SdifFClose(f);
}

// ---------------------------------------------------------------------------
// Start-up, shutdown and predefined types

class StartupTest : public FileTest {
 protected:
  // Type files are looked up in the current directory, so the test moves into its scratch
  // directory, where only its own files lie. The library was started by the global environment and
  // is shut down here so that each test starts it itself.
  void SetUp() override
  {
    FileTest::SetUp();
    char buf[4096];
    ASSERT_NE(getcwd(buf, sizeof buf), nullptr);
    oldCwd_ = buf;
    ASSERT_EQ(chdir(scratch_.Dir().c_str()), 0);
    SdifGenKill();
  }
  // The variable is cleared before the restart so that it cannot steer which types are loaded. The
  // old directory is entered again while the scratch directory still exists, as that goes away
  // with the fixture.
  void TearDown() override
  {
    SdifGenKill();
    unsetenv("SDIFTYPES");
    SdifGenInit("");
    EXPECT_EQ(chdir(oldCwd_.c_str()), 0);
    FileTest::TearDown();
  }
  // Needs a started library, since gSdifPredefinedTypes is null after SdifGenKill. The same goes
  // for the two helpers below.
  static int NbMatrixTypes() { return SdifHashTableGetNbData(gSdifPredefinedTypes->MatrixTypesTable); }
  static int NbFrameTypes() { return SdifHashTableGetNbData(gSdifPredefinedTypes->FrameTypesTable); }
  static bool HasMatrixType(const char *s)
  {
    return SdifGetMatrixType(gSdifPredefinedTypes->MatrixTypesTable,
                             SdifSignatureFromChars(s[0], s[1], s[2], s[3])) != nullptr;
  }
  // Writes the smallest types file the tests need, with a single matrix type, so a count of 1
  // shows that this file was the only source.
  static void WriteTypesFile(const std::string &path, const char *sig)
  {
    WriteAll(path, std::string("SDIF\n\n1TYP\n{\n  1MTD ") + sig + " {colA, colB}\n}\n\nENDF\n");
  }
  std::string oldCwd_;
};

TEST_F(StartupTest, KillWithoutInitDoesNothing)
{
  EXPECT_EQ(gSdifInitialised, 0);
  EXPECT_EQ(gSdifPredefinedTypes, nullptr);
  // A second shutdown has to be as harmless as the first.
  SdifGenKill();
  EXPECT_EQ(gSdifInitialised, 0);
  SdifGenInitCond("");
  EXPECT_EQ(gSdifInitialised, 1);
  SdifFileT *first = gSdifPredefinedTypes;
  ASSERT_NE(first, nullptr);
  EXPECT_STREQ(first->Name, "Predefined");
  EXPECT_EQ(first->Mode, eModePredefinedTypes);
  // Comparing the pointer shows that the running tables were kept; a restart would also have
  // dropped types added since.
  SdifGenInitCond("");  // already started: nothing happens
  EXPECT_EQ(gSdifPredefinedTypes, first);
}

TEST_F(StartupTest, TypesFileLookup)
{
  mkdir(Path("other").c_str(), 0700);
  WriteTypesFile(Path("my.styp"), "XCWD");
  WriteTypesFile(Path("other/my.styp"), "XOTH");
  WriteTypesFile(Path("other/full.styp"), "XFUL");
  // Compared letter by letter, so it has to match the library's message exactly, spelling
  // included.
  const std::string fallback =
      "*Sdif* Load Coded Predefinied Types, it can be incomplete (file not found)\n\n";
  // The cases fix the order of the search. A name given as argument comes before the variable. Of
  // the variable's path, the last component is tried in the current directory first, so
  // /nowhere/at/all/my.styp finds my.styp there, and the full path second. The built-in text comes
  // last, with a notice only if a name was given.
  struct Case {
    const char *name;
    const char *argument;  // given to SdifGenInit
    std::string env;       // "" leaves SDIFTYPES unset
    const char *loaded;    // type expected from a file, or nullptr for the built-in text
    std::string notice;
  } cases[] = {
      {"last component in the current directory", "", "/nowhere/at/all/my.styp", "XCWD", ""},
      {"full path when the last component is absent", "", Path("other/full.styp"), "XFUL", ""},
      {"missing file falls back", "", "/nowhere/none.styp", nullptr, fallback},
      {"no variable, no default file", "", "", nullptr, ""},
      {"explicit name", "other/my.styp", "/nowhere/my.styp", "XOTH", ""},
      {"explicit missing name", "absent.styp", "", nullptr, fallback},
  };
  for (auto &tc : cases) {
    SCOPED_TRACE(tc.name);
    if (tc.env.empty())
      unsetenv("SDIFTYPES");
    else
      setenv("SDIFTYPES", tc.env.c_str(), 1);
    std::string notice;
    {
      StdErrCapture err;
      SdifGenInit(tc.argument);
      // Taken inside the block, while the capture still exists; the checks run after it, so their
      // own messages reach standard error.
      notice = err.Text();
    }
    EXPECT_EQ(notice, tc.notice);
    ASSERT_NE(gSdifPredefinedTypes, nullptr);
    if (tc.loaded) {
      EXPECT_TRUE(HasMatrixType(tc.loaded));
      // One type and no more: a file that is found replaces the built-in types and does not add to
      // them.
      EXPECT_EQ(NbMatrixTypes(), 1);
      EXPECT_NE(gSdifPredefinedTypes->TextStream, nullptr);
    } else {
      // These totals belong to the built-in text and have to be changed along with it.
      EXPECT_EQ(NbMatrixTypes(), 43);
      EXPECT_EQ(NbFrameTypes(), 27);
      EXPECT_TRUE(HasMatrixType("1FQ0"));
    }
    // Ends the case, so that the next SdifGenInit loads its types from scratch.
    SdifGenKill();
    EXPECT_EQ(gSdifPredefinedTypes, nullptr);
  }
}

TEST_F(StartupTest, DefaultTypesFileInTheCurrentDirectory)
{
  unsetenv("SDIFTYPES");
  WriteTypesFile(Path("SdifTypes.STYP"), "XDEF");
  // Neither argument nor variable names a file, so the default name is looked up in the current
  // directory.
  SdifGenInit(nullptr);
  EXPECT_TRUE(HasMatrixType("XDEF"));
  EXPECT_FALSE(HasMatrixType("1FQ0"));
}

TEST(Version, PrintsTheLibraryRelease)
{
  // The version text goes to standard error. It is compared whole, so a new release has to update
  // it here.
  StdErrCapture err;
  SdifPrintVersion();
  EXPECT_EQ(err.Text(), "SDIF Library\nFormat version : 3\nRelease: 3.11.2, Aug 30 2010\n");
}

}  // namespace
