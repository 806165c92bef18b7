// Writing and reading back frames of one 1000 x 1000 64-bit float matrix:
// SDIFFrame::Write / SDIFFrame::Read against the library's own bulk path
// (SdifFWriteMatrixData / SdifFReadMatrixData), measured in the same run.
// Prints each path's best time and the speed ratio (library time divided by
// object-layer time; 1.0 means equally fast).  Usage: bench_kestrin_frame [dir]
#include <unistd.h>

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
int const kFrames = 20;  // frames per file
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

// One frame through each path, alternately, into two files open side by
// side, so that file-system effects fall on both paths alike; the times of
// each path are summed over the frames.
void writeBoth(std::string const& kPath, std::string const& lPath, SDIFFrame& frame,
               std::vector<double> const& values, double& tk, double& tl) {
  SdifFileT* fk = openWrite(kPath);
  SdifFileT* fl = openWrite(lPath);
  size_t const matrix = SdifSizeOfMatrix(eDataFloat8, kRows, kCols);
  tk = tl = 0;
  for (int i = 0; i < kFrames; ++i) {
    for (int pass = 0; pass < 2; ++pass) {
      bool const kestrin = (pass == 0) == (i % 2 == 0);
      auto t0 = Clock::now();
      if (kestrin) {
        frame.SetTime(i);
        frame.Write(fk);
        tk += seconds(t0, Clock::now());
      } else {
        SdifFSetCurrFrameHeader(fl, kFrameSig, 16 + matrix, 1, 0, i);
        SdifFWriteFrameHeader(fl);
        SdifFSetCurrMatrixHeader(fl, kMatrixSig, eDataFloat8, kRows, kCols);
        SdifFWriteMatrixHeader(fl);
        size_t const bytes = SdifFWriteMatrixData(fl, values.data());
        SdifFWritePadding(fl, SdifPaddingCalculate(bytes));
        tl += seconds(t0, Clock::now());
      }
    }
  }
  SdifFClose(fk);
  SdifFClose(fl);
}

void readBoth(std::string const& kPath, std::string const& lPath, double& tk, double& tl,
              double& checkK, double& checkL) {
  SdifFileT* fk = openRead(kPath);
  SdifFileT* fl = openRead(lPath);
  SDIFFrame frame;
  bool eof = false;
  size_t n = 0;
  tk = tl = 0;
  for (int i = 0; i < kFrames; ++i) {
    for (int pass = 0; pass < 2; ++pass) {
      bool const kestrin = (pass == 0) == (i % 2 == 0);
      auto t0 = Clock::now();
      if (kestrin) {
        frame.Read(fk, eof);
        tk += seconds(t0, Clock::now());
        checkK += frame.GetMatrix(0u).GetDouble(kRows - 1, kCols - 1);
      } else {
        SdifFReadFrameHeader(fl);
        for (uint32_t m = 0; m < SdifFCurrNbMatrix(fl); ++m) {
          SdifFReadMatrixHeader(fl);
          SdifFReadMatrixData(fl);
        }
        SdifFGetSignature(fl, &n);
        tl += seconds(t0, Clock::now());
        checkL += static_cast<double const*>(SdifFCurrMatrixDataPointer(fl))[kRows * kCols - 1];
      }
    }
  }
  SdifFClose(fk);
  SdifFClose(fl);
}

}  // namespace

int main(int argc, char** argv) {
  // A memory file system keeps disk write-back out of the figures.
  std::string const dir = argc > 1 ? argv[1] : access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
  std::string const kPath = dir + "/bench_kestrin_frame_k.sdif";
  std::string const lPath = dir + "/bench_kestrin_frame_l.sdif";
  KestrinInit("");
  SdifFileT* probe = SdifFOpen(kPath.c_str(), eModeWrite);
  if (!probe) {
    std::fprintf(stderr, "cannot write in %s\n", dir.c_str());
    return 1;
  }
  SdifFClose(probe);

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
    double tk, tl;
    writeBoth(kPath, lPath, frame, values, tk, tl);
    wk = std::min(wk, tk);
    wl = std::min(wl, tl);
    readBoth(kPath, lPath, tk, tl, checkK, checkL);
    rk = std::min(rk, tk);
    rl = std::min(rl, tl);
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
