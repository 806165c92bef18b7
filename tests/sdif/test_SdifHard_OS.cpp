/*
 * Table-driven checks of the platform layer: signatures and their text form, byte swapping,
 * datatype sizes, padding, small string helpers, binary streams and the record that belongs to a
 * thread. Cases that expect error reports or notices run in a fixture that captures the error
 * stream, while reports are collected in gReports and counted in gExits. Signature text and list
 * nodes both live in the record of the calling thread, so several tests start a second thread and
 * compare addresses or counts after joining it.
 */
#include <gtest/gtest.h>

#include "SdifErrMess.h"
#include "SdifHard_OS.h"
#include "sdif_test_support.h"

#include <algorithm>
#include <math.h>
#include <stdint.h>
#include <string.h>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

// Members are initialised in declaration order, so err_ has to stay above errStream, which is
// taken from it.
struct HardOS : RecordingTest {
  StdErrCapture err_;
  FILE *const errStream = err_.File();
  void TearDown() override { RestoreDefaultHandlers(); }
  std::string ErrText() { return err_.Text(); }
};

TEST(Signatures, TextAndConstants)
{
  EXPECT_EQ(SdifInitMachineType(), 2);
  EXPECT_EQ(gSdifMachineType, 2);
  EXPECT_EQ(SdifGetMachineType(), 2);
  // The mask clears the lowest byte, which holds the fourth character: 1FQ0 is 0x31465130 and
  // becomes 0x31465100.
  EXPECT_EQ(gSdifSignatureVersionMask, 0xFFFFFF00u);
  // The first character sits in the highest byte: 'S', 'D', 'I', 'F' are 53, 44, 49, 46 in hex,
  // hence 0x53444946 in the last case.
  const struct { SdifSignature sig; const char *text; } cases[] = {
      {eSDIF, "SDIF"}, {e1NVT, "1NVT"}, {e1TYP, "1TYP"}, {e1IDS, "1IDS"},
      {e1MTD, "1MTD"}, {e1FTD, "1FTD"}, {0x53444946, "SDIF"}};
  for (const auto &c : cases) {
    EXPECT_STREQ(SdifSignatureToString(c.sig), c.text);
    EXPECT_EQ(SdifSignatureFromChars(c.text[0], c.text[1], c.text[2], c.text[3]), c.sig);
  }
  // Signature 0 still yields a readable string, one that starts with its terminator, not a null
  // pointer.
  EXPECT_EQ(SdifSignatureToString(0)[0], '\0');
  // Where char is signed, '\xFF' is negative; it must still fill the top byte alone and leave the
  // others as given.
  EXPECT_EQ(SdifSignatureFromChars('\xFF', 0, 0, 1), 0xFF000001u);
}

TEST(Signatures, RingOfEightPerThread)
{
  // The pointers are kept rather than copies of the text, because the test is about which buffers
  // are handed out.
  std::vector<char *> texts;
  for (int i = 0; i < 8; i++)
    texts.push_back(SdifSignatureToString(SdifSignatureFromChars('A', 'B', 'C', (char)('0' + i))));
  EXPECT_EQ(std::set<char *>(texts.begin(), texts.end()).size(), 8u);
  for (int i = 0; i < 8; i++)  // all eight still alive
    EXPECT_EQ(texts[i][3], '0' + i);
  // The slot the ring starts from does not matter: after eight calls from any slot, the ninth is
  // back at texts[0] and overwrites "ABC0" with "SDIF".
  EXPECT_EQ(SdifSignatureToString(eSDIF), texts[0]);  // the ninth reuses the first

  char *other = nullptr;
  // Only the address is used after the join, since the buffer belongs to the record of a thread
  // that has ended by then.
  std::thread t([&] { other = SdifSignatureToString(e1NVT); });
  t.join();
  EXPECT_EQ(std::find(texts.begin(), texts.end(), other), texts.end());
  // With one ring for both threads, the call in the other thread would have been the tenth and
  // would have landed in exactly this slot.
  EXPECT_STREQ(texts[1], "ABC1");  // untouched by the other thread
}

TEST(Signatures, CompareWithoutVersion)
{
  // The fourth position is ignored whatever it holds, so 1TRC equals 1TRB, while a difference in
  // the first three characters counts.
  const struct { const char *a, *b; int eq; } cases[] = {
      {"1FQ0", "1FQ0", 1}, {"1FQ0", "1FQ1", 1}, {"1FQ0", "2FQ0", 0}, {"1TRC", "1TRB", 1},
      {"1TRC", "1TQC", 0}};
  for (const auto &c : cases) {
    SdifSignature a = SdifSignatureFromChars(c.a[0], c.a[1], c.a[2], c.a[3]);
    SdifSignature b = SdifSignatureFromChars(c.b[0], c.b[1], c.b[2], c.b[3]);
    EXPECT_EQ(SdifSignatureCmpNoVersion(a, b), c.eq) << c.a << " " << c.b;
  }
}

TEST(ByteOrder, SwapsInPlaceAndCopying)
{
  const unsigned char src[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
  // n counts items, not bytes: 8 items of width 2 cover all 16 bytes, 3 items of width 4 only the
  // first 12.
  const struct { int width; size_t n; unsigned char expect[16]; } cases[] = {
      {2, 8, {2, 1, 4, 3, 6, 5, 8, 7, 10, 9, 12, 11, 14, 13, 16, 15}},
      {4, 4, {4, 3, 2, 1, 8, 7, 6, 5, 12, 11, 10, 9, 16, 15, 14, 13}},
      {8, 2, {8, 7, 6, 5, 4, 3, 2, 1, 16, 15, 14, 13, 12, 11, 10, 9}},
      {4, 3, {4, 3, 2, 1, 8, 7, 6, 5, 12, 11, 10, 9, 13, 14, 15, 16}},  // count honoured
      {8, 0, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}},
  };
  for (const auto &c : cases) {
    // Odd offset: items need not be aligned.
    unsigned char inPlace[17];
    memcpy(inPlace + 1, src, 16);
    unsigned char copySrc[16], copyDst[17];
    memcpy(copySrc, src, 16);
    // The destination starts out as a copy of the source, so bytes past the last item have known
    // values and all 16 can be compared: with 3 items of width 4, bytes 13 to 16 must come through
    // unchanged.
    memcpy(copyDst + 1, src, 16);
    // The copying variants take the source first and the destination second.
    switch (c.width) {
    case 2: SdifSwap2(inPlace + 1, c.n); SdifSwap2Copy(copySrc, copyDst + 1, c.n); break;
    case 4: SdifSwap4(inPlace + 1, c.n); SdifSwap4Copy(copySrc, copyDst + 1, c.n); break;
    case 8: SdifSwap8(inPlace + 1, c.n); SdifSwap8Copy(copySrc, copyDst + 1, c.n); break;
    }
    EXPECT_EQ(memcmp(inPlace + 1, c.expect, 16), 0) << c.width << "x" << c.n;
    EXPECT_EQ(memcmp(copyDst + 1, c.expect, 16), 0) << c.width << "x" << c.n;
    EXPECT_EQ(memcmp(copySrc, src, 16), 0);
  }
}

TEST(ByteOrder, BigEndianValuesFromUnalignedBytes)
{
  // 0x12345678, then 1.5 (0x3FF8000000000000), one byte off alignment.
  const unsigned char b[13] = {0, 0x12, 0x34, 0x56, 0x78, 0x3F, 0xF8, 0, 0, 0, 0, 0, 0};
  EXPECT_EQ(SdifBigEndianUInt32(b + 1), 0x12345678u);
  EXPECT_EQ(SdifBigEndianFloat64(b + 5), 1.5);
  // An exponent of all ones with a non-zero fraction is a NaN. It differs even from itself, so
  // isnan is needed where EXPECT_EQ would fail.
  const unsigned char nan[8] = {0x7F, 0xF8, 0, 0, 0, 0, 0, 1};
  EXPECT_TRUE(isnan(SdifBigEndianFloat64(nan)));
}

TEST_F(HardOS, DataTypes)
{
  // Unknown codes still get a size, their low byte: 0x0103 gives 3 and 0x7F10 gives 16. The two
  // 8-byte integers have a size but do not count as known, and they print a notice.
  const struct { int code; size_t size; int known; bool notice; } cases[] = {
      {eDataFloat4, 4, 1, false}, {eDataFloat8, 8, 1, false}, {eDataInt1, 1, 1, false},
      {eDataInt2, 2, 1, false},   {eDataInt4, 4, 1, false},   {eDataInt8, 8, 0, true},
      {eDataUInt1, 1, 1, false},  {eDataUInt2, 2, 1, false},  {eDataUInt4, 4, 1, false},
      {eDataUInt8, 8, 0, true},   {eDataText, 1, 1, false},   {0x0103, 3, 0, false},
      {0x0000, 0, 0, false},      {0x7F10, 0x10, 0, false}};
  for (const auto &c : cases) {
    // The stream position moves only if something was printed, which ties a notice to the case
    // that caused it.
    long before = ftell(errStream);
    EXPECT_EQ(SdifSizeofDataType((SdifDataTypeE)c.code), c.size) << std::hex << c.code;
    EXPECT_EQ(SdifDataTypeKnown((SdifDataTypeE)c.code), c.known) << std::hex << c.code;
    EXPECT_EQ(ftell(errStream) != before, c.notice) << std::hex << c.code;
  }
  // One line for each of the two codes, although two functions were asked about each.
  EXPECT_EQ(ErrText(), "*Sdif* standard datatypes Int8, UInt8 not yet handled\n"
                       "*Sdif* standard datatypes Int8, UInt8 not yet handled\n");
  // The notice goes straight to the error stream and bypasses the report handlers.
  EXPECT_TRUE(gReports.empty());
}

TEST(Numbers, PaddingAndFloatEquality)
{
  // Padding fills up to the next multiple of 8: 12 needs 4, and 0xFFFFFFFF leaves remainder 7 and
  // needs 1. A full multiple needs none.
  const struct { size_t n, pad; } pads[] = {{0, 0}, {1, 7}, {7, 1}, {8, 0}, {12, 4},
                                            {16, 0}, {17, 7}, {0xFFFFFFFFu, 1}};
  for (const auto &p : pads) {
    EXPECT_EQ(SdifPaddingCalculate(p.n), p.pad) << p.n;
    EXPECT_EQ(SdifFPaddingCalculate(nullptr, p.n), p.pad) << p.n;
  }
  // The tolerance excludes its own bound: a difference of 2^-24 passes, 2^-23 does not. Infinity
  // minus infinity is NaN, and no comparison with NaN holds, which fits equal infinities being
  // told apart.
  const struct { double a, b; int eq; } eqs[] = {
      {1.0, 1.0, 1},          {1.0, 1.0 + ldexp(1, -24), 1}, {1.0, 1.0 + ldexp(1, -22), 0},
      {1.0, 1.0 + ldexp(1, -23), 0}, {-2.0, -2.0 - ldexp(1, -25), 1}, {NAN, NAN, 0},
      {NAN, 1.0, 0},          {INFINITY, INFINITY, 0}};
  for (const auto &e : eqs)
    EXPECT_EQ(SdifFloat8Equ(e.a, e.b), e.eq) << e.a << " " << e.b;
}

TEST_F(HardOS, StringHelpers)
{
  EXPECT_EQ(SdifStrEq("abc", "abc"), 1);
  EXPECT_EQ(SdifStrEq("abc", "abd"), 0);
  EXPECT_EQ(SdifStrEq("", ""), 1);
  EXPECT_EQ(SdifStrLen("abcd"), 4u);
  EXPECT_LT(SdifStrCmp("a", "b"), 0);
  EXPECT_EQ(SdifStrNCmp("abcX", "abcY", 3), 0);

  // The size limits the characters copied and does not count the terminator: "hello" with size 3
  // gives "hel", which takes four bytes.
  const struct { const char *text; size_t size; const char *expect; } copies[] = {
      {"hello", 6, "hello"}, {"hello", 3, "hel"}, {"hello", 5, "hello"}, {"", 1, ""},
      {"hi", 10, "hi"}, {"hi", 0, ""}};
  for (const auto &c : copies) {
    char *s = SdifCreateStrNCpy(c.text, c.size);
    ASSERT_NE(s, nullptr);
    EXPECT_STREQ(s, c.expect);  // always terminated
    for (size_t i = strlen(c.expect); i < c.size; i++)
      EXPECT_EQ(s[i], '\0');  // zero-filled
    SdifKillStr(s);
  }
  EXPECT_TRUE(gReports.empty());

  // SIZE_MAX characters plus a terminator do not fit in a size_t, so the request has to fail
  // instead of wrapping to a tiny block.
  EXPECT_EQ(SdifCreateStrNCpy("big", SIZE_MAX), nullptr);
  SdifKillStr(nullptr);
  ASSERT_EQ(gReports.size(), 2u);
  EXPECT_EQ(gReports[0].tag, eErrAllocFail);
  EXPECT_NE(gReports[0].text.find("'big'"), std::string::npos);
  EXPECT_EQ(gReports[1].tag, eErrFreeNull);
  EXPECT_NE(gReports[1].text.find("'String free'"), std::string::npos);
  // Both reports asked for an exit, yet the recording handlers return, so the test carries on
  // after each.
  EXPECT_EQ(gExits, 2);
}

TEST(RawStreams, OpenByMode)
{
  std::string path = std::string(TEST_BINARY_DIR) + "/hard_os_stream.bin";
  FILE *w = SdiffBinOpen(path.c_str(), eBinaryModeWrite);
  ASSERT_NE(w, nullptr);
  // Line ends and a zero byte would show up any text-mode translation. The length is given as 7
  // because the zero would end a string early.
  fwrite("abc\n\r\0z", 1, 7, w);
  EXPECT_EQ(SdiffBinClose(w), 0);

  FILE *rw = SdiffBinOpen(path.c_str(), eBinaryModeReadWrite);
  ASSERT_NE(rw, nullptr);
  fputc('X', rw);  // rb+ keeps the rest
  SdiffBinClose(rw);

  FILE *r = SdiffBinOpen(path.c_str(), eBinaryModeRead);
  ASSERT_NE(r, nullptr);
  char buf[16];
  // Asking for 16 bytes and getting 7 proves that the earlier update neither truncated nor
  // lengthened the file.
  EXPECT_EQ(fread(buf, 1, sizeof buf, r), 7u);
  EXPECT_EQ(memcmp(buf, "Xbc\n\r\0z", 7), 0);
  SdiffBinClose(r);

  // The standard stream modes do not look at the name, so even null is accepted. These streams are
  // not closed here, as the test program goes on using them.
  EXPECT_EQ(SdiffBinOpen("ignored", eBinaryModeStdInput), stdin);
  EXPECT_EQ(SdiffBinOpen(nullptr, eBinaryModeStdOutput), stdout);
  EXPECT_EQ(SdiffBinOpen("", eBinaryModeStdError), stderr);
  for (int mode : {0, 7, -1})
    EXPECT_EQ(SdiffBinOpen(path.c_str(), (SdifBinaryModeE)mode), nullptr) << mode;
  std::string missing = std::string(TEST_BINARY_DIR) + "/no/such/file";
  EXPECT_EQ(SdiffBinOpen(missing.c_str(), eBinaryModeRead), nullptr);
  EXPECT_EQ(SdiffBinOpen(missing.c_str(), eBinaryModeReadWrite), nullptr);
  EXPECT_EQ(SdiffBinOpen(nullptr, eBinaryModeWrite), nullptr);
  SdifSetStdIOBinary();
  remove(path.c_str());
}

TEST(PerThread, OneRecordPerThreadFreedAtThreadEnd)
{
  EXPECT_EQ(SdifCreateThreadKeys(), 0);
  EXPECT_EQ(SdifCreateThreadKeys(), 0);  // a second start-up keeps the key
  SdifGlobalsT *mine = GetSdifGlobals();
  ASSERT_NE(mine, nullptr);
  EXPECT_EQ(GetSdifGlobals(), mine);
  EXPECT_EQ(pthread_getspecific(tGlobalsKey), mine);
  EXPECT_EQ(mine->ListNodeStock.SizeOfStock, 1024);

  // A thread gets a fresh, zero-filled record; its node blocks go with it
  // when it ends (the leak checker of the sanitizer build watches this).
  SdifGlobalsT *theirs = nullptr;
  // Starting at -1 keeps a thread body that never ran from passing, since 0 is an expected value.
  int next = -1, nbStock = -1, used = -1;
  std::thread t([&] {
    theirs = GetSdifGlobals();
    next = theirs->NextSignatureString;
    SdifListT *l = SdifCreateList(nullptr);
    for (int i = 0; i < 3000; i++)
      SdifListPutTail(l, nullptr);
    // The counts are copied out while the thread lives; after the join theirs is good only for
    // comparing addresses.
    nbStock = theirs->ListNodeStock.NbStock;
    used = theirs->ListNodeStock.NbNodesUsed;
    SdifKillList(l);
  });
  t.join();
  EXPECT_NE(theirs, mine);
  EXPECT_EQ(next, 0);
  EXPECT_EQ(nbStock, 3);  // 1023 + 1023 + 954 nodes
  // Slot zero of a block is counted as used, so the third block shows 1 + 954 = 955.
  EXPECT_EQ(used, 1 + 3000 - 2 * 1023);
}

}  // namespace
