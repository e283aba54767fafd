// The score's export writers: the score as NIFF (FileExporting/Niff/
// niff_export.h, reached by the score document through
// IScoreCalls::SaveNIFFFile; MusicXML is written by
// score_export, FileExporting/musicxml_writer.h, which the score document
// reaches through IScoreCalls::SaveMusicXMLFile; the MIDI file by
// score_midi, FileExporting/midi_writer.h). Each takes the target's full colon path and returns true when the
// file was written; each reports its own failures. On success the writer
// records the path as the one Save writes again (MidFileChecked,
// XMLFileChecked, NIFFileChecked) and its bare name for the next save
// dialog. An export never marks the score saved.
#pragma once

#include <cstdint>

#include "runtime/paths.h"

// Paths Save writes again, one per export format (empty when none).
extern char16_t MidFileChecked[kPathMax], XMLFileChecked[kPathMax], NIFFileChecked[kPathMax];

bool SaveNIFFFile(const char16_t* path);

// Renders a MIDI file into 16-bit stereo samples at *rate frames a second
// (the playback synthesiser's file player); false when it could not.
bool RenderMIDIFileToSamples(const char16_t* midiPath, int16_t** samples, int64_t* frames, int* rate);
