/* Runtime base: signatures, element data types, host byte order and byte
 * swapping, padding, small string and memory helpers, raw streams and the
 * per-thread scratch record.
 */
#ifndef SDIF_HARD_OS_H
#define SDIF_HARD_OS_H

#include "SdifFwd.h"
#include "SdifList.h"

SDIF_BEGIN_DECLS

/* Element and scalar types as stored in files. */
typedef char SdifChar;
typedef float SdifFloat4;
typedef double SdifFloat8;
typedef int8_t SdifInt1;
typedef int16_t SdifInt2;
typedef int32_t SdifInt4;
typedef int64_t SdifInt8;
typedef uint8_t SdifUInt1;
typedef uint16_t SdifUInt2;
typedef uint32_t SdifUInt4;
typedef uint64_t SdifUInt8;

/* Signatures: c0 c1 c2 c3 in reading order is (c0<<24)|(c1<<16)|(c2<<8)|c3. */
static inline SdifSignature SdifSignatureFromChars(char c0, char c1, char c2, char c3)
{
  return ((SdifSignature)(unsigned char)c0 << 24) | ((SdifSignature)(unsigned char)c1 << 16) |
         ((SdifSignature)(unsigned char)c2 << 8) | (SdifSignature)(unsigned char)c3;
}

/* Signatures the file core uses; 0 means no signature (end of data). */
enum SdifSignatureE {
  eEmptySignature = 0,
  eSDIF = 0x53444946,
  e1NVT = 0x314E5654,
  e1TYP = 0x31545950,
  e1IDS = 0x31494453,
  e1MTD = 0x314D5444,
  e1FTD = 0x31465444
};

/* Matrix element types: low byte is the element size, high byte the family
 * (0 float, 1 signed, 2 unsigned, 3 text).  Int8 and UInt8 are not handled. */
typedef enum SdifDataTypeE SDIF_ENUM_BASE(uint32_t) {  /* any 32-bit code a file holds is a value */
  eDataFloat4 = 0x0004,
  eDataFloat8 = 0x0008,
  eDataInt1 = 0x0101,
  eDataInt2 = 0x0102,
  eDataInt4 = 0x0104,
  eDataInt8 = 0x0108,
  eDataUInt1 = 0x0201,
  eDataUInt2 = 0x0202,
  eDataUInt4 = 0x0204,
  eDataUInt8 = 0x0208,
  eDataText = 0x0301
} SdifDataTypeE;

/* Kinds of raw stream opened by SdiffBinOpen. */
typedef enum SdifBinaryModeE {
  eBinaryModeUnknown = 0,
  eBinaryModeWrite = 1,      /* "wb"  */
  eBinaryModeRead = 2,       /* "rb"  */
  eBinaryModeReadWrite = 3,  /* "rb+" */
  eBinaryModeStdInput = 4,
  eBinaryModeStdOutput = 5,
  eBinaryModeStdError = 6
} SdifBinaryModeE;

/* Byte order.  Codes 2 and 4 mean a little-endian host: every multi-byte
 * value is swapped between host order and the big-endian disk order. */
extern int gSdifMachineType;
extern uint32_t gSdifSignatureVersionMask;  /* 0xFFFFFF00: drops the 4th character */

/* Signatures and byte order. */
/* Text of the signature from the calling thread's ring of 8 buffers: valid
 * until 8 further calls on the same thread. */
char *SdifSignatureToString(SdifSignature Signature);
int SdifSignatureCmpNoVersion(SdifSignature Signature1, SdifSignature Signature2);
int SdifInitMachineType(void);
int SdifGetMachineType(void);
void SdifSwap2(void *ptr, size_t num);
void SdifSwap4(void *ptr, size_t num);
void SdifSwap8(void *ptr, size_t num);
void SdifSwap2Copy(const void *src, void *dest, size_t num);
void SdifSwap4Copy(const void *src, void *dest, size_t num);
void SdifSwap8Copy(const void *src, void *dest, size_t num);
/* Values in the file's byte order (big-endian) read from memory, whatever
 * the host's order and the alignment of b. */
uint32_t SdifBigEndianUInt32(const unsigned char *b);
double SdifBigEndianFloat64(const unsigned char *b);

/* Data types and sizes. */
size_t SdifSizeofDataType(SdifDataTypeE DataType);
int SdifDataTypeKnown(SdifDataTypeE DataType);
/* 1 for the nine known codes, 0 otherwise, without any notice. */
int SdifDataTypeHandled(SdifDataTypeE DataType);
/* Bytes per element as held in buffers and transferred: the element size of
 * a known code, 4 for any other (unknown codes go as 32-bit floats). */
size_t SdifDataTypeTransferSize(SdifDataTypeE DataType);
size_t SdifPaddingCalculate(size_t NbBytes);
size_t SdifFPaddingCalculate(FILE *f, size_t NbBytes);
int SdifFloat8Equ(SdifFloat8 f1, SdifFloat8 f2);

/* Strings and memory. */
size_t SdifStrLen(const char *s);
int SdifStrCmp(const char *s1, const char *s2);
int SdifStrNCmp(const char *s1, const char *s2, size_t n);
char *SdifStrNCpy(char *s1, const char *s2, size_t n);
int SdifStrEq(const char *s1, const char *s2);
/* size zero-filled bytes (plus a terminating NUL that is always there) holding
 * at most size bytes of s; pass strlen(s) + 1 to copy a whole text. */
char *SdifCreateStrNCpy(const char *s, size_t size);
void SdifKillStr(char *s);

/* Raw streams. */
FILE *SdiffBinOpen(const char *Name, SdifBinaryModeE Mode);
int SdiffBinClose(FILE *f);
/* fclose, and frees the stream buffer SdiffBinOpen attached, if any. */
int SdifStreamClose(FILE *f);
/* Bytes the stream has read from its file and not yet handed out: a lower
 * bound of what reading it can still deliver, found without a system call.
 * 0 when the stream is writing or the C library does not tell. */
size_t SdifStreamBufferedInput(FILE *f);
void SdifSetStdIOBinary(void);

/* Per-thread state.  Frees the calling thread's record now (the next use makes a fresh one), so
 * that the key holds nothing whose destructor would run after the code that
 * owns it is gone, e.g. a host module unloaded before the thread ends. */
void SdifReleaseThreadGlobals(void);

SDIF_END_DECLS

#endif
