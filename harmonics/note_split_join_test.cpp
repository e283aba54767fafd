// Tests of the note clean-up after an analysis: splitting at pitch jumps,
// drifts and attacks, joining continuing pieces, the decay trim and the
// whole clean-up.
#include "harmonics/note_split_join.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <numbers>
#include <string>
#include <utility>
#include <vector>

#include "audio_io/detected_pitch.h"
#include "audio_io/harmonic_synthesis.h"
#include "harmonics/test_notes.h"
#include "song/note_order.h"
#include "song/sample_blocks.h"

namespace {

class NoteSplitJoin : public NoteGroupTest {
 protected:
  void reset() {
    TearDown();
    SetUp();
  }
};

constexpr float kA3 = 220.0f;

// The frequency `semitones` above 220 Hz, nudged up until the pitch
// arithmetic sees at least that step (or, with `below`, just under it).
float stepAbove(float semitones) {
  const float base = getFloatSemitoneFromFrequency(kA3, 440.0f);
  float f = getFrequencyFromFloatSemitone(base + semitones, 440.0f);
  while (getFloatSemitoneFromFrequency(f, 440.0f) - base < semitones) f = std::nextafter(f, 1e9f);
  return f;
}

TEST_F(NoteSplitJoin, ObviousSplitAtAJumpOfNineTenthsOfASemitone) {
  struct Case {
    const char* what;
    float jumpTo;
    uint32_t notes;
  };
  const Case cases[] = {
      {"a step of 0.9 semitone splits", stepAbove(0.9f), 2},
      {"a step of 0.89 semitone does not", getFrequencyFromFloatSemitone(57.0f + 0.89f, 440.0f), 1},
      {"a step down of 2 semitones splits", getFrequencyFromFloatSemitone(55.0f, 440.0f), 2},
  };
  for (const Case& c : cases) {
    reset();
    NotesFound& n = toneNote(1.0f, 1.5f, kA3, {100, 50});
    setFundamental(n, [&](int32_t b) { return b < 25 ? kA3 : c.jumpTo; });
    TQPerformObviousNoteSplitting(setTQNoteFreqPitchAndAmp);
    ASSERT_EQ(count(), c.notes) << c.what;
    if (c.notes == 2) {
      EXPECT_FLOAT_EQ(note(0).harmonicEndTime, 1.25f) << c.what;
      EXPECT_FLOAT_EQ(note(1).harmonicStartTime, 1.25f) << c.what;
      EXPECT_NEAR(note(1).pitch[0].harmonicGroup->frequency[0], c.jumpTo, 0.01) << c.what;
    }
  }
}

TEST_F(NoteSplitJoin, ObviousSplitCutsAtEveryJumpInTurn) {
  NotesFound& n = toneNote(1.0f, 1.6f, kA3, {100});
  setFundamental(n, [](int32_t b) { return b < 20 ? kA3 : b < 40 ? 2 * kA3 : kA3; });
  TQPerformObviousNoteSplitting(setTQNoteFreqPitchAndAmp);
  ASSERT_EQ(count(), 3u);
  EXPECT_FLOAT_EQ(note(1).harmonicStartTime, 1.2f);
  EXPECT_FLOAT_EQ(note(2).harmonicStartTime, 1.4f);
}

TEST_F(NoteSplitJoin, RefusedSplitLeavesTheNoteWhole) {
  // The note starts 4 ms into a block: a cut one block in aligns back to
  // that block's start, less than 0.9 block after the note's start.
  NotesFound& n = toneNote(1.004f, 1.504f, kA3, {100});
  setFundamental(n, [](int32_t b) { return b < 1 ? kA3 : b < 20 ? 2 * kA3 : kA3; });
  TQPerformObviousNoteSplitting(setTQNoteFreqPitchAndAmp);
  EXPECT_EQ(count(), 1u) << "the later jump is not tried once the first is refused";
}

TEST_F(NoteSplitJoin, PercussiveAndGrouplessNotesAreNotSplit) {
  NotesFound& drum = toneNote(1.0f, 1.5f, kA3, {100});
  setFundamental(drum, [](int32_t b) { return b < 25 ? kA3 : 2 * kA3; });
  drum.pitch[0].harmonicGroup->flags |= kTQGroupPercussive;
  addNote(2.0f, 2.5f, kA3, false);
  TQPerformObviousNoteSplitting(setTQNoteFreqPitchAndAmp);
  TQPerformFinalNoteSplitting(setTQNoteFreqPitchAndAmp);
  EXPECT_EQ(count(), 2u);
}

TEST_F(NoteSplitJoin, JoiningThresholds) {
  struct Case {
    const char* what;
    float secondStart;
    float semitonesApart;
    double loudness;  // of the second's first block against the first's last
    bool joined;
  };
  const Case cases[] = {
      {"1 ms after the end, same pitch", 1.501f, 0, 1.0, true},
      {"20 ms after the end: the fit lost it a moment", 1.52f, 0, 1.0, true},
      {"20 ms after the end, 1.6 times as loud", 1.52f, 0, 1.6, false},
      {"30 ms after the end: a repeated note's gap", 1.53f, 0, 1.0, false},
      {"1 ms before the end", 1.499f, 0, 1.0, true},
      {"2 ms before the end", 1.498f, 0, 1.0, false},
      {"0.89 semitone apart", 1.5f, 0.89f, 1.0, true},
      {"0.9 semitone apart", 1.5f, 0.9f, 1.0, false},
      {"1.5 times as loud", 1.5f, 0, 1.5, true},
      {"1.6 times as loud: a new attack", 1.5f, 0, 1.6, false},
  };
  for (const Case& c : cases) {
    reset();
    toneNote(1.0f, 1.5f, kA3, {100, 100});
    const float f2 =
        c.semitonesApart == 0.9f ? stepAbove(0.9f) : getFrequencyFromFloatSemitone(57.0f + c.semitonesApart, 440.0f);
    NotesFound& second = toneNote(c.secondStart, 2.0f, f2, {100, 100});
    scaleBlock(second, 0, c.loudness);
    TQPerformFinalNoteJoining(setTQNoteFreqPitchAndAmp);
    ASSERT_EQ(count(), c.joined ? 1u : 2u) << c.what;
    if (c.joined) {
      EXPECT_FLOAT_EQ(note(0).harmonicEndTime, 2.0f) << c.what;
    }
  }
}

TEST_F(NoteSplitJoin, JoiningPrefersTheEarlierOfEqualCandidatesAndChainsPieces) {
  toneNote(1.0f, 1.5f, kA3, {100});
  toneNote(1.5f, 2.0f, kA3, {100});
  toneNote(1.5f, 1.8f, kA3, {100});
  toneNote(2.0f, 2.4f, kA3, {100});
  TQPerformFinalNoteJoining(setTQNoteFreqPitchAndAmp);
  ASSERT_EQ(count(), 2u);
  EXPECT_FLOAT_EQ(note(0).harmonicStartTime, 1.0f);
  EXPECT_FLOAT_EQ(note(0).harmonicEndTime, 2.4f) << "joined the 2.0 s piece, then the one after it";
  EXPECT_FLOAT_EQ(note(1).harmonicEndTime, 1.8f) << "the later equal candidate stays";
}

TEST_F(NoteSplitJoin, FinalSplittingAtPitchDrift) {
  struct Case {
    const char* what;
    float semitones;
    uint32_t notes;
  };
  const Case cases[] = {{"a drift of 2 semitones", 2.0f, 2}, {"a drift of half a semitone", 0.5f, 1}};
  for (const Case& c : cases) {
    reset();
    NotesFound& n = toneNote(1.0f, 2.0f, kA3, {100, 100});
    const float high = getFrequencyFromFloatSemitone(57.0f + c.semitones, 440.0f);
    setFundamental(n, [&](int32_t b) { return b < 50 ? kA3 : high; });
    TQPerformFinalNoteSplitting(setTQNoteFreqPitchAndAmp);
    ASSERT_EQ(count(), c.notes) << c.what;
    if (c.notes == 2) {
      // The cut goes to the block before the sharpest step among the scanned ones.
      EXPECT_NEAR(note(1).harmonicStartTime, 1.49f, 1e-5) << c.what;
    }
  }
}

// A short note whose fundamental holds A3 for 0.12 s and then moves a
// semitone up: the drift search's reference window, which leaves 0.1 s out
// at the start, straddles the move. A legato step the fit followed at its
// most a block (here a quarter semitone every 10 ms block) is split in the
// move, so that the new note starts where it began; a slide a tenth as fast
// a block and a vibrato of half a semitone either way keep the note whole,
// and so does the step when the fit also found the new note on its own
// (the piece split off would double it).
TEST_F(NoteSplitJoin, FinalSplittingAtALegatoStepFollowedAsAGlide) {
  struct Case {
    const char* what;
    std::function<float(int32_t)> semitones;  // above A3 at a group block
    uint32_t notes;
    bool newNoteFound = false;  // a note of the new pitch from 1.13 s
  };
  const auto ramp = [](float perBlock) {
    return [perBlock](int32_t b) { return std::clamp((b - 11) * perBlock, 0.0f, 1.0f); };
  };
  const Case cases[] = {
      {"a step a semitone up followed as a glide", ramp(0.25f), 2},
      {"a slide of a semitone over 0.1 s", ramp(0.1f), 1},
      {"a vibrato of half a semitone either way at 5.5 Hz",
       [](int32_t b) { return 0.5f * std::sin(2.0f * std::numbers::pi_v<float> * 5.5f * b * 0.01f); }, 1},
      {"the step when the new note was also found on its own", ramp(0.25f), 2, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    reset();
    NotesFound& n = toneNote(1.0f, 1.4f, kA3, {100, 100});
    setFundamental(n, [&](int32_t b) { return getFrequencyFromFloatSemitone(57.0f + c.semitones(b), 440.0f); });
    if (c.newNoteFound) toneNote(1.13f, 1.4f, getFrequencyFromFloatSemitone(58.0f, 440.0f), {100, 100});
    TQPerformFinalNoteSplitting(setTQNoteFreqPitchAndAmp);
    ASSERT_EQ(count(), c.notes);
    if (c.newNoteFound) {
      EXPECT_NEAR(note(0).harmonicEndTime, 1.4f, 1e-5) << "the gliding note left whole";
    } else if (c.notes == 2) {
      EXPECT_NEAR(note(1).harmonicStartTime, 1.13f, 0.011f) << "in the middle of the move (blocks 12-15)";
      const HarmonicGroup* g = note(1).pitch[0].harmonicGroup;
      EXPECT_NEAR(getFloatSemitoneFromFrequency(harmonicBlockFreq(g, 0, g->startBlock + 5), 440.0f), 58.0f, 0.01f)
          << "the second note on the new pitch";
    }
  }
}

TEST_F(NoteSplitJoin, FinalSplittingAtARisingAttack) {
  NotesFound& n = toneNote(1.0f, 2.0f, kA3, {100, 100});
  for (int32_t b = 50; b < 100; ++b) scaleBlock(n, b, 10.0);
  TQPerformFinalNoteSplitting(setTQNoteFreqPitchAndAmp);
  ASSERT_EQ(count(), 2u);
  EXPECT_NEAR(note(1).harmonicStartTime, 1.5f, 0.06f);
  EXPECT_GT(note(1).pitch[0].pitchAmplitude, note(0).pitch[0].pitchAmplitude);

  // A falling level is no attack.
  reset();
  NotesFound& fading = toneNote(1.0f, 2.0f, kA3, {1000, 1000});
  for (int32_t b = 50; b < 100; ++b) scaleBlock(fading, b, 0.1);
  TQPerformFinalNoteSplitting(setTQNoteFreqPitchAndAmp);
  EXPECT_EQ(count(), 1u);
}

TEST_F(NoteSplitJoin, FinalSplittingAtAReattackAfterADecay) {
  // A struck tone decays to 70 % over half a second, falls to a dip for
  // 50 ms as the key is released and rises afresh: the attack windows see
  // too little change across the dip, the re-attack search splits there.
  struct Case {
    const char* what;
    double dip;      // of the first level
    int32_t riseAt;  // block (10 ms) where the fresh rise starts
    uint32_t notes;
  };
  const Case cases[] = {
      {"a release and a fresh strike", 0.4, 50, 2},
      {"a shallow dip is the same note", 0.8, 50, 1},
      {"a strike 30 ms before the end is too short a piece", 0.4, 97, 1},
  };
  for (const Case& c : cases) {
    reset();
    NotesFound& n = toneNote(1.0f, 2.0f, kA3, {100, 100});
    for (int32_t b = 0; b < 100; ++b) {
      const int32_t since = b < c.riseAt ? b : b - c.riseAt;
      double level = 1.0 - 0.3 * since / 50.0;
      if (b >= c.riseAt - 5 && b < c.riseAt) level = c.dip;
      scaleBlock(n, b, level);
    }
    TQPerformFinalNoteSplitting(setTQNoteFreqPitchAndAmp);
    ASSERT_EQ(count(), c.notes) << c.what;
    if (c.notes == 2) {
      EXPECT_NEAR(note(1).harmonicStartTime, 1.0f + c.riseAt * 0.01f, 0.011f) << c.what;
    }
  }
}

TEST_F(NoteSplitJoin, FinalSplittingLeavesABobbingLevelWhole) {
  // A held chord tone whose level dips and recovers every few blocks, with
  // no fresh strike: the dips are as deep and the recoveries as high as a
  // re-attack's, but the level falls back at once instead of holding.
  struct Case {
    const char* what;
    double (*level)(int32_t block);  // of the first harmonic's, 10 ms blocks
  };
  const Case cases[] = {
      {"beating twenty times a second between 0.4 and 1",
       [](int32_t b) { return 0.7 + 0.3 * std::cos(2 * std::numbers::pi * b / 5.0); }},
      {"half the partials dropped from the group every other block",
       [](int32_t b) { return b % 2 == 1 ? 0.5 : 1.0; }},
  };
  for (const Case& c : cases) {
    reset();
    NotesFound& n = toneNote(1.0f, 2.0f, kA3, {100, 100});
    for (int32_t b = 0; b < 100; ++b) scaleBlock(n, b, c.level(b));
    TQPerformFinalNoteSplitting(setTQNoteFreqPitchAndAmp);
    EXPECT_EQ(count(), 1u) << c.what;
  }
}

TEST_F(NoteSplitJoin, FinalSplittingAtAChordToneStruckAgainWithTheNextChord) {
  // A piano chord tone at 220 Hz decays gently (to 40 % over half a second,
  // too gently over the last 120 ms for the re-attack search, too little
  // change across the stroke for the attack windows). At 1.5 s the next
  // chord starts a note of another pitch. Only where the tone's own
  // partials rise afresh there, not merely one that the new note's partial
  // falls on, was it struck again.
  struct Case {
    const char* what;
    float newNote;     // Hz of the note starting at 1.5 s; 0 none
    bool fundamental;  // the tone's fundamental rises at 1.5 s
    bool second;       // its second harmonic rises at 1.5 s
    uint32_t notes;    // of the tone's pitch
  };
  const Case cases[] = {
      {"struck again with a new note of another pitch", 277.18f, true, true, 2},
      {"held on under the new note", 277.18f, false, false, 1},
      {"only the partial the new note an octave up lies on rises", 440.0f, false, true, 1},
      {"the same rise with no note starting is no chord's stroke", 0.0f, true, true, 1},
  };
  for (const Case& c : cases) {
    reset();
    NotesFound& n = toneNote(1.0f, 2.0f, kA3, {100, 100});
    HarmonicGroup* g = n.pitch[0].harmonicGroup;
    for (int32_t b = 0; b < 100; ++b) {
      const double first = std::exp(-b / 55.0), again = b < 50 ? first : std::exp(-(b - 50) / 55.0);
      setHarmonicBlockAmp(g, 0, b, 100 * (c.fundamental ? again : first), 0);
      setHarmonicBlockAmp(g, 1, b, 100 * (c.second ? 1.5 * again : first), 0);
    }
    if (c.newNote > 0) toneNote(1.5f, 2.0f, c.newNote, {100, 100});
    TQPerformFinalNoteSplitting(setTQNoteFreqPitchAndAmp);
    std::vector<float> starts;
    for (uint32_t i = 0; i < count(); ++i)
      if (std::fabs(note(i).pitch[0].harmonicGroup->frequency[0] - kA3) < 1) starts.push_back(note(i).harmonicStartTime);
    ASSERT_EQ(starts.size(), c.notes) << c.what;
    if (c.notes == 2) {
      EXPECT_NEAR(starts[1], 1.5f, 0.011f) << c.what;
    }
  }
}

TEST_F(NoteSplitJoin, ShortAttackWindowsNeedAHighEnoughFundamental) {
  // Only the 0.05 s window fits a 0.3 s note, and only windows up to 0.08 s
  // fit a 0.4 s one.
  struct Case {
    const char* what;
    float frequency;
    float length;
    uint32_t notes;
  };
  const Case cases[] = {
      {"200 Hz tries the 0.05 s window", 200.0f, 0.3f, 2},
      {"140 Hz does not", 140.0f, 0.3f, 1},
      {"100 Hz tries the 0.08 s window", 100.0f, 0.4f, 2},
      {"70 Hz does not", 70.0f, 0.4f, 1},
  };
  for (const Case& c : cases) {
    reset();
    NotesFound& n = toneNote(1.0f, 1.0f + c.length, c.frequency, {100, 100});
    const int32_t end = n.pitch[0].harmonicGroup->endBlock;
    for (int32_t b = 12; b < end; ++b) scaleBlock(n, b, 10.0);
    TQPerformFinalNoteSplitting(setTQNoteFreqPitchAndAmp);
    EXPECT_EQ(count(), c.notes) << c.what;
  }
}

TEST_F(NoteSplitJoin, UpperHarmonicAttackNeedsMoreThanThreeHarmonics) {
  // The total stays level while the fourth harmonic rises: only the
  // upper-harmonic pass can see it.
  for (int harmonics : {4, 3}) {
    reset();
    NotesFound& n = toneNote(1.0f, 2.0f, kA3, {1000, 0, 0, 10});
    HarmonicGroup* g = n.pitch[0].harmonicGroup;
    for (int32_t b = 50; b < 100; ++b) {
      setHarmonicBlockAmp(g, 0, b, 10, 0);
      setHarmonicBlockAmp(g, 3, b, 1000, 0);
    }
    g->nHarmonics = static_cast<uint8_t>(harmonics);
    TQPerformFinalNoteSplitting(setTQNoteFreqPitchAndAmp);
    EXPECT_EQ(count(), harmonics == 4 ? 2u : 1u) << harmonics << " harmonics";
    if (harmonics == 3) g->nHarmonics = 32;
  }
}

TEST_F(NoteSplitJoin, RemoveDecayCutsTheQuietTail) {
  struct Case {
    const char* what;
    double tail;  // level of blocks 20.. against the attack
    float end;
  };
  const Case cases[] = {{"a tail at a tenth is cut", 0.1, 1.2f}, {"a tail at a quarter stays", 0.25, 1.5f}};
  for (const Case& c : cases) {
    reset();
    NotesFound& n = toneNote(1.0f, 1.5f, kA3, {1000});
    for (int32_t b = 20; b < 50; ++b) scaleBlock(n, b, c.tail);
    TQRemoveDecayFromNote(&n);
    EXPECT_FLOAT_EQ(note(0).harmonicEndTime, c.end) << c.what;
    EXPECT_EQ(note(0).pitch[0].harmonicGroup->endBlock, static_cast<int32_t>(std::lround((c.end - 1.0f) * 100)))
        << c.what;
    if (c.end < 1.5f) {
      EXPECT_FLOAT_EQ(note(0).purifiedEndTime, c.end) << c.what;
      EXPECT_FLOAT_EQ(TQNoteDurationScale(&note(0)), 1.0f) << c.what;
    }
  }
}

TEST_F(NoteSplitJoin, PurifiedTimesFollowTheCurrentTimesOfGroupedNotes) {
  NotesFound& grouped = toneNote(1.0f, 1.5f, kA3, {100});
  EXPECT_FLOAT_EQ(TQPurifiedNoteTimeStart(&grouped), 1.0f);
  EXPECT_FLOAT_EQ(TQPurifiedNoteTimeEnd(&grouped), 1.5f);
  EXPECT_FLOAT_EQ(grouped.purifiedStartTime, 1.0f);
  EXPECT_FLOAT_EQ(grouped.purifiedEndTime, 1.5f);
  NotesFound& plain = addNote(2.0f, 2.5f, kA3, false);
  EXPECT_FLOAT_EQ(TQPurifiedNoteTimeStart(&plain), 2.0f);
  EXPECT_FLOAT_EQ(plain.purifiedStartTime, -1.0f) << "no group: nothing stored";
}

TEST_F(NoteSplitJoin, ImpliedRootsWithoutAFundamentalAreRemoved) {
  struct Case {
    const char* what;
    std::initializer_list<double> harmonics;
    uint32_t notes;
  };
  const Case cases[] = {
      {"no fundamental, lowest partial the third", {0, 50, 1000, 800}, 0},
      {"no fundamental, the octave sounding", {0, 900, 1000, 800}, 1},
      {"a weak but present fundamental", {100, 50, 1000, 800}, 1},
      {"an ordinary tone", {1000, 500, 250}, 1},
  };
  for (const Case& c : cases) {
    reset();
    toneNote(1.0f, 2.0f, 110.0f, c.harmonics);
    TQRemoveImpliedRoots();
    EXPECT_EQ(count(), c.notes) << c.what;
  }
}

TEST_F(NoteSplitJoin, GhostsOfALouderSoundingNoteAreRemoved) {
  // A host at 220 Hz sounds from 1 s; a second group starts at 1.3 s.
  struct Case {
    const char* what;
    float start;
    float frequency;
    double level;
    uint32_t notes;
    float firstBlockAt = 0;  // Hz: the second group's first block, caught between pitches
  };
  const Case cases[] = {
      {"the octave, no louder than the host's second harmonic", 1.3f, 440.0f, 450, 1},
      {"the same pitch started again inside it", 1.3f, 220.0f, 600, 1},
      {"the twelfth, on the third harmonic", 1.3f, 660.0f, 200, 1},
      {"the octave with an attack of its own", 1.3f, 440.0f, 900, 2},
      {"the octave struck with the host", 1.0f, 440.0f, 450, 2},
      {"a fifth: on no harmonic", 1.3f, 330.0f, 300, 2},
      {"the octave louder than the host", 1.3f, 440.0f, 3000, 2},
      {"the octave with its first block between pitches", 1.3f, 440.0f, 450, 1, 440.0f * 1.04f},
  };
  for (const Case& c : cases) {
    reset();
    toneNote(1.0f, 2.0f, kA3, {1000, 400, 200});
    NotesFound& second = toneNote(c.start, 1.8f, c.frequency, {c.level});
    if (c.firstBlockAt > 0) {
      const int32_t first = second.pitch[0].harmonicGroup->startBlock;
      setFundamental(second, [&](int32_t b) { return b == first ? c.firstBlockAt : c.frequency; });
    }
    TQRemoveGhostNotes();
    ASSERT_EQ(count(), c.notes) << c.what;
    const uint32_t host = count() == 2 && note(0).pitch[0].frequency != kA3 ? 1 : 0;
    EXPECT_NEAR(note(host).pitch[0].frequency, kA3, 1.0) << c.what << ": the host stays";
  }
}

TEST_F(NoteSplitJoin, ShortFragmentsBesideALongerNoteOfANearPitchAreRemoved) {
  // A note at 220 Hz from 1 s to 2 s and a short note near it. A fragment
  // of its pitch that ends where it starts, or inside it, is its rise and
  // is joined to it, giving it its start.
  struct Case {
    const char* what;
    float start, end;
    float frequency;
    uint32_t notes;
    float longStart = 1.0f;  // where the long note starts after the pass
    double level = 300;      // the short note's fundamental; the long note's total is 1400
  };
  const float semitone = std::pow(2.0f, 1.0f / 12.0f);
  const Case cases[] = {
      {"40 ms inside, same pitch", 1.3f, 1.34f, kA3, 1},
      {"40 ms just before it, a semitone up", 0.95f, 0.99f, kA3 * semitone, 1},
      {"40 ms just after it", 2.01f, 2.05f, kA3, 1},
      {"80 ms is a note", 1.3f, 1.38f, kA3, 2},
      {"40 ms inside, a fifth away", 1.3f, 1.34f, kA3 * 1.5f, 1},
      {"40 ms against its end, a fifth away", 1.98f, 2.02f, kA3 * 1.5f, 1},
      {"40 ms just before it, a third away", 0.95f, 0.99f, kA3 * semitone * semitone * semitone, 2},
      {"40 ms well clear of it", 2.2f, 2.24f, kA3, 2},
      {"40 ms of its pitch ending where it starts", 0.96f, 1.0f, kA3, 1, 0.96f, 1000},
      {"40 ms of its pitch ending inside it", 0.98f, 1.02f, kA3, 1, 0.98f, 1000},
      {"40 ms of its pitch 10 ms before it", 0.95f, 0.99f, kA3, 1, 0.95f, 1000},
      // Longer pieces a step from it: its pitch sagging or swinging, when
      // quiet, is no note; a step played after it, a grace note before it
      // or a note struck with it is.
      {"90 ms a semitone below, inside it, quiet", 1.5f, 1.59f, kA3 / semitone, 1, 1.0f, 100},
      {"90 ms a semitone above against its end, quiet", 1.96f, 2.05f, kA3 * semitone, 1, 1.0f, 100},
      {"110 ms a semitone below as it ends, quiet", 1.99f, 2.1f, kA3 / semitone, 1, 1.0f, 100},
      {"90 ms a semitone below after it ended, as loud: a step", 2.0f, 2.09f, kA3 / semitone, 2, 1.0f, 1400},
      {"90 ms a semitone below well after it ended", 2.05f, 2.14f, kA3 / semitone, 2, 1.0f, 100},
      {"90 ms quiet, a semitone below, 50 ms into it", 1.05f, 1.14f, kA3 / semitone, 2, 1.0f, 100},
      {"90 ms quiet, a tone above, inside it", 1.5f, 1.59f, kA3 * semitone * semitone, 2, 1.0f, 100},
      {"130 ms quiet, a semitone below, inside it", 1.5f, 1.63f, kA3 / semitone, 2, 1.0f, 100},
  };
  for (const Case& c : cases) {
    reset();
    toneNote(1.0f, 2.0f, kA3, {1000, 400});
    toneNote(c.start, c.end, c.frequency, {c.level});
    ensureTQNotesInChronologicalOrder(-1, {.assignChords = true});  // as the clean-up keeps them
    TQRemoveNoteFragments(setTQNoteFreqPitchAndAmp);
    ASSERT_EQ(count(), c.notes) << c.what;
    if (c.notes != 1) continue;
    EXPECT_NEAR(note(0).harmonicStartTime, c.longStart, 1e-4) << c.what;
    EXPECT_NEAR(note(0).harmonicEndTime, 2.0f, 1e-4) << c.what;
    const HarmonicGroup* g = note(0).pitch[0].harmonicGroup;
    EXPECT_NEAR(harmonicBlockTotalAmp(g, g->endBlock - 1, 0), 1400, 1) << c.what << ": the long note's sound is kept";
    EXPECT_NEAR(harmonicBlockTotalAmp(g, g->startBlock, 0), c.longStart < 1.0f ? c.level : 1400, 1) << c.what;
  }
}

TEST_F(NoteSplitJoin, TheReleaseOfALowNoteIsNoNoteOfItsOwn) {
  // A low note at 110 Hz from 1 s to 2 s (1400 in all as it starts) and a
  // short piece after it. Damping the string sounds a faint burst at its
  // pitch; a note struck again is heard about as loud as the last.
  struct Case {
    const char* what;
    float start, end;
    float frequency;
    double level;
    uint32_t notes;
    bool rebowed = false;
  };
  const float low = kA3 / 2, semitone = std::pow(2.0f, 1.0f / 12.0f);
  const Case cases[] = {
      {"80 ms of its pitch 30 ms after it, faint: its release", 2.03f, 2.11f, low, 30, 2},
      {"80 ms a semitone above as it ends, faint: its release", 2.0f, 2.08f, low * semitone, 30, 2},
      {"80 ms of its pitch 30 ms after it, struck again", 2.03f, 2.11f, low, 700, 3},
      {"80 ms of its pitch, quiet but struck again", 2.03f, 2.11f, low, 140, 3},
      {"80 ms of its pitch well after it: a note of its own", 2.25f, 2.33f, low, 30, 3},
      {"80 ms a fifth above after it: another note", 2.03f, 2.11f, low * 1.5f, 30, 3},
      {"150 ms of its pitch after it: longer than a release", 2.03f, 2.18f, low, 30, 3},
      {"80 ms of its pitch, faint, as a note of its pitch follows: that note's opening", 2.03f, 2.11f, low, 30, 3,
       true},
  };
  for (const Case& c : cases) {
    reset();
    toneNote(1.0f, 2.0f, low, {1000, 400});
    toneNote(c.start, c.end, c.frequency, {c.level});
    // A note a fifth above, or with `rebowed` one of the low note's pitch,
    // 50 ms after the piece.
    toneNote(c.end + 0.05f, c.end + 0.5f, c.rebowed ? low : low * 1.5f, {1000, 400});
    ensureTQNotesInChronologicalOrder(-1, {.assignChords = true});
    TQRemoveNoteFragments(setTQNoteFreqPitchAndAmp);
    ASSERT_EQ(count(), c.notes) << c.what;
    EXPECT_FLOAT_EQ(note(0).harmonicStartTime, 1.0f) << c.what << ": the long note stays";
    EXPECT_FLOAT_EQ(note(0).harmonicEndTime, 2.0f) << c.what;
  }
}

TEST_F(NoteSplitJoin, TailsOfANoteUnderALouderNewNoteAreRemoved) {
  // A note at 220 Hz from 1 s to 1.5 s, and a piece of its pitch from
  // 1.5 s to 1.7 s; a note of another pitch starts near 1.5 s.
  struct Case {
    const char* what;
    float pieceFrequency;
    float pieceStart;
    double pieceLevel;
    float newStart;
    double newLevel;
    uint32_t notes;
    float oldOpening = kA3;  // the old note's first block, where the fit settles
    float newEnd = 2.0f;
  };
  const float third = kA3 * std::pow(2.0f, 4.0f / 12.0f);
  const float semitone = std::pow(2.0f, 1.0f / 12.0f);
  const Case cases[] = {
      {"a quiet tail as the new note starts", kA3, 1.5f, 100, 1.47f, 1000, 2},
      {"a tail the new note began 70 ms before", kA3, 1.5f, 100, 1.43f, 1000, 2},
      {"a tail the fit took the new note 90 ms after", kA3, 1.5f, 100, 1.59f, 1000, 2},
      {"a tail sagging a semitone as it dies away", kA3 / semitone, 1.5f, 100, 1.47f, 1000, 2},
      {"a tail of a note whose first block is a semitone off", kA3, 1.5f, 100, 1.47f, 1000, 2, kA3 * semitone},
      {"no louder new note: a note of its own", kA3, 1.5f, 600, 1.47f, 1000, 3},
      {"a new note well before it", kA3, 1.5f, 100, 1.3f, 1000, 3},
      {"a new note 150 ms after it", kA3, 1.5f, 100, 1.65f, 1000, 3},
      {"not of the old note's pitch", third * 1.5f, 1.5f, 100, 1.47f, 1000, 3},
      {"a third below the old note: a note of its own", kA3 / (semitone * semitone * semitone), 1.5f, 100, 1.47f,
       1000, 3},
      {"a gap after the old note", kA3, 1.55f, 100, 1.52f, 1000, 3},
      {"sounding on after the new note ended: the old pitch again", kA3, 1.5f, 100, 1.47f, 1000, 3, kA3, 1.65f},
  };
  for (const Case& c : cases) {
    reset();
    NotesFound& old = toneNote(1.0f, 1.5f, kA3, {1000, 400});
    setFundamental(old, [&](int32_t b) { return b == 0 ? c.oldOpening : kA3; });
    toneNote(c.pieceStart, 1.7f, c.pieceFrequency, {c.pieceLevel});
    toneNote(c.newStart, c.newEnd, third, {c.newLevel});
    TQRemoveNoteTails();
    EXPECT_EQ(count(), c.notes) << c.what;
    EXPECT_FLOAT_EQ(note(0).harmonicStartTime, 1.0f) << c.what << ": the old note stays";
  }
}

TEST_F(NoteSplitJoin, ANoteDoublingAnotherOfItsPitchFromTheSameAttackIsRemoved) {
  // A note at 220 Hz from 1 s to 2 s and a second note; where the second
  // doubles the first, the longer or earlier one is left alone.
  struct Case {
    const char* what;
    float start, end;
    float frequency;
    uint32_t notes;
    float keptEnd = 2.0f;  // the end of the note left first
  };
  const float semitone = std::pow(2.0f, 1.0f / 12.0f);
  const Case cases[] = {
      {"its pitch, 40 ms later, inside it", 1.04f, 1.6f, kA3, 1},
      {"its pitch, 60 ms later, ending after it", 1.06f, 2.1f, kA3, 1},
      {"its pitch, together with it, shorter", 1.0f, 1.5f, kA3, 1},
      {"its pitch, together with it, longer", 1.0f, 2.5f, kA3, 1, 2.5f},
      {"its pitch, 0.3 s later: struck again inside it", 1.3f, 1.8f, kA3, 2},
      {"its pitch, after it ended", 2.02f, 2.5f, kA3, 2},
      {"a semitone up, together with it", 1.0f, 1.5f, kA3 * semitone, 2},
      {"an octave up, together with it", 1.0f, 1.5f, 2 * kA3, 2},
  };
  for (const Case& c : cases) {
    reset();
    toneNote(1.0f, 2.0f, kA3, {1000, 400});
    toneNote(c.start, c.end, c.frequency, {600, 200});
    ensureTQNotesInChronologicalOrder(-1, {.assignChords = true});  // as the clean-up keeps them
    TQRemoveDoubledNotes();
    ASSERT_EQ(count(), c.notes) << c.what;
    EXPECT_FLOAT_EQ(note(0).harmonicStartTime, 1.0f) << c.what;
    if (c.notes == 1) {
      EXPECT_FLOAT_EQ(note(0).harmonicEndTime, c.keptEnd) << c.what << ": the longer note stays";
    }
  }
}

TEST_F(NoteSplitJoin, APieceOfAHeldToneLostUnderOtherNotesIsJoinedToIt) {
  // A tone at 220 Hz from 1 s to 1.5 s and a later piece of its pitch up to
  // 2 s; a note a fifth above sounds over the gap between them, or not.
  struct Case {
    const char* what;
    float pieceStart;
    double pieceLevel;  // the tone closes at 100
    float coverEnd;     // of the note a fifth above, from 0.9 s
    uint32_t notes;
  };
  const Case cases[] = {
      {"lost for 100 ms under a sounding note", 1.6f, 80, 2.2f, 2},
      {"lost for 190 ms", 1.69f, 80, 2.2f, 2},
      {"back as loud as it left", 1.6f, 100, 2.2f, 2},
      {"back louder: struck again", 1.6f, 150, 2.2f, 3},
      {"nothing sounding over the whole gap", 1.6f, 80, 1.55f, 3},
      {"a 300 ms gap", 1.8f, 80, 2.2f, 3},
  };
  for (const Case& c : cases) {
    reset();
    toneNote(0.9f, c.coverEnd, kA3 * 1.5f, {300, 300});
    toneNote(1.0f, 1.5f, kA3, {100, 100});
    toneNote(c.pieceStart, 2.0f, kA3, {c.pieceLevel, c.pieceLevel});
    TQJoinCoveredNotePieces(setTQNoteFreqPitchAndAmp);
    ASSERT_EQ(count(), c.notes) << c.what;
    if (c.notes == 2) {
      EXPECT_FLOAT_EQ(note(1).harmonicStartTime, 1.0f) << c.what;
      EXPECT_FLOAT_EQ(note(1).harmonicEndTime, 2.0f) << c.what;
    }
  }

  // The whole clean-up makes one note of the tone.
  reset();
  toneNote(0.9f, 2.2f, kA3 * 1.5f, {300, 300});
  toneNote(1.0f, 1.5f, kA3, {100, 100});
  toneNote(1.6f, 2.0f, kA3, {80, 80});
  EXPECT_TRUE(TQPurifyAudio(setTQNoteFreqPitchAndAmp));
  ASSERT_EQ(count(), 2u);
  EXPECT_FLOAT_EQ(note(1).harmonicEndTime, 2.0f);
}

TEST_F(NoteSplitJoin, ATracedCleanUpShowsTheNotesAsEachPassLeftThem) {
  // The held tone of the test above, lost for 100 ms under a fifth: the
  // covered-piece pass is the one that joins its two pieces.
  toneNote(0.9f, 2.2f, kA3 * 1.5f, {300, 300});
  toneNote(1.0f, 1.5f, kA3, {100, 100});
  toneNote(1.6f, 2.0f, kA3, {80, 80});
  std::vector<std::pair<std::string, uint32_t>> seen;
  EXPECT_TRUE(TQPurifyAudioTraced(setTQNoteFreqPitchAndAmp, [&](const char* pass) { seen.emplace_back(pass, count()); }));
  ASSERT_EQ(seen.size(), 19u);
  EXPECT_EQ(seen.front().first, "obvious splitting");
  EXPECT_EQ(seen.back().first, "short tones under notes");
  bool joined = false;  // from the covered-piece pass on
  for (const auto& [pass, notes] : seen) {
    joined |= pass == "covered pieces";
    EXPECT_EQ(notes, joined ? 2u : 3u) << "after " << pass;
  }
  EXPECT_EQ(count(), 2u) << "the same notes as the untraced clean-up";
}

// A 220 Hz tone of six partials (amplitude 1000 / h) over one second at
// 44.1 kHz, its level given by `level` (s -> scale), and a second tone of
// `other` Hz (none when 0) from `otherFrom` s on.
std::vector<float> gapTone(double (*level)(double), double other = 0, double otherFrom = 0) {
  constexpr uint32_t rate = 44100;
  std::vector<float> x(rate, 0.0f);
  for (size_t i = 0; i < x.size(); ++i) {
    const double t = static_cast<double>(i) / rate;
    for (int h = 1; h <= 6; ++h) {
      x[i] += static_cast<float>(level(t) * 1000.0 / h * std::sin(2 * std::numbers::pi * kA3 * h * t + 0.3 * h));
      if (other > 0 && t >= otherFrom)
        x[i] += static_cast<float>(1000.0 / h * std::sin(2 * std::numbers::pi * other * h * t + 0.7 * h));
    }
  }
  return x;
}

TEST(NoteSplitJoinGap, TheLevelRisesAfterAGapOnlyWhereTheToneWasStruckAgain) {
  // The fit lost the tone from 0.5 s to 0.65 s.
  constexpr uint32_t rate = 44100, window = 2205;  // 50 ms
  constexpr int64_t end = 22050, start = 28665;
  const double fifth = kA3 * 1.5;
  struct Case {
    const char* what;
    double (*level)(double);
    double other;  // Hz, from 0.55 s
    bool struck;
  };
  const Case cases[] = {
      {"held, decaying", [](double t) { return std::exp(-2.0 * t); }, 0, false},
      {"held, steady", [](double) { return 1.0; }, 0, false},
      {"held while a fifth above starts in the gap", [](double t) { return std::exp(-2.0 * t); }, fifth, false},
      {"damped in the gap, struck again at its end",
       [](double t) { return t < 0.5 ? std::exp(-2.0 * t) : t < 0.65 ? 0.02 : 1.0; }, 0, true},
      {"damped and struck again inside the gap",
       [](double t) { return t < 0.5 ? std::exp(-2.0 * t) : t < 0.58 ? 0.02 : 1.0; }, 0, true},
      {"struck again louder inside the gap, no damping",
       [](double t) { return t < 0.58 ? 0.3 * std::exp(-2.0 * t) : 1.0; }, 0, true},
  };
  for (const Case& c : cases) {
    const std::vector<float> x = gapTone(c.level, c.other, 0.55);
    const std::vector<double> neighbours = c.other > 0 ? std::vector<double>{c.other} : std::vector<double>{};
    const double rise = TQLevelRiseOverGap(x, rate, kA3, end, start, window, neighbours);
    EXPECT_GT(rise, 0.0) << c.what;
    if (c.struck)
      EXPECT_GT(rise, 2.5) << c.what;
    else
      EXPECT_LT(rise, 1.5) << c.what;
  }

  const std::vector<float> held = gapTone([](double) { return 1.0; });
  EXPECT_EQ(TQLevelRiseOverGap(std::vector<float>(held.size(), 0.0f), rate, kA3, end, start, window, {}), -1)
      << "silence";
  EXPECT_EQ(TQLevelRiseOverGap(held, rate, kA3, start, end, window, {}), -1) << "no gap";
}

TEST_F(NoteSplitJoin, SkeletonWaveShiftOfEachLayer) {
  const std::pair<int, double> cases[] = {{0, 0},    {1, -1.0 / 6}, {2, 1.0 / 6}, {3, -1.0 / 3}, {4, 1.0 / 3},
                                          {5, -0.5}, {6, 0.5},      {7, 0},       {-1, 0}};
  for (auto [layer, shift] : cases) EXPECT_DOUBLE_EQ(TQGetSkeletonWaveShift(layer), shift) << layer;
}

TEST_F(NoteSplitJoin, PurifyAudioTidiesTheTrack) {
  NotesFound& jump = toneNote(1.0f, 1.5f, kA3, {100, 100});
  setFundamental(jump, [](int32_t b) { return b < 25 ? kA3 : 2 * kA3; });
  toneNote(1.5f, 2.0f, 2 * kA3, {100, 100});  // continues the upper half
  note(1).noteFlags |= kTQNoteSensitivityComputed;
  note(1).sensitivity[2] = 200;
  g_TQSkipNoteCleanUp = true;
  EXPECT_TRUE(TQPurifyAudio(setTQNoteFreqPitchAndAmp));
  g_TQSkipNoteCleanUp = false;
  ASSERT_EQ(count(), 2u) << "held back: the notes stay as the analysis made them";
  EXPECT_FLOAT_EQ(note(0).harmonicEndTime, 1.5f);
  EXPECT_EQ(note(1).sensitivity[2], 200);
  EXPECT_TRUE(TQPurifyAudio(setTQNoteFreqPitchAndAmp));
  ASSERT_EQ(count(), 2u) << "split at the jump, then the upper half joined to the next note";
  EXPECT_FLOAT_EQ(note(1).harmonicStartTime, 1.25f);
  EXPECT_FLOAT_EQ(note(1).harmonicEndTime, 2.0f);
  EXPECT_NEAR(note(1).pitch[0].frequency, 2 * kA3, 0.5);
  for (uint32_t i = 0; i < count(); ++i) {
    const HarmonicGroup* g = note(i).pitch[0].harmonicGroup;
    for (int32_t b = g->startBlock; b < g->endBlock; ++b)
      ASSERT_EQ(g->centre[b - g->startBlock], g->frequency[b - g->startBlock]) << "note " << i << " block " << b;
    EXPECT_TRUE(note(i).noteFlags & kTQNoteSensitivityComputed);
    EXPECT_EQ(note(i).sensitivity[2], 0) << "recomputed";
  }
}

}  // namespace
