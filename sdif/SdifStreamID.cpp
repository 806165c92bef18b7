/* Stream ID tables and the "1IDS" chunk. */
#include "SdifStreamID.h"

#include "SdifErrMess.h"
#include "SdifFGet.h"
#include "SdifFile.h"
#include "SdifHard_OS.h"
#include "SdifHash.h"
#include "SdifNameValue.h"
#include "SdifString.h"
#include "SdifTest.h"

#include <ctype.h>
#include <stdlib.h>
#include <string.h>

/* End set of the number and source tokens: blanks, then the reserved
 * characters. */
static const char *const CharsEnd = " \t\n\f\r\v{},;:";

// Passed to SdifCreateHashTable as the function that frees an entry's data. The cast back holds
// because SdifStreamIDTablePutSID puts nothing but SdifStreamIDT records into the table.
static void SdifKillStreamIDKiller(void *data)
{
  SdifKillStreamID((SdifStreamIDT *)data);
}

static FILE *SdifMessageStream(void)
{
  // SdifStdErr may be null, and fprintf needs a real stream, so messages go to stderr then.
  return SdifStdErr ? SdifStdErr : stderr;
}

/* ------------------------------------------------------------------ */
/* Entries and table                                                   */
/* ------------------------------------------------------------------ */

SdifStreamIDT *SdifCreateStreamID(uint32_t NumID, const char *Source, const char *TreeWay)
{
  // Only null texts are refused; an empty source or tree way still makes an entry.
  if (!Source || !TreeWay) {
    _SdifFError(NULL, eErrBadlyFormattedString, "StreamID without source or tree way");
    return NULL;
  }
  SdifStreamIDT *sid = (SdifStreamIDT *)malloc(sizeof(SdifStreamIDT));
  if (!sid) {
    _SdifFError(NULL, eErrAllocFail, "StreamID allocation");
    return NULL;
  }
  sid->NumID = NumID;
  // The length passed counts the terminator, so a two-character source passes 3. The entry keeps
  // its own copies and the caller keeps its texts.
  sid->Source = SdifCreateStrNCpy(Source, SdifStrLen(Source) + 1);
  sid->TreeWay = SdifCreateStrNCpy(TreeWay, SdifStrLen(TreeWay) + 1);
  // One copy may have succeeded while the other failed. free accepts null, so both are released
  // without asking which one it was.
  if (!sid->Source || !sid->TreeWay) {
    free(sid->Source);
    free(sid->TreeWay);
    free(sid);
    _SdifFError(NULL, eErrAllocFail, "StreamID allocation");
    return NULL;
  }
  return sid;
}

void SdifKillStreamID(SdifStreamIDT *StreamID)
{
  if (!StreamID) {
    _SdifFError(NULL, eErrFreeNull, "StreamID free");
    return;
  }
  // The texts go first, because their pointers can no longer be read once the record is freed.
  SdifKillStr(StreamID->Source);
  SdifKillStr(StreamID->TreeWay);
  free(StreamID);
}

uint32_t SdifStreamIDEntryGetSID(SdifStreamIDT *StreamID)
{
  // A result of 0 is ambiguous: it stands for a null entry as well as for an entry whose number is
  // 0.
  return StreamID ? StreamID->NumID : 0;
}

char *SdifStreamIDEntryGetSource(SdifStreamIDT *StreamID)
{
  return StreamID ? StreamID->Source : NULL;
}

char *SdifStreamIDEntryGetTreeWay(SdifStreamIDT *StreamID)
{
  return StreamID ? StreamID->TreeWay : NULL;
}

SdifStreamIDTableT *SdifCreateStreamIDTable(uint32_t HashSize)
{
  SdifStreamIDTableT *t = (SdifStreamIDTableT *)malloc(sizeof(SdifStreamIDTableT));
  if (!t) {
    _SdifFError(NULL, eErrAllocFail, "StreamIDTable allocation");
    return NULL;
  }
  // eHashInt4 selects integer keys, which is why the search and the put hand over the address of a
  // uint32_t with a key size of 1.
  t->SIDHash = SdifCreateHashTable(HashSize, eHashInt4, SdifKillStreamIDKiller);
  if (!t->SIDHash) {
    free(t);
    _SdifFError(NULL, eErrAllocFail, "StreamIDTable allocation");
    return NULL;
  }
  return t;
}

void SdifKillStreamIDTable(SdifStreamIDTableT *SIDTable)
{
  if (!SIDTable) {
    _SdifFError(NULL, eErrFreeNull, "StreamIDTable free");
    return;
  }
  if (SIDTable->SIDHash)
    SdifKillHashTable(SIDTable->SIDHash);
  free(SIDTable);
}

SdifStreamIDT *SdifStreamIDTableGetSID(SdifStreamIDTableT *SIDTable, uint32_t NumID)
{
  if (!SIDTable)
    return NULL;
  // The key form must match the one used in SdifStreamIDTablePutSID, otherwise stored entries
  // would not be found.
  return (SdifStreamIDT *)SdifHashTableSearch(SIDTable->SIDHash, &NumID, 1);
}

SdifStreamIDT *SdifStreamIDTablePutSID(SdifStreamIDTableT *SIDTable, uint32_t NumID,
                                       const char *Source, const char *TreeWay)
{
  if (!SIDTable)
    return NULL;
  // Searching first avoids building an entry that would be dropped. The caller cannot tell from
  // the result whether its own texts were stored or an earlier entry was returned.
  SdifStreamIDT *present = SdifStreamIDTableGetSID(SIDTable, NumID);
  if (present)
    return present; /* the first entry stays */
  SdifStreamIDT *sid = SdifCreateStreamID(NumID, Source, TreeWay);
  if (!sid)
    return NULL;
  int before = SdifHashTableGetNbData(SIDTable->SIDHash);
  // On success the table owns sid. The key address lies inside the entry itself, in its NumID
  // field.
  SdifHashTablePut(SIDTable->SIDHash, &sid->NumID, 1, sid);
  // The number was absent just before, so a successful put must raise the count. An unchanged
  // count means the entry was not stored; it still belongs to this function and is freed here.
  if (SdifHashTableGetNbData(SIDTable->SIDHash) == before) {
    SdifKillStreamID(sid);
    return NULL;
  }
  return sid;
}

uint32_t SdifStreamIDTableGetNbData(SdifStreamIDTableT *SIDTable)
{
  if (!SIDTable)
    return 0;
  return (uint32_t)SdifHashTableGetNbData(SIDTable->SIDHash);
}

static int SdifStreamIDAscending(const void *a, const void *b)
{
  // The numbers are compared, not subtracted, because a difference of two uint32_t values may not
  // fit an int: 3000000000 - 1 would turn into a negative result and sort the larger number first.
  uint32_t x = (*(SdifStreamIDT *const *)a)->NumID, y = (*(SdifStreamIDT *const *)b)->NumID;
  return x < y ? -1 : x > y;
}

// Normally works in two passes: the walk collects entry pointers, then the sorted array is
// visited. Visit must not free entries, since the array and the table still point to them.
size_t SdifStreamIDTableVisit(SdifStreamIDTableT *SIDTable, SdifStreamIDVisitorFT Visit,
                              void *User)
{
  SdifHashTableT *h = SIDTable ? SIDTable->SIDHash : NULL;
  if (!h || !h->Table || !Visit || h->NbData <= 0)
    return 0;
  /* Entries are gathered and sorted; without memory for that they are
   * visited in the table's order.  The array is freed also when Visit
   * leaves by an exception. */
  struct Owner {
    // The destructor runs on each way out of the function, including the early return below. A
    // failed malloc leaves p null, which free accepts and which selects the unsorted path.
    SdifStreamIDT **p;
    ~Owner() { free(p); }
  } owner = {(SdifStreamIDT **)malloc((size_t)h->NbData * sizeof(SdifStreamIDT *))};
  SdifStreamIDT **entries = owner.p;
  size_t n = 0;
  SdifHashTableIteratorT it;
  for (SdifHashTableIteratorInitLoop(&it, h); SdifHashTableIteratorIsNext(&it);) {
    SdifStreamIDT *sid = (SdifStreamIDT *)SdifHashTableIteratorGetNext(&it);
    if (!sid)
      continue;
    // Without the array, the entry is visited during the walk itself and n counts the calls.
    if (!entries) {
      Visit(sid->NumID, sid->Source ? sid->Source : "", sid->TreeWay ? sid->TreeWay : "", User);
      // The array has NbData places, so the test keeps the walk from writing past its end should
      // it yield more entries than the count says.
      n++;
    } else if (n < (size_t)h->NbData) {
      entries[n++] = sid;
    }
  }
  // The entries were already visited inside the loop, so nothing is left to sort.
  if (!entries)
    return n;
  qsort(entries, n, sizeof *entries, SdifStreamIDAscending);
  for (size_t k = 0; k < n; k++)
    Visit(entries[k]->NumID, entries[k]->Source ? entries[k]->Source : "",
          entries[k]->TreeWay ? entries[k]->TreeWay : "", User);
  return n;
}

/* ------------------------------------------------------------------ */
/* Chunk text                                                          */
/* ------------------------------------------------------------------ */

int SdifFOneStreamIDToSdifString(SdifStringT *SdifString, SdifStreamIDT *StreamID)
{
  if (!SdifString || !StreamID)
    return 0;
  // A 32-bit number has at most 10 digits, so 16 bytes hold it with its terminator.
  char num[16];
  snprintf(num, sizeof num, "%u", StreamID->NumID);
  // With &= each append is still tried after one has failed, and a single failure makes the result
  // 0. The string may then hold part of an entry.
  int ok = 1;
  ok &= SdifStringAppend(SdifString, " ");
  ok &= SdifStringAppend(SdifString, num);
  ok &= SdifStringAppend(SdifString, " ");
  // Number 3 with source "file" and tree way "a/b" gives " 3 file:a/b;" and a newline, in the
  // order that SdifFGetOneStreamIDEntry parses.
  ok &= SdifStringAppend(SdifString, StreamID->Source);
  ok &= SdifStringAppend(SdifString, ":");
  ok &= SdifStringAppend(SdifString, StreamID->TreeWay);
  ok &= SdifStringAppend(SdifString, ";");
  ok &= SdifStringAppend(SdifString, "\n");
  return ok;
}

int SdifFAllStreamIDToSdifString(SdifFileT *SdifF, SdifStringT *SdifString)
{
  // A missing table gives 0, while an empty table gives 1 with nothing appended.
  if (!SdifF || !SdifF->StreamIDsTable)
    return 0;
  int ok = 1;
  SdifHashTableT *h = SdifF->StreamIDsTable->SIDHash;
  // Entries come out bucket by bucket and along each chain, so their order follows the hash and
  // not the stream number, unlike in SdifStreamIDTableVisit.
  for (uint32_t i = 0; i < h->HashSize; i++)
    for (SdifHashNT *e = h->Table[i]; e; e = e->Next)
      ok &= SdifFOneStreamIDToSdifString(SdifString, (SdifStreamIDT *)e->Data);
  return ok;
}

/* The number token as a stream number; text that is no number gives 0. */
static uint32_t SdifStreamIDNumber(const char *token)
{
  // Leading digits count even when other text follows: "12ab" gives 12.
  return (uint32_t)strtoul(token, NULL, 10);
}

/* A token reader over either a string or a stream, so that both forms
 * share one entry grammar. */
struct SdifSIDReader {
  SdifStringT *String;  /* string form when set */
  FILE *Stream;         /* stream form otherwise */
  size_t *NbCharRead;
};

// Picks the reader by whether String is set. Stream and NbCharRead are touched only in the stream
// form, so they may be null in the string form.
static int ReadStringUntil(SdifSIDReader *r, char *buf, size_t size, const char *end)
{
  if (r->String)
    return SdiffGetStringUntilfromSdifString(r->String, buf, size, end);
  return SdiffGetStringUntil(r->Stream, buf, size, r->NbCharRead, end);
}

// Makes the same choice for the tree way, which is read with ";" as its end set instead of
// CharsEnd.
static int ReadStringWeakUntil(SdifSIDReader *r, char *buf, size_t size, const char *end)
{
  if (r->String)
    return SdiffGetStringWeakUntilfromSdifString(r->String, buf, size, end);
  return SdiffGetStringWeakUntil(r->Stream, buf, size, r->NbCharRead, end);
}

static int SkipUntil(SdifSIDReader *r, const char *end)
{
  if (r->String) {
    // The string skipper wants a counter, but the string form reports no count, so the value is
    // dropped.
    size_t dummy = 0;
    return SdifSkipASCIIUntilfromSdifString(r->String, &dummy, end);
  }
  return SdifSkipASCIIUntil(r->Stream, r->NbCharRead, end);
}

/* Skips the rest of a dropped entry up to its ";". */
static int SkipToEntryEnd(SdifFileT *SdifF, SdifSIDReader *r)
{
  // The character that stopped the skip is returned even after a report, so that the caller's loop
  // can still see the end of the input.
  int c = SkipUntil(r, ";");
  SdifTestCharEnd(SdifF, c, ';', "", 0, "end of Stream ID skiped missing");
  return c;
}

/* One entry: number, blank, source ":", tree way ";". In the stream form a
 * "}" met where a number, a source or their delimiter stands ends the list. */
static int SdifFGetOneStreamIDEntry(SdifFileT *SdifF, SdifSIDReader *r)
{
  char num[SDIF_SID_TOKEN_SIZE];
  int c = ReadStringUntil(r, num, sizeof num, CharsEnd);
  if (c == eErrEof)
    return eErrEof;
  // An empty token before "}" is the regular end of the list. With digits in front, as in "12}",
  // the code goes on to the syntax report below, which then returns "}" as well.
  if (!r->String && c == '}' && num[0] == '\0')
    return '}';

  if (c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == '\v') {
    uint32_t numID = SdifStreamIDNumber(num);
    // The number is checked before the source is read, so a repeated entry is reported and skipped
    // whole and the first definition stays.
    if (SdifStreamIDTableGetSID(SdifF->StreamIDsTable, numID)) {
      char buf[64];
      snprintf(buf, sizeof buf, "StreamID : %u ", numID);
      _SdifFError(SdifF, eErrReDefined, buf);
      return SkipToEntryEnd(SdifF, r);
    }
    char source[SDIF_SID_TOKEN_SIZE];
    c = ReadStringUntil(r, source, sizeof source, CharsEnd);
    if (!SdifTestCharEnd(SdifF, c, ':', source, 0, "Stream ID Source")) {
      // The entry is already over at ";". Skipping from here would run on to the next ";" and lose
      // the following entry too.
      if (c == ';')
        return c;
      // The closing brace has been consumed, so it must be handed back for SdifFGetAllStreamID to
      // stop its loop.
      if (!r->String && c == '}')
        return c;
      return SkipToEntryEnd(SdifF, r);
    }
    char treeWay[SDIF_SID_TOKEN_SIZE];
    // Ending at ";" alone leaves blanks, commas and colons free for use inside the tree way.
    c = ReadStringWeakUntil(r, treeWay, sizeof treeWay, ";");
    // The entry is stored only once its ";" was seen, so a tree way cut off by the end of input
    // leaves no entry behind.
    if (SdifTestCharEnd(SdifF, c, ';', treeWay, 0, "end of Stream ID TreeWay"))
      SdifStreamIDTablePutSID(SdifF->StreamIDsTable, numID, source, treeWay);
    else if (c == eErrTokenLength)
      return SkipToEntryEnd(SdifF, r); /* the rest of an overlong tree way */
    return c;
  }

  // The 96 extra bytes leave room for the fixed words, the character code and the character around
  // a token of full length.
  char buf[SDIF_SID_TOKEN_SIZE + 96];
  snprintf(buf, sizeof buf, "Wait a space_char after NumId '%s', read char: (%d) '%c'", num, c,
           (char)c);
  _SdifFError(SdifF, eErrSyntax, buf);
  // Same recovery as for a bad source: a delimiter that already ended the entry or the list is
  // returned, anything else is skipped up to ";".
  if (c == ';' || (!r->String && c == '}'))
    return c;
  return SkipToEntryEnd(SdifF, r);
}

int SdifFGetOneStreamIDfromSdifString(SdifFileT *SdifF, SdifStringT *SdifString)
{
  if (!SdifF || !SdifString)
    return eErrEof;
  SdifSIDReader r = {SdifString, NULL, NULL};
  return SdifFGetOneStreamIDEntry(SdifF, &r);
}

size_t SdifFGetAllStreamIDfromSdifString(SdifFileT *SdifF, SdifStringT *SdifString)
{
  if (!SdifF || !SdifString)
    return 0;
  // The second exit is needed because a read can meet the end of the string without completing an
  // entry.
  while (!SdifStringIsEOS(SdifString))
    if (SdifFGetOneStreamIDfromSdifString(SdifF, SdifString) == eErrEof)
      break;
  // Marks the stream IDs as read; SdifFGetAllStreamID tests this mark to report a further chunk.
  SdifF->StreamIDPass = 1;
  return 0;
}

int SdifFGetOneStreamID(SdifFileT *SdifF, int Verbose, size_t *NbBytesRead)
{
  FILE *f = SdifFGetFILE_SwitchVerbose(SdifF, Verbose);
  if (!f)
    return eErrEof;
  size_t dummy = 0;
  // The stream readers are handed this counter on each call, so a local one stands in when the
  // caller wants no count.
  SdifSIDReader r = {NULL, f, NbBytesRead ? NbBytesRead : &dummy};
  return SdifFGetOneStreamIDEntry(SdifF, &r);
}

size_t SdifFGetAllStreamID(SdifFileT *SdifF, int Verbose)
{
  if (!SdifF)
    return 0;
  // The text form is selected by 't' and gets no warning; the warning concerns the older form
  // inside a binary file.
  if (Verbose != 't') {
    FILE *out = SdifMessageStream();
    fprintf(out, "*Sdif* %s\n",
            "Warning, this file uses an intermediate format for the stream ID table.  "
            "Portablity with programs not using the Orvane SDIF library is not guaranteed.");
    fflush(out);
  }
  // A repeated chunk is reported but still read. Its new numbers join the table, and numbers
  // already there are refused entry by entry.
  if (SdifF->StreamIDPass)
    _SdifFError(SdifF, eErrOnlyOneChunk, "1IDS");
  FILE *f = SdifFGetFILE_SwitchVerbose(SdifF, Verbose);
  if (!f)
    return 0;
  size_t count = 0;
  char token[SDIF_SID_TOKEN_SIZE];
  int c = SdiffGetStringUntil(f, token, sizeof token, &count, SdifReservedChars);
  // Text in front of "{" makes the test fail even though the brace itself was found. The return
  // then leaves StreamIDPass as it was.
  if (!SdifTestCharEnd(SdifF, c, '{', token, token[0] != '\0', "Begin of StreamID declarations"))
    return count;
  for (;;) {
    // One counter runs through the opening brace and all entries, so the result covers the whole
    // list. A ";" means that one entry ended and the loop goes on.
    c = SdifFGetOneStreamID(SdifF, Verbose, &count);
    if (c == '}' || c == eErrEof)
      break;
  }
  SdifF->StreamIDPass = 1;
  return count;
}

size_t SdifFScanAllStreamID(SdifFileT *SdifF)
{
  return SdifFGetAllStreamID(SdifF, 't');
}

static size_t SdifPrintCount(int n)
{
  // fprintf answers a negative number on failure; cast directly to size_t, -1 would become a huge
  // count and spoil the sum.
  return n > 0 ? (size_t)n : 0;
}

size_t SdifFPutOneStreamID(SdifFileT *SdifF, SdifStreamIDT *StreamID)
{
  FILE *f = SdifF ? SdifF->TextStream : NULL;
  // A missing text stream is reported, whereas a null entry below just writes nothing.
  if (!f) {
    _SdifFError(SdifF, eErrUnDefined, "SdifFile->TextStream");
    return 0;
  }
  if (!StreamID)
    return 0;
  size_t n = SdifPrintCount(fprintf(f, "  %u ", StreamID->NumID));
  n += SdifPrintCount(fprintf(f, "%s:", StreamID->Source));
  n += SdifPrintCount(fprintf(f, "%s;\n", StreamID->TreeWay));
  return n;
}

size_t SdifFPutAllStreamID(SdifFileT *SdifF)
{
  FILE *f = SdifF ? SdifF->TextStream : NULL;
  if (!f) {
    _SdifFError(SdifF, eErrUnDefined, "SdifFile->TextStream");
    return 0;
  }
  // The braces are written even without a table, which gives an empty list that still has the "{"
  // SdifFGetAllStreamID asks for.
  size_t n = SdifPrintCount(fprintf(f, "{\n"));
  if (SdifF->StreamIDsTable) {
    SdifHashTableT *h = SdifF->StreamIDsTable->SIDHash;
    for (uint32_t i = 0; i < h->HashSize; i++)
      for (SdifHashNT *e = h->Table[i]; e; e = e->Next)
        n += SdifFPutOneStreamID(SdifF, (SdifStreamIDT *)e->Data);
  }
  n += SdifPrintCount(fprintf(f, "}"));
  return n;
}

/* ------------------------------------------------------------------ */
/* "1IDS" chunk of a binary file                                       */
/* ------------------------------------------------------------------ */

size_t SdifFReadAllStreamID(SdifFileT *SdifF)
{
  // Hands over one parser for each chunk form: the string parser for the current one and the
  // stream parser for the older one.
  return SdifFReadTextChunk(SdifF, "1IDS", SdifFGetAllStreamIDfromSdifString,
                            SdifFGetAllStreamID);
}

size_t SdifFWriteAllStreamID(SdifFileT *SdifF)
{
  return SdifFWriteTextChunk(SdifF, e1IDS, SDIF_IDS_STREAMID, SdifFAllStreamIDToSdifString);
}
