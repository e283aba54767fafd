// Heap calls in another platform's style, for code that allocates with them.
//
// Each block remembers its own size (HeapSize). The heap argument is not
// used; GetProcessHeap returns null. Allocation failures answer null and a
// failed reallocation leaves the block as it was.
#pragma once

#include <cstddef>

using HANDLE = void*;

// HeapAlloc flag: the new block is zero-filled (only when flags is exactly 8).
inline constexpr unsigned HEAP_ZERO_MEMORY = 8;

HANDLE GetProcessHeap();
void* HeapAlloc(HANDLE heap, unsigned flags, std::size_t size);
// Disposes of p when not null; 1.
int HeapFree(HANDLE heap, unsigned flags, void* p);
// The block's size in bytes (0 for null).
std::size_t HeapSize(HANDLE heap, unsigned flags, const void* p);
// Resizes p, moving it when it cannot grow in place; null (p intact) when no
// block can be had. Grown bytes are not cleared.
void* HeapReAlloc(HANDLE heap, unsigned flags, void* p, std::size_t size);
// Moves len bytes (overlap allowed) when len is above 0.
void BlockMove(const void* src, void* dst, long len);
