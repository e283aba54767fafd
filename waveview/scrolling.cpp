// scrolling.cpp - the wave view's scroll bars, vertical extents of pitches
// and notes, visibility scrolling, track layout and track and note
// transitions (see scrolling.h).
#include "waveview/scrolling.h"

#include <algorithm>
#include <cmath>

#include "FileExporting/midi_programs.h"
#include "platform/toolbox/control.h"
#include "platform/toolbox/window.h"
#include "runtime/graphics/sprites.h"
#include "runtime/threads/threads.h"
#include "song/note_queries.h"
#include "song/sample_blocks.h"
#include "song/selection.h"
#include "song/song_model.h"
#include "song/view_state.h"
#include "waveview/display_defaults.h"
#include "waveview/hit_testing.h"
#include "waveview/mappings.h"
#include "waveview/notation_margin.h"
#include "waveview/paint.h"
#include "waveview/performance_geometry.h"
#include "waveview/stave_line_pitches.h"
#include "waveview/sub_toolbar.h"
#include "waveview/waveview_size.h"

// Entry 0 is the notation area's vertical scroll bar. While it is null, setBar and placeBar return
// at once, so no caller has to test it.
ControlRef notationWinData[1] = {};
// A value of -1 means unset, and both must be 0 or more before TQTrackY rearranges the tracks for
// a drag.
int32_t g_TQDragTrack = -1, g_TQDragToTrack = -1;
// A value of -1 means there is no track to jump to, which makes TQProcessJumpButton return false.
int32_t g_TQJumpToPrevTrack = -1, g_TQJumpToNextTrack = -1;

namespace {

constexpr int32_t kBarWidth = 16;       // pixels
constexpr int32_t kLineStep = 16;             // pixels an arrow part moves
constexpr int32_t kEnsureMargin = 6;          // pixels kept between a shown time and the edge
constexpr int32_t kTransitionMargin = 64;     // pixels between a jumped-to time and the edge
constexpr int32_t kVisibleMargin = 32;        // pixels around a note counted as visible
constexpr uint32_t kTrackDrag = 9;            // g_TQDraggingObject of a track drag
constexpr int kTwoStaveClef = 12, kTrebleClef = 2, kBassClef = 8;  // clef kinds
constexpr int kPartIndicator = tb::kControlIndicatorPart;
// Starting distance of the nearest-note search; a note has to be strictly closer than this to
// replace the first choice.
constexpr double kNoNearest = 99999.0;  // seconds

// The staff total of the last SetWaveviewScrollBars.
int32_t s_lastStaves = 0;

// The cap keeps loops and index checks inside tunewrightTracks.track even if nTracks is larger
// than the array allows.
uint32_t trackCount() { return std::min(tunewrightTracks.nTracks, kTQMaxTracks); }

// Such a track counts as one stave whatever its nStaves says. The index is not checked here, so
// callers compare it with trackCount() first.
bool holdsAudio(uint32_t track) { return (tunewrightTracks.track[track].flags & kTQTrackWithoutRhythm) != 0; }

bool windowThere() { return WindowExists(waveviewWin); }

// Pixels per second on the current time scale.
double pixelsPerSecond() { return static_cast<double>(waveviewTimeZoom) * waveviewTimeScale; }

// The start of the block one past the last is the end of the track, in seconds.
double currentTrackDuration() { return sampleBlockStartTime(TQCurrentTrack().nSampleBlocks, 0u); }

const NotesFound* currentNote(uint32_t note) {
  const TunewrightTrack& t = TQCurrentTrack();
  return t.notes && note < t.nNotes ? &t.notes[note] : nullptr;
}

// The frequency area's full content height from the display ranges.
int32_t frequencyContentHeight() {
  int32_t H = 0;
  float FL = 0, FH = 0, S = 0, L0 = 0, deviation = 0;
  uint8_t DL = 0, DH = 0;
  int8_t accidental = 0;
  setupWaveviewDisplayRanges(H, FL, FH, S, L0, DL, DH, accidental, deviation);
  return H;
}

// A view taller than its content gives a negative maximum, which becomes 0. With enable false the
// bar's highlight state stays as it was; otherwise 0 makes it active and 255 greys it out.
void setBar(ControlRef bar, int32_t value, int32_t maximum, int32_t view, bool enable, bool enabled) {
  if (!bar || !tb::IsValidControlHandle(bar)) return;
  tb::SetControlMinimum(bar, 0);
  tb::SetControlMaximum(bar, std::max(0, maximum));
  tb::SetControlViewSize(bar, std::max(0, view));
  tb::SetControlValue(bar, value);
  if (enable) tb::HiliteControl(bar, enabled ? 0 : 255);
}

void placeBar(ControlRef bar, int32_t x, int32_t y, int32_t width, int32_t height) {
  if (!bar || !tb::IsValidControlHandle(bar)) return;
  tb::MoveControl(bar, x, y);
  tb::SizeControl(bar, width, std::max(0, height));
}

void setControlValue(ControlRef bar, int32_t value) {
  if (bar && tb::IsValidControlHandle(bar)) tb::SetControlValue(bar, value);
}

// The area above the notation area, redrawn after a vertical move of the
// frequency area.
void redrawFrequencyArea(const TQWaveviewLayout& l) {
  // The x values are shifted by the horizontal scroll, while the y values run from minus the
  // frequency area's bottom edge up to 0.
  const int32_t hs = static_cast<int32_t>(waveviewHScroll);
  Window_ForceRedraw(waveviewWin, l.left + hs, -(l.bottom - g_TQDisplay_BottomBorder - l.notation), l.right + hs, 0);
}

// Applying the upper limit first and 0 last matters when the content is shorter than the area.
// With waveviewVMax 1000 and a height of 400, an offset of 700 becomes 600; with a height of 1200
// the limit is -200 and the result is 0.
void setFrequencyScroll(const TQWaveviewLayout& l, int32_t offset, bool redraw) {
  waveviewVScroll = std::max(0, std::min(offset, waveviewVMax - l.frequencyHeight()));
  setControlValue(waveviewWinData[0], waveviewVScroll);
  if (redraw) redrawFrequencyArea(l);
}

// The dragged track shown before target: the order of positions while a
// track is dragged.
bool trackDragRunning() {
  // The dragged track must exist, but the target may equal the track count, which stands for a
  // drop after the last track.
  return g_TQDraggingObject == kTrackDrag && g_TQDragTrack >= 0 && g_TQDragToTrack >= 0 &&
         static_cast<uint32_t>(g_TQDragTrack) < trackCount();
}

// Sums the heights of the tracks before this one. An index at or past the track count gives the
// total height, so asking for track + 1 yields the bottom edge of the last track too.
int32_t plainTrackY(uint32_t track) {
  int32_t y = 0;
  for (uint32_t t = 0; t < std::min(track, trackCount()); ++t) y += TQTrackHeight(t);
  return y;
}

}  // namespace

// ---- Layout ----

int32_t TQWaveviewLayout::frequencyHeight() const {
  // Equals frequencyBottom() - frequencyTop(), so a change to the borders in one of the three has
  // to be made in the others as well.
  return bottom - g_TQDisplay_BottomBorder - notation - top - g_TQDisplay_TopBorder - strip;
}
int32_t TQWaveviewLayout::notationVisible() const {
  return notation - g_TQDisplay_NotationDividerHeight - g_TQDisplay_GeneralBorder;
}
int32_t TQWaveviewLayout::frequencyTop() const { return top + g_TQDisplay_TopBorder + strip; }
int32_t TQWaveviewLayout::frequencyBottom() const { return bottom - g_TQDisplay_BottomBorder - notation; }

// Takes a snapshot of the current sizes. Without a window the client edges stay 0, but the strip,
// notation and left panel sizes are still read.
TQWaveviewLayout TQCurrentWaveviewLayout() {
  TQWaveviewLayout l;
  RECT client{};
  if (windowThere()) GetWaveviewWinClientRect(waveviewWin, &client);
  l.top = client.top;
  l.bottom = client.bottom;
  l.left = client.left;
  l.right = client.right;
  l.strip = TQWaveStripHeight();
  l.notation = TQWaveviewNotationHeight();
  l.leftPanel = waveviewTimeOrigin();
  return l;
}

// ---- Scroll bars ----

bool SetWaveviewScrollBars(bool enable, bool onlyIfStavesChanged) {
  // The stave total stands in for the notation content height, so an unchanged total lets the
  // caller skip the whole update. The total is remembered on forced updates too.
  const int32_t staves = TQNStaves();
  if (onlyIfStavesChanged && staves == s_lastStaves) return false;
  s_lastStaves = staves;
  // The content heights have to be renewed before the offsets are clamped against them; otherwise
  // a shrunken area would keep an offset past its end.
  waveviewVMax = frequencyContentHeight();
  const TQWaveviewLayout l = TQCurrentWaveviewLayout();
  const int32_t F = l.frequencyHeight(), V = l.notationVisible();
  waveviewVScroll = std::max(0, std::min(waveviewVScroll, waveviewVMax - F));
  // Matches the sum of TQTrackHeight over the tracks: a one-stave track, a two-stave track and an
  // audio track make 4 staves, hence 4 track spacings.
  notationVMax = staves * g_TQDisplay_TrackSpacing;
  notationVScroll = std::max(0, std::min(notationVScroll, notationVMax - V));

  const int32_t x = l.right - kBarWidth - g_TQDisplay_RightBorder;
  setBar(waveviewWinData[0], waveviewVScroll, waveviewVMax - F, F, enable, F < waveviewVMax);
  placeBar(waveviewWinData[0], x, l.frequencyTop(), kBarWidth, F);
  setBar(notationWinData[0], notationVScroll, notationVMax - V, V, enable, V < notationVMax);
  // The bar starts at the frequency area's bottom plus the divider height less kBarWidth: with a
  // divider of 20 pixels, 4 pixels below that bottom.
  placeBar(notationWinData[0], x,
           l.bottom - g_TQDisplay_BottomBorder - l.notation + g_TQDisplay_NotationDividerHeight - kBarWidth,
           kBarWidth, V);
  RepositionTQWVTooltips(waveviewSubTB, waveviewSubTBn);
  return true;
}

// Sets position and size but not the range. With x at -1, and y 15 above the bottom for a height
// of 16, one pixel of the bar hangs over the left and bottom edges.
void TQPlaceWaveviewHScrollBar() {
  if (!windowThere()) return;
  RECT client{};
  GetClientRect(waveviewWin, &client);
  placeBar(waveviewWinData[1], -1, client.bottom - 15, client.right - 13, kBarWidth);
}

// Returns 1 when the control is one of the three bars, even if nothing moves, and 0 otherwise. For
// the indicator part the new offset is read from the control, so a caller such as
// WaveviewMultSeldragupdate must set the control's value before calling.
int HandleWaveviewScroll(WindowRef window, ControlRef control, int part) {
  if (!control || window != waveviewWin || !windowThere()) return 0;
  const TQWaveviewLayout l = TQCurrentWaveviewLayout();
  double offset = 0;
  int32_t maximum = 0, page = 0;
  if (control == waveviewWinData[1]) {
    offset = waveviewHScroll;
    maximum = waveviewHMax;
    page = l.right - l.leftPanel;
  } else if (control == waveviewWinData[0]) {
    offset = waveviewVScroll;
    maximum = waveviewVMax - l.frequencyHeight();
    page = l.frequencyHeight();
  } else if (control == notationWinData[0]) {
    offset = notationVScroll;
    maximum = notationVMax - l.notationVisible();
    page = l.notationVisible();
  } else {
    return 0;
  }
  // Drops the fraction of the horizontal offset, so steps are counted from a whole pixel.
  const int32_t current = static_cast<int32_t>(offset);
  int32_t target = current;
  switch (part) {
    case tb::kControlUpButtonPart: target = current - kLineStep; break;
    case tb::kControlDownButtonPart: target = current + kLineStep; break;
    // A page step keeps one line step of the old view in sight: a page of 400 moves 384. A page of
    // 20 would leave 4, so the step is raised to 16.
    case tb::kControlPageUpPart: target = current - std::max(kLineStep, page - kLineStep); break;
    case tb::kControlPageDownPart: target = current + std::max(kLineStep, page - kLineStep); break;
    case kPartIndicator: target = tb::GetControlValue(control); break;
    default: return 1;
  }
  // The inner max turns a negative maximum, from content smaller than its view, into 0, which pins
  // the offset at the start.
  target = std::max(0, std::min(target, std::max(0, maximum)));
  if (control == waveviewWinData[1])
    waveviewHScroll = static_cast<float>(target);
  else if (control == waveviewWinData[0])
    waveviewVScroll = target;
  else
    notationVScroll = target;
  tb::SetControlValue(control, target);
  if (target != current) {
    Window_ForceWholeRedraw(waveviewWin);
    RepositionTQWVTooltips(waveviewSubTB, waveviewSubTBn);
  }
  return 1;
}

// ---- Time ----

void TQEnsureTimeDisplayed(bool toLeft, float start, float end) {
  // A negative start means there is no time to show.
  if (start < 0) return;
  const TQWaveviewLayout l = TQCurrentWaveviewLayout();
  const int32_t R = l.right - kBarWidth, L = l.left, W = R - L, M = l.leftPanel;
  const double Z = pixelsPerSecond();
  // An end of -1 stands for the end of the track.
  const double e = end == -1.0f ? currentTrackDuration() : static_cast<double>(end);
  const int32_t xs = static_cast<int32_t>(start * Z + M);
  const int32_t xe = static_cast<int32_t>(M + Z * e);
  // Largest offset wanted when scrolling right: it puts the end time at 7/8 of the time area. With
  // W 900, M 100 and xe 2100 the limit is 1300, and the end appears at 800, which is 700 of 800
  // pixels in.
  const int32_t limit = std::max(0, xe - M - 7 * (W - M) / 8);
  const int32_t shown = static_cast<int32_t>(waveviewHScroll + 0.5f);
  int32_t candidate = 0, upper = 0;
  if (!toLeft) {
    // Places the start just inside the right edge, so the view moves as little as possible. With W
    // 900 and xs 1200 the offset is 306 and the start appears at 894.
    candidate = std::min(waveviewHMax, std::max(0, xs - W + kEnsureMargin));
    upper = R + shown - kEnsureMargin;
  } else {
    // Places the start just right of the left panel. Here the start already counts as out of view
    // once it enters the last eighth of the time area, so that some of what follows it is visible.
    candidate = std::min(waveviewHMax, std::max(0, xs - M - kEnsureMargin));
    upper = R + shown - (W - M) / 8;
  }
  int32_t h = std::min(candidate, limit);
  const float lower = static_cast<float>(M + L) + waveviewHScroll + kEnsureMargin;
  const bool before = static_cast<float>(xs) < lower;
  // A start hidden on the left is brought to the left edge whatever toLeft says, and the limit
  // from the end time is not applied, since it could leave the start out of view.
  if (before) h = std::min(waveviewHMax, std::max(0, xs - M - kEnsureMargin));
  // The start already lies between the two bounds, so the view stays put.
  if (!before && !(upper < xs)) return;
  const bool moved = static_cast<float>(h) != waveviewHScroll;
  waveviewHScroll = static_cast<float>(h);
  setControlValue(waveviewWinData[1], h);
  if (moved && windowThere()) {
    Window_ForceWholeRedraw(waveviewWin);
    RepositionTQWVTooltips(waveviewSubTB, waveviewSubTBn);
  }
}

void TQScrollWaveviewToTrackEnd() {
  if (!windowThere()) return;
  // A view that fits the song, zoomed in, shows the end already.
  if (waveviewTimeZoomFit && waveviewTimeZoom != waveviewMinTimeZoomFactor) return;
  // The work area grows with the recording before it is scrolled along.
  setWaveViewWinSize();
  // Read after setWaveViewWinSize, so the width used below belongs to the updated window.
  RECT client{};
  GetWaveviewWinClientRect(waveviewWin, &client);
  const double end = sampleBlockStartTime(TQCurrentTrack().nSampleBlocks, 0u);
  const auto x = static_cast<int32_t>(waveviewTimeOrigin() + end * waveviewTimeZoom * waveviewTimeScale +
                                      g_TQDisplay_WaveEndXOnStave + g_TQDisplay_StaveEndXOnPage +
                                      g_TQDisplay_RightBorder);
  // Brings the right end of the content, including the stave and page margins, to the client's
  // right edge. A song narrower than the window gives 0.
  const int32_t h = std::max(0, x - (client.right - client.left));
  if (static_cast<float>(h) == waveviewHScroll) return;
  waveviewHScroll = static_cast<float>(h);
  setControlValue(waveviewWinData[1], h);
  Window_ForceWholeRedraw(waveviewWin);
}

// ---- Pitch extents ----

namespace {

// The row of the nearest semitone from pitch in direction step (-1 down,
// 1 up, never past 1 or 126) that is a natural of another diatonic line
// than pitch's own; 0 when there is none.
int32_t neighbouringNaturalRow(int pitch, int step, int key, int transposition, int32_t H, uint8_t DL, uint8_t DH) {
  int line = 0, accidental = 0;
  float deviation = 0;
  convertSemitoneToDiatonic(pitch, key, transposition, line, accidental, deviation);
  // Semitones on the same line or needing an accidental are passed over. In C major without
  // transposition, going up from 60 skips 61 and stops at 62.
  for (int j = pitch + step; j >= 1 && j <= 126; j += step) {
    int otherLine = 0, otherAccidental = 0;
    convertSemitoneToDiatonic(j, key, transposition, otherLine, otherAccidental, deviation);
    if (otherLine != line && otherAccidental == 0) return convertSemitoneToDiatonicY(j, key, transposition, H, DL, DH);
  }
  return 0;
}

}  // namespace

// Rows grow downwards, so the higher neighbour gives top and the lower one bottom. When both scale
// flags are set the two results are averaged: rows 100 to 120 and 110 to 126 give 105 to 123. With
// neither flag both stay 0.
void TQPitchRowsForLayout(int pitch, uint32_t scaleMode, int keySignature, int transposition, int32_t H, float S,
                          float L0, uint8_t DL, uint8_t DH, int32_t& top, int32_t& bottom) {
  top = bottom = 0;
  int32_t count = 0;
  if (scaleMode & kTQScaleDiatonic) {
    bottom += neighbouringNaturalRow(pitch, -1, keySignature, transposition, H, DL, DH);
    top += neighbouringNaturalRow(pitch, 1, keySignature, transposition, H, DL, DH);
    ++count;
  }
  if (scaleMode & kTQScaleFrequency) {
    bottom += convertSemitoneToLogY(pitch - 1, H, S, L0) + 4;
    top += convertSemitoneToLogY(pitch + 1, H, S, L0) - 3;
    ++count;
  }
  if (count > 0) {
    top /= count;
    bottom /= count;
  }
}

void TQGetPitchYCoords(int pitch, int32_t& top, int32_t& bottom) {
  int32_t H = 0;
  float FL = 0, FH = 0, S = 0, L0 = 0, deviation = 0;
  uint8_t DL = 0, DH = 0;
  int8_t accidental = 0;
  setupWaveviewDisplayRanges(H, FL, FH, S, L0, DL, DH, accidental, deviation);
  const TunewrightTrack& t = TQCurrentTrack();
  signed char transposition = 0;
  // The logarithmic rows take no transposition, so the instrument is looked up just for the
  // diatonic scale. The sign is reversed when it is passed on below.
  if (g_TQScaleMode & kTQScaleDiatonic) getMIDIProgram(t.instrumentName, &transposition);
  TQPitchRowsForLayout(pitch, g_TQScaleMode, t.keySignature, -transposition, H, S, L0, DL, DH, top, bottom);
}

// For a missing note the outputs are left untouched, so callers must initialise them. The pitch
// index is clamped to the chord array, not to the note's own pitch count.
void TQGetTQNoteYCoords(uint32_t note, int pitchIndex, int32_t& top, int32_t& bottom) {
  const NotesFound* n = currentNote(note);
  if (!n) return;
  const int index = std::clamp(pitchIndex, 0, static_cast<int>(kTQMaxPitchesInChord) - 1);
  TQGetPitchYCoords(n->pitch[index].midiPitch, top, bottom);
}

// ---- Vertical scrolling ----

void TQSetWaveviewVScrollToYCoords(int32_t top, int32_t bottom, bool redraw) {
  const TQWaveviewLayout l = TQCurrentWaveviewLayout();
  // Centres the rows in the area: rows 500 to 520 with a height of 400 give 510 - 200 = 310.
  // setFrequencyScroll then applies the content limits.
  setFrequencyScroll(l, std::max(0, (top + bottom) / 2 - l.frequencyHeight() / 2), redraw);
}

void TQSetWaveviewVScrollToTQNote(uint32_t note, int pitchIndex, bool redraw) {
  int32_t top = 0, bottom = 0;
  TQGetTQNoteYCoords(note, pitchIndex, top, bottom);
  TQSetWaveviewVScrollToYCoords(top, bottom, redraw);
}

void TQSetWaveviewVScrollToPitch(int pitch, bool redraw) {
  int32_t top = 0, bottom = 0;
  TQGetPitchYCoords(pitch, top, bottom);
  TQSetWaveviewVScrollToYCoords(top, bottom, redraw);
}

void TQSetWaveviewVScrollToNearestTQNote(int32_t x, bool redraw) {
  const TunewrightTrack& t = TQCurrentTrack();
  // Without notes the view is centred on the staves of the instrument's first clef, or on a treble
  // clef when it has none.
  if (!t.notes || t.nNotes == 0) {
    signed char transposition = 0;
    ClefsForInstrument clefs{};
    getMIDIProgram(t.instrumentName, &transposition, -1, nullptr, &clefs);
    transposition = static_cast<signed char>(-transposition);
    const int kind = clefs.count > 0 ? clefs.clef[0] : kTrebleClef;
    int a = 0, b = 0;
    ClefsForInstrument one{};
    one.count = 1;
    // A two-stave clef is measured one clef at a time: b comes from the treble stave and a from
    // the bass, so the midpoint falls between the two staves.
    if (kind == kTwoStaveClef) {
      int unused = 0;
      one.clef[0] = kTrebleClef;
      calcStaveLines(&one, transposition, &unused, &b);
      one.clef[0] = kBassClef;
      calcStaveLines(&one, transposition, &a, &unused);
    } else {
      one.clef[0] = static_cast<unsigned char>(kind);
      calcStaveLines(&one, transposition, &a, &b);
    }
    // Adding 1 rounds the midpoint up: 64 and 77 give 71.
    TQSetWaveviewVScrollToPitch((a + b + 1) / 2, redraw);
    return;
  }
  // x is a content column, scroll offset included, not a window column.
  const double time = (x - waveviewTimeOrigin() + 1) / pixelsPerSecond();
  uint32_t chosen = 0;
  double best = kNoNearest;
  for (uint32_t i = 0; i < t.nNotes; ++i) {
    const NotesFound& n = t.notes[i];
    if (!TQNotePresent(&n, -1, -1.0f)) continue;
    // The first present note sounding at this time, within a millisecond, ends the search; failing
    // that, the nearest one by its start or end is kept.
    if (n.harmonicStartTime - 0.001 <= time && time < n.harmonicEndTime + 0.001) {
      chosen = i;
      break;
    }
    const double distance = n.harmonicStartTime > time ? n.harmonicStartTime - time
                            : n.harmonicEndTime < time  ? time - n.harmonicEndTime
                                                        : kNoNearest;
    if (distance < best) {
      best = distance;
      chosen = i;
    }
  }
  // Halving the pitch count picks the middle of a chord: index 1 of three pitches, index 2 of
  // four.
  TQSetWaveviewVScrollToTQNote(chosen, t.notes[chosen].nPitches / 2, redraw);
}

void TQEnsureYCoordsVisible(int32_t top, int32_t bottom, bool redraw) {
  const TQWaveviewLayout l = TQCurrentWaveviewLayout();
  int32_t offset = waveviewVScroll;
  bool moved = false;
  // With a strip of 30, a border of 10 and an offset of 200, a top row of 220 lies above the first
  // visible row, 240, and the offset becomes 180.
  if (top < l.strip + g_TQDisplay_TopBorder + offset) {
    offset = top - l.strip - g_TQDisplay_TopBorder;
    moved = true;
  }
  // Tested against the offset just corrected, so if the rows are taller than the area the bottom
  // one decides.
  if (bottom > l.frequencyBottom() + offset) {
    offset = bottom - l.frequencyBottom();
    moved = true;
  }
  if (!moved) return;
  setFrequencyScroll(l, offset, redraw);
}

void TQEnsureNoteVisible(uint32_t note, int pitchIndex, bool redraw) {
  int32_t top = 0, bottom = 0;
  TQGetTQNoteYCoords(note, pitchIndex, top, bottom);
  TQEnsureYCoordsVisible(top, bottom, redraw);
}

bool TQNoteIsVisible(uint32_t note) {
  const NotesFound* n = currentNote(note);
  if (!n) return false;
  // Converts the margin to seconds at the current zoom: 32 pixels at 160 pixels per second are 0.2
  // s.
  const float margin = static_cast<float>(kVisibleMargin / pixelsPerSecond());
  // Measured against the time range last drawn, not the current scroll offset, and the note must
  // lie inside it by the margin at both ends.
  return n->harmonicEndTime + margin < g_TQLastDrawnEndTime && g_TQLastDrawnStartTime <= n->harmonicStartTime - margin;
}

// ---- Track layout ----

int32_t TQTrackHeight(uint32_t track) {
  // A missing track has no height, so callers may ask about an index past the end.
  if (track >= trackCount()) return 0;
  if (holdsAudio(track)) return g_TQDisplay_TrackSpacing;
  return tunewrightTracks.track[track].nStaves * g_TQDisplay_TrackSpacing;
}

int32_t TQTrackY(uint32_t track) {
  if (!trackDragRunning() || track >= trackCount()) return plainTrackY(track);
  const uint32_t D = static_cast<uint32_t>(g_TQDragTrack), P = static_cast<uint32_t>(g_TQDragToTrack);
  // The dragged track sits after the tracks before the target, itself left out. With four tracks
  // of height 100 and track 0 dragged to 3, it is drawn at 200.
  if (track == D) {
    int32_t y = 0;
    for (uint32_t t = 0; t < std::min(P, trackCount()); ++t)
      if (t != D) y += TQTrackHeight(t);
    return y;
  }
  int32_t y = plainTrackY(track);
  // Tracks between the target and the old place make room or close the gap. Dragging track 0 to 3
  // moves tracks 1 and 2 up by its height; dragging 3 to 1 moves them down.
  if (P <= track && track < D) y += TQTrackHeight(D);
  if (D < track && track < P) y -= TQTrackHeight(D);
  return y;
}

int32_t TQNStaves() {
  int32_t staves = 0;
  for (uint32_t t = 0; t < trackCount(); ++t) staves += holdsAudio(t) ? 1 : tunewrightTracks.track[t].nStaves;
  return staves;
}

// y is a row of the notation content in the plain track order, ignoring a running drag. A row
// above the first or below the last track returns the track count, which is not a valid index.
uint32_t TQTrackAtY(int32_t y) {
  int32_t top = 0;
  for (uint32_t t = 0; t < trackCount(); ++t) {
    const int32_t height = TQTrackHeight(t);
    if (y >= top && y < top + height) return t;
    top += height;
  }
  return trackCount();
}

// ---- Transitions ----

void TQDoTrackNoteScrollTransition(int32_t track, float time, bool alignRight) {
  const TQWaveviewLayout l = TQCurrentWaveviewLayout();
  // A negative time leaves the horizontal position alone, just as a negative track leaves the
  // vertical one alone.
  if (time >= 0) {
    g_TQTrackTransitionPrevHScroll = static_cast<int32_t>(waveviewHScroll);
    const int32_t x = static_cast<int32_t>(pixelsPerSecond() * time);
    // Keeps 64 pixels between the time and the chosen edge. For x 2000 and a visible width of 800,
    // aligning right gives 1264, so the time appears at 736; aligning left gives 1936.
    const int32_t offset =
        alignRight ? x - (l.right - l.leftPanel) + kTransitionMargin : x - kTransitionMargin;
    g_TQTrackTransitionNewHScroll = std::max(0, std::min(offset, waveviewHMax));
    TQSetWaveviewVScrollToNearestTQNote(offset, false);
    waveviewHScroll = static_cast<float>(g_TQTrackTransitionNewHScroll);
    // Clamps and refreshes the vertical bars after the move. This can change notationVScroll, so
    // it has to come before that value is recorded below.
    SetWaveviewScrollBars(true, false);
  }
  g_TQTrackTransitionPrevTrack = g_TQCurrentTrack;
  g_TQTrackTransitionPrevVScroll = notationVScroll;
  int32_t next = notationVScroll;
  if (track >= 0) {
    const uint32_t t = static_cast<uint32_t>(track);
    const int32_t N = l.notation, h = TQTrackHeight(g_TQCurrentTrack);
    const int32_t margins = g_TQDisplay_NotationDividerHeight + g_TQDisplay_GeneralBorder;
    if (h < N) {
      // A track that fits is moved just far enough to show it whole. With N 200, margins of 10 and
      // no scroll, a bottom edge at 300 gives 110; a track already in view keeps the offset.
      if (TQTrackY(t + 1) + margins > N + notationVScroll)
        next = TQTrackY(t + 1) - N + margins;
      else if (TQTrackY(t) < notationVScroll)
        next = TQTrackY(t);
    } else {
      // A track at least as tall as the area is centred, cutting the excess equally at both ends:
      // Y 500, N 200 and h 300 give 550.
      next = TQTrackY(t) - (N - h) / 2;
    }
  }
  // Recorded as the target; notationVScroll itself is not set to it here.
  g_TQTrackTransitionNewVScroll = std::max(0, next);
  // The countdown is restarted if the vertical target differs or a time was given. Otherwise its
  // position is kept, and the redraw below depends on whether it is still nonzero.
  if (g_TQTrackTransitionNewVScroll != g_TQTrackTransitionPrevVScroll || time >= 0)
    g_TQTrackTransitionPos = g_TQNTrackTransitions;
  g_TQTrackTransitionStartTime = Time_Monotonic();
  if (g_TQTrackTransitionPos != 0 && windowThere()) Window_ForceWholeRedraw(waveviewWin);
}

void TQWaveviewTrackChanged(uint32_t previous, uint32_t current) {
  (void)previous;
  // The time of -1 keeps the horizontal position, so changing track scrolls the notation alone.
  TQDoTrackNoteScrollTransition(static_cast<int32_t>(current), -1.0f, false);
}

bool TQProcessJumpButton() {
  const TunewrightTrack& t = TQCurrentTrack();
  // Checks the stored note index against the current track, whose notes may be absent or fewer
  // than the index needs.
  auto noteThere = [&](int32_t note) { return note >= 0 && t.notes && static_cast<uint32_t>(note) < t.nNotes; };
  switch (g_TQOverJumpButton) {
    case 1:
      // A jump without a target returns false and leaves the view as it is, whereas a button value
      // outside 1 to 4 returns true without doing anything.
      if (g_TQJumpToPrevTrack < 0) return false;
      TQDoTrackNoteScrollTransition(g_TQJumpToPrevTrack, -1.0f, false);
      return true;
    case 2:
      if (g_TQJumpToNextTrack < 0) return false;
      TQDoTrackNoteScrollTransition(g_TQJumpToNextTrack, -1.0f, false);
      return true;
    case 3:
      if (!noteThere(g_TQJumpToPrevNote)) return false;
      // Going back aligns the note's end with the right edge; going forward, the next case aligns
      // the note's start with the left. Both pass track -1, so the notation does not scroll to
      // another track.
      TQDoTrackNoteScrollTransition(-1, t.notes[g_TQJumpToPrevNote].harmonicEndTime, true);
      return true;
    case 4:
      if (!noteThere(g_TQJumpToNextNote)) return false;
      TQDoTrackNoteScrollTransition(-1, t.notes[g_TQJumpToNextNote].harmonicStartTime, false);
      return true;
    default: return true;
  }
}
