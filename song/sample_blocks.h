// Sample-block timing and pitch arithmetic: the one place where seconds,
// samples and sample blocks of the current track are converted into one
// another, and frequencies into semitone numbers and back. The conversions
// read the song's tracks (song/song_model.h) without a lock and keep no state
// of their own beyond a cached log10(2) per pitch function. The shared
// constants of the pitch arithmetic (semitoneDivisor and its multiples,
// kTQ16BitSineIndexer, MM_PER_POINT) come with the song model's header.
#pragma once

#include <cstdint>

#include "song/song_model.h"

extern float g_MiddleATuning;  // 440 Hz; nothing changes it

// Record a caller keeps beside a run of conversions: only its track index is
// read (by the record form of sampleBlockStartTime).
struct TQPreCalculatedSampleBlockTime {
  uint32_t cache[3];
  int32_t track;
};

struct dComplex {
  double re;
  double im;
};

// Copy of a run of block durations; nothing fills it, so it stays empty.
extern double* g_TQSampleBlockDurationsCopy;
extern uint32_t g_TQnSampleBlockDurationsCopy;

// Pitch.
double getFrequencyFromDoubleSemitone(double semitone, double tuning);
float getFrequencyFromSemitone(uint32_t semitone, float tuning);
float getFrequencyFromFloatSemitone(float semitone, float tuning);
double getDoubleSemitoneFromFrequency(double f, double tuning);
float getFloatSemitoneFromFrequency(float f, float tuning);
uint8_t getSemitoneFromFrequency(float f, float tuning);
uint8_t getHalfSemitoneFromFrequency(float f, float tuning);
bool sameSemitone(float f1, float f2);
bool sameHalfSemitone(float f1, float f2);

// Timing of the current track.
double sampleBlockDuration(uint32_t block = 0, int track = -1);
// Whether a block lasting duration seconds is blockSize samples at rate, to
// the rounding of a stored single-precision time; the files that store a
// track's timing are held to it.
bool sampleBlockDurationFitsRate(double duration, uint32_t blockSize, uint32_t rate);

// Whole blocks of blockDuration seconds in seconds, checked before it
// converts: 0 when either is not a positive finite number, at most
// 4294967295.
uint32_t blocksInDuration(double seconds, double blockDuration);
uint32_t sampleBlockFromTime(double time, double reference = 0, const TQPreCalculatedSampleBlockTime* record = nullptr);
double dblSampleBlockFromTime(double time, double reference = 0,
                              const TQPreCalculatedSampleBlockTime* record = nullptr);
uint32_t sampleBlockFromSample(uint32_t sample, uint32_t reference = 0,
                               const TQPreCalculatedSampleBlockTime* record = nullptr);
double sampleBlockStartTime(uint32_t block, uint32_t reference = 0);
double sampleBlockStartTime(uint32_t block, const TQPreCalculatedSampleBlockTime* record);
double sampleBlockEndTime(uint32_t block, uint32_t reference = 0);
double sampleBlockMidTime(uint32_t block, uint32_t reference = 0);
bool sampleBlockStartAndEndTime(uint32_t block, double* start, double* end);
uint32_t sampleFromSampleBlock(uint32_t block, uint32_t reference = 0);
double alignTimeToSampleBlock(double time, const TQPreCalculatedSampleBlockTime* record = nullptr);
double dblSampleBlockTime(double x, uint32_t reference = 0);
double dblSampleBlockTimeCopy(double x, uint32_t reference = 0);
uint32_t nSamplesInSampleBlock(uint32_t block, int track = -1);
uint32_t maxSamplesPerBlock(uint32_t first, uint32_t end, int track = -1);
void preCalcSampleBlockFromTime(double time, TQPreCalculatedSampleBlockTime* record, int track);
bool setSampleBlockDuration(uint32_t block, double duration);

// Small helpers.
float Max(float a, float b);
float Min(float a, float b);
dComplex dcplx(double re, double im);
float validFreqBlock(double bin, double offset, double step, float minimum, float maximum);
double avHiresAmp(const double* a, int i, int low, int high);

// (a - b) x the current track's block duration x scale, in seconds.
double harmonicGroupSampleBlockStartTime(uint32_t a, uint32_t b, double scale);
