// Harmonic analysis of a candidate pitch: one harmonic of an instrument
// model at a time is judged against the peaks of the current track's
// frequency-table blocks: how long it lasts and how loud it is in its
// attack, middle and tail (getHarmonicDurationAndAmplitude, calcAmplitudes),
// how well its loudness and modulation fit the model (harmonicFitScore,
// summed over a model by instrumentFitScore), and whether a lower, louder
// partial may hide it (chanceOfHearingHarmonic). Only live peaks (amplitude
// not 0) count.
#pragma once

#include <cstdint>

#include "spectrum/pitch_descriptors.h"

struct TQ_Delays {
  float pair[16][2];
  uint32_t count;
};

// How getHarmonicDurationAndAmplitude walks a harmonic's blocks.
struct HarmonicWalkOptions {
  // A new attack on the same frequency (0.2 s on) ends the harmonic.
  bool mayOverlap = false;
  // Short gaps (kAllowedGapInNote) do not end the harmonic.
  bool gapsAllowed = false;
  // The note's loudest harmonic: it must start within 0.05 s, not within
  // TQLateHarmonicPeriod.
  bool isLoudest = false;
};
void getHarmonicDurationAndAmplitude(uint32_t start, uint32_t end, const TQ_Harmonic& harmonic, TQ_Delays* delays,
                                     float* duration, TQ_Amplitude* amplitude, uint8_t* flags,
                                     HarmonicWalkOptions options);
void calcAmplitudes(uint32_t start, uint32_t end, const TQ_Harmonic& harmonic, TQ_Amplitude* amplitude,
                    float frequency);
float harmonicFitScore(uint32_t block, const TQ_Harmonic& harmonic, const TQ_HarmonicDuration& harmonicDuration,
                       float duration, const TQ_Amplitude& amplitude, uint32_t* amplitudeUsed, uint32_t* startBlock,
                       float* featuresScore);
float instrumentFitScore(uint32_t block, const TQ_Pitch& pitch, const TQ_NoteStrength& strength,
                         uint32_t* amplitudeUsed, uint32_t* startBlock, float* featuresScore);
float chanceOfHearingHarmonic(uint32_t start, uint32_t end, float frequency);
float calcScoreFromLengthAndAmplitude(float a, float b, float c, float d);
float amplitudeUniformity(const TQ_Amplitude& amplitude);
