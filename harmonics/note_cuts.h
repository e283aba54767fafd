// note_cuts.h - the timed split and join of notes of the current track,
// and the edits of a note pitch's harmonic group they stand on: a fresh
// group for a pitch, a copy of one group's blocks into another's, growing a
// group and filling a gap in it, a pitch of its own in a chord. The note
// clean-up (harmonics/note_split_join.h, harmonics/note_onsets.h) cuts and
// joins its notes here, handing in the measure that sets the pitch of each
// note changed (harmonics/note_pitch_measure.h); the song's split and join
// commands (song/note_edits.h) add the selection, undo, rhythm and redraw
// around them. Notes move with whole-record copies; the removal of a joined
// note keeps the selection and hover indices on their notes
// (song/note_removal.h). The caller holds TQNotesGroupsNoiseMutex.
#pragma once

#include <cstdint>
#include <vector>

#include "harmonics/note_pitch_measure.h"
#include "song/song_model.h"

// Blocks of a group made for the note over its harmonic span (at least 1),
// or 0 when the note's times give no length a group can have.
uint32_t newHarmonicGroupLength(const NotesFound* note);
// Gives pitch `pitch` of the note a fresh group of `layers` layers over its
// span (an existing one is emptied first): new undo and micro ids, 32
// harmonics, the pitch's frequency in every block and its amplitude on the
// first harmonic; false when the group cannot be made.
bool CreateHarmonicGroupForNotePitch(NotesFound* note, int pitch, uint8_t layers);
// Copies the source pitch's group data over absolute blocks [startBlock,
// endBlock) into the target pitch's group (-1: the source's whole range).
void copyTQNoteHarmonicGroupSection(NotesFound* target, int targetPitch, const NotesFound* source, int sourcePitch,
                                    int32_t startBlock, int32_t endBlock, int32_t skip);
// Gives pitch `pitch` of a current-track note without analysis values a
// MIDI pitch no other pitch of its chord has, the nearest free one; 1 when
// it changed.
int TQSetUniqueNotePitch(uint32_t note, int pitch);

// Fills the gap [from, to) of absolute blocks in pitch 0's group of note a
// with silence at the frequency and centre of block from - 1.
void TQFillNoteGroupGap(NotesFound* a, int64_t from, int64_t to);
// Grows pitch 0's group of note a so that its scaled end reaches block
// targetEnd (Ae being its scaled end now).
void TQGrowNoteGroupToReach(NotesFound* a, uint32_t Ae, uint32_t targetEnd);
// After a join: measures the joined note's first pitch, gives it a pitch of
// its own in its chord and updates its tuning.
void TQFinishJoinedNote(uint32_t a, TQNotePitchMeasure& measure);

// Splits current-track note `index` at each of the times `cuts` (seconds,
// each aligned to a sample block) into consecutive notes, the new parts
// following it in the list with their slices of its groups, and measures
// every part. -1, changing nothing, when there is no such note, the track
// has no blocks or a cut lies within kTQMinSplitPartBlocks of the note's ends;
// otherwise the number of parts added.
constexpr double kTQMinSplitPartBlocks = 0.9;  // a part is at least this many blocks long
int TQSplitNoteAtTimes(uint32_t index, std::vector<double> cuts, TQNotePitchMeasure& measure);
// Joins current-track note b (b > a) onto note a: a's group grows over b's
// span, the gap between them is filled, b's blocks are copied in, a ends
// where b ended, b is removed and a measured.
void TQJoinNoteOnto(uint32_t a, uint32_t b, TQNotePitchMeasure& measure);
