// Name-value table text: the "1NVT" chunk text read from a string, the text
// form and the older binary chunk form read line by line from streams, then
// the table written back as chunk text and read again.
#include "fuzz_support.h"

namespace {

fuzz::ChunkText const kNameValues = {
    "nvt",
    [](SdifFileT* file, SdifStringT* text) {
      SdifNameValuesLNewTable(file->NameValues, SDIF_NVT_READ_STREAMID);
      SdifFNameValueLCurrNVTfromString(file, text->str);  // up to the first NUL
    },
    [](SdifFileT* file, int selector) {
      SdifNameValuesLNewTable(file->NameValues, SDIF_NVT_READ_STREAMID);
      if (selector == 't')
        SdifFScanNameValueLCurrNVT(file);
      else
        SdifFGetNameValueLCurrNVT(file);  // no frame header: the older form
    },
    [](SdifFileT* file, SdifStringT* text) { SdifFNameValueLCurrNVTtoSdifString(file, text); },
};

}  // namespace

FUZZ_CHUNK_TEXT_TARGET(kNameValues)
