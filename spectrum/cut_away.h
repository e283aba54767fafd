// Cutting a found note's harmonics out of the frequency table, so that the
// note search (spectrum/note_search.h) does not find the same sound again
// as another note. A harmonic that a note of another pitch may share is not
// removed at once: its peaks are marked shared (peak flag 0x10) and an
// un-cut record remembers the other pitch's partials that were sounding
// with it (its links). When every link's own harmonic has been cut away,
// the shared peaks go too. The peaks just before and after a cut harmonic
// are marked (0x20) so that the next search knows the sound was there.
// Stretches where another note attacks the same frequency inside the
// harmonic's span are protected and keep their peaks.
#pragma once

#include <cstdint>

#include "spectrum/pitch_descriptors.h"

constexpr uint32_t kTQMaxUnCutAwayHarmonics = 1024;
constexpr uint32_t kTQMaxHarmonicLinks = 32;

// A harmonic that was kept because another note may own it.
struct TQUnCutAwayHarmonic {
  float frequency;  // Hz
  uint32_t firstBlock, endBlock;
  float links[kTQMaxHarmonicLinks];  // Hz: partials of the other note
  uint32_t nLinks;
};

extern TQUnCutAwayHarmonic* g_unCutAwayHarmonics[kTQMaxUnCutAwayHarmonics];
extern uint32_t g_nUnCutAwayHarmonics;

// Frees every un-cut record and empties the list.
void freeUnCutAwayHarmonics();

// Removes the harmonics of a note found at block (the model `pitch` and the
// strength it was found with) from the current track's peaks.
void cutAwayMagnitude(uint32_t block, const TQ_Pitch& pitch, const TQ_NoteStrength& strength);
// Removes one harmonic; shared: a higher note's partial sounds with it, so
// its peaks are kept and marked shared.
void cutAwayHarmonic(uint32_t block, const TQ_Harmonic& harmonic, const TQ_HarmonicDuration& harmonicDuration,
                     float duration, const TQ_Amplitude& amplitude, bool shared);
// How many partials of a higher pitch's model sound with `harmonic` over
// [start, end); records them as an un-cut record when there are any. One
// less when the harmonic is no louder than the pitch's lowest harmonic.
uint32_t harmonicInOtherNote(const TQ_Pitch& pitch, const TQ_Harmonic& harmonic, uint32_t start, uint32_t end);
// Deletes the link at frequency f from the un-cut records overlapping
// [start, end); a record left without links loses its shared peaks.
void cutLinkedHarmonicsRec(uint32_t start, uint32_t end, float frequency);
