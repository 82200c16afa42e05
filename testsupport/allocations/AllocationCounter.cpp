/*
 * A TAllocationCount zeroes this thread's counter and switches on counting in the replaced
 * operator new until it is destroyed; flag and counter belong to the thread, not the object, so
 * two must not overlap there.
 */
#include "AllocationCounter.h"

#include <cstdlib>
#include <new>

namespace {

thread_local bool Counting = false;
thread_local std::size_t Allocations = 0;

}  // namespace

TAllocationCount::TAllocationCount() {
  Allocations = 0;
  Counting = true;
}

TAllocationCount::~TAllocationCount() { Counting = false; }

std::size_t TAllocationCount::Count() const { return Allocations; }

void* operator new(std::size_t Size) {
  if (Counting) ++Allocations;
  if (void* Memory = std::malloc(Size == 0 ? 1 : Size)) return Memory;
  throw std::bad_alloc();
}

void operator delete(void* Memory) noexcept { std::free(Memory); }
void operator delete(void* Memory, std::size_t) noexcept { std::free(Memory); }
