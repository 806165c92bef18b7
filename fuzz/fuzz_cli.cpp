// A whole file through the sdif program's subcommands: check, info (text
// and JSON), dump and cut (into a scratch directory under $TMPDIR, removed
// at exit), as the program runs them.  An input that begins
// with "::" carries a selection up to its first newline, appended to the
// file name for info, dump and cut.  Every failure must be the program's
// own report (sdifcli::Failure); anything else is a finding.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <unistd.h>

#include "check.h"
#include "cut.h"
#include "dump.h"
#include "fuzz_support.h"
#include "info.h"

namespace {

fuzz::MemoryFile* gFile = nullptr;
std::string gDir;
std::string gOutput;

// The scratch directory of the cuts goes when the fuzzer ends.
void RemoveScratch() {
  std::remove(gOutput.c_str());
  rmdir(gDir.c_str());
}

template <class Body>
void Step(Body body) {
  try {
    body();
  } catch (sdifcli::Failure const&) {
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::SilenceLibrary();
  sdifcli::StartLibrary();
  gFile = new fuzz::MemoryFile;
  char const* tmp = std::getenv("TMPDIR");
  std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/sdif-fuzz-cli-XXXXXX";
  if (mkdtemp(pattern.data()) == nullptr) std::abort();
  gDir = pattern;
  gOutput = gDir + "/out.sdif";
  std::atexit(RemoveScratch);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string selection;
  bool hasSelection = false;
  if (size >= 2 && data[0] == ':' && data[1] == ':') {
    size_t end = 2;
    while (end < size && data[end] != '\n') ++end;
    selection.assign(reinterpret_cast<const char*>(data) + 2, end - 2);
    hasSelection = true;
    size_t const skip = end < size ? end + 1 : end;
    data += skip;
    size -= skip;
  }
  gFile->Write(data, size);
  sdifcli::FileArg arg;
  arg.path = gFile->Path();
  arg.selection = selection;
  arg.hasSelection = hasSelection;
  FILE* const null = fuzz::NullStream();

  Step([&] { sdifcli::CheckFile(arg.path); });
  Step([&] {
    sdifcli::Info const info = sdifcli::GatherInfo(arg);
    sdifcli::PrintInfoText(info, null);
    sdifcli::PrintInfoJson(info, null);
  });
  Step([&] {
    sdifcli::DumpOptions options;
    options.maxRows = 4;
    sdifcli::Dump(arg, options, null);
  });
  Step([&] { sdifcli::Cut(arg, gOutput, nullptr); });
  return 0;
}
