// Wave export and waveform redraw levels: the two readers of a track's work
// wave. SaveWaveformFile copies a time range of it into a standalone RIFF
// WAVE file with a 44-byte header (the original-wave playback writes "TQ.wav"
// with it); TQSetupRedrawDataForOriginalWave condenses it into one loudness
// byte per eighth of a sample block, the table the wave view draws the
// waveform strip from and which tells playback that an original wave exists.
#pragma once

#include <cstdint>

// The failure of a sound file the user chose (a wave or MP3 export).
constexpr short kMsgSoundSaveFailed = 4997;

// Start and end times in seconds, -1 for the wave's start or end; false
// while loading or capturing, when the track owns no wave, or on a file
// failure.
bool SaveWaveformFile(const char16_t* path, float startTime, float endTime);
bool TQSetupRedrawDataForOriginalWave();

extern uint8_t* g_TQWaveRedrawEntries;  // 0 silence .. 255 full scale
extern uint32_t g_TQWaveRedrawNEntries;
