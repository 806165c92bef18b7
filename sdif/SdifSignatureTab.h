/* Growable arrays of signatures with linear search. */
#ifndef SDIF_SIGNATURETAB_H
#define SDIF_SIGNATURETAB_H

#include "SdifFwd.h"

SDIF_BEGIN_DECLS

struct SdifSignatureTabS
{
  uint32_t NbSignMax;  /* capacity of Tab */
  uint32_t NbSign;     /* number of signatures stored */
  SdifSignature *Tab;  /* signatures in the order stored; unused places hold 0 */
};

/* Room reserved ahead by SdifReInitSignatureTab is capped at this many
 * entries; the table still grows on demand beyond it. */
#define SDIF_SIGNTAB_RESERVE_MAX 4096u

SdifSignatureTabT *SdifCreateSignatureTab(uint32_t NbSignMax);
void SdifKillSignatureTab(SdifSignatureTabT *SignTab);
/* Grows Tab to NewNbSignMax entries when smaller; NULL when growing fails. */
SdifSignatureTabT *SdifReAllocSignatureTab(SdifSignatureTabT *SignTab, uint32_t NewNbSignMax);
/* Empties the table, reserving room for NewNbSignMax entries. */
SdifSignatureTabT *SdifReInitSignatureTab(SdifSignatureTabT *SignTab, uint32_t NewNbSignMax);
/* Appends, growing by 16 entries when full. */
SdifSignatureTabT *SdifAddToSignatureTab(SdifSignatureTabT *SignTab, SdifSignature Sign);
/* Appends; a full table grows as with SdifAddToSignatureTab. */
SdifSignatureTabT *SdifPutInSignatureTab(SdifSignatureTabT *SignTab, SdifSignature Sign);
/* Sign when stored, else 0. */
SdifSignature SdifIsInSignatureTab(SdifSignatureTabT *SignTab, SdifSignature Sign);
/* Index of the first occurrence, or -1. */
int SdifFindInSignatureTab(SdifSignatureTabT *SignTab, SdifSignature Sign);
/* Tab[index] for 0 <= index < NbSign, else 0. */
SdifSignature SdifGetFromSignatureTab(const SdifSignatureTabT *SignTab, const int index);

SDIF_END_DECLS

#endif
