// Floor of the module's small-frame benchmark (bench/bench_mex.m): a trivial
// MEX file that reads every value of a frame structure array with the checks
// a writer must make (fields present; the signature as 4 character codes or
// a 4-character text; stream and time real scalars, the stream a 32-bit
// unsigned integer, the time finite; a data structure whose fields are
// named MD_ plus four characters and hold real, full, 2-D numeric matrices
// or one-row texts, with their class and shape) and writes nothing.
//
//   sum = floor_check_mex(frames)
#include <cmath>
#include <cstring>

#include "mex.h"

namespace {

bool realNumeric(mxArray const* a) {
  return a && mxIsNumeric(a) && !mxIsComplex(a) && !mxIsSparse(a);
}

double sumOf(mxArray const* a) {
  size_t const n = mxGetNumberOfElements(a);
  double s = 0;
  if (mxIsDouble(a)) {
    double const* p = mxGetPr(a);
    for (size_t i = 0; i < n; ++i) s += p[i];
  } else {
    unsigned char const* p = static_cast<unsigned char const*>(mxGetData(a));
    size_t const bytes = n * mxGetElementSize(a);
    for (size_t i = 0; i < bytes; ++i) s += p[i];
  }
  return s;
}

}  // namespace

void mexFunction(int /*nlhs*/, mxArray* plhs[], int nrhs, mxArray const* prhs[]) {
  if (nrhs != 1 || !mxIsStruct(prhs[0])) mexErrMsgTxt("usage: sum = floor_check_mex(frames)");
  mxArray const* frames = prhs[0];
  int const fsig = mxGetFieldNumber(frames, "fsig"), stream = mxGetFieldNumber(frames, "stream"),
            time = mxGetFieldNumber(frames, "time"), data = mxGetFieldNumber(frames, "data");
  if (fsig < 0 || stream < 0 || time < 0 || data < 0) mexErrMsgTxt("a frame field is missing");
  size_t const n = mxGetNumberOfElements(frames);
  double total = 0;
  for (size_t i = 0; i < n; ++i) {
    mxArray const* s = mxGetFieldByNumber(frames, i, fsig);
    if (!s || mxGetNumberOfElements(s) != 4) mexErrMsgTxt("bad fsig");
    if (mxIsChar(s)) {
      char text[5];
      if (mxGetString(s, text, sizeof text) != 0) mexErrMsgTxt("bad fsig");
      total += text[0];
    } else {
      if (!realNumeric(s) || mxGetClassID(s) == mxUNKNOWN_CLASS) mexErrMsgTxt("bad fsig");
      total += sumOf(s);
    }
    mxArray const* id = mxGetFieldByNumber(frames, i, stream);
    if (!realNumeric(id) || mxGetNumberOfElements(id) != 1) mexErrMsgTxt("bad stream");
    double const streamID = mxGetScalar(id);
    if (!(streamID >= 0 && streamID <= 4294967295.0) || streamID != std::floor(streamID))
      mexErrMsgTxt("bad stream");
    total += streamID;
    mxArray const* t = mxGetFieldByNumber(frames, i, time);
    if (!realNumeric(t) || mxGetNumberOfElements(t) != 1) mexErrMsgTxt("bad time");
    double const frameTime = mxGetScalar(t);
    if (!std::isfinite(frameTime)) mexErrMsgTxt("bad time");
    total += frameTime;
    mxArray const* d = mxGetFieldByNumber(frames, i, data);
    if (!d || !mxIsStruct(d) || mxGetNumberOfElements(d) != 1) mexErrMsgTxt("bad data");
    int const fields = mxGetNumberOfFields(d);
    for (int j = 0; j < fields; ++j) {
      char const* name = mxGetFieldNameByNumber(d, j);
      if (!name || std::strlen(name) != 7 || std::strncmp(name, "MD_", 3) != 0)
        mexErrMsgTxt("bad matrix field name");
      mxArray const* v = mxGetFieldByNumber(d, 0, j);
      if (!v || mxIsComplex(v) || mxIsSparse(v) || !(mxIsNumeric(v) || mxIsChar(v)) ||
          mxGetNumberOfDimensions(v) > 2 || (mxIsChar(v) && mxGetM(v) > 1) ||
          mxGetClassID(v) == mxUNKNOWN_CLASS)
        mexErrMsgTxt("bad matrix");
      total += static_cast<double>(mxGetM(v) + mxGetN(v)) + sumOf(v);
    }
  }
  plhs[0] = mxCreateDoubleScalar(total);
}
