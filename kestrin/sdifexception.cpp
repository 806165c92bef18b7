/*
 * Turns errors reported by the SDIF library into C++ exceptions, and starts and stops that
 * library. KestrinInit installs ExceptionThrower as the error callback, so it has to run before
 * library errors arrive as exceptions. The callback picks a class by error tag and throws it
 * through raise. Faults found by the object layer enter at ThrowLibraryError, which reports to the
 * library first and calls ExceptionThrower directly only if that report returns.
 */
#include "sdifexception.h"

#include <new>

namespace Kestrin {

// Null texts become empty strings, since constructing a std::string from a null pointer is
// undefined. The file pointer is only stored, not owned, so a handler may use it only while the
// file is still open.
SDIFException::SDIFException(SdifErrorLevelE level, char const* message, SdifFileT* file,
                             int errorNumber, char const* sourceFile, int sourceLine)
    : mSourceLine(sourceLine),
      mSourceFile(sourceFile ? sourceFile : ""),
      mMessage(message ? message : ""),
      mFile(file),
      mErrorNumber(errorNumber),
      mLevel(level) {}

SDIFException::~SDIFException() noexcept {}

// The pointer refers to the exception's own string and is valid only as long as the exception
// object lives.
char const* SDIFException::what() const noexcept { return mMessage.c_str(); }

// A class declared in the header's list needs a line here too, or its destructor stays undefined
// at link time.
#define KESTRIN_DEFINE_EXCEPTION(Name) \
  Name::~Name() noexcept {}

KESTRIN_DEFINE_EXCEPTION(SDIFFileError)
KESTRIN_DEFINE_EXCEPTION(SDIFOpeningError)
KESTRIN_DEFINE_EXCEPTION(SDIFBadMode)
KESTRIN_DEFINE_EXCEPTION(SDIFBadStdFile)
KESTRIN_DEFINE_EXCEPTION(SDIFReadWriteOnSameFile)
KESTRIN_DEFINE_EXCEPTION(SDIFReading)
KESTRIN_DEFINE_EXCEPTION(SDIFEof)
KESTRIN_DEFINE_EXCEPTION(SDIFDirError)
KESTRIN_DEFINE_EXCEPTION(SDIFSeekError)
KESTRIN_DEFINE_EXCEPTION(SDIFHeaderError)
KESTRIN_DEFINE_EXCEPTION(SDIFBadHeader)
KESTRIN_DEFINE_EXCEPTION(SDIFBadFormatVersion)
KESTRIN_DEFINE_EXCEPTION(SDIFAsciiChunkError)
KESTRIN_DEFINE_EXCEPTION(SDIFUnDefined)
KESTRIN_DEFINE_EXCEPTION(SDIFReDefined)
KESTRIN_DEFINE_EXCEPTION(SDIFFrameHeaderSizeError)
KESTRIN_DEFINE_EXCEPTION(SDIFTextReadingError)
KESTRIN_DEFINE_EXCEPTION(SDIFTokenLength)
KESTRIN_DEFINE_EXCEPTION(SDIFMatrixDataError)
KESTRIN_DEFINE_EXCEPTION(SDIFNotInDataTypeUnion)
KESTRIN_DEFINE_EXCEPTION(SDIFArrayPosition)
KESTRIN_DEFINE_EXCEPTION(SDIFMemoryError)
KESTRIN_DEFINE_EXCEPTION(SDIFAllocFail)
KESTRIN_DEFINE_EXCEPTION(SDIFFreeNull)
KESTRIN_DEFINE_EXCEPTION(SDIFMatrixNotAvailable)
KESTRIN_DEFINE_EXCEPTION(TypeError)
KESTRIN_DEFINE_EXCEPTION(FrameDirError)

#undef KESTRIN_DEFINE_EXCEPTION

bool KestrinInit(char const* typesFile) {
  if (gSdifInitialised) {
    SdifSetErrorFunc(ExceptionThrower);
    return false;
  }
  // Errors while the library starts reach the handlers in place before.
  SdifGenInit(typesFile);
  SdifSetErrorFunc(ExceptionThrower);
  return true;
}

bool KestrinInit(std::string const& typesFile) { return KestrinInit(typesFile.c_str()); }

void KestrinEnd() { SdifGenKill(); }

void ThrowLibraryError(SdifFileT* file, SdifErrorTagE tag, char const* text,
                       char const* sourceFile, int sourceLine) {
  // With ExceptionThrower installed, the exception leaves through this call and nothing below
  // runs.
  SdifFError(file, tag, text, sourceFile, sourceLine);
  // A local buffer is enough, because the exception copies the text before the stack unwinds.
  char composed[SDIF_ERROR_MESSAGE_SIZE];
  SdifFsPrintError(composed, sizeof composed, file, tag, text, sourceFile, sourceLine);
  SdifErrorLevelE level = eLevelError;
  // The range test must come first, as it guards the table index. A table level replaces
  // eLevelError only when its value is lower; a higher one is still thrown as eLevelError.
  if (tag >= 0 && tag < SDIF_NB_ERROR_TAGS && gSdifErrMessFormat[tag].Level < eLevelError)
    level = gSdifErrMessFormat[tag].Level;
  ExceptionThrower(tag, level, composed, file, nullptr, sourceFile, sourceLine);
}

namespace {

// Throws E.  Should copying the texts run out of memory, the same class is
// thrown without them, so that only exceptions of the family leave.
template <class E>
[[noreturn]] void raise(SdifErrorLevelE level, char const* message, SdifFileT* file, int tag,
                        char const* sourceFile, int sourceLine) {
  try {
    // The finished exception passes the handler below, since E does not derive from
    // std::bad_alloc.
    throw E(level, message, file, tag, sourceFile, sourceLine);
  } catch (std::bad_alloc const&) {
  }
  // Here what() gives an empty string, but level, file, tag and source line survive.
  throw E(level, nullptr, file, tag, nullptr, sourceLine);
}

}  // namespace

}  // namespace Kestrin

void ExceptionThrower(int tag, SdifErrorLevelE level, char const* message, SdifFileT* file,
                      SdifErrorT* /*error*/, char const* sourceFile, int sourceLine) {
  using namespace Kestrin;
  // The cases need no break because raise never returns. Handlers may also catch a base: eErrEof
  // throws SDIFEof, which SDIFReading and SDIFFileError handlers catch too.
  switch (tag) {
    case eErrEof:
      raise<SDIFEof>(level, message, file, tag, sourceFile, sourceLine);
    case eErrReDefined:
      raise<SDIFReDefined>(level, message, file, tag, sourceFile, sourceLine);
    case eErrUnDefined:
      raise<SDIFUnDefined>(level, message, file, tag, sourceFile, sourceLine);
    case eErrBadHeader:
      raise<SDIFBadHeader>(level, message, file, tag, sourceFile, sourceLine);
    case eErrBadMode:
      raise<SDIFBadMode>(level, message, file, tag, sourceFile, sourceLine);
    case eErrBadStdFile:
      raise<SDIFBadStdFile>(level, message, file, tag, sourceFile, sourceLine);
    case eErrReadWriteOnSameFile:
      raise<SDIFReadWriteOnSameFile>(level, message, file, tag, sourceFile, sourceLine);
    case eErrBadFormatVersion:
      raise<SDIFBadFormatVersion>(level, message, file, tag, sourceFile, sourceLine);
    case eErrFreeNull:
      raise<SDIFFreeNull>(level, message, file, tag, sourceFile, sourceLine);
    case eErrAllocFail:
      raise<SDIFAllocFail>(level, message, file, tag, sourceFile, sourceLine);
    case eErrArrayPosition:
      raise<SDIFArrayPosition>(level, message, file, tag, sourceFile, sourceLine);
    case eErrNotInDataTypeUnion:
      raise<SDIFNotInDataTypeUnion>(level, message, file, tag, sourceFile, sourceLine);
    case eErrTokenLength:
      raise<SDIFTokenLength>(level, message, file, tag, sourceFile, sourceLine);
    // The tag stays readable through GetErrorNumber, for example eErrTypeDataNotSupported, which
    // has no case above.
    default:
      raise<SDIFException>(level, message, file, tag, sourceFile, sourceLine);
  }
}
