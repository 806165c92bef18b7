/* Binary read and write primitives: host order <-> big-endian disk order. */
/* 64-bit off_t for fseeko/ftello on hosts where it is 32-bit by default. */
#ifndef _FILE_OFFSET_BITS
#define _FILE_OFFSET_BITS 64
#endif
#include "SdifRWLowLevel.h"

#include "SdifErrMess.h"
#include "SdifFile.h"
#include "SdifHard_OS.h"

#include <errno.h>
#include <stdio.h>
#include <string.h>
#include <sys/types.h>

/* Whether multi-byte values must be byte-reversed on this host. */
static inline int SdifHostNeedsSwap(void)
{
  return gSdifMachineType == 2 || gSdifMachineType == 4;
}

/* Position for the short-transfer messages; -1 when unknown. */
static long long SdifStreamPosForMessage(FILE *f)
{
  if (!f)
    return -1;
  off_t p = ftello(f);
  return (long long)p;
}

static void SdifReportShort(SdifFileT *SdifF, const char *what)
{
  char msg[64];
  snprintf(msg, sizeof msg, "%s %lld", what, SdifStreamPosForMessage(SdifF ? SdifF->Stream : NULL));
  _SdifFError(SdifF, eErrEof, msg);
}

size_t Sdiffread(void *ptr, size_t size, size_t nobj, SdifFileT *SdifF)
{
  size_t n = 0;
  if (SdifF && SdifF->Stream && size > 0 && nobj > 0)
    n = fread(ptr, size, nobj, SdifF->Stream);
  else if (nobj == 0 || size == 0)
    return nobj;
  if (n < nobj)
    SdifReportShort(SdifF, "Sdiffread");
  return n;
}

size_t Sdiffwrite(const void *ptr, size_t size, size_t nobj, SdifFileT *SdifF)
{
  size_t n = 0;
  if (SdifF && SdifF->Stream && size > 0 && nobj > 0)
    n = fwrite(ptr, size, nobj, SdifF->Stream);
  else if (nobj == 0 || size == 0)
    return nobj;
  if (n < nobj) {
    /* A stream that failed names the system's reason (full disk, ...). */
    int const error = errno;
    if (SdifF && SdifF->Stream && ferror(SdifF->Stream) && error != 0) {
      char msg[160];
      snprintf(msg, sizeof msg, "Sdiffwrite %lld: %s", SdifStreamPosForMessage(SdifF->Stream),
               strerror(error));
      _SdifFError(SdifF, eErrEof, msg);
    } else {
      SdifReportShort(SdifF, "Sdiffwrite");
    }
  }
  return n;
}

/* ---- byte reversal ---- */

/* Item sizes 2, 4 and 8 use the compiler's byte-swap; anything else a plain loop. */
static void SdifReverseCopy(const void *src, void *dst, size_t itemSize, size_t nobj)
{
  const unsigned char *s = (const unsigned char *)src;
  unsigned char *d = (unsigned char *)dst;
  switch (itemSize) {
  case 2:
    for (size_t i = 0; i < nobj; i++) {
      uint16_t v;
      memcpy(&v, s + 2 * i, 2);
      v = __builtin_bswap16(v);
      memcpy(d + 2 * i, &v, 2);
    }
    break;
  case 4:
    for (size_t i = 0; i < nobj; i++) {
      uint32_t v;
      memcpy(&v, s + 4 * i, 4);
      v = __builtin_bswap32(v);
      memcpy(d + 4 * i, &v, 4);
    }
    break;
  case 8:
    for (size_t i = 0; i < nobj; i++) {
      uint64_t v;
      memcpy(&v, s + 8 * i, 8);
      v = __builtin_bswap64(v);
      memcpy(d + 8 * i, &v, 8);
    }
    break;
  default:
    /* In place (src == dst) is allowed: each item is copied out first. */
    for (size_t i = 0; i < nobj; i++, s += itemSize, d += itemSize) {
      for (size_t a = 0, b = itemSize - 1; a < b; a++, b--) {
        unsigned char ta = s[a], tb = s[b];
        d[a] = tb;
        d[b] = ta;
      }
      if (itemSize % 2 == 1)
        d[itemSize / 2] = s[itemSize / 2];
    }
    break;
  }
}

static void SdifReverseInPlace(void *buf, size_t itemSize, size_t nobj)
{
  SdifReverseCopy(buf, buf, itemSize, nobj);
}

/* Reads nobj items, reversing the bytes of those actually read when asked. */
static size_t SdifReadItems(void *ptr, size_t itemSize, size_t nobj, SdifFileT *SdifF, int swap)
{
  size_t n = Sdiffread(ptr, itemSize, nobj, SdifF);
  if (swap && itemSize > 1 && n > 0)
    SdifReverseInPlace(ptr, itemSize, n);
  return n;
}

/* Writes nobj items; when swapping, converts runs into a fixed local buffer so
 * that the caller's data stays untouched and nothing is allocated. */
static size_t SdifWriteItems(const void *ptr, size_t itemSize, size_t nobj, SdifFileT *SdifF,
                             int swap)
{
  if (!swap || itemSize <= 1)
    return Sdiffwrite(ptr, itemSize, nobj, SdifF);

  unsigned char buffer[SDIF_CONVERT_BUFFER_SIZE];
  const size_t perRun = SDIF_CONVERT_BUFFER_SIZE / itemSize;
  const unsigned char *src = (const unsigned char *)ptr;
  size_t total = 0;
  size_t left = nobj;
  while (left > 0) {
    size_t run = left < perRun ? left : perRun;
    SdifReverseCopy(src, buffer, itemSize, run);
    total += Sdiffwrite(buffer, itemSize, run, SdifF);
    src += run * itemSize;
    left -= run;
  }
  return total;
}

/* ---- signatures and strings ---- */

int SdiffReadSignature(SdifSignature *Signature, SdifFileT *SdifF, size_t *NbCharRead)
{
  unsigned char b[4];
  size_t n = 0;
  if (SdifF && SdifF->Stream)
    n = fread(b, 1, 4, SdifF->Stream);
  if (n < 4) {
    /* End of data (also a partial trailing word): not an error report. */
    if (Signature)
      *Signature = 0;
    return eErrEof;
  }
  if (Signature)
    *Signature = ((SdifSignature)b[0] << 24) | ((SdifSignature)b[1] << 16) |
                 ((SdifSignature)b[2] << 8) | (SdifSignature)b[3];
  if (NbCharRead)
    *NbCharRead += 4;
  return eErrNoError;
}

int SdifFGetSignature(SdifFileT *SdifF, size_t *NbCharRead)
{
  if (!SdifF)
    return eErrEof;
  return SdiffReadSignature(&SdifF->CurrSignature, SdifF, NbCharRead);
}

size_t SdiffWriteSignature(SdifSignature Signature, SdifFileT *SdifF)
{
  unsigned char b[4] = {(unsigned char)(Signature >> 24), (unsigned char)(Signature >> 16),
                        (unsigned char)(Signature >> 8), (unsigned char)Signature};
  return Sdiffwrite(b, 4, 1, SdifF);
}

size_t SdiffWriteString(const char *str, SdifFileT *SdifF)
{
  if (!str)
    return 0;
  return Sdiffwrite(str, 1, strlen(str), SdifF);
}

/* ---- typed readers and writers ---- */

#define SDIF_TYPED_RW(T, type)                                                   \
  size_t SdiffRead##T(type *ptr, size_t nobj, SdifFileT *SdifF)                  \
  {                                                                              \
    return SdifReadItems(ptr, sizeof(type), nobj, SdifF, SdifHostNeedsSwap());   \
  }                                                                              \
  size_t SdiffWrite##T(const type *ptr, size_t nobj, SdifFileT *SdifF)           \
  {                                                                              \
    return SdifWriteItems(ptr, sizeof(type), nobj, SdifF, SdifHostNeedsSwap());  \
  }

SDIF_TYPED_RW(Char, char)
SDIF_TYPED_RW(Int1, char)
SDIF_TYPED_RW(UInt1, unsigned char)
SDIF_TYPED_RW(Int2, short)
SDIF_TYPED_RW(UInt2, unsigned short)
SDIF_TYPED_RW(Int4, int)
SDIF_TYPED_RW(UInt4, unsigned int)
SDIF_TYPED_RW(Float4, float)
SDIF_TYPED_RW(Float8, double)

#undef SDIF_TYPED_RW

static_assert(sizeof(short) == 2 && sizeof(int) == 4 && sizeof(float) == 4 &&
                  sizeof(double) == 8,
              "element sizes of the file format");

size_t SdiffreadLittleEndian2(void *ptr, size_t nobj, SdifFileT *SdifF)
{
  return SdifReadItems(ptr, 2, nobj, SdifF, 1);
}
size_t SdiffreadLittleEndian4(void *ptr, size_t nobj, SdifFileT *SdifF)
{
  return SdifReadItems(ptr, 4, nobj, SdifF, 1);
}
size_t SdiffreadLittleEndian8(void *ptr, size_t nobj, SdifFileT *SdifF)
{
  return SdifReadItems(ptr, 8, nobj, SdifF, 1);
}
size_t SdiffwriteLittleEndian2(const void *ptr, size_t nobj, SdifFileT *SdifF)
{
  return SdifWriteItems(ptr, 2, nobj, SdifF, 1);
}
size_t SdiffwriteLittleEndian4(const void *ptr, size_t nobj, SdifFileT *SdifF)
{
  return SdifWriteItems(ptr, 4, nobj, SdifF, 1);
}
size_t SdiffwriteLittleEndian8(const void *ptr, size_t nobj, SdifFileT *SdifF)
{
  return SdifWriteItems(ptr, 8, nobj, SdifF, 1);
}
