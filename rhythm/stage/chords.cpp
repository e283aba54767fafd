// Chords: which notes sound together closely enough to be written as one
// chord. TQRhythm_AssignChords writes the marks (each note's chord base) after
// the song has put a track's notes in start order; createChords turns marks
// into TQChord records, one per stave; overlapsSignificantly and
// findAllOverlappingGroups tell which chords sound together for the voice
// allocation.
#include "rhythm/stage/chords.h"

#include <algorithm>
#include <cmath>

#include "FileExporting/midi_programs.h"
#include "rhythm/solver/time_sig.h"
#include "rhythm/stage/quantising.h"
#include "rhythm/stage/rhythm_stage.h"
#include "song/note_queries.h"
#include "song/song_model.h"

namespace {

// Two notes count as concurrent when they overlap for at least two thirds of the longer one. Notes
// of 0.5 s and 0.3 s would need 0.333 s in common, so they fail even if one lies wholly inside the
// other.
constexpr float kTQChordConcurrencyProportionOverlap = 2.0f / 3.0f;
constexpr float kDefaultBarLength = 2.0f;  // seconds, a track without barlines

TunewrightTrack& trackOf(std::uint32_t t) { return tunewrightTracks.track[t]; }
NotesFound& noteOf(std::uint32_t t, std::uint32_t i) { return trackOf(t).notes[i]; }
float len(const NotesFound& n) { return n.endTime - n.startTime; }
bool present(const NotesFound& n) { return TQNotePresent(&n, -1, -1.0f); }

// Negative when a gap separates the spans and zero when they only touch.
float overlapOf(float s1, float e1, float s2, float e2) { return std::min(e1, e2) - std::max(s1, s2); }

Talvest::CTimeSig sigOf(const TunewrightTrack& t) {
  return Talvest::CTimeSig(t.timeSigNumerator, t.timeSigDenominator);
}

// Returns 1 when a short note stands between C and n: one that begins with the earlier of the two,
// or ends with the later, and is shorter than one and a half times the difference between them.
// With starts 0.04 s apart and veryClose at 0.03, a 0.05 s note at the earlier start is enough
// (0.05 < 0.06). Both scans rely on the notes being in start order.
int checkForSmallChordBreakers(std::uint32_t track, const TQChordCloseDistances& D, const TQChord& C, std::uint32_t n) {
  const TunewrightTrack& t = trackOf(track);
  const NotesFound& nn = t.notes[n];
  const float ds = std::fabs(C.getStart() - nn.startTime);
  if (ds >= D.veryClose) {
    float ref;
    int from;
    if (C.getStart() > nn.startTime) {
      ref = nn.startTime;
      from = static_cast<int>(C.getBaseNote()) - 1;
    } else {
      ref = C.getStart();
      from = static_cast<int>(n) - 1;
    }
    for (int k = from; k >= 0; --k) {
      const NotesFound& m = t.notes[k];
      const float d = std::fabs(ref - m.startTime);
      if (d < D.veryClose && len(m) < 1.5f * ds) return 1;
      // Notes that start well after ref are passed over; the first one well before it ends the
      // scan, since the rest start earlier still.
      if (d >= D.veryClose && m.startTime < ref) break;
    }
  }
  const float de = std::fabs(C.getEnd() - nn.endTime);
  if (de < D.breakerEnd) return 0;
  // T is the later end, and the scan begins after whichever of the two ends sooner, looking for a
  // short note that fills the remainder up to T.
  float T;
  std::uint32_t k;
  if (C.getEnd() > nn.endTime) {
    T = C.getEnd();
    k = n + 1;
  } else {
    T = nn.endTime;
    k = C.getBaseNote() + 1;
  }
  for (; k < t.nNotes; ++k) {
    const NotesFound& m = t.notes[k];
    if (m.startTime > T) return 0;
    if (std::fabs(m.endTime - T) < D.breakerEnd && len(m) < 1.5f * de) return 1;
  }
  return 0;
}

// The cursor b only moves forward, so one scan must ask in ascending start order. With barlines at
// 2, 4 and 6.5 and the score starting at 0, a note at 1 gets 2 s, one at 5 gets 2.5 s, and one at
// 7, past the last barline, borrows the 2.5 s of the bar before.
float barLengthFor(const TunewrightTrack& t, unsigned& b, float start) {
  const unsigned nb = std::min<unsigned>(t.nBarlines, kTQMaxBarlines);
  if (nb == 0)
    return (t.flags & kRhythmTrackRegular) ? static_cast<float>(TQRhythm_CalculateBarLength(sigOf(t), g_TQTempo))
                                           : kDefaultBarLength;
  while (b + 1 < nb && t.barlineTime[b + 1] <= start) ++b;
  if (t.barlineTime[b] > start) return t.barlineTime[0] - t.scoreStart;
  if (b + 1 < nb) return t.barlineTime[b + 1] - t.barlineTime[b];
  if (nb >= 2) return t.barlineTime[nb - 1] - t.barlineTime[nb - 2];
  return t.barlineTime[0] - t.scoreStart;
}

}  // namespace

void TQChordCloseness::measure(float d, const TQChordCloseDistances& D) {
  totalDistance += d;
  if (d < D.veryClose) {
    ++veryCloseCount;
    ++closeCount;
  } else if (d < D.close) {
    ++closeCount;
  }
}

TQChordCloseness::TQChordCloseness(std::uint32_t track, const TQChordCloseDistances& d, const TQChord& chord,
                                   std::uint32_t note) {
  const NotesFound& n = noteOf(track, note);
  measure(std::fabs(chord.getStart() - n.startTime), d);
  measure(std::fabs(chord.getEnd() - n.endTime) * 0.25f, d);
}

// The end difference counts in full here, so when TQRhythm_AssignChords compares a rival note with
// a chord, the rival is measured more strictly at its end.
TQChordCloseness::TQChordCloseness(std::uint32_t track, const TQChordCloseDistances& d, std::uint32_t note,
                                   std::uint32_t otherNote) {
  const NotesFound& a = noteOf(track, note);
  const NotesFound& b = noteOf(track, otherNote);
  measure(std::fabs(a.startTime - b.startTime), d);
  measure(std::fabs(a.endTime - b.endTime), d);
}

// The total distance only breaks ties: one very close match beats two merely close ones, whatever
// the sums.
bool TQChordCloseness::operator<(const TQChordCloseness& o) const {
  if (veryCloseCount != o.veryCloseCount) return veryCloseCount > o.veryCloseCount;
  if (closeCount != o.closeCount) return closeCount > o.closeCount;
  return totalDistance < o.totalDistance;
}

// The index tie-break makes the order total, so an unstable std::sort still gives one definite
// result.
bool TQStartTimeLess(std::uint32_t a, std::uint32_t b) {
  const NotesFound* n = TQCurrentTrack().notes;
  return n[a].startTime != n[b].startTime ? n[a].startTime < n[b].startTime : a < b;
}

bool TQEndTimeLess(std::uint32_t a, std::uint32_t b) {
  const NotesFound* n = TQCurrentTrack().notes;
  return n[a].endTime != n[b].endTime ? n[a].endTime < n[b].endTime : a < b;
}

bool TQPitchLess(std::uint32_t a, std::uint32_t b) {
  const std::uint8_t pa = TQNotePitch(a), pb = TQNotePitch(b);
  return pa != pb ? pa < pb : a < b;
}

bool CompareMaxPitch(std::uint8_t a, std::uint8_t b) { return a > b; }

std::uint8_t TQNotePitch(std::uint32_t note) {
  const NotesFound& n = TQCurrentTrack().notes[note];
  return n.nPitches ? n.pitch[0].midiPitch : 0;
}

// Adding a note also writes its marks in the track. The first note becomes its own base, and its
// restCount is cleared only if the base changed; later notes point to the base and get restCount
// -1. The base is the lowest index held, so that note must be added first: marks already written
// are not updated.
void TQChord::addNote(std::uint32_t n) {
  NotesFound& note = noteOf(track_, n);
  if (notes_.empty()) {
    if (note.chordBaseNote != static_cast<float>(n)) {
      note.chordBaseNote = static_cast<float>(n);
      note.notation.restCount = 0;
    }
  } else {
    note.chordBaseNote = static_cast<float>(getBaseNote());
    note.notation.restCount = -1;
  }
  notes_.insert(n);
  // The means are taken afresh from the notes' present times, and stay as they are until the next
  // addNote.
  double s = 0, e = 0, p = 0;
  for (std::uint32_t m : notes_) {
    const NotesFound& x = noteOf(track_, m);
    s += x.startTime;
    e += x.endTime;
    p += x.nPitches ? x.pitch[0].midiPitch : 0;
  }
  start_ = static_cast<float>(s / notes_.size());
  end_ = static_cast<float>(e / notes_.size());
  // Rounds to the nearest pitch: 60, 64 and 67 average 63.67 and give 64. A note without pitches
  // counts as 0 and pulls the mean down.
  pitch_ = static_cast<std::uint8_t>(p / notes_.size() + 0.5);
}

// The voice lives in the track, not in the chord, so a voice set through one copy is seen by the
// copies held in other sets and groups.
std::uint8_t TQChord::getVoiceId() const { return noteOf(track_, getBaseNote()).voice; }

// Const so that it can be called on elements of a TQChordSet. Only the notes change; getEnd()
// still returns the earlier mean.
void TQChord::setEnd(float t) const {
  for (std::uint32_t m : notes_) noteOf(track_, m).endTime = t;
}

void TQChord::setVoiceId(std::uint8_t v) const {
  for (std::uint32_t m : notes_) {
    noteOf(track_, m).stave = 0;
    noteOf(track_, m).voice = v;
  }
}

// Voice 254 marks the chord as having no voice, and findAllOverlappingGroups leaves such chords
// out of the groups it forms later. The chord base of each note is kept.
void TQChord::setVoiceFailure() const {
  for (std::uint32_t m : notes_) {
    NotesFound& n = noteOf(track_, m);
    n.stave = 0;
    n.voice = 254;
    n.notation.noteCount = 0;
    n.notation.restCount = 0;
  }
}

// Chords that start together are told apart by their notes, so a set keeps both. The start is the
// stored mean, so editing note times does not disturb a set's order.
bool TQChord::operator<(const TQChord& o) const {
  if (start_ != o.start_) return start_ < o.start_;
  return std::lexicographical_compare(notes_.begin(), notes_.end(), o.notes_.begin(), o.notes_.end());
}

void TQChord::outputDebugInfo(std::ostream& out) const {
  out << "(";
  bool first = true;
  for (std::uint32_t m : notes_) {
    if (!first) out << ",";
    out << m;
    first = false;
  }
  out << ")";
}

// For a 2 s bar of 4/4, close is 2/16 halved, 0.0625 s, veryClose 0.03125 s and endMatch 0.25 s.
// In 6/8 nothing is halved: close is 0.083 s and endMatch 0.333 s.
void calculateCloseDistances(float L, TQChordCloseDistances& out) {
  const Talvest::CTimeSig sig = sigOf(TQCurrentTrack());
  const float N = std::max(1, sig.numerator());
  out.close = L / (4 * N);
  out.endMatch = L / N;
  if (!sig.isCompound()) {
    out.close /= 2;
    out.endMatch /= 2;
  }
  out.veryClose = out.close / 2;
  out.breakerEnd = L / std::max(1, sig.numBeats()) / 4;
}

int decideChordUse(int track, unsigned int) {
  TunewrightTrack& t = trackOf(static_cast<std::uint32_t>(track));
  MultiVoiceFrequency polyphony = POLY_NONE;
  ClefsForInstrument clefs{};
  getMIDIProgram(t.instrumentName, nullptr, -1, nullptr, &clefs, &polyphony);
  // Every instrument the table lists has its clefs. A name it does not list
  // (the track of an analysed recording is named "Audio") says nothing of
  // how many notes sound at once, so the notes decide: those struck together
  // form chords, as they would for a piano.
  const bool listed = clefs.count > 0;
  const std::uint8_t rule = listed && polyphony == POLY_NONE ? 1 : 0;
  int changed = 0;
  for (unsigned s = 0; s < 2; ++s) {
    if (t.noChordsOnStave[s] != rule) changed = 1;
    t.noChordsOnStave[s] = rule;
  }
  return changed;
}

// Grows a chord from each unmarked note in turn, taking the closest later note that fits, until
// none is left. A changed stave rule affects earlier notes too, so it restarts the work from note
// 0.
int TQRhythm_AssignChords(std::uint32_t track, std::uint32_t firstNote, bool notRecording, bool refreshStaveRule) {
  if (track >= kTQMaxTracks) return 0;
  TunewrightTrack& t = trackOf(track);
  int result = 0;
  if (refreshStaveRule && decideChordUse(static_cast<int>(track), notRecording) == 1) {
    result = 1;
    firstNote = 0;
  }
  if (!t.notes) return result;
  // All marks are cleared before any chord is grown, because the search reads the marks of later
  // notes. It also makes addNote see a changed base and drop an old restCount of -1.
  for (std::uint32_t i = firstNote; i < t.nNotes; ++i) t.notes[i].chordBaseNote = -1.0f;
  auto noChords = [&](const NotesFound& n) { return t.noChordsOnStave[std::min<unsigned>(n.stave, 1)] != 0; };
  unsigned bar = 0;
  for (std::uint32_t i = firstNote; i < t.nNotes; ++i) {
    NotesFound& ni = t.notes[i];
    TQChordCloseDistances D;
    calculateCloseDistances(barLengthFor(t, bar, ni.startTime), D);
    if (!present(ni) || ni.chordBaseNote != -1.0f || noChords(ni)) continue;
    TQChord C(track);
    C.addNote(i);
    std::set<std::uint32_t> rejected;
    // Each round searches again, since adding a note shifts the chord's mean start and end and
    // with them what fits.
    for (;;) {
      int best = -1;
      TQChordCloseness bestCloseness;
      for (std::uint32_t k = i + 1; k < t.nNotes; ++k) {
        const NotesFound& nk = t.notes[k];
        if (rejected.count(k) || !present(nk) || nk.chordBaseNote != -1.0f || noChords(nk)) continue;
        if (nk.startTime >= C.getEnd() || nk.startTime >= C.getStart() + D.close) break;
        if (std::fabs(nk.endTime - C.getEnd()) >= D.endMatch) continue;
        const float ov = overlapOf(nk.startTime, nk.endTime, C.getStart(), C.getEnd());
        if (std::max(C.getLength(), len(nk)) * kTQChordConcurrencyProportionOverlap > ov) continue;
        const TQChordCloseness c(track, D, C, k);
        if (best < 0 || c < bestCloseness) {
          best = static_cast<int>(k);
          bestCloseness = c;
        }
      }
      if (best < 0) break;
      const std::uint32_t m = static_cast<std::uint32_t>(best);
      const NotesFound& nm = t.notes[m];
      bool competitor = false;
      // Looks for a rival q that suits m better than the chord does. A q that lies close to the
      // chord itself is no rival, as both could belong to it.
      for (std::uint32_t q = i + 1; q < t.nNotes; ++q) {
        if (q == m) continue;
        const NotesFound& nq = t.notes[q];
        if (!present(nq)) continue;
        if (nq.startTime >= nm.endTime || nq.startTime >= nm.startTime + D.close) break;
        if (!(TQChordCloseness(track, D, q, m) < bestCloseness)) continue;
        if (!(nq.chordBaseNote == -1.0f || nq.chordBaseNote == static_cast<float>(i))) continue;
        if (std::fabs(nq.startTime - C.getStart()) < D.close && std::fabs(nq.endTime - C.getEnd()) < D.endMatch)
          continue;
        if (std::max(len(nq), len(nm)) * kTQChordConcurrencyProportionOverlap >
            overlapOf(nq.startTime, nq.endTime, nm.startTime, nm.endTime))
          continue;
        TQChord single(track);
        // Measuring against m alone must not rewrite m's marks: use a copy of them.
        const float keepBase = t.notes[m].chordBaseNote;
        const std::int32_t keepRests = t.notes[m].notation.restCount;
        single.addNote(m);
        t.notes[m].chordBaseNote = keepBase;
        t.notes[m].notation.restCount = keepRests;
        if (checkForSmallChordBreakers(track, D, single, q)) continue;
        competitor = true;
        break;
      }
      // Either outcome removes m from the candidates, so the loop ends. The rejection holds for
      // this chord alone; m can still begin or join a later one.
      if (!competitor && !checkForSmallChordBreakers(track, D, C, m))
        C.addNote(m);
      else
        rejected.insert(m);
    }
  }
  return result;
}

// Notes with restCount -1 are taken as members of a chord already built and skipped, so stale
// marks must be cleared beforehand, as TQRhythm_CreateChords does.
void createChords(TQChordSet& out, const std::vector<std::uint32_t>& notes) {
  TunewrightTrack& t = TQCurrentTrack();
  const std::uint32_t track = g_TQCurrentTrack;
  for (std::size_t a = 0; a < notes.size(); ++a) {
    const std::uint32_t n = notes[a];
    NotesFound& nn = t.notes[n];
    if (nn.notation.restCount == -1) continue;
    TQChord C(track);
    C.addNote(n);
    if (!t.noChordsOnStave[std::min<unsigned>(nn.stave, 1)]) {
      int other = -1;
      for (std::size_t b = a + 1; b < notes.size(); ++b) {
        const std::uint32_t m = notes[b];
        NotesFound& nm = t.notes[m];
        if (overlapOf(nn.startTime, nn.endTime, nm.startTime, nm.endTime) <= 0) break;
        if (nm.chordBaseNote != static_cast<float>(n)) continue;
        if (nm.stave == nn.stave) {
          C.addNote(m);
          nm.notation.restCount = -1;
        } else {
          // Members on the other stave are regrouped under the first of them. If 4, 6, 7 and 9
          // share base 4 and 7 and 9 are on the other stave, the results are {4, 6} and, once the
          // outer loop reaches 7, {7, 9}.
          if (other < 0) other = static_cast<int>(m);
          nm.chordBaseNote = static_cast<float>(other);
        }
      }
    }
    out.insert(C);
  }
}

void TQRhythm_CreateChords() {
  TunewrightTrack& t = TQCurrentTrack();
  std::vector<std::uint32_t> notes;
  for (std::uint32_t i = 0; t.notes && i < t.nNotes; ++i)
    if (present(t.notes[i]) && t.notes[i].voice <= 1) notes.push_back(i);
  std::sort(notes.begin(), notes.end(), TQStartTimeLess);
  for (std::uint32_t i : notes)
    if (t.notes[i].notation.restCount == -1) t.notes[i].notation.restCount = 0;
  // The set is dropped on return; what remains is the marks that addNote writes into the notes.
  TQChordSet chords;
  createChords(chords, notes);
}

// Expects a to start no later than b. Nearly simultaneous starts count at once; otherwise the
// overlap needed depends on how far apart the starts are.
int overlapsSignificantly(const TQChord& a, const TQChord& b, float L) {
  const float d = b.getStart() - a.getStart();
  if (lengthOfSmallestNoteAllowed(L) - 0.005f > d) return 1;
  const float ov = std::min(a.getEnd(), b.getEnd()) - b.getStart();
  if (ov <= 0) return 0;
  const float shorter = std::min(a.getLength(), b.getLength());
  if (shorter * 0.125f > d) return 1;
  const double bpm = TQRhythm_CalculateBPM(sigOf(TQCurrentTrack()), L);
  const double halfBeat = bpm > 0 ? (60.0 / bpm) * 0.5 : 0.0;
  // With a half beat of 0.25 s, a at 0 to 0.45 and b at 0.2 to 0.7 share 0.25 s, short of two
  // thirds of 0.45, so the answer is 0. Starts further apart need only a third.
  if (halfBeat > d) {
    if (a.getEnd() >= b.getEnd()) return 1;
    return ov > 2 * shorter / 3 ? 1 : 0;
  }
  return ov >= shorter / 3 ? 1 : 0;
}

// Sweeps through the chords by start time, keeping in A those still sounding. A chord enters if it
// starts before the earliest end in A; otherwise the one ending first is retired, so chords that
// merely touch are not grouped.
int findAllOverlappingGroups(const TQChordSet& chords, TQChordGroups& groups) {
  const unsigned limit = 2u * std::max<unsigned>(1, TQCurrentTrack().nStaves);
  TQChordSet A;
  auto next = chords.begin();
  const TQChord* E = nullptr;
  TQChord earliest(g_TQCurrentTrack);
  bool firstRetirement = true;
  for (;;) {
    const bool hasNext = next != chords.end();
    if (!hasNext && A.empty()) return 1;
    if (A.empty() || (hasNext && next->getStart() < earliest.getEnd())) {
      const TQChord& X = *next;
      if (A.size() < limit) {
        // With a and b sounding, X yields {X, a}, {X, a, b}, {X, b} and finally {X}.
        std::vector<const TQChord*> members(A.size());
        std::transform(A.begin(), A.end(), members.begin(), [](const TQChord& c) { return &c; });
        for (std::size_t y = 0; y < members.size(); ++y) {
          if (members[y]->getVoiceId() == 254) continue;
          TQChordSet set{X, *members[y]};
          groups.push_back(set);
          for (std::size_t z = y + 1; z < members.size(); ++z) {
            if (members[z]->getVoiceId() == 254) continue;
            set.insert(*members[z]);
            groups.push_back(set);
          }
        }
        groups.push_back(TQChordSet{X});
      }
      A.insert(X);
      if (A.size() == 1 || X.getEnd() < earliest.getEnd()) earliest = X;
      E = &earliest;
      firstRetirement = true;
      ++next;
      continue;
    }
    // A is fullest just before the first retirement after an arrival, so the limit of two chords
    // per stave is tested there, once.
    if (firstRetirement && A.size() > limit)
      for (const TQChord& c : A) c.setVoiceFailure();
    firstRetirement = false;
    // The key is the copy in earliest, not the element being erased, so it stays valid throughout.
    // A is ordered by start, so the next earliest end has to be searched for.
    A.erase(*E);
    if (!A.empty()) {
      const TQChord* smallest = &*A.begin();
      for (const TQChord& c : A)
        if (c.getEnd() < smallest->getEnd()) smallest = &c;
      earliest = *smallest;
    }
  }
}
