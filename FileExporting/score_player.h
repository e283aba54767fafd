// Starting, pausing and resuming the score's playback, and the idle
// handler that follows the music (see score_playback.h for the state and
// StopMIDI). The play command and the score window's keys call PlayMIDI.
#pragma once

#include <cstdint>
#include <vector>

#include "FileExporting/midi_writer.h"
#include "FileExporting/score_playback.h"

// Play, pause or resume. A play command within half a second of the last
// one taken is ignored.
void PlayMIDI();
// The idle handler: moves the played-bar cursor, turns pages and stops
// playback when the last bar's time has passed.
bool MIDIRedrawHandler(event_pollblock* block, void* reference);

// The played bar at a time of the timeline: the index of the first bar
// whose end lies after `seconds`; -1 past the last bar.
int playedBarAt(const std::vector<PlayedBar>& bars, double seconds);
// Moves the start of the played range (page, system on it, bar in that
// system) to a bar of the last playback's timeline, whose counters on the
// start page count from that start.
void resumeStartAt(const PlayedBar& resume, int32_t* page, int32_t* system, int32_t* bar);
