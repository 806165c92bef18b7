// Big frames: writing and reading frames of one 1000 x 1000 64-bit float
// matrix through the library's bulk path (SdifFWriteMatrixData /
// SdifFReadMatrixData) and through the object layer (SDIFFrame::Write /
// SDIFFrame::Read), each beside its floor, measured in the same run:
//   write floor: the frame and matrix headers and the values swapped in one
//                pass into a scratch buffer, written with fwrite;
//   read floor:  fread of the headers and the values, then one swap pass.
// Every stream has a 1 MiB buffer, as the library gives its own streams.
// The paths write and read one frame each in turn, into files open side by
// side, so that file-system effects fall on all alike; each path's times are
// summed over the frames of a file, and the best of the rounds is kept.
// Prints throughput and the speed ratio to the floor (1.0: as fast).
//
//   bench_kestrin_frame [directory]   (default: /dev/shm when writable, else /tmp)
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "kestrin.h"

using namespace Kestrin;

namespace {

int const kRows = 1000;
int const kCols = 1000;
int const kFrames = 20;  // frames per file
int const kRounds = 15;  // best of
size_t const kValues = static_cast<size_t>(kRows) * kCols;

SdifSignature const kSig = SdifStringToSignature("1ABC");

using Clock = std::chrono::steady_clock;

double seconds(Clock::time_point a, Clock::time_point b) {
  return std::chrono::duration<double>(b - a).count();
}

void put32(unsigned char* p, uint32_t v) {
  v = __builtin_bswap32(v);
  std::memcpy(p, &v, 4);
}

void swapInto(double const* src, double* dst, size_t n) {
  for (size_t i = 0; i < n; ++i) {
    uint64_t v;
    std::memcpy(&v, &src[i], 8);
    v = __builtin_bswap64(v);
    std::memcpy(&dst[i], &v, 8);
  }
}

SdifFileT* openWrite(std::string const& path) {
  SdifFileT* f = SdifFOpen(path.c_str(), eModeWrite);
  if (!f) {
    std::fprintf(stderr, "cannot write %s\n", path.c_str());
    std::exit(1);
  }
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

// The plain stream of the floors, placed where the library's files have
// their first frame.
FILE* openPlain(std::string const& path, char const* mode, long firstFrame, char* buffer) {
  FILE* f = std::fopen(path.c_str(), mode);
  if (!f) {
    std::fprintf(stderr, "cannot open %s\n", path.c_str());
    std::exit(1);
  }
  std::setvbuf(f, buffer, _IOFBF, 1 << 20);
  std::fseek(f, firstFrame, SEEK_SET);
  return f;
}

struct Times {
  double floor = 0, library = 0, kestrin = 0;
};

void keepBest(Times& best, Times const& t) {
  best.floor = std::min(best.floor, t.floor);
  best.library = std::min(best.library, t.library);
  best.kestrin = std::min(best.kestrin, t.kestrin);
}

struct Paths {
  std::string floor, library, kestrin;
};

Times writeAll(Paths const& p, SDIFFrame& frame, std::vector<double> const& values,
               std::vector<double>& scratch, long& firstFrame) {
  static char buffer[1 << 20];
  SdifFileT* fk = openWrite(p.kestrin);
  SdifFileT* fl = openWrite(p.library);
  firstFrame = static_cast<long>(SdifFTell(fl));
  FILE* raw = openPlain(p.floor, "wb", 0, buffer);
  std::vector<unsigned char> head(firstFrame, 0);
  std::fwrite(head.data(), 1, head.size(), raw);
  size_t const matrix = SdifSizeOfMatrix(eDataFloat8, kRows, kCols);
  Times t;
  for (int i = 0; i < kFrames; ++i) {
    for (int pass = 0; pass < 3; ++pass) {
      int const which = (pass + i) % 3;
      auto const t0 = Clock::now();
      if (which == 0) {
        unsigned char h[40];
        std::memcpy(h, "1ABC", 4);
        put32(h + 4, static_cast<uint32_t>(16 + matrix));
        double const time = i;
        uint64_t tv;
        std::memcpy(&tv, &time, 8);
        tv = __builtin_bswap64(tv);
        std::memcpy(h + 8, &tv, 8);
        put32(h + 16, 0);
        put32(h + 20, 1);
        std::memcpy(h + 24, "1ABC", 4);
        put32(h + 28, eDataFloat8);
        put32(h + 32, kRows);
        put32(h + 36, kCols);
        std::fwrite(h, 1, sizeof h, raw);
        swapInto(values.data(), scratch.data(), kValues);
        std::fwrite(scratch.data(), 8, kValues, raw);
        t.floor += seconds(t0, Clock::now());
      } else if (which == 1) {
        SdifFSetCurrFrameHeader(fl, kSig, 16 + matrix, 1, 0, i);
        SdifFWriteFrameHeader(fl);
        SdifFSetCurrMatrixHeader(fl, kSig, eDataFloat8, kRows, kCols);
        SdifFWriteMatrixHeader(fl);
        size_t const bytes = SdifFWriteMatrixData(fl, values.data());
        SdifFWritePadding(fl, SdifPaddingCalculate(bytes));
        t.library += seconds(t0, Clock::now());
      } else {
        frame.SetTime(i);
        frame.Write(fk);
        t.kestrin += seconds(t0, Clock::now());
      }
    }
  }
  auto t0 = Clock::now();
  std::fclose(raw);
  t.floor += seconds(t0, Clock::now());
  t0 = Clock::now();
  SdifFClose(fl);
  t.library += seconds(t0, Clock::now());
  t0 = Clock::now();
  SdifFClose(fk);
  t.kestrin += seconds(t0, Clock::now());
  return t;
}

Times readAll(Paths const& p, long firstFrame, std::vector<double>& scratch, double checks[3]) {
  static char buffer[1 << 20];
  SdifFileT* fk = openRead(p.kestrin);
  SdifFileT* fl = openRead(p.library);
  FILE* raw = openPlain(p.floor, "rb", firstFrame, buffer);
  SDIFFrame frame;
  bool eof = false;
  size_t n = 0;
  Times t;
  for (int i = 0; i < kFrames; ++i) {
    for (int pass = 0; pass < 3; ++pass) {
      int const which = (pass + i) % 3;
      auto const t0 = Clock::now();
      if (which == 0) {
        unsigned char h[40];
        if (std::fread(h, 1, sizeof h, raw) == sizeof h &&
            std::fread(scratch.data(), 8, kValues, raw) == kValues)
          swapInto(scratch.data(), scratch.data(), kValues);
        t.floor += seconds(t0, Clock::now());
        checks[0] += scratch[kValues - 1];
      } else if (which == 1) {
        SdifFReadFrameHeader(fl);
        for (uint32_t m = 0; m < SdifFCurrNbMatrix(fl); ++m) {
          SdifFReadMatrixHeader(fl);
          SdifFReadMatrixData(fl);
        }
        SdifFGetSignature(fl, &n);
        t.library += seconds(t0, Clock::now());
        checks[1] += static_cast<double const*>(SdifFCurrMatrixDataPointer(fl))[kValues - 1];
      } else {
        frame.Read(fk, eof);
        t.kestrin += seconds(t0, Clock::now());
        checks[2] += frame.GetMatrix(0u).GetDouble(kRows - 1, kCols - 1);
      }
    }
  }
  std::fclose(raw);
  SdifFClose(fl);
  SdifFClose(fk);
  return t;
}

void line(char const* what, double t, double floor, char const* floorName) {
  double const mb = kFrames * static_cast<double>(kValues) * 8 / 1e6;
  double const ratio = floor / t;
  std::printf("%-26s %7.1f ms (%5.0f MB/s)   %-18s %7.1f ms (%5.0f MB/s)   speed ratio %.3f (target >= 0.9)%s\n",
              what, t * 1e3, mb / t, floorName, floor * 1e3, mb / floor, ratio,
              ratio >= 0.9 ? "" : "  MISSED");
}

}  // namespace

int main(int argc, char** argv) {
  // A memory file system keeps disk write-back out of the figures.
  std::string const dir = argc > 1 ? argv[1] : access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
  Paths const paths = {dir + "/bench_kestrin_frame_floor.sdif", dir + "/bench_kestrin_frame_l.sdif",
                       dir + "/bench_kestrin_frame_k.sdif"};
  KestrinInit("");

  std::vector<double> values(kValues);
  for (size_t i = 0; i < values.size(); ++i) values[i] = 0.5 * static_cast<double>(i);
  std::vector<double> scratch(kValues);
  SDIFMatrix matrix(kSig, kRows, kCols, eDataFloat8);
  for (int r = 0; r < kRows; ++r) matrix.SetRow(values.data() + static_cast<size_t>(r) * kCols, r);
  SDIFFrame frame;
  frame.SetHeader(kSig, 0, 0.0);
  frame.AddMatrix(matrix);

  Times w{1e30, 1e30, 1e30}, r{1e30, 1e30, 1e30};
  double checks[3] = {0, 0, 0};
  long firstFrame = 0;
  for (int round = 0; round < kRounds; ++round) {
    keepBest(w, writeAll(paths, frame, values, scratch, firstFrame));
    keepBest(r, readAll(paths, firstFrame, scratch, checks));
  }
  bool const same = checks[0] == checks[1] && checks[1] == checks[2];
  std::remove(paths.floor.c_str());
  std::remove(paths.library.c_str());
  std::remove(paths.kestrin.c_str());
  KestrinEnd();

  std::printf("frames of one %d x %d float64 matrix, %d per file, best of %d rounds, in %s\n", kRows,
              kCols, kFrames, kRounds, dir.c_str());
  line("write library bulk", w.library, w.floor, "fwrite + swap");
  line("write SDIFFrame::Write", w.kestrin, w.floor, "fwrite + swap");
  line("read  library bulk", r.library, r.floor, "fread + swap");
  line("read  SDIFFrame::Read", r.kestrin, r.floor, "fread + swap");
  std::printf("values read back agree: %s\n", same ? "yes" : "NO");
  return same ? 0 : 1;
}
