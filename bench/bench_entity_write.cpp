// Frame writing through the entity against the library's one-matrix frame
// writer: 100,000 frames of one 1 x 4 64-bit float matrix each, both in the
// same run, best of several rounds.
//
//   bench_entity_write [directory] [frames]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "kestrin.h"

using namespace Kestrin;

namespace {

using Clock = std::chrono::steady_clock;

double seconds(Clock::time_point a, Clock::time_point b) {
  return std::chrono::duration<double>(b - a).count();
}

// Returns the seconds taken to build and write the frames. Opening the file and creating the
// matrix come before the clock starts; Close is inside the timed span, so output still buffered at
// the end of the loop is paid for too.
double viaEntity(std::string const& path, int frames) {
  SDIFEntity entity;
  if (!entity.OpenWrite(path.c_str())) {
    std::fprintf(stderr, "cannot open %s\n", path.c_str());
    std::exit(1);
  }
  SDIFMatrix matrix("1FQ0", 1, 4, eDataFloat8);
  SDIFFrame frame;
  auto const start = Clock::now();
  for (int i = 0; i < frames; ++i) {
    // Build the frame each time, as a caller converting its data would.
    frame.ClearData();
    frame.SetHeader("1FQ0", 1, i * 0.01);
    // Frame 2 gets 2, 2.25, 2.5 and 2.75, the same values viaLibrary writes, so both paths carry
    // equal data.
    for (int c = 0; c < 4; ++c) matrix.Set(0, c, i + 0.25 * c);
    frame.AddMatrix(matrix);
    entity.WriteFrame(frame);
  }
  entity.Close();
  return seconds(start, Clock::now());
}

// Counterpart of viaEntity with the same times, stream number and values, passed as a plain row
// with no frame or matrix object between.
double viaLibrary(std::string const& path, int frames) {
  SdifFileT* file = SdifFOpen(path.c_str(), eModeWrite);
  if (!file) {
    std::fprintf(stderr, "cannot open %s\n", path.c_str());
    std::exit(1);
  }
  // The general header and the ASCII chunks precede the first frame in an SDIF file, and are
  // written before timing starts.
  SdifFWriteGeneralHeader(file);
  SdifFWriteAllASCIIChunks(file);
  // Converted once outside the loop; it serves as both frame and matrix signature.
  SdifSignature const sig = SdifStringToSignature("1FQ0");
  double row[4];
  auto const start = Clock::now();
  for (int i = 0; i < frames; ++i) {
    for (int c = 0; c < 4; ++c) row[c] = i + 0.25 * c;
    SdifFWriteFrameAndOneMatrix(file, sig, 1, i * 0.01, sig, eDataFloat8, 1, 4, row);
  }
  SdifFClose(file);
  return seconds(start, Clock::now());
}

}  // namespace

int main(int argc, char** argv) {
  std::string const dir = argc > 1 ? argv[1] : ".";
  int const frames = argc > 2 ? std::atoi(argv[2]) : 100000;
  // atoi gives 0 for text that is not a number, so such an argument ends here too, before a zero
  // count reaches the divisions below.
  if (frames <= 0) {
    std::fprintf(stderr, "usage: %s [directory] [frames > 0]\n", argv[0]);
    return 2;
  }
  KestrinInit("");
  std::string const entityPath = dir + "/bench_entity_write_entity.sdif";
  std::string const libraryPath = dir + "/bench_entity_write_library.sdif";

  int const rounds = 5;
  double bestEntity = 1e30, bestLibrary = 1e30;
  // The two writers alternate, so a slow spell of the machine is less likely to hit just one.
  for (int r = 0; r < rounds; ++r) {
    double const e = viaEntity(entityPath, frames);
    double const l = viaLibrary(libraryPath, frames);
    if (e < bestEntity) bestEntity = e;
    if (l < bestLibrary) bestLibrary = l;
  }
  std::remove(entityPath.c_str());
  std::remove(libraryPath.c_str());
  KestrinEnd();

  double const fpsEntity = frames / bestEntity;
  double const fpsLibrary = frames / bestLibrary;
  std::printf("frames per round           : %d (1 x 4 float64 matrix each), best of %d rounds\n",
              frames, rounds);
  std::printf("SDIFEntity::WriteFrame     : %.0f frames/s (%.3f s)\n", fpsEntity, bestEntity);
  std::printf("SdifFWriteFrameAndOneMatrix: %.0f frames/s (%.3f s)\n", fpsLibrary, bestLibrary);
  // A ratio of times, so above 1 means the entity is slower: 0.06 s against 0.04 s prints 1.50.
  std::printf("ratio entity / library time: %.2f (target: at most 2)\n", bestEntity / bestLibrary);
  return 0;
}
