// Instrument identification of one group and of a track's notes.
#include "instruments/identification.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "instruments/instrument_states.h"
#include "instruments/instrument_table.h"
#include "instruments/timbre.h"
#include "runtime/dialog_items.h"
#include "runtime/errors.h"
#include "runtime/progress.h"
#include "runtime/text.h"
#include "runtime/windows.h"
#include "song/note_blocks.h"
#include "song/note_queries.h"
#include "song/sample_blocks.h"
#include "song/song_model.h"
#include "spectrum/analysis_modes.h"

// Ranks the instruments a harmonic group may have been played on, by comparing its timbre window
// by window with the known timbres and then lowering scores that its attack, vibrato, pitch or
// duration make unlikely. For a whole track, worker threads each take a range of notes and store
// ranked candidates in the notes' groups, after which the master merges instruments that sound
// alike. A second round can follow with the instruments of little weight in the track disabled.
// Optional smoothing lets nearby notes support each other's candidates; it reads the groups,
// writes to a buffer and copies back after each step. The current track and the per-slot thread
// arrays are shared state, so only one track run may be active at a time.
uint32_t g_TQnCalcInstIdsThreads = 0;
// One entry per worker slot, as in the arrays around it. Threads get the address of their info
// entry, so these arrays must outlive them.
NTThread* g_TQpCalcInstIdsThread[kTQMaxCalcInstIdsThreads];
std::atomic<bool> g_TQCalcInstIdsThreadDone[kTQMaxCalcInstIdsThreads];
TQCalcInstIdsThreadInfo g_TQCalcInstIdsThreadInfo[kTQMaxCalcInstIdsThreads];
MPSemaphoreID g_TQCalcInstIdsThreadSemaphore[kTQMaxCalcInstIdsThreads];

namespace {

constexpr short kStrIdentifyingInstruments = 4070;
// Marks an unused slot. The id tells a slot is empty, and the zero score keeps it out of sums and
// comparisons.
constexpr HarmonicGroupInstrumentCandidate kEmpty{kTQEmptyInstrumentId, 0, 0, 0.0f};

double blockDuration() { return TQCurrentTrack().sampleBlockDuration; }

// Number of blocks in 0.3 s, rounded, and at least 1 so that coarse blocks still give a usable
// span. Blocks of 0.02 s give 15.
int attackBlocks() { return std::max(1, static_cast<int>(0.3 / blockDuration() + 0.5)); }

float semitoneOf(double f) { return f > 0 ? getFloatSemitoneFromFrequency(static_cast<float>(f), 440) : 0; }

// Scans the group's timbre windows of width w; per window fills the desc
// and calls back. Returns the number of windows and the summed similarity
// of each window with the one before.
template <typename OnWindow>
int scanWindows(const HarmonicGroup* g, int w, double lo, double hi, double& similaritySum, OnWindow onWindow) {
  int windows = 0;
  similaritySum = 0;
  TQTempTimbreDesc desc, previous;
  // endBlock is exclusive, so the last window starts at endBlock - w and still lies wholly inside
  // the group.
  for (int b = g->startBlock; b <= g->endBlock - w; ++b) {
    if (TQCreateTimbreDescFromBlocks(&desc, g, b, w, lo, hi)) {
      // The first window has nothing before it, so the sum holds windows - 1 terms. Callers divide
      // by that number and need at least two windows.
      if (windows > 0) similaritySum += TQCalcTimbreSimilarity(&desc, &previous, TQTimbreTotalAmp(&desc));
      previous = desc;
      onWindow(desc);
      ++windows;
      // Together with the loop's own increment this makes windows adjoin without overlap, while a
      // block that gives no desc moves the start by one only. With w = 3, success at block 10
      // leads to 13, failure to 11.
      b += w - 1;
    }
  }
  return windows;
}

// Only the first pitch of a note counts here. The result is null for a note without pitches, so
// callers test it or rely on takesPart.
HarmonicGroup* groupOf(const NotesFound& n) { return n.nPitches ? n.pitch[0].harmonicGroup : nullptr; }

bool hasTop(const HarmonicGroup* g) { return g && g->candidates[0].instrumentId != kTQEmptyInstrumentId; }

// A note takes part in merging and smoothing: a non-percussive group with
// a top candidate.
bool takesPart(const NotesFound& n) {
  const HarmonicGroup* g = groupOf(n);
  return g && !(g->flags & kTQGroupPercussive) && hasTop(g);
}

}  // namespace

// ---------------------------------------------------------------------------
// Attribute measures of one group

float TQCalcGroupAttack(const HarmonicGroup* g) {
  // The result is the highest level near the start divided by the highest level later on, so a
  // plucked or struck sound gives a large value and a sustained one a value near 1.
  if (!g || g->endBlock <= g->startBlock) return 0;
  const int first = g->startBlock, end = g->endBlock;
  const int N = attackBlocks();
  // The mean of three blocks evens out single-block spikes. It reads one block to each side, which
  // is why the loops below stay between first + 1 and end - 2.
  auto S = [g](int i) {
    return (harmonicBlockTotalAmp(g, i - 1, 0) + harmonicBlockTotalAmp(g, i, 0) + harmonicBlockTotalAmp(g, i + 1, 0)) /
           3;
  };
  double A = 0;
  int peak = -1;
  // The peak is sought in the first third of the group, but no further than 0.3 s. With blocks 100
  // to 190 and N = 30 the limit is 130. Groups of fewer than six blocks leave nothing to search
  // and return 0.
  const int limit = std::min(end - 1, first + std::min((end - first) / 3, N));
  for (int i = first + 1; i < limit; ++i) {
    const double s = S(i);
    if (s > A) {
      A = s;
      peak = i;
    }
  }
  if (A == 0 || peak < 0) return 0;
  // The later level is measured from 0.3 s after the peak, or from halfway to the end if that
  // comes sooner, so short groups still have a tail. A peak at 105 with end 190 and N = 30 gives
  // 135.
  const int t = std::min(peak + N, (peak + end) / 2);
  double L = 0;
  for (int j = t; j < end - 1; ++j) L = std::max(L, S(j));
  // The floor of 1 avoids dividing by zero when the tail is silent, and the cap of 4 limits how
  // far a fast decay can count.
  return static_cast<float>(std::min(4.0, A / std::max(1.0, L)));
}

// Takes the pitch spread in semitones of each 0.3 s window and returns the smallest, so a slide or
// an unsteady start does not count if the pitch settles anywhere. A group shorter than one window
// returns 0.
float TQCalcGroupPitchVariability(const HarmonicGroup* g) {
  if (!g) return 0;
  const int first = g->startBlock, end = g->endBlock;
  const int N = attackBlocks();
  if (first > end - N) return 0;
  double smallest = -1;
  for (int i = first; i <= end - N; i += 2) {
    double lo = 0, hi = 0;
    bool any = false;
    // Each mean covers j - 1 to j + 1, so the bounds keep all reads inside the window. A window of
    // 30 blocks from 100 has means centred on 101, 103 and so on up to 127.
    for (int j = i + 1; j < i + N - 1; j += 2) {
      const double m =
          (harmonicBlockFreq(g, 0, j - 1) + harmonicBlockFreq(g, 0, j) + harmonicBlockFreq(g, 0, j + 1)) / 3;
      lo = any ? std::min(lo, m) : m;
      hi = any ? std::max(hi, m) : m;
      any = true;
    }
    // Fewer than three blocks in 0.3 s: no spread to see.
    const double spread = any ? semitoneOf(hi) - semitoneOf(lo) : 0;
    // A negative value means that no window has been measured yet, since a spread of 0 is a valid
    // result.
    if (smallest < 0 || spread < smallest) smallest = spread;
  }
  return static_cast<float>(std::max(0.0, smallest));
}

// Follows the frequency of the first harmonic, cuts it into half-cycles at the turning points and
// returns half the largest swing, in semitones, from runs with at least three half-cycles. Fewer
// turns count as drift and not as vibrato.
float TQCalcGroupVibrato(const HarmonicGroup* g) {
  if (!g || g->endBlock <= g->startBlock) return 0;
  struct HalfCycle {
    int start, end;
    double fromFreq, toFreq;
  };
  constexpr int kMaxRecords = 1024;
  std::vector<HalfCycle> records;
  records.reserve(kMaxRecords);
  double previous = 0, depth = 0, weighted = 0;
  uint32_t weights = 0;
  int direction = 0;  // 1 rising, -1 falling
  int turnBlock = -1;
  double turnFreq = 0;
  for (int k = g->startBlock; k < g->endBlock; ++k) {
    const double f = harmonicBlockFreq(g, 0, k);
    // Blocks without a frequency are passed over and leave the run as it is, so a short gap does
    // not end it.
    if (f == 0) continue;
    // The floor of 1 also keeps weights above zero after truncation to an integer, so the division
    // for the mean is defined.
    const double W = std::max(1.0, harmonicBlockTotalAmp(g, k, 0));
    bool brk = false;
    if (previous == 0) {
      direction = 0;
      turnBlock = -1;
      turnFreq = 0;
      records.clear();
      weighted = 0;
      weights = 0;
    } else {
      // The mean is weighted by amplitude and starts again at each recorded half-cycle, so it
      // follows a slowly moving pitch. A frequency too far from it is taken as a jump and ends the
      // run.
      const double mean = weights ? weighted / weights : f;
      if (f < mean - 3 * mean / semitoneDivisor || f > mean + 3 * mean / semitoneDivisor) {
        brk = true;
      } else {
        bool turn = false;
        // An unchanged frequency keeps the direction, so a plateau at the top of a swing is not
        // taken for a turn.
        if (direction == 1 && f < previous)
          turn = true, direction = -1;
        else if (direction == -1 && f > previous)
          turn = true, direction = 1;
        else if (direction == 0)
          direction = f > previous ? 1 : (previous > f ? -1 : 0);
        if (turn) {
          // The first turn only marks where a half-cycle begins. The movement before it started at
          // an unknown point and is not recorded.
          if (turnBlock < 0) {
            turnBlock = k - 1;
          } else {
            const double d = secsFromFreqBlock(static_cast<uint32_t>(std::max(0, k - turnBlock - 1)));
            // A half-cycle longer than 0.2 s is too slow for vibrato, and a swing this small is
            // mere jitter. Either one ends the run.
            if (d > 0.2 || std::fabs(previous - turnFreq) <= turnFreq / (10 * semitoneDivisor)) {
              brk = true;
              turnBlock = k - 1;
            } else {
              records.push_back({turnBlock, k - 1, turnFreq, previous});
              turnBlock = k - 1;
              weighted = 0;
              weights = 0;
              if (records.size() >= kMaxRecords) brk = true;
            }
          }
          turnFreq = f;
        }
      }
    }
    weighted += f * W;
    weights = static_cast<uint32_t>(weights + W);
    previous = f;
    if (brk) {
      const bool full = records.size() >= kMaxRecords;
      if (records.size() > 2) {
        double largest = 0;
        for (const HalfCycle& r : records)
          largest = std::max(largest, static_cast<double>(std::fabs(semitoneOf(r.toFreq) - semitoneOf(r.fromFreq))));
        // Depth is counted from the centre, so a swing of 0.6 semitones from low to high gives
        // 0.3.
        depth = std::max(depth, largest / 2);
      }
      // When the list is full its last three records stay, so the same run goes on and still has
      // enough half-cycles to be measured. At other breaks, previous = 0 makes the next sounding
      // block begin a new run.
      if (full) {
        records.erase(records.begin(), records.end() - 3);
      } else {
        records.clear();
        previous = 0;
      }
    }
  }
  return static_cast<float>(depth);
}

// Returns 1 minus the mean similarity of neighbouring windows of about 25 ms. Five windows with a
// summed similarity of 3.6 give 1 - 3.6 / 4 = 0.1; with fewer than two windows there is nothing to
// compare and the result is 0.
float TQCalcGroupTimbreVariability(const HarmonicGroup* g) {
  if (!g || g->endBlock <= g->startBlock) return 0;
  double lo, hi, similaritySum;
  calcRangeOfAmplitudesForInstrumentCharacteristics(g, lo, hi);
  const int M = std::max(1, static_cast<int>(0.025 / blockDuration() + 0.5));
  const int windows = scanWindows(g, M, lo, hi, similaritySum, [](const TQTempTimbreDesc&) {});
  return windows >= 2 ? static_cast<float>(1 - similaritySum / (windows - 1)) : 0.0f;
}

const char16_t* TQCreateGroupInstrumentAttributeString(const HarmonicGroup* g) {
  // The buffer is shared by all calls. The next call overwrites the text, so a caller that keeps
  // it must copy it, and two threads must not call this together.
  static char16_t text[256];
  _Uni_sprintf(text, 256, u"A %.2f, V %.2f, PV %.2f, TV %.2f", TQCalcGroupAttack(g), TQCalcGroupVibrato(g),
               TQCalcGroupPitchVariability(g), TQCalcGroupTimbreVariability(g));
  return text;
}

// ---------------------------------------------------------------------------
// One group

void TQFillInstrumentCandidatesWithTopScorers(HarmonicGroupInstrumentCandidate out[8], float score[512],
                                              float quality[512]) {
  // All slots are emptied first because the loop below may stop early.
  for (int i = 0; i < kTQInstrumentCandidates; ++i) out[i] = kEmpty;
  for (int i = 0; i < kTQInstrumentCandidates; ++i) {
    int best = 0;
    for (int id = 1; id < static_cast<int>(kTQMaxInstrumentIds); ++id)
      if (score[id] > score[best]) best = id;
    // Picks come in falling order, so once the best is below 0.1 the rest are too. Scores of 0.9,
    // 0.5 and 0.05 fill two slots.
    if (score[best] < 0.1f) break;
    out[i] = {static_cast<uint16_t>(best), static_cast<uint8_t>(quality[best] + 0.5f), 0, score[best]};
    // Clearing the winner lets the next round find the runner-up. This uses up the caller's
    // arrays, which must not be read as scores afterwards.
    score[best] = 0;
    quality[best] = 0;
  }
}

// Averages the timbre likeness over the group's windows, applies the penalties and ranks the
// result. Percussive groups skip all this and get the first percussion kit with a fixed score. On
// false the list is not usable: out is untouched for a null group, and otherwise only its first
// slot has been emptied.
bool TQIdentifyGroupCandidates(const HarmonicGroup* g, int testDesc, HarmonicGroupInstrumentCandidate out[8]) {
  if (!g) return false;
  if (g->flags & kTQGroupPercussive) {
    for (int i = 0; i < kTQInstrumentCandidates; ++i) out[i] = kEmpty;
    for (uint32_t id = 1; id < kTQMaxInstrumentIds; ++id) {
      const TQInstrumentIdDesc* d = TQInstrumentIdDescFor(id);
      if (d && (d->flags & kTQInstrumentPercussionKit)) {
        out[0] = {static_cast<uint16_t>(id), 5, 0, 1.0f};
        break;
      }
    }
    return true;
  }
  out[0].instrumentId = kTQEmptyInstrumentId;
  if (g->endBlock <= g->startBlock) return false;
  const double B = blockDuration();
  const int M = std::max(1, static_cast<int>(0.025 / B + 0.5));
  std::vector<float> likenessSum(kTQMaxInstrumentIds, 0.0f), qualitySum(kTQMaxInstrumentIds, 0.0f);
  float likeness[kTQMaxInstrumentIds];
  uint32_t descIndex[kTQMaxInstrumentIds];
  uint8_t quality[kTQMaxInstrumentIds];
  TQTimbreSet* set = nullptr;
  TQFillDefaultTimbreSet(set);
  double lo, hi, similaritySum = 0;
  calcRangeOfAmplitudesForInstrumentCharacteristics(g, lo, hi);
  auto onWindow = [&](const TQTempTimbreDesc& desc) {
    int bestIndex;
    TQCalcTimbreLikeness(&desc, bestIndex, -1, likeness, descIndex, quality, false, set, testDesc, testDesc >= 0);
    for (uint32_t id = 0; id < kTQMaxInstrumentIds; ++id) {
      likenessSum[id] += likeness[id];
      qualitySum[id] += quality[id];
    }
  };
  int windows = scanWindows(g, M, lo, hi, similaritySum, onWindow);
  // If no window of 25 ms gave a desc, single blocks are tried. The sums are still zero then, as
  // onWindow has not run, and scanWindows resets similaritySum itself.
  if (windows == 0 && M > 1) windows = scanWindows(g, 1, lo, hi, similaritySum, onWindow);
  // The set belongs to this function and is released before the return below, so both ways out
  // free it.
  delete set;
  if (windows == 0) return false;
  for (uint32_t id = 0; id < kTQMaxInstrumentIds; ++id) {
    likenessSum[id] /= static_cast<float>(windows);
    qualitySum[id] /= static_cast<float>(windows);
  }
  const float A = TQCalcGroupAttack(g);
  const float V = TQCalcGroupVibrato(g);
  const float PV = TQCalcGroupPitchVariability(g);
  // Same measure as TQCalcGroupTimbreVariability, taken from the scan already made to avoid a
  // second one.
  const float TV = windows >= 2 ? static_cast<float>(1 - similaritySum / (windows - 1)) : 0.0f;
  const float D = static_cast<float>((g->endBlock - g->startBlock) * B);
  const float R = D > 0 ? PV / D : 0;
  // Each limit of the instrument that the group breaks multiplies its score by a factor with a
  // lower bound, so a single odd measure weakens a good timbre match but cannot rule it out.
  for (uint32_t id = 0; id < kTQMaxInstrumentIds; ++id) {
    const TQInstrumentIdDesc* d = TQInstrumentIdDescFor(id);
    if (likenessSum[id] == 0 || !d || (d->flags & kTQInstrumentPercussionKit)) continue;
    float& s = likenessSum[id];
    // An unsteady pitch speaks against a bowed instrument unless vibrato explains it. PV 0.8 and V
    // 0.1 give 0.5 - 0.2 = 0.3, so the score is multiplied by 0.7.
    if (d->flags & kTQInstrumentBowed) s *= 1 - std::min(0.4f, std::max(0.0f, std::max(0.0f, PV - 0.3f) - 2 * V));
    // An attack 0.6 above the maximum gives a factor of 0.8; from 1.2 above, the factor stays at
    // 0.6.
    if (A > d->maxAttack) s *= 1 - std::min(0.4f, (A - d->maxAttack) / 3);
    if (V > d->maxVibrato) s *= 1 - std::min(0.4f, (V - d->maxVibrato) / 0.6f);
    if (PV > d->maxPitchVariability) s *= 1 - std::min(0.1f, 2 * (PV - d->maxPitchVariability));
    if (TV > d->maxTimbreVariability) s *= 1 - std::min(0.15f, 0.5f * (TV - d->maxTimbreVariability));
    if (D < d->minDuration) s *= 1 - std::min(0.4f, d->minDuration - D);
    if (R > d->maxPitchVariabilityRate) s *= 1 - std::min(0.4f, (R - d->maxPitchVariabilityRate) / 1.5f);
  }
  TQFillInstrumentCandidatesWithTopScorers(out, likenessSum.data(), qualitySum.data());
  // A voice rival close behind a Voice top candidate takes its place.
  const uint16_t second = out[1].instrumentId;
  if ((out[0].instrumentId == 1 || out[0].instrumentId == 2) && second >= 1 && second < kTQMaxInstrumentIds) {
    const TQInstrumentIdDesc* d = TQInstrumentIdDescFor(second);
    if (d && (d->flags & kTQInstrumentVoiceRival)) {
      // The top score stays lowered even without a swap. With 0.80 against 0.78 it drops to 0.765
      // and the rival moves to the front.
      out[0].score -= 0.035f;
      if (out[1].score > out[0].score) std::swap(out[0], out[1]);
    }
  }
  return true;
}

// Works in place and drops the return value. A group without a usable window ends with an empty
// first slot, which hasTop reads as no candidate.
void TQCalculateInstrumentIdsForGroup(HarmonicGroup* group, int testDesc) {
  if (!group) return;
  TQIdentifyGroupCandidates(group, testDesc, group->candidates);
}

// ---------------------------------------------------------------------------
// A track's notes

uint16_t TQAmbiguousInstrumentId(uint16_t id) {
  // The pairs are mutual, 4 giving 5 and 5 giving 4, and merging relies on this. 0 means that the
  // id has no partner.
  switch (id) {
    case 1:
      return 2;
    case 2:
      return 1;
    case 4:
      return 5;
    case 5:
      return 4;
    case 7:
      return 8;
    case 8:
      return 7;
    case 13:
      return 14;
    case 14:
      return 13;
    default:
      return 0;
  }
}

// One worker per 16 notes, up to twice the cores and at most 16, and at least one. 100 notes on 8
// cores give 6. The result indexes the per-slot arrays, so the cap must not exceed
// kTQMaxCalcInstIdsThreads.
uint32_t TQCalcInstIdsWorkerCount(uint32_t nNotes, int cores) {
  const uint32_t byCores = static_cast<uint32_t>(std::min(16, 2 * std::max(1, cores)));
  return std::max<uint32_t>(1, std::min(byCores, nNotes / 16));
}

void TQCalcInstIdsThread(void* param) {
  const auto* info = static_cast<const TQCalcInstIdsThreadInfo*>(param);
  TunewrightTrack& t = TQCurrentTrack();
  for (uint32_t i = info->firstNote; i < info->endNote; ++i) {
    const NotesFound& note = t.notes[i];
    HarmonicGroup* g = groupOf(note);
    if (!g) continue;
    HarmonicGroupInstrumentCandidate out[kTQInstrumentCandidates];
    // Starting from the present candidates gives defined values to slots that a branch below does
    // not set, such as those after the first for a percussive group.
    std::memcpy(out, g->candidates, sizeof(out));
    // Notes not present at a third of the highest sensitivity lose their candidates and so take no
    // part in merging or smoothing.
    if (!TQNotePresent(&note, -1, kTQMaxSensitivity / 3)) {
      for (auto& c : out) c = kEmpty;
    } else if (g->flags & kTQGroupPercussive) {
      out[0] = {static_cast<uint16_t>((g->flags & kTQGroupPercussionNote) ? kTQInstrumentId_Percussion
                                                                           : kTQInstrumentId_Drums),
                5, 0, 1.0f};
    } else {
      TQIdentifyGroupCandidates(g, -1, out);
    }
    // The slow identification works on the local copy, and the lock is held only while the result
    // is stored, so workers seldom wait for each other.
    NTLockGuard lock(TQNotesGroupsNoiseMutex);
    std::memcpy(g->candidates, out, sizeof(out));
  }
  // This must stay the last step, since the master deletes the thread object once all flags are
  // set. Release pairs with the master's acquire load and makes the stored candidates visible to
  // it.
  g_TQCalcInstIdsThreadDone[info->slot].store(true, std::memory_order_release);
}

namespace {

void identificationPass() {
  TunewrightTrack& t = TQCurrentTrack();
  const uint32_t N = t.nNotes;
  const uint32_t n = TQCalcInstIdsWorkerCount(N, g_NumberOfProcessorCores);
  g_TQnCalcInstIdsThreads = n;
  uint32_t started = 0;
  uint32_t first = 0;
  for (uint32_t i = 0; i < n; ++i) {
    // The ranges adjoin and differ by at most one note. 100 notes for 6 workers end at 16, 33, 50,
    // 66, 83 and 100. The 64-bit product cannot overflow.
    const uint32_t end = i + 1 == n ? N : std::min<uint32_t>(N, static_cast<uint32_t>((uint64_t{i} + 1) * N / n));
    // Happens only for a track without notes; started then stays 0 and the wait below ends at
    // once.
    if (end == first) break;
    g_TQCalcInstIdsThreadInfo[i] = {first, end, 0, i};
    // The flag is cleared before the thread exists, as clearing it later could erase the signal of
    // a worker that finished quickly.
    g_TQCalcInstIdsThreadDone[i].store(false, std::memory_order_relaxed);
    g_TQpCalcInstIdsThread[i] = new NTThread(TQCalcInstIdsThread, &g_TQCalcInstIdsThreadInfo[i],
                                             &g_TQCalcInstIdsThreadSemaphore[i], 0, kNTWeightWorker);
    // No thread could be started: the master does the worker's share.
    if (g_TQpCalcInstIdsThread[i]->TaskID() == 0) TQCalcInstIdsThread(&g_TQCalcInstIdsThreadInfo[i]);
    started = i + 1;
    first = end;
  }
  const int64_t startMs = Time_MonotonicMS();
  int64_t lastRedraw = startMs;
  for (;;) {
    bool running = false;
    // Only slots started in this pass are checked, since flags beyond them may be left from an
    // earlier pass.
    for (uint32_t i = 0; i < started; ++i)
      if (!g_TQCalcInstIdsThreadDone[i].load(std::memory_order_acquire)) running = true;
    if (!running) break;
    NTSleep(20);
    const int64_t now = Time_MonotonicMS();
    if (now - lastRedraw >= 2000 && InSafeThreadForGUI()) {
      lastRedraw = now;
      if (waveviewWin) Window_ForceWholeRedraw(waveviewWin);
    }
  }
  // Every worker has made its last write: the master releases the threads.
  for (uint32_t i = 0; i < started; ++i) {
    delete g_TQpCalcInstIdsThread[i];
    g_TQpCalcInstIdsThread[i] = nullptr;
  }
  // Merge the instruments that sound alike into the one the track has more of.
  std::vector<double> total(kTQMaxInstrumentIds, 0.0);
  for (uint32_t i = 0; i < N; ++i) {
    const HarmonicGroup* g = groupOf(t.notes[i]);
    if (!hasTop(g)) continue;
    for (const auto& c : g->candidates)
      if (c.instrumentId >= 1 && c.instrumentId < kTQMaxInstrumentIds) total[c.instrumentId] += c.score;
  }
  for (uint32_t i = 0; i < N; ++i) {
    if (!takesPart(t.notes[i])) continue;
    HarmonicGroupInstrumentCandidate* c = groupOf(t.notes[i])->candidates;
    for (int p = 0; p < kTQInstrumentCandidates; ++p) {
      const uint16_t a = TQAmbiguousInstrumentId(c[p].instrumentId);
      if (a == 0) continue;
      // The totals are not changed while merging, so every note is judged by the same figures.
      // With 12 for id 4 and 20 for id 5, each 4 becomes 5; a tie changes nothing.
      if (total[a] > total[c[p].instrumentId]) c[p].instrumentId = a;
      for (int q = p + 1; q < kTQInstrumentCandidates; ++q) {
        if (c[q].instrumentId != a) continue;
        // The partner further down is removed whichever id won, and the slots after it move up.
        // One entry per pair remains, at the better rank and with its own score.
        for (int r = q; r + 1 < kTQInstrumentCandidates; ++r) c[r] = c[r + 1];
        c[kTQInstrumentCandidates - 1] = kEmpty;
        break;
      }
    }
  }
}

// Sums the amplitude of each instrument over the notes where it leads, keeps the strongest up to
// the number of simultaneous notes and disables those with less than 5% of the total. It needs the
// candidates of a finished pass.
void adaptToTrack() {
  const TunewrightTrack& t = TQCurrentTrack();
  std::vector<double> energy(kTQMaxInstrumentIds, 0.0);
  for (uint32_t i = 0; i < t.nNotes; ++i) {
    const HarmonicGroup* g = groupOf(t.notes[i]);
    if (!hasTop(g) || g->endBlock <= g->startBlock) continue;
    const uint16_t id = g->candidates[0].instrumentId;
    if (id < 1 || id >= kTQMaxInstrumentIds) continue;
    // Sampling every few blocks is enough because only the shares matter. The step must be above
    // zero or the loop would not end.
    for (int32_t b = g->startBlock; b < g->endBlock; b += g_TQFinalPurifyResolution)
      energy[id] += harmonicBlockTotalAmp(g, b, 0);
  }
  auto eligible = [](uint32_t id) {
    const TQInstrumentIdDesc* d = TQInstrumentIdDescFor(id);
    return d && !(d->flags & kTQInstrumentPercussionKit);
  };
  for (;;) {
    int count = 0;
    int smallest = -1;
    for (uint32_t id = 1; id < kTQMaxInstrumentIds; ++id) {
      if (!eligible(id) || !(energy[id] > 0)) continue;
      ++count;
      if (smallest < 0 || energy[id] < energy[smallest]) smallest = static_cast<int>(id);
    }
    if (count <= g_TQMaxSimultaneousNotes || smallest < 0) break;
    // Each round removes one instrument, so the loop ends even if the limit is zero.
    energy[smallest] = 0;
  }
  double sum = 0;
  for (uint32_t id = 1; id < kTQMaxInstrumentIds; ++id) sum += energy[id];
  if (!(sum > 0)) return;
  for (uint32_t id = 1; id < kTQMaxInstrumentIds; ++id)
    if (eligible(id) && energy[id] < static_cast<double>(0.05f) * sum) TQDisableInstrument(id);
}

float topScore(const HarmonicGroupInstrumentCandidate* c) { return c[0].score; }

// Smoothing sweep over the buffer of candidates; reads the groups.
void smoothingSweep(int sweep, std::vector<HarmonicGroupInstrumentCandidate>& buffer) {
  const TunewrightTrack& t = TQCurrentTrack();
  std::vector<float> sum(kTQMaxInstrumentIds), weight(kTQMaxInstrumentIds), quality(kTQMaxInstrumentIds);
  for (uint32_t i = 0; i < t.nNotes; ++i) {
    const NotesFound& ni = t.notes[i];
    if (!takesPart(ni)) continue;
    const HarmonicGroupInstrumentCandidate* ci = groupOf(ni)->candidates;
    // Only doubtful notes are smoothed. A top score of 0.95 with 0.70 behind it is left alone.
    if (!(ci[0].score < 0.9f || ci[0].score - ci[1].score <= 0.15f)) continue;
    const int p = ni.pitch[0].midiPitch;
    const double durI = ni.endTime - ni.startTime;
    const double d = std::max(1.0, durI);
    const double winStart = ni.startTime - d, winEnd = ni.endTime + d;
    std::fill(sum.begin(), sum.end(), 0.0f);
    std::fill(weight.begin(), weight.end(), 0.0f);
    std::fill(quality.begin(), quality.end(), 0.0f);
    bool seen = false;
    for (uint32_t j = 0; j < t.nNotes; ++j) {
      const NotesFound& nj = t.notes[j];
      if (nj.endTime < winStart) continue;
      // Stopping here relies on notes being sorted by start time. End times have no such order,
      // hence the continue above.
      if (nj.startTime > winEnd) break;
      if (j == i || !takesPart(nj)) continue;
      const int pj = nj.pitch[0].midiPitch;
      const HarmonicGroupInstrumentCandidate* cj = groupOf(nj)->candidates;
      // Neighbours count within an octave and only if their top match has at least the same
      // quality, so poor matches do not sway better ones.
      if (std::abs(pj - p) > 12 || cj[0].secondScore < ci[0].secondScore) continue;
      seen = true;
      const double durJ = nj.endTime - nj.startTime;
      const double overlap = std::min(nj.endTime - ni.startTime, ni.endTime - nj.startTime);
      const double limit = std::min(0.8 * durI, 0.8 * durJ);
      // Falls from 1 for notes that touch or overlap to 0.5 at the edge of the window.
      double proximity = 1.0;
      if (nj.startTime > ni.endTime)
        proximity = 1 - (nj.startTime - ni.endTime) * 0.5 / d;
      else if (nj.endTime < ni.startTime)
        proximity = 1 - (ni.startTime - nj.endTime) * 0.5 / d;
      // Pitch distance lowers the weight evenly: 3 semitones leave 0.75 and a full octave leaves
      // nothing.
      double w = proximity * (1 - std::abs(pj - p) / 12.0);
      const double ampI = ni.pitch[0].pitchAmplitude, ampJ = nj.pitch[0].pitchAmplitude;
      if (ampI != 0 || ampJ != 0)
        w *= 0.7 + 0.3 * std::min(1.0, 4 * std::min(ampI, ampJ) / std::max(ampI, ampJ));
      for (int k = 0; k < kTQInstrumentCandidates; ++k) {
        // In the first sweep a neighbour votes with all its strong candidates close to its top, in
        // the second with its top alone, whatever the score.
        if (sweep == 0 && (cj[k].score < 0.9f || cj[k].score < topScore(cj) - 0.15f)) break;
        if (sweep == 1 && k > 0) break;
        const uint16_t id = cj[k].instrumentId;
        if (id < 1 || id >= kTQMaxInstrumentIds) continue;
        const TQInstrumentIdDesc* desc = TQInstrumentIdDescFor(id);
        if (!desc) continue;  // an id without a description casts no vote
        // An instrument that plays one line cannot have played both notes if they sound together
        // for over 80% of the shorter one.
        if ((desc->flags & kTQInstrumentSingleLine) && overlap > limit) continue;
        bool near = false;
        for (int m = 0; m < kTQInstrumentCandidates; ++m)
          if (ci[m].instrumentId == id && ci[0].score - ci[m].score < 0.15f) near = true;
        // Votes go only to instruments this note already holds within 0.15 of its top, so
        // smoothing reorders candidates and never brings in a new one.
        if (!near) continue;
        sum[id] += static_cast<float>(w * cj[k].score * durJ);
        weight[id] += static_cast<float>(durJ);
      }
    }
    if (!seen) continue;
    for (uint32_t id = 0; id < kTQMaxInstrumentIds; ++id)
      if (weight[id] != 0) sum[id] = sum[id] / (weight[id] * 3);
    for (int m = 0; m < kTQInstrumentCandidates; ++m) {
      const uint16_t id = ci[m].instrumentId;
      if (id < 1 || id >= kTQMaxInstrumentIds) continue;
      sum[id] += ci[m].score;
      quality[id] = ci[m].secondScore;
    }
    // The result goes to the buffer, so later notes in this sweep still read the old candidates
    // and the order of notes has no effect.
    TQFillInstrumentCandidatesWithTopScorers(&buffer[size_t{i} * kTQInstrumentCandidates], sum.data(),
                                             quality.data());
  }
}

// Settles close calls by duration: a lower candidate moves to the front if it leads nearby notes
// for at least three times as long as the present top does.
void finalSwap(std::vector<HarmonicGroupInstrumentCandidate>& buffer) {
  const TunewrightTrack& t = TQCurrentTrack();
  for (uint32_t i = 0; i < t.nNotes; ++i) {
    const NotesFound& ni = t.notes[i];
    if (!takesPart(ni)) continue;
    const HarmonicGroupInstrumentCandidate* ci = groupOf(ni)->candidates;
    if (ci[0].score - ci[1].score > 0.15f) continue;
    const int p = ni.pitch[0].midiPitch;
    const double d = std::max(1.0, static_cast<double>(ni.endTime - ni.startTime));
    const double winStart = ni.startTime - d, winEnd = ni.endTime + d;
    int counts[kTQInstrumentCandidates] = {};
    double durations[kTQInstrumentCandidates] = {};
    for (uint32_t j = 0; j < t.nNotes; ++j) {
      const NotesFound& nj = t.notes[j];
      if (nj.endTime < winStart) continue;
      if (nj.startTime > winEnd) break;
      // There is no test for j == i here, so the note's own duration supports its present top.
      if (!takesPart(nj) || std::abs(nj.pitch[0].midiPitch - p) > 12) continue;
      const uint16_t top = groupOf(nj)->candidates[0].instrumentId;
      for (int m = 0; m < kTQInstrumentCandidates; ++m) {
        const uint16_t id = ci[m].instrumentId;
        if (id == 0 || id == kTQEmptyInstrumentId || id != top) continue;
        ++counts[m];
        durations[m] += nj.endTime - nj.startTime;
      }
    }
    if (counts[0] > 2) continue;
    HarmonicGroupInstrumentCandidate* slot = &buffer[size_t{i} * kTQInstrumentCandidates];
    const double base = durations[0];
    // The comparison uses the duration of the original top throughout, so if several candidates
    // qualify, the last one ends in front. Scores move along with their ids, and slot 0 need not
    // hold the highest score afterwards.
    for (int m = 1; m < kTQInstrumentCandidates; ++m)
      if (durations[m] >= 3 * base && durations[m] > 0) std::swap(slot[0], slot[m]);
  }
}

// Must use the same takesPart test that filled the buffer. The rows of other notes are still
// empty, and copying them would wipe candidates such as those of percussive groups.
void copyBack(const std::vector<HarmonicGroupInstrumentCandidate>& buffer) {
  TunewrightTrack& t = TQCurrentTrack();
  NTLockGuard lock(TQNotesGroupsNoiseMutex);
  for (uint32_t i = 0; i < t.nNotes; ++i)
    if (takesPart(t.notes[i]))
      std::memcpy(groupOf(t.notes[i])->candidates, &buffer[size_t{i} * kTQInstrumentCandidates],
                  sizeof(HarmonicGroupInstrumentCandidate) * kTQInstrumentCandidates);
}

}  // namespace

void TQCalculateInstrumentIdsForNotes(bool adaptToTrackFirst, bool smoothWithNeighbours) {
  if (g_TQCurrentTrack >= tunewrightTracks.nTracks) return;
  Hourglass_On();
  int progress = 0;
  char16_t title[256];
  UniLoadString(hInst, kStrIdentifyingInstruments, title, 256);
  OpenProgressDialog(title);
  UpdateProgressDialog(progress);
  // Undoes the disabling of an earlier run, so the first pass chooses from all instruments.
  if (adaptToTrackFirst) TQEnableAllInstruments();
  TQResetGroupFlags();
  identificationPass();
  progress += 30;
  UpdateProgressDialog(progress);
  if (adaptToTrackFirst) {
    // The second pass ranks every note again with the reduced set. The instruments stay disabled
    // when this function returns.
    adaptToTrack();
    identificationPass();
    progress += 30;
    UpdateProgressDialog(progress);
  }
  Hourglass_Off();
  if (!smoothWithNeighbours) {
    CloseProgressDialog();
    return;
  }
  TunewrightTrack& t = TQCurrentTrack();
  // One row of slots per note, indexed by note number: with eight slots, note 3 starts at 24.
  std::vector<HarmonicGroupInstrumentCandidate> buffer(size_t{t.nNotes} * kTQInstrumentCandidates, kEmpty);
  for (uint32_t i = 0; i < t.nNotes; ++i)
    if (takesPart(t.notes[i]))
      std::memcpy(&buffer[size_t{i} * kTQInstrumentCandidates], groupOf(t.notes[i])->candidates,
                  sizeof(HarmonicGroupInstrumentCandidate) * kTQInstrumentCandidates);
  for (int sweep = 0; sweep < 2; ++sweep) {
    smoothingSweep(sweep, buffer);
    // Copying back between sweeps lets the second one, and finalSwap after it, work on the
    // smoothed candidates.
    copyBack(buffer);
    progress += 5;
    UpdateProgressDialog(progress);
  }
  finalSwap(buffer);
  copyBack(buffer);
  progress += 5;
  UpdateProgressDialog(progress);
  CloseProgressDialog();
}
