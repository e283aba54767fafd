// Picture, movie and audio export of the score, and the measure of free
// disc space the score's larger writes check first.
#pragma once

#include <cstdint>

// Free bytes on the disc of the music-pages folder; -1 when not known (the
// caller then gives no low-space warning).
int64_t freeDiscSpace();
