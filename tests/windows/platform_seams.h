#pragma once
// Test-side ends of the platform seams: what the user would have seen, and which runtime the
// programs get when they create one.

#include <windows.h>
#include <d3d9.h>

#include <functional>
#include <string>
#include <vector>

namespace seams {

struct ShownBox {
  HWND owner;
  std::string text;
  std::string caption;
  UINT type;
};

// While a modal box or dialog is up, the system's modal loop dispatches the thread's messages
// to every window: the user's input among them, such as a click on the main window's close
// button. This is that loop: everything waiting is dispatched, then the box ends; a quit
// message ends it at once and is posted again for the caller's own loop, as the system does.
void RunModalLoop();

// The user's click on a window's close button, waiting for the next modal loop: the system
// turns it into WM_CLOSE through the window's own system command.
void ClickCloseButton(HWND window);

// Replaces the message box for its lifetime; records every box instead of showing it.
class MessageBoxRecorder {
 public:
  MessageBoxRecorder();
  ~MessageBoxRecorder();
  const std::vector<ShownBox>& Boxes() const { return boxes; }
  void Clear() { boxes.clear(); }
  std::function<void(const ShownBox&)> onShow;  // runs while the "box" is up
  // When set, each box runs the modal loop after onShow, before the user presses OK.
  bool modal = false;

 private:
  static int WINAPI Show(HWND owner, LPCSTR text, LPCSTR caption, UINT type);
  static MessageBoxRecorder* current;
  std::vector<ShownBox> boxes;
};

// Makes Direct3D creation hand out the given object (or null) for its lifetime.
class Direct3DFactory {
 public:
  explicit Direct3DFactory(IDirect3D9* object);
  ~Direct3DFactory();
  std::vector<UINT> RequestedVersions() const { return versions; }

 private:
  static IDirect3D9* WINAPI Create(UINT sdkVersion);
  static Direct3DFactory* current;
  IDirect3D9* object;
  std::vector<UINT> versions;
};

// Collects the debugger output for its lifetime.
class DebugOutputRecorder {
 public:
  DebugOutputRecorder();
  ~DebugOutputRecorder();
  const std::vector<std::string>& Texts() const { return texts; }

 private:
  static void WINAPI Write(LPCSTR text);
  static DebugOutputRecorder* current;
  std::vector<std::string> texts;
};

// Records every cursor clip for its lifetime (free: the cursor let go) and
// passes none of them on.
class CursorClipRecorder {
 public:
  CursorClipRecorder();
  ~CursorClipRecorder();
  struct Clip {
    bool free;
    RECT bounds;
  };
  const std::vector<Clip>& Clips() const { return clips; }

 private:
  static BOOL WINAPI Record(const RECT* bounds);
  static CursorClipRecorder* current;
  std::vector<Clip> clips;
};

// Answers every modal dialog for its lifetime, as the user pressing the given button would,
// and counts the dialogs asked for.
class DialogAnswer {
 public:
  explicit DialogAnswer(INT_PTR answer);
  ~DialogAnswer();
  int Shown() const { return shown; }
  // Runs while the dialog is up, then the modal loop runs before the user answers.
  std::function<void()> whileUp;

 private:
  static INT_PTR WINAPI Show(HINSTANCE instance, LPCSTR templateName, HWND owner,
                             DLGPROC procedure, LPARAM parameter);
  static DialogAnswer* current;
  INT_PTR answer;
  int shown = 0;
};

// Passes cursor reads through to the platform for its lifetime and remembers the bitmaps
// each read handed out, so a test can check they were deleted.
class IconInfoRecorder {
 public:
  IconInfoRecorder();
  ~IconInfoRecorder();
  const std::vector<HBITMAP>& Bitmaps() const { return bitmaps; }
  // How many of those bitmaps still exist.
  size_t Alive() const;
  // When set, a colour cursor's colour bitmap is handed out as a GDI object that is not a
  // bitmap, so reading its bits answers 0.
  bool unreadableColour = false;

 private:
  static BOOL WINAPI Read(HICON icon, PICONINFO info);
  static IconInfoRecorder* current;
  std::vector<HBITMAP> bitmaps;
};

}  // namespace seams
