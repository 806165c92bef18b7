// The bytes of a file written through the entity, checked without the
// library's reader: general header, name-value chunks, type chunk, then the
// frames in call order with their sizes, padding and data.
#include <cmath>
#include <cstring>
#include <set>

#include "test_kestrin_support.h"

using namespace Kestrin;

namespace {

// A big-endian cursor walks the finished file in memory, and the test compares each field it
// yields with a value recomputed from the frame index. The writing and checking sides share
// partials, trackValue and levelValue, so floats can be compared exactly. Fields have to be read
// in file order, because each read moves the one shared position. textChunk consumes a whole chunk
// and leaves the cursor on the next signature. The bytes are loaded after the entity is closed,
// when the file is complete.
class Bytes {
public:
  explicit Bytes(std::vector<unsigned char> b) : mB(std::move(b)) {}
  size_t size() const { return mB.size(); }
  bool has(size_t n) const { return mPos + n <= mB.size(); }
  size_t pos() const { return mPos; }
  uint32_t u32() {
    uint32_t v = 0;
    // The first byte ends up highest, so 00 00 03 01 gives 0x0301. at() throws on a truncated
    // file.
    for (int i = 0; i < 4; ++i) v = (v << 8) | mB.at(mPos++);
    return v;
  }
  uint64_t u64() {
    // The high word needs its own statement: the operands of | have no fixed evaluation order, so
    // two u32() calls in one expression could swap the halves.
    uint64_t hi = u32();
    return (hi << 32) | u32();
  }
  double f64() {
    uint64_t bits = u64();
    double d;
    std::memcpy(&d, &bits, 8);
    return d;
  }
  float f32() {
    uint32_t bits = u32();
    float f;
    std::memcpy(&f, &bits, 4);
    return f;
  }
  std::string sig() {
    // Iterator ranges are not bounds-checked as at() is, so four bytes must remain here.
    std::string s(mB.begin() + mPos, mB.begin() + mPos + 4);
    mPos += 4;
    return s;
  }
  std::string text(size_t n) {
    std::string s(mB.begin() + mPos, mB.begin() + mPos + n);
    mPos += n;
    return s;
  }
  // Zero bytes up to the next multiple of 8 counted from start.
  size_t padding(size_t dataBytes) {
    // The outer % 8 turns a full 8 into 0: 12 data bytes need 4, while 16 need none.
    size_t const pad = (8 - dataBytes % 8) % 8;
    for (size_t i = 0; i < pad; ++i) EXPECT_EQ(mB.at(mPos + i), 0) << "padding at " << mPos + i;
    mPos += pad;
    return pad;
  }

private:
  std::vector<unsigned char> mB;
  size_t mPos = 0;
};

// Sinusoidal-track data of frame i: 1 + i % 4 partials of index, frequency,
// amplitude and phase, and one row of gain, peak and voice count.
int partials(int i) { return 1 + i % 4; }
// Narrowing to float happens here, so the value set and the value expected are the same float.
// Frame 0, partial k = 1 gives 2, 440, 0.25 and 0.
float trackValue(int i, int k, int col) {
  switch (col) {
    case 0: return static_cast<float>(k + 1);
    case 1: return static_cast<float>(220.0 * (k + 1) * (1.0 + 0.01 * std::sin(0.1 * i)));
    case 2: return static_cast<float>(0.5 / (k + 1) * std::exp(-0.01 * i));
    default: return static_cast<float>(std::fmod(0.3 * i * (k + 1), 6.283185307179586));
  }
}
float levelValue(int i, int col) {
  return col == 0 ? static_cast<float>(1.0 - 0.002 * i) : col == 1 ? 0.5f + i : float(partials(i));
}

SDIFFrame trackFrame(int i) {
  SDIFFrame frame;
  frame.SetHeader("XTRK", 1, 0.01 * i);
  SDIFMatrix tracks("1TRC", partials(i), 4, eDataFloat4);
  for (int k = 0; k < partials(i); ++k)
    for (int c = 0; c < 4; ++c) tracks.Set(k, c, trackValue(i, k, c));
  SDIFMatrix level("XAMP", 1, 3, eDataFloat4);
  for (int c = 0; c < 3; ++c) level.Set(0, c, levelValue(i, c));
  frame.AddMatrix(tracks);
  frame.AddMatrix(level);
  return frame;
}

// One text chunk: frame and text matrix; returns the text without its NUL.
std::string textChunk(Bytes& b, std::string const& sig, uint32_t streamID) {
  size_t const start = b.pos();
  EXPECT_EQ(b.sig(), sig);
  // The size excludes the signature and itself. It covers the remaining 16 bytes of frame header,
  // 16 of matrix header, the text and its padding.
  uint32_t const size = b.u32();
  EXPECT_EQ(b.u64(), 0xFFEFFFFFFFFFFFFFull);  // lowest finite double
  EXPECT_EQ(b.u32(), streamID);
  EXPECT_EQ(b.u32(), 1u);
  EXPECT_EQ(b.sig(), sig);
  EXPECT_EQ(b.u32(), 0x0301u);
  // The text is a one-column matrix of single bytes, so the row count is also its length, final
  // NUL included.
  uint32_t const rows = b.u32();
  EXPECT_EQ(b.u32(), 1u);
  std::string text = b.text(rows);
  EXPECT_FALSE(text.empty());
  EXPECT_EQ(text.back(), '\0');
  text.pop_back();
  size_t const pad = b.padding(rows);
  EXPECT_EQ(size, 16 + 16 + rows + pad);
  EXPECT_EQ(b.pos() - start, 8 + size);
  return text;
}

// A multiset ignores the order of the pairs but still notices a duplicated or missing one.
std::multiset<std::string> lines(std::string const& text) {
  std::multiset<std::string> out;
  size_t at = 0;
  while (at < text.size()) {
    size_t const nl = text.find('\n', at);
    EXPECT_NE(nl, std::string::npos) << "unterminated line in " << text;
    // Without this break, npos + 1 would wrap to 0 and the loop would start over forever.
    if (nl == std::string::npos) break;
    out.insert(text.substr(at, nl - at));
    at = nl + 1;
  }
  return out;
}

}  // namespace

TEST(EntityFileBytes, HeaderChunksThenFramesInCallOrder) {
  std::string const path = ktest::TempPath("entity_tracks.sdif");
  int const kFrames = 300;
  long firstFramePos = 0;
  {
    SDIFEntity entity;
    SDIFNameValueTable info;
    info.AddNameValue("creator", "entity byte test");
    info.AddNameValue("date", "2024-01-01");
    SDIFNameValueTable analysis;
    analysis.AddNameValue("window", "hann 2048");
    analysis.AddNameValue("hop", "441");
    entity.AddNVT(info);
    // The explicit stream ID 1 shows up in the second chunk; the first table, added without one,
    // is expected under 0xFFFFFFFD.
    entity.AddNVT(analysis, 1);

    MatrixType amp(ktest::Sig("XAMP"));
    for (char const* c : {"Gain", "Peak", "Voices"}) amp.AddColumn(c);
    FrameType trk(ktest::Sig("XTRK"));
    trk.AddMatrixType(MatrixType(ktest::Sig("1TRC")), "tracks");
    trk.AddMatrixType(amp, "level");
    entity.AddMatrixType(amp);
    entity.AddFrameType(trk);

    ASSERT_TRUE(entity.OpenWrite(path.c_str()));
    firstFramePos = entity.GetFirstFramePos();
    for (int i = 0; i < kFrames; ++i) {
      SDIFFrame frame = trackFrame(i);
      // Matrix headers, 1TRC rows, XAMP 12 bytes + 4 padding.
      int const data = 16 + 16 * partials(i) + 16 + 16;
      // The frame header takes 4 + 4 + 8 + 4 + 4 = 24 bytes. Frame 0 has one partial, so data is
      // 64 and the call returns 88.
      ASSERT_EQ(entity.WriteFrame(frame), 24 + data);
    }
    ASSERT_TRUE(entity.Close());
  }

  Bytes b(ktest::FileBytes(path));
  EXPECT_EQ(b.sig(), "SDIF");
  EXPECT_EQ(b.u32(), 8u);
  EXPECT_EQ(b.u32(), 3u);
  EXPECT_EQ(b.u32(), 1u);

  EXPECT_EQ(lines(textChunk(b, "1NVT", 0xFFFFFFFDu)),
            (std::multiset<std::string>{"creator\tentity byte test", "date\t2024-01-01"}));
  EXPECT_EQ(lines(textChunk(b, "1NVT", 1)),
            (std::multiset<std::string>{"window\thann 2048", "hop\t441"}));
  EXPECT_EQ(textChunk(b, "1TYP", 0xFFFFFFFEu),
            "  1MTD  XAMP\t{Gain, Peak, Voices}\n"
            "  1FTD  XTRK\n\t{\n\t  1TRC\ttracks;\n\t  XAMP\tlevel;\n\t}\n");

  EXPECT_EQ(static_cast<long>(b.pos()), firstFramePos);
  for (int i = 0; i < kFrames && !HasFatalFailure(); ++i) {
    SCOPED_TRACE(i);
    ASSERT_TRUE(b.has(24));
    size_t const start = b.pos();
    EXPECT_EQ(b.sig(), "XTRK");
    uint32_t const size = b.u32();
    EXPECT_EQ(b.f64(), 0.01 * i);
    EXPECT_EQ(b.u32(), 1u);
    EXPECT_EQ(b.u32(), 2u);

    EXPECT_EQ(b.sig(), "1TRC");
    EXPECT_EQ(b.u32(), 0x0004u);
    EXPECT_EQ(b.u32(), static_cast<uint32_t>(partials(i)));
    EXPECT_EQ(b.u32(), 4u);
    for (int k = 0; k < partials(i); ++k)
      for (int c = 0; c < 4; ++c) EXPECT_EQ(b.f32(), trackValue(i, k, c)) << k << "," << c;
    // Each row is 16 bytes, so this matrix ends on a multiple of 8 for any partial count.
    EXPECT_EQ(b.padding(16 * partials(i)), 0u);

    EXPECT_EQ(b.sig(), "XAMP");
    EXPECT_EQ(b.u32(), 0x0004u);
    EXPECT_EQ(b.u32(), 1u);
    EXPECT_EQ(b.u32(), 3u);
    for (int c = 0; c < 3; ++c) EXPECT_EQ(b.f32(), levelValue(i, c));
    EXPECT_EQ(b.padding(12), 4u);

    EXPECT_EQ(b.pos() - start, 8 + size);
  }
  EXPECT_EQ(b.pos(), b.size());
}
