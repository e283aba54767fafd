// The song's side of making a score: whether the song can be scored and
// whether its rhythm is good enough to ask no question, the stave slots
// and voices the song's tracks take in every system, and the filler notes
// that bring every voice to the last barline while the score is laid out.
// makeQuillora (score_generation.h) calls these in its order; the song is
// left as it was found, filler notes included.
#pragma once

#include <cstdint>

#include "song/song_model.h"

// True when the song has a track that takes part in the score; shows
// message 4081 otherwise.
bool songHasScoreTracks();

// True when no recording or wave load is adding to the song; shows message
// 3334 or 3335 otherwise.
bool songIsIdle();

// Asks about bars whose rhythm had no solution (question 4031) and bars of
// a very uncertain rhythm (question 1713); true to go on making the score.
bool askAboutRhythmQuality();

// True when a track that takes part in the score has a note.
bool scoreTracksHaveNotes();

// Gives each stave of the tracks that take part in the score a slot of the
// system in track order, and each slot one voice, or two when a present
// note of its stave is in the second voice.
void assignStaveSlots();

// The filler notes added to each track.
struct FillerNotes {
  uint32_t added[kTQMaxTracks] = {};
};

// Adds one filler note per voice of every slot of each track with barlines
// and notes, at the track's last barline, and lets the rhythm stage notate
// the last bar with them; the fillers themselves stay un-notated and the
// stems of the track's own notes keep their directions.
void addFillerNotes(FillerNotes* fillers);

// Removes the filler notes again and notates each such track afresh from
// its new last note.
void removeFillerNotes(const FillerNotes& fillers);
