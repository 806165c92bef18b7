// Frames and matrices read by the object layer as MATLAB arrays: the class
// follows the SDIF data type (the writer's table read the other way), the
// shape is the file's rows by columns, and the row order of the file becomes
// the column order of the host in one pass.
#include <algorithm>
#include <cstring>
#include <utility>

#include "reader.h"

namespace readhandler {

void Warnings::add(char const* what, std::string const& key, std::string const& text) {
  for (Entry& e : mList)
    if (e.key == key) {
      ++e.count;
      return;
    }
  mList.push_back({std::string(programName) + ":" + what, key, text, 1});
}

void Warnings::give() {
  std::vector<Entry> list;
  list.swap(mList);
  for (Entry const& e : list) {
    std::string text = e.text;
    if (e.count > 1) text += " (" + std::to_string(e.count) + " times)";
    warnWithId(e.id.c_str(), text);
  }
}

bool isFieldSignature(SdifSignature signature) {
  for (int shift = 24; shift >= 0; shift -= 8) {
    unsigned char const c = static_cast<unsigned char>(signature >> shift);
    bool const ok = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
    if (!ok) return false;
  }
  return true;
}

bool isConvertible(SdifDataTypeE type) { return classOfDataType(type) != mxUNKNOWN_CLASS; }

std::string signatureText(SdifSignature signature) {
  std::string text;
  for (int shift = 24; shift >= 0; shift -= 8) {
    unsigned char const c = static_cast<unsigned char>(signature >> shift);
    if (c >= 32 && c < 127) {
      text += static_cast<char>(c);
    } else {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\x%02x", c);
      text += escaped;
    }
  }
  return text;
}

std::string timeText(double time) {
  char text[32];
  std::snprintf(text, sizeof text, "%.17g", time);
  return text;
}

namespace {

// The store's rows into the column-major array out (rows x cols), column by
// column: each column is written in one run, and the rows it reads from
// stay in the cache for the next columns.  (Copying blocks of rows into a
// buffer first measured slower: an extra copy for no fewer cache misses.)
// S is the element type of the store's accessors for the class.
template <class S>
void fillColumns(Kestrin::SDIFMatrix const& matrix, S* out, std::size_t rows, std::size_t cols) {
  if (rows == 0 || cols == 0) return;
  if (rows == 1) {
    matrix.GetRow(out, 0);
    return;
  }
  for (std::size_t c = 0; c < cols; ++c) matrix.GetCol(out + c * rows, static_cast<int>(c));
}

mxArray* textOf(Kestrin::SDIFMatrix const& matrix) {
  std::size_t const rows = static_cast<std::size_t>(matrix.GetNbRows());
  std::size_t const cols = static_cast<std::size_t>(matrix.GetNbCols());
  std::vector<unsigned char> bytes(rows * cols);
  for (std::size_t r = 0; r < rows && cols > 0; ++r)
    matrix.GetRow(bytes.data() + r * cols, static_cast<int>(r));
  return textArray(reinterpret_cast<char const*>(bytes.data()), bytes.size());
}

template <class S>
mxArray* numericOf(Kestrin::SDIFMatrix const& matrix, mxClassID classID) {
  std::size_t const rows = static_cast<std::size_t>(matrix.GetNbRows());
  std::size_t const cols = static_cast<std::size_t>(matrix.GetNbCols());
  // Every element is set below: no need to have the host zero them first.
  mxArray* array = mxCreateUninitNumericMatrix(static_cast<mwSize>(rows), static_cast<mwSize>(cols),
                                               classID, mxREAL);
  if (rows > 0 && cols > 0) fillColumns(matrix, static_cast<S*>(mxGetData(array)), rows, cols);
  return array;
}

}  // namespace

namespace {

// Matrices of at least this many bytes go into arrays that the host makes
// itself (its built-in zeros): the host takes such an array back as it is,
// while it copies an array the module made when the command returns, so
// that the elements would exist twice for a moment.  Smaller matrices go
// into arrays of the module: their copy costs less than a call into the
// host.
constexpr std::size_t kHostArrayBytes = 256 << 10;

char const* classNameOf(mxClassID classID) {
  switch (classID) {
    case mxDOUBLE_CLASS: return "double";
    case mxSINGLE_CLASS: return "single";
    case mxINT8_CLASS: return "int8";
    case mxINT16_CLASS: return "int16";
    case mxINT32_CLASS: return "int32";
    case mxUINT8_CLASS: return "uint8";
    case mxUINT16_CLASS: return "uint16";
    case mxUINT32_CLASS: return "uint32";
    default: return nullptr;
  }
}

// A rows x cols array of the class made by the host, or null when the host
// cannot make one (the module then makes the array).  The built-in is
// called by name through "builtin", so that no function of the user's path
// stands in for it, and what comes back is checked before it is written.
mxArray* hostArray(std::size_t rows, std::size_t cols, mxClassID classID) {
  char const* const name = classNameOf(classID);
  if (name == nullptr) return nullptr;
  mxArray* in[4] = {mxCreateString("zeros"), mxCreateDoubleScalar(static_cast<double>(rows)),
                    mxCreateDoubleScalar(static_cast<double>(cols)), mxCreateString(name)};
  mxArray* out[1] = {nullptr};
  mxArray* error = mexCallMATLABWithTrap(1, out, 4, in, "builtin");
  for (mxArray* a : in) mxDestroyArray(a);
  if (error != nullptr) {
    mxDestroyArray(error);
    return nullptr;
  }
  mxArray* array = out[0];
  if (array != nullptr && mxGetClassID(array) == classID && !mxIsComplex(array) &&
      mxGetNumberOfDimensions(array) == 2 && mxGetM(array) == rows && mxGetN(array) == cols &&
      mxGetData(array) != nullptr)
    return array;
  if (array != nullptr) mxDestroyArray(array);
  return nullptr;
}

}  // namespace

ArrayTarget::~ArrayTarget() { clear(); }

void* ArrayTarget::Allocate(SdifSignature, SdifDataTypeE type, int rows, int cols) {
  mxClassID const classID = classOfDataType(type);
  if (classID == mxUNKNOWN_CLASS || classID == mxCHAR_CLASS) return nullptr;
  // Room first, so that recording the array cannot fail once it exists.
  if (mMade.size() == mMade.capacity()) mMade.reserve(2 * mMade.size() + 8);
  std::size_t const r = static_cast<std::size_t>(rows), c = static_cast<std::size_t>(cols);
  mxArray* array = r * c * SdifSizeofDataType(type) >= kHostArrayBytes ? hostArray(r, c, classID) : nullptr;
  if (array == nullptr)
    array = mxCreateUninitNumericMatrix(static_cast<mwSize>(r), static_cast<mwSize>(c), classID, mxREAL);
  void* data = mxGetData(array);
  mMade.push_back({data, array});
  return data;
}

mxArray* ArrayTarget::take(void const* data) {
  for (Made& m : mMade)
    if (m.data == data && m.array != nullptr) {
      mxArray* array = m.array;
      m.array = nullptr;
      return array;
    }
  return nullptr;
}

void ArrayTarget::clear() {
  for (Made const& m : mMade)
    if (m.array != nullptr) mxDestroyArray(m.array);
  mMade.clear();
}

mxArray* matrixArray(Kestrin::SDIFMatrix const& matrix, ArrayTarget* target) {
  if (target != nullptr && matrix.HasColumnMajorSource())
    if (mxArray* array = target->take(matrix.GetColumnMajorSource())) return array;
  switch (matrix.GetType()) {
    case eDataText: return textOf(matrix);
    case eDataFloat8: return numericOf<double>(matrix, mxDOUBLE_CLASS);
    case eDataFloat4: return numericOf<float>(matrix, mxSINGLE_CLASS);
    case eDataInt1: return numericOf<char>(matrix, mxINT8_CLASS);
    case eDataInt2: return numericOf<short>(matrix, mxINT16_CLASS);
    case eDataInt4: return numericOf<int>(matrix, mxINT32_CLASS);
    case eDataUInt1: return numericOf<unsigned char>(matrix, mxUINT8_CLASS);
    case eDataUInt2: return numericOf<unsigned short>(matrix, mxUINT16_CLASS);
    case eDataUInt4: return numericOf<unsigned int>(matrix, mxUINT32_CLASS);
    default: return nullptr;
  }
}

namespace {

char const* frameFields[4] = {frameFrameSig_fieldString, frameStreamID_fieldString, frameTime_fieldString,
                              frameData_fieldString};

// Frames are collected in structure arrays of this many elements (the
// first one as many as are expected, when that is known).  Every array is
// set into a structure right after it is made: a host that keeps the arrays
// of a call on a list until they are placed (Octave does) keeps that list
// short.
constexpr std::size_t kChunk = 4096;

}  // namespace

FrameList::FrameList(std::string fileName)
    : mFileName(std::move(fileName)), mCount(0), mInLast(0), mFirstChunk(kChunk) {}

FrameList::~FrameList() {
  for (Chunk const& c : mChunks) mxDestroyArray(c.array);
}

void FrameList::expect(std::size_t count) {
  if (mChunks.empty() && count > 0) mFirstChunk = count;
}

void FrameList::place(mxArray* fsig, mxArray* stream, mxArray* time, mxArray* data) {
  if (mChunks.empty() || mInLast == mChunks.back().size) {
    std::size_t const size = mChunks.empty() ? mFirstChunk : kChunk;
    mChunks.reserve(mChunks.size() + 1);
    mChunks.push_back({mxCreateStructMatrix(1, static_cast<mwSize>(size), 4, frameFields), size});
    mInLast = 0;
  }
  mxArray* chunk = mChunks.back().array;
  mwIndex const k = static_cast<mwIndex>(mInLast);
  mxSetFieldByNumber(chunk, k, 0, fsig);
  mxSetFieldByNumber(chunk, k, 1, stream);
  mxSetFieldByNumber(chunk, k, 2, time);
  mxSetFieldByNumber(chunk, k, 3, data);
  ++mInLast;
  ++mCount;
}

void FrameList::add(Kestrin::SDIFFrame const& frame, Warnings& warnings) {
  unsigned int const count = frame.GetNbMatrix();
  // Scratch kept between frames: no allocation per frame.
  std::vector<SdifSignature>& taken = mTaken;
  std::vector<mxArray*>& values = mValues;
  taken.clear();
  values.clear();
  for (unsigned int i = 0; i < count; ++i) {
    Kestrin::SDIFMatrix const& matrix = frame.GetMatrix(i);
    SdifSignature const signature = matrix.GetSignature();
    if (!isFieldSignature(signature)) {
      std::string const sig = signatureText(signature);
      warnings.add("signature", "signature:" + sig,
                   std::string(programName) + " :: " + mFileName + ": a matrix of signature \"" + sig +
                       "\" is skipped: only letters, digits and _ can follow MD_ in a field name "
                       "(first in the frame at time " + timeText(frame.GetTime()) + ")");
      continue;
    }
    if (std::find(taken.begin(), taken.end(), signature) != taken.end()) {
      std::string const sig = signatureText(signature);
      warnings.add("duplicate", "duplicate:" + sig,
                   std::string(programName) + " :: " + mFileName + ": a second matrix " + sig +
                       " in one frame is skipped: the frame's data structure has one field MD_" +
                       sig + " (first in the frame at time " + timeText(frame.GetTime()) + ")");
      continue;
    }
    mxArray* value = matrixArray(matrix, &mTarget);
    if (value == nullptr) continue;  // the reading leaves no such matrix in a frame
    taken.push_back(signature);
    values.push_back(value);
  }
  // Field names "MD_" plus the signature, each in its own 8 bytes.
  mNameText.assign(8 * taken.size(), '\0');
  mNames.clear();
  for (std::size_t j = 0; j < taken.size(); ++j) {
    char* name = &mNameText[8 * j];
    name[0] = 'M';
    name[1] = 'D';
    name[2] = '_';
    for (int k = 0; k < 4; ++k) name[3 + k] = static_cast<char>(taken[j] >> (8 * (3 - k)));
    mNames.push_back(name);
  }
  mxArray* data = mxCreateStructMatrix(1, 1, static_cast<int>(mNames.size()),
                                       mNames.empty() ? nullptr : mNames.data());
  for (std::size_t j = 0; j < values.size(); ++j) mxSetFieldByNumber(data, 0, static_cast<int>(j), values[j]);
  place(signatureCodesArray(frame.GetSignature()), doubleScalar(frame.GetStreamID()),
        doubleScalar(frame.GetTime()), data);
  // Arrays of matrices left out go now, not at the end of the reading.
  mTarget.clear();
}

mxArray* FrameList::release() {
  mxArray* array = nullptr;
  if (mChunks.size() == 1 && mInLast == mChunks[0].size) {
    // The frames filled the one array made for them.
    array = mChunks[0].array;
    mChunks.clear();
  } else {
    array = mxCreateStructMatrix(1, static_cast<mwSize>(mCount), 4, frameFields);
    // The values move from the chunks into the result; the chunks keep none.
    std::size_t i = 0;
    for (Chunk const& c : mChunks)
      for (std::size_t from = 0; from < c.size && i < mCount; ++from, ++i)
        for (int f = 0; f < 4; ++f) {
          mxArray* value = mxGetFieldByNumber(c.array, static_cast<mwIndex>(from), f);
          mxSetFieldByNumber(c.array, static_cast<mwIndex>(from), f, nullptr);
          mxSetFieldByNumber(array, static_cast<mwIndex>(i), f, value);
        }
    for (Chunk const& c : mChunks) mxDestroyArray(c.array);
    mChunks.clear();
  }
  mCount = 0;
  mInLast = 0;
  mFirstChunk = kChunk;
  return array;
}

}  // namespace readhandler
