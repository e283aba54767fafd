// Memory blocks behind anchors.
//
// An anchor is a pointer variable of the caller's, null when it holds no
// block; Mem_Free clears it, so the anchor tells by itself whether its block
// exists. A block knows its size and never moves: a resize succeeds in place
// or leaves the block as it was. Page images, sprite areas and other big
// buffers live in such blocks. Each block reserves address space for growth
// (at least 64 MiB, or twice its first size), so growing within that costs
// no copy. Safe from any thread on anchors each thread owns.
//
// Handles (MemH_) are relocatable blocks for data handed over as handles.
#pragma once

#include <cstddef>
#include <type_traits>

// Message numbers.
inline constexpr short kMsgMemAdvicePrefix = 614;  // joins a failure text and its advice
inline constexpr short kMsgMemAdvice = 493;        // what the user can do about it
inline constexpr short kMsgMemHandleCopyFailed = 670;

// Allocates size bytes into the anchor; true on success, the anchor null
// otherwise.
bool Mem_Alloc(void*& anchor, std::size_t size);
// As Mem_Alloc; on failure with messageId not 0 shows message messageId in a
// stop alert, followed when withAdvice is 1 by texts 614 and 493.
bool Mem_Alloc2(void*& anchor, std::size_t size, short messageId, int withAdvice);
// The block's size, 0 for an empty anchor.
std::size_t Mem_Size(void* anchor);
// Grows the block by `by` bytes in place; true when it now has the new size.
bool Mem_Extend(void*& anchor, std::size_t by);
// Grows the block by `by` bytes and, when at lies inside the old block,
// moves the bytes from at to the old end up by `by`, opening a gap at at;
// true when it has the new size (on failure nothing moves).
bool Mem_MidExtend(void*& anchor, std::size_t at, std::size_t by);
// Sets the block's size in place; true when it is at least size.
bool Mem_ReAlloc(void*& anchor, std::size_t size);
// When from holds a block, to takes it and from becomes null; otherwise to
// is left as it was.
void Mem_MoveAnchor(void*& from, void*& to);
// Disposes of the block and clears the anchor; nothing for an empty anchor.
void Mem_Free(void*& anchor);
void Mem_Compact();
bool Mem_CheckHeap();

// Typed anchors: the same calls on a T* variable.
template <class T>
requires(!std::is_void_v<T>) bool Mem_Alloc(T*& anchor, std::size_t size) {
  return Mem_Alloc(reinterpret_cast<void*&>(anchor), size);
}
template <class T>
requires(!std::is_void_v<T>) bool Mem_Alloc2(T*& anchor, std::size_t size, short messageId, int withAdvice) {
  return Mem_Alloc2(reinterpret_cast<void*&>(anchor), size, messageId, withAdvice);
}
template <class T>
requires(!std::is_void_v<T>) bool Mem_Extend(T*& anchor, std::size_t by) {
  return Mem_Extend(reinterpret_cast<void*&>(anchor), by);
}
template <class T>
requires(!std::is_void_v<T>) bool Mem_MidExtend(T*& anchor, std::size_t at, std::size_t by) {
  return Mem_MidExtend(reinterpret_cast<void*&>(anchor), at, by);
}
template <class T>
requires(!std::is_void_v<T>) bool Mem_ReAlloc(T*& anchor, std::size_t size) {
  return Mem_ReAlloc(reinterpret_cast<void*&>(anchor), size);
}
template <class T>
requires(!std::is_void_v<T>) void Mem_MoveAnchor(T*& from, T*& to) {
  Mem_MoveAnchor(reinterpret_cast<void*&>(from), reinterpret_cast<void*&>(to));
}
template <class T>
requires(!std::is_void_v<T>) void Mem_Free(T*& anchor) { Mem_Free(reinterpret_cast<void*&>(anchor)); }

// ---------------------------------------------------------------------------
// Relocatable handles: a handle points at a master pointer that points at
// the data.

using MemHandle = char**;

// A new handle of size bytes (null when memory is short).
MemHandle MemH_New(std::size_t size);
// The handle's data size.
std::size_t MemH_Size(MemHandle handle);
// Locking pins the data (it never moves here) and is counted for the move.
void MemH_Lock(MemHandle handle);
void MemH_Unlock(MemHandle handle);
bool MemH_IsLocked(MemHandle handle);
void MemH_Dispose(MemHandle handle);

// When from holds a handle: to receives a locked copy of it and from's handle
// is unlocked and disposed of, from becoming null. When no copy can be made
// message 670 is shown, from keeps its handle and to is not set.
void MemH_MoveAnchor(MemHandle& from, MemHandle& to);
