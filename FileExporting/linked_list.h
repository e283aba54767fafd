// The export code's doubly linked list, which owns both its entries and the
// objects in them: the open symbol states of the NIFF writer, the strings of
// the NIFF string table and the lyrics of a lyric list. Lists are short, so
// adding walks to the end and deleting a list runs down the chain.
#pragma once

#include <cstdint>

template <class Data, class Debugger>
class CSimpleLinkedListEntry : public Debugger {
 public:
  explicit CSimpleLinkedListEntry(Data* data) : m_data(data), m_next(nullptr), m_previous(nullptr) {}

  // Copies clone the other entry's data (the data's virtual Clone()); the copy has no links.
  CSimpleLinkedListEntry(const CSimpleLinkedListEntry& other)
      : Debugger(other), m_data(nullptr), m_next(nullptr), m_previous(nullptr) {
    CopyFrom(other);
  }
  CSimpleLinkedListEntry& operator=(const CSimpleLinkedListEntry&) = delete;

  // Deletes every entry after this one, unlinks this one and deletes its data.
  virtual ~CSimpleLinkedListEntry() {
    // Walk the tail iteratively so that a long chain cannot exhaust the stack.
    CSimpleLinkedListEntry* next = m_next;
    while (next) {
      CSimpleLinkedListEntry* after = next->m_next;
      next->m_next = nullptr;
      next->m_previous = nullptr;
      delete next;
      next = after;
    }
    m_next = nullptr;
    RemoveFromList();
    delete m_data;
  }

  void CopyFrom(const CSimpleLinkedListEntry& other) {
    delete m_data;
    m_data = other.m_data ? other.m_data->Clone() : nullptr;
  }

  Data* GetPrivateData() const { return m_data; }
  CSimpleLinkedListEntry* GetNext() const { return m_next; }
  void SetNext(CSimpleLinkedListEntry* next) { m_next = next; }
  CSimpleLinkedListEntry* GetPrevious() const { return m_previous; }
  void SetPrevious(CSimpleLinkedListEntry* previous) { m_previous = previous; }
  CSimpleLinkedListEntry** GetNextPtr() { return &m_next; }

  void RemoveFromList() {
    if (m_previous) m_previous->m_next = m_next;
    if (m_next) m_next->m_previous = m_previous;
    m_next = nullptr;
    m_previous = nullptr;
  }

 private:
  Data* m_data;
  CSimpleLinkedListEntry* m_next;
  CSimpleLinkedListEntry* m_previous;
};

template <class Entry, class Data, class Debugger>
class CSimpleLinkedList : public Debugger {
  using Base = CSimpleLinkedListEntry<Data, Debugger>;

 public:
  CSimpleLinkedList() : m_first(nullptr), m_count(0) {}
  CSimpleLinkedList(const CSimpleLinkedList& other) : Debugger(other), m_first(nullptr), m_count(0) { CopyFrom(other); }
  CSimpleLinkedList& operator=(const CSimpleLinkedList& other) {
    if (this != &other) {
      Delete();
      CopyFrom(other);
    }
    return *this;
  }
  virtual ~CSimpleLinkedList() { Delete(); }

  Entry* GetFirst() const { return m_first; }
  int32_t GetCount() const { return m_count; }
  bool IsEmpty() const { return m_count == 0; }

  Entry* Add(Data* data) { return Add(new Entry(data)); }

  Entry* Add(Entry* entry) {
    if (!m_first) {
      m_first = entry;
      entry->SetPrevious(nullptr);
    } else {
      Base* last = m_first;
      while (last->GetNext()) last = last->GetNext();
      last->SetNext(entry);
      entry->SetPrevious(last);
    }
    ++m_count;
    return entry;
  }

  // Deletes every entry and its data.
  void Delete() {
    delete m_first;
    m_first = nullptr;
    m_count = 0;
  }

  // Deletes one entry and its data; its successor takes its place.
  void Delete(Entry* entry) {
    if (!entry) return;
    Entry* next = static_cast<Entry*>(entry->GetNext());
    const bool wasFirst = entry == m_first;
    entry->RemoveFromList();
    delete entry;
    --m_count;
    if (wasFirst) m_first = next;
  }

 private:
  void CopyFrom(const CSimpleLinkedList& other) {
    for (Base* e = other.m_first; e; e = e->GetNext()) Add(new Entry(*static_cast<Entry*>(e)));
  }

  Entry* m_first;
  int32_t m_count;
};
