/* Forward declarations of the library's records, so that module headers can
 * refer to one another's records by pointer without include cycles.
 * Each record is defined in the header of the module that owns it:
 *   struct SdifXxxS { ... };  with  typedef struct SdifXxxS SdifXxxT;
 */
#ifndef SDIF_FWD_H
#define SDIF_FWD_H

#include <stdint.h>
#include <stddef.h>
#include <stdio.h>

/* The library's public declarations sit between SDIF_BEGIN_DECLS and
 * SDIF_END_DECLS: C linkage, so that C programs and foreign-function
 * interfaces reach them by their plain names, and default visibility, so
 * that a shared build (compiled with hidden visibility) exports exactly
 * these declarations and keeps everything else inside. */
#if defined(__GNUC__)
#define SDIF_VISIBILITY_PUSH _Pragma("GCC visibility push(default)")
#define SDIF_VISIBILITY_POP _Pragma("GCC visibility pop")
#else
#define SDIF_VISIBILITY_PUSH
#define SDIF_VISIBILITY_POP
#endif
#ifdef __cplusplus
#define SDIF_BEGIN_DECLS extern "C" { SDIF_VISIBILITY_PUSH
#define SDIF_END_DECLS SDIF_VISIBILITY_POP }
#else
#define SDIF_BEGIN_DECLS SDIF_VISIBILITY_PUSH
#define SDIF_END_DECLS SDIF_VISIBILITY_POP
#endif

/* An enumeration's fixed underlying type, where the language has one (C++).
 * In C the compilers give an enumeration of small positive values the type
 * unsigned int, of the same size, which holds every 32-bit code too. */
#ifdef __cplusplus
#define SDIF_ENUM_BASE(type) : type
#else
#define SDIF_ENUM_BASE(type)
#endif

/* Four ASCII characters, first character most significant. */
typedef uint32_t SdifSignature;

typedef struct SdifGlobalsS SdifGlobalsT;            /* SdifHard_OS   */
typedef struct SdifListNodeS SdifListNodeT;          /* SdifList      */
typedef struct SdifListS SdifListT;
typedef struct SdifListNStockS SdifListNStockT;
typedef struct SdifErrorS SdifErrorT;                /* SdifErrMess   */
typedef struct SdifErrorLS SdifErrorLT;
typedef struct SdifFileS SdifFileT;                  /* SdifFile      */
typedef struct SdifHashNS SdifHashNT;                /* SdifHash      */
typedef struct SdifHashTableS SdifHashTableT;
typedef struct SdifHashTableIteratorS SdifHashTableIteratorT;
typedef struct SdifSignatureTabS SdifSignatureTabT;  /* SdifSignatureTab */
typedef struct SdifTimePositionS SdifTimePositionT;  /* SdifTimePosition */
typedef struct SdifTimePositionLS SdifTimePositionLT;
typedef struct SdifMatrixHeaderS SdifMatrixHeaderT;  /* SdifMatrix    */
typedef struct SdifOneRowS SdifOneRowT;
typedef struct SdifMatrixDataS SdifMatrixDataT;
typedef struct SdifFrameHeaderS SdifFrameHeaderT;    /* SdifFrame     */
typedef struct SdifFrameDataS SdifFrameDataT;
typedef struct SdifColumnDefS SdifColumnDefT;        /* SdifMatrixType */
typedef struct SdifMatrixTypeS SdifMatrixTypeT;
typedef struct SdifComponentS SdifComponentT;        /* SdifFrameType */
typedef struct SdifFrameTypeS SdifFrameTypeT;
typedef struct SdifStringS SdifStringT;              /* SdifString    */
typedef struct SdifNameValueS SdifNameValueT;        /* SdifNameValue */
typedef struct SdifNameValueTableS SdifNameValueTableT;
typedef struct SdifNameValuesLS SdifNameValuesLT;
typedef struct SdifStreamIDS SdifStreamIDT;          /* SdifStreamID  */
typedef struct SdifStreamIDTableS SdifStreamIDTableT;
typedef struct SdifSelectValueS SdifSelectValueT;    /* SdifSelect    */
typedef struct SdifSelectElementS SdifSelectElementT;
typedef struct SdifSelectIntMaskS SdifSelectIntMaskT;
typedef struct SdifSelectionS SdifSelectionT;

#endif
