// Entry point of the Morvel_write_handler module: argument checks, the
// seven commands and the registry of open files.
//
// Errors: every command error is thrown inside the module as a
// CommandError with its identifier, and exceptions of the object layer and
// the standard library are turned into messages; runCommand raises the
// message only after every handler has been left, and no C++ exception ever
// leaves mexFunction.
#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <exception>
#include <map>
#include <new>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "frontend.h"

char const* const programName = "Morvel_write_handler";

std::vector<Kestrin::SDIFEntity*> pList;

extern "C" char const* mexVersion(void) { return mexVersion_String; }

void fail(char const* what, std::string text) {
  throw CommandError(std::string(programName) + ":" + what, std::move(text));
}

namespace {

// The handles given out; an entity's handle is retired when it closes.
HandleTable handles;

// The file on disk that each entity open for writing holds.
struct FileId {
  dev_t device;
  ino_t inode;
};
std::map<Kestrin::SDIFEntity const*, FileId> openFiles;

bool fileIdOf(char const* name, FileId& id) {
  struct stat st;
  if (stat(name, &st) != 0) return false;
  id.device = st.st_dev;
  id.inode = st.st_ino;
  return true;
}

// Whatever the module remembers of the entity's file is dropped.
void forgetFile(Kestrin::SDIFEntity const* entity) {
  handles.retire(entity);
  openFiles.erase(entity);
  resetWriteOrder(entity);
}

}  // namespace

bool CheckList(Kestrin::SDIFEntity const* entity) {
  return std::find(pList.begin(), pList.end(), entity) != pList.end();
}

void cleanup() {
  for (Kestrin::SDIFEntity* entity : pList) {
    forgetFile(entity);
    // Closing first keeps a failing close away from the destructor.
    try {
      entity->Close();
    } catch (...) {
    }
    delete entity;
  }
  pList.clear();
  handles.clear();
}

void cleanupAndKEnd() {
  // Runs from the host's unload, outside any command: nothing may escape.
  try {
    cleanup();
  } catch (...) {
  }
  // The module's code may be unmapped after this.
  shutDownLibrary();
}

namespace {

std::string cannotOpen(char const* name, char const* what) {
  return std::string("Morvel_write_handler :: Cannot open file ") + name +
         "\nsystem message is :: " + (what ? what : "");
}

// The registered entity whose live handle the array holds, or null.  Handles
// are only compared with the table: an unknown value is never dereferenced.
Kestrin::SDIFEntity* registeredEntity(mxArray const* handle) {
  auto* entity = static_cast<Kestrin::SDIFEntity*>(handles.find(handle));
  return entity != nullptr && CheckList(entity) ? entity : nullptr;
}

Kestrin::SDIFEntity* openEntity(mxArray const* handle) {
  Kestrin::SDIFEntity* entity = registeredEntity(handle);
  return entity != nullptr && entity->IsOpen() ? entity : nullptr;
}

// Names the library would take for a standard stream or split at a
// selection do not name the file to write: refused before anything opens.
void requireFileName(char const* name) {
  static char const* const streams[] = {"-", "stdin", "stdout", "stderr"};
  if (name[0] == '\0')
    fail("filename", "Morvel_write_handler :: Cannot open file : the name is empty");
  for (char const* stream : streams)
    if (std::strcmp(name, stream) == 0)
      fail("filename", std::string("Morvel_write_handler :: Cannot open file ") + name +
                           " : this name stands for a standard stream, not a file (write ./" +
                           name + " for a file of that name)");
  if (std::strstr(name, "::") != nullptr)
    fail("filename", std::string("Morvel_write_handler :: Cannot open file ") + name +
                         " : \"::\" starts a selection, which only reading takes");
}

// An entity of the registry that still writes the same file on disk is
// closed first, so that its buffered frames cannot land over the new file.
void closeEarlierWriter(char const* name) {
  FileId id;
  if (!fileIdOf(name, id)) return;
  for (Kestrin::SDIFEntity* entity : pList) {
    auto const found = openFiles.find(entity);
    if (found == openFiles.end() || !entity->IsOpen() || found->second.device != id.device ||
        found->second.inode != id.inode)
      continue;
    std::string text = std::string("Morvel_write_handler :: ") + name +
                       " was still open for writing through an earlier handle; that handle is "
                       "closed and the file is written afresh";
    forgetFile(entity);
    try {
      entity->Close();
    } catch (std::exception const& e) {
      text += std::string(" (closing it: ") + e.what() + ")";
    }
    warnWithId("Morvel_write_handler:reopened", text);
  }
}

// After a failed open nothing of it may remain: the file it created is
// closed and removed, the entity and its header data are destroyed.
void discardFailedOpen(Kestrin::SDIFEntity* entity, char const* name) {
  forgetFile(entity);
  SdifFileT* const file = entity->GetFile();
  FileId created{};
  bool opened = SdifFStream(file) != nullptr;
  if (opened) {
    struct stat st;
    opened = fstat(fileno(SdifFStream(file)), &st) == 0 && S_ISREG(st.st_mode);
    created.device = st.st_dev;
    created.inode = st.st_ino;
  }
  try {
    entity->Close();
  } catch (...) {
  }
  FileId now;
  if (opened && fileIdOf(name, now) && now.device == created.device && now.inode == created.inode)
    unlink(name);
  pList.erase(std::remove(pList.begin(), pList.end(), entity), pList.end());
  delete entity;
}

void commandIssdif(int nlhs, mxArray* plhs[], int nrhs, mxArray const* prhs[]) {
  if (nrhs != 2) fail("nargin", "Morvel_write_handler ::Wrong number of input arguments need filename");
  if (!mxIsChar(prhs[1])) fail("argument", "Morvel_write_handler ::Wrong type of input argument: want char");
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

// The header structure of "open": empty means none; anything else must be
// one structure.
mxArray const* headerArgument(int nrhs, mxArray const* prhs[], char const* name) {
  if (nrhs != 3 || mxGetNumberOfElements(prhs[2]) == 0) return nullptr;
  mxArray const* header = prhs[2];
  if (!mxIsStruct(header))
    fail("header", std::string("Morvel_write_handler :: Cannot open file ") + name +
                       " : the header (argument 3) has to be a structure");
  if (mxGetNumberOfElements(header) != 1)
    fail("header", std::string("Morvel_write_handler :: Cannot open file ") + name +
                       " : the header (argument 3) has to be a single structure, not an array of " +
                       std::to_string(mxGetNumberOfElements(header)));
  return header;
}

Kestrin::SDIFEntity* entityForOpen() {
  for (Kestrin::SDIFEntity* candidate : pList)
    if (!candidate->IsOpen()) return candidate;
  Kestrin::SDIFEntity* entity = nullptr;
  try {
    pList.reserve(pList.size() + 1);
    entity = new Kestrin::SDIFEntity;
  } catch (std::bad_alloc const&) {
    entity = nullptr;
  }
  if (entity == nullptr) fail("nomem", "Morvel_write_handler :: Failed allocating Kestrin file");
  pList.push_back(entity);
  return entity;
}

void commandOpen(int nlhs, mxArray* plhs[], int nrhs, mxArray const* prhs[]) {
  if (nrhs != 2 && nrhs != 3)
    fail("nargin", "Morvel_write_handler ::Wrong number of input arguments need filename");
  if (nlhs > 1) fail("nargout", "Morvel_write_handler ::Wrong number of output arguments (at most 1 )");
  char name[1024] = {0};
  if (mxGetString(prhs[1], name, sizeof name) != 0)
    fail("filename", "Morvel_write_handler :: Could not convert your 1 argument (filename) into string data.");
  requireFileName(name);
  mxArray const* header = headerArgument(nrhs, prhs, name);
  closeEarlierWriter(name);

  Kestrin::SDIFEntity* entity = entityForOpen();
  try {
    if (header != nullptr) {
      try {
        addNVTs(entity, mxGetField(header, 0, headNVT_fieldString));
        addTYPs(entity, mxGetField(header, 0, headTYP_fieldString));
      } catch (std::exception const& e) {
        fail("open", cannotOpen(name, e.what()));
      }
      mxArray const* ids = mxGetField(header, 0, headIDS_fieldString);
      if (ids != nullptr && mxGetNumberOfElements(ids) > 0)
        warnWithId("Morvel_write_handler:IDS",
                   "Morvel_write_handler :: Writing of IDS String not yet supported - skipped");
    }
    bool opened = false;
    try {
      opened = entity->OpenWrite(name);
    } catch (std::exception const& e) {
      fail("open", cannotOpen(name, e.what()));
    }
    if (!opened) fail("open", std::string("Morvel_write_handler :: Cannot open file ") + name);
  } catch (...) {
    discardFailedOpen(entity, name);
    throw;
  }

  FileId id;
  if (fileIdOf(name, id)) openFiles[entity] = id;
  resetWriteOrder(entity);
  plhs[0] = handleArray(handles.issue(entity));
}

void commandClose(int nlhs, mxArray* plhs[], int nrhs, mxArray const* prhs[]) {
  if (nrhs != 2)
    fail("nargin", "Morvel_write_handler :: Wrong number of input arguments, need to have filepointer");
  if (nlhs > 1) fail("nargout", "Morvel_write_handler :: Wrong number of output arguments (at most 1 )");
  if (mxGetNumberOfElements(prhs[1]) != 1) fail("handle", "Morvel_write_handler :: argument should be scalar");
  if (!isHandleClass(prhs[1]))
    fail("handle", "Morvel_write_handler :: can only handle argument types int32/int64/uint32/uint64. Cannot close file!");
  Kestrin::SDIFEntity* entity = openEntity(prhs[1]);
  bool closed = false;
  if (entity != nullptr) {
    forgetFile(entity);
    try {
      closed = entity->Close();
    } catch (std::exception const& e) {
      fail("close", std::string("Morvel_write_handler :: ") + e.what());
    }
  }
  if (nlhs > 0) {
    plhs[0] = mxCreateNumericMatrix(1, 1, mxUINT32_CLASS, mxREAL);
    *static_cast<uint32_t*>(mxGetData(plhs[0])) = closed ? 1u : 0u;
  }
}

void commandWrite(int nlhs, mxArray* plhs[], int nrhs, mxArray const* prhs[]) {
  if (nrhs != 3)
    fail("nargin", "Morvel_write_handler :: Wrong number of input arguments, need to have filepointer and data data write");
  if (nlhs > 1) fail("nargout", "Morvel_write_handler :: Wrong number of output arguments (at most 1)");
  if (!isHandleClass(prhs[1]))
    fail("handle", "Morvel_write_handler :: Wcan only filepointer argument types int32/int64/uint32/uint64!");
  Kestrin::SDIFEntity* entity = openEntity(prhs[1]);
  if (entity == nullptr) fail("handle", "Morvel_write_handler :: Winvalid file pointer");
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
    fail("nargin", "Morvel_write_handler ::Wrong number of input arguments (at least 1, at most 3 )");
  char command[128] = {0};
  if (mxGetString(prhs[0], command, sizeof command) != 0)
    fail("command", "Morvel_write_handler ::no command at first argument");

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
    fail("command", "Morvel_write_handler:: unknown command");
}

}  // namespace

extern "C" void mexFunction(int nlhs, mxArray* plhs[], int nrhs, mxArray const* prhs[]) {
  runCommand(programName, dispatch, nlhs, plhs, nrhs, prhs);
}
