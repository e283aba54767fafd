// instrument_name.h - naming the instrument of the current track: the track
// record takes the name, a locked key signature is moved so that the music
// keeps sounding in the same key under the new instrument's transposition,
// and the wave view's instrument column is widened to the widest name.
// Note detection names a newly analysed track with the default instrument
// this way; the song's own edit (setTQInstrumentName, song/track_edits.h)
// adds the new rhythm.
#pragma once

#include <cstdint>

// What a call of nameTQCurrentTrackInstrument did.
enum class InstrumentNaming {
  kUnchanged,  // the track had that name already: nothing was done
  kNamed,      // the name and the wave view's name width are up to date
};

// Names the current track's instrument (name: zero-terminated, cut to the
// record's length; null keeps the name and only updates the wave view's
// name width).
InstrumentNaming nameTQCurrentTrackInstrument(const uint16_t* name);
