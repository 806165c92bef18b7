/* Binary read and write primitives on a file object's Stream.
 * Every multi-byte value is big-endian on disk; these functions convert
 * between host and disk order (on hosts whose gSdifMachineType is 2 or 4).
 * Counts are numbers of items, not bytes; a short transfer is reported
 * with eErrEof on the file and the items actually moved are returned.
 * Writers never modify the caller's buffer: values are converted through a
 * fixed 4096-byte local buffer.  Readers convert in place.
 */
#ifndef SDIF_RWLOWLEVEL_H
#define SDIF_RWLOWLEVEL_H

#include "SdifFwd.h"
#include "SdifHard_OS.h"

/* Whether multi-byte values are reversed between host and disk order. */
static inline int SdifHostNeedsSwap(void)
{
  return gSdifMachineType == 2 || gSdifMachineType == 4;
}

SDIF_BEGIN_DECLS

/* Size of the conversion buffer used by the typed writers. */
#define SDIF_CONVERT_BUFFER_SIZE 4096

size_t Sdiffread(void *ptr, size_t size, size_t nobj, SdifFileT *SdifF);
/* Up to bytes bytes, as many as the stream delivers, without any report:
 * for readers that decide themselves what a short read means. */
size_t SdiffReadBytes(void *ptr, size_t bytes, SdifFileT *SdifF);
size_t Sdiffwrite(const void *ptr, size_t size, size_t nobj, SdifFileT *SdifF);

/* Reads 4 bytes into *Signature.  At end of file stores 0 and returns eErrEof
 * without a report; otherwise adds 4 to *NbCharRead (when given) and returns
 * eErrNoError. */
int SdiffReadSignature(SdifSignature *Signature, SdifFileT *SdifF, size_t *NbCharRead);
/* SdiffReadSignature into SdifF->CurrSignature. */
int SdifFGetSignature(SdifFileT *SdifF, size_t *NbCharRead);
/* Writes the four characters in reading order; returns items written (1). */
size_t SdiffWriteSignature(SdifSignature Signature, SdifFileT *SdifF);
/* Writes the characters of the text without its NUL; returns bytes written. */
size_t SdiffWriteString(const char *str, SdifFileT *SdifF);

size_t SdiffReadChar(char *ptr, size_t nobj, SdifFileT *SdifF);
size_t SdiffReadInt1(char *ptr, size_t nobj, SdifFileT *SdifF);
size_t SdiffReadUInt1(unsigned char *ptr, size_t nobj, SdifFileT *SdifF);
size_t SdiffReadInt2(short *ptr, size_t nobj, SdifFileT *SdifF);
size_t SdiffReadUInt2(unsigned short *ptr, size_t nobj, SdifFileT *SdifF);
size_t SdiffReadInt4(int *ptr, size_t nobj, SdifFileT *SdifF);
size_t SdiffReadUInt4(unsigned int *ptr, size_t nobj, SdifFileT *SdifF);
size_t SdiffReadFloat4(float *ptr, size_t nobj, SdifFileT *SdifF);
size_t SdiffReadFloat8(double *ptr, size_t nobj, SdifFileT *SdifF);

size_t SdiffWriteChar(const char *ptr, size_t nobj, SdifFileT *SdifF);
size_t SdiffWriteInt1(const char *ptr, size_t nobj, SdifFileT *SdifF);
size_t SdiffWriteUInt1(const unsigned char *ptr, size_t nobj, SdifFileT *SdifF);
size_t SdiffWriteInt2(const short *ptr, size_t nobj, SdifFileT *SdifF);
size_t SdiffWriteUInt2(const unsigned short *ptr, size_t nobj, SdifFileT *SdifF);
size_t SdiffWriteInt4(const int *ptr, size_t nobj, SdifFileT *SdifF);
size_t SdiffWriteUInt4(const unsigned int *ptr, size_t nobj, SdifFileT *SdifF);
size_t SdiffWriteFloat4(const float *ptr, size_t nobj, SdifFileT *SdifF);
size_t SdiffWriteFloat8(const double *ptr, size_t nobj, SdifFileT *SdifF);

/* Conversion alone, for callers that gather several fields or a whole
 * matrix in a buffer of their own and transfer it with one Sdiffread or
 * Sdiffwrite: items of itemSize bytes from host to disk order into dst (src
 * may equal dst), and from disk to host order in place.  The same rule as
 * the typed primitives: multi-byte items are reversed on hosts whose
 * gSdifMachineType is 2 or 4. */
void SdifToDiskOrder(const void *src, void *dst, size_t itemSize, size_t nobj);
void SdifFromDiskOrder(void *buf, size_t itemSize, size_t nobj);

/* Matrices held column-major by the caller (item (r, c) at index
 * c * rows + r), transferred in the file's row order, transposed and
 * converted together in one pass through a local buffer.  The writer leaves
 * the caller's data untouched; both return the items transferred, and a
 * short transfer is reported as by the typed primitives. */
size_t SdiffWriteColumnMajor(const void *ptr, size_t itemSize, uint32_t rows, uint32_t cols,
                             SdifFileT *SdifF);
size_t SdiffReadColumnMajor(void *ptr, size_t itemSize, uint32_t rows, uint32_t cols,
                            SdifFileT *SdifF);
/* The conversion of SdiffWriteColumnMajor alone, of a whole matrix into dst
 * (rows * cols items, which must not overlap src). */
void SdifColumnMajorToDiskOrder(const void *src, void *dst, size_t itemSize, uint32_t rows,
                                uint32_t cols);

/* Untyped 2-, 4- and 8-byte items, always byte-reversed whatever the host. */
size_t SdiffreadLittleEndian2(void *ptr, size_t nobj, SdifFileT *SdifF);
size_t SdiffreadLittleEndian4(void *ptr, size_t nobj, SdifFileT *SdifF);
size_t SdiffreadLittleEndian8(void *ptr, size_t nobj, SdifFileT *SdifF);
size_t SdiffwriteLittleEndian2(const void *ptr, size_t nobj, SdifFileT *SdifF);
size_t SdiffwriteLittleEndian4(const void *ptr, size_t nobj, SdifFileT *SdifF);
size_t SdiffwriteLittleEndian8(const void *ptr, size_t nobj, SdifFileT *SdifF);

SDIF_END_DECLS

#endif
