/* Growable text with a read cursor, the reserved characters of the header
 * chunk grammars, and conversions between texts and signatures.
 */
#ifndef SDIF_STRING_H
#define SDIF_STRING_H

#include "SdifFwd.h"

SDIF_BEGIN_DECLS

/* Growable NUL-terminated text read back through a cursor.
 * The string is at its end when NbCharRead >= SizeW. */
struct SdifStringS {
  char *str;        /* owned buffer, always NUL-terminated after the text */
  int TotalSize;    /* capacity of str in bytes */
  int SizeW;        /* length of the text, terminator not counted */
  int NbCharRead;   /* index of the next character to read */
};

/* Growth step and initial capacity of a string's buffer. */
#define SDIF_STRING_GRANULE 128

/* The reserved characters ",;{}:" that delimit tokens in type definitions. */
extern const char *SdifReservedChars;

/* New empty string with a zero-filled 128-byte buffer; none when out of
 * memory (reported as eErrAllocFail). */
SdifStringT *SdifStringNew(void);
/* Frees the buffer and the record; nothing for none. */
void SdifStringFree(SdifStringT *SdifString);
/* Appends a text; 1 when appended, 0 when memory ran out (the string is
 * then left unchanged). The buffer grows in steps of 128 bytes. */
int SdifStringAppend(SdifStringT *SdifString, const char *strToAppend);
/* The character at the cursor as a signed character value; the cursor
 * advances by one. Callers test SdifStringIsEOS first. */
int SdifStringGetC(SdifStringT *SdifString);
/* Moves the cursor back by one: 1, or 0 when it is already at 0. */
int SdifStringUngetC(SdifStringT *SdifString);
/* 1 when the cursor has reached the end of the text, else 0. */
int SdifStringIsEOS(SdifStringT *SdifString);

/* 1 for one of the reserved characters ",;{}:", else 0. */
int SdifIsAReservedChar(int c);
/* Signature from the first characters of a text, at most four, stopping at
 * its NUL; missing characters are zero bytes. */
SdifSignature SdifStringToSignature(const char *str);
/* Signature from exactly the four bytes at the start of the text. */
SdifSignature _SdifStringToSignature(const char *str);
/* Replaces every tab and newline of the text by a space, in place;
 * returns the text. */
char *SdifStringToNV(char *str);

SDIF_END_DECLS

#endif
