// wave_clicks.cpp - the wave view's click handler. The window's event
// handler turns each press into a click event and the shell's click router
// hands it here; when the pointer then moves far enough the drag framework
// sends a drag start to the same handler. From what the hit test found under
// the pointer (waveview/hit_testing.h) a click selects notes, pitches, noise
// groups, barlines, tracks and time ranges, places copied time, opens the
// context menus or the instrument dialog; a drag start creates a note or
// starts one of the object drags, the rubber band or the hand drag, whose
// handlers (waveview/waveview_editing.h) it installs in the shell's drag
// framework.
//
// Every edit stores its undo step (waveview/undo_ring.h) before it changes
// anything, changes the song under TQNotesGroupsNoiseMutex and asks the
// rhythm stage to follow. Main thread only.
#include "harmonics/note_cuts.h"
#include "waveview/wave_clicks.h"

#include <algorithm>
#include <cstring>

#include "audio_io/playback.h"
#include "harmonics/group_display.h"
#include "harmonics/group_playback.h"
#include "instruments/similar_notes.h"
#include "instruments/training_window.h"
#include "rhythm/stage/rhythm_stage.h"
#include "runtime/events.h"
#include "runtime/keyboard.h"
#include "runtime/threads/threads.h"
#include "runtime/windows.h"
#include "song/bar_insertion.h"
#include "song/bars.h"
#include "song/engine_settings.h"
#include "song/harmonic_group.h"
#include "song/noise_groups.h"
#include "song/note_edits.h"
#include "song/note_order.h"
#include "song/note_queries.h"
#include "song/note_storage.h"
#include "song/sample_blocks.h"
#include "song/save_state.h"
#include "song/selection.h"
#include "song/song_model.h"
#include "song/track_edits.h"
#include "song/track_storage.h"
#include "song/view_state.h"
#include "waveview/display_defaults.h"
#include "waveview/clipboard_audio.h"
#include "waveview/display_modes.h"
#include "waveview/hit_testing.h"
#include "waveview/mappings.h"
#include "waveview/notation_margin.h"
#include "waveview/scrolling.h"
#include "waveview/selection.h"
#include "waveview/shell_calls.h"
#include "waveview/sub_toolbar.h"
#include "waveview/time_clipboard.h"
#include "waveview/undo_ring.h"
#include "waveview/waveview_editing.h"
#include "waveview/waveview_size.h"
#include "waveview/waveview_window.h"

bool g_TQAddingNewHarmonic = false;

namespace {

// Mac key codes of the modifier keys, read when the click arrives.
constexpr int kKeyCommand = 55, kKeyShift = 56, kKeyOption = 58, kKeyControl = 59;
constexpr double kTuning = 440.0;  // Hz of A4
// Blocks a created note lasts, and blocks before the end of the analysis
// after which no note can be created.
constexpr double kNewNoteBlocks = 2.0;
constexpr uint32_t kNoNewNoteBlocks = 3;
// The rhythm options of a whole-track recomputation after a created note
// moved the score start.
constexpr unsigned kRhythmAfterNewNote = kRhythmCallerEdit;
// Pixels the editable width stops short of the right border (the scroll
// bar).
constexpr int32_t kScrollBarWidth = 16;

// Direction of the last shift-extension: 1 towards later notes, times and
// higher pitches, -1 towards earlier ones.
int32_t editDirection = 1;
// Window position of the last single click: the anchor of rubber-band and
// hand drags.
struct ClickPoint {
  int32_t x = 0, y = 0;
} lastClickPtrInfo;

// TQNotesGroupsNoiseMutex held from the click's preamble until it returns or
// hands over to something that takes the lock itself.
class NotesLock {
 public:
  void take() {
    if (held_) return;
    WaitForSingleObject(TQNotesGroupsNoiseMutex, kNTWaitForever);
    held_ = true;
  }
  void release() {
    if (!held_) return;
    ReleaseMutex(TQNotesGroupsNoiseMutex);
    held_ = false;
  }
  ~NotesLock() { release(); }

 private:
  bool held_ = false;
};

// What a click is about, worked out once in the preamble.
struct Click {
  int kind = 0;
  int32_t x = 0, y = 0;  // window position, y downwards
  int32_t px = 0;        // content x (the horizontal scroll added right of the left panel)
  bool command = false, shift = false, option = false, control = false;
  double t = -1.0;  // click time, unaligned
  double tc = -1.0;  // click time aligned to a block; -1 on the left panel
  float fc = 0.0f;   // frequency of the row, 0 outside the frequency area
  bool inPerf = false;
  double D = 0.0;  // the current track's audio duration
  int32_t leftPanel = 0;
};

TunewrightTrack& track() { return TQCurrentTrack(); }
bool validTrack(int32_t t) { return t >= 0 && static_cast<uint32_t>(t) < tunewrightTracks.nTracks; }
bool noteHovered() {
  const TunewrightTrack& t = track();
  return g_TQOverNote >= 0 && t.notes && static_cast<uint32_t>(g_TQOverNote) < t.nNotes;
}
NotesFound& hoveredNote() { return track().notes[g_TQOverNote]; }
bool audioTrack() { return (track().flags & kTQTrackAnalysedAudio) != 0; }
bool noteMode() { return g_TQNoteMode == kTQNoteBlocks; }
bool bendMode() { return g_TQNoteMode == kTQNoteBends; }
bool hires() { return g_TQDrawHiresInLoresDisplay; }
double blockDuration() { return track().sampleBlockDuration; }

void redraw() {
  if (WindowExists(waveviewWin)) Window_ForceWholeRedraw(waveviewWin);
}

void clearTimeSelection() {
  g_TQSelectedTimeStart = g_TQSelectedTimeEnd = -1.0f;
  g_TQSelectedScoreBarStart = g_TQSelectedScoreBarEnd = -1.0f;
  g_TQUsingTimeSelection = false;
}

// A time selection of one point on this track, at time with score bar bar.
void collapseTimeSelection(float time, float bar) {
  g_TQSelectedTimeStart = g_TQSelectedTimeEnd = time;
  g_TQSelectedScoreBarStart = g_TQSelectedScoreBarEnd = bar;
  g_TQMultitrackTimeSelection = false;
  g_TQUsingTimeSelection = true;
  editDirection = 1;
}

NoiseGroup* hoveredNoiseGroup() { return g_TQOverNoiseId >= 0 ? getNoiseGroupFromNoiseId(g_TQOverNoiseId) : nullptr; }
int noiseIndex(const NoiseGroup* g) { return static_cast<int>(g - track().noiseGroups); }
// Groups attached to a note go with its pitch: they are not picked alone.
bool attachedNoise(const NoiseGroup& g) { return (g.flags & kTQNoiseRelative) != 0; }

// The undo step of an edit of the whole song.
void storeSongUndo() { updateTQUndoBuffer(nullptr); }

// ---- The preamble ----

// The frequency area's layout as the paint last worked it out.
struct FrequencyLayout {
  int32_t H = 0;
  float FL = 0, FH = 0, S = 0, L0 = 0;
  uint8_t DL = 0, DH = 0;
};
FrequencyLayout frequencyLayout() {
  FrequencyLayout f;
  int8_t accidental = 0;
  float deviation = 0;
  setupWaveviewDisplayRanges(f.H, f.FL, f.FH, f.S, f.L0, f.DL, f.DH, accidental, deviation);
  return f;
}

// Fills the click's times, frequency and area; false when the click lies
// outside the parts of the window that take clicks.
bool locateClick(Click& c) {
  const TQWaveviewLayout l = TQCurrentWaveviewLayout();
  if (!g_TQOverNotationDivider &&
      (c.x < g_TQDisplay_LeftBorder || c.x >= l.right - g_TQDisplay_RightBorder - kScrollBarWidth))
    return false;
  c.leftPanel = l.leftPanel;
  c.D = sampleBlockStartTime(track().nSampleBlocks, 0u);
  const double pps = static_cast<double>(waveviewTimeZoom) * waveviewTimeScale;
  c.px = c.x < l.leftPanel ? c.x : c.x + static_cast<int32_t>(waveviewHScroll);
  c.t = pps > 0 ? (c.px - l.leftPanel + 1) / pps : 0.0;
  if (c.px < l.leftPanel)
    c.tc = -1.0;
  else
    c.tc = std::min(c.D, alignTimeToSampleBlock(c.t));

  const int32_t notationTop = l.bottom - g_TQDisplay_BottomBorder - l.notation;
  if (c.y >= l.frequencyTop() && c.y < notationTop) {
    c.inPerf = true;
    const FrequencyLayout f = frequencyLayout();
    const int32_t row = c.y - 1 + waveviewVScroll;
    if (row > l.frequencyTop() && row < l.frequencyTop() + f.H)
      c.fc = convertYToFrequency(row, track().keySignature, g_TQCurrentTransposition, f.H, f.FL, f.FH, f.S, f.L0,
                                 f.DL, f.DH);
  } else if (c.y >= l.frequencyTop() && c.y < l.bottom - g_TQDisplay_BottomBorder - g_TQDisplay_GeneralBorder) {
    c.inPerf = false;
  } else if (g_TQOverNotationDivider) {
    c.inPerf = true;
  } else {
    return false;
  }
  return true;
}

// Whether fc lies in the displayed frequency range.
bool frequencyShown(float fc) {
  const FrequencyLayout f = frequencyLayout();
  return fc >= f.FL && fc < f.FH;
}

// ---- Placing copied time ----

void placeCopiedTime(const Click& c) {
  const bool single = c.kind == kTQClick || c.kind == kTQOptionClick;
  if (!single) return;
  const bool pastable = g_TQPlaceObject == kTQObjectRangeTime || g_TQPlaceObject == kTQObjectRangeObjects;
  const TunewrightTrack& t = track();
  const bool onBarline = g_TQOverBarline >= 0 && t.nBarlines > 0;
  if (pastable && noteHovered() && c.inPerf) {
    TQundonoteslist list;
    initNotesList(&list, g_TQCurrentTrack);
    updateTQUndoBuffer(&list);
    const NotesFound& n = hoveredNote();
    pasteTimeFromClipboard(n.harmonicStartTime, n.harmonicEndTime - n.harmonicStartTime, 0, false);
    currTQUndoStored = false;
  } else if (pastable && !onBarline && !g_TQOverScoreStart && !g_TQOverInstrument) {
    TQundonoteslist list;
    initNotesList(&list, g_TQCurrentTrack);
    updateTQUndoBuffer(&list);
    pasteTimeFromClipboard(static_cast<float>(c.tc), 0.0f, 0, false);
    currTQUndoStored = false;
  }
  if (c.kind == kTQOptionClick) g_TQPlaceObject = 0;
  redraw();
  setWaveviewSaved(false);
}

// ---- Single clicks ----

// Shift-click on a note: extends the note selection (or, when only this
// note is selected, its pitches) from the anchor to the clicked note.
void extendNoteSelection() {
  const TunewrightTrack& t = track();
  const int32_t clicked = g_TQOverNote;
  int32_t first = -1, last = -1;
  TQGetSelectedNoteRange(&first, &last);
  if (first != clicked || last != clicked) {
    const int32_t anchor = editDirection == 1 ? first : last;
    if (editDirection == 1 && clicked < anchor) editDirection = -1;
    else if (editDirection == -1 && clicked > anchor) editDirection = 1;
    const int32_t lo = std::min(anchor, clicked), hi = std::max(anchor, clicked);
    TQClearNoteSelection(true);
    for (int32_t i = lo; i <= hi && static_cast<uint32_t>(i) < t.nNotes; ++i)
      if (TQNotePresent(&t.notes[i], -1, -1.0f)) TQAddNoteSelection(i);
    return;
  }
  const NotesFound& n = t.notes[clicked];
  if (g_TQOverNotePitch < 0 || g_TQOverNotePitch >= n.nPitches) return;
  uint8_t lowest = 255, highest = 0;
  TQGetSelectedPitchRange(clicked, &lowest, &highest);
  const int anchor = editDirection == 1 ? lowest : highest;
  const int target = n.pitch[g_TQOverNotePitch].midiPitch;
  if (editDirection == 1 && target < anchor) editDirection = -1;
  else if (editDirection == -1 && target > anchor) editDirection = 1;
  const int lo = std::min(anchor, target), hi = std::max(anchor, target);
  TQClearNoteSelection(true);
  for (int p = 0; p < n.nPitches; ++p)
    if (n.pitch[p].midiPitch >= lo && n.pitch[p].midiPitch <= hi) TQAddNoteSelection(clicked, p);
}

// Shift-click on a noise group: the range of the selected groups is carried
// to the clicked one and every free group inside it is selected.
void extendNoiseSelection(const NoiseGroup& clicked) {
  TunewrightTrack& t = track();
  if (TQNSelectedNoiseGroups() == 0) {
    TQAddNoiseSelection(noiseIndex(&clicked));
    return;
  }
  double a = 0, b = 0, start = 0, end = 0;
  TQGetSelectedNoiseRange(&a, &b);
  TQGetNoiseGroupTimeRange(&clicked, &start, &end);
  const double lo = a < start ? a : start, hi = a < start ? end : b;
  for (uint32_t i = 0; i < t.nNoiseGroups; ++i) {
    const NoiseGroup& g = t.noiseGroups[i];
    if (attachedNoise(g)) continue;
    double s = 0, e = 0;
    TQGetNoiseGroupTimeRange(&g, &s, &e);
    if (s >= lo && e <= hi)
      TQAddNoiseSelection(static_cast<int>(i));
    else
      TQRemoveNoiseSelection(static_cast<int>(i));
  }
}

void clickPerformanceArea(const Click& c) {
  NoiseGroup* noise = hoveredNoiseGroup();
  if (noteHovered()) {
    if (c.shift && g_TQnSelectedNotes > 0 && !TQDisplayingTimeSelection()) {
      extendNoteSelection();
    } else if (c.command && g_TQnSelectedNotes > 0) {
      TQToggleNoteSelection(g_TQOverNote, g_TQOverNotePitch);
    } else {
      // A click on a selected pitch in note display mode keeps a multiple
      // selection, so that all of it can be dragged.
      if (!(noteMode() && TQIsSelectedNote_CT(g_TQOverNote, g_TQOverNotePitch))) {
        TQClearNoteSelection(true);
        TQAddNoteSelection(g_TQOverNote, g_TQOverNotePitch);
      }
      if (!c.shift) clearTimeSelection();
      editDirection = 1;
    }
  } else if (noise) {
    if (c.shift && !attachedNoise(*noise)) {
      extendNoiseSelection(*noise);
    } else if (c.command) {
      if (noise->selected)
        TQRemoveNoiseSelection(noiseIndex(noise));
      else
        TQAddNoiseSelection(noiseIndex(noise));
    } else if (bendMode() || !noise->selected) {
      TQClearNoteSelection(true);
      TQAddNoiseSelection(noiseIndex(noise));
    }
  } else if (!g_TQOverInstrument && !c.command && !c.shift) {
    TQClearNoteSelection(true);
  }
}

// The groups of the high-resolution display: the instrument training
// store while it is shown, else the main store.
HarmonicGroup* displayedGroups(uint32_t* count) {
  if (g_TQDrawInstrumentHarmonicGroups) {
    *count = g_TQNInstrumentHarmonicGroups;
    return g_TQInstrumentHarmonicGroup;
  }
  *count = g_TQNHarmonicGroups;
  return g_TQHarmonicGroup;
}

void clickHarmonic(const Click& c) {
  int group = -1, harmonic = -1;
  coordInHarmonic(c.px, c.y - 1 + waveviewVScroll, &group, &harmonic, true);
  if (!c.command) clearHarmonicSelection();
  uint32_t count = 0;
  HarmonicGroup* groups = displayedGroups(&count);
  if (group < 0 || !groups || static_cast<uint32_t>(group) >= count) return;
  HarmonicGroup& g = groups[group];
  if (c.option) {
    selectHarmonicGroupsWithInstrumentTypeFromId(g.candidates[0].instrumentId);
  } else if (count < 2 || c.shift) {
    if (HarmonicInGroupSelected(&g)) {
      deselectHarmonicGroup(&g);
    } else {
      selectHarmonicGroup(&g);
      playHiresExtractBuffer();
    }
  } else if (harmonic >= 0 && harmonic < g.nHarmonics && g.harmonics[harmonic]) {
    HarmonicMultiple& h = *g.harmonics[harmonic];
    h.selected = c.command ? !h.selected : 1;
  }
  TQRedrawInstrumentTrainingWindow();
}

void clickBarlines(const Click& c) {
  const TunewrightTrack& t = track();
  if (g_TQOverBarline >= 0 && static_cast<uint32_t>(g_TQOverBarline) < t.nBarlines && !c.shift) {
    g_TQSelectedBarlines[0] = g_TQOverBarline;
    g_TQnSelectedBarlines = 1;
    const float time = t.barlineTime[g_TQOverBarline];
    collapseTimeSelection(time, calcFloatBarFromTime(time));
  } else {
    g_TQnSelectedBarlines = 0;
  }
  if (g_TQOverScoreStart && !c.shift) collapseTimeSelection(t.scoreStart, 0.0f);
}

// A click in the track selection column of the notation area.
void clickTrackSelection(const Click& c, int32_t clicked) {
  const int32_t n = static_cast<int32_t>(tunewrightTracks.nTracks);
  int32_t first = -1, last = -1, selected = 0;
  for (int32_t i = 0; i < n; ++i)
    if (g_TQSelectedTrack[i]) {
      if (first < 0) first = i;
      last = i;
      ++selected;
    }
  if (c.command) {
    g_TQSelectedTrack[clicked] = !g_TQSelectedTrack[clicked];
  } else if (c.shift) {
    if (first < 0) first = last = 0;
    if (clicked < first || clicked > last) {
      for (int32_t i = std::min(first, clicked); i <= std::max(last, clicked); ++i) g_TQSelectedTrack[i] = true;
    } else if (clicked <= (first + last) / 2) {
      for (int32_t i = first; i < clicked; ++i) g_TQSelectedTrack[i] = false;
    } else {
      for (int32_t i = clicked + 1; i <= last; ++i) g_TQSelectedTrack[i] = false;
    }
  } else if (selected > (g_TQSelectedTrack[clicked] ? 1 : 0)) {
    for (int32_t i = 0; i < n; ++i) g_TQSelectedTrack[i] = i == clicked;
  } else {
    g_TQSelectedTrack[clicked] = !g_TQSelectedTrack[clicked];
  }
  redraw();
}

// A click in the notation area; false when it made another track current
// (the lock is then given back and the click is over).
bool clickNotationArea(const Click& c, NotesLock& lock) {
  const int32_t over = g_TQOverTrack;
  if (validTrack(over) && g_TQOverTrackSelectionArea) {
    clickTrackSelection(c, over);
  } else if (validTrack(over) && static_cast<uint32_t>(over) == g_TQCurrentTrack) {
    if (!c.shift) {
      const double time = c.tc < 0 ? c.tc : c.t;
      if (!g_TQMultitrackTimeSelection) {
        const float bar = calcFloatBarFromTime(static_cast<float>(time));
        const float start = c.tc >= c.D ? -1.0f : static_cast<float>(c.tc);
        collapseTimeSelection(start, bar);
      }
      g_TQnSelectedBarlines = 0;
      TQClearNoteSelection(true);
      g_TQSelectedInstrument = false;
      if (time >= 0) TQSetWaveviewVScrollToNearestTQNote(c.px, false);
    }
  } else if (validTrack(over)) {
    lock.release();
    TQSetCurrentTunewrightTrack(static_cast<uint32_t>(over), true);
    return false;
  } else if (over >= 0) {
    for (uint32_t i = 0; i < tunewrightTracks.nTracks; ++i) g_TQSelectedTrack[i] = false;
  }
  return true;
}

// The time selection a click sets or extends.
void clickTimeSelection(const Click& c) {
  const bool validOver = validTrack(g_TQOverTrack);
  if (g_TQOverInstrument || !(c.inPerf || (validOver && c.tc >= 0))) return;
  if (!(TQDisplayingTimeSelection() || (!noteHovered() && g_TQOverNoiseId < 0))) return;
  const TunewrightTrack& t = track();
  g_TQUsingTimeSelection = true;
  g_TQMultitrackTimeSelection = !c.inPerf;
  if (!c.inPerf) TQClearNoteSelection(true);
  const bool barline = g_TQOverBarline >= 0 && static_cast<uint32_t>(g_TQOverBarline) < t.nBarlines;
  if (!c.shift && !noteHovered() && !barline && !g_TQOverScoreStart) {
    g_TQSelectedTimeStart = g_TQSelectedTimeEnd = static_cast<float>(std::min(c.D, c.tc));
  } else if (c.shift) {
    float target = static_cast<float>(c.tc);
    if (barline) target = t.barlineTime[g_TQOverBarline];
    else if (g_TQOverScoreStart) target = t.scoreStart;
    if (noteHovered()) {
      const NotesFound& n = hoveredNote();
      const bool toEnd = (editDirection == 1 && c.tc >= g_TQSelectedTimeStart) ||
                         (editDirection == -1 && c.tc > g_TQSelectedTimeEnd);
      target = toEnd ? n.harmonicEndTime : n.harmonicStartTime;
    }
    if (g_TQSelectedTimeStart < 0) {
      g_TQSelectedTimeStart = g_TQSelectedTimeEnd = target;
    } else if (editDirection == 1) {
      const float anchor = g_TQSelectedTimeStart;
      if (target < anchor) {
        editDirection = -1;
        g_TQSelectedTimeStart = target;
        g_TQSelectedTimeEnd = anchor;
      } else {
        g_TQSelectedTimeEnd = target;
      }
    } else {
      const float anchor = g_TQSelectedTimeEnd;
      if (target > anchor) {
        editDirection = 1;
        g_TQSelectedTimeStart = anchor;
        g_TQSelectedTimeEnd = target;
      } else {
        g_TQSelectedTimeStart = target;
      }
    }
  }
  if (!TQDisplayingTimeSelection())
    g_TQSelectedTimeStart = g_TQSelectedTimeEnd = -1.0f;
  else
    selectTQNotesWithinTimeSelection(false);
  g_TQSelectedScoreBarStart = g_TQSelectedScoreBarEnd = calcFloatBarFromTime(g_TQSelectedTimeStart);
}

// Steps of a single click that change the selection; false when the click
// made another track current.
bool singleClick(const Click& c, NotesLock& lock) {
  if (!g_TQOverNotationDivider && !g_TQOverTrackSelectionArea && !g_TQOverInstrument) {
    g_TQUsingTimeSelection = false;
    g_TQMultitrackTimeSelection = false;
  }
  if (c.inPerf) clickPerformanceArea(c);
  if (hires()) clickHarmonic(c);
  if (c.inPerf) clickBarlines(c);
  g_TQSelectedInstrument = g_TQOverInstrument;
  if (!c.inPerf && g_TQOverTrack >= 0 && !clickNotationArea(c, lock)) return false;
  clickTimeSelection(c);
  redraw();
  return true;
}

// Whether a control click selects first: only over something not yet
// selected (or the instrument column, or the score start); otherwise the
// selection stays as the context menu's subject.
bool controlClickSelects() {
  if (g_TQOverInstrument || g_TQOverScoreStart) return true;
  if (noteHovered()) return !TQIsSelectedNote_CT(g_TQOverNote, g_TQOverNotePitch);
  if (g_TQOverNoiseId >= 0) return !TQIsSelectedNoiseId_CT(g_TQOverNoiseId);
  if (g_TQOverBarline >= 0) return !TQIsSelectedBarline(g_TQOverBarline, nullptr);
  return false;
}

// The context menu of a control click; always consumes the click.
void contextMenu(const Click& c, NotesLock& lock) {
  lock.release();
  const int16_t menu = c.inPerf ? kTQPerformanceContextMenu : kTQNotationContextMenu;
  if (!c.inPerf && validTrack(g_TQOverTrack) && !g_TQSelectedTrack[g_TQOverTrack]) {
    for (uint32_t i = 0; i < tunewrightTracks.nTracks; ++i) g_TQSelectedTrack[i] = static_cast<int32_t>(i) == g_TQOverTrack;
    redraw();
  }
  // The menu opens over an up-to-date window.
  immediatelyRedrawAndUpdateWaveviewWin(false);
  WaveviewShell().PopUpContextMenu(menu, c.x, c.y);
}

// ---- Double clicks ----

void doubleClick(const Click& c) {
  if (!g_TQOverInstrument) g_TQUsingTimeSelection = false;
  if (noteHovered()) {
    if (c.command && g_TQnSelectedNotes > 0)
      TQToggleNoteSelection(g_TQOverNote);
    else
      TQSelectHighlightedSimilarSoundingNotes();
  }
  if (g_TQOverInstrument) {
    instDlgCaller = 1;
    WaveviewShell().OpenInstDlg();
  }
  const bool real = c.kind == kTQDoubleClick || c.kind == kTQOptionDoubleClick;
  const bool overBar = c.inPerf || (validTrack(g_TQOverTrack) && c.tc >= 0);
  if (!real || !noteMode() || !overBar || !g_TQUIForScoring || noteHovered() || g_TQOverBarline >= 0 ||
      g_TQOverInstrument || c.tc < 0)
    return;
  double start = -1, end = -1;
  TQGetBarAtTime(c.tc, &start, &end, false);
  g_TQSelectedTimeStart = static_cast<float>(start);
  g_TQSelectedTimeEnd = static_cast<float>(end);
  g_TQUsingTimeSelection = true;
  g_TQMultitrackTimeSelection = !c.inPerf;
  if (!c.inPerf) {
    TQClearNoteSelection(true);
    g_TQSelectedScoreBarStart = calcFloatBarFromTime(g_TQSelectedTimeStart);
    g_TQSelectedScoreBarEnd = calcFloatBarFromTime(g_TQSelectedTimeEnd);
  }
  selectTQNotesWithinTimeSelection(false);
  redraw();
}

// ---- Drag starts ----

// What every drag resets when it starts.
void resetDragState() {
  TQWaveviewDragCancelled = false;
  g_TQPlayedDraggedNote = false;
  g_TQDragNotePitch = false;
  g_TQDragNoteTime = false;
  g_TQLastBarUpdated = -1;
}

// An object drag of kind from the press at the click: the drag measures the
// pointer's moves from there, in content coordinates.
void startObjectDrag(const Click& c, uint32_t kind) {
  resetDragState();
  g_TQDragsx = c.x + static_cast<int32_t>(waveviewHScroll);
  g_TQDragsy = c.y + waveviewVScroll;
  g_TQDraggingObject = kind;
  WaveviewShell().SetDragHandlers(Waveviewdragupdate, Waveviewdragend);
}

void startRubberBand(const Click& c) {
  TQRememberCurrentSelection(c.control);
  g_TQMultitrackTimeSelection = !c.inPerf;
  if (!c.inPerf) TQClearNoteSelection(true);
  resetDragState();
  WaveviewShell().SetDragHandlers(WaveviewMultSeldragupdate, WaveviewMultSeldragend);
  const int32_t x = std::max(lastClickPtrInfo.x, c.leftPanel) + static_cast<int32_t>(waveviewHScroll);
  TQDraggingSelectionRect.left = TQDraggingSelectionRect.right = x;
  TQDraggingSelectionRect.top = TQDraggingSelectionRect.bottom = lastClickPtrInfo.y;
  TQDraggingSelection = true;
}

void startHandDrag() {
  resetDragState();
  WaveviewShell().SetDragHandlers(DragWaveviewUpdate, DragWaveviewEnd);
  TQDragmx = lastClickPtrInfo.x + static_cast<int32_t>(waveviewHScroll);
  TQDragmy = lastClickPtrInfo.y;
  TQDraggingPage = true;
}

// The amplitude of a created note: the mean of the nearest present notes
// before and after it, or the peak group amplitude when there are none.
TQ_Amplitude newNoteAmplitude(uint32_t k) {
  const TunewrightTrack& t = track();
  const int32_t before = k > 0 ? TQPrevNotePresent_CT(static_cast<int32_t>(k) - 1) : -1;
  const uint32_t after = TQNextNotePresent_CT(k + 1);
  TQ_Amplitude sum{0, 0, 0};
  int n = 0;
  for (int64_t i : {static_cast<int64_t>(before), static_cast<int64_t>(after)}) {
    if (i < 0 || static_cast<uint64_t>(i) >= t.nNotes) continue;
    const TQ_Amplitude& a = t.notes[i].amplitude;
    sum.attack += a.attack;
    sum.middle += a.middle;
    sum.tail += a.tail;
    ++n;
  }
  if (n == 0) {
    const auto peak = static_cast<float>(std::max(0.0, kTQPeakHarmonicGroupAmplitude));
    return TQ_Amplitude{peak, peak, peak};
  }
  return TQ_Amplitude{sum.attack / n, sum.middle / n, sum.tail / n};
}

// After the sort of a created note, the rhythm follows it: for the note
// alone when the score start stands, else for the whole track.
void rhythmForNewNote() {
  if (!g_TQUIForScoring || g_TQMIDIDriverMode || g_TQVSTPluginMode) return;
  const uint8_t flags = track().flags;
  if (!validateTQScoreStart(false)) {
    TQRhythm_ProcessNoteChange(static_cast<unsigned>(std::max(0, g_TQOverNote)), kRhythmNotesAdded);
    return;
  }
  const bool regular = (flags & kTQTrackScoreStartsAtZero) && !(flags & kTQTrackFixedBarlines);
  TQRhythm_ProcessNewNotes(0u, regular ? kRhythmAfterNewNote | kRhythmRegularBarlines : kRhythmAfterNewNote);
  if (flags & kTQTrackFixedBarlines) TQUpdateFixedBarlineTracks(g_TQCurrentTrack, -1);
}

// Inserts a two-block note at the click; false when none was made (an audio
// track, the end of the analysis, or no room for a note).
bool insertNote(const Click& c) {
  TunewrightTrack& t = track();
  if (audioTrack()) return false;
  const double time = std::max(0.0, c.tc);
  uint32_t k = 0;
  if (t.nNotes > 0 && time > t.notes[0].harmonicStartTime) {
    k = 1;
    while (k < t.nNotes && t.notes[k].harmonicStartTime < time) ++k;
  }
  if (t.nSampleBlocks < kNoNewNoteBlocks || time >= sampleBlockStartTime(t.nSampleBlocks - kNoNewNoteBlocks, 0u))
    return false;
  storeSongUndo();
  // A refused note leaves the track as it was.
  if (!TQAddNote(g_TQCurrentTrack)) return false;
  const uint32_t n = t.nNotes;
  if (k + 1 < n) std::memmove(&t.notes[k + 1], &t.notes[k], (n - 1 - k) * sizeof(NotesFound));
  NotesFound& note = t.notes[k];
  std::memset(static_cast<void*>(&note), 0, sizeof note);
  setDefaultNoteProperties(&note, 1);
  const double block = blockDuration();
  const auto start = static_cast<float>(alignTimeToSampleBlock(std::min(c.D - kNewNoteBlocks * block, time)));
  const auto end = static_cast<float>(alignTimeToSampleBlock(std::min(c.D, time + kNewNoteBlocks * block)));
  note.startTime = note.origStartTime = note.harmonicStartTime = start;
  note.endTime = note.origEndTime = note.harmonicEndTime = end;
  note.purifiedStartTime = note.purifiedEndTime = -1.0f;
  const uint8_t semitone = getSemitoneFromFrequency(c.fc, kTuning);
  note.pitch[0].midiPitch = semitone;
  note.pitch[0].frequency = c.option ? c.fc : getFrequencyFromSemitone(semitone, kTuning);
  note.amplitude = newNoteAmplitude(k);
  CreateHarmonicGroupForNotePitch(&note, 0, 1);
  g_TQOverNote = static_cast<int32_t>(k);
  g_TQOverNotePitch = 0;
  TQClearNoteSelection(true);
  TQAddNoteSelection(static_cast<int32_t>(k), 0);
  g_TQAddingNewNote = true;
  g_TQOverNoteRightEdge = true;
  ensureTQNotesInChronologicalOrder(-1, {.assignChords = true});
  currTQUndoStored = false;
  rhythmForNewNote();
  return true;
}

// The command-drag in empty space: a note where the pointer is, whose end
// the drag then moves. Whatever happened, the time, barline and track
// selections and the hover outside the notes are cleared.
void createNote(const Click& c) {
  if (!frequencyShown(c.fc)) return;
  insertNote(c);
  clearTimeSelection();
  g_TQnSelectedBarlines = 0;
  g_TQOverBarline = -1;
  g_TQOverScoreStart = false;
  g_TQOverInstrument = false;
  g_TQOverTrack = -1;
  g_TQOverTrackSelectionArea = false;
  g_TQOverNotationDivider = false;
  g_TQSelectedInstrument = false;
  redraw();
  setWaveviewSaved(false);
}

// Starts the drag of the notes or noise groups under the pointer; true when
// the click is over (whether or not a drag started).
bool startNoteDrag(const Click& c, NotesLock& lock) {
  if (hires() || (!noteHovered() && g_TQOverNoiseId < 0) || !c.inPerf) return false;
  uint32_t kind = 0;
  if (bendMode()) {
    if (g_TQOverInstrument || !frequencyShown(c.fc) || c.tc < 0 || c.tc >= c.D - blockDuration()) return false;
    lock.release();
    if (!TQSetupSelectedNotesDrag()) return true;
    kind = g_TQOverNoteLeftEdge ? kTQDragNoteLeftEdge : g_TQOverNoteRightEdge ? kTQDragNoteRightEdge : kTQDragBendCurve;
  } else if (noteMode()) {
    lock.release();
    if (!TQSetupSelectedNotesDrag()) return true;
    kind = g_TQOverNoteLeftEdge ? kTQDragNoteLeftEdge : g_TQOverNoteRightEdge ? kTQDragNoteRightEdge : kTQDragNoteBody;
  } else {
    return false;
  }
  startObjectDrag(c, kind);
  if (kind == kTQDragBendCurve) g_TQLastDragFrequency = -1;
  redraw();
  setWaveviewSaved(false);
  return true;
}

// A drag start in empty space without command: the track drag, the rubber
// band or the hand drag.
void dragEmptySpace(const Click& c) {
  g_TQPlaceObject = 0;
  if (WaveviewShell().OutputDragMode() == 0) {
    startHandDrag();
    return;
  }
  const bool validOver = validTrack(g_TQOverTrack);
  if (validOver && g_TQOverTrackSelectionArea) {
    g_TQDragTrack = g_TQDragToTrack = g_TQOverTrack;
    g_TQSelectedTrack[g_TQOverTrack] = true;
    startObjectDrag(c, kTQDragTrack);
    redraw();
    return;
  }
  if ((!c.inPerf || g_TQOverNotationDivider) && !validOver) return;
  startRubberBand(c);
}

void dragStart(const Click& c, NotesLock& lock) {
  const TunewrightTrack& t = track();
  if (hires()) {
    if (g_TQOverNotationDivider) {
      startObjectDrag(c, kTQDragDivider);
      redraw();
      return;
    }
    int group = -1, harmonic = -1;
    HarmonicSelected(&group, &harmonic);
    g_TQAddingNewHarmonic = false;
    if (group < 0) {
      startRubberBand(c);
      return;
    }
    startObjectDrag(c, kTQDragHarmonic);
    g_TQLastDragFrequency = c.y;
    setWaveviewSaved(false);
    return;
  }
  const bool nothing = !noteHovered() && g_TQOverBarline < 0 && !g_TQOverInstrument && !g_TQOverScoreStart &&
                       !g_TQOverNotationDivider && g_TQOverNoiseId < 0;
  if (nothing && !c.command) {
    lock.release();
    dragEmptySpace(c);
    return;
  }
  if (nothing && c.command && c.inPerf) createNote(c);
  if (startNoteDrag(c, lock)) return;
  if (g_TQOverBarline >= 0 && static_cast<uint32_t>(g_TQOverBarline) < t.nBarlines) {
    storeSongUndo();
    startObjectDrag(c, kTQDragBarline);
    g_TQDragBarline = t.barlineTime[g_TQOverBarline];
    g_TQMoveSingleBarline =
        (!(t.flags & kTQTrackFixedBarlines) && (t.flags & kTQTrackScoreStartsAtZero)) || c.command;
    clearTimeSelection();
    redraw();
    setWaveviewSaved(false);
  } else if (g_TQOverScoreStart && ((t.flags & kTQTrackFixedBarlines) || !(t.flags & kTQTrackScoreStartsAtZero))) {
    storeSongUndo();
    startObjectDrag(c, kTQDragScoreStart);
    g_TQDragScoreStart = t.scoreStart;
    g_TQMoveSingleBarline = c.command;
    clearTimeSelection();
    redraw();
    setWaveviewSaved(false);
  } else if (g_TQOverNotationDivider) {
    startObjectDrag(c, kTQDragDivider);
    redraw();
  }
}

// Paused playback stops when the view is clicked.
void stopPausedPlayback() {
  if (!TQPlaying(true) || TQPlaying(false)) return;
  if (TQPlayingWave(true))
    StopWave();
  else
    StopTQMIDI();
}

// Option click with nothing armed: the selected objects' time range is
// copied and placed at once.
void armOptionPlacing(Click& c) {
  if (g_TQPlaceObject != 0 || g_TQOverBarline >= 0 || g_TQOverInstrument || g_TQOverScoreStart || c.command) return;
  if (g_TQnSelectedBarlines > 0) {
    c.kind = kTQDoubleClick;
    return;
  }
  float start = -1, end = -1;
  const uint8_t kind = TQGetSelectedObjectTimeRange(&start, &end);
  if (start < 0 || end - start <= blockDuration() / 2) return;
  if (!copyTimeToClipboard(start, end - start, false)) return;
  g_TQPlaceObject = kind;
  setClipboardPitch(getSemitoneFromFrequency(c.fc, kTuning));
}

}  // namespace

bool editWaveview(event_pollblock* block) {
  if (!block) return false;
  if (g_TQDraggingObject != 0 || TQDraggingPage || TQDraggingSelection) return false;
  Click c;
  c.x = static_cast<int32_t>(block->word[1]);
  c.y = static_cast<int32_t>(-block->word[2]);
  c.kind = static_cast<int>(block->word[3]);
  const bool dragStartKind = c.kind == kTQDragStart || c.kind == kTQOptionDragStart;

  const int32_t contentX = c.x + static_cast<int32_t>(waveviewHScroll);
  if (UpdateTQWVToolbarStatus(waveviewSubTB, waveviewSubTBn, contentX, c.y)) {
    // The sub-toolbar acts when the button is released.
    if (dragStartKind) ProcessTQWVToolbarClick(waveviewSubTB, waveviewSubTBn, true);
    return false;
  }
  if (g_TQOverJumpButton != 0 && TQProcessJumpButton()) return true;
  stopPausedPlayback();
  updateTimeFreqDisplay(waveviewWin, contentX, c.y);
  if (!locateClick(c)) return false;
  c.command = Kbd_KeyDown(kKeyCommand);
  c.shift = Kbd_KeyDown(kKeyShift);
  c.option = Kbd_KeyDown(kKeyOption);
  c.control = Kbd_KeyDown(kKeyControl);
  if (c.kind == kTQClick || c.kind == kTQOptionClick) lastClickPtrInfo = ClickPoint{c.x, c.y};

  TQStopTempPlayback();
  NotesLock lock;
  lock.take();
  setClipboardPitch(0);

  if (c.kind == kTQOptionClick) armOptionPlacing(c);
  if (g_TQPlaceObject != 0 && c.tc >= 0) {
    placeCopiedTime(c);
    lock.release();
    setTQPointer();
    return false;
  }

  switch (c.kind) {
    case kTQClick:
    case kTQOptionClick:
    case kTQControlClick: {
      const bool control = c.kind == kTQControlClick;
      if ((!control || controlClickSelects()) && !singleClick(c, lock)) return false;
      if (!control) break;
      if (!g_TQOverInstrument && track().nSampleBlocks > 0) {
        contextMenu(c, lock);
        return true;
      }
      doubleClick(c);
      break;
    }
    case kTQDoubleClick:
    case kTQOptionDoubleClick:
      doubleClick(c);
      break;
    case kTQDragStart:
    case kTQOptionDragStart:
      dragStart(c, lock);
      break;
    default:
      break;
  }
  lock.release();
  setTQPointer();
  return false;
}
