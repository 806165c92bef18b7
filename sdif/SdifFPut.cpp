/* Writers of type-definition text into growable strings and onto a file's
 * text stream. Only own columns and own components are written. */
#include "SdifFPut.h"

#include <stdio.h>

#include "SdifFile.h"
#include "SdifFrameType.h"
#include "SdifHard_OS.h"
#include "SdifHash.h"
#include "SdifList.h"
#include "SdifMatrixType.h"
#include "SdifString.h"

namespace {

// Guards ForEachOwnColumnName, which dereferences UserColumnDefs and its Head without checking
// them: a null type, a missing list and an empty list all give 0.
int HasOwnColumns(const SdifMatrixTypeT *MatrixType)
{
  return MatrixType && MatrixType->UserColumnDefs && MatrixType->UserColumnDefs->Head;
}

// A null type counts as having none, so callers may read the component counts once this returns
// nonzero.
int HasOwnComponents(const SdifFrameTypeT *FrameType)
{
  return FrameType && FrameType->NbUserComponent != 0;
}

/* Own columns joined by ", " (the list cursor is left alone). */
template <typename Emit>
int ForEachOwnColumnName(const SdifMatrixTypeT *MatrixType, Emit emit)
{
  // Ands bit by bit, so emit has to return exactly 0 or 1. Since &= does not short-circuit, names
  // after a failed one are still emitted.
  int ok = 1;
  int first = 1;
  for (SdifListNodeT *node = MatrixType->UserColumnDefs->Head; node; node = node->Next) {
    const SdifColumnDefT *ColumnDef = (const SdifColumnDefT *)node->Data;
    if (!first)
      ok &= emit(", ");
    // A column without a name is emitted as empty text and keeps its separator: "A", null, "B"
    // comes out as "A, , B".
    ok &= emit(ColumnDef && ColumnDef->Name ? ColumnDef->Name : "");
    first = 0;
  }
  return ok;
}

/* Calls visit on every type of a table, in table order; ANDs the results. */
template <typename T, typename Visit>
int ForEachType(SdifHashTableT *Table, Visit visit)
{
  // A missing table is a success with nothing visited, whereas an iterator that cannot be created
  // gives 0.
  int ok = 1;
  if (!Table)
    return ok;
  SdifHashTableIteratorT *Iter = SdifCreateHashTableIterator(Table);
  if (!Iter)
    return 0;
  while (SdifHashTableIteratorIsNext(Iter))
    ok &= visit((T *)SdifHashTableIteratorGetNext(Iter));
  // The loop has no early exit, even after a failed visit, so the iterator is always released
  // here.
  SdifKillHashTableIterator(Iter);
  return ok;
}

/* Characters written by fprintf, 0 on failure. */
size_t Counted(int r)
{
  // fprintf returns a negative value on error, which would become a huge count if cast to size_t
  // directly.
  return r > 0 ? (size_t)r : 0;
}

} // namespace

/* ---- Into a growable string ---- */

int SdifFOneMatrixTypeToSdifString(SdifMatrixTypeT *MatrixType, SdifStringT *SdifString)
{
  // Nothing to write counts as success; otherwise one type without own columns would turn the
  // result for the whole table to 0.
  if (!HasOwnColumns(MatrixType))
    return 1;
  auto append = [SdifString](const char *t) { return SdifStringAppend(SdifString, t); };
  int ok = append("  ");
  ok &= append(SdifSignatureToString(e1MTD));
  ok &= append("  ");
  ok &= append(SdifSignatureToString(MatrixType->Signature));
  ok &= append("\t{");
  ok &= ForEachOwnColumnName(MatrixType, append);
  ok &= append("}\n");
  return ok;
}

int SdifFOneComponentToSdifString(SdifComponentT *Component, SdifStringT *SdifString)
{
  // Unlike a type with nothing of its own, a null component is a failure. It makes the enclosing
  // frame type return 0, although its remaining lines are still appended.
  if (!Component)
    return 0;
  int ok = SdifStringAppend(SdifString, "\t  ");
  ok &= SdifStringAppend(SdifString, SdifSignatureToString(Component->MtrxS));
  ok &= SdifStringAppend(SdifString, "\t");
  ok &= SdifStringAppend(SdifString, Component->Name ? Component->Name : "");
  ok &= SdifStringAppend(SdifString, ";\n");
  return ok;
}

int SdifFOneFrameTypeToSdifString(SdifFrameTypeT *FrameType, SdifStringT *SdifString)
{
  if (!HasOwnComponents(FrameType))
    return 1;
  int ok = SdifStringAppend(SdifString, "  ");
  ok &= SdifStringAppend(SdifString, SdifSignatureToString(e1FTD));
  ok &= SdifStringAppend(SdifString, "  ");
  ok &= SdifStringAppend(SdifString, SdifSignatureToString(FrameType->Signature));
  ok &= SdifStringAppend(SdifString, "\n\t{\n");
  // Components are numbered from 1 and the own ones come last: with NbComponent 5 and
  // NbUserComponent 2, numbers 4 and 5 are written. The arithmetic is unsigned, so NbUserComponent
  // must not exceed NbComponent.
  for (uint32_t num = FrameType->NbComponent - FrameType->NbUserComponent + 1;
       num <= FrameType->NbComponent; num++)
    ok &= SdifFOneComponentToSdifString(SdifFrameTypeGetNthComponent(FrameType, num), SdifString);
  ok &= SdifStringAppend(SdifString, "\t}\n");
  return ok;
}

int SdifFAllMatrixTypeToSdifString(SdifFileT *SdifF, SdifStringT *SdifString)
{
  return ForEachType<SdifMatrixTypeT>(SdifF->MatrixTypesTable, [SdifString](SdifMatrixTypeT *t) {
    return SdifFOneMatrixTypeToSdifString(t, SdifString);
  });
}

int SdifFAllFrameTypeToSdifString(SdifFileT *SdifF, SdifStringT *SdifString)
{
  return ForEachType<SdifFrameTypeT>(SdifF->FrameTypesTable, [SdifString](SdifFrameTypeT *t) {
    return SdifFOneFrameTypeToSdifString(t, SdifString);
  });
}

/* ---- Onto the text stream ---- */

size_t SdifFPutSignature(SdifFileT *SdifF, SdifSignature Signature)
{
  if (!SdifF->TextStream)
    return 0;
  // Shifting takes the most significant byte first whatever the host byte order: 0x31545950 gives
  // '1', 'T', 'Y', 'P'.
  char c[4] = {(char)(Signature >> 24), (char)(Signature >> 16), (char)(Signature >> 8),
               (char)Signature};
  // With an item size of 1, fwrite returns characters, so a partial write is counted correctly. A
  // zero byte is written too, where "%s" would stop.
  return fwrite(c, 1, 4, SdifF->TextStream);
}

size_t SdifFPutOneMatrixType(SdifFileT *SdifF, SdifMatrixTypeT *MatrixType)
{
  FILE *file = SdifF->TextStream;
  if (!file || !HasOwnColumns(MatrixType))
    return 0;
  // Here a tab separates keyword and signature, where the string form uses two spaces.
  size_t NbChar = Counted(fprintf(file, "  %s\t", SdifSignatureToString(e1MTD)));
  NbChar += SdifFPutSignature(SdifF, MatrixType->Signature);
  NbChar += Counted(fprintf(file, "\t{"));
  // The callback always returns 1 because the stream writers report no status; a failed write
  // shows only as a smaller count.
  ForEachOwnColumnName(MatrixType, [file, &NbChar](const char *t) {
    NbChar += Counted(fprintf(file, "%s", t));
    return 1;
  });
  NbChar += Counted(fprintf(file, "}\n"));
  return NbChar;
}

size_t SdifFPutOneComponent(SdifFileT *SdifF, SdifComponentT *Component)
{
  FILE *file = SdifF->TextStream;
  if (!file || !Component)
    return 0;
  // A fully written line counts 10 characters plus the name: 3 before the signature, 4 for it, 1
  // tab and 2 at the end, so "Amp" gives 13.
  size_t NbChar = Counted(fprintf(file, "\t  "));
  NbChar += SdifFPutSignature(SdifF, Component->MtrxS);
  NbChar += Counted(fprintf(file, "\t%s;\n", Component->Name ? Component->Name : ""));
  return NbChar;
}

size_t SdifFPutOneFrameType(SdifFileT *SdifF, SdifFrameTypeT *FrameType)
{
  FILE *file = SdifF->TextStream;
  if (!file || !HasOwnComponents(FrameType))
    return 0;
  size_t NbChar = Counted(fprintf(file, "  %s\t", SdifSignatureToString(e1FTD)));
  NbChar += SdifFPutSignature(SdifF, FrameType->Signature);
  NbChar += Counted(fprintf(file, "\n\t{\n"));
  // Same range as in SdifFOneFrameTypeToSdifString; a null component adds 0 and the loop goes on.
  for (uint32_t num = FrameType->NbComponent - FrameType->NbUserComponent + 1;
       num <= FrameType->NbComponent; num++)
    NbChar += SdifFPutOneComponent(SdifF, SdifFrameTypeGetNthComponent(FrameType, num));
  NbChar += Counted(fprintf(file, "\t}\n"));
  return NbChar;
}

size_t SdifFPutAllMatrixType(SdifFileT *SdifF)
{
  size_t NbChar = 0;
  // The result of ForEachType is dropped, so a failed iterator looks the same as an empty table: 0
  // characters.
  ForEachType<SdifMatrixTypeT>(SdifF->MatrixTypesTable, [SdifF, &NbChar](SdifMatrixTypeT *t) {
    NbChar += SdifFPutOneMatrixType(SdifF, t);
    return 1;
  });
  return NbChar;
}

size_t SdifFPutAllFrameType(SdifFileT *SdifF)
{
  size_t NbChar = 0;
  ForEachType<SdifFrameTypeT>(SdifF->FrameTypesTable, [SdifF, &NbChar](SdifFrameTypeT *t) {
    NbChar += SdifFPutOneFrameType(SdifF, t);
    return 1;
  });
  return NbChar;
}

size_t SdifFPutAllType(SdifFileT *SdifF)
{
  FILE *file = SdifF->TextStream;
  if (!file)
    return 0;
  // The braces are written even when no type has anything of its own, giving "{\n}" and a count of
  // 3. No newline follows the closing brace.
  size_t NbChar = Counted(fprintf(file, "{\n"));
  NbChar += SdifFPutAllMatrixType(SdifF);
  NbChar += SdifFPutAllFrameType(SdifF);
  NbChar += Counted(fprintf(file, "}"));
  return NbChar;
}
