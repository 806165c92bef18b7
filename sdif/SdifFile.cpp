/* The file object, library start-up and shutdown, the format check and the
 * general header. */
/* 64-bit off_t for fseeko/ftello on hosts where it is 32-bit by default. */
#ifndef _FILE_OFFSET_BITS
#define _FILE_OFFSET_BITS 64
#endif
#include "SdifFile.h"

#include "SdifErrMess.h"
#include "SdifFGet.h"
#include "SdifFScan.h"
#include "SdifFrame.h"
#include "SdifFrameType.h"
#include "SdifHard_OS.h"
#include "SdifHash.h"
#include "SdifInternal.h"
#include "SdifList.h"
#include "SdifMatrix.h"
#include "SdifMatrixType.h"
#include "SdifNameValue.h"
#include "SdifPreTypes.h"
#include "SdifRWLowLevel.h"
#include "SdifSelect.h"
#include "SdifSignatureTab.h"
#include "SdifStreamID.h"
#include "SdifString.h"
#include "SdifTimePosition.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

// Owns the life of a file object, from library start-up through opening and tracking its streams
// to releasing it. SdifGenInit prepares the shared library state and then opens a streamless
// object that SdifFLoadPredefinedTypes fills with type definitions. SdifFOpen creates the tables
// and current-state holders before it picks a stream, so SdifFClose can also take down an object
// whose opening failed. The position functions share StreamPos, StreamMark, TrackedStream and
// TrackPos: a remembered position counts while the stream's buffer pointers match the last mark,
// and otherwise ftello is asked. The general header functions record StartChunkPos and ChunkSize
// as they transfer its four fields.
static_assert(sizeof(off_t) == 8, "stream positions must be 64-bit (fseeko/ftello)");

// Set by SdifGenInit and cleared at the end of SdifGenKill; SdifGenInitCond and SdifGenKill test
// it so that repeated calls do nothing.
int gSdifInitialised = 0;
// Holds type tables but no stream. It is NULL before start-up, after SdifGenKill, and when
// SdifFOpen could not create it.
SdifFileT *gSdifPredefinedTypes = NULL;

static const uint32_t kSdifTypesVersion = 1;
static const char *const kSdifLibraryRelease = "3.11.2";
static const char *const kSdifLibraryDate = "Aug 30 2010";
static const char *const kSdifDefaultTypesFile = "SdifTypes.STYP";

/* The library's error stream, falling back to stderr before start-up. */
static FILE *SdifErrStream(void)
{
  return SdifStdErr ? SdifStdErr : stderr;
}

static int SdifIsStdStream(FILE *f)
{
  return f == stdin || f == stdout || f == stderr;
}

// Any directory entry that stat can reach counts, a directory included; NULL and "" count as
// missing.
static int SdifFileExists(const char *name)
{
  struct stat st;
  return name && *name && stat(name, &st) == 0;
}

// Declared early because SdifFOpen takes the first mark, ahead of the position functions further
// down.
static void SdifFMark(SdifFileT *SdifF);

/* Killers with the tables' item signature. */
static void SdifKillMatrixTypeItem(void *p) { SdifKillMatrixType(p); }
static void SdifKillFrameTypeItem(void *p) { SdifKillFrameType(p); }

/* ---------------------------------------------------------------------- */
/* Start-up and shutdown */

void SdifGenInit(const char *PredefinedTypesFile)
{
  // Set before the other steps, so a SdifGenInitCond reached from one of them returns at once
  // instead of starting over.
  gSdifInitialised = 1;
  SdifCreateThreadKeys();
  if (!SdifStdErr)
    SdifStdErr = stderr;

  SdifInitMachineType();
  SdifSetStdIOBinary();
  SdifInitListNodeStock(1024);
  SdifInitSelect();

  // "Predefined" is just a label: in this mode SdifFOpen returns before it opens a stream, so no
  // file of that name is needed.
  gSdifPredefinedTypes = SdifFOpen("Predefined", eModePredefinedTypes);
  if (!gSdifPredefinedTypes)
    return;

  // An explicit file name bypasses both the SDIFTYPES variable and the search in the current
  // directory.
  if (PredefinedTypesFile && *PredefinedTypesFile) {
    SdifFLoadPredefinedTypes(gSdifPredefinedTypes, PredefinedTypesFile);
    return;
  }

  const char *value = getenv("SDIFTYPES");
  int useDefault = 0;
  // Only an unset variable selects the default name. One that is set but empty stays "", matches
  // no file, and ends in the coded types.
  if (!value) {
    value = kSdifDefaultTypesFile;
    useDefault = 1;
  }

  /* A file of the same last path component in the current directory wins. */
  const char *slash = strrchr(value, '/');
  // With SDIFTYPES=/opt/types/My.STYP, a My.STYP in the current directory is loaded if there is
  // one, otherwise the full path is used. A value without a slash is its own last component.
  const char *lastComponent = slash ? slash + 1 : value;
  const char *chosen;
  if (SdifFileExists(lastComponent))
    chosen = lastComponent;
  else if (useDefault)
    chosen = SdifFileExists(kSdifDefaultTypesFile) ? kSdifDefaultTypesFile : "";
  else
    chosen = value;

  SdifFLoadPredefinedTypes(gSdifPredefinedTypes, chosen);
}

void SdifGenInitCond(const char *PredefinedTypesFile)
{
  if (!gSdifInitialised)
    SdifGenInit(PredefinedTypesFile);
}

void SdifGenKill(void)
{
  // A second call finds the flag cleared and returns; SdifGenInitCond can then start the library
  // again.
  if (!gSdifInitialised)
    return;
  SdifFClose(gSdifPredefinedTypes);
  gSdifPredefinedTypes = NULL;
  SdifDrainListNodeStock();
  /* The calling thread's record goes with the library it belongs to. */
  SdifReleaseThreadGlobals();
  gSdifInitialised = 0;
}

void SdifPrintVersion(void)
{
  // Makes the function usable before SdifGenInit, which would otherwise be what sets the stream.
  if (!SdifStdErr)
    SdifStdErr = stderr;
  fprintf(SdifStdErr, "SDIF Library\n");
  fprintf(SdifStdErr, "Format version : %d\n", (int)SDIF_FORMAT_VERSION);
  fprintf(SdifStdErr, "Release: %s, %s\n", kSdifLibraryRelease, kSdifLibraryDate);
}

// Returns SdifF whether the types came from the named file or from the coded string, so the result
// does not tell which was used; NULL comes back just for a NULL SdifF. An empty name goes straight
// to the coded types without the notice.
SdifFileT *SdifFLoadPredefinedTypes(SdifFileT *SdifF, const char *TypesFileName)
{
  if (!SdifF)
    return NULL;
  if (TypesFileName && *TypesFileName) {
    if (SdifFOpenText(SdifF, TypesFileName, eModePredefinedTypes)) {
      SdifFScanGeneralHeader(SdifF);
      SdifFScanAllASCIIChunks(SdifF);
      return SdifF;
    }
    fprintf(SdifErrStream(), "*Sdif* %s\n",
            "Load Coded Predefinied Types, it can be incomplete (file not found)\n");
  }
  SdifTakeCodedPredefinedTypesfromString(SdifF);
  return SdifF;
}

/* ---------------------------------------------------------------------- */
/* Opening and closing */

/* Reports a refused mode or standard-stream name on the half-built object.
   An error function that throws (the object layer's does) must not leave the
   object behind: it is freed before the exception goes on. */
static void SdifFOpenRefuse(SdifFileT *f, SdifErrorTagE tag, const char *text)
{
  // When the error function returns normally, the object is not freed here: Stream is still NULL,
  // and SdifFOpen's check after the mode switch closes the object and returns NULL.
  try {
    _SdifFError(f, tag, text);
  } catch (...) {
    SdifFClose(f);
    throw;
  }
}

SdifFileT *SdifFOpen(const char *Name, SdifFileModeE Mode)
{
  SdifFileT *f = (SdifFileT *)calloc(1, sizeof(SdifFileT));
  if (!f) {
    _SdifFError(NULL, eErrAllocFail, "SdifFile");
    return NULL;
  }

  f->Selection = SdifCreateSelection();
  if (f->Selection) {
    // The name is split from the selection that may follow it. Name then points to storage that
    // belongs to Selection, so it must not be freed on its own or used once Selection is gone.
    char *fn = SdifGetFilenameAndSelection(Name ? Name : "", f->Selection);
    f->Name = fn ? fn : f->Selection->filename;
  }
  const char *name = f->Name ? f->Name : "";

  /* Which stream the name designates. */
  SdifBinaryModeE which = eBinaryModeUnknown; /* a regular file */
  // An empty name or "-" means standard input for eModeRead and standard output for the other
  // modes. In eModeReadWrite that choice is refused below, since this mode takes no standard
  // stream.
  if (name[0] == '\0' || strcmp(name, "-") == 0)
    which = (Mode == eModeRead) ? eBinaryModeStdInput : eBinaryModeStdOutput;
  else if (strcmp(name, "stdin") == 0)
    which = eBinaryModeStdInput;
  else if (strcmp(name, "stdout") == 0)
    which = eBinaryModeStdOutput;
  else if (strcmp(name, "stderr") == 0)
    which = eBinaryModeStdError;

  f->Mode = Mode;
  f->FormatVersion = SDIF_FORMAT_VERSION;
  f->TypesVersion = kSdifTypesVersion;
  f->NameValues = SdifCreateNameValuesL(31);
  f->MatrixTypesTable = SdifCreateHashTable(127, eHashInt4, SdifKillMatrixTypeItem);
  f->FrameTypesTable = SdifCreateHashTable(127, eHashInt4, SdifKillFrameTypeItem);
  f->StreamIDsTable = SdifCreateStreamIDTable(1);
  f->TimePositions = SdifCreateTimePositionL();
  f->CurrSignature = 0;
  f->CurrFramH = NULL;
  f->CurrMtrxH = NULL;
  f->CurrFramT = NULL;
  f->CurrMtrxT = NULL;
  f->MtrxUsed = SdifCreateSignatureTab(16);
  f->ChunkSize = 0;
  f->StartChunkPos = 0;
  f->Pos = 0;
  f->TypeDefPass = 0;
  f->StreamIDPass = 0;
  f->CurrOneRow = SdifCreateOneRow(eDataFloat4, 1);
  f->CurrMtrxData = (SdifMatrixDataT *)calloc(1, sizeof(SdifMatrixDataT));
  if (!f->CurrMtrxData)
    _SdifFError(NULL, eErrAllocFail, "MatrixData allocation");
  f->TextStreamName = NULL;
  f->TextStream = NULL;
  f->Stream = NULL;
  f->Errors = SdifCreateErrorL(f);
  for (int i = 0; i < SDIF_NB_ERROR_LEVELS; i++)
    f->ErrorCount[i] = 0;
  f->NbUserData = 0;

  // Read and write each accept a path or the one standard stream that runs in their direction. A
  // refusal leaves Stream NULL, so if the error function returns, eErrFileNotFound is reported as
  // well before SdifFOpen gives up.
  switch (Mode) {
  case eModeRead:
    if (which == eBinaryModeUnknown)
      f->Stream = SdiffBinOpen(name, eBinaryModeRead);
    else if (which == eBinaryModeStdInput)
      f->Stream = stdin;
    else
      SdifFOpenRefuse(f, eErrBadStdFile, name);
    break;
  case eModeWrite:
    if (which == eBinaryModeUnknown)
      f->Stream = SdiffBinOpen(name, eBinaryModeWrite);
    else if (which == eBinaryModeStdOutput)
      f->Stream = stdout;
    else
      SdifFOpenRefuse(f, eErrBadStdFile, name);
    break;
  case eModeReadWrite:
    if (which == eBinaryModeUnknown)
      f->Stream = SdiffBinOpen(name, eBinaryModeReadWrite);
    else
      SdifFOpenRefuse(f, eErrBadStdFile, name);
    break;
  case eModePredefinedTypes:
    // Leaves with Stream NULL and the tracking fields still zero from calloc; SdifFTell and
    // SdifFSetPos answer -1 for such an object.
    return f;
  default:
    SdifFOpenRefuse(f, eErrBadMode, "this mode doesn't exist");
    break;
  }

  if (!f->Stream) {
    _SdifFError(NULL, eErrFileNotFound, Name ? Name : "");
    SdifFClose(f);
    return NULL;
  }

  struct stat st;
  // When fstat fails the kind of stream is unknown: it is marked as not seekable, yet TrackPos
  // becomes 0 below, so SdifFTell still tries ftello.
  int known = fstat(fileno(f->Stream), &st) == 0;
  if (!known || S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode))
    f->isSeekable = 0;
  else
    f->isSeekable = 1;

  /* A regular file the library opened itself is moved by nobody else: its
   * position follows from the transfers.  The standard streams are shared
   * with the rest of the process and are asked. */
  f->TrackedStream = f->Stream;
  f->StreamOwned = !SdifIsStdStream(f->Stream);
  f->StreamRegular = known && S_ISREG(st.st_mode);
  // -1 stands for an unknown position. TrackPos takes three values: 1 keeps the position in
  // StreamPos, 0 asks ftello on each call, and -1 marks a pipe or socket, which has no position to
  // ask for.
  f->StreamPos = -1;
  if (!f->isSeekable)
    f->TrackPos = known ? -1 : 0;
  else if (f->StreamRegular && !SdifIsStdStream(f->Stream)) {
    f->TrackPos = 1;
    f->StreamPos = 0;
    SdifFMark(f);
  } else
    f->TrackPos = 0;
  return f;
}

// The old text stream is closed and the name replaced before Mode and Name are checked. After a
// failure SdifF therefore has no text stream but already carries the new name; it stays valid and
// still belongs to the caller.
SdifFileT *SdifFOpenText(SdifFileT *SdifF, const char *Name, SdifFileModeE Mode)
{
  if (!SdifF)
    return NULL;
  const char *name = Name ? Name : "";

  /* A second text stream replaces the first one. */
  if (SdifF->TextStream && !SdifIsStdStream(SdifF->TextStream))
    SdifStreamClose(SdifF->TextStream);
  SdifF->TextStream = NULL;
  if (SdifF->TextStreamName)
    SdifKillStr(SdifF->TextStreamName);
  SdifF->TextStreamName = SdifCreateStrNCpy(name, strlen(name) + 1);

  FILE *stream = NULL;
  switch (Mode) {
  case eModeRead:
  case eModePredefinedTypes:
    // Unlike in SdifFOpen, "-" and "" have no special meaning here and are opened as ordinary
    // paths.
    if (strcmp(name, "stdin") == 0)
      stream = stdin;
    else if (strcmp(name, "stdout") == 0 || strcmp(name, "stderr") == 0) {
      _SdifFError(SdifF, eErrBadStdFile, name);
      return NULL;
    } else {
      stream = SdiffBinOpen(name, eBinaryModeRead);
      if (!stream) {
        _SdifFError(NULL, eErrFileNotFound, name);
        return NULL;
      }
    }
    break;
  case eModeWrite:
    if (strcmp(name, "stdout") == 0)
      stream = stdout;
    else if (strcmp(name, "stderr") == 0)
      stream = stderr;
    else if (strcmp(name, "stdin") == 0) {
      _SdifFError(SdifF, eErrBadStdFile, name);
      return NULL;
    } else {
      stream = SdiffBinOpen(name, eBinaryModeWrite);
      if (!stream) {
        _SdifFError(NULL, eErrAllocFail, name);
        return NULL;
      }
    }
    break;
  default:
    _SdifFError(SdifF, eErrBadMode, "this mode doesn't exist or isn't appropriated");
    return NULL;
  }
  SdifF->TextStream = stream;
  return SdifF;
}

/* Closes a stream the file opened; the standard streams are only flushed.
 * A stream that cannot be flushed has lost written data.  Returns 1 when
 * that loss is new: a stream whose error indicator was already set had its
 * failed write reported then. */
static int SdifCloseStream(FILE *f)
{
  if (!f)
    return 0;
  // Must be read before the close, because f can no longer be used afterwards.
  int reported = ferror(f) != 0;
  // Standard input is left out of the flush, as C defines fflush only for output and update
  // streams.
  int failed;
  if (SdifIsStdStream(f))
    failed = (f != stdin) && fflush(f) != 0;
  else
    failed = SdifStreamClose(f) != 0;
  return failed && !reported;
}

// Accepts NULL and half-built objects. Members that SdifFOpen is expected to create are reported
// with eErrFreeNull when missing, while the current frame and matrix headers are skipped silently
// because they are made on demand. Pointers stored with SdifFAddUserData are not freed; they
// remain the caller's business.
void SdifFClose(SdifFileT *SdifF)
{
  if (!SdifF)
    return;

  /* Kept for the closing notice: Name goes away with Selection. */
  char nameCopy[1024];
  // A name is cut to 1023 characters. The message adds 34 characters around it, so the text of at
  // most 1057 fits the 1200 bytes of lost.
  snprintf(nameCopy, sizeof nameCopy, "%s", SdifF->Name ? SdifF->Name : "");

  if (SdifF->NameValues)
    SdifKillNameValuesL(SdifF->NameValues);
  else
    _SdifFError(NULL, eErrFreeNull, "SdifFile->NameValues");
  SdifF->NameValues = NULL;

  if (SdifF->MatrixTypesTable)
    SdifKillHashTable(SdifF->MatrixTypesTable);
  else
    _SdifFError(NULL, eErrFreeNull, "SdifFile->MatrixTypesTable");
  SdifF->MatrixTypesTable = NULL;

  if (SdifF->FrameTypesTable)
    SdifKillHashTable(SdifF->FrameTypesTable);
  else
    _SdifFError(NULL, eErrFreeNull, "SdifFile->FrameTypesTable");
  SdifF->FrameTypesTable = NULL;

  if (SdifF->StreamIDsTable)
    SdifKillStreamIDTable(SdifF->StreamIDsTable);
  else
    _SdifFError(NULL, eErrFreeNull, "SdifFile->StreamIDsTable");
  SdifF->StreamIDsTable = NULL;

  if (SdifF->TimePositions)
    SdifKillTimePositionL(SdifF->TimePositions);
  else
    _SdifFError(NULL, eErrFreeNull, "SdifFile->TimePositions");
  SdifF->TimePositions = NULL;

  if (SdifF->Selection)
    SdifFreeSelection(SdifF->Selection); /* frees Name too */
  else
    _SdifFError(NULL, eErrFreeNull, "SdifFile->Selection");
  SdifF->Selection = NULL;
  SdifF->Name = NULL;

  if (SdifF->CurrOneRow)
    SdifKillOneRow(SdifF->CurrOneRow);
  else
    _SdifFError(NULL, eErrFreeNull, "SdifFile->CurrOneRow");
  SdifF->CurrOneRow = NULL;

  if (SdifF->CurrMtrxData)
    SdifKillMatrixData(SdifF->CurrMtrxData);
  else
    _SdifFError(NULL, eErrFreeNull, "SdifFile->CurrMtrxData");
  SdifF->CurrMtrxData = NULL;

  if (SdifF->Errors)
    SdifKillErrorL(SdifF->Errors);
  else
    _SdifFError(NULL, eErrFreeNull, "SdifFile->Errors");
  SdifF->Errors = NULL;

  if (SdifF->CurrFramH)
    SdifKillFrameHeader(SdifF->CurrFramH);
  SdifF->CurrFramH = NULL;
  if (SdifF->CurrMtrxH)
    SdifKillMatrixHeader(SdifF->CurrMtrxH);
  SdifF->CurrMtrxH = NULL;
  if (SdifF->MtrxUsed)
    SdifKillSignatureTab(SdifF->MtrxUsed);
  SdifF->MtrxUsed = NULL;

  /* Data lost by the final flush is reported once the file object is gone,
   * so that an error function that throws leaves nothing behind. */
  char lost[1200] = "";
  if (SdifCloseStream(SdifF->Stream))
    snprintf(lost, sizeof lost, "SdifFClose: error while writing '%s'", nameCopy);
  SdifF->Stream = NULL;
  // The close comes first in the condition, so the text stream is closed even when the binary
  // stream has already lost data. Just the first loss is reported.
  if (SdifCloseStream(SdifF->TextStream) && !lost[0])
    snprintf(lost, sizeof lost, "SdifFClose: error while writing '%s'",
             SdifF->TextStreamName ? SdifF->TextStreamName : "");
  SdifF->TextStream = NULL;
  if (SdifF->TextStreamName)
    SdifKillStr(SdifF->TextStreamName);
  SdifF->TextStreamName = NULL;

  free(SdifF);
  if (lost[0])
    _SdifFError(NULL, eErrEof, lost);
}

/* ---------------------------------------------------------------------- */
/* Current state */

SdifSignature SdifFCurrSignature(SdifFileT *SdifF) { return SdifF->CurrSignature; }

SdifSignature SdifFCleanCurrSignature(SdifFileT *SdifF)
{
  SdifF->CurrSignature = 0;
  return 0;
}

// The getters from here to SdifFCurrNbCol tolerate a missing frame or matrix header and return a
// default, but they dereference SdifF, which must not be NULL.
SdifSignature SdifFCurrFrameSignature(SdifFileT *SdifF)
{
  return SdifF->CurrFramH ? SdifF->CurrFramH->Signature : 0;
}
uint32_t SdifFCurrNbMatrix(SdifFileT *SdifF)
{
  return SdifF->CurrFramH ? SdifF->CurrFramH->NbMatrix : 0;
}
// Without a frame header the answer is SDIF_FRAME_SIZE_NOT_RECORDED rather than 0, so it cannot be
// mistaken for a recorded size of zero.
uint32_t SdifFCurrFrameSize(SdifFileT *SdifF)
{
  return SdifF->CurrFramH ? SdifF->CurrFramH->Size : SDIF_FRAME_SIZE_NOT_RECORDED;
}
int64_t SdifFStartChunkPos(SdifFileT *SdifF) { return SdifF->StartChunkPos; }
uint32_t SdifFCurrID(SdifFileT *SdifF) { return SdifF->CurrFramH ? SdifF->CurrFramH->NumID : 0; }
double SdifFCurrTime(SdifFileT *SdifF) { return SdifF->CurrFramH ? SdifF->CurrFramH->Time : 0.0; }

SdifSignature SdifFCurrMatrixSignature(SdifFileT *SdifF)
{
  return SdifF->CurrMtrxH ? SdifF->CurrMtrxH->Signature : 0;
}
SdifDataTypeE SdifFCurrDataType(SdifFileT *SdifF)
{
  return SdifF->CurrMtrxH ? SdifF->CurrMtrxH->DataType : eDataFloat4;
}
uint32_t SdifFCurrNbRow(SdifFileT *SdifF) { return SdifF->CurrMtrxH ? SdifF->CurrMtrxH->NbRow : 0; }
uint32_t SdifFCurrNbCol(SdifFileT *SdifF) { return SdifF->CurrMtrxH ? SdifF->CurrMtrxH->NbCol : 0; }

SdifOneRowT *SdifFCurrOneRow(SdifFileT *SdifF) { return SdifF->CurrOneRow; }
void *SdifFCurrOneRowData(SdifFileT *SdifF)
{
  return SdifF->CurrOneRow ? SdifF->CurrOneRow->Data : NULL;
}
SdifMatrixDataT *SdifFCurrMatrixData(SdifFileT *SdifF) { return SdifF->CurrMtrxData; }
void *SdifFCurrMatrixDataPointer(SdifFileT *SdifF)
{
  return SdifF->CurrMtrxData ? SdifF->CurrMtrxData->Data : NULL;
}

// A raw copy without conversion: Values must hold NbData elements already in the row's data type.
// A row of 4 eDataFloat4 values takes 16 bytes. With NULL Values the row is returned unchanged.
SdifOneRowT *SdifFSetCurrOneRow(SdifFileT *SdifF, const void *Values)
{
  SdifOneRowT *row = SdifF->CurrOneRow;
  if (row && row->Data && Values)
    memcpy(row->Data, Values, (size_t)row->NbData * SdifSizeofDataType(row->DataType));
  return row;
}

SdifOneRowT *SdifFSetCurrOneRowCol(SdifFileT *SdifF, uint32_t numCol, double Value)
{
  return SdifOneRowPutValue(SdifF->CurrOneRow, numCol, Value);
}

double SdifFCurrOneRowCol(SdifFileT *SdifF, uint32_t numCol)
{
  return SdifOneRowGetValue(SdifF->CurrOneRow, numCol);
}

double SdifFCurrOneRowColName(SdifFileT *SdifF, SdifMatrixTypeT *MatrixType, const char *NameCD)
{
  return SdifOneRowGetValueColName(SdifF->CurrOneRow, MatrixType, NameCD);
}

// The header is created once and then reused. Reuse replaces the signature alone, so size, matrix
// count, ID and time keep the previous frame's values until they are set.
SdifFrameHeaderT *SdifFCreateCurrFramH(SdifFileT *SdifF, SdifSignature Signature)
{
  if (!SdifF->CurrFramH)
    SdifF->CurrFramH = SdifCreateFrameHeaderEmpty(Signature);
  else
    SdifF->CurrFramH->Signature = Signature;
  return SdifF->CurrFramH;
}

SdifMatrixHeaderT *SdifFCreateCurrMtrxH(SdifFileT *SdifF)
{
  if (!SdifF->CurrMtrxH)
    SdifF->CurrMtrxH = SdifCreateMatrixHeaderEmpty();
  return SdifF->CurrMtrxH;
}

SdifFrameHeaderT *SdifFSetCurrFrameHeader(SdifFileT *SdifF, SdifSignature Signature,
                                          uint32_t Size, uint32_t NbMatrix, uint32_t NumID,
                                          double Time)
{
  SdifFrameHeaderT *h = SdifFCreateCurrFramH(SdifF, Signature);
  if (h) {
    h->Size = Size;
    h->NbMatrix = NbMatrix;
    h->NumID = NumID;
    h->Time = Time;
  }
  return h;
}

SdifMatrixHeaderT *SdifFSetCurrMatrixHeader(SdifFileT *SdifF, SdifSignature Signature,
                                            SdifDataTypeE DataType, uint32_t NbRow,
                                            uint32_t NbCol)
{
  SdifMatrixHeaderT *h = SdifFCreateCurrMtrxH(SdifF);
  if (h) {
    h->Signature = Signature;
    h->DataType = DataType;
    h->NbRow = NbRow;
    h->NbCol = NbCol;
    // The row must follow the header: SdifFSetCurrOneRow takes its byte count from the row's type
    // and column count, and SdifFWriteOneRow its number of elements. Changing CurrMtrxH directly
    // would leave the row with the old shape.
    if (SdifF->CurrOneRow)
      SdifReInitOneRow(SdifF->CurrOneRow, DataType, NbCol);
  }
  return h;
}

// Sized from the current frame's NbMatrix, so the frame header has to be in place first; without
// one the size asked for is 0.
SdifSignatureTabT *SdifFReInitMtrxUsed(SdifFileT *SdifF)
{
  uint32_t n = SdifF->CurrFramH ? SdifF->CurrFramH->NbMatrix : 0;
  return SdifReInitSignatureTab(SdifF->MtrxUsed, n);
}

SdifSignature SdifFIsInMtrxUsed(SdifFileT *SdifF, SdifSignature Sign)
{
  return SdifIsInSignatureTab(SdifF->MtrxUsed, Sign);
}

SdifSignatureTabT *SdifFPutInMtrxUsed(SdifFileT *SdifF, SdifSignature Sign)
{
  return SdifAddToSignatureTab(SdifF->MtrxUsed, Sign);
}

SdifHashTableT *SdifFGetMatrixTypesTable(SdifFileT *SdifF) { return SdifF->MatrixTypesTable; }
SdifHashTableT *SdifFGetFrameTypesTable(SdifFileT *SdifF) { return SdifF->FrameTypesTable; }
SdifStreamIDTableT *SdifFStreamIDTable(SdifFileT *SdifF) { return SdifF->StreamIDsTable; }
SdifNameValuesLT *SdifFNameValueList(SdifFileT *SdifF) { return SdifF->NameValues; }

SdifMatrixTypeT *SdifFGetMatrixType(SdifFileT *SdifF, SdifSignature Signature)
{
  return SdifGetMatrixType(SdifF->MatrixTypesTable, Signature);
}

SdifFrameTypeT *SdifFGetFrameType(SdifFileT *SdifF, SdifSignature Signature)
{
  return SdifGetFrameType(SdifF->FrameTypesTable, Signature);
}

const char *SdifFName(SdifFileT *SdifF) { return SdifF ? SdifF->Name : NULL; }

SdifSelectionT *SdifFSelection(SdifFileT *SdifF) { return SdifF ? SdifF->Selection : NULL; }

FILE *SdifFStream(SdifFileT *SdifF) { return SdifF ? SdifF->Stream : NULL; }

uint32_t SdifFTypesVersion(SdifFileT *SdifF) { return SdifF ? SdifF->TypesVersion : 0; }

void SdifFSetTypesVersion(SdifFileT *SdifF, uint32_t Version)
{
  if (SdifF)
    SdifF->TypesVersion = Version;
}

int SdifFIsSeekable(SdifFileT *SdifF) { return SdifF && SdifF->isSeekable ? 1 : 0; }

int SdifFNameValueNum(SdifFileT *SdifF)
{
  if (!SdifF->NameValues)
    return 0;
  SdifListT *l = SdifNameValueTableList(SdifF->NameValues);
  return l ? SdifListGetNbData(l) : 0;
}

FILE *SdifFGetFILE_SwitchVerbose(SdifFileT *SdifF, int Verbose)
{
  switch (Verbose) {
  case 's':
    /* The caller moves the stream on its own. */
    SdifFForgetPos(SdifF);
    return SdifF->Stream;
  case 't':
    // NULL here means that no text stream is open, which the caller cannot tell from the NULL of
    // an unknown letter.
    return SdifF->TextStream;
  default: {
    char text[128];
    snprintf(text, sizeof text, "*Sdif* %c not a verbose ('t': text; 's':SdifFile)\n", Verbose);
    FILE *err = SdifErrStream();
    fprintf(err, "*Sdif Debug* %s, %d:\n", __FILE__, __LINE__);
    fprintf(err, "%s\n", text);
    return NULL;
  }
  }
}

/* ---------------------------------------------------------------------- */
/* Positions and user data */

/* The buffer pointers of the stream where the C library shows them: every
 * transfer, seek or flush on the stream changes at least one of them. */
static void SdifStreamState(FILE *f, const void *state[3])
{
#if defined(__GLIBC__)
  state[0] = f->_IO_read_ptr;
  state[1] = f->_IO_read_end;
  state[2] = f->_IO_write_ptr;
#elif defined(__APPLE__) && defined(__SRD)
  // _r and _w are counts, cast to pointers so that they fit the same array. The entries are
  // compared and not dereferenced.
  state[0] = f->_p;
  state[1] = (const void *)(intptr_t)f->_r;
  state[2] = (const void *)(intptr_t)f->_w;
#else
  (void)f;
  // With nothing to look at, marks always match. The remembered position then depends entirely on
  // SdifFMovedBy, SdifFSetPos and SdifFForgetPos being called for each move.
  state[0] = state[1] = state[2] = NULL;
#endif
}

static void SdifFMark(SdifFileT *SdifF)
{
  SdifStreamState(SdifF->Stream, SdifF->StreamMark);
}

// A mismatch means that the stream was used without SdifFMovedBy or SdifFSetPos being told, so
// StreamPos can no longer be relied on.
static int SdifFMarkHolds(SdifFileT *SdifF)
{
  const void *now[3];
  SdifStreamState(SdifF->Stream, now);
  return now[0] == SdifF->StreamMark[0] && now[1] == SdifF->StreamMark[1] &&
         now[2] == SdifF->StreamMark[2];
}

// To be called after a transfer on the stream. From position 16, a frame header of 24 bytes moves
// it to 40. An unknown position stays unknown, since adding to -1 would yield a false one, and a
// stream other than the tracked one is ignored.
void SdifFMovedBy(SdifFileT *SdifF, int64_t Bytes)
{
  if (SdifF->StreamPos >= 0 && SdifF->Stream == SdifF->TrackedStream) {
    SdifF->StreamPos += Bytes;
    SdifFMark(SdifF);
  }
}

// Answers from StreamPos while the mark holds; otherwise it asks ftello and, for a tracked stream,
// stores the result with a new mark so that the next call is cheap again. Returns -1 when there is
// no position to give.
int64_t SdifFTell(SdifFileT *SdifF)
{
  if (!SdifF || !SdifF->Stream)
    return -1;
  int own = SdifF->Stream == SdifF->TrackedStream;
  if (own && SdifF->TrackPos == 1 && SdifF->StreamPos >= 0 && SdifFMarkHolds(SdifF))
    return SdifF->StreamPos;
  if (own && SdifF->TrackPos < 0)
    return -1;
  off_t p = ftello(SdifF->Stream);
  if (p < 0)
    return -1;
  if (own && SdifF->TrackPos == 1) {
    SdifF->StreamPos = (int64_t)p;
    SdifFMark(SdifF);
  }
  return (int64_t)p;
}

// The next SdifFTell on a tracked stream has to ask ftello, which brings the position back.
void SdifFForgetPos(SdifFileT *SdifF)
{
  if (SdifF)
    SdifF->StreamPos = -1;
}

// Returns 1 when Bytes more can be read from the current position, 0 when the file ends sooner,
// and -1 when this cannot be told. Callers must keep -1 apart from 0, since a pipe may still
// deliver the data.
int SdifFHoldsBytes(SdifFileT *SdifF, uint64_t Bytes)
{
  if (!SdifF || !SdifF->Stream || !SdifF->isSeekable)
    return -1;
  FILE *s = SdifF->Stream;
  if (s == SdifF->TrackedStream) {
    if (!SdifF->StreamRegular)
      return -1;
    /* What the stream has buffered is there whatever the file does next. */
    if (Bytes <= SdifStreamBufferedInput(s))
      return 1;
  }
  /* Beyond them the stream and the file are asked, as rarely as the buffer
   * runs short. */
  struct stat st;
  if (fstat(fileno(s), &st) != 0 || !S_ISREG(st.st_mode))
    return -1;
  off_t pos = ftello(s);
  if (pos < 0)
    return -1;
  // A position beyond the end leaves 0 instead of wrapping round in unsigned arithmetic. For a
  // file of 100 bytes at position 84, left is 16: a request for 16 gives 1, one for 17 gives 0.
  uint64_t left = (int64_t)st.st_size > (int64_t)pos ? (uint64_t)((int64_t)st.st_size - pos) : 0;
  return Bytes <= left ? 1 : 0;
}

// On failure *Pos is left untouched. The general header functions rely on this: they preset 0 and
// ignore the result.
int SdifFGetPos(SdifFileT *SdifF, int64_t *Pos)
{
  if (!Pos)
    return -1;
  int64_t p = SdifFTell(SdifF);
  if (p < 0)
    return -1;
  *Pos = p;
  return 0;
}

// Decodes the bytes at Pos as a frame header, whatever chunk stands there; for another kind of
// chunk just the signature and size have meaning. A full header must be present, otherwise 0 is
// returned and Header stays unchanged. Written data still in the stream's buffer is not seen,
// because pread reads the file itself.
int SdifFReadChunkHeaderAt(SdifFileT *SdifF, int64_t Pos, SdifFrameHeaderT *Header)
{
  if (!SdifF || !SdifF->Stream || !SdifF->isSeekable || !Header || Pos < 0)
    return 0;
  unsigned char head[SDIF_FRAME_HEADER_SIZE];
  /* pread leaves the stream's position and buffer alone. */
  if (pread(fileno(SdifF->Stream), head, sizeof head, (off_t)Pos) != (ssize_t)sizeof head)
    return 0;
  // The big-endian fields take 4, 4, 8, 4 and 4 bytes, which puts them at offsets 0, 4, 8, 16 and
  // 20.
  Header->Signature = SdifBigEndianUInt32(head);
  Header->Size = SdifBigEndianUInt32(head + 4);
  Header->Time = SdifBigEndianFloat64(head + 8);
  Header->NumID = SdifBigEndianUInt32(head + 16);
  Header->NbMatrix = SdifBigEndianUInt32(head + 20);
  return 1;
}

int SdifFSetPos(SdifFileT *SdifF, int64_t Pos)
{
  if (!SdifF || !SdifF->Stream)
    return -1;
  int rc = fseeko(SdifF->Stream, (off_t)Pos, SEEK_SET);
  // After a failed seek the position is unknown. The mark is renewed in both cases, because the
  // attempt may have changed the buffer pointers.
  SdifF->StreamPos = rc == 0 ? Pos : -1;
  SdifFMark(SdifF);
  return rc;
}

// Returns 1 for success and 0 for failure, the reverse of SdifFSetPos, where 0 is success.
int SdifFRewind(SdifFileT *SdifF)
{
  return SdifFSetPos(SdifF, 0) == 0 ? 1 : 0;
}

int SdifFTruncate(SdifFileT *SdifF)
{
  if (!SdifF || !SdifF->Stream)
    return 0;
  // ftruncate acts on the descriptor and knows nothing of the stream's buffer. Bytes still waiting
  // there would reach the file after the cut, so they are written out first.
  if (fflush(SdifF->Stream) != 0)
    return 0;
  int64_t p = SdifFTell(SdifF);
  if (p < 0)
    return 0;
  return ftruncate(fileno(SdifF->Stream), (off_t)p) == 0 ? 1 : 0;
}

// Returns the slot for SdifFGetUserData, counted from 0, or -1 when all SDIF_MAX_USER_DATA slots
// are taken. Slots are not given back, so an index stays valid as long as the file object.
int SdifFAddUserData(SdifFileT *SdifF, void *data)
{
  if (SdifF->NbUserData < 0 || SdifF->NbUserData >= SDIF_MAX_USER_DATA)
    return -1;
  SdifF->UserData[SdifF->NbUserData] = data;
  return SdifF->NbUserData++;
}

void *SdifFGetUserData(SdifFileT *SdifF, int index)
{
  if (index >= 0 && index < SdifF->NbUserData && index < SDIF_MAX_USER_DATA)
    return SdifF->UserData[index];
  return NULL;
}

/* ---------------------------------------------------------------------- */
/* Format check */

/* Whether the file-name part of name (before any selection) is a regular
 * file.  The standard-stream names are not: opening them for the check would
 * consume the process's input or draw a bad-standard-file error, which an
 * error function that throws would carry out of the check.  Nor are FIFOs
 * and devices, whose open or read can block. */
static int SdifIsRegularFileName(const char *name)
{
  if (!name)
    return 0;
  const char *sel = SdifSelectFindSelection(name);
  size_t len = sel ? (size_t)(sel - name) : strlen(name);
  char path[4096];
  // The limit leaves room for the terminating zero: 4095 characters is the longest name that fits
  // path.
  if (len == 0 || len >= sizeof path)
    return 0; /* "" is the standard input; longer names cannot be opened */
  memcpy(path, name, len);
  path[len] = '\0';
  if (strcmp(path, "-") == 0 || strcmp(path, "stdin") == 0 || strcmp(path, "stdout") == 0 ||
      strcmp(path, "stderr") == 0)
    return 0;
  struct stat st;
  return stat(path, &st) == 0 && S_ISREG(st.st_mode);
}

// Judges by the signature alone, so a file of another SDIF format version still counts as SDIF
// even though SdifFReadGeneralHeader refuses it. Errors met on the way are kept quiet, and a name
// that cannot be checked gives 0.
int SdifCheckFileFormat(const char *name)
{
  int isSdif = 0;
  SdifDisableErrorOutput();
  SdifFileT *f = SdifIsRegularFileName(name) ? SdifFOpen(name, eModeRead) : NULL;
  if (f) {
    SdifFGetSignature(f, NULL);
    isSdif = f->CurrSignature == eSDIF;
    SdifFClose(f);
  }
  SdifEnableErrorOutput();
  return isSdif;
}

/* ---------------------------------------------------------------------- */
/* General header */

size_t SdifFWriteGeneralHeader(SdifFileT *SdifF)
{
  // Stays 0 when the stream has no position, as on a pipe, which is correct for a header written
  // first.
  int64_t pos = 0;
  SdifFGetPos(SdifF, &pos);
  SdifF->StartChunkPos = pos;

  // The size counts what follows it, the two 4-byte version fields, and leaves out the signature
  // and the size itself; the whole header is 4 + 4 + 8 = 16 bytes.
  const int chunkSize = 8;
  size_t bytes = 0;
  bytes += 4 * SdiffWriteSignature(eSDIF, SdifF);
  bytes += 4 * SdiffWriteInt4(&chunkSize, 1, SdifF);
  bytes += 4 * SdiffWriteUInt4(&SdifF->FormatVersion, 1, SdifF);
  bytes += 4 * SdiffWriteUInt4(&SdifF->TypesVersion, 1, SdifF);
  // Records the bytes written, 16 for a complete header, not the 8 stored in the file; a short
  // write leaves a smaller number here and in the result.
  SdifF->ChunkSize = (int)bytes;
  return bytes;
}

// Returns 16 for an accepted header, even when its chunk was longer, and 0 otherwise. The stored
// chunk size and versions are kept in SdifF even if the version is then refused.
size_t SdifFReadGeneralHeader(SdifFileT *SdifF)
{
  int64_t pos = 0;
  SdifFGetPos(SdifF, &pos);
  SdifF->StartChunkPos = pos;

  size_t counted = 0;
  SdifFGetSignature(SdifF, &counted);

  /* Anything but "SDIF" is refused before reading further, so that a short
   * file of another format draws no end-of-file report. */
  if (SdifF->CurrSignature != eSDIF) {
    char msg[64];
    snprintf(msg, sizeof msg, "%s not correctly read", "SDIF");
    _SdifFError(SdifF, eErrBadHeader, msg);
    return 0;
  }

  /* Fields that cannot be read stay 0 and make the header invalid. */
  int chunkSize = 0;
  unsigned int formatVersion = 0, typesVersion = 0;
  size_t items = SdiffReadInt4(&chunkSize, 1, SdifF);
  items += SdiffReadUInt4(&formatVersion, 1, SdifF);
  items += SdiffReadUInt4(&typesVersion, 1, SdifF);
  SdifF->ChunkSize = chunkSize;
  SdifF->FormatVersion = formatVersion;
  SdifF->TypesVersion = typesVersion;
  // The signature's 4 bytes and three fields of 4 make 16. If the last field is missing, the sum
  // is 12 and the header is rejected.
  counted += 4 * items;
  if (counted < 16)
    return 0; /* the short read has been reported */

  /* A longer header chunk: discard what follows the two version fields. */
  if (chunkSize > 8) {
    unsigned char scratch[1024];
    size_t left = (size_t)chunkSize - 8;
    while (left > 0) {
      size_t piece = left < sizeof scratch ? left : sizeof scratch;
      size_t got = Sdiffread(scratch, 1, piece, SdifF);
      if (got < piece)
        return 0; /* reported by Sdiffread */
      left -= got;
    }
  }

  // Just the library's own format version passes. The test comes after the discard, so the stream
  // already stands behind the header chunk when a version is refused.
  if (SdifF->FormatVersion == SDIF_FORMAT_VERSION)
    return 16;

  char msg[256];
  if (SdifF->FormatVersion < SDIF_FORMAT_VERSION)
    snprintf(msg, sizeof msg,
             "File is in an old SDIF format version (%d).  The library (version %d) is not "
             "backwards compatible.",
             (int)SdifF->FormatVersion, (int)SDIF_FORMAT_VERSION);
  else
    snprintf(msg, sizeof msg, "file is in a newer SDIF format version (%d) than the library (%d)",
             (int)SdifF->FormatVersion, (int)SDIF_FORMAT_VERSION);
  _SdifFError(SdifF, eErrBadFormatVersion, msg);
  return 0;
}
