// The module's commands through the in-process stand-in of the host
// interface: sequences of commands with random names, argument counts,
// classes and shapes, handles given out by "open" (and made-up ones), frame
// structure arrays and header structures.  A command may fail only through
// the host's error exit; every file is closed by "clear" after each input.
//
// File names are never taken from the input: every text given where a file
// name is expected is one of a few names in a scratch directory.
#include <fuzzer/FuzzedDataProvider.h>

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include <unistd.h>

#include "fuzz_support.h"
#include "mex.h"
#include "mexstandin.h"

namespace {

const char* const kCommands[] = {"open", "write", "close", "clear", "issdif", "version",
                                 "help", "Open", "writ",  "writee", "",      "close\n"};

const char* const kFieldNames[] = {"fsig", "stream", "time",    "data",    "NVT",     "TYP",
                                   "IDS",  "MTD",    "FTD",     "msig",    "cname",   "mname",
                                   "MD_1TRC", "MD_1FQ0", "MD_1ABC", "XX_1TRC", "MD_1TR", "MD_1TRCX"};

const char* const kSignatures[] = {"1TRC", "1FQ0", "1ABC", "1FRM", "1NVT", "1TYP", "1DEF", "1FQ"};

const char* const kWords[] = {"creator", "date",  "a",   "b",    "",   "Frequency", "two words",
                              "tab\there", "line\nbreak", "{", "a,b", "semi;", "x"};

// The scratch directory the files are written in: made at first use, removed
// at exit with the files the commands can create in it (plain names only:
// the device names in FileNames() must never be touched).
fuzz::ScratchDir const& Scratch() {
  static fuzz::ScratchDir const dir("frontend", {"f0.sdif", "f1.sdif", "f2.sdif"});
  return dir;
}

// Files in the scratch directory, devices, and names that cannot be created
// or are too long for the module.
std::vector<std::string> const& FileNames() {
  fuzz::ScratchDir const& dir = Scratch();
  static std::vector<std::string> const names = {
      dir.File("f0.sdif"),  dir.File("f1.sdif"), dir.File("f2.sdif::#1:1TRC"),
      dir.File("missing/dir.sdif"), "/dev/full", "/dev/null", "",
      dir.File(std::string(300, 'n')), std::string(1023, 'l'), std::string(1024, 'k')};
  return names;
}

class Builder {
public:
  explicit Builder(FuzzedDataProvider& in, std::vector<uint64_t> const& handles)
      : mIn(in), mHandles(handles) {}

  mxArray* Any(int depth) {
    if (mIn.remaining_bytes() == 0 || ++mArrays > 400) return mxCreateDoubleMatrix(0, 0, mxREAL);
    switch (mIn.ConsumeIntegralInRange<int>(0, depth > 3 ? 2 : 8)) {
      case 0: return Numeric();
      case 1: return Text(Word());
      case 2: return Handle();
      case 3: return Cell(depth);
      case 4: return Struct(depth);
      case 5: return Frames(depth);
      case 6: return Header(depth);
      case 7: return Signature();
      default: return Text(mIn.ConsumeRandomLengthString(40));
    }
  }

  // A file name argument: a text from the scratch names, in some shape, or
  // any array that is not text.
  mxArray* FileName(int depth) {
    if (mIn.ConsumeBool()) {
      mxArray* a = Any(depth);
      if (!mxIsChar(a)) return a;
      mxDestroyArray(a);
    }
    std::vector<std::string> const& names = FileNames();
    return Text(names[mIn.ConsumeIntegralInRange<size_t>(0, names.size() - 1)]);
  }

  mxArray* CommandName() {
    if (mIn.ConsumeIntegralInRange<int>(0, 15) == 0) return Any(3);
    return Text(kCommands[mIn.ConsumeIntegralInRange<size_t>(0, std::size(kCommands) - 1)]);
  }

private:
  std::string Word() {
    return kWords[mIn.ConsumeIntegralInRange<size_t>(0, std::size(kWords) - 1)];
  }
  std::string FieldName() {
    if (mIn.ConsumeIntegralInRange<int>(0, 9) == 0) return "MD_" + mIn.ConsumeRandomLengthString(6);
    return kFieldNames[mIn.ConsumeIntegralInRange<size_t>(0, std::size(kFieldNames) - 1)];
  }

  // A text as a row, a column or two rows (column order keeps the text).
  mxArray* Text(std::string const& text) {
    size_t const n = text.size();
    mwSize dims[2] = {1, n};
    int const shape = mIn.ConsumeIntegralInRange<int>(0, 3);
    if (shape == 1) {
      dims[0] = n;
      dims[1] = 1;
    } else if (shape == 2 && n % 2 == 0) {
      dims[0] = 2;
      dims[1] = n / 2;
    }
    mxArray* a = mxCreateCharArray(2, dims);
    if (n) std::memcpy(mxGetData(a), text.data(), n);
    return a;
  }

  mxClassID NumericClass() {
    static mxClassID const kClasses[] = {
        mxDOUBLE_CLASS, mxSINGLE_CLASS, mxINT8_CLASS,  mxUINT8_CLASS,  mxINT16_CLASS,
        mxUINT16_CLASS, mxINT32_CLASS,  mxUINT32_CLASS, mxINT64_CLASS, mxUINT64_CLASS};
    return kClasses[mIn.ConsumeIntegralInRange<size_t>(0, std::size(kClasses) - 1)];
  }

  // Element v of a numeric array of any class (wrapped to the integer
  // classes as a conversion through 64 bits would).
  static void SetElement(mxArray* a, size_t i, double v) {
    int64_t const w = v > -9.2e18 && v < 9.2e18 ? static_cast<int64_t>(v) : 0;
    void* d = mxGetData(a);
    switch (mxGetClassID(a)) {
      case mxDOUBLE_CLASS: static_cast<double*>(d)[i] = v; break;
      case mxSINGLE_CLASS:
        static_cast<float*>(d)[i] = std::fabs(v) <= FLT_MAX || std::isnan(v)
                                        ? static_cast<float>(v)
                                        : (v > 0 ? HUGE_VALF : -HUGE_VALF);
        break;
      case mxINT8_CLASS: static_cast<int8_t*>(d)[i] = static_cast<int8_t>(w); break;
      case mxUINT8_CLASS: static_cast<uint8_t*>(d)[i] = static_cast<uint8_t>(w); break;
      case mxINT16_CLASS: static_cast<int16_t*>(d)[i] = static_cast<int16_t>(w); break;
      case mxUINT16_CLASS: static_cast<uint16_t*>(d)[i] = static_cast<uint16_t>(w); break;
      case mxINT32_CLASS: static_cast<int32_t*>(d)[i] = static_cast<int32_t>(w); break;
      case mxUINT32_CLASS: static_cast<uint32_t*>(d)[i] = static_cast<uint32_t>(w); break;
      case mxINT64_CLASS: static_cast<int64_t*>(d)[i] = w; break;
      case mxUINT64_CLASS: static_cast<uint64_t*>(d)[i] = static_cast<uint64_t>(w); break;
      default: break;
    }
  }

  double Value() {
    switch (mIn.ConsumeIntegralInRange<int>(0, 3)) {
      case 0: return mIn.ConsumeIntegralInRange<int>(-3, 300);
      case 1: return mIn.ConsumeFloatingPointInRange<double>(-1e6, 1e6);
      case 2: return mIn.ConsumeIntegral<int32_t>();
      default: return mIn.ConsumeFloatingPoint<double>();
    }
  }

  mxArray* Numeric() {
    int const kind = mIn.ConsumeIntegralInRange<int>(0, 9);
    mwSize const m = mIn.ConsumeIntegralInRange<mwSize>(0, kind == 0 ? 40 : 5);
    mwSize const n = mIn.ConsumeIntegralInRange<mwSize>(0, 5);
    mxArray* a;
    if (kind == 1) {
      a = mxCreateLogicalMatrix(m, n);
    } else if (kind == 2) {
      a = mxCreateDoubleMatrix(m, n, mxCOMPLEX);
    } else if (kind == 3) {
      mwSize dims[3] = {m, n, mIn.ConsumeIntegralInRange<mwSize>(0, 3)};
      a = mxCreateNumericArray(3, dims, NumericClass(), mxREAL);
    } else {
      a = mxCreateNumericMatrix(m, n, NumericClass(), mxREAL);
    }
    if (mxIsNumeric(a)) {
      size_t const count = mxGetNumberOfElements(a);
      for (size_t i = 0; i < count && mIn.remaining_bytes() > 0; ++i) SetElement(a, i, Value());
    }
    if (kind == 4) mexstandin::setSparse(a, true);
    return a;
  }

  // One number, mostly a double.
  mxArray* Scalar() {
    mxClassID const id = mIn.ConsumeBool() ? mxDOUBLE_CLASS : NumericClass();
    mxArray* a = mxCreateNumericMatrix(1, 1, id, mxREAL);
    SetElement(a, 0, Value());
    return a;
  }

  // Four character codes (or three, or a row of several signatures).
  mxArray* Signature() {
    std::string const sig = kSignatures[mIn.ConsumeIntegralInRange<size_t>(0, std::size(kSignatures) - 1)];
    mwSize const rows = mIn.ConsumeIntegralInRange<mwSize>(1, 3);
    bool const column = mIn.ConsumeBool();
    mxArray* a = rows > 1 || !column ? mxCreateNumericMatrix(rows, 4, NumericClass(), mxREAL)
                                     : mxCreateNumericMatrix(4, 1, NumericClass(), mxREAL);
    for (mwSize r = 0; r < rows; ++r)
      for (size_t c = 0; c < 4; ++c)
        SetElement(a, c * rows + r, c < sig.size() ? static_cast<unsigned char>(sig[c]) : 0);
    return a;
  }

  mxArray* Handle() {
    static mxClassID const kClasses[] = {mxUINT64_CLASS, mxINT64_CLASS, mxUINT32_CLASS,
                                         mxINT32_CLASS,  mxDOUBLE_CLASS};
    mxClassID const id = kClasses[mIn.ConsumeIntegralInRange<size_t>(0, std::size(kClasses) - 1)];
    uint64_t value = mIn.ConsumeIntegral<uint64_t>();
    if (!mHandles.empty() && mIn.ConsumeIntegralInRange<int>(0, 3) != 0)
      value = mHandles[mIn.ConsumeIntegralInRange<size_t>(0, mHandles.size() - 1)];
    mwSize const n = mIn.ConsumeIntegralInRange<int>(0, 7) == 0 ? 2 : 1;
    mxArray* a = mxCreateNumericMatrix(1, n, id, mxREAL);
    for (mwSize i = 0; i < n; ++i) {
      void* d = mxGetData(a);
      switch (id) {
        case mxUINT64_CLASS: static_cast<uint64_t*>(d)[i] = value; break;
        case mxINT64_CLASS: static_cast<int64_t*>(d)[i] = static_cast<int64_t>(value); break;
        case mxUINT32_CLASS: static_cast<uint32_t*>(d)[i] = static_cast<uint32_t>(value); break;
        case mxINT32_CLASS: static_cast<int32_t*>(d)[i] = static_cast<int32_t>(value); break;
        default: static_cast<double*>(d)[i] = static_cast<double>(value); break;
      }
    }
    return a;
  }

  mxArray* Cell(int depth) {
    mwSize const m = mIn.ConsumeIntegralInRange<mwSize>(0, 4);
    mwSize const n = mIn.ConsumeIntegralInRange<mwSize>(0, 3);
    mxArray* a = mxCreateCellMatrix(m, n);
    for (mwIndex i = 0; i < m * n && mIn.remaining_bytes() > 0; ++i)
      if (mIn.ConsumeIntegralInRange<int>(0, 4) != 0)
        mxSetCell(a, i, mIn.ConsumeBool() ? Text(Word()) : Any(depth + 1));
    return a;
  }

  mxArray* Struct(int depth) {
    mwSize const m = mIn.ConsumeIntegralInRange<mwSize>(0, 3);
    mxArray* a = mxCreateStructMatrix(1, m, 0, nullptr);
    int const fields = mIn.ConsumeIntegralInRange<int>(0, 4);
    for (int f = 0; f < fields; ++f) {
      std::string const name = FieldName();
      if (mxGetFieldNumber(a, name.c_str()) >= 0 || mxAddField(a, name.c_str()) < 0) continue;
      for (mwIndex i = 0; i < m; ++i)
        if (mIn.ConsumeIntegralInRange<int>(0, 5) != 0) mxSetField(a, i, name.c_str(), Any(depth + 1));
    }
    return a;
  }

  // A frame structure array that is well formed unless the input says
  // otherwise, field by field.
  mxArray* Frames(int depth) {
    mwSize const count = mIn.ConsumeIntegralInRange<mwSize>(0, 3);
    char const* names[] = {"fsig", "stream", "time", "data"};
    mxArray* a = mxCreateStructMatrix(1, count, 4, names);
    for (mwIndex i = 0; i < count; ++i) {
      bool const wild = mIn.ConsumeIntegralInRange<int>(0, 3) == 0;
      mxSetField(a, i, "fsig", wild ? Any(depth + 1) : Signature());
      mxSetField(a, i, "stream", wild && mIn.ConsumeBool() ? Any(depth + 1) : Scalar());
      mxSetField(a, i, "time", Scalar());
      if (mIn.ConsumeIntegralInRange<int>(0, 9) == 0) continue;  // no data
      mxArray* data = mxCreateStructMatrix(1, 1, 0, nullptr);
      int const matrices = mIn.ConsumeIntegralInRange<int>(0, 3);
      for (int k = 0; k < matrices; ++k) {
        std::string const name = FieldName();
        if (mxGetFieldNumber(data, name.c_str()) >= 0 || mxAddField(data, name.c_str()) < 0) continue;
        mxSetField(data, 0, name.c_str(), mIn.ConsumeBool() ? Numeric() : Any(depth + 1));
      }
      mxSetField(a, i, "data", data);
    }
    return a;
  }

  // A header structure with name-value tables and type descriptions.
  mxArray* Header(int depth) {
    char const* names[] = {"NVT", "TYP", "IDS"};
    mxArray* a = mxCreateStructMatrix(1, 1, 3, names);
    mwSize const rows = mIn.ConsumeIntegralInRange<mwSize>(0, 4);
    mxArray* nvt = mxCreateCellMatrix(rows, 2);
    for (mwIndex i = 0; i < 2 * rows; ++i)
      if (mIn.ConsumeIntegralInRange<int>(0, 5) != 0) mxSetCell(nvt, i, Text(Word()));
    mxSetField(a, 0, "NVT", mIn.ConsumeIntegralInRange<int>(0, 5) == 0 ? Any(depth + 1) : nvt);
    if (mxGetField(a, 0, "NVT") != nvt) mxDestroyArray(nvt);

    char const* typNames[] = {"MTD", "FTD"};
    mxArray* typ = mxCreateStructMatrix(1, 1, 2, typNames);
    char const* mtdNames[] = {"msig", "cname"};
    mwSize const nm = mIn.ConsumeIntegralInRange<mwSize>(0, 2);
    mxArray* mtd = mxCreateStructMatrix(1, nm, 2, mtdNames);
    for (mwIndex k = 0; k < nm; ++k) {
      mxSetField(mtd, k, "msig", Signature());
      mxSetField(mtd, k, "cname", mIn.ConsumeBool() ? Cell(depth + 1) : Text(Word()));
    }
    mxSetField(typ, 0, "MTD", mtd);
    char const* ftdNames[] = {"fsig", "msig", "mname"};
    mwSize const nf = mIn.ConsumeIntegralInRange<mwSize>(0, 2);
    mxArray* ftd = mxCreateStructMatrix(1, nf, 3, ftdNames);
    for (mwIndex k = 0; k < nf; ++k) {
      mxSetField(ftd, k, "fsig", Signature());
      mxSetField(ftd, k, "msig", Signature());
      mxSetField(ftd, k, "mname", Cell(depth + 1));
    }
    mxSetField(typ, 0, "FTD", ftd);
    mxSetField(a, 0, "TYP", mIn.ConsumeIntegralInRange<int>(0, 5) == 0 ? Any(depth + 1) : typ);
    if (mxGetField(a, 0, "TYP") != typ) mxDestroyArray(typ);
    if (mIn.ConsumeBool()) mxSetField(a, 0, "IDS", Any(depth + 1));
    return a;
  }

  FuzzedDataProvider& mIn;
  std::vector<uint64_t> const& mHandles;
  int mArrays = 0;
};

// One call of the entry point; false when the command ended in an error.
bool Call(int nlhs, mxArray* plhs[], std::vector<mxArray*> const& args) {
  std::vector<mxArray const*> prhs(args.begin(), args.end());
  try {
    mexFunction(nlhs, plhs, static_cast<int>(prhs.size()), prhs.data());
    return true;
  } catch (MexStandinError const&) {
    return false;
  }
}

void Clear() {
  mxArray* clear = mxCreateString("clear");
  mxArray* plhs[2] = {nullptr, nullptr};
  Call(0, plhs, {clear});
  mxDestroyArray(clear);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider in(data, size);
  std::vector<uint64_t> handles;
  Builder build(in, handles);
  int const commands = in.ConsumeIntegralInRange<int>(1, 8);
  for (int c = 0; c < commands && in.remaining_bytes() > 0; ++c) {
    std::vector<mxArray*> args;
    size_t const nrhs = in.ConsumeIntegralInRange<size_t>(0, 4);
    int const nlhs = in.ConsumeIntegralInRange<int>(0, 2);
    if (nrhs > 0) args.push_back(build.CommandName());
    char command[128] = "";
    if (nrhs > 0 && mxIsChar(args[0])) mxGetString(args[0], command, sizeof command);
    // The first argument after the command is where "open" and "issdif"
    // take a file name: never a text from the input there.
    for (size_t k = 1; k < nrhs; ++k) args.push_back(k == 1 ? build.FileName(0) : build.Any(0));

    mxArray* plhs[2] = {nullptr, nullptr};
    bool const ok = Call(nlhs, plhs, args);
    if (ok && std::strcmp(command, "open") == 0 && plhs[0] && mxIsUint64(plhs[0]) &&
        mxGetNumberOfElements(plhs[0]) == 1)
      handles.push_back(*static_cast<uint64_t*>(mxGetData(plhs[0])));
    for (mxArray* out : plhs)
      if (out) mxDestroyArray(out);
    for (mxArray* arg : args) mxDestroyArray(arg);
  }
  Clear();
  mexstandin::resetOutput();
  return 0;
}
