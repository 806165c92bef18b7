// Stream ID entries, the table, the "1IDS" chunk text and the text form.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <tuple>
#include <vector>

#include "sdif_test_support.h"

namespace {

// The initializer runs before main, so the environment is registered before any test starts.
// GoogleTest takes ownership of it.
const auto *const gEnv = ::testing::AddGlobalTestEnvironment(new LibraryEnv(""));

using Entry = std::tuple<uint32_t, std::string, std::string>;
using Entries = std::vector<Entry>;

// Entries of the file's table in the order the library visits them.
Entries TableEntries(SdifFileT *f)
{
  Entries out;
  SdifHashTableT *h = f->StreamIDsTable->SIDHash;
  // Goes bucket by bucket along each chain, so the result need not ascend: ids 1, 2, 4 and 5 in
  // four buckets come out as 4, 1, 5, 2.
  for (uint32_t i = 0; i < h->HashSize; i++)
    for (SdifHashNT *e = h->Table[i]; e; e = e->Next) {
      auto *sid = static_cast<SdifStreamIDT *>(e->Data);
      out.emplace_back(SdifStreamIDEntryGetSID(sid), SdifStreamIDEntryGetSource(sid),
                       SdifStreamIDEntryGetTreeWay(sid));
    }
  return out;
}

std::string ChunkText(SdifFileT *f)
{
  SdifStringT *s = SdifStringNew();
  EXPECT_EQ(SdifFAllStreamIDToSdifString(f, s), 1);
  // The text is copied before the library string is freed.
  std::string text = s->str;
  SdifStringFree(s);
  return text;
}

// Opens a file handle for one case and closes it on leaving the scope, so table and entry pointers
// taken from f must not outlive it. Clearing gReports first keeps the reports of each case apart.
struct SIDFile {
  SdifFileT *f;
  SIDFile()
  {
    gReports.clear();
    f = SdifFOpen("sidtest", eModePredefinedTypes);
  }
  ~SIDFile() { SdifFClose(f); }
  // Replaces the stream pointer without closing the former stream, so a second call on the same
  // file needs an fclose before it.
  void TextInput(const std::string &text) { f->TextStream = Stream(text); }
};

TEST(StreamIDTable, EntriesAreKeptInAscendingNumberAndTheFirstStays)
{
  SIDFile sf;
  SdifStreamIDTableT *t = sf.f->StreamIDsTable;
  // Inserted as 7, 2, 5 so that the ascending output below cannot come from insertion order.
  for (uint32_t n : {7u, 2u, 5u})
    ASSERT_NE(SdifStreamIDTablePutSID(t, n, "src", ("tw" + std::to_string(n)).c_str()), nullptr);
  // A number already present keeps its first source and tree way, and the count stays at 3.
  SdifStreamIDTablePutSID(t, 5, "other", "other");
  EXPECT_EQ(SdifStreamIDTableGetNbData(t), 3u);
  EXPECT_STREQ(SdifStreamIDEntryGetSource(SdifStreamIDTableGetSID(t, 5)), "src");
  EXPECT_EQ(SdifStreamIDTableGetSID(t, 6), nullptr);
  EXPECT_EQ(ChunkText(sf.f), " 2 src:tw2;\n 5 src:tw5;\n 7 src:tw7;\n");
}

TEST(StreamIDTable, VisitGoesInAscendingNumberAcrossBuckets)
{
  // Of 4 buckets the table holds 4 | 1 5 | 2: the visit sorts them.
  SdifStreamIDTableT *t = SdifCreateStreamIDTable(4);
  for (uint32_t n : {5u, 2u, 4u, 1u})
    SdifStreamIDTablePutSID(t, n, ("s" + std::to_string(n)).c_str(), "tw");
  Entries seen;
  // Without captures the lambda converts to a plain function pointer; the result vector travels
  // through the user argument.
  auto collect = [](uint32_t id, const char *source, const char *treeWay, void *user) {
    static_cast<Entries *>(user)->emplace_back(id, source, treeWay);
  };
  EXPECT_EQ(SdifStreamIDTableVisit(t, collect, &seen), 4u);
  EXPECT_EQ(seen, (Entries{Entry{1, "s1", "tw"}, Entry{2, "s2", "tw"}, Entry{4, "s4", "tw"},
                           Entry{5, "s5", "tw"}}));
  SdifKillStreamIDTable(t);

  SIDFile sf;
  seen.clear();
  // An empty table and a null one both give a count of 0 and never call collect.
  EXPECT_EQ(SdifStreamIDTableVisit(SdifFStreamIDTable(sf.f), collect, &seen), 0u);
  EXPECT_EQ(SdifStreamIDTableVisit(nullptr, collect, &seen), 0u);
  EXPECT_TRUE(seen.empty());
}

TEST(StreamIDChunkText, EntryGrammar)
{
  struct Case {
    const char *text;
    Entries entries;
    int reportTag;           // eErrNoError when nothing is reported
    const char *reportPart;  // part of the report's message
  };
  // A faulty entry is dropped and reading goes on after its semicolon: in the row with " 6:x;"
  // only 7 is stored. Without a closing semicolon, as in " 9 a:b", nothing is stored. A repeated
  // number is reported and the first entry stays.
  const Case cases[] = {
      {" 1 Voice:analysis/pitch;\n", {Entry{1, "Voice", "analysis/pitch"}}, eErrNoError, ""},
      {" 3 src: a b c;\n", {Entry{3, "src", " a b c"}}, eErrNoError, ""},
      {"4\tsrc:x;5 s:y;", {Entry{4, "src", "x"}, Entry{5, "s", "y"}}, eErrNoError, ""},
      {"abc s:t;\n", {Entry{0, "s", "t"}}, eErrNoError, ""},  // no number gives 0
      {" 4 Voice :x;\n 5 ok:y;\n", {Entry{5, "ok", "y"}}, eErrSyntax, "In Stream ID Source"},
      {" 6:x;\n 7 ok:y;\n", {Entry{7, "ok", "y"}}, eErrSyntax,
       "Wait a space_char after NumId '6', read char: (58) ':'"},
      {" 6;\n 7 ok:y;\n", {Entry{7, "ok", "y"}}, eErrSyntax, "after NumId '6', read char: (59)"},
      {" 8 a:b;\n 8 c:d;\n 9 e:f;\n", {Entry{8, "a", "b"}, Entry{9, "e", "f"}}, eErrReDefined,
       "StreamID : 8  redefined"},
      {" 9 a:b", {}, eErrSyntax, "end of Stream ID TreeWay"},
      {" 9 ab", {}, eErrSyntax, "end of Stream ID skiped missing"},  // source cut by the end
      {" 9 a b:c;\n 2 d:e;\n", {Entry{2, "d", "e"}}, eErrSyntax, "Stream ID Source"},
  };
  for (const Case &c : cases) {
    SIDFile sf;
    SdifStringT *s = SdifStringNew();
    SdifStringAppend(s, c.text);
    EXPECT_EQ(SdifFGetAllStreamIDfromSdifString(sf.f, s), 0u);
    SdifStringFree(s);
    EXPECT_EQ(TableEntries(sf.f), c.entries) << c.text;
    // The pass is counted even when entries are rejected.
    EXPECT_EQ(sf.f->StreamIDPass, 1) << c.text;
    // The streamed message is evaluated only on failure, so gReports[0] is read only when a report
    // exists.
    if (c.reportTag == eErrNoError)
      EXPECT_TRUE(gReports.empty()) << c.text << ": " << gReports[0].text;
    else
      EXPECT_TRUE(Reported(c.reportTag, c.reportPart)) << c.text;
  }
}

TEST(StreamIDChunkText, OverlongTokensAreReportedAndTheEntrySkipped)
{
  // What follows the kept part of an overlong tree way is no entry.
  for (const std::string &text :
       {" 1 " + std::string(1100, 'x') + ":t;\n 2 a:b;\n",
        " 1 s:" + std::string(1023, 'x') + " 9 evil:x;\n 2 a:b;\n"}) {
    SIDFile sf;
    SdifStringT *s = SdifStringNew();
    SdifStringAppend(s, text.c_str());
    SdifFGetAllStreamIDfromSdifString(sf.f, s);
    SdifStringFree(s);
    // Reading has to resume after the next semicolon; resuming right after the 1023 kept
    // characters would turn " 9 evil:x;" into an entry.
    EXPECT_EQ(TableEntries(sf.f), (Entries{Entry{2, "a", "b"}})) << text.substr(0, 8);
    EXPECT_TRUE(Reported(eErrTokenLength, "xxxx")) << text.substr(0, 8);
  }
}

TEST(StreamIDChunkText, WrittenLineReadsBackTheSame)
{
  const std::string line = " 1 Voice:analysis/pitch;\n";
  SIDFile sf;
  SdifStringT *s = SdifStringNew();
  SdifStringAppend(s, line.c_str());
  SdifFGetAllStreamIDfromSdifString(sf.f, s);
  SdifStringFree(s);
  EXPECT_EQ(ChunkText(sf.f), line);
}

TEST(StreamIDChunkText, OneEntryReturnsItsLastDelimiterThenEndOfString)
{
  SIDFile sf;
  SdifStringT *s = SdifStringNew();
  SdifStringAppend(s, " 1 a:b;\n");
  EXPECT_EQ(SdifFGetOneStreamIDfromSdifString(sf.f, s), ';');
  // Only the newline is left, which gives the end of the string, not an empty entry.
  EXPECT_EQ(SdifFGetOneStreamIDfromSdifString(sf.f, s), eErrEof);
  SdifStringFree(s);
}

TEST(StreamIDTextForm, ScanReadsEntriesUpToTheBraceAndOnlyOnce)
{
  SIDFile sf;
  sf.TextInput("{\n  1 a:b;\n  2 c:d e;\n}\n1TYP");
  size_t n = SdifFScanAllStreamID(sf.f);
  // The count covers both braces and all between them, 23 characters, and leaves out the 1TYP that
  // follows.
  EXPECT_EQ(n, std::string("{\n  1 a:b;\n  2 c:d e;\n}").size());
  EXPECT_EQ(TableEntries(sf.f), (Entries{Entry{1, "a", "b"}, Entry{2, "c", "d e"}}));
  EXPECT_EQ(sf.f->StreamIDPass, 1);
  EXPECT_TRUE(gReports.empty());

  // A second chunk is reported and still read.
  fclose(sf.f->TextStream);
  sf.TextInput("{ 3 x:y; }");
  SdifFScanAllStreamID(sf.f);
  EXPECT_TRUE(Reported(eErrOnlyOneChunk, "'1IDS' chunk"));
  EXPECT_NE(SdifStreamIDTableGetSID(sf.f->StreamIDsTable, 3), nullptr);
}

TEST(StreamIDTextForm, ABraceInsideAnEntryEndsTheList)
{
  SIDFile sf;
  // The brace arrives where the source of entry 2 is due, so entry 2 is dropped and entry 3 is
  // never reached.
  sf.TextInput("{\n  1 a:b;\n  2}\n  3 c:d;\n");
  SdifFScanAllStreamID(sf.f);
  EXPECT_EQ(TableEntries(sf.f), (Entries{Entry{1, "a", "b"}}));
  EXPECT_TRUE(Reported(eErrSyntax, "after NumId '2'"));
  char rest[16] = {0};
  EXPECT_NE(fgets(rest, sizeof rest, sf.f->TextStream), nullptr);
  EXPECT_STREQ(rest, "\n");  // nothing after the brace was consumed
}

TEST(StreamIDTextForm, MissingOpeningBraceStops)
{
  SIDFile sf;
  // A first character other than the brace stops the scan, although a well-formed list follows.
  sf.TextInput("x { 1 a:b; }");
  SdifFScanAllStreamID(sf.f);
  EXPECT_TRUE(Reported(eErrSyntax, "Begin of StreamID declarations"));
  EXPECT_EQ(SdifStreamIDTableGetNbData(sf.f->StreamIDsTable), 0u);
}

TEST(StreamIDTextForm, PutWritesBracesAndIndentedEntries)
{
  SIDFile sf;
  FILE *t = tmpfile();
  sf.f->TextStream = t;
  SdifStreamIDTablePutSID(sf.f->StreamIDsTable, 9, "s9", "t 9");
  SdifStreamIDTablePutSID(sf.f->StreamIDsTable, 1, "s1", "t1");
  const std::string expected = "{\n  1 s1:t1;\n  9 s9:t 9;\n}";
  // The return value is the number of characters written, here 26.
  EXPECT_EQ(SdifFPutAllStreamID(sf.f), expected.size());
  // Reading after writing on one stream needs a reposition in between, which here also returns to
  // the start.
  rewind(t);
  char buf[64] = {0};
  fread(buf, 1, sizeof buf - 1, t);
  EXPECT_EQ(std::string(buf), expected);
}

}  // namespace
