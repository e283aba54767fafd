// The drawing of the bar timing marks (see bar_timing.h): above the closing
// barline of a bad bar, for each faulty voice in its colour, the sign (too
// long or too short) and the missing or surplus time spelt in the music
// font's small note symbols, then a red frame above and below the bar; and
// the red dotted double line of a bar that runs into the end of its system
// without a closing barline. The bar timing check (bar_timing.cpp) decides
// what to mark; this file only draws, with the renderer's primitives
// (drawing_primitives.h) in document coordinates, y upward.
#include <cstdio>

#include "runtime/errors.h"
#include "runtime/graphics/colours.h"
#include "runtime/graphics/sprites.h"
#include "score/render/bar_timing.h"
#include "score/render/drawing_primitives.h"
#include "score/render/music_font.h"
#include "score/render/renderer_state.h"

namespace {

using R = CScoreRenderer;

// The frame of a bad bar and the missing-barline mark.
const RGBColor kBadTimingRed{0xFFFF, 0, 0x4040};  // RGB(255, 0, 64)
constexpr int kVoiceColour0 = HCol1;              // voices 0 to 3 take palette entries 56 to 59
constexpr int kChannelFont = 0;                   // text style number of channelfont
constexpr int kSymbolCount = 9;                   // "timecount0" to "timecount8"
constexpr int kMaxTextUnits = 256;

// The colour in force when the marks began; given back when they end.
class SavedColour {
 public:
  SavedColour() : saved_(CurrColour) {}
  ~SavedColour() { R::SetColour(saved_); }
  SavedColour(const SavedColour&) = delete;
  SavedColour& operator=(const SavedColour&) = delete;

 private:
  RGBColor saved_;
};

// Horizontal advance after one "timecount" w (x screen units).
int symbolAdvance(int w) { return w == 8 ? 11 : w == 7 ? 10 : 8; }

// One faulty voice on the text line y from x0: its sign and its time.
void drawVoiceMark(const TimingVoiceMark& m, double x0, double y, int u) {
  const int colour = kVoiceColour0 + m.voice;
  R::SetColour(colour);
  const double x1 = x0 + 8 * u;
  char16_t text[kMaxTextUnits] = {};
  UniLoadString(0, m.tooLong ? kMsgBarTooLong : kMsgBarTooShort, text, kMaxTextUnits);
  SText(m.tooLong ? x1 - 2 * u : x1, y + u, text, colour, kChannelFont, kPageText, -1);
  double x = x1 + 7 * u;
  for (int w = kSymbolCount - 1; w >= 0; --w) {
    char name[16];
    std::snprintf(name, sizeof name, "timecount%d", w);
    for (int i = 0; i < m.symbols[w]; ++i) {
      R::DrawSprite(name, x, y, kPlotAction, nullptr, false, MUSICFONT_POINTSIZE_AUTO);
      x += symbolAdvance(w) * u;
    }
  }
  for (int i = 0; i < m.dots; ++i) {
    R::DrawSprite("rdot", x, y, kPlotAction, nullptr, false, MUSICFONT_POINTSIZE_AUTO);
    x += 3 * u;
  }
}

// Two horizontal lines one window unit apart from x0 to x1 at y and at
// y + dy (dy is one window unit up or down).
void doubleLine(double x0, double x1, double y, double dy, bool solid) {
  const double t = R::GetOneDeviceUnit();
  for (double row : {y, y + dy}) {
    if (solid)
      SLine(x0, row, x1 - x0, 0, t);
    else
      SDottedLine(x0, row, x1 - x0, 0, t);
  }
}

}  // namespace

void drawBarTimingMarks(const BarTimingMarks& marks) {
  if (BlankDraw || marks.nVoices <= 0) return;
  const SavedColour restore;
  const int u = screen_delta.x;
  double y = marks.top + 5 * u;
  const double x0 = marks.x - 14 * u;
  for (int i = 0; i < marks.nVoices && i < 4; ++i) {
    drawVoiceMark(marks.voices[i], x0, y, u);
    y += 12 * u;
  }
  // The frame: above the stave and below it, solid for the bar selected in
  // the rhythm-error list.
  R::SetColour(kBadTimingRed);
  const double unit = R::GetOneDeviceUnit();
  const double left = marks.barStartX + 2 * unit;
  doubleLine(left, marks.x, marks.top + R::ScaleToStaff(4), unit, marks.current);
  doubleLine(left, marks.x, marks.top - marks.height + R::ScaleToStaff(2) - 6, -unit, marks.current);
}

void drawMissingBarlineMark(int x, int top, int height) {
  if (BlankDraw) return;
  const SavedColour restore;
  R::SetColour(kBadTimingRed);
  const double unit = R::GetOneDeviceUnit();
  const double reach = R::ScaleToStaff(14);
  const double length = height + 2 * reach;
  SDottedLine(x - unit, top + reach, 0, -length, unit);
  SDottedLine(x, top + reach - unit, 0, -(length - unit), unit);
}
