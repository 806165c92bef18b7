// Type-definition text ("1MTD" and "1FTD" entries): read from a growable
// string, from a text stream in the chunk form and from a binary stream in
// the older chunk form, then written back as text and read again, once with
// errors returning to the library and once with errors raised as exceptions.
#include "fuzz_support.h"

namespace {

fuzz::ChunkText const kTypes = {
    "types",
    [](SdifFileT* file, SdifStringT* text) { SdifFGetAllTypefromSdifString(file, text); },
    [](SdifFileT* file, int selector) {
      SdifFGetAllType(file, selector);
      // A second chunk in the same file is reported and read as well.
      SdifFGetAllType(file, selector);
    },
    [](SdifFileT* file, SdifStringT* text) {
      SdifFAllMatrixTypeToSdifString(file, text);
      SdifFAllFrameTypeToSdifString(file, text);
    },
};

}  // namespace

FUZZ_CHUNK_TEXT_TARGET(kTypes)
