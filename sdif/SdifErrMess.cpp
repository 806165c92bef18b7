/* 64-bit off_t for fseeko/ftello on hosts where it is 32-bit by default. */
#ifndef _FILE_OFFSET_BITS
#define _FILE_OFFSET_BITS 64
#endif
#include "SdifErrMess.h"
#include "SdifFile.h"
#include "SdifFrame.h"
#include "SdifHard_OS.h"
#include "SdifList.h"
#include "SdifMatrix.h"

#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/types.h>

// SdifFError and SdifFsPrintError index this table by tag, so rows must follow the enum order and
// a new tag needs its row at the same place. A format takes one %s, except that the first two rows
// take nothing and the two mode rows take %d then %s; the switch in SdifFsPrintError relies on
// this. Level decides the delivery: eErrFreeNull, for example, is fatal and so reaches the exit
// function.
const SdifErrMessFormatT gSdifErrMessFormat[SDIF_NB_ERROR_TAGS] = {
  {eErrWarningUnknown, eLevelMessage, "Warning unknown"},
  {eErrNoError, eLevelMessage, "No Error"},
  {eErrTypeDataNotSupported, eLevelWarning, "Type of data not actualy supported : %s\n"},
  {eErrBadlyFormattedString, eLevelWarning, "Badly formatted string : '%s'\n"},
  {eErrEof, eLevelFatal, "End of file : %s\n"},
  {eErrReDefined, eLevelError, "%s redefined\n"},
  {eErrUnDefined, eLevelError, "%s undefined\n"},
  {eErrSyntax, eLevelWarning, "Syntax error: %s\n"},
  {eErrNotTypesFile, eLevelWarning, "%s is not a Types Definitions file\n"},
  {eErrBadType, eLevelWarning, "Bad Type used : %s\n"},
  {eErrBadHeader, eLevelError, "Bad Sdif Header : %s\n"},
  {eErrRecursiveDeclaration, eLevelWarning, "Recursive declaration detected : %s\n"},
  {eErrInterpretFailed, eLevelWarning, "Attempt to interpret %s failed\n"},
  {eErrOnlyOneChunk, eLevelWarning, "There can be only 0 or 1 '%s' chunk.\n"},
  {eErrCompletedYet, eLevelWarning, "%s has been completed in this file yet\n"},
  {eErrBadMode, eLevelError, "Bad mode at sdif file opening (%d), %s\n"},
  {eErrBadStdFile, eLevelError, "Bad standart file or bad mode (%d), %s\n"},
  {eErrReadWriteOnSameFile, eLevelError, "Read file and Write file are the same file : %s"},
  {eErrBadFormatVersion, eLevelError, "Bad Format Version : %s"},
  {eErrMatrixUsedYet, eLevelWarning, "Matrix has been used in this frame yet : %s\n"},
  {eErrMatrixNotInFrame, eLevelWarning, "Matrix is not in frames components : %s\n"},
  {eErrFreeNull, eLevelFatal, "Attempt to free a NULL pointer : '%s'\n"},
  {eErrAllocFail, eLevelFatal, "Attempt to allocate memory : '%s'\n"},
  {eErrArrayPosition, eLevelFatal, "Attempt to access to a non-existing square in an array : '%s'\n"},
  {eErrFileNotFound, eLevelWarning, "File not found or permission denied: \"%s\"\n"},
  {eErrInvalidPredefinedType, eLevelWarning, "Invalid Predefined Type : %s\n"},
  {eErrAffectationOrder, eLevelWarning, "Affectation must be in order : '%s'\n"},
  {eErrTypeDefinedYet, eLevelWarning, "Type has been defined yet: '%s'\n"},
  {eErrNotInDataTypeUnion, eLevelFatal, "Type of data Not in DataTypeUnion  : '%s'\n"},
  {eErrNotFound, eLevelWarning, "Not Find : '%s'\n"},
  {eErrExistsYet, eLevelWarning, "Object Exists Yet : '%s'\n"},
  {eErrWordCut, eLevelWarning, "Word cut read : '%s'\n"},
  {eErrTokenLength, eLevelFatal, "Token too long : '%s'\n"},
};

// Indexed by SdifErrorLevelE, so the words must keep the order of the enum: level 2 prints as
// "Warning".
const char *gSdifErrorLevel[SDIF_NB_ERROR_LEVELS] = {
  "Fatal Error", "Error", "Warning", "Remark", "Message"};

// These three hooks are shared by the whole process. SdifFError tests each for null before the
// call, so null switches that step off.
SdifExceptionFuncT gSdifErrorFunc = SdifDefaultErrorFunc;
SdifExceptionFuncT gSdifWarningFunc = SdifDefaultWarningFunc;
SdifExitFuncT gSdifExitFunc = SdifExit;
int gSdifErrorOutputEnabled = 1;
FILE *SdifStdErr = NULL;

/* The error stream, or the process's standard error before start-up sets it. */
static FILE *SdifErrStream(void)
{
  return SdifStdErr ? SdifStdErr : stderr;
}

/* snprintf into a fixed part buffer: longer texts are cut at its size. */
__attribute__((format(printf, 3, 4)))
static void SdifPartPrintf(char *Part, size_t Size, const char *Format, ...)
{
  va_list ap;
  va_start(ap, Format);
  // vsnprintf terminates the text even when it is cut, which lets the parts be joined with %s
  // later.
  vsnprintf(Part, Size, Format, ap);
  va_end(ap);
}

/* Tags outside the table are handled as eErrWarningUnknown. */
static SdifErrorTagE SdifCheckedTag(SdifErrorTagE Tag)
{
  // The casts to int let values below 0 be caught as well. Tag 32 is the last valid one; 33
  // becomes eErrWarningUnknown.
  return ((int)Tag >= 0 && (int)Tag < SDIF_NB_ERROR_TAGS) ? Tag : eErrWarningUnknown;
}

/* ---- composing and delivering ----------------------------------------- */

char *SdifFsPrintError(char *Buffer, size_t BufferSize, SdifFileT *SdifF,
                       SdifErrorTagE Tag, const char *Message,
                       const char *SourceModule, int SourceLine)
{
  (void)SourceModule;
  (void)SourceLine;
  if (!Buffer || BufferSize == 0)
    return Buffer;

  // Each part starts out empty, so one that does not apply adds nothing to the final join.
  // Together the parts hold at most 3130 characters; with the arrow and newline that makes 3135,
  // which fits the 4096 bytes SdifFError supplies.
  char head[512] = "";
  char pos[64] = "";
  char textFile[512] = "";
  char framH[512] = "";
  char mtrxH[512] = "";
  char mess[1024] = "";

  const SdifErrMessFormatT *row = &gSdifErrMessFormat[SdifCheckedTag(Tag)];
  const char *text = Message ? Message : "";

  SdifPartPrintf(head, sizeof head, "*Sdif* %s %d:\n  SdifFile: %s", gSdifErrorLevel[row->Level],
                 (int)row->Tag, SdifF ? (SdifF->Name ? SdifF->Name : "") : "(no sdiffile)");

  if (SdifF) {
    if (SdifF->Stream) {
      // Composing has a side effect: the file's saved position moves to the stream's current one.
      int64_t where = ftello(SdifF->Stream);
      if (where >= 0) /* a pipe has no position: keep the saved one */
        SdifF->Pos = (int64_t)where;
    }
    // Position 0 is left out of the text. Position 16 prints as "byte:    16=0x0010=0000020", in
    // decimal, hexadecimal and octal.
    if (SdifF->Pos != 0) {
      /* 64-bit on every host, so positions past 4 GiB show whole. */
      unsigned long long p = (unsigned long long)SdifF->Pos;
      SdifPartPrintf(pos, sizeof pos, " (byte:%6llu=0x%04llx=0%06llo)", p, p, p);
    }

    // Both branches end the line, so the header lines that follow begin on a fresh one.
    if (SdifF->TextStream)
      SdifPartPrintf(textFile, sizeof textFile, ", TextFile: %s\n",
                     SdifF->TextStreamName ? SdifF->TextStreamName : "");
    else
      SdifPartPrintf(textFile, sizeof textFile, "\n");

    if (SdifF->CurrFramH) {
      const SdifFrameHeaderT *h = SdifF->CurrFramH;
      SdifPartPrintf(framH, sizeof framH,
                     "  FramH : %s   Size: 0x%04x   NbMatrix: %u   NumID: %u   Time: %g\n",
                     SdifSignatureToString(h->Signature), (unsigned)h->Size,
                     (unsigned)h->NbMatrix, (unsigned)h->NumID, h->Time);
    }

    if (SdifF->CurrMtrxH && SdifF->CurrMtrxH->Signature != 0) {
      const SdifMatrixHeaderT *h = SdifF->CurrMtrxH;
      SdifPartPrintf(mtrxH, sizeof mtrxH,
                     "  MtrxH :   %s   DataWidth: %04x   Rows: %d   Columns: %d\n",
                     SdifSignatureToString(h->Signature), (unsigned)h->DataType,
                     (int)h->NbRow, (int)h->NbCol);
    }
  }

  // The arguments have to fit the conversions in the row's format, which is only known at run
  // time. A tag whose format takes anything other than one string needs a case of its own.
  switch (row->Tag) {
  case eErrWarningUnknown:
  case eErrNoError:
    SdifPartPrintf(mess, sizeof mess, "%s", row->Format);
    break;
  case eErrBadMode:
  case eErrBadStdFile:
    // -1 stands for the mode when there is no file to take it from.
    snprintf(mess, sizeof mess, row->Format, SdifF ? (int)SdifF->Mode : -1, text);
    break;
  default:
    snprintf(mess, sizeof mess, row->Format, text);
    break;
  }

  SdifPartPrintf(Buffer, BufferSize, "%s%s%s%s%s--> %s\n", head, pos, textFile, framH, mtrxH, mess);
  return Buffer;
}

int SdifFError(SdifFileT *SdifF, SdifErrorTagE Tag, const char *Message,
               const char *SourceModule, int SourceLine)
{
  Tag = SdifCheckedTag(Tag);
  SdifErrorLevelE level = gSdifErrMessFormat[Tag].Level;
  const char *text = Message ? Message : "";

  int result = 0;
  SdifErrorT *newest = NULL;
  if (SdifF) {
    // Counting comes before recording, so the count rises even when no record can be made.
    result = ++SdifF->ErrorCount[level];
    if (SdifF->Errors && SdifF->Errors->ErrorList) {
      // An allocation failure in there calls SdifFError again, but with a null file, so that inner
      // report records nothing and the nesting stops at one level.
      newest = SdifCreateError(Tag, level, text); /* reports its own failure */
      if (newest) {
        SdifListT *list = SdifF->Errors->ErrorList;
        // The size before and after the append tells whether it worked. On success the list owns
        // the record, and newest is only lent to the error or warning function.
        int before = SdifListGetNbData(list);
        SdifListPutTail(list, newest);
        if (SdifListGetNbData(list) == before) { /* no list node: not recorded */
          SdifKillError(newest);
          newest = NULL;
        }
      }
    }
  }

  // Lives in this stack frame, so an error or warning function that keeps the message must copy
  // it.
  char composed[SDIF_ERROR_MESSAGE_SIZE];
  SdifFsPrintError(composed, sizeof composed, SdifF, Tag, text, SourceModule, SourceLine);

  switch (level) {
  case eLevelFatal:
    if (gSdifErrorFunc)
      gSdifErrorFunc(Tag, level, composed, SdifF, newest, SourceModule, SourceLine);
    // With the default function the process ends here. A replacement that returns, or null, lets
    // SdifFError return to its caller, which then has to cope with the failure itself.
    if (gSdifExitFunc)
      gSdifExitFunc();
    break;
  case eLevelError:
    if (gSdifErrorFunc)
      gSdifErrorFunc(Tag, level, composed, SdifF, newest, SourceModule, SourceLine);
    break;
  case eLevelWarning:
    if (gSdifWarningFunc)
      gSdifWarningFunc(Tag, level, composed, SdifF, newest, SourceModule, SourceLine);
    break;
  default:
    if (gSdifErrorOutputEnabled == 1)
      fputs(composed, SdifErrStream());
    break;
  }
  return result;
}

void SdifSetErrorFunc(SdifExceptionFuncT Func) { gSdifErrorFunc = Func; }
void SdifSetWarningFunc(SdifExceptionFuncT Func) { gSdifWarningFunc = Func; }
void SdifSetExitFunc(SdifExitFuncT Func) { gSdifExitFunc = Func; }
void SdifEnableErrorOutput(void) { gSdifErrorOutputEnabled = 1; }
// Silences the default functions and the remark and message branch of SdifFError; functions
// installed by the caller still run.
void SdifDisableErrorOutput(void) { gSdifErrorOutputEnabled = 0; }

static void SdifPrintReport(const char *Message)
{
  if (!gSdifErrorOutputEnabled || !Message)
    return;
  FILE *out = SdifErrStream();
  // The text may hold percent signs from names or messages, and fputs writes them as they are.
  fputs(Message, out);
  // Flushed at once, so the text is out even if the exit function ends the process without
  // flushing.
  fflush(out);
}

void SdifDefaultErrorFunc(int ErrorTag, SdifErrorLevelE ErrorLevel, const char *Message,
                          SdifFileT *File, SdifErrorT *Error, const char *SourceFile,
                          int SourceLine)
{
  (void)ErrorTag, (void)ErrorLevel, (void)File, (void)Error, (void)SourceFile, (void)SourceLine;
  SdifPrintReport(Message);
}

void SdifDefaultWarningFunc(int ErrorTag, SdifErrorLevelE ErrorLevel, const char *Message,
                            SdifFileT *File, SdifErrorT *Error, const char *SourceFile,
                            int SourceLine)
{
  (void)ErrorTag, (void)ErrorLevel, (void)File, (void)Error, (void)SourceFile, (void)SourceLine;
  SdifPrintReport(Message);
}

void SdifExit(void)
{
  exit(1);
}

/* ---- records and lists ------------------------------------------------ */

SdifErrorLT *SdifCreateErrorL(SdifFileT *SdifF)
{
  SdifErrorLT *errorL = (SdifErrorLT *)malloc(sizeof(SdifErrorLT));
  if (!errorL) {
    _SdifFError(NULL, eErrAllocFail, "ErrorL allocation");
    return NULL;
  }
  errorL->ErrorList = SdifCreateList(SdifKillError);
  if (!errorL->ErrorList) {
    free(errorL);
    return NULL;
  }
  // A back reference only: SdifKillErrorL does not free the file.
  errorL->File = SdifF;
  return errorL;
}

void SdifKillErrorL(SdifErrorLT *ErrorL)
{
  // Null is a fatal report, so under the default exit function it ends the process, whereas plain
  // free would ignore it.
  if (!ErrorL) {
    _SdifFError(NULL, eErrFreeNull, "ErrorL free");
    return;
  }
  // The list takes its records with it, so pointers obtained from SdifLastError are invalid
  // afterwards.
  if (ErrorL->ErrorList)
    SdifKillList(ErrorL->ErrorList);
  free(ErrorL);
}

SdifErrorT *SdifCreateError(SdifErrorTagE Tag, SdifErrorLevelE Level, const char *Message)
{
  const char *text = Message ? Message : "";
  SdifErrorT *error = (SdifErrorT *)malloc(sizeof(SdifErrorT));
  char *copy = (char *)malloc(strlen(text) + 1);
  // Both allocations are tested together; free accepts null, so whichever one succeeded is
  // released.
  if (!error || !copy) {
    free(error);
    free(copy);
    _SdifFError(NULL, eErrAllocFail, "Error allocation");
    return NULL;
  }
  memcpy(copy, text, strlen(text) + 1);
  error->Tag = Tag;
  error->Level = Level;
  error->Message = copy;
  return error;
}

void SdifKillError(void *Error)
{
  SdifErrorT *error = (SdifErrorT *)Error;
  if (!error) {
    _SdifFError(NULL, eErrFreeNull, "Error free");
    return;
  }
  free(error->Message);
  free(error);
}

// Counts and records as SdifFError does but does not deliver the tag, so no message is composed
// for it. ErrorCount needs SDIF_NB_ERROR_LEVELS entries; when it is null the result is 0, yet the
// error is still recorded.
int SdifInsertTailError(SdifErrorLT *ErrorL, int *ErrorCount, SdifErrorTagE Tag,
                        const char *Message)
{
  Tag = SdifCheckedTag(Tag);
  SdifErrorLevelE level = gSdifErrMessFormat[Tag].Level;
  int count = 0;
  if (ErrorCount)
    count = ++ErrorCount[level];
  if (ErrorL && ErrorL->ErrorList) {
    SdifErrorT *error = SdifCreateError(Tag, level, Message);
    if (error) {
      int before = SdifListGetNbData(ErrorL->ErrorList);
      SdifListPutTail(ErrorL->ErrorList, error);
      if (SdifListGetNbData(ErrorL->ErrorList) == before)
        SdifKillError(error);
    }
  }
  return count;
}

SdifErrorT *SdifLastError(SdifErrorLT *ErrorL)
{
  if (!ErrorL || !ErrorL->ErrorList)
    return NULL;
  // The record still belongs to the list, so the caller must not free it.
  return (SdifErrorT *)SdifListGetTail(ErrorL->ErrorList);
}

SdifErrorTagE SdifLastErrorTag(SdifErrorLT *ErrorL)
{
  SdifErrorT *error = SdifLastError(ErrorL);
  return error ? error->Tag : eErrNoError;
}

int SdifFNumErrors(SdifFileT *SdifF, SdifErrorLevelE Level)
{
  if (!SdifF || (int)Level < 0 || (int)Level >= SDIF_NB_ERROR_LEVELS)
    return 0;
  int sum = 0;
  // Adds up the given level and the more severe ones. Counts of 1 fatal, 2 errors and 3 warnings
  // give 3 for eLevelError and 6 for eLevelWarning.
  for (int l = 0; l <= (int)Level; l++)
    sum += SdifF->ErrorCount[l];
  return sum;
}

// Reads the record list, not ErrorCount, so a report that was counted but could not be recorded
// does not show here.
SdifErrorT *SdifFLastError(SdifFileT *SdifF)
{
  return SdifF ? SdifLastError(SdifF->Errors) : NULL;
}

SdifErrorTagE SdifFLastErrorTag(SdifFileT *SdifF)
{
  return SdifF ? SdifLastErrorTag(SdifF->Errors) : eErrNoError;
}
