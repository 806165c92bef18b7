// Damaged and hostile files read through the entity: every one ends in an
// exception of the object layer or a normal end, within bounds, and the
// entity stays usable.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <random>

#include "test_sdifentity_read_support.h"

using namespace Kestrin;
using namespace rtest;

namespace {

typedef std::vector<unsigned char> Bytes;

// Opening with "wb" truncates, so the same path can be reused for one damaged file after another,
// and an empty b leaves a file of zero bytes.
void PutFile(std::string const& path, Bytes const& b) {
  FILE* f = std::fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  if (!b.empty()) std::fwrite(b.data(), 1, b.size(), f);
  std::fclose(f);
}

// Stores v big-endian, the byte order of SDIF: 0x0108 becomes 00 00 01 08. A field that would not
// fit entirely inside b is skipped, so an offset built on a failed Find changes nothing instead of
// writing past the end.
void Put32(Bytes& b, size_t at, uint32_t v) {
  if (at + 4 > b.size()) return;
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<unsigned char>(v >> (24 - 8 * i));
}

// Returns the offset of the first match, or b.size() when there is none. The bound is written as i
// + n so that a buffer shorter than the text does not wrap around in unsigned arithmetic.
size_t Find(Bytes const& b, char const* text) {
  size_t const n = std::strlen(text);
  for (size_t i = 0; i + n <= b.size(); ++i)
    if (std::memcmp(&b[i], text, n) == 0) return i;
  return b.size();
}

// How a damaged file is read.
enum class Mode { Plain, Selected, Directory };

// Reads the whole file; a frame count far above what the file can hold
// means the reader does not advance.
void ReadThrough(SDIFEntity& in, std::string const& name, Mode mode) {
  try {
    if (!in.OpenRead(name.c_str())) return;
    // The directory has to be switched on before the first frame is read; later the call throws.
    if (mode == Mode::Directory && !in.EnableFrameDir()) return;
    SDIFFrame f;
    for (int n = 0; !in.IsEof(); ++n) {
      // The good file has five frames, so the limit is far out of reach for a reader that moves
      // forward. The assertion leaves this helper alone; callers learn of it through
      // HasFatalFailure.
      ASSERT_LT(n, 10000) << "no progress";
      if (mode == Mode::Plain)
        in.ReadNextFrame(f);
      else
        in.ReadNextSelectedFrame(f);
    }
    // By now the loop has reached the end, so 0.15 makes the search go back through the entries
    // collected from damaged frames. After the rewind, 100.0 lies beyond the good file's last
    // time, 0.5, and drives the search forward. An object layer exception from either is an
    // accepted outcome; other exception types escape the handler and fail the test.
    if (mode == Mode::Directory) {
      in.ReadNextSelectedFrame(f, 0.15);
      in.Rewind();
      in.ReadNextSelectedFrame(f, 100.0);
    }
  } catch (SDIFException const&) {
  }
}

// Keeps one intact file on disk and its bytes in memory. Tests damage a copy of the bytes, so no
// change carries over into the next case.
class BadInputTest : public ::testing::Test {
protected:
  void SetUp() override {
    good = TestPath("good.sdif");
    damaged = TestPath("damaged.sdif");
    SDIFNameValueTable t;
    t.AddNameValue("Name", "value");
    std::vector<SDIFFrame> frames = Sequence(4);
    // This frame adds a text matrix and a two-byte integer matrix to the sequence, so the damage
    // also meets those data types.
    frames.push_back(Frame("1FRM", 2, 0.5,
                           {Matrix("1ABC", 2, 3, eDataText), Matrix("1DEF", 3, 1, eDataUInt2)}));
    WriteFile(good, frames, {t});
    bytes = ktest::FileBytes(good);
    SDIFEntity probe;
    ASSERT_TRUE(probe.OpenRead(good.c_str()));
    first = static_cast<size_t>(probe.GetFirstFramePos());
    ASSERT_GT(first, 16u);
  }

  // The entity that read the damaged file still reads a good one.
  void ExpectReusable(SDIFEntity& in) {
    in.Close();
    ASSERT_TRUE(in.OpenRead(good.c_str()));
    SDIFFrame f;
    // Counts the reads that return a positive size: four frames from Sequence plus the one added
    // in SetUp.
    int frames = 0;
    while (!in.IsEof()) frames += in.ReadNextFrame(f) > 0;
    EXPECT_EQ(frames, 5);
  }

  void ReadDamaged(Bytes const& b) {
    PutFile(damaged, b);
    // A fresh entity for each mode keeps the state left by one failed read from influencing the
    // next mode.
    for (Mode mode : {Mode::Plain, Mode::Selected, Mode::Directory}) {
      SDIFEntity in;
      ReadThrough(in, damaged, mode);
      ExpectReusable(in);
    }
  }

  std::string good, damaged;
  Bytes bytes;
  size_t first = 0;  // first frame
};

TEST_F(BadInputTest, FilesCutAnywhere) {
  // The cuts run from the empty file to one byte short of the whole, so each header, chunk and
  // matrix boundary is hit once.
  for (size_t n = 0; n < bytes.size(); ++n) {
    SCOPED_TRACE(n);
    ReadDamaged(Bytes(bytes.begin(), bytes.begin() + n));
    if (HasFatalFailure()) return;
  }
}

TEST_F(BadInputTest, HeaderFieldsThatLie) {
  // The frame header takes 24 bytes, with its size at offset 4 and its matrix count at 20. In the
  // matrix header that follows, the data type is at 4, the rows at 8 and the columns at 12.
  size_t const m = first + 24;  // first matrix header
  size_t const typ = Find(bytes, "1TYP");
  struct Case {
    char const* what;
    size_t at;
    uint32_t value;
  };
  Case const cases[] = {
      {"general header signature", 0, 0x41424344},
      {"general header size", 4, 0xFFFFFFF0},
      {"format version", 8, 99},
      {"chunk size", 20, 0x7FFFFFF0},
      {"chunk size too small", 20, 3},
      {"type chunk size", typ + 4, 0xFFFFFFFF},
      {"type chunk matrix rows", typ + 32, 0x7FFFFFFF},
      {"frame size huge", first + 4, 0x7FFFFFF0},
      {"frame size small", first + 4, 8},
      {"frame size unknown", first + 4, 0xFFFFFFFF},
      {"matrix count huge", first + 20, 0xFFFFFFFF},
      {"matrix count zero", first + 20, 0},
      {"matrix count one more", first + 20, 3},
      {"frame signature unknown", first, 0x31585858},
      {"frame signature zero", first, 0},
      {"matrix signature zero", m, 0},
      {"matrix signature unknown", m, 0x31585858},
      {"data type 64-bit", m + 4, 0x0108},
      {"data type unknown", m + 4, 0x7777},
      {"data type zero", m + 4, 0},
      {"rows huge", m + 8, 0x7FFFFFFF},
      {"rows negative", m + 8, 0xFFFFFFFF},
      {"columns huge", m + 12, 0x10000000},
      {"rows times columns overflow", m + 8, 0x00010001},
  };
  for (Case const& c : cases) {
    SCOPED_TRACE(c.what);
    Bytes b = bytes;
    Put32(b, c.at, c.value);
    // A case patches one field, but this one needs both. 0x10001 times 0x10001 is 0x100020001,
    // which 32 bits cut down to 0x20001, a harmless looking count. The label selects the second
    // patch, so the two strings must stay equal.
    if (std::strcmp(c.what, "rows times columns overflow") == 0) Put32(b, m + 12, 0x00010001);
    ReadDamaged(b);
    if (HasFatalFailure()) return;
  }
}

TEST_F(BadInputTest, GarbageChunkTexts) {
  size_t const typ = Find(bytes, "1TYP");
  size_t const nvt = Find(bytes, "1NVT");
  // Find returns bytes.size() for a missing chunk, so these checks prove that both chunks exist
  // and lie ahead of the first frame.
  ASSERT_LT(typ, first);
  ASSERT_LT(nvt, first);
  char const* const texts[] = {"{{{{", "}}}}", "1MTD", "1FTD 1FRM", ";;;;", "\n\n\t ", "\xff\xfe\0\x01"};
  for (size_t start : {nvt + 40, typ + 40, typ + 60}) {
    for (char const* t : texts) {
      SCOPED_TRACE(std::to_string(start) + " " + t);
      Bytes b = bytes;
      // Repeats four bytes of the text over twelve, and stops at the first frame so that only the
      // header chunks are damaged. A text needs at least four bytes because of the index.
      for (size_t i = 0; i < 12 && start + i < first; ++i) b[start + i] = t[i % 4];
      ReadDamaged(b);
      if (HasFatalFailure()) return;
    }
  }
}

// Random bytes changed anywhere, reproducible by seed.
TEST_F(BadInputTest, RandomDamage) {
  // The standard fixes the output of mt19937 for a given seed, so a failing round can be repeated
  // on another platform.
  std::mt19937 random(12345);
  for (int round = 0; round < 300; ++round) {
    SCOPED_TRACE(round);
    Bytes b = bytes;
    // Rounds make one to four changes: round 0 makes one, round 3 makes four. In rounds divisible
    // by three the bytes become 0xFF, which drives sizes and counts to large or negative values.
    int const changes = 1 + round % 4;
    for (int i = 0; i < changes; ++i) {
      size_t const at = random() % b.size();
      b[at] = static_cast<unsigned char>(round % 3 == 0 ? 0xFF : random());
    }
    ReadDamaged(b);
    if (HasFatalFailure()) return;
  }
}

TEST_F(BadInputTest, HostileSelectionsInFileNames) {
  // The file stays intact here; the damage is in the selection appended to its name, with numbers
  // out of range, reversed or incomplete.
  char const* const selections[] = {
      "::#99999999999", "::#-1",        "::_4294967295", "::.0-4000000000", "::@x",
      "::#1-",          "::#1-3-5",     ":::::",         "::/",             "::@1e308+1e308",
      "::#0+2147483647", "::_-2147483648-2147483647",
  };
  for (char const* s : selections) {
    SCOPED_TRACE(s);
    for (Mode mode : {Mode::Selected, Mode::Directory}) {
      SDIFEntity in;
      ReadThrough(in, good + s, mode);
      ExpectReusable(in);
    }
  }
}

}  // namespace
