// Noise types of noise groups.
#include "instruments/noise_analysis.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "song/noise_groups.h"
#include "song/song_model.h"

// Finds short bursts in noise groups that stand out from their surroundings in time and frequency,
// and gives them a noise type. The search slides windows of each type's allowed lengths over the
// type's frequency regions and keeps the best contrast; the winning part can then be moved out of
// its group into a new one. A separate test types a whole group by the shape of its band sums.
// Amplitudes are stored block by block, one value per band from the group's lowest band, and the
// block length comes from the current track. Both tables are scanned up to an end marker, so new
// rows go before it.
const TQNoiseTypeDesc g_TQNoiseTypeDescs[] = {
    {44, 0.1f, 0.3f, {1, 0, 0, 0}},
    {46, 0.05f, 0.15f, {2, 0, 0, 0}},
    {46, 0.05f, 0.15f, {3, 0, 0, 0}},
    {33, 0.08f, 0.2f, {4, 0, 0, 0}},
    {255, 0, 0, {0, 0, 0, 0}},
};

// A row gives the id, the lowest and highest frequency, and how many times louder the region must
// be than its surroundings in time, below and above. Id 0 cannot be used, as it ends a type's
// region list.
const TQNoiseRegion g_TQNoiseRegions[] = {
    {1, 4000, 12800, 2, 1.5f, 2}, {2, 5000, 12800, 2, 1.5f, 2}, {3, 3500, 12800, 2, 1.5f, 2},
    {4, 3200, 7700, 2, 1.5f, 2},  {0xFFFF, 0, 0, 0, 0, 0},
};

namespace {

int blocksOf(double seconds) {
  const double B = TQCurrentTrack().sampleBlockDuration;
  // At least one block, so that a window is never empty. A track without a block duration counts
  // as 10 ms per block, which turns 0.1 s into 10 blocks.
  return std::max(1, static_cast<int>(std::lround(seconds / (B > 0 ? B : 0.01))));
}

// The mean amplitude of bands [lo, hi) over group-relative blocks
// [from, to), both cut to the group; 0 when empty.
double meanAmp(const NoiseGroup* g, int lo, int hi, int from, int to) {
  lo = std::max(lo, static_cast<int>(g->lowestBand));
  hi = std::min(hi, static_cast<int>(g->bandEnd));
  from = std::max(from, 0);
  to = std::min(to, static_cast<int>(g->nBlocks));
  if (lo >= hi || from >= to) return 0;
  double sum = 0;
  for (int k = from; k < to; ++k)
    for (int b = lo; b < hi; ++b) sum += noiseBlockAmp(g, b, g->startBlock + k);
  return sum / ((hi - lo) * (to - from));
}

struct RegionBands {
  int lo, hi;  // [lo, hi)
};

// The added 1 turns the band of the highest frequency into an exclusive end, so that band is still
// included.
RegionBands bandsOf(const TQNoiseRegion& r) { return {noiseBandFromFreq(r.lowest), noiseBandFromFreq(r.highest) + 1}; }

}  // namespace

const TQNoiseRegion* TQNoiseRegionFromId(uint16_t id) {
  for (const TQNoiseRegion* r = g_TQNoiseRegions; r->id != 0xFFFF; ++r)
    if (r->id == id) return r;
  return nullptr;
}

int TQLocateNoiseTypesInNoiseGroup(const NoiseGroup* g, int& offset, int& length) {
  offset = length = -1;
  if (!g || !g->amplitudes || g->nBlocks == 0) return -1;
  int bestType = -1;
  double bestScore = -1;
  const int m = blocksOf(0.1);
  for (const TQNoiseTypeDesc* t = g_TQNoiseTypeDescs; t->type != 255; ++t) {
    for (uint16_t id : t->regions) {
      if (id == 0) break;
      const TQNoiseRegion* r = TQNoiseRegionFromId(id);
      if (!r) continue;
      const RegionBands rb = bandsOf(*r);
      // The longest length is exclusive: with 10 ms blocks, type 44 tries 10 to 29 blocks.
      for (int L = blocksOf(t->shortest); L < blocksOf(t->longest); ++L) {
        for (int s = 0; s + L <= g->nBlocks; ++s) {
          const double inside = meanAmp(g, rb.lo, rb.hi, s, s + L);
          // Blocks and bands outside the group count as silence, because meanAmp returns 0 for an
          // empty range. A burst at the very start of the group can therefore still pass the time
          // test on what follows it.
          const double before = meanAmp(g, rb.lo, rb.hi, s - m, s);
          const double after = meanAmp(g, rb.lo, rb.hi, s + L, s + L + m);
          const double below = meanAmp(g, rb.lo - 4, rb.lo, s, s + L);
          const double above = meanAmp(g, rb.hi, rb.hi + 4, s, s + L);
          if (!(inside > r->timeContrast * (before + after) / 2 && inside > r->contrastBelow * below &&
                inside > r->contrastAbove * above))
            continue;
          const double rest = before + after + below + above;
          // With inside 6, before 1, after 1, below 2 and above 1, region 1 asks for more than 2,
          // 3 and 2, so the window passes and scores 6 / 5 = 1.2. Silent surroundings would mean
          // dividing by zero, so the large factor ranks such windows by loudness instead.
          const double score = rest > 0 ? inside / rest : inside * 1e6;
          if (score > bestScore) {
            bestScore = score;
            bestType = t->type;
            offset = s;
            length = L;
          }
        }
      }
    }
  }
  return bestType;
}

bool TQRetrieveFeaturesFromNoiseBlock(uint32_t index) {
  TunewrightTrack& t = TQCurrentTrack();
  if (index >= t.nNoiseGroups || t.nNoiseGroups >= kTQMaxNoiseGroups || !t.noiseGroups) return false;
  int offset, length;
  const int type = TQLocateNoiseTypesInNoiseGroup(&t.noiseGroups[index], offset, length);
  if (type < 0) return false;
  // The span of the type's regions, within the source's bands.
  std::vector<RegionBands> regions;
  // A type can have several rows, as 46 does with regions 2 and 3. The regions of all its rows are
  // collected, not just the one that won the search.
  for (const TQNoiseTypeDesc* d = g_TQNoiseTypeDescs; d->type != 255; ++d)
    if (d->type == type)
      for (uint16_t id : d->regions)
        if (id != 0)
          if (const TQNoiseRegion* r = TQNoiseRegionFromId(id)) regions.push_back(bandsOf(*r));
  NoiseGroup& source = t.noiseGroups[index];
  int lo = 255, hi = 0;
  for (const RegionBands& r : regions) lo = std::min(lo, r.lo), hi = std::max(hi, r.hi);
  lo = std::max(lo, static_cast<int>(source.lowestBand));
  hi = std::min(hi, static_cast<int>(source.bandEnd));
  const int blocks = std::min(length, static_cast<int>(source.nBlocks) - offset);
  if (lo >= hi || blocks <= 0) return false;
  NoiseGroup made{};
  made.startBlock = source.startBlock + offset;
  made.nBlocks = static_cast<uint16_t>(blocks);
  made.lowestBand = static_cast<uint8_t>(lo);
  made.bandEnd = static_cast<uint8_t>(hi);
  made.noiseType = static_cast<uint8_t>(type);
  made.undoId = g_TQNextNoiseUndoId++;
  made.noiseId = g_TQNextNoiseGroupId++;
  const int bands = hi - lo;
  // Zero-filled, because bands that lie between two regions are not copied and have to read as
  // silence in the new group.
  made.amplitudes = static_cast<float*>(std::calloc(static_cast<size_t>(bands) * blocks, sizeof(float)));
  if (!made.amplitudes) return false;
  const int sourceBands = noiseGroupBandCount(source);
  for (int k = 0; k < blocks; ++k)
    for (int b = lo; b < hi; ++b) {
      bool inRegion = false;
      for (const RegionBands& r : regions) inRegion |= b >= r.lo && b < r.hi;
      if (!inRegion) continue;
      float& from = source.amplitudes[static_cast<size_t>(offset + k) * sourceBands + (b - source.lowestBand)];
      made.amplitudes[static_cast<size_t>(k) * bands + (b - lo)] = from;
      // The amplitude is moved rather than copied, so the same noise is not held by both groups.
      from = 0;
    }
  // The array entry takes over the amplitude memory allocated above.
  t.noiseGroups[t.nNoiseGroups++] = made;
  return true;
}

void calcNoiseType(NoiseGroup* g) {
  if (!g || !g->amplitudes || g->nBlocks == 0 || g->bandEnd <= g->lowestBand) return;
  const int nb = noiseGroupBandCount(*g);
  std::vector<double> sum(static_cast<size_t>(nb), 0.0);
  for (int b = 0; b < nb; ++b)
    for (int k = 0; k < g->nBlocks; ++k) sum[static_cast<size_t>(b)] += g->amplitudes[static_cast<size_t>(k) * nb + b];
  const int peak = static_cast<int>(std::max_element(sum.begin(), sum.end()) - sum.begin());
  // Bands with at least 70 percent of the strongest band's sum count as strong. For sums 2, 8, 10,
  // 9, 1, 8 the limit is 7: the run around the peak covers bands 1 to 3, while reaching counts 4
  // because it includes the separate last band.
  const double strong = 0.7 * sum[static_cast<size_t>(peak)];
  int lo = peak, hi = peak;
  while (lo > 0 && sum[static_cast<size_t>(lo - 1)] >= strong) --lo;
  while (hi + 1 < nb && sum[static_cast<size_t>(hi + 1)] >= strong) ++hi;
  const int reaching = static_cast<int>(std::count_if(sum.begin(), sum.end(), [&](double v) { return v >= strong; }));
  float low, high, strongLow, ignored;
  noiseBandFreqRange(g->bandEnd - 1, &low, &high);
  noiseBandFreqRange(g->lowestBand + lo, &strongLow, &ignored);
  const double B = TQCurrentTrack().sampleBlockDuration;
  const double duration = (g->nBlocks - g->startTrim - g->endTrim) * B;
  // A group of up to 50 ms needs a loud peak band to count.
  const bool longEnough = g->nBlocks > blocksOf(0.05) || getNoiseBandLoudness(g, g->lowestBand + peak) > 0.06f;
  // The strong bands must be few and lie above 2000 Hz, within a wide but brief group. A silent
  // group fails, since all of its more than 20 bands then equal the limit of 0 and the run is too
  // wide.
  if (high > 4000 && duration < 0.5 && nb > 20 && hi - lo + 1 < 8 && reaching < 16 && longEnough && strongLow > 2000)
    g->noiseType = 44;
}

bool noiseBandUsedForNoiseTypes(int band, uint32_t types) {
  float low, high;
  noiseBandFreqRange(band, &low, &high);
  // A band has to lie wholly inside the range of one of the requested types; one that straddles a
  // limit does not count for that type.
  if ((types & 1) && low >= 400 && high <= 800) return true;
  if ((types & 2) && low >= 800 && high <= 6400) return true;
  if ((types & (4 | 8)) && low >= 1600 && high <= 12800) return true;
  if ((types & 16) && high <= 2500) return true;
  return false;
}

// The value 30 sets bits 2, 4, 8 and 16 of the set tested above, while 16 alone leaves just the
// bands up to 2500 Hz.
uint32_t getNoiseTypesForInstrument(int instrument, int) { return instrument == 0 || instrument == 6 ? 30 : 16; }
