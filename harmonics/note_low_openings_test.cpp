// Tests of the measurement that tells the opening of a low tone, read on
// one of its upper partials, from a real note above the tone: the tone's
// own partials against those the note holds, on tones the test synthesises.
#include "harmonics/note_low_openings.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

constexpr uint32_t kOpeningRate = 44100;
constexpr double kOpeningSeconds = 0.6;
constexpr int64_t kOpeningCentre = static_cast<int64_t>(0.3 * kOpeningRate);
constexpr uint32_t kOpeningWindow = static_cast<uint32_t>(4.0 / 55.0 * kOpeningRate);  // four periods of A1
constexpr double kA1 = 55.0;

// A tone of eight partials over the whole signal; partial h has amplitude
// `level` / h, the fundamental scaled by `fundamental` on top.
struct OpeningTone {
  double f;
  double level = 1000;
  double fundamental = 1.0;
};

std::vector<float> renderLowTones(const std::vector<OpeningTone>& tones) {
  std::vector<float> x(static_cast<size_t>(kOpeningSeconds * kOpeningRate), 0.0f);
  for (const OpeningTone& t : tones)
    for (size_t i = 0; i < x.size(); ++i) {
      const double time = static_cast<double>(i) / kOpeningRate;
      for (int h = 1; h <= 8; ++h) {
        const double a = t.level / h * (h == 1 ? t.fundamental : 1.0);
        x[i] += static_cast<float>(a * std::sin(2 * M_PI * t.f * h * time + 0.4 * h));
      }
    }
  return x;
}

TEST(NoteLowOpenings, ANoteOnAPartialOfALowToneSoundingIsItsOpening) {
  struct Case {
    const char* what;
    std::vector<OpeningTone> tones;
    int harmonic;  // the note measured sits on this harmonic of A1
    bool opens;
  };
  const std::vector<Case> cases = {
      {"A1 sounding, the note read an octave up", {{kA1}}, 2, true},
      {"A1 sounding, the note read a twelfth up", {{kA1}}, 3, true},
      {"A1 sounding, the note read two octaves up", {{kA1}}, 4, true},
      {"A1 with a weaker fundamental, read an octave up", {{kA1, 1000, 0.6}}, 2, true},
      {"A2 alone: a real note an octave above the A1 after it", {{2 * kA1}}, 2, false},
      {"E3 alone: a real note a twelfth above", {{3 * kA1}}, 3, false},
      {"A2 over a faint A1 still ringing from before", {{2 * kA1}, {kA1, 80}}, 2, false},
  };
  for (const Case& c : cases) {
    const std::vector<float> x = renderLowTones(c.tones);
    EXPECT_EQ(TQOpensLowTone(x, kOpeningRate, kA1, c.harmonic, kOpeningCentre, kOpeningWindow), c.opens)
        << c.what << ": share " << TQLowToneShare(x, kOpeningRate, kA1, c.harmonic, kOpeningCentre, kOpeningWindow);
  }
}

TEST(NoteLowOpenings, NothingToCompareGivesNoShare) {
  const std::vector<float> silence(static_cast<size_t>(kOpeningSeconds * kOpeningRate), 0.0f);
  EXPECT_EQ(TQLowToneShare(silence, kOpeningRate, kA1, 2, kOpeningCentre, kOpeningWindow), -1);
  const std::vector<float> x = renderLowTones({{kA1}});
  EXPECT_EQ(TQLowToneShare(x, kOpeningRate, kA1, 1, kOpeningCentre, kOpeningWindow), -1);
  EXPECT_EQ(TQLowToneShare(x, kOpeningRate, 0.0, 2, kOpeningCentre, kOpeningWindow), -1);
  EXPECT_FALSE(TQOpensLowTone(silence, kOpeningRate, kA1, 2, kOpeningCentre, kOpeningWindow));
}

}  // namespace
