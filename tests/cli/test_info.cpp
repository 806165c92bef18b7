// What sdif info gathers: the header as written, and per stream and frame
// signature the frames, times and matrix shapes, under selections.
#include "cli_test_support.h"
#include "info.h"

using namespace clitest;
using sdifcli::GatherInfo;
using sdifcli::Info;
using sdifcli::SplitFileArg;

namespace {

std::string Describe(sdifcli::StreamStats const& s) {
  // Packs the statistics into one line that the tests compare as text. "2 1FRM 2 @0.1-0.5 [1ABC
  // float32 2 r2-2 c3-3]" is stream 2 with two 1FRM frames from 0.1 to 0.5, holding two 1ABC
  // matrices of 2 rows and 3 columns.
  std::string text = std::to_string(s.stream) + " " + sdifcli::SignatureText(s.signature) + " " +
                     std::to_string(s.frames) + " @" + sdifcli::FormatDouble(s.firstTime) + "-" +
                     sdifcli::FormatDouble(s.lastTime);
  for (sdifcli::MatrixStats const& m : s.matrices)
    text += " [" + sdifcli::SignatureText(m.signature) + " " + sdifcli::DataTypeName(m.dataType) +
            " " + std::to_string(m.count) + " r" + std::to_string(m.rowsMin) + "-" +
            std::to_string(m.rowsMax) + " c" + std::to_string(m.columnsMin) + "-" +
            std::to_string(m.columnsMax) + "]";
  return text;
}

std::vector<std::string> Streams(Info const& info) {
  std::vector<std::string> lines;
  // Keeps the order of info.streams, so the comparisons check the order as well.
  for (auto const& s : info.streams) lines.push_back(Describe(s));
  return lines;
}

}  // namespace

TEST(Info, HeaderAsWritten) {
  std::string const path = TempPath("header.sdif");
  WriteSdif(path, FullHeader(), MixedFrames(2));
  Info const info = GatherInfo(SplitFileArg(path));
  EXPECT_EQ(info.formatVersion, 3u);
  EXPECT_EQ(info.typesVersion, 1u);
  EXPECT_EQ(info.fileBytes, Bytes(path).size());
  // The tables are indexed below, so a wrong count has to stop the test here.
  ASSERT_EQ(info.tables.size(), 2u);
  EXPECT_EQ(info.tables[0].stream, 0xFFFFFFFDu);
  using Pairs = std::vector<std::pair<std::string, std::string>>;
  // The outer parentheses keep the macro from splitting its arguments at the commas inside the
  // braces. Pairs are compared in order.
  EXPECT_EQ(info.tables[0].pairs, (Pairs{{"Creator", "cli tests"}, {"Title", "mixed"}}));
  EXPECT_EQ(info.tables[1].stream, 2u);
  EXPECT_EQ(info.tables[1].pairs, (Pairs{{"Window", "hann 1024"}}));
  ASSERT_EQ(info.matrixTypes.size(), 2u);
  EXPECT_EQ(info.matrixTypes[0].signature, "1ABC");
  EXPECT_EQ(info.matrixTypes[0].columns, (std::vector<std::string>{"a", "b", "c"}));
  EXPECT_EQ(info.matrixTypes[1].signature, "1DEF");
  ASSERT_EQ(info.frameTypes.size(), 1u);
  EXPECT_EQ(info.frameTypes[0].signature, "1FRM");
  EXPECT_EQ(info.frameTypes[0].components, (Pairs{{"1ABC", "first"}, {"1DEF", "second"}}));
  ASSERT_EQ(info.streamIDs.size(), 2u);
  EXPECT_EQ(info.streamIDs[1].stream, 2u);
  EXPECT_EQ(info.streamIDs[1].source, "analysis");
  EXPECT_EQ(info.streamIDs[1].treeWay, "right/1");
}

TEST(Info, StreamsFramesAndShapesUnderSelections) {
  std::string const path = TempPath("mixed.sdif");
  WriteSdif(path, FullHeader(), MixedFrames(8));
  // Frames 0..7 at 0.1 i: i = 3, 7 are 1OTH of stream 3; the others 1FRM of
  // stream i % 2 + 1 with a 1ABC of i % 4 + 1 rows.  Four header chunks.
  struct Case {
    std::string selection;
    std::vector<std::string> streams;
    // Frames over all streams, so it equals the sum of the counts in the lines above.
    uint64_t frames;
  };
  // Each 1OTH frame holds one matrix of each data type, so two such frames give a count of 2
  // everywhere.
  std::string const all9 = " [1F32 float32 2 r2-2 c3-3] [1F64 float64 2 r2-2 c3-3]"
                           " [1I08 int8 2 r2-2 c3-3] [1I16 int16 2 r2-2 c3-3]"
                           " [1I32 int32 2 r2-2 c3-3] [1U08 uint8 2 r2-2 c3-3]"
                           " [1U16 uint16 2 r2-2 c3-3] [1U32 uint32 2 r2-2 c3-3]"
                           " [1TXT text 2 r2-2 c3-3]";
  // The times are products such as 3 * 0.1, which as doubles aren't exactly 0.3 and print with all
  // their digits.
  std::string const oth3 = "3 1OTH 2 @0.30000000000000004-0.7000000000000001" + all9;
  // Frames 0, 2, 4 and 6 have 1, 3, 1 and 3 rows of 1ABC, hence r1-3.
  std::string const frm1 = "1 1FRM 4 @0-0.6000000000000001 [1ABC float32 4 r1-3 c3-3]"
                           " [1DEF int16 4 r1-1 c3-3]";
  // Frames 1 and 5 both have 2 rows; 3 and 7 would be next but are 1OTH.
  std::string const frm2 = "2 1FRM 2 @0.1-0.5 [1ABC float32 2 r2-2 c3-3] [1DEF int16 2 r1-1 c3-3]";
  // With rows 2-3 and column 2, a 1-row matrix keeps 0 rows and still counts, a 2-row one keeps 1
  // and a 3-row one keeps 2: r0-2 on stream 1, r1-1 on stream 2. The times 0.15 to 0.45 take in
  // frames 2, 3 and 4.
  std::vector<Case> const cases = {
      {"", {frm1, frm2, oth3}, 8},
      {"#2", {frm2}, 2},
      {":1OTH/1TXT", {"3 1OTH 2 @0.30000000000000004-0.7000000000000001 [1TXT text 2 r2-2 c3-3]"}, 2},
      // The matrix selection leaves the 1OTH frames without matrices; rows
      // 2 and 3 of matrices of 1 to 3 rows.
      {"/1ABC_2-3.2",
       {"1 1FRM 4 @0-0.6000000000000001 [1ABC float32 4 r0-2 c1-1]",
        "2 1FRM 2 @0.1-0.5 [1ABC float32 2 r1-1 c1-1]"},
       6},
      {"@0.15-0.45",
       {"1 1FRM 2 @0.2-0.4 [1ABC float32 2 r1-3 c3-3] [1DEF int16 2 r1-1 c3-3]",
        "3 1OTH 1 @0.30000000000000004-0.30000000000000004 [1F32 float32 1 r2-2 c3-3]"
        " [1F64 float64 1 r2-2 c3-3] [1I08 int8 1 r2-2 c3-3] [1I16 int16 1 r2-2 c3-3]"
        " [1I32 int32 1 r2-2 c3-3] [1U08 uint8 1 r2-2 c3-3] [1U16 uint16 1 r2-2 c3-3]"
        " [1U32 uint32 1 r2-2 c3-3] [1TXT text 1 r2-2 c3-3]"},
       3},
      {"#9", {}, 0},
  };
  for (Case const& c : cases) {
    Info const info = GatherInfo(SplitFileArg(path + "::" + c.selection));
    // A selection that matches nothing, such as #9, still counts as a complete reading.
    EXPECT_TRUE(info.complete) << c.selection;
    EXPECT_EQ(Streams(info), c.streams) << c.selection;
    EXPECT_EQ(info.frames, c.frames) << c.selection;
  }

  Info const all = GatherInfo(SplitFileArg(path));
  EXPECT_EQ(all.startTime, 0.0);
  // Written as the product because 0.1 * 7 and 0.7 are different doubles.
  EXPECT_EQ(all.endTime, 0.1 * 7);
  // The offsets include the four header chunks, so entry 4 is the first data frame. The byte count
  // runs from there to the end of the file.
  EXPECT_EQ(all.bytes, all.fileBytes - FrameOffsets(Bytes(path))[4]);
}

TEST(Info, DamagedFileGivesTheFramesBeforeTheProblem) {
  std::string const path = TempPath("cut.sdif");
  WriteSdif(path, FullHeader(), MixedFrames(6));
  std::vector<unsigned char> b = Bytes(path);
  std::vector<size_t> const offsets = FrameOffsets(b);
  // Leaves the last frame its 24-byte header and 6 bytes more, so its signature can still be read
  // for the message.
  b.resize(offsets.back() + 30);
  PutBytes(path, b);
  Info const info = GatherInfo(SplitFileArg(path));
  // Damage among the frames is reported in the result instead of thrown, and what was gathered
  // before it is kept.
  EXPECT_FALSE(info.complete);
  EXPECT_EQ(info.frames, 5u);
  // The problem is placed at the start of the damaged frame, not at the byte where the file ends.
  EXPECT_EQ(info.problemOffset, offsets.back());
  // Frames are numbered from 1 and header chunks aren't counted: five whole ones, then number 6.
  EXPECT_NE(info.problem.find("frame 6 (1FRM)"), std::string::npos) << info.problem;
}

TEST(Info, RefusedSelectionAndUnreadableFilesAreFailures) {
  std::string const path = TempPath("small.sdif");
  WriteSdif(path, FullHeader(), MixedFrames(1));
  // A plain try instead of EXPECT_THROW, because the text of the message is checked too.
  try {
    GatherInfo(SplitFileArg(path + "::#1-3-5"));
    ADD_FAILURE() << "selection accepted";
  } catch (sdifcli::Failure const& e) {
    // 1-3 is already a complete range, so the parser stops at the second dash and quotes the rest,
    // -5.
    EXPECT_EQ(std::string(e.what()),
              path + ": bad selection '#1-3-5': can't parse stream from '-5': Another range symbol "
                     "'-' after complete range");
  }
  // This stream number is refused outright, unlike #9 above, which is accepted and matches no
  // frame.
  EXPECT_THROW(GatherInfo(SplitFileArg(path + "::#99999999")), sdifcli::Failure);
  EXPECT_THROW(GatherInfo(SplitFileArg(TempPath("missing.sdif"))), sdifcli::Failure);
}
