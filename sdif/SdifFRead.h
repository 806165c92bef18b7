/* Reading the body of a binary SDIF file: frame and matrix headers, rows,
 * whole matrices, padding, skipping, and the search for frames of given
 * signatures. Results are byte counts unless stated otherwise. */
#ifndef SDIF_FREAD_H
#define SDIF_FREAD_H

#include "SdifFwd.h"

SDIF_BEGIN_DECLS

/* Frame header after its signature (already in CurrSignature): 20 bytes. */
size_t SdifFReadFrameHeader(SdifFileT *SdifF);
/* A signed 32-bit size into ChunkSize: 4 bytes. */
size_t SdifFReadChunkSize(SdifFileT *SdifF);

/* Matrix header into CurrMtrxH: 16, or 0 at the end of the data. */
size_t SdifFReadMatrixHeader(SdifFileT *SdifF);
/* CurrOneRow->NbData elements of CurrOneRow->DataType into CurrOneRow. */
size_t SdifFReadOneRow(SdifFileT *SdifF);
/* The values of CurrMtrxH into CurrMtrxData, then the padding. */
size_t SdifFReadMatrixData(SdifFileT *SdifF);

/* The values of CurrMtrxH into the caller's data, column-major (value
 * (r, c) at index c * NbRow + r), converted and transposed in one pass; no
 * padding is read.  data must hold NbRow * NbCol values; of a cut matrix,
 * those read are set and the others left as they were. */
size_t SdifFReadMatrixDataColumnMajor(SdifFileT *SdifF, void *data);
size_t SdifFReadPadding(SdifFileT *SdifF, size_t Padding);
/* Spaces up to the next other character, which is pushed back. */
size_t SdifFReadUndeterminatedPadding(SdifFileT *SdifF);
size_t SdifFReadAndIgnore(SdifFileT *SdifF, size_t bytes);

/* Skipping: a seek on seekable streams, reading and discarding otherwise. */
size_t SdifFSkip(SdifFileT *SdifF, size_t bytes);
size_t SdifFSkipOneRow(SdifFileT *SdifF);
size_t SdifFSkipMatrixData(SdifFileT *SdifF);
size_t SdifFSkipMatrix(SdifFileT *SdifF);
size_t SdifFSkipFrameData(SdifFileT *SdifF);

/* Frame search. SdifCheckNextFrame starts with the signature already read
 * and stops at the first selected frame whose signature is in the table;
 * it stores that signature's index (or -1) in *index when index is given
 * and returns the signature (0 when none was found). */
SdifSignature SdifCheckNextFrame(SdifFileT *in, SdifSignatureTabT *frames, int *index);
SdifSignature SdifCheckFileFramesTab(const char *name, SdifSignatureTabT *frames);
/* frames: array ended by a 0 entry. Returns the index found, or -1. */
int SdifCheckFileFramesIndex(const char *name, const SdifSignature *frames);

SDIF_END_DECLS

#endif
