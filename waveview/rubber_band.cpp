// rubber_band.cpp - the rubber-band selection drag of the wave view. A drag
// that starts in empty space (the click handler sets TQDraggingSelection,
// the anchor corner of TQDraggingSelectionRect and remembers the selection)
// draws a rectangle: its horizontal extent becomes the selected time range
// and the note pitches, noise groups or (in the high-resolution display)
// harmonic groups it touches become selected; touching none, the range
// stays the selection with its edges snapped to nearby barlines. Every
// update recomputes the selection from the one remembered at the press, so
// moving back shrinks it again. The drag framework calls the two handlers
// under GlobalDCMutex.
//
// The rectangle's corners are content coordinates: x is window x +
// waveviewHScroll, y is window row + waveviewVScroll (the frequency area's
// content rows, which the note extents are measured in).
#include <algorithm>
#include <climits>
#include <cmath>

#include "harmonics/group_display.h"
#include "instruments/training_window.h"
#include "platform/toolbox/control.h"
#include "rhythm/stage/rhythm_stage.h"
#include "runtime/events.h"
#include "runtime/graphics/toolbar_bitmaps.h"
#include "runtime/keyboard.h"
#include "runtime/threads/threads.h"
#include "runtime/windows.h"
#include "song/bars.h"
#include "song/harmonic_group.h"
#include "song/noise_groups.h"
#include "song/note_queries.h"
#include "song/sample_blocks.h"
#include "song/selection.h"
#include "song/view_state.h"
#include "waveview/display_defaults.h"
#include "waveview/display_modes.h"
#include "waveview/mappings.h"
#include "waveview/scrolling.h"
#include "waveview/selection.h"
#include "waveview/waveview_editing.h"
#include "waveview/waveview_size.h"
#include "waveview/waveview_window.h"

bool TQDraggingSelection = false;
RECT TQDraggingSelectionRect{};

namespace {

constexpr int32_t kScrollStep = 32;    // pixels per update when the pointer is outside
constexpr int32_t kRightMargin = 4;    // pixels left of the client's right edge
constexpr int32_t kPartThumb = 129;    // scroll-bar part: set the thumb's value
constexpr float kTolerance = 0.0001f;  // seconds
constexpr int kKeyCommand = 55, kKeyShift = 56;

struct BandState {
  int64_t lastTime = -1;  // centiseconds of the last update
  int32_t lastX = INT_MIN, lastY = INT_MIN;
};
BandState s_band;

int32_t roundedHScroll() { return static_cast<int32_t>(std::lround(waveviewHScroll)); }

// The frequency area's layout for the note extents.
using Ranges = TQFrequencyLayout;

double timeAtX(int32_t x, double trackEnd) {
  const double pps = static_cast<double>(waveviewTimeZoom) * waveviewTimeScale;
  const double t = alignTimeToSampleBlock((x - waveviewTimeOrigin() + 1) / pps);
  return std::max(0.0, std::min(trackEnd, t));
}

// Harmonic groups of the high-resolution display whose span the range
// meets and (unless shift is held) whose first harmonic the rectangle
// reaches.
void selectHarmonicGroups(double start, double end, int32_t yLow, int32_t yHigh) {
  const bool instrument = g_TQDrawInstrumentHarmonicGroups != 0;
  HarmonicGroup* store = instrument ? g_TQInstrumentHarmonicGroup : g_TQHarmonicGroup;
  const uint32_t count = instrument ? g_TQNInstrumentHarmonicGroups : g_TQNHarmonicGroups;
  if (!store) return;
  if (!Kbd_KeyDown(kKeyCommand)) clearHarmonicSelection();
  const bool shift = Kbd_KeyDown(kKeyShift);
  const double block = TQCurrentTrack().sampleBlockDuration;
  for (uint32_t i = 0; i < count; ++i) {
    HarmonicGroup& g = store[i];
    const double gs = g.startBlock * block, ge = g.endBlock * block;
    if (!(start <= ge - kTolerance && gs < end - kTolerance)) continue;
    bool hit = shift;
    if (!hit && g.nHarmonics > 0) {
      tb::Rect r{};
      harmonicRedrawRect(&g, 0, &r, 0);
      hit = r.top <= yHigh && r.bottom > yLow;
    }
    if (hit) selectHarmonicGroup(&g);
  }
}

// The notes and noise groups the rectangle touches; true when any was.
bool selectTouched(double start, double end, int32_t yLow, int32_t yHigh) {
  const TunewrightTrack& t = TQCurrentTrack();
  const Ranges r;
  const bool remembered = g_TQnRememberedSelectedNotes > 0;
  bool any = false;
  auto hit = [&] {
    any = true;
    if (g_TQPlaybackTransitionTo == 0 && start != end) g_TQUsingTimeSelection = false;
  };
  for (uint32_t i = 0; t.notes && i < t.nNotes; ++i) {
    const NotesFound& n = t.notes[i];
    if (n.nPitches == 0 || !TQNotePresent(&n, -1, -1.0f)) continue;
    if (n.harmonicEndTime - kTolerance < start || n.harmonicStartTime >= end - kTolerance) continue;
    const auto note = static_cast<int32_t>(i);
    for (int p = 0; p < n.nPitches && p < static_cast<int>(kTQMaxPitchesInChord); ++p) {
      int32_t bottom = 0, top = 0;
      calcTQNoteYRange(n, p, static_cast<float>(start), static_cast<float>(end), bottom, top, t.keySignature,
                       g_TQCurrentTransposition, r.H, r.FL, r.FH, r.S, r.L0, r.DL, r.DH, false);
      if (!(yHigh >= top && yLow < bottom)) continue;
      hit();
      if (remembered && TQIsSelectedNote_CT(note, p)) {
        // Sweeping over a note chosen before the press takes it out whole.
        TQRemoveNoteSelection(note);
        break;
      }
      TQAddNoteSelection(note, p);
    }
  }
  const auto b0 = static_cast<int64_t>(sampleBlockFromTime(start));
  const auto b1 = static_cast<int64_t>(sampleBlockFromTime(end));
  for (uint32_t i = 0; t.noiseGroups && i < t.nNoiseGroups; ++i) {
    const NoiseGroup& g = t.noiseGroups[i];
    if ((g.flags & kTQNoiseRelative) || g.startBlock > b1 || g.startBlock + g.nBlocks <= b0) continue;
    float low = 0, high = 0;
    noiseBandFreqRange(g.lowestBand, g.bandEnd, &low, &high);
    const int32_t yOfHigh =
        convertFrequencyToY(high, t.keySignature, g_TQCurrentTransposition, r.H, r.FL, r.FH, r.S, r.L0, r.DL, r.DH);
    const int32_t yOfLow =
        convertFrequencyToY(low, t.keySignature, g_TQCurrentTransposition, r.H, r.FL, r.FH, r.S, r.L0, r.DL, r.DH);
    if (yOfHigh <= yHigh && yOfLow > yLow) {
      TQAddNoiseSelection(static_cast<int>(i));
      hit();
    }
  }
  return any;
}

// Moves the range's edges out to barlines lying within the shortest
// snapping note of them.
void snapToBarlines(double& start, double& end) {
  const TunewrightTrack& t = TQCurrentTrack();
  const double snap = alignTimeToSampleBlock(DetermineLengthOfMinSnappingNote((start + end) / 2) / 1.5);
  for (uint32_t b = 0; b < t.nBarlines && b < kTQMaxBarlines; ++b) {
    const double line = t.barlineTime[b];
    if (line <= start && start - line < snap) start = line;
    if (line > end) {
      if (line - end < snap) end = line;
      break;
    }
  }
}

}  // namespace

void WaveviewMultSeldragupdate() {
  if (!WindowExists(waveviewWin)) return;
  const int64_t now = Time_Monotonic();
  if (s_band.lastTime >= 0 && now - s_band.lastTime < 1) return;
  s_band.lastTime = now;

  RECT client{};
  GetWaveviewWinClientRect(waveviewWin, &client);
  const int32_t axisStart = client.left + waveviewTimeOrigin();
  int32_t step = 0;
  if (GMousePosX < axisStart)
    step = -kScrollStep;
  else if (GMousePosX > client.right - kRightMargin)
    step = kScrollStep;
  if (!g_TQMultitrackTimeSelection) {
    const int32_t row = GMousePosY + waveviewVScroll;
    TQEnsureYCoordsVisible(row, row, true);
  }
  const int32_t x0 = GMousePosX + roundedHScroll(), y0 = GMousePosY + waveviewVScroll;
  if (x0 == s_band.lastX && y0 == s_band.lastY && step == 0) return;
  if (step != 0) {
    const int32_t offset = std::max(0, roundedHScroll() + step);
    if (ControlRef bar = waveviewWinData[1]) {
      tb::SetControlValue(bar, offset);
      HandleWaveviewScroll(waveviewWin, bar, kPartThumb);
    } else {
      waveviewHScroll = static_cast<float>(offset);
    }
  }
  s_band.lastX = GMousePosX + roundedHScroll();
  s_band.lastY = GMousePosY + waveviewVScroll;
  TQDraggingSelectionRect.right = s_band.lastX;
  TQDraggingSelectionRect.bottom = s_band.lastY;

  const TunewrightTrack& t = TQCurrentTrack();
  const double trackEnd = sampleBlockStartTime(t.nSampleBlocks, 0u);
  const double ta = timeAtX(TQDraggingSelectionRect.left, trackEnd);
  const double tb = timeAtX(TQDraggingSelectionRect.right, trackEnd);
  double start = std::min(ta, tb), end = std::max(ta, tb);
  if (start < t.sampleBlockDuration) start = 0;
  g_TQSelectedTimeStart = static_cast<float>(start);
  g_TQSelectedTimeEnd = static_cast<float>(end);

  TQClearNoteSelection(true);
  g_TQnSelectedBarlines = 0;
  g_TQSelectedInstrument = g_TQSelectedTimeSignature = g_TQSelectedKeySignature = false;
  if (g_TQMultitrackTimeSelection) {
    g_TQSelectedScoreBarStart = calcFloatBarFromTime(static_cast<float>(start));
    g_TQSelectedScoreBarEnd = calcFloatBarFromTime(static_cast<float>(end));
  }
  const int32_t yLow = std::min(TQDraggingSelectionRect.top, TQDraggingSelectionRect.bottom);
  const int32_t yHigh = std::max(TQDraggingSelectionRect.top, TQDraggingSelectionRect.bottom);
  const HarmonicGroup* shownStore = g_TQDrawInstrumentHarmonicGroups ? g_TQInstrumentHarmonicGroup : g_TQHarmonicGroup;
  if (g_TQDrawHiresInLoresDisplay && shownStore) {
    selectHarmonicGroups(start, end, yLow, yHigh);
  } else if (!g_TQEditSkeletonMode) {
    TQClearNoteSelection(true);
    TQRecallPreviousSelection();
    g_TQUsingTimeSelection = true;
    selectTouched(start, end, yLow, yHigh);
    if (TQDisplayingTimeSelection()) {
      snapToBarlines(start, end);
      g_TQSelectedTimeStart = static_cast<float>(start);
      g_TQSelectedTimeEnd = static_cast<float>(end);
      selectTQNotesWithinTimeSelection(true);
      if (!g_TQMultitrackTimeSelection) selectTQTimeAroundNoteSelection(false);
    }
  }
  immediatelyRedrawAndUpdateWaveviewWin(false);
  setTQPointer();
  if (TQInstrumentTrainingShown()) {
    if (!g_TQDrawInstrumentHarmonicGroups) TQUpdateInstrumentTrainingPitch(-1);
    TQRedrawInstrumentTrainingWindow();
  }
}

void WaveviewMultSeldragend() {
  TQDraggingSelection = false;
  s_band = BandState{};
  GFX_SetDefaultPtr();
  if (WindowExists(waveviewWin)) Window_ForceWholeRedraw(waveviewWin);
}
