// Tests of the measure that tells a note read a step off a louder tone
// struck with it from a real note a step away: the level at the partials of
// each that lie clear of the other's, on tones the test synthesises. The
// whole road, from a loaded wave to the notes left, is tested in
// pitch/analysis_e2e_test.cpp.
#include "harmonics/note_neighbours.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace neighbour_tests {

constexpr uint32_t kRate = 44100;

// A harmonic tone of six partials of amplitude `level` / h from sample 0.
// `glideFrom` (semitones) bends its pitch from that far off to its own over
// the first `glideSeconds`, as a note sung or bowed into.
struct Tone {
  double f;
  double level = 1000.0;
  double glideFrom = 0.0;
  double glideSeconds = 0.0;
};

std::vector<float> render(const std::vector<Tone>& tones, double seconds) {
  std::vector<float> x(static_cast<size_t>(seconds * kRate), 0.0f);
  for (const Tone& t : tones) {
    double phase = 0;
    for (size_t i = 0; i < x.size(); ++i) {
      const double time = static_cast<double>(i) / kRate;
      const double bend = t.glideSeconds > 0 ? t.glideFrom * std::max(0.0, 1.0 - time / t.glideSeconds) : 0.0;
      phase += 2 * M_PI * t.f * std::pow(2.0, bend / 12.0) / kRate;
      for (int h = 1; h <= 6; ++h) x[i] += static_cast<float>(t.level / h * std::sin(h * phase + 0.3 * h));
    }
  }
  return x;
}

// Whether the note at `note` Hz is only a reading of the tone at
// `neighbour` Hz in x, measured as the clean-up does from x's start.
bool readingOnly(const std::vector<float>& x, double note, double neighbour) {
  const uint32_t window = TQNeighbourWindow(kRate, std::min(note, neighbour));
  const TQClearLevels levels = TQLevelsClearOfEachOther(x, kRate, note, neighbour, window / 2, window);
  return TQHoldsNothingOfItsOwn(levels.a, levels.b);
}

constexpr double kA2 = 110.0, kA3 = 220.0, kE1 = 41.2;
double step(double f, double semitones) { return f * std::pow(2.0, semitones / 12.0); }

TEST(NoteNeighbours, ANoteAStepFromALouderToneHoldsNothingOfItsOwnUnlessItSounds) {
  struct Case {
    const char* what;
    std::vector<Tone> tones;
    double note, neighbour;
    bool readingOnly;
  };
  const std::vector<Case> cases = {
      {"A#3 read off a lone A3", {{kA3}}, step(kA3, 1), kA3, true},
      {"B3 read off a lone A3", {{kA3}}, step(kA3, 2), kA3, true},
      {"G#2 read off a lone A2", {{kA2}}, step(kA2, -1), kA2, true},
      {"F1 read off a lone low E1", {{kE1}}, step(kE1, 1), kE1, true},
      {"A#3 read off an A3 scooped down into from a semitone above in 10 ms",
       {{kA3, 1000.0, 1.0, 0.01}},
       step(kA3, 1),
       kA3,
       true},
      {"A3 and A#3 struck together", {{kA3}, {step(kA3, 1)}}, step(kA3, 1), kA3, false},
      {"A3 and B3 struck together", {{kA3}, {step(kA3, 2)}}, step(kA3, 2), kA3, false},
      {"A3 and a B3 half as loud", {{kA3}, {step(kA3, 2), 500.0}}, step(kA3, 2), kA3, false},
      {"A2 and G#2 struck together", {{kA2}, {step(kA2, -1)}}, step(kA2, -1), kA2, false},
      {"the louder A3 of the two", {{kA3}, {step(kA3, 1), 500.0}}, kA3, step(kA3, 1), false},
  };
  for (const Case& c : cases) {
    const std::vector<float> x = render(c.tones, 0.5);
    EXPECT_EQ(readingOnly(x, c.note, c.neighbour), c.readingOnly) << c.what;
  }
}

TEST(NoteNeighbours, NothingIsJudgedWhereThePartialsCannotBeParted) {
  // A semitone above a 41 Hz tone in a 40 ms window: no partial lies clear.
  const std::vector<float> x = render({{kE1}}, 0.5);
  const uint32_t narrow = kRate / 25;
  const TQClearLevels levels = TQLevelsClearOfEachOther(x, kRate, step(kE1, 1), kE1, narrow / 2, narrow);
  EXPECT_EQ(levels.a, -1.0);
  EXPECT_FALSE(TQHoldsNothingOfItsOwn(levels.a, levels.b));
  const std::vector<float> silence(kRate / 2, 0.0f);
  const uint32_t window = TQNeighbourWindow(kRate, kA3);
  EXPECT_FALSE(readingOnly(silence, step(kA3, 1), kA3)) << "silence";
  EXPECT_EQ(window, static_cast<uint32_t>(0.04 * kRate)) << "a 220 Hz tone's eight periods are under 40 ms";
  EXPECT_EQ(TQNeighbourWindow(kRate, 50.0), static_cast<uint32_t>(8.0 / 50.0 * kRate));
}

}  // namespace neighbour_tests
