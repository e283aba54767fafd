// Stand-ins for the calls of harmonics/seams.h; every definition is weak.
// The calls do nothing (or answer false); the display settings hold the
// wave view's start values.
#include "harmonics/seams.h"

#define TW_SEAM __attribute__((weak))

TW_SEAM void createNoiseGroupsFromSlices(uint32_t, uint32_t) {}
TW_SEAM void attachNoiseToNotesFound(uint32_t, uint32_t) {}
TW_SEAM void calcCharacteristicsForNotes(int, float) {}
TW_SEAM void TQUpdateMIDIDriverNotes(uint32_t) {}
TW_SEAM void TQUpdateVSTPluginNotes(uint32_t) {}
TW_SEAM bool sameInstrumentTypeFromId(uint16_t, uint16_t) { return false; }

TW_SEAM float g_TQHiresFreqZoomFactor = 1.0f;
TW_SEAM uint8_t g_TQHarmonicGroupsToDraw = 0;
TW_SEAM uint8_t g_TQDrawHiresInLoresDisplay = 1;
TW_SEAM int32_t g_TQDisplay_TopBorder = 30;
TW_SEAM int32_t g_TQDisplay_LeftBorder = 4;
TW_SEAM int32_t g_TQDisplay_WaveHeight = 32;
TW_SEAM int32_t g_TQDisplay_InstrumentXOnPage = 48;
TW_SEAM int32_t g_TQDisplay_InstrumentWidth = 0;
TW_SEAM int32_t g_TQDisplay_ClefXOnStave = 8;
TW_SEAM int32_t g_TQDiatonicStavelineGap = 12;
TW_SEAM int32_t waveviewVMax = 2480;
TW_SEAM float waveviewTimeZoom = 4.0f;

TW_SEAM bool TQPhaseVocoder_AdjustFrequenciesAndAmplitude(int32_t, int32_t, bool, float, float, bool, HarmonicGroup*,
                                                          bool, bool, bool) {
  return false;
}
TW_SEAM bool PlayWave(float, float, bool, bool, bool, bool, bool, bool) { return false; }
TW_SEAM bool TQPlayingWave(bool) { return false; }
TW_SEAM bool updateWaveFile(const float*, uint32_t, uint32_t, uint32_t, bool) { return false; }

// Returns without writing low or high, so a caller must test the result before reading them.
TW_SEAM bool calcRangeOfAmplitudesForInstrumentCharacteristics(const HarmonicGroup*, double*, double*) { return false; }
TW_SEAM bool calcMeanAndStdDeviationOfInstrumentCharacteristic(const HarmonicGroup*, int, double*, double*, double,
                                                               double, int) {
  return false;
}
