// Latencies of the analysis behind the audio: the recording latency the
// analysis may fall behind a capture or load (set by the loader and the
// recorder), and the user-set delay of the MIDI driver's output, kept to
// its limits and mapped to the preferences' slider. The engine's
// preferences (song/engine.h) and the wave loader use them.
#pragma once

#include <cstdint>

// How far the analysis may lag: 2 s and half of it for the monophonic
// passes, or the plug-in and MIDI-driver latencies when those modes run.
constexpr float kTQDefaultRecordingLatency = 2.0f;        // seconds
constexpr float kTQDefaultExtraMonophonicLatency = 1.0f;  // seconds
extern float g_TQAllowedRecordingLatencySecs;
extern float g_TQAllowedExtraMonophonicLatencySecs;
// How far the analysis of the running capture lags behind it, seconds.
extern float g_TQCurrentRecordingLatencySecs;
// The lag when the user asked a recording to finish.
extern float g_TQFinalRecordingLatencySecs;

// Seconds to the nearest tenth, halves upwards.
float TQRoundLatency(float seconds);
// The driver latency's limits, 1.8 and 5.0 s rounded.
float TQMinimumLatency();
float TQMaximumLatency();
// A driver latency brought inside its limits and rounded.
float TQValidateDriverLatency(float seconds);
// Position 0 to 127 of the latency slider, and the latency of a position.
int32_t TQDriverLatencyToSliderVal(float seconds);
float TQSliderToDriverLatencyVal(uint32_t position);
