// rhythm_evaluation - how well the barlines and the tempo that a loaded wave
// gets agree with the piece that was played. The program writes its own
// pieces (melodies with rests, syncopation and pickups over chord
// accompaniments, in 2/4, 3/4, 4/4 and 6/8 at tempi from 60 to 160) as
// Standard MIDI Files, renders each through a General MIDI SoundFont
// (platform/midi_synth.h), sets the time signature of the song to the
// piece's own (as the user does in the new-song or time-signature dialog),
// and loads the rendering as a wave file into a fresh song, exactly as the
// program does with a file the user opens. Per piece it prints:
//   tempo    the tempo (quarter notes per minute) the barlines give, from
//            their median bar length, against the true one; "ok" within 4 %;
//   saved    the song tempo a saved project would store;
//   F        the barline F-measure: found barlines (the score start
//            included) matched one to one to the true ones (the downbeats,
//            the end of the last bar and the start of a pickup's bar, where
//            the music starts or a whole bar before the first downbeat)
//            within 70 ms;
//   bars     the share of the piece's bars found: a found bar that starts
//            within 70 ms of the bar's downbeat and whose length is within
//            5 % of the bar's;
//   durs     where the rhythm stage wrote notation into the notes, the
//            share of detected notes (onset within 70 ms of a played note of
//            the same key) whose written value is the played one; "-" where
//            it wrote none.
// Last come the means over the pieces.
//
// Built with the program, never run by the tests:
//   build/bench/rhythm_evaluation [--keep FOLDER] [--verbose] [--only NAME] [--dump FOLDER]
// --keep leaves the MIDI files and the waves in FOLDER; --verbose lists the
// true and the found barlines of each piece; --only evaluates the pieces
// whose name contains NAME; --dump writes the notes the barline search sees
// (start, end, lowest pitch, beat importance) into FOLDER, one file a piece.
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
#include "platform/midi_synth.h"
#include "rhythm/stage/stage_calls.h"
#include "runtime/paths.h"
#include "song/bars.h"
#include "song/engine.h"
#include "song/note_queries.h"
#include "song/song_model.h"
#include "song/track_storage.h"

namespace {

constexpr uint32_t kRate = 44100;
constexpr double kLead = 0.3;           // seconds of silence before the music
constexpr double kTolerance = 0.07;     // seconds, barlines and onsets
constexpr double kLengthTolerance = 0.05;
constexpr double kTempoTolerance = 0.04;
constexpr double kTail = 1.0;           // seconds of release after the last note
constexpr double kLoadLimit = 900.0;    // seconds one analysis may take
constexpr int kTicks = 480;             // ticks per quarter note
constexpr const char* kTimGM = "/usr/share/sounds/sf2/TimGM6mb.sf2";
constexpr const char* kMuseScore = "/usr/share/sounds/sf3/MuseScore_General.sf3";

// One played note, its place and length in quarter notes from the start of
// the music (the start of the pickup, when there is one).
struct Played {
  int channel;
  int key;
  int velocity;
  double beat;
  double beats;
};

struct Piece {
  std::string name;
  const char* soundFont;
  int numerator, denominator;
  double tempo;   // quarter notes per minute
  double pickup;  // quarter notes before the first downbeat
  int bars;       // full bars after the pickup
  std::vector<std::pair<int, int>> programs;  // channel, General MIDI program
  std::vector<Played> notes;

  double barBeats() const { return numerator * 4.0 / denominator; }
  double seconds(double beat) const { return kLead + beat * 60.0 / tempo; }
  double downbeat(int bar) const { return seconds(pickup + bar * barBeats()); }
};

// A line of (key, quarter notes) on a channel from the start of the music;
// key 0 is a rest. Notes sound for `legato` of their written length.
void line(Piece& p, int channel, int velocity, const std::vector<std::pair<int, double>>& keys, double legato = 0.92) {
  double beat = 0;
  for (const auto& [key, beats] : keys) {
    if (key > 0) p.notes.push_back({channel, key, velocity, beat, beats * legato});
    beat += beats;
  }
}

// An accompaniment: in bar k the chord chords[k % size] (its keys) played
// at each (offset, length) of the pattern, in quarter notes from the
// downbeat; the first key alone where the pattern's `bassOnly` is set.
struct Stroke {
  double offset, length;
  bool bassOnly;
};
void accompany(Piece& p, int channel, int velocity, const std::vector<std::vector<int>>& chords,
               const std::vector<Stroke>& pattern) {
  for (int bar = 0; bar < p.bars; ++bar) {
    const std::vector<int>& chord = chords[static_cast<size_t>(bar) % chords.size()];
    const double start = p.pickup + bar * p.barBeats();
    for (const Stroke& s : pattern) {
      if (s.bassOnly) {
        p.notes.push_back({channel, chord[0], velocity, start + s.offset, s.length * 0.95});
      } else {
        for (size_t k = 1; k < chord.size(); ++k)
          p.notes.push_back({channel, chord[k], velocity - 10, start + s.offset, s.length * 0.95});
      }
    }
  }
}

// Chords as bass key then the upper keys.
const std::vector<std::vector<int>> kCmajor = {{48, 60, 64, 67}, {43, 59, 62, 67}, {45, 60, 64, 69}, {41, 60, 65, 69},
                                                {48, 60, 64, 67}, {43, 59, 62, 65}, {41, 57, 60, 65}, {43, 55, 59, 62}};
const std::vector<std::vector<int>> kGmajor = {{43, 59, 62, 67}, {38, 57, 62, 66}, {40, 59, 64, 67}, {36, 60, 64, 67},
                                                {43, 59, 62, 67}, {38, 57, 60, 66}, {36, 55, 60, 64}, {38, 54, 57, 62}};
const std::vector<std::vector<int>> kDminor = {{38, 57, 62, 65}, {45, 57, 61, 64}, {38, 57, 62, 65}, {43, 58, 62, 67},
                                                {46, 58, 62, 65}, {45, 57, 61, 64}, {38, 53, 57, 62}, {45, 55, 61, 64}};

std::vector<Piece> pieces() {
  std::vector<Piece> all;
  {  // Piano, melody in quarters and eighths with rests, half-note chords.
    Piece p{"4/4 96 piano chords", kTimGM, 4, 4, 96, 0, 8, {{0, 0}, {1, 0}}, {}};
    line(p, 0, 100,
         {{64, 1}, {64, 1}, {65, 1},   {67, 1},   {67, 1}, {65, 1},   {64, 1},   {62, 1}, {60, 1}, {60, 1}, {62, 1},
          {64, 1}, {64, 1.5}, {62, 0.5}, {62, 1},   {0, 1},  {64, 1},   {64, 1},   {65, 1}, {67, 1}, {67, 1}, {65, 1},
          {64, 1}, {62, 1},   {60, 1},   {60, 1},   {62, 1}, {64, 1},   {62, 1.5}, {60, 0.5}, {60, 1}, {0, 1}});
    accompany(p, 1, 80, kCmajor, {{0, 2, true}, {0, 2, false}, {2, 2, false}});
    all.push_back(p);
  }
  {  // Clarinet over soft whole-bar strings, one-beat pickup, slow.
    Piece p{"4/4 76 clarinet pickup", kMuseScore, 4, 4, 76, 1, 8, {{0, 71}, {1, 48}}, {}};
    line(p, 0, 105,
         {{67, 1}, {72, 2},   {71, 1},   {69, 1}, {67, 3},   {64, 1}, {65, 2}, {67, 1}, {69, 1}, {67, 3}, {0, 1},
          {72, 2}, {74, 1},   {76, 1},   {74, 2}, {72, 1},   {71, 1}, {69, 4}, {67, 2}, {69, 1}, {71, 1}, {72, 3}});
    accompany(p, 1, 70, kCmajor, {{0, 4, true}, {0, 4, false}});
    all.push_back(p);
  }
  {  // Piano waltz: bass on one, chords on two and three.
    Piece p{"3/4 132 piano waltz", kTimGM, 3, 4, 132, 0, 12, {{0, 0}, {1, 0}}, {}};
    line(p, 0, 105,
         {{67, 2}, {71, 1}, {74, 2}, {71, 1}, {72, 3}, {69, 2}, {0, 1}, {67, 2}, {66, 1}, {67, 2}, {69, 1},
          {71, 3}, {74, 3}, {72, 2}, {71, 1}, {69, 2}, {67, 1}, {66, 2}, {64, 1}, {62, 3}, {0, 3}, {67, 3}});
    accompany(p, 1, 80, kGmajor, {{0, 1, true}, {1, 1, false}, {2, 1, false}});
    all.push_back(p);
  }
  {  // Violin over a cello on the downbeats, one-beat pickup.
    Piece p{"3/4 80 violin pickup", kMuseScore, 3, 4, 80, 1, 8, {{0, 40}, {1, 42}}, {}};
    line(p, 0, 105,
         {{62, 1}, {67, 2}, {71, 1}, {69, 2}, {66, 1}, {67, 3}, {0, 2}, {62, 1}, {64, 2}, {66, 1},
          {67, 1.5}, {69, 0.5}, {71, 1}, {72, 2}, {71, 1}, {69, 3}, {67, 2}});
    accompany(p, 1, 90, kGmajor, {{0, 2, true}});
    all.push_back(p);
  }
  {  // Trumpet march over bass and after-beat chords.
    Piece p{"2/4 110 trumpet march", kTimGM, 2, 4, 110, 0, 12, {{0, 56}, {1, 0}}, {}};
    line(p, 0, 110,
         {{60, 0.5}, {64, 0.5}, {67, 1},   {67, 0.5}, {64, 0.5}, {60, 1},   {62, 0.5}, {65, 0.5}, {69, 1},  {67, 1},
          {0, 1},    {64, 0.5}, {65, 0.5}, {67, 1},   {72, 1},   {71, 0.5}, {69, 0.5}, {67, 1},   {65, 0.5}, {64, 0.5},
          {62, 1},   {60, 1},   {0, 1}});
    accompany(p, 1, 85, kCmajor, {{0, 1, true}, {1, 1, false}});
    all.push_back(p);
  }
  {  // Fast polka on the piano with an eighth-note pickup.
    Piece p{"2/4 140 piano polka", kMuseScore, 2, 4, 140, 0.5, 12, {{0, 0}, {1, 0}}, {}};
    line(p, 0, 105,
         {{67, 0.5}, {72, 0.5}, {72, 0.5}, {74, 0.5}, {76, 0.5}, {76, 1},   {74, 0.5}, {72, 0.5}, {71, 0.5},
          {69, 1},   {0, 0.5},  {71, 0.5}, {72, 0.5}, {74, 0.5}, {76, 0.5}, {77, 1},   {76, 0.5}, {74, 0.5},
          {72, 1},   {0, 1},    {72, 0.5}, {71, 0.5}, {69, 0.5}, {67, 0.5}, {65, 1},   {64, 1},   {62, 0.5},
          {64, 0.5}, {65, 0.5}, {67, 0.5}, {72, 1}});
    accompany(p, 1, 80, kCmajor, {{0, 0.5, true}, {1, 0.5, false}});
    all.push_back(p);
  }
  {  // Flute jig over a piano on the dotted beats.
    Piece p{"6/8 120 flute jig", kTimGM, 6, 8, 120, 0, 8, {{0, 73}, {1, 0}}, {}};
    std::vector<std::pair<int, double>> jig;
    for (const int k : {79, 76, 74, 72, 74, 76, 79, 81, 79, 76, 74, 72, 74, 72, 71, 72, 74, 76, 74, 72, 71,
                        69, 71, 72, 79, 76, 74, 72, 74, 76, 77, 76, 74, 72, 71, 69, 67, 71, 74, 72})
      jig.push_back({k, 0.5});
    jig.push_back({72, 1.5});
    jig.push_back({0, 1.5});
    line(p, 0, 100, jig, 0.8);
    accompany(p, 1, 80, kCmajor, {{0, 1.5, true}, {1.5, 1.5, false}});
    all.push_back(p);
  }
  {  // Slow 6/8: strings on the beat, a harp in quavers.
    Piece p{"6/8 90 strings", kMuseScore, 6, 8, 90, 0, 8, {{0, 48}, {1, 46}}, {}};
    std::vector<std::pair<int, double>> melody = {
        {67, 1.5}, {69, 1},   {67, 0.5}, {72, 1.5}, {71, 1.5}, {69, 1},   {71, 0.5}, {72, 1},   {74, 0.5},
        {76, 3},   {74, 1.5}, {72, 1},   {71, 0.5}, {69, 1.5}, {67, 1.5}, {65, 1},   {64, 0.5}, {62, 1},
        {64, 0.5}, {60, 3}};
    line(p, 0, 95, melody, 0.97);
    accompany(p, 1, 75, kCmajor, {{0, 0.5, true}, {1.5, 0.5, true}});
    all.push_back(p);
  }
  {  // Very slow strings, one chord a bar, a melody in halves and quarters.
    Piece p{"4/4 60 slow strings", kTimGM, 4, 4, 60, 0, 6, {{0, 40}, {1, 48}}, {}};
    line(p, 0, 100,
         {{72, 2}, {71, 1}, {69, 1}, {67, 3}, {0, 1}, {69, 2}, {71, 2}, {72, 4}, {74, 2}, {72, 1}, {71, 1}, {69, 4},
          {67, 2}, {65, 2}, {64, 4}});
    accompany(p, 1, 80, kCmajor, {{0, 4, true}, {0, 4, false}});
    all.push_back(p);
  }
  {  // Bass line in quarters and eighths with a piano on the backbeat.
    Piece p{"4/4 126 bass line", kMuseScore, 4, 4, 126, 0, 8, {{0, 33}, {1, 0}}, {}};
    std::vector<std::pair<int, double>> bass;
    for (int bar = 0; bar < 8; ++bar) {
      const int root = kDminor[static_cast<size_t>(bar)][0];
      bass.insert(bass.end(), {{root, 1}, {root + 7, 0.5}, {root + 12, 0.5}, {root + 7, 1}, {root + 5, 0.5}, {0, 0.5}});
    }
    line(p, 0, 110, bass, 0.85);
    accompany(p, 1, 75, kDminor, {{1, 0.5, false}, {3, 0.5, false}});
    all.push_back(p);
  }
  {  // Syncopated piano at a fast tempo: notes across the beats.
    Piece p{"4/4 160 syncopated piano", kTimGM, 4, 4, 160, 0, 12, {{0, 0}, {1, 0}}, {}};
    std::vector<std::pair<int, double>> tune;
    const int tops[] = {72, 74, 76, 74, 72, 71, 69, 67, 69, 71, 72, 72};
    for (int bar = 0; bar < 12; ++bar) {
      const int k = tops[bar];
      tune.insert(tune.end(), {{k, 0.5}, {k + 2, 1}, {k, 0.5}, {k - 3, 1}, {k - 1, 1}});
    }
    line(p, 0, 100, tune);
    accompany(p, 1, 85, kCmajor, {{0, 1.5, true}, {0, 1.5, false}, {2.5, 1.5, false}});
    all.push_back(p);
  }
  {  // Voice with long rests over a piano.
    Piece p{"4/4 100 voice with rests", kMuseScore, 4, 4, 100, 0, 8, {{0, 52}, {1, 0}}, {}};
    line(p, 0, 105,
         {{0, 1}, {64, 1}, {67, 1}, {69, 1}, {67, 2}, {0, 2}, {0, 1}, {64, 1}, {62, 1}, {60, 1}, {62, 3}, {0, 1},
          {0, 1}, {64, 1}, {67, 1}, {72, 1}, {71, 2}, {69, 2}, {67, 4}, {0, 2}, {62, 1}, {64, 1}, {60, 4}});
    accompany(p, 1, 80, kCmajor, {{0, 1, true}, {1, 1, false}, {2, 1, true}, {3, 1, false}});
    all.push_back(p);
  }
  {  // Guitar arpeggios in 3/4.
    Piece p{"3/4 100 guitar arpeggios", kTimGM, 3, 4, 100, 0, 8, {{0, 24}, {1, 24}}, {}};
    std::vector<std::pair<int, double>> arp;
    for (int bar = 0; bar < 8; ++bar) {
      const std::vector<int>& c = kGmajor[static_cast<size_t>(bar)];
      arp.insert(arp.end(), {{c[0] + 12, 1}, {c[1], 0.5}, {c[2], 0.5}, {c[3], 0.5}, {c[2], 0.5}});
    }
    line(p, 0, 100, arp, 0.95);
    accompany(p, 1, 75, kGmajor, {{0, 3, true}});
    all.push_back(p);
  }
  {  // Oboe with a three-eighth pickup and tied syncopations over a piano.
    Piece p{"4/4 88 oboe pickup", kMuseScore, 4, 4, 88, 1.5, 8, {{0, 68}, {1, 0}}, {}};
    line(p, 0, 105,
         {{62, 0.5}, {64, 0.5}, {65, 0.5}, {67, 1.5}, {69, 0.5}, {67, 1},   {65, 1},   {64, 2},   {0, 1},
          {62, 0.5}, {64, 0.5}, {65, 1.5}, {67, 0.5}, {69, 2},   {70, 1.5}, {69, 0.5}, {67, 1},   {65, 1},
          {64, 4},   {65, 1.5}, {67, 0.5}, {69, 1},   {65, 1},   {64, 1.5}, {62, 0.5}, {61, 2},   {62, 4}});
    accompany(p, 1, 80, kDminor, {{0, 2, true}, {0, 2, false}, {2, 2, false}});
    all.push_back(p);
  }
  return all;
}

// ---- The Standard MIDI File of a piece: format 0, one tempo. ----

void put32(std::string& s, uint32_t v) {
  for (int i = 3; i >= 0; --i) s.push_back(static_cast<char>(v >> (8 * i)));
}
void putVarLen(std::string& s, uint32_t v) {
  char bytes[5];
  int n = 0;
  bytes[n++] = static_cast<char>(v & 0x7F);
  while (v >>= 7) bytes[n++] = static_cast<char>((v & 0x7F) | 0x80);
  while (n > 0) s.push_back(bytes[--n]);
}

bool writeMidi(const std::string& path, const Piece& p) {
  struct Ev {
    uint32_t tick;
    int order;  // note-offs before note-ons at the same tick
    std::string bytes;
  };
  std::vector<Ev> events;
  const auto tick = [](double beat) { return static_cast<uint32_t>(std::lround(beat * kTicks)); };
  const uint32_t lead = tick(kLead * p.tempo / 60.0);
  std::string meta;
  const uint32_t usPerQuarter = static_cast<uint32_t>(std::lround(60e6 / p.tempo));
  meta = {'\xFF', '\x51', '\x03', static_cast<char>(usPerQuarter >> 16), static_cast<char>(usPerQuarter >> 8),
          static_cast<char>(usPerQuarter)};
  events.push_back({0, 0, meta});
  int denPower = 0;
  while ((1 << denPower) < p.denominator) ++denPower;
  events.push_back({0, 0, std::string{'\xFF', '\x58', '\x04', static_cast<char>(p.numerator),
                                      static_cast<char>(denPower), 24, 8}});
  for (const auto& [channel, program] : p.programs)
    events.push_back({0, 1, std::string{static_cast<char>(0xC0 | channel), static_cast<char>(program)}});
  for (const Played& n : p.notes) {
    events.push_back({lead + tick(n.beat), 3,
                      std::string{static_cast<char>(0x90 | n.channel), static_cast<char>(n.key),
                                  static_cast<char>(n.velocity)}});
    events.push_back({lead + tick(n.beat + n.beats), 2,
                      std::string{static_cast<char>(0x80 | n.channel), static_cast<char>(n.key), 0}});
  }
  std::stable_sort(events.begin(), events.end(),
                   [](const Ev& a, const Ev& b) { return a.tick != b.tick ? a.tick < b.tick : a.order < b.order; });
  std::string track;
  uint32_t at = 0;
  for (const Ev& e : events) {
    putVarLen(track, e.tick - at);
    at = e.tick;
    track += e.bytes;
  }
  track += std::string{'\x00', '\xFF', '\x2F', '\x00'};
  std::string file = "MThd";
  put32(file, 6);
  file += std::string{0, 0, 0, 1};
  file.push_back(static_cast<char>(kTicks >> 8));
  file.push_back(static_cast<char>(kTicks & 0xFF));
  file += "MTrk";
  put32(file, static_cast<uint32_t>(track.size()));
  file += track;
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(file.data(), static_cast<std::streamsize>(file.size()));
  return static_cast<bool>(out);
}

// ---- Scoring ----

struct Result {
  std::string name;
  double trueTempo = 0, foundTempo = 0;
  uint32_t savedTempo = 0;
  double f = 0;
  int barsRight = 0, bars = 0;
  int dursRight = 0, dursWritten = 0;
  bool tempoOk() const {
    return trueTempo > 0 && std::fabs(foundTempo - trueTempo) <= kTempoTolerance * trueTempo;
  }
};

// Found barlines matched one to one to the true ones within the tolerance:
// each true barline takes the nearest free found one.
double barlineF(const std::vector<double>& truth, const std::vector<double>& found) {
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

Result evaluate(const Piece& p, bool verbose) {
  Result r;
  r.name = p.name;
  r.trueTempo = p.tempo;
  const TunewrightTrack& t = TQCurrentTrack();
  r.savedTempo = g_TQTempo;
  // Found boundaries: the score start, then every barline.
  std::vector<double> found;
  if (t.nBarlines > 0) found.push_back(t.scoreStart);
  for (uint32_t i = 0; i < t.nBarlines; ++i) found.push_back(t.barlineTime[i]);
  // A pickup's bar starts where the music does, or a whole bar before the
  // first downbeat when the pickup is written after rests: either will do.
  std::vector<double> truth;
  if (p.pickup > 0) {
    const double music = p.seconds(0), rests = p.downbeat(0) - p.barBeats() * 60.0 / p.tempo;
    const double start = found.empty() ? music : found[0];
    truth.push_back(std::fabs(start - music) <= std::fabs(start - rests) ? music : rests);
  }
  for (int b = 0; b <= p.bars; ++b) truth.push_back(p.downbeat(b));
  r.f = barlineF(truth, found);
  // The tempo of the median found bar, in quarter notes per minute.
  std::vector<double> lengths;
  for (size_t i = 1; i < found.size(); ++i) lengths.push_back(found[i] - found[i - 1]);
  if (!lengths.empty()) {
    std::nth_element(lengths.begin(), lengths.begin() + lengths.size() / 2, lengths.end());
    const double median = lengths[lengths.size() / 2];
    const double quarters = static_cast<uint16_t>(t.timeSigNumerator) * 4.0 /
                            std::max<int>(1, static_cast<uint16_t>(t.timeSigDenominator));
    if (median > 0) r.foundTempo = quarters * 60.0 / median;
  }
  const double trueLength = p.barBeats() * 60.0 / p.tempo;
  r.bars = p.bars;
  for (int b = 0; b < p.bars; ++b) {
    const double start = p.downbeat(b);
    for (size_t i = 1; i < found.size(); ++i) {
      const double len = found[i] - found[i - 1];
      if (std::fabs(found[i - 1] - start) <= kTolerance &&
          std::fabs(len - trueLength) <= kLengthTolerance * trueLength) {
        ++r.barsRight;
        break;
      }
    }
  }
  // Written values: the sum of a note's pieces against the played length.
  for (uint32_t i = 0; i < t.nNotes; ++i) {
    const NotesFound& n = t.notes[i];
    if (n.notation.noteCount <= 0 || n.nPitches == 0) continue;
    const Played* best = nullptr;
    double gap = kTolerance;
    for (const Played& q : p.notes) {
      const double d = std::fabs(p.seconds(q.beat) - n.harmonicStartTime);
      if (q.key == n.pitch[0].midiPitch && d <= gap) {
        best = &q;
        gap = d;
      }
    }
    if (!best) continue;
    int units = 0;
    for (int k = 0; k < n.notation.noteCount && k < kTQNotationMaxPieces; ++k)
      units += TQNotation_EntryBeatUnits(n.notation.notes[k]);
    const double written = units * 4.0 / kTQWholeNoteBeatUnits;  // quarter notes
    ++r.dursWritten;
    // The played length is the written one shortened by the legato; the
    // written value is right when it is the nearest eighth above it.
    const double played = best->beats;
    if (written >= played - 1e-6 && written - played < 0.5) ++r.dursRight;
  }
  if (verbose) {
    std::printf("%s\n  true: ", p.name.c_str());
    for (const double x : truth) std::printf(" %.2f", x);
    std::printf("\n  found:");
    for (const double x : found) std::printf(" %.2f", x);
    std::printf("\n  time signature %d/%d, %u notes:", t.timeSigNumerator, t.timeSigDenominator, t.nNotes);
    for (uint32_t i = 0; i < t.nNotes && i < 24; ++i)
      std::printf(" %d@%.2f%s%.3f", t.notes[i].nPitches ? t.notes[i].pitch[0].midiPitch : -1,
                  t.notes[i].harmonicStartTime, TQNotePresent(&t.notes[i], -1, -1.0f) ? "/" : "x",
                  RhythmStage_Calls().TQNoteInstrumentBeatImportance(i));
    std::printf("\n");
  }
  return r;
}

void printTable(const std::vector<Result>& results) {
  std::printf("%-26s %6s %6s %3s %6s %6s %9s %6s\n", "piece", "true", "found", "", "saved", "F", "bars", "durs");
  double f = 0, bars = 0;
  int tempoOk = 0, barsRight = 0, barsAll = 0;
  for (const Result& r : results) {
    char durs[16] = "-";
    if (r.dursWritten > 0) std::snprintf(durs, sizeof durs, "%.2f", static_cast<double>(r.dursRight) / r.dursWritten);
    char barText[16];
    std::snprintf(barText, sizeof barText, "%d/%d", r.barsRight, r.bars);
    std::printf("%-26s %6.1f %6.1f %3s %6u %6.2f %9s %6s\n", r.name.c_str(), r.trueTempo, r.foundTempo,
                r.tempoOk() ? "ok" : "", r.savedTempo, r.f, barText, durs);
    f += r.f;
    bars += r.bars ? static_cast<double>(r.barsRight) / r.bars : 0.0;
    tempoOk += r.tempoOk() ? 1 : 0;
    barsRight += r.barsRight;
    barsAll += r.bars;
  }
  const double n = results.empty() ? 1.0 : static_cast<double>(results.size());
  std::printf("means: tempo within 4%% on %d of %zu pieces, barline F %.2f, bars right %d of %d (%.0f %%), "
              "mean share per piece %.2f\n",
              tempoOk, results.size(), f / n, barsRight, barsAll, barsAll ? 100.0 * barsRight / barsAll : 0.0,
              bars / n);
}

}  // namespace

int main(int argc, char** argv) {
  std::string keep, only, dump;
  bool verbose = false;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--verbose") {
      verbose = true;
    } else if ((arg == "--keep" || arg == "--only" || arg == "--dump") && i + 1 < argc) {
      (arg == "--keep" ? keep : arg == "--only" ? only : dump) = argv[++i];
    } else {
      std::fprintf(stderr, "usage: rhythm_evaluation [--keep FOLDER] [--verbose] [--only NAME] [--dump FOLDER]\n");
      return 2;
    }
  }
  const std::string folder = PrepareAnalysisEngine("rhythm-evaluation");
  if (folder.empty()) return 1;
  const std::string files = keep.empty() ? folder : keep;
  std::filesystem::create_directories(files);

  std::vector<Result> results;
  int status = 0;
  for (const Piece& piece : pieces()) {
    if (!only.empty() && piece.name.find(only) == std::string::npos) continue;
    std::string base = piece.name;
    for (char& c : base)
      if (c == ' ' || c == '/') c = '_';
    const std::string midi = files + "/" + base + ".mid";
    const std::string wave = files + "/" + base + ".wav";
    std::vector<int16_t> stereo;
    std::string error;
    if (!writeMidi(midi, piece) || !midisynth::RenderFile(piece.soundFont, midi, kRate, kTail, 600.0, stereo, error)) {
      std::fprintf(stderr, "rhythm_evaluation: %s: %s\n", piece.name.c_str(), error.c_str());
      status = 1;
      continue;
    }
    std::vector<int16_t> mono(stereo.size() / 2);
    for (size_t i = 0; i < mono.size(); ++i)
      mono[i] = static_cast<int16_t>((static_cast<int>(stereo[2 * i]) + stereo[2 * i + 1]) / 2);
    if (!WriteMonoWave(wave, mono, kRate)) {
      std::fprintf(stderr, "rhythm_evaluation: cannot write %s\n", wave.c_str());
      status = 1;
      continue;
    }
    // A fresh song whose time signature is the piece's own: the loaded
    // track takes it from the current track record.
    freeTQSongMemory(true, false);
    setTQGlobalTimeSignature(piece.numerator, piece.denominator);
    char16_t colon[kPathMax];
    Filename_PosixToSemiPosix(wave.c_str(), colon, kPathMax);
    if (!TQOpenWaveformFile(colon) || !WaitForWaveLoad(kLoadLimit)) {
      std::fprintf(stderr, "rhythm_evaluation: %s was not analysed\n", piece.name.c_str());
      status = 1;
      continue;
    }
    if (!dump.empty()) {
      std::ofstream d(dump + "/" + base + ".notes");
      const TunewrightTrack& t = TQCurrentTrack();
      d << piece.numerator << ' ' << piece.denominator << ' ' << piece.tempo << ' ' << piece.pickup << ' '
        << piece.bars << ' ' << kLead << '\n';
      // The notes as the barline search sees them: the present ones, each
      // with its lowest pitch.
      for (uint32_t i = 0; i < t.nNotes; ++i) {
        if (!TQNotePresent(&t.notes[i], -1, -1.0f)) continue;
        int lowest = 0;
        for (unsigned k = 0; k < t.notes[i].nPitches && k < kTQMaxPitchesInChord; ++k) {
          const int pitch = t.notes[i].pitch[k].midiPitch;
          if (pitch > 0 && (lowest == 0 || pitch < lowest)) lowest = pitch;
        }
        d << t.notes[i].harmonicStartTime << ' ' << t.notes[i].harmonicEndTime << ' ' << lowest << ' '
          << RhythmStage_Calls().TQNoteInstrumentBeatImportance(i) << '\n';
      }
    }
    results.push_back(evaluate(piece, verbose));
    std::fflush(stdout);
  }
  printTable(results);
  freeTQSongMemory(true, false);
  std::error_code ec;
  if (keep.empty()) std::filesystem::remove_all(folder, ec);
  return status;
}
