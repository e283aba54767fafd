// Song time editing: the length of a track's timeline (its analysed sample
// blocks, backed by the work wave and the frequency-table work files) and
// what follows a change of it. Cutting a range takes it out of the wave, both
// frequency-table pairs, the notes, the barlines and the score start; adding
// time appends silent blocks or inserts them through the time clipboard;
// trimming removes the silence before the first and after the last present
// note. Before a note is edited its blocks or group copies are remembered
// here so the edit can derive from them or restore them. The interactive
// callers hold TQNotesGroupsNoiseMutex.
#pragma once

#include <cstdint>

#include "song/song_model.h"

// What a new or emptied track gets: a wave format and fresh work files
// (initialiseWave), and whether the work files the track already has on
// disk stay (keepFiles) or are removed.
struct NewTrackWave {
  bool initialiseWave = false;
  bool keepFiles = false;
};
// Empties a track's timeline and gives it the wave asked for. 0 while busy
// or when a work file cannot be made.
int initialiseNewSong(uint32_t track, NewTrackWave wave);
int addTimeToSong(float time, float duration, bool viaPaste);
int removeTimeFromSong(float time, float duration, bool quiet);
int removeWavesFromSong(uint32_t firstBlock, uint32_t nBlocks);
int removeFTBlocksFromSong(uint32_t firstBlock, uint32_t nBlocks);
int removeHiresFTBlocksFromSong(uint32_t firstBlock, uint32_t nBlocks);
void TQRemoveEmptyStartAndEndOfSong();

// A note edit remembers the note as it was: the copy of its frequency-table
// blocks (frequencyBlockCopy) or of its harmonic groups
// (g_TQHarmonicGroupCopy); freeEditedNoteCopies frees both copies.
int rememberOriginalBlocks(NotesFound* note, float startTime, float endTime);
int replaceOriginalBlocks(NotesFound* note, float startTime, float endTime);
void freeEditedNoteCopies();

// Frequency-table notes (first pitch without a harmonic group) keep their
// pitches in the DetectedFrequencies lists of the FT window; these carry out
// the bend edits on them.
void TQSetFTNoteBendFrequenciesAndAmplitudes(NotesFound* note, int pitch, bool onlyEmpty, double multiplier);
void TQAdjustFTNoteBendFrequencies(NotesFound* note, int pitch, float startTime, float endTime, double logShift);
void TQResetFTNoteBlockFrequencies(NotesFound* note, float endTime);
// Applies a pitch function to one pitch of a frequency-table note over its
// blocks (the time selection, or the note's span, is the function's range)
// and writes the blocks back.
void TQApplyFunctionToFTNotePitch(uint32_t note, uint8_t pitch,
                                  double (*function)(double, double, double, double, double));
// Sums the amplitude bytes of a pitch's entries over the note's blocks.
uint32_t TQFTNotePitchAmplitude(const NotesFound* note, int pitch);
// Sets the amplitude byte of a pitch's entries over the note's blocks.
void TQSetFTNotePitchAmplitudeByte(const NotesFound* note, int pitch, uint8_t value);
