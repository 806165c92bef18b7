// Benchmark floor for reading one big matrix: one fread of the matrix's
// bytes, then a single pass that swaps them from big-endian and transposes
// them from the file's row order into a new column-major double array.  The
// read buffer is kept from one call to the next, as the module keeps its
// frame's store, so that neither side pays for fresh memory each time.
//
//   A = floor_fread_transpose(name, offset, rows, cols)
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "mex.h"

extern "C" void mexFunction(int nlhs, mxArray* plhs[], int nrhs, mxArray const* prhs[]) {
  (void)nlhs;
  if (nrhs != 4 || !mxIsChar(prhs[0])) mexErrMsgTxt("floor_fread_transpose(name, offset, rows, cols)");
  char name[4096];
  mxGetString(prhs[0], name, sizeof name);
  long const offset = static_cast<long>(mxGetScalar(prhs[1]));
  size_t const rows = static_cast<size_t>(mxGetScalar(prhs[2]));
  size_t const cols = static_cast<size_t>(mxGetScalar(prhs[3]));
  FILE* f = std::fopen(name, "rb");
  if (f == nullptr) mexErrMsgTxt("cannot open the file");
  static std::vector<uint64_t> bytes;
  if (bytes.size() < rows * cols) bytes.resize(rows * cols);
  std::fseek(f, offset, SEEK_SET);
  size_t const got = std::fread(bytes.data(), 8, rows * cols, f);
  std::fclose(f);
  if (got != rows * cols) mexErrMsgTxt("short read");
  mxArray* a = mxCreateUninitNumericMatrix(rows, cols, mxDOUBLE_CLASS, mxREAL);
  double* out = mxGetPr(a);
  // Column by column, so that the new array is written in order.
  for (size_t c = 0; c < cols; ++c)
    for (size_t r = 0; r < rows; ++r) {
      uint64_t const v = __builtin_bswap64(bytes[r * cols + c]);
      std::memcpy(out + c * rows + r, &v, 8);
    }
  plhs[0] = a;
}
