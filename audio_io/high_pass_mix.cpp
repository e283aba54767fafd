// Mixing the high frequencies of the recorded wave into a render (see
// song_render.h). The hi-res edits resynthesise only the band their table
// describes; the recorded wave's sound above the cut-off is added back here,
// moved to where the copied block durations put it.
#include <algorithm>
#include <cmath>
#include <new>
#include <vector>

#include "audio_io/playback_timebase.h"
#include "audio_io/song_render.h"
#include "audio_io/wave_file.h"
#include "audio_io/work_waves.h"
#include "runtime/errors.h"
#include "runtime/paths.h"
#include "runtime/threads/threads.h"
#include "song/sample_blocks.h"
#include "song/song_model.h"
#include "spectrum/vector_maths.h"

double g_TQHighPassFilterFrequency = 3000.0;  // Hz

namespace {

// The block lookup from a time adds a millisecond of tolerance for times
// picked on screen; a sample's own time is exact, so the lookup is given
// that millisecond back as its reference.
constexpr double kBlockLookupTolerance = 0.001;  // s
constexpr double kWindowSeconds = 0.5;
// A sample lands on the output sample whose span holds its time; the sum of
// the durations may fall a rounding error short of a sample's start.
constexpr double kPositionSlack = 1e-6;  // samples

uint32_t windowLength(double rate) {
  uint32_t w = 1;
  while (w < rate * kWindowSeconds && w < (1u << 30)) w <<= 1;
  return w;
}

// Output position of a source sample: its fractional block, and from that
// the time into the output through the copied block durations, counted
// from the start of block blockOffset. Without a copy the output keeps the
// track's own block timing.
int64_t outputPosition(uint64_t sample, double rate, uint32_t blockOffset) {
  const double x = dblSampleBlockFromTime(static_cast<double>(sample) / rate, kBlockLookupTolerance);
  const double t = g_TQnSampleBlockDurationsCopy > 0 && g_TQSampleBlockDurationsCopy
                       ? dblSampleBlockTimeCopy(x, blockOffset)
                       : dblSampleBlockTime(x, blockOffset);
  return static_cast<int64_t>(std::floor(t * rate + kPositionSlack));
}

}  // namespace

bool mixInHighPassFilteredWave(float* wave, uint32_t startSample, uint32_t endSample, uint32_t blockOffset,
                               uint32_t sourceCount) {
  if (!wave || endSample <= startSample) return true;
  const TunewrightTrack& track = TQCurrentTrack();
  const double rate = track.waveFormat.samplesPerSec;
  if (!(rate > 0)) return true;
  const uint32_t n = endSample - startSample;
  const uint32_t channels = std::max<uint32_t>(1, g_TQPlaybackFreqWaveInfo.channels);
  const uint32_t W = windowLength(rate);
  // Bins 1..k (and their mirrors) lie below the cut-off and are removed.
  const auto k = std::min<uint32_t>(W / 2, static_cast<uint32_t>(g_TQHighPassFilterFrequency / (rate * 0.5 / W) * 0.5));

  std::vector<float> source;
  std::vector<dComplex> frame;
  std::vector<double> sum;
  std::vector<uint32_t> count;
  try {
    source.assign(sourceCount, 0.0f);
    frame.resize(W);
    sum.assign(n, 0.0);
    count.assign(n, 0);
  } catch (const std::bad_alloc&) {
    Error_Report(0, u"Memory could not be allocated to store real wave data - mixInHighP (1)");
    return false;
  }
  {
    NTLockGuard hold(TQAccessWaveFileMutex);
    const uint32_t owner = track.waveOwner == kTQNoWaveOwner ? g_TQCurrentTrack : track.waveOwner;
    char16_t path[kPathMax];
    TQWorkWavePath(path, false, owner);
    // Samples the wave does not hold stay silent.
    if (sourceCount > 0) TQLoadWAVSamplesIntoBuffer(path, startSample, startSample + sourceCount, source.data());
    encodeTQWaveFile();
  }

  for (uint32_t from = 0; from < sourceCount; from += W) {
    const uint32_t m = std::min(W, sourceCount - from);
    for (uint32_t i = 0; i < W; ++i) frame[i] = {i < m ? source[from + i] : 0.0, 0.0};
    VCDp_FFT(frame.data(), frame.data(), W, 1);
    for (uint32_t b = 1; b <= k && b < W; ++b) frame[b] = frame[W - b] = {0.0, 0.0};
    VCDp_FFT(frame.data(), frame.data(), W, -1);
    for (uint32_t i = 0; i < m; ++i) {
      const int64_t o = outputPosition(static_cast<uint64_t>(startSample) + from + i, rate, blockOffset);
      if (o < 0 || o >= static_cast<int64_t>(n)) continue;
      const double magnitude = std::hypot(frame[i].re, frame[i].im);
      sum[static_cast<size_t>(o)] += frame[i].re < 0 ? -magnitude : magnitude;
      ++count[static_cast<size_t>(o)];
    }
  }

  // Each output sample takes the mean of the samples mapped onto it; a gap
  // between two filled ones is bridged in a straight line.
  int64_t last = -1;
  for (uint32_t o = 0; o < n; ++o) {
    if (count[o] == 0) continue;
    const double value = sum[o] / count[o];
    if (last >= 0 && o - last > 1) {
      const double from = sum[static_cast<size_t>(last)];
      for (int64_t g = last + 1; g < o; ++g)
        sum[static_cast<size_t>(g)] =
            from + (value - from) * static_cast<double>(g - last) / static_cast<double>(o - last);
    }
    sum[o] = value;
    if (last >= 0)
      for (int64_t g = last + 1; g < o; ++g) count[static_cast<size_t>(g)] = 1;
    count[o] = 1;
    last = o;
  }
  for (uint32_t c = 0; c < channels; ++c) {
    float* out = wave + static_cast<size_t>(c) * n;
    for (uint32_t o = 0; o < n; ++o)
      if (count[o]) out[o] += static_cast<float>(sum[o]);
  }
  return true;
}
