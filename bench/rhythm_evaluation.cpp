// rhythm_evaluation - how well the barlines and the tempo that a loaded wave
// gets agree with the piece that was played. Its pieces come from seeds
// (bench/pieces: melodies with rests, ties, syncopation and pickups,
// melodies over chords, chord pieces; 2/4, 3/4, 4/4 and 6/8; tempi 60 to
// 160), each rendered with one timbre of its set and loaded as a wave file
// into a fresh song, exactly as the program does with a file the user
// opens. With --metre given the song's time signature is then set to the
// piece's own as the Time Signature dialog of the wave view sets it
// (setTQTimeSignature, on every track); with --metre default (the default)
// the song keeps the 4/4 the program assumes.
//
// Built with the program, never run by the tests:
//   build/bench/rhythm_evaluation [--set tuning|heldout|both] [--seeds A-B]
//       [--only NAME] [--jobs N] [--keep FOLDER] [--piano FOLDER]
//       [--verbose] [--metre given|default] [--dump]
// (options as in bench/pieces/piece_runner.h; --keep leaves each piece's
// MIDI file, wave and log and summary.tsv in FOLDER; --verbose lists the
// true and the found barlines; --dump, with --keep, writes the notes the
// barline search sees, one STEM.notes file a piece: start, end, lowest
// pitch, beat importance.)
//
// Per piece, and as means for each set, it prints:
//   tempo    the tempo (quarter notes a minute) the barlines give, from their
//            median bar length and the track's time signature, against the
//            true one; "ok" within 4 %, "ok~" within 4 % of 2, 1/2, 3/2 or
//            2/3 times it;
//   saved    the song tempo a saved project would store;
//   F        the barline F-measure: found barlines (the score start included)
//            matched one to one to the true ones (the downbeats, the end of
//            the last bar and the start of a pickup's bar, where the music
//            starts or a whole bar before the first downbeat) within 70 ms;
//   bars     the piece's bars found: a found bar that starts within 70 ms of
//            the bar's downbeat and whose length is within 5 % of the bar's;
//   beatF    the F-measure of the beats of the found barline grid (each found
//            bar divided into the beats of the track's time signature, a
//            6/8 into two) against the piece's beats, within 70 ms, over the
//            span of the music;
//   durs     where the rhythm stage wrote notation into the notes, the share
//            of detected notes (onset within 70 ms of a played note of the
//            same key) whose written value is the played one; "-" where it
//            wrote none.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "audio_io/wave_loader.h"
#include "bench/analysis_harness.h"
#include "bench/pieces/piece_render.h"
#include "bench/pieces/piece_runner.h"
#include "rhythm/stage/stage_calls.h"
#include "runtime/paths.h"
#include "song/bars.h"
#include "song/engine.h"
#include "song/note_blocks.h"
#include "song/note_queries.h"
#include "song/sample_blocks.h"
#include "song/song_model.h"
#include "song/track_storage.h"

namespace {

using bench::Piece;
using bench::PieceOutcome;
using bench::PieceSpec;

constexpr double kTolerance = 0.07;  // seconds, barlines, beats and onsets
constexpr double kLengthTolerance = 0.05;
constexpr double kTempoTolerance = 0.04;
constexpr double kLoadLimit = 900.0;    // seconds one analysis may take
constexpr double kPieceLimit = 1800.0;  // seconds one piece may take in all

// Whether the song's time signature is set to the piece's own after the
// load, or left at the program's 4/4.
enum class Metre { Default, Given };

struct Settings {
  bench::RunOptions run;
  Metre metre = Metre::Default;
  bool dump = false;
};

// Found times matched one to one to true ones within the tolerance: each
// true time takes the nearest free found one. The F-measure.
double matchF(const std::vector<double>& truth, const std::vector<double>& found) {
  if (truth.empty() || found.empty()) return 0.0;
  std::vector<bool> used(found.size(), false);
  int matched = 0;
  for (const double t : truth) {
    int best = -1;
    double gap = kTolerance;
    for (size_t i = 0; i < found.size(); ++i) {
      const double d = std::fabs(found[i] - t);
      if (!used[i] && d <= gap) {
        best = static_cast<int>(i);
        gap = d;
      }
    }
    if (best >= 0) {
      used[static_cast<size_t>(best)] = true;
      ++matched;
    }
  }
  const double precision = static_cast<double>(matched) / found.size();
  const double recall = static_cast<double>(matched) / truth.size();
  return precision + recall > 0 ? 2 * precision * recall / (precision + recall) : 0.0;
}

// The beats of a bar of a time signature: a compound metre counts dotted
// quarters.
int beatsInBar(int numerator, int denominator) {
  if (denominator == 8 && numerator % 3 == 0 && numerator > 3) return numerator / 3;
  return std::max(1, numerator);
}

// Within 4 % of the true tempo times one of the ratios.
bool tempoNear(double found, double truth, const std::vector<double>& ratios) {
  for (const double r : ratios)
    if (std::fabs(found - truth * r) <= kTempoTolerance * truth * r) return true;
  return false;
}

void evaluateBarlines(const Piece& p, PieceOutcome& o, bool verbose) {
  const TunewrightTrack& t = TQCurrentTrack();
  o.set("saved_tempo", g_TQTempo);
  o.set("true_tempo", p.tempo);
  // Found boundaries: the score start, then every barline.
  std::vector<double> found;
  if (t.nBarlines > 0) found.push_back(t.scoreStart);
  for (uint32_t i = 0; i < t.nBarlines; ++i) found.push_back(t.barlineTime[i]);
  // A pickup's bar starts where the music does, or a whole bar before the
  // first downbeat when the pickup is written after rests: either will do.
  const double barSeconds = p.barQuarters() * p.secondsPerQuarter();
  std::vector<double> truth;
  if (p.pickup > 0) {
    const double music = p.secondsAt(0), rests = p.secondsAt(p.downbeat(0)) - barSeconds;
    const double start = found.empty() ? music : found[0];
    truth.push_back(std::fabs(start - music) <= std::fabs(start - rests) ? music : rests);
  }
  for (const double b : p.barlines()) truth.push_back(p.secondsAt(b));
  o.set("barline_f", matchF(truth, found));

  // The tempo of the median found bar, in quarter notes a minute.
  const int num = static_cast<uint16_t>(t.timeSigNumerator);
  const int den = std::max<int>(1, static_cast<uint16_t>(t.timeSigDenominator));
  std::vector<double> lengths;
  for (size_t i = 1; i < found.size(); ++i) lengths.push_back(found[i] - found[i - 1]);
  double foundTempo = 0;
  if (!lengths.empty()) {
    std::nth_element(lengths.begin(), lengths.begin() + static_cast<std::ptrdiff_t>(lengths.size() / 2),
                     lengths.end());
    const double median = lengths[lengths.size() / 2];
    if (median > 0) foundTempo = num * 4.0 / den * 60.0 / median;
  }
  o.set("found_tempo", foundTempo);
  o.set("tempo_ok", tempoNear(foundTempo, p.tempo, {1.0}) ? 1 : 0);
  o.set("tempo_ok_octave", tempoNear(foundTempo, p.tempo, {1.0, 2.0, 0.5, 1.5, 2.0 / 3.0}) ? 1 : 0);

  int right = 0;
  for (int b = 0; b < p.bars; ++b) {
    const double start = p.secondsAt(p.downbeat(b));
    for (size_t i = 1; i < found.size(); ++i) {
      const double len = found[i] - found[i - 1];
      if (std::fabs(found[i - 1] - start) <= kTolerance && std::fabs(len - barSeconds) <= kLengthTolerance * barSeconds) {
        ++right;
        break;
      }
    }
  }
  o.set("bars", p.bars);
  o.set("bars_right", right);
  o.set("bars_share", p.bars ? static_cast<double>(right) / p.bars : 0.0);

  // Beats over the span of the music: the piece's (those of the pickup
  // too), and the found grid's.
  const double from = p.secondsAt(0) - kTolerance, to = p.secondsAt(p.downbeat(p.bars)) + kTolerance;
  std::vector<double> trueBeats;
  for (double b = p.downbeat(0) - p.beatQuarters(); b > -1e-9; b -= p.beatQuarters()) trueBeats.push_back(p.secondsAt(b));
  for (const double b : p.beats()) trueBeats.push_back(p.secondsAt(b));
  std::vector<double> foundBeats;
  const int perBar = beatsInBar(num, den);
  for (size_t i = 1; i < found.size(); ++i)
    for (int k = 0; k < perBar; ++k) foundBeats.push_back(found[i - 1] + k * (found[i] - found[i - 1]) / perBar);
  if (!found.empty()) foundBeats.push_back(found.back());
  foundBeats.erase(std::remove_if(foundBeats.begin(), foundBeats.end(), [&](double x) { return x < from || x > to; }),
                   foundBeats.end());
  o.set("beat_f", matchF(trueBeats, foundBeats));

  // Written values: the sum of a note's pieces against the played value.
  int written = 0, writtenRight = 0;
  for (uint32_t i = 0; i < t.nNotes; ++i) {
    const NotesFound& n = t.notes[i];
    if (n.notation.noteCount <= 0 || n.nPitches == 0) continue;
    const bench::PieceNote* best = nullptr;
    double gap = kTolerance;
    for (const bench::PieceNote& q : p.notes) {
      const double d = std::fabs(p.secondsAt(q.beat) - n.harmonicStartTime);
      if (q.key == n.pitch[0].midiPitch && d <= gap) {
        best = &q;
        gap = d;
      }
    }
    if (!best) continue;
    int units = 0;
    for (int k = 0; k < n.notation.noteCount && k < kTQNotationMaxPieces; ++k)
      units += TQNotation_EntryBeatUnits(n.notation.notes[k]);
    ++written;
    if (std::fabs(units * 4.0 / kTQWholeNoteBeatUnits - best->value) < 1e-6) ++writtenRight;
  }
  if (written > 0) o.set("durs_right", static_cast<double>(writtenRight) / written);

  if (verbose) {
    std::string s = "  true: ";
    char item[32];
    for (const double x : truth) {
      std::snprintf(item, sizeof item, " %.2f", x);
      s += item;
    }
    s += "\n  found:";
    for (const double x : found) {
      std::snprintf(item, sizeof item, " %.2f", x);
      s += item;
    }
    std::snprintf(item, sizeof item, "\n  time signature %d/%d\n", num, den);
    o.text = s + item;
  }
}

// How loud a note's attack is: the loudest block of its pitches' partials
// over the first kAttackSeconds of each pitch, 0 when it has no partials.
double attackLevel(const NotesFound& note) {
  constexpr double kAttackSeconds = 0.06;
  double level = 0;
  for (int p = 0; p < note.nPitches && p < static_cast<int>(kTQMaxPitchesInChord); ++p) {
    uint32_t start = 0, end = 0;
    getTQNoteHarmonicAndNoiseStartAndEndBlocks(&note, p, &start, &end, false);
    const double block = sampleBlockDuration(start);
    const uint32_t blocks = block > 0 ? std::max<uint32_t>(1, static_cast<uint32_t>(kAttackSeconds / block)) : 1;
    for (uint32_t b = start; b < end && b < start + blocks; ++b)
      level = std::max(level, TQNoteHarmonicBlockTotalAmp(&note, p, b));
  }
  return level;
}

// The notes as the barline search sees them: the present ones, each with
// its lowest pitch, its instrument's beat importance and its attack's level.
void dumpNotes(const std::string& path, const Piece& p) {
  std::ofstream d(path);
  const TunewrightTrack& t = TQCurrentTrack();
  d << p.numerator << ' ' << p.denominator << ' ' << p.tempo << ' ' << p.pickup << ' ' << p.bars << ' ' << p.leadIn
    << '\n';
  for (uint32_t i = 0; i < t.nNotes; ++i) {
    if (!TQNotePresent(&t.notes[i], -1, -1.0f)) continue;
    int lowest = 0;
    for (unsigned k = 0; k < t.notes[i].nPitches && k < kTQMaxPitchesInChord; ++k) {
      const int pitch = t.notes[i].pitch[k].midiPitch;
      if (pitch > 0 && (lowest == 0 || pitch < lowest)) lowest = pitch;
    }
    d << t.notes[i].harmonicStartTime << ' ' << t.notes[i].harmonicEndTime << ' ' << lowest << ' '
      << RhythmStage_Calls().TQNoteInstrumentBeatImportance(i) << ' ' << attackLevel(t.notes[i]) << '\n';
  }
}

PieceOutcome evaluate(const PieceSpec& spec, const std::string& folder, const Settings& settings) {
  PieceOutcome o;
  const std::string data = PrepareAnalysisEngine("rhythm-evaluation");
  if (data.empty()) {
    o.failure = "no data folder";
    return o;
  }
  std::string stem, error;
  double audio = 0;
  if (!bench::WritePieceFiles(spec, settings.run.piano, settings.run.keep.empty() ? folder : settings.run.keep, &stem,
                              &audio, &error)) {
    o.failure = error;
    return o;
  }
  // A fresh song in the 4/4 the program's start-up gives the track record
  // when no other time signature was saved.
  freeTQSongMemory({.keepTempFiles = true});
  setTQGlobalTimeSignature(4, 4);
  char16_t colon[kPathMax];
  Filename_PosixToSemiPosix((stem + ".wav").c_str(), colon, kPathMax);
  if (!TQOpenWaveformFile(colon) || !WaitForWaveLoad(kLoadLimit)) {
    o.failure = "the wave was not analysed";
    return o;
  }
  // As the Time Signature dialog's OK does for the song.
  if (settings.metre == Metre::Given) {
    setTQTimeSignature(spec.piece.numerator, spec.piece.denominator, 0);
    WaitForWaveLoad(kLoadLimit);
  }
  if (settings.dump && !settings.run.keep.empty()) dumpNotes(stem + ".notes", spec.piece);
  evaluateBarlines(spec.piece, o, settings.run.verbose);
  freeTQSongMemory({.keepTempFiles = true});
  std::error_code ec;
  std::filesystem::remove_all(data, ec);
  return o;
}

void printRow(const std::string& name, const PieceOutcome& o) {
  if (!o.failure.empty()) {
    std::printf("%-46s failed: %s\n", name.c_str(), o.failure.c_str());
    return;
  }
  char durs[16] = "-";
  if (!std::isnan(o.get("durs_right"))) std::snprintf(durs, sizeof durs, "%.2f", o.get("durs_right"));
  char bars[16];
  std::snprintf(bars, sizeof bars, "%.0f/%.0f", o.get("bars_right"), o.get("bars"));
  const char* ok = o.get("tempo_ok") > 0 ? "ok" : o.get("tempo_ok_octave") > 0 ? "ok~" : "";
  std::printf("%-46s %6.1f %6.1f %3s %6.0f %6.2f %7s %6.2f %6s\n", name.c_str(), o.get("true_tempo"),
              o.get("found_tempo"), ok, o.get("saved_tempo"), o.get("barline_f"), bars, o.get("beat_f"), durs);
}

void printTables(const std::vector<PieceSpec>& pieces, const std::vector<PieceOutcome>& outcomes) {
  for (const bench::PieceSet set : {bench::PieceSet::Tuning, bench::PieceSet::HeldOut}) {
    bool any = false;
    for (const PieceSpec& p : pieces) any |= p.set == set;
    if (!any) continue;
    std::printf("\n%s set\n%-46s %6s %6s %3s %6s %6s %7s %6s %6s\n", bench::SetName(set), "piece", "true", "found",
                "", "saved", "F", "bars", "beatF", "durs");
    for (size_t i = 0; i < pieces.size(); ++i)
      if (pieces[i].set == set) printRow(pieces[i].name + " " + pieces[i].piece.describe(), outcomes[i]);
    const auto take = [set](const PieceSpec& p) { return p.set == set; };
    int n = 0;
    const double tempoOk = bench::MeanOf(pieces, outcomes, "tempo_ok", take, &n);
    if (n == 0) continue;
    int barsRight = 0, bars = 0;
    for (size_t i = 0; i < pieces.size(); ++i) {
      if (!take(pieces[i]) || !outcomes[i].failure.empty()) continue;
      barsRight += static_cast<int>(outcomes[i].get("bars_right"));
      bars += static_cast<int>(outcomes[i].get("bars"));
    }
    std::printf("means over %d pieces: tempo within 4%% %.0f%%, up to x2 x1/2 x3/2 x2/3 %.0f%%, barline F %.2f, "
                "bars right %d of %d (%.0f%%; mean share a piece %.2f), beat F %.2f, durations right %.2f\n",
                n, 100 * tempoOk, 100 * bench::MeanOf(pieces, outcomes, "tempo_ok_octave", take),
                bench::MeanOf(pieces, outcomes, "barline_f", take), barsRight, bars,
                bars ? 100.0 * barsRight / bars : 0.0, bench::MeanOf(pieces, outcomes, "bars_share", take),
                bench::MeanOf(pieces, outcomes, "beat_f", take), bench::MeanOf(pieces, outcomes, "durs_right", take));
  }
}

}  // namespace

int main(int argc, char** argv) {
  Settings settings;
  std::string error;
  const auto extra = [&settings](int argc2, char** args, int i) {
    if (std::strcmp(args[i], "--dump") == 0) {
      settings.dump = true;
      return 1;
    }
    if (std::strcmp(args[i], "--metre") != 0) return 0;
    if (i + 1 >= argc2) return -1;
    const std::string v = args[i + 1];
    if (v != "given" && v != "default") return -1;
    settings.metre = v == "given" ? Metre::Given : Metre::Default;
    return 2;
  };
  if (!bench::ParseRunOptions(argc, argv, extra, &settings.run, &error)) {
    std::fprintf(stderr, "rhythm_evaluation: %s\nusage: rhythm_evaluation [--metre given|default] [--dump]\n%s",
                 error.c_str(), bench::RunOptionsUsage());
    return 2;
  }
  const std::vector<PieceSpec> pieces = bench::SelectPieces(settings.run.selection);
  if (pieces.empty()) {
    std::fprintf(stderr, "rhythm_evaluation: no piece chosen\n");
    return 2;
  }
  std::printf("%zu pieces, %d at a time, time signature %s\n", pieces.size(), settings.run.jobs,
              settings.metre == Metre::Given ? "set to the piece's own after the load" : "left at 4/4");
  const auto outcomes = bench::RunPieces(
      pieces, settings.run.jobs, kPieceLimit, settings.run.keep,
      [&](const PieceSpec& spec, const std::string& folder) { return evaluate(spec, folder, settings); },
      [&](size_t i, const PieceOutcome& o) {
        std::printf("[%s] ", bench::SetName(pieces[i].set));
        printRow(pieces[i].name + " " + pieces[i].piece.describe(), o);
        if (settings.run.verbose) std::printf("%s", o.text.c_str());
        std::fflush(stdout);
      });
  printTables(pieces, outcomes);
  if (!settings.run.keep.empty()) bench::WriteSummary(settings.run.keep + "/summary.tsv", pieces, outcomes);
  int status = 0;
  for (const PieceOutcome& o : outcomes)
    if (!o.failure.empty()) status = 1;
  return status;
}
