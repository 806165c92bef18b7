// Predefined types: the built-in definition text, its loading at start-up
// (types file or fallback) and the older coded set.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "sdif_test_support.h"

namespace {

using Names = std::vector<std::string>;

// For a matrix type names holds the column names; for a frame type each entry is a component's
// matrix signature, a space and its role.
struct TypeRow {
  const char *sig;
  Names names;
};

// Matrix types with their columns, then frame types with their components.
const TypeRow kBuiltIn[] = {
    {"1NVT", {"NVTText"}},
    {"1TYP", {"TYPText"}},
    {"1IDS", {"IDSText"}},
    {"1GAI", {"Gain"}},
    {"IWIN", {"WindowIdentifier", "WindowSize"}},
    {"1WIN", {"Samples"}},
    {"1CHA", {"Channel1", "Channel2"}},
    {"1FQ0", {"Frequency", "Confidence", "Score", "RealAmplitude"}},
    {"1PIC", {"Frequency", "Amplitude", "Phase", "Confidence"}},
    {"1TRC", {"Index", "Frequency", "Amplitude", "Phase"}},
    {"1HRM", {"Index", "Frequency", "Amplitude", "Phase"}},
    {"1HRE", {"MeanDeltaFrequency", "Harmonicity", "WeightedHarmonicity"}},
    {"IENV", {"HighestBinFrequency", "ScaleType", "BreakFrequency"}},
    {"1ENV", {"Env"}},
    {"ITFC", {"SamplingRate", "Order"}},
    {"1CEC", {"CepstralCoefficients"}},
    {"1ARA", {"AutoRegressiveCoefficients"}},
    {"1ARK", {"ReflectionCoefficients"}},
    {"1ARR", {"AutoCorrelationCoefficients"}},
    {"1FOF", {"Frequency", "Amplitude", "BandWidth", "Tex", "DebAtt", "Atten", "Phase"}},
    {"2RES", {"Frequency", "Amplitude", "DecayRate", "Phase"}},
    {"1RES", {"Frequency", "Amplitude", "BandWidth", "Saliance", "Correction"}},
    {"1DIS", {"Distribution", "Amplitude"}},
    {"ISTF", {"DFTPeriod", "WindowDuration", "FFTSize"}},
    {"1STF", {"Real", "Imaginary"}},
    {"INRG", {"Scale", "NormalisationFactor"}},
    {"1NRG", {"Energy"}},
    {"1BND", {"LowerFrequencyLimit", "UpperFrequencyLimit"}},
    {"ITDS", {"SamplingRate"}},
    {"1TDS", {"Sample"}},
    {"1PEM", {"Identifier", "Parameter1", "Parameter2", "Parameter3"}},
    {"ITMR", {"Index", "Frequency", "Amplitude", "Phase"}},
    {"ITMI", {"Index"}},
    {"1BEG", {"Id"}},
    {"1END", {"Id"}},
    {"1SEG", {"Confidence"}},
    {"1LAB", {"Chars"}},
    {"1VUN", {"VoicingCoefficient"}},
    {"1VUF", {"CuttingFrequency"}},
    {"1MID", {"Status", "Data1", "Data2"}},
    {"1SYX", {"Data"}},
    {"EMPM", {"Value", "Index"}},
    {"EMJR", {"Record"}},
    {"1NVT", {"1NVT NameValueTable"}},
    {"1TYP", {"1TYP TypeDefinitions"}},
    {"1IDS", {"1IDS StreamInfo"}},
    {"1GAI", {"1GAI Gain"}},
    {"1WIN", {"IWIN WindowInfo", "1WIN Window"}},
    {"1FQ0", {"1FQ0 FundamentalFrequencyEstimate"}},
    {"1PIC", {"1PIC PickedPeaks"}},
    {"1TRC", {"1TRC SinusoidalTracks"}},
    {"1HRM", {"1HRM HarmonicPartials"}},
    {"1HRE", {"1HRE HarmonicityEstimate"}},
    {"1ENV", {"IENV SpectralEnvelopeInfo", "1ENV SpectralEnvelope", "1GAI Gain"}},
    {"1CEC", {"1CEC CepstralCoefs"}},
    {"1ARA", {"1GAI Gain", "1ARA ARACoefs"}},
    {"1ARK", {"1GAI Gain", "1ARK ARKCoefs"}},
    {"1ARR", {"1ARR ARRCoefs"}},
    {"1NOI", {"1DIS NoiseDistribution"}},
    {"1FOB", {"1FQ0 FundamentalFrequencyEstimate", "1FOF Formants", "1CHA Channels"}},
    {"1REB", {"1RES Filters", "1CHA Channels"}},
    {"ISTF", {"ISTF FourierTransformInfo"}},
    {"1STF", {"ISTF FourierTransformInfo", "1STF FourierTransform", "1WIN Window"}},
    {"1NRG", {"INRG ScaleAndFactor", "1NRG Energy", "IWIN WindowInfo", "1WIN Window"}},
    {"1BND", {"1BND Bands"}},
    {"1SEG", {"1SEG Segmentation"}},
    {"1MRK", {"1BEG SegmentStart", "1END SegmentEnd", "1SEG Segmentation", "1LAB Label", "1PEM PeriodMarker", "ITMR TransientMarkerRepresentation", "ITMI TransientMarkerIdentifier"}},
    {"1VUV", {"1VUN VoicedUnvoicedNorm", "1VUF VoicedUnvoicedFreq"}},
    {"1MID", {"1MID MIDIEvent", "1SYX MIDISystemExclusive"}},
    {"EFPM", {"EMPM Tableau", "EMJR EndRecording"}},
};
// The table is split by position: rows 0 to 42 are matrix types, rows 43 to 69 frame types. The
// signature can't tell them apart, since some, such as 1GAI, occur in both halves. A row added to
// either half needs its count raised too.
const size_t kNbMatrixTypes = 43;
const size_t kNbFrameTypes = 27;

// Each test starts the library itself through Init, with or without a types file, and TearDown
// shuts it down, so that no predefined types carry over to the next test.
class PredefinedTypesTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { InstallRecorder(); }
  void SetUp() override
  {
    // A value inherited from the shell would choose the types file, so it has to go before any
    // test calls Init.
    unsetenv("SDIFTYPES");
    gReports.clear();
  }
  void TearDown() override
  {
    SdifGenKill();
    unsetenv("SDIFTYPES");
  }
  // Starts the library with the library's message stream captured.
  std::string Init(const char *name)
  {
    // The capture spans just the SdifGenInit call; its text is taken for the return value before
    // err is destroyed.
    StdErrCapture err;
    SdifGenInit(name);
    return err.Text();
  }
  // Checks that a file's tables hold exactly the built-in types, closed.
  void ExpectBuiltIn(SdifFileT *f)
  {
    // The loop proves only that each listed type is present; these two counts rule out additional
    // ones.
    EXPECT_EQ(SdifHashTableGetNbData(f->MatrixTypesTable), (int)kNbMatrixTypes);
    EXPECT_EQ(SdifHashTableGetNbData(f->FrameTypesTable), (int)kNbFrameTypes);
    for (size_t i = 0; i < kNbMatrixTypes + kNbFrameTypes; i++) {
      const TypeRow &row = kBuiltIn[i];
      SCOPED_TRACE(row.sig);
      if (i < kNbMatrixTypes) {
        SdifMatrixTypeT *t = SdifGetMatrixType(f->MatrixTypesTable, Sig(row.sig));
        // A failed ASSERT leaves this helper only, so the calling test carries on after it.
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(Columns(t), row.names);
        EXPECT_EQ(t->ModifMode, 0);
        EXPECT_EQ(t->Pre, nullptr);
      } else {
        SdifFrameTypeT *t = SdifGetFrameType(f->FrameTypesTable, Sig(row.sig));
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(Components(t), row.names);
        EXPECT_EQ(t->ModifMode, 0);
        EXPECT_EQ(t->Pre, nullptr);
      }
    }
  }
};

TEST_F(PredefinedTypesTest, StartUpWithoutTypesFileLoadsTheBuiltInText)
{
  // A file of this name in the working directory could be loaded in place of the built-in text, so
  // the test stops here if one exists.
  ASSERT_NE(access("SdifTypes.STYP", F_OK), 0) << "a types file in the test directory";
  Init(nullptr);
  ASSERT_NE(gSdifPredefinedTypes, nullptr);
  ExpectBuiltIn(gSdifPredefinedTypes);
  EXPECT_TRUE(gReports.empty()) << Tags();
}

TEST_F(PredefinedTypesTest, MissingTypesFileFallsBackWithAMessage)
{
  // Neither the path nor its last component may exist: a Missing.STYP in the working directory
  // would be read instead of falling back.
  std::string messages = Init("/nonexistent/dir/Missing.STYP");
  EXPECT_NE(messages.find("*Sdif* Load Coded Predefinied Types, it can be incomplete "
                          "(file not found)\n\n"),
            std::string::npos)
      << messages;
  ExpectBuiltIn(gSdifPredefinedTypes);
}

TEST_F(PredefinedTypesTest, BuiltInTextIntoAnyFile)
{
  Init(nullptr);
  SdifFileT *f = SdifFOpen("plain", eModePredefinedTypes);
  // Without predefined types to extend, the file gets plain copies.
  SdifFileT *predefined = gSdifPredefinedTypes;
  // With the global unset, the types loaded into f get a null Pre, which ExpectBuiltIn demands. It
  // is put back right after the load, because the second half needs types to extend.
  gSdifPredefinedTypes = nullptr;
  ASSERT_EQ(SdifTakeCodedPredefinedTypesfromString(f), f);
  gSdifPredefinedTypes = predefined;
  ExpectBuiltIn(f);
  // Checked before the extending load, whose refused duplicate names may add reports of their own.
  EXPECT_TRUE(gReports.empty()) << Tags();

  // Into a file beside the predefined types, every type extends its
  // predefined twin, whose names are all refused as present.
  SdifFileT *g = SdifFOpen("extending", eModePredefinedTypes);
  SdifTakeCodedPredefinedTypesfromString(g);
  SdifMatrixTypeT *m = SdifGetMatrixType(g->MatrixTypesTable, Sig("1FQ0"));
  ASSERT_NE(m, nullptr);
  EXPECT_NE(m->Pre, nullptr);
  // 4 and not 8: all four columns come from Pre and the own part stays empty, which is also why no
  // user types are found below.
  EXPECT_EQ(SdifMatrixTypeGetNbColumns(m), 4);
  EXPECT_EQ(SdifExistUserMatrixType(g->MatrixTypesTable), 0);
  EXPECT_EQ(SdifExistUserFrameType(g->FrameTypesTable), 0);
  SdifFClose(g);
  SdifFClose(f);
}

// A types file named by SDIFTYPES in another directory: the file of the same
// last path component in the current directory is read instead.
TEST_F(PredefinedTypesTest, TypesFileFromTheCurrentDirectory)
{
  // mkdtemp writes the generated name over the X characters, so this must be a writable array and
  // not a pointer to a literal.
  char dir[] = "/tmp/sdif_types_XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  // The old directory is saved before chdir so that the test can return to it at the end.
  char cwd[4096];
  ASSERT_NE(getcwd(cwd, sizeof(cwd)), nullptr);
  ASSERT_EQ(chdir(dir), 0);
  FILE *t = fopen("MyTypes.STYP", "w");
  fputs("SDIF\n\n1TYP\n{\n  1MTD 1ABC {a, b}\n  1FTD 1XYZ {1ABC Role;}\n}\nENDF\n", t);
  fclose(t);
  // The directory doesn't exist, but the last component matches the file just written to the
  // current directory, so only the fallback can find it.
  setenv("SDIFTYPES", "/nonexistent/elsewhere/MyTypes.STYP", 1);

  Init(nullptr);
  SdifFileT *p = gSdifPredefinedTypes;
  ASSERT_NE(p, nullptr);
  SdifMatrixTypeT *m = SdifGetMatrixType(p->MatrixTypesTable, Sig("1ABC"));
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(Columns(m), (Names{"a", "b"}));
  EXPECT_EQ(m->ModifMode, 0);
  SdifFrameTypeT *fr = SdifGetFrameType(p->FrameTypesTable, Sig("1XYZ"));
  ASSERT_NE(fr, nullptr);
  // The declaration "1ABC Role;" comes back as signature, space and role, without the semicolon.
  EXPECT_EQ(Components(fr), (Names{"1ABC Role"}));
  // The types file replaces the built-in text.
  EXPECT_EQ(SdifHashTableGetNbData(p->MatrixTypesTable), 1);
  EXPECT_TRUE(gReports.empty()) << Tags();

  // TearDown calls SdifGenKill again, so the library has to accept a second kill with no start in
  // between.
  SdifGenKill();
  // rmdir removes only an empty directory, so the file goes first, and the process leaves the
  // directory before it is removed.
  unlink("MyTypes.STYP");
  ASSERT_EQ(chdir(cwd), 0);
  rmdir(dir);
}

TEST_F(PredefinedTypesTest, CodedSetBuilders)
{
  Init(nullptr);
  struct MRow {
    SdifMatrixTypeT *(*build)(void);
    const char *sig;
    Names columns;
  };
  // The coded set isn't a copy of the built-in text: here 1FQ0 has Frequency, Mode and Hit instead
  // of four columns, and 1CHA has four channels instead of two.
  const MRow matrices[] = {
      {CreateM_1FQ0, "1FQ0", {"Frequency", "Mode", "Hit"}},
      {CreateM_1FOF, "1FOF", {"Frequency", "Amplitude", "BandWidth", "Tex", "DebAtt", "Atten", "Phase"}},
      {CreateM_1CHA, "1CHA", {"Channel1", "Channel2", "Channel3", "Channel4"}},
      {CreateM_1RES, "1RES", {"Frequency", "Amplitude", "BandWidth", "Saliance", "Correction"}},
      {CreateM_1DIS, "1DIS", {"Distribution", "Amplitude"}},
  };
  for (const MRow &r : matrices) {
    SdifMatrixTypeT *t = r.build();
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->Signature, Sig(r.sig));
    EXPECT_EQ(Columns(t), r.columns);
    EXPECT_EQ(t->ModifMode, 0);
    // The builders don't register their result in a table here, so the test kills each type
    // itself.
    SdifKillMatrixType(t);
  }
  struct FRow {
    SdifFrameTypeT *(*build)(void);
    const char *sig;
    Names components;
  };
  // These frames use the same matrix signatures in the same order as the built-in text, but
  // several roles differ, such as NoiseInfo against NoiseDistribution for 1NOI.
  const FRow frames[] = {
      {CreateF_1FOB, "1FOB", {"1FQ0 PitchModeHit", "1FOF Formants", "1CHA FormantsChannels"}},
      {CreateF_1REB, "1REB", {"1RES Filters", "1CHA FiltersChannels"}},
      {CreateF_1NOI, "1NOI", {"1DIS NoiseInfo"}},
  };
  for (const FRow &r : frames) {
    SdifFrameTypeT *t = r.build();
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->Signature, Sig(r.sig));
    EXPECT_EQ(Components(t), r.components);
    EXPECT_EQ(t->ModifMode, 0);
    SdifKillFrameType(t);
  }
  EXPECT_TRUE(gReports.empty()) << Tags();
}

TEST_F(PredefinedTypesTest, CodedSetKeepsTypesAlreadyPresent)
{
  Init(nullptr);
  SdifFileT *f = SdifFOpen("coded", eModePredefinedTypes);
  // An empty type stands in for one the file already has; the pointer comparison after the load
  // shows that it was neither replaced nor rebuilt.
  SdifMatrixTypeT *own = SdifCreateMatrixType(Sig("1FQ0"), nullptr);
  SdifPutMatrixType(f->MatrixTypesTable, own);
  EXPECT_EQ(SdifTakeCodedPredefinedTypes(f), f);
  EXPECT_EQ(SdifGetMatrixType(f->MatrixTypesTable, Sig("1FQ0")), own);
  // The existing 1FQ0 plus the coded 1FOF, 1CHA, 1RES and 1DIS make 5; the frame types are 1FOB,
  // 1REB and 1NOI.
  EXPECT_EQ(SdifHashTableGetNbData(f->MatrixTypesTable), 5);
  EXPECT_EQ(SdifHashTableGetNbData(f->FrameTypesTable), 3);
  // Four channels show that this type came from the coded set, as the built-in text gives 1CHA
  // only two.
  EXPECT_EQ(Columns(SdifGetMatrixType(f->MatrixTypesTable, Sig("1CHA"))),
            (Names{"Channel1", "Channel2", "Channel3", "Channel4"}));
  // A second time changes nothing.
  SdifCreatePredefinedTypes(f->MatrixTypesTable, f->FrameTypesTable);
  EXPECT_EQ(SdifHashTableGetNbData(f->MatrixTypesTable), 5);
  EXPECT_EQ(SdifHashTableGetNbData(f->FrameTypesTable), 3);
  SdifFClose(f);
}

}  // namespace
