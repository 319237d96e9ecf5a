#pragma once
// Runs the enumeration on the fake runtime with a recording acceptance callback.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "enumeration/enumeration_records.h"
#include "tests/fake_direct3d9.h"

namespace harness {

// One acceptance question as the callback saw it. `windowed` is read from the runtime's log:
// the CheckDeviceType that let the combination through is the last one before the question.
struct Candidate {
  UINT adapter;
  D3DDEVTYPE type;
  D3DFORMAT adapterFormat;
  D3DFORMAT backBufferFormat;
  bool windowed;
  VertexProcessingType vertexProcessing;

  std::string Text() const;  // e.g. "0 HAL 22/21 full PURE"
};

class EnumerationTest : public ::testing::Test {
 protected:
  EnumerationTest();
  ~EnumerationTest() override;

  // Builds the runtime from `machine` and runs EnumerateAdapters with the recording callback
  // (or with no callback at all).
  HRESULT Enumerate(bool withCallback = true);
  std::vector<std::string> CandidateTexts() const;

  fake::Machine machine = fake::TypicalMachine();
  std::unique_ptr<fake::Direct3D9> runtime;
  DeviceEnumerator enumerator;
  std::vector<Candidate> candidates;
  std::function<bool(const Candidate&)> accept = [](const Candidate&) { return false; };

 private:
  static bool Record(const D3DCAPS9* caps, VertexProcessingType type, D3DFORMAT adapterFormat,
                     D3DFORMAT backBufferFormat);
  static EnumerationTest* current;
};

// Checks what the settings choice relies on in every retained record; adds a failure naming
// the record otherwise.
void ExpectTreeInvariants(const DeviceEnumerator& enumerator);

// Values of a by-value list of 32-bit entries.
std::vector<UINT> Values(const ItemList* list);

AdapterEntry* AdapterAt(const DeviceEnumerator& enumerator, UINT index);
DeviceEntry* DeviceAt(const AdapterEntry* adapter, UINT index);
FormatCombo* ComboAt(const DeviceEntry* device, UINT index);

}  // namespace harness
