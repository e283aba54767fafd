// Beat units and score timing of score generation: every notated duration
// of a track note measured in beat units (1/1024 of a whole note) and turned
// into horizontal space and seconds, the choice of rests that fill a gap
// without crossing a metrical boundary, the walk to the next note of a
// voice, and the readers of the score records that a rescored duration
// keeps. The system layout, note placement and score symbols call them; the
// song's MIDI export and the wave view use the conversions.
#pragma once

#include <cstdint>

#include "rhythm/solver/note_notation.h"

// Beat units of an entry. In whole-tuplet mode a tuplet member counts 0,
// except the entry that ends its tuplet, which counts the whole tuplet, so a
// sum over the tuplet is exact; otherwise a tuplet member is its value
// scaled by the ratio (truncated, dots ignored) and any other entry its
// value plus its dots.
unsigned calcBeatUnitsFromDuration(const TQNotationNoteDuration* entry, bool wholeTuplet);
// Chooses the largest rest that starts `position` units into the bar
// without crossing a metrical boundary and fills at most `toFill` units
// (a 128th rest at the least), writes it into `entry` and returns its units.
// `beatCode` is the note-value code of the bar's beat.
unsigned calcRestDurationFromBeatUnits(TQNotationNoteDuration& entry, unsigned position, unsigned toFill, int numerator,
                                       int beatCode);
// Seconds of beat units at the song tempo (g_TQTempo beats of 1/denominator
// of a whole note per minute).
float convertBeatUnitsToSecs(int units, unsigned denominator);
// Seconds of an entry; with useWholeBars a whole-bar rest lasts its bars.
float convertTimingToSecs(const TQNotationNoteDuration* entry, unsigned numerator, unsigned denominator,
                          bool useWholeBars, bool wholeTuplet);
// Horizontal space in mm after a head of this duration at a spacing factor:
// twice the length in quarter notes times the factor, counting no more than
// four quarters, and at least 0.5 mm.
double calcNoteSpacing(const TQNotationNoteDuration* entry, double factor);
// The next present note after `index` of the track that is not a further
// pitch of a chord and stands in the stave and voice; the track's note
// count when there is none.
unsigned nextNoteInVoice(unsigned index, unsigned track, unsigned char stave, unsigned char voice);

// Readers of the score records kept with a rescored entry; on several
// matching records the last one wins, and outputs are left alone when none
// matches. A tie record gives its two shape values (the second signed).
bool getQuilloraTieData(const TQNotationNoteDuration* entry, int* first, int* second);
// A rest record gives its mark (bits 2-3 of its second byte).
void getQuilloraRestData(const TQNotationNoteDuration* entry, int* mark);
// A note record gives, to each output that is not null: the first head's
// line (a fret on tablature), its accidental code (a string on tablature),
// cross-stave placement, mark, articulation bits, cue size, head shape,
// grace, stem down, beamed and beam start.
void getQuilloraNoteData(const TQNotationNoteDuration* entry, int* line, int* accidental, char* crossStave, int* mark,
                         int* articulations, bool* cue, int* headShape, bool* grace, bool* stemDown, bool* beamed,
                         bool* beamStart);

// The kept records of an entry one by one: calls visit(record, length) for
// each whole record inside the entry's bytes, stopping at a record that
// would run past them or when visit returns false.
template <typename Visit>
void forEachKeptRecord(const TQNotationNoteDuration* entry, Visit visit);

// Length of the kept record at `record` when `left` bytes are readable
// there; 0 when it would run past them.
int32_t keptRecordLength(const unsigned char* record, uint32_t left);

template <typename Visit>
void forEachKeptRecord(const TQNotationNoteDuration* entry, Visit visit) {
  if (!entry || !entry->attachedRecords) return;
  const unsigned char* p = entry->attachedRecords;
  uint32_t left = entry->attachedLength;
  while (left > 0) {
    const int32_t length = keptRecordLength(p, left);
    if (length <= 0) return;
    if (!visit(p, length)) return;
    p += length;
    left -= static_cast<uint32_t>(length);
  }
}
