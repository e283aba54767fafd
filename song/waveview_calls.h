// waveview_calls.h - what the audio engine asks of the wave view, the
// window that shows and edits the song, with its input-level meter, its
// undo ring and its time clipboard. The wave view builds on the whole
// engine, so the engine reaches it through this interface, which the wave
// view installs at start-up (TQInstallWaveviewCalls, waveview/song_calls.h).
// Test programs get the null answers (waveview_calls_null.h).
#pragma once

#include <cstdint>

#include "runtime/windows.h"
#include "song/song_model.h"

struct TQundonoteslist;

class IWaveviewCalls {
 public:
  virtual ~IWaveviewCalls() = default;

  // ---- The window ----
  virtual void CreateWaveview() = 0;
  virtual void setWaveviewTitle() = 0;
  virtual void setWaveViewWinSize() = 0;
  virtual void redrawAndUpdateWaveviewWin() = 0;
  virtual void immediatelyRedrawAndUpdateWaveviewWin(bool refit) = 0;
  virtual void TQRedrawWaveviewWhole() = 0;
  // Paints the wave view off-screen into rect of its window
  // (drawRawWaveData); with setupNotation (g_TQSetupNotationInRedraw) it
  // first brings every note's notation, stem directions included, up to
  // date. Score generation asks it before a score is made from the notes.
  virtual void drawRawWaveData(WindowRef window, const RECT& rect, bool setupNotation) = 0;
  virtual void setTQPointer() = 0;
  // Hit-tests the last pointer position over the view again, so that the
  // status bar is right when playback or capture stops without a move.
  virtual void updateTimeFreqDisplayAtPointer() = 0;
  virtual void TQSetScrollBarsTimerProc() = 0;
  // The instrument-name column becomes as wide as the widest name of the
  // song's tracks (g_TQDisplay_InstrumentWidth).
  virtual void TQUpdateInstrumentNameWidth() = 0;
  // Scrolls and animates the view from one track to another.
  virtual void TQWaveviewTrackChanged(uint32_t previous, uint32_t current) = 0;
  virtual void TQSetWaveviewVScrollToTQNote(uint32_t note, int pitch, bool redraw) = 0;
  virtual void TQEnsureTimeDisplayed(bool redraw, float time, float end) = 0;
  // updateTQPlayButton: the play button buttonId (0 the current track, 1
  // all tracks, 2 the original wave) shows kind 0 play, 1 paused, 2
  // playing.
  virtual void updateTQPlayButton(int buttonId, int kind) = 0;
  // The time on the current track under the pointer's last position in the
  // wave view; false when there is no wave view.
  virtual bool TQWaveviewTimeUnderPointer(float* time) = 0;
  // The wave view draws the display spectrum or the syllable data, so the
  // analysis keeps all of it.
  virtual bool TQDisplaySpectrumDrawn() = 0;
  // The lowest and highest stave-line pitches (MIDI) of a clef shown with a
  // transposition; false: not known.
  virtual bool calcStaveLines(int clef, int transposition, int* bottom, int* top) = 0;
  // Bar divisions of the display as fractions of a bar; the count.
  virtual int getTQBarDivisions(float* fractions, int capacity) = 0;
  // A time of `track` on the current track's time scale.
  virtual double scaleTimeForCurrentTrack(double time, uint32_t track) = 0;

  // ---- Display modes, kept in the song's state ----
  // With menuOnly only the menu ticks and toolbar states follow the mode.
  virtual void setNoteMode(uint32_t mode, bool menuOnly) = 0;
  virtual void setPlaybackMode(uint32_t mode, bool menuOnly) = 0;
  virtual void setScaleMode(uint32_t mode, bool menuOnly) = 0;
  // The modes the display shows once its transitions have ended: while the
  // view eases from one mode into another, the mode word holds both, which
  // is no mode a saved song can keep.
  struct SettledModes {
    uint32_t playback, scale, note;
  };
  virtual SettledModes settledModes() = 0;
  // Whether the frequency area shows the high-resolution analysis (the
  // harmonic groups, edited one by one) in place of the notes display.
  virtual void setHiresInLoresDisplay(bool on) = 0;

  // ---- Meter and sliders ----
  virtual void TQShowMeter() = 0;
  virtual void TQHideMeter() = 0;
  virtual void TQRedrawMeterWindow() = 0;
  // A step of a capture: the wave view is made when missing, its end kept
  // in view and the read-outs updated.
  virtual void TQWaveCaptureWindowUpdate() = 0;
  // Scrolls the wave view so that the current track's end touches its right
  // edge, unless the view fits the song at a zoom above the smallest.
  virtual void TQScrollWaveviewToTrackEnd() = 0;
  // The status read-outs of a capture or load: the analysed time and the
  // analysis's lag.
  virtual void updateLatencyAndProcessorUsageDisplay() = 0;
  virtual void TQEnableSensitivitySlider() = 0;

  // ---- Selection ----
  // A note pitch of a track is selected (TQIsSelectedNote).
  virtual bool TQIsSelectedNote(uint32_t track, int32_t note, int32_t pitch) = 0;
  virtual void TQGetSelectedNoteRange(int32_t* first, int32_t* last) = 0;
  // The selected object's time range; false (and -1, -1) when none.
  virtual bool TQGetSelectedObjectTimeRange(float* start, float* end) = 0;
  // Selects every pitch of a note of the current track; the flag has no
  // effect.
  virtual void TQAddNoteSelection(int32_t note, bool unused) = 0;
  virtual bool TQDisplayingTimeSelection() = 0;
  // Widens the time range (cleared first with reset) around the selected
  // notes and shows it.
  virtual void selectTQTimeAroundNoteSelection(bool reset) = 0;

  // ---- Undo ring ----
  // Stores an undo step before an edit (of the notes in the list, or of
  // the whole song without one); the steps after it can no longer be redone.
  virtual void updateTQUndoBuffer(TQundonoteslist* notesList) = 0;
  virtual void resetTQUndoBuffer() = 0;
  // Called before a time edit changes a track's work files, so that undo
  // can put them back.
  virtual void TQKeepWorkFilesForUndo(uint32_t track) = 0;
  // The notes an undo step keeps; null: none kept.
  virtual TQundonoteslist* initNotesList(uint32_t track, int32_t first, int32_t last) = 0;
  virtual void addToNotesList(TQundonoteslist* list, uint32_t track, int32_t note) = 0;
  virtual void freeNotesList(TQundonoteslist* list) = 0;

  // ---- Time clipboard ----
  virtual void TQClearClipboard() = 0;
  // Copies duration seconds from start (the whole range of every track when
  // wholeRange) to the time clipboard; false when nothing was copied.
  virtual bool copyTimeToClipboard(float start, float duration, bool wholeRange) = 0;
  // Inserts duration seconds of empty time at time; 0: nothing pasted.
  virtual int pasteTimeFromClipboard(float time, int flags, float duration, bool empty) = 0;
  // Inserts n blocks of silence into the work wave at block; 0: nothing.
  virtual int pasteWavesFromClipboard(uint32_t block, int flags, uint32_t nBlocks) = 0;
  // Pastes a copy of a note of the current track's source into the current
  // track at its own time; false: not pasted.
  virtual bool pasteRelativeNoteToTime(const NotesFound* note, float offset, bool keepTime, bool removeDecay) = 0;
};

// Installs the calls; null puts back the null answers of a test program,
// or leaves the program's slot empty.
void Waveview_InstallCalls(IWaveviewCalls* calls);
IWaveviewCalls& Waveview_Calls();
