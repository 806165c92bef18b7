// Small frames against plain C loops: frames of one 1 x 4 64-bit float
// matrix each, written and read through the library and the object layer,
// each figure beside its floor, measured side by side in one run:
//   write floor: a loop that builds the same 72-byte records, swaps them and
//                fwrites them to a FILE* with a 1 MiB buffer;
//   read floor:  its twin, fread of the 8-byte chunk head, then the body,
//                swapped into a struct.
// Median of the rounds; the paths take turns within each round.  The files
// written by the four writers must be identical, byte for byte.
//
//   bench_small_frames [directory] [frames] [rounds]
//   (default: /dev/shm when writable, else /tmp; 1000000 frames; 7 rounds)
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "kestrin.h"

using namespace Kestrin;

namespace {

using Clock = std::chrono::steady_clock;

SdifSignature const kSig = SdifStringToSignature("1FQ0");
size_t const kRecord = 72;  // frame header 24, matrix header 16, 4 doubles

double value(int frame, int col) { return frame + 0.25 * col; }
double timeOf(int frame) { return frame * 0.01; }

void put32(unsigned char* p, uint32_t v) {
  v = __builtin_bswap32(v);
  std::memcpy(p, &v, 4);
}
void put64(unsigned char* p, double d) {
  uint64_t v;
  std::memcpy(&v, &d, 8);
  v = __builtin_bswap64(v);
  std::memcpy(p, &v, 8);
}
uint32_t get32(unsigned char const* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return __builtin_bswap32(v);
}
double get64(unsigned char const* p) {
  uint64_t v;
  std::memcpy(&v, p, 8);
  v = __builtin_bswap64(v);
  double d;
  std::memcpy(&d, &v, 8);
  return d;
}

[[noreturn]] void fail(char const* what, std::string const& path) {
  std::fprintf(stderr, "%s %s\n", what, path.c_str());
  std::exit(1);
}

// ---- writers ----

void writeRaw(std::string const& path, int frames) {
  static char buffer[1 << 20];
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) fail("cannot write", path);
  std::setvbuf(f, buffer, _IOFBF, sizeof buffer);
  unsigned char head[16];
  std::memcpy(head, "SDIF", 4);
  put32(head + 4, 8);
  put32(head + 8, 3);
  put32(head + 12, 1);
  std::fwrite(head, 1, 16, f);
  unsigned char r[kRecord];
  for (int i = 0; i < frames; ++i) {
    std::memcpy(r, "1FQ0", 4);
    put32(r + 4, kRecord - 8);
    put64(r + 8, timeOf(i));
    put32(r + 16, 1);
    put32(r + 20, 1);
    std::memcpy(r + 24, "1FQ0", 4);
    put32(r + 28, eDataFloat8);
    put32(r + 32, 1);
    put32(r + 36, 4);
    for (int c = 0; c < 4; ++c) put64(r + 40 + 8 * c, value(i, c));
    std::fwrite(r, 1, kRecord, f);
  }
  std::fclose(f);
}

void writeLibrary(std::string const& path, int frames) {
  SdifFileT* file = SdifFOpen(path.c_str(), eModeWrite);
  if (!file) fail("cannot write", path);
  SdifFWriteGeneralHeader(file);
  SdifFWriteAllASCIIChunks(file);
  double row[4];
  for (int i = 0; i < frames; ++i) {
    for (int c = 0; c < 4; ++c) row[c] = value(i, c);
    SdifFWriteFrameAndOneMatrix(file, kSig, 1, timeOf(i), kSig, eDataFloat8, 1, 4, row);
  }
  SdifFClose(file);
}

// The frame is built anew for every element, as a caller converting its
// data would.
void writeEntity(std::string const& path, int frames) {
  SDIFEntity entity;
  if (!entity.OpenWrite(path.c_str())) fail("cannot write", path);
  SDIFMatrix matrix(kSig, 1, 4, eDataFloat8);
  SDIFFrame frame;
  for (int i = 0; i < frames; ++i) {
    frame.ClearData();
    frame.SetHeader(kSig, 1, timeOf(i));
    for (int c = 0; c < 4; ++c) matrix.Set(0, c, value(i, c));
    frame.AddMatrix(matrix);
    entity.WriteFrame(frame);
  }
  entity.Close();
}

// ---- readers ----

struct Record {
  double time;
  uint32_t stream, nbMatrix, signature, type, rows, cols;
  double v[4];
};

double readRaw(std::string const& path) {
  static char buffer[1 << 20];
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) fail("cannot read", path);
  std::setvbuf(f, buffer, _IOFBF, sizeof buffer);
  unsigned char head[16];
  if (std::fread(head, 1, 16, f) != 16) fail("short file", path);
  double sum = 0;
  unsigned char chunk[8];
  unsigned char body[256];
  while (std::fread(chunk, 1, 8, f) == 8) {
    uint32_t const size = get32(chunk + 4);
    if (size > sizeof body || std::fread(body, 1, size, f) != size) break;
    Record r;
    r.time = get64(body);
    r.stream = get32(body + 8);
    r.nbMatrix = get32(body + 12);
    r.signature = get32(body + 16);
    r.type = get32(body + 20);
    r.rows = get32(body + 24);
    r.cols = get32(body + 28);
    for (int c = 0; c < 4; ++c) r.v[c] = get64(body + 32 + 8 * c);
    sum += r.time + r.v[3];
  }
  std::fclose(f);
  return sum;
}

double readEntity(std::string const& path) {
  SDIFEntity entity;
  if (!entity.OpenRead(path.c_str())) fail("cannot read", path);
  SDIFFrame frame;
  double sum = 0;
  while (!entity.IsEof()) {
    entity.ReadNextFrame(frame);
    sum += frame.GetTime() + frame.GetMatrix(0u).GetDouble(0, 3);
  }
  entity.Close();
  return sum;
}

double readLibrary(std::string const& path) {
  SdifFileT* file = SdifFOpen(path.c_str(), eModeRead);
  if (!file) fail("cannot read", path);
  SdifFReadGeneralHeader(file);
  SdifFReadAllASCIIChunks(file);
  double sum = 0;
  size_t bytes = 0;
  while (SdifFCurrSignature(file) != 0) {
    SdifFReadFrameHeader(file);
    for (uint32_t m = 0; m < SdifFCurrNbMatrix(file); ++m) {
      SdifFReadMatrixHeader(file);
      SdifFReadMatrixData(file);
      sum += static_cast<double const*>(SdifFCurrMatrixDataPointer(file))[3];
    }
    sum += SdifFCurrTime(file);
    if (SdifFGetSignature(file, &bytes) == eErrEof) break;
  }
  SdifFClose(file);
  return sum;
}

std::vector<unsigned char> fileBytes(std::string const& path) {
  std::vector<unsigned char> bytes;
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return bytes;
  unsigned char buf[1 << 16];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) bytes.insert(bytes.end(), buf, buf + n);
  std::fclose(f);
  return bytes;
}

// Median times of the functions over the rounds; the functions take turns,
// starting with a different one each round.
std::vector<double> medians(int rounds, std::vector<std::function<void()>> const& fs) {
  std::vector<std::vector<double>> times(fs.size());
  for (int r = 0; r < rounds; ++r)
    for (size_t k = 0; k < fs.size(); ++k) {
      size_t const j = (r + k) % fs.size();
      auto const t0 = Clock::now();
      fs[j]();
      times[j].push_back(std::chrono::duration<double>(Clock::now() - t0).count());
    }
  std::vector<double> result;
  for (auto& t : times) {
    std::sort(t.begin(), t.end());
    result.push_back(t[t.size() / 2]);
  }
  return result;
}

void line(char const* what, int frames, double t, double floor, double target) {
  double const ratio = t / floor;
  std::printf("%-34s %8.2f M frames/s   floor %8.2f M frames/s   time / floor %5.2f  (target <= %.1f)%s\n",
              what, frames / t / 1e6, frames / floor / 1e6, ratio, target,
              ratio <= target ? "" : "  MISSED");
}

}  // namespace

int main(int argc, char** argv) {
  std::string const dir = argc > 1 ? argv[1] : access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
  int const frames = argc > 2 ? std::atoi(argv[2]) : 1000000;
  int const rounds = argc > 3 ? std::atoi(argv[3]) : 7;
  if (frames <= 0 || rounds <= 0) {
    std::fprintf(stderr, "usage: %s [directory] [frames > 0] [rounds > 0]\n", argv[0]);
    return 2;
  }
  KestrinInit("");
  std::string const raw = dir + "/bench_small_frames_raw.sdif";
  std::string const lib = dir + "/bench_small_frames_lib.sdif";
  std::string const ent = dir + "/bench_small_frames_entity.sdif";

  std::vector<double> const w =
      medians(rounds, {[&] { writeRaw(raw, frames); }, [&] { writeLibrary(lib, frames); },
                       [&] { writeEntity(ent, frames); }});
  std::vector<unsigned char> const bytes = fileBytes(raw);
  bool const same = bytes.size() == 16 + kRecord * frames && fileBytes(lib) == bytes &&
                    fileBytes(ent) == bytes;

  double sums[3] = {0, 0, 0};
  std::vector<double> const r =
      medians(rounds, {[&] { sums[0] = readRaw(raw); }, [&] { sums[1] = readEntity(raw); },
                       [&] { sums[2] = readLibrary(raw); }});
  std::remove(raw.c_str());
  std::remove(lib.c_str());
  std::remove(ent.c_str());
  KestrinEnd();

  std::printf("%d frames of one 1 x 4 float64 matrix, median of %d rounds, in %s\n", frames, rounds,
              dir.c_str());
  line("write SdifFWriteFrameAndOneMatrix", frames, w[1], w[0], 2.0);
  line("write SDIFEntity::WriteFrame", frames, w[2], w[0], 3.0);
  line("read  SDIFEntity::ReadNextFrame", frames, r[1], r[0], 4.0);
  line("read  library, header by header", frames, r[2], r[0], 4.0);
  std::printf("written files identical: %s; read checksums agree: %s\n", same ? "yes" : "NO",
              sums[0] == sums[1] && sums[1] == sums[2] ? "yes" : "NO");
  return same ? 0 : 1;
}
