// The undo ring of page-image stave edits; see scanned_undo.h.
#include "score/doc/scanned_undo.h"

#include <algorithm>
#include <cstring>

#include "runtime/errors.h"
#include "score/doc/page_image_window.h"

// The page-image window's selected and dragged staves, which its undo ring
// restores.
int32_t selStave = -1;
int32_t draggingstave = -1;

// current is the slot the next store writes. One slot stays out of the count, because current
// equal to oldest means there is nothing to undo; 18 slots thus give 17 steps.
ScannedUndoRing ScannedUndo;
// True once an undo has stored the present state for redo to return to; further undos then only
// step back.
bool currScannedUndoStored = false;

namespace {
constexpr int kLastSlot = kScannedUndoSlots - 1;

int stepBack(int slot) { return slot == 0 ? kLastSlot : slot - 1; }
int stepForward(int slot) { return slot == kLastSlot ? 0 : slot + 1; }
}  // namespace

// The slots keep their old contents; a count of 0 is enough to make undo and redo refuse them.
void resetScannedUndoBuffer() {
  ScannedUndo.count = ScannedUndo.oldest = ScannedUndo.current = 0;
  currScannedUndoStored = false;
}

bool updateScannedUndoBuffer() {
  ScannedUndoRing& ring = ScannedUndo;
  if (ring.count == 0) {
    ring.oldest = ring.current = 0;
    currScannedUndoStored = false;
  }
  ScannedUndoStep& step = ring.steps[ring.current];
  // The clamped count bounds the copies, while the step keeps nstaves as it was. Entries from n on
  // may hold data of an earlier step.
  const int n = std::clamp<int>(openScan.nstaves, 0, kMaxPageStaves);
  step.nstaves = openScan.nstaves;
  std::memcpy(step.staves, openScan.staves, sizeof(StaveData) * n);
  std::memcpy(step.lineTableValid, openScan.lineTableValid, sizeof step.lineTableValid);
  std::memcpy(step.irregularLines, openScan.irregularLines, sizeof step.irregularLines);
  std::memcpy(step.lineY, openScan.lineY, sizeof(step.lineY[0]) * n);
  step.selStave = selStave;
  step.hScroll = scannedHScroll;
  step.vScroll = scannedVScroll;

  ring.current = stepForward(ring.current);
  // When current catches up with oldest, the oldest step is given up. The 18th store fills slot 17
  // and wraps current to 0, so oldest becomes 1 and the count is 0 - 1 + 18 = 17.
  if (ring.current == ring.oldest) ring.oldest = stepForward(ring.current);
  ring.count = ring.current - ring.oldest;
  if (ring.count < 0) ring.count += kScannedUndoSlots;
  return true;
}

void showScannedUndoBufferPage() {
  const ScannedUndoStep& step = ScannedUndo.steps[ScannedUndo.current];
  scannedHScroll = step.hScroll;
  scannedVScroll = step.vScroll;
  scrollPageImageWindow(step.hScroll, step.vScroll);
  const int n = std::clamp<int>(step.nstaves, 0, kMaxPageStaves);
  openScan.nstaves = step.nstaves;
  std::memcpy(openScan.staves, step.staves, sizeof(StaveData) * n);
  std::memcpy(openScan.lineTableValid, step.lineTableValid, sizeof step.lineTableValid);
  std::memcpy(openScan.irregularLines, step.irregularLines, sizeof step.irregularLines);
  std::memcpy(openScan.lineY, step.lineY, sizeof(step.lineY[0]) * n);
  selStave = step.selStave;
  // The redraw comes last, when staves, lines and selection all belong to the same step.
  redrawPageImageWindow();
}

bool canScannedUndo() {
  if (draggingstave != -1) return false;
  return ScannedUndo.count != 0 && ScannedUndo.current != ScannedUndo.oldest;
}

bool canScannedRedo() {
  if (draggingstave != -1) return false;
  const ScannedUndoRing& ring = ScannedUndo;
  // k is the distance from oldest to the slot after current, which must be below count to hold a
  // state. The 19 is the ring's 18 plus that 1: oldest 5 and current 2 give 16.
  int k = ring.current - ring.oldest + 1;
  if (k < 0) k = ring.current - ring.oldest + 19;
  if (k >= ring.count || ring.count == 0) return false;
  // Here k is 0 and escapes the wrap above, although current lies 17 slots past oldest with
  // nothing stored ahead.
  if (ring.oldest == ring.current + 1) return false;
  if (ring.oldest == 0 && ring.current == kLastSlot) return false;
  return true;
}

void undoScannedUndoBuffer() {
  if (!canScannedUndo()) {
    Beep();
    return;
  }
  if (currScannedUndoStored) {
    ScannedUndo.current = stepBack(ScannedUndo.current);
  } else {
    // The first undo stores the present so that redo can reach it. That moves current one past it,
    // hence two steps back: from 1 the store goes to slot 1, current becomes 2, then 0.
    updateScannedUndoBuffer();
    ScannedUndo.current = stepBack(stepBack(ScannedUndo.current));
    currScannedUndoStored = true;
  }
  showScannedUndoBufferPage();
}

void redoScannedUndoBuffer() {
  if (!canScannedRedo()) {
    Beep();
    return;
  }
  ScannedUndo.current = stepForward(ScannedUndo.current);
  showScannedUndoBufferPage();
}
