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

}  // namespace

void simplifyRests(std::pair<unsigned int, unsigned int>& bars) {
  TunewrightTrack& t = TQCurrentTrack();
  if (!t.notes || std::min<unsigned>(t.nBarlines, kTQMaxBarlines) == 0) return;
  TQNotationWrapper* view = TQNotationWrapper::Instance();
  Notes S;
  for (std::uint32_t i = 0; i < t.nNotes; ++i)
    if (TQNotePresent(&t.notes[i], -1, -1.0f) && t.notes[i].voice <= 1) S.push_back(i);
  if (S.empty()) return;
  std::sort(S.begin(), S.end(), TQStartTimeLess);
  const Talvest::CTimeSig sig(t.timeSigNumerator, t.timeSigDenominator);
  const int num = std::max<int>(1, t.timeSigNumerator), den = std::max<int>(1, t.timeSigDenominator);
  const int U = std::max(1, num * static_cast<int>(g_TQSmallestNote) / den);
  const int beat = std::max(1, U / std::max(1, sig.numBeats()));
  const int third = beat / 3;
  const bool compound = sig.isCompound();
  auto lower = [&](float time) {
    return static_cast<std::size_t>(
        std::lower_bound(S.begin(), S.end(), time,
                         [](std::uint32_t n, float x) { return TQFloat(note(n).startTime) < x; }) -
        S.begin());
  };
  const std::size_t first = lower(view->GetBarStartTime(bars.first));
  const std::size_t last = lower(view->GetBarEndTime(bars.second));
  std::map<std::pair<unsigned, unsigned>, Counters> counters;
  auto reset = [&]() {
    counters.clear();
    for (unsigned s = 0; s < 2; ++s)
      for (unsigned v = 0; v < 2; ++v) {
        counters[{s, v}].start.reset(t.scoreStart, bars.first);
        counters[{s, v}].end.reset(t.scoreStart, bars.first);
      }
  };
  auto tempoOf = [&](float barLength) {
    return static_cast<unsigned>(TQRhythm_CalculateBPM(sig, barLength) + 0.5);
  };
  reset();

  // Phase 1: each note's end.
  for (std::size_t i = first; i < last; ++i) {
    NotesFound& n = note(S[i]);
    if (n.noteFlags & kTupletInner) continue;
    Counters& c = counters[{std::min<unsigned>(n.stave, 1), n.voice}];
    const float sl = c.start.advance(n.startTime, false);
    const float el = c.end.advance(n.endTime, true);
    const float ss = c.start.barStart, es = c.end.barStart;
    const unsigned sb = c.start.bar, eb = c.end.bar;
    std::size_t m = S.size();
    for (std::size_t k = i + 1; k < S.size(); ++k) {
      const NotesFound& x = note(S[k]);
      if (x.stave != n.stave || x.voice != n.voice) continue;
      if (x.chordBaseNote == static_cast<float>(S[i]) || (n.chordBaseNote >= 0 && x.chordBaseNote == n.chordBaseNote) ||
          n.chordBaseNote == static_cast<float>(S[k]))
        continue;
      m = k;
      break;
    }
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
    const bool fast = tempoOf(el) > kFastTempo;
    if (mCounts) {
      const int gap = fast ? 2 : 1;
      if (nextPos - gap < endPos) {
        setChordTimeEnd(S, i, convertPosToTime(static_cast<unsigned>(std::max(0, nextPos)), U, ss, sb));
        continue;
      }
    }
    int unit = beat;
    bool rounded = true;
    while (startPos % unit != 0) {
      unit = (compound && unit == beat) ? third : unit / 2;
      if (unit <= 0) {
        rounded = false;
        break;
      }
    }
    if (rounded) {
      const int dur = endPos - startPos;
      int best = endPos;
      if (dur < unit) {
        best = startPos + unit;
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
      } else if (dur > unit) {
        if (beat <= 1) {
          best = endPos;
        } else {
          int u = beat;
          for (;;) {
            const int k = startPos + u - (startPos % u);
            if (endPos > k) {
              best = endPos / u * u + ((endPos % u) >= u / 2 ? u : 0);
              break;
            }
            u = (compound && u == beat) ? third : u / 2;
            if (u <= 1) {
              best = endPos;
              break;
            }
          }
        }
      }
      if (dur != unit) {
        if (mCounts && std::abs(nextPos - endPos) < std::abs(best - endPos)) best = nextPos;
        setChordTimeEnd(S, i, convertPosToTime(static_cast<unsigned>(std::max(0, best)), U, ss, sb));
      }
    }
    if (mCounts && note(S[i]).endTime > note(S[m]).startTime) setChordTimeEnd(S, i, note(S[m]).startTime);
  }

  // Phase 2: runs of equal steps get one common length.
  reset();
  const unsigned staves = std::max<unsigned>(1, t.nStaves);
  for (unsigned s = 0; s < staves; ++s) {
    for (unsigned v = 0; v < 2; ++v) {
      Counters& c = counters[{s, v}];
      auto inVoice = [&](std::size_t k) {
        const NotesFound& x = note(S[k]);
        return x.stave == s && x.voice == v;
      };
      std::size_t i = first;
      for (;;) {
        while (i < last && !(inVoice(i) && !(note(S[i]).noteFlags & kTupletInner))) ++i;
        if (i >= last) break;
        const NotesFound& n = note(S[i]);
        const float sl = c.start.advance(n.startTime, false);
        const float el = c.end.advance(n.endTime, true);
        const int p0 = getBarPosition(n.startTime, U, c.start.barStart, sl);
        int e0 = getBarPosition(n.endTime, U, c.end.barStart, el);
        if (c.end.bar > c.start.bar) e0 += U * static_cast<int>(c.end.bar - c.start.bar);
        std::vector<std::size_t> run{i};
        std::vector<int> lengths{e0 - p0};
        int previous = p0, firstStep = -1;
        BarCounter copy = c.end;
        std::size_t stop = S.size();
        for (std::size_t k = i + 1; k < S.size(); ++k) {
          if (!inVoice(k) || note(S[k]).chordBaseNote == static_cast<float>(S[i])) continue;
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
            stop = k;
            break;
          }
          if (firstStep < 0) firstStep = step;
          run.push_back(k);
          lengths.push_back(em - pm);
          previous = pm;
        }
        if (run.size() >= 3) {
          const int L = *std::max_element(lengths.begin(), lengths.end() - 1);
          for (std::size_t r = 0; r + 1 < run.size(); ++r) {
            const std::size_t x = run[r];
            if (last < S.size() && S[x] >= S[last]) continue;
            BarCounter at = c.start;
            const float len = at.advance(note(S[x]).startTime, false);
            const int px = getBarPosition(note(S[x]).startTime, U, at.barStart, len);
            setChordTimeEnd(S, x, convertPosToTime(static_cast<unsigned>(px + L), U, at.barStart, at.bar));
          }
          i = run.back();
        } else {
          i = run.size() > 1 ? run[1] : stop;
        }
        if (i >= last || i >= S.size()) break;
      }
    }
  }
}
