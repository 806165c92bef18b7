/* Declarations that only the library's own sources (and its tests) use:
 * the per-thread scratch record, the stock of list nodes, the formats of the
 * row scanners, the selection parser's table and the builders of the coded
 * predefined types.  Not part of
 * the installed interface; these names have C++ linkage and stay hidden in a
 * shared build.
 */
#ifndef SDIF_INTERNAL_H
#define SDIF_INTERNAL_H

#include <pthread.h>

#include "SdifFwd.h"
#include "SdifList.h"
#include "SdifSelect.h"

/* ---- Stock of list nodes (SdifList) ----
 *
 * Nodes are carved out of blocks of SizeOfStock slots (1024 for every stock
 * the library creates); slot 0 of a block links to the block allocated before
 * it, so a block yields SizeOfStock - 1 nodes.  Removed nodes go to the
 * stock's Trash and are reused before fresh slots; blocks are freed only when
 * the whole stock is emptied.
 */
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

/* ---- Per-thread scratch record (SdifHard_OS), reached through tGlobalsKey ---- */
#define SDIF_NB_SIGNATURE_STRINGS 8
struct SdifGlobalsS {
  char SignatureStrings[SDIF_NB_SIGNATURE_STRINGS][5];
  int NextSignatureString;
  SdifListNStockT ListNodeStock;
};

extern pthread_key_t tGlobalsKey;
int SdifCreateThreadKeys(void);
SdifGlobalsT *GetSdifGlobals(void);
/* The key's destructor. */
void FreeGlobals(void *Globals);

/* ---- Formats of the row scanners (SdifFScan) ---- */
extern const char *formatFloat4;  /* "%f"   */
extern const char *formatFloat8;  /* "%lf"  */
extern const char *formatInt1;    /* "%hhi" */
extern const char *formatInt2;    /* "%hi"  */
extern const char *formatInt4;    /* "%i"   */
extern const char *formatUInt1;   /* "%hhu" */
extern const char *formatUInt2;   /* "%hu"  */
extern const char *formatUInt4;   /* "%u"   */

/* ---- Selection parser (SdifSelect) ---- */
/* First character of each symbol text, ":#:/._@,-+" and NUL; filled by
 * SdifInitSelect. */
extern char sep_first[SDIF_SELECT_NUM_TOKENS];

/* ---- Coded predefined types (SdifPreTypes) ---- */
SdifMatrixTypeT *CreateM_1FQ0(void);
SdifMatrixTypeT *CreateM_1FOF(void);
SdifMatrixTypeT *CreateM_1CHA(void);
SdifMatrixTypeT *CreateM_1RES(void);
SdifMatrixTypeT *CreateM_1DIS(void);
SdifFrameTypeT *CreateF_1FOB(void);
SdifFrameTypeT *CreateF_1REB(void);
SdifFrameTypeT *CreateF_1NOI(void);

#endif
