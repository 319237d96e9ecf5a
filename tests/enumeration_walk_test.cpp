// The order of the acceptance questions, what each requirement removes, and which records
// the walk keeps.
#include <algorithm>
#include <functional>

#include "tests/enumeration_harness.h"

namespace {

using harness::AdapterAt;
using harness::Candidate;
using harness::ComboAt;
using harness::DeviceAt;
using harness::Values;
using Strings = std::vector<std::string>;

constexpr DWORD kHwTnL = D3DDEVCAPS_HWTRANSFORMANDLIGHT;
constexpr DWORD kPure = D3DDEVCAPS_PUREDEVICE;

class EnumerationWalk : public harness::EnumerationTest {};

// Modes and devices are registered in a different order from the one expected: 23 before 22 on the
// first adapter, REF before SW on the second. The expected list therefore shows that the question
// order is not the order of registration. HAL has 2 formats x 2 windowed choices x 3 vertex
// processing types = 12 questions, REF without capability bits has 4, and the second adapter adds
// 2 for each of its devices, 20 in all.
TEST_F(EnumerationWalk, AsksInTheOrderAdaptersDeviceTypesFormatsWindowedVertexProcessing) {
  // Replaces the fixture's typical machine, so that only the adapters added below exist.
  machine = fake::Machine();
  machine.AddAdapter("first")
      .Mode(640, 480, 60, D3DFMT_R5G6B5)
      .Mode(640, 480, 60, D3DFMT_X8R8G8B8)
      .Device(D3DDEVTYPE_HAL, kHwTnL | kPure)
      .Device(D3DDEVTYPE_REF, 0);
  machine.AddAdapter("second")
      .Mode(800, 600, 60, D3DFMT_R5G6B5)
      .Device(D3DDEVTYPE_REF, 0)
      .Device(D3DDEVTYPE_SW, 0);
  // Only back buffers in the display format are usable.
  machine.checkDeviceType = [](UINT, D3DDEVTYPE, D3DFORMAT display, D3DFORMAT back, BOOL) {
    return display == back ? D3D_OK : D3DERR_NOTAVAILABLE;
  };

  ASSERT_EQ(S_OK, Enumerate());

  const Strings expected = {
      "0 HAL 22/22 full PURE", "0 HAL 22/22 full HW", "0 HAL 22/22 full SW",
      "0 HAL 22/22 win PURE",  "0 HAL 22/22 win HW",  "0 HAL 22/22 win SW",
      "0 HAL 23/23 full PURE", "0 HAL 23/23 full HW", "0 HAL 23/23 full SW",
      "0 HAL 23/23 win PURE",  "0 HAL 23/23 win HW",  "0 HAL 23/23 win SW",
      "0 REF 22/22 full SW",   "0 REF 22/22 win SW",  "0 REF 23/23 full SW",
      "0 REF 23/23 win SW",    "1 SW 23/23 full SW",  "1 SW 23/23 win SW",
      "1 REF 23/23 full SW",   "1 REF 23/23 win SW",
  };
  EXPECT_EQ(expected, CandidateTexts());
  // Everything was refused, so nothing was kept, and that is still a success.
  EXPECT_EQ(0u, enumerator.adapters->Size());
  // The list also holds X1R5G5B5 and A2R10G10B10, for which neither adapter has a mode, so it
  // tells what is allowed and not what was found.
  EXPECT_EQ((std::vector<UINT>{D3DFMT_X8R8G8B8, D3DFMT_X1R5G5B5, D3DFMT_R5G6B5,
                               D3DFMT_A2R10G10B10}),
            Values(enumerator.allowedAdapterFormats));
}

// The order is read from the runtime's log rather than from the candidates, so it covers the
// checks themselves. One display format x 6 back-buffer formats x 2 windowed choices gives 12
// checks. The device has no capability bits, so each passing check leads to a single software
// question, which gives 12 candidates as well.
TEST_F(EnumerationWalk, BackBufferFormatsAreTriedInTableOrderFullscreenFirst) {
  machine = fake::Machine();
  machine.AddAdapter().Mode(640, 480, 60, D3DFMT_X8R8G8B8).Device(D3DDEVTYPE_HAL, 0);
  ASSERT_EQ(S_OK, Enumerate());

  Strings checks;
  for (const fake::Call& call : runtime->CallsTo("CheckDeviceType")) {
    // args[3] is the back-buffer format and args[4] the windowed flag.
    checks.push_back(std::to_string(call.args[3]) + (call.args[4] ? " win" : " full"));
  }
  const Strings expected = {"21 full", "21 win", "22 full", "22 win", "35 full", "35 win",
                            "23 full", "23 win", "25 full", "25 win", "24 full", "24 win"};
  EXPECT_EQ(expected, checks);
  EXPECT_EQ(12u, candidates.size());
}

// One row of the requirement table: `change` adjusts the enumerator or the machine before the
// walk, and `questions` is the exact number of candidates that must be left.
struct RequirementCase {
  const char* name;
  std::function<void(DeviceEnumerator&, fake::Machine&)> change;
  size_t questions;
  // Null where the count alone is checked, as in the rows that expect 0.
  std::function<bool(const Candidate&)> holdsForEach;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// RequirementCase. Without it a failing parameter would be printed as raw bytes.
void PrintTo(const RequirementCase& c, std::ostream* os) { *os << c.name; }

// The typical machine offers 2 display formats x 6 back-buffer formats x 2 windowed choices,
// and 2 questions (HW, SW) for each of the 24 combinations.
const RequirementCase kRequirementCases[] = {
    {"defaults", [](DeviceEnumerator&, fake::Machine&) {}, 48,
     [](const Candidate& c) { return c.type == D3DDEVTYPE_HAL; }},
    {"minAlphaBitCount1", [](DeviceEnumerator& e, fake::Machine&) { e.minAlphaBitCount = 1; }, 24,
     [](const Candidate& c) {
       // Three of the six back-buffer formats have at least one alpha bit: 2 display formats x 3 x
       // 2 windowed choices x 2 questions = 24.
       return c.backBufferFormat == D3DFMT_A8R8G8B8 || c.backBufferFormat == D3DFMT_A2R10G10B10 ||
              c.backBufferFormat == D3DFMT_A1R5G5B5;
     }},
    {"minAlphaBitCount2", [](DeviceEnumerator& e, fake::Machine&) { e.minAlphaBitCount = 2; }, 16,
     [](const Candidate& c) {
       // A1R5G5B5 has a single alpha bit and drops out, which leaves 2 x 2 x 2 x 2 = 16.
       return c.backBufferFormat == D3DFMT_A8R8G8B8 || c.backBufferFormat == D3DFMT_A2R10G10B10;
     }},
    {"windowedOnly", [](DeviceEnumerator& e, fake::Machine&) { e.windowedOnly = true; }, 24,
     [](const Candidate& c) { return c.windowed; }},
    {"fullscreenOnly", [](DeviceEnumerator& e, fake::Machine&) { e.fullscreenOnly = true; }, 24,
     [](const Candidate& c) { return !c.windowed; }},
    {"windowedOnlyAndFullscreenOnly",
     [](DeviceEnumerator& e, fake::Machine&) { e.windowedOnly = e.fullscreenOnly = true; }, 0,
     nullptr},
    {"minColorBitCount6", [](DeviceEnumerator& e, fake::Machine&) { e.minColorBitCount = 6; }, 24,
     [](const Candidate& c) { return c.adapterFormat == D3DFMT_X8R8G8B8; }},
    {"minFullscreenWidth1025",
     [](DeviceEnumerator& e, fake::Machine&) { e.minFullscreenWidth = 1025; }, 0, nullptr},
    {"minFullscreenHeight769",
     [](DeviceEnumerator& e, fake::Machine&) { e.minFullscreenHeight = 769; }, 0, nullptr},
    {"offersMixedVertexProcessing",
     [](DeviceEnumerator& e, fake::Machine&) { e.offersMixedVertexProcessing = true; }, 72,
     nullptr},
    {"needsDepthBufferWithNoUsableDepthFormat",
     [](DeviceEnumerator& e, fake::Machine& m) {
       e.needsDepthBuffer = true;
       // With every format query refused there is no depth format to pair with a combination, so
       // none of them reaches the callback.
       m.checkDeviceFormat = [](UINT, D3DDEVTYPE, D3DFORMAT, DWORD, D3DRESOURCETYPE, D3DFORMAT) {
         return D3DERR_NOTAVAILABLE;
       };
     },
     0, nullptr},
    {"needsDepthBufferWithOnlyD32AndMinDepth32",
     [](DeviceEnumerator& e, fake::Machine& m) {
       e.needsDepthBuffer = true;
       // The minimum is inclusive: D32 has exactly 32 depth bits, so all 24 combinations stay,
       // with 2 questions each.
       e.minDepthBitCount = 32;
       m.checkDepthStencilMatch = [](UINT, D3DDEVTYPE, D3DFORMAT, D3DFORMAT, D3DFORMAT ds) {
         return ds == D3DFMT_D32 ? D3D_OK : D3DERR_NOTAVAILABLE;
       };
     },
     48, nullptr},
    {"needsDepthBufferWithOnlyD16AndMinDepth24",
     [](DeviceEnumerator& e, fake::Machine& m) {
       e.needsDepthBuffer = true;
       // D16 is the only format that matches, and its 16 bits are below 24, so no combination is
       // left.
       e.minDepthBitCount = 24;
       m.checkDepthStencilMatch = [](UINT, D3DDEVTYPE, D3DFORMAT, D3DFORMAT, D3DFORMAT ds) {
         return ds == D3DFMT_D16 ? D3D_OK : D3DERR_NOTAVAILABLE;
       };
     },
     0, nullptr},
    {"noUsableMultisampleType",
     [](DeviceEnumerator&, fake::Machine& m) {
       // The refusal includes D3DMULTISAMPLE_NONE, so even a plain back buffer has no usable type
       // and its combination is dropped before any question.
       m.checkMultiSampleType = [](UINT, D3DDEVTYPE, D3DFORMAT, BOOL, D3DMULTISAMPLE_TYPE, DWORD*) {
         return D3DERR_NOTAVAILABLE;
       };
     },
     0, nullptr},
};

class Requirements : public harness::EnumerationTest,
                     public testing::WithParamInterface<RequirementCase> {};

// Counts questions rather than kept records, because the fixture's default `accept` refuses
// everything. The count catches a requirement that removes too much or too little, and
// holdsForEach catches the right number of wrong candidates. With mixed vertex processing, for
// example, each of the 24 combinations asks a third question, which gives 72.
TEST_P(Requirements, RemoveExactlyTheirCandidates) {
  const RequirementCase& c = GetParam();
  // Must come before Enumerate, which builds the runtime from the machine and reads the
  // requirements during the walk.
  c.change(enumerator, machine);
  ASSERT_EQ(S_OK, Enumerate());
  EXPECT_EQ(c.questions, candidates.size());
  if (c.holdsForEach) {
    for (const Candidate& candidate : candidates) {
      EXPECT_TRUE(c.holdsForEach(candidate)) << candidate.Text();
    }
  }
  EXPECT_EQ(0u, enumerator.adapters->Size());
}

INSTANTIATE_TEST_SUITE_P(EnumerationWalk, Requirements, testing::ValuesIn(kRequirementCases),
                         [](const testing::TestParamInfo<RequirementCase>& info) {
                           // The name becomes part of the test's name, so each case needs a unique
                           // one made of letters, digits and underscores.
                           return std::string(info.param.name);
                         });

TEST_F(EnumerationWalk, MixedVertexProcessingIsAskedThirdAndOnlyWithHardwareTnL) {
  enumerator.offersMixedVertexProcessing = true;
  machine.adapters[0].Device(D3DDEVTYPE_HAL, kHwTnL | kPure).Device(D3DDEVTYPE_REF, kPure);
  // Lets a single combination through, 22/22 windowed, so that the expected list varies only in
  // device type and vertex processing.
  machine.checkDeviceType = [](UINT, D3DDEVTYPE, D3DFORMAT display, D3DFORMAT back, BOOL windowed) {
    return display == D3DFMT_X8R8G8B8 && back == D3DFMT_X8R8G8B8 && windowed ? D3D_OK
                                                                              : D3DERR_NOTAVAILABLE;
  };
  ASSERT_EQ(S_OK, Enumerate());
  // A pure-device bit without hardware transform and lighting offers only software.
  const Strings expected = {"0 HAL 22/22 win PURE", "0 HAL 22/22 win HW", "0 HAL 22/22 win MIXED",
                            "0 HAL 22/22 win SW", "0 REF 22/22 win SW"};
  EXPECT_EQ(expected, CandidateTexts());
}

// Follows refusals up the tree: a combination, device or adapter that ends up with nothing
// accepted must not be kept. Each of the three devices offers 1 format pair x 2 windowed choices x
// 2 questions (HW, SW) = 4, so the callback is asked 12 times although only two answers are yes.
TEST_F(EnumerationWalk, KeepsWhatIsAcceptedAndDropsWhatIsEmpty) {
  machine = fake::Machine();
  machine.AddAdapter("refused").Mode(640, 480, 60, D3DFMT_X8R8G8B8).Device(D3DDEVTYPE_HAL, kHwTnL);
  machine.AddAdapter("kept")
      .Mode(640, 480, 60, D3DFMT_X8R8G8B8)
      .Device(D3DDEVTYPE_HAL, kHwTnL)
      .Device(D3DDEVTYPE_REF, kHwTnL);
  machine.checkDeviceType = [](UINT, D3DDEVTYPE, D3DFORMAT, D3DFORMAT back, BOOL) {
    return back == D3DFMT_X8R8G8B8 ? D3D_OK : D3DERR_NOTAVAILABLE;
  };
  // Adapter 1 keeps only its software candidates on HAL; REF is refused entirely.
  accept = [](const Candidate& c) {
    return c.adapter == 1 && c.type == D3DDEVTYPE_HAL && c.vertexProcessing == SOFTWARE_VP;
  };
  ASSERT_EQ(S_OK, Enumerate());
  EXPECT_EQ(12u, candidates.size());

  ASSERT_EQ(1u, enumerator.adapters->Size());
  const AdapterEntry* adapter = AdapterAt(enumerator, 0);
  // Position and ordinal differ once an adapter is dropped: the record at index 0 describes
  // adapter 1.
  EXPECT_EQ(1u, adapter->ordinal);
  EXPECT_STREQ("kept", adapter->identifier.Description);
  ASSERT_EQ(1u, adapter->devices->Size());
  const DeviceEntry* device = DeviceAt(adapter, 0);
  EXPECT_EQ(D3DDEVTYPE_HAL, device->deviceType);
  EXPECT_EQ(1u, device->deviceCaps.AdapterOrdinal);
  ASSERT_EQ(2u, device->formatCombos->Size());
  // Index 0 is the fullscreen combination and index 1 the windowed one, in the order they were
  // asked. Both lose hardware processing but stay, because software was accepted.
  for (UINT c = 0; c < 2; ++c) {
    const FormatCombo* combo = ComboAt(device, c);
    EXPECT_EQ(c == 1, combo->windowed);
    EXPECT_EQ(1u, combo->adapterOrdinal);
    EXPECT_EQ(D3DFMT_X8R8G8B8, combo->adapterFormat);
    EXPECT_EQ(D3DFMT_X8R8G8B8, combo->backBufferFormat);
    EXPECT_EQ(std::vector<UINT>{SOFTWARE_VP}, Values(combo->vertexProcessingTypes));
  }
  harness::ExpectTreeInvariants(enumerator);
}

// Without a callback nothing is recorded, so the kept tree is the only evidence. It holds all 2 x
// 6 x 2 = 24 combinations, and the types in each keep the order in which they would be asked.
// MIXED is absent because it is not offered by default.
TEST_F(EnumerationWalk, NullCallbackAcceptsEveryOfferedCandidate) {
  machine.adapters[0].Device(D3DDEVTYPE_HAL, kHwTnL | kPure);
  ASSERT_EQ(S_OK, Enumerate(/*withCallback=*/false));
  EXPECT_TRUE(candidates.empty());
  const DeviceEntry* device = DeviceAt(AdapterAt(enumerator, 0), 0);
  ASSERT_EQ(24u, device->formatCombos->Size());
  EXPECT_EQ((std::vector<UINT>{PURE_HARDWARE_VP, HARDWARE_VP, SOFTWARE_VP}),
            Values(ComboAt(device, 0)->vertexProcessingTypes));
  harness::ExpectTreeInvariants(enumerator);
}

// Finding nothing leaves an existing but empty adapter list, unlike the run without a runtime
// below, where both lists stay null.
TEST_F(EnumerationWalk, NoAdaptersIsASuccessWithTheAllowedFormats) {
  machine = fake::Machine();
  ASSERT_EQ(S_OK, Enumerate());
  EXPECT_EQ(0u, enumerator.adapters->Size());
  EXPECT_EQ(4u, enumerator.allowedAdapterFormats->Size());
  EXPECT_TRUE(candidates.empty());
}

TEST_F(EnumerationWalk, WithoutARuntimeFailsBeforeCreatingAnything) {
  // Calls the enumerator directly, because the fixture's Enumerate would install a runtime first.
  enumerator.SetDirect3D(nullptr);
  EXPECT_EQ(E_FAIL, enumerator.EnumerateAdapters());
  EXPECT_EQ(nullptr, enumerator.adapters);
  EXPECT_EQ(nullptr, enumerator.allowedAdapterFormats);
}

// Pins the starting values that the other tests build on; the requirement cases change one or two
// of them and count against the rest.
TEST(EnumerationDefaults, RequirementsStartAtTheirDefaults) {
  const DeviceEnumerator enumerator;
  EXPECT_EQ(nullptr, enumerator.direct3D);
  EXPECT_EQ(nullptr, enumerator.adapters);
  EXPECT_EQ(nullptr, enumerator.allowedAdapterFormats);
  EXPECT_EQ(nullptr, enumerator.acceptCallback);
  EXPECT_EQ(640u, enumerator.minFullscreenWidth);
  EXPECT_EQ(480u, enumerator.minFullscreenHeight);
  // Five admits the R5G6B5 display format, whose red and blue have five bits each; the requirement
  // case with 6 shows such formats being removed.
  EXPECT_EQ(5u, enumerator.minColorBitCount);
  EXPECT_EQ(0u, enumerator.minAlphaBitCount);
  EXPECT_EQ(15u, enumerator.minDepthBitCount);
  EXPECT_EQ(0u, enumerator.minStencilBitCount);
  EXPECT_FALSE(enumerator.needsDepthBuffer);
  EXPECT_FALSE(enumerator.offersMixedVertexProcessing);
  EXPECT_FALSE(enumerator.windowedOnly);
  EXPECT_FALSE(enumerator.fullscreenOnly);
}

}  // namespace
