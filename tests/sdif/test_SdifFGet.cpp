// Token readers (stream and string twins) and type-definition readers.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <string>
#include <vector>

#include "sdif_test_support.h"

namespace {

// Built-in predefined types.
const auto *const kEnv = ::testing::AddGlobalTestEnvironment(new LibraryEnv(nullptr));

// Delimiters for the word readers; a blank ends a word as well but is not listed, since the
// readers treat it apart.
const char *const kReserved = ",;{}:";

// ---------------------------------------------------------------------------
// Token readers. Every case runs on a stream and on a string unless marked.

enum Op { kSignature, kStringUntil, kWordUntil, kWeakUntil, kSkip, kGetString };
// Limits a case to one form where the two differ or just one exists: kGetString has no string
// twin, and a signature cut by the end of input gives 4 on a stream but its last letter on a
// string.
enum Twins { kBoth, kStreamOnly, kStringOnly };

// One input with what a reader must return, store, consume and report. CheckStream and CheckString
// run the same case, so both forms are held to the same behaviour.
struct TokenCase {
  const char *name;
  Twins twins;
  Op op;
  std::string input;
  const char *ends;
  // The delimiter or last character read, or a code: 0 for a NUL, 4 at the end of input, -1 when a
  // blank is followed by something that is no delimiter, 32 (eErrTokenLength) when the token does
  // not fit. A skip stopped by a control character returns that character, such as 1.
  int result;
  std::string token;      // for kSignature: the signature text
  size_t consumed;        // characters taken from the input
  int tag;                // expected report, or -1 for none
};

// In "Freq Amp," the reader takes the blank, then A, finds that A is no delimiter and returns -1
// with six characters gone, so A is lost to the next call. kWordUntil does not skip leading
// blanks, which makes " a," an empty token with the same result. The lengths 1023 and 1024 sit on
// both sides of the limit: 1023 letters fit and the brace is character 1024, while a 1024th letter
// is consumed but not stored. The explicit length 5 keeps the bytes after the NUL in the input.
const TokenCase kTokenCases[] = {
    {"sig 4 chars stops before brace", kBoth, kSignature, "  1FQ0{", nullptr, '0', "1FQ0", 6, -1},
    {"sig short ended by brace", kBoth, kSignature, "1FQ{x", nullptr, '{', "1FQ", 4, -1},
    {"sig ended by blank", kBoth, kSignature, "\t1FQ 0", nullptr, ' ', "1FQ", 5, -1},
    {"sig empty before brace", kBoth, kSignature, "  }", nullptr, '}', "", 3, -1},
    {"sig blanks only", kBoth, kSignature, "  \n", nullptr, 4, "", 3, -1},
    {"sig cut by end of stream", kStreamOnly, kSignature, " 1F", nullptr, 4, "", 3, -1},
    {"sig cut by end of string", kStringOnly, kSignature, " 1F", nullptr, 'F', "1F", 3, -1},

    {"word ended by comma", kBoth, kStringUntil, "  Freq , Amp}", kReserved, ',', "Freq", 8, -1},
    {"word ended by brace", kBoth, kStringUntil, "Amp}", kReserved, '}', "Amp", 4, -1},
    {"blank then non-end consumed", kBoth, kStringUntil, "Freq Amp,", kReserved, -1, "Freq", 6, -1},
    {"empty token", kBoth, kStringUntil, " {", kReserved, '{', "", 2, -1},
    {"word at end of input", kBoth, kStringUntil, " Freq", kReserved, 4, "Freq", 5, -1},
    {"NUL ends the input", kBoth, kWordUntil, std::string("ab\0cd", 5), kReserved, 0, "ab", 3, -1},
    {"word keeps leading blank rule", kBoth, kWordUntil, " a,", kReserved, -1, "", 2, -1},
    {"word fills buffer exactly", kBoth, kStringUntil, std::string(1023, 'n') + "}", kReserved,
     '}', std::string(1023, 'n'), 1024, -1},
    {"word too long", kBoth, kStringUntil, std::string(1024, 'n') + "}", kReserved, 32,
     std::string(1023, 'n'), 1024, eErrTokenLength},

    {"weak keeps blanks", kBoth, kWeakUntil, " a b ;c", ";", ';', " a b ", 6, -1},
    {"weak at end", kBoth, kWeakUntil, "abc", ";", 4, "abc", 3, -1},
    {"weak too long", kBoth, kWeakUntil, std::string(1030, ' ') + ";", ";", 32,
     std::string(1023, ' '), 1024, eErrTokenLength},

    {"skip to delimiter", kBoth, kSkip, "ab c }x", "}", '}', "", 6, -1},
    {"skip last character", kBoth, kSkip, "ab}", "}", '}', "", 3, -1},
    {"skip stops at control", kBoth, kSkip, "ab\x01}", "}", 1, "", 3, -1},
    {"skip to end", kBoth, kSkip, "abc", "}", 4, "", 3, -1},

    {"string word", kStreamOnly, kGetString, "  name;", nullptr, ';', "name", 7, -1},
    {"string blank before end", kStreamOnly, kGetString, "name  ;", nullptr, ';', "name", 7, -1},
    {"string cut word", kStreamOnly, kGetString, "na me;", nullptr, -1, "na", 4, eErrWordCut},
    {"string at end", kStreamOnly, kGetString, "name", nullptr, 4, "name", 4, -1},
    {"string too long", kStreamOnly, kGetString, std::string(1024, 'w') + ";", nullptr, 32,
     std::string(1023, 'w'), 1024, eErrTokenLength},
};

// Checks the position twice, by the reader's own count and by ftell, so a reader that pushes a
// character back without correcting its count is caught.
void CheckStream(const TokenCase &c)
{
  FILE *f = Stream(c.input);
  char buf[SDIF_TOKEN_SIZE];
  memset(buf, 'Z', sizeof(buf));
  size_t count = 0;
  SdifSignature sig = 0xdeadbeef;
  int r = 0;
  switch (c.op) {
  case kSignature: r = SdiffGetSignature(f, &sig, &count); break;
  case kStringUntil: r = SdiffGetStringUntil(f, buf, sizeof(buf), &count, c.ends); break;
  case kWordUntil: r = SdiffGetWordUntil(f, buf, sizeof(buf), &count, c.ends); break;
  case kWeakUntil: r = SdiffGetStringWeakUntil(f, buf, sizeof(buf), &count, c.ends); break;
  case kSkip: r = SdifSkipASCIIUntil(f, &count, c.ends); break;
  case kGetString: r = SdiffGetString(f, buf, sizeof(buf), &count); break;
  }
  EXPECT_EQ(r, c.result);
  if (c.op == kSignature) {
    EXPECT_EQ(sig, Sig(c.token.c_str()));
  } else if (c.op != kSkip) {
    EXPECT_EQ(std::string(buf), c.token);
  }
  // A NUL byte is consumed but not counted.
  size_t nul = c.result == 0 ? 1 : 0;
  EXPECT_EQ(count + nul, c.consumed);
  EXPECT_EQ((size_t)ftell(f), c.consumed);
  fclose(f);
}

// The string forms other than the skip return no count, so consumption is read from NbCharRead,
// which includes a NUL; that is why the correction made in CheckStream is absent here.
void CheckString(const TokenCase &c)
{
  SdifStringT *s = SdifStringNew();
  // Build the string byte-wise so that an inner NUL stays in the text.
  for (char ch : c.input) {
    char one[2] = {ch, 0};
    if (ch)
      SdifStringAppend(s, one);
    else {
      // SdifStringAppend takes a C string and would append nothing for a NUL, so a blank is added
      // first and then overwritten at the last written position.
      SdifStringAppend(s, " ");
      s->str[s->SizeW - 1] = '\0';
    }
  }
  char buf[SDIF_TOKEN_SIZE];
  memset(buf, 'Z', sizeof(buf));
  size_t count = 0;
  SdifSignature sig = 0xdeadbeef;
  int r = 0;
  switch (c.op) {
  case kSignature: r = SdiffGetSignaturefromSdifString(s, &sig); break;
  case kStringUntil: r = SdiffGetStringUntilfromSdifString(s, buf, sizeof(buf), c.ends); break;
  case kWordUntil: r = SdiffGetWordUntilfromSdifString(s, buf, sizeof(buf), c.ends); break;
  case kWeakUntil: r = SdiffGetStringWeakUntilfromSdifString(s, buf, sizeof(buf), c.ends); break;
  case kSkip: r = SdifSkipASCIIUntilfromSdifString(s, &count, c.ends); break;
  case kGetString: ADD_FAILURE() << "stream only"; break;
  }
  EXPECT_EQ(r, c.result);
  if (c.op == kSignature) {
    EXPECT_EQ(sig, Sig(c.token.c_str()));
  } else if (c.op != kSkip) {
    EXPECT_EQ(std::string(buf), c.token);
  } else {
    EXPECT_EQ(count, c.consumed);
  }
  EXPECT_EQ((size_t)s->NbCharRead, c.consumed);
  SdifStringFree(s);
}

TEST(SdifTokenReaders, Table)
{
  for (const TokenCase &c : kTokenCases) {
    for (int twin = 0; twin < 2; twin++) {
      bool onStream = twin == 0;
      if ((onStream && c.twins == kStringOnly) || (!onStream && c.twins == kStreamOnly))
        continue;
      SCOPED_TRACE(std::string(c.name) + (onStream ? " [stream]" : " [string]"));
      // Cleared for every run, so that reports of an earlier case or twin cannot satisfy or spoil
      // this one.
      gReports.clear();
      if (onStream)
        CheckStream(c);
      else
        CheckString(c);
      if (c.tag < 0)
        EXPECT_TRUE(gReports.empty()) << Tags();
      else
        EXPECT_EQ(CountTag(c.tag), 1) << Tags();
    }
  }
}

TEST(SdifTokenReaders, SuccessiveTokensOnOneInput)
{
  const std::string input = "  Freq , Amp}";
  char buf[SDIF_TOKEN_SIZE];
  FILE *f = Stream(input);
  // The count is added to, not reset, by each call: 8 characters up to the comma and 5 more make
  // the 13 of the input.
  size_t count = 0;
  EXPECT_EQ(SdiffGetStringUntil(f, buf, sizeof(buf), &count, kReserved), ',');
  EXPECT_STREQ(buf, "Freq");
  EXPECT_EQ(SdiffGetStringUntil(f, buf, sizeof(buf), &count, kReserved), '}');
  EXPECT_STREQ(buf, "Amp");
  EXPECT_EQ(count, input.size());
  fclose(f);

  SdifStringT *s = String(input);
  EXPECT_EQ(SdiffGetStringUntilfromSdifString(s, buf, sizeof(buf), kReserved), ',');
  EXPECT_EQ(SdiffGetStringUntilfromSdifString(s, buf, sizeof(buf), kReserved), '}');
  EXPECT_STREQ(buf, "Amp");
  EXPECT_EQ(SdifStringIsEOS(s), 1);
  EXPECT_EQ(SdiffGetStringUntilfromSdifString(s, buf, sizeof(buf), kReserved), 4);
  EXPECT_STREQ(buf, "");
  SdifStringFree(s);
}

// Small buffers: the token never passes ncMax - 1 characters.
TEST(SdifTokenReaders, SmallBufferNeverOverruns)
{
  char buf[5] = {'Z', 'Z', 'Z', 'Z', 'Z'};
  char guard = 'G';
  gReports.clear();
  FILE *f = Stream("abcdefgh;");
  size_t count = 0;
  EXPECT_EQ(SdiffGetWordUntil(f, buf, 4, &count, ";"), eErrTokenLength);
  EXPECT_STREQ(buf, "abc");
  EXPECT_EQ(buf[4], 'Z');
  EXPECT_EQ(guard, 'G');
  fclose(f);
  SdifStringT *s = String("abcdefgh;");
  // A size of 1 has room for the terminator alone, so the first character already counts as too
  // long.
  EXPECT_EQ(SdiffGetStringWeakUntilfromSdifString(s, buf, 1, ";"), eErrTokenLength);
  EXPECT_STREQ(buf, "");
  SdifStringFree(s);
  EXPECT_EQ(CountTag(eErrTokenLength), 2);
}

TEST(SdifTokenReaders, ReadSpaceTwins)
{
  gReports.clear();
  FILE *f = Stream(" \t\n\v\f\rx");
  EXPECT_EQ(SdiffReadSpace(f), 6);
  EXPECT_EQ(fgetc(f), 'x');  // pushed back
  EXPECT_TRUE(gReports.empty());
  // The two forms differ at the end of input: the stream form reports eErrEof, while the string
  // form just returns its count.
  EXPECT_EQ(SdiffReadSpace(f), 0);  // end of stream is reported
  EXPECT_TRUE(Reported(eErrEof, "SdiffReadSpace"));
  fclose(f);

  gReports.clear();
  SdifStringT *s = String("  x ");
  EXPECT_EQ(SdiffReadSpacefromSdifString(s), 2);
  EXPECT_EQ(SdifStringGetC(s), 'x');
  EXPECT_EQ(SdiffReadSpacefromSdifString(s), 1);  // end of string: no report
  EXPECT_TRUE(gReports.empty());
  SdifStringFree(s);
}

// ---------------------------------------------------------------------------
// Type definitions

class TypeTextTest : public ::testing::Test {
 protected:
  void SetUp() override
  {
    gReports.clear();
    file = SdifFOpen("types", eModePredefinedTypes);
    ASSERT_NE(file, nullptr);
  }
  // Tests attach streams by hand, so they are closed and cleared here, and SdifFClose then finds
  // none left to handle.
  void TearDown() override
  {
    if (file->TextStream) {
      fclose(file->TextStream);
      file->TextStream = nullptr;
    }
    if (file->Stream) {
      fclose(file->Stream);
      file->Stream = nullptr;
    }
    SdifFClose(file);
  }
  // Requires the text to be read to its end, so tests whose text stops the reader early call
  // SdifFGetAllTypefromSdifString themselves. The result counts the characters skipped for refused
  // definitions, not the length of the text.
  size_t Read(const std::string &text)
  {
    SdifStringT *s = String(text);
    size_t n = SdifFGetAllTypefromSdifString(file, s);
    EXPECT_EQ(SdifStringIsEOS(s), 1) << "reading stopped early in: " << text;
    SdifStringFree(s);
    return n;
  }
  SdifMatrixTypeT *M(const char *sig) { return SdifGetMatrixType(file->MatrixTypesTable, Sig(sig)); }
  SdifFrameTypeT *F(const char *sig) { return SdifGetFrameType(file->FrameTypesTable, Sig(sig)); }
  SdifFileT *file = nullptr;
};

using Names = std::vector<std::string>;

TEST_F(TypeTextTest, MatrixTypeDefinedOnceThenRefused)
{
  Read("1MTD 1ABC {a, b, c}");
  SdifMatrixTypeT *t = M("1ABC");
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(Columns(t), (Names{"a", "b", "c"}));
  EXPECT_EQ(SdifMatrixTypeGetNthColumnDef(t, 3)->Num, 3);
  // For a matrix type, ModifMode is 0 once the closing brace has been read; it stays 1 for a
  // definition that is left open.
  EXPECT_EQ(t->ModifMode, 0);
  EXPECT_EQ(t->Pre, nullptr);
  EXPECT_TRUE(gReports.empty()) << Tags();

  // A second definition is refused and skipped to its brace.
  size_t skipped = Read("1MTD 1ABC {d, e}\n1MTD 1ABD {x}");
  EXPECT_EQ(CountTag(eErrCompletedYet), 1) << Tags();
  // Counted from just after the signature through the brace, 7 characters; the definition of 1ABD
  // that follows is read, not skipped, and adds nothing.
  EXPECT_EQ(skipped, std::string(" {d, e}").size());
  EXPECT_EQ(Columns(t), (Names{"a", "b", "c"}));
  EXPECT_EQ(Columns(M("1ABD")), (Names{"x"}));  // reading went on
}

TEST_F(TypeTextTest, ExtendingAPredefinedType)
{
  Read("1MTD 1FQ0 {Extra}");
  SdifMatrixTypeT *t = M("1FQ0");
  ASSERT_NE(t, nullptr);
  ASSERT_NE(t->Pre, nullptr);
  // Predefined columns come first and the user's follow, so Extra is number 5 after the four of
  // 1FQ0. UserColumnDefs holds just the addition, and Pre points at the predefined definition,
  // which must not grow.
  EXPECT_EQ(Columns(t), (Names{"Frequency", "Confidence", "Score", "RealAmplitude", "Extra"}));
  EXPECT_EQ(SdifMatrixTypeGetNthColumnDef(t, 5)->Num, 5);
  EXPECT_EQ(SdifListGetNbData(t->UserColumnDefs), 1);
  EXPECT_EQ(t->ModifMode, 0);
  // The predefined type itself is untouched.
  EXPECT_EQ(SdifMatrixTypeGetNbColumns(t->Pre), 4);
}

TEST_F(TypeTextTest, PredefinedColumnNameIsRefusedButTypeCloses)
{
  Read("1MTD 1FQ0 {Frequency}");
  SdifMatrixTypeT *t = M("1FQ0");
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(CountTag(eErrExistsYet), 1) << Tags();
  EXPECT_EQ(SdifMatrixTypeGetNbColumns(t), 4);
  EXPECT_EQ(t->ModifMode, 0);
}

TEST_F(TypeTextTest, MatrixTypeShapes)
{
  struct Case {
    const char *text;
    const char *sig;
    Names columns;
    int modifMode;  // -1: type absent
    int tag;        // expected report or -1
  };
  // A bad name ends the reading without closing the type: in {a, b; the a was ended by a comma and
  // is kept, while b meets a semicolon and is dropped. A duplicate or empty name does not stop it;
  // {a,,b} even yields a column with an empty name. A three-letter signature is refused before any
  // type is made, so the lookup must give null.
  const Case cases[] = {
      {"1MTD 1AAA {}", "1AAA", {}, 0, -1},
      {"  1MTD\t1AAB\n{ a ,b,c }\n", "1AAB", {"a", "b", "c"}, 0, -1},
      {"1MTD 1AAC{a,,b}", "1AAC", {"a", "", "b"}, 0, -1},        // empty name between commas
      {"1MTD 1AAD {a, b;", "1AAD", {"a"}, 1, eErrSyntax},        // no closing brace: stays open
      {"1MTD 1AAE x {a}", "1AAE", {}, 1, eErrSyntax},            // text before "{"
      {"1MTD 1AA {a}", "1AA", {}, -1, eErrBadlyFormattedString}, // short signature
      {"1MTD 1AAF {a b}", "1AAF", {}, 1, eErrSyntax},            // name cut by a blank
      {"1MTD 1AAG {a, a}", "1AAG", {"a"}, 0, eErrExistsYet},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.text);
    gReports.clear();
    // Read is not used, because it demands that the whole text be consumed and a malformed
    // definition may stop earlier.
    SdifStringT *s = String(c.text);
    SdifFGetAllTypefromSdifString(file, s);
    SdifStringFree(s);
    SdifMatrixTypeT *t = M(c.sig);
    if (c.modifMode < 0) {
      EXPECT_EQ(t, nullptr);
    } else {
      ASSERT_NE(t, nullptr);
      EXPECT_EQ(Columns(t), c.columns);
      EXPECT_EQ(t->ModifMode, c.modifMode);
    }
    if (c.tag < 0)
      EXPECT_TRUE(gReports.empty()) << Tags();
    else
      EXPECT_GE(CountTag(c.tag), 1) << Tags();
  }
}

TEST_F(TypeTextTest, FrameTypeComponents)
{
  Read("1MTD 1ABC {a}\n"
       "1FTD 1XYZ {\n  1ABC Role;\n  1FQ0 Pitch;\n}\n");
  SdifFrameTypeT *t = F("1XYZ");
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(Components(t), (Names{"1ABC Role", "1FQ0 Pitch"}));
  EXPECT_EQ(t->ModifMode, 0);
  EXPECT_NE(M("1FQ0"), nullptr);  // taken from the predefined types into the file
  EXPECT_TRUE(gReports.empty()) << Tags();
}

TEST_F(TypeTextTest, FrameTypeErrors)
{
  struct Case {
    const char *text;
    Names components;
    int tag;
  };
  // Components read before the error are kept. In {1FQ0 A; 1FQ0} the second one has no name, so A
  // remains and the type is closed. A comma in place of the semicolon is reported, yet both
  // components are stored. The texts go through Read, so each must also be consumed to its end.
  const Case cases[] = {
      {"1FTD 1XA0 {1ABC Role;}", {}, eErrUnDefined},                  // unknown matrix type
      {"1FTD 1XA1 {1FQ Role;}", {}, eErrBadlyFormattedString},        // short signature
      {"1FTD 1XA2 {1FQ0 A; 1FQ0}", {"1FQ0 A"}, eErrSyntax},           // incomplete component
      {"1FTD 1XA3 {1FQ0 A}", {}, eErrSyntax},                         // name ended by brace
      {"1FTD 1XA4 {1FQ0 A, 1PIC B;}", {"1FQ0 A", "1PIC B"}, eErrSyntax},  // kept after report
      {"1FTD 1XA5 {1FQ0 A; 1PIC A;}", {"1FQ0 A"}, eErrExistsYet},     // duplicate name
      {"1FTD 1XA6 {1FQ0 A;", {"1FQ0 A"}, eErrBadlyFormattedString},   // end of input
      {"1FTD 1XA7 x {1FQ0 A;}", {}, eErrSyntax},                      // text before "{"
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.text);
    gReports.clear();
    Read(c.text);
    // Every text starts with "1FTD ", so the four characters from offset 5 are the signature.
    SdifFrameTypeT *t = F(std::string(c.text + 5, 4).c_str());
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(Components(t), c.components);
    // A definition without its "{" is left open; any other is closed.
    EXPECT_EQ(t->ModifMode, std::string(c.text).find(" x ") != std::string::npos ? 1 : 0);
    EXPECT_GE(CountTag(c.tag), 1) << Tags();
  }
}

TEST_F(TypeTextTest, ClosedFrameTypeIsSkipped)
{
  Read("1FTD 1XYZ {1FQ0 A;}");
  gReports.clear();
  size_t skipped = Read("1FTD 1XYZ {1PIC B;} 1MTD 1ABC {a}");
  EXPECT_EQ(CountTag(eErrCompletedYet), 1) << Tags();
  EXPECT_EQ(skipped, std::string(" {1PIC B;}").size());
  EXPECT_EQ(Components(F("1XYZ")), (Names{"1FQ0 A"}));
  EXPECT_NE(M("1ABC"), nullptr);
}

TEST_F(TypeTextTest, UnknownKeywordIsReportedAndReadingGoesOn)
{
  // Four characters are taken as a keyword and refused, and the reader goes on with the next four,
  // so the valid definition after 1XTD is still read.
  Read("1XTD 1MTD 1ABD {b}");
  EXPECT_TRUE(Reported(eErrSyntax, "Waiting for signature '1MTD' or '1FTD', read '1XTD'"))
      << Tags();
  EXPECT_EQ(Columns(M("1ABD")), (Names{"b"}));

  // Nothing is skipped: the brace of the unknown definition ends the text.
  gReports.clear();
  SdifStringT *s = String("1XTD 1ABC {a} 1MTD 1ABE {b}");
  SdifFGetAllTypefromSdifString(file, s);
  SdifStringFree(s);
  EXPECT_EQ(CountTag(eErrSyntax), 3) << Tags();  // 1XTD, 1ABC, "{"; "a}" stops
  EXPECT_EQ(M("1ABE"), nullptr);
}

TEST_F(TypeTextTest, ClosingBraceEndsTheText)
{
  SdifStringT *s = String("1MTD 1ABC {a} } 1MTD 1ABD {b}");
  SdifFGetAllTypefromSdifString(file, s);
  EXPECT_NE(M("1ABC"), nullptr);
  EXPECT_EQ(M("1ABD"), nullptr);
  EXPECT_EQ(SdifStringIsEOS(s), 0);
  SdifStringFree(s);
}

// ---- Stream forms ----

TEST_F(TypeTextTest, ChunkFormFromTextStream)
{
  const std::string text =
      "{\n  1MTD\t1ABC\t{a, b}\n  1FTD\t1XYZ\n\t{\n\t  1ABC\tRole;\n\t}\n}rest";
  file->TextStream = Stream(text);
  // The letter picks the stream: 't' reads TextStream, 's' reads Stream. The count runs from the
  // opening brace through the closing one, hence the 4 letters of rest taken off.
  size_t n = SdifFGetAllType(file, 't');
  EXPECT_EQ(n, text.size() - 4);
  EXPECT_EQ(fgetc(file->TextStream), 'r');
  EXPECT_EQ(Columns(M("1ABC")), (Names{"a", "b"}));
  EXPECT_EQ(Components(F("1XYZ")), (Names{"1ABC Role"}));
  // Set once a chunk has been read through its closing brace, and left at 0 when the chunk breaks
  // off.
  EXPECT_EQ(file->TypeDefPass, 1);
  EXPECT_TRUE(gReports.empty()) << Tags();

  // A second chunk is reported but still read.
  fclose(file->TextStream);
  file->TextStream = Stream("{ 1MTD 1ABD {c} }");
  SdifFScanAllType(file);
  EXPECT_EQ(CountTag(eErrOnlyOneChunk), 1) << Tags();
  EXPECT_NE(M("1ABD"), nullptr);
}

TEST_F(TypeTextTest, ChunkFormRecoversFromErrors)
{
  file->TextStream = Stream(
      "{ 1XXX 1ABC {a} 1MTD 1ABC {a} 1MTD 1ABC {b} 1MTD 1ABD {c} }");
  // The chunk form skips the whole definition after an unknown keyword, unlike the string form:
  // 1XXX 1ABC {a} creates nothing, the next 1ABC {a} defines the type, {b} is refused and 1ABD is
  // read. A single eErrCompletedYet shows that the first was indeed passed over.
  SdifFGetAllType(file, 't');
  EXPECT_TRUE(Reported(eErrSyntax, "Wait '1MTD' or '1FTD' : '1XXX'")) << Tags();
  EXPECT_EQ(CountTag(eErrCompletedYet), 1) << Tags();
  EXPECT_EQ(Columns(M("1ABC")), (Names{"a"}));
  EXPECT_EQ(Columns(M("1ABD")), (Names{"c"}));
  EXPECT_EQ(file->TypeDefPass, 1);
}

TEST_F(TypeTextTest, ChunkFormErrorsAtItsEdges)
{
  // Text before the opening brace: nothing is read.
  file->TextStream = Stream("x { 1MTD 1ABC {a} }");
  SdifFGetAllType(file, 't');
  EXPECT_TRUE(Reported(eErrSyntax, "Begin of Types declarations")) << Tags();
  EXPECT_EQ(M("1ABC"), nullptr);
  EXPECT_EQ(file->TypeDefPass, 0);

  // A token glued to the closing brace is reported; the pass stays unset.
  fclose(file->TextStream);
  gReports.clear();
  file->TextStream = Stream("{ 1MTD 1ABC {a} ab}");
  SdifFGetAllType(file, 't');
  EXPECT_EQ(CountTag(eErrSyntax), 1) << Tags();
  EXPECT_NE(M("1ABC"), nullptr);
  EXPECT_EQ(file->TypeDefPass, 0);
}

TEST_F(TypeTextTest, OlderChunkFormOnBinaryStreamWarns)
{
  std::string notices;
  {
    StdErrCapture err;
    file->Stream = Stream("{ 1MTD 1ABC {a} }");
    SdifFGetAllType(file, 's');
    notices = err.Text();
  }
  // Only the first line is compared. Without a newline, npos + 1 wraps to 0 and the empty text
  // fails the check.
  EXPECT_EQ(notices.substr(0, notices.find('\n') + 1),
            "*Sdif* Warning, this file uses an intermediate format for the user defined types.  "
            "Portablity with programs not using the Orvane SDIF library is not guaranteed.\n");
  EXPECT_NE(M("1ABC"), nullptr);
}

TEST_F(TypeTextTest, OneDefinitionReadersOnStreams)
{
  // These readers start after the keyword, so the text has no 1MTD or 1FTD. Each stops right
  // behind its brace and returns the characters taken, leading blank included, which lets the
  // second reader continue where the first ended.
  file->Stream = Stream(" 1ABC {a, b} 1XYZ { 1ABC R; }");
  EXPECT_EQ(SdifFReadOneMatrixType(file), std::string(" 1ABC {a, b}").size());
  EXPECT_EQ(SdifFReadOneFrameType(file), std::string(" 1XYZ { 1ABC R; }").size());
  EXPECT_EQ(Components(F("1XYZ")), (Names{"1ABC R"}));

  file->TextStream = Stream("1ABD {c}  1XYW {1ABD S;}");
  SdifFScanMatrixType(file);
  SdifFScanFrameType(file);
  EXPECT_EQ(Components(F("1XYW")), (Names{"1ABD S"}));
  EXPECT_TRUE(gReports.empty()) << Tags();
}

TEST_F(TypeTextTest, LongNamesAreCutAndReported)
{
  const std::string longName(1500, 'q');
  Read("1MTD 1ABC {" + longName + "}");
  EXPECT_GE(CountTag(eErrTokenLength), 1);
  SdifMatrixTypeT *t = M("1ABC");
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->ModifMode, 1);  // the cut token is no "}" : the type stays open

  // Inside a frame type a cut name does not keep the definition open: the type still ends up
  // closed, unlike the matrix type above.
  file->TextStream = Stream("{ 1FTD 1XYZ { 1FQ0 " + longName + "; } }");
  gReports.clear();
  SdifFGetAllType(file, 't');
  EXPECT_GE(CountTag(eErrTokenLength), 1);
  SdifFrameTypeT *f = F("1XYZ");
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->ModifMode, 0);
}

}  // namespace
