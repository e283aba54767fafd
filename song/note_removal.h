// note_removal.h - taking a note, or one pitch of its chord, out of the
// current track's note list. The selection and the hover indices stay on
// their notes and pitches, the removed pitches' harmonic groups are released
// and a frequency-table note's entries in the FT window are cleared
// (song/ft_note_entries.h). Group forming (harmonics/group_creation.cpp)
// removes the notes a grown note overtakes through it, in the middle of its
// pass, and the note clean-up (harmonics/note_split_join.h) the notes it
// finds are none, a note that is only an overtone first giving its
// harmonics to its fundamental; the song's deletions (song/note_edits.h)
// come here. The caller holds the lock that guards the notes.
#pragma once

#include <cstdint>

#include "song/song_model.h"

// What becomes of a removed note's or pitch's harmonics.
enum class TQRemovedGroup : uint8_t {
  Freed,          // its groups are freed with it
  Redistributed,  // its harmonics go to the notes they belong to first (an
                  // overtone note's to its fundamental)
};

// Removes a current-track note's selection entries and moves the selection
// and hover indices above it down by one (the note is about to leave the
// array).
void TQRemoveNoteFromSelection(uint32_t note);
// Releases the harmonic groups of one pitch of the note (every pitch with
// pitch -1), as `group` says.
void freeTQNoteHarmonicGroupMemory(NotesFound* note, int pitch, TQRemovedGroup group);

// Removes note `index` of the current track with its groups (or, for a
// frequency-table note, its FT entries); false for no such note.
bool TQRemoveNoteAndGroups(uint32_t index);
// Removes pitch `pitch` of note `index`, the group going as `group` says;
// a note of one pitch is removed whole (TQRemoveNoteAndGroups). False for
// no such note or pitch.
bool TQRemoveNotePitchAndGroup(uint32_t index, uint8_t pitch, TQRemovedGroup group);

// The harmonic number n >= 2 of fundamental R (Hz) that frequency H lies
// on within a half semitone; 0 for none.
int TQOvertoneNumber(double H, double R);
// Removes note `index` as TQRemoveNoteAndGroups does, after each of its
// non-percussive pitches has given its harmonics, block by block, to the
// overlapping note whose fundamental it sits on at the highest harmonic
// number. Instrument characteristics are measured when asked for
// (instruments/characteristics.cpp), so the notes that gain harmonics need
// nothing more. False for no such note.
bool TQRemoveNoteMergingOvertones(uint32_t index);
