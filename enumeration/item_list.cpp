/*
 * Implements a growable array of fixed-size entries kept as raw bytes, holding either copies of
 * items or pointers to them. Append enlarges the storage when it is full, and ItemAt hides the
 * difference by returning the item's address in both kinds. For a by-value list that address lies
 * inside the storage, so it goes stale once an append grows the list.
 */
#include "enumeration/item_list.h"

#include <cstdint>
#include <cstring>
#include <new>

namespace {

constexpr UINT kFirstCapacity = 16;

}  // namespace

// By-reference lists ignore the size passed in, so callers can give 0. No storage exists until the
// first Append.
ItemList::ItemList(ItemListKind kind, UINT entrySize)
    : kind(kind),
      items(nullptr),
      entrySize(kind == ByReference ? static_cast<UINT>(sizeof(void*)) : entrySize),
      count(0),
      capacity(0) {}

ItemList::~ItemList() { delete[] items; }

// Capacity goes 0, 16, 32, 64 and so on. The old block is released only after the new one is
// allocated, so a failure leaves the list as it was.
HRESULT ItemList::Grow() {
  const std::uint64_t newCapacity = capacity == 0 ? kFirstCapacity : std::uint64_t{capacity} * 2;
  const std::uint64_t newBytes = newCapacity * entrySize;
  // Counts and capacities are 32-bit, and so is the storage's byte size: a capacity or size
  // that does not fit is treated as an allocation that cannot be made, never as a short block.
  if (newCapacity > UINT32_MAX || newBytes > UINT32_MAX) return E_OUTOFMEMORY;

  unsigned char* grown = new (std::nothrow) unsigned char[static_cast<size_t>(newBytes)];
  if (grown == nullptr) return E_OUTOFMEMORY;
  if (items != nullptr) {
    std::memcpy(grown, items, static_cast<size_t>(count) * entrySize);
    delete[] items;
  }
  items = grown;
  capacity = static_cast<UINT>(newCapacity);
  return S_OK;
}

HRESULT ItemList::Append(const void* item) {
  if (entrySize == 0) return E_FAIL;
  if (items == nullptr || count + 1 > capacity) {
    const HRESULT hr = Grow();
    if (FAILED(hr)) return hr;
  }
  unsigned char* slot = items + static_cast<size_t>(count) * entrySize;
  if (kind == ByReference) {
    // Copies the pointer itself, hence the address of the parameter; the object it points at stays
    // the caller's.
    std::memcpy(slot, &item, sizeof(item));
  } else {
    std::memcpy(slot, item, entrySize);
  }
  ++count;
  return S_OK;
}

// The index must be below the count, as it is not checked here.
void* ItemList::ItemAt(UINT index) const {
  if (items == nullptr) return nullptr;
  unsigned char* slot = items + static_cast<size_t>(index) * entrySize;
  if (kind == ByValue) return slot;
  void* stored;
  std::memcpy(&stored, slot, sizeof(stored));
  return stored;
}

bool ItemList::Includes(const void* item) const {
  for (UINT index = 0; index < count; ++index) {
    if (kind == ByReference) {
      // By-reference lists compare identity, by-value lists raw bytes.
      if (ItemAt(index) == item) return true;
    } else if (std::memcmp(ItemAt(index), item, entrySize) == 0) {
      return true;
    }
  }
  return false;
}

// Needs an index below the count. Removing entry 1 of 5 moves three entries down; removing the
// last moves none.
void ItemList::RemoveAt(UINT index) {
  unsigned char* slot = items + static_cast<size_t>(index) * entrySize;
  const size_t laterBytes = static_cast<size_t>(count - index - 1) * entrySize;
  if (laterBytes != 0) std::memmove(slot, slot + entrySize, laterBytes);
  --count;
}
