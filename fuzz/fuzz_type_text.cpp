// Type-definition text ("1MTD" and "1FTD" entries): read from a growable
// string, from a text stream in the chunk form and from a binary stream in
// the older chunk form, then written back as text, once with errors
// returning to the library and once with errors raised as exceptions.
#include "fuzz_support.h"

namespace {

void WriteBack(SdifFileT* file) {
  fuzz::StringOwner out(SdifStringNew());
  SdifFAllMatrixTypeToSdifString(file, out.str);
  SdifFAllFrameTypeToSdifString(file, out.str);
  // The written text is read again into a file of its own.
  fuzz::FileOwner again(SdifFOpen("types-again", eModePredefinedTypes));
  SdifFGetAllTypefromSdifString(again.file, out.str);
}

void FromString(const uint8_t* data, size_t size) {
  fuzz::FileOwner file(SdifFOpen("types", eModePredefinedTypes));
  fuzz::StringOwner text(fuzz::MakeString(data, size));
  try {
    SdifFGetAllTypefromSdifString(file.file, text.str);
    WriteBack(file.file);
  } catch (fuzz::LibraryError const&) {
  }
}

void FromStream(const uint8_t* data, size_t size, int selector) {
  std::vector<char> buffer(data, data + size);
  fuzz::FileOwner file(SdifFOpen("types", eModePredefinedTypes));
  FILE* stream = fuzz::MemoryStream(buffer, size);
  if (selector == 't')
    file.file->TextStream = stream;
  else
    file.file->Stream = stream;
  try {
    SdifFGetAllType(file.file, selector);
    // A second chunk in the same file is reported and read as well.
    SdifFGetAllType(file.file, selector);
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
