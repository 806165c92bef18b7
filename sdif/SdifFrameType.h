/* Frame types: a frame signature with an ordered set of components (a matrix
 * signature and a role name each), optionally extending the predefined type
 * of the same signature. */
#ifndef SDIF_FRAMETYPE_H
#define SDIF_FRAMETYPE_H

#include "SdifFwd.h"
#include "SdifMatrixType.h" /* SdifModifModeE */

SDIF_BEGIN_DECLS

/* Buckets of a frame type's component table. */
#define SDIF_COMPONENTS_HASH_SIZE 13u

struct SdifComponentS
{
  SdifSignature MtrxS; /* matrix type of the component */
  char *Name;          /* owned copy: the matrix's role in the frame */
  int32_t Num;         /* 1-based position within the whole frame type */
};

struct SdifFrameTypeS
{
  SdifSignature Signature;
  SdifFrameTypeT *Pre;            /* predefined type extended, not owned, or NULL */
  SdifHashTableT *UserComponents; /* own components keyed by MtrxS, owned */
  uint32_t NbUserComponent;       /* own components */
  uint32_t NbComponent;           /* components of the predefined part plus own ones */
  int32_t ModifMode;              /* eCanModif while components may be added */
};

SdifComponentT *SdifCreateComponent(SdifSignature MtrxS, const char *Name, int32_t Num);
/* Frees a component (usable as a hash table killer). */
void SdifKillComponent(void *Component);

/* New open type; PredefinedFrameType may be NULL. A predefined type of
 * another signature is reported and ignored. */
SdifFrameTypeT *SdifCreateFrameType(SdifSignature Signature, SdifFrameTypeT *PredefinedFrameType);
/* Frees the own components and the record, never the predefined part (usable
 * as a hash table killer). */
void SdifKillFrameType(void *FrameType);

/* Adds an own component; NULL when refused (matrix signature or name present,
 * or type closed). */
SdifFrameTypeT *SdifFrameTypePutComponent(SdifFrameTypeT *FrameType, SdifSignature MtrxS,
                                          const char *NameC);

/* Lookups search the predefined part first, then the own components. */
SdifComponentT *SdifFrameTypeGetComponent(SdifFrameTypeT *FrameType, const char *NameC);
SdifComponentT *SdifFrameTypeGetComponent_MtrxS(SdifFrameTypeT *FrameType, SdifSignature MtrxS);
SdifComponentT *SdifFrameTypeGetNthComponent(SdifFrameTypeT *FrameType, uint32_t NumC);

SdifSignature SdifFrameTypeGetComponentSignature(SdifComponentT *Component);
const char *SdifFrameTypeGetComponentName(SdifComponentT *Component);
uint32_t SdifFrameTypeGetNbComponents(SdifFrameTypeT *FrameType);
SdifSignature SdifFrameTypeGetSignature(SdifFrameTypeT *FrameType);
/* Function that SdifFrameTypeVisitUserComponents calls with one component. */
typedef void (*SdifComponentVisitorFT)(SdifSignature MtrxS, const char *Name, int32_t Num,
                                       void *User);
/* Calls Visit on the type's own components (not those of the predefined
 * part), in the hash order of their matrix signatures (see SdifHash.h);
 * returns the components visited. */
size_t SdifFrameTypeVisitUserComponents(SdifFrameTypeT *FrameType, SdifComponentVisitorFT Visit,
                                        void *User);

/* Frame-type tables: hash tables with integer keys (the signature). */
SdifFrameTypeT *SdifGetFrameType(SdifHashTableT *FrameTypesTable, SdifSignature Signature);
/* Puts the type under its signature. Returns 1 when it went in, 0 when a type
 * of that signature was already there (nothing changed: the caller keeps the
 * type). */
int SdifPutFrameType(SdifHashTableT *FrameTypesTable, SdifFrameTypeT *FrameType);
/* 1 when some type of the table has own components. */
int SdifExistUserFrameType(SdifHashTableT *FrameTypesTable);

SDIF_END_DECLS

#endif
