// analysis_driver.h - the analysis road's driver: it calls the stages of the
// polyphonic analysis in their order and hands each what the one before it
// produced, so that no stage calls the next one up. For every read of the
// analysis thread (audio_io/analysis_read.h) and of the whole-wave
// analysis (song/engine.h): the frequency table of the read's grids
// (spectrum/produce_table.h), with, where slices do not become notes, the
// pitch detection's groupings painted into each grid (pitch/grid_driver.h).
// For every grid: the pitch detection's two steps, and between and after
// them the harmonic groups and notes of the blocks whose slices each step
// answers are complete (formHarmonicGroupsOfRange): in the rip-cut mode the
// audibility filter (harmonics/audibility.h) and the noise groups
// (instruments/noise_analysis.h) first, then the groups and notes
// (harmonics/group_creation.h), handed the measure that sets a new note's
// pitch (audio_io/detected_pitch.h), then in the rip-cut mode the noise's
// attachment to the notes. At the end: the
// groups of what is left in the slice window. After every read and at the
// end it hands the new notes on (harmonics/note_handoff.h) and makes the
// calls the hand-off finds due: instrument characteristics
// (instruments/characteristics.h), the MIDI driver or the plug-in host
// (audio_io/midi.h). Everything runs on the analysis thread.
#pragma once

#include <cstdint>

#include "harmonics/note_handoff.h"
#include "harmonics/note_pitch_measure.h"

// One read of the frequency table from firstSample: the first sample of
// the next read, or kTQFrequencyTableFailed (spectrum/produce_table.h) when
// the block memory cannot be prepared.
uint32_t analyseFrequencyTableRead(uint32_t firstSample);

// One grid through the pitch detection and the harmonic groups: last is
// true for the final grid of the analysis (all samples read, or the opening
// stopped), gridFirstBlock the grid's first sample block. After the last
// grid the slice window is closed.
void createHarmonicGroupSlicesFromHiresGridBlock(bool last, uint32_t gridFirstBlock);

// The harmonic groups and notes of absolute blocks [first, end), with
// slices complete up to safeLast; measure sets the pitch of each note made
// or grown. Nothing is formed without a slice buffer, and with the
// probability display (g_TQDisplayProbabilityAmplitudes) the range's slices
// are only marked to keep. The notes are locked (TQProcessingNotesMutex)
// while they are formed and the noise attached to them; the audibility
// filter, the noise groups and the slice marks run outside the lock.
void formHarmonicGroupsOfRange(uint32_t first, uint32_t end, uint32_t safeLast, TQNotePitchMeasure& measure);

// The end of a polyphonic analysis: a rip-cut fill still running is
// stopped and waited for, and when the reading ended before a grid marked
// last (a plug-in's wave ends when its session is finalised), the groups of
// the blocks left in the slice window are formed and the window closed.
void TQFinishGridAnalysis();

// The new notes since the last hand-off (or, with Reset, the start of the
// bookkeeping): the hand-off's update, then what it found due.
void TQHandOnNewNotes(TQHandOffStep step);
