/* Frame records: frame headers and frame data records that gather the
 * matrices of one frame in component order. */
#ifndef SDIF_FRAME_H
#define SDIF_FRAME_H

#include "SdifFwd.h"

SDIF_BEGIN_DECLS

/* Bytes of a chunk's signature and size field, which its size does not
 * count. */
#define SDIF_CHUNK_HEAD_SIZE 8
/* Bytes of a whole frame header (and of an ASCII header chunk's): signature,
 * size, time, stream ID, number of matrices. */
#define SDIF_FRAME_HEADER_SIZE 24
/* Size field of a frame whose size was not recorded (written by a stream
 * that could not patch it, or read from the text form). */
#define SDIF_FRAME_SIZE_NOT_RECORDED 0xFFFFFFFFu

struct SdifFrameHeaderS {
  SdifSignature Signature;
  uint32_t Size;      /* bytes after the size field: 16 + the matrices */
  uint32_t NbMatrix;
  uint32_t NumID;     /* stream ID */
  double Time;
};

struct SdifFrameDataS {
  SdifFrameHeaderT *Header;     /* owned */
  SdifMatrixDataT **Matrix_s;   /* owned; entry n-1 holds matrix n */
  uint32_t NbMatrixSlots;       /* entries of Matrix_s: the frame type's
                                   components when the record was created */
};

/* 16: time, stream ID and number of matrices, as counted in Size
 * (SDIF_FRAME_HEADER_SIZE - SDIF_CHUNK_HEAD_SIZE). */
size_t SdifSizeOfFrameHeader(void);

SdifFrameHeaderT *SdifCreateFrameHeader(SdifSignature Signature, uint32_t Size,
                                        uint32_t NbMatrix, uint32_t NumID, double Time);
SdifFrameHeaderT *SdifCreateFrameHeaderEmpty(SdifSignature Signature);
void SdifKillFrameHeader(SdifFrameHeaderT *FrameHeader);

SdifFrameDataT *SdifCreateFrameData(SdifHashTableT *FrameTypesTable, SdifSignature FrameSignature,
                                    uint32_t NumID, double Time);
void SdifKillFrameData(SdifHashTableT *FrameTypesTable, SdifFrameDataT *FrameData);

/* Matrices are numbered from 1 and must be added in order. */
SdifFrameDataT *SdifFrameDataPutNthMatrixData(SdifFrameDataT *FrameData, unsigned int NthMatrix,
                                              SdifMatrixDataT *MatrixData);
SdifFrameDataT *SdifFrameDataPutComponentMatrixData(SdifHashTableT *FrameTypesTable,
                                                    SdifFrameDataT *FrameData,
                                                    const char *CompoName,
                                                    SdifMatrixDataT *MatrixData);
SdifMatrixDataT *SdifFrameDataGetNthMatrixData(SdifFrameDataT *FrameData, unsigned int NthMatrix);
SdifMatrixDataT *SdifFrameDataGetComponentMatrixData(SdifHashTableT *FrameTypesTable,
                                                     SdifFrameDataT *FrameData,
                                                     const char *CompoName);

SDIF_END_DECLS

#endif
