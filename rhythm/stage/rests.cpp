// Rest simplification: after the quantising cascade has placed the note
// starts, note ends are snapped to the sixteenth grid of their bar, joined to
// the next note of their voice when they come close, or rounded to the
// metrical unit their start lies on; then runs of three or more notes at
// equal steps of at most half a beat get one common length. Only end times
// change, always for a whole chord (setChordTimeEnd). The bar counters stop
// at the last barline: a note ending after it is measured in an extension of
// the last bar.
#include <algorithm>
#include <cmath>
#include <map>
#include <utility>
#include <vector>

#include "rhythm/stage/chords.h"
#include "rhythm/stage/quantising.h"
#include "rhythm/stage/rhythm_stage.h"
#include "song/note_queries.h"
#include "song/song_model.h"

namespace {

constexpr std::uint8_t kTupletInner = 0x10;
constexpr unsigned kFastTempo = 119;  // beats per minute above which the grid is coarser

using Notes = std::vector<std::uint32_t>;

NotesFound& note(std::uint32_t i) { return TQCurrentTrack().notes[i]; }

void setChordTimeEnd(const Notes& S, std::size_t n, float t) {
  const float base = static_cast<float>(S[n]);
  const double start = note(S[n]).startTime;
  for (std::size_t k = n; k < S.size(); ++k) {
    NotesFound& m = note(S[k]);
    if (m.chordBaseNote == base) {
      m.endTime = t;
    } else if (static_cast<double>(m.startTime) - start > 0.001) {
      break;
    }
  }
  // A note that heads no chord is its own chord here.
  if (note(S[n]).chordBaseNote != base) note(S[n]).endTime = t;
}

struct Counters {
  BarCounter start, end;
};

// One simplification over a range of bars: the present notes of voices 0
// and 1 in start order (S), the grid of the time signature and the bar
// counters of each stave and voice. Positions are in units of the smallest
// note (U to the bar).
class RestSimplifier {
 public:
  RestSimplifier(const TunewrightTrack& track, const std::pair<unsigned int, unsigned int>& bars, Notes notes);

  void SimplifyEnds();
  void EqualiseRuns();

 private:
  // A run of notes at equal steps, each with its length, and the note that
  // stopped it.
  struct Run {
    std::vector<std::size_t> notes;
    std::vector<int> lengths;
    std::size_t stop;
  };

  void Reset();
  unsigned TempoOf(float barLength) const { return static_cast<unsigned>(TQRhythm_CalculateBPM(sig, barLength) + 0.5); }
  std::size_t Lower(float time) const;
  void SimplifyEnd(std::size_t i);
  std::size_t NextInVoice(std::size_t i) const;
  int UnitOf(int position) const;
  int EndOfShortNote(int startPos, int dur, int unit, bool fast) const;
  int EndOfLongNote(int startPos, int endPos) const;
  void EqualiseRunsOfVoice(unsigned s, unsigned v);
  bool InVoice(std::size_t k, unsigned s, unsigned v) const;
  Run FindRun(Counters& c, std::size_t i, unsigned s, unsigned v);
  void GiveCommonLength(const Counters& c, const Run& run);

  const TunewrightTrack& t;
  const std::pair<unsigned int, unsigned int> bars;
  TQNotationWrapper* const view;
  const Notes S;
  const Talvest::CTimeSig sig;
  const int U;      // positions to the bar
  const int beat;   // positions to the beat
  const int third;  // a third of the beat
  const bool compound;
  const std::size_t first, last;  // the notes of the bars, as indices into S
  std::map<std::pair<unsigned, unsigned>, Counters> counters;
};

RestSimplifier::RestSimplifier(const TunewrightTrack& track, const std::pair<unsigned int, unsigned int>& range,
                               Notes notes)
    : t(track),
      bars(range),
      view(TQNotationWrapper::Instance()),
      S(std::move(notes)),
      sig(t.timeSigNumerator, t.timeSigDenominator),
      U(std::max(1, std::max<int>(1, t.timeSigNumerator) * static_cast<int>(g_TQSmallestNote) /
                        std::max<int>(1, t.timeSigDenominator))),
      beat(std::max(1, U / std::max(1, sig.numBeats()))),
      third(beat / 3),
      compound(sig.isCompound()),
      first(Lower(view->GetBarStartTime(bars.first))),
      last(Lower(view->GetBarEndTime(bars.second))) {}

// The first note of S that starts at or after time.
std::size_t RestSimplifier::Lower(float time) const {
  return static_cast<std::size_t>(
      std::lower_bound(S.begin(), S.end(), time,
                       [](std::uint32_t n, float x) { return TQFloat(note(n).startTime) < x; }) -
      S.begin());
}

void RestSimplifier::Reset() {
  counters.clear();
  for (unsigned s = 0; s < 2; ++s)
    for (unsigned v = 0; v < 2; ++v) {
      counters[{s, v}].start.reset(t.scoreStart, bars.first);
      counters[{s, v}].end.reset(t.scoreStart, bars.first);
    }
}

// Phase 1: each note's end.
void RestSimplifier::SimplifyEnds() {
  Reset();
  for (std::size_t i = first; i < last; ++i) SimplifyEnd(i);
}

// The end of note S[i] is snapped to the grid of its bar, joined to the
// next note of its voice when it comes close, or else rounded to the
// metrical unit the note's start lies on; it never passes the next note's
// start.
void RestSimplifier::SimplifyEnd(std::size_t i) {
  NotesFound& n = note(S[i]);
  if (n.noteFlags & kTupletInner) return;
  Counters& c = counters[{std::min<unsigned>(n.stave, 1), n.voice}];
  const float sl = c.start.advance(n.startTime, false);
  const float el = c.end.advance(n.endTime, true);
  const float ss = c.start.barStart, es = c.end.barStart;
  const unsigned sb = c.start.bar, eb = c.end.bar;
  const std::size_t m = NextInVoice(i);
  const bool mCounts = m < S.size() && m != last;
  int nextPos = 0;
  if (mCounts) {
    BarCounter copy = c.end;
    const float len = copy.advance(note(S[m]).startTime, false);
    nextPos = getBarPosition(note(S[m]).startTime, U, copy.barStart, len);
    if (copy.bar > sb) nextPos += U * static_cast<int>(copy.bar - sb);
  }
  const int startPos = getBarPosition(n.startTime, U, ss, sl);
  int endPos = getBarPosition(n.endTime, U, es, el);
  if (startPos == endPos && sb == eb) endPos = startPos + 1;
  setChordTimeEnd(S, i, convertPosToTime(static_cast<unsigned>(std::max(0, endPos)), U, es, eb));
  if (eb > sb) endPos += U * static_cast<int>(eb - sb);
  const bool fast = TempoOf(el) > kFastTempo;
  if (mCounts) {
    const int gap = fast ? 2 : 1;
    if (nextPos - gap < endPos) {
      setChordTimeEnd(S, i, convertPosToTime(static_cast<unsigned>(std::max(0, nextPos)), U, ss, sb));
      return;
    }
  }
  const int unit = UnitOf(startPos);
  const int dur = endPos - startPos;
  if (unit > 0 && dur != unit) {
    int best = dur < unit ? EndOfShortNote(startPos, dur, unit, fast) : EndOfLongNote(startPos, endPos);
    if (mCounts && std::abs(nextPos - endPos) < std::abs(best - endPos)) best = nextPos;
    setChordTimeEnd(S, i, convertPosToTime(static_cast<unsigned>(std::max(0, best)), U, ss, sb));
  }
  if (mCounts && note(S[i]).endTime > note(S[m]).startTime) setChordTimeEnd(S, i, note(S[m]).startTime);
}

// The next note of S[i]'s stave and voice that is not of its chord;
// S.size() when there is none.
std::size_t RestSimplifier::NextInVoice(std::size_t i) const {
  const NotesFound& n = note(S[i]);
  for (std::size_t k = i + 1; k < S.size(); ++k) {
    const NotesFound& x = note(S[k]);
    if (x.stave != n.stave || x.voice != n.voice) continue;
    if (x.chordBaseNote == static_cast<float>(S[i]) || (n.chordBaseNote >= 0 && x.chordBaseNote == n.chordBaseNote) ||
        n.chordBaseNote == static_cast<float>(S[k]))
      continue;
    return k;
  }
  return S.size();
}

// The metrical unit a position lies on: the beat, or the largest of its
// subdivisions (the third of a compound beat, then halves) that divides
// the position; 0 when none does.
int RestSimplifier::UnitOf(int position) const {
  int unit = beat;
  while (position % unit != 0) {
    unit = (compound && unit == beat) ? third : unit / 2;
    if (unit <= 0) return 0;
  }
  return unit;
}

// A note shorter than its unit ends after the unit, or after the
// subdivision of it (at fast tempi none below two positions) nearest its
// length.
int RestSimplifier::EndOfShortNote(int startPos, int dur, int unit, bool fast) const {
  int best = startPos + unit;
  int distance = unit - dur;
  int h = (compound && unit == beat) ? third : unit / 2;
  const int smallest = fast ? std::min(2, unit) : 1;
  while (h >= smallest && h > 0) {
    if (std::abs(h - dur) < distance) {
      best = startPos + h;
      distance = std::abs(h - dur);
    }
    if (compound && h == third && std::abs(2 * h - dur) < distance) {
      best = startPos + 2 * h;
      distance = std::abs(2 * h - dur);
    }
    h = (compound && h == beat) ? third : h / 2;
  }
  return best;
}

// A note longer than its unit ends at the nearest multiple of the largest
// unit whose next boundary after the start it passes.
int RestSimplifier::EndOfLongNote(int startPos, int endPos) const {
  if (beat <= 1) return endPos;
  int u = beat;
  for (;;) {
    const int k = startPos + u - (startPos % u);
    if (endPos > k) return endPos / u * u + ((endPos % u) >= u / 2 ? u : 0);
    u = (compound && u == beat) ? third : u / 2;
    if (u <= 1) return endPos;
  }
}

// Phase 2: runs of equal steps get one common length.
void RestSimplifier::EqualiseRuns() {
  Reset();
  const unsigned staves = std::max<unsigned>(1, t.nStaves);
  for (unsigned s = 0; s < staves; ++s)
    for (unsigned v = 0; v < 2; ++v) EqualiseRunsOfVoice(s, v);
}

bool RestSimplifier::InVoice(std::size_t k, unsigned s, unsigned v) const {
  const NotesFound& x = note(S[k]);
  return x.stave == s && x.voice == v;
}

// Every run of three or more notes of one voice at equal steps of at most
// half a beat takes the longest length of its notes but the last.
void RestSimplifier::EqualiseRunsOfVoice(unsigned s, unsigned v) {
  Counters& c = counters[{s, v}];
  std::size_t i = first;
  for (;;) {
    while (i < last && !(InVoice(i, s, v) && !(note(S[i]).noteFlags & kTupletInner))) ++i;
    if (i >= last) break;
    const Run run = FindRun(c, i, s, v);
    if (run.notes.size() >= 3) {
      GiveCommonLength(c, run);
      i = run.notes.back();
    } else {
      i = run.notes.size() > 1 ? run.notes[1] : run.stop;
    }
    if (i >= last || i >= S.size()) break;
  }
}

// The run that starts at note S[i]; the voice's counters move to that
// note's bars.
RestSimplifier::Run RestSimplifier::FindRun(Counters& c, std::size_t i, unsigned s, unsigned v) {
  const NotesFound& n = note(S[i]);
  const float sl = c.start.advance(n.startTime, false);
  const float el = c.end.advance(n.endTime, true);
  const int p0 = getBarPosition(n.startTime, U, c.start.barStart, sl);
  int e0 = getBarPosition(n.endTime, U, c.end.barStart, el);
  if (c.end.bar > c.start.bar) e0 += U * static_cast<int>(c.end.bar - c.start.bar);
  Run run{{i}, {e0 - p0}, S.size()};
  int previous = p0, firstStep = -1;
  BarCounter copy = c.end;
  for (std::size_t k = i + 1; k < S.size(); ++k) {
    if (!InVoice(k, s, v) || note(S[k]).chordBaseNote == static_cast<float>(S[i])) continue;
    const NotesFound& m = note(S[k]);
    const float len = copy.advance(m.startTime, false);
    int pm = getBarPosition(m.startTime, U, copy.barStart, len);
    if (copy.bar > c.start.bar) pm += U * static_cast<int>(copy.bar - c.start.bar);
    BarCounter endCopy = copy;
    const float elen = endCopy.advance(m.endTime, true);
    int em = getBarPosition(m.endTime, U, endCopy.barStart, elen);
    if (endCopy.bar > c.start.bar) em += U * static_cast<int>(endCopy.bar - c.start.bar);
    const int step = pm - previous;
    if (step > beat / 2 || (m.noteFlags & kTupletInner) || (firstStep >= 0 && step != firstStep)) {
      run.stop = k;
      break;
    }
    if (firstStep < 0) firstStep = step;
    run.notes.push_back(k);
    run.lengths.push_back(em - pm);
    previous = pm;
  }
  return run;
}

// Every note of the run but the last (and none from the end of the range
// on) takes the longest length of those notes.
void RestSimplifier::GiveCommonLength(const Counters& c, const Run& run) {
  const int L = *std::max_element(run.lengths.begin(), run.lengths.end() - 1);
  for (std::size_t r = 0; r + 1 < run.notes.size(); ++r) {
    const std::size_t x = run.notes[r];
    if (last < S.size() && S[x] >= S[last]) continue;
    BarCounter at = c.start;
    const float len = at.advance(note(S[x]).startTime, false);
    const int px = getBarPosition(note(S[x]).startTime, U, at.barStart, len);
    setChordTimeEnd(S, x, convertPosToTime(static_cast<unsigned>(px + L), U, at.barStart, at.bar));
  }
}

}  // namespace

void simplifyRests(std::pair<unsigned int, unsigned int>& bars) {
  TunewrightTrack& t = TQCurrentTrack();
  if (!t.notes || std::min<unsigned>(t.nBarlines, kTQMaxBarlines) == 0) return;
  Notes S;
  for (std::uint32_t i = 0; i < t.nNotes; ++i)
    if (TQNotePresent(&t.notes[i], -1, -1.0f) && t.notes[i].voice <= 1) S.push_back(i);
  if (S.empty()) return;
  std::sort(S.begin(), S.end(), TQStartTimeLess);
  RestSimplifier simplifier(t, bars, std::move(S));
  simplifier.SimplifyEnds();
  simplifier.EqualiseRuns();
}
