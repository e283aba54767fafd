// Sine-table indices, crossfade tables and stored block values of harmonic
// groups (see synthesis_tables.h).
#include "audio_io/synthesis_tables.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "song/song_model.h"

namespace {

// Supplies the lookups that additive synthesis repeats for each block: wrapping an angle to a
// table index, picking a crossfade ramp, and reading or writing stored amplitudes. Ramps are
// created once per block length, chosen per harmonic through its layerInfo bits, and released by
// the same slot array. Amplitudes lie in one array per harmonic, layer after layer, and are
// addressed relative to the group's first block.
constexpr double kTwoPi = 6.2831854820251465;  // 2 pi in single precision
constexpr double kPi = 3.1415927410125732;
constexpr double kMinAudibleStoredAmplitude = 4.0;
constexpr int kSlotBitsShift = 3;  // layerInfo bits 3-5 choose the slot
constexpr uint8_t kSlotBits = 0x38;

bool inSong(int track) {
  return track == -1 || (track >= 0 && static_cast<uint32_t>(track) < tunewrightTracks.nTracks);
}

// The caller must have ruled out an empty group, because clamping needs a lower bound no higher
// than the upper. The 64-bit type keeps a large unsigned block from turning negative.
int32_t clampBlock(const HarmonicGroup* g, uint32_t block) {
  const int64_t b = std::clamp<int64_t>(block, g->startBlock, static_cast<int64_t>(g->endBlock) - 1);
  return static_cast<int32_t>(b);
}

}  // namespace

int TQ16BitAngleRange(double angle) {
  // A negative angle gains one turn more than it has whole turns: minus a quarter turn becomes
  // three quarters. Exactly minus one turn becomes a full turn, which the next step brings to 0.
  if (angle < 0) angle += (std::trunc(angle / -kTwoPi) + 1) * kTwoPi;
  if (angle >= kTwoPi) angle -= std::trunc(angle / kTwoPi) * kTwoPi;
  const double index = std::max(0.0, angle) * kTQ16BitSineIndexer;
  return static_cast<int>(std::min(65535.0, std::trunc(index)));
}

bool createCrossmixTables(uint32_t n, double** slots) {
  // Nulling all slots first lets a failed allocation hand the half-filled array to
  // freeCrossmixTables.
  for (int i = 0; i < kTQCrossmixSlots; ++i) slots[i] = nullptr;
  for (int i = 0; i < kTQCrossmixFilledSlots; ++i) {
    // Adding a half before truncating rounds to nearest: for n = 100, slot 3 gets 12.5, hence 13
    // points.
    const uint32_t l = static_cast<uint32_t>(static_cast<float>(n) * std::ldexp(1.0f, -i) + 0.5f);
    if (l == 0) continue;
    slots[i] = static_cast<double*>(std::malloc(l * sizeof(double)));
    if (!slots[i]) {
      freeCrossmixTables(slots);
      return false;
    }
    // Counting from j + 1 makes the ramp end at 1 and begin above 0; two points give 0.5 and 1.
    for (uint32_t j = 0; j < l; ++j) slots[i][j] = (std::sin((static_cast<double>(j + 1) / l - 0.5) * kPi) + 1) / 2;
  }
  return true;
}

void freeCrossmixTables(double** slots) {
  for (int i = 0; i < kTQCrossmixSlots; ++i) {
    std::free(slots[i]);
    slots[i] = nullptr;
  }
}

void crossmixTableForHarmonic(const HarmonicMultiple* harmonic, double* const* slots, double*& table, float& fraction) {
  table = nullptr;
  fraction = 0;
  if (!harmonic || !slots) return;
  const int k = (harmonic->layerInfo & kSlotBits) >> kSlotBitsShift;
  table = slots[k];
  if (table) fraction = std::ldexp(1.0f, -k);
}

double harmonicBlockAmpSV(const HarmonicGroup* group, uint32_t harmonic, uint32_t block, int layer, int track) {
  if (!group || harmonic >= group->nHarmonics || harmonic >= kTQMaxHarmonics || layer < 0 || layer >= group->nLayers ||
      !inSong(track) || group->endBlock <= group->startBlock)
    return 0;
  const HarmonicMultiple* h = group->harmonics[harmonic];
  if (!h || !h->amplitudes) return 0;
  const int32_t b = clampBlock(group, block);
  const size_t length = static_cast<size_t>(group->endBlock - group->startBlock);
  // With 4 blocks from block 10, block 13 of layer 1 is entry 3 + 1 * 4 = 7.
  return h->amplitudes[static_cast<size_t>(b - group->startBlock) + static_cast<size_t>(layer) * length];
}

int harmonicBlockStereoPosition(const HarmonicGroup* group, uint32_t block) {
  if (!group || !group->stereoPosition || group->endBlock <= group->startBlock) return 0;
  return group->stereoPosition[clampBlock(group, block) - group->startBlock];
}

void copyHarmonicAmpsTo(float* out, const HarmonicGroup* group, uint8_t harmonic, int layer, int track) {
  if (!out || !group || harmonic >= group->nHarmonics || layer < 0 || layer >= group->nLayers) return;
  const int t = track < 0 ? static_cast<int>(g_TQCurrentTrack) : track;
  if (t >= static_cast<int>(tunewrightTracks.nTracks) || t >= static_cast<int>(kTQMaxTracks)) return;
  const float scale = tunewrightTracks.track[t].amplitudeScale;
  // Written as a negation so that a NaN scale is refused as well as zero and negative ones.
  if (!(scale > 0)) return;
  const double k = (group->flags & kTQGroupPercussive) ? 2.0 : 1.0;
  for (int32_t b = group->startBlock; b < group->endBlock; ++b)
    out[b - group->startBlock] =
        static_cast<float>(harmonicBlockAmpSV(group, harmonic, static_cast<uint32_t>(b), layer, t) / scale * k);
}

double TQCalcMinAudibleHarmonicAmpSV() { return kMinAudibleStoredAmplitude; }

void setHarmonicBlockAmpSV(HarmonicGroup* group, uint32_t harmonic, uint32_t block, float amplitude, int layer,
                           int track) {
  if (!group) return;
  const int32_t b = static_cast<int32_t>(block);
  // Unlike the reader, which clamps, a write outside the group is dropped, so it can't overwrite
  // the edge blocks.
  if (b < group->startBlock || b >= group->endBlock) return;
  if (harmonic >= group->nHarmonics || layer < 0 || layer >= group->nLayers) return;
  if (track != -1 && (track < 0 || static_cast<uint32_t>(track) >= tunewrightTracks.nTracks)) return;
  HarmonicMultiple* h = group->harmonics[harmonic];
  if (!h || !h->amplitudes) return;
  const float limited = std::clamp(amplitude, 0.0f, 65535.0f);
  const int32_t length = group->endBlock - group->startBlock;
  h->amplitudes[(b - group->startBlock) + length * layer] = static_cast<uint16_t>(limited);
}
