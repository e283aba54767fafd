// playback.h - playing the song: wave playback of the resynthesised song or
// of a recording, MIDI playback, the audition of one note, and the groups
// prepared for playback. Not built yet: audio_io/stub/playback.cpp answers
// that nothing plays.
#pragma once

#include <cstdint>

#include "runtime/threads/timers.h"

struct HarmonicGroup;

// Whether playback runs (with includePaused, or is paused).
bool TQPlaying(bool includePaused);
// Whether the playback under way plays all tracks (with includePaused, or
// is paused).
bool TQPlayingMultiTrack(bool includePaused);
// Whether wave playback runs (with includePaused, or is paused).
bool TQPlayingWave(bool includePaused);
// The running wave playback plays the original recording.
extern bool g_TQPlayingOriginalWave;
// Restarts the running playback from where it is, so that a change of the
// playback mode is heard at once.
void TQRestartPlaybackFromCurrentPositionPt1();
// Whether the running playback is an audition.
bool TQPlayingTemporarily();
void StopWave();
void StopTQMIDI();
void TQStopTempPlayback();
// Auditions one note of the current track.
void PlayTQNote(uint32_t note, bool wait);
// The bar the score playback has reached; -1 when none plays.
float TQCalcScorePlayBackBar();
void TQResetPlaybackInstrumentsStatus();
// Prepares a group for playback in place (usage 2) or as a copy (usage 4);
// returns the copy, null when nothing was prepared.
HarmonicGroup* createHarmonicGroupForPlayback(HarmonicGroup* group, int usage, bool vibratoSmoothing,
                                              float durationScale, uint32_t track, uint32_t startBlock);

// Plays the count-in of a recording (from bar 0, or from the end of the
// current track) and, when it ends, calls proc from timer timerId on the
// application's timer window; the count-in's length in seconds. The record
// button shows the count-in.
float TQPlayMetronome(bool fromStart, unsigned timerId, EventLoopTimerProcPtr proc);
// The delay of the metronome's sound output, seconds.
extern float g_TQMIDIDeviceLatency;
