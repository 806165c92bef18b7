/* Writing the body of a binary SDIF file: frame and matrix headers, rows,
 * whole matrices, padding, and patching of sizes after the fact. Results are
 * byte counts unless stated otherwise. */
#ifndef SDIF_FWRITE_H
#define SDIF_FWRITE_H

#include "SdifFwd.h"
#include "SdifHard_OS.h" /* SdifDataTypeE */

SDIF_BEGIN_DECLS

/* CurrFramH (24 bytes); records StartChunkPos. */
size_t SdifFWriteFrameHeader(SdifFileT *SdifF);
/* A signature and a 32-bit size: 8 bytes. */
size_t SdifFWriteChunkHeader(SdifFileT *SdifF, SdifSignature ChunkSignature, size_t ChunkSize);

/* Rewrite the size (and number of matrices) of the chunk that starts at
 * StartChunkPos, then return to the current position. 0, or -1 on failure. */
int SdifUpdateFrameHeader(SdifFileT *SdifF, size_t ChunkSize, uint32_t NbMatrix);
int SdifUpdateChunkSize(SdifFileT *SdifF, size_t ChunkSize);

/* CurrMtrxH: 16 bytes. */
size_t SdifFWriteMatrixHeader(SdifFileT *SdifF);
/* CurrOneRow->NbData elements from CurrOneRow. */
size_t SdifFWriteOneRow(SdifFileT *SdifF);
/* NbRow * NbCol elements of CurrMtrxH's data type from data, no padding. */
size_t SdifFWriteMatrixData(SdifFileT *SdifF, const void *data);
/* Header, values and padding; SdifSizeOfMatrix when all was written, 0 for
 * a matrix too large for a frame. */
size_t SdifFWriteMatrix(SdifFileT *SdifF, SdifSignature Signature, SdifDataTypeE DataType,
                        uint32_t NbRow, uint32_t NbCol, const void *data);
/* As SdifFWriteMatrixData and SdifFWriteMatrix, with the values held
 * column-major (value (r, c) at index c * NbRow + r): they go to the file in
 * row order, transposed and converted in one pass. */
size_t SdifFWriteMatrixDataColumnMajor(SdifFileT *SdifF, const void *data);
size_t SdifFWriteMatrixColumnMajor(SdifFileT *SdifF, SdifSignature Signature,
                                   SdifDataTypeE DataType, uint32_t NbRow, uint32_t NbCol,
                                   const void *data);
/* One matrix of a frame for SdifFWriteFrame: its header fields and its
 * values, row-major, or column-major when ColumnMajor is not 0. */
typedef struct SdifMatrixOutS {
  SdifSignature Signature;
  SdifDataTypeE DataType;
  uint32_t NbRow;
  uint32_t NbCol;
  const void *Data;
  int ColumnMajor;
} SdifMatrixOutT;

/* A whole frame of NbMatrix matrices: its header, with the frame size
 * computed from the matrices, then each matrix with its padding, leaving
 * CurrFramH, CurrMtrxH and StartChunkPos as the frame and matrix writers
 * leave them.  The header and small matrices are gathered and reach the
 * stream in as few writes as the buffer allows.  Returns the bytes written:
 * 24 plus the frame size when all was written; 0, with nothing written, for
 * a frame whose size does not fit its 32-bit field. */
size_t SdifFWriteFrame(SdifFileT *SdifF, SdifSignature Signature, uint32_t NumID, double Time,
                       uint32_t NbMatrix, const SdifMatrixOutT *Matrices);
/* A frame of one matrix; the frame size is computed here. */
size_t SdifFWriteFrameAndOneMatrix(SdifFileT *SdifF, SdifSignature FrameSignature, uint32_t NumID,
                                   double Time, SdifSignature MatrixSignature,
                                   SdifDataTypeE DataType, uint32_t NbRow, uint32_t NbCol,
                                   const void *data);

size_t SdifFWritePadding(SdifFileT *SdifF, size_t Padding);

SDIF_END_DECLS

#endif
