// Beat units and score timing (see score_timing.h).
#include "score/generate/score_timing.h"

#include <algorithm>
#include <cmath>

#include "score/doc/record_fields.h"
#include "score/doc/score_records.h"
#include "song/note_queries.h"
#include "song/song_model.h"

namespace {

// Everything here rests on calcBeatUnitsFromDuration, which turns a note value, its dots and its
// tuplet into units of 1/1024 of a whole note; seconds and spacing are scaled from that. Rest
// selection goes the other way, from a gap to a note value: the numerator picks simple or compound
// rules, and both try an upward search before falling back to the largest rest that fits. The
// record readers share forEachKeptRecord and let it run to the end, so later records overwrite
// earlier ones. Tempo, score version and tracks are read from globals.
constexpr double N_MAXNOTELENGTH = 4.0;  // quarter notes counted for spacing
constexpr double N_MINPADDING = 0.5;     // mm, the least space after a head
constexpr unsigned kQuarterUnits = 256;
constexpr unsigned kSmallestRestUnits = 8;  // a 128th rest
constexpr int kUncappedCode = 8;            // the double whole note, the simple rules' cap

// Each code doubles the one before: 0 is 8 units, 5 is 256 and 7 is 1024.
unsigned codeUnits(int code) { return 8u << code; }

// Exponent of a beat of 1/denominator of a whole note: a quarter is 5.
int beatExponent(unsigned denominator) {
  // A denominator of 0 is treated as 1, a whole-note beat, because the logarithm of 0 can't be
  // converted to an int.
  if (denominator == 0) return 7;
  const int e = static_cast<int>(7 - std::log2(static_cast<double>(denominator)));
  // Denominators above 128 would give a negative exponent, which must not reach the shift in the
  // callers; they count as 128ths.
  return std::max(0, e);
}

void setRest(TQNotationNoteDuration& entry, int code, int dots) {
  entry.valueCode = static_cast<uint8_t>(code);
  entry.dots = static_cast<uint8_t>(dots);
}

// The upward search of both rule sets: the first rest from a 128th up to
// the cap that ends on the next boundary of the position's own alignment.
// `tripleAtBeat` makes the test at the beat's own value keep groups of
// three beats together.
int upwardSearch(unsigned position, unsigned toFill, int cap, bool compound, unsigned beat) {
  // Less than a 128th can't be filled by a value that ends on a boundary, so the choice is left to
  // the caller's fallback.
  if (toFill < kSmallestRestUnits) return -1;
  for (int code = 0; code <= cap; ++code) {
    const unsigned r = codeUnits(code);
    if (r > toFill) break;
    const unsigned q = position / r;
    // An odd q means that a rest of r units ends on a multiple of 2r. At 128 in 4/4 every shorter
    // value has an even q, and the eighth has q = 1, so it is chosen. At the compound beat q % 3
    // replaces this: at 256 in 6/8 q is 2, and an eighth completes the group.
    const bool ends = compound && r == beat ? q % 3 != 0 : q % 2 != 0;
    if (ends) return code;
  }
  // The position is already aligned for every value that fits, as position 0 always is, so a
  // longer rest may start here.
  return -1;
}

// The largest undotted rest from the cap down that fits; -1 when none.
int largestFitting(unsigned toFill, int cap) {
  for (int code = cap; code >= 0; --code)
    if (codeUnits(code) <= toFill) return code;
  return -1;
}

unsigned simpleRest(TQNotationNoteDuration& entry, unsigned position, unsigned toFill, int cap) {
  int code = upwardSearch(position, toFill, cap, false, 0);
  if (code < 0) code = largestFitting(toFill, cap);
  // A gap under 8 units still gets a 128th rest, so the returned units can exceed toFill.
  if (code < 0) code = 0;
  setRest(entry, code, 0);
  return codeUnits(code);
}

unsigned compoundRest(TQNotationNoteDuration& entry, unsigned position, unsigned toFill, int cap) {
  const unsigned beat = codeUnits(cap);
  int code = upwardSearch(position, toFill, cap, true, beat);
  if (code >= 0) {
    setRest(entry, code, 0);
    return codeUnits(code);
  }
  // A dotted value of the next code is three beats: with an eighth beat 12 << 5 = 384 = 3 x 128.
  const unsigned threeBeats = 12u << (cap + 1);
  // The dotted rest may start only at the head of a group; anywhere else it would straddle two
  // groups.
  if (threeBeats <= toFill && (position / beat) % 3 == 0) {
    setRest(entry, cap + 1, 1);
    return threeBeats;
  }
  // On a group start with less than three beats left, the rest is at most one beat: 256 units in
  // 6/8 give an eighth, and the other 128 are left over.
  code = largestFitting(toFill, cap);
  if (code < 0) code = 0;
  setRest(entry, code, 0);
  return codeUnits(code);
}

}  // namespace

unsigned calcBeatUnitsFromDuration(const TQNotationNoteDuration* entry, bool wholeTuplet) {
  if (!entry) return 0;
  const unsigned base = codeUnits(entry->valueCode & 15);
  // Equal counts change nothing, and an actual count of 0 would divide by zero, so both are
  // measured as ordinary notes.
  if (entry->tupletNormal != entry->tupletActual && entry->tupletActual != 0) {
    // Multiplying first keeps precision, but a triplet eighth is still 128 x 2 / 3 = 85. Three of
    // them make 255 rather than 256, which is why the whole-tuplet mode exists.
    if (!wholeTuplet) return base * entry->tupletNormal / entry->tupletActual;
    if (entry->tupletState != kTQTupletEnd) return 0;
    return codeUnits(entry->tupletUnitCode & 15) * entry->tupletNormal;
  }
  unsigned total = base;
  // Each dot adds half of the previous addition: 256 + 128 + 64 = 448 with two dots. The limit on
  // d keeps the shift within range for a large dot count.
  for (int d = 1; d <= entry->dots && d < 16; ++d) total += base >> d;
  return total;
}

unsigned calcRestDurationFromBeatUnits(TQNotationNoteDuration& entry, unsigned position, unsigned toFill, int numerator,
                                       int beatCode) {
  // Old tuplet counts would scale the new rest when it is measured again, so they are cleared
  // before a value is chosen.
  entry.tupletNormal = entry.tupletActual = 1;
  entry.beamOrBars = 0;
  // The upper limit of 7 keeps the dotted rest of three beats, one code higher, at 8 or less.
  beatCode = std::clamp(beatCode, 0, 7);
  const unsigned beat = codeUnits(beatCode);
  if (numerator % 3 == 0) return compoundRest(entry, position, toFill, beatCode);
  if (numerator % 2 != 0) {
    // 5 and 7 beats: a group of three beats, then simple time.
    const int groups = static_cast<int>(std::floor(numerator / 3.0 + 0.5));
    // Three beats stay outside the groups' total. For 5 or 7 beats groups is 2, so the grouped
    // part is 3 beats; for 11 it is 4 and 9 beats; for 1 it is 0, and the whole bar follows the
    // simple rules.
    const unsigned groupEnd = static_cast<unsigned>(std::max(0, groups * 3 - 3)) * beat;
    // The position is counted anew from the group's end. In 5/4, 768 becomes 0 and a half rest
    // fits; counted from the barline it would be an odd number of quarters and yield only a
    // quarter rest.
    if (position >= groupEnd) return simpleRest(entry, position - groupEnd, toFill, kUncappedCode);
    // Cutting the gap at the group's end keeps a rest from running into the simple part.
    return compoundRest(entry, position, std::min(toFill, groupEnd - position), beatCode);
  }
  return simpleRest(entry, position, toFill, kUncappedCode);
}

float convertBeatUnitsToSecs(int units, unsigned denominator) {
  const float beat = static_cast<float>(8 << beatExponent(denominator));
  const float tempo = static_cast<float>(std::max<uint32_t>(1, g_TQTempo));
  return static_cast<float>(units) / beat * 60.0f / tempo;
}

float convertTimingToSecs(const TQNotationNoteDuration* entry, unsigned numerator, unsigned denominator,
                          bool useWholeBars, bool wholeTuplet) {
  if (!entry) return 0.0f;
  int units;
  // A nonzero beamOrBars is taken as a number of bars, so useWholeBars only makes sense for
  // entries that are bar rests. Three bars of 3/4 are 3 x 3 x 256 = 2304 units.
  if (useWholeBars && entry->beamOrBars != 0)
    units = static_cast<int>(numerator) * entry->beamOrBars * (8 << beatExponent(denominator));
  else
    units = static_cast<int>(calcBeatUnitsFromDuration(entry, wholeTuplet));
  return convertBeatUnitsToSecs(units, denominator);
}

double calcNoteSpacing(const TQNotationNoteDuration* entry, double factor) {
  // Tuplet members are measured one by one, because in whole-tuplet mode all but the last would
  // count 0 and shrink to the minimum.
  const double quarters = std::min(N_MAXNOTELENGTH, calcBeatUnitsFromDuration(entry, false) / double(kQuarterUnits));
  return std::max(N_MINPADDING, quarters * 2 * factor);
}

unsigned nextNoteInVoice(unsigned index, unsigned track, unsigned char stave, unsigned char voice) {
  // An invalid track gives 0, not a note count, so callers can't recognise it by comparing with
  // the end.
  if (track >= kTQMaxTracks) return 0;
  const TunewrightTrack& t = tunewrightTracks.track[track];
  for (unsigned i = index + 1; i < t.nNotes; ++i) {
    const NotesFound& n = t.notes[i];
    if (n.notation.restCount == kTQRestCountChordMember) continue;
    if (n.stave != stave || n.voice != voice) continue;
    if (TQNotePresent(&n, static_cast<int>(track), -1.0f)) return i;
  }
  return t.nNotes;
}

int32_t keptRecordLength(const unsigned char* record, uint32_t left) {
  // The length depends on the global score version, which must match the version the records were
  // written with.
  return getnumbytesBounded(reinterpret_cast<const char*>(record), left, CurrentScoreVersion);
}

bool getQuilloraTieData(const TQNotationNoteDuration* entry, int* first, int* second) {
  bool found = false;
  forEachKeptRecord(entry, [&](const unsigned char* r, int32_t length) {
    if (recordKind(r) == kBlockGroup && GroupRecord(r).type() == kGroupTie && length >= kGroupRecordLength) {
      const GroupRecord tie(r);
      found = true;
      if (first) *first = tie.curvePeak();
      // The sign carries the direction: a curve drawn upward gives a negative height.
      if (second) *second = tie.curveUp() ? -tie.curveHeight() : tie.curveHeight();
    }
    return true;
  });
  return found;
}

void getQuilloraRestData(const TQNotationNoteDuration* entry, int* mark) {
  forEachKeptRecord(entry, [&](const unsigned char* r, int32_t length) {
    // The mark sits in the second byte, so a one-byte record is passed over.
    if (recordKind(r) == kBlockRest && length >= 2 && mark) *mark = RestRecord(r).mark();
    return true;
  });
}

void getQuilloraNoteData(const TQNotationNoteDuration* entry, int* line, int* accidental, char* crossStave, int* mark,
                         int* articulations, bool* cue, int* headShape, bool* grace, bool* stemDown, bool* beamed,
                         bool* beamStart) {
  forEachKeptRecord(entry, [&](const unsigned char* r, int32_t length) {
    if (recordKind(r) != kBlockNote || length < kNoteHeaderBytes) return true;
    const NoteRecord note(r);
    // A record that ends with its header has no heads; line and accidental then keep the caller's
    // values while the other outputs are still set.
    if (length > kNoteHeaderBytes) {  // the first head
      if (line) *line = noteheadStep(note.head(0));
      if (accidental) *accidental = noteheadAccidental(note.head(0));
    }
    if (crossStave) *crossStave = static_cast<char>(note.crossStave());
    if (mark) *mark = note.mark();
    if (articulations) *articulations = note.articulations();
    if (cue) *cue = note.small();
    if (headShape) *headShape = note.headShape();
    if (grace) *grace = note.grace();
    if (stemDown) *stemDown = note.stemDown();
    if (beamed) *beamed = note.beamed();
    if (beamStart) *beamStart = note.beamStart();
    return true;
  });
}
