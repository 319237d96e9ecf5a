// Switching between windowed and fullscreen on the fake device, with a real window.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "shell/app_error.h"
#include "shell/frame_timer.h"
#include "tests/windows/shell_fixture.h"

namespace {

using Sequence = std::vector<std::string>;

// A bare popup without caption or border. The cast is needed because WS_POPUP is the top bit,
// which makes the combined value too large for a signed LONG.
constexpr LONG kFullscreenStyle = static_cast<LONG>(WS_POPUP | WS_VISIBLE | WS_SYSMENU);
const char kExit[] = "\n\nThis sample will now exit.";

class WindowModeTest : public shelltest::ShellFixture {
 protected:
  // Gives the running shell's window a menu, as an application with a menu resource has.
  HMENU GiveMenu() {
    // Once set, the menu belongs to the window and is destroyed with it. While it is off the
    // window, someone else has to destroy it.
    HMENU menu = CreateMenu();
    AppendMenuA(menu, MF_STRING, CmdExit, "E&xit");
    SetMenu(Window(), menu);
    return menu;
  }
  // The raw style, for comparison with the recorded windowed style. That one was read from the
  // window too, so both contain what the system added.
  LONG Style() const { return GetWindowLongA(Window(), GWL_STYLE); }
  // The system adds WS_CLIPSIBLINGS to every top-level window's style itself.
  LONG StyleAsSet() const { return Style() & ~static_cast<LONG>(WS_CLIPSIBLINGS); }
  RECT Bounds() const {
    RECT bounds = {};
    GetWindowRect(Window(), &bounds);
    return bounds;
  }
};

TEST_F(WindowModeTest, FullscreenAdjustmentTakesTheMenuOnceAndWindowedPutsItBack) {
  StartClean();
  HMENU menu = GiveMenu();
  const LONG windowedStyle = static_cast<LONG>(app->windowStyle);

  // The mode is set by hand and the adjustment called alone, with no switch and no device reset,
  // so only its work on the style and the menu is seen.
  app->windowed = false;
  app->AdjustWindowForModeChange();
  EXPECT_EQ(kFullscreenStyle, StyleAsSet());
  EXPECT_EQ(nullptr, GetMenu(Window()));
  EXPECT_EQ(menu, app->savedMenu);

  app->AdjustWindowForModeChange();  // a second fullscreen adjustment keeps the held menu
  // The window has no menu by now. Fetching it again would overwrite the held handle with null,
  // and the menu could never be put back.
  EXPECT_EQ(menu, app->savedMenu);
  EXPECT_EQ(kFullscreenStyle, StyleAsSet());

  app->windowed = true;
  app->AdjustWindowForModeChange();
  EXPECT_EQ(windowedStyle, Style());
  EXPECT_EQ(menu, GetMenu(Window()));
  EXPECT_EQ(nullptr, app->savedMenu);

  SetMenu(Window(), nullptr);
  app->AdjustWindowForModeChange();  // windowed with nothing held: only the style
  EXPECT_EQ(nullptr, GetMenu(Window()));
  EXPECT_EQ(windowedStyle, Style());
  // Taken off the window above and no longer held by the shell, so the test has to destroy it.
  DestroyMenu(menu);
}

TEST_F(WindowModeTest, ToggleOnTheSameDeviceResetsItBothWays) {
  device.coversTheScreenWhenFullscreen = true;  // the window is moved and sized while fullscreen
  StartClean();
  HMENU menu = GiveMenu();
  // Copies are taken before the switch, because these are the values that returning to windowed
  // mode has to restore.
  const RECT bounds = app->windowBounds;
  const LONG windowedStyle = static_cast<LONG>(app->windowStyle);

  ASSERT_EQ(S_OK, app->ToggleWindowMode());
  EXPECT_FALSE(app->windowed || app->settings.windowed);
  // Direct3D 9 refuses a reset while resources in its default pool are alive, so they are released
  // before it and made again after it. The others survive, hence no destroy or create hook.
  EXPECT_EQ(Sequence({"ReleaseVolatileResources", "Reset", "RestoreDeviceResources"}),
            HooksAndLifetime());
  EXPECT_FALSE(device.ResetParameters().Windowed);
  EXPECT_EQ(app->settings.fullDisplayMode.Width, device.ResetParameters().BackBufferWidth);
  EXPECT_EQ(kFullscreenStyle, StyleAsSet());
  EXPECT_EQ(nullptr, GetMenu(Window()));
  const RECT covering = Bounds();
  EXPECT_FALSE(EqualRect(&bounds, &covering)) << "the device moved the window";
  // If the covering size had been recorded as the window's bounds, the switch back would leave a
  // window as large as the screen.
  EXPECT_TRUE(EqualRect(&bounds, &app->windowBounds)) << "the switch's sizes are not measured";
  EXPECT_FALSE(app->ignoreSizeChange);
  EXPECT_EQ(0, pauseCount);

  device.ClearLog();
  ASSERT_EQ(S_OK, app->ToggleWindowMode());
  EXPECT_TRUE(app->windowed && app->settings.windowed);
  EXPECT_EQ(Sequence({"ReleaseVolatileResources", "Reset", "RestoreDeviceResources"}),
            HooksAndLifetime());
  EXPECT_TRUE(device.ResetParameters().Windowed);
  EXPECT_EQ(windowedStyle, Style());
  EXPECT_EQ(menu, GetMenu(Window()));
  const RECT now = Bounds();
  EXPECT_TRUE(EqualRect(&bounds, &now)) << "the window bounds are restored";
  EXPECT_EQ(0, pauseCount);
  EXPECT_EQ(0u, boxes.Boxes().size());
}

TEST_F(WindowModeTest, ToggleToAnotherDeviceTypeCreatesTheDeviceAnew) {
  StartClean();
  ASSERT_TRUE(app->PickFullscreenSettings(false, true));  // the fullscreen half: reference
  // The pick filled in the fullscreen choice, but no switch has happened. Marking the settings as
  // windowed keeps them in line with the running device, so the toggle goes towards fullscreen.
  app->settings.windowed = true;
  ASSERT_EQ(D3DDEVTYPE_REF, app->settings.fullCombo->deviceType);

  ASSERT_EQ(S_OK, app->ToggleWindowMode());
  // A reset cannot change the device type, so the old device is taken down completely before the
  // new one is created and both pairs of hooks run.
  EXPECT_EQ(Sequence({"ReleaseVolatileResources", "DestroyDeviceResources", "Release", "Created",
                      "CreateDeviceResources", "RestoreDeviceResources"}),
            HooksAndLifetime());
  // The second argument of CreateDevice is the device type.
  EXPECT_EQ(static_cast<unsigned long long>(D3DDEVTYPE_REF),
            runtime->CallsTo("CreateDevice").at(0).args[1]);
  EXPECT_FALSE(device.CreatedParameters().Windowed);
}

TEST_F(WindowModeTest, AFailedSwitchToFullscreenPutsTheWindowBackAndKeepsItsOwnMessage) {
  StartClean();
  HMENU menu = GiveMenu();
  const LONG windowedStyle = static_cast<LONG>(app->windowStyle);
  device.FailCall("Reset", D3DERR_OUTOFVIDEOMEMORY);
  LONG styleDuringBox = 0;
  HMENU menuDuringBox = nullptr;
  bool windowedDuringBox = false;
  // The state is captured while the box is up, because the window and its menu are gone when the
  // toggle returns.
  boxes.onShow = [&](const seams::ShownBox&) {
    styleDuringBox = Style();
    menuDuringBox = GetMenu(Window());
    windowedDuringBox = app->windowed && app->settings.windowed;
  };

  EXPECT_EQ(D3DERR_OUTOFVIDEOMEMORY, app->ToggleWindowMode());

  ASSERT_EQ(1u, boxes.Boxes().size());
  EXPECT_EQ(std::string("Not enough video memory.") + kExit, boxes.Boxes()[0].text);
  // The style, the menu and the mode flags were already back to windowed before the message
  // appeared, so the box stands over an ordinary window.
  EXPECT_EQ(windowedStyle, styleDuringBox);
  EXPECT_EQ(menu, menuDuringBox);
  EXPECT_TRUE(windowedDuringBox);
  EXPECT_EQ(nullptr, app->window) << "the report closed the window";
  EXPECT_EQ(0u, device.References());
}

TEST_F(WindowModeTest, AFailedSwitchBackToWindowedIsReportedAndNotUndone) {
  Prepare().startFullscreen = true;
  StartClean();
  ASSERT_FALSE(app->windowed);
  device.FailCall("Reset", E_FAIL);

  // The device's E_FAIL comes back as DeviceResetFailed, while the out-of-memory code in the test
  // above is returned as it is.
  EXPECT_EQ(static_cast<HRESULT>(DeviceResetFailed), app->ToggleWindowMode());
  ASSERT_EQ(1u, boxes.Boxes().size());
  EXPECT_EQ(std::string("Could not reset the Direct3D device.") + kExit, boxes.Boxes()[0].text);
  // Unlike a failed switch to fullscreen, this one keeps the mode it was heading for.
  EXPECT_TRUE(app->windowed && app->settings.windowed);
}

TEST_F(WindowModeTest, ToggleToAHalfNeverFilledIsRefused) {
  StartClean();
  app->settings.fullCombo = nullptr;  // no fullscreen choice existed
  app->settings.fullDevice = nullptr;
  app->settings.fullAdapter = nullptr;
  const LONG style = Style();

  // S_FALSE counts as success for the FAILED macro, so a caller that needs to know about the
  // refusal has to compare with S_OK.
  EXPECT_EQ(S_FALSE, app->ToggleWindowMode());
  EXPECT_TRUE(app->windowed && app->settings.windowed);
  EXPECT_EQ(style, Style());
  // The hooks write to this log too, so an empty one shows that the refusal came before any
  // resource was released.
  EXPECT_TRUE(device.Log().empty());
  EXPECT_EQ(0, pauseCount);
  EXPECT_EQ(0u, boxes.Boxes().size());
}

TEST_F(WindowModeTest, ForceWindowedWhileWindowedDoesNothing) {
  StartClean();
  EXPECT_EQ(S_OK, app->ForceWindowedMode());
  EXPECT_TRUE(device.Log().empty());
  EXPECT_EQ(0, pauseCount);
}

TEST_F(WindowModeTest, ForceWindowedFromFullscreenCreatesAWindowedDevice) {
  Prepare().startFullscreen = true;
  StartClean();

  ASSERT_EQ(S_OK, app->ForceWindowedMode());
  EXPECT_TRUE(app->windowed && app->settings.windowed);
  // The device is created anew here, whereas a toggle between the same two modes on one device
  // gets by with a reset.
  EXPECT_EQ(Sequence({"ReleaseVolatileResources", "DestroyDeviceResources", "Release", "Created",
                      "CreateDeviceResources", "RestoreDeviceResources"}),
            HooksAndLifetime());
  EXPECT_TRUE(device.CreatedParameters().Windowed);
  EXPECT_EQ(static_cast<LONG>(app->windowStyle), Style());
  EXPECT_EQ(0, pauseCount);
}

TEST_F(WindowModeTest, ForceWindowedReportsTheFailureUnchanged) {
  Prepare(fake::TypicalMachine()).startFullscreen = true;
  StartClean();
  // Planted after the start, which needs a device of its own. The machine has no reference device,
  // so nothing else can be tried.
  runtime->FailCall("CreateDevice", D3DERR_NOTAVAILABLE);

  EXPECT_EQ(D3DERR_NOTAVAILABLE, app->ForceWindowedMode());
  ASSERT_EQ(1u, boxes.Boxes().size());
  EXPECT_EQ(std::string(ErrorMessage(D3DERR_NOTAVAILABLE)) + kExit, boxes.Boxes()[0].text);
  EXPECT_TRUE(app->windowed);
}

TEST_F(WindowModeTest, ForceWindowedWithoutAWindowedChoiceFailsQuietly) {
  fake::Machine machine = fake::TypicalMachine();
  // Accepts fullscreen and refuses windowed, so the enumeration finds device choices for one mode
  // only.
  machine.checkDeviceType = [](UINT, D3DDEVTYPE, D3DFORMAT, D3DFORMAT, BOOL windowed) {
    return windowed ? D3DERR_NOTAVAILABLE : D3D_OK;
  };
  Prepare(machine);
  StartClean();  // no windowed choice: the shell starts fullscreen
  ASSERT_FALSE(app->windowed);

  // With no windowed choice to turn to, the call fails before touching the device or the mode and
  // shows no box; the shell keeps running in fullscreen.
  EXPECT_EQ(E_FAIL, app->ForceWindowedMode());
  EXPECT_FALSE(app->windowed || app->settings.windowed);
  EXPECT_TRUE(device.Log().empty());
  EXPECT_EQ(0u, boxes.Boxes().size());
}

TEST_F(WindowModeTest, ADeviceChangeWhoseDialogCannotBeShownChangesNothing) {
  StartClean();
  const DeviceSettings before = app->settings;

  // A dialog that cannot be shown counts as no change, not as an error.
  EXPECT_EQ(S_OK, app->ChooseNewDevice());
  EXPECT_TRUE(device.Log().empty());
  EXPECT_EQ(before.winCombo, app->settings.winCombo);
  EXPECT_EQ(&device, app->device);
  EXPECT_EQ(0u, boxes.Boxes().size());
}

TEST_F(WindowModeTest, ADeviceChangeFromFullscreenLeavesTheShellWindowed) {
  Prepare().startFullscreen = true;
  StartClean();

  EXPECT_EQ(S_OK, app->ChooseNewDevice());
  // The switch to windowed comes before the dialog and is not undone when the dialog fails to
  // appear.
  EXPECT_TRUE(app->windowed && app->settings.windowed);
  EXPECT_EQ(Sequence({"ReleaseVolatileResources", "Reset", "RestoreDeviceResources"}),
            HooksAndLifetime());
}

TEST_F(WindowModeTest, ADeviceChangeWhosePreliminarySwitchFailsShowsOneBox) {
  Prepare().startFullscreen = true;
  StartClean();
  device.FailCall("Reset", E_FAIL);

  // The result is a plain E_FAIL, although the text in the box is that of the failed reset. The
  // switch has already reported its failure, and a second box for the same cause must not follow.
  EXPECT_EQ(E_FAIL, app->ChooseNewDevice());
  ASSERT_EQ(1u, boxes.Boxes().size());
  EXPECT_EQ(std::string("Could not reset the Direct3D device.") + kExit, boxes.Boxes()[0].text);
}

}  // namespace
