// instrument_data.h - what the engine and the wave view ask of instrument
// recognition: loading, saving and freeing the instrument tables and files
// (instrument_table.cpp, instrument_definitions.cpp,
// instrument_group_store.cpp), the instrument list positions and names, the
// track's instrument states and the identification of each note's
// instrument (instrument_states.cpp, identification.cpp), and the display
// colours of instruments.
#pragma once

#include <cstdint>

#include "runtime/graphics/colours.h"

struct HarmonicGroup;

// Reads the instrument definitions "TQInst.dat"; false only when it could
// not be opened.
bool loadTQInstruments();
void loadInstrumentHarmonicGroups();
// Writes "Default.ihg"; false when it was not written (or the store could
// not be read at start, so that the file is kept).
bool saveInstrumentHarmonicGroups();
void deallocateInstrumentHarmonicGroupsMemory();
void TQLoadInstrumentData(const char16_t* path);
void TQSaveInstrumentData(const char16_t* path);
void TQFreeInstrumentData();
// Position of an instrument in the instrument list; -1: none.
int TQInstrumentPositionFromId(uint16_t instrumentId);
// The name of an instrument's description; null when none.
const char16_t* TQInstrumentDescriptionName(uint16_t instrumentId);
void TQEnableAllInstruments();
void calcSmoothedCharacteristicsForHarmonicGroup(HarmonicGroup* group);
// Empties every instrument candidate of the current track.
void TQResetInstrumentAllocations();
// Identifies the instrument of every note of the current track, adapting
// the track's enabled instruments first and smoothing with the neighbours
// when asked. The caller must not hold TQNotesGroupsNoiseMutex.
void TQCalculateInstrumentIdsForNotes(bool adaptToTrack, bool smoothWithNeighbours);

// Display colours of instruments: of an instrument id, of a group from its
// instrument candidates, and of a group at one block from its harmonics'
// characteristics (while recording).
RGBColor TQColourForInstrumentId(uint16_t instrumentId);
RGBColor getNoteColourFromInstrumentProbability(const HarmonicGroup* group);
RGBColor getNoteColourFromInstrumentCharacteristicsSlice(const HarmonicGroup* group, int32_t block);
