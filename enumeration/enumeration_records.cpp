/*
 * Sets up and tears down the ownership tree of an enumeration, from the enumerator through
 * adapters and device types to format combinations. Each destructor frees what its record owns, so
 * deleting a record at any level releases everything below it. An ItemList frees only its own
 * storage, which is why lists of pointers need their records deleted first.
 */
#include "enumeration/enumeration_records.h"

#include <cstring>

namespace {

// Destroys the records a by-reference list points at, then the list itself.
template <typename Record>
void DestroyOwningList(ItemList*& list) {
  if (list == nullptr) return;
  for (UINT index = 0; index < list->Size(); ++index) {
    // ItemAt returns void*, so the cast to the real record type is what makes the record's
    // destructor run and free the next level down.
    delete static_cast<Record*>(list->ItemAt(index));
  }
  delete list;
  list = nullptr;
}

void DestroyList(ItemList*& list) {
  delete list;
  list = nullptr;
}

}  // namespace

FormatCombo::~FormatCombo() {
  DestroyList(depthStencilFormats);
  DestroyList(multisampleTypes);
  DestroyList(multisampleQualities);
  DestroyList(depthMultisampleConflicts);
  DestroyList(vertexProcessingTypes);
  DestroyList(presentIntervals);
}

DeviceEntry::DeviceEntry() { std::memset(&deviceCaps, 0, sizeof(deviceCaps)); }

DeviceEntry::~DeviceEntry() { DestroyOwningList<FormatCombo>(formatCombos); }

// An identifier the runtime cannot give stays zeroed: no uninitialised text is ever recorded.
AdapterEntry::AdapterEntry() { std::memset(&identifier, 0, sizeof(identifier)); }

AdapterEntry::~AdapterEntry() {
  DestroyList(displayModes);
  DestroyOwningList<DeviceEntry>(devices);
}

DeviceEnumerator::DeviceEnumerator()
    : direct3D(nullptr),
      adapters(nullptr),
      acceptCallback(nullptr),
      minFullscreenWidth(640),
      minFullscreenHeight(480),
      minColorBitCount(5),
      minAlphaBitCount(0),
      minDepthBitCount(15),
      minStencilBitCount(0),
      needsDepthBuffer(false),
      offersMixedVertexProcessing(false),
      windowedOnly(false),
      fullscreenOnly(false),
      allowedAdapterFormats(nullptr) {}

DeviceEnumerator::~DeviceEnumerator() {
  DestroyOwningList<AdapterEntry>(adapters);
  DestroyList(allowedAdapterFormats);
}
