/* Scanners of the text form of an SDIF file (read from the file's
 * TextStream): general header, header chunks, frame and matrix headers and
 * rows; and the numeric scanners of matrix rows.
 */
#ifndef SDIF_FSCAN_H
#define SDIF_FSCAN_H

#include "SdifFwd.h"

SDIF_BEGIN_DECLS

/* Read nobj values into ptr; return the number of values converted. */
size_t SdiffScanFloat4(FILE *stream, float *ptr, size_t nobj);
size_t SdiffScanFloat8(FILE *stream, double *ptr, size_t nobj);
size_t SdiffScanInt1(FILE *stream, signed char *ptr, size_t nobj);
size_t SdiffScanInt2(FILE *stream, short *ptr, size_t nobj);
size_t SdiffScanInt4(FILE *stream, int *ptr, size_t nobj);
size_t SdiffScanUInt1(FILE *stream, unsigned char *ptr, size_t nobj);
size_t SdiffScanUInt2(FILE *stream, unsigned short *ptr, size_t nobj);
size_t SdiffScanUInt4(FILE *stream, unsigned int *ptr, size_t nobj);
/* Each element is a blank-delimited word such as 'a'; its second character
 * is stored. */
size_t SdiffScanChar(FILE *stream, char *ptr, size_t nobj);

/* "SDIF" token: the number of characters read, 0 (reported) otherwise. */
size_t SdifFScanGeneralHeader(SdifFileT *SdifF);
/* "1NVT", "1TYP" and "1IDS" chunks up to "SDFC", "ENDF" or the end of
 * input; returns the number of characters read. */
size_t SdifFScanAllASCIIChunks(SdifFileT *SdifF);

/* Type definitions on the text stream; numbers of characters read. */
size_t SdifFScanMatrixType(SdifFileT *SdifF);
size_t SdifFScanFrameType(SdifFileT *SdifF);
size_t SdifFScanAllType(SdifFileT *SdifF);

/* Frame header after its signature (in CurrSignature): matrix count,
 * stream ID, time. Returns the number of fields converted (3 when whole). */
size_t SdifFScanFrameHeader(SdifFileT *SdifF);
/* Matrix header: signature, data type, rows, columns. Returns the number
 * of fields read (4 when whole); CurrOneRow is prepared when the header
 * passes the type check. */
size_t SdifFScanMatrixHeader(SdifFileT *SdifF);
/* One row into CurrOneRow; returns the number of values converted. */
size_t SdifFScanOneRow(SdifFileT *SdifF);

SDIF_END_DECLS

#endif
