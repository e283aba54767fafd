// pitch_evaluation - how well a loaded wave becomes the notes that were
// played. The program writes its own pieces as lists of MIDI notes
// (melodies on winds, strings, a voice, plucked strings and the piano,
// repeated notes, sixteenths at 120, three- and four-note chords on the
// piano and the guitar, a melody over chords), renders each through General
// MIDI SoundFonts (platform/midi_synth.h; by default both TimGM6mb and
// MuseScore General), loads the rendering as a wave file into a fresh song
// and lets the analysis thread turn it into notes, exactly as the program
// does with a file the user opens. Each detected note is matched to at most
// one played note of the same pitch whose onset lies within 50 ms. Per piece
// the program prints precision, recall and F1, the F1 of a match that
// ignores the octave, the median onset lag of the notes found at their
// pitch within 300 ms, and the analysis time as a fraction of the audio's
// length; last, the means of the monophonic and of the chord pieces.
// Each piece is scored twice: as the analysis left the notes, and after the
// note clean-up that ends every load (the splitting and joining of
// harmonics/note_split_join.h), which the program holds back during the
// load and then runs itself on the same notes.
//
// Built with the program, never run by the tests:
//   build/bench/pitch_evaluation [SoundFont...] [--keep FOLDER] [--verbose]
//                                [--no-cleanup] [--only NAME]
// --keep leaves the rendered waves in FOLDER; --verbose lists the played
// and the detected notes (key@onset-end) of each piece; --no-cleanup skips the
// clean-up and prints only the figures before it; --only analyses the
// pieces whose name (with the SoundFont's in brackets) contains NAME.
// A detected note's pitch is its MIDI pitch, or, where that was left 0, the
// semitone of the median fundamental its harmonic group was given.
#include <algorithm>
#include <cctype>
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
// The Debian MuseScore General SoundFont (musescore-general-soundfont).
constexpr const char* kMuseScoreSoundFont = "/usr/share/sounds/sf3/MuseScore_General.sf3";

// A piece: the notes played, and whether it holds chords (several notes
// sounding together) or a single line.
struct Piece {
  std::string name;
  std::vector<midisynth::Note> notes;
  bool chords = false;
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

// Chords on one instrument, each held for `seconds`.
Piece chords(const std::string& name, int program, const std::vector<std::vector<int>>& keys, double seconds) {
  Piece p{name, {}, true};
  double t = 0.2;
  for (const std::vector<int>& chord : keys) {
    for (const int key : chord) p.notes.push_back({0, program, key, 90, t, t + 0.9 * seconds});
    t += seconds;
  }
  return p;
}

// A melody in quarter notes over chords held for a bar of four, both on
// the piano; the chords softer than the melody, as a pianist plays them.
Piece melodyOverChords(const std::string& name, const std::vector<int>& tune, const std::vector<std::vector<int>>& harmony,
                       double beat) {
  Piece p{name, {}, true};
  const double start = 0.2;
  for (size_t i = 0; i < tune.size(); ++i) {
    const double t = start + static_cast<double>(i) * beat;
    p.notes.push_back({0, 0, tune[i], 100, t, t + 0.9 * beat});
  }
  for (size_t b = 0; b < harmony.size(); ++b) {
    const double t = start + static_cast<double>(b) * 4.0 * beat;
    for (const int key : harmony[b]) p.notes.push_back({1, 0, key, 70, t, t + 3.8 * beat});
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
  // Each key struck three or four times running.
  std::vector<std::pair<int, double>> repeated;
  for (const int k : {60, 60, 60, 62, 62, 62, 64, 64, 64, 64, 67, 67, 65, 65, 65, 64}) repeated.push_back({k, 1});
  // Sixteenths at 120 beats a minute: a run up and down twice.
  std::vector<std::pair<int, double>> sixteenths;
  for (int round = 0; round < 2; ++round)
    for (const int k : {60, 62, 64, 65, 67, 65, 64, 62, 64, 65, 67, 69, 71, 69, 67, 65}) sixteenths.push_back({k, 1});
  const std::vector<std::vector<int>> triads = {{60, 64, 67}, {57, 60, 64}, {53, 57, 60}, {55, 59, 62}, {62, 65, 69}};
  const std::vector<std::vector<int>> fours = {
      {60, 64, 67, 71}, {55, 59, 62, 65}, {50, 53, 57, 60}, {57, 60, 64, 67}};
  // Guitar voicings, an octave lower than written as the guitar sounds.
  const std::vector<std::vector<int>> guitarTriads = {{48, 52, 55}, {45, 52, 57}, {50, 57, 62}, {43, 47, 50}};
  const std::vector<std::vector<int>> guitarFours = {{48, 52, 55, 60}, {45, 52, 57, 60}, {43, 47, 50, 55}, {40, 47, 52, 55}};
  const std::vector<int> tune = {72, 71, 72, 74, 76, 74, 72, 71, 69, 71, 72, 69, 67, 69, 71, 72};
  const std::vector<std::vector<int>> harmony = {{48, 52, 55}, {45, 48, 52}, {41, 45, 48}, {43, 47, 50}};
  return {
      melody("piano melody", 0, ode, 0.4),
      melody("piano scale", 0, scale, 0.3),
      melody("piano repeated notes", 0, repeated, 0.3),
      melody("piano sixteenths", 0, sixteenths, 0.125),
      melody("flute melody", 73, ode, 0.4, 12),
      melody("flute sixteenths", 73, sixteenths, 0.125, 12),
      melody("oboe melody", 68, ode, 0.4),
      melody("violin melody", 40, ode, 0.4),
      melody("choir aahs melody", 52, ode, 0.4),
      melody("clarinet melody", 71, ode, 0.4, -5),
      melody("clarinet repeated notes", 71, repeated, 0.3, -5),
      melody("trumpet melody", 56, ode, 0.4),
      melody("nylon guitar melody", 24, ode, 0.4, -12),
      melody("bass melody", 32, ode, 0.4, -24),
      melody("cello melody", 42, ode, 0.4, -24),
      chords("piano triads", 0, triads, 1.0),
      chords("piano four-note chords", 0, fours, 1.2),
      chords("guitar triads", 24, guitarTriads, 1.0),
      chords("guitar four-note chords", 24, guitarFours, 1.2),
      melodyOverChords("melody over chords", tune, harmony, 0.4),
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
  uint32_t played = 0, detected = 0, matched = 0, matchedAnyOctave = 0;
  double lag = 0.0;  // the median onset lag, seconds; NaN when no note could be paired
  double precision() const { return detected ? static_cast<double>(matched) / detected : 0.0; }
  double recall() const { return played ? static_cast<double>(matched) / played : 0.0; }
  static double f1Of(uint32_t m, uint32_t played, uint32_t detected) {
    const double p = detected ? static_cast<double>(m) / detected : 0.0;
    const double r = played ? static_cast<double>(m) / played : 0.0;
    return p + r > 0.0 ? 2.0 * p * r / (p + r) : 0.0;
  }
  double f1() const { return f1Of(matched, played, detected); }
  double f1AnyOctave() const { return f1Of(matchedAnyOctave, played, detected); }
};

// Each played note takes the nearest unmatched detected note whose pitch
// `same` accepts and whose onset lies within `tolerance`; the number paired,
// and each pair's onset lag (detected minus played) in `lags`.
template <typename Same>
uint32_t pair(const std::vector<midisynth::Note>& played, const std::vector<Detected>& found, double tolerance,
              Same same, std::vector<double>* lags) {
  uint32_t matched = 0;
  std::vector<bool> used(found.size(), false);
  for (const midisynth::Note& n : played) {
    int best = -1;
    double bestGap = tolerance;
    for (size_t i = 0; i < found.size(); ++i) {
      const double gap = std::fabs(found[i].onset - n.start);
      if (used[i] || !same(found[i].key, n.key) || gap > bestGap) continue;
      best = static_cast<int>(i);
      bestGap = gap;
    }
    if (best >= 0) {
      used[best] = true;
      ++matched;
      if (lags) lags->push_back(found[best].onset - n.start);
    }
  }
  return matched;
}

// Scores the detected notes: pairs of the same pitch and of the same pitch
// class within the onset tolerance, and the median lag of the notes found
// at their pitch within a wider 300 ms, so that late notes show how late.
Score compare(const std::vector<midisynth::Note>& played, const std::vector<Detected>& found) {
  Score s;
  s.played = static_cast<uint32_t>(played.size());
  s.detected = static_cast<uint32_t>(found.size());
  const auto samePitch = [](int a, int b) { return a == b; };
  const auto sameClass = [](int a, int b) { return a >= 0 && b >= 0 && a % 12 == b % 12; };
  s.matched = pair(played, found, kOnsetTolerance, samePitch, nullptr);
  s.matchedAnyOctave = pair(played, found, kOnsetTolerance, sameClass, nullptr);
  std::vector<double> lags;
  pair(played, found, 0.3, samePitch, &lags);
  s.lag = std::nan("");
  if (!lags.empty()) {
    std::nth_element(lags.begin(), lags.begin() + lags.size() / 2, lags.end());
    s.lag = lags[lags.size() / 2];
  }
  return s;
}

// One piece's figures with the clean-up held back and after it.
struct PieceResult {
  std::string name;
  bool chords;
  Score before, after;
  double timeShare = 0.0;  // analysis time over audio length
};

// The table of one stage: per piece and, last, the means of the monophonic
// and of the chord pieces (each piece weighing the same).
void printTable(const char* title, const std::vector<PieceResult>& results, bool afterCleanUp) {
  std::printf("%s\n%-34s %6s %6s %6s %6s %6s %6s %7s %6s\n", title, "piece", "played", "found", "prec", "recall", "F1",
              "F1oct", "lag ms", "time");
  for (const PieceResult& r : results) {
    const Score& s = afterCleanUp ? r.after : r.before;
    std::printf("%-34s %6u %6u %6.3f %6.3f %6.3f %6.3f %7.0f %6.3f\n", r.name.c_str(), s.played, s.detected,
                s.precision(), s.recall(), s.f1(), s.f1AnyOctave(), s.lag * 1000.0, r.timeShare);
  }
  for (const bool chordPieces : {false, true}) {
    double p = 0, rc = 0, f = 0, fo = 0, t = 0;
    std::vector<double> lags;
    int n = 0;
    for (const PieceResult& r : results) {
      if (r.chords != chordPieces) continue;
      const Score& s = afterCleanUp ? r.after : r.before;
      p += s.precision();
      rc += s.recall();
      f += s.f1();
      fo += s.f1AnyOctave();
      t += r.timeShare;
      if (!std::isnan(s.lag)) lags.push_back(s.lag);
      ++n;
    }
    if (n == 0) continue;
    double lag = std::nan("");
    if (!lags.empty()) {
      std::nth_element(lags.begin(), lags.begin() + lags.size() / 2, lags.end());
      lag = lags[lags.size() / 2];
    }
    std::printf("%-34s %6s %6s %6.3f %6.3f %6.3f %6.3f %7.0f %6.3f\n",
                chordPieces ? "mean of chord pieces" : "mean of monophonic pieces", "", "", p / n, rc / n, f / n,
                fo / n, lag * 1000.0, t / n);
  }
}

void listNotes(const char* label, const std::vector<Detected>& found) {
  std::printf("  %s", label);
  for (const Detected& d : found) std::printf(" %d@%.2f-%.2f", d.key, d.onset, d.end);
  std::printf("\n");
}

// A short name for a SoundFont, from its file name.
std::string fontTag(const std::string& path) {
  const std::string stem = std::filesystem::path(path).stem().string();
  return stem.substr(0, std::min<size_t>(stem.size(), 8));
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> soundFonts;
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
      soundFonts.push_back(argv[i]);
  }
  if (soundFonts.empty()) soundFonts = {midisynth::kDefaultSoundFont, kMuseScoreSoundFont};

  // A data folder of its own, as the tests have.
  const std::string folder = PrepareAnalysisEngine("pitch-evaluation");
  if (folder.empty()) return 1;
  const std::string waves = keep.empty() ? folder : keep;
  std::filesystem::create_directories(waves);

  std::vector<PieceResult> results;
  int status = 0;
  for (const std::string& soundFont : soundFonts) {
    for (const Piece& piece : pieces()) {
      const std::string name = piece.name + " (" + fontTag(soundFont) + ")";
      if (!only.empty() && name.find(only) == std::string::npos) continue;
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
      std::string file = name;
      for (char& c : file)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '-') c = '_';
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
        std::printf("%s\n  played:", name.c_str());
        for (const midisynth::Note& n : piece.notes) std::printf(" %d@%.2f-%.2f", n.key, n.start, n.end);
        std::printf("\n");
        listNotes("before:", before);
        if (cleanUp) listNotes("after: ", after);
      }
      results.push_back(
          {name, piece.chords, compare(piece.notes, before), compare(piece.notes, after), took / seconds});
      std::fflush(stdout);
    }
  }
  printTable("Before the note clean-up", results, false);
  if (cleanUp) printTable("After the note clean-up", results, true);
  freeTQSongMemory(true, false);
  std::error_code ec;
  std::filesystem::remove_all(folder, ec);
  return status;
}
