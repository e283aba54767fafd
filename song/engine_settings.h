// engine_settings.h - the audio engine's working modes, its preferences
// with their start values, the 16-bit sine tables and the engine's locks:
// the state every layer of the engine reads. The engine's life cycle
// (song/engine.h) loads and saves the preferences; the analysis, the audio
// input and output and the song's edits read them.
#pragma once

#include <cstdint>

#include "runtime/paths.h"  // kPathMax

// ---- Working modes (exactly one of application, MIDI driver, plug-in) ----
extern bool g_TQMIDIDriverActive;             // [true]
extern bool g_TQMIDIDriverMode;               // [false]
extern bool g_TQMIDIDriverDisabled;           // [false] the user switched the driver off
extern bool g_TQVSTPluginMode;                // [false]
extern bool g_TQStartedAsApplication;         // [true]
extern bool g_TQEnsureSongFreedOnNextRecord;  // [false]

// ---- Preferences ("General settings") ----
extern double g_TQMIDIPlaybackLatencySecs;
extern double g_TQVSTPluginLatencySecs;
extern bool g_TQVSTUseRhythmAnalysis;
// g_TQDrawSmoothLines and g_TQDrawTransparencies are the drawing layer's
// (runtime/graphics/colours.h); the engine loads and saves them.
extern bool g_TQDrawGradients;
extern int32_t g_TQCurrentInputDevice;
extern int32_t g_TQCurrentMIDIInputDevice;
extern bool g_TQMIDIDeviceSelected;
extern uint32_t g_TQMetronomeTempo;  // beats per minute; below 30 reads as 120

// ---- Preferences ("Global settings") ----
extern uint32_t g_TQNoteScaleMode;
extern int32_t g_TQMeterWidth, g_TQMeterHeight, g_TQMeterXOffset, g_TQMeterYOffset;
extern uint8_t g_TQMeterAnchor;
extern bool ShowTQSpeedWarning;
extern bool g_TQPrefs_BoostSpeed;
extern int32_t g_TQInputWaveQuality;
extern bool g_TQDisplayTQMeterWin;
extern int32_t TQSaveFilter;          // file type last chosen in the save dialog
extern char16_t TQSaveDir[kPathMax];  // colon path of the save folder
extern int32_t g_TQSaveTiming;
extern bool g_TQSameInstrumentAllTracks;

// Defaults of the meter window.
constexpr int32_t g_TQDefaultMeterWidth = 400;
constexpr int32_t g_TQDefaultMeterHeight = 256;
constexpr int32_t g_TQDefaultMeterXOffset = 200;
constexpr int32_t g_TQDefaultMeterYOffset = -78;
constexpr uint8_t g_TQDefaultMeterAnchor = 2;

// ---- Sine tables: entry i is sin (cos) of 2 pi i / 65536 ----
constexpr uint32_t kTQSineTableSize = 65536;
extern double* g_TQ16BitSine;
extern double* g_TQ16BitCosine;
// (Re)builds both tables, freeing old ones.
void TQCreate16BitSineTable();

// Creates the engine's twelve recursive locks, each only when it does not
// exist yet.
void TQCreateEngineMutexes();
