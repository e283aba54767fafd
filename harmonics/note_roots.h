// Notes whose fundamental the wave does not hold. The fit may read a few
// partials of other sounds as harmonics of a fundamental far below them:
// the common subharmonic of a chord's notes (an implied root), or, under a
// low note, the smear of its attack read as harmonics 2 to 4 of a pitch an
// octave or two beneath it. Such a note's own fundamental is silent in the
// wave while its partials are loud. A real note, even one whose fundamental
// is weak (a cello's low string, a guitar's low E), keeps a few per cent of
// its loudest partial at the fundamental; these keep next to nothing. When
// the silent root's octave is a loud partial that no note holds, the fit
// read a real note an octave low (C3 of C3-E3-G3 taken for C2, which has C3
// and G3 for partials): the note is raised to that octave instead. Below
// the lowest A of the piano (27.5 Hz) partials alone make no pitch heard,
// and a note there needs a fundamental of at least half its loudest
// partial and must not lie under higher notes, whose level (a baseline
// shifting in and out with them, as samples recorded off the zero line
// make it) the fit may read as a pitch at the floor of its range. A
// plucked low string opens with a brief tone under its pitch, which the
// fit reads as a short note of its own under the plucked one:
// a pure tone a few semitones down, with no partials to speak of, or the
// attack's smear an octave down, whose partials are the plucked note's
// (even ones only), which may last until the plucked note has settled; and
// for a few blocks the pluck's transient may read as any pitch under it.
// The pure tone opens, too, a low note struck again while it still rings,
// which the fit carries on through the new stroke, and a note the fit took
// up only as the tone ended.
#pragma once

#include <cstdint>
#include <vector>

// The amplitude at fundamental f (Hz) over the largest amplitude among its
// first six partials (those below 0.45 × the rate), in samples x at `rate`
// measured in one Hann window of `window` samples centred on sample
// `centre` (a window reaching outside x sees silence there). 0 when no
// partial sounds or f is not positive.
double TQFundamentalShare(const std::vector<float>& x, uint32_t rate, double f, int64_t centre, uint32_t window);

// The same share of the octave, 2f.
double TQOctaveShare(const std::vector<float>& x, uint32_t rate, double f, int64_t centre, uint32_t window);

// The longest (s) a note under a higher note that starts with it may last
// and still be taken for that note's attack, given the amplitudes `a` of
// its partials (the fundamental first, as TQPartialAmplitudes gives them)
// measured over it: 0.2 s when partials 2 to 6 all hold less than a fifth
// of its fundamental (the pure tone), 0.35 s when its loudest partial is an
// even one and partials 3 and 5 hold less than 0.08 of it (the smear an
// octave down), else 0.08 s (the transient).
float TQLongestAttackTone(const std::vector<double>& a);

// Of the amplitudes `a` of a tone's partials (the fundamental first, as
// TQPartialAmplitudes gives them) of fundamental f, measured in a window of
// `window` samples at `rate` beside a note of fundamental `over` (Hz): the
// loudest of partials 2 on that lie beyond the window's main lobe (two
// bins) of every partial of `over`, over the fundamental; 0 when none
// lies clear, -1 when the fundamental is silent or nothing is known. The
// partials the note above can lend level to are left out.
double TQLoudestPartialClearOf(const std::vector<double>& a, double f, double over, uint32_t window, uint32_t rate);

// The window TQRemoveSilentRoots measures a note of fundamental f (Hz) and
// length `seconds` in: the note's length, but at least four periods of f so
// that its second harmonic falls outside the fundamental's main lobe, and
// at most a second. In samples at `rate`.
uint32_t TQRootWindow(double f, double seconds, uint32_t rate);

// Deletes each note of the current track whose fundamental holds less than
// a fiftieth of its loudest partial in the track's work wave over the
// note's span, measured in the window TQRootWindow gives; but when the
// octave is at least half that partial, sounds on its own fundamental and
// no other note holds it then or just before or after, the note is that
// octave read an octave low and is raised to it instead. A note under
// 27.5 Hz whose fundamental holds less than half its loudest partial is
// deleted too, as is one there that higher notes sound over for half its
// span or more (it follows their level), and so is a note under a higher
// note that starts with it
// (or by its end) and sounds at least as long, when it lasts no longer than
// TQLongestAttackTone gives for its partials: the attack of that note.
// So is a pure tone of at most 0.3 s (or one whose only partials are those
// of a louder note above it) under a note below F3 and within an octave
// above it that begins by the tone's end, lasts at least as long and sounds
// in the tone's window: a low note struck again as it rings, or one the fit
// took up late, opens with it.
// Notes without a harmonic group, with several pitches and
// percussive ones are left alone, and so is every note where the wave
// cannot be read. Reads the wave outside the notes' lock and changes the
// notes under it.
void TQRemoveSilentRoots();
