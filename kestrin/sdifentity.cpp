// The file entity: construction, opening for writing, closing, frame
// writing and the header data (name-value tables and type text).
#include "sdifentity.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <iterator>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#if defined(__GLIBC__)
#include <stdio_ext.h>
#endif

#include "internal/fileutil.h"

namespace Kestrin {

namespace {

char const* const kModule = "kestrin/sdifentity";

// Frees a library growable string on every way out of a scope.
struct SdifStringGuard {
  SdifStringT* str;
  explicit SdifStringGuard(SdifStringT* s) : str(s) {}
  ~SdifStringGuard() {
    if (str) SdifStringFree(str);
  }
  SdifStringGuard(SdifStringGuard const&) = delete;
  SdifStringGuard& operator=(SdifStringGuard const&) = delete;
};

// Drops the bytes a stream holds that were not written yet.
void discardBuffered(FILE* stream) {
#if defined(__GLIBC__)
  __fpurge(stream);
#elif defined(__APPLE__) || defined(__FreeBSD__)
  fpurge(stream);
#else
  (void)stream;
#endif
}

// End of the last complete frame among the bytes of the stream's regular
// file that reached the disk, found by walking the frame sizes from the
// first frame on; -1 when that cannot be done.  The file is read through its
// name, which must lead to the very file the stream writes.
long lastFrameBoundary(int streamFd, char const* name, long firstFramePos) {
  struct stat written;
  if (fstat(streamFd, &written) != 0 || !S_ISREG(written.st_mode)) return -1;
  long const diskSize = static_cast<long>(written.st_size);
  if (name == nullptr || firstFramePos <= 0 || diskSize < firstFramePos) return -1;
  int const fd = open(name, O_RDONLY);
  if (fd < 0) return -1;
  struct stat named;
  if (fstat(fd, &named) != 0 || named.st_dev != written.st_dev ||
      named.st_ino != written.st_ino) {
    close(fd);
    return -1;
  }
  long pos = firstFramePos;
  unsigned char head[SDIF_CHUNK_HEAD_SIZE];
  while (pos + SDIF_CHUNK_HEAD_SIZE <= diskSize &&
         pread(fd, head, sizeof head, static_cast<off_t>(pos)) == static_cast<ssize_t>(sizeof head)) {
    uint32_t const size = (uint32_t(head[4]) << 24) | (uint32_t(head[5]) << 16) |
                          (uint32_t(head[6]) << 8) | uint32_t(head[7]);
    // 64-bit sum: a 32-bit long could wrap on a size field near 4 GiB.
    int64_t const next = int64_t(pos) + SDIF_CHUNK_HEAD_SIZE + int64_t(size);
    if (size < SdifSizeOfFrameHeader() || next > int64_t(diskSize)) break;
    pos = static_cast<long>(next);
  }
  close(fd);
  return pos;
}

// A failed write (full disk, size limit) leaves an unknown part of the
// buffered frames on disk.  Cut the file back to its last complete frame and
// drop what is still buffered, so that the closed file holds whole frames.
// Failures that wrote nothing (the stream shows no error) change nothing.
void trimToCompleteFrames(SdifFileT* file, long firstFramePos) {
  if (file == nullptr || SdifFStream(file) == nullptr || !SdifFIsSeekable(file)) return;
  if (!std::ferror(SdifFStream(file))) return;
  // What reached the disk is unknown from here on: the stream is asked.
  SdifFForgetPos(file);
  std::clearerr(SdifFStream(file));
  std::fflush(SdifFStream(file));  // whatever still fits
  int const fd = fileno(SdifFStream(file));
  long const boundary = lastFrameBoundary(fd, SdifFName(file), firstFramePos);
  if (boundary >= 0) {
    discardBuffered(SdifFStream(file));
    if (ftruncate(fd, static_cast<off_t>(boundary)) == 0) SdifFSetPos(file, boundary);
  }
  std::clearerr(SdifFStream(file));
}

char const* const kBlanks = " \t\n";
char const* const kSkipInBody = "{ \t\n,;";

// Signature of a type statement: the token after the keyword, which must
// have exactly four characters and lie before the statement's closing brace.
bool statementSignature(std::string const& text, size_t start, size_t close,
                        SdifSignature& signature, size_t& end) {
  size_t const s = text.find_first_not_of(kBlanks, start);
  if (s == std::string::npos || s >= close) return false;
  size_t const e = text.find_first_of(" {\n\t", s);
  if (e == std::string::npos || e > close || e - s != 4) return false;
  signature = _SdifStringToSignature(text.substr(s, 4).c_str());
  end = e;
  return true;
}

}  // namespace

// ---------------------------------------------------------------------------
// Lifecycle

SDIFEntity::SDIFEntity()
    : mFile(nullptr),
      mFirstFramePos(0),
      mEof(true),
      mEofSeen(false),
      mOpenMode(0),
      mFrameDirEnabled(false),
      mOrigMatrixSelValid(false),
      mOrigFrameSelValid(false),
      mOrigStreamSelValid(false) {
  mDirNextPos = mFrameDir.end();
  mDirLastRead = mFrameDir.end();
}

SDIFEntity::~SDIFEntity() {
  // A destructor must not throw; a failing close has nothing left to report to.
  try {
    Close();
  } catch (...) {
  }
}

bool SDIFEntity::Open(char const* filename, SdifFileModeE mode) {
  switch (mode) {
    case eModeWrite:
      return OpenWrite(filename);
    case eModeRead:
      return OpenRead(filename);
    default:
      throw SDIFBadMode(eLevelError, "Error in SDIFEntity::Open:: Mode specification error",
                        nullptr, eErrBadMode, nullptr, 0);
  }
}

bool SDIFEntity::OpenWrite(char const* filename) {
  Close();
  ResetFrameDir();

  mFile = SdifFOpen(filename, eModeWrite);
  if (mFile == nullptr) return false;

  size_t const headerBytes = SdifFWriteGeneralHeader(mFile);
  if (headerBytes == 0) {
    Close();
    return false;
  }
  if (!mNVTList.empty()) WriteNVTs();
  WriteTypes();
  size_t const chunkBytes = SdifFWriteAllASCIIChunks(mFile);

  mOpenMode = eModeWrite;
  long pos = streamPos(mFile);
  if (pos < 0) pos = static_cast<long>(headerBytes + chunkBytes);
  mFirstFramePos = pos;
  mEof = false;
  mEofSeen = false;
  return true;
}

bool SDIFEntity::Close() {
  if (mFile == nullptr) return false;
  ResetDirSelections();
  mNVTList.clear();
  mTypeString.clear();
  SdifFileT* const file = mFile;
  bool const writing = mOpenMode == eModeWrite;
  long const firstFramePos = mFirstFramePos;
  // The entity is closed whatever the library reports while closing.
  mFile = nullptr;
  mEof = true;
  mEofSeen = false;
  mOpenMode = 0;

  // Buffered frames that no longer fit (full disk) would leave a partial
  // frame behind: keep the complete ones and report the loss.
  std::string lost;
  if (writing && SdifFStream(file) != nullptr && std::fflush(SdifFStream(file)) != 0) {
    int const error = errno;
    trimToCompleteFrames(file, firstFramePos);
    char const* const name = SdifFName(file);
    lost = std::string("SdifFClose: error while writing '") + (name ? name : "") +
           "': " + std::strerror(error);
  }
  SdifFClose(file);
  if (!lost.empty()) ThrowLibraryError(nullptr, eErrEof, lost.c_str(), kModule, __LINE__);
  return true;
}

int SDIFEntity::WriteFrame(SDIFFrame& frame) {
  requireWritable(mFile, mOpenMode);
  int written = 0;
  try {
    written = frame.Write(mFile);
  } catch (SDIFFrameHeaderSizeError const&) {
    // The frame is in the file as the frame wrote it, unless the stream
    // failed under it (reported below).
    if (SdifFStream(mFile) == nullptr || !std::ferror(SdifFStream(mFile))) throw;
  } catch (...) {
    trimToCompleteFrames(mFile, mFirstFramePos);
    throw;
  }
  // A stream that failed (full disk, device error) is reported with the
  // system's reason by the call that meets it, not only at closing.
  if (SdifFStream(mFile) != nullptr && std::ferror(SdifFStream(mFile))) {
    int const error = errno;
    char const* const name = SdifFName(mFile);
    std::string const text = std::string("Error in SDIFEntity::WriteFrame -- cannot write '") +
                             (name ? name : "") + "': " + std::strerror(error);
    trimToCompleteFrames(mFile, mFirstFramePos);
    throw SDIFEof(eLevelError, text.c_str(), mFile, eErrEof, nullptr, 0);
  }
  return written;
}

SdifErrorT* SDIFEntity::LastError() { return mFile ? SdifFLastError(mFile) : nullptr; }

void SDIFEntity::ResetDirSelections() {
  mDirStreamSel.Reset();
  mDirMatrixSel.Reset();
  mDirFrameSel.Reset();
}

void SDIFEntity::ResetFrameDir() {
  mFrameDirEnabled = false;
  mFrameDir.clear();
  mDirNextPos = mFrameDir.end();
  mDirLastRead = mFrameDir.end();
}

// ---------------------------------------------------------------------------
// Name-value tables

bool SDIFEntity::AddNVT(SDIFNameValueTable const& table, unsigned int streamID) {
  mNVTList.push_back(table);
  mNVTList.back().SetStreamID(streamID);
  return true;
}

bool SDIFEntity::AddNVT(SDIFNameValueTable const& table) {
  mNVTList.push_back(table);
  return true;
}

SDIFNameValueTable* SDIFEntity::GetNVT(unsigned int index) {
  if (index < mNVTList.size()) return &*std::next(mNVTList.begin(), index);
  std::cerr << " No such NameValueTable " << std::endl;
  mNVTList.emplace_back();
  mNVTList.back().SetStreamID(SDIF_NVT_STREAMID);
  return &mNVTList.front();
}

void SDIFEntity::PrintAllNVTs() {
  unsigned int number = 1;
  for (SDIFNameValueTable const& table : mNVTList) {
    std::cout << std::endl << "NameValueTable number : " << number++ << std::endl;
    table.PrintNameValueTable();
  }
}

bool SDIFEntity::WriteNVTs() {
  if (mFile == nullptr) return false;
  SdifNameValuesLT* const list = SdifFNameValueList(mFile);
  for (SDIFNameValueTable const& table : mNVTList) {
    SdifNameValuesLNewTable(list, table.GetStreamID());
    // Tabs and newlines delimit the chunk text; stored as spaces so the
    // table reads back as written.
    for (auto const& pair : table.GetNameValues())
      SdifNameValuesLPutCurrNVTTranslate(list, pair.first.c_str(), pair.second.c_str());
  }
  return true;
}

SDIFNameValueTable SDIFEntity::TakeNVT() {
  SDIFNameValueTable result;
  result.SetStreamID(SDIF_NVT_STREAMID);
  SdifNameValuesLT* const list = mFile ? SdifFNameValueList(mFile) : nullptr;
  SdifNameValueTableVisit(
      SdifNameValuesLCurrNVT(list),
      [](char const* name, char const* value, void* user) {
        static_cast<SDIFNameValueTable*>(user)->AddNameValue(name, value);
      },
      &result);
  return result;
}

// ---------------------------------------------------------------------------
// Type text

bool SDIFEntity::AddMatrixType(std::string const& signature, std::string const& body) {
  mTypeString += "1MTD " + signature + " { " + body + " }\n";
  return true;
}

bool SDIFEntity::AddFrameType(std::string const& signature, std::string const& body) {
  mTypeString += "1FTD " + signature + " { " + body + ";  }\n";
  return true;
}

bool SDIFEntity::AddMatrixType(MatrixType const& type) {
  if (type.GetSignature() == 0 || type.GetNbColumns() == 0)
    throw TypeError(eLevelError, "Error in SDIFEntity::AddMatrixType::uninitialized matrixtype ",
                    nullptr, 0, nullptr, 0);
  std::string statement = "1MTD " + signatureText(type.GetSignature()) + " { ";
  std::vector<std::string> const& columns = type.GetColumnNames();
  for (size_t i = 0; i < columns.size(); ++i) {
    if (i > 0) statement += ", ";
    statement += columns[i];
  }
  statement += " }\n";
  mTypeString += statement;
  return true;
}

bool SDIFEntity::AddFrameType(FrameType const& type) {
  if (type.GetSignature() == 0 || type.GetNbMatrixTypes() == 0)
    throw TypeError(eLevelError, "Error in SDIFEntity::AddFrameType::uninitialized frametype ",
                    nullptr, 0, nullptr, 0);
  std::string statement = "1FTD " + signatureText(type.GetSignature()) + " { ";
  for (int i = 0; i < type.GetNbMatrixTypes(); ++i)
    statement += signatureText(type.GetMatrixType(i).GetSignature()) + " " +
                 type.GetMatrixName(i) + ";";
  statement += " }\n";
  mTypeString += statement;
  return true;
}

bool SDIFEntity::WriteTypes() {
  if (mTypeString.empty() || mFile == nullptr) return false;
  SdifStringGuard text(SdifStringNew());
  if (text.str == nullptr) return false;
  SdifStringAppend(text.str, mTypeString.c_str());
  SdifFGetAllTypefromSdifString(mFile, text.str);
  return true;
}

void SDIFEntity::GetTypes(std::vector<MatrixType>& types) const {
  types.clear();
  std::string const& text = mTypeString;
  size_t start = 0;
  for (;;) {
    size_t const keyword = text.find("1MTD", start);
    if (keyword == std::string::npos) return;
    start = keyword + 4;
    size_t const close = text.find('}', start);
    if (close == std::string::npos)
      throw TypeError(eLevelError, "Error in SDIFEntity::GetTypes::uncomplete matrixtype ",
                      nullptr, 0, nullptr, 0);
    SdifSignature signature = 0;
    size_t pos = 0;
    if (!statementSignature(text, start, close, signature, pos))
      throw TypeError(eLevelError, "Error in SDIFEntity::GetTypes::invalid matrix signature",
                      nullptr, 0, nullptr, 0);
    MatrixType type(signature);
    for (;;) {
      size_t const c = text.find_first_not_of(kSkipInBody, pos);
      if (c == close) break;
      size_t const d = text.find_first_of(" \n\t,;}", c);
      type.AddColumn(text.substr(c, d - c).c_str());
      pos = d;
    }
    types.push_back(type);
    // A keyword inside the braces belongs to this statement.
    start = close + 1;
  }
}

void SDIFEntity::GetTypes(std::vector<FrameType>& types) const {
  types.clear();
  std::string const& text = mTypeString;
  size_t start = 0;
  for (;;) {
    size_t const keyword = text.find("1FTD", start);
    if (keyword == std::string::npos) return;
    start = keyword + 4;
    size_t const close = text.find('}', start);
    if (close == std::string::npos)
      throw TypeError(eLevelError, "Error in SDIFEntity::GetTypes::uncomplete frametype ",
                      nullptr, 0, nullptr, 0);
    auto invalid = [] {
      return TypeError(eLevelError, "Error in SDIFEntity::GetTypes::invalid frame signature",
                       nullptr, 0, nullptr, 0);
    };
    SdifSignature signature = 0;
    size_t pos = 0;
    if (!statementSignature(text, start, close, signature, pos)) throw invalid();
    FrameType type(signature);
    for (;;) {
      size_t const c = text.find_first_not_of(kSkipInBody, pos);
      if (c == close) break;
      size_t const d = text.find_first_of(" \n\t,;", c);
      if (d == std::string::npos || d > close || d - c != 4) throw invalid();
      size_t const h = text.find_first_not_of(" \n\t,;", d);
      size_t const g = text.find_first_of(" \n\t,;}", h);
      if (h == g) throw invalid();
      MatrixType component(_SdifStringToSignature(text.substr(c, 4).c_str()));
      type.AddMatrixType(component, text.substr(h, g - h).c_str());
      pos = g;
    }
    types.push_back(type);
    start = close + 1;
  }
}

bool SDIFEntity::PrintTypes() {
  std::cout << std::endl << mTypeString << std::endl;
  return true;
}

bool SDIFEntity::SetTypeString(std::string const& text) {
  mTypeString = text;
  return true;
}

}  // namespace Kestrin
