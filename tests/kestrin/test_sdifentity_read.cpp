// Reading files through the entity: round trips, selections in file names,
// the selection operations and rewinding.
#include <algorithm>
#include <fstream>
#include <functional>

#include <unistd.h>

#include "test_sdifentity_read_support.h"

using namespace Kestrin;
using namespace rtest;

namespace {

// Tests write small files, open them through the fixture's single entity, and compare the
// delivered frames or the reported selection with what they started from. Set and Sigs build the
// sets passed to the selection calls, and Values reduces a set to its members for comparison.
// Several tests also look behind the entity at the library's own lists and masks, since those
// decide which frames get through. An entity is often reopened without being closed, so OpenRead
// has to replace the previous file together with its selections.
typedef SelectionSet<unsigned int> USet;

// An inactive set means no restriction, while an active empty one selects nothing. With openEnd,
// numbers above the largest member count as selected too, so Set({2}, true, true) stands for 2 and
// up.
USet Set(std::initializer_list<unsigned int> values, bool active = true, bool openEnd = false) {
  USet s;
  s.insert(values.begin(), values.end());
  s.mActive = active;
  s.mOpenEnd = openEnd;
  return s;
}

USet Sigs(std::initializer_list<char const*> sigs) {
  USet s;
  for (char const* t : sigs) s.insert(ktest::Sig(t));
  s.mActive = true;
  return s;
}

// The flags are lost here, so tests that care about mActive or mOpenEnd check them separately.
std::vector<unsigned int> Values(USet const& s) { return {s.begin(), s.end()}; }

class ReadTest : public ::testing::Test {
protected:
  std::string path(char const* name) { return TestPath(name); }

  // Ten frames of Sequence, written once per test.
  std::string sequenceFile() {
    // The returned path carries no selection, so callers can append one, such as "::#1-4".
    std::string const p = path("sequence.sdif");
    WriteFile(p, Sequence(10));
    return p;
  }

  // The test framework builds a new fixture for each test, so the entity starts closed, but it
  // keeps its state across several opens within one test.
  SDIFEntity in;
};

TEST_F(ReadTest, EveryFrameMatrixTypeAndTableComesBackAsWritten) {
  std::vector<SDIFFrame> frames;
  int base = 0;
  for (SdifDataTypeE type : kAllTypes)
    frames.push_back(Frame("1FRM", 2, 0.5 * base, {Matrix("1ABC", 3, 3, type, base++)}));
  // A frame without matrices has to survive the round trip as well.
  frames.push_back(Frame("1FRM", 7, 9.0, {}));
  // Mixed element sizes exercise the padding between matrices: 2x3 two-byte integers take 12 bytes
  // and are padded to 16, and five single bytes are padded to 8.
  frames.push_back(Frame("1FRM", 1, 10.0,
                         {Matrix("1ABC", 2, 3, eDataInt2), Matrix("1DEF", 5, 1, eDataUInt1),
                          Matrix("1GHI", 1, 2, eDataText), Matrix("1JKL", 4, 2, eDataFloat4),
                          Matrix("1MNO", 1, 1, eDataUInt4)}));
  frames.push_back(Frame("1TRC", 0xFFFFFFFFu, 11.0, {Matrix("1TRC", 6, 4, eDataFloat4)}));

  SDIFNameValueTable first, second;
  first.AddNameValue("Author", "Someone");
  first.AddNameValue("Date", "today");
  first.SetStreamID(3);
  second.AddNameValue("Software", "tests");
  second.SetStreamID(0xFFFFFFFDu);
  std::string const p = path("roundtrip.sdif");
  WriteFile(p, frames, {first, second});

  ASSERT_TRUE(in.OpenRead(p.c_str()));
  EXPECT_EQ(in.GetOpenMode(), 2);
  ASSERT_EQ(in.GetNbNVT(), 2);
  EXPECT_EQ(in.GetNVT(0)->GetNameValues(), first.GetNameValues());
  EXPECT_EQ(in.GetNVT(0)->GetStreamID(), 3u);
  EXPECT_EQ(in.GetNVT(1)->GetNameValues(), second.GetNameValues());

  std::vector<MatrixType> mtypes;
  in.GetTypes(mtypes);
  std::vector<FrameType> ftypes;
  in.GetTypes(ftypes);
  ASSERT_EQ(mtypes.size(), 5u);
  ASSERT_EQ(ftypes.size(), 2u);
  // Types are looked up by signature, so the test does not depend on the order in which GetTypes
  // delivers them.
  auto abc = std::find_if(mtypes.begin(), mtypes.end(),
                          [](MatrixType const& t) { return t.GetSignature() == ktest::Sig("1ABC"); });
  ASSERT_NE(abc, mtypes.end());
  EXPECT_EQ(abc->GetColumnNames(), (std::vector<std::string>{"a", "b", "c"}));
  auto frm = std::find_if(ftypes.begin(), ftypes.end(),
                          [](FrameType const& t) { return t.GetSignature() == ktest::Sig("1FRM"); });
  ASSERT_NE(frm, ftypes.end());
  EXPECT_EQ(frm->GetNbMatrixTypes(), 5);
  EXPECT_EQ(frm->GetMatrixName(4), "fifth");

  // One frame object receives all the reads, so matrices left over from the previous frame would
  // show up, for instance when the empty frame follows one that has a matrix.
  SDIFFrame got;
  for (size_t i = 0; i < frames.size(); ++i) {
    // The end must be known without a failing read: false before each frame, true directly after
    // the last.
    ASSERT_FALSE(in.IsEof()) << i;
    EXPECT_GT(in.ReadNextFrame(got), 0);
    ExpectSameFrame(got, frames[i]);
  }
  EXPECT_TRUE(in.IsEof());
  // Catching the exception by hand, instead of using EXPECT_THROW, gives access to its message,
  // number, level and file.
  try {
    in.ReadNextFrame(got);
    FAIL() << "no exception";
  } catch (SDIFEof const& e) {
    EXPECT_EQ(e.GetMessage(), "Error in SDIFEntity::ReadNextFrame -- Eof reached");
    EXPECT_EQ(e.GetErrorNumber(), eErrEof);
    EXPECT_EQ(e.GetLevel(), eLevelError);
    EXPECT_EQ(e.GetFile(), in.GetFile());
  }

  // Rewinding reads the same frames again; closing and reopening as well.
  ASSERT_TRUE(in.Rewind());
  in.ReadNextFrame(got);
  ExpectSameFrame(got, frames[0]);
  ASSERT_TRUE(in.Close());
  EXPECT_EQ(in.GetNbNVT(), 0);
  ASSERT_TRUE(in.Open(p.c_str(), eModeRead));
  in.ReadNextFrame(got);
  ExpectSameFrame(got, frames[0]);
}

// A file written by the library itself, with a stream ID chunk as well.
TEST_F(ReadTest, EveryKindOfHeaderChunkIsReadBeforeTheFirstFrame) {
  std::string const p = path("library.sdif");
  SdifFileT* file = SdifFOpen(p.c_str(), eModeWrite);
  ASSERT_NE(file, nullptr);
  SdifStringT* text = SdifStringNew();
  // Types, the name-value table and the stream ID are all registered on the file before the chunks
  // are written, because SdifFWriteAllASCIIChunks writes what the file holds at that moment.
  SdifStringAppend(text, kTypes);
  SdifFGetAllTypefromSdifString(file, text);
  SdifStringFree(text);
  // The new table becomes the current one, and the next call puts its pair there. Its stream
  // number 4 is what GetStreamID has to return later.
  SdifNameValuesLNewTable(SdifFNameValueList(file), 4);
  SdifNameValuesLPutCurrNVT(SdifFNameValueList(file), "Key", "Value");
  SdifStreamIDTablePutSID(SdifFStreamIDTable(file), 1, "source", "tree/way");
  SdifFWriteGeneralHeader(file);
  SdifFWriteAllASCIIChunks(file);
  std::vector<SDIFFrame> frames = Sequence(3);
  for (SDIFFrame& f : frames) f.Write(file);
  // Closing flushes the library's buffered output, so the entity then opens a complete file.
  SdifFClose(file);

  ASSERT_TRUE(in.OpenRead(p.c_str()));
  // The stream ID chunk has to be consumed on the way to the first frame without being counted as
  // a name-value table.
  ASSERT_EQ(in.GetNbNVT(), 1);
  EXPECT_EQ(in.GetNVT(0)->GetValue("Key"), "Value");
  EXPECT_EQ(in.GetNVT(0)->GetStreamID(), 4u);
  EXPECT_NE(in.GetTypeString().find("1FRM"), std::string::npos);
  SDIFFrame got;
  for (SDIFFrame const& want : frames) {
    in.ReadNextFrame(got);
    ExpectSameFrame(got, want);
  }
  EXPECT_TRUE(in.IsEof());
}

TEST_F(ReadTest, ReadingAClosedEntityOrAMissingFileFails) {
  SDIFFrame f;
  // Whole-frame reads on a closed entity report the end of file, whereas the separate header and
  // data steps further down report a bad mode.
  EXPECT_THROW(in.ReadNextFrame(f), SDIFEof);
  EXPECT_THROW(in.ReadNextSelectedFrame(f), SDIFEof);
  try {
    f.Read(in);
    ADD_FAILURE() << "no exception";
  } catch (SDIFEof const& e) {
    EXPECT_EQ(e.GetMessage(), "Error in SDIFFrame::Read -- Eof reached");
    EXPECT_EQ(e.GetErrorNumber(), eErrEof);
  }
  EXPECT_THROW(f.ReadHeader(in), SDIFBadMode);
  EXPECT_THROW(f.ReadData(in), SDIFBadMode);
  EXPECT_FALSE(in.Rewind());
  EXPECT_FALSE(in.OpenRead(path("does_not_exist.sdif").c_str()));
  EXPECT_FALSE(in.IsOpen());
  EXPECT_TRUE(in.IsEof());
  // The set starts active and filled to show that a failing getter still resets it. The selection
  // calls after it answer false instead of throwing.
  USet s = Set({1});
  EXPECT_FALSE(in.GetStreamSelection(s));
  EXPECT_TRUE(s.empty());
  EXPECT_FALSE(s.mActive);
  EXPECT_FALSE(in.TestFrameSelection(1));
  EXPECT_FALSE(in.RestrictFrameSelection(s));
  EXPECT_FALSE(in.ReestablishStreamSelection());
  EXPECT_FALSE(in.ChangeSelection("#1"));
  EXPECT_FALSE(in.ClearSelection(SDIFEntity::ePartAll));
}

TEST_F(ReadTest, FileWithoutFramesIsAtItsEndAtOnce) {
  std::string const p = path("empty.sdif");
  WriteFile(p, {});
  ASSERT_TRUE(in.OpenRead(p.c_str()));
  EXPECT_TRUE(in.IsEof());
  // Without a directory there is no first frame to go back to, so rewinding fails. Once the
  // directory is enabled, rewinding succeeds even with no frames, and the entity is still at its
  // end.
  EXPECT_FALSE(in.Rewind());
  EXPECT_TRUE(in.IsEof());
  SDIFFrame f;
  EXPECT_THROW(in.ReadNextFrame(f), SDIFEof);
  EXPECT_TRUE(in.EnableFrameDir());
  EXPECT_TRUE(in.Rewind());
  EXPECT_TRUE(in.IsEof());
}

// A pipe is read forward only: no rewinding, no directory.
TEST_F(ReadTest, StandardInputPipeIsReadForwardOnly) {
  std::string const p = sequenceFile();
  std::vector<unsigned char> const bytes = ktest::FileBytes(p);
  // The same thread writes everything before it reads anything, so a full pipe would block the
  // write for good.
  ASSERT_LT(bytes.size(), 60000u);  // fits into the pipe at once
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  ASSERT_EQ(write(fds[1], bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  // The reader sees an end of file only when no write end is left open; otherwise the check after
  // the last frame would wait forever.
  close(fds[1]);
  int const savedStdin = dup(0);
  dup2(fds[0], 0);
  close(fds[0]);
  // The stream's end and error flags outlast the descriptor swap, so they are cleared both here
  // and after the restore.
  clearerr(stdin);

  bool opened = in.OpenRead("stdin");
  // This is not an ASSERT, because returning early would leave the whole process with the pipe as
  // its standard input.
  EXPECT_TRUE(opened);
  if (opened) {
    EXPECT_FALSE(in.EnableFrameDir());
    std::vector<SDIFFrame> const frames = Sequence(10);
    SDIFFrame f;
    for (SDIFFrame const& want : frames) {
      in.ReadNextFrame(f);
      ExpectSameFrame(f, want);
    }
    EXPECT_TRUE(in.IsEof());
    EXPECT_FALSE(in.Rewind());
    in.Close();
  }
  dup2(savedStdin, 0);
  close(savedStdin);
  clearerr(stdin);
}

// A file that grows while it is read is read to its new end: a matrix
// larger than what the stream has buffered is judged by the file's present
// size, not by its size at opening.
TEST_F(ReadTest, AFileThatGrowsWhileItIsReadIsReadToItsNewEnd) {
  std::vector<SDIFFrame> all = Sequence(3);
  all.push_back(Frame("1FRM", 1, 1.0, {Matrix("1ABC", 50000, 3, eDataFloat8)}));  // 1.2 MB
  all.push_back(Frame("1FRM", 2, 1.1, {Matrix("1DEF", 2, 1, eDataInt4, 7)}));
  std::string const whole = path("whole.sdif");
  WriteFile(whole, all);
  std::string const p = path("growing.sdif");
  // Both files begin with the same bytes, so the length of the shorter one is the offset at which
  // the missing frames start in the longer one.
  WriteFile(p, std::vector<SDIFFrame>(all.begin(), all.begin() + 3));
  std::vector<unsigned char> const bytes = ktest::FileBytes(whole);
  size_t const start = ktest::FileBytes(p).size();
  ASSERT_LT(start, bytes.size());

  ASSERT_TRUE(in.OpenRead(p.c_str()));
  SDIFFrame f;
  // Reading one frame first makes sure the entity is already working on the short file when it
  // grows.
  in.ReadNextFrame(f);
  ExpectSameFrame(f, all[0]);
  {
    // The inner scope closes the stream, which pushes the appended bytes out to the file before
    // reading goes on.
    std::ofstream grow(p, std::ios::binary | std::ios::app);
    grow.write(reinterpret_cast<char const*>(bytes.data() + start),
               static_cast<std::streamsize>(bytes.size() - start));
  }
  for (size_t i = 1; i < all.size(); ++i) {
    // At i = 3 the original end has been reached, and the entity must notice the appended frames
    // instead of reporting the end.
    ASSERT_FALSE(in.IsEof()) << i;
    in.ReadNextFrame(f);
    ExpectSameFrame(f, all[i]);
  }
  EXPECT_TRUE(in.IsEof());
  in.Close();
  std::remove(whole.c_str());
  std::remove(p.c_str());
}

// The frame reader through an entity in steps: header, then data.
TEST_F(ReadTest, HeaderAndDataThroughTheEntity) {
  std::vector<SDIFFrame> const frames = Sequence(2);
  std::string const p = sequenceFile();
  ASSERT_TRUE(in.OpenRead(p.c_str()));
  SDIFFrame f;
  // The 24-byte frame header is counted without its 4-byte signature, which gives 20.
  EXPECT_EQ(f.ReadHeader(in), 20);
  // The header supplies the number of matrices, and the frame needs room for that many before
  // ReadData fills them.
  f.Resize(static_cast<int>(f.GetNbMatrix()));
  EXPECT_GT(f.ReadData(in), 0);
  ExpectSameFrame(f, frames[0]);
}

// What a selection in the file name lets through, frame by frame.
TEST_F(ReadTest, SelectionsInFileNamesDeliverExactlyWhatTheyName) {
  // Literals are used because 0.1 * 3 is not the same double as 0.3, and a selection such as @0.3
  // has to match the stored time.
  double const times[] = {0.0, 0.1, 0.2, 0.3, 0.4, 0.5, 0.6, 0.7};
  std::vector<SDIFFrame> frames;
  for (int i = 0; i < 8; ++i) {
    // Even i goes to stream 1 and odd i to stream 2, and the matrix contents are seeded with i so
    // that frames can be told apart.
    frames.push_back(Frame("1TRC", i % 2 + 1, times[i], {Matrix("1TRC", 4, 4, eDataFloat4, i)}));
    frames.push_back(Frame("1OTH", i % 2 + 1, times[i],
                           {Matrix("1ABC", 3, 3, eDataFloat8, i), Matrix("1DEF", 2, 1)}));
  }
  std::string const p = path("named.sdif");
  WriteFile(p, frames);

  struct Case {
    char const* selection;
    std::vector<std::string> frames;
  };
  // In the first case 0.5+0.1 spans 0.4 to 0.6; the frame at 0.5 is on stream 2, so #1 leaves
  // those at 0.4 and 0.6. In the third, rows 2-3 and columns 1 and 4 cut the 4x4 matrix down to
  // 2x2.
  Case const cases[] = {
      {"::#1:1TRC/1TRC@0.5+0.1", {"1TRC #1 @0.4 [ 1TRC 4x4 ]", "1TRC #1 @0.6 [ 1TRC 4x4 ]"}},
      {"::1OTH/1DEF@0.65-0.75", {"1OTH #2 @0.7 [ 1DEF 2x1 ]"}},
      {"::#2:1TRC_2-3.1,4@0.3", {"1TRC #2 @0.3 [ 1TRC 2x2 ]"}},
      {"::@0.1:1OTH/1ABC.2", {"1OTH #2 @0.1 [ 1ABC 3x1 ]"}},
      // Frames all of whose matrices are deselected come without matrices.
      {"::@0.2/1DEF", {"1TRC #1 @0.2 [ ]", "1OTH #1 @0.2 [ 1DEF 2x1 ]"}},
      {"::#5", {}},
  };
  for (Case const& c : cases) {
    SCOPED_TRACE(c.selection);
    ASSERT_TRUE(in.OpenRead((p + c.selection).c_str()));
    EXPECT_EQ(ReadAllSelected(in), c.frames);
  }

  // Rows and columns come from the right places.
  ASSERT_TRUE(in.OpenRead((p + "::#2:1TRC_2-3.1,4@0.3").c_str()));
  SDIFFrame f;
  ASSERT_GT(in.ReadNextSelectedFrame(f), 0);
  SDIFMatrix const& m = f.GetMatrix(0);
  for (int r = 0; r < 2; ++r) {
    // Selections count from 1 and indices from 0: result row r was row r + 1 of the source, and
    // columns 1 and 4 were 0 and 3. The seed is 3 because the frame at 0.3 has i = 3.
    EXPECT_EQ(m.GetDouble(r, 0), Element(eDataFloat4, 3, r + 1, 0, 4));
    EXPECT_EQ(m.GetDouble(r, 1), Element(eDataFloat4, 3, r + 1, 3, 4));
  }
}

TEST_F(ReadTest, RemainingFramesAllUnselectedGiveZeroThenTheEndException) {
  std::string const p = path("unselected.sdif");
  WriteFile(p, {Frame("1TRC", 1, 0.0, {Matrix("1TRC", 1, 4)}),
                Frame("1OTH", 1, 1.0, {Matrix("1ABC", 1, 3)}),
                Frame("1OTH", 1, 2.0, {Matrix("1ABC", 1, 3)})});
  ASSERT_TRUE(in.OpenRead((p + "::1TRC").c_str()));
  SDIFFrame f;
  EXPECT_GT(in.ReadNextSelectedFrame(f), 0);
  // Both remaining frames are skipped in this one call. IsEof was still false before it, so a
  // reading loop has to be ready for a result of 0.
  EXPECT_EQ(in.ReadNextSelectedFrame(f), 0);
  EXPECT_TRUE(in.IsEof());
  EXPECT_THROW(in.ReadNextSelectedFrame(f), SDIFEof);
}

TEST_F(ReadTest, GetAndTestReportTheSelectionOfTheFileName) {
  std::string const p = sequenceFile();
  struct Case {
    char const* selection;
    USet streams, frames, matrices;
    std::vector<unsigned int> streamsIn, streamsOut;
  };
  USet const none;
  // An empty selection lets any stream through, even 0xFFFFFFF0. In the last case 2+1 means 2 plus
  // or minus 1, hence streams 1 to 3.
  Case const cases[] = {
      {"", none, none, none, {0, 7, 0xFFFFFFF0u}, {}},
      {"::#1-3,5", Set({1, 2, 3, 5}), none, none, {1, 3, 5}, {0, 4, 6, 100}},
      {"::#2+1:1FRM,1OTH/1DEF", Set({1, 2, 3}), Sigs({"1FRM", "1OTH"}), Sigs({"1DEF"}), {1, 3},
       {0, 4}},
  };
  for (Case const& c : cases) {
    SCOPED_TRACE(c.selection);
    ASSERT_TRUE(in.OpenRead((p + c.selection).c_str()));
    // The stale member 99 and the open end must both be gone after the getter, which shows that it
    // replaces the set instead of adding to it.
    USet s = Set({99}, true, true);
    ASSERT_TRUE(in.GetStreamSelection(s));
    EXPECT_EQ(Values(s), Values(c.streams));
    EXPECT_EQ(s.mActive, c.streams.mActive);
    EXPECT_FALSE(s.mOpenEnd);
    ASSERT_TRUE(in.GetFrameSelection(s));
    EXPECT_EQ(Values(s), Values(c.frames));
    EXPECT_EQ(s.mActive, c.frames.mActive);
    ASSERT_TRUE(in.GetMatrixSelection(s));
    EXPECT_EQ(Values(s), Values(c.matrices));
    EXPECT_EQ(s.mActive, c.matrices.mActive);
    for (unsigned int v : c.streamsIn) EXPECT_TRUE(in.TestStreamSelection(v)) << v;
    for (unsigned int v : c.streamsOut) EXPECT_FALSE(in.TestStreamSelection(v)) << v;
    EXPECT_TRUE(in.TestFrameSelection(ktest::Sig("1FRM")));
    // An inactive selection accepts any signature, so the expected answer is the opposite of
    // mActive.
    EXPECT_EQ(in.TestFrameSelection(ktest::Sig("1XYZ")), !c.frames.mActive);
    EXPECT_EQ(in.TestMatrixSelection(ktest::Sig("1ABC")), !c.matrices.mActive);
  }
}

TEST_F(ReadTest, RestrictingSignaturesNarrowsTheLibrarySelection) {
  std::string const p = sequenceFile();
  SdifSignature const frm = ktest::Sig("1FRM"), oth = ktest::Sig("1OTH");

  // Disjoint: only the value 0 is left, nothing is read.
  ASSERT_TRUE(in.OpenRead((p + "::1FRM").c_str()));
  EXPECT_TRUE(in.RestrictFrameSelection(Set({oth})));
  // An empty list in the library means that everything is selected. The single 0 keeps the list
  // non-empty while matching no real signature, and GetFrameSelection leaves it out, reporting an
  // active empty set.
  SdifListT* frames = in.GetFile()->Selection->frame;
  ASSERT_EQ(SdifListGetNbData(frames), 1);
  EXPECT_EQ(SdifSelectGetFirstSignature(frames, 1), 0u);
  EXPECT_FALSE(in.TestFrameSelection(frm));
  USet s;
  in.GetFrameSelection(s);
  EXPECT_TRUE(s.empty());
  EXPECT_TRUE(s.mActive);
  EXPECT_TRUE(ReadAllSelected(in).empty());

  // Without a frame selection and with nothing saved, the set becomes the
  // selection; an inactive set changes nothing.
  ASSERT_TRUE(in.OpenRead(p.c_str()));
  EXPECT_TRUE(in.RestrictFrameSelection(Set({frm, oth}, false)));
  EXPECT_TRUE(SdifListIsEmpty(in.GetFile()->Selection->frame));
  EXPECT_TRUE(in.RestrictFrameSelection(Set({oth})));
  EXPECT_FALSE(in.TestFrameSelection(frm));
  EXPECT_TRUE(in.TestFrameSelection(oth));
  // An active empty set selects nothing, also where the list was empty.
  ASSERT_TRUE(in.OpenRead(p.c_str()));
  EXPECT_TRUE(in.RestrictMatrixSelection(Set({})));
  EXPECT_FALSE(in.TestMatrixSelection(ktest::Sig("1ABC")));

  // Overlapping: the intersection; back to the saved selection after.
  ASSERT_TRUE(in.OpenRead((p + "::/1ABC,1DEF").c_str()));
  // {1ABC, 1DEF} and {1DEF, 1GHI} share just 1DEF, so the first frame is delivered with that one
  // matrix.
  EXPECT_TRUE(in.RestrictMatrixSelection(Sigs({"1DEF", "1GHI"})));
  in.GetMatrixSelection(s);
  EXPECT_EQ(Values(s), Values(Sigs({"1DEF"})));
  SDIFFrame f;
  in.ReadNextSelectedFrame(f);
  EXPECT_EQ(Describe(f), "1FRM #1 @0 [ 1DEF 2x1 ]");
  EXPECT_TRUE(in.ReestablishMatrixSelection());
  in.GetMatrixSelection(s);
  EXPECT_EQ(Values(s), Values(Sigs({"1ABC", "1DEF"})));

  // A cleared list with a saved selection refuses to be restricted.
  EXPECT_TRUE(in.ClearSelection(SDIFEntity::ePartMatrix));
  EXPECT_FALSE(in.RestrictMatrixSelection(Sigs({"1DEF"})));
}

TEST_F(ReadTest, RestrictingStreamsIntersectsTheMask) {
  std::string const p = sequenceFile();
  struct Case {
    char const* selection;
    USet restriction;
    bool result;
    std::vector<unsigned int> selected;  // among 0 ... 9
    bool openEnd;
  };
  // A disjoint restriction such as {7} on 1-4 must end in selecting nothing, not fall back to
  // selecting everything. An inactive restriction leaves 1-4 as it was.
  Case const cases[] = {
      {"", Set({2, 3}), true, {2, 3}, false},
      {"", Set({2}, true, true), true, {2, 3, 4, 5, 6, 7, 8, 9}, true},
      {"::#1-4", Set({3, 4, 5, 6}), true, {3, 4}, false},
      {"::#1-4", Set({7}), true, {}, false},
      {"::#1-4", Set({}), true, {}, false},
      {"::#1-4", Set({1, 2}, false), true, {1, 2, 3, 4}, false},
      // Open ends on both sides: members above the other's largest pass.
      {"::#1-4", Set({2, 6}, true, true), true, {2, 6, 7, 8, 9}, true},
  };
  for (Case const& c : cases) {
    SCOPED_TRACE(std::string(c.selection) + " restricted");
    ASSERT_TRUE(in.OpenRead((p + c.selection).c_str()));
    if (c.restriction.mOpenEnd && c.selection[0]) {
      // Make the current selection open-ended as well.
      SdifSelectionT* sel = in.GetFile()->Selection;
      // Default answers for numbers beyond the end of the mask, so 1-4 now also accepts 5 and up.
      // Against {2, 6 and up} this leaves 2, 6, 7, 8 and 9: 3 to 5 are missing because they are
      // neither members of the restriction nor above its largest.
      sel->streammask.Default = 1;
    }
    EXPECT_EQ(in.RestrictStreamSelection(c.restriction), c.result);
    std::vector<unsigned int> selected;
    for (unsigned int v = 0; v < 10; ++v)
      if (in.TestStreamSelection(v)) selected.push_back(v);
    EXPECT_EQ(selected, c.selected);
    // The number 1000 lies far beyond any listed stream, so its answer shows whether the result is
    // open-ended.
    EXPECT_EQ(in.TestStreamSelection(1000), c.openEnd);
  }

  // No explicit stream selection but a saved one: refused.
  ASSERT_TRUE(in.OpenRead((p + "::#1").c_str()));
  EXPECT_TRUE(in.ClearSelection(SDIFEntity::ePartStream));
  EXPECT_FALSE(in.RestrictStreamSelection(Set({1})));
  // The saved selection from the file name survived both the clearing and the refused restriction,
  // so stream 1 can be brought back.
  EXPECT_TRUE(in.ReestablishStreamSelection());
  USet s;
  in.GetStreamSelection(s);
  EXPECT_EQ(Values(s), std::vector<unsigned int>{1});
}

TEST_F(ReadTest, StreamSelectionsAreBuiltAsMasks) {
  std::string const p = sequenceFile();
  ASSERT_TRUE(in.OpenRead((p + "::#2").c_str()));
  SdifSelectionT* sel = in.GetFile()->Selection;

  EXPECT_TRUE(in.CreateEmptyStreamSelection(sel));
  // The list is empty here just as it is when nothing is restricted. What blocks all streams is
  // the mask, which exists, has zero flags for 0 and 1, and has a zero Default.
  EXPECT_TRUE(SdifListIsEmpty(sel->stream));
  EXPECT_EQ(sel->streammask.NumSelected, 0u);
  EXPECT_EQ(sel->streammask.MaxIndex, 1u);
  ASSERT_NE(sel->streammask.Flags, nullptr);
  EXPECT_EQ(sel->streammask.Flags[0], 0);
  EXPECT_EQ(sel->streammask.Flags[1], 0);
  EXPECT_EQ(sel->streammask.Default, 0);
  USet s;
  in.GetStreamSelection(s);
  EXPECT_TRUE(s.empty());
  EXPECT_TRUE(s.mActive);
  EXPECT_TRUE(ReadAllSelected(in).empty());

  ASSERT_TRUE(in.OpenRead((p + "::#2").c_str()));
  // The selection belongs to the open file, so the pointer has to be fetched again after
  // reopening.
  sel = in.GetFile()->Selection;
  EXPECT_TRUE(in.CreateStreamSelection(sel, Set({1, 5}, true, true)));
  EXPECT_EQ(SdifListGetNbData(sel->stream), 2);
  // NumSelected counts the two listed members; the numbers let in by the open end are expressed
  // through Default alone.
  EXPECT_EQ(sel->streammask.NumSelected, 2u);
  EXPECT_EQ(sel->streammask.MaxIndex, 5u);
  EXPECT_EQ(sel->streammask.Default, 1);
  in.GetStreamSelection(s);
  EXPECT_EQ(Values(s), (std::vector<unsigned int>{1, 5}));
  EXPECT_TRUE(s.mOpenEnd);

  // An inactive set empties the list and keeps the mask.
  EXPECT_TRUE(in.CreateStreamSelection(sel, Set({}, false)));
  EXPECT_TRUE(SdifListIsEmpty(sel->stream));
  EXPECT_EQ(sel->streammask.NumSelected, 2u);

  // A stream number no mask can hold is refused, nothing changes.
  EXPECT_FALSE(in.CreateStreamSelection(sel, Set({3, 0xFFFFFFF0u})));
  EXPECT_EQ(sel->streammask.MaxIndex, 5u);
  // Inactive, it builds no mask and is taken like any inactive set.
  EXPECT_TRUE(in.CreateStreamSelection(sel, Set({3, 0xFFFFFFF0u}, false)));
  EXPECT_EQ(sel->streammask.MaxIndex, 5u);
}

TEST_F(ReadTest, ChangeMergeAndClearEditTheLibrarySelection) {
  std::string const p = sequenceFile();
  ASSERT_TRUE(in.OpenRead((p + "::#1/1ABC").c_str()));
  // Changing replaces the selection as a whole: stream 1 is dropped, and so is the matrix
  // restriction, which lets 1DEF through.
  EXPECT_TRUE(in.ChangeSelection("#2"));
  EXPECT_TRUE(in.TestStreamSelection(2));
  EXPECT_FALSE(in.TestStreamSelection(1));
  EXPECT_TRUE(in.TestMatrixSelection(ktest::Sig("1DEF")));
  // Merging adds stream 3 to stream 2. The matrix part was unrestricted, so adding 1DEF to it
  // narrows it, and 1ABC is now rejected.
  EXPECT_TRUE(in.MergeSelection("#3/1DEF"));
  EXPECT_TRUE(in.TestStreamSelection(3));
  EXPECT_TRUE(in.TestStreamSelection(2));
  EXPECT_FALSE(in.TestMatrixSelection(ktest::Sig("1ABC")));

  struct Case {
    SDIFEntity::SelectionPartsE part;
    int stream, frame, matrix, time, row, column;  // list sizes after clearing
  };
  // Each row expects a 0 for the part being cleared and 1 elsewhere. The value 7, which is cast to
  // the enum, is expected to clear all the parts, as ePartAll does.
  Case const cases[] = {
      {SDIFEntity::ePartStream, 0, 1, 1, 1, 1, 1}, {SDIFEntity::ePartFrame, 1, 0, 1, 1, 1, 1},
      {SDIFEntity::ePartMatrix, 1, 1, 0, 1, 1, 1}, {SDIFEntity::ePartTime, 1, 1, 1, 0, 1, 1},
      {SDIFEntity::ePartRow, 1, 1, 1, 1, 0, 1},    {SDIFEntity::ePartColumn, 1, 1, 1, 1, 1, 0},
      {SDIFEntity::ePartAll, 0, 0, 0, 0, 0, 0},
      {static_cast<SDIFEntity::SelectionPartsE>(7), 0, 0, 0, 0, 0, 0},
  };
  for (Case const& c : cases) {
    SCOPED_TRACE(c.part);
    // One entry is put into each of the six lists again for each case: stream 1, 1FRM, 1ABC, time
    // 0.5, row 2 and column 3. The number 9 probed below is in none of the masks, so it passes
    // only where a part was cleared.
    ASSERT_TRUE(in.ChangeSelection("#1:1FRM/1ABC@0.5_2.3"));
    EXPECT_TRUE(in.ClearSelection(c.part));
    SdifSelectionT* sel = in.GetFile()->Selection;
    EXPECT_EQ(SdifListGetNbData(sel->stream), c.stream);
    EXPECT_EQ(SdifListGetNbData(sel->frame), c.frame);
    EXPECT_EQ(SdifListGetNbData(sel->matrix), c.matrix);
    EXPECT_EQ(SdifListGetNbData(sel->time), c.time);
    EXPECT_EQ(SdifListGetNbData(sel->row), c.row);
    EXPECT_EQ(SdifListGetNbData(sel->column), c.column);
    // A cleared mask selects everything.
    EXPECT_EQ(in.TestStreamSelection(9), c.stream == 0);
    EXPECT_EQ(SdifSelectTestIntMask(&sel->rowmask, 9) != 0, c.row == 0);
    EXPECT_EQ(SdifSelectTestIntMask(&sel->colmask, 9) != 0, c.column == 0);
  }
}

TEST_F(ReadTest, ReOpenReadAppliesTheSavedSelectionsToTheNextFile) {
  std::string const first = sequenceFile();
  std::string const second = path("second.sdif");
  WriteFile(second, {Frame("1OTH", 1, 0.0, {Matrix("1ABC", 1, 3), Matrix("1DEF", 1, 1)}),
                     Frame("1FRM", 2, 1.0, {Matrix("1ABC", 1, 3), Matrix("1DEF", 1, 1)}),
                     Frame("1FRM", 1, 2.0, {Matrix("1ABC", 1, 3), Matrix("1DEF", 1, 1)})});
  ASSERT_TRUE(in.OpenRead((first + "::#1:1FRM/1DEF").c_str()));
  // The second path carries no selection of its own. Of its three frames, the first has the wrong
  // signature and the second the wrong stream; the third passes, reduced to its 1DEF matrix.
  ASSERT_TRUE(in.ReOpenRead(second.c_str()));
  EXPECT_EQ(ReadAllSelected(in), std::vector<std::string>{"1FRM #1 @2 [ 1DEF 1x1 ]"});
  // OpenRead forgets them.
  ASSERT_TRUE(in.OpenRead(second.c_str()));
  EXPECT_EQ(ReadAllSelected(in).size(), 3u);
}

TEST_F(ReadTest, FrameDirectoryRefusesLibrarySelectionEdits) {
  std::string const p = sequenceFile();
  ASSERT_TRUE(in.OpenRead(p.c_str()));
  ASSERT_TRUE(in.EnableFrameDir());
  // Wrapping the calls lets one loop apply the same checks to each of them. Merging and clearing
  // are expected to report the same message as changing, naming ChangeSelection.
  std::function<void()> const edits[] = {
      [&] { in.ChangeSelection("#1"); },
      [&] { in.MergeSelection("#1"); },
      [&] { in.ClearSelection(SDIFEntity::ePartTime); },
  };
  for (auto const& edit : edits) {
    try {
      edit();
      ADD_FAILURE() << "no exception";
    } catch (FrameDirError const& e) {
      EXPECT_EQ(e.GetMessage(), "ChangeSelection can not be called after EnableFrameDir");
      EXPECT_EQ(e.GetErrorNumber(), 0);
      EXPECT_EQ(e.GetLevel(), eLevelError);
      EXPECT_EQ(e.GetFile(), in.GetFile());
      EXPECT_EQ(e.GetSourceFile(), "kestrin/sdifentity");
    }
  }
}

}  // namespace
