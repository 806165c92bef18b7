// In-process stand-in for the host's external interface, for unit tests:
// the array and mex functions the front end uses, plus the constructors and
// setters that tests need to build arguments.  Arrays are column-major;
// texts hold one byte per character.
#ifndef MEX_STANDIN_MEX_H
#define MEX_STANDIN_MEX_H

#include <cstddef>
#include <cstdint>

typedef struct mxArray_tag mxArray;
typedef std::size_t mwSize;
typedef std::size_t mwIndex;

typedef enum {
  mxUNKNOWN_CLASS = 0,
  mxCELL_CLASS,
  mxSTRUCT_CLASS,
  mxLOGICAL_CLASS,
  mxCHAR_CLASS,
  mxVOID_CLASS,
  mxDOUBLE_CLASS,
  mxSINGLE_CLASS,
  mxINT8_CLASS,
  mxUINT8_CLASS,
  mxINT16_CLASS,
  mxUINT16_CLASS,
  mxINT32_CLASS,
  mxUINT32_CLASS,
  mxINT64_CLASS,
  mxUINT64_CLASS,
  mxFUNCTION_CLASS
} mxClassID;

typedef enum { mxREAL = 0, mxCOMPLEX = 1 } mxComplexity;

// One byte per character, as in Octave.
typedef char mxChar;

extern "C" {

// The module's entry point, defined by the front end.
void mexFunction(int nlhs, mxArray* plhs[], int nrhs, mxArray const* prhs[]);

// mex functions.
void mexErrMsgTxt(char const* text);  // throws MexStandinError (mexstandin.h)
void mexWarnMsgTxt(char const* text);
void mexErrMsgIdAndTxt(char const* id, char const* format, ...);  // throws MexStandinError
void mexWarnMsgIdAndTxt(char const* id, char const* format, ...);
int mexPrintf(char const* format, ...);
int mexAtExit(void (*function)(void));
// Calls a host function; returns null on success, else an error array.
// The stand-in knows builtin("zeros", m, n, class) only.
mxArray* mexCallMATLABWithTrap(int nlhs, mxArray* plhs[], int nrhs, mxArray* prhs[], char const* name);

// Class and shape queries.
bool mxIsChar(mxArray const* a);
bool mxIsCell(mxArray const* a);
bool mxIsStruct(mxArray const* a);
bool mxIsNumeric(mxArray const* a);
bool mxIsLogical(mxArray const* a);
bool mxIsComplex(mxArray const* a);
bool mxIsSparse(mxArray const* a);
bool mxIsDouble(mxArray const* a);
bool mxIsSingle(mxArray const* a);
bool mxIsInt8(mxArray const* a);
bool mxIsUint8(mxArray const* a);
bool mxIsInt16(mxArray const* a);
bool mxIsUint16(mxArray const* a);
bool mxIsInt32(mxArray const* a);
bool mxIsUint32(mxArray const* a);
bool mxIsInt64(mxArray const* a);
bool mxIsUint64(mxArray const* a);
mxClassID mxGetClassID(mxArray const* a);
std::size_t mxGetM(mxArray const* a);
std::size_t mxGetN(mxArray const* a);
std::size_t mxGetNumberOfElements(mxArray const* a);
mwSize mxGetNumberOfDimensions(mxArray const* a);
mwSize const* mxGetDimensions(mxArray const* a);

// Data and text.
void* mxGetData(mxArray const* a);
double* mxGetPr(mxArray const* a);
double mxGetScalar(mxArray const* a);  // first element as a double, 0 when empty
mxChar* mxGetChars(mxArray const* a);
int mxGetString(mxArray const* a, char* buffer, mwSize length);

// Structures and cells.
mxArray* mxGetField(mxArray const* a, mwIndex index, char const* name);
mxArray* mxGetFieldByNumber(mxArray const* a, mwIndex index, int number);
int mxGetFieldNumber(mxArray const* a, char const* name);
char const* mxGetFieldNameByNumber(mxArray const* a, int number);
int mxGetNumberOfFields(mxArray const* a);
mxArray* mxGetCell(mxArray const* a, mwIndex index);

// Construction.
mxArray* mxCreateDoubleMatrix(mwSize m, mwSize n, mxComplexity complexity);
mxArray* mxCreateDoubleScalar(double value);
mxArray* mxCreateNumericMatrix(mwSize m, mwSize n, mxClassID classID, mxComplexity complexity);
// As mxCreateNumericMatrix; the stand-in fills the elements with 0xA5
// bytes, so that an element the module forgets to set shows.
mxArray* mxCreateUninitNumericMatrix(mwSize m, mwSize n, mxClassID classID,
                                     mxComplexity complexity);
mxArray* mxCreateNumericArray(mwSize ndim, mwSize const* dims, mxClassID classID,
                              mxComplexity complexity);
mxArray* mxCreateLogicalMatrix(mwSize m, mwSize n);
mxArray* mxCreateString(char const* text);
mxArray* mxCreateCharArray(mwSize ndim, mwSize const* dims);  // zero-filled; fill through mxGetData
mxArray* mxCreateCellMatrix(mwSize m, mwSize n);
mxArray* mxCreateStructMatrix(mwSize m, mwSize n, int nfields, char const** names);
int mxAddField(mxArray* a, char const* name);
void mxSetCell(mxArray* a, mwIndex index, mxArray* value);  // takes ownership
void mxSetField(mxArray* a, mwIndex index, char const* name, mxArray* value);  // takes ownership
// Takes ownership of value; the previous value is left to the caller.
void mxSetFieldByNumber(mxArray* a, mwIndex index, int number, mxArray* value);
mxArray* mxDuplicateArray(mxArray const* a);  // deep copy
void mxDestroyArray(mxArray* a);
}

#endif
