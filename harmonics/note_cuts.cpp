// The timed split and join of notes and the group edits they stand on (see
// note_cuts.h).
#include "harmonics/note_cuts.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "harmonics/group_effects.h"
#include "song/harmonic_group.h"
#include "song/note_blocks.h"
#include "song/note_queries.h"
#include "song/note_removal.h"
#include "song/note_storage.h"
#include "song/sample_blocks.h"
#include "spectrum/note_detection.h"

namespace {

constexpr int kNewGroupHarmonics = 32;

// A note without pitches yields null here, so callers need a single check for both no pitch and no
// group.
HarmonicGroup* firstGroup(const NotesFound& n) { return n.nPitches > 0 ? n.pitch[0].harmonicGroup : nullptr; }

}  // namespace

// A group stores its blocks before time scaling, so the span in song blocks is divided by the
// duration scale and rounded. A note from block 100 to 180 at scale 2 gets 80 / 2 + 0.5 = 40.5,
// cut to 40 blocks.
uint32_t newHarmonicGroupLength(const NotesFound* note) {
  const uint32_t c = sampleBlockFromTime(note->harmonicStartTime);
  const uint32_t d = sampleBlockFromTime(note->harmonicEndTime);
  // The scale comes from the note's times, which may come from a file: the
  // length is checked before it converts and kept to a group's block range.
  const double scaled = (static_cast<double>(d) - c) / TQNoteDurationScale(note) + 0.5;
  // A scale of zero makes the quotient infinite or not a number, and converting either to an
  // integer is undefined. A span of zero or less passes this test and becomes one block below.
  if (!std::isfinite(scaled) || scaled > static_cast<double>(INT32_MAX)) return 0;
  return static_cast<uint32_t>(std::max(1.0, scaled));
}

bool CreateHarmonicGroupForNotePitch(NotesFound* note, int pitch, uint8_t layers) {
  if (!note || pitch < 0 || pitch >= static_cast<int>(kTQMaxPitchesInChord)) return false;
  TQPitchInChord& p = note->pitch[pitch];
  HarmonicGroup* g = p.harmonicGroup;
  if (!g) {
    g = static_cast<HarmonicGroup*>(std::calloc(1, sizeof(HarmonicGroup)));
    if (!g) return false;
    // The group is attached before its blocks are allocated, so the pitch can hold a group even
    // when the function returns false.
    p.harmonicGroup = g;
  } else {
    // The struct itself is kept and reset, so the pitch's pointer stays the same while no count or
    // pointer from the emptied group survives into the allocation.
    freeHarmonicGroupMemory(g, false);
    *g = HarmonicGroup{};
  }
  g->undoId = g_TQNextUndoId++;
  const uint32_t c = sampleBlockFromTime(note->harmonicStartTime);
  const uint32_t d = sampleBlockFromTime(note->harmonicEndTime);
  const uint32_t n = newHarmonicGroupLength(note);
  if (n == 0 || !allocateHarmonicGroupMemory(g, n, false, layers, 0, 0)) return false;
  g->startBlock = 0;
  g->endBlock = static_cast<int32_t>(n);
  g->nHarmonics = kNewGroupHarmonics;
  g->microId = TQNextMicroId();
  for (int h = 0; h < kNewGroupHarmonics; ++h) {
    HarmonicMultiple* hm = g->harmonics[h];
    // Slot h holds multiple h + 1, so harmonics[0] is the fundamental.
    hm->multiple = static_cast<uint8_t>(h + 1);
    hm->selected = 0;
    hm->layerInfo = 0;
    hm->ratio = 0;
    // Phases are optional. Where present they form one flat array of n blocks times the layer
    // count, and the product is taken in size_t so that it can't wrap at 32 bits.
    if (hm->phases)
      for (size_t i = 0; i < static_cast<size_t>(n) * g->nLayers; ++i) hm->phases[i] = kTQNoPhase;
  }
  for (uint32_t b = 0; b < n; ++b) g->frequency[b] = p.frequency;
  // A note that starts and ends in the same block still gets its one block and its frequency, but
  // stays silent.
  if (c != d)
    for (uint32_t b = 0; b < n; ++b)
      for (int layer = 0; layer < g->nLayers; ++layer)
        setHarmonicBlockAmp(g, 0, static_cast<int32_t>(b), p.pitchAmplitude, layer, -1);
  for (auto& cand : g->candidates) cand = HarmonicGroupInstrumentCandidate{0xFFFF, 0, 0, 0};
  return true;
}


// Absolute blocks become offsets into each group: f in the source, i0 in the target. From there
// the loop steps one stored block at a time in both, so endBlock - startBlock counts stored
// blocks, not stretched ones. With both scales 1, a source starting at block 130, a target at 100
// and startBlock 130, f is 0 and i0 is 30.
void copyTQNoteHarmonicGroupSection(NotesFound* target, int targetPitch, const NotesFound* source, int sourcePitch,
                                    int32_t startBlock, int32_t endBlock, int32_t skip) {
  if (!target || !source || targetPitch < 0 || targetPitch >= target->nPitches || sourcePitch < 0 ||
      sourcePitch >= source->nPitches)
    return;
  const HarmonicGroup* G = source->pitch[sourcePitch].harmonicGroup;
  HarmonicGroup* H = target->pitch[targetPitch].harmonicGroup;
  if (!G || !H || !H->frequency) return;
  // One -1 is enough to replace both bounds.
  if (startBlock == -1 || endBlock == -1)
    getTQNoteHarmonicStartAndEndBlocks(source, sourcePitch, &startBlock, &endBlock, false);

  // H gains the harmonics that G has beyond H's count (as far as H has records).
  for (int h = H->nHarmonics; h < G->nHarmonics; ++h) {
    if (!H->harmonics[h] || !G->harmonics[h]) break;
    H->harmonics[h]->multiple = G->harmonics[h]->multiple;
    H->harmonics[h]->selected = G->harmonics[h]->selected;
    H->harmonics[h]->layerInfo = G->harmonics[h]->layerInfo;
    H->harmonics[h]->ratio = G->harmonics[h]->ratio;
    // The count rises one record at a time, so it never covers a harmonic for which the target has
    // no record.
    H->nHarmonics = static_cast<uint8_t>(h + 1);
  }

  const double sourceScale = TQNoteDurationScale(source);
  const double targetScale = TQNoteDurationScale(target);
  const int64_t sourceStart = sampleBlockFromTime(source->harmonicStartTime);
  const int64_t targetStart = sampleBlockFromTime(target->harmonicStartTime);
  const int32_t f = static_cast<int32_t>((startBlock - sourceStart) / sourceScale + 0.5);
  const int32_t i0 = static_cast<int32_t>((startBlock - targetStart) / targetScale + 0.5);

  // Inharmonicity averaged by the amplitude each group contributes.
  const double wH = harmonicBlockTotalAmpBetween(H, H->startBlock, H->startBlock + i0 - f, 1, 0);
  // The target is weighed by its blocks ahead of the copied section, the source by its blocks from
  // f on. Weights of 300 and 100 with values 0.01 and 0.02 give 0.0125.
  const double wG = harmonicBlockTotalAmpBetween(G, G->startBlock + f, G->endBlock, 1, 0);
  if (wH + wG > 0)
    H->inharmonicity = static_cast<float>(H->inharmonicity * wH / (wH + wG) + G->inharmonicity * wG / (wH + wG));
  else
    H->inharmonicity = static_cast<float>(H->inharmonicity * wH + G->inharmonicity * wG);
  H->flags |= G->flags;
  for (int e = 0; e < G->nEffects && e < kTQMaxHarmonicGroupEffects; ++e)
    TQAddEffectToHarmonicGroup(H, G->effects[e].type, G->effects[e].mode, G->effects[e].amount,
                               G->effects[e].parameter);

  const int32_t hLength = H->endBlock - H->startBlock;
  const int32_t gLength = G->endBlock - G->startBlock;
  for (int32_t l = 0; l < endBlock - startBlock; ++l) {
    // With skip 2 and f 0, the first two target blocks are left untouched, and the third receives
    // source block 0.
    if (f + l < skip) continue;
    const int32_t s = f + l - skip;
    const int32_t t = i0 + l;
    // t only grows, so nothing later can fit. This bound keeps the writes inside the target when
    // it could not be grown far enough.
    if (t >= hLength) break;
    if (t < 0) continue;
    const int32_t tb = H->startBlock + t;
    // Past the source's last block the target is still written, with zero amplitude and frequency
    // and no phase.
    const bool fromG = s >= 0 && s < gLength;
    const int32_t sb = G->startBlock + s;
    // Frequency, centre and stereo position are indexed from the group's first block, while the
    // per-harmonic helpers take block numbers that include startBlock. Mixing t with tb, or s with
    // sb, would shift the data in a group whose startBlock isn't 0.
    H->frequency[t] = fromG && G->frequency ? G->frequency[s] : 0.0f;
    if (H->centre) H->centre[t] = fromG && G->centre ? G->centre[s] : 0.0f;
    if (H->stereoPosition) H->stereoPosition[t] = fromG && G->stereoPosition ? G->stereoPosition[s] : 0;
    const int harmonics = fromG ? G->nHarmonics : H->nHarmonics;
    for (int h = 0; h < harmonics && h < H->nHarmonics; ++h) {
      HarmonicMultiple* th = H->harmonics[h];
      const HarmonicMultiple* sh = fromG ? G->harmonics[h] : nullptr;
      if (!th) continue;
      for (int layer = 0; layer < H->nLayers; ++layer) {
        const size_t ti = harmonicBlockLayerIndex(H, tb, layer);
        // Layers that the target has beyond the source's are silenced rather than left with old
        // data.
        const bool has = sh && layer < G->nLayers;
        th->amplitudes[ti] = has ? sh->amplitudes[harmonicBlockLayerIndex(G, sb, layer)] : 0;
        if (th->phases)
          th->phases[ti] = has && sh->phases ? sh->phases[harmonicBlockLayerIndex(G, sb, layer)] : kTQNoPhase;
      }
      const uint16_t none = fromG ? 0xFFFF : 0;
      setHarmonicBlockStartwfreq(H, h, tb, fromG ? harmonicBlockStartwfreq(G, h, sb) : none);
      setHarmonicBlockEndwfreq(H, h, tb, fromG ? harmonicBlockEndwfreq(G, h, sb) : none);
    }
  }
}


// A return of 0 covers a pitch that is already unique as well as a refused call, so it doesn't
// signal an error.
int TQSetUniqueNotePitch(uint32_t note, int pitch) {
  if (tunewrightTracks.nTracks == 0) return 0;
  TunewrightTrack& t = TQCurrentTrack();
  if (!(t.flags & kTQTrackNoAnalysisValues) || note >= t.nNotes) return 0;
  NotesFound& n = t.notes[note];
  const int count = std::min<int>(n.nPitches, kTQMaxPitchesInChord);
  if (pitch < 0 || pitch >= count) return 0;
  auto taken = [&](int value, int except) {
    for (int p = 0; p < count; ++p)
      if (p != except && n.pitch[p].midiPitch == value) return true;
    return false;
  };
  if (!taken(n.pitch[pitch].midiPitch, pitch)) return 0;
  const int base = n.pitch[pitch].midiPitch;
  // The search widens one step at a time and tries below before above. If 60 is doubled and 59 is
  // used too, the pitch becomes 61. A candidate clamped at 0 or 255 is tested like the others.
  for (int step = 1; step <= 254; ++step) {
    for (int sign : {-1, 1}) {
      const int candidate = std::clamp(base + sign * step, 0, 255);
      if (!taken(candidate, pitch)) {
        n.pitch[pitch].midiPitch = static_cast<uint8_t>(candidate);
        return 1;
      }
    }
  }
  return 0;
}


void TQFillNoteGroupGap(NotesFound* a, int64_t from, int64_t to) {
  HarmonicGroup* g = firstGroup(*a);
  // Block from - 1 is read as the pattern for the gap, so a gap starting at block 0 has nothing to
  // copy.
  if (!g || from <= 0) return;
  const float f = TQNoteHarmonicBlockFreq(a, 0, 0, static_cast<uint32_t>(from - 1));
  const float centre = TQNoteHarmonicBlockCentre(a, 0, static_cast<uint32_t>(from - 1));
  for (int64_t b = from; b < to; ++b) {
    for (int h = 0; h < g->nHarmonics; ++h) setTQNoteHarmonicBlockAmp(a, 0, h, static_cast<uint32_t>(b), 0);
    setTQNoteHarmonicBlockCentre(a, 0, static_cast<uint32_t>(b), centre);
    setTQNoteHarmonicBlockFreq(a, 0, 0, static_cast<uint32_t>(b), f);
  }
}

void TQGrowNoteGroupToReach(NotesFound* a, uint32_t Ae, uint32_t targetEnd) {
  HarmonicGroup* g = firstGroup(*a);
  // The differences below are unsigned, and this guard keeps targetEnd - Ae from wrapping.
  if (!g || Ae >= targetEnd) return;
  uint32_t As = 0, Au = 0;
  getTQNoteHarmonicStartAndEndBlocks(a, 0, &As, &Au, false);
  const double s = TQNoteDurationScale(a);
  const uint32_t n = static_cast<uint32_t>((targetEnd - As) / s + 0.5);
  // The missing song blocks are divided by the scale to get stored blocks. With scale 2, As 100,
  // Ae 140, targetEnd 150 and 20 stored blocks, the new end is 20 + 5 = 25.
  const int32_t newEnd = static_cast<int32_t>(g->endBlock + (targetEnd - Ae) / s + 0.5);
  const int32_t newLength = newEnd - g->startBlock;
  // The two lengths are rounded separately and may differ, so the larger is allocated. If that
  // fails, endBlock still describes the old range.
  if (!reallocateHarmonicGroupMemory(g, std::max<uint32_t>(n, static_cast<uint32_t>(std::max(1, newLength))), false))
    return;
  TQReformatPhaseAndAmpSmoothingLayers(g, newLength);
  g->endBlock = newEnd;
}

// The order matters: the measure may set the pitch, which can then clash within the chord, and the
// tuning is updated from the pitch finally settled on.
void TQFinishJoinedNote(uint32_t a, TQNotePitchMeasure& measure) {
  NotesFound* note = &TQCurrentTrack().notes[a];
  measure(note, 0);
  TQSetUniqueNotePitch(a, 0);
  updateNoteTuning(0, a);
}


int TQSplitNoteAtTimes(uint32_t index, std::vector<double> cuts, TQNotePitchMeasure& measure) {
  TunewrightTrack& t = TQCurrentTrack();
  if (t.nSampleBlocks == 0 || index >= t.nNotes) return -1;
  const float S = t.notes[index].harmonicStartTime;
  const float E = t.notes[index].harmonicEndTime;
  const double m = kTQMinSplitPartBlocks * sampleBlockDuration();
  // Every cut is aligned and checked before the first edit, so one bad cut leaves the track as it
  // was. The cuts must be in ascending order.
  for (double& c : cuts) {
    c = alignTimeToSampleBlock(c);
    if (c < S + m || c > E - m) return -1;
  }

  const double s = TQNoteDurationScale(&t.notes[index]);
  int made = 0;
  // Working from the last cut back keeps the remaining piece at `index` and inserts each part
  // directly after it. Cutting 1.0 to 1.6 at 1.2 and 1.4 first splits off 1.4 to 1.6, then 1.2 to
  // 1.4. The note's own group stays whole meanwhile, so every slice can still be copied from it.
  for (auto it = cuts.rbegin(); it != cuts.rend(); ++it) {
    const float cut = static_cast<float>(*it);
    if (!TQAddNote(g_TQCurrentTrack)) continue;
    NotesFound* notes = t.notes;  // the array may have moved
    // The count already includes the added note. With two notes grown to three and index 0, 3 - 1
    // - 1 = 1 record moves up.
    std::memmove(&notes[index + 2], &notes[index + 1], (t.nNotes - 1 - (index + 1)) * sizeof(NotesFound));
    notes[index + 1] = notes[index];
    NotesFound& note = notes[index];
    NotesFound& copy = notes[index + 1];
    copy.notation = TQNoteNotation{};
    note.endTime = cut;
    note.harmonicEndTime = cut;
    // The original times run unstretched, so the distance to the cut is divided by the scale. A
    // note from 1.0 to 3.0 at scale 2 with original start 1.0, cut at 2.0, gets original end 1.5,
    // and the copy's original start comes to the same 1.5.
    note.origEndTime = static_cast<float>(note.origStartTime + (cut - note.harmonicStartTime) / s);
    copy.startTime = cut;
    copy.harmonicStartTime = cut;
    copy.origStartTime = static_cast<float>(copy.origEndTime - (copy.harmonicEndTime - cut) / s);
    copy.purifiedStartTime = -1.0f;
    copy.purifiedEndTime = -1.0f;
    const uint32_t cutBlock = sampleBlockFromTime(cut);
    for (int p = 0; p < note.nPitches; ++p) {
      HarmonicGroup* g = note.pitch[p].harmonicGroup;
      if (!g) continue;
      // The record copy made both notes point at one group. Without this reset, creating the
      // copy's group would empty the one still being read.
      copy.pitch[p].harmonicGroup = nullptr;
      uint32_t gs = 0, ge = 0;
      getTQNoteHarmonicStartAndEndBlocks(&note, p, &gs, &ge, true);
      // A group that ends before the cut has no sound for this part, whose pitch then stays
      // without a group.
      if (cutBlock >= ge) continue;
      if (!CreateHarmonicGroupForNotePitch(&copy, p, g->nLayers)) continue;
      const uint32_t copyEnd = sampleBlockFromTime(copy.harmonicEndTime);
      // The end is set so that end - cutBlock counts stored blocks: a cut at 150 and an end at 180
      // with scale 2 give 165, thus 15 blocks.
      const int32_t end = static_cast<int32_t>(cutBlock + (copyEnd - cutBlock) / s + 0.5);
      copyTQNoteHarmonicGroupSection(&copy, p, &note, p, static_cast<int32_t>(cutBlock), end, 0);
      std::memcpy(copy.pitch[p].harmonicGroup->candidates, g->candidates, sizeof g->candidates);
    }
    ++made;
  }
  NotesFound& note = t.notes[index];
  const int64_t startBlock = sampleBlockFromTime(note.harmonicStartTime);
  const int64_t endBlock = sampleBlockFromTime(note.harmonicEndTime);
  for (int p = 0; p < note.nPitches; ++p) {
    HarmonicGroup* g = note.pitch[p].harmonicGroup;
    if (!g) continue;
    // The trim waits until all slices are taken. An 80-block note at scale 1 cut after 50 blocks
    // loses the 30 from block 50 on.
    const int32_t from = g->startBlock + static_cast<int32_t>((endBlock - startBlock) / s + 0.5);
    if (from < g->endBlock) deleteBlocksFromGroup(g, from, g->endBlock - from);
  }
  for (int i = 0; i <= made; ++i) measure(&t.notes[index + i], 0);
  return made;
}

void TQJoinNoteOnto(uint32_t a, uint32_t b, TQNotePitchMeasure& measure) {
  TunewrightTrack& t = TQCurrentTrack();
  if (a >= t.nNotes || b >= t.nNotes || b <= a) return;
  NotesFound* A = &t.notes[a];
  const NotesFound* B = &t.notes[b];
  const float e = B->harmonicEndTime;
  uint32_t As = 0, Ae = 0, Au = 0, Bs = 0, Be = 0, Bu = 0;
  getTQNoteHarmonicStartAndEndBlocks(A, 0, &As, &Ae, true);
  getTQNoteHarmonicStartAndEndBlocks(A, 0, &As, &Au, false);
  getTQNoteHarmonicStartAndEndBlocks(B, 0, &Bs, &Be, true);
  getTQNoteHarmonicStartAndEndBlocks(B, 0, &Bs, &Bu, false);
  const double s = TQNoteDurationScale(A);
  if (firstGroup(*A)) {
    // Growth comes first because the gap and b's blocks need room, and the copy stops at the
    // group's end. a's times change only after these steps, which still read its old scale.
    TQGrowNoteGroupToReach(A, Ae, Be);
    if (firstGroup(*B)) {
      TQFillNoteGroupGap(A, Au, Bs);
      copyTQNoteHarmonicGroupSection(A, 0, B, 0, -1, -1, 0);
    }
  }
  A->endTime = e;
  A->harmonicEndTime = e;
  A->origEndTime = static_cast<float>(A->origStartTime + (e - A->harmonicStartTime) / s);
  // b lies after a, so a's index survives the removal. B must not be used from here on, which is
  // why its end was saved in e.
  TQRemoveNoteAndGroups(b);
  TQFinishJoinedNote(a, measure);
}
