// waveview_calls_null.h - NullWaveviewCalls: the engine's calls into the wave
// view as a program without a window answers them: nothing is drawn or
// stored, nothing is selected or pasted, no pointer, and the display modes
// are only recorded in the song's state; for test programs.
// waveview_calls_null.cpp installs one in every test program that links
// the song model; a test derives from it to change some answers.
#pragma once

#include "song/waveview_calls.h"

class NullWaveviewCalls : public IWaveviewCalls {
 public:
  void CreateWaveview() override {}
  void setWaveviewTitle() override {}
  void setWaveViewWinSize() override {}
  void redrawAndUpdateWaveviewWin() override {}
  void immediatelyRedrawAndUpdateWaveviewWin(bool) override {}
  void TQRedrawWaveviewWhole() override {}
  void drawRawWaveData(WindowRef, const RECT&, bool) override {}
  void setTQPointer() override {}
  void updateTimeFreqDisplayAtPointer() override {}
  void TQSetScrollBarsTimerProc() override {}
  void TQUpdateInstrumentNameWidth() override {}
  void TQWaveviewTrackChanged(uint32_t, uint32_t) override {}
  void TQSetWaveviewVScrollToTQNote(uint32_t, int, bool) override {}
  void TQEnsureTimeDisplayed(bool, float, float) override {}
  void updateTQPlayButton(int, int) override {}
  bool TQWaveviewTimeUnderPointer(float*) override { return false; }
  bool TQDisplaySpectrumDrawn() override { return false; }
  bool calcStaveLines(int, int, int*, int*) override { return false; }
  int getTQBarDivisions(float*, int) override { return 0; }
  double scaleTimeForCurrentTrack(double time, uint32_t) override { return time; }
  void setNoteMode(uint32_t mode, bool menuOnly) override {
    if (!menuOnly) g_TQNoteMode = mode;
  }
  void setPlaybackMode(uint32_t mode, bool menuOnly) override {
    if (!menuOnly) g_TQPlaybackMode = mode;
  }
  void setScaleMode(uint32_t mode, bool menuOnly) override {
    if (!menuOnly) g_TQScaleMode = mode;
  }
  SettledModes settledModes() override { return {g_TQPlaybackMode, g_TQScaleMode, g_TQNoteMode}; }
  void setHiresInLoresDisplay(bool) override {}
  void TQShowMeter() override {}
  void TQHideMeter() override {}
  void TQRedrawMeterWindow() override {}
  void TQWaveCaptureWindowUpdate() override {}
  void TQScrollWaveviewToTrackEnd() override {}
  void updateLatencyAndProcessorUsageDisplay() override {}
  void TQEnableSensitivitySlider() override {}
  bool TQIsSelectedNote(uint32_t, int32_t, int32_t) override { return false; }
  void TQGetSelectedNoteRange(int32_t* first, int32_t* last) override {
    if (first) *first = -1;
    if (last) *last = -1;
  }
  bool TQGetSelectedObjectTimeRange(float* start, float* end) override {
    if (start) *start = -1.0f;
    if (end) *end = -1.0f;
    return false;
  }
  void TQAddNoteSelection(int32_t, bool) override {}
  bool TQDisplayingTimeSelection() override { return false; }
  void selectTQTimeAroundNoteSelection(bool) override {}
  void updateTQUndoBuffer(TQundonoteslist*) override {}
  void resetTQUndoBuffer() override {}
  void TQKeepWorkFilesForUndo(uint32_t) override {}
  TQundonoteslist* initNotesList(uint32_t, int32_t, int32_t) override { return nullptr; }
  void addToNotesList(TQundonoteslist*, uint32_t, int32_t) override {}
  void freeNotesList(TQundonoteslist*) override {}
  void TQClearClipboard() override {}
  bool copyTimeToClipboard(float, float, bool) override { return false; }
  int pasteTimeFromClipboard(float, int, float, bool) override { return 0; }
  int pasteWavesFromClipboard(uint32_t, int, uint32_t) override { return 0; }
  bool pasteRelativeNoteToTime(const NotesFound*, float, bool, bool) override { return false; }
};

// Installs the calls that Waveview_InstallCalls(nullptr) puts back.
void Waveview_InstallNullCalls(IWaveviewCalls* calls);
