// The score dialogs' common window events (see score_dialog_events.h).
#include "dialogs/score_dialog_events.h"

#include "platform/toolbox/port.h"
#include "platform/toolbox/window.h"
#include "runtime/windows.h"

// Routes shared window events to the caller's build and close functions and paints updates in a
// fixed order; a null dialog or an event of another class comes back unhandled, so the caller can
// deal with it.
tb::OSStatus ScoreDialogWindowEvent(DialogRef dialog, tb::EventRef event, void (*build)(), void (*close)(),
                                    void (*extras)()) {
  if (!dialog || tb::GetEventClass(event) != tb::kEventClassWindow) return tb::eventNotHandledErr;
  tb::WindowRef window = tb::GetDialogWindow(dialog);
  switch (tb::GetEventKind(event)) {
    // build and close are called without a null test, unlike extras, so callers must pass both.
    case kDialogInitEventKind: build(); return tb::noErr;
    case tb::kEventWindowClose: close(); return tb::noErr;
    case tb::kEventWindowBoundsChanging:
    case tb::kEventWindowBoundsChanged: CheckWindowSizeAndPosition(event, window); return tb::noErr;
    case tb::kEventWindowUpdate:
      tb::BeginUpdate(window);
      {
        tb::PortSaver port(tb::GetDialogPort(dialog));
        tb::UpdateDialog(dialog);
        DrawDefaultBorder(dialog, kDialogOKItem);
        if (extras) extras();
        DrawDialogBorder(dialog);
      }
      tb::EndUpdate(window);
      return tb::noErr;
    default: return tb::eventNotHandledErr;
  }
}
