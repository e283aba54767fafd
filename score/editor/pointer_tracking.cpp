// Pointer tracking in the score window (see pointer_tracking.h).
#include "score/editor/pointer_tracking.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "platform/toolbox/cursor.h"
#include "platform/toolbox/window.h"
#include "runtime/windows.h"
#include "score/doc/page_data.h"
#include "score/doc/page_image_window.h"
#include "score/doc/page_loading.h"
#include "score/doc/page_management.h"
#include "score/doc/page_state.h"
#include "score/doc/record_fields.h"
#include "score/doc/scan_store.h"
#include "score/doc/score_channels.h"
#include "score/doc/score_records.h"
#include "score/editor/cutting_block.h"
#include "score/editor/performance_mode.h"
#include "score/editor/keypad_objects.h"
#include "score/editor/page_borders.h"
#include "score/editor/score_window_drags.h"
#include "score/editor/score_window_input.h"
#include "score/editor/selection.h"
#include "score/editor/selection_redraw.h"
#include "score/render/drawn_objects.h"
#include "score/render/instrument_buttons.h"
#include "score/render/page_image_strip.h"
#include "score/render/renderer_state.h"

// Finds the drawn stave and object under the mouse and keeps the hover marks, pointer shape and
// page-image strip in step with them. A pass of trackScorePointer reads the mouse, converts it to
// document units and asks findUnderPointer, which weighs page texts, staves and score objects. It
// then compares the shared page state with its values from before the pass to decide what to
// redraw. currStave is both a result and the next pass's starting point, which keeps the tracked
// stave steady. Passes track only while inoutput is set, which enterScoreWindow does and
// leaveScoreWindow undoes. A forced pass reloads the page and stops before any tracking.
bool MoveOutImage = true;
bool overinst = false;
bool outputMOpened = false;
int lpx = -1, lpy = -1;

namespace {

using R = CScoreRenderer;

constexpr int kFar = 65536;            // no candidate beyond this distance
constexpr int kTakeOverWithStrip = 8;  // document units from a stave's middle
constexpr int kTakeOverNoStrip = 12;
constexpr int kStripTop = 26;  // the strip's top below the score window's top
constexpr int kNoteKind = 4, kGroupKind = 6, kMiscKind = 7;
constexpr int kLongValue = 7;  // value codes from here have no stem

// Carries the shape chosen for the object under the pointer from trackScorePointer to
// setOutputPtr, which uses it only while an object is hit.
tb::ThemeCursor selrectcursor = tb::ThemeCursor::Arrow;
bool lplaceobject = false;

// The pointer in the score window's content: window units (x right, y
// upward); false when it is not over the window's content.
bool pointerInScoreWindow(int* wx, int* wy) {
  // When the result is false, wx and wy are left untouched, so a caller that goes on must give
  // them values itself.
  if (!WindowExists(outputWin)) return false;
  const tb::Point global = tb::GetGlobalMouse();
  tb::WindowRef under = nullptr;
  if (tb::FindWindow(global, &under) != tb::inContent || under != outputWin) return false;
  // Local v grows downward and is negated on return, so wy is zero or negative inside the content.
  // Code that needs a downward value negates it again.
  const tb::Point local = tb::GlobalToLocal(outputWin, global);
  *wx = local.h;
  *wy = -local.v;
  return true;
}

// Returns null unless the entry's index, channel, offset and whole record lie within the channel's
// used bytes, so a drawn entry that no longer matches its channel is not read. The result points
// into the channel's own memory, so it must not be kept across an edit.
const char* recordOf(int n) {
  if (n < 0 || n >= ndrawndata) return nullptr;
  const DrawnEntry& e = drawndata[n];
  if (e.channel < 0 || e.channel >= kPageTableColumns || !manuscriptArea[e.channel]) return nullptr;
  if (e.offset < 0 || e.offset >= manuscriptPtr[e.channel]) return nullptr;
  const char* r = manuscriptArea[e.channel] + e.offset;
  if (getnumbytesBounded(r, manuscriptPtr[e.channel] - e.offset, CurrentScoreVersion) <= 0) return nullptr;
  return r;
}

// A null record gives -1, which equals none of the kind constants, so callers can compare without
// a null test.
int kindOfRecord(const char* r) { return r ? recordKind(r) : -1; }

// All four edges count as inside, and the box must be ordered with x1 <= x2 and y1 <= y2.
bool contains(const DrawnEntry& e, double x, double y) { return x >= e.x1 && x <= e.x2 && y >= e.y1 && y <= e.y2; }

// Adds the horizontal and vertical distances instead of taking the straight line. For a box from
// (60, 90) to (80, 110) and the point (65, 100) it is 5 + 0 = 5.
double centreDistance(const DrawnEntry& e, double x, double y) {
  return std::fabs((e.x1 + e.x2) / 2.0 - x) + std::fabs((e.y1 + e.y2) / 2.0 - y);
}

// Compares the whole field, including the bytes after the terminator, so the wait name has to be
// stored as a full array; a string copy over a longer name would leave old bytes behind and not
// match.
bool placeholderShown() { return std::memcmp(openScan.imageName, kWaitImageName, sizeof openScan.imageName) == 0; }

int drawnStaves() { return std::clamp<int>(ndstaves, 0, kDrawnStaveRows); }

// The drawn stave whose objects include object b; ndstaves when none.
int staveOfObject(int b) {
  // dstaven[k] is the end of stave k's objects, one past the last, and the next stave starts
  // there. With ends 3 and 5, object 2 belongs to stave 0 and object 3 to stave 1.
  for (int k = 0; k < drawnStaves(); ++k)
    if ((k == 0 ? 0 : dstaven[k - 1]) <= b && dstaven[k] > b) return k;
  return ndstaves;
}

// The image-linked object under (x, y): objects of channels not drawn as
// staves (the system stave's page texts), nearest centre first.
int imageObjectAt(double x, double y) {
  int best = -1;
  double bestDistance = kFar;
  for (int n = 0; n < ndrawndata; ++n) {
    const DrawnEntry& e = drawndata[n];
    if (e.channel < 0 || e.channel >= kPageTableColumns || InvisibleStave[e.channel] == 0) continue;
    if (!contains(e, x, y)) continue;
    const double d = centreDistance(e, x, y);
    // The strict comparison keeps the earlier object when two centres are equally far.
    if (d < bestDistance) {
      bestDistance = d;
      best = n;
    }
  }
  // A drawn object's index is also its box index in the image, so an object at or past nBoxes has
  // no box. Only the winner is tested: if it has no box the answer is -1, even when a farther
  // object has one.
  return best < openScan.nBoxes && !placeholderShown() ? best : -1;
}

// The stave under y: the tracked one while within half the strip's height,
// another only when nearer and within a few units of its middle.
int staveAt(double y, int tracked, bool imageObject) {
  const int H = R::OutImageHeight();
  const bool noStrip = H == kNoOutimageStrip;
  // Without a strip the reach is 32768, so a tracked stave is in practice always kept as the
  // starting candidate. With a strip 120 high it is 60.
  const int half = noStrip ? kFar / 2 : H / 2;
  auto D = [&](int k) { return std::fabs(y - dstavey[k]); };
  int stave = -1;
  double best = kFar;
  bool fromTracked = false;
  if (tracked >= 0 && tracked < drawnStaves() && D(tracked) <= half) {
    stave = tracked;
    best = D(tracked);
    fromTracked = true;
  }
  const int limit = noStrip ? kTakeOverNoStrip : kTakeOverWithStrip;
  for (int k = 0; k < drawnStaves(); ++k) {
    if (D(k) >= best) continue;
    // This limit stops the tracked stave from flickering between neighbours. With middles at 100
    // and 160, stave 0 tracked and a strip present, y 153 is 7 from stave 1 and switches, while y
    // 151 is 9 away and stays. Once the tracked stave is out of reach, as at y 175, the limit no
    // longer applies and the nearest wins.
    if ((noStrip || fromTracked) && D(k) > limit) continue;
    best = D(k);
    stave = k;
  }
  // best is still kFar when no stave was accepted, and that exceeds half in both modes, so this
  // test also covers the case of no stave at all.
  if (best > half) {
    // Matters when the strip is lower than the stave's band: with a height of 20, half is 10, yet
    // a pointer 15 units from the middle and still within the band keeps its stave.
    if (tracked >= 0 && tracked < drawnStaves() && y >= dstavey1[tracked] && y <= dstavey2[tracked]) return tracked;
    return imageObject ? -2 : -1;
  }
  return stave;
}

// The score object under (x, y) on the tracked stave: a note whose head
// is under the pointer at once, else the object being edited when x is
// within it, else the nearest centre.
int scoreObjectAt(double x, double y, int wx, int wy, int stave) {
  int taken = -1;
  double best = kFar;
  for (int n = 0; n < ndrawndata; ++n) {
    const DrawnEntry& e = drawndata[n];
    // Channel 0 is left to imageObjectAt.
    if (e.channel <= 0) continue;
    const char* r = recordOf(n);
    // A head hit returns at once, even over an edited object taken earlier in the loop, so among
    // overlapping heads the first in drawing order wins.
    if (contains(e, x, y) && kindOfRecord(r) == kNoteKind &&
        getNoteClicked(wx, wy, e.channel, staffDispForCrossStaffNotes(r, e.channel), r) >= 0)
      return n;
    // Only x is tested, so the note being edited stays hit while the pointer moves above or below
    // its box on the same stave. It is taken only if no earlier object already contains the
    // pointer.
    if (taken < 0 && n == editrectn && editstave == stave && stave >= 0 && kindOfRecord(r) == kNoteKind &&
        x >= e.x1 && x <= e.x2) {
      taken = n;
      // Distances are never negative, so -1 keeps later boxes from winning; only a head hit can
      // still override.
      best = -1;
      continue;
    }
    if (contains(e, x, y) && centreDistance(e, x, y) < best) {
      best = centreDistance(e, x, y);
      taken = n;
    }
  }
  return taken;
}

void setBoxes(int b) {
  const DrawnEntry& e = drawndata[b];
  crectx1 = static_cast<int32_t>(R::DocXToWindowX(e.x1));
  crectx2 = static_cast<int32_t>(R::DocXToWindowX(e.x2));
  crecty1 = static_cast<int32_t>(R::DocYToWindowY(-e.y1));
  crecty2 = static_cast<int32_t>(R::DocYToWindowY(-e.y2));
  // The edited object has its own copy of the box, refreshed here whenever the pointer is on it.
  if (b == editrectn) {
    editcrectx1 = crectx1;
    editcrectx2 = crectx2;
    editcrecty1 = crecty1;
    editcrecty2 = crecty2;
  }
  // Without a box in a real page image the strip's mark keeps its previous values; only the page's
  // mark has been updated.
  if (b >= openScan.nBoxes || placeholderShown()) return;
  const double z = outimageZoom / 100;
  const int16_t* box = openScan.boxes[b];
  irectx1 = static_cast<int32_t>(box[0] * z);
  irectx2 = static_cast<int32_t>(box[1] * z);
  irecty1 = static_cast<int32_t>(box[2] * z);
  irecty2 = static_cast<int32_t>(box[3] * z);
  const char* r = recordOf(b);
  if (kindOfRecord(r) == kNoteKind && e.stave >= 0 && e.stave < pagenstaves) {
    // A note's mark takes in its stem, or half a line gap at both ends.
    const StaveData& s = pagestaves[e.stave];
    // The gap between lines is the stave's height over its spaces: five lines spanning 40 units
    // give 10. A stave of fewer than two lines has no gap to measure, so the box's height serves.
    const double gap = (s.nlines >= 2 ? double(s.y2 - s.y1) / (s.nlines - 1) : double(box[3] - box[2])) * z;
    const int value = NoteRecord(r).durationCode();
    if (value < kLongValue) {
      // Two gaps are added on the stem's side only, downward for a stem down and upward otherwise.
      if (NoteRecord(r).stemDown())
        irecty2 += static_cast<int32_t>(2 * gap);
      else
        irecty1 -= static_cast<int32_t>(2 * gap);
    } else {
      irecty1 -= static_cast<int32_t>(gap / 2);
      irecty2 += static_cast<int32_t>(gap / 2);
    }
  }
  // Widens the mark by about two units at full size: 2 at zoom 1, 4 at zoom 0.5. The lower bound
  // of 0.01 prevents a division by zero and caps the margin at 200.
  const int d = static_cast<int>(2 / std::max(0.01, R::GetAbsoluteZoomFactor()));
  irectx1 -= d;
  irectx2 += d;
  irecty1 -= d;
  irecty2 += d;
}

// Records a bare position, with -1 as the far corner to show that no object is marked. As the near
// corner is the pointer itself, each movement over empty space changes the box and makes the pass
// redraw the page.
void setPointerBox(int wx, int wy, double y) {
  crectx1 = wx;
  crecty1 = wy;
  crectx2 = crecty2 = -1;
  irectx1 = wx;
  irecty1 = static_cast<int32_t>(y);
  irectx2 = irecty2 = -1;
}

// The display point of the strip: the page image's stave k.
void displayStave(int k) {
  // Returning here also keeps the clamp below valid, since its upper bound would otherwise be
  // below zero. The clamp itself is needed because there can be more drawn staves than staves in
  // the image.
  if (pagenstaves <= 0) return;
  const StaveData& s = pagestaves[std::clamp(k, 0, pagenstaves - 1)];
  outimageDispx = s.x1;
  outimageDispy = (s.y1 + s.y2) / 2;
}

// Places the strip window over the tracked stave (the strip follows it).
void stripFollows(int stave) {
  if (!WindowExists(outimageWin) || !WindowExists(outputWin)) return;
  const double c = stave >= 0 ? dstavey[stave] : (crecty1 + crecty2) / 2.0;
  const int height = ScoreRenderer_GetScanWinHeight();
  // Centres the strip on the stave but not above the top limit. At zoom 1 with no scroll and a
  // height of 120, a middle at 300 gives 240, while one at 50 gives -10 and is raised to 26.
  const int p = std::max(kStripTop, static_cast<int>(c * R::GetAbsoluteZoomFactor() - height / 2.0 + outputVScroll));
  RECT outer{}, client{};
  GetWindowRect(outputWin, &outer);
  GetClientRect(outputWin, &client);
  // SWP_NOACTIVATE leaves the keyboard focus where it is while the strip moves, and SWP_NOZORDER
  // makes the second argument ignored.
  SetWindowPos(outimageWin, 0, outer.left, outer.top + p + kStripTop, client.right - client.left - 15, height + 2,
               SWP_NOZORDER | SWP_NOACTIVATE);
}

}  // namespace

PointerHit findUnderPointer(double x, double y, int wx, int wy, int tracked) {
  PointerHit hit{-1, -1};
  const int image = imageObjectAt(x, y);
  int stave = staveAt(y, tracked, image >= 0);
  if (image >= 0 && stave < 0) stave = -2;
  const int b = scoreObjectAt(x, y, wx, wy, stave);
  // A score object outranks a page text, and the stave reported is the one that owns the object,
  // not the one nearest to y. A note far above or below its stave therefore still reports its own.
  if (b >= 0) {
    hit.object = b;
    hit.stave = staveOfObject(b);
  } else {
    hit.stave = stave;
    hit.object = image;
  }
  return hit;
}

void trackScorePointer(bool forced, bool load) {
  if (!forced && (draggingObject || DragSel || DraggingPage || g_PerformanceMode)) return;
  // The old values are copied before anything is changed, because the redraw decisions at the end
  // compare against them.
  const int oldSel = selrectn, oldStave = currStave;
  const bool oldImage = imageexists;
  const int oldDispy = outimageDispy;
  const std::array<int32_t, 4> oldBox{crectx1, crectx2, crecty1, crecty2};
  const std::array<int32_t, 4> oldImageBox{irectx1, irectx2, irecty1, irecty2};
  int scan = -1;
  if (NumPages <= 0) {
    imageexists = false;
    uneditable = true;
  } else {
    uneditable = openScan.nBoxes < 1;
    scan = shownPageScan();
    imageexists = scan >= 0;
  }
  int wx = -1, wy = -1;
  const bool over = pointerInScoreWindow(&wx, &wy);
  if (!over) wx = wy = -1;
  if (wx != lpx || wy != lpy) {
    if (WindowExists(detailWin)) Window_ForceWholeRedraw(detailWin);
    lpx = wx;
    lpy = wy;
  }
  selrectn = -1;
  if (forced && NumPages > 0) {
    // The page's rows and boxes come back as stored; the crop measured
    // again puts them where the page's records (its stave positions and
    // texts, moved by any earlier crop) say they are before they are kept.
    loadPageData(false, false);
    dispWinSizeY = -1;
    setupPageBorders();
    storePageData(false, true);
    setOutputSize(true);
  }
  // Read after the forced reload above, which can change the number of boxes.
  const int N = openScan.nBoxes;
  if (!imageexists || N == 0) {
    if (WinSizeX == 0 || WinSizeY == 0) return;
  }
  bool sameScan = !imageexists;
  if (imageexists) {
    if (scan == currScan || PreviewMode) {
      sameScan = true;
    } else {
      closePageImageWindow();
      // With load false the image is not fetched, but sameScan still turns false, so the strip is
      // redrawn.
      if (load && !loadScanned(scan, true, false)) imageexists = false;
      sameScan = false;
    }
  }
  // A forced pass ends here with selrectn cleared, so the object hit comes back only with the next
  // ordinary pass.
  if (forced) {
    if (WindowExists(outimageWin)) Window_ForceWholeRedraw(outimageWin);
    return;
  }
  if (!over || NumPages <= 0) return;
  if (!inoutput) {
    if (N == 0) return;
    // enterScoreWindow sets inoutput and runs a complete pass of its own, so this one has nothing
    // left to do.
    enterScoreWindow();
    return;
  }
  setScoreWindowOrigin();
  const double x = R::WindowXToDocX(wx), y = R::WindowYToDocY(wy);
  const PointerHit hit = findUnderPointer(x, y, wx, wy, currStave);
  int newStave = hit.stave;
  overinst = false;
  if (newStave >= 0 && newStave < kInstrumentButtons && newStave < ninstbutts) {
    const tb::Rect& b = instbuttrect[newStave];
    const int px = wx + outputHScroll, py = -wy;
    // The right and bottom edges are outside: with right at 50, px 49 hits and 50 does not.
    overinst = px >= b.left && px < b.right && py >= b.top && py < b.bottom;
  }
  if (overinst) {
    selrectn = -1;
    setPointerBox(wx, wy, y);
    selrectcursor = tb::ThemeCursor::Arrow;
  } else {
    if (newStave >= 0) displayStave(newStave);
    if (hit.object >= 0) {
      selrectn = hit.object;
      selrectcursor = tb::ThemeCursor::Arrow;
      setBoxes(hit.object);
      // There can be more drawn objects than box slots, so the index is clamped before the array
      // is touched; the box is used only when the object really has one.
      const int16_t* box = openScan.boxes[std::clamp<int>(hit.object, 0, kBoxSlots - 1)];
      if (hit.stave == -2 && hit.object < N) {
        outimageDispx = box[0];
        outimageDispy = (box[2] + box[3]) / 2;
      }
      const char* r = recordOf(hit.object);
      const int kind = kindOfRecord(r);
      if (kind == kGroupKind || kind == kMiscKind) selrectcursor = tb::ThemeCursor::Resize;
    } else {
      setPointerBox(wx, wy, y);
    }
    // scoreObjectAt holds on to an edited note only while editstave equals the tracked stave, so
    // -2 ends that hold until editstave is set again.
    if (hit.stave == -2) editstave = -2;
  }
  const bool boxChanged = oldBox != std::array<int32_t, 4>{crectx1, crectx2, crecty1, crecty2};
  const bool imageBoxChanged = oldImageBox != std::array<int32_t, 4>{irectx1, irectx2, irecty1, irecty2};
  lplaceobject = placeobject;
  if (imageexists && (outimageDispy != oldDispy || !sameScan || newStave != oldStave || !oldImage ||
                      (newStave == -2 && selrectn != oldSel) || imageBoxChanged))
    if (WindowExists(outimageWin)) Window_ForceWholeRedraw(outimageWin);
  if (boxChanged || newStave != oldStave || selrectn != oldSel) {
    if (imageexists && MoveOutImage && newStave != -1 && newStave != oldStave) stripFollows(newStave);
    // The page drawing puts the marks over the tracked stave and object.
    currStave = newStave;
    Window_ForceWholeRedraw(outputWin);
  }
  currStave = newStave;
  // Comes last because the shape depends on selrectn, overinst and selrectcursor as this pass left
  // them.
  setOutputPtr();
}

void setOutputPtr() {
  int wx, wy;
  if (!pointerInScoreWindow(&wx, &wy)) return;
  const int N = openScan.nBoxes;
  // Placing takes precedence over everything below, so the waiting shape also shows over objects
  // and instrument buttons. A paste of two or more entries gets the crosshair, a single object the
  // hand.
  if (placeobject && N > 0) {
    tb::SetThemeCursor((g_PastingObject && nCuttingBlockEntries >= 2) ? tb::ThemeCursor::Crosshair
                                                                     : tb::ThemeCursor::PointingHand);
    return;
  }
  if (selrectn >= 0 || N == 0 || overinst || menuicon != 0 || uneditable) {
    // The plain arrow wins over the object's own shape whenever the page cannot be edited here, a
    // menu icon is active or an instrument button is under the pointer.
    tb::SetThemeCursor(N == 0 || overinst || menuicon != 0 || uneditable ? tb::ThemeCursor::Arrow : selrectcursor);
    return;
  }
  tb::SetThemeCursor(R::OutImageHeight() != kNoOutimageStrip ? tb::ThemeCursor::Crosshair : tb::ThemeCursor::Arrow);
}

void enterScoreWindow() {
  if (draggingObject || !WindowExists(outputWin)) return;
  // Must be set before the pass below: a pass that finds it false calls this function again, and
  // the two would recurse without end.
  inoutput = true;
  setOutputPtr();
  trackScorePointer(false, true);
}

bool scoreWindowIdle() {
  if (draggingObject || DragSel || DraggingPage || openScan.nBoxes == 0 || NumPages <= 0) return false;
  // Running the pass from idle keeps the marks right when the page moves under a pointer that
  // stays still.
  trackScorePointer(false, true);
  return false;
}

void leaveScoreWindow() {
  if (draggingObject) return;
  tb::InitCursor();
  inoutput = false;
  outputMOpened = true;
  // Taken before the marks are cleared; without it every exit would redraw the page, even with
  // nothing marked.
  const bool hadMarks = currStave != -1 || selrectn >= 0;
  if (NumPages > 0 && hadMarks && WindowExists(outputWin)) {
    selrectn = -1;
    currStave = -1;
    Window_ForceWholeRedraw(outputWin);
  }
  if (imageexists && WindowExists(outimageWin)) Window_ForceWholeRedraw(outimageWin);
  // Covers the path that skipped the block above, so the next entry starts with no tracked stave
  // in all cases.
  currStave = -1;
  outputMOpened = false;
}
