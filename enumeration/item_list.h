#pragma once

#include <windows.h>

enum ItemListKind : UINT {
  ByValue = 0,      // each entry is a copy of entrySize bytes
  ByReference = 1,  // each entry is a pointer supplied by the caller
};

// The growable array behind every list of the enumeration tree. Entries are stored by value
// (bytes copied in, so only trivially copyable records) or by reference (the caller's pointer).
// The list owns its storage block only, never the objects a by-reference list points at.
class ItemList {
 public:
  ItemList(ItemListKind kind, UINT entrySize);
  ~ItemList();
  ItemList(const ItemList&) = delete;
  ItemList& operator=(const ItemList&) = delete;

  // S_OK; E_FAIL for a by-value list of entry size 0; E_OUTOFMEMORY when the storage cannot
  // grow, with the list left exactly as it was.
  HRESULT Append(const void* item);

  // By value: the address of the entry (valid until an Append grows the storage).
  // By reference: the stored pointer. No bounds test: index < Size().
  void* ItemAt(UINT index) const;

  UINT Size() const { return count; }
  UINT Capacity() const { return capacity; }
  UINT EntrySize() const { return entrySize; }

  // Forgets the entries and keeps the storage for the next appends.
  void MakeEmpty() { count = 0; }

  // By value: a bytewise comparison with *item; by reference: pointer identity.
  bool Includes(const void* item) const;

  // Removes the entry at index < Size(), moving the later ones down one place.
  void RemoveAt(UINT index);

 private:
  HRESULT Grow();

  ItemListKind kind;
  unsigned char* items;
  UINT entrySize;
  UINT count;
  UINT capacity;
};
