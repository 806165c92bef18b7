// ASCII header chunks of binary files: text frames, the chunk layout, the
// chunk order, reading them back, the older intermediate forms and the size
// diagnostics.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "sdif_test_support.h"

namespace {

// Registered during static initialization, so the library and its predefined types, such as 1FQ0,
// are ready before the first test runs. The test framework owns and deletes the environment.
const auto *const gEnv = ::testing::AddGlobalTestEnvironment(new LibraryEnv(""));

std::string TmpPath(const std::string &name)
{
  // The names are fixed, so each caller needs its own name, or two tests would overwrite each
  // other's file.
  return std::string(TEST_BINARY_DIR) + "/asciichunks_" + name + ".sdif";
}

// Reads four bytes, most significant first; at + 3 must be inside b. The casts come before the
// shifts so that a top byte of 0x80 or more does not shift into the sign bit of an int.
uint32_t BE32(const Bytes &b, size_t at)
{
  return (uint32_t)b[at] << 24 | (uint32_t)b[at + 1] << 16 | (uint32_t)b[at + 2] << 8 | b[at + 3];
}

void Put32(Bytes &b, uint32_t v)
{
  for (int s = 24; s >= 0; s -= 8)
    b.push_back((uint8_t)(v >> s));
}

// Copies exactly four characters without the NUL, so s must have at least four.
void PutSig(Bytes &b, const char *s) { b.insert(b.end(), s, s + 4); }

void PutText(Bytes &b, const std::string &s) { b.insert(b.end(), s.begin(), s.end()); }

// Time field of the header chunks, kept as raw bytes so that comparing it needs no floating-point
// conversion.
const Bytes kChunkTime = {0xFF, 0xEF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};

// Frame header of a chunk in the older form: no matrix, its text follows.
Bytes OlderChunk(const char *sig, uint32_t streamID, const std::string &text)
{
  Bytes b;
  PutSig(b, sig);
  // The size leaves out the signature and itself: 8 bytes of time, 4 of stream ID, 4 of matrix
  // count, then the text. A 21-character text gives 37.
  Put32(b, 16 + (uint32_t)text.size());
  b.insert(b.end(), kChunkTime.begin(), kChunkTime.end());
  Put32(b, streamID);
  // The matrix count of zero is what marks the older form; the current one has 1 here and a matrix
  // header before the text.
  Put32(b, 0);
  PutText(b, text);
  return b;
}

// A data frame of one 1 x 1 float matrix.
Bytes DataFrame()
{
  Bytes b;
  PutSig(b, "1FQ0");
  // 40 = 16 for the rest of the frame header, 16 for the matrix header, 4 for the value and 4 for
  // padding to a multiple of 8.
  Put32(b, 40);
  for (int i = 0; i < 8; i++)
    b.push_back(0);
  Put32(b, 0);
  Put32(b, 1);
  PutSig(b, "1FQ0");
  Put32(b, 0x0004);
  Put32(b, 1);
  Put32(b, 1);
  Put32(b, 0x3F800000);  // 1.0f
  Put32(b, 0);
  return b;
}

SdifFileT *OpenForWriting(const std::string &path)
{
  // Reports of earlier tests are dropped here, so a later check for no reports covers this file
  // alone. OpenForReading does not clear them, and callers that need a clean list do it
  // themselves.
  gReports.clear();
  SdifFileT *f = SdifFOpen(path.c_str(), eModeWrite);
  EXPECT_NE(f, nullptr);
  EXPECT_EQ(SdifFWriteGeneralHeader(f), 16u);
  return f;
}

SdifFileT *OpenForReading(const std::string &path)
{
  SdifFileT *f = SdifFOpen(path.c_str(), eModeRead);
  EXPECT_NE(f, nullptr);
  // The general header must be consumed first, since the chunk reader starts at the byte after it.
  EXPECT_EQ(SdifFReadGeneralHeader(f), 16u);
  return f;
}

std::string Pairs(SdifFileT *f)
{
  SdifStringT *s = SdifStringNew();
  SdifFNameValueLCurrNVTtoSdifString(f, s);
  // The text is copied out before the library string that holds it is freed. It covers the current
  // table only, so a test with several tables must select one first.
  std::string text = s->str;
  SdifStringFree(s);
  return text;
}


TEST(ASCIIChunkLayout, NameValueChunkOfATenCharacterText)
{
  const std::string path = TmpPath("nvt48");
  SdifFileT *f = OpenForWriting(path);
  SdifNameValuesLNewTable(f->NameValues, 7);
  SdifNameValuesLPutCurrNVT(f->NameValues, "abc", "12345");  // "abc\t12345\n"
  // The result counts the whole frame: the 48 of the size field plus the 8 bytes of signature and
  // size.
  EXPECT_EQ(SdifFWriteAllASCIIChunks(f), 56u);
  SdifFClose(f);

  Bytes expected = kGeneralHeader;
  PutSig(expected, "1NVT");
  Put32(expected, 48);  // 16 + 16 + 11 rows + 5 padding
  expected.insert(expected.end(), kChunkTime.begin(), kChunkTime.end());
  Put32(expected, 7);  // the table's stream ID
  Put32(expected, 1);
  // The matrix header repeats the frame's signature. The text is one column with a row for each
  // character, and the NUL counts as a row: 10 + 1 = 11.
  PutSig(expected, "1NVT");
  Put32(expected, 0x0301);
  Put32(expected, 11);
  Put32(expected, 1);
  PutText(expected, "abc\t12345\n");
  expected.insert(expected.end(), 6, 0);  // NUL and 5 bytes of padding
  EXPECT_EQ(ReadAll(path), expected);
  EXPECT_TRUE(gReports.empty());
}

TEST(ASCIIChunkLayout, NothingToWriteWritesNothing)
{
  const std::string path = TmpPath("empty");
  SdifFileT *f = OpenForWriting(path);
  SdifNameValuesLNewTable(f->NameValues, 1);  // a table without pairs
  // Plain use of a predefined type is no user type.
  ASSERT_NE(SdifTestMatrixType(f, SdifStringToSignature("1FQ0")), nullptr);
  EXPECT_EQ(SdifFWriteAllASCIIChunks(f), 0u);
  SdifFClose(f);
  // Neither the empty table nor the predefined type leaves a frame behind, not even an empty one.
  EXPECT_EQ(ReadAll(path), kGeneralHeader);
}

struct Chunk {
  std::string sig;
  uint32_t streamID;
  std::string text;
};

// Walks the chunks after the general header, checking the framing of every
// text frame; returns the text frames and the signature that follows them.
std::vector<Chunk> WalkChunks(const Bytes &b, std::string *next)
{
  std::vector<Chunk> out;
  size_t at = 16;
  // The condition covers only the signature and size; the reads below need each chunk to be
  // present in full.
  while (at + 8 <= b.size()) {
    std::string sig(b.begin() + at, b.begin() + at + 4);
    if (sig != "1NVT" && sig != "1TYP" && sig != "1IDS") {
      *next = sig;
      return out;
    }
    // Offsets from the chunk's start: size 4, time 8, stream ID 16, matrix count 20, matrix header
    // 24 to 39, text from 40.
    uint32_t size = BE32(b, at + 4);
    EXPECT_EQ(Bytes(b.begin() + at + 8, b.begin() + at + 16), kChunkTime) << sig;
    uint32_t streamID = BE32(b, at + 16);
    EXPECT_EQ(BE32(b, at + 20), 1u) << sig;
    EXPECT_EQ(std::string(b.begin() + at + 24, b.begin() + at + 28), sig);
    EXPECT_EQ(BE32(b, at + 28), 0x0301u) << sig;
    uint32_t rows = BE32(b, at + 32);
    EXPECT_EQ(BE32(b, at + 36), 1u) << sig;
    // The outer remainder turns a padding of 8 into 0: 11 rows need 5 bytes, 16 rows need none.
    uint32_t pad = (8 - rows % 8) % 8;
    EXPECT_EQ(size, 16 + 16 + rows + pad) << sig;
    std::string text(b.begin() + at + 40, b.begin() + at + 40 + rows);
    EXPECT_EQ(text.find('\0'), rows - 1) << sig;  // the text and one NUL
    for (uint32_t i = 0; i < pad; i++)
      EXPECT_EQ(b[at + 40 + rows + i], 0) << sig;
    text.pop_back();
    out.push_back({sig, streamID, text});
    // The size field does not count the 8 bytes before the time, so a chunk of size 48 is stepped
    // over by 56.
    at += 8 + size;
  }
  *next = "";
  return out;
}

TEST(ASCIIChunks, WholeHeaderRoundTrip)
{
  const std::string path = TmpPath("roundtrip");
  SdifFileT *w = OpenForWriting(path);
  SdifNameValuesLNewTable(w->NameValues, 1);
  SdifNameValuesLPutCurrNVT(w->NameValues, "a", "1");
  SdifNameValuesLPutCurrNVT(w->NameValues, "b", "2");
  SdifNameValuesLNewTable(w->NameValues, 2);
  SdifNameValuesLPutCurrNVT(w->NameValues, "c", "three 3");
  // The definitions go in as text and land in the file's own type tables, from which the 1TYP
  // chunk is written.
  DefineTypes(w,
           "1MTD XAB1 {x, y}\n"
           "1MTD 1FQ0 {Extra}\n"  // extends the predefined type
           "1FTD XFR1 {XAB1 mine; 1FQ0 fund;}\n");
  // The IDs are added out of order on purpose: the 1IDS text checked below lists them as 2, 5, 7.
  for (uint32_t n : {7u, 2u, 5u})
    SdifStreamIDTablePutSID(w->StreamIDsTable, n, ("src" + std::to_string(n)).c_str(),
                            "tree/way");
  size_t written = SdifFWriteAllASCIIChunks(w);
  const float values[2] = {1.5f, 2.5f};
  // A data frame after the chunks gives the reader something to stop at and shows that it stops in
  // the right place.
  SdifFWriteFrameAndOneMatrix(w, SdifStringToSignature("XFR1"), 3, 0.5,
                              SdifStringToSignature("XAB1"), eDataFloat4, 1, 2, values);
  SdifFClose(w);
  // The message after << is evaluated only when the check fails, so gReports[0] is not touched
  // while the list is empty.
  EXPECT_TRUE(gReports.empty()) << gReports[0].text;

  // The bytes, independently of the reader.
  const Bytes bytes = ReadAll(path);
  std::string next;
  std::vector<Chunk> chunks = WalkChunks(bytes, &next);
  ASSERT_EQ(chunks.size(), 4u);
  EXPECT_EQ(next, "XFR1");
  const char *sigs[] = {"1NVT", "1NVT", "1TYP", "1IDS"};
  // Name-value chunks carry the numbers given to their tables; the type and stream ID chunks have
  // fixed IDs of their own.
  const uint32_t ids[] = {1, 2, 0xFFFFFFFE, 0xFFFFFFFC};
  size_t chunkBytes = 0;
  for (int i = 0; i < 4; i++) {
    EXPECT_EQ(chunks[i].sig, sigs[i]);
    EXPECT_EQ(chunks[i].streamID, ids[i]) << sigs[i];
    // 40 bytes of headers, the text with its NUL, then padding. The first table's 8 characters
    // make 9 rows and 7 bytes of padding, 56 in all.
    chunkBytes += 40 + chunks[i].text.size() + 1 + (8 - (chunks[i].text.size() + 1) % 8) % 8;
  }
  EXPECT_EQ(written, chunkBytes);
  EXPECT_EQ(chunks[0].text, "a\t1\nb\t2\n");
  EXPECT_EQ(chunks[1].text, "c\tthree 3\n");
  EXPECT_NE(chunks[2].text.find("XAB1"), std::string::npos);
  EXPECT_EQ(chunks[3].text, " 2 src2:tree/way;\n 5 src5:tree/way;\n 7 src7:tree/way;\n");

  // Read back.
  StdErrCapture cap;
  SdifFileT *r = OpenForReading(path);
  // The reader's count leaves out the 4-byte signature of each of the four chunks, while the
  // writer's count includes it.
  EXPECT_EQ(SdifFReadAllASCIIChunks(r), chunkBytes - 4 * 4);
  // The reader has to consume a signature to learn that no chunk follows. It leaves it in
  // CurrSignature, where the frame header reader picks it up.
  EXPECT_EQ(r->CurrSignature, SdifStringToSignature("XFR1"));
  EXPECT_EQ(cap.Text(), "");  // no size diagnostics, no older-form warnings
  EXPECT_TRUE(gReports.empty()) << gReports[0].text;

  ASSERT_EQ(SdifFNameValueNum(r), 2);
  // Selecting a table also decides what Pairs returns. The argument is not matched against
  // StreamID: table 1 is found although its StreamID reads back as 0xFFFFFFFD and not as the 1 it
  // was written with.
  SdifNameValueTableT *t1 = SdifNameValuesLSetCurrNVT(r->NameValues, 1);
  EXPECT_EQ(t1->StreamID, 0xFFFFFFFDu);
  EXPECT_EQ(Pairs(r), "a\t1\nb\t2\n");
  SdifNameValuesLSetCurrNVT(r->NameValues, 2);
  EXPECT_EQ(Pairs(r), "c\tthree 3\n");

  SdifMatrixTypeT *xab = SdifGetMatrixType(r->MatrixTypesTable, SdifStringToSignature("XAB1"));
  ASSERT_NE(xab, nullptr);
  EXPECT_EQ(SdifMatrixTypeGetNbColumns(xab), 2);
  EXPECT_STREQ(SdifMatrixTypeGetColumnName(xab, 2), "y");
  SdifMatrixTypeT *fq0 = SdifGetMatrixType(r->MatrixTypesTable, SdifStringToSignature("1FQ0"));
  ASSERT_NE(fq0, nullptr);
  // The user's column is appended to the four predefined ones, which keep their positions; columns
  // count from 1.
  EXPECT_EQ(SdifMatrixTypeGetNbColumns(fq0), 5);
  EXPECT_STREQ(SdifMatrixTypeGetColumnName(fq0, 1), "Frequency");
  EXPECT_STREQ(SdifMatrixTypeGetColumnName(fq0, 5), "Extra");
  SdifFrameTypeT *xfr = SdifGetFrameType(r->FrameTypesTable, SdifStringToSignature("XFR1"));
  ASSERT_NE(xfr, nullptr);
  EXPECT_EQ(SdifFrameTypeGetNbComponents(xfr), 2u);
  EXPECT_STREQ(SdifFrameTypeGetComponentName(SdifFrameTypeGetNthComponent(xfr, 2)), "fund");

  EXPECT_EQ(SdifStreamIDTableGetNbData(r->StreamIDsTable), 3u);
  SdifStreamIDT *s5 = SdifStreamIDTableGetSID(r->StreamIDsTable, 5);
  ASSERT_NE(s5, nullptr);
  EXPECT_STREQ(SdifStreamIDEntryGetSource(s5), "src5");
  EXPECT_STREQ(SdifStreamIDEntryGetTreeWay(s5), "tree/way");

  // Reading goes on with the data frame.
  EXPECT_EQ(SdifFReadFrameHeader(r), 20u);
  EXPECT_EQ(SdifFCurrNbMatrix(r), 1u);
  EXPECT_EQ(SdifFCurrID(r), 3u);
  SdifFClose(r);
}

TEST(ASCIIChunks, ReadingWithoutChunks)
{
  // No chunk: the first frame's signature is left; a file ending after its
  // header leaves none.
  struct Case {
    const char *name;
    // Bytes placed after the general header; sig is the signature expected to be left in
    // CurrSignature.
    Bytes body;
    SdifSignature sig;
  };
  const Case cases[] = {{"dataonly", DataFrame(), SdifStringToSignature("1FQ0")},
                        {"headeronly", {}, 0}};
  for (const Case &c : cases) {
    const std::string path = TmpPath(c.name);
    Bytes b = kGeneralHeader;
    b.insert(b.end(), c.body.begin(), c.body.end());
    WriteAll(path, b);
    gReports.clear();
    SdifFileT *r = OpenForReading(path);
    EXPECT_EQ(SdifFReadAllASCIIChunks(r), 0u) << c.name;
    EXPECT_EQ(r->CurrSignature, c.sig) << c.name;
    EXPECT_TRUE(gReports.empty()) << c.name;
    SdifFClose(r);
  }
}

TEST(ASCIIChunks, OlderIntermediateForms)
{
  // The older text has braces around it, a semicolon after each value and stray blanks. The parsed
  // pairs below have none of these, but keep the blanks inside names and values.
  const std::string nvtText = "{\na\tb;\nlong name\tvalue with blanks;  \n}\n";
  const std::string idsText = "{\n  4 src:tree way;\n}";
  const std::string typText = "{\n  1MTD XOLD {p, q}\n}";
  Bytes b = kGeneralHeader;
  // The type chunk comes last here, unlike in files the library writes, and is still read. The
  // data frame ends the chunks.
  for (const Bytes &part : {OlderChunk("1NVT", 0, nvtText), OlderChunk("1IDS", 0, idsText),
                            OlderChunk("1TYP", 0, typText), DataFrame()})
    b.insert(b.end(), part.begin(), part.end());
  const std::string path = TmpPath("older");
  WriteAll(path, b);

  gReports.clear();
  // The notices go to the library's error stream and not to the report functions, so the capture
  // must exist before reading starts.
  StdErrCapture cap;
  SdifFileT *r = OpenForReading(path);
  SdifFReadAllASCIIChunks(r);
  EXPECT_EQ(r->CurrSignature, SdifStringToSignature("1FQ0"));
  const std::string notices = cap.Text();
  EXPECT_NE(notices.find("*Sdif* Warning, this file uses an intermediate format for the "
                         "Name-Value Table.  Portablity with programs not using the Orvane SDIF "
                         "library is not guaranteed.  Tip: Use 'trelmix file newfile' to "
                         "convert to compliant format.\n"),
            std::string::npos);
  EXPECT_NE(notices.find("*Sdif* Warning, this file uses an intermediate format for the stream "
                         "ID table.  Portablity with programs not using the Orvane SDIF library "
                         "is not guaranteed.\n"),
            std::string::npos);
  // An older chunk has no matrix header to count, and its size must still agree with what was
  // read.
  EXPECT_EQ(notices.find("erreur size 1NVT"), std::string::npos) << notices;
  EXPECT_EQ(notices.find("erreur size 1IDS"), std::string::npos) << notices;

  ASSERT_EQ(SdifFNameValueNum(r), 1);
  EXPECT_EQ(Pairs(r), "a\tb\nlong name\tvalue with blanks\n");
  SdifStreamIDT *s4 = SdifStreamIDTableGetSID(r->StreamIDsTable, 4);
  ASSERT_NE(s4, nullptr);
  EXPECT_STREQ(SdifStreamIDEntryGetTreeWay(s4), "tree way");
  SdifMatrixTypeT *old = SdifGetMatrixType(r->MatrixTypesTable, SdifStringToSignature("XOLD"));
  ASSERT_NE(old, nullptr);
  EXPECT_EQ(SdifMatrixTypeGetNbColumns(old), 2);
  SdifFClose(r);
}

// Writes one name-value chunk and a data frame, then changes one byte.
std::string DamagedFile(const char *name, size_t offset, uint8_t value)
{
  const std::string path = TmpPath(name);
  SdifFileT *w = OpenForWriting(path);
  SdifNameValuesLNewTable(w->NameValues, 7);
  SdifNameValuesLPutCurrNVT(w->NameValues, "abc", "12345");
  SdifFWriteAllASCIIChunks(w);
  // Closing flushes the buffered chunk, so it has to come before the file is read back.
  SdifFClose(w);
  Bytes b = ReadAll(path);
  // The offset counts from the start of the file, where the chunk occupies bytes 16 to 71. The
  // data frame appended afterwards stays intact, to show whether the reader finds it.
  b[offset] = value;
  Bytes data = DataFrame();
  b.insert(b.end(), data.begin(), data.end());
  WriteAll(path, b);
  return path;
}

TEST(ASCIIChunks, SizeMismatchIsDiagnosedAndReadingGoesOn)
{
  const std::string path = DamagedFile("badsize", 16 + 7, 56);  // size field 48 -> 56
  gReports.clear();
  StdErrCapture cap;
  SdifFileT *r = OpenForReading(path);
  // The matrix header decides how much is read, not the damaged size: the 56 real bytes less the
  // signature give 52. That leaves the reader exactly at the data frame.
  EXPECT_EQ(SdifFReadAllASCIIChunks(r), 52u);
  EXPECT_EQ(cap.Text(), "*Sdif* erreur size 1NVT: lu: 48  Attendu: 56\n\n");
  EXPECT_EQ(Pairs(r), "abc\t12345\n");
  EXPECT_EQ(r->CurrSignature, SdifStringToSignature("1FQ0"));
  SdifFClose(r);
}

TEST(ASCIIChunks, NameValueMatrixWithTwoColumnsIsReportedAndReadAsOne)
{
  // The column count takes bytes 36 to 39 of the chunk, most significant first, so byte 39 holds
  // its low part.
  const std::string path = DamagedFile("twocols", 16 + 39, 2);  // columns 1 -> 2
  gReports.clear();
  SdifFileT *r = OpenForReading(path);
  SdifFReadAllASCIIChunks(r);
  EXPECT_TRUE(Reported(eErrSyntax, "Name-Value Table text matrix must have exactly one column!"));
  EXPECT_EQ(Pairs(r), "abc\t12345\n");
  EXPECT_EQ(r->CurrSignature, SdifStringToSignature("1FQ0"));
  SdifFClose(r);
}

TEST(ASCIIChunks, TextMatrixShorterThanItsRowsStopsAtItsNul)
{
  const std::string path = TmpPath("textnul");
  SdifFileT *w = OpenForWriting(path);
  // The string fills 7 bytes and the initializer zeroes the other 9, so all 16 rows are defined
  // and no padding is needed.
  const char text[16] = "1 a:b;\n";  // NUL, then zeros up to 16 rows
  SdifFWriteTextFrame(w, SdifStringToSignature("1IDS"), 0xFFFFFFFC, -1.0,
                      SdifStringToSignature("1IDS"), text, sizeof text);
  SdifFClose(w);
  SdifFileT *r = OpenForReading(path);
  // Frame header without its signature, matrix header and all 16 rows: the zeros after the NUL are
  // consumed, though they are not part of the text.
  EXPECT_EQ(SdifFReadAllASCIIChunks(r), 20u + 16 + 16);
  EXPECT_NE(SdifStreamIDTableGetSID(r->StreamIDsTable, 1), nullptr);
  EXPECT_EQ(r->CurrSignature, 0u);
  SdifFClose(r);
}

TEST(ASCIIChunks, TextFrameTooLargeForItsSizeFieldIsRefused)
{
  const std::string path = TmpPath("toolarge");
  SdifFileT *w = OpenForWriting(path);
  const SdifSignature sig = SdifStringToSignature("1NVT");
  // With the 32 bytes of headers the size would be 0x100000010, which wraps to 16 in 32 bits. The
  // buffer holds only 2 bytes, so the length must be refused before the text is read.
  EXPECT_EQ(SdifFWriteTextFrame(w, sig, 1, 0.0, sig, "x", 0xFFFFFFF0u), 0u);
  EXPECT_TRUE(Reported(eErrBadHeader, "does not fit a 32-bit frame size"));
  SdifFClose(w);
  // The refusal comes before the first byte of the frame, so the file keeps just its general
  // header.
  EXPECT_EQ(ReadAll(path), kGeneralHeader);
}

TEST(ASCIIChunks, WriteOneMatrixTypeAsPlainText)
{
  const std::string path = TmpPath("onetype");
  SdifFileT *w = OpenForWriting(path);
  // These types are never entered in the file's table, so the test has to free them itself.
  SdifMatrixTypeT *withCols = SdifCreateMatrixType(SdifStringToSignature("XAB1"), nullptr);
  SdifMatrixTypeInsertTailColumnDef(withCols, "a");
  SdifMatrixTypeInsertTailColumnDef(withCols, "bc");
  SdifMatrixTypeT *noCols = SdifCreateMatrixType(SdifStringToSignature("XAB2"), nullptr);
  const std::string expected = "  1MTD\tXAB1\t{a, bc}\n";
  EXPECT_EQ(SdifFWriteOneMatrixType(w, withCols), expected.size());
  // A type without columns has nothing to define and writes no text, not even empty braces.
  EXPECT_EQ(SdifFWriteOneMatrixType(w, noCols), 0u);
  SdifKillMatrixType(withCols);
  SdifKillMatrixType(noCols);
  SdifFClose(w);
  Bytes b = ReadAll(path);
  // The text follows the general header directly, with no frame around it, no NUL and no padding.
  EXPECT_EQ(std::string(b.begin() + 16, b.end()), expected);
}

}  // namespace
