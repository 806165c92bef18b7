/*
 * Checks how an SDIF error becomes text, how it is counted and recorded on its file, and which
 * handler receives it. Tests built on ErrFixture use a hand-made file object and recording
 * handlers, so SdifFError lands in gCalls and a requested exit raises gExits instead of ending the
 * process. Handlers, output switch and both globals are process-wide, so SetUp sets them before a
 * test and TearDown puts the default handlers back. Compose formats without delivering, and its
 * text is what the delivery tests compare against.
 */
#include <gtest/gtest.h>

#include "SdifErrMess.h"
#include "SdifFile.h"
#include "SdifFrame.h"
#include "SdifHard_OS.h"
#include "SdifList.h"
#include "SdifMatrix.h"
#include "sdif_test_support.h"

#include <stdexcept>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// One handler call. Text and module are copied because the caller's buffers need not outlive the
// call; the pointers serve for identity checks.
struct Call {
  std::string which;  // "error", "warning"
  int tag;
  SdifErrorLevelE level;
  std::string text;
  SdifFileT *file;
  SdifErrorT *record;
  std::string module;
  int line;
};

std::vector<Call> gCalls;

void RecordError(int tag, SdifErrorLevelE level, const char *text, SdifFileT *file,
                 SdifErrorT *rec, const char *module, int line)
{
  // A null module becomes an empty string, since building a std::string from null is undefined.
  // The text has no such guard, so it must not be null here.
  gCalls.push_back({"error", tag, level, text, file, rec, module ? module : "", line});
}
void RecordWarning(int tag, SdifErrorLevelE level, const char *text, SdifFileT *file,
                   SdifErrorT *rec, const char *module, int line)
{
  gCalls.push_back({"warning", tag, level, text, file, rec, module ? module : "", line});
}

// A file object built by hand: only the members error reporting reads.
struct ErrFixture : ::testing::Test {
  SdifFileT *file = nullptr;
  StdErrCapture err_;
  // Declared after err_ because members are initialised in declaration order and this one calls
  // err_.File().
  FILE *const errStream = err_.File();
  char name[16] = "a.sdif";

  void SetUp() override
  {
    gCalls.clear();
    gExits = 0;
    SdifSetErrorFunc(RecordError);
    SdifSetWarningFunc(RecordWarning);
    SdifSetExitFunc(NoExit);
    SdifEnableErrorOutput();
    // calloc leaves the streams, the current headers, the position and the error counters at zero,
    // so the composer starts with no optional parts and the first error of a level counts as 1.
    file = (SdifFileT *)calloc(1, sizeof(SdifFileT));
    file->Name = name;
    file->Mode = eModeWrite;
    file->Errors = SdifCreateErrorL(file);
  }
  void TearDown() override
  {
    SdifKillErrorL(file->Errors);
    free(file);
    RestoreDefaultHandlers();
    SdifEnableErrorOutput();
  }
  std::string Compose(SdifFileT *f, SdifErrorTagE tag, const char *text, size_t size = 4096)
  {
    std::vector<char> buf(size + 8, '#');
    SdifFsPrintError(buf.data(), size, f, tag, text, "m", 1);
    return std::string(buf.data());
  }
};

TEST(ErrMessTable, RowsLevelsAndTrickyFormats)
{
  // Levels by tag, in tag order.
  const SdifErrorLevelE F = eLevelFatal, E = eLevelError, W = eLevelWarning, M = eLevelMessage;
  // Indexed by tag number: entry 22 is F, which matches the Fatal Error 22 printed for
  // eErrAllocFail below. A new tag needs its level inserted at the same place, or the rows after
  // it no longer line up.
  const SdifErrorLevelE levels[SDIF_NB_ERROR_TAGS] = {M, M, W, W, F, E, E, W, W, W, E,
                                                      W, W, W, W, E, E, E, E, W, W, F,
                                                      F, F, W, W, W, W, F, W, W, W, F};
  for (int i = 0; i < SDIF_NB_ERROR_TAGS; i++) {
    EXPECT_EQ((int)gSdifErrMessFormat[i].Tag, i);
    EXPECT_EQ(gSdifErrMessFormat[i].Level, levels[i]) << "tag " << i;
  }
  // Token readers return this tag as their result, and their table of cases expects the plain
  // number 32, so the value must not shift when tags are added.
  EXPECT_EQ((int)eErrTokenLength, 32);
  const struct { SdifErrorTagE tag; const char *format; } formats[] = {
      {eErrWarningUnknown, "Warning unknown"},
      {eErrBadStdFile, "Bad standart file or bad mode (%d), %s\n"},
      {eErrReadWriteOnSameFile, "Read file and Write file are the same file : %s"},
      {eErrBadFormatVersion, "Bad Format Version : %s"},
      {eErrFileNotFound, "File not found or permission denied: \"%s\"\n"},
      {eErrNotInDataTypeUnion, "Type of data Not in DataTypeUnion  : '%s'\n"},
  };
  // Compared character for character, spelling and closing newline included; a format that ends in
  // a newline gives a blank line after the message, because the composer adds one more.
  for (const auto &f : formats)
    EXPECT_STREQ(gSdifErrMessFormat[f.tag].Format, f.format);
  const char *names[] = {"Fatal Error", "Error", "Warning", "Remark", "Message"};
  for (int i = 0; i < SDIF_NB_ERROR_LEVELS; i++)
    EXPECT_STREQ(gSdifErrorLevel[i], names[i]);
}

TEST_F(ErrFixture, ComposeWithoutFile)
{
  EXPECT_EQ(Compose(nullptr, eErrAllocFail, "x"),
            "*Sdif* Fatal Error 22:\n  SdifFile: (no sdiffile)--> Attempt to allocate memory : 'x'\n\n");
  EXPECT_EQ(Compose(nullptr, eErrNoError, "ignored"),
            "*Sdif* Message 1:\n  SdifFile: (no sdiffile)--> No Error\n");
  EXPECT_EQ(Compose(nullptr, eErrBadMode, "m.sdif"),
            "*Sdif* Error 15:\n  SdifFile: (no sdiffile)--> Bad mode at sdif file opening (-1), m.sdif\n\n");
}

TEST_F(ErrFixture, ComposeWithAllParts)
{
  FILE *bin = tmpfile();
  fwrite("0123456789abcdefghij", 1, 20, bin);
  FILE *txt = tmpfile();
  char txtName[] = "t.txt";
  SdifFrameHeaderT fh = {0x31545243 /* 1TRC */, 0x40, 1, 2, 0.5};
  SdifMatrixHeaderT mh = {0x31545243, eDataFloat4, 3, 2};
  file->Stream = bin;
  file->TextStream = txt;
  file->TextStreamName = txtName;
  file->CurrFramH = &fh;
  file->CurrMtrxH = &mh;
  file->Mode = (SdifFileModeE)7;

  EXPECT_EQ(Compose(file, eErrBadMode, "why"),
            "*Sdif* Error 15:\n  SdifFile: a.sdif (byte:    20=0x0014=0000024), TextFile: t.txt\n"
            "  FramH : 1TRC   Size: 0x0040   NbMatrix: 1   NumID: 2   Time: 0.5\n"
            "  MtrxH :   1TRC   DataWidth: 0004   Rows: 3   Columns: 2\n"
            "--> Bad mode at sdif file opening (7), why\n\n");
  // Composing has a side effect: the position it read from the stream is stored in the file.
  EXPECT_EQ(file->Pos, 20);

  // Position 0, no text stream, a matrix header without signature: those parts drop.
  rewind(bin);
  file->TextStream = nullptr;
  mh.Signature = 0;
  EXPECT_EQ(Compose(file, eErrBadFormatVersion, "2"),
            "*Sdif* Error 18:\n  SdifFile: a.sdif\n"
            "  FramH : 1TRC   Size: 0x0040   NbMatrix: 1   NumID: 2   Time: 0.5\n"
            "--> Bad Format Version : 2\n");
  EXPECT_EQ(file->Pos, 0);
  file->Stream = nullptr;
  file->CurrFramH = nullptr;
  file->CurrMtrxH = nullptr;
  fclose(bin);
  fclose(txt);
}

TEST_F(ErrFixture, PipeKeepsSavedPosition)
{
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  FILE *rd = fdopen(fds[0], "rb");
  file->Stream = rd;
  // A pipe has no position to ask for, so the composer falls back on the saved one: 0 hides the
  // byte part, 100 shows it, and neither is overwritten by the failed query.
  for (long saved : {0L, 100L}) {
    file->Pos = saved;
    std::string s = Compose(file, eErrEof, "x");
    EXPECT_EQ(s.find(" (byte:") != std::string::npos, saved != 0) << s;
    EXPECT_EQ(file->Pos, saved);
  }
  file->Stream = nullptr;
  fclose(rd);
  close(fds[1]);
}

TEST_F(ErrFixture, PositionPastFourGiBShowsWhole)
{
  FILE *bin = tmpfile();
  ASSERT_EQ(fseeko(bin, (off_t)5 << 30, SEEK_SET), 0);  // sparse: nothing written
  file->Stream = bin;
  EXPECT_NE(Compose(file, eErrEof, "x").find(" (byte:5368709120=0x140000000=050000000000)"),
            std::string::npos);
  EXPECT_EQ(file->Pos, (int64_t)5 << 30);
  file->Stream = nullptr;
  fclose(bin);
}

TEST_F(ErrFixture, TextsAreCutAtBufferSizes)
{
  // Whole message cut at the caller's buffer, nothing written past it.
  std::vector<char> buf(32, '#');
  SdifFsPrintError(buf.data(), 10, nullptr, eErrAllocFail, "x", "m", 1);
  EXPECT_STREQ(buf.data(), "*Sdif* Fa");
  for (size_t i = 10; i < buf.size(); i++)
    EXPECT_EQ(buf[i], '#');

  // Message part: at most 1023 characters.
  std::string longText(3000, 'a');
  // The 14-character prefix leaves 1009 of the 3000 letters. The cut also drops the format's own
  // newline, so one newline ends the text instead of two.
  std::string mess = ("Syntax error: " + longText).substr(0, 1023);
  EXPECT_EQ(Compose(nullptr, eErrSyntax, longText.c_str()),
            "*Sdif* Warning 7:\n  SdifFile: (no sdiffile)--> " + mess + "\n");

  // Head part: at most 511 characters.
  std::string longName(2000, 'n');
  file->Name = &longName[0];
  // The 30 characters before the name leave room for 481 of its 2000 letters. The message part has
  // its own limit and still appears whole.
  std::string head = ("*Sdif* Warning 7:\n  SdifFile: " + longName).substr(0, 511);
  EXPECT_EQ(Compose(file, eErrSyntax, "s"), head + "\n--> Syntax error: s\n\n");
  file->Name = name;

  // SdifFError's own 4096-byte buffer.
  std::string huge(20000, 'z');
  file->Name = &longName[0];
  SdifFError(file, eErrSyntax, huge.c_str(), "m", 1);
  file->Name = name;
  ASSERT_EQ(gCalls.size(), 1u);
  EXPECT_LE(gCalls[0].text.size(), 4095u);
  EXPECT_EQ(SdifFLastError(file)->Message, huge);  // the record keeps the whole text
}

TEST_F(ErrFixture, DeliveryByLevel)
{
  // One tag for each of four levels: a fatal error calls the error handler and then asks for exit,
  // an error stops at that handler, a warning uses the other one, and a message goes straight to
  // the error stream.
  const struct {
    SdifErrorTagE tag;
    const char *which;  // "" for the error stream
    int exits;
  } cases[] = {
      {eErrAllocFail, "error", 1},
      {eErrBadHeader, "error", 0},
      {eErrSyntax, "warning", 0},
      {eErrNoError, "", 0},
  };
  for (const auto &c : cases) {
    gCalls.clear();
    gExits = 0;
    int count = SdifFError(file, c.tag, "msg", "mod.cpp", 42);
    SdifErrorLevelE level = gSdifErrMessFormat[c.tag].Level;
    // Counters are kept per level, and the four cases differ in level, so the count is 1 each time
    // although the list grows to four records.
    EXPECT_EQ(count, file->ErrorCount[level]);
    EXPECT_EQ(count, 1);
    EXPECT_EQ(gExits, c.exits) << c.tag;
    SdifErrorT *last = SdifFLastError(file);
    ASSERT_NE(last, nullptr);
    EXPECT_EQ(last->Tag, c.tag);
    EXPECT_EQ(last->Level, level);
    EXPECT_STREQ(last->Message, "msg");
    std::string expected = Compose(file, c.tag, "msg");
    if (*c.which) {
      ASSERT_EQ(gCalls.size(), 1u);
      const Call &k = gCalls[0];
      EXPECT_EQ(k.which, c.which);
      EXPECT_EQ(k.tag, (int)c.tag);
      EXPECT_EQ(k.level, level);
      EXPECT_EQ(k.text, expected);
      EXPECT_EQ(k.file, file);
      EXPECT_EQ(k.record, last);
      EXPECT_EQ(k.module, "mod.cpp");
      EXPECT_EQ(k.line, 42);
    } else {
      EXPECT_TRUE(gCalls.empty());
      EXPECT_EQ(StreamText(errStream), expected);
    }
  }
  EXPECT_EQ(SdifListGetNbData(file->Errors->ErrorList), 4);
}

TEST_F(ErrFixture, CountsAndLastError)
{
  EXPECT_EQ(SdifFLastErrorTag(file), eErrNoError);
  EXPECT_EQ(SdifFLastError(file), nullptr);
  EXPECT_EQ(SdifFError(file, eErrSyntax, "a", "m", 1), 1);
  EXPECT_EQ(SdifFError(file, eErrBadType, "b", "m", 1), 2);
  SdifFError(file, eErrBadHeader, "c", "m", 1);
  SdifFError(file, eErrEof, "d", "m", 1);
  SdifFError(file, eErrSyntax, "e", "m", 1);
  EXPECT_EQ(SdifFLastErrorTag(file), eErrSyntax);
  // The sum covers the given level and the more severe ones. Here there is 1 fatal error, 1 error
  // and 3 warnings, so asking for warnings gives 1 + 1 + 3 = 5; a level outside the range gives 0.
  const struct { int level; int n; } sums[] = {
      {eLevelFatal, 1}, {eLevelError, 2}, {eLevelWarning, 5}, {eLevelMessage, 5}, {-1, 0}, {5, 0}};
  for (const auto &s : sums)
    EXPECT_EQ(SdifFNumErrors(file, (SdifErrorLevelE)s.level), s.n) << s.level;

  std::string order;
  SdifListT *l = file->Errors->ErrorList;
  SdifListInitLoop(l);
  while (SdifListIsNext(l))
    order += ((SdifErrorT *)SdifListGetNext(l))->Message;
  EXPECT_EQ(order, "abcde");

  // The list-level operations behave alike.
  int counters[5] = {0, 0, 0, 0, 0};
  SdifErrorLT *el = SdifCreateErrorL(nullptr);
  EXPECT_EQ(SdifLastErrorTag(el), eErrNoError);
  EXPECT_EQ(SdifInsertTailError(el, counters, eErrNotFound, "n1"), 1);
  EXPECT_EQ(SdifInsertTailError(el, counters, eErrNotFound, "n2"), 2);
  EXPECT_EQ(counters[eLevelWarning], 2);
  EXPECT_STREQ(SdifLastError(el)->Message, "n2");
  SdifKillErrorL(el);
}

TEST_F(ErrFixture, ReportWithoutFile)
{
  // The result is 0 because there is no file to hold a counter or a record, yet the handler is
  // still called.
  EXPECT_EQ(SdifFError(nullptr, eErrFileNotFound, "gone.sdif", "m", 3), 0);
  ASSERT_EQ(gCalls.size(), 1u);
  EXPECT_EQ(gCalls[0].which, "warning");
  EXPECT_EQ(gCalls[0].record, nullptr);
  EXPECT_EQ(gCalls[0].file, nullptr);
  EXPECT_EQ(gCalls[0].text,
            "*Sdif* Warning 24:\n  SdifFile: (no sdiffile)--> File not found or permission denied: \"gone.sdif\"\n\n");
}

TEST_F(ErrFixture, OutputSwitch)
{
  // The switch mutes the stream output of messages and of the default handlers, without touching
  // counting or recording.
  SdifDisableErrorOutput();
  EXPECT_EQ(SdifFError(file, eErrWarningUnknown, "r", "m", 1), 1);
  SdifDefaultErrorFunc(eErrBadHeader, eLevelError, "text1", nullptr, nullptr, "m", 1);
  SdifDefaultWarningFunc(eErrSyntax, eLevelWarning, "text2", nullptr, nullptr, "m", 1);
  EXPECT_EQ(StreamText(errStream), "");
  EXPECT_EQ(SdifFLastErrorTag(file), eErrWarningUnknown);  // still counted and recorded
  EXPECT_EQ(file->ErrorCount[eLevelMessage], 1);

  SdifEnableErrorOutput();
  SdifDefaultErrorFunc(eErrBadHeader, eLevelError, "text1", nullptr, nullptr, "m", 1);
  SdifDefaultWarningFunc(eErrSyntax, eLevelWarning, "text2", nullptr, nullptr, "m", 1);
  EXPECT_EQ(StreamText(errStream), "text1text2");
}

TEST_F(ErrFixture, ThrowingErrorFunctionSkipsExit)
{
  SdifSetErrorFunc([](int, SdifErrorLevelE, const char *text, SdifFileT *, SdifErrorT *,
                      const char *, int) { throw std::runtime_error(text); });
  // Counting and recording happen before the handler runs and the exit after it, so an exception
  // leaves the record in place and skips the exit.
  EXPECT_THROW(SdifFError(file, eErrEof, "cut", "m", 1), std::runtime_error);
  EXPECT_EQ(gExits, 0);
  EXPECT_EQ(file->ErrorCount[eLevelFatal], 1);
  EXPECT_EQ(SdifFLastErrorTag(file), eErrEof);
}

TEST_F(ErrFixture, NullFreesAndOddInput)
{
  SdifKillError(nullptr);
  SdifKillErrorL(nullptr);
  // Each null free is itself reported as a fatal error, hence two handler calls and two exits.
  ASSERT_EQ(gCalls.size(), 2u);
  EXPECT_EQ(gCalls[0].tag, eErrFreeNull);
  EXPECT_NE(gCalls[0].text.find("'Error free'"), std::string::npos);
  EXPECT_NE(gCalls[1].text.find("'ErrorL free'"), std::string::npos);
  EXPECT_EQ(gExits, 2);

  // A tag outside the table and a null text are handled, not read past.
  gCalls.clear();
  // Tag 99 falls back to tag 0, whose message level sends the text to the stream and not to a
  // recorder.
  SdifFError(file, (SdifErrorTagE)99, nullptr, "m", 1);
  EXPECT_EQ(SdifFLastErrorTag(file), eErrWarningUnknown);
  EXPECT_EQ(StreamText(errStream), "*Sdif* Message 0:\n  SdifFile: a.sdif\n--> Warning unknown\n");
  SdifSetWarningFunc(nullptr);
  SdifFError(nullptr, eErrSyntax, "no handler", "m", 1);
  EXPECT_TRUE(gCalls.empty());
}

TEST(ErrMessDeath, DefaultHandlersEndProcessOnFatal)
{
  // The threadsafe style runs the statement in a freshly started process, so the handlers set
  // there do not leak into other tests. SdifStdErr is pointed at stderr because that is the stream
  // the death test matches.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        SdifSetErrorFunc(SdifDefaultErrorFunc);
        SdifSetExitFunc(SdifExit);
        SdifEnableErrorOutput();
        SdifStdErr = stderr;
        SdifFError(nullptr, eErrAllocFail, "List allocation", "m", 1);
      },
      ::testing::ExitedWithCode(1), "Attempt to allocate memory : 'List allocation'");
}

}  // namespace
