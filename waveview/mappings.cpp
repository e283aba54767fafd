// mappings.cpp - the wave view's coordinate mappings (see mappings.h).
// Diatonic positions are measured in lines, a sharp or flat half a line
// above or below its letter; frequencies between two semitones are placed
// between their lines. The diatonic y of a frequency is cached at 1/16 Hz
// for the layout last used, since every paint converts many of them.
#include "waveview/mappings.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "audio_io/wave_export.h"
#include "audio_io/wave_loader.h"
#include "harmonics/group_effects.h"
#include "score/generate/clef_choice.h"
#include "song/frequency_records.h"
#include "song/harmonic_group.h"
#include "song/note_blocks.h"
#include "song/note_queries.h"
#include "song/sample_blocks.h"
#include "song/song_model.h"
#include "spectrum/recognition.h"
#include "waveview/display_defaults.h"

// Each entry holds the letter, the number of lines to climb to reach the next semitone, and the
// accidental. C to C sharp climbs 0 and C sharp to D climbs 1. The twelve steps add up to 7, the
// lines of an octave, and calculateDiatonicLineAndAccidental relies on that sum.
const TQDiatonicName diatonicNoteNoKey[12] = {
    {'C', 0, 0}, {'C', 1, 1}, {'D', 1, 0}, {'E', 0, -1}, {'E', 1, 0},  {'F', 0, 0},
    {'F', 1, 1}, {'G', 0, 0}, {'G', 1, 1}, {'A', 1, 0},  {'B', 0, -1}, {'B', 1, 0},
};

namespace {

constexpr float kTuning = 440.0f;              // Hz of A4
constexpr int32_t kHScrollBarHeight = 16;      // pixels
constexpr uint32_t kScaleDiatonic = 16;        // g_TQScaleMode bits
constexpr uint32_t kScaleFrequency = 32;
constexpr int kCacheEntries = 40000;  // 1/16 Hz steps below 2500 Hz
// Rows are stored as 16-bit patterns, so a y of -1 looks like an empty entry and is simply
// computed again each time.
constexpr uint16_t kCacheEmpty = 0xFFFF;
constexpr int kMaxHalvings = 100;  // far beyond a float's precision
constexpr uint32_t kNoteModeBlocks = 4;  // g_TQNoteMode bits
constexpr uint32_t kNoteModeBends = 8;
constexpr float kNoFrequencyLow = 96000.0f;  // Hz: above any measured frequency

const char* const kNoteNames[12] = {"C", "C#/Db", "D", "D#/Eb", "E", "F", "F#/Gb", "G", "G#/Ab", "A", "A#/Bb", "B"};

// The rows are valid for one H, DL and DH only; convertFrequencyToDiatonicY empties the array when
// it is asked for another layout.
struct DiatonicYCache {
  std::array<uint16_t, kCacheEntries> y;
  int32_t H = 0;
  uint8_t DL = 0, DH = 0;
  DiatonicYCache() { y.fill(kCacheEmpty); }
};
DiatonicYCache g_diatonicYCache;

// Lines between DL and DH; a single line counts as one so that a range of
// one line maps onto the bottom of the area instead of dividing by zero.
float lineSpan(uint8_t DL, uint8_t DH) { return DH > DL ? static_cast<float>(DH - DL) : 1.0f; }

// Line DL lands on the bottom of the area and DH on its top. With H 300, DL 20 and DH 50, position
// 35 lies 300 * 15 / 30 = 150 pixels above the bottom.
int32_t diatonicPositionToY(float position, int32_t H, uint8_t DL, uint8_t DH) {
  return waveviewBaseY() + H - static_cast<int32_t>(std::trunc(H * (position - DL) / lineSpan(DL, DH)));
}

int cacheIndex(float frequency) {
  // 440 Hz gives index 7040. Zero, negative and NaN frequencies fail the comparison, as do those
  // from 2500 Hz up; they get -1 and bypass the cache.
  const float k = 16.0f * frequency;
  return k > 0.0f && k < kCacheEntries ? static_cast<int>(k) : -1;
}

// The y of the scale mode: the diatonic or the frequency-scale y, their
// integer mean while a scale transition shows both, 0 with neither.
template <class Diatonic, class Log>
int32_t byScaleMode(Diatonic diatonicY, Log logY) {
  int32_t sum = 0, count = 0;
  // Each mapping is called only if its bit is set, so the diatonic cache is left alone in the pure
  // frequency scale. Rows 200 and 301 average to 250.
  if (g_TQScaleMode & kScaleDiatonic) sum += diatonicY(), ++count;
  if (g_TQScaleMode & kScaleFrequency) sum += logY(), ++count;
  return count ? sum / count : 0;
}

float snapToSemitone(float f) { return getFrequencyFromSemitone(getSemitoneFromFrequency(f, kTuning), kTuning); }

}  // namespace

// The window argument is ignored and waveviewWin is measured. The scroll bar's 16 pixels are taken
// off the bottom, so a client height of 500 is reported as 484.
int GetWaveviewWinClientRect(WindowRef, RECT* rect) {
  const int result = GetClientRect(waveviewWin, rect);
  if (rect) rect->bottom -= kHScrollBarHeight;
  return result;
}

int32_t TQWaveStripHeight() {
  // The strip needs all of these conditions: no recording, redraw entries present, and a current
  // track flagged as without rhythm. Otherwise it takes up no height and the frequency area moves
  // up.
  const bool strip = !TQRecording() && g_TQWaveRedrawEntries && g_TQWaveRedrawNEntries &&
                     (TQCurrentTrack().flags & kTQTrackWithoutRhythm);
  return strip ? g_TQDisplay_WaveHeight : 0;
}

int32_t TQWaveviewNotationHeight() {
  // Only a song of exactly one track can lose its notation. With two or more tracks the height is
  // kept, even if each is flagged.
  const bool noNotation = tunewrightTracks.nTracks == 1 && (tunewrightTracks.track[0].flags & kTQTrackWithoutRhythm);
  return noNotation ? 0 : g_TQDisplay_NotationHeight;
}

// This is the top of the frequency area. The y mappings here add it and their inverses subtract
// it, so both directions move together when the wave strip appears or goes.
int32_t waveviewBaseY() { return TQWaveStripHeight() + g_TQDisplay_TopBorder; }

// The steps depend on each other: the limits are snapped to semitones, the lines come from the
// snapped limits, H from the lines, and S from the final H. Changing the order would make the two
// scales disagree about the area's ends.
void setupWaveviewDisplayRanges(int32_t& H, float& FL, float& FH, float& S, float& L0, uint8_t& DL, uint8_t& DH,
                                int8_t& accidental, float& deviation) {
  RECT client;
  GetWaveviewWinClientRect(waveviewWin, &client);
  const TunewrightTrack& track = TQCurrentTrack();
  // A setting of -1 means that no limit is set. The fallback is the track's own range, or, without
  // DrawLogFFT, half a bin up to half the sample rate, such as 22050 Hz at 44100. Starting at half
  // a bin rather than 0 keeps the logarithm below finite.
  if (g_TQDisplay_MinFrequency != -1)
    FL = static_cast<float>(g_TQDisplay_MinFrequency);
  else
    FL = DrawLogFFT ? track.minFrequency : track.ftBinSpacing / 2.0f;
  if (g_TQDisplay_MaxFrequency != -1)
    FH = static_cast<float>(g_TQDisplay_MaxFrequency);
  else
    FH = DrawLogFFT ? track.maxFrequency : track.waveFormat.samplesPerSec / 2.0f;
  FL = snapToSemitone(FL);
  FH = snapToSemitone(FH);

  int line = 0, acc = 0;
  float dev = 0.0f;
  // Key and transposition are passed as 0, so transposing does not change the range shown.
  convertFrequencyToDiatonic(FL, 0, 0, line, acc, dev);
  DL = static_cast<uint8_t>(line);
  // This call overwrites acc and dev, so the accidental and deviation handed back belong to FH.
  convertFrequencyToDiatonic(FH, 0, 0, line, acc, dev);
  DH = static_cast<uint8_t>(line);
  accidental = static_cast<int8_t>(acc);
  deviation = dev;

  // A line takes three pixels at zoom 1, so 40 lines at zoom 2 give 240.
  const int32_t zoomed = static_cast<int32_t>(std::trunc((DH - DL) * waveviewFreqZoom * 3.0f));
  if (!waveviewFreqZoomFit) {
    H = zoomed;
  } else {
    const int32_t notation = TQWaveviewNotationHeight();
    // waveviewBaseY() already contains the top border, so it is subtracted there to leave just the
    // strip's height; the border is then counted once.
    H = client.bottom - (waveviewBaseY() - g_TQDisplay_TopBorder) - notation - g_TQDisplay_TopBorder -
        g_TQDisplay_BottomBorder;
    // Fitting to the window can only enlarge the picture; it never goes below the height the zoom
    // asks for.
    H = std::max(H, zoomed);
  }
  H = std::clamp(H, g_TQDisplay_MinFFTHeight, g_TQDisplay_MaxFFTHeight);
  L0 = std::log(FL);
  const float range = std::log(FH) - L0;
  // S is pixels per unit of natural logarithm, chosen so that FH lands exactly H pixels above FL.
  // It must use the clamped H. An empty range falls back to H instead of dividing by zero.
  S = range > 0.0f ? H / range : static_cast<float>(H);
}

// The layout is a snapshot of the track, zoom and window. Build a new one after any of these
// change, or rows and frequencies will no longer match the picture.
TQFrequencyLayout::TQFrequencyLayout() {
  int8_t accidental = 0;
  float deviation = 0;
  setupWaveviewDisplayRanges(H, FL, FH, S, L0, DL, DH, accidental, deviation);
  key = TQCurrentTrack().keySignature;
  transposition = g_TQCurrentTransposition;
}

int32_t TQFrequencyLayout::rowOf(float frequency) const {
  return convertFrequencyToY(frequency, key, transposition, H, FL, FH, S, L0, DL, DH);
}

float TQFrequencyLayout::frequencyAt(int32_t y) const {
  return convertYToFrequency(y, key, transposition, H, FL, FH, S, L0, DL, DH);
}

void calculateDiatonicLineAndAccidental(int semitone, int, int transposition, int& line, int& accidental) {
  const int q = semitone / 12, r = semitone % 12;
  // The added 24 keeps the table index from going negative for transpositions down to -24 without
  // changing the remainder.
  const int shift = transposition + 24;
  line = 7 * q;
  for (int i = 0; i < r; ++i) line += diatonicNoteNoKey[(shift + i) % 12].step;
  accidental = diatonicNoteNoKey[(r + shift) % 12].accidental;
}

int convertSemitoneToDiatonic(int semitone, int keySignature, int transposition, int& line, int& accidental,
                              float& deviation, const Clef* clef) {
  calculateDiatonicLineAndAccidental(semitone, keySignature, transposition, line, accidental);
  deviation = 0.0f;
  // Without a clef the line is absolute. With one it becomes relative to the clef: semitone 69
  // with kind 0 and octave 0 gives 40 - 25 = 15. A kind or octave mark outside its table adds
  // nothing.
  if (clef) {
    static constexpr int kKindShift[9] = {0, -2, 0, 2, 4, 6, 8, 10, 12};  // by clef kind 0 .. 8
    // Seven lines make an octave, so these move a note by one or two octaves either way.
    static constexpr int kOctaveShift[5] = {0, 7, -7, 14, -14};           // by octave mark 0 .. 4
    if (clef->kind >= 0 && clef->kind < 9) line += kKindShift[clef->kind];
    if (clef->octave >= 0 && clef->octave < 5) line += kOctaveShift[clef->octave];
    line -= 25;
  }
  return semitone;
}

int convertFrequencyToDiatonic(float frequency, int keySignature, int transposition, int& line, int& accidental,
                               float& deviation) {
  static const double log10Of2 = std::log10(2.0);
  const int s = getSemitoneFromFrequency(frequency, kTuning);
  calculateDiatonicLineAndAccidental(s, keySignature, transposition, line, accidental);
  // This is the exact pitch in semitones minus the nearest whole one found above; positive means
  // sharp. 440 Hz gives 12 * 5 + 9 = 69 and so 0, while 450 Hz lies about 0.39 above it.
  deviation = static_cast<float>(12.0 * std::log10(frequency * 32.0 / kTuning) / log10Of2 + 9.0 - s);
  return s;
}

// The text buffer must hold kTQNoteNameLength units; longer names are cut and still terminated. A
// negative sum of semitone and offset gives an empty text. Semitone 70 becomes "A#/Bb4" without a
// naming table and "Bb4" with diatonicNoteNoKey.
void GetNoteNameFromSemitones(int semitone, int offset, char16_t* text, bool withOctave,
                              const TQDiatonicName* naming) {
  const int n = semitone + offset;
  text[0] = 0;
  if (n < 0) return;
  char name[8];
  if (naming) {
    const TQDiatonicName& entry = naming[n % 12];
    const char* mark = entry.accidental < 0 ? "b" : entry.accidental > 0 ? "#" : "";
    std::snprintf(name, sizeof name, "%c%s", entry.letter, mark);
  } else {
    std::snprintf(name, sizeof name, "%s", kNoteNames[n % 12]);
  }
  char out[32];
  if (withOctave)
    std::snprintf(out, sizeof out, "%s%d", name, n / 12 - 1);
  else
    std::snprintf(out, sizeof out, "%s", name);
  int i = 0;
  for (; out[i] && i < kTQNoteNameLength - 1; ++i) text[i] = static_cast<char16_t>(out[i]);
  text[i] = 0;
}

// This is the whole-line form in integer arithmetic, in which a fraction of a pixel is dropped.
// With H 300 and 40 lines, the first line above DL is 7 pixels up.
int32_t convertDiatonicLineToY(int line, int32_t H, uint8_t DL, uint8_t DH) {
  const int span = DH > DL ? DH - DL : 1;
  return waveviewBaseY() + H - (H * (line - DL)) / span;
}

int32_t convertSemitoneToDiatonicY(int semitone, int keySignature, int transposition, int32_t H, uint8_t DL,
                                   uint8_t DH) {
  int line = 0, accidental = 0;
  float deviation = 0.0f;
  convertSemitoneToDiatonic(semitone, keySignature, transposition, line, accidental, deviation);
  // The accidental is left out on purpose of the letter's line: semitone 70, named B flat, sits on
  // the line of B, whereas convertFrequencyToDiatonicY puts the same pitch half a line lower.
  return diatonicPositionToY(static_cast<float>(line), H, DL, DH);
}

int32_t convertFrequencyToDiatonicY(float frequency, int keySignature, int transposition, int32_t H, uint8_t DL,
                                    uint8_t DH, bool noCache) {
  DiatonicYCache& cache = g_diatonicYCache;
  const int index = cacheIndex(frequency);
  if (!noCache) {
    if (cache.H != H || cache.DL != DL || cache.DH != DH) {
      cache.y.fill(kCacheEmpty);
      cache.H = H, cache.DL = DL, cache.DH = DH;
    }
    // The cast through int16_t brings back the sign of rows above the window's top.
    if (index >= 0 && cache.y[index] != kCacheEmpty) return static_cast<int16_t>(cache.y[index]);
  }
  int line = 0, accidental = 0;
  float deviation = 0.0f;
  const int s = convertFrequencyToDiatonic(frequency, keySignature, transposition, line, accidental, deviation);
  const float p = line + accidental / 2.0f;
  int nLine = 0, nAccidental = 0;
  float unused = 0.0f;
  // The neighbour is taken on the side to which the frequency deviates, so the interpolation runs
  // between the two semitones that enclose it.
  convertSemitoneToDiatonic(deviation >= 0 ? s + 1 : s - 1, keySignature, transposition, nLine, nAccidental, unused);
  const float q = nLine + nAccidental / 2.0f;
  const float position = deviation >= 0 ? p + (q - p) * deviation : p + (p - q) * deviation;
  const int32_t y = diatonicPositionToY(position, H, DL, DH);
  // Rows that do not fit in 16 bits are not stored and are computed on every call.
  if (index >= 0 && y >= INT16_MIN && y <= INT16_MAX) cache.y[index] = static_cast<uint16_t>(y);
  return y;
}

// The interpolated mapping has no simple inverse, so the frequency is found by bisection between
// low and high. It relies on y falling as frequency rises.
float convertDiatonicYToFrequency(int32_t y, int keySignature, int transposition, int32_t H, uint8_t DL, uint8_t DH,
                                  float low, float high) {
  auto Y = [&](float f) { return convertFrequencyToDiatonicY(f, keySignature, transposition, H, DL, DH, true); };
  int32_t yl = Y(low), ym = Y((low + high) / 2.0f), yh = Y(high);
  // A row below the position of low or above that of high is clamped to that end of the range.
  if (yl < y) return low;
  if (yh > y) return high;
  for (int i = 0; i < kMaxHalvings; ++i) {
    const float mid = (low + high) / 2.0f;
    // A smaller y is a higher pitch, so a midpoint at or above the target row means that the
    // target is no higher than mid.
    if (ym <= y) {
      // The target lies in the lower half.
      high = mid;
      const float q = (mid + low) / 2.0f;
      ym = Y(q);
      yh = Y(mid);
      // The new midpoint and the upper end share a row, so the search stops here; the other branch
      // does the same with the lower end.
      if (ym == yh) return q;
    } else {
      yl = Y(mid);
      const float q = (high + mid) / 2.0f;
      ym = Y(q);
      if (yl == ym) return q;
      low = mid;
    }
    // Once the ends are at most one pixel apart, the middle is as exact as the display can tell.
    if (yl - yh <= 1) return (low + high) / 2.0f;
    if (yl < y) return low;
    if (yh > y) return high;
  }
  return (low + high) / 2.0f;
}

int32_t convertFrequencyToLogY(float frequency, int32_t H, float S, float L0) {
  // Zero and negative frequencies have no logarithm. They yield -1, which is not a position on the
  // scale. Otherwise an octave always spans S * 0.693 pixels, about 69 when S is 100.
  if (frequency <= 0.0f) return -1;
  return waveviewBaseY() + H - static_cast<int32_t>(std::trunc((std::log(static_cast<double>(frequency)) - L0) * S));
}

float convertLogYToFrequency(int32_t y, int32_t H, float S, float L0) {
  return std::exp(static_cast<float>(waveviewBaseY() + H - y) / S + L0);
}

int32_t convertSemitoneToLogY(int semitone, int32_t H, float S, float L0) {
  // Negative semitones are raised to 0, since the cast to unsigned would turn them into huge
  // numbers. calcTQNoteYRange can ask for -1, the lower neighbour of pitch 0.
  return convertFrequencyToLogY(getFrequencyFromSemitone(static_cast<uint32_t>(std::max(semitone, 0)), kTuning), H,
                                S, L0);
}

int32_t convertFrequencyToLinearY(float frequency, int32_t H, float FL, float FH) {
  const float range = FH > FL ? FH - FL : 1.0f;
  return waveviewBaseY() + H - static_cast<int32_t>(std::trunc(H * (frequency - FL) / range));
}

int32_t convertSemitoneToLinearY(int semitone, int32_t H, float FL, float FH) {
  return convertFrequencyToLinearY(getFrequencyFromSemitone(static_cast<uint32_t>(std::max(semitone, 0)), kTuning), H,
                                   FL, FH);
}

float convertLinearYToFrequency(int32_t y, int32_t H, float FL, float FH) {
  // The 1 makes the last row inside the area, waveviewBaseY() + H - 1, map to FL. The maximum
  // avoids dividing by a zero height.
  return FL + static_cast<float>(waveviewBaseY() - y - 1 + H) * (FH - FL) / static_cast<float>(std::max(H, 1));
}

int semitoneFromDiatonicLine(int line) {
  // The semitones of C, D, E, F, G, A and B: the inverse of the naming
  // table, so that a line's semitone is named on that line again.
  static constexpr int kLineSemitone[7] = {0, 2, 4, 5, 7, 9, 11};
  const int octave = line >= 0 ? line / 7 : -((6 - line) / 7);
  return 12 * octave + kLineSemitone[line - 7 * octave];
}

int getLowestRecognisableFrequency(float resolution, float& frequency) {
  static const std::array<float, 128> semitones = [] {
    std::array<float, 128> t{};
    for (int i = 0; i < 128; ++i) t[i] = 13.75f * std::pow(2.0f, (i - 9) / 12.0f);
    return t;
  }();
  // Semitones widen with pitch, so the first one whose half distance to the next reaches the
  // resolution is the lowest. At 1 Hz, semitone 24 has 0.97 and fails, semitone 25 has 1.03 and is
  // returned with about 34.65 Hz. If none qualifies, the result is 128 with 40000 Hz.
  for (int i = 0; i < 127; ++i)
    if ((semitones[i + 1] - semitones[i]) / 2 >= resolution) {
      frequency = semitones[i];
      return i;
    }
  frequency = 40000.0f;
  return 128;
}

float TQPitchRecognitionError(float frequency) {
  constexpr float kFineFrom = 65.0f;  // Hz: a sixteenth of a semitone from here up
  // The tolerance is in Hz and grows with the frequency, because a semitone's width does too.
  // Below 65 Hz the divisor depends on g_TQSemitoneDivisions.
  if (frequency >= kFineFrom) return frequency / sixteenthSemitoneDivisor;
  return frequency / (g_TQSemitoneDivisions <= 1.5f ? semitoneDivisor : eighthSemitoneDivisor);
}

int32_t convertFrequencyToY(float frequency, int keySignature, int transposition, int32_t H, float, float, float S,
                            float L0, uint8_t DL, uint8_t DH) {
  return byScaleMode([&] { return convertFrequencyToDiatonicY(frequency, keySignature, transposition, H, DL, DH); },
                     [&] { return convertFrequencyToLogY(frequency, H, S, L0); });
}

int32_t convertSemitoneToY(int semitone, int keySignature, int transposition, int32_t H, float, float, float S,
                           float L0, uint8_t DL, uint8_t DH) {
  return byScaleMode([&] { return convertSemitoneToDiatonicY(semitone, keySignature, transposition, H, DL, DH); },
                     [&] { return convertSemitoneToLogY(semitone, H, S, L0); });
}

float convertYToFrequency(int32_t y, int keySignature, int transposition, int32_t H, float FL, float FH, float S,
                          float L0, uint8_t DL, uint8_t DH) {
  // The diatonic bit is tested first and decides alone when both scales are on; nothing is
  // averaged here. With neither bit the result is 0.
  if (g_TQScaleMode & kScaleDiatonic)
    return convertDiatonicYToFrequency(y, keySignature, transposition, H, DL, DH, FL, FH);
  if (g_TQScaleMode & kScaleFrequency) return convertLogYToFrequency(y, H, S, L0);
  return 0.0f;
}

namespace {

// The lowest and highest non-zero frequency a pitch was measured at over
// blocks [b0, b1): from its harmonic group (blocks counted from the note's
// start at noteBlock), else from the track's detected frequencies.
void measuredFrequencyRange(int pitch, const HarmonicGroup* group, int32_t noteBlock,
                            int32_t b0, int32_t b1, float& lowest, float& highest) {
  const TunewrightTrack& track = TQCurrentTrack();
  // These starting values remain if no block has a frequency, which leaves lowest above highest.
  lowest = kNoFrequencyLow;
  highest = 0.0f;
  for (int32_t b = b0; b < b1; ++b) {
    float f = 0.0f;
    if (group) {
      f = harmonicBlockFreq(group, 0, b - noteBlock);
    } else if (track.ftDetected && b >= static_cast<int32_t>(track.ftFirstBlockInMem) &&
               b < static_cast<int32_t>(track.ftEndBlockInMem)) {
      // The array holds only the blocks in memory and starts at ftFirstBlockInMem, hence the range
      // test before this and the subtraction in the index.
      const DetectedFrequencies& detected = track.ftDetected[b - track.ftFirstBlockInMem];
      if (pitch >= 0 && static_cast<uint32_t>(pitch) < detected.nEntries) f = detected.entries[pitch].frequency;
    }
    // Zero means that nothing was measured in the block; counting it would pull the lowest
    // frequency down to 0.
    if (f == 0.0f) continue;
    lowest = std::min(lowest, f);
    highest = std::max(highest, f);
  }
}

}  // namespace

void calcTQNoteYRange(const NotesFound& note, int pitch, float startTime, float endTime, int32_t& bottom, int32_t& top,
                      int keySignature, int transposition, int32_t H, float FL, float FH, float S, float L0,
                      uint8_t DL, uint8_t DH, bool withEffects) {
  // For a pitch the note does not have, bottom and top keep the caller's values, as they do when
  // neither mode bit is set. Callers should initialise them.
  if (pitch < 0 || pitch >= note.nPitches) return;
  // std::clamp needs its lower bound not to exceed the upper one; the maximum guarantees that even
  // for a note whose end precedes its start.
  float t0 = std::clamp(startTime, note.startTime, std::max(note.startTime, note.endTime));
  float t1 = std::clamp(endTime, note.startTime, std::max(note.startTime, note.endTime));
  if (t1 < t0) std::swap(t0, t1);
  const bool diatonic = g_TQScaleMode & kScaleDiatonic;

  if (g_TQNoteMode & kNoteModeBlocks) {
    const int m = note.pitch[pitch].midiPitch;
    if (diatonic) {
      const int32_t y0 = convertSemitoneToDiatonicY(m, keySignature, transposition, H, DL, DH);
      bottom = y0 + 1 + g_TQDiatonicStavelineGap / 2;
      top = y0 - g_TQDiatonicStavelineGap / 2;
    } else {
      bottom = convertSemitoneToY(m - 1, 0, 0, H, FL, FH, S, L0, DL, DH) + 4;
      top = convertSemitoneToY(m + 1, 0, 0, H, FL, FH, S, L0, DL, DH) - 3;
    }
    // The block keeps the middle half.
    const int32_t e = (top - bottom) / 4;
    bottom += e;
    top -= e;
  }
  // With the bends bit set, the measured range below replaces the block's extent computed above.
  if (!(g_TQNoteMode & kNoteModeBends)) return;

  const TunewrightTrack& track = TQCurrentTrack();
  const HarmonicGroup* group = note.pitch[pitch].harmonicGroup;
  const int32_t noteBlock = static_cast<int32_t>(sampleBlockFromTime(note.harmonicStartTime));
  int32_t lo, hi;
  int32_t b0, b1;
  if (!group) {
    lo = static_cast<int32_t>(track.ftFirstBlockInMem);
    hi = static_cast<int32_t>(track.ftEndBlockInMem);
    b0 = static_cast<int32_t>(sampleBlockFromTime(t0));
    b1 = static_cast<int32_t>(sampleBlockFromTime(t1));
  } else {
    getTQNoteHarmonicStartAndEndBlocks(&note, pitch, &lo, &hi, false);
    const float k = TQNoteDurationScale(&note);
    // Dividing by the duration scale turns displayed time back into the group's own time: at a
    // scale of 2, one second into the note reads the blocks half a second in.
    b0 = noteBlock + static_cast<int32_t>(sampleBlockFromTime((t0 - note.startTime) / k));
    b1 = noteBlock + static_cast<int32_t>(sampleBlockFromTime((t1 - note.startTime) / k));
  }
  b0 = std::clamp(b0, lo, std::max(lo, hi));
  b1 = std::clamp(b1, lo, std::max(lo, hi));
  // At least one block must be read. With hi at 20, an empty range at 20 becomes 19 to 20, and one
  // at 12 becomes 12 to 13.
  if (b1 <= b0) {
    if (b0 + 1 > hi)
      b0 = b1 - 1;
    else
      b1 = b0 + 1;
  }

  HarmonicGroup* effected = nullptr;
  if (withEffects && group && TQContainsFrequencyEffects(group)) {
    // The effects go into a separate group that this function must release. If none is returned,
    // the unaffected group is measured instead.
    effected = TQFrequencyEffectedHarmonicGroup(group, TQNoteDurationScale(&note));
    if (effected) group = effected;
  }
  float lowest = 0.0f, highest = 0.0f;
  measuredFrequencyRange(pitch, group, noteBlock, b0, b1, lowest, highest);
  // The release has to wait until the measurement is done, because group points at the same
  // object.
  if (effected) {
    deleteHarmonicGroup(effected, false, false);
    std::free(effected);
  }

  if (diatonic) {
    // The lowest frequency gives the bottom edge and the highest the top. The added pixels keep
    // even a perfectly steady pitch several rows high.
    bottom = convertFrequencyToDiatonicY(lowest, keySignature, transposition, H, DL, DH) + 4;
    top = convertFrequencyToDiatonicY(highest, keySignature, transposition, H, DL, DH) - 7;
  } else {
    bottom = convertFrequencyToY(lowest, keySignature, transposition, H, FL, FH, S, L0, DL, DH) + 3;
    top = convertFrequencyToY(highest, keySignature, transposition, H, FL, FH, S, L0, DL, DH) - 6;
  }
}
