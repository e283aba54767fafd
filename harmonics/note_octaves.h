// Notes read an octave high. Where a tone's fundamental is weak, or shares
// its place with a partial of another tone, the fit may take the tone's
// even partials (2f, 4f, 6f ..., which are the series of its octave) for a
// note of their own and leave its fundamental to nothing: a chord's low F
// or G comes out as the F or G above it. Every partial of that octave is a
// partial of the tone too, so the octave's own partials cannot tell the
// two apart; what does is the tone's fundamental, f/2 under the note,
// which is no partial of the note at all. Where it stands louder than all
// the note's partials together and rises as the note starts, and no other
// note sounding holds it among its partials, the tone is the one under
// the note, and the note is lowered to it. A real note has nothing of its
// own at half its pitch; a note before it an octave down that still rings
// there does not rise at its start. The clean-up (TQPurifyAudio,
// harmonics/note_split_join.h) calls this after the harmonic-ghost pass,
// with the starts settled where the notes' sounds rose.
#pragma once

#include <cstdint>
#include <vector>

// The amplitude at f/2 over the root of the summed power of the first six
// partials of f (those below 0.45 × the rate), in samples x at `rate`
// measured in one Hann window of `window` samples centred on sample
// `centre` (a window reaching outside x sees silence there). -1 when the
// partials of f are silent or f is not positive.
double TQSubOctaveShare(const std::vector<float>& x, uint32_t rate, double f, int64_t centre, uint32_t window);

// A note of fundamental f (Hz) starting in x is the tone an octave under
// it read high: in a Hann window of `window` samples centred on sample
// `after`, the amplitude at f/2 is at least 1.2 times the note's partials
// together (TQSubOctaveShare), and it is at least twice what it was in
// the same window centred on sample `before`.
bool TQReadAnOctaveHigh(const std::vector<float>& x, uint32_t rate, double f, int64_t before, int64_t after,
                        uint32_t window);

// Lowers by an octave each note of the current track that the track's work
// wave shows to be a tone read an octave high (TQReadAnOctaveHigh, measured
// before and after its start) unless another note sounding as it starts
// holds f/2 among its first six partials. Notes without a harmonic group,
// with several pitches and percussive ones are left alone, and so is every
// note where the wave cannot be read. Reads the wave outside the notes'
// lock and changes the notes under it.
void TQLowerNotesReadHigh();
