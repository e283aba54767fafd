// Spectrum look-ups and small table operations for the harmonic searches
// over the hi-res spectrum of one block: linear interpolation of a spectrum
// at a frequency, the probability that a value at a harmonic position
// belongs to the harmonic (against its neighbours one and two harmonic
// spacings away), tables of harmonic amplitudes and probabilities, the sorts
// of spectral peaks and hypothesis scores, and the expansion and
// proportioning of compressed amplitude rows. The spectral candidate search
// (pitch/ultra_hires_search.h), the group extraction (pitch/hires_extraction.h)
// and the slice amplitude helpers (harmonics/slice_amplitudes.h) use them.
//
// A spectrum holds one double per hi-res bin of the current grid
// (gridBlock.nHiresBins); bin i is centred on (i + 0.5) x step + base of the
// current track. A probability table holds one such row per harmonic.
#pragma once

#include <cstdint>

#include "harmonics/slice_records.h"

constexpr int kTQPeakHarmonics = 48;

// One spectral peak and the harmonics of fundamentals that use it.
struct TQHarmonicPeaks {
  double amplitude;                            // summed bin magnitudes of the peak
  double harmonicAmplitude[kTQPeakHarmonics];  // taken by harmonic k + 1 of some fundamental
  uint8_t nHarmonics;                          // 1 + the highest harmonic index using it
  float centreFrequency;                       // Hz, magnitude-weighted centroid
  float regionStartFrequency;
  float regionEndFrequency;
  float lowEdgeFrequency;
  float highEdgeFrequency;
  double harmonicScore;                    // of the best fundamental explaining it
  float fundamental;                       // that fundamental, 0 for none
  int16_t harmonicPeak[kTQPeakHarmonics];  // peak carrying harmonic k + 1, -1 none
};

// One harmonic of a peak table: what is left of its peak for it.
struct TQHarmonicPeakTable {
  double amplitude;  // -1 when empty; a negative amplitude ends the table
  int16_t peak;      // -1 when empty
};

// One scored fundamental hypothesis.
struct TQMultipleTestScore {
  double score;
  double sum;          // amplitude sum
  int32_t subBin;      // fundamental sub-bin, -1 for none
  int32_t hypothesis;  // harmonic index k - 1 of hypothesis k
};

// Interpolated value of a spectrum (or of row h of a probability table) at
// a frequency; 0 below half a bin under bin 0's centre.
double freqBalancedAmplitude(const double* spectrum, double f);
double freqBalancedAmplitudeUsed(const double* table, double f, int h);
// buffer[index]; the other arguments are not read.
double complexBufferSliceAfterUse(const double* buffer, const double* probabilities, const uint32_t* best,
                                  uint32_t index, int harmonic, double first);
// freqBalancedAmplitude read through complexBufferSliceAfterUse.
double freqBalancedAmplitudeAfterUse(const double* buffer, const double* probabilities, const uint32_t* best, double f,
                                     int harmonic, double first);

// Probability that the value at harmonic k (zero-based) of f0 is that
// harmonic's; in the rip-cut mode a value above its neighbours keeps at
// least 0.9 of itself.
float calcHarmonicProbability(const double* spectrum, float f0, int k);
// The same for the value at a hi-res bin taken as harmonic k of f0.
float calcWfreqHarmonicProbability(const double* spectrum, uint16_t bin, float f0, int k);
// The same over a table of n harmonic values.
double getHarmonicProbabilityFromTable(const double* table, int k, int n);

// out[i - 1] = the spectrum at harmonic i of f0, for i = 1 .. count below
// the analysed range and fMax, stopping after a value below ref / 512.
void createFreqBalancedAmplitudeAfterUseTable(const double* buffer, const double* probabilities, const uint32_t* best,
                                              double* out, double f0, uint32_t count, float fMax, double ref);
// Raises each harmonic's probability-table entry at its bin to its table
// probability, and the bin's best harmonic with it.
void setHarmonicProbabilitiesFromTable(double* table, uint32_t* best, const double* values, double f0, uint32_t count);
// Replaces a peak table's amplitudes by their usable share (spikes and a
// period-six pattern tempered); returns their sum.
double calcAmpsToUseFromHarmonicTable(TQHarmonicPeakTable* table, uint32_t count);
// A peak's amplitude less what its harmonics above i take, at least 0.
double harmonicPeakAmplitudeAvailable(const TQHarmonicPeaks& peak, int i);
// Width in uwfreq units within which two candidates count as one.
uint32_t uwfreqFilterMargin(double a, uint32_t count);

// Expands the current track's compressed amplitude row into out (nBins).
void decompressAmpSlice(int32_t row, double* out);
// Harmonic k's share of each bin first .. last (48 floats per bin).
void calculateHarmonicAmplitudeProportions(float* proportions, const double* spectrum, uint8_t* counts, int k,
                                           uint32_t first, uint32_t last, float f0);
// Scales each bin's 48 proportions to sum to values[bin].
void normaliseHarmonicAmplitudeProportions(float* proportions, const double* values);
// Index of the first slice of the record with that track id, -1 none.
int getGroupFromTrack(const HarmonicGroupsSlice& record, uint8_t track);

// The sorts; false when they gave up (records partly sorted).
bool sortPeakAmplitudesIntoFreqOrder(TQHarmonicPeaks* peaks, uint32_t n);
bool sortPeakAmplitudesIntoAmpOrder(TQHarmonicPeaks* peaks, uint32_t n);
bool sortMultipleTestAmplitudesIntoOrder(TQMultipleTestScore* scores, uint32_t n);
