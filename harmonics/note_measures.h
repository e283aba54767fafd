// What the clean-up's passes that measure the work wave ask of a note: its
// one tonal group, its fundamental over a stretch of it, and where a time
// falls in the work wave and at what rate. The wave itself is read through
// TQReadWorkWave (harmonics/note_onsets.h).
#pragma once

#include <cstdint>

struct NotesFound;
struct HarmonicGroup;

// The harmonic group of note n when n has one pitch, the group has
// fundamentals and at least one block and is not percussive; nullptr else.
const HarmonicGroup* TQToneGroup(const NotesFound& n);

// The index of the current-track note whose tone group (TQToneGroup) is g;
// -1 when none is.
int64_t TQNoteWithToneGroup(const HarmonicGroup* g);

// The median fundamental of note n's group g over the blocks at times
// [from, to) s of it (at least one block, kept within the group); 0 when
// none is known there.
double TQMedianFundamentalAt(const NotesFound& n, const HarmonicGroup* g, double from, double to);

// The sample of the work wave at `time` s (a time before 0 is taken as 0).
int64_t TQWorkWaveSampleAt(double time);

// The sample of the work wave at the start of track block `block` (a block
// before 0 is taken as 0).
int64_t TQWorkWaveSampleOfBlock(int64_t block);

// The work wave's rate in Hz, rounded; 0 when unknown.
uint32_t TQWorkWaveRate();
