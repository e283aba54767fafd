// status_texts.cpp - the status texts of the wave view and their time
// format (see status_texts.h).
#include "waveview/status_texts.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "runtime/text.h"

char16_t g_TQWaveviewStatusObjectStr[kTQStatusObjectLength] = {};
char16_t g_TQWaveviewStatusTimeStr[kTQStatusFieldLength] = {};
char16_t g_TQWaveviewStatusTimeToStr[kTQStatusFieldLength] = {};
char16_t g_TQWaveviewStatusSemitoneStr[kTQStatusFieldLength] = {};
char16_t g_TQWaveviewStatusFrequencyStr[kTQStatusFieldLength] = {};

namespace {
constexpr int64_t kHundredthsPerMinute = 6000;
}

void TQMakeTimeString(char16_t* text, float seconds) {
  // Rounded to the hundredths shown before it is split, so that 59.999 s
  // reads 1:00.00 and never 0:60.00; a negative time reads 0:00.00.
  const double hundredths = seconds > 0.0f ? std::round(static_cast<double>(seconds) * 100.0) : 0.0;
  const auto total = static_cast<int64_t>(std::min(hundredths, 1e11));
  const auto minutes = static_cast<int>(total / kHundredthsPerMinute);
  const double rest = static_cast<double>(total % kHundredthsPerMinute) / 100.0;
  _Uni_sprintf(text, kTQStatusFieldLength, u"%d:%05.2f", minutes, rest);
}
