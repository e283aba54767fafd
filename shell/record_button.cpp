// The record button's label (see record_button.h).
#include "shell/record_button.h"

#include "runtime/errors.h"
#include "runtime/text.h"

void updateRecordButton(OWNTB* toolbar, int state) {
  if (toolbar != mainTB || state < 0 || state > 3) return;
  char16_t labels[4][kToolbarLabelUnits];
  for (int i = 0; i < 4; ++i) UniLoadString(hInst, kRecordButtonLabels[i], labels[i], kToolbarLabelUnits);
  for (int b = 0; b < mainTBn; ++b) {
    for (int s = 0; s < 4; ++s) {
      if (s == state || _Uni_stricmp(mainTB[b].label, labels[s]) != 0) continue;
      for (int u = 0; u < kToolbarLabelUnits; ++u) mainTB[b].label[u] = labels[state][u];
      DrawTBButton(mainTB, b);
      return;
    }
  }
}
