// The progress dialog (see progress_dialog.h). While a long operation runs
// the event loop does not, so each update flushes the window to the screen
// at once instead of waiting for an update event.
#include "dialogs/progress_dialog.h"

#include <string>

#include "platform/toolbox/control.h"
#include "platform/toolbox/port.h"
#include "platform/toolbox/window.h"
#include "runtime/errors.h"
#include "runtime/managed_windows.h"
#include "runtime/progress.h"
#include "runtime/text.h"
#include "runtime/windows.h"

// Shows a small window with a text line and a bar that the running operation moves itself. Open
// makes the window through OpenProgressDlg, whose initialisation event reaches ProgressDlgProc,
// and then writes the first line; Update moves the bar and Close takes the window down. They share
// progressDlg, where null means that no window is up: Update and Close then return at once, and
// Open makes a new one.
DialogRef progressDlg = nullptr;
ControlRef progressControl = nullptr;

namespace {

constexpr short kMsgProgressSuffix = 616;   // after the operation's text
constexpr short kMsgProgressWait = 741;     // the second line by default
constexpr short kMsgProgressParam = 1183;   // ^0 with ProgressNote::ScoreBeingPrepared
constexpr int kSuffixUnits = 8;             // code units of message 616
constexpr int kLineUnits = 256;             // code units of a line
constexpr int16_t kFirstLine = 1, kBar = 2, kSecondLine = 3;
constexpr int kBarMax = 100;

// Trims the buffer at the first zero unit, so the result carries no padding and can be joined to
// other text.
std::u16string Message(short id, int units) {
  std::u16string buffer(size_t(units), u'\0');
  UniLoadString(hInst, id, buffer.data(), units);
  buffer.resize(std::char_traits<char16_t>::length(buffer.c_str()));
  return buffer;
}

class ProgressDialog : public IProgressDialog {
 public:
  // A null title counts as empty. Calling it again while the window is up changes only the first
  // line: note is read only when the window is made.
  void Open(const char16_t* title, ProgressNote note) override {
    std::u16string line = std::u16string(title ? title : u"") + Message(kMsgProgressSuffix, kSuffixUnits);
    if (line.size() > kLineUnits - 1) line.resize(kLineUnits - 1);
    if (!InSafeThreadForGUI()) return;
    if (!progressDlg) {
      // Comes before the dialog is made so that its text finds ^0 already set; the empty string
      // stops a text left by an earlier call from showing.
      tb::ParamText(note == ProgressNote::ScoreBeingPrepared ? Uni_ToUTF8(Message(kMsgProgressParam, kLineUnits))
                                                             : std::string());
      OpenProgressDlg();
      if (!progressDlg) return;
      FW_SelectWindow(tb::GetDialogWindow(progressDlg));
    }
    UniSetDlgItemText(progressDlg, kFirstLine, line.c_str());
    UpdateWindow(tb::GetDialogWindow(progressDlg));
  }
  void Update(int percent) override {
    if (!progressDlg || !InSafeThreadForGUI()) return;
    tb::WindowRef window = tb::GetDialogWindow(progressDlg);
    // A hidden window is left alone, bar value included, so a later call has to bring the bar up
    // to date.
    if (!tb::IsWindowVisible(window)) return;
    tb::SetControl32BitValue(progressControl, percent);
    tb::Draw1Control(progressControl);
    UpdateWindow(window);
  }
  void Close() override {
    if (!progressDlg || !InSafeThreadForGUI()) return;
    CloseDialog(&progressDlg, nullptr);
    // The control went with its dialog, so the pointer must not outlive it.
    progressControl = nullptr;
    Hourglass_Off();
  }
};

ProgressDialog g_progress;

}  // namespace

void InstallProgressDialog() { Progress_InstallDialog(&g_progress); }
IProgressDialog& TheProgressDialog() { return g_progress; }

void OpenProgressDlg() {
  if (progressDlg) {
    BringDialogForward(progressDlg);
    return;
  }
  // No input: only its own window kinds.
  static constexpr tb::EventTypeSpec kKinds[] = {{tb::kEventClassWindow, kDialogInitEventKind},
                                                 {tb::kEventClassWindow, tb::kEventWindowActivated},
                                                 {tb::kEventClassWindow, tb::kEventWindowDeactivated},
                                                 {tb::kEventClassWindow, tb::kEventWindowUpdate}};
  // The handler ignores events while progressDlg is null, so there is nothing to draw if this
  // fails.
  if (!MakeDialog(&progressDlg, kProgressDialogId, false, ProgressDlgProc, kKinds, 0))
    return;
  // Drawn now: the caller's work starts before the loop turns again.
  SendDialogEvent(progressDlg, ProgressDlgProc, tb::kEventWindowUpdate);
}

tb::OSStatus ProgressDlgProc(tb::EventHandlerCallRef, tb::EventRef event, void*) {
  if (!progressDlg || tb::GetEventClass(event) != tb::kEventClassWindow) return tb::eventNotHandledErr;
  tb::WindowRef window = tb::GetDialogWindow(progressDlg);
  switch (tb::GetEventKind(event)) {
    case kDialogInitEventKind: {
      CentreDialog(progressDlg);
      // Open writes the real text only after OpenProgressDlg has returned, so the line starts
      // empty.
      UniSetDlgItemText(progressDlg, kFirstLine, u"");
      std::u16string wait = Message(kMsgProgressWait, kLineUnits);
      UniSetDlgItemText(progressDlg, kSecondLine, wait.c_str());
      MakeStaticTextControls(progressDlg);
      progressControl = GetDlgItem(progressDlg, kBar);
      if (progressControl) {
        // The bar's range and start are set before the window is shown, so it first appears at 0.
        tb::SetControl32BitMinimum(progressControl, 0);
        tb::SetControl32BitMaximum(progressControl, kBarMax);
        tb::SetControl32BitValue(progressControl, 0);
      }
      FW_ShowWindow(window);
      return tb::noErr;
    }
    case tb::kEventWindowUpdate: {
      tb::BeginUpdate(window);
      {
        tb::PortSaver port(tb::GetDialogPort(progressDlg));
        tb::UpdateDialog(progressDlg);
        DrawDialogBorder(progressDlg);
      }
      tb::EndUpdate(window);
      return tb::noErr;
    }
    case tb::kEventWindowActivated:
    case tb::kEventWindowDeactivated:
      // Only the port changes; the event is still passed on as not handled.
      tb::SetPort(tb::GetDialogPort(progressDlg));
      return tb::eventNotHandledErr;
    default: return tb::eventNotHandledErr;
  }
}
