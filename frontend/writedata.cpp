// Conversion of MATLAB frame structures into frames, and of MATLAB numbers
// into characters, integers and doubles.
#include <cmath>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <map>
#include <set>

#include "frontend.h"

char errMess[errMessSize];

void raiseFormatted(char const* what, char const* format, ...) {
  va_list args;
  va_start(args, format);
  std::vsnprintf(errMess, sizeof errMess, format, args);
  va_end(args);
  fail(what, errMess);
}

namespace {

// Per destination type: how one source element becomes a destination value.
template <class T>
struct Convert;

template <>
struct Convert<char> {
  static char from(double v) { return static_cast<char>(static_cast<uint8_t>(Kestrin::TruncToInteger<int32_t>(v))); }
  static char from(float v) { return from(static_cast<double>(v)); }
  template <class I>
  static char from(I v) { return static_cast<char>(static_cast<uint8_t>(v)); }
};

template <>
struct Convert<int> {
  static int from(double v) { return Kestrin::TruncToInteger<int32_t>(v); }
  static int from(float v) { return Kestrin::TruncToInteger<int32_t>(static_cast<double>(v)); }
  static int from(uint32_t v) { return static_cast<int>(v); }
  template <class I>
  static int from(I v) { return static_cast<int>(v); }
};

template <>
struct Convert<double> {
  template <class S>
  static double from(S v) { return static_cast<double>(v); }
};

template <class S, class T>
void convertAll(mxArray const* array, T* dest) {
  S const* src = static_cast<S const*>(mxGetData(array));
  std::size_t const n = mxGetNumberOfElements(array);
  for (std::size_t i = 0; i < n; ++i) dest[i] = Convert<T>::from(src[i]);
}

}  // namespace

template <class T>
T* readData(mxArray const* array, T* dest) {
  if (mxIsDouble(array))
    convertAll<double>(array, dest);
  else if (mxIsSingle(array))
    convertAll<float>(array, dest);
  else if (mxIsUint8(array))
    convertAll<uint8_t>(array, dest);
  else if (mxIsInt8(array))
    convertAll<int8_t>(array, dest);
  else if (mxIsUint16(array))
    convertAll<uint16_t>(array, dest);
  else if (mxIsInt16(array))
    convertAll<int16_t>(array, dest);
  else if (mxIsUint32(array))
    convertAll<uint32_t>(array, dest);
  else if (mxIsInt32(array))
    convertAll<int32_t>(array, dest);
  else
    fail("datatype", "Morvel_write_handler :: cannot write frame, unsupported data type");
  return dest;
}

template char* readData<char>(mxArray const*, char*);
template int* readData<int>(mxArray const*, int*);
template double* readData<double>(mxArray const*, double*);

SdifSignature signatureFromCodes(mxArray const* codes) {
  char text[5] = {0, 0, 0, 0, 0};
  readData<char>(codes, text);
  return SdifStringToSignature(text);
}

SdifSignature requireSignature(mxArray const* array, char const* what, std::string const& prefix) {
  char const* reason = nullptr;
  SdifSignature const signature = signatureOfArray(array, &reason);
  if (signature == 0) fail(what, prefix + " " + reason);
  return signature;
}

namespace {

// Largest frame the 32-bit size field of a frame header can declare, counted
// with the signature and size fields in front of it: the object layer
// refuses a frame at the same limit.
constexpr uint64_t maxFrameBytes = static_cast<uint64_t>(std::numeric_limits<int32_t>::max());
constexpr uint64_t frameLeadBytes = 8;

// Adds the bytes a matrix of count elements of elementSize bytes takes in a
// file (header, data, padding) to frameBytes; refuses a frame whose size
// would not fit its header, before any store is allocated.
void accountMatrix(uint64_t& frameBytes, std::size_t rows, std::size_t cols,
                   std::size_t elementSize) {
  uint64_t const limit = maxFrameBytes;
  bool tooLarge = rows > limit || cols > limit;
  if (!tooLarge) {
    uint64_t const count = static_cast<uint64_t>(rows) * static_cast<uint64_t>(cols);
    tooLarge = count > limit;
    if (!tooLarge) {
      uint64_t const data = (count * elementSize + 7) & ~static_cast<uint64_t>(7);
      frameBytes += 16 + data;
      tooLarge = frameLeadBytes + frameBytes > limit;
    }
  }
  if (tooLarge)
    fail("toolarge", "Morvel_write_handler :: cannot write frame, data too large for one SDIF frame");
}

// The matrix refers to the MATLAB columns, which stay valid until the frame
// is written: they go to the file transposed and swapped in one pass.
template <class S>
void setColumns(Kestrin::SDIFMatrix& matrix, mxArray const* value, SdifSignature signature,
                SdifDataTypeE type, uint64_t& frameBytes) {
  std::size_t const rows = mxGetM(value);
  std::size_t const cols = mxGetN(value);
  accountMatrix(frameBytes, rows, cols, sizeof(S));
  matrix.SetColumnMajorSource(signature, static_cast<int>(rows), static_cast<int>(cols), type,
                              mxGetData(value));
}

// Fills the matrix from one value of the "data" structure: the SDIF data
// type follows the MATLAB class, the shape is the MATLAB shape.
void fillMatrix(Kestrin::SDIFMatrix& matrix, mxArray const* value, SdifSignature signature,
                uint64_t& frameBytes) {
  SdifDataTypeE const type = dataTypeOfClass(mxGetClassID(value));
  switch (type) {
    case eDataText: {
      std::size_t const count = mxGetNumberOfElements(value);
      accountMatrix(frameBytes, count, 1, 1);
      std::vector<char> text(count + 1, '\0');
      mxGetString(value, text.data(), static_cast<mwSize>(text.size()));
      matrix.Init(signature, static_cast<int>(count), 1, eDataText);
      matrix.SetCol(static_cast<char const*>(text.data()), 0);
      break;
    }
    case eDataFloat8: setColumns<double>(matrix, value, signature, type, frameBytes); break;
    case eDataFloat4: setColumns<float>(matrix, value, signature, type, frameBytes); break;
    // The bytes go through the unsigned 8-bit setter, unchanged.
    case eDataInt1: setColumns<unsigned char>(matrix, value, signature, type, frameBytes); break;
    case eDataInt2: setColumns<short>(matrix, value, signature, type, frameBytes); break;
    case eDataInt4: setColumns<int>(matrix, value, signature, type, frameBytes); break;
    case eDataUInt1: setColumns<unsigned char>(matrix, value, signature, type, frameBytes); break;
    case eDataUInt2: setColumns<unsigned short>(matrix, value, signature, type, frameBytes); break;
    case eDataUInt4: setColumns<unsigned int>(matrix, value, signature, type, frameBytes); break;
    default:
      raiseFormatted("datatype", "Morvel_write_handler :: Unsupported data type %x",
                     static_cast<unsigned>(matrix.GetType()));
  }
}

// Field of element index of a structure array by field number; null when
// the array is not a structure, the field or the element does not exist,
// or the value is unset.
mxArray const* fieldOf(mxArray const* array, std::size_t index, int fieldNumber) {
  if (fieldNumber < 0 || index >= mxGetNumberOfElements(array)) return nullptr;
  return mxGetFieldByNumber(array, static_cast<mwIndex>(index), fieldNumber);
}

int fieldNumberOf(mxArray const* array, char const* name) {
  return mxIsStruct(array) ? mxGetFieldNumber(array, name) : -1;
}

bool isRealScalar(mxArray const* array) {
  return isRealNumeric(array) && mxGetNumberOfElements(array) == 1;
}

struct FrameFields {
  int fsig, stream, time, data;
};

// The time of the last frame written to each open entity's file, and the
// files whose times have gone backwards once already (one warning each).
std::map<Kestrin::SDIFEntity const*, double> lastTimes;
std::set<Kestrin::SDIFEntity const*> warnedOrder;

// "Morvel_write_handler :: cannot write frame data :: frame <k>: frame.<field> "
std::string framePrefix(std::size_t index, std::string const& field) {
  return "Morvel_write_handler :: cannot write frame data :: frame " + std::to_string(index + 1) +
         ": frame." + field;
}

// The value of a real numeric scalar as readData<double> gives it (the
// classes it refuses are refused the same way), without asking the host for
// the scalar's data, which costs a copy.
double scalarOf(mxArray const* scalar) {
  mxClassID const id = mxGetClassID(scalar);
  if (id == mxINT64_CLASS || id == mxUINT64_CLASS) {
    double value = 0.0;
    readData<double>(scalar, &value);
    return value;
  }
  return mxGetScalar(scalar);
}

uint32_t streamIDOf(mxArray const* stream, std::size_t index) {
  double const value = scalarOf(stream);
  if (!(value >= 0.0 && value <= 4294967295.0) || value != std::floor(value))
    fail("frame", framePrefix(index, frameStreamID_fieldString) +
                      " has to be an integer from 0 to 4294967295");
  return static_cast<uint32_t>(value);
}

double timeOf(mxArray const* time, std::size_t index) {
  double const value = scalarOf(time);
  if (!std::isfinite(value))
    fail("frame", framePrefix(index, frameTime_fieldString) +
                      " has to be a finite number (not NaN or Inf)");
  return value;
}

void checkTimeOrder(Kestrin::SDIFEntity const* entity, double time, std::size_t index) {
  auto const last = lastTimes.find(entity);
  if (last != lastTimes.end() && time < last->second && warnedOrder.insert(entity).second) {
    char text[512];
    std::snprintf(text, sizeof text,
                  "Morvel_write_handler :: frame %zu goes back in time (%.17g after %.17g) in %s; "
                  "written as given (reported once per file)",
                  index + 1, time, last->second,
                  SdifFName(entity->GetFile()) ? SdifFName(entity->GetFile()) : "");
    warnWithId("Morvel_write_handler:timeorder", text);
  }
  lastTimes[entity] = time;
}

// The matrices of a frame's "data": a structure whose fields are matrices,
// or an empty value for a frame without matrices.
int matrixFieldCount(mxArray const* data, std::size_t index) {
  if (mxGetNumberOfElements(data) == 0) return 0;
  if (!mxIsStruct(data))
    fail("frame", framePrefix(index, frameData_fieldString) +
                      " has to be a structure with one field MD_<signature> per matrix");
  if (mxGetNumberOfElements(data) != 1)
    fail("frame", framePrefix(index, frameData_fieldString) +
                      " has to be a single structure, not an array of " +
                      std::to_string(mxGetNumberOfElements(data)));
  return mxGetNumberOfFields(data);
}

void checkMatrixShape(mxArray const* value, std::size_t index, char const* name) {
  auto field = [name] { return std::string(frameData_fieldString) + "." + name; };
  if (mxGetNumberOfDimensions(value) > 2)
    fail("frame", framePrefix(index, field()) + " has to be a 2-D matrix (it has " +
                      std::to_string(mxGetNumberOfDimensions(value)) + " dimensions)");
  if (mxIsChar(value) && mxGetM(value) > 1)
    fail("frame", framePrefix(index, field()) + " has to be a text of one row (it has " +
                      std::to_string(mxGetM(value)) + " rows)");
}

// Converts element index of the frame array into the frame and writes it.
void writeOneFrame(Kestrin::SDIFEntity* entity, mxArray const* frames, std::size_t index,
                   FrameFields const& fields, Kestrin::SDIFFrame& frame) {
  frame.ClearData();

  mxArray const* fsig = fieldOf(frames, index, fields.fsig);
  bool const fsigText = fsig != nullptr && mxIsChar(fsig) && mxGetNumberOfElements(fsig) == 4;
  if (!fsigText && (!isRealNumeric(fsig) || mxGetNumberOfElements(fsig) != 4))
    raiseFormatted("frame", "Morvel_write_handler :: cannot write frame data :: frame.%s field has to be matrix with 4 elements !",
                   frameFrameSig_fieldString);
  // As requireSignature, with the message built only when it is needed.
  char const* reason = nullptr;
  SdifSignature const frameSignature = signatureOfArray(fsig, &reason);
  if (frameSignature == 0)
    fail("frame", framePrefix(index, frameFrameSig_fieldString) + " " + reason);
  frame.SetSignature(frameSignature);

  mxArray const* stream = fieldOf(frames, index, fields.stream);
  if (!isRealScalar(stream))
    raiseFormatted("frame", "Morvel_write_handler :: cannot write frame data :: frame.%s field has to be a scalar matrix !",
                   frameStreamID_fieldString);
  frame.SetStreamID(streamIDOf(stream, index));

  mxArray const* time = fieldOf(frames, index, fields.time);
  if (!isRealScalar(time))
    raiseFormatted("frame", "Morvel_write_handler :: cannot write frame data :: frame.%s field has to be a scalar matrix !",
                   frameTime_fieldString);
  double const frameTime = timeOf(time, index);
  frame.SetTime(frameTime);

  mxArray const* data = fieldOf(frames, index, fields.data);
  if (data == nullptr)
    raiseFormatted("frame", "Morvel_write_handler :: cannot write frame data :: frame.%s field has to exist !",
                   frameData_fieldString);

  // The matrices are set in place inside the frame; numeric MATLAB data are
  // not copied before they are written.
  int const nbFields = matrixFieldCount(data, index);
  frame.Resize(nbFields);
  uint64_t frameBytes = 16;
  for (int j = 0; j < nbFields; ++j) {
    char const* name = mxGetFieldNameByNumber(data, j);
    if (name == nullptr || std::strlen(name) != 7)
      raiseFormatted("frame", "Morvel_write_handler :: can not use data field name <%s> to derive matrix signature\n field name has to be of size 7 starting with MD_",
                     name ? name : "");
    mxArray const* value = fieldOf(data, 0, j);
    if (value == nullptr || mxIsComplex(value) || mxIsSparse(value) ||
        !(mxIsNumeric(value) || mxIsChar(value)))
      fail("frame", "Morvel_write_handler :: can only write real valued numeric or char data");
    double codes[4];
    for (int c = 0; c < 4; ++c) codes[c] = static_cast<unsigned char>(name[3 + c]);
    char const* reason = nullptr;
    SdifSignature const signature = signatureOfCodes(codes, &reason);
    if (signature == 0)
      fail("frame", framePrefix(index, std::string(frameData_fieldString) + "." + name) +
                        " does not end in a matrix signature: its last 4 characters " + reason);
    checkMatrixShape(value, index, name);
    fillMatrix(frame.GetMatrix(static_cast<unsigned int>(j)), value, signature, frameBytes);
  }

  checkTimeOrder(entity, frameTime, index);
  entity->WriteFrame(frame);
}

}  // namespace

void resetWriteOrder(Kestrin::SDIFEntity const* entity) {
  lastTimes.erase(entity);
  warnedOrder.erase(entity);
}

int writeData(Kestrin::SDIFEntity* entity, mxArray const* frames) {
  std::size_t const n = mxGetNumberOfElements(frames);
  FrameFields const fields = {fieldNumberOf(frames, frameFrameSig_fieldString),
                              fieldNumberOf(frames, frameStreamID_fieldString),
                              fieldNumberOf(frames, frameTime_fieldString),
                              fieldNumberOf(frames, frameData_fieldString)};
  Kestrin::SDIFFrame frame;
  frame.ClearData();
  for (std::size_t i = 0; i < n; ++i) {
    // Failures of the object layer name the frame (from 1) that could not
    // be written; the frames before it are in the file.
    try {
      writeOneFrame(entity, frames, i, fields, frame);
    } catch (std::exception const& e) {
      fail("write", "Morvel_write_handler :: Cannot write frame " + std::to_string(i + 1) +
                        "\nsystem message is :: " + e.what());
    }
  }
  return static_cast<int>(n);
}
