// A whole file read through the entity under the object layer's exception
// handler: opened for reading (with a selection in the name when the input
// begins with "::", the selection running to the first newline), read frame
// by frame to the end, then read again with the frame directory, a time
// search and narrowed selections, closed and opened once more.  Every
// failure must be an exception of the object layer's family.
#include <cstdint>
#include <string>

#include "fuzz_support.h"
#include "kestrin.h"

namespace {

using namespace Kestrin;

fuzz::MemoryFile* gFile = nullptr;

// More calls than a file of this size has frames means reading stopped
// making progress.
void CheckProgress(size_t calls, size_t size) {
  if (calls > size / 4 + 16) __builtin_trap();
}

template <class Body>
void Step(Body body) {
  try {
    body();
  } catch (SDIFException const&) {
  }
}

void ReadAll(SDIFEntity& entity, size_t size) {
  SDIFFrame frame;
  size_t calls = 0;
  while (entity.IsOpen() && !entity.IsEof()) {
    CheckProgress(++calls, size);
    entity.ReadNextFrame(frame);
  }
}

void ReadSelected(SDIFEntity& entity, size_t size) {
  SDIFFrame frame;
  size_t calls = 0;
  while (entity.IsOpen() && !entity.IsEof()) {
    CheckProgress(++calls, size);
    if (entity.ReadNextSelectedFrame(frame) == 0) break;
  }
}

void Exercise(SDIFEntity& entity, std::string const& name, size_t size) {
  bool opened = false;
  Step([&] { opened = entity.OpenRead(name.c_str()); });
  if (!opened) return;
  Step([&] {
    std::vector<MatrixType> matrices;
    std::vector<FrameType> frames;
    entity.GetTypes(matrices);
    entity.GetTypes(frames);
  });
  Step([&] { ReadAll(entity, size); });

  // Again through the frame directory: every frame, then a time search
  // backwards, then narrowed selections.
  Step([&] { entity.EnableFrameDir(); });
  Step([&] {
    if (entity.Rewind()) ReadSelected(entity, size);
  });
  Step([&] {
    SDIFFrame frame;
    if (entity.Rewind()) entity.ReadNextSelectedFrame(frame, 0.5);
  });
  Step([&] {
    SelectionSet<unsigned int> streams;
    streams.insert(1);
    streams.SetActive(true);
    streams.SetOpenEnd(true);
    entity.RestrictStreamSelection(streams);
    SelectionSet<unsigned int> matrices;
    matrices.insert(SdifStringToSignature("1TRC"));
    matrices.SetActive(true);
    entity.RestrictMatrixSelection(matrices);
    if (entity.Rewind()) ReadSelected(entity, size);
  });
  Step([&] { entity.Close(); });

  // The entity is usable again after whatever happened above.
  Step([&] {
    if (entity.ReOpenRead(name.c_str())) ReadSelected(entity, size);
  });
  Step([&] { entity.Close(); });
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::SilenceLibrary();
  KestrinInit("");
  gFile = new fuzz::MemoryFile;
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string name = gFile->Path();
  if (size >= 2 && data[0] == ':' && data[1] == ':') {
    size_t end = 2;
    while (end < size && data[end] != '\n') ++end;
    name.append(reinterpret_cast<const char*>(data), end);
    size_t const skip = end < size ? end + 1 : end;
    data += skip;
    size -= skip;
  }
  gFile->Write(data, size);
  SDIFEntity entity;
  Exercise(entity, name, size);
  return 0;
}
