// From a constructed application to a running one.
#include "platform/direct3d.h"
#include "shell/frame_timer.h"
#include "shell/render_app.h"

namespace {

constexpr char kWindowClass[] = "D3D Window";
constexpr WORD kIconResource = 101;
constexpr WORD kMenuResource = 141;

}  // namespace

HRESULT RenderApp::Startup(HINSTANCE instance) {
  Operation operation(*this);
  direct3D = platform::createDirect3D(platform::kDirect3DSdkVersion);
  if (direct3D == nullptr) return ReportError(Direct3DUnavailable, ExitRequired);

  // Every later failure releases the object first, so the close that the report sends finds
  // it already gone.
  auto fail = [this](HRESULT hr) {
    ReleaseDirect3D();
    return ReportError(hr, ExitRequired);
  };

  enumerator.SetDirect3D(direct3D);
  enumerator.acceptCallback = AcceptDeviceThunk;
  HRESULT hr = S_OK;
  // The application's answer to a question may close the shell (a window of its own is
  // closed, or an exit is reported before there is one): the walk then stops.
  if (!Ran([this] { return enumerator.EnumerateAdapters(); }, &hr)) return Stopped(hr);
  if (FAILED(hr)) return fail(hr);

  if (window == nullptr) {
    WNDCLASSA windowClass = {};
    windowClass.lpfnWndProc = WindowProcThunk;
    windowClass.hInstance = instance;
    windowClass.hIcon = LoadIconA(instance, MAKEINTRESOURCEA(kIconResource));
    windowClass.hCursor = LoadCursorA(nullptr, IDC_ARROW);
    windowClass.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
    windowClass.lpszClassName = kWindowClass;
    RegisterClassA(&windowClass);

    windowStyle = WS_OVERLAPPEDWINDOW | WS_VISIBLE;
    RECT outer = {};
    SetRect(&outer, 0, 0, windowWidth, windowHeight);
    AdjustWindowRect(&outer, windowStyle, TRUE);
    HMENU menu = LoadMenuA(instance, MAKEINTRESOURCEA(kMenuResource));
    window = CreateWindowExA(0, kWindowClass, windowTitle, windowStyle, CW_USEDEFAULT,
                             CW_USEDEFAULT, outer.right - outer.left, outer.bottom - outer.top,
                             nullptr, menu, instance, nullptr);
  }

  if (focusWindow == nullptr) focusWindow = window;
  windowStyle = static_cast<DWORD>(GetWindowLongA(window, GWL_STYLE));
  GetWindowRect(window, &windowBounds);
  GetClientRect(window, &clientRect);

  hr = ChooseInitialSettings();
  if (FAILED(hr)) return fail(hr);

  FrameTimer(TimerStart);  // application time begins here

  // A close under either step (a report from the application's hooks, or the user) has
  // already released everything; what is left of the start is skipped.
  if (!Ran(&RenderApp::InitOnce, &hr)) return Stopped(hr);
  if (FAILED(hr)) return fail(hr);
  if (!Ran(&RenderApp::InitEnvironment, &hr)) return Stopped(hr);
  if (FAILED(hr)) return fail(hr);

  SetPaused(false);
  return S_OK;
}
