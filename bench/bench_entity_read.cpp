// Reading through the entity.
//
// 1. Throughput of ReadNextFrame over a file of frames holding one
//    1000 x 1000 64-bit float matrix each, against fread of the same bytes
//    plus an in-place byte swap, both in the same run, best of several rounds.
// 2. With the frame directory: a search by time for a frame already passed
//    (a seek to its entry) against reading the whole 100,000-frame file once.
//
//   bench_entity_read [directory] [big frames] [small frames]
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "kestrin.h"

using namespace Kestrin;

namespace {

using Clock = std::chrono::steady_clock;

double seconds(Clock::time_point a, Clock::time_point b) {
  return std::chrono::duration<double>(b - a).count();
}

[[noreturn]] void fail(char const* what, std::string const& path) {
  std::fprintf(stderr, "%s %s\n", what, path.c_str());
  std::exit(1);
}

void writeFile(std::string const& path, int frames, int rows, int cols) {
  SDIFEntity out;
  out.SetTypeString("1MTD 1BIG {v}\n1FTD 1BIG {1BIG data;}\n");
  if (!out.OpenWrite(path.c_str())) fail("cannot write", path);
  SDIFMatrix m("1BIG", rows, cols, eDataFloat8);
  for (int r = 0; r < rows; ++r)
    for (int c = 0; c < cols; ++c) m.Set(r, c, r * 0.5 + c);
  SDIFFrame f;
  f.AddMatrix(m);
  for (int i = 0; i < frames; ++i) {
    f.SetHeader("1BIG", 1, i * 0.01);
    out.WriteFrame(f);
  }
  out.Close();
}

// Bytes read per second through the entity.
double viaEntity(std::string const& path, uint64_t& bytes) {
  SDIFEntity in;
  if (!in.OpenRead(path.c_str())) fail("cannot read", path);
  SDIFFrame f;
  bytes = 0;
  double sum = 0;
  auto const start = Clock::now();
  while (!in.IsEof()) {
    bytes += static_cast<uint64_t>(in.ReadNextFrame(f));
    sum += f.GetMatrix(0).GetDouble(1, 0);
  }
  double const t = seconds(start, Clock::now());
  if (sum < 0) std::printf("%g\n", sum);
  return static_cast<double>(bytes) / t;
}

// The same file with fread in 8 MB blocks and the doubles swapped in place.
double viaFread(std::string const& path, uint64_t& bytes) {
  FILE* in = std::fopen(path.c_str(), "rb");
  if (!in) fail("cannot read", path);
  std::vector<uint64_t> buffer(1 << 20);
  bytes = 0;
  uint64_t check = 0;
  auto const start = Clock::now();
  for (;;) {
    size_t const n = std::fread(buffer.data(), 1, buffer.size() * 8, in);
    if (n == 0) break;
    size_t const words = n / 8;
    for (size_t i = 0; i < words; ++i) buffer[i] = __builtin_bswap64(buffer[i]);
    check += buffer[words / 2];
    bytes += n;
  }
  double const t = seconds(start, Clock::now());
  std::fclose(in);
  if (check == 1) std::printf("%llu\n", static_cast<unsigned long long>(check));
  return static_cast<double>(bytes) / t;
}

void throughput(std::string const& dir, int frames) {
  std::string const path = dir + "/bench_entity_read_big.sdif";
  writeFile(path, frames, 1000, 1000);
  uint64_t bytes = 0, entityBytes = 0;
  viaFread(path, bytes);  // warm the page cache
  double bestEntity = 0, bestFread = 0;
  for (int round = 0; round < 5; ++round) {
    double const e = viaEntity(path, entityBytes);
    double const r = viaFread(path, bytes);
    if (e > bestEntity) bestEntity = e;
    if (r > bestFread) bestFread = r;
  }
  std::printf("ReadNextFrame, %d frames of 1000 x 1000 float64 (%.0f MB):\n", frames,
              bytes / 1e6);
  std::printf("  entity        %8.1f MB/s\n", bestEntity / 1e6);
  std::printf("  fread + swap  %8.1f MB/s\n", bestFread / 1e6);
  std::printf("  ratio         %8.3f  (required >= 0.8)\n", bestEntity / bestFread);
  std::remove(path.c_str());
}

void search(std::string const& dir, int frames) {
  std::string const path = dir + "/bench_entity_read_small.sdif";
  writeFile(path, frames, 1, 4);
  SDIFEntity in;
  SDIFFrame f;
  double bestRead = 1e30;
  for (int round = 0; round < 3; ++round) {
    if (!in.OpenRead(path.c_str()) || !in.EnableFrameDir()) fail("cannot read", path);
    auto const start = Clock::now();
    while (!in.IsEof()) in.ReadNextFrame(f);
    double const t = seconds(start, Clock::now());
    if (t < bestRead) bestRead = t;
  }
  // Backward searches: each time is earlier than the frame read before.
  int const searches = 1000;
  double const last = (frames - 1) * 0.01;
  double found = 0;
  auto const start = Clock::now();
  for (int i = 0; i < searches; ++i) {
    double const time = last * (searches - i) / (searches + 1.0);
    in.ReadNextSelectedFrame(f, time);
    found += f.GetTime();
  }
  double const perSearch = seconds(start, Clock::now()) / searches;
  if (found < 0) std::printf("%g\n", found);
  std::printf("Frame directory, %d frames of 1 x 4 float64:\n", frames);
  std::printf("  reading the file once        %10.3f ms\n", bestRead * 1e3);
  std::printf("  one backward time search     %10.3f ms  (mean of %d)\n", perSearch * 1e3,
              searches);
  std::printf("  ratio search / read          %10.5f\n", perSearch / bestRead);
  in.Close();
  std::remove(path.c_str());
}

}  // namespace

int main(int argc, char** argv) {
  std::string const dir = argc > 1 ? argv[1] : "/tmp";
  int const big = argc > 2 ? std::atoi(argv[2]) : 40;
  int const small = argc > 3 ? std::atoi(argv[3]) : 100000;
  KestrinInit("");
  throughput(dir, big);
  search(dir, small);
  KestrinEnd();
  return 0;
}
