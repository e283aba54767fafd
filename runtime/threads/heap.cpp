// Heap calls on the C library allocator (see heap.h). Each block carries its
// size in a header just before the address handed out, so HeapSize needs no
// table and no lock.
#include "runtime/threads/heap.h"

#include <cstdlib>
#include <cstring>

namespace {

// The header keeps the handed-out address aligned as malloc's own.
constexpr std::size_t kHeader = alignof(std::max_align_t) > sizeof(std::size_t) ? alignof(std::max_align_t)
                                                                                : sizeof(std::size_t);

std::size_t* headerOf(const void* p) {
  return reinterpret_cast<std::size_t*>(static_cast<char*>(const_cast<void*>(p)) - kHeader);
}

}  // namespace

HANDLE GetProcessHeap() { return nullptr; }

void* HeapAlloc(HANDLE, unsigned flags, std::size_t size) {
  if (size > static_cast<std::size_t>(-1) - kHeader) return nullptr;
  void* raw = flags == HEAP_ZERO_MEMORY ? std::calloc(1, kHeader + size) : std::malloc(kHeader + size);
  if (raw == nullptr) return nullptr;
  *static_cast<std::size_t*>(raw) = size;
  return static_cast<char*>(raw) + kHeader;
}

int HeapFree(HANDLE, unsigned, void* p) {
  if (p != nullptr) std::free(headerOf(p));
  return 1;
}

std::size_t HeapSize(HANDLE, unsigned, const void* p) { return p == nullptr ? 0 : *headerOf(p); }

void* HeapReAlloc(HANDLE heap, unsigned, void* p, std::size_t size) {
  if (p == nullptr) return HeapAlloc(heap, 0, size);
  if (size > static_cast<std::size_t>(-1) - kHeader) return nullptr;
  // realloc grows in place when it can and otherwise moves the whole old
  // block; on failure the old block stays as it was.
  void* raw = std::realloc(headerOf(p), kHeader + size);
  if (raw == nullptr) return nullptr;
  *static_cast<std::size_t*>(raw) = size;
  return static_cast<char*>(raw) + kHeader;
}

void BlockMove(const void* src, void* dst, long len) {
  if (len > 0) std::memmove(dst, src, static_cast<std::size_t>(len));
}
