// Stream ID table text: the "1IDS" chunk text read from a string, the text
// form and the older binary chunk form read from streams, then the table
// written back and read again.
#include "fuzz_support.h"

namespace {

fuzz::ChunkText const kStreamIDs = {
    "ids",
    [](SdifFileT* file, SdifStringT* text) { SdifFGetAllStreamIDfromSdifString(file, text); },
    [](SdifFileT* file, int selector) {
      SdifFGetAllStreamID(file, selector);
      SdifFGetAllStreamID(file, selector);  // a second chunk is reported and read
    },
    [](SdifFileT* file, SdifStringT* text) { SdifFAllStreamIDToSdifString(file, text); },
};

}  // namespace

FUZZ_CHUNK_TEXT_TARGET(kStreamIDs)
