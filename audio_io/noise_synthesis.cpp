// Noise synthesis (see noise_synthesis.h).
#include "audio_io/noise_synthesis.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <mutex>
#include <vector>

#include "audio_io/playback_timebase.h"
#include "song/sample_blocks.h"
#include "song/song_model.h"
#include "spectrum/vector_maths.h"

namespace {

// Renders a noise group by shaping random spectra and transforming them back into the wave. Frames
// of Gaussian noise are transformed forward, each band's bins are scaled by a level summed over
// the samples of a frame, and the inverse transform is added to the buffer. Two things outlast a
// call: the spare deviate, held under a lock, and the largest magnitude met so far, which only
// grows, so levels depend on noise rendered earlier.
constexpr double kPi = 3.1415927410125732;
constexpr double kNoiseScale = 32767.0;
constexpr double kRandMax = 2147483647.0;

// The largest magnitude of the noise spectra generated so far: the level
// every group's noise is measured against.
double g_maxMagnitude = 0;
std::mutex g_randomLock;  // guards the cached deviate
bool g_haveCached = false;
double g_cached = 0;

}  // namespace

double gaussian_rand() {
  std::lock_guard<std::mutex> hold(g_randomLock);
  if (g_haveCached) {
    g_haveCached = false;
    return g_cached;
  }
  double u = 0, v = 0, s = 0;
  do {
    u = 2.0 * std::rand() / kRandMax - 1.0;
    v = 2.0 * std::rand() / kRandMax - 1.0;
    // Points outside the unit circle would spoil the distribution, and s of 0 has no logarithm.
    s = u * u + v * v;
  } while (s >= 1.0 || s == 0.0);
  // For u 0.6 and v 0.3, s is 0.45 and k about 1.884, so this call answers 0.565 and the next one
  // 1.130.
  const double k = std::sqrt(-2.0 * std::log(s) / s);
  g_cached = u * k;
  g_haveCached = true;
  return v * k;
}

uint32_t TQNoiseFrameLength(float binHz) {
  // Dropping the fraction matters: 44100 / 43 / 2 is 512.8, which becomes 512 and gives a frame of
  // 512 rather than 1024.
  const auto want = static_cast<uint32_t>(TQPlaybackRate() / binHz / 2);
  uint32_t L = 1;
  while (L < want) L <<= 1;
  return L;
}

float TQNoiseBinWidth(const NoiseGroup* g) {
  float low = 0, high = 0;
  noiseBandFreqRange(g->bandEnd, &low, &high);
  // Bands are narrower in hertz at low pitch, so low groups get finer bins and thus longer frames.
  return high > 300 ? 43.0f : high > 120 ? 22.0f : 12.0f;
}

int createNoiseGroupForPlayback(NoiseGroup* source, NoiseGroup* copy) {
  makeNoiseGroupCopy(source, copy, true);
  return 1;
}

int superimposeWaveWithNoiseGroup(float* wave, NoiseGroup* g, uint32_t bufferFirstBlock, uint32_t bufferEndBlock,
                                  bool selectedOnly, uint8_t) {
  if (!wave || !g || g->nBlocks == 0 || (selectedOnly && !g->selected)) return 1;
  const double rate = TQPlaybackRate();
  if (!(rate > 0)) return 1;
  const auto first = static_cast<uint32_t>(std::max(0, g->startBlock));
  const int32_t d = playbackSampleFromHarmonicGroupSampleBlock(first + g->nBlocks, first, 1.0);
  if (d <= 0) return 1;
  const uint32_t L = TQNoiseFrameLength(TQNoiseBinWidth(g));
  // The extra frame holds the remainder: 15360 samples at 512 a frame make 31 frames, the last one
  // empty here.
  const size_t frames = static_cast<size_t>(d) / L + 1;

  // White noise, frame by frame, into spectra.
  std::vector<dComplex> noise(frames * L), bands(frames * L, dComplex{0, 0}), frame(L);
  for (size_t f = 0; f < frames; ++f) {
    // The input is real, so bins i and L - i are conjugates; the weighting below relies on this.
    for (uint32_t i = 0; i < L; ++i) frame[i] = dComplex{gaussian_rand() * kNoiseScale, 0};
    VCDp_FFT(&noise[f * L], frame.data(), L, 1);
    for (uint32_t i = 0; i < L; ++i) g_maxMagnitude = std::max(g_maxMagnitude, cd_abs(noise[f * L + i]));
  }
  if (!(g_maxMagnitude > 0)) return 1;

  // Each band's bins weighted by its envelope, block by block; bands never
  // share bins.
  const double w = rate / L;
  const double hiresStep = TQCurrentTrack().hiresBinSpacing > 0 ? TQCurrentTrack().hiresBinSpacing : w;
  const uint32_t blockFrom = std::max(bufferFirstBlock, first);
  const uint32_t blockTo = std::min(bufferEndBlock, first + g->nBlocks);
  // A band takes bins lo + 1 to hi, so starting at the previous hi keeps bins unshared. A band
  // narrower than a bin may get none and is skipped.
  int previousHi = 0;
  for (int band = g->lowestBand; band < g->bandEnd; ++band) {
    float low = 0, high = 0;
    noiseBandFreqRange(band, &low, &high);
    int lo = static_cast<int>(std::min<double>(L / 2 - 1, low / w + 0.5));
    int hi = static_cast<int>(std::min<double>(L / 2 - 1, high / w + 0.5));
    lo = std::max(lo, previousHi);
    hi = std::max(hi, previousHi);
    previousHi = hi;
    if (lo >= hi) continue;
    for (uint32_t K = blockFrom; K < blockTo; ++K) {
      const auto n = static_cast<double>(nPlaybackSamplesInHarmonicGroupSampleBlock(K, 0, 1.0));
      if (!(n > 0)) continue;
      const double a = noiseBlockAmp(g, band, static_cast<int>(K));
      // Neighbouring blocks meet at the mean of their amplitudes, 4000 and 6000 at 5000, so the
      // envelope has no step between them. At the group's own ends it goes to zero.
      const double before = K > first ? (noiseBlockAmp(g, band, static_cast<int>(K) - 1) + a) / 2 : 0;
      const double after = K + 1 < first + g->nBlocks ? (noiseBlockAmp(g, band, static_cast<int>(K) + 1) + a) / 2 : 0;
      auto level = [&](double x) { return std::sqrt(x * x / n) / g_maxMagnitude * (w / hiresStep) * 0.5; };
      const double start = level(before), middle = level(a), end = level(after);
      const int32_t s0 = playbackSampleFromHarmonicGroupSampleBlock(K, first, 1.0);
      const int32_t s1 = playbackSampleFromHarmonicGroupSampleBlock(K + 1, first, 1.0);
      // At least 1, because the interpolation divides by it.
      const int32_t half = std::max(1, (s1 - s0) / 2);
      // The level summed over the block's samples that fall in each frame.
      std::vector<double> perFrame(frames, 0.0);
      for (int32_t s = s0; s < s1 && s < d; ++s) {
        const int32_t j = s - s0;
        const double v = j < half ? (j * middle + (half - j) * start) / half
                                  : ((s1 - s0 - 1 - j) * middle + (half - (s1 - s0 - 1 - j)) * end) / half;
        if (s >= 0) perFrame[static_cast<size_t>(s) / L] += v;
      }
      for (size_t f = 0; f < frames; ++f) {
        if (perFrame[f] == 0) continue;
        // A bin and its mirror get the same real weight, which keeps the spectrum
        // conjugate-symmetric and the inverse transform real. Bin 0 is left out.
        for (int bin = lo + 1; bin <= hi; ++bin)
          for (uint32_t at : {static_cast<uint32_t>(bin), L - static_cast<uint32_t>(bin)}) {
            bands[f * L + at].re += noise[f * L + at].re * perFrame[f];
            bands[f * L + at].im += noise[f * L + at].im * perFrame[f];
          }
      }
    }
  }

  // Back to samples: frames placed end to end from the group's start, the
  // noise rising over a quarter frame at the group's start and falling at
  // its end.
  const int32_t B = playbackSampleFromHarmonicGroupSampleBlock(bufferEndBlock, bufferFirstBlock, 1.0);
  const int32_t G = playbackSampleFromHarmonicGroupSampleBlock(first, bufferFirstBlock, 1.0);
  const uint32_t q = L / 4;
  std::vector<double> ramp(q);
  // A raised sine from 0 towards 1: with a frame of 512, q is 128 and entry 64 is 0.5.
  for (uint32_t i = 0; i < q; ++i) ramp[i] = (std::sin((static_cast<double>(i) / q - 0.5) * kPi) + 1) / 2;
  // Frames that end before the first block to render are skipped, since their bands are empty.
  const auto firstFrame =
      static_cast<size_t>(std::max(0, playbackSampleFromHarmonicGroupSampleBlock(blockFrom, first, 1.0))) / L;
  for (size_t f = firstFrame; f < frames; ++f) {
    VCDp_FFT(frame.data(), &bands[f * L], L, -1);
    for (uint32_t i = 0; i < L; ++i) {
      const int64_t s = static_cast<int64_t>(f) * L + i;  // group sample
      if (s >= d) break;
      const int64_t at = G + s;
      if (at < 0 || at >= B) continue;
      double v = frame[i].re;
      if (s < q) v *= ramp[static_cast<size_t>(s)];
      // In a group shorter than half a frame both ramps apply to the same samples and multiply.
      if (d - 1 - s < q) v *= ramp[static_cast<size_t>(d - 1 - s)];
      wave[at] += static_cast<float>(v);
    }
  }
  return 1;
}
