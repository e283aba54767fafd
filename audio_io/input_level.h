// The input-level meter's newest bar from a stretch of captured or loaded
// samples: their root-mean-square level on a logarithmic scale of the
// meter's full value. The capture side and the analysis thread feed it; the
// meter window draws the bars.
#pragma once

#include <cstdint>

// The bars of the input-level meter: levels 0 .. g_TQMaxMeterBarValue, oldest first,
// the newest at index g_TQnMeterBars - 1; the time of the last loud one.
constexpr uint32_t kTQMaxMeterBars = 1024;
extern uint32_t g_TQMeterBar[kTQMaxMeterBars];
extern uint32_t g_TQnMeterBars;
extern uint32_t g_TQMaxMeterBarValue;
extern int64_t g_TQLastTimeInputDisplayedOnMeter;  // centiseconds of Time_Monotonic

// The level of `count` samples of `bits` (8: unsigned, silence 128; 16:
// signed), 0 .. g_TQMaxMeterBarValue.
uint32_t TQInputLevel(const void* samples, uint32_t count, uint32_t bits);
// Shifts the bars one place towards the start and enters the level of the
// samples as the newest; a level of at least 3/8 of full scale marks the
// time; the meter window is redrawn when it exists.
void TQAddInputLevelToMeter(const void* samples, uint32_t count, uint32_t bits);
