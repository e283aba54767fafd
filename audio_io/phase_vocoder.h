// Phase-vocoder edits of the work wave: a range of sample blocks rendered
// again from a source - one harmonic group, the selected groups of the
// displayed store, or the song's notes - and written into the current
// track's work wave, or from buffer position 0 into "TEMP.fw" (extract).
// Main thread.
#pragma once

#include <cstdint>

#include "audio_io/playback_options.h"
#include "song/harmonic_group.h"
#include "song/song_model.h"

// Source selectors besides a group of one's own.
inline HarmonicGroup* const kTQSelectedGroupsSource = reinterpret_cast<HarmonicGroup*>(1);
inline HarmonicGroup* const kTQSongNotesSource = reinterpret_cast<HarmonicGroup*>(2);

// Renders blocks [firstBlock, endBlock) of the source and writes them; the
// note options go to the song render for the song's notes. Without a
// source (the hi-res frequency table) a range of more than 511 blocks is
// asked about first (message 3366); the table's blocks are rewritten for a
// frequency edit (the detected pitches now against those copied before the
// edit) or an amplitude change (a factor, 0 for none), and the range of the
// work wave is resynthesised with each block's frequencies and amplitudes
// changed as its table block was. An extract without a source, or a track
// without a table, is refused with nothing written. endTime plays no part.
// What a phase-vocoder edit does: frequencies, a frequency edit of the
// hi-res table (else amplitudes and timing only); extract, the render goes
// into "TEMP.fw" from buffer position 0 instead of into the work wave.
struct PhaseVocoderOptions {
  bool frequencies = false;
  bool extract = false;
};
bool TQPhaseVocoder_AdjustFrequenciesAndAmplitude(int32_t firstBlock, int32_t endBlock, PhaseVocoderOptions options,
                                                  float amplitudeChange, float endTime, HarmonicGroup* source,
                                                  SongRenderOptions noteOptions = {});
// The same over a note, from its start to endTime (its end when negative);
// an edit reaching more than 5 s past the note's start is asked about first.
bool TQPhaseVocoder_AdjustFrequenciesAndAmplitude(NotesFound* note, PhaseVocoderOptions options, float amplitudeChange,
                                                  float endTime, HarmonicGroup* source,
                                                  SongRenderOptions noteOptions = {});
// A note's loudness, timing or pitch edit from the hi-res table.
bool TQPhaseVocoder_AdjustAmplitude(NotesFound* note, float amplitudeChange, float endTime);
bool TQPhaseVocoder_AdjustTiming(NotesFound* note, float endTime);
bool TQPhaseVocoder_AdjustFrequencies(NotesFound* note, float endTime);
