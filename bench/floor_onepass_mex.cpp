// Floor of the module's big-frame benchmark (bench/bench_mex.m): a trivial
// MEX file that writes one frame of one double matrix, the bytes the module
// writes for it, with the values transposed and swapped in one pass into a
// buffer and everything written with one fwrite.
//
//   floor_onepass_mex(filename, A)   % frame and matrix signature "1TRC"
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "mex.h"

namespace {

void put32(unsigned char* p, uint32_t v) {
  v = __builtin_bswap32(v);
  std::memcpy(p, &v, 4);
}

}  // namespace

void mexFunction(int /*nlhs*/, mxArray* /*plhs*/[], int nrhs, mxArray const* prhs[]) {
  if (nrhs != 2 || !mxIsChar(prhs[0]) || !mxIsDouble(prhs[1]) || mxIsComplex(prhs[1]))
    mexErrMsgTxt("usage: floor_onepass_mex(filename, double matrix)");
  char name[4096];
  if (mxGetString(prhs[0], name, sizeof name) != 0) mexErrMsgTxt("file name too long");
  size_t const rows = mxGetM(prhs[1]), cols = mxGetN(prhs[1]);
  uint64_t const* src = static_cast<uint64_t const*>(mxGetData(prhs[1]));
  size_t const head = 16 + 24 + 16, n = rows * cols;
  unsigned char* buf = static_cast<unsigned char*>(std::malloc(head + 8 * n));
  if (!buf) mexErrMsgTxt("out of memory");
  std::memcpy(buf, "SDIF", 4);
  put32(buf + 4, 8);
  put32(buf + 8, 3);
  put32(buf + 12, 1);
  std::memcpy(buf + 16, "1TRC", 4);
  put32(buf + 20, static_cast<uint32_t>(16 + 16 + 8 * n));
  std::memset(buf + 24, 0, 8);  // time 0
  put32(buf + 32, 0);           // stream 0
  put32(buf + 36, 1);           // one matrix
  std::memcpy(buf + 40, "1TRC", 4);
  put32(buf + 44, 0x0008);
  put32(buf + 48, static_cast<uint32_t>(rows));
  put32(buf + 52, static_cast<uint32_t>(cols));
  uint64_t* dst = reinterpret_cast<uint64_t*>(buf + head);
  for (size_t r = 0; r < rows; ++r)
    for (size_t c = 0; c < cols; ++c) dst[r * cols + c] = __builtin_bswap64(src[c * rows + r]);
  FILE* f = std::fopen(name, "wb");
  if (!f) {
    std::free(buf);
    mexErrMsgTxt("cannot open the file");
  }
  std::fwrite(buf, 1, head + 8 * n, f);
  std::fclose(f);
  std::free(buf);
}
