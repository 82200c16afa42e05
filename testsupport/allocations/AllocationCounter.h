#pragma once
// Counts the global operator new calls made on this thread while a TAllocationCount lives.

#include <cstddef>

class TAllocationCount {
 public:
  TAllocationCount();
  ~TAllocationCount();
  TAllocationCount(const TAllocationCount&) = delete;
  TAllocationCount& operator=(const TAllocationCount&) = delete;

  std::size_t Count() const;
};
