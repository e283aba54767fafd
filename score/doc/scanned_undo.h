// The undo ring of the staves found on a page image: each step a full copy
// of the stave state of openScan with the selected stave and the page-image
// window's scroll position; separate from the score's own undo ring. The
// application's menu asks canScannedUndo and canScannedRedo.
#pragma once

#include <cstdint>

#include "runtime/windows.h"  // scannedHScroll, scannedVScroll
#include "score/doc/page_state.h"

inline constexpr int kScannedUndoSlots = 18;

// State of the page-image window that a step keeps.
extern int32_t selStave;
extern int32_t draggingstave;  // -1 unless a stave is being dragged

struct ScannedUndoStep {
  StaveData staves[kMaxPageStaves];
  uint8_t lineTableValid[kMaxPageStaves];
  uint8_t irregularLines[kMaxPageStaves];
  int16_t lineY[kMaxPageStaves][kMaxStaveLines][kLineColumns];
  int32_t nstaves;
  int32_t selStave;
  int32_t hScroll, vScroll;
};

struct ScannedUndoRing {
  int32_t count;    // steps that can be undone, 0 to 17
  int32_t oldest;   // slot of the oldest step
  int32_t current;  // slot of the current position
  ScannedUndoStep steps[kScannedUndoSlots];
};

extern ScannedUndoRing ScannedUndo;
extern bool currScannedUndoStored;

void resetScannedUndoBuffer();
bool updateScannedUndoBuffer();
void showScannedUndoBufferPage();
bool canScannedUndo();
bool canScannedRedo();
void undoScannedUndoBuffer();
void redoScannedUndoBuffer();
