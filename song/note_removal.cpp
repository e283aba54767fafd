// Taking a note or one pitch of it out of the current track (see
// note_removal.h). Notes move with whole-record copies. A removed overtone
// note's amplitude codes are added into the note whose fundamental it sits
// on, saturating at 65535.
#include "song/note_removal.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "song/ft_note_entries.h"
#include "song/harmonic_group.h"
#include "song/note_blocks.h"
#include "song/note_storage.h"
#include "song/sample_blocks.h"
#include "song/selection.h"

namespace {

// Null also tells the callers that the note has no groups and is held as frequency-table entries.
HarmonicGroup* firstGroup(const NotesFound& n) { return n.nPitches > 0 ? n.pitch[0].harmonicGroup : nullptr; }

// Drops the selection entries of one pitch of a note and moves those of its
// higher pitches down by one, as the hover pitch.
void removePitchFromSelection(uint32_t note, uint8_t pitch) {
  // Entries are compacted in place; `kept` never passes `s`, so no entry is overwritten before it
  // is read.
  uint32_t kept = 0;
  for (uint32_t s = 0; g_TQSelectedNotes && s < g_TQnSelectedNotes; ++s) {
    TQSelectedNote entry = g_TQSelectedNotes[s];
    if (entry.note == static_cast<int32_t>(note)) {
      if (entry.pitch == pitch) continue;
      if (entry.pitch > pitch) entry.pitch--;
    }
    g_TQSelectedNotes[kept++] = entry;
  }
  g_TQnSelectedNotes = kept;
  if (g_TQOverNote == static_cast<int32_t>(note) && g_TQOverNotePitch > pitch) g_TQOverNotePitch--;
}

// Amplitudes are stored from the group's startBlock on, so `b` counts from the note's start and
// must lie in [startBlock, endBlock). Harmonic `h` must exist.
uint16_t& ampCode(HarmonicGroup* g, int h, int32_t b) { return g->harmonics[h]->amplitudes[b - g->startBlock]; }

// Gives the harmonics of a deleted note's group G (pitch of note d) to the
// overlapping notes whose fundamental G sits on, block by block.
void mergeIntoFundamentals(uint32_t d, HarmonicGroup* G) {
  TunewrightTrack& t = TQCurrentTrack();
  const NotesFound& D = t.notes[d];
  std::vector<uint32_t> candidates;
  // This overlap in seconds is a coarse filter; the block range test below decides. Note d passes
  // it too and is skipped later.
  for (uint32_t k = 0; k < t.nNotes; ++k)
    if (D.harmonicStartTime <= t.notes[k].harmonicEndTime && t.notes[k].harmonicStartTime < D.harmonicEndTime)
      candidates.push_back(k);
  const int64_t bD = sampleBlockFromTime(D.harmonicStartTime);
  for (int32_t rel = G->startBlock; rel < G->endBlock; ++rel) {
    // Group blocks count from their own note's start, so they are compared through song blocks. If
    // d starts at block 100 and k at 90, rel 5 is song block 105 and block 15 of k.
    const int64_t j = bD + rel;
    const double H = harmonicBlockFreq(G, 0, rel);
    int bestN = 0;
    HarmonicGroup* best = nullptr;
    int32_t bestRel = 0;
    for (uint32_t k : candidates) {
      if (k == d) continue;
      HarmonicGroup* Gk = firstGroup(t.notes[k]);
      if (!Gk || (Gk->flags & kTQGroupPercussive)) continue;
      const int64_t jk = j - sampleBlockFromTime(t.notes[k].harmonicStartTime);
      if (jk < Gk->startBlock || jk >= Gk->endBlock) continue;
      const int n = TQOvertoneNumber(H, harmonicBlockFreq(Gk, 0, static_cast<int32_t>(jk)));
      // Non-matches return 0 and never beat bestN. On equal numbers the earlier note wins. The
      // choice is made afresh for each block, so different blocks may go to different notes.
      if (n > bestN) {
        bestN = n;
        best = Gk;
        bestRel = static_cast<int32_t>(jk);
      }
    }
    if (!best) continue;
    for (int h = 0; h < G->nHarmonics; ++h) {
      // Harmonic h of G is number (h + 1) x bestN of the fundamental, and arrays start at 0. For
      // bestN 3, h = 0, 1, 2 go to indices 2, 5, 8. Those with no slot in the target are dropped.
      const int target = bestN - 1 + h * bestN;
      if (target >= best->nHarmonics || !best->harmonics[target] || !G->harmonics[h]) continue;
      uint16_t& to = ampCode(best, target, bestRel);
      // The sum is formed in more than 16 bits before the limit: 60000 + 10000 would otherwise
      // wrap to 4464.
      to = static_cast<uint16_t>(std::min<uint32_t>(65535u, to + ampCode(G, h, rel)));
    }
  }
}

}  // namespace

// `note` is the index before the array closes up. Removing note 1 turns entries on notes 0, 2, 3
// into 0, 1, 2.
void TQRemoveNoteFromSelection(uint32_t note) {
  uint32_t kept = 0;
  for (uint32_t s = 0; g_TQSelectedNotes && s < g_TQnSelectedNotes; ++s) {
    TQSelectedNote entry = g_TQSelectedNotes[s];
    if (entry.note == static_cast<int32_t>(note)) continue;
    if (entry.note > static_cast<int32_t>(note)) entry.note--;
    g_TQSelectedNotes[kept++] = entry;
  }
  g_TQnSelectedNotes = kept;
  if (g_TQOverNote == static_cast<int32_t>(note))
    g_TQOverNote = -1;
  else if (g_TQOverNote > static_cast<int32_t>(note))
    g_TQOverNote--;
}

void freeTQNoteHarmonicGroupMemory(NotesFound* note, int pitch, TQRemovedGroup group) {
  if (!note) return;
  const int first = pitch < 0 ? 0 : pitch;
  // A negative pitch covers every slot of the chord, not just the first nPitches.
  const int last = pitch < 0 ? static_cast<int>(kTQMaxPitchesInChord) - 1 : pitch;
  for (int p = first; p <= last && p < static_cast<int>(kTQMaxPitchesInChord); ++p) {
    HarmonicGroup* g = note->pitch[p].harmonicGroup;
    if (!g) continue;
    if (group == TQRemovedGroup::Redistributed)
      deleteHarmonicGroup(g, true, false);
    else
      freeHarmonicGroupMemory(g, false);
    // The calls above release what the group holds; the struct itself is freed here, so it must
    // come from the malloc family. Clearing the pointer then prevents a second free.
    std::free(g);
    note->pitch[p].harmonicGroup = nullptr;
  }
}

bool TQRemoveNoteAndGroups(uint32_t index) {
  TunewrightTrack& t = TQCurrentTrack();
  if (!t.notes || index >= t.nNotes) return false;
  // Indices are adjusted while `index` still names this note, and its groups or table entries go
  // before the memmove overwrites the record that leads to them.
  TQRemoveNoteFromSelection(index);
  NotesFound& note = t.notes[index];
  if (!firstGroup(note)) {
    TQClearFTNoteEntries(&note);
    updateBlocksToDisc(note.harmonicStartTime, note.harmonicEndTime);
  } else {
    for (int p = 0; p < note.nPitches; ++p) freeTQNoteHarmonicGroupMemory(&note, p, TQRemovedGroup::Freed);
  }
  // The last slot now duplicates the last note, group pointers included. TQRemoveNote must follow
  // to drop it; it only lowers the count and resizes the array, freeing no groups.
  std::memmove(&t.notes[index], &t.notes[index + 1], (t.nNotes - index - 1) * sizeof(NotesFound));
  return TQRemoveNote(g_TQCurrentTrack);
}

bool TQRemoveNotePitchAndGroup(uint32_t index, uint8_t pitch, TQRemovedGroup group) {
  TunewrightTrack& t = TQCurrentTrack();
  if (!t.notes || index >= t.nNotes) return false;
  NotesFound& note = t.notes[index];
  if (note.nPitches <= 1) return TQRemoveNoteAndGroups(index);
  if (pitch >= note.nPitches) return false;
  // Done after the range checks, so a refused call leaves the selection unchanged.
  removePitchFromSelection(index, pitch);
  if (!firstGroup(note)) return TQDeleteFTNotePitch(&note, pitch);
  freeTQNoteHarmonicGroupMemory(&note, pitch, group);
  std::memmove(&note.pitch[pitch], &note.pitch[pitch + 1], (note.nPitches - pitch - 1) * sizeof(TQPitchInChord));
  note.nPitches--;
  // The vacated top slot still holds the group pointer that moved down one place. Left there,
  // freeing every slot of the note would free that group twice.
  note.pitch[note.nPitches] = TQPitchInChord{};
  for (auto& id : note.pitch[note.nPitches].noiseId) id = -1;
  return true;
}

int TQOvertoneNumber(double H, double R) {
  if (!(R > 0) || !(H > 0)) return 0;
  const int n = static_cast<int>(H / R + 0.5);
  // For H = 660 and R = 221, n is 3 and the distance |660 - 663| = 3 Hz, well within a half
  // semitone of about 19 Hz. n = 1 is refused, since a note at the same pitch is no overtone.
  if (n < 2 || std::fabs(H - n * R) >= H / halfSemitoneDivisor) return 0;
  return n;
}

bool TQRemoveNoteMergingOvertones(uint32_t index) {
  TunewrightTrack& t = TQCurrentTrack();
  if (!t.notes || index >= t.nNotes) return false;
  // Every pitch is merged before the removal, which frees the groups being read. Notes without
  // groups go straight to it.
  if (firstGroup(t.notes[index]))
    for (int p = 0; p < t.notes[index].nPitches; ++p) {
      HarmonicGroup* g = t.notes[index].pitch[p].harmonicGroup;
      if (g && !(g->flags & kTQGroupPercussive)) mergeIntoFundamentals(index, g);
    }
  return TQRemoveNoteAndGroups(index);
}
