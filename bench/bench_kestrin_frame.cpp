// Writing and reading back frames of one 1000 x 1000 64-bit float matrix:
// SDIFFrame::Write / SDIFFrame::Read against the library's own bulk path
// (SdifFWriteMatrixData / SdifFReadMatrixData), measured in the same run.
// Prints each path's best time and the speed ratio (library time divided by
// object-layer time; 1.0 means equally fast).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "kestrin.h"

using namespace Kestrin;

namespace {

int const kRows = 1000;
int const kCols = 1000;
int const kFrames = 10;  // frames per file
int const kRounds = 15;  // best of

SdifSignature const kFrameSig = SdifStringToSignature("1ABC");
SdifSignature const kMatrixSig = SdifStringToSignature("1ABC");

using Clock = std::chrono::steady_clock;

double seconds(Clock::time_point a, Clock::time_point b) {
  return std::chrono::duration<double>(b - a).count();
}

SdifFileT* openWrite(std::string const& path) {
  SdifFileT* f = SdifFOpen(path.c_str(), eModeWrite);
  SdifStringT* types = SdifStringNew();
  SdifStringAppend(types, "1MTD 1ABC {a}\n1FTD 1ABC {1ABC m;}\n");
  SdifFGetAllTypefromSdifString(f, types);
  SdifStringFree(types);
  SdifFWriteGeneralHeader(f);
  SdifFWriteAllASCIIChunks(f);
  return f;
}

SdifFileT* openRead(std::string const& path) {
  SdifFileT* f = SdifFOpen(path.c_str(), eModeRead);
  SdifFReadGeneralHeader(f);
  SdifFReadAllASCIIChunks(f);
  return f;
}

double writeKestrin(std::string const& path, SDIFFrame& frame) {
  auto t0 = Clock::now();
  SdifFileT* f = openWrite(path);
  for (int i = 0; i < kFrames; ++i) {
    frame.SetTime(i);
    frame.Write(f);
  }
  SdifFClose(f);
  return seconds(t0, Clock::now());
}

double writeLibrary(std::string const& path, std::vector<double> const& values) {
  auto t0 = Clock::now();
  SdifFileT* f = openWrite(path);
  size_t const matrix = SdifSizeOfMatrix(eDataFloat8, kRows, kCols);
  for (int i = 0; i < kFrames; ++i) {
    SdifFSetCurrFrameHeader(f, kFrameSig, 16 + matrix, 1, 0, i);
    SdifFWriteFrameHeader(f);
    SdifFSetCurrMatrixHeader(f, kMatrixSig, eDataFloat8, kRows, kCols);
    SdifFWriteMatrixHeader(f);
    size_t const bytes = SdifFWriteMatrixData(f, values.data()) ;
    SdifFWritePadding(f, SdifPaddingCalculate(bytes));
  }
  SdifFClose(f);
  return seconds(t0, Clock::now());
}

double readKestrin(std::string const& path, double& check) {
  auto t0 = Clock::now();
  SdifFileT* f = openRead(path);
  SDIFFrame frame;
  bool eof = SdifFCurrSignature(f) == 0;
  while (!eof) {
    frame.Read(f, eof);
    check += frame.GetMatrix(0u).GetDouble(kRows - 1, kCols - 1);
  }
  SdifFClose(f);
  return seconds(t0, Clock::now());
}

double readLibrary(std::string const& path, double& check) {
  auto t0 = Clock::now();
  SdifFileT* f = openRead(path);
  size_t n = 0;
  while (SdifFCurrSignature(f) != 0) {
    SdifFReadFrameHeader(f);
    for (uint32_t m = 0; m < SdifFCurrNbMatrix(f); ++m) {
      SdifFReadMatrixHeader(f);
      SdifFReadMatrixData(f);
      check += static_cast<double const*>(SdifFCurrMatrixDataPointer(f))[kRows * kCols - 1];
    }
    if (SdifFGetSignature(f, &n) == eErrEof) break;
  }
  SdifFClose(f);
  return seconds(t0, Clock::now());
}

}  // namespace

int main(int argc, char** argv) {
  std::string const dir = argc > 1 ? argv[1] : "/tmp";
  std::string const kPath = dir + "/bench_kestrin_frame_k.sdif";
  std::string const lPath = dir + "/bench_kestrin_frame_l.sdif";
  KestrinInit("");

  std::vector<double> values(static_cast<size_t>(kRows) * kCols);
  for (size_t i = 0; i < values.size(); ++i) values[i] = 0.5 * static_cast<double>(i);
  SDIFMatrix matrix(kMatrixSig, kRows, kCols, eDataFloat8);
  for (int r = 0; r < kRows; ++r) matrix.SetRow(values.data() + static_cast<size_t>(r) * kCols, r);
  SDIFFrame frame;
  frame.SetHeader(kFrameSig, 0, 0.0);
  frame.AddMatrix(matrix);

  double wk = 1e30, wl = 1e30, rk = 1e30, rl = 1e30;
  double checkK = 0, checkL = 0;
  for (int round = 0; round < kRounds; ++round) {
    // Alternate the order so that neither path always runs on a warm cache.
    if (round % 2 == 0) {
      wk = std::min(wk, writeKestrin(kPath, frame));
      wl = std::min(wl, writeLibrary(lPath, values));
      rk = std::min(rk, readKestrin(kPath, checkK));
      rl = std::min(rl, readLibrary(lPath, checkL));
    } else {
      wl = std::min(wl, writeLibrary(lPath, values));
      wk = std::min(wk, writeKestrin(kPath, frame));
      rl = std::min(rl, readLibrary(lPath, checkL));
      rk = std::min(rk, readKestrin(kPath, checkK));
    }
  }
  std::remove(kPath.c_str());
  std::remove(lPath.c_str());
  KestrinEnd();

  double const mb = kFrames * static_cast<double>(kRows) * kCols * 8 / 1e6;
  std::printf("frames of one %d x %d float8 matrix, %d per file, best of %d\n", kRows, kCols,
              kFrames, kRounds);
  std::printf("write: SDIFFrame::Write %.1f ms (%.0f MB/s), library bulk %.1f ms (%.0f MB/s)\n",
              wk * 1e3, mb / wk, wl * 1e3, mb / wl);
  std::printf("read:  SDIFFrame::Read  %.1f ms (%.0f MB/s), library bulk %.1f ms (%.0f MB/s)\n",
              rk * 1e3, mb / rk, rl * 1e3, mb / rl);
  std::printf("ratio write %.3f\nratio read %.3f\nratio write+read %.3f\n", wl / wk, rl / rk,
              (wl + rl) / (wk + rk));
  if (checkK != checkL) std::printf("warning: the two paths read different values\n");
  return 0;
}
