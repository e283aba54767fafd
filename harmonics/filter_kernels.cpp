// Filter kernels, resonance power and crossmix subtraction (see
// filter_kernels.h).
#include "harmonics/filter_kernels.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "audio_io/harmonic_synthesis.h"
#include "audio_io/playback_timebase.h"
#include "audio_io/synthesis_tables.h"
#include "harmonics/note_split_join.h"
#include "pitch/amp_phase_fit.h"
#include "pitch/harmonic_positions.h"
#include "pitch/hires_helpers.h"
#include "pitch/interval_search.h"
#include "pitch/sine_subtraction.h"
#include "song/engine_settings.h"
#include "song/note_blocks.h"
#include "song/song_model.h"
#include "spectrum/vector_maths.h"

// Measures and removes single sine partials in sample buffers. To measure, it builds a band-pass
// kernel, transforms it, multiplies it into the spectrum of a run and reports a mean magnitude and
// a peak. To remove or add, it describes the partial by a phase law, steady or gliding, and runs
// that law through a plain loop or a crossfading one, into one or two buffers. Rate, block size
// and wave length come from the current track, and sines from a shared table, so both must be set
// up before these functions are called.
uint32_t g_TQKernelNFrequencies = 0;
// Parallel arrays of g_TQKernelNFrequencies entries sharing one index. The selection in
// TQFilterWaveWithKernelCache stops at the first match, so the entries have to stand in ascending
// frequency.
float* g_TQKernelFrequencies = nullptr;
float* g_TQKernelFreqFroms = nullptr;
float* g_TQKernelFreqTos = nullptr;
dComplex** g_TQBandPassKernelFFTs = nullptr;

dComplex operator*(const dComplex& a, const dComplex& b) {
  return {a.re * b.re - a.im * b.im, a.re * b.im + a.im * b.re};
}
dComplex operator*(const dComplex& a, double r) { return {a.re * r, a.im * r}; }
dComplex operator-(const dComplex& a, const dComplex& b) { return {a.re - b.re, a.im - b.im}; }

// The zero quotient matters to the peak interpolation below: when its denominator vanishes, the
// correction becomes 0 and the peak stays on the bin centre.
dComplex operator/(const dComplex& a, const dComplex& b) {
  const double d = b.re * b.re + b.im * b.im;
  if (d == 0) return {0, 0};
  return {(a.re * b.re + a.im * b.im) / d, (a.im * b.re - a.re * b.im) / d};
}

// The product is complete before a is written, so a and b may be the same object.
dComplex& operator*=(dComplex& a, const dComplex& b) {
  a = a * b;
  return a;
}

namespace {

constexpr double kTwoPi = 6.2831854820251465;  // single-precision constants, widened
constexpr double kFourPi = 12.566370964050293;
constexpr float kTwoPiF = 6.2831854820251465f;
constexpr float kPiF = 3.1415927410125732f;
constexpr double kNoValue = -999999.0;
constexpr double kKernelHalfWidth = 4.0;  // / M, in cycles per sample
constexpr double kWideShare = 0.8;
constexpr double kNarrowShare = 0.0625;
// Half of this equals the 2048 bins of a cache record. Raising it alone would write past the
// record's bins.
constexpr uint32_t kMaxTransform = 4096;
constexpr int kKernelPowers = 4;  // the band-pass is applied four times

double rate() { return TQCurrentTrack().waveFormat.samplesPerSec; }
// The first sample index past the last block, used as an exclusive bound.
int64_t trackEnd() { return playbackSampleFromHarmonicGroupSampleBlock(TQCurrentTrack().nSampleBlocks, 0, 1.0); }
// TQCreate16BitSineTable must have run before the first lookup.
double sine(double phase) { return g_TQ16BitSine[TQ16BitAngleRange(phase)]; }
// The exact comparison works because -999999 is a whole number that a float holds without
// rounding.
float offsetValue(float offset) { return offset == kNoValue ? 0.0f : offset; }

// Windowed-sinc low-pass of cut-off fc (cycles per sample), normalised.
void lowPass(double* h, uint32_t M, double fc, int window) {
  const int64_t half = M / 2;
  double sum = 0;
  for (uint32_t i = 0; i <= M; ++i) {
    const int64_t x = static_cast<int64_t>(i) - half;
    // At x = 0 the quotient would be 0 / 0; its limit, 2 pi fc, takes its place.
    double v = x == 0 ? kTwoPi * fc : std::sin(kTwoPi * fc * x) / x;
    if (window == kTQWindowBlackman)
      v *= 0.42 - 0.5 * std::cos(kTwoPi * i / M) + 0.08 * std::cos(kFourPi * i / M);
    else if (window == kTQWindowHamming)
      v *= 0.54 - 0.46 * std::cos(kTwoPi * i / M);
    h[i] = v;
    sum += v;
  }
  // Dividing by the sum gives the taps a total of 1, that is a gain of 1 at 0 Hz. The band-pass
  // relies on this to cancel there.
  if (sum != 0)
    for (uint32_t i = 0; i <= M; ++i) h[i] /= sum;
}

// The phase law of a sine gliding from (a, p0) to b while meeting p1 (plus
// whole turns) after D seconds: the frequency moves linearly from a to b'.
struct Glide {
  float p0 = 0, a = 0, bPrime = 0, D = 0;
  Glide(float fStart, float fEnd, float pStart, float pEnd, float duration) : p0(pStart), a(fStart), D(duration) {
    if (!(duration > 0)) {
      bPrime = fStart;
      return;
    }
    // Picks the number of whole turns that brings the end frequency closest to fEnd. From 500 to
    // 700 Hz in 0.008 s the sine advances 4.8 turns; if the given phases differ by 0.8 turn, 4.8 -
    // 0.8 + 0.5 truncates to k = 4.
    const int k = static_cast<int>(((fStart + fEnd) * kPiF * duration - (pEnd - pStart)) / kTwoPiF + 0.5f);
    // Solves pi (a + b') D = 2 pi k + (pEnd - pStart) for b'. In the same example 9.6 pi / (0.008
    // pi) - 500 gives back 700 Hz. Phases that disagree with the frequencies bend b' away from
    // fEnd, since meeting the end phase comes first.
    bPrime = (kTwoPiF * k + (pEnd - pStart)) / (kPiF * duration) - fStart;
  }
  // Accepts t outside 0 .. D too: the crossfades ask for times before the run and after it, and
  // the same law is extended there.
  float at(float t) const {
    if (!(D > 0)) return p0 + kTwoPiF * a * t;
    return p0 + kTwoPiF * a * t + kPiF * (bPrime - a) * t * t / D;
  }
};

// The crossfade of a run: its length and its two halves.
struct Fade {
  int32_t w = 0, A = 0, h1 = 0, h2 = 0;
  Fade(int32_t n, uint32_t blocks, const double* table, float weight) {
    // The length of one block of the run; with blocks = 0 the whole run counts as one block.
    w = blocks ? n / static_cast<int32_t>(blocks) : n;
    if (table) {
      A = static_cast<int32_t>(w * weight + 0.5);
      // Never past the table, which is one block of the track long at that weight.
      const int32_t length = static_cast<int32_t>(static_cast<float>(TQCurrentTrack().sampleBlockSize) * weight + 0.5f);
      A = std::clamp(A, 0, length);
    }
    // For an odd A the second half is one sample longer, so the halves still add up to A.
    h1 = A / 2;
    h2 = A - h1;
  }
};

// Adds sign x (gain x sin(phase) + offset) over the crossfaded run [a, b) of
// one or two buffers; phaseAt(i) gives the phase at sample i.
template <typename PhaseAt>
void crossmix(float* x1, float* x2, int32_t a, int32_t b, uint32_t blocks, const double* table, float weight,
              float amplitude, float offset, float sign, PhaseAt phaseAt) {
  const int32_t n = b - a;
  if (n <= 0) return;
  // Callers that need the fade length work it out from the same arguments, so both sides agree on
  // where the loop starts.
  const Fade fade(n, blocks, table, weight);
  const int64_t T = trackEnd();
  // Both fades reach h1 samples outside the run. A run 0 .. 128 of two 64-sample blocks at weight
  // 1 has A = 64 and h1 = 32, and is written from -32 up to, but not including, 160.
  const int32_t first = a - fade.h1, last = a + n + fade.h1;
  // Ends the fade-in at the middle of the first block at the latest, so that in a run of one block
  // it cannot overlap the fade-out. In the example it ends at 32 after reading table[0] to
  // table[63]; the fade-out starts at 96 and reads the same entries backwards.
  const int32_t fadeInEnd = std::min(a + fade.w / 2, a + fade.h2);
  const int32_t fadeOutStart = std::max(b - fade.w / 2, a + n - fade.h2);
  for (int32_t i = first; i < last; ++i) {
    // Must come before the range check. A carried phase moves on one step per call, so skipping
    // the call for samples outside the wave would shift the phase of the samples that follow.
    const double phase = phaseAt(i);
    if (i < 0 || i >= T) continue;
    double gain = amplitude;
    if (table && fade.A > 0) {
      if (i < fadeInEnd)
        gain = amplitude * table[i - first];
      else if (i >= fadeOutStart)
        gain = amplitude * table[(last - 1) - i];
    }
    const float v = static_cast<float>(offset + gain * sine(phase));
    x1[i] += sign * v;
    if (x2) x2[i] += sign * v;
  }
}

// The phase of a fixed-frequency partial, carried sample by sample from
// h1 samples before the run.
struct CarriedPhase {
  float phase, step;
  CarriedPhase(float frequency, float start, int32_t h1) {
    // Phase advance per sample in radians; 1000 Hz at 8000 Hz gives a quarter of pi.
    step = static_cast<float>(kTwoPi * frequency / rate());
    // Steps back by h1 samples so that the phase equals start exactly where the run proper begins,
    // not where its fade begins.
    phase = static_cast<float>(TQ2PIAngleRange(start - kTwoPi * frequency * h1 / rate()));
  }
  // Ignores the sample index and returns the phase before advancing it. It therefore has to be
  // called once per sample, in order, from the first sample of the fade.
  double operator()(int32_t) {
    while (phase >= kTwoPiF) phase -= kTwoPiF;
    const float used = phase;
    phase += step;
    return used;
  }
};

// Takes an offset in which the no-value mark has already been replaced, unlike crossmixGlide,
// which replaces it itself.
void crossmixFixed(float* x1, float* x2, int32_t a, int32_t b, float frequency, float phase, float amplitude,
                   float offset, uint32_t blocks, const double* table, float weight, float sign) {
  if (!(rate() > 0)) return;
  // Built from the same values as the one inside crossmix; a different h1 here would put the
  // partial out of phase for the whole run.
  const Fade fade(b - a, blocks, table, weight);
  CarriedPhase carried(frequency, phase, fade.h1);
  crossmix(x1, x2, a, b, blocks, table, weight, amplitude, offset, sign, [&](int32_t i) { return carried(i); });
}

void crossmixGlide(float* x1, float* x2, int32_t a, int32_t b, float fStart, float fEnd, float pStart, float pEnd,
                   float amplitude, float offset, uint32_t blocks, const double* table, float weight) {
  if (!(rate() > 0)) return;
  // The glide spans all the blocks of the run, whereas interpolateSubtract spreads it over a
  // single block.
  const Glide glide(fStart, fEnd, pStart, pEnd, static_cast<float>(blocks * TQCurrentTrack().sampleBlockDuration));
  const float r = static_cast<float>(rate());
  // Time counts from the start of the run, so it is negative during the part of the fade-in that
  // lies before a.
  crossmix(x1, x2, a, b, blocks, table, weight, amplitude, offsetValue(offset), -1.0f,
           [&](int32_t i) { return glide.at(static_cast<float>(i - a) / r); });
}

// Has no fades and no check against the wave's end, so the caller must keep start .. end inside
// both buffers.
void interpolateSubtract(float* x1, float* x2, int32_t start, int32_t end, float fStart, float fEnd, float pStart,
                         float pEnd, float amplitude, float offset) {
  if (!(rate() > 0)) return;
  const Glide glide(fStart, fEnd, pStart, pEnd, static_cast<float>(TQCurrentTrack().sampleBlockDuration));
  const float r = static_cast<float>(rate());
  const float o = offsetValue(offset);
  for (int32_t i = start; i < end; ++i) {
    const float v = static_cast<float>(amplitude * sine(glide.at(static_cast<float>(i - start) / r)) + o);
    x1[i] -= v;
    if (x2) x2[i] -= v;
  }
}

}  // namespace

// The kernel must have room for M + 1 doubles. Unusable arguments return h itself with nothing
// written.
double* TQCreateFilterKernel(double f, uint32_t M, double sampleRate, double* h, int window, bool wide) {
  if (!h || M == 0 || !(sampleRate > 0)) return h;
  const double fc = f / sampleRate;
  const double k = kKernelHalfWidth / M * (wide ? kWideShare : kNarrowShare);
  std::vector<double> high(M + 1);
  // Two low-passes bracket the band: at 1000 Hz and 8000 Hz with M = 512 and the narrow share,
  // their cut-offs lie near 996 and 1004 Hz.
  lowPass(h, M, fc - k, window);
  lowPass(high.data(), M, fc + k, window);
  const uint32_t centre = M / 2;
  for (double& v : high) v = -v;
  // A unit impulse minus a low-pass is a high-pass, here for what lies above the band.
  high[centre] += 1;
  // Low-pass plus high-pass rejects the band; the unit impulse minus that sum passes it. The taps
  // then add up to 0, so a constant offset in the samples does not get through.
  for (uint32_t i = 0; i <= M; ++i) h[i] = -(h[i] + high[i]);
  h[centre] += 1;
  return h + centre;
}

long double TQGetResonancePower_UsingWindowedSincBandFilter(const dComplex* X, int32_t start, int32_t end, double f,
                                                            double bandwidth, TQFilterFFTCache* cache, uint32_t& next,
                                                            uint32_t& used, float& peak) {
  peak = 0;
  int32_t n = end - start;
  if (!X || n <= 0) return 0;
  // Widens the run by a sixth on both sides if the wave has room: 512 samples become 512 + 2 * 85
  // = 682. Near the ends of the wave the run keeps its length.
  const int32_t e = n / 6;
  // A record stores its frequency but not its kernel length. Runs that cannot be widened would
  // need a different length, so they bypass the cache, and one cache should serve runs of one
  // length at one rate.
  const bool cacheable = cache && e > 0 && start >= e && static_cast<int64_t>(end) <= trackEnd() - e;
  if (e > 0 && start >= e && static_cast<int64_t>(end) <= trackEnd() - e) n += 2 * e;
  // For 682 samples the first power of two not below 1364 is 2048. X must come from a transform of
  // this length, as its bins are multiplied one for one with the kernel's.
  uint32_t L = 1;
  while (L < 2 * static_cast<uint32_t>(n)) L <<= 1;
  if (L > kMaxTransform) return 0;
  const uint32_t half = L / 2;

  std::vector<dComplex> K(L, dComplex{0, 0});
  bool found = false;
  if (cacheable)
    for (uint32_t r = 0; r < used && !found; ++r)
      if (std::fabs(cache[r].frequency - f) <= bandwidth / 2) {
        for (uint32_t k = 1; k <= half; ++k) K[k] = {cache[r].bins[2 * (k - 1)], cache[r].bins[2 * (k - 1) + 1]};
        found = true;
      }
  if (!found) {
    // The kernel has n + 1 taps and is padded with zeros to the transform length.
    std::vector<double> kernel(n + 1);
    TQCreateFilterKernel(f, static_cast<uint32_t>(n), rate(), kernel.data(), kTQWindowHamming, false);
    std::vector<dComplex> taps(L, dComplex{0, 0});
    for (int32_t i = 0; i <= n; ++i) taps[i].re = kernel[i];
    VCDp_FFT(K.data(), taps.data(), L, 1);
    if (cacheable) {
      // Free records are filled first; after that the record at next is overwritten, so the oldest
      // goes first.
      const uint32_t slot = used < kTQFilterCacheRecords ? used++ : next;
      TQFilterFFTCache& record = cache[slot];
      record.frequency = static_cast<float>(f);
      // Bin 0 is not stored, which is why record index 2 * (k - 1) belongs to bin k.
      for (uint32_t k = 1; k <= half; ++k) {
        record.bins[2 * (k - 1)] = static_cast<float>(K[k].re);
        record.bins[2 * (k - 1) + 1] = static_cast<float>(K[k].im);
      }
      next = slot + 1 < kTQFilterCacheRecords ? slot + 1 : 0;
    }
  }

  std::vector<dComplex> Y(L, dComplex{0, 0});
  long double sum = 0;
  uint32_t best = 0;
  double largest = -1;
  for (uint32_t k = 1; k <= half; ++k) {
    dComplex y = X[k];
    // Applying the kernel four times raises its gain to the fourth power: a neighbour passed at
    // 0.1 of the level ends at 0.0001.
    for (int p = 0; p < kKernelPowers; ++p) y *= K[k];
    Y[k] = y;
    const double m = cd_abs(y);
    sum += m;
    if (m > largest) {
      largest = m;
      best = k;
    }
  }
  // The interpolation reads both neighbours. Bin 0 is not computed and nothing lies above half, so
  // a maximum at either edge leaves peak at 0.
  if (best > 1 && best < half) {
    const dComplex q = (Y[best + 1] - Y[best - 1]) / (Y[best] * 2.0 - Y[best - 1] - Y[best + 1]);
    // The real part of q moves the peak by a fraction of a bin. With L = 2048 at 8000 Hz a bin is
    // 3.90625 Hz, so best = 256 and q.re = -0.5 give about 1001.95 Hz.
    peak = static_cast<float>((best - q.re) * rate() / L);
    if (std::fabs(peak - f) > f / threequarterSemitoneDivisor) peak = 0;
  }
  return sum / n;
}

double TQGetInterpolatedSubtractionPower(const float* samples, int32_t start, int32_t end, float fStart, float fEnd,
                                         float pStart, float pEnd, float amplitude, float offset, int32_t stride) {
  if (!(rate() > 0) || end <= start) return 0;
  stride = std::max(1, stride);
  const Glide glide(fStart, fEnd, pStart, pEnd, static_cast<float>(TQCurrentTrack().sampleBlockDuration));
  const float r = static_cast<float>(rate());
  const float o = offsetValue(offset);
  double sum = 0;
  for (int32_t i = start; i < end; i += stride) {
    const double d = samples[i] - (amplitude * sine(glide.at(static_cast<float>(i - start) / r)) + o);
    sum += d * d;
  }
  // Scales the sum back up for the skipped samples: 64 samples at stride 4 give 16 terms,
  // multiplied by 4.
  return stride * sum;
}

void TQInterpolateSubtractWaveBlock(float* samples, int32_t start, int32_t end, float fStart, float fEnd, float pStart,
                                    float pEnd, float amplitude, float offset) {
  interpolateSubtract(samples, nullptr, start, end, fStart, fEnd, pStart, pEnd, amplitude, offset);
}

void TQInterpolateSubtractWaveBlockDbl(float* first, float* second, int32_t start, int32_t end, float fStart,
                                       float fEnd, float pStart, float pEnd, float amplitude, float offset) {
  interpolateSubtract(first, second, start, end, fStart, fEnd, pStart, pEnd, amplitude, offset);
}

void TQCrossmixSubtractWaveBlock(float* samples, int32_t start, int32_t end, float frequency, float phase,
                                 float amplitude, float offset, uint32_t blocks, const double* table, float weight) {
  crossmixFixed(samples, nullptr, start, end, frequency, phase, amplitude, offsetValue(offset), blocks, table, weight,
                -1.0f);
}

void TQCrossmixSubtractWaveBlockDbl(float* first, float* second, int32_t start, int32_t end, float frequency,
                                    float phase, float amplitude, float offset, uint32_t blocks, const double* table,
                                    float weight) {
  crossmixFixed(first, second, start, end, frequency, phase, amplitude, offsetValue(offset), blocks, table, weight,
                -1.0f);
}

void TQCrossmixInterpolateSubtractWaveBlock(float* samples, int32_t start, int32_t end, float fStart, float fEnd,
                                            float pStart, float pEnd, float amplitude, float offset, uint32_t blocks,
                                            const double* table, float weight) {
  crossmixGlide(samples, nullptr, start, end, fStart, fEnd, pStart, pEnd, amplitude, offset, blocks, table, weight);
}

void TQCrossmixInterpolateSubtractWaveBlockDbl(float* first, float* second, int32_t start, int32_t end, float fStart,
                                               float fEnd, float pStart, float pEnd, float amplitude, float offset,
                                               uint32_t blocks, const double* table, float weight) {
  crossmixGlide(first, second, start, end, fStart, fEnd, pStart, pEnd, amplitude, offset, blocks, table, weight);
}

// Same path as the subtraction with the sign turned, so subtracting with equal arguments undoes it
// up to float rounding.
void TQCrossmixAddWaveBlock(float* samples, int32_t start, int32_t end, float frequency, float phase, float amplitude,
                            uint32_t blocks, const double* table, float weight) {
  crossmixFixed(samples, nullptr, start, end, frequency, phase, amplitude, 0.0f, blocks, table, weight, 1.0f);
}

// Writes endBlock - startBlock values, the first one for startBlock. Arguments out of range leave
// out untouched; a track of -1 skips the track check.
void copyHarmonicAmpSVsTo(float* out, const HarmonicGroup* group, int harmonic, int layer, int track) {
  if (!out || !group || harmonic < 0 || harmonic >= group->nHarmonics || layer < 0 || layer >= group->nLayers) return;
  if (track != -1 && (track < 0 || static_cast<uint32_t>(track) >= tunewrightTracks.nTracks)) return;
  for (int32_t b = group->startBlock; b < group->endBlock; ++b)
    out[b - group->startBlock] = static_cast<float>(
        harmonicBlockAmpSV(group, static_cast<uint32_t>(harmonic), static_cast<uint32_t>(b), layer, track));
}

void TQSetNewHarmonicBlockAmpAndAdjustSkeleton(uint32_t noteStart, HarmonicGroup* group, int harmonic, uint32_t block,
                                               float* residual, int, int layer, double newAmplitude,
                                               const double* table, float weight) {
  if (!group || !residual || harmonic < 0) return;
  // Group blocks count from the start of the note: track block 23 of a note starting at 20 is
  // group block 3.
  const int32_t gb = static_cast<int32_t>(block) - static_cast<int32_t>(noteStart);
  const float f = harmonicBlockFreq(group, harmonic, gb);
  if (!(f > 0) || gb < group->startBlock || gb >= group->endBlock) return;
  const int32_t shift =
      static_cast<int32_t>(TQGetSkeletonWaveShift(layer) * static_cast<double>(TQCurrentTrack().sampleBlockSize));
  const int32_t a = playbackSampleFromHarmonicGroupSampleBlock(block, 0, 1.0) + shift;
  const int32_t b = playbackSampleFromHarmonicGroupSampleBlock(block + 1, 0, 1.0) + shift;
  const double old = harmonicBlockAmpSV(group, static_cast<uint32_t>(harmonic), static_cast<uint32_t>(gb), layer, -1);
  const double phase = harmonicBlockPhase(group, harmonic, gb, layer);
  // Leaves before anything is stored, so the amplitude and the residual change together or not at
  // all.
  if (old == newAmplitude || phase == kTQNoPhaseValue) return;
  setHarmonicBlockAmpSV(group, static_cast<uint32_t>(harmonic), static_cast<uint32_t>(gb),
                        static_cast<float>(newAmplitude), layer, -1);
  // Adds the difference: going from 1000 to 400 returns a sine of amplitude 600 to the residual. A
  // larger new amplitude makes the difference negative and takes more out.
  TQCrossmixAddWaveBlock(residual, a, b, f, static_cast<float>(phase), static_cast<float>(old - newAmplitude), 1, table,
                         weight);
}

uint32_t TQFilterWaveWithKernelCache(const dComplex* spectrum, float* output, float f, uint32_t count, dComplex* work,
                                     dComplex* product, float& from, float& to, int direction) {
  const uint32_t n = g_TQKernelNFrequencies;
  if (n == 0 || !g_TQBandPassKernelFFTs || !spectrum || !output || !work || !product) return 0;
  // The last kernel serves when neither edge search finds a match.
  uint32_t k = n - 1;
  if (direction > 0) {
    // Takes the last kernel whose lower edge is still below f, or the first kernel if there is
    // none.
    for (uint32_t j = 0; j < n; ++j)
      if (g_TQKernelFreqFroms[j] >= f) {
        k = j > 0 ? j - 1 : 0;
        break;
      }
  } else if (direction < 0) {
    // Takes the first kernel whose upper edge reaches f.
    for (uint32_t j = 0; j < n; ++j)
      if (g_TQKernelFreqTos[j] >= f) {
        k = j;
        break;
      }
  } else {
    double nearest = -1;
    for (uint32_t j = 0; j < n; ++j) {
      const double d = std::fabs(g_TQKernelFrequencies[j] - f);
      if (nearest < 0 || d < nearest) {
        nearest = d;
        k = j;
      }
      // Centres ascend, so beyond f the distance can only grow.
      if (g_TQKernelFrequencies[j] > f) break;
    }
  }
  from = g_TQKernelFreqFroms[k];
  to = g_TQKernelFreqTos[k];
  for (uint32_t i = 0; i < count; ++i) product[i] = spectrum[i] * g_TQBandPassKernelFFTs[k][i];
  VCDp_FFT(work, product, count, -1);
  // Keeps the middle half of the result, from count / 4 on, with its sign turned.
  for (uint32_t j = 0; j < count / 2; ++j) output[j] = static_cast<float>(-work[count / 4 + j].re);
  return count;
}

// The starts must ascend and lie one block apart, because each glide is laid out over exactly one
// block and should arrive at the next start with nextPhases.
double TQCheckInterpolatedAmpMultiplePhaseFit(const float* samples, const int32_t* starts, const float* frequencies,
                                              const float* nextFrequencies, const float* phases,
                                              const float* nextPhases, uint32_t n, double& amplitude, float offset,
                                              int32_t stride) {
  amplitude = 0;
  if (!samples || n == 0) return -1;
  const int32_t N = static_cast<int32_t>(TQCurrentTrack().sampleBlockSize);
  const int32_t step = std::max(1, stride);
  double largest = 0;
  for (int32_t i = starts[0]; i < starts[n - 1] + N; i += step)
    largest = std::max(largest, std::fabs(static_cast<double>(samples[i])));
  // The loudest sample gives the first upper bound for the search, which the calls below may
  // correct block by block.
  float bound = static_cast<float>(largest);
  const float base = bound;
  for (uint32_t k = 0; k < n; ++k)
    TQCorrectMaxTestAmp(bound, base, samples, starts[k], starts[k] + N, frequencies[k], phases[k], offset, stride);
  auto power = [&](double a) {
    double sum = 0;
    for (uint32_t k = 0; k + 1 < n; ++k)
      sum += TQGetInterpolatedSubtractionPower(samples, starts[k], starts[k + 1], frequencies[k], nextFrequencies[k],
                                               phases[k], nextPhases[k], static_cast<float>(a), offset, stride);
    // The last block has no following start to glide to, so it is measured at a steady frequency;
    // nextFrequencies and nextPhases are not read for it.
    sum += TQGetSubtractionPower(samples, starts[n - 1], starts[n - 1] + N, frequencies[n - 1], phases[n - 1],
                                 static_cast<float>(a), 0.0f, stride);
    return sum;
  };
  const double high = std::max(0.0f, bound);
  // The search starts with steps of a quarter of the range. If those are already within the
  // accuracy wanted there is nothing to refine, and amplitude stays 0.
  if (high / 4 <= g_TQAmpAccuracy) return -1;
  const TQIntervalSearchResult best = TQIntervalSearch(
      0.0, high, high / 4, power, [](double q, double) { return q > g_TQAmpAccuracy; }, false);
  amplitude = best.value;
  return best.measure;
}

void TQCreateFilterBuffer(float frequency, float* output, const dComplex* spectrum, float* filtered, uint32_t length,
                          dComplex* work, dComplex* product, int32_t copyCount, float& from, float& to, int& increment,
                          int direction) {
  TQFilterWaveWithKernelCache(spectrum, filtered, frequency, length, work, product, from, to, direction);
  // Depends on the filter call before it, which sets to, the upper edge of the chosen kernel.
  increment = static_cast<int>(TQGetIncForFrequency(to, false));
  TQAverageFilterWave(filtered, output, copyCount, 0);
}
