// Sound files other than RIFF WAVE (AIFF above all), read through
// libsndfile: the stand-in for the movie import and export that turned such
// a file into a wave. Sound_ReadInfo tells what a file holds; Sound_ExportWave
// writes a range of it as a PCM RIFF WAVE of 8 or 16 bits at a chosen rate
// (linear interpolation when the rate changes; values beyond full scale are
// clipped). Works the same headless: it touches only files.
#pragma once

#include <cstdint>

struct SoundFileInfo {
  uint32_t channels = 0;
  uint32_t bitsPerChannel = 0;  // 8, 16, 24 or 32; 16 for compressed data
  double sampleRate = 0.0;      // Hz
  uint64_t frames = 0;
};

// Error results (0 is success).
constexpr int kSoundCannotOpen = -43;   // missing or not a sound file
constexpr int kSoundCannotWrite = -61;  // the wave could not be written
constexpr int kSoundBadArgument = -50;

int Sound_ReadInfo(const char* posixPath, SoundFileInfo* info);
// Frames first .. end of the source (end clamped to the file) become a wave
// of bits (8 or 16) at rate Hz with the source's channels.
int Sound_ExportWave(const char* posixSource, const char* posixWave, uint32_t bits, uint32_t rate, uint64_t firstFrame,
                     uint64_t endFrame);
