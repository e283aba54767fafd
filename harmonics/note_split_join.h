// Note clean-up at the end of an analysis: the analysis thread
// (audio_io/wave_loader.cpp) calls TQPurifyAudio once a wave has been read.
// It splits the current track's notes at sudden pitch jumps, joins pieces
// that continue one another at nearly the same pitch, splits again where the
// pitch drifts away or a new attack rises inside a note, and where a chord
// starting inside a note strikes its tone again, removes notes that are not
// notes, joins a held note to its later piece where the fit lost it
// for a moment under other notes, removes notes whose fundamental is silent
// in the wave (harmonics/note_roots.h), lowers notes read at the octave or
// twelfth of a low string whose fundamental is weak onto it
// (harmonics/note_weak_roots.h), moves each start back to where its sound
// rose in the wave (harmonics/note_onsets.h), removes notes that are only a
// partial of a lower note sounding (harmonics/note_ghosts.h), lowers notes
// read an octave high (harmonics/note_octaves.h), makes each group's
// centre frequencies its present fundamentals, and recomputes every note's
// frequency, pitch, amplitude, tuning and inaudibility (the frequency, pitch
// and amplitude through the measure the caller hands in,
// harmonics/note_pitch_measure.h). Each split and join
// pass holds TQNotesGroupsNoiseMutex for the whole pass and splits and joins
// notes through harmonics/note_cuts.h, with the same measure.
//
// Also here: the decay trim of a pasted note, the purified note times that
// note sorting and the rhythm stage read, and the time shift of each
// overlay layer of a group's wave.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "harmonics/note_pitch_measure.h"
#include "song/song_model.h"

// The whole clean-up on the current track, measure setting each note's
// first pitch at the end; always true.
bool TQPurifyAudio(TQNotePitchMeasure& measure);
// The same clean-up, calling `afterPass` with each pass's name as it ends
// (the notes then stand as that pass left them), for an evaluation that
// traces which pass makes or drops a note.
bool TQPurifyAudioTraced(TQNotePitchMeasure& measure, const std::function<void(const char* pass)>& afterPass);
// When set, TQPurifyAudio leaves the notes as the analysis made them (an
// evaluation that measures the analysis before and after the clean-up sets
// it around a load and then calls TQPurifyAudio itself). Cleared at start.
extern bool g_TQSkipNoteCleanUp;

// The passes that split or join notes set the pitch of each note they
// change with the measure handed in.
void TQPerformObviousNoteSplitting(TQNotePitchMeasure& measure);
void TQPerformFinalNoteJoining(TQNotePitchMeasure& measure);
void TQPerformFinalNoteSplitting(TQNotePitchMeasure& measure);
// Deletes the notes that are not notes: a group whose fundamental has no
// energy of its own an octave or more below its lowest sounding partial; a
// group that starts, with no attack of its own, on a harmonic of a louder
// note already sounding (its partials go back to that note); a note shorter
// than a musical minimum inside a longer note or against one of a near pitch,
// except that one opening a longer note of its pitch (that note starts
// inside it or just after it) is joined to that note, which so keeps its
// start; and a piece shorter than 0.12 s a step from a longer note that
// began at least 0.1 s before it and sounds as it starts, at most half as
// loud as that note just before: its pitch wavering, not a note.
void TQRemoveImpliedRoots();
void TQRemoveGhostNotes();
void TQRemoveNoteFragments(TQNotePitchMeasure& measure);
// Deletes a note cut off a note that it continues at its pitch (or sagging
// up to a step and a half below or above it), starting as a louder note of
// another pitch began, or up to 0.12 s before the fit took that note, and
// ending while that note sounds: the old note's sound dying away under the
// new one.
void TQRemoveNoteTails();
// Joins to a note the later piece of its pitch that goes on after the fit
// lost it for up to 0.2 s while other notes sounded over it, when that
// piece opens no louder than the note closed (not struck again). A piece
// that opens louder, or one after a gap of 50 ms to 0.4 s, is joined when a
// note of another pitch, not a partial of the tone, sounds over the whole
// gap and the track's work wave shows the tone held through it: its level
// rises at the piece's start no more than twice the lowest level before
// (TQLevelRiseOverGap). The wave is read outside the notes' lock.
void TQJoinCoveredNotePieces(TQNotePitchMeasure& measure);
// Deletes a note that doubles another of its pitch found from the same
// attack: one starting up to 80 ms after it (or with it, and shorter) while
// it still sounds. Its partials go to the note it doubles.
void TQRemoveDoubledNotes();
// The level at the partials of f (Hz; TQPartialLevels, leaving out those
// the fundamentals `neighbours` reach) in a Hann window of `window` samples
// of x centred half a window after sample `start`, over the lowest level in
// windows centred half a window before sample `end` and every half window
// from `end` up to `start`. A tone that held through [end, start) gives
// about 1 or less, one damped in the gap and struck again more. -1 when a
// level is silent or start <= end.
double TQLevelRiseOverGap(const std::vector<float>& x, uint32_t rate, double f, int64_t end, int64_t start,
                          uint32_t window, const std::vector<double>& neighbours);
// Copies each note group's fundamentals over its centre frequencies
// (track -1: the current track).
void TQUpdateOriginalFrequencies(int track);

// Cuts the quiet tail (below a quarter of the early peak) of a current-track
// note's group and ends the note there. Takes no lock.
void TQRemoveDecayFromNote(NotesFound* note);
// The same on every note of the current track, under the lock.
void TQRemoveDecayFromNotes();

// A note's current start or end; a note with a harmonic group keeps it as
// its purified time too.
float TQPurifiedNoteTimeStart(NotesFound* note);
float TQPurifiedNoteTimeEnd(NotesFound* note);
