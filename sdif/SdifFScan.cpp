/* Scanners of the text form of an SDIF file and numeric row scanners. */
#include "SdifFScan.h"

#include <stdio.h>
#include <string.h>
#include <sys/stat.h>

#include "SdifErrMess.h"
#include "SdifFGet.h"
#include "SdifFile.h"
#include "SdifFrame.h"
#include "SdifHard_OS.h"
#include "SdifInternal.h"
#include "SdifMatrix.h"
#include "SdifNameValue.h"
#include "SdifStreamID.h"
#include "SdifTest.h"

// Turns words of a text stream into the current header and row state of an SdifFileT. The general
// header comes first, then the header chunks, then each frame header followed by its matrices, a
// matrix being one header scan and one row scan per row. Each step starts where the last one left
// the stream. The frame header scan expects its signature in CurrSignature, and the matrix header
// scan prepares CurrOneRow, on whose type and count the row scan relies. Chunk scans count
// characters while header and row scans count converted items, so a low count there reveals cut or
// malformed input.
const char *formatFloat4 = "%f";
// Unlike printf, scanf needs the l for a double; with plain %f it would store a float into the
// double's memory.
const char *formatFloat8 = "%lf";
// The i conversions take their base from the prefix, so 010 is read as 8 and 0x10 as 16; the u
// conversions below read 010 as ten.
const char *formatInt1 = "%hhi";
const char *formatInt2 = "%hi";
const char *formatInt4 = "%i";
const char *formatUInt1 = "%hhu";
const char *formatUInt2 = "%hu";
const char *formatUInt4 = "%u";

namespace {

/* Reads nobj values with one format; stops at the first value that does
 * not convert (a failed conversion would not advance the stream). */
template <typename T>
size_t ScanValues(FILE *stream, const char *format, T *ptr, size_t nobj)
{
  size_t NbConverted = 0;
  if (!stream || !ptr)
    return 0;
  for (size_t i = 0; i < nobj; i++) {
    // The format must hold a single conversion that matches T. The compiler cannot check this,
    // because the format is a run-time pointer.
    int r = fscanf(stream, format, ptr + i);
    // Zero is a mismatch and EOF is negative. From "1 2 x" with nobj 4 the result is 2, ptr[2] and
    // ptr[3] stay untouched, and x remains for the next read.
    if (r <= 0)
      break;
    NbConverted += (size_t)r;
  }
  return NbConverted;
}

/* True when a row of NbCol values cannot be in what a regular text stream
 * still holds (every value takes at least one character): such a header is
 * damaged, and its row is not allocated. */
bool RowExceedsText(FILE *file, uint32_t NbCol)
{
  struct stat st;
  // A pipe or terminal has no known remaining length, so its rows are let through unchecked.
  if (!file || fstat(fileno(file), &st) != 0 || !S_ISREG(st.st_mode))
    return false;
  off_t pos = ftello(file);
  if (pos < 0)
    return false;
  // The first test keeps the subtraction from going negative and wrapping to a huge unsigned
  // value. With 100 bytes in the file and the position at 90, 10 columns pass and 11 are refused.
  return pos > st.st_size || (uint64_t)NbCol > (uint64_t)(st.st_size - pos);
}

/* Signature of a chunk keyword. */
SdifSignature Sig(const char *s)
{
  return SdifSignatureFromChars(s[0], s[1], s[2], s[3]);
}

} // namespace

size_t SdiffScanFloat4(FILE *stream, float *ptr, size_t nobj)
{
  return ScanValues(stream, formatFloat4, ptr, nobj);
}

size_t SdiffScanFloat8(FILE *stream, double *ptr, size_t nobj)
{
  return ScanValues(stream, formatFloat8, ptr, nobj);
}

size_t SdiffScanInt1(FILE *stream, signed char *ptr, size_t nobj)
{
  return ScanValues(stream, formatInt1, ptr, nobj);
}

size_t SdiffScanInt2(FILE *stream, short *ptr, size_t nobj)
{
  return ScanValues(stream, formatInt2, ptr, nobj);
}

size_t SdiffScanInt4(FILE *stream, int *ptr, size_t nobj)
{
  return ScanValues(stream, formatInt4, ptr, nobj);
}

size_t SdiffScanUInt1(FILE *stream, unsigned char *ptr, size_t nobj)
{
  return ScanValues(stream, formatUInt1, ptr, nobj);
}

size_t SdiffScanUInt2(FILE *stream, unsigned short *ptr, size_t nobj)
{
  return ScanValues(stream, formatUInt2, ptr, nobj);
}

size_t SdiffScanUInt4(FILE *stream, unsigned int *ptr, size_t nobj)
{
  return ScanValues(stream, formatUInt4, ptr, nobj);
}

size_t SdiffScanChar(FILE *stream, char *ptr, size_t nobj)
{
  // SDIF_TOKEN_SIZE must be at least 1024, since the format below can store 1023 characters and a
  // terminator.
  char word[SDIF_TOKEN_SIZE];
  size_t NbConverted = 0;
  if (!stream || !ptr)
    return 0;
  for (size_t i = 0; i < nobj; i++) {
    /* The word is bounded by the buffer; a longer one goes on as the next. */
    int r = fscanf(stream, "%1023s", word);
    if (r <= 0)
      break;
    // A word of one character stores 0 here, its terminator.
    ptr[i] = word[1];  /* 'a': the character between the quotes */
    NbConverted += (size_t)r;
  }
  return NbConverted;
}

/* ---- Text form of a file ---- */

size_t SdifFScanGeneralHeader(SdifFileT *SdifF)
{
  SdifSignature Signature = 0;
  size_t NbCharRead = 0;
  // Without a text stream the signature stays 0 and takes the same error path as a wrong one.
  if (SdifF->TextStream)
    SdiffGetSignature(SdifF->TextStream, &Signature, &NbCharRead);
  if (Signature != eSDIF) {
    char mess[64];
    snprintf(mess, sizeof(mess), "'%s' not correctly read\t: '%s'.",
             SdifSignatureToString(eSDIF), SdifSignatureToString(Signature));
    _SdifFError(SdifF, eErrBadHeader, mess);
    return 0;
  }
  return NbCharRead;
}

size_t SdifFScanAllASCIIChunks(SdifFileT *SdifF)
{
  size_t NbCharRead = 0;
  FILE *file = SdifF->TextStream;
  if (!file)
    return 0;

  for (;;) {
    SdifSignature Signature = 0;
    // The running total is passed by address, so the count relies on the call adding to it.
    if (SdiffGetSignature(file, &Signature, &NbCharRead) == eErrEof)
      break;

    if (Signature == e1NVT) {
      // Each 1NVT chunk gets a table of its own, made before its pairs are scanned.
      SdifNameValuesLNewTable(SdifF->NameValues, SDIF_NVT_READ_STREAMID);
      NbCharRead += SdifFScanNameValueLCurrNVT(SdifF);
    } else if (Signature == e1TYP) {
      NbCharRead += SdifFScanAllType(SdifF);
    } else if (Signature == e1IDS) {
      NbCharRead += SdifFScanAllStreamID(SdifF);
    } else if (Signature == Sig("SDFC") || Signature == Sig("ENDF")) {
      // The closing keyword has already been consumed and counted when the loop ends.
      break;
    } else if (Signature == Sig("ENDC")) {
      _SdifFError(SdifF, eErrSyntax, "Attempt to read 'SDFC' failed");
      break;
    } else {
      char mess[64];
      snprintf(mess, sizeof(mess), "It is not a chunk name : '%s'",
               SdifSignatureToString(Signature));
      // The loop goes on after this report, so damaged text can give several reports before a
      // known keyword or the end of input.
      _SdifFError(SdifF, eErrSyntax, mess);
    }
  }
  return NbCharRead;
}

size_t SdifFScanMatrixType(SdifFileT *SdifF)
{
  return SdifFGetOneMatrixType(SdifF, 't');
}

size_t SdifFScanFrameType(SdifFileT *SdifF)
{
  return SdifFGetOneFrameType(SdifF, 't');
}

size_t SdifFScanAllType(SdifFileT *SdifF)
{
  return SdifFGetAllType(SdifF, 't');
}

size_t SdifFScanFrameHeader(SdifFileT *SdifF)
{
  unsigned int NbMatrix = 0, NumID = 0;
  double Time = 0.0;
  size_t NbConverted = 0;
  FILE *file = SdifF->TextStream;

  /* Size not given in text form. */
  SdifFSetCurrFrameHeader(SdifF, SdifF->CurrSignature, SDIF_FRAME_SIZE_NOT_RECORDED, 0, 0, 0.0);
  if (file) {
    // A field is tried only when those before it converted, so the count also tells which one
    // failed: "3 0 x" returns 2, with 3 matrices, stream 0 and time 0.0.
    NbConverted += ScanValues(file, "%u", &NbMatrix, 1);
    if (NbConverted == 1)
      NbConverted += ScanValues(file, "%u", &NumID, 1);
    if (NbConverted == 2)
      NbConverted += ScanValues(file, "%lg", &Time, 1);
  }
  SdifFSetCurrFrameHeader(SdifF, SdifF->CurrSignature, SDIF_FRAME_SIZE_NOT_RECORDED, NbMatrix, NumID, Time);

  // The result is stored even when null, so the type of the previous frame does not linger.
  SdifF->CurrFramT = SdifTestFrameType(SdifF, SdifF->CurrSignature);
  if (SdifF->CurrFramT)
    SdifFReInitMtrxUsed(SdifF);
  return NbConverted;
}

size_t SdifFScanMatrixHeader(SdifFileT *SdifF)
{
  SdifSignature Signature = 0;
  size_t NbCharRead = 0;
  size_t NbFields = 0;
  int DataType = 0;
  unsigned int NbRow = 0, NbCol = 0;
  FILE *file = SdifF->TextStream;

  SdifMatrixHeaderT *MtrxH = SdifFCreateCurrMtrxH(SdifF);
  if (!MtrxH)
    return 0;
  if (file) {
    SdiffGetSignature(file, &Signature, &NbCharRead);
    // A zero signature leaves the numeric fields unread and the result at 0.
    if (Signature != 0) {
      NbFields = 1;
      NbFields += ScanValues(file, formatInt4, &DataType, 1);
      if (NbFields == 2)
        NbFields += ScanValues(file, formatUInt4, &NbRow, 1);
      if (NbFields == 3)
        NbFields += ScanValues(file, formatUInt4, &NbCol, 1);
    }
  }
  /* Older text files give float types by width in bytes or bits. */
  if (DataType == 1 || DataType == 32)
    DataType = eDataFloat4;
  else if (DataType == 2 || DataType == 64)
    DataType = eDataFloat8;

  // The fields are stored even after a short scan; those not read are 0, and the type check below
  // sees them that way.
  MtrxH->Signature = Signature;
  MtrxH->DataType = (SdifDataTypeE)DataType;
  MtrxH->NbRow = NbRow;
  MtrxH->NbCol = NbCol;

  if (SdifFTestMatrixHeader(SdifF)) {
    SdifOneRowT *Row = SdifF->CurrOneRow;
    // The product is taken in 64 bits: 4294967295 columns of 8 bytes would overflow 32.
    uint64_t RowBytes = (uint64_t)MtrxH->NbCol * SdifSizeofDataType(MtrxH->DataType);
    // The text length is examined only when the row needs more than the buffer already holds,
    // which spares ordinary matrices the file status call.
    if (Row && RowBytes > (uint64_t)Row->NbGranuleAlloc * SdifOneRowGranule &&
        RowExceedsText(file, MtrxH->NbCol)) {
      Row->DataType = MtrxH->DataType;
      // An empty row makes the next SdifFScanOneRow convert nothing. The return value still counts
      // the header fields, so only the error report shows the refusal.
      Row->NbData = 0;
      _SdifFError(SdifF, eErrAllocFail, "OneRow->Data RE-allocation");
    } else {
      SdifReInitOneRow(Row, MtrxH->DataType, MtrxH->NbCol);
    }
  }
  return NbFields;
}

size_t SdifFScanOneRow(SdifFileT *SdifF)
{
  SdifOneRowT *Row = SdifF->CurrOneRow;
  FILE *file = SdifF->TextStream;
  if (!Row || !Row->Data || !file)
    return 0;
  size_t n = Row->NbData;
  // Capacity is in bytes and matters only for an unsupported type: one granule limits the scan to
  // 256 four-byte floats, even if the row announces 1000 elements.
  size_t capacity = (size_t)Row->NbGranuleAlloc * 1024u;
  void *Data = Row->Data;

  // When fewer than n values convert, the rest of the row keeps what the buffer held before.
  switch (Row->DataType) {
  case eDataFloat4: return SdiffScanFloat4(file, (float *)Data, n);
  case eDataFloat8: return SdiffScanFloat8(file, (double *)Data, n);
  case eDataInt1: return SdiffScanInt1(file, (signed char *)Data, n);
  case eDataInt2: return SdiffScanInt2(file, (short *)Data, n);
  case eDataInt4: return SdiffScanInt4(file, (int *)Data, n);
  case eDataUInt1: return SdiffScanUInt1(file, (unsigned char *)Data, n);
  case eDataUInt2: return SdiffScanUInt2(file, (unsigned short *)Data, n);
  case eDataUInt4: return SdiffScanUInt4(file, (unsigned int *)Data, n);
  case eDataText: return SdiffScanChar(file, (char *)Data, n);
  default: {
    char mess[64];
    snprintf(mess, sizeof(mess), "in text file, OneRow 0x%04x, then Float4 used",
             (unsigned)Row->DataType);
    _SdifFError(SdifF, eErrTypeDataNotSupported, mess);
    /* The buffer was sized for the row's own element size: never scan
     * more floats than it holds. */
    if (n > capacity / sizeof(float))
      n = capacity / sizeof(float);
    return SdiffScanFloat4(file, (float *)Data, n);
  }
  }
}
