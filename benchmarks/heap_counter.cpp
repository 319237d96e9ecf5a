/*
 * Replaces the global operator new and delete with malloc and free plus a running count of bytes.
 * Take writes the requested size in front of the block and raises the total and the peak; Give
 * steps back to that size to lower the total. A measurement calls RestartPeak first, does its
 * work, then asks PeakSinceRestart.
 */
#include "benchmarks/heap_counter.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace heap {
namespace {

// Each block carries its size in front, kept at the alignment new must give.
constexpr size_t kHeader = alignof(std::max_align_t);

// Atomic, as compare reads its two reports on two threads.
std::atomic<size_t> current{0};
std::atomic<size_t> peak{0};
size_t peakBase = 0;

// Counts only what was asked for: with a header of 16 bytes, a request for 100 takes 116 from
// malloc and adds 100 to the total.
void* Take(size_t size) {
  auto* block = static_cast<unsigned char*>(std::malloc(size + kHeader));
  if (block == nullptr) return nullptr;
  *reinterpret_cast<size_t*>(block) = size;
  const size_t now = current += size;
  size_t seen = peak.load();
  // A failed exchange reloads `seen`, so the loop ends once this total is stored or another thread
  // has stored one at least as high.
  while (now > seen && !peak.compare_exchange_weak(seen, now)) {
  }
  return block + kHeader;
}

// The pointer must come from Take, since the size is read from just before it.
void Give(void* pointer) {
  if (pointer == nullptr) return;
  auto* block = static_cast<unsigned char*>(pointer) - kHeader;
  current -= *reinterpret_cast<size_t*>(block);
  std::free(block);
}

}  // namespace

size_t Current() { return current; }

void RestartPeak() {
  peak = current.load();
  peakBase = current;
}

size_t PeakSinceRestart() { return peak - peakBase; }

}  // namespace heap

void* operator new(size_t size) {
  void* block = heap::Take(size);
  if (block == nullptr) throw std::bad_alloc();
  return block;
}
void* operator new[](size_t size) { return operator new(size); }
void* operator new(size_t size, const std::nothrow_t&) noexcept { return heap::Take(size); }
void* operator new[](size_t size, const std::nothrow_t&) noexcept { return heap::Take(size); }
void operator delete(void* block) noexcept { heap::Give(block); }
void operator delete[](void* block) noexcept { heap::Give(block); }
void operator delete(void* block, size_t) noexcept { heap::Give(block); }
void operator delete[](void* block, size_t) noexcept { heap::Give(block); }
void operator delete(void* block, const std::nothrow_t&) noexcept { heap::Give(block); }
void operator delete[](void* block, const std::nothrow_t&) noexcept { heap::Give(block); }
