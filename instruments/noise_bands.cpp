// Noise bands of the rip-cut analysis: what each block's spectrum holds
// beside the harmonics of its slices, the noise groups made from those bands
// and their attachment to the notes found (see noise_analysis.h).
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "harmonics/slice_buffer.h"
#include "harmonics/slice_noise.h"
#include "harmonics/slice_queries.h"
#include "instruments/characteristics.h"
#include "instruments/noise_analysis.h"
#include "pitch/grid_driver.h"
#include "song/frequency_records.h"
#include "song/harmonic_group.h"
#include "song/instrument_description.h"
#include "song/noise_groups.h"
#include "song/note_blocks.h"
#include "song/sample_blocks.h"
#include "song/song_model.h"
#include "spectrum/analysis_modes.h"

namespace {

constexpr int kBands = kTQNoiseBands;
// With 10 ms blocks this is 3 blocks. It limits where a peak may lie: at least this many blocks
// must remain before the range's end.
constexpr double kShortestRun = 0.03;         // s of a noise group
constexpr double kFreeTail = 0.011;           // s left at the range's end
// A loudness, turned into an amplitude before it is compared with the bands.
constexpr double kCreationLoudness = 0.02;
// Counted on the three-band mean, which widens a region by one band on either side: 3 equal bands
// measure 5 and are dropped, 4 measure 6 and pass.
constexpr int kLeastBandSpan = 6;
constexpr double kToleranceBeforePitch = 0.02;  // s
constexpr double kToleranceAfterPitch = 0.1;    // s
// Both ends are included: MIDI pitches 28 and 96 can take noise, 27 and 97 cannot.
constexpr uint8_t kLowestAttachedPitch = 28, kHighestAttachedPitch = 96;

// Rounds to the nearest block but gives at least 1, so a short tolerance never vanishes. Without a
// valid block duration it reckons with 10 ms: 0.1 s is then 10 blocks and 0.011 s is 1.
int blocksOf(double seconds) {
  const double B = sampleBlockDuration();
  return std::max(1, static_cast<int>(std::lround(seconds / (B > 0 ? B : 0.01))));
}

// The row of band amplitudes of a block counted from the slice window's start, not from the
// song's. Null without a buffer or outside it, so callers either test the pointer or keep their
// blocks in range first.
float* bandsOfBlock(int32_t block) {
  if (!g_TQHarmonicNoiseSlice || block < 0 || static_cast<uint32_t>(block) >= g_TQHarmonicGroupSliceBufferSize)
    return nullptr;
  return g_TQHarmonicNoiseSlice + static_cast<size_t>(block) * TQNoiseFloatsPerSlice();
}

// The block range [start, end) a pitch sounds over, its harmonic group's and
// its attached noise groups', in absolute blocks; false without a group.
bool pitchBlockRange(const NotesFound& note, const TQPitchInChord& p, int32_t& start, int32_t& end) {
  // Group blocks count from the note's first block, so both ends are shifted by it. A noise id of
  // -1 is an empty slot, and an id whose group is not found is passed over.
  if (!p.harmonicGroup) return false;
  const int32_t noteStart = static_cast<int32_t>(sampleBlockFromTime(note.harmonicStartTime));
  start = noteStart + p.harmonicGroup->startBlock;
  end = noteStart + p.harmonicGroup->endBlock;
  for (int32_t id : p.noiseId) {
    if (id == -1) continue;
    if (const NoiseGroup* g = getNoiseGroupFromNoiseId(id)) {
      start = std::min(start, noteStart + g->startBlock);
      end = std::max(end, noteStart + g->startBlock + g->nBlocks);
    }
  }
  return true;
}

// Moves a note's start earlier to absolute block `block`; everything hung
// relative to the note keeps its place in the wave.
void moveNoteStart(NotesFound& note, int32_t block) {
  // The groups count their blocks from the note's start, so when that moves back by some blocks
  // their numbers must rise by as many. A note moved from block 100 to 98 turns a group start of 0
  // into 2, which is still block 100 of the song. A target at or after the present start changes
  // nothing.
  const int32_t old = static_cast<int32_t>(sampleBlockFromTime(note.harmonicStartTime));
  const int32_t shift = old - block;
  if (shift <= 0) return;
  for (int p = 0; p < note.nPitches && p < static_cast<int>(kTQMaxPitchesInChord); ++p) {
    TQPitchInChord& pitch = note.pitch[p];
    if (pitch.harmonicGroup) {
      pitch.harmonicGroup->startBlock += shift;
      pitch.harmonicGroup->endBlock += shift;
    }
    for (int32_t id : pitch.noiseId)
      if (NoiseGroup* g = id == -1 ? nullptr : getNoiseGroupFromNoiseId(id)) g->startBlock += shift;
  }
  const float t = static_cast<float>(std::max(0, block) * sampleBlockDuration());
  note.startTime = note.origStartTime = note.harmonicStartTime = t;
  // The purified times belonged to the old start, so they are reset to -1.
  note.purifiedStartTime = note.purifiedEndTime = -1.0f;
}

}  // namespace

// ---- Reading the noise bands ----

float noiseAmpUnclaimedAtBlockBand(int32_t block, int band) {
  // Anything outside the buffer or the band scale reads as silence, which lets the averages below
  // run over the edges without checks of their own.
  const float* n = bandsOfBlock(block);
  return n && band >= 0 && band < kBands ? n[band] : 0.0f;
}

float avNoiseAmpUnclaimedAtBlockBand(int32_t first, int band, int n) {
  // Guards the division. Blocks outside the window still count in n and so pull the mean down.
  if (n <= 0) return 0.0f;
  double sum = 0;
  for (int k = 0; k < n; ++k) sum += noiseAmpUnclaimedAtBlockBand(first + k, band);
  return static_cast<float>(sum / n);
}

// Mean over a band and its two neighbours in one block. The divisor stays 3 at the ends of the
// scale, so an edge band with 12 and a silent neighbour gives 4, not 6.
float avNoiseAmpUnclaimedAtBlockBandV(int32_t block, int band) {
  double sum = noiseAmpUnclaimedAtBlockBand(block, band);
  if (band > 0) sum += noiseAmpUnclaimedAtBlockBand(block, band - 1);
  if (band <= 254) sum += noiseAmpUnclaimedAtBlockBand(block, band + 1);
  return static_cast<float>(sum / 3);
}

// The per-band means are added up, not averaged: two bands of mean 4.5 give 9.
float avNoiseAmpUnclaimedAtBlockBands(int32_t first, int lowBand, int bandEnd, int n) {
  double sum = 0;
  for (int b = lowBand; b < bandEnd; ++b) sum += avNoiseAmpUnclaimedAtBlockBand(first, b, n);
  return static_cast<float>(sum);
}

// Reads the noise already moved into groups, where the readers above see what is still in the
// bands. The block counts from the window's start and is made absolute to match the groups.
float noiseAmpAtBlockBand(int32_t block, int band) {
  const TunewrightTrack& t = TQCurrentTrack();
  if (!t.noiseGroups) return 0.0f;
  const int32_t windowStart = static_cast<int32_t>(TQSliceWindowStart());
  const int32_t absolute = windowStart + block;
  double sum = 0;
  for (uint32_t i = t.nNoiseGroups; i-- > 0;) {
    const NoiseGroup& g = t.noiseGroups[i];
    // Attached groups count from their note, so their start cannot be compared with a song block.
    if (g.flags & kTQNoiseRelative) continue;
    // The walk goes from the newest group back and ends at the first free one that was over by the
    // window's start. Groups listed before that one are not read.
    if (g.startBlock + g.nBlocks <= windowStart) break;
    sum += noiseBlockAmp(&g, band, absolute);
  }
  return static_cast<float>(sum);
}

// ---- Noise groups from the bands ----

bool createNoiseGroupsFromSlices(uint32_t first, uint32_t end) {
  TunewrightTrack& t = TQCurrentTrack();
  // The group list is made even if there are no bands to read, so a successful call leaves the
  // track with one. A missing slice buffer is no failure, just nothing to do.
  if (!t.noiseGroups && !allocateNoiseGroupsMemory(false, -1)) return false;
  if (!g_TQHarmonicNoiseSlice) return true;
  if (!g_TQLastGridBlock) {
    // The newest blocks may still change: keep back half the margin.
    const uint32_t back = g_TQFilterMarginGrids * gridBlock.nBlocksPerGrid / 2;
    // Both ends move back by the same amount, so blocks kept back now fall into the next call's
    // range. With a margin of 1 grid of 16 blocks, 8 are held: an end of 70 becomes 62, and an end
    // of 8 leaves nothing.
    if (end <= back) return true;
    end -= back;
    first = first > back ? first - back : 0;
  }
  const uint32_t windowStart = TQSliceWindowStart();
  // From here blocks count from the window's start. The upper end is capped at the buffer size, so
  // each row fetched below exists, and then gives up the free tail: 62 becomes 61 with 10 ms
  // blocks.
  const int32_t lo = static_cast<int32_t>(first > windowStart ? first - windowStart : 0);
  const int32_t hi = static_cast<int32_t>(
                         std::min<uint32_t>(end > windowStart ? end - windowStart : 0, g_TQHarmonicGroupSliceBufferSize)) -
                     blocksOf(kFreeTail);
  const int shortest = blocksOf(kShortestRun);
  const float threshold = amplitudeFromLoudness(kCreationLoudness);
  // Every round zeroes the bands of the peak's block, so the rounds are
  // bounded by the values in the range.
  size_t rounds = static_cast<size_t>(std::max(0, hi - lo)) * kBands + 1;
  // Each round takes the loudest spot left, grows it over time and then over bands, and removes it
  // from the bands, so the next round finds the next loudest. It ends when the rest is below the
  // threshold, the list is full or the rounds run out.
  while (t.nNoiseGroups < kTQMaxNoiseGroups && rounds-- > 0) {
    float peak = 0;
    int32_t pk = -1;
    int pb = -1;
    for (int32_t k = lo; k + shortest <= hi; ++k)
      for (int b = 0; b <= 253; ++b) {
        const float v = avNoiseAmpUnclaimedAtBlockBandV(k, b);
        // The strict comparison keeps the earliest block, and in it the lowest band, among equal
        // values.
        if (v > peak) peak = v, pk = k, pb = b;
      }
    if (pk < 0 || peak < threshold) break;
    // The region reaches outward while the level holds at least an eighth of the peak. It stops at
    // the first weaker block or band, so a gap is not bridged.
    const float least = peak / 8;
    int32_t k0 = pk, k1 = pk;
    while (k0 - 1 >= lo && avNoiseAmpUnclaimedAtBlockBandV(k0 - 1, pb) >= least) --k0;
    while (k1 + 1 < hi && avNoiseAmpUnclaimedAtBlockBandV(k1 + 1, pb) >= least) ++k1;
    const int n = k1 - k0 + 1;
    // The time run was found on the peak's band alone; other bands are judged by their mean over
    // that run, so one weak block does not cut a band off.
    const auto bandMean = [&](int b) {
      double sum = 0;
      for (int32_t k = k0; k <= k1; ++k) sum += avNoiseAmpUnclaimedAtBlockBandV(k, b);
      return sum / n;
    };
    // The top band stops at 254, which keeps the exclusive end at 255 or below and so within its
    // uint8_t field.
    int b0 = pb, b1 = pb;
    while (b0 - 1 >= 0 && bandMean(b0 - 1) >= least) --b0;
    while (b1 + 1 <= 254 && bandMean(b1 + 1) >= least) ++b1;
    // The peak may owe its value to a neighbour band outside the region. Clearing one band more on
    // each side keeps the same spot from being found again in the next round.
    if (b1 - b0 + 1 < kLeastBandSpan) {
      // Too narrow to be noise: its bands (and the neighbours the peak
      // was measured with) are spent.
      for (int32_t k = k0; k <= k1; ++k)
        for (int b = std::max(0, b0 - 1); b <= std::min(kBands - 1, b1 + 1); ++b) bandsOfBlock(k)[b] = 0;
      continue;
    }
    NoiseGroup made{};
    made.startBlock = static_cast<int32_t>(windowStart) + k0;
    // The block count is a 16-bit field, so a longer run is cut. The allocation and the copy both
    // use the stored count and stay in step.
    made.nBlocks = static_cast<uint16_t>(std::min(n, 0xFFFF));
    made.lowestBand = static_cast<uint8_t>(b0);
    made.bandEnd = static_cast<uint8_t>(b1 + 1);
    const int bands = b1 - b0 + 1;
    made.amplitudes = static_cast<float*>(std::calloc(static_cast<size_t>(bands) * made.nBlocks, sizeof(float)));
    // Nothing has been taken from the bands yet at this point, so a failed allocation loses no
    // noise. Groups made in earlier rounds stay in the list.
    if (!made.amplitudes) return false;
    for (int32_t k = 0; k < made.nBlocks; ++k) {
      float* row = bandsOfBlock(k0 + k);
      for (int b = 0; b < bands; ++b) {
        // The raw amplitudes are moved, not the three-band means used for the search. An edge band
        // that was included through its neighbour may therefore hold zeros.
        made.amplitudes[static_cast<size_t>(k) * bands + b] = row[b0 + b];
        row[b0 + b] = 0;
      }
    }
    made.undoId = g_TQNextNoiseUndoId++;
    made.noiseId = g_TQNextNoiseGroupId++;
    // The list entry takes over the amplitude array; the local copy must not free it.
    t.noiseGroups[t.nNoiseGroups++] = made;
    // May split a typed part out as a further group, so the count can grow by more than one in a
    // round. The loop condition reads it anew.
    TQRetrieveFeaturesFromNoiseBlock(t.nNoiseGroups - 1);
  }
  return true;
}

// ---- Attachment to the notes ----

void attachNoiseToNotesFound(uint32_t first, uint32_t end) {
  TunewrightTrack& t = TQCurrentTrack();
  if (!t.noiseGroups) return;
  const int32_t windowStart = static_cast<int32_t>(TQSliceWindowStart());
  // Groups that ended before the window are gone from the analysis.
  for (uint32_t i = t.nNoiseGroups; i-- > 0;) {
    const NoiseGroup& g = t.noiseGroups[i];
    if (!(g.flags & kTQNoiseRelative) && g.startBlock + g.nBlocks < windowStart) deleteNoiseGroup(static_cast<int>(i));
  }
  // Types must be up to date before the matching, which accepts types 32 to 64 only.
  for (uint32_t i = t.nNoiseGroups; i-- > 0;)
    if (!(t.noiseGroups[i].flags & kTQNoiseRelative)) calcNoiseType(&t.noiseGroups[i]);
  const int before = blocksOf(kToleranceBeforePitch), after = blocksOf(kToleranceAfterPitch);
  const int32_t processed = static_cast<int32_t>(end > first ? end - first : 0);
  const double d = sampleBlockDuration();
  for (uint32_t i = t.nNoiseGroups; i-- > 0;) {
    NoiseGroup& g = t.noiseGroups[i];
    if (g.flags & kTQNoiseRelative) continue;
    if (g.noiseType < 32 || g.noiseType > 64) continue;
    const int32_t gs = g.startBlock, ge = g.startBlock + g.nBlocks;
    // A group reaching past the range may still meet a nearer note, so it stays free for a later
    // call. On the last grid there is none to wait for.
    if (!g_TQLastGridBlock && ge > static_cast<int32_t>(end)) continue;
    // The nearest pitch, searching back from the newest note.
    int32_t bestNote = -1, bestPitch = -1, bestGap = 0;
    for (uint32_t n = t.nNotes; n-- > 0;) {
      const NotesFound& note = t.notes[n];
      bool past = false;
      for (int p = 0; p < note.nPitches && p < static_cast<int>(kTQMaxPitchesInChord); ++p) {
        const TQPitchInChord& pitch = note.pitch[p];
        int32_t ps, pe;
        if (!pitchBlockRange(note, pitch, ps, pe)) continue;
        // Notes are walked from the newest back, and a pitch that ended this long before the group
        // ends the walk. For 300 blocks processed and 10 tolerated afterwards, that is more than
        // 310 blocks.
        if (pe < gs - (processed + after)) {
          past = true;
          break;
        }
        if ((pitch.harmonicGroup->flags & kTQGroupLastSliceMark) || pitch.midiPitch < kLowestAttachedPitch ||
            pitch.midiPitch > kHighestAttachedPitch)
          continue;
        // Overlap counts as gap 0. For a pitch over blocks 100 to 150, a group ending at 97 has
        // gap 3 and fails the 2 blocks allowed before, while one starting at 160 has gap 10 and
        // just passes.
        int32_t gap = 0;
        if (ge <= ps) {
          gap = ps - ge;
          if (gap > before) continue;
        } else if (gs >= pe) {
          gap = gs - pe;
          if (gap > after) continue;
        }
        // On equal gaps the first one met wins: the newer note, and in a chord the lower pitch
        // index.
        if (bestNote < 0 || gap < bestGap) bestNote = static_cast<int32_t>(n), bestPitch = p, bestGap = gap;
      }
      if (past) break;
    }
    if (bestNote < 0) continue;
    NotesFound& note = t.notes[bestNote];
    int32_t* slot = std::find(note.pitch[bestPitch].noiseId, note.pitch[bestPitch].noiseId + kTQNoiseIdsPerPitch, -1);
    // With every slot of the nearest pitch taken the group stays free; a farther pitch is not
    // tried.
    if (slot == note.pitch[bestPitch].noiseId + kTQNoiseIdsPerPitch) continue;
    int32_t noteStart = static_cast<int32_t>(sampleBlockFromTime(note.harmonicStartTime));
    // The note must move before the slot is filled. moveNoteStart() shifts every noise group named
    // in the slots, and this one still has its absolute start.
    if (gs < noteStart) {
      int32_t to = gs;
      // A monophonic note may not reach into the one before it. With the previous end at block 99,
      // a group from 98 moves the note to 99 only and its own relative start becomes -1.
      if (g_TQRipCutMonophonic && bestNote > 0)
        to = std::max(to, static_cast<int32_t>(sampleBlockFromTime(t.notes[bestNote - 1].endTime)));
      if (to < noteStart) {
        moveNoteStart(note, to);
        noteStart = to;
      }
    }
    *slot = static_cast<int32_t>(g.noiseId);
    g.flags |= kTQNoiseRelative;
    const int32_t noteEnd = static_cast<int32_t>(sampleBlockFromTime(note.endTime));
    // Noise outlasting the note prolongs it, in monophonic mode up to the next note's start at
    // most. The end never moves earlier.
    if (ge > noteEnd) {
      double e = ge * d;
      if (g_TQRipCutMonophonic && static_cast<uint32_t>(bestNote) + 1 < t.nNotes)
        e = std::min(e, static_cast<double>(t.notes[bestNote + 1].startTime));
      if (e > note.endTime) note.endTime = note.origEndTime = note.harmonicEndTime = static_cast<float>(e);
    }
    // The start becomes relative to the note's final start, to agree with the flag set above.
    g.startBlock -= noteStart;
  }
}

// ---- Noise and the harmonics of slices and groups ----

void filterNoiseFromHarmonicGroupSlices(uint32_t first, uint32_t end) {
  // Lowers the partials by the noise in their bins, from the fifth harmonic up. It reads the bands
  // and changes the slices, while removeHarmonicAmpFromNoiseSlices() does the reverse, so the
  // order of the two calls affects the result.
  if (!g_TQHarmonicGroupsSlice) return;
  end = std::min(end, g_TQHarmonicGroupSliceBufferSize);
  const TunewrightTrack& t = TQCurrentTrack();
  for (uint32_t b = first; b < end; ++b) {
    HarmonicGroupsSlice& record = g_TQHarmonicGroupsSlice[b];
    for (uint32_t i = 0; i < record.count && i < kTQMaxSlicesPerBlock; ++i) {
      HarmonicGroupSlice& s = record.slices[i];
      if (s.nHarmonics < 5) continue;
      for (uint32_t h = 4; h < s.nHarmonics && h < kTQSliceHarmonics; ++h) {
        TQSlicePartial& p = s.partials[h];
        double noise = 0;
        // Each bin adds the full amplitude of its band, so a band covering several bins of the
        // partial counts once for each. A negative start bin adds nothing.
        for (int32_t bin = p.startBin; bin >= 0 && bin <= p.endBin; ++bin)
          noise += noiseAmpUnclaimedAtBlockBand(static_cast<int32_t>(b),
                                                noiseBandFromFreq((bin + 0.5f) * t.hiresBinSpacing + t.ftBinSpacing));
        p.amplitude = static_cast<float>(std::max(0.0, p.amplitude - noise));
      }
    }
  }
}

void removeHarmonicAmpFromNoiseSlices(uint32_t first, uint32_t end) {
  if (!g_TQHarmonicGroupsSlice || !g_TQHarmonicNoiseSlice) return;
  end = std::min(end, g_TQHarmonicGroupSliceBufferSize);
  const TunewrightTrack& t = TQCurrentTrack();
  const double step = t.hiresBinSpacing;
  if (!(step > 0)) return;
  for (uint32_t b = first; b < end; ++b) {
    const HarmonicGroupsSlice& record = g_TQHarmonicGroupsSlice[b];
    float* bands = bandsOfBlock(static_cast<int32_t>(b));
    for (uint32_t i = 0; i < record.count && i < kTQMaxSlicesPerBlock; ++i) {
      const HarmonicGroupSlice& s = record.slices[i];
      for (uint32_t h = 0; h < s.nHarmonics && h < kTQSliceHarmonics; ++h) {
        const TQSlicePartial& p = s.partials[h];
        if (p.startBin < 0 || p.endBin < p.startBin || !(p.amplitude > 0)) continue;
        const double f = harmonicBlockSliceFreq(s, h);
        // The width of the bell taken out: half the partial's span, but at least one bin. A
        // partial of one 10 Hz bin gets 10 Hz, so a bin 10 Hz off its frequency loses exp(-0.5),
        // about 0.61, of the amplitude.
        const double spread = std::max(step, (p.endBin - p.startBin + 1) * step / 2);
        // Four bins either side catch the skirt of the peak. Bands are floored at zero, as several
        // bins and partials may draw on the same one.
        for (int32_t bin = std::max(0, p.startBin - 4); bin <= p.endBin + 4; ++bin) {
          const double fb = (bin + 0.5) * step + t.ftBinSpacing;
          const double z = (fb - f) / spread;
          float& v = bands[noiseBandFromFreq(static_cast<float>(fb))];
          v = static_cast<float>(std::max(0.0, v - p.amplitude * std::exp(-0.5 * z * z)));
        }
      }
    }
  }
}

bool getNonNoiseHarmonicFrequencyRangeInGroupBlock(const HarmonicGroup* group, int32_t block, float& low,
                                                   float& high) {
  low = high = 0;
  if (!group || block < group->startBlock || block >= group->endBlock) return false;
  bool any = false;
  // Harmonics that are absent or silent in the block are skipped, and the rest need not be in
  // order of frequency, hence the running minimum and maximum. On false both results are 0.
  for (int h = 0; h < group->nHarmonics; ++h) {
    if (!group->harmonics[h] || !(harmonicBlockAmp(group, h, block, 0) > 0)) continue;
    const float f = harmonicBlockFreq(group, h, block);
    low = any ? std::min(low, f) : f;
    high = any ? std::max(high, f) : f;
    any = true;
  }
  return any;
}

bool getNonNoiseHarmonicFrequencyRangeInGroup(const HarmonicGroup* group, float& low, float& high) {
  low = high = 0;
  bool any = false;
  // The union of the ranges of all sounding blocks. A null group never enters the loop and gives
  // false.
  for (int32_t b = group ? group->startBlock : 0; group && b < group->endBlock; ++b) {
    float l, h;
    if (!getNonNoiseHarmonicFrequencyRangeInGroupBlock(group, b, l, h)) continue;
    low = any ? std::min(low, l) : l;
    high = any ? std::max(high, h) : h;
    any = true;
  }
  return any;
}

void stripNoiseFromGroup(HarmonicGroup* group) {
  if (!group) return;
  float low, high;
  // Only silence at the two edges is trimmed; silent blocks between sounding ones stay. A group
  // over blocks 10 to 30 that is silent in 10 to 12 and in 28 and 29 ends up as 13 to 28.
  int32_t first = group->startBlock, end = group->endBlock;
  while (first < end && !getNonNoiseHarmonicFrequencyRangeInGroupBlock(group, first, low, high)) ++first;
  while (end > first && !getNonNoiseHarmonicFrequencyRangeInGroupBlock(group, end - 1, low, high)) --end;
  if (first == end) return;  // nothing sounds: left for the caller to delete
  // The tail goes first, while the group's start and the measured first block still hold.
  if (end < group->endBlock) deleteBlocksFromGroup(group, end, group->endBlock - end);
  if (first > group->startBlock) deleteBlocksFromGroup(group, group->startBlock, first - group->startBlock);
}

uint32_t getNoiseTypesFromInstrumentId(uint32_t id) {
  const uint32_t i = instrumentIndexFromInstrumentId(id);
  // Zero stands for no noise types, be it an unknown id or a group without a description.
  if (i == kTQNoInstrumentIndex || !g_TQInstrumentHarmonicGroup[i].instrumentDescription) return 0;
  const TQInstrumentDescription* d = g_TQInstrumentHarmonicGroup[i].instrumentDescription;
  return getNoiseTypesForInstrument(d->kind[0], d->kind[1]);
}
