// percussion_editing.h - the state of percussion-section editing: whether
// the wave view edits percussion sections instead of notes, and the
// percussion selection rectangle. The wave view's clicks, keys and drags
// set them, its undo steps keep the mode, and the band filters of the
// percussion wave (audio_io/wave_filters.h) and the clipboard read the
// rectangle.
#pragma once

// Percussion sections are edited instead of notes.
extern bool g_TQEditSkeletonMode;
// The percussion selection: start and end time (seconds), low and high
// frequency (Hz), each -1 when cleared.
extern float g_TQSkeletonSelection[4];

struct TQSkeletonSection;
// The percussion selection as a section of no instrument.
void TQSkeletonSelectionSection(TQSkeletonSection* section);
