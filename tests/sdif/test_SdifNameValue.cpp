// Name-value pairs, tables, the list of a file's tables, the chunk text and
// the text form.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "sdif_test_support.h"

namespace {

const auto *const gEnv = ::testing::AddGlobalTestEnvironment(new LibraryEnv(""));

using Pairs = std::vector<std::pair<std::string, std::string>>;

// Pairs of the current table in the order the library visits them.
Pairs CurrentPairs(SdifFileT *f)
{
  SdifStringT *s = SdifStringNew();
  EXPECT_EQ(SdifFNameValueLCurrNVTtoSdifString(f, s), 1);
  Pairs out;
  std::string text = s->str;
  SdifStringFree(s);
  size_t p = 0;
  while (p < text.size()) {
    size_t tab = text.find('\t', p), nl = text.find('\n', p);
    out.push_back({text.substr(p, tab - p), text.substr(tab + 1, nl - tab - 1)});
    p = nl + 1;
  }
  return out;
}

// A table-only file object with one empty current table.
struct NVFile {
  SdifFileT *f;
  NVFile()
  {
    gReports.clear();
    f = SdifFOpen("nvtest", eModePredefinedTypes);
    SdifNameValuesLNewTable(f->NameValues, 3);
  }
  ~NVFile() { SdifFClose(f); }
  // Gives the file a text stream holding text.
  void TextInput(const std::string &text) { f->TextStream = Stream(text); }
};

TEST(NameValueTable, NamesAreUniqueAndTheFirstValueStays)
{
  NVFile nf;
  SdifNameValuesLT *l = nf.f->NameValues;
  SdifNameValueT *first = SdifNameValuesLPutCurrNVT(l, "k", "one");
  ASSERT_NE(first, nullptr);
  SdifNameValuesLPutCurrNVT(l, "k", "two");
  EXPECT_EQ(SdifHashTableGetNbData(l->CurrNVT->HashTable), 1);
  EXPECT_STREQ(SdifNameValueGetValue(SdifNameValuesLGetCurrNVT(l, "k")), "one");
  EXPECT_EQ(SdifNameValuesLGetCurrNVT(l, "absent"), nullptr);
}

TEST(NameValueTable, PairsAreVisitedInHashOrderNewestFirstInABucket)
{
  // With 31 buckets "a" and "co" share bucket 1, "b" is in bucket 9.
  NVFile nf;
  for (const char *n : {"b", "co", "a"})
    SdifNameValuesLPutCurrNVT(nf.f->NameValues, n, (std::string("v") + n).c_str());
  EXPECT_EQ(CurrentPairs(nf.f), (Pairs{{"a", "va"}, {"co", "vco"}, {"b", "vb"}}));
}

TEST(NameValueTable, VisitGivesThePairsInTheOrderTheChunkTextHas)
{
  NVFile nf;
  for (const char *n : {"b", "co", "a"})
    SdifNameValuesLPutCurrNVT(nf.f->NameValues, n, (std::string("v") + n).c_str());
  Pairs seen;
  auto collect = [](const char *name, const char *value, void *user) {
    static_cast<Pairs *>(user)->emplace_back(name, value);
  };
  SdifNameValueTableT *current = SdifNameValuesLCurrNVT(nf.f->NameValues);
  ASSERT_EQ(current, nf.f->NameValues->CurrNVT);
  EXPECT_EQ(SdifNameValueTableVisit(current, collect, &seen), 3u);
  EXPECT_EQ(seen, CurrentPairs(nf.f));

  // A new table becomes the current one and starts empty.
  SdifNameValuesLNewTable(nf.f->NameValues, 4);
  EXPECT_NE(SdifNameValuesLCurrNVT(nf.f->NameValues), current);
  EXPECT_EQ(SdifNameValueTableVisit(SdifNameValuesLCurrNVT(nf.f->NameValues), collect, &seen), 0u);
  EXPECT_EQ(SdifNameValueTableVisit(nullptr, collect, &seen), 0u);
  EXPECT_EQ(SdifNameValuesLCurrNVT(nullptr), nullptr);
  EXPECT_EQ(seen.size(), 3u);
}

TEST(NameValueTable, TranslateTurnsTabsAndNewlinesIntoSpaces)
{
  NVFile nf;
  const char name[] = "my\tname";
  const char value[] = "line1\nline2\tend";
  SdifNameValuesLPutCurrNVTTranslate(nf.f->NameValues, name, value);
  EXPECT_STREQ(name, "my\tname");  // the caller's texts are left alone
  EXPECT_EQ(CurrentPairs(nf.f), (Pairs{{"my name", "line1 line2 end"}}));
}

TEST(NameValueList, TablesAreNumberedAndSelectable)
{
  NVFile nf;
  SdifNameValuesLT *l = nf.f->NameValues;
  SdifNameValuesLNewTable(l, 9);
  SdifNameValuesLPutCurrNVT(l, "x", "from 2");
  SdifNameValueTableT *second = l->CurrNVT;
  EXPECT_EQ(SdifNameValueTableGetNumTable(second), 2u);
  EXPECT_EQ(SdifNameValueTableGetStreamID(second), 9u);
  EXPECT_EQ(SdifFNameValueNum(nf.f), 2);

  SdifNameValueTableT *first = SdifNameValuesLSetCurrNVT(l, 1);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->NumTable, 1u);
  EXPECT_EQ(first->StreamID, 3u);
  SdifNameValuesLPutCurrNVT(l, "x", "from 1");
  EXPECT_STREQ(SdifNameValueGetValue(SdifNameValuesLGet(l, "x")), "from 1");

  EXPECT_EQ(SdifNameValuesLSetCurrNVT(l, 2), second);
  EXPECT_EQ(SdifNameValuesLSetCurrNVT(l, 0), second);  // 0 keeps the current table
  EXPECT_EQ(SdifNameValuesLSetCurrNVT(l, 1), first);   // walks back from the start
  EXPECT_TRUE(gReports.empty());

  EXPECT_EQ(SdifNameValuesLSetCurrNVT(l, 3), nullptr);
  EXPECT_TRUE(Reported(eErrArrayPosition, "name table size exeeded"));
  EXPECT_EQ(l->CurrNVT, nullptr);
  // Without a current table puts are refused with a report.
  EXPECT_EQ(SdifNameValuesLPutCurrNVT(l, "y", "z"), nullptr);
  EXPECT_TRUE(Reported(eErrUnDefined, "Current NameValueTable"));
}

TEST(NameValueList, IsNotEmptyOnlyWhenSomeTableHasAPair)
{
  NVFile nf;
  SdifNameValuesLT *l = nf.f->NameValues;
  SdifNameValuesLNewTable(l, 4);
  EXPECT_EQ(SdifNameValuesLIsNotEmpty(l), 0);
  SdifNameValuesLSetCurrNVT(l, 1);
  SdifNameValuesLPutCurrNVT(l, "n", "v");
  EXPECT_EQ(SdifNameValuesLIsNotEmpty(l), 1);
}

TEST(NameValueList, KillingTheCurrentTableLeavesNoCurrentTable)
{
  NVFile nf;
  SdifNameValuesLT *l = nf.f->NameValues;
  SdifNameValuesLNewTable(l, 4);
  ASSERT_NE(SdifNameValuesLSetCurrNVT(l, 2), nullptr);  // the list stands on table 2
  ASSERT_EQ(SdifNameValuesLKillCurrNVT(l), l);
  EXPECT_EQ(l->CurrNVT, nullptr);
  EXPECT_EQ(SdifListGetNbData(SdifNameValueTableList(l)), 1);
  EXPECT_EQ(SdifNameValuesLSetCurrNVT(l, 1)->StreamID, 3u);
}

TEST(NameValueChunkText, ParsesLinesAndStopsAtAMalformedOne)
{
  struct Case {
    const char *text;
    int result;
    Pairs pairs;  // table content afterwards, in hash order
    int syntaxReports;
  };
  const Case cases[] = {
      {"a\t1\nb\t2\n", 1, {{"a", "1"}, {"b", "2"}}, 0},
      {"a\tx\ty\n", 1, {{"a", "x\ty"}}, 0},          // only the first tab splits
      {"\tempty name\n", 1, {{"", "empty name"}}, 0},
      {"a\t1\nb\t2", 0, {{"a", "1"}}, 1},            // last line lacks its newline
      {"a\t1\nno tab\nb\t2\n", 0, {{"a", "1"}}, 1},  // a line without tab stops
      {"no newline and no tab", 0, {}, 1},
      {"a\t1\n\nb\t2\n", 0, {{"a", "1"}}, 1},  // an empty line with pairs after it
      {"a\t1\n\n", 0, {{"a", "1"}}, 0},        // empty lines at the end pass silently
      {"", 1, {}, 0},
  };
  for (const Case &c : cases) {
    NVFile nf;
    std::string buf = c.text;
    EXPECT_EQ(SdifFNameValueLCurrNVTfromString(nf.f, &buf[0]), c.result) << c.text;
    EXPECT_EQ(CurrentPairs(nf.f), c.pairs) << c.text;
    EXPECT_EQ(CountTag(eErrSyntax), c.syntaxReports) << c.text;
  }
}

TEST(NameValueChunkText, RedefinedNameIsReportedAndKeepsItsFirstValue)
{
  NVFile nf;
  std::string buf = "a\tfirst\na\tsecond\n";
  EXPECT_EQ(SdifFNameValueLCurrNVTfromString(nf.f, &buf[0]), 1);
  EXPECT_EQ(CurrentPairs(nf.f), (Pairs{{"a", "first"}}));
  EXPECT_TRUE(Reported(eErrReDefined, "NameValue : a  redefined"));
}

TEST(NameValueTextForm, ScanReadsLinesUpToTheClosingBrace)
{
  NVFile nf;
  const std::string longValue(1500, 'v');
  nf.TextInput(
      "  {\n"
      "a\t1;   \n"           // trailing blanks after ";"
      "b\t2\r\n\r\n\n"       // no ";", CR LF and empty lines
      "c\tx;y;\n"            // only the final ";" goes
      "d\t" + longValue + ";\n"  // longer than the line buffer: read in pieces
      "}\n"
      "e\tafter;\n");
  size_t n = SdifFScanNameValueLCurrNVT(nf.f);
  Pairs got = CurrentPairs(nf.f);
  ASSERT_EQ(got.size(), 4u);
  EXPECT_EQ(got[0], (std::pair<std::string, std::string>{"a", "1"}));
  EXPECT_EQ(got[1], (std::pair<std::string, std::string>{"b", "2"}));
  EXPECT_EQ(got[2], (std::pair<std::string, std::string>{"c", "x;y"}));
  // The first piece keeps 1023 characters: "d", tab and 1021 v.
  EXPECT_EQ(got[3], (std::pair<std::string, std::string>{"d", std::string(1021, 'v')}));
  EXPECT_TRUE(Reported(eErrSyntax, "without tab"));  // the rest of the long line
  EXPECT_EQ(SdifNameValuesLGetCurrNVT(nf.f->NameValues, "e"), nullptr);
  EXPECT_GT(n, 1500u);
}

TEST(NameValueTextForm, ScanWithoutOpeningBraceReadsNothing)
{
  NVFile nf;
  nf.TextInput("x {\na\t1;\n}\n");
  SdifFScanNameValueLCurrNVT(nf.f);
  EXPECT_TRUE(Reported(eErrSyntax, "Begin of NameValue Table declarations"));
  EXPECT_TRUE(CurrentPairs(nf.f).empty());
}

TEST(NameValueTextForm, EndOfInputEndsTheTable)
{
  NVFile nf;
  nf.TextInput("{\na\t1;\nb\t2");
  SdifFScanNameValueLCurrNVT(nf.f);
  EXPECT_EQ(CurrentPairs(nf.f), (Pairs{{"a", "1"}, {"b", "2"}}));
  EXPECT_EQ(SdifFGetOneNameValue(nf.f, 't'), '}');
}

TEST(NameValueTextForm, PutWritesBracesAndOneLinePerPair)
{
  NVFile nf;
  FILE *t = tmpfile();
  nf.f->TextStream = t;
  SdifNameValuesLPutCurrNVT(nf.f->NameValues, "b", "2");
  SdifNameValuesLPutCurrNVT(nf.f->NameValues, "a", "1");
  size_t n = SdifFPutNameValueLCurrNVT(nf.f);
  const std::string expected = "{\na\t1;\nb\t2;\n}";
  EXPECT_EQ(n, expected.size());
  rewind(t);
  char buf[64] = {0};
  EXPECT_EQ(fread(buf, 1, sizeof buf - 1, t), expected.size());
  EXPECT_EQ(std::string(buf), expected);
}

}  // namespace
