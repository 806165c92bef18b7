/* Writing frames, matrices, rows and padding; patching sizes. */
#include "SdifFWrite.h"

#include "SdifErrMess.h"
#include "SdifFile.h"
#include "SdifFrame.h"
#include "SdifHard_OS.h"
#include "SdifMatrix.h"
#include "SdifRWLowLevel.h"

#include <stdio.h>
#include <string.h>
#include <sys/types.h>

namespace {

/* Writes n elements of type t from buf; unknown types go as 32-bit floats.
 * Returns elements written. */
size_t WriteTyped(SdifFileT *f, SdifDataTypeE t, const void *buf, size_t n)
{
  switch (t) {
  case eDataFloat8: return SdiffWriteFloat8((const double *)buf, n, f);
  case eDataInt1: return SdiffWriteInt1((const char *)buf, n, f);
  case eDataInt2: return SdiffWriteInt2((const short *)buf, n, f);
  case eDataInt4: return SdiffWriteInt4((const int *)buf, n, f);
  case eDataUInt1: return SdiffWriteUInt1((const unsigned char *)buf, n, f);
  case eDataUInt2: return SdiffWriteUInt2((const unsigned short *)buf, n, f);
  case eDataUInt4: return SdiffWriteUInt4((const unsigned int *)buf, n, f);
  case eDataText: return SdiffWriteChar((const char *)buf, n, f);
  case eDataFloat4:
  default: return SdiffWriteFloat4((const float *)buf, n, f);
  }
}

void WarnFloat4(SdifFileT *f, SdifDataTypeE t)
{
  char text[64];
  snprintf(text, sizeof text, "OneRow 0x%04x, then Float4 used", (unsigned)t);
  _SdifFError(f, eErrTypeDataNotSupported, text);
}

/* Largest matrix a frame can hold: the frame's size field also counts 16
 * bytes of the frame header. */
const uint64_t kMaxMatrixSize = SdifMaxChunkSize - 16;

/* Refuses a matrix whose size cannot be written in a frame. */
bool MatrixTooLarge(SdifFileT *f, SdifSignature sig, SdifDataTypeE t, uint32_t rows,
                    uint32_t cols)
{
  if (SdifSizeOfMatrix64(t, rows, cols) <= kMaxMatrixSize)
    return false;
  char text[160];
  snprintf(text, sizeof text,
           "Matrix '%s' of %u rows and %u columns does not fit a 32-bit frame size",
           SdifSignatureToString(sig), rows, cols);
  _SdifFError(f, eErrBadHeader, text);
  return true;
}

void PrintNotice(const char *text)
{
  fprintf(SdifStdErr ? SdifStdErr : stderr, "*Sdif* %s\n", text);
}

/* Writes a 32-bit size field (its bit pattern; sizes from 2^31 on are
 * written as their unsigned value). */
size_t WriteSize32(SdifFileT *f, uint32_t size)
{
  int v = (int)size;
  return SdiffWriteInt4(&v, 1, f);
}

/* Headers and small matrices are put together in a local buffer, converted
 * as the typed writers would, and reach the stream in one write. */
const size_t kGatherBytes = SDIF_CONVERT_BUFFER_SIZE;

void PutSignature(unsigned char *b, SdifSignature s)
{
  b[0] = (unsigned char)(s >> 24);
  b[1] = (unsigned char)(s >> 16);
  b[2] = (unsigned char)(s >> 8);
  b[3] = (unsigned char)s;
}

void PutUInt4(unsigned char *b, uint32_t v)
{
  if (SdifHostNeedsSwap())
    v = __builtin_bswap32(v);
  memcpy(b, &v, 4);
}

void PutFloat8(unsigned char *b, double d)
{
  uint64_t v;
  memcpy(&v, &d, 8);
  if (SdifHostNeedsSwap())
    v = __builtin_bswap64(v);
  memcpy(b, &v, 8);
}

/* The 24 bytes of a frame header. */
void EncodeFrameHeader(unsigned char *b, const SdifFrameHeaderT *h)
{
  PutSignature(b, h->Signature);
  PutUInt4(b + 4, h->Size);
  PutFloat8(b + 8, h->Time);
  PutUInt4(b + 16, h->NumID);
  PutUInt4(b + 20, h->NbMatrix);
}

/* The 16 bytes of a matrix header. */
void EncodeMatrixHeader(unsigned char *b, const SdifMatrixHeaderT *h)
{
  PutSignature(b, h->Signature);
  PutUInt4(b + 4, (uint32_t)h->DataType);
  PutUInt4(b + 8, h->NbRow);
  PutUInt4(b + 12, h->NbCol);
}

/* Bytes of the values of CurrMtrxH when the whole matrix (header, values,
 * padding) can be gathered in extra bytes of room, else -1: values of a
 * data type the file format does not know, and missing values, go the way
 * that reports them. */
int64_t GatherableValues(const SdifMatrixHeaderT *h, const void *data, size_t room)
{
  if (!SdifDataTypeHandled(h->DataType))
    return -1;
  uint64_t n = (uint64_t)h->NbRow * h->NbCol;
  if (n > 0 && !data)
    return -1;
  uint64_t bytes = n * SdifSizeofDataType(h->DataType);
  if (bytes > room || 16 + bytes + SdifPaddingCalculate((size_t)bytes) > room)
    return -1;
  return (int64_t)bytes;
}

/* Header, values (row-major, or column-major when columnMajor) and padding
 * of CurrMtrxH at b; returns the bytes put there. */
size_t EncodeMatrix(unsigned char *b, const SdifMatrixHeaderT *h, const void *data, size_t bytes,
                    bool columnMajor)
{
  EncodeMatrixHeader(b, h);
  size_t item = SdifSizeofDataType(h->DataType);
  if (bytes > 0) {
    if (columnMajor)
      SdifColumnMajorToDiskOrder(data, b + 16, item, h->NbRow, h->NbCol);
    else
      SdifToDiskOrder(data, b + 16, item, bytes / item);
  }
  size_t pad = SdifPaddingCalculate(bytes);
  for (size_t i = 0; i < pad; i++)
    b[16 + bytes + i] = 0;
  return 16 + bytes + pad;
}

/* The result of the matrix writers: the matrix's size when all of it was
 * written, else what was. */
size_t MatrixResult(size_t written, SdifDataTypeE t, uint32_t rows, uint32_t cols)
{
  size_t expected = SdifSizeOfMatrix(t, rows, cols);
  return written == expected ? expected : written;
}

void RecordChunkStart(SdifFileT *f)
{
  int64_t pos = SdifFTell(f);
  if (pos >= 0)
    f->StartChunkPos = pos;
}

} // namespace

/* ---- Frame and chunk headers -------------------------------------------- */

size_t SdifFWriteFrameHeader(SdifFileT *SdifF)
{
  if (!SdifF || !SdifF->Stream)
    return 0;
  SdifFrameHeaderT *h = SdifF->CurrFramH;
  if (!h) {
    _SdifFError(SdifF, eErrUnDefined, "Current frame header");
    return 0;
  }
  RecordChunkStart(SdifF);
  unsigned char b[24];
  EncodeFrameHeader(b, h);
  return Sdiffwrite(b, 1, sizeof b, SdifF);
}

size_t SdifFWriteChunkHeader(SdifFileT *SdifF, SdifSignature ChunkSignature, size_t ChunkSize)
{
  if (!SdifF)
    return 0;
  if ((uint64_t)ChunkSize > 0xFFFFFFFFu) {
    _SdifFError(SdifF, eErrBadHeader, "Chunk size does not fit 32 bits");
    return 0;
  }
  size_t bytes = 4 * SdiffWriteSignature(ChunkSignature, SdifF);
  bytes += 4 * WriteSize32(SdifF, (uint32_t)ChunkSize);
  return bytes;
}

/* Seeks to StartChunkPos + offset and writes one 32-bit value there. */
static bool PatchAt(SdifFileT *f, long offset, uint32_t value)
{
  if (SdifFSetPos(f, f->StartChunkPos + offset) != 0)
    return false;
  return WriteSize32(f, value) == 1;
}

/* Patches the size field of the chunk begun at StartChunkPos and, when
 * NbMatrix is given, its matrix count, then goes back to the current
 * position. The notices and the report name the caller. */
static int PatchChunkHeader(SdifFileT *f, size_t ChunkSize, const uint32_t *NbMatrix,
                            const char *GetPosNotice, const char *SetPosNotice,
                            const char *TooLargeText)
{
  int64_t pos = SdifFTell(f);
  if (pos < 0) {
    PrintNotice(GetPosNotice);
    return -1;
  }
  f->Pos = pos;
  if ((uint64_t)ChunkSize > 0xFFFFFFFFu) {
    _SdifFError(f, eErrBadHeader, TooLargeText);
    return -1;
  }
  bool ok = PatchAt(f, 4, (uint32_t)ChunkSize) && (!NbMatrix || PatchAt(f, 20, *NbMatrix));
  if (SdifFSetPos(f, pos) != 0) {
    PrintNotice(SetPosNotice);
    return -1;
  }
  return ok ? 0 : -1;
}

int SdifUpdateFrameHeader(SdifFileT *SdifF, size_t ChunkSize, uint32_t NbMatrix)
{
  if (!SdifF || !SdifF->Stream)
    return -1;
  if (!SdifF->isSeekable) {
    PrintNotice("SdifUpdateFrameHeader: Can't update non-seekable stream\n");
    return -1;
  }
  return PatchChunkHeader(SdifF, ChunkSize, &NbMatrix, "SdifUpdateFrameHeader, SdifFGetPos error\n",
                          "SdifUpdateFrameHeader, SdifFSetPos error\n",
                          "Frame size does not fit 32 bits");
}

int SdifUpdateChunkSize(SdifFileT *SdifF, size_t ChunkSize)
{
  if (!SdifF || !SdifF->Stream || !SdifF->isSeekable)
    return -1;
  return PatchChunkHeader(SdifF, ChunkSize, NULL, "SdifUpdateChunkSize, SdifFGetPos erreur\n",
                          "SdifUpdateChunkSize, SdifFSetPos erreur\n",
                          "Chunk size does not fit 32 bits");
}

/* ---- Matrices and rows --------------------------------------------------- */

size_t SdifFWriteMatrixHeader(SdifFileT *SdifF)
{
  if (!SdifF)
    return 0;
  SdifMatrixHeaderT *h = SdifF->CurrMtrxH;
  if (!h) {
    _SdifFError(SdifF, eErrUnDefined, "Current matrix header");
    return 0;
  }
  unsigned char b[16];
  EncodeMatrixHeader(b, h);
  return Sdiffwrite(b, 1, sizeof b, SdifF);
}

size_t SdifFWriteOneRow(SdifFileT *SdifF)
{
  if (!SdifF || !SdifF->CurrOneRow)
    return 0;
  SdifOneRowT *row = SdifF->CurrOneRow;
  SdifDataTypeE t = row->DataType;
  if (!SdifDataTypeHandled(t))
    WarnFloat4(SdifF, t);
  size_t elem = SdifDataTypeTransferSize(t);
  if ((uint64_t)row->NbData * elem > (uint64_t)row->NbGranuleAlloc * SdifOneRowGranule) {
    _SdifFError(SdifF, eErrArrayPosition, "OneRow->Data smaller than the row");
    return 0;
  }
  return WriteTyped(SdifF, t, row->Data, row->NbData) * elem;
}

/* The current matrix header when its values can be written from data (it
 * holds values, data is given, the count fits in memory), with the count;
 * null otherwise, the failure reported. */
static SdifMatrixHeaderT *MatrixDataToWrite(SdifFileT *SdifF, const void *data, size_t *count)
{
  if (!SdifF || !SdifF->CurrMtrxH)
    return NULL;
  SdifMatrixHeaderT *h = SdifF->CurrMtrxH;
  uint64_t n = (uint64_t)h->NbRow * h->NbCol;
  if (n == 0)
    return NULL;
  if (!data) {
    _SdifFError(SdifF, eErrUnDefined, "Matrix values");
    return NULL;
  }
  if (n > (uint64_t)SIZE_MAX / 8) {
    _SdifFError(SdifF, eErrBadHeader, "Matrix values do not fit in memory");
    return NULL;
  }
  if (!SdifDataTypeHandled(h->DataType))
    WarnFloat4(SdifF, h->DataType);
  *count = (size_t)n;
  return h;
}

size_t SdifFWriteMatrixData(SdifFileT *SdifF, const void *data)
{
  size_t n = 0;
  SdifMatrixHeaderT *h = MatrixDataToWrite(SdifF, data, &n);
  if (!h)
    return 0;
  SdifDataTypeE t = h->DataType;
  return WriteTyped(SdifF, t, data, n) * SdifDataTypeTransferSize(t);
}

size_t SdifFWritePadding(SdifFileT *SdifF, size_t Padding)
{
  static const char zeros[8] = {0};
  size_t total = 0;
  while (Padding > 0) {
    size_t piece = Padding < sizeof zeros ? Padding : sizeof zeros;
    size_t put = Sdiffwrite(zeros, 1, piece, SdifF);
    total += put;
    if (put < piece)
      break;
    Padding -= piece;
  }
  return total;
}

/* Header, values and padding of a matrix, row-major or column-major values. */
static size_t WriteMatrix(SdifFileT *SdifF, SdifSignature Signature, SdifDataTypeE DataType,
                          uint32_t NbRow, uint32_t NbCol, const void *data, bool columnMajor)
{
  if (!SdifF || MatrixTooLarge(SdifF, Signature, DataType, NbRow, NbCol))
    return 0;
  SdifMatrixHeaderT *h = SdifFSetCurrMatrixHeader(SdifF, Signature, DataType, NbRow, NbCol);
  if (!h)
    return 0;
  unsigned char b[kGatherBytes];
  int64_t values = GatherableValues(h, data, sizeof b);
  if (values >= 0) {
    size_t n = EncodeMatrix(b, h, data, (size_t)values, columnMajor);
    return MatrixResult(Sdiffwrite(b, 1, n, SdifF), DataType, NbRow, NbCol);
  }
  size_t bytes = SdifFWriteMatrixHeader(SdifF);
  size_t written = columnMajor ? SdifFWriteMatrixDataColumnMajor(SdifF, data)
                               : SdifFWriteMatrixData(SdifF, data);
  bytes += written;
  bytes += SdifFWritePadding(SdifF, SdifPaddingCalculate(written));
  return MatrixResult(bytes, DataType, NbRow, NbCol);
}

size_t SdifFWriteMatrix(SdifFileT *SdifF, SdifSignature Signature, SdifDataTypeE DataType,
                        uint32_t NbRow, uint32_t NbCol, const void *data)
{
  return WriteMatrix(SdifF, Signature, DataType, NbRow, NbCol, data, false);
}

size_t SdifFWriteMatrixColumnMajor(SdifFileT *SdifF, SdifSignature Signature,
                                   SdifDataTypeE DataType, uint32_t NbRow, uint32_t NbCol,
                                   const void *data)
{
  return WriteMatrix(SdifF, Signature, DataType, NbRow, NbCol, data, true);
}

size_t SdifFWriteMatrixDataColumnMajor(SdifFileT *SdifF, const void *data)
{
  size_t n = 0;
  SdifMatrixHeaderT *h = MatrixDataToWrite(SdifF, data, &n);
  if (!h)
    return 0;
  SdifDataTypeE t = h->DataType;
  size_t item = SdifDataTypeTransferSize(t);
  return SdiffWriteColumnMajor(data, item, h->NbRow, h->NbCol, SdifF) * item;
}

size_t SdifFWriteFrame(SdifFileT *SdifF, SdifSignature Signature, uint32_t NumID, double Time,
                       uint32_t NbMatrix, const SdifMatrixOutT *Matrices)
{
  if (!SdifF || (NbMatrix > 0 && !Matrices))
    return 0;
  uint64_t frameSize = SdifSizeOfFrameHeader();
  for (uint32_t i = 0; i < NbMatrix; i++) {
    const SdifMatrixOutT *m = &Matrices[i];
    uint64_t size = SdifSizeOfMatrix64(m->DataType, m->NbRow, m->NbCol);
    if (size > kMaxMatrixSize &&
        MatrixTooLarge(SdifF, m->Signature, m->DataType, m->NbRow, m->NbCol))
      return 0;
    frameSize += size;
  }
  if (frameSize > SdifMaxChunkSize) {
    char text[96];
    snprintf(text, sizeof text, "Frame '%s' of %u matrices does not fit a 32-bit frame size",
             SdifSignatureToString(Signature), NbMatrix);
    _SdifFError(SdifF, eErrBadHeader, text);
    return 0;
  }
  SdifFrameHeaderT *fh =
      SdifFSetCurrFrameHeader(SdifF, Signature, (uint32_t)frameSize, NbMatrix, NumID, Time);
  if (!fh || !SdifF->Stream)
    return 0;

  /* Small parts are gathered and go out together; a matrix too large for
   * the buffer goes out on its own after what was gathered before it. */
  unsigned char b[kGatherBytes];
  RecordChunkStart(SdifF);
  EncodeFrameHeader(b, fh);
  size_t used = 24, total = 0;
  for (uint32_t i = 0; i < NbMatrix; i++) {
    const SdifMatrixOutT *m = &Matrices[i];
    SdifMatrixHeaderT *mh =
        SdifFSetCurrMatrixHeader(SdifF, m->Signature, m->DataType, m->NbRow, m->NbCol);
    if (!mh)
      return total;
    int64_t values = GatherableValues(mh, m->Data, sizeof b);
    if (values >= 0 && used + 16 + (uint64_t)values + SdifPaddingCalculate((size_t)values) <= sizeof b) {
      used += EncodeMatrix(b + used, mh, m->Data, (size_t)values, m->ColumnMajor != 0);
      continue;
    }
    if (used > 0)
      total += Sdiffwrite(b, 1, used, SdifF);
    used = 0;
    if (values >= 0) {
      used = EncodeMatrix(b, mh, m->Data, (size_t)values, m->ColumnMajor != 0);
      continue;
    }
    size_t header = SdifFWriteMatrixHeader(SdifF);
    size_t written = m->ColumnMajor ? SdifFWriteMatrixDataColumnMajor(SdifF, m->Data)
                                    : SdifFWriteMatrixData(SdifF, m->Data);
    total += header + written + SdifFWritePadding(SdifF, SdifPaddingCalculate(written));
  }
  if (used > 0)
    total += Sdiffwrite(b, 1, used, SdifF);
  return total;
}

size_t SdifFWriteFrameAndOneMatrix(SdifFileT *SdifF, SdifSignature FrameSignature, uint32_t NumID,
                                   double Time, SdifSignature MatrixSignature,
                                   SdifDataTypeE DataType, uint32_t NbRow, uint32_t NbCol,
                                   const void *data)
{
  if (!SdifF)
    return 0;
  uint64_t matrixSize = SdifSizeOfMatrix64(DataType, NbRow, NbCol);
  if (matrixSize > kMaxMatrixSize && MatrixTooLarge(SdifF, MatrixSignature, DataType, NbRow, NbCol))
    return 0;
  uint32_t frameSize = (uint32_t)(SdifSizeOfFrameHeader() + matrixSize);
  SdifFrameHeaderT *fh = SdifFSetCurrFrameHeader(SdifF, FrameSignature, frameSize, 1, NumID, Time);
  if (!fh)
    return 0;
  if (SdifF->Stream) {
    /* A small frame goes out whole in one write. */
    SdifMatrixHeaderT probe = {MatrixSignature, DataType, NbRow, NbCol};
    unsigned char b[kGatherBytes];
    int64_t values = GatherableValues(&probe, data, sizeof b - 24);
    SdifMatrixHeaderT *mh = values >= 0 ? SdifFSetCurrMatrixHeader(SdifF, MatrixSignature,
                                                                   DataType, NbRow, NbCol)
                                        : NULL;
    if (mh) {
      RecordChunkStart(SdifF);
      EncodeFrameHeader(b, fh);
      size_t n = 24 + EncodeMatrix(b + 24, mh, data, (size_t)values, false);
      size_t written = Sdiffwrite(b, 1, n, SdifF);
      return written == n ? 24 + (size_t)matrixSize : written;
    }
  }
  size_t bytes = SdifFWriteFrameHeader(SdifF);
  return bytes + SdifFWriteMatrix(SdifF, MatrixSignature, DataType, NbRow, NbCol, data);
}
