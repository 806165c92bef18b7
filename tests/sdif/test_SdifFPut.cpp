// Writers of type-definition text (growable string and text stream), and
// reading their text back.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <algorithm>
#include <string>
#include <vector>

#include "sdif_test_support.h"

namespace {

const auto *const kEnv = ::testing::AddGlobalTestEnvironment(new LibraryEnv(nullptr));

// Types come out in table order: by signature modulo 127, then signature.
bool TableOrder(const char *a, const char *b)
{
  SdifSignature x = Sig(a), y = Sig(b);
  return x % 127 != y % 127 ? x % 127 < y % 127 : x < y;
}

class TypeWritersTest : public ::testing::Test {
 protected:
  void SetUp() override
  {
    gReports.clear();
    file = Open("writer");
    DefineTypes(file,
           "1MTD 1ABC {a, b}\n"
           "1MTD 1FQ0 {Extra}\n"  // extends the predefined 1FQ0
           "1MTD 1AAA {}\n"       // no columns: not written
           "1MTD 1CHA {}\n"       // plain copy of a predefined type: not written
           "1FTD 1XYZ {1ABC Role; 1PIC Peaks;}\n"
           "1FTD 1FQ0 {1ABC More;}\n"  // extends the predefined 1FQ0 frame
           "1FTD 1XYW {}\n");
    ASSERT_TRUE(gReports.empty()) << Tags();
  }
  void TearDown() override
  {
    SdifFClose(file);
    for (SdifFileT *f : others)
      SdifFClose(f);
  }
  SdifFileT *Open(const char *name)
  {
    SdifFileT *f = SdifFOpen(name, eModePredefinedTypes);
    if (file)
      others.push_back(f);
    return f;
  }
  static std::string TypeText(SdifFileT *f)
  {
    SdifStringT *s = SdifStringNew();
    EXPECT_EQ(SdifFAllMatrixTypeToSdifString(f, s), 1);
    EXPECT_EQ(SdifFAllFrameTypeToSdifString(f, s), 1);
    std::string text = s->str;
    SdifStringFree(s);
    return text;
  }
  SdifFileT *file = nullptr;
  std::vector<SdifFileT *> others;
};

TEST_F(TypeWritersTest, StringTextHasOwnPartsOnlyInTableOrder)
{
  const char *m[] = {"1ABC", "1FQ0"};
  std::sort(std::begin(m), std::end(m), TableOrder);
  const char *f[] = {"1FQ0", "1XYZ"};
  std::sort(std::begin(f), std::end(f), TableOrder);
  auto mline = [](const std::string &sig) {
    return "  1MTD  " + sig + (sig == "1ABC" ? "\t{a, b}\n" : "\t{Extra}\n");
  };
  auto fblock = [](const std::string &sig) {
    return "  1FTD  " + sig + "\n\t{\n" +
           (sig == "1XYZ" ? "\t  1ABC\tRole;\n\t  1PIC\tPeaks;\n" : "\t  1ABC\tMore;\n") +
           "\t}\n";
  };
  EXPECT_EQ(TypeText(file), mline(m[0]) + mline(m[1]) + fblock(f[0]) + fblock(f[1]));
}

TEST_F(TypeWritersTest, OneTypeWriters)
{
  SdifStringT *s = SdifStringNew();
  SdifMatrixTypeT *plain = SdifGetMatrixType(file->MatrixTypesTable, Sig("1AAA"));
  EXPECT_EQ(SdifFOneMatrixTypeToSdifString(plain, s), 1);
  EXPECT_EQ(s->SizeW, 0);
  SdifFrameTypeT *empty = SdifGetFrameType(file->FrameTypesTable, Sig("1XYW"));
  EXPECT_EQ(SdifFOneFrameTypeToSdifString(empty, s), 1);
  EXPECT_EQ(s->SizeW, 0);
  SdifFrameTypeT *xyz = SdifGetFrameType(file->FrameTypesTable, Sig("1XYZ"));
  EXPECT_EQ(SdifFOneComponentToSdifString(SdifFrameTypeGetNthComponent(xyz, 2), s), 1);
  EXPECT_STREQ(s->str, "\t  1PIC\tPeaks;\n");
  SdifStringFree(s);
}

TEST_F(TypeWritersTest, StringTextReadsBackToTheSameTypes)
{
  SdifFileT *copy = Open("copy");
  DefineTypes(copy, TypeText(file));
  EXPECT_TRUE(gReports.empty()) << Tags();
  EXPECT_EQ(TypeText(copy), TypeText(file));

  SdifMatrixTypeT *fq0 = SdifGetMatrixType(copy->MatrixTypesTable, Sig("1FQ0"));
  ASSERT_NE(fq0, nullptr);
  EXPECT_EQ(SdifMatrixTypeGetNbColumns(fq0), 5);
  EXPECT_STREQ(SdifMatrixTypeGetColumnName(fq0, 5), "Extra");
  SdifFrameTypeT *ffq0 = SdifGetFrameType(copy->FrameTypesTable, Sig("1FQ0"));
  ASSERT_NE(ffq0, nullptr);
  EXPECT_EQ(SdifFrameTypeGetNbComponents(ffq0), 2u);
  EXPECT_STREQ(SdifFrameTypeGetNthComponent(ffq0, 2)->Name, "More");
  EXPECT_EQ(ffq0->ModifMode, 0);
}

TEST_F(TypeWritersTest, TextStreamForm)
{
  SdifFileT *only = Open("only");
  DefineTypes(only, "1MTD 1ABC {a, b}\n1FTD 1XYZ {1ABC Role; 1FQ0 Pitch;}\n");
  only->TextStream = tmpfile();
  const std::string expected =
      "{\n"
      "  1MTD\t1ABC\t{a, b}\n"
      "  1FTD\t1XYZ\n\t{\n\t  1ABC\tRole;\n\t  1FQ0\tPitch;\n\t}\n"
      "}";
  EXPECT_EQ(SdifFPutAllType(only), expected.size());
  EXPECT_EQ(StreamText(only->TextStream), expected);

  // The text form reads back through the chunk reader.
  SdifFileT *back = Open("back");
  back->TextStream = only->TextStream;
  only->TextStream = nullptr;
  rewind(back->TextStream);
  SdifFScanAllType(back);
  EXPECT_TRUE(gReports.empty()) << Tags();
  SdifFrameTypeT *xyz = SdifGetFrameType(back->FrameTypesTable, Sig("1XYZ"));
  ASSERT_NE(xyz, nullptr);
  EXPECT_EQ(SdifFrameTypeGetNbComponents(xyz), 2u);
  fclose(back->TextStream);
  back->TextStream = nullptr;
}

TEST_F(TypeWritersTest, TextStreamPieces)
{
  file->TextStream = tmpfile();
  SdifMatrixTypeT *plain = SdifGetMatrixType(file->MatrixTypesTable, Sig("1AAA"));
  EXPECT_EQ(SdifFPutOneMatrixType(file, plain), 0u);
  SdifFrameTypeT *ffq0 = SdifGetFrameType(file->FrameTypesTable, Sig("1FQ0"));
  const std::string frame = "  1FTD\t1FQ0\n\t{\n\t  1ABC\tMore;\n\t}\n";
  EXPECT_EQ(SdifFPutOneFrameType(file, ffq0), frame.size());
  EXPECT_EQ(SdifFPutSignature(file, Sig("1ABC")), 4u);
  EXPECT_EQ(StreamText(file->TextStream), frame + "1ABC");
  fclose(file->TextStream);
  file->TextStream = nullptr;
  EXPECT_EQ(SdifFPutAllType(file), 0u);  // no text stream
}

}  // namespace
