/*
 * Runs the device enumerator against a fake runtime and turns what its acceptance callback is
 * asked into text that tests can compare. Enumerate builds the runtime from the fixture's machine
 * and starts the walk. Each question comes back through the static Record, which reaches the
 * fixture through the shared `current` pointer, stores a Candidate and returns the answer of
 * `accept`. The free functions at the end cast list items back to their record types.
 */
#include "tests/enumeration_harness.h"

#include <cstdio>

#include "tests/tree_checks.h"

namespace harness {

namespace {

const char* TypeWord(D3DDEVTYPE type) {
  switch (type) {
    case D3DDEVTYPE_HAL: return "HAL";
    case D3DDEVTYPE_REF: return "REF";
    case D3DDEVTYPE_SW: return "SW";
    default: return "?";
  }
}

// Indexed by VertexProcessingType, so the order must follow the enum's values; Text prints "?" for
// a value beyond PURE_HARDWARE_VP.
const char* const kVertexProcessingWords[] = {"SW", "MIXED", "HW", "PURE"};

}  // namespace

std::string Candidate::Text() const {
  char text[80];
  std::snprintf(text, sizeof(text), "%u %s %u/%u %s %s", adapter, TypeWord(type),
                static_cast<unsigned>(adapterFormat), static_cast<unsigned>(backBufferFormat),
                windowed ? "win" : "full",
                vertexProcessing <= PURE_HARDWARE_VP ? kVertexProcessingWords[vertexProcessing]
                                                     : "?");
  return text;
}

EnumerationTest* EnumerationTest::current = nullptr;

// Record is static and gets no context argument, so only one fixture at a time can receive
// questions.
EnumerationTest::EnumerationTest() { current = this; }

EnumerationTest::~EnumerationTest() { current = nullptr; }

HRESULT EnumerationTest::Enumerate(bool withCallback) {
  runtime = std::make_unique<fake::Direct3D9>(machine);
  // The enumerator gets a raw pointer while the fixture keeps ownership, so tests can still read
  // the call log after the walk.
  enumerator.SetDirect3D(runtime.get());
  enumerator.acceptCallback = withCallback ? Record : nullptr;
  return enumerator.EnumerateAdapters();
}

std::vector<std::string> EnumerationTest::CandidateTexts() const {
  std::vector<std::string> texts;
  for (const Candidate& candidate : candidates) texts.push_back(candidate.Text());
  return texts;
}

bool EnumerationTest::Record(const D3DCAPS9* caps, VertexProcessingType type,
                             D3DFORMAT adapterFormat, D3DFORMAT backBufferFormat) {
  // args[4] is the windowed flag, after adapter, device type, display format and back-buffer
  // format.
  const auto checks = current->runtime->CallsTo("CheckDeviceType");
  Candidate candidate = {caps->AdapterOrdinal, caps->DeviceType, adapterFormat, backBufferFormat,
                         !checks.empty() && checks.back().args[4] != 0, type};
  current->candidates.push_back(candidate);
  return current->accept(candidate);
}

std::vector<UINT> Values(const ItemList* list) {
  std::vector<UINT> values;
  for (UINT i = 0; i < list->Size(); ++i) values.push_back(*static_cast<UINT*>(list->ItemAt(i)));
  return values;
}

AdapterEntry* AdapterAt(const DeviceEnumerator& enumerator, UINT index) {
  return static_cast<AdapterEntry*>(enumerator.adapters->ItemAt(index));
}

DeviceEntry* DeviceAt(const AdapterEntry* adapter, UINT index) {
  return static_cast<DeviceEntry*>(adapter->devices->ItemAt(index));
}

FormatCombo* ComboAt(const DeviceEntry* device, UINT index) {
  return static_cast<FormatCombo*>(device->formatCombos->ItemAt(index));
}

void ExpectTreeInvariants(const DeviceEnumerator& enumerator) {
  // Comparing the text itself makes a failure print the problem that TreeProblem reports.
  EXPECT_EQ("", checks::TreeProblem(enumerator));
}

}  // namespace harness
