// Voice and stave allocation: every present note of the current track gets a
// stave and a voice (0 or 1 on each stave) before its bars are solved.
// Pass 0 first runs the overlap-tolerant pass, which walks the chords in time
// order with two open voices, cuts a chord that is taken over and splits
// chords between the voices. Then, in both passes, the chords are grouped by
// what sounds together and each group takes a voice pattern from a fixed
// table, chosen by how well each chord continues the notes already in that
// voice. Last, voices of the lower stave move onto stave 1.
#include <algorithm>
#include <cmath>
#include <map>
#include <vector>

#include "FileExporting/midi_programs.h"
#include "rhythm/stage/chords.h"
#include "rhythm/stage/rhythm_stage.h"
#include "song/note_queries.h"
#include "song/song_model.h"

namespace {

constexpr std::uint8_t kVoiceUnassigned = 255;
constexpr std::uint8_t kVoiceFailed = 254;
constexpr std::uint8_t kVoiceNotPresent = 253;
constexpr float kTQVoiceNoteScoreRange = 5.0f;  // seconds scanned for neighbours
constexpr unsigned kMaxSplitSpan = 14;          // semitones a chord may span in one voice
constexpr float kNoNeighbour = 10000.0f;
constexpr std::uint8_t kMiddleC = 60;

struct Allocation {
  std::vector<std::uint8_t> voices;
  std::uint8_t upper, lower;
};
using AllocationTable = std::vector<std::vector<Allocation>>;  // by chord count - 1

AllocationTable pianoAllocations, choralAllocations, pianoTwoStaveAllocations;

TunewrightTrack& track() { return TQCurrentTrack(); }
NotesFound& note(std::uint32_t i) { return track().notes[i]; }
bool present(const NotesFound& n) { return TQNotePresent(&n, -1, -1.0f); }
std::uint8_t pitchOf(std::uint32_t i) { return TQNotePitch(i); }

using Notes = std::vector<std::uint32_t>;

Notes::const_iterator firstNoteAfterTime(float time, const Notes& S) {
  return std::lower_bound(S.begin(), S.end(), time,
                          [](std::uint32_t n, float t) { return TQFloat(note(n).startTime) < t; });
}

// The first note of S in bar b, and the first after it.
Notes::const_iterator firstNoteInBar(unsigned b, const Notes& S) {
  return firstNoteAfterTime(TQNotationWrapper::Instance()->GetBarStartTime(b), S);
}

Notes::const_iterator firstNoteAfterBar(unsigned b, const Notes& S) {
  return firstNoteAfterTime(TQNotationWrapper::Instance()->GetBarEndTime(b), S);
}

// Staves the voices of the overlap pass need: one, whatever their count.
int calculateStavesRequired(unsigned /*voices*/) { return 1; }

float calcPitchTimeScore(int interval, float gap, const Talvest::CTimeSig& sig) {
  float p = interval / 12.0f;
  if (p <= 1) p *= 0.5f;
  if (gap > 2.0f / std::max(1, sig.numBeats())) return kNoNeighbour;
  return p + gap * 0.5f;
}

// ---- Overlap-tolerant pass ----

float calcNoteVoiceScoreRelative(const TQChord& chord, std::uint32_t n) {
  return std::fabs(static_cast<float>(pitchOf(n)) - chord.getPitch());
}

void highLow(const TQChord& X, std::uint32_t& high, std::uint32_t& low) {
  high = low = X.getBaseNote();
  for (std::uint32_t n : X) {
    if (pitchOf(n) > pitchOf(high)) high = n;
    if (pitchOf(n) <= pitchOf(low)) low = n;
  }
}

void splitChordIntoVoices(TQChordSet::iterator& X, std::set<unsigned>& voices, const TQChord* current[2],
                          const bool allowCut[2], TQChordSet& chords, unsigned& highest) {
  if (voices.size() == 1) {
    const unsigned v = *voices.begin();
    X->setVoiceId(static_cast<std::uint8_t>(v));
    highest = std::max(highest, v);
    if (allowCut[v] && current[v] && current[v]->getEnd() > X->getStart()) current[v]->setEnd(X->getStart());
    current[v] = &*X;
    return;
  }
  std::map<unsigned, std::vector<std::uint32_t>> parts;
  const std::vector<std::uint32_t> members(X->begin(), X->end());
  unsigned firstVoice = 0;
  bool allSame = true;
  for (std::size_t k = 0; k < members.size(); ++k) {
    unsigned best = *voices.begin();
    float bestScore = 0;
    bool any = false;
    for (unsigned w : voices) {
      const float s = current[w] ? calcNoteVoiceScoreRelative(*current[w], members[k]) : kNoNeighbour;
      if (!any || s < bestScore) {
        best = w;
        bestScore = s;
        any = true;
      }
    }
    if (k == 0) firstVoice = best;
    if (best != firstVoice) allSame = false;
    if (k + 1 == members.size() && allSame && members.size() > 1) {
      for (unsigned w : voices)
        if (w != firstVoice) {
          best = w;
          break;
        }
    }
    parts[best].push_back(members[k]);
  }
  const TQChord old = *X;
  X = chords.erase(X);
  voices.clear();
  for (auto& [v, notes] : parts) {
    TQChord part(g_TQCurrentTrack);
    for (std::uint32_t n : notes) part.addNote(n);
    part.setVoiceId(static_cast<std::uint8_t>(v));
    highest = std::max(highest, v);
    voices.insert(v);
    if (allowCut[v] && current[v] && current[v]->getEnd() > part.getStart()) current[v]->setEnd(part.getStart());
    current[v] = &*chords.insert(part).first;
  }
  (void)old;
}

// Whether the instrument is written on a grand stave (a treble-and-bass
// clef among its clefs); a name the instrument table does not list has no
// clefs.
bool hasTrebleAndBassClef(const std::uint16_t* instrumentName) {
  ClefsForInstrument clefs{};
  getMIDIProgram(instrumentName, nullptr, -1, nullptr, &clefs, nullptr);
  return std::find(clefs.clef, clefs.clef + clefs.count, kClefTrebleAndBass) != clefs.clef + clefs.count;
}

unsigned assignVoicesWithOverlapAllowed(const Notes& S, Notes::const_iterator first, Notes::const_iterator last) {
  if (S.empty()) return 0;
  TunewrightTrack& t = track();
  const unsigned maxVoices = hasTrebleAndBassClef(t.instrumentName) ? 2 : 1;
  for (auto it = first; it != last; ++it) {
    NotesFound& n = note(*it);
    n.voice = kVoiceUnassigned;
    n.stave = 0;
    if (n.notation.restCount == -1) n.notation.restCount = 0;
  }
  TQChordSet chords;
  createChords(chords, Notes(first, last));
  const TQChord* current[2] = {nullptr, nullptr};
  bool allowCut[2] = {true, true};
  unsigned highest = 0;
  const unsigned nb = std::min<unsigned>(t.nBarlines, kTQMaxBarlines);
  unsigned bar = 0;
  for (auto X = chords.begin(); X != chords.end();) {
    if (X->getVoiceId() != kVoiceUnassigned) {
      ++X;
      continue;
    }
    float L = 2.0f;
    if (nb) {
      while (bar + 1 < nb && t.barlineTime[bar + 1] <= X->getStart()) ++bar;
      L = t.barlineTime[0] - t.scoreStart;
      if (t.barlineTime[bar] <= X->getStart()) {
        if (bar + 1 < nb)
          L = t.barlineTime[bar + 1] - t.barlineTime[bar];
        else if (nb >= 2)
          L = t.barlineTime[nb - 1] - t.barlineTime[nb - 2];
      }
    }
    bool overlaps = false;
    for (unsigned v = 0; v < 2; ++v)
      if (current[v] && overlapsSignificantly(*current[v], *X, L)) overlaps = true;
    auto advance = X;
    ++advance;
    if (overlaps) {
      std::set<unsigned> free;
      for (unsigned v = 0; v < 2; ++v)
        if (!current[v] || !overlapsSignificantly(*current[v], *X, L)) free.insert(v);
      std::uint32_t high, low;
      highLow(*X, high, low);
      if (free.empty() || pitchOf(high) - pitchOf(low) > static_cast<int>(kMaxSplitSpan)) {
        X->setVoiceFailure();
      } else {
        std::set<unsigned> one{*free.begin()};
        splitChordIntoVoices(X, one, current, allowCut, chords, highest);
      }
      X = advance;
      continue;
    }
    if (X->getSize() == 1) {
      for (unsigned v = 0; v < 2; ++v)
        if (current[v] && current[v]->getEnd() > X->getStart()) current[v]->setEnd(X->getStart());
      current[0] = current[1] = nullptr;
      X->setVoiceId(0);
      current[0] = &*X;
      X = advance;
      continue;
    }
    const float xStart = X->getStart();
    std::set<unsigned> busy;
    for (unsigned v = 0; v < 2; ++v)
      if (current[v]) {
        busy.insert(v);
        if (current[v]->getEnd() > X->getStart()) current[v]->setEnd(X->getStart());
      }
    std::uint32_t high, low;
    highLow(*X, high, low);
    const int span = pitchOf(high) - pitchOf(low);
    bool split = false;
    if (maxVoices == 2) {
      if (span > static_cast<int>(kMaxSplitSpan)) {
        split = true;
      } else {
        bool interleave = true;
        for (auto Y = advance; Y != chords.end() && Y->getStart() <= X->getEnd(); ++Y) {
          if (!overlapsSignificantly(*X, *Y, L)) continue;
          interleave = false;
          for (std::uint32_t y : *Y) {
            bool above = false, below = false;
            for (std::uint32_t x : *X) {
              if (pitchOf(x) > pitchOf(y)) above = true;
              if (pitchOf(x) < pitchOf(y)) below = true;
            }
            if (above && below) interleave = true;
          }
        }
        split = interleave;
      }
    }
    std::set<unsigned> taking = busy;
    if (!split) {
      if (taking.empty()) taking = {0};
      const unsigned before = static_cast<unsigned>(taking.size());
      splitChordIntoVoices(X, taking, current, allowCut, chords, highest);
      if (before == 1) X = advance;
    } else {
      if (taking.empty()) taking = {0};
      taking.insert(1);
      TQChord refHigh(g_TQCurrentTrack), refLow(g_TQCurrentTrack);
      const float keepH = note(high).chordBaseNote, keepL = note(low).chordBaseNote;
      const std::int32_t restH = note(high).notation.restCount, restL = note(low).notation.restCount;
      refHigh.addNote(high);
      refLow.addNote(low);
      note(high).chordBaseNote = keepH;
      note(low).chordBaseNote = keepL;
      note(high).notation.restCount = restH;
      note(low).notation.restCount = restL;
      const TQChord* refs[2] = {&refHigh, &refLow};
      const bool noCut[2] = {false, false};
      splitChordIntoVoices(X, taking, refs, noCut, chords, highest);
      current[0] = refs[0] == &refHigh ? nullptr : refs[0];
      current[1] = refs[1] == &refLow ? nullptr : refs[1];
    }
    // The voices the chord did not take are closed at its start.
    for (unsigned v = 0; v < 2; ++v)
      if (!taking.count(v) && current[v] && current[v]->getEnd() > xStart) {
        current[v]->setEnd(xStart);
        current[v] = nullptr;
      }
  }
  return highest + 1;
}

// ---- Table-driven allocation ----

bool fullyOverlappingGroupsSortPredicate(const TQChordSet& a, const TQChordSet& b) {
  if (a.size() != b.size()) return a.size() > b.size();
  for (auto i = a.begin(), j = b.begin(); i != a.end(); ++i, ++j) {
    if (*i < *j) return true;
    if (*j < *i) return false;
  }
  return false;
}

// A note n that ends before chord X, and one that starts after it.
float calcNoteVoiceScoreAbsolute(std::uint32_t n, const TQChord& X, float L, const Talvest::CTimeSig& sig) {
  return calcPitchTimeScore(std::abs(static_cast<int>(X.getPitch()) - pitchOf(n)),
                            std::fabs(X.getStart() - note(n).endTime) / L, sig);
}

float calcNoteVoiceScoreAbsolute(const TQChord& X, std::uint32_t n, float L, const Talvest::CTimeSig& sig) {
  return calcPitchTimeScore(std::abs(static_cast<int>(pitchOf(n)) - X.getPitch()),
                            std::fabs(note(n).startTime - X.getEnd()) / L, sig);
}

int findBestAllocation(const TQChordSet& G, std::pair<unsigned, unsigned> bars, const Notes& S, const Notes& E,
                       const std::vector<std::vector<std::uint32_t>>& overlaps,
                       const std::vector<const TQChord*>& byPitch, const AllocationTable*& table,
                       const Talvest::CTimeSig& sig, const std::vector<std::uint32_t>& barFirstNote) {
  TQNotationWrapper* view = TQNotationWrapper::Instance();
  const TunewrightTrack& t = track();
  const unsigned staves = std::max<unsigned>(1, t.nStaves);
  const unsigned lastBar = view->GetLastBarline();
  const AllocationTable* entry = table;
  std::vector<unsigned> posInS(t.nNotes, 0), posInE(t.nNotes, 0);
  for (unsigned k = 0; k < S.size(); ++k) posInS[S[k]] = k;
  for (unsigned k = 0; k < E.size(); ++k) posInE[E[k]] = k;
  float minStart = 1e30f, maxEnd = -1e30f;
  for (const TQChord& c : G) {
    minStart = std::min(minStart, c.getStart());
    maxEnd = std::max(maxEnd, c.getEnd());
  }
  unsigned startBar = bars.first, endBar = bars.first;
  while (TQFloat(minStart) >= view->GetBarEndTime(startBar) && startBar < lastBar) ++startBar;
  while (TQFloat(minStart) < view->GetBarStartTime(startBar) && startBar > 0) --startBar;
  while (TQFloat(maxEnd) > view->GetBarEndTime(endBar) && endBar < lastBar) ++endBar;
  while (TQFloat(maxEnd) <= view->GetBarStartTime(endBar) && endBar > 0) --endBar;
  float L = view->GetBarEndTime(startBar) - view->GetBarStartTime(startBar);
  if (!(L > 0)) L = 2.0f;
  for (unsigned level = 0; level <= 2 * staves; ++level) {
    for (;;) {
      const std::vector<Allocation>& list = (*table)[G.size() - 1];
      int best = -1;
      float bestTotal = 0;
      int bestPenalty = 0;
      for (std::size_t k = 0; k < list.size(); ++k) {
        const Allocation& a = list[k];
        bool odd = false;
        for (std::size_t j = 0; j < G.size(); ++j)
          if (a.voices[j] % 4 >= 2) odd = true;
        if (odd) continue;
        const bool within = a.upper <= level && (staves <= 1 || a.lower <= level);
        if (!within) {
          unsigned usedUpper = 0, usedLower = 0;
          const std::uint32_t from =
              startBar == 0 ? 0 : barFirstNote[std::min<std::size_t>(startBar - 1, barFirstNote.size() - 1)];
          const std::uint32_t to = endBar < barFirstNote.size() ? barFirstNote[endBar] : t.nNotes;
          for (std::uint32_t n = from; n < to && n < t.nNotes; ++n) {
            const unsigned v = note(n).voice;
            if (v >= 2 * staves) continue;
            if (v <= 1) usedUpper = std::max(usedUpper, v + 1);
            if (v >= 2) usedLower = std::max(usedLower, v - 1);
          }
          if (level + usedUpper < a.upper || (staves > 1 && level + usedLower < a.lower)) continue;
        }
        float total = 0;
        int penalty = 0;
        bool clash = false;
        for (std::size_t j = 0; j < byPitch.size() && !clash; ++j) {
          const TQChord& X = *byPitch[j];
          const std::uint8_t v = a.voices[j];
          const std::uint32_t base = X.getBaseNote();
          for (unsigned s = posInS[base] + 1; s < S.size(); ++s) {
            if (note(S[s]).startTime >= X.getEnd()) break;
            if (note(S[s]).voice == v) clash = true;
          }
          for (std::uint32_t o : overlaps[base])
            if (note(o).voice == v) clash = true;
          if (clash) break;
          float prev = kNoNeighbour;
          for (int e = static_cast<int>(posInE[base]) - 1; e >= 0; --e) {
            const NotesFound& m = note(E[e]);
            if (m.endTime <= X.getStart() - kTQVoiceNoteScoreRange) break;
            if (m.endTime <= X.getStart() && m.voice == v) {
              prev = calcNoteVoiceScoreAbsolute(E[e], X, L, sig);
              break;
            }
          }
          bool hasNext = false;
          float next = kNoNeighbour;
          for (unsigned s = posInS[base] + 1; s < S.size(); ++s) {
            const NotesFound& m = note(S[s]);
            if (m.startTime >= X.getEnd() + kTQVoiceNoteScoreRange) break;
            if (m.startTime >= X.getEnd() && m.voice == v) {
              next = calcNoteVoiceScoreAbsolute(X, S[s], L, sig);
              hasNext = true;
              break;
            }
          }
          float contribution;
          if (!hasNext || next == kNoNeighbour)
            contribution = prev;
          else if (prev == kNoNeighbour)
            contribution = next;
          else
            contribution = (prev + next) / 2;
          total += contribution;
          if ((X.getPitch() >= kMiddleC && v > 1) || (X.getPitch() < kMiddleC && v <= 1)) ++penalty;
        }
        if (clash) continue;
        if (best < 0 || total < bestTotal || (total == bestTotal && penalty < bestPenalty)) {
          best = static_cast<int>(k);
          bestTotal = total;
          bestPenalty = penalty;
        }
      }
      if (best >= 0) return best;
      if (table == &pianoAllocations) {
        table = &choralAllocations;
        continue;
      }
      table = entry;
      break;
    }
  }
  return -1;
}

void assignVoices(std::pair<unsigned, unsigned> bars, const Notes& S, const Notes& E,
                  const std::vector<std::vector<std::uint32_t>>& overlaps, Notes::const_iterator first,
                  Notes::const_iterator last) {
  if (S.empty()) return;
  TunewrightTrack& t = track();
  const Talvest::CTimeSig sig(t.timeSigNumerator, t.timeSigDenominator);
  const unsigned nb = std::min<unsigned>(t.nBarlines, kTQMaxBarlines);
  std::vector<std::uint32_t> barFirstNote(nb, t.nNotes);
  unsigned b = 0;
  for (auto it = first; it != last; ++it) {
    NotesFound& n = note(*it);
    n.stave = 0;
    n.voice = kVoiceUnassigned;
    if (n.notation.restCount == -1) n.notation.restCount = 0;
    while (b < nb && n.startTime >= t.barlineTime[b]) barFirstNote[b++] = *it;
  }
  MultiVoiceFrequency polyphony = POLY_NONE;  // also for a name the instrument table does not list
  getMIDIProgram(t.instrumentName, nullptr, -1, nullptr, nullptr, &polyphony);
  TQChordSet chords;
  createChords(chords, Notes(first, last));
  TQChordGroups groups;
  findAllOverlappingGroups(chords, groups);
  std::stable_sort(groups.begin(), groups.end(), fullyOverlappingGroupsSortPredicate);
  const unsigned staves = std::max<unsigned>(1, t.nStaves);
  for (const TQChordSet& G : groups) {
    if (G.size() > 2 * staves) {
      for (const TQChord& c : G) c.setVoiceFailure();
      continue;
    }
    std::vector<const TQChord*> byPitch;
    for (const TQChord& c : G) byPitch.push_back(&c);
    std::stable_sort(byPitch.begin(), byPitch.end(),
                     [](const TQChord* a, const TQChord* b) { return CompareMaxPitch(a->getPitch(), b->getPitch()); });
    bool taken = false;
    for (const TQChord& c : G)
      if (c.getVoiceId() != kVoiceUnassigned) taken = true;
    if (taken) continue;
    const AllocationTable* table =
        staves == 2 ? &pianoTwoStaveAllocations : (polyphony ? &pianoAllocations : &choralAllocations);
    if (G.size() > (*table)[0].size() || G.size() > table->size()) {
      for (const TQChord& c : G) c.setVoiceFailure();
      continue;
    }
    const int k = findBestAllocation(G, bars, S, E, overlaps, byPitch, table, sig, barFirstNote);
    if (k < 0) {
      for (const TQChord& c : G) c.setVoiceFailure();
      continue;
    }
    const Allocation& a = (*table)[G.size() - 1][static_cast<std::size_t>(k)];
    for (std::size_t j = 0; j < byPitch.size(); ++j) byPitch[j]->setVoiceId(a.voices[j]);
  }
}

// ---- Chords the allocation left without a voice ----
//
// The allocation gives up a chord where more chords sound at once than a
// stave has voices, or where no pattern of the table fits. Analysed notes
// make that common: a note of one chord rings on into the next, a tone found
// a little late stands beside its chord. A chord without a voice is not
// written at all, so each one is placed here instead, in this order:
//   1. into a voice where it overlaps the notes already there by less than a
//      sixteenth (a held note under moving chords takes the other voice);
//   2. into a chord of a voice that starts with it (within a sixteenth):
//      a tone found late, or struck with the chord, joins it;
//   3. into the voice where it cuts least: the note sounding there at its
//      start ends where it begins, and it ends where that voice's next note
//      begins.
// Only a chord that has no room in any voice (another chord of each voice
// starts within a sixteenth of it, and none starts with it) keeps no voice.

// The length of the bar that holds time t, from the current track's
// barlines; 2 s without barlines.
float barLengthAt(float t) {
  const TunewrightTrack& tr = track();
  const unsigned nb = std::min<unsigned>(tr.nBarlines, kTQMaxBarlines);
  if (nb == 0) return 2.0f;
  float start = tr.scoreStart;
  for (unsigned b = 0; b < nb; ++b) {
    if (t < tr.barlineTime[b] || b + 1 == nb) {
      const float L = tr.barlineTime[b] - start;
      if (L > 0) return L;
      return nb >= 2 ? tr.barlineTime[nb - 1] - tr.barlineTime[nb - 2] : 2.0f;
    }
    start = tr.barlineTime[b];
  }
  return 2.0f;
}

// A chord as placed in a voice: its head note and its members.
struct PlacedChord {
  std::uint32_t head;
  std::vector<std::uint32_t> notes;
  float start, end;
  std::uint8_t voice;  // allocation numbering: 0, 1 upper stave, 4, 5 lower
};

// Where a voiceless chord would go in one voice: the chords of that voice
// sounding at its start and next after it, and what placing it there costs.
struct VoiceRoom {
  std::uint8_t voice = 0;
  const PlacedChord* before = nullptr;  // latest chord starting at or before it
  const PlacedChord* after = nullptr;   // first chord starting after it
  bool startsWith = false;              // `before` starts within a sixteenth of it
  bool fits = false;                    // it can take the voice, cutting if needed
  float cut = 0;                        // seconds cut from it and from `before`
};

void setEnds(const std::vector<std::uint32_t>& notes, float end) {
  for (std::uint32_t n : notes)
    if (note(n).endTime > end) note(n).endTime = end;
}

VoiceRoom roomIn(std::uint8_t voice, const std::vector<PlacedChord>& placed, float start, float end, float sixteenth) {
  VoiceRoom room;
  room.voice = voice;
  for (const PlacedChord& c : placed) {
    if (c.voice != voice) continue;
    if (c.start <= start + sixteenth / 2) {
      if (!room.before || c.start > room.before->start) room.before = &c;
    } else if (!room.after || c.start < room.after->start) {
      room.after = &c;
    }
  }
  room.startsWith = room.before && std::fabs(room.before->start - start) < sixteenth / 2;
  const bool roomBefore = !room.before || start - room.before->start >= sixteenth;
  const bool roomAfter = !room.after || room.after->start - start >= sixteenth;
  room.fits = roomBefore && roomAfter;
  if (room.before) room.cut += std::max(0.0f, room.before->end - start);
  if (room.after) room.cut += std::max(0.0f, end - room.after->start);
  return room;
}

void placeVoicelessChords(const Notes& S, Notes::const_iterator first, Notes::const_iterator last) {
  TunewrightTrack& t = track();
  std::vector<PlacedChord> placed;
  std::map<std::uint32_t, std::size_t> placedAt;                  // head note -> index in placed
  std::map<std::uint32_t, std::vector<std::uint32_t>> voiceless;  // chord base -> members
  const unsigned staves = std::max<unsigned>(1, std::min<unsigned>(t.nStaves, 2));
  const auto voiceUsable = [&](std::uint8_t v) { return v < 4 * staves && v % 4 <= 1; };
  const auto headOf = [&](std::uint32_t n) {
    const float base = note(n).chordBaseNote;
    const bool member = note(n).notation.restCount == -1 && base >= 0 && base < static_cast<float>(t.nNotes);
    return member ? static_cast<std::uint32_t>(base) : n;
  };
  for (std::uint32_t n : S) {
    const NotesFound& m = note(n);
    if (!voiceUsable(m.voice) || m.notation.restCount == -1) continue;
    placedAt[n] = placed.size();
    placed.push_back({n, {n}, m.startTime, m.endTime, m.voice});
  }
  for (std::uint32_t n : S) {
    const NotesFound& m = note(n);
    if (!voiceUsable(m.voice) || m.notation.restCount != -1) continue;
    const auto at = placedAt.find(headOf(n));
    if (at != placedAt.end()) placed[at->second].notes.push_back(n);
  }
  for (auto it = first; it != last; ++it) {
    if (note(*it).voice != kVoiceFailed) continue;
    const float base = note(*it).chordBaseNote;
    const std::uint32_t key =
        base >= 0 && base < static_cast<float>(t.nNotes) && note(static_cast<std::uint32_t>(base)).voice == kVoiceFailed
            ? static_cast<std::uint32_t>(base)
            : *it;
    voiceless[key].push_back(*it);
  }
  std::vector<std::vector<std::uint32_t>> order;
  for (auto& [key, notes] : voiceless) order.push_back(notes);
  std::sort(order.begin(), order.end(), [](const auto& a, const auto& b) { return TQStartTimeLess(a[0], b[0]); });
  for (std::vector<std::uint32_t>& G : order) {
    std::sort(G.begin(), G.end());
    float start = note(G[0]).startTime, end = note(G[0]).endTime;
    int pitchSum = 0;
    for (std::uint32_t n : G) {
      start = std::min(start, note(n).startTime);
      end = std::max(end, note(n).endTime);
      pitchSum += pitchOf(n);
    }
    const int pitch = pitchSum / static_cast<int>(G.size());
    const float sixteenth = lengthOfSmallestNoteAllowed(barLengthAt(start));
    std::vector<VoiceRoom> rooms;
    for (std::uint8_t v : {std::uint8_t{0}, std::uint8_t{1}, std::uint8_t{4}, std::uint8_t{5}})
      if (voiceUsable(v)) rooms.push_back(roomIn(v, placed, start, end, sixteenth));
    // The stave a chord belongs on by its pitch, as the allocation has it.
    const auto onItsStave = [&](const VoiceRoom& r) { return staves < 2 || (pitch >= kMiddleC) == (r.voice < 4); };
    const auto better = [&](const VoiceRoom* a, const VoiceRoom& b) {
      if (!a) return true;
      if (onItsStave(b) != onItsStave(*a)) return onItsStave(b);
      return b.cut < a->cut;
    };
    const VoiceRoom* chosen = nullptr;
    for (const VoiceRoom& r : rooms)
      if (r.fits && r.cut < sixteenth && better(chosen, r)) chosen = &r;
    const VoiceRoom* joined = nullptr;
    if (!chosen)
      for (const VoiceRoom& r : rooms)
        if (r.startsWith && (!joined || std::fabs(r.before->end - end) < std::fabs(joined->before->end - end)))
          joined = &r;
    if (!chosen && !joined)
      for (const VoiceRoom& r : rooms)
        if (r.fits && better(chosen, r)) chosen = &r;
    if (joined) {
      const PlacedChord& c = *joined->before;
      for (std::uint32_t n : G) {
        NotesFound& m = note(n);
        m.chordBaseNote = static_cast<float>(c.head);
        m.notation.restCount = -1;
        m.notation.noteCount = 0;
        m.voice = c.voice;
        m.startTime = c.start;
        m.endTime = c.end;
      }
      PlacedChord& grown = placed[placedAt[c.head]];
      grown.notes.insert(grown.notes.end(), G.begin(), G.end());
      continue;
    }
    if (!chosen) continue;
    if (chosen->before && chosen->before->end > start) {
      PlacedChord& cut = placed[placedAt[chosen->before->head]];
      setEnds(cut.notes, start);
      cut.end = start;
    }
    if (chosen->after) {
      setEnds(G, chosen->after->start);
      end = std::min(end, chosen->after->start);
    }
    for (std::uint32_t n : G) {
      NotesFound& m = note(n);
      m.voice = chosen->voice;
      m.chordBaseNote = static_cast<float>(G[0]);
      m.notation.restCount = n == G[0] ? 0 : -1;
    }
    placedAt[G[0]] = placed.size();
    placed.push_back({G[0], G, start, end, chosen->voice});
  }
}

// ---- A lone lower voice ----
//
// The allocation keeps a line in the voice of its nearest neighbours, so a
// melody that once took the lower voice (beside a held note, or where its
// analysed notes overlap) stays there for bars in which the upper voice has
// nothing, and such a bar is written as a lower voice under a whole-bar
// rest. In each bar where a stave's upper voice sounds no note, the notes of
// its lower voice that start in the bar move up, unless one of them overlaps
// a note of the upper voice in another bar.

// The bar that holds time t: -1 before the first barline.
int barAt(float t) {
  const TunewrightTrack& tr = track();
  const int nb = static_cast<int>(std::min<unsigned>(tr.nBarlines, kTQMaxBarlines));
  int b = -1;
  while (b + 1 < nb && tr.barlineTime[b + 1] <= t) ++b;
  return b;
}

void raiseLoneLowerVoices(const Notes& S, Notes::const_iterator first, Notes::const_iterator last) {
  const TunewrightTrack& tr = track();
  const int nb = static_cast<int>(std::min<unsigned>(tr.nBarlines, kTQMaxBarlines));
  auto barStart = [&](int b) { return b < 0 ? -1e30f : tr.barlineTime[b]; };
  auto barEnd = [&](int b) { return b + 1 < nb ? tr.barlineTime[b + 1] : 1e30f; };
  auto overlap = [](const NotesFound& a, const NotesFound& b) {
    return a.startTime < b.endTime && b.startTime < a.endTime;
  };
  for (const std::uint8_t upper : {std::uint8_t{0}, std::uint8_t{4}}) {
    const std::uint8_t lower = upper + 1;
    std::map<int, Notes> lowerByBar;
    for (auto it = first; it != last; ++it)
      if (note(*it).voice == lower) lowerByBar[barAt(note(*it).startTime)].push_back(*it);
    for (const auto& [bar, lows] : lowerByBar) {
      const float from = barStart(bar), to = barEnd(bar);
      bool free = true;
      for (std::uint32_t u : S) {
        const NotesFound& n = note(u);
        if (n.voice != upper) continue;
        if (n.startTime < to && n.endTime > from) free = false;
        for (std::uint32_t l : lows) free = free && !overlap(n, note(l));
        if (!free) break;
      }
      if (!free) continue;
      for (std::uint32_t l : lows) note(l).voice = upper;
    }
  }
}

void assignStaves(const Notes& /*S*/, Notes::const_iterator first, Notes::const_iterator last) {
  TunewrightTrack& t = track();
  for (auto it = first; it != last; ++it) {
    NotesFound& n = note(*it);
    if (!present(n)) continue;
    n.stave = 0;
    if (n.voice != kVoiceFailed && n.voice != kVoiceUnassigned && n.voice > 1) {
      n.stave = 1;
      n.voice = static_cast<std::uint8_t>(n.voice - 4);
      t.nStaves = 2;
    }
  }
}

std::vector<Allocation> rows(std::initializer_list<Allocation> list) { return list; }

}  // namespace

void TQRhythm_InitialisePossibleAllocations() {
  pianoAllocations = {
      rows({{{0}, 0, 0}, {{1}, 2, 0}, {{2}, 3, 0}, {{3}, 4, 0}}),
      rows({{{0, 1}, 0, 0}, {{0, 2}, 3, 0}, {{2, 1}, 3, 0}, {{0, 3}, 4, 0}, {{3, 1}, 4, 0}, {{2, 3}, 4, 0}}),
      rows({{{0, 2, 1}, 0, 0},
            {{2, 0, 1}, 0, 0},
            {{0, 3, 1}, 4, 0},
            {{0, 1, 3}, 4, 0},
            {{0, 2, 3}, 4, 0},
            {{2, 0, 3}, 4, 0},
            {{2, 3, 1}, 4, 0},
            {{2, 1, 3}, 4, 0}}),
      rows({{{0, 2, 3, 1}, 0, 0}, {{0, 2, 1, 3}, 0, 0}, {{2, 0, 3, 1}, 0, 0}, {{2, 0, 1, 3}, 0, 0}}),
  };
  choralAllocations = {
      rows({{{0}, 0, 0}, {{1}, 0, 0}, {{2}, 0, 0}, {{3}, 0, 0}}),
      rows({{{0, 1}, 0, 0}, {{0, 2}, 0, 0}, {{2, 1}, 0, 0}, {{0, 3}, 0, 0}, {{3, 1}, 0, 0}, {{2, 3}, 0, 0}}),
      rows({{{0, 2, 1}, 0, 0}, {{0, 3, 1}, 0, 0}, {{0, 2, 3}, 0, 0}, {{2, 3, 1}, 0, 0}}),
      rows({{{0, 2, 3, 1}, 0, 0}}),
  };
  // Lists of five to eight chords hold only patterns with inner voices, which
  // are never chosen; they are kept short here as they can never answer.
  pianoTwoStaveAllocations = {
      rows({{{0}, 0, 0}, {{4}, 0, 0}, {{1}, 2, 0}, {{5}, 0, 2}, {{2}, 3, 0}, {{6}, 0, 3}, {{3}, 4, 0}, {{7}, 0, 4}}),
      rows({{{0, 4}, 0, 0}, {{1, 4}, 2, 0}, {{0, 5}, 0, 2}, {{1, 5}, 2, 2}, {{2, 4}, 3, 0},
            {{0, 6}, 0, 3}, {{2, 5}, 3, 2}, {{1, 6}, 2, 3}, {{2, 6}, 3, 3}, {{3, 4}, 4, 0},
            {{0, 7}, 0, 4}, {{3, 5}, 4, 2}, {{1, 7}, 2, 4}, {{3, 6}, 4, 3}, {{2, 7}, 3, 4},
            {{3, 7}, 4, 4}, {{0, 1}, 0, 1}, {{4, 5}, 1, 0}, {{0, 2}, 3, 1}, {{4, 6}, 1, 3}}),
      rows({{{0, 1, 4}, 0, 0}, {{0, 4, 5}, 0, 0}, {{1, 4, 5}, 2, 0}, {{0, 1, 5}, 0, 2}}),
      rows({{{0, 1, 4, 5}, 0, 0},
            {{0, 2, 1, 4}, 0, 0},
            {{0, 4, 6, 5}, 0, 0},
            {{0, 2, 4, 5}, 3, 0},
            {{2, 1, 4, 5}, 3, 0},
            {{0, 1, 4, 6}, 0, 3},
            {{0, 1, 6, 5}, 0, 3},
            {{1, 4, 6, 5}, 2, 0},
            {{0, 2, 1, 5}, 0, 2}}),
  };
}

void assignStavesAndVoices(std::pair<unsigned int, unsigned int>& bars, unsigned int pass) {
  if (pianoAllocations.empty()) TQRhythm_InitialisePossibleAllocations();
  TunewrightTrack& t = track();
  if (!t.notes) return;
  TQNotationWrapper* view = TQNotationWrapper::Instance();
  Notes S;
  for (std::uint32_t i = 0; i < t.nNotes; ++i) {
    if (present(t.notes[i])) {
      S.push_back(i);
    } else {
      t.notes[i].voice = kVoiceNotPresent;
      t.notes[i].stave = 0;
    }
  }
  if (S.empty()) return;
  std::sort(S.begin(), S.end(), TQStartTimeLess);
  const auto first = firstNoteInBar(bars.first, S);
  const auto last = view->NumBarlines() ? firstNoteAfterBar(bars.second, S) : S.end();
  if (last == S.begin()) return;
  const int required = pass == 0 ? calculateStavesRequired(assignVoicesWithOverlapAllowed(S, first, last)) : 2;
  Notes E = S;
  std::sort(E.begin(), E.end(), TQEndTimeLess);
  std::vector<std::vector<std::uint32_t>> overlaps(t.nNotes);
  std::set<std::uint32_t> visited;
  for (std::uint32_t n : S) {
    for (std::uint32_t m : visited)
      if (note(m).endTime > note(n).startTime) overlaps[n].push_back(m);
    visited.insert(n);
  }
  assignVoices(bars, S, E, overlaps, first, last);
  placeVoicelessChords(S, first, last);
  raiseLoneLowerVoices(S, first, last);
  assignStaves(S, first, last);
  // A track of two staves keeps the lower one while the allocation puts a
  // note on it. The overlap pass has put every note of the bars on stave 0,
  // so asking before the allocation would always answer no: a grand staff
  // would fall to one stave at every re-quantising and never reach the
  // two-stave allocations.
  if (t.nStaves == 2 && required < 2) {
    bool lower = false;
    for (std::uint32_t i : S)
      if (note(i).stave == 1) lower = true;
    if (!lower) t.nStaves = 1;
  }
}
