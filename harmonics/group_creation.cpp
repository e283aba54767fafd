// Forming harmonic groups and notes from the chains of the slice buffer (see
// group_creation.h). A group made here lives in absolute sample blocks until
// it is attached to a note, then relative to the note's first block; once
// attached it belongs to the note's pitch and is freed with the note.
#include "harmonics/group_creation.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "audio_io/synthesis_tables.h"
#include "harmonics/slice_area.h"
#include "harmonics/slice_buffer.h"
#include "pitch/harmonic_positions.h"
#include "pitch/hires_helpers.h"
#include "song/harmonic_group.h"
#include "song/note_blocks.h"
#include "song/note_queries.h"
#include "song/note_removal.h"
#include "song/note_storage.h"
#include "song/sample_blocks.h"
#include "song/song_model.h"
#include "spectrum/analysis_modes.h"
#include "spectrum/note_detection.h"

// Turns chains of slices, one entry per sample block, into harmonic groups and places them in the
// notes of the current track. createHarmonicGroupsFromSlices walks the chains of a range, cuts
// them at its end and builds a heap group from each one long enough. A chain that began before the
// range is first offered to an earlier note; failing that, it is trimmed to the range and gets a
// note of its own. A group belongs to the note that takes it, and one that no note takes is
// released at once. The other functions work on the shared slice buffer or look up finished
// groups.
bool g_TQDisplayProbabilityAmplitudes = false;
// Largest total block amplitude met so far; groupFromChain only ever raises it.
double g_TQPeakHarmonicTotalAmp = 0.0;
// Lowered to the index of the earliest note that a join has changed.
int32_t g_TQUpdateScoreFromNote = 0;

namespace {

bool percussive(const HarmonicGroup* g) { return (g->flags & kTQGroupPercussive) != 0; }

// A chain to be formed: its first window block, its entries and whether it
// was cut at the range end.
struct Chain {
  // Borrowed from the walk's buffer. A null entry is a gap, but the first and the last entry must
  // not be null, since groupFlags reads both.
  HarmonicGroupSlice* const* entries;
  uint32_t start;
  uint32_t n;
  bool cut;
};

// For heap groups that no note holds yet: what the group points to goes first, then the record.
void releaseGroup(HarmonicGroup* g) {
  deleteHarmonicGroup(g, false, false);
  std::free(g);
}

uint16_t groupFlags(const Chain& c) {
  const HarmonicGroupSlice& first = *c.entries[0];
  // The last slice is that of the chain after any cut, while percussion and polyphony are read
  // from the first slice.
  uint16_t flags = (c.entries[c.n - 1]->flags & kTQSliceLastOfGroup) ? (kTQGroupFromSlices | kTQGroupLastSliceMark)
                                                                     : kTQGroupFromSlices;
  if (c.cut) flags |= kTQGroupCutAtRangeEnd;
  if (first.flags & kTQSlicePercussion) flags |= kTQGroupPercussive;
  if (first.flags & kTQSliceFromAnalysis) flags |= kTQGroupPolyphonic;
  return flags;
}

// Stores the amplitude, phase and bins of partial h of slice p at block b of
// the group, or repeats those of the block before (silence at the first
// block) where the slice has no such partial.
void fillHarmonicBlock(HarmonicGroup* g, int h, int32_t k, const HarmonicGroupSlice* p, bool ripCut) {
  // Blocks must be filled in rising order of k, because a block without data copies its neighbour
  // at k - 1. If block 3 has amplitude 500 and block 4 is a gap, block 4 gets 500 too.
  HarmonicMultiple* hm = g->harmonics[h];
  const int32_t b = g->startBlock + k;
  if (p && h < std::min<int>(p->nHarmonics, kTQSliceHarmonics)) {
    const TQSlicePartial& part = p->partials[h];
    if (ripCut)
      setHarmonicBlockAmp(g, h, b, part.amplitude, 0, -1);
    else
      setHarmonicBlockAmpSV(g, static_cast<uint32_t>(h), static_cast<uint32_t>(b), part.amplitude, 0, -1);
    if (hm->phases) setHarmonicBlockPhase(g, h, b, ripCut ? kTQNoPhaseValue : part.phase, 0);
    if (hm->startWfreq && hm->endWfreq && static_cast<uint32_t>(k) < g->wfreqCapacity) {
      hm->startWfreq[k] = static_cast<uint16_t>(part.startBin);
      hm->endWfreq[k] = static_cast<uint16_t>(part.endBin);
    }
    return;
  }
  const bool bins = hm->startWfreq && hm->endWfreq && static_cast<uint32_t>(k) < g->wfreqCapacity;
  hm->amplitudes[k] = k > 0 ? hm->amplitudes[k - 1] : 0;
  if (hm->phases) hm->phases[k] = k > 0 ? hm->phases[k - 1] : kTQNoPhase;
  if (bins) {
    hm->startWfreq[k] = k > 0 ? hm->startWfreq[k - 1] : 0;
    hm->endWfreq[k] = k > 0 ? hm->endWfreq[k - 1] : 0;
  }
}

// A heap group of the chain's blocks, in absolute blocks; null when memory
// runs out.
HarmonicGroup* groupFromChain(const Chain& c, bool ripCut) {
  auto* g = static_cast<HarmonicGroup*>(std::calloc(1, sizeof(HarmonicGroup)));
  if (!g) return nullptr;
  // Room for bin ranges is requested only with ripCut, which is why fillHarmonicBlock checks the
  // pointers and the capacity before it writes any.
  if (!allocateHarmonicGroupMemory(g, c.n, false, 1, 0, ripCut ? c.n : 0)) {
    std::free(g);
    return nullptr;
  }
  const HarmonicGroupSlice& first = *c.entries[0];
  g->startBlock = static_cast<int32_t>(TQSliceWindowStart() + c.start);
  g->endBlock = g->startBlock + static_cast<int32_t>(c.n);
  g->flags = groupFlags(c);
  g->trackId = first.trackId;
  for (uint32_t i = 0; i < kTQInstrumentCandidates; ++i)
    g->candidates[i] = {first.candidates[i].id, first.candidates[i].byte1, first.candidates[i].byte2,
                        first.candidates[i].score};
  g->formantShift = 0;
  g->nEffects = 0;
  g->microId = static_cast<uint32_t>(first.microId);

  double total = 0, weighted = 0;
  for (uint32_t k = 0; k < c.n; ++k) {
    const HarmonicGroupSlice* p = c.entries[k];
    if (p) {
      g->frequency[k] = p->fundamental;
      g->centre[k] = ripCut ? 0.0f : p->offset;
      g->stereoPosition[k] = 0;
      double blockTotal = 0;
      for (const TQSlicePartial& part : p->partials) blockTotal += part.amplitude;
      total += blockTotal;
      weighted += p->inharmonicity * blockTotal;
    } else {
      // A gap holds the last fundamental and adds nothing to the inharmonicity sums.
      g->frequency[k] = k > 0 ? g->frequency[k - 1] : 0.0f;
      g->centre[k] = 0;
      g->stereoPosition[k] = 0;
    }
  }
  // The mean is weighted by amplitude: 0.01 at 300 and 0.03 at 100 give (3 + 3) / 400 = 0.015. The
  // test avoids a division by zero for a silent chain.
  g->inharmonicity = static_cast<float>(total != 0 ? weighted / total : weighted);

  g->nHarmonics = 0;
  for (int h = 0; h < kTQMaxHarmonics; ++h) {
    HarmonicMultiple* hm = g->harmonics[h];
    hm->selected = 0;
    // Raised before the harmonic is filled, so h already lies inside the group when the setters
    // are called.
    ++g->nHarmonics;
    for (uint32_t k = 0; k < c.n; ++k) fillHarmonicBlock(g, h, static_cast<int32_t>(k), c.entries[k], ripCut);
    if (percussive(g)) {
      hm->multiple = 0;
      // Drum partials have no whole multiple; they carry the ratio of their drum mode, or 0 beyond
      // the end of the table.
      hm->ratio = h < static_cast<int>(g_TQNDrumModes) ? g_TQDrumMode[h] : 0.0f;
    } else {
      hm->multiple = static_cast<uint8_t>(h + 1);
      hm->ratio = 0;
    }
    hm->layerInfo = 0;
  }
  // Runs after all harmonics are filled, since the total of a block sums over them.
  for (int32_t b = g->startBlock; b < g->endBlock; ++b)
    g_TQPeakHarmonicTotalAmp = std::max(g_TQPeakHarmonicTotalAmp, harmonicBlockTotalAmp(g, b, 0));
  return g;
}

// At least one block, even if the time limit rounds down to none.
uint32_t leastTrimmedBlocks() { return std::max<uint32_t>(1, freqBlockFromSecs(kTQMinTrimmedChain)); }

void setEndTimes(NotesFound& note, float t) { note.endTime = note.origEndTime = note.harmonicEndTime = t; }

// Removes, among the notes after `index`, the pitches of the joined pitch's
// MIDI pitch and kind that end before the extended note; the notes after a
// removed one move down at once, so the walk stays on the next note.
void removeOvertakenNotes(uint32_t index, int pitch) {
  TunewrightTrack& t = TQCurrentTrack();
  const NotesFound& kept = t.notes[index];
  // The pitch, the kind and the end time are copied before the first removal, because removing
  // notes shifts the array that kept refers to.
  const uint8_t midi = kept.pitch[pitch].midiPitch;
  const bool drum = percussive(kept.pitch[pitch].harmonicGroup);
  const float end = kept.harmonicEndTime;
  for (uint32_t j = index + 1; j < t.nNotes; ++j) {
    for (int q = 0; q < t.notes[j].nPitches; ++q) {
      const TQPitchInChord& other = t.notes[j].pitch[q];
      if (!other.harmonicGroup || percussive(other.harmonicGroup) != drum || other.midiPitch != midi ||
          !(t.notes[j].harmonicEndTime < end))
        continue;
      // A note's only pitch takes the whole note with it. Stepping j back cannot wrap, as j is at
      // least index + 1, and the break is needed because t.notes[j + 1] is now a different note.
      if (t.notes[j].nPitches == 1) {
        TQRemoveNoteAndGroups(j);
        --j;
        break;
      }
      TQRemoveNotePitchAndGroup(j, static_cast<uint8_t>(q), TQRemovedGroup::Freed);
      --q;
    }
  }
}

// Joins a chain that began before the range onto the pitch of an earlier
// note that carries its micro id; true when a note took it (the group is
// then consumed).
bool joinOntoEarlierNote(HarmonicGroup* g, uint32_t rangeStart, TQNotePitchMeasure& measure) {
  TunewrightTrack& t = TQCurrentTrack();
  const double d = sampleBlockDuration();
  // In monophonic mode only the last note is tried; otherwise the search runs from the newest note
  // to the oldest.
  const uint32_t lowest = g_TQRipCutMonophonic && t.nNotes > 0 ? t.nNotes - 1 : 0;
  for (uint32_t i = t.nNotes; i-- > lowest;) {
    NotesFound& note = t.notes[i];
    const int64_t noteStart = sampleBlockFromTime(note.harmonicStartTime);
    const int64_t noteEnd = sampleBlockFromTime(note.harmonicEndTime);
    // Allows a gap of one block: for a note ending at 100, a group may start at 101 but not at
    // 102.
    if (g->startBlock - noteEnd > 1) continue;
    for (int p = 0; p < note.nPitches; ++p) {
      HarmonicGroup* pg = note.pitch[p].harmonicGroup;
      if (!pg || percussive(pg) != percussive(g) || pg->microId != g->microId) continue;
      const float before = getFloatSemitoneFromFrequency(
          TQNoteHarmonicBlockFreq(&note, p, 0, static_cast<uint32_t>(std::max<int64_t>(0, noteEnd - 1))), 440.0f);
      // Compares the pitches at the note's last block when the two overlap, otherwise at the
      // group's first block.
      const int32_t joint = static_cast<int32_t>(std::max<int64_t>(g->startBlock, noteEnd - 1));
      const float after = getFloatSemitoneFromFrequency(harmonicBlockFreq(g, 0, joint), 440.0f);
      if (std::fabs(before - after) > kTQMaxSemitonesForGroupJoining || noteStart > g->endBlock) continue;
      if (g->startBlock < noteStart) {
        // Too little would remain after the cut. This is the last way to skip a pitch: beyond it
        // the group is altered and the join always goes through, so a false result leaves the
        // group as it came.
        if (g->endBlock <= noteStart + leastTrimmedBlocks()) continue;
        deleteBlocksFromGroup(g, g->startBlock, static_cast<int32_t>(noteStart - g->startBlock));
      }
      // Note groups count blocks from the note's start: with a note at block 1000, a group over
      // 1040 to 1090 becomes 40 to 90.
      g->startBlock -= static_cast<int32_t>(noteStart);
      g->endBlock -= static_cast<int32_t>(noteStart);
      // The join keeps the group that starts first; should that be the new
      // one, its record takes the pitch's place.
      const bool intoNew = g->startBlock < pg->startBlock;
      joinHarmonicGroups(pg, g);
      if (intoNew) *pg = *g;
      // Frees the record alone, because after a join into the new group its arrays live on through
      // *pg. The caller must not touch g once true is returned.
      std::free(g);
      // Taken from the joined group, so it must follow the join; measure() then sees the note with
      // its new end.
      setEndTimes(note, static_cast<float>(note.harmonicStartTime + pg->endBlock * d));
      measure(&note, p);
      g_TQUpdateScoreFromNote = std::min(g_TQUpdateScoreFromNote, static_cast<int32_t>(i));
      // noteEnd is the end before the join. If the note had stopped short of the range, its
      // extension may now run past later notes of the same pitch.
      if (rangeStart > noteEnd) removeOvertakenNotes(i, p);
      return true;
    }
  }
  return false;
}

// Appends a note of the current track holding the group; false when the
// note array cannot grow (the group is then released).
bool addNoteForGroup(HarmonicGroup* g, TQNotePitchMeasure& measure) {
  TunewrightTrack& t = TQCurrentTrack();
  const double d = sampleBlockDuration();
  // Keeps monophonic notes from overlapping. With a last note over 100 to 200, a group over 150 to
  // 180 is dropped, while one over 150 to 260 shortens that note to 150. A dropped group still
  // returns true, so the walk goes on.
  if (g_TQRipCutMonophonic && t.nNotes > 0) {
    NotesFound& last = t.notes[t.nNotes - 1];
    const int64_t lastStart = sampleBlockFromTime(last.harmonicStartTime);
    const int64_t lastEnd = sampleBlockFromTime(last.harmonicEndTime);
    if (lastEnd >= g->endBlock || g->startBlock <= lastStart) {
      releaseGroup(g);
      return true;
    }
    if (lastEnd > g->startBlock) setEndTimes(last, static_cast<float>(g->startBlock * d));
  }
  if (!TQAddNote(g_TQCurrentTrack)) {
    releaseGroup(g);
    return false;
  }
  // Fetched only after TQAddNote, as growing the array may move the notes.
  NotesFound& note = t.notes[t.nNotes - 1];
  setDefaultNoteProperties(&note, 1);
  // The times need absolute blocks, so they are set before the group is made relative to its note
  // below.
  note.startTime = note.origStartTime = note.harmonicStartTime = static_cast<float>(g->startBlock * d);
  setEndTimes(note, static_cast<float>(g->endBlock * d));
  note.purifiedStartTime = note.purifiedEndTime = -1.0f;
  note.pitch[0].harmonicGroup = g;
  g->undoId = g_TQNextUndoId++;
  // The end is shifted before the start is zeroed, since it needs the old start: 1040 to 1090
  // becomes 0 to 50.
  g->endBlock -= g->startBlock;
  g->startBlock = 0;
  measure(&note, 0);
  return true;
}

// Clamps to 0, as the unsigned difference would wrap for a block before the window.
uint32_t relativeTo(uint32_t block, uint32_t windowStart) { return block > windowStart ? block - windowStart : 0; }

}  // namespace

bool startHarmonicGroups(uint32_t safeLast) {
  if (!g_TQHarmonicGroupsSlice) return false;
  g_TQSafeLastBlockInMem = safeLast;
  recordOriginalMicroIds();
  return true;
}

int createHarmonicGroupsFromSlices(uint32_t first, uint32_t end, TQNotePitchMeasure& measure) {
  if (!g_TQStraightToNotes || !g_TQHarmonicGroupsSlice) return 1;
  const uint32_t windowStart = TQSliceWindowStart();
  const uint32_t relStart = relativeTo(first, windowStart);
  const uint32_t relEnd = relativeTo(end, windowStart);
  const uint32_t maxChain = TQMaxChainBlocks();
  const double d = sampleBlockDuration();
  const bool ripCut = g_TQRipCutMonophonic;
  if (maxChain > 0) {
    // One buffer serves all chains, so a group must copy what it needs before the callback
    // returns.
    std::vector<HarmonicGroupSlice*> entries(maxChain);
    resetHarmonicGroupSliceFlags(kTQSliceLinkedMain, 0, 0);
    TQForEachChain(entries.data(), maxChain, ChainGaps::Bridged, relEnd, [&](uint32_t s, uint32_t n) {
      // True asks for the next chain. False is returned only when addNoteForGroup could not add a
      // note.
      if (s + n < relStart) return true;
      // Measured before the cut, so a long chain of which only the beginning lies in the range is
      // still formed.
      const uint32_t run = longestContinuousRun(entries.data(), n);
      Chain c{entries.data(), s, n, false};
      if (s + n >= relEnd) {
        // A chain at 90 with 30 blocks and a range end of 100 keeps 10. Trailing gaps are dropped
        // next, because the last entry must be a slice.
        c.n = relEnd - s;
        c.cut = true;
      }
      while (c.n > 0 && !entries[c.n - 1]) --c.n;
      if (c.n == 0 || run * d < static_cast<double>(kTQMinChainRun)) return true;
      HarmonicGroup* g = groupFromChain(c, ripCut);
      if (!g) return true;
      if (s < relStart) {
        const uint32_t rangeStart = windowStart + relStart;
        if (joinOntoEarlierNote(g, rangeStart, measure)) return true;
        // No earlier note took the group, so the part before the range is removed, unless too
        // little would be left to be worth a note.
        if (g->endBlock <= static_cast<int32_t>(rangeStart + leastTrimmedBlocks())) {
          releaseGroup(g);
          return true;
        }
        deleteBlocksFromGroup(g, g->startBlock, static_cast<int32_t>(relStart - s));
      }
      return addNoteForGroup(g, measure);
    });
  }
  // Runs once, after the walk has added and joined its notes.
  updateNoteTuning(0, -1);
  return 1;
}

// Takes a snapshot of the slices' micro ids, string ranges and flags, replacing any earlier one.
// The count is capped at the array's size.
void recordOriginalMicroIds() {
  if (!g_TQHarmonicGroupsSlice) return;
  const uint32_t end = TQSliceSearchEnd();
  for (uint32_t i = 0; i < end; ++i) {
    HarmonicGroupsSlice& block = g_TQHarmonicGroupsSlice[i];
    for (uint32_t j = 0; j < std::min<uint32_t>(block.count, kTQMaxSlicesPerBlock); ++j) {
      HarmonicGroupSlice& s = block.slices[j];
      s.savedMicroId = static_cast<uint32_t>(s.microId);
      s.savedStringStart = s.microIdStringStart;
      s.savedStringLength = s.microIdStringLength;
      s.savedFlags = s.flags;
    }
  }
}

void markHarmonicGroupSlicesToKeep(uint32_t first, uint32_t end) {
  if (!g_TQHarmonicGroupsSlice) return;
  const uint32_t windowStart = TQSliceWindowStart();
  const uint32_t relStart = relativeTo(first, windowStart);
  const uint32_t relEnd = relativeTo(end, windowStart);
  const uint32_t maxChain = TQMaxChainBlocks();
  if (maxChain == 0) return;
  std::vector<HarmonicGroupSlice*> entries(maxChain);
  // Uses the same gap rule and overlap test as createHarmonicGroupsFromSlices but applies no
  // minimum length. Slices of a chain that lie before the range are marked as well.
  TQForEachChain(entries.data(), maxChain, ChainGaps::Bridged, relEnd, [&](uint32_t s, uint32_t n) {
    if (s + n < relStart) return;
    for (uint32_t k = 0; k < n; ++k)
      if (entries[k]) entries[k]->flags |= kTQSliceKeep;
  });
}

// Returns the index of the first match, or -1. The end block is exclusive, so of two groups that
// meet at a block the later one is found.
int getHarmonicGroupAtBlock(uint32_t block, uint32_t trackId) {
  if (!g_TQHarmonicGroup) return -1;
  // Widened so that the unsigned block and the signed group bounds compare by value.
  const int64_t b = block;
  for (uint32_t i = 0; i < g_TQNHarmonicGroups; ++i) {
    const HarmonicGroup& g = g_TQHarmonicGroup[i];
    if (g.startBlock <= b && b < g.endBlock && g.trackId == trackId) return static_cast<int>(i);
  }
  return -1;
}
