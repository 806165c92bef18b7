// Scratch file names and whole-file reads and writes, for the tests of every
// layer.  The test programs run in parallel, so scratch names carry the
// running test's name.
#ifndef TESTS_COMMON_FILE_SUPPORT_H
#define TESTS_COMMON_FILE_SUPPORT_H

#include <gtest/gtest.h>

#include <unistd.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace testfiles {

using Bytes = std::vector<unsigned char>;

// <binary dir>/<name>: the tests' scratch directory.
inline std::string BinaryPath(std::string const& name) {
  return std::string(TEST_BINARY_DIR) + "/" + name;
}

// "<suite>_<test>" of the running test ('/' of parameterised names
// replaced), or "" outside a test.
inline std::string RunningTestName() {
  ::testing::TestInfo const* info = ::testing::UnitTest::GetInstance()->current_test_info();
  if (info == nullptr) return "";
  std::string name = std::string(info->test_suite_name()) + "_" + info->name();
  for (char& c : name)
    if (c == '/') c = '_';
  return name;
}

// The name of the running test alone.
inline std::string RunningTestShortName() {
  ::testing::TestInfo const* info = ::testing::UnitTest::GetInstance()->current_test_info();
  return info ? info->name() : "";
}

// Contents of a file; empty when it cannot be read.
inline Bytes ReadBytes(std::string const& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

// Replaces the file's contents; false when it cannot be written.
inline bool WriteBytes(std::string const& path, Bytes const& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<char const*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out);
}

// The reading end of a pipe that holds the bytes, its writing end closed:
// reading it gives the bytes, then the end of the data.  The bytes must fit
// the pipe's buffer.  The end is closed when the object goes.
class PipeOf {
public:
  explicit PipeOf(Bytes const& bytes) {
    int fds[2];
    if (pipe(fds) != 0) return;
    bool const whole =
        write(fds[1], bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
    close(fds[1]);
    if (whole)
      mFd = fds[0];
    else
      close(fds[0]);
  }
  ~PipeOf() {
    if (mFd >= 0) close(mFd);
  }
  PipeOf(PipeOf const&) = delete;
  PipeOf& operator=(PipeOf const&) = delete;

  // False when no pipe holding all the bytes could be made.
  bool ok() const { return mFd >= 0; }
  // A file name that opens the reading end.
  std::string Name() const { return "/dev/fd/" + std::to_string(mFd); }

private:
  int mFd = -1;
};

}  // namespace testfiles

#endif
