// Note deletion, joining and splitting: fitting a note's groups to its
// span, deleting a note or one pitch of a chord (a deleted overtone note
// gives its harmonics to the note whose fundamental it sits on; the list
// edit itself is song/note_removal.h's), detaching a note's group before an
// edit, the Join and Split commands with their selection, undo, rhythm and
// redraw around the note edits of harmonics/note_cuts.h (the fresh group of
// a note pitch, the timed split and join). All work on the current track.
// Unless it is TQSplitNote or one of the commands, the caller holds
// TQNotesGroupsNoiseMutex.
#pragma once

#include <cstdint>

#include "song/note_removal.h"
#include "song/song_model.h"

struct TQundonoteslist;

void ensureHarmonicGroupsFitNote(NotesFound* note);
void TQDetachNote(uint32_t note);

// Deletes note `note` (or one pitch of its chord); with
// TQRemovedGroup::Redistributed an overtone note's harmonics go to its
// fundamental first (song/note_removal.h). False for no such note.
bool TQDeleteNote(uint32_t note, TQRemovedGroup group);
bool TQDeleteNote(uint32_t note, uint8_t pitch, TQRemovedGroup group);
void TQDeleteSelectedNotes(int32_t* note, int32_t* pitch);

void TQMergeNotesNotPresentIntoNote(NotesFound* note, TQundonoteslist* list);
void TQMergeNotesNotPresentIntoSelectedNotes(TQundonoteslist* list);

// The Join command: joins the selected notes into the first of them.
void TQJoinNotes();
// Splits a note into `parts` parts (at most 8) under the notes' lock: at
// `time` when it is not negative, else a hovered note of two parts under the
// pointer (or in its middle), else into equal parts. Note -1 is the Split
// command on the one selected note, which also stores the undo step,
// selects the new parts, has the rhythm follow and redraws. False when the
// note cannot be split there (harmonics/note_cuts.h).
bool TQSplitNote(int parts, float time, int32_t note);
// Splits the current track's notes where their pitch moves by more than
// three quarters of a semitone.
void TQSplitNotesAtFreqAndAmpChanges();

// ---- Edited notes ----
// What checking a dragged note may leave as it is: a start before the
// score's start, and the span unsnapped to barlines and beats.
struct NoteCheckOptions {
  bool keepBeforeScoreStart = false;
  bool noSnapping = false;
};
// Snaps and clamps the harmonic span of a current-track note after a drag
// (edge 0 whole note, 1 start, 2 end); true when the span lies between 1.5
// blocks and kTQMaximumNoteDuration.
bool validateTQNote(uint32_t note, int edge, NoteCheckOptions options);
bool TQCanJoinNotes();
// Ends an edit of several notes begun with TQSetUpForMultiNoteEdit: releases
// the song's lock and marks the project unsaved.
void TQFinishOffMultiNoteEdit(bool flag);

void makeTQPitchNoiseGroupsCopy(const TQPitchInChord* source, TQPitchInChord* target, uint32_t track, bool idsOnly);

void resetBlockFrequencies(NotesFound* note, float endTime);

// Bend edits (current track).
void TQSetNoteBendFrequenciesAndAmplitudes(NotesFound* note, int pitch, bool onlyEmpty, int velocity);
void adjustTQBendFrequencies(NotesFound* note, int pitch, float startTime, float endTime, double logShift);
