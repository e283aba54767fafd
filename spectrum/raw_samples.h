// The raw samples of the read in progress, as the spectrum producers see
// them: the wave loader and capture (audio_io) keep the samples of the
// current pass in their raw-wave record; they hand this view of it to the
// analysis. The producers read the format, the sample data (16-bit signed
// or 8-bit unsigned, mono), the number of samples held and the sample
// position of the buffer's first sample within the track.
#pragma once

#include <cstdint>

#include "song/song_model.h"

struct TQRawSamples {
  tWAVEFORMATEX format;
  const void* data;       // int16_t or uint8_t samples
  uint32_t nSamples;      // samples held
  uint32_t sampleOffset;  // track sample of data[0]
};

extern TQRawSamples g_TQRawSamples;

// Sample i of the buffer (0 outside it), 8-bit samples scaled to 16 bits.
inline double TQRawSample(const TQRawSamples& raw, int64_t i) {
  if (!raw.data || i < 0 || i >= static_cast<int64_t>(raw.nSamples)) return 0.0;
  if (raw.format.bitsPerSample == 8) return (static_cast<const uint8_t*>(raw.data)[i] - 128) * 256.0;
  return static_cast<const int16_t*>(raw.data)[i];
}
