// A fresh song of one track that holds a loaded 16-bit mono wave, and the
// analysis of that track made ready, for the tests and benchmarks of the
// analysis road and of instrument recognition (audio_io's analysis driver
// test, pitch/bench, instruments/bench). Header only: the programs that use
// it link the song model, the spectrum and the harmonic slices.
#pragma once

#include <cstdint>

#include "harmonics/slice_area.h"
#include "harmonics/slice_buffer.h"
#include "song/song_model.h"
#include "song/track_storage.h"
#include "spectrum/analysis_modes.h"
#include "spectrum/frequency_grid.h"
#include "spectrum/raw_samples.h"
#include "spectrum/recognition.h"

// The song emptied to one current track of a wave at `rate` samples a
// second, without a work wave.
inline TunewrightTrack& freshLoadedWaveTrack(uint32_t rate) {
  freeTQSongMemory({.keepTempFiles = true});
  tunewrightTracks.nTracks = 1;
  g_TQCurrentTrack = 0;
  TunewrightTrack& t = tunewrightTracks.track[0];
  t.waveFormat = {1, 1, rate, 2 * rate, 2, 16, 0, 0};
  t.flags = kTQTrackNoWorkWave;
  return t;
}

// The fresh track with its analysis ready, as a loaded file's: the raw
// buffer's format, the analysed range of a loaded wave (Hz), at most
// maxNotes notes at once, the frequency table, the slice window and the
// hi-res buffer. False when the memory for them cannot be had.
inline bool freshLoadedWaveAnalysis(uint32_t rate, int32_t maxNotes) {
  const TunewrightTrack& t = freshLoadedWaveTrack(rate);
  g_TQRawSamples = {};
  g_TQRawSamples.format = t.waveFormat;
  gMinimumFrequency = 61.8f;
  gMaximumFrequency = 4434.0f;
  g_TQMaxSimultaneousNotes = maxNotes;
  initialiseFrequencyTable();
  return allocateHarmonicGroupsSliceMemory() && setupHiresBuffer();
}
