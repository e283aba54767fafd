// Memory of harmonic groups: allocating, resizing, re-striding, joining,
// trimming and deleting groups and their harmonics, and the two global stores.
// Pooled groups (analysis, notes, projects, undo) keep all harmonics in three
// heap blocks; separate groups (the instrument training store) allocate each
// harmonic alone and own a timbre description. Every allocation failure is
// reported by a false result after the group's memory has been released.
#include "song/harmonic_group.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>

#include "song/instrument_description.h"
#include "song/sample_blocks.h"

// Manages the memory of harmonic groups from allocation to release. Pooled harmonics are slices of
// shared blocks and are released together, separate ones one at a time, so each later call must be
// told the same kind the group was allocated as. Layers are packed at a stride of the group's
// current length, while capacity only bounds the room. A change of length therefore reallocates if
// needed, re-strides the layers and moves the block range last. The stores hold groups by value,
// and deleting one moves the later ones down.
HarmonicGroup* g_TQHarmonicGroup = nullptr;
uint32_t g_TQNHarmonicGroups = 0;
HarmonicGroup* g_TQInstrumentHarmonicGroup = nullptr;
uint32_t g_TQNInstrumentHarmonicGroups = 0;
uint8_t g_TQDrawInstrumentHarmonicGroups = 0;
uint8_t g_TQStoreHarmonicGroupPhases = 1;

namespace {

// Starts at 1, so 0 is not handed out until the 32-bit counter wraps.
std::atomic<uint32_t> g_microIdCounter{1};

uint32_t capacityFor(uint32_t nBlocks) { return nBlocks ? nBlocks : kTQDefaultGroupCapacity; }

// Asks for at least one element, because calloc may answer null for zero and callers would take
// that for a failure.
template <typename T>
T* allocZeroed(size_t count) {
  return static_cast<T*>(std::calloc(count ? count : 1, sizeof(T)));
}

// Since free ignores null, clearing the pointer allows a group to be released a second time, for
// example after a failed allocation.
template <typename T>
void freeAndClear(T*& p) {
  std::free(p);
  p = nullptr;
}

// Only the name is set, to an empty one; malloc leaves the other fields undefined until they are
// filled in.
TQInstrumentDescription* newDescription() {
  auto* d = static_cast<TQInstrumentDescription*>(std::malloc(sizeof(TQInstrumentDescription)));
  if (d) d->name[0] = 0;
  return d;
}

// A range that ends before it starts counts as length 0.
int32_t lengthOf(const HarmonicGroup* g) { return std::max(0, g->endBlock - g->startBlock); }

// The store that the display and the selection tests walk.
HarmonicGroup* displayedStore(uint32_t* count) {
  if (g_TQDrawInstrumentHarmonicGroups) {
    *count = g_TQNInstrumentHarmonicGroups;
    return g_TQInstrumentHarmonicGroup;
  }
  *count = g_TQNHarmonicGroups;
  return g_TQHarmonicGroup;
}

}  // namespace

// The atomic step gives callers on different threads different numbers.
uint32_t TQNextMicroId() { return g_microIdCounter.fetch_add(1); }

// Expects a group that owns no memory and whose pointers are zeroed. Existing arrays would be
// overwritten without being freed, and the failure path frees whatever the pool or harmonic
// pointers hold. A separate group comes back without harmonics, which allocateHarmonicMemory then
// adds one by one.
bool allocateHarmonicGroupMemory(HarmonicGroup* group, uint32_t nBlocks, bool separate, uint8_t nLayers,
                                 uint8_t nHarmonics, uint32_t nWfreqBlocks) {
  if (!group) return false;
  const uint32_t c = capacityFor(nBlocks);
  // Set before the pools are allocated, because allocateHarmonicsMemory takes their size from it.
  group->nLayers = std::max<uint8_t>(1, nLayers);
  group->capacity = c;
  group->frequency = allocZeroed<float>(c);
  group->centre = allocZeroed<float>(c);
  group->stereoPosition = allocZeroed<int8_t>(c);
  if (!group->frequency || !group->centre || !group->stereoPosition) {
    freeHarmonicGroupMemory(group, separate);
    return false;
  }
  if (separate) {
    group->harmonicPool = nullptr;
    group->wfreqPool = nullptr;
    group->amplitudePool = nullptr;
    group->poolHarmonics = 0;
    group->instrumentDescription = newDescription();
    if (!group->instrumentDescription) {
      freeHarmonicGroupMemory(group, separate);
      return false;
    }
    return true;
  }
  group->instrumentDescription = nullptr;
  // Asking for 0 harmonics gives the full kTQMaxHarmonics, and larger requests are cut to it.
  const uint8_t n = nHarmonics ? std::min<uint8_t>(nHarmonics, kTQMaxHarmonics) : kTQMaxHarmonics;
  // The pools are the group's harmonics: a group without them is unusable,
  // so their failure is the group's failure.
  return allocateHarmonicsMemory(group, n, c, nWfreqBlocks);
}

bool allocateHarmonicsMemory(HarmonicGroup* group, uint8_t nHarmonics, uint32_t nBlocks, uint32_t nWfreqBlocks) {
  if (!group) return false;
  const uint32_t c = capacityFor(nBlocks);
  const size_t n = std::min<size_t>(nHarmonics, kTQMaxHarmonics);
  const size_t layers = std::max<uint8_t>(1, group->nLayers);
  const bool phases = g_TQStoreHarmonicGroupPhases != 0;
  const size_t perHarmonic = static_cast<size_t>(c) * layers;

  group->harmonicPool = allocZeroed<HarmonicMultiple>(n);
  // One block holds the amplitudes of all harmonics, followed by all their phases. With 3
  // harmonics, 4 blocks and 1 layer it has 24 values: harmonic 1 has its amplitudes at 4 and its
  // phases at (3 + 1) * 4 = 16.
  group->amplitudePool = allocZeroed<uint16_t>(n * perHarmonic * (phases ? 2 : 1));
  // Laid out the same way, first all start bins and then all end bins, but with one value per
  // entry and no layers. Without bin blocks there is no pool, and a null pointer is then not an
  // error.
  group->wfreqPool = nWfreqBlocks ? allocZeroed<uint16_t>(2 * n * nWfreqBlocks) : nullptr;
  if (!group->harmonicPool || !group->amplitudePool || (nWfreqBlocks && !group->wfreqPool)) {
    freeHarmonicGroupMemory(group, false);
    return false;
  }
  group->poolHarmonics = static_cast<uint8_t>(n);
  group->wfreqCapacity = nWfreqBlocks;
  // Clears the slots past n as well, so that none keeps an old pointer.
  for (size_t i = 0; i < kTQMaxHarmonics; ++i) group->harmonics[i] = nullptr;
  for (size_t i = 0; i < n; ++i) {
    HarmonicMultiple* h = &group->harmonicPool[i];
    h->amplitudes = group->amplitudePool + i * perHarmonic;
    h->phases = phases ? group->amplitudePool + (n + i) * perHarmonic : nullptr;
    h->startWfreq = group->wfreqPool ? group->wfreqPool + i * nWfreqBlocks : nullptr;
    h->endWfreq = group->wfreqPool ? group->wfreqPool + (n + i) * nWfreqBlocks : nullptr;
    group->harmonics[i] = h;
  }
  return true;
}

bool allocateHarmonicMemory(HarmonicGroup* group, int harmonic, uint32_t nBlocks, bool withWfreq) {
  if (!group || harmonic < 0 || harmonic >= kTQMaxHarmonics) return false;
  // The slot must be empty or hold a separately allocated harmonic. One from a pool would have its
  // slices passed to free.
  freeHarmonicMemory(group, harmonic);
  const uint32_t c = capacityFor(nBlocks);
  const size_t layers = std::max<uint8_t>(1, group->nLayers);
  auto* h = allocZeroed<HarmonicMultiple>(1);
  if (!h) return false;
  group->harmonics[harmonic] = h;
  h->amplitudes = allocZeroed<uint16_t>(c * layers);
  if (g_TQStoreHarmonicGroupPhases) h->phases = allocZeroed<uint16_t>(c * layers);
  if (withWfreq) {
    h->startWfreq = allocZeroed<uint16_t>(c);
    h->endWfreq = allocZeroed<uint16_t>(c);
  }
  // A partly allocated harmonic is undone as a whole, which leaves the slot null and the rest of
  // the group as it was.
  if (!h->amplitudes || (g_TQStoreHarmonicGroupPhases && !h->phases) ||
      (withWfreq && (!h->startWfreq || !h->endWfreq))) {
    freeHarmonicMemory(group, harmonic);
    return false;
  }
  // The group has one capacity for all its harmonics, so each has to be allocated for the same
  // number of blocks.
  group->capacity = c;
  return true;
}

// Frees each array and the harmonic itself as heap blocks of their own, which fits separate groups
// only.
void freeHarmonicMemory(HarmonicGroup* group, int harmonic) {
  if (!group || harmonic < 0 || harmonic >= kTQMaxHarmonics) return;
  HarmonicMultiple* h = group->harmonics[harmonic];
  if (!h) return;
  std::free(h->amplitudes);
  std::free(h->phases);
  std::free(h->startWfreq);
  std::free(h->endWfreq);
  std::free(h);
  group->harmonics[harmonic] = nullptr;
}

void freeHarmonicsMemory(HarmonicGroup* group) {
  if (!group) return;
  freeAndClear(group->harmonicPool);
  freeAndClear(group->wfreqPool);
  freeAndClear(group->amplitudePool);
  // Every slot pointed into the pools, the unused ones included.
  for (auto& slot : group->harmonics) slot = nullptr;
  group->poolHarmonics = 0;
  group->wfreqCapacity = 0;
}

// Releases the arrays but not the group struct, which belongs to the caller. Block range, capacity
// and nHarmonics keep their values, so they say nothing about whether memory is still there.
void freeHarmonicGroupMemory(HarmonicGroup* group, bool separate) {
  if (!group) return;
  freeAndClear(group->frequency);
  freeAndClear(group->centre);
  freeAndClear(group->stereoPosition);
  if (separate) {
    for (int h = 0; h < kTQMaxHarmonics; ++h) freeHarmonicMemory(group, h);
    freeAndClear(group->instrumentDescription);
  } else {
    freeHarmonicsMemory(group);
  }
}

namespace {

// Gives a separately allocated harmonic arrays of a new capacity, keeping the
// first blocks of every layer at the group's stride.
bool reallocateSeparateHarmonic(HarmonicMultiple* h, int32_t length, uint32_t oldC, uint32_t newC, size_t layers) {
  const size_t limit = static_cast<size_t>(newC) * layers;
  auto copyLayers = [&](uint16_t*& arr) -> bool {
    if (!arr) return true;
    uint16_t* fresh = allocZeroed<uint16_t>(limit);
    if (!fresh) return false;
    const size_t oldLimit = static_cast<size_t>(oldC) * layers;
    const int32_t keep = std::min<int32_t>(length, static_cast<int32_t>(newC));
    for (size_t k = 0; k < layers; ++k)
      for (int32_t b = 0; b < keep; ++b) {
        // Source and target use the same index, so the layers stay packed at the current length
        // and not at the new capacity. With length 4, layer 1 starts at 4 before and after. The
        // two limits drop what fits only one of the arrays.
        const size_t idx = b + k * static_cast<size_t>(length);
        if (idx < limit && idx < oldLimit) fresh[idx] = arr[idx];
      }
    std::free(arr);
    arr = fresh;
    return true;
  };
  auto copyBins = [&](uint16_t*& arr) -> bool {
    if (!arr) return true;
    uint16_t* fresh = allocZeroed<uint16_t>(newC);
    if (!fresh) return false;
    // Bins have a single layer, so the copy goes by capacity and needs no stride.
    std::memcpy(fresh, arr, std::min(oldC, newC) * sizeof(uint16_t));
    std::free(arr);
    arr = fresh;
    return true;
  };
  // Stops at the first failure. By then each array is either the old one or a finished new one, so
  // the caller can still free the harmonic normally.
  return copyLayers(h->amplitudes) && copyLayers(h->phases) && copyBins(h->startWfreq) && copyBins(h->endWfreq);
}

}  // namespace

// Changes the room and not the length: startBlock, endBlock and the layer stride stay as they are,
// and TQReformatPhaseAndAmpSmoothingLayers does the rest. A false result for an existing group
// means its memory is gone, old data included.
bool reallocateHarmonicGroupMemory(HarmonicGroup* group, uint32_t nBlocks, bool separate) {
  if (!group) return false;
  const uint32_t newC = capacityFor(nBlocks);
  const uint32_t oldC = group->capacity;
  const int32_t length = lengthOf(group);
  const uint32_t keep = std::min<uint32_t>(newC, std::min<uint32_t>(length, oldC));
  const size_t layers = std::max<uint8_t>(1, group->nLayers);

  float* frequency = allocZeroed<float>(newC);
  float* centre = group->centre ? allocZeroed<float>(newC) : nullptr;
  int8_t* stereo = group->stereoPosition ? allocZeroed<int8_t>(newC) : nullptr;
  // Centre and stereo position are optional, so a null counts as a failure only where the group
  // had that array.
  if (!frequency || (group->centre && !centre) || (group->stereoPosition && !stereo)) {
    std::free(frequency);
    std::free(centre);
    std::free(stereo);
    freeHarmonicGroupMemory(group, separate);
    return false;
  }
  if (group->frequency) std::memcpy(frequency, group->frequency, keep * sizeof(float));
  if (centre) std::memcpy(centre, group->centre, keep * sizeof(float));
  if (stereo) std::memcpy(stereo, group->stereoPosition, keep);
  std::free(group->frequency);
  std::free(group->centre);
  std::free(group->stereoPosition);
  group->frequency = frequency;
  group->centre = centre;
  group->stereoPosition = stereo;
  // The timbre description is the group's own and survives a resize.

  if (separate) {
    for (auto* h : group->harmonics)
      if (h && !reallocateSeparateHarmonic(h, length, oldC, newC, layers)) {
        freeHarmonicGroupMemory(group, separate);
        return false;
      }
    group->capacity = newC;
    return true;
  }

  // A group without pools has just its per-block arrays, and those are already resized.
  if (!group->harmonicPool) {
    group->capacity = newC;
    return true;
  }
  // Takes over all pool slots and not just the nHarmonics in use, so the spare ones remain
  // available.
  const size_t n = group->poolHarmonics;
  // Goes by what the group holds and not by g_TQStoreHarmonicGroupPhases, which may have changed
  // since the group was allocated.
  bool phases = false;
  for (size_t i = 0; i < n; ++i)
    if (group->harmonics[i] && group->harmonics[i]->phases) phases = true;
  const bool hadBins = group->wfreqPool != nullptr;
  // The bin arrays shrink or grow with the capacity but hold one entry per
  // g_TQFinalPurifyResolution blocks: a capacity of 100 at a resolution of 4 gives 25.
  const uint32_t newW = hadBins ? newC / g_TQFinalPurifyResolution : 0;
  const size_t perHarmonic = static_cast<size_t>(newC) * layers;

  auto* pool = allocZeroed<HarmonicMultiple>(n);
  auto* amps = allocZeroed<uint16_t>(n * perHarmonic * (phases ? 2 : 1));
  auto* bins = hadBins ? allocZeroed<uint16_t>(2 * n * newW) : nullptr;
  if (!pool || !amps || (hadBins && !bins)) {
    std::free(pool);
    std::free(amps);
    std::free(bins);
    freeHarmonicGroupMemory(group, false);
    return false;
  }
  const size_t oldLimit = static_cast<size_t>(oldC) * layers;
  const int32_t blocks = std::min<int32_t>(length, static_cast<int32_t>(newC));
  const uint32_t oldW = group->wfreqCapacity;
  for (size_t i = 0; i < n; ++i) {
    HarmonicMultiple* to = &pool[i];
    to->amplitudes = amps + i * perHarmonic;
    to->phases = phases ? amps + (n + i) * perHarmonic : nullptr;
    to->startWfreq = bins ? bins + i * newW : nullptr;
    to->endWfreq = bins ? bins + (n + i) * newW : nullptr;
    // Reads through the slot and not from the pool by index, because deleteHarmonic moves slot
    // pointers and leaves the pool in place. The new pool is in slot order again, and two slots
    // that shared a harmonic get a copy each.
    const HarmonicMultiple* from = group->harmonics[i];
    if (from) {
      to->ratio = from->ratio;
      to->multiple = from->multiple;
      to->selected = from->selected;
      to->layerInfo = from->layerInfo;
      for (size_t k = 0; k < layers; ++k)
        for (int32_t b = 0; b < blocks; ++b) {
          const size_t idx = b + k * static_cast<size_t>(length);
          if (idx >= perHarmonic || idx >= oldLimit) continue;
          to->amplitudes[idx] = from->amplitudes[idx];
          if (to->phases && from->phases) to->phases[idx] = from->phases[idx];
        }
      if (bins && from->startWfreq && from->endWfreq) {
        const uint32_t nb = std::min<uint32_t>(std::min<uint32_t>(length, newW), oldW);
        std::memcpy(to->startWfreq, from->startWfreq, nb * sizeof(uint16_t));
        std::memcpy(to->endWfreq, from->endWfreq, nb * sizeof(uint16_t));
      }
    }
  }
  // The old pools can go only now, since the copies above read from them.
  std::free(group->harmonicPool);
  std::free(group->amplitudePool);
  std::free(group->wfreqPool);
  group->harmonicPool = pool;
  group->amplitudePool = amps;
  group->wfreqPool = bins;
  group->wfreqCapacity = newW;
  for (size_t i = 0; i < kTQMaxHarmonics; ++i) group->harmonics[i] = i < n ? &pool[i] : nullptr;
  group->capacity = newC;
  return true;
}

// Moves the layers in place to a stride of newLength. It takes the old stride from startBlock and
// endBlock, so it has to run before the caller changes these, and it leaves that change to the
// caller. A length beyond the capacity is ignored.
void TQReformatPhaseAndAmpSmoothingLayers(HarmonicGroup* group, int32_t newLength) {
  if (!group || newLength < 0) return;
  const int32_t l = lengthOf(group);
  const int32_t n = newLength;
  if (n == l || static_cast<uint32_t>(n) > group->capacity) return;
  const int layers = std::max<uint8_t>(1, group->nLayers);
  auto restride = [&](uint16_t* a) {
    if (!a) return;
    if (n > l) {
      // Growing works from the last value back, so nothing is overwritten before it has been
      // moved. From length 4 to 6 with two layers, layer 1 goes from 4-7 to 6-9, then 10 and 11
      // are zeroed, and finally 4 and 5 of layer 0.
      for (int k = layers - 1; k >= 0; --k) {
        for (int32_t i = l - 1; i >= 0; --i) a[i + k * n] = a[i + k * l];
        for (int32_t i = l; i < n; ++i) a[i + k * n] = 0;
      }
    } else {
      // Shrinking moves values towards the front and therefore runs forwards: from length 4 to 3,
      // layer 1 goes from 4-6 to 3-5.
      for (int k = 0; k < layers; ++k)
        for (int32_t i = 0; i < n; ++i) a[i + k * n] = a[i + k * l];
    }
  };
  for (auto* h : group->harmonics) {
    if (!h) continue;
    restride(h->amplitudes);
    restride(h->phases);
  }
}

// Extends the group that starts first, a on a tie, with the blocks of the other. Both must be
// pooled. Once neither is null the other group's memory is released on all paths, failure
// included, so a caller must know from the start blocks which of the two is left.
bool joinHarmonicGroups(HarmonicGroup* a, HarmonicGroup* b) {
  if (!a || !b) return false;
  HarmonicGroup* keeper = a->startBlock <= b->startBlock ? a : b;
  HarmonicGroup* donor = keeper == a ? b : a;
  // The last-slice mark is taken from the donor alone and the keeper's own is dropped; the other
  // flags stay the keeper's.
  keeper->flags =
      static_cast<uint16_t>((keeper->flags & ~kTQGroupLastSliceMark) | (donor->flags & kTQGroupLastSliceMark));
  // A donor that ends no later than the keeper adds no blocks, so its data is discarded.
  if (donor->endBlock <= keeper->endBlock) {
    deleteHarmonicGroup(donor, false, false);
    return true;
  }
  const int32_t sK = keeper->startBlock, eK = keeper->endBlock;
  const int32_t sD = donor->startBlock, eD = donor->endBlock;
  const int32_t lenD = eD - sD;
  const int32_t newLength = eD - sK;
  if (!reallocateHarmonicGroupMemory(keeper, static_cast<uint32_t>(newLength), false)) {
    deleteHarmonicGroup(donor, false, false);
    return false;
  }
  // endBlock still has its old value here, which tells the re-stride the old length. It is moved
  // only after all blocks are written.
  TQReformatPhaseAndAmpSmoothingLayers(keeper, newLength);

  const double duration = sampleBlockDuration(0, -1);
  // The number of blocks in 0.7 s, rounded: 70 for blocks of 0.01 s.
  const int32_t d = duration > 0 ? static_cast<int32_t>(0.7 / duration + 0.5) : 0;
  // Writing starts at the donor's first block, but at most d blocks before the keeper's end and
  // never after that end. With a keeper of 0 to 100 and d = 70, a donor from 20 takes over at 30
  // and the keeper's 20 to 29 stay. A donor from 110 gives p = 100, so the gap up to 110 is filled
  // as well.
  const int32_t p = std::max(eK - d, std::min(sD, eK));
  float lastFundamental = 0;
  bool haveLast = false;
  // Searches backwards for the last frequency that is not 0, which fills a gap between the groups.
  // If there is none, the gap keeps the zeros of the new array.
  for (int32_t i = eK - 1; i >= sK; --i)
    if (keeper->frequency[i - sK] != 0) {
      lastFundamental = keeper->frequency[i - sK];
      haveLast = true;
      break;
    }
  const int kLayers = std::max<uint8_t>(1, keeper->nLayers);
  for (int32_t i = std::max(p, sK); i < eD; ++i) {
    const int32_t ki = i - sK;
    if (i >= sD) {
      const int32_t di = i - sD;
      keeper->frequency[ki] = donor->frequency ? donor->frequency[di] : 0;
      if (keeper->centre) keeper->centre[ki] = donor->centre ? donor->centre[di] : 0;
      if (keeper->stereoPosition) keeper->stereoPosition[ki] = donor->stereoPosition ? donor->stereoPosition[di] : 0;
      for (int h = 0; h < kTQMaxHarmonics; ++h) {
        HarmonicMultiple* kh = keeper->harmonics[h];
        const HarmonicMultiple* dh = donor->harmonics[h];
        if (!kh) continue;
        for (int j = 0; j < kLayers; ++j) {
          const size_t kIdx = ki + static_cast<size_t>(j) * newLength;
          // A harmonic or layer the donor lacks becomes silence with kTQNoPhase, instead of
          // leaving the keeper's old values in the overlap.
          const bool dHas = dh && j < donor->nLayers;
          // The donor is still packed at its own length, whereas the keeper already has the new
          // stride.
          const size_t dIdx = di + static_cast<size_t>(j) * lenD;
          kh->amplitudes[kIdx] = dHas ? dh->amplitudes[dIdx] : 0;
          if (kh->phases) kh->phases[kIdx] = dHas && dh->phases ? dh->phases[dIdx] : kTQNoPhase;
        }
        if (kh->startWfreq && static_cast<uint32_t>(ki) < keeper->wfreqCapacity) {
          kh->startWfreq[ki] = dh && dh->startWfreq ? dh->startWfreq[di] : 0x7FFF;
          if (kh->endWfreq && dh && dh->endWfreq) kh->endWfreq[ki] = dh->endWfreq[di];
        }
      }
    } else if (i >= eK) {
      if (haveLast) keeper->frequency[ki] = lastFundamental;
      if (keeper->centre) keeper->centre[ki] = 0;
      if (keeper->stereoPosition) keeper->stereoPosition[ki] = 0;
      for (auto* kh : keeper->harmonics) {
        if (!kh) continue;
        for (int j = 0; j < kLayers; ++j) {
          const size_t kIdx = ki + static_cast<size_t>(j) * newLength;
          kh->amplitudes[kIdx] = 0;
          if (kh->phases) kh->phases[kIdx] = kTQNoPhase;
        }
        if (kh->startWfreq && static_cast<uint32_t>(ki) < keeper->wfreqCapacity) {
          kh->startWfreq[ki] = 0;
          if (kh->endWfreq) kh->endWfreq[ki] = 0;
        }
      }
    }
  }
  keeper->endBlock = eD;
  deleteHarmonicGroup(donor, false, false);
  return true;
}

// Closes the hole by moving later blocks down, then re-strides and adjusts the range. A count that
// runs past the end is cut, while a first block outside the group changes nothing.
void deleteBlocksFromGroup(HarmonicGroup* group, int32_t first, int32_t count) {
  if (!group || first < group->startBlock || first >= group->endBlock || count <= 0) return;
  const int32_t n = std::min(group->endBlock - first, count);
  const int32_t s = group->startBlock;
  const int32_t length = lengthOf(group);
  const int layers = std::max<uint8_t>(1, group->nLayers);
  // Runs forwards because each block moves to a lower place. If the hole reaches the group's end,
  // nothing has to move.
  for (int32_t i = first; i < group->endBlock - n; ++i) {
    const int32_t to = i - s, from = i + n - s;
    if (group->frequency) group->frequency[to] = group->frequency[from];
    if (group->centre) group->centre[to] = group->centre[from];
    if (group->stereoPosition) group->stereoPosition[to] = group->stereoPosition[from];
    for (auto* h : group->harmonics) {
      if (!h) continue;
      for (int k = 0; k < layers; ++k) {
        h->amplitudes[to + k * length] = h->amplitudes[from + k * length];
        if (h->phases) h->phases[to + k * length] = h->phases[from + k * length];
      }
      if (h->startWfreq && static_cast<uint32_t>(from) < group->wfreqCapacity) {
        h->startWfreq[to] = h->startWfreq[from];
        if (h->endWfreq) h->endWfreq[to] = h->endWfreq[from];
      }
    }
  }
  // Comes after the move, which still uses the old stride, and before the range changes, because
  // the old length is read from it.
  TQReformatPhaseAndAmpSmoothingLayers(group, length - n);
  // Cutting at the front moves the start, so the remaining blocks keep their position in time. For
  // blocks 10 to 13, removing two from 10 leaves 12 and 13; removing two from 11 leaves 10 and 11,
  // where 11 holds what was block 13.
  if (first == group->startBlock)
    group->startBlock += n;
  else
    group->endBlock -= n;
}

// Closes the gap in the slots, so indices above the deleted harmonic drop by one. freeMemory
// belongs to separate groups; a pooled harmonic's memory stays in the pools until the whole group
// is released.
void deleteHarmonic(HarmonicGroup* group, int harmonic, bool freeMemory) {
  if (!group || harmonic < 0 || harmonic >= group->nHarmonics) return;
  if (freeMemory) freeHarmonicMemory(group, harmonic);
  for (int h = harmonic; h + 1 < group->nHarmonics; ++h) group->harmonics[h] = group->harmonics[h + 1];
  group->nHarmonics--;
  // The vacated last slot would otherwise alias the slot below it.
  if (freeMemory) group->harmonics[group->nHarmonics] = nullptr;
}

// Takes the harmonics out first and then releases the arrays. The struct stays with its owner,
// with nHarmonics at 0.
void deleteHarmonicGroup(HarmonicGroup* group, bool /*redistribute*/, bool separate) {
  if (!group) return;
  while (group->nHarmonics > 0) deleteHarmonic(group, 0, separate);
  freeHarmonicGroupMemory(group, separate);
}

void deleteHarmonicGroup(uint32_t index, bool redistribute, bool instrumentStore) {
  HarmonicGroup* store = instrumentStore ? g_TQInstrumentHarmonicGroup : g_TQHarmonicGroup;
  uint32_t& count = instrumentStore ? g_TQNInstrumentHarmonicGroups : g_TQNHarmonicGroups;
  if (!store || index >= count) return;
  deleteHarmonicGroup(&store[index], redistribute, instrumentStore);
  // Later groups move down one place, so pointers and indices to them go stale. The slot past the
  // new count may still hold copies of the moved group's pointers, which must not be freed through
  // it.
  std::memmove(&store[index], &store[index + 1], (count - index - 1) * sizeof(HarmonicGroup));
  count--;
}

void deleteHarmonic(uint32_t groupIndex, int harmonic, bool deleteEmptyGroup, bool instrumentStore) {
  HarmonicGroup* store = instrumentStore ? g_TQInstrumentHarmonicGroup : g_TQHarmonicGroup;
  const uint32_t count = instrumentStore ? g_TQNInstrumentHarmonicGroups : g_TQNHarmonicGroups;
  if (!store || groupIndex >= count) return;
  deleteHarmonic(&store[groupIndex], harmonic, instrumentStore);
  // Once the empty group is gone, groupIndex names the group that followed it.
  if (deleteEmptyGroup && store[groupIndex].nHarmonics == 0) deleteHarmonicGroup(groupIndex, false, instrumentStore);
}

void deleteHarmonics(HarmonicsDeleteOptions options) {
  const bool selectedOnly = options.selectedOnly, instrumentStore = options.instrumentStore;
  HarmonicGroup* store = instrumentStore ? g_TQInstrumentHarmonicGroup : g_TQHarmonicGroup;
  // A reference, because deleteHarmonicGroup lowers the global count during the loop and the loop
  // has to see that.
  uint32_t& count = instrumentStore ? g_TQNInstrumentHarmonicGroups : g_TQNHarmonicGroups;
  if (!store) return;
  uint32_t g = 0;
  while (g < count) {
    HarmonicGroup& group = store[g];
    int h = 0;
    while (h < group.nHarmonics) {
      // After a deletion the next harmonic has moved into place h, so h advances only when one is
      // kept.
      if (!selectedOnly || (group.harmonics[h] && group.harmonics[h]->selected))
        deleteHarmonic(&group, h, instrumentStore);
      else
        ++h;
    }
    // Groups that had no harmonics to begin with are removed here too. The index stays put after a
    // removal, as with the harmonics.
    if (group.nHarmonics == 0)
      deleteHarmonicGroup(g, false, instrumentStore);
    else
      ++g;
  }
}

bool allocateHarmonicGroupsMemory(bool clearExisting) {
  // An existing store is kept and reused, so repeated calls do not allocate again.
  if (g_TQHarmonicGroup) {
    if (clearExisting) deleteHarmonics({});
    return true;
  }
  // Room for the maximum is taken at once, which spares moving the groups as their number grows.
  // The zeroed slots have null pointers, as allocateHarmonicGroupMemory needs.
  g_TQHarmonicGroup = allocZeroed<HarmonicGroup>(kTQMaxHarmonicGroups);
  g_TQNHarmonicGroups = 0;
  return g_TQHarmonicGroup != nullptr;
}

void deallocateHarmonicGroupsMemory() {
  // Works from the last group back, so that no deletion has to move others down.
  if (!g_TQHarmonicGroup) return;
  while (g_TQNHarmonicGroups > 0) deleteHarmonicGroup(g_TQNHarmonicGroups - 1, false, false);
  freeAndClear(g_TQHarmonicGroup);
  g_TQNHarmonicGroups = 0;
}

void HarmonicSelected(int* groupIndex, int* harmonicIndex) {
  *groupIndex = -1;
  *harmonicIndex = -1;
  // The answer is the first selected harmonic in store order, or -1 for both if there is none. The
  // indices belong to whichever store g_TQDrawInstrumentHarmonicGroups selects at the time.
  uint32_t count = 0;
  HarmonicGroup* store = displayedStore(&count);
  if (!store) return;
  for (uint32_t g = 0; g < count; ++g)
    for (int h = 0; h < store[g].nHarmonics; ++h)
      if (store[g].harmonics[h] && store[g].harmonics[h]->selected) {
        *groupIndex = static_cast<int>(g);
        *harmonicIndex = h;
        return;
      }
}

bool HarmonicInGroupSelected(const HarmonicGroup* group) {
  if (!group) return false;
  for (int h = 0; h < group->nHarmonics; ++h)
    if (group->harmonics[h] && group->harmonics[h]->selected) return true;
  return false;
}
