/*
 * Replaces the platform layer's function pointers with test doubles and hands them back to the
 * system functions. Each constructor publishes its object through the class's static current
 * pointer and then installs a static member function in the seam. That function has no object
 * argument, so it finds its recorder through current. The destructor stores the system function
 * itself, not whatever was installed before, so instances of one class must not overlap: when
 * either one ends, recording stops for both.
 */
#include "tests/windows/platform_seams.h"

#include "platform/cursor_clip.h"
#include "platform/debug_output.h"
#include "platform/dialog_box.h"
#include "platform/direct3d.h"
#include "platform/icon_info.h"
#include "platform/message_box.h"

namespace seams {

MessageBoxRecorder* MessageBoxRecorder::current = nullptr;
Direct3DFactory* Direct3DFactory::current = nullptr;
DebugOutputRecorder* DebugOutputRecorder::current = nullptr;
IconInfoRecorder* IconInfoRecorder::current = nullptr;

void RunModalLoop() {
  MSG message;
  // Peeking returns at once on an empty queue, so the loop cannot block a test. Messages that
  // handlers post during dispatch are still picked up.
  while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
    if (message.message == WM_QUIT) {
      PostQuitMessage(static_cast<int>(message.wParam));
      return;
    }
    TranslateMessage(&message);
    DispatchMessageA(&message);
  }
}

void ClickCloseButton(HWND window) { PostMessageA(window, WM_SYSCOMMAND, SC_CLOSE, 0); }

MessageBoxRecorder::MessageBoxRecorder() {
  current = this;
  platform::showMessageBox = Show;
}

MessageBoxRecorder::~MessageBoxRecorder() {
  platform::showMessageBox = MessageBoxA;
  current = nullptr;
}

int WINAPI MessageBoxRecorder::Show(HWND owner, LPCSTR text, LPCSTR caption, UINT type) {
  // std::string must not be built from a null pointer, so null text or caption is recorded as
  // empty.
  const ShownBox box = {owner, text ? text : "", caption ? caption : "", type};
  current->boxes.push_back(box);
  // The callback gets the local copy, so it may call Clear() without losing its argument.
  if (current->onShow) current->onShow(box);
  if (current->modal) RunModalLoop();
  return IDOK;
}

Direct3DFactory::Direct3DFactory(IDirect3D9* object) : object(object) {
  current = this;
  platform::createDirect3D = Create;
}

Direct3DFactory::~Direct3DFactory() {
  platform::createDirect3D = Direct3DCreate9;
  current = nullptr;
}

IDirect3D9* WINAPI Direct3DFactory::Create(UINT sdkVersion) {
  current->versions.push_back(sdkVersion);
  return current->object;
}

DebugOutputRecorder::DebugOutputRecorder() {
  current = this;
  platform::writeDebugOutput = Write;
}

DebugOutputRecorder::~DebugOutputRecorder() {
  platform::writeDebugOutput = OutputDebugStringA;
  current = nullptr;
}

void WINAPI DebugOutputRecorder::Write(LPCSTR text) { current->texts.push_back(text); }

CursorClipRecorder* CursorClipRecorder::current = nullptr;

CursorClipRecorder::CursorClipRecorder() {
  current = this;
  platform::clipCursor = Record;
}

CursorClipRecorder::~CursorClipRecorder() {
  platform::clipCursor = ClipCursor;
  current = nullptr;
}

BOOL WINAPI CursorClipRecorder::Record(const RECT* bounds) {
  // ClipCursor takes null to release the cursor; the bounds are then stored as zeros and mean
  // nothing.
  current->clips.push_back(bounds == nullptr ? Clip{true, {}} : Clip{false, *bounds});
  return TRUE;
}

DialogAnswer* DialogAnswer::current = nullptr;

DialogAnswer::DialogAnswer(INT_PTR answer) : answer(answer) {
  current = this;
  platform::showDialogBox = Show;
}

DialogAnswer::~DialogAnswer() {
  platform::showDialogBox = DialogBoxParamA;
  current = nullptr;
}

INT_PTR WINAPI DialogAnswer::Show(HINSTANCE, LPCSTR, HWND, DLGPROC, LPARAM) {
  ++current->shown;
  // Without whileUp the answer comes back at once and no waiting message is dispatched.
  if (current->whileUp) {
    current->whileUp();
    RunModalLoop();
  }
  return current->answer;
}

IconInfoRecorder::IconInfoRecorder() {
  current = this;
  platform::getIconInfo = Read;
}

IconInfoRecorder::~IconInfoRecorder() {
  platform::getIconInfo = GetIconInfo;
  current = nullptr;
}

BOOL WINAPI IconInfoRecorder::Read(HICON icon, PICONINFO info) {
  const BOOL read = GetIconInfo(icon, info);
  if (read && current->unreadableColour && info->hbmColor != nullptr) {
    // The caller will never see the real colour bitmap, so it is deleted here. The brush replacing
    // it is recorded below and can be freed with DeleteObject like a bitmap.
    DeleteObject(info->hbmColor);
    info->hbmColor = reinterpret_cast<HBITMAP>(CreateSolidBrush(RGB(1, 2, 3)));
  }
  if (read) {
    if (info->hbmMask != nullptr) current->bitmaps.push_back(info->hbmMask);
    if (info->hbmColor != nullptr) current->bitmaps.push_back(info->hbmColor);
  }
  return read;
}

size_t IconInfoRecorder::Alive() const {
  size_t alive = 0;
  // GetObjectType answers 0 for a handle that no longer names a GDI object.
  for (HBITMAP bitmap : bitmaps) alive += GetObjectType(bitmap) != 0 ? 1 : 0;
  return alive;
}

}  // namespace seams
