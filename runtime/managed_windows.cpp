// Managed windows and the FW_ facade (see managed_windows.h).
#include "runtime/managed_windows.h"

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "platform/resources.h"
#include "platform/toolbox/event_loop.h"
#include "platform/toolbox/qd_region.h"
#include "platform/toolbox/screen.h"

namespace {

// Wraps toolbox windows and dialogs in CarbonWindow objects and offers them to callers as plain
// FW_ functions. Each object enters one list and stores its own pointer as a property on its
// window, so GetCarbonWindow can lead from a window back to its object. The FW_ calls that create
// refuse to work off the main thread; those that dispose, select, show or hide hand themselves
// over to it. One shared tool bar takes space from the area in which the other windows may lie, so
// setting or clearing it moves them.
constexpr uint32_t kMineTag = tb::FourCC("Mine");
constexpr OSStatus kParamErr = -50;

// Every managed window, oldest first.
std::vector<CarbonWindow*>& Managed() {
  static std::vector<CarbonWindow*> all;
  return all;
}

// A procId that is not listed, such as 0 or 4, gives a document window.
tb::WindowClass ClassOfProcId(short procId) {
  switch (procId) {
    case 1: return tb::kModalWindowClass;  // dialog box
    case 2:
    case 3: return tb::kPlainWindowClass;         // plain boxes
    case 5: return tb::kMovableModalWindowClass;  // movable dialog box
    default:
      if (procId >= 1985 && procId <= 1999)  // floating windows
        return tb::kFloatingWindowClass;
      return tb::kDocumentWindowClass;
  }
}

// Window operations run on the main thread: one asked for elsewhere is
// handed to it (answers true then).
bool HandedOff(std::function<void()> fn) {
  // On the main thread the answer is false and the caller goes on. Elsewhere the work is handed on
  // and the caller must return; the FW_ functions pass a lambda that calls them again, and that
  // second call then takes the false branch.
  if (tb::OnMainThread()) return false;
  tb::RunOnMainThread(std::move(fn));
  return true;
}

std::string PascalText(const unsigned char* p) {
  // The first byte is the length and no end mark is needed: 3, 'A', 'b', 'c' gives Abc.
  if (!p) return {};
  return std::string(reinterpret_cast<const char*>(p + 1), p[0]);
}

}  // namespace

// The tool bar now in use, or null. It is not owned here: SetToolBar and ClearToolBar change it,
// and Dispose clears it when that window goes.
CarbonWindow* CarbonWindow::s_ToolBar = nullptr;

CarbonSurface::CarbonSurface(WindowRef window)
    : m_Port(tb::GetWindowPort(window)), m_Window(tb::IsValidWindowPtr(window) ? window : nullptr) {}

CarbonSurface::CarbonSurface(DialogRef dialog)
    : m_Port(tb::GetDialogPort(dialog)),
      m_Window(tb::GetDialogWindow(dialog)),
      m_Dialog(tb::IsValidDialog(dialog) ? dialog : nullptr) {}

uint32_t ApplicationSignature() {
  // Worked out once and kept. The value is part of the key under which a window's property is set
  // and read, so it must not change while windows exist.
  static uint32_t signature = [] {
    ResRawBlock block;
    uint32_t sig = tb::FourCC("????");
    if (Res_GetBlock("BNDL", 128, block)) {
      std::string h = block.header;
      size_t q = h.find('"');
      // With q at the opening quote, the four characters are q + 1 to q + 4 and the closing quote
      // is q + 5. If the text ends after the fourth, q + 5 equals the size, where std::string
      // gives a null character, so the test fails without reading outside. ABCD becomes
      // 0x41424344.
      if (q != std::string::npos && q + 4 < h.size() && h[q + 5] == '"')
        sig = (uint32_t(uint8_t(h[q + 1])) << 24) | (uint32_t(uint8_t(h[q + 2])) << 16) |
              (uint32_t(uint8_t(h[q + 3])) << 8) | uint32_t(uint8_t(h[q + 4]));
    }
    return sig;
  }();
  return signature;
}

CarbonWindow* GetCarbonWindow(WindowRef window) {
  void* value = nullptr;
  // Validity is tested before the property is read. A window that carries no such property is not
  // managed here and gives null.
  if (!tb::IsValidWindowPtr(window) ||
      tb::GetWindowProperty(window, ApplicationSignature(), kMineTag, &value) != tb::noErr)
    return nullptr;
  return static_cast<CarbonWindow*>(value);
}

CarbonWindow* GetCarbonWindow(const CarbonSurface& surface) { return GetCarbonWindow(surface.Window()); }

bool IsManagedDialog(tb::DialogRef dialog) {
  return tb::IsValidDialog(dialog) && GetCarbonWindow(tb::GetDialogWindow(dialog)) != nullptr;
}

StRegion::StRegion() : m_Region(tb::NewRgn()) {}
StRegion::~StRegion() { tb::DisposeRgn(m_Region); }

CarbonWindow::CarbonWindow(const CarbonSurface& surface, const char* title, uint16_t attributes)
    : m_Surface(surface), m_Attributes(attributes) {
  // Listed even when there is no window; the FW_ makers then delete the object, and the destructor
  // takes it off the list.
  Managed().push_back(this);
  WindowRef w = m_Surface.Window();
  if (!w) return;
  tb::SetWindowProperty(w, ApplicationSignature(), kMineTag, this);
  if (title) tb::SetWindowTitle(w, title);
  tb::SetWindowGroup(w, tb::GetWindowGroupOfClass(GroupClass()));
  if (m_Attributes & kCarbonWindowToolbar) tb::ChangeWindowAttributes(w, tb::kWindowNoShadowAttribute, 0);
  if (m_Attributes & kCarbonWindowFloating) tb::SetWindowActivationScope(w, tb::kWindowActivationScopeIndependent);
  EnsureWindowVisibility();
  if (m_Attributes & kCarbonWindowVisible) {
    m_Attributes &= ~kCarbonWindowVisible;  // so that Show sees a change
    Select();
    Show();
  }
}

CarbonWindow::~CarbonWindow() {
  Dispose();
  auto& all = Managed();
  all.erase(std::remove(all.begin(), all.end(), this), all.end());
}

// Floating is tested first, so a window with both flags counts as floating, as in GetFrontWindow
// and RepositionWindows.
tb::WindowClass CarbonWindow::GroupClass() const {
  if (m_Attributes & kCarbonWindowFloating) return tb::kFloatingWindowClass;
  if (m_Attributes & kCarbonWindowModal) return tb::kMovableModalWindowClass;
  return tb::kDocumentWindowClass;
}

CarbonWindow* CarbonWindow::CreateWindow(short procId, const tb::Rect& rect, const char* title, bool closeBox,
                                         uint16_t attributes) {
  tb::Rect r = rect;
  // An empty rectangle becomes 1 by 1 at the same corner: top 40, left 10 gives bottom 41, right
  // 11.
  if (tb::EmptyRect(r)) r = tb::Rect{rect.top, rect.left, int16_t(rect.top + 1), int16_t(rect.left + 1)};
  // A window whose top lies exactly under the menu bar is taken as a tool bar, whatever the caller
  // asked.
  if (rect.top == tb::GetMBarHeight()) attributes |= kCarbonWindowToolbar;
  tb::WindowClass cls = ClassOfProcId(procId);
  tb::WindowAttributes attrs = closeBox ? tb::kWindowCloseBoxAttribute : 0;
  if (cls == tb::kDocumentWindowClass && procId != 4 && procId != 12) attrs |= tb::kWindowResizableAttribute;
  if (attributes & kCarbonWindowToolbar) cls = tb::kPlainWindowClass;
  WindowRef w = nullptr;
  if (tb::CreateNewWindow(cls, attrs, r, &w) != tb::noErr || !w) return nullptr;
  tb::BringToFront(w);
  return new CarbonWindow(CarbonSurface(w), title, attributes);
}

CarbonWindow* CarbonWindow::CreateWindow(short resourceId, uint16_t attributes) {
  WindowRef w = tb::GetNewCWindow(resourceId);
  if (!w) return nullptr;
  return new CarbonWindow(CarbonSurface(w), nullptr, attributes);
}

CarbonWindow* CarbonWindow::CreateDialog(short resourceId, uint16_t attributes) {
  DialogRef d = tb::GetNewDialog(resourceId);
  if (!d) return nullptr;
  return new CarbonWindow(CarbonSurface(d), nullptr, attributes);
}

void CarbonWindow::Show() {
  if (m_Attributes & kCarbonWindowVisible) return;
  m_Attributes |= kCarbonWindowVisible;
  tb::ShowWindow(Window());
  if (m_Attributes & kCarbonWindowToolbar) SetToolBar();
}

void CarbonWindow::Hide() {
  if (!(m_Attributes & kCarbonWindowVisible)) return;
  m_Attributes &= ~kCarbonWindowVisible;
  tb::HideWindow(Window());
  if (m_Attributes & kCarbonWindowToolbar) ClearToolBar();
}

void CarbonWindow::Select() {
  tb::SelectWindow(Window());
  if (m_Attributes & kCarbonWindowToolbar) SetToolBar();
}

void CarbonWindow::Dispose() {
  // Dialogs come first, since a dialog's surface holds a window too and must go through
  // DisposeDialog.
  if (m_Surface.IsDialog())
    tb::DisposeDialog(m_Surface.Dialog());
  else if (m_Surface.IsWindow())
    tb::DisposeWindow(m_Surface.Window());
  // Cleared before ClearToolBar, which repositions the windows still listed, this one among them:
  // with an empty surface RepositionWindow skips it. A second Dispose, from the destructor, then
  // finds nothing to do.
  m_Surface.Clear();
  if (s_ToolBar == this) ClearToolBar();
}

void CarbonWindow::SetToolBar() {
  if (s_ToolBar == this) return;
  s_ToolBar = this;
  RepositionWindows();
}

void CarbonWindow::ClearToolBar() {
  if (s_ToolBar != this) return;
  // Null before repositioning, so that the area is worked out without the bar.
  s_ToolBar = nullptr;
  RepositionWindows();
}

void CarbonWindow::EnsureWindowVisibility() {
  if ((m_Attributes & kCarbonWindowToolbar) || !Window()) return;
  if (m_Attributes & (kCarbonWindowFloating | kCarbonWindowModal))
    tb::ConstrainWindowToScreen(Window(), tb::kWindowStructureRgn, tb::kWindowConstrainAllowPartial);
  else
    tb::ConstrainWindowToScreen(Window(), tb::kWindowStructureRgn,
                                tb::kWindowConstrainMayResize | tb::kWindowConstrainMoveRegardlessOfFit);
}

tb::Rect CarbonWindow::GetMaximumDragArea() const {
  StRegion desktop;
  tb::RectRgn(desktop, tb::GetAvailableWindowPositioningBounds());
  if (s_ToolBar && s_ToolBar->Window()) {
    tb::Rect bar;
    tb::GetWindowBounds(s_ToolBar->Window(), tb::kWindowStructureRgn, &bar);
    StRegion toolbar;
    tb::RectRgn(toolbar, bar);
    tb::DiffRgn(desktop, toolbar, desktop);
  }
  tb::Rect area;
  // Bounds are one rectangle, so the bar takes space just where it covers a full side: a bar from
  // 22 to 60 across the whole width moves the top to 60, a narrower one changes nothing.
  tb::GetRegionBounds(desktop, &area);
  return area;
}

void CarbonWindow::Drag(tb::Point, const tb::Rect*) {
  // The area and the modifiers are worked out; the window stays where it is.
  (void)GetMaximumDragArea();
  (void)tb::GetCurrentKeyModifiers();
}

void CarbonWindow::RepositionWindow(const tb::Rect& area) {
  WindowRef w = Window();
  if (!w || (m_Attributes & kCarbonWindowToolbar)) return;
  tb::Rect s;
  tb::GetWindowBounds(w, tb::kWindowStructureRgn, &s);
  tb::Rect start = s;
  int top = s.top, left = s.left, bottom = s.bottom, right = s.right;
  bool document = !(m_Attributes & (kCarbonWindowFloating | kCarbonWindowModal | kCarbonWindowToolbar));
  // Repeats until a pass changes nothing, with 16 as the limit. Take a document from 100 to 700 in
  // an area from 40 to 600: pass one shifts it up to 0 to 600, pass two moves it down to 40 to 640
  // and cuts the bottom to 600, pass three finds nothing to do.
  for (int pass = 0; pass < 16; ++pass) {
    int t0 = top, l0 = left, b0 = bottom, r0 = right;
    bool movedV = false, movedH = false;
    if (top < area.top) {
      bottom += area.top - top;
      top = area.top;
      movedV = true;
    } else if (top > area.bottom) {
      top -= bottom - area.bottom;
      bottom = area.bottom;
      movedV = true;
    }
    // Sideways, a window that still reaches into the area passes this test; at the top, the upper
    // edge alone decides.
    if (right < area.left) {
      right += area.left - left;
      left = area.left;
      movedH = true;
    } else if (left > area.right) {
      left -= right - area.right;
      right = area.right;
      movedH = true;
    }
    if (document) {
      if (bottom > area.bottom) {
        if (movedV) {
          bottom = area.bottom;
        } else {
          top -= bottom - area.bottom;
          bottom = area.bottom;
        }
      }
      if (right > area.right) {
        if (movedH) {
          right = area.right;
        } else {
          left -= right - area.right;
          right = area.right;
        }
      }
    }
    if (t0 == top && l0 == left && b0 == bottom && r0 == right) break;
  }
  tb::Rect now{int16_t(top), int16_t(left), int16_t(bottom), int16_t(right)};
  if (!(now == start)) tb::SetWindowBounds(w, tb::kWindowStructureRgn, now);
}

void CarbonWindow::RepositionWindows() {
  // Any object will do, because the area depends on the shared tool bar and the screen, not on the
  // object.
  CarbonWindow* any = Managed().empty() ? nullptr : Managed().front();
  if (!any) return;
  tb::Rect area = any->GetMaximumDragArea();
  for (uint16_t cls : {kCarbonWindowFloating, kCarbonWindowModal, uint16_t(0)}) {
    // Walks a copy, so a change of the list while windows move does not break the loop; the search
    // below then skips an object that has been deleted.
    for (CarbonWindow* cw : std::vector<CarbonWindow*>(Managed())) {
      if (std::find(Managed().begin(), Managed().end(), cw) == Managed().end()) continue;
      bool isFloating = cw->m_Attributes & kCarbonWindowFloating;
      bool isModal = !isFloating && (cw->m_Attributes & kCarbonWindowModal);
      bool matches = cls == kCarbonWindowFloating ? isFloating
                     : cls == kCarbonWindowModal  ? isModal
                                                  : (!isFloating && !isModal);
      if (matches) cw->RepositionWindow(area);
    }
  }
}

CarbonWindow* CarbonWindow::GetFrontWindow(uint16_t attributes) {
  // 0 asks for the active window that does not float; the answer is null if that window is not
  // managed.
  if (attributes == 0) return GetCarbonWindow(tb::ActiveNonFloatingWindow());
  tb::WindowClass want = (attributes & kCarbonWindowFloating) ? tb::kFloatingWindowClass
                         : (attributes & kCarbonWindowModal)  ? tb::kMovableModalWindowClass
                                                              : tb::kDocumentWindowClass;
  for (WindowRef w : tb::GetWindowList()) {
    CarbonWindow* cw = GetCarbonWindow(w);
    if (cw && tb::IsWindowVisible(w) && cw->GroupClass() == want) return cw;
  }
  return nullptr;
}

void CarbonWindow::HandleSuspendEvent() {
  // Hides through the toolbox and leaves kCarbonWindowVisible set, so HandleResumeEvent knows
  // which floating windows to show again.
  for (CarbonWindow* cw : Managed())
    if ((cw->m_Attributes & kCarbonWindowFloating) && cw->Window()) tb::HideWindow(cw->Window());
}

void CarbonWindow::HandleResumeEvent() {
  for (CarbonWindow* cw : Managed())
    if ((cw->m_Attributes & kCarbonWindowFloating) && (cw->m_Attributes & kCarbonWindowVisible) && cw->Window())
      tb::ShowWindow(cw->Window());
}

// ---- The facade ----

OSStatus FW_NewCWindow(WindowRef* window, const tb::Rect* rect, const unsigned char* title, short procId, WindowRef,
                       long refCon, WindowRef, NewWindowOptions options) {
  const bool visible = options.visible, closeBox = options.closeBox, floating = options.floating;
  // Windows are made on the main thread only.
  if (!tb::OnMainThread() || !window || !rect) return kParamErr;
  *window = nullptr;
  uint16_t attrs = uint16_t((visible ? kCarbonWindowVisible : 0) | (floating ? kCarbonWindowFloating : 0));
  // A null title becomes an empty one, so the window's title is set in either case.
  std::string t = PascalText(title);
  CarbonWindow* cw = CarbonWindow::CreateWindow(procId, *rect, t.c_str(), closeBox, attrs);
  if (!cw || !cw->Window()) {
    delete cw;
    return kParamErr;
  }
  tb::SetWRefCon(cw->Window(), refCon);
  *window = cw->Window();
  return tb::noErr;
}

OSStatus FW_GetNewCWindow(WindowRef* window, short resourceId, WindowRef, bool floating, WindowRef) {
  // Windows are made on the main thread only.
  if (!tb::OnMainThread() || !window) return kParamErr;
  *window = nullptr;
  CarbonWindow* cw = CarbonWindow::CreateWindow(resourceId, floating ? kCarbonWindowFloating : 0);
  if (!cw || !cw->Window()) {
    delete cw;
    return kParamErr;
  }
  *window = cw->Window();
  return tb::noErr;
}

OSStatus FW_GetNewDialog(DialogRef* dialog, short resourceId, WindowRef, bool modal) {
  // Windows are made on the main thread only.
  if (!tb::OnMainThread() || !dialog) return kParamErr;
  *dialog = nullptr;
  CarbonWindow* cw = CarbonWindow::CreateDialog(resourceId, modal ? kCarbonWindowModal : 0);
  if (!cw || !cw->Surface().IsDialog()) {
    delete cw;
    return kParamErr;
  }
  *dialog = cw->Surface().Dialog();
  return tb::noErr;
}

void FW_DisposeWindow(WindowRef window) {
  if (HandedOff([window] { FW_DisposeWindow(window); })) return;
  // Deleting the object disposes the toolbox window too; a window that is not managed is left
  // alone.
  if (CarbonWindow* cw = GetCarbonWindow(window)) delete cw;
}

void FW_DisposeDialog(DialogRef dialog) {
  if (HandedOff([dialog] { FW_DisposeDialog(dialog); })) return;
  if (CarbonWindow* cw = GetCarbonWindow(tb::GetDialogWindow(dialog))) delete cw;
}

void FW_SelectWindow(WindowRef window) {
  if (HandedOff([window] { FW_SelectWindow(window); })) return;
  if (CarbonWindow* cw = GetCarbonWindow(window)) cw->Select();
}

void FW_ShowWindow(WindowRef window) {
  if (HandedOff([window] { FW_ShowWindow(window); })) return;
  if (CarbonWindow* cw = GetCarbonWindow(window)) cw->Show();
}

void FW_HideWindow(WindowRef window) {
  if (HandedOff([window] { FW_HideWindow(window); })) return;
  if (CarbonWindow* cw = GetCarbonWindow(window)) cw->Hide();
}

WindowRef FW_findFrontNonFloatWindow() {
  for (WindowRef w : tb::GetWindowList()) {
    CarbonWindow* cw = GetCarbonWindow(w);
    // Dialogs and modal windows count too; floating ones are passed over.
    if (cw && tb::IsWindowVisible(w) && !(cw->Attributes() & kCarbonWindowFloating)) return w;
  }
  return nullptr;
}

void FW_DragWindow(WindowRef window, tb::Point point, const tb::Rect* bounds) {
  if (CarbonWindow* cw = GetCarbonWindow(window)) cw->Drag(point, bounds);
}

void FW_doSuspendEvent() { CarbonWindow::HandleSuspendEvent(); }
void FW_doResumeEvent() { CarbonWindow::HandleResumeEvent(); }
WindowRef FW_PaneOwner(WindowRef window) { return window; }
void FW_validateWindowList() {}
void FW_activateFloatsAndFirstDocWin() {}
void FW_deactivateFloatsAndFirstDocWin() {}
