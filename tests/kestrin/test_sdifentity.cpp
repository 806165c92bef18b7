// The entity's lifecycle, frame writing and header data.
#include <signal.h>
#include <sys/resource.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <memory>

#include "test_kestrin_support.h"

using namespace Kestrin;

namespace {

// Combines four bytes, high byte first, as the file stores its numbers. The casts come before the
// shifts because a byte of 0x80 or more, promoted to a signed int, would not fit after a shift by
// 24. The caller must make sure that at + 4 does not pass the end.
uint32_t be32(std::vector<unsigned char> const& b, size_t at) {
  return (uint32_t(b[at]) << 24) | (uint32_t(b[at + 1]) << 16) | (uint32_t(b[at + 2]) << 8) |
         uint32_t(b[at + 3]);
}

// Returns the four characters of a signature. As in be32, four bytes must be present from at
// onwards, since nothing is checked here.
std::string text4(std::vector<unsigned char> const& b, size_t at) {
  return std::string(b.begin() + at, b.begin() + at + 4);
}

// Signatures of the chunks and frames that follow the general header,
// walking the size fields.
std::vector<std::string> chunkSignatures(std::vector<unsigned char> const& b) {
  std::vector<std::string> sigs;
  // The general header takes 16 bytes. From there each step adds the 8 bytes of signature and size
  // field, which the size does not count: a frame of size 56 moves the walk on by 64. A last chunk
  // whose body is cut short would still be listed, so tests that care about completeness compare
  // the file's length too.
  size_t at = 16;
  while (at + 8 <= b.size()) {
    sigs.push_back(text4(b, at));
    at += 8 + be32(b, at + 4);
  }
  return sigs;
}

// The default stream ID is the one a table created by the entity itself carries, as the GetNVT
// test checks. Pairs go in by AddNameValue, and the finished table is returned by value.
SDIFNameValueTable table(std::initializer_list<std::pair<char const*, char const*>> pairs,
                         unsigned int streamID = 0xFFFFFFFDu) {
  SDIFNameValueTable t;
  for (auto const& p : pairs) t.AddNameValue(p.first, p.second);
  t.SetStreamID(streamID);
  return t;
}

// A frame of one rows x cols float matrix holding 1, 2, 3, ...
SDIFFrame floatFrame(int rows, int cols, double time) {
  // Elements are numbered along the rows: in a 2 x 3 matrix the second row holds 4, 5, 6. The
  // frame and its matrix share the signature 1ABC, so chunkSignatures reports 1ABC once for each
  // such frame.
  SDIFMatrix m("1ABC", rows, cols, eDataFloat4);
  for (int r = 0; r < rows; ++r)
    for (int c = 0; c < cols; ++c) m.Set(r, c, static_cast<float>(r * cols + c + 1));
  SDIFFrame f;
  f.SetHeader("1ABC", 1, time);
  f.AddMatrix(m);
  return f;
}

// Each test gets a fresh, closed entity, and its destructor closes whatever the test left open.
// The prefix keeps these scratch files apart from those of other tests: bare.sdif becomes
// kestrin_entity_bare.sdif.
class EntityTest : public ::testing::Test {
protected:
  std::string path(char const* name) { return ktest::TempPath(std::string("entity_") + name); }
  SDIFEntity entity;
};

}  // namespace

// ---------------------------------------------------------------------------
// Lifecycle

TEST_F(EntityTest, NewEntityIsClosed) {
  EXPECT_FALSE(entity.IsOpen());
  EXPECT_EQ(entity.GetFile(), nullptr);
  EXPECT_EQ(entity.LastError(), nullptr);
  // A closed entity counts as being at its end, so a loop that runs until IsEof does not start.
  // IsEofSeen stays false here, so the two must not be taken for the same state.
  EXPECT_TRUE(entity.IsEof());
  EXPECT_FALSE(entity.IsEofSeen());
  EXPECT_EQ(entity.GetOpenMode(), 0);
  EXPECT_EQ(entity.GetFirstFramePos(), 0);
  EXPECT_EQ(entity.GetNbNVT(), 0);
  EXPECT_TRUE(entity.GetTypeString().empty());
  EXPECT_FALSE(entity.IsFrameDirEnabled());
  EXPECT_TRUE(entity.GetFrameDir().empty());
}

TEST_F(EntityTest, OpenWriteWithoutHeaderDataWritesOnlyTheGeneralHeader) {
  std::string const file = path("bare.sdif");
  ASSERT_TRUE(entity.OpenWrite(file.c_str()));
  EXPECT_TRUE(entity.IsOpen());
  EXPECT_NE(entity.GetFile(), nullptr);
  EXPECT_EQ(entity.GetOpenMode(), 1);
  // Frames would start at 16, right after the general header, because neither tables nor types
  // were added. With header data the position moves further on.
  EXPECT_EQ(entity.GetFirstFramePos(), 16);
  EXPECT_FALSE(entity.IsEof());
  EXPECT_FALSE(entity.IsEofSeen());

  EXPECT_TRUE(entity.Close());
  EXPECT_FALSE(entity.IsOpen());
  EXPECT_EQ(entity.GetFile(), nullptr);
  EXPECT_TRUE(entity.IsEof());
  EXPECT_EQ(entity.GetOpenMode(), 0);
  // A second Close has nothing to close and says so by returning false; it does not raise.
  EXPECT_FALSE(entity.Close());

  std::vector<unsigned char> const b = ktest::FileBytes(file);
  ASSERT_EQ(b.size(), 16u);
  EXPECT_EQ(text4(b, 0), "SDIF");
  // The size field holds 8, the bytes that follow it. With the 8 bytes of signature and size field
  // before them this gives the 16 checked above.
  EXPECT_EQ(be32(b, 4), 8u);
  EXPECT_EQ(be32(b, 8), 3u);
}

TEST_F(EntityTest, HeaderDataSurvivesTheCloseInsideTheFirstOpenWriteAndGoesWithTheFile) {
  EXPECT_FALSE(entity.Close());  // closed: keeps what was added
  entity.AddNVT(table({{"author", "me"}}));
  entity.AddMatrixType("1ABC", "a, b");
  ASSERT_EQ(entity.GetNbNVT(), 1);

  std::string const file = path("header.sdif");
  ASSERT_TRUE(entity.OpenWrite(file.c_str()));
  // A position beyond 16 shows that the table and the type were written as chunks ahead of the
  // first frame, so the close that OpenWrite performs first did not drop them.
  EXPECT_GT(entity.GetFirstFramePos(), 16);
  SDIFFrame frame = floatFrame(1, 2, 0.5);
  // Two floats fill 8 bytes exactly, so no padding is added to the 24 bytes of frame header and 16
  // of matrix header.
  EXPECT_EQ(entity.WriteFrame(frame), 24 + 16 + 8);
  // Read while the file is still open and kept for the byte check after Close, which resets the
  // entity's state.
  long const firstFrame = entity.GetFirstFramePos();
  ASSERT_TRUE(entity.Close());
  // The file's close discards the header data.
  EXPECT_EQ(entity.GetNbNVT(), 0);
  EXPECT_TRUE(entity.GetTypeString().empty());

  std::vector<unsigned char> const b = ktest::FileBytes(file);
  EXPECT_EQ(chunkSignatures(b), (std::vector<std::string>{"1NVT", "1TYP", "1ABC"}));
  ASSERT_GE(b.size(), static_cast<size_t>(firstFrame) + 4);
  EXPECT_EQ(text4(b, firstFrame), "1ABC");
}

TEST_F(EntityTest, OpenWriteOnAnOpenEntityClosesItAndDropsItsHeaderData) {
  std::string const first = path("first.sdif");
  std::string const second = path("second.sdif");
  entity.AddNVT(table({{"k", "v"}}));
  entity.AddMatrixType("1ABC", "a");
  ASSERT_TRUE(entity.OpenWrite(first.c_str()));
  SDIFFrame frame = floatFrame(2, 2, 0.0);
  entity.WriteFrame(frame);
  // Tables added while a file is open are lost with that file.
  entity.AddNVT(table({{"late", "1"}}));

  // This call first completes the earlier file. That close discards the tables and types, so the
  // second file holds only its general header, and the table added late appears in neither file.
  ASSERT_TRUE(entity.OpenWrite(second.c_str()));
  EXPECT_EQ(entity.GetFirstFramePos(), 16);
  EXPECT_EQ(entity.GetNbNVT(), 0);
  ASSERT_TRUE(entity.Close());

  EXPECT_EQ(chunkSignatures(ktest::FileBytes(first)),
            (std::vector<std::string>{"1NVT", "1TYP", "1ABC"}));
  EXPECT_EQ(ktest::FileBytes(second).size(), 16u);
}

TEST_F(EntityTest, OpenDispatchesByMode) {
  std::string const file = path("open_mode.sdif");
  ASSERT_TRUE(entity.Open(file.c_str(), eModeWrite));
  EXPECT_EQ(entity.GetOpenMode(), 1);
  EXPECT_EQ(entity.GetFirstFramePos(), 16);
  entity.AddNVT(table({{"kept", "yes"}}));

  // The mode is checked before anything else happens. The table added above serves as the witness:
  // if Open had closed the running file first, the header data would be gone and the count would
  // be 0 instead of 1.
  for (int mode : {0, 3, 4, -1}) {
    try {
      entity.Open(file.c_str(), static_cast<SdifFileModeE>(mode));
      ADD_FAILURE() << "mode " << mode << " accepted";
    } catch (SDIFBadMode const& e) {
      EXPECT_STREQ(e.what(), "Error in SDIFEntity::Open:: Mode specification error");
      EXPECT_EQ(e.GetLevel(), eLevelError);
      EXPECT_EQ(e.GetErrorNumber(), 15);
      EXPECT_EQ(e.GetFile(), nullptr);
      EXPECT_EQ(e.GetSourceLine(), 0);
    }
    // The entity is untouched.
    EXPECT_TRUE(entity.IsOpen());
    EXPECT_EQ(entity.GetNbNVT(), 1);
  }
}

TEST_F(EntityTest, StandardStreamNamesOfTheWrongDirectionThrowWithoutLeaking) {
  // The library frees its half-built file object before the report throws;
  // the leak check of the sanitizer build sees any object left behind.
  for (char const* name : {"stdout", "stderr"}) {
    EXPECT_THROW(entity.OpenRead(name), SDIFException) << name;
    EXPECT_FALSE(entity.IsOpen());
  }
  EXPECT_THROW(entity.OpenWrite("stdin"), SDIFException);
  EXPECT_FALSE(entity.IsOpen());
}

TEST_F(EntityTest, OpenWriteThatCannotCreateTheFileLeavesTheEntityClosedAndReusable) {
  entity.AddNVT(table({{"k", "v"}}));
  entity.AddMatrixType("1ABC", "a");
  // The failure may arrive as an exception or as a false result, and both are accepted. What
  // counts is the state afterwards: closed, without a file, and ready for another opening.
  bool opened = true;
  try {
    opened = entity.OpenWrite("/nonexistent-dir/for/sure/x.sdif");
  } catch (SDIFException const&) {
    opened = false;
  }
  EXPECT_FALSE(opened);
  EXPECT_FALSE(entity.IsOpen());
  EXPECT_EQ(entity.GetFile(), nullptr);
  EXPECT_TRUE(entity.IsEof());
  // No file was open, so the header data waits for the next opening.
  EXPECT_EQ(entity.GetNbNVT(), 1);

  std::string const file = path("reused.sdif");
  ASSERT_TRUE(entity.OpenWrite(file.c_str()));
  ASSERT_TRUE(entity.Close());
  // The table and the type added before the failed opening now appear in this file, which proves
  // that they were kept.
  EXPECT_EQ(chunkSignatures(ktest::FileBytes(file)), (std::vector<std::string>{"1NVT", "1TYP"}));
}

TEST_F(EntityTest, DestroyingAnOpenEntityCompletesItsFile) {
  std::string const file = path("destroyed.sdif");
  {
    // The entity goes out of scope without Close, so its destructor has to write out what is still
    // buffered. Three frames of 64 bytes after the 16 of the general header make 208.
    SDIFEntity scoped;
    ASSERT_TRUE(scoped.OpenWrite(file.c_str()));
    for (int i = 0; i < 3; ++i) {
      SDIFFrame frame = floatFrame(2, 3, i * 0.1);
      EXPECT_EQ(scoped.WriteFrame(frame), 64);
    }
  }
  std::vector<unsigned char> const b = ktest::FileBytes(file);
  EXPECT_EQ(b.size(), 16u + 3 * 64);
  EXPECT_EQ(chunkSignatures(b), (std::vector<std::string>{"1ABC", "1ABC", "1ABC"}));
}

TEST_F(EntityTest, WritingWithoutAFileOpenForWritingIsRefused) {
  // The entity is closed, and the same refusal is expected on three ways in: through the entity,
  // through the frame, and for the frame header alone.
  SDIFFrame frame = floatFrame(1, 1, 0.0);
  EXPECT_THROW(entity.WriteFrame(frame), SDIFBadMode);
  EXPECT_THROW(frame.Write(entity), SDIFBadMode);
  EXPECT_THROW(frame.WriteHeader(entity), SDIFBadMode);
}

TEST_F(EntityTest, FrameOperationsThroughTheEntityWriteToItsFile) {
  std::string const file = path("through.sdif");
  ASSERT_TRUE(entity.OpenWrite(file.c_str()));
  SDIFFrame empty;
  empty.SetHeader("1EMP", 2, 1.0);
  EXPECT_EQ(empty.WriteHeader(entity), 24);  // a frame with no matrices is its header
  SDIFFrame frame = floatFrame(2, 3, 2.0);
  EXPECT_EQ(frame.Write(entity), 64);
  ASSERT_TRUE(entity.Close());
  std::vector<unsigned char> const b = ktest::FileBytes(file);
  // The header-only frame adds 24 bytes and the full one 64. Its size field must be 16, or the
  // walk by chunkSignatures would miss the start of 1ABC.
  EXPECT_EQ(b.size(), 16u + 24 + 64);
  EXPECT_EQ(chunkSignatures(b), (std::vector<std::string>{"1EMP", "1ABC"}));
}

namespace {

// Writes up to count copies of frame; tells where a library error surfaced
// (while writing or when closing, depending on how much was buffered).
struct WriteOutcome {
  // Counts the frames for which WriteFrame returned. The loop raises it only after the call, so
  // the frame that throws is not included.
  int written = 0;
  bool thrownInWrite = false;
  bool thrownAtClose = false;
};

WriteOutcome writeAndClose(SDIFEntity& entity, SDIFFrame& frame, int count) {
  WriteOutcome out;
  try {
    for (; out.written < count; ++out.written) entity.WriteFrame(frame);
  } catch (SDIFException const&) {
    out.thrownInWrite = true;
    EXPECT_NE(entity.LastError(), nullptr);
    // EXPECT_NE records a failure but lets the test go on, so the pointer is tested again before
    // it is used.
    if (entity.LastError()) {
      EXPECT_EQ(entity.LastError()->Tag, eErrEof);
    }
  }
  try {
    // Close is called even after a failed write. It either succeeds or raises the end-of-file
    // error for data that was still buffered, and in both cases the entity must end up closed.
    // Another type of exception is not caught here and fails the test.
    EXPECT_TRUE(entity.Close());
  } catch (SDIFEof const&) {
    out.thrownAtClose = true;
  }
  EXPECT_FALSE(entity.IsOpen());
  EXPECT_EQ(entity.GetFile(), nullptr);
  return out;
}

}  // namespace

TEST_F(EntityTest, WriteErrorReachesTheCallerAndTheEntityStaysUsable) {
  ASSERT_TRUE(entity.OpenWrite("/dev/full"));
  SDIFFrame frame = floatFrame(64, 4, 0.0);
  // A frame takes 1064 bytes, so 4000 of them are over 4 MB, far more than stays in a buffer. The
  // error must therefore surface by the time of Close at the latest.
  WriteOutcome const out = writeAndClose(entity, frame, 4000);
  EXPECT_TRUE(out.thrownInWrite || out.thrownAtClose);
  EXPECT_FALSE(entity.Close());

  std::string const file = path("after_error.sdif");
  ASSERT_TRUE(entity.OpenWrite(file.c_str()));
  EXPECT_EQ(entity.WriteFrame(frame), 24 + 16 + 64 * 4 * 4);
  EXPECT_TRUE(entity.Close());
}

// A file size limit makes a regular file behave like a full disk: the error
// is reported, the frame cut short is removed, the frames before it stay.
TEST_F(EntityTest, FullFileKeepsItsCompleteFramesOnly) {
  SDIFFrame frame = floatFrame(64, 4, 0.0);
  long const frameBytes = 24 + 16 + 64 * 4 * 4;
  struct Case {
    int frames;
    // The limit lies half a frame beyond these. With 20 it is 16 + 21280 + 532 = 21828 bytes, and
    // the file must end at 21296, after the last whole frame. The two cases write about 106 KB and
    // 2.7 MB in total, so the limit is met with different amounts already handed to the system.
    int fitting;  // whole frames below the limit
  } const cases[] = {{100, 20}, {2500, 1500}};
  for (Case const& c : cases) {
    SCOPED_TRACE(c.frames);
    std::string const file = path("limited.sdif");
    ASSERT_TRUE(entity.OpenWrite(file.c_str()));

    struct rlimit saved;
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    struct rlimit limited = saved;
    // Only the soft limit is lowered. The hard one stays as it was, so the process is allowed to
    // raise the soft limit again afterwards.
    limited.rlim_cur = 16 + c.fitting * frameBytes + frameBytes / 2;
    // By default SIGXFSZ ends the process. When it is ignored, the write past the limit fails with
    // an error instead, and the library can report it.
    void (*oldHandler)(int) = signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);
    WriteOutcome const out = writeAndClose(entity, frame, c.frames);
    // Limit and signal handling apply to the whole process, so both are put back before the file
    // is examined and the next case opens a new one.
    setrlimit(RLIMIT_FSIZE, &saved);
    signal(SIGXFSZ, oldHandler);

    EXPECT_TRUE(out.thrownInWrite || out.thrownAtClose);
    std::vector<unsigned char> const b = ktest::FileBytes(file);
    EXPECT_EQ(b.size(), static_cast<size_t>(16 + c.fitting * frameBytes));
    EXPECT_EQ(chunkSignatures(b), std::vector<std::string>(c.fitting, "1ABC"));
  }
}

// A frame refused before anything is written must not cost the frames still
// buffered before it.
TEST_F(EntityTest, RefusedFrameKeepsTheFramesBeforeIt) {
  std::string const file = path("refused.sdif");
  ASSERT_TRUE(entity.OpenWrite(file.c_str()));
  for (int i = 0; i < 3; ++i) {
    SDIFFrame frame = floatFrame(2, 3, i * 0.1);
    entity.WriteFrame(frame);
  }
  SDIFMatrix unsupported;
  // Init refuses this data type, and the matrix left behind has no elements to write. It can still
  // be added to a frame, so the refusal has to come from WriteFrame.
  EXPECT_THROW(unsupported.Init("1ABC", 1, 1, static_cast<SdifDataTypeE>(0x0108)),
               SDIFMatrixDataError);
  SDIFFrame bad;
  bad.SetHeader("1BAD", 1, 1.0);
  bad.AddMatrix(unsupported);
  EXPECT_THROW(entity.WriteFrame(bad), SDIFMatrixDataError);
  SDIFFrame after = floatFrame(2, 3, 2.0);
  // Writing goes on in the same file after the refusal. Three frames before it and this one make
  // the four 1ABC entries expected below; a 1BAD entry would mean that part of the refused frame
  // had been written.
  EXPECT_EQ(entity.WriteFrame(after), 64);
  ASSERT_TRUE(entity.Close());
  EXPECT_EQ(chunkSignatures(ktest::FileBytes(file)), std::vector<std::string>(4, "1ABC"));
}

// ---------------------------------------------------------------------------
// Name-value tables

TEST_F(EntityTest, AddNVTStoresCopiesWithTheirStreamIDs) {
  SDIFNameValueTable t = table({{"a", "1"}}, 42);
  // The explicit stream ID goes to the stored copy alone: t keeps 42, which the second call then
  // takes over. The pair added to t afterwards must not reach the stored tables, so the first one
  // still has a single entry.
  entity.AddNVT(t, 7);
  entity.AddNVT(t);
  t.AddNameValue("b", "2");
  EXPECT_EQ(t.GetStreamID(), 42u);
  ASSERT_EQ(entity.GetNbNVT(), 2);
  EXPECT_EQ(entity.GetNVT(0)->GetStreamID(), 7u);
  EXPECT_EQ(entity.GetNVT(1)->GetStreamID(), 42u);
  EXPECT_EQ(entity.GetNVT(0)->GetNbNameValue(), 1);
}

TEST_F(EntityTest, GetNVTOutOfRangeReportsAppendsAndReturnsTheFirstTable) {
  testing::internal::CaptureStderr();
  // On an empty entity the table appended for the failed lookup is also the first one, so the
  // pointer returned refers to it.
  SDIFNameValueTable* created = entity.GetNVT(0);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), " No such NameValueTable \n");
  ASSERT_EQ(entity.GetNbNVT(), 1);
  EXPECT_EQ(created, entity.GetNVT(0));
  EXPECT_EQ(created->GetNbNameValue(), 0);
  EXPECT_EQ(created->GetStreamID(), 0xFFFFFFFDu);

  SDIFEntity two;
  two.AddNVT(table({{"first", "1"}}));
  two.AddNVT(table({{"second", "2"}}));
  testing::internal::CaptureStderr();
  // One table is appended, not as many as index 5 would need, so the count goes from 2 to 3. The
  // result is the first table and not the new one, which is why the value of first is found in it.
  SDIFNameValueTable* got = two.GetNVT(5);
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(got->GetValue("first"), "1");
  EXPECT_EQ(two.GetNbNVT(), 3);
  EXPECT_EQ(two.GetNVT(2)->GetNbNameValue(), 0);
}

TEST_F(EntityTest, PrintAllNVTsNumbersTheTablesFromOne) {
  entity.AddNVT(table({{"a", "1"}}));
  entity.AddNVT(table({{"b", "2"}}));
  testing::internal::CaptureStdout();
  entity.PrintAllNVTs();
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "\nNameValueTable number : 1\na\t\t1\n\nNameValueTable number : 2\nb\t\t2\n");
}

TEST_F(EntityTest, WriteNVTsAndTakeNVTMoveTablesThroughTheFile) {
  // Without a file there is nothing to move.
  EXPECT_FALSE(entity.WriteNVTs());
  EXPECT_EQ(entity.TakeNVT().GetNbNameValue(), 0);

  entity.AddNVT(table({{"first", "1"}}, 3));
  // Tabs and newlines would break the chunk's line format.
  entity.AddNVT(table({{"zeta", "z"}, {"alpha", "two\nlines"}, {"tab\tname", "x"}}, 5));
  std::string const file = path("nvt.sdif");
  ASSERT_TRUE(entity.OpenWrite(file.c_str()));
  SdifNameValuesLT* list = SdifFNameValueList(entity.GetFile());
  // OpenWrite has handed both tables to the library's list, with their stream IDs. The current
  // entry is the second, of stream 5.
  ASSERT_EQ(SdifListGetNbData(list->NVTList), 2);
  EXPECT_EQ(list->CurrNVT->StreamID, 5u);

  // The current table is the last one written.
  SDIFNameValueTable taken = entity.TakeNVT();
  // TakeNVT brings back names and values but not the stream ID: the result has the default ID, not
  // the 5 of the table in the file.
  EXPECT_EQ(taken.GetStreamID(), 0xFFFFFFFDu);
  std::map<std::string, std::string> const expected = {
      {"alpha", "two lines"}, {"tab name", "x"}, {"zeta", "z"}};
  EXPECT_EQ(taken.GetNameValues(), expected);

  // The library counts its tables from 1, so this makes the first one current, and the next
  // TakeNVT reads from it.
  SdifNameValuesLSetCurrNVT(list, 1);
  EXPECT_EQ(entity.TakeNVT().GetValue("first"), "1");
  entity.Close();
}

// ---------------------------------------------------------------------------
// Type text

TEST_F(EntityTest, TypeStatementsHaveTheirExactShapes) {
  // The statements are built from objects here and from plain text in the last two cases. The
  // spacing differs: components taken from a FrameType follow each other directly after the
  // semicolon, while the text form adds a semicolon and two spaces before the brace.
  MatrixType mt(ktest::Sig("1ABC"));
  mt.AddColumn("a");
  mt.AddColumn("b");
  FrameType ft(ktest::Sig("1ABC"));
  ft.AddMatrixType(MatrixType(ktest::Sig("1ABC")), "mat");
  ft.AddMatrixType(MatrixType(ktest::Sig("1DEF")), "other");

  struct Case {
    // The entity is a parameter so that the same addition can run twice: on a new entity, to see
    // one statement alone, and on a shared one, to see that statements are appended in the order
    // of the calls.
    std::function<void(SDIFEntity&)> add;
    char const* statement;
  } const cases[] = {
      {[&](SDIFEntity& e) { e.AddMatrixType(mt); }, "1MTD 1ABC { a, b }\n"},
      {[&](SDIFEntity& e) { e.AddFrameType(ft); }, "1FTD 1ABC { 1ABC mat;1DEF other; }\n"},
      {[](SDIFEntity& e) { e.AddMatrixType("1XYZ", "p, q"); }, "1MTD 1XYZ { p, q }\n"},
      {[](SDIFEntity& e) { e.AddFrameType("1XYZ", "1XYZ m"); }, "1FTD 1XYZ { 1XYZ m;  }\n"},
  };
  std::string all;
  SDIFEntity together;
  for (Case const& c : cases) {
    SDIFEntity one;
    c.add(one);
    EXPECT_EQ(one.GetTypeString(), c.statement);
    c.add(together);
    all += c.statement;
  }
  EXPECT_EQ(together.GetTypeString(), all);
}

TEST_F(EntityTest, UninitializedTypesAreRefusedWithoutChangingTheText) {
  // A type is refused when either half is missing: the signature, or the columns or components.
  // Each of the four objects lacks exactly one of them.
  MatrixType noSig;
  noSig.AddColumn("a");
  MatrixType noCols(ktest::Sig("1ABC"));
  FrameType noFrameSig;
  noFrameSig.AddMatrixType(MatrixType(ktest::Sig("1ABC")), "m");
  FrameType noComponents(ktest::Sig("1FRM"));

  // Text present beforehand shows whether a refused type left anything behind. It is compared
  // again after each case, so partial output would be noticed at once.
  entity.SetTypeString("1MTD 1OLD { x }\n");
  struct Case {
    std::function<void()> add;
    char const* message;
  } const cases[] = {
      {[&] { entity.AddMatrixType(noSig); },
       "Error in SDIFEntity::AddMatrixType::uninitialized matrixtype "},
      {[&] { entity.AddMatrixType(noCols); },
       "Error in SDIFEntity::AddMatrixType::uninitialized matrixtype "},
      {[&] { entity.AddFrameType(noFrameSig); },
       "Error in SDIFEntity::AddFrameType::uninitialized frametype "},
      {[&] { entity.AddFrameType(noComponents); },
       "Error in SDIFEntity::AddFrameType::uninitialized frametype "},
  };
  for (Case const& c : cases) {
    try {
      c.add();
      ADD_FAILURE() << "accepted, expected " << c.message;
    } catch (TypeError const& e) {
      EXPECT_STREQ(e.what(), c.message);
      EXPECT_EQ(e.GetLevel(), eLevelError);
      EXPECT_EQ(e.GetErrorNumber(), 0);
      EXPECT_EQ(e.GetFile(), nullptr);
    }
    EXPECT_EQ(entity.GetTypeString(), "1MTD 1OLD { x }\n");
  }
}

TEST_F(EntityTest, GetTypesParsesTheStatementsBack) {
  MatrixType first(ktest::Sig("1ABC"));
  first.AddColumn("a");
  first.AddColumn("b");
  MatrixType second(ktest::Sig("1DEF"));
  second.AddColumn("x");
  FrameType frame(ktest::Sig("1FRM"));
  frame.AddMatrixType(first, "mat");
  frame.AddMatrixType(second, "other");
  // Matrix and frame statements alternate in the text, so each GetTypes overload has to pick out
  // its own kind and skip the other.
  entity.AddMatrixType(first);
  entity.AddFrameType(frame);
  entity.AddMatrixType(second);
  entity.AddFrameType("1XYZ", "1ABC m");
  // Free layout as users write it.
  entity.SetTypeString(entity.GetTypeString() + "1MTD\t1GHI\n{p,q;r}\n");

  // The vector starts with one unrelated element. Three results instead of four show that GetTypes
  // replaces the contents and does not append.
  std::vector<MatrixType> matrices{MatrixType()};
  entity.GetTypes(matrices);
  ASSERT_EQ(matrices.size(), 3u);
  EXPECT_EQ(matrices[0].GetSignature(), ktest::Sig("1ABC"));
  EXPECT_EQ(matrices[0].GetColumnNames(), (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(matrices[1].GetSignature(), ktest::Sig("1DEF"));
  EXPECT_EQ(matrices[1].GetColumnNames(), (std::vector<std::string>{"x"}));
  // The statement laid out by hand has a tab, a line break before the brace, and both a comma and
  // a semicolon between names, and still gives three columns.
  EXPECT_EQ(matrices[2].GetColumnNames(), (std::vector<std::string>{"p", "q", "r"}));

  std::vector<FrameType> frames;
  entity.GetTypes(frames);
  ASSERT_EQ(frames.size(), 2u);
  EXPECT_EQ(frames[0].GetSignature(), ktest::Sig("1FRM"));
  EXPECT_EQ(frames[0].GetMatrixNames(), (std::vector<std::string>{"mat", "other"}));
  ASSERT_EQ(frames[0].GetNbMatrixTypes(), 2);
  EXPECT_EQ(frames[0].GetMatrixType(1).GetSignature(), ktest::Sig("1DEF"));
  // A frame statement names only the signature and role of each component. The columns of 1DEF are
  // therefore not known here, although the same text defines them elsewhere.
  EXPECT_EQ(frames[0].GetMatrixType(1).GetNbColumns(), 0);
  EXPECT_EQ(frames[1].GetSignature(), ktest::Sig("1XYZ"));
  EXPECT_EQ(frames[1].GetMatrixNames(), (std::vector<std::string>{"m"}));

  SDIFEntity empty;
  // Without any type text the vectors filled above must come back empty, not keep their earlier
  // results.
  empty.GetTypes(matrices);
  empty.GetTypes(frames);
  EXPECT_TRUE(matrices.empty());
  EXPECT_TRUE(frames.empty());
}

TEST_F(EntityTest, GetTypesRejectsMalformedStatements) {
  // The texts cover a missing closing brace, signatures of three or five characters, a brace
  // inside a signature or a column name, and a component without a role. A bad component signature
  // is reported with the message for frame signatures.
  struct Case {
    char const* text;
    bool frames;
    char const* message;
    // The number of types in the vector when the exception arrives. Complete statements before the
    // bad one stay: the text with an unclosed second statement leaves 1. A statement that fails
    // halfway adds nothing, even if its first column was good.
    size_t keptBefore;
  } const cases[] = {
      {"1MTD 1ABC { a }\n1MTD 1DEF { b\n", false,
       "Error in SDIFEntity::GetTypes::uncomplete matrixtype ", 1},
      {"1MTD 1AB { a }\n", false, "Error in SDIFEntity::GetTypes::invalid matrix signature", 0},
      {"1MTD 1ABCD { a }\n", false, "Error in SDIFEntity::GetTypes::invalid matrix signature", 0},
      {"1MTD 1AB} { a }\n", false, "Error in SDIFEntity::GetTypes::invalid matrix signature", 0},
      {"1MTD 1ABC { a, b{c }\n", false,
       "Error in MatrixType::AddColumn:: invalid character in column_name", 0},
      {"1FTD 1FRM { 1ABC m; }\n1FTD 1XYZ { 1ABC m;\n", true,
       "Error in SDIFEntity::GetTypes::uncomplete frametype ", 1},
      {"1FTD 1FR { 1ABC m; }\n", true, "Error in SDIFEntity::GetTypes::invalid frame signature",
       0},
      {"1FTD 1FRM { 1ABCD m; }\n", true,
       "Error in SDIFEntity::GetTypes::invalid frame signature", 0},
      {"1FTD 1FRM { 1ABC }\n", true, "Error in SDIFEntity::GetTypes::invalid frame signature",
       0},
      {"1FTD 1FRM { 1AB}  m; }\n", true,
       "Error in SDIFEntity::GetTypes::invalid frame signature", 0},
  };
  for (Case const& c : cases) {
    SCOPED_TRACE(c.text);
    SDIFEntity e;
    e.SetTypeString(c.text);
    std::vector<MatrixType> matrices;
    std::vector<FrameType> frames;
    try {
      if (c.frames)
        e.GetTypes(frames);
      else
        e.GetTypes(matrices);
      ADD_FAILURE() << "accepted";
    } catch (TypeError const& err) {
      EXPECT_STREQ(err.what(), c.message);
    }
    // Only the vector that was passed to GetTypes is of interest, and it is checked after the
    // catch because it must hold the earlier results despite the exception.
    EXPECT_EQ(c.frames ? frames.size() : matrices.size(), c.keptBefore);
  }
}

TEST_F(EntityTest, WriteTypesLoadsTheTextIntoTheOpenFile) {
  EXPECT_FALSE(entity.WriteTypes());  // no file
  std::string const file = path("types.sdif");
  ASSERT_TRUE(entity.OpenWrite(file.c_str()));
  // Empty text: nothing to load.
  EXPECT_FALSE(entity.WriteTypes());
  // The null result is the starting point: the type is not known to the file yet, so finding it
  // later can only come from WriteTypes.
  EXPECT_EQ(SdifFGetMatrixType(entity.GetFile(), ktest::Sig("1ABC")), nullptr);

  // The frame type has 1ABC as a component, so the text defines that matrix type as well. A
  // component of an unknown type is refused by the library, as the next test shows.
  entity.AddMatrixType("1ABC", "a, b");
  entity.AddFrameType("1FRM", "1ABC m");
  EXPECT_TRUE(entity.WriteTypes());
  // The types are looked up in the library's own tables of the open file, which shows that the
  // text was parsed and not merely stored: two columns and one component.
  SdifMatrixTypeT* mt = SdifFGetMatrixType(entity.GetFile(), ktest::Sig("1ABC"));
  ASSERT_NE(mt, nullptr);
  EXPECT_EQ(mt->NbColumnDef, 2);
  SdifFrameTypeT* ft = SdifFGetFrameType(entity.GetFile(), ktest::Sig("1FRM"));
  ASSERT_NE(ft, nullptr);
  EXPECT_EQ(ft->NbComponent, 1u);
  entity.Close();
}

TEST_F(EntityTest, TypeTextTheLibraryRefusesFailsTheOpening) {
  entity.SetTypeString("1FTD 1FRM { 1QQQ role; }\n");  // component of an unknown type
  std::string const file = path("bad_types.sdif");
  EXPECT_THROW(entity.OpenWrite(file.c_str()), SDIFException);
  EXPECT_FALSE(entity.IsOpen());
  // The next opening starts afresh.
  ASSERT_TRUE(entity.OpenWrite(file.c_str()));
  // Position 16 means that no type chunk was written, so the refused text was dropped with the
  // failed opening. This differs from a file that cannot be created, where the header data is kept
  // for the next attempt.
  EXPECT_EQ(entity.GetFirstFramePos(), 16);
  EXPECT_TRUE(entity.Close());
}

TEST_F(EntityTest, PrintTypesShowsTheText) {
  entity.SetTypeString("1MTD 1ABC { a }\n");
  testing::internal::CaptureStdout();
  EXPECT_TRUE(entity.PrintTypes());
  // One line break is printed before the text and one after it. The statement ends with its own,
  // so two stand at the end.
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "\n1MTD 1ABC { a }\n\n");
}
