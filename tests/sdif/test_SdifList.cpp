/*
 * Covers the linked list with its built-in cursor and the node stock that supplies its nodes.
 * Lists hold pointers to static integers, and an optional killer records which items were
 * released. Nodes are cut from blocks owned by a stock, one per thread for ordinary lists, and a
 * removed node goes to the trash of its stock to be handed out again. The stock tests therefore
 * use either a local stock or a fresh thread, so that counts start from nothing.
 */
#include <gtest/gtest.h>

#include "SdifErrMess.h"
#include "SdifHard_OS.h"
#include "SdifList.h"
#include "sdif_test_support.h"

#include <string>
#include <thread>
#include <vector>

namespace {

std::vector<int> gKilled;

// Reads the item before noting it, so the data must be a valid int pointer; the items are static
// and nothing is freed.
void KillInt(void *p) { gKilled.push_back(*(int *)p); }

// Value and index agree, so a list of values can be written as plain numbers and checked by
// address or by content.
int gItems[16] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};

// Items of a list in order; checks the list's invariants on the way.
std::vector<int> Items(SdifListT *l)
{
  // Walks the nodes directly instead of using the list's own loop, so the cursor stays where a
  // test has put it. Tail must be the last node reached, or null for an empty list.
  std::vector<int> out;
  SdifListNodeT *last = nullptr;
  for (SdifListNodeT *n = l->Head; n; n = n->Next) {
    out.push_back(*(int *)n->Data);
    last = n;
  }
  EXPECT_EQ(l->Tail, last);
  EXPECT_EQ((int)out.size(), l->NbData);
  EXPECT_EQ(SdifListGetNbData(l), l->NbData);
  EXPECT_EQ(SdifListIsEmpty(l), l->Head == nullptr);
  return out;
}

SdifListT *MakeList(std::initializer_list<int> values, SdifKillerFT killer = nullptr)
{
  // The values are indexes into gItems and have to lie between 0 and 15.
  SdifListT *l = SdifCreateList(killer);
  for (int v : values)
    SdifListPutTail(l, &gItems[v]);
  return l;
}

struct ListTest : RecordingTest {
  void SetUp() override
  {
    RecordingTest::SetUp();
    gKilled.clear();
  }
  void TearDown() override { RestoreDefaultHandlers(); }
};

TEST_F(ListTest, PutAndIterate)
{
  SdifListT *l = SdifCreateList(nullptr);
  EXPECT_EQ(SdifListInitLoop(l), 0);
  EXPECT_EQ(SdifListIsNext(l), 0);
  EXPECT_EQ(SdifListGetNext(l), nullptr);  // empty: no report
  EXPECT_EQ(SdifListGetHead(l), nullptr);
  EXPECT_EQ(SdifListGetTail(l), nullptr);
  EXPECT_TRUE(gReports.empty());

  SdifListPutTail(l, &gItems[2]);
  SdifListGetHead(l);  // cursor on 2; puts leave it there
  SdifListPutHead(l, &gItems[1]);
  SdifListPutTail(l, &gItems[3]);
  EXPECT_EQ(SdifListGetCurr(l), &gItems[2]);
  EXPECT_EQ(Items(l), (std::vector<int>{1, 2, 3}));
  // Asking for the tail does not move the cursor, while asking for the head does; the next check
  // still finds it on 2.
  EXPECT_EQ(SdifListGetTail(l), &gItems[3]);
  EXPECT_EQ(SdifListGetCurr(l), &gItems[2]);

  std::vector<int> seen;
  // Starts before the first node: there is no current item until the first SdifListGetNext. The
  // result is 1 because the list has items.
  EXPECT_EQ(SdifListInitLoop(l), 1);
  EXPECT_EQ(SdifListGetCurr(l), nullptr);
  while (SdifListIsNext(l))
    seen.push_back(*(int *)SdifListGetNext(l));
  EXPECT_EQ(seen, (std::vector<int>{1, 2, 3}));

  // Past the tail: reported, nothing returned, cursor stays.
  EXPECT_EQ(SdifListGetNext(l), nullptr);
  // Running past the end is reported only for a list with items; on the empty list above the same
  // call gave null in silence.
  EXPECT_TRUE(Reported("'ListGetNext error, current node is the tail'"));
  EXPECT_EQ(SdifListGetCurr(l), &gItems[3]);

  // PutHead on an empty list sets the tail too.
  SdifListT *h = SdifCreateList(nullptr);
  SdifListPutHead(h, &gItems[5]);
  EXPECT_EQ(Items(h), (std::vector<int>{5}));
  SdifKillList(h);
  SdifKillList(l);
}

TEST_F(ListTest, KillHead)
{
  SdifListT *l = MakeList({1, 2}, KillInt);
  SdifListGetHead(l);
  EXPECT_EQ(SdifKillListHead(l), l);
  EXPECT_EQ(SdifListGetCurr(l), nullptr);  // the cursor was on the removed node
  EXPECT_EQ(Items(l), (std::vector<int>{2}));
  EXPECT_EQ(SdifKillListHead(l), l);
  EXPECT_EQ(Items(l), (std::vector<int>{}));
  EXPECT_EQ(gKilled, (std::vector<int>{1, 2}));
  // An empty list has no head to remove: the call returns null, reports, and asks for one exit.
  EXPECT_EQ(SdifKillListHead(l), nullptr);
  EXPECT_TRUE(Reported("'KillListHead'"));
  EXPECT_EQ(gExits, 1);
  SdifKillList(l);
}

TEST_F(ListTest, KillCurrAtEveryPosition)
{
  // After that many calls of SdifListGetNext the cursor is on the node with that number. Removing
  // it moves the cursor to the successor, and -1 stands for no cursor.
  const struct { int steps; std::vector<int> rest; int cursorAfter; } cases[] = {
      {1, {2, 3, 4}, 2},  // head
      {2, {1, 3, 4}, 3},  // middle
      {4, {1, 2, 3}, -1}, // tail: cursor none, predecessor becomes tail
  };
  for (const auto &c : cases) {
    gKilled.clear();
    SdifListT *l = MakeList({1, 2, 3, 4}, KillInt);
    SdifListInitLoop(l);
    for (int i = 0; i < c.steps; i++)
      SdifListGetNext(l);
    EXPECT_EQ(SdifKillListCurr(l), l);
    EXPECT_EQ(Items(l), c.rest);
    void *cur = SdifListGetCurr(l);
    EXPECT_EQ(cur ? *(int *)cur : -1, c.cursorAfter);
    EXPECT_EQ(gKilled.size(), 1u);
    SdifListPutTail(l, &gItems[9]);  // the tail link is sound
    EXPECT_EQ(Items(l).back(), 9);
    SdifKillList(l);
  }
  SdifListT *one = MakeList({7});
  SdifListGetHead(one);
  // Removing the only node clears head, tail and cursor together, so a second removal has nothing
  // to act on and is reported.
  SdifKillListCurr(one);
  EXPECT_EQ(Items(one), (std::vector<int>{}));
  EXPECT_EQ(SdifKillListCurr(one), nullptr);  // no cursor
  EXPECT_TRUE(Reported("'KillListCurr'"));
  SdifKillList(one);
}

TEST_F(ListTest, ConcatEmptyAndKill)
{
  SdifListT *a = MakeList({1, 2}, KillInt);
  // No killer here: the items will be shared with a, and only one of the lists may release them.
  SdifListT *b = MakeList({3, 4});
  EXPECT_EQ(SdifListConcat(a, b), a);
  EXPECT_EQ(Items(a), (std::vector<int>{1, 2, 3, 4}));
  EXPECT_EQ(Items(b), (std::vector<int>{3, 4}));  // shared, not moved
  // Appending walks the source with its own cursor, which ends up on the source's last item. A
  // loop under way on b would lose its place.
  EXPECT_EQ(SdifListGetCurr(b), &gItems[4]);
  EXPECT_EQ(a->Tail->Data, b->Tail->Data);

  // The walk has to stop at the node that was last when it began; the list grows while it is being
  // read, so following it to its current end would never finish.
  SdifListConcat(b, b);  // ends, doubling the list
  EXPECT_EQ(Items(b), (std::vector<int>{3, 4, 3, 4}));

  SdifListGetHead(a);
  EXPECT_EQ(SdifMakeEmptyList(a), a);
  EXPECT_EQ(Items(a), (std::vector<int>{}));
  // The cursor pointed into the old nodes and has to be cleared with them.
  EXPECT_EQ(SdifListGetCurr(a), nullptr);
  EXPECT_EQ(gKilled, (std::vector<int>{1, 2, 3, 4}));
  SdifListPutTail(a, &gItems[8]);  // usable after emptying
  EXPECT_EQ(Items(a), (std::vector<int>{8}));

  gKilled.clear();
  SdifKillList(a);
  EXPECT_EQ(gKilled, (std::vector<int>{8}));
  SdifKillList(b);
  EXPECT_TRUE(gReports.empty());
  SdifKillList(nullptr);
  EXPECT_TRUE(Reported("'KillList'"));
}

TEST(NodeStock, BlocksOf1024ChainedThroughSlotZero)
{
  SdifListNStockT s;
  SdifInitListNStock(&s, 1024);
  EXPECT_EQ(s.CurrStock, nullptr);
  std::vector<SdifListNodeT *> nodes;
  // A block of 1024 gives 1023 nodes, since slot zero is reserved for linking the blocks.
  for (int i = 0; i < 1023; i++)
    nodes.push_back(SdifGetNewNode(&s));
  SdifListNodeT *first = s.CurrStock;
  EXPECT_EQ(s.NbStock, 1);
  // The reserved slot is included: 1 + 1023 = 1024, so the block is full and the next request
  // opens another.
  EXPECT_EQ(s.NbNodesUsed, 1024);
  EXPECT_EQ(nodes[0], first + 1);
  EXPECT_EQ(nodes[1022], first + 1023);

  SdifListNodeT *n1024 = SdifGetNewNode(&s);  // opens a second block
  EXPECT_EQ(s.NbStock, 2);
  EXPECT_EQ(s.NbNodesUsed, 2);
  EXPECT_EQ(n1024, s.CurrStock + 1);
  // The newest block points back to the one before it, and the null in the first block ends the
  // chain.
  EXPECT_EQ(s.CurrStock[0].Next, first);
  EXPECT_EQ(first[0].Next, nullptr);

  // Released nodes come back first, last released first.
  SdifPutNodeInTrash(&s, nodes[5]);
  SdifPutNodeInTrash(&s, nodes[9]);
  EXPECT_EQ(SdifGetNewNode(&s), nodes[9]);
  EXPECT_EQ(SdifGetNewNode(&s), nodes[5]);
  EXPECT_EQ(s.Trash, nullptr);
  // With the trash empty again, the stock goes on with the next unused slot of the current block;
  // recycled nodes did not advance the count.
  EXPECT_EQ(SdifGetNewNode(&s), s.CurrStock + 2);

  EXPECT_EQ(SdifKillListNStock(nullptr), nullptr);
  // The blocks are freed, so the pointers in nodes are no longer valid from here on. The
  // configured size survives for later use.
  SdifListNStockMakeEmpty(&s);
  EXPECT_EQ(s.CurrStock, nullptr);
  EXPECT_EQ(s.NbStock, 0);
  EXPECT_EQ(s.NbNodesUsed, 0);
  EXPECT_EQ(s.SizeOfStock, 1024);

  // A block too small for a node is enlarged to hold one.
  SdifListNStockT tiny;
  // One slot would be used up by the link and leave no room for a node. With two slots each block
  // holds a single node, so two requests make two blocks.
  SdifInitListNStock(&tiny, 1);
  SdifListNodeT *a = SdifGetNewNode(&tiny);
  SdifListNodeT *b = SdifGetNewNode(&tiny);
  EXPECT_NE(a, b);
  EXPECT_EQ(tiny.NbStock, 2);
  a->Next = b->Next = nullptr;  // writable slots
  SdifListNStockMakeEmpty(&tiny);
}

TEST(NodeStock, ThreadStockRecyclesAndDrains)
{
  // A fresh thread, so that the counts start from an empty stock.
  std::thread t([] {
    SdifListNStockT *s = SdifListNodeStock();
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->NbStock, 0);
    SdifListT *a = SdifCreateList(nullptr);
    SdifListT *b = SdifCreateList(nullptr);
    for (int i = 0; i < 1023; i++)
      SdifListPutTail(a, &gItems[0]);
    EXPECT_EQ(s->NbStock, 1);
    SdifListPutTail(a, &gItems[1]);  // the 1024th node
    EXPECT_EQ(s->NbStock, 2);

    // A node removed from one list is the next one any list gets.
    SdifListNodeT *head = a->Head;
    SdifKillListHead(a);
    SdifListPutTail(b, &gItems[2]);
    EXPECT_EQ(b->Head, head);
    EXPECT_EQ(s->NbStock, 2);

    // Re-initialising a stock that holds blocks keeps them.
    SdifInitListNodeStock(1024);
    EXPECT_EQ(s->NbStock, 2);
    EXPECT_EQ(Items(b), (std::vector<int>{2}));

    // Both lists go before the drain, because draining frees the blocks their nodes are in.
    SdifKillList(a);
    SdifKillList(b);
    SdifDrainListNodeStock();
    EXPECT_EQ(s->NbStock, 0);
    EXPECT_EQ(s->CurrStock, nullptr);
    EXPECT_EQ(s->Trash, nullptr);
    EXPECT_EQ(s->SizeOfStock, 1024);

    SdifInitListNodeStock(16);  // empty stock: takes the new size
    EXPECT_EQ(s->SizeOfStock, 16);
    SdifListT *c = MakeList({1, 2, 3});
    EXPECT_EQ(Items(c), (std::vector<int>{1, 2, 3}));
    SdifKillList(c);
    gKilled.clear();
    // Slot zero serves merely as a recognisable address for Next, which SdifKillListNode hands
    // back after passing the data to the killer and the node to the trash.
    SdifListNodeT *n = SdifCreateListNode(&s->CurrStock[0], &gItems[3]);
    EXPECT_EQ(n->Data, &gItems[3]);
    EXPECT_EQ(SdifKillListNode(n, KillInt), &s->CurrStock[0]);  // returns the old Next
    EXPECT_EQ(gKilled, (std::vector<int>{3}));
    EXPECT_EQ(s->Trash, n);
  });
  t.join();
}

}  // namespace
