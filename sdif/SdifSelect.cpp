/* Selections appended to file names: parsing, value lists, masks and tests. */
#include "SdifSelect.h"

#include <math.h>
#include <stdlib.h>
#include <string.h>

#include "SdifErrMess.h"
#include "SdifFile.h"
#include "SdifFrame.h"
#include "SdifHard_OS.h"
#include "SdifInternal.h"
#include "SdifList.h"
#include "SdifMatrix.h"
#include "SdifString.h"

/* The lengths and first characters are also set statically, so that a
 * selection can be parsed even before SdifInitSelect has run. */
const char *SdifSelectSeparators[SDIF_SELECT_NUM_TOKENS] = {
    "::", "#", ":", "/", ".", "_", "@", ",", "-", "+", "??"};
int SdifSelectSeparatorLen[SDIF_SELECT_NUM_TOKENS] = {2, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0};
// Ten first characters plus the closing NUL, which lands in the slot of eSelNone. selReadValue
// hands this to strchr as a set of characters that end a signature, so it has to stay a valid C
// string.
char sep_first[SDIF_SELECT_NUM_TOKENS] = ":#:/._@,-+";
const char *SdifSelectWhitespace = " \t\r\n";

// Derives both tables from SdifSelectSeparators, so that they agree with the strings now in it. An
// empty separator would put a NUL into sep_first and cut off the characters after it for strchr.
int SdifInitSelect(void)
{
  for (int i = 0; i < eSelNone; i++) {
    SdifSelectSeparatorLen[i] = (int)strlen(SdifSelectSeparators[i]);
    sep_first[i] = SdifSelectSeparators[i][0];
  }
  SdifSelectSeparatorLen[eSelNone] = 0;
  sep_first[eSelNone] = '\0';
  return 1;
}

/* ------------------------------------------------------------------------ */
/* Elements                                                                  */

static char *selCopyString(const char *text)
{
  // NULL stays NULL, which lets selAppendCopy pass the strings of numeric elements through here
  // without a test of its own.
  if (!text)
    return NULL;
  size_t n = strlen(text) + 1;
  char *copy = (char *)malloc(n);
  if (!copy) {
    _SdifFError(NULL, eErrAllocFail, "SdifSelectElement String");
    return NULL;
  }
  memcpy(copy, text, n);
  return copy;
}

// Takes a void pointer because SdifInitSelectionLists gives it to SdifCreateList as the function
// that destroys elements. Numeric elements have NULL strings, which free accepts.
void SdifKillSelectElement(void *victim)
{
  SdifSelectElementT *elem = (SdifSelectElementT *)victim;
  if (!elem)
    return;
  free(elem->Value.String);
  free(elem->RangeValue.String);
  free(elem);
}

/* Appends a copy of proto (strings copied too). */
static void selAppendCopy(SdifListT *list, const SdifSelectElementT *proto)
{
  if (!list)
    return;
  SdifSelectElementT *elem = (SdifSelectElementT *)calloc(1, sizeof(SdifSelectElementT));
  if (!elem) {
    _SdifFError(NULL, eErrAllocFail, "SdifSelectElement");
    return;
  }
  *elem = *proto;
  // The structure assignment copied the caller's pointers. They are replaced by private copies,
  // because SdifKillSelectElement later frees whatever the element holds.
  elem->Value.String = selCopyString(proto->Value.String);
  elem->RangeValue.String = selCopyString(proto->RangeValue.String);
  // A comparison of the count before and after shows whether the list took the element. If it did,
  // the list owns it from here on.
  int before = SdifListGetNbData(list);
  SdifListPutTail(list, elem);
  if (SdifListGetNbData(list) == before)
    SdifKillSelectElement(elem);  /* no node for it: do not leak it */
}

// A range kind of 0 is neither eSelRange nor eSelDelta, so the tests and interval functions take
// their default branch and treat the element as a single value.
void SdifSelectAddInt(SdifListT *list, int x)
{
  SdifSelectAddIntRange(list, x, (SdifSelectTokenE)0, 0);
}

void SdifSelectAddReal(SdifListT *list, double x)
{
  SdifSelectAddRealRange(list, x, (SdifSelectTokenE)0, 0.0);
}

void SdifSelectAddSignature(SdifListT *list, SdifSignature x)
{
  SdifSelectAddSignatureRange(list, x, (SdifSelectTokenE)0, 0);
}

void SdifSelectAddString(SdifListT *list, const char *x)
{
  SdifSelectAddStringRange(list, x, (SdifSelectTokenE)0, NULL);
}

// For eSelRange the second number is the other end, in either order; for eSelDelta it is the
// distance to both sides. The value 10 with 3 thus covers 3 to 10 as a range and 7 to 13 as a
// delta.
void SdifSelectAddIntRange(SdifListT *list, int x, SdifSelectTokenE rt, int range)
{
  SdifSelectElementT e;
  // Clearing the whole element leaves both String members NULL; selAppendCopy would otherwise try
  // to copy text from a stray pointer.
  memset(&e, 0, sizeof e);
  e.Value.Int = x;
  e.RangeValue.Int = range;
  e.RangeKind = rt;
  selAppendCopy(list, &e);
}

void SdifSelectAddRealRange(SdifListT *list, double x, SdifSelectTokenE rt, double range)
{
  SdifSelectElementT e;
  memset(&e, 0, sizeof e);
  e.Value.Real = x;
  e.RangeValue.Real = range;
  e.RangeKind = rt;
  selAppendCopy(list, &e);
}

void SdifSelectAddSignatureRange(SdifListT *list, SdifSignature x, SdifSelectTokenE rt,
                                 SdifSignature range)
{
  SdifSelectElementT e;
  memset(&e, 0, sizeof e);
  e.Value.Signature = x;
  e.RangeValue.Signature = range;
  e.RangeKind = rt;
  selAppendCopy(list, &e);
}

// The range text is stored and copied, but SdifSelectTestString compares Value.String alone, so it
// does not widen what matches.
void SdifSelectAddStringRange(SdifListT *list, const char *x, SdifSelectTokenE rt,
                              const char *range)
{
  SdifSelectElementT e;
  memset(&e, 0, sizeof e);
  e.Value.String = (char *)x;  /* copied by selAppendCopy */
  e.RangeValue.String = (char *)range;
  e.RangeKind = rt;
  selAppendCopy(list, &e);
}

// The copies have strings of their own, so either list can be destroyed without touching the
// other. A list of two elements appended to itself ends up with four, since the walk stops at the
// tail noted before the first append.
SdifListT *SdifSelectAppendList(SdifListT *target, SdifListT *source)
{
  if (!target || !source)
    return target;
  /* Walk the nodes directly: the source's cursor stays where it is, and a
   * list appended to itself copies only its original elements. */
  SdifListNodeT *last = source->Tail;
  for (SdifListNodeT *node = source->Head; node; node = node->Next) {
    selAppendCopy(target, (SdifSelectElementT *)node->Data);
    if (node == last)
      break;
  }
  return target;
}

/* ------------------------------------------------------------------------ */
/* Reading lists                                                             */

static SdifSelectElementT *selFirst(SdifListT *l)
{
  if (!l)
    return NULL;
  // An empty list is handled apart so that SdifListGetHead is not asked for a head that does not
  // exist.
  if (SdifListIsEmpty(l)) {
    SdifListInitLoop(l);
    return NULL;
  }
  return (SdifSelectElementT *)SdifListGetHead(l);
}

// Advances the cursor kept in the list itself, so two loops over the same list cannot run
// independently.
static SdifSelectElementT *selNext(SdifListT *l)
{
  if (!l || !SdifListIsNext(l))
    return NULL;
  return (SdifSelectElementT *)SdifListGetNext(l);
}

// Returns the base value and ignores any range: an element covering 3 to 7, stored as 3 and 7,
// yields 3. The default is returned for a NULL or empty list.
int SdifSelectGetFirstInt(SdifListT *l, int defval)
{
  SdifSelectElementT *e = selFirst(l);
  return e ? e->Value.Int : defval;
}

double SdifSelectGetFirstReal(SdifListT *l, double defval)
{
  SdifSelectElementT *e = selFirst(l);
  return e ? e->Value.Real : defval;
}

SdifSignature SdifSelectGetFirstSignature(SdifListT *l, SdifSignature defval)
{
  SdifSelectElementT *e = selFirst(l);
  return e ? e->Value.Signature : defval;
}

const char *SdifSelectGetFirstString(SdifListT *l, const char *defval)
{
  SdifSelectElementT *e = selFirst(l);
  return e ? e->Value.String : defval;
}

// The end of the list is reported as 0, so a stored signature of 0 cannot be told from it.
SdifSignature SdifSelectGetNextSignature(SdifListT *l)
{
  SdifSelectElementT *e = selNext(l);
  return e ? e->Value.Signature : 0;
}

const char *SdifSelectGetNextString(SdifListT *l)
{
  SdifSelectElementT *e = selNext(l);
  return e ? e->Value.String : NULL;
}

// Interval ends are computed in 64 bits and can leave the 32-bit range: 2147483647 with a delta of
// 1 has the upper end 2147483648, which is stored as 2147483647.
static int32_t selClampInt32(int64_t v)
{
  if (v > INT32_MAX)
    return INT32_MAX;
  if (v < INT32_MIN)
    return INT32_MIN;
  return (int32_t)v;
}

/* The element's interval as (lo, hi), values as stored. */
static void selNormaliseInt(const SdifSelectElementT *e, int64_t *lo, int64_t *hi)
{
  // Widening first keeps both the negation of the smallest 32-bit delta and the sums below from
  // overflowing. The sign of a delta does not matter: 10 with -3 gives 7 to 13.
  int64_t v = e->Value.Int, r = e->RangeValue.Int;
  switch (e->RangeKind) {
  case eSelRange:
    *lo = v < r ? v : r;
    *hi = v < r ? r : v;
    break;
  case eSelDelta:
    r = r < 0 ? -r : r;
    *lo = v - r;
    *hi = v + r;
    break;
  default:
    *lo = *hi = v;
    break;
  }
}

// Same scheme as selNormaliseInt: ordered ends for a range, the absolute distance for a delta, and
// lo equal to hi for a single value.
static void selNormaliseReal(const SdifSelectElementT *e, double *lo, double *hi)
{
  double v = e->Value.Real, r = e->RangeValue.Real;
  switch (e->RangeKind) {
  case eSelRange:
    *lo = v < r ? v : r;
    *hi = v < r ? r : v;
    break;
  case eSelDelta:
    *lo = v - fabs(r);
    *hi = v + fabs(r);
    break;
  default:
    *lo = *hi = v;
    break;
  }
}

// Returns 1 with range filled, or 0 at the end of the list. The cursor moves on even if range is
// NULL. With normalise set, the result is an ordered eSelRange whatever was stored, so a single 5
// comes back as 5 to 5.
int SdifSelectGetNextIntRange(SdifListT *l, SdifSelectElementT *range, int normalise)
{
  SdifSelectElementT *e = selNext(l);
  if (!e || !range)
    return 0;
  // Also clears the String members, so the caller never receives pointers to text that the list
  // owns.
  memset(range, 0, sizeof *range);
  if (normalise) {
    int64_t lo, hi;
    selNormaliseInt(e, &lo, &hi);
    range->Value.Int = selClampInt32(lo);
    range->RangeValue.Int = selClampInt32(hi);
    range->RangeKind = eSelRange;
  } else {
    range->Value.Int = e->Value.Int;
    range->RangeValue.Int = e->RangeValue.Int;
    range->RangeKind = e->RangeKind;
  }
  return 1;
}

// Real counterpart of SdifSelectGetNextIntRange; the ends are doubles and need no clamping.
int SdifSelectGetNextRealRange(SdifListT *l, SdifSelectElementT *range, int normalise)
{
  SdifSelectElementT *e = selNext(l);
  if (!e || !range)
    return 0;
  memset(range, 0, sizeof *range);
  if (normalise) {
    selNormaliseReal(e, &range->Value.Real, &range->RangeValue.Real);
    range->RangeKind = eSelRange;
  } else {
    range->Value.Real = e->Value.Real;
    range->RangeValue.Real = e->RangeValue.Real;
    range->RangeKind = e->RangeKind;
  }
  return 1;
}

/* ------------------------------------------------------------------------ */
/* Masks                                                                     */

static void selMaskEmpty(SdifSelectIntMaskT *mask)
{
  // Overwrites Flags without freeing it, which suits memory not yet initialised; SdifInitIntMask
  // frees first. With no flags and Default 1, the mask lets every number pass.
  mask->NumSelected = 0;
  mask->MaxIndex = 0;
  mask->Flags = NULL;
  mask->Default = 1;
}

// Flags must be NULL or a heap block on entry, since it is freed. A structure that was never set
// up has to go through selMaskEmpty instead.
void SdifInitIntMask(SdifSelectIntMaskT *mask)
{
  if (!mask)
    return;
  free(mask->Flags);
  selMaskEmpty(mask);
}

/* Interval of an integer element over unsigned 32-bit values: a delta's
 * lower end does not go below 0. */
static void selIntInterval(const SdifSelectElementT *e, int64_t *lo, int64_t *hi)
{
  // The stored signed value is read as unsigned, so -1 stands for 4294967295. The 64-bit type
  // leaves room for adding a delta to it.
  int64_t v = (uint32_t)e->Value.Int;
  switch (e->RangeKind) {
  case eSelRange: {
    int64_t r = (uint32_t)e->RangeValue.Int;
    *lo = v < r ? v : r;
    *hi = v < r ? r : v;
    break;
  }
  case eSelDelta: {
    int64_t d = e->RangeValue.Int;
    d = d < 0 ? -d : d;
    *lo = v - d < 0 ? 0 : v - d;
    *hi = v + d;
    break;
  }
  default:
    *lo = *hi = v;
    break;
  }
}

// Builds the flags in two passes: the first finds the highest number and so the size, the second
// marks the intervals. An empty list leaves Default at 1, so everything passes, whereas a list
// with elements switches Default to 0 and rejects whatever it does not name.
void SdifSelectGetIntMask(SdifListT *l, SdifSelectIntMaskT *mask)
{
  if (!mask)
    return;
  SdifInitIntMask(mask);
  if (!l || SdifListIsEmpty(l))
    return;

  /* Flags above SDIF_SELECT_MAX_INDEX are never built: the parser refuses such
   * values, lists built by callers are cut there. */
  const int64_t bound = SDIF_SELECT_MAX_INDEX;
  int64_t maxHi = -1;
  int clipped = 0;
  for (SdifListNodeT *n = l->Head; n; n = n->Next) {
    int64_t lo, hi;
    selIntInterval((SdifSelectElementT *)n->Data, &lo, &hi);
    if (hi > bound) {
      clipped = 1;
      hi = bound;
    }
    // An element lying wholly above the bound has lo greater than the cut hi and must not
    // influence the size.
    if (lo <= hi && hi > maxHi)
      maxHi = hi;
  }
  if (clipped)
    fprintf(SdifStdErr ? SdifStdErr : stderr, "*Sdif* selection values above %u are ignored\n",
            SDIF_SELECT_MAX_INDEX);

  mask->Default = 0;
  // One flag is allocated even when nothing is selectable, so that a NULL Flags after a non-empty
  // list means a failed allocation. SdifSelectionSetStreams relies on that.
  mask->MaxIndex = maxHi < 0 ? 0 : (uint32_t)maxHi;
  mask->Flags = (int32_t *)calloc((size_t)mask->MaxIndex + 1, sizeof(int32_t));
  // NumSelected and Default are both 0 at this point, so after a failed allocation the mask
  // selects nothing.
  if (!mask->Flags) {
    mask->MaxIndex = 0;
    _SdifFError(NULL, eErrAllocFail, "SdifSelectIntMask");
    return;
  }
  if (maxHi < 0)
    return;  /* nothing selectable: the mask selects nothing */

  /* Interval starts and ends as differences, then one running sum: the cost
   * is one pass over the elements plus one over the flags. */
  int32_t *f = mask->Flags;
  // For the intervals 2 to 4 and 3 to 5 the differences are 0 0 1 1 0 -1 and the running sums 0 0
  // 1 2 2 1. Flags 2 to 5 become 1 and NumSelected is 4: overlaps and duplicates count once.
  for (SdifListNodeT *n = l->Head; n; n = n->Next) {
    int64_t lo, hi;
    selIntInterval((SdifSelectElementT *)n->Data, &lo, &hi);
    if (hi > bound)
      hi = bound;
    if (lo > hi)
      continue;
    f[lo]++;
    // An interval that ends at maxHi runs to the last flag, and its closing entry would lie beyond
    // the array.
    if (hi < maxHi)
      f[hi + 1]--;
  }
  int64_t depth = 0;
  uint32_t count = 0;
  for (uint32_t i = 0; i <= mask->MaxIndex; i++) {
    // The difference has to be added before the same slot is overwritten with its final 0 or 1.
    depth += f[i];
    f[i] = depth > 0 ? 1 : 0;
    count += (uint32_t)f[i];
  }
  mask->NumSelected = count;
}

// Numbers above MaxIndex, and masks without a selected number, are answered by Default. A NULL
// mask restricts nothing.
int SdifSelectTestIntMask(const SdifSelectIntMaskT *mask, uint32_t cand)
{
  if (!mask)
    return 1;
  if (mask->NumSelected != 0 && mask->Flags && cand <= mask->MaxIndex)
    return mask->Flags[cand];
  return mask->Default;
}

/* ------------------------------------------------------------------------ */
/* List tests                                                                */

int SdifSelectTestIntRange(const SdifSelectElementT *elem, int cand)
{
  // Values are compared as unsigned 32-bit numbers, as selIntInterval does, so that a direct test
  // agrees with a mask built from the same element.
  if (!elem)
    return 0;
  uint32_t v = (uint32_t)elem->Value.Int, n = (uint32_t)cand;
  switch (elem->RangeKind) {
  case eSelRange: {
    uint32_t r = (uint32_t)elem->RangeValue.Int;
    uint32_t lo = v < r ? v : r, hi = v < r ? r : v;
    return lo <= n && n <= hi;
  }
  case eSelDelta: {
    int64_t d = elem->RangeValue.Int;
    // A 64-bit difference cannot wrap around: value 2 and candidate 5 give -3, which a delta of 3
    // accepts and a delta of 2 rejects.
    int64_t diff = (int64_t)v - (int64_t)n;
    return (diff < 0 ? -diff : diff) <= (d < 0 ? -d : d);
  }
  default:
    return v == n;
  }
}

// The ends of a range may be stored in either order and both belong to it. A single value needs
// exact equality; a tolerance has to be expressed as a delta. A candidate that is NaN matches
// nothing.
int SdifSelectTestRealRange(const SdifSelectElementT *elem, double cand)
{
  if (!elem)
    return 0;
  double v = elem->Value.Real, r = elem->RangeValue.Real;
  switch (elem->RangeKind) {
  case eSelRange:
    return (v < r ? v : r) <= cand && cand <= (v < r ? r : v);
  case eSelDelta:
    return fabs(v - cand) <= fabs(r);
  default:
    return v == cand;
  }
}

// A missing or empty list means no restriction and accepts any candidate. The elements are
// alternatives, so the first match decides.
int SdifSelectTestInt(SdifListT *list, int cand)
{
  if (!list || !list->Head)
    return 1;
  for (SdifListNodeT *n = list->Head; n; n = n->Next)
    if (SdifSelectTestIntRange((SdifSelectElementT *)n->Data, cand))
      return 1;
  return 0;
}

int SdifSelectTestReal(SdifListT *list, double cand)
{
  if (!list || !list->Head)
    return 1;
  /* Consecutive frames usually fall into the interval that matched last. */
  if (list->Curr && SdifSelectTestRealRange((SdifSelectElementT *)list->Curr->Data, cand))
    return 1;
  for (SdifListNodeT *n = list->Head; n; n = n->Next)
    if (SdifSelectTestRealRange((SdifSelectElementT *)n->Data, cand)) {
      // Curr is also the cursor used for stepping through the list, so testing a time in the
      // middle of a loop over this same list disturbs that loop.
      list->Curr = n;
      return 1;
    }
  return 0;
}

// Compares base values for equality; range kinds play no part for signatures.
int SdifSelectTestSignature(SdifListT *list, SdifSignature cand)
{
  if (!list || !list->Head)
    return 1;
  for (SdifListNodeT *n = list->Head; n; n = n->Next)
    if (((SdifSelectElementT *)n->Data)->Value.Signature == cand)
      return 1;
  return 0;
}

int SdifSelectTestString(SdifListT *list, const char *cand)
{
  if (!list || !list->Head)
    return 1;
  for (SdifListNodeT *n = list->Head; n; n = n->Next) {
    const char *s = ((SdifSelectElementT *)n->Data)->Value.String;
    // A NULL on either side never matches, and strcmp must not be given one.
    if (s && cand && strcmp(s, cand) == 0)
      return 1;
  }
  return 0;
}

/* ------------------------------------------------------------------------ */
/* Frame, matrix, row and column tests                                       */

int SdifFrameIsSelected(const SdifFrameHeaderT *p, SdifSelectionT *sel)
{
  if (!p)
    return 0;
  if (!sel)
    return 1;
  // A frame carrying this particular NumID skips the stream test, but still has to pass the time
  // and signature tests below.
  if (p->NumID != 0xFFFFFFFFu && !SdifSelectTestIntMask(&sel->streammask, p->NumID))
    return 0;
  return SdifSelectTestReal(sel->time, p->Time) &&
         SdifSelectTestSignature(sel->frame, p->Signature);
}

int SdifFCurrFrameIsSelected(SdifFileT *file)
{
  // Without a file the answer is 0, unlike the row and column tests below, which answer 1 in that
  // case.
  return file ? SdifFrameIsSelected(file->CurrFramH, file->Selection) : 0;
}

int SdifMatrixIsSelected(const SdifMatrixHeaderT *p, SdifSelectionT *sel)
{
  if (!p)
    return 0;
  return sel ? SdifSelectTestSignature(sel->matrix, p->Signature) : 1;
}

int SdifFCurrMatrixIsSelected(SdifFileT *file)
{
  return file ? SdifMatrixIsSelected(file->CurrMtrxH, file->Selection) : 0;
}

// Rows count from 1, as selCountInMatrix assumes. A negative row turns into a large unsigned
// number and, when above MaxIndex, is answered by the mask's Default.
int SdifFRowIsSelected(SdifFileT *file, int row)
{
  if (!file || !file->Selection)
    return 1;
  return SdifSelectTestIntMask(&file->Selection->rowmask, (uint32_t)row);
}

int SdifFColumnIsSelected(SdifFileT *file, int col)
{
  if (!file || !file->Selection)
    return 1;
  return SdifSelectTestIntMask(&file->Selection->colmask, (uint32_t)col);
}

// Counts flagged numbers, so 0 is also returned when there is no stream restriction and every
// stream passes. Streams admitted through Default are not included.
int SdifFNumStreamsSelected(SdifFileT *file)
{
  if (!file || !file->Selection)
    return 0;
  return (int)file->Selection->streammask.NumSelected;
}

/* Number of the integers 1..nb the mask selects.  This is the number of rows
 * (columns) a reader delivers, also when the selection names numbers beyond
 * the current matrix or the number 0. */
static int selCountInMatrix(const SdifSelectIntMaskT *mask, uint32_t nb)
{
  // Without flags to look at, Default decides for the whole matrix: every row or column, or none.
  if (mask->NumSelected == 0 || !mask->Flags)
    return mask->Default ? (int)nb : 0;
  // For 5 rows and a selection of 2 to 8, last is 5 and the loop counts 2, 3, 4 and 5, giving 4,
  // although NumSelected is 7.
  uint32_t last = nb < mask->MaxIndex ? nb : mask->MaxIndex;
  int count = 0;
  for (uint32_t i = 1; i <= last; i++)
    count += mask->Flags[i] ? 1 : 0;
  // Numbers past the last flag follow Default: with MaxIndex 3 and 10 rows, 7 more are counted.
  if (mask->Default && nb > mask->MaxIndex)
    count += (int)(nb - mask->MaxIndex);
  return count;
}

// With a current matrix the result is limited to its rows. Without one it is the plain count of
// the mask, which can include row 0 and is 0 when rows are unrestricted.
int SdifFNumRowsSelected(SdifFileT *file)
{
  if (!file)
    return 0;
  uint32_t nb = file->CurrMtrxH ? file->CurrMtrxH->NbRow : 0;
  if (!file->Selection)
    return (int)nb;
  if (!file->CurrMtrxH)
    return (int)file->Selection->rowmask.NumSelected;
  return selCountInMatrix(&file->Selection->rowmask, nb);
}

int SdifFNumColumnsSelected(SdifFileT *file)
{
  if (!file)
    return 0;
  uint32_t nb = file->CurrMtrxH ? file->CurrMtrxH->NbCol : 0;
  if (!file->Selection)
    return (int)nb;
  if (!file->CurrMtrxH)
    return (int)file->Selection->colmask.NumSelected;
  return selCountInMatrix(&file->Selection->colmask, nb);
}

/* ------------------------------------------------------------------------ */
/* Parser                                                                    */

typedef enum { eSelValInt, eSelValReal, eSelValSignature } SelValueKindE;

static int selIsBlank(char c)
{
  // strchr also finds the terminating NUL of the set, so without the first test the end of the
  // text would pass as a blank and selSkipBlanks would run past it.
  return c != '\0' && strchr(SdifSelectWhitespace, c) != NULL;
}

static void selSkipBlanks(SdifSelectContextT *ctx)
{
  while (selIsBlank(*ctx->Current))
    ctx->Current++;
}

// Takes the first table entry that matches, so "::" has to stand before ":" in
// SdifSelectSeparators. eSelNone comes back both at the end of the text and before text that is no
// separator; Current is then left in place and callers look at the character there to tell the two
// apart.
static SdifSelectTokenE selGetToken(SdifSelectContextT *ctx)
{
  selSkipBlanks(ctx);
  ctx->Symbol = ctx->Current;
  ctx->Token = eSelNone;
  for (int i = 0; i < eSelNone; i++) {
    int len = SdifSelectSeparatorLen[i];
    if (len > 0 && strncmp(ctx->Current, SdifSelectSeparators[i], (size_t)len) == 0) {
      ctx->Token = (SdifSelectTokenE)i;
      ctx->Current += len;
      break;
    }
  }
  return ctx->Token;
}

// Expects the four arguments of SEL_MSG_ARGS first and in that order; arguments for text appended
// to the format follow them.
#define SEL_MSG_HEAD "ERROR: SDIF selection: can't parse %s from '%s'\n(recently read: '%.*s'):\n"
// The third argument is the precision for '%.*s' and limits the quoted input to the part before
// Symbol. It has to be an int, hence the cast.
#define SEL_MSG_ARGS(ctx, name) \
  (name), (ctx)->Symbol, (int)((ctx)->Symbol - (ctx)->Input), (ctx)->Input

static void selMsgNoValue(const SdifSelectContextT *ctx, const char *name)
{
  fprintf(stderr, SEL_MSG_HEAD "Can't read value from '%s'\n\n\n", SEL_MSG_ARGS(ctx, name),
          ctx->Current);
}

static void selMsgNoSeparator(const SdifSelectContextT *ctx, const char *name, const char *at)
{
  fprintf(stderr, SEL_MSG_HEAD "No separator after value '%s'\n\n\n", SEL_MSG_ARGS(ctx, name), at);
}

static void selMsgRangeNotPermitted(const SdifSelectContextT *ctx, const char *name)
{
  fprintf(stderr, SEL_MSG_HEAD "Range only permitted with numerical values\n\n\n",
          SEL_MSG_ARGS(ctx, name));
}

static void selMsgMalformedRange(const SdifSelectContextT *ctx, const char *name)
{
  fprintf(stderr, SEL_MSG_HEAD "Malformed range expression\n\n\n", SEL_MSG_ARGS(ctx, name));
}

static void selMsgSecondRange(const SdifSelectContextT *ctx, const char *name)
{
  fprintf(stderr, SEL_MSG_HEAD "Another range symbol '%s' after complete range\n\n",
          SEL_MSG_ARGS(ctx, name), SdifSelectSeparators[ctx->Token]);
}

// Quotes the text from elemStart up to Current, so Current must already be past the offending
// number; selReadValue sees to that before it reports the range error.
static void selMsgOutOfRange(const SdifSelectContextT *ctx, const char *name,
                             const char *elemStart)
{
  fprintf(stderr, SEL_MSG_HEAD "Value out of range (0 to %u) in '%.*s'\n\n\n",
          SEL_MSG_ARGS(ctx, name), SDIF_SELECT_MAX_INDEX, (int)(ctx->Current - elemStart),
          elemStart);
}

static void selMsgOpenAfterValue(const SdifSelectContextT *ctx, const char *name)
{
  fprintf(stderr, SEL_MSG_HEAD "Selection start '%s' after value\n\n\n",
          SEL_MSG_ARGS(ctx, name), SdifSelectSeparators[eSelOpen]);
}

// With eSelReadNone, Current stays at the start of the missing value; in the other two cases it
// has moved past the text that was read.
typedef enum { eSelReadOk, eSelReadNone, eSelReadOutOfRange } SelReadResultE;

/* Reads one value at Current; Symbol marks where it begins. */
static SelReadResultE selReadValue(SdifSelectContextT *ctx, SelValueKindE kind,
                                   SdifSelectValueT *out)
{
  selSkipBlanks(ctx);
  ctx->Symbol = ctx->Current;
  char *end = NULL;
  switch (kind) {
  case eSelValInt: {
    // strtol takes a leading sign, so -5 is consumed whole and reported as out of range rather
    // than as a missing value. Base 10 makes 010 mean ten.
    long v = strtol(ctx->Current, &end, 10);
    if (end == ctx->Current)
      return eSelReadNone;
    ctx->Current = end;
    if (v < 0 || v > (long)SDIF_SELECT_MAX_INDEX)
      return eSelReadOutOfRange;
    out->Int = (int32_t)v;
    return eSelReadOk;
  }
  case eSelValReal: {
    // strtod takes as much as forms a number, so 1.2 is one value although "." is also a
    // separator, and the minus in 1e-3 belongs to the exponent.
    double v = strtod(ctx->Current, &end);
    if (end == ctx->Current)
      return eSelReadNone;
    ctx->Current = end;
    out->Real = v;
    return eSelReadOk;
  }
  case eSelValSignature:
  default: {
    const char *p = ctx->Current;
    // A signature ends at the first character of any separator, so in "1TRC,1FQ0" it stops at the
    // comma. Blanks are not in the set and do not end it.
    while (*p && !strchr(sep_first, *p))
      p++;
    if (p == ctx->Current)
      return eSelReadNone;
    // Zero filling terminates the text for SdifStringToSignature. Shorter names are accepted, and
    // characters beyond the fourth are consumed but dropped.
    char buf[5] = {0, 0, 0, 0, 0};
    size_t n = (size_t)(p - ctx->Current);
    memcpy(buf, ctx->Current, n < 4 ? n : 4);
    out->Signature = SdifStringToSignature(buf);
    ctx->Current = p;
    return eSelReadOk;
  }
  }
}

/* Parses one list (value, then "," value ...) into list.  On success the
 * context holds the token that ended the list: a list symbol, or eSelNone at
 * the end of the text.  Elements read before a failure stay in the list. */
static int selParseList(SdifSelectContextT *ctx, SdifListT *list, SelValueKindE kind,
                        int rangeOk, const char *name)
{
  for (;;) {
    SdifSelectElementT e;
    // Reset for every element, so that the range of one does not carry over to the next.
    memset(&e, 0, sizeof e);

    SelReadResultE r = selReadValue(ctx, kind, &e.Value);
    // Kept because the reads that follow move Symbol on, while an error in a range should point at
    // the start of the whole element.
    const char *elemStart = ctx->Symbol;
    if (r == eSelReadNone) {
      selMsgNoValue(ctx, name);
      return 0;
    }
    if (r == eSelReadOutOfRange) {
      selMsgOutOfRange(ctx, name, elemStart);
      return 0;
    }

    switch (selGetToken(ctx)) {
    case eSelNone:
      selAppendCopy(list, &e);
      // The token alone does not tell the end of the text from an unknown character, so the text
      // itself is checked. The value before it is already in the list by then.
      if (*ctx->Current) {
        selMsgNoSeparator(ctx, name, ctx->Current);
        return 0;
      }
      return 1;
    case eSelList:
      selAppendCopy(list, &e);
      continue;
    case eSelRange:
    case eSelDelta:
      break;
    default: /* a list symbol: the caller goes on with it */
      selAppendCopy(list, &e);
      return 1;
    }

    /* Range or delta. */
    if (!rangeOk) {
      selMsgRangeNotPermitted(ctx, name);
      return 0;
    }
    // Saved before the next selGetToken replaces ctx->Token.
    e.RangeKind = ctx->Token;
    r = selReadValue(ctx, kind, &e.RangeValue);
    if (r == eSelReadNone) {
      selMsgMalformedRange(ctx, name);
      return 0;
    }
    // Both numbers may be within the limit while their sum is not: the limit itself with a delta
    // of 1 is refused. The lower end needs no check, since selIntInterval stops it at 0.
    if (r == eSelReadOk && kind == eSelValInt && e.RangeKind == eSelDelta &&
        (int64_t)e.Value.Int + e.RangeValue.Int > (int64_t)SDIF_SELECT_MAX_INDEX)
      r = eSelReadOutOfRange;
    if (r == eSelReadOutOfRange) {
      // Reading the second number moved Symbol to it; moving it back makes the message quote the
      // complete element.
      ctx->Symbol = elemStart;
      selMsgOutOfRange(ctx, name, elemStart);
      return 0;
    }
    selAppendCopy(list, &e);

    // The element is complete here, so a comma starts the next one, another range symbol is an
    // error, and a list symbol stays in ctx->Token for SdifParseSelection.
    switch (selGetToken(ctx)) {
    case eSelList:
      continue;
    case eSelRange:
    case eSelDelta:
      selMsgSecondRange(ctx, name);
      return 0;
    case eSelNone:
      if (*ctx->Current) {
        selMsgNoSeparator(ctx, name, ctx->Current);
        return 0;
      }
      return 1;
    default:
      return 1;
    }
  }
}

// Masks do not follow changes to their lists, so they have to be rebuilt after the lists are
// filled. Frame, matrix and time lists have none and are tested element by element.
static void selRebuildMasks(SdifSelectionT *sel)
{
  SdifSelectGetIntMask(sel->stream, &sel->streammask);
  SdifSelectGetIntMask(sel->row, &sel->rowmask);
  SdifSelectGetIntMask(sel->column, &sel->colmask);
}

// Adds to whatever the lists already hold; SdifReplaceSelection clears them first. Returns 1 on
// success, 2 if the text held nothing to parse, and 0 on an error.
int SdifParseSelection(SdifSelectionT *sel, const char *str)
{
  if (!sel)
    return 0;
  // A NULL stream list is taken as the sign that none of the lists exist yet, so the structure
  // must have been zeroed or set up before.
  if (!sel->stream)
    SdifInitSelectionLists(sel);

  int parsed = 0, ok = 1;
  const char *listName = "selection";
  if (str) {
    SdifSelectContextT ctx;
    ctx.Input = ctx.Current = ctx.Symbol = str;
    ctx.Token = eSelNone;
    // Reads the first list symbol. After that each selParseList leaves the symbol that ended it in
    // ctx.Token, which selects the next list.
    selGetToken(&ctx);

    while (ok) {
      if (parsed && ctx.Token == eSelOpen) {
        /* "::" cannot follow a value: the file name was split at the last one. */
        selMsgOpenAfterValue(&ctx, listName);
        ok = 0;
        break;
      }
      // A list symbol with no text behind it ends the parse without an error: "#1:" selects stream
      // 1 and restricts no frames.
      if (*ctx.Current == '\0')
        break;
      switch (ctx.Token) {
      case eSelStream:
        // The assignment inside the call keeps the name of the latest list for
        // selMsgOpenAfterValue, which may be needed in the next round.
        ok = selParseList(&ctx, sel->stream, eSelValInt, 1, listName = "stream");
        break;
      case eSelFrame:
        ok = selParseList(&ctx, sel->frame, eSelValSignature, 0, listName = "frame");
        break;
      case eSelMatrix:
        ok = selParseList(&ctx, sel->matrix, eSelValSignature, 0, listName = "matrix");
        break;
      case eSelColumn:
        ok = selParseList(&ctx, sel->column, eSelValInt, 1, listName = "column");
        break;
      case eSelRow:
        ok = selParseList(&ctx, sel->row, eSelValInt, 1, listName = "row");
        break;
      case eSelTime:
        ok = selParseList(&ctx, sel->time, eSelValReal, 1, listName = "time");
        break;
      default:
        if (parsed) {  /* cannot happen: a list ends on a list symbol or the end */
          ok = 0;
          break;
        }
        /* A selection without a leading symbol is a frame signature list. */
        ok = selParseList(&ctx, sel->frame, eSelValSignature, 0, listName = "frame");
        break;
      }
      parsed = 1;
    }
  }

  // Done after an error too, because elements read before it remain in the lists and the masks
  // have to match them.
  selRebuildMasks(sel);
  if (!parsed)
    return ok ? 2 : 0;
  return ok ? 1 : 0;
}

// Appends to the list, and signatures read before an error stay there. Ranges are refused, and any
// separator other than a comma makes the call fail.
int SdifParseSignatureList(SdifListT *list, const char *str)
{
  if (!list || !str)
    return 0;
  SdifSelectContextT ctx;
  ctx.Input = ctx.Current = ctx.Symbol = str;
  ctx.Token = eSelNone;
  if (!selParseList(&ctx, list, eSelValSignature, 0, "signature-list"))
    return 0;
  if (ctx.Token != eSelNone) {  /* a list symbol: not part of a signature list */
    selMsgNoSeparator(&ctx, "signature-list", ctx.Symbol);
    return 0;
  }
  return 1;
}

/* ------------------------------------------------------------------------ */
/* Life of a selection                                                       */

const char *SdifSelectFindSelection(const char *filename)
{
  // Splitting at the last "::" allows the name to contain earlier ones: "a::b::#1" yields "::#1".
  // The result points into filename, or is NULL when there is no selection.
  if (!filename)
    return NULL;
  const char *last = NULL;
  for (const char *p = strstr(filename, "::"); p; p = strstr(p + 2, "::"))
    last = p;
  return last;
}

// The result points into path and lives as long as it does. A path ending in a slash gives an
// empty string.
const char *SdifBaseName(const char *path)
{
  if (!path)
    return NULL;
  const char *slash = strrchr(path, '/');
  return slash ? slash + 1 : path;
}

// Zeroed memory matters: the NULL stream pointer tells SdifParseSelection to create the lists, and
// NULL Flags can be passed to free.
SdifSelectionT *SdifCreateSelection(void)
{
  SdifSelectionT *sel = (SdifSelectionT *)calloc(1, sizeof(SdifSelectionT));
  if (!sel)
    _SdifFError(NULL, eErrAllocFail, "SdifSelection");
  return sel;
}

// Overwrites the list pointers and masks without releasing what they held, so existing ones have
// to go through SdifFreeSelectionLists first. Emptying or killing a list later frees its elements
// through the function given here.
int SdifInitSelectionLists(SdifSelectionT *sel)
{
  if (!sel)
    return 0;
  sel->stream = SdifCreateList(SdifKillSelectElement);
  sel->frame = SdifCreateList(SdifKillSelectElement);
  sel->matrix = SdifCreateList(SdifKillSelectElement);
  sel->column = SdifCreateList(SdifKillSelectElement);
  sel->row = SdifCreateList(SdifKillSelectElement);
  sel->time = SdifCreateList(SdifKillSelectElement);
  selMaskEmpty(&sel->streammask);
  selMaskEmpty(&sel->rowmask);
  selMaskEmpty(&sel->colmask);
  return 1;
}

int SdifFreeSelectionLists(SdifSelectionT *sel)
{
  if (!sel)
    return 0;
  // Holds the addresses of the members rather than the lists, so that the loop can set the members
  // to NULL. A second call then finds nothing to free.
  SdifListT **lists[] = {&sel->stream, &sel->frame, &sel->matrix,
                         &sel->column, &sel->row,   &sel->time};
  for (SdifListT **l : lists) {
    if (*l)
      SdifKillList(*l);
    *l = NULL;
  }
  SdifInitIntMask(&sel->streammask);
  SdifInitIntMask(&sel->rowmask);
  SdifInitIntMask(&sel->colmask);
  return 1;
}

// Copies at most namelen characters of the name and creates empty lists. It returns 1 even when
// the name could not be allocated; filename and basename are then NULL.
int SdifInitSelection(SdifSelectionT *sel, const char *filename, int namelen)
{
  if (!sel)
    return 0;
  size_t n = 0;
  if (filename && namelen > 0) {
    /* Never beyond the end of the text, whatever namelen says. */
    const char *nul = (const char *)memchr(filename, '\0', (size_t)namelen);
    n = nul ? (size_t)(nul - filename) : (size_t)namelen;
  }
  sel->filename = (char *)malloc(n + 1);
  if (sel->filename) {
    // With nothing to copy, filename may be NULL, which must not be passed to memcpy.
    if (n)
      memcpy(sel->filename, filename, n);
    sel->filename[n] = '\0';
    // Points into the block of filename, so it is never freed by itself and becomes invalid
    // together with it.
    sel->basename = (char *)SdifBaseName(sel->filename);
  } else {
    sel->basename = NULL;
    _SdifFError(NULL, eErrAllocFail, "Selection->filename");
  }
  SdifInitSelectionLists(sel);
  return 1;
}

// For "a.sdif::#1" the name is the first 6 characters and "#1" goes to the parser. The returned
// name belongs to sel and is released by SdifFreeSelection. A parse error shows in the printed
// message, not in the result.
char *SdifGetFilenameAndSelection(const char *filename, SdifSelectionT *sel)
{
  if (!sel)
    return NULL;
  const char *open = SdifSelectFindSelection(filename);
  int namelen = 0;
  if (filename)
    namelen = open ? (int)(open - filename) : (int)strlen(filename);
  SdifInitSelection(sel, filename, namelen);
  if (open)
    SdifParseSelection(sel, open + SdifSelectSeparatorLen[eSelOpen]);
  return sel->filename;
}

// The file name is kept. A NULL string leaves the lists empty, so nothing is restricted any more.
void SdifReplaceSelection(const char *selectionstr, SdifSelectionT *sel)
{
  if (!sel)
    return;
  SdifFreeSelectionLists(sel);
  SdifInitSelectionLists(sel);
  if (selectionstr)
    SdifParseSelection(sel, selectionstr);
}

int SdifFreeSelection(SdifSelectionT *sel)
{
  if (!sel)
    return 0;
  // A missing name is reported, but the lists and the structure are still released.
  if (sel->filename)
    free(sel->filename);
  else
    _SdifFError(NULL, eErrFreeNull, "Selection->filename");
  sel->filename = sel->basename = NULL;
  SdifFreeSelectionLists(sel);
  free(sel);
  return 1;
}

/* ------------------------------------------------------------------------ */
/* Parts                                                                     */

SdifListT *SdifSelectionList(SdifSelectionT *sel, SdifSelectTokenE part)
{
  if (!sel)
    return NULL;
  switch (part) {
  case eSelStream: return sel->stream;
  case eSelFrame: return sel->frame;
  case eSelMatrix: return sel->matrix;
  case eSelColumn: return sel->column;
  case eSelRow: return sel->row;
  case eSelTime: return sel->time;
  default: return NULL;
  }
}

// Streams, columns and rows have masks. Other parts give NULL, which SdifInitIntMask accepts, so
// SdifSelectionClearPart needs no test of its own.
SdifSelectIntMaskT *SdifSelectionMask(SdifSelectionT *sel, SdifSelectTokenE part)
{
  if (!sel)
    return NULL;
  switch (part) {
  case eSelStream: return &sel->streammask;
  case eSelColumn: return &sel->colmask;
  case eSelRow: return &sel->rowmask;
  default: return NULL;
  }
}

// Clearing a part lifts its restriction rather than selecting nothing, because an empty list and a
// fresh mask both let everything pass. The list itself stays allocated.
void SdifSelectionClearPart(SdifSelectionT *sel, SdifSelectTokenE part)
{
  SdifListT *list = SdifSelectionList(sel, part);
  if (list)
    SdifMakeEmptyList(list);
  SdifInitIntMask(SdifSelectionMask(sel, part));
}

// Returns 1 on success, 0 for unusable arguments and -1 when memory runs out. An empty set and
// openEnd are recorded in the mask alone, so a later SdifParseSelection, which rebuilds the masks
// from the lists, discards them.
int SdifSelectionSetStreams(SdifSelectionT *sel, const uint32_t *ids, size_t count, int openEnd)
{
  if (!sel || !sel->stream || (count > 0 && !ids))
    return 0;
  // Every id is checked before anything changes, so a refusal leaves the previous selection
  // intact.
  for (size_t i = 0; i < count; i++)
    if (ids[i] > SDIF_SELECT_MAX_INDEX)
      return 0;
  if (count == 0) {
    /* No stream: flags that are all off, and off beyond them. */
    int32_t *flags = (int32_t *)calloc(2, sizeof(int32_t));
    // Allocated ahead of the clearing below, so that a failure here keeps the previous selection.
    if (!flags)
      return -1;
    SdifMakeEmptyList(sel->stream);
    SdifInitIntMask(&sel->streammask);
    sel->streammask.Flags = flags;
    sel->streammask.MaxIndex = 1;
    sel->streammask.Default = 0;
    return 1;
  }
  SdifMakeEmptyList(sel->stream);
  for (size_t i = 0; i < count; i++)
    SdifSelectAddInt(sel->stream, (int)ids[i]);
  SdifSelectGetIntMask(sel->stream, &sel->streammask);
  // The list should not be empty here, so missing flags mean that memory ran out for the elements
  // or for the flags.
  if (!sel->streammask.Flags)
    return -1;
  // With ids 2 and 4 and openEnd set, streams 2, 4 and everything from 5 upwards pass, while 0, 1
  // and 3 do not.
  sel->streammask.Default = openEnd ? 1 : 0;
  return 1;
}

// Visits in list order, duplicates included, and returns the number of calls. The next node is
// read after Visit returns, so Visit must not remove the current one.
size_t SdifSelectVisitSignatures(SdifListT *list, SdifSelectSignatureVisitorFT Visit, void *User)
{
  if (!list || !Visit)
    return 0;
  size_t visited = 0;
  for (SdifListNodeT *n = list->Head; n; n = n->Next) {
    const SdifSelectElementT *e = (const SdifSelectElementT *)n->Data;
    if (!e)
      continue;
    Visit(e->Value.Signature, User);
    visited++;
  }
  return visited;
}

// Visits the flagged numbers in ascending order. The result tells whether numbers above MaxIndex
// are selected as well; with a NULL mask it is 1, as nothing is restricted.
int SdifSelectVisitIntMask(const SdifSelectIntMaskT *mask, SdifSelectIndexVisitorFT Visit,
                           void *User)
{
  if (!mask)
    return 1;
  if (mask->NumSelected != 0 && mask->Flags && Visit)
    for (uint32_t i = 0; i <= mask->MaxIndex; i++)
      if (mask->Flags[i])
        Visit(i, User);
  return mask->Default;
}

/* ------------------------------------------------------------------------ */
/* Printing                                                                  */

typedef enum { eSelPrintInt, eSelPrintSignature, eSelPrintReal } SelPrintKindE;

static void selPrintList(FILE *out, const char *name, SdifListT *list, SelPrintKindE kind,
                         int options)
{
  // An empty list is shown as "any", in line with the tests, which accept every candidate for it.
  int empty = !list || !list->Head;
  fprintf(out, "   %-6s:%s", name, empty ? " any\n" : " ");
  if (empty)
    return;
  for (SdifListNodeT *n = list->Head; n; n = n->Next) {
    const SdifSelectElementT *e = (const SdifSelectElementT *)n->Data;
    const char *sep = n->Next ? ", " : "\n";
    switch (kind) {
    case eSelPrintSignature:
      fprintf(out, "%s%s", SdifSignatureToString(e->Value.Signature), sep);
      break;
    case eSelPrintInt:
      // With this option single values and deltas are also written as intervals: 10 with a delta
      // of 3 prints as 7 and 13, a single 5 as 5 and 5.
      if (options & SDIF_PRINT_SELECTION_AS_RANGES) {
        int64_t lo, hi;
        selNormaliseInt(e, &lo, &hi);
        // The ends are 64-bit values and %d takes an int, so they are clamped before they are
        // passed.
        fprintf(out, "%d %s %d%s", selClampInt32(lo), SdifSelectSeparators[eSelRange],
                selClampInt32(hi), sep);
      } else if (e->RangeKind == eSelRange || e->RangeKind == eSelDelta) {
        // RangeKind serves as index into the separator table. The condition above keeps single
        // values out, whose kind of 0 would print "::".
        fprintf(out, "%d %s %d%s", e->Value.Int, SdifSelectSeparators[e->RangeKind],
                e->RangeValue.Int, sep);
      } else {
        fprintf(out, "%d%s", e->Value.Int, sep);
      }
      break;
    case eSelPrintReal:
      if (options & SDIF_PRINT_SELECTION_AS_RANGES) {
        double lo, hi;
        selNormaliseReal(e, &lo, &hi);
        fprintf(out, "%g %s %g%s", lo, SdifSelectSeparators[eSelRange], hi, sep);
      } else if (e->RangeKind == eSelRange || e->RangeKind == eSelDelta) {
        fprintf(out, "%g %s %g%s", e->Value.Real, SdifSelectSeparators[e->RangeKind],
                e->RangeValue.Real, sep);
      } else {
        fprintf(out, "%g%s", e->Value.Real, sep);
      }
      break;
    }
  }
}

// Prints from the lists, not the masks, so settings held in a mask alone, such as the open end of
// SdifSelectionSetStreams, do not appear. The result is 0 in every case.
int SdifPrintSelection(FILE *out, SdifSelectionT *sel, int options)
{
  if (!out || !sel)
    return 0;
  fprintf(out, "selection: file %s  basename %s\n", sel->filename ? sel->filename : "",
          sel->basename ? sel->basename : "");
  selPrintList(out, "stream", sel->stream, eSelPrintInt, options);
  selPrintList(out, "frame", sel->frame, eSelPrintSignature, options);
  selPrintList(out, "matrix", sel->matrix, eSelPrintSignature, options);
  selPrintList(out, "column", sel->column, eSelPrintInt, options);
  selPrintList(out, "row", sel->row, eSelPrintInt, options);
  selPrintList(out, "time", sel->time, eSelPrintReal, options);
  return 0;
}
