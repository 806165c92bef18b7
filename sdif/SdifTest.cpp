/*
 * Checks what is read for an SDIF file, such as types, names, headers and delimiters, and reports
 * rejected values through _SdifFError. SdifFTestMatrixHeader drives the checks of the current
 * matrix: it resolves the type into CurrMtrxT, compares the matrix with the current frame if there
 * is one, then checks the data type. Type lookups try the file's own table first and then the
 * predefined types, adding a predefined match to the file. The checks share the file's current
 * headers and its MtrxUsed table, which must describe the frame being read.
 */
#include "SdifTest.h"

#include <ctype.h>
#include <stdio.h>
#include <string.h>

#include "SdifErrMess.h"
#include "SdifFile.h"
#include "SdifFrameType.h"
#include "SdifHard_OS.h"
#include "SdifMatrix.h"
#include "SdifMatrixType.h"
#include "SdifSignatureTab.h"

/* Room for any report text built here; SdifFError cuts the message part of
 * the composed report to its own limit. */
#define SDIF_TEST_MESS_SIZE 2048

SdifMatrixTypeT *SdifTestMatrixType(SdifFileT *SdifF, SdifSignature Signature)
{
  char ErrorMess[SDIF_TEST_MESS_SIZE];

  // Signature 0 means that no characters were read, so it gets its own message instead of a
  // lookup.
  if (Signature == 0)
  {
    _SdifFError(SdifF, eErrUnDefined, "Empty Signature for Matrix Type");
    return NULL;
  }
  SdifHashTableT *FileTable = SdifF ? SdifF->MatrixTypesTable : NULL;
  SdifMatrixTypeT *MatrixType = SdifGetMatrixType(FileTable, Signature);
  if (MatrixType)
    return MatrixType;

  SdifMatrixTypeT *PreType =
      gSdifPredefinedTypes ? SdifGetMatrixType(gSdifPredefinedTypes->MatrixTypesTable, Signature)
                           : NULL;
  // Both are needed: the new type must have a file table to own it. Without one, even a predefined
  // signature ends in the undefined report below.
  if (PreType && FileTable)
  {
    /* A predefined type enters the file, open, with no own columns. */
    MatrixType = SdifCreateMatrixType(Signature, PreType);
    if (!MatrixType)
      return NULL;
    // The file table owns the type only once the put succeeds; until then it has to be killed
    // here.
    if (!SdifPutMatrixType(FileTable, MatrixType))
    {
      SdifKillMatrixType(MatrixType);
      return NULL;
    }
    return MatrixType;
  }

  snprintf(ErrorMess, sizeof ErrorMess, "Matrix Type : '%s' (0x%08x)",
           SdifSignatureToString(Signature), (unsigned int)Signature);
  _SdifFError(SdifF, eErrUnDefined, ErrorMess);
  return NULL;
}

// Follows the same path as SdifTestMatrixType: the file's table, then the predefined types, then a
// report. Signature 0 has no message of its own here.
SdifFrameTypeT *SdifTestFrameType(SdifFileT *SdifF, SdifSignature Signature)
{
  char ErrorMess[SDIF_TEST_MESS_SIZE];

  SdifHashTableT *FileTable = SdifF ? SdifF->FrameTypesTable : NULL;
  SdifFrameTypeT *FrameType = SdifGetFrameType(FileTable, Signature);
  if (FrameType)
    return FrameType;

  SdifFrameTypeT *PreType =
      gSdifPredefinedTypes ? SdifGetFrameType(gSdifPredefinedTypes->FrameTypesTable, Signature)
                           : NULL;
  if (PreType && FileTable)
  {
    // The file gets its own type built on the predefined one, so definitions added for this file
    // go into the file's type.
    FrameType = SdifCreateFrameType(Signature, PreType);
    if (!FrameType)
      return NULL;
    // As for matrix types, a refused put leaves the new type with this function, which frees it.
    if (!SdifPutFrameType(FileTable, FrameType))
    {
      SdifKillFrameType(FrameType);
      return NULL;
    }
    return FrameType;
  }

  snprintf(ErrorMess, sizeof ErrorMess, "Frame Type '%s' (0x%08x)",
           SdifSignatureToString(Signature), (unsigned int)Signature);
  _SdifFError(SdifF, eErrUnDefined, ErrorMess);
  return NULL;
}

SdifColumnDefT *SdifTestColumnDef(SdifFileT *SdifF, SdifMatrixTypeT *MtrxT, const char *NameCD)
{
  SdifColumnDefT *ColumnDef = SdifMatrixTypeGetColumnDef(MtrxT, NameCD);
  if (!ColumnDef)
  {
    char ErrorMess[SDIF_TEST_MESS_SIZE];
    // Both the type and the name may be null here, and %s needs a real string, so the message
    // falls back to signature 0 and an empty name.
    snprintf(ErrorMess, sizeof ErrorMess, "In Matrix Type '%s', Column : %s",
             SdifSignatureToString(MtrxT ? MtrxT->Signature : 0), NameCD ? NameCD : "");
    _SdifFError(SdifF, eErrUnDefined, ErrorMess);
  }
  return ColumnDef;
}

SdifComponentT *SdifTestComponent(SdifFileT *SdifF, SdifFrameTypeT *FramT, const char *NameCD)
{
  SdifComponentT *Component = SdifFrameTypeGetComponent(FramT, NameCD);
  // The report does not change the result: the caller still receives null and has to test it.
  if (!Component)
  {
    char ErrorMess[SDIF_TEST_MESS_SIZE];
    snprintf(ErrorMess, sizeof ErrorMess, "In Frame Type '%s', Component : %s",
             SdifSignatureToString(FramT ? FramT->Signature : 0), NameCD ? NameCD : "");
    _SdifFError(SdifF, eErrUnDefined, ErrorMess);
  }
  return Component;
}

/* 1 when a type of the kind named ("Matrix" or "Frame") may still take
 * definitions; reported otherwise. */
static int SdifTestModifMode(SdifFileT *SdifF, int32_t ModifMode, const char *Kind,
                             SdifSignature Signature)
{
  // Anything other than eCanModif counts as closed and is reported as eErrCompletedYet.
  if (ModifMode == eCanModif)
    return 1;
  char ErrorMess[64];
  snprintf(ErrorMess, sizeof ErrorMess, "%s Type '%s' ", Kind, SdifSignatureToString(Signature));
  _SdifFError(SdifF, eErrCompletedYet, ErrorMess);
  return 0;
}

int SdifTestMatrixTypeModifMode(SdifFileT *SdifF, SdifMatrixTypeT *MatrixType)
{
  // A null type gives 0 without a report, unlike a type that is closed.
  if (!MatrixType)
    return 0;
  return SdifTestModifMode(SdifF, MatrixType->ModifMode, "Matrix", MatrixType->Signature);
}

int SdifTestFrameTypeModifMode(SdifFileT *SdifF, SdifFrameTypeT *FrameType)
{
  // A null frame type is likewise refused silently.
  if (!FrameType)
    return 0;
  return SdifTestModifMode(SdifF, FrameType->ModifMode, "Frame", FrameType->Signature);
}

int SdifFTestDataType(SdifFileT *SdifF)
{
  if (!SdifF || !SdifF->CurrMtrxH)
    return 0;
  if (SdifDataTypeKnown(SdifF->CurrMtrxH->DataType))
    return 1;
  char ErrorMess[64];
  snprintf(ErrorMess, sizeof ErrorMess, " 0x%04x, then Float4 used",
           (unsigned int)SdifF->CurrMtrxH->DataType);
  // The message was built before DataType is overwritten below, so it shows the value that was
  // read.
  _SdifFError(SdifF, eErrTypeDataNotSupported, ErrorMess);
  // The header is changed in place, so later code sees eDataFloat4. The result is still 0, to tell
  // the caller that the type read was not supported.
  SdifF->CurrMtrxH->DataType = eDataFloat4;
  return 0;
}

int SdifFTestMatrixWithFrameHeader(SdifFileT *SdifF)
{
  if (!SdifF || !SdifF->CurrMtrxH)
    return 0;
  SdifSignature MtrxS = SdifF->CurrMtrxH->Signature;

  /* Every matrix taken is remembered for the frame, so that a second matrix
   * of the same signature is refused, component or not. */
  if (SdifIsInSignatureTab(SdifF->MtrxUsed, MtrxS))
  {
    _SdifFError(SdifF, eErrMatrixUsedYet, SdifSignatureToString(MtrxS));
    return 0;
  }
  if (!SdifFrameTypeGetComponent_MtrxS(SdifF->CurrFramT, MtrxS))
    /* not a component: a warning, the matrix is still taken */
    _SdifFError(SdifF, eErrMatrixNotInFrame, SdifSignatureToString(MtrxS));

  // The signature is stored after the search above; stored earlier, the matrix would find itself
  // and be refused as a repeat.
  SdifAddToSignatureTab(SdifF->MtrxUsed, MtrxS);
  return 1;
}

int SdifFTestMatrixHeader(SdifFileT *SdifF)
{
  if (!SdifF || !SdifF->CurrMtrxH)
    return 0;
  // CurrMtrxT is replaced even when the lookup fails, so it becomes null and no longer points to
  // the previous matrix's type.
  SdifF->CurrMtrxT = SdifTestMatrixType(SdifF, SdifF->CurrMtrxH->Signature);
  if (!SdifF->CurrMtrxT)
    return 0;
  // Without a current frame type there is nothing to compare with. This step comes before the data
  // type check, so the signature is already in MtrxUsed when that check fails.
  if (SdifF->CurrFramT && !SdifFTestMatrixWithFrameHeader(SdifF))
    return 0;
  return SdifFTestDataType(SdifF);
}

int SdifFTestNbColumns(SdifFileT *SdifF)
{
  (void)SdifF;
  return 1;
}

int SdifFTestNotEmptyMatrix(SdifFileT *SdifF)
{
  if (!SdifF || !SdifF->CurrMtrxH)
    return 0;
  return SdifF->CurrMtrxH->NbRow != 0 || SdifF->CurrMtrxH->NbCol != 0;
}

/* Reserved characters and blanks end a signature token early. */
static int SdifTestIsSignatureStop(int c)
{
  // The lower bound keeps out 0, which strchr would match as the terminator of the set.
  if (c > 0 && c < 256 && strchr(",;{}:", c))
    return 1;
  // Characters may arrive as negative values from a signed char, hence the range from -128.
  // isspace is defined only for unsigned char values and EOF, so the cast is needed, and EOF
  // itself is no stop.
  return c >= -128 && c < 256 && c != EOF && isspace((unsigned char)c);
}

int SdifTestSignature(SdifFileT *SdifF, int CharEnd, SdifSignature Signature, const char *Mess)
{
  if (Signature == 0)
  {
    _SdifFError(SdifF, eErrBadlyFormattedString,
                "Empty Signature (probably there are two consecutive reserved characters ,;{}: )");
    return 0;
  }
  // CharEnd is the last character read; a delimiter or blank there means that the signature was
  // cut short. In that case even a non-zero signature such as 'AB' is refused.
  if (SdifTestIsSignatureStop(CharEnd))
  {
    char ErrorMess[SDIF_TEST_MESS_SIZE];
    snprintf(ErrorMess, sizeof ErrorMess,
             "%s Invalid character in signature : '%s'. Last char read : '%c' (hex: %x)",
             Mess ? Mess : "", SdifSignatureToString(Signature), CharEnd, (unsigned int)CharEnd);
    _SdifFError(SdifF, eErrBadlyFormattedString, ErrorMess);
    return 0;
  }
  return 1;
}

int SdifTestCharEnd(SdifFileT *SdifF, int CharEnd, char MustBe, const char *StringRead,
                    int ErrCondition, const char *Mess)
{
  // ErrCondition lets the caller fail the test although the delimiter is right.
  // SdifFGetAllStreamID uses it to refuse text standing before "{".
  if (CharEnd == (int)MustBe && !ErrCondition)
    return 1;
  char ErrorMess[SDIF_TEST_MESS_SIZE];
  // The text read and the character that ended it are printed together, so reading "abc;" where
  // ":" was wanted shows 'abc;' and the code 59.
  snprintf(ErrorMess, sizeof ErrorMess,
           "In %s, Attempt to read '%c' (%d): actually read '%s%c' (%d) ", Mess ? Mess : "",
           MustBe, (int)MustBe, StringRead ? StringRead : "", CharEnd, CharEnd);
  _SdifFError(SdifF, eErrSyntax, ErrorMess);
  return 0;
}
