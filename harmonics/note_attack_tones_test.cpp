// Tests of the tones a plucked low string opens with: the measurement that
// tells such a tone from a real short note before a higher one (on sounds
// the test synthesises), and which pairs of notes may be a tone and the
// note it opens.
#include "harmonics/note_attack_tones.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "harmonics/test_notes.h"

namespace {

constexpr uint32_t kThumpRate = 44100;
constexpr double kThumpA1 = 55.0;
constexpr double kThumpCSharp2 = 69.3;  // four semitones over A1
constexpr double kThumpSeconds = 0.6;
// The tone's window: 0.15 s centred at 0.3 s.
constexpr int64_t kThumpCentre = static_cast<int64_t>(0.3 * kThumpRate);
constexpr uint32_t kThumpWindow = static_cast<uint32_t>(0.15 * kThumpRate);

// A sound from `start` s to the end of the signal: eight partials, partial h
// at `level` / h, or only the fundamental when `pure`.
struct ThumpSound {
  double f;
  double start = 0;
  double level = 1000;
  bool pure = false;
};

std::vector<float> renderThumps(const std::vector<ThumpSound>& sounds) {
  std::vector<float> x(static_cast<size_t>(kThumpSeconds * kThumpRate), 0.0f);
  for (const ThumpSound& s : sounds)
    for (size_t i = static_cast<size_t>(s.start * kThumpRate); i < x.size(); ++i) {
      const double t = static_cast<double>(i) / kThumpRate;
      for (int h = 1; h <= (s.pure ? 1 : 8); ++h)
        x[i] += static_cast<float>(s.level / h * std::sin(2 * M_PI * s.f * h * t + 0.3 * h));
    }
  return x;
}

TEST(NoteAttackTones, APureToneUnderANoteSoundingInItsSpanIsItsAttack) {
  struct Case {
    const char* what;
    std::vector<ThumpSound> sounds;
    bool attack;
  };
  const std::vector<Case> cases = {
      {"the thump under the plucked C#2", {{kThumpA1, 0, 1000, true}, {kThumpCSharp2, 0, 600}}, true},
      {"the thump under a C#2 plucked softer", {{kThumpA1, 0, 1000, true}, {kThumpCSharp2, 0, 350}}, true},
      {"A1 with its partials under C#2: a real note", {{kThumpA1}, {kThumpCSharp2, 0, 600}}, false},
      {"the pure tone alone", {{kThumpA1, 0, 1000, true}}, false},
      {"A1 played before C#2, which starts at the window's end", {{kThumpA1}, {kThumpCSharp2, 0.37, 1000}}, false},
      {"a pure A1 before C#2, which starts at the window's end",
       {{kThumpA1, 0, 1000, true}, {kThumpCSharp2, 0.37, 1000}},
       false},
  };
  for (const Case& c : cases) {
    const std::vector<float> x = renderThumps(c.sounds);
    const TQAttackToneMeasure m =
        TQMeasureAttackTone(x, kThumpRate, kThumpA1, kThumpCSharp2, kThumpCentre, kThumpWindow);
    EXPECT_EQ(TQIsAttackTone(m), c.attack)
        << c.what << ": the note at " << m.noteLevel << ", the tone's own partials at " << m.ownPartials;
  }
}

TEST(NoteAttackTones, ASilentToneOrNoFrequencyMeasuresNothing) {
  const std::vector<float> silence(static_cast<size_t>(kThumpSeconds * kThumpRate), 0.0f);
  const std::vector<float> note = renderThumps({{kThumpCSharp2}});
  for (const TQAttackToneMeasure& m :
       {TQMeasureAttackTone(silence, kThumpRate, kThumpA1, kThumpCSharp2, kThumpCentre, kThumpWindow),
        TQMeasureAttackTone(note, kThumpRate, 0.0, kThumpCSharp2, kThumpCentre, kThumpWindow),
        TQMeasureAttackTone(note, kThumpRate, kThumpA1, 0.0, kThumpCentre, kThumpWindow)}) {
    EXPECT_EQ(m.noteLevel, -1);
    EXPECT_EQ(m.ownPartials, -1);
    EXPECT_FALSE(TQIsAttackTone(m));
  }
}

class AttackTones : public NoteGroupTest {};

// A1 from 1.0 s to 1.15 s, under the note the cases put after it.
constexpr float kThumpStart = 1.0f, kThumpEnd = 1.15f;

TEST_F(AttackTones, OnlyANoteAThirdToASeventhAboveThatTheToneHandsOverToMayBeOpenedByIt) {
  struct Case {
    const char* what;
    float start, end, frequency;  // the note over the tone
    bool opened;
  };
  const float third = static_cast<float>(kThumpCSharp2);
  const std::vector<Case> cases = {
      {"a third up, starting with the tone", kThumpStart, 2.0f, third, true},
      {"a third up, taken up as the tone ends", 1.2f, 2.0f, third, true},
      {"a major seventh up, taken up 90 ms after the tone ends", 1.24f, 2.0f, 2 * kThumpA1 * 0.944f, true},
      {"starting 0.12 s after the tone ends", 1.27f, 2.0f, third, false},
      {"starting 50 ms before the tone", 0.95f, 2.0f, third, false},
      {"ending before the tone ends", kThumpStart, 1.1f, third, false},
      {"a semitone up", kThumpStart, 2.0f, kThumpA1 * 1.06f, false},
      {"an octave up", kThumpStart, 2.0f, 2 * kThumpA1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    toneNote(kThumpStart, kThumpEnd, kThumpA1, {100});
    toneNote(c.start, c.end, c.frequency, {60, 60, 60});
    EXPECT_EQ(TQNoteOpenedByAttackTone(0), c.opened ? 1 : -1);
    EXPECT_EQ(TQNoteOpenedByAttackTone(1), -1) << "the note above opens nothing";
    while (count()) TQRemoveNoteAndGroups(0);
  }
}

TEST_F(AttackTones, ATooLongOrTooHighToneOrAThumpUnderAThumpOpensNothing) {
  toneNote(kThumpStart, 1.4f, kThumpA1, {100});
  toneNote(1.1f, 2.0f, kThumpCSharp2, {60, 60, 60});
  EXPECT_EQ(TQNoteOpenedByAttackTone(0), -1) << "0.4 s is a note";
  while (count()) TQRemoveNoteAndGroups(0);
  toneNote(kThumpStart, kThumpEnd, 4 * kThumpA1, {100});
  toneNote(kThumpStart, 2.0f, 4 * kThumpCSharp2, {60, 60, 60});
  EXPECT_EQ(TQNoteOpenedByAttackTone(0), -1) << "A3 is no low string's";
  while (count()) TQRemoveNoteAndGroups(0);
  toneNote(kThumpStart, kThumpEnd, kThumpA1 / 2.5, {100});
  toneNote(kThumpStart, 2.0f, kThumpCSharp2 / 2.5, {60, 60, 60});
  EXPECT_EQ(TQNoteOpenedByAttackTone(0), -1) << "a 28 Hz thump is no bass note";
}

// Two strokes of C#2, each opened by its thump, the fit taking up only the
// second: the first thump opened the stroke it missed, not the second.
TEST_F(AttackTones, AToneStruckAgainBeforeTheNoteLeavesTheNoteToTheLaterTone) {
  toneNote(kThumpStart, kThumpEnd, kThumpA1, {100});
  toneNote(kThumpEnd, 1.3f, kThumpA1, {100});
  toneNote(1.2f, 2.0f, kThumpCSharp2, {60, 60, 60});
  EXPECT_EQ(TQNoteOpenedByAttackTone(0), -1);
  EXPECT_EQ(TQNoteOpenedByAttackTone(1), 2);
}

}  // namespace
