/* Matrix records: matrix headers, one-row buffers and whole-matrix buffers,
 * with the value conversions and size computations they need. */
#ifndef SDIF_MATRIX_H
#define SDIF_MATRIX_H

#include "SdifFwd.h"
#include "SdifHard_OS.h" /* SdifDataTypeE */

SDIF_BEGIN_DECLS

/* Size of a one-row buffer granule, in bytes. */
#define SdifOneRowGranule 1024

/* Largest byte count the format's 32-bit size fields can carry: 0xFFFFFFFF
 * itself marks an unrecorded frame size. */
#define SdifMaxChunkSize 0xFFFFFFFEu

/* Bytes of a matrix header: signature, data type, rows, columns. */
#define SDIF_MATRIX_HEADER_SIZE 16

struct SdifMatrixHeaderS {
  SdifSignature Signature;
  SdifDataTypeE DataType;
  uint32_t NbRow;
  uint32_t NbCol;
};

struct SdifOneRowS {
  SdifDataTypeE DataType;
  uint32_t NbData;         /* columns in use */
  void *Data;              /* NbGranuleAlloc * 1024 bytes */
  uint32_t NbGranuleAlloc;
};

/* Sizes are byte counts and held in size_t, so that matrices whose data
 * exceeds 2 GiB neither wrap nor go negative. */
struct SdifMatrixDataS {
  SdifMatrixHeaderT *Header;
  int ForeignHeader;  /* 0: Header is owned, 1: it belongs to someone else */
  size_t Size;        /* bytes in a file: 16 + padded data (set on creation) */
  void *Data;         /* values row after row */
  size_t AllocSize;   /* bytes allocated for Data */
};

/* Sizes, computed in 64 bits. On a host whose size_t is narrower, a size
 * that does not fit saturates to SIZE_MAX. */
size_t SdifSizeOfMatrixData(const SdifMatrixHeaderT *MtrxH);
size_t SdifSizeOfMatrix(SdifDataTypeE DataType, uint32_t NbRow, uint32_t NbCol);
/* Exact 64-bit size of a matrix in a file (header + padded data). */
uint64_t SdifSizeOfMatrix64(SdifDataTypeE DataType, uint32_t NbRow, uint32_t NbCol);

/* Matrix headers. */
SdifMatrixHeaderT *SdifCreateMatrixHeader(SdifSignature Signature, SdifDataTypeE DataType,
                                          uint32_t NbRow, uint32_t NbCol);
SdifMatrixHeaderT *SdifCreateMatrixHeaderEmpty(void);
void SdifKillMatrixHeader(SdifMatrixHeaderT *MatrixHeader);

/* One-row buffers. Columns are numbered from 1. */
SdifOneRowT *SdifCreateOneRow(SdifDataTypeE DataType, uint32_t NbGranuleAlloc);
SdifOneRowT *SdifReInitOneRow(SdifOneRowT *OneRow, SdifDataTypeE DataType, uint32_t NbData);
void SdifKillOneRow(SdifOneRowT *OneRow);
SdifOneRowT *SdifOneRowPutValue(SdifOneRowT *OneRow, uint32_t numCol, double Value);
double SdifOneRowGetValue(SdifOneRowT *OneRow, uint32_t numCol);
double SdifOneRowGetValueColName(SdifOneRowT *OneRow, SdifMatrixTypeT *MatrixType,
                                 const char *NameCD);

/* Whole-matrix buffers. Rows and columns are numbered from 1. */
SdifMatrixDataT *SdifCreateMatrixData(SdifSignature Signature, SdifDataTypeE DataType,
                                      uint32_t NbRow, uint32_t NbCol);
void SdifKillMatrixData(SdifMatrixDataT *MatrixData);
int SdifMatrixDataUpdateHeader(SdifMatrixDataT *MatrixData, SdifMatrixHeaderT *MtrxH);
int SdifMatrixDataRealloc(SdifMatrixDataT *MatrixData, size_t NewSize);
SdifMatrixDataT *SdifMatrixDataPutValue(SdifMatrixDataT *MatrixData, uint32_t numRow,
                                        uint32_t numCol, double Value);
double SdifMatrixDataGetValue(SdifMatrixDataT *MatrixData, uint32_t numRow, uint32_t numCol);
SdifMatrixDataT *SdifMatrixDataColNamePutValue(SdifHashTableT *MatrixTypesTable,
                                               SdifMatrixDataT *MatrixData, uint32_t numRow,
                                               const char *ColName, double Value);
double SdifMatrixDataColNameGetValue(SdifHashTableT *MatrixTypesTable,
                                     SdifMatrixDataT *MatrixData, uint32_t numRow,
                                     const char *ColName);
void SdifCopyMatrixDataToFloat4(SdifMatrixDataT *data, float *dest);

SDIF_END_DECLS

#endif
