// Commands of the Morvel_read_handler module and its registry of open files.
//
// Every command error is thrown as a CommandError with its identifier;
// runCommand raises it after every handler has been left.  Warnings are
// collected while a command works and given once it has returned.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "reader.h"

namespace readhandler {

char const* const programName = "Morvel_read_handler";

void fail(char const* what, std::string const& text) {
  throw CommandError(std::string(programName) + ":" + what, text);
}

namespace {

std::string const prefix = std::string(programName) + " :: ";

// The open files, and the handles given out for them.  A handle is only
// ever compared with the table; a closed file's handle never matches again.
std::vector<std::unique_ptr<ReaderFile>> files;
HandleTable handles;
bool exitRegistered = false;

// The warnings of the command running; given after it has returned its
// results and left every handler, so that a warning the user turned into an
// error leaves the host's way, as any error of the host does.
Warnings pending;

void closeAll() {
  for (auto& f : files) handles.retire(f.get());
  handles.clear();
  files.clear();
  releaseReadingMemory();
}

// Runs when the host unloads the module, outside any command.
void unload() {
  try {
    closeAll();
  } catch (...) {
  }
  exitRegistered = false;
  shutDownLibrary();
}

struct Command {
  char const* name;
  int minInputs, maxInputs;  // after the command text
  int maxOutputs;
  char const* usage;         // the call, for messages and help
  char const* help;
  void (*run)(Command const& command, int nlhs, mxArray* plhs[], int nrhs, mxArray const* prhs[]);
};

[[noreturn]] void usageError(Command const& c, char const* what, std::string const& problem) {
  fail(what, prefix + c.name + ": " + problem + "; the call is " + c.usage);
}

// The text of argument i (from 1 for the command's first argument).
std::string textArgument(Command const& c, mxArray const* array, int i, char const* what) {
  TextBuffer buffer;
  if (array == nullptr || !mxIsChar(array) || (mxGetM(array) > 1 && mxGetNumberOfElements(array) > 0) ||
      !buffer.copy(array))
    usageError(c, what, "argument " + std::to_string(i) + " has to be a text");
  return buffer.c_str();
}

ReaderFile* openFile(mxArray const* handle) {
  auto* file = static_cast<ReaderFile*>(handles.find(handle));
  if (file == nullptr) return nullptr;
  for (auto const& f : files)
    if (f.get() == file) return file;
  return nullptr;
}

// The open file of a handle argument; anything else is an error.
ReaderFile& fileArgument(Command const& c, mxArray const* handle) {
  if (!isHandleClass(handle) || mxGetNumberOfElements(handle) != 1 || mxIsComplex(handle))
    usageError(c, "handle",
               "argument 1 has to be a file handle as \"open\" returns it (a uint64 scalar)");
  ReaderFile* file = openFile(handle);
  if (file == nullptr)
    fail("handle", prefix + c.name +
                       ": the handle is not that of an open file (it was closed, cleared, or never "
                       "given out by \"open\")");
  return *file;
}

bool realScalar(mxArray const* array, double& value) {
  if (!isRealNumeric(array) || mxGetNumberOfElements(array) != 1) return false;
  void const* data = mxGetData(array);
  switch (mxGetClassID(array)) {
    case mxDOUBLE_CLASS: value = *static_cast<double const*>(data); return true;
    case mxSINGLE_CLASS: value = *static_cast<float const*>(data); return true;
    case mxINT8_CLASS: value = *static_cast<int8_t const*>(data); return true;
    case mxUINT8_CLASS: value = *static_cast<uint8_t const*>(data); return true;
    case mxINT16_CLASS: value = *static_cast<int16_t const*>(data); return true;
    case mxUINT16_CLASS: value = *static_cast<uint16_t const*>(data); return true;
    case mxINT32_CLASS: value = *static_cast<int32_t const*>(data); return true;
    case mxUINT32_CLASS: value = *static_cast<uint32_t const*>(data); return true;
    case mxINT64_CLASS: value = static_cast<double>(*static_cast<int64_t const*>(data)); return true;
    case mxUINT64_CLASS: value = static_cast<double>(*static_cast<uint64_t const*>(data)); return true;
    default: return false;
  }
}

void commandOpen(Command const& c, int, mxArray* plhs[], int, mxArray const* prhs[]) {
  std::string const name = textArgument(c, prhs[1], 1, "filename");
  std::unique_ptr<ReaderFile> file(new ReaderFile(name));
  files.reserve(files.size() + 1);
  uint64_t const handle = handles.issue(file.get());
  files.push_back(std::move(file));
  plhs[0] = handleArray(handle);
}

void commandHeader(Command const& c, int, mxArray* plhs[], int, mxArray const* prhs[]) {
  ReaderFile& file = fileArgument(c, prhs[1]);
  plhs[0] = headerArray(file.entity(), file.name(), pending);
}

void commandRead(Command const& c, int, mxArray* plhs[], int nrhs, mxArray const* prhs[]) {
  ReaderFile& file = fileArgument(c, prhs[1]);
  std::size_t count = std::numeric_limits<std::size_t>::max();
  if (nrhs == 3) {
    double n = 0;
    if (!realScalar(prhs[2], n) || !(n >= 0) || (n != std::floor(n) && !std::isinf(n)))
      usageError(c, "argument", "argument 2 (the number of frames) has to be a whole number from 0 up, or Inf");
    if (n < 1e18) count = static_cast<std::size_t>(n);
  }
  FrameList frames(file.name());
  file.read(count, frames, pending);
  plhs[0] = frames.release();
}

void commandIndex(Command const& c, int, mxArray* plhs[], int, mxArray const* prhs[]) {
  ReaderFile& file = fileArgument(c, prhs[1]);
  plhs[0] = file.index(pending);
}

void commandSeek(Command const& c, int, mxArray* plhs[], int, mxArray const* prhs[]) {
  ReaderFile& file = fileArgument(c, prhs[1]);
  double time = 0;
  if (!realScalar(prhs[2], time) || std::isnan(time))
    usageError(c, "argument", "argument 2 (the time) has to be a real number");
  double found = 0;
  if (file.seek(time, found, pending))
    plhs[0] = doubleScalar(found);
  else
    plhs[0] = mxCreateDoubleMatrix(0, 0, mxREAL);
}

void commandRewind(Command const& c, int, mxArray*[], int, mxArray const* prhs[]) {
  ReaderFile& file = fileArgument(c, prhs[1]);
  file.rewind(pending);
}

void commandColumns(Command const& c, int, mxArray* plhs[], int, mxArray const* prhs[]) {
  ReaderFile& file = fileArgument(c, prhs[1]);
  char const* reason = nullptr;
  SdifSignature const signature = signatureOfArray(prhs[2], &reason);
  if (signature == 0) usageError(c, "argument", std::string("argument 2 (the matrix signature) ") + reason);
  plhs[0] = columnNames(file.file(), signature);
}

void commandLoad(Command const& c, int nlhs, mxArray* plhs[], int, mxArray const* prhs[]) {
  std::string const name = textArgument(c, prhs[1], 1, "filename");
  typedef std::unique_ptr<mxArray, void (*)(mxArray*)> Owned;
  Owned header(nullptr, mxDestroyArray);
  Owned frames(nullptr, mxDestroyArray);
  {
    ReaderFile file(name);
    if (nlhs > 1) header.reset(headerArray(file.entity(), file.name(), pending));
    FrameList list(file.name());
    file.read(std::numeric_limits<std::size_t>::max(), list, pending);
    frames.reset(list.release());
  }
  plhs[0] = frames.release();
  if (nlhs > 1) plhs[1] = header.release();
}

void commandClose(Command const& c, int nlhs, mxArray* plhs[], int, mxArray const* prhs[]) {
  mxArray const* handle = prhs[1];
  if (!isHandleClass(handle) || mxGetNumberOfElements(handle) != 1 || mxIsComplex(handle))
    usageError(c, "handle", "argument 1 has to be a file handle as \"open\" returns it (a uint64 scalar)");
  ReaderFile* file = openFile(handle);
  if (file != nullptr) {
    handles.retire(file);
    files.erase(std::find_if(files.begin(), files.end(),
                             [file](std::unique_ptr<ReaderFile> const& f) { return f.get() == file; }));
  }
  if (nlhs > 0) {
    plhs[0] = mxCreateNumericMatrix(1, 1, mxUINT32_CLASS, mxREAL);
    *static_cast<uint32_t*>(mxGetData(plhs[0])) = file != nullptr ? 1u : 0u;
  }
}

void commandClear(Command const&, int, mxArray*[], int, mxArray const*[]) { closeAll(); }

void commandVersion(Command const&, int, mxArray*[], int, mxArray const*[]) {
  mexPrintf("%s: Version %s\n", programName, frontendVersion_String);
  mexPrintf("Kestrin Version %s\n", kestrinVersion_String);
}

void commandHelp(Command const&, int, mxArray*[], int, mxArray const*[]);

Command const commands[] = {
    {"open", 1, 1, 1, "h = Morvel_read_handler('open', name)",
     "opens an SDIF file for reading; name may end in \"::\" and a selection", commandOpen},
    {"header", 1, 1, 1, "header = Morvel_read_handler('header', h)",
     "the header as the writer's \"open\" takes it (NVT, TYP, IDS)", commandHeader},
    {"read", 1, 2, 1, "frames = Morvel_read_handler('read', h[, n])",
     "the next n selected frames (all remaining ones without n); 1-by-0 at the end", commandRead},
    {"index", 1, 1, 1, "d = Morvel_read_handler('index', h)",
     "time, stream, fsig and nbmatrix of every selected frame; the reading position stays",
     commandIndex},
    {"seek", 2, 2, 1, "t = Morvel_read_handler('seek', h, time)",
     "the next read starts at the first selected frame at or after time; its time, or []",
     commandSeek},
    {"rewind", 1, 1, 0, "Morvel_read_handler('rewind', h)", "back to the first frame", commandRewind},
    {"columns", 2, 2, 1, "c = Morvel_read_handler('columns', h, msig)",
     "the column names of matrix type msig (4 character codes or a 4-character text)",
     commandColumns},
    {"load", 1, 1, 2, "[frames, header] = Morvel_read_handler('load', name)",
     "opens, reads the header and every selected frame, closes", commandLoad},
    {"close", 1, 1, 1, "ok = Morvel_read_handler('close', h)", "closes the file: 1 if it was open, else 0",
     commandClose},
    {"clear", 0, 0, 0, "Morvel_read_handler('clear')", "closes all files", commandClear},
    {"version", 0, 0, 0, "Morvel_read_handler('version')", "prints the version numbers", commandVersion},
    {"help", 0, 0, 0, "Morvel_read_handler('help')", "prints this help", commandHelp},
};

void commandHelp(Command const&, int, mxArray*[], int, mxArray const*[]) {
  mexPrintf("%s: Version %s -- reads SDIF files into the structures Morvel_write_handler takes\n",
            programName, frontendVersion_String);
  for (Command const& c : commands) mexPrintf("  %-52s %s\n", c.usage, c.help);
}

void dispatch(int nlhs, mxArray* plhs[], int nrhs, mxArray const* prhs[]) {
  // In a host that shares one library between both modules, only the first
  // start reports itself; each module registers its own clean-up.
  bool const started = Kestrin::KestrinInit("");
  if (started || !exitRegistered) {
    mexAtExit(unload);
    exitRegistered = true;
  }
  if (nrhs < 1)
    fail("nargin", prefix + "no command: the first argument names one (Morvel_read_handler('help') lists them)");
  char name[128] = {0};
  if (prhs[0] == nullptr || !mxIsChar(prhs[0]) || mxGetString(prhs[0], name, sizeof name) != 0)
    fail("command", prefix + "the first argument has to be a command text (Morvel_read_handler('help') lists them)");
  for (Command const& c : commands) {
    if (std::strcmp(name, c.name) != 0) continue;
    int const inputs = nrhs - 1;
    if (inputs < c.minInputs || inputs > c.maxInputs)
      fail("nargin", prefix + c.name + ": " + std::to_string(inputs) + " argument" + (inputs == 1 ? "" : "s") +
                         " after the command; the call is " + c.usage);
    if (nlhs > c.maxOutputs)
      fail("nargout", prefix + c.name + ": " + std::to_string(nlhs) + " outputs requested; the call is " + c.usage);
    c.run(c, nlhs, plhs, nrhs, prhs);
    return;
  }
  fail("command", prefix + "unknown command \"" + name + "\" (Morvel_read_handler('help') lists the commands)");
}

}  // namespace

namespace {

// Whether a command is running.  A command may call into the host (for
// arrays it makes), and a function of the user's path can stand in for the
// one called and call the module again; such a call could close the file
// being read under the running command, so it is refused (the host's call
// then fails and the module makes the array itself).
bool running = false;

void dispatchOnce(int nlhs, mxArray* plhs[], int nrhs, mxArray const* prhs[]) {
  running = true;
  try {
    dispatch(nlhs, plhs, nrhs, prhs);
  } catch (...) {
    running = false;
    throw;
  }
  running = false;
}

void refuseNested(int, mxArray*[], int, mxArray const*[]) {
  fail("busy", prefix + "called while one of its own commands runs (from a function that "
                        "command called); the call is refused");
}

}  // namespace

void mexFunctionBody(int nlhs, mxArray* plhs[], int nrhs, mxArray const* prhs[]) {
  if (running) {
    // The running command's warnings stay its own.
    runCommand(programName, refuseNested, nlhs, plhs, nrhs, prhs);
    return;
  }
  pending.clear();
  runCommand(programName, dispatchOnce, nlhs, plhs, nrhs, prhs);
  pending.give();
}

}  // namespace readhandler
