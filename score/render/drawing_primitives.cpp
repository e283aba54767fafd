// The drawing primitives of the score page (see drawing_primitives.h) and
// the drawing methods of CScoreRenderer (renderer_state.h): document
// coordinates mapped to world coordinates and handed to the GFX_ drawing
// layer, music symbols looked up in the music font (music_font.h), and
// texts measured and drawn in the current port with the text layer
// (runtime/graphics/fonts.h). Every entry returns at once while BlankDraw
// is set.
#include "score/render/drawing_primitives.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>

#include "runtime/graphics/fonts.h"
#include "runtime/graphics/primitives.h"
#include "runtime/graphics/recolour.h"
#include "score/doc/page_state.h"
#include "score/render/music_font.h"
#include "score/render/render_calls.h"
#include "score/render/renderer_state.h"

bool BlankDraw = false;
int32_t g_FindAndReplace_EditRectN = -1;
int32_t g_FindAndReplace_SelStart = -1;
int32_t g_FindAndReplace_SelEnd = -1;

namespace {

using R = CScoreRenderer;

// Style bits of the text layer.
constexpr unsigned char kBold = 1;
constexpr unsigned char kItalic = 2;
constexpr unsigned char kUnderline = 4;

enum class Family { System, Times, Helvetica };

struct TextStyle {
  Family family;
  unsigned char style;
  int size;  // points
};

// The text style numbers in the order start-up claims their font handles:
// channelfont, bserif10, sansserif12 ... lyricfont.
constexpr TextStyle kTextStyles[kTextStyleCount] = {
    {Family::Helvetica, kBold, 10},            // channelfont
    {Family::Times, 0, 10},                    // bserif10
    {Family::Helvetica, 0, 12},                // sansserif12
    {Family::Helvetica, 0, 14},                // sansserif14
    {Family::Helvetica, 0, 18},                // sansserif18
    {Family::Helvetica, kBold, 12},            // bsansserif12
    {Family::Helvetica, kBold, 14},            // bsansserif14
    {Family::Helvetica, kBold, 18},            // bsansserif18
    {Family::Helvetica, kItalic, 12},          // isansserif12
    {Family::Helvetica, kItalic, 14},          // isansserif14
    {Family::Helvetica, kItalic, 18},          // isansserif18
    {Family::Helvetica, kBold | kItalic, 12},  // bisansserif12
    {Family::Helvetica, kBold | kItalic, 14},  // bisansserif14
    {Family::Helvetica, kBold | kItalic, 18},  // bisansserif18
    {Family::Times, 0, 14},                    // serif12
    {Family::Times, 0, 16},                    // serif14
    {Family::Times, 0, 20},                    // serif18
    {Family::Times, kBold, 14},                // bserif12
    {Family::Times, kBold, 16},                // bserif14
    {Family::Times, kBold, 20},                // bserif18
    {Family::Times, kItalic, 14},              // iserif12
    {Family::Times, kItalic, 16},              // iserif14
    {Family::Times, kItalic, 20},              // iserif18
    {Family::Times, kBold | kItalic, 14},      // biserif12
    {Family::Times, kBold | kItalic, 14},      // biserif12j
    {Family::Times, kBold | kItalic, 16},      // biserif14
    {Family::Times, kBold | kItalic, 20},      // biserif18
    {Family::System, 0, 12},                   // clickfont
    {Family::Helvetica, 0, 9},                 // tabfont
    {Family::Helvetica, 0, 11},                // smalltab
    {Family::Helvetica, 0, 16},                // bigtab
    {Family::Times, 0, 10},                    // gtrfret
    {Family::Times, 0, 11},                    // lyricfont
};

// Palette numbers the texts switch to.
constexpr int kGuideColour = 11;  // code 8
constexpr int kGreyColour = 3;    // "~" and shaded objects
constexpr int kFoundRangeColour = 15;

// Inline codes of a text.
constexpr char16_t kCodeBoldOn = 13, kCodeBoldOff = 14;
constexpr char16_t kCodeItalicOn = 15, kCodeItalicOff = 16;
constexpr char16_t kCodeUnderlineOn = 17, kCodeUnderlineOff = 18;
constexpr char16_t kCodeGuideColour = 8;
constexpr char16_t kCodeGrey = 126;  // "~"
constexpr int kInlineNoteWidth = 9;  // pixels at zoom 1 added to the total per note code

// A palette number that can be read: others fall back to the normal ink.
int PaletteIndex(int c) {
  c = R::GetColour(c);
  return c >= 0 && c < kPaletteColourCount ? c : kScoreInk;
}

// Units that are drawn; the others are inline codes.
bool Printable(char16_t c) { return (c >= 32 && c <= 125) || c >= 160; }

// The colour translation tables handed to symbols drawn inside a text;
// built once as the identity.
uint8_t mtrans[64];
uint8_t trans[64];
bool doneTrans = false;

void BuildTransTables() {
  if (doneTrans) return;
  for (int i = 0; i < 64; ++i) mtrans[i] = trans[i] = static_cast<uint8_t>(i);
  doneTrans = true;
}

// One of the inline notes of a text (codes 1 to 7) at (x, y) in the text's
// colour; returns how far x advances.
double DrawInlineNote(char16_t code, double x, double y, int colour) {
  const RGBColor saved = CurrColour;
  R::SetColour(colour);
  auto sprite = [&](const char* name, double sx, double sy) {
    R::DrawSprite(name, sx, sy, kPlotAction, trans, false, MUSICFONT_POINTSIZE_AUTO);
  };
  auto stem = [&] { SLineA(x + 9, y + 2, x + 9, y + 20, PRINTED_LINE_THICKNESS); };
  double advance = 0;
  switch (code) {
    case 1:
    case 2:
    case 3: {
      static const char* const flags[] = {"flagu3", "flagu2", "flagu1"};
      static const double flagY[] = {12, 6, 3};
      sprite("chead", x + 1, y + 1);
      stem();
      sprite(flags[code - 1], x + 9, y + flagY[code - 1]);
      advance = 17;
      break;
    }
    case 4:
    case 5:
      sprite(code == 4 ? "chead" : "mhead", x + 1, y + 1);
      stem();
      advance = 10;
      break;
    case 6:
      sprite("sbhead", x + 1, y + 1);
      advance = 11;
      break;
    default:
      sprite("dot", x + 3, y + 1);
      advance = 4;
      break;
  }
  R::SetColour(saved);
  return advance;
}

}  // namespace

// ---- CScoreRenderer drawing methods ----

void CScoreRenderer::Move(double x, double y) {
  if (BlankDraw) return;
  GFX_Move(DocXToWorldX(x), DocYToWorldY(y));
}

void CScoreRenderer::Draw(double x, double y, double t) {
  if (BlankDraw) return;
  EnsureVisibleThickness(t);
  GFX_Draw(DocXToWorldX(x), DocYToWorldY(y), DocDToWorldD(t));
}

void CScoreRenderer::DrawBy(double dx, double dy, double t) {
  if (BlankDraw) return;
  EnsureVisibleThickness(t);
  GFX_DrawBy(DocDToWorldD(dx), DocDToWorldD(dy), DocDToWorldD(t));
}

void CScoreRenderer::DrawDottedBy(double dx, double dy, double t) {
  if (BlankDraw) return;
  EnsureVisibleThickness(t);
  GFX_DrawDottedBy(DocDToWorldD(dx), DocDToWorldD(dy), DocDToWorldD(t));
}

void CScoreRenderer::Rectangle(double x, double y, double w, double h) {
  if (BlankDraw) return;
  GFX_Rectangle(DocXToWorldX(x), DocYToWorldY(y), DocDToWorldD(w), DocDToWorldD(h), 0);
}

void CScoreRenderer::RectangleDotted(double x, double y, double w, double h) {
  if (BlankDraw) return;
  GFX_RectangleDotted(DocXToWorldX(x), DocYToWorldY(y), DocDToWorldD(w), DocDToWorldD(h));
}

void CScoreRenderer::RectangleFill(double x, double y, double w, double h) {
  if (BlankDraw) return;
  EnsureVisibleThickness(w);
  EnsureVisibleThickness(h);
  if (IsPrinting()) {
    GFX_RectangleFill(DocXToWorldX(x), DocYToWorldY(y), DocDToWorldD(w) - 1, DocDToWorldD(h) - 1);
    return;
  }
  // On screen only the part inside the redraw bounds is filled. The
  // rectangle's edges are ordered first, so that one lying wholly outside
  // the bounds is not turned inside out by the clipping into a band across
  // them.
  const double x0 = std::max(std::min(x, x + w), m_MinX);
  const double x1 = std::min(std::max(x, x + w), m_MaxX);
  const double y0 = std::min(std::max(y, y + h), m_MinY);  // upper edge
  const double y1 = std::max(std::min(y, y + h), m_MaxY);  // lower edge
  if (x1 < x0 || y1 > y0) return;
  GFX_RectangleFill(DocXToWorldX(x0), DocYToWorldY(y0), DocDToWorldD(x1 - x0), DocDToWorldD(y1 - y0));
}

void CScoreRenderer::PlotPoint(double x, double y) {
  if (BlankDraw) return;
  const double u = GetOneDeviceUnit();
  RectangleFill(x - 1, y - 1, 2.5 * u, 2.5 * u);
}

void CScoreRenderer::Circle(double x, double y, double r, double t) {
  if (BlankDraw) return;
  EnsureVisibleThickness(t);
  GFX_Circle(DocXToWorldX(x), DocYToWorldY(y), DocDToWorldD(r), DocDToWorldD(t));
}

void CScoreRenderer::CircleFill(double x, double y, double r) {
  if (BlankDraw) return;
  EnsureVisibleThickness(r);
  GFX_CircleFill(DocXToWorldX(x), DocYToWorldY(y), DocDToWorldD(r));
}

void CScoreRenderer::DrawBezier(double x0, double y0, double x1, double y1, double x2, double y2, double t) {
  if (BlankDraw) return;
  EnsureVisibleThickness(t);
  GFX_DrawFilledBezier(DocXToWorldX(x0), DocYToWorldY(y0), DocXToWorldX(x1), DocYToWorldY(y1), DocXToWorldX(x2),
                       DocYToWorldY(y2), DocDToWorldD(t));
}

void CScoreRenderer::UniTextOut(tb::GrafPtr, double x, double y, const char16_t* text, int) {
  if (BlankDraw || !text) return;
  // y comes negated (downward); the text layer takes port y downward.
  Font_TextOut(DocXToWorldX(x), -DocYToWorldY(-y), text);
}

void CScoreRenderer::DrawSprite(const char* name, double x, double y, int action, const uint8_t* table, bool alternate,
                                int size) {
  if (BlankDraw) return;
  if (IsInRedrawRect(static_cast<int>(x), static_cast<int>(y)) || IsPrinting())
    SSpriteOp(name, x, y, action, table, alternate, size);
}

double CScoreRenderer::DrawRepeatDots(double x, double y, int action, const uint8_t* table, double gap) {
  // The position after the dots is the same whether or not they are drawn,
  // so that a measuring pass lays the staff out as the drawing does.
  if (!BlankDraw) {
    const double u = GetOneDeviceUnit();
    DrawSprite("dot", x + 1.1, 3 * gap - y + u, action, table, false, MUSICFONT_POINTSIZE_AUTO);
    DrawSprite("dot", x + 1.1, 5 * gap - y + u, action, table, false, MUSICFONT_POINTSIZE_AUTO);
  }
  return x + PRINTED_BARLINE_SPACING + 2;
}

double CScoreRenderer::DrawBarline(double x, double y, double extent, double y2, double length, int colour, double t) {
  EnsureVisibleThickness(t);
  if (!BlankDraw) {
    if (extent != 0) {
      const bool shade = ViewShadeUnhighlightedObjects() && !ScoreRender_Calls().PerformanceMode();
      SetColour(shade ? kGreyColour : kScoreInk);
      RectangleFill(x, -y, t, -extent);
      SetColour(colour);
    }
    RectangleFill(x, -y2, t, GetOneDeviceUnit() - length);
  }
  // As for repeat dots, the next item's x does not depend on BlankDraw.
  return x + 3 + t;
}

void CScoreRenderer::ChangeBlockColour(double x0, double y0, double x1, double y1, int from, int to,
                                      tb::GrafPtr port) {
  if (BlankDraw) return;
  if (static_cast<int>(y0) == static_cast<int>(y1) || static_cast<int>(x0) == static_cast<int>(x1)) return;
  if (from == cursor_colour || from == cursor_colour2) {
    // Taking a marker colour away: the marker was drawn over a box that
    // antialiasing may have spread, so a document unit and then a window
    // pixel more are taken on every side.
    if (y0 < y1) std::swap(y0, y1);
    changeBlockColour(static_cast<int>(DocXToWindowX(x0 - 1) - 1), static_cast<int>(DocYToWindowY(y0 + 1) + 1),
                      static_cast<int>(DocXToWindowX(x1 + 1) + 1), static_cast<int>(DocYToWindowY(y1 - 1) - 1), from,
                      to, port);
    return;
  }
  changeBlockColour(static_cast<int>(DocXToWindowX(x0)), static_cast<int>(DocYToWindowY(y0)),
                    static_cast<int>(DocXToWindowX(x1)), static_cast<int>(DocYToWindowY(y1)), from, to, port);
}

// ---- S functions ----

bool Rredraw(int, int, int, int) { return !BlankDraw; }

void SLine(double x, double y, double dx, double dy, double t) {
  if (BlankDraw) return;
  if (!Rredraw(int(x), int(y), int(dx), int(dy))) return;
  R::EnsureVisibleThickness(t);
  R::Move(x, y);
  R::DrawBy(dx, dy, t);
}

void SDottedLine(double x, double y, double dx, double dy, double t) {
  if (BlankDraw) return;
  if (!Rredraw(int(x), int(y), int(dx), int(dy))) return;
  R::EnsureVisibleThickness(t);
  R::Move(x, y);
  R::DrawDottedBy(dx, dy, t);
}

void SLineA(double x0, double y0, double x1, double y1, double t) {
  if (BlankDraw) return;
  if (!Rredraw(int(x0), int(y0), int(x1 - x0), int(y1 - y0))) return;
  R::EnsureVisibleThickness(t);
  R::Move(x0, y0);
  R::Draw(x1, y1, t);
}

void SLineThick(double x0, double y0, double x1, double y1, double t) {
  if (BlankDraw) return;
  R::EnsureVisibleThickness(t);
  // The band's lower edge and its upper edge t above; a negative t lies
  // below the given edge, which then becomes the upper one.
  double lowY0 = y0, lowY1 = y1, highY0 = y0 + t, highY1 = y1 + t;
  if (t < 0) {
    std::swap(lowY0, highY0);
    std::swap(lowY1, highY1);
  }
  // One device pixel lower, so that the filled band covers its last row.
  lowY0 -= R::GetMacExtraPixel();
  lowY1 -= R::GetMacExtraPixel();
  if (!Rredraw(int(x0), int(lowY0), int(x1 - x0), int(highY1 - lowY0))) return;
  GFX_StartPath();
  R::Move(x0, lowY0);
  R::Draw(x1, lowY1, PRINTED_LINE_THICKNESS);
  R::Draw(x1, highY1, PRINTED_LINE_THICKNESS);
  R::Draw(x0, highY0, PRINTED_LINE_THICKNESS);
  R::Draw(x0, lowY0, PRINTED_LINE_THICKNESS);
  GFX_EndPath();
}

void drawThickLine(double x0, double y0, double x1, double y1, double t) { SLineThick(x0, y0, x1, y1, t); }

void SRectangle(int x, int y, int w, int h) {
  if (BlankDraw) return;
  R::Rectangle(x, y, w, h);
}

void SRectangleFill(int x, int y, int w, int h) {
  if (BlankDraw) return;
  R::RectangleFill(x, y, w, h);
}

void SCircle(int x, int y, int r) {
  if (BlankDraw) return;
  R::Circle(x, y, r, PRINTED_LINE_THICKNESS);
}

void SCircleFill(int x, int y, int r) {
  if (BlankDraw) return;
  R::CircleFill(x, y, r);
}

void SSpriteOp(const char* name, double x, double y, int action, const uint8_t*, bool alternate, int size) {
  if (BlankDraw || !name) return;
  // At low zoom the font's dot is too small to see: a little square
  // stands for it on screen.
  constexpr double kFontDotZoom = 1.5;
  if (std::strcmp(name, "dot") == 0 && !R::IsPrinting() && R::GetAbsoluteZoomFactor() <= kFontDotZoom) {
    R::PlotPoint(x, y);
    return;
  }
  if (size == MUSICFONT_POINTSIZE_AUTO) size = R::GetCurrentSymbolSize();
  if (!Rredraw(int(x), int(y), 50, 100)) return;
  const CMusicSymbol* symbol = CMusicFont::FindSymbol(name);
  if (!symbol) return;
  CMusicFont::SelectFont(size, false);
  g_MusicFont = 1;
  symbol->Draw(x, y, action, alternate ? 1 : 0);
  g_MusicFont = 0;
}

void printTimeSig(int x, int y, int number, const uint8_t* table) {
  if (BlankDraw) return;
  char digits[16];
  std::snprintf(digits, sizeof digits, "%d", number);
  for (const char* c = digits; *c; ++c) {
    // "ts0" to "ts9"; a minus sign has no symbol but takes its place.
    const char name[4] = {'t', 's', *c, 0};
    R::DrawSprite(name, x, y, kPlotAction, table, false, MUSICFONT_POINTSIZE_AUTO);
    x += R::ScaleToStaff(10);
  }
}

void GetFontStyleMacOS(int* font, int* size, unsigned char* style, int styleNumber) {
  if (styleNumber < 0 || styleNumber >= kTextStyleCount) return;
  const TextStyle& s = kTextStyles[styleNumber];
  // The families are looked up by name on every call: fonts may come and go.
  static const unsigned char kTimes[] = "\x05Times";
  static const unsigned char kHelvetica[] = "\x09Helvetica";
  int family = 0;
  if (s.family == Family::Times) family = GetFontFromPString(kTimes);
  if (s.family == Family::Helvetica) family = GetFontFromPString(kHelvetica);
  if (font) *font = family;
  if (size) *size = s.size;
  if (style) *style = s.style;
}

int STextPrint(double x, double y, const char16_t* text, int colour, int style, TextEmphasis emphasis,
               TextPlacement placement) {
  if (BlankDraw) return 0;
  if (!text) text = u"";
  int ix = static_cast<int>(x);
  const int iy = static_cast<int>(y);
  int font = 0, size = 12;
  unsigned char bits = 0;
  GetFontStyleMacOS(&font, &size, &bits, style);
  if (emphasis.bold) bits |= kBold;
  if (emphasis.italic) bits |= kItalic;
  if (emphasis.underline) bits |= kUnderline;
  if (placement.zoomed) size = static_cast<int>(size * R::GetAbsoluteZoomFactor());
  Font_SetFont(font, bits, size);
  RGBColor fore{};
  tb::GetForeColor(&fore);
  tb::RGBForeColor(PaletteColour[PaletteIndex(colour)]);

  const int length = static_cast<int>(std::char_traits<char16_t>::length(text));
  TextSize16 extent;
  UniGetTextExtentPoint32(tb::GetPort(), text, length, &extent);
  const int w = extent.cx;
  if (placement.right) ix = static_cast<int>(ix - w / (R::GetPrecision() * R::GetAbsoluteZoomFactor()));
  if (Rredraw(ix - 16, iy - 32, w + 20, 64)) {
    if (placement.mapped)
      R::UniTextOut(tb::GetPort(), ix, -iy, text, length);
    else
      Font_TextOut(ix, -iy, text);
  }
  tb::RGBForeColor(fore);
  return w + 4;
}

int SText(double x, double y, const char16_t* text, int colour, int style, TextPlacement placement, int record) {
  if (BlankDraw) return 0;
  if (!text) return STextPrint(x, y, u"", colour, style, {}, placement);
  BuildTransTables();
  const double scale = R::GetPrecision() * R::GetAbsoluteZoomFactor();
  const bool printing = R::IsPrinting();

  // The range that find and replace found in this text, if any.
  int selStart = -1, selEnd = -1;
  if (!printing && !ScoreRender_Calls().PerformanceMode() && record >= 0 && record == g_FindAndReplace_EditRectN) {
    SetTextColor(tb::GetPort(), PaletteColour[kScoreInk]);
    colour = kScoreInk;
    selStart = g_FindAndReplace_SelStart;
    selEnd = g_FindAndReplace_SelEnd;
  }

  bool bold = false, italic = false, underline = false;
  std::u16string run;
  double total = 0;
  double selX = 0;
  auto measureRun = [&] {
    return STextPrint(x, y, run.c_str(), colour, style, {.bold = bold, .italic = italic, .underline = underline},
                      placement);
  };
  auto flushRun = [&] {
    const int w = measureRun();
    x += w / scale;
    total += w;
    run.clear();
  };

  for (int i = 0; text[i]; ++i) {
    const char16_t c = text[i];
    if (Printable(c)) {
      if (selStart >= 0 && i == selStart) selX = x + measureRun() / scale;
      run.push_back(c);
      if (selStart >= 0 && i == selEnd - 1 && selEnd > selStart) {
        const double endX = x + measureRun() / scale;
        R::SetColour(PaletteColour[kFoundRangeColour]);
        SRectangleFill(static_cast<int>(selX - 2), static_cast<int>(y - 2), static_cast<int>(endX - selX + 4), 16);
      }
      continue;
    }
    flushRun();
    if (c >= 1 && c <= 7) {
      x += DrawInlineNote(c, x, y, colour);
      total += kInlineNoteWidth * scale;
      continue;
    }
    switch (c) {
      case kCodeGuideColour:
        if (!printing) {
          SetTextColor(tb::GetPort(), PaletteColour[kGuideColour]);
          colour = kGuideColour;
        }
        break;
      case kCodeBoldOn: bold = true; break;
      case kCodeBoldOff: bold = false; break;
      case kCodeItalicOn: italic = true; break;
      case kCodeItalicOff: italic = false; break;
      case kCodeUnderlineOn: underline = true; break;
      case kCodeUnderlineOff: underline = false; break;
      case kCodeGrey:
        // On paper the rest of the text is not printed; on screen it is
        // shown in grey.
        if (printing) return static_cast<int>(total);
        SetTextColor(tb::GetPort(), PaletteColour[kGreyColour]);
        colour = kGreyColour;
        break;
      default: break;
    }
  }
  flushRun();
  return static_cast<int>(total);
}
