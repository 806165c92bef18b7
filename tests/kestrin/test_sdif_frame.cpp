/*
 * Builds frames in memory, writes them to scratch files and checks return values, raw bytes and
 * what is read back. Matrix and Frame make the input, WriteFrames puts it behind the header
 * chunks, and ReadAll reads frame after frame until Read reports the end. The size figures rest on
 * one layout: 24 bytes of frame header, 16 of matrix header, and data padded to a multiple of 8.
 * Reading begins just after a frame's signature, so Read must also take the next one. The
 * library's error functions are shared, so a test that replaces them has to put them back.
 */
#include <set>

#include "test_kestrin_support.h"

using namespace Kestrin;

namespace {

// An element exists only when both dimensions are positive, so a matrix of 0 rows is built without
// touching (0, 0). Only that first element gets a value. The tests tell matrices apart by it and
// rely on the rest being zero, as in the 1 x 2 matrix that prints as 5 0.
SDIFMatrix Matrix(char const* sig, int rows, int cols, SdifDataTypeE type, double first = 0) {
  SDIFMatrix m(sig, rows, cols, type);
  if (rows > 0 && cols > 0) m.Set(0, 0, first);
  return m;
}

// The signature is fixed to 1FRM because CreateTestFile declares that frame type in the header
// chunks. AddMatrix copies each matrix, so the list passed in may be a temporary.
SDIFFrame Frame(unsigned int stream, double time, std::vector<SDIFMatrix> const& matrices) {
  SDIFFrame f;
  f.SetHeader("1FRM", stream, time);
  for (SDIFMatrix const& m : matrices) f.AddMatrix(m);
  return f;
}

// Writes the frames to a new test file.
void WriteFrames(std::string const& path, std::vector<SDIFFrame> frames) {
  SdifFileT* f = ktest::CreateTestFile(path);
  ASSERT_NE(f, nullptr);
  // Write works out the size field from the frame's own matrices, so nothing has to be prepared
  // here. Each frame lands directly behind the one before it.
  for (SDIFFrame& frame : frames) frame.Write(f);
  SdifFClose(f);
}

// Reads every frame of the file (the name may carry a selection).
std::vector<SDIFFrame> ReadAll(std::string const& name, std::vector<int>* sizes = nullptr) {
  std::vector<SDIFFrame> frames;
  SdifFileT* f = ktest::OpenTestFile(name);
  EXPECT_NE(f, nullptr);
  // OpenTestFile has already read the first signature. A value of 0 means that no frame follows
  // the header chunks, and then the loop must not start.
  bool eof = SdifFCurrSignature(f) == 0;
  SDIFFrame frame;  // reused, as readers do
  while (!eof) {
    // Read takes the rest of this frame and then the signature of the next one, setting eof when
    // there is none. The next turn overwrites frame, so the result has to be copied into the
    // vector before then.
    int const size = frame.Read(f, eof);
    if (sizes) sizes->push_back(size);
    frames.push_back(frame);
  }
  SdifFClose(f);
  return frames;
}

// Returns the text of the exception that call raises. The fixed text at the end makes a missing
// exception show up as a readable mismatch in the caller's comparison. Another type of exception
// is not caught here and fails the test. The file is expected to be null because a lookup in
// memory involves none.
std::string NotAvailableMessage(std::function<void()> call) {
  try {
    call();
  } catch (SDIFMatrixNotAvailable const& e) {
    EXPECT_EQ(e.GetErrorNumber(), eErrNotFound);
    EXPECT_EQ(e.GetLevel(), eLevelError);
    EXPECT_EQ(e.GetFile(), nullptr);
    EXPECT_EQ(e.GetSourceFile(), "kestrin/sdif_frame");
    return e.what();
  }
  return "no exception";
}

}  // namespace

TEST(SDIFFrame, NewAndClearedFramesAreEmpty) {
  SDIFFrame f;
  EXPECT_EQ(f.GetSignature(), 0u);
  EXPECT_EQ(f.GetTime(), -1.0);
  EXPECT_EQ(f.GetNbMatrix(), 0u);
  // Even an empty frame counts 16 bytes: time 8, stream 4 and matrix count 4. The signature and
  // the size field itself are left out of the size.
  EXPECT_EQ(f.GetSize(), 16);
  f.SetHeader(ktest::Sig("1FRM"), 3, 2.5);
  f.AddMatrix(SDIFMatrix(eDataFloat4));
  f.ClearData();
  EXPECT_EQ(f.GetSignature(), 0u);
  EXPECT_EQ(f.GetStreamID(), 0u);
  EXPECT_EQ(f.GetTime(), -1.0);
  EXPECT_EQ(f.GetNbMatrix(), 0u);
  EXPECT_THROW(f.GetMatrix(0u), SDIFMatrixNotAvailable);
}

TEST(SDIFFrame, AddMatrixCopiesAndResizeKeepsCountInStep) {
  SDIFFrame f;
  SDIFMatrix m("1ABC", 1, 1, eDataFloat8);
  f.AddMatrix(m);
  // Changing m after it was added tells a copy from a reference: the frame must still hold 0.
  m.Set(0, 0, 5.0);
  EXPECT_EQ(f.GetMatrix(0u).GetDouble(0, 0), 0.0);
  f.Resize(3);
  EXPECT_EQ(f.GetNbMatrix(), 3u);
  EXPECT_EQ(f.GetMatrix(0u).GetSignature(), ktest::Sig("1ABC"));
  // Slots made by growing are usable at once: signature 0, one row, float type. The matrix already
  // present keeps its place, and shrinking to 1 makes index 1 raise again.
  EXPECT_EQ(f.GetMatrix(2u).GetSignature(), 0u);
  EXPECT_EQ(f.GetMatrix(2u).GetType(), eDataFloat4);
  EXPECT_EQ(f.GetMatrix(2u).GetNbRows(), 1);
  f.Resize(1);
  EXPECT_EQ(f.GetNbMatrix(), 1u);
  EXPECT_THROW(f.GetMatrix(1u), SDIFMatrixNotAvailable);
}

TEST(SDIFFrame, LookupsFindTheFirstMatchOrRaise) {
  // 1ABC occurs twice, holding 1 and 3, so a search that returned the last match would give 3
  // where 1 is expected. The const reference selects the const overloads, whose messages differ
  // from those of the others.
  SDIFFrame f = Frame(1, 0, {Matrix("1ABC", 1, 1, eDataInt4, 1), Matrix("1DEF", 1, 1, eDataInt4, 2),
                             Matrix("1ABC", 1, 1, eDataInt4, 3)});
  SDIFFrame const& cf = f;
  EXPECT_TRUE(f.MatrixExists(ktest::Sig("1DEF")));
  EXPECT_TRUE(f.MatrixExists(std::string("1ABC")));
  EXPECT_FALSE(f.MatrixExists(std::string("1XYZ")));
  EXPECT_EQ(f.GetMatrixWithSig(ktest::Sig("1ABC")).GetInt(0, 0), 1);
  EXPECT_EQ(cf.GetMatrix(std::string("1DEF")).GetInt(0, 0), 2);
  EXPECT_EQ(cf.GetMatrix(2u).GetInt(0, 0), 3);

  // Messages are compared in full, spaces included. The string overloads report their argument as
  // given, so 1XYZlong appears uncut.
  struct Case {
    std::function<void()> call;
    std::string message;
  } const cases[] = {
      {[&] { f.GetMatrix(3u); }, "GetMatrix(unsigned int):: Matrix index 3 out of range! "},
      {[&] { cf.GetMatrix(7u); }, "GetMatrix(unsigned int) const:: Matrix index 7 out of range! "},
      {[&] { f.GetMatrixWithSig(ktest::Sig("1XYZ")); },
       "GetMatrixWithSig(const SdifSignature sig) :: Matrix signature 1XYZ not contained in Frame !"},
      {[&] { cf.GetMatrixWithSig(ktest::Sig("1XYZ")); },
       "GetMatrixWithSig(const SdifSignature sig) const:: Matrix signature 1XYZ not contained in "
       "Frame !"},
      {[&] { f.GetMatrix(std::string("1XYZ")); },
       "GetMatrix(const std::string) :: Matrix signature 1XYZ not contained in Frame !"},
      {[&] { cf.GetMatrix(std::string("1XYZlong")); },
       "GetMatrix(const std::string) const:: Matrix signature 1XYZlong not contained in Frame !"},
  };
  for (Case const& c : cases) EXPECT_EQ(NotAvailableMessage(c.call), c.message);
}

TEST(SDIFFrame, WriteComputesTheSizeFromItsMatrices) {
  std::string const path = ktest::TempPath("frame_sizes.sdif");
  SdifFileT* file = ktest::CreateTestFile(path);
  ASSERT_NE(file, nullptr);
  // The header chunks end here, and their length depends on the type text. The offsets checked
  // below are therefore counted from this position, not from the start of the file.
  long const start = ftell(file->Stream);
  SDIFFrame one = Frame(7, 1.25, {Matrix("1ABC", 2, 3, eDataFloat4)});
  // 2 x 3 floats take 24 bytes and the matrix header 16, which makes 40; the 16 counted bytes of
  // frame header bring the size to 56. Write returns 8 more, for the signature and the size field.
  // The bare frame gives 16 and 24 in the same way.
  EXPECT_EQ(one.GetSize(), 56);
  EXPECT_EQ(one.Write(file), 64);
  SDIFFrame bare = Frame(7, 2.0, {});
  EXPECT_EQ(bare.Write(file), 24);
  SdifFClose(file);

  std::vector<unsigned char> const bytes = ktest::FileBytes(path);
  ASSERT_EQ(bytes.size(), static_cast<size_t>(start) + 64 + 24);
  // Cuts out four bytes at an offset from the first frame. Numbers are stored with the high byte
  // first, so 56 reads 0, 0, 0, 56. The second frame starts at 64, the full length of the first.
  auto at = [&](size_t off) { return std::vector<unsigned char>(bytes.begin() + start + off,
                                                                bytes.begin() + start + off + 4); };
  EXPECT_EQ(at(0), (std::vector<unsigned char>{'1', 'F', 'R', 'M'}));
  EXPECT_EQ(at(4), (std::vector<unsigned char>{0, 0, 0, 56}));      // frame size
  EXPECT_EQ(at(16), (std::vector<unsigned char>{0, 0, 0, 7}));      // stream
  EXPECT_EQ(at(20), (std::vector<unsigned char>{0, 0, 0, 1}));      // matrices
  EXPECT_EQ(at(24), (std::vector<unsigned char>{'1', 'A', 'B', 'C'}));
  EXPECT_EQ(at(64 + 4), (std::vector<unsigned char>{0, 0, 0, 16}));  // bare frame
  EXPECT_EQ(at(64 + 20), (std::vector<unsigned char>{0, 0, 0, 0}));
}

TEST(SDIFFrame, WriteRaisesWhenTheBytesWrittenFallShort) {
  // The device refuses every byte: the library reports the short write.
  // The matrix (1.28 MB) is larger than the stream's buffer, so the write
  // reaches the device while the frame is written.
  SdifFileT* file = SdifFOpen("/dev/full", eModeWrite);
  ASSERT_NE(file, nullptr);
  SDIFFrame big = Frame(1, 0, {Matrix("1ABC", 400, 400, eDataFloat8)});
  // Here the library's own report becomes the exception, before Write gets to compare the written
  // size with the computed one.
  EXPECT_THROW(big.Write(file), SDIFEof);

  // With an error function that returns, the frame's own check raises.
  SdifSetErrorFunc([](int, SdifErrorLevelE, char const*, SdifFileT*, SdifErrorT*, char const*,
                      int) {});
  SdifSetExitFunc([] {});
  try {
    big.Write(file);
    ADD_FAILURE() << "no exception";
  } catch (SDIFFrameHeaderSizeError const& e) {
    EXPECT_STREQ(e.what(), "Error in SDIFFrame::Write -- FrameSize  does not match written size");
    EXPECT_EQ(e.GetFile(), file);
    EXPECT_EQ(e.GetErrorNumber(), eErrBadHeader);
    EXPECT_EQ(e.GetLevel(), eLevelError);
  }
  // Both functions belong to the library and not to this file object. Left in place, they would
  // let later tests run on after an error that they expect to see thrown.
  SdifSetExitFunc(SdifExit);
  KestrinInit("");
  SdifDisableErrorOutput();
  SdifFClose(file);
  SdifEnableErrorOutput();
}

TEST(SDIFFrame, WriteRefusesAMatrixWithoutStoreBeforeWritingAnything) {
  SDIFMatrix broken("1ABC", 1, 1, eDataFloat4);
  // The failed Init leaves the matrix without elements, yet it can still be added to a frame. It
  // goes second, behind a good matrix, so a frame that checked each matrix only when its turn came
  // would already have moved the file position.
  EXPECT_THROW(broken.Init(ktest::Sig("1ABC"), 1, 1, eDataInt8), SDIFMatrixDataError);
  SDIFFrame f = Frame(1, 0, {Matrix("1DEF", 1, 1, eDataFloat4), broken});
  std::string const path = ktest::TempPath("frame_broken.sdif");
  SdifFileT* file = ktest::CreateTestFile(path);
  ASSERT_NE(file, nullptr);
  long const before = ftell(file->Stream);
  EXPECT_THROW(f.Write(file), SDIFMatrixDataError);
  EXPECT_EQ(ftell(file->Stream), before);
  SdifFClose(file);
}

TEST(SDIFFrame, ReadBackHeadersMatricesAndEnd) {
  std::string const path = ktest::TempPath("frame_read.sdif");
  WriteFrames(path, {Frame(1, 0.5, {Matrix("1ABC", 2, 3, eDataFloat4, 1.5), Matrix("1DEF", 1, 1, eDataInt2, 7)}),
                     Frame(2, 1.5, {})});
  // For the first frame the expected size is 68: 40 for the 2 x 3 floats, 24 for the single short
  // padded to 8, and 4 for the signature of the second frame. The second frame has no matrices and
  // no successor, so it gives 0.
  std::vector<int> sizes;
  std::vector<SDIFFrame> const frames = ReadAll(path, &sizes);
  ASSERT_EQ(frames.size(), 2u);
  // Header rest, matrices and the next signature; the last frame has none.
  EXPECT_EQ(sizes, (std::vector<int>{40 + 24 + 4, 0}));
  EXPECT_EQ(frames[0].GetSignature(), ktest::Sig("1FRM"));
  EXPECT_EQ(frames[0].GetStreamID(), 1u);
  EXPECT_EQ(frames[0].GetTime(), 0.5);
  ASSERT_EQ(frames[0].GetNbMatrix(), 2u);
  EXPECT_EQ(frames[0].GetMatrix(0u).GetFloat(0, 0), 1.5f);
  EXPECT_EQ(frames[0].GetMatrix(1u).GetType(), eDataInt2);
  EXPECT_EQ(frames[0].GetMatrix("1DEF").GetInt(0, 0), 7);
  EXPECT_EQ(frames[1].GetStreamID(), 2u);
  EXPECT_EQ(frames[1].GetTime(), 1.5);
  EXPECT_EQ(frames[1].GetNbMatrix(), 0u);

  // ClearData keeps the size of the last read.
  SDIFFrame again = frames[0];
  again.ClearData();
  EXPECT_EQ(again.GetReadSize(), frames[0].GetReadSize());
}

TEST(SDIFFrame, AFrameReadAgainHoldsOnlyTheNewData) {
  std::string const path = ktest::TempPath("frame_reuse.sdif");
  // The elements all differ: row r, column c holds 10 * r + c, so the last one is 22. From frame
  // to frame the first slot goes from 3 x 3 to 2 x 1 to 1 x 1, and the second from 2 x 2 integers
  // to nothing to 3 x 3 doubles, so leftovers in the reused frame would show.
  SDIFMatrix big("1ABC", 3, 3, eDataFloat8);
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) big.Set(r, c, 10.0 * r + c);
  WriteFrames(path, {Frame(1, 0, {big, Matrix("1DEF", 2, 2, eDataInt4, 7)}),
                     Frame(2, 1, {Matrix("1ABC", 2, 1, eDataFloat8, 5)}),
                     Frame(3, 2, {Matrix("1DEF", 1, 1, eDataFloat8, 6), big})});
  // The second selection keeps rows 2 and 3. The 2 x 1 matrix then has one row, holding 0 instead
  // of 5, the 1 x 1 matrix has none, and big has two, so its 22 moves from row index 2 to 1.
  for (char const* selection : {"", "::_2-3"}) {
    std::vector<SDIFFrame> const frames = ReadAll(path + selection);
    ASSERT_EQ(frames.size(), 3u);
    bool const rows = *selection != 0;
    SDIFMatrix const& second = frames[1].GetMatrix(0u);
    ASSERT_EQ(second.GetNbRows(), rows ? 1 : 2) << selection;
    EXPECT_EQ(second.GetDouble(0, 0), rows ? 0.0 : 5.0) << selection;
    SDIFMatrix const& last = frames[2].GetMatrix(1u);
    ASSERT_EQ(last.GetNbRows(), rows ? 2 : 3) << selection;
    EXPECT_EQ(last.GetDouble(rows ? 1 : 2, 2), 22.0) << selection;
    EXPECT_EQ(frames[2].GetMatrix(0u).GetType(), eDataFloat8);
    EXPECT_EQ(frames[2].GetMatrix(0u).GetNbRows(), rows ? 0 : 1) << selection;
  }
}

TEST(SDIFFrame, ReadHonoursMatrixAndFrameSelections) {
  std::string const path = ktest::TempPath("frame_select.sdif");
  WriteFrames(path, {Frame(1, 0, {Matrix("1ABC", 1, 3, eDataFloat4, 1), Matrix("1DEF", 1, 1, eDataFloat4, 2),
                                  Matrix("1GHI", 1, 2, eDataFloat4, 3)}),
                     Frame(2, 1, {Matrix("1DEF", 1, 1, eDataFloat4, 4)}),
                     Frame(3, 2, {Matrix("1DEF", 1, 1, eDataFloat4, 5)})});
  // A 1 x 3 float matrix takes 12 bytes padded to 16, plus its header, so 32; the other two kinds
  // take 24. Matrices left out are passed over but not counted. With ::#2 the frame of stream 1
  // yields 0, whereas a frame that only loses its matrices still yields 4 for the signature after
  // it.
  struct Case {
    char const* selection;
    std::vector<int> sizes;
    std::vector<std::vector<int>> firsts;  // first element of each matrix read, per frame
  } const cases[] = {
      // First and third matrix kept, all three consumed; frames with nothing
      // selected still yield the next signature, the last one yields 0.
      {"::/1ABC,1GHI", {32 + 24 + 4, 4, 0}, {{1, 3}, {}, {}}},
      {"::#2", {0, 24 + 4, 0}, {{}, {4}, {}}},
      {"", {32 + 24 + 24 + 4, 24 + 4, 24}, {{1, 2, 3}, {4}, {5}}},
  };
  for (Case const& c : cases) {
    std::vector<int> sizes;
    std::vector<SDIFFrame> const frames = ReadAll(path + c.selection, &sizes);
    EXPECT_EQ(sizes, c.sizes) << c.selection;
    ASSERT_EQ(frames.size(), c.firsts.size()) << c.selection;
    // Frames that the selection leaves empty are still in the result, so index i stays in step
    // with the frames of the file.
    for (size_t i = 0; i < frames.size(); ++i) {
      std::vector<int> firsts;
      for (unsigned k = 0; k < frames[i].GetNbMatrix(); ++k)
        firsts.push_back(frames[i].GetMatrix(k).GetInt(0, 0));
      EXPECT_EQ(firsts, c.firsts[i]) << c.selection << " frame " << i;
    }
  }
}

TEST(SDIFFrame, ReadDataWithASignatureSetConsumesEveryMatrix) {
  std::string const path = ktest::TempPath("frame_set.sdif");
  WriteFrames(path, {Frame(1, 0, {Matrix("1ABC", 1, 3, eDataFloat4, 1), Matrix("1DEF", 1, 1, eDataFloat4, 2),
                                  Matrix("1GHI", 1, 2, eDataFloat4, 3)}),
                     Frame(2, 1, {})});
  SdifFileT* f = ktest::OpenTestFile(path);
  ASSERT_NE(f, nullptr);
  SDIFFrame frame;
  // The signature has been read at opening, so 20 bytes remain: size 4, time 8, stream 4 and count
  // 4. The count is 3 at this point; ReadData lowers it to the number of matrices it keeps.
  EXPECT_EQ(frame.ReadHeader(f), 20);
  EXPECT_EQ(frame.GetNbMatrix(), 3u);
  frame.Resize(static_cast<int>(frame.GetNbMatrix()));
  std::set<unsigned int> const set{ktest::Sig("1GHI"), ktest::Sig("1ABC")};
  // Only the two kept matrices are counted, 32 and 24. Unlike Read, ReadData stops before the next
  // signature, so the test fetches it itself. It finds 1FRM only if the data of the whole first
  // frame was consumed.
  EXPECT_EQ(frame.ReadData(f, &set), 32 + 24);
  ASSERT_EQ(frame.GetNbMatrix(), 2u);
  EXPECT_EQ(frame.GetMatrix(0u).GetSignature(), ktest::Sig("1ABC"));
  EXPECT_EQ(frame.GetMatrix(1u).GetSignature(), ktest::Sig("1GHI"));
  size_t n = 0;
  EXPECT_EQ(SdifFGetSignature(f, &n), eErrNoError);
  EXPECT_EQ(SdifFCurrSignature(f), ktest::Sig("1FRM"));
  SdifFClose(f);
}

TEST(SDIFFrame, BadFrameDataIsRefusedAndReadingCanGoOn) {
  // The header is written with the given size and count, so it can contradict the data. A billion
  // matrices cannot fit in the 48 bytes left in the file, which gives SDIFEof. A size of 16 leaves
  // no room for 3 matrices although 48 bytes do follow, which gives SDIFBadHeader. In the last
  // case a good matrix comes before the zero signature, so one is kept.
  struct Case {
    char const* name;
    uint32_t size, matrices;
    bool writeMatrix;
    size_t zeros;  // zero bytes after the frame header (and matrix)
    std::type_info const& expected;
    unsigned kept;
  } const cases[] = {
      {"count_beyond_file", 16 + 48, 1000000000, false, 48, typeid(SDIFEof), 0},
      {"count_beyond_size", 16, 3, false, 48, typeid(SDIFBadHeader), 0},
      {"zero_matrix_signature", 16 + 24 + 16, 2, true, 8, typeid(SDIFBadHeader), 1},
  };
  for (Case const& c : cases) {
    std::string const path = ktest::TempPath(std::string("frame_bad_") + c.name + ".sdif");
    {
      SdifFileT* f = ktest::CreateTestFile(path);
      ASSERT_NE(f, nullptr);
      SdifFSetCurrFrameHeader(f, ktest::Sig("1FRM"), c.size, c.matrices, 1, 0.0);
      SdifFWriteFrameHeader(f);
      SDIFMatrix m("1DEF", 1, 1, eDataFloat4);
      if (c.writeMatrix) m.Write(f);
      std::vector<char> const zeros(c.zeros, 0);
      Sdiffwrite(zeros.data(), 1, zeros.size(), f);
      SdifFClose(f);
    }
    SdifFileT* f = ktest::OpenTestFile(path);
    ASSERT_NE(f, nullptr);
    SDIFFrame frame;
    bool eof = false;
    try {
      frame.Read(f, eof);
      ADD_FAILURE() << c.name;
    } catch (SDIFException const& e) {
      // typeid compares the exact class, so neither a base class nor a sibling would pass. The
      // count checked after the catch shows that no slots stay behind for matrices that were
      // declared but not read.
      EXPECT_EQ(typeid(e), c.expected) << c.name << ": " << e.what();
      EXPECT_EQ(e.GetFile(), f);
    }
    EXPECT_EQ(frame.GetNbMatrix(), c.kept) << c.name;
    SdifFClose(f);
  }
  // A good file still reads after all that.
  std::string const good = ktest::TempPath("frame_good.sdif");
  WriteFrames(good, {Frame(4, 0, {Matrix("1DEF", 1, 1, eDataFloat4, 9)})});
  std::vector<SDIFFrame> const frames = ReadAll(good);
  ASSERT_EQ(frames.size(), 1u);
  EXPECT_EQ(frames[0].GetMatrix(0u).GetInt(0, 0), 9);
}

TEST(SDIFFrame, PrintShowsHeaderAndMatrices) {
  SDIFFrame f = Frame(3, 0.25, {Matrix("1DEF", 1, 2, eDataInt4, 5)});
  testing::internal::CaptureStdout();
  f.Print();
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "\nFrame signature : 1FRM\nStreamID: 3 Time: 0.25 number of Matrix in current Frame : 1\n"
            " Signature : 1DEF\n5 0 \n");
}

// A frame rebuilt for every element of a sequence, as converters do, holds
// exactly what it was given each time, whatever the matrices removed before
// had been: new slots are fresh 1 x 1 float matrices of signature 0, added
// matrices are copies, and a copy of the frame is independent of it.
TEST(SDIFFrame, FramesRebuiltHoldOnlyWhatTheyWereGiven) {
  SDIFFrame f;
  short const shorts[6] = {1, 2, 3, 4, 5, 6};
  // The parity of round switches types and a row count, and other dimensions grow with round. What
  // one round leaves behind therefore differs in type or shape from what the next one needs.
  for (int round = 0; round < 4; ++round) {
    SCOPED_TRACE(round);
    f.ClearData();
    EXPECT_EQ(f.GetNbMatrix(), 0u);
    f.Resize(2);
    for (unsigned i = 0; i < 2; ++i) {
      SDIFMatrix const& slot = f.GetMatrix(i);
      EXPECT_EQ(slot.GetSignature(), 0u);
      EXPECT_EQ(slot.GetType(), eDataFloat4);
      EXPECT_EQ(slot.GetNbRows(), 1);
      EXPECT_EQ(slot.GetNbCols(), 1);
      EXPECT_EQ(slot.GetDouble(0, 0), 0.0);
      EXPECT_FALSE(slot.HasColumnMajorSource());
    }
    // Filled in place with changing kinds: caller data, other types, values.
    f.GetMatrix(0u).SetColumnMajorSource(ktest::Sig("1ABC"), 2 + round % 2, 2, eDataInt2, shorts);
    f.GetMatrix(1u).Init(ktest::Sig("1DEF"), 1, 3 + round, round % 2 ? eDataText : eDataFloat8);
    // In odd rounds this matrix holds text, so the value has to fit a one-byte element; 65 + round
    // is at most 68.
    f.GetMatrix(1u).Set(0, 0, 65.0 + round);
    f.AddMatrix(Matrix("1GHI", 1 + round, 1, round % 2 ? eDataUInt4 : eDataFloat4, 7 + round));
    EXPECT_EQ(f.GetNbMatrix(), 3u);
    EXPECT_EQ(f.GetMatrix(0u).GetNbRows(), 2 + round % 2);
    // In column-major data (1, 1) lies at index 1 * rows + 1. With 2 rows that is shorts[3], which
    // is 4; with 3 rows it is shorts[4], which is 5.
    EXPECT_EQ(f.GetMatrix(0u).GetInt(1, 1), round % 2 ? 5 : 4);
    EXPECT_EQ(f.GetMatrix(1u).GetNbCols(), 3 + round);
    EXPECT_EQ(f.GetMatrix(1u).GetDouble(0, 0), 65.0 + round);
    EXPECT_EQ(f.GetMatrix(1u).GetDouble(0, 2 + round), 0.0);
    SDIFMatrix const& added = f.GetMatrix(2u);
    EXPECT_EQ(added.GetType(), round % 2 ? eDataUInt4 : eDataFloat4);
    EXPECT_EQ(added.GetNbRows(), 1 + round);
    EXPECT_EQ(added.GetDouble(0, 0), 7.0 + round);
    for (int r = 1; r <= round; ++r) EXPECT_EQ(added.GetDouble(r, 0), 0.0);
    SDIFFrame copy(f);
    f.GetMatrix(2u).Set(0, 0, 99.0);
    EXPECT_EQ(copy.GetMatrix(2u).GetDouble(0, 0), 7.0 + round);
    // The argument lies in the frame's own storage, which may have to grow for the new matrix. The
    // element must still arrive intact, and 99 shows that it does.
    f.AddMatrix(f.GetMatrix(2u));  // one of its own matrices
    EXPECT_EQ(f.GetMatrix(3u).GetDouble(0, 0), 99.0);
    f.Resize(1);
    EXPECT_EQ(f.GetNbMatrix(), 1u);
  }
}

// A frame writes the same bytes whether its matrices refer to column-major
// caller data or hold their elements, small ones and large ones mixed.
TEST(SDIFFrame, FramesOfCallerDataWriteTheSameBytes) {
  std::string const pathA = ktest::TempPath("frame_cm_a.sdif");
  std::string const pathB = ktest::TempPath("frame_cm_b.sdif");
  // 40 x 300 doubles make 96000 bytes, against 12 for the small matrix. These arrays have to
  // outlive bound, whose matrices refer to them.
  std::vector<double> big(40 * 300);
  for (size_t i = 0; i < big.size(); ++i) big[i] = 0.5 * static_cast<double>(i);
  short const small[6] = {1, -2, 3, -4, 5, -6};
  char const text[3] = {'a', 'b', 'c'};
  SDIFFrame bound, filled;
  for (SDIFFrame* f : {&bound, &filled}) f->SetHeader("1FRM", 4, 1.5);
  bound.Resize(4);
  bound.GetMatrix(0u).SetColumnMajorSource(ktest::Sig("1ABC"), 2, 3, eDataInt2, small);
  bound.GetMatrix(1u).SetColumnMajorSource(ktest::Sig("1DEF"), 40, 300, eDataFloat8, big.data());
  bound.GetMatrix(2u).SetColumnMajorSource(ktest::Sig("1GHI"), 3, 1, eDataText, text);
  // With 0 rows there are no elements to fetch, so the source may be null.
  bound.GetMatrix(3u).SetColumnMajorSource(ktest::Sig("1ABC"), 0, 2, eDataInt2, nullptr);
  // Signature, shape and type are taken from bound, so the two frames can differ only in how they
  // hold their elements.
  for (unsigned i = 0; i < 4; ++i) {
    SDIFMatrix const& b = bound.GetMatrix(i);
    SDIFMatrix m(b.GetSignature(), b.GetNbRows(), b.GetNbCols(), b.GetType());
    filled.AddMatrix(m);
  }
  // Element (r, c) of a two-row matrix lies at c * 2 + r, so row 0 becomes 1, 3, 5 and row 1
  // becomes -2, -4, -6. A column of big is 40 consecutive doubles, which SetCol takes in one
  // piece.
  for (int c = 0; c < 3; ++c)
    for (int r = 0; r < 2; ++r) filled.GetMatrix(0u).Set(r, c, static_cast<int>(small[c * 2 + r]));
  for (int c = 0; c < 300; ++c) filled.GetMatrix(1u).SetCol(big.data() + c * 40, c);
  filled.GetMatrix(2u).SetCol(text, 0);
  EXPECT_EQ(bound.GetSize(), filled.GetSize());

  SdifFileT* a = ktest::CreateTestFile(pathA);
  SdifFileT* b = ktest::CreateTestFile(pathB);
  ASSERT_TRUE(a && b);
  EXPECT_EQ(filled.Write(a), filled.GetSize() + 8);
  EXPECT_EQ(bound.Write(b), filled.GetSize() + 8);
  SdifFClose(a);
  SdifFClose(b);
  EXPECT_EQ(ktest::FileBytes(pathA), ktest::FileBytes(pathB));
  // Writing must not replace the reference by a store of its own, so the matrices with data still
  // report their source.
  for (unsigned i = 0; i < 3; ++i) EXPECT_TRUE(bound.GetMatrix(i).HasColumnMajorSource());
  std::remove(pathA.c_str());
  std::remove(pathB.c_str());
}
