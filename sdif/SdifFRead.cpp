/* Reading frames, matrices, rows and padding; skipping; frame search. */
#include "SdifFRead.h"

#include "SdifErrMess.h"
#include "SdifFile.h"
#include "SdifFrame.h"
#include "SdifHard_OS.h"
#include "SdifMatrix.h"
#include "SdifRWLowLevel.h"
#include "SdifSelect.h"
#include "SdifSignatureTab.h"
#include "SdifTest.h"

#include <ctype.h>
#include <errno.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/types.h>

namespace {

/* Piece size of reading and discarding. */
const size_t kIgnoreChunk = 1024;

/* Below this size a buffer request is not checked against the file. */
const uint64_t kCheckFileAbove = 1u << 20;

/* Reads n elements of type t (known) into buf; returns elements read. */
size_t ReadTyped(SdifFileT *f, SdifDataTypeE t, void *buf, size_t n)
{
  switch (t) {
  case eDataFloat8: return SdiffReadFloat8((double *)buf, n, f);
  case eDataInt1: return SdiffReadInt1((char *)buf, n, f);
  case eDataInt2: return SdiffReadInt2((short *)buf, n, f);
  case eDataInt4: return SdiffReadInt4((int *)buf, n, f);
  case eDataUInt1: return SdiffReadUInt1((unsigned char *)buf, n, f);
  case eDataUInt2: return SdiffReadUInt2((unsigned short *)buf, n, f);
  case eDataUInt4: return SdiffReadUInt4((unsigned int *)buf, n, f);
  case eDataText: return SdiffReadChar((char *)buf, n, f);
  case eDataFloat4:
  default: return SdiffReadFloat4((float *)buf, n, f);
  }
}

/* True when a request of bytes for data still to be read from a file opened
 * for reading cannot be satisfied by what the file holds after the current
 * position: such a header is damaged, and its size is not allocated. */
bool ExceedsFile(SdifFileT *f, uint64_t bytes)
{
  if (bytes > SdifMaxChunkSize)
    return true;
  if (bytes <= kCheckFileAbove || !f->Stream || !f->isSeekable || f->Mode != eModeRead)
    return false;
  return SdifFHoldsBytes(f, bytes) == 0;
}

uint32_t GetUInt4(const unsigned char *b)
{
  uint32_t v;
  memcpy(&v, b, 4);
  return SdifHostNeedsSwap() ? __builtin_bswap32(v) : v;
}

double GetFloat8(const unsigned char *b)
{
  uint64_t v;
  memcpy(&v, b, 8);
  if (SdifHostNeedsSwap())
    v = __builtin_bswap64(v);
  double d;
  memcpy(&d, &v, 8);
  return d;
}

/* Header fields read with one stream read of their total size.  Of a cut
 * header, the fields read whole are taken and the bytes of the field cut
 * short land, unconverted, at the start of that field's zero value, as a
 * read field by field leaves them; the short read is reported once. */
struct HeaderFields {
  unsigned char bytes[20];
  size_t got = 0;
  HeaderFields() {}
  HeaderFields(SdifFileT *f, size_t n) { Read(f, n); }
  void Read(SdifFileT *f, size_t n) { got = Sdiffread(bytes, 1, n, f); }
  /* The field at offset of size bytes, when every field before it was read whole. */
  bool Whole(size_t offset, size_t size) const { return got >= offset + size; }
  template <class T>
  T Partial(size_t offset) const
  {
    T v = 0;
    if (got > offset)
      memcpy(&v, bytes + offset, got - offset < sizeof v ? got - offset : sizeof v);
    return v;
  }
  uint32_t UInt4(size_t offset) const
  {
    return Whole(offset, 4) ? GetUInt4(bytes + offset) : Partial<uint32_t>(offset);
  }
  double Float8(size_t offset) const
  {
    return Whole(offset, 8) ? GetFloat8(bytes + offset) : Partial<double>(offset);
  }
  /* Bytes counted: the fields read whole, up to the first one cut. */
  size_t Counted(const size_t *sizes, size_t nfields) const
  {
    size_t counted = 0;
    for (size_t i = 0; i < nfields && got >= counted + sizes[i]; i++)
      counted += sizes[i];
    return counted;
  }
};

/* A matrix header of a regular file the library opened is taken with one
 * read of all its 16 bytes; the results are those of reading its signature
 * first and the rest only after a signature that is not 0: that signature
 * (end of data) leaves the stream just after it, and a cut header is
 * reported as a short read of the fields after the signature.  False
 * (nothing read) for other streams, which the caller reads field by field. */
bool ReadWholeMatrixHeader(SdifFileT *f, HeaderFields &in, SdifSignature &sig)
{
  if (!f->Stream || f->Stream != f->TrackedStream || f->TrackPos != 1 || f->StreamPos < 0)
    return false;
  unsigned char b[16];
  size_t n = SdiffReadBytes(b, sizeof b, f);
  if (n < 4) {
    sig = 0; /* end of data, as a signature read reports it: not at all */
    return true;
  }
  sig = ((SdifSignature)b[0] << 24) | ((SdifSignature)b[1] << 16) | ((SdifSignature)b[2] << 8) |
        (SdifSignature)b[3];
  if (sig == 0) {
    if (n > 4) {
      if (fseeko(f->Stream, -(off_t)(n - 4), SEEK_CUR) == 0)
        SdifFMovedBy(f, -(int64_t)(n - 4));
      else
        SdifFForgetPos(f);
    }
    return true;
  }
  in.got = n - 4;
  memcpy(in.bytes, b + 4, n - 4);
  if (n < sizeof b) {
    char msg[64];
    snprintf(msg, sizeof msg, "Sdiffread %lld", (long long)ftello(f->Stream));
    _SdifFError(f, eErrEof, msg);
  }
  return true;
}

uint64_t MatrixDataBytes(const SdifMatrixHeaderT *h)
{
  return (uint64_t)h->NbRow * h->NbCol * SdifSizeofDataType(h->DataType);
}

} // namespace

/* ---- Frame and chunk headers -------------------------------------------- */

size_t SdifFReadFrameHeader(SdifFileT *SdifF)
{
  if (!SdifF || !SdifF->Stream)
    return 0;
  int64_t pos = SdifFTell(SdifF);
  if (pos >= 4)
    SdifF->StartChunkPos = pos - 4;
  SdifFrameHeaderT *h = SdifFCreateCurrFramH(SdifF, SdifF->CurrSignature);
  if (!h)
    return 0;

  /* size, time, stream ID, number of matrices */
  static const size_t sizes[] = {4, 8, 4, 4};
  HeaderFields in(SdifF, 20);
  h->Size = in.UInt4(0);
  h->Time = in.Whole(0, 4) ? in.Float8(4) : 0.0;
  h->NumID = in.Whole(4, 8) ? in.UInt4(12) : 0;
  h->NbMatrix = in.Whole(12, 4) ? in.UInt4(16) : 0;
  size_t bytes = in.Counted(sizes, 4);

  SdifF->CurrFramT = SdifTestFrameType(SdifF, h->Signature);
  if (SdifF->CurrFramT)
    SdifFReInitMtrxUsed(SdifF);
  return bytes;
}

size_t SdifFReadChunkSize(SdifFileT *SdifF)
{
  int size = 0;
  size_t n = SdiffReadInt4(&size, 1, SdifF);
  if (n == 1)
    SdifF->ChunkSize = size;
  return 4 * n;
}

/* ---- Matrices and rows --------------------------------------------------- */

size_t SdifFReadMatrixHeader(SdifFileT *SdifF)
{
  if (!SdifF)
    return 0;
  SdifMatrixHeaderT *h = SdifFCreateCurrMtrxH(SdifF);
  if (!h)
    return 0;
  /* signature; data type, rows, columns */
  static const size_t sizes[] = {4, 4, 4};
  HeaderFields in;
  SdifSignature sig = 0;
  if (!ReadWholeMatrixHeader(SdifF, in, sig)) {
    SdiffReadSignature(&sig, SdifF, NULL);
    if (sig != 0)
      in.Read(SdifF, 12);
  }
  h->Signature = sig;
  if (sig == 0)
    return 0;
  unsigned int dataType = in.UInt4(0);
  unsigned int nbRow = in.Whole(0, 4) ? in.UInt4(4) : 0;
  unsigned int nbCol = in.Whole(4, 4) ? in.UInt4(8) : 0;
  size_t bytes = 4 + in.Counted(sizes, 3);
  h->DataType = (SdifDataTypeE)dataType;
  h->NbRow = nbRow;
  h->NbCol = nbCol;

  SdifOneRowT *row = SdifF->CurrOneRow;
  if (row)
    row->DataType = (SdifDataTypeE)dataType;
  if (bytes < 16) { /* cut file: already reported */
    if (row)
      row->NbData = 0;
    return bytes;
  }

  SdifFTestMatrixHeader(SdifF);
  /* The row buffer always follows the header just read, whether or not the
   * header passed the checks, so that rows are never read with the length
   * of an earlier matrix. */
  if (row) {
    uint64_t rowBytes = (uint64_t)nbCol * SdifDataTypeTransferSize((SdifDataTypeE)dataType);
    if (rowBytes > (uint64_t)row->NbGranuleAlloc * SdifOneRowGranule &&
        ExceedsFile(SdifF, rowBytes)) {
      row->NbData = 0;
      _SdifFError(NULL, eErrAllocFail, "OneRow->Data RE-allocation");
    } else {
      SdifReInitOneRow(row, (SdifDataTypeE)dataType, nbCol);
    }
  }
  return bytes;
}

/* Reports a data type the readers do not convert; its values are then read
 * as 32-bit floats. */
static void WarnUnhandledType(SdifFileT *SdifF, const char *what, SdifDataTypeE t)
{
  if (SdifDataTypeHandled(t))
    return;
  char text[64];
  snprintf(text, sizeof text, "%s 0x%04x, then Float4 used", what, (unsigned)t);
  _SdifFError(SdifF, eErrTypeDataNotSupported, text);
}

size_t SdifFReadOneRow(SdifFileT *SdifF)
{
  if (!SdifF || !SdifF->CurrOneRow)
    return 0;
  SdifOneRowT *row = SdifF->CurrOneRow;
  SdifDataTypeE t = row->DataType;
  WarnUnhandledType(SdifF, "OneRow", t);
  size_t elem = SdifDataTypeTransferSize(t);
  size_t n = row->NbData;
  if ((uint64_t)n * elem > (uint64_t)row->NbGranuleAlloc * SdifOneRowGranule) {
    _SdifFError(SdifF, eErrArrayPosition, "OneRow->Data smaller than the row");
    return 0;
  }
  return ReadTyped(SdifF, t, row->Data, n) * elem;
}

size_t SdifFReadMatrixData(SdifFileT *SdifF)
{
  if (!SdifF || !SdifF->CurrMtrxH || !SdifF->CurrMtrxData)
    return 0;
  SdifMatrixHeaderT *h = SdifF->CurrMtrxH;
  SdifDataTypeE t = h->DataType;
  size_t elem = SdifDataTypeTransferSize(t);
  uint64_t n = (uint64_t)h->NbRow * h->NbCol;
  uint64_t bytes = n * elem;

  if ((bytes > SdifF->CurrMtrxData->AllocSize && ExceedsFile(SdifF, bytes)) ||
      !SdifMatrixDataUpdateHeader(SdifF->CurrMtrxData, h)) {
    _SdifFError(SdifF, eErrAllocFail, "not enough memory for Matrix Data header update");
    return 0;
  }
  WarnUnhandledType(SdifF, "SdifFReadMatrixData", t);
  size_t got = ReadTyped(SdifF, t, SdifF->CurrMtrxData->Data, (size_t)n) * elem;
  if (got == 0 && n > 0)
    return 0;
  return got + SdifFReadPadding(SdifF, SdifPaddingCalculate(got));
}

size_t SdifFReadMatrixDataColumnMajor(SdifFileT *SdifF, void *data)
{
  if (!SdifF || !SdifF->CurrMtrxH)
    return 0;
  SdifMatrixHeaderT *h = SdifF->CurrMtrxH;
  uint64_t n = (uint64_t)h->NbRow * h->NbCol;
  if (n == 0)
    return 0;
  if (!data) {
    _SdifFError(SdifF, eErrUnDefined, "Matrix values");
    return 0;
  }
  SdifDataTypeE t = h->DataType;
  WarnUnhandledType(SdifF, "SdifFReadMatrixData", t);
  size_t item = SdifDataTypeTransferSize(t);
  return SdiffReadColumnMajor(data, item, h->NbRow, h->NbCol, SdifF) * item;
}

size_t SdifFReadPadding(SdifFileT *SdifF, size_t Padding)
{
  return SdifFReadAndIgnore(SdifF, Padding);
}

size_t SdifFReadUndeterminatedPadding(SdifFileT *SdifF)
{
  if (!SdifF || !SdifF->Stream)
    return 0;
  size_t n = 0;
  int c;
  while ((c = getc(SdifF->Stream)) != EOF && isspace(c))
    n++;
  if (c != EOF && ungetc(c, SdifF->Stream) == EOF)
    SdifFForgetPos(SdifF);
  SdifFMovedBy(SdifF, (int64_t)n);
  return n;
}

size_t SdifFReadAndIgnore(SdifFileT *SdifF, size_t bytes)
{
  char buf[kIgnoreChunk];
  size_t total = 0;
  while (total < bytes) {
    size_t piece = bytes - total < kIgnoreChunk ? bytes - total : kIgnoreChunk;
    size_t got = Sdiffread(buf, 1, piece, SdifF);
    total += got;
    /* A short read means end of file or an error, already reported: a
     * further read would only report the same failure again. */
    if (got < piece)
      break;
  }
  return total;
}

/* ---- Skipping ------------------------------------------------------------ */

size_t SdifFSkip(SdifFileT *SdifF, size_t bytes)
{
  if (!SdifF || !SdifF->Stream)
    return 0;
  if (SdifF->isSeekable && bytes <= (size_t)INT64_MAX) {
    if (fseeko(SdifF->Stream, (off_t)bytes, SEEK_CUR) == 0) {
      SdifFMovedBy(SdifF, (int64_t)bytes);
      return bytes;
    }
    SdifFForgetPos(SdifF);
    if (errno != ESPIPE)
      return 0;
    if (bytes == 0)
      return 0;
  }
  return SdifFReadAndIgnore(SdifF, bytes);
}

size_t SdifFSkipOneRow(SdifFileT *SdifF)
{
  if (!SdifF || !SdifF->CurrMtrxH)
    return 0;
  uint64_t bytes = (uint64_t)SdifF->CurrMtrxH->NbCol * SdifSizeofDataType(SdifF->CurrMtrxH->DataType);
  return SdifFSkip(SdifF, (size_t)bytes);
}

size_t SdifFSkipMatrixData(SdifFileT *SdifF)
{
  if (!SdifF || !SdifF->CurrMtrxH)
    return 0;
  uint64_t bytes = MatrixDataBytes(SdifF->CurrMtrxH);
  bytes += SdifPaddingCalculate((size_t)(bytes & 7));
  if (bytes > (uint64_t)SIZE_MAX)
    return 0;
  return SdifFSkip(SdifF, (size_t)bytes);
}

size_t SdifFSkipMatrix(SdifFileT *SdifF)
{
  size_t h = SdifFReadMatrixHeader(SdifF);
  if (h < 16)
    return h;
  return h + SdifFSkipMatrixData(SdifF);
}

size_t SdifFSkipFrameData(SdifFileT *SdifF)
{
  if (!SdifF || !SdifF->CurrFramH)
    return 0;
  SdifFrameHeaderT *fh = SdifF->CurrFramH;
  char text[256];
  if (fh->Size != SDIF_FRAME_SIZE_NOT_RECORDED) {
    size_t wanted = fh->Size >= 16 ? fh->Size - 16 : 0;
    size_t skipped = fh->Size >= 16 ? SdifFSkip(SdifF, wanted) : 0;
    if (fh->Size < 16 || skipped < wanted) {
      snprintf(text, sizeof text, "Skip  FrameData %s ID:%u T:%g\n",
               SdifSignatureToString(fh->Signature), fh->NumID, fh->Time);
      _SdifFError(NULL, eErrEof, text);
      return 0;
    }
    return skipped;
  }
  /* Size not recorded: matrix by matrix through their headers. */
  size_t total = 0;
  for (uint32_t i = 0; i < fh->NbMatrix; i++) {
    size_t h = SdifFReadMatrixHeader(SdifF);
    size_t d = h == 16 ? SdifFSkipMatrixData(SdifF) : 0;
    if (h + d == 0) {
      snprintf(text, sizeof text, "Skip Matrix %d in FrameData %s ID:%u T:%g\n", (int)i,
               SdifSignatureToString(fh->Signature), fh->NumID, fh->Time);
      _SdifFError(NULL, eErrEof, text);
      return 0;
    }
    total += h + d;
  }
  return total;
}

/* ---- Frame search -------------------------------------------------------- */

SdifSignature SdifCheckNextFrame(SdifFileT *in, SdifSignatureTabT *frames, int *index)
{
  int found = -1;
  while (in && frames && in->CurrSignature != 0 && found < 0) {
    SdifFReadFrameHeader(in);
    if (SdifFCurrFrameIsSelected(in))
      found = SdifFindInSignatureTab(frames, in->CurrFramH->Signature);
    SdifFSkipFrameData(in);
    SdifFGetSignature(in, NULL);
  }
  if (index)
    *index = found;
  return frames ? SdifGetFromSignatureTab(frames, found) : 0;
}

/* Opens name, reads its general header and first signature and runs the
 * frame search; the index found (or -1) goes to *index. */
static SdifSignature CheckFileFrames(const char *name, SdifSignatureTabT *frames, int *index)
{
  if (index)
    *index = -1;
  SdifFileT *in = SdifFOpen(name, eModeRead);
  if (!in)
    return 0;
  SdifSignature sig = 0;
  if (SdifFReadGeneralHeader(in) > 0) {
    SdifFGetSignature(in, NULL);
    sig = SdifCheckNextFrame(in, frames, index);
  }
  SdifFClose(in);
  return sig;
}

SdifSignature SdifCheckFileFramesTab(const char *name, SdifSignatureTabT *frames)
{
  return CheckFileFrames(name, frames, NULL);
}

int SdifCheckFileFramesIndex(const char *name, const SdifSignature *frames)
{
  if (!frames)
    return -1;
  SdifSignatureTabT *tab = SdifCreateSignatureTab(1);
  if (!tab)
    return -1;
  for (const SdifSignature *p = frames; *p != 0; p++)
    SdifAddToSignatureTab(tab, *p);
  int index = -1;
  CheckFileFrames(name, tab, &index);
  SdifKillSignatureTab(tab);
  return index;
}
