/*
 * Implements a chained hash table whose keys are either copied text or 32-bit integers, with the
 * kind fixed when the table is made. Putting a key picks a bucket by remainder and links a new
 * entry into that bucket's chain; searching walks the same chain. A key that already has data
 * keeps it. Entries are freed only all together, through the killer function given at creation,
 * and the integer search relies on this to remember its last hit in the table. An iterator walks
 * the buckets in index order and each chain from its head.
 */
#include "SdifHash.h"

#include <stdlib.h>
#include <string.h>

#include "SdifErrMess.h"

SdifHashTableT *SdifCreateHashTable(uint32_t HashSize, SdifHashIndexTypeET IndexType,
                                    SdifHashKillerFT Killer)
{
  if (HashSize == 0)
    HashSize = 1; /* every key needs a bucket */

  SdifHashTableT *HTable = (SdifHashTableT *)malloc(sizeof(SdifHashTableT));
  if (!HTable)
  {
    _SdifFError(NULL, eErrAllocFail, "HashTable allocation");
    return NULL;
  }
  // Zero-filled, so every bucket starts as an empty chain; the record itself comes from malloc, so
  // each of its fields must be set below.
  HTable->Table = (SdifHashNT **)calloc(HashSize, sizeof(SdifHashNT *));
  if (!HTable->Table)
  {
    free(HTable);
    _SdifFError(NULL, eErrAllocFail, "HashTable allocation");
    return NULL;
  }
  HTable->HashSize = HashSize;
  HTable->IndexType = IndexType;
  HTable->Killer = Killer;
  HTable->NbData = 0;
  HTable->LastFound = NULL;
  return HTable;
}

// Frees one entry without unlinking it, so the caller must have read Next before. Text keys are
// the table's own copies and go with the entry. The killer never receives NULL data, and without a
// killer the data stays with whoever put it there.
static void SdifKillHashN(SdifHashTableT *HTable, SdifHashNT *HNode)
{
  if (HTable->IndexType == eHashChar)
    free(HNode->Index.Char);
  if (HTable->Killer && HNode->Data)
    HTable->Killer(HNode->Data);
  free(HNode);
}

void SdifMakeEmptyHashTable(SdifHashTableT *HTable)
{
  if (!HTable)
    return;
  for (uint32_t i = 0; i < HTable->HashSize; i++)
  {
    SdifHashNT *HNode = HTable->Table[i];
    while (HNode)
    {
      SdifHashNT *Next = HNode->Next;
      SdifKillHashN(HTable, HNode);
      HNode = Next;
    }
    HTable->Table[i] = NULL;
  }
  HTable->NbData = 0;
  // The remembered entry has just been freed; keeping the pointer would make the next integer
  // search read released memory. The table stays usable and can be filled again.
  HTable->LastFound = NULL;
}

void SdifKillHashTable(SdifHashTableT *HTable)
{
  if (!HTable)
  {
    _SdifFError(NULL, eErrFreeNull, "HashTable free");
    return;
  }
  SdifMakeEmptyHashTable(HTable);
  free(HTable->Table);
  free(HTable);
}

// Reduces after each byte, so the result is a valid bucket index below HashSize. With 13 buckets,
// "ab" gives 97 % 13 = 6, then (6 * 256 + 98) % 13 = 9.
unsigned int SdifHashChar(const char *s, unsigned int nchar, unsigned int HashSize)
{
  if (HashSize == 0 || !s)
    return 0;
  uint32_t h = 0;
  for (unsigned int i = 0; i < nchar; i++)
  {
    /* bytes count as signed 8-bit values; the sum wraps in 32 bits */
    int32_t c = (int32_t)(signed char)s[i];
    h = (h * 256u + (uint32_t)c) % HashSize;
  }
  return h;
}

/* ---- text keys ---- */

SdifHashTableT *SdifHashTablePutChar(SdifHashTableT *HTable, const char *Key,
                                     unsigned int KeyLength, void *Data)
{
  // The table is returned both for a new key and for one already present; only a growing NbData
  // tells them apart.
  if (!HTable || !Key || HTable->IndexType != eHashChar)
    return NULL;

  unsigned int i = SdifHashChar(Key, KeyLength, HTable->HashSize);
  for (SdifHashNT *HNode = HTable->Table[i]; HNode; HNode = HNode->Next)
    if (strncmp(HNode->Index.Char, Key, KeyLength) == 0 && HNode->Data)
      return HTable; /* the first definition stays */

  SdifHashNT *HNode = (SdifHashNT *)malloc(sizeof(SdifHashNT));
  if (!HNode)
    return HTable;
  /* One byte more than the key, so the stored key is always terminated and
   * comparisons never run past it. */
  HNode->Index.Char = (char *)calloc((size_t)KeyLength + 1, 1);
  if (!HNode->Index.Char)
  {
    free(HNode);
    return NULL;
  }
  strncpy(HNode->Index.Char, Key, KeyLength);
  HNode->Data = Data;
  // Goes in at the head of the chain. An earlier entry of the same key that has no data stays
  // behind it, and the search, which stops at the first match, finds this one.
  HNode->Next = HTable->Table[i];
  HTable->Table[i] = HNode;
  HTable->NbData++;
  return HTable;
}

void *SdifHashTableSearchChar(SdifHashTableT *HTable, const char *Key, unsigned int KeyLength)
{
  if (!HTable || !Key || HTable->IndexType != eHashChar)
    return NULL;
  unsigned int i = SdifHashChar(Key, KeyLength, HTable->HashSize);
  for (SdifHashNT *HNode = HTable->Table[i]; HNode; HNode = HNode->Next)
    if (strncmp(HNode->Index.Char, Key, KeyLength) == 0)
      return HNode->Data;
  return NULL;
}

/* ---- integer keys ---- */

SdifHashTableT *SdifHashTablePutInt4(SdifHashTableT *HTable, uint32_t Key, void *Data)
{
  if (!HTable || HTable->IndexType != eHashInt4)
    return NULL;

  // Integer chains are kept in ascending key order. With 13 buckets, keys 5, 18 and 31 share
  // bucket 5; putting 18 into the chain 5, 31 stops with Prev at 5 and links 18 between them.
  uint32_t i = Key % HTable->HashSize;
  SdifHashNT *Prev = NULL; /* last entry whose key is <= Key */
  for (SdifHashNT *HNode = HTable->Table[i]; HNode && HNode->Index.Int4 <= Key;
       HNode = HNode->Next)
  {
    if (HNode->Index.Int4 == Key)
    {
      /* The first data stays; an entry left without data takes the new
       * data, so that a search under this key finds it. */
      if (!HNode->Data)
        HNode->Data = Data;
      return HTable;
    }
    Prev = HNode;
  }

  SdifHashNT *HNew = (SdifHashNT *)malloc(sizeof(SdifHashNT));
  if (!HNew)
    return HTable;
  HNew->Index.Int4 = Key;
  HNew->Data = Data;
  if (Prev)
  {
    HNew->Next = Prev->Next;
    Prev->Next = HNew;
  }
  else
  {
    HNew->Next = HTable->Table[i];
    HTable->Table[i] = HNew;
  }
  HTable->NbData++;
  return HTable;
}

// NULL means either that the key is absent or that its entry holds no data. A successful walk
// writes LastFound, so even a lookup modifies the table.
void *SdifHashTableSearchInt4(SdifHashTableT *HTable, uint32_t Key)
{
  if (!HTable || HTable->IndexType != eHashInt4)
    return NULL;
  /* Entries leave the table only all together (SdifMakeEmptyHashTable), so
   * the entry found last stays valid until then. */
  SdifHashNT *Last = HTable->LastFound;
  // Repeated lookups of one key skip both the remainder and the chain walk.
  if (Last && Last->Index.Int4 == Key)
    return Last->Data;
  for (SdifHashNT *HNode = HTable->Table[Key % HTable->HashSize]; HNode; HNode = HNode->Next)
    if (HNode->Index.Int4 == Key)
    {
      HTable->LastFound = HNode;
      return HNode->Data;
    }
  return NULL;
}

/* ---- either kind ---- */

SdifHashTableT *SdifHashTablePut(SdifHashTableT *HTable, const void *Key, unsigned int KeyLength,
                                 void *Data)
{
  if (!HTable || !Key)
    return NULL;
  switch (HTable->IndexType)
  {
  case eHashChar:
    return SdifHashTablePutChar(HTable, (const char *)Key, KeyLength, Data);
  case eHashInt4:
  {
    // For integer tables Key points to four bytes in host order, and KeyLength is ignored. Copying
    // them out allows any alignment.
    uint32_t K;
    memcpy(&K, Key, sizeof K);
    return SdifHashTablePutInt4(HTable, K, Data);
  }
  }
  return NULL;
}

void *SdifHashTableSearch(SdifHashTableT *HTable, const void *Key, unsigned int KeyLength)
{
  if (!HTable || !Key)
    return NULL;
  switch (HTable->IndexType)
  {
  case eHashChar:
    return SdifHashTableSearchChar(HTable, (const char *)Key, KeyLength);
  case eHashInt4:
  {
    uint32_t K;
    memcpy(&K, Key, sizeof K);
    return SdifHashTableSearchInt4(HTable, K);
  }
  }
  return NULL;
}

int SdifHashTableGetNbData(SdifHashTableT *HTable)
{
  return HTable ? HTable->NbData : 0;
}

// Reaches only the head of bucket iName: the smallest key in an integer table, the latest entry
// put there in a text table.
void *SdifHashTableGetData(SdifHashTableT *HTable, uint32_t iName)
{
  if (!HTable || iName >= HTable->HashSize || !HTable->Table[iName])
    return NULL;
  return HTable->Table[iName]->Data;
}

/* ---- iterator ---- */

/* First entry at or after bucket From, or NULL; sets BucketI. */
static SdifHashNT *SdifHashIterFind(SdifHashTableIteratorT *Iter, uint32_t From)
{
  SdifHashTableT *HTable = Iter->HTable;
  if (!HTable)
    return NULL;
  for (uint32_t i = From; i < HTable->HashSize; i++)
    if (HTable->Table[i])
    {
      Iter->BucketI = i;
      return HTable->Table[i];
    }
  // One past the last bucket marks the end of the walk.
  Iter->BucketI = HTable->HashSize;
  return NULL;
}

SdifHashTableIteratorT *SdifCreateHashTableIterator(SdifHashTableT *HTable)
{
  SdifHashTableIteratorT *Iter =
      (SdifHashTableIteratorT *)calloc(1, sizeof(SdifHashTableIteratorT));
  if (!Iter)
  {
    _SdifFError(NULL, eErrAllocFail, "HashTableIterator allocation");
    return NULL;
  }
  SdifHashTableIteratorInitLoop(Iter, HTable);
  return Iter;
}

void SdifKillHashTableIterator(SdifHashTableIteratorT *Iter)
{
  free(Iter);
}

// Also restarts a used iterator or moves it to another table. Returns 1 when there is an entry to
// deliver; a NULL table gives an empty loop.
int SdifHashTableIteratorInitLoop(SdifHashTableIteratorT *Iter, SdifHashTableT *HTable)
{
  if (!Iter)
    return 0;
  Iter->HTable = HTable;
  Iter->BucketI = 0;
  Iter->CurrHN = SdifHashIterFind(Iter, 0);
  return Iter->CurrHN != NULL;
}

int SdifHashTableIteratorIsNext(SdifHashTableIteratorT *Iter)
{
  return Iter && Iter->CurrHN != NULL;
}

void *SdifHashTableIteratorGetNext(SdifHashTableIteratorT *Iter)
{
  if (!Iter || !Iter->CurrHN)
    return NULL;
  SdifHashNT *HNode = Iter->CurrHN;
  // Steps ahead before returning, first along the chain, then to the next filled bucket. An entry
  // without data yields NULL in mid-walk, so loops should test SdifHashTableIteratorIsNext rather
  // than the returned pointer.
  Iter->CurrHN = HNode->Next ? HNode->Next : SdifHashIterFind(Iter, Iter->BucketI + 1);
  return HNode->Data;
}
