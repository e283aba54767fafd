// Voice assignment in a bar: the position rules and the search over beam
// groups (see voices_in_bar.h).
#include "score/editor/core/voices_in_bar.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <new>

#include "score/doc/score_channels.h"

// One copy of the bar table for each search depth, so that a level can move its segment without
// touching the table its caller still works on. While this is null, recurseVoices returns at once.
noterestid (*g_noterestid)[kBarPositions][kPositionEntries] = nullptr;
int (*g_nnri)[kBarPositions] = nullptr;
int g_nRecursionCalls = 0;
// Points at storage owned by the running setVoicesMeat call, which puts the former pointer back
// before it returns.
BarTableRow* GVbestnri = nullptr;
int* GVbestnnri = nullptr;
int GVbesttotnri = 0;
int GVbestscore = 0;
// Breaks ties between equal scores: here the larger value wins, whereas GVbestscore is an error
// and the smaller one wins.
int GVbestsecondscore = 0;
int GVtsigtop = -1, GVtsigbot = -1;

namespace {

// The limit is divided by depth / 4, so depths 0 to 7 get 2048 calls and depths 8 to 11 get 1024,
// all measured against one counter for the whole pass.
constexpr int kMaxSearchCalls = 2048;  // search calls of one bar, fewer from depth 8

bool live(const noterestid& e) { return e.voice != kNoVoice; }
bool isNote(const noterestid& e) { return e.flags & kNRNote; }
bool stemDown(const noterestid& e) { return e.flags & kNRStemDown; }
bool timeless(const noterestid& e) { return e.flags & kNRTimeless; }
bool stemmedNote(const noterestid& e) { return isNote(e) && (e.flags & kNRStemmed); }

int liveEntries(const noterestid* position, int count) {
  return static_cast<int>(std::count_if(position, position + count, live));
}

// Pass 0: a note marked for splitting that follows a voiced entry of its
// position starts a position of its own, taking the entries after it along.
void splitPositions(BarTableRow table[], int counts[], int* positions) {
  // The position split off is visited next. Its marked note is now entry 0 and is not split again,
  // but a later marked one is: voiced entries a, b and c with b and c marked end up in three
  // positions after two steps.
  for (int p = 0; p < *positions; ++p) {
    for (int i = 1; i < counts[p]; ++i) {
      if (!(table[p][i].flags & kNRSplit) || liveEntries(table[p], i) == 0) continue;
      if (*positions >= kBarPositions) return;
      // Rows move up starting from the last, so that none is overwritten before it has been
      // copied.
      for (int q = *positions; q > p + 1; --q) {
        std::copy_n(table[q - 1], kPositionEntries, table[q]);
        counts[q] = counts[q - 1];
      }
      std::copy(table[p] + i, table[p] + counts[p], table[p + 1]);
      counts[p + 1] = counts[p] - i;
      counts[p] = i;
      ++*positions;
      break;
    }
  }
}

// The key that orders rests and stemless notes by height: the middle of
// the object's box (y downward), a stem pointing down counting one lower.
int heightKey(const noterestid& e) {
  // A larger key lies lower on the page: a box from 100 to 121 gives 110, or 111 with the stem
  // down.
  return (stemDown(e) ? 1 : 0) + (static_cast<uint16_t>(e.top) + static_cast<uint16_t>(e.bottom)) / 2;
}

void voiceOfStemmedNote(noterestid* pos, int count, int i) {
  noterestid& e = pos[i];
  // Voices 2 and 3 are provisional. Here they mark a note pushed out of voice 0 or 1 by another
  // with the same stem direction, and positionRules folds them back at its end.
  e.voice = e.crossStave > 0 ? 1 : e.crossStave < 0 ? 0 : (stemDown(e) ? 1 : 0);
  for (int j = 0; j < count; ++j) {
    noterestid& o = pos[j];
    if (j == i || !live(o) || !stemmedNote(o) || timeless(o) || stemDown(o) != stemDown(e)) continue;
    if (o.crossStave < e.crossStave) {
      if (o.voice == e.voice) {
        e.voice += 2;
        return;
      }
    } else if (e.crossStave < o.crossStave) {
      if (o.voice == e.voice && o.voice < 2) o.voice += 2;
    } else {
      // The note with the larger mean line keeps its voice, and on a tie the earlier entry does:
      // of two upward stems with means 20 and 12, the first stays in voice 0 and the second gets
      // 2.
      const int mine = (e.minLine + e.maxLine) / 2, theirs = (o.minLine + o.maxLine) / 2;
      if (mine < theirs || (mine == theirs && j < i)) {
        e.voice += 2;
        return;
      }
      if (o.voice < 2) o.voice += 2;
    }
  }
}

void voiceOfOtherEntry(noterestid* pos, int count, int i) {
  noterestid& e = pos[i];
  // The voice is a rank, one step for each entry that lies higher, up to 3. A rest also ranks
  // below notes with upward stems whatever their boxes, and equal heights go in table order. A
  // rest with key 110, beside another at 90 and an upward-stemmed note at 130, gets voice 2.
  e.voice = 0;
  const int key = heightKey(e);
  for (int j = 0; j < count && e.voice < 3; ++j) {
    const noterestid& o = pos[j];
    if (j == i || !live(o) || timeless(o)) continue;
    const int other = heightKey(o);
    if (other < key || (!isNote(e) && stemmedNote(o) && !stemDown(o)) || (other == key && j < i)) ++e.voice;
  }
}

// A note marked into voice 2 or 3 changes places with a rest of the voice
// its stem points to.
void takeVoiceFromRest(noterestid* pos, int count) {
  for (int i = 0; i < count; ++i) {
    noterestid& e = pos[i];
    if (!live(e) || !isNote(e) || e.voice < 2 || e.voice > 3 || e.value >= 7) continue;
    const uint16_t wanted = stemDown(e) ? 1 : 0;
    for (int j = 0; j < count; ++j) {
      noterestid& r = pos[j];
      if (live(r) && !isNote(r) && r.voice == wanted) {
        r.voice = e.voice;
        e.voice = wanted;
        break;
      }
    }
  }
}

void separateVoices(noterestid* pos, int count) {
  for (int i = 0; i < count; ++i) {
    noterestid& r = pos[i];
    if (!live(r) || isNote(r)) continue;
    bool shared = false;
    // Built anew for each rest, so that a rest moved earlier in the loop counts with its new
    // voice. Timeless entries occupy a voice here but do not make it shared.
    bool used[4] = {};
    for (int j = 0; j < count; ++j) {
      if (!live(pos[j])) continue;
      if (pos[j].voice < 4) used[pos[j].voice] = true;
      if (j != i && !timeless(pos[j]) && pos[j].voice == r.voice) shared = true;
    }
    if (!shared) continue;
    for (uint16_t v = 0; v < 4; ++v)
      if (!used[v]) {
        r.voice = v;
        break;
      }
  }
  for (int i = 0; i < count; ++i)
    for (int j = i + 1; j < count; ++j) {
      noterestid& a = pos[i];
      noterestid& b = pos[j];
      if (!live(a) || !live(b) || !stemmedNote(a) || !stemmedNote(b) || timeless(a) || timeless(b)) continue;
      if (stemDown(a) == stemDown(b) || a.crossStave != b.crossStave) continue;
      noterestid& up = stemDown(a) ? b : a;
      noterestid& down = stemDown(a) ? a : b;
      // Of two opposite stems the upward one takes the smaller voice number: up in 1 and down in 0
      // become up in 0 and down in 1.
      if (up.voice > down.voice) std::swap(up.voice, down.voice);
    }
}

void positionRules(noterestid* pos, int count, int maxVoices) {
  for (int i = 0; i < count; ++i) {
    noterestid& e = pos[i];
    if (!live(e)) continue;
    if (maxVoices < 2 || e.value == 15)
      e.voice = 0;
    else if (isNote(e) && timeless(e))
      e.voice = stemDown(e) ? 1 : 0;
    else if (stemmedNote(e))
      voiceOfStemmedNote(pos, count, i);
    else
      voiceOfOtherEntry(pos, count, i);
  }
  // This step and the next need the provisional voices 2 and 3, so they come before the fold,
  // after which each voiced entry is in voice 0 or 1.
  takeVoiceFromRest(pos, count);
  if (maxVoices >= 2) separateVoices(pos, count);
  for (int i = 0; i < count; ++i)
    if (live(pos[i]) && pos[i].voice >= 2) pos[i].voice -= 2;
}

// The timing error of a table against the bar's time signature (or of its
// voices against each other without one), and its number of entries.
int timingScore(BarTableRow table[], int counts[], int positions, int tsigtop, int tsigbot, int* maxEntries) {
  int times[4];
  barTiming(table, counts, positions, times, maxEntries);
  const int barLength = barLengthOf(tsigtop, tsigbot);
  if (barLength == -1) return differenceInVoiceTiming(times, -1);
  equaliseMissingRests(times, barLength);
  return differenceInVoiceTiming(times, barLength);
}

void keepAsBest(BarTableRow table[], int counts[], int positions, int score, int secondScore) {
  copyBarTable(GVbestnri, GVbestnnri, table, counts, positions);
  GVbesttotnri = positions;
  GVbestscore = score;
  GVbestsecondscore = secondScore;
}

// The next run of positions the search moves as a whole: a beam group or
// a single note or rest standing alone at its positions.
class SegmentScan {
 public:
  SegmentScan(BarTableRow table[], int counts[], int positions, int maxVoices)
      : m_table(table), m_counts(counts), m_positions(positions), m_maxVoices(maxVoices) {}

  // A found segment ends at the position just scanned, an ended one at the position before it.
  // Upward-beamed notes at positions 2 to 4 with a lone unjoined quarter at 5 give 2 to 4, as only
  // position 5 shows that the beam is over.
  bool find(int from, int* first, int* last) {
    int p = from;
    bool rescanned = false;
    while (p < m_positions) {
      const int n = liveEntries(m_table[p], m_counts[p]);
      if (n == 0) {
        ++p;
        continue;
      }
      const Outcome outcome = scanPosition(p, n);
      if (outcome == Outcome::kFound) return report(first, last);
      if (outcome == Outcome::kGoOn) {
        rescanned = false;
        ++p;
        continue;
      }
      // The segment ends at the position before this one.
      m_end = p - 1;
      m_up = m_down = false;
      if (n == 1) return report(first, last);
      // With several voiced entries here the run before is dropped. The position is scanned a
      // second time at most, so the loop comes to an end.
      m_start = m_end = -1;
      // The scan goes on at this position, with the beams closed; once.
      if (rescanned) ++p;
      rescanned = !rescanned;
    }
    if (m_start >= 0 && (m_up || m_down)) {
      m_end = m_positions - 1;
      return report(first, last);
    }
    return false;
  }

 private:
  enum class Outcome { kGoOn, kFound, kEndsBefore };

  bool report(int* first, int* last) const {
    *first = m_start;
    *last = m_end;
    return true;
  }
  bool startedBefore(int p) const { return m_start >= 0 && m_start < p; }

  Outcome scanPosition(int p, int n) {
    bool markedUp = false, markedDown = false, beamBreak = false;
    for (int i = 0; i < m_counts[p]; ++i) {
      const noterestid& e = m_table[p][i];
      if (!live(e)) continue;
      const bool beamOpen = m_up || m_down;
      if (!isNote(e)) {
        // A rest alone at its position cuts an open beam run short, and the run is reported
        // without it. With no beam open, such a rest is a segment of its own.
        if (startedBefore(p) && n == 1 && beamOpen) return Outcome::kEndsBefore;
        m_start = m_end = p;
        continue;
      }
      bool up = false, down = false;
      if (e.value <= 6) stemMarks(&e, m_maxVoices, &up, &down);
      markedUp |= up;
      markedDown |= down;
      if (beamOpen) {
        if ((e.flags & kNRJoined) || !(e.flags & kNRStemmed)) continue;
        if (down) m_down = false;
        if (up) m_up = false;
        // The note that closes the beam is not part of the run, so the segment ends one position
        // earlier.
        if (startedBefore(p) && !m_up && !m_down) return Outcome::kEndsBefore;
        beamBreak = true;
      } else if (!(e.flags & kNRJoined)) {
        m_start = p;
        if (e.flags & kNRBeamed) {
          m_up |= up;
          m_down |= down;
        } else {
          m_end = p;
        }
      }
    }
    // An open beam has no note of its own direction here. If an unjoined note stands alone at this
    // position, the run ends before it; otherwise the run is given up.
    if ((m_up && !markedUp) || (m_down && !markedDown)) {
      if (n == 1 && startedBefore(p) && beamBreak) return Outcome::kEndsBefore;
      m_start = m_end = -1;
      return Outcome::kGoOn;
    }
    if (n == 1) return m_start >= 0 && m_end >= 0 && !m_up && !m_down ? Outcome::kFound : Outcome::kGoOn;
    // A position with more than one voiced entry cannot belong to a segment, so a run that reaches
    // it is dropped.
    m_start = m_end = -1;
    return Outcome::kGoOn;
  }

  BarTableRow* m_table;
  int* m_counts;
  int m_positions;
  int m_maxVoices;
  int m_start = -1, m_end = -1;
  bool m_up = false, m_down = false;
};

// Sets every entry of the segment's single-voice positions to voice v (and
// with a hidden rest, every hidden rest of the bar); true when any changed.
bool moveSegment(BarTableRow table[], int counts[], int positions, int first, int last, uint16_t v) {
  bool changed = false;
  const auto set = [&](noterestid& e) {
    if (e.voice != v) changed = true;
    e.voice = v;
  };
  for (int p = first; p <= last; ++p) {
    if (concurrentVoices(table[p], counts[p]) > 1) continue;
    for (int i = 0; i < counts[p]; ++i) {
      noterestid& e = table[p][i];
      if (!live(e)) continue;
      set(e);
      if (isNote(e) || !(e.flags & kNRHiddenRest)) continue;
      // Hidden rests move together, so one inside the segment also changes positions outside first
      // to last.
      for (int q = 0; q < positions; ++q)
        for (int j = 0; j < counts[q]; ++j)
          if (live(table[q][j]) && !isNote(table[q][j]) && (table[q][j].flags & kNRHiddenRest)) set(table[q][j]);
    }
  }
  return changed;
}

}  // namespace

VoiceSearchTables::VoiceSearchTables() {
  // An object created while the tables exist borrows them and leaves the freeing to their owner.
  if (g_noterestid || g_nnri) return;
  // A failed allocation leaves a null pointer; no search takes place then, and the position rules
  // alone decide the voices.
  g_noterestid = new (std::nothrow) noterestid[kSearchTableLevels][kBarPositions][kPositionEntries];
  g_nnri = new (std::nothrow) int[kSearchTableLevels][kBarPositions];
  m_owner = true;
}

VoiceSearchTables::~VoiceSearchTables() {
  if (!m_owner) return;
  delete[] g_noterestid;
  delete[] g_nnri;
  g_noterestid = nullptr;
  g_nnri = nullptr;
}

void setVoices(char* data, int from, int to, int object, int tsigtop, int tsigbot, int stave) {
  std::unique_ptr<BarTableRow[]> table = allocBarTable();
  std::unique_ptr<int[]> counts(new (std::nothrow) int[kBarPositions]);
  if (!table || !counts) return;
  VoiceSearchTables search;
  int positions = 0;
  makeEasyMusic(data, from, to, object, table.get(), counts.get(), &positions);
  setVoicesMeat(table.get(), counts.get(), &positions, tsigtop, tsigbot, stave);
  setEasyMusic(data, from, to, table.get(), counts.get(), positions, object, nullptr, !AdvancedCorrection, -1);
}

void setVoicesMeat(BarTableRow table[], int counts[], int* positions, int tsigtop, int tsigbot, int stave) {
  GVtsigtop = tsigtop;
  GVtsigbot = tsigbot;
  std::unique_ptr<BarTableRow[]> work = allocBarTable(), input = allocBarTable(), best = allocBarTable();
  if (!work || !input || !best) return;
  int workCounts[kBarPositions], inputCounts[kBarPositions], bestCounts[kBarPositions];
  const int inputPositions = std::clamp(*positions, 0, kBarPositions);
  copyBarTable(input.get(), inputCounts, table, counts, inputPositions);
  // The best table lives while this bar is assigned.
  BarTableRow* const outerBest = GVbestnri;
  int* const outerBestCounts = GVbestnnri;
  GVbestnri = best.get();
  GVbestnnri = bestCounts;
  const bool tablature = stave >= 0 && stave < kPageTableColumns && TabStave[stave] != 0;

  // Pass 0 splits marked positions and leaves its rule-based voices in table as the fallback. Pass
  // 1 starts over from the input without splitting. The search result of either pass replaces the
  // table only when it scores 0; any other best score is not written back.
  for (int pass = 0; pass < 2; ++pass) {
    const int maxVoices = tablature ? 1 : calcMaxVoices(table, counts, *positions, pass == 1);
    copyBarTable(work.get(), workCounts, input.get(), inputCounts, inputPositions);
    int workPositions = inputPositions;
    if (pass == 0) splitPositions(work.get(), workCounts, &workPositions);
    for (int p = 0; p < workPositions; ++p) positionRules(work[p], workCounts[p], maxVoices);
    if (pass == 0) {
      copyBarTable(table, counts, work.get(), workCounts, workPositions);
      *positions = workPositions;
    }
    if (maxVoices < 2) continue;
    int maxEntries = 0;
    const int score = timingScore(work.get(), workCounts, workPositions, tsigtop, tsigbot, &maxEntries);
    keepAsBest(work.get(), workCounts, workPositions, score, maxEntries);
    g_nRecursionCalls = 0;
    // With a time signature the search runs even from a score of 0, as an equal score with more
    // entries can still win.
    if (score != 0 || (tsigtop > 0 && tsigbot > 0)) recurseVoices(work.get(), workCounts, workPositions, 0, 0);
    if (GVbestscore == 0) {
      copyBarTable(table, counts, GVbestnri, GVbestnnri, GVbesttotnri);
      *positions = GVbesttotnri;
      break;
    }
  }
  // best and bestCounts are about to go out of scope, so the globals must not go on pointing at
  // them.
  GVbestnri = outerBest;
  GVbestnnri = outerBestCounts;
}

void recurseVoices(BarTableRow table[], int counts[], int positions, int from, int depth) {
  if (!g_noterestid || !g_nnri || !GVbestnri || from >= positions || depth >= kSearchTableLevels || depth < 0) return;
  ++g_nRecursionCalls;
  if (g_nRecursionCalls > kMaxSearchCalls / std::max(1, depth / 4)) return;
  BarTableRow* copy = g_noterestid[depth];
  int* copyCounts = g_nnri[depth];
  copyBarTable(copy, copyCounts, table, counts, positions);

  const int maxVoices = calcMaxVoices(copy, copyCounts, positions, true);
  SegmentScan scan(copy, copyCounts, positions, maxVoices);
  int first = -1, last = -1;
  if (!scan.find(from, &first, &last) || last + 1 <= from) return;

  // The rest of the bar is tried first with this segment left as it is, then with it moved to
  // voice 0 and to voice 1. Deeper levels write to their own tables, so copy is unchanged when
  // each call returns.
  recurseVoices(copy, copyCounts, positions, last + 1, depth + 1);
  for (uint16_t v = 0; v < 2; ++v) {
    if (!moveSegment(copy, copyCounts, positions, first, last, v)) continue;
    int maxEntries = 0;
    const int score = timingScore(copy, copyCounts, positions, GVtsigtop, GVtsigbot, &maxEntries);
    // Voice 1 is charged one entry: against a second score of 5 at the same error, voice 0 wins
    // with 6 entries, voice 1 only with 7.
    if (score < GVbestscore || (score == GVbestscore && maxEntries - v > GVbestsecondscore))
      keepAsBest(copy, copyCounts, positions, score, maxEntries - v);
    recurseVoices(copy, copyCounts, positions, last + 1, depth + 1);
  }
}
