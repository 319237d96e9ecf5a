// The windowed and fullscreen searches over trees the enumeration builds from the fake runtime.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <type_traits>

#include "shell/app_error.h"
#include "shell/settings_choice.h"
#include "tests/fake_direct3d9.h"

namespace {

// Fixture for both searches. A test first shapes `machine`, then calls Build to enumerate it, then
// runs Windowed or Fullscreen and reads the half of `settings` that search fills. Changes to the
// machine belong before Build, because the searches walk the tree that the enumeration made.
class SettingsChoice : public testing::Test {
 protected:
  // Filled with a pattern that is not zero, so a field a search forgets to write cannot pass for
  // an expected 0, FALSE or null.
  SettingsChoice() { std::memset(&settings, 0xA5, sizeof(settings)); }

  // Enumerates `machine`, keeping every candidate, then clears the log.
  void Build() {
    runtime = std::make_unique<fake::Direct3D9>(machine);
    // The enumerator is handed a raw pointer while the fixture keeps ownership. `runtime` is
    // declared before `enumerator` and so is destroyed after it.
    enumerator.SetDirect3D(runtime.get());
    ASSERT_EQ(S_OK, enumerator.EnumerateAdapters());
    // The enumeration makes calls of its own; with them cleared, the call counts in the tests
    // cover the searches alone.
    runtime->ClearLog();
  }
  // The last member is the client rectangle, left, top, right, bottom: it gives the 400 by 300
  // client size that the windowed search is expected to record.
  SettingsSearch Search() const { return SettingsSearch{enumerator, runtime.get(), {0, 0, 400, 300}}; }
  // `hal` and `ref` demand that device type; with both false any type may be chosen, and with both
  // true no device can qualify.
  bool Windowed(bool hal = false, bool ref = false) {
    return PickWindowedSettings(Search(), settings, hal, ref);
  }
  bool Fullscreen(bool hal = false, bool ref = false) {
    return PickFullscreenSettings(Search(), settings, hal, ref);
  }

  // Only the listed back-buffer formats are usable, in both modes.
  void OnlyBackBuffers(std::vector<D3DFORMAT> formats) {
    // The list is captured by value because the callback is called during Build, after this
    // function's parameter is gone. Adapter, device type and display format are ignored, so each
    // of them gets the same answer.
    machine.checkDeviceType = [formats](UINT, D3DDEVTYPE, D3DFORMAT, D3DFORMAT back, BOOL) {
      for (D3DFORMAT f : formats) {
        if (f == back) return D3D_OK;
      }
      return D3DERR_NOTAVAILABLE;
    };
  }

  fake::Machine machine = fake::TypicalMachine();
  std::unique_ptr<fake::Direct3D9> runtime;
  DeviceEnumerator enumerator;
  DeviceSettings settings;
};

TEST_F(SettingsChoice, AnEmptyTreeFindsNothingWithOneDisplayModeQuery) {
  // With every combination refused the enumeration keeps no adapter, so both searches have nothing
  // to walk.
  machine.checkDeviceType = [](UINT, D3DDEVTYPE, D3DFORMAT, D3DFORMAT, BOOL) {
    return D3DERR_NOTAVAILABLE;
  };
  Build();
  ASSERT_EQ(0u, enumerator.adapters->Size());
  const DeviceSettings before = settings;

  EXPECT_EQ(NoCompatibleDevice, ChooseInitialSettings(Search(), settings, false));
  // The one query is the windowed search reading adapter 0's desktop before it walks the tree. The
  // fullscreen search asks once per adapter it enters, here none.
  ASSERT_EQ(1u, runtime->Log().size());
  EXPECT_EQ("GetAdapterDisplayMode", runtime->Log()[0].method);
  EXPECT_EQ(0u, runtime->Log()[0].args[0]);
  // The whole record is compared, so a search that fails must not leave even a partly filled half
  // behind.
  EXPECT_EQ(0, std::memcmp(&before, &settings, sizeof(settings))) << "nothing may be written";
}

TEST_F(SettingsChoice, WindowedPrefersHalWithTheDesktopFormatAsBackBuffer) {
  machine.adapters[0].Device(D3DDEVTYPE_REF, 0);
  Build();
  ASSERT_TRUE(Windowed());
  EXPECT_TRUE(settings.windowed);
  EXPECT_EQ(D3DDEVTYPE_HAL, settings.winCombo->deviceType);
  EXPECT_TRUE(settings.winCombo->windowed);
  EXPECT_EQ(D3DFMT_X8R8G8B8, settings.winCombo->adapterFormat);
  // A8R8G8B8 is usable as a back buffer too, as the REF test below shows, so this checks that a
  // HAL combination whose back buffer equals the desktop format is preferred to it.
  EXPECT_EQ(D3DFMT_X8R8G8B8, settings.winCombo->backBufferFormat);
  EXPECT_EQ(settings.winDevice->deviceType, D3DDEVTYPE_HAL);
  EXPECT_EQ(0u, settings.winAdapter->ordinal);
  EXPECT_EQ(1024u, settings.winDisplayMode.Width);
  EXPECT_EQ(D3DFMT_X8R8G8B8, settings.winDisplayMode.Format);
  EXPECT_EQ(400, settings.winClientWidth);
  EXPECT_EQ(300, settings.winClientHeight);
  EXPECT_EQ(D3DMULTISAMPLE_NONE, settings.winMultisampleType);
  EXPECT_EQ(0u, settings.winMultisampleQuality);
  EXPECT_EQ(HARDWARE_VP, settings.winVertexProcessing);
  // A window is expected to present at once, while the fullscreen half takes the default interval,
  // 0.
  EXPECT_EQ(static_cast<UINT>(D3DPRESENT_INTERVAL_IMMEDIATE), settings.winPresentInterval);
  EXPECT_EQ(1u, runtime->CountCalls("GetAdapterDisplayMode"));
}

TEST_F(SettingsChoice, WindowedFallsBackToTheFirstHalThenToAnyDeviceType) {
  // X8R8G8B8, the desktop format, is left out, so no combination can match it with its back buffer
  // and the search has to settle for the first HAL one.
  OnlyBackBuffers({D3DFMT_A8R8G8B8, D3DFMT_R5G6B5});
  Build();
  ASSERT_TRUE(Windowed());
  EXPECT_EQ(D3DDEVTYPE_HAL, settings.winCombo->deviceType);
  EXPECT_EQ(D3DFMT_A8R8G8B8, settings.winCombo->backBufferFormat);

  // Without HAL the first windowed combination of the desktop format wins: SW before REF.
  machine.adapters[0].devices.erase(D3DDEVTYPE_HAL);
  // REF is added before SW, so an SW result comes from the order in which the tree is walked and
  // not from the order of these calls.
  machine.adapters[0].Device(D3DDEVTYPE_REF, 0).Device(D3DDEVTYPE_SW, 0);
  DeviceEnumerator fresh;
  // This destroys the runtime that the fixture's enumerator points to. From here on only `fresh`
  // may be used.
  runtime = std::make_unique<fake::Direct3D9>(machine);
  fresh.SetDirect3D(runtime.get());
  ASSERT_EQ(S_OK, fresh.EnumerateAdapters());
  ASSERT_TRUE(PickWindowedSettings(SettingsSearch{fresh, runtime.get(), {}}, settings, false, false));
  EXPECT_EQ(D3DDEVTYPE_SW, settings.winCombo->deviceType);
  EXPECT_EQ(D3DFMT_A8R8G8B8, settings.winCombo->backBufferFormat);
}

TEST_F(SettingsChoice, DeviceTypeRequirements) {
  machine.adapters[0].Device(D3DDEVTYPE_REF, 0);
  Build();
  // The demand for REF passes over the HAL combinations that would otherwise win.
  ASSERT_TRUE(Windowed(false, true));
  EXPECT_EQ(D3DDEVTYPE_REF, settings.winCombo->deviceType);
  EXPECT_EQ(D3DFMT_A8R8G8B8, settings.winCombo->backBufferFormat) << "no early stop for REF";
  EXPECT_EQ(SOFTWARE_VP, settings.winVertexProcessing);
  ASSERT_TRUE(Fullscreen(true, false));
  EXPECT_EQ(D3DDEVTYPE_HAL, settings.fullCombo->deviceType);
  // HAL and REF are demanded together, which no single device meets, so both searches report
  // failure instead of dropping one demand.
  EXPECT_FALSE(Windowed(true, true));
  EXPECT_FALSE(Fullscreen(true, true));
}

TEST_F(SettingsChoice, ADesktopFormatWithoutWindowedCombinationsStartsFullscreen) {
  // Windowed combinations must use the desktop's format, and none is enumerated for P8. The
  // fullscreen search still succeeds, so the program starts fullscreen although startFullscreen is
  // false.
  machine.adapters[0].Desktop(1024, 768, 60, D3DFMT_P8);
  Build();
  EXPECT_EQ(S_OK, ChooseInitialSettings(Search(), settings, false));
  EXPECT_FALSE(settings.windowed);
  EXPECT_FALSE(settings.fullCombo->windowed);
}

TEST_F(SettingsChoice, DepthFormatIsWrittenOnlyWhenADepthBufferIsNeeded) {
  Build();
  // A known value replaces the fill pattern, so any write by the two searches shows.
  settings.winDepthStencilFormat = settings.fullDepthStencilFormat = D3DFMT_UNKNOWN;
  ASSERT_TRUE(Windowed());
  ASSERT_TRUE(Fullscreen());
  EXPECT_EQ(D3DFMT_UNKNOWN, settings.winDepthStencilFormat);
  EXPECT_EQ(D3DFMT_UNKNOWN, settings.fullDepthStencilFormat);

  DeviceEnumerator deep;
  // Set before the enumeration, so that the tree is built with depth formats. The fixture's
  // enumerator leaves it unset, which is why the first half of the test sees no write.
  deep.needsDepthBuffer = true;
  deep.SetDirect3D(runtime.get());
  ASSERT_EQ(S_OK, deep.EnumerateAdapters());
  const SettingsSearch search{deep, runtime.get(), {}};
  ASSERT_TRUE(PickWindowedSettings(search, settings, false, false));
  ASSERT_TRUE(PickFullscreenSettings(search, settings, false, false));
  EXPECT_EQ(D3DFMT_D16, settings.winDepthStencilFormat);
  EXPECT_EQ(D3DFMT_D16, settings.fullDepthStencilFormat);
  EXPECT_EQ(0u, settings.fullPresentInterval) << "fullscreen always takes the default interval";
}

// One row of the fullscreen mode rules: the desktop, the modes the adapter offers, and the mode
// that must be chosen.
struct ModeCase {
  const char* name;
  D3DDISPLAYMODE desktop;
  std::vector<D3DDISPLAYMODE> modes;
  D3DDISPLAYMODE expected;
};

// googletest finds this by argument lookup and prints the case's name instead of the bytes of the
// struct.
void PrintTo(const ModeCase& c, std::ostream* os) { *os << c.name; }

// Joins the fixture's helpers with GetParam, so each case gets a machine and settings of its own.
class FullscreenMode : public SettingsChoice, public testing::WithParamInterface<ModeCase> {};

TEST_P(FullscreenMode, FollowsTheDesktopRules) {
  machine = fake::Machine();
  fake::Adapter& adapter = machine.AddAdapter().Device(D3DDEVTYPE_HAL, 0);
  const D3DDISPLAYMODE& d = GetParam().desktop;
  adapter.Desktop(d.Width, d.Height, d.RefreshRate, d.Format);
  for (const D3DDISPLAYMODE& m : GetParam().modes) adapter.Mode(m.Width, m.Height, m.RefreshRate, m.Format);
  // With X8R8G8B8 as the only back buffer and desktop format, the combination is settled in
  // advance and only the choice of mode varies between the cases.
  OnlyBackBuffers({D3DFMT_X8R8G8B8});
  Build();
  ASSERT_TRUE(Fullscreen());
  const D3DDISPLAYMODE& chosen = settings.fullDisplayMode;
  const D3DDISPLAYMODE& expected = GetParam().expected;
  EXPECT_EQ(expected.Width, chosen.Width);
  EXPECT_EQ(expected.Height, chosen.Height);
  EXPECT_EQ(expected.RefreshRate, chosen.RefreshRate);
  EXPECT_EQ(expected.Format, chosen.Format);
}

constexpr D3DFORMAT X8 = D3DFMT_X8R8G8B8;
constexpr D3DFORMAT R5 = D3DFMT_R5G6B5;

// An exact match of size and rate wins, so 60 Hz beats 85. Without one, the highest rate of the
// desktop size wins, 85 for a desktop at 70. A 1024x960 mode still displaces 1024x768 at 85 Hz,
// because the width alone counts there. With no mode 1152 wide the first X8R8G8B8 mode is taken,
// and the R5G6B5 one before it is skipped. The names become test names, so they must be unique and
// free of spaces and punctuation.
INSTANTIATE_TEST_SUITE_P(
    SettingsChoice, FullscreenMode,
    testing::Values(
        ModeCase{"exactDesktopModeWinsOverHigherRates",
                 {1024, 768, 60, X8},
                 {{640, 480, 60, X8}, {1024, 768, 60, X8}, {1024, 768, 75, X8}, {1024, 768, 85, X8}},
                 {1024, 768, 60, X8}},
        ModeCase{"highestRateOfTheDesktopSize",
                 {1024, 768, 70, X8},
                 {{1024, 768, 60, X8}, {1024, 768, 85, X8}, {1024, 768, 75, X8}},
                 {1024, 768, 85, X8}},
        ModeCase{"laterModeOfTheDesktopWidthDisplacesIt",
                 {1024, 768, 70, X8},
                 {{1024, 768, 60, X8}, {1024, 768, 85, X8}, {1024, 960, 60, X8}},
                 {1024, 960, 60, X8}},
        ModeCase{"noModeOfTheDesktopWidthTakesTheFirst",
                 {1152, 864, 60, X8},
                 {{640, 480, 60, R5}, {640, 480, 75, X8}, {800, 600, 60, X8}},
                 {640, 480, 75, X8}}),
    [](const testing::TestParamInfo<ModeCase>& info) { return std::string(info.param.name); });

TEST_F(SettingsChoice, FullscreenMovesToAnAdapterWhoseDesktopFormatMatches) {
  machine = fake::Machine();
  machine.AddAdapter("zero")
      .Desktop(1024, 768, 60, X8)
      .Mode(1024, 768, 60, X8)
      .Device(D3DDEVTYPE_HAL, 0);
  machine.AddAdapter("one")
      .Desktop(800, 600, 60, R5)
      .Mode(800, 600, 60, R5)
      .Device(D3DDEVTYPE_HAL, 0);
  // Adapter 0 offers X8R8G8B8 only with another back buffer; adapter 1 matches its desktop.
  machine.checkDeviceType = [](UINT adapter, D3DDEVTYPE, D3DFORMAT, D3DFORMAT back, BOOL w) {
    // Refusing every windowed combination leaves a tree of fullscreen ones only.
    if (w) return D3DERR_NOTAVAILABLE;
    return (adapter == 0 && back == D3DFMT_A8R8G8B8) || (adapter == 1 && back == D3DFMT_A8R8G8B8)
               ? D3D_OK
               : D3DERR_NOTAVAILABLE;
  };
  Build();
  ASSERT_TRUE(Fullscreen());
  // Both adapters offer HAL in their own desktop format with an A8R8G8B8 back buffer. Neither back
  // buffer matches the display format, so adapter 0 does not end the search and adapter 1 can
  // still displace it.
  EXPECT_EQ(1u, settings.fullAdapter->ordinal) << "rule c";
  EXPECT_EQ(R5, settings.fullCombo->adapterFormat);
  EXPECT_EQ(800u, settings.fullDisplayMode.Width);
  EXPECT_EQ(2u, runtime->CountCalls("GetAdapterDisplayMode")) << "one query per adapter walked";
}

// Two-adapter machines: the first hardware choice with matching formats ends each search, and a
// hardware candidate displaces a best that is not hardware, even with formats that differ.
struct TwoAdapterCase {
  const char* name;
  std::vector<D3DDEVTYPE> firstTypes;          // the device types of adapter 0
  std::vector<D3DFORMAT> secondBackBuffers;    // adapter 1's usable back buffers (HAL)
  // One set of expectations serves both searches, which have to agree on adapter, device type and
  // back buffer.
  UINT chosenAdapter;
  D3DDEVTYPE chosenType;
  D3DFORMAT chosenBackBuffer;
  size_t fullscreenDesktopQueries;             // adapters the fullscreen search entered
};

void PrintTo(const TwoAdapterCase& c, std::ostream* os) { *os << c.name; }

class TwoAdapters : public SettingsChoice, public testing::WithParamInterface<TwoAdapterCase> {};

TEST_P(TwoAdapters, ChooseTheSameAdapterInBothSearches) {
  const TwoAdapterCase& c = GetParam();
  machine = fake::Machine();
  fake::Adapter& first = machine.AddAdapter("zero").Mode(1024, 768, 60, X8);
  for (const D3DDEVTYPE type : c.firstTypes) first.Device(type, 0);
  machine.AddAdapter("one").Mode(1024, 768, 60, X8).Device(D3DDEVTYPE_HAL, 0);
  // Copied out of the parameter so that the callback can capture the list by value and own it.
  const std::vector<D3DFORMAT> secondBackBuffers = c.secondBackBuffers;
  machine.checkDeviceType = [secondBackBuffers](UINT adapter, D3DDEVTYPE, D3DFORMAT,
                                                D3DFORMAT back, BOOL) {
    // Adapter 0 is usable only with a back buffer equal to its X8R8G8B8 display format, so its
    // combinations always match in format; what varies is whether one of them is hardware.
    if (adapter == 0) return back == X8 ? D3D_OK : D3DERR_NOTAVAILABLE;
    for (const D3DFORMAT usable : secondBackBuffers) {
      if (usable == back) return D3D_OK;
    }
    return D3DERR_NOTAVAILABLE;
  };
  Build();

  ASSERT_TRUE(Windowed());
  EXPECT_EQ(c.chosenAdapter, settings.winAdapter->ordinal);
  EXPECT_EQ(c.chosenType, settings.winCombo->deviceType);
  EXPECT_EQ(c.chosenBackBuffer, settings.winCombo->backBufferFormat);

  // The windowed search has queried the desktop as well; without this its call would be added to
  // the fullscreen count.
  runtime->ClearLog();
  ASSERT_TRUE(Fullscreen());
  EXPECT_EQ(c.chosenAdapter, settings.fullAdapter->ordinal);
  EXPECT_EQ(c.chosenType, settings.fullCombo->deviceType);
  EXPECT_EQ(c.chosenBackBuffer, settings.fullCombo->backBufferFormat);
  EXPECT_EQ(c.fullscreenDesktopQueries, runtime->CountCalls("GetAdapterDisplayMode"));
}

// In the first case adapter 0 has HAL with matching formats, so the search ends there after one
// query and the equal adapter 1 is not entered. In the second, adapter 0 matches in format but has
// only REF and SW, so HAL on adapter 1 wins despite its A8R8G8B8 back buffer, after two queries.
INSTANTIATE_TEST_SUITE_P(
    SettingsChoice, TwoAdapters,
    testing::Values(
        TwoAdapterCase{"twoEqualHardwareAdapters", {D3DDEVTYPE_HAL}, {X8}, 0, D3DDEVTYPE_HAL, X8,
                       1},
        TwoAdapterCase{"hardwareOnlyOnTheSecond",
                       {D3DDEVTYPE_REF, D3DDEVTYPE_SW},
                       {D3DFMT_A8R8G8B8},
                       1,
                       D3DDEVTYPE_HAL,
                       D3DFMT_A8R8G8B8,
                       2}),
    [](const testing::TestParamInfo<TwoAdapterCase>& info) { return std::string(info.param.name); });

TEST_F(SettingsChoice, WindowedOnAnotherAdapterStillUsesAdapterZerosDesktop) {
  machine = fake::Machine();
  // Adapter 0's desktop is R5G6B5 but its only mode is X8R8G8B8, so it has no windowed combination
  // of the desktop format. Adapter 1 is the reverse and supplies the R5G6B5 one.
  machine.AddAdapter("zero").Desktop(1280, 1024, 75, R5).Mode(640, 480, 60, X8).Device(D3DDEVTYPE_HAL, 0);
  machine.AddAdapter("one").Desktop(800, 600, 60, X8).Mode(640, 480, 60, R5).Device(D3DDEVTYPE_HAL, 0);
  Build();
  ASSERT_TRUE(Windowed());
  EXPECT_EQ(1u, settings.winAdapter->ordinal);
  EXPECT_EQ(R5, settings.winCombo->adapterFormat);
  // The mode recorded is adapter 0's desktop, 1280 wide at 75 Hz, not the 800 wide at 60 Hz of the
  // adapter chosen.
  EXPECT_EQ(1280u, settings.winDisplayMode.Width);
  EXPECT_EQ(75u, settings.winDisplayMode.RefreshRate);
}

TEST_F(SettingsChoice, InitialHalfFollowsTheTableOfOutcomes) {
  // startFullscreen decides only when both searches succeed, as the first two rows show; otherwise
  // the one half that was found is used, whatever was asked for. The case where neither is found
  // has its own test above.
  const struct {
    bool fullscreen, windowed, startFullscreen;
    bool expectedWindowed;
    HRESULT expected;
  } rows[] = {
      {true, true, false, true, S_OK},   {true, true, true, false, S_OK},
      {true, false, false, false, S_OK}, {true, false, true, false, S_OK},
      {false, true, false, true, S_OK},  {false, true, true, true, S_OK},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(testing::Message() << "fullscreen " << row.fullscreen << " windowed "
                                    << row.windowed << " startFullscreen " << row.startFullscreen);
    const bool f = row.fullscreen, w = row.windowed;
    fake::Machine m = fake::TypicalMachine();
    m.checkDeviceType = [f, w](UINT, D3DDEVTYPE, D3DFORMAT, D3DFORMAT, BOOL windowed) {
      // The enumeration asks about windowed and fullscreen use separately, so each flag removes
      // exactly one kind of combination from the tree.
      return (windowed ? w : f) ? D3D_OK : D3DERR_NOTAVAILABLE;
    };
    // Each row has its own runtime and enumerator, so no tree carries over. The runtime is
    // declared first and outlives the enumerator that points to it.
    fake::Direct3D9 r(m);
    DeviceEnumerator e;
    e.SetDirect3D(&r);
    ASSERT_EQ(S_OK, e.EnumerateAdapters());
    DeviceSettings s = {};
    EXPECT_EQ(row.expected, ChooseInitialSettings(SettingsSearch{e, &r, {}}, s, row.startFullscreen));
    EXPECT_EQ(row.expectedWindowed, s.windowed);
  }
}

TEST(DeviceSettingsRecord, AccessorsAndSettersActOnTheCurrentHalfOnly) {
  // The two combinations differ in every field that is read back, so an accessor that looked at
  // the wrong half would be caught. The settings only point to them.
  FormatCombo winCombo, fullCombo;
  winCombo.adapterOrdinal = 0;
  winCombo.deviceType = D3DDEVTYPE_HAL;
  winCombo.backBufferFormat = D3DFMT_X8R8G8B8;
  fullCombo.adapterOrdinal = 1;
  fullCombo.deviceType = D3DDEVTYPE_REF;
  fullCombo.backBufferFormat = D3DFMT_R5G6B5;
  // Zeroed, so the fullscreen half starts at D3DFMT_UNKNOWN and quality 0, the values expected
  // after the windowed setters have run.
  DeviceSettings s = {};
  s.winCombo = &winCombo;
  s.fullCombo = &fullCombo;
  s.winDisplayMode = {640, 480, 60, D3DFMT_X8R8G8B8};
  s.fullDisplayMode = {800, 600, 75, D3DFMT_R5G6B5};

  s.windowed = true;
  s.SetCurrentDepthStencilFormat(D3DFMT_D16);
  s.SetCurrentMultisampleType(D3DMULTISAMPLE_2_SAMPLES);
  s.SetCurrentMultisampleQuality(3);
  s.SetCurrentVertexProcessing(HARDWARE_VP);
  s.SetCurrentPresentInterval(D3DPRESENT_INTERVAL_ONE);
  EXPECT_EQ(&winCombo, s.CurrentCombo());
  EXPECT_EQ(0u, s.CurrentAdapterOrdinal());
  EXPECT_EQ(D3DDEVTYPE_HAL, s.CurrentDeviceType());
  EXPECT_EQ(D3DFMT_X8R8G8B8, s.CurrentBackBufferFormat());
  EXPECT_EQ(640u, s.CurrentDisplayMode().Width);
  EXPECT_EQ(D3DFMT_UNKNOWN, s.fullDepthStencilFormat);
  EXPECT_EQ(0u, s.fullMultisampleQuality);

  // The flag alone switches the half; nothing is copied between them, so the depth format set
  // above must not show here.
  s.windowed = false;
  EXPECT_EQ(&fullCombo, s.CurrentCombo());
  EXPECT_EQ(1u, s.CurrentAdapterOrdinal());
  EXPECT_EQ(D3DDEVTYPE_REF, s.CurrentDeviceType());
  EXPECT_EQ(D3DFMT_R5G6B5, s.CurrentBackBufferFormat());
  EXPECT_EQ(75u, s.CurrentDisplayMode().RefreshRate);
  EXPECT_EQ(D3DFMT_UNKNOWN, s.CurrentDepthStencilFormat());
  // Set to a value other than the windowed half's, so that switching back below proves the two are
  // stored apart.
  s.SetCurrentVertexProcessing(SOFTWARE_VP);
  EXPECT_EQ(SOFTWARE_VP, s.CurrentVertexProcessing());

  s.windowed = true;
  EXPECT_EQ(D3DFMT_D16, s.CurrentDepthStencilFormat());
  EXPECT_EQ(D3DMULTISAMPLE_2_SAMPLES, s.CurrentMultisampleType());
  EXPECT_EQ(3u, s.CurrentMultisampleQuality());
  EXPECT_EQ(HARDWARE_VP, s.CurrentVertexProcessing());
  EXPECT_EQ(static_cast<UINT>(D3DPRESENT_INTERVAL_ONE), s.CurrentPresentInterval());
  // Checked at compile time: a caller keeps the mode it read even if the settings change or
  // `windowed` flips afterwards.
  static_assert(!std::is_reference<decltype(s.CurrentDisplayMode())>::value,
                "CurrentDisplayMode returns a copy");
}

}  // namespace
