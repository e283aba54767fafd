// Small makers of harmonic groups for the tests of this folder.
#pragma once

#include <cstring>

#include "song/harmonic_group.h"
#include "song/song_model.h"

// A pooled group of n blocks from `start`, with h harmonics and `layers`
// layers; fundamentals 220 Hz, amplitudes and phases zero.
inline HarmonicGroup makeTestGroup(int32_t start, int32_t n, int h, int layers = 1) {
  HarmonicGroup g{};
  allocateHarmonicGroupMemory(&g, static_cast<uint32_t>(n), false, static_cast<uint8_t>(layers),
                              static_cast<uint8_t>(h), 0);
  g.startBlock = start;
  g.endBlock = start + n;
  g.nHarmonics = static_cast<uint8_t>(h);
  for (int i = 0; i < n; ++i) g.frequency[i] = 220.0f;
  for (int i = 0; i < h; ++i) {
    g.harmonics[i]->multiple = static_cast<uint8_t>(i + 1);
    g.harmonics[i]->layerInfo = static_cast<uint8_t>(layers - 1);
  }
  for (auto& c : g.candidates) c = HarmonicGroupInstrumentCandidate{0xFFFF, 0, 0, 0};
  return g;
}

inline uint16_t& amp(HarmonicGroup& g, int h, int32_t block, int layer = 0) {
  return g.harmonics[h]->amplitudes[(block - g.startBlock) + layer * (g.endBlock - g.startBlock)];
}

// Empties the song to one current track of amplitude scale 1 and returns it.
inline TunewrightTrack& oneTrackSong() {
  std::memset(static_cast<void*>(&tunewrightTracks), 0, sizeof tunewrightTracks);
  tunewrightTracks.nTracks = 1;
  g_TQCurrentTrack = 0;
  tunewrightTracks.track[0].amplitudeScale = 1.0f;
  return tunewrightTracks.track[0];
}

// The same with a mono 16-bit wave format of `rate`, `block` samples a
// block and `blocks` blocks.
inline TunewrightTrack& oneTrackSongAt(uint32_t rate, uint32_t block, uint32_t blocks) {
  TunewrightTrack& t = oneTrackSong();
  t.waveFormat = {1, 1, rate, 2 * rate, 2, 16, 0, 0};
  t.sampleBlockSize = block;
  t.sampleBlockDuration = static_cast<double>(block) / rate;
  t.nSampleBlocks = blocks;
  return t;
}
