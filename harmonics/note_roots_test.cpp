// Tests of the measurement that tells a note's fundamental from a silent
// one: the share of the fundamental in its loudest partial, on chords and
// low tones the test synthesises, and the window it is measured in. The
// whole road, from a loaded wave to the notes left, is tested in
// pitch/analysis_e2e_test.cpp.
#include "harmonics/note_roots.h"

#include <gtest/gtest.h>

#include "harmonics/note_onsets.h"

#include <cmath>
#include <vector>

namespace {

constexpr uint32_t kRootRate = 44100;

// Harmonic tones over `seconds`: each a fundamental with six partials of
// amplitude 1000 / h, the fundamental's own scaled by `fundamental`.
struct RootTone {
  double f;
  double fundamental = 1.0;
};

std::vector<float> renderTones(const std::vector<RootTone>& tones, double seconds) {
  std::vector<float> x(static_cast<size_t>(seconds * kRootRate), 0.0f);
  for (const RootTone& t : tones)
    for (size_t i = 0; i < x.size(); ++i)
      for (int h = 1; h <= 6; ++h)
        x[i] += static_cast<float>((h == 1 ? t.fundamental : 1.0) * 1000.0 / h *
                                   std::sin(2 * M_PI * t.f * h * static_cast<double>(i) / kRootRate + 0.3 * h));
  return x;
}

double shareIn(const std::vector<float>& x, double f, double seconds) {
  return TQFundamentalShare(x, kRootRate, f, static_cast<int64_t>(x.size() / 2), TQRootWindow(f, seconds, kRootRate));
}

TEST(NoteRoots, ARootThatOnlyAChordsPartialsImplyHoldsNothing) {
  // D3-F3-A3: D2 below it has partials 2 and 3 in the chord (D3 and A3) but
  // nothing of its own; A#2 has its fifth partial at F4, F3's second.
  const std::vector<float> chord = renderTones({{146.83}, {174.61}, {220.0}}, 1.0);
  EXPECT_LT(shareIn(chord, 73.42, 0.5), 0.01) << "D2";
  EXPECT_LT(shareIn(chord, 116.54, 0.5), 0.01) << "A#2";
  // The chord's own notes sound at their fundamentals.
  for (const double f : {146.83, 174.61, 220.0}) EXPECT_GT(shareIn(chord, f, 0.5), 0.5) << f;
}

TEST(NoteRoots, TheOctaveOfASilentRootTellsAnOctaveErrorFromAnImpliedRoot) {
  // C2 read under C3-E3-G3 is C3 an octave low: its octave is C3 itself.
  const std::vector<float> triad = renderTones({{130.81}, {164.81}, {196.0}}, 1.0);
  const uint32_t window = TQRootWindow(65.41, 0.5, kRootRate);
  const auto centre = static_cast<int64_t>(triad.size() / 2);
  EXPECT_LT(TQFundamentalShare(triad, kRootRate, 65.41, centre, window), 0.01);
  EXPECT_GT(TQOctaveShare(triad, kRootRate, 65.41, centre, window), 0.9);
  // A#2 under D3-F3-A3 has no A#3 above it to be.
  const std::vector<float> minor = renderTones({{146.83}, {174.61}, {220.0}}, 1.0);
  EXPECT_LT(TQOctaveShare(minor, kRootRate, 116.54, centre, TQRootWindow(116.54, 0.5, kRootRate)), 0.1);
}

TEST(NoteRoots, AWeakButRealFundamentalKeepsItsShare) {
  // Low strings whose fundamental is far weaker than their partials: the
  // share measured is the one played, even over a short note, where the
  // window widens to four periods so that the octave stays out of it.
  struct Case {
    double f, fundamental, seconds;
  };
  for (const Case c : {Case{65.41, 0.1, 0.5}, Case{65.41, 0.1, 0.03}, Case{41.2, 0.2, 0.05}, Case{82.41, 1.0, 0.3}}) {
    SCOPED_TRACE(testing::Message() << c.f << " Hz at " << c.fundamental << " over " << c.seconds << " s");
    const std::vector<float> x = renderTones({{c.f, c.fundamental}}, 1.0);
    // Partial 2 is the loudest (500) when the fundamental's 1000 is scaled
    // below a half.
    const double expected = c.fundamental >= 0.5 ? 1.0 : c.fundamental * 1000.0 / 500.0;
    EXPECT_NEAR(shareIn(x, c.f, c.seconds), expected, 0.2 * expected);
  }
}

TEST(NoteRoots, ASubOctaveOfALowNoteHoldsNothing) {
  // An E2 read an octave or two below: its partials are the note's, its
  // fundamental is empty.
  const std::vector<float> x = renderTones({{82.41}}, 1.0);
  EXPECT_LT(shareIn(x, 41.2, 0.1), 0.01);
  EXPECT_LT(shareIn(x, 20.6, 0.1), 0.01);
}

// Adds a pure tone of frequency f and amplitude `amplitude` to x.
void addSine(std::vector<float>& x, double f, double amplitude) {
  for (size_t i = 0; i < x.size(); ++i)
    x[i] += static_cast<float>(amplitude * std::sin(2 * M_PI * f * static_cast<double>(i) / kRootRate));
}

TEST(NoteRoots, OnlyAnAttackToneUnderAPluckedNoteIsTakenForItsAttack) {
  // A note found at `f` for `seconds` under a higher note that starts with
  // it, in the sounds each row makes: its partials, measured over it, tell
  // whether a note that long is the attack of the note above.
  const double e2 = 82.41, c2 = 65.41, e4 = 329.63, c3 = 130.81;
  std::vector<float> smear = renderTones({{e2}}, 1.0);
  addSine(smear, e2 / 2, 200.0);  // the plucked E2's component an octave down, under its partial 2
  std::vector<float> pure = renderTones({{e2}}, 1.0);
  addSine(pure, c2, 2000.0);  // the pure tone a major third down the pluck opens with
  const std::vector<float> melody = renderTones({{c2}, {e4}}, 1.0);
  const std::vector<float> octave = renderTones({{c2}, {c3}}, 1.0);
  struct Case {
    const char* what;
    const std::vector<float>& x;
    double f, seconds;
    bool attack;
  };
  for (const Case& c : {Case{"the smear an octave down, until the pluck settles", smear, e2 / 2, 0.3, true},
                        Case{"the pure tone a third down", pure, c2, 0.15, true},
                        Case{"a transient of a few blocks, with partials", melody, c2, 0.06, true},
                        Case{"a bass note under a melody", melody, c2, 0.3, false},
                        Case{"a short bass note under a melody", melody, c2, 0.12, false},
                        Case{"a bass note under its octave", octave, c2, 0.3, false}}) {
    SCOPED_TRACE(c.what);
    const std::vector<double> a = TQPartialAmplitudes(c.x, kRootRate, c.f, static_cast<int64_t>(c.x.size() / 2),
                                                      TQRootWindow(c.f, c.seconds, kRootRate));
    EXPECT_EQ(c.seconds <= TQLongestAttackTone(a), c.attack);
  }
}

TEST(NoteRoots, WindowSpansTheNoteWithinFourPeriodsAndASecond) {
  EXPECT_EQ(TQRootWindow(100.0, 0.5, kRootRate), 22050u);
  EXPECT_EQ(TQRootWindow(100.0, 0.01, kRootRate), 1764u) << "four periods";
  EXPECT_EQ(TQRootWindow(100.0, 3.0, kRootRate), kRootRate) << "a second";
  EXPECT_EQ(TQRootWindow(0.0, 0.5, kRootRate), 0u);
}

TEST(NoteRoots, SilenceAndBadInputShareNothing) {
  const std::vector<float> silence(kRootRate, 0.0f);
  EXPECT_EQ(shareIn(silence, 100.0, 0.5), 0.0);
  const std::vector<float> x = renderTones({{100.0}}, 0.5);
  EXPECT_EQ(TQFundamentalShare(x, kRootRate, 0.0, 1000, 2000), 0.0);
  EXPECT_EQ(TQFundamentalShare(x, 0, 100.0, 1000, 2000), 0.0);
  EXPECT_EQ(TQFundamentalShare(x, kRootRate, 100.0, 1000, 1), 0.0);
  EXPECT_GT(TQFundamentalShare(x, kRootRate, 100.0, -100, 2000), 0.0) << "a window reaching before the wave";
}

}  // namespace
