// Helpers of the write-fault tests: scratch names of the running test's own,
// the frame layout the tests write, a file size limit, a named pipe whose
// reader goes away, changes made to a file while it is open, and the check
// that the bytes kept after a fault are the start of a fault-free file.
#ifndef TESTS_COMMON_FAULT_SUPPORT_H
#define TESTS_COMMON_FAULT_SUPPORT_H

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstddef>
#include <cstdio>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include "file_support.h"

namespace faults {

using Bytes = std::vector<unsigned char>;

// A scratch file name of the running test's own (the test programs may run
// in parallel): <binary dir>/<prefix><test name>_<name>.
inline std::string ScratchPath(std::string const& prefix, std::string const& name) {
  return testfiles::BinaryPath(prefix + testfiles::RunningTestShortName() + "_" + name);
}

inline Bytes FileBytes(std::string const& path) { return testfiles::ReadBytes(path); }

// Every test frame holds one 32 x 4 matrix of 8-byte floats: frame header
// (8), its time and stream (16), matrix header (16) and the data.
constexpr int kRows = 32;
constexpr size_t kFrameBytes = 8 + 16 + 16 + kRows * 4 * 8;

// The bytes are the start of the fault-free file reference, whose header
// takes headerBytes, and hold at least the frames that fitted before the
// fault point.
inline void ExpectIntactPrefix(Bytes const& bytes, Bytes const& reference, size_t headerBytes,
                               size_t faultAt) {
  ASSERT_LE(bytes.size(), reference.size());
  EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), reference.begin()));
  size_t const whole = (faultAt - headerBytes) / kFrameBytes;
  EXPECT_GE(bytes.size(), headerBytes + whole * kFrameBytes);
}

// Ignores a signal for the life of the object, then restores its handler.
class IgnoredSignal {
public:
  explicit IgnoredSignal(int sig) : mSig(sig), mOld(std::signal(sig, SIG_IGN)) {}
  ~IgnoredSignal() { std::signal(mSig, mOld); }
  IgnoredSignal(IgnoredSignal const&) = delete;
  IgnoredSignal& operator=(IgnoredSignal const&) = delete;

private:
  int mSig;
  void (*mOld)(int);
};

// Runs body with the process's file size limit set to limit bytes; writes
// past it fail (with SIGXFSZ ignored) instead of ending the process.
inline void WithFileSizeLimit(size_t limit, std::function<void()> const& body) {
  struct rlimit saved;
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
  IgnoredSignal ignore(SIGXFSZ);
  struct rlimit limited = saved;
  limited.rlim_cur = limit;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);
  body();
  setrlimit(RLIMIT_FSIZE, &saved);
}

// A named pipe made afresh at a path, and its reading end on a thread of
// its own: the reader takes the first `takes` bytes, then closes, so that
// later writes fail (with SIGPIPE ignored meanwhile).  The pipe is removed
// at the end.
class PipeReader {
public:
  PipeReader(std::string const& fifo, size_t takes)
      : mFifo(fifo), mMade(Make(fifo)), mIgnore(SIGPIPE) {
    if (mMade) mThread = std::thread([this, takes] { Run(takes); });
  }
  ~PipeReader() {
    if (mThread.joinable()) mThread.join();
    std::remove(mFifo.c_str());
  }
  PipeReader(PipeReader const&) = delete;
  PipeReader& operator=(PipeReader const&) = delete;

  bool Made() const { return mMade; }

  // Lets the reader's open return when no writer ever opened the pipe.
  void Release() { close(open(mFifo.c_str(), O_WRONLY | O_NONBLOCK)); }

  // Waits for the reader to finish; the bytes it took.
  Bytes const& Join() {
    if (mThread.joinable()) mThread.join();
    return mReceived;
  }

private:
  static bool Make(std::string const& path) {
    std::remove(path.c_str());
    return mkfifo(path.c_str(), 0600) == 0;
  }

  void Run(size_t takes) {
    int const fd = open(mFifo.c_str(), O_RDONLY);
    if (fd < 0) return;
    unsigned char buf[4096];
    while (mReceived.size() < takes) {
      ssize_t n = read(fd, buf, std::min(sizeof buf, takes - mReceived.size()));
      if (n <= 0) break;
      mReceived.insert(mReceived.end(), buf, buf + n);
    }
    close(fd);
  }

  std::string mFifo;
  bool mMade;
  IgnoredSignal mIgnore;
  Bytes mReceived;
  std::thread mThread;
};

// Changes made to a file while a writer holds it open: neither stops the
// writes through the descriptor already open.
struct FileChange {
  char const* what;
  void (*change)(std::string const& path);
};

inline void RemoveFile(std::string const& path) { EXPECT_EQ(unlink(path.c_str()), 0); }
inline void MakeReadOnly(std::string const& path) { EXPECT_EQ(chmod(path.c_str(), 0444), 0); }

inline FileChange const kFileChanges[] = {
    {"removed", &RemoveFile},
    {"read-only", &MakeReadOnly},
};

// Removes a scratch file that may have been made read-only.
inline void RemoveScratch(std::string const& path) {
  chmod(path.c_str(), 0644);
  std::remove(path.c_str());
}

// A read-only descriptor of its own on a file, opened before the change is
// made to the file (and the change made only once it is open), to read what
// was written after all.
class Watch {
public:
  Watch(std::string const& path, FileChange const& change)
      : mFd(open(path.c_str(), O_RDONLY)) {
    if (mFd >= 0) change.change(path);
  }
  ~Watch() {
    if (mFd >= 0) close(mFd);
  }
  Watch(Watch const&) = delete;
  Watch& operator=(Watch const&) = delete;

  int Fd() const { return mFd; }

  // Reads the file from its start into bytes, at most bytes.size() of them,
  // and cuts bytes to what was read; the count, or -1 on a failed read.
  ssize_t Read(Bytes& bytes) const {
    ssize_t const n = pread(mFd, bytes.data(), bytes.size(), 0);
    if (n >= 0) bytes.resize(static_cast<size_t>(n));
    return n;
  }

private:
  int mFd;
};

}  // namespace faults

#endif
