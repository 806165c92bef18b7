// Faults on the write path of the entity: a full device, a file size limit
// and a stream that fails part way through a frame, a pipe whose reader goes
// away, a file removed or made read-only while open, and data lost by the
// final flush.  In each case the caller gets an exception (or, where the
// system lets the writes succeed, every frame arrives), the entity can be
// closed and reused, and the frames completed before the fault are intact.
#include "test_kestrin_support.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>

#include <sys/stat.h>
#include <unistd.h>

#include "../common/fault_support.h"

using namespace Kestrin;

namespace {

using faults::kFrameBytes;
using faults::kRows;
using faults::WithFileSizeLimit;

std::string Path(std::string const& name) { return faults::ScratchPath("kestrin_faults_", name); }

SDIFFrame MakeFrame(int i) {
  SDIFFrame frame;
  frame.SetHeader("1TRC", 1, 0.01 * i);
  SDIFMatrix m("1TRC", kRows, 4, eDataFloat8);
  for (int r = 0; r < kRows; ++r)
    for (int c = 0; c < 4; ++c) m.Set(r, c, i * 1000.0 + r * 4 + c);
  frame.AddMatrix(m);
  return frame;
}

// Header data of every test file: a name-value table and a user type.
void AddHeader(SDIFEntity& entity) {
  SDIFNameValueTable table;
  table.AddNameValue("creator", "fault tests");
  entity.AddNVT(table, 1);
  entity.SetTypeString("1MTD 1ABC {a, b}\n");
}

// The bytes of a file holding the header and frames 0 .. n-1, written
// without fault.
std::vector<unsigned char> Reference(int n) {
  std::string const path = Path("reference.sdif");
  SDIFEntity entity;
  AddHeader(entity);
  EXPECT_TRUE(entity.OpenWrite(path.c_str()));
  for (int i = 0; i < n; ++i) {
    SDIFFrame frame = MakeFrame(i);
    entity.WriteFrame(frame);
  }
  entity.Close();
  return ktest::FileBytes(path);
}

size_t HeaderBytes() {
  static size_t const bytes = Reference(0).size();
  return bytes;
}

// Writes frames 0, 1, ... until a write raises; the number of frames
// attempted, or -1 when none raised within max frames.
int WriteUntilFault(SDIFEntity& entity, int max) {
  for (int i = 0; i < max; ++i) {
    SDIFFrame frame = MakeFrame(i);
    try {
      entity.WriteFrame(frame);
    } catch (SDIFEof const&) {
      return i + 1;
    }
  }
  return -1;
}

// The bytes are the start of a fault-free file and hold at least the frames
// that fitted before the fault point.
void ExpectIntactPrefix(std::vector<unsigned char> const& bytes, size_t faultAt, int frames) {
  faults::ExpectIntactPrefix(bytes, Reference(frames), HeaderBytes(), faultAt);
}

// After a fault the entity closes without further report and writes a
// correct file again (with the header data it still holds, if any).
void ExpectReusable(SDIFEntity& entity) {
  EXPECT_NO_THROW(entity.Close());
  EXPECT_FALSE(entity.IsOpen());
  std::string const path = Path("reused.sdif");
  if (entity.GetNbNVT() == 0) AddHeader(entity);
  ASSERT_TRUE(entity.OpenWrite(path.c_str()));
  for (int i = 0; i < 3; ++i) {
    SDIFFrame frame = MakeFrame(i);
    entity.WriteFrame(frame);
  }
  EXPECT_TRUE(entity.Close());
  EXPECT_EQ(ktest::FileBytes(path), Reference(3));
}

// A stream without descriptor that keeps the bytes written to it and
// refuses every byte past a limit, as a disk that fills up would.
struct FailingSink {
  std::vector<unsigned char> bytes;
  size_t limit;

  static ssize_t Write(void* cookie, char const* buf, size_t size) {
    FailingSink* sink = static_cast<FailingSink*>(cookie);
    size_t const room = sink->limit - std::min(sink->limit, sink->bytes.size());
    size_t const n = std::min(room, size);
    if (n == 0) {
      errno = ENOSPC;
      return -1;
    }
    sink->bytes.insert(sink->bytes.end(), buf, buf + n);
    return static_cast<ssize_t>(n);
  }
  static int Close(void*) { return 0; }

  // Moves what the file wrote so far into the sink and puts the sink in
  // place of the file's stream.
  void Attach(SdifFileT* file, std::string const& path) {
    std::fflush(file->Stream);
    bytes = ktest::FileBytes(path);
    cookie_io_functions_t io = {nullptr, &FailingSink::Write, nullptr, &FailingSink::Close};
    FILE* stream = fopencookie(this, "w", io);
    ASSERT_NE(stream, nullptr);
    SdifStreamClose(file->Stream);
    file->Stream = stream;
  }
};

TEST(Faults, WriteFailingPartWayThroughAFrame) {
  size_t const h = HeaderBytes();
  struct Case {
    char const* what;
    size_t faultAt;
  } const cases[] = {
      {"inside the matrix data", h + 1200 * kFrameBytes + 500},
      {"inside the frame header", h + 1100 * kFrameBytes + 12},
      {"one byte into a frame", h + 1000 * kFrameBytes + 1},
      {"at a frame boundary", h + 1300 * kFrameBytes},
      {"inside the first frame", h + 100},
  };
  int const max = 4000;
  for (Case const& c : cases) {
    SCOPED_TRACE(c.what);

    // A regular file under a size limit: cut back to its last whole frame.
    {
      std::string const path = Path("limited.sdif");
      SDIFEntity entity;
      AddHeader(entity);
      int attempted = 0;
      WithFileSizeLimit(c.faultAt, [&] {
        ASSERT_TRUE(entity.OpenWrite(path.c_str()));
        attempted = WriteUntilFault(entity, max);
        entity.Close();
      });
      ASSERT_GT(attempted, 0) << "no write failed";
      std::vector<unsigned char> const bytes = ktest::FileBytes(path);
      ExpectIntactPrefix(bytes, c.faultAt, attempted);
      EXPECT_EQ((bytes.size() - h) % kFrameBytes, 0u) << "a cut frame remained";
      ExpectReusable(entity);
    }

    // A stream without descriptor: nothing to cut, the bytes before the
    // fault are kept as they were written.
    {
      std::string const path = Path("sink.sdif");
      SDIFEntity entity;
      AddHeader(entity);
      ASSERT_TRUE(entity.OpenWrite(path.c_str()));
      FailingSink sink;
      sink.limit = c.faultAt;
      sink.Attach(entity.GetFile(), path);
      int const attempted = WriteUntilFault(entity, max);
      ASSERT_GT(attempted, 0) << "no write failed";
      EXPECT_NO_THROW(entity.Close());
      EXPECT_EQ(sink.bytes.size(), c.faultAt);
      ExpectIntactPrefix(sink.bytes, c.faultAt, attempted);
      ExpectReusable(entity);
    }
  }
}

TEST(Faults, FullDevice) {
  if (access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no /dev/full";
  SDIFEntity entity;
  AddHeader(entity);
  ASSERT_TRUE(entity.OpenWrite("/dev/full"));
  EXPECT_GT(WriteUntilFault(entity, 4000), 0);
  ASSERT_NE(entity.LastError(), nullptr);
  EXPECT_EQ(entity.LastError()->Tag, eErrEof);
  ExpectReusable(entity);
}

// Frames still buffered when the file is closed are lost on a full device:
// the close reports it, and the entity is closed all the same.
TEST(Faults, DataLostByTheFinalFlushIsReported) {
  if (access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no /dev/full";
  SDIFEntity entity;
  AddHeader(entity);
  ASSERT_TRUE(entity.OpenWrite("/dev/full"));
  for (int i = 0; i < 3; ++i) {
    SDIFFrame frame = MakeFrame(i);
    EXPECT_NO_THROW(entity.WriteFrame(frame));  // still in the stream's buffer
  }
  EXPECT_THROW(entity.Close(), SDIFEof);
  EXPECT_FALSE(entity.IsOpen());
  EXPECT_EQ(entity.GetFile(), nullptr);
  ExpectReusable(entity);
}

TEST(Faults, PipeClosedByTheReader) {
  std::string const fifo = Path("pipe");
  size_t const readerTakes = HeaderBytes() + 700 * kFrameBytes + 333;
  faults::PipeReader reader(fifo, readerTakes);
  ASSERT_TRUE(reader.Made());

  SDIFEntity entity;
  AddHeader(entity);
  bool const opened = entity.OpenWrite(fifo.c_str());
  int const attempted = opened ? WriteUntilFault(entity, 10000) : 0;
  if (!opened) reader.Release();
  std::vector<unsigned char> const& received = reader.Join();
  EXPECT_TRUE(opened);
  EXPECT_GT(attempted, 0) << "no write failed";
  EXPECT_EQ(received.size(), readerTakes);
  ExpectIntactPrefix(received, readerTakes, std::max(attempted, 1));
  ExpectReusable(entity);
}

// An open descriptor keeps its file and its rights: removing the file or
// taking away its write permission does not stop the writes, and every
// frame arrives.
TEST(Faults, FileRemovedOrMadeReadOnlyWhileOpen) {
  int const frames = 1500;  // more than one stream buffer
  for (faults::FileChange const& c : faults::kFileChanges) {
    SCOPED_TRACE(c.what);
    std::string const path = Path("changed.sdif");
    std::remove(path.c_str());
    SDIFEntity entity;
    AddHeader(entity);
    ASSERT_TRUE(entity.OpenWrite(path.c_str()));
    faults::Watch const watch(path, c);  // c made once the watch is open
    ASSERT_GE(watch.Fd(), 0);
    for (int i = 0; i < frames; ++i) {
      SDIFFrame frame = MakeFrame(i);
      entity.WriteFrame(frame);
    }
    EXPECT_TRUE(entity.Close());

    std::vector<unsigned char> bytes(HeaderBytes() + frames * kFrameBytes + 1);
    ASSERT_GE(watch.Read(bytes), 0);
    EXPECT_EQ(bytes, Reference(frames));
    faults::RemoveScratch(path);
    ExpectReusable(entity);
  }
}

TEST(Faults, FileThatCannotBeCreated) {
  std::string const dir = Path("dir");
  mkdir(dir.c_str(), 0755);
  char const* const names[] = {"/nonexistent-directory/x.sdif", dir.c_str()};
  for (char const* name : names) {
    SCOPED_TRACE(name);
    SDIFEntity entity;
    AddHeader(entity);
    SdifDisableErrorOutput();
    EXPECT_FALSE(entity.OpenWrite(name));
    SdifEnableErrorOutput();
    EXPECT_FALSE(entity.IsOpen());
    ExpectReusable(entity);
  }
}

}  // namespace
