// playback.h - playing the song: live playback of the resynthesised song
// (audio_io/wave_playback.h), the original recording or a temporary wave
// played from a file, the song as a MIDI file, the audition of one note,
// pause and resume, and the playback cursor of the wave view. Built in
// playback_control.cpp; main thread.
#pragma once

#include <cstdint>

#include "audio_io/playback_options.h"
#include "runtime/threads/timers.h"

class CWavePlayback;

// The live player; null when none.
extern CWavePlayback* g_TQLiveWavePlayer;
// Seconds (bars in score timing for MIDI) at which playback was paused; < 0
// when not paused.
extern float g_TQWavePlaybackPauseTime;
extern float g_TQMIDIPlaybackPauseTime;
// The running wave playback plays the original recording.
extern bool g_TQPlayingOriginalWave;
// The running playback sounds more than the current track.
extern bool g_TQPlayingMultiTrack;
// The running MIDI playback follows score timing (positions in bars).
extern bool g_TQPlayScoreTiming;
// The running playback is a preview (a note, a drag, a selection).
extern bool g_TQTempPlayback;
// Read by the recording control and the song MIDI writer.
extern float g_TQMIDIDeviceLatency;

// Whether playback runs (with includePaused, or is paused).
bool TQPlaying(bool includePaused);
bool TQPlayingMIDI(bool includePaused);
bool TQPlayingWave(bool includePaused);
bool TQPlayingPaused();
bool TQPlayingMIDIPaused();
bool TQPlayingWavePaused();
bool TQPlayingTemporarily();
bool TQPlayingScoreTiming(bool includePaused);
bool TQPlayingMultiTrack(bool includePaused);

// The play command: plays from the insertion point (-1) to the end or the
// stopping time, resynthesised in wave mode, else as MIDI; playing while
// playing pauses, and the next play resumes.
bool PlayTQScore(float start, float stop, bool temporary, bool selectedOnly);
// Wave playback of a time range in seconds (see the play command).
bool PlayWave(float start, float end, WavePlayOptions options);
// The song as MIDI ("Temp0001", always written for playback); positions
// are bars in score timing; countIn bars of metronome first.
bool PlayMIDIWave(float start, float end, SongMidiOptions options, int countIn);
// Plays the current track's recording; false when it has none.
bool PlayOriginalWave();
// Auditions one note of the current track (-1: the first selected note
// while the pointer is over it).
void PlayTQNote(int32_t note, bool checkGroupFlag);
// Auditions the noise group with that id over its time range (nothing while
// the song is busy or without such a group).
void PlayTQNoiseId(int32_t noiseId);
void StopWave();
void StopTQMIDI();
// Stops a preview; false when none plays.
bool TQStopTempPlayback();
// Restarts the running playback from where it is (Pt1 stops and
// remembers, Pt2 plays again), so that a change of mode is heard.
void TQRestartPlaybackFromCurrentPositionPt1();
void TQRestartPlaybackFromCurrentPositionPt2();
// The bar the score playback starts from.
float TQCalcScorePlayBackBar();
// Sets every instrument volume of the current track to full.
void TQResetPlaybackInstrumentsStatus();

// Closes and deletes the live player (main thread).
void resetTQLiveWavePlayer();
// The live player with this serial stopped by itself: StopWave runs on the
// main thread. Called on the player's thread.
void TQLivePlaybackEnded(uint64_t serial);
// Song time (centiseconds) at which the wave view draws the playback
// cursor; -1 when nothing plays.
int32_t TQPlaybackCursorTime();

// Plays the count-in of a recording (from bar 0, or from the end of the
// current track) and, when it ends, calls proc from timer timerId on the
// application's timer window; the count-in's length in seconds. The record
// button shows the count-in.
float TQPlayMetronome(bool fromStart, unsigned timerId, EventLoopTimerProcPtr proc);
