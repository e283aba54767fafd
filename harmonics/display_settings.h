// display_settings.h - the wave view's settings that the harmonic group
// display (harmonics/group_display.h) draws with. The wave view owns them
// and sits above the harmonic groups, so it installs an
// IWaveviewDisplaySettings here at start-up (TQInstallWaveviewCalls in
// waveview/song_calls.h); until one is installed each answers the value the
// wave view starts with.
#pragma once

#include <cstdint>

class IWaveviewDisplaySettings {
 public:
  virtual ~IWaveviewDisplaySettings() = default;
  // g_TQHiresFreqZoomFactor: pixels per hi-res bin.
  virtual float HiresFreqZoomFactor() { return 1.0f; }
  // g_TQHarmonicGroupsToDraw: 0 fundamental lines, else harmonic boxes.
  virtual uint8_t HarmonicGroupsToDraw() { return 0; }
  // g_TQDrawHiresInLoresDisplay: no instrument or clef column.
  virtual uint8_t DrawHiresInLoresDisplay() { return 1; }
  // g_TQDisplay_TopBorder, g_TQDisplay_LeftBorder, g_TQDisplay_WaveHeight
  // (a track's waveform strip), g_TQDisplay_InstrumentXOnPage,
  // g_TQDisplay_InstrumentWidth, g_TQDisplay_ClefXOnStave and
  // g_TQDiatonicStavelineGap, in pixels.
  virtual int32_t Display_TopBorder() { return 30; }
  virtual int32_t Display_LeftBorder() { return 4; }
  virtual int32_t Display_WaveHeight() { return 32; }
  virtual int32_t Display_InstrumentXOnPage() { return 48; }
  virtual int32_t Display_InstrumentWidth() { return 0; }
  virtual int32_t Display_ClefXOnStave() { return 8; }
  virtual int32_t DiatonicStavelineGap() { return 12; }
  // waveviewVMax: the vertical scroll extent, pixels.
  virtual int32_t WaveviewVMax() { return 2480; }
  // waveviewTimeZoom: the wave view's time zoom.
  virtual float WaveviewTimeZoom() { return 4.0f; }
};

// Installs the settings; null puts back the start values.
void HarmonicsDisplay_InstallSettings(IWaveviewDisplaySettings* settings);
IWaveviewDisplaySettings& HarmonicsDisplay_Settings();
