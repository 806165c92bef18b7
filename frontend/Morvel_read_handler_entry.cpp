// The exported entry points of the Morvel_read_handler module.  Kept apart
// from the commands, so that the unit tests can link the reader next to the
// writer, whose mexFunction the test host calls.
#include "reader.h"

extern "C" char const* mexVersion(void) { return mexVersion_String; }

extern "C" void mexFunction(int nlhs, mxArray* plhs[], int nrhs, mxArray const* prhs[]) {
  readhandler::mexFunctionBody(nlhs, plhs, nrhs, prhs);
}
