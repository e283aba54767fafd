// Harmonic positions, fit lengths and strides, amplitude-table queries and
// string-table lookups of the polyphonic detection.
#include "pitch/harmonic_positions.h"

#include <algorithm>
#include <cmath>

#include "audio_io/synthesis_tables.h"
#include "song/sample_blocks.h"
#include "song/song_model.h"
#include "spectrum/analysis_modes.h"
#include "spectrum/frequency_grid.h"

// Converts between a fundamental and the frequencies of its partials, picks sample counts, block
// counts and strides for a frequency, and scans amplitude and string tables. TQHarmonicOrModeFreq
// and TQFundamental apply the same factors in opposite directions, so a change to one must be made
// in the other. The sizing functions read the current track, and some also the grid or the
// note-count setting, so these must be set up first.
const float g_TQDrumMode[g_TQNDrumModes] = {1.0f, 1.593f, 2.135f, 2.295f, 2.917f, 3.598f};
bool g_TQUsingDominantThreadsSkeleton = false;

namespace {
constexpr double kTwoPi = 6.2831854820251465;  // single-precision 2 pi, widened
double sampleRate() { return TQCurrentTrack().waveFormat.samplesPerSec; }
}  // namespace

// Each type other than kTQStringHarmonic gets the drum count, type 0 included, so callers must
// sort out unknown types themselves.
uint32_t TQMaxPosition(uint8_t type, bool) { return type == kTQStringHarmonic ? kTQMaxPositions : g_TQNDrumModes; }

float TQHarmonicOrModeFreq(uint32_t position, uint8_t type, float B, float F) {
  if (type == kTQStringHarmonic) {
    float f = static_cast<float>(position) * F;
    // The stretch is 1 at position 1, so F stays the first partial. Position 3 with B 0.001 on 100
    // Hz gives 300 x 1.008 = 302.4 Hz.
    if (B > 0.0f) f *= B * static_cast<float>(position * position - 1) + 1.0f;
    return f;
  }
  if (type == kTQStringDrum && position >= 1 && position <= g_TQNDrumModes) return F * g_TQDrumMode[position - 1];
  return 0.0f;
}

float TQHarmonicOrModeFreq(const TQHarmonicString& s, float F) {
  return TQHarmonicOrModeFreq(s.harmonicNumber, s.type, s.inharmonicity, F);
}

float TQFundamental(uint32_t position, uint8_t type, float B, float f) {
  // Positions count from 1; position 0 would divide by zero and yields 0 instead.
  if (type == kTQStringHarmonic && position >= 1) {
    float F = f / static_cast<float>(position);
    if (B > 0.0f) F /= B * static_cast<float>(position * position - 1) + 1.0f;
    return F;
  }
  if (type == kTQStringDrum && position >= 1 && position <= g_TQNDrumModes) return f / g_TQDrumMode[position - 1];
  return 0.0f;
}

float TQFundamental(const TQHarmonicString& s, uint32_t k) {
  // Position nPositions is the one being filled for the next block, so it
  // may be read too; the caller keeps k within the string's slot.
  if (!s.positions) return 0.0f;
  return TQFundamental(s.harmonicNumber, s.type, s.inharmonicity, s.positions[k].frequency);
}

float TQSemitoneWfreqFrequency(float w, float s0, float d) { return getFrequencyFromFloatSemitone(s0 + w / d, 440.0f); }

int32_t TQSemitoneWfreqFromFrequency(float f, float s0, float d) {
  return static_cast<int32_t>((getFloatSemitoneFromFrequency(f, 440.0f) - s0) * d + 0.5f);
}

double TQPurifyPhaseIncrement(float f) {
  const double rate = sampleRate();
  if (rate <= 0.0) return 0.0;
  return kTwoPi * f / rate / 1.5;
}

uint32_t TQCalcSampleSizeForFrequency(float f, bool) {
  const TunewrightTrack& t = TQCurrentTrack();
  const uint32_t N = t.sampleBlockSize;
  if (f == 0.0f) return N;
  const double R = t.waveFormat.samplesPerSec;
  double L = std::floor(R * 64.0 / f + 0.5);
  L = std::floor(std::min(L, R * 0.065 + 0.5));
  if (g_TQUsingDominantThreadsSkeleton) L = std::max(L, static_cast<double>(N));
  // Integer halving drops an odd block, so 15 blocks give 7. This bound is applied last and
  // therefore wins over the one-block minimum above.
  const double halfGrid = static_cast<double>(gridBlock.nBlocksPerGrid / 2) * N;
  return static_cast<uint32_t>(std::min(L, halfGrid));
}

uint32_t TQNBlocksForFrequency(float f, uint32_t maxBlocks, int32_t periods) {
  const TunewrightTrack& t = TQCurrentTrack();
  const double p = periods == -1 ? 12.0 : periods;
  const uint32_t limit = std::max<uint32_t>(1, maxBlocks);
  if (!(f > 0.0f) || t.sampleBlockSize == 0) return limit;
  // Adding 0.999 rounds up: 12 periods of 100 Hz at 44100 Hz and 256 samples per block are 20.67
  // blocks, hence 21.
  const double n = std::floor(p * (t.waveFormat.samplesPerSec / static_cast<double>(f)) / t.sampleBlockSize + 0.999);
  uint32_t blocks = 1;
  while (blocks < n && blocks < limit) blocks <<= 1;
  // Doubling can overshoot a limit that is no power of two: 21 blocks with a limit of 20 grow to
  // 32 and come back as 20.
  return std::min(blocks, limit);
}

uint32_t TQGetIncForFrequency(float f, bool) {
  const bool several = g_TQMaxSimultaneousNotes > 1;
  double d = several ? 32.0 : 16.0;
  // At 100 Hz this raises 32 points per period to 72, so 441 samples per period give a stride of
  // 6. Just below 1000 Hz the divisor nears 0 and the caps decide.
  if (f < 1000.0f) d *= (1000.0 - f) / 400.0;
  if (!(f > 0.0f) || !(d > 0.0)) return 1;
  double step = std::max(1.0, (sampleRate() / f) / d);
  step = std::min(step, several ? 8.0 : 12.0);
  return static_cast<uint32_t>(step);
}

double TQLoudestHarmonicAmp(const double* table, uint8_t type) {
  if (type == 0) return 0.0;
  double best = 0.0;
  for (uint32_t i = 0; i < TQMaxPosition(type); ++i) best = std::max(best, table[i]);
  return best;
}

bool TQFirstHarmonicPositionValid(const double* table, uint8_t type, float F) {
  if (F > 120.0f) return true;
  // Computed by the first call that gets here and kept, so later calls compare with the same
  // threshold.
  static const double a0 = TQCalcMinAudibleHarmonicAmpSV();
  if (!(a0 > 0.0)) return true;
  if (type != kTQStringHarmonic && type != kTQStringDrum) return true;
  const uint32_t n = (type == kTQStringHarmonic && F >= 75.0f) ? 6 : 2;
  double sum = 0.0;
  for (uint32_t i = 0; i < n; ++i) {
    sum += table[i];
    if (sum >= a0) return true;
  }
  return false;
}

double TQLocalMaxAmp(const double* values, uint32_t g) {
  const double duration = TQCurrentTrack().sampleBlockDuration;
  const int32_t d = duration > 0.0 ? std::max(1, static_cast<int32_t>(0.025 / duration + 0.5)) : 1;
  const int32_t G = static_cast<int32_t>(gridBlock.nBlocksPerGrid);
  const int32_t from = std::max(0, static_cast<int32_t>(g) - d);
  const int32_t to = std::min(G - 1, static_cast<int32_t>(g) + d);
  double best = 0.0;
  // The end is exclusive, so the window reaches d blocks back but at most d - 1 ahead.
  for (int32_t i = from; i < to; ++i) best = std::max(best, values[i]);
  return best;
}

int32_t TQFirstStringWithGroupId(const TQHarmonicString* strings, int32_t n, int32_t group, int32_t subGroup) {
  for (int32_t i = 0; i < n; ++i)
    if (strings[i].groupId == group && (subGroup < 0 || strings[i].subGroupId == subGroup)) return i;
  return -1;
}

int32_t TQGetNextSubGroupId(const TQHarmonicString* strings, int32_t n, int32_t group) {
  int32_t next = 0;
  for (int32_t i = 0; i < n; ++i)
    if (strings[i].groupId == group) next = std::max(next, strings[i].subGroupId + 1);
  // Gaps are not filled: ids 0 and 2 give 3.
  return next;
}
