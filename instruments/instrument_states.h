// instrument_states.h - the current track's instrument states (which ids
// are switched off), the display colour of every instrument and of a
// group's trace, the playback volume of a skeleton instrument, how strongly
// a note's instrument marks beats, and clearing and selecting notes by
// instrument. Everything works on the current track.
#pragma once

#include <cstdint>

#include "instruments/instrument_data.h"

struct NotesFound;

extern const RGBColor kTQInstrumentCol_VeryFaded;
extern const RGBColor kTQInstrumentCol_Faded;
extern const RGBColor kTQInstrumentCol_Yellow;
extern const RGBColor kTQInstrumentCol_LightPurple;
extern const RGBColor kTQInstrumentCol_LightBlue;
extern const RGBColor kTQInstrumentCol_Mauve;
extern const RGBColor kTQInstrumentCol_Blue;
extern const RGBColor kTQInstrumentCol_LightPink;
extern const RGBColor kTQInstrumentCol_Orange;
extern const RGBColor kTQInstrumentCol_LightRed;
extern const RGBColor kTQInstrumentCol_Red;
extern const RGBColor kTQInstrumentCol_LightGreen;
extern const RGBColor kTQInstrumentCol_Green;
extern const RGBColor kTQInstrumentCol_Percussion;

bool TQInstrumentIdDisabled(uint32_t id);
void TQEnableInstrument(uint32_t id);
void TQDisableInstrument(uint32_t id);
// Playback volume of a skeleton instrument (its loudest enabled member).
uint8_t TQSkeletonInstrumentVolume(uint16_t skeletonId);
// How strongly note i of the current track marks beats, 0 .. 1.
float TQNoteInstrumentBeatImportance(uint32_t noteIndex);
// Selects the notes whose instrument is id (0: the notes without one);
// adds to the selection while Control is held.
void TQSelectNotesWithInstrumentId(uint16_t id);
bool TQSlidingInstrument(uint16_t id);
// Colours nothing paints with yet: of a group at one block, by the
// instrument of its best-matching stored timbre dimmed by the likeness; of
// a note, from the deviation, decrease and spread of its first pitch's
// group; of a skeleton instrument, its own colour while it plays, else
// very faded.
RGBColor getNoteColourFromInstrumentProbability(const HarmonicGroup* group, int32_t block);
RGBColor getNoteColourFromInstrumentCharacteristicsNote(const NotesFound* note);
RGBColor HMColourForSkeletonInstrumentId(uint32_t id);
// Hands the selected notes of the current track to instrument id (0: no
// instrument) with one undo step; a quality level of 0 or more also learns
// their timbres at that level and identifies the track again. The notes
// move to the instrument's track, made when there is none, unless the
// current track holds analysed audio.
void TQSetInstrumentAllocationsToSelection(uint16_t id, int quality);

// Installs what the layers below ask of instrument recognition (the rhythm
// stage's beat importance). Called by the engine's start-up.
void TQInstallInstrumentCalls();
