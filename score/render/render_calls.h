// What the score renderer asks of the layers above it: whether the score is
// shown in performance mode (the editor's), whether objects off the stave
// under the pointer are shaded, voice colours and attachment lines are
// shown and whether the zoom fits the window (preferences of the shell),
// the editor's selection, performance section, page borders, instrument
// buttons and pointer state (an object being placed, a selection being
// dragged) as the renderer needs them, the scale of the page's image (score
// generation's), and
// the drawing of the windows whose owners sit above the renderer. The shell
// installs an implementation at start-up; test programs get the null
// answers (render_calls_null.h).
#pragma once

#include <cstdint>

#include "platform/toolbox/port.h"
#include "runtime/windows.h"

class IScoreRenderCalls {
 public:
  virtual ~IScoreRenderCalls() = default;
  // g_PerformanceMode: the score is shown page by page in full screen.
  virtual bool PerformanceMode() = 0;
  // ShadeUnhighlightedObjects: objects off the stave under the pointer are
  // drawn in grey.
  virtual bool ShadeUnhighlightedObjects() = 0;
  // ShowChannels: chords and rests are drawn in the colour of their voice.
  virtual bool ShowChannels() = 0;
  // DrawAttachment: dotted lines join attached objects to their stave.
  virtual bool DrawAttachment() = 0;
  // editrectn: the drawn-object position of the single selection, -1 none.
  virtual int SelectedObject() = 0;
  // selectedNote[i]: head i of the selected chord is selected.
  virtual bool ChordNoteSelected(int /*head*/) = 0;
  // impixtomm0_2: page units (0.2 mm) per pixel of the page's image, set by
  // score generation from the page's resolution; 0 when not known, and then
  // page texts are not fitted to their object boxes.
  virtual double ImagePixelsToPageUnits() = 0;

  // ---- The page walk and the staff names (asked of the editor) ----
  // The drawn rows [first, last] of the current performance section.
  virtual void PerformanceStaveRange(int* first, int* last) = 0;
  // updateSameTimeFlagsInPage: true when it moved records of the page.
  virtual bool updateSameTimeFlagsInPage() = 0;
  // Whether drawn-object position n (the record at record) is selected:
  // editrectn (for a note record, all its notes selected) or one of the
  // multiple selection.
  virtual bool IsPositionSelected(int /*n*/, const char* /*record*/) = 0;
  // menuicon: the instrument button whose menu is open, 0 for none.
  virtual int OpenInstrumentMenu() = 0;

  // ---- The pointer's highlights after the page is drawn ----
  // placeobject: an object waits to be placed by a click (no caret then).
  virtual bool PlacingObject() = 0;
  // overinst: the pointer is over an instrument button (no caret then).
  virtual bool PointerOverInstrumentButton() = 0;
  // DragSel: a selection rectangle is being dragged; its corners (Dragmx,
  // Dragmy) and (Dragmx2, Dragmy2) in document units as drawn (y upward).
  virtual bool DraggingSelection(int* /*x*/, int* /*y*/, int* /*x2*/, int* /*y2*/) = 0;

  // ---- Drawing other windows of the score side ----
  // The detail and rhythm-error windows (their owners draw them), and the
  // audio input meter of the wave view.
  virtual void RedrawDetail(int /*x*/, int /*y*/) = 0;
  virtual void RedrawRhythmError(int /*x*/, int /*y*/) = 0;
  virtual void RedrawTQMeter(int /*x*/, int /*y*/) = 0;
  // The score window's sub-toolbar (TQDrawButtonBarBackground and
  // TQDrawButtons of the wave view) over the page, its origin at (x, y)
  // pixels of the off-screen page before the wave view's display borders
  // are added.
  virtual void DrawOutputSubToolbar(int /*x*/, int /*y*/) = 0;

  // ---- The printing and the page-image strip ----
  // g_PageBorder: the margins of the score page (top, left, bottom,
  // right, half millimetres).
  virtual const int16_t* PageBorder() = 0;
  // doStaveButts: rebuilds the score window's instrument buttons.
  virtual void doStaveButts() = 0;
  // outputZoomFit: the score window's zoom follows its size.
  virtual bool OutputZoomFit() = 0;
};

// Installs the calls; null puts back the null answers of a test program,
// or leaves the program's slot empty.
void ScoreRender_InstallCalls(IScoreRenderCalls* calls);
IScoreRenderCalls& ScoreRender_Calls();

// The view settings as a page being drawn uses them: voice colours,
// attachment lines and the shading of staves off the pointer are the
// screen's; a printed page leaves them off.
bool ViewShowChannels();
bool ViewDrawAttachment();
bool ViewShadeUnhighlightedObjects();
