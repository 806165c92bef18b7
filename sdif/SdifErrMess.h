/* Error reporting: every error, warning and remark of the library goes
 * through SdifFError, which counts and records it on the file concerned,
 * composes the message and delivers it by level to the replaceable error
 * function, warning function or the error stream, then calls the exit
 * function after a fatal report.
 */
#ifndef SDIF_ERRMESS_H
#define SDIF_ERRMESS_H

#include "SdifFwd.h"

SDIF_BEGIN_DECLS

/* Severity; index into gSdifErrorLevel and into a file's ErrorCount. */
typedef enum SdifErrorLevelE {
  eLevelFatal = 0,
  eLevelError = 1,
  eLevelWarning = 2,
  eLevelRemark = 3,
  eLevelMessage = 4
} SdifErrorLevelE;

#define SDIF_NB_ERROR_LEVELS 5

/* Kind of report; index into gSdifErrMessFormat. */
typedef enum SdifErrorTagE {
  eErrWarningUnknown = 0,
  eErrNoError,
  eErrTypeDataNotSupported,
  eErrBadlyFormattedString,
  eErrEof,
  eErrReDefined,
  eErrUnDefined,
  eErrSyntax,
  eErrNotTypesFile,
  eErrBadType,
  eErrBadHeader,
  eErrRecursiveDeclaration,
  eErrInterpretFailed,
  eErrOnlyOneChunk,
  eErrCompletedYet,
  eErrBadMode,
  eErrBadStdFile,
  eErrReadWriteOnSameFile,
  eErrBadFormatVersion,
  eErrMatrixUsedYet,
  eErrMatrixNotInFrame,
  eErrFreeNull,
  eErrAllocFail,
  eErrArrayPosition,
  eErrFileNotFound,
  eErrInvalidPredefinedType,
  eErrAffectationOrder,
  eErrTypeDefinedYet,
  eErrNotInDataTypeUnion,
  eErrNotFound,
  eErrExistsYet,
  eErrWordCut,
  eErrTokenLength
} SdifErrorTagE;

#define SDIF_NB_ERROR_TAGS 33

/* One row of the message table: Tag equals the row index. */
typedef struct SdifErrMessFormatS {
  SdifErrorTagE Tag;
  SdifErrorLevelE Level;
  const char *Format;
} SdifErrMessFormatT;

extern const SdifErrMessFormatT gSdifErrMessFormat[SDIF_NB_ERROR_TAGS];
extern const char *gSdifErrorLevel[SDIF_NB_ERROR_LEVELS];

/* One recorded report (Message is an owned copy of the caller's text). */
struct SdifErrorS {
  SdifErrorTagE Tag;
  SdifErrorLevelE Level;
  char *Message;
};

/* A file's reports, oldest first; the list's killer is SdifKillError. */
struct SdifErrorLS {
  SdifListT *ErrorList;
  SdifFileT *File;
};

/* Error and warning functions: tag, level, composed message, file or null,
 * the file's newest record or null, reporting source module and line. */
typedef void (*SdifExceptionFuncT)(int ErrorTag, SdifErrorLevelE ErrorLevel,
                                   const char *Message, SdifFileT *File,
                                   SdifErrorT *Error, const char *SourceFile,
                                   int SourceLine);
typedef void (*SdifExitFuncT)(void);

extern SdifExceptionFuncT gSdifErrorFunc;    /* fatal errors and errors */
extern SdifExceptionFuncT gSdifWarningFunc;  /* warnings */
extern SdifExitFuncT gSdifExitFunc;          /* after the error function, fatal only */
extern int gSdifErrorOutputEnabled;          /* 0: default functions print nothing */
extern FILE *SdifStdErr;                     /* the library's error stream */

/* Size of the buffer SdifFError composes its message into. */
#define SDIF_ERROR_MESSAGE_SIZE 4096

/* Reports once; returns the file's new count at the tag's level, 0 without a file. */
int SdifFError(SdifFileT *SdifF, SdifErrorTagE Tag, const char *Message,
               const char *SourceModule, int SourceLine);
#define _SdifFError(file, tag, text) SdifFError((file), (tag), (text), __FILE__, __LINE__)

/* Composes the six-part report text into Buffer (at most BufferSize bytes,
 * always terminated when BufferSize > 0); returns Buffer. */
char *SdifFsPrintError(char *Buffer, size_t BufferSize, SdifFileT *SdifF,
                       SdifErrorTagE Tag, const char *Message,
                       const char *SourceModule, int SourceLine);

void SdifSetErrorFunc(SdifExceptionFuncT Func);
void SdifSetWarningFunc(SdifExceptionFuncT Func);
void SdifSetExitFunc(SdifExitFuncT Func);
void SdifEnableErrorOutput(void);
void SdifDisableErrorOutput(void);
void SdifDefaultErrorFunc(int ErrorTag, SdifErrorLevelE ErrorLevel, const char *Message,
                          SdifFileT *File, SdifErrorT *Error, const char *SourceFile,
                          int SourceLine);
void SdifDefaultWarningFunc(int ErrorTag, SdifErrorLevelE ErrorLevel, const char *Message,
                            SdifFileT *File, SdifErrorT *Error, const char *SourceFile,
                            int SourceLine);
void SdifExit(void);

/* Error records and per-file lists. */
SdifErrorLT *SdifCreateErrorL(SdifFileT *SdifF);
void SdifKillErrorL(SdifErrorLT *ErrorL);
SdifErrorT *SdifCreateError(SdifErrorTagE Tag, SdifErrorLevelE Level, const char *Message);
void SdifKillError(void *Error);   /* SdifErrorT *; usable as a list killer */
int SdifInsertTailError(SdifErrorLT *ErrorL, int *ErrorCount, SdifErrorTagE Tag,
                        const char *Message);
SdifErrorT *SdifLastError(SdifErrorLT *ErrorL);
SdifErrorTagE SdifLastErrorTag(SdifErrorLT *ErrorL);
int SdifFNumErrors(SdifFileT *SdifF, SdifErrorLevelE Level);
SdifErrorT *SdifFLastError(SdifFileT *SdifF);
SdifErrorTagE SdifFLastErrorTag(SdifFileT *SdifF);

SDIF_END_DECLS

#endif
