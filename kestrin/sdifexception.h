// Exceptions of the object layer, the library error callback that raises
// them, and the start-up / shutdown pair of the library.
#ifndef KESTRIN_SDIFEXCEPTION_H
#define KESTRIN_SDIFEXCEPTION_H

#include <exception>
#include <string>

#include "sdif.h"

// The object layer's interface: exported from a shared build.
SDIF_VISIBILITY_PUSH
namespace Kestrin {

// Root of the family.  Every exception carries the same six fields; the
// strings are own copies, so an exception outlives the library's message
// buffer and the raiser's locals.
class SDIFException : public std::exception {
public:
  SDIFException(SdifErrorLevelE level, char const* message, SdifFileT* file,
                int errorNumber, char const* sourceFile, int sourceLine);
  ~SDIFException() noexcept override;
  char const* what() const noexcept override;

  SdifErrorLevelE GetLevel() const { return mLevel; }
  std::string const& GetMessage() const { return mMessage; }
  SdifFileT* GetFile() const { return mFile; }
  int GetErrorNumber() const { return mErrorNumber; }
  std::string const& GetSourceFile() const { return mSourceFile; }
  int GetSourceLine() const { return mSourceLine; }

protected:
  int mSourceLine;
  std::string mSourceFile;
  std::string mMessage;
  SdifFileT* mFile;
  int mErrorNumber;
  SdifErrorLevelE mLevel;
};

// Each class of the tree only adds its own constructor and destructor.
#define KESTRIN_DECLARE_EXCEPTION(Name, Base)                                      \
  class Name : public Base {                                                     \
  public:                                                                        \
    Name(SdifErrorLevelE level, char const* message, SdifFileT* file,            \
         int errorNumber, char const* sourceFile, int sourceLine)                \
        : Base(level, message, file, errorNumber, sourceFile, sourceLine) {}     \
    ~Name() noexcept override;                                                   \
  };

KESTRIN_DECLARE_EXCEPTION(SDIFFileError, SDIFException)
KESTRIN_DECLARE_EXCEPTION(SDIFOpeningError, SDIFFileError)
KESTRIN_DECLARE_EXCEPTION(SDIFBadMode, SDIFOpeningError)
KESTRIN_DECLARE_EXCEPTION(SDIFBadStdFile, SDIFOpeningError)
KESTRIN_DECLARE_EXCEPTION(SDIFReadWriteOnSameFile, SDIFOpeningError)
KESTRIN_DECLARE_EXCEPTION(SDIFReading, SDIFFileError)
KESTRIN_DECLARE_EXCEPTION(SDIFEof, SDIFReading)
KESTRIN_DECLARE_EXCEPTION(SDIFDirError, SDIFFileError)
KESTRIN_DECLARE_EXCEPTION(SDIFSeekError, SDIFFileError)
KESTRIN_DECLARE_EXCEPTION(SDIFHeaderError, SDIFFileError)
KESTRIN_DECLARE_EXCEPTION(SDIFBadHeader, SDIFHeaderError)
KESTRIN_DECLARE_EXCEPTION(SDIFBadFormatVersion, SDIFHeaderError)
KESTRIN_DECLARE_EXCEPTION(SDIFAsciiChunkError, SDIFFileError)
KESTRIN_DECLARE_EXCEPTION(SDIFUnDefined, SDIFAsciiChunkError)
KESTRIN_DECLARE_EXCEPTION(SDIFReDefined, SDIFAsciiChunkError)
KESTRIN_DECLARE_EXCEPTION(SDIFFrameHeaderSizeError, SDIFFileError)
KESTRIN_DECLARE_EXCEPTION(SDIFTextReadingError, SDIFException)
KESTRIN_DECLARE_EXCEPTION(SDIFTokenLength, SDIFTextReadingError)
KESTRIN_DECLARE_EXCEPTION(SDIFMatrixDataError, SDIFException)
KESTRIN_DECLARE_EXCEPTION(SDIFNotInDataTypeUnion, SDIFMatrixDataError)
KESTRIN_DECLARE_EXCEPTION(SDIFArrayPosition, SDIFMatrixDataError)
KESTRIN_DECLARE_EXCEPTION(SDIFMemoryError, SDIFException)
KESTRIN_DECLARE_EXCEPTION(SDIFAllocFail, SDIFMemoryError)
KESTRIN_DECLARE_EXCEPTION(SDIFFreeNull, SDIFMemoryError)
KESTRIN_DECLARE_EXCEPTION(SDIFMatrixNotAvailable, SDIFException)
KESTRIN_DECLARE_EXCEPTION(TypeError, SDIFException)
KESTRIN_DECLARE_EXCEPTION(FrameDirError, SDIFException)

#undef KESTRIN_DECLARE_EXCEPTION

// Starts the library when it is not started yet (loading the predefined
// types from the named file; an empty name lets the library choose) and
// installs ExceptionThrower as its error callback, on every call.
// True when this call started the library.
bool KestrinInit(char const* typesFile);
bool KestrinInit(std::string const& typesFile);

// Stops the library.  The error callback stays installed.
void KestrinEnd();

// Reports a fault found by the object layer (usually bad data in a file)
// through the library's error reporting, so that it is counted and recorded
// on the file and raised by ExceptionThrower.  Should the installed error
// function return, the matching exception is raised here instead.
[[noreturn]] void ThrowLibraryError(SdifFileT* file, SdifErrorTagE tag, char const* text,
                                    char const* sourceFile, int sourceLine);

}  // namespace Kestrin

// The library's error callback under the object layer: throws the exception
// class that matches the error tag (SDIFException for unlisted tags) and
// never returns.
[[noreturn]] void ExceptionThrower(int tag, SdifErrorLevelE level,
                                   char const* message, SdifFileT* file,
                                   SdifErrorT* error, char const* sourceFile,
                                   int sourceLine);
SDIF_VISIBILITY_POP

#endif
