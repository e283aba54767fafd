// The position pool, the strings handed from grid to grid, and the block
// status records with their state machine and waits.
#include "pitch/search_records.h"

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "song/song_model.h"

TQHarmonicString g_TQNextGridHarmonicStrings[kTQMaxHarmonicStrings];
uint32_t g_TQnNextGridHarmonicStrings = 0;
TQHarmonicString g_TQPrevGridHarmonicStrings[kTQMaxHarmonicStrings];
uint32_t g_TQnPrevGridHarmonicStrings = 0;
uint32_t g_TQHarmonicStringId = 0;
int32_t g_TQHarmonicStringGroupId = 0;

TQLoudestFundamentalInBlockInfo* g_TQLoudestFundamentalInBlockInfo = nullptr;
uint32_t g_TQnLoudestFundamentalInBlockInfo = 0;
std::atomic<bool> g_TQLoudestFundamentalSearchAborted{false};

TQGetLoudestFundamentalInBlockThreadInfo g_TQGetLoudestFundamentalInBlockThreadInfo[kTQMaxFundamentalWorkers];

// ---- Position pool ----

bool TQCreateHarmonicPositionMemory(HarmonicPositionMemory& pool, uint32_t nSlots, uint32_t positionsPerSlot,
                                    bool zeroed) {
  pool = {};
  if (nSlots == 0 || positionsPerSlot == 0) return false;
  const size_t positions = static_cast<size_t>(nSlots) * positionsPerSlot;
  pool.storage = static_cast<HarmonicPosition*>(zeroed ? std::calloc(positions, sizeof(HarmonicPosition))
                                                       : std::malloc(positions * sizeof(HarmonicPosition)));
  pool.used = static_cast<uint8_t*>(std::calloc(nSlots, 1));
  if (!pool.storage || !pool.used) {
    TQFreeHarmonicPositionMemory(pool);
    return false;
  }
  pool.nSlots = nSlots;
  pool.positionsPerSlot = positionsPerSlot;
  return true;
}

void TQFreeHarmonicPositionMemory(HarmonicPositionMemory& pool) {
  std::free(pool.storage);
  std::free(pool.used);
  pool = {};
}

HarmonicPosition* TQAllocHarmonicPosition(HarmonicPositionMemory& pool) {
  if (!pool.storage || !pool.used) return nullptr;
  for (uint32_t i = 0; i < pool.nSlots; ++i) {
    if (!pool.used[i]) {
      pool.used[i] = 1;
      return pool.storage + static_cast<size_t>(i) * pool.positionsPerSlot;
    }
  }
  return nullptr;
}

void TQFreeHarmonicPosition(HarmonicPositionMemory& pool, HarmonicPosition* positions) {
  if (!pool.storage || !positions || positions < pool.storage) return;
  const size_t offset = static_cast<size_t>(positions - pool.storage);
  const size_t slot = offset / pool.positionsPerSlot;
  if (slot < pool.nSlots && offset % pool.positionsPerSlot == 0) pool.used[slot] = 0;
}

// ---- Block status records ----

bool TQCreateLoudestFundamentalBlockInfo(uint32_t n) {
  TQFreeLoudestFundamentalBlockInfo();
  g_TQLoudestFundamentalSearchAborted = false;
  if (n == 0) return false;
  auto* info = static_cast<TQLoudestFundamentalInBlockInfo*>(std::calloc(n, sizeof(TQLoudestFundamentalInBlockInfo)));
  if (!info) return false;
  NTLockGuard lock(TQGetLoudestFundamentalInBlockMutex);
  g_TQLoudestFundamentalInBlockInfo = info;
  g_TQnLoudestFundamentalInBlockInfo = n;
  return true;
}

void TQFreeLoudestFundamentalBlockInfo() {
  NTLockGuard lock(TQGetLoudestFundamentalInBlockMutex);
  std::free(g_TQLoudestFundamentalInBlockInfo);
  g_TQLoudestFundamentalInBlockInfo = nullptr;
  g_TQnLoudestFundamentalInBlockInfo = 0;
}

namespace {

// Every change of a block's state is announced to the waiters of its kind,
// so that a wait wakes as soon as its block moves instead of at its next
// poll; the polls stay, a few milliseconds apart at most, as the bound of
// every wait.
struct EventChannel {
  std::mutex lock;
  std::condition_variable changed;
  uint64_t generation = 0;  // guarded by lock
};
// Never destroyed: a worker may announce its stop while the process exits.
EventChannel& channel(TQBlockEvent kind) {
  static EventChannel* channels = new EventChannel[2];
  return channels[kind == TQBlockEvent::kWork ? 0 : 1];
}

// Takes the block lock for a scope unless the caller already holds it.
class OptionalBlockLock {
 public:
  explicit OptionalBlockLock(bool alreadyLocked) : m_take(!alreadyLocked) {
    if (m_take) WaitForSingleObject(TQGetLoudestFundamentalInBlockMutex, kNTWaitForever);
  }
  ~OptionalBlockLock() {
    if (m_take) ReleaseMutex(TQGetLoudestFundamentalInBlockMutex);
  }
  OptionalBlockLock(const OptionalBlockLock&) = delete;
  OptionalBlockLock& operator=(const OptionalBlockLock&) = delete;

 private:
  bool m_take;
};

// Blocks in 25 ms: only every such block is sampled.
uint32_t sampledBlockStep() {
  const double d = TQCurrentTrack().sampleBlockDuration;
  if (!(d > 0.0)) return 1;
  const double k = 0.025 / d + 0.5;
  return k < 1.0 ? 1u : static_cast<uint32_t>(k);
}

// Clears the results of a block closed without a candidate.
void clearResults(TQLoudestFundamentalInBlockInfo& r) {
  r.peakFrequency = 0.0f;
  r.peakAmplitude = 0.0f;
  r.fundamental = 0.0f;
  r.type = 0;
  r.inharmonicity = 0.0f;
  r.groupId = -1;
  r.peakHarmonic = 0;
  r.powerUsed = 0.0;
  std::memset(r.rawAmplitudes, 0, sizeof r.rawAmplitudes);
  std::memset(r.amplitudes, 0, sizeof r.amplitudes);
  std::memset(r.phases, 0, sizeof r.phases);
  std::memset(r.removedPowers, 0, sizeof r.removedPowers);
}

// The state of a block under the lock; false when there is no such block.
bool readState(uint32_t block, uint8_t& state) {
  NTLockGuard lock(TQGetLoudestFundamentalInBlockMutex);
  if (!g_TQLoudestFundamentalInBlockInfo || block >= g_TQnLoudestFundamentalInBlockInfo) return false;
  state = g_TQLoudestFundamentalInBlockInfo[block].state;
  return true;
}

bool waitForStateAbove(uint32_t block, uint8_t floor) {
  for (;;) {
    const uint64_t seen = TQBlockStateGeneration(TQBlockEvent::kResult);
    uint8_t state = 0;
    if (!readState(block, state)) return false;
    if (state > floor) return true;
    if (g_TQLoudestFundamentalSearchAborted) return false;
    TQWaitForBlockStateChange(TQBlockEvent::kResult, seen, 1);
  }
}

int setBlockFlags(uint8_t state, int32_t first, int32_t end, bool alreadyLocked) {
  OptionalBlockLock lock(alreadyLocked);
  TQLoudestFundamentalInBlockInfo* info = g_TQLoudestFundamentalInBlockInfo;
  const int32_t n = static_cast<int32_t>(g_TQnLoudestFundamentalInBlockInfo);
  if (!info) return 0;
  if (first < 0) {
    first = 0;
    end = n;
  } else if (end == -1) {
    end = first + 1;
  }
  if (end > n) end = n;
  if (first >= end) return 1;

  if (state < kTQBlockClaimed + 1) {
    // A block waiting to be closed by the sampled block before it would
    // have taken that block's lowest accepted amplitude had its worker
    // finished first; it takes it now, so that what the search remembers of
    // a block does not depend on which came first. One pass does both: each
    // block's state is read before it is written over, and only unsampled
    // blocks take an amplitude.
    int32_t sampled = first - 1;
    while (sampled >= 0 && info[sampled].state == kTQBlockWantedNotSampled) --sampled;
    const int32_t k = static_cast<int32_t>(sampledBlockStep());
    for (int32_t b = first; b < end; ++b) {
      if (info[b].state != kTQBlockWantedNotSampled)
        sampled = b;
      else if (sampled >= 0)
        info[b].lowestAcceptedAmplitude = info[sampled].lowestAcceptedAmplitude;
      ++info[b].claim;
      if (state == kTQBlockWanted)
        info[b].state = (b - first) % k == 0 ? kTQBlockWanted : kTQBlockWantedNotSampled;
      else
        info[b].state = state;
    }
    return 1;
  }

  for (int32_t b = first; b < end; ++b)
    if (info[b].state < kTQBlockClaimed) return 0;
  for (int32_t b = first; b < end; ++b) info[b].state = state;

  // Close the unsampled blocks after first with first's record.
  for (int32_t b = first + 1; b < n; ++b) {
    const uint8_t s = info[b].state;
    if (!(s == kTQBlockWantedNotSampled || (state == kTQBlockDone && s == kTQBlockState5))) break;
    const uint32_t claim = info[b].claim;
    info[b] = info[first];
    info[b].claim = claim;
    clearResults(info[b]);
    if (state == kTQBlockPeakAvailable) info[b].state = kTQBlockDone;
  }
  return 1;
}

}  // namespace

void TQNotifyBlockStateWaiters(TQBlockEvent kind) {
  EventChannel& c = channel(kind);
  {
    std::lock_guard<std::mutex> hold(c.lock);
    ++c.generation;
  }
  c.changed.notify_all();
}

uint64_t TQBlockStateGeneration(TQBlockEvent kind) {
  EventChannel& c = channel(kind);
  std::lock_guard<std::mutex> hold(c.lock);
  return c.generation;
}

void TQWaitForBlockStateChange(TQBlockEvent kind, uint64_t seen, unsigned ms) {
  EventChannel& c = channel(kind);
  std::unique_lock<std::mutex> hold(c.lock);
  c.changed.wait_for(hold, std::chrono::milliseconds(ms), [&c, seen] { return c.generation != seen; });
}

int TQSetLoudestFundamentalBlockFlags(uint8_t state, int32_t first, int32_t end, bool alreadyLocked) {
  const int result = setBlockFlags(state, first, end, alreadyLocked);
  // Blocks made wanted are work; a peak or a fundamental is a result. Idle
  // and claimed blocks are waited for by no one.
  if (result && state == kTQBlockWanted) TQNotifyBlockStateWaiters(TQBlockEvent::kWork);
  if (result && state >= kTQBlockPeakAvailable) TQNotifyBlockStateWaiters(TQBlockEvent::kResult);
  return result;
}

bool TQWaitUntilLoudestPeakInBlockAvailable(uint32_t blockInGrid) {
  return waitForStateAbove(blockInGrid, kTQBlockClaimed);
}

bool TQWaitUntilLoudestFundamentalInBlockAvailable(uint32_t blockInGrid) {
  return waitForStateAbove(blockInGrid, kTQBlockState5);
}

bool TQProcessingCancelled(const TQGetLoudestFundamentalInBlockThreadInfo& info, uint32_t blockInGrid, bool lock) {
  if (info.stop.load() != 0) return true;
  OptionalBlockLock guard(!lock);
  if (!g_TQLoudestFundamentalInBlockInfo || blockInGrid >= g_TQnLoudestFundamentalInBlockInfo) return true;
  const TQLoudestFundamentalInBlockInfo& r = g_TQLoudestFundamentalInBlockInfo[blockInGrid];
  return r.state < kTQBlockClaimed || r.state > kTQBlockState5 || r.claim != info.claim;
}
