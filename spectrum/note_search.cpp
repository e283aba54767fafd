// Note search in frequency-table blocks (see note_search.h).
#include "spectrum/note_search.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "song/note_queries.h"
#include "song/note_storage.h"
#include "song/sample_blocks.h"
#include "song/work_files.h"
#include "spectrum/analysis_modes.h"
#include "spectrum/cut_away.h"
#include "spectrum/harmonic_analysis.h"
#include "spectrum/live_peaks.h"

TQBestChord gTQBestChord = {};
float gTQBestChordScore = 0.0f;
uint32_t gTQBestChordAmplitudeUsed = 0;
float gTQBestChordFeaturesScore = 0.0f;

namespace {

constexpr uint32_t kMaxModelHarmonics = 32;   // harmonics a strength follows
constexpr float kLowestBelow = 99000.0f;      // Hz: a lowest harmonic lies below
constexpr float kReferenceBelow = 100000.0f;  // Hz: start of the reference-harmonic search
constexpr uint32_t kSignificantPercent = 9;   // harmonics above 9 % of the largest count
constexpr float kInaudibleChance = 0.3f;
constexpr uint32_t kLowestLoudPercent = 50;  // a lowest harmonic this loud must be seen
constexpr uint32_t kCutoffPercent = 60;
constexpr uint32_t kLoudestPercent = 50;
constexpr uint32_t kReattackPercent = 89;    // harmonics above 89 % are followed for re-attacks
constexpr double kDurationAgreement = 0.08;  // s
constexpr double kRatioAgreement = 0.25;     // +-25 %
constexpr float kLeastRatio = 0.25f, kMostRatio = 4.0f;
constexpr double kVariationStep = 0.2;
constexpr uint32_t kVariationSlots = 11;  // slots 0, 2, 4, 6, 8, 10
constexpr uint8_t kNoProgram = 255;

uint32_t Count() { return TQCurrentTrack().nSampleBlocks; }

double ModelMeasure(const TQ_Harmonic& h, int m) {
  return m == 0 ? h.attackAmplitude : m == 1 ? h.middleAmplitude : h.tailAmplitude;
}
double Measure(const TQ_Amplitude& a, int m) { return m == 0 ? a.attack : m == 1 ? a.middle : a.tail; }
double Sum(const TQ_Amplitude& a) { return static_cast<double>(a.attack) + a.middle + a.tail; }

// The three reference harmonics of a model: the loudest (first on ties),
// the lowest below 99 kHz and the longest (first on ties).
struct References {
  uint32_t loudest = 0, lowest = 0, longest = 0;
};

References FindReferences(const TQ_Pitch& pitch, uint32_t n) {
  References r;
  float lowestF = kLowestBelow;
  for (uint32_t h = 0; h < n; ++h) {
    const TQ_Harmonic& x = *pitch.harmonics[h];
    if (x.amplitude > pitch.harmonics[r.loudest]->amplitude) r.loudest = h;
    if (x.frequency < lowestF) lowestF = x.frequency, r.lowest = h;
    if (x.endFraction > pitch.harmonics[r.longest]->endFraction) r.longest = h;
  }
  return r;
}

// The value the harmonics agree on for one amplitude measure: of the
// ratios measured / model of the harmonics that last as long as the note,
// the one with the most others within 25 %, averaged with those.
float AgreedRatio(const double* ratios, uint32_t n) {
  uint32_t bestCount = 0;
  double bestDeviation = 0, bestMean = 0;
  for (uint32_t c = 0; c < n; ++c) {
    uint32_t agree = 0;
    double sum = 0, deviation = 0;
    for (uint32_t j = 0; j < n; ++j) {
      if (std::fabs(ratios[j] - ratios[c]) > kRatioAgreement * ratios[c]) continue;
      ++agree;
      sum += ratios[j];
      deviation += std::fabs(ratios[j] - ratios[c]);
    }
    deviation /= agree;
    if (agree > bestCount || (agree == bestCount && deviation < bestDeviation)) {
      bestCount = agree, bestDeviation = deviation, bestMean = sum / agree;
    }
  }
  float v = static_cast<float>(bestMean);
  if (v > 0 && v < kLeastRatio) v = kLeastRatio;
  if (v > kMostRatio) v = kMostRatio;
  return v;
}

// A model's reference harmonic: the lowest of the harmonics above 9 % of its
// largest.
float ReferenceHarmonic(const TQ_Pitch& p) {
  uint32_t largest = 0;
  for (uint32_t h = 0; h < p.nHarmonics; ++h) largest = std::max(largest, p.harmonics[h]->amplitude);
  float f = kReferenceBelow;
  if (!largest) return f;
  for (uint32_t h = 0; h < p.nHarmonics; ++h) {
    const TQ_Harmonic& x = *p.harmonics[h];
    if (static_cast<uint64_t>(x.amplitude) * 100 / largest > kSignificantPercent && x.frequency < f) f = x.frequency;
  }
  return f;
}

uint8_t NoteProgram(uint32_t i) { return TQInstrumentProgram(TQCurrentTrack().notes[i].instrument); }

// The program with the most notes from some note on (ties: the larger sum
// of amplitudes); 255 without notes.
uint8_t DominantProgram() {
  const TunewrightTrack& t = TQCurrentTrack();
  uint8_t best = kNoProgram;
  uint32_t bestCount = 0;
  double bestSum = 0;
  for (uint32_t i = 0; i < t.nNotes; ++i) {
    const uint8_t program = NoteProgram(i);
    uint32_t count = 0;
    double sum = 0;
    for (uint32_t j = i; j < t.nNotes; ++j) {
      if (NoteProgram(j) != program) continue;
      ++count;
      sum += Sum(t.notes[j].amplitude);
    }
    if (count > bestCount || (count == bestCount && sum > bestSum)) best = program, bestCount = count, bestSum = sum;
  }
  return best;
}

// The best explanation of a block.
struct Best {
  float score = 0;
  uint32_t amplitude = 0;
  uint32_t instrument = 0;
  uint32_t offset = 0;  // semitones above the instrument's lowest
  double variation = 0;
  float duration = 0;
  uint32_t start = 0;
  TQ_NoteStrength strength = {};
};

class Search {
 public:
  Search(bool secondPass, uint8_t program)
      : secondPass_(secondPass), program_(program), strengths_(kVariationSlots * kTQMaxNoteStrengths) {}

  // Tries every instrument's models of the semitone of F at block b.
  Best TryInstruments(uint32_t b, float F) {
    Best best;
    for (uint32_t i = 0; i < g_TQnInstruments; ++i) {
      const TQInstrument& ins = TQInstruments[i];
      if (!ins.pitches || (secondPass_ && ins.program != program_)) continue;
      closeFreqDivisor = TQMonophonic ? halfSemitoneDivisor : thirdSemitoneDivisor;
      for (uint32_t k = 0; ins.lowestPitch + k <= ins.highestPitch; ++k) TrySemitone(b, F, i, k, &best);
    }
    return best;
  }

 private:
  TQ_NoteStrength* Slot(uint32_t i) { return &strengths_[i * kTQMaxNoteStrengths]; }

  void TrySemitone(uint32_t b, float F, uint32_t instrument, uint32_t k, Best* best) {
    const TQInstrument& ins = TQInstruments[instrument];
    const TQ_Pitches& models = ins.pitches[k];
    bool tried = false;
    for (uint32_t m = 0; m < models.nPitches && m < 2 && !tried; ++m)
      tried = models.pitch[m] && sameSemitone(ReferenceHarmonic(*models.pitch[m]), F);
    if (!tried) return;
    const uint8_t midi = static_cast<uint8_t>(ins.lowestPitch + k);
    const bool blended = models.nPitches >= 2 && models.pitch[1];
    TQ_Pitch* blends[kVariationSlots] = {};
    uint32_t counts[kVariationSlots] = {};
    double variations[kVariationSlots] = {};
    uint32_t most = 0;
    for (double v = 0.0; v <= 1.0; v += kVariationStep) {
      if (!blended && v > 0.0) break;
      const uint32_t slot = static_cast<uint32_t>(std::floor(v * 10));
      blends[slot] = makePitchVariation(models, v);
      variations[slot] = v;
      if (!blends[slot]) continue;
      counts[slot] = getNoteStrengths(b, *blends[slot], Slot(slot), ins.program, midi);
      most = std::max(most, getHarmonicsInNoteStrength(Slot(slot), counts[slot], blends[slot]->nHarmonics));
    }
    if (most != 0) {
      const double shortest = TQMinNoteDuration(ins.program, midi), longest = TQMaxNoteDuration(ins.program, midi);
      for (uint32_t slot = 0; slot < kVariationSlots; ++slot) {
        const TQ_Pitch* blend = blends[slot];
        if (!blend || getHarmonicsInNoteStrength(Slot(slot), counts[slot], blend->nHarmonics) != most) continue;
        for (uint32_t s = 0; s < counts[slot]; ++s) {
          const TQ_NoteStrength& strength = Slot(slot)[s];
          float attack = 100.0f;
          if (!TQMonophonic && TQCheckPitchDrop) {
            attack = testInitialAttack(strength, *blend);
            if (attack < ins.leastAttackScore) continue;
          }
          if (strength.duration < shortest || strength.duration > longest) continue;
          uint32_t used = 0, start = 0;
          float features = 0;
          const float fit = instrumentFitScore(b, *blend, strength, &used, &start, &features);
          gTQBestChord.pitchOffset[0] = static_cast<int32_t>(k);
          gTQBestChord.variation[0] = static_cast<float>(variations[slot]);
          gTQBestChord.duration[0] = strength.duration;
          gTQBestChord.count = 1;
          gTQBestChordAmplitudeUsed = used;
          gTQBestChordFeaturesScore = features;
          const float score = fit * attack / 100;
          gTQBestChordScore = score;
          if (static_cast<double>(score) * used > static_cast<double>(best->score) * best->amplitude) {
            best->score = score;
            best->amplitude = used;
            best->instrument = instrument;
            best->offset = k;
            best->variation = variations[slot];
            best->duration = std::max(0.0f, strength.duration);
            best->start = start;
            best->strength = strength;
          }
        }
      }
    }
    for (TQ_Pitch* blend : blends) freePitchVariation(blend);
  }

  bool secondPass_;
  uint8_t program_;
  std::vector<TQ_NoteStrength> strengths_;
};

// Appends the best explanation as a note and cuts its harmonics out of the
// table. False when the note cannot be added; *next is the block after it.
bool CreateNote(const Best& best, TQ_RecordedNotesOn* table, uint32_t* next) {
  if (!TQAddNote(g_TQCurrentTrack)) return false;
  TunewrightTrack& t = TQCurrentTrack();
  NotesFound& n = t.notes[t.nNotes - 1];
  const TQInstrument& ins = TQInstruments[best.instrument];
  const uint8_t midi = static_cast<uint8_t>(ins.lowestPitch + best.offset);
  const float tuning = ins.tuning > 0 ? ins.tuning : g_MiddleATuning;
  const float f0 = getFrequencyFromSemitone(midi, tuning);
  n.chordBaseNote = best.score;  // the detection score; the rhythm stage reuses the field
  n.instrument = static_cast<int32_t>(best.instrument);
  n.nPitches = 1;
  n.pitch[0].midiPitch = midi;
  n.pitch[0].frequency = calcDetectedFrequency(best.start, best.start + freqBlockFromSecs(best.duration), 0, f0);
  n.pitch[0].pitchAmplitude = best.amplitude;
  n.pitch[0].harmonicGroup = nullptr;
  for (int32_t& id : n.pitch[0].noiseId) id = -1;
  n.amplitude = best.strength.amplitude;
  const float start = static_cast<float>(sampleBlockStartTime(best.start));
  const float end = start + std::min(kTQMaximumNoteDuration,
                                     std::min(static_cast<float>(g_TQMaxFreqBlocksBufferDuration), best.duration));
  n.startTime = n.origStartTime = n.harmonicStartTime = start;
  n.endTime = n.origEndTime = n.harmonicEndTime = end;
  n.purifiedStartTime = n.purifiedEndTime = -1.0f;
  addNotePresence(table, start, n.amplitude, end, ins.program, midi);
  if (TQ_Pitch* blend = makePitchVariation(ins.pitches[best.offset], best.variation)) {
    cutAwayMagnitude(best.start, *blend, best.strength);
    freePitchVariation(blend);
  }
  *next = sampleBlockFromTime(end);
  return true;
}

// One search of a model's strengths from a block (getNoteStrengths): the
// block, the model, and what its steps find out about the harmonics'
// sound from there on.
struct StrengthSearch {
  StrengthSearch(uint32_t block, const TQ_Pitch& model, uint8_t program, uint8_t midi)
      : b(block),
        pitch(model),
        program(program),
        midi(midi),
        nh(std::min<uint32_t>(model.nHarmonics, kMaxModelHarmonics)),
        count(Count()) {}

  // What one measurement of the harmonics' durations and amplitudes gives.
  enum class Outcome {
    Nothing,   // no strength from this measurement
    Strength,  // a strength
    NoNote,    // the pitch itself did not last: no strength at all
  };

  const TQ_Harmonic& H(uint32_t h) const { return *pitch.harmonics[h]; }
  bool ReferencesSound();
  bool FindExtent();
  void FindStart();
  bool IsNewNote() const;
  bool LoudEnough();
  Outcome MeasureHarmonics(int attempt, TQ_NoteStrength& s) const;
  bool ReferencesLastRightLength(const float* duration, const uint8_t* flags) const;
  uint32_t NoteEnd() const;
  bool ExpectedLoudHarmonicsHeard(const TQ_Amplitude* amplitude, const float* duration) const;
  bool PitchLasted(const float* duration) const;
  float Fit(const TQ_Amplitude* amplitude) const;
  TQ_Amplitude AgreedAmplitude(const TQ_Amplitude* amplitude, const float* duration, float noteDuration) const;

  const uint32_t b;
  const TQ_Pitch& pitch;
  const uint8_t program, midi;
  const uint32_t nh;     // harmonics of the model that are followed at most
  const uint32_t count;  // blocks of the track
  References ref;
  uint32_t loudAmp = 0;  // the loudest reference's model amplitude
  bool followed[kMaxModelHarmonics] = {};
  // The extent: what the followed harmonics matched, and its end block.
  uint32_t largestAll = 0, largestLowest = 0;
  uint64_t cutoffSum = 0, cutoffCount = 0;
  double weightedFrequency = 0, weight = 0;
  uint32_t end = 0;
  uint32_t start = 0;
  uint32_t meanCutoff = 0;
  bool inaudible = false;
  // Shortest and longest note of the pitch (s), and its fundamental at 440 Hz.
  double shortest = 0, longest = 0;
  float fundamental = 0;
};

// A block with peaks where one of the three reference harmonics sounds; the
// harmonics loud enough to be followed.
bool StrengthSearch::ReferencesSound() {
  if (!nh || b >= count || !TQBlockHasPeaks(b)) return false;
  ref = FindReferences(pitch, nh);
  if (!TQInsideLivePeak(H(ref.loudest).frequency, b, closeFreqDivisor) &&
      !TQInsideLivePeak(H(ref.lowest).frequency, b, closeFreqDivisor) &&
      !TQInsideLivePeak(H(ref.longest).frequency, b, closeFreqDivisor))
    return false;
  loudAmp = H(ref.loudest).amplitude;
  for (uint32_t h = 0; h < nh; ++h)
    followed[h] = static_cast<uint64_t>(H(h).amplitude) * 100 > static_cast<uint64_t>(g_TQGoodHarmonicPerc) * loudAmp;
  return true;
}

// Extent: how far the followed harmonics carry on. False when they match
// nothing, or (monophonic) when what they match is another semitone.
bool StrengthSearch::FindExtent() {
  bool present[kMaxModelHarmonics] = {};
  int64_t harmonicEnd[kMaxModelHarmonics];
  std::fill(harmonicEnd, harmonicEnd + kMaxModelHarmonics, -1);
  bool anyMatch = false, rematched = false;
  const uint32_t allowedGap = freqBlockFromSecs(g_TQAllowedGapInNote);
  uint32_t gap = 0, gapStart = 0;
  end = count;
  for (uint32_t e = b; e < count; ++e) {
    const LoudestFrequencies* lf = ftBlock(e);
    if (!lf || (e > b && (lf->blockFlags & kTQBlockSyllableStart))) {
      end = e;
      break;
    }
    bool blockMatch = false;
    for (uint32_t h = 0; h < nh; ++h) {
      if (!followed[h]) continue;
      bool matched = false;
      TQForLivePeaks(e, [&](const LoudestFrequencyEntry& p) {
        if (!TQInsideAt(H(h).frequency, p.frequency, closeFreqDivisor)) return;
        matched = true;
        largestAll = std::max<uint32_t>(largestAll, p.amplitude);
        if (h == ref.lowest) largestLowest = std::max<uint32_t>(largestLowest, p.amplitude);
        cutoffSum += p.cutoffLevel;
        ++cutoffCount;
        weightedFrequency += static_cast<double>(p.amplitude) * p.frequency;
        weight += p.amplitude;
      });
      if (matched) {
        if (harmonicEnd[h] >= 0) rematched = true;
        present[h] = blockMatch = true;
      } else if (present[h] && harmonicEnd[h] < 0) {
        harmonicEnd[h] = e;
      }
    }
    if (blockMatch) {
      anyMatch = true;
      gap = 0;
    } else if (!TQMonophonic) {
      end = e;
      break;
    } else {
      if (gap++ == 0) gapStart = e;
      if (gap >= allowedGap) {
        end = gapStart;
        break;
      }
    }
    if (rematched && harmonicEnd[ref.lowest] >= 0 && harmonicEnd[ref.longest] >= 0 && harmonicEnd[ref.loudest] >= 0) {
      end = static_cast<uint32_t>(*std::max_element(harmonicEnd, harmonicEnd + nh));
      break;
    }
    if (e + 1 == count && gap > 0) end = gapStart;
  }
  if (!anyMatch || end <= b) return false;
  return !TQMonophonic || sameSemitone(static_cast<float>(weightedFrequency / weight), H(0).nominalFrequency);
}

// Start: the block where the most of the harmonics that matter sound.
void StrengthSearch::FindStart() {
  start = b;
  if (TQMonophonic) return;
  uint32_t most = 0;
  for (uint32_t k = b; k < end; ++k) {
    uint32_t n = 0;
    for (uint32_t h = 0; h < nh; ++h) {
      const bool counted = followed[h] || h == ref.loudest || h == ref.lowest || h == ref.longest || h < 2;
      n += counted && TQInsideLivePeak(H(h).frequency, k, closeFreqDivisor);
    }
    if (n > most) most = n, start = k;
  }
}

// A pitch already sounding in the block before is not a new note.
bool StrengthSearch::IsNewNote() const {
  const LoudestFrequencies* startBlock = ftBlock(start);
  if (start <= TQCurrentTrack().ftFirstBlockInMem || (startBlock->blockFlags & kTQBlockSyllableStart)) return true;
  bool fresh = !TQBlockHasPeaks(start - 1);
  for (uint32_t h = 0; h < nh && !fresh; ++h)
    fresh = TQInsideLivePeak(H(h).frequency, start, closeFreqDivisor) &&
            !TQInsideLivePeak(H(h).frequency, start - 1, closeFreqDivisor);
  return fresh;
}

// Outside the monophonic analysis: whether the references are likely heard
// at all, and a lowest harmonic the model makes loud must not stay below
// the cut-off and the loudest match. Also takes the pitch's length limits.
bool StrengthSearch::LoudEnough() {
  meanCutoff = cutoffCount ? static_cast<uint32_t>(cutoffSum / cutoffCount) : 0;
  if (!TQMonophonic) {
    inaudible = chanceOfHearingHarmonic(start, end, H(ref.loudest).frequency) < kInaudibleChance &&
                chanceOfHearingHarmonic(start, end, H(ref.lowest).frequency) < kInaudibleChance &&
                chanceOfHearingHarmonic(start, end, H(ref.longest).frequency) < kInaudibleChance;
    const bool lowestLoud =
        loudAmp && static_cast<uint64_t>(H(ref.lowest).amplitude) * 100 / loudAmp >= kLowestLoudPercent;
    if (lowestLoud && largestLowest * 100 < kCutoffPercent * meanCutoff &&
        largestLowest * 100 < kLoudestPercent * largestAll)
      return false;
  }
  shortest = TQMinNoteDuration(program, midi);
  longest = TQMaxNoteDuration(program, midi);
  fundamental = getFrequencyFromSemitone(midi, 440.0f);
  return true;
}

// One measurement of the harmonics from the start to the end; the second
// attempt lets the harmonics other than the lowest overlap others.
StrengthSearch::Outcome StrengthSearch::MeasureHarmonics(int attempt, TQ_NoteStrength& s) const {
  TQ_Delays delays[kMaxModelHarmonics];
  float duration[kMaxModelHarmonics];
  TQ_Amplitude amplitude[kMaxModelHarmonics];
  uint8_t flags[kMaxModelHarmonics];
  for (uint32_t h = 0; h < nh; ++h)
    getHarmonicDurationAndAmplitude(start, end, H(h), &delays[h], &duration[h], &amplitude[h], &flags[h],
                                    {.mayOverlap = attempt == 1 && h != ref.lowest,
                                     .gapsAllowed = TQAllowGapsInHarmonics,
                                     .isLoudest = h == ref.loudest});
  if (!ReferencesLastRightLength(duration, flags)) return Outcome::Nothing;

  const uint32_t noteEnd = NoteEnd();
  const float noteDuration = static_cast<float>(secsFromFreqBlock(noteEnd - start));
  for (uint32_t h = 0; h < nh; ++h) duration[h] = std::min(duration[h], noteDuration);
  if (!TQMonophonic && !ExpectedLoudHarmonicsHeard(amplitude, duration)) return Outcome::Nothing;
  if (!PitchLasted(duration)) return Outcome::NoNote;

  s = {};
  s.fit = TQMonophonic ? 100.0f : Fit(amplitude);
  s.amplitude = AgreedAmplitude(amplitude, duration, noteDuration);
  s.duration = s.duration2 = noteDuration;
  for (uint32_t h = 0; h < nh; ++h)
    s.harmonics[h] = {start + freqBlockFromSecs(delays[h].pair[0][1]), start + freqBlockFromSecs(duration[h])};
  return Outcome::Strength;
}

// Some reference harmonic lasts long enough and some not too long, and
// some harmonic was heard clear of a cut neighbour.
bool StrengthSearch::ReferencesLastRightLength(const float* duration, const uint8_t* flags) const {
  const uint32_t refs[3] = {ref.longest, ref.loudest, ref.lowest};
  bool longEnough = false, shortEnough = false, clear = false;
  for (uint32_t r : refs) {
    longEnough = longEnough || duration[r] >= shortest;
    shortEnough = shortEnough || duration[r] <= longest;
  }
  for (uint32_t h = 0; h < nh; ++h) clear = clear || (duration[h] > 0 && !(flags[h] & kTQPeakNextToCut));
  return longEnough && shortEnough && clear;
}

// The end of the note: outside the monophonic analysis a loud harmonic
// found, lost and found again is a re-attack, and the note ends where it
// was lost.
uint32_t StrengthSearch::NoteEnd() const {
  if (TQMonophonic) return end;
  int64_t reattack = -1;
  for (uint32_t h = 0; h < nh; ++h) {
    if (!loudAmp || static_cast<uint64_t>(H(h).amplitude) * 100 / loudAmp <= kReattackPercent) continue;
    int state = 0;
    uint32_t missing = 0;
    for (uint32_t k = start; k < end; ++k) {
      const bool in = TQInsideLivePeak(H(h).frequency, k, closeFreqDivisor);
      if (state == 0 && in)
        state = 1;
      else if (state == 1 && !in)
        state = 2, missing = k;
      else if (state == 2 && in) {
        if (reattack < 0 || missing < reattack) reattack = missing;
        break;
      }
    }
  }
  return reattack >= 0 ? static_cast<uint32_t>(reattack) : end;
}

// The harmonics the model expects to be loud must be there, and a pitch
// unlikely to be heard needs two harmonics heard.
bool StrengthSearch::ExpectedLoudHarmonicsHeard(const TQ_Amplitude* amplitude, const float* duration) const {
  const uint32_t loudModel = H(ref.loudest).attackAmplitude;
  bool loudMissing = false, loudThere = false;
  uint32_t heard = 0;
  for (uint32_t h = 0; h < nh; ++h) {
    const bool has = Sum(amplitude[h]) > 0 && duration[h] > 0;
    heard += has;
    const uint64_t expected = loudModel ? static_cast<uint64_t>(H(h).attackAmplitude) * largestAll / loudModel : 0;
    if (expected * 2 < static_cast<uint64_t>(meanCutoff) * 3) continue;
    (has ? loudThere : loudMissing) = true;
  }
  if (loudMissing && !loudThere) return false;
  return !(inaudible && heard < 2);
}

// The harmonic at the pitch itself must have lasted.
bool StrengthSearch::PitchLasted(const float* duration) const {
  for (uint32_t h = 0; h < nh; ++h) {
    if (H(h).nominalFrequency != fundamental) continue;
    return duration[h] != 0;
  }
  return true;
}

// How well the measured amplitudes follow the model's, weighted by the
// harmonics' share of the model.
float StrengthSearch::Fit(const TQ_Amplitude* amplitude) const {
  double fit = 0;
  for (uint32_t h = 0; h < nh; ++h) {
    double model = 0;
    for (int m = 0; m < 3; ++m) model += ModelMeasure(H(h), m);
    const double measured = Sum(amplitude[h]);
    const double larger = std::max(model, measured);
    const double r = larger > 0 ? std::min(model, measured) / larger : 0;
    fit += pitch.totalAmplitude ? r * H(h).amplitude / pitch.totalAmplitude : 0;
  }
  return static_cast<float>(fit);
}

// The note's attack, middle and tail amplitudes: for each, the ratio to the
// model the harmonics that last as long as the note agree on, kept within
// half of the three's mean.
TQ_Amplitude StrengthSearch::AgreedAmplitude(const TQ_Amplitude* amplitude, const float* duration,
                                             float noteDuration) const {
  float values[3];
  for (int m = 0; m < 3; ++m) {
    double ratios[kMaxModelHarmonics];
    uint32_t nr = 0;
    for (uint32_t h = 0; h < nh; ++h) {
      if (std::fabs(duration[h] - noteDuration) > kDurationAgreement) continue;
      const double measured = Measure(amplitude[h], m), model = ModelMeasure(H(h), m);
      if (measured != 0 && model != 0) ratios[nr++] = measured / model;
    }
    values[m] = nr ? AgreedRatio(ratios, nr) : 0.0f;
  }
  const float mean = (values[0] + values[1] + values[2]) / 3;
  for (float& v : values) v = std::clamp(v, mean - mean / 2, mean + mean / 2);
  return {values[0], values[1], values[2]};
}

}  // namespace

uint32_t getHarmonicsInNoteStrength(const TQ_NoteStrength* strengths, uint32_t count, uint32_t nHarmonics) {
  uint32_t most = 0;
  nHarmonics = std::min(nHarmonics, kMaxModelHarmonics);
  for (uint32_t s = 0; s < count; ++s) {
    uint32_t n = 0;
    for (uint32_t h = 0; h < nHarmonics; ++h) n += strengths[s].harmonics[h].first != strengths[s].harmonics[h].end;
    most = std::max(most, n);
  }
  return most;
}

uint32_t getNoteStrengths(uint32_t b, const TQ_Pitch& pitch, TQ_NoteStrength* out, uint8_t program, uint8_t midi) {
  StrengthSearch search(b, pitch, program, midi);
  if (!search.ReferencesSound() || !search.FindExtent()) return 0;
  search.FindStart();
  if (!search.IsNewNote() || !search.LoudEnough()) return 0;
  uint32_t n = 0;
  for (int attempt = 0; attempt < (TQAllowOverlappingHarmonics ? 2 : 1); ++attempt) {
    TQ_NoteStrength s;
    const StrengthSearch::Outcome outcome = search.MeasureHarmonics(attempt, s);
    if (outcome == StrengthSearch::Outcome::NoNote) return 0;
    if (outcome == StrengthSearch::Outcome::Nothing) continue;
    bool known = false;
    for (uint32_t j = 0; j < n && !known; ++j)
      known = out[j].amplitude.attack == s.amplitude.attack && out[j].amplitude.middle == s.amplitude.middle &&
              out[j].amplitude.tail == s.amplitude.tail && out[j].duration == s.duration;
    if (!known && n < kTQMaxNoteStrengths) out[n++] = s;
  }
  return n;
}

void addNotePresence(TQ_RecordedNotesOn* table, float startTime, const TQ_Amplitude& amplitude, float endTime,
                     uint8_t program, uint8_t midiPitch) {
  for (uint32_t i = 0; i < kTQRecordedNotesOnSize; ++i) {
    if (table[i].endTime > startTime) continue;
    table[i] = {amplitude, endTime, program, midiPitch};
    return;
  }
}

uint8_t noteOverlapMIDIVoice(const TQ_RecordedNotesOn* table, float time) {
  for (uint32_t i = 0; i < kTQRecordedNotesOnSize && table[i].endTime != 0; ++i)
    if (table[i].endTime > time) return table[i].program;
  return kNoProgram;
}

TQ_Amplitude noteOverlapAmplitude(const TQ_RecordedNotesOn* table, float time, uint8_t program, uint8_t midiPitch) {
  TQ_Amplitude a = {0, 0, 0};
  float firstMeasure = 0;
  for (uint32_t i = 0; i < kTQRecordedNotesOnSize && table[i].endTime != 0; ++i) {
    const TQ_RecordedNotesOn& r = table[i];
    if (!(r.endTime > time) || r.program != program || r.midiPitch != midiPitch) continue;
    firstMeasure = std::max(firstMeasure, r.amplitude.attack);
    if (r.amplitude.middle > 0 && r.amplitude.tail > 0) a = r.amplitude;
  }
  a.attack = firstMeasure;
  return a;
}

uint32_t getTotalAmplitude(uint32_t block, float seconds) {
  const uint32_t end = std::min(Count(), block + freqBlockFromSecs(seconds));
  uint32_t sum = 0;
  for (uint32_t b = block; b < end; ++b) {
    const LoudestFrequencies* lf = ftBlock(b);
    if (!lf) continue;
    for (uint32_t p = 0; p < std::min(lf->nEntries, kTQMaxPeaksPerBlock); ++p) sum += lf->entries[p].amplitude;
  }
  return sum;
}

void findNotesInFrequencyTable(uint32_t firstNewNote, uint32_t startBlock, bool secondPass) {
  TQ_RecordedNotesOn table[kTQRecordedNotesOnSize] = {};
  resetFreqBlockMagnitudes(static_cast<int32_t>(startBlock));
  resetFreqBlockFlags(static_cast<int32_t>(startBlock));
  freeUnCutAwayHarmonics();
  const uint8_t program = secondPass ? DominantProgram() : kNoProgram;
  TQSetNumNotes(g_TQCurrentTrack, firstNewNote);
  Search search(secondPass, program);

  uint32_t last = 0;  // half semitone of the pitch searched last
  for (;;) {
    // The next candidate pitch: the lowest live half semitone above the last
    // (whole semitones only outside monophonic analysis).
    uint32_t h = 256;
    float F = 0;
    for (uint32_t b = startBlock; b < Count(); ++b)
      TQForLivePeaks(b, [&](const LoudestFrequencyEntry& p) {
        const uint32_t x = getHalfSemitoneFromFrequency(p.frequency, 440.0f);
        if (x <= last || (!TQMonophonic && x % 2) || x >= h) return;
        h = x;
        F = p.frequency;
      });
    if (h == 256) break;
    for (uint32_t b = startBlock; b < Count();) {
      bool here = false;
      TQForLivePeaks(b, [&](const LoudestFrequencyEntry& p) {
        here = here || (TQMonophonic ? sameSemitone(p.frequency, F) : sameHalfSemitone(p.frequency, F));
      });
      const Best best = here ? search.TryInstruments(b, F) : Best{};
      if (best.score == 0) {
        ++b;
        continue;
      }
      uint32_t next = 0;
      if (!CreateNote(best, table, &next)) break;  // no room for the note: the pitch is abandoned
      b = std::max(b + 1, next);
    }
    last = h;
  }
  freeUnCutAwayHarmonics();
}
