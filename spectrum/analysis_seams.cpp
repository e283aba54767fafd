// Weak stand-ins for the neighbours the analysis calls (see
// analysis_seams.h).
#include "spectrum/analysis_seams.h"

#include "song/song_model.h"
#include "spectrum/frequency_grid.h"

// Supplies fallback definitions that let the analysis link alone, each marked weak so that an
// ordinary definition of the same name wins at link time without a duplicate-symbol error.
#define TW_SEAM __attribute__((weak))

TW_SEAM bool g_TQQuickRip = false;


TW_SEAM float waveviewTimeScale = 32.0f;

TW_SEAM uint32_t g_TQFirstNoteRead = 0;
TW_SEAM bool TQStopCapturingWave() { return false; }




TW_SEAM double GetMSE(uint32_t first, uint32_t split, uint32_t end, const double* h) {
  double error = 0.0;
  const uint32_t bounds[3] = {first, split, end};
  for (int c = 0; c < 2; ++c) {
    double sum = 0.0, weighted = 0.0;
    for (uint32_t i = bounds[c]; i < bounds[c + 1]; ++i) sum += h[i], weighted += i * h[i];
    // With non-negative weights a zero sum means every h is zero, so this mean only avoids a
    // division by zero.
    const double mean = sum != 0.0 ? weighted / sum : 65536.0;
    for (uint32_t i = bounds[c]; i < bounds[c + 1]; ++i) error += (i - mean) * (i - mean) * h[i];
  }
  return error;
}

TW_SEAM uint8_t TQNoteMIDIVolume(const NotesFound*) { return 0; }
