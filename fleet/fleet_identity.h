#pragma once

// Machines are named by their computer name unless told otherwise, so two customers' PCs of one
// name become one machine. A report that shares no adapter with its machine's current report is
// told when it is added, and the machine is marked wherever machines are listed.

#include <string>

#include "fleet/fleet_store.h"

namespace fleet {

// What add says of `added`, which shares no adapter with the machine's report `earlier`:
// "machine PC: no adapter in common with its report of DATE (...) — another PC of the same
// name? give --machine or a manifest".
std::string IdentityChangeNote(FleetStore& store, const NewReport& added, int64_t earlier);

// What add says of `added` (stored as report `id`) when the same file was added before with its
// names read otherwise (as bytes, or in another code page), so that they are other names now;
// "" when it was not, or its names are ASCII.
std::string CodePageChangeNote(FleetStore& store, const NewReport& added, int64_t id);

// The mark after a machine's name in a listing, "" for a machine of one identity.
std::string IdentityMark(const MachineEntry& machine);
// What the mark means, for under the listing.
extern const char kIdentityMarkMeaning[];

}  // namespace fleet
