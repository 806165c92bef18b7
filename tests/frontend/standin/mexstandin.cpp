// In-process stand-in for the host's array and mex functions.
#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "mex.h"
#include "mexstandin.h"

// Keeps the host's arrays and mex functions in memory, so that tests can run mexFunction in their
// own process and look at what it did. Constructors go through create, which sizes the storage
// from class and dimensions and counts the array as live; duplication raises that count and
// mxDestroyArray lowers it, so a leak shows as a changed count. Cells and structures own their
// elements. Warnings, printed text, exit functions and host call settings sit in file-wide
// variables that outlast a test until the mexstandin functions reset them. Errors leave as
// MexStandinError exceptions.
struct mxArray_tag {
  mxClassID classID = mxDOUBLE_CLASS;
  // create pads this to at least two entries, which mxGetM relies on when it reads the first.
  std::vector<mwSize> dims;
  bool complex = false;
  bool sparse = false;
  std::vector<double> storage;            // numeric, logical and char bytes (8-byte aligned)
  std::vector<double> imag;               // imaginary parts of a complex array
  // A null entry is an unset element; the others are owned by this array.
  std::vector<mxArray*> cells;            // cell elements
  std::vector<std::string> fieldNames;    // structure fields
  std::vector<mxArray*> fields;           // element e, field f at e * nfields + f

  // The product of the dimensions: 3-by-4-by-2 gives 24, and a single 0 makes the array empty.
  std::size_t count() const {
    std::size_t n = 1;
    for (mwSize d : dims) n *= d;
    return n;
  }
};

namespace {

std::string gPrinted;
std::vector<std::string> gWarnings;
std::vector<std::string> gWarningIds;
std::string gLastErrorId;
std::vector<void (*)(void)> gAtExit;
// Arrays created or duplicated and not yet destroyed, with those inside cells and structures
// counted one by one.
long gLive = 0;

std::size_t elementSize(mxClassID id) {
  switch (id) {
    case mxDOUBLE_CLASS:
    case mxINT64_CLASS:
    case mxUINT64_CLASS:
      return 8;
    case mxSINGLE_CLASS:
    case mxINT32_CLASS:
    case mxUINT32_CLASS:
      return 4;
    case mxINT16_CLASS:
    case mxUINT16_CLASS:
      return 2;
    case mxINT8_CLASS:
    case mxUINT8_CLASS:
    case mxCHAR_CLASS:
    case mxLOGICAL_CLASS:
      return 1;
    default:
      // Cells and structures hold pointers instead of bytes, so they get no storage and mxGetData
      // returns null for them.
      return 0;
  }
}

long gHostCalls = 0;
bool gHostCallsFail = false;
std::function<void()> gHostCallHook;

mxArray* create(mxClassID id, std::vector<mwSize> dims, bool complex) {
  while (dims.size() < 2) dims.push_back(1);
  mxArray* a = new mxArray_tag;
  a->classID = id;
  a->dims = std::move(dims);
  a->complex = complex;
  // Bytes are rounded up to whole doubles: three uint16 elements need 6 bytes and get one double.
  // The fill with 0.0 makes new elements zero in the integer classes too.
  std::size_t const bytes = a->count() * elementSize(id);
  a->storage.assign((bytes + 7) / 8, 0.0);
  if (complex) a->imag.assign((bytes + 7) / 8, 0.0);
  // Structure fields are not sized here, because their number depends on the names that
  // mxCreateStructMatrix adds afterwards.
  if (id == mxCELL_CLASS) a->cells.assign(a->count(), nullptr);
  ++gLive;
  return a;
}

std::string formatted(char const* format, va_list args) {
  // vsnprintf cuts longer text at 16383 characters and still ends it with a NUL.
  char buffer[16384];
  std::vsnprintf(buffer, sizeof buffer, format, args);
  return buffer;
}

bool isClass(mxArray const* a, mxClassID id) { return a != nullptr && a->classID == id; }

}  // namespace

namespace mexstandin {

std::string const& printed() { return gPrinted; }
std::vector<std::string> const& warnings() { return gWarnings; }
std::vector<std::string> const& warningIds() { return gWarningIds; }
std::string const& lastErrorId() { return gLastErrorId; }
// Clears the captured text and identifiers; exit functions, the live count and the host call
// settings stay as they are.
void resetOutput() {
  gPrinted.clear();
  gWarnings.clear();
  gWarningIds.clear();
  gLastErrorId.clear();
}

int unload() {
  std::vector<void (*)(void)> functions;
  // The swap empties the list before the functions run, so one that registers again is kept for
  // the next unload and does not disturb this loop.
  functions.swap(gAtExit);
  for (auto f : functions) f();
  return static_cast<int>(functions.size());
}

int atExitCount() { return static_cast<int>(gAtExit.size()); }

long liveArrays() { return gLive; }

void setSparse(mxArray* a, bool sparse) { a->sparse = sparse; }

// The storage keeps its size, so a test can present a huge element count without allocating it.
// Destruction still works, as it walks the vectors and not the count.
void setDimsUnchecked(mxArray* a, std::vector<mwSize> dims) { a->dims = std::move(dims); }

long hostCalls() { return gHostCalls; }
void setHostCallsFail(bool fail) { gHostCallsFail = fail; }
// Resets the count, the failure flag and the hook together, so that one test's setup does not
// reach the next.
void resetHostCalls() {
  gHostCalls = 0;
  gHostCallsFail = false;
  gHostCallHook = nullptr;
}
void setHostCallHook(std::function<void()> hook) { gHostCallHook = std::move(hook); }

}  // namespace mexstandin

extern "C" {

void mexErrMsgTxt(char const* text) {
  // This form has no identifier; clearing keeps an earlier one from being taken for this error's.
  gLastErrorId.clear();
  throw MexStandinError(text);
}

mxArray* mexCallMATLABWithTrap(int nlhs, mxArray* plhs[], int nrhs, mxArray* prhs[], char const* name) {
  // The 64-bit integer classes are not in this table, so a request for them is refused.
  static struct {
    char const* name;
    mxClassID id;
  } const classes[] = {{"double", mxDOUBLE_CLASS}, {"single", mxSINGLE_CLASS}, {"int8", mxINT8_CLASS},
                       {"uint8", mxUINT8_CLASS},   {"int16", mxINT16_CLASS},   {"uint16", mxUINT16_CLASS},
                       {"int32", mxINT32_CLASS},   {"uint32", mxUINT32_CLASS}};
  // Counted before the hook and the failure flag are looked at, so refused calls count as well.
  ++gHostCalls;
  if (gHostCallHook) {
    // A host error raised by the hook is handed back as an error array, as a trapped call does;
    // other exceptions pass through.
    try {
      gHostCallHook();
    } catch (MexStandinError const& e) {
      return mxCreateString(e.what());
    }
  }
  char text[32] = "";
  // The order of these tests matters: text first receives the function name, which must be
  // compared before the class name overwrites it.
  if (!gHostCallsFail && name != nullptr && std::strcmp(name, "builtin") == 0 && nlhs == 1 && nrhs == 4 &&
      mxIsChar(prhs[0]) && mxGetString(prhs[0], text, sizeof text) == 0 && std::strcmp(text, "zeros") == 0 &&
      mxIsChar(prhs[3]) && mxGetString(prhs[3], text, sizeof text) == 0)
    for (auto const& c : classes)
      if (std::strcmp(text, c.name) == 0) {
        // The output slot is written on success alone; after a refusal it keeps what the caller
        // put there.
        plhs[0] = create(c.id,
                         {static_cast<mwSize>(mxGetScalar(prhs[1])), static_cast<mwSize>(mxGetScalar(prhs[2]))},
                         false);
        return nullptr;
      }
  // The caller owns this error array and has to destroy it, or it stays in the live count.
  return mxCreateString("stand-in: host call refused");
}

void mexWarnMsgTxt(char const* text) {
  gWarnings.push_back(text ? text : "");
  // An empty identifier keeps both lists the same length, so entry i of one belongs to entry i of
  // the other.
  gWarningIds.push_back("");
}

void mexErrMsgIdAndTxt(char const* id, char const* format, ...) {
  va_list args;
  va_start(args, format);
  // The text is formatted and va_end called before the throw, since nothing after the throw would
  // run.
  std::string const text = formatted(format, args);
  va_end(args);
  gLastErrorId = id ? id : "";
  throw MexStandinError(text.c_str());
}

void mexWarnMsgIdAndTxt(char const* id, char const* format, ...) {
  va_list args;
  va_start(args, format);
  gWarnings.push_back(formatted(format, args));
  va_end(args);
  gWarningIds.push_back(id ? id : "");
}

int mexPrintf(char const* format, ...) {
  char buffer[4096];
  va_list args;
  va_start(args, format);
  // n is the length of the full text, so for output above 4095 characters it is larger than what
  // gPrinted receives.
  int const n = std::vsnprintf(buffer, sizeof buffer, format, args);
  va_end(args);
  gPrinted += buffer;
  return n;
}

int mexAtExit(void (*function)(void)) {
  // Registering the same function twice makes unload run it twice.
  gAtExit.push_back(function);
  return 0;
}

bool mxIsChar(mxArray const* a) { return isClass(a, mxCHAR_CLASS); }
bool mxIsCell(mxArray const* a) { return isClass(a, mxCELL_CLASS); }
bool mxIsStruct(mxArray const* a) { return isClass(a, mxSTRUCT_CLASS); }
bool mxIsLogical(mxArray const* a) { return isClass(a, mxLOGICAL_CLASS); }
bool mxIsNumeric(mxArray const* a) {
  // Relies on the enum order: the classes from double to uint64 are contiguous, with logical and
  // char before them.
  return a != nullptr && a->classID >= mxDOUBLE_CLASS && a->classID <= mxUINT64_CLASS;
}
bool mxIsComplex(mxArray const* a) { return a != nullptr && a->complex; }
bool mxIsSparse(mxArray const* a) { return a != nullptr && a->sparse; }
bool mxIsDouble(mxArray const* a) { return isClass(a, mxDOUBLE_CLASS); }
bool mxIsSingle(mxArray const* a) { return isClass(a, mxSINGLE_CLASS); }
bool mxIsInt8(mxArray const* a) { return isClass(a, mxINT8_CLASS); }
bool mxIsUint8(mxArray const* a) { return isClass(a, mxUINT8_CLASS); }
bool mxIsInt16(mxArray const* a) { return isClass(a, mxINT16_CLASS); }
bool mxIsUint16(mxArray const* a) { return isClass(a, mxUINT16_CLASS); }
bool mxIsInt32(mxArray const* a) { return isClass(a, mxINT32_CLASS); }
bool mxIsUint32(mxArray const* a) { return isClass(a, mxUINT32_CLASS); }
bool mxIsInt64(mxArray const* a) { return isClass(a, mxINT64_CLASS); }
bool mxIsUint64(mxArray const* a) { return isClass(a, mxUINT64_CLASS); }
mxClassID mxGetClassID(mxArray const* a) { return a ? a->classID : mxUNKNOWN_CLASS; }

std::size_t mxGetM(mxArray const* a) { return a->dims[0]; }
// Folds the dimensions after the first into one column count, so 2-by-3-by-4 gives 12 and M times
// N remains the element count.
std::size_t mxGetN(mxArray const* a) {
  std::size_t n = 1;
  for (std::size_t i = 1; i < a->dims.size(); ++i) n *= a->dims[i];
  return n;
}
std::size_t mxGetNumberOfElements(mxArray const* a) { return a->count(); }
mwSize mxGetNumberOfDimensions(mxArray const* a) { return a->dims.size(); }
mwSize const* mxGetDimensions(mxArray const* a) { return a->dims.data(); }

void* mxGetData(mxArray const* a) {
  // Null for empty arrays, cells and structures. The const_cast is needed because the interface
  // hands out writable data from a const array.
  return a->storage.empty() ? nullptr : const_cast<double*>(a->storage.data());
}
// The class is not checked; for other classes the caller gets the raw bytes seen as doubles.
double* mxGetPr(mxArray const* a) { return static_cast<double*>(mxGetData(a)); }
mxChar* mxGetChars(mxArray const* a) { return mxIsChar(a) ? static_cast<mxChar*>(mxGetData(a)) : nullptr; }

double mxGetScalar(mxArray const* a) {
  // Count and storage are both tested, because a cell or structure can have elements and yet no
  // storage.
  if (a == nullptr || a->count() == 0 || a->storage.empty()) return 0.0;
  void const* p = a->storage.data();
  switch (a->classID) {
    case mxDOUBLE_CLASS: return *static_cast<double const*>(p);
    case mxSINGLE_CLASS: return *static_cast<float const*>(p);
    case mxINT8_CLASS: return *static_cast<int8_t const*>(p);
    case mxUINT8_CLASS: return *static_cast<uint8_t const*>(p);
    case mxINT16_CLASS: return *static_cast<int16_t const*>(p);
    case mxUINT16_CLASS: return *static_cast<uint16_t const*>(p);
    case mxINT32_CLASS: return *static_cast<int32_t const*>(p);
    case mxUINT32_CLASS: return *static_cast<uint32_t const*>(p);
    case mxINT64_CLASS: return static_cast<double>(*static_cast<int64_t const*>(p));
    case mxUINT64_CLASS: return static_cast<double>(*static_cast<uint64_t const*>(p));
    case mxCHAR_CLASS:
    // Read as unsigned, so character codes above 127 stay positive.
    case mxLOGICAL_CLASS: return *static_cast<unsigned char const*>(p);
    default: return 0.0;
  }
}

// Returns 0 only when the whole text and its NUL fit. For "abcde", a length of 6 copies everything
// and returns 0, while a length of 4 leaves "abc" and returns 1. With another class or a length of
// 0 the buffer is not touched.
int mxGetString(mxArray const* a, char* buffer, mwSize length) {
  if (!mxIsChar(a)) return 1;
  std::size_t const n = a->count();
  if (length == 0) return 1;
  std::size_t const copied = std::min<std::size_t>(n, length - 1);
  if (copied > 0) std::memcpy(buffer, a->storage.data(), copied);
  buffer[copied] = '\0';
  return n < length ? 0 : 1;
}

mxArray* mxGetFieldByNumber(mxArray const* a, mwIndex index, int number) {
  if (!mxIsStruct(a) || number < 0 || static_cast<std::size_t>(number) >= a->fieldNames.size() ||
      index >= a->count())
    return nullptr;
  // The fields of one element lie side by side: with 3 fields, field 1 of element 2 is at 2 * 3 +
  // 1 = 7. The array returned still belongs to the structure.
  return a->fields[index * a->fieldNames.size() + static_cast<std::size_t>(number)];
}

int mxGetFieldNumber(mxArray const* a, char const* name) {
  if (!mxIsStruct(a)) return -1;
  for (std::size_t i = 0; i < a->fieldNames.size(); ++i)
    if (a->fieldNames[i] == name) return static_cast<int>(i);
  return -1;
}

mxArray* mxGetField(mxArray const* a, mwIndex index, char const* name) {
  // An unknown name gives -1, which mxGetFieldByNumber turns into null, so no check is needed
  // between the two.
  return mxGetFieldByNumber(a, index, mxGetFieldNumber(a, name));
}

char const* mxGetFieldNameByNumber(mxArray const* a, int number) {
  if (!mxIsStruct(a) || number < 0 || static_cast<std::size_t>(number) >= a->fieldNames.size())
    return nullptr;
  // Points into the structure's own name list, so the pointer must not be kept across mxAddField
  // or the structure's destruction.
  return a->fieldNames[static_cast<std::size_t>(number)].c_str();
}

int mxGetNumberOfFields(mxArray const* a) {
  return mxIsStruct(a) ? static_cast<int>(a->fieldNames.size()) : 0;
}

mxArray* mxGetCell(mxArray const* a, mwIndex index) {
  if (!mxIsCell(a) || index >= a->cells.size()) return nullptr;
  return a->cells[index];
}

mxArray* mxCreateDoubleMatrix(mwSize m, mwSize n, mxComplexity complexity) {
  return create(mxDOUBLE_CLASS, {m, n}, complexity == mxCOMPLEX);
}

mxArray* mxCreateDoubleScalar(double value) {
  mxArray* a = create(mxDOUBLE_CLASS, {1, 1}, false);
  a->storage[0] = value;
  return a;
}

mxArray* mxCreateNumericMatrix(mwSize m, mwSize n, mxClassID classID, mxComplexity complexity) {
  return create(classID, {m, n}, complexity == mxCOMPLEX);
}

mxArray* mxCreateUninitNumericMatrix(mwSize m, mwSize n, mxClassID classID,
                                     mxComplexity complexity) {
  mxArray* a = create(classID, {m, n}, complexity == mxCOMPLEX);
  // The fill covers the padding bytes too, but not the imaginary part, which stays zero.
  if (!a->storage.empty()) std::memset(a->storage.data(), 0xA5, a->storage.size() * sizeof(double));
  return a;
}

mxArray* mxCreateNumericArray(mwSize ndim, mwSize const* dims, mxClassID classID,
                              mxComplexity complexity) {
  return create(classID, std::vector<mwSize>(dims, dims + ndim), complexity == mxCOMPLEX);
}

mxArray* mxCreateLogicalMatrix(mwSize m, mwSize n) { return create(mxLOGICAL_CLASS, {m, n}, false); }

mxArray* mxCreateString(char const* text) {
  std::size_t const n = std::strlen(text);
  // An empty text is 0-by-0, not 1-by-0. The NUL is not stored, so the element count equals the
  // text length.
  mxArray* a = create(mxCHAR_CLASS, {n == 0 ? mwSize(0) : mwSize(1), n}, false);
  if (n > 0) std::memcpy(a->storage.data(), text, n);
  return a;
}

mxArray* mxCreateCharArray(mwSize ndim, mwSize const* dims) {
  return create(mxCHAR_CLASS, std::vector<mwSize>(dims, dims + ndim), false);
}

mxArray* mxCreateCellMatrix(mwSize m, mwSize n) { return create(mxCELL_CLASS, {m, n}, false); }

mxArray* mxCreateStructMatrix(mwSize m, mwSize n, int nfields, char const** names) {
  mxArray* a = create(mxSTRUCT_CLASS, {m, n}, false);
  for (int i = 0; i < nfields; ++i) a->fieldNames.push_back(names[i]);
  // Sized after the names are in, as the slot count is elements times fields. With nfields 0,
  // names is not read and may be null.
  a->fields.assign(a->count() * a->fieldNames.size(), nullptr);
  return a;
}

int mxAddField(mxArray* a, char const* name) {
  if (!mxIsStruct(a)) return -1;
  int const existing = mxGetFieldNumber(a, name);
  if (existing >= 0) return existing;
  std::size_t const oldFields = a->fieldNames.size();
  // One more field shifts the slots of later elements: a0 b0 a1 b1 becomes a0 b0 null a1 b1 null.
  // The pointers move to the new table, and the arrays themselves are neither copied nor
  // destroyed.
  std::vector<mxArray*> fields(a->count() * (oldFields + 1), nullptr);
  for (std::size_t e = 0; e < a->count(); ++e)
    for (std::size_t f = 0; f < oldFields; ++f)
      fields[e * (oldFields + 1) + f] = a->fields[e * oldFields + f];
  a->fields.swap(fields);
  a->fieldNames.push_back(name);
  return static_cast<int>(oldFields);
}

void mxSetCell(mxArray* a, mwIndex index, mxArray* value) {
  // On this early return value is not taken over and remains the caller's to destroy.
  if (!mxIsCell(a) || index >= a->cells.size()) return;
  // The old element is destroyed before the new one is stored, so value must not be the array
  // already in this slot.
  mxDestroyArray(a->cells[index]);
  a->cells[index] = value;
}

void mxSetField(mxArray* a, mwIndex index, char const* name, mxArray* value) {
  int const number = mxAddField(a, name);
  // By now the name has been added, even if the index turns out to be past the end.
  if (number < 0 || index >= a->count()) return;
  // The reference is taken after mxAddField, which may replace the whole table.
  mxArray*& slot = a->fields[index * a->fieldNames.size() + static_cast<std::size_t>(number)];
  mxDestroyArray(slot);
  slot = value;
}

// As the real hosts: the previous value is not destroyed (the caller moves
// or destroys it), so a value overwritten by mistake leaks and shows.
void mxSetFieldByNumber(mxArray* a, mwIndex index, int number, mxArray* value) {
  if (!mxIsStruct(a) || number < 0 || static_cast<std::size_t>(number) >= a->fieldNames.size() ||
      index >= a->count())
    return;
  a->fields[index * a->fieldNames.size() + static_cast<std::size_t>(number)] = value;
}

mxArray* mxDuplicateArray(mxArray const* a) {
  if (a == nullptr) return nullptr;
  // The copy first holds the same child pointers as the original; the loops below replace them
  // with duplicates, so that the two arrays end up with separate owners.
  mxArray* copy = new mxArray_tag(*a);
  // This copy bypasses create, so it has to be counted here.
  ++gLive;
  for (mxArray*& c : copy->cells) c = mxDuplicateArray(c);
  for (mxArray*& f : copy->fields) f = mxDuplicateArray(f);
  return copy;
}

void mxDestroyArray(mxArray* a) {
  if (a == nullptr) return;
  // Children go with their parent, so an array stored in a cell or field must not be destroyed
  // separately or stored in a second place.
  for (mxArray* c : a->cells) mxDestroyArray(c);
  for (mxArray* f : a->fields) mxDestroyArray(f);
  delete a;
  --gLive;
}

}  // extern "C"
