// Calls from the score document side into parts of the program that are not
// built yet. Each is defined in seams.cpp and does the least it honestly can:
// reports "not available", answers false or 0, or does nothing. When the
// named subsystem arrives, its entry point replaces the seam.
#pragma once

#include <cstdint>

#include "FileExporting/beat_counter.h"

class CQLReader;

// ---- Score export look-ahead readers (CQLReaderBeam, CQLReaderTuplet,
// CQLReaderNextNote, CQLReaderSlur, CQLReaderTie) ----
int seamBeamLength(const CQLReader& reader, int stave, int voice);
int seamTupletLength(const CQLReader& reader, int stave, int voice);
CBeatCounter seamNextNoteLogicalDuration(const CQLReader& reader, int stave, int voice);
// False when the covered duration cannot be measured (the extent stays).
bool seamSlurDuration(const CQLReader& reader, int stave, int voice, CBeatCounter* duration);
bool seamCanNoteBeTied(const CQLReader& reader, int stave, int8_t staffStep, int voice);

// ---- Note definitions (CNoteDef) ----
// Spells a pitch (semitones above the C two octaves below the guitar's
// written middle C) as a valid key note: its diatonic distance from C and its
// alteration (-2..2). False when not available.
bool seamSpellPitch(int semitones, int* diatonicDistance, int* alteration);
// CNoteDef::SetFromQLDocValues(staffStep + 18, accidental) then
// GetInSemitones; -1 when not available.
int seamNoteDefSemitones(int qlStep, int qlAccidental);

// ---- Runtime services not there yet ----
// Escape or Command-period pressed while the application is frontmost.
bool Kbd_EscapePressed();
