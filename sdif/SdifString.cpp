/* Growable strings, reserved characters and text/signature conversions. */
#include "SdifString.h"

#include <errno.h>
#include <limits.h>
#include <stdlib.h>
#include <string.h>

#include "SdifErrMess.h"

const char *SdifReservedChars = ",;{}:";

SdifStringT *SdifStringNew(void)
{
  SdifStringT *SdifString = (SdifStringT *)malloc(sizeof(SdifStringT));
  if (SdifString) {
    // The zero fill makes the buffer a valid empty text from the start, matching SizeW 0.
    SdifString->str = (char *)calloc(SDIF_STRING_GRANULE, 1);
    if (!SdifString->str) {
      // Clearing the pointer sends a failed buffer through the same report as a failed record.
      free(SdifString);
      SdifString = NULL;
    }
  }
  if (!SdifString) {
    fprintf(stderr, "SdifStringNew memory allocation: %s\n", strerror(errno));
    _SdifFError(NULL, eErrAllocFail, "SdifString Memory Allocation");
    return NULL;
  }
  SdifString->TotalSize = SDIF_STRING_GRANULE;
  SdifString->SizeW = 0;
  SdifString->NbCharRead = 0;
  return SdifString;
}

void SdifStringFree(SdifStringT *SdifString)
{
  if (!SdifString)
    return;
  free(SdifString->str);
  free(SdifString);
}

int SdifStringAppend(SdifStringT *SdifString, const char *strToAppend)
{
  if (!SdifString || !strToAppend)
    return 0;
  size_t n = strlen(strToAppend);
  // The terminator's byte counts as room, since SizeW leaves it out. The text needs n + 1 bytes,
  // so a room of exactly n still leads to growth.
  size_t room = (size_t)(SdifString->TotalSize - SdifString->SizeW);
  if (room < n + 1) {
    /* Grow in 128-byte steps to the first size that holds the text and
     * its terminator; sizes stay within the int fields. */
    size_t excess = (size_t)SdifString->SizeW + n - (size_t)SdifString->TotalSize;
    // With TotalSize 128, SizeW 100 and n 30, excess is 2 and the new size 256. With n 156, excess
    // is 128 and the new size 384, enough for 256 characters and the terminator.
    size_t newSize = (size_t)SdifString->TotalSize + SDIF_STRING_GRANULE +
                     SDIF_STRING_GRANULE * (excess / SDIF_STRING_GRANULE);
    char *grown = NULL;
    if (n < (size_t)INT_MAX && newSize <= (size_t)INT_MAX)
      grown = (char *)realloc(SdifString->str, newSize);
    // The result of realloc is kept apart from str, so on failure the old buffer and its text
    // remain valid.
    if (!grown) {
      fprintf(stderr, "No more memory available!!!\n");
      return 0;
    }
    SdifString->str = grown;
    SdifString->TotalSize = (int)newSize;
  }
  memcpy(SdifString->str + SdifString->SizeW, strToAppend, n + 1);
  SdifString->SizeW += (int)n;
  return 1;
}

int SdifStringGetC(SdifStringT *SdifString)
{
  /* At the end the terminator is answered and the cursor stays, so that a
   * misused cursor never walks past the text. */
  if (SdifString->NbCharRead >= SdifString->SizeW)
    return 0;
  // The cast gives the same value on platforms where plain char is unsigned: byte 0xE9 reads as
  // -23.
  return (signed char)SdifString->str[SdifString->NbCharRead++];
}

int SdifStringUngetC(SdifStringT *SdifString)
{
  if (SdifString->NbCharRead <= 0)
    return 0;
  SdifString->NbCharRead--;
  return 1;
}

int SdifStringIsEOS(SdifStringT *SdifString)
{
  return SdifString->NbCharRead >= SdifString->SizeW ? 1 : 0;
}

int SdifIsAReservedChar(int c)
{
  // strchr also finds the terminator, so 0 has to be excluded first.
  return (c != 0 && strchr(SdifReservedChars, c) != NULL) ? 1 : 0;
}

SdifSignature SdifStringToSignature(const char *str)
{
  unsigned char c[4] = {0, 0, 0, 0};
  if (str)
    for (int i = 0; i < 4 && str[i] != '\0'; i++)
      c[i] = (unsigned char)str[i];
  // The first character lands in the top byte: "1TYP" gives 0x31545950, and "AB" gives 0x41420000.
  return ((SdifSignature)c[0] << 24) | ((SdifSignature)c[1] << 16) |
         ((SdifSignature)c[2] << 8) | (SdifSignature)c[3];
}

SdifSignature _SdifStringToSignature(const char *str)
{
  // Unsigned bytes keep characters above 0x7F from spreading sign bits over the others. Neither
  // null nor an early NUL is checked, so four bytes must be readable.
  const unsigned char *c = (const unsigned char *)str;
  return ((SdifSignature)c[0] << 24) | ((SdifSignature)c[1] << 16) |
         ((SdifSignature)c[2] << 8) | (SdifSignature)c[3];
}

char *SdifStringToNV(char *str)
{
  if (!str)
    return str;
  for (char *p = str; *p; p++)
    if (*p == '\t' || *p == '\n')
      *p = ' ';
  return str;
}
