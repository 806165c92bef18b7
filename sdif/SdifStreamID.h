/* Stream ID tables: per stream number a source text and a tree-way text,
 * the "1IDS" chunk text (current and older forms) and its text-file form.
 */
#ifndef SDIF_STREAMID_H
#define SDIF_STREAMID_H

#include "SdifFwd.h"

SDIF_BEGIN_DECLS

/* Size of the token buffers of the stream ID readers. */
#define SDIF_SID_TOKEN_SIZE 1024

/* One entry; NumID is the first field because it is the hash key. */
struct SdifStreamIDS {
  uint32_t NumID;
  char *Source;   /* owned copy */
  char *TreeWay;  /* owned copy */
};

/* The table of a file: entries keyed by NumID. */
struct SdifStreamIDTableS {
  SdifHashTableT *SIDHash;
};

/* ---- Entries ---- */
SdifStreamIDT *SdifCreateStreamID(uint32_t NumID, const char *Source, const char *TreeWay);
void SdifKillStreamID(SdifStreamIDT *StreamID);
uint32_t SdifStreamIDEntryGetSID(SdifStreamIDT *StreamID);
char *SdifStreamIDEntryGetSource(SdifStreamIDT *StreamID);
char *SdifStreamIDEntryGetTreeWay(SdifStreamIDT *StreamID);

/* ---- Table ---- */
SdifStreamIDTableT *SdifCreateStreamIDTable(uint32_t HashSize);
void SdifKillStreamIDTable(SdifStreamIDTableT *SIDTable);
/* Puts a new entry; a NumID already present keeps its entry and the new
 * one is discarded (the table's entry is returned then). */
SdifStreamIDT *SdifStreamIDTablePutSID(SdifStreamIDTableT *SIDTable, uint32_t NumID,
                                       const char *Source, const char *TreeWay);
SdifStreamIDT *SdifStreamIDTableGetSID(SdifStreamIDTableT *SIDTable, uint32_t NumID);
uint32_t SdifStreamIDTableGetNbData(SdifStreamIDTableT *SIDTable);
/* Function that SdifStreamIDTableVisit calls with one entry. */
typedef void (*SdifStreamIDVisitorFT)(uint32_t NumID, const char *Source, const char *TreeWay,
                                      void *User);
/* Calls Visit on every entry in ascending NumID (in the table's order when
 * there is no memory to sort them); missing texts are given as "". Returns
 * the entries visited. */
size_t SdifStreamIDTableVisit(SdifStreamIDTableT *SIDTable, SdifStreamIDVisitorFT Visit,
                              void *User);

/* ---- Chunk text ---- */
/* 1 when every append succeeded. */
int SdifFAllStreamIDToSdifString(SdifFileT *SdifF, SdifStringT *SdifString);
int SdifFOneStreamIDToSdifString(SdifStringT *SdifString, SdifStreamIDT *StreamID);
/* Reads every entry of the string; returns 0. */
size_t SdifFGetAllStreamIDfromSdifString(SdifFileT *SdifF, SdifStringT *SdifString);
/* Reads one entry; the last delimiter read, or 4 at the end of the string. */
int SdifFGetOneStreamIDfromSdifString(SdifFileT *SdifF, SdifStringT *SdifString);

/* ---- Older chunk form and text-file form ---- */
/* Verbose 's' reads the binary stream, 't' the text stream; returns the
 * characters read. */
size_t SdifFGetAllStreamID(SdifFileT *SdifF, int Verbose);
/* The last delimiter read; '}' at the end of the list. */
int SdifFGetOneStreamID(SdifFileT *SdifF, int Verbose, size_t *NbBytesRead);
size_t SdifFScanAllStreamID(SdifFileT *SdifF);
size_t SdifFPutAllStreamID(SdifFileT *SdifF);
size_t SdifFPutOneStreamID(SdifFileT *SdifF, SdifStreamIDT *StreamID);

/* ---- "1IDS" chunk of a binary file ---- */
size_t SdifFReadAllStreamID(SdifFileT *SdifF);
size_t SdifFWriteAllStreamID(SdifFileT *SdifF);

SDIF_END_DECLS

#endif
