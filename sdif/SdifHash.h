/* Hash tables with a fixed number of buckets, separate chaining, and either
 * text keys (names) or unsigned 32-bit integer keys (signatures, stream IDs).
 *
 * Visiting order (iterator, or walking Table directly): buckets in ascending
 * index order; within a bucket, newest entry first for text keys and
 * ascending key order for integer keys.
 */
#ifndef SDIF_HASH_H
#define SDIF_HASH_H

#include "SdifFwd.h"

SDIF_BEGIN_DECLS

/* Key kind of a table. */
enum SdifHashIndexTypeE
{
  eHashChar = 0, /* text keys, compared over the given length (strncmp) */
  eHashInt4 = 1  /* unsigned 32-bit integer keys */
};
typedef enum SdifHashIndexTypeE SdifHashIndexTypeET;

/* Key of one entry: an owned, NUL-terminated copy of the key bytes for text
 * tables, the value itself for integer tables. */
union SdifHashIndexU
{
  char *Char;
  uint32_t Int4;
};
typedef union SdifHashIndexU SdifHashIndexUT;

/* Function that frees an entry's data when the entry is removed. */
typedef void (*SdifHashKillerFT)(void *Data);

/* One entry of a bucket chain. */
struct SdifHashNS
{
  SdifHashNT *Next;      /* following entry of the chain, or NULL */
  SdifHashIndexUT Index; /* the key */
  void *Data;            /* the caller's item */
};

struct SdifHashTableS
{
  SdifHashNT **Table;            /* HashSize chain heads, NULL when empty */
  uint32_t HashSize;             /* number of buckets, fixed at creation */
  SdifHashIndexTypeET IndexType; /* key kind */
  SdifHashKillerFT Killer;       /* called on an entry's data, or NULL */
  int NbData;                    /* number of entries */
  SdifHashNT *LastFound;         /* entry of the last integer search that found one: readers
                                    ask for the same types frame after frame */
};

/* Cursor over all entries of a table. */
struct SdifHashTableIteratorS
{
  SdifHashTableT *HTable; /* the table visited */
  uint32_t BucketI;       /* bucket being visited */
  SdifHashNT *CurrHN;     /* next entry to return, NULL when the visit is over */
};

/* New empty table. A bucket count of 0 is taken as 1. */
SdifHashTableT *SdifCreateHashTable(uint32_t HashSize, SdifHashIndexTypeET IndexType,
                                    SdifHashKillerFT Killer);
/* Removes every entry (killer on the data) and frees the table. */
void SdifKillHashTable(SdifHashTableT *HTable);
/* Removes every entry but keeps the table. */
void SdifMakeEmptyHashTable(SdifHashTableT *HTable);

/* Insert under a key. Text tables: the KeyLength bytes at Key; integer tables:
 * the uint32_t that Key points to (KeyLength unused, callers pass 1).
 * A key already present with data keeps its first data. */
SdifHashTableT *SdifHashTablePut(SdifHashTableT *HTable, const void *Key, unsigned int KeyLength,
                                 void *Data);
SdifHashTableT *SdifHashTablePutChar(SdifHashTableT *HTable, const char *Key,
                                     unsigned int KeyLength, void *Data);
SdifHashTableT *SdifHashTablePutInt4(SdifHashTableT *HTable, uint32_t Key, void *Data);

/* Data stored under a key, or NULL. */
void *SdifHashTableSearch(SdifHashTableT *HTable, const void *Key, unsigned int KeyLength);
void *SdifHashTableSearchChar(SdifHashTableT *HTable, const char *Key, unsigned int KeyLength);
void *SdifHashTableSearchInt4(SdifHashTableT *HTable, uint32_t Key);

/* Text hash: h = (h * 256 + c) mod HashSize over the bytes taken as signed
 * 8-bit values, in wrapping unsigned 32-bit arithmetic. */
unsigned int SdifHashChar(const char *s, unsigned int nchar, unsigned int HashSize);

int SdifHashTableGetNbData(SdifHashTableT *HTable);
/* Data of the first entry of bucket iName; NULL for an empty or missing bucket. */
void *SdifHashTableGetData(SdifHashTableT *HTable, uint32_t iName);

/* Iterator: positioned on the first entry (none for no table or an empty one). */
SdifHashTableIteratorT *SdifCreateHashTableIterator(SdifHashTableT *HTable);
void SdifKillHashTableIterator(SdifHashTableIteratorT *Iter);
/* Re-positions on the first entry of HTable; 1 when there is one. */
int SdifHashTableIteratorInitLoop(SdifHashTableIteratorT *Iter, SdifHashTableT *HTable);
/* 1 while an entry remains. */
int SdifHashTableIteratorIsNext(SdifHashTableIteratorT *Iter);
/* Data of the current entry, then moves on; NULL when the visit is over. */
void *SdifHashTableIteratorGetNext(SdifHashTableIteratorT *Iter);

SDIF_END_DECLS

#endif
