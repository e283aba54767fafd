// Tests of the pitch and phase functions.
#include "song/pitch_functions.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "song/note_blocks.h"
#include "song/sample_blocks.h"
#include "song/test_song.h"

namespace {

using PitchFunctions = SongEditTest;

// Looks the note up again on every call, so an edit that replaces the notes or the group leaves no
// stale pointer in a test; note i must exist in track 0.
HarmonicGroup* noteGroup(uint32_t i) { return tunewrightTracks.track[0].notes[i].pitch[0].harmonicGroup; }

// A stand-alone copy of a group's per-block data with absolute blocks.
HarmonicGroup* copyOf(const HarmonicGroup* g, int32_t offset) {
  // Zeroed so that fields not copied below start out null or 0. The caller owns the result and
  // releases it with freeCopy.
  auto* c = static_cast<HarmonicGroup*>(std::calloc(1, sizeof(HarmonicGroup)));
  allocateHarmonicGroupMemory(c, static_cast<uint32_t>(g->endBlock - g->startBlock), false, g->nLayers, g->nHarmonics,
                              0);
  // The offset moves only the block range; per-block arrays stay indexed from 0, whatever
  // startBlock is.
  c->startBlock = g->startBlock + offset;
  c->endBlock = g->endBlock + offset;
  c->nHarmonics = g->nHarmonics;
  const int32_t n = g->endBlock - g->startBlock;
  for (int32_t b = 0; b < n; ++b) c->frequency[b] = g->frequency[b];
  for (int h = 0; h < g->nHarmonics; ++h) {
    c->harmonics[h]->multiple = g->harmonics[h]->multiple;
    for (int32_t b = 0; b < n; ++b) {
      c->harmonics[h]->amplitudes[b] = g->harmonics[h]->amplitudes[b];
      c->harmonics[h]->phases[b] = g->harmonics[h]->phases[b];
    }
  }
  return c;
}

void freeCopy(HarmonicGroup* c) {
  // The group's contents go first, because their pointers live in the struct that std::free then
  // releases.
  deleteHarmonicGroup(c, false, false);
  std::free(c);
}

TEST_F(PitchFunctions, ShiftIsLimitedToTheEditorRange) {
  NotesFound& n = addNote(1.0f, 1.5f, static_cast<float>(getFrequencyFromSemitone(96, 440.0f)));
  n.pitch[0].midiPitch = 96;
  TQShiftNotePitch(0, 0, 2.0f, {});
  // A shift beyond the limit is refused whole, not cut down to the nearest pitch that fits.
  EXPECT_EQ(note(0).pitch[0].midiPitch, 96) << "MIDI 98 lies above 2217 Hz";
  TQShiftNotePitch(0, 0, 0.005f, {});
  EXPECT_EQ(note(0).pitch[0].midiPitch, 96) << "too small a shift";
  TQShiftNotePitch(0, 0, 1.0f, {});
  EXPECT_EQ(note(0).pitch[0].midiPitch, 97);
  EXPECT_FLOAT_EQ(harmonicBlockFreq(noteGroup(0), 0, 10), 2217.0f)
      << "the blocks follow the pitch, held within the editor's range (MIDI 97 is 2217.46 Hz)";
}

TEST_F(PitchFunctions, PhasesFollowTheSourceWithARunningOffset) {
  addNote(1.0f, 1.1f, 100.0f);
  HarmonicGroup* g = noteGroup(0);
  for (int32_t b = 0; b < 10; ++b) g->harmonics[0]->phases[b] = static_cast<uint16_t>(1000 * b);
  // Taken before the phases are overwritten, so it still holds the ramp the recalculation has to
  // bring back.
  HarmonicGroup* source = copyOf(g, 0);
  // Same frequencies: the phases are the source's.
  for (int32_t b = 0; b < 10; ++b) g->harmonics[0]->phases[b] = 7;
  TQRecalcNotePhases(g, source, 0, nullptr);
  for (int32_t b = 0; b < 10; ++b) EXPECT_NEAR(g->harmonics[0]->phases[b], 1000 * b, 1) << b;
  // Raised by 1 Hz: each block carries 2 pi x 1 Hz x one block more.
  for (int32_t b = 0; b < 10; ++b) g->frequency[b] = 101.0f;
  TQRecalcNotePhases(g, source, 0, nullptr);
  // Block b is ahead by b steps: block 0 by none, block 9 by nine. With ten blocks to this 0.1 s
  // note a step is 2 pi x 0.01, about 0.063 radians.
  const double step = kTQTwoPi * kBlock * 1.0;
  for (int32_t b = 0; b < 10; ++b)
    EXPECT_NEAR(harmonicBlockPhase(g, 0, b, 0), std::fmod(1000 * b * kTQPhaseDecode + b * step, kTQTwoPi), 1e-3) << b;
  // Without a source the phases are cleared; blocks without a phase stay so.
  g->harmonics[1]->phases[3] = kTQNoPhase;
  TQRecalcNotePhases(g, nullptr, -1, nullptr);
  EXPECT_EQ(g->harmonics[0]->phases[4], kTQNoPhase);
  freeCopy(source);
}

TEST_F(PitchFunctions, PhaseJumpIsCarriedIntoTheSelectedFollowerOnly) {
  addNote(1.0f, 1.1f, 100.0f);
  addNote(1.1f, 1.2f, 101.0f);  // within 1.3 semitones, no gap
  addNote(1.2f, 1.3f, 120.0f);  // 3 semitones away from its predecessor
  for (uint32_t i = 0; i < 3; ++i)
    for (int32_t b = 0; b < 10; ++b) noteGroup(i)->harmonics[0]->phases[b] = 0;
  HarmonicGroup* source = copyOf(noteGroup(0), static_cast<int32_t>(sampleBlockFromTime(1.0)));
  // The source covers blocks 0 up to but not including 10, matching its ten entries.
  source->startBlock = 0;
  source->endBlock = 10;
  // Changed only after the copy was made, so the source still says 100 Hz. A 2 Hz difference over
  // 0.1 s drifts by about 0.2 of a turn, which is the jump at the note's end.
  for (int32_t b = 0; b < 10; ++b) noteGroup(0)->frequency[b] = 102.0f;  // the edit
  // The edited note 0 is not listed; the followers are, since only selected notes take the jump.
  TQSelectedNote selection[] = {{1, 0}, {2, 0}};
  g_TQSelectedNotes = selection;
  g_TQnSelectedNotes = 2;
  TQRecalcNotePhases(0, source, nullptr, nullptr);
  const double follower = harmonicBlockPhase(noteGroup(1), 0, 5, 0);
  EXPECT_GT(follower, 0.01) << "the follower carries the jump";
  // The follower's own frequency did not change, so its offset is constant and does not grow from
  // block to block.
  EXPECT_NEAR(harmonicBlockPhase(noteGroup(1), 0, 0, 0), follower, 1e-3) << "the same jump on every block";
  // Note 2 is selected and joins without a gap, so the pitch distance alone stops the jump here.
  EXPECT_EQ(noteGroup(2)->harmonics[0]->phases[5], 0) << "a follower 3 semitones away ends the chain";
  // The global points at a local array and must be cleared before that goes out of scope.
  g_TQSelectedNotes = nullptr;
  g_TQnSelectedNotes = 0;
  freeCopy(source);
}

TEST_F(PitchFunctions, ADragOfSeveralNotesKeepsItsPhaseOffsetsInTheTable) {
  addNote(1.0f, 1.1f, 100.0f);
  addNote(1.1f, 1.2f, 101.0f);
  for (int32_t b = 0; b < 10; ++b) noteGroup(0)->harmonics[0]->phases[b] = 0;
  HarmonicGroup* source = copyOf(noteGroup(0), 0);
  source->startBlock = 0;
  source->endBlock = 10;
  TQSelectedNote selection[] = {{0, 0}, {1, 0}};
  g_TQSelectedNotes = selection;
  g_TQnSelectedNotes = 2;
  // Puts phases and frequencies back to the same state before each recalculation; a jump is added
  // to the phases present, so leftovers would build up across runs.
  auto run = [&](float* offsets) {
    for (uint32_t i = 0; i < 2; ++i)
      for (int32_t b = 0; b < 10; ++b) noteGroup(i)->harmonics[0]->phases[b] = 0;
    for (int32_t b = 0; b < 10; ++b) noteGroup(0)->frequency[b] = 102.0f;
    TQRecalcNotePhases(0, source, nullptr, offsets);
  };
  run(nullptr);
  const double edited = harmonicBlockPhase(noteGroup(0), 0, 5, 0);
  const double jump = harmonicBlockPhase(noteGroup(1), 0, 5, 0);
  // Stops the test here if there is no jump, as the comparisons with it below would then prove
  // nothing.
  ASSERT_GT(jump, 0.01);

  // The table: the follower's jump is recorded against it, and the edited
  // note takes the offset its own entry holds.
  std::vector<float> offsets(2 * kTQPhaseOffsetLayers * kTQPhaseOffsetMultiples, 0.0f);
  // Entry 0, layer 0, multiple 1 is index 0; the same multiple of entry 1 is index 1 x 8 x 48 =
  // 384.
  offsets[phaseOffsetIndex(0, 0, 1)] = 0.5f;
  run(offsets.data());
  // The follower gets the jump alone: the 0.5 set for the edited note is not passed on.
  EXPECT_NEAR(harmonicBlockPhase(noteGroup(1), 0, 5, 0), jump, 1e-3);
  EXPECT_NEAR(offsets[phaseOffsetIndex(1, 0, 1)], jump, 1e-3);
  EXPECT_NEAR(harmonicBlockPhase(noteGroup(0), 0, 5, 0), std::fmod(edited + 0.5, kTQTwoPi), 1e-3);

  // Judged as it was before the drag, the edited note ended earlier: no
  // follower joins it, and the table keeps no jump for it.
  NotesFound before[2] = {note(0), note(1)};
  // Ending at 1.05 s leaves a gap of 0.05 s before the follower's start at 1.1 s.
  before[0].harmonicEndTime = 1.05f;
  // Indexed by selection entry, which here equals the note index because the selection is notes 0
  // and 1 in order.
  g_TQOriginalNotes = before;
  // Clears the jump recorded by the previous run, which would otherwise still be there for the
  // zero check.
  std::fill(offsets.begin(), offsets.end(), 0.0f);
  run(offsets.data());
  EXPECT_EQ(noteGroup(1)->harmonics[0]->phases[5], 0);
  EXPECT_EQ(offsets[phaseOffsetIndex(1, 0, 1)], 0.0f);
  g_TQOriginalNotes = nullptr;
  g_TQSelectedNotes = nullptr;
  g_TQnSelectedNotes = 0;
  freeCopy(source);
}

TEST_F(PitchFunctions, FormantFactorStartsAtOne) {
  addNote(1.0f, 1.5f);
  TQShiftNoteFormant(0, 0, 12.0f);
  // Twelve semitones are an octave, a factor of 2^(12/12) = 2, so a starting factor of 1 gives 2.
  EXPECT_FLOAT_EQ(noteGroup(0)->formantShift, 2.0f);
  noteGroup(0)->flags |= kTQGroupPercussive;
  TQShiftNoteFormant(0, 0, 12.0f);
  EXPECT_FLOAT_EQ(noteGroup(0)->formantShift, 2.0f) << "percussive groups keep their formants";
}

TEST_F(PitchFunctions, SlideAndVibratoFunctions) {
  // 440 Hz is semitone 69. Halfway through the range the upward slide with slope 0 has gained a
  // full semitone, while the downward one with slope 1 has lost half.
  EXPECT_NEAR(freqFuncSlideUp(1.0, 2.0, 440.0, 0, 0), getFrequencyFromDoubleSemitone(70, 440.0), 1e-6);
  EXPECT_NEAR(freqFuncSlideDown(0.5, 1.0, 440.0, 1.0, 0), getFrequencyFromDoubleSemitone(68.5, 440.0), 1e-6);
  // Even with depth and rate 0 the vibrato starts 0.04 semitones below the note, not on it.
  EXPECT_NEAR(freqFuncAddVibrato(0, 1, 440.0, 0, 0), getFrequencyFromDoubleSemitone(69 - 0.04, 440.0), 1e-6);
}

TEST_F(PitchFunctions, TotalAmplitudeTableSumsNotesAtTheirBlocks) {
  addNote(0.1f, 0.2f);
  // The notes cover blocks 10 to 19 and 15 to 24, so block 12 holds one note, block 16 both and
  // block 30 neither.
  addNote(0.15f, 0.25f);
  double* table = TQCreateTotalAmplitudeTable();
  ASSERT_NE(table, nullptr);
  EXPECT_DOUBLE_EQ(table[12], 1000.0);
  EXPECT_DOUBLE_EQ(table[16], 2000.0);
  EXPECT_DOUBLE_EQ(table[30], 0.0);
  // Blocks 15 to 19 each hold both notes at 1000, giving 10000.
  EXPECT_DOUBLE_EQ(TQTotalAmpAtTime(table, 0.15f), 5 * 2000.0) << "five blocks from the time";
  TQFreeTotalAmplitudeTable(table);
  // Freeing also clears the caller's pointer.
  EXPECT_EQ(table, nullptr);
  // A track without blocks yields null, so callers must check the table before using it.
  tunewrightTracks.track[0].nSampleBlocks = 0;
  EXPECT_EQ(TQCreateTotalAmplitudeTable(), nullptr);
}

}  // namespace
