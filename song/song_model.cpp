// song_model.cpp - the one definition of the song and its song-wide globals
// and engine locks declared in song/song_model.h. The locks start null and
// are created by the engine start-up (song/engine.cpp).

#include "song/song_model.h"

#include <algorithm>

#include "runtime/start_values.h"
#include "song/note_blocks.h"
#include "song/save_state.h"
#include "song/selection.h"
#include "song/view_state.h"

// Gives the song, its settings and the engine locks their storage, and lets one call put the
// settings back to their start values while leaving the track records alone.
TunewrightTracks tunewrightTracks{};

uint32_t g_TQCurrentTrack = 0;
bool g_TQSelectedTrack[kTQMaxTracks] = {};
uint32_t g_TQTempo = 120;
bool g_TQKeySigLocked = false;
float g_TQSensitivity = 100.0f;
uint32_t g_TQNextNoiseGroupId = 0;
uint32_t g_TQNextUndoId = 0;
uint32_t g_TQNextNoiseUndoId = 0;
uint8_t g_TQMetronomeState = 1;
uint32_t g_TQPlaybackMode = 1;
uint32_t g_TQScaleMode = 32;
uint32_t g_TQNoteMode = 4;
// The elements past the listed ones are zero, so the name ends after five letters and the rest of
// the 128 units are defined.
uint16_t g_TQDefaultInstrumentName[kTQInstrumentNameLength] = {'P', 'i', 'a', 'n', 'o', 0};
std::atomic<bool> g_TQLoadingWave{false};
std::atomic<bool> g_TQCapturingWave = false;
bool g_TQCapturingMIDI = false;

NTMutex* TQProcessingNotesMutex = nullptr;
NTMutex* TQDrawingWaveviewMutex = nullptr;
NTMutex* TQWaveProcessingMutex = nullptr;
NTMutex* TQRecordCapturedDataMutex = nullptr;
NTMutex* TQAccessWaveFileMutex = nullptr;
NTMutex* TQMIDIPlaybackMutex = nullptr;
NTMutex* TQFillHarmonicGroupSlicesMemoryMutex = nullptr;
NTMutex* TQNotesGroupsNoiseMutex = nullptr;
NTMutex* TQLivePlayingMutex = nullptr;
NTMutex* TQFillingWaveBufferMutex = nullptr;
NTMutex* TQGetLoudestFundamentalInBlockMutex = nullptr;
NTMutex* TQHarmonicStringsMutex = nullptr;

namespace {
// Defined below this file's globals because objects in one source file are initialised in order. A
// new setting must be listed here or reset by hand below: a tempo changed to 90 returns to 120
// through Restore.
const StartValues kStart(g_TQCurrentTrack, g_TQTempo, g_TQKeySigLocked, g_TQSensitivity, g_TQMetronomeState,
                         g_TQPlaybackMode, g_TQScaleMode, g_TQNoteMode, g_TQCapturingMIDI, g_TQEditor_MinFrequency,
                         g_TQEditor_MaxFrequency, g_TQUIForScoring, TQoutputSaved);
}  // namespace

void TQResetSongModelState() {
  kStart.Restore();
  // The array and the two atomics are not handed to kStart, so each is reset here.
  std::fill(std::begin(g_TQSelectedTrack), std::end(g_TQSelectedTrack), false);
  // TQSongBusy turns false only when both atomics and g_TQCapturingMIDI are clear.
  g_TQLoadingWave = false;
  g_TQCapturingWave = false;
  TQClearNoteSelection(true);
  TQResetWaveviewState();
}
