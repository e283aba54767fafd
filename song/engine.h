// engine.h - the audio engine's life cycle: start-up (tables, locks, devices,
// instrument data), shut-down, its preferences in the settings store, the
// switches between working as the application, as a MIDI driver and as a
// plug-in, the deletion of its temporary files, and the 16-bit sine tables.
// The shell calls initialiseTunewright once at start-up after the
// preferences are loaded, and saveTQChoices, updateTQGChoices and
// deinitialiseTunewright at quit.

#pragma once

#include <cstdint>

#include "runtime/dialog_items.h"  // g_TQApplicationActive
#include "song/engine_settings.h"
#include "song/song_model.h"

// ---- Life cycle ----
// Connects the engine's lower layers (the song model, the analysis, the
// audio input) to the layers above them that they call back. The shell runs
// it first thing at start-up, test programs in their fixtures.
void TQInstallEngineCalls();
// The analysis layers' part of it (song/analysis_calls.cpp).
void TQInstallAnalysisCalls();
void initialiseTunewright(bool keepSong);
// What happens to the crash backups at the end of a run: a run that ended
// as a quit (its questions asked and answered) clears them; a run ended
// from outside (SIGTERM) keeps them, so that the next start offers to
// recover them.
enum class BackupsAtExit { kClear, kKeep };
void deinitialiseTunewright(BackupsAtExit backups = BackupsAtExit::kClear);

// ---- Preferences ----
void loadTQChoices();
void saveTQChoices();
void loadTQGChoices();
void updateTQGChoices();

// The engine's items of the preferences dialog: check boxes 120 to 122
// (drawing) when the engine is the application, else check box 129
// (plug-in rhythm analysis), the MIDI driver latency kept as it is set
// (validated: its slider 124 is not shown here); check box 123 (meter
// window) always. setupTQChoices fills them and clears the two
// report flags; updateTQChoices reports what needs a new tune (3337) or a
// restart (3346), takes the items back and saves the general settings.
constexpr int kTQPrefSmoothLines = 120;
constexpr int kTQPrefTransparencies = 121;
constexpr int kTQPrefGradients = 122;
constexpr int kTQPrefMeterWindow = 123;
constexpr int kTQPrefDriverLatency = 124;
constexpr int kTQPrefPluginRhythm = 129;
constexpr short kMsgPrefsNeedNewTune = 3337;
constexpr short kMsgPrefsNeedRestart = 3346;
// Set by the dialog's controls when a change takes effect only with a new
// tune, or only after a restart.
extern bool g_TQReportNewTuneNeeded;
extern bool g_TQReportRestartNeeded;
void setupTQChoices();
void updateTQChoices();

// Analyses the raw wave in memory as a whole and shows it: when the current
// track has no frequency-table window yet, every track's notes and bars are
// cleared and the table produced from the raw buffer; then, when the table
// had low amplitudes removed, notes are detected from it; the wave view is
// scrolled to the first block with peaks. Nothing without a raw buffer.
extern bool TQ_AnalyseScore;  // [true] detect notes after producing a new table
void tunewrightWave();

// Deletes the tracks' work files and the engine's temporary files in the
// shared data folder.
void deleteTQTempFiles();

// ---- Working modes ----
// While the MIDI driver is active a 10 ms timer polls for its recording,
// which does nothing on this platform.
void TQEnableMIDIDriver();
void TQPollForMIDIRecord();
void TQDisableMIDIDriver();
void TQOpenApplication();
bool TQCloseApplication();
void TQTrayToggleMIDIDriver();
void TQTrayToggleApplication();
void TQEnableVSTPlugin();
// Nothing on this platform.
void TQSetTrayIconIcon();
void setupTQSystemTrayIcon();
void TQDisableVSTPlugin();
void tunewrightSample();
