// status_bar.cpp - the wave view's status bar (see status_bar.h): drawn
// into its own off-screen world as wide as the client area and as high as
// the bottom border, then copied to the window below the two areas of the
// paint. The texts come from the pointer tracking (status_texts.h), the
// shown time range from the last paint (paint.h), the capture state from
// the wave loader.
#include "waveview/status_bar.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "audio_io/latency.h"
#include "audio_io/playback.h"
#include "audio_io/wave_loader.h"
#include "platform/toolbox/qd_copybits.h"
#include "platform/toolbox/qd_draw.h"
#include "platform/toolbox/qd_gworld.h"
#include "platform/toolbox/text.h"
#include "runtime/errors.h"
#include "runtime/graphics/colours.h"
#include "runtime/graphics/fonts.h"
#include "runtime/graphics/primitives.h"
#include "runtime/text.h"
#include "song/bars.h"
#include "song/sample_blocks.h"
#include "song/selection.h"
#include "song/song_model.h"
#include "waveview/display_defaults.h"
#include "waveview/mappings.h"
#include "waveview/paint.h"
#include "waveview/paint_frame.h"
#include "waveview/status_texts.h"

namespace {

// String resources.
constexpr short kStrRangeTo = 3299;        // between the two times of a range
constexpr short kStrRangeToLive = 3329;    // the same while loading or capturing
constexpr short kStrLatency = 3330;        // capture warning: latency label
constexpr short kStrProcessorLoad = 3331;  // capture warning: load label
constexpr short kStrNothingOver = 3819;    // left label with nothing under the pointer
constexpr short kStrBarRange = 3820;       // prefix of the bar range

constexpr int kLabelLength = 64;       // code units of a loaded label
constexpr int kBarPrefixLength = 32;   // code units of the bar-range prefix
constexpr int kLineLength = 256;       // code units of a formatted line

constexpr uint32_t kStatusNoteMode = 4;  // g_TQNoteMode
constexpr int kBaselineAboveBottom = 6;  // pixels
constexpr int kBigTextSize = 18;         // points, "Helvetica" bold
constexpr int kSmallTextSize = 12;       // points
constexpr uint8_t kBold = 1;
constexpr int kStatusInkEntry = 7;

// x of each item, pixels from the strip's left edge.
constexpr int kTimeX = 150;
constexpr int kRangeGap = 2;  // between a time and the word after it
constexpr int kSemitoneX = 344;
constexpr int kTempoX = 586;
constexpr int kLeftLabelX = 6;
constexpr int kBarRangeX = 340;
constexpr int kFrequencyX = 392;
constexpr int kAlertX = 662;

// The tuning indicator: ten boxes, a tenth of a semitone each, five either
// side of a centre mark.
constexpr int kTuningBoxes = 10;
constexpr int kTuningBoxesEachSide = 5;
constexpr int kTuningX = 450;
constexpr int kTuningPitch = 12;  // from one box to the next
constexpr int kTuningCentreGap = 4;  // extra offset of the upper five
constexpr int kTuningBoxWidth = 8, kTuningBoxHeight = 16;
constexpr int kTuningMarkX = 509, kTuningMarkWidth = 2, kTuningMarkReach = 2;
constexpr RGBColor kTuningBoxColour{128 * 257, 0, 0};
constexpr RGBColor kTuningLitColour{255 * 257, 0, 0};
constexpr float kEighthSemitoneDivisor = 138.53723f;  // f / this: an eighth of a semitone, Hz
constexpr float kHalfSemitoneDivisor = 34.634308f;    // f / this: half a semitone, Hz

constexpr float kLatencyWarning = 1.0f;  // seconds
constexpr float kLoadWarning = 0.9f;     // of the processor
constexpr double kPercent = 100.0;

int textWidth(const char16_t* text) {
  TextSize16 size;
  UniGetTextExtentPoint32(GlobalDC, text, static_cast<int>(Uni_strlen(text)), &size);
  return size.cx;
}

void drawText(int x, int y, const RGBColor& colour, const char16_t* text) {
  Wimp_SetColour(colour);
  Font_TextOut(x, y, text);
}

// Rows top .. top + height - 1 from x, in the current colour.
void fillBox(int x, int top, int width, int height) { GFX_RectangleFill(x, -top, width, -height); }

int tuningBoxX(int box) { return kTuningX + kTuningPitch * box + (box >= kTuningBoxesEachSide ? kTuningCentreGap : 0); }

bool capturing() { return g_TQLoadingWave || g_TQCapturingWave || g_TQCapturingMIDI || g_TQFinishRecordingAt >= 0; }

// Step 3: the time, or the time range, and the semitone.
void drawTimePart(int baseline) {
  char16_t to[kLabelLength];
  const bool nothingOver = g_TQWaveviewStatusObjectStr[0] == 0;
  char16_t start[kTQStatusFieldLength], end[kTQStatusFieldLength];
  const char16_t* first = g_TQWaveviewStatusTimeStr;
  const char16_t* last = g_TQWaveviewStatusTimeToStr;
  if (nothingOver) {
    TQMakeTimeString(start, g_TQLastDrawnStartTime);
    TQMakeTimeString(end, g_TQLastDrawnEndTime);
    first = start;
    last = end;
  }
  drawText(kTimeX, baseline, g_TQColour_Status_SubText, first);
  if (last[0]) {
    const int w1 = textWidth(first);
    UniLoadString(hInst, !nothingOver && capturing() ? kStrRangeToLive : kStrRangeTo, to, kLabelLength);
    drawText(kTimeX + kRangeGap + w1, baseline, g_TQColour_Status_MainText, to);
    const int w2 = textWidth(to);
    drawText(kTimeX + kRangeGap + w1 + w2 + kRangeGap, baseline, g_TQColour_Status_SubText, last);
  }
  if (!nothingOver) drawText(kSemitoneX, baseline, g_TQColour_Status_SubText, g_TQWaveviewStatusSemitoneStr);
}

// Step 4: the ten boxes, the centre mark and the boxes the hovered pitch
// lights.
void drawTuning(int stripHeight) {
  const int top = (stripHeight - kTuningBoxHeight) / 2;
  Wimp_SetColour(kTuningBoxColour);
  for (int i = 0; i < kTuningBoxes; ++i) fillBox(tuningBoxX(i), top, kTuningBoxWidth, kTuningBoxHeight);
  fillBox(kTuningMarkX, top - kTuningMarkReach, kTuningMarkWidth, kTuningBoxHeight + 2 * kTuningMarkReach);
  const bool hovered = g_TQOverNote >= 0;
  const bool playing = !hovered && TQPlaying(true) && !TQPlayingMultiTrack(true) && !TQRecording();
  if (!(hovered || playing) || g_TQWaveviewStatusFrequency == 0.0f || g_TQWaveviewStatusPitch == 0) return;
  const int n = TQStatusTuningBoxes(g_TQWaveviewStatusFrequency, g_TQWaveviewStatusPitch);
  Wimp_SetColour(kTuningLitColour);
  for (int k = 0; k < std::abs(n); ++k) {
    const int box = n < 0 ? kTuningBoxesEachSide - 1 - k : kTuningBoxesEachSide + k;
    fillBox(tuningBoxX(box), top, kTuningBoxWidth, kTuningBoxHeight);
  }
}

// Step 7's warning while a capture lags.
void drawCaptureWarning(int baseline) {
  if (!g_TQCapturingWave) return;
  const float latency = g_TQCurrentRecordingLatencySecs;
  const double load = g_TQCurrentProcessorUsage * kPercent;
  if (latency < kLatencyWarning && g_TQCurrentProcessorUsage < kLoadWarning) return;
  char16_t loadLabel[kLabelLength], line[kLineLength];
  Msgs_Lookup(kStrProcessorLoad, loadLabel, kLabelLength);
  if (latency < kLatencyWarning) {
    _Uni_sprintf(line, kLineLength, u"%s %.0f%%", loadLabel, load);
  } else {
    char16_t latencyLabel[kLabelLength];
    Msgs_Lookup(kStrLatency, latencyLabel, kLabelLength);
    _Uni_sprintf(line, kLineLength, u"%s %.1fs  %s %.0f%%", latencyLabel, static_cast<double>(latency), loadLabel,
                 load);
  }
  drawText(kAlertX, baseline, g_TQColour_Status_AlertText, line);
}

int barOfTime(float time) { return std::max(1, static_cast<int>(std::trunc(calcFloatBarFromTime(time))) + 1); }

// Steps 5 to 7: the tempo, the left label or the object, and the warning.
void drawSmallPart(int baseline) {
  Font_SetFont(tb::kFontHelvetica, kBold, kSmallTextSize);
  const bool noteMode = g_TQNoteMode == kStatusNoteMode;
  char16_t line[kLineLength];
  if (noteMode) {
    _Uni_sprintf(line, kLineLength, u"%d BPM", static_cast<int>(TQCalcSongTempo()));
    drawText(kTempoX, baseline, g_TQColour_Status_MainText, line);
  }
  if (g_TQWaveviewStatusObjectStr[0] == 0) {
    char16_t label[kLabelLength];
    UniLoadString(hInst, kStrNothingOver, label, kLabelLength);
    drawText(kLeftLabelX, baseline, g_TQColour_Status_MainText, label);
    if (noteMode) {
      char16_t prefix[kBarPrefixLength];
      UniLoadString(hInst, kStrBarRange, prefix, kBarPrefixLength);
      _Uni_sprintf(line, kLineLength, u"%s%d-%d", prefix, barOfTime(g_TQLastDrawnStartTime),
                   barOfTime(g_TQLastDrawnEndTime));
      drawText(kBarRangeX, baseline, g_TQColour_Status_MainText, line);
    }
    return;
  }
  drawText(kLeftLabelX, baseline, g_TQColour_Status_MainText, g_TQWaveviewStatusObjectStr);
  drawText(kFrequencyX, baseline, g_TQColour_Status_MainText, g_TQWaveviewStatusFrequencyStr);
  drawCaptureWarning(baseline);
}

}  // namespace

int TQStatusTuningBoxes(float frequency, int semitone) {
  if (semitone < 0) return 0;
  const float f0 = getFrequencyFromSemitone(static_cast<uint32_t>(semitone), 440.0f);
  if (std::fabs(frequency - f0) <= f0 / kEighthSemitoneDivisor) return 0;
  const int n = std::min(
      kTuningBoxesEachSide,
      static_cast<int>(std::fabs(frequency - f0) * kTuningBoxesEachSide / (f0 / kHalfSemitoneDivisor) + 0.5f));
  return frequency < f0 ? -n : n;
}

void drawWaveviewStatusBar(int x, int y) {
  RECT client{};
  GetWaveviewWinClientRect(waveviewWin, &client);
  const int32_t width = client.right - client.left + 1;
  const int32_t height = g_TQDisplay_BottomBorder;
  if (width < 1 || height < 1) return;
  tb::GWorldPtr world = makeWaveviewWorld(width, height);
  if (!world) return;

  TQWorldDrawing drawing(world);

  const int baseline = height - kBaselineAboveBottom;
  Wimp_SetColour(g_TQColour_Status_Background);
  fillBox(0, 0, width, height);
  Font_SetFont(tb::kFontHelvetica, kBold, kBigTextSize);
  drawTimePart(baseline);
  if (!g_TQDrawHiresInLoresDisplay) drawTuning(height);
  drawSmallPart(baseline);

  drawing.restore();
  const tb::CGrafPtr savedPort = drawing.savedPort();
  // An untinted copy: white background, black foreground.
  tb::RGBBackColor(PaletteColour[0]);
  tb::RGBForeColor(PaletteColour[kStatusInkEntry]);
  if (savedPort) {
    const tb::Rect source{0, 0, static_cast<int16_t>(height), static_cast<int16_t>(width)};
    const tb::Rect destination{static_cast<int16_t>(client.bottom + y - height), static_cast<int16_t>(x),
                               static_cast<int16_t>(client.bottom), static_cast<int16_t>(client.right)};
    tb::CopyBits(tb::GetPortBitMapForCopyBits(world), tb::GetPortBitMapForCopyBits(savedPort), source, destination,
                 tb::srcCopy);
  }
  releaseWaveviewWorld(world);
}
