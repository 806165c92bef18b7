#include "cut.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "kestrin.h"
#include "progress.h"
#include "reader.h"

namespace sdifcli {

using namespace Kestrin;

namespace {

// The temporary file of a cut in progress, removed when the cut does not
// complete: on every way out of the scope and on the usual signals.
char gTempPath[4096];

void RemoveTempAndDie(int sig) {
  if (gTempPath[0]) unlink(gTempPath);
  signal(sig, SIG_DFL);
  raise(sig);
}

class TempFile {
public:
  explicit TempFile(std::string const& output) {
    size_t const slash = output.rfind('/');
    std::string const dir = slash == std::string::npos ? "." : output.substr(0, slash + 1);
    std::string const base = slash == std::string::npos ? output : output.substr(slash + 1);
    mPath = dir + (slash == std::string::npos ? "/." : ".") + base + ".XXXXXX";
    if (mPath.size() >= sizeof gTempPath) throw Failure(output + ": file name too long");
    std::vector<char> name(mPath.begin(), mPath.end());
    name.push_back('\0');
    mFd = mkstemp(name.data());
    if (mFd < 0)
      throw Failure(output + ": cannot create a temporary file beside it: " + std::strerror(errno));
    mPath = name.data();
    std::memcpy(gTempPath, mPath.c_str(), mPath.size() + 1);
    struct sigaction action;
    std::memset(&action, 0, sizeof action);
    action.sa_handler = RemoveTempAndDie;
    sigemptyset(&action.sa_mask);
    for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGPIPE}) sigaction(sig, &action, &mSaved[Index(sig)]);
  }
  ~TempFile() {
    if (mFd >= 0) close(mFd);
    if (!mCommitted) unlink(mPath.c_str());
    for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGPIPE}) sigaction(sig, &mSaved[Index(sig)], nullptr);
    gTempPath[0] = '\0';
  }
  TempFile(TempFile const&) = delete;
  TempFile& operator=(TempFile const&) = delete;

  std::string const& Path() const { return mPath; }
  // The descriptor of mkstemp, for setting the mode; closed afterwards.
  int Fd() const { return mFd; }
  void CloseFd() {
    if (mFd >= 0) close(mFd);
    mFd = -1;
  }
  void Commit(std::string const& output) {
    if (rename(mPath.c_str(), output.c_str()) != 0)
      throw Failure(output + ": cannot rename the temporary file to it: " + std::strerror(errno));
    mCommitted = true;
  }

private:
  static int Index(int sig) {
    return sig == SIGINT ? 0 : sig == SIGTERM ? 1 : sig == SIGHUP ? 2 : 3;
  }

  std::string mPath;
  int mFd = -1;
  bool mCommitted = false;
  struct sigaction mSaved[4];
};

// The library file being written, closed on every way out of the scope.
struct OutputFile {
  SdifFileT* file = nullptr;
  ~OutputFile() {
    try {
      Close();
    } catch (SDIFException const&) {
    }
  }
  // The library reports data lost by the final flush or close.
  void Close() {
    SdifFileT* const f = file;
    file = nullptr;
    if (f) SdifFClose(f);
  }
};

// The input's header chunks into the file: name-value tables with their
// stream IDs, the type definitions and the stream ID table.
void CopyHeader(SDIFEntity& input, SdifFileT* out) {
  SdifFileT* const in = input.GetFile();
  SdifFSetTypesVersion(out, SdifFTypesVersion(in));
  SdifNameValuesLT* const tables = SdifFNameValueList(out);
  for (int i = 0; i < input.GetNbNVT(); ++i) {
    SDIFNameValueTable const* table = input.GetNVT(static_cast<unsigned>(i));
    SdifNameValuesLNewTable(tables, table->GetStreamID());
    for (auto const& pair : table->GetNameValues())
      SdifNameValuesLPutCurrNVT(tables, pair.first.c_str(), pair.second.c_str());
  }
  if (!input.GetTypeString().empty()) {
    SdifStringT* text = SdifStringNew();
    if (text == nullptr) throw Failure("out of memory");
    SdifStringAppend(text, input.GetTypeString().c_str());
    try {
      SdifFGetAllTypefromSdifString(out, text);
    } catch (...) {
      SdifStringFree(text);
      throw;
    }
    SdifStringFree(text);
  }
  SdifStreamIDTableVisit(
      SdifFStreamIDTable(in),
      [](uint32_t id, char const* source, char const* treeWay, void* table) {
        SdifStreamIDTablePutSID(static_cast<SdifStreamIDTableT*>(table), id, source, treeWay);
      },
      SdifFStreamIDTable(out));
}

mode_t NewFileMode() {
  mode_t const mask = umask(0);
  umask(mask);
  return 0666 & ~mask;
}

}  // namespace

CutResult Cut(FileArg const& inputArg, std::string const& output, FILE* progressOut) {
  if (output.empty()) throw Failure("empty output file name");
  FrameReader reader(inputArg);

  struct stat existing;
  bool const exists = stat(output.c_str(), &existing) == 0;
  if (exists && S_ISDIR(existing.st_mode)) throw Failure(output + ": is a directory");
  // A device or pipe would be replaced by the renamed file, not written to.
  if (exists && !S_ISREG(existing.st_mode))
    throw Failure(output + ": not a regular file; refusing to replace it");
  if (exists && existing.st_dev == reader.Input().Device() &&
      existing.st_ino == reader.Input().Inode())
    throw Failure(output + ": is the input file; refusing to write over it");
  if (!output.empty() && output.back() == '/') throw Failure(output + ": is a directory");

  TempFile temp(output);
  // The file gets the mode the output has, or that of a new file.
  mode_t const mode = exists ? (existing.st_mode & 07777) : NewFileMode();
  if (fchmod(temp.Fd(), mode) != 0)
    throw Failure(output + ": cannot set the mode of " + temp.Path() + ": " + std::strerror(errno));
  temp.CloseFd();

  std::string const written = temp.Path();
  auto writeFailure = [&](int error) {
    return Failure(output + ": cannot write " + written + ": " +
                   (error ? std::strerror(error) : "error in the SDIF library"));
  };

  CutResult result;
  OutputFile out;
  try {
    // The trailing "::" keeps a name holding "::" whole for the library.
    out.file = SdifFOpen((LibraryPath(written) + "::").c_str(), eModeWrite);
    if (out.file == nullptr) throw writeFailure(errno);
    CopyHeader(reader.Entity(), out.file);
    SdifFWriteGeneralHeader(out.file);
    SdifFWriteAllASCIIChunks(out.file);
  } catch (SDIFException const&) {
    throw writeFailure(errno);
  }

  Progress progress("sdif cut", reader.Size(), progressOut);
  SDIFFrame frame;
  while (reader.Next(frame)) {
    try {
      frame.Write(out.file);
    } catch (SDIFException const&) {
      throw writeFailure(errno);
    }
    ++result.frames;
    progress.Update(reader.Position());
  }
  progress.Finish();

  FILE* const stream = SdifFStream(out.file);
  if (std::fflush(stream) != 0 || std::ferror(stream)) throw writeFailure(errno);
  off_t const end = ftello(stream);
  result.bytes = end > 0 ? static_cast<uint64_t>(end) : 0;
  try {
    out.Close();
  } catch (SDIFException const&) {
    throw writeFailure(errno);
  }
  temp.Commit(output);
  return result;
}

}  // namespace sdifcli
