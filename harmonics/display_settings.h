// display_settings.h - the wave view's settings that the harmonic group
// display (harmonics/group_display.h) draws with. The wave view owns them
// and sits above the harmonic groups, so it installs an
// IWaveviewDisplaySettings here at start-up (TQInstallWaveviewCalls in
// waveview/song_calls.h); test programs get the values the wave view
// starts with (display_settings_null.h).
#pragma once

#include <cstdint>

class IWaveviewDisplaySettings {
 public:
  virtual ~IWaveviewDisplaySettings() = default;
  // g_TQHiresFreqZoomFactor: pixels per hi-res bin.
  virtual float HiresFreqZoomFactor() = 0;
  // g_TQHarmonicGroupsToDraw: 0 fundamental lines, else harmonic boxes.
  virtual uint8_t HarmonicGroupsToDraw() = 0;
  // waveviewTimeOrigin: the content x of time 0 (the left border, and the
  // instrument and clef columns unless the hi-res display is shown).
  virtual int32_t TimeOrigin() = 0;
  // waveviewBaseY plus waveviewVMax: the content y that the frequency rows
  // count up from (the top border, the waveform strip when one is shown,
  // and the vertical scroll extent).
  virtual int32_t FrequencyBaseY() = 0;
  // waveviewTimeZoom: the wave view's time zoom.
  virtual float WaveviewTimeZoom() = 0;
};

// Installs the settings (see runtime/installed_calls.h); null puts back the
// start values of a test program, or leaves the program's slot empty.
void HarmonicsDisplay_InstallSettings(IWaveviewDisplaySettings* settings);
IWaveviewDisplaySettings& HarmonicsDisplay_Settings();
