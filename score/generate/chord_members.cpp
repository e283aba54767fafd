// The notes of one chord of score generation (see chord_members.h): the walk
// over a track's notes that note placement and clef choice share.
#include "score/generate/chord_members.h"

#include <algorithm>

#include "score/generate/layout_state.h"
#include "score/generate/layout_units.h"
#include "song/note_queries.h"

// Walks forward once from the first note, so members come out in ascending index order and a note
// can join through one gathered earlier in the same walk.
int chordMemberNotes(const TunewrightTrack& t, unsigned track, unsigned index, unsigned* members, int capacity) {
  if (capacity <= 0 || index >= t.nNotes) return 0;
  int n = 0;
  members[n++] = index;
  const NotesFound& base = t.notes[index];
  const float mark = base.chordBaseNote;
  if (mark == -1.0f && g_Rescoring) return n;
  // A member names the chord by its first note, or by a note that joined it.
  const auto namesGathered = [&](const NotesFound& m) {
    // With first note 10, note 11 naming 10 joins, and note 12 naming 11 then joins through it.
    if (m.notation.restCount != kTQRestCountChordMember) return false;
    for (int k = 0; k < n; ++k)
      if (m.chordBaseNote == static_cast<float>(members[k])) return true;
    return false;
  };
  for (unsigned i = index + 1; i < t.nNotes && n < capacity; ++i) {
    const NotesFound& m = t.notes[i];
    // Skipped ahead of the end tests, so an absent note never cuts the chord short.
    if (!TQNotePresent(&m, static_cast<int>(track), -1.0f)) continue;
    if (g_Rescoring) {
      if (m.chordBaseNote != mark) break;
    } else if (m.startTime >= base.endTime) {
      break;
    }
    // A mark of -1 means none, so two unmarked notes don't match each other.
    const bool member = (mark != -1.0f && m.chordBaseNote == mark) || (!g_Rescoring && namesGathered(m));
    if (member) members[n++] = i;
  }
  return n;
}

bool chordPitchSpan(unsigned track, unsigned index, int* lowest, int* highest) {
  if (track >= tunewrightTracks.nTracks || track >= kTQMaxTracks) return false;
  const TunewrightTrack& t = tunewrightTracks.track[track];
  if (!t.notes || index >= t.nNotes) return false;
  unsigned members[kMaxChordHeads];
  const int count = chordMemberNotes(t, track, index, members, kMaxChordHeads);
  // Start values beyond any MIDI pitch, so the first pitch replaces both.
  int low = 256, high = -1;
  for (int k = 0; k < count; ++k) {
    const NotesFound& m = t.notes[members[k]];
    const int pitches = std::min<int>(m.nPitches, kTQMaxPitchesInChord);
    for (int p = 0; p < pitches; ++p) {
      low = std::min<int>(low, m.pitch[p].midiPitch);
      high = std::max<int>(high, m.pitch[p].midiPitch);
    }
  }
  // Members without a single pitch also give false, leaving both outputs untouched.
  if (high < 0) return false;
  *lowest = low;
  *highest = high;
  return true;
}
