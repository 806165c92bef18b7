// Faults on the write path through the module's commands: a full device, a
// file size limit and a pipe whose reader goes away make "write" (or
// "close", for data still buffered) end in a host error; the host keeps
// running, the closed entity is reused by the next "open", and the frames
// written before the fault are intact.  A file removed or made read-only
// while open still receives every frame.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include <unistd.h>

#include "../common/fault_support.h"
#include "frontend.h"
#include "mex.h"
#include "mexstandin.h"

namespace {

using faults::Bytes;
using faults::FileBytes;
using faults::kFrameBytes;
using faults::kRows;

std::string Path(std::string const& name) { return faults::ScratchPath("frontend_faults_", name); }

// Runs one command; the result (or null), or the host error's text.
struct Outcome {
  mxArray* result = nullptr;
  bool failed = false;
  std::string message;
};

Outcome Call(std::vector<mxArray*> args, int nlhs = 1) {
  std::vector<mxArray const*> prhs(args.begin(), args.end());
  mxArray* plhs[1] = {nullptr};
  Outcome out;
  try {
    mexFunction(nlhs, plhs, static_cast<int>(prhs.size()), prhs.data());
  } catch (MexStandinError const& e) {
    out.failed = true;
    out.message = e.what();
  }
  out.result = plhs[0];
  for (mxArray* a : args) mxDestroyArray(a);
  return out;
}

mxArray* HandleArray(uint64_t handle) {
  mxArray* a = mxCreateNumericMatrix(1, 1, mxUINT64_CLASS, mxREAL);
  *static_cast<uint64_t*>(mxGetData(a)) = handle;
  return a;
}

uint64_t Open(std::string const& name) {
  Outcome out = Call({mxCreateString("open"), mxCreateString(name.c_str())});
  EXPECT_FALSE(out.failed) << out.message;
  uint64_t handle = 0;
  if (out.result) {
    handle = *static_cast<uint64_t*>(mxGetData(out.result));
    mxDestroyArray(out.result);
  }
  return handle;
}

// "close": the answer (1 or 0), or -1 with the message when it failed.
int Close(uint64_t handle, std::string* message = nullptr) {
  Outcome out = Call({mxCreateString("close"), HandleArray(handle)});
  if (out.failed) {
    if (message) *message = out.message;
    return -1;
  }
  int const answer = static_cast<int>(*static_cast<uint32_t*>(mxGetData(out.result)));
  mxDestroyArray(out.result);
  return answer;
}

// Frames first .. first + count - 1, each of one 32 x 4 double matrix
// "MD_1TRC": kFrameBytes (1064) in the file.
mxArray* Frames(int first, int count) {
  char const* names[] = {"fsig", "stream", "time", "data"};
  mxArray* frames = mxCreateStructMatrix(1, count, 4, names);
  for (int k = 0; k < count; ++k) {
    int const i = first + k;
    mxArray* fsig = mxCreateDoubleMatrix(1, 4, mxREAL);
    for (int c = 0; c < 4; ++c) mxGetPr(fsig)[c] = "1TRC"[c];
    mxSetField(frames, k, "fsig", fsig);
    mxArray* stream = mxCreateDoubleMatrix(1, 1, mxREAL);
    *mxGetPr(stream) = 1;
    mxSetField(frames, k, "stream", stream);
    mxArray* time = mxCreateDoubleMatrix(1, 1, mxREAL);
    *mxGetPr(time) = 0.01 * i;
    mxSetField(frames, k, "time", time);
    char const* md[] = {"MD_1TRC"};
    mxArray* data = mxCreateStructMatrix(1, 1, 1, md);
    mxArray* m = mxCreateDoubleMatrix(kRows, 4, mxREAL);
    for (int e = 0; e < kRows * 4; ++e) mxGetPr(m)[e] = i * 1000.0 + e;
    mxSetField(data, 0, "MD_1TRC", m);
    mxSetField(frames, k, "data", data);
  }
  return frames;
}

// "write" of frames first .. first + count - 1; empty when it succeeded,
// else the host error's text.
std::string Write(uint64_t handle, int first, int count) {
  Outcome out = Call({mxCreateString("write"), HandleArray(handle), Frames(first, count)});
  if (out.result) mxDestroyArray(out.result);
  return out.failed ? out.message : std::string();
}

// Writes batches of 50 frames until a "write" fails; the frames attempted
// (0 when none failed) and the message.
int WriteUntilFault(uint64_t handle, std::string& message, int max = 4000) {
  for (int first = 0; first < max; first += 50) {
    message = Write(handle, first, 50);
    if (!message.empty()) return first + 50;
  }
  return 0;
}

Bytes Reference(int frames) {
  std::string const path = Path("reference.sdif");
  uint64_t const h = Open(path);
  EXPECT_EQ(Write(h, 0, frames), "");
  EXPECT_EQ(Close(h), 1);
  return FileBytes(path);
}

size_t HeaderBytes() { return Reference(0).size(); }

void ExpectIntactPrefix(Bytes const& bytes, size_t faultAt, int frames) {
  faults::ExpectIntactPrefix(bytes, Reference(frames), HeaderBytes(), faultAt);
}

// A failed command names the module and the library's report.
void ExpectWriteError(std::string const& message) {
  EXPECT_EQ(message.rfind("Morvel_write_handler", 0), 0u) << message;
  EXPECT_NE(message.find("Sdiffwrite"), std::string::npos) << message;
}

// The closed entity is taken again by the next "open" and writes a correct
// file; the new handle is not the old one, which stays invalid.
void ExpectReused(uint64_t handle) {
  std::string const path = Path("reused.sdif");
  size_t const entities = pList.size();
  uint64_t const again = Open(path);
  EXPECT_EQ(pList.size(), entities);
  EXPECT_NE(again, handle);
  EXPECT_NE(Write(handle, 0, 1).find("Winvalid file pointer"), std::string::npos);
  EXPECT_EQ(Write(again, 0, 3), "");
  EXPECT_EQ(Close(again), 1);
  EXPECT_EQ(FileBytes(path), Reference(3));
}

class Faults : public ::testing::Test {
protected:
  void TearDown() override {
    Call({mxCreateString("clear")}, 0);
    EXPECT_EQ(mexstandin::liveArrays(), 0);
  }
};

TEST_F(Faults, FullDevice) {
  if (access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no /dev/full";
  uint64_t const h = Open("/dev/full");
  std::string message;
  EXPECT_GT(WriteUntilFault(h, message), 0);
  ExpectWriteError(message);
  EXPECT_EQ(Close(h), 1);
  ExpectReused(h);
}

// Frames still buffered when "close" runs are lost on a full device: the
// close fails with the library's report, and the entity is closed anyway.
TEST_F(Faults, DataLostByTheFinalFlush) {
  if (access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no /dev/full";
  uint64_t const h = Open("/dev/full");
  EXPECT_EQ(Write(h, 0, 3), "");
  std::string message;
  EXPECT_EQ(Close(h, &message), -1);
  EXPECT_EQ(message.rfind("Morvel_write_handler", 0), 0u) << message;
  EXPECT_NE(message.find("SdifFClose: error while writing '/dev/full'"), std::string::npos)
      << message;
  EXPECT_EQ(Close(h), 0);  // no longer open
  EXPECT_NE(Write(h, 0, 1).find("Winvalid file pointer"), std::string::npos);
  ExpectReused(h);
}

TEST_F(Faults, FileSizeLimitPartWayThroughAFrame) {
  size_t const faultAt = HeaderBytes() + 1234 * kFrameBytes + 517;
  std::string const path = Path("limited.sdif");
  uint64_t h = 0;
  std::string message;
  int attempted = 0;
  int closed = 0;
  faults::WithFileSizeLimit(faultAt, [&] {
    h = Open(path);
    attempted = WriteUntilFault(h, message);
    closed = Close(h);
  });

  ASSERT_GT(attempted, 0);
  ExpectWriteError(message);
  EXPECT_EQ(closed, 1);
  Bytes const bytes = FileBytes(path);
  ExpectIntactPrefix(bytes, faultAt, attempted);
  EXPECT_EQ((bytes.size() - HeaderBytes()) % kFrameBytes, 0u) << "a cut frame remained";
  ExpectReused(h);
}

TEST_F(Faults, PipeClosedByTheReader) {
  std::string const fifo = Path("pipe");
  size_t const readerTakes = HeaderBytes() + 800 * kFrameBytes + 99;
  faults::PipeReader reader(fifo, readerTakes);
  ASSERT_TRUE(reader.Made());
  uint64_t const h = Open(fifo);
  std::string message;
  int const attempted = h ? WriteUntilFault(h, message, 10000) : 0;
  if (!h) reader.Release();
  Bytes const& received = reader.Join();
  ASSERT_GT(attempted, 0);
  ExpectWriteError(message);
  EXPECT_EQ(Close(h), 1);
  EXPECT_EQ(received.size(), readerTakes);
  ExpectIntactPrefix(received, readerTakes, attempted);
  ExpectReused(h);
}

TEST_F(Faults, FileRemovedOrMadeReadOnlyWhileOpen) {
  int const frames = 1500;  // more than one stream buffer
  for (faults::FileChange const& c : faults::kFileChanges) {
    SCOPED_TRACE(c.what);
    std::string const path = Path("changed.sdif");
    std::remove(path.c_str());
    uint64_t const h = Open(path);
    faults::Watch const watch(path, c);  // c made once the watch is open
    ASSERT_GE(watch.Fd(), 0);
    EXPECT_EQ(Write(h, 0, frames), "");
    EXPECT_EQ(Close(h), 1);
    Bytes bytes(HeaderBytes() + frames * kFrameBytes + 1);
    ASSERT_GE(watch.Read(bytes), 0);
    EXPECT_EQ(bytes, Reference(frames));
    faults::RemoveScratch(path);
  }
}

}  // namespace
