#include "common.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <numeric>

#include "kestrin.h"

namespace sdifcli {

void StartLibrary() {
  static bool started = false;
  if (started) return;
  started = true;
  // Notices and warnings of the library go nowhere; errors arrive as
  // exceptions of the object layer and are reported by the program.
  static FILE* const null = std::fopen("/dev/null", "w");
  if (null) SdifStdErr = null;
  Kestrin::KestrinInit("");
  SdifDisableErrorOutput();
}

FileArg SplitFileArg(std::string const& arg) {
  FileArg result;
  char const* const at = SdifSelectFindSelection(arg.c_str());
  if (at == nullptr) {
    result.path = arg;
    return result;
  }
  size_t const split = static_cast<size_t>(at - arg.c_str());
  result.path = arg.substr(0, split);
  result.selection = arg.substr(split + 2);
  result.hasSelection = true;
  return result;
}

std::string LibraryPath(std::string const& path) {
  if (path.empty() || path == "-" || path == "stdin" || path == "stdout" || path == "stderr")
    return "./" + path;
  return path;
}

std::string LibraryName(FileArg const& arg) {
  // The trailing "::" keeps a path holding "::" whole for the library.
  return LibraryPath(arg.path) + "::" + arg.selection;
}

InputFile::InputFile(std::string const& path)
    : mPath(path), mFd(-1), mSize(0), mDevice(0), mInode(0) {
  if (path.empty()) throw Failure("empty file name");
  // Without O_NONBLOCK, opening a FIFO waits for a writer; a regular file
  // reads the same either way.
  mFd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (mFd < 0) throw Failure(path + ": " + std::strerror(errno));
  struct stat st;
  if (fstat(mFd, &st) != 0) {
    int const error = errno;
    close(mFd);
    throw Failure(path + ": " + std::strerror(error));
  }
  if (S_ISDIR(st.st_mode)) {
    close(mFd);
    throw Failure(path + ": is a directory");
  }
  if (!S_ISREG(st.st_mode)) {
    close(mFd);
    throw Failure(path + ": not a regular file");
  }
  mSize = static_cast<uint64_t>(st.st_size);
  mDevice = st.st_dev;
  mInode = st.st_ino;
}

InputFile::~InputFile() {
  if (mFd >= 0) close(mFd);
}

namespace {

// Standard error sent into a scratch file for the lifetime of the object,
// so that what the library prints there can be read back.
class CapturedStderr {
public:
  CapturedStderr() : mSaved(-1), mFile(std::tmpfile()) {
    std::fflush(stderr);
    if (mFile == nullptr) return;
    mSaved = dup(STDERR_FILENO);
    if (mSaved < 0 || dup2(fileno(mFile), STDERR_FILENO) < 0) Restore();
  }
  ~CapturedStderr() {
    Restore();
    if (mFile) std::fclose(mFile);
  }
  CapturedStderr(CapturedStderr const&) = delete;
  CapturedStderr& operator=(CapturedStderr const&) = delete;

  // Everything printed so far; restores standard error.
  std::string Take() {
    Restore();
    std::string text;
    if (mFile == nullptr) return text;
    std::rewind(mFile);
    char buffer[1024];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, mFile)) > 0 && text.size() < 65536)
      text.append(buffer, n);
    return text;
  }

private:
  void Restore() {
    std::fflush(stderr);
    if (mSaved >= 0) {
      dup2(mSaved, STDERR_FILENO);
      close(mSaved);
      mSaved = -1;
    }
  }

  int mSaved;
  FILE* mFile;
};

// "can't parse stream from '1-3-5': Another range symbol '-' after complete
// range" out of the parser's message.
std::string ParserReason(std::string const& printed) {
  std::string text = printed;
  std::string const head = "ERROR: SDIF selection: ";
  if (text.compare(0, head.size(), head) == 0) text.erase(0, head.size());
  size_t const first = text.find('\n');
  std::string what = text.substr(0, first);
  size_t const colon = text.find("):\n", first == std::string::npos ? 0 : first);
  if (colon != std::string::npos) {
    std::string reason = text.substr(colon + 3);
    while (!reason.empty() && (reason.back() == '\n' || reason.back() == ' ')) reason.pop_back();
    size_t const end = reason.find('\n');
    if (end != std::string::npos) reason.erase(end);
    if (!reason.empty()) what += ": " + reason;
  }
  return what;
}

}  // namespace

void CheckSelection(std::string const& text, std::string const& path) {
  SdifSelectionT* sel = SdifCreateSelection();
  if (sel == nullptr) throw Failure(path + ": out of memory");
  SdifInitSelection(sel, "", 0);
  int result;
  std::string printed;
  {
    CapturedStderr captured;
    result = SdifParseSelection(sel, text.c_str());
    printed = captured.Take();
  }
  SdifFreeSelection(sel);
  if (result != 0) return;
  std::string reason = ParserReason(printed);
  if (reason.empty()) reason = "refused by the selection parser";
  throw Failure(path + ": bad selection '" + text + "': " + reason);
}

Selection::Selection(std::string const& text)
    : mSel(SdifCreateSelection()), mRowDefault(true), mColDefault(true), mMatrixList(false) {
  if (mSel == nullptr) throw Failure("out of memory");
  SdifInitSelection(mSel, "", 0);
  SdifParseSelection(mSel, text.c_str());
  Count(SdifSelectionMask(mSel, eSelRow), mRowsUpTo, mRowDefault);
  Count(SdifSelectionMask(mSel, eSelColumn), mColsUpTo, mColDefault);
  SdifListT* const matrices = SdifSelectionList(mSel, eSelMatrix);
  mMatrixList = matrices != nullptr && SdifListGetNbData(matrices) > 0;
}

Selection::~Selection() { SdifFreeSelection(mSel); }

bool Selection::FrameSelected(SdifSignature signature, uint32_t streamID, double time) {
  SdifFrameHeaderT header;
  header.Signature = signature;
  header.Size = 0;
  header.NbMatrix = 0;
  header.NumID = streamID;
  header.Time = time;
  return SdifFrameIsSelected(&header, mSel) != 0;
}

bool Selection::MatrixSelected(SdifSignature signature) const {
  SdifMatrixHeaderT header;
  header.Signature = signature;
  header.DataType = eDataFloat4;
  header.NbRow = 0;
  header.NbCol = 0;
  return SdifMatrixIsSelected(&header, mSel) != 0;
}


void Selection::Count(SdifSelectIntMaskT const* mask, std::vector<uint32_t>& upTo, bool& rest) {
  std::vector<uint32_t> selected;
  rest = SdifSelectVisitIntMask(
             mask,
             [](uint32_t i, void* list) { static_cast<std::vector<uint32_t>*>(list)->push_back(i); },
             &selected) != 0;
  upTo.clear();
  if (selected.empty()) return;
  upTo.assign(static_cast<size_t>(selected.back()) + 1, 0);
  for (uint32_t i : selected)
    if (i > 0) upTo[i] = 1;
  std::partial_sum(upTo.begin(), upTo.end(), upTo.begin());
}

uint32_t Selection::Kept(std::vector<uint32_t> const& upTo, bool rest, uint32_t n) {
  if (n < upTo.size()) return upTo[n];
  uint32_t const last = upTo.empty() ? 0 : static_cast<uint32_t>(upTo.size() - 1);
  uint32_t const counted = upTo.empty() ? 0 : upTo.back();
  return counted + (rest ? n - last : 0);
}

uint32_t Selection::KeptColumnNumber(uint32_t k) const {
  if (k == 0) return 0;
  if (mColsUpTo.empty()) return mColDefault ? k : 0;
  if (k <= mColsUpTo.back())
    return static_cast<uint32_t>(std::lower_bound(mColsUpTo.begin(), mColsUpTo.end(), k) -
                                 mColsUpTo.begin());
  if (!mColDefault) return 0;
  return static_cast<uint32_t>(mColsUpTo.size() - 1) + (k - mColsUpTo.back());
}

bool IsPrintableSignature(SdifSignature signature) {
  for (int shift = 24; shift >= 0; shift -= 8) {
    unsigned const c = (signature >> shift) & 0xFFu;
    if (c < 0x20 || c > 0x7E) return false;
  }
  return true;
}

std::string SignatureText(SdifSignature signature) {
  if (IsPrintableSignature(signature)) {
    std::string text(4, ' ');
    for (int i = 0; i < 4; ++i) text[i] = static_cast<char>((signature >> (24 - 8 * i)) & 0xFFu);
    return text;
  }
  char text[16];
  std::snprintf(text, sizeof text, "0x%08x", static_cast<unsigned>(signature));
  return text;
}

std::string TypeSignatureText(SdifSignature signature) {
  std::string text;
  for (int i = 0; i < 4; ++i) {
    char const c = static_cast<char>((signature >> (24 - 8 * i)) & 0xFFu);
    if (c == '\0') break;
    text += c;
  }
  for (char c : text)
    if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) > 0x7E)
      return SignatureText(signature);
  return text;
}

std::string DataTypeName(uint32_t code) {
  switch (code) {
    case eDataFloat4: return "float32";
    case eDataFloat8: return "float64";
    case eDataInt1: return "int8";
    case eDataInt2: return "int16";
    case eDataInt4: return "int32";
    case eDataInt8: return "int64";
    case eDataUInt1: return "uint8";
    case eDataUInt2: return "uint16";
    case eDataUInt4: return "uint32";
    case eDataUInt8: return "uint64";
    case eDataText: return "text";
    default: break;
  }
  char text[16];
  std::snprintf(text, sizeof text, "0x%04x", static_cast<unsigned>(code));
  return text;
}

std::string FormatDouble(double value) {
  char text[64];
  std::to_chars_result const r = std::to_chars(text, text + sizeof text, value);
  return std::string(text, r.ptr);
}

std::string FormatFloat(float value) {
  char text[64];
  std::to_chars_result const r = std::to_chars(text, text + sizeof text, value);
  return std::string(text, r.ptr);
}

std::string LibraryMessage(char const* report) {
  std::string text = report ? report : "";
  size_t const arrow = text.rfind("--> ");
  if (arrow != std::string::npos) text.erase(0, arrow + 4);
  for (char& c : text)
    if (c == '\n' || c == '\t') c = ' ';
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text.empty() ? std::string("error in the SDIF library") : text;
}

}  // namespace sdifcli
