// Phase smoothing of harmonic groups (see playback_copies.h). Each block's
// phase is compared with the phases its neighbours within 0.02 s predict
// (every second block, advanced by the harmonic's frequency over the blocks
// between); the amplitude-weighted mean disagreement moves the phase, and
// the more it disagrees, the more its amplitude is drawn to the neighbours'
// mean. Predictions always read the values as they were before the layer.
#include "audio_io/playback_copies.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "audio_io/synthesis_tables.h"
#include "song/note_blocks.h"
#include "song/song_model.h"

namespace {

constexpr double kWindow = 0.02;  // s either side
constexpr double kPi = 3.1415927410125732;
constexpr int kEverySecond = 2;

}  // namespace

void TQSmoothPhase(HarmonicGroup* g, int harmonic, int track) {
  const int tr = track < 0 ? static_cast<int>(g_TQCurrentTrack) : track;
  if (!g || tr >= static_cast<int>(kTQMaxTracks) || g->endBlock <= g->startBlock) return;
  const TunewrightTrack& t = tunewrightTracks.track[tr];
  if (!(t.sampleBlockDuration > 0) || t.waveFormat.samplesPerSec == 0) return;
  const int32_t w = std::max(1, static_cast<int>(kWindow / t.sampleBlockDuration + 0.5));
  const int32_t first = g->startBlock, end = g->endBlock, L = end - first;
  const int from = harmonic < 0 ? 0 : harmonic,
            to = harmonic < 0 ? g->nHarmonics : std::min<int>(harmonic + 1, g->nHarmonics);
  for (int h = from; h < to; ++h) {
    if (!g->harmonics[h] || !g->harmonics[h]->phases) continue;
    std::vector<double> d(L);
    for (int32_t b = 0; b < L; ++b)
      d[b] = harmonicBlockFreq(g, h, first + b) * kTQTwoPi / t.waveFormat.samplesPerSec * t.sampleBlockSize;
    const int layers = std::min<int>(harmonicLayers(*g->harmonics[h]), g->nLayers);
    for (int layer = 0; layer < layers; ++layer) {
      std::vector<double> phase(L), amplitude(L);
      for (int32_t b = 0; b < L; ++b) {
        phase[b] = harmonicBlockPhase(g, h, first + b, layer);
        amplitude[b] = harmonicBlockAmpSV(g, static_cast<uint32_t>(h), static_cast<uint32_t>(first + b), layer, tr);
      }
      for (int32_t c = 0; c < L; ++c) {
        const double p = phase[c];
        if (amplitude[c] == 0 || p == kTQNoPhaseValue) continue;
        int n = 0;
        double A = 0, D = 0;
        for (int32_t k = std::max(0, c - w); k <= std::min(L - 1, c + w); k += kEverySecond) {
          if (phase[k] == kTQNoPhaseValue) continue;
          double predicted = phase[k];
          if (k < c)
            for (int32_t j = k; j < c; ++j) predicted += d[j];
          else
            for (int32_t j = c; j < k; ++j) predicted -= d[j];
          double difference = TQ2PIAngleRange(predicted) - p;
          if (difference > kPi) difference -= kTQTwoPi;
          if (difference < -kPi) difference += kTQTwoPi;
          ++n;
          A += amplitude[k];
          D += difference * amplitude[k];
        }
        if (n == 0) continue;
        const double m = A != 0 ? D / A : D;
        const double q = std::min(1.0, std::fabs(m) / kPi);
        setHarmonicBlockPhase(g, h, first + c, TQ2PIAngleRange(p + m), layer);
        setHarmonicBlockAmpSV(g, static_cast<uint32_t>(h), static_cast<uint32_t>(first + c),
                              static_cast<float>(amplitude[c] * (1 - q) + (A / n) * q), layer, tr);
      }
    }
  }
}
