// The program's structure walk as sdif check reports it: whole files, and
// damaged copies with the first problem, its frame and its offset.
#include <sys/stat.h>
#include <unistd.h>

#include "check.h"
#include "reader.h"
#include "cli_test_support.h"
#include "walk.h"

using namespace clitest;
using sdifcli::CheckFile;
using sdifcli::CheckResult;

namespace {

// Three 1FRM frames: a float32 1ABC of 1 to 3 rows and 3 columns (no
// padding) and an int16 1DEF of 1 x 3 (2 bytes of padding).
std::vector<SDIFFrame> ThreeFrames() {
  std::vector<SDIFFrame> frames;
  for (int i = 0; i < 3; ++i)
    frames.push_back(Frame("1FRM", 1, 0.5 * i,
                           {Matrix("1ABC", i + 1, 3, eDataFloat4, i),
                            Matrix("1DEF", 1, 3, eDataInt2, i)}));
  return frames;
}

}  // namespace

TEST(Check, WholeFilesOfEveryDataTypeAndSeveralStreams) {
  std::string const path = TempPath("whole.sdif");
  WriteSdif(path, FullHeader(), MixedFrames(13));
  CheckResult const r = CheckFile(path);
  EXPECT_TRUE(r.whole) << r.problem;
  EXPECT_EQ(r.frames, 13u);
  EXPECT_EQ(r.bytes, Bytes(path).size());

  // Frames without a recorded size are walked through their matrices.
  std::vector<unsigned char> b = Bytes(path);
  for (size_t at : FrameOffsets(b))
    if (!sdifcli::IsHeaderChunkSignature(GetBE32(b, at))) SetBE32(b, at + 4, 0xFFFFFFFFu);
  std::string const unrecorded = TempPath("unrecorded.sdif");
  PutBytes(unrecorded, b);
  EXPECT_TRUE(CheckFile(unrecorded).whole) << CheckFile(unrecorded).problem;

  // A file of header chunks only, and one of a general header only.
  std::string const headerOnly = TempPath("header_only.sdif");
  WriteSdif(headerOnly, FullHeader(), {});
  EXPECT_TRUE(CheckFile(headerOnly).whole);
  EXPECT_EQ(CheckFile(headerOnly).frames, 0u);
  b = Bytes(headerOnly);
  b.resize(16);
  PutBytes(headerOnly, b);
  EXPECT_TRUE(CheckFile(headerOnly).whole);
}

TEST(Check, FirstProblemWithFrameAndOffset) {
  std::string const path = TempPath("base.sdif");
  Header header;
  header.tables.push_back(Table(0xFFFFFFFDu, {{"Creator", "check"}}));
  WriteSdif(path, header, ThreeFrames());
  std::vector<unsigned char> const base = Bytes(path);
  std::vector<size_t> const offsets = FrameOffsets(base);
  ASSERT_EQ(offsets.size(), 5u);  // 1NVT, 1TYP, three frames
  size_t const nvt = offsets[0];
  size_t const f2 = offsets[3];
  size_t const f3 = offsets[4];
  size_t const m1 = f2 + 24;           // 1ABC 2 x 3 float32: 16 + 24 bytes
  size_t const m2 = m1 + 16 + 24;      // 1DEF 1 x 3 int16: 16 + 6 + 2 bytes
  size_t const size = base.size();

  struct Case {
    char const* name;
    std::function<void(std::vector<unsigned char>&)> damage;
    std::string problem;  // the start of the description
    size_t offset;
  };
  std::vector<Case> const cases = {
      {"cut in a frame header", [&](auto& b) { b.resize(f2 + 10); },
       "frame 2 (1FRM) at byte " + std::to_string(f2) +
           ": file cut inside the frame header (10 of 24 bytes)",
       f2},
      {"cut in matrix data", [&](auto& b) { b.resize(m1 + 16 + 5); },
       "frame 2 (1FRM) at byte " + std::to_string(f2) + ": file cut inside matrix 1 of 2 (1ABC) at byte " +
           std::to_string(m1) + " (2 x 3 float32): it needs 40 bytes, 21 remain",
       f2},
      {"cut in padding", [&](auto& b) { b.resize(m2 + 16 + 7); },
       "frame 2 (1FRM) at byte " + std::to_string(f2) + ": file cut inside matrix 2 of 2 (1DEF)", f2},
      {"size field too large", [&](auto& b) { SetBE32(b, f2 + 4, GetBE32(b, f2 + 4) + 8); },
       "frame 2 (1FRM) at byte " + std::to_string(f2) + ": size field", f2},
      {"size field too small", [&](auto& b) { SetBE32(b, f2 + 4, GetBE32(b, f2 + 4) - 8); },
       "frame 2 (1FRM) at byte " + std::to_string(f2) + ": size field", f2},
      {"size field of the last frame too large",
       [&](auto& b) { SetBE32(b, f3 + 4, GetBE32(b, f3 + 4) + 8); },
       "frame 3 (1FRM) at byte " + std::to_string(f3) + ": size field", f3},
      {"size field below 16", [&](auto& b) { SetBE32(b, f2 + 4, 8); },
       "frame 2 (1FRM) at byte " + std::to_string(f2) + ": size field 8 is below 16", f2},
      {"frame signature", [&](auto& b) { b[f2 + 1] = 0x01; },
       "frame 2 at byte " + std::to_string(f2) + ": signature 0x3101524d is not four printable",
       f2},
      {"matrix signature", [&](auto& b) { b[m2] = 0; },
       "frame 2 (1FRM) at byte " + std::to_string(f2) + ": matrix 2 of 2 at byte " +
           std::to_string(m2) + ": signature",
       f2},
      {"data type", [&](auto& b) { SetBE32(b, m1 + 4, 0x0108); },
       "frame 2 (1FRM) at byte " + std::to_string(f2) + ": matrix 1 of 2 (1ABC) at byte " +
           std::to_string(m1) + ": data type int64 is not one that can be read",
       f2},
      {"padding", [&](auto& b) { b[m2 + 16 + 6] = 0x55; },
       "frame 2 (1FRM) at byte " + std::to_string(f2) + ": matrix 2 of 2 (1DEF) at byte " +
           std::to_string(m2) + ": padding is not zero",
       f2},
      {"matrix count far above the file",
       [&](auto& b) {
         SetBE32(b, f3 + 4, 0xFFFFFFFFu);
         SetBE32(b, f3 + 20, 0x7FFFFFFF);
       },
       "frame 3 (1FRM) at byte " + std::to_string(f3) + ": file cut inside the frame: matrix 3 of "
       "2147483647 has 0 of its 16 header bytes",
       f3},
      {"stray bytes", [&](auto& b) { b.push_back('a'), b.push_back('b'); },
       "byte " + std::to_string(size) + ": 2 bytes at the end of the file form no frame", size},
      {"zeros after the frames", [&](auto& b) { b.resize(size + 40, 0); },
       "byte " + std::to_string(size) + ": 40 bytes of zeros at the end of the file form no frame",
       size},
      {"garbage after the frames", [&](auto& b) { b.resize(size + 40, 0xFF); },
       "frame 4 at byte " + std::to_string(size) + ": signature 0xffffffff", size},
      {"header chunk size", [&](auto& b) { SetBE32(b, nvt + 4, GetBE32(b, nvt + 4) + 8); },
       "header chunk 1 (1NVT) at byte " + std::to_string(nvt) + ": size field", nvt},
      {"format version", [&](auto& b) { SetBE32(b, 8, 2); },
       "general header: format version 2 (only version 3 is read)", 0},
      {"cut general header", [&](auto& b) { b.resize(10); },
       "general header: file cut inside the general header (10 of 16 bytes)", 0},
      {"not SDIF", [&](auto& b) { b[3] = 'G'; },
       "general header: not an SDIF file", 0},
      {"empty", [&](auto& b) { b.clear(); }, "general header: empty file", 0},
  };
  for (Case const& c : cases) {
    std::vector<unsigned char> b = base;
    c.damage(b);
    std::string const damaged = TempPath("damaged.sdif");
    PutBytes(damaged, b);
    CheckResult const r = CheckFile(damaged);
    EXPECT_FALSE(r.whole) << c.name;
    EXPECT_EQ(r.problem.substr(0, c.problem.size()), c.problem) << c.name << ": " << r.problem;
    EXPECT_EQ(r.offset, c.offset) << c.name;
  }
}

TEST(Check, FilesThatCannotBeReadAtAllAreFailures) {
  std::string const dir = TempPath("dir");
  mkdir(dir.c_str(), 0755);
  // Opening a FIFO must not wait for a writer.
  std::string const fifo = TempPath("fifo");
  unlink(fifo.c_str());
  ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
  for (std::string const& path : {dir, fifo, TempPath("missing.sdif"), std::string()})
    EXPECT_THROW(CheckFile(path), sdifcli::Failure) << path;
}

TEST(Check, HeaderChunkTextMustEndWhereItsSizeSays) {
  // A 1NVT chunk without matrices holds its text right after the frame
  // header; here its size field counts 8 zero bytes beyond the text, which
  // the library does not read as part of it.
  std::string const text = "{\n  Creator\tx;\n}\n";
  std::vector<unsigned char> b = {'S', 'D', 'I', 'F', 0, 0, 0, 8, 0, 0, 0, 3, 0, 0, 0, 1};
  size_t const chunk = b.size();
  b.insert(b.end(), {'1', 'N', 'V', 'T', 0, 0, 0, 0, 0xFF, 0xEF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                     0xFF, 0xFF, 0xFF, 0xFF, 0xFD, 0, 0, 0, 0});
  b.insert(b.end(), text.begin(), text.end());
  b.resize(b.size() + 8, 0);
  SetBE32(b, chunk + 4, static_cast<uint32_t>(b.size() - chunk - 8));
  size_t const textEnd = chunk + 24 + text.size();
  std::string const path = TempPath("nvt.sdif");
  PutBytes(path, b);

  std::string const problem = "header chunks: their text ends at byte " + std::to_string(textEnd) +
                              ", their sizes at byte " + std::to_string(b.size());
  CheckResult const r = CheckFile(path);
  EXPECT_FALSE(r.whole);
  EXPECT_EQ(r.problem, problem);
  EXPECT_EQ(r.offset, chunk);
  // The subcommands that read frames stop there too.
  try {
    sdifcli::FrameReader reader(sdifcli::SplitFileArg(path));
    ADD_FAILURE() << "opened";
  } catch (sdifcli::Failure const& e) {
    EXPECT_EQ(std::string(e.what()), path + ": " + problem);
  }
}
