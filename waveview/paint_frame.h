// paint_frame.h - what one paint of the wave view knows while it draws: the
// split of the repainted rectangle into the performance area (above) and
// the notation area (below), their off-screen worlds, the frequency layout,
// the time axis and the visible time and block ranges, and the per-track
// clefs, transpositions and key signatures. drawRawWaveData
// (waveview/paint.h) fills it before the drawing stages and hands it to
// each of them (waveview/performance_area.h, note_blocks.h, left_margin.h,
// performance_furniture.h, notation_area.h, paint_status.h).
#pragma once

#include <cstdint>

#include "FileExporting/midi_programs.h"
#include "platform/toolbox/port.h"
#include "platform/toolbox/qd_gworld.h"
#include "runtime/windows.h"
#include "song/sample_blocks.h"
#include "song/song_model.h"
#include "waveview/mappings.h"

namespace MacGdiplus {
class Graphics;
}

// One 32-bit off-screen world of width x height on the shared colour
// table, its pixels locked; null when it cannot be made or locked (nothing
// is left behind then). releaseWaveviewWorld unlocks and disposes of one
// and clears the pointer (a null one is left alone).
tb::GWorldPtr makeWaveviewWorld(int32_t width, int32_t height);
void releaseWaveviewWorld(tb::GWorldPtr& world);

// Draws into an off-screen world while it lives: the drawing primitives go
// to the world (GlobalDC), and the port, GlobalDC and drawing colour that
// were current are put back by restore() or at the end, whichever comes
// first. savedPort() is the port to copy the finished world to.
class TQWorldDrawing {
 public:
  explicit TQWorldDrawing(tb::GWorldPtr world);
  ~TQWorldDrawing() { restore(); }
  TQWorldDrawing(const TQWorldDrawing&) = delete;
  TQWorldDrawing& operator=(const TQWorldDrawing&) = delete;
  void restore();
  tb::CGrafPtr savedPort() const { return savedPort_; }

 private:
  tb::CGrafPtr savedPort_ = nullptr;
  tb::GDHandle savedDevice_ = nullptr;
  tb::GrafPtr savedDC_ = nullptr;
  RGBColor savedColour_{};
  bool active_ = true;
};

struct TQWaveviewPaint {
  int64_t startTick = 0;  // Time_Monotonic at entry, centiseconds
  WindowRef window = nullptr;
  RECT rect;    // the repainted rectangle, window coordinates
  RECT client;  // the client rectangle less the scroll-bar strip
  bool drawPerformance = false;
  bool drawNotation = false;

  // The two worlds, each as wide as the rectangle; null when not drawn.
  tb::GWorldPtr performanceWorld = nullptr;
  tb::GWorldPtr notationWorld = nullptr;
  int32_t performanceHeight = 0;  // of the performance world
  int32_t notationWorldHeight = 0;
  int32_t worldWidth = 0;
  // The vector layer on the world being drawn (set for each area).
  MacGdiplus::Graphics* graphics = nullptr;

  // Window geometry, pixels.
  int32_t notationHeight = 0;
  int32_t performanceBottom = 0;  // the notation area starts here
  int32_t leftMargin = 0;
  int32_t clefColumn = 0;
  int32_t timeOrigin = 0;  // content x of time 0
  double pixelsPerSecond = 0.0;
  int32_t scrollX = 0;  // waveviewHScroll to the nearest pixel

  // The frequency layout (setupWaveviewDisplayRanges).
  int32_t H = 0;
  float FL = 0.0f, FH = 0.0f, S = 0.0f, L0 = 0.0f;
  uint8_t DL = 0, DH = 0;
  int8_t accidental = 0;
  float deviation = 0.0f;
  int32_t staveGap = 0;  // diatonic y of E4 less that of G4

  double trackDuration = 0.0;  // seconds
  int32_t trackWidth = 0;      // pixels
  int32_t songEndX = 0;        // content x of the notation area's right border
  int32_t staveLineHeight = 2;  // 3 in note mode

  double startTime = 0.0, endTime = 0.0;  // visible, seconds
  uint32_t firstBlock = 0, lastBlock = 0;  // visible blocks, 16 either side
  TQPreCalculatedSampleBlockTime blockTiming{};

  // Per track: the clefs of its instrument, its display transposition
  // (semitones) and its key signature.
  const ClefsForInstrument* clefTypes = nullptr;
  const int8_t* transpose = nullptr;
  int8_t keySignatures[kTQMaxTracks] = {};

  uint8_t litKeys[128] = {};  // piano keys lit by the notes drawn
  bool markerDrawn = false;   // a note block showed the playback position

  // Selection edges in the performance world, -1 when none.
  int32_t selectionStartX = -1, selectionEndX = -1;
  int32_t selectionTopY = -1, selectionBottomY = -1;
  int32_t selectionThird1 = -1, selectionThird2 = -1;

  // Content coordinates to world coordinates.
  int32_t worldX(int32_t contentX) const { return contentX - scrollX - rect.left; }
  int32_t performanceWorldY(int32_t contentY) const { return contentY - waveviewVScroll - rect.top; }
  // World x of a time (seconds) on the current track's axis.
  int32_t timeToWorldX(double t) const {
    return worldX(timeOrigin + static_cast<int32_t>(t * pixelsPerSecond));
  }
};
