// The analysis road's driver (see analysis_driver.h).
#include "audio_io/analysis_driver.h"

#include "audio_io/detected_pitch.h"
#include "audio_io/midi.h"
#include "harmonics/group_creation.h"
#include "instruments/characteristics.h"
#include "pitch/grid_driver.h"
#include "pitch/mono_slice_fill.h"
#include "spectrum/analysis_modes.h"
#include "song/song_model.h"
#include "spectrum/produce_table.h"

namespace {

// The harmonic groups and notes of the blocks a pitch step handed back.
void formHarmonicGroups(const TQGroupsDue& due) {
  if (!due.due) return;
  createHarmonicGroups(due.first, due.end, due.safeLast, setTQNoteFreqPitchAndAmp);
  if (due.closesWindow) TQCloseSliceWindow();
}

}  // namespace

uint32_t analyseFrequencyTableRead(uint32_t firstSample) {
  TQFrequencyTableRead read;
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
