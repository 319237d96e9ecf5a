/*
 * Pins down how ItemList grows, stores, finds and removes entries, and what it leaves behind when
 * an append fails. The list is untyped: it either copies fixed-size entries into its own block or
 * keeps the pointers it is given, and the tests read both back through ItemAt. The tests of
 * failing storage arm the allocation fault just before one Append and disarm it right after, so
 * that no other allocation is counted or hit.
 */
#include "enumeration/item_list.h"

#include <d3d9.h>
#include <gtest/gtest.h>

#include "tests/alloc_fault.h"

namespace {

// For by-value lists only: n is a loop variable, so a stored pointer to it would dangle. A failed
// ASSERT_EQ leaves this helper alone, and the calling test goes on.
void AppendNumbers(ItemList& list, UINT first, UINT count) {
  for (UINT n = first; n < first + count; ++n) ASSERT_EQ(S_OK, list.Append(&n));
}

TEST(ItemList, GrowsTo16Then32Then64) {
  ItemList list(ByValue, sizeof(UINT));
  EXPECT_EQ(0u, list.Capacity());
  // The totals run 1, 16, 17, 32, 33: capacity rises only on the append that finds the block full.
  const struct {
    UINT appends;
    UINT capacity;
  } steps[] = {{1, 16}, {15, 16}, {1, 32}, {15, 32}, {1, 64}};
  UINT total = 0;
  for (const auto& step : steps) {
    AppendNumbers(list, total, step.appends);
    total += step.appends;
    EXPECT_EQ(step.capacity, list.Capacity()) << "after " << total << " appends";
  }
  ASSERT_EQ(33u, list.Size());
  for (UINT n = 0; n < total; ++n) EXPECT_EQ(n, *static_cast<UINT*>(list.ItemAt(n)));
}

TEST(ItemList, ByValueCopiesAndByReferenceStoresThePointer) {
  D3DDISPLAYMODE mode = {800, 600, 75, D3DFMT_R5G6B5};
  ItemList values(ByValue, sizeof(mode));
  ItemList references(ByReference, 0);
  ASSERT_EQ(S_OK, values.Append(&mode));
  ASSERT_EQ(S_OK, references.Append(&mode));
  // Changing the original after both appends tells the copy, which keeps 800, from the stored
  // pointer.
  mode.Width = 1;

  EXPECT_NE(&mode, values.ItemAt(0));
  EXPECT_EQ(800u, static_cast<D3DDISPLAYMODE*>(values.ItemAt(0))->Width);
  EXPECT_EQ(&mode, references.ItemAt(0));
}

TEST(ItemList, ByReferenceEntriesArePointerSized) {
  ItemList references(ByReference, 0);
  ItemList ignoredSize(ByReference, 12345);
#ifdef _WIN32
  // A pointer takes 4 bytes in a 32-bit Windows build and 8 in a 64-bit build elsewhere.
  EXPECT_EQ(4u, references.EntrySize());
#else
  EXPECT_EQ(8u, references.EntrySize());
#endif
  EXPECT_EQ(references.EntrySize(), ignoredSize.EntrySize());
  int a = 0, b = 0;
  ASSERT_EQ(S_OK, references.Append(&a));
  ASSERT_EQ(S_OK, references.Append(&b));
  EXPECT_EQ(&b, references.ItemAt(1));
}

TEST(ItemList, ByValueListOfEntrySizeZeroRefusesAppends) {
  ItemList list(ByValue, 0);
  UINT value = 7;
  EXPECT_EQ(E_FAIL, list.Append(&value));
  EXPECT_EQ(0u, list.Size());
  EXPECT_EQ(nullptr, list.ItemAt(0));
}

TEST(ItemList, IncludesComparesValuesBytewiseAndReferencesByIdentity) {
  ItemList formats(ByValue, sizeof(D3DFORMAT));
  D3DFORMAT probe = D3DFMT_R5G6B5;
  EXPECT_FALSE(formats.Includes(&probe));
  const D3DFORMAT stored[] = {D3DFMT_X8R8G8B8, D3DFMT_R5G6B5};
  for (const D3DFORMAT& f : stored) ASSERT_EQ(S_OK, formats.Append(&f));
  EXPECT_TRUE(formats.Includes(&probe));  // found by value, not by address
  probe = D3DFMT_A2R10G10B10;
  EXPECT_FALSE(formats.Includes(&probe));

  ItemList references(ByReference, 0);
  // twin has the same value at another address, so a comparison by value would wrongly find it.
  int a = 1, twin = 1;
  ASSERT_EQ(S_OK, references.Append(&a));
  EXPECT_TRUE(references.Includes(&a));
  EXPECT_FALSE(references.Includes(&twin));
}

TEST(ItemList, RemoveAtMovesLaterEntriesDown) {
  ItemList list(ByValue, sizeof(UINT));
  AppendNumbers(list, 10, 4);  // 10 11 12 13
  list.RemoveAt(1);
  ASSERT_EQ(3u, list.Size());
  EXPECT_EQ(10u, *static_cast<UINT*>(list.ItemAt(0)));
  EXPECT_EQ(12u, *static_cast<UINT*>(list.ItemAt(1)));
  EXPECT_EQ(13u, *static_cast<UINT*>(list.ItemAt(2)));
  // The last entry has none after it to move down, and neither removal gives storage back.
  list.RemoveAt(list.Size() - 1);
  ASSERT_EQ(2u, list.Size());
  EXPECT_EQ(12u, *static_cast<UINT*>(list.ItemAt(1)));
  EXPECT_EQ(16u, list.Capacity());

  int a = 0, b = 0;
  ItemList references(ByReference, 0);
  ASSERT_EQ(S_OK, references.Append(&a));
  ASSERT_EQ(S_OK, references.Append(&b));
  references.RemoveAt(0);
  ASSERT_EQ(1u, references.Size());
  EXPECT_EQ(&b, references.ItemAt(0));
}

TEST(ItemList, MakeEmptyKeepsTheStorage) {
  ItemList list(ByValue, sizeof(UINT));
  EXPECT_EQ(nullptr, list.ItemAt(0));  // never held an entry
  AppendNumbers(list, 0, 20);
  void* storage = list.ItemAt(0);
  list.MakeEmpty();
  EXPECT_EQ(0u, list.Size());
  EXPECT_EQ(32u, list.Capacity());
  // ItemAt(0) still gives the start of the block when the list is empty, which shows here that the
  // block was not replaced.
  EXPECT_EQ(storage, list.ItemAt(0));
  AppendNumbers(list, 100, 3);
  EXPECT_EQ(3u, list.Size());
  EXPECT_EQ(32u, list.Capacity());
  EXPECT_EQ(storage, list.ItemAt(0));
  EXPECT_EQ(102u, *static_cast<UINT*>(list.ItemAt(2)));
}

TEST(ItemList, FailedGrowthLeavesTheListAsItWas) {
  ItemList list(ByValue, sizeof(UINT));
  // Sixteen entries fill the first block, so the next append has to allocate and meets the fault.
  AppendNumbers(list, 0, 16);
  void* storage = list.ItemAt(0);

  alloc_fault::Arm(1);
  UINT extra = 99;
  const HRESULT hr = list.Append(&extra);
  alloc_fault::Disarm();

  EXPECT_EQ(E_OUTOFMEMORY, hr);
  EXPECT_EQ(16u, list.Size());
  EXPECT_EQ(16u, list.Capacity());
  EXPECT_EQ(storage, list.ItemAt(0));
  EXPECT_EQ(15u, *static_cast<UINT*>(list.ItemAt(15)));
}

TEST(ItemList, StorageWhoseSizeCannotBeRepresentedIsRefused) {
  // 16 entries of 256 MiB need 4 GiB: more than a 32-bit byte size holds.
  ItemList huge(ByValue, 0x10000000u);
  // One byte stands in for a 256 MiB entry, so the append has to fail before it copies from the
  // item.
  const char item = 0;
  alloc_fault::Arm(0);
  // 16 * 0x10000000 wraps to 0 in 32 bits, so without a check a far too small block would be
  // requested.
  EXPECT_EQ(E_OUTOFMEMORY, huge.Append(&item));
  alloc_fault::Disarm();
  EXPECT_EQ(0u, alloc_fault::Attempts()) << "no allocation may be tried with a wrapped size";
  EXPECT_EQ(0u, huge.Size());
  EXPECT_EQ(0u, huge.Capacity());
}

}  // namespace
