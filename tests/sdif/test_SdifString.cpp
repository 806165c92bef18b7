// Growable strings, reserved characters and text/signature conversions.
#include <gtest/gtest.h>

#include <string>

#include "sdif.h"

namespace {

TEST(SdifString, NewStringIsEmptyWithOneGranule)
{
  SdifStringT *s = SdifStringNew();
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->TotalSize, 128);
  EXPECT_EQ(s->SizeW, 0);
  EXPECT_EQ(s->NbCharRead, 0);
  EXPECT_STREQ(s->str, "");
  EXPECT_EQ(SdifStringIsEOS(s), 1);
  SdifStringFree(s);
}

// Each row appends to the same string: the capacity grows in 128-byte steps
// to the first size holding the text and its terminator.
TEST(SdifString, AppendGrowsInStepsOf128)
{
  struct Step {
    size_t length;
    int sizeW;
    int totalSize;
  };
  const Step steps[] = {
      {0, 0, 128},      // empty text: nothing changes
      {127, 127, 128},  // exactly fills the first granule with the terminator
      {1, 128, 256},    // one more needs a second granule
      {72, 200, 256},
      {55, 255, 256},
      {1, 256, 384},
      {300, 556, 640},  // several granules at once
  };
  SdifStringT *s = SdifStringNew();
  std::string expected;
  char fill = 'a';
  for (const Step &st : steps) {
    std::string text(st.length, fill++);
    EXPECT_EQ(SdifStringAppend(s, text.c_str()), 1);
    expected += text;
    EXPECT_EQ(s->SizeW, st.sizeW) << "after appending " << st.length;
    EXPECT_EQ(s->TotalSize, st.totalSize) << "after appending " << st.length;
  }
  EXPECT_EQ(std::string(s->str), expected);
  SdifStringFree(s);
}

TEST(SdifString, Append200ThenOneStaysAt256)
{
  SdifStringT *s = SdifStringNew();
  EXPECT_EQ(SdifStringAppend(s, std::string(200, 'x').c_str()), 1);
  EXPECT_EQ(s->TotalSize, 256);
  EXPECT_EQ(SdifStringAppend(s, "y"), 1);
  EXPECT_EQ(s->TotalSize, 256);
  EXPECT_EQ(s->SizeW, 201);
  EXPECT_EQ(s->str[201], '\0');
  SdifStringFree(s);
}

TEST(SdifString, CursorReadsBackAndStopsAtTheEnd)
{
  SdifStringT *s = SdifStringNew();
  SdifStringAppend(s, "ab\xe9");
  EXPECT_EQ(SdifStringUngetC(s), 0);  // already at 0
  EXPECT_EQ(SdifStringGetC(s), 'a');
  EXPECT_EQ(SdifStringGetC(s), 'b');
  EXPECT_EQ(SdifStringGetC(s), (signed char)0xe9);  // signed character value
  EXPECT_EQ(SdifStringIsEOS(s), 1);
  EXPECT_EQ(SdifStringGetC(s), 0);  // past the end: terminator, cursor kept
  EXPECT_EQ(s->NbCharRead, 3);
  EXPECT_EQ(SdifStringUngetC(s), 1);
  EXPECT_EQ(SdifStringIsEOS(s), 0);
  EXPECT_EQ(SdifStringGetC(s), (signed char)0xe9);
  SdifStringFree(s);
}

TEST(SdifString, ReservedCharacters)
{
  for (char c : std::string(",;{}:"))
    EXPECT_EQ(SdifIsAReservedChar(c), 1) << c;
  for (char c : std::string(" \t\na[]0_-'\""))
    EXPECT_EQ(SdifIsAReservedChar(c), 0) << c;
  EXPECT_EQ(SdifIsAReservedChar('\0'), 0);
}

TEST(SdifString, TextToSignature)
{
  struct Case {
    const char *text;
    SdifSignature expected;
  };
  const Case cases[] = {
      {"1FQ0", 0x31465130u},
      {"1FQ", 0x31465100u},     // missing characters are zero bytes
      {"1FQ0X", 0x31465130u},   // at most four characters
      {"S", 0x53000000u},
      {"", 0u},
      {"\xff\x80zz", 0xff807a7au},  // bytes taken unsigned
  };
  for (const Case &c : cases)
    EXPECT_EQ(SdifStringToSignature(c.text), c.expected) << c.text;
  EXPECT_EQ(SdifStringToSignature(nullptr), 0u);

  // Exactly four bytes, NULs included.
  EXPECT_EQ(_SdifStringToSignature("SDIF"), 0x53444946u);
  EXPECT_EQ(_SdifStringToSignature("1FQ0X"), 0x31465130u);
  EXPECT_EQ(_SdifStringToSignature("a\0b"), 0x61006200u);
}

TEST(SdifString, ToNVReplacesTabsAndNewlinesInPlace)
{
  char text[] = "a\tb\nc d\r";
  EXPECT_EQ(SdifStringToNV(text), text);
  EXPECT_STREQ(text, "a b c d\r");
}

}  // namespace
