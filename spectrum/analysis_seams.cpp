// Weak stand-ins for the neighbours the analysis calls (see
// analysis_seams.h).
#include "spectrum/analysis_seams.h"

#include <thread>

#include "song/song_model.h"
#include "spectrum/frequency_grid.h"

#define TW_SEAM __attribute__((weak))

TW_SEAM bool g_TQQuickRip = false;

TW_SEAM uint32_t g_NumberOfProcessorCores =
    std::thread::hardware_concurrency() ? std::thread::hardware_concurrency() : 1;

TW_SEAM float waveviewTimeScale = 32.0f;

TW_SEAM uint32_t g_TQFirstNoteRead = 0;
TW_SEAM bool TQStopCapturingWave() { return false; }

TW_SEAM uint32_t g_TQnSelectedBarlines = 0;
TW_SEAM bool g_TQSelectedInstrument = false;
TW_SEAM bool g_TQSelectedTimeSignature = false;
TW_SEAM bool g_TQSelectedKeySignature = false;



TW_SEAM uint32_t freqBlockFromSecs(double seconds) {
  const double d = TQCurrentTrack().sampleBlockDuration;
  if (d <= 0.0) return 0;
  const double s = seconds > 0.0 ? seconds : 0.0;
  return static_cast<uint32_t>((s + d / 2.0) / d);
}

TW_SEAM double secsFromFreqBlock(uint32_t blocks) { return blocks * TQCurrentTrack().sampleBlockDuration; }

static bool InsidePeak(float f, uint32_t block, uint32_t peak, float divisor, bool original) {
  const TunewrightTrack& t = TQCurrentTrack();
  if (!t.ftLoudest || block < t.ftFirstBlockInMem || block >= t.ftEndBlockInMem) return false;
  const LoudestFrequencies& lf = t.ftLoudest[block - t.ftFirstBlockInMem];
  if (peak >= lf.nEntries || peak >= kTQMaxPeaksPerBlock) return false;
  const LoudestFrequencyEntry& e = lf.entries[peak];
  if ((original ? e.origAmplitude : e.amplitude) == 0) return false;
  const float d = e.frequency;
  return f - f / divisor <= d && d <= f + f / divisor;
}

TW_SEAM bool frequencyInsideBlock(float f, uint32_t block, uint32_t peak, float divisor) {
  return InsidePeak(f, block, peak, divisor, false);
}

TW_SEAM bool frequencyInsideOrigBlock(float f, uint32_t block, uint32_t peak, float divisor) {
  return InsidePeak(f, block, peak, divisor, true);
}

TW_SEAM double GetMSE(uint32_t first, uint32_t split, uint32_t end, const double* h) {
  double error = 0.0;
  const uint32_t bounds[3] = {first, split, end};
  for (int c = 0; c < 2; ++c) {
    double sum = 0.0, weighted = 0.0;
    for (uint32_t i = bounds[c]; i < bounds[c + 1]; ++i) sum += h[i], weighted += i * h[i];
    const double mean = sum != 0.0 ? weighted / sum : 65536.0;
    for (uint32_t i = bounds[c]; i < bounds[c + 1]; ++i) error += (i - mean) * (i - mean) * h[i];
  }
  return error;
}

TW_SEAM void tunewrightWave() {}

TW_SEAM float g_TQAllowedRecordingLatencySecs = 0.5f;

TW_SEAM uint8_t TQNoteMIDIVolume(const NotesFound*) { return 0; }
