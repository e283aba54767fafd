// The display spectrum and the spectrum slices (see display_spectrum.h).
#include "spectrum/display_spectrum.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>
#include <vector>

#include "runtime/errors.h"
#include "song/note_queries.h"
#include "song/song_model.h"
#include "spectrum/analysis_modes.h"
#include "spectrum/frequency_grid.h"
#include "spectrum/raw_samples.h"
#include "spectrum/vector_maths.h"

// Keeps a strip of FFT magnitude columns in g_TQDisplaySpectrum and, separately, computes power
// slices for one level of the analysis grid. createBasicFFTSpectrum picks the step and hands over
// to createSpectrumData, which appends columns behind those held, while clearBasicFFTSpectrumTo
// drops columns from the front and moves firstSample along with them. The two block conversions
// rest on that same step and firstSample. Both kinds of spectrum read g_TQRawSamples from
// FTToWaveformDisplacementSamples onwards, so the grid must be set up before either is made.
TQDisplaySpectrum g_TQDisplaySpectrum = {};

namespace {

constexpr double kTwoPi = 6.283185307179586;

// The level below which bucket counts saturate: the highest bucket index
// among the most populated share of 16 buckets, times max / 16.
template <typename T>
double SpikeTolerantLevel(const T* values, std::size_t count, double max, bool integerStep) {
  // A maximum of zero would divide by zero below, and a threshold of 1 or more could push k past
  // the 16 entries of order.
  if (!(max > 0.0) || g_TQIgnoreSpikesThreshold >= 1.0f) return max;
  int counts[16] = {0};
  for (std::size_t i = 0; i < count; ++i) {
    const int b = std::min(15, static_cast<int>(15.0 * values[i] / max));
    ++counts[b];
  }
  int order[16];
  for (int i = 0; i < 16; ++i) order[i] = i;
  // The sort is stable, so buckets with equal counts stay in index order and a tie favours the
  // quieter bucket.
  std::stable_sort(order, order + 16, [&](int a, int b) { return counts[a] > counts[b]; });
  // A threshold of 0.5 takes the 8 fullest buckets; if the highest index among them is 3 and max
  // is 1600, the level is 3 x 100 = 300. Below 1/16, k is 0 and so is the level.
  const int k = static_cast<int>(16 * g_TQIgnoreSpikesThreshold);
  int highest = 0;
  for (int i = 0; i < k; ++i) highest = std::max(highest, order[i]);
  const double step = integerStep ? static_cast<double>(static_cast<uint64_t>(max / 16)) : max * 0.0625;
  return highest * step;
}

}  // namespace

// With freeColumns false the buffer stays allocated, and the next createSpectrumData reallocates
// it. With nColumns at 0 that call also takes a new firstSample.
void clearBasicFFTSpectrum(bool freeColumns) {
  TQDisplaySpectrum& s = g_TQDisplaySpectrum;
  if (freeColumns) {
    std::free(s.columns);
    s.columns = nullptr;
  }
  s.nColumns = s.height = s.step = s.firstSample = 0;
  s.binWidth = 0.0f;
}

void clearBasicFFTSpectrumTo(uint32_t sample) {
  TQDisplaySpectrum& s = g_TQDisplaySpectrum;
  // Besides skipping needless work, these tests keep the subtraction below from wrapping and the
  // division from meeting a zero step.
  if (s.firstSample >= sample || s.nColumns == 0 || !s.columns || s.step == 0) return;
  // Only whole columns go: with firstSample 1000, step 256 and sample 1778, 778 / 256 gives 3
  // columns, and firstSample becomes 1768. A sample past the end drops no more than the columns
  // held.
  const uint32_t d = std::min((sample - s.firstSample) / s.step, s.nColumns);
  std::memmove(s.columns, s.columns + static_cast<std::size_t>(d) * s.height,
               static_cast<std::size_t>(s.nColumns - d) * s.height * sizeof(uint32_t));
  s.nColumns -= d;
  s.firstSample += d * s.step;
}

uint32_t freqBlockToFFTBlock(uint32_t block) {
  const TQDisplaySpectrum& s = g_TQDisplaySpectrum;
  const uint32_t rate = TQCurrentTrack().waveFormat.samplesPerSec;
  if (!rate || !s.step) return 0;
  const double c = static_cast<double>(s.step) / rate;
  const double t = static_cast<float>(block * TQCurrentTrack().sampleBlockDuration);
  // Adding half a column before truncating picks the nearest column, so a block starting at column
  // 10 gives 10.5 and then 10. Blocks before the strip give 0, but the result is not limited to
  // nColumns.
  const double v = (t - static_cast<double>(s.firstSample) / rate + c / 2) / c;
  return v <= 0.0 ? 0u : static_cast<uint32_t>(v);
}

uint32_t fftBlockToFreqBlock(uint32_t column) {
  const TQDisplaySpectrum& s = g_TQDisplaySpectrum;
  const uint32_t rate = TQCurrentTrack().waveFormat.samplesPerSec;
  if (!rate) return 0;
  const double c = static_cast<double>(s.step) / rate;
  return roundDiv(static_cast<float>(column * c + static_cast<double>(s.firstSample) / rate),
                  static_cast<float>(TQCurrentTrack().sampleBlockDuration));
}

int createBasicFFTSpectrum(uint32_t firstSample) {
  const uint32_t rate = g_TQRawSamples.format.samplesPerSec;
  // The step is the largest power of two within about 10 ms: 44100 Hz gives a limit of 442 and a
  // step of 256, 8000 Hz gives 81 and 64.
  const uint32_t limit = static_cast<uint32_t>(rate * 0.01) + 1;
  uint32_t step = 2;
  for (int s = 2; s <= 15; ++s)
    if ((1u << s) <= limit) step = 1u << s;
  return createSpectrumData(step, firstSample);
}

// Answers the index of the first column added, or -1 for a zero step, a zero rate or lack of
// memory. Held columns are not converted, so step and rate must stay the same until the strip is
// cleared.
int createSpectrumData(uint32_t step, uint32_t firstSample) {
  TQDisplaySpectrum& s = g_TQDisplaySpectrum;
  const TQRawSamples& raw = g_TQRawSamples;
  const uint32_t rate = raw.format.samplesPerSec;
  if (!step || !rate) return -1;
  const uint32_t e = FTToWaveformDisplacementSamples();
  // firstSample counts only for an empty strip; later columns are taken to follow directly on the
  // last one held.
  if (s.nColumns == 0) s.firstSample = firstSample;

  // The FFT length grows with the rate to hold the bin width near 8 to 16 Hz at the higher rates:
  // 44100 Hz gives 22050 / 2048 = 10.77 Hz. It is twice the height because a real signal has only
  // half its bins distinct.
  uint32_t h, fftLength;
  if (rate <= 16537)
    h = 512, fftLength = 1024;
  else if (rate <= 33074)
    h = 1024, fftLength = 2048;
  else if (rate <= 66149)
    h = 2048, fftLength = 4096;
  else
    h = 4096, fftLength = 8192;

  const uint32_t first = s.nColumns;
  // The displacement is left out at both ends of the read, and a remainder shorter than one step
  // makes no column.
  const uint32_t added = raw.nSamples > 2 * e ? (raw.nSamples - 2 * e) / step : 0;
  s.step = step;
  s.height = h;
  s.binWidth = static_cast<float>(rate * 0.5 / h);
  if (added == 0) return static_cast<int>(first);
  // The result goes into its own pointer because a failed realloc leaves the old block allocated,
  // and s.columns must go on pointing to it.
  void* grown = std::realloc(s.columns, static_cast<std::size_t>(first + added) * h * sizeof(uint32_t));
  if (!grown) {
    reportLastError(0);
    return -1;
  }
  s.columns = static_cast<uint32_t*>(grown);
  s.nColumns = first + added;

  std::vector<float> window(fftLength);
  VF_Hanning(window.data(), fftLength);
  std::vector<fComplex> frame(fftLength);
  uint32_t* out = s.columns + static_cast<std::size_t>(first) * h;
  double peak = 0.0;
  for (uint32_t k = 0; k < added; ++k) {
    const int64_t centre = static_cast<int64_t>(e) + static_cast<int64_t>(step) * k + step / 2;
    const int64_t start = centre - fftLength / 2;
    for (uint32_t i = 0; i < fftLength; ++i)
      frame[i] = {static_cast<float>(TQRawSample(raw, start + i) * window[i]), 0.0f};
    VCFl_FFT(frame.data(), frame.data(), fftLength, 1);
    uint32_t* col = out + static_cast<std::size_t>(k) * h;
    // Bin 0, the constant part, is skipped, so value j stands for (j + 1) x binWidth. A 1000 Hz
    // tone at 44100 Hz lies nearest bin 93, which is value 92.
    for (uint32_t j = 0; j < h; ++j) {
      const double m = std::sqrt(static_cast<double>(frame[j + 1].re) * frame[j + 1].re +
                                 static_cast<double>(frame[j + 1].im) * frame[j + 1].im);
      // Converting a double too large for uint32_t is undefined, hence the clamp.
      col[j] = m >= 4294967295.0 ? 0xFFFFFFFFu : static_cast<uint32_t>(m);
      peak = std::max(peak, static_cast<double>(col[j]));
    }
  }
  const std::size_t values = static_cast<std::size_t>(added) * h;
  const double level = SpikeTolerantLevel(out, values, peak, true);
  // For 16 bits, also assumed when the format gives none, the floor is 1024 x 256 = 262144. Only
  // the columns added by this call are blanked; earlier ones keep their values.
  const double floor = 1024.0 * std::ldexp(1.0, (raw.format.bitsPerSample ? raw.format.bitsPerSample : 16) - 8);
  if (std::trunc(level / g_TQAmplitudeBoost) < floor) std::memset(out, 0, values * sizeof(uint32_t));
  return static_cast<int>(first);
}

double createSpectrumDataSlice(uint32_t n, double* spectrum, dComplex* phases, uint32_t firstSlice, uint32_t endSlice,
                               uint32_t level) {
  if (n == 0 || endSlice <= firstSlice || !spectrum) return 0.0;
  const TQRawSamples& raw = g_TQRawSamples;
  const uint32_t rate = raw.format.samplesPerSec ? raw.format.samplesPerSec : TQCurrentTrack().waveFormat.samplesPerSec;
  const uint32_t f = 2 * n;
  // The window is narrower than the frame, with zeros on both sides: for n = 256, f is 512 and w
  // is 438, leaving 37 zeros at each end.
  const uint32_t w = std::min(f, static_cast<uint32_t>(f / 2.8 + f / 2.0));
  // The window of each slice length is made once per thread.
  thread_local std::map<uint32_t, std::vector<double>> windows;
  std::vector<double>& window = windows[f];
  if (window.size() != f) {
    window.assign(f, 0.0);
    VD_Hanning(window.data() + (f - w) / 2, w);
  }
  const int64_t e = FTToWaveformDisplacementSamples();
  const bool finest = level + 1 >= gridBlock.nLevels;
  const bool keepPhases = phases && !(TQCurrentTrack().flags & kTQTrackNoHiresTable) && g_TQSaveHiresPhaseData;

  const std::size_t slices = endSlice - firstSlice;
  std::memset(spectrum, 0, slices * n * sizeof(double));
  if (phases) std::memset(phases, 0, slices * n * sizeof(dComplex));

  std::vector<dComplex> frame(f);
  double sum = 0.0;
  for (uint32_t j = firstSlice; j < endSlice; ++j) {
    // The frame is twice the slice and centred on it. With n = 256 and j = 3 the slice starts at e
    // + 768 and the frame at e + 640.
    const int64_t start = e + static_cast<int64_t>(n) * j - (f - n) / 2;
    double energy = 0.0, windowed = 0.0;
    for (uint32_t i = 0; i < f; ++i) {
      const double x = TQRawSample(raw, start + i);
      // Energy is summed over the middle half of the frame, which is the slice itself. A silent
      // slice then gets factor 0 below, even if sound in the frame's margins reaches its FFT.
      if (i >= f / 4 && i < 3 * n / 2) energy += x * x;
      frame[i] = {x * window[i], 0.0};
      windowed += std::fabs(frame[i].re);
    }
    VCDp_FFT(frame.data(), frame.data(), f, 1);
    const double factor = (windowed == 0.0 || energy == 0.0) ? 0.0 : 1.0;
    double* out = spectrum + static_cast<std::size_t>(j - firstSlice) * n;
    // Bin 0 is left at the zero written by memset.
    for (uint32_t i = 1; i < n; ++i) {
      const double power = frame[i].re * frame[i].re + frame[i].im * frame[i].im;
      out[i] += 2.0 * power / f * factor;
      if (keepPhases) {
        const double binFrequency = static_cast<double>(i) * rate / f;
        // The added angle moves the phase from the frame's start to the slice's start, f / 4
        // samples later, which is a quarter turn per bin number.
        const double a = cd_arg(frame[i]) + kTwoPi * binFrequency * (f / 4.0) / rate;
        phases[static_cast<std::size_t>(j - firstSlice) * n + i] = {std::cos(a), std::sin(a)};
      }
    }
    // Works in place from low to high, so out[i - 1] may already have been changed. The sum is
    // taken afterwards to match the values left in spectrum.
    for (uint32_t i = 1; i + 1 < n; ++i) {
      const double m = std::min(out[i - 1], out[i + 1]);
      if (out[i] < out[i - 1] && out[i] < out[i + 1]) out[i] = (out[i] + 2 * m) / (finest ? 1.5 : 1.25);
    }
    for (uint32_t i = 0; i < n; ++i) sum += out[i];
  }
  return sum;
}
