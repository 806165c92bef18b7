/* Singly linked lists with a cursor.  Their nodes come from a per-thread
 * stock of list nodes (SdifInternal.h).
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
