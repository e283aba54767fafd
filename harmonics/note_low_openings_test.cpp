// Tests of the openings of low tones read on their upper partials: the
// measurement that tells such an opening from a real note above the tone
// (the tone's own partials against those the note holds, on tones the test
// synthesises), which pairs of notes may be an opening and its tone, and
// the join that makes them one note.
#include "harmonics/note_low_openings.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "harmonics/test_notes.h"
#include "song/sample_blocks.h"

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

class LowToneOpenings : public NoteGroupTest {};

// A1 from 1.12 s to 2 s, after the notes the cases put before it.
constexpr float kToneStart = 1.12f, kToneEnd = 2.0f;

TEST_F(LowToneOpenings, OnlyANoteOnAPartialOfALowToneHandingOverToItMayOpenIt) {
  struct Case {
    const char* what;
    float start, end, frequency;  // the note before the tone
    float tone;                   // Hz
    int harmonic;
  };
  const std::vector<Case> cases = {
      {"the octave ending where the tone starts", 1.0f, kToneStart, 2 * kA1, kA1, 2},
      {"the twelfth overlapping the tone's first blocks", 1.0f, 1.2f, 3 * kA1, kA1, 3},
      {"the twelfth ending just before the tone", 0.9f, 1.1f, 3 * kA1, kA1, 3},
      {"two octaves up", 1.0f, kToneStart, 4 * kA1, kA1, 0},
      {"a short octave ending 70 ms before the tone", 1.0f, 1.05f, 2 * kA1, kA1, 0},
      {"the octave beginning 0.4 s before the tone", 0.72f, kToneStart, 2 * kA1, kA1, 0},
      {"the octave sounding on well into the tone", 1.0f, 1.4f, 2 * kA1, kA1, 0},
      {"a note between the partials", 1.0f, kToneStart, 2.5f * kA1, kA1, 0},
      {"a note on the tone's fifth partial", 1.0f, kToneStart, 5 * kA1, kA1, 0},
      {"the octave of a tone that is not low", 1.0f, kToneStart, 8 * kA1, 4 * kA1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    toneNote(c.start, c.end, c.frequency, {100});
    toneNote(kToneStart, kToneEnd, c.tone, {30, 100, 60});
    EXPECT_EQ(TQOpeningHarmonic(0, 1), c.harmonic);
    EXPECT_EQ(TQOpeningHarmonic(1, 0), 0) << "the later note opens nothing";
    while (count()) TQRemoveNoteAndGroups(0);
  }
}

// A third note sounding over the opening with a partial on one of the
// tone's own partials hides whether the tone sounds there; one whose
// partials all lie on the opening's leaves the question open.
TEST_F(LowToneOpenings, ANoteSoundingOnTheTonesOwnPartialsLeavesTheOpeningAlone) {
  struct Case {
    const char* what;
    float frequency;  // Hz, the third note's, sounding from 0.9 s to 1.3 s
    int harmonic;
  };
  const std::vector<Case> cases = {
      {"E2, its octave on the tone's third partial", 1.5f * kA1, 0},
      {"the tone's pitch an octave down", 0.5f * kA1, 0},
      {"A3, on the opening's own partials", 4 * kA1, 2},
      {"D#3, on no partial of the tone", 2.8f * kA1, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    toneNote(1.0f, kToneStart, 2 * kA1, {100});
    toneNote(kToneStart, kToneEnd, kA1, {30, 100, 60});
    toneNote(0.9f, 1.3f, c.frequency, {100});
    EXPECT_EQ(TQOpeningHarmonic(0, 1), c.harmonic);
    while (count()) TQRemoveNoteAndGroups(0);
  }
}

// The tone's own pitch struck before the opening, its first third read off
// its pitch (a pluck's thump): sounding on until the tone starts, the
// opening is its partial; ending inside the opening, the opening is the
// pitch struck again, and opens the tone.
TEST_F(LowToneOpenings, AnEarlierStrokeOfTheTonesPitchSoundingThroughTheOpeningKeepsIt) {
  struct Case {
    const char* what;
    float start, end;  // s, the earlier stroke of A1
    int harmonic;
  };
  const std::vector<Case> cases = {
      {"sounding from before the opening until the tone", 0.8f, kToneStart, 0},
      {"ending as the opening begins", 0.8f, 1.02f, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    toneNote(1.0f, kToneStart, 2 * kA1, {100});
    toneNote(kToneStart, kToneEnd, kA1, {30, 100, 60});
    NotesFound& earlier = toneNote(c.start, c.end, kA1, {30, 100, 60});
    const HarmonicGroup* g = earlier.pitch[0].harmonicGroup;
    const int32_t settled = g->startBlock + (g->endBlock - g->startBlock) / 3;
    setFundamental(earlier, [&](int32_t b) { return b < settled ? 0.53f * kA1 : kA1; });
    EXPECT_EQ(TQOpeningHarmonic(0, 1), c.harmonic);
    while (count()) TQRemoveNoteAndGroups(0);
  }
}

// The low tone taken late after its octave: joined, the two are one note
// that starts where the octave started, at the tone's pitch, and ends where
// the tone ended.
TEST_F(LowToneOpenings, AJoinedOpeningAndItsToneAreOneNoteFromTheOpeningsStartAtTheTonesPitch) {
  toneNote(1.0f, kToneStart, 2 * kA1, {100});
  toneNote(kToneStart, kToneEnd, kA1, {30, 100, 60});
  const int midi = note(1).pitch[0].midiPitch;
  TQJoinOpeningToTone(0, 1);
  ASSERT_EQ(count(), 1u);
  const NotesFound& n = note(0);
  EXPECT_NEAR(n.harmonicStartTime, 1.0f, 0.011f);
  EXPECT_FLOAT_EQ(n.harmonicEndTime, kToneEnd);
  EXPECT_EQ(n.pitch[0].midiPitch, midi);
  const HarmonicGroup* g = n.pitch[0].harmonicGroup;
  ASSERT_NE(g, nullptr);
  EXPECT_NEAR(g->frequency[0], kA1, 0.5);
  EXPECT_EQ(g->endBlock - g->startBlock, static_cast<int32_t>(sampleBlockFromTime(kToneEnd)) -
                                             static_cast<int32_t>(sampleBlockFromTime(n.harmonicStartTime)));
}

}  // namespace
