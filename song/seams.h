// seams.h - the calls the song makes into subsystems that are not built yet
// (audio input and output, the analysis, the wave view and its undo ring,
// the rhythm stage, the score side, the dialogs), and the wave view's state
// that the song reads and resets. Each call keeps the name its subsystem
// will give it; song/seams.cpp answers "not available" (false, 0, nothing
// done) until that subsystem connects it. The state variables are defined
// there with their starting values.

#pragma once

#include <cstdint>

#include "song/song_model.h"
#include "spectrum/frequency_grid.h"
#include "spectrum/recognition.h"
#include "song/selection.h"

// ---- Audio input and output ----
bool TQPlaying(bool includePaused);
// TQRecording is the audio input's (audio_io/wave_loader.h).
bool TQRecording();
void StopWave();
void StopTQMIDI();
void freeWaveformBlock(bool freeAll, bool keepTempFiles, bool keepGroups);
void TQSetupTrackForRecording();
bool stopCapturingWave(bool immediately);
bool TQStopCapturingMIDI();
// Writes the song as a Standard MIDI File, in score timing or in real time
// (withBends: with pitch bends and key pressure); forPlayback: for song
// playback; countIn: bars of metronome count-in (0: none); start to end in
// seconds, or bars in score timing (-1: the song's start or end). False:
// not available.
bool SaveTQMIDIFile(const char16_t* path, bool scoreTiming, bool withBends, bool forPlayback, bool currentTrackOnly,
                    int countIn, float start, float end, bool selectedOnly);
float TQCalcScorePlayBackBar();
// The raw-wave record of the capture and load layer: nineteen 32-bit words
// (word 0 non-zero when the record has a format; words 7, 10 and 13 its
// sample buffers; word 14 a float) and its format.
struct TQRawWaveRecord {
    uint32_t words[19];
    tWAVEFORMATEX format;
};
extern TQRawWaveRecord rawWaveform;

void initialiseMIDILiveInput();
void deinitialiseMIDILiveInput();
void enumerateRecordingDevices();
extern int32_t g_nInputDevices;
extern int32_t g_nMIDIInputDevices;
void initialiseVirtualMIDIDriver();
void deinitialiseVirtualMIDIDriver();
// Fills a PCM wave format from a capture preset index; false: not available.
bool GetWaveFormatFromIndex(int index, tWAVEFORMATEX* format);
extern tWAVEFORMATEX g_TQSkeletonWaveFormat;

// ---- Instruments ----
void loadTQInstruments();
void loadInstrumentHarmonicGroups();
int saveInstrumentHarmonicGroups();
void deallocateInstrumentHarmonicGroupsMemory(int value);
void TQLoadInstrumentData(const char16_t* path);
void TQSaveInstrumentData(const char16_t* path);
void TQFreeInstrumentData();

// ---- Spectral analysis: spectrum/frequency_grid.h and spectrum/recognition.h ----

// The rhythm stage's entry points are rhythm/stage/rhythm_stage.h.
#include "rhythm/stage/rhythm_stage.h"

// ---- Wave view, selection and undo ----
extern bool g_TQUIForScoring;             // the interface scores the audio
extern int32_t g_TQLastBarUpdated;
extern int64_t g_TQLastBarUpdatedTime;
void TQGetSelectedNoteRange(int32_t* first, int32_t* last);
bool TQGetSelectedObjectTimeRange(float* start, float* end);
// Stores an undo step before an edit: of the notes in the list, or of the
// whole song for a null list. keepLaterSteps keeps the steps after it
// reachable (undo passes it; edits pass false); withSkeletons tells that
// percussion skeletons go with the edit, which does not change the step.
void updateTQUndoBuffer(void* notesList, bool keepLaterSteps, bool withSkeletons);
void resetTQUndoBuffer();
void setWaveviewTitle();
void setNoteMode(uint32_t mode, bool redraw);
void setPlaybackMode(uint32_t mode, bool redraw);
void redrawAndUpdateWaveviewWin();
// A time of `track` on the current track's time scale: unchanged here, as
// every track shares one analysis grid and there are no track transitions.
double scaleTimeForCurrentTrack(double time, uint32_t track);
extern bool g_TQDrawBeatLines;
// The wave view's position, stored in the project file.
extern float g_TQWaveviewHScroll;
extern int32_t g_TQWaveviewVScroll;
extern float g_TQTimeZoom;                // 0 means the whole song
// Bar divisions of the display as fractions of a bar; the count.
int getTQBarDivisions(float* fractions, int capacity);
void TQClearClipboard();

// ---- Score editor and export ----
// General MIDI program of an instrument name (-1 unknown) and its
// transposition in semitones (0 unknown).
int getMIDIProgram(const uint16_t* instrumentName, int* transposition);
// A key signature transposed by t semitones.
int calcTransposedFromRawKeySig(int key, int transposition, bool flag);

// ---- Score side and dialogs ----
// Free bytes on the volume of a colon path (the default volume for null).
int64_t freeDiscSpace(const char16_t* path);
void addRecentFile(const char16_t* path);

// ---- Shell and score side ----
// Set when the program is to stop (the shell's).
extern bool quit;
// The score document is saved (the score side's).
extern bool outputSaved;

// ---- Preferences dialog and meter window ----
// The position of a slider item of the preferences dialog, and setting it;
// 0 and nothing while the dialog does not exist.
int TQPrefsSliderPosition(int item);
void TQSetPrefsSliderPosition(int item, int position);
// The latency and processor-usage read-outs.
void updateLatencyAndProcessorUsageDisplay();
// Shows the input-level meter window.
void TQShowMeter();

// ---- Wave view and note detection ----
// The basic spectrum and syllable views are shown.
extern bool DrawBasicFFT;
extern bool DrawSyllableData;
// Note detection from the frequency table (tunewrightNotes) is the
// spectrum's (spectrum/note_detection.h).

// ---- Score side: building, writing and sending a score ----
// Pages of the score in memory; clearing it; closing it (false when the
// user cancelled).
extern int32_t NumPages;
void NoManscrpt();
bool DeleteScore(int page, bool ask);
// Lays out a score from the song's tracks: quietly (without the closing
// steps the user sees: saved flag, undo, backup, display), on a page size
// (null: the default page) in portrait or landscape, with the stave types,
// barline types and the old page's data of a rescoring (null: none). Not
// available: nothing made.
void makeQuillora(bool quiet, void* pageSize, bool portrait, void* staveTypes, void* barlineTypes, void* oldPage);
// Writers and transfers of the score; not available: false, nothing sent.
bool SaveManscrptFile(const char16_t* path, bool quiet, unsigned transfer, bool backup, bool keepVersion,
                      unsigned version, bool skipCheck);
bool SaveMusicXMLFile(const char16_t* path);
bool SaveNIFFFile(const char16_t* path);
void SendToOrvandel();
void SendToV4();
// Converts a MIDI file into a movie file; false: no movies on this system.
bool ConvertFileToMovieFile(const char16_t* midiPath, const char16_t* moviePath);

