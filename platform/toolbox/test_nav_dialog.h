// Driving the next Navigation Services save dialog from a test, as a user
// would with the mouse: the format pop-up opened and an entry chosen, a look
// at the dialog once the choice has acted, then Cancel. The dialog runs
// modally inside the call the test makes after setting this up.
#pragma once

#include <functional>

#include "platform/toolbox/dialog.h"
#include "platform/toolbox/event_loop.h"
#include "platform/toolbox/nav_dialog.h"
#include "platform/toolbox/script.h"
#include "platform/toolbox/script_events.h"
#include "platform/toolbox/window.h"

namespace tb {

// entry counts the pop-up's entries from 0; inspect may post clicks of its
// own, which come before the one on Cancel.
inline void ChooseFormatThenCancel(int entry, std::function<void(DialogRef)> inspect) {
  constexpr int kPopupRowHeight = 20;  // pixels between the pop-up's entries
  StartScript("wait 0.05\n", "idle");
  InstallEventLoopTimer(0.01, 0, [entry, inspect](EventLoopTimerRef) {
    DialogRef d = FrontDialog();
    if (!d) return;
    WindowRef w = GetDialogWindow(d);
    ControlRef popup = nullptr, cancel = nullptr;
    GetDialogItemAsControl(d, kNavItemFormat, &popup);
    GetDialogItemAsControl(d, kNavItemCancel, &cancel);
    const Point at = LocalToGlobal(w, Point{int16_t(popup->bounds.top + 4), int16_t(popup->bounds.left + 10)});
    PostMouseDown(at);
    PostMouseUp(Point{int16_t(at.v + entry * kPopupRowHeight + 6), at.h});
    InstallEventLoopTimer(0.2, 0, [d, w, cancel, inspect](EventLoopTimerRef) {
      inspect(d);
      PostClick(LocalToGlobal(w, Point{int16_t(cancel->bounds.top + 5), int16_t(cancel->bounds.left + 5)}));
    });
  });
}

}  // namespace tb
