/*
 * Builds matrix types, finds their columns by name or number through the chain of predefined
 * parts, and keeps types in hash tables keyed by signature. A type owns its own column list but
 * only borrows the type in Pre, which must therefore outlive it. Lookups go down to the deepest
 * predefined part first and test own columns on the way back, so an inherited column wins over an
 * own one. Own column numbers continue from the inherited count, which is copied once at creation:
 * columns added to the predefined type later are not counted.
 */
#include "SdifMatrixType.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "SdifErrMess.h"
#include "SdifHard_OS.h"
#include "SdifHash.h"
#include "SdifList.h"

/* Predefined parts are chained through Pre; a chain longer than this is
 * taken as damaged and not followed further. */
#define SDIF_MAX_PRE_DEPTH 64

/* Copy of a text, "" for none; NULL when memory ran out. */
static char *SdifTypeDupName(const char *Name)
{
  if (!Name)
    Name = "";
  size_t n = strlen(Name) + 1;
  char *Copy = (char *)malloc(n);
  if (Copy)
    memcpy(Copy, Name, n);
  return Copy;
}

SdifColumnDefT *SdifCreateColumnDef(const char *Name, int32_t Num)
{
  // Copy ends up NULL when either allocation fails, so one test covers both; free then gets the
  // record or NULL, and both are valid for it.
  SdifColumnDefT *ColumnDef = (SdifColumnDefT *)malloc(sizeof(SdifColumnDefT));
  char *Copy = ColumnDef ? SdifTypeDupName(Name) : NULL;
  if (!Copy)
  {
    free(ColumnDef);
    _SdifFError(NULL, eErrAllocFail, "ColumnDef allocation");
    return NULL;
  }
  ColumnDef->Name = Copy;
  ColumnDef->Num = Num;
  return ColumnDef;
}

void SdifKillColumnDef(void *ColumnDef)
{
  if (!ColumnDef)
  {
    _SdifFError(NULL, eErrFreeNull, "ColumnDef free");
    return;
  }
  free(((SdifColumnDefT *)ColumnDef)->Name);
  free(ColumnDef);
}

SdifMatrixTypeT *SdifCreateMatrixType(SdifSignature Signature, SdifMatrixTypeT *PredefinedMatrixType)
{
  SdifMatrixTypeT *MatrixType = (SdifMatrixTypeT *)malloc(sizeof(SdifMatrixTypeT));
  if (!MatrixType)
  {
    _SdifFError(NULL, eErrAllocFail, "MatrixType allocation");
    return NULL;
  }
  // The killer passed here makes the list the owner of its column definitions: SdifKillList in
  // SdifKillMatrixType is what releases them.
  MatrixType->UserColumnDefs = SdifCreateList(SdifKillColumnDef);
  if (!MatrixType->UserColumnDefs)
  {
    free(MatrixType);
    return NULL;
  }
  MatrixType->Signature = Signature;
  MatrixType->Pre = NULL;
  MatrixType->NbColumnDef = 0;
  MatrixType->ModifMode = eCanModif;

  if (PredefinedMatrixType)
  {
    // Only a type of the same signature can be extended. With 3 predefined columns NbColumnDef
    // starts at 3, so the first own column gets number 4. On a mismatch the new type is still
    // returned, with no predefined part and numbering from 1.
    if (PredefinedMatrixType->Signature == Signature)
    {
      MatrixType->Pre = PredefinedMatrixType;
      /* every column of the predefined part, its own predefined part included */
      MatrixType->NbColumnDef = PredefinedMatrixType->NbColumnDef;
    }
    else
    {
      char ErrorMess[64];
      const char *PreSig = SdifSignatureToString(PredefinedMatrixType->Signature);
      snprintf(ErrorMess, sizeof ErrorMess, "'%s'(Pre) != '%s'", PreSig,
               SdifSignatureToString(Signature));
      _SdifFError(NULL, eErrInvalidPredefinedType, ErrorMess);
    }
  }
  return MatrixType;
}

void SdifKillMatrixType(void *MatrixType)
{
  if (!MatrixType)
  {
    _SdifFError(NULL, eErrFreeNull, "MatrixType free");
    return;
  }
  SdifMatrixTypeT *MT = (SdifMatrixTypeT *)MatrixType;
  if (MT->UserColumnDefs)
    SdifKillList(MT->UserColumnDefs);
  free(MT);
}

/* Own column by name (list order), walking the nodes so that the list's
 * cursor is left alone. */
static SdifColumnDefT *SdifOwnColumnByName(SdifMatrixTypeT *MatrixType, const char *NameCD)
{
  if (!MatrixType->UserColumnDefs)
    return NULL;
  for (SdifListNodeT *Node = MatrixType->UserColumnDefs->Head; Node; Node = Node->Next)
  {
    SdifColumnDefT *ColumnDef = (SdifColumnDefT *)Node->Data;
    if (ColumnDef && ColumnDef->Name && strcmp(ColumnDef->Name, NameCD) == 0)
      return ColumnDef;
  }
  return NULL;
}

static SdifColumnDefT *SdifOwnColumnByNum(SdifMatrixTypeT *MatrixType, int32_t NumCD)
{
  if (!MatrixType->UserColumnDefs)
    return NULL;
  for (SdifListNodeT *Node = MatrixType->UserColumnDefs->Head; Node; Node = Node->Next)
  {
    SdifColumnDefT *ColumnDef = (SdifColumnDefT *)Node->Data;
    if (ColumnDef && ColumnDef->Num == NumCD)
      return ColumnDef;
  }
  return NULL;
}

static SdifColumnDefT *SdifColumnByName(SdifMatrixTypeT *MatrixType, const char *NameCD, int Depth)
{
  // Depth is 0 for the type asked about, so at most 65 types are searched. The limit also ends the
  // recursion when Pre links form a ring.
  if (!MatrixType || Depth > SDIF_MAX_PRE_DEPTH)
    return NULL;
  SdifColumnDefT *ColumnDef = SdifColumnByName(MatrixType->Pre, NameCD, Depth + 1);
  return ColumnDef ? ColumnDef : SdifOwnColumnByName(MatrixType, NameCD);
}

static SdifColumnDefT *SdifColumnByNum(SdifMatrixTypeT *MatrixType, int32_t NumCD, int Depth)
{
  if (!MatrixType || Depth > SDIF_MAX_PRE_DEPTH)
    return NULL;
  SdifColumnDefT *ColumnDef = SdifColumnByNum(MatrixType->Pre, NumCD, Depth + 1);
  return ColumnDef ? ColumnDef : SdifOwnColumnByNum(MatrixType, NumCD);
}

SdifMatrixTypeT *SdifMatrixTypeInsertTailColumnDef(SdifMatrixTypeT *MatrixType, const char *NameCD)
{
  if (!MatrixType)
    return NULL;
  if (!NameCD)
    NameCD = "";

  // The name is compared with inherited columns too, and before the mode is looked at: a duplicate
  // on a closed type is reported as existing, not as closed. A NULL name has become "", so a
  // second nameless column is refused as well.
  if (SdifColumnByName(MatrixType, NameCD, 0))
  {
    _SdifFError(NULL, eErrExistsYet, NameCD);
    return NULL;
  }
  switch (MatrixType->ModifMode)
  {
  case eNoModif:
    _SdifFError(NULL, eErrTypeDefinedYet, SdifSignatureToString(MatrixType->Signature));
    return NULL;
  case eCanModif:
  {
    // At INT32_MAX the next number would overflow a signed integer, so the type counts as full.
    if (MatrixType->NbColumnDef == INT32_MAX || !MatrixType->UserColumnDefs)
      return NULL;
    SdifColumnDefT *ColumnDef = SdifCreateColumnDef(NameCD, MatrixType->NbColumnDef + 1);
    if (!ColumnDef)
      return NULL;
    // The growth of the list's count is the evidence that the column was stored. If it did not
    // grow, the list does not own the column and it has to be freed here.
    int Before = MatrixType->UserColumnDefs->NbData;
    SdifListPutTail(MatrixType->UserColumnDefs, ColumnDef);
    if (MatrixType->UserColumnDefs->NbData != Before + 1)
    {
      SdifKillColumnDef(ColumnDef);
      return NULL;
    }
    // Raised only once the column is in the list, so a failed insertion leaves no gap in the
    // numbering.
    MatrixType->NbColumnDef++;
    return MatrixType;
  }
  default:
    return NULL;
  }
}

SdifColumnDefT *SdifMatrixTypeGetColumnDef(SdifMatrixTypeT *MatrixType, const char *NameCD)
{
  return NameCD ? SdifColumnByName(MatrixType, NameCD, 0) : NULL;
}

int32_t SdifMatrixTypeGetNumColumnDef(SdifMatrixTypeT *MatrixType, const char *NameCD)
{
  SdifColumnDefT *ColumnDef = SdifMatrixTypeGetColumnDef(MatrixType, NameCD);
  // 0 can stand for absence because column numbers start at 1.
  return ColumnDef ? ColumnDef->Num : 0;
}

SdifColumnDefT *SdifMatrixTypeGetNthColumnDef(SdifMatrixTypeT *MatrixType, int32_t NumCD)
{
  return SdifColumnByNum(MatrixType, NumCD, 0);
}

const char *SdifMatrixTypeGetColumnName(SdifMatrixTypeT *MatrixType, int32_t NumCD)
{
  SdifColumnDefT *ColumnDef = SdifMatrixTypeGetNthColumnDef(MatrixType, NumCD);
  return ColumnDef ? ColumnDef->Name : NULL;
}

int32_t SdifMatrixTypeGetNbColumns(SdifMatrixTypeT *MatrixType)
{
  return MatrixType ? MatrixType->NbColumnDef : 0;
}

SdifSignature SdifMatrixTypeGetSignature(SdifMatrixTypeT *MatrixType)
{
  return MatrixType ? MatrixType->Signature : 0;
}

// Walks the nodes directly, leaving the list's cursor alone. Next is read after Visit returns, so
// the visitor must not remove the column it is being shown.
size_t SdifMatrixTypeVisitUserColumns(SdifMatrixTypeT *MatrixType, SdifColumnVisitorFT Visit,
                                      void *User)
{
  if (!MatrixType || !MatrixType->UserColumnDefs || !Visit)
    return 0;
  size_t visited = 0;
  for (SdifListNodeT *n = MatrixType->UserColumnDefs->Head; n; n = n->Next) {
    const SdifColumnDefT *c = (const SdifColumnDefT *)n->Data;
    if (!c)
      continue;
    Visit(c->Name ? c->Name : "", c->Num, User);
    visited++;
  }
  return visited;
}

SdifMatrixTypeT *SdifGetMatrixType(SdifHashTableT *MatrixTypesTable, SdifSignature Signature)
{
  return (SdifMatrixTypeT *)SdifHashTableSearchInt4(MatrixTypesTable, Signature);
}

int SdifPutMatrixType(SdifHashTableT *MatrixTypesTable, SdifMatrixTypeT *MatrixType)
{
  // Refusing a signature already present keeps existing pointers to the stored type, such as Pre
  // links, valid.
  if (!MatrixTypesTable || !MatrixType || SdifGetMatrixType(MatrixTypesTable, MatrixType->Signature))
    return 0;
  SdifHashTablePutInt4(MatrixTypesTable, MatrixType->Signature, MatrixType);
  // Searching again confirms that the type really went in. On 0, also after a failed insertion,
  // the caller still owns the type.
  return SdifGetMatrixType(MatrixTypesTable, MatrixType->Signature) == MatrixType;
}

int SdifExistUserMatrixType(SdifHashTableT *MatrixTypesTable)
{
  if (!MatrixTypesTable)
    return 0;
  for (uint32_t i = 0; i < MatrixTypesTable->HashSize; i++)
    for (SdifHashNT *HNode = MatrixTypesTable->Table[i]; HNode; HNode = HNode->Next)
    {
      SdifMatrixTypeT *MatrixType = (SdifMatrixTypeT *)HNode->Data;
      // Looks at own columns only: a type that merely inherits columns through Pre does not count.
      if (MatrixType && MatrixType->UserColumnDefs && MatrixType->UserColumnDefs->Head)
        return 1;
    }
  return 0;
}
