// What the rhythm stage needs of subsystems that are not built yet, in one
// place (defined in seams.cpp). Each keeps the name its subsystem will give
// it.
#pragma once

#include <cstdint>

// How strongly the instrument of note i of the current track marks beats
// (0 none .. 1 fully). Instrument recognition is not built: every note
// counts fully, so the barline search weighs all onsets alike.
float TQNoteInstrumentBeatImportance(std::uint32_t note);

// What the score side's instrument table (getMIDIProgram) says of an
// instrument name: its polyphony class (0 none, also for a name the table
// does not list) and whether its clefs hold a treble-and-bass pair. The
// table is not built: every name answers 0 and false.
int TQInstrumentPolyphonyClass(const std::uint16_t* instrumentName);
bool TQInstrumentHasTrebleBassClefs(const std::uint16_t* instrumentName);
