// song_calls.cpp - forwards the song's calls of the wave view to the wave
// view's entry points (see song_calls.h).
#include "waveview/song_calls.h"

#include <algorithm>
#include <atomic>
#include <vector>

#include "audio_io/wave_loader.h"
#include "harmonics/display_settings.h"
#include "platform/toolbox/event_loop.h"
#include "platform/toolbox/events.h"
#include "platform/toolbox/window.h"
#include "runtime/threads/threads.h"
#include "runtime/windows.h"
#include "song/app_calls.h"
#include "song/song_model.h"
#include "song/view_state.h"
#include "song/waveview_calls.h"
#include "waveview/capture_display.h"
#include "waveview/clipboard_audio.h"
#include "waveview/display_defaults.h"
#include "waveview/display_modes.h"
#include "waveview/hit_testing.h"
#include "waveview/mappings.h"
#include "waveview/notation_glyphs.h"
#include "waveview/paint.h"
#include "waveview/meter_window.h"
#include "waveview/scrolling.h"
#include "waveview/selection.h"
#include "waveview/stave_line_pitches.h"
#include "waveview/sub_toolbar.h"
#include "waveview/time_clipboard.h"
#include "waveview/track_time.h"
#include "waveview/undo_ring.h"
#include "waveview/waveview_size.h"
#include "waveview/waveview_window.h"

namespace {

class WaveviewSongCalls final : public IWaveviewCalls {
 public:
  void CreateWaveview() override { ::CreateWaveview(); }
  void setWaveViewWinSize() override { ::setWaveViewWinSize(); }
  void redrawAndUpdateWaveviewWin() override { ::redrawAndUpdateWaveviewWin(); }
  // A change of the song's tracks or of many notes (a new notated track,
  // tracks joined or split, a MIDI import) shows at once: the view is laid
  // out for the song again and painted whole. From another thread the
  // redraw is handed to the main thread.
  void TQRedrawWaveviewWhole() override {
    if (NTIsMainThread()) {
      ::redrawAndUpdateWaveviewWin();
    } else if (!wholeRedrawPending_.exchange(true)) {
      tb::RunOnMainThread([this] {
        wholeRedrawPending_ = false;
        ::redrawAndUpdateWaveviewWin();
      });
    }
  }
  void drawRawWaveData(WindowRef window, const RECT& rect, bool setupNotation) override {
    ::TQPaintWaveviewForSetUp(window, rect, setupNotation);
  }
  void updateTQPlayButton(int buttonId, int kind) override { ::updateTQPlayButton(buttonId, kind); }
  void TQUpdateInstrumentNameWidth() override { ::TQUpdateInstrumentNameWidth(); }
  bool TQWaveviewTimeUnderPointer(float* time) override { return ::TQWaveviewTimeUnderPointer(time); }
  // The analysis keeps the whole display spectrum while the view draws it
  // or the syllables found in it.
  bool TQDisplaySpectrumDrawn() override { return DrawBasicFFT || DrawSyllableData; }
  // The stave lines of one clef as the view draws its staves.
  bool calcStaveLines(int clef, int transposition, int* bottom, int* top) override {
    ClefsForInstrument one{};
    one.clef[0] = static_cast<unsigned char>(clef);
    one.count = 1;
    ::calcStaveLines(&one, static_cast<signed char>(transposition), bottom, top);
    return true;
  }
  void immediatelyRedrawAndUpdateWaveviewWin(bool refit) override { ::immediatelyRedrawAndUpdateWaveviewWin(refit); }
  void TQSetScrollBarsTimerProc() override { ::TQSetScrollBarsTimerProc(); }
  void TQWaveviewTrackChanged(uint32_t previous, uint32_t current) override {
    ::TQWaveviewTrackChanged(previous, current);
  }
  void TQSetWaveviewVScrollToTQNote(uint32_t note, int pitch, bool redraw) override {
    ::TQSetWaveviewVScrollToTQNote(note, pitch, redraw);
  }
  void TQEnsureTimeDisplayed(bool toLeft, float time, float end) override {
    ::TQEnsureTimeDisplayed(toLeft, time, end);
  }
  int getTQBarDivisions(float* fractions, int capacity) override {
    const int num = std::max<int>(0, TQCurrentTrack().timeSigNumerator);
    std::vector<TQBarDivision> divisions(TQMaxBarDivisions(num));
    const int n = std::min(::getTQBarDivisions(divisions.data()), std::max(0, capacity));
    for (int i = 0; i < n; ++i) fractions[i] = static_cast<float>(divisions[i].position);
    return n;
  }
  double scaleTimeForCurrentTrack(double time, uint32_t track) override {
    return ::scaleTimeForCurrentTrack(static_cast<float>(time), track);
  }
  void TQShowMeter() override { ::TQShowMeter(); }
  void TQHideMeter() override { ::TQHideMeter(); }
  void TQRedrawMeterWindow() override { Window_ForceWholeRedraw(TQMeterWin); }
  // A step of a capture or load: the wave view is made when it is missing
  // and scrolled to the recording's end, and the latency read-out follows.
  // The analysis thread hands the scroll to the main thread, one request at
  // a time.
  void TQWaveCaptureWindowUpdate() override {
    if (NTIsMainThread()) {
      if (!WindowExists(waveviewWin)) ::CreateWaveview();
      ::TQScrollWaveviewToTrackEnd();
    } else if (!captureEndPending_.exchange(true)) {
      tb::RunOnMainThread([this] {
        captureEndPending_ = false;
        if (TQRecording()) ::TQScrollWaveviewToTrackEnd();
      });
    }
    ::updateLatencyAndProcessorUsageDisplay();
  }
  void TQScrollWaveviewToTrackEnd() override { ::TQScrollWaveviewToTrackEnd(); }
  void updateLatencyAndProcessorUsageDisplay() override { ::updateLatencyAndProcessorUsageDisplay(); }

  void setWaveviewTitle() override { ::setWaveviewTitle(); }
  void setTQPointer() override { ::setTQPointer(); }
  void updateTimeFreqDisplayAtPointer() override { ::updateTimeFreqDisplayAtPointer(); }
  void setNoteMode(uint32_t mode, bool menuOnly) override { ::setNoteMode(mode, menuOnly); }
  void setPlaybackMode(uint32_t mode, bool menuOnly) override { ::setPlaybackMode(mode, menuOnly); }
  void setScaleMode(uint32_t mode, bool menuOnly) override { ::setScaleMode(mode, menuOnly); }
  SettledModes settledModes() override {
    const auto settled = [](uint32_t mode, uint32_t to) { return to != 0 ? to : mode; };
    return {settled(g_TQPlaybackMode, g_TQPlaybackTransitionTo), settled(g_TQScaleMode, g_TQScaleTransitionTo),
            settled(g_TQNoteMode, g_TQNoteTransitionTo)};
  }
  void setHiresInLoresDisplay(bool on) override { g_TQDrawHiresInLoresDisplay = on; }
  void TQEnableSensitivitySlider() override { ::TQEnableSensitivitySlider(); }

  bool TQIsSelectedNote(uint32_t track, int32_t note, int32_t pitch) override {
    return ::TQIsSelectedNote(track, note, pitch);
  }
  void TQGetSelectedNoteRange(int32_t* first, int32_t* last) override {
    int32_t f = -1, l = -1;
    ::TQGetSelectedNoteRange(&f, &l);
    if (first) *first = f;
    if (last) *last = l;
  }
  // True when the range holds objects or a time range worth copying.
  bool TQGetSelectedObjectTimeRange(float* start, float* end) override {
    float s = -1.0f, e = -1.0f;
    const uint8_t kind = ::TQGetSelectedObjectTimeRange(&s, &e);
    if (start) *start = s;
    if (end) *end = e;
    return kind != kTQObjectRangeNone;
  }
  void TQAddNoteSelection(int32_t note, bool unused) override { ::TQAddNoteSelection(note, unused); }
  bool TQDisplayingTimeSelection() override { return ::TQDisplayingTimeSelection(); }
  void selectTQTimeAroundNoteSelection(bool reset) override { ::selectTQTimeAroundNoteSelection(reset); }

  // The undo ring. A list the song asks for lives on the heap until the
  // song frees it; first -1 (or last before first) gives an empty list and
  // note -1 adds a whole track.
  void updateTQUndoBuffer(TQundonoteslist* list) override { ::updateTQUndoBuffer(list); }
  void resetTQUndoBuffer() override { ::resetTQUndoBuffer(); }
  void TQKeepWorkFilesForUndo(uint32_t track) override { ::TQKeepWorkFilesForUndo(track); }
  TQundonoteslist* initNotesList(uint32_t track, int32_t first, int32_t last) override {
    auto* list = new TQundonoteslist;
    ::initNotesList(list);
    if (first >= 0 && last >= first)
      ::addToNotesList(list, track, static_cast<uint32_t>(first), static_cast<uint32_t>(last));
    return list;
  }
  void addToNotesList(TQundonoteslist* list, uint32_t track, int32_t note) override {
    if (note < 0)
      ::addToNotesList(list, track);
    else
      ::addToNotesList(list, track, static_cast<uint32_t>(note));
  }
  void freeNotesList(TQundonoteslist* list) override {
    ::freeNotesList(list);
    delete list;
  }
  void TQClearClipboard() override { ::TQClearClipboard(); }
  bool copyTimeToClipboard(float start, float duration, bool wholeRange) override {
    return ::copyTimeToClipboard(start, duration, wholeRange);
  }
  int pasteTimeFromClipboard(float time, int replaceTime, float blankTime, bool wholeRange) override {
    return ::pasteTimeFromClipboard(time, static_cast<float>(replaceTime), blankTime, wholeRange) ? 1 : 0;
  }
  bool pasteRelativeNoteToTime(const NotesFound* note, float atTime, bool wholeRange, bool removeDecay) override {
    const uint32_t before = TQCurrentTrack().nNotes;
    ::pasteRelativeNoteToTime(note, atTime, wholeRange, removeDecay);
    return TQCurrentTrack().nNotes > before;
  }
  int pasteWavesFromClipboard(uint32_t block, int replaceBlocks, uint32_t blankBlocks) override {
    return ::pasteWavesFromClipboard(block, static_cast<uint32_t>(std::max(0, replaceBlocks)), blankBlocks) ? 1 : 0;
  }

 private:
  std::atomic<bool> captureEndPending_{false};
  std::atomic<bool> wholeRedrawPending_{false};
};

// The settings the harmonic group display draws with.
class WaveviewSettings final : public IWaveviewDisplaySettings {
 public:
  float HiresFreqZoomFactor() override { return g_TQHiresFreqZoomFactor; }
  uint8_t HarmonicGroupsToDraw() override { return g_TQHarmonicGroupsToDraw; }
  int32_t TimeOrigin() override { return waveviewTimeOrigin(); }
  int32_t FrequencyBaseY() override { return waveviewBaseY() + waveviewVMax; }
  float WaveviewTimeZoom() override { return waveviewTimeZoom; }
};

WaveviewSongCalls g_waveviewSongCalls;
WaveviewSettings g_waveviewSettings;

}  // namespace

void TQInstallWaveviewCalls() {
  Waveview_InstallCalls(&g_waveviewSongCalls);
  HarmonicsDisplay_InstallSettings(&g_waveviewSettings);
  TQRegisterMeterWindow();
}
