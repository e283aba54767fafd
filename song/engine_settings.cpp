// engine_settings.cpp - the audio engine's working modes, preferences, sine
// tables and locks (see engine_settings.h).
#include "song/engine_settings.h"

#include <cmath>
#include <cstdlib>

#include "song/song_model.h"

// Holds the engine's shared state as plain globals with the values that apply until the
// preferences are loaded over them, and builds the two resources that need run-time work. The
// builders treat a second call differently: the sine tables are freed and made anew, while
// existing locks stay as they are.
bool g_TQMIDIDriverActive = true;
bool g_TQMIDIDriverMode = false;
bool g_TQMIDIDriverDisabled = false;
bool g_TQVSTPluginMode = false;
bool g_TQStartedAsApplication = true;
bool g_TQEnsureSongFreedOnNextRecord = false;

// In seconds, though the settings store keeps milliseconds: a stored 500 loads as 0.5. Saving the
// preferences does not write this value back.
double g_TQMIDIPlaybackLatencySecs = 2.0;
double g_TQVSTPluginLatencySecs = 2.0;
bool g_TQVSTUseRhythmAnalysis = false;
bool g_TQDrawGradients = true;
int32_t g_TQCurrentInputDevice = 0;
int32_t g_TQCurrentMIDIInputDevice = 0;
bool g_TQMIDIDeviceSelected = false;
uint32_t g_TQMetronomeTempo = 120;

uint32_t g_TQNoteScaleMode = 32;
int32_t g_TQMeterWidth = g_TQDefaultMeterWidth;
int32_t g_TQMeterHeight = g_TQDefaultMeterHeight;
int32_t g_TQMeterXOffset = g_TQDefaultMeterXOffset;
int32_t g_TQMeterYOffset = g_TQDefaultMeterYOffset;
uint8_t g_TQMeterAnchor = g_TQDefaultMeterAnchor;
bool ShowTQSpeedWarning = true;
bool g_TQPrefs_BoostSpeed = false;
int32_t g_TQInputWaveQuality = 1;
bool g_TQDisplayTQMeterWin = true;
int32_t TQSaveFilter = 0;
char16_t TQSaveDir[kPathMax] = {};
int32_t g_TQSaveTiming = 0;
bool g_TQSameInstrumentAllTracks = false;

// Either both tables exist in full or both pointers are null. They come from malloc, so release
// them with free, not delete.
double* g_TQ16BitSine = nullptr;
double* g_TQ16BitCosine = nullptr;

// The first call frees null pointers, which does nothing. On later calls, a table pointer copied
// earlier is no longer valid.
void TQCreate16BitSineTable() {
  std::free(g_TQ16BitSine);
  std::free(g_TQ16BitCosine);
  g_TQ16BitSine = static_cast<double*>(std::malloc(kTQSineTableSize * sizeof(double)));
  g_TQ16BitCosine = static_cast<double*>(std::malloc(kTQSineTableSize * sizeof(double)));
  // One allocation may have succeeded alone, so both are freed and cleared.
  if (!g_TQ16BitSine || !g_TQ16BitCosine) {
    std::free(g_TQ16BitSine);
    std::free(g_TQ16BitCosine);
    g_TQ16BitSine = g_TQ16BitCosine = nullptr;
    return;
  }
  for (uint32_t i = 0; i < kTQSineTableSize; ++i) {
    // The angle in radians: i = 16384 gives a quarter turn, sine 1, and i = 32768 a half turn,
    // cosine -1. The last entry stops one step short of the full turn, so a 16-bit index wraps
    // without a seam.
    const double a = i / kTQ16BitSineIndexer;
    g_TQ16BitSine[i] = std::sin(a);
    g_TQ16BitCosine[i] = std::cos(a);
  }
}

void TQCreateEngineMutexes() {
  // The list takes the addresses of the lock pointers so that each new lock lands in its global; a
  // lock left out of it is not created here.
  for (NTMutex** lock :
       {&TQProcessingNotesMutex, &TQDrawingWaveviewMutex, &TQWaveProcessingMutex, &TQRecordCapturedDataMutex,
        &TQAccessWaveFileMutex, &TQMIDIPlaybackMutex, &TQFillHarmonicGroupSlicesMemoryMutex, &TQNotesGroupsNoiseMutex,
        &TQLivePlayingMutex, &TQFillingWaveBufferMutex, &TQGetLoudestFundamentalInBlockMutex, &TQHarmonicStringsMutex})
    if (!*lock) NTCreateMutex(*lock);
}
