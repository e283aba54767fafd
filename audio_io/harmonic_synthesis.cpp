// Additive synthesis of harmonic groups (see harmonic_synthesis.h). 2 pi
// and pi are the single-precision values throughout, and every sample reads
// the sine table at a 16-bit index.
#include "audio_io/harmonic_synthesis.h"

#include <algorithm>
#include <cmath>

#include "audio_io/playback_timebase.h"
#include "audio_io/synthesis_tables.h"
#include "song/engine_settings.h"
#include "song/harmonic_group.h"
#include "song/note_blocks.h"
#include "song/song_model.h"

namespace {

// Adds the sound of a harmonic group to a float wave, one layer at a time; the output is summed
// into what the wave already holds. superimposeWaveWithHarmonicGroup chooses one of two ways for
// the whole group: createHarmonicWave_Turbo when the first harmonic's sounding blocks have stored
// phases, else createHarmonicWave, which can carry a running phase from block to block. Blocks
// with a stored phase are mixed by crossmixSamplesToWaveform under either way. The caller's phases
// array takes the running phases from one call to the next.
constexpr double kTwoPi = 6.2831854820251465;
constexpr double kPi = 3.1415927410125732;
constexpr float kTwoPiF = 6.2831854820251465f;
constexpr double kMinAudible = 4.0;     // stored amplitude
constexpr double kFadeSeconds = 0.001;  // the rise of a block after silence
constexpr double kSuddenRise = 4.0;     // a block this much louder starts at full level
constexpr uint16_t kNoInstrument = 0xFFFF;
constexpr uint8_t kFullVolume = 255;

double sine(double angle) { return g_TQ16BitSine[TQ16BitAngleRange(angle)]; }

uint32_t samplesPerBlock() { return TQCurrentTrack().sampleBlockSize; }

// With 600-sample blocks, layer 5 starts 300 samples early and layer 6 starts 300 late.
int32_t layerShift(uint32_t layer) {
  return static_cast<int32_t>(TQGetSkeletonWaveShift(static_cast<int>(layer)) * samplesPerBlock());
}

int harmonicLayerCount(const HarmonicGroup* g, uint32_t h) {
  return g->harmonics[h] ? harmonicLayers(*g->harmonics[h]) : 1;
}

bool skipsPercussiveHarmonic(const HarmonicGroup* g, uint32_t h) {
  return (g->flags & kTQGroupPercussive) && g->harmonics[h] && g->harmonics[h]->ratio == 0;
}

// A negative block reads block 0; cast to unsigned unchanged, it would become a huge index.
double stored(const HarmonicGroup* g, uint32_t h, int64_t b, uint32_t layer, uint32_t track) {
  return harmonicBlockAmpSV(g, h, static_cast<uint32_t>(std::max<int64_t>(0, b)), static_cast<int>(layer),
                            static_cast<int>(track));
}

bool hasPhase(const HarmonicGroup* g, uint32_t h, int32_t b, uint32_t layer) {
  return harmonicBlockPhase(g, static_cast<int>(h), b, static_cast<int>(layer)) != kTQNoPhaseValue;
}

// True when some block with sound has no stored phase in the layer.
bool lacksPhases(const HarmonicGroup* g, uint32_t h, uint32_t layer, uint32_t track) {
  if (!g || h >= g->nHarmonics || !g->harmonics[h]) return false;
  for (int32_t b = g->startBlock; b < g->endBlock; ++b)
    if (stored(g, h, b, layer, track) > 0 && !hasPhase(g, h, b, layer)) return true;
  return false;
}

// The group's first quantize effect snaps every block.
bool snapsEveryBlock(const HarmonicGroup* g) {
  for (uint8_t k = 0; k < g->nEffects && k < kTQMaxHarmonicGroupEffects; ++k)
    if (g->effects[k].type == kTQEffectQuantize) return g->effects[k].mode == 0;
  return false;
}

// kTQMaxHarmonics means that there is no neighbour group, so callers must find the result below it
// before they read the neighbour.
int equivalent(const HarmonicGroup* other, const HarmonicGroup* g, uint32_t h) {
  return other ? equivalentHarmonicIndex(other, g, static_cast<int>(h)) : kTQMaxHarmonics;
}

}  // namespace

// A group without an instrument uses the state of instrument 0. An id outside the table gives 0,
// which silences the group.
uint8_t TQInstrumentPlaybackVolume(const HarmonicGroup* group) {
  if (!group) return 0;
  uint32_t id = group->candidates[0].instrumentId;
  if (id == kNoInstrument) id = 0;
  if (id >= kTQMaxInstrumentStates) return 0;
  return TQCurrentTrack().instrumentState[id].playbackVolume;
}

// The crossfade has l samples, half of them outside the block at each end. For a 400-sample block
// and a fraction of 0.25, l is 100 and the sound runs from -50 to 449. The fade-out over 350 to
// 449 reads the table backwards while the next block's fade-in reads it forwards over the same
// samples. Without a table the block has hard edges. The phase belongs to sample 0 of the block,
// not to the start of the fade.
int crossmixSamplesToWaveform(float* wave, int32_t bufferLength, int32_t start, int32_t blockLength,
                              int32_t segmentLength, float frequency, float phase, double amplitude, int8_t stereo,
                              uint32_t channels, const double* table, float fraction) {
  const double rate = TQPlaybackRate();
  if (!wave || amplitude == 0 || !(frequency > 0) || !(rate > 0)) return 0;
  const float w = static_cast<float>(frequency * kTwoPiF / rate);
  const int32_t l = table ? static_cast<int32_t>(static_cast<float>(blockLength) * fraction + 0.5f) : 0;
  const int32_t h = l / 2;
  double gain[2] = {1.0, 1.0};
  // The two gains add up to 2: position 0 gives 1 and 1, and position 127 puts everything in the
  // second channel.
  if (channels == 2) {
    gain[1] = (stereo + 127) * 2.0 / 254;
    gain[0] = 2.0 - gain[1];
  }
  for (int32_t i = -h; i < segmentLength + h; ++i) {
    const int64_t at = static_cast<int64_t>(start) + i;
    // A block may start before the buffer or run past its end; only the part inside is written.
    if (at < 0 || at >= bufferLength) continue;
    double envelope = amplitude;
    if (l > 0) {
      if (i < l - h)
        envelope = amplitude * table[i + h];
      else if (i >= segmentLength + h - l)
        envelope = amplitude * table[segmentLength + h - 1 - i];
    }
    const double value = envelope * sine(static_cast<float>(static_cast<float>(i) * w + phase));
    // The channels lie one after the other, not interleaved, so a stereo wave needs twice
    // bufferLength floats.
    for (uint32_t c = 0; c < channels && c < 2; ++c)
      wave[at + static_cast<int64_t>(c) * bufferLength] += static_cast<float>(value * gain[c]);
  }
  return 0;
}

// Each block starts from its own stored phase, so no state passes between blocks and those outside
// the buffer can simply be skipped.
void createHarmonicWave_Turbo(float* wave, HarmonicGroup* g, uint32_t harmonic, uint32_t track, uint32_t bufferFirst,
                              uint32_t bufferEnd, float durationScale, uint32_t layer, uint32_t amplitudeFactor,
                              uint32_t channels, QuietEndBlocks quietEnd, double** slots) {
  if (!wave || !g || harmonic >= g->nHarmonics || !g->harmonics[harmonic] || skipsPercussiveHarmonic(g, harmonic))
    return;
  const uint8_t volume = TQInstrumentPlaybackVolume(g);
  if (volume == 0) return;
  const int32_t shift = layerShift(layer);
  const int32_t B = playbackSampleFromHarmonicGroupSampleBlock(bufferEnd, bufferFirst, 1.0);
  const double threshold = quietEnd == QuietEndBlocks::Played ? 0.0 : TQCalcMinAudibleHarmonicAmpSV();
  // Only quiet blocks at the end are cut off; a quiet block between louder ones is kept. With
  // QuietEndBlocks::Played the threshold is 0, so only silent end blocks go.
  int32_t end = g->endBlock;
  while (end > g->startBlock && stored(g, harmonic, end - 1, layer, track) * volume / kFullVolume <= threshold) --end;
  if (end <= g->startBlock) return;
  double* table = nullptr;
  float fraction = 0;
  crossmixTableForHarmonic(g->harmonics[harmonic], slots, table, fraction);
  // The group's start is placed in the buffer unscaled, with the layer shift included.
  // durationScale then stretches the blocks from that start.
  const int32_t G =
      playbackSampleFromHarmonicGroupSampleBlock(static_cast<uint32_t>(g->startBlock), bufferFirst, 1.0) + shift;
  const int32_t M = static_cast<int32_t>(durationScale * samplesPerBlock() + 0.5);
  // The layers of a harmonic share its level: a factor of 300 over three layers gives each 100.
  const double share = static_cast<double>(amplitudeFactor) / harmonicLayerCount(g, harmonic);
  for (int32_t j = g->startBlock; j < end; ++j) {
    const uint32_t first = static_cast<uint32_t>(g->startBlock);
    // The end is computed as the next block's start, not as start plus a fixed length, so
    // neighbouring blocks meet without a gap or an overlap in their positions.
    const int32_t W = playbackSampleFromHarmonicGroupSampleBlock(static_cast<uint32_t>(j), first, durationScale) + G;
    const int32_t Y =
        playbackSampleFromHarmonicGroupSampleBlock(static_cast<uint32_t>(j + 1), first, durationScale) + G;
    if (W <= -M) continue;
    if (W >= B) break;
    double amplitude = stored(g, harmonic, j, layer, track);
    if (volume < kFullVolume) amplitude *= volume / 255.0;
    crossmixSamplesToWaveform(
        wave, B, W, Y - W, Y - W, harmonicBlockFreq(g, static_cast<int>(harmonic), j),
        static_cast<float>(harmonicBlockPhase(g, static_cast<int>(harmonic), j, static_cast<int>(layer))),
        share * amplitude, static_cast<int8_t>(harmonicBlockStereoPosition(g, static_cast<uint32_t>(j))), channels,
        table, fraction);
  }
}

// Uses stored phases if every sounding block of the harmonic has one, and the same holds for the
// matching harmonics in the previous and next groups. Otherwise the whole harmonic is played from
// the running phase, with level and pitch gliding across the joins. running is both input and
// output: it enters as the phase to go on from and leaves as the phase reached.
void createHarmonicWave(float* wave, HarmonicGroup* g, uint32_t harmonic, uint32_t track, uint32_t bufferFirst,
                        uint32_t bufferEnd, bool keepPhasedStart, double& running, uint8_t fadeMode,
                        HarmonicGroup* previous, HarmonicGroup* next, uint32_t, uint32_t, uint32_t firstLimit,
                        uint32_t endLimit, float durationScale, uint32_t layer, uint32_t amplitudeFactor,
                        double** slots) {
  if (!wave || !g || harmonic >= g->nHarmonics || !g->harmonics[harmonic] || skipsPercussiveHarmonic(g, harmonic))
    return;
  const double rate = TQPlaybackRate();
  if (!(rate > 0)) return;
  int32_t shift = layerShift(layer);
  const int32_t B = playbackSampleFromHarmonicGroupSampleBlock(bufferEnd, bufferFirst, 1.0);
  double* table = nullptr;
  float fraction = 0;
  crossmixTableForHarmonic(g->harmonics[harmonic], slots, table, fraction);
  const int layers = harmonicLayerCount(g, harmonic);

  // A limit of 0 means none, and either limit turns the fades off. Otherwise bit 1 of fadeMode
  // adds one lead block before the group, though never earlier than the playback start. End blocks
  // with a stored level below 4 are dropped first.
  int64_t F = g->startBlock;
  if (firstLimit) F = std::max<int64_t>(F, firstLimit);
  int64_t E = g->endBlock;
  while (E > F && stored(g, harmonic, E - 1, layer, track) < kMinAudible) --E;
  if (endLimit) E = std::min<int64_t>(E, endLimit);
  if (firstLimit || endLimit)
    fadeMode = 0;
  else if (fadeMode & 1)
    F = std::max<int64_t>(g_TQPlaybackStartBlock, F - 1);
  if (E <= F) return;
  const uint32_t first = static_cast<uint32_t>(g->startBlock);
  const int32_t offset = playbackSampleFromHarmonicGroupSampleBlock(first, bufferFirst, 1.0);
  // A third of the sample rate, 14700 at 44100. The running-phase branch stays silent above it but
  // goes on counting the phase.
  const double fMax = static_cast<uint32_t>(rate) / 3;

  // The choice is made once for all blocks, neighbours included, so that the method doesn't change
  // in the middle of a harmonic. Without phases the layer's own data and shift are given up for
  // those of layer 0.
  bool phaseless = lacksPhases(g, harmonic, layer, track);
  const int prevH = equivalent(previous, g, harmonic), nextH = equivalent(next, g, harmonic);
  if (previous && prevH < kTQMaxHarmonics) phaseless = phaseless || lacksPhases(previous, prevH, layer, track);
  if (next && nextH < kTQMaxHarmonics) phaseless = phaseless || lacksPhases(next, nextH, layer, track);
  if (phaseless) {
    layer = 0;
    shift = 0;
  }
  const uint8_t volume = TQInstrumentPlaybackVolume(g);
  const double s = static_cast<double>(amplitudeFactor) / layers;
  const bool quantized = snapsEveryBlock(g);
  auto freqAt = [&](int64_t b) { return harmonicBlockFreq(g, static_cast<int>(harmonic), static_cast<int32_t>(b)); };
  double fPrev = previous && prevH < kTQMaxHarmonics && previous->endBlock > previous->startBlock
                     ? harmonicBlockFreq(previous, prevH, previous->endBlock - 1)
                     : 0.0;
  double fCur = freqAt(std::max<int64_t>(g->startBlock, F));

  for (int64_t i = F; i < E; ++i) {
    const bool lead = i < g->startBlock;
    // Skipping the lead block here leaves fCur untouched, which is right because it already holds
    // the first block's frequency.
    if (keepPhasedStart && !phaseless && lead && hasPhase(g, harmonic, g->startBlock, layer)) continue;
    const int32_t s0 = playbackSampleFromHarmonicGroupSampleBlock(static_cast<uint32_t>(std::max<int64_t>(0, i)), first,
                                                                  durationScale) +
                       offset;
    const int32_t s1 = playbackSampleFromHarmonicGroupSampleBlock(static_cast<uint32_t>(std::max<int64_t>(0, i + 1)),
                                                                  first, durationScale) +
                       offset;
    if (s0 >= B) break;
    const int32_t n = s1 - s0;
    // A block that ends before the buffer begins writes nothing, but it still has to move the
    // running phase on, or the first audible block would start at the wrong angle.
    const bool live = s1 > 0;
    double fNext = 0;
    if (i + 1 < g->endBlock)
      fNext = freqAt(i + 1);
    else if (next && nextH < kTQMaxHarmonics)
      fNext = harmonicBlockFreq(next, nextH, next->startBlock);

    // The level at a join is the mean of the two blocks beside it, so both reach the same value
    // there: 60 followed by 100 meets at 80. The neighbour group's matching harmonic supplies the
    // missing side at either end of the group.
    const double a0 = stored(g, harmonic, i, layer, track);
    double aPrev = 0, aNext = 0;
    if (i > F)
      aPrev = (stored(g, harmonic, i - 1, layer, track) + a0) / 2;
    else if (previous && prevH < kTQMaxHarmonics)
      aPrev = (stored(previous, prevH, previous->endBlock - 1, layer, track) + a0) / 2;
    if (i + 1 < E)
      aNext = (stored(g, harmonic, i + 1, layer, track) + a0) / 2;
    else if (next && nextH < kTQMaxHarmonics)
      aNext = (stored(next, nextH, next->startBlock, layer, track) + a0) / 2;
    // With nothing before it, aPrev is 0 and the block starts at its full level. With nothing
    // after it, Aend is 0 and the running-phase branch slides down to silence.
    double Amid = a0 * s, Astart = (a0 <= kSuddenRise * aPrev ? aPrev : a0) * s, Aend = aNext * s;
    if (volume < kFullVolume) {
      Amid *= volume / 255.0;
      Astart *= volume / 255.0;
      Aend *= volume / 255.0;
    }
    double synthesised = fCur;

    if (phaseless && quantized && i > F && i < E - 1) {
      // A quantized pitch steps at every join: each interior block keeps
      // its own frequency and its amplitude goes to silence at both joins,
      // keeping its own level in the middle.
      Astart = 0;
      Aend = 0;
    }
    if (phaseless) {
      // Both blocks at a join use the mean of their frequencies there, so 200 and 210 meet at 205
      // and the pitch glides. A quantized group keeps each block's frequency constant instead.
      const double fStart = i > F && !quantized ? (fPrev + fCur) / 2 : fCur;
      const double fEnd = i < E - 1 && !quantized ? (fNext + fCur) / 2 : fCur;
      const double wStart = fStart * kTwoPi / rate, wMid = fCur * kTwoPi / rate, wEnd = fEnd * kTwoPi / rate;
      const bool sounds = live && fCur > 0 && fCur <= fMax && wStart != 0 && wEnd != 0;
      const int32_t half = n / 2;
      // A fade-in keeps the block silent until its last millisecond, 44 samples at 44100, and then
      // rises along half a sine wave. The lead block therefore sounds only just before the group
      // begins. A fade-out falls over the whole block.
      const int32_t fadeLen = std::min(n, static_cast<int32_t>(rate * kFadeSeconds + 0.5));
      const bool fadeIn = ((fadeMode & 1) && i == F) || (i > F && (fPrev == 0 || fPrev > fMax));
      const bool fadeOut = ((fadeMode & 2) && i >= E - 1) || (i < E - 1 && (fNext == 0 || fNext > fMax));
      for (int32_t j = 0; j < n; ++j) {
        const int64_t at = static_cast<int64_t>(s0) + j;
        if (sounds && at >= 0 && at < B && half > 0) {
          double amplitude;
          // The level runs in a straight line from Astart to Amid over the first half and on to
          // Aend over the second. In the second half r counts down to 0 at the last sample, where
          // the level is exactly Aend.
          if (j < half) {
            amplitude = (j * Amid + (half - j) * Astart) / half;
          } else {
            const int32_t r = n - 1 - j;
            amplitude = ((half - r) * Aend + r * Amid) / half;
          }
          if (fadeIn)
            amplitude *= j >= n - fadeLen && fadeLen > 0
                             ? (std::sin((static_cast<double>(j + fadeLen - n) / fadeLen - 0.5) * kPi) + 1) / 2
                             : 0.0;
          else if (fadeOut)
            amplitude *= (std::sin((static_cast<double>(n - j) / n - 0.5) * kPi) + 1) / 2;
          if (amplitude != 0) wave[at] += static_cast<float>(amplitude * sine(running));
        }
        // The phase advances for silent samples and for those outside the buffer too, which keeps
        // the tone continuous when it sounds again. The step follows the same two straight lines
        // as the level.
        if (half > 0) {
          if (j < half) {
            running += ((half - j) * wStart + j * wMid) / half;
          } else {
            const int32_t r = n - 1 - j;
            running += (r * wMid + (half - r) * wEnd) / half;
          }
        }
      }
    } else {
      const int8_t stereo =
          static_cast<int8_t>(harmonicBlockStereoPosition(g, static_cast<uint32_t>(std::max<int64_t>(0, i))));
      if (lead) {
        // The lead block has no phase of its own: it plays the first
        // block's sound from the phase that arrives at the first block's
        // stored phase, so the two join without a jump. The running phase
        // stays.
        synthesised = freqAt(g->startBlock);
        const double p =
            harmonicBlockPhase(g, static_cast<int>(harmonic), g->startBlock, static_cast<int>(layer));
        // Goes back by the angle that n samples cover: 441 samples of 100 Hz at 44100 are one full
        // turn, so the start equals the stored phase.
        const double start = p != kTQNoPhaseValue ? TQ2PIAngleRange(p - n / rate * synthesised * kTwoPi) : 0.0;
        if (live)
          crossmixSamplesToWaveform(wave, B, s0 + shift, n, n, static_cast<float>(synthesised),
                                    static_cast<float>(start), Amid, stereo, 1, table, fraction);
      } else {
        const double f = freqAt(i);
        synthesised = f;
        const double p =
            harmonicBlockPhase(g, static_cast<int>(harmonic), static_cast<int32_t>(i), static_cast<int>(layer));
        // lacksPhases has ruled out sounding blocks without a phase, so a block that fails this
        // test is silent. These calls pass one channel, so the stereo position has no effect.
        if (p != kTQNoPhaseValue) {
          if (live)
            crossmixSamplesToWaveform(wave, B, s0 + shift, n, n, static_cast<float>(f), static_cast<float>(p), Amid,
                                      stereo, 1, table, fraction);
          // Leaves the phase reached at the block's end, ready for the caller to hand to a
          // following group.
          running = p + n / rate * f * kTwoPi;
        } else if (a0 == 0) {
          running = n / rate * f * kTwoPi;
        }
      }
    }
    fPrev = synthesised;
    fCur = fNext;
  }
}

// phases, when given, needs an entry for each harmonic of the group; without it every harmonic
// starts from 0. Only the stored-phase way uses channels. The result is 1 in all cases, also when
// there is nothing to play.
int superimposeWaveWithHarmonicGroup(float* wave, HarmonicGroup* g, uint32_t track, uint32_t bufferFirst,
                                     uint32_t bufferEnd, uint8_t fadeMode, double* phases, HarmonicGroup* previous,
                                     HarmonicGroup* next, uint32_t previousOffset, uint32_t nextOffset,
                                     float durationScale, uint32_t layer, uint32_t amplitudeFactor, uint32_t channels,
                                     double** slots, GroupWaveOptions options) {
  if (!wave || !g) return 1;
  // One sounding block of harmonic 0 without a phase in layer 0 sends all harmonics down the
  // running-phase way.
  bool followPitch = false;
  for (int32_t b = g->startBlock; b < g->endBlock && !followPitch && g->nHarmonics > 0; ++b)
    followPitch = !hasPhase(g, 0, b, 0) && harmonicBlockAmp(g, 0, b, 0, static_cast<int>(track)) > 0;
  for (uint32_t h = 0; h < g->nHarmonics; ++h) {
    const HarmonicMultiple* hm = g->harmonics[h];
    // Harmonics can differ in their number of layers; one that lacks this layer adds nothing.
    if (!hm || static_cast<int>(layer) >= harmonicLayers(*hm) || (options.selectedOnly && !hm->selected)) continue;
    if (followPitch) {
      double running = phases ? phases[h] : 0.0;
      createHarmonicWave(wave, g, h, track, bufferFirst, bufferEnd, options.keepPhasedStart, running, fadeMode,
                         previous, next, previousOffset, nextOffset, 0, 0, durationScale, layer, amplitudeFactor,
                         slots);
      if (phases) phases[h] = running;
    } else {
      createHarmonicWave_Turbo(wave, g, h, track, bufferFirst, bufferEnd, durationScale, layer, amplitudeFactor,
                               channels, QuietEndBlocks::LeftOut, slots);
    }
  }
  return 1;
}

// Layers spread in steps of a sixth of a block, alternately before and after layer 0, up to half a
// block. Any other number is not shifted.
double TQGetSkeletonWaveShift(int layer) {
  switch (layer) {
    case 1: return -1.0 / 6;
    case 2: return 1.0 / 6;
    case 3: return -1.0 / 3;
    case 4: return 1.0 / 3;
    case 5: return -0.5;
    case 6: return 0.5;
    default: return 0.0;
  }
}
