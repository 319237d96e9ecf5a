#pragma once
// Counts and fails the allocations the programs make (always through the non-throwing forms
// of new), the way SQLite tests its allocation failures: arm it to fail the nth allocation
// once, or every allocation from the nth on, then read what was allocated and freed.

#include <cstddef>

namespace alloc_fault {

enum class Mode { Once, FromThenOn };

// failAt 0 counts without failing.
void Arm(unsigned failAt, Mode mode = Mode::Once);
// Fails only the nth allocation of exactly `size` bytes (the first is 1): a record whose size
// no other allocation has, wherever it falls. Counts as Arm(0) otherwise.
void ArmSized(size_t size, unsigned nth);
void Disarm();

unsigned Allocations();  // successful non-throwing allocations since Arm
unsigned Frees();        // frees of blocks counted by Allocations
unsigned Failures();     // allocations refused since Arm
unsigned Attempts();     // allocations tried since Arm

}  // namespace alloc_fault
