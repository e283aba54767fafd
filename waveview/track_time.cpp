// track_time.cpp - the wave view's track time scaling and bar divisions
// (see track_time.h).
#include "waveview/track_time.h"

#include <cmath>

#include "song/bars.h"
#include "song/sample_blocks.h"
#include "song/song_model.h"
#include "waveview/display_defaults.h"

namespace {

// Maps times between the tracks' barline axes and works out bar positions for drawing.
// scaleTimeForTrack does the mapping from one bar to the bar of the same number;
// scaleTimeForCurrentTrack blends two of its results during a track transition, and the song
// length goes through that in note mode. The bar lookup and the beat lines read the barlines and
// the time signature directly. Nothing here changes the song.
constexpr uint32_t kBendMode = 8;           // g_TQNoteMode bit
constexpr uint32_t kNoteMode = 4;           // g_TQNoteMode bit
constexpr float kBarlineTolerance = 0.001f;  // seconds
constexpr double kNoteBarTolerance = 0.0001;  // seconds
constexpr double kHalfPi = 1.570795;

const TunewrightTrack& trackAt(unsigned index) { return tunewrightTracks.track[index]; }

}  // namespace

float scaleTimeForTrack(float t, unsigned toTrack, unsigned fromTrack) {
  const TunewrightTrack& from = trackAt(fromTrack);
  if ((g_TQNoteMode & kBendMode) || from.nBarlines == 0) return t;
  // n is the source bar holding t. Times before the first barline use bar 0 and times past the
  // last use the last bar, so both extend in a straight line. With barlines at 2, 3 and 4, t =
  // 2.9995 falls in bar 2, as the tolerance reaches past 3.
  uint32_t n = 0;
  if (t + kBarlineTolerance >= from.barlineTime[0]) {
    n = from.nBarlines - 1;
    for (uint32_t i = 0; i < from.nBarlines; ++i)
      if (from.barlineTime[i] > t + kBarlineTolerance) {
        n = i;
        break;
      }
  }
  const float g = n == 0 ? from.scoreStart : from.barlineTime[n - 1];
  const float h = from.barlineTime[n];
  const TunewrightTrack& to = trackAt(toTrack);
  float m, o;
  if (to.nBarlines > n) {
    m = n == 0 ? to.scoreStart : to.barlineTime[n - 1];
    o = to.barlineTime[n];
  } else {
    const float d = static_cast<float>(TQCalcBarDuration(false));
    const uint32_t k = to.nBarlines;
    // The target has no bar n, so bars of the calculated duration are added after its last
    // barline. With two barlines, the last at 4 s, and d = 2, bar 3 runs from 6 to 8.
    m = k == 0 ? n * d : (static_cast<float>(n) - k) * d + to.barlineTime[k - 1];
    o = m + d;
  }
  // A source bar of no length (a barline on the score start or on the one
  // before it) maps its time onto the target bar's start.
  if (h == g) return m;
  return (t - g) * (o - m) / (h - g) + m;
}

float scaleTimeForCurrentTrack(float t, unsigned track) {
  if (g_TQTrackTransitionPos == 0) return track == g_TQCurrentTrack ? t : scaleTimeForTrack(t, g_TQCurrentTrack, track);
  const float b = scaleTimeForTrack(t, g_TQTrackTransitionPrevTrack, track);
  const float c = scaleTimeForTrack(t, g_TQCurrentTrack, track);
  const float p = static_cast<float>(g_TQTrackTransitionPos);
  // The weight of the previous axis is 1 - cos of an angle that grows with the position. With 8
  // transitions, position 8 gives about 0.83 and position 1 about 0.015.
  const float w =
      static_cast<float>(std::sin(static_cast<double>(p * static_cast<float>(kHalfPi) / (g_TQNTrackTransitions + 1) -
                                                      static_cast<float>(kHalfPi)))) +
      1.0f;
  return c - (c - b) * w;
}

float longestTrackDurationScaledForCurrentTrack() {
  const uint32_t L = calcLongestTrack();
  const TunewrightTrack& longest = trackAt(L);
  if ((g_TQNoteMode & kNoteMode) && longest.nBarlines > 0)
    return scaleTimeForCurrentTrack(longest.barlineTime[longest.nBarlines - 1], L);
  return static_cast<float>(sampleBlockEndTime(longest.nSampleBlocks, 0));
}

int getNoteBar(int track, int note) {
  const TunewrightTrack& t = trackAt(static_cast<unsigned>(track));
  if (t.nBarlines == 0) return 0;
  const NotesFound& n = t.notes[note];
  for (uint32_t i = 0; i < t.nBarlines; ++i) {
    const double start = i == 0 ? t.scoreStart : t.barlineTime[i - 1];
    // In bar 0 this catches a note that ends before the score start.
    if (n.endTime < start + kNoteBarTolerance) return 0;
    // A start less than the tolerance before a barline belongs to the next bar: 1.99995 against a
    // barline at 2 gives bar 1.
    if (n.startTime <= t.barlineTime[i] - kNoteBarTolerance) return static_cast<int>(i);
  }
  return static_cast<int>(t.nBarlines);
}

int getTQBarDivisions(TQBarDivision* out) {
  const TunewrightTrack& t = TQCurrentTrack();
  const int num = t.timeSigNumerator > 0 ? t.timeSigNumerator : 0;
  const int den = t.timeSigDenominator;
  const float z = waveviewTimeZoom * 0.25f;
  int count = 0;
  auto write = [&](double position, int8_t kind) { out[count++] = TQBarDivision{position, kind}; };
  const bool compound = num >= 6 && num % 3 == 0;
  const int cross = compound ? 2 : 3;
  for (int b = 0; b < num; ++b) {
    if (b > 0) write(static_cast<double>(b) / num, compound && b % 3 == 0 ? 0 : 1);
    int s = 0;
    // The longer the beat, the finer it may be split: half notes up to 16, quarters up to 8,
    // shorter beats up to 4.
    if (den < 3) {
      if (z > 5.999f)
        s = 16;
      else if (z > 3.999f)
        s = 8;
    } else if (den <= 4 && z > 3.999f) {
      s = 8;
    }
    if (s == 0) {
      if (z > 2.999f)
        s = 4;
      else if (z > 1.999f)
        s = 2;
    }
    // In 4/4 at z = 4.5, s is 8: 7 lines in each of 4 beats and 3 beat lines make 31. A compound
    // bar gets its cross line in the middle eighth of each group of three, halving the group.
    if (s) {
      for (int k = 1; k < s; ++k) write((static_cast<double>(k) / s + b) / num, 2);
    } else if (z > 1.499f && (!compound || b % 3 == 1)) {
      for (int k = 1; k < cross; ++k) write((static_cast<double>(k) / cross + b) / num, -1);
    }
  }
  out[count] = TQBarDivision{1.0, 0};
  return count;
}
