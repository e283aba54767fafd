// Managed windows: the CarbonWindow wrapper that every shell window and
// program dialog is made through, and the FW_ facade the shell and the
// dialogs call. A managed window sits in the window group of its class
// (floating, modal or document), is kept reachable on the screen, and
// keeps out of the main toolbar strip under the menu bar. Windows not made
// here are left alone by every call.
//
// Built on the toolbox's windows and dialogs (platform/toolbox/window.h,
// dialog.h); used by the window layer (runtime/windows.h) and the dialog
// items (runtime/dialog_items.h).
#pragma once

#include <cstdint>

#include "platform/toolbox/dialog.h"
#include "platform/toolbox/window.h"

using WindowRef = tb::WindowRef;
using DialogRef = tb::DialogRef;
using OSStatus = tb::OSStatus;

// The port, the window and, for a dialog, the dialog.
class CarbonSurface {
 public:
  CarbonSurface() = default;
  explicit CarbonSurface(WindowRef window);
  explicit CarbonSurface(DialogRef dialog);
  bool IsWindow() const { return m_Window != nullptr; }
  bool IsDialog() const { return m_Dialog != nullptr; }
  tb::GrafPtr Port() const { return m_Port; }
  WindowRef Window() const { return m_Window; }
  DialogRef Dialog() const { return m_Dialog; }
  void Clear() { *this = CarbonSurface(); }

 private:
  tb::GrafPtr m_Port = nullptr;
  WindowRef m_Window = nullptr;
  DialogRef m_Dialog = nullptr;
};

// Attributes of a managed window.
constexpr uint16_t kCarbonWindowFloating = 1;
constexpr uint16_t kCarbonWindowModal = 2;
constexpr uint16_t kCarbonWindowVisible = 4;
constexpr uint16_t kCarbonWindowToolbar = 8;

class CarbonWindow {
 public:
  CarbonWindow(const CarbonSurface& surface, const char* title, uint16_t attributes);
  ~CarbonWindow();
  CarbonWindow(const CarbonWindow&) = delete;
  CarbonWindow& operator=(const CarbonWindow&) = delete;

  // A colour window, invisible, in front of all others; an empty rect
  // becomes one pixel at its top-left corner; a rect whose top is the menu
  // bar's height makes it the toolbar. Null when no window was made.
  static CarbonWindow* CreateWindow(short procId, const tb::Rect& rect, const char* title, bool closeBox,
                                    uint16_t attributes);
  static CarbonWindow* CreateWindow(short resourceId, uint16_t attributes);
  static CarbonWindow* CreateDialog(short resourceId, uint16_t attributes);

  void Show();
  void Hide();
  void Select();
  void Dispose();
  void EnsureWindowVisibility();
  // The desktop less the toolbar's structure, as its bounds.
  tb::Rect GetMaximumDragArea() const;
  void Drag(tb::Point point, const tb::Rect* bounds);
  // Moves the window into area (RepositionWindow of the algorithm).
  void RepositionWindow(const tb::Rect& area);

  static void RepositionWindows();
  static CarbonWindow* GetFrontWindow(uint16_t attributes);
  static void HandleSuspendEvent();
  static void HandleResumeEvent();

  uint16_t Attributes() const { return m_Attributes; }
  const CarbonSurface& Surface() const { return m_Surface; }
  WindowRef Window() const { return m_Surface.Window(); }

  static CarbonWindow* s_ToolBar;

 private:
  void SetToolBar();
  void ClearToolBar();
  tb::WindowClass GroupClass() const;

  CarbonSurface m_Surface;
  uint16_t m_Attributes = 0;
};

// The managed window of a surface or window, or null.
CarbonWindow* GetCarbonWindow(const CarbonSurface& surface);
CarbonWindow* GetCarbonWindow(WindowRef window);
// Whether a dialog was made through the managed windows: the program's own
// dialogs are.
bool IsManagedDialog(tb::DialogRef dialog);
// The application's signature (resource BNDL 128), the creator of the
// windows' 'Mine' property.
uint32_t ApplicationSignature();

// A toolbox region made with the object and disposed of with it.
class StRegion {
 public:
  StRegion();
  ~StRegion();
  StRegion(const StRegion&) = delete;
  StRegion& operator=(const StRegion&) = delete;
  operator tb::RgnHandle() const { return m_Region; }

 private:
  tb::RgnHandle m_Region;
};

// The facade. Creators answer 0 or -50 (also when called off the main
// thread: windows are made there only); the other calls made on another
// thread are handed to the main thread.
struct NewWindowOptions {
  bool visible = false;
  bool closeBox = false;
  bool floating = false;
};
OSStatus FW_NewCWindow(WindowRef* window, const tb::Rect* rect, const unsigned char* title, short procId,
                       WindowRef behind, long refCon, WindowRef owner, NewWindowOptions options);
OSStatus FW_GetNewCWindow(WindowRef* window, short resourceId, WindowRef behind, bool floating, WindowRef owner);
OSStatus FW_GetNewDialog(DialogRef* dialog, short resourceId, WindowRef behind, bool modal);
void FW_DisposeWindow(WindowRef window);
void FW_DisposeDialog(DialogRef dialog);
void FW_SelectWindow(WindowRef window);
void FW_ShowWindow(WindowRef window);
void FW_HideWindow(WindowRef window);
WindowRef FW_findFrontNonFloatWindow();
void FW_DragWindow(WindowRef window, tb::Point point, const tb::Rect* bounds);
void FW_doSuspendEvent();
void FW_doResumeEvent();
WindowRef FW_PaneOwner(WindowRef window);
void FW_validateWindowList();
void FW_activateFloatsAndFirstDocWin();
void FW_deactivateFloatsAndFirstDocWin();
