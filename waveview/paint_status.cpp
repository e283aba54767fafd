// The end of a wave-view paint (waveview/paint_status.h): the status bar,
// the drawing thresholds raised after a slow paint, and the mode and track
// transitions. The paint holds GlobalDCMutex and the notes lock while this
// runs, so nothing here waits: a transition not due yet installs a one-shot
// event-loop timer, which fires on the main thread outside any paint and
// asks for the paint that carries it on.
#include "waveview/paint_status.h"

#include <algorithm>
#include <cmath>

#include "platform/toolbox/event_loop.h"
#include "runtime/threads/threads.h"
#include "runtime/windows.h"
#include "song/song_model.h"
#include "song/view_state.h"
#include "song/waveview_calls.h"
#include "waveview/display_defaults.h"
#include "waveview/paint_frame.h"
#include "waveview/status_bar.h"

namespace {

constexpr int64_t kModeTransitionTime = 10;   // centiseconds a mode change is shown half done
constexpr int64_t kTrackTransitionTime = 15;  // centiseconds for all the steps of a track change
constexpr uint32_t kSlowPaintCost = 10;       // centiseconds: a slower full-width paint lowers the quality
constexpr int32_t kMaxAmplitudeThreshold = 128;
constexpr float kQuarterTurn = 1.570795f;  // the easing's constant, kept to these places

// The thresholds a paint lowers the quality to: once the amplitude passes
// `above` with the block width at most `widthAtMost`, the width becomes
// `width` and the amplitude `amplitude`.
struct QualityStep {
  int32_t above, widthAtMost, width, amplitude;
};
constexpr QualityStep kQualitySteps[] = {{32, 2, 3, 16}, {48, 3, 4, 32}, {96, 4, 5, 64}};

// The follow-up paint's timer; 0 when none is pending.
tb::EventLoopTimerRef g_followUpTimer = 0;

// Asks, after delay centiseconds, for a redraw of the whole window (whole)
// or of the rectangle (work-area coordinates) of the wave view's window.
void requestFollowUpPaint(int64_t delay, bool whole, int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
  if (g_followUpTimer) tb::RemoveEventLoopTimer(g_followUpTimer);
  g_followUpTimer = tb::InstallEventLoopTimer(static_cast<double>(std::max<int64_t>(delay, 1)) / 100.0, 0.0,
                                              [whole, x0, y0, x1, y1](tb::EventLoopTimerRef) {
                                                g_followUpTimer = 0;
                                                if (!waveviewWin) return;
                                                if (whole)
                                                  Window_ForceWholeRedraw(waveviewWin);
                                                else
                                                  Window_ForceRedraw(waveviewWin, x0, y0, x1, y1);
                                              });
}

bool modeTransitionPending() {
  return g_TQPlaybackTransitionTo != 0 || g_TQNoteTransitionTo != 0 || g_TQScaleTransitionTo != 0;
}

// Measures the paint and lowers the quality of later ones when a paint of
// the whole width would have been slow.
void measurePaint(const TQWaveviewPaint& p) {
  if (g_TQCapturingWave || g_TQLoadingWave || g_TQCapturingMIDI) return;
  const int64_t elapsed = Time_Monotonic() - p.startTick;
  RECT client{};
  GetClientRect(p.window, &client);
  const int32_t clientWidth = client.right - client.left;
  if (clientWidth <= 0 || elapsed < 0) return;
  const int32_t coverage = std::min<int32_t>(100, (p.rect.right - p.rect.left) * 100 / clientWidth);
  if (coverage <= 50 || modeTransitionPending() || DrawBasicFFT) return;
  lowerWaveviewQuality(static_cast<uint32_t>(elapsed) * static_cast<uint32_t>(coverage) / 100u);
}

// Stores each transition at least kModeTransitionTime old in its mode; one
// younger leaves a timer for the paint that finishes it.
void finishModeTransitions(int64_t now) {
  struct Pending {
    uint32_t& to;
    const int64_t& start;
    uint32_t& mode;
  } pending[] = {{g_TQPlaybackTransitionTo, g_TQPlaybackTransitionStartTime, g_TQPlaybackMode},
                 {g_TQNoteTransitionTo, g_TQNoteTransitionStartTime, g_TQNoteMode},
                 {g_TQScaleTransitionTo, g_TQScaleTransitionStartTime, g_TQScaleMode}};
  bool finished = false;
  int64_t wait = 0;
  for (Pending& t : pending) {
    if (t.to == 0) continue;
    const int64_t age = now - t.start;
    if (age < kModeTransitionTime) {
      wait = std::max(wait, kModeTransitionTime - age);
      continue;
    }
    t.mode = t.to;
    t.to = 0;
    finished = true;
  }
  // A finished transition changes what the whole window shows, the status
  // bar's bars and tempo among it. A redraw asked for now would be taken
  // as done when this paint ends, so the timer asks for it after the paint;
  // that paint sets up the timer of a transition still pending.
  if (finished) {
    requestFollowUpPaint(0, true, 0, 0, 0, 0);
    Waveview_Calls().setWaveviewTitle();
  } else if (wait > 0) {
    requestFollowUpPaint(wait, true, 0, 0, 0, 0);
  }
}

// One step of the eased scroll to a newly current track; each step asks
// for the paint of the notation band that makes the next.
void advanceTrackTransition(const TQWaveviewPaint& p, int64_t now) {
  if (g_TQTrackTransitionPos == 0) return;
  const int32_t steps = std::max<int32_t>(1, g_TQNTrackTransitions);
  const int64_t stepTime = kTrackTransitionTime / steps;
  const int32_t x0 = static_cast<int32_t>(waveviewHScroll) + p.client.left;
  const int32_t x1 = static_cast<int32_t>(waveviewHScroll) + p.client.right;
  const int32_t y0 = -(p.performanceBottom + 1), y1 = -(p.client.bottom - g_TQDisplay_BottomBorder);
  const int64_t age = now - g_TQTrackTransitionStartTime;
  if (g_TQTrackTransitionPos > 1 && age > stepTime) g_TQTrackTransitionPos--;  // a late paint skips a step
  if (age < stepTime) {
    requestFollowUpPaint(stepTime - age, false, x0, y0, x1, y1);
    return;
  }
  g_TQTrackTransitionPos--;
  g_TQTrackTransitionStartTime = now;
  if (g_TQTrackTransitionPos != 0) {
    const float angle =
        static_cast<float>(g_TQTrackTransitionPos) * kQuarterTurn / static_cast<float>(steps + 1) - kQuarterTurn;
    const float eased = std::sin(angle) + 1.0f;  // 1 at the start, towards 0 at the end
    waveviewHScroll = static_cast<float>(g_TQTrackTransitionNewHScroll) -
                      eased * static_cast<float>(g_TQTrackTransitionNewHScroll - g_TQTrackTransitionPrevHScroll);
    notationVScroll = static_cast<int32_t>(
        static_cast<float>(g_TQTrackTransitionNewVScroll) -
        eased * static_cast<float>(g_TQTrackTransitionNewVScroll - g_TQTrackTransitionPrevVScroll));
  } else {
    waveviewHScroll = static_cast<float>(g_TQTrackTransitionNewHScroll);
    notationVScroll = g_TQTrackTransitionNewVScroll;
  }
  Window_ForceRedraw(p.window, x0, y0, x1, y1);
}

}  // namespace

void lowerWaveviewQuality(uint32_t fullWidthCost) {
  if (fullWidthCost <= kSlowPaintCost) return;
  const float rise = static_cast<float>(255 - g_TQMinAmplitudeDrawn) *
                     (1.0f - static_cast<float>(kSlowPaintCost) / static_cast<float>(fullWidthCost)) * 0.5f;
  g_TQMinAmplitudeDrawn += static_cast<int32_t>(rise) & 0xFF;
  for (const QualityStep& s : kQualitySteps)
    if (g_TQMinAmplitudeDrawn > s.above && g_TQMinBlockWidth <= s.widthAtMost) {
      g_TQMinBlockWidth = s.width;
      g_TQMinAmplitudeDrawn = s.amplitude;
    }
  g_TQMinAmplitudeDrawn = std::min(g_TQMinAmplitudeDrawn, kMaxAmplitudeThreshold);
}

void finishWaveviewTransitions(const TQWaveviewPaint& p, int64_t now) {
  finishModeTransitions(now);
  advanceTrackTransition(p, now);
}

bool TQWaveviewPaintPending() { return g_followUpTimer != 0; }

void finishWaveviewPaint(TQWaveviewPaint& p) {
  drawWaveviewStatusBar(0, 0);
  measurePaint(p);
  finishWaveviewTransitions(p, Time_Monotonic());
  if (g_TQSettingInstCharMinMax) {
    g_TQSettingInstCharMinMax = false;
    Window_ForceWholeRedraw(p.window);
  }
}
