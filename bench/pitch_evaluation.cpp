// pitch_evaluation - how well a loaded wave becomes the notes that were
// played. Its pieces come from seeds (bench/pieces: melodies, melodies over
// chords, chord pieces, each rendered with one timbre of its set), and each
// rendering is loaded as a wave file into a fresh song and analysed exactly
// as the program does with a file the user opens. Each detected note is
// matched to at most one played note of the same pitch whose onset lies
// within 50 ms. Each piece is scored twice: as the analysis left the notes,
// and after the note clean-up that ends every load (the splitting and
// joining of harmonics/note_split_join.h), which is held back during the
// load and then run on the same notes.
//
// Built with the program, never run by the tests:
//   build/bench/pitch_evaluation [--set tuning|heldout|both] [--seeds A-B]
//       [--only NAME] [--jobs N] [--keep FOLDER] [--piano FOLDER]
//       [--verbose] [--no-cleanup | --passes]
// (options as in bench/pieces/piece_runner.h; --keep leaves each piece's
// wave and MIDI file, its log and summary.tsv in FOLDER; --verbose lists
// the played and the detected notes, key@onset-end; --passes lists them
// too, and the notes as each pass of the clean-up left them, so that a
// note a pass drops or makes can be traced to it; --no-cleanup skips the
// clean-up and prints only the figures before it.)
//
// It prints, per piece, as it ends and again in the tables: the notes
// played and found, precision, recall and F1, the F1 of a match that
// ignores the octave, the median onset lag of the notes found at their
// pitch within 300 ms, and the analysis time over the audio's length (with
// several jobs the pieces share the cores, so run --jobs 1 for the speed).
// Then for each set the means of the melodies and of the pieces with chords.
// A detected note's pitch is its MIDI pitch, or, where that was left 0, the
// semitone of the median fundamental its harmonic group was given.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "audio_io/detected_pitch.h"
#include "audio_io/wave_loader.h"
#include "bench/analysis_harness.h"
#include "bench/pieces/piece_render.h"
#include "bench/pieces/piece_runner.h"
#include "harmonics/note_split_join.h"
#include "runtime/paths.h"
#include "song/engine.h"
#include "song/harmonic_group.h"
#include "song/sample_blocks.h"
#include "song/song_model.h"
#include "song/track_storage.h"
#include "spectrum/recognition.h"

namespace {

using bench::PieceOutcome;
using bench::PieceSpec;

constexpr double kOnsetTolerance = 0.05;  // seconds
constexpr double kLagWindow = 0.3;        // seconds, for the onset lag only
constexpr double kLoadLimit = 900.0;      // seconds one analysis may take
constexpr double kPieceLimit = 1800.0;    // seconds one piece may take in all

struct Timed {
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
std::vector<Timed> notesFound() {
  const TunewrightTrack& t = TQCurrentTrack();
  std::vector<Timed> found;
  for (uint32_t i = 0; i < t.nNotes; ++i)
    for (uint8_t p = 0; p < t.notes[i].nPitches; ++p)
      found.push_back({pitchOf(t.notes[i].pitch[p]), t.notes[i].startTime, t.notes[i].endTime});
  return found;
}

// Whether the clean-up that ends every load runs after the figures before
// it, and whether the notes are taken after each of its passes.
enum class CleanUp { Run, Skip, Traced };

std::string listNotes(const char* label, const std::vector<Timed>& notes) {
  std::string s = std::string("  ") + label;
  char item[48];
  for (const Timed& d : notes) {
    std::snprintf(item, sizeof item, " %d@%.2f-%.2f", d.key, d.onset, d.end);
    s += item;
  }
  return s + "\n";
}


// Loads and analyses a wave file with the note clean-up held back; the
// notes found before the clean-up, after it (unless skipped), the notes
// after each pass when traced, and the wall time the load took.
bool analyse(const std::string& path, CleanUp cleanUp, std::vector<Timed>& before, std::vector<Timed>& after,
             std::string& passes, double& seconds) {
  freeTQSongMemory({.keepTempFiles = true});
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
  if (cleanUp != CleanUp::Skip) {
    TQPurifyAudioTraced(setTQNoteFreqPitchAndAmp, [&](const char* pass) {
      if (cleanUp == CleanUp::Traced) passes += listNotes((std::string("after ") + pass + ":").c_str(), notesFound());
    });
    after = notesFound();
  }
  return true;
}

// Each played note takes the nearest unmatched detected note whose pitch
// `same` accepts and whose onset lies within `tolerance`; the number paired,
// and each pair's onset lag (detected minus played) in `lags`.
template <typename Same>
int pair(const std::vector<Timed>& played, const std::vector<Timed>& found, double tolerance, Same same,
         std::vector<double>* lags) {
  int matched = 0;
  std::vector<bool> used(found.size(), false);
  for (const Timed& n : played) {
    int best = -1;
    double bestGap = tolerance;
    for (size_t i = 0; i < found.size(); ++i) {
      const double gap = std::fabs(found[i].onset - n.onset);
      if (used[i] || !same(found[i].key, n.key) || gap > bestGap) continue;
      best = static_cast<int>(i);
      bestGap = gap;
    }
    if (best >= 0) {
      used[static_cast<size_t>(best)] = true;
      ++matched;
      if (lags) lags->push_back(found[static_cast<size_t>(best)].onset - n.onset);
    }
  }
  return matched;
}

double f1Of(int matched, size_t played, size_t found) {
  const double p = found ? static_cast<double>(matched) / found : 0.0;
  const double r = played ? static_cast<double>(matched) / played : 0.0;
  return p + r > 0.0 ? 2.0 * p * r / (p + r) : 0.0;
}

// The figures of one stage under `prefix`: precision, recall, F1, the F1
// of pitch classes, and the median lag of the notes found at their pitch
// within a wider 300 ms, so that late notes show how late.
void score(PieceOutcome& o, const std::string& prefix, const std::vector<Timed>& played,
           const std::vector<Timed>& found) {
  const auto samePitch = [](int a, int b) { return a == b; };
  const auto sameClass = [](int a, int b) { return a >= 0 && b >= 0 && a % 12 == b % 12; };
  const int matched = pair(played, found, kOnsetTolerance, samePitch, nullptr);
  const int matchedClass = pair(played, found, kOnsetTolerance, sameClass, nullptr);
  std::vector<double> lags;
  pair(played, found, kLagWindow, samePitch, &lags);
  double lag = std::nan("");
  if (!lags.empty()) {
    std::nth_element(lags.begin(), lags.begin() + static_cast<std::ptrdiff_t>(lags.size() / 2), lags.end());
    lag = lags[lags.size() / 2];
  }
  o.set(prefix + "found", static_cast<double>(found.size()));
  o.set(prefix + "precision", found.empty() ? 0.0 : static_cast<double>(matched) / found.size());
  o.set(prefix + "recall", played.empty() ? 0.0 : static_cast<double>(matched) / played.size());
  o.set(prefix + "f1", f1Of(matched, played.size(), found.size()));
  o.set(prefix + "f1_octave", f1Of(matchedClass, played.size(), found.size()));
  o.set(prefix + "lag_ms", lag * 1000.0);
}

PieceOutcome evaluate(const PieceSpec& spec, const std::string& folder, const bench::RunOptions& options,
                      CleanUp cleanUp) {
  PieceOutcome o;
  const std::string data = PrepareAnalysisEngine("pitch-evaluation");
  if (data.empty()) {
    o.failure = "no data folder";
    return o;
  }
  std::string stem, error;
  double audio = 0;
  if (!bench::WritePieceFiles(spec, options.piano, options.keep.empty() ? folder : options.keep, &stem, &audio,
                              &error)) {
    o.failure = error;
    return o;
  }
  std::vector<Timed> played;
  for (const bench::PieceNote& n : spec.piece.notes)
    played.push_back({n.key, spec.piece.secondsAt(n.beat), spec.piece.secondsAt(n.beat + n.sounding)});
  std::vector<Timed> before, after;
  std::string passes;
  double took = 0.0;
  if (!analyse(stem + ".wav", cleanUp, before, after, passes, took)) {
    o.failure = "the wave was not analysed";
    return o;
  }
  o.set("played", static_cast<double>(played.size()));
  score(o, "before_", played, before);
  if (cleanUp != CleanUp::Skip) score(o, "after_", played, after);
  o.set("audio_seconds", audio);
  o.set("analysis_seconds", took);
  o.set("time_share", took / audio);
  if (options.verbose || cleanUp == CleanUp::Traced) {
    o.text = listNotes("played:", played) + listNotes("before:", before) + passes;
    if (cleanUp != CleanUp::Skip) o.text += listNotes("after: ", after);
  }
  freeTQSongMemory({.keepTempFiles = true});
  std::error_code ec;
  std::filesystem::remove_all(data, ec);
  return o;
}

void printRow(const std::string& name, const PieceOutcome& o, const std::string& stage) {
  if (!o.failure.empty()) {
    std::printf("%-46s failed: %s\n", name.c_str(), o.failure.c_str());
    return;
  }
  std::printf("%-46s %6.0f %6.0f %6.3f %6.3f %6.3f %6.3f %7.0f %6.3f\n", name.c_str(), o.get("played"),
              o.get(stage + "found"), o.get(stage + "precision"), o.get(stage + "recall"), o.get(stage + "f1"),
              o.get(stage + "f1_octave"), o.get(stage + "lag_ms"), o.get("time_share"));
}

void printTable(const char* title, const std::string& stage, const std::vector<PieceSpec>& pieces,
                const std::vector<PieceOutcome>& outcomes) {
  for (const bench::PieceSet set : {bench::PieceSet::Tuning, bench::PieceSet::HeldOut}) {
    bool any = false;
    for (const PieceSpec& p : pieces) any |= p.set == set;
    if (!any) continue;
    std::printf("\n%s, %s set\n%-46s %6s %6s %6s %6s %6s %6s %7s %6s\n", title, bench::SetName(set), "piece",
                "played", "found", "prec", "recall", "F1", "F1oct", "lag ms", "time");
    for (size_t i = 0; i < pieces.size(); ++i)
      if (pieces[i].set == set) printRow(pieces[i].name, outcomes[i], stage);
    for (const bool chords : {false, true}) {
      const auto take = [set, chords](const PieceSpec& p) { return p.set == set && p.piece.hasChords() == chords; };
      int n = 0;
      const double f = bench::MeanOf(pieces, outcomes, stage + "f1", take, &n);
      if (n == 0) continue;
      std::printf("%-46s %6s %6s %6.3f %6.3f %6.3f %6.3f %7.0f %6.3f\n",
                  chords ? "mean of pieces with chords" : "mean of melodies", "", "",
                  bench::MeanOf(pieces, outcomes, stage + "precision", take),
                  bench::MeanOf(pieces, outcomes, stage + "recall", take), f,
                  bench::MeanOf(pieces, outcomes, stage + "f1_octave", take),
                  bench::MeanOf(pieces, outcomes, stage + "lag_ms", take),
                  bench::MeanOf(pieces, outcomes, "time_share", take));
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  bench::RunOptions options;
  CleanUp cleanUp = CleanUp::Run;
  std::string error;
  const auto extra = [&cleanUp](int, char** args, int i) {
    if (std::strcmp(args[i], "--no-cleanup") == 0) {
      cleanUp = CleanUp::Skip;
      return 1;
    }
    if (std::strcmp(args[i], "--passes") == 0) {
      cleanUp = CleanUp::Traced;
      return 1;
    }
    return 0;
  };
  if (!bench::ParseRunOptions(argc, argv, extra, &options, &error)) {
    std::fprintf(stderr, "pitch_evaluation: %s\nusage: pitch_evaluation [--no-cleanup | --passes]\n%s", error.c_str(),
                 bench::RunOptionsUsage());
    return 2;
  }
  const std::vector<PieceSpec> pieces = bench::SelectPieces(options.selection);
  if (pieces.empty()) {
    std::fprintf(stderr, "pitch_evaluation: no piece chosen\n");
    return 2;
  }
  const std::string stage = cleanUp != CleanUp::Skip ? "after_" : "before_";
  std::printf("%zu pieces, %d at a time\n", pieces.size(), options.jobs);
  const auto outcomes = bench::RunPieces(
      pieces, options.jobs, kPieceLimit, options.keep,
      [&](const PieceSpec& spec, const std::string& folder) { return evaluate(spec, folder, options, cleanUp); },
      [&](size_t i, const PieceOutcome& o) {
        std::printf("[%s] ", bench::SetName(pieces[i].set));
        printRow(pieces[i].name + " " + pieces[i].piece.describe(), o, stage);
        std::printf("%s", o.text.c_str());
        std::fflush(stdout);
      });
  printTable("Before the note clean-up", "before_", pieces, outcomes);
  if (cleanUp != CleanUp::Skip) printTable("After the note clean-up", "after_", pieces, outcomes);
  if (!options.keep.empty()) bench::WriteSummary(options.keep + "/summary.tsv", pieces, outcomes);
  int status = 0;
  for (const PieceOutcome& o : outcomes)
    if (!o.failure.empty()) status = 1;
  return status;
}
