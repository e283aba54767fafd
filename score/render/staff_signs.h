// The positions of the signs of key signatures, by clef code: for each clef
// the seven sharps or flats in the order they are written, each in half
// line gaps above the line 4.5 line gaps below the stave's top line (8 is
// the top space of a five-line stave, 5 its middle line). The drawing of
// key signature records (staff_signs.cpp) reads them.
#pragma once

#include <cstdint>

inline constexpr int kKeySigSharpRows = 8;  // clef codes 0-7
inline constexpr int kKeySigFlatRows = 9;   // clef codes 0-8; 8 (tablature) all zeros
inline constexpr int kKeySigSigns = 7;

extern const int8_t g_KeySigSharpPos[kKeySigSharpRows][kKeySigSigns];
extern const int8_t g_KeySigFlatPos[kKeySigFlatRows][kKeySigSigns];
