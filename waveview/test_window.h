// A headless wave-view window for the paint tests: made as the wave view's
// window, its port current and GlobalDC while the test runs, and given back
// (with the previous GlobalDC) when closed; and the one-track song the
// paint tests start from.
#pragma once

#include <gtest/gtest.h>

#include <cstring>

#include "platform/toolbox/port.h"
#include "platform/toolbox/window.h"
#include "runtime/managed_windows.h"
#include "runtime/windows.h"
#include "song/song_model.h"
#include "song/view_state.h"
#include "waveview/display_defaults.h"
#include "waveview/mappings.h"

class TQTestWaveviewWindow {
 public:
  // Opens a window of width x height at (left, top); false when it cannot.
  bool open(int left, int top, int width, int height) {
    tb::Rect r = tb::MakeRect(left, top, left + width, top + height);
    if (FW_NewCWindow(&window, &r, nullptr, 0, nullptr, 0, nullptr, {.visible = true, .closeBox = true}) != 0)
      return false;
    waveviewWin = window;
    savedStaveGap_ = g_TQDiatonicStavelineGap;
    port = tb::GetWindowPort(window);
    saver_ = new tb::PortSaver(port);
    savedDC_ = GlobalDC;
    GlobalDC = port;
    return true;
  }
  void close() {
    if (!window) return;
    GlobalDC = savedDC_;
    delete saver_;
    saver_ = nullptr;
    FW_DisposeWindow(window);
    window = nullptr;
    tb::DisposeAllWindowsForTesting();
    waveviewWin = reinterpret_cast<WindowRef>(3);
    // A paint adopts the stave gap that fits the window: give back the one
    // the next test starts from.
    g_TQDiatonicStavelineGap = savedStaveGap_;
  }

  WindowRef window = nullptr;
  tb::GrafPtr port = nullptr;

 private:
  tb::PortSaver* saver_ = nullptr;
  tb::GrafPtr savedDC_ = nullptr;
  int32_t savedStaveGap_ = 0;
};

// The content row of the middle of the rows a note's pitch covers at the
// note's middle, in the frequency area as the view stands; callers take
// waveviewVScroll off for a window row.
inline int32_t TQTestNoteRow(const NotesFound& n, int pitch = 0) {
  const TQFrequencyLayout l;
  const float middle = (n.harmonicStartTime + n.harmonicEndTime) / 2;
  int32_t bottom = 0, top = 0;
  calcTQNoteYRange(n, pitch, middle, middle, bottom, top, l.key, l.transposition, l.H, l.FL, l.FH, l.S, l.L0, l.DL,
                   l.DH, false);
  return (top + bottom) / 2;
}

// Empties the song and starts its one track: 10 ms blocks at 44.1 kHz,
// nSampleBlocks long, analysed from 30 to 4000 Hz in 10 Hz bins; the view
// at 128 pixels a second, scrolled to the start, not fitted.
inline TunewrightTrack& StartTestWaveviewSong(uint32_t nSampleBlocks = 1000) {
  std::memset(static_cast<void*>(&tunewrightTracks), 0, sizeof tunewrightTracks);
  tunewrightTracks.nTracks = 1;
  g_TQCurrentTrack = 0;
  TunewrightTrack& t = tunewrightTracks.track[0];
  t.sampleBlockDuration = 0.01;
  t.nSampleBlocks = nSampleBlocks;
  t.minFrequency = 30.0f;
  t.maxFrequency = 4000.0f;
  t.ftBinSpacing = 10.0f;
  t.waveFormat.samplesPerSec = 44100;
  waveviewTimeScale = 32.0f;
  waveviewTimeZoom = 4.0f;
  waveviewHScroll = 0;
  waveviewTimeZoomFit = false;
  return t;
}

// A track ready for the rhythm stage: 441-sample blocks at full scale, one
// stave in 4/4 at 120 beats a minute.
inline void SetTestTrackForNotation(TunewrightTrack& t) {
  t.sampleBlockSize = 441;
  t.amplitudeScale = 1.0f;
  t.nStaves = 1;
  t.timeSigNumerator = 4;
  t.timeSigDenominator = 4;
  g_TQTempo = 120;
}
