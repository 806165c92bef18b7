// The reader module's commands over a file made of the input, through the
// test stand-in of the host interface.  The input is the file's bytes
// followed by a script: its last byte counts the commands, the bytes before
// it are the commands from the end (open with or without a selection, read
// some or all, index, seek, rewind, header, columns, close, load, clear,
// calls with handles that are not open).  A command may fail only through
// the host's error exit; each input ends with "clear", and every array the
// module gives out is destroyed, so that a leak shows.
#include <fuzzer/FuzzedDataProvider.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include <unistd.h>

#include "fuzz_support.h"
#include "mex.h"
#include "mexstandin.h"
#include "reader.h"

namespace {

// The scratch directory of the input file: made at first use, removed at exit.
fuzz::ScratchDir const& Scratch() {
  static fuzz::ScratchDir const dir("reader", {"input.sdif"});
  return dir;
}

std::string FilePath() { return Scratch().File("input.sdif"); }

const char* const kSelections[] = {"",        "::#1",       "::1TRC",        "::/1TRC",      "::@0.5-2",
                                   "::_2-3",  "::.1-2",     "::#0:1FQ0/1FQ0", "::#99999999",  "::@x",
                                   "::1TRC,1FQ0@0+1"};
const double kTimes[] = {-INFINITY, -1, 0, 0.25, 0.5, 1, 2.5, 1e9, INFINITY};
const char* const kSignatures[] = {"1TRC", "1FQ0", "1ABC", "XFEA", "1NVT", "9ZZZ"};

// One call; false when the command failed through the error exit.
bool Call(int nlhs, std::vector<mxArray*> const& args, mxArray* plhs[2]) {
  try {
    readhandler::mexFunctionBody(nlhs, plhs, static_cast<int>(args.size()),
                                 const_cast<mxArray const**>(args.data()));
    return true;
  } catch (MexStandinError const&) {
    return false;
  }
}

mxArray* Handle(std::vector<uint64_t> const& handles, uint8_t pick) {
  mxArray* a = mxCreateNumericMatrix(1, 1, mxUINT64_CLASS, mxREAL);
  uint64_t value = (uint64_t(1) << 32) + pick;  // a number no "open" gave out yet, mostly
  if (!handles.empty() && pick % 8 != 7) value = handles[pick % handles.size()];
  *static_cast<uint64_t*>(mxGetData(a)) = value;
  return a;
}

void Run(uint8_t command, std::vector<uint64_t>& handles) {
  uint8_t const op = command % 11;
  uint8_t const arg = command / 11;
  std::vector<mxArray*> args;
  int nlhs = 1;
  switch (op) {
    case 0:
    case 8: {
      std::string name = FilePath() + kSelections[arg % std::size(kSelections)];
      args = {mxCreateString(op == 0 ? "open" : "load"), mxCreateString(name.c_str())};
      nlhs = op == 8 && arg % 2 ? 2 : 1;
      break;
    }
    case 1: {
      args = {mxCreateString("read"), Handle(handles, arg)};
      if (arg % 3 != 0) {
        mxArray* n = mxCreateDoubleMatrix(1, 1, mxREAL);
        *mxGetPr(n) = arg % 3 == 1 ? 1 : 3;
        args.push_back(n);
      }
      break;
    }
    case 2: args = {mxCreateString("index"), Handle(handles, arg)}; break;
    case 3: {
      mxArray* t = mxCreateDoubleMatrix(1, 1, mxREAL);
      *mxGetPr(t) = kTimes[arg % std::size(kTimes)];
      args = {mxCreateString("seek"), Handle(handles, arg / 4), t};
      break;
    }
    case 4:
      args = {mxCreateString("rewind"), Handle(handles, arg)};
      nlhs = 0;
      break;
    case 5: args = {mxCreateString("header"), Handle(handles, arg)}; break;
    case 6:
      args = {mxCreateString("columns"), Handle(handles, arg / 6),
              mxCreateString(kSignatures[arg % std::size(kSignatures)])};
      break;
    case 7: args = {mxCreateString("close"), Handle(handles, arg)}; break;
    case 9:
      args = {mxCreateString("clear")};
      nlhs = 0;
      handles.clear();
      break;
    default: args = {mxCreateString(arg % 2 ? "version" : "help")}; nlhs = 0; break;
  }
  mxArray* plhs[2] = {nullptr, nullptr};
  bool const ok = Call(nlhs, args, plhs);
  if (ok && op == 0 && plhs[0] && mxIsUint64(plhs[0]))
    handles.push_back(*static_cast<uint64_t*>(mxGetData(plhs[0])));
  for (mxArray* out : plhs)
    if (out) mxDestroyArray(out);
  for (mxArray* a : args) mxDestroyArray(a);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider in(data, size);
  std::vector<uint8_t> script;
  std::size_t const count = in.ConsumeIntegralInRange<std::size_t>(1, 24);
  for (std::size_t i = 0; i < count && in.remaining_bytes() > 0; ++i) script.push_back(in.ConsumeIntegral<uint8_t>());
  std::vector<uint8_t> const file = in.ConsumeRemainingBytes<uint8_t>();
  FILE* f = std::fopen(FilePath().c_str(), "wb");
  if (f == nullptr) std::abort();
  if (!file.empty()) std::fwrite(file.data(), 1, file.size(), f);
  std::fclose(f);

  std::vector<uint64_t> handles;
  // Most scripts open the file first.
  if (script.empty() || script[0] % 4 != 3) Run(0, handles);
  for (uint8_t command : script) Run(command, handles);
  Run(9, handles);
  mexstandin::resetOutput();
  return 0;
}
