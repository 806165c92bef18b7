/* Writing frames, matrices, rows and padding; patching sizes. */
#include "SdifFWrite.h"

#include "SdifErrMess.h"
#include "SdifFile.h"
#include "SdifFrame.h"
#include "SdifHard_OS.h"
#include "SdifMatrix.h"
#include "SdifRWLowLevel.h"

#include <stdio.h>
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
  off_t pos = ftello(SdifF->Stream);
  if (pos >= 0)
    SdifF->StartChunkPos = (long)pos;
  unsigned int size = h->Size, numID = h->NumID, nbMatrix = h->NbMatrix;
  double time = h->Time;
  size_t bytes = 4 * SdiffWriteSignature(h->Signature, SdifF);
  bytes += 4 * SdiffWriteUInt4(&size, 1, SdifF);
  bytes += 8 * SdiffWriteFloat8(&time, 1, SdifF);
  bytes += 4 * SdiffWriteUInt4(&numID, 1, SdifF);
  bytes += 4 * SdiffWriteUInt4(&nbMatrix, 1, SdifF);
  return bytes;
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
  if (fseeko(f->Stream, (off_t)f->StartChunkPos + offset, SEEK_SET) != 0)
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
  off_t pos = ftello(f->Stream);
  if (pos < 0) {
    PrintNotice(GetPosNotice);
    return -1;
  }
  f->Pos = (long)pos;
  if ((uint64_t)ChunkSize > 0xFFFFFFFFu) {
    _SdifFError(f, eErrBadHeader, TooLargeText);
    return -1;
  }
  bool ok = PatchAt(f, 4, (uint32_t)ChunkSize) && (!NbMatrix || PatchAt(f, 20, *NbMatrix));
  if (fseeko(f->Stream, pos, SEEK_SET) != 0) {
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
  unsigned int dataType = (unsigned int)h->DataType, nbRow = h->NbRow, nbCol = h->NbCol;
  size_t bytes = 4 * SdiffWriteSignature(h->Signature, SdifF);
  bytes += 4 * SdiffWriteUInt4(&dataType, 1, SdifF);
  bytes += 4 * SdiffWriteUInt4(&nbRow, 1, SdifF);
  bytes += 4 * SdiffWriteUInt4(&nbCol, 1, SdifF);
  return bytes;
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

size_t SdifFWriteMatrixData(SdifFileT *SdifF, const void *data)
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
  if (n > (uint64_t)SIZE_MAX / 8) {
    _SdifFError(SdifF, eErrBadHeader, "Matrix values do not fit in memory");
    return 0;
  }
  SdifDataTypeE t = h->DataType;
  if (!SdifDataTypeHandled(t))
    WarnFloat4(SdifF, t);
  return WriteTyped(SdifF, t, data, (size_t)n) * SdifDataTypeTransferSize(t);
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

size_t SdifFWriteMatrix(SdifFileT *SdifF, SdifSignature Signature, SdifDataTypeE DataType,
                        uint32_t NbRow, uint32_t NbCol, const void *data)
{
  if (!SdifF || MatrixTooLarge(SdifF, Signature, DataType, NbRow, NbCol))
    return 0;
  if (!SdifFSetCurrMatrixHeader(SdifF, Signature, DataType, NbRow, NbCol))
    return 0;
  size_t bytes = SdifFWriteMatrixHeader(SdifF);
  size_t values = SdifFWriteMatrixData(SdifF, data);
  bytes += values;
  bytes += SdifFWritePadding(SdifF, SdifPaddingCalculate(values));
  size_t expected = SdifSizeOfMatrix(DataType, NbRow, NbCol);
  return bytes == expected ? expected : bytes;
}

size_t SdifFWriteFrameAndOneMatrix(SdifFileT *SdifF, SdifSignature FrameSignature, uint32_t NumID,
                                   double Time, SdifSignature MatrixSignature,
                                   SdifDataTypeE DataType, uint32_t NbRow, uint32_t NbCol,
                                   const void *data)
{
  if (!SdifF || MatrixTooLarge(SdifF, MatrixSignature, DataType, NbRow, NbCol))
    return 0;
  uint32_t frameSize =
      (uint32_t)(SdifSizeOfFrameHeader() + SdifSizeOfMatrix64(DataType, NbRow, NbCol));
  if (!SdifFSetCurrFrameHeader(SdifF, FrameSignature, frameSize, 1, NumID, Time))
    return 0;
  size_t bytes = SdifFWriteFrameHeader(SdifF);
  return bytes + SdifFWriteMatrix(SdifF, MatrixSignature, DataType, NbRow, NbCol, data);
}
