// Stream ID table text: the "1IDS" chunk text read from a string, the text
// form and the older binary chunk form read from streams, then the table
// written back and read again.
#include "fuzz_support.h"

namespace {

void WriteBack(SdifFileT* file) {
  fuzz::StringOwner out(SdifStringNew());
  SdifFAllStreamIDToSdifString(file, out.str);
  fuzz::FileOwner again(SdifFOpen("ids-again", eModePredefinedTypes));
  SdifFGetAllStreamIDfromSdifString(again.file, out.str);
}

void FromString(const uint8_t* data, size_t size) {
  fuzz::FileOwner file(SdifFOpen("ids", eModePredefinedTypes));
  fuzz::StringOwner text(fuzz::MakeString(data, size));
  try {
    SdifFGetAllStreamIDfromSdifString(file.file, text.str);
    WriteBack(file.file);
  } catch (fuzz::LibraryError const&) {
  }
}

void FromStream(const uint8_t* data, size_t size, int selector) {
  std::vector<char> buffer(data, data + size);
  fuzz::FileOwner file(SdifFOpen("ids", eModePredefinedTypes));
  FILE* stream = fuzz::MemoryStream(buffer, size);
  if (selector == 't')
    file.file->TextStream = stream;
  else
    file.file->Stream = stream;
  try {
    SdifFGetAllStreamID(file.file, selector);
    SdifFGetAllStreamID(file.file, selector);  // a second chunk is reported and read
    WriteBack(file.file);
  } catch (fuzz::LibraryError const&) {
  }
}

void RunAll(const uint8_t* data, size_t size) {
  FromString(data, size);
  FromStream(data, size, 't');
  FromStream(data, size, 's');
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::StartLibrary();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::UseReturningHandlers();
  RunAll(data, size);
  fuzz::UseThrowingHandlers();
  RunAll(data, size);
  fuzz::UseReturningHandlers();
  return 0;
}
