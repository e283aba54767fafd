// Tests of the measurement that tells a tone read an octave high from a
// note that is what it seems: the level at half the note's pitch against
// the note's own partials, and how it rises at the note's start, on tones
// the test synthesises.
#include "harmonics/note_octaves.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

constexpr uint32_t kOctaveRate = 44100;
constexpr double kOctaveSeconds = 1.0;
constexpr double kOctaveStart = 0.5;  // s: where the tone measured starts
constexpr int64_t kOctaveBefore = static_cast<int64_t>((kOctaveStart - 0.06) * kOctaveRate);
constexpr int64_t kOctaveAfter = static_cast<int64_t>((kOctaveStart + 0.06) * kOctaveRate);
constexpr uint32_t kOctaveWindow = 2646;  // samples: 60 ms
constexpr double kC3 = 130.81, kC4 = 261.63;

// A harmonic tone of eight partials sounding over [from, to) s; partial h
// has amplitude 1000 / h scaled by `odd` when h is odd and by `even` when
// it is even, the fundamental by `fundamental` on top.
struct OctaveTone {
  double f;
  double from = 0;
  double to = kOctaveSeconds;
  double fundamental = 1.0;
  double odd = 1.0;
  double even = 1.0;
};

std::vector<float> renderOctaveTones(const std::vector<OctaveTone>& tones) {
  std::vector<float> x(static_cast<size_t>(kOctaveSeconds * kOctaveRate), 0.0f);
  for (const OctaveTone& t : tones)
    for (auto i = static_cast<size_t>(t.from * kOctaveRate); i < static_cast<size_t>(t.to * kOctaveRate); ++i) {
      const double time = static_cast<double>(i) / kOctaveRate;
      for (int h = 1; h <= 8; ++h) {
        const double scale = (h % 2 ? t.odd : t.even) * (h == 1 ? t.fundamental : 1.0);
        x[i] += static_cast<float>(scale * 1000.0 / h * std::sin(2 * M_PI * t.f * h * time + 0.3 * h));
      }
    }
  return x;
}

TEST(NoteOctaves, AToneReadAnOctaveHighShowsItsFundamentalUnderTheNote) {
  struct Case {
    const char* what;
    std::vector<OctaveTone> tones;
    bool high;  // a note read at C4 is the tone under it
  };
  const std::vector<Case> cases = {
      {"C3 struck, read as C4", {{kC3, kOctaveStart}}, true},
      {"C3 struck with E4 and G4, read as C4",
       {{kC3, kOctaveStart}, {329.63, kOctaveStart}, {392.0, kOctaveStart}},
       true},
      {"C4 struck alone", {{kC4, kOctaveStart}}, false},
      {"C4 struck alone with strong even partials", {{kC4, kOctaveStart, kOctaveSeconds, 1.0, 0.3, 2.0}}, false},
      {"C4 struck as a C3 before it still rings", {{kC3, 0.0, 0.56}, {kC4, kOctaveStart}}, false},
      {"C4 struck over a held C3", {{kC3}, {kC4, kOctaveStart}}, false},
      {"C4 read in a held C3 where nothing starts", {{kC3}}, false},
      // Its fundamental no louder than its even partials together: as
      // much as a real note's sampled sub-octave may be; it stays read high.
      {"C3 struck with a weak fundamental, read as C4", {{kC3, kOctaveStart, kOctaveSeconds, 0.6}}, false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(
        TQReadAnOctaveHigh(renderOctaveTones(c.tones), kOctaveRate, kC4, kOctaveBefore, kOctaveAfter, kOctaveWindow),
        c.high)
        << c.what;
}

TEST(NoteOctaves, SubOctaveShareOfSilenceIsUnknown) {
  const std::vector<float> silence(static_cast<size_t>(kOctaveSeconds * kOctaveRate), 0.0f);
  EXPECT_EQ(TQSubOctaveShare(silence, kOctaveRate, kC4, kOctaveAfter, kOctaveWindow), -1);
  EXPECT_EQ(TQSubOctaveShare(renderOctaveTones({{kC3}}), kOctaveRate, 0.0, kOctaveAfter, kOctaveWindow), -1)
      << "no fundamental";
  EXPECT_NEAR(TQSubOctaveShare(renderOctaveTones({{kC4}}), kOctaveRate, kC4, kOctaveAfter, kOctaveWindow), 0.0, 0.01)
      << "a lone C4";
  EXPECT_FALSE(TQReadAnOctaveHigh(silence, kOctaveRate, kC4, kOctaveBefore, kOctaveAfter, kOctaveWindow));
}

}  // namespace
