// Frame and matrix I/O throughput, each figure beside its baseline:
//   1. writing one 1000 x 1000 eDataFloat8 matrix frame with
//      SdifFWriteFrameAndOneMatrix against swapping the values into a
//      scratch buffer and writing it with one fwrite;
//   2. reading that matrix whole with SdifFReadMatrixData against one fread
//      and an in-place swap;
//   3. reading 100,000 rows of 4 eDataFloat4 columns with SdifFReadOneRow:
//      allocations after the first row (and time against fread per row).
// Usage: bench_frame_io [scratch directory] (default: /tmp)
#include "sdif.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <string>
#include <vector>

// ---- Allocation counting: the program's own malloc family forwards to the
// C library's and counts calls while counting is on.
extern "C" {
void *__libc_malloc(size_t);
void *__libc_calloc(size_t, size_t);
void *__libc_realloc(void *, size_t);
void __libc_free(void *);
}
static bool gCounting = false;
static long gAllocations = 0;
extern "C" void *malloc(size_t n)
{
  if (gCounting)
    gAllocations++;
  return __libc_malloc(n);
}
extern "C" void *calloc(size_t n, size_t s)
{
  if (gCounting)
    gAllocations++;
  return __libc_calloc(n, s);
}
extern "C" void *realloc(void *p, size_t n)
{
  if (gCounting)
    gAllocations++;
  return __libc_realloc(p, n);
}
extern "C" void free(void *p) { __libc_free(p); }

namespace {

using Clock = std::chrono::steady_clock;

SdifSignature Sig(const char *s) { return SdifSignatureFromChars(s[0], s[1], s[2], s[3]); }

// Best time, in seconds, of reps runs of each function. The functions take
// turns, starting with a different one in each round, so that warming up
// and drifting clock rates favour none of them.
std::vector<double> Best(int reps, const std::vector<std::function<void()>> &fs)
{
  std::vector<double> best(fs.size(), 1e30);
  for (int i = 0; i < reps; i++)
    for (size_t k = 0; k < fs.size(); k++) {
      size_t j = (i + k) % fs.size();
      auto t0 = Clock::now();
      fs[j]();
      double sec = std::chrono::duration<double>(Clock::now() - t0).count();
      best[j] = std::min(best[j], sec);
    }
  return best;
}

void Swap8Into(const double *src, double *dst, size_t n)
{
  for (size_t i = 0; i < n; i++) {
    uint64_t v;
    memcpy(&v, &src[i], 8);
    v = __builtin_bswap64(v);
    memcpy(&dst[i], &v, 8);
  }
}

void Swap8InPlace(double *buf, size_t n)
{
  for (size_t i = 0; i < n; i++) {
    uint64_t v;
    memcpy(&v, &buf[i], 8);
    v = __builtin_bswap64(v);
    memcpy(&buf[i], &v, 8);
  }
}

void Swap4InPlace(void *buf, size_t n)
{
  uint32_t *p = (uint32_t *)buf;
  for (size_t i = 0; i < n; i++)
    p[i] = __builtin_bswap32(p[i]);
}

// Opens path for reading with XMAT and XFRM declared, positioned after the
// frame header and the matrix header of the first frame.
SdifFileT *OpenAtMatrix(const std::string &path)
{
  SdifFileT *f = SdifFOpen(path.c_str(), eModeRead);
  if (!f)
    return nullptr;
  SdifPutMatrixType(f->MatrixTypesTable, SdifCreateMatrixType(Sig("XMAT"), nullptr));
  SdifFrameTypeT *ft = SdifCreateFrameType(Sig("XFRM"), nullptr);
  SdifFrameTypePutComponent(ft, Sig("XMAT"), "m");
  SdifPutFrameType(f->FrameTypesTable, ft);
  SdifFReadGeneralHeader(f);
  SdifFGetSignature(f, nullptr);
  SdifFReadFrameHeader(f);
  SdifFReadMatrixHeader(f);
  return f;
}

void Line(const char *what, double lib, double base, const char *unit)
{
  printf("%-44s library %9.1f %s  baseline %9.1f %s  ratio %.2f\n", what, lib, unit, base, unit,
         lib / base);
}

} // namespace

int main(int argc, char **argv)
{
  std::string dir = argc > 1 ? argv[1] : "/tmp";
  std::string path = dir + "/bench_frame_io.sdif";
  std::string path2 = dir + "/bench_frame_io_2.sdif";
  std::string path3 = dir + "/bench_frame_io_3.sdif";
  SdifGenInit("");

  const uint32_t R = 1000, C = 1000;
  const size_t n = (size_t)R * C;
  const double mb = n * 8 / 1e6;
  std::vector<double> values(n);
  for (size_t i = 0; i < n; i++)
    values[i] = i * 0.5;
  const int reps = 30;

  // 1. Writing. The baseline writes the same bytes at the same place of a
  // file of its own. The library is measured on the stream as SdifFOpen
  // leaves it, and again with a 1 MiB stdio buffer given to the stream right
  // after opening, since each 4 KiB run of the typed writers otherwise costs
  // one write system call.
  const off_t dataPos = 16 + 24 + 16;
  static char bigBuffer[1 << 20];
  SdifFileT *out[2];
  for (int k = 0; k < 2; k++) {
    out[k] = SdifFOpen(k ? path2.c_str() : path.c_str(), eModeWrite);
    if (!out[k]) {
      fprintf(stderr, "cannot create files in %s\n", dir.c_str());
      return 1;
    }
    if (k)
      setvbuf(out[k]->Stream, bigBuffer, _IOFBF, sizeof bigBuffer);
    SdifFWriteGeneralHeader(out[k]);
  }
  auto libWrite = [&](SdifFileT *f) {
    fseeko(f->Stream, 16, SEEK_SET);
    SdifFWriteFrameAndOneMatrix(f, Sig("XFRM"), 0, 0.0, Sig("XMAT"), eDataFloat8, R, C,
                                values.data());
    fflush(f->Stream);
  };
  FILE *raw = fopen(path3.c_str(), "wb");
  std::vector<double> scratch(n);
  std::vector<double> t = Best(reps, {[&] { libWrite(out[0]); }, [&] { libWrite(out[1]); },
                                      [&] {
                                        fseeko(raw, dataPos, SEEK_SET);
                                        Swap8Into(values.data(), scratch.data(), n);
                                        fwrite(scratch.data(), 8, n, raw);
                                        fflush(raw);
                                      }});
  SdifFClose(out[0]);
  SdifFClose(out[1]);
  fclose(raw);
  Line("write 1000x1000 Float8 frame (MB/s)", mb / t[0], mb / t[2], "MB/s");
  Line("  the same, stream with a 1 MiB buffer", mb / t[1], mb / t[2], "MB/s");

  // 2. Reading whole, against one fread and a swap at the same place.
  SdifFileT *in = OpenAtMatrix(path);
  raw = fopen(path2.c_str(), "rb");
  t = Best(reps, {[&] {
                    fseeko(in->Stream, dataPos - 16, SEEK_SET);
                    SdifFReInitMtrxUsed(in); // the same matrix again, as in a new frame
                    SdifFReadMatrixHeader(in);
                    SdifFReadMatrixData(in);
                  },
                  [&] {
                    fseeko(raw, dataPos, SEEK_SET);
                    if (fread(scratch.data(), 8, n, raw) == n)
                      Swap8InPlace(scratch.data(), n);
                  }});
  bool same = memcmp(in->CurrMtrxData->Data, values.data(), n * 8) == 0;
  SdifFClose(in);
  fclose(raw);
  Line("read it whole (MB/s)", mb / t[0], mb / t[1], "MB/s");
  if (!same)
    printf("  (values read back differ!)\n");

  // 3. Row by row, against one fread and a swap per row.
  const uint32_t rows = 100000, cols = 4;
  std::vector<float> rowValues((size_t)rows * cols);
  for (size_t i = 0; i < rowValues.size(); i++)
    rowValues[i] = (float)i;
  SdifFileT *rowsOut = SdifFOpen(path3.c_str(), eModeWrite);
  SdifFWriteGeneralHeader(rowsOut);
  SdifFWriteFrameAndOneMatrix(rowsOut, Sig("XFRM"), 0, 0.0, Sig("XMAT"), eDataFloat4, rows, cols,
                              rowValues.data());
  SdifFClose(rowsOut);

  long allocsAfterFirst = -1;
  double sum = 0;
  t = Best(10, {[&] {
                  SdifFileT *f = OpenAtMatrix(path3);
                  SdifFReadOneRow(f);
                  gAllocations = 0;
                  gCounting = true;
                  for (uint32_t r = 1; r < rows; r++) {
                    SdifFReadOneRow(f);
                    sum += ((float *)SdifFCurrOneRowData(f))[cols - 1];
                  }
                  gCounting = false;
                  allocsAfterFirst = gAllocations;
                  SdifFClose(f);
                },
                [&] {
                  FILE *fr = fopen(path3.c_str(), "rb");
                  fseeko(fr, dataPos, SEEK_SET);
                  float row[cols];
                  for (uint32_t r = 0; r < rows; r++) {
                    if (fread(row, 4, cols, fr) == cols)
                      Swap4InPlace(row, cols);
                    sum += row[cols - 1];
                  }
                  fclose(fr);
                }});
  const double krows = rows / 1e3;
  Line("read 100000 rows of 4 Float4 (krows/s)", krows / t[0], krows / t[1], "kr/s");
  printf("  allocations after the first row: %ld (checksum %g)\n", allocsAfterFirst, sum);

  remove(path2.c_str());
  remove(path3.c_str());
  remove(path.c_str());
  SdifGenKill();
  return 0;
}
