// instrument_data.h - the instrument tables of instrument recognition: the
// built-in table and the instrument data files, the training store of
// harmonic groups, the list positions and descriptions of instruments, and
// the identification of each note's instrument. Not built yet:
// instruments/stub/instrument_data.cpp loads nothing and identifies nothing.
#pragma once

#include <cstdint>

#include "runtime/graphics/colours.h"

struct HarmonicGroup;

void loadTQInstruments();
void loadInstrumentHarmonicGroups();
int saveInstrumentHarmonicGroups();
void deallocateInstrumentHarmonicGroupsMemory(int value);
void TQLoadInstrumentData(const char16_t* path);
void TQSaveInstrumentData(const char16_t* path);
void TQFreeInstrumentData();
// Position of an instrument in the instrument list; -1: none.
int TQInstrumentPositionFromId(uint16_t instrumentId);
// The name of an instrument's description; null when none.
const char16_t* TQInstrumentDescriptionName(uint16_t instrumentId);
void TQEnableAllInstruments();
void calcSmoothedCharacteristicsForHarmonicGroup(HarmonicGroup* group);
void TQResetInstrumentAllocations();
// Identifies the instrument of the notes (all, or the new ones).
void TQCalculateInstrumentIdsForNotes(bool all, bool redraw);

// Display colours of instruments: of an instrument id, of a group from its
// instrument candidates, and of a group at one block from its harmonics'
// characteristics (while recording).
RGBColor TQColourForInstrumentId(uint16_t instrumentId);
RGBColor getNoteColourFromInstrumentProbability(const HarmonicGroup* group);
RGBColor getNoteColourFromInstrumentCharacteristicsSlice(const HarmonicGroup* group, int32_t block);
