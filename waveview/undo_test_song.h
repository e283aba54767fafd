// A small analysed song for the undo ring's and the clipboard audio's tests
// and benchmark: one track of 16 ms blocks (128 samples at 8000 Hz) in a
// fresh data folder of its own, with notes that carry harmonic groups (undo
// ids from 100), noise groups (undo ids from 500), barlines, and optionally
// a work wave of known samples.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "runtime/paths.h"
#include "runtime/windows.h"
#include "song/harmonic_group.h"
#include "song/noise_groups.h"
#include "song/note_queries.h"
#include "song/note_storage.h"
#include "song/selection.h"
#include "song/song_model.h"
#include "song/track_storage.h"
#include "song/view_state.h"
#include "song/work_files.h"
#include "waveview/display_defaults.h"

namespace undo_test {

// The selection array and the view that a test of song edits swaps or an
// undo puts back, restored when the fixture goes (a member constructed
// before SetUp and destroyed after TearDown), so that later tests find them
// as they were.
class KeepSelectionAndView {
 public:
  KeepSelectionAndView()
      : notes_(g_TQSelectedNotes),
        zoom_(waveviewTimeZoom),
        scale_(waveviewTimeScale),
        hScroll_(waveviewHScroll),
        vScroll_(waveviewVScroll),
        notationVScroll_(notationVScroll) {}
  ~KeepSelectionAndView() {
    g_TQSelectedNotes = notes_;
    g_TQnSelectedNotes = 0;
    g_TQnSelectedBarlines = 0;
    waveviewTimeZoom = zoom_;
    waveviewTimeScale = scale_;
    waveviewHScroll = hScroll_;
    waveviewVScroll = vScroll_;
    notationVScroll = notationVScroll_;
  }
  KeepSelectionAndView(const KeepSelectionAndView&) = delete;
  KeepSelectionAndView& operator=(const KeepSelectionAndView&) = delete;

 private:
  TQSelectedNote* notes_;
  float zoom_, scale_, hScroll_;
  int32_t vScroll_, notationVScroll_;
};

constexpr uint32_t kRate = 8000;         // samples per second
constexpr uint32_t kBlockSamples = 128;  // samples per block
constexpr double kBlock = 128.0 / 8000.0;

inline HarmonicGroup* makeGroup(int32_t start, int32_t n, uint32_t undoId, float frequency) {
  g_TQStoreHarmonicGroupPhases = 0;
  auto* g = static_cast<HarmonicGroup*>(std::calloc(1, sizeof(HarmonicGroup)));
  allocateHarmonicGroupMemory(g, static_cast<uint32_t>(n), false, 1, 2, 0);
  g->startBlock = start;
  g->endBlock = start + n;
  g->nHarmonics = 2;
  g->undoId = undoId;
  for (auto& c : g->candidates) c = HarmonicGroupInstrumentCandidate{0xFFFF, 0, 0, 0};
  for (int32_t i = 0; i < n; ++i) g->frequency[i] = g->centre[i] = frequency;
  for (int h = 0; h < 2; ++h) {
    g->harmonics[h]->multiple = static_cast<uint8_t>(h + 1);
    g->harmonics[h]->layerInfo = 0x08;
    for (int32_t i = 0; i < n; ++i) g->harmonics[h]->amplitudes[i] = static_cast<uint16_t>(2000 + 100 * h + i);
  }
  return g;
}

// The song: nNotes notes of 0.25 s, one group each, nNoise noise groups,
// nBars barlines one second apart, blocks enough for all of them.
inline void buildSong(uint32_t nNotes, uint32_t nNoise, uint32_t nBars) {
  TQAddTrack(0, {.keepFiles = true});
  TunewrightTrack& t = tunewrightTracks.track[0];
  t.flags = kTQTrackAnalysedAudio | kTQTrackNoWorkWave;
  t.waveOwner = 0;
  t.sampleBlockDuration = kBlock;
  t.sampleBlockSize = kBlockSamples;
  t.amplitudeScale = 1.0f;
  t.waveFormat = tWAVEFORMATEX{1, 1, kRate, 2 * kRate, 2, 16, 0, 0};
  t.timeSigNumerator = 4;
  t.timeSigDenominator = 4;
  const double seconds = std::max(nNotes * 0.25, static_cast<double>(nBars)) + 1.0;
  t.nSampleBlocks = static_cast<uint32_t>(seconds / kBlock);
  for (uint32_t i = 0; i < nNotes; ++i) {
    TQAddNote(0);
    NotesFound& n = t.notes[t.nNotes - 1];
    setDefaultNoteProperties(&n, 1);
    n.startTime = n.harmonicStartTime = n.origStartTime = 0.25f * i;
    n.endTime = n.harmonicEndTime = n.origEndTime = 0.25f * i + 0.25f;
    n.pitch[0].frequency = 220.0f + i;
    n.pitch[0].midiPitch = 57;
    const int32_t start = static_cast<int32_t>(n.startTime / kBlock);
    n.pitch[0].harmonicGroup = makeGroup(start, 12, 100 + i, 220.0f + i);
  }
  if (nNoise > 0) {
    allocateNoiseGroupsMemory(true, 0);
    for (uint32_t i = 0; i < nNoise; ++i) {
      NoiseGroup& g = t.noiseGroups[t.nNoiseGroups++];
      g = NoiseGroup{};
      g.startBlock = static_cast<int32_t>(10 * i);
      g.nBlocks = 4;
      g.lowestBand = 10;
      g.bandEnd = 13;
      g.noiseType = 33;
      g.noiseId = i;
      g.undoId = 500 + i;
      g.amplitudes = static_cast<float*>(std::malloc(12 * sizeof(float)));
      for (int k = 0; k < 12; ++k) g.amplitudes[k] = 0.5f * k + i;
    }
  }
  for (uint32_t b = 0; b < nBars && b < kTQMaxBarlines; ++b) {
    t.barlineTime[b] = static_cast<float>(b);
    t.barScore[b] = -1.0;
  }
  t.nBarlines = std::min(nBars, kTQMaxBarlines);
  g_TQNextUndoId = 100 + nNotes;
  g_TQNextNoiseUndoId = 500 + nNoise;
}

// A PCM RIFF WAVE (44-byte header) of the given frames.
inline std::vector<uint8_t> riffWave(uint16_t channels, uint32_t rate, uint16_t bits, const std::vector<uint8_t>& data) {
  std::vector<uint8_t> out;
  auto u16 = [&](uint32_t v) {
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
  };
  auto u32 = [&](uint32_t v) {
    u16(v & 0xFFFF);
    u16(v >> 16);
  };
  auto id = [&](const char* s) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(s[i]));
  };
  const uint16_t align = static_cast<uint16_t>(channels * bits / 8);
  id("RIFF");
  u32(static_cast<uint32_t>(36 + data.size()));
  id("WAVE");
  id("fmt ");
  u32(16);
  u16(1);
  u16(channels);
  u32(rate);
  u32(rate * align);
  u16(align);
  u16(bits);
  id("data");
  u32(static_cast<uint32_t>(data.size()));
  out.insert(out.end(), data.begin(), data.end());
  return out;
}

inline std::string workWavePath(uint32_t track) {
  char16_t path[kPathMax];
  TQMakeWorkFilePath(path, track, kTQWaveExt);
  return Filename_SemiPosixToPosix(path);
}

inline void writeFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  if (FILE* f = std::fopen(path.c_str(), "wb")) {
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
  }
}

inline std::vector<uint8_t> readFile(const std::string& path) {
  std::vector<uint8_t> bytes;
  if (FILE* f = std::fopen(path.c_str(), "rb")) {
    uint8_t buffer[4096];
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, f)) > 0;) bytes.insert(bytes.end(), buffer, buffer + n);
    std::fclose(f);
  }
  return bytes;
}

// Gives the track a work wave of its own: frames of a known pattern, each
// sample distinct, in the given layout.
inline std::vector<uint8_t> giveTrackWave(uint16_t channels, uint16_t bits, uint32_t frames) {
  TunewrightTrack& t = tunewrightTracks.track[0];
  t.flags = static_cast<uint8_t>(t.flags & ~kTQTrackNoWorkWave);
  t.waveOwner = 0;
  t.waveFormat = tWAVEFORMATEX{1, channels, kRate, kRate * channels * bits / 8u,
                               static_cast<uint16_t>(channels * bits / 8), bits, 0, 0};
  std::vector<uint8_t> data(static_cast<size_t>(frames) * channels * bits / 8);
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>((i * 7 + i / 251) & 0xFF);
  writeFile(workWavePath(0), riffWave(channels, kRate, bits, data));
  t.nSampleBlocks = frames / kBlockSamples;
  return data;
}

}  // namespace undo_test
