/* Singly linked lists with a cursor, and the per-thread stock of list nodes.
 *
 * Nodes are carved out of blocks of SizeOfStock slots (1024 for every stock
 * the library creates); slot 0 of a block links to the block allocated before
 * it, so a block yields SizeOfStock - 1 nodes.  Removed nodes go to the
 * stock's Trash and are reused before fresh slots; blocks are freed only when
 * the whole stock is emptied.
 *
 * Iteration protocol:
 *   SdifListInitLoop(l);
 *   while (SdifListIsNext(l)) { void *item = SdifListGetNext(l); ... }
 */
#ifndef SDIF_LIST_H
#define SDIF_LIST_H

#include "SdifFwd.h"

SDIF_BEGIN_DECLS

/* Frees one item held by a container; may be null (items are not freed). */
typedef void (*SdifKillerFT)(void *);

struct SdifListNodeS {
  SdifListNodeT *Next;
  void *Data;
};

struct SdifListS {
  SdifListNodeT *Head;
  SdifListNodeT *Tail;
  SdifListNodeT *Curr;   /* iteration cursor; null means before the head */
  SdifKillerFT Killer;
  int NbData;
};

struct SdifListNStockS {
  SdifListNodeT *CurrStock; /* newest block; its slot 0 links to the older ones */
  int SizeOfStock;          /* slots per block */
  int NbStock;              /* blocks allocated */
  int NbNodesUsed;          /* slots of CurrStock handed out, link slot included */
  SdifListNodeT *Trash;     /* released nodes, chained through Next */
};

/* Node stock.  Functions without a stock argument use the calling thread's. */
void SdifInitListNStock(SdifListNStockT *Stock, int SizeOfStock);
SdifListNodeT *SdifNewStock(SdifListNStockT *Stock);
SdifListNodeT *SdifGetNewNodeFromTrash(SdifListNStockT *Stock);
SdifListNodeT *SdifPutNodeInTrash(SdifListNStockT *Stock, SdifListNodeT *Node);
SdifListNodeT *SdifKillListNStock(SdifListNodeT *Block);
void SdifListNStockMakeEmpty(SdifListNStockT *Stock);
SdifListNStockT *SdifListNodeStock(void);
void SdifInitListNodeStock(int SizeOfStock);
void SdifDrainListNodeStock(void);
SdifListNodeT *SdifGetNewNodeFromStock(SdifListNStockT *Stock);
SdifListNodeT *SdifGetNewNode(SdifListNStockT *Stock);

/* Nodes. */
SdifListNodeT *SdifCreateListNode(SdifListNodeT *Next, void *Data);
SdifListNodeT *SdifKillListNode(SdifListNodeT *Node, SdifKillerFT Killer);

/* Lists. */
SdifListT *SdifCreateList(SdifKillerFT Killer);
void SdifKillList(SdifListT *List);
SdifListT *SdifMakeEmptyList(SdifListT *List);
SdifListT *SdifListPutTail(SdifListT *List, void *Data);
SdifListT *SdifListPutHead(SdifListT *List, void *Data);
SdifListT *SdifListConcat(SdifListT *List, SdifListT *List2);
void *SdifListGetHead(SdifListT *List);
void *SdifListGetTail(SdifListT *List);
void *SdifListGetCurr(SdifListT *List);
int SdifListInitLoop(SdifListT *List);
int SdifListIsNext(SdifListT *List);
void *SdifListGetNext(SdifListT *List);
int SdifListIsEmpty(SdifListT *List);
int SdifListGetNbData(SdifListT *List);
SdifListT *SdifKillListHead(SdifListT *List);
SdifListT *SdifKillListCurr(SdifListT *List);

SDIF_END_DECLS

#endif
