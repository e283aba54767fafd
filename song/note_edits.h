// Note deletion, joining and splitting: giving a note pitch a fresh harmonic
// group, deleting a note or one pitch of a chord (a deleted overtone note
// gives its harmonics to the note whose fundamental it sits on; the list
// edit itself is song/note_removal.h's), detaching a
// note's group before an edit, joining notes into one and splitting a note
// into parts. All work on the current track. Unless a lock flag is passed
// (or it is one of the commands) the caller holds TQNotesGroupsNoiseMutex.
#pragma once

#include <cstdint>

#include "song/song_model.h"

struct TQundonoteslist;

// Blocks of a group made for the note over its harmonic span (at least 1),
// or 0 when the note's times give no length a group can have.
uint32_t newHarmonicGroupLength(const NotesFound* note);
bool CreateHarmonicGroupForNotePitch(NotesFound* note, int pitch, uint8_t layers);
void ensureHarmonicGroupsFitNote(NotesFound* note);
void TQDetachNote(uint32_t note);

bool TQDeleteNote(uint32_t note, bool mergeOvertones);
bool TQDeleteNote(uint32_t note, uint8_t pitch, bool mergeOvertones);
void TQDeleteSelectedNotes(int32_t* note, int32_t* pitch);

void TQMergeNotesNotPresentIntoNote(NotesFound* note, TQundonoteslist* list);
void TQMergeNotesNotPresentIntoSelectedNotes(TQundonoteslist* list);

void TQJoinNotes(uint32_t a, uint32_t b, bool lock);
void TQJoinNotes();
bool TQSplitNote(int parts, float time, int32_t note, bool lock);
// Splits the current track's notes where their pitch moves by more than
// three quarters of a semitone.
void TQSplitNotesAtFreqAndAmpChanges();


int TQSetUniqueNotePitch(uint32_t note, int pitch);
// ---- Edited notes ----
// Snaps and clamps the harmonic span of a current-track note after a drag
// (edge 0 whole note, 1 start, 2 end); true when the span lies between 1.5
// blocks and kTQMaximumNoteDuration.
bool validateTQNote(uint32_t note, bool ignored, bool keepBeforeScoreStart, int edge, bool noSnapping);
bool TQCanJoinNotes();
// Ends an edit of several notes begun with TQSetUpForMultiNoteEdit: releases
// the song's lock and marks the project unsaved.
void TQFinishOffMultiNoteEdit(bool flag);

void makeTQPitchNoiseGroupsCopy(const TQPitchInChord* source, TQPitchInChord* target, uint32_t track, bool idsOnly);

void resetBlockFrequencies(NotesFound* note, float endTime);
// Copies the source pitch's group data over absolute blocks [startBlock,
// endBlock) into the target pitch's group (-1: the source's whole range).
void copyTQNoteHarmonicGroupSection(NotesFound* target, int targetPitch, const NotesFound* source, int sourcePitch,
                                    int32_t startBlock, int32_t endBlock, int32_t skip);

// Bend edits (current track).
void TQSetNoteBendFrequenciesAndAmplitudes(NotesFound* note, int pitch, bool onlyEmpty, int velocity);
void adjustTQBendFrequencies(NotesFound* note, int pitch, float startTime, float endTime, double logShift);
