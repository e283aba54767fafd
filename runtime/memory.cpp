// Memory blocks behind anchors (see memory.h).
//
// A block is a private anonymous mapping: a reservation of address space with
// no access, of which the front part is made readable and writable as the
// block grows. A header at the start of the reservation keeps the sizes; the
// caller's address follows the header. Growing past the reservation fails
// and leaves the block as it was, so a block never moves.
#include "runtime/memory.h"

#include "runtime/errors.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

namespace {

struct BlockHeader {
  std::size_t reserved;   // bytes of address space, header included
  std::size_t committed;  // bytes from the start that are readable and writable
  std::size_t size;       // the caller's size
};

constexpr std::size_t kHeaderSize = 64;  // keeps the caller's address 64-byte aligned
static_assert(sizeof(BlockHeader) <= kHeaderSize);

constexpr std::size_t kMinReservation = 64u << 20;  // address space per block (bytes)

std::size_t pageSize() {
  static const std::size_t size = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
  return size;
}

std::size_t roundUpToPages(std::size_t bytes) {
  const std::size_t page = pageSize();
  return (bytes + page - 1) / page * page;
}

BlockHeader* headerOf(void* anchor) { return reinterpret_cast<BlockHeader*>(static_cast<char*>(anchor) - kHeaderSize); }

// Makes the block's size newSize within its reservation; false (nothing
// changed) when it does not fit or the pages cannot be had.
bool resizeInPlace(BlockHeader* header, std::size_t newSize) {
  if (newSize > header->reserved - kHeaderSize) return false;
  const std::size_t needed = roundUpToPages(kHeaderSize + newSize);
  char* base = reinterpret_cast<char*>(header);
  if (needed > header->committed) {
    if (mprotect(base + header->committed, needed - header->committed, PROT_READ | PROT_WRITE) != 0) return false;
    header->committed = needed;
  } else if (needed < header->committed) {
    // Give the pages beyond the new end back to the system.
    madvise(base + needed, header->committed - needed, MADV_DONTNEED);
    mprotect(base + needed, header->committed - needed, PROT_NONE);
    header->committed = needed;
  }
  header->size = newSize;
  return true;
}

}  // namespace

bool Mem_Alloc(void*& anchor, std::size_t size) {
  anchor = nullptr;
  if (size > (static_cast<std::size_t>(1) << 46))  // beyond any address space
    return false;
  const std::size_t reserved = roundUpToPages(std::max(kMinReservation, 2 * (kHeaderSize + size)));
  void* base = mmap(nullptr, reserved, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  if (base == MAP_FAILED) return false;
  const std::size_t committed = roundUpToPages(kHeaderSize + size);
  if (mprotect(base, committed, PROT_READ | PROT_WRITE) != 0) {
    munmap(base, reserved);
    return false;
  }
  auto* header = static_cast<BlockHeader*>(base);
  header->reserved = reserved;
  header->committed = committed;
  header->size = size;
  anchor = static_cast<char*>(base) + kHeaderSize;
  return true;
}

bool Mem_Alloc2(void*& anchor, std::size_t size, short messageId, int withAdvice) {
  if (Mem_Alloc(anchor, size)) return true;
  if (messageId != 0) {
    char16_t text[256 + 16 + 256];
    char16_t part[256];
    Msgs_Lookup(messageId, text, 256);
    if (withAdvice == 1) {
      Msgs_Lookup(kMsgMemAdvicePrefix, part, 16);
      std::u16string joined = std::u16string(text) + part;
      Msgs_Lookup(kMsgMemAdvice, part, 256);
      joined += part;
      const std::size_t n = std::min(joined.size(), sizeof text / sizeof text[0] - 1);
      std::copy_n(joined.begin(), n, text);
      text[n] = 0;
    }
    Error_Report(0, text);
  }
  return false;
}

std::size_t Mem_Size(void* anchor) { return anchor == nullptr ? 0 : headerOf(anchor)->size; }

bool Mem_Extend(void*& anchor, std::size_t by) {
  if (anchor == nullptr) return false;
  BlockHeader* header = headerOf(anchor);
  if (by > header->reserved) return false;
  return resizeInPlace(header, header->size + by);
}

bool Mem_MidExtend(void*& anchor, std::size_t at, std::size_t by) {
  if (anchor == nullptr) return false;
  const std::size_t oldSize = headerOf(anchor)->size;
  if (!Mem_Extend(anchor, by)) return false;
  if (at < oldSize) {
    char* data = static_cast<char*>(anchor);
    std::memmove(data + at + by, data + at, oldSize - at);
  }
  return true;
}

bool Mem_ReAlloc(void*& anchor, std::size_t size) {
  if (anchor == nullptr) return false;
  return resizeInPlace(headerOf(anchor), size);
}

void Mem_MoveAnchor(void*& from, void*& to) {
  if (from == nullptr) return;
  to = from;
  from = nullptr;
}

void Mem_Free(void*& anchor) {
  if (anchor == nullptr) return;
  BlockHeader* header = headerOf(anchor);
  munmap(header, header->reserved);
  anchor = nullptr;
}

void Mem_Compact() {}

bool Mem_CheckHeap() { return true; }

// ---------------------------------------------------------------------------
// Handles: the master pointer lives in a small record with the size and the
// lock count; the handle is the record's first field's address.

namespace {

struct HandleRecord {
  char* data;  // the master pointer; must stay first
  std::size_t size;
  int locks;
};

HandleRecord* recordOf(MemHandle handle) { return reinterpret_cast<HandleRecord*>(handle); }

}  // namespace

MemHandle MemH_New(std::size_t size) {
  auto* record = new (std::nothrow) HandleRecord{nullptr, size, 0};
  if (record == nullptr) return nullptr;
  record->data = static_cast<char*>(std::malloc(size == 0 ? 1 : size));
  if (record->data == nullptr) {
    delete record;
    return nullptr;
  }
  return &record->data;
}

std::size_t MemH_Size(MemHandle handle) { return handle == nullptr ? 0 : recordOf(handle)->size; }

void MemH_Lock(MemHandle handle) {
  if (handle != nullptr) ++recordOf(handle)->locks;
}

void MemH_Unlock(MemHandle handle) {
  if (handle != nullptr && recordOf(handle)->locks > 0) --recordOf(handle)->locks;
}

bool MemH_IsLocked(MemHandle handle) { return handle != nullptr && recordOf(handle)->locks > 0; }

void MemH_Dispose(MemHandle handle) {
  if (handle == nullptr) return;
  std::free(recordOf(handle)->data);
  delete recordOf(handle);
}

void MemH_MoveAnchor(MemHandle& from, MemHandle& to) {
  if (from == nullptr || *from == nullptr) return;
  const std::size_t size = MemH_Size(from);
  MemHandle copy = MemH_New(size);
  if (copy == nullptr) {
    Msgs_Report(0, kMsgMemHandleCopyFailed);
    return;
  }
  std::memcpy(*copy, *from, size);
  MemH_Lock(copy);
  to = copy;
  MemH_Unlock(from);
  MemH_Dispose(from);
  from = nullptr;
}
