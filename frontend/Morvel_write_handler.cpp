// Entry point of the Morvel_write_handler module: argument checks, the
// seven commands and the registry of open files.
//
// Errors: every command error is thrown inside the module as a
// CommandError, and exceptions of the object layer and the standard library
// are turned into messages; the message is raised with mexErrMsgTxt only
// after every handler has been left.  The host's own error exit may itself
// be a C++ exception, and raising it inside a handler that catches
// everything would swallow it; no C++ exception ever leaves mexFunction.
#include <algorithm>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <exception>
#include <new>
#include <pthread.h>
#include <string>

#include "frontend.h"

char const* const frontendVersion_String = "1.1.0";
char const* const kestrinVersion_String = "1.4.11";

std::vector<Kestrin::SDIFEntity*> pList;

static char const* const version = "MATLAB R14 native";

extern "C" char const* mexVersion(void) { return version; }

bool CheckList(Kestrin::SDIFEntity const* entity) {
  return std::find(pList.begin(), pList.end(), entity) != pList.end();
}

void cleanup() {
  for (Kestrin::SDIFEntity* entity : pList) {
    // Closing first keeps a failing close away from the destructor.
    try {
      entity->Close();
    } catch (...) {
    }
    delete entity;
  }
  pList.clear();
}

void cleanupAndKEnd() {
  // Runs from the host's unload, outside any command: nothing may escape.
  try {
    cleanup();
    Kestrin::KestrinEnd();
  } catch (...) {
  }
  // The module's code may be unmapped after this; release the calling
  // thread's library record now, so that the thread-specific key holds no
  // value whose destructor would run into that code when the thread ends.
  // A later start creates a fresh record.
  void* record = pthread_getspecific(tGlobalsKey);
  if (record != nullptr) {
    pthread_setspecific(tGlobalsKey, nullptr);
    FreeGlobals(record);
  }
}

namespace {

[[noreturn]] void fail(char const* text) { throw CommandError(text); }

std::string cannotOpen(char const* name, char const* what) {
  return std::string("Morvel_write_handler :: Cannot open file ") + name +
         "\nsystem message is :: " + (what ? what : "");
}

bool isHandleClass(mxArray const* handle) {
  return mxIsInt32(handle) || mxIsInt64(handle) || mxIsUint32(handle) || mxIsUint64(handle);
}

// The registered entity whose address the handle holds, or null.  Only
// addresses are compared: an unknown value is never dereferenced.  A 32-bit
// handle class cannot hold a 64-bit address and then simply never matches.
Kestrin::SDIFEntity* registeredEntity(mxArray const* handle) {
  if (mxGetNumberOfElements(handle) == 0 || !isHandleClass(handle)) return nullptr;
  void const* data = mxGetData(handle);
  uint64_t value;
  if (mxIsInt32(handle))
    // Converted as a signed integer converts to an address: on a 32-bit
    // host a negative value holds an address of 2^31 or more.
    value = static_cast<uint64_t>(
        static_cast<uintptr_t>(static_cast<intptr_t>(*static_cast<int32_t const*>(data))));
  else if (mxIsUint32(handle))
    value = *static_cast<uint32_t const*>(data);
  else if (mxIsInt64(handle))
    value = static_cast<uint64_t>(*static_cast<int64_t const*>(data));
  else
    value = *static_cast<uint64_t const*>(data);
  for (Kestrin::SDIFEntity* entity : pList)
    if (static_cast<uint64_t>(reinterpret_cast<uintptr_t>(entity)) == value) return entity;
  return nullptr;
}

Kestrin::SDIFEntity* openEntity(mxArray const* handle) {
  Kestrin::SDIFEntity* entity = registeredEntity(handle);
  return entity != nullptr && entity->IsOpen() ? entity : nullptr;
}

void commandIssdif(int nlhs, mxArray* plhs[], int nrhs, mxArray const* prhs[]) {
  if (nrhs != 2) fail("Morvel_write_handler ::Wrong number of input arguments need filename");
  if (!mxIsChar(prhs[1])) fail("Morvel_write_handler ::Wrong type of input argument: want char");
  char name[1024] = {0};
  // A name that does not fit is not examined: its cut form could name
  // another file.
  bool const fits = mxGetString(prhs[1], name, sizeof name) == 0;
  if (nlhs <= 0) return;
  bool isSdif = false;
  try {
    isSdif = fits && SdifCheckFileFormat(name) != 0;
  } catch (Kestrin::SDIFException const&) {
    // A file that cannot be examined is no SDIF file; the check turned the
    // library's error output off and could not turn it on again.
    SdifEnableErrorOutput();
    isSdif = false;
  }
  plhs[0] = mxCreateDoubleMatrix(1, 1, mxREAL);
  *mxGetPr(plhs[0]) = isSdif ? 1.0 : 0.0;
}

void commandOpen(int nlhs, mxArray* plhs[], int nrhs, mxArray const* prhs[]) {
  if (nrhs != 2 && nrhs != 3)
    fail("Morvel_write_handler ::Wrong number of input arguments need filename");
  if (nlhs > 1) fail("Morvel_write_handler ::Wrong number of output arguments (at most 1 )");
  char name[1024] = {0};
  if (mxGetString(prhs[1], name, sizeof name) != 0)
    fail("Morvel_write_handler :: Could not convert your 1 argument (filename) into string data.");

  Kestrin::SDIFEntity* entity = nullptr;
  for (Kestrin::SDIFEntity* candidate : pList)
    if (!candidate->IsOpen()) {
      entity = candidate;
      break;
    }
  if (entity == nullptr) {
    try {
      pList.reserve(pList.size() + 1);
      entity = new Kestrin::SDIFEntity;
    } catch (std::bad_alloc const&) {
      entity = nullptr;
    }
    if (entity == nullptr) fail("Morvel_write_handler :: Failed allocating Kestrin file");
    pList.push_back(entity);
  }

  if (nrhs == 3 && mxIsStruct(prhs[2])) {
    mxArray const* header = prhs[2];
    bool const hasElement = mxGetNumberOfElements(header) > 0;
    try {
      if (hasElement) {
        addNVTs(entity, mxGetField(header, 0, headNVT_fieldString));
        addTYPs(entity, mxGetField(header, 0, headTYP_fieldString));
      }
    } catch (std::exception const& e) {
      throw CommandError(cannotOpen(name, e.what()));
    }
    mxArray const* ids = hasElement ? mxGetField(header, 0, headIDS_fieldString) : nullptr;
    if (ids != nullptr && mxGetNumberOfElements(ids) > 0)
      mexWarnMsgTxt("Morvel_write_handler :: Writing of IDS String not yet supported - skipped");
  }

  bool opened = false;
  try {
    opened = entity->OpenWrite(name);
  } catch (std::exception const& e) {
    throw CommandError(cannotOpen(name, e.what()));
  }
  if (!opened) throw CommandError(std::string("Morvel_write_handler :: Cannot open file ") + name);

  plhs[0] = mxCreateNumericMatrix(1, 1, mxUINT64_CLASS, mxREAL);
  *static_cast<uint64_t*>(mxGetData(plhs[0])) =
      static_cast<uint64_t>(reinterpret_cast<uintptr_t>(entity));
}

void commandClose(int nlhs, mxArray* plhs[], int nrhs, mxArray const* prhs[]) {
  if (nrhs != 2)
    fail("Morvel_write_handler :: Wrong number of input arguments, need to have filepointer");
  if (nlhs > 1) fail("Morvel_write_handler :: Wrong number of output arguments (at most 1 )");
  if (mxGetNumberOfElements(prhs[1]) != 1) fail("Morvel_write_handler :: argument should be scalar");
  if (!isHandleClass(prhs[1]))
    fail("Morvel_write_handler :: can only handle argument types int32/int64/uint32/uint64. Cannot close file!");
  Kestrin::SDIFEntity* entity = openEntity(prhs[1]);
  bool const closed = entity != nullptr && entity->Close();
  if (nlhs > 0) {
    plhs[0] = mxCreateNumericMatrix(1, 1, mxUINT32_CLASS, mxREAL);
    *static_cast<uint32_t*>(mxGetData(plhs[0])) = closed ? 1u : 0u;
  }
}

void commandWrite(int nlhs, mxArray* plhs[], int nrhs, mxArray const* prhs[]) {
  if (nrhs != 3)
    fail("Morvel_write_handler :: Wrong number of input arguments, need to have filepointer and data data write");
  if (nlhs > 1) fail("Morvel_write_handler :: Wrong number of output arguments (at most 1)");
  if (!isHandleClass(prhs[1]))
    fail("Morvel_write_handler :: Wcan only filepointer argument types int32/int64/uint32/uint64!");
  Kestrin::SDIFEntity* entity = openEntity(prhs[1]);
  if (entity == nullptr) fail("Morvel_write_handler :: Winvalid file pointer");
  int const written = writeData(entity, prhs[2]);
  if (nlhs == 1) {
    plhs[0] = mxCreateDoubleMatrix(1, 1, mxREAL);
    *mxGetPr(plhs[0]) = written;
  }
}

void commandVersion() {
  mexPrintf("Morvel_write_handler: Version %s\n", frontendVersion_String);
  mexPrintf("Kestrin Version %s\n", kestrinVersion_String);
}

void commandHelp() {
  mexPrintf("Morvel_write_handler: Version %s\n", frontendVersion_String);
  mexPrintf("issdif    : check sdiffile\n");
  mexPrintf("open      : open file \n");
  mexPrintf("write      : read from file \n");
  mexPrintf("close     : close file\n");
  mexPrintf("clear     : close all files and release memory\n");
  mexPrintf("version   : display version number\n");
  mexPrintf("help      : this short help\n");
}

void dispatch(int nlhs, mxArray* plhs[], int nrhs, mxArray const* prhs[]) {
  if (Kestrin::KestrinInit("")) mexAtExit(cleanupAndKEnd);
  if (nrhs < 1 || nrhs > 3)
    fail("Morvel_write_handler ::Wrong number of input arguments (at least 1, at most 3 )");
  char command[128] = {0};
  if (mxGetString(prhs[0], command, sizeof command) != 0)
    fail("Morvel_write_handler ::no command at first argument");

  if (std::strcmp(command, "issdif") == 0)
    commandIssdif(nlhs, plhs, nrhs, prhs);
  else if (std::strcmp(command, "clear") == 0)
    cleanup();
  else if (std::strcmp(command, "open") == 0)
    commandOpen(nlhs, plhs, nrhs, prhs);
  else if (std::strcmp(command, "close") == 0)
    commandClose(nlhs, plhs, nrhs, prhs);
  else if (std::strcmp(command, "write") == 0)
    commandWrite(nlhs, plhs, nrhs, prhs);
  else if (std::strcmp(command, "version") == 0)
    commandVersion();
  else if (std::strcmp(command, "help") == 0)
    commandHelp();
  else
    fail("Morvel_write_handler:: unknown command");
}

// The message of the failed command, kept outside every handler so that it
// can be raised after the handlers are left.
char raisedMessage[16384];

void keepMessage(char const* text) {
  std::snprintf(raisedMessage, sizeof raisedMessage, "%s", text ? text : "");
}

void keepMessage(char const* prefix, char const* text) {
  std::snprintf(raisedMessage, sizeof raisedMessage, "%s%s", prefix, text ? text : "");
}

}  // namespace

extern "C" void mexFunction(int nlhs, mxArray* plhs[], int nrhs, mxArray const* prhs[]) {
  bool failed = true;
  try {
    dispatch(nlhs, plhs, nrhs, prhs);
    failed = false;
  } catch (CommandError const& e) {
    keepMessage(e.text().c_str());
  } catch (std::bad_alloc const&) {
    keepMessage("Morvel_write_handler :: out of memory");
  } catch (std::exception const& e) {
    keepMessage("Morvel_write_handler :: ", e.what());
  } catch (...) {
    keepMessage("Morvel_write_handler :: unknown error");
  }
  if (failed) mexErrMsgTxt(raisedMessage);
}
