// song_model.cpp - the one definition of the song and its song-wide globals
// and engine locks declared in song/song_model.h. The locks start null and
// are created by the engine start-up (song/engine.cpp).

#include "song/song_model.h"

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
uint16_t g_TQDefaultInstrumentName[kTQInstrumentNameLength] = {'P', 'i', 'a', 'n', 'o', 0};
std::atomic<bool> g_TQLoadingWave{false};
bool g_TQCapturingWave = false;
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
