// Pitch passes on a single voice's pitch track: once every frequency-table
// block of a range holds at most one peak, vibrato and glissando are
// flattened, quiet stretches removed, a phrase shifted onto the semitone
// grid and steady stretches quantised to the nearest semitone. Each works on
// blocks [first, end) of the current track's primary peak lists, reading and
// writing peak 0 (frequency, scaled frequency as its width, amplitude),
// nEntries and the block flags. calcDetectedFrequency
// (spectrum/pitch_descriptors.h) runs the two flattening passes on a
// temporary one-peak copy of a note's blocks.
#pragma once

#include <cstdint>

// ln of the frequency of MIDI notes 0..127 at 440 Hz, built on first use.
extern double g_TQMIDILogFrequencyTable[128];
void setUpMIDILogFrequencyTable();

void TQFlattenVibrato(uint32_t first, uint32_t end);
void TQFlattenGlissando(uint32_t first, uint32_t end);
void TQRemoveLowAmpNotes(uint32_t first, uint32_t end);
void TQAutoTune(uint32_t first, uint32_t end);
void TQQuantizeFrequencies(uint32_t first, uint32_t end, bool setWidths);
float quantizeFrequency(float hz);
float quantizeLogFrequency(float lnHz);
