// Tests of the measurement that finds a note read at the octave or the
// twelfth of a low string whose fundamental is weak: low tones, chords and
// octave pairs the test synthesises. The whole road, from a loaded wave to
// the notes left, is tested in pitch/analysis_e2e_test.cpp.
#include "harmonics/note_weak_roots.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "harmonics/note_roots.h"

namespace {

constexpr uint32_t kRate = 44100;
constexpr double kSeconds = 1.0;

// Harmonic tones: eight partials of amplitude 1000 / h, the fundamental's
// own scaled by `fundamental`.
struct Tone {
  double f;
  double fundamental = 1.0;
};

std::vector<float> render(const std::vector<Tone>& tones) {
  std::vector<float> x(static_cast<size_t>(kSeconds * kRate), 0.0f);
  for (const Tone& t : tones)
    for (size_t i = 0; i < x.size(); ++i)
      for (int h = 1; h <= 8; ++h)
        x[i] += static_cast<float>((h == 1 ? t.fundamental : 1.0) * 1000.0 / h *
                                   std::sin(2 * M_PI * t.f * h * static_cast<double>(i) / kRate + 0.3 * h));
  return x;
}

int weakRootOf(const std::vector<float>& x, double f, const bool taken[2] = nullptr) {
  return TQWeakRootHarmonic(x, kRate, f, static_cast<int64_t>(x.size() / 2), TQRootWindow(f / 3, 0.5, kRate), taken);
}

TEST(NoteWeakRoots, ANoteOnAWeakLowRootIsThatRootsOctaveOrTwelfth) {
  // The weak fundamentals sound 28 dB under partial 2 and 24 under
  // partial 3.
  constexpr double kWeak = 0.02;
  struct Case {
    const char* what;
    std::vector<Tone> tones;
    double note;  // Hz, the fundamental of the note found
    int harmonic;
  };
  const std::vector<Case> cases = {
      {"D3 read over a D2 whose fundamental is weak", {{73.42, kWeak}}, 146.83, 2},
      {"A3 read over that D2", {{73.42, kWeak}}, 220.0, 3},
      {"C3 read over a weak C2", {{65.41, kWeak}}, 130.81, 2},
      {"D3 read over a D2 with no fundamental at all", {{73.42, 0.0}}, 146.83, 0},
      {"D3 read over a D2 with a full fundamental", {{73.42}}, 146.83, 0},
      {"D3 played on its own", {{146.83}}, 146.83, 0},
      {"D3 of D3-F3-A3, which implies D2", {{146.83}, {174.61}, {220.0}}, 146.83, 0},
      {"A3 of D3-F3-A3", {{146.83}, {174.61}, {220.0}}, 220.0, 0},
      {"D4 of D3 and D4 struck together", {{146.83}, {293.66}}, 293.66, 0},
      {"A3 of A2 and A3 struck together", {{110.0}, {220.0}}, 220.0, 0},
      {"C4 over a weak C3, a root above the low strings", {{130.81, kWeak}}, 261.63, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(weakRootOf(render(c.tones), c.note), c.harmonic) << c.what;
}

TEST(NoteWeakRoots, ARootAnotherNoteAccountsForIsNotSought) {
  const std::vector<float> x = render({{73.42, 0.02}});
  const bool octaveTaken[2] = {true, false};
  const bool twelfthTaken[2] = {false, true};
  EXPECT_EQ(weakRootOf(x, 146.83, octaveTaken), 0);
  EXPECT_EQ(weakRootOf(x, 220.0, twelfthTaken), 0);
  EXPECT_EQ(weakRootOf(x, 220.0, octaveTaken), 3) << "the twelfth's root is still free";
}

TEST(NoteWeakRoots, SilenceAndBadInputHaveNoRoot) {
  EXPECT_EQ(weakRootOf(std::vector<float>(kRate, 0.0f), 146.83), 0);
  const std::vector<float> x = render({{73.42, 0.02}});
  EXPECT_EQ(TQWeakRootHarmonic(x, kRate, 0.0, 1000, 4000), 0);
  EXPECT_EQ(TQWeakRootHarmonic(x, 0, 146.83, 1000, 4000), 0);
  EXPECT_EQ(TQWeakRootHarmonic(x, kRate, 146.83, 1000, 1), 0);
}

}  // namespace
