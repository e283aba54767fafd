// The dominant-harmonic search of one grid: set-up, the carried strings, the
// passes over the blocks, the creation of a candidate's strings, and the
// descriptions and hand-on at the end.
#include "pitch/dominant_search.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <vector>

#include "audio_io/synthesis_tables.h"
#include "harmonics/slice_buffer.h"
#include "pitch/collisions.h"
#include "pitch/fundamental_fit.h"
#include "pitch/fundamental_workers.h"
#include "pitch/harmonic_positions.h"
#include "pitch/scratch_buffer.h"
#include "pitch/string_amplitudes.h"
#include "pitch/string_continuation.h"
#include "runtime/threads/threads.h"
#include "song/note_blocks.h"
#include "song/sample_blocks.h"
#include "song/song_model.h"
#include "spectrum/analysis_modes.h"
#include "spectrum/frequency_grid.h"
#include "spectrum/recognition.h"

bool g_TQCheckForNewNotesWhenFull = true;

namespace {

constexpr float kHighestFundamental = 3226.0f;  // Hz, of any candidate
constexpr uint32_t kStepsPerSemitone = 8;       // occupancy steps are eighth semitones
constexpr double kMinStringSeconds = 0.025;     // shortest string kept
constexpr double kReferenceSeconds = 0.05;      // a followed group's reference looks this far back
constexpr double kBandsPerHz = 1.0 / 40.0;      // the workers' peak bands are about 40 Hz wide
constexpr double kReplaceSamePitch = 1.8;       // a candidate on the top group's pitch must be this much louder
constexpr double kReplaceOctave = 1.3;          // ... on a lower octave or twelfth of it
constexpr double kTwoPi = 6.2831854820251465;
constexpr uint8_t kDiscard = kTQStringDiscarded | kTQStringFinished;

int32_t blocksIn(double seconds, double duration) {
  if (!(duration > 0.0)) return 1;
  return std::max(1, static_cast<int32_t>(seconds / duration + 0.5));
}

double angular(float f) {
  const double rate = TQCurrentTrack().waveFormat.samplesPerSec;
  return rate > 0.0 ? kTwoPi * f / rate : 0.0;
}

// A candidate fetched for a block and not yet settled.
struct Candidate {
  float frequency = 0.0f;
  double amplitude = 0.0;
};

class DominantSearch {
 public:
  DominantSearch(const float* samples, uint32_t sampleCount, uint32_t firstBlock, uint32_t endBlock,
                 HarmonicBlockDescription* const* descriptions, uint32_t* counts)
      : m_input(samples),
        m_count(sampleCount),
        m_first(static_cast<int32_t>(firstBlock)),
        m_end(static_cast<int32_t>(endBlock)),
        m_descriptions(descriptions),
        m_counts(counts) {}
  ~DominantSearch() {
    if (m_workersStarted) TQStopLoudestFundamentalWorkers();
    TQFreeLoudestFundamentalBlockInfo();
    TQFreeHarmonicPositionMemory(m_pool);
  }

  bool setUp();
  void loadCarriedStrings();
  void search();
  void describe();
  void handOn();

 private:
  int32_t gridOf(int32_t b) const { return std::min(m_G - 1, std::max(0, b - m_half)); }
  void markWanted(int32_t fromBuffer, int32_t toGrid) const {
    TQSetLoudestFundamentalBlockFlags(kTQBlockWanted, std::max(0, gridOf(fromBuffer)), toGrid, false);
  }
  // After the residual changed within a pass, the candidates of the blocks
  // after b are asked for again, so that every candidate the search reads
  // was found in the residual as it stands then.
  void askAgainAfter(int32_t b) const {
    if (gridOf(b) + 1 < m_G) markWanted(b + 1, m_G);
  }
  void countSounding(int32_t b, uint32_t& sounding, uint32_t& loud);
  void finishOff(const TQStringStack& entry);
  void finishOffTop();
  bool fetch(int32_t b, Candidate& c);
  void refuseBlock(int32_t gb);
  bool examine(int32_t b, const Candidate& c, TQFundamentalFit& fit);
  bool createStrings(int32_t b, const TQFundamentalFit& fit);
  void limitSounding(int32_t b);
  bool follow(int32_t b);

  // Input.
  const float* m_input;
  const uint32_t m_count;
  const int32_t m_first, m_end;
  HarmonicBlockDescription* const* m_descriptions;
  uint32_t* m_counts;

  // Parameters.
  int32_t m_N = 0, m_G = 0, m_half = 0, m_E = 0, m_L = 0;
  uint32_t m_W = 0;
  float m_s0 = 0.0f, m_Fmin = 0.0f;
  double m_minAudible = 0.0, m_r = 0.0, m_followFactor = 0.0, m_A = 0.0, m_B = 0.0;
  bool m_oneNote = false;

  // Working memory.
  TQScratch<float> m_residual, m_work, m_scratch;
  TQScratch<TQHarmonicString> m_strings;
  uint32_t m_nStrings = 0;
  std::vector<TQStringStack> m_stack;
  HarmonicPositionMemory m_pool{};
  TQScratch<uint8_t> m_availability;
  TQScratch<float> m_rawLevel, m_level;
  TQScratch<double> m_maxRaw, m_maxAmp;
  bool m_workersStarted = false;
  int32_t m_restart = 0;
};

bool DominantSearch::setUp() {
  const TunewrightTrack& t = TQCurrentTrack();
  m_N = static_cast<int32_t>(t.sampleBlockSize);
  m_G = static_cast<int32_t>(gridBlock.nBlocksPerGrid);
  m_half = m_G / 2;
  if (m_N <= 0 || m_G <= 0 || m_end <= m_first) return false;
  const double duration = t.sampleBlockDuration;
  const double R = t.waveFormat.samplesPerSec;

  // Frequency range and the eighth-semitone steps of the occupancy.
  double step, stepPerHarmonic, origin;
  uint32_t harmonics, topBlock, stepCount, minBlock, maxBlock;
  float lowest, highest;
  initialiseHarmonicGroupSearchParameters(step, stepPerHarmonic, origin, harmonics, topBlock, stepCount, lowest,
                                          highest, minBlock, maxBlock);
  m_Fmin = lowest;
  m_s0 = std::floor(getFloatSemitoneFromFrequency(m_Fmin, 440.0f));
  const float top = std::floor(getFloatSemitoneFromFrequency(std::max(gMaximumFrequency, m_Fmin), 440.0f));
  m_W = static_cast<uint32_t>(std::max(1.0f, (top - m_s0) * kStepsPerSemitone));

  // Constants of the track and thresholds of the notes sought.
  m_minAudible = TQCalcMinAudibleHarmonicAmpSV();
  m_E = std::min(
      m_half, static_cast<int32_t>(TQCalcSampleSizeForFrequency(gMinimumFrequency) / static_cast<double>(m_N) + 0.999));
  m_L = std::min(m_half, blocksIn(kMinStringSeconds, duration));
  m_oneNote = g_TQMaxSimultaneousNotes <= 1;
  m_r = g_TQMaxSimultaneousNotes <= 2 ? 0.125 : 0.03125;
  m_followFactor = g_TQMaxSimultaneousNotes <= 2 ? 0.0625 : 0.03125;
  m_A = m_oneNote ? 8.0 : 2.0;
  m_B = m_oneNote ? 8.0 : 0.1;

  // Working memory.
  const size_t padded = static_cast<size_t>(m_count) + TQSearchBufferPadding();
  const size_t cells = static_cast<size_t>(m_G) * m_W;
  if (!m_residual.allocate(padded) || !m_work.allocate(padded) || !m_scratch.allocate(padded) ||
      !m_strings.allocate(kTQMaxHarmonicStrings) || !m_availability.allocate(cells) || !m_rawLevel.allocate(cells) ||
      !m_level.allocate(cells) || !m_maxRaw.allocate(m_G) || !m_maxAmp.allocate(m_G) ||
      !TQCreateHarmonicPositionMemory(m_pool, kTQMaxHarmonicStrings, 2 * static_cast<uint32_t>(m_G)) ||
      !TQCreateLoudestFundamentalBlockInfo(static_cast<uint32_t>(m_G)))
    return false;
  std::memcpy(m_residual.p, m_input, sizeof(float) * m_count);
  std::memset(m_availability.p, 2, cells);
  m_stack.reserve(48 * static_cast<size_t>(m_G));

  // The workers and their blocks.
  {
    NTLockGuard lock(TQGetLoudestFundamentalInBlockMutex);
    for (int32_t g = 0; g < m_G; ++g) g_TQLoudestFundamentalInBlockInfo[g].lowestAcceptedAmplitude = -1.0;
  }
  const double bands = std::floor(R / 2.0 * kBandsPerHz + 0.5);
  uint32_t nb = 2;
  while (nb * 2 <= bands && nb * 2 <= 32768) nb *= 2;
  TQFundamentalWorkerShared shared{};
  shared.halfGrid = static_cast<uint32_t>(m_half);
  shared.nBands = nb;
  shared.bandWidth = static_cast<float>(R / 2.0 / nb);
  shared.minAudibleAmplitude = m_minAudible;
  shared.relativeThreshold = m_r;
  shared.nSteps = m_W;
  shared.minFrequency = m_Fmin;
  shared.maxFundamental = kHighestFundamental;
  shared.nSamples = m_count;
  shared.baseSemitone = m_s0;
  shared.stepsPerSemitone = kStepsPerSemitone;
  shared.positionsPerSlot = 2 * static_cast<uint32_t>(m_G);
  shared.residual = m_residual.p;
  shared.strings = m_strings.p;
  shared.availability = m_availability.p;
  shared.rawLevel = m_rawLevel.p;
  shared.maxRawAmplitude = m_maxRaw.p;
  shared.maxAmplitude = m_maxAmp.p;
  shared.nStrings = &m_nStrings;
  const uint32_t workers =
      TQLoudestFundamentalWorkerCount(g_NumberOfProcessorCores, g_TQMaxSimultaneousNotes, static_cast<uint32_t>(m_G));
  TQStartLoudestFundamentalWorkers(shared, workers);
  m_workersStarted = true;
  return true;
}

// The strings handed over by the previous grid become the first
// entries of the stack, the loudest group on top.
void DominantSearch::loadCarriedStrings() {
  NTLockGuard lock(TQHarmonicStringsMutex);
  const uint32_t carried = std::min(g_TQnPrevGridHarmonicStrings, kTQMaxHarmonicStrings);
  bool poolFull = false;
  for (uint32_t i = 0; i < carried; ++i) {
    TQHarmonicString& from = g_TQPrevGridHarmonicStrings[i];
    HarmonicPosition* slot = poolFull ? nullptr : TQAllocHarmonicPosition(m_pool);
    if (!slot) {
      poolFull = true;
    } else {
      TQHarmonicString& s = m_strings.p[m_nStrings++];
      s = from;
      s.nPositions = std::min(from.nPositions, m_pool.positionsPerSlot);
      if (from.positions) std::memcpy(slot, from.positions, sizeof(HarmonicPosition) * s.nPositions);
      s.positions = slot;
    }
    std::free(from.positions);
    from.positions = nullptr;
  }
  g_TQnPrevGridHarmonicStrings = 0;

  TQHarmonicString* S = m_strings.p;
  const uint32_t n = m_nStrings;
  const auto same = [&](uint32_t i, uint32_t j) {
    return S[i].groupId == S[j].groupId && S[i].subGroupId == S[j].subGroupId;
  };
  // One reference per series.
  for (uint32_t i = 0; i < n; ++i) S[i].finishedOffMark = 0;
  for (uint32_t a = 0; a < n; ++a) {
    if (S[a].finishedOffMark) continue;
    for (uint32_t j = 0; j < n; ++j) {
      if (j == a || !same(a, j)) continue;
      S[a].carriedAmplitude += S[j].carriedAmplitude;
      S[a].referenceAmplitude = std::max(S[a].referenceAmplitude, S[j].referenceAmplitude);
    }
    for (uint32_t j = 0; j < n; ++j)
      if (same(a, j)) {
        S[j].carriedAmplitude = S[a].carriedAmplitude;
        S[j].referenceAmplitude = S[a].referenceAmplitude;
        S[j].finishedOffMark = 1;
      }
  }
  // Quietest first.
  for (bool swapped = n > 1; swapped;) {
    swapped = false;
    for (uint32_t i = 0; i + 1 < n; ++i)
      if (S[i].referenceAmplitude > S[i + 1].referenceAmplitude) {
        std::swap(S[i], S[i + 1]);
        swapped = true;
      }
  }
  // The stack, sub-groups below their main series.
  for (uint32_t i = 0; i < n; ++i) S[i].finishedOffMark = 0;
  const auto push = [&](uint32_t i) {
    TQStringStack e{m_first,         m_first, S[i].referenceAmplitude, S[i].carriedAmplitude, S[i].groupId,
                    S[i].subGroupId, -1};
    double table[kTQMaxPositions];
    int32_t indices[kTQMaxPositions];
    TQCreateAdjustedAmplitudeTable(S, n, e.groupId, m_first - 1, table, indices, {.setFundamental = true},
                                   e.subGroupId);
    for (uint32_t j = 0; j < n; ++j)
      if (same(i, j)) S[j].finishedOffMark = 1;
    m_stack.push_back(e);
  };
  for (uint32_t i = 0; i < n; ++i) {
    if (S[i].finishedOffMark) continue;
    if (S[i].subGroupId == 0) {
      for (uint32_t j = i + 1; j < n; ++j)
        if (!S[j].finishedOffMark && S[j].groupId == S[i].groupId && S[j].subGroupId > 0) push(j);
      push(i);
    } else {
      push(i);
    }
  }
  for (uint32_t i = 0; i < n; ++i) S[i].finishedOffMark = 0;
}

// The groups sounding at b, and how many of them are loud. Each group is
// counted once; the marks are the search's own (the strings' counted flag
// would be a write the workers could see while they copy strings).
void DominantSearch::countSounding(int32_t b, uint32_t& sounding, uint32_t& loud) {
  sounding = loud = 0;
  const TQHarmonicString* S = m_strings.p;
  std::vector<uint8_t> counted(m_nStrings, 0);
  for (uint32_t i = 0; i < m_nStrings; ++i) {
    const TQHarmonicString& s = S[i];
    if (counted[i] || s.firstBlock > b) continue;
    const bool covers = s.firstBlock + static_cast<int32_t>(s.nPositions) > b;
    if (!covers && s.finishedOffMark) continue;
    double latest = 0.0, peaks = 0.0;
    for (uint32_t j = 0; j < m_nStrings; ++j) {
      const TQHarmonicString& o = S[j];
      if (o.groupId != s.groupId) continue;
      counted[j] = 1;
      // Its latest position as of block b: a string followed or
      // finished beyond b is judged by where it stands at b.
      if (o.nPositions > 0 && o.firstBlock <= b) {
        const int32_t k = std::min(b - o.firstBlock, static_cast<int32_t>(o.nPositions) - 1);
        latest += o.positions[k].amplitude;
      }
      peaks += o.peakAmplitude;
    }
    ++sounding;
    if (latest > peaks / (m_oneNote ? 4.0 : 16.0)) ++loud;
  }
}

void DominantSearch::finishOff(const TQStringStack& entry) {
  TQFinishOffStringStack(entry, m_strings.p, m_nStrings, m_residual.p, m_work.p, 0, m_first, m_end, m_pool, m_E,
                         m_availability.p, m_rawLevel.p, m_level.p, m_maxRaw.p, m_maxAmp.p, static_cast<uint32_t>(m_L),
                         0, m_W, m_half, static_cast<int32_t>(m_s0), static_cast<int32_t>(kStepsPerSemitone));
}

void DominantSearch::finishOffTop() {
  const TQStringStack top = m_stack.back();
  m_stack.pop_back();
  finishOff(top);
}

// The worker's candidate for block b, checked against the loudness already
// found near it; false when refused (the block's lowest accepted amplitude
// then becomes 0).
bool DominantSearch::fetch(int32_t b, Candidate& c) {
  const int32_t gb = gridOf(b);
  c = Candidate{};
  if (!TQWaitUntilLoudestPeakInBlockAvailable(static_cast<uint32_t>(gb))) return false;
  const double floor = std::max(m_minAudible, m_r * TQLocalMaxAmp(m_maxRaw.p, static_cast<uint32_t>(gb)));
  NTLockGuard lock(TQGetLoudestFundamentalInBlockMutex);
  TQLoudestFundamentalInBlockInfo& r = g_TQLoudestFundamentalInBlockInfo[gb];
  const float f = r.peakFrequency;
  const double a = r.peakAmplitude;
  if (f == 0.0f || adjustMagnitudeForEquivalentLoudness(a, f) < floor ||
      (r.lowestAcceptedAmplitude != -1.0 && r.lowestAcceptedAmplitude < floor)) {
    r.lowestAcceptedAmplitude = 0.0;
    return false;
  }
  r.lowestAcceptedAmplitude = r.lowestAcceptedAmplitude == -1.0 ? a : std::min(r.lowestAcceptedAmplitude, a);
  c.frequency = f;
  c.amplitude = a;
  return true;
}

void DominantSearch::refuseBlock(int32_t gb) { TQSetLoudestFundamentalBlockFlags(kTQBlockDone, gb, -1, false); }

// Whether a held candidate becomes a group of its own here; fit
// receives its reading.
bool DominantSearch::examine(int32_t b, const Candidate& c, TQFundamentalFit& fit) {
  const int32_t gb = gridOf(b);
  double peakPower = 0.0;
  float peakPhase = kTQNoValue;
  // The peak's power and phase are the worker's, measured for its fit of
  // the block: read once that fit is stored, not whatever the record held
  // before it.
  if (!TQWaitUntilLoudestFundamentalInBlockAvailable(static_cast<uint32_t>(gb))) return false;
  {
    NTLockGuard lock(TQGetLoudestFundamentalInBlockMutex);
    const TQLoudestFundamentalInBlockInfo& r = g_TQLoudestFundamentalInBlockInfo[gb];
    if (r.peakHarmonic >= 1 && r.peakHarmonic <= kTQMaxPositions) {
      peakPower = r.removedPowers[r.peakHarmonic - 1];
      peakPhase = r.phases[r.peakHarmonic - 1];
    }
  }
  if (!TQGetPeakFreqContext(m_residual.p, b, m_strings.p, m_nStrings, c.frequency, c.amplitude, peakPower, peakPhase,
                            fit, m_availability.p, m_rawLevel.p, m_maxAmp.p, m_r, m_scratch.p,
                            static_cast<uint32_t>(m_half), m_minAudible, m_W, m_Fmin, kHighestFundamental, m_count,
                            m_s0, kStepsPerSemitone))
    return false;
  const double P = fit.powerUsed;

  // A louder fundamental under the group being followed replaces it.
  if (!m_stack.empty()) {
    const TQStringStack& top = m_stack.back();
    if (top.subGroupId == 0) {
      const int32_t i0 = TQFirstStringWithGroupId(m_strings.p, static_cast<int32_t>(m_nStrings), top.groupId, 0);
      if (i0 >= 0 && fit.fundamental > 0.0f) {
        const TQHarmonicString& s0 = m_strings.p[i0];
        const float Ft = s0.fundamental;
        const int32_t k = static_cast<int32_t>(Ft / fit.fundamental + 0.5f);
        if (k > 0 && std::fabs(Ft - k * fit.fundamental) < Ft / g_TQFreqAccuracyDivisor) {
          const bool replace =
              k == 1 ? P > kReplaceSamePitch * top.referencePower
                     : (P > kReplaceOctave * top.referencePower || static_cast<int32_t>(s0.nPositions) < m_L);
          if (replace) {
            const int32_t group = top.groupId;
            {
              NTLockGuard lock(TQHarmonicStringsMutex);
              for (uint32_t i = 0; i < m_nStrings; ++i)
                if (m_strings.p[i].groupId == group) m_strings.p[i].flags |= kDiscard;
            }
            finishOffTop();
            askAgainAfter(b);
          }
        }
      }
    }
    if (!m_stack.empty() && P < m_A * m_stack.back().referencePower) return false;
  }

  // Audible beside what was found near it.
  const double loudest =
      adjustMagnitudeForEquivalentLoudness(TQLoudestHarmonicAmp(fit.amplitudes, fit.type), fit.refinedPeakFrequency);
  if (loudest < std::max(m_minAudible, m_r * TQLocalMaxAmp(m_maxAmp.p, static_cast<uint32_t>(gb)))) return false;

  // Not a series already followed.
  for (const TQStringStack& e : m_stack) {
    bool duplicate = false, near = false;
    for (uint32_t i = 0; i < m_nStrings; ++i) {
      const TQHarmonicString& s = m_strings.p[i];
      if (s.groupId != e.groupId || s.subGroupId != e.subGroupId || s.type != fit.type || s.firstBlock > b ||
          s.nPositions == 0)
        continue;
      int32_t k = b - s.firstBlock;
      if (k >= static_cast<int32_t>(s.nPositions)) {
        if (b > m_half) continue;
        k = static_cast<int32_t>(s.nPositions) - 1;
      }
      const HarmonicPosition& p = s.positions[k];
      const float implied = TQFundamental(s, static_cast<uint32_t>(k));
      if (std::fabs(fit.fundamental - implied) < implied / g_TQFreqAccuracyDivisor) duplicate = true;
      if (std::fabs(p.frequency - c.frequency) < p.frequency / halfSemitoneDivisor) near = true;
    }
    if (duplicate && (fit.groupId >= 0 || near)) return false;
  }
  return true;
}

// The candidate's strings and its stack entry; false when none
// could be made.
bool DominantSearch::createStrings(int32_t b, const TQFundamentalFit& fit) {
  NTLockGuard lock(TQHarmonicStringsMutex);
  TQHarmonicString* S = m_strings.p;
  int32_t group, sub;
  double loudest = TQLoudestHarmonicAmp(fit.amplitudes, fit.type);
  if (fit.groupId < 0) {
    if (g_TQHarmonicStringGroupId < 0 || g_TQHarmonicStringGroupId == INT32_MAX) return false;
    group = ++g_TQHarmonicStringGroupId;
    sub = 0;
  } else {
    group = fit.groupId;
    sub = TQGetNextSubGroupId(S, static_cast<int32_t>(m_nStrings), group);
    double table[kTQMaxPositions];
    int32_t indices[kTQMaxPositions];
    TQCreateAdjustedAmplitudeTable(S, m_nStrings, group, b, table, indices, {.soft = true}, -1);
    loudest = std::max(loudest, TQLoudestHarmonicAmp(table, fit.type));
  }
  const double T = std::max(loudest / 128.0, m_minAudible);

  const uint32_t before = m_nStrings;
  for (uint32_t h = 1; h <= TQMaxPosition(fit.type); ++h) {
    if (!(fit.amplitudes[h - 1] >= T || h == fit.peakHarmonic)) continue;
    if (m_nStrings >= kTQMaxHarmonicStrings) break;
    HarmonicPosition* positions = TQAllocHarmonicPosition(m_pool);
    if (!positions) break;
    TQHarmonicString& s = S[m_nStrings++];
    s = TQHarmonicString{};
    s.positions = positions;
    s.nPositions = 1;
    s.firstBlock = s.startBlock = b;
    s.groupId = group;
    s.subGroupId = sub;
    s.fundamental = fit.fundamental;
    s.type = fit.type;
    s.inharmonicity = fit.inharmonicity;
    s.harmonicNumber = static_cast<uint8_t>(h);
    s.flags = h == fit.peakHarmonic ? kTQStringPeakHarmonic : 0;
    s.stringId = g_TQHarmonicStringId++;
    s.peakAmplitude = fit.amplitudes[h - 1];
    s.handOnBlock = 0;
    HarmonicPosition& p = positions[0];
    p = HarmonicPosition{};
    p.amplitude = fit.amplitudes[h - 1];
    p.rawAmplitude = fit.rawAmplitudes[h - 1];
    p.frequency = TQHarmonicOrModeFreq(h, fit.type, fit.inharmonicity, fit.fundamental);
    p.offset = 0.0f;
    p.phase = fit.phases[h - 1] == kTQNoValue ? 0.0f : static_cast<float>(TQ2PIAngleRange(fit.phases[h - 1]));
    p.reference = -1;
    p.fitStart = m_N * b;
    p.fitEnd = p.fitStart + static_cast<int32_t>(TQCalcSampleSizeForFrequency(p.frequency));
    p.count = 1;
    p.removedPower = fit.removedPowers[h - 1];
  }
  if (m_nStrings == before) return false;

  // The group's other series take the new stretch, each position
  // keeping its phase at the block's centre. A finished series retuned
  // here may already have been copied by a worker fitting a block ahead;
  // that does not reach the search: the implied fundamental and the phase
  // at each block's centre stay as they were, and a worker's fit that
  // takes partials from a finished group is read again by the search
  // (TQGetPeakFreqContext) from the strings as they stand.
  if (fit.groupId >= 0) {
    for (uint32_t i = 0; i < before; ++i) {
      TQHarmonicString& s = S[i];
      if (s.groupId != group || s.subGroupId == sub || s.inharmonicity == fit.inharmonicity) continue;
      for (uint32_t k = 0; k < s.nPositions; ++k) {
        HarmonicPosition& p = s.positions[k];
        const float F = TQFundamental(s, k);
        const float f = TQHarmonicOrModeFreq(s.harmonicNumber, s.type, fit.inharmonicity, F);
        if (f != p.frequency && p.phase != kTQNoValue)
          p.phase = static_cast<float>(TQ2PIAngleRange(p.phase + (angular(p.frequency) - angular(f)) * m_N / 2.0));
        p.frequency = f;
      }
      s.inharmonicity = fit.inharmonicity;
    }
  }

  // The candidate's entry goes on top of the stack.
  TQStringStack e{};
  e.startBlock = b;
  e.nextBlock = b + 1;
  e.referenceAmplitude = TQLoudestHarmonicAmp(fit.rawAmplitudes, fit.type);
  e.referencePower = fit.powerUsed;
  e.groupId = group;
  e.subGroupId = sub;
  e.collisionBlock = -1;
  m_stack.push_back(e);
  return true;
}

// While more groups sound than are sought, the group at the bottom of
// the stack gives way.
void DominantSearch::limitSounding(int32_t b) {
  uint32_t sounding, loud;
  countSounding(b, sounding, loud);
  while (m_stack.size() > 1 && sounding > static_cast<uint32_t>(std::max(1, g_TQMaxSimultaneousNotes))) {
    const int32_t group = m_stack.front().groupId;
    {
      NTLockGuard lock(TQHarmonicStringsMutex);
      for (uint32_t i = 0; i < m_nStrings; ++i)
        if (m_strings.p[i].groupId == group) m_strings.p[i].flags |= kDiscard;
    }
    std::vector<TQStringStack> kept;
    for (const TQStringStack& e : m_stack) {
      if (e.groupId == group)
        finishOff(e);
      else
        kept.push_back(e);
    }
    m_stack.swap(kept);
    askAgainAfter(b);
    countSounding(b, sounding, loud);
  }
}

// The follow step: the top entry's group continued into block b; false when
// it has faded.
bool DominantSearch::follow(int32_t b) {
  TQStringStack& top = m_stack.back();
  const int32_t gb = gridOf(b);
  int32_t block = b;
  bool ok;
  // The workers copy finished-off strings under the strings lock; when
  // the group being followed has some (a finished further series), its
  // step is taken under that lock too.
  bool touchesFinished = false;
  for (uint32_t i = 0; i < m_nStrings && !touchesFinished; ++i)
    touchesFinished = m_strings.p[i].groupId == top.groupId && m_strings.p[i].finishedOffMark;
  std::optional<NTLockGuard> hold;
  if (touchesFinished) hold.emplace(TQHarmonicStringsMutex);
  if (top.subGroupId == 0)
    ok = TQLocateNextFrequency(m_strings.p, m_nStrings, top.groupId, 0.0f, m_residual.p, m_work.p, nullptr, m_count,
                               b * m_N, static_cast<uint32_t>(m_half), nullptr, 0, m_level.p, m_maxAmp.p,
                               m_followFactor, static_cast<uint32_t>(gb), block, static_cast<int32_t>(m_s0),
                               static_cast<int32_t>(kStepsPerSemitone), m_W, m_Fmin, kHighestFundamental, m_minAudible);
  else
    ok = TQSetNextFrequency(m_strings.p, m_nStrings, top.groupId, top.subGroupId, 0.0f, m_residual.p, m_work.p, nullptr,
                            m_count, b * m_N, static_cast<uint32_t>(m_half), nullptr, 0, 0, block, m_minAudible);
  hold.reset();
  if (!ok) return false;

  // The entry's reference: its series' loudest raw partial and corrected
  // power over the last 50 ms.
  top.referenceAmplitude = top.referencePower = 0.0;
  const int32_t i0 =
      TQFirstStringWithGroupId(m_strings.p, static_cast<int32_t>(m_nStrings), top.groupId, top.subGroupId);
  const int32_t from = std::max(i0 >= 0 ? m_strings.p[i0].firstBlock : b,
                                b - blocksIn(kReferenceSeconds, TQCurrentTrack().sampleBlockDuration));
  double table[kTQMaxPositions];
  int32_t indices[kTQMaxPositions];
  for (int32_t i = from; i <= b; ++i) {
    TQCreateAdjustedAmplitudeTable(m_strings.p, m_nStrings, top.groupId, i, table, indices, {.raw = true}, -1);
    for (uint32_t h = 0; h < kTQMaxPositions; ++h)
      if (indices[h] >= 0 && m_strings.p[indices[h]].subGroupId == top.subGroupId)
        top.referenceAmplitude = std::max(top.referenceAmplitude, table[h]);
    TQCreateAdjustedAmplitudeTable(m_strings.p, m_nStrings, top.groupId, i, table, indices, {.soft = true}, -1);
    double sum = 0.0;
    for (uint32_t h = 0; h < kTQMaxPositions; ++h)
      if (indices[h] >= 0 && m_strings.p[indices[h]].subGroupId == top.subGroupId) sum += table[h];
    top.referencePower = std::max(top.referencePower, sum);
  }
  {
    NTLockGuard lock(TQHarmonicStringsMutex);
    TQCreateAdjustedAmplitudeTable(m_strings.p, m_nStrings, top.groupId, b, table, indices, {.setFundamental = true},
                                   -1);
  }
  top.nextBlock = b + 1;
  return true;
}

// Passes over the blocks until no new group is found.
void DominantSearch::search() {
  m_restart = m_first;
  const int32_t stackLimit = 48 * m_G;
  for (;;) {
    if (g_TQLoudestFundamentalSearchAborted) return;
    // A pass resumes the top entry, or starts at the restart block.
    int32_t b = std::max(m_first, m_stack.empty() ? m_restart : m_stack.back().nextBlock);
    markWanted(b, m_G);  // grid blocks from b's on
    int32_t pending = 0;
    Candidate held;

    // Block by block: a search step, then the follow step.
    for (;;) {
      const int32_t until = std::max(m_end + m_E, (m_stack.empty() ? 0 : m_stack.back().startBlock) + m_L);
      if (b >= until || g_TQLoudestFundamentalSearchAborted) break;
      bool accepted = false, skipFollow = false;
      if (b < m_end && static_cast<int32_t>(m_stack.size()) < stackLimit && m_nStrings < kTQMaxHarmonicStrings) {
        const int32_t gb = gridOf(b);
        uint32_t sounding, loud;
        countSounding(b, sounding, loud);
        bool mayFetch = false;
        if (m_stack.empty() || pending <= b) {
          if (m_stack.empty() && pending > b) markWanted(b, gridOf(pending));
          int32_t removedEnd = 0;
          const TQCollisionResult result =
              m_stack.empty() ? kTQNoCollision
                              : TQCheckForCollision(m_residual.p, m_work.p, m_first, m_end, b, m_strings.p, m_nStrings,
                                                    0, m_pool, m_stack.data(), static_cast<int32_t>(m_stack.size()) - 1,
                                                    m_availability.p, m_rawLevel.p, m_level.p, m_maxRaw.p, m_maxAmp.p,
                                                    0, m_W, m_half, static_cast<int32_t>(m_s0),
                                                    static_cast<int32_t>(kStepsPerSemitone), &removedEnd);
          if (result == kTQCollisionStop) break;
          if (result == kTQCollisionRemoved)
            pending = removedEnd;
          else
            mayFetch = g_TQCheckForNewNotesWhenFull || !(sounding >= static_cast<uint32_t>(g_TQMaxSimultaneousNotes) &&
                                                         loud >= static_cast<uint32_t>(g_TQMaxSimultaneousNotes));
        }
        if (mayFetch && !fetch(b, held)) {
          held = Candidate{};
          if (m_stack.empty()) skipFollow = true;
        }
        // The gate.
        if (!skipFollow && held.amplitude > 0.0) {
          const bool open =
              m_stack.empty() || (pending <= b && held.amplitude >= m_B * m_stack.back().referenceAmplitude);
          if (!open) {
            refuseBlock(gb);
          } else {
            TQFundamentalFit fit;
            if (examine(b, held, fit)) {
              const bool emptyStack = m_stack.empty();
              if (createStrings(b, fit)) {
                if (m_oneNote || (emptyStack && fit.groupId < 0)) m_restart = b;
                if (fit.groupId < 0) limitSounding(b);
                accepted = true;
              }
            }
            held = Candidate{};
          }
        }
      }
      if (accepted) {
        ++b;
        continue;
      }
      if (!m_stack.empty() && !skipFollow) {
        if (!follow(b)) break;
      }
      ++b;
    }

    // End of the pass: the top entry is finished off.
    TQSetLoudestFundamentalBlockFlags(kTQBlockIdle, -1, -1, false);
    if (m_stack.empty()) return;
    finishOffTop();
    if (!m_stack.empty()) continue;
    if (m_oneNote) return;
  }
}

// Every position of a string long enough, as a description of its block.
void DominantSearch::describe() {
  for (uint32_t i = 0; i < m_nStrings; ++i) {
    const TQHarmonicString& s = m_strings.p[i];
    if (static_cast<int32_t>(s.nPositions) < m_L) continue;
    for (uint32_t k = 0; k < s.nPositions; ++k) {
      const int32_t b = s.firstBlock + static_cast<int32_t>(k);
      if (b < m_first || b >= m_end) continue;
      const int32_t gb = b - m_first;
      uint32_t& n = m_counts[gb];
      if (n >= kTQMaxBlockDescriptions) continue;
      const HarmonicPosition& p = s.positions[k];
      HarmonicBlockDescription& d = m_descriptions[gb][n++];
      d = HarmonicBlockDescription{};
      d.frequency = p.frequency;
      d.phase = p.phase;
      d.offset = p.offset;
      d.amplitude = d.amplitude2 = p.amplitude;
      d.removedPower = p.removedPower;
      d.mark = 0;
      d.stringId = s.stringId;
      d.groupId = s.groupId;
      d.subGroupId = s.subGroupId;
      d.harmonicNumber = s.harmonicNumber;
      d.fundamental = TQFundamental(s, k);
      d.inharmonicity = s.inharmonicity;
      d.type = s.type;
      d.finishedOffMark = s.finishedOffMark;
      d.carriedAmplitude = s.carriedAmplitude;
      d.handOnBlock = s.handOnBlock;
    }
  }
}

// Strings still sounding at the grid's end go on into the next grid,
// with the last few positions as their history.
void DominantSearch::handOn() {
  NTLockGuard lock(TQHarmonicStringsMutex);
  for (uint32_t i = 0; i < m_nStrings && g_TQnNextGridHarmonicStrings < kTQMaxHarmonicStrings; ++i) {
    const TQHarmonicString& s = m_strings.p[i];
    const int32_t n = static_cast<int32_t>(s.nPositions);
    if ((s.flags & kTQStringDiscarded) || n < m_L || s.firstBlock >= m_end || s.firstBlock + n < m_end) continue;
    const int32_t kept = std::min(m_end - s.firstBlock, m_E);
    if (kept <= 0) continue;
    auto* positions = static_cast<HarmonicPosition*>(std::malloc(sizeof(HarmonicPosition) * kept));
    if (!positions) continue;
    std::memcpy(positions, s.positions + (m_end - s.firstBlock - kept), sizeof(HarmonicPosition) * kept);
    for (int32_t k = 0; k < kept; ++k) {
      positions[k].fitStart -= m_G * m_N;
      positions[k].fitEnd -= m_G * m_N;
    }
    TQHarmonicString& t = g_TQNextGridHarmonicStrings[g_TQnNextGridHarmonicStrings++];
    t = s;
    t.positions = positions;
    t.nPositions = static_cast<uint32_t>(kept);
    t.firstBlock = m_half - kept;
    t.startBlock = s.startBlock - m_G;
    t.handOnBlock = std::max(m_first, s.handOnBlock - m_G);
    t.referenceAmplitude = positions[kept - 1].rawAmplitude;
    t.carriedAmplitude = positions[kept - 1].amplitude;
    t.flags &= static_cast<uint8_t>(~kTQStringFinished);
  }
}

}  // namespace

bool TQLocateDominantHarmonics(const float* samples, uint32_t sampleCount, uint32_t firstBlock, uint32_t endBlock,
                               HarmonicBlockDescription* const* descriptions, uint32_t* counts) {
  DominantSearch search(samples, sampleCount, firstBlock, endBlock, descriptions, counts);
  if (!search.setUp()) return false;
  search.loadCarriedStrings();
  search.search();
  search.describe();
  search.handOn();
  return true;
}

void TQReleaseCarriedHarmonicStrings() {
  NTLockGuard lock(TQHarmonicStringsMutex);
  for (uint32_t i = 0; i < g_TQnPrevGridHarmonicStrings && i < kTQMaxHarmonicStrings; ++i) {
    std::free(g_TQPrevGridHarmonicStrings[i].positions);
    g_TQPrevGridHarmonicStrings[i].positions = nullptr;
  }
  g_TQnPrevGridHarmonicStrings = 0;
}
