// status_texts.cpp - the status texts of the wave view and their time
// format (see status_texts.h).
#include "waveview/status_texts.h"

#include <cmath>

#include "runtime/text.h"

char16_t g_TQWaveviewStatusObjectStr[kTQStatusObjectLength] = {};
char16_t g_TQWaveviewStatusTimeStr[kTQStatusFieldLength] = {};
char16_t g_TQWaveviewStatusTimeToStr[kTQStatusFieldLength] = {};
char16_t g_TQWaveviewStatusSemitoneStr[kTQStatusFieldLength] = {};
char16_t g_TQWaveviewStatusFrequencyStr[kTQStatusFieldLength] = {};

namespace {
constexpr float kSecondsPerMinute = 60.0f;
}

void TQMakeTimeString(char16_t* text, float seconds) {
  const int minutes = static_cast<int>(seconds / kSecondsPerMinute);
  const double rest = static_cast<double>(seconds) - minutes * static_cast<double>(kSecondsPerMinute);
  _Uni_sprintf(text, kTQStatusFieldLength, u"%d:%05.2f", minutes, rest);
}
