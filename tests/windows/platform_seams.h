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

// Replaces the message box for its lifetime; records every box instead of showing it.
class MessageBoxRecorder {
 public:
  MessageBoxRecorder();
  ~MessageBoxRecorder();
  const std::vector<ShownBox>& Boxes() const { return boxes; }
  void Clear() { boxes.clear(); }
  std::function<void(const ShownBox&)> onShow;  // runs while the "box" is up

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
