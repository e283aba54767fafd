// Notes read an octave or a twelfth above a low string whose fundamental is
// weak. A bowed cello's C and D strings (65 and 73 Hz) sound their
// fundamental 25 to 35 dB under their second and third partials; the fit,
// which takes a root holding next to nothing for one the partials only
// imply, then reads the string's second partial as a note of its own (and
// often its third as another, struck with it), and no note holds the pitch
// played. Over a whole note the wave still holds that weak fundamental (a
// few per cent of the loudest partial, where a chord's implied root keeps
// under a hundredth), and the root's partials 2 to 5 all sound loud, those
// the note's own series lacks (the odd ones under an octave) among them,
// where the roots a chord implies leave holes. Such a note, at least a
// tenth of a second long, when no note found beside it holds that root or
// a partial at it, is lowered onto the root, and the notes struck with it
// that sit on the root's partials are deleted as its partials. The clean-up
// (TQPurifyAudio, harmonics/note_split_join.h) calls this after the silent
// roots are gone, so that what it lowers was measured by the same share.
#pragma once

#include <cstdint>
#include <vector>

// The harmonic (2 or 3) of a root that a note of fundamental f (Hz) is, in
// samples x at `rate` measured in one Hann window of `window` samples
// centred on sample `centre`: the root f / k holds at its fundamental from
// a fiftieth to under a half of its loudest partial among its first six,
// and each of its partials 2 to 5 at least a quarter of it; of two such
// roots the one whose fundamental holds the larger share. 0 when neither
// is, or the root lies outside the low strings (27.5 to 110 Hz). Roots
// marked in `taken` (k = 2 at index 0, k = 3 at index 1) are not sought.
int TQWeakRootHarmonic(const std::vector<float>& x, uint32_t rate, double f, int64_t centre, uint32_t window,
                       const bool taken[2] = nullptr);

// Lowers each note of the current track that TQWeakRootHarmonic finds to
// be a partial of a weak low root onto that root, and deletes the notes
// struck with it on the root's partials.
void TQLowerNotesOntoWeakRoots();
