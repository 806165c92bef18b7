/* Token readers of the header chunk grammars, in twins: one reads a
 * buffered stream and counts the characters it consumes, the other reads a
 * growable string (names ending in fromSdifString). And the readers of
 * type-definition text ("1MTD" and "1FTD" entries).
 *
 * Return codes of the token readers: the character that ended the token
 * (as a signed character value), or
 *   4  end of input (eErrEof),
 *   32 token too long (eErrTokenLength),
 *   0  a NUL byte ended the input,
 *   -1 the token held blanks and the character after them was no end
 *      character.
 * Token buffers hold ncMax bytes; a token keeps at most ncMax - 1
 * characters and is always NUL-terminated. The library passes
 * SDIF_TOKEN_SIZE (1024).
 */
#ifndef SDIF_FGET_H
#define SDIF_FGET_H

#include "SdifFwd.h"

SDIF_BEGIN_DECLS

/* Size of every token buffer of the library. */
#define SDIF_TOKEN_SIZE 1024

/* ---- Token readers: stream / string twins ---- */

/* Skips blanks; the first other character is pushed back. End of stream
 * reports eErrEof. Returns the number of blanks skipped. */
int SdiffReadSpace(FILE *fr);
int SdiffReadSpacefromSdifString(SdifStringT *SdifString);

/* Reads a signature token: blanks, then up to four characters that are
 * neither reserved nor blank. */
int SdiffGetSignature(FILE *fr, SdifSignature *Signature, size_t *NbCharRead);
int SdiffGetSignaturefromSdifString(SdifStringT *SdifString, SdifSignature *Signature);

/* Reads a word up to a character of CharsEnd; blanks end the word. */
int SdiffGetWordUntil(FILE *fr, char *s, size_t ncMax, size_t *NbCharRead,
                      const char *CharsEnd);
int SdiffGetWordUntilfromSdifString(SdifStringT *SdifString, char *s, size_t ncMax,
                                    const char *CharsEnd);

/* Skips blanks, then reads a word as SdiffGetWordUntil. */
int SdiffGetStringUntil(FILE *fr, char *s, size_t ncMax, size_t *NbCharRead,
                        const char *CharsEnd);
int SdiffGetStringUntilfromSdifString(SdifStringT *SdifString, char *s, size_t ncMax,
                                      const char *CharsEnd);

/* Reads up to a character of CharsEnd; blanks are ordinary characters. */
int SdiffGetStringWeakUntil(FILE *fr, char *s, size_t ncMax, size_t *NbCharRead,
                            const char *CharsEnd);
int SdiffGetStringWeakUntilfromSdifString(SdifStringT *SdifString, char *s, size_t ncMax,
                                          const char *CharsEnd);

/* Skips blanks and printable characters up to one of CharsEnd. */
int SdifSkipASCIIUntil(FILE *fr, size_t *NbCharRead, const char *CharsEnd);
int SdifSkipASCIIUntilfromSdifString(SdifStringT *SdifString, size_t *NbCharRead,
                                     const char *CharsEnd);

/* Stand-alone word reader ended by a reserved character; a word cut by a
 * blank reports eErrWordCut and gives -1. */
int SdiffGetString(FILE *fr, char *s, size_t ncMax, size_t *NbCharRead);

/* ---- Type-definition text ---- */

/* Reads "1MTD"/"1FTD" definitions from a string into the file's type
 * tables, up to a "}" or the end of the string. Returns the number of
 * characters skipped over refused definitions. */
size_t SdifFGetAllTypefromSdifString(SdifFileT *SdifF, SdifStringT *SdifString);
/* One definition, keyword already read; return the characters skipped. */
size_t SdifFGetOneMatrixTypefromSdifString(SdifFileT *SdifF, SdifStringT *SdifString);
size_t SdifFGetOneFrameTypefromSdifString(SdifFileT *SdifF, SdifStringT *SdifString);
/* One component "MSIG name;": fills the matrix signature (0 when none) and
 * the name buffer (SDIF_TOKEN_SIZE bytes); returns the end character. */
int SdifFGetOneComponentfromSdifString(SdifFileT *SdifF, SdifStringT *SdifString,
                                       SdifSignature *MatrixSignature, char *ComponentName);

/* Stream twins; Verbose 's' reads the binary stream, 't' the text stream.
 * Results are numbers of characters read. */
size_t SdifFGetAllType(SdifFileT *SdifF, int Verbose);
size_t SdifFGetOneMatrixType(SdifFileT *SdifF, int Verbose);
size_t SdifFGetOneFrameType(SdifFileT *SdifF, int Verbose);
int SdifFGetOneComponent(SdifFileT *SdifF, int Verbose, SdifSignature *MatrixSignature,
                         char *ComponentName, size_t *NbCharRead);

/* One definition written as plain text in the binary stream. */
size_t SdifFReadOneMatrixType(SdifFileT *SdifF);
size_t SdifFReadOneFrameType(SdifFileT *SdifF);

SDIF_END_DECLS

#endif
