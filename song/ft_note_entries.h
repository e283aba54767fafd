// ft_note_entries.h - a frequency-table note's entries in the FT window of
// the current track: notes whose first pitch has no harmonic group keep
// their pitches as entries of the DetectedFrequencies list of every FT block
// they span (entry i of a block belongs to pitch i of the note covering it).
// Here are the window's block ranges, clearing a note's entries, removing a
// pitch's, and writing a range of blocks back to the track's FT work file.
// Removing a note (song/note_removal.h) and the FT note edits
// (song/ft_note_edits.cpp) stand on it.
#pragma once

#include <cstdint>

#include "song/frequency_records.h"
#include "song/song_model.h"

// A range [first, end) of sample blocks.
struct TQFTBlockRange {
  uint32_t first = 0;
  uint32_t end = 0;
  bool empty() const { return end <= first; }
};

// The track's FT window has its three block arrays.
bool TQFTWindowArrays(const TunewrightTrack& t);
// The range kept within the current track's FT window.
TQFTBlockRange TQFTClampToWindow(TQFTBlockRange r);
// The note's blocks from the block of its harmonic start to that of its end
// (plus `extra`), within the FT window.
TQFTBlockRange TQFTNoteBlocks(const NotesFound* note, uint32_t extra);
// The DetectedFrequencies list of a block of the FT window.
DetectedFrequencies* TQFTDetectedAt(uint32_t block);

// Writes the FT window's blocks from startTime to endTime (either below 0:
// the window's edge) back to the work file; 0 without a window.
int updateBlocksToDisc(float startTime, float endTime);
// Clears every DetectedFrequencies entry of the FT blocks a note spans.
void TQClearFTNoteEntries(const NotesFound* note);
// Removes one pitch of a frequency-table note from the note and its blocks.
bool TQDeleteFTNotePitch(NotesFound* note, int pitch);
