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
