// The Save and Save As commands of the three document windows: the page
// image (23905, 23906), the score (25204, 25205) and the audio analysis
// (25304, 25305). Save As asks for a name and a format in the save dialog
// and calls the writer of that format (the analysis's Save As says, with
// message 4965, that nothing can be saved while a wave is loaded or a
// recording made); Save writes the file the last Save
// As of the window's format wrote, without a dialog. Each window keeps its
// own format (the score's SaveFilter, the audio analysis's TQSaveFilter),
// set only by a Save As that completed. Also the colon-path helpers of the
// file dialogs.
#pragma once

#include <string>

// The score MIDI options of the score save dialog, kept in the settings.
extern bool OptimiseMIDIForPlayback, OneVoicePerMIDITrack;

// Writes the window's file again in its format; false when there is none
// (the caller then runs Save As with the same command). True once a writer
// was called, whatever its outcome.
bool FileSave(int command);
// Asks for a name and format and calls the format's writer; false when
// nothing was written (cancelled, no pages, or the writer failed).
bool FileSaveAs(int command);

// The analysis's save question, asked before its unsaved song is replaced
// by another file: message 4964 in the caution alert 131. Save saves it
// (FileSave, or FileSaveAs when that fails); Cancel, or a save that fails
// or is cancelled, answers false; Don't Save lets the changes go and the
// song counts as saved. True to go on.
bool AskToSaveAnalysisBeforeOpening();

// Colon paths: the folder of a path ("Disc:Songs:Tune.ttw" gives
// "Disc:Songs", "Tune.ttw" gives "", ":Tune" gives ":").
std::u16string GetPathFromFilename(const std::u16string& path);
// The text after the last colon (the whole path without one).
std::u16string GetNameFromFilename(const std::u16string& path);
// The name with its extension replaced ("Tune.wav", "mid" gives "Tune.mid";
// "" gives ".mid").
std::u16string ChangeExtension(const std::u16string& name, const std::u16string& extension);
// Folder and leaf at the last colon at index 1 or later; without one the
// folder is empty and the leaf the whole path.
void splitMacPath(const std::u16string& path, std::u16string* folder, std::u16string* leaf);
