// sdif dump: the text of a small file, row and frame limits, selections,
// and damaged files whose frames before the damage are still shown.
#include <cfloat>
#include <climits>

#include "cli_test_support.h"
#include "dump.h"

using namespace clitest;
using sdifcli::Dump;
using sdifcli::DumpOptions;
using sdifcli::SplitFileArg;

namespace {

// One frame with a matrix of each kind of element, values that need every
// digit of their type to read back, then two small frames.
std::vector<SDIFFrame> SmallFile() {
  SDIFMatrix f4("1ABC", 2, 3, eDataFloat4);
  // Includes a value near the top of the float range, the smallest normal one, and 2^24, beyond
  // which a float can't hold every whole number.
  float const floats[6] = {0.1f, -2.5f, 3.0e38f, 1.0f / 3.0f, FLT_MIN, 16777216.0f};
  // Fills row by row: i = 4 goes to row 1, column 1.
  for (int i = 0; i < 6; ++i) f4.Set(i / 3, i % 3, floats[i]);
  SDIFMatrix f8("1DEF", 1, 2, eDataFloat8);
  f8.Set(0, 0, 0.1);
  f8.Set(0, 1, 1.0 / 3.0);
  SDIFMatrix i2("1I16", 1, 2, eDataInt2);
  // The two ends of the 16-bit range, to catch a lost sign or a wrapped value.
  i2.Set(0, 0, -32768);
  i2.Set(0, 1, 32767);
  SDIFMatrix u4("1U32", 1, 1, eDataUInt4);
  // Has the top bit set, so it would print as -1 if it were taken as signed.
  unsigned int const big = UINT_MAX;
  u4.SetRow(&big, 0);
  // Text runs down the columns.
  SDIFMatrix text("1TXT", 5, 2, eDataText);
  // Five characters without a terminator, one for each row. The zero is an element like the others
  // and must not end the text.
  char const chars[5] = {'h', '"', '\n', '\0', '\xe9'};
  text.SetCol(chars, 0);
  text.SetCol("ab\\cd", 1);
  // The elements of the small matrices count up from their last argument: from 1, three rows of
  // three floats run 1.25 to 9.25, and the single integer is 7.
  return {Frame("1FRM", 2, 0.5, {f4, f8, i2, u4, text}),
          Frame("1FRM", 1, 1.0, {Matrix("1ABC", 3, 3, eDataFloat4, 1)}),
          Frame("1OTH", 1, 1.5, {Matrix("1I16", 1, 1, eDataInt2, 7)})};
}

std::string DumpText(std::string const& name, DumpOptions options = DumpOptions()) {
  return Capture([&](FILE* out) { Dump(SplitFileArg(name), options, out); });
}

}  // namespace

TEST(Dump, TextOfASmallFile) {
  std::string const path = TempPath("small.sdif");
  WriteSdif(path, Header(), SmallFile());
  // Floats show the digits their own type needs, so 1/3 ends in 4 as a float32 and has sixteen 3s
  // as a float64. A dash stands for a column without a name. Each text column is one quoted line,
  // with quotes, backslashes, newlines, zeros and bytes beyond ASCII escaped.
  EXPECT_EQ(DumpText(path),
            "frame 1FRM stream 2 time 0.5 matrices 5\n"
            "  matrix 1ABC float32 rows 2 columns 3: a b c\n"
            "    0.1 -2.5 3e+38\n"
            "    0.33333334 1.1754944e-38 16777216\n"
            "  matrix 1DEF float64 rows 1 columns 2: x -\n"
            "    0.1 0.3333333333333333\n"
            "  matrix 1I16 int16 rows 1 columns 2\n"
            "    -32768 32767\n"
            "  matrix 1U32 uint32 rows 1 columns 1\n"
            "    4294967295\n"
            "  matrix 1TXT text rows 5 columns 2\n"
            "    \"h\\\"\\n\\0\\xe9\"\n"
            "    \"ab\\\\cd\"\n"
            "frame 1FRM stream 1 time 1 matrices 1\n"
            "  matrix 1ABC float32 rows 3 columns 3: a b c\n"
            "    1.25 2.25 3.25\n"
            "    4.25 5.25 6.25\n"
            "    7.25 8.25 9.25\n"
            "frame 1OTH stream 1 time 1.5 matrices 1\n"
            "  matrix 1I16 int16 rows 1 columns 1\n"
            "    7\n");
}

TEST(Dump, LimitsAndSelections) {
  std::string const path = TempPath("small.sdif");
  WriteSdif(path, Header(), SmallFile());
  DumpOptions options;
  options.maxRows = 1;
  options.maxFrames = 2;
  std::string const limited = DumpText(path, options);
  // One row of three is shown, and the rest are counted: 3 - 1 = 2.
  EXPECT_NE(limited.find("  matrix 1ABC float32 rows 3 columns 3: a b c\n"
                         "    1.25 2.25 3.25\n"
                         "    (2 more rows)\n"),
            std::string::npos)
      << limited;
  // The third frame is the one place this signature occurs, so its absence shows that the frame
  // limit held.
  EXPECT_EQ(limited.find("1OTH"), std::string::npos) << limited;

  // Columns keep the names of their place in the file.
  EXPECT_EQ(DumpText(path + "::#1:1FRM.2-3_2-3"),
            "frame 1FRM stream 1 time 1 matrices 1\n"
            "  matrix 1ABC float32 rows 2 columns 2: b c\n"
            "    5.25 6.25\n"
            "    8.25 9.25\n");
  // A matrix selection leaves out the frames it empties.
  EXPECT_EQ(DumpText(path + "::/1I16@1-2"),
            "frame 1OTH stream 1 time 1.5 matrices 1\n"
            "  matrix 1I16 int16 rows 1 columns 1\n"
            "    7\n");
}

TEST(Dump, DamagedFilesShowTheFramesBeforeTheDamage) {
  std::string const path = TempPath("small.sdif");
  WriteSdif(path, Header(), SmallFile());
  std::vector<unsigned char> const whole = Bytes(path);
  std::vector<size_t> const offsets = FrameOffsets(whole);
  // The last offset is where the last frame starts, not where the file ends.
  size_t const third = offsets.back();
  std::string const all = DumpText(path);
  std::string const firstTwo = all.substr(0, all.find("frame 1OTH"));

  struct Case {
    char const* name;
    std::vector<unsigned char> bytes;
    // The text that must be out before the failure.
    std::string shown;
    // How the message must go on after the file name and ": ".
    std::string problem;
  };
  // 30 bytes of the last frame remain: its 24-byte header and 6 bytes of the first matrix header.
  std::vector<unsigned char> cut(whole.begin(), whole.begin() + static_cast<long>(third) + 30);
  std::vector<unsigned char> garbage = whole;
  // Past the 24-byte frame header and the 4-byte matrix signature lies the data type of the
  // frame's first matrix.
  SetBE32(garbage, third + 24 + 4, 0x0108);
  // Two bytes are too few for another frame header. The frames themselves are whole, so all of
  // them are shown and the problem lies at the old end of the file.
  std::vector<unsigned char> tail = whole;
  tail.push_back('x');
  tail.push_back('y');
  std::vector<Case> const cases = {
      {"cut in the last frame", cut, firstTwo, "frame 3 (1OTH) at byte " + std::to_string(third)},
      {"bad data type", garbage, firstTwo, "frame 3 (1OTH) at byte " + std::to_string(third)},
      {"two stray bytes", tail, all, "byte " + std::to_string(whole.size()) + ": 2 bytes"},
  };
  for (Case const& c : cases) {
    std::string const damaged = TempPath("damaged.sdif");
    PutBytes(damaged, c.bytes);
    std::string shown;
    std::string problem;
    try {
      // The failure is caught inside the callback so that Capture returns normally with the text
      // written so far. Caught outside, shown would never be assigned.
      shown = Capture([&](FILE* out) {
        try {
          Dump(SplitFileArg(damaged), DumpOptions(), out);
        } catch (sdifcli::Failure const& e) {
          problem = e.what();
        }
      });
    } catch (...) {
      ADD_FAILURE() << c.name << ": unexpected exception";
    }
    EXPECT_EQ(shown, c.shown) << c.name;
    // Compares just the start of the message: the file name, 2 characters for ": ", and the
    // expected beginning. The wording after that is free.
    EXPECT_EQ(problem.substr(0, damaged.size() + 2 + c.problem.size()), damaged + ": " + c.problem)
        << c.name << ": " << problem;
  }

  // The first frames of a file are shown without reading the rest.
  DumpOptions first;
  first.maxFrames = 1;
  std::string const damaged = TempPath("damaged.sdif");
  PutBytes(damaged, garbage);
  // The first frame is on stream 2, so the first match for stream 1 is where the second frame's
  // text begins. The damage in the third frame must not be reached.
  EXPECT_EQ(DumpText(damaged, first), all.substr(0, all.find("frame 1FRM stream 1")));
}
