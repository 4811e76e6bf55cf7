#ifndef ZOR_TESTS_SUPPORT_ALLOCATION_COUNTER_H
#define ZOR_TESTS_SUPPORT_ALLOCATION_COUNTER_H

// Counts heap allocations. Including this header replaces the program's global operator new and
// delete, so it belongs in exactly one source file of a test program (each test file here is a
// program of its own).

#include <atomic>
#include <cstdlib>
#include <new>

namespace zor_test {
namespace allocation_counter {

inline std::atomic<bool> counting{false};
inline std::atomic<long> allocations{0};

inline void* allocate(std::size_t size) {
  if (counting.load(std::memory_order_relaxed)) allocations.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}

}  // namespace allocation_counter

// Allocations made while `body` runs.
template <class Body>
long countAllocations(Body&& body) {
  allocation_counter::allocations = 0;
  allocation_counter::counting = true;
  body();
  allocation_counter::counting = false;
  return allocation_counter::allocations.load();
}

}  // namespace zor_test

void* operator new(std::size_t size) { return zor_test::allocation_counter::allocate(size); }
void* operator new[](std::size_t size) { return zor_test::allocation_counter::allocate(size); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

#endif
