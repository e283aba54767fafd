// selection.h - what is selected in the song and what the pointer is over:
// the selected notes (each with the pitch of its chord that was chosen),
// the selected time range and score bars, the selected barlines and track
// signatures, and the object being dragged. The wave view sets them as the
// user clicks and drags; the song's own operations keep them valid when
// notes are reordered, removed or the song is emptied.
#pragma once

#include <cstdint>

// One selected pitch: a note of the current track and one pitch of its
// chord; a chord of three selected pitches takes three entries.
struct TQSelectedNote {
  int32_t note;
  uint8_t pitch;
};
constexpr uint32_t kTQMaxSelectedNotes = 4096;  // entries; more are ignored
// The selected pitches of the current track, ascending by note and, within
// a note, by pitch, none twice. Points at room for kTQMaxSelectedNotes
// entries (tests may point it at their own array).
extern TQSelectedNote* g_TQSelectedNotes;
extern uint32_t g_TQnSelectedNotes;
// The note (and chord pitch) under the pointer, and the note beside it; -1
// for none.
extern int32_t g_TQOverNote;
extern int32_t g_TQOverNoteOther;
extern int32_t g_TQOverNotePitch;
extern float g_TQSelectedTimeStart;  // seconds; -1 when unset
extern float g_TQSelectedTimeEnd;
extern bool g_TQUsingTimeSelection;
extern bool g_TQMultitrackTimeSelection;  // the time selection spans every track
extern float g_TQSelectedScoreBarStart;   // negative when unset
extern float g_TQSelectedScoreBarEnd;
extern uint32_t g_TQnSelectedBarlines;
extern bool g_TQSelectedInstrument;
extern bool g_TQSelectedTimeSignature;
extern bool g_TQSelectedKeySignature;
extern uint32_t g_TQDraggingObject;  // 4 while a barline is dragged
extern bool g_TQMoveSingleBarline;
// An edit of several notes has stored its undo step already.
extern bool currTQUndoStored;

// Drops the note selection and the highlight of the notes that sound like
// it (with alsoNoise, the current track's noise groups are unselected too).
void TQClearNoteSelection(bool alsoNoise);
// Clears the similar-sounding flag (kTQNoteSoundsLikeSelection) of every
// note of the current track; instruments/similar_notes.h sets it.
void TQClearHighlightedSimilarSoundingNotes();
// Forgets what the pointer is over, the selected times and bars and any
// drag.
void TQResetWaveviewState();
