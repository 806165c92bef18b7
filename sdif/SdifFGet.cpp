/* Token readers (stream and string twins) and the readers of
 * type-definition text. */
#include "SdifFGet.h"

#include <ctype.h>
#include <string.h>

#include "SdifErrMess.h"
#include "SdifFile.h"
#include "SdifFrameType.h"
#include "SdifHard_OS.h"
#include "SdifMatrixType.h"
#include "SdifString.h"
#include "SdifTest.h"

namespace {

/* End characters of the type-definition tokens. */
const char kTypeCharsEnd[] = ",;{}:";

// EOF is ruled out first, because the cast would turn it into an ordinary byte value. The cast is
// needed since isspace is undefined for negative values other than EOF.
int IsBlank(int c)
{
  return c != EOF && isspace((unsigned char)c);
}

int IsPrintable(int c)
{
  return c != EOF && isprint((unsigned char)c);
}

/* NUL never belongs to an end set (strchr would match the terminator). */
int InSet(int c, const char *Set)
{
  return c != 0 && c != EOF && Set && strchr(Set, c) != NULL;
}

// Goes out as eErrEof, a fatal tag, so the default exit function ends the process here.
void ReportUngetFailed(int c)
{
  char mess[64];
  snprintf(mess, sizeof(mess), "ungetc failed : (%d,%c) ", c, c);
  _SdifFError(NULL, eErrEof, mess);
}

/* A reader's end character as a signed character value. */
int EndChar(int c)
{
  // The word readers answer with one int that mixes end characters and codes: 0 after a NUL, -1
  // after a blank with no end character behind it, eErrEof (4) and eErrTokenLength (32). A byte
  // 0xE9 arrives from fgetc as 233 and leaves here as -23.
  return (signed char)c;
}

/* Too-long token: keep what fits, report it, answer eErrTokenLength. */
int TokenTooLong(char *s, size_t i)
{
  // Callers pass i no larger than ncMax - 1, so the terminator fits. The character that found no
  // room has been consumed and is not kept.
  s[i] = '\0';
  _SdifFError(NULL, eErrTokenLength, s);
  return eErrTokenLength;
}

/* The predefined type of a signature, unless the file is the predefined
 * pseudo-file itself. */
SdifMatrixTypeT *PredefinedMatrixType(SdifFileT *SdifF, SdifSignature Signature)
{
  // The comparison with SdifF keeps the predefined file from extending its own types.
  if (!gSdifPredefinedTypes || gSdifPredefinedTypes == SdifF ||
      !gSdifPredefinedTypes->MatrixTypesTable)
    return NULL;
  return SdifGetMatrixType(gSdifPredefinedTypes->MatrixTypesTable, Signature);
}

SdifFrameTypeT *PredefinedFrameType(SdifFileT *SdifF, SdifSignature Signature)
{
  if (!gSdifPredefinedTypes || gSdifPredefinedTypes == SdifF ||
      !gSdifPredefinedTypes->FrameTypesTable)
    return NULL;
  return SdifGetFrameType(gSdifPredefinedTypes->FrameTypesTable, Signature);
}

/* The file's type of that signature, created (extending the predefined
 * type, if any) when absent. */
SdifMatrixTypeT *LookUpOrCreateMatrixType(SdifFileT *SdifF, SdifSignature Signature)
{
  SdifMatrixTypeT *MatrixType = SdifGetMatrixType(SdifF->MatrixTypesTable, Signature);
  if (MatrixType)
    return MatrixType;
  MatrixType = SdifCreateMatrixType(Signature, PredefinedMatrixType(SdifF, Signature));
  // A type the table refuses has no owner, so it is freed here. One that it accepts stays
  // reachable through the table, and the caller must not free it.
  if (MatrixType && !SdifPutMatrixType(SdifF->MatrixTypesTable, MatrixType)) {
    SdifKillMatrixType(MatrixType);
    MatrixType = NULL;
  }
  return MatrixType;
}

SdifFrameTypeT *LookUpOrCreateFrameType(SdifFileT *SdifF, SdifSignature Signature)
{
  SdifFrameTypeT *FrameType = SdifGetFrameType(SdifF->FrameTypesTable, Signature);
  if (FrameType)
    return FrameType;
  FrameType = SdifCreateFrameType(Signature, PredefinedFrameType(SdifF, Signature));
  if (FrameType && !SdifPutFrameType(SdifF->FrameTypesTable, FrameType)) {
    SdifKillFrameType(FrameType);
    FrameType = NULL;
  }
  return FrameType;
}

/* A component read from the text: added when it has a valid signature
 * whose matrix type the file knows (or takes from the predefined types). */
void AddComponent(SdifFileT *SdifF, SdifFrameTypeT *FrameType, SdifSignature MatrixSignature,
                  const char *ComponentName)
{
  if (MatrixSignature != 0 && SdifTestMatrixType(SdifF, MatrixSignature))
    SdifFrameTypePutComponent(FrameType, MatrixSignature, ComponentName);
}

} // namespace

/* ---- Skipping blanks ---- */

int SdiffReadSpace(FILE *fr)
{
  // Reading overshoots by one character, which is pushed back and not counted. With "  ab" the
  // result is 2 and 'a' comes next. Reaching the end of the stream is reported at fatal level,
  // whereas the string form below ends quietly.
  int NbSpace = 0;
  int c;
  while ((c = fgetc(fr)) != EOF && isspace((unsigned char)c))
    NbSpace++;
  if (c == EOF)
    _SdifFError(NULL, eErrEof, "SdiffReadSpace");
  else if (ungetc(c, fr) == EOF)
    ReportUngetFailed(c);
  return NbSpace;
}

int SdiffReadSpacefromSdifString(SdifStringT *SdifString)
{
  int NbSpace = 0;
  while (!SdifStringIsEOS(SdifString)) {
    int c = SdifStringGetC(SdifString);
    if (!isspace((unsigned char)c)) {
      if (!SdifStringUngetC(SdifString))
        ReportUngetFailed(c);
      break;
    }
    NbSpace++;
  }
  return NbSpace;
}

/* ---- Signatures ---- */

int SdiffGetSignature(FILE *fr, SdifSignature *Signature, size_t *NbCharRead)
{
  char buf[4] = {0, 0, 0, 0};
  int n = 0;
  int c;
  // Each fgetc is counted, even one that returns EOF; the EOF branch below takes that one back.
  do {
    c = fgetc(fr);
    (*NbCharRead)++;
  } while (IsBlank(c));

  while (c != EOF && !SdifIsAReservedChar(c) && !IsBlank(c)) {
    buf[n++] = (char)c;
    // The fourth character ends the read and is also the return value: "1ABC{" answers 'C' and
    // leaves the brace unread. A shorter signature consumes its end character and returns it:
    // "AB;" gives A, B and two zero bytes, and answers ';'.
    if (n == 4)
      break;
    c = fgetc(fr);
    (*NbCharRead)++;
  }

  // The end of the stream in mid-signature discards the characters read so far.
  if (c == EOF) {
    *Signature = eEmptySignature;
    (*NbCharRead)--;
    return eErrEof;
  }
  *Signature = SdifSignatureFromChars(buf[0], buf[1], buf[2], buf[3]);
  return EndChar(c);
}

int SdiffGetSignaturefromSdifString(SdifStringT *SdifString, SdifSignature *Signature)
{
  char buf[4] = {0, 0, 0, 0};
  int n = 0;
  int c = 0;
  SdiffReadSpacefromSdifString(SdifString);
  if (SdifStringIsEOS(SdifString)) {
    *Signature = eEmptySignature;
    return eErrEof;
  }
  // Unlike the stream form, text that ends within a signature keeps what was read: a final "AB"
  // gives A, B and two zero bytes, and answers 'B'.
  while (!SdifStringIsEOS(SdifString)) {
    c = SdifStringGetC(SdifString);
    if (SdifIsAReservedChar(c) || isspace((unsigned char)c))
      break;
    buf[n++] = (char)c;
    if (n == 4)
      break;
  }
  *Signature = SdifSignatureFromChars(buf[0], buf[1], buf[2], buf[3]);
  return c;
}

/* ---- Words ---- */

int SdiffGetWordUntil(FILE *fr, char *s, size_t ncMax, size_t *NbCharRead,
                      const char *CharsEnd)
{
  // Leading blanks are not skipped here, so a blank in front yields an empty word;
  // SdiffGetStringUntil removes them first.
  size_t i = 0;
  if (!s || ncMax == 0) {
    _SdifFError(NULL, eErrTokenLength, "no room for a token");
    return eErrTokenLength;
  }
  for (;;) {
    int c = fgetc(fr);
    if (c == EOF) {
      s[i] = '\0';
      return eErrEof;
    }
    if (c == 0) {
      s[i] = '\0';
      return 0;
    }
    (*NbCharRead)++;
    // End characters are tested before blanks, so a blank listed in CharsEnd works as an end
    // character.
    if (InSet(c, CharsEnd)) {
      s[i] = '\0';
      return EndChar(c);
    }
    // A blank closes the word, but the end character may follow after more blanks. With ',' in the
    // set, "abc ," stores "abc" and answers ','; "abc d" answers -1, and the 'd' has been
    // consumed.
    if (isspace((unsigned char)c)) {
      s[i] = '\0';
      *NbCharRead += (size_t)SdiffReadSpace(fr);
      c = fgetc(fr);
      if (c == EOF)
        return eErrEof;
      (*NbCharRead)++;
      return InSet(c, CharsEnd) ? EndChar(c) : -1;
    }
    // Tested only when a character is about to be stored, so a word of exactly ncMax - 1
    // characters still fits: with ncMax 4 and ',' as end, "abc," passes and "abcd" is too long.
    if (i >= ncMax - 1)
      return TokenTooLong(s, i);
    s[i++] = (char)c;
  }
}

int SdiffGetWordUntilfromSdifString(SdifStringT *SdifString, char *s, size_t ncMax,
                                    const char *CharsEnd)
{
  // Follows the rules of the stream form with two differences: nothing is counted, and end
  // characters come back as SdifStringGetC gave them, without the signed conversion.
  size_t i = 0;
  if (!s || ncMax == 0) {
    _SdifFError(NULL, eErrTokenLength, "no room for a token");
    return eErrTokenLength;
  }
  for (;;) {
    if (SdifStringIsEOS(SdifString)) {
      s[i] = '\0';
      return eErrEof;
    }
    int c = SdifStringGetC(SdifString);
    if (c == 0) {
      s[i] = '\0';
      return 0;
    }
    if (InSet(c, CharsEnd)) {
      s[i] = '\0';
      return c;
    }
    if (isspace((unsigned char)c)) {
      s[i] = '\0';
      SdiffReadSpacefromSdifString(SdifString);
      // The word is already terminated and stays usable; only the code tells the caller that no
      // end character was found.
      if (SdifStringIsEOS(SdifString))
        return eErrEof;
      c = SdifStringGetC(SdifString);
      return InSet(c, CharsEnd) ? c : -1;
    }
    if (i >= ncMax - 1)
      return TokenTooLong(s, i);
    s[i++] = (char)c;
  }
}

int SdiffGetStringUntil(FILE *fr, char *s, size_t ncMax, size_t *NbCharRead,
                        const char *CharsEnd)
{
  *NbCharRead += (size_t)SdiffReadSpace(fr);
  return SdiffGetWordUntil(fr, s, ncMax, NbCharRead, CharsEnd);
}

int SdiffGetStringUntilfromSdifString(SdifStringT *SdifString, char *s, size_t ncMax,
                                      const char *CharsEnd)
{
  SdiffReadSpacefromSdifString(SdifString);
  return SdiffGetWordUntilfromSdifString(SdifString, s, ncMax, CharsEnd);
}

int SdiffGetStringWeakUntil(FILE *fr, char *s, size_t ncMax, size_t *NbCharRead,
                            const char *CharsEnd)
{
  // Blanks are ordinary characters here, leading ones included: "two words;" with ';' as end
  // stores "two words". Only an end character, a NUL, the end of the stream or a full buffer stops
  // the read.
  size_t i = 0;
  if (!s || ncMax == 0) {
    _SdifFError(NULL, eErrTokenLength, "no room for a token");
    return eErrTokenLength;
  }
  for (;;) {
    int c = fgetc(fr);
    if (c == EOF) {
      s[i] = '\0';
      return eErrEof;
    }
    if (c == 0) {
      s[i] = '\0';
      return 0;
    }
    (*NbCharRead)++;
    if (InSet(c, CharsEnd)) {
      s[i] = '\0';
      return EndChar(c);
    }
    if (i >= ncMax - 1)
      return TokenTooLong(s, i);
    s[i++] = (char)c;
  }
}

int SdiffGetStringWeakUntilfromSdifString(SdifStringT *SdifString, char *s, size_t ncMax,
                                          const char *CharsEnd)
{
  size_t i = 0;
  if (!s || ncMax == 0) {
    _SdifFError(NULL, eErrTokenLength, "no room for a token");
    return eErrTokenLength;
  }
  for (;;) {
    if (SdifStringIsEOS(SdifString)) {
      s[i] = '\0';
      return eErrEof;
    }
    int c = SdifStringGetC(SdifString);
    if (c == 0) {
      s[i] = '\0';
      return 0;
    }
    if (InSet(c, CharsEnd)) {
      s[i] = '\0';
      return c;
    }
    if (i >= ncMax - 1)
      return TokenTooLong(s, i);
    s[i++] = (char)c;
  }
}

int SdifSkipASCIIUntil(FILE *fr, size_t *NbCharRead, const char *CharsEnd)
{
  // Besides the end set, a NUL or a byte that is neither blank nor printable stops the skip, so it
  // does not run on through binary data. The caller has to compare the result with the character
  // it wanted.
  for (;;) {
    int c = fgetc(fr);
    if (c == EOF)
      return eErrEof;
    (*NbCharRead)++;
    if (InSet(c, CharsEnd))
      return EndChar(c);
    if (c == 0 || !(IsBlank(c) || IsPrintable(c)))
      return EndChar(c);
  }
}

int SdifSkipASCIIUntilfromSdifString(SdifStringT *SdifString, size_t *NbCharRead,
                                     const char *CharsEnd)
{
  // The stop rules are those of the stream form, and the stopping character is counted as well.
  while (!SdifStringIsEOS(SdifString)) {
    int c = SdifStringGetC(SdifString);
    (*NbCharRead)++;
    if (InSet(c, CharsEnd))
      return c;
    if (c == 0 || !(isspace((unsigned char)c) || isprint((unsigned char)c)))
      return c;
  }
  return eErrEof;
}

int SdiffGetString(FILE *fr, char *s, size_t ncMax, size_t *NbCharRead)
{
  size_t i = 0;
  // Turns 1 at the first blank after the word. From then on only more blanks or a reserved
  // character are accepted: "abc d" reports eErrWordCut, stores "abc", answers -1 and has consumed
  // the 'd'.
  int cut = 0;
  int c;
  if (!s || ncMax == 0) {
    _SdifFError(NULL, eErrTokenLength, "no room for a token");
    return eErrTokenLength;
  }
  /* Leading blanks; the end of the stream is answered below. */
  while (IsBlank(c = fgetc(fr)))
    (*NbCharRead)++;
  // Only a real character can go back; ungetc refuses EOF, which would be reported as a failure.
  if (c != EOF && ungetc(c, fr) == EOF)
    ReportUngetFailed(c);

  for (;;) {
    c = fgetc(fr);
    if (c == EOF) {
      s[i] = '\0';
      return eErrEof;
    }
    (*NbCharRead)++;
    if (SdifIsAReservedChar(c)) {
      s[i] = '\0';
      return EndChar(c);
    }
    if (isspace((unsigned char)c)) {
      cut = 1;
      continue;
    }
    if (cut) {
      s[i] = '\0';
      _SdifFError(NULL, eErrWordCut, s);
      return -1;
    }
    if (i >= ncMax - 1)
      return TokenTooLong(s, i);
    s[i++] = (char)c;
  }
}

/* ---- Type definitions ---- */

namespace {

/* Type-definition text comes from a growable string or from a stream; both
 * forms share one grammar. Count gathers what the form counts: every
 * character read from a stream, only the skipped characters of a string. */
struct TypeTextReader {
  // Selects the source; the wrappers below leave the pointer of the other form null.
  bool IsString;
  SdifStringT *String;
  FILE *Stream;
  // Points at a counter owned by the caller, so the counts of successive reads add up in one
  // place.
  size_t *Count;
};

int ReadSignature(TypeTextReader &r, SdifSignature *Signature)
{
  if (r.IsString)
    return SdiffGetSignaturefromSdifString(r.String, Signature);
  return SdiffGetSignature(r.Stream, Signature, r.Count);
}

int ReadStringUntil(TypeTextReader &r, char *s, size_t ncMax, const char *CharsEnd)
{
  if (r.IsString)
    return SdiffGetStringUntilfromSdifString(r.String, s, ncMax, CharsEnd);
  return SdiffGetStringUntil(r.Stream, s, ncMax, r.Count, CharsEnd);
}

int SkipUntil(TypeTextReader &r, const char *CharsEnd)
{
  if (r.IsString)
    return SdifSkipASCIIUntilfromSdifString(r.String, r.Count, CharsEnd);
  return SdifSkipASCIIUntil(r.Stream, r.Count, CharsEnd);
}

// Reads a signature, '{', column names parted by ',' and a closing '}'. For "1ABC {x, y}" the
// successive reads end with 'C', '{', ',' and '}', which adds the columns x and y. An early return
// leaves the reader where the last read stopped and gives the count so far.
size_t GetOneMatrixType(SdifFileT *SdifF, TypeTextReader &r)
{
  char CharsRead[SDIF_TOKEN_SIZE];
  SdifSignature Signature = 0;

  int CharEnd = ReadSignature(r, &Signature);
  if (!SdifTestSignature(SdifF, CharEnd, Signature, "Matrix"))
    return *r.Count;

  SdifMatrixTypeT *MatrixType = LookUpOrCreateMatrixType(SdifF, Signature);
  if (!MatrixType)
    return *r.Count;
  // A type closed to changes is left as it is, but its text must still be consumed up to '}' so
  // that the next definition starts at the right place.
  if (!SdifTestMatrixTypeModifMode(SdifF, MatrixType)) {
    CharEnd = SkipUntil(r, "}:[];");
    SdifTestCharEnd(SdifF, CharEnd, '}', "", 0, "end of matrix type skiped missing");
    return *r.Count;
  }

  CharEnd = ReadStringUntil(r, CharsRead, sizeof(CharsRead), kTypeCharsEnd);
  if (!SdifTestCharEnd(SdifF, CharEnd, '{', CharsRead, CharsRead[0] != '\0', "Matrix Type"))
    return *r.Count;

  // The loop ends with the last name still in CharsRead, because that one is followed by '}' and
  // not by ','. It is added below; for "{}" it is empty and nothing is added.
  while ((CharEnd = ReadStringUntil(r, CharsRead, sizeof(CharsRead), kTypeCharsEnd)) == ',')
    SdifMatrixTypeInsertTailColumnDef(MatrixType, CharsRead);

  if (SdifTestCharEnd(SdifF, CharEnd, '}', CharsRead, 0, "end of matrix type missing")) {
    if (CharsRead[0] != '\0')
      SdifMatrixTypeInsertTailColumnDef(MatrixType, CharsRead);
    // Reached only after the test for '}' has passed; a definition cut short leaves ModifMode
    // unchanged.
    MatrixType->ModifMode = eNoModif;
  }
  return *r.Count;
}

// Reads one "signature name;" entry. ComponentName must have room for SDIF_TOKEN_SIZE characters.
// The result is the last end character or code: '}' tells GetOneFrameType that the body is over,
// and a zero signature marks an entry to ignore.
int GetOneComponent(SdifFileT *SdifF, TypeTextReader &r, SdifSignature *MatrixSignature,
                    char *ComponentName)
{
  SdifSignature Signature = 0;
  *MatrixSignature = 0;
  ComponentName[0] = '\0';

  int CharEnd = ReadSignature(r, &Signature);
  // After the last component the '}' comes with no signature in front. One to three characters
  // joined to it, as in "AB}", are an unfinished entry and are reported.
  if (CharEnd == '}') {
    if (Signature != 0) {
      char mess[64];
      snprintf(mess, sizeof(mess), "Incomplete Component : '%s%c'",
               SdifSignatureToString(Signature), '}');
      _SdifFError(SdifF, eErrSyntax, mess);
    }
    return CharEnd;
  }
  if (!SdifTestSignature(SdifF, CharEnd, Signature, "matrix signature of Component"))
    return CharEnd;

  *MatrixSignature = Signature;
  CharEnd = ReadStringUntil(r, ComponentName, SDIF_TOKEN_SIZE, kTypeCharsEnd);
  // The test result is not used: signature and name stay set, and the caller decides by the
  // returned character.
  SdifTestCharEnd(SdifF, CharEnd, ';', ComponentName, 0, "Component must be finished by ';'");
  return CharEnd;
}

size_t GetOneFrameType(SdifFileT *SdifF, TypeTextReader &r)
{
  char CharsRead[SDIF_TOKEN_SIZE];
  SdifSignature Signature = 0;

  int CharEnd = ReadSignature(r, &Signature);
  if (!SdifTestSignature(SdifF, CharEnd, Signature, "Frame"))
    return *r.Count;

  SdifFrameTypeT *FrameType = LookUpOrCreateFrameType(SdifF, Signature);
  if (!FrameType)
    return *r.Count;
  if (!SdifTestFrameTypeModifMode(SdifF, FrameType)) {
    // Unlike for matrix types, ';' is not in the stop set, because components inside the braces
    // end with one and the skip must run past them.
    CharEnd = SkipUntil(r, "}:[]");
    SdifTestCharEnd(SdifF, CharEnd, '}', "", 0, "end of frame type skiped missing");
    return *r.Count;
  }

  CharEnd = ReadStringUntil(r, CharsRead, sizeof(CharsRead), kTypeCharsEnd);
  if (!SdifTestCharEnd(SdifF, CharEnd, '{', CharsRead, CharsRead[0] != '\0', "Frame"))
    return *r.Count;
  for (;;) {
    SdifSignature MatrixSignature = 0;
    CharEnd = GetOneComponent(SdifF, r, &MatrixSignature, CharsRead);
    // An entry ended by '}' instead of ';' stops the loop before AddComponent and is not added.
    if (CharEnd == '}' || CharEnd == eErrEof)
      break;
    AddComponent(SdifF, FrameType, MatrixSignature, CharsRead);
  }
  FrameType->ModifMode = eNoModif;
  return *r.Count;
}

} // namespace

/* ---- Type definitions from a growable string ---- */

size_t SdifFGetOneMatrixTypefromSdifString(SdifFileT *SdifF, SdifStringT *SdifString)
{
  // A definition read in full returns 0, because the string form counts only the text of a skipped
  // body.
  size_t NbCharSkipped = 0;
  TypeTextReader r = {true, SdifString, NULL, &NbCharSkipped};
  return GetOneMatrixType(SdifF, r);
}

int SdifFGetOneComponentfromSdifString(SdifFileT *SdifF, SdifStringT *SdifString,
                                       SdifSignature *MatrixSignature, char *ComponentName)
{
  // Only there to complete the reader: reading a component skips nothing, so it stays 0.
  size_t NbCharSkipped = 0;
  TypeTextReader r = {true, SdifString, NULL, &NbCharSkipped};
  return GetOneComponent(SdifF, r, MatrixSignature, ComponentName);
}

size_t SdifFGetOneFrameTypefromSdifString(SdifFileT *SdifF, SdifStringT *SdifString)
{
  size_t NbCharSkipped = 0;
  TypeTextReader r = {true, SdifString, NULL, &NbCharSkipped};
  return GetOneFrameType(SdifF, r);
}

size_t SdifFGetAllTypefromSdifString(SdifFileT *SdifF, SdifStringT *SdifString)
{
  size_t NbCharSkipped = 0;
  for (;;) {
    SdifSignature Signature = 0;
    int CharEnd = SdiffGetSignaturefromSdifString(SdifString, &Signature);
    // A signature that uses up the text has no body behind it, so the loop ends without looking at
    // it.
    if (CharEnd == '}' || SdifStringIsEOS(SdifString))
      break;
    if (Signature == e1FTD)
      NbCharSkipped += SdifFGetOneFrameTypefromSdifString(SdifF, SdifString);
    else if (Signature == e1MTD)
      NbCharSkipped += SdifFGetOneMatrixTypefromSdifString(SdifF, SdifString);
    else {
      // A long rest of the input is cut to this buffer. Reading then goes on right behind the
      // unknown signature, without the skip to '}' that SdifFGetAllType makes.
      char mess[1024];
      snprintf(mess, sizeof(mess),
               "Waiting for signature '%s' or '%s', read '%s' (end char %c=%d) at position %d, "
               "\nremaining input '%s'",
               SdifSignatureToString(e1MTD), SdifSignatureToString(e1FTD),
               SdifSignatureToString(Signature), CharEnd, CharEnd, SdifString->NbCharRead,
               SdifString->str + SdifString->NbCharRead);
      _SdifFError(SdifF, eErrSyntax, mess);
    }
  }
  return NbCharSkipped;
}

/* ---- Type definitions from a stream ---- */

int SdifFGetOneComponent(SdifFileT *SdifF, int Verbose, SdifSignature *MatrixSignature,
                         char *ComponentName, size_t *NbCharRead)
{
  *MatrixSignature = 0;
  // Both outputs are cleared before the stream is fetched, so they are defined even when there is
  // none.
  ComponentName[0] = '\0';
  FILE *file = SdifFGetFILE_SwitchVerbose(SdifF, Verbose);
  if (!file)
    return eErrEof;
  TypeTextReader r = {false, NULL, file, NbCharRead};
  return GetOneComponent(SdifF, r, MatrixSignature, ComponentName);
}

size_t SdifFGetOneMatrixType(SdifFileT *SdifF, int Verbose)
{
  FILE *file = SdifFGetFILE_SwitchVerbose(SdifF, Verbose);
  if (!file)
    return 0;
  size_t NbCharRead = 0;
  TypeTextReader r = {false, NULL, file, &NbCharRead};
  return GetOneMatrixType(SdifF, r);
}

size_t SdifFGetOneFrameType(SdifFileT *SdifF, int Verbose)
{
  FILE *file = SdifFGetFILE_SwitchVerbose(SdifF, Verbose);
  if (!file)
    return 0;
  size_t NbCharRead = 0;
  TypeTextReader r = {false, NULL, file, &NbCharRead};
  return GetOneFrameType(SdifF, r);
}

size_t SdifFGetAllType(SdifFileT *SdifF, int Verbose)
{
  char CharsRead[SDIF_TOKEN_SIZE];
  size_t NbCharRead = 0;

  // Written directly and before the stream is fetched, so neither gSdifErrorOutputEnabled nor the
  // warning function affects it.
  if (Verbose != 't')
    fprintf(SdifStdErr ? SdifStdErr : stderr, "*Sdif* %s\n",
            "Warning, this file uses an intermediate format for the user defined types.  "
            "Portablity with programs not using the Orvane SDIF library is not guaranteed.");
  FILE *file = SdifFGetFILE_SwitchVerbose(SdifF, Verbose);
  if (!file)
    return 0;

  // A second chunk is only reported, at warning level; its definitions are still read.
  if (SdifF->TypeDefPass)
    _SdifFError(SdifF, eErrOnlyOneChunk, SdifSignatureToString(e1TYP));

  int CharEnd = SdiffGetStringUntil(file, CharsRead, sizeof(CharsRead), &NbCharRead,
                                    kTypeCharsEnd);
  if (!SdifTestCharEnd(SdifF, CharEnd, '{', CharsRead, CharsRead[0] != '\0',
                       "Begin of Types declarations"))
    return NbCharRead;

  SdifSignature Signature = 0;
  for (;;) {
    CharEnd = SdiffGetSignature(file, &Signature, &NbCharRead);
    if (CharEnd == '}' || CharEnd == eErrEof)
      break;
    if (Signature == e1FTD)
      NbCharRead += SdifFGetOneFrameType(SdifF, Verbose);
    else if (Signature == e1MTD)
      NbCharRead += SdifFGetOneMatrixType(SdifF, Verbose);
    else {
      char mess[64];
      snprintf(mess, sizeof(mess), "Wait '%s' or '%s' : '%s'", SdifSignatureToString(e1MTD),
               SdifSignatureToString(e1FTD), SdifSignatureToString(Signature));
      _SdifFError(SdifF, eErrSyntax, mess);
      // Skipping the unknown body up to '}' lets the loop resume at the next definition.
      CharEnd = SdifSkipASCIIUntil(file, &NbCharRead, "}:[]");
      SdifTestCharEnd(SdifF, CharEnd, '}', "", 0, "end of unknown type def skiped missing");
      if (CharEnd == eErrEof)
        break;
    }
  }

  // Short text joined to the closing brace, as in "AB}", leaves a signature behind; it is reported
  // and TypeDefPass stays unchanged. A plain '}' or the end of the stream marks the chunk as read.
  if (CharEnd == '}' && Signature != 0)
    _SdifFError(SdifF, eErrSyntax, SdifSignatureToString(Signature));
  else
    SdifF->TypeDefPass = 1;
  return NbCharRead;
}

size_t SdifFReadOneMatrixType(SdifFileT *SdifF)
{
  return SdifFGetOneMatrixType(SdifF, 's');
}

size_t SdifFReadOneFrameType(SdifFileT *SdifF)
{
  return SdifFGetOneFrameType(SdifF, 's');
}
