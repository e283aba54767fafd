// Node pools and comparator chains of the rhythm solver.
//
// The solver makes and drops list and tree nodes at a high rate (event
// references, single-event allocations, candidates and solved regions), so
// these containers take their nodes from fixed-size pools: ss_storage holds
// one pool per node type, ss_allocator is the stateless allocator that the
// standard containers use to reach it. Nodes are recycled through a free list
// for the whole run; blocks of 200 nodes are obtained as needed.
//
// CAccessorComparator orders objects by a chain of accessors (const member
// functions), consulting the next link on ties and ending in CFalsePredicate.
//
// The pools have no locks: only one search may run in the process at a time.
#pragma once

#include <cstddef>
#include <new>
#include <vector>

constexpr unsigned kNodesPerPoolBlock = 200;

// One pool of equal-sized nodes.
class ss_storage {
 public:
  ss_storage(unsigned blockSize, unsigned nodeSize)
      : blockSize_(blockSize), nodeSize_(nodeSize < sizeof(void*) ? sizeof(void*) : nodeSize) {}
  ~ss_storage() {
    for (char* b : blocks_) delete[] b;
  }
  ss_storage(const ss_storage&) = delete;
  ss_storage& operator=(const ss_storage&) = delete;

  void* allocate() {
    if (!free_) grow();
    link* n = free_;
    free_ = n->next;
    return n;
  }
  void deallocate(void* node, unsigned long) {
    link* n = static_cast<link*>(node);
    n->next = free_;
    free_ = n;
  }

  // Inspection for tests.
  std::size_t BlockCount() const { return blocks_.size(); }
  std::size_t FreeCount() const {
    std::size_t c = 0;
    for (link* n = free_; n; n = n->next) ++c;
    return c;
  }

 private:
  struct link {
    link* next;
  };

  // Obtains a block and threads its nodes onto the free list in address
  // order, the last one linking to the previous head.
  void grow() {
    const unsigned count = blockSize_ / nodeSize_;
    char* block = new char[static_cast<std::size_t>(count) * nodeSize_];
    blocks_.push_back(block);
    link* previousHead = free_;
    for (unsigned i = 0; i < count; ++i) {
      link* n = reinterpret_cast<link*>(block + static_cast<std::size_t>(i) * nodeSize_);
      n->next =
          (i + 1 < count) ? reinterpret_cast<link*>(block + static_cast<std::size_t>(i + 1) * nodeSize_) : previousHead;
    }
    free_ = reinterpret_cast<link*>(block);
  }

  unsigned blockSize_;
  unsigned nodeSize_;
  std::vector<char*> blocks_;
  link* free_ = nullptr;
};

// Stateless allocator over the pool of T's node type. Requests for more than
// one object at a time go to the general heap.
template <class T>
class ss_allocator {
 public:
  using value_type = T;
  template <class U>
  struct rebind {
    using other = ss_allocator<U>;
  };

  ss_allocator() noexcept {}
  template <class U>
  ss_allocator(const ss_allocator<U>&) noexcept {}

  // The pool of this node type. It is never destroyed, so containers that
  // outlive static destruction cannot release into a freed pool; the process
  // exit returns its memory.
  static ss_storage& mem_() {
    static ss_storage* pool =
        new ss_storage(kNodesPerPoolBlock * static_cast<unsigned>(RoundedSize()), static_cast<unsigned>(RoundedSize()));
    return *pool;
  }

  T* allocate(std::size_t n) {
    if (n == 1) return static_cast<T*>(mem_().allocate());
    return static_cast<T*>(::operator new(n * sizeof(T), std::align_val_t(alignof(T))));
  }
  void deallocate(T* p, std::size_t n) {
    if (n == 1)
      mem_().deallocate(p, 1);
    else
      ::operator delete(p, std::align_val_t(alignof(T)));
  }

  template <class U>
  bool operator==(const ss_allocator<U>&) const noexcept {
    return true;
  }
  template <class U>
  bool operator!=(const ss_allocator<U>&) const noexcept {
    return false;
  }

 private:
  static constexpr std::size_t RoundedSize() {
    const std::size_t a = alignof(T) < alignof(void*) ? alignof(void*) : alignof(T);
    const std::size_t s = sizeof(T) < sizeof(void*) ? sizeof(void*) : sizeof(T);
    return (s + a - 1) / a * a;
  }
};

// Ends every comparator chain: objects that tie on every accessor are
// equivalent.
template <class C>
struct CFalsePredicate {
  bool operator()(const C&, const C&) const { return false; }
};

// Compares by one accessor, then by the next comparator on ties. Values are
// compared exactly, without tolerance.
template <class T, class C, class Next>
class CAccessorComparator {
 public:
  using Accessor = T (C::*)() const;
  CAccessorComparator(Accessor accessor, Next next) : accessor_(accessor), next_(next) {}
  bool operator()(const C& a, const C& b) const {
    const T x = (a.*accessor_)();
    const T y = (b.*accessor_)();
    if (x < y) return true;
    if (y < x) return false;
    return next_(a, b);
  }

 private:
  Accessor accessor_;
  Next next_;
};

template <class T, class C>
CAccessorComparator<T, C, CFalsePredicate<C>> constructAccComparator(T (C::*accessor)() const) {
  return CAccessorComparator<T, C, CFalsePredicate<C>>(accessor, CFalsePredicate<C>());
}

template <class T, class C, class Next>
CAccessorComparator<T, C, Next> constructAccComparator(T (C::*accessor)() const, Next next) {
  return CAccessorComparator<T, C, Next>(accessor, next);
}
