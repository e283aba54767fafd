// Note deletion, joining and splitting (see note_edits.h). Notes move with
// whole-record copies; every move keeps the wave view's selection and hover
// indices on their notes. A deleted overtone note gives its amplitude codes
// to the note whose fundamental it sits on (song/note_removal.h).
#include "song/note_edits.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "audio_io/detected_pitch.h"
#include "audio_io/playback.h"
#include "audio_io/playback_groups.h"
#include "audio_io/wave_loader.h"
#include "harmonics/group_copies.h"
#include "harmonics/group_effects.h"
#include "harmonics/note_cuts.h"
#include "instruments/instrument_data.h"
#include "rhythm/stage/rhythm_stage.h"
#include "runtime/progress.h"
#include "song/bars.h"
#include "song/engine.h"
#include "song/engine_settings.h"
#include "song/ft_note_entries.h"
#include "song/harmonic_group.h"
#include "song/noise_groups.h"
#include "song/note_blocks.h"
#include "song/note_order.h"
#include "song/note_queries.h"
#include "song/note_removal.h"
#include "song/note_storage.h"
#include "song/note_volume.h"
#include "song/sample_blocks.h"
#include "song/save_state.h"
#include "song/selection.h"
#include "song/song_model.h"
#include "song/song_saves.h"
#include "song/time_edits.h"
#include "song/track_storage.h"
#include "song/view_state.h"
#include "song/waveview_calls.h"
#include "spectrum/note_detection.h"

namespace {

constexpr int kMaxSplitParts = 8;
// These are separate bits that tell the rhythm stage which kind of edit touched the time range it
// is given.
constexpr uint32_t kRhythmDeleted = 0x2;
constexpr uint32_t kRhythmSplit = 0x40;
constexpr uint32_t kRhythmJoined = 0x80;

bool busy() { return g_TQLoadingWave || g_TQCapturingWave || g_TQCapturingMIDI; }
bool scoring() { return g_TQUIForScoring && !g_TQMIDIDriverMode && !g_TQVSTPluginMode; }

TunewrightTrack& track() { return TQCurrentTrack(); }

HarmonicGroup* firstGroup(const NotesFound& n) { return n.nPitches > 0 ? n.pitch[0].harmonicGroup : nullptr; }

// Group blocks count from the note's harmonic start, so this value plus a group's block gives a
// song block. The result is signed and 64 bits wide, which lets sums with a negative startBlock
// stay correct.
int64_t blockOf(float time) { return sampleBlockFromTime(time); }

}  // namespace

// Groups are only lengthened at their end, never shortened. Each pitch is handled on its own, so
// one failed reallocation does not keep the other pitches from growing.
void ensureHarmonicGroupsFitNote(NotesFound* note) {
  if (!note) return;
  const double d = sampleBlockDuration();
  if (!(d > 0)) return;
  for (int p = 0; p < note->nPitches; ++p) {
    HarmonicGroup* g = note->pitch[p].harmonicGroup;
    if (!g) continue;
    float covered = 0;
    for (int32_t b = g->startBlock; b < g->endBlock; ++b) covered += static_cast<float>(d);
    const double wanted = note->harmonicEndTime - note->harmonicStartTime;
    if (covered >= wanted - 0.001) continue;
    const int32_t oldEnd = g->endBlock;
    // Adding 1 before truncation rounds the missing part up. With 10 ms blocks, a group ending at
    // 50 that covers 0.5 s of a wanted 0.605 s gets 50 + 10.5 + 1, cut to 61.
    const int32_t newEnd = static_cast<int32_t>(g->endBlock + (wanted - covered) / d + 1.0);
    if (!reallocateHarmonicGroupMemory(g, static_cast<uint32_t>(newEnd), false)) continue;
    // Layers lie one after another with the block count as their stride, so a longer group moves
    // every layer but the first. This runs before endBlock is raised, while the group still
    // describes its old length.
    TQReformatPhaseAndAmpSmoothingLayers(g, newEnd - g->startBlock);
    g->endBlock = newEnd;
    for (int32_t b = oldEnd; b < newEnd; ++b) {
      // Added blocks hold the pitch's plain frequency, a zero centre and stereo position, and no
      // phase in any layer.
      g->frequency[b - g->startBlock] = note->pitch[p].frequency;
      if (g->centre) g->centre[b - g->startBlock] = 0;
      if (g->stereoPosition) g->stereoPosition[b - g->startBlock] = 0;
      for (auto* h : g->harmonics)
        if (h && h->phases)
          for (int layer = 0; layer < g->nLayers; ++layer)
            h->phases[(b - g->startBlock) + layer * (newEnd - g->startBlock)] = kTQNoPhase;
    }
  }
}

// Replaces the first pitch's group in place with the result of the playback effects, then frees
// what was there before. The detached flag makes a second call do nothing, so the effects are not
// applied twice.
void TQDetachNote(uint32_t index) {
  TunewrightTrack& t = track();
  if (index >= t.nNotes) return;
  NotesFound& note = t.notes[index];
  HarmonicGroup* g = firstGroup(note);
  if (!g || (g->flags & kTQGroupDetached)) return;
  for (auto* h : g->harmonics)
    if (h) h->layerInfo &= static_cast<uint8_t>(~0x38);
  // Receives the old contents of the group. If the call fails or leaves this null, the flag stays
  // unset and a later call tries again.
  HarmonicGroup* previous = nullptr;
  if (!createHarmonicGroupForPlayback(g, previous, TQNoteDurationScale(&note), nullptr, nullptr,
                                      static_cast<int>(g_TQCurrentTrack),
                                      static_cast<int>(sampleBlockFromTime(note.harmonicStartTime)), kTQUsageDetach,
                                      {.cleanUp = true, .inPlace = true}, static_cast<int>(index)) ||
      !previous)
    return;
  g->flags |= kTQGroupDetached;
  deleteHarmonicGroup(previous, false, false);
  // The struct itself is released separately from the contents that deleteHarmonicGroup clears.
  std::free(previous);
}

bool TQDeleteNote(uint32_t index, TQRemovedGroup group) {
  TunewrightTrack& t = track();
  if (!t.notes || index >= t.nNotes) return false;
  return group == TQRemovedGroup::Redistributed ? TQRemoveNoteMergingOvertones(index) : TQRemoveNoteAndGroups(index);
}

bool TQDeleteNote(uint32_t index, uint8_t pitch, TQRemovedGroup group) {
  TunewrightTrack& t = track();
  if (!t.notes || index >= t.nNotes) return false;
  // A note with a single pitch goes as a whole, since removing its only pitch would leave a note
  // without any.
  if (t.notes[index].nPitches <= 1) return TQDeleteNote(index, group);
  return TQRemoveNotePitchAndGroup(index, pitch, group);
}

// Hands back the last selection entry that named a note of the track, or -1 in both outputs if
// there was none. For a chord, each entry removes just its own pitch.
void TQDeleteSelectedNotes(int32_t* outNote, int32_t* outPitch) {
  TunewrightTrack& t = track();
  if (outNote) *outNote = -1;
  if (outPitch) *outPitch = -1;
  // The range starts inverted, from the end of the song to -1, so the first valid note sets both
  // ends and a negative rangeEnd later means that nothing valid was selected. It is measured now
  // because the notes' times are gone after the deletion.
  double rangeStart = sampleBlockStartTime(t.nSampleBlocks, 0u);
  double rangeEnd = -1.0;
  for (uint32_t s = 0; g_TQSelectedNotes && s < g_TQnSelectedNotes; ++s) {
    const int32_t n = g_TQSelectedNotes[s].note;
    if (n < 0 || static_cast<uint32_t>(n) >= t.nNotes) continue;
    rangeStart = std::min<double>(rangeStart, t.notes[n].startTime);
    rangeEnd = std::max<double>(rangeEnd, t.notes[n].endTime);
  }
  // Entry 0 is taken each time instead of walking an index, because deleting a note changes both
  // the selection's length and the note indices in it. The count before the call shows whether the
  // entry went away.
  while (g_TQSelectedNotes && g_TQnSelectedNotes > 0) {
    const TQSelectedNote entry = g_TQSelectedNotes[0];
    const uint32_t before = g_TQnSelectedNotes;
    if (entry.note >= 0 && static_cast<uint32_t>(entry.note) < t.nNotes) {
      TQDeleteNote(static_cast<uint32_t>(entry.note), entry.pitch, TQRemovedGroup::Freed);
      if (outNote) *outNote = entry.note;
      if (outPitch) *outPitch = entry.pitch;
    }
    if (g_TQnSelectedNotes == before) {
      // An entry naming no note of the track: drop it.
      std::memmove(&g_TQSelectedNotes[0], &g_TQSelectedNotes[1], (before - 1) * sizeof(TQSelectedNote));
      g_TQnSelectedNotes--;
    }
  }
  // The rhythm update below is skipped when this call reports that it has redone the order.
  const bool redone = ensureTQNotesInChronologicalOrder(-1, {.assignChords = true, .decideChordUse = true});
  if (!redone && scoring() && rangeEnd >= 0)
    TQRhythm_ProcessNoteChange(static_cast<float>(rangeStart), static_cast<float>(rangeEnd), kRhythmDeleted);
}

// Works in two modes. With a list it only records the notes that would be absorbed, so that they
// can be stored for undo; with null it deletes them and passes their amplitudes on. Callers run
// the listing first, while the notes still exist.
void TQMergeNotesNotPresentIntoNote(NotesFound* note, TQundonoteslist* list) {
  if (!note || TQNotePercussion(note)) return;
  HarmonicGroup* G = firstGroup(*note);
  // A group that has already absorbed its overtones is left alone, so repeated edits do not merge
  // again.
  if (!G || (G->flags & kTQGroupOvertonesMerged)) return;
  TunewrightTrack& t = track();
  const int64_t s = blockOf(note->harmonicStartTime);
  // The span is taken from the group once, before the loop, so it holds even when the note's
  // record moves.
  const double rangeStart = sampleBlockStartTime(static_cast<uint32_t>(s + G->startBlock), 0u);
  const double rangeEnd = sampleBlockStartTime(static_cast<uint32_t>(s + G->endBlock), 0u);
  // The note may move when others are deleted before it: follow its group.
  uint32_t k = 0;
  while (k < t.nNotes) {
    NotesFound& other = t.notes[k];
    HarmonicGroup* Gk = firstGroup(other);
    bool matched = false;
    // Candidates are other notes that do not count as present, are not percussion, have not
    // absorbed overtones themselves and overlap this group in time.
    if (&other != note && Gk && !(Gk->flags & kTQGroupOvertonesMerged) && !TQNotePresent(&other, -1, -1.0f) &&
        !TQNotePercussion(&other) && rangeStart <= other.harmonicEndTime && other.harmonicStartTime < rangeEnd &&
        Gk->nHarmonics > 0) {
      const int64_t sk = blockOf(other.harmonicStartTime);
      // The overlap is found in song blocks and turned back into each group's own count. With
      // starts at 100 and 120 and both groups 50 blocks long, it is 120 to 150, and block 120 is
      // 20 in one group and 0 in the other.
      const int64_t from = std::max<int64_t>(s + G->startBlock, sk + Gk->startBlock);
      const int64_t to = std::min<int64_t>(s + G->endBlock, sk + Gk->endBlock);
      for (int64_t b = from; b < to && !matched; ++b) {
        const double F = harmonicBlockFreq(G, 0, static_cast<int32_t>(b - s));
        const double Fk = harmonicBlockFreq(Gk, 0, static_cast<int32_t>(b - sk));
        const int n = TQOvertoneNumber(Fk, F);
        // One matching block is enough. Number 1 is the fundamental itself, so a note at the same
        // pitch is not absorbed, and harmonic n sits at index n - 1, which must exist in the
        // receiving group.
        matched = n > 1 && n - 1 < G->nHarmonics;
      }
    }
    if (!matched) {
      ++k;
      continue;
    }
    if (list) {
      Waveview_Calls().addToNotesList(list, g_TQCurrentTrack, static_cast<int32_t>(k));
      ++k;
    } else {
      // Deleting may move the edited note down by one; find it by its group.
      TQDeleteNote(k, TQRemovedGroup::Redistributed);
      for (uint32_t i = 0; i < t.nNotes; ++i)
        if (firstGroup(t.notes[i]) == G) note = &t.notes[i];
    }
  }
  // Set only by the merging pass; a flag set while listing would turn the later merge into a
  // no-op.
  if (!list) G->flags |= kTQGroupOvertonesMerged;
}

void TQMergeNotesNotPresentIntoSelectedNotes(TQundonoteslist* list) {
  TunewrightTrack& t = track();
  for (uint32_t s = 0; g_TQSelectedNotes && s < g_TQnSelectedNotes; ++s) {
    // The index is read afresh for each entry, since merging for an earlier one can delete notes
    // and shift the rest.
    const int32_t n = g_TQSelectedNotes[s].note;
    if (n >= 0 && static_cast<uint32_t>(n) < t.nNotes) TQMergeNotesNotPresentIntoNote(&t.notes[n], list);
  }
}

// Runs in a fixed order: measure the selection, store the undo step, then under the lock merge
// overtones, copy the later notes into the first, delete them and let order and rhythm follow.
// Redrawing comes after the lock is released.
void TQJoinNotes() {
  TunewrightTrack& t = track();
  // TQCanJoinNotes has checked that every selected index lies within the track, so the loops below
  // use the indices unchecked.
  if (busy() || t.nSampleBlocks == 0 || !TQCanJoinNotes() || !g_TQSelectedNotes || g_TQnSelectedNotes < 2) return;
  TQStopTempPlayback();
  const uint32_t F = static_cast<uint32_t>(g_TQSelectedNotes[0].note);
  float rangeEnd = t.notes[F].harmonicEndTime;
  const float rangeStart = t.notes[F].harmonicStartTime;
  uint32_t Me = 0;
  int32_t lowest = static_cast<int32_t>(F), highest = static_cast<int32_t>(F);
  // Finds the latest end in time and in blocks, as a long early note may outlast the last one, and
  // the lowest and highest index that the undo list must span.
  for (uint32_t s = 0; s < g_TQnSelectedNotes; ++s) {
    const int32_t n = g_TQSelectedNotes[s].note;
    rangeEnd = std::max(rangeEnd, t.notes[n].harmonicEndTime);
    uint32_t st = 0, en = 0;
    getTQNoteHarmonicStartAndEndBlocks(&t.notes[n], 0, &st, &en, true);
    Me = std::max(Me, en);
    lowest = std::min(lowest, n);
    highest = std::max(highest, n);
  }
  // The undo step has to hold the notes to be absorbed as well as the selected ones, so the
  // listing pass comes before any change.
  TQundonoteslist* list = Waveview_Calls().initNotesList(g_TQCurrentTrack, lowest, highest);
  TQMergeNotesNotPresentIntoSelectedNotes(list);
  Waveview_Calls().updateTQUndoBuffer(list);
  Waveview_Calls().freeNotesList(list);
  {
    NTLockGuard guard(TQNotesGroupsNoiseMutex);
    TQMergeNotesNotPresentIntoSelectedNotes(nullptr);
    // Merging may have deleted notes ahead of this one, so the index taken at the top is no longer
    // reliable.
    const uint32_t f = static_cast<uint32_t>(g_TQSelectedNotes[0].note);
    NotesFound* first = &t.notes[f];
    // Taken before the end times are changed below.
    const double s = TQNoteDurationScale(first);
    if (firstGroup(*first)) {
      uint32_t As = 0, Ae = 0, previousEnd = 0;
      getTQNoteHarmonicStartAndEndBlocks(first, 0, &As, &Ae, true);
      getTQNoteHarmonicStartAndEndBlocks(first, 0, &As, &previousEnd, false);
      // The group is grown to the furthest end once, so each copy that follows finds its blocks
      // already allocated.
      TQGrowNoteGroupToReach(first, Ae, Me);
      for (uint32_t sel = 1; sel < g_TQnSelectedNotes; ++sel) {
        const NotesFound* other = &t.notes[g_TQSelectedNotes[sel].note];
        if (!firstGroup(*other)) continue;
        uint32_t os = 0, oe = 0;
        getTQNoteHarmonicStartAndEndBlocks(other, 0, &os, &oe, false);
        // With the first note ending at block 150 and the next covering 160 to 200, blocks 150 to
        // 160 are filled, the next note is copied over 160 to 200, and 200 becomes the end for the
        // following gap.
        TQFillNoteGroupGap(first, previousEnd, os);
        copyTQNoteHarmonicGroupSection(first, 0, other, 0, -1, -1, 0);
        previousEnd = oe;
      }
    }
    first->endTime = rangeEnd;
    first->harmonicEndTime = rangeEnd;
    // Original times are unscaled. At a duration scale of 2, a joined span of 2 s adds only 1 s to
    // the original start.
    first->origEndTime = static_cast<float>(first->origStartTime + (rangeEnd - first->harmonicStartTime) / s);
    // Entry 1 is deleted until only the first note is left selected. The groups are simply freed,
    // since their contents are already copied; the count check stops the loop if a deletion leaves
    // the selection as it was.
    while (g_TQnSelectedNotes > 1) {
      const uint32_t before = g_TQnSelectedNotes;
      TQDeleteNote(static_cast<uint32_t>(g_TQSelectedNotes[1].note), TQRemovedGroup::Freed);
      if (g_TQnSelectedNotes == before) break;
    }
    // Deletions can shift the first note too, so its index is read from the selection again.
    const uint32_t kept = static_cast<uint32_t>(g_TQSelectedNotes[0].note);
    TQFinishJoinedNote(kept, setTQNoteFreqPitchAndAmp);
    if (Waveview_Calls().TQDisplayingTimeSelection()) Waveview_Calls().selectTQTimeAroundNoteSelection(false);
    ensureTQNotesInChronologicalOrder(-1, {.assignChords = true});
    if (scoring()) {
      // The rhythm data is rebuilt from the edited notes before the change is reported to it.
      IRhythmStorage_CreateIntermediateFormatFromTQArray();
      TQRhythm_ProcessNoteChange(rangeStart, rangeEnd, kRhythmJoined);
    }
  }
  currTQUndoStored = false;
  Waveview_Calls().TQRedrawWaveviewWhole();
  setWaveviewSaved(false);
}

// A negative index selects command mode, which adds undo, selection, rhythm and redraw. With an
// explicit index only the lock and the cut happen here, and the rest is left to the caller.
bool TQSplitNote(int parts, float time, int32_t noteIndex) {
  TunewrightTrack& t = track();
  const bool command = noteIndex < 0;
  if (command) {
    if (busy() || !g_TQSelectedNotes || g_TQnSelectedNotes != 1) return false;
    noteIndex = g_TQSelectedNotes[0].note;
  }
  if (t.nSampleBlocks == 0 || noteIndex < 0 || static_cast<uint32_t>(noteIndex) >= t.nNotes) return false;
  const uint32_t index = static_cast<uint32_t>(noteIndex);
  if (command) {
    TQStopTempPlayback();
    TQundonoteslist* list = Waveview_Calls().initNotesList(g_TQCurrentTrack, noteIndex, noteIndex);
    TQMergeNotesNotPresentIntoSelectedNotes(list);
    Waveview_Calls().updateTQUndoBuffer(list);
    Waveview_Calls().freeNotesList(list);
  }
  NTLockGuard lock(TQNotesGroupsNoiseMutex);
  if (command) TQMergeNotesNotPresentIntoSelectedNotes(nullptr);

  // The span is kept because the cut shortens the note, while the rhythm update needs the whole
  // former range.
  const float S = t.notes[index].harmonicStartTime;
  const float E = t.notes[index].harmonicEndTime;
  const int P = std::min(parts, kMaxSplitParts);
  const double m = kTQMinSplitPartBlocks * sampleBlockDuration();
  std::vector<double> cuts;
  if (time >= 0) {
    cuts.push_back(time);
  } else if (P < 3 && g_TQOverNote == noteIndex) {
    // The time under the pointer is the wave view's; without it, the middle.
    float pointer = -1;
    if (!Waveview_Calls().TQWaveviewTimeUnderPointer(&pointer) || pointer < S + m || pointer > E + m)
      pointer = S + (E - S) * 0.5f;
    cuts.push_back(pointer);
  } else {
    // Equal parts need one cut fewer than parts: a note from 1.0 s to 2.5 s in three parts is cut
    // at 1.5 s and 2.0 s.
    for (int i = 1; i < P; ++i) cuts.push_back(S + i * (static_cast<double>(E) - S) / P);
  }
  // Yields the number of parts added, or a negative value when the note could not be split.
  const int made = TQSplitNoteAtTimes(index, std::move(cuts), setTQNoteFreqPitchAndAmp);
  if (made < 0) return false;
  if (command) {
    // The new parts directly follow the original note, so their indices are index + 1 to index +
    // made. They are selected before the reordering below.
    for (int i = 1; i <= made; ++i) Waveview_Calls().TQAddNoteSelection(static_cast<int32_t>(index + i), false);
    if (Waveview_Calls().TQDisplayingTimeSelection()) Waveview_Calls().selectTQTimeAroundNoteSelection(false);
    ensureTQNotesInChronologicalOrder(-1, {.assignChords = true});
    if (scoring()) {
      IRhythmStorage_CreateIntermediateFormatFromTQArray();
      TQRhythm_ProcessNoteChange(S, E, kRhythmSplit);
    }
    currTQUndoStored = false;
    Waveview_Calls().TQRedrawWaveviewWhole();
    setWaveviewSaved(false);
  }
  return true;
}

namespace {

int32_t roundedBlocks(double seconds, double d) { return static_cast<int32_t>(seconds / d + 0.5); }

// Amplitude-weighted mean fundamental of blocks [from, from + w) of a group;
// false when the blocks carry no amplitude.
bool weightedFundamental(const HarmonicGroup* g, int32_t from, int32_t w, double* f) {
  // Loud blocks dominate the mean: 440 Hz at weight 3 and 452 Hz at weight 1 give 443 Hz. The
  // window is clipped at the group's end.
  double sum = 0, weights = 0;
  for (int32_t b = from; b < from + w && b < g->endBlock; ++b) {
    const double weight = harmonicBlockTotalAmp(g, b, 0);
    sum += harmonicBlockFreq(g, 0, b) * weight;
    weights += weight;
  }
  if (weights <= 0) return false;
  *f = sum / weights;
  return true;
}

constexpr double kSplitSemitones = 0.75;

}  // namespace

// Compares the pitch near a note's start with a window sliding along the rest, and cuts at the
// first clear departure. It splits by explicit index, so undo and redraw are not handled here.
void TQSplitNotesAtFreqAndAmpChanges() {
  TunewrightTrack& t = track();
  const double d = t.sampleBlockDuration;
  if (!(d > 0)) return;
  const int32_t minTail = std::max(1, roundedBlocks(0.12, d));
  for (uint32_t i = 0; i < t.nNotes; ++i) {
    const HarmonicGroup* g = firstGroup(t.notes[i]);
    if (!g) continue;
    const int32_t n = g->endBlock - g->startBlock;
    // The attack is left out of the reference, but at most a quarter of the note. With 10 ms
    // blocks and 60 of them, skip is 10, w2 is 20 and the first window is 15.
    const int32_t skip = std::min(std::max(1, roundedBlocks(0.1, d)), n / 4);
    const int32_t w2 =
        std::max(std::min(n / 3, std::max(1, roundedBlocks(0.25, d))), std::max(1, roundedBlocks(0.05, d)));
    int32_t w = std::min(w2, std::max(1, roundedBlocks(0.15, d)));
    // The short window is tried first, and the longer one only if that made no cut.
    for (int pass = 0; pass < 2; ++pass) {
      const int32_t p = g->startBlock + skip;
      double f0 = 0;
      // Without amplitude at the start there is no reference pitch to compare with.
      if (!weightedFundamental(g, p, w, &f0)) break;
      const double s0 = getFloatSemitoneFromFrequency(static_cast<float>(f0), 440.0f);
      double best = 0;
      int32_t cut = -1;
      // Candidates begin right after the reference window and stop early enough to leave a tail of
      // at least 0.12 s or one window.
      for (int32_t c = p + w; c < g->endBlock - std::max(minTail, w); ++c) {
        double f1 = 0;
        if (!weightedFundamental(g, c, w, &f1)) continue;
        const double delta = std::fabs(s0 - getFloatSemitoneFromFrequency(static_cast<float>(f1), 440.0f));
        if (delta > best && (delta > kSplitSemitones || std::fabs(f0 - f1) > t.hiresBinSpacing)) {
          best = delta;
          cut = c - 1;
        }
        // The first window beyond the threshold ends the search, so the earliest change wins over
        // a larger one further on.
        if (best > kSplitSemitones) break;
      }
      if (best > kSplitSemitones && cut >= 0) {
        // The cut goes to the sharpest step between neighbouring blocks.
        double largest = 0;
        int32_t at = cut;
        // The averaged windows blur the change, so the search looks up to about one window to
        // either side of the rough cut.
        for (int32_t b = std::max(p, cut - w); b < std::min(g->endBlock - 1, cut + w - 1); ++b) {
          const double fa = harmonicBlockFreq(g, 0, b), fb = harmonicBlockFreq(g, 0, b + 1);
          if (fa < 0 || fb < 0) continue;
          if (std::fabs(fa - fb) > largest) {
            largest = std::fabs(fa - fb);
            at = b;
          }
        }
        // Group blocks are unscaled. From a start at 1.0 s with 10 ms blocks, block 30 lies at 1.3
        // s, or at 1.6 s when the duration scale is 2.
        const double s = TQNoteDurationScale(&t.notes[i]);
        // Leaving the passes after a split also drops g, which described the uncut note. The outer
        // loop then reaches the second part and can split it again.
        if (TQSplitNote(2, static_cast<float>(t.notes[i].harmonicStartTime + s * d * at), static_cast<int32_t>(i)))
          break;  // the next note is the new second part
      }
      if (w >= w2) break;
      w = w2;
    }
  }
}

// The adjusted span is written to the note even when the result is false, so a caller that rejects
// it must restore the old times itself.
bool validateTQNote(uint32_t note, int edge, NoteCheckOptions options) {
  const bool keepBeforeScoreStart = options.keepBeforeScoreStart, noSnapping = options.noSnapping;
  TunewrightTrack& t = TQCurrentTrack();
  if (note >= t.nNotes) return false;
  NotesFound& n = t.notes[note];
  const bool startMoves = edge == 0 || edge == 1;
  const bool endMoves = edge == 0 || edge == 2;
  const double E = TQEndOfCurrentTrackAudio();
  double start = n.harmonicStartTime;
  double end = n.harmonicEndTime;
  if (startMoves && start < 0.0) start = 0.0;
  if (endMoves && end > E) end = alignTimeToSampleBlock(E);
  if (!noSnapping && t.nNotes > 0) {
    // The snapping distance is two thirds of the shortest snapping note's length at the middle of
    // the span, aligned to a block: 0.15 s gives 0.1 s.
    const double d = alignTimeToSampleBlock(DetermineLengthOfMinSnappingNote((start + end) / 2.0) / 1.5);
    if (t.nBarlines > 0 && t.barlineTime[0] <= end + d) {
      uint32_t b = 0;
      while (b < t.nBarlines && t.barlineTime[b] <= start - d) b++;
      if (b < t.nBarlines && t.barlineTime[b] <= end + d) {
        const double line = t.barlineTime[b];
        if (startMoves && line > start - d && line < start + d) start = std::max(0.0, line);
        if (endMoves && line > end - d && line < end + d) end = std::min(E, line);
      }
    }
    if (g_TQDrawBeatLines && t.nBarlines > 0) {
      float fractions[64];
      const int nDiv = Waveview_Calls().getTQBarDivisions(fractions, 64);
      for (uint32_t bar = 0; bar < t.nBarlines && t.barlineTime[bar] <= n.endTime + d; ++bar) {
        // barlineTime holds the end of each bar, so bar 0 begins at the score's start and later
        // bars at the previous barline.
        const double bs = bar == 0 ? t.scoreStart : t.barlineTime[bar - 1];
        const double len = t.barlineTime[bar] - bs;
        for (int k = 0; k < nDiv; ++k) {
          // In a bar from 2.0 s to 4.0 s the fraction 0.25 lies at 2.5 s. Beats are tested after
          // the barlines, against the already snapped times.
          const double div = alignTimeToSampleBlock(bs + fractions[k] * len);
          if (div > end + d) break;
          if (div <= start - d) continue;
          if (startMoves && div < start + d) start = std::max(0.0, div);
          if (endMoves && div > end - d && div < end + d) end = std::min(E, div);
        }
      }
    }
  }
  // Applied after snapping, so that a snap cannot pull the start back before the score.
  if (startMoves && !keepBeforeScoreStart && start < t.scoreStart) start = t.scoreStart;
  if (start < 0.0) start = 0.0;
  if (end < 0.0) end = 0.0;
  n.harmonicStartTime = static_cast<float>(start);
  n.harmonicEndTime = static_cast<float>(end);
  const double span = end - start;
  // With 10 ms blocks the shortest accepted span is 15 ms.
  return span >= 1.5 * t.sampleBlockDuration && span <= kTQMaximumNoteDuration;
}

bool TQCanJoinNotes() {
  if (g_TQnSelectedNotes < 2 || tunewrightTracks.nTracks == 0) return false;
  const TunewrightTrack& t = TQCurrentTrack();
  // Neighbours are compared in selection order. Overlapping notes pass, as only a gap longer than
  // kTQMaxJoinGap is refused, and so are duration scales more than 0.2 apart.
  for (uint32_t s = 1; s < g_TQnSelectedNotes; ++s) {
    const int32_t a = g_TQSelectedNotes[s - 1].note;
    const int32_t b = g_TQSelectedNotes[s].note;
    if (a < 0 || b < 0 || static_cast<uint32_t>(a) >= t.nNotes || static_cast<uint32_t>(b) >= t.nNotes) return false;
    const NotesFound& prev = t.notes[a];
    const NotesFound& next = t.notes[b];
    if (next.harmonicStartTime > prev.harmonicEndTime + kTQMaxJoinGap) return false;
    if (std::fabs(TQNoteDurationScale(&next) - TQNoteDurationScale(&prev)) > 0.2f) return false;
  }
  return true;
}

void TQFinishOffMultiNoteEdit(bool) {
  // A Win32 mutex can be released only by the thread that owns it, so this must run on the thread
  // that began the edit.
  ReleaseMutex(TQNotesGroupsNoiseMutex);
  CloseProgressDialog();
  g_TQMultiNoteEditProgressOpen = false;
  currTQUndoStored = false;
  Waveview_Calls().redrawAndUpdateWaveviewWin();
  setWaveviewSaved(false);
  Waveview_Calls().setTQPointer();
}

void makeTQPitchNoiseGroupsCopy(const TQPitchInChord* source, TQPitchInChord* target, uint32_t track, bool idsOnly) {
  // The ids are copied first, so with idsOnly, or wherever a copy cannot be made below, the target
  // shares the source's noise group.
  for (uint32_t i = 0; i < kTQNoiseIdsPerPitch; ++i) target->noiseId[i] = source->noiseId[i];
  if (idsOnly || track >= tunewrightTracks.nTracks) return;
  TunewrightTrack& t = tunewrightTracks.track[track];
  for (uint32_t i = 0; i < kTQNoiseIdsPerPitch; ++i) {
    const NoiseGroup* g = getNoiseGroupFromNoiseId(source->noiseId[i]);
    if (!g || !t.noiseGroups || t.nNoiseGroups >= kTQMaxNoiseGroupsPerTrack) continue;
    NoiseGroup* copy = &t.noiseGroups[t.nNoiseGroups];
    // A failed copy does not raise the count, so the same slot is used for the next id.
    if (!makeNoiseGroupCopy(g, copy, true)) continue;
    copy->noiseId = g_TQNextNoiseGroupId;
    target->noiseId[i] = static_cast<int32_t>(g_TQNextNoiseGroupId);
    g_TQNextNoiseGroupId++;
    t.nNoiseGroups++;
  }
}

void resetBlockFrequencies(NotesFound* note, float endTime) {
  if (!note || note->nPitches == 0) return;
  HarmonicGroup* g = note->pitch[0].harmonicGroup;
  if (!g) {
    TQResetFTNoteBlockFrequencies(note, endTime);
    return;
  }
  const HarmonicGroup* copy = g_TQHarmonicGroupCopy[0];
  if (!copy || !g->frequency) return;
  const int64_t noteStart = sampleBlockFromTime(note->harmonicStartTime);
  for (int32_t b = g->startBlock; b < g->endBlock; ++b) {
    // The saved copy counts blocks from the start of the song, the note's group from the note:
    // block 5 of a note at block 100 is block 105 in the copy.
    const int64_t absolute = noteStart + b;
    // Blocks outside the copy keep their frequency. Reading them anyway would be wrong, as a block
    // before a group returns its first frequency.
    if (absolute < copy->startBlock || absolute >= copy->endBlock) continue;
    setHarmonicBlockFreq(g, 0, b, harmonicBlockFreq(copy, 0, static_cast<int32_t>(absolute)));
  }
}

void TQSetNoteBendFrequenciesAndAmplitudes(NotesFound* note, int pitch, bool onlyEmpty, int velocity) {
  // Zero would make the logarithm below divide by zero.
  if (!note || velocity <= 0) return;
  // Halving the velocity costs 10 dB: 127 gives 0 dB and 64 about -9.89 dB.
  const double level = -10.0 * std::log10(100.0 / (velocity * 100.0 / 127.0)) / std::log10(2.0);
  const double m = TQAmplitudeMultiplierFromDecibels(level);
  if (note->nPitches == 0) return;
  if (!note->pitch[0].harmonicGroup) {
    TQSetFTNoteBendFrequenciesAndAmplitudes(note, pitch, onlyEmpty, m);
    return;
  }
  for (int k = 0; k < note->nPitches && k < static_cast<int>(kTQMaxPitchesInChord); ++k) {
    HarmonicGroup* g = note->pitch[k].harmonicGroup;
    if (!g || !g->frequency || g->nHarmonics == 0) continue;
    const float f = clampToEditorFrequency(note->pitch[k].frequency);
    const uint32_t songStart = sampleBlockFromTime(note->harmonicStartTime);
    for (int32_t b = g->startBlock; b < g->endBlock; ++b) {
      // A frequency of 0 marks an empty block. It is read before the frequency is set, and empty
      // blocks are filled for every pitch of the chord, not just the one being edited.
      const bool empty = g->frequency[b - g->startBlock] == 0;
      if (!((k == pitch && !onlyEmpty) || empty)) continue;
      setHarmonicBlockFreq(g, 0, b, f);
      double amplitude = m * kTQMaxHarmonicGroupAmplitude;
      // Velocity 255 means taking the level from the neighbourhood. As blocks are visited in
      // ascending order, a run of empty blocks carries on the amplitude before it.
      if (velocity == 255) {
        amplitude = 0;
        // The first block of the song has nothing before it, so it looks ahead to the next block
        // with a frequency and stays silent if there is none.
        if (songStart + static_cast<int64_t>(b) == 0) {
          for (int32_t later = b + 1; later < g->endBlock; ++later)
            if (g->frequency[later - g->startBlock] != 0) {
              amplitude = harmonicBlockAmp(g, 0, later, 0, -1);
              break;
            }
        } else {
          amplitude = harmonicBlockAmp(g, 0, b - 1, 0, -1);
        }
      }
      for (int layer = 0; layer < g->nLayers; ++layer) setHarmonicBlockAmp(g, 0, b, amplitude, layer, -1);
    }
  }
}

void adjustTQBendFrequencies(NotesFound* note, int pitch, float startTime, float endTime, double logShift) {
  if (!note || pitch < 0 || pitch >= note->nPitches) return;
  HarmonicGroup* g = note->pitch[pitch].harmonicGroup;
  if (!g) {
    TQAdjustFTNoteBendFrequencies(note, pitch, startTime, endTime, logShift);
    return;
  }
  if (!g->frequency) return;
  // The shift is a natural logarithm, so it multiplies all frequencies alike: 0.693 doubles them,
  // and 0.0578 raises them by a semitone.
  const double factor = std::exp(logShift);
  for (int32_t b = g->startBlock; b < g->endBlock; ++b) {
    const float f = g->frequency[b - g->startBlock];
    // Empty blocks must stay at 0; clamping could lift them into the editor's range, and they
    // would no longer be recognised as empty.
    if (f == 0) continue;
    setHarmonicBlockFreq(g, 0, b, clampToEditorFrequency(static_cast<float>(f * factor)));
  }
}
