/* Matrix types: a matrix signature with an ordered list of column names,
 * optionally extending the predefined type of the same signature. */
#ifndef SDIF_MATRIXTYPE_H
#define SDIF_MATRIXTYPE_H

#include "SdifFwd.h"

SDIF_BEGIN_DECLS

/* Modification modes of matrix and frame types. */
enum SdifModifModeE
{
  eNoModif = 0,  /* closed: no more columns or components */
  eCanModif = 1  /* open: columns or components may be added */
};
typedef enum SdifModifModeE SdifModifModeET;

struct SdifColumnDefS
{
  char *Name;  /* owned copy */
  int32_t Num; /* 1-based position within the whole type */
};

struct SdifMatrixTypeS
{
  SdifSignature Signature;
  SdifMatrixTypeT *Pre;       /* predefined type extended, not owned, or NULL */
  SdifListT *UserColumnDefs;  /* own columns (SdifColumnDefT), owned */
  int32_t NbColumnDef;        /* columns of the predefined part plus own columns */
  int32_t ModifMode;          /* eCanModif while columns may be added */
};

SdifColumnDefT *SdifCreateColumnDef(const char *Name, int32_t Num);
/* Frees a column definition (usable as a list killer). */
void SdifKillColumnDef(void *ColumnDef);

/* New open type; PredefinedMatrixType may be NULL. A predefined type of
 * another signature is reported and ignored. */
SdifMatrixTypeT *SdifCreateMatrixType(SdifSignature Signature, SdifMatrixTypeT *PredefinedMatrixType);
/* Frees the own columns and the record, never the predefined part (usable as
 * a hash table killer). */
void SdifKillMatrixType(void *MatrixType);

/* Appends an own column; NULL when refused (name present, or type closed). */
SdifMatrixTypeT *SdifMatrixTypeInsertTailColumnDef(SdifMatrixTypeT *MatrixType, const char *NameCD);

/* Lookups search the predefined part first, then the own columns. */
SdifColumnDefT *SdifMatrixTypeGetColumnDef(SdifMatrixTypeT *MatrixType, const char *NameCD);
int32_t SdifMatrixTypeGetNumColumnDef(SdifMatrixTypeT *MatrixType, const char *NameCD); /* 0 when absent */
SdifColumnDefT *SdifMatrixTypeGetNthColumnDef(SdifMatrixTypeT *MatrixType, int32_t NumCD);
const char *SdifMatrixTypeGetColumnName(SdifMatrixTypeT *MatrixType, int32_t NumCD);
int32_t SdifMatrixTypeGetNbColumns(SdifMatrixTypeT *MatrixType);
SdifSignature SdifMatrixTypeGetSignature(SdifMatrixTypeT *MatrixType);
/* Function that SdifMatrixTypeVisitUserColumns calls with one column. */
typedef void (*SdifColumnVisitorFT)(const char *Name, int32_t Num, void *User);
/* Calls Visit on the type's own columns (not those of the predefined part),
 * in their order; returns the columns visited. */
size_t SdifMatrixTypeVisitUserColumns(SdifMatrixTypeT *MatrixType, SdifColumnVisitorFT Visit,
                                      void *User);

/* Matrix-type tables: hash tables with integer keys (the signature). */
SdifMatrixTypeT *SdifGetMatrixType(SdifHashTableT *MatrixTypesTable, SdifSignature Signature);
/* Puts the type under its signature. Returns 1 when it went in, 0 when a type
 * of that signature was already there (nothing changed: the caller keeps the
 * type). */
int SdifPutMatrixType(SdifHashTableT *MatrixTypesTable, SdifMatrixTypeT *MatrixType);
/* 1 when some type of the table has own columns. */
int SdifExistUserMatrixType(SdifHashTableT *MatrixTypesTable);

SDIF_END_DECLS

#endif
