// Name-value table text: the "1NVT" chunk text read from a string, the text
// form and the older binary chunk form read line by line from streams, then
// the table written back as chunk text and read again.
#include "fuzz_support.h"

namespace {

void WriteBack(SdifFileT* file) {
  fuzz::StringOwner out(SdifStringNew());
  SdifFNameValueLCurrNVTtoSdifString(file, out.str);
  fuzz::FileOwner again(SdifFOpen("nvt-again", eModePredefinedTypes));
  SdifNameValuesLNewTable(again.file->NameValues, SDIF_NVT_READ_STREAMID);
  SdifFNameValueLCurrNVTfromString(again.file, out.str->str);
}

void FromString(const uint8_t* data, size_t size) {
  std::vector<char> text = fuzz::MakeText(data, size);
  fuzz::FileOwner file(SdifFOpen("nvt", eModePredefinedTypes));
  try {
    SdifNameValuesLNewTable(file.file->NameValues, SDIF_NVT_READ_STREAMID);
    SdifFNameValueLCurrNVTfromString(file.file, text.data());
    WriteBack(file.file);
  } catch (fuzz::LibraryError const&) {
  }
}

void FromStream(const uint8_t* data, size_t size, int selector) {
  std::vector<char> buffer(data, data + size);
  fuzz::FileOwner file(SdifFOpen("nvt", eModePredefinedTypes));
  SdifFileT* f = file.file;
  if (selector == 't')
    f->TextStream = fuzz::MemoryStream(buffer, size);
  else
    f->Stream = fuzz::MemoryStream(buffer, size);
  try {
    SdifNameValuesLNewTable(f->NameValues, SDIF_NVT_READ_STREAMID);
    if (selector == 't')
      SdifFScanNameValueLCurrNVT(f);
    else
      SdifFGetNameValueLCurrNVT(f);  // no frame header: the older form
    WriteBack(f);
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
