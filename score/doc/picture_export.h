// Picture, movie and sound exports of the score side: the page image as a
// TIFF, BMP or picture (PICT) file, the score as a movie or as an AIFF
// sound file, each made from a temporary MIDI file of the score. The save
// dialog offers TIFF for the page image; nothing calls the BMP and picture
// writers yet. Each writer takes the target's full
// colon path and returns true when the file was written. None marks the
// score saved: only a score document does.
#pragma once

#include <cstdint>

#include "runtime/paths.h"

// Paths Save writes again (empty when none).
extern char16_t TIFFileChecked[kPathMax], QTMFileChecked[kPathMax], AIFFileChecked[kPathMax];
// The BMP or picture file of the page image last written (empty when none).
extern char16_t BmpFileChecked[kPathMax];

// The shown page's image (its black-and-white form when it has one).
bool SaveTIFFFile(const char16_t* path);
// The shown page's image itself as an uncompressed BMP file with a grey
// palette, or as a picture file; each records the path in BmpFileChecked
// and bmpPath. False, with the sprite layer's message, when there is no
// image or the file cannot be written (the path is then not recorded).
bool SaveBMPFile(const char16_t* path);
bool SavePICTFile(const char16_t* path);
// The score as a movie: reports 611, 612 or 613 when it cannot be made.
bool SaveQTMFile(const char16_t* path);
// The score rendered into an AIFF file through "MIDI_AIFF".
bool SaveAIFFFile(const char16_t* path);
// Converts a MIDI file into an AIFF file; reports 1186 when it cannot.
bool ConvertMIDIToAIFF(const char16_t* midiPath, const char16_t* aiffPath);
// Writes 16-bit samples (frames of channels interleaved) at rate frames a
// second as an AIFF file, through a temporary file renamed over the target.
bool WriteAIFFFile(const char16_t* path, const int16_t* samples, int64_t frames, int channels, int rate);
