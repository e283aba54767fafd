// Note detection from the frequency table and the clean-up of the notes it
// finds. tunewrightNotes, which the monophonic analysis read calls after
// each read (and the whole-wave analysis once), runs the note search (spectrum/note_search.h) from a block,
// cleans the new notes up, re-estimates the tuning and hands them to the
// rhythm stage. The passes below clean up the notes from the first new note
// on:
// too many simultaneous notes of one instrument, the semitone neighbours a
// bass attack leaves, order, overlaps and notes shorter than a block.
// updateNoteTuning (which the harmonic-group code and the note editors call)
// moves every pitch one semitone when most recent pitches are off the same
// way. All work on the current track's notes; notes move whole in place.
#pragma once

#include <cstdint>

// Fixed: true would allow one search pass only.
constexpr bool TQFindMultiInstruments = false;
extern bool g_TQRemoveShortQuietNotes;  // monophonic analysis [true]
// The current track's note count when the current analysis started: its
// first note, from which the tuning is re-estimated and nothing stays
// selected. The wave loader sets it as a read starts.
extern uint32_t g_TQFirstNoteRead;

// What a note search leaves its caller: where the next search starts, and
// whether the rhythm search could not place the new notes, which ends a
// capture (TQEndCaptureAfterNoteDetection, audio_io/capture.h).
struct TQNoteDetection {
  uint32_t analysedBlocks;  // the track's count of analysed blocks
  short rhythmFailure;      // 0, or the message that says why the rhythm search failed
};

// Searches the blocks from firstBlock for notes after dropping the last
// notesToRedo notes of the current track, names the track with the default
// instrument, cleans the new notes up and hands them to the rhythm stage.
TQNoteDetection tunewrightNotes(uint32_t firstBlock, uint32_t notesToRedo);

void removeExcessSimultaneousNotes(uint32_t firstNewNote);
void removeNotesFromBassAttacks(uint32_t firstNewNote);
void sortTQNotes(uint32_t firstNewNote);
void clipTQNotes(uint32_t& firstNewNote);
void updateNoteTuning(uint32_t first, int32_t only);

// Removes note i of the current track, moving the later notes down.
bool TQRemoveNoteAt(uint32_t i);
