// Learning note models from recorded sample files (see note_learning.h).
#include "instruments/note_learning.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "instruments/instrument_definitions.h"
#include "runtime/errors.h"
#include "song/frequency_records.h"
#include "song/sample_blocks.h"
#include "song/song_model.h"
#include "spectrum/instrument_models.h"

namespace {

// The first three go out with the file name or pitch text as their parameter, the others without
// one.
constexpr short kMsgTooFewParameters = 4089;
constexpr short kMsgTooManyParameters = 4090;
constexpr short kMsgCannotInterpretPitch = 4091;
constexpr short kMsgTooManyHarmonics = 4092;
constexpr short kMsgTooManyIgnored = 4093;
constexpr short kMsgChordTableTooHigh = 4094;

// findNotes compares both run limits strictly: a run whose loudest block sums to exactly 64 is
// dropped.
constexpr uint32_t kLeastRunAmplitude = 64;   // summed peak amplitude of the loudest block
constexpr double kLeastRunDuration = 0.08;    // s
constexpr double kAttackDuration = 0.04;      // s
constexpr int kLeastHarmonicBlocks = 3;       // consecutive blocks a harmonic is found in
constexpr int kMaxIgnoreFrequencies = 64;     // passing frequencies a note may hold
constexpr double kStrongShare = 0.25;         // of the run's loudest peak

// A pitch's letter semitones from C.
constexpr int kLetterSemitone[7] = {9, 11, 0, 2, 4, 5, 7};  // A .. G

// Only the last dot cuts, so "x_442.5_C4.wav" keeps the dot of its tuning. A null path gives an
// empty name.
std::u16string leafName(const char16_t* path) {
  std::u16string name(path ? path : u"");
  const size_t slash = name.find_last_of(u"/:\\");
  if (slash != std::u16string::npos) name.erase(0, slash + 1);
  const size_t dot = name.find_last_of(u'.');
  if (dot != std::u16string::npos && dot > 0) name.erase(dot);
  return name;
}

// Splits a leaf name into its fields; reports too few or too many.
bool fieldsOf(const char16_t* path, size_t least, std::vector<std::u16string>& fields) {
  // An empty name still yields one empty field, so it is reported as too few.
  const std::u16string name = leafName(path);
  fields.clear();
  size_t at = 0;
  std::u16string field;
  while (getWaveFilenameEntry(name, at, field)) fields.push_back(field);
  if (fields.size() < least) {
    Msgs_Report(0, kMsgTooFewParameters, name.c_str());
    return false;
  }
  // One field more than the least is the optional count: with least 6, six or seven fields pass
  // and eight are refused.
  if (fields.size() > least + 1) {
    Msgs_Report(0, kMsgTooManyParameters, name.c_str());
    return false;
  }
  return true;
}

// strtod stops at the first character that is no part of a number, so "442Hz" reads as 442; "",
// "abc", "0", "-3" and "inf" all fall back to 440.
float tuningOf(const std::u16string& field) {
  const std::string ascii(field.begin(), field.end());
  char* end = nullptr;
  const double v = std::strtod(ascii.c_str(), &end);
  return end != ascii.c_str() && v > 0 && std::isfinite(v) ? static_cast<float>(v) : kTQDefaultTuning;
}

// Just the exact text "1" counts; "2" or "01" gives 0, as does an absent field.
int countOf(const std::vector<std::u16string>& fields, size_t at) {
  return fields.size() > at && fields[at] == u"1" ? 1 : 0;
}

// Block numbers are the track's, while the table in memory starts at ftFirstBlockInMem: with a
// window from 200, block 203 is entry 3. Null outside the window, which the callers treat as
// silence.
const LoudestFrequencies* blockOf(uint32_t block) {
  const TunewrightTrack& t = TQCurrentTrack();
  if (!t.ftLoudest || block < t.ftFirstBlockInMem || block >= t.ftEndBlockInMem) return nullptr;
  return &t.ftLoudest[block - t.ftFirstBlockInMem];
}

uint32_t blockAmplitudeSum(const LoudestFrequencies* b) {
  uint32_t sum = 0;
  for (uint32_t i = 0; b && i < b->nEntries && i < kTQMaxPeaksPerBlock; ++i) sum += b->entries[i].amplitude;
  return sum;
}

// The amplitude and frequency of the peak of a block within half a
// semitone of f (amplitude 0 when there is none).
struct Found {
  double amplitude = 0, frequency = 0;
};

// The loudest match wins, not the nearest. The strict comparison keeps peaks of amplitude 0 out,
// so an amplitude above 0 means that a peak was found.
Found peakNear(uint32_t block, double f) {
  Found best;
  const LoudestFrequencies* b = blockOf(block);
  for (uint32_t i = 0; b && i < b->nEntries && i < kTQMaxPeaksPerBlock; ++i) {
    const LoudestFrequencyEntry& e = b->entries[i];
    if (e.amplitude > best.amplitude && sameHalfSemitone(e.frequency, static_cast<float>(f)))
      best = {static_cast<double>(e.amplitude), e.frequency};
  }
  return best;
}

// Rounds and limits to 0 .. 15, so that a value packed into four bits cannot spill into its
// neighbours: 20 is stored as 15.
uint32_t nibble(double v) { return static_cast<uint32_t>(std::clamp(std::lround(v), 0L, 15L)); }

// Mean of v over [from, to), with to cut to the size; an empty range gives 0 instead of a division
// by zero.
double mean(const std::vector<double>& v, size_t from, size_t to) {
  to = std::min(to, v.size());
  if (from >= to) return 0;
  double sum = 0;
  for (size_t i = from; i < to; ++i) sum += v[i];
  return sum / (to - from);
}

// Attack: the first four levels relative to the loudest, the block of the
// loudest within the attack, and the attack's length.
void AnalyseAttack(TQ_Harmonic& h, const std::vector<double>& a, double loudest) {
  const double B = sampleBlockDuration();
  // 0.04 s in blocks, at least 2 but no more than the run has: 4 blocks when a block lasts 10 ms.
  const size_t length = std::min(a.size(), static_cast<size_t>(std::max(2L, std::lround(kAttackDuration / B))));
  uint32_t onset = 0;
  // Bits 0 to 15 hold the levels, the first block lowest; 15 is the loudest, and blocks past the
  // end of the run count as 0.
  for (size_t k = 0; k < 4; ++k) onset |= nibble(k < a.size() && loudest > 0 ? 15 * a[k] / loudest : 0) << (4 * k);
  const size_t peak = static_cast<size_t>(std::max_element(a.begin(), a.begin() + length) - a.begin());
  // Bits 16 to 19 hold the peak's block and bits 20 to 23 the length, which AnalyseHarmonic reads
  // back as the start of the sustain.
  onset |= nibble(static_cast<double>(peak)) << 16;
  onset |= nibble(static_cast<double>(length)) << 20;
  h.onset = onset;
  h.attackAmplitude = static_cast<uint32_t>(mean(a, 0, length));
}

// Modulation of a series: depth in 15ths of its mean, the number of turns,
// and the mean distance between turns in blocks; flagged when it turns at
// least twice.
uint32_t modulationOf(const std::vector<double>& v, uint32_t& flag) {
  // For 10, 12, 10, 12, 10 the mean is 10.8, the depth 15 * 2 / 10.8 = 2.8, stored as 3, with 3
  // turns and a spacing of 5 / 3, stored as 2: the result is 0x233 and the flag 1.
  const double m = mean(v, 0, v.size());
  // Fewer than three values cannot turn, and a mean of 0 would be divided by below. The flag is
  // set here too, since the caller leaves it uninitialised.
  if (v.size() < 3 || m <= 0) {
    flag = 0;
    return 0;
  }
  const auto [lo, hi] = std::minmax_element(v.begin(), v.end());
  int turns = 0;
  // A turn needs a rise directly followed by a fall or the reverse; a level step makes the product
  // 0, so 1, 3, 3, 1 has no turn.
  for (size_t k = 1; k + 1 < v.size(); ++k)
    if ((v[k] - v[k - 1]) * (v[k + 1] - v[k]) < 0) ++turns;
  flag = turns >= 2 ? 1 : 0;
  const double spacing = turns ? static_cast<double>(v.size()) / turns : 0;
  return nibble(15 * (*hi - *lo) / m) | (nibble(turns) << 4) | (nibble(spacing) << 8);
}

// Sustain: amplitude and frequency modulation after the attack, the
// sustain's share of the run, and its mean amplitude.
void AnalyseSustain(TQ_Harmonic& h, const std::vector<double>& a, const std::vector<double>& f, size_t from) {
  // Limiting from to the size keeps the iterators in range; a run no longer than its attack leaves
  // an empty sustain, whose means and modulation are 0.
  const std::vector<double> amps(a.begin() + static_cast<long>(std::min(from, a.size())), a.end());
  const std::vector<double> freqs(f.begin() + static_cast<long>(std::min(from, f.size())), f.end());
  uint32_t ampFlag, freqFlag;
  const uint32_t ampMod = modulationOf(amps, ampFlag);
  const uint32_t freqMod = modulationOf(freqs, freqFlag);
  // Amplitude modulation takes bits 0 to 11 with its flag in bit 12, frequency modulation bits 16
  // to 27 with its flag in bit 28.
  h.modulation = ampMod | (ampFlag << 12) | (freqMod << 16) | (freqFlag << 28);
  // With 21 blocks and an attack of 4, 15 * 17 / 21 = 12.1 is stored as 12.
  h.middleShare = a.empty() ? 0 : nibble(15.0 * amps.size() / a.size());
  h.middleAmplitude = static_cast<uint32_t>(mean(amps, 0, amps.size()));
}

// Decay: how early in the run the amplitude starts to fall for good (on a
// scale of 15, 15 the latest), how steeply, and the tail's mean amplitude.
void AnalyseDecay(TQ_Harmonic& h, const std::vector<double>& a, double loudest) {
  // Walks back from the end while the level is under 70% of the loudest, so a dip in mid-run that
  // recovers is not taken for the decay. Levels of 0, then 15 times 100, then 5 times 40 give
  // start 16 of 21: position 11, steepness 15 * (1 - 0.4) = 9, tail 40.
  size_t start = a.size();
  while (start > 0 && a[start - 1] < 0.7 * loudest) --start;
  const double position = a.empty() ? 15 : 15.0 * start / a.size();
  const double tail = mean(a, start, a.size());
  const double steepness = loudest > 0 ? 15 * (1 - tail / loudest) : 0;
  // Position in bits 0 to 3, steepness in bits 4 to 7.
  h.unused = nibble(position) | (nibble(steepness) << 4);
  h.tailAmplitude = static_cast<uint32_t>(tail);
}

// A harmonic of frequency f over the run; false when it is not found in
// enough consecutive blocks.
bool AnalyseHarmonic(const TQNoteRun& run, double f, TQ_Harmonic& h, float tuning) {
  // Needs run.end above run.first, which AnalyseNote checks: the difference is unsigned and sizes
  // the vectors.
  const uint32_t n = run.end - run.first;
  // One entry per block of the run, both 0 where no peak lies near f.
  std::vector<double> a(n), freq(n);
  uint32_t longest = 0, streak = 0, firstFound = n, lastFound = 0;
  for (uint32_t k = 0; k < n; ++k) {
    const Found p = peakNear(run.first + k, f);
    a[k] = p.amplitude;
    freq[k] = p.frequency;
    streak = p.amplitude > 0 ? streak + 1 : 0;
    longest = std::max(longest, streak);
    if (p.amplitude > 0) firstFound = std::min(firstFound, k), lastFound = k;
  }
  // Leaves h untouched. Past this point some amplitude is above 0, so wsum can be divided by.
  if (longest < kLeastHarmonicBlocks) return false;
  double fsum = 0, wsum = 0, loudest = 0;
  for (uint32_t k = 0; k < n; ++k) fsum += freq[k] * a[k], wsum += a[k], loudest = std::max(loudest, a[k]);
  h = TQ_Harmonic{};
  // Weighting by amplitude lets the loud blocks settle the frequency.
  h.frequency = static_cast<float>(fsum / wsum);
  h.nominalFrequency = closestSemitonalFrequency(h.frequency, tuning);
  // Averaged over the whole run, silent blocks included: 15 blocks of 100 and 5 of 40 in a run of
  // 21 give 1700 / 21, cut to 80.
  h.amplitude = static_cast<uint32_t>(wsum / n);
  // Places in the run on a scale of 0 to 255: first found in the second of 21 blocks gives 255 * 1
  // / 20 = 12.
  h.startFraction = static_cast<uint8_t>(255 * firstFound / std::max<uint32_t>(1, n - 1));
  h.endFraction = static_cast<uint8_t>(255 * lastFound / std::max<uint32_t>(1, n - 1));
  // Must come before AnalyseSustain, whose starting block is taken from the onset bits set here.
  AnalyseAttack(h, a, loudest);
  AnalyseSustain(h, a, freq, (h.onset >> 20) & 0xF);
  AnalyseDecay(h, a, loudest);
  return true;
}

}  // namespace

// After the last field, at is one past the size, which is what ends the walk. Two underscores in a
// row give an empty field, and so does one at the end: "A_" is "A" and "".
bool getWaveFilenameEntry(const std::u16string& name, size_t& at, std::u16string& field) {
  if (at > name.size()) return false;
  const size_t end = std::min(name.find(u'_', at), name.size());
  field = name.substr(at, end - at);
  at = end + 1;
  return true;
}

bool parseInstrumentFilename(const char16_t* path, std::u16string& name1, std::u16string& name2,
                             std::u16string& name3, float& tuning, uint8_t& lowest, uint8_t& highest, int& count) {
  std::vector<std::u16string> fields;
  // With a wrong number of fields the outputs are left as they were; with an unreadable pitch they
  // have all been written.
  if (!fieldsOf(path, 6, fields)) return false;
  name1 = fields[0], name2 = fields[1], name3 = fields[2];
  tuning = tuningOf(fields[3]);
  // Both pitches are read before either is judged, so each unreadable one gets its own message.
  lowest = convertPitchToSemitones(fields[4], true);
  highest = convertPitchToSemitones(fields[5], true);
  count = countOf(fields, 6);
  // 0 can only mean failure here: the lowest note a strict name can give is 11, for "Cb0".
  return lowest != 0 && highest != 0;
}

bool parseInstrumentFilenameSP(const char16_t* path, std::u16string& name1, std::u16string& name2,
                               std::u16string& name3, float& tuning, uint8_t& pitch, int& count) {
  std::vector<std::u16string> fields;
  if (!fieldsOf(path, 5, fields)) return false;
  name1 = fields[0], name2 = fields[1], name3 = fields[2];
  tuning = tuningOf(fields[3]);
  pitch = convertPitchToSemitones(fields[4], true);
  count = countOf(fields, 5);
  return pitch != 0;
}

uint8_t convertPitchToSemitones(const std::u16string& text, bool strict) {
  size_t letter = std::u16string::npos;
  int semitone = 0;
  for (size_t i = 0; i < text.size() && letter == std::u16string::npos; ++i) {
    const char16_t c = text[i];
    if (c >= u'A' && c <= u'G') letter = i, semitone = kLetterSemitone[c - u'A'];
    if (c >= u'a' && c <= u'g') letter = i, semitone = kLetterSemitone[c - u'a'];
  }
  // The first digit 0 to 8 anywhere in the text counts and a minus sign is passed over, so "C-1x9"
  // is octave 1, note 24.
  int octave = -1;
  for (char16_t c : text)
    if (c >= u'0' && c <= u'8') {
      octave = c - u'0';
      break;
    }
  if (letter == std::u16string::npos || (strict && octave < 0)) {
    Msgs_Report(0, kMsgCannotInterpretPitch, text.c_str());
    return 0;
  }
  if (octave < 0) octave = 4;
  // Looking only behind the letter keeps the B of "b3" from being read as a flat: "b3" is 59,
  // "Bb3" is 58.
  const std::u16string after = text.substr(letter + 1);
  if (after.find(u'#') != std::u16string::npos) ++semitone;
  if (after.find(u'b') != std::u16string::npos) --semitone;
  // Octave 4 starts at 12 * 5 = 60, so C4 is 60 and A4 is 69.
  return static_cast<uint8_t>(std::clamp(12 * (octave + 1) + semitone, 0, 127));
}

// Walks the window once: silent blocks are skipped, and each stretch of sounding blocks becomes
// one candidate run. The caller's array needs room for max runs.
int findNotes(TQNoteRun* runs, int max) {
  const TunewrightTrack& t = TQCurrentTrack();
  const double B = sampleBlockDuration();
  int n = 0;
  uint32_t block = t.ftFirstBlockInMem;
  while (block < t.ftEndBlockInMem && n < max) {
    if (blockAmplitudeSum(blockOf(block)) == 0) {
      ++block;
      continue;
    }
    // Starts on the silent block before the sound, so that the attack is measured from silence; at
    // the window's start there is none to take.
    const uint32_t first = block > t.ftFirstBlockInMem ? block - 1 : block;
    uint32_t loudest = 0;
    while (block < t.ftEndBlockInMem) {
      const uint32_t sum = blockAmplitudeSum(blockOf(block));
      if (sum == 0) break;
      loudest = std::max(loudest, sum);
      ++block;
    }
    // The silent block in front counts towards the duration: 4 sounding blocks of 10 ms make 0.05
    // s, which is too short.
    if (loudest > kLeastRunAmplitude && (block - first) * B > kLeastRunDuration) runs[n++] = {first, block};
  }
  return n;
}

// The pitch must be zeroed or hold an earlier model, because its old harmonics are freed at the
// end. On failure those harmonics stay, but the duration and total amplitude have already been
// overwritten.
bool AnalyseNote(const TQNoteRun& run, TQ_Pitch* pitch, float tuning) {
  if (!pitch || run.end <= run.first) return false;
  pitch->first = static_cast<float>((run.end - run.first) * sampleBlockDuration());
  pitch->totalAmplitude = 0;
  // The run's strong peaks, loudest first.
  std::vector<LoudestFrequencyEntry> strong;
  // The loudest peak has to be known before the share can be applied, hence two passes: with a
  // loudest of 100, peaks from 25 up are kept.
  uint8_t loudest = 0;
  for (uint32_t b = run.first; b < run.end; ++b)
    if (const LoudestFrequencies* block = blockOf(b))
      for (uint32_t i = 0; i < block->nEntries && i < kTQMaxPeaksPerBlock; ++i)
        loudest = std::max(loudest, block->entries[i].amplitude);
  for (uint32_t b = run.first; b < run.end; ++b)
    if (const LoudestFrequencies* block = blockOf(b))
      for (uint32_t i = 0; i < block->nEntries && i < kTQMaxPeaksPerBlock; ++i)
        if (block->entries[i].amplitude > 0 && block->entries[i].amplitude >= kStrongShare * loudest)
          strong.push_back(block->entries[i]);
  // Loudest first, so each frequency is analysed from its strongest peak; equal amplitudes keep
  // their order in time.
  std::stable_sort(strong.begin(), strong.end(),
                   [](const LoudestFrequencyEntry& x, const LoudestFrequencyEntry& y) { return x.amplitude > y.amplitude; });
  std::vector<TQ_Harmonic> found;
  std::vector<float> ignored;
  // True for a frequency already settled either way, so the many peaks of a steady tone lead to
  // one analysis.
  const auto seen = [&](float f) {
    for (const TQ_Harmonic& h : found)
      if (sameHalfSemitone(h.frequency, f)) return true;
    for (float g : ignored)
      if (sameHalfSemitone(g, f)) return true;
    return false;
  };
  for (const LoudestFrequencyEntry& e : strong) {
    if (seen(e.frequency)) continue;
    TQ_Harmonic h;
    if (AnalyseHarmonic(run, e.frequency, h, tuning)) {
      // Both limits return before anything is allocated, so there is nothing to release.
      if (found.size() >= kTQMaxDefinitionHarmonics) {
        Msgs_Report(0, kMsgTooManyHarmonics);
        return false;
      }
      found.push_back(h);
    } else {
      if (ignored.size() >= kMaxIgnoreFrequencies) {
        Msgs_Report(0, kMsgTooManyIgnored);
        return false;
      }
      ignored.push_back(e.frequency);
    }
  }
  // The model keeps its harmonics from low to high, while they were found by loudness.
  std::sort(found.begin(), found.end(),
            [](const TQ_Harmonic& x, const TQ_Harmonic& y) { return x.frequency < y.frequency; });
  // Allocated as the definitions table frees them (instruments/instrument_definitions.cpp).
  auto* harmonics = new TQ_Harmonic*[std::max<size_t>(1, found.size())]();
  for (size_t i = 0; i < found.size(); ++i) {
    harmonics[i] = new TQ_Harmonic(found[i]);
    pitch->totalAmplitude += found[i].amplitude;
  }
  // The old harmonics go only now that the new ones are complete; the pitch owns the array and
  // each harmonic in it.
  for (uint8_t i = 0; i < pitch->nHarmonics && pitch->harmonics; ++i) delete pitch->harmonics[i];
  delete[] pitch->harmonics;
  pitch->harmonics = harmonics;
  pitch->nHarmonics = static_cast<uint8_t>(found.size());
  return true;
}

float closestSemitonalFrequency(float f, float tuning) {
  // Written as negations so that a NaN also ends here, before the logarithm.
  if (!(f > 0) || !(tuning > 0)) return getFrequencyFromSemitone(0, tuning);
  // 69 is the A that tuning gives: 450 Hz at 440 comes to 69.4, rounds to 69 and returns 440.
  const double s = 69 + 12 * std::log2(static_cast<double>(f) / tuning);
  const uint32_t note = static_cast<uint32_t>(std::clamp(std::lround(s), 0L, 127L));
  return getFrequencyFromSemitone(note, tuning);
}

// Programs count from 0, so 24 to 31 are the guitars and 40 is the violin; those not listed get
// one note.
uint8_t getMaxNotesInChord(uint8_t program) {
  int notes = 1;
  if (program <= 5 || program == 8)
    notes = 12;
  else if (program == 11)
    notes = 4;
  else if (program >= 24 && program <= 31)
    notes = 6;
  else if (program >= 32 && program <= 39)
    notes = 4;
  else if (program == 40)
    notes = 2;
  // The largest entry, 12, equals the limit, so this only acts when the table is raised or the
  // limit lowered.
  if (notes > kTQMaxNotesInChord) {
    Msgs_Report(0, kMsgChordTableTooHigh);
    return kTQMaxNotesInChord;
  }
  return static_cast<uint8_t>(notes);
}
