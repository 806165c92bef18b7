/* Checks applied by the readers of frame and matrix headers, of type
 * definitions and of ASCII chunk tokens. Each reports its failure on the
 * given file's error list.  Internal to the library's readers: not part of
 * the installed interface. */
#ifndef SDIF_TEST_H
#define SDIF_TEST_H

#include "SdifFwd.h"

/* The file-level type of that signature, taken from the predefined types
 * into the file on first use; NULL (reported) when unknown. */
SdifMatrixTypeT *SdifTestMatrixType(SdifFileT *SdifF, SdifSignature Signature);
SdifFrameTypeT *SdifTestFrameType(SdifFileT *SdifF, SdifSignature Signature);

/* The column or component of that name; NULL (reported) when absent. */
SdifColumnDefT *SdifTestColumnDef(SdifFileT *SdifF, SdifMatrixTypeT *MtrxT, const char *NameCD);
SdifComponentT *SdifTestComponent(SdifFileT *SdifF, SdifFrameTypeT *FramT, const char *NameCD);

/* 1 when the type is still open, else 0 (reported). */
int SdifTestMatrixTypeModifMode(SdifFileT *SdifF, SdifMatrixTypeT *MatrixType);
int SdifTestFrameTypeModifMode(SdifFileT *SdifF, SdifFrameTypeT *FrameType);

/* Checks of the file's current matrix header against its types and the
 * current frame; 1 when the matrix may be read. Sets CurrMtrxT. */
int SdifFTestMatrixHeader(SdifFileT *SdifF);
int SdifFTestMatrixWithFrameHeader(SdifFileT *SdifF);
/* 1 for a known data type; otherwise reported and the header switched to
 * 32-bit float, 0. */
int SdifFTestDataType(SdifFileT *SdifF);
int SdifFTestNbColumns(SdifFileT *SdifF);
int SdifFTestNotEmptyMatrix(SdifFileT *SdifF);

/* 1 when a signature token has four characters, none reserved or blank. */
int SdifTestSignature(SdifFileT *SdifF, int CharEnd, SdifSignature Signature, const char *Mess);
/* 1 when CharEnd is MustBe and ErrCondition is 0; otherwise a syntax report. */
int SdifTestCharEnd(SdifFileT *SdifF, int CharEnd, char MustBe, const char *StringRead,
                    int ErrCondition, const char *Mess);

#endif
