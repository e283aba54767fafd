// The remembered blocks of a note edit and the edits of frequency-table
// notes (notes whose first pitch has no harmonic group and whose pitches live
// in the DetectedFrequencies lists of the FT window). The group side is
// complete; the FT side waits for the FT window's records and file calls and
// until then reports that nothing was done.
#include <algorithm>

#include "harmonics/harmonic_group.h"
#include "song/edit_seams.h"
#include "song/note_blocks.h"
#include "song/time_edits.h"
#include "spectrum/sample_blocks.h"

int rememberOriginalBlocks(NotesFound* note, float, float) {
  if (!note || note->nPitches == 0) return 0;
  if (!note->pitch[0].harmonicGroup) return 0;  // FT blocks cannot be copied yet
  freeHarmonicGroupCopy();
  const int32_t start = static_cast<int32_t>(sampleBlockFromTime(note->harmonicStartTime));
  for (int p = 0; p < note->nPitches && p < kTQMaxHarmonicGroupCopies; ++p) {
    const HarmonicGroup* g = note->pitch[p].harmonicGroup;
    if (!g || !makeHarmonicGroupCopy(g, &g_TQHarmonicGroupCopy[p], false) || !g_TQHarmonicGroupCopy[p]) continue;
    g_TQHarmonicGroupCopy[p]->startBlock += start;
    g_TQHarmonicGroupCopy[p]->endBlock += start;
  }
  return 1;
}

int updateBlocksToDisc(float, float) {
  // No FT window arrays, or no way yet to write them: nothing was written.
  return 0;
}

int replaceOriginalBlocks(NotesFound* note, float, float) {
  if (!note || note->nPitches == 0) return 0;
  if (!note->pitch[0].harmonicGroup) return 0;
  const int64_t noteStart = sampleBlockFromTime(note->harmonicStartTime);
  for (int p = 0; p < note->nPitches && p < kTQMaxHarmonicGroupCopies; ++p) {
    HarmonicGroup* g = note->pitch[p].harmonicGroup;
    const HarmonicGroup* copy = g_TQHarmonicGroupCopy[p];
    if (!g || !copy) continue;
    const int32_t copyLength = copy->endBlock - copy->startBlock;
    const int32_t length = g->endBlock - g->startBlock;
    for (int32_t abs = copy->startBlock; abs < copy->endBlock; ++abs) {
      const int64_t rel = abs - noteStart;
      if (rel < g->startBlock || rel >= g->endBlock) continue;
      const int32_t gi = static_cast<int32_t>(rel) - g->startBlock;
      const int32_t ci = abs - copy->startBlock;
      g->frequency[gi] = copy->frequency ? copy->frequency[ci] : 0.0f;
      if (g->centre) g->centre[gi] = copy->centre ? copy->centre[ci] : 0.0f;
      if (g->stereoPosition) g->stereoPosition[gi] = copy->stereoPosition ? copy->stereoPosition[ci] : 0;
      for (int h = 0; h < g->nHarmonics; ++h) {
        HarmonicMultiple* to = g->harmonics[h];
        const HarmonicMultiple* from = h < copy->nHarmonics ? copy->harmonics[h] : nullptr;
        if (!to) continue;
        for (int layer = 0; layer < g->nLayers; ++layer) {
          const size_t ti = gi + static_cast<size_t>(layer) * length;
          const bool has = from && layer < copy->nLayers;
          const size_t fi = ci + static_cast<size_t>(layer) * copyLength;
          to->amplitudes[ti] = has ? from->amplitudes[fi] : 0;
          if (to->phases) to->phases[ti] = has && from->phases ? from->phases[fi] : kTQNoPhase;
        }
      }
    }
  }
  return 1;
}

void TQSetFTNoteBendFrequenciesAndAmplitudes(NotesFound*, int, bool, double) {}
void TQAdjustFTNoteBendFrequencies(NotesFound*, int, float, float, double) {}
void TQResetFTNoteBlockFrequencies(NotesFound*, float) {}
void TQClearFTNoteEntries(const NotesFound*) {}
bool TQDeleteFTNotePitch(NotesFound*, int) { return false; }
uint32_t TQFTNotePitchAmplitude(const NotesFound*, int) { return 0; }
void TQSetFTNotePitchAmplitudeByte(const NotesFound*, int, uint8_t) {}
