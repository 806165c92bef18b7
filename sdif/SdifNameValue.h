/* Name-value tables: pairs of texts grouped in tables, each table tagged
 * with the stream it describes, and the ordered list of a file's tables
 * with one current table. Also the "1NVT" chunk text (current and older
 * forms), its text-file form, and the framing of ASCII header chunks as
 * text frames together with the drivers that read and write all header
 * chunks of a binary file.
 */
#ifndef SDIF_NAMEVALUE_H
#define SDIF_NAMEVALUE_H

#include "SdifFwd.h"

SDIF_BEGIN_DECLS

/* Stream ID of name-value tables that describe no particular stream: the
 * one given to tables created while a file is read. */
#define SDIF_NVT_STREAMID 0xFFFFFFFDu
#define SDIF_NVT_READ_STREAMID SDIF_NVT_STREAMID
/* Stream IDs of the type and stream ID chunks. */
#define SDIF_TYP_STREAMID 0xFFFFFFFEu
#define SDIF_IDS_STREAMID 0xFFFFFFFCu
/* Time of every ASCII header chunk: the lowest finite double. */
#define SDIF_ASCII_CHUNK_TIME (-1.7976931348623157e308)
/* Size of the line buffer of the name-value line reader. */
#define SDIF_NV_LINE_SIZE 1024

/* One pair. */
struct SdifNameValueS {
  char *Name;   /* owned copy */
  char *Value;  /* owned copy */
};

/* One table: pairs keyed by name (NUL included). */
struct SdifNameValueTableS {
  SdifHashTableT *HashTable;
  uint32_t NumTable;  /* 1-based position in its list */
  uint32_t StreamID;  /* stream the table describes */
};

/* The tables of a file, in creation order, with one current table. */
struct SdifNameValuesLS {
  SdifListT *NVTList;
  SdifNameValueTableT *CurrNVT;
  uint32_t HashSize;  /* buckets of every new table's hash */
};

/* ---- Pairs ---- */
SdifNameValueT *SdifCreateNameValue(const char *Name, const char *Value);
void SdifKillNameValue(SdifNameValueT *NameValue);
char *SdifNameValueGetName(SdifNameValueT *NameValue);
char *SdifNameValueGetValue(SdifNameValueT *NameValue);

/* ---- Tables ---- */
SdifNameValueTableT *SdifCreateNameValueTable(uint32_t StreamID, uint32_t HashSize,
                                              uint32_t NumTable);
void SdifKillNameValueTable(SdifNameValueTableT *NVTable);
SdifNameValueT *SdifNameValueTableGetNV(SdifNameValueTableT *NVTable, const char *Name);
/* Puts a new pair; a name already present keeps its pair and the new
 * pair is discarded (the table's pair is returned then). */
SdifNameValueT *SdifNameValueTablePutNV(SdifNameValueTableT *NVTable, const char *Name,
                                        const char *Value);
uint32_t SdifNameValueTableGetNumTable(SdifNameValueTableT *NVTable);
uint32_t SdifNameValueTableGetStreamID(SdifNameValueTableT *NVTable);
SdifHashTableT *SdifNameValueTableGetHashTable(SdifNameValueTableT *NVTable);
/* Function that SdifNameValueTableVisit calls with one pair's texts. */
typedef void (*SdifNameValueVisitorFT)(const char *Name, const char *Value, void *User);
/* Calls Visit with the name and value of every pair, in the table's hash
 * order (see SdifHash.h); a pair without value is given "". Returns the
 * pairs visited. */
size_t SdifNameValueTableVisit(SdifNameValueTableT *NVTable, SdifNameValueVisitorFT Visit,
                               void *User);

/* ---- List and current table ---- */
SdifNameValuesLT *SdifCreateNameValuesL(uint32_t HashSize);
void SdifKillNameValuesL(SdifNameValuesLT *NameValuesL);
SdifNameValuesLT *SdifNameValuesLNewTable(SdifNameValuesLT *NameValuesL, uint32_t StreamID);
SdifNameValueTableT *SdifNameValuesLSetCurrNVT(SdifNameValuesLT *NameValuesL,
                                               uint32_t NumCurrNVT);
/* The current table, none when the list has none. */
SdifNameValueTableT *SdifNameValuesLCurrNVT(SdifNameValuesLT *NameValuesL);
SdifNameValueT *SdifNameValuesLGetCurrNVT(SdifNameValuesLT *NameValuesL, const char *Name);
SdifNameValueT *SdifNameValuesLPutCurrNVT(SdifNameValuesLT *NameValuesL, const char *Name,
                                          const char *Value);
/* As SdifNameValuesLPutCurrNVT after turning tabs and newlines of copies of
 * both texts into spaces. */
SdifNameValueT *SdifNameValuesLPutCurrNVTTranslate(SdifNameValuesLT *NameValuesL,
                                                   const char *Name, const char *Value);
SdifNameValueT *SdifNameValuesLGet(SdifNameValuesLT *NameValuesL, const char *Name);
int SdifNameValuesLIsNotEmpty(SdifNameValuesLT *NameValuesL);
SdifNameValuesLT *SdifNameValuesLKillCurrNVT(SdifNameValuesLT *NameValuesL);
SdifListT *SdifNameValueTableList(SdifNameValuesLT *NameValuesL);

/* ---- Chunk content ---- */
/* Appends the current table as chunk text (name, tab, value, newline per
 * pair); 1 when every append succeeded. */
int SdifFNameValueLCurrNVTtoSdifString(SdifFileT *SdifF, SdifStringT *SdifString);
/* Takes pairs from chunk text (modified in place); 1 when the text was
 * used up, 0 when it stopped at a malformed line. */
int SdifFNameValueLCurrNVTfromString(SdifFileT *SdifF, char *str);
/* Reads the content of a "1NVT" chunk whose frame header has been read;
 * returns the bytes read. */
size_t SdifFGetNameValueLCurrNVT(SdifFileT *SdifF);
/* Reads one line of the text or older chunk form; '}' at the end line,
 * '\n' after a pair line. Verbose 's' reads the binary stream, 't' the
 * text stream. */
int SdifFGetOneNameValue(SdifFileT *SdifF, int Verbose);
size_t SdifFScanNameValueLCurrNVT(SdifFileT *SdifF);
size_t SdifFPutNameValueLCurrNVT(SdifFileT *SdifF);
size_t SdifFPutOneNameValue(SdifFileT *SdifF, SdifNameValueT *NameValue);

/* ---- Text matrices and text frames ---- */
size_t SdifFReadTextMatrixData(SdifFileT *SdifF, SdifStringT *SdifString);
size_t SdifFReadTextMatrix(SdifFileT *SdifF, SdifStringT *SdifString);
size_t SdifFWriteTextMatrix(SdifFileT *SdifF, SdifSignature Signature, uint32_t Length,
                            const char *Data);
size_t SdifFWriteTextFrame(SdifFileT *SdifF, SdifSignature FrameSignature, uint32_t NumID,
                           double Time, SdifSignature MatrixSignature, const char *str,
                           size_t Length);
size_t SdifFWriteTextFrameSdifString(SdifFileT *SdifF, SdifSignature FrameSignature,
                                     uint32_t NumID, double Time,
                                     SdifSignature MatrixSignature, SdifStringT *SdifString);

/* ---- ASCII header chunks of a binary file ---- */
/* Reads the chunks after the general header; stops at the first other
 * signature, which stays in CurrSignature. Returns the bytes read. */
size_t SdifFReadAllASCIIChunks(SdifFileT *SdifF);
/* Writes every name-value table, the user types and the stream IDs. */
size_t SdifFWriteAllASCIIChunks(SdifFileT *SdifF);

size_t SdifFReadNameValueLCurrNVT(SdifFileT *SdifF);
size_t SdifFReadAllType(SdifFileT *SdifF);
size_t SdifFWriteNameValueLCurrNVT(SdifFileT *SdifF);
size_t SdifFWriteAllNameValueNVT(SdifFileT *SdifF);
size_t SdifFWriteAllType(SdifFileT *SdifF);
/* Reads one "1TYP" or "1IDS" chunk whose signature has just been read: the
 * text of its first matrix goes to FromString; a chunk without matrix has
 * its text read from the stream by FromStream. Checks the size against the
 * frame's and names the chunk Name in the notice. Returns the bytes read. */
size_t SdifFReadTextChunk(SdifFileT *SdifF, const char *Name,
                          size_t (*FromString)(SdifFileT *, SdifStringT *),
                          size_t (*FromStream)(SdifFileT *, int));
/* Writes one ASCII chunk at the current position: the text FillText makes,
 * as a text frame of the signature and stream ID. Returns the bytes written. */
size_t SdifFWriteTextChunk(SdifFileT *SdifF, SdifSignature Signature, uint32_t StreamID,
                           int (*FillText)(SdifFileT *, SdifStringT *));
/* Writes one matrix type definition as plain text into the binary stream. */
size_t SdifFWriteOneMatrixType(SdifFileT *SdifF, SdifMatrixTypeT *MatrixType);

SDIF_END_DECLS

#endif
