// Replaces the global operator new of the one program that includes this header (include it in a
// single source file): counts every allocation and, while `watching` is set, keeps the largest
// single one, so a test can show that a damaged count is refused before anything is made for it
// and a benchmark can show a loop that does not allocate.
#pragma once

#include <atomic>
#include <cstdlib>
#include <new>

namespace test {

struct AllocationWatch {
  static inline std::atomic<long> count{0};
  static inline std::atomic<bool> watching{false};
  static inline std::atomic<size_t> largest{0};

  static void* Allocate(size_t size) {
    count.fetch_add(1, std::memory_order_relaxed);
    if (watching.load(std::memory_order_relaxed)) {
      size_t seen = largest.load(std::memory_order_relaxed);
      while (size > seen && !largest.compare_exchange_weak(seen, size)) {
      }
    }
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
  }
};

}  // namespace test

void* operator new(size_t size) { return test::AllocationWatch::Allocate(size); }
void* operator new[](size_t size) { return test::AllocationWatch::Allocate(size); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, size_t) noexcept { std::free(p); }
void operator delete[](void* p, size_t) noexcept { std::free(p); }
