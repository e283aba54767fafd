// movie_export.cpp - movies cannot be made on this system (see
// movie_export.h).
#include "audio_io/movie_export.h"

bool ConvertFileToMovieFile(const char16_t*, const char16_t*) { return false; }
