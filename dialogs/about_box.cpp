// The About box (see about_box.h). It draws outside the dialog's items, so
// its update holds the window-drawing lock.
#include "dialogs/about_box.h"

#include <string>

#include "dialogs/dialog_calls.h"
#include "platform/toolbox/picture.h"
#include "platform/toolbox/port.h"
#include "platform/toolbox/text.h"
#include "platform/toolbox/window.h"
#include "runtime/errors.h"
#include "runtime/graphics/colours.h"
#include "runtime/managed_windows.h"
#include "runtime/text.h"
#include "runtime/threads/threads.h"

// Keeps one dialog at a time and paints its contents by hand. OpenAboutDlg makes the dialog with
// AboutDlgProc as its handler, which shows the window at the init event, passes update events to
// DrawAbout and closes the dialog at a mouse press. The handler and the drawing both reach the
// dialog through aboutDlg, so it must be set before an event can be handled.
DialogRef aboutDlg = nullptr;

namespace {

// The program's release date, shown after the version.
constexpr const char16_t* kReleaseDate = u"15 December 2026";

constexpr short kMsgProgramName = 561;  // before the version
constexpr short kMsgPlatform = 552;     // in brackets after it
constexpr short kMsgDateGap = 614;      // between the line and the date
constexpr short kMsgRights = 580;       // after the maker's notice
constexpr short kMsgMaker = 4641;       // the maker's notice
constexpr int kGapUnits = 16;           // code units of message 614
constexpr int kLineUnits = 256;
// Both points share the 31 and lie 16 apart, which puts the notice one text line below the
// version.
constexpr tb::Point kVersionAt{265, 31};  // baseline of the version line
constexpr tb::Point kNoticeAt{281, 31};   // baseline of the notice
constexpr int kTextSize = 9;              // points

// The buffer starts zero-filled and is cut at its first null, so padding never reaches the joined
// line; a load that writes nothing gives an empty string.
std::u16string Message(short id, int units = kLineUnits) {
  std::u16string buffer(size_t(units), u'\0');
  UniLoadString(hInst, id, buffer.data(), units);
  buffer.resize(std::char_traits<char16_t>::length(buffer.c_str()));
  return buffer;
}

void DrawAbout(tb::WindowRef window) {
  NTLockGuard hold(GlobalDCMutex);
  tb::BeginUpdate(window);
  {
    // The port saver's block ends before EndUpdate, so the previous port is back by then. The
    // picture goes first because the text is drawn over it.
    tb::PortSaver port(tb::GetDialogPort(aboutDlg));
    if (tb::PicHandle picture = Dialog_Calls().AboutPicture()) tb::DrawPicture(picture, tb::PictureFrame(picture));
    tb::TextFont(tb::kFontHelvetica);
    tb::TextSize(kTextSize);
    tb::RGBForeColor(tb::RGBColor{0, 0, 0});
    const std::u16string line = Message(kMsgProgramName) + u" " + Dialog_Calls().ProgramVersion() + u" (" +
                                Message(kMsgPlatform) + u")" + Message(kMsgDateGap, kGapUnits) + kReleaseDate;
    tb::MoveTo(kVersionAt.h, kVersionAt.v);
    tb::DrawString(Uni_ToUTF8(line));
    const std::u16string notice = Message(kMsgMaker) + u". " + Message(kMsgRights);
    tb::MoveTo(kNoticeAt.h, kNoticeAt.v);
    tb::DrawString(Uni_ToUTF8(notice));
    DarkDialogColor();
  }
  tb::EndUpdate(window);
}

}  // namespace

void OpenAboutDlg() {
  // A second call brings the open dialog forward instead of making another over the same pointer.
  if (aboutDlg) {
    BringDialogForward(aboutDlg);
    return;
  }
  static constexpr tb::EventTypeSpec kKinds[] = {{tb::kEventClassWindow, tb::kEventWindowUpdate},
                                                 {tb::kEventClassWindow, kDialogInitEventKind},
                                                 {tb::kEventClassMouse, tb::kEventMouseDown}};
  MakeDialog(&aboutDlg, kAboutDialogId, false, AboutDlgProc, kKinds, 0);
}

tb::OSStatus AboutDlgProc(tb::EventHandlerCallRef, tb::EventRef event, void*) {
  if (!aboutDlg) return tb::eventNotHandledErr;
  tb::WindowRef window = tb::GetDialogWindow(aboutDlg);
  // The class is tested before the kind, since event kinds are only distinct within their class.
  if (tb::GetEventClass(event) == tb::kEventClassMouse) {
    CloseDialog(&aboutDlg, nullptr);
    return tb::noErr;
  }
  switch (tb::GetEventKind(event)) {
    case kDialogInitEventKind:
      CentreDialog(aboutDlg);
      FW_ShowWindow(window);
      return tb::noErr;
    case tb::kEventWindowUpdate:
      DrawAbout(window);
      return tb::noErr;
    default: return tb::eventNotHandledErr;
  }
}
