// The record button's label (see record_button.h).
#include "shell/record_button.h"

#include "platform/toolbox/port.h"
#include "platform/toolbox/window.h"
#include "runtime/errors.h"
#include "runtime/graphics/colours.h"
#include "runtime/text.h"
#include "runtime/threads/threads.h"
#include "runtime/windows.h"

namespace {

// Draws the button into the main toolbar's window, whatever port is current,
// but only when the drawing lock is free at once: a paint in progress
// elsewhere leaves the new label for the toolbar's next redraw.
void redrawButton(int index) {
  if (!mainWin || !tb::IsValidWindowPtr(mainWin)) return;
  // The toolbar's next update draws the new label too.
  const OWNTB& b = mainTB[index];
  tb::InvalWindowRect(mainWin, tb::Rect{int16_t(b.y), int16_t(b.x), int16_t(b.y + b.height + 1), int16_t(b.x + b.width + 1)});
  if (WaitForSingleObject(GlobalDCMutex, 0) != 0) return;
  {
    tb::PortSaver port(tb::GetWindowPort(mainWin));
    DrawTBButton(mainTB, index);
  }
  ReleaseMutex(GlobalDCMutex);
}

}  // namespace

void updateRecordButton(OWNTB* toolbar, int state) {
  if (toolbar != mainTB || state < 0 || state > 3) return;
  char16_t labels[4][kToolbarLabelUnits];
  for (int i = 0; i < 4; ++i) UniLoadString(hInst, kRecordButtonLabels[i], labels[i], kToolbarLabelUnits);
  for (int b = 0; b < mainTBn; ++b) {
    for (int s = 0; s < 4; ++s) {
      if (s == state || _Uni_stricmp(mainTB[b].label, labels[s]) != 0) continue;
      for (int u = 0; u < kToolbarLabelUnits; ++u) mainTB[b].label[u] = labels[state][u];
      redrawButton(b);
      return;
    }
  }
}
