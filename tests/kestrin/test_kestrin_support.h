// Shared set-up of the object-layer tests: the library started under the
// object layer for the whole program, scratch file names, and small file
// helpers built on the library.
#ifndef TEST_KESTRIN_SUPPORT_H
#define TEST_KESTRIN_SUPPORT_H

#include <gtest/gtest.h>

#include "../common/file_support.h"

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "kestrin.h"

namespace ktest {

class KestrinEnvironment : public ::testing::Environment {
public:
  void SetUp() override { Kestrin::KestrinInit(""); }
  void TearDown() override { Kestrin::KestrinEnd(); }
};

inline ::testing::Environment* const gKestrinEnvironment =
    ::testing::AddGlobalTestEnvironment(new KestrinEnvironment);

inline std::string TempPath(std::string const& name) {
  return testfiles::BinaryPath("kestrin_" + name);
}

inline SdifSignature Sig(char const* text) { return SdifStringToSignature(text); }

// User types of the test files: three matrix types and a frame type
// holding one of each.
constexpr char kTestTypes[] =
    "1MTD 1ABC {a, b, c}\n"
    "1MTD 1DEF {x}\n"
    "1MTD 1GHI {p, q}\n"
    "1FTD 1FRM {1ABC first; 1DEF second; 1GHI third;}\n";

// A file open for writing, its general header and header chunks (with the
// test types) written.
inline SdifFileT* CreateTestFile(std::string const& path) {
  SdifFileT* file = SdifFOpen(path.c_str(), eModeWrite);
  if (!file) return nullptr;
  SdifStringT* text = SdifStringNew();
  SdifStringAppend(text, kTestTypes);
  SdifFGetAllTypefromSdifString(file, text);
  SdifStringFree(text);
  SdifFWriteGeneralHeader(file);
  SdifFWriteAllASCIIChunks(file);
  return file;
}

// A file open for reading (the name may carry a selection), positioned
// after the signature of its first frame.
inline SdifFileT* OpenTestFile(std::string const& name) {
  SdifFileT* file = SdifFOpen(name.c_str(), eModeRead);
  if (!file) return nullptr;
  SdifFReadGeneralHeader(file);
  SdifFReadAllASCIIChunks(file);
  return file;
}

inline std::vector<unsigned char> FileBytes(std::string const& path) {
  return testfiles::ReadBytes(path);
}

}  // namespace ktest

#endif
