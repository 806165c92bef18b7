/* The file object: one open SDIF file with its stream, its own tables and
 * the state of the frame and matrix being read or written; library start-up
 * and shutdown with the predefined types; the SDIF format check; the general
 * header.  The binary read/write primitives are in SdifRWLowLevel.h, which
 * this header includes.
 */
#ifndef SDIF_FILE_H
#define SDIF_FILE_H

#include "SdifFwd.h"
#include "SdifErrMess.h"
#include "SdifHard_OS.h"
#include "SdifRWLowLevel.h"

SDIF_BEGIN_DECLS

/* How a file is opened. */
typedef enum SdifFileModeE {
  eModeUnknown = 0,
  eModeWrite = 1,
  eModeRead = 2,
  eModeReadWrite = 3,
  eModePredefinedTypes = 4
} SdifFileModeE;

/* Number of caller pointers a file can hold (UserData). */
#define SDIF_MAX_USER_DATA 10

struct SdifFileS {
  char *Name;                      /* file name without selection; owned by Selection */
  SdifFileModeE Mode;
  int isSeekable;                  /* 1 when Stream supports positioning */
  uint32_t FormatVersion;
  uint32_t TypesVersion;
  SdifNameValuesLT *NameValues;
  SdifHashTableT *MatrixTypesTable;
  SdifHashTableT *FrameTypesTable;
  SdifStreamIDTableT *StreamIDsTable;
  SdifTimePositionLT *TimePositions;
  SdifSelectionT *Selection;
  FILE *Stream;                    /* binary stream, none until opened */
  SdifSignature CurrSignature;
  SdifFrameHeaderT *CurrFramH;
  SdifMatrixHeaderT *CurrMtrxH;
  SdifFrameTypeT *CurrFramT;
  SdifMatrixTypeT *CurrMtrxT;
  SdifSignatureTabT *MtrxUsed;
  SdifOneRowT *CurrOneRow;
  SdifMatrixDataT *CurrMtrxData;
  int ChunkSize;
  int64_t StartChunkPos;           /* stream positions, 64-bit on every host */
  int64_t Pos;
  uint16_t TypeDefPass;
  uint16_t StreamIDPass;
  char *TextStreamName;
  FILE *TextStream;
  int ErrorCount[SDIF_NB_ERROR_LEVELS];               /* reports per SdifErrorLevelE */
  SdifErrorLT *Errors;
  int NbUserData;
  void *UserData[SDIF_MAX_USER_DATA];
  /* Bookkeeping of Stream, so that its position and what it holds need no
   * system call: TrackedStream is the stream it describes (a stream put into
   * Stream by other means is asked each time).  StreamRegular is 1 when that
   * stream is on a regular file.  With TrackPos 1 (a regular file the library
   * opened), StreamPos is the position the library's own transfers left it
   * at, -1 when not known; with TrackPos 0 the stream is asked; with -1 it
   * has no position (a pipe or a socket). */
  FILE *TrackedStream;
  int StreamRegular;
  int TrackPos;
  int64_t StreamPos;
  /* 1 when the library opened TrackedStream itself: nothing else in the
   * process uses it (unlike the standard streams), so that its transfers
   * need not take the stream's lock. */
  int StreamOwned;
  /* The state of the stream's buffer after the library's last transfer,
   * where the C library shows it: when it differs, the stream was moved by
   * other means and StreamPos is asked anew. */
  const void *StreamMark[3];
};

/* 1 between SdifGenInit and SdifGenKill. */
extern int gSdifInitialised;
/* Table-only file object holding the predefined types. */
extern SdifFileT *gSdifPredefinedTypes;

/* Library start-up and shutdown. */
void SdifGenInit(const char *PredefinedTypesFile);
void SdifGenInitCond(const char *PredefinedTypesFile);
void SdifGenKill(void);
void SdifPrintVersion(void);
/* Loads type definitions from a types text file into the file's type tables,
 * or from the built-in definition text when no name is given or the file
 * cannot be opened.  (SdifTakeCodedPredefinedTypes and
 * SdifTakeCodedPredefinedTypesfromString are declared in SdifPreTypes.h.) */
SdifFileT *SdifFLoadPredefinedTypes(SdifFileT *SdifF, const char *TypesFileName);

/* Opening and closing. */
SdifFileT *SdifFOpen(const char *Name, SdifFileModeE Mode);
SdifFileT *SdifFOpenText(SdifFileT *SdifF, const char *Name, SdifFileModeE Mode);
void SdifFClose(SdifFileT *SdifF);

/* Current state. */
SdifSignature SdifFCurrSignature(SdifFileT *SdifF);
SdifSignature SdifFCleanCurrSignature(SdifFileT *SdifF);
SdifSignature SdifFCurrFrameSignature(SdifFileT *SdifF);
uint32_t SdifFCurrNbMatrix(SdifFileT *SdifF);
uint32_t SdifFCurrID(SdifFileT *SdifF);
double SdifFCurrTime(SdifFileT *SdifF);
SdifSignature SdifFCurrMatrixSignature(SdifFileT *SdifF);
SdifDataTypeE SdifFCurrDataType(SdifFileT *SdifF);
uint32_t SdifFCurrNbRow(SdifFileT *SdifF);
uint32_t SdifFCurrNbCol(SdifFileT *SdifF);
SdifOneRowT *SdifFCurrOneRow(SdifFileT *SdifF);
void *SdifFCurrOneRowData(SdifFileT *SdifF);
SdifMatrixDataT *SdifFCurrMatrixData(SdifFileT *SdifF);
void *SdifFCurrMatrixDataPointer(SdifFileT *SdifF);
SdifOneRowT *SdifFSetCurrOneRow(SdifFileT *SdifF, const void *Values);
SdifOneRowT *SdifFSetCurrOneRowCol(SdifFileT *SdifF, uint32_t numCol, double Value);
double SdifFCurrOneRowCol(SdifFileT *SdifF, uint32_t numCol);
double SdifFCurrOneRowColName(SdifFileT *SdifF, SdifMatrixTypeT *MatrixType,
                              const char *NameCD);
/* Size field of the current frame header, SDIF_FRAME_SIZE_NOT_RECORDED
 * when there is none. */
uint32_t SdifFCurrFrameSize(SdifFileT *SdifF);
/* Position of the start of the current chunk: where the signature of the
 * frame or header chunk last begun was read or written. */
int64_t SdifFStartChunkPos(SdifFileT *SdifF);
SdifFrameHeaderT *SdifFCreateCurrFramH(SdifFileT *SdifF, SdifSignature Signature);
SdifMatrixHeaderT *SdifFCreateCurrMtrxH(SdifFileT *SdifF);
SdifFrameHeaderT *SdifFSetCurrFrameHeader(SdifFileT *SdifF, SdifSignature Signature,
                                          uint32_t Size, uint32_t NbMatrix,
                                          uint32_t NumID, double Time);
SdifMatrixHeaderT *SdifFSetCurrMatrixHeader(SdifFileT *SdifF, SdifSignature Signature,
                                            SdifDataTypeE DataType, uint32_t NbRow,
                                            uint32_t NbCol);
SdifSignatureTabT *SdifFReInitMtrxUsed(SdifFileT *SdifF);
SdifSignature SdifFIsInMtrxUsed(SdifFileT *SdifF, SdifSignature Sign);
SdifSignatureTabT *SdifFPutInMtrxUsed(SdifFileT *SdifF, SdifSignature Sign);
SdifHashTableT *SdifFGetMatrixTypesTable(SdifFileT *SdifF);
SdifHashTableT *SdifFGetFrameTypesTable(SdifFileT *SdifF);
SdifStreamIDTableT *SdifFStreamIDTable(SdifFileT *SdifF);
SdifNameValuesLT *SdifFNameValueList(SdifFileT *SdifF);
SdifMatrixTypeT *SdifFGetMatrixType(SdifFileT *SdifF, SdifSignature Signature);
SdifFrameTypeT *SdifFGetFrameType(SdifFileT *SdifF, SdifSignature Signature);
int SdifFNameValueNum(SdifFileT *SdifF);
/* The file name without selection; none for a missing file object. */
const char *SdifFName(SdifFileT *SdifF);
/* The selection appended to the file name (an empty one when none was
 * given); none for a missing file object or a table-only one. */
SdifSelectionT *SdifFSelection(SdifFileT *SdifF);
/* The binary stream, none before opening or for a missing file object.
 * Unlike SdifFGetFILE_SwitchVerbose the file keeps the position it knows:
 * code that moves the stream calls SdifFForgetPos. */
FILE *SdifFStream(SdifFileT *SdifF);
/* Types version of the general header: the one read, or the one the next
 * SdifFWriteGeneralHeader writes; 0 for a missing file object. */
uint32_t SdifFTypesVersion(SdifFileT *SdifF);
void SdifFSetTypesVersion(SdifFileT *SdifF, uint32_t Version);
/* 1 when the binary stream supports positioning, else 0. */
int SdifFIsSeekable(SdifFileT *SdifF);
/* 's': Stream, 't': TextStream; any other letter prints a notice, returns none. */
FILE *SdifFGetFILE_SwitchVerbose(SdifFileT *SdifF, int Verbose);

/* Positions (64-bit) and user data. */
int SdifFGetPos(SdifFileT *SdifF, int64_t *Pos);  /* 0, or -1 on failure */
/* Position of the binary stream, -1 when it has none.  The file follows its
 * own transfers and asks the stream only when it does not know. */
int64_t SdifFTell(SdifFileT *SdifF);
/* Forgets the position the file keeps, so that the stream is asked next
 * time: for code that moves Stream other than through this library (with
 * the GNU C library such moves are also noticed by themselves). */
void SdifFForgetPos(SdifFileT *SdifF);
/* Bookkeeping of the library's own transfers: the stream moved by Bytes. */
void SdifFMovedBy(SdifFileT *SdifF, int64_t Bytes);
/* Whether the file still holds Bytes bytes after the current position of
 * its binary stream: 1 it does, 0 it does not, -1 that cannot be known (no
 * stream, a pipe, a socket, anything but a regular file).  Bytes the stream
 * has already buffered are held; beyond them the file's size is looked up
 * afresh, so that a file growing while it is read is judged by its present
 * size. */
int SdifFHoldsBytes(SdifFileT *SdifF, uint64_t Bytes);
int SdifFSetPos(SdifFileT *SdifF, int64_t Pos);   /* 0, nonzero on failure */
/* Reads the 24-byte header of the chunk at Pos of the binary stream
 * (signature, size, time, stream ID, number of matrices, as a frame header
 * holds them) into Header, without moving the stream or touching its
 * buffer.  1 when read whole; 0 when it cannot be read so: no stream, a
 * stream without positions or opened only for writing, fewer bytes. */
int SdifFReadChunkHeaderAt(SdifFileT *SdifF, int64_t Pos, SdifFrameHeaderT *Header);
int SdifFRewind(SdifFileT *SdifF);              /* 1 on success, 0 on failure */
int SdifFTruncate(SdifFileT *SdifF);            /* 1 on success, 0 on failure */
/* Index used, or -1 (pointer refused) when all SDIF_MAX_USER_DATA slots are taken. */
int SdifFAddUserData(SdifFileT *SdifF, void *data);
void *SdifFGetUserData(SdifFileT *SdifF, int index);

/* 1 when the named file begins with the signature "SDIF"; only regular files
 * are examined (standard-stream names, FIFOs and devices give 0). */
int SdifCheckFileFormat(const char *name);

/* General header: 16 bytes "SDIF", size 8, format version, types version. */
#define SDIF_GENERAL_HEADER_SIZE 16
/* The format version written, and the only one read. */
#define SDIF_FORMAT_VERSION 3u
size_t SdifFWriteGeneralHeader(SdifFileT *SdifF);
size_t SdifFReadGeneralHeader(SdifFileT *SdifF);

SDIF_END_DECLS

#endif
