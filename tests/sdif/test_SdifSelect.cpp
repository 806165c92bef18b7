/*
 * Exercises how selection text after a file name is turned into six lists (stream, frame, matrix,
 * column, row, time) and how those lists then accept or refuse frames, matrices, rows and columns.
 * Parsing appends to a selection's lists and rebuilds the index masks, which must give the same
 * answers as the lists for stream, row and column numbers. Most tests run a table of cases on the
 * fixture's selection and empty it between cases with SdifReplaceSelection(nullptr, sel). List
 * contents are compared as short strings made by the helpers at the top, parse errors through
 * captured standard error, and library reports through gReports.
 */
#include <gtest/gtest.h>

#include "SdifErrMess.h"
#include "SdifFile.h"
#include "SdifFrame.h"
#include "SdifHard_OS.h"
#include "SdifList.h"
#include "SdifMatrix.h"
#include "SdifSelect.h"
#include "SdifString.h"
#include "sdif_test_support.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

// Takes the highest byte first and drops zero bytes, so 0x31465130 gives "1FQ0" and a signature of
// three characters prints as three.
std::string SigText(SdifSignature s)
{
  std::string t;
  for (int shift = 24; shift >= 0; shift -= 8)
    if (char c = (char)((s >> shift) & 0xFF))
      t.push_back(c);
  return t;
}

// Tells Show which member of Value to read, because the element's RangeKind says nothing about the
// type of its value.
enum Kind { kInt, kReal, kSig };

// Elements of a list as "v", "v-r" or "v+r", joined by ",".
std::string Show(SdifListT *l, Kind kind)
{
  std::string out;
  // Walks the nodes through Head and Next, so the list's cursor Curr is left where it was. A null
  // list gives an empty string, the same as an empty one.
  for (SdifListNodeT *n = l ? l->Head : nullptr; n; n = n->Next) {
    const SdifSelectElementT *e = (const SdifSelectElementT *)n->Data;
    char buf[64];
    if (!out.empty())
      out += ",";
    if (kind == kSig) {
      out += SigText(e->Value.Signature);
      continue;
    }
    // Any kind other than range or delta means a single value; the empty symbol then skips the
    // second number.
    const char *sym = e->RangeKind == eSelRange ? "-" : e->RangeKind == eSelDelta ? "+" : "";
    if (kind == kInt)
      snprintf(buf, sizeof buf, "%d", e->Value.Int);
    else
      snprintf(buf, sizeof buf, "%g", e->Value.Real);
    out += buf;
    if (*sym) {
      if (kind == kInt)
        snprintf(buf, sizeof buf, "%s%d", sym, e->RangeValue.Int);
      else
        snprintf(buf, sizeof buf, "%s%g", sym, e->RangeValue.Real);
      out += buf;
    }
  }
  return out;
}

// All six lists, "stream|frame|matrix|column|row|time".
std::string ShowAll(SdifSelectionT *s)
{
  // The order of the parts here is fixed by the expected strings of all the tables below, such as
  // "2|||||" for stream 2 alone.
  return Show(s->stream, kInt) + "|" + Show(s->frame, kSig) + "|" + Show(s->matrix, kSig) + "|" +
         Show(s->column, kInt) + "|" + Show(s->row, kInt) + "|" + Show(s->time, kReal);
}

// Answers of a mask for 0..n-1 as a string of 0 and 1.
std::string MaskBits(const SdifSelectIntMaskT &m, unsigned n)
{
  std::string s;
  for (unsigned i = 0; i < n; i++)
    s.push_back(SdifSelectTestIntMask(&m, i) ? '1' : '0');
  return s;
}

class Select : public ::testing::Test {
 protected:
  // Runs once for the whole suite, not per test. SdifStdErr is set only if nothing has set it
  // before, and the recorder installed last is what fills gReports.
  static void SetUpTestSuite()
  {
    SdifCreateThreadKeys();
    if (!SdifStdErr)
      SdifStdErr = stderr;
    SdifInitMachineType();
    SdifInitListNodeStock(1024);
    SdifInitSelect();
    InstallRecorder();
  }

  void SetUp() override
  {
    gReports.clear();
    sel = SdifCreateSelection();
    ASSERT_NE(sel, nullptr);
    // The length 6 covers all of "f.sdif". The selection needs a file name because
    // SdifFreeSelection files a report when there is none.
    SdifInitSelection(sel, "f.sdif", 6);
  }
  void TearDown() override { SdifFreeSelection(sel); }

  // Parses text, capturing the standard error stream into err.
  int Parse(const char *text)
  {
    ::testing::internal::CaptureStderr();
    // The text is added to what sel already holds. err is replaced on each call, so it holds the
    // output of the latest parse only.
    int r = SdifParseSelection(sel, text);
    err = ::testing::internal::GetCapturedStderr();
    return r;
  }

  SdifSelectionT *sel = nullptr;
  std::string err;
};

TEST_F(Select, SymbolTablesAfterStartUp)
{
  // The suite has already made this call, so it also shows that repeating it succeeds and leaves
  // the tables as they were.
  EXPECT_EQ(SdifInitSelect(), 1);
  EXPECT_STREQ(sep_first, ":#:/._@,-+");
  // Token 0 is "::" with length 2, which sets it apart from the single ":" at token 2 although
  // both start with the same character. The final entry has length 0 and no character in
  // sep_first.
  const int lens[SDIF_SELECT_NUM_TOKENS] = {2, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0};
  for (int i = 0; i < SDIF_SELECT_NUM_TOKENS; i++)
    EXPECT_EQ(SdifSelectSeparatorLen[i], lens[i]) << i;
}

TEST_F(Select, SplitsNameAtLastOpenSymbol)
{
  struct Case {
    // The last "::" splits the name, so "a::b::c" keeps "a::b" as its file. In "a:::b" the first
    // two colons are the split and the third opens the frame list. A name ending in "/" has an
    // empty basename.
    const char *name, *filename, *basename, *lists;
  } cases[] = {
      {"plain.sdif", "plain.sdif", "plain.sdif", "|||||"},
      {"dir/sub/f.sdif::1TRC", "dir/sub/f.sdif", "f.sdif", "|1TRC||||"},
      {"a::b::c", "a::b", "a::b", "|c||||"},
      {"a:::b", "a", "a", "|b||||"},
      {"x/::#2", "x/", "", "2|||||"},
      {"x::", "x", "x", "|||||"},
      {"::#1", "", "", "1|||||"},
      {"", "", "", "|||||"},
      {nullptr, "", "", "|||||"},
  };
  for (const Case &c : cases) {
    SdifSelectionT *s = SdifCreateSelection();
    char *fn = SdifGetFilenameAndSelection(c.name, s);
    ASSERT_NE(fn, nullptr);
    // The result is the selection's own filename pointer, not a second copy, so it is not freed
    // separately.
    EXPECT_EQ(fn, s->filename);
    EXPECT_STREQ(s->filename, c.filename) << (c.name ? c.name : "(none)");
    EXPECT_STREQ(s->basename, c.basename) << (c.name ? c.name : "(none)");
    EXPECT_EQ(ShowAll(s), c.lists) << (c.name ? c.name : "(none)");
    SdifFreeSelection(s);
  }
  EXPECT_EQ(SdifSelectFindSelection("no selection"), nullptr);
  const char *n = "a::b::c";
  // The pointer is to the "::" itself, at offset 4, not to the text after it.
  EXPECT_EQ(SdifSelectFindSelection(n), n + 4);
  EXPECT_STREQ(SdifBaseName("/x/y/z.sdif"), "z.sdif");
  EXPECT_STREQ(SdifBaseName("z.sdif"), "z.sdif");
}

TEST_F(Select, InitSelectionCopiesOnlyTheGivenLength)
{
  SdifSelectionT *s = SdifCreateSelection();
  // Twelve characters end just before "::#1", so the selection part is neither stored in the name
  // nor parsed.
  EXPECT_EQ(SdifInitSelection(s, "abc/def.sdif::#1", 12), 1);
  EXPECT_STREQ(s->filename, "abc/def.sdif");
  EXPECT_STREQ(s->basename, "def.sdif");
  SdifFreeSelection(s);
  s = SdifCreateSelection();
  SdifInitSelection(s, "ab", 100);  // never past the end of the text
  EXPECT_STREQ(s->filename, "ab");
  SdifFreeSelection(s);
}

TEST_F(Select, ParsesWellFormedSelections)
{
  struct Case {
    const char *text;
    // 1 means that something was selected, 2 that the text held no value; neither prints anything.
    int result;
    // A sign directly before a number belongs to it: "_+4" is row 4, and "@-1.5-2.5" runs from
    // -1.5 to 2.5. Signatures are cut to four characters, so 1FQ0X is stored as 1FQ0. A repeated
    // symbol, as in "#1#2+1", goes on filling the same list.
    const char *lists;
  } cases[] = {
      {"#1-3:1FQ0@0.5+0.1", 1, "1-3|1FQ0||||0.5+0.1"},
      {"1TRC,1HRM", 1, "|1TRC,1HRM||||"},
      {" # 1 , 2 - 4 / 1MAT . 3 _ 2 @ 1.5", 1, "1,2-4||1MAT|3|2|1.5"},
      {"#1#2+1/1MAT/2MAT", 1, "1,2+1||1MAT,2MAT|||"},
      {"::1TRC", 1, "|1TRC||||"},
      {"1FQ:1FQ0X", 1, "|1FQ,1FQ0||||"},
      {"@-1.5-2.5,7", 1, "|||||-1.5-2.5,7"},
      {"_+4.3", 1, "|||3|4|"},
      {"#1048575", 1, "1048575|||||"},
      {"#1048000+575", 1, "1048000+575|||||"},
      {"#1:", 1, "1|||||"},
      {"", 2, "|||||"},
      {" \t\r\n ", 2, "|||||"},
      {"#", 2, "|||||"},
      {":", 2, "|||||"},
      {nullptr, 2, "|||||"},
  };
  for (const Case &c : cases) {
    SdifReplaceSelection(nullptr, sel);
    EXPECT_EQ(Parse(c.text), c.result) << (c.text ? c.text : "(none)");
    EXPECT_EQ(ShowAll(sel), c.lists) << (c.text ? c.text : "(none)");
    EXPECT_EQ(err, "") << (c.text ? c.text : "(none)");
  }
}

TEST_F(Select, ParseFailuresPrintTheirReasonAndKeepEarlierElements)
{
  struct Case {
    const char *text;
    // The limit applies to the computed end of a delta too: 1048000 + 576 = 1048576 is one too
    // many, while 575 is accepted. In "1--2" the second minus is a sign, so the end is -2 and out
    // of range.
    const char *reason;  // end of the message
    // Elements finished before the fault stay. "#4,1-" keeps 4 but not 1, because the 1 was still
    // waiting for the end of its range, while "#1-2 3" keeps the complete range 1-2.
    const char *lists;   // what stays selected
  } cases[] = {
      {":1FQ0-1TRC", "Range only permitted with numerical values\n\n\n", "|||||"},
      {"#1-3-5", "Another range symbol '-' after complete range\n\n", "1-3|||||"},
      {"#1+2+3", "Another range symbol '+' after complete range\n\n", "1+2|||||"},
      {"#1 2", "No separator after value '2'\n\n\n", "1|||||"},
      {"#1-2 3", "No separator after value '3'\n\n\n", "1-2|||||"},
      {".Frequency", "Can't read value from 'Frequency'\n\n\n", "|||||"},
      {"#1,", "Can't read value from ''\n\n\n", "1|||||"},
      {"@x", "Can't read value from 'x'\n\n\n", "|||||"},
      {"#4,1-", "Malformed range expression\n\n\n", "4|||||"},
      {"@1+y", "Malformed range expression\n\n\n", "|||||"},
      {"#-1", "Value out of range (0 to 1048575) in '-1'\n\n\n", "|||||"},
      {"#2,1048576", "Value out of range (0 to 1048575) in '1048576'\n\n\n", "2|||||"},
      {"_99999999999999999999", "Value out of range (0 to 1048575) in '99999999999999999999'\n\n\n",
       "|||||"},
      {".1--2", "Value out of range (0 to 1048575) in '1--2'\n\n\n", "|||||"},
      {"#1048000+576", "Value out of range (0 to 1048575) in '1048000+576'\n\n\n", "|||||"},
      {"#1::2", "Selection start '::' after value\n\n\n", "1|||||"},
      {"1TRC::", "Selection start '::' after value\n\n\n", "|1TRC||||"},
  };
  for (const Case &c : cases) {
    SdifReplaceSelection(nullptr, sel);
    EXPECT_EQ(Parse(c.text), 0) << c.text;
    EXPECT_EQ(ShowAll(sel), c.lists) << c.text;
    EXPECT_EQ(err.rfind("ERROR: SDIF selection: can't parse ", 0), 0u) << c.text << ": " << err;
    // Guards the subtraction in the next line: with a shorter message it would wrap around and
    // substr would throw.
    ASSERT_GE(err.size(), strlen(c.reason)) << c.text;
    EXPECT_EQ(err.substr(err.size() - strlen(c.reason)), c.reason) << c.text;
  }
}

TEST_F(Select, ParseMessagesNameListTextAndWhatWasRead)
{
  struct Case {
    // The message splits the text where parsing stopped: "recently read" is what was consumed,
    // including blanks, and "from" is the rest. For "#1 2" these are '#1 ' and '2'; for "#1-3-5"
    // the split is before the second '-'.
    const char *text, *message;
  } cases[] = {
      {"#1 2",
       "ERROR: SDIF selection: can't parse stream from '2'\n(recently read: '#1 '):\n"
       "No separator after value '2'\n\n\n"},
      {".Frequency",
       "ERROR: SDIF selection: can't parse column from 'Frequency'\n(recently read: '.'):\n"
       "Can't read value from 'Frequency'\n\n\n"},
      {"#1-3-5",
       "ERROR: SDIF selection: can't parse stream from '-5'\n(recently read: '#1-3'):\n"
       "Another range symbol '-' after complete range\n\n"},
      {"/1MAT+2",
       "ERROR: SDIF selection: can't parse matrix from '+2'\n(recently read: '/1MAT'):\n"
       "Range only permitted with numerical values\n\n\n"},
      {"_1,2-",
       "ERROR: SDIF selection: can't parse row from ''\n(recently read: '_1,2-'):\n"
       "Malformed range expression\n\n\n"},
  };
  for (const Case &c : cases) {
    SdifReplaceSelection(nullptr, sel);
    Parse(c.text);
    EXPECT_EQ(err, c.message) << c.text;
  }
}

TEST_F(Select, ParsingAppendsAndReplacingStartsEmpty)
{
  EXPECT_EQ(Parse("#1/1MAT"), 1);
  // The second text adds to the first, and the stream mask is rebuilt over both: 1 and 3 give
  // "01010".
  EXPECT_EQ(Parse("#3_2"), 1);
  EXPECT_EQ(ShowAll(sel), "1,3||1MAT||2|");
  EXPECT_EQ(MaskBits(sel->streammask, 5), "01010");
  SdifReplaceSelection(":1TRC", sel);
  EXPECT_EQ(ShowAll(sel), "|1TRC||||");
  // Replacing must reset the masks with the lists. Had the old stream mask stayed, a selection
  // naming only a frame type would still refuse streams 0, 2 and 4.
  EXPECT_EQ(MaskBits(sel->streammask, 5), "11111");
  EXPECT_EQ(MaskBits(sel->rowmask, 5), "11111");
  SdifReplaceSelection(nullptr, sel);
  EXPECT_EQ(ShowAll(sel), "|||||");
}

TEST_F(Select, MasksMatchTheListTests)
{
  struct Case {
    const char *text;
    // A delta reaches both ways and is clipped at 0: "#2+5" is -3 to 7, hence 0 to 7. A range
    // written backwards, such as 3-1, is accepted as 1 to 3.
    const char *bits;  // answers for 0..11, stream list or row list
    // Overlaps count once: "#1-4,3-6,6" selects six indices, not nine. An empty list has a count
    // of 0 although it accepts every index, so the count alone can't tell "everything" from
    // "nothing".
    unsigned numSelected, maxIndex;
  } cases[] = {
      {"", "111111111111", 0, 0},
      {"#2+5", "111111110000", 8, 7},
      {"_3-1", "011100000000", 3, 3},
      {"#9+2", "000000011111", 5, 11},
      {"#1-4,3-6,6", "011111100000", 6, 6},
      {"#0", "100000000000", 1, 0},
      {"#10,3", "000100000010", 2, 10},
  };
  for (const Case &c : cases) {
    SdifReplaceSelection(nullptr, sel);
    Parse(c.text);
    bool rows = c.text[0] == '_';
    const SdifSelectIntMaskT &m = rows ? sel->rowmask : sel->streammask;
    SdifListT *l = rows ? sel->row : sel->stream;
    EXPECT_EQ(MaskBits(m, 12), c.bits) << c.text;
    EXPECT_EQ(m.NumSelected, c.numSelected) << c.text;
    EXPECT_EQ(m.MaxIndex, c.maxIndex) << c.text;
    for (int n = 0; n < 12; n++)
      EXPECT_EQ(SdifSelectTestInt(l, n), c.bits[n] - '0') << c.text << " n=" << n;
  }
}

TEST_F(Select, MaskOfCallerListIsBounded)
{
  // A caller-built list naming stream 0xFFFFFFFD and a huge delta.
  SdifListT *l = SdifCreateList(SdifKillSelectElement);
  // As a signed int this is -3, but it stands for a stream number far above what a mask may hold.
  SdifSelectAddInt(l, (int)0xFFFFFFFDu);
  SdifSelectAddIntRange(l, 3, eSelDelta, -1);
  SdifSelectIntMaskT m = {0, 0, nullptr, 1};
  ::testing::internal::CaptureStderr();
  SdifSelectGetIntMask(l, &m);
  std::string notice = ::testing::internal::GetCapturedStderr();
  // Dropping an index that doesn't fit is not silent: a notice goes to standard error. The rest of
  // the list still counts, and 3 with delta -1 gives 2 to 4.
  EXPECT_NE(notice.find("*Sdif* "), std::string::npos);
  EXPECT_LE(m.MaxIndex, SDIF_SELECT_MAX_INDEX);
  EXPECT_EQ(MaskBits(m, 6), "001110");
  EXPECT_EQ(SdifSelectTestIntMask(&m, 0xFFFFFFFDu), 0);
  EXPECT_EQ(SdifSelectTestInt(l, (int)0xFFFFFFFDu), 1);  // the list itself still names it

  SdifListT *big = SdifCreateList(SdifKillSelectElement);
  // Read as unsigned, -1 is the largest possible index. The mask stops at SDIF_SELECT_MAX_INDEX,
  // and since index 0 counts as well, the number selected is one more than that.
  SdifSelectAddIntRange(big, 0, eSelRange, -1);  // 0 to 0xFFFFFFFF
  ::testing::internal::CaptureStderr();
  SdifSelectGetIntMask(big, &m);
  ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(m.MaxIndex, SDIF_SELECT_MAX_INDEX);
  EXPECT_EQ(m.NumSelected, SDIF_SELECT_MAX_INDEX + 1);

  SdifInitIntMask(&m);
  EXPECT_EQ(m.Flags, nullptr);
  // With no flags at all, the answer for every index comes from Default, which is how an
  // unrestricted mask accepts 12345.
  EXPECT_EQ(m.Default, 1);
  EXPECT_EQ(SdifSelectTestIntMask(&m, 12345), 1);
  SdifKillList(l);
  SdifKillList(big);
}

TEST_F(Select, RealTestStartsWithTheElementThatMatchedLast)
{
  Parse("@1-2,5+0.5,8");
  struct Case {
    double t;
    int selected;
    // A hit moves the cursor to the matching element; a miss leaves it alone. After 1.5 matched
    // element 0, the miss at 3.0 still shows 0. Bounds are inclusive, so 4.5 (5 - 0.5) and 2.0
    // both match.
    int cursorAt;  // index of the element the cursor rests on, -1 none
  } cases[] = {
      {5.2, 1, 1}, {4.5, 1, 1}, {1.5, 1, 0}, {3.0, 0, 0}, {2.0, 1, 0},
      {8.0, 1, 2}, {8.1, 0, 2}, {0.99, 0, 2},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(SdifSelectTestReal(sel->time, c.t), c.selected) << c.t;
    int at = -1, i = 0;
    for (SdifListNodeT *n = sel->time->Head; n; n = n->Next, i++)
      if (n == sel->time->Curr)
        at = i;
    EXPECT_EQ(at, c.cursorAt) << c.t;
  }
}

TEST_F(Select, FrameAndMatrixTests)
{
  Parse("#1,3:1TRC,1HRM/1MAT@0-10");
  struct Case {
    const char *sig;
    uint32_t id;
    double time;
    // Signature, stream and time must all pass: id 2 fails by stream, 1FQ0 by signature and 10.5
    // by time, while 10.0 is on the inclusive bound. Id 0xFFFFFFFF passes although the list names
    // only 1 and 3; 1048576 gets no such exception.
    int selected;
  } cases[] = {
      {"1TRC", 1, 0.0, 1},  {"1HRM", 3, 10.0, 1}, {"1TRC", 2, 5.0, 0},
      {"1FQ0", 1, 5.0, 0},  {"1TRC", 1, 10.5, 0}, {"1TRC", 0xFFFFFFFFu, 5.0, 1},
      {"1TRC", 1048576, 5.0, 0},
  };
  for (const Case &c : cases) {
    SdifFrameHeaderT h = {Sig(c.sig), 16, 0, c.id, c.time};
    EXPECT_EQ(SdifFrameIsSelected(&h, sel), c.selected) << c.sig << " " << c.id << " " << c.time;
  }
  SdifMatrixHeaderT m1 = {Sig("1MAT"), eDataFloat4, 1, 1};
  SdifMatrixHeaderT m2 = {Sig("2MAT"), eDataFloat4, 1, 1};
  EXPECT_EQ(SdifMatrixIsSelected(&m1, sel), 1);
  EXPECT_EQ(SdifMatrixIsSelected(&m2, sel), 0);

  // The empty selection passes everything, stream 0xFFFFFFFF included.
  SdifReplaceSelection(nullptr, sel);
  SdifFrameHeaderT any = {Sig("XXXX"), 16, 0, 0xFFFFFFFEu, -3.0};
  EXPECT_EQ(SdifFrameIsSelected(&any, sel), 1);
  EXPECT_EQ(SdifMatrixIsSelected(&m2, sel), 1);
}

TEST_F(Select, FileTestsAndCountsUseTheCurrentHeaders)
{
  SdifFileT file;
  // No file is opened. The tested functions get a zeroed structure with just the selection and the
  // two current headers set, all owned by this test, so there is nothing to close.
  memset(&file, 0, sizeof file);
  SdifFrameHeaderT fh = {Sig("1TRC"), 16, 1, 2, 0.5};
  SdifMatrixHeaderT mh = {Sig("1MAT"), eDataFloat8, 5, 3};
  file.Selection = sel;
  file.CurrFramH = &fh;
  file.CurrMtrxH = &mh;

  struct Case {
    const char *text;
    // Counts are limited to the matrix of 5 rows and 3 columns: "_4+9" reaches from -5 to 13 but
    // gives 5 rows, and ".5-9" gives 0 columns. For "#1:1TRC" the frame is refused, yet the matrix
    // test passes because it looks only at the matrix list.
    int frame, matrix, streams, rows, cols;
    const char *rowBits, *colBits;  // rows / columns 1..5
  } cases[] = {
      {"", 1, 1, 0, 5, 3, "11111", "11111"},
      {"#2/1MAT_2-3,7.1,3", 1, 1, 1, 2, 2, "01100", "10100"},
      {"#1:1TRC", 0, 1, 1, 5, 3, "11111", "11111"},
      {"/2MAT_0", 1, 0, 0, 0, 3, "00000", "11111"},
      {"_4+9", 1, 1, 0, 5, 3, "11111", "11111"},
      {".5-9", 1, 1, 0, 5, 0, "11111", "00001"},
  };
  for (const Case &c : cases) {
    SdifReplaceSelection(nullptr, sel);
    Parse(c.text);
    EXPECT_EQ(SdifFCurrFrameIsSelected(&file), c.frame) << c.text;
    EXPECT_EQ(SdifFCurrMatrixIsSelected(&file), c.matrix) << c.text;
    EXPECT_EQ(SdifFNumStreamsSelected(&file), c.streams) << c.text;
    EXPECT_EQ(SdifFNumRowsSelected(&file), c.rows) << c.text;
    EXPECT_EQ(SdifFNumColumnsSelected(&file), c.cols) << c.text;
    std::string rb, cb;
    // Rows and columns are numbered from 1, which is why "_0" selects none. Columns 4 and 5 are
    // asked for as well, although the matrix has three: the test looks at the selection, not at
    // the size.
    for (int i = 1; i <= 5; i++) {
      rb.push_back(SdifFRowIsSelected(&file, i) ? '1' : '0');
      cb.push_back(SdifFColumnIsSelected(&file, i) ? '1' : '0');
    }
    EXPECT_EQ(rb, c.rowBits) << c.text;
    EXPECT_EQ(cb, c.colBits) << c.text;
  }
}

TEST_F(Select, PrintsSummaryAsStoredOrNormalised)
{
  // Starts again from a selection without a name, since the next call sets both the name and the
  // lists. The new one goes into sel so that TearDown frees it.
  SdifFreeSelection(sel);
  sel = SdifCreateSelection();
  SdifGetFilenameAndSelection("dir/f.sdif::#1-3,5:1FQ0,1TRC_2@0.5+0.1", sel);
  struct Case {
    // With 1, each number is printed as low and high bound: 5 becomes "5 - 5" and 0.5 + 0.1
    // becomes "0.4 - 0.6". Signatures look the same either way.
    int options;
    const char *text;
  } cases[] = {
      {0,
       "selection: file dir/f.sdif  basename f.sdif\n"
       "   stream: 1 - 3, 5\n"
       "   frame : 1FQ0, 1TRC\n"
       "   matrix: any\n"
       "   column: any\n"
       "   row   : 2\n"
       "   time  : 0.5 + 0.1\n"},
      {1,
       "selection: file dir/f.sdif  basename f.sdif\n"
       "   stream: 1 - 3, 5 - 5\n"
       "   frame : 1FQ0, 1TRC\n"
       "   matrix: any\n"
       "   column: any\n"
       "   row   : 2 - 2\n"
       "   time  : 0.4 - 0.6\n"},
  };
  for (const Case &c : cases) {
    char *buf = nullptr;
    size_t len = 0;
    FILE *out = open_memstream(&buf, &len);
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(SdifPrintSelection(out, sel, c.options), 0);
    // buf and len are only dependable after the stream is flushed or closed, so this comes before
    // the comparison. The buffer then belongs to the caller, hence the free.
    fclose(out);
    EXPECT_EQ(std::string(buf, len), c.text) << c.options;
    free(buf);
  }
}

TEST_F(Select, ListBuildersAndReaders)
{
  SdifListT *a = SdifCreateList(SdifKillSelectElement);
  SdifListT *b = SdifCreateList(SdifKillSelectElement);
  // On an empty list the First readers give back the caller's default, while the Next reader for
  // signatures gives 0.
  EXPECT_EQ(SdifSelectGetFirstInt(a, -7), -7);
  EXPECT_EQ(SdifSelectGetFirstSignature(a, 42u), 42u);
  EXPECT_EQ(SdifSelectGetNextSignature(a), 0u);

  // Strings are owned copies, also in appended lists.
  char text[] = "alpha";
  SdifSelectAddString(a, text);
  SdifSelectAddStringRange(a, "beta", eSelRange, "gamma");
  text[0] = 'X';
  SdifSelectAppendList(b, a);
  // The source text has been changed and the first list is gone before b is read, so "alpha" can
  // only come from copies that b owns.
  SdifKillList(a);
  EXPECT_EQ(SdifListGetNbData(b), 2);
  EXPECT_STREQ(SdifSelectGetFirstString(b, "none"), "alpha");
  // The readers return only the first value of a range, so "gamma" is never seen and the next call
  // is already at the end.
  EXPECT_STREQ(SdifSelectGetNextString(b), "beta");
  EXPECT_EQ(SdifSelectGetNextString(b), nullptr);
  EXPECT_EQ(SdifSelectTestString(b, "beta"), 1);
  EXPECT_EQ(SdifSelectTestString(b, "Xlpha"), 0);
  SdifKillList(b);

  SdifListT *s = SdifCreateList(SdifKillSelectElement);
  SdifSelectAddSignature(s, Sig("1TRC"));
  SdifSelectAddSignature(s, Sig("1HRM"));
  // Source and target are the same list, so the copying has to stop at the old end; following the
  // nodes it adds would never finish.
  SdifSelectAppendList(s, s);  // doubles the list once
  std::vector<std::string> seen;
  // GetFirst sets the cursor and GetNext moves it on. The signature 0 marks the end, so it could
  // not be told from a stored 0.
  for (SdifSignature g = SdifSelectGetFirstSignature(s, 0); g; g = SdifSelectGetNextSignature(s))
    seen.push_back(SigText(g));
  EXPECT_EQ(seen, (std::vector<std::string>{"1TRC", "1HRM", "1TRC", "1HRM"}));
  SdifKillList(s);
}

TEST_F(Select, NextRangeCopiesOrNormalises)
{
  SdifListT *l = SdifCreateList(SdifKillSelectElement);
  SdifSelectAddInt(l, 4);
  SdifSelectAddIntRange(l, 9, eSelRange, 2);
  SdifSelectAddIntRange(l, 3, eSelDelta, -5);
  struct Case {
    int v, kind, r;   // as stored
    // Normalising turns every element into a range from low to high: 4 gives 4 to 4, 9-2 gives 2
    // to 9, and 3 with delta -5 gives -2 to 8. The sign of a delta has no effect, and nothing is
    // clipped at 0 here, unlike in the masks.
    int lo, hi;       // normalised
  } cases[] = {{4, 0, 0, 4, 4}, {9, eSelRange, 2, 2, 9}, {3, eSelDelta, -5, -2, 8}};
  SdifSelectElementT e;
  SdifListInitLoop(l);
  for (const Case &c : cases) {
    ASSERT_EQ(SdifSelectGetNextIntRange(l, &e, 0), 1);
    EXPECT_EQ(e.Value.Int, c.v);
    EXPECT_EQ(e.RangeKind, c.kind);
    EXPECT_EQ(e.RangeValue.Int, c.r);
  }
  EXPECT_EQ(SdifSelectGetNextIntRange(l, &e, 0), 0);
  // The first pass has run to the end of the list, so the cursor must be set back or the second
  // pass would get 0 at once.
  SdifListInitLoop(l);
  for (const Case &c : cases) {
    ASSERT_EQ(SdifSelectGetNextIntRange(l, &e, 1), 1);
    EXPECT_EQ(e.RangeKind, eSelRange);
    EXPECT_EQ(e.Value.Int, c.lo);
    EXPECT_EQ(e.RangeValue.Int, c.hi);
  }
  SdifKillList(l);

  SdifListT *t = SdifCreateList(SdifKillSelectElement);
  SdifSelectAddRealRange(t, 2.0, eSelDelta, -0.5);
  SdifSelectAddRealRange(t, 3.0, eSelRange, 1.0);
  SdifListInitLoop(t);
  ASSERT_EQ(SdifSelectGetNextRealRange(t, &e, 1), 1);
  // The delta -0.5 around 2.0 gives 1.5 to 2.5, the same rule as for integers.
  EXPECT_DOUBLE_EQ(e.Value.Real, 1.5);
  EXPECT_DOUBLE_EQ(e.RangeValue.Real, 2.5);
  ASSERT_EQ(SdifSelectGetNextRealRange(t, &e, 1), 1);
  EXPECT_DOUBLE_EQ(e.Value.Real, 1.0);
  EXPECT_DOUBLE_EQ(e.RangeValue.Real, 3.0);
  EXPECT_EQ(SdifSelectGetNextRealRange(t, &e, 1), 0);
  SdifKillList(t);
}

TEST_F(Select, SignatureListParser)
{
  struct Case {
    const char *text;
    // Here an empty text is a failure with a message, whereas SdifParseSelection returns 2 for it
    // and prints nothing. As there, signatures read before the fault stay in the list, so "1TRC,"
    // leaves 1TRC.
    int result;
    const char *sigs;
  } cases[] = {
      {"1TRC,1HRM", 1, "1TRC,1HRM"}, {" 1FQ0 , 1TRC", 1, "1FQ0,1TRC"},
      {"1TRC-1HRM", 0, ""},           {"1TRC#2", 0, "1TRC"},
      {"", 0, ""},                    {"1TRC,", 0, "1TRC"},
  };
  for (const Case &c : cases) {
    SdifListT *l = SdifCreateList(SdifKillSelectElement);
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(SdifParseSignatureList(l, c.text), c.result) << c.text;
    std::string e = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(e.empty(), c.result == 1) << c.text;
    if (!e.empty()) {
      EXPECT_NE(e.find("can't parse signature-list from"), std::string::npos) << e;
    }
    EXPECT_EQ(Show(l, kSig), c.sigs) << c.text;  // " 1FQ0 " counts as 1FQ0
    SdifKillList(l);
  }
}

TEST_F(Select, FreeingWithoutFilenameReports)
{
  SdifSelectionT *s = SdifCreateSelection();
  // Creates the lists but sets no name, so the only thing SdifFreeSelection can miss is the
  // filename. It reports that and still returns 1.
  SdifInitSelectionLists(s);
  EXPECT_EQ(SdifFreeSelection(s), 1);
  ASSERT_EQ(gReports.size(), 1u);
  EXPECT_NE(gReports[0].text.find("Selection->filename"), std::string::npos) << gReports[0].text;
}

TEST_F(Select, PartsAreReachedAndClearedByTheirToken)
{
  Parse("#1,4:1FQ0/1MAT.2_3@0.5");
  struct Case {
    SdifSelectTokenE part;
    SdifListT *list;
    // Only the parts with integer indices have a mask; signatures and times are tested through
    // their lists.
    SdifSelectIntMaskT *mask;
  } cases[] = {{eSelStream, sel->stream, &sel->streammask}, {eSelFrame, sel->frame, nullptr},
               {eSelMatrix, sel->matrix, nullptr},         {eSelColumn, sel->column, &sel->colmask},
               {eSelRow, sel->row, &sel->rowmask},         {eSelTime, sel->time, nullptr}};
  for (const Case &c : cases) {
    EXPECT_EQ(SdifSelectionList(sel, c.part), c.list) << c.part;
    EXPECT_EQ(SdifSelectionMask(sel, c.part), c.mask) << c.part;
  }
  // These tokens are separators inside a list or the opening symbol, not parts, so both lookups
  // answer with null.
  for (SdifSelectTokenE other : {eSelOpen, eSelList, eSelRange, eSelDelta, eSelNone}) {
    EXPECT_EQ(SdifSelectionList(sel, other), nullptr) << other;
    EXPECT_EQ(SdifSelectionMask(sel, other), nullptr) << other;
  }
  EXPECT_EQ(SdifSelectionList(nullptr, eSelStream), nullptr);
  EXPECT_EQ(SdifSelectionMask(nullptr, eSelStream), nullptr);

  // Clearing one part leaves the others; a cleared mask selects everything.
  SdifSelectionClearPart(sel, eSelStream);
  SdifSelectionClearPart(sel, eSelFrame);
  SdifSelectionClearPart(sel, eSelOpen);  // no part: nothing happens
  SdifSelectionClearPart(nullptr, eSelRow);
  // Only the stream and frame parts are empty. The row mask checked below still accepts just row
  // 3, so clearing one mask must not touch another.
  EXPECT_EQ(ShowAll(sel), "||1MAT|2|3|0.5");
  EXPECT_EQ(MaskBits(sel->streammask, 6), "111111");
  EXPECT_EQ(MaskBits(sel->rowmask, 6), "000100");
  SdifSelectionClearPart(sel, eSelRow);
  EXPECT_EQ(MaskBits(sel->rowmask, 6), "111111");
  EXPECT_EQ(ShowAll(sel), "||1MAT|2||0.5");
}

TEST_F(Select, StreamsSetFromIdsRebuildTheMask)
{
  struct Case {
    std::vector<uint32_t> ids;
    // When set, all ids above the largest listed one are selected too: {2, 5} then accepts 2, 5,
    // 6, 7 and so on, but not 3 or 4. The list still shows only "2,5".
    int openEnd;
    const char *list;
    const char *bits;  // answers for 0..7
  } cases[] = {
      {{2, 5}, 0, "2,5", "00100100"},
      {{2, 5}, 1, "2,5", "00100111"},
      {{0}, 0, "0", "10000000"},
      {{}, 0, "", "00000000"},
      {{}, 1, "", "00000000"},  // no stream at all, whatever the open end
  };
  for (const Case &c : cases) {
    // A stream is selected beforehand so that the call is seen to replace the list, not to add to
    // it.
    Parse("#7");
    EXPECT_EQ(SdifSelectionSetStreams(sel, c.ids.data(), c.ids.size(), c.openEnd), 1) << c.list;
    // For no ids the list is empty, as in an unrestricted selection, but the mask refuses every
    // stream. In this state the list alone doesn't tell what is selected.
    EXPECT_EQ(Show(sel->stream, kInt), c.list);
    EXPECT_EQ(MaskBits(sel->streammask, 8), c.bits) << c.list;
    EXPECT_EQ(SdifSelectTestIntMask(&sel->streammask, 1000), c.openEnd && !c.ids.empty());
    SdifReplaceSelection(nullptr, sel);
  }

  // An id no mask can hold is refused and nothing changes.
  Parse("#7");
  // The 3 is valid and comes first, so the ids have to be checked before the old list is dropped;
  // otherwise 7 would be lost.
  const uint32_t refused[] = {3, SDIF_SELECT_MAX_INDEX + 1};
  EXPECT_EQ(SdifSelectionSetStreams(sel, refused, 2, 0), 0);
  EXPECT_EQ(Show(sel->stream, kInt), "7");
  EXPECT_EQ(MaskBits(sel->streammask, 8), "00000001");
  const uint32_t largest[] = {SDIF_SELECT_MAX_INDEX};
  EXPECT_EQ(SdifSelectionSetStreams(sel, largest, 1, 0), 1);
  EXPECT_EQ(SdifSelectTestIntMask(&sel->streammask, SDIF_SELECT_MAX_INDEX), 1);
  EXPECT_EQ(SdifSelectionSetStreams(nullptr, largest, 1, 0), 0);
  EXPECT_EQ(SdifSelectionSetStreams(sel, nullptr, 1, 0), 0);
}

TEST_F(Select, VisitsGiveSignaturesInOrderAndMaskFlagsAscending)
{
  Parse(":1FQ0,1ABC,1FQ0/1MAT#9,2-3");
  SdifListT *frames = SdifSelectionList(sel, eSelFrame);
  // The cursor stays where a reader left it.
  EXPECT_EQ(SdifSelectGetFirstSignature(frames, 0), Sig("1FQ0"));
  std::vector<SdifSignature> seen;
  // The visitor takes a plain function and a void pointer, so the lambda captures nothing and gets
  // the vector through its second argument.
  auto collect = [](SdifSignature s, void *u) {
    static_cast<std::vector<SdifSignature> *>(u)->push_back(s);
  };
  EXPECT_EQ(SdifSelectVisitSignatures(frames, collect, &seen), 3u);
  std::string text;
  for (SdifSignature s : seen)
    text += SigText(s) + " ";
  EXPECT_EQ(text, "1FQ0 1ABC 1FQ0 ");
  // The visit must leave the cursor on the first element: the next signature after it is 1ABC, not
  // the end of the list. The duplicate 1FQ0 was visited twice.
  EXPECT_EQ(SdifSelectGetNextSignature(frames), Sig("1ABC"));
  EXPECT_EQ(SdifSelectVisitSignatures(nullptr, collect, &seen), 0u);

  std::vector<uint32_t> ids;
  auto add = [](uint32_t i, void *u) { static_cast<std::vector<uint32_t> *>(u)->push_back(i); };
  EXPECT_EQ(SdifSelectVisitIntMask(SdifSelectionMask(sel, eSelStream), add, &ids), 0);
  // The order comes from the mask, not from the text, which named 9 before 2-3.
  EXPECT_EQ(ids, (std::vector<uint32_t>{2, 3, 9}));
  // Unrestricted and missing masks flag nothing one by one and select the rest.
  ids.clear();
  // The return value tells whether indices that were not visited are selected. An unrestricted
  // mask visits none and returns 1, so a caller looking only at ids would take it for an empty
  // selection.
  EXPECT_EQ(SdifSelectVisitIntMask(SdifSelectionMask(sel, eSelRow), add, &ids), 1);
  EXPECT_EQ(SdifSelectVisitIntMask(nullptr, add, &ids), 1);
  EXPECT_TRUE(ids.empty());
  // A mask of no stream at all selects no other either.
  SdifSelectionSetStreams(sel, nullptr, 0, 0);
  EXPECT_EQ(SdifSelectVisitIntMask(SdifSelectionMask(sel, eSelStream), add, &ids), 0);
  EXPECT_TRUE(ids.empty());
}

// Any text over the selection alphabet parses without fault, ends with a
// result of 0, 1 or 2, and leaves masks that agree with the lists.
TEST_F(Select, ArbitraryTextsParseSafelyAndMasksAgree)
{
  const char alphabet[] = ":#/._@,-+ 0123456789aT\t";
  // The fixed seed repeats the same sequence on each run, so a failing text can be reproduced.
  std::mt19937 gen(12345);
  // sizeof counts the terminating zero, so the last usable index is sizeof - 2; one more would put
  // a zero byte into the text and end it early.
  std::uniform_int_distribution<int> len(0, 24), pick(0, (int)sizeof alphabet - 2);
  for (int round = 0; round < 3000; round++) {
    std::string text;
    for (int i = len(gen); i > 0; i--)
      text.push_back(alphabet[pick(gen)]);
    SdifReplaceSelection(nullptr, sel);
    int r = Parse(text.c_str());
    ASSERT_TRUE(r == 0 || r == 1 || r == 2) << text;
    // Output and result have to agree both ways: a failure prints a message, and success or an
    // empty selection prints nothing.
    ASSERT_EQ(r == 0, !err.empty()) << text;
    struct {
      SdifListT *list;
      SdifSelectIntMaskT *mask;
    } pairs[] = {{sel->stream, &sel->streammask},
                 {sel->row, &sel->rowmask},
                 {sel->column, &sel->colmask}};
    for (auto &p : pairs) {
      ASSERT_LE(p.mask->MaxIndex, SDIF_SELECT_MAX_INDEX);
      // The comparison also holds after a failed parse, since the elements kept from before the
      // fault must be in the mask too.
      for (unsigned n = 0; n < 40; n++)
        ASSERT_EQ(SdifSelectTestIntMask(p.mask, n), SdifSelectTestInt(p.list, (int)n))
            << text << " n=" << n;
    }
  }
}

}  // namespace
