// Tests of the measurement that tells a harmonic ghost from a note with an
// attack of its own: how far the partials a note shares with a lower note
// rise at its start against the lower note's other partials, on tones the
// test synthesises. The whole road, from a loaded wave to the notes left,
// is tested in pitch/analysis_e2e_test.cpp.
#include "harmonics/note_ghosts.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

constexpr uint32_t kGhostRate = 44100;
constexpr double kSeconds = 1.0;
constexpr double kStart = 0.5;  // s: where the upper note, if any, starts
constexpr double kBefore = 0.44, kAfter = 0.53;
constexpr uint32_t kWindow = 2205;  // samples: 50 ms

// A harmonic tone: six partials of amplitude 1000 / h, the fundamental's
// scaled by `fundamental`, sounding from `from` (s) on; its level climbs
// linearly from `swell` of full at `from` to full 0.15 s later.
struct Tone {
  double f;
  double from = 0;
  double fundamental = 1.0;
  double swell = 1.0;
  double to = kSeconds;  // s: where it stops
  // A vowel: its partials but the formant one fall to `fadeTo` of their
  // level over the 0.1 s about kStart (a sung note released or sung again),
  // while partial `formant` holds (0: none).
  double fadeTo = 1.0;
  int formant = 0;
};

double fadeAt(const Tone& t, double time, int h) {
  if (h == t.formant) return 1.0;
  return 1.0 - (1.0 - t.fadeTo) * std::clamp((time - (kStart - 0.05)) / 0.1, 0.0, 1.0);
}

std::vector<float> render(const std::vector<Tone>& tones) {
  std::vector<float> x(static_cast<size_t>(kSeconds * kGhostRate), 0.0f);
  for (const Tone& t : tones)
    for (size_t i = static_cast<size_t>(t.from * kGhostRate);
         i < std::min(x.size(), static_cast<size_t>(t.to * kGhostRate)); ++i) {
      const double time = static_cast<double>(i) / kGhostRate;
      const double level = std::min(1.0, t.swell + (1.0 - t.swell) * (time - t.from) / 0.15);
      for (int h = 1; h <= 6; ++h)
        x[i] += static_cast<float>(level * fadeAt(t, time, h) * (h == 1 ? t.fundamental : 1.0) * 1000.0 / h *
                                   std::sin(2 * M_PI * t.f * h * time + 0.3 * h));
    }
  return x;
}

double riseOf(const std::vector<float>& x, double f, int k) {
  return TQSharedPartialRise(x, kGhostRate, f, k, static_cast<int64_t>(kBefore * kGhostRate),
                             static_cast<int64_t>(kAfter * kGhostRate), kWindow);
}

TEST(NoteGhosts, APartialOfASoundingNoteRisesNoMoreThanItsOtherPartials) {
  struct Case {
    const char* what;
    std::vector<Tone> tones;
    int k;
    bool ownAttack;
  };
  const std::vector<Case> cases = {
      {"the octave of a held A2", {{110.0}}, 2, false},
      {"the twelfth of a held A2", {{110.0}}, 3, false},
      {"the octave of a held A2 with a weak fundamental", {{110.0, 0, 0.1}}, 2, false},
      {"the octave of an A2 swelling as a bowed note does", {{110.0, 0.4, 1.0, 0.2}}, 2, false},
      {"the fifth harmonic of a held A2", {{110.0}}, 5, false},
      {"A3 struck over a held A2", {{110.0}, {220.0, kStart}}, 2, true},
      {"E4 struck over a held A2", {{110.0}, {330.0, kStart}}, 3, true},
      {"A4 struck over a held A2", {{110.0}, {440.0, kStart}}, 4, true},
      {"A3 struck as an A2 stops", {{110.0, 0, 1.0, 1.0, kStart}, {220.0, kStart}}, 2, true},
  };
  for (const Case& c : cases) {
    const double rise = riseOf(render(c.tones), 110.0, c.k);
    if (c.ownAttack)
      EXPECT_GT(rise, 2.5) << c.what;
    else
      EXPECT_LT(rise, 1.2) << c.what;
    EXPECT_GT(rise, 0.0) << c.what;
  }
}

TEST(NoteGhosts, AFormantPartialHoldingAsTheVowelFadesIsOnlyAPartial) {
  struct Case {
    const char* what;
    std::vector<Tone> tones;
    bool partialOnly;
  };
  // An A3 vowel with its third partial (E5) as formant, k = 3 throughout.
  const Tone vowel{220.0, 0, 1.0, 1.0, kSeconds, 0.1, 3};
  const Tone heldVowel{220.0, 0, 1.0, 1.0, kSeconds, 1.0, 3};
  const std::vector<Case> cases = {
      {"the formant partial as the vowel fades", {vowel}, true},
      {"the formant partial of a held vowel", {heldVowel}, true},
      {"E5 sung as the vowel fades", {vowel, {660.0, kStart}}, false},
      {"E5 sung over the held vowel", {heldVowel, {660.0, kStart}}, false},
  };
  for (const Case& c : cases) {
    const std::vector<float> x = render(c.tones);
    const auto at = [](double s) { return static_cast<int64_t>(s * kGhostRate); };
    EXPECT_EQ(TQIsPartialOnly(x, kGhostRate, 220.0, 3, at(kBefore), at(kAfter), kWindow), c.partialOnly)
        << c.what << ": rise " << riseOf(x, 220.0, 3) << ", growth "
        << TQSharedPartialGrowth(x, kGhostRate, 220.0, 3, at(kBefore), at(kAfter), kWindow);
  }
}

TEST(NoteGhosts, APartialLetGoWhileTheLowerNoteSoundsOnEndsAsOnlyAPartial) {
  struct Case {
    const char* what;
    std::vector<Tone> tones;
    int k;
    bool partialOnly;
  };
  // Each note, partial or struck, ends at kStart over an A2 held throughout.
  const std::vector<Case> cases = {
      {"the octave of a held A2", {{110.0}}, 2, true},
      {"the twelfth of a held A2", {{110.0}}, 3, true},
      {"the octave of an A2 with a weak fundamental", {{110.0, 0, 0.1}}, 2, true},
      {"A3 struck with the A2 and released", {{110.0}, {220.0, 0, 1.0, 1.0, kStart}}, 2, false},
      {"A3 at half the level struck with the A2 and released",
       {{110.0}, {220.0, 0, 1.0, 1.0, kStart}, {220.0, 0, 1.0, 1.0, kStart}}, 2, false},
      {"E4 struck with the A2 and released", {{110.0}, {330.0, 0, 1.0, 1.0, kStart}}, 3, false},
  };
  const auto at = [](double s) { return static_cast<int64_t>(s * kGhostRate); };
  for (const Case& c : cases) {
    const std::vector<float> x = render(c.tones);
    EXPECT_EQ(TQEndsAsPartialOnly(x, kGhostRate, 110.0, c.k, at(kStart - 0.05), at(kStart + 0.1), kWindow),
              c.partialOnly)
        << c.what << ": fall "
        << TQSharedPartialRise(x, kGhostRate, 110.0, c.k, at(kStart + 0.1), at(kStart - 0.05), kWindow);
  }
  EXPECT_FALSE(TQEndsAsPartialOnly(std::vector<float>(kGhostRate, 0.0f), kGhostRate, 110.0, 2, at(0.45), at(0.6),
                                   kWindow))
      << "silence";
}

TEST(NoteGhosts, NothingToCompareRisesNot) {
  const std::vector<float> held = render({{110.0}});
  EXPECT_EQ(riseOf(held, 110.0, 1), -1) << "a note on the lower note's own pitch";
  EXPECT_EQ(riseOf(std::vector<float>(held.size(), 0.0f), 110.0, 2), -1) << "silence";
  EXPECT_EQ(riseOf(render({{110.0, 0.5}}), 110.0, 2), -1) << "a lower note silent before";
  EXPECT_EQ(riseOf(held, 0.0, 2), -1) << "no fundamental";
}

}  // namespace

TEST(NoteGhosts, ANoteMayBeAPartialOfALowerNoteBegunBeforeItAndSoundingOrJustEnded) {
  struct Case {
    const char* what;
    double lowerStart, lowerEnd;  // s; the note starts at 1 s
    bool may;
  };
  const Case cases[] = {
      {"sounding over the start", 0.5, 1.5, true},
      {"ending where the note starts: the fit moved its string", 0.5, 1.0, true},
      {"ending 20 ms before", 0.5, 0.98, true},
      {"ending 100 ms before", 0.5, 0.9, false},
      {"struck with it", 0.99, 1.5, false},
      {"struck after it", 1.1, 1.5, false},
  };
  for (const Case& c : cases) EXPECT_EQ(TQMayBePartialOf(1.0, c.lowerStart, c.lowerEnd), c.may) << c.what;
}

TEST(NoteGhosts, ANoteStruckWithALowerNoteThatOutlastsItMayBeItsPartial) {
  struct Case {
    const char* what;
    double lowerStart, lowerEnd;  // s; the note sounds from 1 s to 1.25 s
    bool may;
  };
  const Case cases[] = {
      {"struck together, the lower note held on", 1.0, 1.6, true},
      {"the lower note struck 40 ms after it", 1.04, 1.6, true},
      {"the lower note struck 40 ms before it", 0.96, 1.6, true},
      {"the lower note struck 100 ms before it", 0.9, 1.6, false},
      {"the lower note ending 50 ms after it", 1.0, 1.3, false},
      {"the lower note ending with it", 1.0, 1.25, false},
  };
  for (const Case& c : cases) EXPECT_EQ(TQMayBePartialStruckWith(1.0, 1.25, c.lowerStart, c.lowerEnd), c.may) << c.what;
}

TEST(NoteGhosts, ANoteSitsOnAHarmonicOfTheLowerNoteReadBeforeOrAlongIt) {
  struct Case {
    const char* what;
    double f;              // Hz: the note's pitch at its start
    double before, along;  // Hz: the lower note's pitch before the start and along it
    int k;                 // the harmonic expected, 0 for none
    double on;             // Hz: the lower pitch it is found on
  };
  const Case cases[] = {
      {"the twelfth of a steady G4", 1176.0, 392.0, 392.0, 3, 392.0},
      {"the twelfth of a G4 sung with vibrato, low just before the start", 1198.5, 384.9, 390.4, 3, 390.4},
      {"the octave of a G4 that ended at the start", 784.0, 392.0, 0.0, 2, 392.0},
      {"a semitone above the twelfth", 1246.0, 392.0, 392.0, 0, 0.0},
      {"the lower note's own pitch", 392.0, 392.0, 392.0, 0, 0.0},
      {"the eleventh harmonic", 1100.0, 100.0, 100.0, 0, 0.0},
      {"a lower note of no known pitch before", 1176.0, 0.0, 392.0, 0, 0.0},
      {"G4 struck with a G2 that the reading of a held G#2 took up", 392.0, 103.8, 98.0, 0, 0.0},
  };
  for (const Case& c : cases) {
    const auto [k, on] = TQHarmonicOf(c.f, c.before, c.along);
    EXPECT_EQ(k, c.k) << c.what;
    EXPECT_DOUBLE_EQ(on, c.on) << c.what;
  }
}
