// Tests of the openings of tones heard first on an upper partial: the
// levels that tell such an opening from a real note above the tone (on
// sung tones with vibrato the test synthesises), and which pairs of notes
// may be an opening and its tone.
#include "harmonics/note_partial_openings.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "harmonics/test_notes.h"

namespace {

constexpr uint32_t kSungRate = 44100;
constexpr double kSungSeconds = 1.0;
constexpr double kSungA3 = 220.0;
constexpr uint32_t kSungWindow = static_cast<uint32_t>(0.06 * kSungRate);

// A tone from `start` to `end` (s) with six partials at the given
// amplitudes, its pitch swinging half a semitone either way at 5.5 Hz, as a
// sung tone's does; it swells in over 40 ms.
struct SungTone {
  double f;
  double start, end;
  std::vector<double> partials;
};

std::vector<float> renderSung(const std::vector<SungTone>& tones) {
  std::vector<float> x(static_cast<size_t>(kSungSeconds * kSungRate), 0.0f);
  for (const SungTone& t : tones) {
    double phase = 0;
    for (size_t i = 0; i < x.size(); ++i) {
      const double time = static_cast<double>(i) / kSungRate;
      const double f = t.f * std::pow(2.0, 0.5 / 12 * std::sin(2 * M_PI * 5.5 * time));
      phase += 2 * M_PI * f / kSungRate;
      if (time < t.start || time >= t.end) continue;
      const double swell = std::min(1.0, (time - t.start) / 0.04);
      for (size_t h = 0; h < t.partials.size(); ++h)
        x[i] += static_cast<float>(swell * t.partials[h] * std::sin((h + 1) * phase + 0.3 * h));
    }
  }
  return x;
}

int64_t sungSample(double seconds) { return static_cast<int64_t>(seconds * kSungRate); }

// A vowel's partials: the fundamental under the second and third.
const std::vector<double> kSungVowel = {300, 1000, 700, 200, 150, 100};

TEST(NotePartialOpenings, ATonesOwnPartialsRiseWithItsOpeningAndNotUnderARealNoteAbove) {
  // The opening is read from 0.4 s, the tone found from 0.55 s; the levels
  // are taken at 0.34 s, 0.46 s and 0.61 s.
  struct Case {
    const char* what;
    std::vector<SungTone> tones;
    int harmonic;
    bool opens;
  };
  const std::vector<Case> cases = {
      {"a sung A3 from the opening on, read an octave up first", {{kSungA3, 0.4, 1.0, kSungVowel}}, 2, true},
      {"the same read a twelfth up first", {{kSungA3, 0.4, 1.0, kSungVowel}}, 3, true},
      {"a sung A3 after a sung E3", {{kSungA3 * 0.75, 0.0, 0.4, kSungVowel}, {kSungA3, 0.4, 1.0, kSungVowel}}, 2, true},
      {"a real A4 sung before the A3", {{2 * kSungA3, 0.4, 0.55, kSungVowel}, {kSungA3, 0.55, 1.0, kSungVowel}}, 2, false},
      {"a real E5 sung before the A3", {{3 * kSungA3, 0.4, 0.55, kSungVowel}, {kSungA3, 0.55, 1.0, kSungVowel}}, 3, false},
      {"a real A4 over a faint A3 rising with it", {{2 * kSungA3, 0.4, 1.0, kSungVowel}, {kSungA3, 0.4, 1.0, {40, 0, 20}}}, 2, false},
      {"a real A4 over an A3 sung on from before",
       {{kSungA3, 0.0, 1.0, kSungVowel}, {2 * kSungA3, 0.4, 0.55, {600, 200, 100}}},
       2,
       false},
  };
  for (const Case& c : cases) {
    const std::vector<float> x = renderSung(c.tones);
    const TQOpeningLevels levels{TQToneOwnLevel(x, kSungRate, kSungA3, c.harmonic, sungSample(0.34), kSungWindow),
                                 TQToneOwnLevel(x, kSungRate, kSungA3, c.harmonic, sungSample(0.46), kSungWindow),
                                 TQToneOwnLevel(x, kSungRate, kSungA3, c.harmonic, sungSample(0.61), kSungWindow),
                                 TQToneHeldLevel(x, kSungRate, kSungA3, c.harmonic, sungSample(0.46), kSungWindow)};
    EXPECT_EQ(TQTonePresentInOpening(levels), c.opens)
        << c.what << ": before " << levels.before << ", inside " << levels.inside << ", found " << levels.found
        << ", held " << levels.held;
  }
}

TEST(NotePartialOpenings, NothingToCompareIsNoOpening) {
  const std::vector<float> silence(static_cast<size_t>(kSungSeconds * kSungRate), 0.0f);
  EXPECT_EQ(TQToneOwnLevel(silence, kSungRate, kSungA3, 2, sungSample(0.5), kSungWindow), 0);
  EXPECT_EQ(TQToneOwnLevel(silence, kSungRate, kSungA3, 1, sungSample(0.5), kSungWindow), -1);
  EXPECT_EQ(TQToneOwnLevel(silence, kSungRate, 0.0, 2, sungSample(0.5), kSungWindow), -1);
  EXPECT_EQ(TQToneHeldLevel(silence, kSungRate, kSungA3, 1, sungSample(0.5), kSungWindow), -1);
  EXPECT_FALSE(TQTonePresentInOpening({0, 0, 0, 0}));
  EXPECT_FALSE(TQTonePresentInOpening({-1, 10, 10, 10}));
}

class PartialOpenings : public NoteGroupTest {};

// A3 from 1.15 s to 2 s, after the notes the cases put before it.
constexpr float kSungToneStart = 1.15f, kSungToneEnd = 2.0f;

TEST_F(PartialOpenings, OnlyANoteOnAPartialOfALaterToneSoundingIntoItMayOpenIt) {
  struct Case {
    const char* what;
    float start, end, frequency;  // the note before the tone
    int harmonic;
    float toneEnd = kSungToneEnd;
    float tone = kSungA3;  // Hz
  };
  const std::vector<Case> cases = {
      {"the octave ending where the tone starts", 1.0f, kSungToneStart, 2 * kSungA3, 2},
      {"the octave before a tone as long as it came first", 1.0f, 1.2f, 2 * kSungA3, 2, 1.31f},
      {"the octave before a shorter reading of the tone's pitch", 1.0f, 1.2f, 2 * kSungA3, 0, 1.25f},
      {"the octave sounding on well into the tone", 1.0f, 1.6f, 2 * kSungA3, 2},
      {"the twelfth", 1.0f, 1.2f, 3 * kSungA3, 3},
      {"two octaves up", 1.0f, 1.2f, 4 * kSungA3, 0},
      {"the octave ending just before the tone", 1.0f, 1.13f, 2 * kSungA3, 2},
      {"the octave ending 70 ms before the tone", 1.0f, 1.08f, 2 * kSungA3, 0},
      {"the octave struck with the tone", 1.13f, 1.3f, 2 * kSungA3, 0},
      {"the octave beginning 0.4 s before the tone", 0.75f, 1.3f, 2 * kSungA3, 0},
      {"the octave outlasting the tone", 1.0f, 2.1f, 2 * kSungA3, 0},
      {"a note between the partials", 1.0f, 1.2f, 2.5f * kSungA3, 0},
      {"a note on the tone's fifth partial", 1.0f, 1.2f, 5 * kSungA3, 0},
      {"the octave of a low tone", 1.0f, 1.2f, kSungA3, 0, kSungToneEnd, kSungA3 / 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    toneNote(c.start, c.end, c.frequency, {100});
    toneNote(kSungToneStart, c.toneEnd, c.tone, {30, 100, 60});
    EXPECT_EQ(TQPartialOpeningHarmonic(0, 1), c.harmonic);
    EXPECT_EQ(TQPartialOpeningHarmonic(1, 0), 0) << "the later note opens nothing";
    while (count()) TQRemoveNoteAndGroups(0);
  }
}

// A note slurred from the tone before it starts on that tone's pitch: the
// octave of the tone before is no opening of it.
TEST_F(PartialOpenings, ANoteStartingOnThePitchItIsSlurredFromOpensNothing) {
  const float before = kSungA3 * 0.89f;  // G3
  toneNote(1.0f, kSungToneStart, 2 * before, {100});
  NotesFound& tone = toneNote(kSungToneStart, kSungToneEnd, kSungA3, {30, 100, 60});
  HarmonicGroup* g = tone.pitch[0].harmonicGroup;
  for (int32_t b = 0; b < 12; ++b) g->frequency[b] = before;
  EXPECT_EQ(TQPartialOpeningHarmonic(0, 1), 0);
  for (int32_t b = 0; b < 12; ++b) g->frequency[b] = kSungA3;
  EXPECT_EQ(TQPartialOpeningHarmonic(0, 1), 0) << "nor is it the octave of the pitch the note holds";
}

// A third note sounding in the opening with a partial on one of the tone's
// own hides whether the tone sounds there.
TEST_F(PartialOpenings, ANoteSoundingOnTheTonesOwnPartialsLeavesTheOpeningAlone) {
  struct Case {
    const char* what;
    float frequency;  // Hz, the third note's, sounding from 0.9 s to 1.3 s
    int harmonic;
  };
  const std::vector<Case> cases = {
      {"E3, its octave on the tone's third partial", 1.5f * kSungA3, 0},
      {"A4, on the opening's own partials", 2 * kSungA3, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    toneNote(1.0f, kSungToneStart, 2 * kSungA3, {100});
    toneNote(kSungToneStart, kSungToneEnd, kSungA3, {30, 100, 60});
    toneNote(0.9f, 1.3f, c.frequency, {100});
    EXPECT_EQ(TQPartialOpeningHarmonic(0, 1), c.harmonic);
    while (count()) TQRemoveNoteAndGroups(0);
  }
}

}  // namespace
