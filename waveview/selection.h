// selection.h - what the user has picked in the wave view and every
// operation that reads or changes it. The note selection, the time range
// and its two flags belong to the song (song/selection.h), which keeps
// them valid when notes are inserted, deleted or reordered; this file adds
// the selected barlines and a remembered copy of the note selection, and
// holds the operations on all of them.
//
// The click, drag, key and rubber-band handlers, the time clipboard, the
// undo ring and the painter call these; none of them keeps a selection of
// its own. Everything works on the current track (g_TQCurrentTrack) and
// runs on the interface thread without taking a lock: a caller that
// changes notes at the same time holds TQNotesGroupsNoiseMutex.
//
// The note selection is a list of (note, pitch) entries, one per selected
// pitch of a chord, kept in ascending note order and, within a note, in
// ascending pitch order, with no entry twice. It holds indices into the
// current track's notes, never pointers.
#pragma once

#include <cstdint>

#include "instruments/percussion_editing.h"
#include "song/selection.h"

struct TQPitchInChord;

// ---- Barline selection ----
// Indices into the current track's barlineTime, in the order they were
// picked. Nothing here adds to it: the click handler sets it to one
// barline or none, the keys change it, the rubber band and a paste empty
// it and the undo ring reloads it. The count is g_TQnSelectedBarlines
// (song/selection.h).
constexpr uint32_t kTQMaxSelectedBarlines = 2048;
extern int32_t g_TQSelectedBarlines[kTQMaxSelectedBarlines];

// ---- Remembered note selection ----
// A copy of the note selection taken by TQRememberCurrentSelection (null
// and 0 when none), which TQRecallPreviousSelection puts back; the
// rubber-band drag remembers at its start and recalls on every move.
extern TQSelectedNote* g_TQRememberedSelectedNotes;
extern uint32_t g_TQnRememberedSelectedNotes;

// Percussion editing: g_TQEditSkeletonMode and the percussion rectangle
// g_TQSkeletonSelection (instruments/percussion_editing.h) take the place
// of the selection while percussion sections are edited.

// Times closer than this count as touching (seconds).
constexpr float kTQSelectionTimeTolerance = 0.0001f;

// What TQGetSelectedObjectTimeRange found; the copy commands store it in
// g_TQClipboardObjectType (song/view_state.h).
constexpr uint8_t kTQObjectRangeNone = 0;
constexpr uint8_t kTQObjectRangeTime = 3;     // a selected time range
constexpr uint8_t kTQObjectRangeObjects = 4;  // notes, noise, barlines or a percussion rectangle

// ---- Changing the note selection ----
// TQClearNoteSelection, which empties it, is the song's (song/selection.h):
// the song's own edits clear the selection too.
// Note and pitch indices are signed so that a hover index (-1 for none)
// can be passed as it is; an index outside the track is ignored.
//
// Adds one pitch of a note of the current track. A pitch of a note that is
// not present, or any addition to a full list, is ignored. The noise
// groups attached to the pitch are selected, even when the pitch already
// was.
void TQAddNoteSelection(int32_t note, int32_t pitch);
// Adds every pitch of the note. The flag is accepted and has no effect.
void TQAddNoteSelection(int32_t note, bool unused = false);
// Removes one pitch, if selected; attached noise groups stay selected.
void TQRemoveNoteSelection(int32_t note, int32_t pitch);
// Removes every pitch of the note. The flag has no effect.
void TQRemoveNoteSelection(int32_t note, bool unused = false);
// Selects the pitch when it is not selected, else unselects it.
void TQToggleNoteSelection(int32_t note, int32_t pitch);
// Unselects every pitch of the note when all are selected, else selects
// them all.
void TQToggleNoteSelection(int32_t note);
// Clears the note selection, then selects every present note of the
// current track (without its percussion notes with skipPercussion) and,
// with alsoNoise, every noise group.
void TQSelectAllNotes(bool alsoNoise, bool skipPercussion);
// Replaces the note selection by the present notes in the selected time
// range: with overlapping those that touch it, else those that lie inside
// it (within kTQSelectionTimeTolerance).
void selectTQNotesWithinTimeSelection(bool overlapping);
// Forgets the remembered copy; with keep takes a new one of the note
// selection (none when memory runs out).
void TQRememberCurrentSelection(bool keep);
// Puts the remembered copy back as the note selection (which is empty
// when there is none); the copy stays for further recalls.
void TQRecallPreviousSelection();

// ---- Changing the time selection ----
// With reset the time range is cleared first. The range is widened (never
// narrowed) to cover the performed times of every selected note, and is
// then shown as the selection (g_TQUsingTimeSelection); with no notes
// selected only the flag is set.
void selectTQTimeAroundNoteSelection(bool reset);

// ---- Queries ----
// Whether a pitch of a note of `track` is selected. With a multitrack time
// selection every pitch of a note of a qualifying track whose performed
// start lies in the range counts (the note list is not consulted).
bool TQIsSelectedNote(uint32_t track, int32_t note, int32_t pitch);
bool TQIsSelectedNote_CT(int32_t note, int32_t pitch);
// Whether every pitch of a note is selected; a note with no pitches counts
// as selected, a negative index never.
bool TQIsSelectedNote(uint32_t track, int32_t note);
bool TQIsSelectedNote_CT(int32_t note);
// Whether the pitch entry (a pitch of a note of `track`) is selected.
bool TQIsSelectedNote(uint32_t track, const TQPitchInChord* pitchEntry);
// The note and pitch indices of a pitch entry of `track`; both -1 when it
// is none of the track's.
void getNoteAndPitchIndexFromPtr(uint32_t track, const TQPitchInChord* pitchEntry, int32_t* note, int32_t* pitch);
// The place in the note selection of the first entry of the note; -1 none.
int32_t TQNoteSelectionIndex(int32_t note);
// Whether barline `index` of the current track is selected; selectionIndex
// (when given) receives its place in the barline selection.
bool TQIsSelectedBarline(int index, int* selectionIndex);
// The lowest and highest selected note index; both -1 when none.
void TQGetSelectedNoteRange(int32_t* first, int32_t* last);
// The lowest and highest selected barline; both 0 when none.
void TQGetSelectedBarlineRange(int32_t* first, int32_t* last);
// The lowest and highest MIDI pitch selected of a note; 255 and 0 when
// none of its pitches is selected.
void TQGetSelectedPitchRange(int32_t note, uint8_t* lowest, uint8_t* highest);
// The earliest performed start and latest performed end of the selected
// notes; both -1 when none.
void TQGetSelectedNoteTimeRange(float* start, float* end);
// Widens [start, end) to the start and end of every present note of the
// current track that overlaps it.
void expandTimeRangeForOverlappingNotes(float* start, float* end);
// The time range of what is selected (-1 and -1 when nothing usable) and
// its kind: kTQObjectRangeNone, kTQObjectRangeTime or
// kTQObjectRangeObjects.
uint8_t TQGetSelectedObjectTimeRange(float* start, float* end);
// Whether notes, barlines, noise groups or a time range are selected.
bool TQAnythingSelected();
