// waveview_calls.h - what the audio engine asks of the wave view, the
// window that shows and edits the song, with its input-level meter, its
// undo ring and its time clipboard. The wave view builds on the whole
// engine, so the engine reaches it through this interface, which the wave
// view installs at start-up (TQInstallWaveviewCalls, waveview/song_calls.h).
// Until then every call does what the song needs without a window: nothing
// is drawn or stored, nothing is selected or pasted, and the display modes
// are only recorded.
#pragma once

#include <cstdint>

#include "runtime/windows.h"
#include "song/song_model.h"

struct TQundonoteslist;

class IWaveviewCalls {
 public:
  virtual ~IWaveviewCalls() = default;

  // ---- The window ----
  virtual void CreateWaveview() {}
  virtual void setWaveviewTitle() {}
  virtual void setWaveViewWinSize() {}
  virtual void redrawAndUpdateWaveviewWin() {}
  virtual void immediatelyRedrawAndUpdateWaveviewWin(bool refit) { (void)refit; }
  virtual void TQRedrawWaveviewWhole() {}
  // Paints the wave view off-screen into rect of its window
  // (drawRawWaveData); with setupNotation (g_TQSetupNotationInRedraw) it
  // first brings every note's notation, stem directions included, up to
  // date. Score generation asks it before a score is made from the notes.
  virtual void drawRawWaveData(WindowRef window, const RECT& rect, bool setupNotation) {
    (void)window, (void)rect, (void)setupNotation;
  }
  virtual void setTQPointer() {}
  // Hit-tests the last pointer position over the view again, so that the
  // status bar is right when playback or capture stops without a move.
  virtual void updateTimeFreqDisplayAtPointer() {}
  virtual void TQSetScrollBarsTimerProc() {}
  virtual void TQUpdateInstrumentNameWidth() {}
  // Scrolls and animates the view from one track to another.
  virtual void TQWaveviewTrackChanged(uint32_t previous, uint32_t current) { (void)previous, (void)current; }
  virtual void TQSetWaveviewVScrollToTQNote(uint32_t note, int pitch, bool redraw) {
    (void)note, (void)pitch, (void)redraw;
  }
  virtual void TQEnsureTimeDisplayed(bool redraw, float time, float end) { (void)redraw, (void)time, (void)end; }
  // updateTQPlayButton: the play button buttonId (0 the current track, 1
  // all tracks, 2 the original wave) shows kind 0 play, 1 paused, 2
  // playing.
  virtual void updateTQPlayButton(int buttonId, int kind) { (void)buttonId, (void)kind; }
  // The song time under the pointer; false: none.
  virtual bool TQWaveviewTimeUnderPointer(float* time) {
    (void)time;
    return false;
  }
  // The wave view draws the display spectrum or the syllable data, so the
  // analysis keeps all of it.
  virtual bool TQDisplaySpectrumDrawn() { return false; }
  // The lowest and highest stave-line pitches (MIDI) of a clef shown with a
  // transposition; false: not known.
  virtual bool calcStaveLines(int clef, int transposition, int* bottom, int* top) {
    (void)clef, (void)transposition, (void)bottom, (void)top;
    return false;
  }
  // Bar divisions of the display as fractions of a bar; the count.
  virtual int getTQBarDivisions(float* fractions, int capacity) {
    (void)fractions, (void)capacity;
    return 0;
  }
  // A time of `track` on the current track's time scale.
  virtual double scaleTimeForCurrentTrack(double time, uint32_t track) {
    (void)track;
    return time;
  }

  // ---- Display modes: recorded in the song's state ----
  // With menuOnly only the menu ticks and toolbar states follow the mode.
  virtual void setNoteMode(uint32_t mode, bool menuOnly) {
    if (!menuOnly) g_TQNoteMode = mode;
  }
  virtual void setPlaybackMode(uint32_t mode, bool menuOnly) {
    if (!menuOnly) g_TQPlaybackMode = mode;
  }
  virtual void setScaleMode(uint32_t mode, bool menuOnly) {
    if (!menuOnly) g_TQScaleMode = mode;
  }
  // The modes the display shows once its transitions have ended: while the
  // view eases from one mode into another, the mode word holds both, which
  // is no mode a saved song can keep.
  struct SettledModes {
    uint32_t playback, scale, note;
  };
  virtual SettledModes settledModes() { return {g_TQPlaybackMode, g_TQScaleMode, g_TQNoteMode}; }
  // Whether the frequency area shows the high-resolution analysis (the
  // harmonic groups, edited one by one) in place of the notes display.
  virtual void setHiresInLoresDisplay(bool on) { (void)on; }

  // ---- Meter and sliders ----
  virtual void TQShowMeter() {}
  virtual void TQHideMeter() {}
  virtual void TQRedrawMeterWindow() {}
  // A step of a capture: the wave view is made when missing, its end kept
  // in view and the read-outs updated.
  virtual void TQWaveCaptureWindowUpdate() {}
  // Scrolls the wave view so that the current track's end touches its right
  // edge, unless the view fits the song at a zoom above the smallest.
  virtual void TQScrollWaveviewToTrackEnd() {}
  // The status read-outs of a capture or load: the analysed time and the
  // analysis's lag.
  virtual void updateLatencyAndProcessorUsageDisplay() {}
  virtual void TQEnableSensitivitySlider() {}

  // ---- Selection ----
  // A note pitch of a track is selected (TQIsSelectedNote).
  virtual bool TQIsSelectedNote(uint32_t track, int32_t note, int32_t pitch) {
    (void)track, (void)note, (void)pitch;
    return false;
  }
  virtual void TQGetSelectedNoteRange(int32_t* first, int32_t* last) {
    if (first) *first = -1;
    if (last) *last = -1;
  }
  // The selected object's time range; false (and -1, -1) when none.
  virtual bool TQGetSelectedObjectTimeRange(float* start, float* end) {
    if (start) *start = -1.0f;
    if (end) *end = -1.0f;
    return false;
  }
  // Selects every pitch of a note of the current track; the flag has no
  // effect.
  virtual void TQAddNoteSelection(int32_t note, bool unused) { (void)note, (void)unused; }
  virtual bool TQDisplayingTimeSelection() { return false; }
  // Widens the time range (cleared first with reset) around the selected
  // notes and shows it.
  virtual void selectTQTimeAroundNoteSelection(bool reset) { (void)reset; }

  // ---- Undo ring ----
  virtual void updateTQUndoBuffer(TQundonoteslist* notesList, bool keepLaterSteps, bool withSkeletons) {
    (void)notesList, (void)keepLaterSteps, (void)withSkeletons;
  }
  virtual void resetTQUndoBuffer() {}
  // Called before a time edit changes a track's work files, so that undo
  // can put them back.
  virtual void TQKeepWorkFilesForUndo(uint32_t track) { (void)track; }
  // The notes an undo step keeps; null: none kept.
  virtual TQundonoteslist* initNotesList(uint32_t track, int32_t first, int32_t last) {
    (void)track, (void)first, (void)last;
    return nullptr;
  }
  virtual void addToNotesList(TQundonoteslist* list, uint32_t track, int32_t note) {
    (void)list, (void)track, (void)note;
  }
  virtual void freeNotesList(TQundonoteslist* list) { (void)list; }

  // ---- Time clipboard ----
  virtual void TQClearClipboard() {}
  // Copies duration seconds from start (the whole range of every track when
  // wholeRange) to the time clipboard; false when nothing was copied.
  virtual bool copyTimeToClipboard(float start, float duration, bool wholeRange) {
    (void)start, (void)duration, (void)wholeRange;
    return false;
  }
  // Inserts duration seconds of empty time at time; 0: nothing pasted.
  virtual int pasteTimeFromClipboard(float time, int flags, float duration, bool empty) {
    (void)time, (void)flags, (void)duration, (void)empty;
    return 0;
  }
  // Inserts n blocks of silence into the work wave at block; 0: nothing.
  virtual int pasteWavesFromClipboard(uint32_t block, int flags, uint32_t nBlocks) {
    (void)block, (void)flags, (void)nBlocks;
    return 0;
  }
  // Pastes a copy of a note of the current track's source into the current
  // track at its own time; false: not pasted.
  virtual bool pasteRelativeNoteToTime(const NotesFound* note, float offset, bool keepTime, bool removeDecay) {
    (void)note, (void)offset, (void)keepTime, (void)removeDecay;
    return false;
  }
};

// Installs the calls; null puts back the windowless answers.
void Waveview_InstallCalls(IWaveviewCalls* calls);
IWaveviewCalls& Waveview_Calls();
