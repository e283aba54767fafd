// wave_filters.cpp - band filters for waves (see wave_filters.h).
#include "audio_io/wave_filters.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>
#include <vector>

#include "audio_io/playback_timebase.h"
#include "audio_io/wave_file.h"
#include "instruments/percussion_editing.h"
#include "runtime/files.h"
#include "runtime/paths.h"
#include "runtime/threads/threads.h"
#include "song/work_files.h"
#include "spectrum/vector_maths.h"

namespace {

// Designs FIR filters and applies them to waves, either to a float buffer or to a stretch of the
// current track's percussion wave on disk. A low-pass and an inverted low-pass added together
// reject a band; inverting their sum gives the band-pass. Buffers are filtered chunk by chunk
// through the FFT, with the kernel's delay taken off. The file route reads a section with a margin
// on each side, filters it, blends the margins and overwrites the same samples, holding the
// wave-file mutex throughout.
constexpr uint32_t kBlackman = 1;
constexpr uint32_t kHamming = 2;
constexpr double kFadeSeconds = 0.01;  // fade between unfiltered and filtered at a section's ends

// x runs from 0 to 2 pi over taps 0 to M. Blackman falls to 0 at both ends and Hamming to 0.08;
// both reach 1 at the centre.
double windowAt(uint32_t window, uint32_t i, uint32_t M) {
  const double x = 2.0 * std::numbers::pi * i / M;
  if (window == kBlackman) return 0.42 - 0.5 * std::cos(x) + 0.08 * std::cos(2.0 * x);
  if (window == kHamming) return 0.54 - 0.46 * std::cos(x);
  return 1.0;
}

// A windowed-sinc low-pass of M + 1 taps at w radians per sample with unit
// gain at 0 Hz, added to kernel with the given sign.
void addLowPass(double w, uint32_t M, uint32_t window, double* kernel, double sign) {
  std::vector<double> taps(M + 1);
  double sum = 0;
  for (uint32_t i = 0; i <= M; ++i) {
    const double d = static_cast<double>(i) - M / 2.0;
    // sin(w * d) / d tends to w at the centre, where the division would be 0 / 0. The factor 1 /
    // pi is left out because dividing by the sum cancels it.
    taps[i] = (d == 0 ? w : std::sin(w * d) / d) * windowAt(window, i, M);
    sum += taps[i];
  }
  // At w = 0 all taps are 0, and dividing by their sum would fill the kernel with NaN.
  if (std::fabs(sum) < 1e-12) return;
  for (uint32_t i = 0; i <= M; ++i) kernel[i] += sign * taps[i] / sum;
}

// Negates every tap and adds 1 to the centre: the complement of a filter.
void invert(double* kernel, uint32_t M) {
  for (uint32_t i = 0; i <= M; ++i) kernel[i] = -kernel[i];
  // M must be even to have a centre tap. The added 1 stands for the input delayed by M / 2, the
  // low-pass's own delay, so the two subtract in phase.
  kernel[M / 2] += 1.0;
}

void skeletonPath(char16_t* path) { TQMakeWorkFilePath(path, g_TQCurrentTrack, kTQSkeletonWaveExt); }

}  // namespace

uint32_t TQFilterInputDataSize() {
  const auto least = static_cast<uint32_t>(TQPlaybackRate() / 10.0 * 0.5);
  uint32_t size = 2;
  while (size < least) size *= 2;
  return size;
}

void TQCreateWaveFilterKernel(double lowCutoff, double highCutoff, uint32_t M, double sampleRate, double* kernel,
                              uint32_t window, bool bandPass) {
  std::fill(kernel, kernel + M + 1, 0.0);
  if (M == 0 || sampleRate <= 0) return;
  // Each cut moves outward by 0.8 of the window's transition band (4 / M
  // cycles per sample), so the band's edges keep their level.
  const double transition = 0.8 * 4.0 / M;
  if (lowCutoff > 0) addLowPass((lowCutoff / sampleRate - transition) * 2.0 * std::numbers::pi, M, window, kernel, 1.0);
  if (highCutoff > 0) {
    // The high half needs its own array: inverting kernel itself would flip the low half too.
    std::vector<double> high(M + 1, 0.0);
    addLowPass((highCutoff / sampleRate + transition) * 2.0 * std::numbers::pi, M, window, high.data(), 1.0);
    invert(high.data(), M);
    for (uint32_t i = 0; i <= M; ++i) kernel[i] += high[i];
  }
  // With both cutoffs 0 the kernel is all zeros here, so inverting leaves a single 1 that passes
  // the whole input.
  if (bandPass) invert(kernel, M);
}

bool TQFilterWave(float* wave, uint32_t count, float lowCutoff, float highCutoff, bool bandPass) {
  if (!wave || count == 0) return true;
  const double rate = TQCurrentTrack().waveFormat.samplesPerSec;
  if (rate <= 0) return false;
  const uint32_t S = TQFilterInputDataSize();
  // M samples convolved with M + 1 taps give 2 * M = S values, so the FFT's circular convolution
  // does not wrap. A longer chunk or kernel would fold its tail onto the start.
  const uint32_t M = S / 2;
  const uint32_t quarter = S / 4;  // the kernel's delay, taken off again
  std::vector<double> kernel(M + 1);
  TQCreateWaveFilterKernel(lowCutoff, highCutoff, M, rate, kernel.data(), kBlackman, bandPass);
  std::vector<dComplex> spectrum(S, dComplex{0, 0}), chunk(S);
  for (uint32_t i = 0; i <= M; ++i) spectrum[i].re = kernel[i];
  VCDp_FFT(spectrum.data(), spectrum.data(), S, 1);

  // The output is summed into wave itself, overlapping samples that later chunks still have to
  // read.
  const std::vector<float> input(wave, wave + count);
  std::fill(wave, wave + count, 0.0f);
  for (uint64_t k = 0; k < count; k += M) {
    const uint32_t n = static_cast<uint32_t>(std::min<uint64_t>(M, count - k));
    for (uint32_t i = 0; i < S; ++i) chunk[i] = dComplex{i < n ? input[k + i] : 0.0, 0.0};
    VCDp_FFT(chunk.data(), chunk.data(), S, 1);
    for (uint32_t i = 0; i < S; ++i) {
      const dComplex a = chunk[i], b = spectrum[i];
      chunk[i] = dComplex{a.re * b.re - a.im * b.im, a.re * b.im + a.im * b.re};
    }
    VCDp_FFT(chunk.data(), chunk.data(), S, -1);
    // Output i of the chunk at k belongs at k + i - quarter. With S = 4096 the first chunk skips
    // 1024 values and fills wave[0 .. 3071]; the second, at k = 2048, adds from wave[1024] on.
    // Values past count are dropped.
    for (uint64_t i = k < quarter ? quarter - k : 0; i < S && k + i - quarter < count; ++i)
      wave[k + i - quarter] += static_cast<float>(chunk[i].re);
  }
  return true;
}

void TQFilterSkeletonWaves(const TQSkeletonSection* section) {
  TQSkeletonSection selected;
  if (!section) {
    TQSkeletonSelectionSection(&selected);
    section = &selected;
  }
  if (section->startTime < 0 || section->endTime < 0 || section->lowFrequency < 0 ||
      section->highFrequency < 0)
    return;
  const TunewrightTrack& t = TQCurrentTrack();
  char16_t path[kPathMax];
  skeletonPath(path);
  // The read, the filter and the write-back are one step for every other
  // reader and writer of work waves.
  NTLockGuard hold(TQAccessWaveFileMutex);
  tWAVEIOCB io{};
  if (wioFileOpen(&io, path, 0) != kWioOK) return;
  const uint32_t dataOffset = io.dataOffset;
  const uint32_t samples = io.dataSamples;
  const uint32_t channels = std::max<uint32_t>(1, io.format->channels);
  const uint32_t bits = io.format->bitsPerSample;
  wioFileClose(&io);
  if (bits != 8 && bits != 16) return;

  const double r = t.waveFormat.samplesPerSec;
  const auto start = static_cast<uint32_t>(std::max(0.0, r * section->startTime));
  const auto end = static_cast<uint32_t>(std::min<double>(samples, static_cast<int64_t>(r * section->endTime + 0.5)));
  // Testing end <= start first keeps the unsigned difference from wrapping, also when the section
  // starts past the wave's end.
  if (end <= start || end - start < t.sampleBlockSize) return;

  const auto margin = static_cast<uint32_t>(r * kFadeSeconds);
  // The margins shrink at the wave's edges; a section starting at sample 0 has no fade-in.
  const uint32_t pre = std::min(margin, start), post = std::min(margin, samples - end);
  const uint32_t n = end + post - (start - pre);
  std::vector<float> buffer(n, 0.0f);
  if (TQLoadWAVSamplesIntoBuffer(path, start - pre, end + post, buffer.data()) != n) return;
  const std::vector<float> unfiltered = buffer;
  if (!TQFilterWave(buffer.data(), n, section->lowFrequency, section->highFrequency, false)) return;
  // The weights sum to pre + 1. With pre = 80 the original's share falls from 80/81 to 1/81, so
  // neither end of the fade jumps.
  for (uint32_t p = 0; p < pre; ++p)
    buffer[p] = ((pre - p) * unfiltered[p] + (p + 1) * buffer[p]) / static_cast<float>(pre + 1);
  for (uint32_t i = 0; i < post; ++i) {
    const uint32_t at = n - post + i;
    buffer[at] = ((i + 1) * unfiltered[at] + (post - i) * buffer[at]) / static_cast<float>(post + 1);
  }

  FILE* f = Uni_fopen(path, u"rb+");
  if (!f) return;
  // The 64-bit product keeps long waves from overflowing. In 16-bit mono, sample 3920 lies 7840
  // bytes into the data.
  if (std::fseek(f, static_cast<long>(dataOffset + static_cast<uint64_t>(start - pre) * channels * bits / 8),
                 SEEK_SET) == 0) {
    if (bits == 8) {
      std::vector<uint8_t> bytes(n);
      for (uint32_t i = 0; i < n; ++i)
        bytes[i] = static_cast<uint8_t>(std::clamp(buffer[i] / 256.0f + 128.5f, 0.0f, 255.0f));
      std::fwrite(bytes.data(), 1, n, f);
    } else {
      std::vector<uint8_t> bytes(2 * static_cast<size_t>(n));
      for (uint32_t i = 0; i < n; ++i) {
        // Filtering can overshoot the 16-bit range, and converting such a float without the clamp
        // would be undefined.
        const auto v = static_cast<int16_t>(std::clamp(buffer[i], -32768.0f, 32767.0f));
        bytes[2 * i] = static_cast<uint8_t>(v);
        bytes[2 * i + 1] = static_cast<uint8_t>(static_cast<uint16_t>(v) >> 8);
      }
      std::fwrite(bytes.data(), 1, bytes.size(), f);
    }
  }
  std::fclose(f);
}
