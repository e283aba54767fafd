// Reading new audio into the analysis: tunewrightWaveformData, called by the
// analysis thread (audio_io/wave_loader.h) once per pass with the new samples
// in the raw buffer. It advances the analysis grid by grid, hands each grid
// to the polyphonic detection, takes back the blocks that ran into the
// silence after the last real sample, and appends the new samples to the
// track's work wave, patching its data, fact and RIFF sizes in place. Also
// here: the capture side's helpers that cut captured audio into whole
// sample blocks.
#pragma once

#include <cstdint>

void tunewrightWaveformData();


int CopyCapturedDataFromBuffer(uint32_t* length, uint8_t** block, uint32_t* lengthToo, void* spare,
                               uint32_t* secondLength, const uint8_t* data, uint32_t dataLength);
void TidyUpInputBuffers(uint8_t* block, uint32_t length, void* other, uint32_t otherLength);
int GetCurrentBufferPosition(uint32_t* position, uint32_t* other);
