// Tests of the owning linked list of the export code.
#include "FileExporting/linked_list.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Points at the running fixture's log; while it is null, Item destructors record nothing.
std::vector<std::string>* g_destroyed;

struct Item {
  explicit Item(std::string n) : name(std::move(n)) {}
  virtual ~Item() {
    if (g_destroyed) g_destroyed->push_back(name);
  }
  // The added apostrophe tells a clone from its original and counts generations: "x" copied twice
  // is "x''".
  virtual Item* Clone() const { return new Item(name + "'"); }
  std::string name;
};
struct NoDebug {};
using Entry = CSimpleLinkedListEntry<Item, NoDebug>;
using List = CSimpleLinkedList<Entry, Item, NoDebug>;

// Collects the names from first to last and checks on the way that each entry's back link names
// the entry just visited.
std::vector<std::string> Names(const List& l) {
  std::vector<std::string> out;
  const Entry* prev = nullptr;
  for (Entry* e = l.GetFirst(); e; e = e->GetNext()) {
    EXPECT_EQ(e->GetPrevious(), prev) << "back link of " << e->GetPrivateData()->name;
    out.push_back(e->GetPrivateData()->name);
    prev = e;
  }
  return out;
}

class LinkedList : public ::testing::Test {
 protected:
  void SetUp() override { g_destroyed = &destroyed; }
  void TearDown() override { g_destroyed = nullptr; }
  std::vector<std::string> destroyed;
};

TEST_F(LinkedList, DeletingEntriesRelinksAndOwnsData) {
  List l;
  l.Add(new Item("a"));
  Entry* b = l.Add(new Item("b"));
  l.Add(new Item("c"));
  // Removes a middle entry, so both neighbours have to be joined to each other.
  l.Delete(b);
  EXPECT_EQ(Names(l), (std::vector<std::string>{"a", "c"}));
  EXPECT_EQ(l.GetCount(), 2);
  EXPECT_EQ(destroyed, (std::vector<std::string>{"b"}));
  // Removes the head, so the list's first pointer has to move on to "c".
  l.Delete(l.GetFirst());
  EXPECT_EQ(Names(l), (std::vector<std::string>{"c"}));
  EXPECT_EQ(l.GetCount(), 1);
}

TEST_F(LinkedList, CopyClonesInOrderAndIsIndependent) {
  List l;
  l.Add(new Item("x"));
  l.Add(new Item("y"));
  List copy(l);
  EXPECT_EQ(Names(copy), (std::vector<std::string>{"x'", "y'"}));
  l.Delete();
  EXPECT_EQ(Names(copy), (std::vector<std::string>{"x'", "y'"}));
  List assigned;
  // Gives the target an entry of its own, which assignment must discard rather than append to.
  assigned.Add(new Item("old"));
  assigned = copy;
  EXPECT_EQ(Names(assigned), (std::vector<std::string>{"x''", "y''"}));
}

TEST_F(LinkedList, DeleteAllFreesEveryEntryAndEmptyStaysEmpty) {
  List empty;
  empty.Delete();
  EXPECT_TRUE(empty.IsEmpty());
  EXPECT_EQ(empty.GetCount(), 0);
  {
    // The inner scope ends the list's life before the log is counted, so its destructor does the
    // freeing.
    List l;
    for (int i = 0; i < 1000; ++i) l.Add(new Item(std::to_string(i)));
  }
  EXPECT_EQ(destroyed.size(), 1000u);
}

}  // namespace
