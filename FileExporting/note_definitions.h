// Note definitions of the export side (CNoteDef): a pitch as a note line
// and an accidental. What the score document's decoders ask of them: the
// spelling of a tablature note's sounding pitch, and the pitch in
// semitones of a note written on a stave.
#pragma once

// Spells a pitch, in semitones above the C two octaves below the guitar's
// written middle C, as a valid key note: its diatonic distance from that C
// and its alteration (-2..2). False when it cannot be spelled.
bool NoteDef_SpellPitch(int semitones, int* diatonicDistance, int* alteration);

// The pitch in semitones of a note given as the score's record values (the
// note line above the base, the accidental code): CNoteDef's
// SetFromQLDocValues then GetInSemitones. -1 when it cannot be worked out.
int NoteDef_SemitonesFromQLDocValues(int qlStep, int qlAccidental);
