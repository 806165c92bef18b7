// Selection text: a file name with a selection after "::" split and parsed,
// further selections merged and replaced, the parsed lists and masks tested
// and printed, and a signature list parsed on its own.
#include "fuzz_support.h"

namespace {

void Probe(SdifSelectionT* sel) {
  static const uint32_t kInts[] = {0u, 1u, 2u, 7u, 100u, 0x7FFFFFFFu, 0xFFFFFFFEu, 0xFFFFFFFFu};
  for (uint32_t v : kInts) {
    SdifSelectTestIntMask(&sel->streammask, v);
    SdifSelectTestIntMask(&sel->rowmask, v);
    SdifSelectTestIntMask(&sel->colmask, v);
    SdifSelectTestInt(sel->stream, static_cast<int>(v));
    SdifSelectTestInt(sel->row, static_cast<int>(v));
  }
  static const double kTimes[] = {-1e300, -1.0, 0.0, 0.5, 1.0, 1e300};
  for (double t : kTimes) SdifSelectTestReal(sel->time, t);
  SdifSelectTestSignature(sel->frame, SdifStringToSignature("1TRC"));
  SdifSelectTestSignature(sel->matrix, SdifStringToSignature("1FQ0"));

  SdifSelectElementT range;
  while (SdifSelectGetNextIntRange(sel->stream, &range, 1)) {
  }
  SdifSelectGetFirstReal(sel->time, 0.0);
  while (SdifSelectGetNextRealRange(sel->time, &range, 0)) {
  }
  SdifPrintSelection(fuzz::NullStream(), sel, 0);
  SdifPrintSelection(fuzz::NullStream(), sel, 1);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::StartLibrary();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<char> text = fuzz::MakeText(data, size);

  // The input as a whole file name, and as the selection of a plain name.
  SdifSelectionT* sel = SdifCreateSelection();
  SdifGetFilenameAndSelection(text.data(), sel);
  Probe(sel);
  SdifParseSelection(sel, text.data());  // appends to the lists read so far
  Probe(sel);
  SdifFreeSelection(sel);

  std::string name = std::string("file.sdif::") + text.data();
  sel = SdifCreateSelection();
  SdifGetFilenameAndSelection(name.c_str(), sel);
  Probe(sel);
  SdifReplaceSelection(text.data(), sel);
  Probe(sel);
  SdifFreeSelection(sel);

  SdifListT* list = SdifCreateList(SdifKillSelectElement);
  SdifParseSignatureList(list, text.data());
  SdifKillList(list);
  return 0;
}
