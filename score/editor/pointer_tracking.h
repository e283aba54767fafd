// Pointer tracking in the score window: which drawn stave and object lie
// under the pointer, the hover marks the page drawing puts over them
// (page_state.h: currStave, selrectn, crect, irect), the pointer's shape,
// and the page-image strip that follows the tracked stave. These are the
// score editor's answers to the score document's entry points
// (score/doc/pointer_tracking.h), which the shell installs. Main thread.
#pragma once

// The strip follows the tracked stave down the window (starts true).
extern bool MoveOutImage;
// The pointer is over the instrument button of the tracked stave.
extern bool overinst;
// The pointer left the score window for a window other than the strip.
extern bool outputMOpened;
// Last pointer position seen (window units; -1, -1 off the window).
extern int lpx, lpy;

// One tracking pass (updateOutImage); forced passes reload the shown page
// and refresh the strip instead of tracking.
void trackScorePointer(bool forced, bool load);
// The pointer entered or left the score window (enterOutput, leaveOutput).
void enterScoreWindow();
void leaveScoreWindow();
// The score window's idle hook (OutputHandler): true when its sub-toolbar
// took the pointer.
bool scoreWindowIdle();
// Sets the pointer shape for the score window.
void setOutputPtr();

// What a pass finds under a point of the page (document units, y downward)
// among the drawn objects and staves; exposed for the tests.
struct PointerHit {
  int stave;   // drawn stave, -1 none, -2 an image-linked object off the staves
  int object;  // drawn object, -1 none
};
PointerHit findUnderPointer(double x, double y, int wx, int wy, int tracked);
