// Harmonic groups and notes from the slice buffer. While a wave is analysed
// the analysis driver (audio_io/analysis_driver.h) forms, for each block
// range the pitch detection hands back, two grids behind the newest, and
// for the rest at the end, the range's groups and notes with these steps:
// startHarmonicGroups, then createHarmonicGroupsFromSlices under
// TQProcessingNotesMutex, then markHarmonicGroupSlicesToKeep. Every chain of
// linked slices that reaches into the range (harmonics/slice_buffer.h)
// becomes a HarmonicGroup and a new note of the current track with that
// group as its only pitch, or, when it continues a note made from an
// earlier range, is joined onto that note's group. The pitch of each note
// made or grown is set by the measure the driver hands in
// (harmonics/note_pitch_measure.h). Everything runs on the analysis thread.
#pragma once

#include <cstdint>

#include "harmonics/note_pitch_measure.h"

constexpr double kTQMaxSemitonesForGroupJoining = 1.0;  // pitch step a joined chain may take
constexpr float kTQMinChainRun = 0.01f;                 // s: shortest unbroken stretch that makes a note
constexpr double kTQMinTrimmedChain = 0.03;             // s: least left of a chain trimmed to a range

extern bool g_TQDisplayProbabilityAmplitudes;  // [false] slices are only marked to keep
extern double g_TQPeakHarmonicTotalAmp;        // largest block total of every group made
extern int32_t g_TQUpdateScoreFromNote;        // first note not yet handed on

// The first step of a range's forming, with slices complete up to the
// absolute block safeLast: records every slice's original micro id
// (recordOriginalMicroIds). False when there is no slice buffer, and then
// nothing of the range is to be formed.
bool startHarmonicGroups(uint32_t safeLast);
// The forming pass of absolute blocks [first, end); measure sets the pitch
// of each note made or grown. The caller holds TQProcessingNotesMutex.
// Returns 1.
int createHarmonicGroupsFromSlices(uint32_t first, uint32_t end, TQNotePitchMeasure& measure);
// Saves every slice's micro id, string start and length and flags, up to
// g_TQSafeLastBlockInMem.
void recordOriginalMicroIds();
// Marks every slice of every chain reaching into [first, end) to keep.
void markHarmonicGroupSlicesToKeep(uint32_t first, uint32_t end);
// Index of the first group of g_TQHarmonicGroup holding the block with the
// track id; -1 when none.
int getHarmonicGroupAtBlock(uint32_t block, uint32_t trackId);
