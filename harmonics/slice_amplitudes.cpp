// Slice amplitude and group-slice helpers (see slice_amplitudes.h).
#include "harmonics/slice_amplitudes.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "harmonics/harmonics_calls.h"
#include "harmonics/slice_buffer.h"
#include "pitch/probability_tables.h"
#include "song/note_blocks.h"
#include "song/song_model.h"
#include "spectrum/frequency_grid.h"

namespace {

// Turns harmonic groups back into per-block slices, measures partial amplitudes over rows of the
// slice window, and packs a block's used bins into a run-length row of the current track. The
// averaging functions add up single-row lookups that yield 0 for whatever is absent, while the
// maxima scan the records directly; both take the window's extent from rowsInMemory.
// storeUsedAmplitudesForSlice has to run before calcHarmonicGroupSliceAmplitudes, which finds the
// packed row through the index left in the slices. Pitch smoothing stands apart and works on
// groups alone.
constexpr int16_t kNoBin = 0x7FFF;
// Read as a signed 16-bit bin this value would become -1, so binOf maps it to kNoBin instead; a
// stored 12 stays 12.
constexpr uint16_t kNoStoredBin = 0xFFFF;
constexpr double kDefaultSmoothing = 0.011;  // s
// Pi / 2 rounded to single precision, a little above the true value, so calcAmpFromBestFitCurve
// meets its middle and high points only to within a tiny error.
constexpr double kHalfPi = 1.5707963705062866;

double blockDuration() { return TQCurrentTrack().sampleBlockDuration; }

// Without a slice window this is 0, so every row range clipped against it is empty and the null
// array is not read.
int32_t rowsInMemory() { return g_TQHarmonicGroupsSlice ? static_cast<int32_t>(TQSliceSearchEnd()) : 0; }

// Truncates toward zero and keeps the sign: 5.5 blocks give 5, -5.5 give -5, and anything shorter
// than one block gives 0. A duration that is not positive also gives 0, which the averages take as
// nothing to measure.
int32_t blocksOf(double seconds) {
  const double d = blockDuration();
  return d > 0 ? static_cast<int32_t>(seconds / d) : 0;
}

int16_t binOf(uint16_t stored) { return stored == kNoStoredBin ? kNoBin : static_cast<int16_t>(stored); }

// Sum of harmonicGroupSliceAmplitude over rows [from, to).
double sumRows(int32_t from, int32_t to, uint32_t partial, uint8_t trackId) {
  double sum = 0;
  for (int32_t r = from; r < to; ++r) sum += harmonicGroupSliceAmplitude(r, partial, trackId);
  return sum;
}

// Clips the range to the window before indexing, so callers may pass rows below 0 or past the end.
// Unlike harmonicGroupSliceAmplitude it looks at all slices of the track in a record, not just the
// first, and 0 is the result when none match.
double loudestInRows(int32_t from, int32_t to, uint8_t trackId) {
  double best = 0;
  from = std::max(0, from);
  to = std::min(to, rowsInMemory());
  for (int32_t r = from; r < to; ++r) {
    const HarmonicGroupsSlice& record = g_TQHarmonicGroupsSlice[r];
    for (uint32_t s = 0; s < record.count && s < kTQMaxSlicesPerBlock; ++s) {
      const HarmonicGroupSlice& slice = record.slices[s];
      if (slice.trackId != trackId) continue;
      for (uint32_t k = 0; k < slice.nHarmonics && k < kTQSliceHarmonics; ++k)
        best = std::max(best, static_cast<double>(slice.partials[k].amplitude));
    }
  }
  return best;
}

}  // namespace

void fillGroupSliceFromGroup(HarmonicGroupSlice* slice, const HarmonicGroup* group, int32_t block, int harmonic, bool) {
  // An empty group leaves the slice untouched, so the caller keeps whatever was in it.
  if (!slice || !group || group->endBlock <= group->startBlock) return;
  slice->fundamental = harmonicBlockFreq(group, 0, block);
  slice->inharmonicity = group->inharmonicity;
  slice->totalAmplitude = 0;
  // The group's own id: a pointer value does not fit a slice's micro id.
  slice->microId = static_cast<int32_t>(group->microId);
  if (harmonic < 0) {
    // The slice is as long as the highest multiple, not the number of harmonics: multiples 1, 2
    // and 5 give five partials. The first loop resets them all, so 3 and 4 stay at amplitude 0
    // while the second loop fills only the multiples the group has.
    int count = 0;
    for (int h = 0; h < group->nHarmonics; ++h)
      if (group->harmonics[h]) count = std::max<int>(count, group->harmonics[h]->multiple);
    count = std::min<int>(count, kTQSliceHarmonics);
    slice->nHarmonics = static_cast<uint8_t>(count);
    for (int i = 0; i < count; ++i) {
      slice->partials[i] = TQSlicePartial{};
      slice->partials[i].harmonicNumber = static_cast<uint8_t>(i + 1);
    }
    for (int h = 0; h < group->nHarmonics; ++h) {
      const HarmonicMultiple* hm = group->harmonics[h];
      // Multiple 0 has no place in an array indexed by multiple - 1, and multiples above count lie
      // beyond the slice's capacity.
      if (!hm || hm->multiple == 0 || hm->multiple > count) continue;
      TQSlicePartial& p = slice->partials[hm->multiple - 1];
      p.amplitude = static_cast<float>(harmonicBlockAmp(group, h, block, 0));
      slice->totalAmplitude += p.amplitude;
      p.startBin = binOf(harmonicBlockStartwfreq(group, h, block));
      p.endBin = binOf(harmonicBlockEndwfreq(group, h, block));
      // The slice's model frequency of harmonic m with the group's
      // inharmonicity is the harmonic's frequency: no offset.
      p.frequency = 0;
    }
    return;
  }
  if (harmonic >= group->nHarmonics || !group->harmonics[harmonic]) return;
  const HarmonicMultiple* hm = group->harmonics[harmonic];
  // The chosen harmonic always lands in partial 0, whatever its multiple; harmonicNumber is what
  // still tells which one it was.
  slice->nHarmonics = 1;
  TQSlicePartial& p = slice->partials[0];
  p = TQSlicePartial{};
  p.amplitude = static_cast<float>(harmonicBlockAmp(group, harmonic, block, 0));
  slice->totalAmplitude += p.amplitude;
  p.startBin = binOf(harmonicBlockStartwfreq(group, harmonic, block));
  p.endBin = binOf(harmonicBlockEndwfreq(group, harmonic, block));
  p.harmonicNumber = hm->multiple;
  // A harmonic number above 0 reads its frequency from the model (offset 0);
  // a partial without one keeps fundamental x ratio itself.
  p.frequency = hm->multiple == 0 ? slice->fundamental * hm->ratio : 0.0f;
}

void redistributeHarmonicAmplitude(HarmonicGroup* group, int harmonic) {
  if (!group || !g_TQHarmonicGroup) return;
  for (int32_t b = group->startBlock; b < group->endBlock; ++b) {
    // A fresh zeroed record for each block, so count restarts at 0 and no slice is carried over
    // from the block before.
    HarmonicGroupsSlice gathered{};
    int own = -1;
    for (uint32_t i = 0; i < g_TQNHarmonicGroups && gathered.count < kTQMaxSlicesPerBlock; ++i) {
      const HarmonicGroup* g = &g_TQHarmonicGroup[i];
      if (b < g->startBlock || b >= g->endBlock) continue;
      // The index has to be noted before the next line advances count. It stays -1 when the group
      // is not itself an element of the main store, compared by address, or when the record filled
      // up first; the deletion is then skipped.
      if (g == group) own = gathered.count;
      fillGroupSliceFromGroup(&gathered.slices[gathered.count++], g, b, g == group ? harmonic : -1, false);
    }
    if (own >= 0)
      deleteAndRedistributeHarmonicGroupSliceAmplitude(&gathered, static_cast<uint32_t>(own), nullptr, nullptr, 0);
  }
}

double harmonicGroupSliceAmplitude(int32_t row, uint32_t partial, uint8_t trackId) {
  if (row < 0 || row >= rowsInMemory()) return 0;
  const HarmonicGroupsSlice& record = g_TQHarmonicGroupsSlice[row];
  const int i = getGroupFromTrack(record, trackId);
  if (i < 0) return 0;
  const HarmonicGroupSlice& slice = record.slices[i];
  // Both limits are checked because nHarmonics comes from the record while kTQSliceHarmonics
  // bounds the array.
  return partial < slice.nHarmonics && partial < kTQSliceHarmonics ? slice.partials[partial].amplitude : 0.0;
}

double getAverageSliceAmpOver(int32_t row, uint32_t partial, uint8_t trackId, double seconds) {
  const int32_t g = blocksOf(seconds);
  if (g == 0) return 0;
  // min and max order the two ends for either sign: row 20 with g = -5 covers 15 to 19, with g = 5
  // it covers 20 to 24.
  const int32_t from = std::max(0, std::min(row, row + g));
  const int32_t to = std::min(rowsInMemory(), std::max(row, row + g));
  // Divides by the full span even when rows were clipped, so missing rows count as silence. Row 2
  // with g = -5 reads only rows 0 and 1 but still divides by 5.
  return sumRows(from, to, partial, trackId) / std::abs(g);
}

double getAverageSliceAmpAt(int32_t row, uint32_t partial, uint8_t trackId, double seconds) {
  const int32_t g = blocksOf(seconds);
  if (g <= 0) return 0;
  const int32_t h = g / 2;
  const int32_t from = std::max(0, row - h);
  // The odd block goes after the centre: around row 20, g = 5 covers 18 to 22, while g = 4 covers
  // 18 to 21 and so leans one row back.
  const int32_t to = std::min(rowsInMemory(), row + h + (g % 2));
  return sumRows(from, to, partial, trackId) / g;
}

double getAverageAmpAt(const HarmonicGroup* group, int harmonic, int32_t block, double seconds) {
  const int32_t g = blocksOf(seconds);
  if (!group || g <= 0) return 0;
  const int32_t h = g / 2;
  double sum = 0;
  // Blocks outside the group are not read, yet the divisor stays g, so the mean falls off towards
  // the group's ends.
  for (int32_t b = std::max(group->startBlock, block - h); b < std::min(group->endBlock, block + h + g % 2); ++b)
    sum += harmonicBlockAmp(group, harmonic, b, 0);
  return sum / g;
}

double getLoudestLocalAmplitude(int32_t row, uint8_t trackId, double seconds) {
  const double d = blockDuration();
  if (!(d > 0)) return 0;
  // Rounds to the nearest block where blocksOf truncates, then halves: 10 blocks at row 20 give h
  // = 5 and rows 15 to 24.
  const int32_t h = static_cast<int32_t>(seconds / d + 0.5) / 2;
  return loudestInRows(row - h, row + h, trackId);
}

double getLoudestAmplitudeInRegion(int32_t fromRow, int32_t toRow, uint8_t trackId) {
  if (fromRow >= toRow) return 0;
  return loudestInRows(fromRow, toRow, trackId);
}

double calcAmpFromBestFitCurve(double i, double a, double b, double c, double low, double high, double middle) {
  double phase;
  if (i < b)
    phase = b != a ? (i - a) * kHalfPi / (b - a) : 0;
  else
    phase = (c != b ? (i - b) * kHalfPi / (c - b) : kHalfPi) + kHalfPi;
  // r rises from 0 to 1 as the phase runs from 0 to pi, with 0.5 at b. The next line bends it so
  // that 0.5 maps to middle. With a, b, c = 0, 10, 30, low 100, high 500 and middle 0.25, i = 5
  // gives r = 0.146, shaped 0.073 and about 129; i = 10 gives 200.
  const double r = 1 - (std::cos(phase) + 1) / 2;
  const double shaped = r < 0.5 ? 2 * middle * r : (r - 0.5) * (1 - middle) * 2 + middle;
  return shaped * (high - low) + low;
}

int32_t storeUsedAmplitudesForSlice(const double* amplitudes, HarmonicGroupsSlice* slices,
                                    const HarmonicWfreqRanges* ranges, uint32_t nRanges) {
  TunewrightTrack& t = TQCurrentTrack();
  // The result goes to a separate pointer because a failed realloc leaves the old array alive, and
  // the track must keep it. Success may move the array, so references to earlier rows do not
  // survive this call.
  auto* grown =
      static_cast<TQCompressedAmpRow*>(std::realloc(t.ampRows, (t.nAmpRows + 1) * sizeof(TQCompressedAmpRow)));
  if (!grown) return -1;
  t.ampRows = grown;
  const int32_t index = static_cast<int32_t>(t.nAmpRows++);
  TQCompressedAmpRow& row = t.ampRows[index];
  // The new element is uninitialised memory. A null pointer with length 0 is also the final form
  // of a row in which no bin is positive.
  row = TQCompressedAmpRow{nullptr, 0};

  const uint32_t M = gridBlock.nHiresBins;
  std::vector<double> used(M, 0.0);
  for (uint32_t r = 0; ranges && amplitudes && r < nRanges; ++r)
    for (uint32_t h = 0; h < kTQWfreqHarmonics; ++h)
      for (uint32_t e = 0; e < ranges[r].listCount[h] && e < kTQMaxWfreqListEntries; ++e) {
        const int32_t bin = ranges[r].list[h][e];
        // Assigning rather than adding means a bin listed by several harmonics or ranges is stored
        // once, at its own amplitude. Negative entries and bins past the spectrum are passed over.
        if (bin >= 0 && static_cast<uint32_t>(bin) < M) used[bin] = amplitudes[bin];
      }
  for (uint32_t s = 0; slices && s < slices->count && s < kTQMaxSlicesPerBlock; ++s)
    slices->slices[s].amplitudeRow = index;

  // A positive bin writes, after any run of k zero bins before it, -k and then
  // its amplitude; trailing zeros are left out.
  auto encode = [&](float* out) {
    uint32_t n = 0, zeros = 0;
    for (uint32_t bin = 0; bin < M; ++bin) {
      // The sign tells the two kinds of entry apart, so only positive amplitudes may be written as
      // values; everything else joins the zero run.
      if (!(used[bin] > 0)) {
        ++zeros;
        continue;
      }
      if (zeros) {
        if (out) out[n] = -static_cast<float>(zeros);
        ++n;
        zeros = 0;
      }
      if (out) out[n] = static_cast<float>(used[bin]);
      ++n;
    }
    return n;
  };
  // The first pass, without an output, only counts, so the allocation fits exactly. The second
  // repeats the same walk over the unchanged bins and writes the same number of entries.
  const uint32_t n = encode(nullptr);
  if (n == 0) return index;
  row.values = static_cast<float*>(std::malloc(n * sizeof(float)));
  if (!row.values) return -1;
  row.length = encode(row.values);
  return index;
}

void calcHarmonicGroupSliceAmplitudes(HarmonicGroupsSlice* slices) {
  if (!slices || slices->count == 0) return;
  // storeUsedAmplitudesForSlice gives one index to all slices of a block, so the first slice
  // speaks for the rest.
  const int32_t row = slices->slices[0].amplitudeRow;
  const TunewrightTrack& t = TQCurrentTrack();
  if (row < 0 || static_cast<uint32_t>(row) >= t.nAmpRows) return;
  const uint32_t M = gridBlock.nHiresBins;
  std::vector<double> amplitudes(M);
  decompressAmpSlice(row, amplitudes.data());
  // One row of kTQPeakHarmonics shares per bin, the layout
  // setHarmonicGroupSliceAmplitudesAndFrequencies reads as bin x kTQPeakHarmonics + k. Normalising
  // has to wait until every slice has added its part.
  std::vector<float> table(static_cast<size_t>(M) * kTQPeakHarmonics, 0.0f);
  std::vector<uint8_t> counts(M, 0);
  for (uint32_t s = 0; s < slices->count && s < kTQMaxSlicesPerBlock; ++s) {
    const HarmonicGroupSlice& slice = slices->slices[s];
    for (uint32_t k = 0; k < slice.nHarmonics && k < kTQSliceHarmonics; ++k) {
      const TQSlicePartial& p = slice.partials[k];
      if (p.startBin < 0 || p.endBin < p.startBin) continue;
      calculateHarmonicAmplitudeProportions(table.data(), amplitudes.data(), counts.data(), static_cast<int>(k),
                                            static_cast<uint32_t>(p.startBin), static_cast<uint32_t>(p.endBin),
                                            slice.fundamental);
    }
  }
  normaliseHarmonicAmplitudeProportions(table.data(), amplitudes.data());
}

void setHarmonicGroupSliceAmplitudesAndFrequencies(HarmonicGroupSlice* slice, const double*, const float* table) {
  if (!slice || !table) return;
  const int32_t M = static_cast<int32_t>(gridBlock.nHiresBins);
  for (uint32_t k = 0; k < slice->nHarmonics && k < kTQSliceHarmonics; ++k) {
    TQSlicePartial& p = slice->partials[k];
    float best = 0;
    // endBin is inclusive. Clipping to the spectrum lets a band of 14 to 40 with 16 bins read just
    // 14 and 15, and an empty band leaves the amplitude at 0.
    for (int32_t bin = std::max<int32_t>(0, p.startBin); bin <= p.endBin && bin < M; ++bin)
      best = std::max(best, table[static_cast<size_t>(bin) * kTQPeakHarmonics + k]);
    p.amplitude = best;
  }
}

void smoothFrequencies(const HarmonicGroup* source, HarmonicGroup* target, const HarmonicGroup* before,
                       const HarmonicGroup* after, double seconds) {
  if (!source || !target || !target->frequency) return;
  const double D = blockDuration();
  if (!(D > 0)) return;
  if (seconds == 0) seconds = kDefaultSmoothing;
  // The half-width in blocks, rounded: the window spans 2d + 1 blocks, so 1.2 blocks give d = 1
  // and three blocks.
  const int32_t d = static_cast<int32_t>(seconds / D + 0.5);
  const int32_t n = target->endBlock - target->startBlock;
  const int32_t sourceLength = source->endBlock - source->startBlock;
  // Averages are collected aside so that, if source and target are the same group, later blocks
  // still read unsmoothed pitch. Starting from target's own values keeps them wherever the weights
  // add up to 0.
  std::vector<float> smoothed(target->frequency, target->frequency + std::max(0, n));
  for (int32_t j = 0; j < n; ++j) {
    double weights = 0, sum = 0;
    for (int32_t k = j - d; k <= j + d; ++k) {
      double w = 0, f = 0;
      if (k >= 0 && k < n) {
        if (k < sourceLength) {
          w = harmonicBlockTotalAmp(source, source->startBlock + k, 0);
          f = source->frequency[k];
        }
      } else if (k < 0) {
        // k = -1 is the last block of before, so -k blocks must exist. On the other side k - n
        // counts from 0, hence the strict comparison for after.
        if (before && before->endBlock - before->startBlock >= -k) {
          w = harmonicBlockTotalAmp(before, before->endBlock + k, 0);
          f = harmonicBlockFreq(before, 0, before->endBlock + k);
        }
      } else if (after && after->endBlock - after->startBlock > k - n) {
        w = harmonicBlockTotalAmp(after, after->startBlock + k - n, 0);
        f = harmonicBlockFreq(after, 0, after->startBlock + k - n);
      }
      weights += w;
      sum += w * f;
    }
    if (weights != 0) smoothed[j] = static_cast<float>(sum / weights);
  }
  std::copy(smoothed.begin(), smoothed.end(), target->frequency);
  // Runs after the copy, since the phases are to follow the smoothed frequencies.
  Harmonics_Calls().RecalcNotePhases(target, source, -1, nullptr);
}
