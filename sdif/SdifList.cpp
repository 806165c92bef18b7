/*
 * Keeps linked lists of untyped items and recycles their nodes through a stock held per thread.
 * Inserting takes a node from the calling thread's stock, from its trash if it has one and from a
 * block otherwise; removing unlinks the node, hands its data to the list's killer and puts the
 * node in the calling thread's trash. Nodes are not freed one by one, so a stock may be drained
 * only after the lists built from it are gone. A list has a single cursor, moved by iteration,
 * SdifListGetHead and some removals, so loops over the same list cannot be nested.
 */
#include "SdifList.h"
#include "SdifErrMess.h"
#include "SdifHard_OS.h"
#include "SdifInternal.h"

#include <stdlib.h>

/* ---- node stock ------------------------------------------------------- */

void SdifInitListNStock(SdifListNStockT *Stock, int SizeOfStock)
{
  if (!Stock)
    return;
  /* A block needs its link slot plus at least one node. */
  Stock->CurrStock = NULL;
  Stock->SizeOfStock = SizeOfStock < 2 ? 2 : SizeOfStock;
  Stock->NbStock = 0;
  Stock->NbNodesUsed = 0;
  Stock->Trash = NULL;
}

// Makes a new block current. Slots still unused in the previous block would no longer be handed
// out, so SdifGetNewNodeFromStock calls this only when that block is full or there is none.
SdifListNodeT *SdifNewStock(SdifListNStockT *Stock)
{
  if (!Stock)
    return NULL;
  if (Stock->SizeOfStock < 2)
    Stock->SizeOfStock = 2;
  SdifListNodeT *block = (SdifListNodeT *)calloc((size_t)Stock->SizeOfStock, sizeof(SdifListNodeT));
  if (!block) {
    _SdifFError(NULL, eErrAllocFail, "List node stock allocation");
    return NULL;
  }
  block[0].Next = Stock->CurrStock;
  Stock->CurrStock = block;
  Stock->NbStock++;
  // Slot 0 holds the link to the older block, so counting starts at 1: a block of 4 slots gives
  // out slots 1, 2 and 3.
  Stock->NbNodesUsed = 1;
  return block;
}

SdifListNodeT *SdifGetNewNodeFromTrash(SdifListNStockT *Stock)
{
  if (!Stock || !Stock->Trash)
    return NULL;
  SdifListNodeT *node = Stock->Trash;
  Stock->Trash = node->Next;
  node->Next = NULL;
  return node;
}

SdifListNodeT *SdifPutNodeInTrash(SdifListNStockT *Stock, SdifListNodeT *Node)
{
  if (!Stock || !Node)
    return NULL;
  // The data pointer is dropped without being freed, so a killer has to run before the node comes
  // here.
  Node->Data = NULL;
  Node->Next = Stock->Trash;
  Stock->Trash = Node;
  return Node;
}

SdifListNodeT *SdifKillListNStock(SdifListNodeT *Block)
{
  if (!Block)
    return NULL;
  // The link lies inside the block, so it is read before the block is freed.
  SdifListNodeT *older = Block[0].Next;
  free(Block);
  return older;
}

void SdifListNStockMakeEmpty(SdifListNStockT *Stock)
{
  if (!Stock)
    return;
  SdifListNodeT *block = Stock->CurrStock;
  while (block)
    block = SdifKillListNStock(block);
  Stock->CurrStock = NULL;
  Stock->NbStock = 0;
  Stock->NbNodesUsed = 0;
  // Trashed nodes lie inside the blocks just freed, so the chain must be forgotten with them.
  Stock->Trash = NULL;
}

SdifListNStockT *SdifListNodeStock(void)
{
  SdifGlobalsT *g = GetSdifGlobals();
  return g ? &g->ListNodeStock : NULL;
}

void SdifInitListNodeStock(int SizeOfStock)
{
  SdifListNStockT *stock = SdifListNodeStock();
  /* A stock that already holds blocks may have nodes in live lists: resetting
   * it would leak them, and a new size under a partly used block would hand
   * out slots past its end.  Such a stock is left as it is. */
  if (stock && !stock->CurrStock)
    SdifInitListNStock(stock, SizeOfStock);
}

void SdifDrainListNodeStock(void)
{
  SdifListNStockMakeEmpty(SdifListNodeStock());
}

SdifListNodeT *SdifGetNewNodeFromStock(SdifListNStockT *Stock)
{
  if (!Stock)
    return NULL;
  if (!Stock->CurrStock || Stock->NbNodesUsed >= Stock->SizeOfStock)
    if (!SdifNewStock(Stock))
      return NULL;
  SdifListNodeT *node = &Stock->CurrStock[Stock->NbNodesUsed];
  Stock->NbNodesUsed++;
  return node;
}

SdifListNodeT *SdifGetNewNode(SdifListNStockT *Stock)
{
  if (!Stock)
    return NULL;
  return Stock->Trash ? SdifGetNewNodeFromTrash(Stock) : SdifGetNewNodeFromStock(Stock);
}

/* ---- nodes ------------------------------------------------------------ */

SdifListNodeT *SdifCreateListNode(SdifListNodeT *Next, void *Data)
{
  SdifListNodeT *node = SdifGetNewNode(SdifListNodeStock());
  if (node) {
    node->Next = Next;
    node->Data = Data;
  }
  return node;
}

SdifListNodeT *SdifKillListNode(SdifListNodeT *Node, SdifKillerFT Killer)
{
  if (!Node)
    return NULL;
  // Next is saved first because putting the node in the trash overwrites it with the trash link.
  SdifListNodeT *next = Node->Next;
  if (Killer)
    Killer(Node->Data);
  SdifPutNodeInTrash(SdifListNodeStock(), Node);
  return next;
}

/* ---- lists ------------------------------------------------------------ */

SdifListT *SdifCreateList(SdifKillerFT Killer)
{
  SdifListT *list = (SdifListT *)malloc(sizeof(SdifListT));
  if (!list) {
    _SdifFError(NULL, eErrAllocFail, "List allocation");
    return NULL;
  }
  list->Head = NULL;
  list->Tail = NULL;
  list->Curr = NULL;
  list->Killer = Killer;
  list->NbData = 0;
  return list;
}

/* Unlinks the head node before freeing its data, so that a killer never
 * sees the list in a half-removed state. */
static void SdifListRemoveHead(SdifListT *List)
{
  SdifListNodeT *node = List->Head;
  List->Head = node->Next;
  if (!List->Head)
    List->Tail = NULL;
  if (List->Curr == node)
    List->Curr = NULL;
  List->NbData--;
  SdifKillListNode(node, List->Killer);
}

static void SdifListRemoveAll(SdifListT *List)
{
  // The head is read again on each pass, so an item that a killer adds to this list is removed
  // too.
  while (List->Head)
    SdifListRemoveHead(List);
  List->Tail = NULL;
  List->Curr = NULL;
  List->NbData = 0;
}

void SdifKillList(SdifListT *List)
{
  if (!List) {
    _SdifFError(NULL, eErrFreeNull, "KillList");
    return;
  }
  SdifListRemoveAll(List);
  free(List);
}

SdifListT *SdifMakeEmptyList(SdifListT *List)
{
  if (!List)
    return NULL;
  SdifListRemoveAll(List);
  return List;
}

/* Without a node (no memory for a new block of slots) the item is not
 * inserted: the failure has been reported by the stock and the list stays
 * as it was. */
SdifListT *SdifListPutTail(SdifListT *List, void *Data)
{
  if (!List)
    return NULL;
  SdifListNodeT *node = SdifCreateListNode(NULL, Data);
  if (!node)
    return List;
  if (List->Tail)
    List->Tail->Next = node;
  else
    List->Head = node;
  List->Tail = node;
  List->NbData++;
  return List;
}

SdifListT *SdifListPutHead(SdifListT *List, void *Data)
{
  if (!List)
    return NULL;
  SdifListNodeT *node = SdifCreateListNode(List->Head, Data);
  if (!node)
    return List;
  List->Head = node;
  if (!List->Tail)
    List->Tail = node;
  List->NbData++;
  return List;
}

// Appends the data pointers of List2 in order, through new nodes, and leaves List2 with its own.
// Both lists then refer to the same items, so at most one of them may have a killer that frees
// them.
SdifListT *SdifListConcat(SdifListT *List, SdifListT *List2)
{
  if (!List || !List2)
    return List;
  /* Counted, so that concatenating a list with itself ends. */
  int n = List2->NbData;
  SdifListInitLoop(List2);
  for (int i = 0; i < n && SdifListIsNext(List2); i++)
    SdifListPutTail(List, SdifListGetNext(List2));
  return List;
}

void *SdifListGetHead(SdifListT *List)
{
  if (!List || !List->Head)
    return NULL;
  // The cursor moves onto the head, so a following SdifListGetNext returns the second item.
  List->Curr = List->Head;
  return List->Head->Data;
}

void *SdifListGetTail(SdifListT *List)
{
  return (List && List->Tail) ? List->Tail->Data : NULL;
}

void *SdifListGetCurr(SdifListT *List)
{
  return (List && List->Curr) ? List->Curr->Data : NULL;
}

int SdifListInitLoop(SdifListT *List)
{
  if (!List)
    return 0;
  List->Curr = NULL;
  return List->Head != NULL;
}

int SdifListIsNext(SdifListT *List)
{
  // Before the first step the cursor is NULL and differs from the tail of a non-empty list, so the
  // answer is 1.
  return List && List->Head && List->Curr != List->Tail;
}

void *SdifListGetNext(SdifListT *List)
{
  if (!List)
    return NULL;
  // A NULL cursor means the visit has not begun: the first call steps onto the head, later ones
  // follow Next.
  if (!List->Curr) {
    if (!List->Head)
      return NULL;
    List->Curr = List->Head;
  } else if (List->Curr == List->Tail) {
    _SdifFError(NULL, eErrArrayPosition, "ListGetNext error, current node is the tail");
    return NULL;
  } else {
    List->Curr = List->Curr->Next;
  }
  return List->Curr->Data;
}

int SdifListIsEmpty(SdifListT *List)
{
  return !List || List->Head == NULL;
}

int SdifListGetNbData(SdifListT *List)
{
  return List ? List->NbData : 0;
}

SdifListT *SdifKillListHead(SdifListT *List)
{
  if (!List || !List->Head) {
    _SdifFError(NULL, eErrFreeNull, "KillListHead");
    return NULL;
  }
  SdifListRemoveHead(List);
  return List;
}

SdifListT *SdifKillListCurr(SdifListT *List)
{
  if (!List || !List->Curr) {
    _SdifFError(NULL, eErrFreeNull, "KillListCurr");
    return NULL;
  }
  SdifListNodeT *node = List->Curr;
  SdifListNodeT *pred = NULL;
  if (node != List->Head) {
    // Nodes have no backward link, so the predecessor is found by walking from the head, in time
    // proportional to the position.
    pred = List->Head;
    while (pred && pred->Next != node)
      pred = pred->Next;
    if (!pred) { /* the cursor is not a node of this list */
      _SdifFError(NULL, eErrFreeNull, "KillListCurr");
      return NULL;
    }
    pred->Next = node->Next;
  } else {
    List->Head = node->Next;
  }
  // When the only node is removed, pred is still NULL and the tail becomes NULL along with the
  // head.
  if (node == List->Tail)
    List->Tail = pred;
  List->Curr = node->Next;
  List->NbData--;
  SdifKillListNode(node, List->Killer);
  return List;
}
