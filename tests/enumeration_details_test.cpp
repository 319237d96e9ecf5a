// The runtime calls the enumeration makes, the display modes it records and the detail lists
// of each combination.
#include <cstring>

#include "enumeration/display_modes.h"
#include "tests/enumeration_harness.h"

namespace {

using harness::AdapterAt;
using harness::ComboAt;
using harness::DeviceAt;
using harness::Values;

// Shared ground for the tests that walk a fake machine. A test describes the machine, the accept
// rule and the enumerator's minimums, runs the walk, then checks the calls the fake runtime logged
// or the lists reached through the enumerator. All settings must be in place before the walk
// starts. The arguments of a logged call stand in the order of the Direct3D method's parameters,
// counted from 0, so args[2] of CheckDeviceType is the display format.
class EnumerationDetails : public harness::EnumerationTest {
 protected:
  // One windowed or fullscreen X8R8G8B8 combination on a HAL device, accepted.
  void OnlyOneCombination(bool windowed, DWORD presentIntervals = 0) {
    // Assigning a new machine drops whatever adapters and answers the fixture had, so the adapter
    // added next is number 0 and the sole one.
    machine = fake::Machine();
    machine.AddAdapter().Mode(640, 480, 60, D3DFMT_X8R8G8B8).Device(D3DDEVTYPE_HAL, 0,
                                                                    presentIntervals);
    // Display and back-buffer formats can be tried in many pairings, but this answer lets through
    // one back-buffer format and one windowed choice. With a single display format and device
    // type, that leaves exactly one combination. BOOL is an int, so w != 0 turns it into a bool
    // before the comparison.
    machine.checkDeviceType = [windowed](UINT, D3DDEVTYPE, D3DFORMAT, D3DFORMAT back, BOOL w) {
      return back == D3DFMT_X8R8G8B8 && (w != 0) == windowed ? D3D_OK : D3DERR_NOTAVAILABLE;
    };
    accept = [](const harness::Candidate&) { return true; };
  }

  // The one combination kept, or null (with a failure) when there is not exactly one.
  FormatCombo* TheCombination() {
    // The order of the two tests matters: AdapterAt is reached only once there is known to be an
    // adapter 0. ADD_FAILURE is used because the ASSERT_ macros return without a value and so
    // cannot stand in a function that returns a pointer.
    if (enumerator.adapters->Size() != 1 || AdapterAt(enumerator, 0)->devices->Size() != 1) {
      ADD_FAILURE() << "expected one adapter with one device type";
      return nullptr;
    }
    const DeviceEntry* device = DeviceAt(AdapterAt(enumerator, 0), 0);
    // A wrong count is recorded here without leaving the function; the next line then turns it
    // into null, so that ComboAt is not asked for an arbitrary one of several combinations.
    EXPECT_EQ(1u, device->formatCombos->Size());
    return device->formatCombos->Size() == 1 ? ComboAt(device, 0) : nullptr;
  }
};

// Capabilities are asked for all three device types, hence three GetDeviceCaps calls, but a type
// whose call fails must go no further: neither the runtime nor the accept callback may hear of it.
TEST_F(EnumerationDetails, DeviceTypeWithoutCapabilitiesIsNeverChecked) {
  machine.adapters[0].Device(D3DDEVTYPE_REF, 0);  // HAL and REF exist, SW does not
  ASSERT_EQ(S_OK, Enumerate());
  EXPECT_EQ(3u, runtime->CountCalls("GetDeviceCaps"));
  for (const fake::Call& call : runtime->CallsTo("CheckDeviceType")) {
    EXPECT_NE(static_cast<unsigned long long>(D3DDEVTYPE_SW), call.args[1]);
  }
  for (const harness::Candidate& candidate : candidates) {
    EXPECT_NE(D3DDEVTYPE_SW, candidate.type) << candidate.Text();
  }
  // One device type with one display format costs 12 checks, as AFormatOfManyModesIsListedOnce
  // shows. Two device types with two display formats each make 4 x 12 = 48; a third device type
  // would raise this to 72.
  EXPECT_EQ(48u, runtime->CountCalls("CheckDeviceType"));
}

// A failed capability query costs the adapter that one device type, not the whole walk: the result
// is still S_OK and REF, queried later, is kept as entry 0.
TEST_F(EnumerationDetails, DeviceCapsFailureInjectedDropsTheDeviceType) {
  runtime.reset();
  machine.adapters[0].Device(D3DDEVTYPE_REF, 0);
  auto runtimeWithFault = std::make_unique<fake::Direct3D9>(machine);
  // The last argument is the number of the call to fail, counted from 1. The failure has to be set
  // before EnumerateAdapters runs, which is why the test builds the runtime itself.
  runtimeWithFault->FailCall("GetDeviceCaps", D3DERR_NOTAVAILABLE, 1);  // HAL
  runtime = std::move(runtimeWithFault);
  // The fixture's unique_ptr owns the fake and the enumerator is handed the bare pointer, so it
  // must be given the replacement before the walk.
  enumerator.SetDirect3D(runtime.get());
  // With no callback set, combinations are kept without being put to anyone; the REF device below
  // could not appear otherwise.
  enumerator.acceptCallback = nullptr;
  ASSERT_EQ(S_OK, enumerator.EnumerateAdapters());
  const AdapterEntry* adapter = AdapterAt(enumerator, 0);
  ASSERT_EQ(1u, adapter->devices->Size());
  EXPECT_EQ(D3DDEVTYPE_REF, DeviceAt(adapter, 0)->deviceType);
}

// The conflict list is built from the two lists before it: each depth format kept is paired with
// each multisample type kept, and the pairs the runtime refuses are recorded. The back buffer and
// the depth formats go through the same runtime method, so the fake tells the two uses apart by
// the surface format.
TEST_F(EnumerationDetails, EveryDepthAndMultisamplePairIsCheckedForConflicts) {
  OnlyOneCombination(/*windowed=*/false);
  enumerator.needsDepthBuffer = true;
  machine.checkDepthStencilMatch = [](UINT, D3DDEVTYPE, D3DFORMAT, D3DFORMAT, D3DFORMAT ds) {
    return ds == D3DFMT_D16 || ds == D3DFMT_D24S8 || ds == D3DFMT_D32 ? D3D_OK
                                                                      : D3DERR_NOTAVAILABLE;
  };
  machine.checkMultiSampleType = [](UINT, D3DDEVTYPE, D3DFORMAT surface, BOOL,
                                    D3DMULTISAMPLE_TYPE type, DWORD* qualities) {
    const bool depth = surface == D3DFMT_D16 || surface == D3DFMT_D24S8 || surface == D3DFMT_D32;
    if (depth) {
      // D16 cannot be used even without multisampling; D24S8 not with 4 samples.
      if (surface == D3DFMT_D16) return D3DERR_NOTAVAILABLE;
      // D32 falls through to D3D_OK for each type, so it must be absent from the conflicts
      // although it is in the depth list.
      return surface == D3DFMT_D24S8 && type == D3DMULTISAMPLE_4_SAMPLES ? D3DERR_NOTAVAILABLE
                                                                        : D3D_OK;
    }
    if (type != D3DMULTISAMPLE_NONE && type != D3DMULTISAMPLE_2_SAMPLES &&
        type != D3DMULTISAMPLE_4_SAMPLES) {
      return D3DERR_NOTAVAILABLE;
    }
    // The count depends on the type, giving 10, 12 and 14 for types 0, 2 and 4, so a count stored
    // next to the wrong type shows up. The pointer may be null, because the conflict checks ask
    // without wanting a count.
    if (qualities != nullptr) *qualities = 10 + type;
    return D3D_OK;
  };
  ASSERT_EQ(S_OK, Enumerate());
  const FormatCombo* combo = TheCombination();

  EXPECT_EQ((std::vector<UINT>{D3DFMT_D16, D3DFMT_D24S8, D3DFMT_D32}),
            Values(combo->depthStencilFormats));
  EXPECT_EQ((std::vector<UINT>{0, 2, 4}), Values(combo->multisampleTypes));
  EXPECT_EQ((std::vector<UINT>{10, 12, 14}), Values(combo->multisampleQualities));

  size_t conflictChecks = 0;
  for (const fake::Call& call : runtime->CallsTo("CheckDeviceMultiSampleType")) {
    // A logged pointer of 0 marks a conflict check; the queries for the back buffer pass somewhere
    // to store the count. Three depth formats times three multisample types give the 9 expected
    // below.
    if (call.args[5] == 0) ++conflictChecks;  // asked without a quality count
  }
  EXPECT_EQ(9u, conflictChecks);
  // The list stores its records by value, one after another, so the address of the first can be
  // indexed like an array.
  const auto* conflicts = static_cast<DepthMultisampleConflict*>(
      combo->depthMultisampleConflicts->ItemAt(0));
  ASSERT_EQ(4u, combo->depthMultisampleConflicts->Size());
  // The order is part of the expectation: depth formats in list order on the outside, multisample
  // types on the inside. D16 fails with all three types and D24S8 with one, which makes 4.
  const DepthMultisampleConflict expected[] = {{D3DFMT_D16, D3DMULTISAMPLE_NONE},
                                               {D3DFMT_D16, D3DMULTISAMPLE_2_SAMPLES},
                                               {D3DFMT_D16, D3DMULTISAMPLE_4_SAMPLES},
                                               {D3DFMT_D24S8, D3DMULTISAMPLE_4_SAMPLES}};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(expected[i].depthStencilFormat, conflicts[i].depthStencilFormat) << "pair " << i;
    EXPECT_EQ(expected[i].multisampleType, conflicts[i].multisampleType) << "pair " << i;
  }
}

// The walk tries the 17 values from D3DMULTISAMPLE_NONE (0) to D3DMULTISAMPLE_16_SAMPLES (16) in
// rising order. No depth formats are listed here, so no conflict checks are mixed in and call t is
// the query for type t.
TEST_F(EnumerationDetails, MultisampleTypesAreAskedForTheBackBufferAndWindowedChoice) {
  OnlyOneCombination(/*windowed=*/true);
  ASSERT_EQ(S_OK, Enumerate());
  const auto calls = runtime->CallsTo("CheckDeviceMultiSampleType");
  ASSERT_EQ(17u, calls.size());
  for (unsigned t = 0; t < 17; ++t) {
    EXPECT_EQ(static_cast<unsigned long long>(D3DFMT_X8R8G8B8), calls[t].args[2]);
    EXPECT_EQ(1u, calls[t].args[3]);
    EXPECT_EQ(t, calls[t].args[4]);
    // A non-zero pointer shows that the quality count was requested along with the answer.
    EXPECT_NE(0u, calls[t].args[5]);
  }
  // The fake's default answer accepts one type with one quality level, so a single 1 is stored
  // even though 17 types were asked about.
  EXPECT_EQ(std::vector<UINT>{1}, Values(TheCombination()->multisampleQualities));
  // Without a depth buffer requirement no depth format is examined.
  EXPECT_EQ(0u, runtime->CountCalls("CheckDeviceFormat"));
  EXPECT_EQ(0u, TheCombination()->depthStencilFormats->Size());
}

// A combination whose display format (X8R8G8B8) and back-buffer format (A8R8G8B8) differ, on a
// runtime that answers each detail check only for the formats and the windowed choice that
// check must be asked with: a check given the other format, or the other windowed choice,
// finds nothing and the combination loses that list.
class DetailArguments : public EnumerationDetails, public testing::WithParamInterface<bool> {};

TEST_P(DetailArguments, EachCheckGetsItsOwnFormatAndTheWindowedChoice) {
  // Kept as a BOOL so that the fakes can compare it directly with the argument they receive; a
  // value other than TRUE or FALSE would match neither run.
  const BOOL windowed = GetParam() ? TRUE : FALSE;
  machine = fake::Machine();
  machine.AddAdapter().Mode(640, 480, 60, D3DFMT_X8R8G8B8).Device(D3DDEVTYPE_HAL, 0);
  // Display and back buffer must differ for this test to mean anything: with equal formats,
  // swapping the two arguments would go unnoticed.
  machine.checkDeviceType = [windowed](UINT, D3DDEVTYPE, D3DFORMAT display, D3DFORMAT back,
                                       BOOL w) {
    return display == D3DFMT_X8R8G8B8 && back == D3DFMT_A8R8G8B8 && w == windowed
               ? D3D_OK
               : D3DERR_NOTAVAILABLE;
  };
  machine.checkDeviceFormat = [](UINT, D3DDEVTYPE, D3DFORMAT display, DWORD, D3DRESOURCETYPE,
                                 D3DFORMAT) {
    return display == D3DFMT_X8R8G8B8 ? D3D_OK : D3DERR_NOTAVAILABLE;
  };
  machine.checkDepthStencilMatch = [](UINT, D3DDEVTYPE, D3DFORMAT display, D3DFORMAT target,
                                      D3DFORMAT depth) {
    // This check takes three formats, and the display format comes before the render target.
    // Swapped, the two would match nothing and the depth list would come out empty.
    return display == D3DFMT_X8R8G8B8 && target == D3DFMT_A8R8G8B8 &&
                   (depth == D3DFMT_D16 || depth == D3DFMT_D24S8)
               ? D3D_OK
               : D3DERR_NOTAVAILABLE;
  };
  machine.checkMultiSampleType = [windowed](UINT, D3DDEVTYPE, D3DFORMAT surface, BOOL w,
                                            D3DMULTISAMPLE_TYPE type, DWORD* qualities) {
    if (w != windowed) return D3DERR_NOTAVAILABLE;
    // Types 0, 1 and 2 pass, so the nonmaskable type is listed between none and two samples, and
    // each gets the count 3.
    if (surface == D3DFMT_A8R8G8B8 && type <= D3DMULTISAMPLE_2_SAMPLES) {
      if (qualities != nullptr) *qualities = 3;
      return D3D_OK;
    }
    // The depth formats pass the conflict check only without multisampling.
    if (surface == D3DFMT_D16 || surface == D3DFMT_D24S8) {
      return type == D3DMULTISAMPLE_NONE ? D3D_OK : D3DERR_NOTAVAILABLE;
    }
    // X8R8G8B8 ends here, so a query made with the display format instead of the back-buffer
    // format leaves the multisample list empty.
    return D3DERR_NOTAVAILABLE;
  };
  accept = [](const harness::Candidate&) { return true; };
  enumerator.needsDepthBuffer = true;

  ASSERT_EQ(S_OK, Enumerate());
  const FormatCombo* combo = TheCombination();
  ASSERT_NE(nullptr, combo);
  EXPECT_EQ(D3DFMT_X8R8G8B8, combo->adapterFormat);
  EXPECT_EQ(D3DFMT_A8R8G8B8, combo->backBufferFormat);
  EXPECT_EQ(GetParam(), combo->windowed);
  EXPECT_EQ((std::vector<UINT>{D3DFMT_D16, D3DFMT_D24S8}), Values(combo->depthStencilFormats));
  EXPECT_EQ((std::vector<UINT>{D3DMULTISAMPLE_NONE, D3DMULTISAMPLE_NONMASKABLE,
                               D3DMULTISAMPLE_2_SAMPLES}),
            Values(combo->multisampleTypes));
  EXPECT_EQ((std::vector<UINT>{3, 3, 3}), Values(combo->multisampleQualities));
  // D16 and D24S8 conflict with the two multisample types above none.
  EXPECT_EQ(4u, combo->depthMultisampleConflicts->Size());
  // The callback is consulted after the device type check has passed, so the one pairing the
  // runtime allows yields one candidate.
  ASSERT_EQ(1u, candidates.size());
  EXPECT_EQ(D3DFMT_X8R8G8B8, candidates[0].adapterFormat);
  EXPECT_EQ(D3DFMT_A8R8G8B8, candidates[0].backBufferFormat);
}

// testing::Bool() runs each test with false and then true. The generator's text becomes part of
// the test name, which may hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(EnumerationDetails, DetailArguments, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& info) {
                           return std::string(info.param ? "windowed" : "fullscreen");
                         });

// One row of depth filter settings. listed is both the expected content of the depth list and the
// expected order of the queries, so its order matters.
struct DepthCase {
  const char* name;
  UINT minDepth;
  UINT minStencil;
  std::vector<UINT> listed;
};

// Found by argument-dependent lookup, so it must stay in the namespace of DepthCase; without it
// the framework would print the parameter as raw bytes.
void PrintTo(const DepthCase& c, std::ostream* os) { *os << c.name; }

// WithParamInterface adds the parameter alone. TestWithParam would bring in testing::Test a second
// time, beside the one the fixture already derives from.
class DepthFilters : public EnumerationDetails, public testing::WithParamInterface<DepthCase> {};

// Bit counts are compared before the runtime is asked: as many CheckDeviceFormat calls are
// expected as formats listed, so a format with too few bits costs no call. Each format that passes
// goes on to one CheckDepthStencilMatch call.
TEST_P(DepthFilters, ListOnlyFormatsWithEnoughBits) {
  OnlyOneCombination(/*windowed=*/false);
  enumerator.needsDepthBuffer = true;
  enumerator.minDepthBitCount = GetParam().minDepth;
  enumerator.minStencilBitCount = GetParam().minStencil;
  ASSERT_EQ(S_OK, Enumerate());
  EXPECT_EQ(GetParam().listed, Values(TheCombination()->depthStencilFormats));
  const auto checks = runtime->CallsTo("CheckDeviceFormat");
  ASSERT_EQ(GetParam().listed.size(), checks.size());
  for (size_t i = 0; i < checks.size(); ++i) {
    EXPECT_EQ(static_cast<unsigned long long>(D3DFMT_X8R8G8B8), checks[i].args[2]);
    EXPECT_EQ(static_cast<unsigned long long>(D3DUSAGE_DEPTHSTENCIL), checks[i].args[3]);
    EXPECT_EQ(static_cast<unsigned long long>(D3DRTYPE_SURFACE), checks[i].args[4]);
    EXPECT_EQ(GetParam().listed[i], checks[i].args[5]);
  }
  EXPECT_EQ(checks.size(), runtime->CountCalls("CheckDepthStencilMatch"));
}

// A stencil minimum of 1 still admits D15S1, which has one stencil bit, but drops D16, D24X8 and
// D32, which have none. A depth minimum of 24 drops D16 and D15S1 and leaves stencil out of
// account.
INSTANTIATE_TEST_SUITE_P(
    EnumerationDetails, DepthFilters,
    testing::Values(
        DepthCase{"defaults", 15, 0,
                  {D3DFMT_D16, D3DFMT_D15S1, D3DFMT_D24X8, D3DFMT_D24S8, D3DFMT_D24X4S4,
                   D3DFMT_D32}},
        DepthCase{"minStencil1", 15, 1, {D3DFMT_D15S1, D3DFMT_D24S8, D3DFMT_D24X4S4}},
        DepthCase{"minDepth24", 24, 0, {D3DFMT_D24X8, D3DFMT_D24S8, D3DFMT_D24X4S4, D3DFMT_D32}}),
    [](const testing::TestParamInfo<DepthCase>& info) { return std::string(info.param.name); });

constexpr DWORD kAllIntervals = D3DPRESENT_INTERVAL_IMMEDIATE | D3DPRESENT_INTERVAL_ONE |
                                D3DPRESENT_INTERVAL_TWO | D3DPRESENT_INTERVAL_THREE |
                                D3DPRESENT_INTERVAL_FOUR;

// One row of device intervals and the list they should give. supported is the device's capability
// mask; listed holds the values in the order they are stored.
struct IntervalCase {
  const char* name;
  bool windowed;
  DWORD supported;
  std::vector<UINT> listed;
};

void PrintTo(const IntervalCase& c, std::ostream* os) { *os << c.name; }

class PresentIntervals : public EnumerationDetails,
                         public testing::WithParamInterface<IntervalCase> {};

// The default interval, 0, has no bit in the capability mask, so it is listed whatever the device
// supports. The others need their bit set, and a windowed combination also leaves out the
// intervals of two or more refreshes.
TEST_P(PresentIntervals, FollowTheDeviceAndTheWindowedChoice) {
  OnlyOneCombination(GetParam().windowed, GetParam().supported);
  ASSERT_EQ(S_OK, Enumerate());
  EXPECT_EQ(GetParam().listed, Values(TheCombination()->presentIntervals));
}

// The numbers 0, 1, 2, 4 and 8 are the default and the intervals ONE to FOUR. In windowedOnlyTwo
// the device's single interval is barred by the window, so the default is all that remains.
INSTANTIATE_TEST_SUITE_P(
    EnumerationDetails, PresentIntervals,
    testing::Values(
        IntervalCase{"fullscreenAll", false, kAllIntervals,
                     {D3DPRESENT_INTERVAL_IMMEDIATE, 0, 1, 2, 4, 8}},
        IntervalCase{"windowedAll", true, kAllIntervals, {D3DPRESENT_INTERVAL_IMMEDIATE, 0, 1}},
        IntervalCase{"fullscreenNone", false, 0, {0}},
        IntervalCase{"windowedOnlyTwo", true, D3DPRESENT_INTERVAL_TWO, {0}}),
    [](const testing::TestParamInfo<IntervalCase>& info) { return std::string(info.param.name); });

// An identifier that cannot be read does not cost the adapter its place: both adapters are kept,
// and the second has an identifier of zero bytes.
TEST_F(EnumerationDetails, RecordsTheAdapterIdentifierOrZerosWhenItCannotBeRead) {
  machine = fake::Machine();
  machine.AddAdapter("readable").Mode(640, 480, 60, D3DFMT_X8R8G8B8).Device(D3DDEVTYPE_HAL, 0);
  machine.AddAdapter("unreadable").Mode(640, 480, 60, D3DFMT_X8R8G8B8).Device(D3DDEVTYPE_HAL, 0);
  accept = [](const harness::Candidate&) { return true; };
  runtime = std::make_unique<fake::Direct3D9>(machine);
  runtime->FailCall("GetAdapterIdentifier", E_FAIL, 2);
  enumerator.SetDirect3D(runtime.get());
  ASSERT_EQ(S_OK, enumerator.EnumerateAdapters());
  ASSERT_EQ(2u, enumerator.adapters->Size());
  EXPECT_STREQ("readable", AdapterAt(enumerator, 0)->identifier.Description);
  D3DADAPTER_IDENTIFIER9 zero = {};
  // The whole record is compared, so it has to be cleared in full, not just at the start of its
  // strings.
  EXPECT_EQ(0, std::memcmp(&zero, &AdapterAt(enumerator, 1)->identifier, sizeof(zero)));
  const auto calls = runtime->CallsTo("GetAdapterIdentifier");
  ASSERT_EQ(2u, calls.size());
  for (const fake::Call& call : calls) EXPECT_EQ(0u, call.args[1]) << "flags";
}

// --- display modes ---------------------------------------------------------------------------

std::vector<std::string> ModeTexts(const ItemList* modes) {
  std::vector<std::string> texts;
  for (UINT i = 0; i < modes->Size(); ++i) {
    const auto* m = static_cast<D3DDISPLAYMODE*>(modes->ItemAt(i));
    texts.push_back(std::to_string(m->Width) + "x" + std::to_string(m->Height) + " " +
                    std::to_string(m->Format) + " " + std::to_string(m->RefreshRate));
  }
  return texts;
}

// Starts from one adapter with a HAL device and no modes, so each test's own modes are the whole
// input. SetUp here does not call the base version.
class DisplayModes : public EnumerationDetails {
 protected:
  void SetUp() override {
    machine = fake::Machine();
    machine.AddAdapter().Device(D3DDEVTYPE_HAL, 0);
    accept = [](const harness::Candidate&) { return true; };
  }
  fake::Adapter& Adapter() { return machine.adapters[0]; }
  const ItemList* RecordedModes() { return AdapterAt(enumerator, 0)->displayModes; }
  // The distinct display formats in the order the combinations were tried.
  std::vector<unsigned long long> TriedDisplayFormats() {
    std::vector<unsigned long long> formats;
    for (const fake::Call& call : runtime->CallsTo("CheckDeviceType")) {
      // Only neighbouring repeats are dropped, so a format that was tried, left and tried again
      // would appear twice and fail the comparison.
      if (formats.empty() || formats.back() != call.args[2]) formats.push_back(call.args[2]);
    }
    return formats;
  }
};

// 640x400 is wide enough but too low, and 512x384 is too small both ways, so both go. The recorded
// modes are sorted, but the formats are tried in the order the runtime was asked about them: 22,
// 24, 23, not by number.
TEST_F(DisplayModes, AreFilteredBySizeAndColourAndSorted) {
  Adapter()
      .Mode(800, 600, 60, D3DFMT_X8R8G8B8)
      .Mode(640, 480, 75, D3DFMT_X8R8G8B8)
      .Mode(640, 400, 70, D3DFMT_X8R8G8B8)
      .Mode(512, 384, 60, D3DFMT_X8R8G8B8)
      .Mode(640, 480, 60, D3DFMT_X8R8G8B8)
      .Mode(640, 480, 60, D3DFMT_R5G6B5)
      .Mode(1024, 768, 60, D3DFMT_X1R5G5B5);
  ASSERT_EQ(S_OK, Enumerate());
  const std::vector<std::string> expected = {"640x480 22 60", "640x480 22 75", "640x480 23 60",
                                             "800x600 22 60", "1024x768 24 60"};
  EXPECT_EQ(expected, ModeTexts(RecordedModes()));
  EXPECT_EQ((std::vector<unsigned long long>{D3DFMT_X8R8G8B8, D3DFMT_X1R5G5B5, D3DFMT_R5G6B5}),
            TriedDisplayFormats());
}

// The minimum applies to the weakest colour channel: R5G6B5 has six green bits but five red and
// blue, so a minimum of 6 excludes it.
TEST_F(DisplayModes, ColourMinimumExcludesFiveBitFormats) {
  enumerator.minColorBitCount = 6;
  Adapter().Mode(640, 480, 60, D3DFMT_R5G6B5).Mode(640, 480, 60, D3DFMT_X8R8G8B8);
  ASSERT_EQ(S_OK, Enumerate());
  EXPECT_EQ(std::vector<std::string>{"640x480 22 60"}, ModeTexts(RecordedModes()));
}

TEST_F(DisplayModes, AFormatOfManyModesIsListedOnce) {
  // Runs from 50 to 85 in steps of 5, which gives eight modes.
  for (UINT refresh = 50; refresh < 90; refresh += 5) Adapter().Mode(640, 480, refresh, D3DFMT_R5G6B5);
  ASSERT_EQ(S_OK, Enumerate());
  EXPECT_EQ(8u, RecordedModes()->Size());
  EXPECT_EQ(std::vector<unsigned long long>{D3DFMT_R5G6B5}, TriedDisplayFormats());
  // One pass over the back-buffer formats and windowed choices takes 12 checks. Listing the format
  // once per mode would take 8 x 12 = 96.
  EXPECT_EQ(12u, runtime->CountCalls("CheckDeviceType"));
}

// The format list is built from what each returned mode says, not from the format asked for. The
// R5G6B5 mode arrives first, so that format is tried first.
TEST_F(DisplayModes, ModesOfAnotherFormatThanAskedKeepTheirOwnFormatInOrderOfAppearance) {
  // Asked for X8R8G8B8, the runtime answers with an R5G6B5 mode first.
  Adapter()
      .ModeAnsweredFor(D3DFMT_X8R8G8B8, 640, 480, 60, D3DFMT_R5G6B5)
      .ModeAnsweredFor(D3DFMT_X8R8G8B8, 800, 600, 60, D3DFMT_X8R8G8B8)
      .ModeAnsweredFor(D3DFMT_R5G6B5, 640, 480, 60, D3DFMT_R5G6B5);
  ASSERT_EQ(S_OK, Enumerate());
  EXPECT_EQ((std::vector<unsigned long long>{D3DFMT_R5G6B5, D3DFMT_X8R8G8B8}), TriedDisplayFormats());
  // The same R5G6B5 mode is returned under both requests and is recorded twice; equal modes are
  // not merged.
  const std::vector<std::string> expected = {"640x480 23 60", "640x480 23 60", "800x600 22 60"};
  EXPECT_EQ(expected, ModeTexts(RecordedModes()));
}

TEST_F(DisplayModes, AModeTheRuntimeCannotDescribeIsSkipped) {
  Adapter().Mode(640, 480, 60, D3DFMT_X8R8G8B8).Mode(800, 600, 60, D3DFMT_X8R8G8B8)
      .Mode(1024, 768, 60, D3DFMT_X8R8G8B8);
  runtime = std::make_unique<fake::Direct3D9>(machine);
  // The second call is the one for 800x600. The loop goes on past the failure, so the mode after
  // it is still recorded.
  runtime->FailCall("EnumAdapterModes", D3DERR_INVALIDCALL, 2);
  enumerator.SetDirect3D(runtime.get());
  ASSERT_EQ(S_OK, enumerator.EnumerateAdapters());
  const std::vector<std::string> expected = {"640x480 22 60", "1024x768 22 60"};
  EXPECT_EQ(expected, ModeTexts(RecordedModes()));
}

// With no mode left there is no display format to try, so the walk reaches neither the device type
// check nor the callback, and the adapter is not kept.
TEST_F(DisplayModes, AnAdapterWithOnlySmallModesOffersNothing) {
  Adapter().Mode(640, 400, 60, D3DFMT_X8R8G8B8).Mode(320, 240, 60, D3DFMT_R5G6B5);
  ASSERT_EQ(S_OK, Enumerate());
  EXPECT_EQ(0u, runtime->CountCalls("CheckDeviceType"));
  EXPECT_TRUE(candidates.empty());
  EXPECT_EQ(0u, enumerator.adapters->Size());
}

// The results are exactly -1, 0 or 1. Each case sets a later field against an earlier one where it
// can: 800x480 sorts after 640x600 because width decides first, and format 22 at 85 Hz sorts
// before format 23 at 60 Hz.
TEST(CompareDisplayModes, OrdersByWidthHeightFormatThenRefreshRate) {
  const struct {
    D3DDISPLAYMODE a, b;
    int expected;
  } cases[] = {
      {{640, 480, 60, D3DFMT_X8R8G8B8}, {800, 600, 60, D3DFMT_X8R8G8B8}, -1},
      {{800, 480, 60, D3DFMT_X8R8G8B8}, {640, 600, 60, D3DFMT_X8R8G8B8}, 1},
      {{640, 600, 60, D3DFMT_X8R8G8B8}, {640, 480, 85, D3DFMT_X8R8G8B8}, 1},
      {{640, 480, 85, D3DFMT_X8R8G8B8}, {640, 480, 60, D3DFMT_R5G6B5}, -1},
      {{640, 480, 60, D3DFMT_R5G6B5}, {640, 480, 75, D3DFMT_R5G6B5}, -1},
      {{640, 480, 75, D3DFMT_R5G6B5}, {640, 480, 75, D3DFMT_R5G6B5}, 0},
      // Format compares signed: a value with the top bit set sorts first.
      {{640, 480, 60, static_cast<D3DFORMAT>(0x80000000u)}, {640, 480, 60, D3DFMT_X8R8G8B8}, -1},
      {{0xFFFFFFFFu, 480, 60, D3DFMT_X8R8G8B8}, {640, 480, 60, D3DFMT_X8R8G8B8}, 1},
  };
  int index = 0;
  for (const auto& c : cases) {
    EXPECT_EQ(c.expected, CompareDisplayModes(c.a, c.b)) << "case " << index;
    // Swapping the arguments must flip the sign, which sorting relies on; for equal modes -0 is
    // still 0.
    EXPECT_EQ(-c.expected, CompareDisplayModes(c.b, c.a)) << "case " << index << " reversed";
    ++index;
  }
}

}  // namespace
