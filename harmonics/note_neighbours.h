// Neighbour ghosts: notes a semitone or a tone from a louder note struck
// with them, that hold nothing of their own. At an attack the fit at times
// reads the tone's pitch a step off as well (the attack's spread of pitch, a
// glide into the note, a bass's or cello's bite), as a note starting with
// the real one. A melody instrument sounds one tone at a time, and a second
// struck in a chord sounds its own partials; what tells the two apart is
// the wave at the partials of the quieter note that lie clear of every
// partial of the louder one: a real note has its own level there, a reading
// of the louder tone a step off has only what leaks from that tone's
// partials. The clean-up (TQPurifyAudio, harmonics/note_split_join.h) calls
// this after the doubled-note pass.
#pragma once

#include <cstdint>
#include <vector>

// The levels at the partials of two fundamentals a and b (Hz) in samples x
// at `rate`, in one Hann window of `window` samples centred on sample
// `centre`: of each, the root of the summed power of those of its first six
// partials (below 0.45 × the rate) that lie more than the window's main
// lobe (two bins) from every partial of the other. Both -1 when either has
// fewer than two such partials, or nothing sounds at the other's.
struct TQClearLevels {
  double a = -1, b = -1;
};
TQClearLevels TQLevelsClearOfEachOther(const std::vector<float>& x, uint32_t rate, double a, double b, int64_t centre,
                                       uint32_t window);

// The window (samples at `rate`) that parts the partials of two
// fundamentals a step apart from the sixth partial down, and more of them
// the wider the step: eight periods of the lower fundamental, at least
// 40 ms.
uint32_t TQNeighbourWindow(uint32_t rate, double lower);

// Whether a note whose level at its clear partials is `own` is only a
// reading of a neighbour whose level at its own clear partials is `louder`:
// it holds less than 0.3 of that neighbour's level (about -10 dB; a Hann
// window's leakage and an attack's noise leave far less beside a tone's
// partials, while a second struck in a chord sounds at its own level).
bool TQHoldsNothingOfItsOwn(double own, double louder);

// Deletes each note of the current track that starts with a note a
// semitone or a tone from it (0.75 to 2.25 semitones; their starts within
// 50 ms of each other) and holds nothing of its own at its partials clear
// of that note's in two windows one after the other from where both sound
// (TQHoldsNothingOfItsOwn); its partials go to the notes sounding with it.
// Notes without a harmonic group, with several pitches and percussive ones
// are left alone, and so is every note where the wave cannot be read. Reads the wave outside the
// notes' lock and deletes under it.
void TQRemoveNeighbourGhosts();
