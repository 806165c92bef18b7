#include "SdifHard_OS.h"
#include "SdifRWLowLevel.h"
#include "SdifErrMess.h"
#include "SdifInternal.h"
#include "SdifList.h"

#include <math.h>
#include <pthread.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>

/* Host byte-order code: 2 for a little-endian host, 1 for a big-endian one. */
static constexpr int SdifHostMachineType(void)
{
#if defined(__BYTE_ORDER__) && defined(__ORDER_BIG_ENDIAN__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
  return 1;
#else
  return 2;
#endif
}

/* Set to the host's code from the start, so that conversions are right even
 * before start-up runs SdifInitMachineType. */
int gSdifMachineType = SdifHostMachineType();
uint32_t gSdifSignatureVersionMask = 0xFFFFFF00u;

pthread_key_t tGlobalsKey;
static pthread_once_t sGlobalsKeyOnce = PTHREAD_ONCE_INIT;
static int sGlobalsKeyOk = 0;

/* ---- signatures and byte order ---------------------------------------- */

char *SdifSignatureToString(SdifSignature Signature)
{
  /* Used only when the thread record cannot be allocated. */
  static thread_local char sFallback[SDIF_NB_SIGNATURE_STRINGS][5];
  static thread_local int sFallbackNext = 0;

  SdifGlobalsT *g = GetSdifGlobals();
  char *buf;
  if (g) {
    int i = g->NextSignatureString;
    if (i < 0 || i >= SDIF_NB_SIGNATURE_STRINGS)
      i = 0;
    buf = g->SignatureStrings[i];
    g->NextSignatureString = (i + 1) % SDIF_NB_SIGNATURE_STRINGS;
  } else {
    buf = sFallback[sFallbackNext];
    sFallbackNext = (sFallbackNext + 1) % SDIF_NB_SIGNATURE_STRINGS;
  }
  SdifSignature w = Signature;
  if (SdifHostNeedsSwap())
    SdifSwap4(&w, 1);
  memcpy(buf, &w, 4);
  buf[4] = '\0';
  return buf;
}

int SdifSignatureCmpNoVersion(SdifSignature Signature1, SdifSignature Signature2)
{
  return (Signature1 & gSdifSignatureVersionMask) == (Signature2 & gSdifSignatureVersionMask);
}

int SdifInitMachineType(void)
{
  gSdifMachineType = SdifGetMachineType();
  gSdifSignatureVersionMask = 0xFFFFFF00u;
  return gSdifMachineType;
}

int SdifGetMachineType(void)
{
  return SdifHostMachineType();
}

/* In place: each element is read whole before it is written back. */
void SdifSwap2(void *ptr, size_t num) { SdifSwap2Copy(ptr, ptr, num); }

void SdifSwap4(void *ptr, size_t num) { SdifSwap4Copy(ptr, ptr, num); }

void SdifSwap8(void *ptr, size_t num) { SdifSwap8Copy(ptr, ptr, num); }

void SdifSwap2Copy(const void *src, void *dest, size_t num)
{
  const unsigned char *s = (const unsigned char *)src;
  unsigned char *d = (unsigned char *)dest;
  for (size_t i = 0; i < num; i++, s += 2, d += 2) {
    uint16_t v;
    memcpy(&v, s, 2);
    v = __builtin_bswap16(v);
    memcpy(d, &v, 2);
  }
}

void SdifSwap4Copy(const void *src, void *dest, size_t num)
{
  const unsigned char *s = (const unsigned char *)src;
  unsigned char *d = (unsigned char *)dest;
  for (size_t i = 0; i < num; i++, s += 4, d += 4) {
    uint32_t v;
    memcpy(&v, s, 4);
    v = __builtin_bswap32(v);
    memcpy(d, &v, 4);
  }
}

void SdifSwap8Copy(const void *src, void *dest, size_t num)
{
  const unsigned char *s = (const unsigned char *)src;
  unsigned char *d = (unsigned char *)dest;
  for (size_t i = 0; i < num; i++, s += 8, d += 8) {
    uint64_t v;
    memcpy(&v, s, 8);
    v = __builtin_bswap64(v);
    memcpy(d, &v, 8);
  }
}

/* ---- data types and sizes --------------------------------------------- */

uint32_t SdifBigEndianUInt32(const unsigned char *b)
{
  return ((uint32_t)b[0] << 24) | ((uint32_t)b[1] << 16) | ((uint32_t)b[2] << 8) | (uint32_t)b[3];
}

double SdifBigEndianFloat64(const unsigned char *b)
{
  uint64_t bits = ((uint64_t)SdifBigEndianUInt32(b) << 32) | SdifBigEndianUInt32(b + 4);
  double d;
  memcpy(&d, &bits, sizeof d);
  return d;
}

size_t SdifSizeofDataType(SdifDataTypeE DataType)
{
  return (size_t)((unsigned)DataType & 0xFFu);
}

int SdifDataTypeHandled(SdifDataTypeE DataType)
{
  switch (DataType) {
  case eDataFloat4:
  case eDataFloat8:
  case eDataInt1:
  case eDataInt2:
  case eDataInt4:
  case eDataUInt1:
  case eDataUInt2:
  case eDataUInt4:
  case eDataText:
    return 1;
  default:
    return 0;
  }
}

size_t SdifDataTypeTransferSize(SdifDataTypeE DataType)
{
  return SdifDataTypeHandled(DataType) ? SdifSizeofDataType(DataType) : 4;
}

int SdifDataTypeKnown(SdifDataTypeE DataType)
{
  if (SdifDataTypeHandled(DataType))
    return 1;
  if (DataType == eDataInt8 || DataType == eDataUInt8)
    fprintf(SdifStdErr ? SdifStdErr : stderr, "*Sdif* %s\n",
            "standard datatypes Int8, UInt8 not yet handled");
  return 0;
}

size_t SdifPaddingCalculate(size_t NbBytes)
{
  size_t r = NbBytes % 8;
  return r ? 8 - r : 0;
}

size_t SdifFPaddingCalculate(FILE *f, size_t NbBytes)
{
  (void)f;
  return SdifPaddingCalculate(NbBytes);
}

int SdifFloat8Equ(SdifFloat8 f1, SdifFloat8 f2)
{
  return fabs(f1 - f2) < 1.1920928955078125e-07; /* 2^-23; false for NaN */
}

/* ---- strings and memory ----------------------------------------------- */

size_t SdifStrLen(const char *s) { return strlen(s); }
int SdifStrCmp(const char *s1, const char *s2) { return strcmp(s1, s2); }
int SdifStrNCmp(const char *s1, const char *s2, size_t n) { return strncmp(s1, s2, n); }
char *SdifStrNCpy(char *s1, const char *s2, size_t n) { return strncpy(s1, s2, n); }

int SdifStrEq(const char *s1, const char *s2)
{
  return strcmp(s1, s2) == 0;
}

char *SdifCreateStrNCpy(const char *s, size_t size)
{
  /* One spare byte keeps the copy terminated even when size <= strlen(s). */
  char *dst = (size + 1 > size) ? (char *)calloc(size + 1, 1) : NULL;
  if (!dst) {
    _SdifFError(NULL, eErrAllocFail, s ? s : "");
    return NULL;
  }
  if (s && size)
    strncpy(dst, s, size);
  return dst;
}

void SdifKillStr(char *s)
{
  if (!s) {
    _SdifFError(NULL, eErrFreeNull, "String free");
    return;
  }
  free(s);
}

/* ---- raw streams ------------------------------------------------------ */

/* Binary file streams get a large buffer of their own: matrix data goes out
 * in conversion runs, and with the default stream buffer each run would
 * become one system call. The buffers are remembered here so that closing
 * the stream can free them.
 *
 * They are mapped from the system directly rather than taken from the
 * allocator: freeing a block this large from the allocator's heap makes it
 * consolidate every small block the host program has freed since (millions
 * after a large MATLAB call), so that closing a file would pay for the host's
 * heap. Unmapping costs the same whatever the heap holds. */
enum { SdifStreamBufferSize = 1 << 20 };

typedef struct SdifStreamBufferS {
  FILE *Stream;
  void *Buffer;
  struct SdifStreamBufferS *Next;
} SdifStreamBufferT;

static SdifStreamBufferT *gSdifStreamBuffers = NULL;
static pthread_mutex_t gSdifStreamBuffersLock = PTHREAD_MUTEX_INITIALIZER;

static void *SdifMapStreamBuffer(void)
{
  void *p = mmap(NULL, SdifStreamBufferSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS,
                 -1, 0);
  return p == MAP_FAILED ? NULL : p;
}

static void SdifUnmapStreamBuffer(void *p)
{
  if (p)
    munmap(p, SdifStreamBufferSize);
}

static FILE *SdifOpenBuffered(const char *Name, const char *mode)
{
  FILE *f = Name ? fopen(Name, mode) : NULL;
  if (!f)
    return NULL;
  SdifStreamBufferT *rec = (SdifStreamBufferT *)malloc(sizeof *rec);
  void *buf = rec ? SdifMapStreamBuffer() : NULL;
  if (!buf || setvbuf(f, (char *)buf, _IOFBF, SdifStreamBufferSize) != 0) {
    /* Keep the stream's own buffer: slower, but correct. */
    SdifUnmapStreamBuffer(buf);
    free(rec);
    return f;
  }
  rec->Stream = f;
  rec->Buffer = buf;
  pthread_mutex_lock(&gSdifStreamBuffersLock);
  rec->Next = gSdifStreamBuffers;
  gSdifStreamBuffers = rec;
  pthread_mutex_unlock(&gSdifStreamBuffersLock);
  return f;
}

/* Closes a stream and frees the buffer SdiffBinOpen gave it, if any. */
int SdifStreamClose(FILE *f)
{
  if (!f)
    return EOF;
  int rc = fclose(f);
  pthread_mutex_lock(&gSdifStreamBuffersLock);
  SdifStreamBufferT **p = &gSdifStreamBuffers;
  while (*p && (*p)->Stream != f)
    p = &(*p)->Next;
  SdifStreamBufferT *rec = *p;
  if (rec)
    *p = rec->Next;
  pthread_mutex_unlock(&gSdifStreamBuffersLock);
  if (rec) {
    SdifUnmapStreamBuffer(rec->Buffer);
    free(rec);
  }
  return rc;
}

size_t SdifStreamBufferedInput(FILE *f)
{
  if (!f)
    return 0;
#if defined(__GLIBC__)
  /* Pending output means the stream is writing: nothing to read ahead. */
  if (f->_IO_write_ptr > f->_IO_write_base || !f->_IO_read_ptr || f->_IO_read_end < f->_IO_read_ptr)
    return 0;
  return (size_t)(f->_IO_read_end - f->_IO_read_ptr);
#elif defined(__APPLE__) && defined(__SRD)
  return (f->_flags & __SRD) && f->_r > 0 ? (size_t)f->_r : 0;
#else
  return 0;
#endif
}

FILE *SdiffBinOpen(const char *Name, SdifBinaryModeE Mode)
{
  switch (Mode) {
  case eBinaryModeWrite:
    return SdifOpenBuffered(Name, "wb");
  case eBinaryModeRead:
    return SdifOpenBuffered(Name, "rb");
  case eBinaryModeReadWrite:
    return SdifOpenBuffered(Name, "rb+");
  case eBinaryModeStdInput:
    return stdin;
  case eBinaryModeStdOutput:
    return stdout;
  case eBinaryModeStdError:
    return stderr;
  default:
    return NULL;
  }
}

int SdiffBinClose(FILE *f)
{
  return SdifStreamClose(f);
}

void SdifSetStdIOBinary(void)
{
  /* POSIX streams make no difference between text and binary. */
}

/* ---- per-thread state ------------------------------------------------- */

static void SdifMakeGlobalsKey(void)
{
  sGlobalsKeyOk = pthread_key_create(&tGlobalsKey, FreeGlobals) == 0;
}

/* The key is made once per process; start-up and the first use of the
 * per-thread record both come here. */
int SdifCreateThreadKeys(void)
{
  pthread_once(&sGlobalsKeyOnce, SdifMakeGlobalsKey);
  return sGlobalsKeyOk ? 0 : -1;
}

SdifGlobalsT *GetSdifGlobals(void)
{
  if (SdifCreateThreadKeys() != 0)
    return NULL;
  SdifGlobalsT *g = (SdifGlobalsT *)pthread_getspecific(tGlobalsKey);
  if (g)
    return g;
  g = (SdifGlobalsT *)calloc(1, sizeof(SdifGlobalsT));
  if (!g) {
    _SdifFError(NULL, eErrAllocFail, "SdifGlobals allocation");
    return NULL;
  }
  SdifInitListNStock(&g->ListNodeStock, 1024);
  if (pthread_setspecific(tGlobalsKey, g) != 0) {
    free(g);
    return NULL;
  }
  return g;
}

void FreeGlobals(void *Globals)
{
  SdifGlobalsT *g = (SdifGlobalsT *)Globals;
  if (!g)
    return;
  SdifListNStockMakeEmpty(&g->ListNodeStock);
  free(g);
}

void SdifReleaseThreadGlobals(void)
{
  if (SdifCreateThreadKeys() != 0)
    return;
  void *g = pthread_getspecific(tGlobalsKey);
  if (g) {
    pthread_setspecific(tGlobalsKey, NULL);
    FreeGlobals(g);
  }
}
