// status_texts.h - what the wave view's status bar reports about the object
// under the pointer: its name, its time or time range, its semitone and
// frequency, as 16-bit zero-terminated text. The pointer tracking of the
// wave view's editing fills them; the status bar (waveview/status_bar.h)
// only reads them. Also the time format both of them use.
#pragma once

constexpr int kTQStatusObjectLength = 256;  // code units, terminator included
constexpr int kTQStatusFieldLength = 64;    // code units, terminator included

extern char16_t g_TQWaveviewStatusObjectStr[kTQStatusObjectLength];  // empty: nothing under the pointer
extern char16_t g_TQWaveviewStatusTimeStr[kTQStatusFieldLength];     // the time, or a range's start
extern char16_t g_TQWaveviewStatusTimeToStr[kTQStatusFieldLength];   // a range's end; empty for one time
extern char16_t g_TQWaveviewStatusSemitoneStr[kTQStatusFieldLength];
extern char16_t g_TQWaveviewStatusFrequencyStr[kTQStatusFieldLength];

// seconds as minutes and seconds, "%d:%05.2f" ("1:05.25"), into text of
// kTQStatusFieldLength code units.
void TQMakeTimeString(char16_t* text, float seconds);
