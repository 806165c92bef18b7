// The text form of a types file loaded at start-up: the library is started
// with the input as its predefined-types file, then a type text that uses
// predefined types is read into a file and written back.
#include "fuzz_support.h"

namespace {

fuzz::MemoryFile* gTypesFile = nullptr;

const char kUserTypes[] =
    "1MTD 1FQ0 {Extra}\n"
    "1MTD 1ABC {a, b}\n"
    "1FTD 1TRC {1ABC more;}\n"
    "1FTD 1XYZ {1FQ0 f0; 1TRC tracks; 1ABC abc;}\n";

void UseTypes() {
  fuzz::FileOwner file(SdifFOpen("user", eModePredefinedTypes));
  fuzz::StringOwner text(SdifStringNew());
  SdifStringAppend(text.str, kUserTypes);
  SdifFGetAllTypefromSdifString(file.file, text.str);
  fuzz::StringOwner out(SdifStringNew());
  SdifFAllMatrixTypeToSdifString(file.file, out.str);
  SdifFAllFrameTypeToSdifString(file.file, out.str);
}

void StartWith(std::string const& path) {
  try {
    SdifGenKill();
    SdifGenInit(path.c_str());
    UseTypes();
  } catch (fuzz::LibraryError const&) {
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::StartLibrary();
  gTypesFile = new fuzz::MemoryFile;
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  gTypesFile->Write(data, size);
  fuzz::UseReturningHandlers();
  StartWith(gTypesFile->Path());
  fuzz::UseThrowingHandlers();
  StartWith(gTypesFile->Path());
  fuzz::UseReturningHandlers();
  return 0;
}
