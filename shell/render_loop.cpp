// The running phase: the message pump, one frame, and the frame statistics.
#include <cstdio>

#include "report_language/format_name.h"
#include "shell/frame_timer.h"
#include "shell/render_app.h"
#include "shell/shell_state.h"

namespace {

constexpr WORD kAcceleratorResource = 113;

// Calls of UpdateStatsText since the rate was last computed, and when that was.
UINT framesSinceUpdate = 0;
float lastStatsTime = 0.0f;

const char* const kMultisampleTexts[] = {
    "",
    " (Nonmaskable Multisample)",
    " (2x Multisample)",
    " (3x Multisample)",
    " (4x Multisample)",
    " (5x Multisample)",
    " (6x Multisample)",
    " (7x Multisample)",
    " (8x Multisample)",
    " (9x Multisample)",
    " (10x Multisample)",
    " (11x Multisample)",
    " (12x Multisample)",
    " (13x Multisample)",
    " (14x Multisample)",
    " (15x Multisample)",
    " (16x Multisample)",
};

// The unsigned cast sends negative values past the end too, so anything outside 0 to 16 gives an
// empty text.
const char* MultisampleText(D3DMULTISAMPLE_TYPE type) {
  const auto index = static_cast<UINT>(type);
  return index < sizeof(kMultisampleTexts) / sizeof(kMultisampleTexts[0]) ? kMultisampleTexts[index]
                                                                          : "";
}

// Formats into the whole buffer, cutting what does not fit, and always leaves it terminated.
template <size_t N, typename... Args>
void FormatBounded(char (&buffer)[N], const char* format, Args... args) {
  std::snprintf(buffer, N, format, args...);
  buffer[N - 1] = '\0';
}

}  // namespace

void ResetStatisticsForTesting() {
  framesSinceUpdate = 0;
  lastStatsTime = 0.0f;
}

int RenderApp::RunLoop() {
  HACCEL accelerators = LoadAcceleratorsA(nullptr, MAKEINTRESOURCEA(kAcceleratorResource));
  MSG message = {};
  // WM_NULL lets the loop start on an empty queue; the peek leaves a waiting message in place for
  // the loop to take.
  message.message = WM_NULL;
  PeekMessageA(&message, nullptr, 0, 0, PM_NOREMOVE);

  while (message.message != WM_QUIT) {
    // While paused the loop waits for messages instead of spinning.
    const BOOL taken = active ? PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)
                              : GetMessageA(&message, nullptr, 0, 0);
    // GetMessageA answers 0 for WM_QUIT, so a quit taken while paused skips the dispatch; active
    // is false, no frame follows and the loop ends.
    if (taken != 0) {
      // When TranslateAcceleratorA answers nonzero it has already sent the command, so the key
      // message must not be dispatched as well.
      if (accelerators == nullptr || window == nullptr ||
          TranslateAcceleratorA(window, accelerators, &message) == 0) {
        TranslateMessage(&message);
        DispatchMessageA(&message);
      }
      // Waiting messages go first; while active, a frame comes only when the queue is empty.
      continue;
    }
    // Keeps a lost device from being polled without a break.
    if (deviceLost) Sleep(100);
    // A frame stopped by a close leaves `window` null, and the close goes nowhere.
    if (active && FAILED(RenderEnvironment())) SendMessageA(window, WM_CLOSE, 0, 0);
  }

  if (accelerators != nullptr) DestroyAcceleratorTable(accelerators);
  return static_cast<int>(message.wParam);
}

// Draws at most one frame. S_OK also covers the frames it skips, since RunLoop closes the window
// on a failure.
HRESULT RenderApp::RenderEnvironment() {
  Operation operation(*this);
  if (deviceLost) {
    HRESULT hr = device->TestCooperativeLevel();
    if (hr == D3DERR_DEVICELOST) return S_OK;
    if (hr == D3DERR_DEVICENOTRESET) {
      // The desktop format may have changed while the device was lost.
      if (windowed) {
        direct3D->GetAdapterDisplayMode(settings.CurrentAdapter()->ordinal,
                                        &settings.winDisplayMode);
        presentParams.BackBufferFormat = settings.winDisplayMode.Format;
      }
      return ResetEnvironment();
    }
    if (FAILED(hr)) return hr;
    deviceLost = false;
  }

  const float appTime = FrameTimer(TimerGetAppTime);
  // Reading the elapsed time also restarts its interval, so it is asked once per frame and kept.
  const float elapsed = FrameTimer(TimerGetElapsedTime);
  // Two calls within one clock reading have nothing to advance. With time stopped zero is normal,
  // and the picture is still drawn.
  if (elapsed == 0.0f && timeRunning) return S_OK;

  HRESULT hr = S_OK;
  if (timeRunning || singleStep) {
    time = appTime;
    elapsedTime = elapsed;
    if (!Ran(&RenderApp::AdvanceFrame, &hr)) return Stopped(hr);
    if (FAILED(hr)) return hr;
    // Cleared only after a successful step; with time stopped, the next frame then draws without
    // advancing.
    singleStep = false;
  }

  if (!Ran(&RenderApp::DrawFrame, &hr)) return Stopped(hr);
  if (FAILED(hr)) return hr;
  if (!Ran(&RenderApp::UpdateStatsText)) return E_ABORT;
  if (device->Present(nullptr, nullptr, nullptr, nullptr) == D3DERR_DEVICELOST) {
    deviceLost = true;
  }
  return S_OK;
}

void RenderApp::UpdateStatsText() {
  const float now = FrameTimer(TimerGetAbsoluteTime);
  ++framesSinceUpdate;
  // Until more than a second has passed only the count grows. With 61 calls in 1.02 seconds the
  // rate is 59.80; it has to be computed before lastStatsTime and the count are overwritten.
  if (!(now - lastStatsTime > 1.0f)) return;

  framesPerSecond = static_cast<float>(framesSinceUpdate) / (now - lastStatsTime);
  lastStatsTime = now;
  framesSinceUpdate = 0;

  const D3DFORMAT displayFormat = settings.CurrentDisplayMode().Format;
  const D3DFORMAT backFormat = backBufferDesc.Format;
  char formatPart[100];
  if (displayFormat == backFormat) {
    FormatBounded(formatPart, "%s", FormatName(displayFormat, false));
  } else {
    FormatBounded(formatPart, "backbuf %s, adapter %s", FormatName(backFormat, false),
                  FormatName(displayFormat, false));
  }
  char depthPart[100] = "";
  if (enumerator.needsDepthBuffer) {
    FormatBounded(depthPart, " (%s)", FormatName(settings.CurrentDepthStencilFormat(), false));
  }

  // The depth and multisample parts bring their own leading space and are empty when absent, so
  // they join without gaps. Text beyond 89 characters is cut.
  std::snprintf(frameStats, sizeof(frameStats), "%.02f fps (%dx%d), %s%s%s",
                static_cast<double>(framesPerSecond), static_cast<int>(backBufferDesc.Width),
                static_cast<int>(backBufferDesc.Height), formatPart, depthPart,
                MultisampleText(settings.CurrentMultisampleType()));
  frameStats[kStatsTextLength] = '\0';
}
