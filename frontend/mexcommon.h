// Pieces that both MATLAB modules use: the field names of the frame and
// header structures, version texts, command errors with message
// identifiers and the entry-point wrapper that raises them, the table of
// handles given out, the table of MATLAB classes and SDIF data types,
// signature codes, text copies in both directions and the library's
// shutdown.
#ifndef MORVEL_MEXCOMMON_H
#define MORVEL_MEXCOMMON_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "mex.h"
#include "sdif.h"

// Field names of the frame structure.
extern char const* const frameFrameSig_fieldString;  // "fsig"
extern char const* const frameStreamID_fieldString;  // "stream"
extern char const* const frameTime_fieldString;      // "time"
extern char const* const frameData_fieldString;      // "data"

// Field names of the header structure.
extern char const* const headNVT_fieldString;          // "NVT"
extern char const* const headTYP_fieldString;          // "TYP"
extern char const* const headIDS_fieldString;          // "IDS"
extern char const* const headMatrixTypeD_fieldString;  // "MTD"
extern char const* const headFrameTypeD_fieldString;   // "FTD"
extern char const* const mtdMatrixSig_fieldString;     // "msig"
extern char const* const mtdColName_fieldString;       // "cname"
extern char const* const ftdFrameSig_fieldString;      // "fsig"
extern char const* const ftdMatrixSig_fieldString;     // "msig"
extern char const* const ftdMatrixName_fieldString;    // "mname"
extern char const* const idsID_fieldString;            // "id"
extern char const* const idsSource_fieldString;        // "source"
extern char const* const idsTreeWay_fieldString;       // "treeway"

// Version texts of the front end and of the object layer, and the host
// interface version both modules are built for ("MATLAB R14 native").
extern char const* const frontendVersion_String;  // "1.1.0"
extern char const* const kestrinVersion_String;   // "1.4.11"
extern char const* const mexVersion_String;

// A command's error: a message identifier ("<module>:<what>") and the
// final text.  The conversions throw it; the entry point catches it and
// raises it as a host error once no handler is active any more.
// Deliberately not derived from std::exception, so that handlers for the
// object layer's exceptions never take it.
class CommandError {
public:
  CommandError(std::string id, std::string text) : mId(std::move(id)), mText(std::move(text)) {}
  std::string const& id() const { return mId; }
  std::string const& text() const { return mText; }

private:
  std::string mId;
  std::string mText;
};

typedef void (*CommandBody)(int nlhs, mxArray* plhs[], int nrhs, mxArray const* prhs[]);

// Runs the body of a module's mexFunction.  A CommandError, an exception of
// the object layer or the standard library, or anything else thrown is
// turned into a message that starts with "<program> :: " (out of memory and
// unknown errors included) and raised with mexErrMsgIdAndTxt after every
// handler has been left: the host's error exit may itself be a C++
// exception, which a handler that catches everything would swallow.
void runCommand(char const* program, CommandBody body, int nlhs, mxArray* plhs[], int nrhs,
                mxArray const* prhs[]);

// Gives a warning with an identifier; the text is taken as it is.
void warnWithId(char const* id, std::string const& text);

// Handles given to MATLAB: numbers that are only ever compared with the
// table, never taken as addresses.  Every issue() returns a value that no
// earlier issue() of the table returned, so a handle of a closed file never
// matches again, even when the object behind it is reused.  The values lie
// above 2^32: a handle squeezed into a 32-bit class never matches.
class HandleTable {
public:
  // A new handle for the object; an earlier handle of the object is retired.
  uint64_t issue(void* object);
  // The object's handle no longer matches.
  void retire(void const* object);
  void clear() { mLive.clear(); }
  // The object of the live handle held by the first element of an int32,
  // int64, uint32 or uint64 array; null for anything else.
  void* find(mxArray const* handle) const;
  // The live handle of the object, or 0.
  uint64_t handleOf(void const* object) const;

private:
  uint64_t mNext = (static_cast<uint64_t>(1) << 32) + 1;
  std::vector<std::pair<uint64_t, void*>> mLive;
};

// Classes a handle may come back as.
bool isHandleClass(mxArray const* handle);
// A real 1-by-1 uint64 array holding the handle.
mxArray* handleArray(uint64_t handle);

// The MATLAB class that holds each SDIF data type the modules convert, in
// both directions: double 64-bit float, single 32-bit float, int8/16/32 and
// uint8/16/32 the integer types of the same width, char text.
struct ClassDataType {
  mxClassID classID;
  SdifDataTypeE dataType;
};
extern ClassDataType const classDataTypes[9];
// 0 when the class has no SDIF data type.
SdifDataTypeE dataTypeOfClass(mxClassID classID);
// mxUNKNOWN_CLASS when the data type is not converted (64-bit integers,
// unknown codes).
mxClassID classOfDataType(SdifDataTypeE dataType);

// Whether the array holds plain real numbers of a numeric class (not
// complex, not sparse).
bool isRealNumeric(mxArray const* array);

// A signature from four character codes: a 1-by-4 text, or 4 real numbers
// each an integer code of a printable character that is no blank and none of
// the reserved characters ",;{}:".  Gives 0 and a reason otherwise.
SdifSignature signatureOfArray(mxArray const* array, char const** reason);
// The same test for four codes already taken from an array.
SdifSignature signatureOfCodes(double const codes[4], char const** reason);
// A real 1-by-4 double array of the signature's character codes.
mxArray* signatureCodesArray(SdifSignature signature);

// A 1-by-n text of the bytes (one character per byte, zero bytes
// included).
mxArray* textArray(char const* bytes, std::size_t count);
mxArray* textArray(std::string const& text);
// A 1-by-n cell array of texts.
mxArray* textCellRow(std::vector<std::string> const& texts);
// A real 1-by-1 double.
mxArray* doubleScalar(double value);

// Stops the object layer and the library, then releases the calling
// thread's library record, so that the thread-specific key holds no value
// whose destructor would run into the module's code after the host has
// unloaded it.  A later start creates a fresh record.  Never throws.
void shutDownLibrary();

// Text buffer for copying MATLAB texts: starts at 512 bytes and grows to
// exactly the text length plus one whenever a text needs more.
class TextBuffer {
public:
  TextBuffer() : mData(512, '\0') {}
  // Copies the text of the array; false when it is not text or does not fit.
  bool copy(mxArray const* array);
  char const* c_str() const { return mData.data(); }
  std::size_t size() const { return mData.size(); }

private:
  std::vector<char> mData;
};

#endif
