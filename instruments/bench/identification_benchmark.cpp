// Benchmarks of instrument recognition: identifying the notes of a
// three-minute track of 600 notes against the shipped instrument data file
// "idat", with the analysis's adaptation and smoothing, on 1, 2 and 8 cores
// (the argument; the workers follow the cores, at most 16); and finding the
// percussion sections of a three-minute skeleton wave.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "harmonics/loaded_wave_track.h"
#include "instruments/instrument_table.h"
#include "instruments/skeleton_sections.h"
#include "runtime/threads/threads.h"
#include "song/engine.h"
#include "song/harmonic_group.h"
#include "song/note_queries.h"
#include "song/note_storage.h"
#include "song/sample_blocks.h"
#include "song/song_model.h"
#include "song/track_storage.h"
#include "spectrum/analysis_modes.h"

namespace {

constexpr uint32_t kRate = 44100;
constexpr uint32_t kBlock = 256;  // samples a block, as an opened wave has
constexpr double kSeconds = 180.0;
constexpr uint32_t kNotes = 600;

std::string idatPath() {
  if (const char* source = std::getenv("TW_SOURCE_DIR"); source && *source)
    return std::string(source) + "/resources/Resources/idat";
  return (std::filesystem::path(__FILE__).parent_path() / "../../resources/Resources/idat").string();
}

void freshTrack() {
  TunewrightTrack& t = freshLoadedWaveTrack(kRate);
  t.sampleBlockSize = kBlock;
  t.sampleBlockDuration = static_cast<double>(kBlock) / kRate;
  t.nSampleBlocks = static_cast<uint32_t>(kSeconds / t.sampleBlockDuration);
  t.amplitudeScale = 1.0f;
}

// 600 notes of 0.25 s, one every 0.3 s, over two octaves, each with a group
// of eight harmonics of a spectrum that changes from note to note.
void addNotes() {
  TunewrightTrack& t = tunewrightTracks.track[0];
  std::mt19937 random(3);
  std::uniform_real_distribution<double> shade(0.3, 1.0);
  const int32_t length = static_cast<int32_t>(0.25 / t.sampleBlockDuration);
  for (uint32_t k = 0; k < kNotes; ++k) {
    TQAddNote(0);
    NotesFound& n = t.notes[t.nNotes - 1];
    setDefaultNoteProperties(&n, 1);
    const float start = 0.3f * static_cast<float>(k);
    n.startTime = n.origStartTime = n.harmonicStartTime = start;
    n.endTime = n.origEndTime = n.harmonicEndTime = start + 0.25f;
    n.purifiedStartTime = n.purifiedEndTime = -1;
    const int key = 60 + static_cast<int>(k % 24);
    const float f = 440.0f * std::pow(2.0f, static_cast<float>(key - 69) / 12.0f);
    n.pitch[0].frequency = f;
    n.pitch[0].midiPitch = static_cast<uint8_t>(key);
    n.pitch[0].pitchAmplitude = 1000;
    auto* g = static_cast<HarmonicGroup*>(std::calloc(1, sizeof(HarmonicGroup)));
    allocateHarmonicGroupMemory(g, static_cast<uint32_t>(length), false, 1, 8, 0);
    g->startBlock = static_cast<int32_t>(start / t.sampleBlockDuration);
    g->endBlock = g->startBlock + length;
    g->nHarmonics = 8;
    for (int32_t b = 0; b < length; ++b) g->frequency[b] = f;
    for (int h = 0; h < 8; ++h) {
      g->harmonics[h]->multiple = static_cast<uint8_t>(h + 1);
      const double a = 4000 * shade(random) / (h + 1);
      for (int32_t b = 0; b < length; ++b) g->harmonics[h]->amplitudes[b] = static_cast<uint16_t>(a);
    }
    for (auto& c : g->candidates) c = {0xFFFF, 0, 0, 0.0f};
    n.pitch[0].harmonicGroup = g;
  }
}

void setUpEngine() {
  static bool done = false;
  if (done) return;
  done = true;
  TQInstallEngineCalls();
  TQCreateEngineMutexes();
  TQLoadInstrumentData(u"/nonexistent/none");
  std::ifstream in(idatPath(), std::ios::binary);
  const std::vector<uint8_t> bytes(std::istreambuf_iterator<char>(in), {});
  TQReadInstrumentDataBytes(bytes);
}

void BM_IdentifyTrack(benchmark::State& state) {
  setUpEngine();
  g_NumberOfProcessorCores = static_cast<int>(state.range(0));
  freshTrack();
  addNotes();
  for (auto _ : state) {
    g_TQMaxSimultaneousNotes = 1;
    TQResetInstrumentAllocations();
    TQCalculateInstrumentIdsForNotes(true, true);
  }
  state.counters["timbres"] = g_TQnTimbreDescs;
  freeTQSongMemory({.keepTempFiles = true});
}
BENCHMARK(BM_IdentifyTrack)->Arg(1)->Arg(2)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();

// Noise bursts of 5 to 15 kHz, 0.1 s every 0.5 s, over three minutes.
void BM_PercussionSections(benchmark::State& state) {
  setUpEngine();
  freshTrack();
  std::vector<float> wave(static_cast<size_t>(kSeconds * kRate), 0.0f);
  std::mt19937 random(5);
  std::normal_distribution<float> noise(0.0f, 1000.0f);
  for (size_t i = 0; i < wave.size(); ++i) {
    const double t = static_cast<double>(i) / kRate;
    if (std::fmod(t, 0.5) < 0.1) wave[i] = noise(random);
  }
  for (auto _ : state) TQFindSkeletonSectionsInSamples(wave.data(), static_cast<uint32_t>(wave.size()));
  state.counters["sections"] = tunewrightTracks.track[0].nSkeletonSections;
  freeTQSongMemory({.keepTempFiles = true});
}
BENCHMARK(BM_PercussionSections)->Unit(benchmark::kMillisecond);

}  // namespace
