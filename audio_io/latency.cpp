// Analysis and MIDI-driver latencies (see audio_io/latency.h).
#include "audio_io/latency.h"

#include <algorithm>
#include <cmath>

// Holds latency settings in seconds and converts a driver latency to a slider position and back.
// Both conversions and the validation take their limits from the same two functions, rounded to
// tenths. With limits of 1.8 and 5.0 one slider step is 0.025 s.
float g_TQAllowedRecordingLatencySecs = kTQDefaultRecordingLatency;
float g_TQCurrentRecordingLatencySecs = 0.0f;
float g_TQFinalRecordingLatencySecs = 0.0f;
float g_TQAllowedExtraMonophonicLatencySecs = kTQDefaultExtraMonophonicLatency;

namespace {
constexpr float kMinimumDriverLatency = 1.8f;  // seconds
constexpr float kMaximumDriverLatency = 5.0f;  // seconds
constexpr float kSliderSteps = 128.0f;         // positions 0 to 127; the top one is reached by the clamp
constexpr int32_t kLastSliderPosition = 127;
}  // namespace

float TQRoundLatency(float seconds) {
  // For values from zero up, an odd number of twentieths means the upper half of a tenth: 1.87
  // gives 37 and 18, so 1.9; 1.82 gives 36 and 18, so 1.8.
  const auto twentieths = static_cast<int64_t>(seconds * 20.0f);
  const auto tenths = static_cast<int64_t>(seconds * 10.0f);
  return static_cast<float>(twentieths % 2 != 0 ? tenths + 1 : tenths) / 10.0f;
}

float TQMinimumLatency() { return TQRoundLatency(kMinimumDriverLatency); }
float TQMaximumLatency() { return TQRoundLatency(kMaximumDriverLatency); }

float TQValidateDriverLatency(float seconds) {
  // Both limits are whole tenths, so rounding after the clamp cannot leave the range.
  return TQRoundLatency(std::min(std::max(seconds, TQMinimumLatency()), TQMaximumLatency()));
}

int32_t TQDriverLatencyToSliderVal(float seconds) {
  const float low = TQMinimumLatency();
  const float high = TQMaximumLatency();
  const float position = std::trunc((seconds - low) * kSliderSteps / (high - low));
  // Clamped before the cast, as a float beyond int32_t has no defined conversion; 5.0 s gives 128,
  // held at 127.
  return static_cast<int32_t>(std::min<float>(kLastSliderPosition, std::max(0.0f, position)));
}

float TQSliderToDriverLatencyVal(uint32_t position) {
  const float low = TQMinimumLatency();
  const float high = TQMaximumLatency();
  // The result is not rounded to tenths: position 127 gives about 4.975 s.
  return std::min(high, std::max(low, static_cast<float>(position) * (high - low) / kSliderSteps + low));
}
