// Benchmark floor for reading many small frames: creates, from C data, a
// 1-by-n structure array of the shape the reader returns for frames of one
// 1 x 4 double matrix (fsig, stream, time, data.MD_1FQ0): nothing but the
// host's own array creation.
//
//   frames = floor_struct_array(n)
#include <cstddef>

#include "mex.h"

extern "C" void mexFunction(int nlhs, mxArray* plhs[], int nrhs, mxArray const* prhs[]) {
  (void)nlhs;
  if (nrhs != 1) mexErrMsgTxt("floor_struct_array(n)");
  size_t const n = static_cast<size_t>(mxGetScalar(prhs[0]));
  char const* fields[] = {"fsig", "stream", "time", "data"};
  char const* dataFields[] = {"MD_1FQ0"};
  double const fsig[4] = {49, 70, 81, 48};
  mxArray* frames = mxCreateStructMatrix(1, n, 4, fields);
  for (size_t i = 0; i < n; ++i) {
    mxArray* codes = mxCreateDoubleMatrix(1, 4, mxREAL);
    for (int k = 0; k < 4; ++k) mxGetPr(codes)[k] = fsig[k];
    mxSetFieldByNumber(frames, i, 0, codes);
    mxSetFieldByNumber(frames, i, 1, mxCreateDoubleScalar(0));
    mxSetFieldByNumber(frames, i, 2, mxCreateDoubleScalar(static_cast<double>(i) / 1000));
    mxArray* data = mxCreateStructMatrix(1, 1, 1, dataFields);
    mxArray* values = mxCreateDoubleMatrix(1, 4, mxREAL);
    for (int k = 0; k < 4; ++k) mxGetPr(values)[k] = static_cast<double>(i + k);
    mxSetFieldByNumber(data, 0, 0, values);
    mxSetFieldByNumber(frames, i, 3, data);
  }
  plhs[0] = frames;
}
