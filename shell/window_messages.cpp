// The main window's messages: pause state, size, cursor, the shell commands and the teardown.
#include "platform/cursor_clip.h"
#include "shell/frame_timer.h"
#include "shell/render_app.h"

namespace {

constexpr WPARAM kSwallowedFullscreenCommands[] = {SC_SIZE, SC_MOVE, SC_MAXIMIZE, SC_KEYMENU,
                                                   SC_MONITORPOWER};

bool IsSwallowedFullscreenCommand(WPARAM command) {
  for (const WPARAM swallowed : kSwallowedFullscreenCommands) {
    if (command == swallowed) return true;
  }
  return false;
}

}  // namespace

LRESULT RenderApp::HandleMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_SIZE:
      return OnSize(hwnd, wParam, lParam);

    case WM_PAINT:
      if (device != nullptr && !active && windowed && deviceResourcesCreated &&
          deviceResourcesRestored) {
        Repaint();
      }
      break;

    case WM_CLOSE:
      OnClose(hwnd);
      return 0;

    case WM_SETCURSOR:
      if (active && !windowed) {
        SetCursor(nullptr);
        if (showCursorFullscreen && device != nullptr) device->ShowCursor(TRUE);
        return TRUE;
      }
      break;

    case WM_GETMINMAXINFO:
      reinterpret_cast<MINMAXINFO*>(lParam)->ptMinTrackSize = POINT{100, 100};
      break;

    case WM_NCHITTEST:
      if (!windowed) return HTCLIENT;
      break;

    case WM_COMMAND:
      return OnCommand(hwnd, wParam, lParam);

    case WM_SYSCOMMAND:
      if (!windowed && IsSwallowedFullscreenCommand(wParam)) return 1;
      break;

    case WM_MOUSEMOVE:
      if (active && device != nullptr) {
        POINT cursor = {};
        GetCursorPos(&cursor);
        if (!windowed) ScreenToClient(window, &cursor);
        device->SetCursorPosition(cursor.x, cursor.y, 0);
      }
      break;

    case WM_ENTERMENULOOP:
    case WM_ENTERSIZEMOVE:
      SetPaused(true);
      break;

    case WM_EXITMENULOOP:
      SetPaused(false);
      break;

    case WM_EXITSIZEMOVE:
      SetPaused(false);
      HandleSizeChange();
      break;

    case WM_POWERBROADCAST:
      if (wParam == PBT_APMQUERYSUSPEND || wParam == PBT_APMRESUMESUSPEND) return TRUE;
      break;
  }
  return DefWindowProcA(hwnd, msg, wParam, lParam);
}

LRESULT RenderApp::OnSize(HWND hwnd, WPARAM wParam, LPARAM lParam) {
  if (windowed && window != nullptr) windowStyle = static_cast<DWORD>(GetWindowLongA(window, GWL_STYLE));

  switch (wParam) {
    case SIZE_MINIMIZED:
      if (clipCursorFullscreen && !windowed) platform::clipCursor(nullptr);
      SetPaused(true);
      minimized = true;
      maximized = false;
      break;
    case SIZE_MAXIMIZED:
      if (minimized) SetPaused(false);
      minimized = false;
      maximized = true;
      HandleSizeChange();
      break;
    case SIZE_RESTORED:
      if (maximized) {
        maximized = false;
        HandleSizeChange();
      } else if (minimized) {
        SetPaused(false);
        minimized = false;
        HandleSizeChange();
      }
      break;
  }
  return DefWindowProcA(hwnd, WM_SIZE, wParam, lParam);
}

// A frame drawn again while the render loop is paused.
void RenderApp::Repaint() {
  Operation operation(*this);
  if (Ran(&RenderApp::DrawFrame)) device->Present(nullptr, nullptr, nullptr, nullptr);
}

LRESULT RenderApp::OnCommand(HWND hwnd, WPARAM wParam, LPARAM lParam) {
  switch (LOWORD(wParam)) {
    case CmdChangeDevice:
      // The boxes and the dialog have no owner, so the window takes commands while one is up:
      // a command that comes while another operation (or the close) runs is ignored, as it
      // would be on a window that a box owned.
      if (state != ShellState::Idle) return 0;
      SetPaused(true);
      ChooseNewDevice();
      SetPaused(false);
      return 0;

    case CmdToggleWindowMode:
      if (state != ShellState::Idle) return 0;
      SetPaused(true);
      if (FAILED(ToggleWindowMode())) ReportError(DeviceResetFailed, ExitRequired);
      SetPaused(false);
      return 0;

    case CmdToggleTime:
      timeRunning = !timeRunning;
      FrameTimer(timeRunning ? TimerStart : TimerStop);
      break;

    case CmdSingleStep:
      FrameTimer(timeRunning ? TimerStop : TimerAdvance);
      timeRunning = false;
      singleStep = true;
      break;

    case CmdExit:
      SendMessageA(hwnd, WM_CLOSE, 0, 0);
      return 0;
  }
  return DefWindowProcA(hwnd, WM_COMMAND, wParam, lParam);
}

void RenderApp::OnClose(HWND hwnd) {
  // One close at a time. A close asked for while this one runs (CleanupEnvironment's leak
  // report, a hook's exit report, the user while a hook's box is up) finds the teardown under
  // way and leaves it to finish: nothing runs or is torn down twice.
  if (state == ShellState::Closing || state == ShellState::Gone) return;
  state = ShellState::Closing;
  CleanupEnvironment();
  ReleaseDirect3D();
  FinalTeardown();
  // A menu taken off for fullscreen is the window's all the same.
  if (savedMenu != nullptr) {
    DestroyMenu(savedMenu);
    savedMenu = nullptr;
  }
  if (HMENU menu = GetMenu(hwnd)) DestroyMenu(menu);
  DestroyWindow(hwnd);
  PostQuitMessage(0);
  window = nullptr;
  state = ShellState::Gone;
}

HRESULT RenderApp::HandleSizeChange() {
  const RECT previous = clientRect;
  if (ignoreSizeChange) return S_OK;
  // The user may size the window while a box or the dialog of another operation is up: the
  // size change waits for that operation to end (none is made under the close).
  if (state != ShellState::Idle) {
    sizeChangePending = state == ShellState::InOperation;
    return S_OK;
  }
  Operation operation(*this);

  GetWindowRect(window, &windowBounds);
  GetClientRect(window, &clientRect);
  const LONG width = clientRect.right - clientRect.left;
  const LONG height = clientRect.bottom - clientRect.top;
  if (width == previous.right - previous.left && height == previous.bottom - previous.top) {
    return S_OK;
  }

  SetPaused(true);
  presentParams.BackBufferWidth = static_cast<UINT>(width);
  presentParams.BackBufferHeight = static_cast<UINT>(height);
  HRESULT hr = S_OK;
  if (device != nullptr && Ran(&RenderApp::ResetEnvironment, &hr) && FAILED(hr)) {
    if (hr != D3DERR_OUTOFVIDEOMEMORY) hr = DeviceResetFailed;
    // The report closes the window, so the teardown runs nested inside this call.
    ReportError(hr, ExitRequired);
  }
  SetPaused(false);
  return hr;
}
