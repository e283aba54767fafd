// scratch_buffer.h - a zeroed heap array that frees itself: the working
// memory of the search and its workers, allocated without exceptions so that
// a shortage is a failure the caller reports, not a throw.
#pragma once

#include <cstddef>
#include <cstdlib>

template <typename T>
struct TQScratch {
  T* p = nullptr;
  TQScratch() = default;
  TQScratch(const TQScratch&) = delete;
  TQScratch& operator=(const TQScratch&) = delete;
  ~TQScratch() { std::free(p); }
  // n zeroed elements (at least one); false when memory runs out.
  bool allocate(size_t n) {
    std::free(p);
    p = static_cast<T*>(std::calloc(n ? n : 1, sizeof(T)));
    return p != nullptr;
  }
};
