// Pieces shared by the MATLAB modules.
#include "mexcommon.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <exception>
#include <new>

#include "kestrin.h"

// Holds the shared texts and helpers through which the MATLAB modules report errors, track handles
// and convert values. A command body runs inside a wrapper that turns C++ exceptions into host
// errors, so the converters below can report failure by return value and leave throwing to their
// callers. Handles are plain numbers looked up in a list of live entries, data types are looked up
// in one table read in both directions, and signatures pass through a single character check
// whether they arrive as text or as numbers.
char const* const frameFrameSig_fieldString = "fsig";
char const* const frameStreamID_fieldString = "stream";
char const* const frameTime_fieldString = "time";
char const* const frameData_fieldString = "data";

char const* const headNVT_fieldString = "NVT";
char const* const headTYP_fieldString = "TYP";
char const* const headIDS_fieldString = "IDS";
char const* const headMatrixTypeD_fieldString = "MTD";
char const* const headFrameTypeD_fieldString = "FTD";
char const* const mtdMatrixSig_fieldString = "msig";
char const* const mtdColName_fieldString = "cname";
char const* const ftdFrameSig_fieldString = "fsig";
// The same name as in the matrix description, but here the field holds an n-by-4 array with one
// signature per row instead of a single signature.
char const* const ftdMatrixSig_fieldString = "msig";
char const* const ftdMatrixName_fieldString = "mname";
char const* const idsID_fieldString = "id";
char const* const idsSource_fieldString = "source";
char const* const idsTreeWay_fieldString = "treeway";

char const* const frontendVersion_String = "1.1.0";
char const* const kestrinVersion_String = "1.4.11";
char const* const mexVersion_String = "MATLAB R14 native";

void runCommand(char const* program, CommandBody body, int nlhs, mxArray* plhs[], int nrhs,
                mxArray const* prhs[]) {
  // Kept outside every handler so that they can be raised after the
  // handlers are left.
  static char message[16384];
  // Static arrays own no heap memory, so nothing is left to free if the host's error exit never
  // returns here. Longer texts are cut to fit.
  static char id[128];
  auto keep = [&](std::string const& what, char const* text) {
    std::snprintf(id, sizeof id, "%s:%s", program, what.c_str());
    std::snprintf(message, sizeof message, "%s", text);
  };
  bool failed = true;
  try {
    body(nlhs, plhs, nrhs, prhs);
    // Reached only when the body returns normally; every handler leaves the flag set.
    failed = false;
  } catch (CommandError const& e) {
    // This error brings its complete identifier, so the program name is not put in front as it is
    // for the others.
    std::snprintf(id, sizeof id, "%s", e.id().c_str());
    std::snprintf(message, sizeof message, "%s", e.text().c_str());
  } catch (std::bad_alloc const&) {
    // Has to stand before the std::exception handler, which would otherwise take it as its base
    // class.
    keep("nomem", (std::string(program) + " :: out of memory").c_str());
  } catch (std::exception const& e) {
    keep("internal", (std::string(program) + " :: " + e.what()).c_str());
  } catch (...) {
    keep("internal", (std::string(program) + " :: unknown error").c_str());
  }
  // The text goes in as an argument, not as the format, so a percent sign in it is printed
  // literally.
  if (failed) mexErrMsgIdAndTxt(id, "%s", message);
}

void warnWithId(char const* id, std::string const& text) {
  mexWarnMsgIdAndTxt(id, "%s", text.c_str());
}

uint64_t HandleTable::issue(void* object) {
  // Retiring first keeps at most one live entry per object, which the search by object relies on.
  retire(object);
  uint64_t const handle = mNext++;
  mLive.emplace_back(handle, object);
  return handle;
}

void HandleTable::retire(void const* object) {
  // An object without an entry changes nothing.
  mLive.erase(std::remove_if(mLive.begin(), mLive.end(),
                             [object](std::pair<uint64_t, void*> const& e) { return e.second == object; }),
              mLive.end());
}

uint64_t HandleTable::handleOf(void const* object) const {
  for (auto const& e : mLive)
    if (e.second == object) return e.first;
  // No issued handle is 0, since numbering starts above 2^32.
  return 0;
}

bool isHandleClass(mxArray const* handle) {
  return mxIsInt32(handle) || mxIsInt64(handle) || mxIsUint32(handle) || mxIsUint64(handle);
}

void* HandleTable::find(mxArray const* handle) const {
  // Null is tested first because the later calls need a real array; an empty one has no first
  // element to read.
  if (handle == nullptr || mxGetNumberOfElements(handle) == 0 || !isHandleClass(handle) ||
      mxIsComplex(handle) || mxIsSparse(handle))
    return nullptr;
  void const* data = mxGetData(handle);
  uint64_t value;
  if (mxIsInt32(handle)) {
    int32_t const v = *static_cast<int32_t const*>(data);
    // Cast to unsigned, a negative number would become a huge value: -1 would turn into 2^64 - 1.
    if (v < 0) return nullptr;
    value = static_cast<uint64_t>(v);
  } else if (mxIsUint32(handle)) {
    value = *static_cast<uint32_t const*>(data);
  } else if (mxIsInt64(handle)) {
    int64_t const v = *static_cast<int64_t const*>(data);
    if (v < 0) return nullptr;
    value = static_cast<uint64_t>(v);
  } else {
    value = *static_cast<uint64_t const*>(data);
  }
  for (auto const& e : mLive)
    if (e.first == value) return e.second;
  return nullptr;
}

mxArray* handleArray(uint64_t handle) {
  mxArray* array = mxCreateNumericMatrix(1, 1, mxUINT64_CLASS, mxREAL);
  *static_cast<uint64_t*>(mxGetData(array)) = handle;
  return array;
}

// Each class and each data type occurs once, so a lookup gives the same pair in either direction.
// A new entry also needs the array size changed here and in the header.
ClassDataType const classDataTypes[9] = {
    {mxDOUBLE_CLASS, eDataFloat8}, {mxSINGLE_CLASS, eDataFloat4}, {mxINT8_CLASS, eDataInt1},
    {mxINT16_CLASS, eDataInt2},    {mxINT32_CLASS, eDataInt4},    {mxUINT8_CLASS, eDataUInt1},
    {mxUINT16_CLASS, eDataUInt2},  {mxUINT32_CLASS, eDataUInt4},  {mxCHAR_CLASS, eDataText},
};

SdifDataTypeE dataTypeOfClass(mxClassID classID) {
  for (ClassDataType const& e : classDataTypes)
    if (e.classID == classID) return e.dataType;
  return static_cast<SdifDataTypeE>(0);
}

mxClassID classOfDataType(SdifDataTypeE dataType) {
  for (ClassDataType const& e : classDataTypes)
    if (e.dataType == dataType) return e.classID;
  return mxUNKNOWN_CLASS;
}

bool isRealNumeric(mxArray const* array) {
  // Logical and char arrays are not numeric to the host and are turned down too.
  return array != nullptr && mxIsNumeric(array) && !mxIsComplex(array) && !mxIsSparse(array);
}

SdifSignature signatureOfCodes(double const codes[4], char const** reason) {
  // The fifth byte stays zero and ends the string.
  char text[5] = {0, 0, 0, 0, 0};
  for (int i = 0; i < 4; ++i) {
    double const c = codes[i];
    // Printable ASCII without the blank: 33 '!' to 126 '~'.
    if (!(c >= 33 && c <= 126) || c != std::floor(c)) {
      if (reason) *reason = "has to be 4 printable characters (codes 33 to 126)";
      return 0;
    }
    // The range test comes first, so the conversion to char cannot overflow. NaN has already
    // failed there, and 65.5 fails the comparison with its floor.
    text[i] = static_cast<char>(static_cast<int>(c));
    if (SdifIsAReservedChar(text[i])) {
      if (reason) *reason = "has to be 4 characters none of which is one of ,;{}:";
      return 0;
    }
  }
  return SdifStringToSignature(text);
}

namespace {

template <class S>
void codesOf(mxArray const* array, double codes[4]) {
  // S must be the element type of the array's class, and the array must hold at least 4 elements;
  // the caller checks both.
  S const* data = static_cast<S const*>(mxGetData(array));
  for (int i = 0; i < 4; ++i) codes[i] = static_cast<double>(data[i]);
}

}  // namespace

SdifSignature signatureOfArray(mxArray const* array, char const** reason) {
  // Set in advance for the early returns and replaced when a character is refused. It stays set on
  // success, so callers have to test the result, not the reason.
  if (reason) *reason = "has to be 4 character codes or a 4-character text";
  if (array == nullptr || mxGetNumberOfElements(array) != 4) return 0;
  double codes[4];
  if (mxIsChar(array)) {
    // Text must be a single row, while numbers are accepted in any shape with 4 elements.
    if (mxGetM(array) != 1) return 0;
    char text[5] = {0, 0, 0, 0, 0};
    // Room for four bytes and the terminator; a text that needs more makes the call fail.
    if (mxGetString(array, text, sizeof text) != 0) return 0;
    for (int i = 0; i < 4; ++i) codes[i] = static_cast<unsigned char>(text[i]);
  } else if (isRealNumeric(array)) {
    switch (mxGetClassID(array)) {
      case mxDOUBLE_CLASS: codesOf<double>(array, codes); break;
      case mxSINGLE_CLASS: codesOf<float>(array, codes); break;
      case mxINT8_CLASS: codesOf<int8_t>(array, codes); break;
      case mxUINT8_CLASS: codesOf<uint8_t>(array, codes); break;
      case mxINT16_CLASS: codesOf<int16_t>(array, codes); break;
      case mxUINT16_CLASS: codesOf<uint16_t>(array, codes); break;
      case mxINT32_CLASS: codesOf<int32_t>(array, codes); break;
      case mxUINT32_CLASS: codesOf<uint32_t>(array, codes); break;
      case mxINT64_CLASS: codesOf<int64_t>(array, codes); break;
      case mxUINT64_CLASS: codesOf<uint64_t>(array, codes); break;
      default: return 0;
    }
  } else {
    return 0;
  }
  return signatureOfCodes(codes, reason);
}

mxArray* signatureCodesArray(SdifSignature signature) {
  mxArray* array = mxCreateDoubleMatrix(1, 4, mxREAL);
  double* codes = mxGetPr(array);
  // The first character sits in the highest byte: 0x31545243 gives 49, 84, 82, 67, the codes of
  // "1TRC".
  for (int i = 0; i < 4; ++i) codes[i] = static_cast<double>((signature >> (8 * (3 - i))) & 0xFFu);
  return array;
}

bool TextBuffer::copy(mxArray const* array) {
  if (array == nullptr || !mxIsChar(array)) return false;
  std::size_t const need = mxGetNumberOfElements(array) + 1;
  // Grows but never shrinks, so one buffer can serve many texts: 511 characters fit the initial
  // 512 bytes, 600 make it 601. Growing may move the storage, so a pointer from c_str() must not
  // be kept across a copy.
  if (need > mData.size()) mData.assign(need, '\0');
  return mxGetString(array, mData.data(), static_cast<mwSize>(mData.size())) == 0;
}

mxArray* textArray(char const* bytes, std::size_t count) {
  mwSize const dims[2] = {1, static_cast<mwSize>(count)};
  mxArray* array = mxCreateCharArray(2, dims);
  // One character per byte; the host's character unit may be wider.
  mxChar* chars = static_cast<mxChar*>(mxGetData(array));
  // Going through unsigned char prevents sign extension: where char is signed, byte 0xE9 would
  // otherwise become 65513 instead of 233 in a 16-bit character.
  for (std::size_t i = 0; i < count; ++i)
    chars[i] = static_cast<mxChar>(static_cast<unsigned char>(bytes[i]));
  return array;
}

mxArray* textArray(std::string const& text) { return textArray(text.data(), text.size()); }

mxArray* textCellRow(std::vector<std::string> const& texts) {
  mxArray* cells = mxCreateCellMatrix(1, static_cast<mwSize>(texts.size()));
  // The cell array takes over each text, so destroying it frees them and they must not be
  // destroyed separately.
  for (std::size_t i = 0; i < texts.size(); ++i)
    mxSetCell(cells, static_cast<mwIndex>(i), textArray(texts[i]));
  return cells;
}

mxArray* doubleScalar(double value) { return mxCreateDoubleScalar(value); }

void shutDownLibrary() {
  // The library's shutdown also frees the calling thread's record, so that
  // no destructor of the thread key runs into the module's unmapped code.
  try {
    // Exceptions from the shutdown are dropped, as callers are promised that none gets out.
    Kestrin::KestrinEnd();
  } catch (...) {
  }
}
