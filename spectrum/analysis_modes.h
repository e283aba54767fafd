// The analysis's own switches and running values: the mode flags that pick
// how the frequency table is produced, the clean-up switches, and the levels
// that carry over from one read to the next. Defined in analysis_modes.cpp;
// nothing in the program changes the fixed ones, the tests do.
#pragma once

#include <cstdint>

// Monophonic analysis: loudness-weighted log-frequency peaks per block and
// the single-voice passes [false; nothing sets it].
extern bool TQMonophonic;

// The polyphonic analysis's modes, which the wave loader sets as a read
// starts: notes sought at once (1 for a live capture, 2 for a loaded file);
// the monophonic rip-cut fill (every load and capture clears it; nothing
// sets it) and its quick form that stops at 4310 Hz; slices become groups
// and notes while the analysis runs (never cleared).
extern int32_t g_TQMaxSimultaneousNotes;  // [1]
extern bool g_TQRipCutMonophonic;         // [false]
extern bool g_TQQuickRip;                 // [false]
extern bool g_TQStraightToNotes;          // [true]

// Clean-up switches of the frequency table.
extern bool g_TQRemoveLowAmplitudes;         // [true]
extern bool g_TQRemoveBassNoise;             // [true]
extern bool g_TQRemoveBackgroundHum_Alg1_5;  // [false]
extern bool g_TQRemoveExcessiveAttackNoise;  // [true]
extern bool g_TQRemoveAttackInterference;    // [false]
extern bool g_TQStripSurroundingAmplitudes;  // [true]
extern bool g_TQRemoveAmplitudeBlips;        // [true]
extern bool g_TQRemoveWeakNoteTrails;        // [true]
extern bool g_TQRemoveNoteJoins;             // [true]
extern bool g_TQTeaching;                    // teaching mode [false]
// g_TQSaveHiresPhaseData is the song's (song/frequency_records.h).
extern bool g_TQIgnoreMainsHum;        // set by the mains-hum pass
extern bool g_TQAutoAdjustInputLevel;  // [true]
extern bool g_TQUsePowerSpectrum;      // [false]
extern bool g_TQHorizontalMerge;       // [true]
extern bool g_TQVerticalMerge;         // [false]

extern float g_TQIgnoreSpikesThreshold;          // share of level buckets [0.6666667]
extern float g_TQAmplitudeChangeLimiter;         // per cent per grid duration [25]
extern float g_TQAmplitudeBoost;                 // [1.0]
extern double g_TQbackgroundNoiseThresholdPerc;  // of full scale [0.015]
extern float gFFTSecondaryCutoff_Reading;        // per cent [45]
extern float gFFTSecondaryCutoff_Teaching;       // per cent [45]
extern float g_TQMaxNoiseFrequency;              // Hz [200]

// Running values of the frequency-table reads (cleared at grid set-up).
extern double g_TQLastMaxAmp;
extern double g_TQLastFlatMaxAmp;
extern double g_TQLastMaxPower;
extern uint8_t g_TQCutoffLevel;  // grey threshold of the last read

// Puts every mode, switch and running value above back to the value the
// program starts with (the bracketed ones). Safe to call any number of times.
void TQResetAnalysisModes();
