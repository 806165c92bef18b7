/* Name-value tables and the framing of ASCII header chunks. */
#include "SdifNameValue.h"

#include "SdifErrMess.h"
#include "SdifFGet.h"
#include "SdifFPut.h"
#include "SdifFRead.h"
#include "SdifFWrite.h"
#include "SdifFile.h"
#include "SdifFrame.h"
#include "SdifHard_OS.h"
#include "SdifHash.h"
#include "SdifList.h"
#include "SdifMatrix.h"
#include "SdifMatrixType.h"
#include "SdifFrameType.h"
#include "SdifStreamID.h"
#include "SdifString.h"
#include "SdifTest.h"

#include <ctype.h>
#include <stdlib.h>
#include <string.h>

namespace {
/* Frees a growable string however the scope is left: an error function that
 * throws (as the object layer's does) may leave from any report. */
struct SdifStringOwner {
  SdifStringT *str;
  ~SdifStringOwner() { SdifStringFree(str); }
};
}

/* ------------------------------------------------------------------ */
/* Helpers                                                             */
/* ------------------------------------------------------------------ */

/* Stream for notices that are not error reports. */
static FILE *SdifMessageStream(void)
{
  // Looked up at each call, so a change of SdifStdErr takes effect with the next notice.
  return SdifStdErr ? SdifStdErr : stderr;
}

static void SdifNotice(const char *text)
{
  FILE *out = SdifMessageStream();
  fprintf(out, "*Sdif* %s\n", text);
  fflush(out);
}

// The containers call their killer with a void pointer. This adapter has exactly that signature,
// since calling a function through a pointer of another function type is undefined.
static void SdifKillNameValueKiller(void *data)
{
  SdifKillNameValue((SdifNameValueT *)data);
}

static void SdifKillNameValueTableKiller(void *data)
{
  SdifKillNameValueTable((SdifNameValueTableT *)data);
}

/* The current table of a file's list; reported when there is none. */
static SdifNameValueTableT *SdifFCurrNVTChecked(SdifFileT *SdifF)
{
  // A null file, a file without a list and a list without a current table all end in the same
  // report, so callers only have to test the result for NULL.
  if (SdifF && SdifF->NameValues && SdifF->NameValues->CurrNVT)
    return SdifF->NameValues->CurrNVT;
  _SdifFError(SdifF, eErrUnDefined, "Current NameValueTable");
  return NULL;
}

static SdifNameValueTableT *SdifNameValuesLCurrChecked(SdifNameValuesLT *NameValuesL)
{
  if (NameValuesL && NameValuesL->CurrNVT)
    return NameValuesL->CurrNVT;
  _SdifFError(NULL, eErrUnDefined, "Current NameValueTable");
  return NULL;
}

/* ------------------------------------------------------------------ */
/* Pairs                                                               */
/* ------------------------------------------------------------------ */

SdifNameValueT *SdifCreateNameValue(const char *Name, const char *Value)
{
  // Both texts must be given, but either may be empty.
  if (!Name || !Value) {
    _SdifFError(NULL, eErrBadlyFormattedString, "NameValue without name or value");
    return NULL;
  }
  SdifNameValueT *nv = (SdifNameValueT *)malloc(sizeof(SdifNameValueT));
  if (!nv) {
    _SdifFError(NULL, eErrAllocFail, "NameValue allocation");
    return NULL;
  }
  nv->Name = SdifCreateStrNCpy(Name, SdifStrLen(Name) + 1);
  nv->Value = SdifCreateStrNCpy(Value, SdifStrLen(Value) + 1);
  if (!nv->Name || !nv->Value) {
    // One of the two copies may have succeeded. Freeing both needs no distinction, because free
    // accepts NULL.
    free(nv->Name);
    free(nv->Value);
    free(nv);
    _SdifFError(NULL, eErrAllocFail, "NameValue allocation");
    return NULL;
  }
  return nv;
}

void SdifKillNameValue(SdifNameValueT *NameValue)
{
  if (!NameValue) {
    _SdifFError(NULL, eErrFreeNull, "NameValue free");
    return;
  }
  SdifKillStr(NameValue->Name);
  SdifKillStr(NameValue->Value);
  free(NameValue);
}

char *SdifNameValueGetName(SdifNameValueT *NameValue)
{
  return NameValue ? NameValue->Name : NULL;
}

char *SdifNameValueGetValue(SdifNameValueT *NameValue)
{
  return NameValue ? NameValue->Value : NULL;
}

/* ------------------------------------------------------------------ */
/* Tables                                                              */
/* ------------------------------------------------------------------ */

SdifNameValueTableT *SdifCreateNameValueTable(uint32_t StreamID, uint32_t HashSize,
                                              uint32_t NumTable)
{
  SdifNameValueTableT *t = (SdifNameValueTableT *)malloc(sizeof(SdifNameValueTableT));
  if (!t) {
    _SdifFError(NULL, eErrAllocFail, "NameValueTable allocation");
    return NULL;
  }
  // With this killer the hash table owns its pairs: SdifKillHashTable releases them together with
  // the table.
  t->HashTable = SdifCreateHashTable(HashSize, eHashChar, SdifKillNameValueKiller);
  if (!t->HashTable) {
    free(t);
    _SdifFError(NULL, eErrAllocFail, "NameValueTable allocation");
    return NULL;
  }
  t->NumTable = NumTable;
  t->StreamID = StreamID;
  return t;
}

void SdifKillNameValueTable(SdifNameValueTableT *NVTable)
{
  if (!NVTable) {
    _SdifFError(NULL, eErrFreeNull, "NameValueTable free");
    return;
  }
  if (NVTable->HashTable)
    SdifKillHashTable(NVTable->HashTable);
  free(NVTable);
}

SdifNameValueT *SdifNameValueTableGetNV(SdifNameValueTableT *NVTable, const char *Name)
{
  if (!NVTable || !Name)
    return NULL;
  // The key length includes the terminating NUL, so "key" is searched with length 4.
  // SdifNameValueTablePutNV must use the same length, or stored pairs would not be found.
  return (SdifNameValueT *)SdifHashTableSearch(NVTable->HashTable, Name,
                                               (unsigned int)(SdifStrLen(Name) + 1));
}

// Returns the pair already stored under the name even when its value differs, so the result does
// not tell a new pair from an old one. A caller that needs to know must call
// SdifNameValueTableGetNV first. A NULL Name finds nothing and is then reported by
// SdifCreateNameValue.
SdifNameValueT *SdifNameValueTablePutNV(SdifNameValueTableT *NVTable, const char *Name,
                                        const char *Value)
{
  if (!NVTable)
    return NULL;
  SdifNameValueT *present = SdifNameValueTableGetNV(NVTable, Name);
  if (present)
    return present; /* the first definition stays */
  SdifNameValueT *nv = SdifCreateNameValue(Name, Value);
  if (!nv)
    return NULL;
  // Taken before the insertion, because a count that has not changed afterwards is the sign that
  // the pair was refused.
  int before = SdifHashTableGetNbData(NVTable->HashTable);
  // The key is the pair's own copy of the name, not the caller's text, so it stays valid for as
  // long as the pair does.
  SdifHashTablePut(NVTable->HashTable, nv->Name, (unsigned int)(SdifStrLen(nv->Name) + 1), nv);
  if (SdifHashTableGetNbData(NVTable->HashTable) == before) {
    /* The hash refused the entry: do not leak the pair. */
    SdifKillNameValue(nv);
    return NULL;
  }
  return nv;
}

uint32_t SdifNameValueTableGetNumTable(SdifNameValueTableT *NVTable)
{
  return NVTable ? NVTable->NumTable : 0;
}

uint32_t SdifNameValueTableGetStreamID(SdifNameValueTableT *NVTable)
{
  return NVTable ? NVTable->StreamID : 0;
}

SdifHashTableT *SdifNameValueTableGetHashTable(SdifNameValueTableT *NVTable)
{
  return NVTable ? NVTable->HashTable : NULL;
}

// Pairs come in the hash table's order, not in the order they were defined. The strings passed to
// Visit belong to the pairs. Only pairs handed to Visit are counted.
size_t SdifNameValueTableVisit(SdifNameValueTableT *NVTable, SdifNameValueVisitorFT Visit,
                               void *User)
{
  if (!NVTable || !NVTable->HashTable || !NVTable->HashTable->Table || !Visit)
    return 0;
  size_t visited = 0;
  SdifHashTableIteratorT it;
  // There is no increment because SdifHashTableIteratorGetNext both returns the entry and moves
  // on.
  for (SdifHashTableIteratorInitLoop(&it, NVTable->HashTable); SdifHashTableIteratorIsNext(&it);) {
    SdifNameValueT *nv = (SdifNameValueT *)SdifHashTableIteratorGetNext(&it);
    if (!nv || !nv->Name)
      continue;
    Visit(nv->Name, nv->Value ? nv->Value : "", User);
    visited++;
  }
  return visited;
}

/* ------------------------------------------------------------------ */
/* List of tables                                                      */
/* ------------------------------------------------------------------ */

SdifNameValuesLT *SdifCreateNameValuesL(uint32_t HashSize)
{
  SdifNameValuesLT *l = (SdifNameValuesLT *)malloc(sizeof(SdifNameValuesLT));
  if (!l) {
    _SdifFError(NULL, eErrAllocFail, "NameValues List allocation");
    return NULL;
  }
  // The list owns its tables through this killer; CurrNVT is only a second pointer to one of them
  // and must never be freed by itself.
  l->NVTList = SdifCreateList(SdifKillNameValueTableKiller);
  if (!l->NVTList) {
    free(l);
    _SdifFError(NULL, eErrAllocFail, "NameValues List allocation");
    return NULL;
  }
  // No table is current until SdifNameValuesLNewTable makes one; until then, putting or getting
  // through the current table is reported as undefined.
  l->CurrNVT = NULL;
  l->HashSize = HashSize;
  return l;
}

void SdifKillNameValuesL(SdifNameValuesLT *NameValuesL)
{
  if (!NameValuesL) {
    _SdifFError(NULL, eErrFreeNull, "NameValues List free");
    return;
  }
  if (NameValuesL->NVTList)
    SdifKillList(NameValuesL->NVTList);
  free(NameValuesL);
}

SdifNameValuesLT *SdifNameValuesLNewTable(SdifNameValuesLT *NameValuesL, uint32_t StreamID)
{
  if (!NameValuesL)
    return NULL;
  // Numbers start at 1 and follow the count: with two tables in the list the new one becomes
  // number 3.
  uint32_t num = (uint32_t)SdifListGetNbData(NameValuesL->NVTList) + 1;
  SdifNameValueTableT *t = SdifCreateNameValueTable(StreamID, NameValuesL->HashSize, num);
  if (!t)
    return NULL;
  int before = SdifListGetNbData(NameValuesL->NVTList);
  SdifListPutTail(NameValuesL->NVTList, t);
  // The list did not take the table, so it is still owned here and has to be killed.
  if (SdifListGetNbData(NameValuesL->NVTList) == before) {
    SdifKillNameValueTable(t);
    _SdifFError(NULL, eErrAllocFail, "NameValueTable allocation");
    return NULL;
  }
  // Set last, so that after any failure the previous table is still the current one.
  NameValuesL->CurrNVT = t;
  return NameValuesL;
}

// A number above the count is reported and clears the current table. A number within the count
// that no table bears, such as 0, leaves the current table as it was and returns it.
SdifNameValueTableT *SdifNameValuesLSetCurrNVT(SdifNameValuesLT *NameValuesL,
                                               uint32_t NumCurrNVT)
{
  if (!NameValuesL)
    return NULL;
  SdifListT *list = NameValuesL->NVTList;
  if (NumCurrNVT > (uint32_t)SdifListGetNbData(list)) {
    _SdifFError(NULL, eErrArrayPosition, "SdifNameValuesLSetCurrNVT: name table size exeeded");
    NameValuesL->CurrNVT = NULL;
    return NULL;
  }
  /* Walk on from the list's position when it is not past the wanted table. */
  SdifNameValueTableT *t = (SdifNameValueTableT *)SdifListGetCurr(list);
  // The forward walk relies on table numbers rising along the list. Standing at table 2, a request
  // for 5 walks on from there, while a request for 1 has to start again from the head.
  if (!t || t->NumTable > NumCurrNVT) {
    SdifListInitLoop(list);
    t = NULL;
  }
  // The table at the cursor is tested by itself, because SdifListGetNext in the loop below would
  // already step past it.
  SdifNameValueTableT *found = (t && t->NumTable == NumCurrNVT) ? t : NULL;
  while (!found && SdifListIsNext(list)) {
    t = (SdifNameValueTableT *)SdifListGetNext(list);
    if (t && t->NumTable == NumCurrNVT)
      found = t;
  }
  if (found)
    NameValuesL->CurrNVT = found;
  return NameValuesL->CurrNVT;
}

SdifNameValueTableT *SdifNameValuesLCurrNVT(SdifNameValuesLT *NameValuesL)
{
  return NameValuesL ? NameValuesL->CurrNVT : NULL;
}

SdifNameValueT *SdifNameValuesLGetCurrNVT(SdifNameValuesLT *NameValuesL, const char *Name)
{
  SdifNameValueTableT *t = SdifNameValuesLCurrChecked(NameValuesL);
  return t ? SdifNameValueTableGetNV(t, Name) : NULL;
}

SdifNameValueT *SdifNameValuesLPutCurrNVT(SdifNameValuesLT *NameValuesL, const char *Name,
                                          const char *Value)
{
  SdifNameValueTableT *t = SdifNameValuesLCurrChecked(NameValuesL);
  return t ? SdifNameValueTablePutNV(t, Name, Value) : NULL;
}

// The texts are const, so SdifStringToNV is given writable copies. The pair makes its own copies
// in SdifCreateNameValue, which is why both buffers can be freed whatever the outcome.
SdifNameValueT *SdifNameValuesLPutCurrNVTTranslate(SdifNameValuesLT *NameValuesL,
                                                   const char *Name, const char *Value)
{
  if (!Name || !Value) {
    _SdifFError(NULL, eErrBadlyFormattedString, "NameValue without name or value");
    return NULL;
  }
  char *name = SdifCreateStrNCpy(Name, SdifStrLen(Name) + 1);
  char *value = SdifCreateStrNCpy(Value, SdifStrLen(Value) + 1);
  SdifNameValueT *nv = NULL;
  // When either copy could not be allocated, nothing is stored and NULL is returned; the two calls
  // to free accept a NULL buffer.
  if (name && value)
    nv = SdifNameValuesLPutCurrNVT(NameValuesL, SdifStringToNV(name), SdifStringToNV(value));
  free(name);
  free(value);
  return nv;
}

// Searches the tables in list order, whichever is current, and the first one that has the name
// wins. CurrNVT is left alone but the list's cursor moves, and SdifNameValuesLKillCurrNVT acts on
// that cursor.
SdifNameValueT *SdifNameValuesLGet(SdifNameValuesLT *NameValuesL, const char *Name)
{
  if (!NameValuesL)
    return NULL;
  SdifListT *list = NameValuesL->NVTList;
  SdifListInitLoop(list);
  while (SdifListIsNext(list)) {
    SdifNameValueT *nv =
        SdifNameValueTableGetNV((SdifNameValueTableT *)SdifListGetNext(list), Name);
    if (nv)
      return nv;
  }
  return NULL;
}

// Tables without pairs do not count, so a list holding only empty tables is reported as empty.
// Like SdifNameValuesLGet, it moves the list's cursor.
int SdifNameValuesLIsNotEmpty(SdifNameValuesLT *NameValuesL)
{
  if (!NameValuesL)
    return 0;
  SdifListT *list = NameValuesL->NVTList;
  SdifListInitLoop(list);
  while (SdifListIsNext(list)) {
    SdifNameValueTableT *t = (SdifNameValueTableT *)SdifListGetNext(list);
    if (t && SdifHashTableGetNbData(t->HashTable) > 0)
      return 1;
  }
  return 0;
}

SdifNameValuesLT *SdifNameValuesLKillCurrNVT(SdifNameValuesLT *NameValuesL)
{
  if (!NameValuesL)
    return NULL;
  // The table killed is the one at the list's cursor, which need not be CurrNVT. Its address is
  // taken before the kill, since afterwards the cursor no longer leads to it.
  SdifNameValueTableT *t = (SdifNameValueTableT *)SdifListGetCurr(NameValuesL->NVTList);
  if (!SdifKillListCurr(NameValuesL->NVTList))
    return NULL;
  /* Never leave the current table pointing at a killed table. */
  if (t && t == NameValuesL->CurrNVT)
    NameValuesL->CurrNVT = NULL;
  return NameValuesL;
}

SdifListT *SdifNameValueTableList(SdifNameValuesLT *NameValuesL)
{
  return NameValuesL ? NameValuesL->NVTList : NULL;
}

/* ------------------------------------------------------------------ */
/* Chunk text                                                          */
/* ------------------------------------------------------------------ */

int SdifFNameValueLCurrNVTtoSdifString(SdifFileT *SdifF, SdifStringT *SdifString)
{
  // Produces the text that SdifFNameValueLCurrNVTfromString parses: name "key" with value "val"
  // becomes key, a tab, val and a newline. Pairs are appended to whatever the string already
  // holds.
  SdifNameValueTableT *t = SdifFCurrNVTChecked(SdifF);
  if (!t || !SdifString)
    return 0;
  int ok = 1;
  SdifHashTableT *h = t->HashTable;
  for (uint32_t i = 0; i < h->HashSize; i++) {
    for (SdifHashNT *n = h->Table[i]; n; n = n->Next) {
      SdifNameValueT *nv = (SdifNameValueT *)n->Data;
      // One append that returns 0 makes ok 0 for good, though the remaining pairs are still tried;
      // a result of 0 therefore means the text may have gaps.
      ok &= SdifStringAppend(SdifString, nv->Name);
      ok &= SdifStringAppend(SdifString, "\t");
      ok &= SdifStringAppend(SdifString, nv->Value);
      ok &= SdifStringAppend(SdifString, "\n");
    }
  }
  return ok;
}

/* Reports a line that has no tab before its end. Empty lines at the end of
 * the text pass silently; one with text after it stops parsing, so it is
 * reported like any other line without tab. */
static void SdifNameValueReportBadLine(SdifFileT *SdifF, const char *line)
{
  size_t n = strcspn(line, "\n");
  // An empty line is silent only if nothing but newlines follows. Two newlines at the end pass,
  // while a newline followed by another pair is reported, with an empty quotation.
  if (n == 0 && line[strspn(line, "\n")] == '\0')
    return;
  char buf[128];
  // The quotation is cut at 64 characters: with 42 characters before it and the closing quote that
  // makes 107, which fits in buf.
  snprintf(buf, sizeof buf, "Name-Value line without tab or newline : '%.*s'",
           (int)(n > 64 ? 64 : n), line);
  _SdifFError(SdifF, eErrSyntax, buf);
}

// Parses in place: tabs and newlines in str are overwritten with NULs, so the caller's text cannot
// be parsed a second time. Pairs stored before a bad line stay in the table. A redefined name is
// reported but does not make the result 0.
int SdifFNameValueLCurrNVTfromString(SdifFileT *SdifF, char *str)
{
  SdifNameValueTableT *t = SdifFCurrNVTChecked(SdifF);
  if (!t || !str)
    return 0;
  char *p = str;
  while (*p) {
    /* A line break before the tab means a line without tab. */
    char *tab = p + strcspn(p, "\t\n");
    if (*tab != '\t') {
      SdifNameValueReportBadLine(SdifF, p);
      return 0;
    }
    // Only the first tab separates; later ones belong to the value, so a, tab, b, tab, c gives
    // name "a" and value "b", tab, "c". The last line needs its newline too.
    char *nl = strchr(tab + 1, '\n');
    if (!nl) {
      SdifNameValueReportBadLine(SdifF, p);
      return 0;
    }
    *tab = '\0';
    *nl = '\0';
    const char *name = p;
    const char *value = tab + 1;
    // Asked first because SdifNameValueTablePutNV would return the old pair without a word. The
    // first value stays in force.
    if (SdifNameValueTableGetNV(t, name)) {
      char buf[1100];
      snprintf(buf, sizeof buf, "NameValue : %s ", name);
      _SdifFError(SdifF, eErrReDefined, buf);
    } else {
      SdifNameValueTablePutNV(t, name, value);
    }
    // The newline is a NUL by now, so the next line starts one character after it.
    p = nl + 1;
  }
  return 1;
}

/* Reads one line (at most SDIF_NV_LINE_SIZE - 1 characters) from a stream
 * into line; carriage returns count as newlines and empty lines vanish.
 * Returns the characters stored, -1 at the end of input with nothing read. */
static int SdifReadNVLine(FILE *f, char *line, size_t *NbCharRead)
{
  int n = 0;
  int c = EOF;
  // Leaves room for the terminator. A longer line is not dropped: it comes back in pieces, the
  // next call continuing where this one stopped.
  while (n < SDIF_NV_LINE_SIZE - 1) {
    c = getc(f);
    if (c == EOF)
      break;
    (*NbCharRead)++;
    if (c == '\r' || c == '\n') {
      // A run of line breaks is stored as one newline, though each character of it is counted: CR
      // LF CR LF adds 4 to the count and 1 to the line.
      line[n++] = '\n';
      /* skip further line breaks; push back the next other character */
      for (;;) {
        c = getc(f);
        if (c == EOF)
          break;
        if (c == '\r' || c == '\n') {
          (*NbCharRead)++;
          continue;
        }
        // The character pushed back is not counted here, because the next call reads and counts
        // it.
        ungetc(c, f);
        break;
      }
      break;
    }
    line[n++] = (char)c;
  }
  line[n] = '\0';
  // A last line without a line break is still returned; only the call after it yields -1.
  if (n == 0 && c == EOF)
    return -1;
  return n;
}

/* One line of the text form (or of the older chunk form); counts what it
 * reads into NbCharRead. */
static int SdifFGetOneNameValueCount(SdifFileT *SdifF, int Verbose, size_t *NbCharRead)
{
  // The result steers the loop in SdifFGetNameValueBlock: '}' ends the table and a newline means
  // go on. Having no stream, or reaching the end of input, must also give '}', or that loop would
  // not end.
  FILE *f = SdifFGetFILE_SwitchVerbose(SdifF, Verbose);
  if (!f)
    return '}';
  /* Room for the line, an appended newline and the terminator. */
  char line[SDIF_NV_LINE_SIZE + 2];
  int n = SdifReadNVLine(f, line, NbCharRead);
  if (n < 0)
    return '}'; /* end of input ends the table */
  // Only a brace in the first column ends the table; one further along belongs to the name or
  // value.
  if (line[0] == '}')
    return '}';
  /* name TAB value ";" becomes the chunk-text line name TAB value NEWLINE */
  while (n > 0 && isspace((unsigned char)line[n - 1]))
    line[--n] = '\0';
  // Trailing white space is gone, so the semicolon is found even before CR LF. Just that one
  // semicolon is replaced: a value written as "x;;" is stored as "x;". A line without semicolon is
  // accepted as well.
  if (n > 0 && line[n - 1] == ';') {
    line[n - 1] = '\n';
  } else {
    line[n++] = '\n';
    line[n] = '\0';
  }
  // The result is ignored on purpose of the line form: a bad line is reported and reading goes on
  // with the next, whereas in chunk text a bad line stops the parse. A blank line becomes a lone
  // newline and passes silently.
  SdifFNameValueLCurrNVTfromString(SdifF, line);
  return '\n';
}

int SdifFGetOneNameValue(SdifFileT *SdifF, int Verbose)
{
  size_t count = 0;
  return SdifFGetOneNameValueCount(SdifF, Verbose, &count);
}

/* "{" then pair lines up to the end line, from the stream selected. */
static size_t SdifFGetNameValueBlock(SdifFileT *SdifF, int Verbose)
{
  size_t count = 0;
  FILE *f = SdifFGetFILE_SwitchVerbose(SdifF, Verbose);
  if (!f)
    return 0;
  char token[SDIF_TOKEN_SIZE];
  int c = SdiffGetStringUntil(f, token, sizeof token, &count, SdifReservedChars);
  // Without the opening brace no pair is read, but the characters already consumed are returned so
  // that the caller's byte count stays right.
  if (!SdifTestCharEnd(SdifF, c, '{', token, token[0] != '\0',
                       "Begin of NameValue Table declarations"))
    return count;
  // The work is done in the condition; the body is empty.
  while (SdifFGetOneNameValueCount(SdifF, Verbose, &count) != '}') {
  }
  return count;
}

/* Appends the bytes of a text matrix's data to the string, up to the first
 * NUL; the rest of the data is read and dropped. Reads in pieces, so the
 * row count of a damaged header never decides an allocation. */
static size_t SdifFReadTextBytes(SdifFileT *SdifF, uint32_t NbBytes, SdifStringT *SdifString)
{
  // The extra byte holds the NUL that turns each piece into a string for SdifStringAppend.
  char piece[1024 + 1];
  size_t total = 0;
  int ended = 0;
  while (total < NbBytes) {
    // For 2500 bytes the requests are 1024, 1024 and 452.
    size_t want = NbBytes - total;
    if (want > 1024)
      want = 1024;
    size_t got = SdiffReadChar(piece, want, SdifF);
    piece[got] = '\0';
    if (!ended && SdifString) {
      SdifStringAppend(SdifString, piece);
      // The search covers only the bytes read, not the NUL added at piece[got], so it finds a NUL
      // that is part of the data. Reading continues after it to bring the file to the end of the
      // matrix data.
      if (memchr(piece, '\0', got))
        ended = 1;
    }
    total += got;
    // Stops at a short read; a total below NbBytes is how callers recognise it.
    if (got < want)
      break;
  }
  return total;
}

size_t SdifFGetNameValueLCurrNVT(SdifFileT *SdifF)
{
  if (!SdifF)
    return 0;
  // The matrix count selects the form: with no matrix the table stands directly in the stream
  // between braces, otherwise each matrix holds chunk text. Both paths fill the current table and
  // return the bytes read.
  if (!SdifF->CurrFramH || SdifF->CurrFramH->NbMatrix == 0) {
    SdifNotice("Warning, this file uses an intermediate format for the Name-Value Table.  "
               "Portablity with programs not using the Orvane SDIF library is not guaranteed.  "
               "Tip: Use 'trelmix file newfile' to convert to compliant format.");
    return SdifFGetNameValueBlock(SdifF, 's');
  }
  size_t total = 0;
  uint32_t nbMatrix = SdifF->CurrFramH->NbMatrix;
  for (uint32_t m = 0; m < nbMatrix; m++) {
    size_t h = SdifFReadMatrixHeader(SdifF);
    if (h == 0)
      break; /* end of data */
    total += h;
    if (SdifF->CurrMtrxH->NbCol != 1)
      _SdifFError(SdifF, eErrSyntax, "Name-Value Table text matrix must have exactly one column!");
    // In a one-column text matrix each row is one byte, so the row count is also the length of the
    // data.
    uint32_t rows = SdifF->CurrMtrxH->NbRow;
    // If no string can be had, the data is still read and counted, which keeps the file positioned
    // at the next matrix.
    SdifStringT *text = SdifStringNew();
    SdifStringOwner owner = {text};
    size_t got = SdifFReadTextBytes(SdifF, rows, text);
    total += got;
    if (got < rows)
      break; /* short read, already reported */
    // Padding follows the data in the file and has to be consumed before the next matrix header
    // can be read.
    total += SdifFReadPadding(SdifF, SdifPaddingCalculate(rows));
    // The pairs of every matrix go into the same current table, so a name repeated in a later
    // matrix is a redefinition.
    if (text)
      SdifFNameValueLCurrNVTfromString(SdifF, text->str);
  }
  return total;
}

size_t SdifFScanNameValueLCurrNVT(SdifFileT *SdifF)
{
  return SdifFGetNameValueBlock(SdifF, 't');
}

// fprintf returns a negative number on failure, which would become a huge count as size_t; it is
// counted as 0 instead.
static size_t SdifPrintCount(int n)
{
  return n > 0 ? (size_t)n : 0;
}

size_t SdifFPutOneNameValue(SdifFileT *SdifF, SdifNameValueT *NameValue)
{
  FILE *f = SdifF ? SdifF->TextStream : NULL;
  if (!f) {
    _SdifFError(SdifF, eErrUnDefined, "SdifFile->TextStream");
    return 0;
  }
  if (!NameValue)
    return 0;
  // For "key" and "val" this writes 4 bytes here and 5 in the next call, 9 in all. The semicolon
  // and newline are what SdifFGetOneNameValueCount strips again.
  size_t n = SdifPrintCount(fprintf(f, "%s\t", NameValue->Name));
  n += SdifPrintCount(fprintf(f, "%s;\n", NameValue->Value));
  return n;
}

size_t SdifFPutNameValueLCurrNVT(SdifFileT *SdifF)
{
  FILE *f = SdifF ? SdifF->TextStream : NULL;
  if (!f) {
    _SdifFError(SdifF, eErrUnDefined, "SdifFile->TextStream");
    return 0;
  }
  SdifNameValueTableT *t = SdifFCurrNVTChecked(SdifF);
  if (!t)
    return 0;
  size_t n = SdifPrintCount(fprintf(f, "{\n"));
  SdifHashTableT *h = t->HashTable;
  for (uint32_t i = 0; i < h->HashSize; i++)
    for (SdifHashNT *e = h->Table[i]; e; e = e->Next)
      n += SdifFPutOneNameValue(SdifF, (SdifNameValueT *)e->Data);
  // Every pair ends with a newline, so this brace lands in the first column, where the reader
  // looks for it. No newline follows it.
  n += SdifPrintCount(fprintf(f, "}"));
  return n;
}

/* ------------------------------------------------------------------ */
/* Text matrices and text frames                                       */
/* ------------------------------------------------------------------ */

size_t SdifFReadTextMatrixData(SdifFileT *SdifF, SdifStringT *SdifString)
{
  // Needs a matrix header read beforehand, since its row count is the number of bytes to take.
  if (!SdifF || !SdifF->CurrMtrxH)
    return 0;
  return SdifFReadTextBytes(SdifF, SdifF->CurrMtrxH->NbRow, SdifString);
}

size_t SdifFReadTextMatrix(SdifFileT *SdifF, SdifStringT *SdifString)
{
  size_t h = SdifFReadMatrixHeader(SdifF);
  if (h == 0)
    return 0;
  uint32_t rows = SdifF->CurrMtrxH->NbRow;
  size_t d = SdifFReadTextMatrixData(SdifF, SdifString);
  // A short read means the input ended inside the data, so no padding is attempted; the result
  // still tells how far reading got.
  if (d < rows)
    return h + d;
  return h + d + SdifFReadPadding(SdifF, SdifPaddingCalculate(rows));
}

size_t SdifFWriteTextMatrix(SdifFileT *SdifF, SdifSignature Signature, uint32_t Length,
                            const char *Data)
{
  return SdifFWriteMatrix(SdifF, Signature, eDataText, Length, 1, Data);
}

// Writes a frame holding exactly one text matrix. The length is tested before it is cast:
// 0x100000000 would become 0 as a 32-bit value and pass for an empty text. A NULL text is accepted
// only with length 0.
size_t SdifFWriteTextFrame(SdifFileT *SdifF, SdifSignature FrameSignature, uint32_t NumID,
                           double Time, SdifSignature MatrixSignature, const char *str,
                           size_t Length)
{
  if (!SdifF)
    return 0;
  if (!str && Length > 0) {
    _SdifFError(SdifF, eErrBadlyFormattedString, "text frame without text");
    return 0;
  }
  /* The frame size must fit the format's 32-bit size field. */
  if (Length > 0xFFFFFFFFu ||
      16 + SdifSizeOfMatrix64(eDataText, (uint32_t)Length, 1) > (uint64_t)SdifMaxChunkSize) {
    char buf[128];
    snprintf(buf, sizeof buf, "Text frame '%s' of %zu bytes does not fit a 32-bit frame size",
             SdifSignatureToString(FrameSignature), Length);
    _SdifFError(SdifF, eErrBadHeader, buf);
    return 0;
  }
  // The size check above bounds this sum, so neither size_t nor the cast to 32 bits can lose
  // anything.
  size_t size = 16 + SdifSizeOfMatrix(eDataText, (uint32_t)Length, 1);
  // The current header must be set before SdifFWriteFrameHeader, which is given no other source
  // for the size, stream number and time.
  SdifFSetCurrFrameHeader(SdifF, FrameSignature, (uint32_t)size, 1, NumID, Time);
  size_t n = SdifFWriteFrameHeader(SdifF);
  n += SdifFWriteTextMatrix(SdifF, MatrixSignature, (uint32_t)Length, str);
  return n;
}

size_t SdifFWriteTextFrameSdifString(SdifFileT *SdifF, SdifSignature FrameSignature,
                                     uint32_t NumID, double Time,
                                     SdifSignature MatrixSignature, SdifStringT *SdifString)
{
  if (!SdifString)
    return 0;
  // The added 1 writes the terminating NUL into the file as well: a text of 5 characters makes a
  // matrix of 6 rows, and an empty one a matrix of 1 row. SdifFReadTextBytes ends the text at that
  // NUL.
  return SdifFWriteTextFrame(SdifF, FrameSignature, NumID, Time, MatrixSignature,
                             SdifString->str, (size_t)SdifString->SizeW + 1);
}

/* ------------------------------------------------------------------ */
/* ASCII header chunks                                                 */
/* ------------------------------------------------------------------ */

/* Prints the diagnostic when the bytes read disagree with the chunk size. */
static void SdifCheckChunkSize(SdifFileT *SdifF, const char *name, size_t NbBytesRead)
{
  // The bytes read include the 4 of the size field itself, which the declared size leaves out: a
  // declared 48 matches 52 bytes read. A size that was not recorded cannot be compared and passes.
  uint32_t declared = (uint32_t)SdifF->ChunkSize;
  if (declared == SDIF_FRAME_SIZE_NOT_RECORDED || NbBytesRead == (size_t)declared + 4)
    return;
  char buf[160];
  // Fewer than 4 bytes read would wrap round in the unsigned subtraction, so 0 is shown. A
  // mismatch is only a notice and does not alter the count returned by the caller.
  snprintf(buf, sizeof buf, "erreur size %s: lu: %lu  Attendu: %lu\n", name,
           (unsigned long)(NbBytesRead >= 4 ? NbBytesRead - 4 : 0), (unsigned long)declared);
  SdifNotice(buf);
}

/* Marks the start of a chunk whose signature has just been read. */
static void SdifFStartReadChunk(SdifFileT *SdifF)
{
  int64_t pos = 0;
  // The 4 bytes of the signature are already behind, so the chunk starts that much earlier. If the
  // position cannot be had, StartChunkPos keeps its former value.
  if (SdifFGetPos(SdifF, &pos) == 0)
    SdifF->StartChunkPos = pos - 4;
}

static void SdifFStartWriteChunk(SdifFileT *SdifF)
{
  int64_t pos = 0;
  // Nothing of the chunk has been written yet, so the position is taken as it is, unlike when
  // reading.
  if (SdifFGetPos(SdifF, &pos) == 0)
    SdifF->StartChunkPos = pos;
}

/* Reads the frame header of a chunk whose signature has just been read and
 * takes its size; the bytes read go to *NbBytesRead. False without header. */
static bool SdifFReadChunkHeader(SdifFileT *SdifF, size_t *NbBytesRead)
{
  // Must come before the header is read, because the start is worked out from the position just
  // after the signature.
  SdifFStartReadChunk(SdifF);
  *NbBytesRead = SdifFReadFrameHeader(SdifF);
  if (!SdifF->CurrFramH)
    return false;
  // Sizes above INT_MAX turn negative here, but SdifCheckChunkSize casts back to uint32_t and
  // regains the same value.
  SdifF->ChunkSize = (int)SdifF->CurrFramH->Size;
  return true;
}

// Expects the signature already consumed and a current table to fill; SdifFReadAllASCIIChunks
// makes a new one before each call.
size_t SdifFReadNameValueLCurrNVT(SdifFileT *SdifF)
{
  if (!SdifF)
    return 0;
  size_t n = 0;
  if (!SdifFReadChunkHeader(SdifF, &n))
    return n;
  n += SdifFGetNameValueLCurrNVT(SdifF);
  SdifCheckChunkSize(SdifF, "1NVT", n);
  return n;
}

size_t SdifFReadTextChunk(SdifFileT *SdifF, const char *Name,
                          size_t (*FromString)(SdifFileT *, SdifStringT *),
                          size_t (*FromStream)(SdifFileT *, int))
{
  if (!SdifF)
    return 0;
  size_t n = 0;
  if (!SdifFReadChunkHeader(SdifF, &n))
    return n;
  // A chunk with a matrix is read into a string and handed to FromString; one without is parsed
  // straight from the stream by FromStream.
  if (SdifF->CurrFramH->NbMatrix >= 1) {
    SdifStringT *text = SdifStringNew();
    SdifStringOwner owner = {text};
    size_t m = SdifFReadTextMatrix(SdifF, text);
    n += m;
    // With m equal to 0 there was no matrix header, hence no text to parse.
    if (text && m > 0)
      n += FromString(SdifF, text);
  } else {
    n += FromStream(SdifF, 's');
  }
  SdifCheckChunkSize(SdifF, Name, n);
  return n;
}

size_t SdifFReadAllType(SdifFileT *SdifF)
{
  return SdifFReadTextChunk(SdifF, "1TYP", SdifFGetAllTypefromSdifString, SdifFGetAllType);
}

// Reads chunks until the end of input or a signature that is none of the three. In the latter case
// that signature has already been consumed and remains in CurrSignature, so the caller must go on
// with the rest of the frame header. The signatures' own bytes are not part of the total.
size_t SdifFReadAllASCIIChunks(SdifFileT *SdifF)
{
  if (!SdifF)
    return 0;
  size_t total = 0;
  for (;;) {
    size_t sigBytes = 0;
    if (SdifFGetSignature(SdifF, &sigBytes) == eErrEof)
      break;
    switch (SdifF->CurrSignature) {
    case e1NVT:
      // Each chunk gets a table of its own, so equal names in two chunks do not collide.
      if (SdifNameValuesLNewTable(SdifF->NameValues, SDIF_NVT_READ_STREAMID)) {
        total += SdifFReadNameValueLCurrNVT(SdifF);
      } else {
        /* no table to read into: pass the chunk by */
        total += SdifFReadFrameHeader(SdifF);
        // Skipping the data after the header brings the loop to the next signature.
        total += SdifFSkipFrameData(SdifF);
      }
      break;
    case e1TYP:
      total += SdifFReadAllType(SdifF);
      break;
    case e1IDS:
      total += SdifFReadAllStreamID(SdifF);
      break;
    default:
      return total; /* first data frame */
    }
  }
  return total;
}

size_t SdifFWriteTextChunk(SdifFileT *SdifF, SdifSignature Signature, uint32_t StreamID,
                           int (*FillText)(SdifFileT *, SdifStringT *))
{
  if (!SdifF)
    return 0;
  // The start position has to be noted before the first byte of the chunk goes out.
  SdifFStartWriteChunk(SdifF);
  SdifStringT *text = SdifStringNew();
  if (!text)
    return 0;
  SdifStringOwner owner = {text};
  // The whole text is built before anything is written, because the frame header precedes it in
  // the file and carries its size.
  FillText(SdifF, text);
  return SdifFWriteTextFrameSdifString(SdifF, Signature, StreamID, SDIF_ASCII_CHUNK_TIME,
                                       Signature, text);
}

size_t SdifFWriteNameValueLCurrNVT(SdifFileT *SdifF)
{
  SdifNameValueTableT *t = SdifFCurrNVTChecked(SdifF);
  if (!t)
    return 0;
  // The stream number comes from the table, while the callback finds the same table again through
  // the file's current one.
  return SdifFWriteTextChunk(SdifF, e1NVT, t->StreamID, SdifFNameValueLCurrNVTtoSdifString);
}

size_t SdifFWriteAllNameValueNVT(SdifFileT *SdifF)
{
  if (!SdifF || !SdifF->NameValues)
    return 0;
  size_t n = 0;
  SdifListT *list = SdifF->NameValues->NVTList;
  SdifListInitLoop(list);
  while (SdifListIsNext(list)) {
    // The writer works on the current table, so each table is made current in turn. Afterwards the
    // last table of the list stays current, not the one that was before the call. Tables without
    // pairs are written too.
    SdifF->NameValues->CurrNVT = (SdifNameValueTableT *)SdifListGetNext(list);
    n += SdifFWriteNameValueLCurrNVT(SdifF);
  }
  return n;
}

/* Text of the "1TYP" chunk: all matrix types, then all frame types. */
static int SdifFAllTypesToSdifString(SdifFileT *SdifF, SdifStringT *SdifString)
{
  int ok = SdifFAllMatrixTypeToSdifString(SdifF, SdifString);
  // The call stands left of the && so that the frame types are appended even when the matrix types
  // failed.
  return SdifFAllFrameTypeToSdifString(SdifF, SdifString) && ok;
}

size_t SdifFWriteAllType(SdifFileT *SdifF)
{
  return SdifFWriteTextChunk(SdifF, e1TYP, SDIF_TYP_STREAMID, SdifFAllTypesToSdifString);
}

// Writes names and values, then types, then stream numbers, and leaves out each group that has no
// content. A list with only empty tables yields no chunk at all, though once one table has pairs
// the empty ones are written along with it.
size_t SdifFWriteAllASCIIChunks(SdifFileT *SdifF)
{
  if (!SdifF)
    return 0;
  size_t n = 0;
  if (SdifNameValuesLIsNotEmpty(SdifF->NameValues))
    n += SdifFWriteAllNameValueNVT(SdifF);
  if (SdifExistUserMatrixType(SdifF->MatrixTypesTable) ||
      SdifExistUserFrameType(SdifF->FrameTypesTable))
    n += SdifFWriteAllType(SdifF);
  if (SdifF->StreamIDsTable && SdifStreamIDTableGetNbData(SdifF->StreamIDsTable) > 0)
    n += SdifFWriteAllStreamID(SdifF);
  return n;
}

size_t SdifFWriteOneMatrixType(SdifFileT *SdifF, SdifMatrixTypeT *MatrixType)
{
  // Only own columns are written; a type that just inherits from its predefined part gives no
  // output and a result of 0.
  if (!SdifF || !MatrixType || !MatrixType->UserColumnDefs ||
      SdifListIsEmpty(MatrixType->UserColumnDefs))
    return 0;
  /* Built in a growable string, then written in one go. */
  SdifStringT *text = SdifStringNew();
  if (!text)
    return 0;
  char sig[8];
  snprintf(sig, sizeof sig, "%s", SdifSignatureToString(MatrixType->Signature));
  // A type 1ABC with own columns a and b gives two spaces, 1MTD, a tab, 1ABC, a tab, {a, b} and a
  // newline.
  SdifStringAppend(text, "  1MTD\t");
  SdifStringAppend(text, sig);
  SdifStringAppend(text, "\t{");
  SdifListT *cols = MatrixType->UserColumnDefs;
  int first = 1;
  SdifListInitLoop(cols);
  while (SdifListIsNext(cols)) {
    SdifColumnDefT *cd = (SdifColumnDefT *)SdifListGetNext(cols);
    // The separator goes before every column but the first, so none is left over in front of the
    // closing brace.
    if (!first)
      SdifStringAppend(text, ", ");
    SdifStringAppend(text, cd->Name);
    first = 0;
  }
  SdifStringAppend(text, "}\n");
  SdifStringOwner owner = {text};
  // Writes SizeW bytes without the terminating NUL, unlike the text frames, since this line goes
  // out as plain text.
  return Sdiffwrite(text->str, 1, (size_t)text->SizeW, SdifF);
}
