// The monophonic pass over new frequency-table blocks: every block's peak
// list is reduced to one pitch, the strongest plausible fundamental, and the
// pitch track is cleaned: mains hum is found and ignored, sibilant stretches
// take the pitch of a neighbouring voiced stretch, short octave jumps are
// folded back, every block gets a detected frequency, and the voice passes
// (spectrum/voice_passes.h) run. The monophonic read loop calls
// processFTForMonophonic after each read.
#pragma once

#include <cstdint>

extern bool g_TQCheckFreqStandardDeviation;          // [true]
extern bool g_TQCheckFreqTransStandardDeviation;     // [false]
extern bool g_TQAppendSSSSound;                      // [true]
extern bool g_TQAppendHigherHarmonics;               // [true]
extern bool g_TQFlattenVibrato_Alg2plus3;            // [true]
extern bool g_TQFlattenGlissando;                    // [true]
extern bool g_TQRemoveLowAmpNotes;                   // [true]
extern bool g_TQAutoTuneFFT;                         // [true]
extern bool g_TQQuantizeFrequencies;                 // [true]
extern float g_TQMaxBassFrequency;                   // Hz [150]
extern bool g_TQMarkSyllablesAndNoteStarts;          // [true]
extern float g_TQnSecondsOrigFreqSyllablesToUpdate;  // s [2.0]

// Runs the pass over the blocks from firstBlock (detected frequencies are
// written from fillFromBlock); the pitch statistics that bound the strongest
// frequencies look back no further than readFirstBlock, the first block of
// the current read (g_TQFirstFTBlockRead of the wave loader). Answers the
// sample after the track's analysed blocks.
uint32_t processFTForMonophonic(uint32_t firstBlock, uint32_t fillFromBlock, uint32_t readFirstBlock);
void TQRemoveAllButStrongestFrequencies(uint32_t firstBlock, uint32_t endBlock, double lowSemitone, double highSemitone,
                                        double maxStep);
int averageAmpAroundFrequency(uint32_t block, uint32_t endBlock, float frequency, float spanSeconds,
                              uint8_t* maxAmplitude);
bool withinExistingMainsHumFrequency(float frequency);
double adjustMagnitudeForFrequency_Mono(uint8_t amplitude, double frequency);
