// wave_keys.cpp - the keyboard commands of the wave view: moving the note
// selection note by note and bar by bar, extending it, shifting the pitch of
// the selected notes, deleting notes, time ranges and barlines, cut, copy
// and paste of time, undo and redo, playback, cancelling drags and
// selections, zoom and track changes. The window's key router hands every
// key here (waveviewKey, declared in waveview_editing.h); the Edit menu's
// commands arrive as the matching key values. Every key is passed on to the
// router afterwards, and none does anything while the program drives MIDI.
#include "waveview/wave_keys.h"

#include <algorithm>
#include <cmath>

#include "audio_io/capture.h"
#include "audio_io/playback.h"
#include "audio_io/wave_filters.h"
#include "audio_io/wave_loader.h"
#include "harmonics/harmonics_calls.h"
#include "instruments/training_report.h"
#include "instruments/training_window.h"
#include "rhythm/stage/rhythm_stage.h"
#include "runtime/dialog_items.h"
#include "runtime/keyboard.h"
#include "runtime/threads/threads.h"
#include "runtime/windows.h"
#include "song/bar_insertion.h"
#include "song/bars.h"
#include "song/recording.h"
#include "song/engine_settings.h"
#include "song/harmonic_group.h"
#include "song/noise_groups.h"
#include "song/note_edits.h"
#include "song/note_queries.h"
#include "song/note_volume.h"
#include "song/pitch_functions.h"
#include "song/save_state.h"
#include "song/selection.h"
#include "song/time_edits.h"
#include "song/track_edits.h"
#include "song/view_state.h"
#include "waveview/clipboard_audio.h"
#include "waveview/display_defaults.h"
#include "waveview/display_modes.h"
#include "waveview/hit_testing.h"
#include "waveview/scrolling.h"
#include "waveview/selection.h"
#include "waveview/shell_calls.h"
#include "waveview/time_clipboard.h"
#include "waveview/undo_ring.h"
#include "waveview/waveview_editing.h"
#include "waveview/waveview_size.h"

// While this is false, the pitch keys, copy and paste return at once.
bool g_TQEnableNoteEditing = true;

namespace {

using namespace wave_key;

constexpr double kZoomKeyFactor = 4.0 / 3.0;  // the zoom key's step
constexpr uint32_t kTrackDrag = 9;            // g_TQDraggingObject of a track drag: escape only ends it
constexpr int kOptionKey = 58;                // Mac key code of option
constexpr int kShiftKey = 56;                 // Mac key code of shift
constexpr int kCaptureStageRecording = 1;     // g_TQAudioProcessingStage while a capture records
constexpr unsigned kEscapePollMs = 20;

// The track count is tested first, so a song without tracks is never asked for its current track.
bool trackHasNotes() { return tunewrightTracks.nTracks > 0 && TQCurrentTrack().nNotes > 0; }

// No recording and no playback other than an audition, which is stopped.
bool notBusy() {
  // This is more than a test: a true result means a running audition has been stopped, so call it
  // only when a command is about to act. The callers here ask it before trackHasNotes, so an
  // audition stops even on a track without notes.
  if (TQRecording() || (TQPlaying(true) && !TQPlayingTemporarily())) return false;
  if (TQPlayingTemporarily()) TQStopTempPlayback();
  return true;
}

// Unlike notBusy this lets playback continue, and it has no side effect.
bool notCapturing() { return !g_TQLoadingWave && !g_TQCapturingWave && !g_TQCapturingMIDI; }

void updateWindow() {
  if (WindowExists(waveviewWin)) Window_ForceWholeRedraw(waveviewWin);
}

// An empty time range does not count as shown.
void dropEmptyTimeSelection() {
  // The times themselves are left alone; only the flag is cleared, so a later respanTimeSelection
  // sees the range as not in use.
  const float s = g_TQSelectedTimeStart, e = g_TQSelectedTimeEnd;
  if (s == e && !std::isnan(s)) g_TQUsingTimeSelection = false;
}

// Replaces the whole note selection by the highest pitch of one note and scrolls to it. The index
// is used unchecked, so callers must pass one from 0 to nNotes - 1. showEnd chooses the edge to
// bring into view: the end when moving forwards, the start when moving backwards.
void selectOnly(int32_t note, bool showEnd) {
  TQClearNoteSelection(true);
  TQAddNoteSelection(note, TQHighestPitchIndex(static_cast<uint32_t>(note)));
  const NotesFound& n = TQCurrentTrack().notes[note];
  TQEnsureTimeDisplayed(false, showEnd ? n.harmonicEndTime : n.harmonicStartTime, -1);
}

// Called after the note selection changes, so a time range on display keeps matching the notes.
// Without a displayed range it does nothing.
void respanTimeSelection(bool reset) {
  if (TQDisplayingTimeSelection()) selectTQTimeAroundNoteSelection(reset);
}

// Moves to the present note before the first selected one, or with control to the note found
// before the previous barline. With nothing selected it starts from the track's last present note.
void previousNote(int key) {
  if (!notBusy() || !trackHasNotes()) return;
  int32_t first = -1, last = -1;
  TQGetSelectedNoteRange(&first, &last);
  dropEmptyTimeSelection();
  const int32_t count = static_cast<int32_t>(TQCurrentTrack().nNotes);
  // -1 stands for no earlier note. The test of first keeps an index below 0 from being looked up
  // when the selection begins at note 0 or is empty.
  const int32_t prev = first >= 1 ? TQPrevNotePresent_CT(first - 1) : -1;
  const int32_t lastPresent = TQPrevNotePresent_CT(count - 1);
  if (first < 0 && lastPresent >= 0) {
    selectOnly(lastPresent, false);
  } else if (first >= 0 && prev >= 0) {
    const int32_t to = key == kControlLeft ? TQNoteBeforePreviousBarline(static_cast<uint32_t>(last)) : prev;
    // A bar search that finds no note leaves the current selection as it was, because selectOnly
    // has not cleared it yet.
    if (to < 0 || to >= count) return;
    selectOnly(to, false);
  } else {
    return;
  }
  respanTimeSelection(true);
  updateWindow();
}

// The mirror of previousNote: it continues after the last selected note, or begins at the first
// present note when nothing is selected. Tab and the right arrow both take the single step; only
// control-right goes by bars.
void nextNote(int key) {
  if (!notBusy() || !trackHasNotes()) return;
  int32_t first = -1, last = -1;
  TQGetSelectedNoteRange(&first, &last);
  dropEmptyTimeSelection();
  const uint32_t count = TQCurrentTrack().nNotes;
  int32_t to;
  if (first < 0) {
    // The forward search reports that there is no note with an index at or beyond the note count,
    // not with -1, hence the unsigned comparison here and below.
    const uint32_t firstPresent = TQNextNotePresent_CT(0);
    if (firstPresent >= count) return;
    to = static_cast<int32_t>(firstPresent);
  } else {
    const uint32_t next = TQNextNotePresent_CT(static_cast<uint32_t>(last) + 1);
    if (next >= count) return;
    to = key == kControlRight ? TQNoteAfterNextBarline(static_cast<uint32_t>(last)) : static_cast<int32_t>(next);
    if (to < 0 || to >= static_cast<int32_t>(count)) return;
  }
  selectOnly(to, true);
  respanTimeSelection(true);
  updateWindow();
}

bool present(uint32_t note) { return TQNotePresent(&TQCurrentTrack().notes[note], -1, -1.0f); }

// Adds the present notes from one index to another, both included, to the existing selection;
// hidden notes are skipped. Only the lower end is clamped, so to must stay below the note count. A
// range with to below from adds nothing, which the callers rely on when there is no further note.
void addPresent(int32_t from, int32_t to) {
  for (int32_t i = std::max(0, from); i <= to; ++i)
    if (present(static_cast<uint32_t>(i))) TQAddNoteSelection(i);
}

// The start of the bar holding time: the score start for the first bar.
float barStart(const TunewrightTrack& t, uint32_t bar) {
  // Barline i ends bar i, so bar n starts at barline n - 1: with barlines at 1, 2 and 3 s, bar 2
  // starts at barlineTime[1], 2 s. The bar after the last barline, number nBarlines, is still
  // valid; a larger number falls back to the score start instead of reading past the barlines.
  return bar == 0 || bar > t.nBarlines ? t.scoreStart : t.barlineTime[bar - 1];
}

// Grows the selection towards the start by one note or to a bar's start, keeping what is already
// selected. A displayed time range is then widened to match, and the notes are selected again from
// that range.
void extendBackwards(int key) {
  if (!trackHasNotes()) return;
  const TunewrightTrack& t = TQCurrentTrack();
  const bool byBar = key == kShiftControlLeft;
  int32_t first = -1, last = -1;
  TQGetSelectedNoteRange(&first, &last);
  // The note whose bar decides how far a displayed time range reaches back: the first one selected
  // before the key, or the last present note if there was none.
  int32_t anchor = -1;
  if (first < 0) {
    TQClearNoteSelection(true);
    const int32_t p = TQPrevNotePresent_CT(static_cast<int32_t>(t.nNotes) - 1);
    if (p >= 0) {
      if (byBar)
        addPresent(TQNoteBeforePreviousBarline(static_cast<uint32_t>(p)) + 1, static_cast<int32_t>(t.nNotes) - 1);
      else
        TQAddNoteSelection(p);
      anchor = p;
    }
  } else {
    // The bar search returns the last note before the barline, so the range begins one later. With
    // first at 5 and a result of 2, notes 3 and 4 are added. A result of -1 from either search
    // ends up as 0.
    const int32_t from = std::max(0, byBar ? TQNoteBeforePreviousBarline(static_cast<uint32_t>(first)) + 1
                                           : TQPrevNotePresent_CT(first - 1));
    addPresent(from, first - 1);
    anchor = first;
  }
  if (TQDisplayingTimeSelection()) {
    selectTQTimeAroundNoteSelection(false);
    if (byBar && anchor >= 0) {
      // The added millisecond places a note that starts exactly on a barline in the bar which
      // begins there, not in the one that ends there.
      const uint32_t bar = TQGetBarAtTime(t.notes[anchor].harmonicStartTime + 0.001, nullptr, nullptr, false);
      g_TQSelectedTimeStart = barStart(t, bar);
    }
    selectTQNotesWithinTimeSelection(false);
  }
  // The range is read again because both the additions and the selection by time may have changed
  // it.
  TQGetSelectedNoteRange(&first, &last);
  if (first >= 0) TQEnsureTimeDisplayed(false, t.notes[first].harmonicStartTime, -1);
  updateWindow();
}

// Grows the selection towards the end by one note or to a bar's end, with the same steps as
// extendBackwards: notes first, then a displayed time range, then the notes within that range.
void extendForwards(int key) {
  if (!trackHasNotes()) return;
  const TunewrightTrack& t = TQCurrentTrack();
  const bool byBar = key == kShiftControlRight;
  const int32_t count = static_cast<int32_t>(t.nNotes);
  int32_t first = -1, last = -1;
  TQGetSelectedNoteRange(&first, &last);
  int32_t anchor = 0;
  if (first < 0) {
    TQClearNoteSelection(true);
    const int32_t n = static_cast<int32_t>(TQNextNotePresent_CT(0));
    if (n < count) {
      if (byBar)
        addPresent(0, TQNoteAfterNextBarline(static_cast<uint32_t>(n)) - 1);
      else
        TQAddNoteSelection(n);
    }
  } else {
    const int32_t to = byBar ? TQNoteAfterNextBarline(static_cast<uint32_t>(last)) - 1
                             : static_cast<int32_t>(TQNextNotePresent_CT(static_cast<uint32_t>(last) + 1));
    // When no later note is present the search gives at least the note count, so the end is
    // clamped to the last index. At the last note the range is then empty and nothing is added.
    addPresent(last + 1, std::min(to, count - 1));
    anchor = last;
  }
  if (TQDisplayingTimeSelection()) {
    selectTQTimeAroundNoteSelection(false);
    if (byBar) {
      // Looks one and a half blocks before the note's end, so a note that ends on a barline counts
      // to the bar it fills and not to the next. With blocks of 0.01 s, an end at 2.0 s is looked
      // up at 1.985 s.
      const double at = t.notes[anchor].harmonicEndTime - 1.5 * t.sampleBlockDuration;
      const uint32_t bar = TQGetBarAtTime(at, nullptr, nullptr, false);
      // barlineTime[bar] is the end of that bar. After the last barline there is none, and the
      // range keeps the end it got from the notes.
      if (bar < t.nBarlines) g_TQSelectedTimeEnd = t.barlineTime[bar];
    }
    selectTQNotesWithinTimeSelection(false);
  }
  TQGetSelectedNoteRange(&first, &last);
  if (last >= 0) TQEnsureTimeDisplayed(false, t.notes[last].harmonicEndTime, -1);
  updateWindow();
}

// Shifts each selected pitch by a semitone, or by an octave with control, as one multi-note edit
// with a single set-up and finish. Holding option asks for a fine shift and can hold the outer
// ends of the selection.
void shiftPitch(int key) {
  if (!g_TQEnableNoteEditing || g_TQMultitrackTimeSelection || g_TQnSelectedNotes == 0) return;
  if (TQRecording() || (TQPlaying(true) && !TQPlayingTemporarily())) return;
  // While the training window is shown over the high-resolution display
  // the arrows step through its stored groups instead.
  if (g_TQDrawHiresInLoresDisplay && TQInstrumentTrainingShown()) {
    // Only the plain arrows step through the groups; the control arrows are swallowed, so no note
    // changes pitch in this state.
    if (key == kDown || key == kUp) TQShowNextPreviousInstrumentHarmonicGroup(key == kDown ? 1 : -1);
    return;
  }
  if (!trackHasNotes()) return;
  // The set-up may refuse, and then nothing has been changed. Once it succeeds,
  // TQFinishOffMultiNoteEdit must be reached, so the loop below skips entries with continue and
  // never returns.
  if (!TQSetUpForMultiNoteEdit(0, {.storeUndo = true})) return;
  if (TQPlayingTemporarily()) TQStopTempPlayback();
  float s = -1, e = -1;
  TQGetSelectedNoteTimeRange(&s, &e);
  const float semitones = key == kUp ? 1.0f : key == kDown ? -1.0f : key == kControlUp ? 12.0f : -12.0f;
  const bool option = Kbd_KeyDown(kOptionKey);
  const uint32_t count = g_TQnSelectedNotes;
  // The selection's size is tested again on each pass, so the loop stays inside the list if an
  // edit shortens it. The entry is copied for the same reason, and its note index is checked
  // before use.
  for (uint32_t i = 0; i < count && i < g_TQnSelectedNotes; ++i) {
    const TQSelectedNote entry = g_TQSelectedNotes[i];
    if (entry.note < 0 || static_cast<uint32_t>(entry.note) >= TQCurrentTrack().nNotes) continue;
    const NotesFound& n = TQCurrentTrack().notes[entry.note];
    // Copied before the shift, while the note still has its old pitch.
    g_TQOriginalNote = n;
    TQShiftNotePitch(
        static_cast<uint32_t>(entry.note), entry.pitch, semitones,
        {.keepStart = option && n.harmonicStartTime == s, .keepEnd = option && n.harmonicEndTime == e, .fine = option});
    TQMultiNoteEditProgress(i, count);
  }
  if (!(TQPlaying(true) && !TQPlayingTemporarily())) Harmonics_Calls().PlayWave(-1, -1, {.currentTrackOnly = true});
  TQFinishOffMultiNoteEdit(false);
}

// Removes the first selected barline when the merged bar can hold the notes
// of both bars.
void deleteSelectedBarline(bool undoStored) {
  TunewrightTrack& t = TQCurrentTrack();
  // A track whose score starts at zero and whose barlines are not fixed keeps its barlines; there
  // is no single one to delete.
  const bool regular = (t.flags & kTQTrackScoreStartsAtZero) && !(t.flags & kTQTrackFixedBarlines);
  if (regular || g_TQnSelectedBarlines == 0 || t.nBarlines == 0) return;
  if (!undoStored) updateTQUndoBuffer(nullptr);
  const int32_t b = g_TQSelectedBarlines[0];
  // The last barline is never removed, since no later one would close the merged bar.
  if (b < 0 || b + 1 >= static_cast<int32_t>(t.nBarlines)) return;
  const double from = b == 0 ? t.scoreStart : t.barlineTime[b - 1];
  const double to = t.barlineTime[b + 1];
  // Barline b separates bars b and b + 1, so the merged bar runs from barline b - 1, or the score
  // start, to barline b + 1. For barlines at 1, 2 and 3 s and b = 1, the notes of bars 1 and 2
  // must fit into the 2 s from 1 to 3.
  if (notesInBar(static_cast<uint32_t>(b)) + notesInBar(static_cast<uint32_t>(b) + 1) > maxNotesInBar(to - from)) return;
  // Times and bar scores move down together, because both arrays are indexed by the same barline
  // number.
  for (uint32_t i = static_cast<uint32_t>(b); i + 1 < t.nBarlines; ++i) {
    t.barlineTime[i] = t.barlineTime[i + 1];
    t.barScore[i] = t.barScore[i + 1];
  }
  --t.nBarlines;
  // The rhythm is worked out anew only in the scoring interface, after the arrays and the count
  // already describe the merged bar.
  if (g_TQUIForScoring && !g_TQMIDIDriverMode && !g_TQVSTPluginMode) {
    Hourglass_On();
    TQRhythm_ProcessBarlineChange(b, kRhythmCallerKey);
    Hourglass_Off();
    t.flags |= kTQTrackBarlinesMovedByHand;
    // Fixed barlines concern the other tracks too, so they are updated from this one and every
    // track is marked as moved by hand.
    if (t.flags & kTQTrackFixedBarlines) {
      TQUpdateFixedBarlineTracks(g_TQCurrentTrack, b);
      for (uint32_t k = 0; k < tunewrightTracks.nTracks; ++k) tunewrightTracks.track[k].flags |= kTQTrackBarlinesMovedByHand;
    }
  }
  // Later barlines have moved down by one, so selected indices above b must follow them.
  for (uint32_t i = 1; i < g_TQnSelectedBarlines; ++i)
    if (g_TQSelectedBarlines[i] > b) --g_TQSelectedBarlines[i];
}

// Deletes the first kind of selection that applies: harmonics in the high-resolution display, the
// skeleton rectangle, then notes, noise groups or time. A selected barline is handled afterwards
// in every case. Nothing is deleted during a capture, an object drag or a multitrack time
// selection.
void deleteSelection(int key) {
  if (!notCapturing() || g_TQMultitrackTimeSelection) return;
  if (TQPlayingTemporarily()) TQStopTempPlayback();
  float s = -1, e = -1;
  TQGetSelectedObjectTimeRange(&s, &e);
  if (g_TQDraggingObject != 0) return;
  TunewrightTrack& t = TQCurrentTrack();
  bool undoStored = false;
  int32_t harmonicGroup = -1, harmonic = -1;
  HarmonicSelected(&harmonicGroup, &harmonic);
  if (harmonicGroup >= 0 && g_TQDrawHiresInLoresDisplay) {
    if (g_TQDrawInstrumentHarmonicGroups)
      deleteSelectedInstrumentHarmonicGroups();
    else
      deleteHarmonics({.selectedOnly = true});
    updateWindow();
    TQRedrawInstrumentTrainingWindow();
  } else if (g_TQEditSkeletonMode) {
    // The rectangle's band is taken out of the percussion wave; the held
    // undo steps keep the wave as it was.
    updateTQUndoBuffer(nullptr);
    TQKeepWorkFilesForUndo(g_TQCurrentTrack);
    TQFilterSkeletonWaves(nullptr);
    for (float& v : g_TQSkeletonSelection) v = -1;
  } else if (g_TQnSelectedNotes > 0 || TQNSelectedNoiseGroups() > 0 ||
             (s >= 0 && e - s > 0.5 * t.sampleBlockDuration)) {
    TQundonoteslist list;
    // The list holds the hidden notes overlapping the selection, which the
    // merge below changes, so the step is stored before the merge.
    initNotesListFromSelection(&list, true);
    updateTQUndoBuffer(&list);
    undoStored = true;
    int32_t note = -1, pitch = -1;
    {
      // Merging and deleting change notes, groups and noise together, so the lock is held across
      // both. It is released before the selection and the display are brought up to date.
      NTLockGuard lock(TQNotesGroupsNoiseMutex);
      TQMergeNotesNotPresentIntoSelectedNotes(nullptr);
      // A displayed time range wins over selected notes: the time itself is cut out and the song
      // gets shorter. Otherwise only the notes and noise groups go, and the rest keeps its place.
      if (!TQDisplayingTimeSelection() && (g_TQnSelectedNotes > 0 || TQNSelectedNoiseGroups() > 0)) {
        TQDeleteSelectedNotes(&note, &pitch);
        TQDeleteSelectedNoiseGroups();
      } else {
        removeTimeFromSong(s, e - s, false);
        // The removed stretch no longer exists, so the range shrinks to its start.
        g_TQSelectedTimeEnd = g_TQSelectedTimeStart;
      }
    }
    TQClearNoteSelection(true);
    if (note >= 0) {
      // After the removal the reported index belongs to the note that follows. Delete selects that
      // one, backspace the one before it: for index 4, note 4 or note 3. Past the end, the last
      // present note is taken.
      if (key == kBackspace && note > 0) --note;
      if (note >= static_cast<int32_t>(t.nNotes)) note = TQPrevNotePresent_CT(static_cast<int32_t>(t.nNotes) - 1);
      if (note >= 0 && note < static_cast<int32_t>(t.nNotes)) {
        const int32_t pitches = t.notes[note].nPitches;
        // The same pitch index is kept when the new note has it; otherwise its last pitch is
        // selected.
        TQAddNoteSelection(note, pitch >= 0 && pitch < pitches ? pitch : pitches - 1);
        respanTimeSelection(true);
      }
    }
    // These indices may refer to something just deleted, so they are cleared before the display
    // under the pointer is worked out.
    g_TQOverNote = g_TQOverNotePitch = g_TQOverNoiseId = -1;
    currTQUndoStored = false;
    // The status bar names what is under the pointer now, not the notes
    // or the selection that are gone.
    updateTimeFreqDisplayAtPointer();
    updateWindow();
    setWaveviewSaved(false);
  }
  deleteSelectedBarline(undoStored);
  g_TQnSelectedBarlines = 0;
  currTQUndoStored = false;
  updateWindow();
  setWaveviewSaved(false);
}

void copySelection() {
  if (!g_TQEnableNoteEditing || !notCapturing()) return;
  float s = -1, e = -1;
  const uint8_t kind = TQGetSelectedObjectTimeRange(&s, &e);
  // Without a selected time, or with half a block or less of it, the clipboard keeps what it had.
  if (s < 0 || e - s <= 0.5 * TQCurrentTrack().sampleBlockDuration) return;
  // The clipboard's kind changes only when the copy is made.
  if (copyTimeToClipboard(s, e - s, false, kind)) g_TQPlaceObject = 0;
}

// Pastes at the selection if there is one, or at the selected score bar when the clipboard holds
// time. With no position at all it only switches to placing the object with the pointer.
void paste() {
  if (!g_TQEnableNoteEditing || TQRecording() || g_TQClipboardObjectType == 0) return;
  if (TQPlayingTemporarily()) TQStopTempPlayback();
  float s = -1, e = -1;
  TQGetSelectedObjectTimeRange(&s, &e);
  TunewrightTrack& t = TQCurrentTrack();
  if (s < 0 && g_TQSelectedScoreBarStart >= 0 && g_TQClipboardObjectType == kTQObjectRangeTime) {
    s = e = calcTimeFromFloatBar(TQCalcScoreInsertionTime());
    const float end = static_cast<float>(t.nSampleBlocks * t.sampleBlockDuration);
    // An insertion point beyond the song's end first needs the gap filled: for a song of 5 s and a
    // point at 6 s, 1 s is added. The position is then read back from the block count, because the
    // song's length is a whole number of blocks.
    if (s >= 0 && s > end) {
      addTimeToSong(end, s - end, true);
      s = e = static_cast<float>(t.nSampleBlocks * t.sampleBlockDuration);
    }
  }
  if (s >= 0) {
    NTLockGuard lock(TQNotesGroupsNoiseMutex);
    TQundonoteslist list;
    initNotesList(&list, g_TQCurrentTrack);
    updateTQUndoBuffer(&list);
    pasteTimeFromClipboard(s, e - s, 0, false);
    currTQUndoStored = false;
    return;
  }
  // The kind to be placed also serves as the mode's flag: nonzero while placing, and set back to 0
  // by escape.
  g_TQPlaceObject = static_cast<uint32_t>(g_TQClipboardObjectType);
  setTQPointer();
}

// The time range is dropped before the notes are selected. If it stayed on display, a following
// delete would cut out time instead of deleting the notes.
void selectAll() {
  if (TQPlayingTemporarily()) TQStopTempPlayback();
  g_TQSelectedTimeStart = g_TQSelectedTimeEnd = -1;
  g_TQUsingTimeSelection = false;
  TQSelectAllNotes(true, false);
  g_TQnSelectedBarlines = 0;
  updateWindow();
}

// scoreBars says whether the selected score bars go too. Escape during a selection drag keeps
// them.
void clearAllSelections(bool scoreBars) {
  TQClearNoteSelection(true);
  g_TQnSelectedBarlines = 0;
  g_TQSelectedTimeStart = g_TQSelectedTimeEnd = -1;
  g_TQUsingTimeSelection = false;
  g_TQSelectedInstrument = g_TQSelectedTimeSignature = g_TQSelectedKeySignature = false;
  if (scoreBars) g_TQSelectedScoreBarStart = g_TQSelectedScoreBarEnd = -1;
}

// Escape acts on one thing per press, in this order: recording, object drag, selection drag,
// object placing, playback, skeleton rectangle, and last the selections. Each case returns, so
// ending a drag, for example, does not also stop playback.
void cancel() {
  if (TQRecording()) {
    // A capture in any other stage ignores escape.
    if (g_TQAudioProcessingStage != kCaptureStageRecording) return;
    while (Kbd_EscapePressed()) NTSleep(kEscapePollMs);
    // Reached only after the key is released, so one long press is not seen again once the capture
    // has stopped.
    stopCapturingWave(false);
    return;
  }
  if (g_TQDraggingObject != 0) {
    // Read before the end handler runs, because that resets g_TQDraggingObject to 0.
    const uint32_t kind = g_TQDraggingObject;
    // The flag must be set before the call, since the end handler reads it to decide between
    // keeping and putting back.
    TQWaveviewDragCancelled = true;
    Waveviewdragend();
    if (kind != kTrackDrag) {
      currTQUndoStored = true;
      if (canTQUndo()) undoTQUndoBuffer(false);
    }
    WaveviewShell().ForgetDrag();
    return;
  }
  if (TQDraggingSelection) {
    WaveviewMultSeldragend();
    WaveviewShell().ForgetDrag();
    clearAllSelections(false);
    updateWindow();
    return;
  }
  if (g_TQPlaceObject != 0) {
    g_TQPlaceObject = 0;
    setTQPointer();
    return;
  }
  if (TQPlaying(false)) {
    StopWave();
    StopTQMIDI();
    return;
  }
  if (g_TQEditSkeletonMode) {
    for (float& v : g_TQSkeletonSelection) v = -1;
    return;
  }
  const bool nothing = g_TQnSelectedNotes == 0 && g_TQnSelectedBarlines == 0 && g_TQSelectedTimeStart < 0 &&
                       g_TQSelectedTimeEnd < 0 && !g_TQSelectedInstrument && !g_TQSelectedTimeSignature &&
                       !g_TQSelectedKeySignature;
  if (nothing) {
    // Track selections survive the escape that clears other selections; they go only when none of
    // the selections tested above is left.
    for (bool& selected : g_TQSelectedTrack) selected = false;
    updateWindow();
    return;
  }
  clearAllSelections(true);
  updateWindow();
}

void playOrStop() {
  if (TQRecording()) {
    stopCapturingWave(false);
    return;
  }
  // The Play menu's playback of the song: from the insertion point, or a
  // running playback stopped.
  PlayTQScore(-1.0f, -1.0f, false, false);
}

void changeTrack(int step) {
  // Signed 64-bit arithmetic turns a step back from track 0 into -1, which the test below rejects;
  // unsigned it would wrap to a huge number.
  const int64_t to = static_cast<int64_t>(g_TQCurrentTrack) + step;
  if (to < 0 || to >= static_cast<int64_t>(tunewrightTracks.nTracks)) return;
  TQSetCurrentTunewrightTrack(static_cast<uint32_t>(to), false);
}

}  // namespace

// Hands each key to its command and returns false on every path, handled or not.
bool waveviewKey(int key) {
  if (g_TQMIDIDriverMode || tunewrightTracks.nTracks == 0) return false;
  switch (key) {
    case kSelectAll: selectAll(); break;
    case kCopy: copySelection(); break;
    case kBackspace:
    case kDelete: deleteSelection(key); break;
    case kReturn: moveSelectedNotesToSelectedTracks(Kbd_KeyDown(kShiftKey), true); break;
    case kPaste: paste(); break;
    case kCut:
      // The copy has to come first, because the deletion removes what it reads and clears the
      // selection.
      copySelection();
      deleteSelection(key);
      break;
    case kRedo:
      if (notCapturing()) redoTQUndoBuffer();
      break;
    case kUndo:
      if (notCapturing()) undoTQUndoBuffer(false);
      break;
    case kEscape: cancel(); break;
    case kSpace: playOrStop(); break;
    case kZoomIn:
      TQZoomWaveviewBy(kZoomKeyFactor, true);
      // A zoom chosen by hand ends the fitted zoom.
      waveviewTimeZoomFit = false;
      break;
    case kTab:
    case kRight:
    case kControlRight: nextNote(key); break;
    case kLeft:
    case kShiftTab:
    case kControlLeft: previousNote(key); break;
    case kDown:
    case kUp:
    case kControlDown:
    case kControlUp: shiftPitch(key); break;
    case kShiftLeft:
    case kShiftControlLeft: extendBackwards(key); break;
    case kShiftRight:
    case kShiftControlRight: extendForwards(key); break;
    case kNextTrack: changeTrack(1); break;
    case kPreviousTrack: changeTrack(-1); break;
    default: break;
  }
  return false;
}
