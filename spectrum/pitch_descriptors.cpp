// Pitch and attack descriptors (see pitch_descriptors.h).
#include "spectrum/pitch_descriptors.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "song/note_queries.h"
#include "song/sample_blocks.h"
#include "spectrum/analysis_modes.h"
#include "spectrum/frequency_grid.h"
#include "spectrum/live_peaks.h"
#include "spectrum/voice_passes.h"

// Turns stretches of the current track's frequency table into small descriptors and compares or
// blends instrument models with them. The two modulation functions reduce each block to one value,
// collect where that curve turns, and hand the turning points to analysePeaksAndTroughs for rate,
// depth and regularity. calcDetectedFrequency borrows the live blocks as working space for the
// voice passes and puts them back before it returns, so nothing else may read those blocks
// meanwhile. The attack functions measure a harmonic's beginning and score it against the packed
// 4-bit fields of a model. makePitchVariation builds a separate heap model that freePitchVariation
// releases.
float closeFreqDivisor = thirdSemitoneDivisor;

namespace {

// A descriptor on the models' 4-bit scale: truncated, then held in 0..15
// (a value past 255 must not wrap round to a small one).
uint8_t Clamp15(double v) {
  // Written as a negated test so that NaN also gives 0 and never reaches the cast.
  if (!(v > 0)) return 0;
  return v >= 15 ? 15 : static_cast<uint8_t>(v);
}

// The result may lie at or before the caller's start, so callers compare the two before they
// subtract.
uint32_t AnalysedEnd(uint32_t end) { return std::min(end, TQCurrentTrack().nSampleBlocks); }

// Records turning points of a curve of block values (see getAmplitudeModulation).
struct TurningPoints {
  // Turns beyond the array's size are dropped, while the direction is still followed.
  TQ_PeakTrough points[kTQMaxPeakTroughs];
  uint32_t n = 0;
  int direction = 0;  // 0 until set at the second block
  bool have = false;
  uint32_t previous = 0, previousBlock = 0;
  uint32_t index = 0;
  // A turn is known only one block late, so the point stored is the previous block. For 50, 100,
  // 150, 100 the fourth call sees a fall after a rise and records value 150 at the third block. An
  // equal value counts as a fall, which is why a flat curve keeps one direction and records
  // nothing.
  void Add(uint32_t block, uint32_t value, bool mayRecord = true) {
    if (index >= 1) {
      const int dir = previous < value ? 1 : -1;
      // The first comparison, at index 1, only sets the direction; there is nothing earlier for it
      // to differ from.
      if (index >= 2 && dir != direction && mayRecord && n < kTQMaxPeakTroughs) points[n++] = {previous, previousBlock};
      direction = dir;
    }
    previous = value, previousBlock = block;
    ++index;
  }
};

}  // namespace

// Works on the n - 1 gaps between neighbouring points. Points 3 blocks apart give rate 15 / 3 = 5,
// a mean swing of 10 against a scale of 150 gives depth 1, and equal gaps give regularity 15. A
// mean deviation as large as the spacing itself brings regularity down to 0.
void analysePeaksAndTroughs(const TQ_PeakTrough* p, uint32_t n, double scale, uint8_t* rate, uint8_t* depth,
                            uint8_t* regularity) {
  *rate = *depth = *regularity = 0;
  // Fewer than four gaps are not judged, and the three results stay 0.
  if (n < 5) return;
  double spacing = 0, swing = 0;
  for (uint32_t i = 1; i < n; ++i) {
    spacing += static_cast<double>(p[i].block) - p[i - 1].block;
    swing += std::fabs(static_cast<double>(p[i].value) - p[i - 1].value);
  }
  spacing /= n - 1;
  swing /= n - 1;
  double deviation = 0;
  for (uint32_t i = 1; i < n; ++i) deviation += std::fabs((static_cast<double>(p[i].block) - p[i - 1].block) - spacing);
  deviation /= n - 1;
  // Spacing is the divisor for both rate and regularity, so points that all share one block leave
  // with zeros.
  if (spacing <= 0) return;
  *rate = Clamp15(std::trunc(15.0 / spacing));
  *depth = scale > 0 ? Clamp15(std::trunc(swing * 15.0 / scale)) : 0;
  *regularity = static_cast<uint8_t>(15 - Clamp15(std::trunc(deviation * 15.0 / spacing)));
}

// The curve is the summed amplitude of the peaks close to f in each block. Its mean is the depth
// scale, so a mean swing as large as the mean level reads 15. True means only that the span was
// long enough; the results can still all be 0.
bool getAmplitudeModulation(uint32_t start, uint32_t end, float f, uint8_t* rate, uint8_t* depth, uint8_t* regularity) {
  *rate = *depth = *regularity = 0;
  end = AnalysedEnd(end);
  // The order of the two tests matters: the subtraction is unsigned and would wrap if end lay
  // before start.
  if (end <= start || end - start <= 4) return false;
  TurningPoints tp;
  double total = 0;
  for (uint32_t b = start; b < end; ++b) {
    uint32_t sum = 0;
    TQForLivePeaks(b, [&](const LoudestFrequencyEntry& e) {
      if (TQInsideAt(f, e.frequency, closeFreqDivisor)) sum += e.amplitude;
    });
    total += sum;
    tp.Add(b, sum);
  }
  analysePeaksAndTroughs(tp.points, tp.n, total / (end - start), rate, depth, regularity);
  return true;
}

// Like getAmplitudeModulation, but the curve is the amplitude-weighted mean frequency of the close
// peaks, in whole Hz.
bool getFrequencyModulation(uint32_t start, uint32_t end, float f, uint8_t* rate, uint8_t* depth, uint8_t* regularity) {
  *rate = *depth = *regularity = 0;
  end = AnalysedEnd(end);
  if (end <= start || end - start <= 4) return false;
  TurningPoints tp;
  uint32_t value = 0;
  for (uint32_t b = start; b < end; ++b) {
    uint64_t weighted = 0, amps = 0;
    TQForLivePeaks(b, [&](const LoudestFrequencyEntry& e) {
      if (!TQInsideAt(f, e.frequency, closeFreqDivisor)) return;
      weighted += static_cast<uint64_t>(e.amplitude * e.frequency);
      amps += e.amplitude;
    });
    // A block without close peaks keeps the last mean, so a gap in the note does not look like a
    // plunge in pitch.
    if (amps) value = static_cast<uint32_t>(weighted / amps);
    tp.Add(b, value, value != 0);
  }
  // Depth is measured against half of f / halfSemitoneDivisor, so it is relative to the note's own
  // frequency.
  analysePeaksAndTroughs(tp.points, tp.n, f / halfSemitoneDivisor * 0.5, rate, depth, regularity);
  return true;
}

// Rewrites each block as a single peak taken from the chosen detected entry, lets the voice passes
// flatten those peaks in place, then averages what is left. The average is taken on the semitone
// scale and weighted by amplitude, so loud blocks count for more.
float calcDetectedFrequency(uint32_t start, uint32_t end, uint8_t entry, float f) {
  const TunewrightTrack& t = TQCurrentTrack();
  // Only blocks held in memory can be read. If none remain, the caller's estimate is returned, or
  // 440 when it gave 0.
  start = std::max(start, t.ftFirstBlockInMem);
  end = std::min(end, t.ftEndBlockInMem);
  if (!t.ftLoudest || !t.ftDetected || end <= start) return f != 0 ? f : 440.0f;
  const uint32_t n = end - start;
  auto* saved = static_cast<LoudestFrequencies*>(std::malloc(static_cast<std::size_t>(n) * sizeof(LoudestFrequencies)));
  if (!saved) return f;  // no room to work: keep the caller's estimate
  // Copies n blocks in one go from the first, relying on their lying one after another in memory.
  // The same holds for the copy back.
  std::memcpy(saved, ftBlock(start), static_cast<std::size_t>(n) * sizeof(LoudestFrequencies));

  for (uint32_t b = start; b < end; ++b) {
    LoudestFrequencies* lf = ftBlock(b);
    const DetectedFrequencies* d = ftDetectedBlock(b);
    // Old flags are cleared because the averages below skip blocks marked as glissando, and that
    // mark must come from this call's own pass.
    lf->blockFlags = 0;
    const bool has = entry < kTQMaxDetectedPerBlock && entry < d->nEntries && d->entries[entry].frequency > 0;
    lf->nEntries = has ? 1 : 0;
    if (!has) continue;
    const DetectedFrequencyEntry& e = d->entries[entry];
    const double s = getDoubleSemitoneFromFrequency(e.frequency, 440.0);
    LoudestFrequencyEntry& p = lf->entries[0];
    p.frequency = e.frequency;
    p.amplitude = e.level;
    // The peak's width in Hz, measured between half the span below and half above its pitch: a
    // span of 0.5 reaches 0.25 each way.
    p.scaledFrequency = static_cast<float>(getFrequencyFromDoubleSemitone(s + e.semitoneSpan / 2, 440.0) -
                                           getFrequencyFromDoubleSemitone(s - e.semitoneSpan / 2, 440.0));
    p.flags = 0;
  }
  TQFlattenVibrato(start, end);
  TQFlattenGlissando(start, end);

  // Without an estimate, the amplitude-weighted mean of the logarithms gives a centre for the
  // window used below. With nothing to weigh it is 440.
  if (f == 0) {
    double sa = 0, sal = 0;
    for (uint32_t b = start; b < end; ++b) {
      const LoudestFrequencies* lf = ftBlock(b);
      if (!lf->nEntries || (lf->blockFlags & kTQBlockGlissando)) continue;
      sa += lf->entries[0].amplitude;
      sal += lf->entries[0].amplitude * std::log(lf->entries[0].frequency);
    }
    f = sa > 0 ? static_cast<float>(std::exp(sal / sa)) : 440.0f;
  }
  const double s0 = getDoubleSemitoneFromFrequency(f, 440.0);
  const double d = t.sampleBlockDuration;
  // The first 0.1 s is left out of the average, but never more than a quarter of the span: 60
  // blocks of 0.005 s would skip 20 and are held to 15.
  const uint32_t skip = std::min(d > 0 ? static_cast<uint32_t>(0.1 / d) : 0u, n / 4);
  double weight = 0, weighted = 0;
  for (uint32_t b = start + skip; b < end; ++b) {
    const LoudestFrequencies* lf = ftBlock(b);
    if (!lf->nEntries || (lf->blockFlags & kTQBlockGlissando)) continue;
    const double a = lf->entries[0].amplitude;
    for (uint32_t p = 0; p < lf->nEntries; ++p) {
      const double s = getDoubleSemitoneFromFrequency(lf->entries[p].frequency, 440.0);
      // Pitches more than 1 from the estimate are ignored, so a stray octave cannot pull the
      // average.
      if (s >= s0 - 1 && s <= s0 + 1) weight += a, weighted += a * s;
    }
  }
  // The flattened peaks were only working data; every path past the copy comes through here.
  std::memcpy(ftBlock(start), saved, static_cast<std::size_t>(n) * sizeof(LoudestFrequencies));
  std::free(saved);
  return weight > 0 ? static_cast<float>(getFrequencyFromDoubleSemitone(weighted / weight, 440.0)) : f;
}

void getInitialAttackData(uint32_t block, float f, uint8_t* position, uint8_t* up, uint8_t* down, uint8_t* below) {
  *position = *up = *down = *below = 0;
  const uint32_t count = TQCurrentTrack().nSampleBlocks;
  const uint32_t length = freqBlockFromSecs(0.2);
  const uint32_t end = std::min(count, block + length);
  uint32_t best = block, bestAmp = 0;
  for (uint32_t b = block; b < end; ++b)
    TQForLivePeaks(b, [&](const LoudestFrequencyEntry& e) {
      if (TQInsideAt(f, e.frequency, closeFreqDivisor) && e.amplitude > bestAmp) bestAmp = e.amplitude, best = b;
    });
  if (end > block && length > 0) {
    // 15 means the loudest close peak is in the first block, and later peaks score less: 17 blocks
    // in with a length of 34 gives 15 - 7 = 8. With no close peak, best is still the first block
    // and the result is 15.
    const int64_t v = 15 - static_cast<int64_t>(best - block) * 15 / length;
    *position = static_cast<uint8_t>(std::clamp<int64_t>(v, 0, 15));
  }
  const uint32_t first = std::min(count, block + freqBlockFromSecs(0.1));
  bool marksUp[16] = {false}, marksDown[16] = {false};
  uint32_t m1 = 0, m2 = 0;
  for (uint32_t b = block; b < first; ++b)
    TQForLivePeaks(b, [&](const LoudestFrequencyEntry& e) {
      if (TQInsideAt(f, e.frequency, toneDivisor * 0.5f)) {
        const double unit = f / halfSemitoneDivisor;
        // Distance from f in steps of f / halfSemitoneDivisor, rounded to the nearest and held at
        // 15.
        const int i = static_cast<int>(std::clamp(std::floor(std::fabs(e.frequency - f) / unit + 0.5), 0.0, 15.0));
        bool* marks = e.frequency >= f ? marksUp : marksDown;
        marks[i] = true;
        // Marking the step below as well bridges a gap of one: peaks at steps 2 and 4 mark 1 to 4.
        if (i > 0) marks[i - 1] = true;
      }
      if (TQInsideAt(f, e.frequency, halfSemitoneDivisor)) m1 = std::max<uint32_t>(m1, e.amplitude);
      if (e.frequency >= f - f / semitoneDivisor && e.frequency < f) m2 = std::max<uint32_t>(m2, e.amplitude);
    });
  for (int side = 0; side < 2; ++side) {
    const bool* marks = side == 0 ? marksUp : marksDown;
    uint8_t spread = 0;
    // The spread is the unbroken run of marks from step 1, so a distant peak with a gap before it
    // does not count.
    for (int dd = 1; dd <= 14 && marks[dd]; ++dd) spread = static_cast<uint8_t>(dd);
    (side == 0 ? *up : *down) = spread;
  }
  // m2 exceeds m1 here, so it cannot be zero as a divisor. With 50 near f and 100 just below it
  // the result is 50 * 15 / 100 = 7.
  if (m1 < m2) *below = static_cast<uint8_t>(std::min<uint32_t>(15, (m2 - m1) * 15 / m2));
}

// Starts at 100 and takes off each harmonic's mismatch, weighted by its share of the model's total
// amplitude. The four differences sum to at most 60, so dividing by 64 keeps a loss below that
// share: a harmonic holding the whole amplitude with d = 16 leaves 75.
float testInitialAttack(const TQ_NoteStrength& strength, const TQ_Pitch& pitch) {
  float score = 100.0f;
  if (!pitch.nHarmonics || !pitch.totalAmplitude) return score;
  // strength.harmonics has 32 places, fewer than a model's count may reach.
  for (uint32_t h = 0; h < pitch.nHarmonics && h < 32; ++h) {
    const TQ_Harmonic& hm = *pitch.harmonics[h];
    uint8_t v[4];
    // The order of v matches the onset word: position in the lowest four bits, then up, down and
    // below.
    getInitialAttackData(strength.harmonics[h].first, hm.frequency, &v[0], &v[1], &v[2], &v[3]);
    uint32_t d = 0;
    for (int k = 0; k < 4; ++k)
      d += static_cast<uint32_t>(std::abs(static_cast<int>(v[k]) - static_cast<int>((hm.onset >> (4 * k)) & 15)));
    score -= static_cast<float>(hm.amplitude * 100.0 * d / 64 / pitch.totalAmplitude);
  }
  return score;
}

// Frees every harmonic singly, then the list and the model, so it suits only models whose parts
// were each allocated as makePitchVariation does. Null is accepted.
void freePitchVariation(TQ_Pitch* pitch) {
  if (!pitch) return;
  for (uint32_t h = 0; h < pitch->nHarmonics; ++h) std::free(pitch->harmonics[h]);
  std::free(pitch->harmonics);
  std::free(pitch);
}

namespace {

// Truncates rather than rounds, so 3 and 0 blended evenly give 1. Results outside 32 bits are held
// at the ends.
uint32_t BlendInt(double a, double b, double v) {
  const double x = (1 - v) * a + v * b;
  return x <= 0 ? 0 : x >= 4294967295.0 ? 0xFFFFFFFFu : static_cast<uint32_t>(x);
}

// Blends the 4-bit fields at the given bit positions, held in 0..15.
uint32_t BlendNibbles(uint32_t a, uint32_t b, double v, std::initializer_list<int> shifts, uint32_t keep) {
  // Bits outside the listed fields come from keep alone, which is how a caller passes flags it has
  // already settled.
  uint32_t out = keep;
  for (int s : shifts) {
    const uint32_t x = std::min<uint32_t>(15, BlendInt((a >> s) & 15, (b >> s) & 15, v));
    out |= x << s;
  }
  return out;
}

// Scales the 4-bit fields at the given positions of a word by w.
uint32_t ScaleNibbles(uint32_t word, double w, std::initializer_list<int> shifts) {
  for (int s : shifts) {
    const uint32_t x = std::min<uint32_t>(15, BlendInt(0, (word >> s) & 15, w));
    // Fields that are not listed pass through unchanged.
    word = (word & ~(15u << s)) | (x << s);
  }
  return word;
}

}  // namespace

// Goes through the first model's harmonics, then the second's. One that both models hold is
// blended once, and one that only a single model holds is faded by that model's weight. The total
// is summed afresh at the end because faint results are dropped.
TQ_Pitch* makePitchVariation(const TQ_Pitches& pitches, double v) {
  auto* out = static_cast<TQ_Pitch*>(std::calloc(1, sizeof(TQ_Pitch)));
  if (!out) return nullptr;
  // No harmonic of either model adds more than one entry, so the two counts together bound the
  // list.
  const uint32_t capacity = (pitches.nPitches > 0 && pitches.pitch[0] ? pitches.pitch[0]->nHarmonics : 0) +
                            (pitches.nPitches > 1 && pitches.pitch[1] ? pitches.pitch[1]->nHarmonics : 0);
  out->harmonics = static_cast<TQ_Harmonic**>(std::calloc(capacity ? capacity : 1, sizeof(TQ_Harmonic*)));
  if (!out->harmonics) {
    std::free(out);
    return nullptr;
  }
  // False means only that memory ran out. Harmonics past the 255th are dropped and still answer
  // true.
  auto add = [&](const TQ_Harmonic& h) {
    if (out->nHarmonics >= 255) return true;  // the count is a byte
    auto* copy = static_cast<TQ_Harmonic*>(std::malloc(sizeof(TQ_Harmonic)));
    if (!copy) return false;
    *copy = h;
    out->harmonics[out->nHarmonics++] = copy;
    return true;
  };
  bool ok = true;
  // With a single model v plays no part, and every harmonic is copied as it is.
  if (pitches.nPitches < 2 || !pitches.pitch[1]) {
    const TQ_Pitch* a = pitches.nPitches ? pitches.pitch[0] : nullptr;
    if (a) {
      out->first = a->first;
      for (uint32_t h = 0; h < a->nHarmonics && ok; ++h) ok = add(*a->harmonics[h]);
    }
  } else {
    const TQ_Pitch* models[2] = {pitches.pitch[0], pitches.pitch[1]};
    const double weights[2] = {1 - v, v};
    out->first = static_cast<float>(weights[0] * models[0]->first + weights[1] * models[1]->first);
    for (int m = 0; m < 2 && ok; ++m) {
      const TQ_Pitch* own = models[m];
      const TQ_Pitch* other = models[1 - m];
      for (uint32_t h = 0; h < own->nHarmonics && ok; ++h) {
        const TQ_Harmonic& x = *own->harmonics[h];
        // In the second round this skips harmonics already blended in the first; it also drops a
        // second harmonic on the same semitone within one model.
        bool taken = false;
        for (uint32_t k = 0; k < out->nHarmonics && !taken; ++k)
          taken = sameSemitone(out->harmonics[k]->frequency, x.frequency);
        if (taken) continue;
        const TQ_Harmonic* match = nullptr;
        for (uint32_t k = 0; k < other->nHarmonics && !match; ++k)
          if (sameSemitone(other->harmonics[k]->frequency, x.frequency)) match = other->harmonics[k];
        TQ_Harmonic r{};
        if (match) {
          // A is from the first model and B from the second in both rounds, so v keeps its
          // meaning.
          const TQ_Harmonic& A = m == 0 ? x : *match;
          const TQ_Harmonic& B = m == 0 ? *match : x;
          r.amplitude = BlendInt(A.amplitude, B.amplitude, v);
          if (r.amplitude <= 2) continue;
          r.frequency = static_cast<float>((1 - v) * A.frequency + v * B.frequency);
          r.nominalFrequency = static_cast<float>((1 - v) * A.nominalFrequency + v * B.nominalFrequency);
          r.startFraction =
              static_cast<uint8_t>(std::min<uint32_t>(255, BlendInt(A.startFraction, B.startFraction, v)));
          r.endFraction = static_cast<uint8_t>(std::min<uint32_t>(255, BlendInt(A.endFraction, B.endFraction, v)));
          r.onset = BlendNibbles(A.onset, B.onset, v, {0, 4, 8, 12, 16, 20}, 0);
          r.attackAmplitude = BlendInt(A.attackAmplitude, B.attackAmplitude, v);
          // Single bits cannot be averaged. Bit 12 comes from the model with the larger weight,
          // the second at 0.5; bit 28 for v strictly between 0 and 1 needs both models to have it,
          // since the blend truncates.
          const uint32_t bit12 = (v >= 0.5 ? B.modulation : A.modulation) & (1u << 12);
          const uint32_t bit28 = BlendInt((A.modulation >> 28) & 1, (B.modulation >> 28) & 1, v) >= 1 ? 1u << 28 : 0;
          r.modulation = BlendNibbles(A.modulation, B.modulation, v, {0, 4, 8, 16, 20, 24}, bit12 | bit28);
          r.middleShare = BlendNibbles(A.middleShare, B.middleShare, v, {0}, 0);
          r.middleAmplitude = BlendInt(A.middleAmplitude, B.middleAmplitude, v);
          r.unused = BlendInt(A.unused, B.unused, v);
          r.tailAmplitude = BlendInt(A.tailAmplitude, B.tailAmplitude, v);
        } else {
          const double w = weights[m];
          r = x;
          r.amplitude = BlendInt(0, x.amplitude, w);
          if (r.amplitude <= 2) continue;
          r.attackAmplitude = BlendInt(0, x.attackAmplitude, w);
          r.middleAmplitude = BlendInt(0, x.middleAmplitude, w);
          r.tailAmplitude = BlendInt(0, x.tailAmplitude, w);
          // The position in the lowest four bits stays, because the time of the loudest peak does
          // not fade with the weight; the spreads and the energy below do.
          r.onset = ScaleNibbles(x.onset, w, {4, 8, 12});
          r.modulation = ScaleNibbles(x.modulation, w, {4, 20});
        }
        ok = add(r);
      }
    }
  }
  // nHarmonics counts only stored copies, so the half-built model can be released in the ordinary
  // way.
  if (!ok) {
    freePitchVariation(out);
    return nullptr;
  }
  for (uint32_t h = 0; h < out->nHarmonics; ++h) out->totalAmplitude += out->harmonics[h]->amplitude;
  // In monophonic analysis the lowest harmonic is swapped to the front; the others are not sorted.
  if (TQMonophonic && out->nHarmonics > 1) {
    uint32_t lowest = 0;
    for (uint32_t h = 1; h < out->nHarmonics; ++h)
      if (out->harmonics[h]->frequency < out->harmonics[lowest]->frequency) lowest = h;
    if (out->harmonics[lowest]->frequency < 40000.0f) std::swap(out->harmonics[0], out->harmonics[lowest]);
  }
  return out;
}
