// instrument_abbreviations.h - the short form of an instrument name, kept
// beside each stave's full name by the score document and the NIFF file and
// shown where a full name does not fit (the score window's staves, the wave
// view's tracks).
//
// The longest word of the instrument-name lists (English, German, Italian,
// loaded at start-up; see FileExporting/midi_programs.h) that the name
// holds at a word start is replaced by that word's abbreviation; a name
// without a list word has every word cut to three characters. Main thread.
#pragma once

#include <string>

// The abbreviation of a full instrument name; the empty text for an empty
// or null name.
std::u16string instAbbr(const char16_t* name);
