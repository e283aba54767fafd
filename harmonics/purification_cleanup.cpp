// Purification clean-up operations (see purification_cleanup.h). Only each
// note's first pitch and its group take part. Amplitudes here are stored
// (unscaled) values unless a total amplitude of a group is asked for.
#include "harmonics/purification_cleanup.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "audio_io/playback_copies.h"
#include "audio_io/synthesis_tables.h"
#include "harmonics/filter_kernels.h"
#include "pitch/hires_helpers.h"
#include "song/noise_groups.h"
#include "song/note_blocks.h"
#include "song/note_removal.h"
#include "song/sample_blocks.h"
#include "song/song_model.h"

// Cleans up and reshapes the fitted harmonic groups of the current track in place: it cuts noisy
// amplitudes back into the residual waves, smooths stereo positions and phases, drops silent
// harmonics, and chooses how many overlay layers and which crossfade a harmonic gets. Each pass
// fetches the track itself, so the passes communicate through the groups' arrays and the layerInfo
// bits. TQSetHarmonicOverlaysAndCrossmixes has to run before TQSmoothPurify, which reads the keep
// bit it sets and then discards layers that are not kept. The flag below makes wave averaging and
// the last smoothing step work on the first layer alone.
uint8_t g_TQUseOneOverlayForFinalProcess = 0;

namespace {

constexpr float kNoisyWindow = 0.15f;  // s before and after a block
constexpr double kBumpRatio = 2.0;     // a jump twice the reference harmonics' is noise
constexpr double kBumpMargin = 50.0;   // stored units
constexpr int kReferenceMultiple = 4;
constexpr double kReferenceFrequency = 4000.0;  // Hz
constexpr float kStereoWindow = 0.1f;           // s
constexpr float kStereoStep = 0.012f;           // s
constexpr int kMaxStereo = 127;
constexpr int kPurifyPasses = 4;
// One layerInfo byte is divided into the layer count minus one (low three bits), the crossmix slot
// (next three), the keep bit and the phase-smoothing opt-out. A slot value is therefore shifted by
// three: slot 2 is 0x10 and slot 1 is 0x08.
constexpr uint8_t kOverlayBits = 0x07;
constexpr uint8_t kCrossmixBits = 0x38;
constexpr uint8_t kKeepOverlay = 0x40;
constexpr uint8_t kNoPhaseSmoothing = 0x80;
constexpr uint8_t kCrossmixQuarter = 0x10;  // slot 2: a quiet harmonic's short crossfade
constexpr uint8_t kCrossmixHalf = 0x08;     // slot 1
constexpr uint32_t kOverlayLookBack = 32;   // notes before the note that may cover its blocks
constexpr double kOverlayShare = 1.0 / 96;
constexpr double kKeepShare = 1.0 / 32;
constexpr double kQuietShare = 1.0 / 128;
constexpr double kMiddleShare = 1.0 / 8;
constexpr double kPercussiveDivisor = 16;
constexpr double kPi = 3.1415927410125732;

TunewrightTrack& track() { return TQCurrentTrack(); }

HarmonicGroup* groupOf(const NotesFound& n) { return n.nPitches > 0 ? n.pitch[0].harmonicGroup : nullptr; }
bool percussive(const HarmonicGroup* g) { return g->flags & kTQGroupPercussive; }
// An empty harmonic slot reports zero layers, so loops bounded by this count skip it without a
// null test.
int overlays(const HarmonicGroup* g, int h) { return g->harmonics[h] ? harmonicLayers(*g->harmonics[h]) : 0; }

// Converts seconds to the nearest number of blocks: 0.1 s at 0.004 s per block gives 25. Callers
// check first that the block duration is positive, and raise the result to at least 1 because
// short spans can round to zero.
int32_t r(float seconds) {
  return static_cast<int32_t>(static_cast<double>(seconds) / track().sampleBlockDuration + 0.5);
}

double stored(const HarmonicGroup* g, int h, int32_t b, int layer) {
  return harmonicBlockAmpSV(g, static_cast<uint32_t>(h), static_cast<uint32_t>(b), layer, -1);
}

// The mean of a block's stored amplitude and its neighbours' inside the
// group, always over three.
double mean3(const HarmonicGroup* g, int h, int32_t b, int layer) {
  // A neighbour outside the group counts as zero, so the mean drops at the edges: a steady 300
  // gives 200 in the first or last block and 100 in a group of one block.
  double sum = stored(g, h, b, layer);
  if (b - 1 >= g->startBlock) sum += stored(g, h, b - 1, layer);
  if (b + 1 < g->endBlock) sum += stored(g, h, b + 1, layer);
  return sum / 3;
}

double circularMean(double x, double y) {
  const double m = (x + y) / 2;
  if (std::fabs(x - y) <= kPi) return m;
  return m >= kPi ? m - kPi : m + kPi;
}

// Lowers harmonic h of note's group at group block b of layer k to v, the
// removed part going back into the layer's residual wave.
struct Reducer {
  float* const* buffers;
  int layers;
  double** slots;
  void operator()(uint32_t noteStart, HarmonicGroup* g, int h, int32_t b, int k, double v) const {
    double* table = nullptr;
    float weight = 0;
    // The crossmix table and weight depend on the harmonic's layerInfo, so they are looked up for
    // each reduction from the tables the caller built once for the whole pass.
    crossmixTableForHarmonic(g->harmonics[h], slots, table, weight);
    const uint32_t block = noteStart + static_cast<uint32_t>(b);
    TQSetNewHarmonicBlockAmpAndAdjustSkeleton(noteStart, g, h, block, buffers[k], 0, k, v, table, weight);
    // Wave layers beyond the harmonic's own layer count have no amplitudes of their own for it;
    // their buffers are passed through the same call with layer k's value.
    for (int c = overlays(g, h); c < layers; ++c)
      TQSetNewHarmonicBlockAmpAndAdjustSkeleton(noteStart, g, h, block, buffers[c], 0, k, v, table, weight);
  }
};

// Compares each block's local mean with the means w blocks earlier and later. The low harmonics of
// the same block show how much the whole note rises there; a high harmonic that rises more than
// twice as much is cut to the level the low ones would predict. Reductions are made in place, so
// later blocks are judged against amplitudes already lowered.
void removeBumps(HarmonicGroup* g, uint32_t noteStart, int32_t w, double A0, const Reducer& reduce) {
  for (int k = 0; k < g->nLayers; ++k)
    for (int32_t b = g->startBlock; b < g->endBlock; ++b) {
      // Largest rise of the reference harmonics against the earlier and the later block. Real
      // ratios are above zero because both sides are floored at 1, so zero can stand for no
      // reference found.
      double Rb = 0, Ra = 0;
      for (int h = 0; h < g->nHarmonics; ++h) {
        if (!g->harmonics[h] || overlays(g, h) <= k) continue;
        const double a = stored(g, h, b, k);
        if (a == 0) continue;
        const double local = mean3(g, h, b, k);
        double before = 0, rb = 0, after = 0, ra = 0;
        if (b >= g->startBlock + w) {
          before = mean3(g, h, b - w, k);
          // The floor of 1 keeps a near-silent neighbour from producing a huge ratio or a division
          // by zero.
          rb = std::max(1.0, local) / std::max(1.0, before);
        }
        if (b < g->endBlock - w) {
          after = mean3(g, h, b + w, k);
          ra = std::max(1.0, local) / std::max(1.0, after);
        }
        // A harmonic is tested only when it is both above the fourth multiple and above 4000 Hz;
        // failing either condition makes it a reference.
        const bool tested =
            g->harmonics[h]->multiple > kReferenceMultiple && harmonicBlockFreq(g, h, b) > kReferenceFrequency;
        if (!tested) {
          Rb = std::max(Rb, rb);
          Ra = std::max(Ra, ra);
          continue;
        }
        // References must come in lower slots than the harmonics they judge. If a tested harmonic
        // turns up before any reference has given a ratio, nothing can be judged and the rest of
        // the block is skipped.
        if (Rb == 0 && Ra == 0) break;
        double target = -1;
        // With a reference rise of 1.5, an earlier mean of 40 and a local mean of 200, the ratio 5
        // exceeds 3 and 200 exceeds 90, so the target is 60. The fixed margin stops small
        // amplitudes from being cut on ratio alone.
        if (Rb != 0 && rb > kBumpRatio * Rb && local > before + kBumpMargin) target = std::max(-1.0, Rb * before);
        // When both sides find a bump the higher target wins, which gives the milder cut.
        if (Ra != 0 && ra > kBumpRatio * Ra && local > after + kBumpMargin) target = std::max(target, Ra * after);
        // A target of -1 means no bump was found. Cuts no larger than the minimum audible
        // amplitude are not made.
        if (target >= 0 && target < a - A0) reduce(noteStart, g, h, b, k, target);
      }
    }
}

// Lowers a block that stands out above both neighbours to the louder of them. With a threshold of
// 20, the run 100, 180, 120 becomes 100, 120, 120. The group's first block is left as it is, and
// the last is compared with its predecessor only.
void removeSpikes(HarmonicGroup* g, uint32_t noteStart, double A0, const Reducer& reduce) {
  const int32_t L = g->endBlock - g->startBlock;
  std::vector<float> copy(static_cast<size_t>(std::max(1, L)));
  for (int h = 0; h < g->nHarmonics; ++h) {
    if (!g->harmonics[h]) continue;
    for (int k = 0; k < std::min<int>(overlays(g, h), g->nLayers); ++k) {
      // Comparisons read this copy, so lowering one block does not change the verdict on the next.
      copyHarmonicAmpSVsTo(copy.data(), g, h, k, -1);
      for (int32_t i = 1; i < L; ++i) {
        const double around = std::max<double>(copy[i - 1], i + 1 < L ? copy[i + 1] : 0.0f);
        if (copy[i] > around + A0) reduce(noteStart, g, h, g->startBlock + i, k, around);
      }
    }
  }
}

// Moves harmonic h to the end of the group's slots and drops it.
void dropHarmonic(HarmonicGroup* g, int h) {
  HarmonicMultiple* removed = g->harmonics[h];
  for (int j = h; j + 1 < g->nHarmonics; ++j) g->harmonics[j] = g->harmonics[j + 1];
  // The pointer is parked behind the live slots instead of being lost: dropping the first of A, B,
  // C leaves B, C, A with a count of 2.
  g->harmonics[g->nHarmonics - 1] = removed;
  g->nHarmonics--;
}

// Looks at layer 0 only; a group without blocks counts as silent.
bool silent(const HarmonicGroup* g, int h) {
  for (int32_t b = g->startBlock; b < g->endBlock; ++b)
    if (stored(g, h, b, 0) != 0) return false;
  return true;
}

// The group's blocks k times finer: every per-block value repeated k times,
// amplitudes divided by k. False when memory runs out (the group unchanged).
bool stretchGroup(HarmonicGroup* g, uint32_t k) {
  const int32_t L = g->endBlock - g->startBlock;
  const uint32_t nL = static_cast<uint32_t>(std::max(0, L)) * k;
  HarmonicGroup fresh{};
  const uint8_t nH = g->nHarmonics;
  // The complete new storage is obtained before the old is touched, which is what lets a failure
  // return with the group intact.
  if (!allocateHarmonicGroupMemory(&fresh, std::max(1u, nL), false, g->nLayers, nH,
                                   g->wfreqPool ? std::max(1u, nL) : 0))
    return false;
  for (int32_t b = 0; b < L; ++b)
    for (uint32_t j = 0; j < k; ++j) {
      const size_t to = b * k + j;
      fresh.frequency[to] = g->frequency ? g->frequency[b] : 0;
      fresh.centre[to] = g->centre ? g->centre[b] : 0;
      fresh.stereoPosition[to] = g->stereoPosition ? g->stereoPosition[b] : 0;
    }
  for (int h = 0; h < nH; ++h) {
    const HarmonicMultiple* from = g->harmonics[h];
    HarmonicMultiple* to = fresh.harmonics[h];
    if (!from || !to) continue;
    to->ratio = from->ratio;
    to->multiple = from->multiple;
    to->selected = from->selected;
    to->layerInfo = from->layerInfo;
    for (int layer = 0; layer < g->nLayers; ++layer)
      for (int32_t b = 0; b < L; ++b)
        for (uint32_t j = 0; j < k; ++j) {
          // Values are stored layer after layer, so the stride is the old length when reading and
          // the new length when writing.
          const size_t src = b + static_cast<size_t>(layer) * L, dst = b * k + j + static_cast<size_t>(layer) * nL;
          // Integer division rounds down: at k = 2 a stored 7 becomes 3, and 1 becomes 0.
          if (from->amplitudes) to->amplitudes[dst] = static_cast<uint16_t>(from->amplitudes[src] / k);
          if (from->phases && to->phases) to->phases[dst] = from->phases[src];
        }
    // These arrays can be shorter than the group, so the copy also stops at the old pool's
    // capacity.
    if (from->startWfreq && from->endWfreq && to->startWfreq && to->endWfreq)
      for (int32_t b = 0; b < L && static_cast<uint32_t>(b) < g->wfreqCapacity; ++b)
        for (uint32_t j = 0; j < k; ++j) {
          to->startWfreq[b * k + j] = from->startWfreq[b];
          to->endWfreq[b * k + j] = from->endWfreq[b];
        }
  }
  // The old memory can go only now, after the last read through the old harmonics. The group then
  // takes over the new pools field by field, so a pool or array added to HarmonicGroup must be
  // handed over here too.
  freeHarmonicGroupMemory(g, false);
  g->frequency = fresh.frequency;
  g->centre = fresh.centre;
  g->stereoPosition = fresh.stereoPosition;
  g->harmonicPool = fresh.harmonicPool;
  g->amplitudePool = fresh.amplitudePool;
  g->wfreqPool = fresh.wfreqPool;
  g->poolHarmonics = fresh.poolHarmonics;
  g->capacity = fresh.capacity;
  g->wfreqCapacity = fresh.wfreqCapacity;
  // All slots are replaced, including unused ones, since the old pointers refer to the freed pool.
  for (int h = 0; h < kTQMaxHarmonics; ++h) g->harmonics[h] = fresh.harmonics[h];
  // Block bounds are relative to the note and scale with the resolution: blocks 3 to 10 become 6
  // to 20 at k = 2.
  g->startBlock *= static_cast<int32_t>(k);
  g->endBlock *= static_cast<int32_t>(k);
  return true;
}

// Repeats each block's row of band amplitudes k times and divides the values by k. The block count
// is a 16-bit field, so it is capped: 40000 blocks at k = 2 end at 65535 and the tail is dropped.
void stretchNoiseGroup(NoiseGroup& n, uint32_t k) {
  const int bands = noiseGroupBandCount(n);
  const uint32_t blocks = std::min<uint32_t>(65535u, static_cast<uint32_t>(n.nBlocks) * k);
  if (n.amplitudes && bands > 0) {
    auto* fresh = static_cast<float*>(std::calloc(static_cast<size_t>(blocks) * bands, sizeof(float)));
    if (!fresh) return;
    for (uint32_t b = 0; b < blocks; ++b)
      for (int band = 0; band < bands; ++band)
        fresh[static_cast<size_t>(b) * bands + band] = n.amplitudes[static_cast<size_t>(b / k) * bands + band] / k;
    std::free(n.amplitudes);
    n.amplitudes = fresh;
  }
  n.startBlock *= static_cast<int32_t>(k);
  n.nBlocks = static_cast<uint16_t>(blocks);
}

}  // namespace

// Writes the sample-by-sample mean of the layer buffers, or a copy of the first buffer when the
// one-overlay flag is set. The last two parameters are ignored.
void TQCreateSmoothedWaveBuffer(float* out, uint32_t n, float* const* buffers, uint32_t m, int, int) {
  if (!out || !buffers || m == 0) return;
  const uint32_t used = g_TQUseOneOverlayForFinalProcess ? 1 : m;
  for (uint32_t i = 0; i < n; ++i) {
    double sum = 0;
    for (uint32_t b = 0; b < used; ++b) sum += buffers[b][i];
    out[i] = static_cast<float>(sum / used);
  }
}

// Buffers must hold at least as many waves as the groups have layers, because a layer index picks
// the wave that receives the removed part. Percussive groups are left alone. Bumps go first, so
// the spike test sees the amplitudes they leave behind.
void TQRemoveNoisyAmplitudeFromHarmonics(float* const* buffers, int layers) {
  if (!buffers || layers <= 0 || !(track().sampleBlockDuration > 0)) return;
  const int32_t w = std::max(1, r(kNoisyWindow));
  const double A0 = TQCalcMinAudibleHarmonicAmpSV();
  double* slots[kTQCrossmixSlots] = {};
  createCrossmixTables(track().sampleBlockSize, slots);
  const Reducer reduce{buffers, layers, slots};
  for (uint32_t i = 0; i < track().nNotes; ++i) {
    NotesFound& note = track().notes[i];
    HarmonicGroup* g = groupOf(note);
    if (!g || percussive(g)) continue;
    const uint32_t noteStart = sampleBlockFromTime(note.harmonicStartTime);
    removeBumps(g, noteStart, w, A0, reduce);
    removeSpikes(g, noteStart, A0, reduce);
  }
  freeCrossmixTables(slots);
}

// Replaces each stereo position by a mean over the surrounding window, weighted by the group's
// total amplitude, so loud blocks dominate: positions 0 and 60 with amplitudes 3 and 1 give 15.
void TQSmoothStereoPositions() {
  if (!(track().sampleBlockDuration > 0)) return;
  const int32_t w = std::max(1, r(kStereoWindow));
  const int32_t step = std::max(1, r(kStereoStep));
  for (uint32_t i = 0; i < track().nNotes; ++i) {
    HarmonicGroup* g = groupOf(track().notes[i]);
    if (!g || !g->stereoPosition || g->endBlock <= g->startBlock) continue;
    const int32_t L = g->endBlock - g->startBlock;
    // Averages are taken from the unsmoothed positions; reading the array being written would let
    // earlier results leak into later blocks.
    const std::vector<int8_t> before(g->stereoPosition, g->stereoPosition + L);
    for (int32_t b = 0; b < L; ++b) {
      double sum = 0, weight = 0;
      // Sampling starts at the window's left edge, so the block itself need not be hit: with w =
      // 25 and a step of 3 the nearest samples are b - 1 and b + 2.
      for (int32_t j = b - w; j <= b + w; j += step) {
        // Positions past the ends fall on the edge block, which then counts several times.
        const int32_t at = std::clamp(j, 0, L - 1);
        const double a = harmonicBlockTotalAmp(g, g->startBlock + at, 0);
        sum += a * before[at];
        weight += a;
      }
      const double mean =
          weight != 0 ? std::clamp(sum / weight, -static_cast<double>(kMaxStereo), 1.0 * kMaxStereo) : 0;
      g->stereoPosition[b] = static_cast<int8_t>(mean);
    }
  }
}

void TQReduceNHarmonics() {
  uint32_t i = 0;
  while (i < track().nNotes) {
    HarmonicGroup* g = groupOf(track().notes[i]);
    if (!g) {
      ++i;
      continue;
    }
    const uint8_t before = g->nHarmonics;
    // Going downwards is needed because a drop shifts only higher slots, which have already been
    // visited.
    for (int h = g->nHarmonics - 1; h >= 0; --h) {
      if (!g->harmonics[h]) continue;
      if (!silent(g, h)) {
        // A percussive group loses only the silent harmonics above its highest sounding one;
        // silent ones in between stay.
        if (percussive(g)) break;
        continue;
      }
      // The first harmonic stays while others remain, even if silent. If everything above it has
      // been dropped it goes too, and the empty group's note is removed.
      if (h == 0 && g->nHarmonics > 1) continue;
      dropHarmonic(g, h);
    }
    if (g->nHarmonics == 0) {
      TQRemoveNoteAndGroups(i);
      // The index is not advanced, because after the removal the next note sits at i.
      continue;
    }
    if (g->nHarmonics != before)
      reallocateHarmonicGroupMemory(g, static_cast<uint32_t>(g->endBlock - g->startBlock), false);
    ++i;
  }
}

// Pulls the two overlay layers of a group towards each other in phase and amplitude over four
// passes, then drops the second layer where it is not marked to be kept. Groups without exactly
// two layers get only the phase smoothing of the first call.
void TQSmoothPurify(HarmonicGroup* g) {
  if (!g) return;
  TQSmoothPhase(g, -1, -1);
  if (g->nLayers != 2 || track().waveFormat.samplesPerSec == 0) return;
  // Phase advance per Hz over half a block, the offset between the layers. At 44100 Hz and 256
  // samples per block, 440 Hz advances about 8.02 radians, or 1.74 after wrapping.
  const double dp = kTQTwoPi / track().waveFormat.samplesPerSec * (track().sampleBlockSize / 2);
  const int32_t first = g->startBlock, end = g->endBlock, L = end - first;
  for (int h = 0; h < g->nHarmonics; ++h) {
    const HarmonicMultiple* hm = g->harmonics[h];
    if (!hm || !hm->phases || overlays(g, h) <= 1 || (hm->layerInfo & kNoPhaseSmoothing)) continue;
    for (int pass = 0; pass < kPurifyPasses; ++pass) {
      // Both layers are captured at the start of a pass, so the second layer is not computed from
      // values the first has just received.
      std::vector<double> phase[2], amplitude[2];
      for (int layer = 0; layer < 2; ++layer) {
        phase[layer].resize(L);
        amplitude[layer].resize(L);
        for (int32_t b = 0; b < L; ++b) {
          phase[layer][b] = harmonicBlockPhase(g, h, first + b, layer);
          amplitude[layer][b] = stored(g, h, first + b, layer);
        }
      }
      const int layers = pass == kPurifyPasses - 1 && g_TQUseOneOverlayForFinalProcess ? 1 : 2;
      for (int k = 0; k < layers; ++k) {
        const int o = 1 - k;
        for (int32_t b = 0; b < L; ++b) {
          if (phase[k][b] == kTQNoPhaseValue) continue;
          // Layer 1 runs half a block ahead of layer 0 in time: block b of layer 0 lies between
          // blocks b and b + 1 of layer 1, and block b of layer 1 between b - 1 and b of layer 0.
          const int32_t c = b - k;  // the other layer's blocks on either side of this one
          bool haveBefore = false, haveAfter = false, missing = false;
          double pb = 0, ab = 0, pa = 0, aa = 0;
          if (c >= 0) {
            haveBefore = true;
            if (phase[o][c] == kTQNoPhaseValue) missing = true;
            // The earlier neighbour's phase is carried forward half a block and the later one's is
            // carried back, so both predict the phase at this block.
            pb = TQ2PIAngleRange(phase[o][c] + harmonicBlockFreq(g, h, first + c) * dp);
            ab = amplitude[o][c];
          }
          if (c + 1 < L && c + 1 >= 0) {
            haveAfter = true;
            if (phase[o][c + 1] == kTQNoPhaseValue) missing = true;
            pa = TQ2PIAngleRange(phase[o][c + 1] - harmonicBlockFreq(g, h, first + c + 1) * dp);
            aa = amplitude[o][c + 1];
          }
          // One neighbour without a phase is enough to leave the block's phase and amplitude
          // unchanged; at the ends of the group a single neighbour suffices.
          if (missing || (!haveBefore && !haveAfter)) continue;
          const double np = haveBefore && haveAfter ? circularMean(pb, pa) : haveBefore ? pb : pa;
          const double na = haveBefore && haveAfter ? (ab + aa) / 2 : haveBefore ? ab : aa;
          // The block keeps half its own value and takes half from its neighbours: amplitude 100
          // between 60 and 80 becomes 85.
          setHarmonicBlockPhase(g, h, first + b, circularMean(phase[k][b], np), k);
          setHarmonicBlockAmpSV(g, static_cast<uint32_t>(h), static_cast<uint32_t>(first + b),
                                static_cast<float>((amplitude[k][b] + na) / 2), k, -1);
        }
      }
    }
  }
  bool anyKept = false;
  for (int h = 0; h < g->nHarmonics; ++h) {
    HarmonicMultiple* hm = g->harmonics[h];
    if (!hm) continue;
    if (hm->layerInfo & kKeepOverlay)
      anyKept = true;
    else
      hm->layerInfo &= static_cast<uint8_t>(~kOverlayBits);
  }
  if (!anyKept) {
    // The layer count is lowered before the reallocation so that the storage is resized for a
    // single layer.
    g->nLayers = 1;
    reallocateHarmonicGroupMemory(g, static_cast<uint32_t>(L), false);
  }
}

void TQSetHarmonicOverlaysAndCrossmixes() {
  TunewrightTrack& t = track();
  for (uint32_t i = 0; i < t.nNotes; ++i) {
    HarmonicGroup* g = groupOf(t.notes[i]);
    if (!g || g->endBlock <= g->startBlock) continue;
    const int32_t s = static_cast<int32_t>(sampleBlockFromTime(t.notes[i].harmonicStartTime));
    // P is the peak of the note's own total amplitude, Pm the peak of everything sounding together
    // with it. Overlays are decided against Pm, crossfades against P.
    double P = 0, Pm = 0;
    for (int32_t b = g->startBlock; b < g->endBlock; ++b) {
      const double own = harmonicBlockTotalAmp(g, b, 0);
      P = std::max(P, own);
      double all = own;
      const int32_t at = s + b;
      for (uint32_t j = i > kOverlayLookBack ? i - kOverlayLookBack : 0; j < t.nNotes; ++j) {
        if (j == i) continue;
        const HarmonicGroup* o = groupOf(t.notes[j]);
        const int32_t os = static_cast<int32_t>(sampleBlockFromTime(t.notes[j].harmonicStartTime));
        if (os + (o ? o->startBlock : 0) > at) {
          // Only later notes may end the search; an earlier note whose group starts late says
          // nothing about those after it.
          if (j > i) break;  // notes are in start order
          continue;
        }
        if (o && at >= os + o->startBlock && at < os + o->endBlock) all += harmonicBlockTotalAmp(o, at - os, 0);
      }
      Pm = std::max(Pm, all);
    }
    // For percussive groups the overlay and crossfade limits are 16 times lower; the keep limit is
    // not divided.
    const double d = percussive(g) ? kPercussiveDivisor : 1;
    for (int h = 0; h < g->nHarmonics; ++h) {
      HarmonicMultiple* hm = g->harmonics[h];
      if (!hm) continue;
      double a = 0;
      for (int32_t b = g->startBlock; b < g->endBlock; ++b) a = std::max(a, harmonicBlockAmp(g, h, b, 0));
      // Only the phase-smoothing opt-out survives from the old value; the other bits are decided
      // afresh, so the pass can be repeated.
      uint8_t info = hm->layerInfo & kNoPhaseSmoothing;
      // With Pm = 960 and P = 640 in a non-percussive group, overlays need more than 10 and
      // keeping them more than 30, while up to 5 selects slot 2, up to 80 slot 1 and anything
      // louder slot 0. The strict comparison leaves a silent harmonic without overlays.
      if (a > Pm * kOverlayShare / d) info |= static_cast<uint8_t>((g->nLayers - 1) & kOverlayBits);
      if (!g_TQUseOneOverlayForFinalProcess && a > Pm * kKeepShare) info |= kKeepOverlay;
      if (a <= P * kQuietShare / d)
        info |= kCrossmixQuarter;
      else if (a <= P * kMiddleShare / d)
        info |= kCrossmixHalf;
      hm->layerInfo = info;
    }
  }
}

void TQDeallocateStartEndWfreqs() {
  for (uint32_t i = 0; i < track().nNotes; ++i) {
    HarmonicGroup* g = groupOf(track().notes[i]);
    if (!g || !g->wfreqPool) continue;
    std::free(g->wfreqPool);
    g->wfreqPool = nullptr;
    g->wfreqCapacity = 0;
    // The harmonics point into the freed pool, so their pointers are cleared in all slots, not
    // just the live ones; stretchGroup tests them before copying.
    for (HarmonicMultiple* hm : g->harmonics)
      if (hm) hm->startWfreq = hm->endWfreq = nullptr;
  }
}

// Makes the track's blocks k times shorter and stretches the groups to match. The size is divided
// as an integer, so k should divide it evenly to keep it in step with the duration. Unlike the
// other passes, this one covers all pitches of a note.
void TQMultiplySampleBlockResolution(uint32_t k) {
  TunewrightTrack& t = track();
  if (k < 2 || t.sampleBlockSize < k) return;
  t.nSampleBlocks *= k;
  t.sampleBlockSize /= k;
  t.sampleBlockDuration /= k;
  // The scale follows the inverse square root of the block size, so it must be recomputed after
  // the division: at k = 4 it doubles.
  t.amplitudeScale = std::sqrt(1.0f / t.sampleBlockSize) / 0.707f * 1.72f * 1.2f;
  for (uint32_t i = 0; i < t.nNotes; ++i)
    for (int p = 0; p < t.notes[i].nPitches; ++p)
      if (HarmonicGroup* g = t.notes[i].pitch[p].harmonicGroup) stretchGroup(g, k);
  for (uint32_t n = 0; t.noiseGroups && n < t.nNoiseGroups; ++n) stretchNoiseGroup(t.noiseGroups[n], k);
}
