// The shell runs one device operation at a time. Its boxes and the settings dialog have no
// owner, so the window goes on taking the user's input while one is up: the toggle, the device
// change, a drag of the border. None of them may start another operation inside the one whose
// box is up. The commands are ignored; a size change is handled once the operation has ended,
// so that the back buffer matches the window. And once the shell is gone, however it went, no
// box shows any more.
#include <gtest/gtest.h>

#include <algorithm>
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

// What a hook reports.
constexpr HRESULT kHookCode = D3DERR_NOTAVAILABLE;

class OneOperationTest;

struct Operation {
  const char* name;
  bool isStartup;  // the operation is the start itself; otherwise it runs on a started shell
  std::function<void(OneOperationTest&)> arrange;  // before the start
  std::function<void(OneOperationTest&)> ready;    // after the start, before the box is armed
  std::function<void(OneOperationTest&)> run;
  bool endsWindowed;  // the mode the operation alone leaves
  int dialogs;        // settings dialogs the operation alone shows
  bool endsGone;      // the operation's own failure closes the shell
};

// The box that is up when the user acts: the warning of the first run of `hook`, or, with no
// hook, the first box the shell shows itself (or the settings dialog, when `dialog` is set).
struct Row {
  const Operation* operation;
  const char* hook;
  bool dialog;
};

void PrintTo(const Row& row, std::ostream* out) {
  *out << row.operation->name << ", " << (row.hook ? row.hook : "its own box");
}

// The user's input while the box is up, as it would arrive at the window.
struct Input {
  const char* name;
  std::function<void(HWND)> act;
};

const char* const kDeviceWork[] = {"Created",
                                   "Reset",
                                   "Release",
                                   "CreateDeviceResources",
                                   "RestoreDeviceResources",
                                   "ReleaseVolatileResources",
                                   "DestroyDeviceResources"};

class OneOperationTest : public shelltest::ClosedShellFixture,
                         public testing::WithParamInterface<std::tuple<Row, Input>> {
 public:
  // For the operations of the table.
  using ClosedShellFixture::app;
  using ClosedShellFixture::device;
  using ClosedShellFixture::runtime;
  using ClosedShellFixture::Start;

 protected:
  void SetUp() override {
    ClosedShellFixture::SetUp();
    dialog = std::make_unique<seams::DialogAnswer>(IDOK);
  }
  void TearDown() override {
    dialog.reset();
    ClosedShellFixture::TearDown();
  }

  // The device's work so far: creations, resets, releases and the resource hooks.
  std::vector<std::string> DeviceWork() const {
    return Filtered(std::vector<std::string>(std::begin(kDeviceWork), std::end(kDeviceWork)));
  }

  // The user acts while the box is up, then the box's modal loop dispatches it; what the
  // shell did with the device meanwhile is kept.
  void ActInTheBox(const Input& input) {
    if (acted) return;
    acted = true;
    actedWindow = app->window;
    const std::vector<std::string> before = DeviceWork();
    const size_t creationsBefore = runtime->CountCalls("CreateDevice");
    const int adjustmentsBefore = app->Count("AdjustWindowForModeChange");
    const int dialogsBefore = dialog->Shown();
    input.act(actedWindow);
    seams::RunModalLoop();
    std::vector<std::string> after = DeviceWork();
    insideTheBox.assign(after.begin() + static_cast<std::ptrdiff_t>(before.size()), after.end());
    insideTheBox.insert(insideTheBox.end(), runtime->CountCalls("CreateDevice") - creationsBefore,
                        "CreateDevice");
    insideTheBox.insert(insideTheBox.end(),
                        app->Count("AdjustWindowForModeChange") - adjustmentsBefore,
                        "AdjustWindowForModeChange");
    insideTheBox.insert(insideTheBox.end(), dialog->Shown() - dialogsBefore, "the dialog");
  }

  void Arm(const Row& row, const Input& input) {
    if (row.dialog) {
      dialog->whileUp = [this, input] { ActInTheBox(input); };
      return;
    }
    const bool ownBox = row.hook == nullptr;
    boxes.onShow = [this, input, ownBox](const seams::ShownBox&) {
      if (ownBox || warning) ActInTheBox(input);
    };
    if (ownBox) return;
    app->onHook = [this, row](const std::string& name) {
      if (name != row.hook || warning) return;
      warning = true;
      app->ReportError(kHookCode, Warning);
    };
  }

  std::unique_ptr<seams::DialogAnswer> dialog;
  bool acted = false;
  HWND actedWindow = nullptr;
  bool warning = false;  // the armed hook's warning is about to show
  std::vector<std::string> insideTheBox;
};

// The back buffer the device has now: the window's client area while windowed, the display
// mode while fullscreen.
void ExpectTheBackBufferMatchesTheWindow(OneOperationTest& t) {
  UINT width = t.app->settings.fullDisplayMode.Width;
  UINT height = t.app->settings.fullDisplayMode.Height;
  if (t.app->windowed) {
    RECT client = {};
    GetClientRect(t.app->window, &client);
    width = static_cast<UINT>(client.right - client.left);
    height = static_cast<UINT>(client.bottom - client.top);
  }
  EXPECT_EQ(width, t.device.BackBuffer().Width()) << "the back buffer's width";
  EXPECT_EQ(height, t.device.BackBuffer().Height()) << "the back buffer's height";
}

TEST_P(OneOperationTest, StartsNoOtherOperationInside) {
  const Row& row = std::get<0>(GetParam());
  const Input& input = std::get<1>(GetParam());
  const Operation& operation = *row.operation;

  Prepare();
  // As a real device does, so that a window back from fullscreen is sized anew.
  device.coversTheScreenWhenFullscreen = true;
  if (operation.arrange) operation.arrange(*this);
  if (!operation.isStartup) {
    StartCleanKeepingTheWindow();
    if (operation.ready) operation.ready(*this);
  }
  Arm(row, input);
  closedWindow = nullptr;

  operation.run(*this);

  ASSERT_TRUE(acted) << "the box was not shown";
  EXPECT_EQ(std::vector<std::string>(), insideTheBox) << "device work started while the box was up";
  EXPECT_EQ(operation.dialogs, dialog->Shown()) << "the settings dialogs shown";
  if (operation.endsGone) {
    closedWindow = actedWindow;
    ExpectTornDownOnce(boxes.Boxes().back().text, boxes.Boxes().size() - 1);
    return;
  }
  ASSERT_NE(nullptr, app->device);
  for (const seams::ShownBox& box : boxes.Boxes()) {
    EXPECT_EQ(static_cast<UINT>(MB_ICONWARNING), box.type) << "no failure reported: " << box.text;
  }
  EXPECT_EQ(operation.endsWindowed, app->windowed) << "the command was ignored";
  EXPECT_EQ(app->windowed, app->settings.windowed);
  ExpectTheBackBufferMatchesTheWindow(*this);

  // An exit closes the shell: the close matches every creation and restore that ran, in
  // bracket order, and releases every device that was made.
  const size_t shown = boxes.Boxes().size();
  closedWindow = app->window;
  app->ReportError(E_FAIL, ExitRequired);
  ExpectTornDownOnce(BoxText(E_FAIL, ExitRequired), shown);
}

// The user's three inputs.
void Drag(HWND window) {
  RECT bounds = {};
  GetWindowRect(window, &bounds);
  SendMessageA(window, WM_ENTERSIZEMOVE, 0, 0);
  SetWindowPos(window, nullptr, 0, 0, bounds.right - bounds.left + 40,
               bounds.bottom - bounds.top + 30, SWP_NOMOVE | SWP_NOZORDER);
  SendMessageA(window, WM_EXITSIZEMOVE, 0, 0);
}

const Input kInputs[] = {
    {"TheToggle", [](HWND w) { PostMessageA(w, WM_COMMAND, CmdToggleWindowMode, 0); }},
    {"TheDeviceChange", [](HWND w) { PostMessageA(w, WM_COMMAND, CmdChangeDevice, 0); }},
    {"ADragOfTheBorder", Drag},
};

void StartTheShell(OneOperationTest& t) { t.Start(); }
void Toggle(OneOperationTest& t) {
  SendMessageA(t.app->window, WM_COMMAND, CmdToggleWindowMode, 0);
}

// The fullscreen half names the reference device, so a toggle makes a new device.
void FullscreenOnTheReferenceDevice(OneOperationTest& t) {
  ASSERT_TRUE(t.app->PickFullscreenSettings(false, true));
  t.app->settings.windowed = true;
}

// Time stopped with one step due: the frame runs every frame hook whatever the clock says.
void OneStepDue(OneOperationTest& t) {
  t.app->timeRunning = false;
  t.app->singleStep = true;
}

const Operation kStartup = {"Startup", true, nullptr, nullptr, StartTheShell, true, 0, false};

// The creation fails and there is no fallback (missing media): the start's failure box is up
// after the Direct3D object was released.
const Operation kFailedStartup = {
    "StartupThatFails",
    true,
    [](OneOperationTest& t) { t.app->failing["CreateDeviceResources"] = MediaNotFound; },
    nullptr,
    StartTheShell,
    true,
    0,
    true};

const Operation kReferenceFallback = {
    "ReferenceFallback",
    true,
    [](OneOperationTest& t) { t.runtime->FailCall("CreateDevice", D3DERR_NOTAVAILABLE, 1); },
    nullptr,
    StartTheShell,
    true,
    0,
    false};

const Operation kSizeChange = {
    "SizeChange", false, nullptr, nullptr, [](OneOperationTest& t) { Drag(t.app->window); },
    true,         0,     false};

// The reset for the new size fails: its failure box is up.
const Operation kFailedSizeChange = {
    "SizeChangeThatFails",
    false,
    nullptr,
    [](OneOperationTest& t) { t.device.FailCall("Reset", D3DERR_INVALIDCALL); },
    [](OneOperationTest& t) { Drag(t.app->window); },
    true,
    0,
    true};

const Operation kToggle = {"ToggleToFullscreen", false, nullptr, nullptr, Toggle, false, 0, false};

const Operation kToggleBack = {
    "ToggleBackToWindowed", false, nullptr, Toggle, Toggle, true, 0, false};

const Operation kToggleToAnotherDevice = {"ToggleToAnotherDevice",
                                          false,
                                          nullptr,
                                          FullscreenOnTheReferenceDevice,
                                          Toggle,
                                          false,
                                          0,
                                          false};

const Operation kForceWindowed = {"ForceWindowed",
                                  false,
                                  [](OneOperationTest& t) { t.app->startFullscreen = true; },
                                  nullptr,
                                  [](OneOperationTest& t) { t.app->ForceWindowedMode(); },
                                  true,
                                  0,
                                  false};

// The creation for the windowed mode fails and there is no fallback (missing media): the
// failure box is up after the device was let go.
const Operation kFailedForceWindowed = {
    "ForceWindowedThatFails",
    false,
    [](OneOperationTest& t) { t.app->startFullscreen = true; },
    [](OneOperationTest& t) { t.app->failing["CreateDeviceResources"] = MediaNotFound; },
    [](OneOperationTest& t) { t.app->ForceWindowedMode(); },
    true,
    0,
    true};

// The reset for fullscreen fails: the failure box is up over the windowed form given back.
const Operation kFailedToggle = {
    "ToggleThatFails",
    false,
    nullptr,
    [](OneOperationTest& t) { t.device.FailCall("Reset", D3DERR_INVALIDCALL); },
    Toggle,
    true,
    0,
    true};

// The user picks fullscreen, whose device cannot be made (missing media, so no fallback): the
// failure box is up over the windowed form given back. The dialog hands back the settings it
// was given, so the choice is made in them beforehand.
const Operation kFailedDeviceChange = {
    "DeviceChangeThatFails",
    false,
    nullptr,
    [](OneOperationTest& t) {
      t.app->settings.windowed = false;
      t.app->failing["CreateDeviceResources"] = MediaNotFound;
    },
    [](OneOperationTest& t) { SendMessageA(t.app->window, WM_COMMAND, CmdChangeDevice, 0); },
    true,
    1,
    true};

const Operation kDeviceChange = {
    "DeviceChange",
    false,
    nullptr,
    nullptr,
    [](OneOperationTest& t) { SendMessageA(t.app->window, WM_COMMAND, CmdChangeDevice, 0); },
    true,
    1,
    false};

// An application's own calls: the device let go and made again, and a reset.
const Operation kDeviceMadeAgain = {"TheDeviceMadeAgain",
                                    false,
                                    nullptr,
                                    nullptr,
                                    [](OneOperationTest& t) {
                                      t.app->CleanupEnvironment();
                                      t.app->InitEnvironment();
                                    },
                                    true,
                                    0,
                                    false};

const Operation kReset = {
    "AReset", false, nullptr, nullptr, [](OneOperationTest& t) { t.app->ResetEnvironment(); },
    true,     0,     false};

const Operation kFrame = {
    "Frame", false, nullptr, OneStepDue, [](OneOperationTest& t) { t.app->RenderEnvironment(); },
    true,    0,     false};

// The device was lost and can be reset now: the next frame resets it.
const Operation kLostDeviceReset = {"LostDeviceReset",
                                    false,
                                    nullptr,
                                    [](OneOperationTest& t) {
                                      t.app->deviceLost = true;
                                      t.device.cooperativeLevels = {D3DERR_DEVICENOTRESET};
                                    },
                                    [](OneOperationTest& t) { t.app->RenderEnvironment(); },
                                    true,
                                    0,
                                    false};

const Operation kRepaint = {"RepaintWhilePaused",
                            false,
                            nullptr,
                            [](OneOperationTest& t) { t.app->SetPaused(true); },
                            [](OneOperationTest& t) {
                              InvalidateRect(t.app->window, nullptr, FALSE);
                              UpdateWindow(t.app->window);
                            },
                            true,
                            0,
                            false};

const Row kRows[] = {
    {&kStartup, "InitOnce", false},  // no device yet
    {&kStartup, "AdjustWindowForModeChange", false},
    {&kStartup, "CreateDeviceResources", false},
    {&kStartup, "RestoreDeviceResources", false},
    {&kFailedStartup, nullptr, false},      // the start's failure box
    {&kReferenceFallback, nullptr, false},  // the box that says it switches
    {&kReferenceFallback, "RestoreDeviceResources", false},
    {&kSizeChange, "ReleaseVolatileResources", false},
    {&kSizeChange, "RestoreDeviceResources", false},
    {&kFailedSizeChange, nullptr, false},  // its failure box
    {&kToggle, "AdjustWindowForModeChange", false},
    {&kToggle, "ReleaseVolatileResources", false},
    {&kToggle, "RestoreDeviceResources", false},
    {&kToggleBack, "RestoreDeviceResources", false},
    {&kToggleToAnotherDevice, "DestroyDeviceResources", false},
    {&kToggleToAnotherDevice, "CreateDeviceResources", false},
    {&kToggleToAnotherDevice, "RestoreDeviceResources", false},
    {&kForceWindowed, "CreateDeviceResources", false},
    {&kForceWindowed, "RestoreDeviceResources", false},
    {&kFailedForceWindowed, nullptr, false},  // its failure box
    {&kFailedToggle, nullptr, false},
    {&kFailedDeviceChange, nullptr, false},
    {&kDeviceChange, nullptr, true},  // the settings dialog
    {&kDeviceChange, "CreateDeviceResources", false},
    {&kDeviceChange, "RestoreDeviceResources", false},
    {&kDeviceMadeAgain, "ReleaseVolatileResources", false},
    {&kDeviceMadeAgain, "DestroyDeviceResources", false},
    {&kDeviceMadeAgain, "CreateDeviceResources", false},
    {&kDeviceMadeAgain, "RestoreDeviceResources", false},
    {&kReset, "ReleaseVolatileResources", false},
    {&kReset, "RestoreDeviceResources", false},
    {&kFrame, "AdvanceFrame", false},
    {&kFrame, "DrawFrame", false},
    {&kLostDeviceReset, "RestoreDeviceResources", false},
    {&kRepaint, "DrawFrame", false},
};

std::string CaseName(const testing::TestParamInfo<std::tuple<Row, Input>>& info) {
  const Row& row = std::get<0>(info.param);
  std::string box = row.dialog ? "TheDialog" : row.hook ? row.hook : "ItsOwnBox";
  return std::string(row.operation->name) + "_" + box + "_" + std::get<1>(info.param).name;
}

INSTANTIATE_TEST_SUITE_P(WhileItsBoxIsUp, OneOperationTest,
                         testing::Combine(testing::ValuesIn(kRows), testing::ValuesIn(kInputs)),
                         CaseName);

// A hook's box is up and the shell is closed from inside it (the user closes the window, or
// the hook's report was an exit); then the hook reports its own failure, as an application
// would: the shell is gone, so no second box shows. The hook (one of the start, one of a
// frame), whether the user closes, and the severity of the hook's second report.
class SecondBoxTest
    : public shelltest::ClosedShellFixture,
      public testing::WithParamInterface<std::tuple<const char*, bool, ErrorSeverity>> {};

TEST_P(SecondBoxTest, NoBoxOnceTheShellIsGone) {
  const std::string hook = std::get<0>(GetParam());
  const bool userCloses = std::get<1>(GetParam());
  const ErrorSeverity second = std::get<2>(GetParam());
  const bool inAFrame = hook == "DrawFrame";
  if (inAFrame) {
    StartCleanKeepingTheWindow();
    app->timeRunning = false;  // one step is due: the frame draws whatever the clock says
    app->singleStep = true;
  } else {
    Prepare();
  }
  bool first = true;
  bool clicked = false;
  app->onHook = [&](const std::string& name) {
    if (name != hook || !first) return;
    first = false;
    closedWindow = app->window;
    if (userCloses) {
      boxes.modal = true;
      boxes.onShow = [&](const seams::ShownBox&) {
        if (clicked) return;
        clicked = true;
        seams::ClickCloseButton(closedWindow);
      };
    }
    app->ReportError(kHookCode, userCloses ? Warning : ExitRequired);
    app->ReportError(E_OUTOFMEMORY, second);
  };

  const HRESULT hr = inAFrame ? app->RenderEnvironment() : Start();

  ASSERT_FALSE(first) << hook << " did not run";
  EXPECT_TRUE(FAILED(hr));
  ExpectTornDownOnce(BoxText(kHookCode, userCloses ? Warning : ExitRequired));
}

std::string SecondBoxName(
    const testing::TestParamInfo<std::tuple<const char*, bool, ErrorSeverity>>& info) {
  return std::string(std::get<0>(info.param)) +
         (std::get<1>(info.param) ? "_UserClosesTheWarning" : "_ExitReport") +
         (std::get<2>(info.param) == Warning ? "_ThenAWarning" : "_ThenAnExit");
}

INSTANTIATE_TEST_SUITE_P(AfterTheClose, SecondBoxTest,
                         testing::Combine(testing::Values("InitOnce", "DrawFrame"), testing::Bool(),
                                          testing::Values(Warning, ExitRequired)),
                         SecondBoxName);

}  // namespace
