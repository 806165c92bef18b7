// Reproducers of faults found by fuzzing, read through the entity: each ends
// in the exception of its kind, and the entity is closed and reads a sound
// file afterwards.
#include "test_kestrin_support.h"


using namespace Kestrin;

namespace {

std::string Regress(char const* name) { return std::string(TEST_DATA_DIR) + "/regress/" + name; }

// Reads every frame; rethrows what reading raised.
void ReadAll(SDIFEntity& entity, std::string const& name) {
  if (!entity.OpenRead(name.c_str())) return;
  SDIFFrame frame;
  while (!entity.IsEof()) entity.ReadNextFrame(frame);
}

template <class Expected>
void ExpectRaises(SDIFEntity& entity, std::string const& name) {
  EXPECT_THROW(ReadAll(entity, name), Expected);
}

TEST(Regressions, DamagedFilesEndInTheirException) {
  struct Case {
    char const* file;
    void (*expect)(SDIFEntity&, std::string const&);
  } const cases[] = {
      {"nvt_chunk_cut.sdif", &ExpectRaises<SDIFEof>},
      {"typ_chunk_cut.sdif", &ExpectRaises<SDIFEof>},
      {"ids_chunk_cut.sdif", &ExpectRaises<SDIFEof>},
      {"chunk_datatype_ffffffff.sdif", &ExpectRaises<SDIFUnDefined>},
  };

  // A sound file to read after each damaged one.
  std::string const good = ktest::TempPath("regress_good.sdif");
  {
    SDIFEntity writer;
    ASSERT_TRUE(writer.OpenWrite(good.c_str()));
    SDIFFrame frame;
    frame.SetHeader("1TRC", 1, 0.5);
    frame.AddMatrix(SDIFMatrix("1TRC", 2, 4, eDataFloat8));
    writer.WriteFrame(frame);
    writer.Close();
  }

  SdifDisableErrorOutput();
  for (Case const& c : cases) {
    SCOPED_TRACE(c.file);
    SDIFEntity entity;
    c.expect(entity, Regress(c.file));
    EXPECT_NO_THROW(entity.Close());
    EXPECT_FALSE(entity.IsOpen());
    ASSERT_TRUE(entity.OpenRead(good.c_str()));
    SDIFFrame frame;
    EXPECT_GT(entity.ReadNextFrame(frame), 0);
    EXPECT_EQ(frame.GetTime(), 0.5);
    EXPECT_TRUE(entity.IsEof());
    EXPECT_TRUE(entity.Close());
  }
  SdifEnableErrorOutput();
}

}  // namespace
