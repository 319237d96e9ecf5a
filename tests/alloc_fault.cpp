/*
 * Replaces the global new and delete operators so that a test can count non-throwing allocations
 * and make chosen ones fail. While armed, each such request passes ShouldFail, and a block that is
 * granted goes into a fixed table, by which Free tells counted blocks from others. Throwing
 * allocations bypass all this, so containers and the test framework neither fail by injection nor
 * disturb the counts. Arm must come before the code under test, as it resets the counters and the
 * table.
 */
#include "tests/alloc_fault.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <new>

namespace alloc_fault {
namespace {

bool armed = false;
unsigned failAt = 0;
Mode failMode = Mode::Once;
unsigned attempts = 0;
unsigned allocations = 0;
unsigned frees = 0;
unsigned failures = 0;
size_t failSize = 0;  // ArmSized: the size whose allocations are counted
unsigned sizedAttempts = 0;

// The blocks counted since Arm, so that a free is counted only for them. A fixed open-addressed
// table: the counter itself must not allocate.
constexpr size_t kSlots = 1 << 16;
// Address 1 is never a malloc result, so this mark cannot be mistaken for a block.
void* const kTombstone = reinterpret_cast<void*>(static_cast<uintptr_t>(1));
void* tracked[kSlots];

size_t SlotOf(const void* block) {
  return (reinterpret_cast<uintptr_t>(block) >> 4) * 2654435761u % kSlots;
}

void Track(void* block) {
  for (size_t i = SlotOf(block), n = 0; n < kSlots; i = (i + 1) % kSlots, ++n) {
    if (tracked[i] == nullptr || tracked[i] == kTombstone) {
      tracked[i] = block;
      return;
    }
  }
  std::abort();  // more live blocks than any test makes
}

bool Untrack(void* block) {
  for (size_t i = SlotOf(block), n = 0; n < kSlots && tracked[i] != nullptr;
       i = (i + 1) % kSlots, ++n) {
    if (tracked[i] == block) {
      // A null here would cut the probe chain: if A and B both hash to slot 5, B lies in 6, and
      // clearing 5 would hide it.
      tracked[i] = kTombstone;
      return true;
    }
  }
  return false;
}

bool ShouldFail(size_t size) {
  if (!armed) return false;
  ++attempts;
  // The second count rises only when the size matches: after ArmSized(40, 2), the second 40-byte
  // request alone fails.
  if (failSize != 0) return size == failSize && ++sizedAttempts == failAt;
  // Needed for FromThenOn, where attempts >= 0 would fail everything.
  if (failAt == 0) return false;
  return failMode == Mode::Once ? attempts == failAt : attempts >= failAt;
}

void* AllocateNothrow(size_t size) {
  if (ShouldFail(size)) {
    ++failures;
    return nullptr;
  }
  // malloc(0) may return null, which would look like a failed allocation.
  void* block = std::malloc(size == 0 ? 1 : size);
  if (block != nullptr && armed) {
    ++allocations;
    Track(block);
  }
  return block;
}

void* AllocateThrowing(size_t size) {
  void* block = std::malloc(size == 0 ? 1 : size);
  if (block == nullptr) throw std::bad_alloc();
  return block;
}

void Free(void* block) {
  if (block == nullptr) return;
  if (Untrack(block)) ++frees;
  std::free(block);
}

}  // namespace

void Arm(unsigned nth, Mode mode) {
  for (void*& slot : tracked) slot = nullptr;
  armed = true;
  failAt = nth;
  failMode = mode;
  failSize = 0;
  attempts = allocations = frees = failures = 0;
}

void ArmSized(size_t size, unsigned nth) {
  // Arm comes first because it clears failSize.
  Arm(nth, Mode::Once);
  failSize = size;
  sizedAttempts = 0;
}

void Disarm() { armed = false; }

unsigned Allocations() { return allocations; }
unsigned Frees() { return frees; }
unsigned Failures() { return failures; }
unsigned Attempts() { return attempts; }

}  // namespace alloc_fault

void* operator new(std::size_t size) { return alloc_fault::AllocateThrowing(size); }
void* operator new[](std::size_t size) { return alloc_fault::AllocateThrowing(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  return alloc_fault::AllocateNothrow(size);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
  return alloc_fault::AllocateNothrow(size);
}
void operator delete(void* block) noexcept { alloc_fault::Free(block); }
void operator delete[](void* block) noexcept { alloc_fault::Free(block); }
void operator delete(void* block, std::size_t) noexcept { alloc_fault::Free(block); }
void operator delete[](void* block, std::size_t) noexcept { alloc_fault::Free(block); }
void operator delete(void* block, const std::nothrow_t&) noexcept { alloc_fault::Free(block); }
void operator delete[](void* block, const std::nothrow_t&) noexcept { alloc_fault::Free(block); }
