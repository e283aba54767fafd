// The residual-power measures and subtractions of sinusoids over runs of
// samples. These are the inner loops of the polyphonic analysis: one table
// look-up per visited sample, the phase kept in double and wrapped by
// subtraction, no allocation.
#include "pitch/sine_subtraction.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "audio_io/playback_timebase.h"
#include "song/engine_settings.h"
#include "song/song_model.h"
#include "spectrum/frequency_grid.h"
#include "spectrum/vector_maths.h"

namespace {

// Steps and wrapping share this constant, so one full cycle of advance takes the phase back to
// where it was. A caller's float phase of exactly 2 pi wraps to 0 because the value is the same
// one a float holds.
constexpr double kTwoPi = 6.2831854820251465;  // single-precision 2 pi, widened
constexpr double kIndexer = 65536.0 / kTwoPi;  // sine-table entries per radian
// The marker callers pass for "no offset". It is a whole number below 2^24, so a float holds it
// exactly and the equality test in offsetValue works.
constexpr double kNoOffset = -999999.0;

// Brings a phase into [0, 2 pi), as the table look-ups require. The loops take one turn per pass,
// which suits phases that were wrapped one step earlier. A phase of -5.28 becomes about 1.0.
inline double wrap(double phi) {
  while (phi < 0.0) phi += kTwoPi;
  while (phi >= kTwoPi) phi -= kTwoPi;
  return phi;
}

// The sine of a phase already in [0, 2 pi).
inline double sine(double phi) { return g_TQ16BitSine[static_cast<uint32_t>(phi * kIndexer) & (kTQSineTableSize - 1)]; }

// The cosine of a phase already in [0, 2 pi).
inline double cosine(double phi) {
  return g_TQ16BitCosine[static_cast<uint32_t>(phi * kIndexer) & (kTQSineTableSize - 1)];
}

inline double offsetValue(float offset) { return offset == kNoOffset ? 0.0 : offset; }

// Phase step in radians for one sample at this frequency. A rate of 0 gives a step of 0, so the
// phase stands still instead of dividing by zero.
double advancePerSample(float frequency) {
  const double rate = TQCurrentTrack().waveFormat.samplesPerSec;
  return rate > 0.0 ? kTwoPi * frequency / rate : 0.0;
}

// The same step for 1 Hz. The gliding forms multiply it by a frequency that changes from sample to
// sample.
double radiansPerHzSample() {
  const double rate = TQCurrentTrack().waveFormat.samplesPerSec;
  return rate > 0.0 ? kTwoPi / rate : 0.0;
}

// One windowed function's Hann window of half a grid of samples.
struct CurvedWindow {
  // Owned by this struct and released only in rebuild. A copy of the struct would share the array
  // and be left dangling by the next rebuild.
  double* weights = nullptr;
  int32_t size = 0;

  // Must run again whenever the blocks per grid or the block size change, since the size is taken
  // from them only here. Every failure ends with null weights and size 0, which the windowed
  // operations read as "no window".
  void rebuild() {
    V_free(weights);
    weights = nullptr;
    size = static_cast<int32_t>((gridBlock.nBlocksPerGrid / 2) * TQCurrentTrack().sampleBlockSize);
    if (size <= 0) {
      size = 0;
      return;
    }
    weights = VD_vector(static_cast<uint32_t>(size));
    if (!weights) {
      size = 0;
      return;
    }
    VD_Hanning(weights, static_cast<uint32_t>(size));
  }
  // First sample the window covers around centre.
  int32_t left(int32_t centre) const { return centre - size / 2; }
  // One past the last sample covered. With size 2048 and centre 4096 the window runs from 3072 up
  // to, but not including, 5120, and sample i uses weight i - left. An odd size leaves the last
  // weight unused.
  int32_t right(int32_t centre) const { return centre + size / 2; }
};

// Each window is rebuilt only by its own operation's null-samples call, so all three calls are
// needed. Afterwards the windows are just read. A rebuild frees the array, so it must not overlap
// a measurement.
CurvedWindow s_powerWindow, s_adjustedWindow, s_subtractWindow;

// A stride of 0 would keep the sampling loops from ending, so anything below 1 becomes 1.
int32_t safeStride(int32_t stride) { return stride < 1 ? 1 : stride; }

}  // namespace

double TQGetWavePower(const float* samples, int32_t start, int32_t end, int32_t stride) {
  stride = safeStride(stride);
  double sum = 0.0;
  for (int32_t i = start; i < end; i += stride) sum += static_cast<double>(samples[i]) * samples[i];
  return stride * sum;
}

// Expands the sum of (x - a s)^2 into xx - 2a xs + a^2 ss, so a new amplitude costs a few
// multiplications. For x = 2s with ss = 4, the sums are xx = 16 and xs = 8, and a = 2 gives 16 -
// 32 + 16 = 0.
double TQSinusoidSums::residual(double a, double phi) const {
  double cross = xs, power = ss;
  if (phi != 0.0) {
    const double c = std::cos(phi), s = std::sin(phi);
    // Follows from sin(t + phi) = cos(phi) sin(t) + sin(phi) cos(t), put into the sums of x s and
    // s^2. At phi = pi/2 the cross term becomes xc and the power becomes cc.
    cross = c * xs + s * xc;
    power = c * c * ss + 2.0 * s * c * sc + s * s * cc;
  }
  return stride * (xx - 2.0 * a * cross + a * a * power);
}

double TQSinusoidSums::adjusted(double a, double phi) const {
  double power = ss;
  if (phi != 0.0) {
    const double c = std::cos(phi), s = std::sin(phi);
    power = c * c * ss + 2.0 * s * c * sc + s * s * cc;
  }
  // The stride is divided out so that R, M and xx are on the same scale; the return multiplies it
  // back once.
  const double R = residual(a, phi) / stride, M = a * a * power;
  // The correction is signed and not clamped. Take xx = xs = ss = 4, a signal of amplitude 1. At a
  // = 1.5, R = 1, M = 9 and 3 was removed, giving 1 + (9 - 3) / 2 = 4. At a = 0.5, R = 1, M = 1
  // and 3 was removed, giving 0, which is less than the residual.
  return stride * (R + (M - (xx - R)) / 2.0);
}

// The stride is not merged: the left side keeps its own, and it scales the whole result. Both
// sides must therefore have been taken with the same stride, including a default-constructed
// accumulator, which starts at 1.
TQSinusoidSums& TQSinusoidSums::operator+=(const TQSinusoidSums& o) {
  xx += o.xx;
  xs += o.xs;
  xc += o.xc;
  ss += o.ss;
  cc += o.cc;
  sc += o.sc;
  return *this;
}

namespace {

template <typename Weight>
TQSinusoidSums sinusoidSums(const float* samples, int32_t first, int32_t last, double step, float phase, int32_t stride,
                            Weight weight) {
  // Here step is the advance per visited sample, stride already included, and phase belongs to
  // sample first. The weight callback receives the absolute sample index.
  TQSinusoidSums sums;
  sums.stride = stride;
  double phi = wrap(phase);
  for (int32_t i = first; i < last; i += stride) {
    // Wrapping at the top of each pass keeps the look-ups in range after the step added by the
    // previous pass.
    phi = wrap(phi);
    const double w = weight(i), x = samples[i], sn = sine(phi), cs = cosine(phi);
    sums.xx += w * x * x;
    sums.xs += w * x * sn;
    sums.xc += w * x * cs;
    sums.ss += w * sn * sn;
    sums.cc += w * cs * cs;
    sums.sc += w * sn * cs;
    phi += step;
  }
  return sums;
}

}  // namespace

TQSinusoidSums TQSinusoidSumsOf(const float* samples, int32_t start, int32_t end, float frequency, float phase,
                                int32_t stride) {
  stride = safeStride(stride);
  return sinusoidSums(samples, start, end, stride * advancePerSample(frequency), phase, stride,
                      [](int32_t) { return 1.0; });
}

// Gives the same value as TQSinusoidSumsOf followed by residual(amplitude), apart from rounding,
// and needs no cosine. It suits a single trial; the sums suit many amplitudes on one run.
double TQGetSubtractionPower(const float* samples, int32_t start, int32_t end, float frequency, float phase,
                             float amplitude, float, int32_t stride) {
  stride = safeStride(stride);
  const double step = stride * advancePerSample(frequency);
  double phi = wrap(phase), sum = 0.0;
  for (int32_t i = start; i < end; i += stride) {
    phi = wrap(phi);
    const double r = samples[i] - amplitude * sine(phi);
    sum += r * r;
    phi += step;
  }
  return stride * sum;
}

// Told apart from the fixed form only by its extra float argument, so a dropped or added argument
// silently selects the other overload. This one does apply the offset.
double TQGetSubtractionPower(const float* samples, int32_t start, int32_t end, float f1, float f2, float phase,
                             float amplitude, float offset, int32_t stride) {
  stride = safeStride(stride);
  // Leaves before n, the divisor of the glide, can be 0.
  if (start >= end) return 0.0;
  const double c = offsetValue(offset), k = stride * radiansPerHzSample();
  const double n = end - start;
  double phi = wrap(phase), sum = 0.0;
  for (int32_t i = start; i < end; i += stride) {
    phi = wrap(phi);
    const double r = samples[i] - (amplitude * sine(phi) + c);
    sum += r * r;
    // Uses the frequency halfway to the next visited sample, which integrates a linear sweep
    // exactly. From 400 to 600 Hz over 2048 samples, the first step at stride 4 uses 400 + 2/2048
    // * 200, about 400.2 Hz.
    phi += k * (f1 + ((i - start) + stride / 2.0) / n * (f2 - f1));
  }
  return stride * sum;
}

double TQGetAdjustedSubtractionPower(const float* samples, int32_t start, int32_t end, float frequency, float phase,
                                     float amplitude, float, int32_t stride) {
  stride = safeStride(stride);
  const double step = stride * advancePerSample(frequency);
  double phi = wrap(phase), R = 0.0, S = 0.0, M = 0.0;
  for (int32_t i = start; i < end; i += stride) {
    phi = wrap(phi);
    const double model = amplitude * sine(phi);
    const double r = samples[i] - model;
    R += r * r;
    S += static_cast<double>(samples[i]) * samples[i];
    M += model * model;
    phi += step;
  }
  // S - R is the power the model removed and M the power it has, the same formula as
  // TQSinusoidSums::adjusted.
  return stride * (R + (M - (S - R)) / 2.0);
}

namespace {

// The windowed measures: plain (adjusted false) or adjusted.
double curvedPower(CurvedWindow& w, bool adjusted, const float* samples, int32_t start, int32_t end, int32_t centre,
                   float frequency, float phase, float amplitude, int32_t stride) {
  // Null samples are the rebuild command, not an error; the other arguments are then ignored.
  if (!samples) {
    w.rebuild();
    return 0.0;
  }
  if (!w.weights) return 0.0;
  stride = safeStride(stride);
  const int32_t first = std::max(start, w.left(centre));
  const int32_t last = std::min(end, w.right(centre));
  // Weights are indexed from the window's own left edge, even when start cuts the window. With
  // left 3072 and start 4000, the first weight used is number 928.
  const int32_t base = w.left(centre);
  const double step = stride * advancePerSample(frequency);
  // The phase belongs to sample first, the later of start and the window's left edge, not to start
  // itself.
  double phi = wrap(phase), R = 0.0, S = 0.0, M = 0.0;
  for (int32_t i = first; i < last; i += stride) {
    phi = wrap(phi);
    const double weight = w.weights[i - base];
    const double model = amplitude * sine(phi);
    const double r = samples[i] - model;
    R += weight * r * r;
    if (adjusted) {
      S += weight * samples[i] * samples[i];
      M += weight * model * model;
    }
    phi += step;
  }
  return adjusted ? stride * (R + (M - (S - R)) / 2.0) : stride * R;
}

}  // namespace

TQSinusoidSums TQSinusoidSumsCurved(const float* samples, int32_t start, int32_t end, int32_t centre, float frequency,
                                    float phase, int32_t stride) {
  // Borrows the window of TQGetSubtractionPowerCurved, so that function's null call must come
  // first. Null samples do not rebuild here; they give zero sums, with a stride of at least 1
  // because adjusted divides by it.
  const CurvedWindow& w = s_powerWindow;
  stride = safeStride(stride);
  if (!samples || !w.weights) return TQSinusoidSums{0, 0, 0, 0, 0, 0, stride};
  const int32_t first = std::max(start, w.left(centre));
  const int32_t last = std::min(end, w.right(centre));
  const int32_t base = w.left(centre);
  return sinusoidSums(samples, first, last, stride * advancePerSample(frequency), phase, stride,
                      [&](int32_t i) { return w.weights[i - base]; });
}

double TQGetSubtractionPowerCurved(const float* samples, int32_t start, int32_t end, int32_t centre, float frequency,
                                   float phase, float amplitude, float, int32_t stride) {
  return curvedPower(s_powerWindow, false, samples, start, end, centre, frequency, phase, amplitude, stride);
}

double TQGetAdjustedSubtractionPowerCurved(const float* samples, int32_t start, int32_t end, int32_t centre,
                                           float frequency, float phase, float amplitude, float, int32_t stride) {
  return curvedPower(s_adjustedWindow, true, samples, start, end, centre, frequency, phase, amplitude, stride);
}

// Works in place with the phase given at start. The phase must be carried forward by the caller
// when one sinusoid is taken out over several runs.
void TQSubtractWaveBlock(float* samples, int32_t start, int32_t end, float frequency, float phase, float amplitude,
                         float offset) {
  const double c = offsetValue(offset), step = advancePerSample(frequency);
  double phi = wrap(phase);
  for (int32_t i = start; i < end; ++i) {
    phi = wrap(phi);
    samples[i] = static_cast<float>(samples[i] - (amplitude * sine(phi) + c));
    phi += step;
  }
}

void TQSubtractWaveBlock(float* samples, int32_t start, int32_t end, float f1, float f2, float phase, float amplitude,
                         float offset) {
  if (start >= end) return;
  const double c = offsetValue(offset), k = radiansPerHzSample(), n = end - start;
  double phi = wrap(phase);
  for (int32_t i = start; i < end; ++i) {
    phi = wrap(phi);
    samples[i] = static_cast<float>(samples[i] - (amplitude * sine(phi) + c));
    // Must advance exactly as the gliding measure does at stride 1, or the sinusoid taken out
    // would drift from the one that was measured.
    phi += k * (f1 + ((i - start) + 0.5) / n * (f2 - f1));
  }
}

void TQSubtractWaveBlockCurved(float* samples, int32_t start, int32_t end, int32_t centre, float frequency, float phase,
                               float amplitude, float offset) {
  CurvedWindow& w = s_subtractWindow;
  if (!samples) {
    w.rebuild();
    return;
  }
  if (!w.weights) return;
  const double step = advancePerSample(frequency);
  const int32_t lo = w.left(centre), hi = w.right(centre);
  double phi = wrap(phase);
  for (int32_t i = start; i < end; ++i) {
    phi = wrap(phi);
    // The phase advances over samples outside the window too, because here it is given at start.
    // The windowed measures take it at the first covered sample, so a phase fitted there must be
    // moved back to start before it is used here.
    if (i >= lo && i < hi) {
      const float a = static_cast<float>(amplitude * w.weights[i - lo]);
      if (a != 0.0f) samples[i] = static_cast<float>(samples[i] - (offset + a * sine(phi)));
    }
    phi += step;
  }
}

// Subtracts one computed value from both buffers at the same index, so their difference is kept up
// to float rounding.
void TQSubtractWaveBlockDbl(float* first, float* second, int32_t start, int32_t end, float frequency, float phase,
                            float amplitude, float offset) {
  const double c = offsetValue(offset), step = advancePerSample(frequency);
  double phi = wrap(phase);
  for (int32_t i = start; i < end; ++i) {
    phi = wrap(phi);
    const double v = amplitude * sine(phi) + c;
    first[i] = static_cast<float>(first[i] - v);
    second[i] = static_cast<float>(second[i] - v);
    phi += step;
  }
}

// At a rate of 44100 with firstShift 0 the edges are 22050, 11025 and 5512. With n = 4, 6000 Hz
// gives 2 and 100 Hz falls through to 3.
int TQStartBufferForFrequency(uint32_t n, float frequency, uint32_t firstShift) {
  if (n <= 1) return 0;
  const uint32_t rate = TQCurrentTrack().waveFormat.samplesPerSec;
  for (uint32_t i = 0; i + 1 < n; ++i) {
    const uint32_t shift = firstShift + 1 + i;
    // Shifting a 32-bit value by 32 or more is undefined, so such an edge is taken as 0, which any
    // non-negative frequency reaches.
    const float edge = shift >= 32 ? 0.0f : static_cast<float>(rate >> shift);
    if (frequency >= edge) return static_cast<int>(i);
  }
  return static_cast<int>(n - 1);
}

// The caller supplies the storage: n elements each in work, result and window, and n / 2 in out.
// All of them are overwritten.
void TQUpdateSpectrumForDominantFiltering(float* out, const float* samples, int32_t start, int32_t end, dComplex* work,
                                          dComplex* result, double* window) {
  if (end <= start) return;
  const uint32_t n = static_cast<uint32_t>(end - start);
  VD_Hanning(window, n);
  for (uint32_t i = 0; i < n; ++i) work[i] = {samples[start + i], 0.0};
  VCD_mulReV(work, work, window, n);
  VCDp_FFT(result, work, n, 1);
  // Skips bin 0, the constant part, and ends with bin n / 2 in the last element.
  for (uint32_t j = 0; j < n / 2; ++j) out[j] = static_cast<float>(cd_abs(result[j + 1]));
}

void TQCreateSampleFFTForConvolution(dComplex* result, const float* samples, int32_t start, int32_t end) {
  constexpr uint32_t kMaxLength = 4096;
  if (end < start) end = start;
  const int32_t n0 = end - start;
  const int32_t e = static_cast<int32_t>(static_cast<uint32_t>(n0) / 6);
  const int64_t T = playbackSampleFromHarmonicGroupSampleBlock(TQCurrentTrack().nSampleBlocks, 0, 1.0);
  // Widens on both sides or not at all, so the run keeps its centre. The run 200 to 800 has e =
  // 100 and becomes 100 to 900, given room before T.
  if (e > 0 && start >= e && static_cast<int64_t>(end) <= T - e) {
    start -= e;
    end += e;
  }
  const uint32_t n = static_cast<uint32_t>(end - start);
  // The zeros up to at least 2n keep a circular convolution of two such runs from wrapping onto
  // itself. 800 samples need 1600 and get 2048 points. A run of 1536 widened to 2048 just fits the
  // 4096 limit; beyond the limit, result is left untouched.
  uint32_t L = 1;
  while (L < 2 * n) L <<= 1;
  if (L > kMaxLength) return;  // outside the operation's contract
  std::vector<dComplex> in(L, dComplex{0.0, 0.0});
  for (uint32_t i = 0; i < n; ++i) in[i].re = samples[start + i];
  VCDp_FFT(result, in.data(), L, 1);
}

void TQAverageFilterWave(const float* source, float* destination, int32_t count, int32_t) {
  for (int32_t i = 0; i < count; ++i) destination[i] = source[i];
}

int TQFirstSampleWithFrequency(const float*, int32_t start, int32_t, float, float, float, float, int32_t) {
  return start;
}

void TQWriteSampleBufferToWav(const float*, int32_t, int32_t) {}
