// Every hook of the shell that an application overrides, in every operation that runs it, may
// close the shell: it reports an exit (whose box closes the window at once), or it warns and
// the user closes the window from inside the warning's box. One table holds every such case,
// each in both forms, and each must leave the same: the process alive, one box, no call to the
// runtime after its release, the hooks in their order, FinalTeardown once, the window and its
// menu gone, the quit message posted, and the operation stopped with a failure where it has a
// result.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

#include "shell/app_error.h"
#include "tests/windows/closed_shell.h"
#include "tests/windows/platform_seams.h"

namespace {

using shelltest::BoxText;

// What the hook reports.
constexpr HRESULT kHookCode = D3DERR_NOTAVAILABLE;

enum class Close { ExitReport, UserClosesTheWarning };

class HookTableTest;

// What an operation gives back: its result, when it has one.
struct Outcome {
  bool hasResult;
  HRESULT result;
};
Outcome Result(HRESULT hr) { return Outcome{true, hr}; }
const Outcome kNoResult = {false, S_OK};

struct Operation {
  const char* name;
  bool isStartup;  // the operation is the start itself; otherwise it runs on a started shell
  // Before the start: the application's settings, failures, its own window.
  std::function<void(HookTableTest&)> arrange;
  // After the start, before the hook is armed (started operations only).
  std::function<void(HookTableTest&)> ready;
  std::function<Outcome(HookTableTest&)> run;
};

struct Row {
  const Operation* operation;
  const char* hook;
  int nth;  // which run of the hook, counted from the arming, closes the shell
};

// Shown where a case fails.
void PrintTo(const Row& row, std::ostream* out) {
  *out << row.operation->name << ", " << row.hook << " run " << row.nth;
}

class HookTableTest : public shelltest::ClosedShellFixture,
                      public testing::WithParamInterface<std::tuple<Row, Close>> {
 public:
  shelltest::HookedApp& App() { return *app; }
  fake::Direct3D9& Runtime() { return *runtime; }
  fake::Device& Device() { return device; }
  HWND ShellWindow() const { return Window(); }
  HRESULT StartShell() { return Start(); }
  LRESULT Send(UINT msg, WPARAM wParam = 0, LPARAM lParam = 0) {
    return SendMessageA(Window(), msg, wParam, lParam);
  }
  // The device settings dialog answers so for the rest of the case; `whileUp` runs while it is up.
  void AnswerTheDialog(INT_PTR answer, std::function<void()> whileUp = nullptr) {
    dialog = std::make_unique<seams::DialogAnswer>(answer);
    dialog->whileUp = std::move(whileUp);
  }
  // The application brings its own window, with a menu, before the start.
  void BringOwnWindow();

 protected:
  void TearDown() override;
  void Arm(const Row& row, Close close);
  void GiveTheWindowAMenu();

  std::unique_ptr<seams::DialogAnswer> dialog;
  HMENU menu = nullptr;
  bool ownClass = false;
  int runsSeen = 0;
  bool fired = false;
  bool clicked = false;
  size_t firstBox = 0;
};

constexpr char kOwnClass[] = "Own Window";

void HookTableTest::BringOwnWindow() {
  WNDCLASSA windowClass = {};
  windowClass.lpfnWndProc = WindowProcThunk;
  windowClass.hInstance = GetModuleHandleA(nullptr);
  windowClass.lpszClassName = kOwnClass;
  RegisterClassA(&windowClass);
  ownClass = true;
  menu = CreateMenu();
  AppendMenuA(menu, MF_STRING, CmdExit, "E&xit");
  app->window = CreateWindowExA(0, kOwnClass, "own", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 10, 20,
                                300, 200, nullptr, menu, GetModuleHandleA(nullptr), nullptr);
}

void HookTableTest::TearDown() {
  dialog.reset();
  ClosedShellFixture::TearDown();
  if (ownClass) UnregisterClassA(kOwnClass, GetModuleHandleA(nullptr));
}

void HookTableTest::GiveTheWindowAMenu() {
  menu = CreateMenu();
  AppendMenuA(menu, MF_STRING, CmdExit, "E&xit");
  SetMenu(Window(), menu);
}

void HookTableTest::Arm(const Row& row, Close close) {
  app->onHook = [this, row, close](const std::string& name) {
    if (name != row.hook || ++runsSeen != row.nth) return;
    fired = true;
    closedWindow = app->window;
    firstBox = boxes.Boxes().size();
    if (close == Close::ExitReport) {
      app->ReportError(kHookCode, ExitRequired);
      return;
    }
    boxes.modal = true;
    boxes.onShow = [this](const seams::ShownBox&) {
      if (clicked) return;
      clicked = true;
      seams::ClickCloseButton(closedWindow);
    };
    app->ReportError(kHookCode, Warning);
  };
}

TEST_P(HookTableTest, ClosesOnceAndStops) {
  const Row& row = std::get<0>(GetParam());
  const Close close = std::get<1>(GetParam());
  const Operation& operation = *row.operation;

  Prepare();
  if (operation.arrange) operation.arrange(*this);
  if (!operation.isStartup) {
    StartCleanKeepingTheWindow();
    if (app->windowed) GiveTheWindowAMenu();
    if (operation.ready) operation.ready(*this);
  }
  Arm(row, close);

  const Outcome outcome = operation.run(*this);

  ASSERT_TRUE(fired) << row.hook << " did not run " << row.nth << " times";
  ExpectTornDownOnce(BoxText(kHookCode, close == Close::ExitReport ? ExitRequired : Warning),
                     firstBox);
  if (outcome.hasResult) {
    EXPECT_TRUE(FAILED(outcome.result)) << "the operation stopped: 0x" << std::hex
                                        << outcome.result;
  }
  if (menu != nullptr) {
    EXPECT_FALSE(IsMenu(menu)) << "the window's menu was destroyed";
  }
}

// The fullscreen half names the reference device, so a toggle makes a new device.
void FullscreenOnTheReferenceDevice(HookTableTest& t) {
  ASSERT_TRUE(t.App().PickFullscreenSettings(false, true));
  t.App().settings.windowed = true;
}

Outcome Toggle(HookTableTest& t) {
  t.Send(WM_COMMAND, CmdToggleWindowMode);
  return kNoResult;
}

const Operation kStartup = {"Startup", true, nullptr, nullptr,
                            [](HookTableTest& t) { return Result(t.StartShell()); }};

const Operation kStartupInOwnWindow = {
    "StartupInItsOwnWindow", true, [](HookTableTest& t) { t.BringOwnWindow(); }, nullptr,
    [](HookTableTest& t) { return Result(t.StartShell()); }};

const Operation kCreationWhoseCreateFails = {
    "CreationWhoseCreateFails", true,
    [](HookTableTest& t) { t.App().failing["CreateDeviceResources"] = E_FAIL; }, nullptr,
    [](HookTableTest& t) { return Result(t.StartShell()); }};

const Operation kCreationWhoseRestoreFails = {
    "CreationWhoseRestoreFails", true,
    [](HookTableTest& t) { t.App().failing["RestoreDeviceResources"] = E_FAIL; }, nullptr,
    [](HookTableTest& t) { return Result(t.StartShell()); }};

// The hardware device cannot be made: the creation falls back to the reference device.
const Operation kReferenceFallback = {
    "ReferenceFallback", true,
    [](HookTableTest& t) { t.Runtime().FailCall("CreateDevice", D3DERR_NOTAVAILABLE, 1); },
    nullptr, [](HookTableTest& t) { return Result(t.StartShell()); }};

// The device was lost and can be reset now: the next frame resets it.
const Operation kLostDeviceReset = {
    "LostDeviceReset", false, nullptr,
    [](HookTableTest& t) {
      t.App().deviceLost = true;
      t.Device().cooperativeLevels = {D3DERR_DEVICENOTRESET};
    },
    [](HookTableTest& t) { return Result(t.App().RenderEnvironment()); }};

const Operation kToggle = {"ToggleToFullscreen", false, nullptr, nullptr, Toggle};

const Operation kToggleToAnotherDevice = {"ToggleToAnotherDevice", false, nullptr,
                                          FullscreenOnTheReferenceDevice, Toggle};

// The reset for fullscreen fails: the window is given its windowed form back.
const Operation kFailedToggle = {
    "FailedToggleToFullscreen", false, nullptr,
    [](HookTableTest& t) { t.Device().FailCall("Reset", D3DERR_INVALIDCALL); }, Toggle};

const Operation kForceWindowed = {
    "ForceWindowed", false, [](HookTableTest& t) { t.App().startFullscreen = true; }, nullptr,
    [](HookTableTest& t) { return Result(t.App().ForceWindowedMode()); }};

const Operation kChooseNewDevice = {
    "ChooseNewDevice", false, [](HookTableTest& t) { t.AnswerTheDialog(IDOK); }, nullptr,
    [](HookTableTest& t) { return Result(t.App().ChooseNewDevice()); }};

// Paused, as the change-device command pauses: the dialog's modal loop repaints the window.
const Operation kChooseNewDeviceDialog = {
    "ChooseNewDeviceWhileItsDialogIsUp", false, nullptr,
    [](HookTableTest& t) {
      t.App().SetPaused(true);
      HWND window = t.ShellWindow();
      t.AnswerTheDialog(IDCANCEL, [window] { InvalidateRect(window, nullptr, FALSE); });
    },
    [](HookTableTest& t) { return Result(t.App().ChooseNewDevice()); }};

// Fullscreen, so the dialog is preceded by a toggle back to windowed.
const Operation kChooseNewDeviceFromFullscreen = {
    "ChooseNewDeviceFromFullscreen", false,
    [](HookTableTest& t) {
      t.App().startFullscreen = true;
      t.AnswerTheDialog(IDOK);
    },
    nullptr, [](HookTableTest& t) { return Result(t.App().ChooseNewDevice()); }};

// The user picks fullscreen, whose device cannot be made (its media is missing, so there is no
// fallback): the window is given its windowed form back. The dialog hands back the settings
// it was given, so the choice is made in them beforehand.
const Operation kChooseAFailingFullscreen = {
    "ChooseNewDeviceThatFails", false, [](HookTableTest& t) { t.AnswerTheDialog(IDOK); },
    [](HookTableTest& t) {
      t.App().settings.windowed = false;
      t.App().failing["CreateDeviceResources"] = MediaNotFound;
    },
    [](HookTableTest& t) { return Result(t.App().ChooseNewDevice()); }};

// Time stopped with one step due: the frame runs every frame hook whatever the clock says.
const Operation kFrame = {"Frame", false, nullptr,
                          [](HookTableTest& t) {
                            t.App().timeRunning = false;
                            t.App().singleStep = true;
                          },
                          [](HookTableTest& t) { return Result(t.App().RenderEnvironment()); }};

const Operation kPaint = {"PaintWhilePaused", false, nullptr,
                          [](HookTableTest& t) { t.App().SetPaused(true); },
                          [](HookTableTest& t) {
                            InvalidateRect(t.ShellWindow(), nullptr, FALSE);
                            UpdateWindow(t.ShellWindow());
                            return kNoResult;
                          }};

// The user drags the window's border: the size changes, and the drag's end resets the device.
const Operation kSizeChange = {"SizeChange", false, nullptr, nullptr, [](HookTableTest& t) {
                                 RECT bounds = {};
                                 GetWindowRect(t.ShellWindow(), &bounds);
                                 t.Send(WM_ENTERSIZEMOVE);
                                 SetWindowPos(t.ShellWindow(), nullptr, 0, 0,
                                              bounds.right - bounds.left + 40,
                                              bounds.bottom - bounds.top + 30,
                                              SWP_NOMOVE | SWP_NOZORDER);
                                 t.Send(WM_EXITSIZEMOVE);
                                 return kNoResult;
                               }};

const Operation kClose = {"Close", false, nullptr, nullptr, [](HookTableTest& t) {
                            t.Send(WM_COMMAND, CmdExit);
                            return kNoResult;
                          }};

// The menu is taken off for fullscreen and held while the window closes.
const Operation kCloseWhileFullscreen = {"CloseWhileFullscreen", false, nullptr,
                                         [](HookTableTest& t) { Toggle(t); },
                                         [](HookTableTest& t) {
                                           t.Send(WM_COMMAND, CmdExit);
                                           return kNoResult;
                                         }};

const char kAdjust[] = "AdjustWindowForModeChange";
const char kStats[] = "UpdateStatsText";
const char kAccept[] = "AcceptDevice";
const char kInitOnce[] = "InitOnce";
const char kCreate[] = "CreateDeviceResources";
const char kRestore[] = "RestoreDeviceResources";
const char kAdvance[] = "AdvanceFrame";
const char kDraw[] = "DrawFrame";
const char kRelease[] = "ReleaseVolatileResources";
const char kDestroy[] = "DestroyDeviceResources";
const char kFinal[] = "FinalTeardown";

const Row kRows[] = {
    {&kStartupInOwnWindow, kAccept, 1},
    {&kStartup, kInitOnce, 1},
    {&kStartup, kAdjust, 1},
    {&kStartup, kCreate, 1},
    {&kStartup, kRestore, 1},
    {&kCreationWhoseCreateFails, kDestroy, 1},
    {&kCreationWhoseRestoreFails, kRelease, 1},
    {&kCreationWhoseRestoreFails, kDestroy, 1},
    {&kReferenceFallback, kAdjust, 2},  // the fallback's own
    {&kReferenceFallback, kAdjust, 3},  // the retry's
    {&kReferenceFallback, kCreate, 1},
    {&kReferenceFallback, kRestore, 1},
    {&kLostDeviceReset, kRelease, 1},
    {&kLostDeviceReset, kRestore, 1},
    {&kToggle, kAdjust, 1},
    {&kToggle, kRelease, 1},
    {&kToggle, kRestore, 1},
    {&kToggleToAnotherDevice, kAdjust, 1},
    {&kToggleToAnotherDevice, kRelease, 1},
    {&kToggleToAnotherDevice, kDestroy, 1},
    {&kToggleToAnotherDevice, kAdjust, 2},  // the new device's
    {&kToggleToAnotherDevice, kCreate, 1},
    {&kToggleToAnotherDevice, kRestore, 1},
    {&kFailedToggle, kAdjust, 2},  // back to the windowed form
    {&kForceWindowed, kRelease, 1},
    {&kForceWindowed, kDestroy, 1},
    {&kForceWindowed, kAdjust, 1},
    {&kForceWindowed, kCreate, 1},
    {&kForceWindowed, kRestore, 1},
    {&kChooseNewDevice, kRelease, 1},
    {&kChooseNewDevice, kDestroy, 1},
    {&kChooseNewDevice, kAdjust, 1},
    {&kChooseNewDevice, kCreate, 1},
    {&kChooseNewDevice, kRestore, 1},
    {&kChooseNewDeviceDialog, kDraw, 1},
    {&kChooseNewDeviceFromFullscreen, kAdjust, 1},
    {&kChooseNewDeviceFromFullscreen, kRelease, 1},
    {&kChooseNewDeviceFromFullscreen, kRestore, 1},
    {&kChooseAFailingFullscreen, kAdjust, 2},  // back to the windowed form
    {&kFrame, kAdvance, 1},
    {&kFrame, kDraw, 1},
    {&kFrame, kStats, 1},
    {&kPaint, kDraw, 1},
    {&kSizeChange, kRelease, 1},
    {&kSizeChange, kRestore, 1},
    {&kClose, kRelease, 1},
    {&kClose, kDestroy, 1},
    {&kClose, kFinal, 1},
    {&kCloseWhileFullscreen, kFinal, 1},
};

std::string CaseName(const testing::TestParamInfo<std::tuple<Row, Close>>& info) {
  const Row& row = std::get<0>(info.param);
  std::string name = std::string(row.operation->name) + "_" + row.hook;
  if (row.nth > 1) name += std::to_string(row.nth);
  return name + (std::get<1>(info.param) == Close::ExitReport ? "_ExitReport"
                                                               : "_UserClosesTheWarning");
}

INSTANTIATE_TEST_SUITE_P(EveryHookEveryOperation, HookTableTest,
                         testing::Combine(testing::ValuesIn(kRows),
                                          testing::Values(Close::ExitReport,
                                                          Close::UserClosesTheWarning)),
                         CaseName);

}  // namespace
