/* Predefined types: the built-in definition text and the coded set. */
#include "SdifPreTypes.h"

#include <stdio.h>

#include "SdifFGet.h"
#include "SdifFile.h"
#include "SdifFrameType.h"
#include "SdifHard_OS.h"
#include "SdifInternal.h"
#include "SdifMatrixType.h"
#include "SdifString.h"

namespace {
/* Frees a growable string however the scope is left: an error function that
 * throws (as the object layer's does) may leave from any report. */
struct SdifStringOwner {
  // Owned from construction on. Keep one owner per string, since a copy of this struct would free
  // the same string a second time.
  SdifStringT *str;
  ~SdifStringOwner() { SdifStringFree(str); }
};
}

// Adjacent literals join into one text, so each definition needs its own "\n"; the 1MRK entry
// spans two literals and has it only at the end of the second. A 1MTD line lists a matrix type's
// columns separated by commas, a 1FTD line a frame type's components, each a matrix signature and
// a name closed by a semicolon. All 1MTD lines come before the 1FTD lines, so every matrix
// signature a frame type uses is defined above it.
const char *const gSdifPredefinedTypesText =
    "1MTD 1NVT {NVTText}\n"
    "1MTD 1TYP {TYPText}\n"
    "1MTD 1IDS {IDSText}\n"
    "\n"
    "1MTD 1GAI {Gain}\n"
    "1MTD IWIN {WindowIdentifier, WindowSize}\n"
    "1MTD 1WIN {Samples}\n"
    "\n"
    "1MTD 1CHA {Channel1, Channel2}\n"
    "1MTD 1FQ0 {Frequency, Confidence, Score, RealAmplitude}\n"
    "1MTD 1PIC {Frequency, Amplitude, Phase, Confidence}\n"
    "1MTD 1TRC {Index, Frequency, Amplitude, Phase}\n"
    "1MTD 1HRM {Index, Frequency, Amplitude, Phase}\n"
    "1MTD 1HRE {MeanDeltaFrequency, Harmonicity, WeightedHarmonicity}\n"
    "\n"
    "1MTD IENV {HighestBinFrequency, ScaleType, BreakFrequency}\n"
    "1MTD 1ENV {Env}\n"
    "1MTD ITFC {SamplingRate, Order}\n"
    "1MTD 1CEC {CepstralCoefficients}\n"
    "1MTD 1ARA {AutoRegressiveCoefficients}\n"
    "1MTD 1ARK {ReflectionCoefficients}\n"
    "1MTD 1ARR {AutoCorrelationCoefficients}\n"
    "\n"
    "1MTD 1FOF {Frequency, Amplitude, BandWidth, Tex, DebAtt, Atten, Phase}\n"
    "1MTD 2RES {Frequency, Amplitude, DecayRate, Phase}\n"
    "1MTD 1RES {Frequency, Amplitude, BandWidth, Saliance, Correction}\n"
    "1MTD 1DIS {Distribution, Amplitude}\n"
    "\n"
    "1MTD ISTF {DFTPeriod, WindowDuration, FFTSize}\n"
    "1MTD 1STF {Real, Imaginary}\n"
    "\n"
    "1MTD INRG {Scale, NormalisationFactor}\n"
    "1MTD 1NRG {Energy}\n"
    "1MTD 1BND {LowerFrequencyLimit, UpperFrequencyLimit}\n"
    "\n"
    "1MTD ITDS {SamplingRate}\n"
    "1MTD 1TDS {Sample}\n"
    "\n"
    "1MTD 1PEM {Identifier, Parameter1, Parameter2, Parameter3}\n"
    "1MTD ITMR {Index, Frequency, Amplitude, Phase}\n"
    "1MTD ITMI {Index}\n"
    "1MTD 1BEG {Id}\n"
    "1MTD 1END {Id}\n"
    "1MTD 1SEG {Confidence}\n"
    "1MTD 1LAB {Chars}\n"
    "\n"
    "1MTD 1VUN {VoicingCoefficient}\n"
    "1MTD 1VUF {CuttingFrequency}\n"
    "\n"
    "1MTD 1MID {Status, Data1, Data2}\n"
    "1MTD 1SYX {Data}\n"
    "\n"
    "1MTD EMPM {Value, Index}\n"
    "1MTD EMJR {Record}\n"
    "\n"
    "1FTD 1NVT {1NVT NameValueTable;}\n"
    "1FTD 1TYP {1TYP TypeDefinitions;}\n"
    "1FTD 1IDS {1IDS StreamInfo;}\n"
    "\n"
    "1FTD 1GAI {1GAI Gain;}\n"
    "1FTD 1WIN {IWIN WindowInfo; 1WIN Window;}\n"
    "\n"
    "1FTD 1FQ0 {1FQ0 FundamentalFrequencyEstimate;}\n"
    "1FTD 1PIC {1PIC PickedPeaks;}\n"
    "1FTD 1TRC {1TRC SinusoidalTracks;}\n"
    "1FTD 1HRM {1HRM HarmonicPartials;}\n"
    "1FTD 1HRE {1HRE HarmonicityEstimate;}\n"
    "\n"
    "1FTD 1ENV {IENV SpectralEnvelopeInfo; 1ENV SpectralEnvelope; 1GAI Gain;}\n"
    "1FTD 1CEC {1CEC CepstralCoefs;}\n"
    "1FTD 1ARA {1GAI Gain; 1ARA ARACoefs;}\n"
    "1FTD 1ARK {1GAI Gain; 1ARK ARKCoefs;}\n"
    "1FTD 1ARR {1ARR ARRCoefs;}\n"
    "\n"
    "1FTD 1NOI {1DIS NoiseDistribution;}\n"
    "1FTD 1FOB {1FQ0 FundamentalFrequencyEstimate; 1FOF Formants; 1CHA Channels;}\n"
    "1FTD 1REB {1RES Filters; 1CHA Channels;}\n"
    "\n"
    "1FTD ISTF {ISTF FourierTransformInfo;}\n"
    "1FTD 1STF {ISTF FourierTransformInfo; 1STF FourierTransform; 1WIN Window;}\n"
    "\n"
    "1FTD 1NRG {INRG ScaleAndFactor; 1NRG Energy; IWIN WindowInfo; 1WIN Window;}\n"
    "1FTD 1BND {1BND Bands;}\n"
    "\n"
    "1FTD 1SEG {1SEG Segmentation;}\n"
    "1FTD 1MRK {1BEG SegmentStart; 1END SegmentEnd; 1SEG Segmentation; 1LAB Label; "
    "1PEM PeriodMarker; ITMR TransientMarkerRepresentation; ITMI TransientMarkerIdentifier;}\n"
    "\n"
    "1FTD 1VUV {1VUN VoicedUnvoicedNorm; 1VUF VoicedUnvoicedFreq;}\n"
    "1FTD 1MID {1MID MIDIEvent; 1SYX MIDISystemExclusive;}\n"
    "1FTD EFPM {EMPM Tableau; EMJR EndRecording;}\n";

// Copies the constant text into a growable string, the form the type parser takes, and lets that
// parser fill the tables. The file is returned whether or not the types were loaded, so the result
// does not tell success from failure.
SdifFileT *SdifTakeCodedPredefinedTypesfromString(SdifFileT *SdifF)
{
  SdifStringT *SdifString = SdifStringNew();
  if (!SdifString)
    return SdifF;
  // Declared after the null check, so the destructor only ever gets a real string; from here on
  // both the normal return and an exception free it.
  SdifStringOwner owner = {SdifString};
  if (!SdifStringAppend(SdifString, gSdifPredefinedTypesText))
    fprintf(stderr, "CANNOT APPEND THE TYPE DEFINITION STRING !!!! \n");
  SdifFGetAllTypefromSdifString(SdifF, SdifString);
  return SdifF;
}

/* ---- Coded set ---- */

namespace {

// Takes exactly the first four characters without checking the length, so the text must have at
// least four.
SdifSignature Sig(const char *s)
{
  return SdifSignatureFromChars(s[0], s[1], s[2], s[3]);
}

// Appends the names in array order, which becomes the column order. The array must end with NULL,
// as no count is passed. The caller owns the result, which is NULL when the type could not be
// created.
SdifMatrixTypeT *BuildMatrixType(const char *Signature, const char *const *Columns)
{
  SdifMatrixTypeT *MatrixType = SdifCreateMatrixType(Sig(Signature), NULL);
  if (!MatrixType)
    return NULL;
  for (; *Columns; Columns++)
    SdifMatrixTypeInsertTailColumnDef(MatrixType, *Columns);
  // Closed only once every column is in.
  MatrixType->ModifMode = eNoModif;
  return MatrixType;
}

/* Components as pairs: matrix signature, name, ..., NULL. */
SdifFrameTypeT *BuildFrameType(const char *Signature, const char *const *Components)
{
  SdifFrameTypeT *FrameType = SdifCreateFrameType(Sig(Signature), NULL);
  if (!FrameType)
    return NULL;
  // The test of Components[0] comes first so that a single NULL ends the list. For {"1DIS",
  // "NoiseInfo", NULL} the first pass uses items 0 and 1, then the step of two lands on item 2,
  // and item 3, past the array, is not read.
  for (; Components[0] && Components[1]; Components += 2)
    SdifFrameTypePutComponent(FrameType, Sig(Components[0]), Components[1]);
  FrameType->ModifMode = eNoModif;
  return FrameType;
}

} // namespace

// Three columns here, whereas the built-in text gives 1FQ0 four: Frequency, Confidence, Score and
// RealAmplitude. Only the first column agrees, so which set was loaded decides what columns 2 and
// 3 mean.
SdifMatrixTypeT *CreateM_1FQ0(void)
{
  static const char *const c[] = {"Frequency", "Mode", "Hit", NULL};
  return BuildMatrixType("1FQ0", c);
}

SdifMatrixTypeT *CreateM_1FOF(void)
{
  static const char *const c[] = {"Frequency", "Amplitude", "BandWidth", "Tex",
                                  "DebAtt", "Atten", "Phase", NULL};
  return BuildMatrixType("1FOF", c);
}

// Four channels, against the two of the built-in text.
SdifMatrixTypeT *CreateM_1CHA(void)
{
  static const char *const c[] = {"Channel1", "Channel2", "Channel3", "Channel4", NULL};
  return BuildMatrixType("1CHA", c);
}

SdifMatrixTypeT *CreateM_1RES(void)
{
  static const char *const c[] = {"Frequency", "Amplitude", "BandWidth", "Saliance",
                                  "Correction", NULL};
  return BuildMatrixType("1RES", c);
}

SdifMatrixTypeT *CreateM_1DIS(void)
{
  static const char *const c[] = {"Distribution", "Amplitude", NULL};
  return BuildMatrixType("1DIS", c);
}

// Components refer to matrices by signature alone, so this can be built before or without the
// matrix types. The component names differ from those of the built-in text, for example
// PitchModeHit instead of FundamentalFrequencyEstimate for 1FQ0.
SdifFrameTypeT *CreateF_1FOB(void)
{
  static const char *const c[] = {"1FQ0", "PitchModeHit", "1FOF", "Formants",
                                  "1CHA", "FormantsChannels", NULL};
  return BuildFrameType("1FOB", c);
}

SdifFrameTypeT *CreateF_1REB(void)
{
  static const char *const c[] = {"1RES", "Filters", "1CHA", "FiltersChannels", NULL};
  return BuildFrameType("1REB", c);
}

SdifFrameTypeT *CreateF_1NOI(void)
{
  static const char *const c[] = {"1DIS", "NoiseInfo", NULL};
  return BuildFrameType("1NOI", c);
}

// Either table may be null and is then skipped without affecting the other. Running it again on
// the same tables adds nothing that is already there.
void SdifCreatePredefinedTypes(SdifHashTableT *MatrixTypesTable, SdifHashTableT *FrameTypesTable)
{
  // The signature is repeated beside each builder so that presence can be tested before building;
  // it must equal the one the builder itself uses, or the test would look up a different type from
  // the one put in.
  static const struct {
    const char *Signature;
    SdifMatrixTypeT *(*Build)(void);
  } Matrices[] = {{"1FQ0", CreateM_1FQ0}, {"1FOF", CreateM_1FOF}, {"1CHA", CreateM_1CHA},
                  {"1RES", CreateM_1RES}, {"1DIS", CreateM_1DIS}};
  static const struct {
    const char *Signature;
    SdifFrameTypeT *(*Build)(void);
  } Frames[] = {{"1FOB", CreateF_1FOB}, {"1REB", CreateF_1REB}, {"1NOI", CreateF_1NOI}};

  /* A signature already present keeps its type; nothing is built for it. */
  if (MatrixTypesTable)
    for (const auto &m : Matrices)
      if (!SdifGetMatrixType(MatrixTypesTable, Sig(m.Signature))) {
        SdifMatrixTypeT *MatrixType = m.Build();
        // A type the table did not take still belongs to this function and is killed here; one
        // that was taken is left to the table.
        if (MatrixType && !SdifPutMatrixType(MatrixTypesTable, MatrixType))
          SdifKillMatrixType(MatrixType);
      }
  if (FrameTypesTable)
    for (const auto &f : Frames)
      if (!SdifGetFrameType(FrameTypesTable, Sig(f.Signature))) {
        SdifFrameTypeT *FrameType = f.Build();
        if (FrameType && !SdifPutFrameType(FrameTypesTable, FrameType))
          SdifKillFrameType(FrameType);
      }
}

// A null file is passed through untouched. After the built-in text has been loaded, this call
// leaves the types of that text in place, so 1FQ0 keeps its four columns.
SdifFileT *SdifTakeCodedPredefinedTypes(SdifFileT *SdifF)
{
  if (SdifF)
    SdifCreatePredefinedTypes(SdifF->MatrixTypesTable, SdifF->FrameTypesTable);
  return SdifF;
}
