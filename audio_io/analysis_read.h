// Reading new audio into the analysis: tunewrightWaveformData, called by the
// analysis thread (audio_io/wave_loader.h) once per pass with the new samples
// in the raw buffer. It advances the analysis grid by grid, hands each grid
// to the polyphonic detection, takes back the blocks that ran into the
// silence after the last real sample, and appends the new samples to the
// track's work wave, patching its data, fact and RIFF sizes in place. In
// monophonic analysis it also extends the display spectrum, and from time
// to time reduces the new frequency-table blocks to one pitch each, writes
// them to the track's frequency-table file and detects their notes, redoing
// the recent notes that may have changed; in MIDI-driver mode it then cuts
// the audio that is done with from the front of the song. Also here: the
// capture side's helpers that cut captured audio into whole sample blocks.
#pragma once

#include <cstdint>

void tunewrightWaveformData();

// The monophonic analysis's progress: the sample up to which notes were last
// detected, and the centisecond times at which that detection started and
// ended (cleared by the first read of an analysis).
extern uint32_t g_TQLastTunewrightedSample;
extern int64_t g_TQLastTunewrightingStartTime, g_TQLastTunewrightingEndTime;
// Seconds before a note that is detected again where its detection starts.
constexpr float g_TQSecsBeforeNoteToRedo = 0.1f;

int CopyCapturedDataFromBuffer(uint32_t* length, uint8_t** block, uint32_t* lengthToo, void* spare,
                               uint32_t* secondLength, const uint8_t* data, uint32_t dataLength);
void TidyUpInputBuffers(uint8_t* block, uint32_t length, void* other, uint32_t otherLength);
int GetCurrentBufferPosition(uint32_t* position, uint32_t* other);
