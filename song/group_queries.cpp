// Read-only measurements of harmonic groups: block totals, maxima and means
// of amplitudes, an amplitude-weighted frequency, the edges of a harmonic's
// band, lookup by harmonic number, and a small polynomial interpolation.
// Amplitudes are decoded with the current track's amplitude scale (doubled
// for percussive groups), as the song's block accessors decode them.
#include <algorithm>
#include <cmath>
#include <vector>

#include "song/harmonic_group.h"
#include "song/note_blocks.h"
#include "song/sample_blocks.h"
#include "song/song_model.h"

namespace {

// Measures harmonic groups from their stored 16-bit amplitudes, and also looks up harmonics and
// interpolates between points. The block measurements turn away an empty group, bring the block
// into range, work on the stored integers and decode the result; the means, the weighted frequency
// and the amplitude table build on the decoded block total. The scale is read from the current
// track at each decode, so the same group can measure differently after a track change. The
// amplitude table is created first, then read by time, and released by its own function.
double currentScale() {
  // The modulo brings an index past the last track back into the array. A scale of 0 or less
  // becomes 1, so that decode never divides by zero.
  const float s = tunewrightTracks.track[g_TQCurrentTrack % kTQMaxTracks].amplitudeScale;
  return s > 0 ? s : 1.0;
}

// With a scale of 2, a stored 111 decodes to 55.5, or to 111 in a percussive group.
double decode(const HarmonicGroup* g, uint64_t stored) {
  return stored / currentScale() * ((g->flags & kTQGroupPercussive) ? 2.0 : 1.0);
}

bool hasLayer(const HarmonicMultiple* h, int layer) { return h && layer < harmonicLayers(*h); }

// Needs a group with at least one block, which callers make sure of with empty(); otherwise the
// upper case would answer a block before the first. For blocks 10 to 13, a request for 0 gives 10
// and one for 99 gives 13.
int32_t clampBlock(const HarmonicGroup* g, int32_t block) {
  if (block < g->startBlock) return g->startBlock;
  if (block >= g->endBlock) return g->endBlock - 1;
  return block;
}

// Layers lie one after another at a stride of the group's length, not of its capacity: with four
// blocks from 10 on, block 12 of layer 1 is at 2 + 1 * 4 = 6. Block and layer are not checked
// here, so callers clamp the block or loop within the group.
uint16_t storedAt(const HarmonicGroup* g, const HarmonicMultiple* h, int32_t block, int layer) {
  if (!h->amplitudes) return 0;
  const int32_t n = g->endBlock - g->startBlock;
  return h->amplitudes[(block - g->startBlock) + layer * n];
}

bool empty(const HarmonicGroup* g) { return !g || g->endBlock <= g->startBlock; }

// Integer sum of the stored amplitudes at a block over the harmonics that
// have the layer.
uint64_t storedTotal(const HarmonicGroup* g, int32_t block, int layer) {
  uint64_t sum = 0;
  for (int h = 0; h < g->nHarmonics; ++h)
    if (hasLayer(g->harmonics[h], layer)) sum += storedAt(g, g->harmonics[h], block, layer);
  return sum;
}

}  // namespace

double harmonicBlockTotalAmp(const HarmonicGroup* group, int32_t block, int layer) {
  if (empty(group) || layer >= group->nLayers || layer < 0) return 0;
  return decode(group, storedTotal(group, clampBlock(group, block), layer));
}

// Answers in stored units, with neither the track's scale nor the percussive doubling applied.
double harmonicBlockTotalAmpSV(const HarmonicGroup* group, int32_t block, int layer) {
  if (empty(group) || layer >= group->nLayers || layer < 0 || group->nHarmonics == 0) return 0;
  return static_cast<double>(storedTotal(group, clampBlock(group, block), layer));
}

double harmonicBlockTotalAmpBetween(const HarmonicGroup* group, int32_t from, int32_t to, int32_t step, int layer) {
  if (empty(group) || layer >= group->nLayers || layer < 0 || step <= 0) return 0;
  const int32_t first = std::max(from, group->startBlock);
  // The bound is exclusive and never above endBlock - 1. For a group with blocks 10 to 13, a
  // request up to 99 gives last = 13, so blocks 10, 11 and 12 are summed.
  const int32_t last = to < group->endBlock ? to : group->endBlock - 1;
  uint64_t sum = 0;
  for (int32_t b = first; b < last; b += step) sum += storedTotal(group, b, layer);
  return decode(group, sum);
}

double harmonicBlockMaxAmp(const HarmonicGroup* group, int32_t block, int layer) {
  if (empty(group) || layer >= group->nLayers || layer < 0) return 0;
  const int32_t b = clampBlock(group, block);
  uint16_t best = 0;
  for (int h = 0; h < group->nHarmonics; ++h)
    if (hasLayer(group->harmonics[h], layer)) best = std::max(best, storedAt(group, group->harmonics[h], b, layer));
  return decode(group, best);
}

// Searches layer 0 alone. A multiple of 0 takes in all harmonics, any other value just those with
// that number.
double harmonicGroupMaxHarmonicAmp(const HarmonicGroup* group, int multiple) {
  if (empty(group)) return 0;
  uint16_t best = 0;
  for (int h = 0; h < group->nHarmonics; ++h) {
    const HarmonicMultiple* hm = group->harmonics[h];
    if (!hm || (multiple != 0 && hm->multiple != multiple)) continue;
    for (int32_t b = group->startBlock; b < group->endBlock; ++b) best = std::max(best, storedAt(group, hm, b, 0));
  }
  // A harmonic that is absent or silent throughout is replaced by the loudest of the group. The
  // second call passes 0, so it cannot recurse again.
  if (best == 0 && multiple != 0) return harmonicGroupMaxHarmonicAmp(group, 0);
  return decode(group, best);
}

double harmonicGroupMaxAmp(const HarmonicGroup* group) { return harmonicGroupMaxHarmonicAmp(group, 0); }

double harmonicGroupMaxBassHarmonicAmp(const HarmonicGroup* group) { return harmonicGroupMaxHarmonicAmp(group, 1); }

double harmonicGroupMaxHarmonicTotalAmp(const HarmonicGroup* group) {
  if (empty(group)) return 0;
  double best = 0;
  for (int32_t b = group->startBlock; b < group->endBlock; ++b)
    best = std::max(best, harmonicBlockTotalAmp(group, b, 0));
  return best;
}

// Averages one harmonic over the blocks whose total for the whole group lies between lo and hi,
// both included. A hi of 0 turns this filter off, and the answer is 0 when no block passes.
double harmonicMeanAmp(const HarmonicGroup* group, int harmonic, double lo, double hi) {
  if (empty(group) || harmonic < 0 || harmonic >= group->nHarmonics || !group->harmonics[harmonic]) return 0;
  float sum = 0;
  int count = 0;
  for (int32_t b = group->startBlock; b < group->endBlock; ++b) {
    const double total = harmonicBlockTotalAmp(group, b, 0);
    if (hi != 0 && (total < lo || total > hi)) continue;
    sum += static_cast<float>(decode(group, storedAt(group, group->harmonics[harmonic], b, 0)));
    ++count;
  }
  return count ? static_cast<double>(sum / static_cast<float>(count)) : 0.0;
}

double harmonicGroupMaxHarmonicMeanAmp(const HarmonicGroup* group, double lo, double hi) {
  double best = 0;
  for (int h = 0; group && h < group->nHarmonics; ++h) best = std::max(best, harmonicMeanAmp(group, h, lo, hi));
  return best;
}

// The filter looks at the group's total and not at the single harmonic, so each harmonic is
// averaged over the same blocks and the means can be added.
double harmonicGroupTotalHarmonicMeanAmp(const HarmonicGroup* group, double lo, double hi) {
  double sum = 0;
  for (int h = 0; group && h < group->nHarmonics; ++h) sum += harmonicMeanAmp(group, h, lo, hi);
  return sum;
}

double harmonicGroupAmpWeightedFreq(const HarmonicGroup* group) {
  if (empty(group)) return 0;
  float sum = 0;
  double weights = 0;
  for (int32_t b = group->startBlock; b < group->endBlock; ++b) {
    // The floor keeps the sum of weights above zero. In a silent group each block weighs 0.001,
    // which makes the result the plain mean of the frequencies.
    const double w = std::max(0.001, harmonicBlockTotalAmp(group, b, 0));
    sum += static_cast<float>(harmonicBlockFreq(group, 0, b) * w);
    weights += w;
  }
  return sum / weights;
}

double harmonicBlockStartFreq(const HarmonicGroup* group, int harmonic, int32_t block) {
  const uint16_t s = harmonicBlockStartwfreq(group, harmonic, block);
  if (s == 0xFFFF) return 0;
  const TunewrightTrack& t = tunewrightTracks.track[g_TQCurrentTrack % kTQMaxTracks];
  const double w = t.hiresBinSpacing;
  const double f = harmonicBlockFreq(group, harmonic, block);
  // Takes the lower of two edges: half a bin below the block's frequency, or the upper edge of the
  // stored start bin. With spacing 5, base 12.5, bin 38 and a frequency of 220 these are 217.5 and
  // 207.5, so the answer is 207.5.
  return std::min(f - w / 2, (s + 1) * w + t.ftBinSpacing);  // ftBinSpacing: hi-res bin 0's lower edge
}

double harmonicBlockEndFreq(const HarmonicGroup* group, int harmonic, int32_t block) {
  const uint16_t e = harmonicBlockEndwfreq(group, harmonic, block);
  if (e == 0xFFFF) return 0;
  const TunewrightTrack& t = tunewrightTracks.track[g_TQCurrentTrack % kTQMaxTracks];
  const double w = t.hiresBinSpacing;
  const double f = harmonicBlockFreq(group, harmonic, block);
  // The mirror of the start edge: the higher of half a bin above the frequency and the lower edge
  // of the stored end bin. Bin 46 with the same spacing and base gives 242.5, which beats 222.5.
  return std::max(f + w / 2, e * w + t.ftBinSpacing);
}

// The first match wins if a number occurs twice, and a null group answers -1.
int getHarmonicInGroup(const HarmonicGroup* group, int multiple) {
  for (int h = 0; group && h < group->nHarmonics; ++h)
    if (group->harmonics[h] && group->harmonics[h]->multiple == multiple) return h;
  return -1;
}

int getBassHarmonicInGroup(const HarmonicGroup* group) { return getHarmonicInGroup(group, 1); }
int TQHarmonicIndexForMultiple(const HarmonicGroup* group, int multiple) { return getHarmonicInGroup(group, multiple); }
bool harmonicMultipleExists(const HarmonicGroup* group, int multiple) {
  return getHarmonicInGroup(group, multiple) >= 0;
}

// Finds the harmonic of group that has the same number as the given one of other. Failure is
// kTQMaxHarmonics here and not -1, so a result must be compared with that before it is used as an
// index.
int equivalentHarmonicIndex(const HarmonicGroup* group, const HarmonicGroup* other, int harmonic) {
  if (!other || harmonic < 0 || harmonic >= other->nHarmonics || !other->harmonics[harmonic]) return kTQMaxHarmonics;
  const int m = other->harmonics[harmonic]->multiple;
  if (m == 0) return kTQMaxHarmonics;
  const int h = getHarmonicInGroup(group, m);
  return h < 0 ? kTQMaxHarmonics : h;
}

int harmonicBlockAmpSliceIndex(const HarmonicGroup*, int32_t) { return 0; }
void setHarmonicBlockAmpSliceIndex(HarmonicGroup*, int32_t, int) {}

namespace {

// Neville's algorithm over m points: starts from the value at the nearest point ns and raises the
// degree by one in each round, adding a correction taken from the tableau columns c and d. The
// last correction goes to dy as an error estimate, if dy is given.
double neville(const double* xa, const double* ya, int m, int ns, double x, double* dy) {
  std::vector<double> c(ya, ya + m), d(ya, ya + m);
  double y = ya[ns];
  int p = ns - 1;
  for (int k = 1; k < m; ++k) {
    for (int i = 0; i < m - k; ++i) {
      const double ho = xa[i] - x, hp = xa[i + k] - x;
      const double den = ho - hp;
      // Two equal abscissae would divide by zero, so the value reached so far is returned. If this
      // happens in the first round, that is the value at ns and dy is left untouched.
      if (den == 0) return y;
      const double w = (c[i + 1] - d[i]) / den;
      d[i] = hp * w;
      c[i] = ho * w;
    }
    double correction;
    // Chooses the correction that keeps the path through the tableau centred on x. When p is -1
    // this branch is taken, since m - k is at least 1, and d is never read below its start.
    if (2 * (p + 1) < m - k) {
      correction = c[p + 1];
    } else {
      correction = d[p];
      --p;
    }
    y += correction;
    if (dy) *dy = correction;
  }
  return y;
}

// A tie keeps the lower index, because only a strictly smaller distance replaces the choice. Needs
// at least one point.
int nearest(const double* xa, int n, double x) {
  int ns = 0;
  for (int i = 1; i < n; ++i)
    if (std::fabs(x - xa[i]) < std::fabs(x - xa[ns])) ns = i;
  return ns;
}

}  // namespace

double polynomialInterpolation(const double* xa, const double* ya, int n, double x, double* dy) {
  if (n <= 0) return 0;
  const int ns = nearest(xa, n, x);
  // Uses at most four points, from two below the nearest to one above it, and fewer at the ends.
  // For x = 2.5 among 0, 1, 2, 3, 4 the nearest is index 2, so points 0 to 3 are used.
  const int first = std::max(0, ns - 2);
  const int last = std::min(n, ns + 2);
  return neville(xa + first, ya + first, last - first, ns - first, x, dy);
}

// Puts one polynomial through all n points, so a distant point influences the result too.
double polynomialInterpolationOld(const double* xa, const double* ya, int n, double x, double* dy) {
  if (n <= 0) return 0;
  return neville(xa, ya, n, nearest(xa, n, x), x, dy);
}

namespace {
constexpr double kTotalAmpWindow = 0.05;  // s, the window TQTotalAmpAtTime sums
}  // namespace

double* TQCreateTotalAmplitudeTable() {
  const TunewrightTrack& t = TQCurrentTrack();
  // A slot covers g_TQFinalPurifyResolution blocks. The division rounds down, so an incomplete
  // slot at the track's end is left out, and a track shorter than one slot has no table.
  const uint32_t n = t.nSampleBlocks / g_TQFinalPurifyResolution;
  if (n == 0) return nullptr;
  auto* table = static_cast<double*>(std::calloc(n, sizeof(double)));
  if (!table) return nullptr;
  for (uint32_t i = 0; i < t.nNotes; ++i) {
    const NotesFound& note = t.notes[i];
    const HarmonicGroup* g = note.nPitches > 0 ? note.pitch[0].harmonicGroup : nullptr;
    if (!g) continue;
    const int64_t b0 = sampleBlockFromTime(note.harmonicStartTime);
    // The step equals the slot width, so a group adds one block's total to each slot it reaches.
    // At a resolution of 4, track blocks 10, 14 and 18 go to slots 2, 3 and 4.
    for (int32_t b = g->startBlock; b < g->endBlock; b += static_cast<int32_t>(g_TQFinalPurifyResolution)) {
      const int64_t index = (b0 + b) / g_TQFinalPurifyResolution;
      // A group may reach beyond the track at either end, and those parts are dropped.
      if (index >= 0 && index < n) table[index] += harmonicBlockTotalAmp(g, b, 0);
    }
  }
  return table;
}

double TQTotalAmpAtTime(const double* table, float time) {
  const TunewrightTrack& t = TQCurrentTrack();
  const int64_t n = t.nSampleBlocks / g_TQFinalPurifyResolution;
  if (n == 0 || !table) return 0;
  const int64_t i0 = sampleBlockFromTime(time) / g_TQFinalPurifyResolution;
  const double d = t.sampleBlockDuration;
  // The window in blocks, rounded and at least 1: blocks of 0.005 s give 10.
  const int64_t w = std::max<int64_t>(1, d > 0 ? static_cast<int64_t>(kTotalAmpWindow / d + 0.5) : 1);
  double sum = 0;
  for (int64_t i = std::max<int64_t>(0, i0); i < std::min<int64_t>(n, i0 + w / g_TQFinalPurifyResolution); ++i)
    sum += table[i];
  return sum;
}

// The table comes from calloc and so has to go back through free. The caller's pointer is cleared
// too, which makes a second call harmless.
void TQFreeTotalAmplitudeTable(double*& table) {
  std::free(table);
  table = nullptr;
}
