// pitch_evaluation - how well a loaded wave becomes the notes that were
// played. The program writes its own pieces as lists of MIDI notes
// (monophonic melodies on several General MIDI instruments, three- and
// four-note piano chords), renders each through the General MIDI SoundFont
// (platform/midi_synth.h), loads the rendering as a wave file into a fresh
// song and lets the analysis thread turn it into notes, exactly as the
// program does with a file the user opens. Each detected note is matched to
// at most one played note of the same pitch whose onset lies within 50 ms;
// the program prints precision, recall and F1 per piece and overall, and the
// analysis time as a multiple of real time (seconds of audio per second).
// Each piece is scored twice: as the analysis left the notes, and after the
// note clean-up that ends every load (the splitting and joining of
// harmonics/note_split_join.h), which the program holds back during the
// load and then runs itself on the same notes.
//
// Built with the program, never run by the tests:
//   build/bench/pitch_evaluation [SoundFont] [--keep FOLDER] [--verbose]
//                                [--no-cleanup] [--only NAME]
// --keep leaves the rendered waves in FOLDER; --verbose lists the played
// and the detected notes (key@onset-end) of each piece; --no-cleanup skips the
// clean-up and prints only the figures before it; --only analyses the
// pieces whose name contains NAME.
// A detected note's pitch is its MIDI pitch, or, where that was left 0, the
// semitone of the median fundamental its harmonic group was given.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "audio_io/wave_loader.h"
#include "bench/analysis_harness.h"
#include "harmonics/note_split_join.h"
#include "platform/midi_synth.h"
#include "platform/toolbox/event_loop.h"
#include "runtime/paths.h"
#include "song/engine.h"
#include "song/harmonic_group.h"
#include "song/sample_blocks.h"
#include "song/song_model.h"
#include "song/track_storage.h"
#include "spectrum/recognition.h"

namespace {

constexpr uint32_t kRate = 44100;
constexpr double kOnsetTolerance = 0.05;  // seconds
constexpr double kTail = 0.8;             // seconds of release after the last note
constexpr double kLoadLimit = 600.0;      // seconds one analysis may take

struct Piece {
  std::string name;
  std::vector<midisynth::Note> notes;
};

// A melody on one instrument: keys with their length in beats.
Piece melody(const std::string& name, int program, const std::vector<std::pair<int, double>>& keys, double beat,
             int transpose = 0) {
  Piece p{name, {}};
  double t = 0.2;
  for (const auto& [key, beats] : keys) {
    const double length = beats * beat;
    p.notes.push_back({0, program, key + transpose, 96, t, t + 0.9 * length});
    t += length;
  }
  return p;
}

// Chords on the piano, each held for `seconds`.
Piece chords(const std::string& name, const std::vector<std::vector<int>>& keys, double seconds) {
  Piece p{name, {}};
  double t = 0.2;
  for (const std::vector<int>& chord : keys) {
    for (const int key : chord) p.notes.push_back({0, 0, key, 90, t, t + 0.9 * seconds});
    t += seconds;
  }
  return p;
}

std::vector<Piece> pieces() {
  // "Ode to Joy", first phrase, and a scale up and down.
  const std::vector<std::pair<int, double>> ode = {{64, 1}, {64, 1}, {65, 1},   {67, 1},   {67, 1},
                                                   {65, 1}, {64, 1}, {62, 1},   {60, 1},   {60, 1},
                                                   {62, 1}, {64, 1}, {64, 1.5}, {62, 0.5}, {62, 2}};
  std::vector<std::pair<int, double>> scale;
  for (const int k : {60, 62, 64, 65, 67, 69, 71, 72, 71, 69, 67, 65, 64, 62, 60}) scale.push_back({k, 1});
  return {
      melody("piano melody", 0, ode, 0.4),
      melody("piano scale", 0, scale, 0.3),
      melody("flute melody", 73, ode, 0.4, 12),
      melody("violin melody", 40, ode, 0.4),
      melody("clarinet melody", 71, ode, 0.4, -5),
      melody("trumpet melody", 56, ode, 0.4),
      melody("nylon guitar melody", 24, ode, 0.4, -12),
      melody("cello melody", 42, ode, 0.4, -24),
      chords("piano triads", {{60, 64, 67}, {57, 60, 64}, {53, 57, 60}, {55, 59, 62}}, 1.0),
      chords("piano four-note chords", {{60, 64, 67, 71}, {55, 59, 62, 65}, {50, 53, 57, 60}, {57, 60, 64, 67}}, 1.2),
  };
}

struct Detected {
  int key;
  double onset;
  double end;
};

int pitchOf(const TQPitchInChord& p) {
  if (p.midiPitch != 0) return p.midiPitch;
  const HarmonicGroup* g = p.harmonicGroup;
  if (!g || g->endBlock <= g->startBlock) return -1;
  std::vector<float> f(g->frequency, g->frequency + (g->endBlock - g->startBlock));
  std::nth_element(f.begin(), f.begin() + f.size() / 2, f.end());
  return getSemitoneFromFrequency(f[f.size() / 2], 440.0f);
}

// The notes of the current track.
std::vector<Detected> notesFound() {
  const TunewrightTrack& t = TQCurrentTrack();
  std::vector<Detected> found;
  for (uint32_t i = 0; i < t.nNotes; ++i)
    for (uint8_t p = 0; p < t.notes[i].nPitches; ++p)
      found.push_back({pitchOf(t.notes[i].pitch[p]), t.notes[i].startTime, t.notes[i].endTime});
  return found;
}

// Loads and analyses a wave file with the note clean-up held back; the
// notes found before the clean-up, after it (unless skipped), and the wall
// time the load took.
bool analyse(const std::string& path, bool cleanUp, std::vector<Detected>& before, std::vector<Detected>& after,
             double& seconds) {
  freeTQSongMemory(true, false);
  char16_t colon[kPathMax];
  Filename_PosixToSemiPosix(path.c_str(), colon, kPathMax);
  const auto start = std::chrono::steady_clock::now();
  g_TQSkipNoteCleanUp = true;
  const bool loaded = TQOpenWaveformFile(colon) && WaitForWaveLoad(kLoadLimit);
  g_TQSkipNoteCleanUp = false;
  if (!loaded) return false;
  seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  before = notesFound();
  after.clear();
  if (cleanUp) {
    TQPurifyAudio();
    after = notesFound();
  }
  return true;
}

struct Score {
  uint32_t played = 0, detected = 0, matched = 0;
  double precision() const { return detected ? static_cast<double>(matched) / detected : 0.0; }
  double recall() const { return played ? static_cast<double>(matched) / played : 0.0; }
  double f1() const {
    const double p = precision(), r = recall();
    return p + r > 0.0 ? 2.0 * p * r / (p + r) : 0.0;
  }
};

// Each played note takes the nearest unmatched detected note of its pitch
// within the onset tolerance.
Score compare(const std::vector<midisynth::Note>& played, const std::vector<Detected>& found) {
  Score s;
  s.played = static_cast<uint32_t>(played.size());
  s.detected = static_cast<uint32_t>(found.size());
  std::vector<bool> used(found.size(), false);
  for (const midisynth::Note& n : played) {
    int best = -1;
    double bestGap = kOnsetTolerance;
    for (size_t i = 0; i < found.size(); ++i) {
      const double gap = std::fabs(found[i].onset - n.start);
      if (used[i] || found[i].key != n.key || gap > bestGap) continue;
      best = static_cast<int>(i);
      bestGap = gap;
    }
    if (best >= 0) {
      used[best] = true;
      ++s.matched;
    }
  }
  return s;
}

// One piece's figures with the clean-up held back and after it.
struct PieceResult {
  std::string name;
  Score before, after;
  double xRealTime = 0.0;
};

void printTable(const char* title, const std::vector<PieceResult>& results, bool afterCleanUp, double xRealTime) {
  std::printf("%s\n%-26s %7s %8s %7s %9s %7s %6s %9s\n", title, "piece", "played", "detected", "matched", "precision",
              "recall", "F1", "xrealtime");
  Score total;
  for (const PieceResult& r : results) {
    const Score& s = afterCleanUp ? r.after : r.before;
    std::printf("%-26s %7u %8u %7u %9.3f %7.3f %6.3f %9.2f\n", r.name.c_str(), s.played, s.detected, s.matched,
                s.precision(), s.recall(), s.f1(), r.xRealTime);
    total.played += s.played;
    total.detected += s.detected;
    total.matched += s.matched;
  }
  std::printf("%-26s %7u %8u %7u %9.3f %7.3f %6.3f %9.2f\n", "all pieces", total.played, total.detected, total.matched,
              total.precision(), total.recall(), total.f1(), xRealTime);
}

void listNotes(const char* label, const std::vector<Detected>& found) {
  std::printf("  %s", label);
  for (const Detected& d : found) std::printf(" %d@%.2f-%.2f", d.key, d.onset, d.end);
  std::printf("\n");
}

}  // namespace

int main(int argc, char** argv) {
  std::string soundFont = midisynth::kDefaultSoundFont;
  std::string keep, only;
  bool verbose = false, cleanUp = true;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--keep") == 0 && i + 1 < argc)
      keep = argv[++i];
    else if (std::strcmp(argv[i], "--only") == 0 && i + 1 < argc)
      only = argv[++i];
    else if (std::strcmp(argv[i], "--verbose") == 0)
      verbose = true;
    else if (std::strcmp(argv[i], "--no-cleanup") == 0)
      cleanUp = false;
    else
      soundFont = argv[i];
  }

  // A data folder of its own, as the tests have.
  const std::string folder = PrepareAnalysisEngine("pitch-evaluation");
  if (folder.empty()) return 1;
  const std::string waves = keep.empty() ? folder : keep;
  std::filesystem::create_directories(waves);

  std::vector<PieceResult> results;
  double audio = 0.0, wall = 0.0;
  int status = 0;
  for (const Piece& piece : pieces()) {
    if (!only.empty() && piece.name.find(only) == std::string::npos) continue;
    double end = 0.0;
    for (const midisynth::Note& n : piece.notes) end = std::max(end, n.end);
    const double seconds = end + kTail;
    std::vector<int16_t> samples;
    std::string error;
    if (!midisynth::RenderNotes(soundFont, piece.notes, kRate, seconds, 0.6, samples, error)) {
      std::fprintf(stderr, "pitch_evaluation: %s\n", error.c_str());
      status = 1;
      break;
    }
    std::string file = piece.name;
    std::replace(file.begin(), file.end(), ' ', '_');
    const std::string path = waves + "/" + file + ".wav";
    if (!WriteMonoWave(path, samples, kRate)) {
      std::fprintf(stderr, "pitch_evaluation: cannot write %s\n", path.c_str());
      status = 1;
      break;
    }
    std::vector<Detected> before, after;
    double took = 0.0;
    if (!analyse(path, cleanUp, before, after, took)) {
      std::fprintf(stderr, "pitch_evaluation: %s was not analysed\n", path.c_str());
      status = 1;
      continue;
    }
    if (verbose) {
      std::printf("%s\n  played:", piece.name.c_str());
      for (const midisynth::Note& n : piece.notes) std::printf(" %d@%.2f-%.2f", n.key, n.start, n.end);
      std::printf("\n");
      listNotes("before:", before);
      if (cleanUp) listNotes("after: ", after);
    }
    results.push_back({piece.name, compare(piece.notes, before), compare(piece.notes, after), seconds / took});
    audio += seconds;
    wall += took;
  }
  const double xRealTime = wall > 0.0 ? audio / wall : 0.0;
  printTable("Before the note clean-up", results, false, xRealTime);
  if (cleanUp) printTable("After the note clean-up", results, true, xRealTime);
  freeTQSongMemory(true, false);
  std::error_code ec;
  std::filesystem::remove_all(folder, ec);
  return status;
}
