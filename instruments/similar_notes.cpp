// similar_notes.cpp - notes that sound like the selected ones (see
// similar_notes.h): the highlighting pass over the current track's notes
// and the selection of the highlighted notes. Clearing the highlight
// belongs to the note selection (song/selection.h), which clears it
// whenever the selection is cleared.
#include "instruments/similar_notes.h"

#include <algorithm>
#include <vector>

#include "instruments/timbre.h"
#include "song/harmonic_group.h"
#include "song/note_queries.h"
#include "song/selection.h"
#include "song/song_model.h"
#include "song/waveview_calls.h"

namespace {

// These capacities size the two pointer arrays below and are also passed to the timbre set as its
// limits, so array and limit must change together.
constexpr uint32_t kSelectionTimbres = 1024;
constexpr uint32_t kSelectionGroups = 128;
// A note is flagged at this likeness or above; reaching it also ends the search through shorter
// windows.
constexpr float kSimilarLikeness = 0.35f;

// The amplitude-weighted mean likeness of a group's windows of w blocks
// against the set.
double meanLikeness(const HarmonicGroup* g, int w, const TQTimbreSet* set) {
  double lo, hi, sum = 0, weight = 0;
  calcRangeOfAmplitudesForInstrumentCharacteristics(g, lo, hi);
  TQTempTimbreDesc desc;
  for (int b = g->startBlock; b <= g->endBlock - w; ++b) {
    // The window's first block is kept here because b is handed to the call below; the weight and
    // the next step are taken from this copy.
    const int at = b;
    if (!TQCreateTimbreDescFromBlocks(&desc, g, b, w, lo, hi)) continue;
    int best;
    const double a = harmonicBlockTotalAmp(g, at, 0);
    sum += a * TQCalcTimbreLikeness(&desc, best, -1, nullptr, nullptr, nullptr, false, set, -1, true);
    weight += a;
    // With the loop's own increment the next window starts at at + w, so described windows do not
    // overlap: at = 10 and w = 4 give 14.
    b = at + w - 1;
  }
  // A group shorter than w, or one without a describable window, has no weight and counts as
  // unlike instead of dividing by zero.
  return weight > 0 ? sum / weight : 0;
}

}  // namespace

void TQSelectHighlightedSimilarSoundingNotes() {
  const TunewrightTrack& t = TQCurrentTrack();
  for (uint32_t i = 0; i < t.nNotes; ++i)
    if (t.notes[i].noteFlags & kTQNoteSoundsLikeSelection)
      Waveview_Calls().TQAddNoteSelection(static_cast<int32_t>(i), false);
}

void TQHighlightSimilarSoundingNotesToSelection() {
  TQClearHighlightedSimilarSoundingNotes();
  TunewrightTrack& t = TQCurrentTrack();
  std::vector<TQTimbreGroupDesc*> groups(kSelectionGroups, nullptr);
  std::vector<TQTimbreDesc*> timbres(kSelectionTimbres, nullptr);
  uint32_t nGroups = 0, nTimbres = 0;
  TQTimbreSet set{groups.data(), &nGroups, kSelectionGroups, timbres.data(), &nTimbres, kSelectionTimbres};
  for (uint32_t i = 0; i < g_TQnSelectedNotes && g_TQSelectedNotes; ++i) {
    const int32_t index = g_TQSelectedNotes[i].note;
    const uint8_t pitch = g_TQSelectedNotes[i].pitch;
    // Entries that point outside the track's notes or a chord's pitches are skipped before they
    // are used as indices.
    if (index < 0 || static_cast<uint32_t>(index) >= t.nNotes || pitch >= kTQMaxPitchesInChord) continue;
    const HarmonicGroup* g = t.notes[index].pitch[pitch].harmonicGroup;
    if (g && !(g->flags & kTQGroupPercussive))
      TQAddHarmonicGroupFeaturesToTimbreArray(g, 5, t.notes[index].startTime, &set);
  }
  if (nTimbres > 0) {
    const double B = t.sampleBlockDuration;
    // Windows run from about 50 ms down to 20 ms, halving each time. Blocks of 5 ms give 10 and 4,
    // so 10 and 5 are tried. The minimum of 1 makes the halving stop, since a window of 0 would
    // never fall below a limit of 0.
    const int wmax = std::max(1, static_cast<int>(0.05 / B + 0.5));
    const int wmin = std::max(1, static_cast<int>(0.02 / B + 0.5));
    for (uint32_t i = 0; i < t.nNotes; ++i) {
      NotesFound& n = t.notes[i];
      const HarmonicGroup* g = n.nPitches ? n.pitch[0].harmonicGroup : nullptr;
      if (!g || !TQNotePresent(&n, -1, -1.0f)) continue;
      double best = 0;
      for (int w = wmax; w >= wmin && best < kSimilarLikeness; w /= 2) best = std::max(best, meanLikeness(g, w, &set));
      if (best >= kSimilarLikeness) n.noteFlags |= kTQNoteSoundsLikeSelection;
    }
  }
  // The descriptors are freed here by their owner, outside the test above, so groups that were
  // added without any timbre are released too.
  for (uint32_t i = 0; i < nGroups; ++i) {
    TQFreeTimbreGroupDesc(groups[i]);
    delete groups[i];
  }
  for (uint32_t i = 0; i < nTimbres; ++i) delete timbres[i];
}
