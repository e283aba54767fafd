// Tests of the onset measurements: the level at a pitch's partials in a
// wave, where a rise begins in a run of levels, and how far a level rises
// and swells. The whole road, from a loaded wave to back-dated notes, is
// tested in pitch/analysis_e2e_test.cpp.
#include "harmonics/note_onsets.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <tuple>
#include <utility>

namespace {

constexpr uint32_t kToneRate = 44100;

std::vector<float> tone(double f, int harmonics, double seconds, double from) {
  std::vector<float> x(static_cast<size_t>(seconds * kToneRate), 0.0f);
  for (size_t i = static_cast<size_t>(from * kToneRate); i < x.size(); ++i)
    for (int h = 1; h <= harmonics; ++h)
      x[i] += static_cast<float>(1000.0 / h * std::sin(2 * M_PI * f * h * static_cast<double>(i) / kToneRate));
  return x;
}

TEST(NoteOnsets, PartialLevelsFollowTheToneOfTheirPitchOnly) {
  // A tone at 440 Hz from 0.2 s: silent before, loud after, and at a
  // pitch none of whose partials it shares (D#4) the level stays low.
  const std::vector<float> x = tone(440.0, 4, 0.5, 0.2);
  const auto window = static_cast<uint32_t>(0.04 * kToneRate);
  const std::vector<int64_t> centres = {static_cast<int64_t>(0.1 * kToneRate), static_cast<int64_t>(0.2 * kToneRate),
                                        static_cast<int64_t>(0.35 * kToneRate), static_cast<int64_t>(0.49 * kToneRate)};
  const std::vector<double> own = TQPartialLevels(x, kToneRate, 440.0, window, centres);
  const std::vector<double> other = TQPartialLevels(x, kToneRate, 311.1, window, centres);
  ASSERT_EQ(own.size(), centres.size());
  EXPECT_EQ(own[0], 0.0) << "before the tone";
  EXPECT_NEAR(own[1] / own[2], 0.5, 0.1) << "a window half over the tone holds half its level";
  EXPECT_GT(own[3], 0.0) << "a window reaching past the end sees silence there, not garbage";
  EXPECT_LT(other[2], 0.1 * own[2]);
  EXPECT_TRUE(TQPartialLevels(x, kToneRate, 0.0, window, centres) == std::vector<double>(4, 0.0));
}

TEST(NoteOnsets, PartialLevelsLeaveOutWhatANearNoteLendsThem) {
  // E4 from 0.1 s, F4 joining it at 0.3 s: a 40 ms window cannot part
  // their fundamentals or second harmonics, so E4 alone already lends F4's
  // partials much of the level they have once F4 sounds, unless the
  // partials E4 reaches are left out.
  std::vector<float> x = tone(329.6, 6, 0.6, 0.1);
  const std::vector<float> f4 = tone(349.2, 6, 0.6, 0.3);
  for (size_t i = 0; i < x.size(); ++i) x[i] += f4[i];
  const auto window = static_cast<uint32_t>(0.04 * kToneRate);
  const std::vector<int64_t> centres = {static_cast<int64_t>(0.2 * kToneRate), static_cast<int64_t>(0.45 * kToneRate)};
  struct Case {
    const char* what;
    std::vector<double> neighbours;  // Hz
    double least, most;              // the level before F4 over the level with it
  };
  const Case cases[] = {
      {"every partial counted: E4 lends F4 its level", {}, 0.3, 1.0},
      {"the partials E4 reaches left out", {329.6}, 0.0, 0.05},
      {"a neighbour above every partial measured leaves them all", {3000.0}, 0.3, 1.0},
  };
  for (const Case& c : cases) {
    const std::vector<double> levels = TQPartialLevels(x, kToneRate, 349.2, window, centres, c.neighbours);
    ASSERT_GT(levels[1], 0.0) << c.what;
    EXPECT_GE(levels[0] / levels[1], c.least) << c.what;
    EXPECT_LE(levels[0] / levels[1], c.most) << c.what;
  }
  EXPECT_TRUE(TQPartialLevels(x, kToneRate, 349.2, window, centres, {349.2}) ==
              TQPartialLevels(x, kToneRate, 349.2, window, centres))
      << "a neighbour on every partial leaves none clear, and all count";
}

TEST(NoteOnsets, RiseStartsWhereTheLevelLeavesWhatCameBefore) {
  struct Case {
    const char* what;
    std::vector<double> levels;
    int32_t from, peakEnd;
    int32_t start;
  };
  const Case cases[] = {
      {"a sudden start taken late", {0, 0, 0, 10, 10, 10, 10}, 5, 7, 3},
      {"a struck sound taken late on its decay", {0, 0, 20, 16, 12, 10, 9}, 5, 7, 2},
      {"a slow rise is carried back", {0, 0, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 10, 10}, 13, 15, 3},
      {"a deep dip after a sound of the pitch", {8, 9, 8, 4, 3, 4, 6, 10, 10}, 7, 9, 4},
      {"a shallow dip parts nothing", {8, 9, 8, 6, 6, 8, 10, 10}, 6, 8, -1},
      {"a level that never falls", {9, 9, 9, 9, 9, 9}, 4, 6, -1},
      {"nothing before the start", {10, 10, 10}, 0, 3, -1},
      {"a start taken before a sudden rise stays", {0, 0, 0, 0, 1, 10, 10}, 3, 7, -1},
      {"a start taken before a slow rise stays", {0, 0, 0, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 10}, 2, 15, -1},
      {"a start taken early in a slow rise goes back to it", {0, 0, 0, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 10}, 5, 15, 4},
  };
  for (const Case& c : cases) EXPECT_EQ(TQRiseStart(c.levels, c.from, c.peakEnd, 0), c.start) << c.what;
  // The smear of the window: a rise this short is a sudden one.
  EXPECT_EQ(TQRiseStart({0, 0, 0, 3, 6, 10, 10}, 5, 7, 1), 3);
  EXPECT_EQ(TQRiseStart({0, 0, 0, 3, 6, 10, 10}, 5, 7, 0), 2);
}

// A harmonic tone at f Hz, its amplitude `envelope(t)` of the seconds t
// since `from` (silent before), added into x.
template <typename Envelope>
void shapedTone(std::vector<float>& x, double f, double from, Envelope envelope) {
  for (size_t i = static_cast<size_t>(from * kToneRate); i < x.size(); ++i) {
    const double t = static_cast<double>(i) / kToneRate, a = envelope(t - from);
    for (int h = 1; h <= 6; ++h) x[i] += static_cast<float>(1000.0 / h * a * std::sin(2 * M_PI * f * h * t));
  }
}

// The start the onset pass gives a note of f Hz that the fit took at `taken`
// s in wave x: the rise TQRiseStart finds, carried back to the foot of its
// attack by TQAttackFoot, read as the pass reads them (40 ms windows, blocks
// of 256 samples); with the foot left out, the rise alone.
enum class Foot { kLeftOut, kTraced };
double passStart(const std::vector<float>& x, double f, double taken, Foot foot) {
  constexpr double kBlock = 256.0 / kToneRate;
  const auto window = static_cast<uint32_t>(0.04 * kToneRate);
  std::vector<int64_t> centres;
  for (int32_t b = 0; b * kBlock < taken + 0.1; ++b) centres.push_back(b * 256);
  const std::vector<double> levels = TQPartialLevels(x, kToneRate, f, window, centres);
  const auto from = static_cast<int32_t>(taken / kBlock + 0.5);
  const int32_t peakEnd = from + static_cast<int32_t>(0.08 / kBlock + 0.5);
  const int32_t rise =
      TQRiseStart(std::vector<double>(levels.begin(), levels.begin() + peakEnd), from, peakEnd, 1, INT32_MAX, 0);
  if (rise < 0) return taken;
  const int32_t traced = foot == Foot::kTraced ? TQAttackFoot(levels, rise, from, peakEnd, kBlock, 0.04) : -1;
  return (traced >= 0 ? std::min(rise, traced) : rise) * kBlock;
}

TEST(NoteOnsets, AttackFootFindsWhereASoftAttackBegan) {
  // Tones of A4 from 0.3 s, taken by the fit where they had grown loud.
  // A soft attack began where its partials left the silence, not where they
  // passed a quarter of their peak; a struck one keeps its stroke.
  constexpr double kStart = 0.3;
  struct Case {
    const char* what;
    double (*envelope)(double);
    double taken;        // s: where the fit took the note
    double early, late;  // s from kStart the start found must lie within
  };
  const Case cases[] = {
      {"a 60 ms linear attack", [](double t) { return std::min(1.0, t / 0.06); }, 0.38, -0.003, 0.015},
      {"a 40 dB rise over 40 ms, as a flute's",
       [](double t) { return std::pow(10.0, -2.0 * std::max(0.0, 1.0 - t / 0.04)); }, 0.38, -0.003, 0.03},
      {"a 150 ms linear attack, as a bowed string's", [](double t) { return std::min(1.0, t / 0.15); }, 0.45, -0.003,
       0.03},
      {"a sudden stroke fading away", [](double t) { return std::exp(-3.0 * t); }, 0.33, -0.006, 0.006},
  };
  for (const Case& c : cases) {
    std::vector<float> x(static_cast<size_t>(0.7 * kToneRate), 0.0f);
    shapedTone(x, 440.0, kStart, c.envelope);
    const double start = passStart(x, 440.0, c.taken, Foot::kTraced);
    EXPECT_GE(start - kStart, c.early) << c.what;
    EXPECT_LE(start - kStart, c.late) << c.what;
    EXPECT_LE(start, passStart(x, 440.0, c.taken, Foot::kLeftOut)) << c.what << ": the foot never comes later";
  }
  // The flute-like rise: the rise alone starts it well past its beginning.
  std::vector<float> soft(static_cast<size_t>(0.7 * kToneRate), 0.0f);
  shapedTone(soft, 440.0, kStart, [](double t) { return std::pow(10.0, -2.0 * std::max(0.0, 1.0 - t / 0.04)); });
  EXPECT_GT(passStart(soft, 440.0, 0.38, Foot::kLeftOut) - passStart(soft, 440.0, 0.38, Foot::kTraced), 0.004);
}

TEST(NoteOnsets, AttackFootStopsWhereTheLevelStopsFalling) {
  // The foot is followed back only while the level keeps falling: a note of
  // the pitch before (a repeated note) or another's partials sounding at
  // the note's own bound it.
  struct Case {
    const char* what;
    std::vector<double> levels;
    int32_t rise, from;
    int32_t least, most;  // the foot found lies within these blocks
  };
  const Case cases[] = {
      {"out of silence: back to 30 dB below, then the lead of a sudden start",
       {0, 0, 0, 0.01, 0.03, 0.1, 0.3, 1, 1, 1}, 6, 7, 4, 6},
      {"a repeated note: the dip after the note before bounds it",
       {1, 1, 0.9, 0.5, 0.2, 0.3, 0.6, 1, 1, 1}, 6, 7, 4, 7},
      {"a floor of what sounded before", {0.2, 0.2, 0.2, 0.2, 0.25, 0.5, 1, 1, 1}, 5, 6, 3, 6},
      {"a partial of the note before, fading slowly under the rise",
       {0.3, 0.31, 0.32, 0.33, 0.34, 0.5, 1, 1, 1}, 5, 6, 4, 5},
  };
  for (const Case& c : cases) {
    const int32_t foot = TQAttackFoot(c.levels, c.rise, c.from, static_cast<int32_t>(c.levels.size()), 0.01, 0.02);
    EXPECT_GE(foot, c.least) << c.what;
    EXPECT_LE(foot, c.most) << c.what;
  }
  EXPECT_EQ(TQAttackFoot({0.01, 0.01, 1, 1}, 1, 2, 4, 0.01, 0.02), -1) << "a rise already at the depth has no foot above it";
  EXPECT_EQ(TQAttackFoot({1, 1}, 5, 0, 2, 0.01, 0.02), -1) << "a rise outside the levels";
}

TEST(NoteOnsets, RiseStartPassesBeatsWhereNoOtherNoteSounds) {
  // Dips where two tones beat at the note's partials as it starts: shallow
  // and short ones are passed from `beatsFrom` on (no other note sounds
  // there); a deep or a long dip still parts two sounds of the pitch.
  struct Case {
    const char* what;
    std::vector<double> levels;
    int32_t from, beatsFrom;
    int32_t start;
  };
  const Case cases[] = {
      {"beats after a sudden start are passed", {0, 0, 0, 10, 10, 4, 10, 9, 4, 8, 8}, 10, 0, 3},
      {"without beats passed the first dip parts two sounds", {0, 0, 0, 10, 10, 4, 10, 9, 4, 8, 8}, 10, 11, 8},
      {"a dip before `beatsFrom` parts two sounds", {0, 0, 0, 10, 10, 4, 10, 9, 4, 8, 8}, 10, 6, 5},
      {"a dip deeper than 10 dB parts two sounds", {0, 0, 0, 10, 10, 3, 10, 9, 9, 8, 8}, 10, 0, 5},
      {"a dip longer than a beat parts two sounds", {0, 0, 0, 10, 10, 4, 4, 4, 4, 10, 9, 8, 8}, 12, 0, 8},
      {"a level that only beats, never rising, leaves the start", {10, 10, 4, 10, 9, 4, 8, 8}, 7, 0, -1},
  };
  for (const Case& c : cases)
    EXPECT_EQ(TQRiseStart(c.levels, c.from, static_cast<int32_t>(c.levels.size()), 0, c.beatsFrom, 3), c.start)
        << c.what;
}

TEST(NoteOnsets, BassNoteUnderALouderAttackToneRisesAtItsOwnStart) {
  // E2 from 0.2 s; for its first 0.2 s an attack tone a major third below
  // (C2), twice as loud, beats against its partials. The fit took E2 at
  // 0.42 s, once the attack tone had gone; the level at E2's partials holds
  // from 0.2 s on, dipping only where the two beat.
  constexpr double kE2 = 82.41, kC2 = 65.41, kBlock = 0.005, kFrom = 0.2, kTaken = 0.42;
  std::vector<float> x = tone(kE2, 6, 0.6, kFrom);
  const std::vector<float> attack = tone(kC2, 6, kFrom + 0.2, kFrom);
  for (size_t i = 0; i < attack.size(); ++i) x[i] += 2.0f * attack[i];
  const auto window = static_cast<uint32_t>(0.04 * kToneRate);
  const auto block = [](double seconds) { return static_cast<int32_t>(seconds / kBlock + 0.5); };
  std::vector<int64_t> centres;
  for (int32_t b = 0; b < block(0.5); ++b) centres.push_back(static_cast<int64_t>(b * kBlock * kToneRate));
  const std::vector<double> levels = TQPartialLevels(x, kToneRate, kE2, window, centres);
  const int32_t from = block(kTaken), peakEnd = from + block(0.08);
  const std::vector<double> upToPeak(levels.begin(), levels.begin() + peakEnd);
  const int32_t start = TQRiseStart(upToPeak, from, peakEnd, 1, 0, block(0.06));
  ASSERT_GE(start, 0) << "the beats are passed";
  EXPECT_NEAR(start * kBlock, kFrom, 0.02);
  const int32_t notClear = TQRiseStart(upToPeak, from, peakEnd, 1, from, block(0.06));
  EXPECT_TRUE(notClear < 0 || notClear * kBlock > kFrom + 0.05)
      << "where another note sounds before the start, a beat still ends the search";
}

// A struck tone at f Hz with `harmonics` partials from `from` s on, fading
// as a plucked or hammered string does, added into x.
void strike(std::vector<float>& x, double f, int harmonics, double from) {
  for (size_t i = static_cast<size_t>(from * kToneRate); i < x.size(); ++i) {
    const double t = static_cast<double>(i) / kToneRate, fade = std::exp(-2.0 * (t - from));
    for (int h = 1; h <= harmonics; ++h) x[i] += static_cast<float>(1000.0 / h * fade * std::sin(2 * M_PI * f * h * t));
  }
}

TEST(NoteOnsets, ChordAttackStartFindsTheChordsToneTheFitTookLate) {
  // C4 and E4 struck at 0.1 s; G4 struck with them, after them, or with
  // them and again. The fit took G4 at 0.6 s; the level at its partials
  // clear of C4's and E4's tells whether it sounded from the chord's attack.
  constexpr double kC4 = 261.63, kE4 = 329.63, kG4 = 392.0, kBlock = 0.005;
  const auto window = static_cast<uint32_t>(0.04 * kToneRate);
  const auto block = [](double seconds) { return static_cast<int32_t>(seconds / kBlock + 0.5); };
  struct Case {
    const char* what;
    std::vector<double> g4;       // s: where G4 is struck
    std::vector<double> attacks;  // s: where the other notes start
    double start;                 // s: where G4 began; < 0 when it keeps the fit's start
  };
  const Case cases[] = {
      {"a chord's tone taken late goes back to the chord's attack", {0.1}, {0.1}, 0.1},
      {"a chord's attack the fit took a little late still counts", {0.1}, {0.13}, 0.1},
      {"a tone entering over a held chord keeps its start", {0.6}, {0.1}, -1},
      {"a chord's tone struck again keeps the fresh stroke", {0.1, 0.6}, {0.1}, -1},
      {"a rise with no other note starting there is no chord's attack", {0.1}, {0.3}, -1},
  };
  for (const Case& c : cases) {
    std::vector<float> x(static_cast<size_t>(0.8 * kToneRate), 0.0f);
    strike(x, kC4, 6, 0.1);
    strike(x, kE4, 6, 0.1);
    for (double at : c.g4) strike(x, kG4, 6, at);
    std::vector<int64_t> centres;
    for (int32_t b = 0; b < block(0.7); ++b) centres.push_back(static_cast<int64_t>(b * kBlock * kToneRate));
    const std::vector<double> levels = TQPartialLevels(x, kToneRate, kG4, window, centres, {kC4, kE4});
    std::vector<int32_t> attacks;
    for (double a : c.attacks) attacks.push_back(block(a));
    const int32_t start = TQChordAttackStart(levels, block(0.6), attacks, block(0.05));
    if (c.start < 0)
      EXPECT_EQ(start, -1) << c.what;
    else
      EXPECT_NEAR(start, block(c.start), block(0.01)) << c.what;
  }
  EXPECT_EQ(TQChordAttackStart({0, 0, 10, 9, 8, 7, 6}, 5, {}, 2), -1) << "no attack, no chord";
  EXPECT_EQ(TQChordAttackStart({0, 0, 10, 9, 8, 7, 6}, 5, {2}, 2), 2);
  EXPECT_EQ(TQChordAttackStart({0, 0, 10, 2, 2, 7, 6}, 5, {2}, 2), -1) << "the level falls away between";
  EXPECT_EQ(TQChordAttackStart({5, 5, 10, 9, 8, 7, 6}, 5, {2}, 2), -1) << "no rise out of a low level";
}

TEST(NoteOnsets, LateChordToneStartLooksPastAMelodyNoteStartingOnItsPartial) {
  // F2, A2 and C3 struck at 0.1 s; C5, whose fundamental lies on F2's sixth
  // partial, struck at 0.6 s, where the fit took F2. The level at all of
  // F2's partials (in the narrow window a start is measured with) rises
  // there as if F2 were struck; at its partials clear of A2's, C3's and
  // C5's (in the wider window a low tone's level is read in) it does not,
  // and F2 goes back to the chord's attack. F2 struck again at 0.6 s keeps
  // that stroke.
  constexpr double kF2 = 87.31, kA2 = 110.0, kC3 = 130.81, kC5 = 523.25, kBlock = 0.005;
  const auto narrow = static_cast<uint32_t>(0.04 * kToneRate), wide = static_cast<uint32_t>(0.08 * kToneRate);
  const auto block = [](double seconds) { return static_cast<int32_t>(seconds / kBlock + 0.5); };
  const std::tuple<const char*, std::vector<double>, double> cases[] = {
      // what it shows, where F2 is struck (s), where it began (s; < 0 when it keeps the fit's start)
      {"the melody's note lends F2 its rise", {0.1}, 0.1},
      {"F2 struck afresh keeps its stroke", {0.1, 0.6}, -1},
  };
  for (const auto& [what, f2, began] : cases) {
    std::vector<float> x(static_cast<size_t>(0.8 * kToneRate), 0.0f);
    strike(x, kA2, 6, 0.1);
    strike(x, kC3, 6, 0.1);
    strike(x, kC5, 4, 0.6);
    for (double at : f2) strike(x, kF2, 6, at);
    std::vector<int64_t> centres;
    for (int32_t b = 0; b < block(0.7); ++b) centres.push_back(static_cast<int64_t>(b * kBlock * kToneRate));
    const std::vector<double> all = TQPartialLevels(x, kToneRate, kF2, narrow, centres, {});
    EXPECT_GE(TQStartRise(all, block(0.6), block(0.06)), 1.5) << what << ": the fit's start looks struck";
    const int32_t start = TQLateChordToneStart(x, kToneRate, kF2, wide, centres, block(0.6), {block(0.1)}, block(0.05),
                                               block(0.06), {kA2, kC3}, {kC5});
    if (began < 0)
      EXPECT_EQ(start, -1) << what;
    else
      EXPECT_NEAR(start, block(began), block(0.01)) << what;
  }
}

TEST(NoteOnsets, LevelSwellIsTheDeepestFallThatKeepsTheSoundGoing) {
  // Each case: what it shows, the levels, the blocks [from, to) and the swell.
  const std::tuple<const char*, std::vector<double>, std::pair<int32_t, int32_t>, double> cases[] = {
      {"a steady level", {5, 5, 5, 5}, {0, 4}, 1.0},
      {"a level that only rises", {1, 2, 4, 8}, {0, 4}, 1.0},
      {"a vibrato's swells: the deepest counts", {8, 4, 8, 5, 10, 6}, {0, 6}, 2.0},
      {"a fall and a rise back", {6, 2, 6}, {0, 3}, 3.0},
      {"a fall to silence is the sound stopping", {8, 0, 8}, {0, 3}, 1.0},
      {"a fall to a fifth is too", {10, 2, 10}, {0, 3}, 1.0},
      {"only the blocks asked for", {8, 2, 8, 6, 8}, {2, 5}, 8.0 / 6},
      {"a range past either end", {8, 4, 8}, {-2, 9}, 2.0},
      {"an empty range", {8, 4}, {1, 1}, 1.0},
  };
  for (const auto& [what, levels, range, swell] : cases)
    EXPECT_DOUBLE_EQ(TQLevelSwell(levels, range.first, range.second), swell) << what;
}

TEST(NoteOnsets, LevelRegrowthIsTheHighestRiseOutOfALowerLevel) {
  // Each case: what it shows, the levels, the blocks [from, to) and the regrowth.
  const std::tuple<const char*, std::vector<double>, std::pair<int32_t, int32_t>, double> cases[] = {
      {"a steady level", {5, 5, 5, 5}, {0, 4}, 1.0},
      {"a decay only falls", {8, 6, 4, 3}, {0, 4}, 1.0},
      {"a vibrato's swells: the highest counts", {8, 4, 8, 5, 10, 6}, {0, 6}, 2.5},
      {"a rise out of silence is a sound beginning", {0, 8, 8}, {0, 3}, 1.0},
      {"a rise from under a quarter is too", {2, 10, 10}, {0, 3}, 1.0},
      {"only the blocks asked for", {2, 8, 6, 8}, {2, 4}, 8.0 / 6},
      {"an empty range", {4, 8}, {1, 1}, 1.0},
  };
  for (const auto& [what, levels, range, regrowth] : cases)
    EXPECT_DOUBLE_EQ(TQLevelRegrowth(levels, range.first, range.second), regrowth) << what;
}

// A note starts at block 6 (its dip), compared 2 blocks either side: the
// level's swells before and after that are what a fresh stroke must stand
// out of. A steady tone's level after its start only falls, as its attack
// settles and as its note ends: no swell. Once it grows back, as a
// vibrato's does, or swells before the start, its falls count in full.
TEST(NoteOnsets, SwellAroundAStartLeavesOutASteadyTonesFalls) {
  // Each case: what it shows, the levels from block 0, the end and the swell.
  const std::tuple<const char*, std::vector<double>, int32_t, double> cases[] = {
      {"a steady tone released after its start", {8, 8, 8, 8, 8, 6, 4, 8, 8, 8, 8, 8, 6, 3, 2}, 15, 1.0},
      {"a steady tone's attack settling", {8, 8, 8, 8, 8, 6, 4, 12, 12, 9, 7, 6, 6, 6, 6}, 15, 1.0},
      {"a steady tone barely wavering: only the waver", {8, 8, 8, 8, 8, 6, 4, 8, 8, 7.6, 8, 6, 3, 2, 2}, 15, 8 / 7.6},
      {"a tone wavering more is no steady one", {8, 8, 8, 8, 8, 6, 4, 8, 8, 7, 8, 6, 3, 2, 2}, 15, 4.0},
      {"a vibrato after the start", {8, 8, 8, 8, 8, 6, 4, 8, 8, 5, 8, 5, 8, 8, 8}, 15, 1.6},
      {"a vibrato fading after the start: its deepest fall", {8, 8, 8, 8, 8, 6, 4, 8, 8, 5, 7, 4, 6, 4, 4}, 15, 2.0},
      {"a steady tone swelling a little before the start", {8, 7, 8, 7, 8, 6, 4, 8, 8, 8, 8, 8, 6, 3, 2}, 15, 8.0 / 7},
      {"a vibrato before the start: no steady tone", {8, 5, 8, 5, 8, 6, 4, 8, 8, 8, 8, 8, 6, 3, 2}, 15, 4.0},
      {"only up to the end asked for", {8, 8, 8, 8, 8, 6, 4, 8, 8, 8, 4, 8, 8, 8, 8}, 10, 1.0},
  };
  for (const auto& [what, levels, end, swell] : cases)
    EXPECT_DOUBLE_EQ(TQSwellAroundStart(levels, 6, 2, end), swell) << what;
}

// A struck sound decays and is struck again: its level falls slowly and
// leaps. A vibrato swells and fades by as much each time.
TEST(NoteOnsets, RestrikesAreFreshRisesLargerThanTheLevelsSwells) {
  const auto decays = [](std::vector<double>& levels, double from, int blocks) {
    for (int k = 0; k < blocks; ++k) levels.push_back(from * std::pow(0.97, k));
  };
  std::vector<double> struck;  // struck at 0, 30 and 60, each decaying
  for (int stroke = 0; stroke < 3; ++stroke) decays(struck, 100, 30);
  std::vector<double> vibrato;  // swells by 2x every 12 blocks
  for (int k = 0; k < 90; ++k) vibrato.push_back(75 + 25 * std::cos(2 * M_PI * k / 12.0));
  std::vector<double> restruckVibrato = vibrato;  // the same, stopped at 45 and sounded again
  for (int k = 40; k < 46; ++k) restruckVibrato[k] = 10;
  std::vector<double> decayOnly;
  decays(decayOnly, 100, 90);
  std::vector<double> gentle;  // struck again, but the rise is under the least
  decays(gentle, 100, 30);
  decays(gentle, gentle.back() * 1.3, 30);
  struct Case {
    const char* what;
    const std::vector<double>* levels;
    std::vector<int32_t> restrikes;
  };
  const Case cases[] = {
      {"a struck sound struck twice again", &struck, {30, 60}},
      {"a decay alone", &decayOnly, {}},
      {"a vibrato's swells", &vibrato, {}},
      {"a swelling sound stopped and sounded again", &restruckVibrato, {46}},
      {"a rise too small to be a stroke", &gentle, {}},
  };
  for (const Case& c : cases) EXPECT_EQ(TQRestrikes(*c.levels, 6, 20, 1.5, 1.3), c.restrikes) << c.what;
}

// A struck note of 6 partials (amplitude 1/h at `loudness`) from `at` s on:
// a 5 ms attack, then a decay of time constant `decay` s, its level swelled
// by `swell` (a share, at 5 Hz); released at `until` s over 10 ms.
void strike(std::vector<float>& x, double f, double loudness, double at, double decay, double swell = 0,
            double until = 1e9) {
  for (size_t i = static_cast<size_t>(at * kToneRate); i < x.size(); ++i) {
    const double t = static_cast<double>(i) / kToneRate - at, release = (until - at - t) / 0.01 + 1;
    if (release <= 0) break;
    const double envelope = loudness * std::min({1.0, t / 0.005, release}) * std::exp(-t / decay) *
                            (1 + swell * std::sin(2 * M_PI * 5 * t));
    for (int h = 1; h <= 6; ++h) x[i] += static_cast<float>(envelope / h * std::sin(2 * M_PI * f * h * t));
  }
}

// A key struck again and again while a louder note a tone below sounds:
// the level at all its partials takes in the neighbour's fundamental, which
// the 40 ms window cannot part from its own, so a rise there may be the
// neighbour's; the level at the partials clear of the neighbour's tells
// its own strokes from the neighbour's.
TEST(NoteOnsets, StrokesAreClearWhenTheLevelAwayFromTheNeighbourRisesToo) {
  constexpr double kD4 = 293.66, kC4 = 261.63;  // Hz
  constexpr int32_t kBlock = 256, kSpan = 10, kReach = 34;
  const auto window = static_cast<uint32_t>(0.04 * kToneRate);
  const auto block = [](double seconds) { return static_cast<int32_t>(seconds * kToneRate / kBlock); };
  struct Case {
    const char* what;
    std::vector<std::tuple<double, double, double, double, double>> notes;  // Hz, loudness, start s, decay s, swell
    std::vector<double> neighbours;                                         // Hz
    // s: where D4 is found struck (its first start too), and whether the
    // level clear of the neighbour shows it
    std::vector<std::pair<double, bool>> strokes;
  };
  const std::tuple<double, double, double, double, double> heldC4 = {kC4, 2.0, 0.0, 1.0, 0};
  const Case cases[] = {
      {"a key struck afresh every 0.3 s over a held neighbour",
       {heldC4, {kD4, 1.0, 0.2, 0.15, 0}, {kD4, 1.0, 0.5, 0.15, 0}, {kD4, 1.0, 0.8, 0.15, 0}},
       {kC4},
       {{0.2, true}, {0.5, true}, {0.8, true}}},
      {"the same strokes with no neighbour named",
       {heldC4, {kD4, 1.0, 0.2, 0.15, 0}, {kD4, 1.0, 0.5, 0.15, 0}, {kD4, 1.0, 0.8, 0.15, 0}},
       {},
       {{0.2, false}, {0.5, false}, {0.8, false}}},
      {"the same strokes with a neighbour named so near that most partials are left out",
       {heldC4, {kD4, 1.0, 0.2, 0.15, 0}, {kD4, 1.0, 0.5, 0.15, 0}, {kD4, 1.0, 0.8, 0.15, 0}},
       {282.0},
       {{0.2, false}, {0.5, false}, {0.8, false}}},
      {"the neighbour struck afresh over a held key",
       {{kD4, 1.0, 0.1, 2.0, 0}, {kC4, 3.0, 0.2, 0.15, 0}, {kC4, 3.0, 0.5, 0.15, 0}, {kC4, 3.0, 0.8, 0.15, 0}},
       {kC4},
       {{0.25, false}, {0.55, false}, {0.85, false}}},
      {"a held key that swells with a held neighbour",
       {heldC4, {kD4, 1.0, 0.2, 2.0, 0.3}},
       {kC4},
       {{0.2, true}, {0.36, false}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<float> x(static_cast<size_t>(1.2 * kToneRate), 0.0f);
    for (const auto& [f, loudness, at, decay, swell] : c.notes) strike(x, f, loudness, at, decay, swell);
    std::vector<int64_t> centres;
    for (int64_t at = 0; at < static_cast<int64_t>(x.size()); at += kBlock) centres.push_back(at);
    const std::vector<TQStroke> strokes =
        TQStrokes(x, kToneRate, kD4, window, centres, c.neighbours, kSpan, kReach, 1.5, 1.3);
    EXPECT_EQ(strokes.size(), c.strokes.size());
    if (strokes.size() != c.strokes.size()) continue;
    for (size_t k = 0; k < strokes.size(); ++k) {
      EXPECT_NEAR(strokes[k].block, block(c.strokes[k].first), 5);
      EXPECT_EQ(strokes[k].clear, c.strokes[k].second);
    }
  }
}

// A violin's E5 held with a vibrato half a semitone either way at 5.5 Hz
// whose level dips sharply once a period, at the top of each
// swing, as its partials sweep across the body's resonances: the dips lie
// a whole period apart, further than the reach searched for swells on
// either side of one, so each rise out of a dip seems a stroke. Given the
// pitch the note held, which swings, the swells are sought over a whole
// period either side, and only a real stroke, the tone stopped for 30 ms
// and bowed again, stands out of them.
TEST(NoteOnsets, AVibratosDipsAWholePeriodApartAreNoStrokes) {
  constexpr double kE5 = 659.26, kDepth = 0.5, kRate = 5.5;  // Hz, semitones, Hz
  constexpr int32_t kBlock = 256, kSpan = 10, kReach = 34;
  const auto window = static_cast<uint32_t>(0.04 * kToneRate);
  const auto pitch = [](double t) { return kE5 * std::pow(2.0, kDepth / 12 * std::sin(2 * M_PI * kRate * t)); };
  // The tone's partials follow the pitch (its phase is the pitch's
  // integral); the level falls to 40 % over 25 ms either side of each top.
  const auto bowed = [&](double from, double to) {
    std::vector<float> x(static_cast<size_t>(1.6 * kToneRate), 0.0f);
    double phase = 0;
    for (size_t i = 0; i < x.size(); ++i) {
      const double t = static_cast<double>(i) / kToneRate;
      phase += 2 * M_PI * pitch(t) / kToneRate;
      const double fromTop = std::fabs(std::remainder(t - 0.25 / kRate, 1.0 / kRate));
      double envelope = std::min(1.0, t / 0.03) * (1.0 - 0.6 * std::max(0.0, 1.0 - fromTop / 0.025));
      if (t >= from) envelope *= t < to ? 0.0 : std::min(1.0, (t - to) / 0.01);
      for (int h = 1; h <= 6; ++h) x[i] += static_cast<float>(1000.0 * envelope / h * std::sin(h * phase));
    }
    return x;
  };
  double (*const swinging)(double) = pitch;
  double (*const steady)(double) = [](double) { return kE5; };
  double (*const stepping)(double) = [](double t) { return t < 0.8 ? kE5 : kE5 * std::pow(2.0, 1.0 / 12); };
  std::vector<double> dips;  // s: where the level rises out of each dip after the first top
  for (int n = 1; n <= 8; ++n) dips.push_back((0.25 + n) / kRate + 0.02);
  struct Case {
    const char* what;
    std::vector<float> wave;
    double (*held)(double);        // Hz: the pitch the note held at a time (s)
    std::vector<double> expected;  // s: the strokes after 0.1 s
  };
  const Case cases[] = {
      {"held", bowed(2.0, 2.0), swinging, {}},
      {"stopped for 30 ms and bowed again", bowed(0.8, 0.83), swinging, {0.83}},
      {"held, read at a steady pitch: a stroke out of every dip", bowed(2.0, 2.0), steady, dips},
      {"held, read as a step a semitone up: no vibrato, a stroke out of every dip", bowed(2.0, 2.0), stepping, dips},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<int64_t> centres;
    std::vector<double> path;
    for (int64_t at = 0; at < static_cast<int64_t>(c.wave.size()); at += kBlock) {
      centres.push_back(at);
      path.push_back(c.held(static_cast<double>(at) / kToneRate));
    }
    std::vector<double> found;
    for (const TQStroke& k : TQStrokes(c.wave, kToneRate, kE5, window, centres, {}, kSpan, kReach, 1.5, 1.3, path))
      if (k.block * kBlock > 0.1 * kToneRate) found.push_back(static_cast<double>(k.block * kBlock) / kToneRate);
    ASSERT_EQ(found.size(), c.expected.size()) << ::testing::PrintToString(found);
    for (size_t k = 0; k < found.size(); ++k) EXPECT_NEAR(found[k], c.expected[k], 0.03);
  }
}

// A note sung or played again after a gap of 20 ms: the fit may take the
// second note in the first one's release, where the level still falls into
// the gap, and the rise from before that start is no rise at all.
TEST(NoteOnsets, StartRiseReachesTheDipJustAfterTheStart) {
  constexpr double kD4 = 293.66;  // Hz
  constexpr int32_t kBlock = 256, kSpan = 10;
  const auto window = static_cast<uint32_t>(0.04 * kToneRate);
  struct Case {
    const char* what;
    std::vector<std::tuple<double, double, double, double>> notes;  // start s, decay s, swell, until s
    double start;                                                   // s: where the note is taken to start
    double least, most;                                             // the rise there
  };
  const Case cases[] = {
      {"taken in the release before the gap", {{0.2, 1.0, 0, 0.38}, {0.4, 1.0, 0, 1e9}}, 0.37, 1.5, 1e9},
      {"taken at the stroke after the gap", {{0.2, 1.0, 0, 0.38}, {0.4, 1.0, 0, 1e9}}, 0.4, 1.5, 1e9},
      {"taken out of silence", {{0.4, 1.0, 0, 1e9}}, 0.4, 1e9, std::numeric_limits<double>::infinity()},
      {"taken in a held note's decay", {{0.2, 1.0, 0, 1e9}}, 0.4, 0.0, 1.05},
      {"taken in a held note's swell", {{0.2, 2.0, 0.3, 1e9}}, 0.5, 0.0, 1.3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<float> x(static_cast<size_t>(0.8 * kToneRate), 0.0f);
    for (const auto& [at, decay, swell, until] : c.notes) strike(x, kD4, 1.0, at, decay, swell, until);
    std::vector<int64_t> centres;
    for (int64_t at = 0; at < static_cast<int64_t>(x.size()); at += kBlock) centres.push_back(at);
    const std::vector<double> levels = TQPartialLevels(x, kToneRate, kD4, window, centres);
    const auto from = static_cast<int32_t>(c.start * kToneRate / kBlock + 0.5);
    const double rise = TQStartRise(levels, from, kSpan);
    EXPECT_GE(rise, c.least);
    EXPECT_LE(rise, c.most);
    EXPECT_GE(rise, TQLevelRise(levels, from, kSpan)) << "never less than the rise from before the start";
  }
  EXPECT_EQ(TQStartRise({1, 2}, 2, 1), 0.0) << "outside the levels";
}

TEST(NoteOnsets, LevelRiseComparesTheStartWithTheLowestLevelJustBefore) {
  const std::vector<double> levels = {4, 2, 1, 6, 3, 3};
  struct Case {
    const char* what;
    int32_t at, span;
    double rise;
  };
  const Case cases[] = {
      {"out of the dip", 3, 2, 6.0},           {"a span reaching past either end", 3, 9, 6.0},
      {"at the bottom of the dip", 2, 1, 1.0}, {"a falling level", 5, 1, 1.0},
      {"outside the levels", 6, 1, 0.0},       {"no span", 3, 0, 0.0},
  };
  for (const Case& c : cases) EXPECT_DOUBLE_EQ(TQLevelRise(levels, c.at, c.span), c.rise) << c.what;
  EXPECT_EQ(TQLevelRise({0, 0, 5}, 2, 2), std::numeric_limits<double>::infinity()) << "out of silence";
  EXPECT_EQ(TQLevelRise({0, 0, 0}, 2, 2), 0.0) << "silence throughout";
}

}  // namespace
