/* Selections appended to file names: "name::#1-3:1FQ0/1FQ0.1_2-4@0.5+0.1".
 * The text after the last "::" names the streams (#), frame signatures (:),
 * matrix signatures (/), columns (.), rows (_) and times (@) a reader wants,
 * as comma-separated lists of values, ranges (a-b) and deltas (a+d).  A text
 * that begins without a symbol is a frame signature list.
 *
 * The parsed selection keeps one list of SdifSelectElementT per kind; streams,
 * rows and columns are also kept as flag arrays (masks) so that the per-frame,
 * per-row and per-column tests cost constant time.
 */
#ifndef SDIF_SELECT_H
#define SDIF_SELECT_H

#include "SdifFwd.h"

SDIF_BEGIN_DECLS

/* Token kinds of the selection syntax; the values index SdifSelectSeparators. */
typedef enum SdifSelectTokenE {
  eSelOpen = 0,    /* "::" file name / selection separator */
  eSelStream = 1,  /* "#"  stream list follows */
  eSelFrame = 2,   /* ":"  frame signature list follows */
  eSelMatrix = 3,  /* "/"  matrix signature list follows */
  eSelColumn = 4,  /* "."  column list follows */
  eSelRow = 5,     /* "_"  row list follows */
  eSelTime = 6,    /* "@"  time list follows */
  eSelList = 7,    /* ","  next element of the same list */
  eSelRange = 8,   /* "-"  first to second value */
  eSelDelta = 9,   /* "+"  first value plus or minus the second */
  eSelNone = 10    /* no symbol at this place */
} SdifSelectTokenE;

/* Number of token kinds, eSelNone included. */
#define SDIF_SELECT_NUM_TOKENS 11

/* Largest stream, row or column number a selection may name.  Masks hold one
 * flag per integer from 0 up to the largest value named, so this bounds a
 * mask to SDIF_SELECT_MAX_INDEX + 1 entries; the parser refuses larger (and
 * negative) values. */
#define SDIF_SELECT_MAX_INDEX 1048575u

/* Symbol texts in token order; SdifSelectSeparatorLen (and the parser's
 * table of first characters) are derived from them by SdifInitSelect. */
extern const char *SdifSelectSeparators[SDIF_SELECT_NUM_TOKENS];
extern int SdifSelectSeparatorLen[SDIF_SELECT_NUM_TOKENS];
extern const char *SdifSelectWhitespace;        /* " \t\r\n" */

/* One value.  Only the member matching the list's kind is meaningful; String
 * is an owned copy (none unless set by the string builders). */
struct SdifSelectValueS {
  int32_t Int;
  double Real;
  SdifSignature Signature;
  char *String;
};

/* One list element: a value, a range (RangeKind eSelRange: Value to
 * RangeValue) or a delta (eSelDelta: Value plus or minus RangeValue). */
struct SdifSelectElementS {
  SdifSelectValueT Value;
  SdifSelectValueT RangeValue;
  int32_t RangeKind;  /* 0, eSelRange or eSelDelta */
};

/* Flags over the integers 0..MaxIndex; Default answers for the others. */
struct SdifSelectIntMaskS {
  uint32_t NumSelected;  /* distinct integers selected */
  uint32_t MaxIndex;
  int32_t *Flags;        /* MaxIndex + 1 entries, owned; none when empty */
  int32_t Default;       /* 1 for an empty selection, else 0 */
};

/* The selection of a file. */
struct SdifSelectionS {
  char *filename;        /* owned: the name without the selection */
  char *basename;        /* points into filename, after its last "/" */
  SdifListT *stream;     /* int elements */
  SdifListT *frame;      /* signature elements */
  SdifListT *matrix;     /* signature elements */
  SdifListT *column;     /* int elements, from 1 */
  SdifListT *row;        /* int elements, from 1 */
  SdifListT *time;       /* real elements */
  SdifSelectIntMaskT streammask;
  SdifSelectIntMaskT rowmask;
  SdifSelectIntMaskT colmask;
};

/* Parser state. */
typedef struct SdifSelectContextS SdifSelectContextT;
struct SdifSelectContextS {
  const char *Current;     /* position reached */
  const char *Symbol;      /* where the last symbol or value began */
  const char *Input;       /* start of the selection text */
  SdifSelectTokenE Token;  /* kind of the last symbol read */
};

/* Start-up: fills SdifSelectSeparatorLen and sep_first; returns 1. */
int SdifInitSelect(void);

/* Life of a selection. */
SdifSelectionT *SdifCreateSelection(void);  /* zeroed; initialise before use */
/* Splits name at its last "::", initialises the selection with the part
 * before it and parses the part after it.  Returns selection->filename. */
char *SdifGetFilenameAndSelection(const char *filename, SdifSelectionT *sel);
int SdifInitSelection(SdifSelectionT *sel, const char *filename, int namelen);
int SdifInitSelectionLists(SdifSelectionT *sel);
int SdifFreeSelectionLists(SdifSelectionT *sel);
void SdifReplaceSelection(const char *selectionstr, SdifSelectionT *sel);
int SdifFreeSelection(SdifSelectionT *sel);

/* 1 parsed, 0 parse error (message on stderr), 2 nothing to parse.
 * Appends to the lists and rebuilds the masks. */
int SdifParseSelection(SdifSelectionT *sel, const char *str);
/* Comma-separated signatures into list: 1, or 0 after a parse error. */
int SdifParseSignatureList(SdifListT *list, const char *str);
/* Position of the last "::" in filename, or none. */
const char *SdifSelectFindSelection(const char *filename);
/* Part after the last "/", or the whole path. */
const char *SdifBaseName(const char *path);

/* List elements. */
void SdifKillSelectElement(void *victim);
void SdifSelectAddInt(SdifListT *list, int x);
void SdifSelectAddReal(SdifListT *list, double x);
void SdifSelectAddSignature(SdifListT *list, SdifSignature x);
void SdifSelectAddString(SdifListT *list, const char *x);
void SdifSelectAddIntRange(SdifListT *list, int x, SdifSelectTokenE rt, int range);
void SdifSelectAddRealRange(SdifListT *list, double x, SdifSelectTokenE rt, double range);
void SdifSelectAddSignatureRange(SdifListT *list, SdifSignature x, SdifSelectTokenE rt,
                                 SdifSignature range);
void SdifSelectAddStringRange(SdifListT *list, const char *x, SdifSelectTokenE rt,
                              const char *range);
/* Appends copies of all elements of source to target; returns target. */
SdifListT *SdifSelectAppendList(SdifListT *target, SdifListT *source);

/* First element's value (cursor on the head), or the default for an empty
 * list (cursor reset). */
int SdifSelectGetFirstInt(SdifListT *l, int defval);
double SdifSelectGetFirstReal(SdifListT *l, double defval);
SdifSignature SdifSelectGetFirstSignature(SdifListT *l, SdifSignature defval);
const char *SdifSelectGetFirstString(SdifListT *l, const char *defval);
/* Next element's value, or 0 / none at the end. */
SdifSignature SdifSelectGetNextSignature(SdifListT *l);
const char *SdifSelectGetNextString(SdifListT *l);
/* Copies the next element into range (normalised to a min-max range when
 * normalise is nonzero): 1, or 0 at the end. */
int SdifSelectGetNextIntRange(SdifListT *l, SdifSelectElementT *range, int normalise);
int SdifSelectGetNextRealRange(SdifListT *l, SdifSelectElementT *range, int normalise);

/* Masks. */
void SdifInitIntMask(SdifSelectIntMaskT *mask);  /* empty: no flags, Default 1 */
void SdifSelectGetIntMask(SdifListT *l, SdifSelectIntMaskT *mask);
int SdifSelectTestIntMask(const SdifSelectIntMaskT *mask, uint32_t cand);

/* List tests: 1 when the list is empty or an element covers the value. */
int SdifSelectTestIntRange(const SdifSelectElementT *elem, int cand);
int SdifSelectTestRealRange(const SdifSelectElementT *elem, double cand);
int SdifSelectTestInt(SdifListT *list, int cand);
int SdifSelectTestReal(SdifListT *list, double cand);
int SdifSelectTestSignature(SdifListT *list, SdifSignature cand);
int SdifSelectTestString(SdifListT *list, const char *cand);

/* Visitors of the two functions below. */
typedef void (*SdifSelectSignatureVisitorFT)(SdifSignature Signature, void *User);
typedef void (*SdifSelectIndexVisitorFT)(uint32_t Index, void *User);
/* Calls Visit with the first value of every element of a signature list, in
 * list order, without moving the list's cursor; returns the elements
 * visited. */
size_t SdifSelectVisitSignatures(SdifListT *list, SdifSelectSignatureVisitorFT Visit, void *User);
/* Calls Visit on every integer the mask flags, ascending; returns the answer
 * for the integers it holds no flag for (1 selected, 0 not; 1 for no mask). */
int SdifSelectVisitIntMask(const SdifSelectIntMaskT *mask, SdifSelectIndexVisitorFT Visit,
                           void *User);

/* Parts of a selection, named by the token of their symbol: eSelStream,
 * eSelFrame, eSelMatrix, eSelColumn, eSelRow, eSelTime. */
/* The list of a part; none for another token or a missing selection. */
SdifListT *SdifSelectionList(SdifSelectionT *sel, SdifSelectTokenE part);
/* The mask of the stream, row or column part; none for the others. */
SdifSelectIntMaskT *SdifSelectionMask(SdifSelectionT *sel, SdifSelectTokenE part);
/* Empties a part's list and resets its mask: the part selects everything. */
void SdifSelectionClearPart(SdifSelectionT *sel, SdifSelectTokenE part);
/* Makes the stream part the count ids and rebuilds its mask; with openEnd,
 * the streams above the largest id are selected too.  No ids select no
 * stream at all.  1 done; 0 refused, the selection left as it was (none,
 * not initialised, or an id above SDIF_SELECT_MAX_INDEX); -1 out of memory
 * for the mask. */
int SdifSelectionSetStreams(SdifSelectionT *sel, const uint32_t *ids, size_t count, int openEnd);

/* Frame, matrix, row and column tests on a file's current headers. */
int SdifFCurrFrameIsSelected(SdifFileT *file);
int SdifFrameIsSelected(const SdifFrameHeaderT *p, SdifSelectionT *sel);
int SdifFCurrMatrixIsSelected(SdifFileT *file);
int SdifMatrixIsSelected(const SdifMatrixHeaderT *p, SdifSelectionT *sel);
int SdifFRowIsSelected(SdifFileT *file, int row);
int SdifFColumnIsSelected(SdifFileT *file, int col);
/* 0 when streams are not restricted. */
int SdifFNumStreamsSelected(SdifFileT *file);
/* Rows / columns of the current matrix that are selected (all of them when
 * there is no restriction). */
int SdifFNumRowsSelected(SdifFileT *file);
int SdifFNumColumnsSelected(SdifFileT *file);

/* Option bit of SdifPrintSelection: every element printed as min - max. */
#define SDIF_PRINT_SELECTION_AS_RANGES 1

/* Readable summary; options is 0 or SDIF_PRINT_SELECTION_AS_RANGES. */
int SdifPrintSelection(FILE *out, SdifSelectionT *sel, int options);

SDIF_END_DECLS

#endif
