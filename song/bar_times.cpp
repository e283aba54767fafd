// bar_times.cpp - bars, barlines, tempo and time conversion (see
// song/bar_times.h).

#include "song/bar_times.h"

#include <algorithm>
#include <cmath>

#include "song/engine_settings.h"
#include "song/note_queries.h"
#include "song/sample_blocks.h"
#include "song/selection.h"
#include "song/song_model.h"
#include "song/view_state.h"
#include "song/waveview_calls.h"

namespace {

// Maps times to bar numbers and back by walking barline arrays in order, and derives tempo, bar
// length, note counts and edit points from the same data. Time lookups pass barlines through
// scaleTimeForCurrentTrack before comparing them with the caller's time, while the note counts and
// tempo use the stored values. The fractional-bar functions work on the track calcLongestTrack
// picks, so a bar number means the same whichever track is current. Apart from TQCalcBarDuration,
// which can store g_TQTempo, the functions here assign nothing to the song or its settings.
constexpr double kTimeTolerance = 0.0001;  // seconds: song times compare within this
constexpr double kBarTolerance = 0.001;    // seconds: bar lookups allow this

// Time-signature factor num x 4 / den x 60 of the current track: seconds per
// bar at a tempo of one beat per minute.
double signatureSeconds() {
  const TunewrightTrack& cur = TQCurrentTrack();
  const double num = static_cast<uint16_t>(cur.timeSigNumerator);
  double den = static_cast<uint16_t>(cur.timeSigDenominator);
  // A zero denominator is read as 4, which keeps the division finite.
  if (den == 0) den = 4;
  // Both 3/4 and 6/8 give 180, so a bar lasts 1.5 s at tempo 120.
  return num * 4.0 / den * 60.0;
}

// Start of bar b of a track (scoreStart for bar 0), unscaled.
double barStartOf(const TunewrightTrack& t, uint32_t bar) { return bar == 0 ? t.scoreStart : t.barlineTime[bar - 1]; }

}  // namespace

double TQEndOfCurrentTrackAudio() {
  if (tunewrightTracks.nTracks == 0) return 0.0;
  return sampleBlockStartTime(TQCurrentTrack().nSampleBlocks);
}

uint32_t calcLongestTrack() {
  const TunewrightTracks& song = tunewrightTracks;
  if (song.nTracks <= 1) return 0;
  uint32_t best = 0;
  for (uint32_t t = 1; t < song.nTracks; ++t)
    if (song.track[t].nBarlines > song.track[best].nBarlines) best = t;
  return best;
}

uint32_t TQGetBarAtTime(double time, double* barStart, double* barEnd, bool useReference) {
  // Both outputs are set before the early returns, so a caller can take -1 to mean that no barline
  // closes the bar.
  if (barStart) *barStart = -1.0;
  if (barEnd) *barEnd = -1.0;
  if (tunewrightTracks.nTracks == 0) return 0;
  const uint32_t ti = useReference ? calcLongestTrack() : g_TQCurrentTrack;
  const TunewrightTrack& t = tunewrightTracks.track[ti];
  if (t.nBarlines == 0) return 0;
  // The block length comes from the current track even when the barlines come from the reference
  // track. With 0.01 s blocks and barlines at 2 and 4, time 1.995 gives a limit of 2.006, so the
  // barline at 2 is passed and the result is bar 1.
  const double limit = time + TQCurrentTrack().sampleBlockDuration + kBarTolerance;
  for (uint32_t b = 0; b < t.nBarlines; ++b) {
    const double line = Waveview_Calls().scaleTimeForCurrentTrack(t.barlineTime[b], ti);
    if (line > limit) {
      if (barStart) *barStart = Waveview_Calls().scaleTimeForCurrentTrack(barStartOf(t, b), ti);
      if (barEnd) *barEnd = line;
      return b;
    }
  }
  return t.nBarlines;
}

float calcFloatBarFromTime(float time) {
  if (g_TQNoteMode & 0x08) return time;
  if (tunewrightTracks.nTracks == 0) return 0.0f;
  const uint32_t ti = calcLongestTrack();
  const TunewrightTrack& t = tunewrightTracks.track[ti];
  const uint32_t n = t.nBarlines;
  if (n == 0) return 0.0f;
  if (time < Waveview_Calls().scaleTimeForCurrentTrack(t.scoreStart, ti)) return -1.0f;
  // Staying 0.001 below n makes truncation give the last closed bar: four barlines yield 3.999,
  // not 4.
  if (time >= Waveview_Calls().scaleTimeForCurrentTrack(t.barlineTime[n - 1], ti))
    return static_cast<float>(n) - 0.001f;
  for (uint32_t b = 0; b < n; ++b) {
    const double start = Waveview_Calls().scaleTimeForCurrentTrack(barStartOf(t, b), ti);
    const double end = Waveview_Calls().scaleTimeForCurrentTrack(t.barlineTime[b], ti);
    // The half-open test puts a time on a barline in the bar it opens, and rules out a zero-length
    // bar before the division. In bar 1 from 2 s to 4 s, time 3 gives 1.5.
    if (start <= time && time < end) return static_cast<float>(b + (time - start) / (end - start));
  }
  return static_cast<float>(n) - 0.001f;
}

float calcTimeFromFloatBar(float bar) {
  if (g_TQNoteMode & 0x08) return bar;
  if (tunewrightTracks.nTracks == 0) return 0.0f;
  const uint32_t ti = calcLongestTrack();
  const TunewrightTrack& t = tunewrightTracks.track[ti];
  const uint32_t n = t.nBarlines;
  if (n == 0) return 0.0f;
  // The tolerance only helps choose the bar: 1.99995 becomes 2.00005 and selects bar 2 instead of
  // the end of bar 1. The interpolation below uses the unshifted value.
  const double shifted = std::max(0.0, static_cast<double>(bar) + kTimeTolerance);
  if (shifted >= n) return static_cast<float>(Waveview_Calls().scaleTimeForCurrentTrack(t.barlineTime[n - 1], ti));
  const uint32_t i = static_cast<uint32_t>(shifted);
  const double start = Waveview_Calls().scaleTimeForCurrentTrack(barStartOf(t, i), ti);
  double end = Waveview_Calls().scaleTimeForCurrentTrack(t.barlineTime[i], ti);
  // A bar whose end precedes its start collapses to zero length, so the result is its start.
  if (end < start) end = start;
  return static_cast<float>(start + (end - start) * (static_cast<double>(bar) - i));
}

double TQCalcProportionTimeThroughBar(double time, bool useReference) {
  double start = -1.0;
  double end = -1.0;
  TQGetBarAtTime(time, &start, &end, useReference);
  if (start == -1.0 || end == -1.0 || end <= start) return 0.0;
  return (time - start) / (end - start);
}

int32_t TQNoteAfterNextBarline(uint32_t note) {
  const TunewrightTrack& t = TQCurrentTrack();
  if (t.nNotes == 0) return -1;
  const int32_t last = static_cast<int32_t>(t.nNotes) - 1;
  if (note >= t.nNotes) return last;
  double end = -1.0;
  // Subtracting a millisecond cancels the one TQGetBarAtTime adds, leaving a lead of one block.
  TQGetBarAtTime(t.notes[note].harmonicEndTime - kBarTolerance, nullptr, &end, false);
  if (end < 0.0) return last;
  for (uint32_t i = note + 1; i < t.nNotes; ++i) {
    if (!TQNotePresent(&t.notes[i], -1, -1.0f)) continue;
    // Returning the first match relies on the notes being in time order; a start up to 1 ms before
    // the barline still counts.
    if (t.notes[i].harmonicStartTime >= end - kBarTolerance) return static_cast<int32_t>(i);
  }
  return last;
}

int32_t TQNoteBeforePreviousBarline(uint32_t note) {
  const TunewrightTrack& t = TQCurrentTrack();
  if (note >= t.nNotes) return -1;
  const uint32_t bar = TQGetBarAtTime(t.notes[note].harmonicStartTime + kBarTolerance, nullptr, nullptr, false);
  if (t.nBarlines == 0) return -1;
  const double start = barStartOf(t, bar > t.nBarlines ? t.nBarlines : bar);
  for (int32_t i = static_cast<int32_t>(note) - 1; i >= 0; --i) {
    if (!TQNotePresent(&t.notes[i], -1, -1.0f)) continue;
    if (t.notes[i].harmonicEndTime <= start + kBarTolerance) return i;
  }
  return -1;
}

uint32_t TQCalcTrackTempo(uint32_t track) {
  if (track >= tunewrightTracks.nTracks) return 120;
  const TunewrightTrack& t = tunewrightTracks.track[track];
  if (t.nBarlines == 0) return 120;
  // The bar durations sum to the span from the score start to the last
  // barline.
  const double mean = (static_cast<double>(t.barlineTime[t.nBarlines - 1]) - t.scoreStart) / t.nBarlines;
  // Written as a negation so that a NaN mean is rejected along with zero and negative ones.
  if (!(mean > 0.0)) return 120;
  // Adding 0.5 rounds to the nearest whole beat: in 4/4 a mean bar of 1.9 s gives 240 / 1.9 =
  // 126.3, stored as 126.
  return static_cast<uint32_t>(signatureSeconds() / mean + 0.5);
}

uint32_t TQCalcSongTempo() {
  for (uint32_t t = 0; t < tunewrightTracks.nTracks; ++t)
    if (tunewrightTracks.track[t].nBarlines > 0) return TQCalcTrackTempo(t);
  return g_TQMetronomeTempo;
}

double TQCalcBarDuration(bool recalculate) {
  // The new tempo stays in g_TQTempo, so later calls without recalculation use it too.
  if (recalculate) g_TQTempo = TQCalcSongTempo();
  const uint32_t tempo = g_TQTempo ? g_TQTempo : 120;
  return signatureSeconds() / tempo;
}

uint32_t notesInBar(uint32_t bar) {
  const TunewrightTrack& t = TQCurrentTrack();
  // A bar number past the end is clamped to the open bar after the last barline.
  const double start = barStartOf(t, bar > t.nBarlines ? t.nBarlines : bar);
  const bool closed = bar < t.nBarlines;
  const double end = closed ? t.barlineTime[bar] : 0.0;
  uint32_t count = 0;
  for (uint32_t i = 0; i < t.nNotes; ++i) {
    const NotesFound& n = t.notes[i];
    if (!TQNotePresent(&n, -1, -1.0f)) continue;
    // Stopping here depends on notes being sorted by start time. The open bar has no end, so there
    // the scan runs through to the last note.
    if (closed && n.startTime >= end - kTimeTolerance) break;
    // A note held over a barline counts in both bars: one from 1.5 to 2.5 s belongs to the bars on
    // either side of 2 s. One ending right at the bar's start is left out.
    if (n.endTime > start + kTimeTolerance) count++;
  }
  return count;
}

uint32_t notesInBarAtTime(float time) {
  const TunewrightTrack& t = TQCurrentTrack();
  // Walks the stored barlines directly, without the one-block lead of TQGetBarAtTime; a barline is
  // passed once the time is 0.1 ms beyond it.
  uint32_t bar = 0;
  while (bar < t.nBarlines && t.barlineTime[bar] <= time - kTimeTolerance) bar++;
  return notesInBar(bar);
}

uint32_t maxNotesInBar(double) {
  const TunewrightTrack& t = TQCurrentTrack();
  const uint32_t den = static_cast<uint16_t>(t.timeSigDenominator);
  if (den == 0) return 0;
  return (16 / den) * static_cast<uint16_t>(t.timeSigNumerator);
}

uint32_t maxNotesInBar(uint32_t bar) {
  const TunewrightTrack& t = TQCurrentTrack();
  double duration = 0.0;
  if (bar < t.nBarlines) duration = t.barlineTime[bar] - barStartOf(t, bar);
  // The double argument selects the overload above; passing a uint32_t would call this function
  // again.
  return maxNotesInBar(duration);
}

uint32_t maxNotesInBarAtTime(float time) { return maxNotesInBar(TQGetBarAtTime(time, nullptr, nullptr, false)); }

float TQCalcInsertionTime(bool fallbackToEnd) {
  // A time selection takes precedence over selected notes; a negative start counts as unset.
  if (g_TQUsingTimeSelection && g_TQSelectedTimeStart >= 0.0f) return g_TQSelectedTimeStart;
  int32_t first = -1;
  int32_t last = -1;
  Waveview_Calls().TQGetSelectedNoteRange(&first, &last);
  const TunewrightTrack& t = TQCurrentTrack();
  if (first >= 0 && static_cast<uint32_t>(first) < t.nNotes) return t.notes[first].harmonicStartTime;
  return fallbackToEnd ? static_cast<float>(TQEndOfCurrentTrackAudio()) : 0.0f;
}

float TQCalcStoppingTime() {
  if (g_TQUsingTimeSelection && g_TQSelectedTimeEnd >= 0.0f) return g_TQSelectedTimeEnd;
  int32_t first = -1;
  int32_t last = -1;
  Waveview_Calls().TQGetSelectedNoteRange(&first, &last);
  const TunewrightTrack& t = TQCurrentTrack();
  if (last >= 0 && static_cast<uint32_t>(last) < t.nNotes) return t.notes[last].harmonicEndTime;
  return static_cast<float>(TQEndOfCurrentTrackAudio());
}

static float scorePoint(float time, float selectedBar) {
  // In the bends mode positions are times, not bars: the end of the audio
  // is its time, not the number of bars.
  if (g_TQNoteMode & 0x08) return time;
  // With nothing selected, TQCalcInsertionTime(true) and TQCalcStoppingTime return the end of the
  // audio. Such a time is not converted; the selected score bar is used, or failing that the full
  // barline count.
  if (time < TQEndOfCurrentTrackAudio() - kBarTolerance) return calcFloatBarFromTime(time);
  if (selectedBar >= 0.0f) return selectedBar;
  if (tunewrightTracks.nTracks == 0) return 0.0f;
  return static_cast<float>(tunewrightTracks.track[calcLongestTrack()].nBarlines);
}

float TQCalcScoreInsertionTime() { return scorePoint(TQCalcInsertionTime(true), g_TQSelectedScoreBarStart); }
float TQCalcScoreStoppingTime() { return scorePoint(TQCalcStoppingTime(), g_TQSelectedScoreBarEnd); }

