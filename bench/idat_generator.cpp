// idat_generator - makes the instrument data file "idat" that instrument
// identification compares harmonic groups against, and measures how well a
// data file identifies notes it was not learnt from. For every instrument
// it knows, the program writes a run of single notes over the instrument's
// range (every third semitone, so that the semitones between stay unheard
// for checking), renders it through each General MIDI SoundFont it is
// given (platform/midi_synth.h), loads the rendering as a wave file and
// lets the analysis thread turn it into notes, exactly as the program does
// with a file the user opens. Each note found at the pitch and time of a
// played note is given the played instrument and its timbre is learnt
// (instrument training, switched on in this program only). The learnt
// timbres are written as "idat" at the end.
//
// The evaluation renders, through each SoundFont given, or through the
// sampled grand piano of a folder (bench/pieces/piano_sampler.h, the piano
// only), the semitones between those learnt (held out), identifies the
// notes found as after a recording, and prints per instrument how many got
// their instrument on top.
//
// Built with the program, never run by the tests. Learn only from the
// tuning set's SoundFonts and measure on the held-out ones (bench/README.md):
//   build/bench/idat_generator [--velocities 64,96,120] OUTPUT [SoundFont...]
//   build/bench/idat_generator --evaluate IDAT SoundFont|PianoFolder...
// e.g. build/bench/idat_generator resources/Resources/idat
//        /usr/share/sounds/sf2/TimGM6mb.sf2 /usr/share/sounds/sf3/MuseScore_General.sf3
//      build/bench/idat_generator --evaluate resources/Resources/idat
//        /usr/share/sounds/sf2/FluidR3_GM.sf2 /usr/share/sounds/sf2/sf_GMbank.sf2
//        ~/.cache/tunewright-bench/salamander
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "audio_io/wave_loader.h"
#include "bench/analysis_harness.h"
#include "bench/pieces/piano_sampler.h"
#include "bench/pieces/wave_file.h"
#include "instruments/instrument_data.h"
#include "instruments/instrument_table.h"
#include "instruments/timbre.h"
#include "platform/midi_synth.h"
#include "platform/toolbox/event_loop.h"
#include "runtime/paths.h"
#include "song/engine.h"
#include "song/harmonic_group.h"
#include "song/sample_blocks.h"
#include "song/song_model.h"
#include "song/track_storage.h"
#include "spectrum/analysis_modes.h"
#include "spectrum/recognition.h"

namespace {

constexpr uint32_t kRate = 44100;
constexpr double kOnsetTolerance = 0.15;  // seconds; a slow attack is found late
constexpr double kNoteLength = 0.7;       // seconds
constexpr double kNoteStep = 1.0;         // seconds from one note to the next
constexpr double kLoadLimit = 900.0;      // seconds one analysis may take
constexpr uint8_t kTrainedQuality = 5;
constexpr int kVelocity = 96;  // of the held-out notes
// The velocities learnt unless --velocities says otherwise: a note's timbre
// brightens as it is played harder, and a recording is played at any
// strength.
const std::vector<int> kLearntVelocities = {64, 96, 120};

struct Taught {
  const char* name;
  uint16_t id;   // instrument id
  int program;   // General MIDI program
  int low, high; // MIDI notes played
};

// The instruments taught, each over the part of its range the SoundFont
// renders well.
constexpr Taught kTaught[] = {
    {"Flute", 9, 73, 60, 96},      {"Clarinet", 11, 71, 50, 89},  {"Trumpet", 10, 56, 55, 82},
    {"Violin", 13, 40, 55, 96},    {"Piano", 3, 0, 36, 96},       {"Sax", 12, 65, 49, 80},
    {"Cello", 14, 42, 36, 76},     {"Guitar", 4, 24, 40, 84},     {"Bass", 7, 33, 28, 60},
    {"Dist. Guitar", 6, 30, 40, 84},
};

// The notes played for an instrument: every third semitone of its range,
// at the velocity given.
std::vector<midisynth::Note> trainingNotes(const Taught& t, int velocity) {
  std::vector<midisynth::Note> notes;
  double start = 0.3;
  for (int key = t.low; key <= t.high; key += 3, start += kNoteStep)
    notes.push_back({0, t.program, key, velocity, start, start + kNoteLength});
  return notes;
}

// The held-out notes of an instrument: the semitones after those learnt,
// at most kHeldOutNotes of them.
constexpr size_t kHeldOutNotes = 9;
std::vector<midisynth::Note> heldOutNotes(const Taught& t) {
  std::vector<midisynth::Note> notes;
  double start = 0.3;
  for (int key = t.low + 1; key <= t.high && notes.size() < kHeldOutNotes; key += 3, start += kNoteStep)
    notes.push_back({0, t.program, key, kVelocity, start, start + kNoteLength});
  return notes;
}

// Whether a sound source is a folder of piano samples (else a SoundFont).
bool isPianoFolder(const std::string& source) { return std::filesystem::is_directory(source); }

// Renders notes through the SoundFont, or the sampled piano of the folder,
// and analyses them as an opened wave file; false when that failed.
bool renderAndAnalyse(const std::vector<midisynth::Note>& played, const std::string& folder,
                      const std::string& source) {
  std::vector<int16_t> samples;
  std::string error;
  const double seconds = played.back().end + 0.8;
  bool rendered = false;
  if (isPianoFolder(source)) {
    bench::PianoSampler piano;
    std::vector<bench::SampledNote> sampled;
    for (const midisynth::Note& n : played) sampled.push_back({n.key, n.velocity, n.start, n.end});
    rendered = piano.Open(source, error) && piano.Render(sampled, kRate, seconds, 0.5, samples, error);
  } else {
    rendered = midisynth::RenderNotes(source, played, kRate, seconds, 1.0, samples, error);
  }
  if (!rendered) {
    std::fprintf(stderr, "idat_generator: %s\n", error.c_str());
    return false;
  }
  const std::string path = folder + "/notes.wav";
  if (!bench::WriteMonoWave(path, samples, kRate)) return false;
  freeTQSongMemory({.keepTempFiles = true});
  char16_t colon[kPathMax];
  Filename_PosixToSemiPosix(path.c_str(), colon, kPathMax);
  return TQOpenWaveformFile(colon) && WaitForWaveLoad(kLoadLimit);
}

// The note found for a played one: its pitch, starting near its start.
NotesFound* foundNote(const midisynth::Note& p) {
  TunewrightTrack& track = TQCurrentTrack();
  for (uint32_t i = 0; i < track.nNotes; ++i) {
    NotesFound& n = track.notes[i];
    if (n.nPitches && n.pitch[0].harmonicGroup && n.pitch[0].midiPitch == p.key &&
        std::fabs(n.startTime - p.start) <= kOnsetTolerance)
      return &n;
  }
  return nullptr;
}

// How many held-out notes of an instrument get it as their top candidate,
// of how many played; -1 when the rendering or analysis failed.
int identified(const Taught& t, const std::string& folder, const std::string& soundFont, size_t* played) {
  const std::vector<midisynth::Note> notes = heldOutNotes(t);
  *played = notes.size();
  if (!renderAndAnalyse(notes, folder, soundFont)) return -1;
  g_TQMaxSimultaneousNotes = 1;
  TQResetInstrumentAllocations();
  TQCalculateInstrumentIdsForNotes(true, true);
  int right = 0;
  std::string wrong;  // the instruments the others were taken for
  for (const midisynth::Note& p : notes) {
    const NotesFound* n = foundNote(p);
    if (!n) continue;
    const uint16_t id = n->pitch[0].harmonicGroup->candidates[0].instrumentId;
    if (id == t.id)
      ++right;
    else
      wrong += " " + std::to_string(id);
  }
  if (!wrong.empty()) std::printf("  %s taken for:%s\n", t.name, wrong.c_str());
  return right;
}

// Teaches the notes of one instrument at one velocity; the number of notes
// learnt, -1 when the rendering or analysis failed. pass numbers the
// SoundFont and velocity among those learnt from.
int teach(const Taught& t, int velocity, const std::string& folder, const std::string& soundFont, int pass) {
  const std::vector<midisynth::Note> played = trainingNotes(t, velocity);
  if (!renderAndAnalyse(played, folder, soundFont)) return -1;
  TunewrightTrack& track = TQCurrentTrack();
  for (size_t i = 0; i < kTQInstrumentNameLength && i < std::char_traits<char>::length(t.name) + 1; ++i)
    track.instrumentName[i] = static_cast<uint16_t>(t.name[i]);
  // Learning only relabels a group of the pitch, name and start time of one
  // learnt before: each pass's notes get start times of their own, so that
  // the notes of every SoundFont and velocity are learnt.
  const float timeOffset = 1000.0f * static_cast<float>(pass);
  int learnt = 0;
  for (const midisynth::Note& p : played) {
    NotesFound* n = foundNote(p);
    if (!n) continue;
    HarmonicGroup* g = n->pitch[0].harmonicGroup;
    g->candidates[0] = {t.id, kTrainedQuality, 0, 1.0f};
    TQAddHarmonicGroupFeaturesToTimbreArray(g, kTrainedQuality, n->startTime + timeOffset, nullptr);
    ++learnt;
  }
  std::printf("%-14s v%-3d %2zu played, %2d learnt, %5u timbres so far\n", t.name, velocity, played.size(), learnt,
              g_TQnTimbreDescs);
  return learnt;
}

// Prints the held-out identification of every instrument with the data
// file idat on each sound source (a folder of piano samples plays the
// piano only); false when a step failed.
bool evaluate(const std::string& idat, const std::vector<std::string>& sources, const std::string& folder) {
  TQLoadInstrumentData(u"/nonexistent");  // the built-in table
  std::ifstream in(idat, std::ios::binary);
  const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), {});
  if (!TQReadInstrumentDataBytes(bytes)) {
    std::fprintf(stderr, "idat_generator: %s cannot be read\n", idat.c_str());
    return false;
  }
  for (const std::string& source : sources) {
    std::printf("held out on %s with %s (%u timbres)\n", source.c_str(), idat.c_str(), g_TQnTimbreDescs);
    int right = 0;
    size_t total = 0;
    for (const Taught& t : kTaught) {
      if (isPianoFolder(source) && t.program != 0) continue;
      size_t played = 0;
      const int n = identified(t, folder, source, &played);
      if (n < 0) return false;
      std::printf("%-14s %d of %zu\n", t.name, n, played);
      right += n;
      total += played;
    }
    std::printf("all            %d of %zu\n", right, total);
  }
  freeTQSongMemory({.keepTempFiles = true});
  TQFreeInstrumentData();
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2 || (std::string(argv[1]) == "--evaluate" && argc < 4)) {
    std::fprintf(stderr, "usage: idat_generator [--velocities V,V...] OUTPUT [SoundFont...]\n"
                         "       idat_generator --evaluate IDAT SoundFont|PianoFolder...\n");
    return 2;
  }
  const std::string folder = PrepareAnalysisEngine("idat-generator");
  if (folder.empty()) return 1;
  if (std::string(argv[1]) == "--evaluate")
    return evaluate(argv[2], std::vector<std::string>(argv + 3, argv + argc), folder) ? 0 : 1;

  std::vector<int> velocities = kLearntVelocities;
  int first = 1;
  if (std::string(argv[1]) == "--velocities" && argc > 3) {
    velocities.clear();
    for (const char* p = argv[2]; *p;) {
      char* end = nullptr;
      const long v = std::strtol(p, &end, 10);
      if (end == p || v < 1 || v > 127) {
        std::fprintf(stderr, "idat_generator: velocities are numbers 1 to 127 separated by commas\n");
        return 2;
      }
      velocities.push_back(static_cast<int>(v));
      p = *end == ',' ? end + 1 : end;
    }
    first = 3;
  }
  const std::string output = argv[first];
  std::vector<std::string> soundFonts(argv + first + 1, argv + argc);
  if (soundFonts.empty()) soundFonts.push_back(midisynth::kDefaultSoundFont);

  g_TQAllowInstrumentTraining = true;
  TQLoadInstrumentData(u"/nonexistent");  // the built-in table, nothing learnt yet
  int pass = 0;
  for (const std::string& soundFont : soundFonts) {
    std::printf("learning from %s\n", soundFont.c_str());
    for (const int velocity : velocities) {
      for (const Taught& t : kTaught)
        if (teach(t, velocity, folder, soundFont, pass) < 0) return 1;
      ++pass;
    }
  }

  char16_t out[kPathMax];
  Filename_PosixToSemiPosix(output.c_str(), out, kPathMax);
  if (!TQWriteInstrumentDataFile(out, false)) {
    std::fprintf(stderr, "idat_generator: %s could not be written\n", output.c_str());
    return 1;
  }
  std::printf("%u timbre group descriptions, %u timbre descriptions written to %s\n", g_TQnTimbreGroupDescs,
              g_TQnTimbreDescs, output.c_str());
  freeTQSongMemory({.keepTempFiles = true});
  TQFreeInstrumentData();
  return 0;
}
