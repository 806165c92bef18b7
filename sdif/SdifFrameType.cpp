/*
 * Builds and searches frame types, each a numbered set of components that pair a matrix signature
 * with a name. A type keeps its own components in a hash table keyed by matrix signature, and can
 * extend a predefined type of the same frame signature through Pre. Lookups go down the Pre chain
 * first, so a predefined component is found before an own one, and own numbers continue after the
 * predefined ones. Pre is only borrowed: it is not released with the type that refers to it and
 * must outlive it. Finished types are stored in a second kind of table, keyed by frame signature.
 */
#include "SdifFrameType.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "SdifErrMess.h"
#include "SdifHard_OS.h"
#include "SdifHash.h"

/* Predefined parts are chained through Pre; a chain longer than this is
 * taken as damaged and not followed further. */
#define SDIF_MAX_PRE_DEPTH 64

// The name is copied, so the caller's string may go away afterwards; a null name is stored as an
// empty one.
SdifComponentT *SdifCreateComponent(SdifSignature MtrxS, const char *Name, int32_t Num)
{
  if (!Name)
    Name = "";
  size_t n = strlen(Name) + 1;
  SdifComponentT *Component = (SdifComponentT *)malloc(sizeof(SdifComponentT));
  char *Copy = Component ? (char *)malloc(n) : NULL;
  // One test covers both allocations: Copy is also NULL when the component itself could not be
  // allocated, and free accepts NULL.
  if (!Copy)
  {
    free(Component);
    _SdifFError(NULL, eErrAllocFail, "Component allocation");
    return NULL;
  }
  memcpy(Copy, Name, n);
  Component->MtrxS = MtrxS;
  Component->Name = Copy;
  Component->Num = Num;
  return Component;
}

// Takes a void pointer so that it can be handed to SdifCreateHashTable as the function that
// releases entries.
void SdifKillComponent(void *Component)
{
  if (!Component)
  {
    _SdifFError(NULL, eErrFreeNull, "Component free");
    return;
  }
  free(((SdifComponentT *)Component)->Name);
  free(Component);
}

// A predefined type with another signature is reported but is not fatal: the new type is still
// returned, simply without a predefined part.
SdifFrameTypeT *SdifCreateFrameType(SdifSignature Signature, SdifFrameTypeT *PredefinedFrameType)
{
  SdifFrameTypeT *FrameType = (SdifFrameTypeT *)malloc(sizeof(SdifFrameTypeT));
  if (!FrameType)
  {
    _SdifFError(NULL, eErrAllocFail, "FrameType allocation");
    return NULL;
  }
  FrameType->UserComponents = SdifCreateHashTable(SDIF_COMPONENTS_HASH_SIZE, eHashInt4, SdifKillComponent);
  if (!FrameType->UserComponents)
  {
    free(FrameType);
    return NULL;
  }
  FrameType->Signature = Signature;
  FrameType->Pre = NULL;
  FrameType->NbUserComponent = 0;
  FrameType->NbComponent = 0;
  FrameType->ModifMode = eCanModif;

  if (PredefinedFrameType)
  {
    if (PredefinedFrameType->Signature == Signature)
    {
      FrameType->Pre = PredefinedFrameType;
      // The count is copied once. With 3 predefined components the first own one becomes number 4;
      // components added to the predefined type later are not counted here, so their numbers could
      // coincide with own ones. The predefined type should therefore be complete before it is
      // extended.
      FrameType->NbComponent = PredefinedFrameType->NbComponent;
    }
    else
    {
      char ErrorMess[64];
      const char *PreSig = SdifSignatureToString(PredefinedFrameType->Signature);
      snprintf(ErrorMess, sizeof ErrorMess, "'%s'(Pre) != '%s'", PreSig,
               SdifSignatureToString(Signature));
      _SdifFError(NULL, eErrInvalidPredefinedType, ErrorMess);
    }
  }
  return FrameType;
}

// Releases the type and its own components but leaves Pre alone, since other types may refer to
// it.
void SdifKillFrameType(void *FrameType)
{
  if (!FrameType)
  {
    _SdifFError(NULL, eErrFreeNull, "FrameType free");
    return;
  }
  SdifFrameTypeT *FT = (SdifFrameTypeT *)FrameType;
  if (FT->UserComponents)
    SdifKillHashTable(FT->UserComponents);
  free(FT);
}

/* Own components are visited in bucket order, each bucket in ascending key
 * order; the first for which Match holds wins. */
template <typename MatchF>
static SdifComponentT *SdifOwnComponentWhere(SdifFrameTypeT *FrameType, MatchF Match)
{
  SdifHashTableT *HTable = FrameType->UserComponents;
  if (!HTable)
    return NULL;
  for (uint32_t i = 0; i < HTable->HashSize; i++)
    for (SdifHashNT *HNode = HTable->Table[i]; HNode; HNode = HNode->Next)
    {
      SdifComponentT *Component = (SdifComponentT *)HNode->Data;
      if (Component && Match(Component))
        return Component;
    }
  return NULL;
}

static SdifComponentT *SdifOwnComponentByName(SdifFrameTypeT *FrameType, const char *NameC)
{
  return SdifOwnComponentWhere(FrameType, [NameC](const SdifComponentT *Component) {
    return Component->Name && strcmp(Component->Name, NameC) == 0;
  });
}

static SdifComponentT *SdifOwnComponentByNum(SdifFrameTypeT *FrameType, uint32_t NumC)
{
  return SdifOwnComponentWhere(FrameType, [NumC](const SdifComponentT *Component) {
    // The sign is tested before the cast, as a Num of -1 would otherwise equal 4294967295.
    return Component->Num >= 0 && (uint32_t)Component->Num == NumC;
  });
}

static SdifComponentT *SdifComponentByName(SdifFrameTypeT *FrameType, const char *NameC, int Depth)
{
  if (!FrameType || Depth > SDIF_MAX_PRE_DEPTH)
    return NULL;
  // The recursion comes before the own search, so the deepest predefined type is looked at first
  // and this type last.
  SdifComponentT *Component = SdifComponentByName(FrameType->Pre, NameC, Depth + 1);
  return Component ? Component : SdifOwnComponentByName(FrameType, NameC);
}

static SdifComponentT *SdifComponentByMtrxS(SdifFrameTypeT *FrameType, SdifSignature MtrxS, int Depth)
{
  if (!FrameType || Depth > SDIF_MAX_PRE_DEPTH)
    return NULL;
  SdifComponentT *Component = SdifComponentByMtrxS(FrameType->Pre, MtrxS, Depth + 1);
  // The signature is the key of the table, so this is a direct lookup; names and numbers need a
  // walk over all entries.
  return Component ? Component
                   : (SdifComponentT *)SdifHashTableSearchInt4(FrameType->UserComponents, MtrxS);
}

static SdifComponentT *SdifComponentByNum(SdifFrameTypeT *FrameType, uint32_t NumC, int Depth)
{
  if (!FrameType || Depth > SDIF_MAX_PRE_DEPTH)
    return NULL;
  SdifComponentT *Component = SdifComponentByNum(FrameType->Pre, NumC, Depth + 1);
  return Component ? Component : SdifOwnComponentByNum(FrameType, NumC);
}

// Adds one component and returns the type, or NULL when nothing was added. Signature and name must
// both be new in the whole Pre chain, not just among the own components. That is tested before
// ModifMode, so a duplicate is reported as such even for a type that may not be modified.
SdifFrameTypeT *SdifFrameTypePutComponent(SdifFrameTypeT *FrameType, SdifSignature MtrxS,
                                          const char *NameC)
{
  if (!FrameType)
    return NULL;
  if (!NameC)
    NameC = "";

  if (SdifComponentByMtrxS(FrameType, MtrxS, 0))
  {
    _SdifFError(NULL, eErrExistsYet, SdifSignatureToString(MtrxS));
    return NULL;
  }
  if (SdifComponentByName(FrameType, NameC, 0))
  {
    _SdifFError(NULL, eErrExistsYet, NameC);
    return NULL;
  }
  switch (FrameType->ModifMode)
  {
  case eNoModif:
    _SdifFError(NULL, eErrTypeDefinedYet, SdifSignatureToString(FrameType->Signature));
    return NULL;
  case eCanModif:
  {
    // Num is a signed 32-bit number, so the count must stay below INT32_MAX for the next number to
    // fit.
    if (FrameType->NbComponent >= (uint32_t)INT32_MAX || !FrameType->UserComponents)
      return NULL;
    SdifComponentT *Component =
        SdifCreateComponent(MtrxS, NameC, (int32_t)FrameType->NbComponent + 1);
    if (!Component)
      return NULL;
    SdifHashTablePutInt4(FrameType->UserComponents, MtrxS, Component);
    // The entry is looked up again to find out whether it was stored; if not, the component still
    // belongs to this function and is released here.
    if (SdifHashTableSearchInt4(FrameType->UserComponents, MtrxS) != Component)
    {
      /* the table could not take the entry */
      SdifKillComponent(Component);
      _SdifFError(NULL, eErrAllocFail, "Component allocation");
      return NULL;
    }
    // Counted only once the entry is known to be stored, so that a failed attempt does not use up
    // a number.
    FrameType->NbUserComponent++;
    FrameType->NbComponent++;
    return FrameType;
  }
  default:
    return NULL;
  }
}

SdifComponentT *SdifFrameTypeGetComponent(SdifFrameTypeT *FrameType, const char *NameC)
{
  return NameC ? SdifComponentByName(FrameType, NameC, 0) : NULL;
}

SdifComponentT *SdifFrameTypeGetComponent_MtrxS(SdifFrameTypeT *FrameType, SdifSignature MtrxS)
{
  return SdifComponentByMtrxS(FrameType, MtrxS, 0);
}

// Numbers given by SdifFrameTypePutComponent start at 1 and include the predefined part: with 3
// predefined components, 4 is the first own one.
SdifComponentT *SdifFrameTypeGetNthComponent(SdifFrameTypeT *FrameType, uint32_t NumC)
{
  return SdifComponentByNum(FrameType, NumC, 0);
}

SdifSignature SdifFrameTypeGetComponentSignature(SdifComponentT *Component)
{
  return Component ? Component->MtrxS : 0;
}

const char *SdifFrameTypeGetComponentName(SdifComponentT *Component)
{
  return Component ? Component->Name : NULL;
}

// Counts predefined and own components together; SdifCreateFrameData sizes a record's places from
// it.
uint32_t SdifFrameTypeGetNbComponents(SdifFrameTypeT *FrameType)
{
  return FrameType ? FrameType->NbComponent : 0;
}

SdifSignature SdifFrameTypeGetSignature(SdifFrameTypeT *FrameType)
{
  return FrameType ? FrameType->Signature : 0;
}

// Visits only the type's own components, not those reached through Pre, and returns how many were
// visited. They come in the table's order, so a visitor that needs declaration order must sort by
// the number it receives.
size_t SdifFrameTypeVisitUserComponents(SdifFrameTypeT *FrameType, SdifComponentVisitorFT Visit,
                                        void *User)
{
  SdifHashTableT *h = FrameType ? FrameType->UserComponents : NULL;
  if (!h || !h->Table || !Visit)
    return 0;
  size_t visited = 0;
  SdifHashTableIteratorT it;
  for (SdifHashTableIteratorInitLoop(&it, h); SdifHashTableIteratorIsNext(&it);) {
    const SdifComponentT *c = (const SdifComponentT *)SdifHashTableIteratorGetNext(&it);
    if (!c)
      continue;
    Visit(c->MtrxS, c->Name ? c->Name : "", c->Num, User);
    visited++;
  }
  return visited;
}

SdifFrameTypeT *SdifGetFrameType(SdifHashTableT *FrameTypesTable, SdifSignature Signature)
{
  return (SdifFrameTypeT *)SdifHashTableSearchInt4(FrameTypesTable, Signature);
}

// Returns 1 when the type was stored. It returns 0 for a missing argument, for a signature already
// in the table (even if it is this very type), or when the table did not take the entry; the type
// is then still the caller's to release.
int SdifPutFrameType(SdifHashTableT *FrameTypesTable, SdifFrameTypeT *FrameType)
{
  if (!FrameTypesTable || !FrameType || SdifGetFrameType(FrameTypesTable, FrameType->Signature))
    return 0;
  SdifHashTablePutInt4(FrameTypesTable, FrameType->Signature, FrameType);
  return SdifGetFrameType(FrameTypesTable, FrameType->Signature) == FrameType;
}

// Tells whether some type in the table has components of its own. Types that merely repeat a
// predefined one have none and do not count.
int SdifExistUserFrameType(SdifHashTableT *FrameTypesTable)
{
  if (!FrameTypesTable)
    return 0;
  for (uint32_t i = 0; i < FrameTypesTable->HashSize; i++)
    for (SdifHashNT *HNode = FrameTypesTable->Table[i]; HNode; HNode = HNode->Next)
    {
      SdifFrameTypeT *FrameType = (SdifFrameTypeT *)HNode->Data;
      if (FrameType && FrameType->NbUserComponent != 0)
        return 1;
    }
  return 0;
}
