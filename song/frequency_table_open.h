// frequency_table_open.h - opening a frequency-table file (".ftb",
// spectrum/ftb_file.h) as a song: the table is read and checked first, the
// user is asked before the wave it names is opened, the wave loader loads
// that wave (its own analysis stopped), the table goes into the new track
// and the notes are detected from it as a whole (tunewrightWave).
#pragma once

// Loads a file into a new song; false when the file is damaged (reported),
// the user declines its wave, or the wave cannot be loaded (outside teaching
// mode). A refused file leaves the song in memory as it was.
bool LoadFrequencyTableFile(const char16_t* path);
