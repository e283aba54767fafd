// Harmonic group effects (see group_effects.h). The pitch functions of the
// effects (vibrato, slides) are the song's (song/pitch_functions.h), asked
// for through the harmonic groups' calls; the semitone arithmetic uses
// A = 440 Hz.
#include "harmonics/group_effects.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "harmonics/group_copies.h"
#include "harmonics/harmonics_calls.h"
#include "song/note_blocks.h"
#include "song/sample_blocks.h"
#include "song/song_model.h"

namespace {

// Merges effects into a group's list and works that list into the group's own frequency, amplitude
// and stereo data. Adding looks for an entry of the same type first, so repeated edits combine and
// entries that cancel out disappear. Applying walks the list in order and changes the group in
// place, so a later effect sees what the earlier ones left. The list stays afterwards and a second
// application stacks on the first, so a group that must keep its values is copied before.
constexpr float kTuning = 440.0f;
constexpr float kNegligibleAmount = 0.001f;  // a combined effect this small is removed
constexpr float kMaxStereoChange = 254.0f;
constexpr int kMaxStereoPosition = 127;
constexpr double kNegligibleLogShift = 0.001;
constexpr float kLowestQuantizeTarget = 32.0f;  // Hz

// A step of 0 or less would keep the block loops from advancing, so it counts as 1.
int visitStep(int step) { return std::max(1, step); }

// The pitch functions of the effects.
double vibrato(double t, double T, double f, double depth, double rate) {
  return Harmonics_Calls().FreqFuncAddVibrato(t, T, f, depth, rate);
}
// The slides take a fifth argument only to fit the function pointer of
// TQApplyFunctionToHarmonicGroupPitch; the effect's parameter arrives in it.
double slideUp(double t, double T, double f, double slope, double unused) {
  return Harmonics_Calls().FreqFuncSlideUp(t, T, f, slope, unused);
}
double slideDown(double t, double T, double f, double slope, double unused) {
  return Harmonics_Calls().FreqFuncSlideDown(t, T, f, slope, unused);
}

// Positions run from -127 to 127, so 254 is the widest move that can matter: it carries one end to
// the other.
float clampStereo(float amount) { return std::clamp(amount, -kMaxStereoChange, kMaxStereoChange); }

double editorClamp(double f) {
  return std::clamp(f, static_cast<double>(g_TQEditor_MinFrequency), static_cast<double>(g_TQEditor_MaxFrequency));
}

// Measures one pitch F for the whole group and finds the semitone frequency Fn nearest to it. Mode
// 2 puts the blocks on Fn itself; otherwise they all move by the same log distance, which keeps
// the shape of the line. With F = 450 Hz, Fn is 440 Hz and the shift is ln(440/450), about
// -0.0225.
void quantizeToDetectedPitch(HarmonicGroup* group, int mode, int step) {
  const float F = calcDetectedFrequency(group, 0);
  // Written as a negation so that a NaN pitch is turned away along with 0.
  if (!(F > 0)) return;
  const float Fn = getFrequencyFromSemitone(getSemitoneFromFrequency(F, kTuning), kTuning);
  if (mode == 2)
    TQQuantizeHarmonicGroup(group, Fn, 0, step);
  else
    TQQuantizeHarmonicGroup(group, 0, std::log(static_cast<double>(Fn)) - std::log(static_cast<double>(F)), step);
}

}  // namespace

int TQGetEffectIndexForType(const HarmonicGroup* group, int type) {
  if (!group) return -1;
  for (int i = 0; i < group->nEffects && i < kTQMaxHarmonicGroupEffects; ++i)
    if (group->effects[i].type == type) return i;
  return -1;
}

// Closes the gap instead of swapping in the last entry, because the list is applied in order.
// Deleting index 0 of vibrato, volume, stereo leaves volume, stereo and a cleared third slot.
void TQDeleteEffect(HarmonicGroup* group, int index) {
  if (!group || index < 0 || index >= group->nEffects) return;
  for (int i = index; i + 1 < group->nEffects; ++i) group->effects[i] = group->effects[i + 1];
  group->nEffects--;
  group->effects[group->nEffects] = HarmonicGroupEffectRecord{};
}

bool TQRemoveEffectFromHarmonicGroup(HarmonicGroup* group, int type) {
  const int index = TQGetEffectIndexForType(group, type);
  if (index < 0) return false;
  TQDeleteEffect(group, index);
  return true;
}

// A merge sums only the amounts; the stored mode and parameter stay as they were. Types outside
// the switch are not merged and go on to be appended.
bool TQAddEffectToHarmonicGroup(HarmonicGroup* group, int type, int mode, float amount, float parameter) {
  if (!group) return false;
  const int index = TQGetEffectIndexForType(group, type);
  if (index >= 0) {
    HarmonicGroupEffectRecord& e = group->effects[index];
    switch (type) {
      case kTQEffectVibrato:
        e.amount += amount;
        // There is no absolute value here, so a sum below zero removes the vibrato too: 0.3
        // combined with -0.5 leaves no entry.
        if (e.amount < kNegligibleAmount) TQDeleteEffect(group, index);
        return true;
      // Leaves the switch rather than returning, so the new quantize is appended below and becomes
      // the last effect applied.
      case kTQEffectQuantize: TQDeleteEffect(group, index); break;
      case kTQEffectSlide:
      case kTQEffectVolume:
      case kTQEffectStereo:
        e.amount += amount;
        // These amounts may be negative, so only a sum close to 0 counts as cancelled: volume 3
        // and then -3 removes the entry, while 3 and then -5 stores -2.
        if (std::fabs(e.amount) < kNegligibleAmount)
          TQDeleteEffect(group, index);
        else if (type == kTQEffectStereo)
          e.amount = clampStereo(e.amount);
        return true;
      default: break;
    }
  }
  // Tested after the merge, so a full list still accepts a type it already holds.
  if (group->nEffects >= kTQMaxHarmonicGroupEffects) return false;
  if (type == kTQEffectVibrato && amount < 0) return true;  // nothing to take off
  if (type == kTQEffectStereo) amount = clampStereo(amount);
  HarmonicGroupEffectRecord& e = group->effects[group->nEffects++];
  e.type = static_cast<uint8_t>(type);
  e.amount = amount;
  e.parameter = parameter;
  e.mode = mode;
  return true;
}

bool TQEffectAffectsFrequency(int type) {
  return type == kTQEffectVibrato || type == kTQEffectQuantize || type == kTQEffectSlide;
}

bool TQContainsFrequencyEffects(const HarmonicGroup* group) {
  if (!group) return false;
  for (int i = 0; i < group->nEffects && i < kTQMaxHarmonicGroupEffects; ++i)
    if (TQEffectAffectsFrequency(group->effects[i].type)) return true;
  return false;
}

// A negative index also covers a null group, so the group is read only when an entry was found.
bool TQContainsQuantizeEffect(const HarmonicGroup* group) {
  const int index = TQGetEffectIndexForType(group, kTQEffectQuantize);
  return index >= 0 && group->effects[index].mode == 0;
}

void TQApplyHarmonicGroupEffects(HarmonicGroup* group, float timeScale, bool frequencyOnly, int step) {
  if (!group || group->nEffects == 0) return;
  HarmonicGroup* before = nullptr;
  // The copy has to be taken before the first effect runs, since it holds the old frequencies that
  // the phase step at the end needs. Frequency-only runs skip both the copy and that step.
  if (!frequencyOnly && TQContainsFrequencyEffects(group)) makeHarmonicGroupCopy(group, &before, false);
  for (int i = 0; i < group->nEffects && i < kTQMaxHarmonicGroupEffects; ++i) {
    const HarmonicGroupEffectRecord e = group->effects[i];
    if (frequencyOnly && !TQEffectAffectsFrequency(e.type)) continue;
    switch (e.type) {
      case kTQEffectVibrato:
        TQApplyFunctionToHarmonicGroupPitch(group, vibrato, e.amount, e.parameter, timeScale, step);
        break;
      case kTQEffectQuantize:
        if (e.mode == 0) TQQuantizeHarmonicGroup(group, 0, 0, step);
        if (e.mode == 1 || e.mode == 2) quantizeToDetectedPitch(group, e.mode, step);
        break;
      case kTQEffectSlide:
        if (e.mode == 0 || e.mode == 1)
          TQApplyFunctionToHarmonicGroupPitch(group, e.mode == 0 ? slideDown : slideUp, e.amount, e.parameter,
                                              timeScale, step);
        break;
      case kTQEffectVolume:
        // The mode gives the direction: an amount of 20 in mode 0 is applied as -20 dB.
        if (e.mode == 0 || e.mode == 1)
          TQAdjustHarmonicGroupVolumeBydB(group, e.mode == 0 ? -e.amount : e.amount, step);
        break;
      case kTQEffectStereo:
        if (e.mode == 0 || e.mode == 1)
          TQAdjustHarmonicGroupStereoPositionBy(group, static_cast<int>(e.mode == 0 ? -e.amount : e.amount), step);
        break;
      default: break;
    }
  }
  if (before) {
    // The moved frequencies carry the phases on from the group as it was.
    Harmonics_Calls().RecalcNotePhases(group, before, -1, nullptr);
    // deleteHarmonicGroup releases what the group holds but not the struct, so free has to follow.
    deleteHarmonicGroup(before, false, false);
    std::free(before);
  }
}

// The caller owns the copy and releases it in two steps, deleteHarmonicGroup and then free.
HarmonicGroup* TQFrequencyEffectedHarmonicGroup(const HarmonicGroup* group, float timeScale) {
  HarmonicGroup* copy = nullptr;
  if (!makeHarmonicGroupCopy(group, &copy, false)) return nullptr;
  TQApplyHarmonicGroupEffects(copy, timeScale, true, 1);
  return copy;
}

bool TQApplyFunctionToHarmonicGroupPitch(HarmonicGroup* group,
                                         double (*function)(double, double, double, double, double), double a, double b,
                                         double timeScale, int step) {
  if (!group || !function) return false;
  step = visitStep(step);
  const double D = TQCurrentTrack().sampleBlockDuration;
  // 100 blocks of 0.01 s give T = 1 s at timeScale 1, and 2 s at timeScale 2.
  const double T = (group->endBlock - group->startBlock) * D * timeScale;
  double t = 0;
  for (int32_t block = group->startBlock; block < group->endBlock; block += step) {
    const double f = harmonicBlockFreq(group, 0, block);
    // A frequency of 0 marks a block without pitch and must stay 0; clamping it would lift it into
    // the editor's range.
    if (f != 0) setHarmonicBlockFreq(group, 0, block, static_cast<float>(editorClamp(function(t, T, f, a, b))));
    // Time also advances over blocks without pitch, so a vibrato or slide carries on after a gap
    // where it would have been.
    t += timeScale * D * step;
  }
  return true;
}

bool TQQuantizeHarmonicGroup(HarmonicGroup* group, float frequency, double logShift, int step) {
  if (!group) return false;
  // A shift of 0.001 is under two hundredths of a semitone. A logShift of exactly 0 means that
  // none was asked for, and the other two ways are tried.
  if (logShift != 0 && std::fabs(logShift) <= kNegligibleLogShift) return false;
  step = visitStep(step);
  for (int32_t block = group->startBlock; block < group->endBlock; block += step) {
    const float f = harmonicBlockFreq(group, 0, block);
    if (logShift != 0) {
      // Adding in the log domain multiplies the frequency: a shift of ln 2 turns 220 Hz into 440
      // Hz.
      if (f != 0) setHarmonicBlockFreq(group, 0, block, static_cast<float>(std::exp(logShift + std::log(f))));
    } else if (frequency > kLowestQuantizeTarget) {
      if (f > kLowestQuantizeTarget) setHarmonicBlockFreq(group, 0, block, frequency);
    } else if (f != 0) {
      setHarmonicBlockFreq(group, 0, block, getFrequencyFromSemitone(getSemitoneFromFrequency(f, kTuning), kTuning));
    }
  }
  return true;
}

double TQAmplitudeRatioFromDecibels(double decibels) { return std::pow(10.0, decibels / 20.0); }

void TQAdjustHarmonicGroupVolumeBydB(HarmonicGroup* group, double decibels, int step) {
  if (!group) return;
  step = visitStep(step);
  const double factor = TQAmplitudeRatioFromDecibels(decibels);
  for (int32_t block = group->startBlock; block < group->endBlock; block += step)
    for (int h = 0; h < group->nHarmonics && h < kTQMaxHarmonics; ++h) {
      if (!group->harmonics[h]) continue;
      // The harmonic and the group each give a layer count, and the smaller one keeps the access
      // within both.
      const int layers = std::min<int>(harmonicLayers(*group->harmonics[h]), group->nLayers);
      for (int layer = 0; layer < layers; ++layer) {
        const double a = harmonicBlockAmp(group, h, block, layer);
        // The cap applies after scaling: 12 dB is a factor of about 3.98, which can carry a loud
        // block past full scale.
        setHarmonicBlockAmp(group, h, block, std::min(kTQMaxHarmonicGroupAmplitude, a * factor), layer);
      }
    }
}

void TQAdjustHarmonicGroupStereoPositionBy(HarmonicGroup* group, int delta, int step) {
  if (!group || !group->stereoPosition) return;
  step = visitStep(step);
  for (int32_t block = group->startBlock; block < group->endBlock; block += step) {
    int8_t& p = group->stereoPosition[block - group->startBlock];
    // The sum is formed as an int, so 100 + 50 is 150 and clamps to 127 instead of wrapping in the
    // int8_t.
    p = static_cast<int8_t>(std::clamp(p + delta, -kMaxStereoPosition, kMaxStereoPosition));
  }
}
