// The input-level meter's bars (see audio_io/input_level.h).
#include "audio_io/input_level.h"

#include <algorithm>
#include <cmath>

#include "audio_io/wave_loader.h"
#include "runtime/threads/threads.h"
#include "runtime/windows.h"
#include "song/waveview_calls.h"

// Turns a run of samples into one logarithmic level and keeps the recent levels as a row of bars.
// Adding a level moves the older bars down, stores the new one last, notes the time if it is loud
// and only then asks for a redraw. The bars, their number and the full value are shared globals
// read at each call.
uint32_t g_TQMeterBar[kTQMaxMeterBars] = {};
uint32_t g_TQnMeterBars = 32;
uint32_t g_TQMaxMeterBarValue = 255;
int64_t g_TQLastTimeInputDisplayedOnMeter = 0;

namespace {
// The RMS of a full-scale sine's neighbourhood that the meter takes as full
// scale, per sample width.
constexpr double kFullScale16 = 23166.269;
constexpr double kFullScale8 = 89.789;
constexpr double kFloorFraction = 1.0 / 32.0;  // levels below this share of full scale show nothing
}  // namespace

uint32_t TQInputLevel(const void* samples, uint32_t count, uint32_t bits) {
  if (!samples || count == 0 || (bits != 8 && bits != 16)) return 0;
  double sum = 0.0;
  for (uint32_t i = 0; i < count; ++i) {
    const double v =
        bits == 8 ? static_cast<const uint8_t*>(samples)[i] - 128.0 : static_cast<const int16_t*>(samples)[i];
    sum += v * v;
  }
  const double rms = std::sqrt(sum / count);
  const double full = bits == 8 ? kFullScale8 : kFullScale16;
  const double floor = full * kFloorFraction;
  const double top = g_TQMaxMeterBarValue;
  // Adding 1 makes the logarithm 0 at the floor and never negative. A 16-bit RMS of 5792 gives 255
  // x log10(5069) / log10(22443), cut to 217.
  const double level = top * std::log10(std::max(0.0, rms - floor) + 1.0) / std::log10(full - floor + 1.0);
  return static_cast<uint32_t>(std::clamp(level, 0.0, top));
}

void TQAddInputLevelToMeter(const void* samples, uint32_t count, uint32_t bits) {
  // Capped at the array's size; at zero bars the index n - 1 would wrap round.
  const uint32_t n = std::min(g_TQnMeterBars, kTQMaxMeterBars);
  if (n == 0) return;
  const uint32_t level = TQInputLevel(samples, count, bits);
  std::copy(g_TQMeterBar + 1, g_TQMeterBar + n, g_TQMeterBar);
  g_TQMeterBar[n - 1] = level;
  if (level >= 3 * g_TQMaxMeterBarValue / 8) g_TQLastTimeInputDisplayedOnMeter = Time_Monotonic();
  if (!IsNoWindow(TQMeterWin)) Waveview_Calls().TQRedrawMeterWindow();
}
