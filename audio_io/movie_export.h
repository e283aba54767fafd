// movie_export.h - converting a MIDI file into a movie file. This system
// has no movie framework: every conversion fails.
#pragma once

// False: the movie could not be made.
bool ConvertFileToMovieFile(const char16_t* midiPath, const char16_t* moviePath);
