// view_state.h - how the song is being shown: the wave view's time zoom
// (stored in the project file with the scroll position), its display switches
// (beat lines, the basic spectrum and syllable views), the object that a
// click will place, what the clipboard holds, whether the interface scores
// the audio, and the bar the rhythm stage last redrew. The wave view sets
// them; the song's edits, saves and analysis read them.
#pragma once

#include <cstdint>

struct NotesFound;

// The wave view's time zoom [4]: with waveviewTimeScale, the pixels a
// second of the song takes. Its scroll offsets (waveviewHScroll,
// waveviewVScroll) are runtime/windows.h's.
extern float waveviewTimeZoom;
// The time scale of the wave view: the pixels one second of the song takes
// at zoom 1 [32]. The analysis sets it back when it starts a track afresh;
// the wave view's scroll position and the harmonic group display are
// measured in it.
extern float waveviewTimeScale;
extern bool g_TQDrawBeatLines;
extern bool DrawBasicFFT;               // the basic spectrum view is shown
extern bool DrawSyllableData;           // the syllable view is shown
extern uint32_t g_TQPlaceObject;        // the object a click places; 0 none
extern int g_TQClipboardObjectType;     // what the time clipboard holds; 0 nothing
extern bool g_TQUIForScoring;           // the interface scores the audio
extern int32_t g_TQLastBarUpdated;      // -1 none
extern int64_t g_TQLastBarUpdatedTime;  // centiseconds
