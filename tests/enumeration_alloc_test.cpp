// Allocation failure, SQLite-style: every allocation of an enumeration is failed in turn, once
// only and from then on; each run must give a documented result, keep the tree consistent and
// free everything it allocated.
#include <string>

#include "tests/alloc_fault.h"
#include "tests/enumeration_harness.h"

namespace alloc_fault {
// Names the mode in test names.
void PrintTo(Mode mode, std::ostream* os) { *os << (mode == Mode::Once ? "Once" : "FromThenOn"); }
}  // namespace alloc_fault

namespace {

using alloc_fault::Mode;

struct Outcome {
  HRESULT hr;
  unsigned failures;
  unsigned allocations;
  unsigned frees;
  unsigned attempts;
};

// A machine whose walk keeps two adapters with several devices and combinations, so that
// every kind of record and list is allocated. The second adapter's first format has a single
// mode, whose failed append must not leave the format behind without a mode.
fake::Machine RichMachine() {
  fake::Machine machine;
  for (const char* name : {"first", "second"}) {
    fake::Adapter& adapter = machine.AddAdapter(name).Mode(640, 480, 60, D3DFMT_X8R8G8B8);
    if (std::string(name) == "first") adapter.Mode(800, 600, 60, D3DFMT_X8R8G8B8);
    adapter.Mode(640, 480, 60, D3DFMT_R5G6B5)
        .Device(D3DDEVTYPE_HAL, D3DDEVCAPS_HWTRANSFORMANDLIGHT | D3DDEVCAPS_PUREDEVICE,
                D3DPRESENT_INTERVAL_IMMEDIATE | D3DPRESENT_INTERVAL_TWO)
        .Device(D3DDEVTYPE_REF, 0);
  }
  machine.checkDeviceType = [](UINT, D3DDEVTYPE, D3DFORMAT display, D3DFORMAT back, BOOL) {
    return back == display || back == D3DFMT_A8R8G8B8 ? D3D_OK : D3DERR_NOTAVAILABLE;
  };
  machine.checkMultiSampleType = [](UINT, D3DDEVTYPE, D3DFORMAT surface, BOOL,
                                    D3DMULTISAMPLE_TYPE type, DWORD* qualities) {
    if (type > D3DMULTISAMPLE_2_SAMPLES) return D3DERR_NOTAVAILABLE;
    if (surface == D3DFMT_D32 && type == D3DMULTISAMPLE_2_SAMPLES) return D3DERR_NOTAVAILABLE;
    if (qualities != nullptr) *qualities = 2;
    return D3D_OK;
  };
  return machine;
}

class EnumerationAllocation : public testing::TestWithParam<Mode> {
 protected:
  static bool AcceptSome(const D3DCAPS9*, VertexProcessingType type, D3DFORMAT, D3DFORMAT) {
    return type != HARDWARE_VP;
  }

  Outcome Run(unsigned failAt, Mode mode, bool checkTree) {
    fake::Direct3D9 runtime(RichMachine());
    Outcome outcome = {};
    alloc_fault::Arm(failAt, mode);
    {
      DeviceEnumerator enumerator;
      enumerator.needsDepthBuffer = true;
      enumerator.SetDirect3D(&runtime);
      enumerator.acceptCallback = AcceptSome;
      outcome.hr = enumerator.EnumerateAdapters();
      outcome.failures = alloc_fault::Failures();
      outcome.attempts = alloc_fault::Attempts();
      alloc_fault::Disarm();
      if (checkTree) harness::ExpectTreeInvariants(enumerator);
    }
    outcome.allocations = alloc_fault::Allocations();
    outcome.frees = alloc_fault::Frees();
    return outcome;
  }
};

TEST_P(EnumerationAllocation, EveryFailureGivesADocumentedResultAConsistentTreeAndNoLeak) {
  const Outcome clean = Run(0, GetParam(), true);
  ASSERT_EQ(S_OK, clean.hr);
  ASSERT_GT(clean.attempts, 50u);
  EXPECT_EQ(clean.allocations, clean.frees);

  unsigned n = 1;
  for (;; ++n) {
    SCOPED_TRACE(testing::Message() << "failing allocation " << n);
    const Outcome outcome = Run(n, GetParam(), true);
    if (outcome.failures == 0) break;  // the walk finished before reaching allocation n
    EXPECT_TRUE(outcome.hr == S_OK || outcome.hr == E_OUTOFMEMORY)
        << "got 0x" << std::hex << outcome.hr;
    EXPECT_EQ(outcome.allocations, outcome.frees) << "leak";
    if (HasFailure()) break;
  }
  EXPECT_EQ(clean.attempts + 1, n);
}

INSTANTIATE_TEST_SUITE_P(EnumerationAllocation, EnumerationAllocation,
                         testing::Values(Mode::Once, Mode::FromThenOn),
                         [](const testing::TestParamInfo<Mode>& info) {
                           return std::string(info.param == Mode::Once ? "Once" : "FromThenOn");
                         });

// The first allocations are those of the two top lists and of the allowed formats' storage;
// each failure is carried up with nothing beyond it built.
TEST(EnumerationAllocationEarly, TopListsThatCannotBeMadeStopTheWalk) {
  for (unsigned n = 1; n <= 3; ++n) {
    SCOPED_TRACE(testing::Message() << "failing allocation " << n);
    fake::Direct3D9 runtime(RichMachine());
    DeviceEnumerator enumerator;
    enumerator.SetDirect3D(&runtime);
    alloc_fault::Arm(n, Mode::Once);
    const HRESULT hr = enumerator.EnumerateAdapters();
    alloc_fault::Disarm();
    EXPECT_EQ(E_OUTOFMEMORY, hr);
    EXPECT_EQ(n == 1, enumerator.adapters == nullptr);
    if (n <= 2) {
      EXPECT_EQ(nullptr, enumerator.allowedAdapterFormats);
    } else {
      // Checked before it is read: a list that is missing fails the test, not the program.
      ASSERT_NE(nullptr, enumerator.allowedAdapterFormats);
      EXPECT_EQ(0u, enumerator.allowedAdapterFormats->Size());
    }
    EXPECT_EQ(0u, runtime.CountCalls("GetAdapterCount"));
  }
}

// A quality count that cannot be stored takes its multisample type out again, so the two
// lists stay parallel.
TEST(EnumerationAllocationEarly, MultisampleListsStayTheSameLength) {
  fake::Direct3D9 runtime(fake::TypicalMachine());
  DeviceEnumerator enumerator;
  enumerator.SetDirect3D(&runtime);
  FormatCombo combo;
  combo.multisampleTypes = new ItemList(ByValue, sizeof(D3DMULTISAMPLE_TYPE));
  combo.multisampleQualities = new ItemList(ByValue, sizeof(UINT));
  alloc_fault::Arm(2, Mode::Once);  // 1: the types' storage, 2: the qualities' storage
  enumerator.FillMultisampleTypes(&combo);
  alloc_fault::Disarm();
  EXPECT_EQ(0u, combo.multisampleTypes->Size());
  EXPECT_EQ(0u, combo.multisampleQualities->Size());
}

TEST(EnumerationDestruction, EnumeratorThatNeverRanFreesNothing) {
  alloc_fault::Arm(0);
  { DeviceEnumerator enumerator; }
  alloc_fault::Disarm();
  EXPECT_EQ(0u, alloc_fault::Attempts());
  EXPECT_EQ(0u, alloc_fault::Frees());
}

TEST(EnumerationDestruction, AnEnumerationThatKeptNothingFreesItsTwoLists) {
  fake::Direct3D9 runtime(fake::TypicalMachine());
  alloc_fault::Arm(0);
  {
    DeviceEnumerator enumerator;
    enumerator.SetDirect3D(&runtime);
    enumerator.acceptCallback = [](const D3DCAPS9*, VertexProcessingType, D3DFORMAT, D3DFORMAT) {
      return false;
    };
    ASSERT_EQ(S_OK, enumerator.EnumerateAdapters());
    EXPECT_EQ(0u, enumerator.adapters->Size());
    EXPECT_EQ(4u, enumerator.allowedAdapterFormats->Size());
  }
  alloc_fault::Disarm();
  EXPECT_EQ(alloc_fault::Allocations(), alloc_fault::Frees());
}

TEST(EnumerationDestruction, HalfBuiltCombinationFreesOnlyTheListsItHas) {
  alloc_fault::Arm(0);
  {
    auto* combo = new (std::nothrow) FormatCombo;
    combo->depthStencilFormats = new (std::nothrow) ItemList(ByValue, 4);
    combo->multisampleTypes = new (std::nothrow) ItemList(ByValue, 4);
    delete combo;
  }
  alloc_fault::Disarm();
  EXPECT_EQ(3u, alloc_fault::Allocations());
  EXPECT_EQ(3u, alloc_fault::Frees());
}

}  // namespace
