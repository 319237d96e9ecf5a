// Creating, resetting and releasing the device on the fake runtime, with a real window.
#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <string>
#include <vector>

#include "shell/app_error.h"
#include "shell/bounded_strings.h"
#include "shell/frame_timer.h"
#include "tests/windows/shell_fixture.h"

namespace {

using shelltest::ShellFixture;
using Sequence = std::vector<std::string>;
using fake::Call;

// Tail of the message box that reports an exit. The tests append it to an expected error message,
// so a box with this ending is one that also closes the window.
const char kExit[] = "\n\nThis sample will now exit.";

// Builds the text expected when creation falls back to the reference device: the message for the
// failing code, then the suffix for SwitchedToReference. Without the kExit tail it tells a
// fallback box from an exit report.
std::string SwitchingText(HRESULT code) {
  return std::string(ErrorMessage(code)) + SeveritySuffix(SwitchedToReference);
}

// Adds nothing to the fixture. It names the suite for the plain tests and is the base of the
// parameterized ones below.
class DeviceLifecycleTest : public ShellFixture {};

struct PresentCase {
  bool windowed;
  bool needsDepthBuffer;
};

class PresentParametersTest : public DeviceLifecycleTest,
                              public testing::WithParamInterface<PresentCase> {};

TEST_P(PresentParametersTest, FollowTheCurrentHalfOfTheSettings) {
  const PresentCase c = GetParam();
  // Set before the start, so the start already runs with the depth buffer requirement of the case.
  Prepare().enumerator.needsDepthBuffer = c.needsDepthBuffer;
  StartClean();
  RenderApp& shell = *app;
  // Both flags are set by hand and together. No mode switch takes place, so the window and its
  // client rectangle are still those of the start, and the same window is expected as the device
  // window in all four cases.
  shell.windowed = shell.settings.windowed = c.windowed;
  // A marker rather than a real format. Without a depth buffer the build must leave this field
  // alone, so the marker has to survive; with one it must be overwritten.
  shell.presentParams.AutoDepthStencilFormat = static_cast<D3DFORMAT>(0x1234);
  // The size and refresh rate differ from the windowed values (width 640 against 400, rate 75
  // against 0), so a build that reads the wrong half of the settings shows up in the comparisons.
  shell.settings.fullDisplayMode = D3DDISPLAYMODE{640, 480, 75, D3DFMT_X8R8G8B8};
  // Comes after the windowed flag is set, so the interval lands in the half of the settings that
  // the build is expected to follow.
  shell.settings.SetCurrentPresentInterval(D3DPRESENT_INTERVAL_ONE);
  // An assertion that stops the test, because the combination is dereferenced below for its back
  // buffer format.
  ASSERT_NE(nullptr, shell.settings.CurrentCombo());

  shell.BuildPresentParameters();

  const D3DPRESENT_PARAMETERS& p = shell.presentParams;
  EXPECT_EQ(c.windowed ? 400u : 640u, p.BackBufferWidth);
  EXPECT_EQ(c.windowed ? static_cast<UINT>(shell.clientRect.bottom - shell.clientRect.top) : 480u,
            p.BackBufferHeight);
  EXPECT_EQ(shell.settings.CurrentCombo()->backBufferFormat, p.BackBufferFormat);
  EXPECT_EQ(1u, p.BackBufferCount);
  EXPECT_EQ(shell.settings.CurrentMultisampleType(), p.MultiSampleType);
  EXPECT_EQ(shell.settings.CurrentMultisampleQuality(), p.MultiSampleQuality);
  EXPECT_EQ(D3DSWAPEFFECT_DISCARD, p.SwapEffect);
  EXPECT_EQ(Window(), p.hDeviceWindow);
  EXPECT_EQ(c.windowed ? TRUE : FALSE, p.Windowed);
  EXPECT_EQ(c.needsDepthBuffer ? TRUE : FALSE, p.EnableAutoDepthStencil);
  EXPECT_EQ(c.needsDepthBuffer ? shell.settings.CurrentDepthStencilFormat()
                               : static_cast<D3DFORMAT>(0x1234),
            p.AutoDepthStencilFormat);
  // Keeps the comparison above from passing merely because both sides are D3DFMT_UNKNOWN.
  if (c.needsDepthBuffer) {
    EXPECT_NE(D3DFMT_UNKNOWN, p.AutoDepthStencilFormat);
  }
  // The discard flag describes the automatic depth buffer, so it is expected only when there is
  // one; otherwise the flags are zero.
  EXPECT_EQ(c.needsDepthBuffer ? static_cast<DWORD>(D3DPRESENTFLAG_DISCARD_DEPTHSTENCIL) : 0u,
            p.Flags);
  // Direct3D 9 requires a refresh rate of zero for a windowed swap chain; only the fullscreen form
  // carries the 75 of the chosen mode.
  EXPECT_EQ(c.windowed ? 0u : 75u, p.FullScreen_RefreshRateInHz);
  EXPECT_EQ(static_cast<UINT>(D3DPRESENT_INTERVAL_ONE), p.PresentationInterval);
}

INSTANTIATE_TEST_SUITE_P(BothModes, PresentParametersTest,
                         testing::Values(PresentCase{true, true}, PresentCase{true, false},
                                         PresentCase{false, true}, PresentCase{false, false}),
                         [](const testing::TestParamInfo<PresentCase>& info) {
                           // Test names have to be unique and free of spaces, so the two flags are
                           // spelled out: {true, false} becomes "WindowedWithoutDepth".
                           return std::string(info.param.windowed ? "Windowed" : "Fullscreen") +
                                  (info.param.needsDepthBuffer ? "WithDepth" : "WithoutDepth");
                         });

TEST_F(DeviceLifecycleTest, ASuccessfulCreationRecordsTheDeviceAndRunsBothHooks) {
  ASSERT_EQ(S_OK, Start());
  // The log holds device calls and application hooks in one order. The capabilities and the back
  // buffer description are read before CreateDeviceResources, so the hooks can already rely on
  // them.
  EXPECT_EQ(Sequence({"Created", "GetDeviceCaps", "GetBackBuffer", "Surface.GetDesc",
                      "Surface.Release", "CreateDeviceResources", "RestoreDeviceResources"}),
            device.Methods());
  // The indexes follow the parameters of CreateDevice: adapter, device type, focus window. at()
  // throws if no creation was recorded, which fails the test instead of reading past the end.
  const Call create = runtime->CallsTo("CreateDevice").at(0);
  EXPECT_EQ(0u, create.args[0]) << "adapter ordinal";
  EXPECT_EQ(static_cast<unsigned long long>(D3DDEVTYPE_HAL), create.args[1]);
  EXPECT_EQ(fake::Arg(Window()), create.args[2]) << "the focus window";
  EXPECT_EQ(static_cast<DWORD>(D3DCREATE_HARDWARE_VERTEXPROCESSING), device.CreatedFlags());
  EXPECT_EQ(static_cast<DWORD>(D3DCREATE_HARDWARE_VERTEXPROCESSING), app->behaviorFlags);
  EXPECT_EQ(&device, app->device);
  EXPECT_TRUE(app->deviceResourcesCreated && app->deviceResourcesRestored);
  EXPECT_STREQ("HAL (hw vp): Typical Adapter", app->deviceStats);
  EXPECT_EQ(400u, app->backBufferDesc.Width);
  EXPECT_EQ(static_cast<UINT>(app->clientRect.bottom - app->clientRect.top),
            app->backBufferDesc.Height);
  EXPECT_EQ(D3DFMT_X8R8G8B8, app->backBufferDesc.Format);
  // GetBackBuffer hands out a reference. One that is kept would make a later Reset fail, so the
  // surface has to be released as soon as it is described.
  EXPECT_EQ(0u, device.BackBuffer().References()) << "the back buffer was given back";
  EXPECT_TRUE(app->active);
  EXPECT_EQ(0u, boxes.Boxes().size());
}

// One step of the creation that fails, with the hooks and lifetime events expected from the
// device's creation to its release. An empty sequence means no device came into being.
struct CreationFailure {
  const char* name;
  const char* failingHook;  // null: the creation itself fails
  Sequence sequence;
};

class CreationFailureTest : public DeviceLifecycleTest,
                            public testing::WithParamInterface<CreationFailure> {};

// Without a reference device there is no fallback: what was made is given back and the
// failure is returned unreported.
TEST_P(CreationFailureTest, GivesBackWhatWasMadeAndReturnsTheFailure) {
  const CreationFailure& c = GetParam();
  Prepare(fake::TypicalMachine());
  StartClean();
  // The shell is started and then torn down so that InitEnvironment can be called on its own,
  // without Startup's report of a failure. The log is cleared because the teardown itself runs
  // hooks and a release.
  app->CleanupEnvironment();
  device.ClearLog();
  // An arbitrary failing code, passed through unchanged. The cast is needed because the literal
  // does not fit a signed 32-bit HRESULT.
  const HRESULT failure = static_cast<HRESULT>(0x88760001);
  if (c.failingHook == nullptr) {
    runtime->FailCall("CreateDevice", failure);
  } else {
    app->failing[c.failingHook] = failure;
  }

  EXPECT_EQ(failure, app->InitEnvironment());

  // A hook that fails is still followed by its counterpart: a failing CreateDeviceResources is
  // answered by DestroyDeviceResources, a failing RestoreDeviceResources by
  // ReleaseVolatileResources and then DestroyDeviceResources. The releasing hooks must therefore
  // cope with resources that were only partly made.
  EXPECT_EQ(c.sequence, HooksAndLifetime());
  EXPECT_EQ(0u, device.References());
  EXPECT_EQ(nullptr, app->device);
  EXPECT_FALSE(app->deviceResourcesCreated || app->deviceResourcesRestored);
  EXPECT_EQ(0u, boxes.Boxes().size());
  // One attempt only, so nothing was retried. The creation made by the start is not part of this
  // count.
  EXPECT_EQ(1u, runtime->CountCalls("CreateDevice"));
}

INSTANTIATE_TEST_SUITE_P(
    EachStep, CreationFailureTest,
    testing::Values(
        CreationFailure{"Creation", nullptr, {}},
        CreationFailure{"CreateHook",
                        "CreateDeviceResources",
                        {"Created", "CreateDeviceResources", "DestroyDeviceResources", "Release"}},
        CreationFailure{"RestoreHook",
                        "RestoreDeviceResources",
                        {"Created", "CreateDeviceResources", "RestoreDeviceResources",
                         "ReleaseVolatileResources", "DestroyDeviceResources", "Release"}}),
    [](const testing::TestParamInfo<CreationFailure>& info) { return info.param.name; });

TEST_F(DeviceLifecycleTest, AFailedHardwareDeviceFallsBackOnceToAWindowedReferenceDevice) {
  Prepare();
  // Starting fullscreen makes the fallback's switch to windowed visible; from a windowed start the
  // checks on the mode would prove nothing.
  app->startFullscreen = true;
  // The final 1 limits the failure to the first call, so the hardware device fails and the
  // reference device that follows can be made.
  runtime->FailCall("CreateDevice", D3DERR_NOTAVAILABLE, 1);
  LONG styleDuringBox = 0;
  // Runs while the box is up, the only moment at which the state between the two creations can be
  // observed. By the time Start returns, a device exists again.
  boxes.onShow = [&](const seams::ShownBox&) {
    styleDuringBox = GetWindowLongA(Window(), GWL_STYLE);
    EXPECT_EQ(nullptr, app->device) << "no device while the report is up";
  };

  ASSERT_EQ(S_OK, Start());

  ASSERT_EQ(1u, boxes.Boxes().size());
  EXPECT_EQ(SwitchingText(D3DERR_NOTAVAILABLE), boxes.Boxes()[0].text);
  EXPECT_EQ(static_cast<UINT>(MB_ICONWARNING), boxes.Boxes()[0].type);
  EXPECT_EQ(static_cast<LONG>(app->windowStyle), styleDuringBox) << "windowed form first";
  const std::vector<fake::Call> creations = runtime->CallsTo("CreateDevice");
  ASSERT_EQ(2u, creations.size());
  EXPECT_EQ(static_cast<unsigned long long>(D3DDEVTYPE_HAL), creations[0].args[1]);
  EXPECT_EQ(static_cast<unsigned long long>(D3DDEVTYPE_REF), creations[1].args[1]);
  // The shell's flag and the settings' flag must change together, since the present parameters and
  // later mode changes depend on them agreeing.
  EXPECT_TRUE(app->windowed && app->settings.windowed);
  EXPECT_TRUE(device.CreatedParameters().Windowed);
  EXPECT_STREQ("REF (simulated hw vp)", app->deviceStats);
  EXPECT_TRUE(IsWindow(Window())) << "the fallback report leaves the window open";
}

TEST_F(DeviceLifecycleTest, AWindowedCreationPutsTheWindowBackAtItsBounds) {
  StartClean();
  // A copy taken before the move, to compare with afterwards. The offsets of 37 and 23 only have
  // to be nonzero; without them the test would pass even if creation never placed the window.
  const RECT bounds = app->windowBounds;
  SetWindowPos(Window(), nullptr, bounds.left + 37, bounds.top + 23, 0, 0,
               SWP_NOSIZE | SWP_NOZORDER);  // moved, so nothing measures it again
  app->CleanupEnvironment();

  ASSERT_EQ(S_OK, app->InitEnvironment());

  RECT now = {};
  GetWindowRect(Window(), &now);
  EXPECT_TRUE(EqualRect(&bounds, &now)) << "the window is put back at its bounds";
}

TEST_F(DeviceLifecycleTest, AFailingReferenceRetryIsReturnedWithoutASecondFallback) {
  Prepare();
  // No count is given, so every creation fails: first the hardware device, then the reference
  // device tried in its place.
  runtime->FailCall("CreateDevice", D3DERR_NOTAVAILABLE);

  EXPECT_EQ(D3DERR_NOTAVAILABLE, Start());

  EXPECT_EQ(2u, runtime->CountCalls("CreateDevice"));
  ASSERT_EQ(2u, boxes.Boxes().size()) << "the fallback, then Startup's own report";
  EXPECT_EQ(SwitchingText(D3DERR_NOTAVAILABLE), boxes.Boxes()[0].text);
  EXPECT_EQ(std::string(ErrorMessage(D3DERR_NOTAVAILABLE)) + kExit, boxes.Boxes()[1].text);
  // Both attempts reached the runtime, but neither produced a device.
  EXPECT_EQ(0u, device.Creations());
  EXPECT_EQ(nullptr, app->window) << "the exit report closed the window";
  EXPECT_EQ(0u, runtime->References());
}

// A situation in which a failed creation must not lead to the reference device: the failing code
// concerns a file, the reference device is itself the one that failed, or the machine has none.
struct NoFallback {
  const char* name;
  bool referenceOnly;  // the machine offers a reference device and nothing else
  bool withReference;
  HRESULT hookFailure;  // from CreateDeviceResources; 0: the creation fails
};

class NoFallbackTest : public DeviceLifecycleTest,
                       public testing::WithParamInterface<NoFallback> {};

TEST_P(NoFallbackTest, ReturnsTheCodeUnchangedAndReportsNothing) {
  const NoFallback& c = GetParam();
  fake::Machine machine =
      c.withReference ? shelltest::MachineWithReference() : fake::TypicalMachine();
  // With the hardware entry gone, the reference device is the one chosen from the start, so its
  // failure has nothing left to fall back to.
  if (c.referenceOnly) machine.adapters[0].devices.erase(D3DDEVTYPE_HAL);
  Prepare(machine);
  StartClean();
  app->CleanupEnvironment();
  HRESULT failure = D3DERR_NOTAVAILABLE;
  // A nonzero code makes the device succeed and its create hook fail; zero makes CreateDevice
  // itself fail. Either way the same code must come back from InitEnvironment.
  if (c.hookFailure != 0) {
    failure = c.hookFailure;
    app->failing["CreateDeviceResources"] = failure;
  } else {
    runtime->FailCall("CreateDevice", failure);
  }

  EXPECT_EQ(failure, app->InitEnvironment());
  EXPECT_EQ(0u, boxes.Boxes().size());
  EXPECT_EQ(1u, runtime->CountCalls("CreateDevice"));
  EXPECT_EQ(nullptr, app->device);
}

INSTANTIATE_TEST_SUITE_P(Cases, NoFallbackTest,
                         testing::Values(NoFallback{"MissingMedia", false, true, MediaNotFound},
                                         NoFallback{"FileNotFound", false, true,
                                                    HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND)},
                                         NoFallback{"ReferenceDeviceFailing", true, true, 0},
                                         NoFallback{"NoReferenceCombination", false, false, 0}),
                         [](const testing::TestParamInfo<NoFallback>& info) {
                           return info.param.name;
                         });

struct StatsCase {
  D3DDEVTYPE type;
  VertexProcessingType vertexProcessing;
  const char* text;
};

class DeviceStatsTest : public DeviceLifecycleTest,
                        public testing::WithParamInterface<StatsCase> {};

TEST_P(DeviceStatsTest, NameTheDeviceTypeAndVertexProcessing) {
  const StatsCase& c = GetParam();
  fake::Machine machine;
  // The machine has a single device, so the type under test is the one chosen. Its capabilities
  // include hardware transform and pure device, so they do not stand in the way of the stronger
  // vertex processing rows.
  machine.AddAdapter("Adapter X")
      .Mode(640, 480, 60, D3DFMT_X8R8G8B8)
      .Device(c.type, D3DDEVCAPS_HWTRANSFORMANDLIGHT | D3DDEVCAPS_PUREDEVICE);
  Prepare(machine);
  StartClean();
  app->CleanupEnvironment();
  // Overrides the choice made during the start, which is why the device is torn down first and
  // made again with the requested vertex processing.
  app->settings.winVertexProcessing = c.vertexProcessing;

  ASSERT_EQ(S_OK, app->InitEnvironment());
  EXPECT_STREQ(c.text, app->deviceStats);
  EXPECT_EQ(BehaviorFlagsFor(c.vertexProcessing), device.CreatedFlags());
}

// The rows also fix the wording by type: a HAL device names its adapter, a REF device says
// "simulated" and names none, and a SW device has only the vertex processing.
INSTANTIATE_TEST_SUITE_P(
    Rows, DeviceStatsTest,
    testing::Values(StatsCase{D3DDEVTYPE_HAL, PURE_HARDWARE_VP, "HAL (pure hw vp): Adapter X"},
                    StatsCase{D3DDEVTYPE_HAL, HARDWARE_VP, "HAL (hw vp): Adapter X"},
                    StatsCase{D3DDEVTYPE_HAL, MIXED_VP, "HAL (mixed vp): Adapter X"},
                    StatsCase{D3DDEVTYPE_HAL, SOFTWARE_VP, "HAL (sw vp): Adapter X"},
                    StatsCase{D3DDEVTYPE_REF, PURE_HARDWARE_VP, "REF (simulated pure hw vp)"},
                    StatsCase{D3DDEVTYPE_REF, HARDWARE_VP, "REF (simulated hw vp)"},
                    StatsCase{D3DDEVTYPE_REF, MIXED_VP, "REF (simulated mixed vp)"},
                    StatsCase{D3DDEVTYPE_SW, SOFTWARE_VP, "SW (sw vp)"}),
    [](const testing::TestParamInfo<StatsCase>& info) {
      std::string name;
      // Keeps the letters up to the colon, so "HAL (pure hw vp): Adapter X" becomes "HALpurehwvp".
      // Stopping there drops the adapter, which is the same in the HAL rows. The cast matters
      // because isalpha is undefined for negative values.
      for (const char* c = info.param.text; *c != '\0' && *c != ':'; ++c) {
        if (std::isalpha(static_cast<unsigned char>(*c))) name += *c;
      }
      return name;
    });

TEST_F(DeviceLifecycleTest, ALongAdapterDescriptionIsCutAt89Characters) {
  fake::Machine machine = fake::TypicalMachine();
  const std::string description(300, 'd');
  machine.adapters[0].Named(description.c_str());
  Prepare(machine);
  ASSERT_EQ(S_OK, Start());
  const std::string prefix = "HAL (hw vp): ";
  // The limit covers the whole line, prefix included: "HAL (hw vp): " takes 13 characters, which
  // leaves 76 of the 300 from the description.
  EXPECT_EQ(prefix + std::string(89 - prefix.size(), 'd'), app->deviceStats);
}

TEST_F(DeviceLifecycleTest, AReducedReferenceDeviceIsReportedAsAWarningAndUsed) {
  fake::Machine machine = fake::TypicalMachine();
  // The type stays HAL; this capability bit alone is what makes the shell give its warning.
  machine.adapters[0].devices[D3DDEVTYPE_HAL].PrimitiveMiscCaps = D3DPMISCCAPS_NULLREFERENCE;
  Prepare(machine);

  ASSERT_EQ(S_OK, Start());

  ASSERT_EQ(1u, boxes.Boxes().size());
  EXPECT_EQ(std::string(ErrorMessage(ReferenceDeviceStub)), boxes.Boxes()[0].text);
  // rfind with a start position of 0 can only match at the very beginning, so a result of 0 means
  // the text starts with this warning.
  EXPECT_EQ(0u, boxes.Boxes()[0].text.rfind("Warning: Nothing will be rendered.", 0));
  EXPECT_EQ(static_cast<UINT>(MB_ICONWARNING), boxes.Boxes()[0].type);
  EXPECT_EQ(&device, app->device);
}

TEST_F(DeviceLifecycleTest, AResetReleasesAndRestoresAroundTheDeviceReset) {
  StartClean();
  // Differs from the 400 of the start, so the checks below can tell that the new value reached
  // Reset and that the description was read again afterwards.
  app->presentParams.BackBufferWidth = 320;

  ASSERT_EQ(S_OK, app->ResetEnvironment());

  // Volatile resources go first because a Direct3D 9 Reset fails while resources in the default
  // pool are alive. They come back only after the new back buffer has been described.
  EXPECT_EQ(Sequence({"ReleaseVolatileResources", "Reset", "GetBackBuffer", "Surface.GetDesc",
                      "Surface.Release", "RestoreDeviceResources"}),
            device.Methods());
  EXPECT_EQ(320u, device.ResetParameters().BackBufferWidth);
  EXPECT_EQ(320u, app->backBufferDesc.Width);
  EXPECT_TRUE(app->deviceResourcesRestored);
  EXPECT_FALSE(app->singleStep) << "time runs: no extra frame";
}

TEST_F(DeviceLifecycleTest, AFailedResetLeavesTheVolatileResourcesReleasedOnce) {
  StartClean();
  device.FailCall("Reset", D3DERR_DEVICELOST);

  EXPECT_EQ(D3DERR_DEVICELOST, app->ResetEnvironment());
  // The two flags steer the cleanup that follows. With restored false it skips
  // ReleaseVolatileResources, which already ran before the Reset; with created true it still runs
  // DestroyDeviceResources.
  EXPECT_FALSE(app->deviceResourcesRestored);
  EXPECT_TRUE(app->deviceResourcesCreated);
  app->CleanupEnvironment();

  EXPECT_EQ(Sequence({"ReleaseVolatileResources", "Reset", "DestroyDeviceResources", "Release"}),
            HooksAndLifetime());
  EXPECT_EQ(0u, boxes.Boxes().size());
}

TEST_F(DeviceLifecycleTest, AFailedRestoreAfterAResetReleasesAgainAndReturnsItsCode) {
  StartClean();
  app->failing["RestoreDeviceResources"] = E_OUTOFMEMORY;

  EXPECT_EQ(E_OUTOFMEMORY, app->ResetEnvironment());
  // The second release answers the failed restore, which may have made some of its resources
  // before giving up.
  EXPECT_EQ(Sequence({"ReleaseVolatileResources", "Reset", "RestoreDeviceResources",
                      "ReleaseVolatileResources"}),
            HooksAndLifetime());
  EXPECT_FALSE(app->deviceResourcesRestored);
}

TEST_F(DeviceLifecycleTest, AResetWithoutABackBufferKeepsTheOldDescription) {
  StartClean();
  device.FailCall("GetBackBuffer", D3DERR_INVALIDCALL);
  // A width the description must not pick up. The reset succeeds without a back buffer, and the
  // 400 from the start remains because there is no surface to ask.
  app->presentParams.BackBufferWidth = 123;

  ASSERT_EQ(S_OK, app->ResetEnvironment());
  EXPECT_EQ(400u, app->backBufferDesc.Width);
  EXPECT_EQ(0u, device.CountCalls("Surface.GetDesc"));
}

TEST_F(DeviceLifecycleTest, AResetWhileTimeIsStoppedAdvancesOneFrameAndKeepsTheTimerStopped) {
  StartClean();
  // The shell's flag and the timer are separate state, so both are stopped. The time is read only
  // after the stop, since a running timer would move on.
  app->timeRunning = false;
  FrameTimer(TimerStop);
  const float stoppedAt = FrameTimer(TimerGetAppTime);

  ASSERT_EQ(S_OK, app->ResetEnvironment());
  // 30 ms is well beyond the 5 ms tolerance, so a timer that the reset had set running again would
  // be noticed.
  Sleep(30);

  EXPECT_TRUE(app->singleStep);
  EXPECT_NEAR(stoppedAt, FrameTimer(TimerGetAppTime), 0.005) << "application time stays stopped";
}

TEST_F(DeviceLifecycleTest, CleanupWithoutADeviceDoesNothing) {
  StartClean();
  app->CleanupEnvironment();
  // Leaves out what the first cleanup logged, so an empty log speaks for the second one alone.
  device.ClearLog();
  app->CleanupEnvironment();
  EXPECT_TRUE(device.Log().empty());
}

TEST_F(DeviceLifecycleTest, ALeakedReferenceIsReportedWithTheDeviceAlreadyGone) {
  StartClean();
  device.AddRef();  // someone kept a reference
  // Starts out non-null, so the null expected below can only come from the box having been shown
  // while the shell no longer held the device.
  IDirect3DDevice9* deviceDuringBox = &device;
  boxes.onShow = [&](const seams::ShownBox&) { deviceDuringBox = app->device; };

  app->CleanupEnvironment();

  ASSERT_EQ(1u, boxes.Boxes().size());
  EXPECT_EQ(std::string(ErrorMessage(LeakedReferences)) + kExit, boxes.Boxes()[0].text);
  EXPECT_EQ(nullptr, deviceDuringBox);
  // The report closes the window, and that close runs the cleanup again inside the first one. The
  // shell's pointer is already null by then, so the device is not released a second time.
  EXPECT_EQ(1u, device.CountCalls("Release")) << "the nested close released nothing again";
  EXPECT_EQ(1, app->Count("DestroyDeviceResources"));
  EXPECT_EQ(1, app->Count("FinalTeardown"));
  EXPECT_EQ(nullptr, app->window) << "the report closed the window";
  EXPECT_EQ(0u, runtime->References());
}

TEST(BoundedStrings, CopyCutsZeroFillsAndTerminates) {
  // Two bytes longer than the capacity of 6 passed below, so the last two show whether a copy
  // writes past its limit.
  char buffer[8];
  std::memset(buffer, 'x', sizeof(buffer));
  EXPECT_EQ(S_OK, CopyStringBounded(buffer, "ab", 6));
  EXPECT_EQ(0, std::memcmp("ab\0\0\0\0xx", buffer, 8)) << "zeros up to the capacity only";

  // Ten characters are cut to five, since the sixth byte is kept for the terminator. Cutting still
  // counts as success, so the result does not tell the caller that text was lost.
  EXPECT_EQ(S_OK, CopyStringBounded(buffer, "abcdefghij", 6));
  EXPECT_STREQ("abcde", buffer);

  // Filled again so that any byte written by the three rejected calls, even a lone terminator,
  // would show.
  std::memset(buffer, 'x', sizeof(buffer));
  EXPECT_EQ(E_INVALIDARG, CopyStringBounded(buffer, "ab", 0));
  EXPECT_EQ(E_INVALIDARG, CopyStringBounded(nullptr, "ab", 4));
  EXPECT_EQ(E_INVALIDARG, CopyStringBounded(buffer, nullptr, 4));
  EXPECT_EQ(0, std::memcmp("xxxxxxxx", buffer, 8)) << "nothing written";
}

TEST(BoundedStrings, AppendTakesAtMostTheGivenBytes) {
  char buffer[16] = "ab";
  // The limit counts bytes taken from the source, not the size of the result: 3 adds "cde" to
  // "ab". Zero adds nothing, and a limit beyond the source's length adds all of it.
  EXPECT_EQ(buffer, AppendStringBounded(buffer, "cdefgh", 3));
  EXPECT_STREQ("abcde", buffer);
  AppendStringBounded(buffer, "xy", 0);
  EXPECT_STREQ("abcde", buffer);
  AppendStringBounded(buffer, "xy", 10);
  EXPECT_STREQ("abcdexy", buffer);
}

TEST(BoundedStrings, AppendNeverSplitsADoubleByteCharacter) {
  constexpr UINT kJapanese = 932;
  // The code page may not be installed, and without it the lead bytes could not be recognized.
  if (!IsValidCodePage(kJapanese)) GTEST_SKIP() << "no double-byte code page on this system";
  // "a", then two double-byte characters (lead bytes 0x82), then "b".
  const char text[] =
      "a\x82\xa0\x82\xa2"
      "b";
  struct Row {
    size_t maxBytes;
    const char* expected;
  };
  // A limit that falls between a lead byte and its trail byte gives up the whole character. At 2
  // only "a" fits, since 0x82 would stand alone; at 3 the first pair is complete; at 4 the second
  // lead byte is dropped again; at 5 both pairs fit, and 6 takes the entire text.
  const Row rows[] = {{1, "a"},
                      {2, "a"},
                      {3, "a\x82\xa0"},
                      {4, "a\x82\xa0"},
                      {5, "a\x82\xa0\x82\xa2"},
                      {6,
                       "a\x82\xa0\x82\xa2"
                       "b"}};
  for (const Row& row : rows) {
    // Emptied for each row, because appending would otherwise continue after the previous result.
    char buffer[16] = "";
    AppendStringBoundedInCodePage(buffer, text, row.maxBytes, kJapanese);
    EXPECT_STREQ(row.expected, buffer) << row.maxBytes << " bytes";
  }
}

}  // namespace
