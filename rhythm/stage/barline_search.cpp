// The barline stage: the regular grid at the song tempo, aligned barlines,
// barlines from the bar-length predictor (prediction.h), and the threaded
// barline search, which tries tempo hypotheses bar by bar, looks 8 bars
// ahead and scores each candidate set of barlines against the onsets of the
// notes, how strongly their instruments mark beats and the loudness of the
// track (the onsets alone when its notes have no waves). A first search
// takes the tempo and the downbeat of its first bar from the evidence of
// the notes (metre_evidence.h) rather than from the loudness of trial
// upbeats. The search runs on one worker thread; the calling entry point
// waits for the thread to report back on a semaphore (it never sleep-polls
// while it holds the song's locks). The thread takes no lock: it reads the
// notes through its record and writes the barlines through the track view
// while its caller, which holds the locks, waits.
#include <algorithm>
#include <cmath>
#include <map>
#include <optional>
#include <set>

#include "rhythm/solver/rhythm_storage.h"
#include "rhythm/stage/metre_evidence.h"
#include "rhythm/stage/prediction.h"
#include "rhythm/stage/rhythm_stage.h"
#include "rhythm/stage/stage_calls.h"
#include "song/harmonic_group.h"
#include "song/note_order.h"
#include "song/note_queries.h"
#include "song/song_model.h"

std::vector<std::uint32_t> BLP_TQNotes_CT;
unsigned g_TQPerformedTempoCode = 0;
std::uint8_t g_TQAudioProcessingStageProgress = 0;

namespace {

constexpr float kMinBeatImportance = 0.1f;
constexpr float kFirstTempo = 90.0f;  // beats per minute of the first search
constexpr float kLowTempo = 50.0f, kHighTempo = 180.0f;
constexpr float kTempoStep = 5.0f;
constexpr unsigned kLookAhead = 8;  // bars
constexpr unsigned kUpbeatTrials = 16;
// A first downbeat this far after the first onset makes bar 0 a pickup.
constexpr float kPickupTolerance = 0.07f;  // seconds
// On the grid, the most the bar length changes from one bar to the next
// and the most it moves from the opening bar length.
constexpr float kTempoFollowPerBar = 0.01f;
constexpr float kTempoFollowRange = 0.2f;
// A note ending less than this share of a beat after the final barline is
// dying away and needs no bar of its own.
constexpr float kReleaseBeats = 0.25f;

struct TQBarlinePredictionThreadInfo {
  const float* starts = nullptr;
  const float* importance = nullptr;
  const std::uint32_t* present = nullptr;
  const double* amplitude = nullptr;
  const int* pitches = nullptr;  // each note's lowest MIDI pitch, 0 unknown
  Talvest::CTimeSig sig;
  unsigned nBarlines = 0;
  float barlines[kTQMaxBarlines] = {};
  float firstTime = 0;
  double score = -1.0;
  unsigned index = 0;
  unsigned nNotes = 0;
  const float* ends = nullptr;  // performed ends, for the end test
  bool loudness = true;         // the amplitude table holds loudness at the notes
  MPSemaphoreID done = nullptr;
  float minBeatImportance = kMinBeatImportance;  // least importance of a barline candidate
  float openingTempo = 0;  // the first bar's tempo from the notes' evidence; 0 none
};

using Key = std::pair<std::pair<float, float>, unsigned>;
struct Caches {
  std::map<Key, double> s1, s2, s3;
};

bool counts(const TQBarlinePredictionThreadInfo& r, unsigned i) { return r.present[i] && r.importance[i] != 0.0f; }
bool beatNote(const TQBarlinePredictionThreadInfo& r, unsigned i) {
  return r.present[i] && r.importance[i] >= r.minBeatImportance;
}

double weightScore(double sum, double weights) { return weights > 0 ? sum / weights : 0.0; }

// Whether a note sounds past the final barline by more than `release`: a
// note that ends just after it is the bar's last note dying away, not
// music of another bar. A note that starts on the barline (or nearer it than
// half the release, where it is written on the next downbeat) and ends after
// it is music of the next bar however short it is: it needs that bar to be
// written at all.
bool notesAfterFinalBarline(const TQBarlinePredictionThreadInfo& r, float release) {
  if (r.nBarlines == 0) return true;
  const float barline = r.barlines[r.nBarlines - 1];
  for (unsigned i = r.nNotes > 32 ? r.nNotes - 32 : 0; i < r.nNotes; ++i) {
    const TQFloat end(r.ends[i]);
    if (end > barline + release) return true;
    if (end > barline && TQFloat(r.starts[i]) > barline - release / 2) return true;
  }
  return false;
}

double salience(const TQBarlinePredictionThreadInfo& r, float p, float from, float to) {
  if (p < 0) return 0.0;
  const double a0 = TQTotalAmpAtTime(r.amplitude, p);
  double lo = a0, hi = a0;
  for (float t = from; t <= to; t += 0.01f) {
    if (t < 0) continue;
    const double a = TQTotalAmpAtTime(r.amplitude, t);
    lo = std::min(lo, a);
    hi = std::max(hi, a);
  }
  return hi > lo ? (a0 - lo) / (hi - lo) : 0.0;
}

void scoreNoteAgainstPosition(const TQBarlinePredictionThreadInfo& r, unsigned i, float p, float tol, double divisor,
                              double& s1, double& s2) {
  const float d = std::fabs(p - r.starts[i]);
  if (d >= tol) return;
  const double closeness = (tol - d) / tol;
  const double weight = closeness * r.importance[i] / divisor;
  s1 += closeness * weight;
  s2 += weight;
}

void scoreBarline(const TQBarlinePredictionThreadInfo& r, unsigned cursor, float len, float b, unsigned firstBar,
                  double& s1, double& s2, double& s3) {
  s1 = s2 = s3 = 0;
  const double bpm = TQRhythm_CalculateBPM(r.sig, len);
  const float beat = bpm > 0 ? static_cast<float>(60.0 / bpm) : len;
  unsigned positions = 0;
  if (firstBar) {
    for (unsigned i = 0; i < r.nNotes; ++i) {
      if (!counts(r, i)) continue;
      scoreNoteAgainstPosition(r, i, r.firstTime, beat, 1.0, s1, s2);
      if (r.starts[i] > r.firstTime + 2 * beat) break;
    }
    s3 += r.firstTime < 0 ? 0.0 : salience(r, r.firstTime, r.firstTime, r.firstTime + len / 2);
    positions = 1;
  }
  unsigned rangeStart = cursor, rangeEnd = r.nNotes;
  for (unsigned i = cursor; i < r.nNotes; ++i) {
    if (!counts(r, i)) continue;
    if (r.starts[i] < b - len - beat) rangeStart = i + 1;
    scoreNoteAgainstPosition(r, i, b, beat, 1.0, s1, s2);
    if (r.starts[i] > b + 2 * beat) {
      rangeEnd = i;
      break;
    }
  }
  s3 += salience(r, b, b - len / 2, b + len / 2);
  ++positions;
  const int upper = r.sig.upperDivisions();
  const int D = upper ? upper : r.sig.divisions();
  auto scorePosition = [&](float p, float tol, double divisor) {
    for (unsigned i = rangeStart; i < rangeEnd; ++i) {
      if (!counts(r, i)) continue;
      scoreNoteAgainstPosition(r, i, p, tol, divisor, s1, s2);
      if (r.starts[i] > b + 2 * beat) break;
    }
    s3 += salience(r, p, p - len / 2, p + len / 2) / divisor;
    ++positions;
  };
  for (int k = 0; k < D; ++k) {
    const float p = b - k * len / D;
    if (k > 0) scorePosition(p, beat / D, D);
    if (upper) {
      const int E = r.sig.divisions();
      const int F = D * E;
      for (int m = 1; m < E; ++m) scorePosition(p - m * len / F, beat / F, F);
    }
  }
  s3 /= positions;
}

double scoreBarlineSet(const TQBarlinePredictionThreadInfo& r, Caches& caches, unsigned cursor, unsigned barIndex,
                       unsigned count) {
  float prev = barIndex == 0 ? r.firstTime : r.barlines[barIndex - 1];
  double A = 0, B = 0, C = 0, bpmSum = 0;
  for (unsigned j = 0; j < count; ++j) {
    const float b = r.barlines[barIndex + j];
    const float len = b - prev;
    bpmSum += TQRhythm_CalculateBPM(r.sig, len);
    if (barIndex + j >= 2) {
      const float past = r.barlines[barIndex + j - 2];
      while (cursor < r.nNotes && r.starts[cursor] < past) ++cursor;
    }
    const unsigned flag = (j == 0 && barIndex == 0) ? 1u : 0u;
    const Key key{{prev, b}, flag};
    double s1, s2, s3;
    auto it = caches.s1.find(key);
    if (it != caches.s1.end()) {
      s1 = it->second;
      s2 = caches.s2[key];
      s3 = caches.s3[key];
    } else {
      scoreBarline(r, cursor, len, b, flag, s1, s2, s3);
      caches.s1[key] = s1;
      caches.s2[key] = s2;
      caches.s3[key] = s3;
    }
    const double w = 1.0 - 0.1 * j;
    A += w * s1;
    B += w * s2;
    C += w * s3;
    prev = b;
  }
  double fit = weightScore(A, B);
  const double avg = count ? bpmSum / count : 0.0;
  // Regularity: equal bar lengths score 1.
  double R = 1.0;
  const unsigned from = barIndex + 2 > count ? barIndex + 2 - count : 0;
  const unsigned to = barIndex + count - 1;
  auto barLen = [&](unsigned k) { return r.barlines[k] - (k == 0 ? r.firstTime : r.barlines[k - 1]); };
  for (unsigned i = from; i <= to; ++i) {
    for (unsigned j = i + 1; j <= to; ++j) {
      const double li = barLen(i), lj = barLen(j);
      const double m = std::max(li, lj);
      if (m > 0) R *= (m - std::fabs(lj - li) / (j - i)) / m;
    }
  }
  if (avg < 60) fit /= (60 - avg) / 30 + 1;
  if (avg > 160) fit /= (avg - 160) / 60 + 1;
  // Without loudness every salience is 0, and so would every score be: the
  // onsets alone then tell the tempos apart.
  return R * std::pow(fit, 8) * (r.loudness ? C : 1.0);
}

void findBarlines(TQBarlinePredictionThreadInfo& r, Caches& caches, unsigned cursor, float tempo, float firstTime,
                  unsigned barIndex, unsigned depth, unsigned lookAhead, unsigned wide, float& barline, double& score);

void calculateBestBarlineForTempo(TQBarlinePredictionThreadInfo& r, Caches& caches, unsigned cursor, float tempo,
                                  float firstTime, unsigned barIndex, unsigned depth, unsigned lookAhead, unsigned wide,
                                  float& barline, double& score, float& firstTimeOut) {
  const float barLength = static_cast<float>(TQRhythm_CalculateBarLength(r.sig, tempo));
  const bool opening = depth == 0 && barIndex == 0;
  // Upbeats are told by loudness: onsets on the beats fit every phase of
  // the bar alike. Without loudness bar 0 starts at the first note.
  const unsigned trials = opening && r.loudness ? kUpbeatTrials : 1;
  const unsigned slot = barIndex + depth;
  if (slot >= kTQMaxBarlines) return;
  for (unsigned k = 0; k < trials; ++k) {
    float prev;
    if (opening) {
      prev = firstTime - k * barLength / 16;
      r.firstTime = prev;
    } else {
      prev = slot > 0 ? r.barlines[slot - 1] : r.firstTime;
    }
    const float expected = prev + barLength;
    const float reach = 0.1f * barLength;
    const float lo = expected - reach, hi = expected + reach;
    std::map<float, float> candidates;
    for (unsigned i = cursor; i < r.nNotes; ++i) {
      if (!beatNote(r, i)) continue;
      if (r.starts[i] >= hi) break;
      if (r.starts[i] >= lo) candidates[std::fabs(r.starts[i] - expected)] = r.starts[i];
    }
    if (candidates.empty()) {
      for (unsigned i = cursor; i < r.nNotes; ++i) {
        if (!beatNote(r, i)) continue;
        const float mid = std::max(0.0f, (prev + r.starts[i]) / 2);
        if (mid >= hi) break;
        if (mid >= lo) candidates[std::fabs(mid - expected)] = mid;
      }
    }
    if (candidates.empty()) candidates[0.0f] = std::max(0.0f, expected);
    double best = -1.0;
    float bestBarline = expected;
    unsigned tried = 0;
    for (const auto& [distance, time] : candidates) {
      if (tried == (wide ? 2u : 1u)) break;
      r.barlines[slot] = time;
      double s;
      if (depth + 1 < lookAhead) {
        float next;
        findBarlines(r, caches, cursor, tempo, firstTime, barIndex, depth + 1, lookAhead, wide && tried == 0, next, s);
      } else {
        s = scoreBarlineSet(r, caches, cursor, barIndex, lookAhead);
      }
      if (s > best) {
        best = s;
        bestBarline = r.barlines[barIndex];
      }
      ++tried;
    }
    if (k == 0 || best > score) {
      score = best;
      barline = bestBarline;
      firstTimeOut = r.firstTime;
    }
  }
}

void findBarlines(TQBarlinePredictionThreadInfo& r, Caches& caches, unsigned cursor, float tempo, float firstTime,
                  unsigned barIndex, unsigned depth, unsigned lookAhead, unsigned wide, float& barline, double& score) {
  score = -1.0;
  const bool opening = depth == 0 && barIndex == 0;
  float low = tempo, high = tempo;
  if (opening) {
    low = kLowTempo;
    high = kHighTempo;
  } else if (depth == 0) {
    low = tempo * 0.9f;
    high = tempo * 1.1f;
  }
  float rememberedFirst = r.firstTime;
  std::multimap<double, float, std::greater<double>> byScore;
  for (float t = low; t <= high + 1e-4f; t += kTempoStep) {
    float b = 0, f = r.firstTime;
    double s = -1.0;
    calculateBestBarlineForTempo(r, caches, cursor, t, firstTime, barIndex, depth, lookAhead, wide, b, s, f);
    byScore.emplace(s, t);
    if (s > score) {
      score = s;
      barline = b;
      if (opening) rememberedFirst = f;
    }
  }
  if (low == high) return;
  std::set<float> best;
  for (auto it = byScore.begin(); it != byScore.end() && best.size() < 5; ++it) best.insert(it->second);
  for (auto it = best.begin(); it != best.end();) {
    float runLow = *it, runHigh = *it;
    for (++it; it != best.end() && *it <= runHigh + 5.001f; ++it) runHigh = *it;
    float lo = runLow - 4.5f, hi = runHigh + 4.5f;
    float b1 = 0, b2 = 0, f1 = r.firstTime, f2 = r.firstTime;
    double sc1 = -1, sc2 = -1;
    do {
      const float step = (hi - lo) / 4;
      calculateBestBarlineForTempo(r, caches, cursor, lo + step, firstTime, barIndex, depth, lookAhead, wide, b1, sc1,
                                   f1);
      calculateBestBarlineForTempo(r, caches, cursor, hi - step, firstTime, barIndex, depth, lookAhead, wide, b2, sc2,
                                   f2);
      if (sc2 < sc1)
        hi = lo + 2 * step;
      else
        lo = hi - 2 * step;
    } while ((hi - lo) / 4 > 0.5f);
    if (score == -1.0 || sc1 > score) {
      score = sc1;
      barline = b1;
      if (opening) rememberedFirst = f1;
    }
    if (sc2 > score) {
      score = sc2;
      barline = b2;
      if (opening) rememberedFirst = f2;
    }
  }
  if (opening) r.firstTime = rememberedFirst;
}

// The track's notes as the metre's evidence sees them: the counting notes
// with their starts, ends, importance and lowest pitch.
std::vector<MetreEvidence::Note> evidenceNotes(const TQBarlinePredictionThreadInfo& r) {
  std::vector<MetreEvidence::Note> notes;
  for (unsigned i = 0; i < r.nNotes; ++i)
    if (counts(r, i)) notes.push_back({r.starts[i], r.ends[i], r.importance[i], r.pitches ? r.pitches[i] : 0});
  return notes;
}

// The bar length of the next bar on the grid: the one the onsets of the
// last bars give (`measured`), by at most kTempoFollowPerBar a bar and no
// further than kTempoFollowRange from the opening bar length.
float followedBarLength(float length, float measured, float opening) {
  const float followed = std::clamp(measured, length * (1 - kTempoFollowPerBar), length * (1 + kTempoFollowPerBar));
  return std::clamp(followed, opening * (1 - kTempoFollowRange), opening * (1 + kTempoFollowRange));
}

void TQBarlinePredictionThread(void* param) {
  TQBarlinePredictionThreadInfo& r = *static_cast<TQBarlinePredictionThreadInfo*>(param);
  TQNotationWrapper* view = TQNotationWrapper::Instance();
  float maxEnd = 0;
  for (unsigned i = r.nNotes > 32 ? r.nNotes - 32 : 0; i < r.nNotes; ++i) maxEnd = std::max(maxEnd, r.ends[i]);
  unsigned n = r.nBarlines;
  float last, tempo;
  // With the tempo from the evidence the bars follow the grid of the metre
  // through the onsets, and its tempo follows the grid slowly.
  std::optional<MetreEvidence::BarGrid> grid;
  float gridLength = 0;
  if (n == 0) {
    for (unsigned i = 0; i < r.nNotes; ++i)
      if (beatNote(r, i)) {
        r.firstTime = r.starts[i];
        break;
      }
    tempo = kFirstTempo;
    // The first bar's tempo and downbeat come from the onsets' evidence.
    // The bars start with the music when it begins on that downbeat; when
    // it begins before it, bar 0 is a pickup whose rests fill the bar.
    const std::vector<MetreEvidence::Note> notes = evidenceNotes(r);
    const MetreEvidence::Opening h = MetreEvidence::openingFromNotes(notes, r.sig);
    if (h.tempo > 0) {
      r.openingTempo = tempo = h.tempo;
      gridLength = static_cast<float>(TQRhythm_CalculateBarLength(r.sig, h.tempo));
      // A downbeat within the tolerance of the first onset is where the
      // music begins: a chord found a little late does not move it.
      float music = notes.front().start;
      for (const MetreEvidence::Note& note : notes) music = std::min(music, note.start);
      const bool pickup = h.downbeat > music + kPickupTolerance;
      r.firstTime = pickup ? h.downbeat - gridLength
                           : std::fabs(h.downbeat - music) <= kPickupTolerance ? music : h.downbeat;
      grid.emplace(notes, r.sig, gridLength);
    }
    last = r.firstTime;
  } else {
    last = r.barlines[n - 1];
    const float previous = last - (n == 1 ? r.firstTime : r.barlines[n - 2]);
    tempo = static_cast<float>(TQRhythm_CalculateBPM(r.sig, previous));
    if (!(tempo > 0)) tempo = kFirstTempo;
  }
  Caches caches;
  unsigned cursor = 0;
  double total = 0;
  while (notesAfterFinalBarline(r, tempo > 0 ? kReleaseBeats * 60.0f / tempo : 0.0f) && !view->OutOfTime() &&
         n + kLookAhead < kTQMaxBarlines) {
    float barline = 0;
    double score = -1;
    if (grid) {
      const MetreEvidence::BarGrid::Step step = grid->barlineAfter(n == 0 ? r.firstTime : last, gridLength);
      barline = step.barline;
      score = 1.0;
      const float opening = static_cast<float>(TQRhythm_CalculateBarLength(r.sig, r.openingTempo));
      gridLength = followedBarLength(gridLength, step.length, opening);
    } else {
      findBarlines(r, caches, cursor, tempo, r.firstTime, n, 0, kLookAhead, 1, barline, score);
    }
    const float len = barline - (n == 0 ? r.firstTime : last);
    if (!(len > 0)) break;  // no progress: stop rather than loop forever
    tempo = static_cast<float>(TQRhythm_CalculateBPM(r.sig, len));
    last = barline;
    while (cursor < r.nNotes && r.starts[cursor] < barline) ++cursor;
    total += score;
    view->InsertBarline(n, barline);
    r.barlines[n] = barline;
    r.nBarlines = ++n;
    g_TQPerformedTempoCode = 1;
    if (r.index == 0)
      g_TQAudioProcessingStageProgress =
          (maxEnd > 0 && maxEnd > barline) ? static_cast<std::uint8_t>(barline / maxEnd * 100) : 100;
  }
  // A search that placed no barline scores 0 rather than dividing by zero.
  r.score = r.nBarlines ? total / r.nBarlines : 0.0;
  MPSignalSemaphore(r.done);
}

// The search's report-back semaphore. It is never deleted: the worker may
// still be leaving MPSignalSemaphore when its caller wakes, and one search
// runs at a time (under the rhythm lock), so one semaphore serves them all.
MPSemaphoreID searchDoneSemaphore() {
  static MPSemaphoreID done = MPCreateSemaphore(1, 0);
  return done;
}

// Whether the amplitude table holds any loudness where a note starts: notes
// without waves (typed, imported or drawn in) leave it silent throughout.
bool hasLoudness(const double* amplitude, const std::vector<float>& starts, const std::vector<std::uint32_t>& present) {
  if (!amplitude) return false;
  for (std::size_t i = 0; i < starts.size(); ++i)
    if (present[i] && TQTotalAmpAtTime(amplitude, starts[i]) > 0) return true;
  return false;
}

// The least beat importance of a barline candidate: 0.1, or half the
// strongest importance of the track's notes when that is no more than 0.1.
// A wave whose notes are never identified weighs every note 0.1 at most,
// less by its doubt; the search then takes its clearer notes rather than
// only the few without any doubt, which can leave the first bars of the
// music without a candidate.
float beatCandidateThreshold(const std::vector<float>& importance, const std::vector<std::uint32_t>& present) {
  float strongest = 0;
  for (std::size_t i = 0; i < importance.size(); ++i)
    if (present[i]) strongest = std::max(strongest, importance[i]);
  return strongest > kMinBeatImportance ? kMinBeatImportance : strongest / 2;
}

void sortNotes(bool full) { ensureTQNotesInChronologicalOrder(-1, {.assignChords = full, .fullSort = full}); }

// The song's tempo becomes the one the barlines of its tempo track (the
// first track with barlines) give, in quarter notes a minute: the mean bar
// from the score start to the last barline, as reading a project works it
// out again. A saved project then stores the tempo the window shows.
void takeSongTempoFromBarlines(const TunewrightTrack& t) {
  for (std::uint32_t k = 0; k < tunewrightTracks.nTracks; ++k) {
    const TunewrightTrack& first = tunewrightTracks.track[k];
    if (first.nBarlines == 0) continue;
    if (&first != &t) return;  // an earlier track's barlines set the tempo
    const double mean = (static_cast<double>(t.barlineTime[t.nBarlines - 1]) - t.scoreStart) / t.nBarlines;
    const double den = t.timeSigDenominator > 0 ? t.timeSigDenominator : 4;
    const double quarters = static_cast<std::uint16_t>(t.timeSigNumerator) * 4.0 / den;
    if (mean > 0 && quarters > 0) g_TQTempo = static_cast<std::uint32_t>(quarters * 60.0 / mean + 0.5);
    return;
  }
}

}  // namespace

void updateBLPNoteArray() {
  BLP_TQNotes_CT.clear();
  BLP_TQNotes_CT.push_back(0);
  const TunewrightTrack& t = TQCurrentTrack();
  unsigned i = 0;
  while (i < t.nNotes) {
    if (!TQNotePresent(&t.notes[i], -1, -1.0f)) {
      ++i;
      continue;
    }
    unsigned j = i + 1;
    while (j < t.nNotes && !(TQNotePresent(&t.notes[j], -1, -1.0f) && t.notes[j].startTime >= t.notes[i].endTime)) ++j;
    if (j >= t.nNotes) break;
    BLP_TQNotes_CT.push_back(j);
    i = j;
  }
}

int TQRhythm_UpdateAllBarlines(unsigned int first, unsigned int options) {
  if (!(options & kRhythmKeepQuantising)) sortNotes(false);
  TQNotationWrapper* view = TQNotationWrapper::Instance();
  const TunewrightTrack& t = *view->Track();
  if (t.flags & kRhythmTrackPredicted) {
    // Aligned barlines: the tempo grid from the score start, snapped to the notes.
    BarlinePredictionParameters::Instance()->SetBarlinePredictionMode(0);
    AlignBarline align;
    if (!(align.BarLength() > 0)) return 1;
    while (!view->ReachedEnd() && first < kTQMaxBarlines) {
      const ProposedBar bar = align.Resolve(first);
      if (!(bar.End() > view->GetBarStartTime(first))) break;  // no progress
      view->InsertBarline(first, static_cast<float>(bar.End()));
      ++first;
    }
  } else {
    const double barLength =
        TQRhythm_CalculateBarLength(Talvest::CTimeSig(t.timeSigNumerator, t.timeSigDenominator), g_TQTempo);
    if (!(barLength > 0)) return 1;
    while (!view->ReachedEnd() && first < kTQMaxBarlines) {
      view->InsertBarline(first, static_cast<float>((first + 1) * barLength));
      ++first;
    }
  }
  if (!(options & kRhythmKeepQuantising)) {
    view->SyncTQBarlines();
    sortNotes(true);
  }
  return 1;
}

int TQRhythm_UpdateAllBarlines(unsigned int first, BarLengthPredictor& predictor, unsigned int options) {
  if (!(options & kRhythmKeepQuantising)) sortNotes(false);
  TQNotationWrapper* view = TQNotationWrapper::Instance();
  BarlinePredictionParameters::Instance()->SetBarlinePredictionMode(1);
  while (!view->ReachedEnd() && first < kTQMaxBarlines) {
    const ProposedBar bar = predictor.GetPredictedBar();
    if (!(bar.End() > view->GetBarStartTime(first))) break;  // no progress
    view->InsertBarline(first, static_cast<float>(bar.End()));
    if (view->ReachedEnd()) break;
    predictor.PredictNewBar(bar, first);
    ++first;
  }
  if (!(options & kRhythmKeepQuantising)) {
    view->SyncTQBarlines();
    sortNotes(true);
  }
  return 1;
}

int TQRhythm_UpdateAllBarlines(unsigned int first, unsigned int /*fromNotes*/, unsigned int options) {
  if (!(options & kRhythmKeepQuantising)) sortNotes(false);
  TQNotationWrapper* view = TQNotationWrapper::Instance();
  view->SyncToTQ();
  TunewrightTrack& t = *view->Track();
  const unsigned n = view->NumNotes();
  std::vector<float> starts(n), ends(n), importance(n);
  std::vector<std::uint32_t> present(n);
  std::vector<int> pitches(n, 0);
  for (unsigned i = 0; i < n; ++i) {
    for (unsigned k = 0; k < t.notes[i].nPitches && k < kTQMaxPitchesInChord; ++k) {
      const int pitch = t.notes[i].pitch[k].midiPitch;
      if (pitch > 0 && (pitches[i] == 0 || pitch < pitches[i])) pitches[i] = pitch;
    }
    starts[i] = t.notes[i].harmonicStartTime;
    ends[i] = t.notes[i].harmonicEndTime;
    importance[i] = RhythmStage_Calls().TQNoteInstrumentBeatImportance(i);
    present[i] = TQNotePresent(&t.notes[i], -1, -1.0f) ? 1 : 0;
  }
  // A track without audio has no table to build: its search goes on the
  // onsets alone.
  double* amplitude = TQCreateTotalAmplitudeTable();
  if (!amplitude && t.nSampleBlocks > 0) return 0;
  first = std::min<unsigned>(first, view->NumBarlines());
  t.nBarlines = first;
  IRhythmStorage::Instance()->CreateIntermediateFormatFromTQArray();

  auto record = std::make_unique<TQBarlinePredictionThreadInfo>();
  record->starts = starts.data();
  record->ends = ends.data();
  record->importance = importance.data();
  record->present = present.data();
  record->amplitude = amplitude;
  record->pitches = pitches.data();
  record->sig = Talvest::CTimeSig(t.timeSigNumerator, t.timeSigDenominator);
  record->nBarlines = first;
  std::copy(t.barlineTime, t.barlineTime + first, record->barlines);
  record->firstTime = t.scoreStart;
  record->nNotes = n;
  record->loudness = hasLoudness(amplitude, starts, present);
  record->minBeatImportance = beatCandidateThreshold(importance, present);
  record->done = searchDoneSemaphore();
  {
    NTThread thread(TQBarlinePredictionThread, record.get(), nullptr, 0, kNTWeightWorker);
    if (thread.TaskID() == 0) {
      TQBarlinePredictionThread(record.get());  // no thread could be started: search here
    }
    // The search reports back on the semaphore; no sleep-polling.
    WaitForSingleObject(record->done, kNTWaitForever);
  }
  if (record->score > -1.0) {
    t.timeSigNumerator = static_cast<std::int16_t>(record->sig.numerator());
    t.timeSigDenominator = static_cast<std::int16_t>(record->sig.denominator());
    t.nBarlines = record->nBarlines;
    std::copy(record->barlines, record->barlines + record->nBarlines, t.barlineTime);
    t.scoreStart = record->firstTime;
    // A search of the whole track sets the song tempo; one that continues
    // from a kept barline (an edit, the fillers of a score) leaves it.
    if (first == 0) takeSongTempoFromBarlines(t);
  }
  TQFreeTotalAmplitudeTable(amplitude);
  if (!(options & kRhythmKeepQuantising)) {
    view->SyncTQBarlines();
    sortNotes(true);
  }
  return 1;
}
