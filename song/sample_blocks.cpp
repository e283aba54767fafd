// Sample-block timing and pitch arithmetic over the current track (see
// sample_blocks.h). The timing conversions read the track's block duration,
// analysed-block count and sample rate; before the frequency table is set up
// these are 0 and every conversion answers 0.
#include "song/sample_blocks.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

// Converts between seconds, sample numbers and analysis-block numbers for the current track, and
// between frequencies and semitones for a given tuning. Time conversions treat the blocks as
// equally long, using the track's single block duration. The per-block duration table, which
// setSampleBlockDuration grows, is read only by nSamplesInSampleBlock and, through it,
// maxSamplesPerBlock. The functions read the global song state directly and take no lock, so
// results change with the current track.
float g_MiddleATuning = 440.0f;
double* g_TQSampleBlockDurationsCopy = nullptr;
uint32_t g_TQnSampleBlockDurationsCopy = 0;

namespace {

// With 0.01 s blocks, a time of 0.0296 s becomes 0.0301 and falls in block 3. Without the shift, a
// boundary time rounded slightly low would land in the previous block.
constexpr double kBlockFromTimeTolerance = 0.0005;    // s, before a boundary
constexpr double kDblBlockFromTimeTolerance = 0.001;  // s
// samples: how far the block duration times the rate may lie from the block
// length for the duration still to be that length's (float rounding only).
constexpr double kBlockLengthSlack = 0.001;
constexpr double kDurationTableChunkSeconds = 300.0;  // five minutes of blocks

// A double clamped into 0 .. 4294967295 and truncated toward zero.
uint32_t saturated(double x) {
  // Written as a negation so that NaN also gives 0; converting NaN, a negative or a too large
  // double to uint32_t would be undefined.
  if (!(x > 0)) return 0;
  if (x >= 4294967295.0) return 4294967295u;
  return static_cast<uint32_t>(x);
}

// The remainder keeps the index inside the track array whatever the current track number is.
const TunewrightTrack& current() { return tunewrightTracks.track[g_TQCurrentTrack % kTQMaxTracks]; }

double log10Of2Float() {
  // Single-precision log10(2), widened. It differs slightly from the double constant in
  // getDoubleSemitoneFromFrequency, so the two families can disagree in the last digits.
  static const double value = static_cast<double>(log10f(2.0f));
  return value;
}

double clampSemitone(double s) {
  if (std::isnan(s)) return s;
  return std::clamp(s, 0.0, 255.0);
}

}  // namespace

// ---------------------------------------------------------------------------
// Pitch

double getFrequencyFromDoubleSemitone(double semitone, double tuning) {
  // 0.03125 is 1/32, five octaves down, so semitone 9 is tuning / 32. At 440 Hz that is 13.75 Hz,
  // and semitone 69 gives 13.75 * 2^5 = 440 Hz.
  return 0.03125 * tuning * std::pow(2.0, (semitone - 9.0) / 12.0);
}

float getFrequencyFromFloatSemitone(float semitone, float tuning) {
  const float base = 0.03125f * tuning;
  const float exponent = (semitone - 9.0f) / 12.0f;
  return static_cast<float>(static_cast<double>(base) * std::pow(2.0, static_cast<double>(exponent)));
}

float getFrequencyFromSemitone(uint32_t semitone, float tuning) {
  return getFrequencyFromFloatSemitone(static_cast<float>(semitone), tuning);
}

double getDoubleSemitoneFromFrequency(double f, double tuning) {
  static const double log2 = std::log10(2.0);
  // Inverse of getFrequencyFromDoubleSemitone: 440 Hz at tuning 440 gives 12 * 5 + 9 = 69. Zero
  // frequency yields minus infinity, clamped to 0; a negative one yields NaN, which passes
  // through.
  return clampSemitone(12.0 * std::log10(32.0 * f / tuning) / log2 + 9.0);
}

float getFloatSemitoneFromFrequency(float f, float tuning) {
  const double s = 12.0 * std::log10(32.0 * static_cast<double>(f) / tuning) / log10Of2Float() + 9.0;
  const float rounded = static_cast<float>(s);
  if (std::isnan(rounded)) return rounded;
  return std::clamp(rounded, 0.0f, 255.0f);
}

uint8_t getSemitoneFromFrequency(float f, float tuning) {
  // Rounds to the nearest semitone, halves upward, by way of doubled values: 69.4 gives 138, then
  // 69; 69.5 gives 139, made even as 140, then 70. NaN ends as 0.
  const uint32_t k = saturated(2.0 * static_cast<double>(getFloatSemitoneFromFrequency(f, tuning)));
  return static_cast<uint8_t>((k + (k % 2)) / 2);
}

uint8_t getHalfSemitoneFromFrequency(float f, float tuning) {
  // Starts from the unclamped semitone, because the result counts half semitones and wraps at 256:
  // 69.3 becomes 138.6 and rounds to 139, while semitone 128 becomes 256 and wraps to 0.
  const double s = 12.0 * std::log10(32.0 * static_cast<double>(f) / tuning) / log10Of2Float() + 9.0;
  const float h = static_cast<float>(2.0 * s);
  const uint32_t k = saturated(2.0 * static_cast<double>(h));
  return static_cast<uint8_t>(((k + (k % 2)) / 2) % 256);
}

bool sameSemitone(float f1, float f2) {
  // Compares rounded numbers, not distance: semitones 69.4 and 69.5 count as different, 69.5 and
  // 70.4 as the same.
  return getSemitoneFromFrequency(f1, g_MiddleATuning) == getSemitoneFromFrequency(f2, g_MiddleATuning);
}

bool sameHalfSemitone(float f1, float f2) {
  return getHalfSemitoneFromFrequency(f1, g_MiddleATuning) == getHalfSemitoneFromFrequency(f2, g_MiddleATuning);
}

// ---------------------------------------------------------------------------
// Timing

double sampleBlockDuration(uint32_t, int) { return current().sampleBlockDuration; }

uint32_t sampleBlockFromTime(double time, double reference, const TQPreCalculatedSampleBlockTime*) {
  const TunewrightTrack& t = current();
  if (t.sampleBlockDuration <= 0) return 0;
  // The answer can equal the block count, one past the last block, for times at or after the end.
  // Times before the reference give 0.
  return std::min(t.nSampleBlocks, saturated((time - reference + kBlockFromTimeTolerance) / t.sampleBlockDuration));
}

double dblSampleBlockFromTime(double time, double reference, const TQPreCalculatedSampleBlockTime*) {
  const TunewrightTrack& t = current();
  if (t.sampleBlockDuration <= 0) return 0;
  // The tolerance stays in the fraction: with 0.01 s blocks, 0.02 s gives 2.1, not 2.0.
  const double x = std::max(0.0, (time - reference + kDblBlockFromTimeTolerance) / t.sampleBlockDuration);
  return std::min(static_cast<double>(t.nSampleBlocks), x);
}

uint32_t sampleBlockFromSample(uint32_t sample, uint32_t reference, const TQPreCalculatedSampleBlockTime* record) {
  const double rate = current().waveFormat.samplesPerSec;
  if (rate <= 0) return 0;
  return sampleBlockFromTime(sample / rate, reference / rate, record);
}

double sampleBlockStartTime(uint32_t block, uint32_t reference) {
  const TunewrightTrack& t = current();
  if (t.nSampleBlocks == 0) return 0;
  // The block may be one past the last, which gives the end of the audio. Subtracting in double
  // lets a reference after the block give a negative time instead of wrapping.
  return (static_cast<double>(std::min(block, t.nSampleBlocks)) - reference) * t.sampleBlockDuration;
}

double sampleBlockStartTime(uint32_t block, const TQPreCalculatedSampleBlockTime* record) {
  // A null record or an out-of-range track falls back to the current track. Unlike the overload
  // above, this one clamps to the start of the last block.
  int track = record ? record->track : -1;
  if (track < 0 || track >= static_cast<int>(kTQMaxTracks)) track = static_cast<int>(g_TQCurrentTrack);
  const uint32_t count = tunewrightTracks.track[track].nSampleBlocks;
  if (count == 0) return 0;
  return static_cast<double>(std::min(block, count - 1)) * current().sampleBlockDuration;
}

double sampleBlockEndTime(uint32_t block, uint32_t reference) {
  const TunewrightTrack& t = current();
  if (t.nSampleBlocks == 0) return 0;
  return (static_cast<double>(std::min(block, t.nSampleBlocks - 1)) - reference + 1.0) * t.sampleBlockDuration;
}

double sampleBlockMidTime(uint32_t block, uint32_t reference) {
  const TunewrightTrack& t = current();
  if (t.nSampleBlocks == 0) return 0;
  return (static_cast<double>(std::min(block, t.nSampleBlocks - 1)) - reference + 0.5) * t.sampleBlockDuration;
}

bool sampleBlockStartAndEndTime(uint32_t block, double* start, double* end) {
  const TunewrightTrack& t = current();
  // On false, start and end are left unwritten, so the caller must check the result before using
  // them.
  if (t.nSampleBlocks == 0) return false;
  *start = static_cast<double>(std::min(block, t.nSampleBlocks - 1)) * t.sampleBlockDuration;
  *end = *start + t.sampleBlockDuration;
  return true;
}

uint32_t sampleFromSampleBlock(uint32_t block, uint32_t reference) {
  const TunewrightTrack& t = current();
  const uint32_t rate = t.waveFormat.samplesPerSec;
  // The block duration is the block length over the rate in float, 1 part
  // in 50 million or so off: past about 27 million samples (10 minutes at
  // 44100 Hz) time times rate lands a sample short of the block's first
  // sample, and the reads of a long wave no longer meet the blocks they
  // fill. Blocks of that duration start at whole multiples of the length.
  const double lengthAtRate = t.sampleBlockDuration * rate;
  // Integer arithmetic is used only when the duration really stands for the block length; a
  // different duration goes through time and rounding below.
  if (t.nSampleBlocks != 0 && t.sampleBlockSize != 0 && std::fabs(lengthAtRate - t.sampleBlockSize) < kBlockLengthSlack) {
    const uint32_t end = std::min(block, t.nSampleBlocks);
    // Also keeps the unsigned subtraction below from wrapping. With ten blocks of 256 samples,
    // block 10 from reference 2 gives 8 * 256 = 2048.
    if (reference >= end) return 0;
    const uint64_t sample = static_cast<uint64_t>(end - reference) * t.sampleBlockSize;
    return sample > 4294967295u ? 4294967295u : static_cast<uint32_t>(sample);
  }
  return saturated(sampleBlockStartTime(block, reference) * rate + 0.5);
}

double alignTimeToSampleBlock(double time, const TQPreCalculatedSampleBlockTime*) {
  const double d = current().sampleBlockDuration;
  if (d <= 0) return std::max(0.0, time);
  // Rounds to the nearest boundary: with 0.01 s blocks, 0.026 s gives 3.1, so block 3 and 0.03 s.
  // The track's block count does not limit the result.
  const uint32_t k = saturated(std::max(0.0, time / d + 0.5));
  return std::max(0.0, k * d);
}

double dblSampleBlockTime(double x, uint32_t reference) {
  const TunewrightTrack& t = current();
  if (t.nSampleBlocks == 0) return 0;
  if (x >= t.nSampleBlocks) x = t.nSampleBlocks - 1.0;
  return (x - reference) * t.sampleBlockDuration;
}

double dblSampleBlockTimeCopy(double x, uint32_t reference) {
  const uint32_t n = g_TQnSampleBlockDurationsCopy;
  // Table entry i belongs to block reference + i, so an x before the reference has no entry.
  if (!g_TQSampleBlockDurationsCopy || n == 0 || x < reference) return 0;
  // Holds x to the last entry, which keeps the index k - reference below n.
  if (x - reference >= n) x = static_cast<double>(reference) + n - 1;
  const uint32_t k = saturated(x);
  double sum = 0;
  for (uint32_t i = 0; i + reference < k; ++i) sum += g_TQSampleBlockDurationsCopy[i];
  // Whole blocks before x plus the started part of its own: reference 10 and x 12.5 add entries 0
  // and 1 and half of entry 2.
  return sum + (x - k) * g_TQSampleBlockDurationsCopy[k - reference];
}

uint32_t nSamplesInSampleBlock(uint32_t block, int track) {
  if (track < 0 || track >= static_cast<int>(kTQMaxTracks)) track = static_cast<int>(g_TQCurrentTrack);
  const TunewrightTrack& t = tunewrightTracks.track[track];
  // Blocks beyond the table answer 0, as do entries inside it that were never set, since growth
  // fills them with 0.
  if (!t.sampleBlockDurations || block >= t.nSampleBlockDurationsAllocated) return 0;
  return saturated(current().waveFormat.samplesPerSec * t.sampleBlockDurations[block] + 0.5);
}

uint32_t maxSamplesPerBlock(uint32_t first, uint32_t end, int track) {
  uint32_t best = 0;
  // The range excludes end; an empty range gives 0.
  for (uint32_t b = first; b < end; ++b) best = std::max(best, nSamplesInSampleBlock(b, track));
  return best;
}

void preCalcSampleBlockFromTime(double, TQPreCalculatedSampleBlockTime* record, int track) {
  if (!record) return;
  // Only the track is stored; no time is computed in advance, and sampleBlockStartTime reads
  // nothing else from the record.
  record->track = track < 0 ? static_cast<int32_t>(g_TQCurrentTrack) : track;
  std::memset(record->cache, 0, sizeof record->cache);
}

bool setSampleBlockDuration(uint32_t block, double duration) {
  TunewrightTrack& t = tunewrightTracks.track[g_TQCurrentTrack % kTQMaxTracks];
  if (t.sampleBlockDurations && block < t.nSampleBlockDurationsAllocated) {
    t.sampleBlockDurations[block] = duration;
    return true;
  }
  const double d = t.sampleBlockDuration;
  // Blocks per second, rounded, times 300: 0.01 s blocks give 100 * 300 = 30000 entries. An
  // unknown duration gives chunk 1, which avoids dividing by zero below.
  uint32_t chunk = d > 0 ? saturated((1.0 + d / 2) / d) * static_cast<uint32_t>(kDurationTableChunkSeconds) : 0;
  if (chunk == 0) chunk = 1;
  // Rounds up to whole chunks, so successive blocks rarely reallocate: with chunk 30000, block
  // 30000 needs 60000 entries. The 64-bit type prevents overflow before the limit is checked.
  const uint64_t capacity64 = (static_cast<uint64_t>(block) / chunk + 1) * chunk;
  if (capacity64 > 0x10000000u) return false;
  const uint32_t capacity = static_cast<uint32_t>(capacity64);
  auto* table = static_cast<double*>(std::realloc(t.sampleBlockDurations, capacity * sizeof(double)));
  // A failed realloc leaves the old block allocated, and the track still points to it, so earlier
  // durations survive. The table must come from the malloc family.
  if (!table) return false;
  for (uint32_t i = t.nSampleBlockDurationsAllocated; i < capacity; ++i) table[i] = 0;
  t.sampleBlockDurations = table;
  t.nSampleBlockDurationsAllocated = capacity;
  table[block] = duration;
  return true;
}

// ---------------------------------------------------------------------------
// Small helpers

float Max(float a, float b) { return a >= b ? a : b; }
float Min(float a, float b) { return a < b ? a : b; }
dComplex dcplx(double re, double im) { return dComplex{re, im}; }

float validFreqBlock(double bin, double offset, double step, float minimum, float maximum) {
  const float product = static_cast<float>((bin + offset) * step);
  // The scaled bin is the base-10 logarithm of the frequency: bin 200, offset 0 and step 0.01 give
  // 10^2 = 100 Hz. Zero marks a frequency outside the inclusive limits.
  const float f = static_cast<float>(std::pow(10.0, static_cast<double>(product)));
  return (f < minimum || f > maximum) ? 0.0f : f;
}

double avHiresAmp(const double* a, int i, int low, int high) {
  double sum = a[i];
  if (i > low) sum += a[i - 1];
  if (i < high - 1) sum += a[i + 1];
  // Always divides by three, so a missing neighbour counts as silence: values 3 and 6 at the low
  // edge give 3. The high bound is exclusive.
  return sum / 3.0;
}

double harmonicGroupSampleBlockStartTime(uint32_t a, uint32_t b, double scale) {
  // Signed 64-bit subtraction keeps the order: blocks 5 and 8 give -3 instead of a wrapped
  // unsigned value.
  const double difference = static_cast<double>(static_cast<int64_t>(a) - static_cast<int64_t>(b));
  return difference * TQCurrentTrack().sampleBlockDuration * scale;
}

uint32_t blocksInDuration(double seconds, double blockDuration) {
  if (!std::isfinite(seconds) || !std::isfinite(blockDuration) || !(blockDuration > 0.0)) return 0;
  // Counts complete blocks only, with no boundary tolerance: 1 s of 0.3 s blocks gives 3.
  return saturated(seconds / blockDuration);
}

bool sampleBlockDurationFitsRate(double duration, uint32_t blockSize, uint32_t rate) {
  constexpr double kTolerance = 1e-6;  // relative, of blockSize / rate in single precision
  if (rate == 0) return false;
  const double block = static_cast<double>(blockSize) / rate;
  // The tolerance scales with the block length, so it admits single-precision rounding at any
  // block size.
  return std::fabs(duration - block) <= kTolerance * block;
}
