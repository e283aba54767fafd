// What the score renderer asks of the layers above it: whether the score is
// shown in performance mode (the editor's), whether objects off the stave
// under the pointer are shaded and whether the zoom fits the window (the
// shell's), the page borders and instrument buttons (the editor's), and the
// drawing of the page image in the page-image strip. The shell
// installs an implementation at start-up; until then the answers are "no".
#pragma once

#include <cstdint>

#include "platform/toolbox/port.h"

class IScoreRenderCalls {
 public:
  virtual ~IScoreRenderCalls() = default;
  // g_PerformanceMode: the score is shown page by page in full screen.
  virtual bool PerformanceMode() { return false; }
  // ShadeUnhighlightedObjects: objects off the stave under the pointer are
  // drawn in grey.
  virtual bool ShadeUnhighlightedObjects() { return false; }
  // g_PageBorder: the margins of the score page (top, left, bottom,
  // right, half millimetres); none without the editor.
  virtual const int16_t* PageBorder() {
    static const int16_t none[4] = {0, 0, 0, 0};
    return none;
  }
  // doStaveButts: rebuilds the score window's instrument buttons; nothing
  // to rebuild without the editor.
  virtual void doStaveButts() {}
  // outputZoomFit: the score window's zoom follows its size.
  virtual bool OutputZoomFit() { return false; }
  // drawSpriteAA of the page-image side: draws the shown page image into
  // port at (left, top) pixels scaled by scale, cut to rect; pointerOff when
  // no stave is under the pointer. Without that side there is no image to
  // draw.
  virtual void drawSpriteAA(int /*left*/, int /*top*/, double /*scale*/, tb::GrafPtr /*port*/, const tb::Rect& /*rect*/,
                            bool /*pointerOff*/) {}
  // The editor's insertion box over the page image (drawn when the pointer
  // is over the score and a stave is under it); none without the editor.
  virtual void RecolourInsertionBox() {}
};

void ScoreRender_InstallCalls(IScoreRenderCalls* calls);
IScoreRenderCalls& ScoreRender_Calls();
