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


/* Position for the short-transfer messages; -1 when unknown. */
static long long SdifStreamPosForMessage(SdifFileT *SdifF)
{
  if (!SdifF || !SdifF->Stream)
    return -1;
  return (long long)ftello(SdifF->Stream);
}

static void SdifReportShort(SdifFileT *SdifF, const char *what)
{
  char msg[64];
  snprintf(msg, sizeof msg, "%s %lld", what, SdifStreamPosForMessage(SdifF));
  _SdifFError(SdifF, eErrEof, msg);
}

/* The position bookkeeping follows every transfer: a short transfer of
 * items longer than a byte may have moved the stream by part of an item, so
 * the position is then asked anew. */
static inline void SdifMoved(SdifFileT *SdifF, size_t size, size_t nobj, size_t n)
{
  if (n == nobj || size == 1)
    SdifFMovedBy(SdifF, (int64_t)(n * size));
  else
    SdifFForgetPos(SdifF);
}

/* A stream only this file object uses is read and written without taking
 * its lock (one thread at a time uses a file object). */
static inline bool SdifUnshared(const SdifFileT *SdifF)
{
  return SdifF->StreamOwned && SdifF->Stream == SdifF->TrackedStream;
}

/* On such a stream, the small transfers of headers and small matrices are
 * copied from or into the stream's buffer directly when it holds them, as
 * the C library's own getc_unlocked and putc_unlocked do byte by byte. */
static inline size_t SdifStreamRead(void *ptr, size_t size, size_t nobj, SdifFileT *SdifF)
{
  FILE *s = SdifF->Stream;
#if defined(__GLIBC__)
  if (SdifUnshared(SdifF)) {
    size_t bytes = size * nobj;
    if (nobj <= SIZE_MAX / size && bytes <= SdifStreamBufferedInput(s)) {
      memcpy(ptr, s->_IO_read_ptr, bytes);
      s->_IO_read_ptr += bytes;
      return nobj;
    }
    return fread_unlocked(ptr, size, nobj, s);
  }
#endif
  return fread(ptr, size, nobj, s);
}

static inline size_t SdifStreamWrite(const void *ptr, size_t size, size_t nobj, SdifFileT *SdifF)
{
  FILE *s = SdifF->Stream;
#if defined(__GLIBC__)
  if (SdifUnshared(SdifF)) {
    size_t bytes = size * nobj;
    if (nobj <= SIZE_MAX / size && s->_IO_write_ptr && s->_IO_write_ptr < s->_IO_write_end &&
        bytes <= (size_t)(s->_IO_write_end - s->_IO_write_ptr)) {
      memcpy(s->_IO_write_ptr, ptr, bytes);
      s->_IO_write_ptr += bytes;
      return nobj;
    }
    return fwrite_unlocked(ptr, size, nobj, s);
  }
#endif
  return fwrite(ptr, size, nobj, s);
}

size_t SdiffReadBytes(void *ptr, size_t bytes, SdifFileT *SdifF)
{
  if (!SdifF || !SdifF->Stream || bytes == 0)
    return 0;
  size_t n = SdifStreamRead(ptr, 1, bytes, SdifF);
  SdifFMovedBy(SdifF, (int64_t)n);
  return n;
}

size_t Sdiffread(void *ptr, size_t size, size_t nobj, SdifFileT *SdifF)
{
  size_t n = 0;
  if (SdifF && SdifF->Stream && size > 0 && nobj > 0) {
    n = SdifStreamRead(ptr, size, nobj, SdifF);
    SdifMoved(SdifF, size, nobj, n);
  } else if (nobj == 0 || size == 0)
    return nobj;
  if (n < nobj)
    SdifReportShort(SdifF, "Sdiffread");
  return n;
}

size_t Sdiffwrite(const void *ptr, size_t size, size_t nobj, SdifFileT *SdifF)
{
  size_t n = 0;
  if (SdifF && SdifF->Stream && size > 0 && nobj > 0) {
    n = SdifStreamWrite(ptr, size, nobj, SdifF);
    SdifMoved(SdifF, size, nobj, n);
  } else if (nobj == 0 || size == 0)
    return nobj;
  if (n < nobj) {
    /* A stream that failed names the system's reason (full disk, ...). */
    int const error = errno;
    if (SdifF && SdifF->Stream && ferror(SdifF->Stream) && error != 0) {
      char msg[160];
      snprintf(msg, sizeof msg, "Sdiffwrite %lld: %s", SdifStreamPosForMessage(SdifF),
               strerror(error));
      _SdifFError(SdifF, eErrEof, msg);
    } else {
      SdifReportShort(SdifF, "Sdiffwrite");
    }
  }
  return n;
}

/* ---- byte reversal ---- */

/* Item sizes 2, 4 and 8 use the swaps of the byte-order module; anything
 * else a plain loop. */
static void SdifReverseCopy(const void *src, void *dst, size_t itemSize, size_t nobj)
{
  const unsigned char *s = (const unsigned char *)src;
  unsigned char *d = (unsigned char *)dst;
  switch (itemSize) {
  case 2:
    SdifSwap2Copy(src, dst, nobj);
    break;
  case 4:
    SdifSwap4Copy(src, dst, nobj);
    break;
  case 8:
    SdifSwap8Copy(src, dst, nobj);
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

void SdifToDiskOrder(const void *src, void *dst, size_t itemSize, size_t nobj)
{
  if (itemSize > 1 && SdifHostNeedsSwap())
    SdifReverseCopy(src, dst, itemSize, nobj);
  else if (src != dst)
    memmove(dst, src, itemSize * nobj);
}

void SdifFromDiskOrder(void *buf, size_t itemSize, size_t nobj)
{
  if (itemSize > 1 && SdifHostNeedsSwap())
    SdifReverseInPlace(buf, itemSize, nobj);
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

/* ---- column-major matrices ---- */

/* Size of the local buffer of the column-major transfers: several rows of a
 * wide matrix at once, so that each cache line of a source column is used
 * whole before it is left. */
#define SDIF_COLUMN_BUFFER_SIZE 32768

template <class W>
static inline W SdifItemSwap(W v)
{
  if constexpr (sizeof(W) == 2)
    return __builtin_bswap16(v);
  else if constexpr (sizeof(W) == 4)
    return __builtin_bswap32(v);
  else if constexpr (sizeof(W) == 8)
    return __builtin_bswap64(v);
  else
    return v;
}

template <class W>
static inline W SdifLoad(const unsigned char *p)
{
  W v;
  memcpy(&v, p, sizeof v);
  return v;
}

template <class W>
static inline void SdifStore(unsigned char *p, W v)
{
  memcpy(p, &v, sizeof v);
}

/* Row-major block of nr x nc items (rows r0.., columns c0..) of a
 * column-major matrix of `rows` rows, converted, into dst. */
template <class W, bool Swap>
static void SdifGatherRows(const unsigned char *src, unsigned char *dst, size_t rows, size_t r0,
                           size_t nr, size_t c0, size_t nc)
{
  for (size_t j = 0; j < nc; j++) {
    const unsigned char *s = src + ((c0 + j) * rows + r0) * sizeof(W);
    unsigned char *d = dst + j * sizeof(W);
    for (size_t i = 0; i < nr; i++) {
      W v = SdifLoad<W>(s + i * sizeof(W));
      SdifStore<W>(d + i * nc * sizeof(W), Swap ? SdifItemSwap(v) : v);
    }
  }
}

/* The reverse: count items of a row-major block (count may stop inside its
 * last row) converted into their places of the column-major matrix. */
template <class W, bool Swap>
static void SdifScatterRows(const unsigned char *src, unsigned char *dst, size_t rows, size_t r0,
                            size_t nr, size_t c0, size_t nc, size_t count)
{
  if (count == nr * nc) {
    for (size_t j = 0; j < nc; j++) {
      const unsigned char *s = src + j * sizeof(W);
      unsigned char *d = dst + ((c0 + j) * rows + r0) * sizeof(W);
      for (size_t i = 0; i < nr; i++) {
        W v = SdifLoad<W>(s + i * nc * sizeof(W));
        SdifStore<W>(d + i * sizeof(W), Swap ? SdifItemSwap(v) : v);
      }
    }
    return;
  }
  for (size_t t = 0; t < count; t++) {
    size_t i = t / nc, j = t % nc;
    W v = SdifLoad<W>(src + t * sizeof(W));
    SdifStore<W>(dst + ((c0 + j) * rows + r0 + i) * sizeof(W), Swap ? SdifItemSwap(v) : v);
  }
}

typedef void (*SdifGatherFn)(const unsigned char *, unsigned char *, size_t, size_t, size_t,
                             size_t, size_t);
typedef void (*SdifScatterFn)(const unsigned char *, unsigned char *, size_t, size_t, size_t,
                              size_t, size_t, size_t);

template <class W>
static SdifGatherFn SdifGatherFor(bool swap)
{
  return swap ? SdifGatherRows<W, true> : SdifGatherRows<W, false>;
}

template <class W>
static SdifScatterFn SdifScatterFor(bool swap)
{
  return swap ? SdifScatterRows<W, true> : SdifScatterRows<W, false>;
}

/* The blocks of a transfer in file order: whole rows while a row fits the
 * buffer, else pieces of one row. */
struct SdifColumnBlocks {
  size_t rows, cols, rowsPerRun, colsPerRun;
  SdifColumnBlocks(size_t r, size_t c, size_t itemSize) : rows(r), cols(c)
  {
    size_t perBuffer = SDIF_COLUMN_BUFFER_SIZE / itemSize;
    if (c <= perBuffer) {
      rowsPerRun = c ? perBuffer / c : 0;
      colsPerRun = c;
    } else {
      rowsPerRun = 1;
      colsPerRun = perBuffer;
    }
  }
};

static bool SdifColumnItemSize(size_t itemSize)
{
  return itemSize == 1 || itemSize == 2 || itemSize == 4 || itemSize == 8;
}

static SdifGatherFn SdifGatherForItem(size_t itemSize)
{
  bool swap = SdifHostNeedsSwap();
  return itemSize == 1   ? SdifGatherFor<uint8_t>(false)
         : itemSize == 2 ? SdifGatherFor<uint16_t>(swap)
         : itemSize == 4 ? SdifGatherFor<uint32_t>(swap)
                         : SdifGatherFor<uint64_t>(swap);
}

static SdifScatterFn SdifScatterForItem(size_t itemSize)
{
  bool swap = SdifHostNeedsSwap();
  return itemSize == 1   ? SdifScatterFor<uint8_t>(false)
         : itemSize == 2 ? SdifScatterFor<uint16_t>(swap)
         : itemSize == 4 ? SdifScatterFor<uint32_t>(swap)
                         : SdifScatterFor<uint64_t>(swap);
}

/* Calls transfer(r0, nr, c0, nc) for every block in file order; it returns
 * the items it moved, and a block moved short ends the walk.  Returns the
 * items moved in all. */
template <class F>
static size_t SdifForEachColumnBlock(size_t rows, size_t cols, size_t itemSize, F transfer)
{
  SdifColumnBlocks b(rows, cols, itemSize);
  size_t total = 0;
  for (size_t r0 = 0; r0 < rows;) {
    size_t nr = rows - r0 < b.rowsPerRun ? rows - r0 : b.rowsPerRun;
    for (size_t c0 = 0; c0 < cols; c0 += b.colsPerRun) {
      size_t nc = cols - c0 < b.colsPerRun ? cols - c0 : b.colsPerRun;
      size_t moved = transfer(r0, nr, c0, nc);
      total += moved;
      if (moved < nr * nc)
        return total;
    }
    r0 += nr;
  }
  return total;
}

void SdifColumnMajorToDiskOrder(const void *src, void *dst, size_t itemSize, uint32_t rows,
                                uint32_t cols)
{
  if (SdifColumnItemSize(itemSize) && rows && cols)
    SdifGatherForItem(itemSize)((const unsigned char *)src, (unsigned char *)dst, rows, 0, rows, 0,
                                cols);
}

size_t SdiffWriteColumnMajor(const void *ptr, size_t itemSize, uint32_t rows, uint32_t cols,
                             SdifFileT *SdifF)
{
  if ((size_t)rows * cols == 0 || !SdifColumnItemSize(itemSize))
    return 0;
  SdifGatherFn gather = SdifGatherForItem(itemSize);
  unsigned char buffer[SDIF_COLUMN_BUFFER_SIZE];
  const unsigned char *src = (const unsigned char *)ptr;
  /* A short write is reported; the stream takes nothing more. */
  return SdifForEachColumnBlock(rows, cols, itemSize, [&](size_t r0, size_t nr, size_t c0, size_t nc) {
    gather(src, buffer, rows, r0, nr, c0, nc);
    return Sdiffwrite(buffer, itemSize, nr * nc, SdifF);
  });
}

size_t SdiffReadColumnMajor(void *ptr, size_t itemSize, uint32_t rows, uint32_t cols,
                            SdifFileT *SdifF)
{
  if ((size_t)rows * cols == 0 || !SdifColumnItemSize(itemSize))
    return 0;
  SdifScatterFn scatter = SdifScatterForItem(itemSize);
  unsigned char buffer[SDIF_COLUMN_BUFFER_SIZE];
  unsigned char *dst = (unsigned char *)ptr;
  /* A short read (end of file or a read error) is reported. */
  return SdifForEachColumnBlock(rows, cols, itemSize, [&](size_t r0, size_t nr, size_t c0, size_t nc) {
    size_t got = Sdiffread(buffer, itemSize, nr * nc, SdifF);
    scatter(buffer, dst, rows, r0, nr, c0, nc, got);
    return got;
  });
}

/* ---- signatures and strings ---- */

int SdiffReadSignature(SdifSignature *Signature, SdifFileT *SdifF, size_t *NbCharRead)
{
  unsigned char b[4];
  size_t n = 0;
  if (SdifF && SdifF->Stream)
    n = SdiffReadBytes(b, 4, SdifF);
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
