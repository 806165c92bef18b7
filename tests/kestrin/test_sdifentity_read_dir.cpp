// The frame directory: enabling, entries, the iterator, directory-mode
// selections, rewinding and the search by time.
#include <iostream>
#include <sstream>

#include "test_sdifentity_read_support.h"

using namespace Kestrin;
using namespace rtest;

namespace {

typedef SelectionSet<unsigned int> USet;

// Inserting values does not activate a set, so the flag is set by hand. With openEnd the last
// value starts an unlimited range: Set({1, 4}, true) admits 1, 4 and 9 but not 2.
USet Set(std::initializer_list<unsigned int> values, bool openEnd = false) {
  USet s;
  s.insert(values.begin(), values.end());
  s.mActive = true;
  s.mOpenEnd = openEnd;
  return s;
}

// Everything written to the error stream while it lives.
class CerrCapture {
public:
  // mBuffer must stay declared before mOld: members are constructed in that order, and this
  // initializer already uses the buffer.
  CerrCapture() : mOld(std::cerr.rdbuf(mBuffer.rdbuf())) {}
  // Puts the old buffer back before mBuffer is destroyed; otherwise std::cerr would keep a pointer
  // to a dead buffer.
  ~CerrCapture() { std::cerr.rdbuf(mOld); }
  std::string Text() const { return mBuffer.str(); }

private:
  std::ostringstream mBuffer;
  std::streambuf* mOld;
};

// Frame i: stream i, time i / 10, 1ABC and 1DEF.
std::vector<SDIFFrame> StreamPerFrame(int count) {
  std::vector<SDIFFrame> frames;
  // The time is the product 0.1 * i, which is not always the nearest double to the decimal: 0.1 *
  // 3 is slightly more than 0.3. Expectations therefore repeat the product where exact equality
  // matters.
  for (int i = 0; i < count; ++i)
    frames.push_back(Frame("1FRM", i, 0.1 * i,
                           {Matrix("1ABC", 2, 3, eDataFloat4, i), Matrix("1DEF", 1, 1)}));
  return frames;
}

class DirTest : public ::testing::Test {
protected:
  std::string path(char const* name) { return TestPath(name); }

  // Writes the frames and opens them for reading with the directory on.
  void open(std::vector<SDIFFrame> const& frames, char const* selection = "") {
    written = frames;
    file = path("frames.sdif");
    WriteFile(file, frames);
    ASSERT_TRUE(in.OpenRead((file + selection).c_str()));
    ASSERT_TRUE(in.EnableFrameDir());
  }

  // Time of the frame the search delivers, or -1 when it delivers none.
  double search(double time) {
    SDIFFrame f;
    int const size = in.ReadNextSelectedFrame(f, time);
    // Size 0 is the sign of a miss, and the frame must then be empty too, with no matrices left
    // from an earlier read.
    if (size == 0) {
      EXPECT_EQ(f.GetNbMatrix(), 0u);
      return -1;
    }
    EXPECT_EQ(size, f.GetSize());
    return f.GetTime();
  }

  std::vector<SDIFFrame> written;
  std::string file;
  SDIFEntity in;
};

TEST_F(DirTest, EnableOnlyRightAfterOpeningForReading) {
  std::string const p = path("enable.sdif");
  WriteFile(p, Sequence(3));
  EXPECT_FALSE(in.EnableFrameDir());  // closed
  ASSERT_TRUE(in.OpenWrite(path("enable_out.sdif").c_str()));
  EXPECT_FALSE(in.EnableFrameDir());

  ASSERT_TRUE(in.OpenRead(p.c_str()));
  SDIFFrame f;
  // One frame read is enough to move the entity off the start of the file, after which enabling
  // throws.
  in.ReadNextFrame(f);
  try {
    in.EnableFrameDir();
    FAIL() << "no exception";
  } catch (FrameDirError const& e) {
    EXPECT_EQ(e.GetMessage(), "EnabledFrameDir can only be called at the start of the file");
    EXPECT_EQ(e.GetFile(), in.GetFile());
    EXPECT_EQ(e.GetErrorNumber(), 0);
    EXPECT_EQ(e.GetLevel(), eLevelError);
  }
  // The refused call must leave the directory off, not half enabled.
  EXPECT_FALSE(in.IsFrameDirEnabled());

  ASSERT_TRUE(in.OpenRead(p.c_str()));
  EXPECT_TRUE(in.EnableFrameDir());
  // Enabling twice before the first read is allowed and returns true again.
  EXPECT_TRUE(in.EnableFrameDir());
  in.ReadNextFrame(f);
  EXPECT_EQ(in.GetFrameDir().size(), 1u);
  // Closing keeps the directory; the next opening drops it.
  in.Close();
  EXPECT_TRUE(in.IsFrameDirEnabled());
  EXPECT_EQ(in.GetFrameDir().size(), 1u);
  ASSERT_TRUE(in.ReOpenRead(p.c_str()));
  EXPECT_FALSE(in.IsFrameDirEnabled());
  EXPECT_TRUE(in.GetFrameDir().empty());
}

TEST_F(DirTest, EveryFrameReadIsEnteredOnceInFileOrder) {
  std::vector<SDIFFrame> frames = Sequence(4);
  // Five matrices are more than an entry's fixed array holds, and the frame after it has none, so
  // both extremes of the entry layout are covered.
  frames.push_back(Frame("1FRM", 5, 1.0,
                         {Matrix("1ABC", 1, 3), Matrix("1DEF", 1, 1), Matrix("1GHI", 1, 2),
                          Matrix("1JKL", 1, 2), Matrix("1MNO", 1, 1)}));
  frames.push_back(Frame("1FRM", 6, 2.0, {}));
  open(frames);

  SDIFFrame f;
  // The second pass reads the same positions again after the rewind. The directory must still hold
  // six entries afterwards, not twelve.
  for (int pass = 0; pass < 2; ++pass) {
    for (SDIFFrame const& want : frames) {
      ASSERT_FALSE(in.IsEof());
      in.ReadNextFrame(f);
      if (want.GetNbMatrix() == 0)
        EXPECT_EQ(f.GetNbMatrix(), 0u);  // delivers nothing in directory mode
      else
        ExpectSameFrame(f, want);
    }
    EXPECT_TRUE(in.IsEof());
    EXPECT_TRUE(in.IsEofSeen());
    ASSERT_TRUE(in.Rewind());
  }

  SDIFFrameDir const& dir = in.GetFrameDir();
  ASSERT_EQ(dir.size(), frames.size());
  long pos = in.GetFirstFramePos();
  auto want = frames.begin();
  for (SDIFLocation const& entry : dir) {
    EXPECT_EQ(entry.mPos, pos);
    EXPECT_EQ(entry.mSignature, want->GetSignature());
    EXPECT_EQ(entry.mStreamID, want->GetStreamID());
    EXPECT_EQ(entry.mTime, want->GetTime());
    EXPECT_EQ(entry.mNbMatrix, want->GetNbMatrix());
    // Entries made by reading keep 0 here, so the size of a frame cannot be taken from the
    // directory.
    EXPECT_EQ(entry.mSize, 0);
    for (unsigned int i = 0; i < entry.mNbMatrix; ++i)
      EXPECT_EQ(entry.GetMSignature(i), want->GetMatrix(i).GetSignature());
    // A frame's size leaves out its signature and the size field itself, four bytes each, hence
    // the extra 8 to reach the next frame.
    pos += 8 + want->GetSize();
    ++want;
  }
  // The first three signatures sit in mMatrixSig and the rest in mMoreMatrixSig: with five
  // matrices, index 2 is the last fixed one and indexes 3 and 4 go to the vector.
  SDIFLocation const& five = *std::next(dir.begin(), 4);
  EXPECT_EQ(five.mMatrixSig[2], ktest::Sig("1GHI"));
  EXPECT_EQ(five.mMoreMatrixSig,
            (std::vector<SdifSignature>{ktest::Sig("1JKL"), ktest::Sig("1MNO")}));
  EXPECT_TRUE(dir.front().mMoreMatrixSig.empty());
}

TEST_F(DirTest, FramesTheFileSelectionRejectsGetNoEntry) {
  // Frame i has stream i, so this selection lets 1, 2 and 4 through. Frames 0, 3 and 5 are passed
  // over while reading and leave no trace in the directory.
  open(StreamPerFrame(6), "::#1-2,4");
  EXPECT_EQ(ReadAllSelected(in).size(), 3u);
  std::vector<unsigned int> streams;
  for (SDIFLocation const& entry : in.GetFrameDir()) streams.push_back(entry.mStreamID);
  EXPECT_EQ(streams, (std::vector<unsigned int>{1, 2, 4}));
}

TEST_F(DirTest, AddFramePosKeepsTheDirectorySortedAndUnique) {
  // Nothing is read after opening, so the directory starts empty and ends with just the positions
  // added below.
  open(Sequence(1));
  struct Step {
    long pos;
    bool isNew;
  };
  Step const steps[] = {{300, true}, {100, true}, {200, true}, {300, false},
                        {100, false}, {400, true}, {250, true}};
  for (Step const& s : steps) {
    SDIFFrameDirPos entry;
    // The position decides whether an entry is new. On a repeat such as 300 the call returns
    // false, yet entry still refers to the existing one. Seven steps thus give five entries, with
    // 250 placed between 200 and 300.
    EXPECT_EQ(in.AddFramePos(1, ktest::Sig("1FRM"), s.pos / 100.0, 2, s.pos, entry), s.isNew)
        << s.pos;
    EXPECT_EQ(entry->mPos, s.pos);
  }
  std::vector<long> positions;
  for (SDIFLocation const& e : in.GetFrameDir()) positions.push_back(e.mPos);
  EXPECT_EQ(positions, (std::vector<long>{100, 200, 250, 300, 400}));
}

TEST_F(DirTest, LocationsHoldTheirMatrixSignatures) {
  // Five matrices give two extra slots, zeroed until they are set. Index 4 lands in the extra slot
  // 4 - 3 = 1.
  SDIFLocation five(3, ktest::Sig("1FRM"), 0.5, 5, 64);
  EXPECT_EQ(five.mMoreMatrixSig, std::vector<SdifSignature>(2, 0));
  five.SetMSignature(4, ktest::Sig("1MNO"));
  five.SetMSignature(0, ktest::Sig("1ABC"));
  EXPECT_EQ(five.mMoreMatrixSig[1], ktest::Sig("1MNO"));
  EXPECT_EQ(five.mMatrixSig[0], ktest::Sig("1ABC"));

  CerrCapture capture;
  // With five matrices the valid indexes are 0 to 4. Writing to 5 reports on std::cerr and changes
  // nothing, without an exception, and reading 5 gives 0.
  five.SetMSignature(5, ktest::Sig("1XYZ"));
  EXPECT_EQ(capture.Text(), " SDIFLocation:: SetMSignature ind out of bounds 5\n");
  EXPECT_EQ(five.GetMSignature(5), 0u);
}

TEST_F(DirTest, PrintFrameDirListsEveryEntry) {
  open(Sequence(2));
  {
    // The capture lives in its own block so that std::cerr is restored before the second one
    // starts with an empty buffer. With no frame read yet, the listing is just its first line.
    CerrCapture capture;
    in.PrintFrameDir();
    EXPECT_EQ(capture.Text(), "Init pos " + std::to_string(in.GetFirstFramePos()) + "\n");
  }
  SDIFFrame f;
  // One of the two frames is read, so one entry is listed: the directory knows what has been read,
  // not what the file contains.
  in.ReadNextFrame(f);
  CerrCapture capture;
  in.PrintFrameDir();
  long const pos = in.GetFirstFramePos();
  EXPECT_EQ(capture.Text(), "Init pos " + std::to_string(pos) + "\nPos " + std::to_string(pos) +
                                " sig 1FRM time 0 stream id 1\n Matrices:  1ABC 1DEF\n");
}

TEST_F(DirTest, SearchByTimeFindsTheFirstSelectedFrameNotEarlier) {
  open(Sequence(10));
  struct Step {
    double time;
    double found;  // -1: none
  };
  // The steps share one entity and their order matters, since each starts from where the last one
  // left the file. The first reads frames 0 to 4 to reach 0.4, which lets the second find 0.1
  // among known entries. After 5.0 has run to the end, 0.45 must still find 0.5. A time equal to a
  // frame's time finds that frame.
  Step const steps[] = {
      {0.35, 0.4},  // forward, reading on
      {0.1, 0.1},   // earlier than the last frame read: from the directory
      {-5.0, 0.0},  // before every frame
      {0.0, 0.0},   // the frame just read, also when it is the first
      {0.25, 0.1 * 3},
      {0.9, 0.1 * 9},
      {5.0, -1},  // beyond every frame
      {0.45, 0.5},
      {0.5, 0.5},
  };
  for (Step const& s : steps) {
    SCOPED_TRACE(s.time);
    EXPECT_EQ(search(s.time), s.found);
    EXPECT_EQ(in.IsEof(), s.found < 0);
  }
  // Going back and forth over the same frames adds no duplicates: one entry for each of the ten
  // frames.
  EXPECT_EQ(in.GetFrameDir().size(), 10u);

  // The frame delivered is the whole frame of the file.
  SDIFFrame f;
  // Frame 6 is at about 0.6, too early, so frame 7 is delivered and the plain read after it
  // continues with frame 8.
  in.ReadNextSelectedFrame(f, 0.65);
  ExpectSameFrame(f, written[7]);
  // Reading goes on after the frame found.
  in.ReadNextFrame(f);
  ExpectSameFrame(f, written[8]);

  // Without a directory the search by time is refused, even for a time at the very start of the
  // file.
  SDIFEntity plain;
  ASSERT_TRUE(plain.OpenRead(file.c_str()));
  try {
    plain.ReadNextSelectedFrame(f, 0.0);
    FAIL() << "no exception";
  } catch (SDIFDirError const& e) {
    EXPECT_EQ(e.GetMessage(),
              "Error in SDIFEntity::ReadNextFrame(SDIFFrame& frame, SdifFloat8 time):: !!! "
              "frame directoy not enabled  !!!");
    EXPECT_EQ(e.GetFile(), nullptr);
  }
}

TEST_F(DirTest, ForwardSearchAtTheEndThrows) {
  open(Sequence(2));
  SDIFFrame f;
  in.ReadNextFrame(f);
  in.ReadNextFrame(f);
  ASSERT_TRUE(in.IsEof());
  try {
    // The last frame read is at 0.1, so 7.0 would have to be searched forward, but the file is
    // already at its end. That throws, whereas a search that reaches the end while reading returns
    // size 0.
    in.ReadNextSelectedFrame(f, 7.0);
    FAIL() << "no exception";
  } catch (SDIFEof const& e) {
    EXPECT_EQ(e.GetMessage(), "Error in SDIFEntity::ReadNextSelectedFrame -- Eof reached");
    EXPECT_EQ(e.GetErrorNumber(), eErrEof);
  }
  // An earlier time is answered from the directory even at the end of the file: 0.05 gives the
  // second frame, at 0.1.
  EXPECT_EQ(search(0.05), 0.1);

  // The directory outlives Close; the closed entity still has nothing to read.
  in.Close();
  EXPECT_THROW(in.ReadNextSelectedFrame(f, 0.0), SDIFEof);
  EXPECT_TRUE(in.IsEof());
}

TEST_F(DirTest, DirectorySelectionsRestrictWithoutTouchingTheFileSelection) {
  open(StreamPerFrame(10));
  EXPECT_TRUE(in.RestrictStreamSelection(Set({1, 4}, true)));
  EXPECT_TRUE(in.TestStreamSelection(4));
  EXPECT_TRUE(in.TestStreamSelection(9));
  EXPECT_FALSE(in.TestStreamSelection(2));
  // The SDIF library's own stream selection stays empty; the restriction lives in the entity's
  // directory sets.
  EXPECT_EQ(SdifFNumStreamsSelected(in.GetFile()), 0);
  USet s;
  in.GetStreamSelection(s);
  // Equality compares the values and not the flags: s has an open end here and the expected set
  // has none. The flags need the separate check below.
  EXPECT_EQ(s, Set({1, 4}));
  EXPECT_TRUE(s.mActive && s.mOpenEnd);

  // A matrix restriction thins out the frames instead of rejecting them: the 1ABC matrix
  // disappears from the listing and 1DEF remains.
  EXPECT_TRUE(in.RestrictMatrixSelection(Set({ktest::Sig("1DEF")})));
  std::vector<std::string> const want = {
      "1FRM #1 @0.1 [ 1DEF 1x1 ]", "1FRM #4 @0.4 [ 1DEF 1x1 ]", "1FRM #5 @0.5 [ 1DEF 1x1 ]",
      "1FRM #6 @0.6 [ 1DEF 1x1 ]", "1FRM #7 @0.7 [ 1DEF 1x1 ]", "1FRM #8 @0.8 [ 1DEF 1x1 ]",
      "1FRM #9 @0.9 [ 1DEF 1x1 ]"};
  EXPECT_EQ(ReadAllSelected(in), want);
  // The search over known entries applies the same sets.
  EXPECT_EQ(search(0.25), 0.1 * 4);
  EXPECT_EQ(search(0.85), 0.1 * 9);
  EXPECT_EQ(search(0.0), 0.1 * 1);

  // A second restriction intersects with the first.
  EXPECT_TRUE(in.RestrictStreamSelection(Set({2, 4, 7})));
  in.GetStreamSelection(s);
  EXPECT_EQ(s, Set({4, 7}));
  EXPECT_FALSE(s.mOpenEnd);
  EXPECT_EQ(search(0.45), 0.1 * 7);

  // Disjoint frame sets leave nothing.
  EXPECT_TRUE(in.RestrictFrameSelection(Set({ktest::Sig("1OTH")})));
  EXPECT_FALSE(in.TestFrameSelection(ktest::Sig("1FRM")));
  EXPECT_EQ(search(0.0), -1);

  // Each call returns its set to the file selection. The file was opened without one, so the sets
  // come back empty and inactive, and the search at 0.0 delivers frame 0 again.
  for (auto reestablish : {&SDIFEntity::ReestablishFrameSelection,
                           &SDIFEntity::ReestablishStreamSelection,
                           &SDIFEntity::ReestablishMatrixSelection})
    EXPECT_TRUE((in.*reestablish)());
  for (auto get : {&SDIFEntity::GetFrameSelection, &SDIFEntity::GetStreamSelection,
                   &SDIFEntity::GetMatrixSelection}) {
    (in.*get)(s);
    EXPECT_TRUE(s.empty());
    EXPECT_FALSE(s.mActive);
  }
  EXPECT_EQ(search(0.0), 0.0);
}

TEST_F(DirTest, FileSelectionAndDirectorySetsCombine) {
  open(StreamPerFrame(10), "::#2-6");
  // Streams 1 and 8 lie outside the file's range 2 to 6, so 3 and 6 remain. A directory set can
  // narrow the file selection but not widen it.
  EXPECT_TRUE(in.RestrictStreamSelection(Set({1, 3, 6, 8})));
  USet s;
  in.GetStreamSelection(s);
  EXPECT_EQ(s, Set({3, 6}));
  EXPECT_EQ(search(0.0), 0.1 * 3);
  EXPECT_EQ(search(0.35), 0.1 * 6);
  EXPECT_EQ(search(0.65), -1);
}

TEST_F(DirTest, RewindGoesToTheFirstSelectedFrame) {
  open(StreamPerFrame(6), "::#2-5");
  EXPECT_TRUE(in.RestrictStreamSelection(Set({3, 5})));
  // Before anything was read: the directory is filled up to the first one.
  ASSERT_TRUE(in.Rewind());
  SDIFFrame f;
  in.ReadNextSelectedFrame(f);
  EXPECT_EQ(f.GetStreamID(), 3u);
  // The read above took stream 3, which leaves stream 5 as the single frame still to come.
  EXPECT_EQ(ReadAllSelected(in).size(), 1u);
  ASSERT_TRUE(in.Rewind());
  EXPECT_FALSE(in.IsEof());
  in.ReadNextSelectedFrame(f);
  ExpectSameFrame(f, written[3]);
  // Frames 2 to 5 pass the file selection and get entries, including 4, which only the directory
  // set rejects. Frames 0 and 1 have none.
  EXPECT_EQ(in.GetFrameDir().size(), 4u);

  // Nothing selected: at the end of the file.
  EXPECT_TRUE(in.RestrictStreamSelection(Set({4})));
  EXPECT_TRUE(in.Rewind());
  EXPECT_TRUE(in.IsEof());
  EXPECT_THROW(in.ReadNextFrame(f), SDIFEof);
}

TEST_F(DirTest, IteratorWalksSelectedEntriesAndReadsOn) {
  open(StreamPerFrame(6));
  EXPECT_TRUE(in.RestrictStreamSelection(Set({1, 2, 4})));
  SDIFFrame f;
  in.ReadNextSelectedFrame(f);  // stream 1; the directory knows frames 0 and 1

  SDIFFrameDirIterator it(in);
  // Marks the iterator as standing before the first entry, so the increment lands on the first
  // selected entry instead of stepping over it.
  it.mBeforeBegin = true;
  ++it;
  ASSERT_FALSE(it.AtEnd());
  EXPECT_EQ(it->mStreamID, 1u);
  // This entry was already in the directory, so the iterator had no need to read the frame and
  // holds none.
  EXPECT_FALSE(it.FrameHeld());
  ++it;  // past the known entries: read from the file
  ASSERT_FALSE(it.AtEnd());
  EXPECT_EQ(it->mStreamID, 2u);
  EXPECT_TRUE(it.FrameHeld());
  EXPECT_EQ(it.GetFrame().GetStreamID(), 2u);
  // Frame 3 is read and entered on the way but its stream is not selected, so the iterator goes on
  // to 4. The next increment passes frame 5 and meets the end of the file.
  ++it;
  EXPECT_EQ(it->mStreamID, 4u);
  ++it;
  EXPECT_TRUE(it.AtEnd());
  EXPECT_TRUE(in.IsEofSeen());
  // Stepping back from the end gives the last selected entry. Two more steps lead over 2 to 1, and
  // another one stops before the beginning, from where the iterator can move forward again.
  --it;
  EXPECT_EQ(it->mStreamID, 4u);
  --it;
  --it;
  EXPECT_EQ(it->mStreamID, 1u);
  --it;
  EXPECT_TRUE(it.BeforeBegin());
  ++it;
  EXPECT_EQ(it->mStreamID, 1u);

  // Positioning the file at an entry reads that frame next.
  ++it;
  // The iterator stands on stream 2, and moving it did not place the file there. GotoPos does
  // that, so the plain read delivers written[2].
  it.GotoPos();
  in.ReadNextFrame(f);
  ExpectSameFrame(f, written[2]);

  SDIFEntity plain;
  ASSERT_TRUE(plain.OpenRead(file.c_str()));
  // Constructing an iterator without a directory is allowed; the exception comes from initIterator
  // and from GotoPos.
  SDIFFrameDirIterator off(plain);
  try {
    off.initIterator(true);
    FAIL() << "no exception";
  } catch (SDIFDirError const& e) {
    EXPECT_EQ(e.GetMessage(),
              "Error in SDIFEntity::FRIterator:: !!! Iterator can only be used if frame "
              "directoy is enabled !!!");
  }
  EXPECT_THROW(off.GotoPos(), SDIFDirError);
}

}  // namespace
