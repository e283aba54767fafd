// The playback timebase (see playback_timebase.h).
#include "audio_io/playback_timebase.h"

#include <cmath>

#include "song/sample_blocks.h"

tWAVEFORMATEX g_TQPlaybackFreqWaveInfo = {};
uint32_t g_TQPlaybackStartBlock = 0;
uint32_t g_TQPlaybackEndBlock = 0;

namespace {

constexpr uint16_t kPCM = 1;
constexpr uint16_t kPlaybackBits = 16;

}  // namespace

void TQSetupWavePlaybackFormatForTrack() {
  tWAVEFORMATEX f = TQCurrentTrack().waveFormat;
  f.formatTag = kPCM;
  f.channels = 1;
  f.bitsPerSample = kPlaybackBits;
  f.blockAlign = kPlaybackBits / 8;
  // Derived from the forced block align, so it has to come after it: 44100 Hz at 2 bytes a frame
  // gives 88200.
  f.avgBytesPerSec = f.samplesPerSec * f.blockAlign;
  g_TQPlaybackFreqWaveInfo = f;
}

double TQPlaybackRate() {
  if (g_TQPlaybackFreqWaveInfo.samplesPerSec) return g_TQPlaybackFreqWaveInfo.samplesPerSec;
  return TQCurrentTrack().waveFormat.samplesPerSec;
}

int32_t playbackSampleFromHarmonicGroupSampleBlock(uint32_t block, uint32_t base, double scale) {
  const double x = harmonicGroupSampleBlockStartTime(block, base, scale) * TQPlaybackRate();
  // The cast truncates towards zero, so a half is taken off for a block before the base, whose
  // time is negative: -10.6 becomes -11.1 and then -11.
  return static_cast<int32_t>(block < base ? x - 0.5 : x + 0.5);
}

uint32_t sampleBlockFromPlaybackSample(uint32_t sample, uint32_t base) {
  const double rate = TQPlaybackRate();
  if (!(rate > 0)) return 0;
  return sampleBlockFromTime(sample / rate, base / rate);
}

uint32_t playbackSampleFromSampleBlock(uint32_t block, uint32_t base) {
  const double x = sampleBlockStartTime(block, base) * TQPlaybackRate() + 0.5;
  if (!(x > 0)) return 0;
  // A double beyond the range of uint32_t has no defined conversion, so the result saturates
  // instead.
  return x >= 4294967295.0 ? 4294967295u : static_cast<uint32_t>(x);
}

uint32_t nPlaybackSamplesInHarmonicGroupSampleBlock(uint32_t, uint32_t, double scale) {
  // The small addition keeps a product just under a whole number from losing a sample to
  // truncation: 255.9999 gives 256.
  const double x = scale * TQCurrentTrack().sampleBlockDuration * TQPlaybackRate() + 0.001;
  if (!(x > 0)) return 0;
  return x >= 4294967295.0 ? 4294967295u : static_cast<uint32_t>(x);
}
