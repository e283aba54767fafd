/*
 * Checks how harmonic groups and notes get their instrument candidates, from the single measures
 * up to a pass over the track on worker threads. The tests build groups or notes with a known
 * spectrum, teach timbres for some instruments, run the identification and read the candidates
 * back. The measures of attack and vibrato are tested on hand-written amplitude and frequency
 * curves. State such as the taught timbres, the enabled instruments and the core count is global,
 * so the tests share the InstrumentTest fixture.
 */
#include "instruments/identification.h"

#include "instruments/instrument_states.h"
#include "instruments/test_instruments.h"

namespace {

using IdentificationTest = InstrumentTest;

// The expected counts follow from two workers a core, at most 16, and at least 16 notes for each
// worker. 40 notes give 40 / 16 = 2 workers however many cores there are, while 600 notes are
// limited by the cores: 2, 8 and 16. No notes still give one worker.
TEST_F(IdentificationTest, WorkerCountFollowsCoresButKeepsSixteenNotesAWorker) {
  struct Case {
    uint32_t notes;
    int cores;
    uint32_t workers;
  } cases[] = {{0, 8, 1}, {15, 8, 1}, {40, 8, 2}, {600, 8, 16}, {600, 1, 2}, {600, 4, 8}};
  for (const Case& c : cases) EXPECT_EQ(TQCalcInstIdsWorkerCount(c.notes, c.cores), c.workers) << c.notes;
}

// Ids 3 and 9 tie at 0.8 and come out in id order although 9 is set first. Id 12 with 0.09 misses
// the limit, so the fourth place holds the empty mark 0xFFFF. The last check shows that a chosen
// score is zeroed in the caller's array.
TEST_F(IdentificationTest, TopScorersTakeTheBestEightTiesToTheLowerIdNoneBelowATenth) {
  float score[512] = {}, quality[512] = {};
  score[9] = 0.8f, quality[9] = 4.6f;
  score[3] = 0.8f, quality[3] = 5;
  score[11] = 0.2f, quality[11] = 2;
  score[12] = 0.09f;
  HarmonicGroupInstrumentCandidate out[8];
  TQFillInstrumentCandidatesWithTopScorers(out, score, quality);
  EXPECT_EQ(out[0].instrumentId, 3);
  EXPECT_EQ(out[1].instrumentId, 9);
  EXPECT_EQ(out[1].secondScore, 5);  // 4.6 rounded
  EXPECT_EQ(out[2].instrumentId, 11);
  EXPECT_EQ(out[3].instrumentId, 0xFFFF);
  EXPECT_EQ(score[9], 0.0f);
}

TEST_F(IdentificationTest, AmbiguousPairs) {
  const uint16_t pairs[][2] = {{1, 2}, {2, 1}, {4, 5}, {7, 8}, {13, 14}, {14, 13}, {3, 0}, {9, 0}, {0, 0}};
  for (const auto& p : pairs) EXPECT_EQ(TQAmbiguousInstrumentId(p[0]), p[1]) << p[0];
}

// No timbre is taught here, so the kit ids 19 and 20 can come from the group flags alone.
TEST_F(IdentificationTest, PercussiveGroupsGetTheirKitWithoutTimbres) {
  NotesFound& drum = madeNote(0.1f, 0.3f, kFluteSpectrum, 200);
  drum.pitch[0].harmonicGroup->flags |= kTQGroupPercussive;
  NotesFound& perc = madeNote(0.5f, 0.7f, kFluteSpectrum, 200);
  perc.pitch[0].harmonicGroup->flags |= kTQGroupPercussive | kTQGroupPercussionNote;
  TQCalculateInstrumentIdsForNotes(true, true);
  const HarmonicGroupInstrumentCandidate& a = note(0).pitch[0].harmonicGroup->candidates[0];
  const HarmonicGroupInstrumentCandidate& b = note(1).pitch[0].harmonicGroup->candidates[0];
  EXPECT_EQ(a.instrumentId, 19);
  EXPECT_EQ(a.secondScore, 5);
  EXPECT_EQ(a.score, 1.0f);
  EXPECT_EQ(b.instrumentId, 20);
  // A percussive group identified on its own takes the first kit.
  HarmonicGroup* g = note(1).pitch[0].harmonicGroup;
  TQCalculateInstrumentIdsForGroup(g, -1);
  EXPECT_EQ(g->candidates[0].instrumentId, 19);
  EXPECT_EQ(g->candidates[1].instrumentId, 0xFFFF);
}

TEST_F(IdentificationTest, WithoutTimbresNoNoteGetsAnInstrument) {
  madeNote(0.1f, 0.4f, kFluteSpectrum, 523.25f);
  TQCalculateInstrumentIdsForNotes(true, true);
  EXPECT_EQ(note(0).pitch[0].harmonicGroup->candidates[0].instrumentId, 0xFFFF);
}

TEST_F(IdentificationTest, GroupsTakeTheInstrumentWhoseTimbreTheyHave) {
  teach(9, 72, kFluteSpectrum);
  teach(11, 72, kClarinetSpectrum);
  // 523.25 Hz is MIDI 72, the note both timbres were taught at, so the two groups differ in
  // spectrum only.
  HarmonicGroup* flute = madeGroup(10, 40, kFluteSpectrum, 523.25f);
  HarmonicGroup* clarinet = madeGroup(10, 40, kClarinetSpectrum, 523.25f);
  TQCalculateInstrumentIdsForGroup(flute, -1);
  TQCalculateInstrumentIdsForGroup(clarinet, -1);
  EXPECT_EQ(flute->candidates[0].instrumentId, 9);
  EXPECT_GT(flute->candidates[0].score, 0.9f);
  EXPECT_EQ(clarinet->candidates[0].instrumentId, 11);
  // Out of the flute's range (below MIDI 60) the flute is not considered.
  HarmonicGroup* low = madeGroup(10, 40, kFluteSpectrum, 220.0f);
  TQCalculateInstrumentIdsForGroup(low, -1);
  EXPECT_NE(low->candidates[0].instrumentId, 9);
  for (HarmonicGroup* g : {flute, clarinet, low}) {
    // A group made by madeGroup is released in two steps: first the memory it points to, then the
    // struct itself.
    freeHarmonicGroupMemory(g, false);
    std::free(g);
  }
}

TEST_F(IdentificationTest, ShortGroupIsScannedWithOneBlockWindows) {
  teach(9, 72, kFluteSpectrum);
  HarmonicGroup* g = madeGroup(10, 2, kFluteSpectrum, 523.25f);  // M = 3 blocks at 10 ms
  TQCalculateInstrumentIdsForGroup(g, -1);
  EXPECT_EQ(g->candidates[0].instrumentId, 9);
  EXPECT_EQ(TQCalcGroupTimbreVariability(g), 0.0f);
  freeHarmonicGroupMemory(g, false);
  std::free(g);
}

// With 4 cores the limit would be 8 workers, but 40 notes allow 2, so the pass does run on more
// than one thread. The null thread slots at the end show that the master has deleted its workers.
TEST_F(IdentificationTest, TrackIdentificationOnWorkersLabelsEveryNote) {
  g_NumberOfProcessorCores = 4;
  teach(9, 72, kFluteSpectrum);
  teach(11, 72, kClarinetSpectrum);
  for (int i = 0; i < 40; ++i)
    madeNote(0.1f + i * 0.3f, 0.35f + i * 0.3f, i < 20 ? kFluteSpectrum : kClarinetSpectrum, 523.25f);
  g_TQMaxSimultaneousNotes = 2;  // keep both instruments through adaptation
  TQCalculateInstrumentIdsForNotes(true, true);
  for (uint32_t i = 0; i < 40; ++i)
    EXPECT_EQ(note(i).pitch[0].harmonicGroup->candidates[0].instrumentId, i < 20 ? 9 : 11) << i;
  for (uint32_t s = 0; s < kTQMaxCalcInstIdsThreads; ++s) EXPECT_EQ(g_TQpCalcInstIdsThread[s], nullptr);
}

// Five flute notes stand against one clarinet note, and no two notes overlap. The adaptation keeps
// the flute and disables the clarinet, so even the clarinet-like last note may not be given id 11.
TEST_F(IdentificationTest, AdaptationToOneNoteAtATimeKeepsOneInstrument) {
  teach(9, 72, kFluteSpectrum);
  teach(11, 72, kClarinetSpectrum);
  for (int i = 0; i < 6; ++i)
    madeNote(0.1f + i * 0.3f, 0.35f + i * 0.3f, i < 5 ? kFluteSpectrum : kClarinetSpectrum, 523.25f);
  TQCalculateInstrumentIdsForNotes(true, false);
  EXPECT_FALSE(TQInstrumentIdDisabled(9));
  EXPECT_TRUE(TQInstrumentIdDisabled(11));
  EXPECT_TRUE(TQInstrumentIdDisabled(3));  // chosen by no note
  EXPECT_NE(note(5).pitch[0].harmonicGroup->candidates[0].instrumentId, 11);
}

TEST_F(IdentificationTest, AttackComparesTheEarlyPeakWithTheLaterMaximum) {
  // 100 blocks: 10 loud blocks, then a steady level at half.
  std::vector<double> one = {1000};
  HarmonicGroup* g = madeGroup(0, 100, one, 440);
  // The early peak of 2000 over the later level of 1000 gives 2.
  for (int b = 0; b < 100; ++b) amp(*g, 0, b) = b < 10 ? 2000 : 1000;
  EXPECT_NEAR(TQCalcGroupAttack(g), 2.0f, 1e-4);
  for (int b = 0; b < 100; ++b) amp(*g, 0, b) = b < 10 ? 100 : 0;  // later maximum below 1 counts as 1
  // 100 over 1 would be 100, so the expected 4 shows that the result is limited at the top.
  EXPECT_NEAR(TQCalcGroupAttack(g), 4.0f, 1e-4);
  freeHarmonicGroupMemory(g, false);
  std::free(g);
}

TEST_F(IdentificationTest, VibratoNeedsThreeHalfCyclesBeforeABreak) {
  std::vector<double> one = {1000};
  // +-0.5 semitone swing, 5 blocks (50 ms) per half-cycle, for 60 blocks,
  // then a jump of 5 semitones (a break).
  HarmonicGroup* g = madeGroup(0, 80, one, 440);
  for (int b = 0; b < 80; ++b) {
    const double phase = (b % 10) < 5 ? (b % 5) / 5.0 : 1 - (b % 5) / 5.0;  // triangle 0..1
    g->frequency[b] = static_cast<float>(440 * std::pow(2.0, (phase - 0.5) / 12));
    if (b >= 60) g->frequency[b] = static_cast<float>(440 * std::pow(2.0, 5 / 12.0));
  }
  const float broken = TQCalcGroupVibrato(g);
  EXPECT_GT(broken, 0.3f);
  EXPECT_LT(broken, 0.6f);
  // Copying from 20 blocks back, two full cycles of 10 blocks, carries the swing on in phase, so
  // the copy itself makes no break.
  for (int b = 60; b < 80; ++b) g->frequency[b] = g->frequency[b - 20];  // runs on to the end unbroken
  EXPECT_EQ(TQCalcGroupVibrato(g), 0.0f);
  for (int b = 0; b < 80; ++b) g->frequency[b] = 440;
  EXPECT_EQ(TQCalcGroupVibrato(g), 0.0f);
  freeHarmonicGroupMemory(g, false);
  std::free(g);
}

}  // namespace
