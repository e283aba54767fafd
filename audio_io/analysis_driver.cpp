// The analysis road's driver (see analysis_driver.h).
#include "audio_io/analysis_driver.h"

#include "audio_io/detected_pitch.h"
#include "audio_io/midi.h"
#include "harmonics/audibility.h"
#include "harmonics/group_copies.h"
#include "harmonics/group_creation.h"
#include "instruments/characteristics.h"
#include "instruments/noise_analysis.h"
#include "pitch/grid_driver.h"
#include "pitch/mono_slice_fill.h"
#include "song/song_model.h"
#include "spectrum/analysis_modes.h"
#include "spectrum/frequency_grid.h"
#include "spectrum/produce_table.h"

namespace {

// The harmonic groups and notes of the blocks a pitch step handed back.
void formHarmonicGroups(const TQGroupsDue& due) {
  if (!due.due) return;
  formHarmonicGroupsOfRange(due.first, due.end, due.safeLast, setTQNoteFreqPitchAndAmp);
  if (due.closesWindow) TQCloseSliceWindow();
}

}  // namespace

void formHarmonicGroupsOfRange(uint32_t first, uint32_t end, uint32_t safeLast, TQNotePitchMeasure& measure) {
  if (!startHarmonicGroups(safeLast)) return;
  // With the probability display the slices stay as they are, only kept.
  if (!g_TQDisplayProbabilityAmplitudes) {
    // The rip-cut mode drops the slice strings that cannot be heard and
    // makes the range's noise groups before the notes are formed, then
    // attaches the noise to the notes while the notes are still locked.
    if (g_TQRipCutMonophonic) {
      filterUnheardHarmonicGroupSliceStrings(first, end);
      createNoiseGroupsFromSlices(first, end);
    }
    NTLockGuard notes(TQProcessingNotesMutex);
    createHarmonicGroupsFromSlices(first, end, measure);
    if (g_TQRipCutMonophonic) attachNoiseToNotesFound(first, end);
  }
  markHarmonicGroupSlicesToKeep(first, end);
}

uint32_t analyseFrequencyTableRead(uint32_t firstSample) {
  TQFrequencyTableRead read;
  // A table started afresh frees the copy of an edited note's blocks; the
  // copy of its groups goes with it.
  if (TQFTMemoryStartsAfresh()) freeHarmonicGroupCopy();
  if (!TQStartFrequencyTableRead(firstSample, read)) return kTQFrequencyTableFailed;
  // Where slices do not become notes (and outside the rip-cut mode) the
  // time-domain search paints its groupings into each grid's spectrum.
  const bool paintGroupings = !g_TQRipCutMonophonic && !g_TQStraightToNotes;
  for (uint32_t g = 0; read.blocksPerGrid && g < read.nBlocks; g += read.blocksPerGrid) {
    produceFrequencyTableGrid(read, g);
    if (paintGroupings) TQFillHarmonicGroupSlicesHD(read.firstBlock, g);
  }
  return TQFinishFrequencyTableRead(read);
}

void createHarmonicGroupSlicesFromHiresGridBlock(bool last, uint32_t gridFirstBlock) {
  formHarmonicGroups(TQStartGridSlices(gridFirstBlock));
  formHarmonicGroups(TQFillGridSlices(last, gridFirstBlock));
}

void TQFinishGridAnalysis() {
  TQJoinFillHarmonicGroupSlicesMemoryThread();
  if (!g_TQRipCutMonophonic) formHarmonicGroups(TQRemainingHarmonicGroups());
}

void TQHandOnNewNotes(TQHandOffStep step) {
  const TQNotesDue due = updateTQScoreWithNewNotes(step);
  if (due.characteristics) {
    NTLockGuard notes(TQProcessingNotesMutex);
    calcCharacteristicsForNotes(static_cast<int>(g_TQCurrentTrack), due.characteristicsEndTime);
  }
  if (due.midiDriverNotes) TQUpdateMIDIDriverNotes(due.firstNewNote);
  if (due.pluginNotes) TQUpdateVSTPluginNotes(due.firstNewNote);
}
